#include "services/console/console_output.h"

#include <algorithm>
#include <array>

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

// The whole buffer up one row; the bottom row becomes blanks with the text attribute.
void ScrollUp() {
    BufferState buffer{};
    if (!ReadBufferState(buffer)) {
        return;
    }
    const SMALL_RECT scrolled{0, 1, static_cast<SHORT>(buffer.width - 1),
                              static_cast<SHORT>(buffer.height - 1)};
    CHAR_INFO fill{};
    fill.Char.AsciiChar = ' ';
    fill.Attributes = kTextAttribute;
    win::ScrollConsoleScreenBufferA(g_consoleOut, &scrolled, nullptr, COORD{0, 0}, &fill);
}

void PlaceCursor(SHORT column, SHORT row) {
    win::SetConsoleCursorPosition(g_consoleOut, COORD{column, row});
    g_pendingScroll = false;
}

// Writes one row segment of at most 256 cells in one call.
void WriteSegment(std::string_view bytes, SHORT column, SHORT row) {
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
        WriteSegment(text.substr(0, count), column, row);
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
