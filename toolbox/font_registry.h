// The program's font registry: the fonts of the system (found through fontconfig, read
// with FreeType, their layout tables asked through HarfBuzz), numbered by family, and the
// FontObjects made from them. The registry owns its faces and objects. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

// What a FontObject is asked for: font number, style word and the two sizes; callers that
// want only the font's properties pass 1 pt for both sizes.
struct FontSpec {
    int32_t font = 0;
    int32_t style = 0;
    Fixed sizeH = 0x10000;
    Fixed sizeV = 0x10000;
    bool operator==(const FontSpec&) const = default;
};
static_assert(sizeof(FontSpec) == 16);

// Style bits that choose a member of a family.
constexpr int32_t kFontStyleBold = 0x0001;
constexpr int32_t kFontStyleItalic = 0x0002;

// Technology codes of a font.
constexpr int16_t kFontTechnologyTrueType = 2;
constexpr int16_t kFontTechnologyOpenTypeCff = 3;
constexpr int16_t kFontTechnologyType1 = 5;

constexpr int32_t kFontEnumerationDone = 0x51002007;

// One kerning pair of a font in glyph ids; the value is in 1/4096 em.
struct GlyphKernPair {
    uint16_t first, second;
    int16_t value;
};

class FontRegistry;
class PathObject;
struct FontFace;
struct PathPoint;
struct hb_face_t;

// A glyph's box in design units (y up), control points included: the outline's ink lies
// within it.
struct GlyphBounds {
    int32_t left = 0, bottom = 0, right = 0, top = 0;
};

// What takes a glyph's outline figure by figure, in the calls a path receives: a figure
// begins, its segments follow from the end of the one before, and it closes.
class GlyphOutlineSink {
public:
    virtual ~GlyphOutlineSink() = default;
    virtual void beginFigure() = 0;
    virtual void addLine(const PathPoint* from, const PathPoint* to) = 0;
    virtual void addCurve(const PathPoint* start, const PathPoint* c1, const PathPoint* c2, const PathPoint* end) = 0;
    virtual void closeFigure() = 0;
};

// The registry's fonts live in a namespace of their own: the drawing layer has a
// FontObject of its own (a GDI object), which is another thing.
namespace registry {

// Told the identity of a face's outlines when the face drops them (its last object went,
// they outgrew their bound, or the face closed), so what is kept of them can go too. One
// listener at a time (window thread, as the registry).
using OutlinesDroppedListener = void (*)(uint64_t outlineIdentity);
void setOutlinesDroppedListener(OutlinesDroppedListener listener);

// One face of a family at one size. Measures are in 16.16 points at the object's sizes;
// kerning values in 1/4096 em, which the callers scale.
class FontObject {
public:
    FontObject(FontFace* face, const FontSpec& fontSpec, int32_t synthesised);
    virtual ~FontObject();
    FontObject(const FontObject&) = delete;
    FontObject& operator=(const FontObject&) = delete;

    virtual int32_t glyphCount() const;
    virtual Fixed ascent() const;
    virtual Fixed descent() const;
    // Advance of a glyph at the horizontal size.
    virtual Fixed advanceWidth(uint16_t glyph) const;
    // 0 when the font has no glyph for the Unicode code point.
    virtual uint16_t glyphOfCharacter(uint32_t code) const;
    // The code point of a glyph, -3 when no character maps to it.
    virtual int32_t characterOfGlyph(uint16_t glyph) const;
    // The font's own kerning of a glyph pair (its 'kern' table, or the metrics file of a
    // Type 1 face); true when the pair is kerned. The vertical value is always 0.
    virtual bool pairKerning(uint16_t first, uint16_t second, int32_t flag, int32_t* horizontal,
                             int32_t* vertical) const;
    virtual void hasKerningPairs(int32_t, int32_t, int32_t* out) const;
    int32_t specFont() const { return spec_.font; }
    int32_t specStyle() const { return spec_.style; }
    Fixed specSizeH() const { return spec_.sizeH; }
    Fixed specSizeV() const { return spec_.sizeV; }
    const FontSpec& fontSpec() const { return spec_; }
    virtual int16_t technologyKind() const;
    // The family name; answers the kind of name (1 family).
    virtual int16_t faceName(char* buffer, int32_t size) const;
    virtual std::string fullName() const;
    virtual int32_t objectValue() const;
    // Style bits that the face lacks and that drawing makes up (bold, italic).
    int32_t synthesisedStyle() const { return synthesised_; }
    // Whether the font's layout tables offer a feature for a script and language (tags
    // as four-character codes); answers false for faces without layout tables.
    bool hasLayoutFeature(uint32_t script, uint32_t language, uint32_t feature) const;
    // The font's kerning pairs among the glyphs of the characters 32 to 255 of the
    // Windows character set, ordered by (first, second).
    const std::vector<GlyphKernPair>& kerningPairs() const;
    // Units per em and the design advance, for callers that keep their own scale.
    int32_t unitsPerEm() const;
    // The bytes of one of the face's tables (a tag made by fourCC); false when the face
    // has no such table.
    bool tableData(uint32_t tag, std::vector<uint8_t>* out) const;
    // Appends the glyph's outline to a path: design units (y up) times the scales, placed
    // with its origin at (x, y) of the path (y down), one figure per contour, filled by the
    // non-zero winding rule. False for a glyph the face lacks.
    // The face reads each glyph's outline once and keeps it while objects of the face live.
    bool appendGlyphOutline(uint16_t glyph, double x, double y, double scaleX, double scaleY, PathObject* path) const;
    // The same outline, placed the same way, into a sink: a drawing that never builds a path.
    bool traceGlyphOutline(uint16_t glyph, double x, double y, double scaleX, double scaleY,
                           GlyphOutlineSink& sink) const;
    // The box of the glyph's outline; false when the outline has no points (it draws
    // nothing), also for a glyph the face lacks.
    bool glyphBounds(uint16_t glyph, GlyphBounds* out) const;
    // Names the outlines the face keeps now: another number once they are dropped, and no
    // number is used twice (0 for an object without a face).
    uint64_t outlineIdentity() const;
    FontFace* face() const { return face_; }
    // The face's PostScript name (its FontName, or its name table's), "" when it has none.
    std::string postScriptName() const;
    // The name of a glyph in the face's own glyph names (a CFF charset, a Type 1 font's
    // CharStrings, a 'post' table); false when the face names no glyphs or not this one.
    bool glyphName(uint16_t glyph, std::string* out) const;
    // The face's font file as it lies on disk (at most maxBytes); false when it cannot be read.
    bool fontFileBytes(std::vector<uint8_t>* out, size_t maxBytes) const;
    // The face's layout tables for the OpenType layout service; null for faces without
    // them (Type 1).
    hb_face_t* layoutFace() const;

private:
    FontFace* face_;
    FontSpec spec_;
    int32_t synthesised_;
};

}  // namespace registry

// The text metrics of a font set in a drawing port at a whole-point size: what the port
// route of the old formats measures with.
struct PortTextMetrics {
    int16_t ascent = 0, descent = 0, maxWidth = 0, overhang = 0;
    int16_t slantTenths = 0;  // italic angle in tenths of degrees
    int16_t size = 0;         // the width table's size field, in whole points
    Fixed widths[256] = {};   // advance of every Windows character at the port's size
};

// The family record that the old formats measure with, in the layout of the Macintosh
// 'FOND' resource as far as the font code reads it. All numbers little-endian.
#pragma pack(push, 1)
struct FontFamilyHeader {
    uint16_t flags;            // 0x4000: widths not usable; 0x2000: synthesised bold widens
    int16_t firstChar, lastChar;
    int16_t ascent, descent, leading, widMax;  // 4.12 em
    int32_t widthTableOffset;  // 0 when none
    int32_t kernTableOffset;   // 0 when none
};
#pragma pack(pop)
static_assert(sizeof(FontFamilyHeader) == 22);
// Width table: i16 style entries minus 1, then per entry i16 style and one u16 4.12 width
// per character from first to last, then the width of a missing character.
// Kerning table: the character kerning format (i16 entries minus 1; per entry i16 style,
// i16 count and {u8 first, u8 second, i16 value in 1/4096 em} pairs).

class FontRegistry {
public:
    // configFile: a fontconfig configuration to read; empty takes the system's.
    explicit FontRegistry(const std::string& configFile = {});
    virtual ~FontRegistry();
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    // Reloads the list of the system's fonts. Font objects made before stay valid until
    // they are released.
    virtual void rescan();
    virtual int32_t nextFont(int32_t* enumeration, int16_t* font);
    virtual int32_t fontCount();
    // The object of a font description, one use more; null when the font cannot be had.
    virtual registry::FontObject* acquireFontObject(const FontSpec& fontSpec);
    // One use less of the object acquired with an equal font description.
    virtual void releaseFontObject(const FontSpec& fontSpec);

    void initialise();
    void reset();
    bool fontExists(int32_t font) const;
    // Whether the font's plain member declares the character among those it covers (its
    // fontconfig character set); false for no font.
    bool fontDeclaresCharacter(int32_t font, uint32_t code) const;
    // The family name into a 256-byte buffer; false (and an empty text) for no font.
    bool fontName(int32_t font, char* buffer) const;
    // The default font's number: a description naming a font the service cannot give is
    // asked again with this number in its place.
    int16_t ResolveDefaultObject() const;
    // The font number of a family name (without regard to case), 0 when none.
    int16_t fontNumberOfName(const std::string& name) const;
    int32_t beginFontEnumeration() const { return 0; }
    void endFontEnumeration(int32_t) const {}
    void restartFontEnumeration(int32_t* enumeration) const { *enumeration = 0; }
    // The family record of a font (the caller disposes it), null when there is none.
    Handle fontWidthTable(int32_t font, int16_t script);
    // The style bits of (font, style) that the family has no face for.
    int32_t synthesisedStyle(int32_t font, int32_t style) const;
    // The face file of a font's member of a style (bits 0 bold, 1 italic; 0 the plain
    // member); a style without a face of its own answers the plain member's file.
    std::string fontFile(int32_t font, int32_t style = 0) const;
    // The font in a drawing port at a whole-point size, widths scaled by widthRatio.
    bool portMetrics(int32_t font, int32_t style, int16_t size, Fixed widthRatio, PortTextMetrics* out);
    // Objects alive (acquired and not yet released), for leak checks.
    int32_t liveObjectCount() const;

    // A folder of fonts added for this process; the next rescan reads it. False when it
    // is not a folder.
    bool addFontFolder(const std::string& path);
    // A font file added for this process only (it reaches the fonts at the next rescan);
    // answers the number of faces fontconfig finds in it, 0 when none.
    int32_t addPrivateFontFile(const std::string& path);
    // Takes a file added before away again; answers the faces it held, 0 when unknown.
    int32_t removePrivateFontFile(const std::string& path);
    // The folders that fontconfig reads fonts from, the configuration's first.
    std::vector<std::string> fontFolders() const;

    // The faces that serve the four styles of a family (plain, bold, italic, bold italic).
    // A style without a face of its own answers the plain member. value: the face's
    // position in the family plus 1; name: the face's full name.
    struct StyleMember {
        int32_t font = -1;
        int16_t value = 0;
        std::string name;
    };
    bool styleMembers(int32_t font, StyleMember out[4]);
    // The PostScript name of the family's face of a style (bits 0 bold, 1 italic; 0 the
    // plain face); empty when there is none, or when the style has no face of its own.
    std::string postScriptName(int32_t font, int32_t style = 0);

private:
    struct State;
    std::unique_ptr<State> state_;
};
