// Waiting for a key on the console, and the beep.
#pragma once

#include <string>

namespace marklaunch {

// Returns once a key press is waiting on the console (see KeyText for which events count and
// the text they give). Looks every millisecond; events that do not count are removed one after
// the other without sleeping. The key's event is removed with every event in front of it; later
// events, such as the key's release, stay. Nothing is flushed first: a key typed earlier counts.
// Without console input no key can ever come, and the wait returns an empty text at once.
std::string WaitForKey();

// The system's default beep; returns without waiting for the sound.
void SoundBeep();

}  // namespace marklaunch
