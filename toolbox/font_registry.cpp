/*
 * Turns fontconfig's list of fonts into numbered families and hands out font objects that measure,
 * outline and kern glyphs through FreeType. Loading builds a configuration, and scanning sorts its
 * faces into families; a request then picks the family's closest face for a style, opens its file
 * once and puts an object on that shared face. Faces work in design units, and an object's sizes
 * enter only when a value is scaled. Glyph outlines are cached per face under an identity, and a
 * listener hears when that identity ends. Added folders and private files take effect at the next
 * rescan.
 */
#include "toolbox/font_registry.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H
#include FT_ADVANCES_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <strings.h>
#include <sys/stat.h>
#include <tuple>
#include <unordered_map>

#include "toolbox/fixed_math.h"
#include "toolbox/opentype_service.h"
#include "toolbox/path_object.h"
#include "toolbox/windows_charset.h"

using registry::FontObject;

namespace {
registry::OutlinesDroppedListener outlinesDroppedListener = nullptr;
}  // namespace

// One listener serves every face. A later call replaces it, and null silences it.
void registry::setOutlinesDroppedListener(OutlinesDroppedListener listener) { outlinesDroppedListener = listener; }

// One face file opened once; the FreeType face is used unscaled, so every object of the
// face shares it whatever its size.
struct FontFace {
    std::string file;
    int32_t index = 0;
    // FontFace owns both handles. hb stays null for a Type 1 face and for a file HarfBuzz could
    // not read.
    FT_Face ft = nullptr;
    hb_face_t* hb = nullptr;
    int16_t technology = kFontTechnologyTrueType;
    std::string family, fullName;
    // Set once characterOfGlyph has been filled, which the first reverse lookup does for the whole
    // face.
    bool reverseBuilt = false;
    std::unordered_map<uint16_t, uint32_t> characterOfGlyph;
    // Set once pairs holds the face's kerning in 1/4096 em. An empty list with the flag set means
    // that there is none.
    bool pairsBuilt = false;
    std::vector<GlyphKernPair> pairs;

    // A glyph's outline as FreeType's walk gives it, in design units: each segment's kind
    // and its points (one for a move or a line, two for a conic, three for a cubic).
    enum OutlineStep : uint8_t { kOutlineMove, kOutlineLine, kOutlineConic, kOutlineCubic };
    struct Outline {
        std::vector<uint8_t> steps;
        std::vector<FT_Pos> points;  // x, y pairs
        bool usable = false;         // the face has an outline for the glyph
        bool complete = false;       // the walk reached its end
        // Tells a real box from the zero box of a blank glyph such as a space.
        bool hasPoints = false;
        GlyphBounds bounds;
    };
    // Outlines are read once and kept until the last of the face's objects that the
    // registry made (liveObjects) goes, or until they outgrow the bound (a face of tens of
    // thousands of glyphs), when the cache starts again.
    static constexpr size_t kOutlineCacheBytes = size_t(4) << 20;
    std::unordered_map<uint16_t, Outline> outlines;
    size_t outlineBytes = 0;
    int32_t liveObjects = 0;

    // The reference lasts until the outlines are next dropped. Reading another glyph can cause
    // that, so finish with one outline before asking for the next.
    const Outline& outline(uint16_t glyph);
    // Names the outlines kept now; a new identity each time they are dropped, never used
    // again, so what others keep of these outlines (drawn masks) is never taken for newer ones.
    uint64_t outlineIdentity = newOutlineIdentity();
    void releaseOutlines() {
        // Swapping with an empty map gives back the bucket memory too, which clear() may keep.
        std::unordered_map<uint16_t, Outline>().swap(outlines);
        outlineBytes = 0;
        const uint64_t dropped = outlineIdentity;
        // The new identity is in place before the listener runs, so a listener that asks the face
        // for its identity gets the current one, not the dropped one.
        outlineIdentity = newOutlineIdentity();
        if (outlinesDroppedListener) outlinesDroppedListener(dropped);
    }
    static uint64_t newOutlineIdentity() {
        // Identities start at 1, which leaves 0 free for FontObject::outlineIdentity to mean "no
        // face".
        static uint64_t next = 0;
        return ++next;
    }

    // Must run while the FreeType library is still open; the registry's destructor sees to that
    // order.
    ~FontFace() {
        if (outlinesDroppedListener) outlinesDroppedListener(outlineIdentity);
        if (hb) hb_face_destroy(hb);
        if (ft) FT_Done_Face(ft);
    }
    // Never 0, because scaled and emUnits divide by it.
    int32_t upem() const { return ft->units_per_EM ? ft->units_per_EM : 1000; }
    // Font units to 16.16 points at a size.
    Fixed scaled(int64_t units, Fixed size) const {
        // Rounds halves away from zero. 1024 units of a 2048-unit em at 12 points (786432) give
        // 393216, which is 6 points.
        int64_t v = units * int64_t(size);
        int64_t e = upem();
        return Fixed(v >= 0 ? (v + e / 2) / e : -((-v + e / 2) / e));
    }
    // Font units to 1/4096 em.
    int32_t emUnits(int64_t units) const {
        // 100 units of a 1000-unit em are 409.6, so 410; -100 gives -410.
        int64_t v = units * 4096, e = upem();
        return int32_t(v >= 0 ? (v + e / 2) / e : -((-v + e / 2) / e));
    }
    int32_t kerning(uint16_t a, uint16_t b) const {
        if (!FT_HAS_KERNING(ft)) return 0;
        FT_Vector k{0, 0};
        // A failed lookup counts as no kerning. The distance is in design units, and only its
        // horizontal part is used.
        if (FT_Get_Kerning(ft, a, b, FT_KERNING_UNSCALED, &k)) return 0;
        return int32_t(k.x);
    }
};

namespace {

struct FaceInfo {
    std::string file;
    // Together with the file this identifies a face, since a font collection holds several in one
    // file.
    int32_t index;
    int32_t weight, slant, width;
    // The characters fontconfig says the face covers; null when it says nothing.
    std::shared_ptr<FcCharSet> characters;
};

struct Family {
    std::string name;
    // Sorted by file and index after a scan. styleMembers reports positions in this list.
    std::vector<FaceInfo> faces;
};

using SpecKey = std::tuple<int32_t, int32_t, Fixed, Fixed>;
// Specs that agree in these four fields share one object.
SpecKey keyOf(const FontSpec& s) { return {s.font, s.style, s.sizeH, s.sizeV}; }

struct LiveObject {
    std::unique_ptr<FontObject> object;
    // Acquires not yet matched by a release; the entry is erased when this reaches 0.
    int32_t uses = 0;
};

}  // namespace

struct FontRegistry::State {
    std::string configFile;
    // Kept apart from the configuration because each load starts a new one, to which they must be
    // added again.
    std::vector<std::string> extraFolders, privateFiles;
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    // Rebuilt by each scan in name order, so a newly installed family can shift the numbers of
    // those after it.
    std::vector<Family> families;  // font number = position + 1
    // Keyed by file and index. Entries stay until the registry goes, even across a rescan, so the
    // raw pointers held by font objects remain valid.
    std::map<std::pair<std::string, int32_t>, std::unique_ptr<FontFace>> faces;
    std::map<SpecKey, LiveObject> objects;
    int16_t defaultFont = 0;

    // The pointer is good only until the next scan. Numbers outside the list give null.
    const Family* family(int32_t font) const {
        if (font < 1 || font > int32_t(families.size())) return nullptr;
        return &families[size_t(font - 1)];
    }

    // The member of a family that best carries the style's bold and italic bits.
    const FaceInfo* member(const Family& f, int32_t style, int32_t* synthesised) const {
        bool bold = style & kFontStyleBold, italic = style & kFontStyleItalic;
        int32_t wantWeight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
        const FaceInfo* best = nullptr;
        int64_t bestCost = 0;
        for (const FaceInfo& face : f.faces) {
            // A wrong slant costs 10000, each step of width 100 and each step of weight 1. When
            // bold is asked for, a regular face of normal width (weight 80 against 200) costs 120
            // and beats a condensed bold one (width 75 against 100), which costs 2500.
            int64_t cost = int64_t(std::abs(face.width - FC_WIDTH_NORMAL)) * 100 +
                           std::abs(face.weight - wantWeight) + ((face.slant != FC_SLANT_ROMAN) != italic) * 10000;
            // Equal costs go to the lower file name. Within one file the earlier entry stays,
            // which after the sort is the lower index.
            if (!best || cost < bestCost || (cost == bestCost && face.file < best->file)) best = &face, bestCost = cost;
        }
        if (best && synthesised) {
            *synthesised = 0;
            // Reports the style bits that the chosen face lacks and a caller would have to
            // imitate. Demibold already counts as bold, and oblique as italic.
            if (bold && best->weight < FC_WEIGHT_DEMIBOLD) *synthesised |= kFontStyleBold;
            if (italic && best->slant == FC_SLANT_ROMAN) *synthesised |= kFontStyleItalic;
        }
        return best;
    }

    FontFace* open(const FaceInfo& info, const std::string& familyName) {
        auto key = std::make_pair(info.file, info.index);
        auto it = faces.find(key);
        // A face that is already open keeps the family name it was first opened under.
        if (it != faces.end()) return it->second.get();
        auto face = std::make_unique<FontFace>();
        face->file = info.file;
        face->index = info.index;
        face->family = familyName;
        // A failure is not remembered, so the next request tries the file again.
        if (FT_New_Face(library, info.file.c_str(), info.index, &face->ft)) return nullptr;
        const char* format = FT_Get_Font_Format(face->ft);
        if (format && std::strcmp(format, "Type 1") == 0) {
            face->technology = kFontTechnologyType1;
            // The metrics file beside a Type 1 face carries its kerning.
            std::string afm = info.file;
            size_t dot = afm.rfind('.');
            // The result is ignored: without a readable metrics file the face still works, only
            // without that kerning.
            if (dot != std::string::npos) FT_Attach_File(face->ft, (afm.substr(0, dot) + ".afm").c_str());
        } else if (format && std::strcmp(format, "CFF") == 0) {
            face->technology = kFontTechnologyOpenTypeCff;
        }
        // HarfBuzz gets its own view of the file, but only for TrueType and CFF faces.
        if (face->technology != kFontTechnologyType1) {
            hb_blob_t* blob = hb_blob_create_from_file_or_fail(info.file.c_str());
            if (blob) {
                face->hb = hb_face_create(blob, unsigned(info.index));
                // The face holds its own reference to the blob, so this one can go at once.
                hb_blob_destroy(blob);
            }
        }
        face->fullName = familyName + (face->ft->style_name ? std::string(" ") + face->ft->style_name : "");
        FontFace* raw = face.get();
        faces.emplace(key, std::move(face));
        return raw;
    }

    void scan() {
        // Cleared first, so a configuration that failed to load leaves no fonts instead of
        // outdated ones.
        families.clear();
        if (!config) return;
        FcPattern* pattern = FcPatternCreate();
        // Names the properties that each listed pattern will carry; the loop below can read no
        // others. The null ends the list.
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FONTFORMAT,
                                           FC_CHARSET, nullptr);
        FcFontSet* set = FcFontList(config, pattern, os);
        // The order ignores case, so names differing only in case merge into one family under the
        // first spelling met. The same order later fixes the font numbers.
        std::map<std::string, Family, bool (*)(const std::string&, const std::string&)> byName(
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        for (int i = 0; set && i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            FcChar8 *familyName = nullptr, *file = nullptr, *format = nullptr;
            // These defaults stand when the pattern lacks the property, so such a face passes for
            // a regular upright one.
            int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
            // Only the first family name counts; a face without a name or a file is skipped.
            if (FcPatternGetString(p, FC_FAMILY, 0, &familyName) != FcResultMatch) continue;
            if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetString(p, FC_FONTFORMAT, 0, &format);
            // Bitmap-only and other faces without outlines are left out.
            if (format && std::strcmp(reinterpret_cast<char*>(format), "TrueType") != 0 &&
                std::strcmp(reinterpret_cast<char*>(format), "CFF") != 0 &&
                std::strcmp(reinterpret_cast<char*>(format), "Type 1") != 0)
                continue;
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(p, FC_SLANT, 0, &slant);
            FcPatternGetInteger(p, FC_WIDTH, 0, &width);
            std::string name = reinterpret_cast<char*>(familyName);
            Family& f = byName[name];
            if (f.name.empty()) f.name = name;
            FcCharSet* characters = nullptr;
            std::shared_ptr<FcCharSet> covered;
            // The pattern's character set goes with the font set below. FcCharSetCopy takes a
            // reference of its own, which the last FaceInfo copy gives back.
            if (FcPatternGetCharSet(p, FC_CHARSET, 0, &characters) == FcResultMatch && characters)
                covered.reset(FcCharSetCopy(characters), FcCharSetDestroy);
            f.faces.push_back({reinterpret_cast<char*>(file), index, weight, slant, width, std::move(covered)});
        }
        if (set) FcFontSetDestroy(set);
        FcObjectSetDestroy(os);
        FcPatternDestroy(pattern);
        for (auto& [name, f] : byName) {
            // Sorting makes the positions independent of the order in which fontconfig lists the
            // faces.
            std::sort(f.faces.begin(), f.faces.end(),
                      [](const FaceInfo& a, const FaceInfo& b) { return std::tie(a.file, a.index) < std::tie(b.file, b.index); });
            families.push_back(std::move(f));
        }
        // The default font: DejaVu Sans, else the first family.
        defaultFont = families.empty() ? 0 : 1;
        for (size_t i = 0; i < families.size(); ++i)
            if (strcasecmp(families[i].name.c_str(), "DejaVu Sans") == 0) defaultFont = int16_t(i + 1);
    }

    void loadConfig() {
        // The old configuration goes first. The families still hold their character sets by
        // reference, so those outlive it until the scan.
        if (config) FcConfigDestroy(config);
        config = FcConfigCreate();
        // A null name makes fontconfig look for its default configuration file.
        bool ok = configFile.empty()
                      ? FcConfigParseAndLoad(config, nullptr, FcTrue)
                      : FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(configFile.c_str()), FcTrue);
        // The added folders and files must be in place before FcConfigBuildFonts, as changes made
        // after it have no certain effect.
        if (ok) {
            for (const std::string& dir : extraFolders)
                FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(dir.c_str()));
            for (const std::string& file : privateFiles)
                FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
        }
        if (!ok || !FcConfigBuildFonts(config)) {
            // On failure config is null, which scan and fontFolders take as having no fonts and no
            // folders.
            FcConfigDestroy(config);
            config = nullptr;
        }
    }
};

// ---- FontObject

namespace {

// Records FreeType's walk of an outline: its steps, points and box.
struct OutlineRecorder {
    FontFace::Outline* outline;

    // FreeType hands the pointer given to FT_Outline_Decompose back to each callback as user.
    static OutlineRecorder* of(void* user) { return static_cast<OutlineRecorder*>(user); }
    void add(FontFace::OutlineStep step, std::initializer_list<const FT_Vector*> points) {
        outline->steps.push_back(step);
        GlyphBounds& b = outline->bounds;
        for (const FT_Vector* v : points) {
            outline->points.push_back(v->x);
            outline->points.push_back(v->y);
            // Design units of a TrueType or CFF face lie within 16 bits; a wider point
            // widens the box to the limit rather than to a cut value.
            const int32_t x = int32_t(std::clamp<FT_Pos>(v->x, INT32_MIN, INT32_MAX));
            const int32_t y = int32_t(std::clamp<FT_Pos>(v->y, INT32_MIN, INT32_MAX));
            // The first point starts the box; otherwise the box would always take in the origin.
            // Control points are counted too, so the box can be larger than the drawn curve.
            if (!outline->hasPoints) b = {x, y, x, y};
            b = {std::min(b.left, x), std::min(b.bottom, y), std::max(b.right, x), std::max(b.top, y)};
            outline->hasPoints = true;
        }
    }
    static int moveTo(const FT_Vector* to, void* user) {
        of(user)->add(FontFace::kOutlineMove, {to});
        // Zero tells FreeType to go on; any other value would end the walk.
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user) {
        of(user)->add(FontFace::kOutlineLine, {to});
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        of(user)->add(FontFace::kOutlineConic, {control, to});
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        of(user)->add(FontFace::kOutlineCubic, {c1, c2, to});
        return 0;
    }
};

}  // namespace

const FontFace::Outline& FontFace::outline(uint16_t glyph) {
    if (auto it = outlines.find(glyph); it != outlines.end()) return it->second;
    // Built outside the cache, so the release further down cannot destroy it.
    Outline read;
    // Without scaling, the points come in design units, so one reading serves every size.
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        read.usable = true;
        OutlineRecorder recorder{&read};
        FT_Outline_Funcs funcs{};
        funcs.move_to = &OutlineRecorder::moveTo;
        funcs.line_to = &OutlineRecorder::lineTo;
        funcs.conic_to = &OutlineRecorder::conicTo;
        funcs.cubic_to = &OutlineRecorder::cubicTo;
        read.complete = FT_Outline_Decompose(&ft->glyph->outline, &funcs, &recorder) == 0;
    }
    // Counts capacities, not sizes, because that is the memory actually held.
    const size_t bytes = sizeof(Outline) + read.steps.capacity() + read.points.capacity() * sizeof(FT_Pos) + 32;
    // Drops the whole cache before adding, so the new outline becomes its first entry. That entry
    // is kept even if it alone exceeds the bound.
    if (outlineBytes + bytes > kOutlineCacheBytes) releaseOutlines();
    outlineBytes += bytes;
    // Unusable glyphs are stored as well, so a failed load is not repeated at every request.
    return outlines.emplace(glyph, std::move(read)).first->second;
}

namespace registry {

// The object only borrows the face and must not outlive it.
FontObject::FontObject(FontFace* face, const FontSpec& fontSpec, int32_t synthesised)
    : face_(face), spec_(fontSpec), synthesised_(synthesised) {}

FontObject::~FontObject() = default;

int32_t FontObject::glyphCount() const { return int32_t(face_->ft->num_glyphs); }
Fixed FontObject::ascent() const { return face_->scaled(face_->ft->ascender, spec_.sizeV); }
// FreeType gives the descender as negative below the baseline; the sign is turned so that descent
// is positive.
Fixed FontObject::descent() const { return face_->scaled(-face_->ft->descender, spec_.sizeV); }
int32_t FontObject::unitsPerEm() const { return face_->upem(); }

bool FontObject::tableData(uint32_t tag, std::vector<uint8_t>* out) const {
    if (!out || !face_ || !face_->ft) return false;
    // The tag's bytes lie in memory as they spell it; FreeType wants them as a number.
    const FT_ULong ftTag = FT_MAKE_TAG(tag & 0xFF, tag >> 8 & 0xFF, tag >> 16 & 0xFF, tag >> 24);
    FT_ULong length = 0;
    // The first call, without a buffer, only asks for the length; the second reads the bytes. An
    // empty table counts as missing.
    if (FT_Load_Sfnt_Table(face_->ft, ftTag, 0, nullptr, &length) != 0 || length == 0) return false;
    out->assign(length, 0);
    return FT_Load_Sfnt_Table(face_->ft, ftTag, 0, out->data(), &length) == 0;
}

Fixed FontObject::advanceWidth(uint16_t glyph) const {
    FT_Fixed advance = 0;
    // A glyph out of range or a failed read gives 0. Widths use sizeH, while ascent and descent
    // use sizeV.
    if (glyph >= face_->ft->num_glyphs || FT_Get_Advance(face_->ft, glyph, FT_LOAD_NO_SCALE, &advance)) return 0;
    return face_->scaled(advance, spec_.sizeH);
}

// Gives 0, the missing glyph, for a character the face does not map.
uint16_t FontObject::glyphOfCharacter(uint32_t code) const { return uint16_t(FT_Get_Char_Index(face_->ft, code)); }

int32_t FontObject::characterOfGlyph(uint16_t glyph) const {
    // The whole character map is walked once, since FreeType looks up only from character to
    // glyph. Codes come in ascending order, and glyph 0 marks the end.
    if (!face_->reverseBuilt) {
        FT_UInt g = 0;
        for (FT_ULong c = FT_Get_First_Char(face_->ft, &g); g != 0; c = FT_Get_Next_Char(face_->ft, c, &g))
            face_->characterOfGlyph.emplace(uint16_t(g), uint32_t(c));  // the lowest code wins
        face_->reverseBuilt = true;
    }
    auto it = face_->characterOfGlyph.find(glyph);
    // A glyph that no character maps to answers -3.
    return it == face_->characterOfGlyph.end() ? -3 : int32_t(it->second);
}

bool FontObject::pairKerning(uint16_t first, uint16_t second, int32_t, int32_t* horizontal, int32_t* vertical) const {
    int32_t units = face_->kerning(first, second);
    // Converted from design units to 1/4096 em. The return value goes by the design units, so a
    // tiny kern that rounds to 0 here still answers true.
    if (horizontal) *horizontal = units ? face_->emUnits(units) : 0;
    if (vertical) *vertical = 0;
    return units != 0;
}

void FontObject::hasKerningPairs(int32_t, int32_t, int32_t* out) const {
    if (out) *out = FT_HAS_KERNING(face_->ft) ? 1 : 0;
}

namespace {

// Places a recorded outline into a path or a sink: points scaled and placed, y turned
// downward, quadratic segments raised to cubics. Every caller gets the same coordinates.
template <class Target>
struct OutlineWalk {
    Target* path;
    // x and y place the glyph's origin; sx and sy are the target units per design unit.
    double x, y, sx, sy;
    PathPoint current{0, 0};
    bool open = false;

    // Font y grows upward and the target's downward: with the origin at y 100 and sy 0.01, a point
    // 700 units high lands at 93.
    PathPoint map(const FT_Pos* v) const { return {x + double(v[0]) * sx, y - double(v[1]) * sy}; }
    void moveTo(const FT_Pos* to) {
        // Font contours close implicitly, so the next move, or the end of the walk in place(),
        // closes the figure before it.
        if (open) path->closeFigure();
        path->beginFigure();
        current = map(to);
        open = true;
    }
    void lineTo(const FT_Pos* to) {
        PathPoint end = map(to);
        path->addLine(&current, &end);
        current = end;
    }
    void conicTo(const FT_Pos* control, const FT_Pos* to) {
        PathPoint c = map(control), end = map(to), s = current;
        // Each cubic control point lies two thirds of the way from an end point to the quadratic
        // one. From (0,0) by (3,3) to (6,0) they are (2,2) and (4,2), and the curve is the same.
        PathPoint c1{s.x + 2.0 / 3.0 * (c.x - s.x), s.y + 2.0 / 3.0 * (c.y - s.y)};
        PathPoint c2{end.x + 2.0 / 3.0 * (c.x - end.x), end.y + 2.0 / 3.0 * (c.y - end.y)};
        path->addCurve(&s, &c1, &c2, &end);
        current = end;
    }
    void cubicTo(const FT_Pos* c1, const FT_Pos* c2, const FT_Pos* to) {
        PathPoint a = map(c1), b = map(c2), end = map(to), s = current;
        path->addCurve(&s, &a, &b, &end);
        current = end;
    }

    // False, with the figures read so far placed, for an outline the walk could not finish.
    bool place(const FontFace::Outline& outline) {
        // p must move on by exactly the numbers the recorder stored for each step: 2 for a move or
        // line, 4 for a conic and 6 for a cubic.
        const FT_Pos* p = outline.points.data();
        for (const uint8_t step : outline.steps) {
            switch (step) {
            case FontFace::kOutlineMove: moveTo(p), p += 2; break;
            case FontFace::kOutlineLine: lineTo(p), p += 2; break;
            case FontFace::kOutlineConic: conicTo(p, p + 2), p += 4; break;
            default: cubicTo(p, p + 2, p + 4), p += 6; break;
            }
        }
        if (!outline.complete) return false;
        if (open) path->closeFigure();
        return true;
    }
};

}  // namespace

bool FontObject::appendGlyphOutline(uint16_t glyph, double x, double y, double scaleX, double scaleY,
                                    PathObject* path) const {
    if (!path || !face_ || !face_->ft || glyph >= face_->ft->num_glyphs) return false;
    const FontFace::Outline& outline = face_->outline(glyph);
    if (!outline.usable) return false;
    // On this failure the path keeps the figures already added, and its fill rule is left alone.
    if (!OutlineWalk<PathObject>{path, x, y, scaleX, scaleY}.place(outline)) return false;
    // Contours of one glyph may overlap, and the nonzero rule fills the overlap instead of cutting
    // a hole.
    path->setNonZeroFill(true);
    return true;
}

bool FontObject::traceGlyphOutline(uint16_t glyph, double x, double y, double scaleX, double scaleY,
                                   GlyphOutlineSink& sink) const {
    if (!face_ || !face_->ft || glyph >= face_->ft->num_glyphs) return false;
    const FontFace::Outline& outline = face_->outline(glyph);
    // Walks the same recording with the same template as appendGlyphOutline, so a sink receives
    // the coordinates a path would.
    return outline.usable && OutlineWalk<GlyphOutlineSink>{&sink, x, y, scaleX, scaleY}.place(outline);
}

// A caller that keeps something made from the outlines can compare this value later; a different
// one means they have been dropped since.
uint64_t FontObject::outlineIdentity() const { return face_ ? face_->outlineIdentity : 0; }

bool FontObject::glyphBounds(uint16_t glyph, GlyphBounds* out) const {
    if (!out || !face_ || !face_->ft || glyph >= face_->ft->num_glyphs) return false;
    const FontFace::Outline& outline = face_->outline(glyph);
    // A blank glyph has no box and answers false, as does one without an outline. The box is in
    // design units, unscaled.
    if (!outline.usable || !outline.hasPoints) return false;
    *out = outline.bounds;
    return true;
}

int16_t FontObject::technologyKind() const { return face_->technology; }

int16_t FontObject::faceName(char* buffer, int32_t size) const {
    if (buffer && size > 0) {
        std::strncpy(buffer, face_->family.c_str(), size_t(size - 1));
        // strncpy writes no terminator when the name fills the buffer.
        buffer[size - 1] = 0;
    }
    return 1;
}

std::string FontObject::fullName() const { return face_->fullName; }
int32_t FontObject::objectValue() const { return int32_t(face_->ft->face_flags & 0x7FFFFFFF); }

bool FontObject::hasLayoutFeature(uint32_t script, uint32_t language, uint32_t feature) const {
    return GetTypeService().HasFeature(this, script, language, feature);
}

// Null for a Type 1 face, so callers must test it.
hb_face_t* FontObject::layoutFace() const { return face_ ? face_->hb : nullptr; }

std::string FontObject::postScriptName() const {
    const char* name = face_ && face_->ft ? FT_Get_Postscript_Name(face_->ft) : nullptr;
    return name ? name : std::string();
}

bool FontObject::glyphName(uint16_t glyph, std::string* out) const {
    if (!out || !face_ || !face_->ft || !FT_HAS_GLYPH_NAMES(face_->ft) || glyph >= face_->ft->num_glyphs) return false;
    char buffer[256] = {};
    // An empty name counts as none, and out is then left unchanged.
    if (FT_Get_Glyph_Name(face_->ft, glyph, buffer, sizeof buffer) != 0 || !buffer[0]) return false;
    *out = buffer;
    return true;
}

// Reads the whole file, which for a collection includes its other faces. On false, out may hold
// the part read so far.
bool FontObject::fontFileBytes(std::vector<uint8_t>* out, size_t maxBytes) const {
    if (!out || !face_) return false;
    FILE* file = std::fopen(face_->file.c_str(), "rb");
    if (!file) return false;
    out->clear();
    uint8_t chunk[65536];
    bool ok = true;
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        // Tested before the chunk is appended, so out never grows beyond maxBytes.
        if (out->size() + got > maxBytes) {
            ok = false;
            break;
        }
        out->insert(out->end(), chunk, chunk + got);
    }
    ok = ok && !std::ferror(file);
    std::fclose(file);
    return ok;
}

const std::vector<GlyphKernPair>& FontObject::kerningPairs() const {
    if (!face_->pairsBuilt) {
        face_->pairsBuilt = true;
        if (FT_HAS_KERNING(face_->ft)) {
            std::vector<uint16_t> glyphs;
            // Only the glyphs of Windows characters 32 to 255 are paired, which bounds the work at
            // 224 x 224 lookups however many glyphs the face has.
            for (int c = 32; c < 256; ++c)
                if (uint16_t g = glyphOfCharacter(unicodeOfWindowsChar(uint8_t(c)))) glyphs.push_back(g);
            std::sort(glyphs.begin(), glyphs.end());
            // Several characters can share a glyph, which would otherwise list its pairs more than
            // once. The sort that this needs also leaves the pairs ordered by first, then second
            // glyph.
            glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
            for (uint16_t a : glyphs)
                for (uint16_t b : glyphs)
                    if (int32_t k = face_->kerning(a, b)) {
                        int32_t v = std::clamp(face_->emUnits(k), -32767, 32767);
                        // A kern that rounds to 0 in 1/4096 em is left out.
                        if (v) face_->pairs.push_back({a, b, int16_t(v)});
                    }
        }
    }
    return face_->pairs;
}

}  // namespace registry

// ---- FontRegistry

FontRegistry::FontRegistry(const std::string& configFile) : state_(std::make_unique<State>()) {
    // Only notes the file name; there are no fonts until initialise has run.
    state_->configFile = configFile;
    FT_Init_FreeType(&state_->library);
}

FontRegistry::~FontRegistry() {
    // The order matters: objects point to faces, and faces must be closed before FT_Done_FreeType,
    // which would itself destroy those still open.
    state_->objects.clear();
    state_->faces.clear();
    if (state_->config) FcConfigDestroy(state_->config);
    if (state_->library) FT_Done_FreeType(state_->library);
}

void FontRegistry::initialise() {
    state_->loadConfig();
    state_->scan();
}

void FontRegistry::reset() { rescan(); }

// Open faces and live objects survive this, but font numbers may change and pointers into the old
// families become invalid.
void FontRegistry::rescan() {
    state_->loadConfig();
    state_->scan();
}

int32_t FontRegistry::nextFont(int32_t* enumeration, int16_t* font) {
    // The caller starts with 0 and passes the same variable back each time. With two families it
    // gets fonts 1 and 2, then kFontEnumerationDone.
    if (!enumeration || *enumeration < 0 || *enumeration >= int32_t(state_->families.size()))
        return kFontEnumerationDone;
    ++*enumeration;
    if (font) *font = int16_t(*enumeration);
    return 0;
}

int32_t FontRegistry::fontCount() { return int32_t(state_->families.size()); }

bool FontRegistry::fontExists(int32_t font) const { return state_->family(font) != nullptr; }

bool FontRegistry::fontDeclaresCharacter(int32_t font, uint32_t code) const {
    const Family* f = state_->family(font);
    if (!f) return false;
    int32_t synthesised = 0;
    const FaceInfo* face = state_->member(*f, 0, &synthesised);
    // Answers from what fontconfig recorded for the plain style, without opening the file. A face
    // with no recorded coverage declares nothing.
    return face && face->characters && FcCharSetHasChar(face->characters.get(), code);
}

bool FontRegistry::fontName(int32_t font, char* buffer) const {
    const Family* f = state_->family(font);
    // Without a buffer the call only tells whether the font exists. Otherwise the buffer must have
    // room for 256 bytes.
    if (!buffer) return f != nullptr;
    buffer[0] = 0;
    if (!f) return false;
    std::strncpy(buffer, f->name.c_str(), 255);
    buffer[255] = 0;
    return true;
}

int16_t FontRegistry::ResolveDefaultObject() const { return state_->defaultFont; }

int16_t FontRegistry::fontNumberOfName(const std::string& name) const {
    for (size_t i = 0; i < state_->families.size(); ++i)
        if (strcasecmp(state_->families[i].name.c_str(), name.c_str()) == 0) return int16_t(i + 1);
    // Font numbers start at 1, so 0 means not found.
    return 0;
}

std::string FontRegistry::fontFile(int32_t font, int32_t style) const {
    const Family* f = state_->family(font);
    const FaceInfo* m = f ? state_->member(*f, style, nullptr) : nullptr;
    return m ? m->file : std::string();
}

int32_t FontRegistry::synthesisedStyle(int32_t font, int32_t style) const {
    const Family* f = state_->family(font);
    int32_t synthesised = 0;
    if (f) state_->member(*f, style, &synthesised);
    return synthesised;
}

// Each successful call needs one releaseFontObject with an equal spec. Until the last of them, the
// same pointer is handed out again.
FontObject* FontRegistry::acquireFontObject(const FontSpec& fontSpec) {
    auto it = state_->objects.find(keyOf(fontSpec));
    if (it != state_->objects.end()) {
        ++it->second.uses;
        return it->second.object.get();
    }
    const Family* f = state_->family(fontSpec.font);
    if (!f || fontSpec.sizeH <= 0 || fontSpec.sizeV <= 0) return nullptr;
    int32_t synthesised = 0;
    const FaceInfo* m = state_->member(*f, fontSpec.style, &synthesised);
    FontFace* face = m ? state_->open(*m, f->name) : nullptr;
    if (!face) return nullptr;
    // The entry is made only after the face has opened, so a failed request leaves no empty object
    // behind.
    LiveObject& live = state_->objects[keyOf(fontSpec)];
    live.object = std::make_unique<FontObject>(face, fontSpec, synthesised);
    live.uses = 1;
    ++face->liveObjects;
    return live.object.get();
}

void FontRegistry::releaseFontObject(const FontSpec& fontSpec) {
    auto it = state_->objects.find(keyOf(fontSpec));
    if (it == state_->objects.end()) return;
    if (--it->second.uses > 0) return;
    // The face's outlines go with its last object the registry made; objects that others
    // make of a face (a print job's copies) neither hold nor free them.
    FontFace* face = it->second.object->face();
    state_->objects.erase(it);
    // Only the outlines are freed here; the face stays open for the next object.
    if (face && --face->liveObjects <= 0) face->releaseOutlines();
}

int32_t FontRegistry::liveObjectCount() const { return int32_t(state_->objects.size()); }

namespace {

// Appends the value's bytes in the machine's own order, with no padding for alignment.
template <class T>
void put(std::vector<uint8_t>& out, T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

}  // namespace

// Builds the table as one block: the header, the number of styles less one, then for each style
// its number and 257 widths (516 bytes), and last the kerning if there is any. Distances are in
// 1/4096 em. An unknown font, or one whose faces cannot be opened, gives null.
Handle FontRegistry::fontWidthTable(int32_t font, int16_t) {
    const Family* f = state_->family(font);
    if (!f) return nullptr;
    // Styles 0 to 3 that the family has a face of its own for.
    std::vector<std::pair<int16_t, FontFace*>> members;
    for (int16_t style = 0; style < 4; ++style) {
        int32_t synthesised = 0;
        const FaceInfo* m = state_->member(*f, style, &synthesised);
        // A style that would need imitation gets no record.
        if (!m || synthesised) continue;
        if (FontFace* face = state_->open(*m, f->name)) members.push_back({style, face});
    }
    if (members.empty()) return nullptr;
    // Style 0 never needs imitation, so it comes first whenever its file opens. Its face supplies
    // the header's metrics for the whole family.
    FontFace* plain = members.front().second;
    // The header's place is held with zeros and filled at the end, once the kerning offset is
    // known.
    std::vector<uint8_t> out(sizeof(FontFamilyHeader), 0);
    FontFamilyHeader h{};
    h.firstChar = 0;
    h.lastChar = 255;
    h.ascent = int16_t(plain->emUnits(plain->ft->ascender));
    h.descent = int16_t(-plain->emUnits(plain->ft->descender));
    // The descender is negative, so adding it takes away the part below the baseline: 1200 - 900 -
    // 250 leaves 50 units.
    h.leading = int16_t(plain->emUnits(plain->ft->height - plain->ft->ascender + plain->ft->descender));
    h.widMax = int16_t(std::min<int32_t>(plain->emUnits(plain->ft->max_advance_width), 0x7FFF));
    h.widthTableOffset = int32_t(out.size());
    put<int16_t>(out, int16_t(members.size() - 1));
    for (auto& member : members) {
        const auto& [style, face] = member;
        put<int16_t>(out, style);
        // The capture makes a plain copy of face, since a structured binding cannot be captured
        // directly before C++20.
        auto width = [face = face](uint16_t glyph) {
            FT_Fixed advance = 0;
            FT_Get_Advance(face->ft, glyph, FT_LOAD_NO_SCALE, &advance);
            // Stops at 0xFFFE, because 0xFFFF marks a character the face does not have.
            return uint16_t(std::clamp<int32_t>(face->emUnits(advance), 0, 0xFFFE));
        };
        for (int c = 0; c < 256; ++c) {
            uint16_t g = uint16_t(FT_Get_Char_Index(face->ft, unicodeOfWindowsChar(uint8_t(c))));
            put<uint16_t>(out, g ? width(g) : 0xFFFF);
        }
        // The last width, after the 256 characters, is that of the missing glyph.
        put<uint16_t>(out, width(0));
    }
    // Kerning pairs between Windows characters, per style.
    std::vector<std::vector<uint8_t>> kernStyles;
    int16_t kernEntries = 0;
    std::vector<uint8_t> kern;
    for (auto& [style, face] : members) {
        if (!FT_HAS_KERNING(face->ft)) continue;
        std::vector<uint8_t> pairs;
        int16_t count = 0;
        uint16_t glyphs[256];
        // Control characters are set to 0 and so take no part in the pairs.
        for (int c = 0; c < 256; ++c)
            glyphs[c] = c < 32 ? 0 : uint16_t(FT_Get_Char_Index(face->ft, unicodeOfWindowsChar(uint8_t(c))));
        // The 224 x 224 possible pairs exceed what the 16-bit count can hold, so both loops stop
        // at 0x7FFF.
        for (int a = 32; a < 256 && count < 0x7FFF; ++a)
            for (int b = 32; b < 256 && count < 0x7FFF; ++b) {
                if (!glyphs[a] || !glyphs[b]) continue;
                int32_t k = face->kerning(glyphs[a], glyphs[b]);
                int32_t v = k ? std::clamp(face->emUnits(k), -0x3FFF, 0x3FFF) : 0;
                if (!v) continue;
                // Pairs are stored by character code, not by glyph, in 4 bytes each: two codes and
                // a 16-bit distance.
                pairs.push_back(uint8_t(a));
                pairs.push_back(uint8_t(b));
                put<int16_t>(pairs, int16_t(v));
                ++count;
            }
        // A face with kerning data gets a record even when no pair was found; its count is then 0.
        put<int16_t>(kern, style);
        put<int16_t>(kern, count);
        kern.insert(kern.end(), pairs.begin(), pairs.end());
        ++kernEntries;
    }
    if (kernEntries) {
        h.kernTableOffset = int32_t(out.size());
        put<int16_t>(out, int16_t(kernEntries - 1));
        out.insert(out.end(), kern.begin(), kern.end());
    }
    // Copied only now, over the zeros reserved at the start.
    std::memcpy(out.data(), &h, sizeof h);
    Handle handle = HandleNew(int32_t(out.size()));
    if (handle) std::memcpy(*handle, out.data(), out.size());
    return handle;
}

bool FontRegistry::portMetrics(int32_t font, int32_t style, int16_t size, Fixed widthRatio, PortTextMetrics* out) {
    if (!out || size < 1) return false;
    const Family* f = state_->family(font);
    const FaceInfo* m = f ? state_->member(*f, style, nullptr) : nullptr;
    FontFace* face = m ? state_->open(*m, f->name) : nullptr;
    if (!face) return false;
    *out = PortTextMetrics{};
    // A ratio of 0 means unchanged width. The ratio affects horizontal measures only: size 12 with
    // ratio 0x18000 (1.5) gives sizeH 18.0 and leaves sizeV at 12.0.
    Fixed sizeV = Fixed(size) << 16, sizeH = FixedMultiply(sizeV, widthRatio ? widthRatio : 0x10000);
    auto whole = [](Fixed v) { return int16_t((v + 0x8000) >> 16); };
    out->ascent = whole(face->scaled(face->ft->ascender, sizeV));
    out->descent = whole(face->scaled(-face->ft->descender, sizeV));
    out->maxWidth = whole(face->scaled(face->ft->max_advance_width, sizeH));
    out->size = size;
    Fixed angle = 0;
    // The post table's angle is already 16.16 degrees. The Type 1 record is asked only when that
    // gives nothing, and its whole degrees are shifted to match.
    if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face->ft, FT_SFNT_POST))) angle = Fixed(post->italicAngle);
    PS_FontInfoRec info;
    if (!angle && FT_Get_PS_Font_Info(face->ft, &info) == 0) angle = Fixed(info.italic_angle) << 16;
    // An angle of -12.0 degrees becomes -120.
    out->slantTenths = int16_t((int64_t(angle) * 10) >> 16);
    for (int c = 0; c < 256; ++c) {
        // A character the face lacks maps to glyph 0 and so gets the missing glyph's width, unlike
        // the 0xFFFF mark in fontWidthTable.
        FT_UInt g = FT_Get_Char_Index(face->ft, unicodeOfWindowsChar(uint8_t(c)));
        FT_Fixed advance = 0;
        if (FT_Get_Advance(face->ft, g, FT_LOAD_NO_SCALE, &advance) == 0)
            out->widths[c] = face->scaled(advance, sizeH);
    }
    return true;
}

namespace {

int32_t facesInFile(const std::string& path) {
    int count = 0;
    FcBlanks* blanks = nullptr;
    // Asking about face 0 also reports how many faces the file holds. A file that fontconfig
    // cannot read as a font gives 0.
    FcPattern* p = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, blanks, &count);
    if (!p) return 0;
    FcPatternDestroy(p);
    return count > 0 ? count : 1;
}

}  // namespace

bool FontRegistry::addFontFolder(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // A folder that is already listed still answers true. Its fonts appear only after the next
    // rescan.
    if (std::find(state_->extraFolders.begin(), state_->extraFolders.end(), path) == state_->extraFolders.end())
        state_->extraFolders.push_back(path);
    return true;
}

int32_t FontRegistry::addPrivateFontFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    int32_t faces = facesInFile(path);
    // A file is listed once however often it is added, and each call returns its number of faces.
    // A single removal therefore undoes repeated adds.
    if (faces && std::find(state_->privateFiles.begin(), state_->privateFiles.end(), path) == state_->privateFiles.end())
        state_->privateFiles.push_back(path);
    return faces;
}

int32_t FontRegistry::removePrivateFontFile(const std::string& path) {
    auto it = std::find(state_->privateFiles.begin(), state_->privateFiles.end(), path);
    if (it == state_->privateFiles.end()) return 0;
    state_->privateFiles.erase(it);
    int32_t faces = facesInFile(path);
    // The file may have vanished from the disk since it was added. At least 1 is returned, because
    // 0 means that it was not listed.
    return faces ? faces : 1;
}

std::vector<std::string> FontRegistry::fontFolders() const {
    std::vector<std::string> out;
    if (!state_->config) return out;
    // The strings are copied into out while the list is still open, since FcStrListDone ends its
    // use.
    FcStrList* list = FcConfigGetFontDirs(state_->config);
    while (FcChar8* dir = list ? FcStrListNext(list) : nullptr) out.emplace_back(reinterpret_cast<char*>(dir));
    if (list) FcStrListDone(list);
    return out;
}

bool FontRegistry::styleMembers(int32_t font, StyleMember out[4]) {
    const Family* f = state_->family(font);
    if (!f || !out) return false;
    const FaceInfo* plain = state_->member(*f, 0, nullptr);
    for (int32_t style = 0; style < 4; ++style) {
        int32_t synthesised = 0;
        const FaceInfo* m = state_->member(*f, style, &synthesised);
        // A style without a face of its own reports the plain member, so the four entries can
        // repeat one face.
        if (!m || synthesised) m = plain;
        out[style] = StyleMember{};
        if (!m) continue;
        FontFace* face = state_->open(*m, f->name);
        out[style].font = font;
        // The position of the face in its family, counted from 1; this works because m points into
        // that same vector.
        out[style].value = int16_t(m - f->faces.data() + 1);
        // A face that cannot be opened is still reported, under the family's name.
        out[style].name = face ? face->fullName : f->name;
    }
    return true;
}

std::string FontRegistry::postScriptName(int32_t font, int32_t style) {
    const Family* f = state_->family(font);
    if (!f) return {};
    int32_t madeUp = 0;
    const FaceInfo* m = state_->member(*f, style, &madeUp);
    // A name is given only for a face that belongs to the style itself. Bold asked of a family
    // with just a regular face would be imitated, and in a family with just a bold face it is the
    // same member as style 0; both answer empty.
    if (madeUp != 0 || (style != 0 && m == state_->member(*f, 0, nullptr))) return {};
    FontFace* face = m ? state_->open(*m, f->name) : nullptr;
    const char* name = face ? FT_Get_Postscript_Name(face->ft) : nullptr;
    return name ? name : std::string();
}
