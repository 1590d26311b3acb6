// GlyphCollection: the glyphs a print or EPS job uses, per font and style, under which
// text encoding, with which character codes and how often. The output passes add uses;
// finalizeGlyphCollection condenses the lists once; the font writer asks glyphListOfFont
// for the glyph ids of each font and style it downloads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "toolbox/memory.h"

struct FontKey {
    int16_t font = 0;
    int16_t style = 0;
    bool operator==(const FontKey&) const = default;
};

// The style bits that choose glyphs: 0x1B, and 0x10 only together with 0x08.
int16_t normalizeGlyphStyle(int16_t style);

struct EncodingKey {
    uint32_t first = 0, second = 0;
    bool operator<(const EncodingKey& o) const { return first != o.first ? first < o.first : second < o.second; }
    bool operator==(const EncodingKey&) const = default;
};

// In the collection's lists {use count, glyph id}; in finalisation's sorted lists
// {glyph id, count}.
struct GlyphUse {
    uint16_t first = 0, second = 0;
    bool operator==(const GlyphUse&) const = default;
};
static_assert(sizeof(GlyphUse) == 4);

class GlyphList {
public:
    explicit GlyphList(bool appendMode = true) : appendMode_(appendMode) {}
    // Appends (append mode) or inserts in order of the first half unless an entry of that
    // first half is there (false then).
    bool add(GlyphUse use);
    // In append mode as `times` adds of the use, kept as one repeat until the list is read:
    // a story printed in many boxes gives its glyphs that often.
    void add(GlyphUse use, uint32_t times);
    // Sorts an append-mode list by the first half once it changed (repeats laid out first).
    void normalize();
    const std::vector<GlyphUse>& entries() {
        normalize();
        return entries_;
    }
    // Each entry as added, a repeat once with its count, without laying repeats out or sorting.
    template <class F>
    void forEachAdded(F f) const {
        for (const GlyphUse& use : entries_) f(use, uint32_t(1));
        for (const Repeat& r : repeats_) f(r.use, r.times);
    }
    void replace(std::vector<GlyphUse> entries);
    int32_t size() const { return static_cast<int32_t>(entries_.size() + repeated_); }
    uint32_t uses = 0;

private:
    struct Repeat {
        GlyphUse use;
        uint32_t times;
    };
    std::vector<GlyphUse> entries_;
    std::vector<Repeat> repeats_;
    size_t repeated_ = 0;  // the entries the repeats stand for
    bool appendMode_;
    bool dirty_ = false;
};

struct StyleGlyphs {
    uint32_t total = 0;  // entries in all its lists
    std::map<EncodingKey, GlyphList> encodings;
    void recount();
};

struct FontGlyphEntry {
    std::map<int16_t, StyleGlyphs> primaryStyles;    // text, page marks, modules
    std::map<int16_t, StyleGlyphs> secondaryStyles;  // whole fonts that EPS pictures need
    std::map<uint16_t, uint16_t> glyphCharacters;    // the character of a glyph's first use
    uint32_t useCount = 0;                           // 0: recorded without glyphs
};

// What the collection asks of the fonts; the program's font service unless a test gives
// another.
class GlyphFontSource {
public:
    struct Facts {
        int16_t font = 0;     // the font object's own number
        int16_t style = 0;    // its resolved style
        int16_t technology = 0;
        int32_t glyphCount = 0;
    };
    virtual ~GlyphFontSource() = default;
    virtual bool fontExists(int16_t font) = 0;
    // The facts of the font object of {font, style, 1 pt, 1 pt}; false when it cannot be had.
    virtual bool facts(FontKey key, Facts* out) = 0;
    virtual int32_t characterOfGlyph(FontKey key, uint16_t glyph) = 0;
    virtual uint16_t glyphOfCharacter(FontKey key, uint32_t character) = 0;
};
GlyphFontSource& fontServiceGlyphSource();

// The encoding key of a character code: {the encoding, the code within it}. Codes are
// Unicode code points; a code that fits the Windows Latin code page's byte range is kept
// under encoding 0, others under 1.
EncodingKey encodingKeyOfCharacter(int32_t code);

class GlyphCollection {
public:
    explicit GlyphCollection(GlyphFontSource* source = nullptr) : source_(source ? source : &fontServiceGlyphSource()) {}
    GlyphCollection(const GlyphCollection&) = delete;
    GlyphCollection& operator=(const GlyphCollection&) = delete;

    // Font entries in order: fonts of technology 0 first, then by font number and style.
    struct Order {
        bool technologyNonZero;
        FontKey key;
        bool operator<(const Order& o) const {
            if (technologyNonZero != o.technologyNonZero) return !technologyNonZero;
            if (key.font != o.key.font) return key.font < o.key.font;
            return key.style < o.key.style;
        }
    };
    using EntryMap = std::map<Order, std::unique_ptr<FontGlyphEntry>>;
    const EntryMap& entries() const { return entries_; }
    GlyphFontSource& source() const { return *source_; }

    // The entry of exactly the key, or null.
    FontGlyphEntry* find(FontKey key) const;
    FontGlyphEntry& insert(FontKey key);
    void clear() {
        byKey_.clear();
        entries_.clear();
    }

private:
    GlyphFontSource* source_;
    EntryMap entries_;
    // The entries by key alone: a job asks for its fonts a million times, a walk each
    // would cost more than the rest of the collecting.
    std::map<std::pair<int16_t, int16_t>, FontGlyphEntry*> byKey_;
};

// a before b by compareFontKeys' rule: technology 0 first, then number, then style.
bool compareFontKeys(GlyphFontSource& source, FontKey a, FontKey b);
bool findFontEntry(const GlyphCollection& collection, FontKey key, FontGlyphEntry** entry);
void addGlyph(FontKey key, uint16_t glyph, EncodingKey encoding, uint16_t charCode, bool primary, GlyphCollection& collection);
// As `times` calls of addGlyph with the same arguments, at the cost of one.
void addGlyphUses(FontKey key, uint16_t glyph, EncodingKey encoding, uint16_t charCode, bool primary, uint32_t times,
                  GlyphCollection& collection);
void addFontEntry(FontKey key, GlyphCollection& collection);
void addAllFontGlyphs(FontKey key, GlyphCollection& collection, bool primary);
void addFontGlyphs(FontKey key, GlyphCollection& collection, bool primary);
// The glyphs of the characters of a text set in the font, as primary uses.
void psWriteStringGlyphs(const std::u16string& text, FontKey font, EncodingKey encoding, GlyphCollection& collection);
void mergeGlyphCollection(GlyphCollection& source, GlyphCollection& target);
// Condenses each primary list to one {count, glyph} per distinct glyph. A glyph used more
// often than the 16-bit count can say leaves its list as it was added and makes the
// answer paramErr; the other lists are condensed all the same.
[[nodiscard]] OSErr finalizeGlyphCollection(GlyphCollection& collection);
// The glyph ids of a font and style (a pointer block the caller disposes) and their
// count: 0, or -1 with count 0 and nothing allocated when the font or style has no entry
// or its glyphs are more than the count can say.
int32_t glyphListOfFont(GlyphCollection& collection, FontKey requested, void** out, uint16_t* count);
void freeGlyphCollectionEntries(GlyphCollection& collection);
