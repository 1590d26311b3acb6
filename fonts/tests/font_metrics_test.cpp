// The metrics of cache entries on both routes (the font object's at format level 13, the
// family record's and the drawing port's below) for TrueType and Type 1 faces, checked
// against FreeType reading the same face files, and the size and width rules of entries.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "fonts/tests/test_fonts.h"
#include "modules/hook_bus.h"
#include "toolbox/fixed_math.h"
#include "toolbox/font_registry.h"

namespace {

using FontMetricsTest = FontServiceTest;

// FreeType on the face file, unscaled: the oracle.
class Oracle {
public:
    // Opens the first face in the file. For a Type 1 face the metrics file of the same base name
    // is attached as well, "x.t1" with "x.afm", because the kerning pairs are kept there and not
    // in the font program.
    explicit Oracle(const std::string& file) {
        FT_Init_FreeType(&library_);
        ok_ = FT_New_Face(library_, file.c_str(), 0, &face_) == 0;
        // The length test comes first because size() is unsigned: on a shorter name the
        // subtraction would wrap round and substr would throw.
        if (ok_ && file.size() > 3 && file.substr(file.size() - 3) == ".t1")
            FT_Attach_File(face_, (file.substr(0, file.size() - 3) + ".afm").c_str());
    }
    // The face belongs to the library, so it is closed first, and only if it was opened.
    ~Oracle() {
        if (ok_) FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    // Has to be true before a measuring method is called, since those use face_ without a test.
    bool ok() const { return ok_; }
    double em() const { return face_->units_per_EM; }
    // In points at a size.
    double advance(uint32_t c, double size) const {
        // Without scaling the advance comes in font units, free of hinting and pixel rounding.
        // 1000 units in an em of 2000 at 12 points are 1000 * 12 / 2000 = 6 points.
        FT_Load_Char(face_, c, FT_LOAD_NO_SCALE);
        return face_->glyph->metrics.horiAdvance * size / em();
    }
    double ascent(double size) const { return face_->ascender * size / em(); }
    // FreeType gives the descender as a negative number below the baseline; the sign is turned
    // because the cache entry's descent is positive.
    double descent(double size) const { return -face_->descender * size / em(); }
    // Takes characters, not glyphs, and looks up both glyph indices itself. The value is in font
    // units before the division by the em and is negative when the pair moves closer together.
    double kerning(uint32_t a, uint32_t b, double size) const {
        FT_Vector k{0, 0};
        FT_Get_Kerning(face_, FT_Get_Char_Index(face_, a), FT_Get_Char_Index(face_, b), FT_KERNING_UNSCALED, &k);
        return k.x * size / em();
    }
    // Gives 0, the missing glyph, for a character the face does not map.
    uint32_t glyph(uint32_t c) const { return FT_Get_Char_Index(face_, c); }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    bool ok_ = false;
};

// Fixed has 16 fraction bits, so 0x18000 is 1.5 points.
double points(Fixed f) { return f / 65536.0; }

// Automatic kerning is on with a threshold of 4 points, so the 12 point entries that the tests
// build from this record do kern.
FontStyleRecord recordOf(int16_t font, int16_t level, bool familyWidths, Fixed size) {
    FontStyleRecord r(font, 0);
    r.size = size;
    r.formatLevel = level;
    r.familyWidthsFlag = familyWidths;
    r.documentFlags = kDocFlagAutoKern;
    r.autoKernAbove = 4 << 16;
    return r;
}

const char* const kFaces[] = {"DejaVu Sans", "Liberation Sans", "Nimbus Sans", "Liberation Serif", "Nimbus Roman"};

TEST_F(FontMetricsTest, BothRoutesMeasureAsFreeTypeDoes) {
    const char* text = "AVWaTo.0?%";
    for (const char* name : kFaces) {
        int16_t f = font(name);
        ASSERT_GT(f, 0) << name;
        Oracle oracle(fontService().fontFile(f));
        ASSERT_TRUE(oracle.ok()) << name;
        // The tolerances follow the precision of each source. A 4.12 width is a fraction of the em
        // in steps of 1/4096, which at 12 points is 12 / 4096, about 0.003 point; the other two
        // routes may be off by a few units of Fixed.
        struct Route {
            int16_t level;
            bool familyWidths;
            double tolerance;  // points
            const char* why;
        } routes[] = {
            {13, false, 1.0 / 65536 * 2, "the font object's advances"},
            {12, true, 12.0 / 4096, "the family record's 4.12 widths"},
            {12, false, 1.0 / 65536 * 4, "the drawing port's widths"},
        };
        for (const Route& route : routes) {
            SCOPED_TRACE(std::string(name) + ": " + route.why);
            FontStyleRecord r = recordOf(f, route.level, route.familyWidths, 12 << 16);
            FontEntryHolder holder(r);
            FontCacheEntry* e = holder.entry();
            ASSERT_NE(e, nullptr);
            for (const char* c = text; *c; ++c)
                EXPECT_NEAR(points(e->characterWidth(uint8_t(*c))), oracle.advance(uint8_t(*c), 12), route.tolerance)
                    << *c;
            // The unary plus passes the macro a value instead of a reference to the field. The
            // same form is used for the other metrics fields.
            EXPECT_EQ(+e->metrics().spaceWidth, e->characterWidth(' '));
            if (route.level == 13) {
                EXPECT_NEAR(points(e->ascent()), oracle.ascent(12), 1.0 / 65536);
                EXPECT_NEAR(points(e->descent()), oracle.descent(12), 1.0 / 65536);
                // At level 13 the height is exactly ascent plus descent, with no line gap added.
                EXPECT_EQ(+e->metrics().height, e->ascent() + e->descent());
            } else if (route.familyWidths) {
                // The family record's ascent gets the wider tolerance of one 4.12 step at 12
                // points, where the font object's is held to one unit of Fixed.
                EXPECT_NEAR(points(e->ascent()), oracle.ascent(12), 12.0 / 4096);
            }
            // Kerning: glyph pairs at level 13, character pairs below.
            int kernedPairs = 0;
            // The first pair is spelled out so that the list's element type can be deduced; the
            // bare braces after it then convert to that type.
            for (auto [a, b] : {std::pair{'A', 'V'}, {'T', 'o'}, {'L', 'T'}}) {
                double want = oracle.kerning(uint8_t(a), uint8_t(b), 12);
                // The entry is asked with glyph indices at level 13 and with character codes below
                // it, while the oracle always gets the characters.
                uint32_t first = route.level == 13 ? oracle.glyph(uint8_t(a)) : uint8_t(a);
                uint32_t second = route.level == 13 ? oracle.glyph(uint8_t(b)) : uint8_t(b);
                Fixed h = 0, v = 0;
                bool kerned = e->pairKerning(first, second, 0, &h, &v, true);
                // Only the family record carries kerning on the old route.
                if (route.level == 12 && !route.familyWidths) continue;
                // The return value has to agree with the oracle as well as the amount: true
                // exactly when the face has a nonzero value for the pair.
                EXPECT_EQ(kerned, want != 0) << a << b;
                EXPECT_NEAR(points(h), want, 12.0 / 2048) << a << b;
                // Counted because a face or route without any kerning would pass the comparisons
                // above with zeros on both sides.
                kernedPairs += kerned;
            }
            if (route.level == 13 || route.familyWidths) { EXPECT_GT(kernedPairs, 0) << "the face kerns A V"; }
        }
    }
}

TEST_F(FontMetricsTest, SizesFollowMagnificationScalesAndStyles) {
    int16_t f = font("DejaVu Sans");
    // Scales are Fixed, so 0x10000 is 1 and 0x8000 is a half. A magnification of 0 leaves the size
    // alone, while 100 runs into the cap of 720 points. The scale acts on one axis, chosen by
    // `vertical`: half of 12 points gives 6 across or 6 down, and the nominal size stays 12.
    struct Case {
        Fixed size, magnification, scale;
        bool vertical;
        int32_t style;
        Fixed nominal, sizeH, sizeV;
        const char* why;
    } cases[] = {
        {12 << 16, 0, 0x10000, false, 0, 12 << 16, 12 << 16, 12 << 16, "plain 12 pt"},
        {12 << 16, 100 << 16, 0x10000, false, 0, 720 << 16, 720 << 16, 720 << 16, "magnified past the cap"},
        {12 << 16, 0, 0x8000, false, 0, 12 << 16, 6 << 16, 12 << 16, "half width"},
        {12 << 16, 0, 0x8000, true, 0, 12 << 16, 12 << 16, 6 << 16, "half height"},
        {12 << 16, 0, 0x10000, false, kStyleSuperscript | kStyleSmallCaps, 12 << 16, 0,
         0, "superscript times small caps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FontStyleRecord r(f, c.style);
        r.size = c.size;
        r.magnification = c.magnification;
        r.scale = c.scale;
        r.scaleIsVertical = c.vertical;
        // The three styles get different scales, a half, a quarter and three quarters, so that
        // taking the wrong one shows. Superscript with small caps gives 12 * 0.5 * 0.75 = 4.5
        // points, where the subscript scale would give 2.25.
        r.superscriptScaleH = r.superscriptScaleV = 0x8000;
        r.subscriptScaleH = r.subscriptScaleV = 0x4000;
        r.smallCapsScaleH = r.smallCapsScaleV = 0xC000;
        FontEntryHolder holder(r);
        ASSERT_NE(holder.entry(), nullptr);
        const FontMetrics& m = holder.entry()->metrics();
        EXPECT_EQ(+m.nominalSize, c.nominal);
        // The styled row holds zeros for its sizes because the expected one is computed here, so
        // it must leave before the plain comparisons.
        if (c.style) {
            EXPECT_EQ(+m.sizeH, FixedMultiply(FixedMultiply(12 << 16, 0x8000), 0xC000)) << "both scales apply";
            continue;
        }
        EXPECT_EQ(+m.sizeH, c.sizeH);
        EXPECT_EQ(+m.sizeV, c.sizeV);
    }
}

TEST_F(FontMetricsTest, OutlineShadowAndSpecialSpaces) {
    int16_t f = font("Liberation Sans");
    // `extra` is the width a style adds to a character. An outline at 40 points adds 40 * 24 /
    // 2000 = 0.48 point. At 10 points that formula would give 0.12, but the row expects 15728,
    // about 0.24. With the shadow the outline's part is halved to 0.24 and a twentieth of the
    // size, 2 points, is added.
    struct Case {
        int32_t style;
        int32_t points;
        Fixed extra;
    } cases[] = {
        {kStyleOutline, 10, 15728},
        {kStyleOutline, 40, Fixed(int64_t(40 << 16) * 24 / 2000)},
        {kStyleOutline | kStyleShadow, 40, Fixed(int64_t(40 << 16) * 12 / 2000) + (40 << 16) / 20},
    };
    for (const Case& c : cases) {
        FontStyleRecord r(f, c.style);
        r.size = c.points << 16;
        FontEntryHolder holder(r);
        ASSERT_NE(holder.entry(), nullptr);
        EXPECT_EQ(+holder.entry()->metrics().extraWidth, c.extra) << c.style << " at " << c.points;
        // The same font and size without styles, so that the difference between the two widths is
        // the style's extra width alone.
        FontStyleRecord plain(f, 0);
        plain.size = r.size;
        FontEntryHolder p(plain);
        EXPECT_EQ(holder.entry()->characterWidth('H'), p.entry()->characterWidth('H') + c.extra);
    }
    FontStyleRecord r(f, 0);
    // Half of an en, which is what code 15 measures below.
    r.flexSpaceWidth = 0x8000;
    FontEntryHolder holder(r);
    FontCacheEntry* e = holder.entry();
    // The en is the width of the digit zero, and the other spaces derive from it. With an en of 6
    // points, 0x2002 is 6, 0x2003 is 12, 0x200A is 12 / 24 = 0.5 and code 15 is 3.
    Fixed en = e->characterWidth('0');
    EXPECT_EQ(e->characterWidth(0x2002), en);
    EXPECT_EQ(e->characterWidth(0x2003), 2 * en);
    EXPECT_EQ(e->characterWidth(0x200A), 2 * en / 24);
    EXPECT_EQ(e->characterWidth(0x2007), e->characterWidth('.')) << "the punctuation space, not the figure";
    EXPECT_EQ(e->characterWidth(15), en / 2);
    EXPECT_EQ(e->characterWidth(0x200B), 0);
    // The mask leaves other ligature bits out of the comparison; both of these have to be set.
    EXPECT_EQ(e->ligatures() & (kLigatureFi | kLigatureFl), kLigatureFi | kLigatureFl);
}

// The special table's codes that a font lacks get glyphs after its own, which measure as
// their characters; codes it has keep its glyphs. Level 12 maps no codes to glyphs.
TEST_F(FontMetricsTest, SpecialCodesTheFontLacksGetExtraGlyphs) {
    // The order matters: a code's index here is the position the entry reports, and it is added to
    // the font's glyph count to make the extra glyph's id.
    const uint32_t table[16] = {15,     16,     0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
                                0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x00A0, 0x200B, 0x202F};
    for (const char* name : {"DejaVu Sans", "Liberation Sans"}) {
        SCOPED_TRACE(name);
        FontStyleRecord r(font(name), 0);
        r.size = 12 << 16;
        FontEntryHolder holder(r);
        const FontCacheEntry* e = holder.entry();
        ASSERT_NE(e, nullptr);
        const int32_t count = e->fontObject()->glyphCount();
        int32_t extra = 0;
        for (int32_t i = 0; i < 16; ++i) {
            SCOPED_TRACE(table[i]);
            EXPECT_EQ(e->specialCodePosition(table[i]), i);
            // The font object's own mapping, without the extra glyphs, decides which branch
            // applies: 0 means that the font lacks the code.
            const uint16_t own = e->fontObject()->glyphOfCharacter(table[i]);
            const uint16_t glyph = e->glyphOfCharacter(table[i]);
            if (own) {
                EXPECT_EQ(glyph, own) << "the font's own glyph";
                EXPECT_FALSE(e->isExtraGlyph(glyph));
                continue;
            }
            ++extra;
            // The position counts even when the font has some of the codes itself, so ids are not
            // closed up. In a font of 1000 glyphs, 0x2002 at index 4 gets 1004 whether or not the
            // codes before it needed an extra glyph.
            EXPECT_EQ(glyph, count + i);
            EXPECT_TRUE(e->isExtraGlyph(glyph));
            EXPECT_TRUE(e->hasGlyph(glyph));
            // The way back from the extra glyph has to lead to the same code, and the glyph has to
            // be as wide as that character.
            EXPECT_EQ(e->characterOfGlyph(glyph), int32_t(table[i]));
            EXPECT_EQ(e->glyphWidth(glyph), e->characterWidth(table[i]));
        }
        EXPECT_GE(extra, 2) << "codes 15 and 16 are no font's";
        // Codes 15 and 16 stand first in the table, so the first two extra glyphs are the flexible
        // and the punctuation space.
        EXPECT_EQ(e->glyphWidth(uint16_t(count)), e->flexSpace());
        EXPECT_EQ(e->glyphWidth(uint16_t(count + 1)), e->punctuationSpace());
        EXPECT_EQ(e->specialCodePosition('A'), -1);
        // Ids up to count + 15 belong to the table; count + 16 is the first one beyond it.
        EXPECT_FALSE(e->hasGlyph(uint16_t(count + 16))) << "past the table";
        EXPECT_EQ(e->characterOfGlyph(e->glyphOfCharacter('A')), 'A');
    }
    // The same font at level 12: code 15 has no position in the special table and gives glyph 0.
    FontStyleRecord old(font("Liberation Sans"), 0);
    old.formatLevel = 12;
    FontEntryHolder holder(old);
    ASSERT_NE(holder.entry(), nullptr);
    EXPECT_EQ(holder.entry()->specialCodePosition(15), -1);
    EXPECT_EQ(holder.entry()->glyphOfCharacter(15), 0);
}

// A TrueType face of `glyphCount` empty glyphs named `family`, printable ASCII mapped to
// glyphs 1 to 95: the least FreeType and fontconfig take for a font.
void writeEmptyGlyphFont(const std::string& path, const std::string& family, uint16_t glyphCount) {
    using Bytes = std::vector<uint8_t>;
    // Font files are big-endian. Values are cut to 16 bits, so a negative number is passed as its
    // two's complement, as 0xFF38 is for -200.
    const auto u16 = [](Bytes& b, uint32_t v) { b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v)); };
    const auto u32 = [&](Bytes& b, uint32_t v) { u16(b, v >> 16), u16(b, v & 0xFFFF); };
    // The tables are added in ascending order of their tags, the order the table directory needs
    // because readers may search it by halves.
    std::vector<std::pair<std::string, Bytes>> tables;
    Bytes cmap;  // format 4 on (3, 1): 0x20-0x7E and the closing 0xFFFF
    // Version 0 and one subtable, for platform 3 and encoding 1. It starts at byte 12, after the 4
    // bytes of header and the 8 of this record.
    for (uint32_t v : {0u, 1u, 3u, 1u}) u16(cmap, v);
    u32(cmap, 12);
    // Sixteen values make the 32 bytes stated as the length. The first segment adds 1 - 0x20
    // modulo 65536 to the code, so 0x20 becomes glyph 1 and 'A', 0x41, becomes glyph 34. The
    // second segment, 0xFFFF alone, is the end mark the format requires.
    for (uint32_t v : {4u, 32u, 0u, 4u, 4u, 1u, 0u, 0x7Eu, 0xFFFFu, 0u, 0x20u, 0xFFFFu, uint32_t(1 - 0x20) & 0xFFFF, 1u,
                       0u, 0u})
        u16(cmap, v);
    tables.emplace_back("cmap", cmap);
    // No outline is stored: the offsets in loca are all zero, which gives each glyph a length of
    // zero.
    tables.emplace_back("glyf", Bytes(4, 0));
    Bytes head;
    u32(head, 0x10000), u32(head, 0x10000), u32(head, 0), u32(head, 0x5F0F3CF5);
    // The second value is the em, 1000 units, to which the advance of 500 and the ascent of 800
    // relate.
    u16(head, 0x000B), u16(head, 1000);
    head.resize(head.size() + 16, 0);  // created, modified
    for (uint32_t v : {0u, 0xFF38u, 500u, 800u, 0u, 8u, 2u, 0u, 0u}) u16(head, v);  // box, style, sizes, short loca
    tables.emplace_back("head", head);
    Bytes hhea;
    u32(hhea, 0x10000);
    // The last value is the number of full entries in hmtx. With 1, the glyphs after the first
    // repeat its advance of 500.
    for (uint32_t v : {800u, 0xFF38u, 0u, 500u, 0u, 0u, 500u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 1u}) u16(hhea, v);
    tables.emplace_back("hhea", hhea);
    Bytes hmtx;
    // One full entry of advance and side bearing, then a bearing of 2 bytes for each further
    // glyph: 96 glyphs take 4 + 2 * 95 = 194 bytes. The count must be at least 1, or the size
    // would wrap.
    u16(hmtx, 500), u16(hmtx, 0);
    hmtx.resize(hmtx.size() + 2 * (glyphCount - 1u), 0);
    tables.emplace_back("hmtx", hmtx);
    // Short offsets take 2 bytes, and there is one more than there are glyphs because a glyph's
    // length is the distance to the next offset.
    tables.emplace_back("loca", Bytes(2 * (glyphCount + 1u), 0));
    Bytes maxp;
    u32(maxp, 0x10000), u16(maxp, glyphCount);
    for (int i = 0; i < 13; ++i) u16(maxp, i == 4 ? 2 : 0);  // maxZones 2
    tables.emplace_back("maxp", maxp);
    Bytes name, strings;
    const std::pair<uint32_t, std::string> names[] = {{1, family}, {2, "Regular"}, {4, family}, {6, family}};
    // The strings start after the 6 byte header and four records of 12 bytes, at byte 54.
    u16(name, 0), u16(name, std::size(names)), u16(name, 6 + 12 * std::size(names));
    for (const auto& [id, text] : names) {
        // The record is written before its text is appended, since the current size of `strings`
        // is the text's offset. The length is doubled because each character is stored in 16 bits;
        // the widening below suits ASCII names only.
        for (uint32_t v : {3u, 1u, 0x409u, id, uint32_t(2 * text.size()), uint32_t(strings.size())}) u16(name, v);
        for (char c : text) u16(strings, uint8_t(c));
    }
    name.insert(name.end(), strings.begin(), strings.end());
    tables.emplace_back("name", name);
    Bytes post;
    // Version 3 of this table carries no glyph names, so the 32 byte header is the whole of it.
    u32(post, 0x30000);
    post.resize(32, 0);
    tables.emplace_back("post", post);

    Bytes file;
    // The search fields for nine tables: the largest power of two not above 9 is 8, which gives 8
    // * 16 = 128 and the exponent 3, and 144 - 128 = 16 is left. The two constants hold for 8 to
    // 15 tables.
    u32(file, 0x10000), u16(file, tables.size()), u16(file, 128), u16(file, 3), u16(file, tables.size() * 16 - 128);
    // The first table follows the 12 byte header and nine directory entries of 16 bytes, at byte
    // 156.
    uint32_t offset = uint32_t(12 + 16 * tables.size());
    for (auto& [tag, data] : tables) {
        // Padding to a multiple of four keeps the next table aligned and lets the checksum loop
        // read four bytes at a time: 194 bytes become 196.
        data.resize((data.size() + 3) & ~size_t(3), 0);
        uint32_t sum = 0;
        for (size_t i = 0; i < data.size(); i += 4)
            sum += uint32_t(data[i]) << 24 | uint32_t(data[i + 1]) << 16 | uint32_t(data[i + 2]) << 8 | data[i + 3];
        file.insert(file.end(), tag.begin(), tag.end());
        u32(file, sum), u32(file, offset), u32(file, uint32_t(data.size()));
        offset += uint32_t(data.size());
    }
    // The data follows the complete directory in the order in which the offsets were added up.
    for (const auto& table : tables) file.insert(file.end(), table.second.begin(), table.second.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// The 16 extra glyphs take ids after the font's own only while the last of them is still a
// 16-bit id: a font of 65,520 glyphs has them (up to 65,535), one of 65,521 has none.
TEST(FontExtraGlyphs, OnlyWhenAllSixteenIdsFit) {
    TempFolder folder;
    const std::string faces = folder.pathOf("faces");
    // The generated faces get a folder of their own, which is filled before the service is built
    // on it.
    ASSERT_TRUE(std::filesystem::create_directory(faces));
    struct Case {
        const char* family;
        uint16_t glyphs;
        bool extra;
    };
    // The last extra id is the glyph count plus 15: 65520 + 15 = 65535 still fits in 16 bits,
    // 65521 + 15 = 65536 does not. The outer rows show that neither a small font nor the largest
    // count behaves differently from its neighbour.
    const Case cases[] = {{"Glyphs Few", 96, true},
                          {"Glyphs Fitting", 65520, true},
                          {"Glyphs Over", 65521, false},
                          {"Glyphs Most", 65535, false}};
    for (const Case& c : cases)
        writeEmptyGlyphFont(faces + "/" + std::to_string(c.glyphs) + ".ttf", c.family, c.glyphs);
    TestFontService service(folder, {faces.c_str()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        FontStyleRecord r(fontService().fontNumberOfName(c.family), 0);
        ASSERT_GT(r.font, 0);
        r.size = 12 << 16;
        FontEntryHolder holder(r);
        const FontCacheEntry* e = holder.entry();
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->fontObject()->glyphCount(), c.glyphs);
        // The cmap written above gives 'A' the glyph 0x41 - 0x1F = 34, whether or not the font
        // gets extra glyphs.
        EXPECT_EQ(e->glyphOfCharacter('A'), 'A' - 0x1F) << "the font's own glyph";
        if (c.extra) {
            // Code 15 is first in the special table and 0x202F last, so these two check both ends
            // of the id range.
            EXPECT_EQ(e->glyphOfCharacter(15), c.glyphs);
            EXPECT_EQ(e->glyphOfCharacter(0x202F), c.glyphs + 15);
            EXPECT_TRUE(e->isExtraGlyph(uint16_t(c.glyphs + 15)));
            EXPECT_EQ(e->specialCodePosition(0x202F), 15);
        } else {
            EXPECT_EQ(e->glyphOfCharacter(15), 0) << "no glyph, as a font lacking it answers";
            EXPECT_EQ(e->glyphOfCharacter(0x202F), 0);
            EXPECT_EQ(e->specialCodePosition(15), -1);
            EXPECT_FALSE(e->isExtraGlyph(0xFFFF));
            // Without extra glyphs the entry answers for the highest id just as the font object
            // does.
            EXPECT_EQ(e->characterOfGlyph(0xFFFF), e->fontObject()->characterOfGlyph(0xFFFF));
        }
    }
}

TEST_F(FontMetricsTest, KerningNeedsTheDocumentBitAndASizeAboveTheThreshold) {
    int16_t f = font("DejaVu Sans");
    Oracle oracle(fontService().fontFile(f));
    // The bit and the threshold are varied one at a time: the second row fails on the size alone,
    // the third on the missing bit alone.
    struct Case {
        int32_t flags;
        Fixed above;
        bool on;
    } cases[] = {
        {kDocFlagAutoKern, 4 << 16, true},
        {kDocFlagAutoKern, 12 << 16, false},  // equal to the threshold: not above
        {0, 4 << 16, false},
    };
    for (const Case& c : cases) {
        FontStyleRecord r(f, 0);
        r.documentFlags = c.flags;
        r.autoKernAbove = c.above;
        FontEntryHolder holder(r);
        EXPECT_EQ(holder.entry()->kerningOn(), c.on);
        Fixed h = 0, v = 0;
        // A and V are a pair this face kerns, so the answer depends on the switch and not on the
        // font.
        EXPECT_EQ(holder.entry()->pairKerning(oracle.glyph('A'), oracle.glyph('V'), 0, &h, &v, true), c.on);
    }
    // Old route: pairs starting with the space only with documentFlags bit 4.
    FontStyleRecord r = recordOf(f, 12, true, 12 << 16);
    FontEntryHolder holder(r);
    // The space has no pairs here, and the first code that may start one is 33, just after the
    // space at 32.
    EXPECT_EQ(holder.entry()->pairIndex(' '), 0);
    EXPECT_EQ(+holder.entry()->metrics().firstKernedCode, 33);
}

// Add-on modules see the sizes (hook 212) and may change the special spaces and the hook
// value (hook 217); every block reaches them zeroed but for the fields the hook names.
TEST_F(FontMetricsTest, ModulesSeeZeroedBlocks) {
    startHookBus();
    // The handlers copy the blocks here because the checks run later, after the entry has been
    // built.
    struct Seen {
        uint8_t sizes[37] = {};
        uint8_t spaces[15] = {};
    } seen;
    // The bus takes plain function pointers, so the handlers capture nothing and reach `seen`
    // through the data pointer given at registration.
    auto sizes = [](void* block, void* data) {
        std::memcpy(static_cast<Seen*>(data)->sizes, block, 37);
        return 0;
    };
    // The block is copied before it is changed, so the copy shows it as it arrived. Then the hook
    // value at byte 12 is set to 7 and the byte at 14 to 1, and both have to turn up in the
    // entry's metrics.
    auto spaces = [](void* block, void* data) {
        uint8_t* b = static_cast<uint8_t*>(block);
        std::memcpy(static_cast<Seen*>(data)->spaces, b, 15);
        int16_t value = 7;
        std::memcpy(b + 12, &value, 2);
        b[14] = 1;
        return 0;
    };
    // The handlers have to be registered before the entry is built, since building it is what
    // calls them. `seen` must stay alive while they are registered.
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, 212, sizes, kHookModeInTurn, 100, nullptr, &seen), 0);
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, 217, spaces, kHookModeInTurn, 100, nullptr, &seen), 0);
    FontStyleRecord r(font("DejaVu Sans"), 0);
    // Half the width makes the two sizes differ, 6 points across and 12 down, so that exchanged
    // fields would show.
    r.scale = 0x8000;
    FontEntryHolder holder(r);
    ASSERT_NE(holder.entry(), nullptr);
    // Of the 37 bytes only 20 to 27 are filled, with the horizontal and then the vertical size;
    // the bytes before and after them must be zero.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(seen.sizes[i], 0) << i;
    Fixed h, v;
    std::memcpy(&h, seen.sizes + 20, 4);
    std::memcpy(&v, seen.sizes + 24, 4);
    EXPECT_EQ(h, 6 << 16);
    EXPECT_EQ(v, 12 << 16);
    for (int i = 28; i < 37; ++i) EXPECT_EQ(seen.sizes[i], 0) << i;
    // The font number is at byte 8, and the eight bytes before it must be zero.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(seen.spaces[i], 0) << i;
    int16_t f;
    std::memcpy(&f, seen.spaces + 8, 2);
    EXPECT_EQ(f, r.font);
    EXPECT_EQ(+holder.entry()->metrics().hookValue, 7);
    EXPECT_EQ(+holder.entry()->metrics().specialSpaces, 1);
    // The entry is given back while the bus is still running; the holder itself lives on to the
    // end of the test.
    holder.release();
    stopHookBus();
}

}  // namespace
