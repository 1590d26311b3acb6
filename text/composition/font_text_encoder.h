// The 8-bit text of a font run to 16-bit characters and back, through the font's own
// character map (fonts that have one, such as symbol fonts) or the text-encoding
// converter in the encoding of the run's script; and the table of a font that gives the
// 8-bit code of each of its glyphs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "text/stories/text_buffer_sharer.h"
#include "toolbox/types.h"

namespace registry {
class FontObject;
}

// A font's own character map between its 8-bit codes and character codes.
class FontCharacterMap {
public:
    virtual ~FontCharacterMap() = default;
    virtual uint16_t characterOfCode(uint8_t code) const = 0;
    // -1 when no code of the font has the character.
    virtual int32_t codeOfCharacter(uint16_t character) const = 0;
};

// Where the encoder finds the character map of a font that has one of its own; null for
// a font that follows its script's code page. Installed by the font code; unset, no font
// has a map of its own.
using FontCharacterMapSource = std::function<std::unique_ptr<FontCharacterMap>(int32_t font, int32_t style)>;
void setFontCharacterMapSource(FontCharacterMapSource source);
std::unique_ptr<FontCharacterMap> fontCharacterMapOf(int32_t font, int32_t style);

// The fill of the encoder's output where a font with its own map leaves it.
constexpr uint8_t kUnmappedGlyphFill = 0xFD;

class FontTextEncoder {
public:
    explicit FontTextEncoder(ByteOrderWord byteOrderWord);
    virtual ~FontTextEncoder() = default;

    // True when the font has its own character map; asks only when the key changes.
    bool setFont(int32_t font, int32_t style);
    // Chooses the font and the encoding of a run; answers the encoding.
    virtual int32_t setRun(const TextRunEncoding& run);
    // count bytes into 16-bit values; capacity (in and out) in bytes of out.
    virtual bool mapCharsToGlyphs(int32_t count, const uint8_t* bytes, int32_t* capacity, uint16_t* out);
    // count 16-bit values into bytes, '?' for those without a code; capacity in bytes.
    virtual bool mapGlyphsToChars(int32_t count, const uint16_t* values, int32_t* capacity, uint8_t* out);
    // The two above with one value per byte (the form of stored text): a value the
    // converter does not give becomes '?'.
    void widen(int32_t count, const uint8_t* bytes, uint16_t* out);
    void narrow(int32_t count, const uint16_t* values, uint8_t* out);

    int32_t encoding() const { return encoding_; }
    bool usesFontMap() const { return usesFontMap_; }
    int16_t script() const { return script_; }

private:
    int32_t font_ = -1;
    int32_t style_ = -1;
    int16_t script_ = -1;
    bool littleEndian_;
    bool usesFontMap_ = false;
    int32_t encoding_;
};

// The add-on entry that converts the 8-bit text of a run into 16-bit values: 0, or the
// error-pair code of a missing argument (5 run, 7 source, 8 outCount, 9 destination, 10
// result). outCount receives the room used, in characters.
int32_t convertRunText(ByteOrderWord byteOrderWord, const TextRunEncoding* run, int32_t count,
                       const uint8_t* source, uint16_t* destination, int32_t* outCount, uint8_t* result);

// A sparse map of 16-bit keys to bytes in blocks of 256; a missing block reads 0.
class SparseByteTable {
public:
    explicit SparseByteTable(bool growable = true) : blocks_(2), growable_(growable) {}
    void set(uint32_t key, uint8_t value);
    uint8_t get(uint32_t key) const;

private:
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    bool growable_;
};

// Composition versions above this one keep the glyph table empty.
constexpr int16_t kLastGlyphTableLevel = 12;

class GlyphByteTable {
public:
    GlyphByteTable(const registry::FontObject* font, int16_t level, int16_t script, ByteOrderWord byteOrderWord);
    virtual ~GlyphByteTable() = default;
    // The character of an 8-bit code of the font.
    virtual uint16_t characterOfCode(uint8_t code) const;
    // The 8-bit code of a glyph, 0 when none.
    uint8_t lookup(uint16_t glyph) const { return table_.get(glyph); }

private:
    void fill();

    const registry::FontObject* font_;
    int16_t level_;
    int16_t script_;
    int32_t encoding_;
    SparseByteTable table_;
    std::unique_ptr<FontCharacterMap> characterMap_;
};
