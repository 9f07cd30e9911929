/*
 * Turns a local clock reading into the marker's fixed-width date and time texts and reads such
 * texts back into fields. Formatting writes each field as two digits, the year as two pairs.
 * Parsing first checks the lengths and separators at fixed offsets, then reads each field with
 * Digits, then checks the calendar and the 24-hour clock.
 */
#include "marker/date_time_text.h"

namespace marklaunch {

namespace {

// A value from 0 to 99 as two ASCII digits, tens first.
void AppendTwoDigits(std::string& text, int value) {
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
}

// `count` ASCII digits at `at` as a number; -1 when any is not a digit.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        // A sign or a blank fails here, so "+1" or " 9" is refused rather than read.
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Only reached with a month from 1 to 12: ParseDateTimeText tests the month before the day,
    // and its || stops before this call otherwise, so kDays is indexed within range.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::string FormatDateText(const ClockFields& clock) {
    std::string text;
    text.reserve(10);
    AppendTwoDigits(text, clock.month);
    text += '-';
    AppendTwoDigits(text, clock.day);
    text += '-';
    // The year as two pairs: 2024 gives "20" then "24", so years 0 to 9999 come out as four
    // digits.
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

std::optional<ClockFields> ParseDateTimeText(std::string_view date, std::string_view time) {
    if (date.size() != 10 || date[2] != '-' || date[5] != '-' || time.size() != 8 ||
        time[2] != ':' || time[5] != ':') {
        return std::nullopt;
    }
    // Fields in struct order: year from offset 6, month from 0, day from 3, so "03-14-2024" gives
    // 2024, 3, 14. A non-digit yields -1, which the range checks below refuse.
    const ClockFields clock{Digits(date, 6, 4), Digits(date, 0, 2), Digits(date, 3, 2),
                            Digits(time, 0, 2), Digits(time, 3, 2), Digits(time, 6, 2)};
    if (clock.year < 0 || clock.month < 1 || clock.month > 12 || clock.day < 1 ||
        clock.day > DaysInMonth(clock.year, clock.month) || clock.hour < 0 || clock.hour > 23 ||
        clock.minute < 0 || clock.minute > 59 || clock.second < 0 || clock.second > 59) {
        return std::nullopt;
    }
    return clock;
}

}  // namespace marklaunch
