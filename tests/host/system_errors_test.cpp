/*
 * Checks MapSystemError, which turns a 32-bit system error code into a one-byte number: codes 0 to
 * 39 each give a fixed table entry, 112 gives the same entry as 39, and every other code tried
 * gives 75.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "services/files/system_errors.h"

namespace marklaunch {
namespace {

TEST(MapSystemError, GivesTheNumberOfEveryTableRow) {
    const std::vector<std::uint8_t> expected = {
        0,  75, 53, 76, 67, 70, 51, 241, 7,  241, 241, 51, 51, 51, 7,  68, 75, 74, 53, 70,
        68, 71, 51, 72, 51, 72, 72, 72,  72, 72,  72,  72, 70, 70, 72, 75, 70, 75, 62, 61};
    // Each entry's index is the code it is expected for, so the 40 entries cover codes 0 to 39.
    for (std::uint32_t code = 0; code < expected.size(); ++code) {
        EXPECT_EQ(MapSystemError(code), expected[code]) << "code " << code;
    }
}

TEST(MapSystemError, DiskFullSharesRow39AndEveryOtherCodeIs75) {
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> cases = {
        {112, 61}, {40, 75},  {87, 75},  {111, 75},
        {113, 75}, {183, 75}, {206, 75}, {0xFFFFFFFF, 75}};
    for (const auto& [code, number] : cases) {
        EXPECT_EQ(MapSystemError(code), number) << "code " << code;
    }
}

TEST(MapSystemError, NeverGivesZeroForAFailure) {
    // Starts at 1 because code 0 maps to 0.
    for (std::uint32_t code = 1; code < 20000; ++code) {
        ASSERT_NE(MapSystemError(code), 0) << "code " << code;
    }
}

}  // namespace
}  // namespace marklaunch
