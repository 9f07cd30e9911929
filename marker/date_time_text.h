// The date and time texts of the marker's last line. Pure: tested natively.
#pragma once

#include <string>

namespace marklaunch {

// The six fields of a local clock reading that the texts use.
struct ClockFields {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// MM-DD-YYYY: month first, leading zeros, the year always four digits (years 0 to 9999).
std::string FormatDateText(const ClockFields& clock);

// HH:MM:SS on the 24-hour clock, no fractions, no AM/PM mark.
std::string FormatTimeText(const ClockFields& clock);

}  // namespace marklaunch
