// Writes text/stories/character_tables.inc: the case maps, the class map of the graphic
// ASCII characters, the quote table and the byte table of the upper code-page half of the
// text code, from the Unicode data of ICU.
// Not part of the build; run it when the tables are to be made again:
//   c++ -std=c++20 generate_character_tables.cpp $(pkg-config --cflags --libs icu-uc icu-i18n) -o gen
//   ./gen > ../../text/stories/character_tables.inc
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ulocdata.h>
#include <unicode/uloc.h>

#include <cstdio>

namespace {

// The class bits that hasClass tests, by general category.
int classOf(UChar32 c) {
    if (u_isalpha(c)) return 2;
    if (u_isdigit(c)) return 4;
    if (u_ispunct(c)) return 8;
    return 16;  // the rest of graphic ASCII is symbols
}

}  // namespace

int main() {
    std::printf("// Made by toolbox/generators/generate_character_tables.cpp from ICU %s; do not edit.\n",
                U_ICU_VERSION);
    // The first 157 characters whose simple uppercase differs.
    std::printf("constexpr CharacterPair kUpperMapEarly[] = {\n");
    int n = 0;
    for (UChar32 c = 0; n < 157 && c < 0xFFFF; ++c) {
        const UChar32 u = u_toupper(c);
        if (u == c || u > 0xFFFF) continue;
        std::printf("    {0x%04X, 0x%04X},\n", c, u);
        ++n;
    }
    std::printf("};\n");
    std::printf("constexpr CharacterPair kUpperMapLate[] = {{0x00B5, 0x%04X}};\n", u_toupper(0x00B5));
    std::printf("constexpr CharacterPair kLowerMap[] = {{0x0130, 0x%04X}};\n", u_tolower(0x0130));
    // Small capitals of the sharp s: its capital form, which the simple mapping lacks.
    std::printf("constexpr CharacterPair kOverrideMap[] = {{0x00DF, 0x1E9E}};\n");
    std::printf("constexpr CharacterClassPair kClassMapEarly[] = {\n");
    for (UChar32 c = 0x21; c <= 0x7E; ++c) std::printf("    {0x%04X, %d},\n", c, classOf(c));
    std::printf("};\n");
    std::printf("constexpr CharacterClassPair kClassMapLate[] = {{0x005F, %d}};\n", classOf(0x5F));
    // Quote styles: opening and closing double, opening and closing single quote.
    const char* locales[] = {"en", "fr", "de", "sv", "ja", "it"};
    std::printf("constexpr QuoteStyle kQuoteStyles[] = {\n");
    for (const char* locale : locales) {
        UErrorCode status = U_ZERO_ERROR;
        ULocaleData* data = ulocdata_open(locale, &status);
        UChar q[4][4] = {};
        const ULocaleDataDelimiterType kinds[] = {ULOCDATA_QUOTATION_START, ULOCDATA_QUOTATION_END,
                                                  ULOCDATA_ALT_QUOTATION_START, ULOCDATA_ALT_QUOTATION_END};
        for (int k = 0; k < 4; ++k) ulocdata_getDelimiter(data, kinds[k], q[k], 4, &status);
        ulocdata_close(data);
        std::printf("    {{0x%04X, 0x%04X, 0x%04X, 0x%04X}},  // %s\n", q[0][0], q[1][0], q[2][0], q[3][0], locale);
    }
    std::printf("};\n");
    // The upper half of the Windows code page is Latin-1: each letter with a diacritic
    // gives the byte of its base letter, the first character of its canonical
    // decomposition; every other byte gives 0.
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    std::printf("constexpr uint8_t kHighCodeBytes[256] = {\n");
    for (int row = 0; row < 256; row += 16) {
        std::printf("   ");
        for (int b = row; b < row + 16; ++b) {
            UChar d[8] = {};
            UErrorCode e = U_ZERO_ERROR;
            const int32_t n = b >= 160 ? unorm2_getRawDecomposition(nfd, b, d, 8, &e) : 0;
            const int base = n > 0 && U_SUCCESS(e) && d[0] < 0x80 && u_isalpha(d[0]) ? d[0] : 0;
            std::printf(" 0x%02X,", base);
        }
        std::printf("\n");
    }
    std::printf("};\n");
    return 0;
}
