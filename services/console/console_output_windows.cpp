#include "services/console/console_output.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "services/console/character_cells.h"

#include "platform/unique_handle.h"

namespace marklaunch {

namespace {

constexpr WORD kTextAttribute = 0x07;  // light grey on black, whatever the console shows
constexpr DWORD kOutputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
// Off: processed, line, echo, window and mouse input, so Ctrl+C arrives as an ordinary key.
constexpr DWORD kInputMode = 0;
constexpr DWORD kFallbackCursorSize = 10;
constexpr SHORT kMaxSegmentCells = 256;

HANDLE g_consoleOut = INVALID_HANDLE_VALUE;
// Opened once, when first asked for, and held for the life of the process.
platform::UniqueFile g_consoleIn;
bool g_consoleInOpened = false;

// True while the last write ended exactly at the right edge of the last row: the cursor stands at
// column 0 of that row and the scroll the next output needs has not been done yet.
bool g_pendingScroll = false;

// The buffer's size and where the console's cursor stands. Read once per call; a scroll by the
// console's own line feed moves the cursor, and the scroll keeps this record true.
struct BufferState {
    SHORT width;
    SHORT height;
    SHORT column;
    SHORT row;
};

bool OnBottomRow(const BufferState& buffer) {
    return buffer.row + 1 == buffer.height;
}

bool ReadBufferState(BufferState& state) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!win::GetConsoleScreenBufferInfo(g_consoleOut, &info)) {
        return false;
    }
    state = {info.dwSize.X, info.dwSize.Y, info.dwCursorPosition.X, info.dwCursorPosition.Y};
    return true;
}

// A line feed on the bottom row: the console scrolls by itself, and a terminal that shows the
// console (Windows Terminal, through the pseudo-console) gets a line feed too and keeps the top
// row in its history. A scroll of the buffer's cells reaches such a terminal as a copy of the rows
// inside its window instead, and the row above them is lost to the user. The cursor is moved to
// the bottom row first unless it stands there; the line feed leaves it there.
void FeedBottomRow(BufferState& buffer) {
    const COORD bottom{0, static_cast<SHORT>(buffer.height - 1)};
    DWORD done = 0;
    if (!OnBottomRow(buffer)) {
        win::SetConsoleCursorPosition(g_consoleOut, bottom);
    }
    win::WriteConsoleA(g_consoleOut, "\n", 1, &done, nullptr);
    buffer.column = 0;
    buffer.row = bottom.Y;
    // The row comes in blank, in the console's current colours; the launcher's rows are light
    // grey on black, whatever colours the console shows.
    win::FillConsoleOutputAttribute(g_consoleOut, kTextAttribute, static_cast<DWORD>(buffer.width),
                                    bottom, &done);
}

void CopyRowsUp(const BufferState& buffer) {
    const SMALL_RECT scrolled{0, 1, static_cast<SHORT>(buffer.width - 1),
                              static_cast<SHORT>(buffer.height - 1)};
    CHAR_INFO fill{};
    fill.Char.AsciiChar = ' ';
    fill.Attributes = kTextAttribute;
    win::ScrollConsoleScreenBufferA(g_consoleOut, &scrolled, nullptr, COORD{0, 0}, &fill);
}

// The whole buffer up one row; the bottom row becomes blanks with the text attribute. The cursor
// may be left on the bottom row: every caller places it afterwards.
void ScrollUp(BufferState& buffer) {
    // InitConsole turned processed output on, but an application may have turned it off and left
    // it so: then a line feed would be a cell of its own, and the cells are moved instead.
    DWORD mode = 0;
    if (win::GetConsoleMode(g_consoleOut, &mode) && (mode & ENABLE_PROCESSED_OUTPUT) != 0) {
        FeedBottomRow(buffer);
    } else {
        CopyRowsUp(buffer);
    }
}

void PlaceCursor(SHORT column, SHORT row) {
    win::SetConsoleCursorPosition(g_consoleOut, COORD{column, row});
    g_pendingScroll = false;
}

// The text holds nothing but single-byte characters of the ANSI code page: then each byte is one
// character and one cell. Always so in a single-byte code page; in a double-byte one (East Asian
// Windows) or UTF-8, a text with other characters is not.
bool OneCharacterPerByte(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    const int bytes = static_cast<int>(text.size());
    return win::MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, nullptr, 0) == bytes;
}

// One character of a text as the console is given it: where it starts and how many units (wide
// characters or bytes) it takes there, and how many cells it fills.
struct Glyph {
    std::size_t start;
    std::size_t units;
    SHORT cells;
};

// A text ready for the screen buffer: either characters (converted from the ANSI code page, in
// which every path and message is, since the console would read bytes in its output code page,
// OEM 437 or 850), or, on a double-byte code page, the bytes as they are, which the console shows
// as the characters they are in its output code page (East Asian Windows has the same code page
// for both).
struct ScreenText {
    bool asBytes = false;
    std::wstring characters;
    std::string_view bytes;
    std::vector<Glyph> glyphs;
};

std::wstring ToCharacters(std::string_view text) {
    std::wstring characters(text.size(), L'\0');
    characters.resize(static_cast<std::size_t>(
        win::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                 characters.data(), static_cast<int>(characters.size()))));
    return characters;
}

bool IsHighSurrogate(wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Characters, each as wide as CellsOfCharacter says; a pair of surrogates is one character.
void CountCharacterCells(ScreenText& screen) {
    const std::wstring& units = screen.characters;
    for (std::size_t i = 0; i < units.size();) {
        char32_t character = units[i];
        std::size_t size = 1;
        if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            character = 0x10000 + ((char32_t{units[i]} - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            size = 2;
        }
        screen.glyphs.push_back({i, size, static_cast<SHORT>(CellsOfCharacter(character))});
        i += size;
    }
}

// The bytes of a double-byte code page: a lead byte and its trail byte are one character over two
// cells, as the console's byte calls take them; every other byte is one cell.
void CountByteCells(ScreenText& screen, UINT codePage) {
    const std::string_view bytes = screen.bytes;
    for (std::size_t i = 0; i < bytes.size();) {
        const bool pair =
            i + 1 < bytes.size() && win::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i]));
        const std::size_t size = pair ? 2 : 1;
        screen.glyphs.push_back({i, size, static_cast<SHORT>(size)});
        i += size;
    }
}

ScreenText ForScreen(std::string_view text) {
    ScreenText screen;
    const UINT codePage = win::GetACP();
    if (OneCharacterPerByte(text) || codePage == CP_UTF8) {
        screen.characters = ToCharacters(text);
        CountCharacterCells(screen);
    } else {
        screen.asBytes = true;
        screen.bytes = text;
        CountByteCells(screen, codePage);
    }
    return screen;
}

// Printable ASCII: the same character in every code page and font, one cell and one unit each.
bool IsPlainAscii(std::wstring_view characters) {
    return std::all_of(characters.begin(), characters.end(),
                       [](wchar_t c) { return c >= 0x20 && c < 0x7F; });
}

// The characters (bytes or wide characters) into `count` cells of one row from `at`, each with
// the text attribute, in one call.
template <typename Character>
void WriteCells(const Character* characters, SHORT count, COORD at) {
    constexpr bool kBytes = std::is_same_v<Character, char>;
    std::array<CHAR_INFO, kMaxSegmentCells> cells;
    for (SHORT i = 0; i < count; ++i) {
        if constexpr (kBytes) {
            cells[i].Char.AsciiChar = characters[i];
        } else {
            cells[i].Char.UnicodeChar = characters[i];
        }
        cells[i].Attributes = kTextAttribute;
    }
    SMALL_RECT target{at.X, at.Y, static_cast<SHORT>(at.X + count - 1), at.Y};
    const COORD size{count, 1};
    if constexpr (kBytes) {
        win::WriteConsoleOutputA(g_consoleOut, cells.data(), size, COORD{0, 0}, &target);
    } else {
        win::WriteConsoleOutputW(g_consoleOut, cells.data(), size, COORD{0, 0}, &target);
    }
}

// Writes the glyphs [first, last) at the given cell of one row, `cells` cells of at most 256.
void WriteGlyphs(const ScreenText& screen, std::size_t first, std::size_t last, SHORT cells,
                 COORD at) {
    const std::size_t start = screen.glyphs[first].start;
    const std::size_t units = screen.glyphs[last - 1].start + screen.glyphs[last - 1].units - start;
    if (screen.asBytes) {
        // In one call, so that the console takes each lead byte with its trail byte.
        WriteCells(screen.bytes.data() + start, static_cast<SHORT>(units), at);
        return;
    }
    const std::wstring_view characters(screen.characters.data() + start, units);
    if (IsPlainAscii(characters)) {
        // A cell for each character: characters and colours in one call rather than two.
        WriteCells(characters.data(), static_cast<SHORT>(units), at);
        return;
    }
    // Other characters are laid out by the console itself, a wide one over two cells.
    DWORD done = 0;
    win::WriteConsoleOutputCharacterW(g_consoleOut, characters.data(), static_cast<DWORD>(units),
                                      at, &done);
    win::FillConsoleOutputAttribute(g_consoleOut, kTextAttribute, static_cast<DWORD>(cells), at,
                                    &done);
}

// The cells left in a row that a two-cell character did not fit into: blank, light grey on black,
// as the console's own output leaves them before it moves the character to the next row.
void BlankCells(SHORT count, SHORT column, SHORT row) {
    const COORD at{column, row};
    DWORD done = 0;
    win::FillConsoleOutputCharacterA(g_consoleOut, ' ', static_cast<DWORD>(count), at, &done);
    win::FillConsoleOutputAttribute(g_consoleOut, kTextAttribute, static_cast<DWORD>(count), at,
                                    &done);
}

// Writes the text from the cursor on, wrapping and scrolling as PrintText says, and returns where
// it ends. The console's cursor moves only where a scroll moves it (`buffer` follows it).
COORD WriteText(const ScreenText& screen, BufferState& buffer) {
    SHORT column = buffer.column;
    SHORT row = buffer.row;
    std::size_t next = 0;
    while (next < screen.glyphs.size()) {
        if (g_pendingScroll) {
            g_pendingScroll = false;
            ScrollUp(buffer);
        }
        const SHORT room =
            std::min<SHORT>(static_cast<SHORT>(buffer.width - column), kMaxSegmentCells);
        // Whole characters only: a two-cell character never starts in a row's last cell.
        std::size_t end = next;
        SHORT cells = 0;
        while (end < screen.glyphs.size() && cells + screen.glyphs[end].cells <= room) {
            cells = static_cast<SHORT>(cells + screen.glyphs[end].cells);
            ++end;
        }
        if (end > next) {
            WriteGlyphs(screen, next, end, cells, COORD{column, row});
        } else if (column > 0) {
            // The character goes whole to the next row; the cell it leaves is blank.
            cells = room;
            BlankCells(cells, column, row);
        } else {
            // A row narrower than the one character: it is cut at the edge.
            end = next + 1;
            cells = room;
            WriteGlyphs(screen, next, end, cells, COORD{column, row});
        }
        next = end;

        column = static_cast<SHORT>(column + cells);
        if (column == buffer.width) {
            column = 0;
            if (row + 1 == buffer.height) {
                // The scroll is owed, not done: a following line end or text settles it.
                g_pendingScroll = true;
            } else {
                ++row;
            }
        }
    }
    return COORD{column, row};
}

// Writes the text at the cursor and returns where it ends; nothing without a text, or where
// there is no memory for its characters (as without a console).
COORD WriteTextAtCursor(std::string_view text, BufferState& buffer) {
    const COORD cursor{buffer.column, buffer.row};
    if (text.empty() || buffer.column >= buffer.width) {
        return cursor;
    }
    try {
        return WriteText(ForScreen(text), buffer);
    } catch (const std::bad_alloc&) {
        return cursor;
    }
}

// Ends the line on `row`: the cursor to column 0 of the next row, scrolling on the last.
void EndLine(BufferState& buffer, SHORT row) {
    if (row + 1 < buffer.height) {
        PlaceCursor(0, static_cast<SHORT>(row + 1));
        return;
    }
    if (g_pendingScroll) {
        g_pendingScroll = false;
        ScrollUp(buffer);
    }
    ScrollUp(buffer);
    PlaceCursor(0, static_cast<SHORT>(buffer.height - 1));
}

bool HasCursorSize(HANDLE console, CONSOLE_CURSOR_INFO& cursor) {
    return win::GetConsoleCursorInfo(console, &cursor) && cursor.dwSize != 0;
}

}  // namespace

void InitConsole() {
    const HANDLE standardError = win::GetStdHandle(STD_ERROR_HANDLE);
    g_consoleOut = standardError;
    const HANDLE standardInput = win::GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE standardOutput = win::GetStdHandle(STD_OUTPUT_HANDLE);

    DWORD mode = 0;
    const bool outputIsConsole = win::GetConsoleMode(standardOutput, &mode) != 0;
    if (outputIsConsole) {
        g_consoleOut = standardOutput;
    }
    // Set unless it is known to be so already (the usual mode of a console): each console call is
    // a round trip to the console's host.
    if (!outputIsConsole || mode != kOutputMode) {
        win::SetConsoleMode(g_consoleOut, kOutputMode);
    }
    win::SetConsoleMode(standardInput, kInputMode);

    // Standard output is asked on its own only when it is not ConsoleOut already.
    CONSOLE_CURSOR_INFO cursor{};
    if (!HasCursorSize(g_consoleOut, cursor) &&
        (g_consoleOut == standardOutput || !HasCursorSize(standardOutput, cursor))) {
        cursor = {kFallbackCursorSize, TRUE};
        win::SetConsoleCursorInfo(g_consoleOut, &cursor);
    }
}

void PrintText(std::string_view text) {
    BufferState buffer{};
    if (text.empty() || !ReadBufferState(buffer) || buffer.column >= buffer.width) {
        return;
    }
    win::SetConsoleCursorPosition(g_consoleOut, WriteTextAtCursor(text, buffer));
}

void PrintNewLine() {
    BufferState buffer{};
    if (ReadBufferState(buffer)) {
        EndLine(buffer, buffer.row);
    }
}

void PrintLine(std::string_view text) {
    BufferState buffer{};
    if (ReadBufferState(buffer)) {
        EndLine(buffer, WriteTextAtCursor(text, buffer).Y);
    }
}

HANDLE ConsoleIn() {
    // Opened when first asked for: only the key wait after a failure reads it, and a launch that
    // goes well makes no call for it.
    if (!g_consoleInOpened) {
        g_consoleInOpened = true;
        // By its device name, so that the key wait reads the console even when standard input is
        // redirected.
        g_consoleIn.reset(win::CreateFileA("CONIN$", GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
    }
    return g_consoleIn.get();
}

}  // namespace marklaunch
