/*
 * Answers questions about single 16-bit codes, mostly by asking ICU for the code's Unicode
 * properties. The functions share no state and can be called in any order. Each code is looked up
 * on its own, so surrogate halves are not joined into the character they encode.
 */
#include "toolbox/char_classes.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

bool CharIsClassB(uint16_t c) { return c == 32 || (c >= 9 && c <= 13); }

bool CharIsLetter(uint16_t c) { return u_isalpha(c); }
bool CharIsDigit(uint16_t c) { return u_isdigit(c); }
bool CharIsPunctuation(uint16_t c) { return u_ispunct(c); }

bool CharIsSymbol(uint16_t c) {
    const int8_t type = u_charType(c);
    return type == U_MATH_SYMBOL || type == U_CURRENCY_SYMBOL || type == U_MODIFIER_SYMBOL || type == U_OTHER_SYMBOL;
}

bool CharIsSpace(uint16_t c) { return u_isUWhiteSpace(c); }
bool CharIsClassA(uint16_t c) { return u_isalnum(c); }
bool CharIsClassC(uint16_t c) { return c < 32; }
bool CharIsClassD(uint16_t c) { return u_ispunct(c); }

bool CharIsClassP(uint16_t c) {
    const int8_t type = u_charType(c);
    return u_isalnum(c) || type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// The letter "a" passes and "A" does not, since upper-casing leaves it as it is.
bool CharIsClassO(uint16_t c) { return u_isalpha(c) && u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_UPPERCASED); }

bool CharIsUntypedCode(uint16_t c) {
    const int8_t type = u_charType(c);
    return type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR || type == U_SURROGATE || u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT);
}

// ICU's NFD data give the full decomposition, not one step of it: U+1EA5 yields "a" (U+0061), with
// both accents dropped. An ICU failure also answers 0.
uint16_t CharDecomposedBase(uint16_t c) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposition;
    if (U_FAILURE(status) || !nfd->getDecomposition(c, decomposition) || decomposition.isEmpty()) return 0;
    return decomposition.charAt(0);
}

int32_t CharacterClasses::classOf(uint16_t c) { return int32_t(ublock_getCode(c)); }
