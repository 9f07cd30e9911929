// How many console cells a character takes. Pure: tested natively.
#pragma once

namespace marklaunch {

// 2 for the wide and full-width characters of East Asian scripts (Hangul Jamo and syllables, the
// CJK ideographs, kana, the full-width forms and the ideographs of planes 2 and 3), which a
// console shows over two cells; 1 for every other character.
int CellsOfCharacter(char32_t character);

}  // namespace marklaunch
