#include "services/console/console_output.h"

#include <algorithm>
#include <array>
#include <limits>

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
// Opened once and held for the life of the process.
platform::UniqueFile g_consoleIn;

// True while the last write ended exactly at the right edge of the last row: the cursor stands at
// column 0 of that row and the scroll the next output needs has not been done yet.
bool g_pendingScroll = false;

struct BufferState {
    SHORT width;
    SHORT height;
    SHORT column;
    SHORT row;
};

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
// inside its window instead, and the row above them is lost to the user.
void FeedBottomRow(const BufferState& buffer) {
    const COORD bottom{0, static_cast<SHORT>(buffer.height - 1)};
    DWORD done = 0;
    win::SetConsoleCursorPosition(g_consoleOut, bottom);
    win::WriteConsoleA(g_consoleOut, "\n", 1, &done, nullptr);
    // The console gives the new row its current colours; the launcher's rows are light grey on
    // black, whatever colours the console shows.
    const DWORD width = static_cast<DWORD>(buffer.width);
    win::FillConsoleOutputCharacterA(g_consoleOut, ' ', width, bottom, &done);
    win::FillConsoleOutputAttribute(g_consoleOut, kTextAttribute, width, bottom, &done);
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
// may be left on the bottom row: both callers place it afterwards.
void ScrollUp() {
    BufferState buffer{};
    if (!ReadBufferState(buffer)) {
        return;
    }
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
// Windows), a text with double-byte characters is not.
bool OneCharacterPerByte(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    const int bytes = static_cast<int>(text.size());
    return win::MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, nullptr, 0) == bytes;
}

// Writes one row segment of at most 256 characters, each byte converted to its character in the
// ANSI code page, in which every path and message is: the console would read the bytes in its
// output code page (OEM: 437, 850), which shows other characters for the bytes from 80h on.
void WriteCharacters(std::string_view bytes, SHORT column, SHORT row) {
    std::array<WCHAR, kMaxSegmentCells> characters;
    const int count =
        win::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                 characters.data(), kMaxSegmentCells);
    const COORD start{column, row};
    DWORD done = 0;
    win::WriteConsoleOutputCharacterW(g_consoleOut, characters.data(), static_cast<DWORD>(count),
                                      start, &done);
    win::FillConsoleOutputAttribute(g_consoleOut, kTextAttribute, static_cast<DWORD>(count), start,
                                    &done);
}

// Writes one row segment of at most 256 bytes as they are, one cell each, in one call: a double-
// byte character takes the two cells that its two bytes take, and it shows as itself where the
// console's output code page is the ANSI one (East Asian Windows has the same code page for both).
void WriteBytes(std::string_view bytes, SHORT column, SHORT row) {
    std::array<CHAR_INFO, kMaxSegmentCells> cells;
    const SHORT count = static_cast<SHORT>(bytes.size());
    for (SHORT i = 0; i < count; ++i) {
        cells[i].Char.AsciiChar = bytes[i];
        cells[i].Attributes = kTextAttribute;
    }
    SMALL_RECT target{column, row, static_cast<SHORT>(column + count - 1), row};
    win::WriteConsoleOutputA(g_consoleOut, cells.data(), COORD{count, 1}, COORD{0, 0}, &target);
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

    // By its device name, so that the key wait reads the console even when standard input is
    // redirected.
    g_consoleIn.reset(win::CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));

    DWORD mode = 0;
    if (win::GetConsoleMode(standardOutput, &mode)) {
        g_consoleOut = standardOutput;
    }
    win::SetConsoleMode(g_consoleOut, kOutputMode);
    win::SetConsoleMode(standardInput, kInputMode);

    CONSOLE_CURSOR_INFO cursor{};
    if (!HasCursorSize(g_consoleOut, cursor) && !HasCursorSize(standardOutput, cursor)) {
        cursor = {kFallbackCursorSize, TRUE};
        win::SetConsoleCursorInfo(g_consoleOut, &cursor);
    }
}

void PrintText(std::string_view text) {
    if (text.empty()) {
        return;
    }
    BufferState buffer{};
    if (!ReadBufferState(buffer) || buffer.column >= buffer.width) {
        return;
    }
    const auto writeSegment = OneCharacterPerByte(text) ? WriteCharacters : WriteBytes;
    SHORT column = buffer.column;
    SHORT row = buffer.row;
    while (!text.empty()) {
        if (g_pendingScroll) {
            g_pendingScroll = false;
            ScrollUp();
        }
        const std::size_t count =
            std::min<std::size_t>({text.size(), static_cast<std::size_t>(buffer.width - column),
                                   static_cast<std::size_t>(kMaxSegmentCells)});
        writeSegment(text.substr(0, count), column, row);
        text.remove_prefix(count);

        column = static_cast<SHORT>(column + count);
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
    win::SetConsoleCursorPosition(g_consoleOut, COORD{column, row});
}

void PrintNewLine() {
    BufferState buffer{};
    if (!ReadBufferState(buffer)) {
        return;
    }
    if (buffer.row + 1 < buffer.height) {
        PlaceCursor(0, static_cast<SHORT>(buffer.row + 1));
        return;
    }
    if (g_pendingScroll) {
        g_pendingScroll = false;
        ScrollUp();
    }
    ScrollUp();
    PlaceCursor(0, static_cast<SHORT>(buffer.height - 1));
}

HANDLE ConsoleIn() {
    return g_consoleIn.get();
}

}  // namespace marklaunch
