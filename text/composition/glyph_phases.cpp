#include "text/composition/glyph_phases.h"

#include "fonts/font_cache_entry.h"
#include "text/composition/composition_phases.h"
#include "text/line_item_list.h"
#include "toolbox/break_class_tests.h"
#include "toolbox/char_classes.h"

int32_t compositionCharacterClass(uint32_t c) {
    switch (c) {
    case 4:     // a special run: anchored item, page number, glyph run
    case 6:
    case 9:     // tab
    case 30:    // indent here
        return 1;
    case 15:
    case 16:
    case 32:
    case 160:
        return 2;
    case 13:
    case 0x2029:
        return 3;
    case 173:
    case 0x200B:
    case 0x2060:
    case 0xFEFF:
    case 0x2028:
        return 4;
    default: break;
    }
    if (c >= 0x2000 && c <= 0x200A) return 2;  // the typographic spaces
    if (c == 0x202F || c == 0x205F || c == 0x3000) return 2;
    if (c < 32 || c == 127) return 4;
    if (c >= 0x200C && c <= 0x200F) return 4;
    if (c > 0xFFFF) return 5;
    const auto u = uint16_t(c);
    if (CharIsClassA(u) || breakclass::CharIsClassM(u)) return 0;
    return 5;
}

bool isSpacingOrControlCharacter(uint32_t c) {
    return c == 7 || (c >= 9 && c <= 13) || c == 15 || c == 16 || (c >= 29 && c <= 32) || c == 160 || c == 173 ||
           (c >= 8194 && c <= 8203) || c == 8232 || c == 8233 || c == 8288;
}

// Class Q: the invisible characters that join rather than part the letters around them:
// the soft hyphen, the joiner, the word joiner and the zero-width no-break space.
bool isLigatureIgnorable(uint32_t c) { return c == 31 || c == 173 || c == 0x200D || c == 0x2060 || c == 0xFEFF; }

RunFont::RunFont(const CompositionJob& job, const StyleCharacterAttributes& attributes, int32_t adjustment)
    : holder_(job.fontStyleRecordOf(attributes, adjustment)) {}

StyleCharacterAttributes secondFontAttributes(const StyleCharacterAttributes& attributes, bool invert) {
    StyleCharacterAttributes a = attributes;
    a.typeStyle = invert ? uint16_t(a.typeStyle ^ 0x800) : uint16_t(a.typeStyle & ~0x800);
    return a;
}

void GlyphMappingPhase::run(CompositionJob&) {}
void AdvanceWidthPhase::run(CompositionJob&) {}
void PairKerningPhase::run(CompositionJob&) {}
