#include <gtest/gtest.h>

#include "marker/date_time_text.h"

namespace marklaunch {
namespace {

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
