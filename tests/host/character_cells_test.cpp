#include <gtest/gtest.h>

#include "services/console/character_cells.h"

namespace marklaunch {
namespace {

struct CellsCase {
    char32_t character;
    int cells;
};

void PrintTo(const CellsCase& c, std::ostream* out) {
    *out << "U+" << std::hex << static_cast<unsigned long>(c.character);
}

class CharacterCells : public testing::TestWithParam<CellsCase> {};

TEST_P(CharacterCells, AreTwoForEastAsianWideCharactersOnly) {
    EXPECT_EQ(CellsOfCharacter(GetParam().character), GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CharacterCells,
    testing::Values(
        // Latin, Greek, Cyrillic, box drawing: one cell.
        CellsCase{U'a', 1}, CellsCase{U'\u00E9', 1}, CellsCase{U'\u03A9', 1},
        CellsCase{U'\u0414', 1}, CellsCase{U'\u2500', 1}, CellsCase{U'\uFFFD', 1},
        // Hangul Jamo: the initial consonants are wide, the vowels that follow are not.
        CellsCase{U'\u1100', 2}, CellsCase{U'\u115F', 2}, CellsCase{U'\u1160', 1},
        // Ideographic space and full stop, kana, ideographs, Hangul syllables.
        CellsCase{U'\u3000', 2}, CellsCase{U'\u3002', 2}, CellsCase{U'\u3042', 2},
        CellsCase{U'\u30AB', 2}, CellsCase{U'\u65E5', 2}, CellsCase{U'\u672C', 2},
        CellsCase{U'\uAC00', 2}, CellsCase{U'\uD7A3', 2}, CellsCase{U'\uD7B0', 1},
        // Full-width forms are wide, the half-width katakana after them are not.
        CellsCase{U'\uFF21', 2}, CellsCase{U'\uFF60', 2}, CellsCase{U'\uFF61', 1},
        CellsCase{U'\uFF76', 1}, CellsCase{U'\uFFE0', 2}, CellsCase{U'\uFFE6', 2},
        CellsCase{U'\uFFE8', 1},
        // Planes 2 and 3 are ideographs; an emoticon of plane 1 counts as one cell here.
        CellsCase{U'\U00020000', 2}, CellsCase{U'\U0003FFFD', 2}, CellsCase{U'\U0001F600', 1}));

}  // namespace
}  // namespace marklaunch
