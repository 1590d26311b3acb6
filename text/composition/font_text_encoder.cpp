/*
 * Converts text between one-byte codes and 16-bit characters for a run's font, style and script,
 * and builds a table leading from a font's glyphs back to codes. Both jobs first ask one
 * process-wide source for the font's own character map and fall back on the text converter, with
 * an encoding derived from the script, when it gives none. An encoder holds the last font, script
 * and encoding as state, so the run has to be set before text is converted.
 */
#include "text/composition/font_text_encoder.h"

#include <algorithm>
#include <cstring>

#include "text/composition/code_pages.h"
#include "toolbox/api_error.h"
#include "toolbox/font_registry.h"
#include "toolbox/text_converter.h"

namespace {

// Allocated on first use and not freed, so code running at process exit can still reach it.
FontCharacterMapSource& mapSource() {
    static FontCharacterMapSource* source = new FontCharacterMapSource;
    return *source;
}

// The converter answers 0 and 1 are kept as 36 and 37.
int32_t keptEncoding(int32_t encoding) {
    if (encoding == kTextEncodingMacRoman) return kTextEncodingMacRomanAlias;
    if (encoding == kTextEncodingWindowsLatin1) return kTextEncodingWindowsLatin1Alias;
    return encoding;
}

int32_t encodingOfScript(int16_t script, bool littleEndian) {
    return keptEncoding(TextEncodingForScript(script == -1 ? defaultScriptCode() : script, littleEndian));
}

}  // namespace

void setFontCharacterMapSource(FontCharacterMapSource source) { mapSource() = std::move(source); }

// Null, from the source or because no source is set, sends callers to the converter.
std::unique_ptr<FontCharacterMap> fontCharacterMapOf(int32_t font, int32_t style) {
    return mapSource() ? mapSource()(font, style) : nullptr;
}

// ---- Encoder ----

FontTextEncoder::FontTextEncoder(ByteOrderWord byteOrderWord)
    : littleEndian_(byteOrderWord == kLittleEndianOrder), encoding_(encodingOfScript(-1, littleEndian_)) {}

bool FontTextEncoder::setFont(int32_t font, int32_t style) {
    if (font == font_ && style == style_) return usesFontMap_;
    font_ = font;
    style_ = style;
    usesFontMap_ = fontCharacterMapOf(font, style) != nullptr;
    // Forgetting the script makes a later run with a script other than -1, in a font without a
    // map, look up its encoding again.
    if (usesFontMap_) script_ = -1;
    return usesFontMap_;
}

int32_t FontTextEncoder::setRun(const TextRunEncoding& run) {
    setFont(run.font, run.style);
    // With a font map the returned encoding is just the one held from before; the conversions
    // don't consult it.
    if (usesFontMap_ || run.script == script_) return encoding_;
    script_ = run.script;
    encoding_ = encodingOfScript(run.script, littleEndian_);
    // The next setFont asks the font again.
    font_ = style_ = -1;
    return encoding_;
}

// Capacity counts bytes, two per character. The converter path replaces it with the bytes written;
// the font map path leaves it as it came, so with count 3 and capacity 8 three characters are
// mapped, the fourth keeps the fill and capacity stays 8.
bool FontTextEncoder::mapCharsToGlyphs(int32_t count, const uint8_t* bytes, int32_t* capacity, uint16_t* out) {
    if (!usesFontMap_) {
        const int32_t n = ConvertBytesRun(GetTextConverter(), 0, bytes, count, out, *capacity / 2, encoding_);
        if (n < 0) return false;
        *capacity = n * 2;
        return true;
    }
    std::memset(out, kUnmappedGlyphFill, size_t(std::max(*capacity, 0)));
    if (std::unique_ptr<FontCharacterMap> map = fontCharacterMapOf(font_, style_)) {
        const int32_t n = std::min(count, *capacity / 2);
        for (int32_t i = 0; i < n; ++i) out[i] = map->characterOfCode(bytes[i]);
    }
    return true;
}

// Here capacity counts one-byte codes, so it isn't halved.
bool FontTextEncoder::mapGlyphsToChars(int32_t count, const uint16_t* values, int32_t* capacity, uint8_t* out) {
    if (!usesFontMap_) {
        const int32_t n = ConvertTextRun(GetTextConverter(), kConvertUseSubstitute, values, count, out, *capacity,
                                         encoding_, '?');
        if (n < 0) return false;
        *capacity = n;
        return true;
    }
    std::memset(out, '?', size_t(std::max(*capacity, 0)));
    if (std::unique_ptr<FontCharacterMap> map = fontCharacterMapOf(font_, style_)) {
        const int32_t n = std::min(count, *capacity);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t code = map->codeOfCharacter(values[i]);
            // A negative answer means the map has no code for the character.
            out[i] = code < 0 ? '?' : static_cast<uint8_t>(code);
        }
    }
    return true;
}

// Fills all count places whatever the conversion yields. If 5 bytes give 3 characters, capacity
// comes back as 6 and the last two places become '?'; a failure sets it to 0, so all five do.
void FontTextEncoder::widen(int32_t count, const uint8_t* bytes, uint16_t* out) {
    if (count <= 0) return;
    int32_t capacity = count * 2;
    if (!mapCharsToGlyphs(count, bytes, &capacity, out)) capacity = 0;
    std::fill(out + std::clamp(capacity / 2, 0, count), out + count, uint16_t('?'));
}

void FontTextEncoder::narrow(int32_t count, const uint16_t* values, uint8_t* out) {
    if (count <= 0) return;
    int32_t capacity = count;
    if (!mapGlyphsToChars(count, values, &capacity, out)) capacity = 0;
    std::fill(out + std::clamp(capacity, 0, count), out + count, uint8_t('?'));
}

// A return of 0 says only that the arguments were accepted; whether the text was converted is in
// result. Read that first, since a failed conversion leaves outCount at the full room, count + 1.
int32_t convertRunText(ByteOrderWord byteOrderWord, const TextRunEncoding* run, int32_t count,
                       const uint8_t* source, uint16_t* destination, int32_t* outCount, uint8_t* result) {
    ApiCall call;
    if (!run) return call.fail(kApiOutOfRange);
    if (!source) return call.fail(7);
    if (!outCount) return call.fail(8);
    if (!destination) return call.fail(9);
    if (!result) return call.fail(10);
    FontTextEncoder encoder(byteOrderWord);
    encoder.setRun(*run);
    // The destination has room for count + 1 characters.
    int32_t capacity = (std::max(count, 0) + 1) * 2;
    *result = encoder.mapCharsToGlyphs(count, source, &capacity, destination) ? 1 : 0;
    *outCount = capacity / 2;
    return 0;
}

// ---- Glyph table ----

void SparseByteTable::set(uint32_t key, uint8_t value) {
    // Key 0x1234 lands in block 0x12, slot 0x34.
    const size_t block = key / 256;
    if (block >= blocks_.size()) {
        if (!growable_) return;
        blocks_.resize(block + 1);
    }
    // make_unique zeroes the block, so its unwritten keys read as 0.
    if (!blocks_[block]) blocks_[block] = std::make_unique<uint8_t[]>(256);
    blocks_[block][key % 256] = value;
}

// An answer of 0 can mean a stored 0 or a key that was not set.
uint8_t SparseByteTable::get(uint32_t key) const {
    const size_t block = key / 256;
    return block < blocks_.size() && blocks_[block] ? blocks_[block][key % 256] : 0;
}

GlyphByteTable::GlyphByteTable(const registry::FontObject* font, int16_t level, int16_t script,
                               ByteOrderWord byteOrderWord)
    : font_(font), level_(level), script_(script),
      encoding_(TextEncodingForScript(script == -1 ? defaultScriptCode() : script, byteOrderWord == kLittleEndianOrder)) {
    fill();
}

uint16_t GlyphByteTable::characterOfCode(uint8_t code) const {
    if (characterMap_) return characterMap_->characterOfCode(code);
    uint16_t c = code;
    if (code >= 0x80) ConvertBytesRun(GetTextConverter(), 0, &code, 1, &c, 1, encoding_);
    return c;
}

// The map must be fetched before the loop, which reads it through characterOfCode. Codes run
// upward, so when several share a glyph the highest one stays.
void GlyphByteTable::fill() {
    if (level_ > kLastGlyphTableLevel || !font_) return;
    characterMap_ = fontCharacterMapOf(font_->specFont(), font_->specStyle());
    for (int code = 0; code < 256; ++code)
        table_.set(font_->glyphOfCharacter(characterOfCode(static_cast<uint8_t>(code))), static_cast<uint8_t>(code));
    // Set again after the loop so that these two glyphs lead back to the plain space and hyphen
    // even if a higher code shares them.
    table_.set(font_->glyphOfCharacter(' '), ' ');
    table_.set(font_->glyphOfCharacter('-'), '-');
}
