#include "services/console/key_wait.h"

#include <optional>

#include "platform/message_wait.h"
#include "platform/windows_calls.h"
#include "services/console/console_output.h"
#include "services/console/key_classification.h"

namespace marklaunch {

namespace {

constexpr DWORD kPollMilliseconds = 1;

ConsoleEvent Describe(const INPUT_RECORD& record) {
    if (record.EventType != KEY_EVENT) {
        return {};
    }
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    return {true, key.bKeyDown != FALSE, static_cast<std::uint8_t>(key.uChar.AsciiChar),
            static_cast<std::uint8_t>(key.wVirtualScanCode),
            (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0};
}

bool EventWaiting(HANDLE input) {
    INPUT_RECORD record{};
    DWORD count = 0;
    return win::PeekConsoleInputA(input, &record, 1, &count) && count == 1;
}

// Other processes on the console may take the event looked at before this one removes it; the
// event that counts is the one actually removed, so that one key press never ends two waits.
bool RemoveFirstEvent(HANDLE input, INPUT_RECORD& record) {
    DWORD count = 0;
    return win::ReadConsoleInputA(input, &record, 1, &count) && count == 1;
}

}  // namespace

std::string WaitForKey() {
    const HANDLE input = ConsoleIn();
    if (input == INVALID_HANDLE_VALUE) {
        return {};
    }
    for (;;) {
        win::Sleep(kPollMilliseconds);
        // Between looks, the thread's COM apartment answers what was sent to it.
        platform::DispatchWaitingMessages();
        INPUT_RECORD record{};
        while (EventWaiting(input) && RemoveFirstEvent(input, record)) {
            if (std::optional<std::string> key = KeyText(Describe(record))) {
                return std::move(*key);
            }
        }
    }
}

void SoundBeep() {
    win::MessageBeep(MB_OK);
}

}  // namespace marklaunch
