// The date and time texts of the marker's last line. Pure: tested natively.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The two texts read back: exactly the forms above, a date that the calendar has and a time of
// the 24-hour clock; nothing for anything else (a marker that no launcher wrote).
//
//   "03-14-2024", "09:05:07"  ->  2024-03-14 09:05:07
//   "02-29-2023", "09:05:07"  ->  nothing (2023 has no 29 February)
//   "3-14-2024", "09:05:07"   ->  nothing (leading zeros)
std::optional<ClockFields> ParseDateTimeText(std::string_view date, std::string_view time);

}  // namespace marklaunch
