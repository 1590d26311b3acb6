// Character-class tests of the text-encoding service on 16-bit character codes.
#pragma once

#include <cstdint>

// The blank class: space, tab and the line and page breaks (9 to 13). The no-break space
// and the typographic spaces are not in it.
bool CharIsClassB(uint16_t c);

// The class tests of the platform's character functions, from the Unicode properties.
bool CharIsLetter(uint16_t c);
bool CharIsDigit(uint16_t c);
bool CharIsPunctuation(uint16_t c);
bool CharIsSymbol(uint16_t c);
bool CharIsSpace(uint16_t c);
// The word classes: A letters and digits, C the control characters, D punctuation; P the
// characters that make up words (letters, digits and combining marks).
bool CharIsClassA(uint16_t c);
bool CharIsClassC(uint16_t c);
bool CharIsClassD(uint16_t c);
bool CharIsClassP(uint16_t c);
// Class O: the letters that case mapping replaces (those with an upper-case form).
bool CharIsClassO(uint16_t c);
// The classes of code points that the text converter carries as no text of their own:
// 78 ('N') unassigned code points and noncharacters, 109 ('m') private use, 110 ('n')
// surrogate halves. A glyph that only such a code maps to cannot be typed as text.
bool CharIsUntypedCode(uint16_t c);
// The first character of the canonical decomposition, 0 for a character that has none.
uint16_t CharDecomposedBase(uint16_t c);

// The class number of a character: the Unicode block that holds it, numbered as the text
// services number the blocks (1 Basic Latin, 8 Greek, 9 Cyrillic, 12 Arabic, 62 Hiragana,
// 71 CJK Unified Ideographs, 74 Hangul Syllables, 97 Cyrillic Supplement ...); 0 outside
// every block.
struct CharacterClasses {
    static int32_t classOf(uint16_t c);
};
