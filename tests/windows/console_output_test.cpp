// Run at several console sizes; each test reads the buffer's size and expects accordingly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "services/console/console_output.h"
#include "test_support.h"

namespace marklaunch {
namespace {

using testing_support::Console;
using testing_support::OutputCodePage;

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

// The rows of the buffer as they are: characters and attributes.
struct Screen {
    std::vector<std::string> rows;
    std::vector<std::vector<WORD>> attributes;
};

// Rows at the bottom as a case expects them: the characters, and the attribute of each (07h
// where the launcher wrote or scrolled in, the painted row's own where it kept them).
struct ExpectedRow {
    std::string characters;
    std::vector<WORD> attributes;
};

struct ScrollCase {
    const char* what;
    SHORT startColumn;  // from the right edge when negative
    std::function<void(SHORT width)> print;
    int scrolls;
    SHORT cursorColumn;
    // The bottom rows (scrolls + 1 of them, more where the text began higher up) as expected,
    // from the painted screen.
    std::function<std::vector<ExpectedRow>(const Screen& painted, SHORT width)> bottom;
};

class ConsoleOutputScroll : public ConsoleOutput {
protected:
    // Every row its own character and colours, none of them 07h, and the console's colours for
    // new text yellow on red: a row the scroll brings in must still be blanks on 07h, and every
    // other row must move up with its own cells.
    Screen Paint() const {
        Screen painted;
        for (SHORT row = 0; row < height_; ++row) {
            const std::string characters(width_, static_cast<char>('A' + row % 26));
            const WORD attribute = static_cast<WORD>(0x10 + (row % 7) * 0x10 + (row % 15));
            DWORD done = 0;
            ::WriteConsoleOutputCharacterA(console_.output(), characters.data(), width_,
                                           COORD{0, row}, &done);
            ::FillConsoleOutputAttribute(console_.output(), attribute, width_, COORD{0, row},
                                         &done);
            painted.rows.push_back(characters);
            painted.attributes.emplace_back(width_, attribute);
        }
        ::SetConsoleTextAttribute(console_.output(), 0x4E);
        return painted;
    }

    ExpectedRow Launchers(const std::string& text) const {
        return {Padded(text), std::vector<WORD>(width_, 0x07)};
    }
};

TEST_F(ConsoleOutputScroll, MovesEveryOtherRowUpWithItsOwnCellsAndBringsInGreyBlanks) {
    // Only the buffer's cells, attributes and cursor can be read here; the terminal's history
    // is watched from outside Wine (tests/linux/windows_console_history_test.cpp). What is
    // checked here is that the scroll by the console's own line feed leaves exactly what a
    // scroll of the cells left, and
    // so does the scroll of the cells that stands in when an application has turned processed
    // output off. Windows' console gives the row that a line feed brings in the current colours,
    // which the launcher then paints 07h; Wine's console brings it in as 07h by itself, so that
    // painting is not put to the test here.
    if (height_ < 4) {
        GTEST_SKIP() << "needs at least 4 rows";
    }
    const std::vector<ScrollCase> cases = {
        {"a line end on the last row", 0,
         [](SHORT) {
             PrintText("bottom");
             PrintNewLine();
         },
         1, 0,
         [this](const Screen& painted, SHORT) {
             ExpectedRow written{painted.rows[last_], painted.attributes[last_]};
             written.characters.replace(0, 6, "bottom");
             std::fill_n(written.attributes.begin(), 6, WORD{0x07});
             return std::vector<ExpectedRow>{written, Launchers("")};
         }},
        {"a text that owes its scroll, then a line end", 0,
         [](SHORT width) {
             PrintText(std::string(width, 'w'));
             PrintNewLine();
         },
         2, 0,
         [this](const Screen&, SHORT width) {
             return std::vector<ExpectedRow>{Launchers(std::string(width, 'w')), Launchers(""),
                                             Launchers("")};
         }},
        {"a text after an owed scroll", 0,
         [](SHORT width) {
             PrintText(std::string(width, 'w'));
             PrintText("next");
         },
         1, 4,
         [this](const Screen&, SHORT width) {
             return std::vector<ExpectedRow>{Launchers(std::string(width, 'w')), Launchers("next")};
         }},
        {"a long text that wraps at the bottom", -5,
         [](SHORT width) { PrintText(std::string(5, 'h') + std::string(width, 'm') + "ttt"); }, 2,
         3,
         [this](const Screen& painted, SHORT width) {
             ExpectedRow head{painted.rows[last_], painted.attributes[last_]};
             head.characters.replace(width - 5, 5, "hhhhh");
             std::fill_n(head.attributes.begin() + (width - 5), 5, WORD{0x07});
             return std::vector<ExpectedRow>{head, Launchers(std::string(width, 'm')),
                                             Launchers("ttt")};
         }},
        // The line feed scrolls only from the bottom row: from the row above, where this text's
        // cursor still stands, it would move the cursor down and the row just written would be
        // painted blank.
        {"a text from the row above the last that wraps past the bottom", 0,
         [this](SHORT width) {
             console_.SetCursor(static_cast<SHORT>(width - 5), static_cast<SHORT>(last_ - 1));
             PrintText(std::string(5, 'h') + std::string(width, 'm') + "ttt");
         },
         1, 3,
         [this](const Screen& painted, SHORT width) {
             ExpectedRow head{painted.rows[last_ - 1], painted.attributes[last_ - 1]};
             head.characters.replace(width - 5, 5, "hhhhh");
             std::fill_n(head.attributes.begin() + (width - 5), 5, WORD{0x07});
             return std::vector<ExpectedRow>{head, Launchers(std::string(width, 'm')),
                                             Launchers("ttt")};
         }},
    };
    for (const DWORD outputMode : {DWORD{3}, DWORD{ENABLE_WRAP_AT_EOL_OUTPUT}}) {
        for (const ScrollCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", output mode " + std::to_string(outputMode));
            console_.Clear();
            const Screen painted = Paint();
            ::SetConsoleMode(console_.output(), outputMode);
            const SHORT start =
                c.startColumn < 0 ? static_cast<SHORT>(width_ + c.startColumn) : c.startColumn;
            console_.SetCursor(start, last_);
            c.print(width_);
            ::SetConsoleMode(console_.output(), 3);
            ::SetConsoleTextAttribute(console_.output(), 0x07);

            const std::vector<ExpectedRow> bottom = c.bottom(painted, width_);
            ASSERT_GE(bottom.size(), static_cast<std::size_t>(c.scrolls + 1));
            const int kept = height_ - static_cast<int>(bottom.size());
            for (int row = 0; row < kept; ++row) {
                ASSERT_EQ(console_.Row(row), painted.rows[row + c.scrolls]) << "row " << row;
                ASSERT_EQ(console_.RowAttributes(row), painted.attributes[row + c.scrolls])
                    << "row " << row;
            }
            for (int i = 0; i < static_cast<int>(bottom.size()); ++i) {
                const SHORT row = static_cast<SHORT>(kept + i);
                EXPECT_EQ(console_.Row(row), bottom[i].characters) << "row " << row;
                EXPECT_EQ(console_.RowAttributes(row), bottom[i].attributes) << "row " << row;
            }
            ExpectCursor(c.cursorColumn, last_);
        }
    }
}

// The launcher shows each of its lines with PrintLine, which asks the console for less than
// PrintText and PrintNewLine do: it must leave the same cells, colours, cursor and owed scroll.
TEST_F(ConsoleOutputScroll, ALineLeavesWhatATextAndALineEndLeave) {
    if (height_ < 4 || width_ < 12) {
        GTEST_SKIP() << "needs at least 4 rows of 12 columns";
    }
    struct LineCase {
        const char* what;
        SHORT column;  // from the right edge when negative
        SHORT above;   // rows above the last
        bool owed;     // a text of the buffer's width on the last row first, its scroll owed
        std::function<std::string(SHORT width)> text;
    };
    const std::vector<LineCase> cases = {
        {"a short line above the last row", 0, 2, false, [](SHORT) { return "short"; }},
        {"a short line on the last row", 4, 0, false, [](SHORT) { return "bottom"; }},
        {"an empty line on the last row", 3, 0, false, [](SHORT) { return ""; }},
        {"a line of the buffer's width above the last row", 0, 1, false,
         [](SHORT width) { return std::string(width, 'w'); }},
        {"a line of the buffer's width on the last row", 0, 0, false,
         [](SHORT width) { return std::string(width, 'w'); }},
        {"a line after an owed scroll", 0, 0, true, [](SHORT) { return "next"; }},
        {"an empty line after an owed scroll", 0, 0, true, [](SHORT) { return ""; }},
        {"a line from the row above the last that wraps past the bottom", -5, 1, false,
         [](SHORT width) { return std::string(5, 'h') + std::string(width, 'm') + "ttt"; }},
        {"characters beyond ASCII and control bytes across the right edge", -4, 0, false,
         [](SHORT) {
             return std::string(
                 "caf\xE9\r\n\x07"
                 "cr\xE8me");
         }},
    };
    struct Shown {
        std::vector<std::wstring> rows;
        std::vector<std::vector<WORD>> attributes;
        SHORT column;
        SHORT row;
    };
    const auto show = [this](const LineCase& c, DWORD outputMode,
                             const std::function<void(const std::string&)>& line) {
        console_.Clear();
        Paint();
        ::SetConsoleMode(console_.output(), outputMode);
        const SHORT column = c.column < 0 ? static_cast<SHORT>(width_ + c.column) : c.column;
        console_.SetCursor(column, static_cast<SHORT>(last_ - c.above));
        if (c.owed) {
            PrintText(std::string(width_, 'o'));
        }
        line(c.text(width_));
        // Whether a scroll is still owed shows in where the next text goes.
        PrintText("z");
        ::SetConsoleMode(console_.output(), 3);
        ::SetConsoleTextAttribute(console_.output(), 0x07);
        Shown shown{{}, {}, console_.Cursor().X, console_.Cursor().Y};
        for (SHORT row = 0; row < height_; ++row) {
            shown.rows.push_back(console_.WideRow(row));
            shown.attributes.push_back(console_.RowAttributes(row));
        }
        return shown;
    };
    for (const DWORD outputMode : {DWORD{3}, DWORD{ENABLE_WRAP_AT_EOL_OUTPUT}}) {
        for (const LineCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", output mode " + std::to_string(outputMode));
            const Shown apart = show(c, outputMode, [](const std::string& text) {
                PrintText(text);
                PrintNewLine();
            });
            const Shown together =
                show(c, outputMode, [](const std::string& text) { PrintLine(text); });
            EXPECT_EQ(together.column, apart.column);
            EXPECT_EQ(together.row, apart.row);
            for (SHORT row = 0; row < height_; ++row) {
                EXPECT_EQ(together.rows[row], apart.rows[row]) << "row " << row;
                EXPECT_EQ(together.attributes[row], apart.attributes[row]) << "row " << row;
            }
        }
    }
}

// Wine's console, like a Western European Windows, has ANSI code page 1252; the console's output
// code page is the OEM one (850 or 437), in which E9h is another character.
TEST_F(ConsoleOutput, ShowsTheCharactersOfTheAnsiCodePageWhateverTheOutputCodePage) {
    ASSERT_EQ(::GetACP(), 1252u) << "the expectations below are in code page 1252";
    // "Financiële café": ë is EBh and é E9h in 1252.
    const std::string text = "Financi\xEBle caf\xE9";
    const std::wstring characters = L"Financi\u00EBle caf\u00E9";
    for (const UINT codePage : {850u, 437u}) {
        SCOPED_TRACE("output code page " + std::to_string(codePage));
        console_.Clear();
        OutputCodePage output(codePage);
        // Across the right edge of a row above the last: one cell for each character.
        const SHORT start = static_cast<SHORT>(width_ - 8);
        console_.SetCursor(start, 0);
        PrintText(text);
        EXPECT_EQ(console_.WideRow(0).substr(start), characters.substr(0, 8));
        EXPECT_EQ(console_.WideRow(1).substr(0, characters.size() - 8), characters.substr(8));
        EXPECT_EQ(console_.RowAttributes(1)[characters.size() - 9], WORD{0x07});
        ExpectCursor(static_cast<SHORT>(characters.size() - 8), 1);
    }
}

// Run with Wine in a Japanese locale (windows.double-byte-code-page): ANSI and OEM code page 932.
TEST_F(ConsoleOutput, OnADoubleByteCodePageDoubleByteCharactersTakeACellPerByte) {
    if (::GetACP() != 932) {
        GTEST_SKIP() << "needs ANSI code page 932 (run-on-console.sh --locale ja_JP.UTF-8)";
    }
    {
        // Single bytes only ("caf" and the half-width katakana ka and ta, B6h C0h): characters,
        // one cell each, whatever the console's output code page.
        OutputCodePage output(437);
        PrintText("caf\xB6\xC0");
        EXPECT_EQ(console_.WideRow(0).substr(0, 5), L"caf\uFF76\uFF80");
        ExpectCursor(5, 0);
    }
    // Two double-byte characters (93h FAh and 96h 7Bh) and an "x", from four cells before the
    // right edge: written as bytes, one cell each, so all four cells are the launcher's and the
    // "x" begins the next row, as on Windows, whose console shows each of them as one full-width
    // character over its two cells. Wine's console shows every byte of them on its own, so their
    // characters are not compared here.
    console_.Clear(0x1F);
    const SHORT start = static_cast<SHORT>(width_ - 4);
    console_.SetCursor(start, 0);
    PrintText("\x93\xFA\x96\x7Bx");
    const std::vector<WORD> attributes = console_.RowAttributes(0);
    EXPECT_EQ(std::vector<WORD>(attributes.begin() + start, attributes.end()),
              std::vector<WORD>(4, 0x07));
    EXPECT_EQ(console_.WideRow(1).substr(0, 1), L"x");
    EXPECT_EQ(console_.RowAttributes(1)[0], WORD{0x07});
    ExpectCursor(1, 1);

    // From three cells before the edge the second one would start in the last cell: it goes
    // whole to the next row, as the console's own output puts it, and leaves that cell blank.
    // Split, its lead byte would be a blank of the console's and its trail byte (7Bh, "{") a
    // character of its own.
    console_.Clear(0x1F);
    const SHORT nearer = static_cast<SHORT>(width_ - 3);
    console_.SetCursor(nearer, 0);
    PrintText("\x93\xFA\x96\x7Bx");
    EXPECT_EQ(console_.WideRow(0).back(), L' ');
    const std::vector<WORD> edge = console_.RowAttributes(0);
    EXPECT_EQ(std::vector<WORD>(edge.begin() + nearer, edge.end()), std::vector<WORD>(3, 0x07));
    EXPECT_NE(console_.WideRow(1)[0], L'{') << "the trail byte on its own";
    EXPECT_EQ(console_.WideRow(1)[2], L'x');
    EXPECT_EQ(console_.RowAttributes(1)[2], WORD{0x07});
    ExpectCursor(3, 1);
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
