/*
 * Checks that clock fields are written as fixed-width, month-first date text and 24-hour time
 * text, and that this text reads back to the same fields. It also checks that out-of-range or
 * wrongly shaped texts are refused, and that a marker's start is read only when the date and time
 * are joined by " = ". One table of ClockCase rows drives both the writing test and the read-back
 * test.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "marker/date_time_text.h"
#include "marker/marker_text.h"

namespace marklaunch {
namespace {

// Each row serves both tests, so its texts must be exactly what the formatter writes for those
// fields.
struct ClockCase {
    ClockFields clock;
    const char* date;
    const char* time;
};

void PrintTo(const ClockCase& clock, std::ostream* out) {
    *out << clock.date << ' ' << clock.time;
}

class DateTimeTexts : public testing::TestWithParam<ClockCase> {};

TEST_P(DateTimeTexts, AreFixedWidthMonthFirstOnTheTwentyFourHourClock) {
    EXPECT_EQ(FormatDateText(GetParam().clock), GetParam().date);
    EXPECT_EQ(FormatTimeText(GetParam().clock), GetParam().time);
}

TEST_P(DateTimeTexts, AreReadBackAsTheyWereWritten) {
    // The date and time are passed separately, as the two texts the formatter produced.
    const std::optional<ClockFields> read = ParseDateTimeText(GetParam().date, GetParam().time);
    ASSERT_TRUE(read);
    const ClockFields& expected = GetParam().clock;
    // Only these six fields are compared, so any other member of ClockFields is left out of the
    // check.
    EXPECT_EQ(std::tie(read->year, read->month, read->day, read->hour, read->minute, read->second),
              std::tie(expected.year, expected.month, expected.day, expected.hour, expected.minute,
                       expected.second));
}

struct Unreadable {
    const char* date;
    const char* time;
};

class UnreadableDateTimeTexts : public testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableDateTimeTexts, AreNotTakenForATime) {
    EXPECT_FALSE(ParseDateTimeText(GetParam().date, GetParam().time));
}

// Rows are refused either for range or for shape. For range: 02-29 in 2023, which is not a leap
// year, months 13 and 0, April 31, hour 24, and minute or second 60. For shape: a one-digit month,
// a two-digit year, '/' separators, a trailing blank, a letter, a sign, and empty text.
INSTANTIATE_TEST_SUITE_P(
    Examples, UnreadableDateTimeTexts,
    testing::Values(Unreadable{"02-29-2023", "09:05:07"}, Unreadable{"13-01-2024", "09:05:07"},
                    Unreadable{"00-10-2024", "09:05:07"}, Unreadable{"04-31-2024", "09:05:07"},
                    Unreadable{"03-14-2024", "24:00:00"}, Unreadable{"03-14-2024", "09:60:07"},
                    Unreadable{"03-14-2024", "09:05:60"}, Unreadable{"3-14-2024", "09:05:07"},
                    Unreadable{"03-14-24", "09:05:07"}, Unreadable{"03/14/2024", "09:05:07"},
                    Unreadable{"03-14-2024", "9:05:07 "}, Unreadable{"03-1a-2024", "09:05:07"},
                    Unreadable{"03-14-2024", "09:05:+7"}, Unreadable{"", ""}));

TEST(MarkerStart, IsTheDateAndTimeJoinedAsTheLauncherJoinsThem) {
    // 2024 is a leap year, so 02-29 is read and day 29 comes back; one blank, '=', one blank is
    // the only join that is accepted.
    ASSERT_TRUE(ParseMarkerStart("02-29-2024 = 23:59:59"));
    EXPECT_EQ(ParseMarkerStart("02-29-2024 = 23:59:59")->day, 29);
    EXPECT_FALSE(ParseMarkerStart("02-29-2024 23:59:59"));
    EXPECT_FALSE(ParseMarkerStart("02-29-2024 =  23:59:59"));
}

// The rows cover one-digit fields padded to two, midnight, the last second of a day, and years on
// both sides of 2000.
INSTANTIATE_TEST_SUITE_P(
    Examples, DateTimeTexts,
    testing::Values(ClockCase{{2024, 3, 7, 9, 5, 3}, "03-07-2024", "09:05:03"},
                    ClockCase{{2024, 3, 14, 9, 5, 7}, "03-14-2024", "09:05:07"},
                    ClockCase{{2023, 11, 30, 13, 45, 0}, "11-30-2023", "13:45:00"},
                    ClockCase{{2000, 1, 1, 0, 0, 0}, "01-01-2000", "00:00:00"},
                    ClockCase{{1999, 12, 31, 23, 59, 59}, "12-31-1999", "23:59:59"},
                    ClockCase{{2105, 10, 9, 12, 0, 9}, "10-09-2105", "12:00:09"},
                    // The year always fills four positions.
                    ClockCase{{987, 6, 5, 4, 3, 2}, "06-05-0987", "04:03:02"}));

}  // namespace
}  // namespace marklaunch
