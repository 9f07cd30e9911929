#include "marker/date_time_text.h"

namespace marklaunch {

namespace {

// A value from 0 to 99 as two ASCII digits, tens first.
void AppendTwoDigits(std::string& text, int value) {
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string FormatDateText(const ClockFields& clock) {
    std::string text;
    text.reserve(10);
    AppendTwoDigits(text, clock.month);
    text += '-';
    AppendTwoDigits(text, clock.day);
    text += '-';
    AppendTwoDigits(text, clock.year / 100);
    AppendTwoDigits(text, clock.year % 100);
    return text;
}

std::string FormatTimeText(const ClockFields& clock) {
    std::string text;
    text.reserve(8);
    AppendTwoDigits(text, clock.hour);
    text += ':';
    AppendTwoDigits(text, clock.minute);
    text += ':';
    AppendTwoDigits(text, clock.second);
    return text;
}

}  // namespace marklaunch
