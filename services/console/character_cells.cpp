#include "services/console/character_cells.h"

#include <array>

namespace marklaunch {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// The wide and full-width ranges of Unicode's East Asian Width property, merged into blocks.
constexpr std::array<Range, 10> kWideRanges{{
    {0x1100, 0x115F},    // Hangul Jamo initial consonants
    {0x2E80, 0x303E},    // CJK radicals, ideographic description, CJK symbols and punctuation
    {0x3041, 0x33FF},    // kana, Bopomofo, Hangul compatibility Jamo, CJK compatibility
    {0x3400, 0x4DBF},    // CJK unified ideographs, extension A
    {0x4E00, 0xA4CF},    // CJK unified ideographs, Yi
    {0xAC00, 0xD7A3},    // Hangul syllables
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFE30, 0xFE4F},    // CJK compatibility forms
    {0xFF00, 0xFF60},    // full-width forms (the half-width ones follow, from FF61h)
    {0x20000, 0x3FFFD},  // ideographs of planes 2 and 3
}};

}  // namespace

int CellsOfCharacter(char32_t character) {
    // The full-width signs FFE0h-FFE6h stand apart from the forms above.
    if (character >= 0xFFE0 && character <= 0xFFE6) {
        return 2;
    }
    for (const Range& range : kWideRanges) {
        if (character >= range.first && character <= range.last) {
            return 2;
        }
    }
    return 1;
}

}  // namespace marklaunch
