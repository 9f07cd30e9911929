// Run at several console sizes; each test reads the buffer's size and expects accordingly.
#include <gtest/gtest.h>

#include <string>

#include "services/console/console_output.h"
#include "test_support.h"

namespace marklaunch {
namespace {

using testing_support::Console;

class ConsoleOutput : public testing::Test {
protected:
    void SetUp() override {
        // Settles any scroll still owed from an earlier test before the buffer is cleared.
        PrintNewLine();
        console_.Clear();
        width_ = console_.Size().X;
        height_ = console_.Size().Y;
        last_ = static_cast<SHORT>(height_ - 1);
    }

    // The console's own colours for new text go back to light grey on black after each test.
    void TearDown() override { ::SetConsoleTextAttribute(console_.output(), 0x07); }

    // White on blue, in the cells and as the console's colour for new text, as an application
    // leaves it after "color 1F".
    void ShowWhiteOnBlue() const {
        console_.Clear(0x1F);
        ::SetConsoleTextAttribute(console_.output(), 0x1F);
    }

    std::string Blank() const { return std::string(width_, ' '); }
    // The row padded with blanks to the buffer's width.
    std::string Padded(const std::string& text) const {
        return text + std::string(width_ - text.size(), ' ');
    }
    void ExpectCursor(SHORT column, SHORT row) const {
        const COORD cursor = console_.Cursor();
        EXPECT_EQ(cursor.X, column);
        EXPECT_EQ(cursor.Y, row);
    }
    // Writes a row directly, to tell later whether the buffer scrolled.
    void Mark(SHORT row, const std::string& text) const {
        DWORD done = 0;
        ::WriteConsoleOutputCharacterA(console_.output(), text.data(), text.size(), COORD{0, row},
                                       &done);
    }

    Console console_;
    SHORT width_ = 0;
    SHORT height_ = 0;
    SHORT last_ = 0;
};

TEST_F(ConsoleOutput, ALineIsWrittenAtTheCursorAndALineEndStartsTheNextRow) {
    const std::string message = "Fout bij aanmaken MarkerFile bestand";
    if (width_ <= static_cast<SHORT>(message.size()) || height_ < 3) {
        GTEST_SKIP() << "needs a buffer wider than the message";
    }
    console_.SetCursor(0, 1);
    PrintText(message);
    ExpectCursor(static_cast<SHORT>(message.size()), 1);
    EXPECT_EQ(console_.Row(1), Padded(message));
    EXPECT_EQ(console_.RowAttributes(1)[0], WORD{0x07});
    PrintNewLine();
    ExpectCursor(0, 2);
}

TEST_F(ConsoleOutput, ATextOfExactlyTheWidthAboveTheLastRowEndsOnTheNextRow) {
    PrintText(std::string(width_, 'w'));
    EXPECT_EQ(console_.Row(0), std::string(width_, 'w'));
    ExpectCursor(0, 1);
    PrintNewLine();
    ExpectCursor(0, 2);
    EXPECT_EQ(console_.Row(1), Blank()) << "one empty row between";
}

TEST_F(ConsoleOutput, ATextOfExactlyTheWidthOnTheLastRowOwesItsScroll) {
    Mark(0, "top");
    console_.SetCursor(0, last_);
    PrintText(std::string(width_, 'w'));
    ExpectCursor(0, last_);
    EXPECT_EQ(console_.Row(0), Padded("top")) << "no scroll yet";
    EXPECT_EQ(console_.Row(last_), std::string(width_, 'w'));

    PrintText("");
    PrintNewLine();
    // The owed scroll and the new line's: the text two rows up, an empty row between.
    EXPECT_EQ(console_.Row(static_cast<SHORT>(last_ - 2)), std::string(width_, 'w'));
    EXPECT_EQ(console_.Row(static_cast<SHORT>(last_ - 1)), Blank());
    EXPECT_EQ(console_.Row(last_), Blank());
    ExpectCursor(0, last_);
}

TEST_F(ConsoleOutput, TextAfterAnOwedScrollGoesOnTheFreshLastRow) {
    console_.SetCursor(0, last_);
    PrintText(std::string(width_, 'w'));
    PrintText("next");
    EXPECT_EQ(console_.Row(static_cast<SHORT>(last_ - 1)), std::string(width_, 'w'));
    EXPECT_EQ(console_.Row(last_), Padded("next"));
    ExpectCursor(4, last_);
}

TEST_F(ConsoleOutput, ALongTextWrapsAndScrollsOneRowForEachRowItNeedsAtTheBottom) {
    console_.SetCursor(static_cast<SHORT>(width_ - 5), last_);
    const std::string head(5, 'h');
    const std::string middle(width_, 'm');
    PrintText(head + middle + "ttt");
    EXPECT_EQ(console_.Row(static_cast<SHORT>(last_ - 2)), std::string(width_ - 5, ' ') + head);
    EXPECT_EQ(console_.Row(static_cast<SHORT>(last_ - 1)), middle);
    EXPECT_EQ(console_.Row(last_), Padded("ttt"));
    ExpectCursor(3, last_);
}

TEST_F(ConsoleOutput, ALineEndOnTheLastRowScrollsInABlankRow) {
    ShowWhiteOnBlue();
    console_.SetCursor(0, last_);
    PrintText("bottom");
    PrintNewLine();
    EXPECT_EQ(console_.Row(static_cast<SHORT>(last_ - 1)), Padded("bottom"));
    EXPECT_EQ(console_.Row(last_), Blank());
    for (WORD attribute : console_.RowAttributes(last_)) {
        ASSERT_EQ(attribute, WORD{0x07}) << "the scrolled-in row is light grey on black";
    }
    ExpectCursor(0, last_);
}

TEST_F(ConsoleOutput, TextIsLightGreyOnBlackWhateverTheConsoleShows) {
    ShowWhiteOnBlue();
    PrintText("grey");
    const std::vector<WORD> attributes = console_.RowAttributes(0);
    EXPECT_EQ(attributes[0], WORD{0x07});
    EXPECT_EQ(attributes[3], WORD{0x07});
    EXPECT_EQ(attributes[4], WORD{0x1F}) << "cells beyond the text keep their colours";
}

TEST_F(ConsoleOutput, ControlBytesAndHighBytesAreShownNotObeyed) {
    const std::string text("a\r\nb\t\x07z\x80\xE9\xFF", 10);
    PrintText(text);
    ExpectCursor(static_cast<SHORT>(text.size()), 0);
    EXPECT_EQ(console_.Row(0).substr(0, text.size()), text);
    EXPECT_EQ(console_.Row(1), Blank());
}

TEST_F(ConsoleOutput, AnEmptyTextChangesNothing) {
    console_.SetCursor(3, 1);
    PrintText("");
    ExpectCursor(3, 1);
    EXPECT_EQ(console_.Row(1), Blank());
}

TEST_F(ConsoleOutput, ABufferWiderThan256ColumnsIsFilledInPieces) {
    if (width_ < 256) {
        GTEST_SKIP() << "needs a buffer of 256 or more columns";
    }
    std::string text;
    for (int i = 0; i < width_ + 10; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    PrintText(text);
    EXPECT_EQ(console_.Row(0), text.substr(0, width_));
    EXPECT_EQ(console_.Row(1), Padded(text.substr(width_)));
    ExpectCursor(10, 1);
}

}  // namespace
}  // namespace marklaunch
