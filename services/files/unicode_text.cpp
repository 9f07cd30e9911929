/*
 * Converts between bytes or UTF-16 units and Unicode code points, in both directions.
 * ValidSequence is the one strict UTF-8 check; DecodeUtf8 and ValidUtf8Length both call it, so
 * they agree on what a valid character is. DecodeUtf8 turns each byte that check rejects into
 * kEscapedByteBase plus the byte, then moves on by a single byte. DecodeUtf16 joins surrogate
 * pairs, and AppendUtf8 encodes one code point back to UTF-8. The functions share no state.
 */
#include "services/files/unicode_text.h"

namespace marklaunch {

namespace {

// Written by AppendUtf8 in place of any value that UTF-8 cannot hold.
constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
    // Continuation bytes have the form 10xxxxxx. Only their low six bits carry payload.
    return (byte & 0xC0) == 0x80;
}

bool IsSurrogate(char32_t codePoint) {
    return codePoint >= 0xD800 && codePoint <= 0xDFFF;
}

// The length of the valid sequence at the start of `bytes`, and its code point; 0 when the first
// byte does not begin one.
std::size_t ValidSequence(std::string_view bytes, char32_t& codePoint) {
    // Reads bytes[0] without a check, so `bytes` must not be empty. Both callers make sure of
    // this.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // The lead byte's high bits give the sequence length, and its remaining low bits start the
    // code point. A stray continuation byte (10xxxxxx) or a byte from 0xF8 to 0xFF falls to the
    // final else.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        smallest = 0x80;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        smallest = 0x800;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        smallest = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // A truncated sequence, such as a lone 0xE2 at the end, is invalid rather than waiting for
    // more bytes.
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!IsContinuation(byte)) {
            return 0;
        }
        // Example: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // `smallest` rejects overlong forms. For example, 0xC0 0x80 decodes to 0, which is below 0x80,
    // so each of its bytes is escaped on its own: U+DCC0 then U+DC80.
    if (codePoint < smallest || codePoint > 0x10FFFF || IsSurrogate(codePoint)) {
        return 0;
    }
    return length;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view bytes) {
    std::u32string text;
    // Each step consumes at least one byte, so the result never has more code points than there
    // are bytes.
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t codePoint = 0;
        std::size_t length = ValidSequence(bytes, codePoint);
        if (length == 0) {
            // An invalid byte is always 0x80 or higher, because ASCII is always valid. The escape
            // therefore lands in U+DC80 to U+DCFF.
            codePoint = kEscapedByteBase + static_cast<unsigned char>(bytes[0]);
            length = 1;
        }
        text += codePoint;
        bytes.remove_prefix(length);
    }
    return text;
}

std::size_t ValidUtf8Length(std::string_view bytes) {
    char32_t codePoint = 0;
    // Guards against an empty view, which ValidSequence may not be given.
    return bytes.empty() ? 0 : ValidSequence(bytes, codePoint);
}

std::u32string DecodeUtf16(std::u16string_view units) {
    std::u32string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        // A high unit joins only when a low unit directly follows it. Example: 0xD83D 0xDE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            text += 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else {
            text += unit;
        }
    }
    return text;
}

void AppendUtf8(std::string& text, char32_t codePoint) {
    // The escaped bytes U+DC80 to U+DCFF are surrogates, so here they become U+FFFD and do not
    // turn back into their original bytes.
    if (IsSurrogate(codePoint) || codePoint > 0x10FFFF) {
        codePoint = kReplacement;
    }
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace marklaunch
