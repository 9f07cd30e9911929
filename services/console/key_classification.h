// Which console input events end a key wait, and the key text they give. Pure: tested natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marklaunch {

// The fields of one console input event that decide whether it counts as a key.
struct ConsoleEvent {
    bool isKeyEvent;
    bool keyDown;
    std::uint8_t character;  // low byte of the event's character
    std::uint8_t scanCode;   // low byte of the virtual scan code
    bool altDown;            // left or right Alt in the control-key state
};

// The key text of an event that counts: one byte for a character key (and Esc), or 00h and the
// scan code for a key without a character and for Alt with a letter key. Nothing for an event
// that does not count: releases, events that are not keys, and lone Ctrl, Shift, Alt, Caps Lock,
// Num Lock and Scroll Lock presses.
std::optional<std::string> KeyText(const ConsoleEvent& event);

}  // namespace marklaunch
