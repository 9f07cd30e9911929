// A pseudo-terminal with a screen behind it, as a person at a terminal window sees it: libvterm
// reads what the programs write and keeps the cells, their colours, the cursor and the bells.
#pragma once

#include <termios.h>
#include <vterm.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace marklaunch::native_tests {

class Terminal {
public:
    Terminal(int rows, int columns);
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal();

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    // The terminal's device, for the programs that run on it.
    int device() const { return device_.get(); }
    std::string DeviceName() const;

    // Takes what the programs have written so far onto the screen.
    void Pump();
    // Waits (taking the output) until a row holds the text.
    bool WaitForText(std::string_view text);

    // A row's characters in UTF-8, without the blanks at its end.
    std::string Row(int row) const;
    int FindRow(std::string_view text) const;  // -1 when no row holds it
    std::string Screen() const;                // every row, for failure messages
    VTermPos Cursor() const;
    // The cell's colours as shown: light grey on black, or the terminal's own colours.
    bool LightGreyOnBlack(int row, int column) const;
    bool DefaultColours(int row, int column) const;
    int bells() const { return bells_; }
    // The rows that scrolled off the top, oldest first, as Row gives them: the terminal's history.
    const std::vector<std::string>& History() const { return history_; }
    const std::string& title() const { return title_; }

    // Keys typed at the keyboard.
    void Type(std::string_view keys);
    // Output of some earlier program on this terminal.
    void Show(std::string_view text);
    // The terminal's settings, read from its controlling side.
    termios Settings() const;
    // The input that nobody has read; the settings are as before afterwards.
    std::string TakeUnreadInput();
    // The terminal window closes: its programs' reads fail and the session leader gets SIGHUP.
    // Nothing can be read from the screen afterwards.
    void Hangup();

private:
    static int OnBell(void* self);
    static int OnScrolledOff(int columns, const VTermScreenCell* cells, void* self);
    static int OnProperty(VTermProp property, VTermValue* value, void* self);
    static void OnAnswer(const char* bytes, std::size_t length, void* self);
    VTermScreenCell Cell(int row, int column) const;
    static std::string RowText(const VTermScreenCell* cells, int columns);
    VTermColor Rgb(VTermColor colour) const;

    int rows_;
    int columns_;
    Fd controller_;
    Fd device_;
    VTerm* model_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int bells_ = 0;
    std::size_t pumped_ = 0;  // bytes read from the programs so far
    std::string title_;
    std::vector<std::string> history_;
};

// The settings as text, to compare and to show in a failure message.
std::string Describe(const termios& settings);

}  // namespace marklaunch::native_tests
