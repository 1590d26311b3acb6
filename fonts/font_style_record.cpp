/*
 * Builds the byte-comparable records that key the font cache, from a bare font and style, from
 * document settings with run attributes, or from the text state's key. These constructors zero the
 * record before filling it, because equality and order compare raw memory. The last two also take
 * the kerning table and tracking from the font tables when the font service and its pair cache
 * exist. The arithmetic at the end turns a tracking table into an amount for the magnified size.
 */
#include "fonts/font_style_record.h"

#include <cstring>

#include "fonts/font_service.h"
#include "fonts/kerning_pair_cache.h"
#include "fonts/text_state_cache.h"
#include "toolbox/fixed_math.h"

namespace {

// The script of a language when neither the text nor the font names one: the Roman script
// for every language the program sets.
int16_t scriptFromLanguage(uint8_t, uint8_t) { return 0; }

void fillFromDocument(FontStyleRecord& r, const FontDocumentSettings& d) {
    r.autoLeading = d.autoLeading;
    r.superscriptOffset = d.superscriptOffset;
    r.subscriptOffset = d.subscriptOffset;
    r.superscriptScaleH = d.superscriptScaleH;
    r.superscriptScaleV = d.superscriptScaleV;
    r.subscriptScaleH = d.subscriptScaleH;
    r.subscriptScaleV = d.subscriptScaleV;
    r.smallCapsScaleH = d.smallCapsScaleH;
    r.smallCapsScaleV = d.smallCapsScaleV;
    r.superiorScaleH = d.superiorScaleH;
    r.superiorScaleV = d.superiorScaleV;
    r.flexSpaceWidth = d.flexSpaceWidth;
    r.formatLevel = d.formatLevel;
    r.autoKernAbove = d.autoKernAbove;
    auto bit = [](uint32_t v, int n) { return int32_t((v >> n) & 1); };
    uint16_t w = d.flagWord;
    // Gathers six bits from three source fields into bits 0 to 5. A flagWord of 0x8000 has bit 15
    // set, which lands in bit 4 and gives 0x10, kDocFlagKernSpace.
    r.documentFlags = bit(d.flagByte6, 5) | bit(d.flagByte2, 3) << 1 | bit(w, 13) << 2 | bit(w, 14) << 3 |
                      bit(w, 15) << 4 | bit(w, 8) << 5;
    r.familyWidthsFlag = bit(w, 2);
    r.capsFlag = bit(w, 12);
    r.leadingFactorFlag = bit(w, 4);
    r.halfSizeEnSpaceFlag = bit(w, 10);
}

int16_t scriptOf(const FontDocumentSettings& d, int32_t font, uint8_t explicitScript, uint8_t l1, uint8_t l2) {
    // Format level 13 and above, which the default settings have, overrides even an explicit
    // script. Below that the explicit script wins, then the font's, and a font script of 0 falls
    // through to the language.
    if (d.formatLevel >= 13) return -2;
    if (explicitScript) return explicitScript;
    if (fontServiceExists()) {
        if (int16_t s = fontService().fontScript(int16_t(font))) return s;
    }
    return scriptFromLanguage(l1, l2);
}

// Steps 7 and 8: the kerning table and tracking of the record's font.
void fillKerningAndTracking(FontStyleRecord& r, int32_t documentId) {
    // Set before the early return, so a record built without a service still has scale 1.0.
    r.deviceScale = 0x10000;
    if (!fontServiceExists() || !fontService().kerningPairs()) return;
    KerningLookup k = fontService().kerningPairs()->lookupFontKerning(documentId, r.font, r.style);
    r.kerningTable = k.pairTable;
    // Uses the record's size and magnification, so the constructors fill those before calling
    // this.
    r.tracking = trackingOfReference(documentId, k.tracking, r.size, r.magnification);
}

}  // namespace

void clearFontStyleRecord(FontStyleRecord* record) { std::memset(static_cast<void*>(record), 0, sizeof *record); }

FontStyleRecord::FontStyleRecord(int32_t font, int32_t style) {
    clearFontStyleRecord(this);
    this->font = font;
    this->style = style;
    size = 0xC0000;
    scale = 0x10000;
    formatLevel = 13;
    deviceScale = 0x10000;
}

FontStyleRecord::FontStyleRecord(const FontDocumentSettings& d, const FontCharacterAttributes& a, Fixed mag, int32_t) {
    clearFontStyleRecord(this);
    font = a.font;
    style = a.style;
    size = a.size;
    script = scriptOf(d, font, a.explicitScript, a.language1, a.language2);
    fillFromDocument(*this, d);
    magnification = mag;
    scale = a.scale;
    scaleIsVertical = a.scaleDirection & 1;
    fillKerningAndTracking(*this, d.documentId);
}

FontStyleRecord::FontStyleRecord(const TextStateFontKey& key, uint8_t explicitScript, uint8_t l1, uint8_t l2) {
    clearFontStyleRecord(this);
    FontDocumentSettings d =
        fontServiceExists() ? fontService().documentSettings(key.documentIndex) : FontDocumentSettings{};
    font = key.font;
    style = int16_t(key.style);
    size = key.size;
    script = scriptOf(d, font, explicitScript, l1, l2);
    fillFromDocument(*this, d);
    magnification = key.magnification;
    scale = key.scale;
    scaleIsVertical = uint8_t(key.verticalScale & 1);
    fillKerningAndTracking(*this, d.documentId);
}

bool FontStyleRecord::operator==(const FontStyleRecord& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
// This is the order of the bytes, not of the numbers: on a little-endian machine font 256 sorts
// before font 1. The map needs only a consistent order that agrees with the equality above.
bool FontStyleRecord::operator<(const FontStyleRecord& o) const { return std::memcmp(this, &o, sizeof o) < 0; }

Fixed magnifiedSize(Fixed size, Fixed magnification) {
    if (!magnification) return size;
    // The product needs 64 bits: 12 pt at 2.0 is 0xC0000 x 0x20000, which exceeds 32 bits before
    // the shift brings it to 0x180000, 24 pt.
    int64_t v = (int64_t(size) * magnification) >> 16;
    return Fixed(v > kMaxMagnifiedSize ? kMaxMagnifiedSize : v);
}

Fixed trackingAmount(const uint8_t sizes[4], const int8_t values[4], Fixed size, Fixed magnification) {
    if (sizes[0] == 0) return 0;
    Fixed effective = magnifiedSize(size, magnification);
    // The table's sizes are whole points, so the fraction is dropped for choosing the segment:
    // 10.5 pt still takes the first value when the first size is 10.
    int32_t whole = effective >> 16;
    Fixed value;
    if (whole <= sizes[0]) {
        value = Fixed(values[0]) << 16;
    } else {
        int i = 1;
        while (i < 4 && sizes[i] != 0 && sizes[i] < whole) ++i;
        // The table ended before reaching the size, so the last value holds for everything larger.
        if (i == 4 || sizes[i] == 0) {
            value = Fixed(values[i - 1]) << 16;
        } else {
            // Linear between (size[i-1], value[i-1]) and (size[i], value[i]) at the size.
            Fixed s0 = Fixed(sizes[i - 1]) << 16, s1 = Fixed(sizes[i]) << 16;
            Fixed v0 = Fixed(values[i - 1]) << 16, v1 = Fixed(values[i]) << 16;
            // With sizes 10 and 20 and values 0 and -10, 15 pt gives -5.0 here and -0.05 after the
            // division by 100. The fraction of the size counts in this step.
            value = v0 + FixedMulDiv(v1 - v0, effective - s0, s1 - s0);
        }
    }
    return value / 100;
}
