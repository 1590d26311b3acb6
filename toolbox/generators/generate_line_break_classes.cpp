// Writes the tables of the line-break classes from the Unicode data of ICU: with
// "tests", toolbox/break_class_tests.inc, the character tests of toolbox/line_break_tests.def
// over the BMP as ranges of equal test bits; with "levels",
// text/stories/line_break_levels.inc, the class bytes of the API-level table.
// Not part of the build; run it when the tables are to be made again:
//   c++ -std=c++20 -I../.. generate_line_break_classes.cpp $(pkg-config --cflags --libs icu-uc) -o gen
//   ./gen tests > ../break_class_tests.inc
//   ./gen levels > ../../text/stories/line_break_levels.inc
#include <unicode/uchar.h>

#include <cstdio>
#include <cstring>

namespace {

unsigned testBits(UChar32 c) {
    const int gc = u_charType(c);
    const int lb = u_getIntPropertyValue(c, UCHAR_LINE_BREAK);
    (void)gc;
    (void)lb;
    unsigned bits = 0;
#define BREAK_TEST(name, bit, property, test) \
    if (test) bits |= 1u << bit;
#include "toolbox/line_break_tests.def"
#undef BREAK_TEST
    return bits;
}

// Flags 3 to 8 of a character in the level table come from bits 4, 5, 7, 6, 1 and 0 of
// its class byte: quote, closing, no break before, no break after, closing a line,
// punctuation.
unsigned levelClassByte(UChar32 c) {
    const int lb = u_getIntPropertyValue(c, UCHAR_LINE_BREAK);
    const bool closing = lb == U_LB_CLOSE_PUNCTUATION || lb == U_LB_CLOSE_PARENTHESIS;
    unsigned b = 0;
    if (lb == U_LB_QUOTATION) b |= 0x10;
    if (closing) b |= 0x20 | 0x02;
    if (closing || lb == U_LB_NONSTARTER || lb == U_LB_EXCLAMATION) b |= 0x80;
    if (lb == U_LB_OPEN_PUNCTUATION) b |= 0x40;
    if (U_GET_GC_MASK(c) & U_GC_P_MASK) b |= 0x01;
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    const bool levels = argc > 1 && std::strcmp(argv[1], "levels") == 0;
    std::printf("// Made by toolbox/generators/generate_line_break_classes.cpp from ICU %s (Unicode %s); do not edit.\n",
                U_ICU_VERSION, U_UNICODE_VERSION);
    if (levels) {
        // The CJK symbols and punctuation that API level 13 and later class as UAX #14 does.
        std::printf("constexpr BreakClassEntry kLevelTableCurrent[] = {\n");
        for (UChar32 c = 0x3000; c <= 0x3030; ++c) std::printf("    {0x%04X, 0x%02X},\n", c, levelClassByte(c));
        std::printf("};\n");
        return 0;
    }
    std::printf("constexpr BreakTestRange kBreakTestRanges[] = {\n");
    UChar32 start = 0;
    unsigned bits = testBits(0);
    int ranges = 0;
    for (UChar32 c = 1; c <= 0x10000; ++c) {
        const unsigned b = c <= 0xFFFF ? testBits(c) : ~0u;
        if (b == bits) continue;
        if (bits) {
            std::printf("    {0x%04X, 0x%04X, 0x%04X},\n", start, c - 1, bits);
            ++ranges;
        }
        start = c;
        bits = b;
    }
    std::printf("};\n");
    std::fprintf(stderr, "%d ranges\n", ranges);
    return 0;
}
