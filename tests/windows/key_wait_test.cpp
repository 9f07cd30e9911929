/*
 * Tests WaitForKey against the shared console: each test types input records into it, calls
 * WaitForKey and checks the text returned and how many events are still waiting. The cases show
 * that releases, mouse and focus events and presses of lone modifier or lock keys pass, and that
 * keys without a character, or with Alt held, come back as a NUL and the scan code. Input is
 * flushed before and after each test so no events carry over.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "services/console/key_wait.h"
#include "test_support.h"

namespace marklaunch {
namespace {

using testing_support::Console;
using testing_support::KeyEvent;
using testing_support::KeyStroke;

// A gained focus, one of the events the wait must pass over.
INPUT_RECORD FocusEvent() {
    INPUT_RECORD record{};
    record.EventType = FOCUS_EVENT;
    record.Event.FocusEvent.bSetFocus = TRUE;
    return record;
}

// A left-button press; only its event type matters here.
INPUT_RECORD MouseEvent() {
    INPUT_RECORD record{};
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    return record;
}

struct WaitCase {
    const char* what;
    std::vector<INPUT_RECORD> typed;
    std::string key;
    std::size_t left;  // events still waiting afterwards
};

class KeyWait : public testing::Test {
protected:
    void SetUp() override { console_.FlushInput(); }
    void TearDown() override { console_.FlushInput(); }
    Console console_;
};

TEST_F(KeyWait, TakesTheFirstKeyThatCountsAndLeavesWhatFollows) {
    // Where a case types only key-down events, nothing follows the key taken, so it leaves 0;
    // three repeats of 'k' give "k" and leave 2.
    const std::vector<WaitCase> cases = {
        {"a character key", KeyStroke('a', 0x1E), "a", 1},
        {"releases, mouse, focus and lone keys pass",
         {KeyEvent(false, 'q', 0x10), MouseEvent(), FocusEvent(), KeyEvent(true, 0, 0x2A),
          KeyEvent(true, 0, 0x1D), KeyEvent(true, 0, 0x38, LEFT_ALT_PRESSED),
          KeyEvent(true, 0, 0x3A), KeyEvent(true, 'b', 0x30), KeyEvent(false, 'b', 0x30)},
         "b",
         1},
        {"F1", KeyStroke(0, 0x3B), std::string("\0\x3B", 2), 1},
        {"cursor up", KeyStroke(0, 0x48), std::string("\0\x48", 2), 1},
        {"Esc without a character", KeyStroke(0, 0x01), "\x1B", 1},
        {"Alt+X", {KeyEvent(true, 'x', 0x2D, LEFT_ALT_PRESSED)}, std::string("\0\x2D", 2), 0},
        {"AltGr+Q",
         {KeyEvent(true, '@', 0x10, RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED)},
         std::string("\0\x10", 2),
         0},
        {"Ctrl+C is an ordinary key", {KeyEvent(true, '\x03', 0x2E, LEFT_CTRL_PRESSED)}, "\x03", 0},
        {"a held key gives one text per wait",
         {KeyEvent(true, 'k', 0x25), KeyEvent(true, 'k', 0x25), KeyEvent(true, 'k', 0x25)},
         "k",
         2},
    };
    for (const WaitCase& c : cases) {
        // Flushed per case so a release left by the case before is not counted in this one.
        console_.FlushInput();
        console_.Type(c.typed);
        EXPECT_EQ(WaitForKey(), c.key) << c.what;
        EXPECT_EQ(console_.PendingInput().size(), c.left) << c.what;
    }
}

TEST_F(KeyWait, TheReleaseOfTheKeyStaysWaiting) {
    console_.Type(KeyStroke('z', 0x2C));
    EXPECT_EQ(WaitForKey(), "z");
    const std::vector<INPUT_RECORD> left = console_.PendingInput();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].EventType, KEY_EVENT);
    EXPECT_FALSE(left[0].Event.KeyEvent.bKeyDown);
}

TEST_F(KeyWait, WaitsForAKeyThatComesLater) {
    // The first batch, at about 300 ms, holds only events that pass; 'y' comes at about 600 ms, so
    // a wait of at least 500 ms shows nothing earlier ended it.
    std::thread typist([this] {
        ::Sleep(300);
        console_.Type({FocusEvent(), KeyEvent(false, 'x', 0x2D)});
        ::Sleep(300);
        console_.Type(KeyStroke('y', 0x15));
    });
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(WaitForKey(), "y");
    EXPECT_GE(::GetTickCount() - start, 500u);
    typist.join();
}

}  // namespace
}  // namespace marklaunch
