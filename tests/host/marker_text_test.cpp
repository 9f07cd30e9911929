#include <gtest/gtest.h>

#include <string>

#include "marker/marker_text.h"

namespace marklaunch {
namespace {

struct MarkerCase {
    std::string bytes;
    bool complete;
    std::string command;
    std::string start;
};

void PrintTo(const MarkerCase& marker, std::ostream* out) {
    *out << OnOneLine(marker.bytes);
}

class MarkersReadFromTheEnd : public testing::TestWithParam<MarkerCase> {};

TEST_P(MarkersReadFromTheEnd, GiveTheLastLineAsTheStartAndTheRestAsTheCommand) {
    const MarkerText text = ReadMarkerFromEnd(GetParam().bytes);
    EXPECT_EQ(text.complete, GetParam().complete);
    EXPECT_EQ(text.command, GetParam().command);
    EXPECT_EQ(text.start, GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkersReadFromTheEnd,
    testing::Values(MarkerCase{"app -x\r\n03-14-2024 = 09:05:07\r\n", true, "app -x",
                               "03-14-2024 = 09:05:07"},
                    // The command's own line breaks stay in it, a lone LF among them.
                    MarkerCase{"a\r\nb\nc\r\n03-14-2024 = 09:05:07\r\n", true, "a\r\nb\nc",
                               "03-14-2024 = 09:05:07"},
                    MarkerCase{"\r\n03-14-2024 = 09:05:07\r\n", true, "", "03-14-2024 = 09:05:07"},
                    // Being written, or not a launcher's: nothing is taken from it.
                    MarkerCase{"app -x\r\n03-14-2024 = 09:05:07", false, "", ""},
                    MarkerCase{"03-14-2024 = 09:05:07\r\n", false, "", ""},
                    MarkerCase{"", false, "", ""}));

// What the launcher writes, with the line end its file output adds, reads back as it was, line
// breaks in the command included.
TEST(MarkerContent, ReadsBackWhole) {
    for (const std::string command : {"app -x", "a\r\nb\nc", "", "x\r\n"}) {
        const std::string written = MarkerContent(command, "03-14-2024", "09:05:07");
        const MarkerText read = ReadMarkerFromEnd(written + "\r\n");
        EXPECT_TRUE(read.complete) << OnOneLine(command);
        EXPECT_EQ(read.command, command);
        EXPECT_EQ(read.start, "03-14-2024 = 09:05:07");
    }
}

TEST(OnOneLine, EscapesWhatWouldBreakOrStyleTheLine) {
    EXPECT_EQ(OnOneLine("a\r\nb\tc"), "a\\r\\nb\\tc");
    EXPECT_EQ(OnOneLine("C:\\Tools\\run.exe"), "C:\\Tools\\run.exe");
    EXPECT_EQ(OnOneLine(std::string("\x1B[2J\x7F\0x", 7)), "\\x1b[2J\\x7f\\x00x");
    // Bytes above ASCII are characters of the system's code page or UTF-8: kept.
    EXPECT_EQ(OnOneLine("Financi\xC3\xABle \xEB"), "Financi\xC3\xABle \xEB");
}

// Bytes 80h-9Fh: C1 controls that a Linux terminal obeys (alone, or written in UTF-8 as C2h
// 80h-9Fh), but characters of the code page on Windows.
TEST(OnOneLine, EscapesC1ControlsWhereTheyAreControls) {
    const std::string text =
        "a\x9B"
        "2J \xC2\x85 \xC4\x80 \xE2\x82\xAC \xEB\x9B";
    EXPECT_EQ(OnOneLineWith(text, true), "a\\x9b2J \\xc2\\x85 \xC4\x80 \xE2\x82\xAC \xEB\\x9b");
    EXPECT_EQ(OnOneLineWith(text, false), text);
#if defined(_WIN32)
    EXPECT_EQ(OnOneLine(text), OnOneLineWith(text, false));
#else
    EXPECT_EQ(OnOneLine(text), OnOneLineWith(text, true));
#endif
}

}  // namespace
}  // namespace marklaunch
