// The font download table of a PostScript job: which font resources serve which font
// (number and style), which fonts were emitted whole, and which font instances (a font, a
// style and a sub-font, with two words the writer tells instances apart by) have been
// defined, each under its index. The font writer owns the table for its job, registers
// resources in it and asks it to define fonts and write runs; the table chooses the
// resource and sub-font that cover each glyph and names every new instance.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "output/glyph_collection.h"
#include "toolbox/types.h"

// A font resource of the font writer: a font split into sub-fonts (kind 0) or one font
// (kind 1).
class FontResource {
public:
    virtual ~FontResource() = default;
    // Whether it covers the start of the characters: how many, and with which sub-font.
    virtual bool covers(const uint16_t* characters, int32_t count, int32_t* covered, int16_t* subFont) = 0;
    // The data of sub-font i as the writer downloads it.
    virtual std::string subFontData(int16_t subFont) = 0;
    virtual std::vector<int16_t> subFontStyles(int16_t subFont) = 0;
    virtual std::vector<int16_t> singleRangeStyles() = 0;
    virtual int16_t subFontCount() = 0;
    virtual bool isSingleFont() = 0;
    virtual bool hasSubFont(int16_t subFont) = 0;
    // Its type text; the first byte is the type code 0 to 5.
    virtual std::string typeText() = 0;

    std::string name;
    int16_t kind = 0;
    int32_t wholeWords[2] = {};  // both non-zero: downloaded whole
    bool namedAsResource = false;
};
constexpr int16_t kSplitResource = 0, kSingleFontResource = 1;

// What the table asks of the fonts: a font object's own key, its technology, its name and
// whether it maps a character to a glyph.
class DownloadFontSource {
public:
    virtual ~DownloadFontSource() = default;
    virtual FontKey ownKey(FontKey key) = 0;
    virtual int16_t technology(FontKey key) = 0;
    virtual std::string name(FontKey key) = 0;
    virtual uint16_t mapCharacter(FontKey key, uint16_t character) = 0;
};

// The font writer's current font; reset it means none.
struct WriterFontState {
    int16_t font = -1;
    int32_t size = int32_t(0x80000000);
    int32_t words[2] = {-1, -1};
    uint8_t fresh = 1;
    uint8_t pending = 0;
};

// What the table has the writer write.
class FontDownloadWriter {
public:
    virtual ~FontDownloadWriter() = default;
    virtual void defineFont(FontKey key, int32_t index, const std::string& name, int32_t writerValue,
                            const std::string& subFontData, const std::string& resourceName) = 0;
    virtual void emitWholeResource(FontKey key, FontResource& resource) = 0;
    // index -1: shown directly, without an instance (mode 4).
    virtual void showCharacters(int32_t index, const uint16_t* characters, int32_t count) = 0;
    // A character no resource covers, through the job's output resource, at its position.
    virtual void showFallbackCharacter(uint16_t character, int32_t h, int32_t v) = 0;
    // Whether the job has its output resource; without it defineFont's fallback fails.
    virtual bool hasOutputResource() = 0;
};

struct FontRange {
    int16_t styles[10] = {};
    int16_t count = 0;
    int16_t subFont = 0;
};

struct FontResourceEntry {
    std::unique_ptr<FontResource> resource;
    std::string name;
    uint8_t whole = 0;
    std::vector<FontRange> ranges;
};

struct FontInstance {
    int16_t font = 0;
    int16_t style = 0;
    int16_t subFont = 0;
    int16_t writerWord = 0;
    int32_t writerValue = 0;
    bool operator==(const FontInstance&) const = default;
};

// Mode 4 writes characters directly, without instances.
constexpr uint8_t kRunDirectMode = 4;

struct TextRun {
    std::u16string text;
    FontKey font;
    bool positions = false;
    uint8_t mode = 0;
    int32_t targetValue = 0;
};

struct GlyphRun {
    std::vector<uint16_t> characters;
    std::vector<std::pair<double, double>> positions;  // one per character
    FontKey font;
    double scale = 1.0;  // of the positions, for the fallback characters
    uint8_t mode = 0;
    int32_t targetValue = 0;
};

class FontDownloadTable {
public:
    FontDownloadTable(WriterFontState* writerState, FontDownloadWriter* writer, DownloadFontSource* fonts);
    FontDownloadTable(const FontDownloadTable&) = delete;
    FontDownloadTable& operator=(const FontDownloadTable&) = delete;

    // paramErr, registering nothing, for a range of more than ten styles.
    OSErr registerFontResource(FontKey key, std::unique_ptr<FontResource> resource);
    // The resources of the font object's own key, in registration order.
    bool resourcesOfFont(FontKey key, std::vector<FontResource*>* out);
    bool fontHasResourceNamed(FontKey key);
    bool isFontEmitted(FontKey key) const;
    int32_t findInstance(FontKey key, int16_t subFont, int32_t writerValue, int16_t writerWord) const;
    int32_t addInstance(FontKey key, int16_t subFont, int32_t writerValue, int16_t writerWord);
    int32_t instanceIndex(FontKey key, FontResourceEntry* entry, int16_t subFont, int32_t writerValue,
                          int16_t writerWord);
    void defineFontResources(FontKey key, std::vector<FontResourceEntry>& entries);
    void defineAllFonts();
    // 0, or 12 when the font has no resources and the default font stands in.
    int32_t defineFont(FontKey key);
    // 0, or 6 for a run without positions outside mode 4.
    int32_t writeTextRun(const TextRun& run);
    int32_t writeGlyphRun(const GlyphRun& run);
    void resetWriterFont();

    const std::vector<FontInstance>& instances() const { return instances_; }
    // Entry i of the key's resources, in registration order; null past them.
    FontResourceEntry* resourceEntry(FontKey key, size_t i);

private:
    struct KeyLess {
        bool operator()(FontKey a, FontKey b) const { return a.font != b.font ? a.font < b.font : a.style < b.style; }
    };
    void defineAllSubFonts(FontKey key, FontResourceEntry& entry, int32_t writerValue, int16_t writerWord);
    void defineFontInstance(FontKey key, FontResourceEntry* entry, int16_t subFont, int32_t writerValue, int32_t index);

    std::map<FontKey, std::vector<FontResourceEntry>, KeyLess> resources_;
    std::vector<FontKey> emitted_;
    std::vector<FontInstance> instances_;
    WriterFontState* writerState_;
    FontDownloadWriter* writer_;
    DownloadFontSource* fonts_;
};

// The built-in name of the default font that stands in for a font without resources.
extern const char* const kDefaultDownloadFontName;
