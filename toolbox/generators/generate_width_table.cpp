// Writes data/resources/width_table.rsrc.txt: the program's width table 'ITAD' 0, one byte
// per Windows code-page value, the advance of the character in DejaVu Sans in 1/256 em
// (rounded, at most 255; 0 for a character the font lacks and for the control codes).
// Not part of the build; run it when the table is to be made again:
//   c++ -std=c++20 -I../.. generate_width_table.cpp ../../toolbox/windows_charset.cpp \
//       $(pkg-config --cflags --libs freetype2) -o gen
//   ./gen /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf > ../../data/resources/width_table.rsrc.txt
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

#include "toolbox/windows_charset.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <DejaVuSans.ttf>\n", argv[0]);
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::printf("# Made by toolbox/generators/generate_width_table.cpp from %s %s; do not edit.\n",
                face->family_name, face->style_name);
    std::printf("# The width of each Windows code-page value in 1/256 em, the table of character\n");
    std::printf("# widths for formats without a font table of their own.\n");
    std::printf("resource 'ITAD' 0 \"Character widths\"\n");
    for (int row = 0; row < 16; ++row) {
        std::printf("  u8");
        for (int col = 0; col < 16; ++col) {
            const int code = row * 16 + col;
            int width = 0;
            const FT_UInt glyph = code < 0x20 ? 0 : FT_Get_Char_Index(face, unicodeOfWindowsChar(uint8_t(code)));
            if (glyph && !FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE)) {
                const long advance = face->glyph->advance.x;
                width = int(std::min<long>(255, (advance * 256 + face->units_per_EM / 2) / face->units_per_EM));
            }
            std::printf(" %3d", width);
        }
        std::printf("\n");
    }
    std::printf("end\n");
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
