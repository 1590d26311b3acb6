/*
 * Runs glyph collections against a small in-memory font source and checks each stage of their
 * life. Uses are added one by one, as repeats, as strings or as whole fonts, or merged from
 * another collection; finalisation then condenses equal uses into counted ones, and glyph ids are
 * read back per font and style. The tests hold entry pointers across these stages, so they also
 * rely on merging and finalising changing entries in place. The last tests drive the glyph list
 * alone, where its order and its counts are decided.
 */
#include "output/glyph_collection.h"
#include "output/tests/glyph_collection_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

// Fonts as the test names them: a font's styles resolve as the table says, fonts 1 to
// 9 are of technology 0 and the others of technology 2, and a glyph's character is the
// glyph plus 29 (glyph 36 is 'A').
class FakeFonts : public GlyphFontSource {
public:
    // A font missing here is unknown to the collection: the tests use 7, 66, 77 and 99 that way.
    // The count is also how many glyphs a whole-font add brings, so font 5 gives glyphs 0 to 3.
    std::map<int16_t, int32_t> glyphCounts{{5, 4}, {12, 3}, {20, 2}};
    std::map<std::pair<int16_t, int16_t>, int16_t> resolvedStyle;
    bool fontExists(int16_t font) override { return glyphCounts.count(font) != 0; }
    // For an unknown font, *out is left unwritten and the answer is false. A style without a row
    // in resolvedStyle resolves to itself.
    bool facts(FontKey key, Facts* out) override {
        if (!fontExists(key.font)) return false;
        auto it = resolvedStyle.find({key.font, key.style});
        *out = {key.font, it == resolvedStyle.end() ? key.style : it->second, int16_t(key.font < 10 ? 0 : 2),
                glyphCounts[key.font]};
        return true;
    }
    int32_t characterOfGlyph(FontKey, uint16_t glyph) override { return glyph + 29; }
    // Inverse of characterOfGlyph, so 'A' (65) gives glyph 36. A character below 29 wraps round to
    // a high glyph number.
    uint16_t glyphOfCharacter(FontKey, uint32_t c) override { return static_cast<uint16_t>(c - 29); }
};

constexpr EncodingKey kLatin{0, 0};

// Fetches the ids through the block interface and copies them out. The caller owns the block and
// has to dispose of it; a null block becomes an empty vector, so the answer code is passed back
// separately to tell why.
std::vector<uint16_t> glyphIds(GlyphCollection& c, FontKey requested, int32_t* answer) {
    void* block = nullptr;
    uint16_t count = 0;
    *answer = glyphListOfFont(c, requested, &block, &count);
    std::vector<uint16_t> out;
    if (block) {
        auto* ids = static_cast<uint16_t*>(block);
        out.assign(ids, ids + count);
        PtrDispose(block);
    }
    return out;
}

// Bit 0x10 survives only beside 0x08, while 0x04 and the bits above 0x10 are dropped. So 0x13
// (0x10 + 0x02 + 0x01) lacks 0x08 and becomes 0x03, and 0x7FFF becomes 0x1B.
TEST(GlyphCollection, StylesNormaliseAsTheirBitsSay) {
    struct Case { int16_t style, want; const char* why; };
    const Case cases[] = {
        {0x10, 0x00, "0x10 without 0x08 counts for nothing"}, {0x18, 0x18, "0x10 with 0x08 stays"},
        {0x04, 0x00, "0x04 is dropped"}, {0x13, 0x03, "bold italic keep with a lone 0x10"},
        {0x7FFF, 0x1B, "every bit"}, {0, 0, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(normalizeGlyphStyle(c.style), c.want);
    }
}

TEST(GlyphCollection, ThreeUsesOfAGlyphFinaliseToOneCountedUse) {
    FakeFonts fonts;
    GlyphCollection c(&fonts);
    for (uint16_t ch : {65, 97, 66}) addGlyph({5, 0}, 36, kLatin, ch, true, c);
    FontGlyphEntry* entry = nullptr;
    ASSERT_TRUE(findFontEntry(c, {5, 0}, &entry));
    EXPECT_EQ(entry->primaryStyles[0].total, 3u);
    EXPECT_EQ(entry->useCount, 3u);
    EXPECT_EQ(entry->glyphCharacters.at(36), 65) << "the first use's character stays";
    EXPECT_EQ(finalizeGlyphCollection(c), noErr);
    GlyphList& list = entry->primaryStyles[0].encodings.at(kLatin);
    // The first half of a use is its count and the second its glyph: three {1, 36} become one {3,
    // 36}. The list's uses and the style's total then count condensed entries, hence 1 and not 3.
    EXPECT_EQ(list.entries(), (std::vector<GlyphUse>{{3, 36}}));
    EXPECT_EQ(list.uses, 1u);
    EXPECT_EQ(entry->primaryStyles[0].total, 1u);
    int32_t answer = 0;
    EXPECT_EQ(glyphIds(c, {5, 0}, &answer), (std::vector<uint16_t>{36}));
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(glyphIds(c, {5, 2}, &answer).empty());
    EXPECT_EQ(answer, -1) << "a style without an entry";
    EXPECT_TRUE(glyphIds(c, {7, 0}, &answer).empty());
    EXPECT_EQ(answer, -1) << "a font the service does not know";
}

TEST(GlyphCollection, KeysOrderResolveAndKeepUnknownFontsWithoutGlyphs) {
    FakeFonts fonts;
    fonts.resolvedStyle[{12, 2}] = 0;  // the font has no italic: both requests are its plain face
    GlyphCollection c(&fonts);
    addGlyph({20, 0}, 1, kLatin, 30, true, c);
    addGlyph({12, 2}, 1, kLatin, 30, true, c);
    addGlyph({12, 0}, 2, kLatin, 31, true, c);
    addGlyph({5, 1}, 3, kLatin, 32, false, c);
    // Style 0x10 alone normalises to 0, so the entry is found under {99, 0} below.
    addGlyph({99, 0x10}, 3, kLatin, 32, true, c);  // unknown: an entry without glyphs
    std::vector<std::pair<int16_t, int16_t>> order;
    for (auto& [key, entry] : c.entries()) order.push_back({key.key.font, key.key.style});
    EXPECT_EQ(order, (std::vector<std::pair<int16_t, int16_t>>{{5, 1}, {99, 0}, {12, 0}, {20, 0}}))
        << "technology 0 (and unknown fonts) first, then by number";
    FontGlyphEntry* shared = nullptr;
    ASSERT_TRUE(findFontEntry(c, {12, 0}, &shared));
    EXPECT_EQ(shared->useCount, 2u) << "two requests resolved to one face share its entry";
    // The entry is keyed by the resolved face {12, 0}, but its style map keeps the requested
    // styles 2 and 0 apart.
    EXPECT_EQ(shared->primaryStyles.size(), 2u) << "each under the style it asked for";
    FontGlyphEntry* unknown = nullptr;
    ASSERT_TRUE(findFontEntry(c, {99, 0}, &unknown));
    EXPECT_EQ(unknown->useCount, 0u);
    EXPECT_TRUE(unknown->primaryStyles.empty() && unknown->glyphCharacters.empty());
    // Neither 9 nor 10 is in the font table, so both rank as unknown and the number decides. In
    // the next check technology 2 puts font 12 after font 5, and in the last one the font is the
    // same and the style decides.
    EXPECT_TRUE(compareFontKeys(fonts, {9, 0}, {10, 0}));
    EXPECT_FALSE(compareFontKeys(fonts, {12, 0}, {5, 0}));
    EXPECT_TRUE(compareFontKeys(fonts, {12, 0}, {12, 1}));
}

TEST(GlyphCollection, WholeFontsStringsAndMergesAddTheirUses) {
    FakeFonts fonts;
    GlyphCollection job(&fonts);
    addFontGlyphs({5, 0}, job, false);  // a whole font for a picture: secondary
    addFontGlyphs({77, 0}, job, false);
    FontGlyphEntry* entry = nullptr;
    ASSERT_TRUE(findFontEntry(job, {5, 0}, &entry));
    EXPECT_EQ(entry->secondaryStyles[0].total, 4u);
    EXPECT_EQ(entry->glyphCharacters.at(3), 32);
    // By the fake mapping the string is glyphs 36, 36 and 37: three uses now, two entries once
    // finalised.
    psWriteStringGlyphs(u"AAB", {5, 0}, kLatin, job);
    EXPECT_EQ(entry->primaryStyles[0].total, 3u);

    GlyphCollection pass(&fonts);
    addGlyph({12, 0}, 2, kLatin, 31, true, pass);
    addGlyph({12, 0}, 2, kLatin, 31, true, pass);
    // Font 66 is unknown, so this entry has no glyphs; the merge still has to carry it over.
    addFontEntry({66, 0}, pass);
    mergeGlyphCollection(pass, job);
    FontGlyphEntry* merged = nullptr;
    ASSERT_TRUE(findFontEntry(job, {12, 0}, &merged));
    EXPECT_EQ(merged->useCount, 2u);
    EXPECT_EQ(merged->glyphCharacters.at(2), 31);
    FontGlyphEntry* empty = nullptr;
    ASSERT_TRUE(findFontEntry(job, {66, 0}, &empty));
    EXPECT_EQ(empty->useCount, 0u) << "an entry without glyphs merges as one";
    // A null result pointer asks only whether the entry exists.
    EXPECT_TRUE(findFontEntry(job, {77, 0}, nullptr));
    EXPECT_EQ(finalizeGlyphCollection(job), noErr);
    EXPECT_EQ(entry->secondaryStyles[0].total, 4u) << "secondary styles stay as they were";
    EXPECT_EQ(entry->primaryStyles[0].total, 2u);
    int32_t answer = 0;
    // Only the two primary glyphs come back, although the secondary style holds four more.
    EXPECT_EQ(glyphIds(job, {5, 0}, &answer).size(), 2u);
    // Entry pointers found earlier must not be read after this call.
    freeGlyphCollectionEntries(job);
    EXPECT_TRUE(job.entries().empty());
}

// A glyph's count is a 16-bit half: 65,535 uses condense, one more is an error and leaves
// that list as it was added, while the other lists condense.
TEST(GlyphCollection, AGlyphUsedMoreOftenThanItsCountCanSayIsAnError) {
    FakeFonts fonts;
    for (uint32_t uses : {0xFFFFu, 0x10000u}) {
        SCOPED_TRACE(uses);
        GlyphCollection c(&fonts);
        for (uint32_t i = 0; i < uses; ++i) addGlyph({5, 0}, 36, kLatin, 65, true, c);
        // A second glyph in the same list shows that the error holds back the whole list: with
        // 0x10000 uses of glyph 36, even this single use stays uncondensed and the list keeps
        // 65,537 entries.
        addGlyph({5, 0}, 37, kLatin, 66, true, c);
        addGlyph({12, 0}, 2, kLatin, 31, true, c);
        addGlyph({12, 0}, 2, kLatin, 31, true, c);
        const bool fits = uses <= 0xFFFF;
        EXPECT_EQ(finalizeGlyphCollection(c), fits ? noErr : paramErr);
        FontGlyphEntry *wide = nullptr, *other = nullptr;
        ASSERT_TRUE(findFontEntry(c, {5, 0}, &wide));
        ASSERT_TRUE(findFontEntry(c, {12, 0}, &other));
        GlyphList& list = wide->primaryStyles[0].encodings.at(kLatin);
        if (fits) {
            // Entries sort by their first half, the count, so glyph 37 with one use precedes glyph
            // 36.
            EXPECT_EQ(list.entries(), (std::vector<GlyphUse>{{1, 37}, {0xFFFF, 36}}));
        } else {
            EXPECT_EQ(list.entries().size(), uses + 1) << "no count is cut";
            EXPECT_EQ(list.uses, uses + 1);
        }
        EXPECT_EQ(other->primaryStyles[0].encodings.at(kLatin).entries(), (std::vector<GlyphUse>{{2, 2}}));
    }
}

// Uses added as repeats give the collection that as many single adds give, before and after
// finalisation, at and past the count's limit, mixed with single adds of the same glyph.
TEST(GlyphCollection, RepeatedUsesAreAsManySingleAdds) {
    FakeFonts fonts;
    fonts.resolvedStyle[{12, 1}] = 0;
    struct Use {
        FontKey key;
        uint16_t glyph, character;
        EncodingKey encoding;
        uint32_t times;
    };
    struct Case {
        std::vector<Use> uses;
        // Decided by the sum for one glyph in one list, not by a single add: 0xFFFE + 1 is 0xFFFF
        // and fits, 0xFFFF + 1 does not. The 70,000 uses fail at once.
        OSErr finalised;
        const char* why;
    } cases[] = {
        {{{{5, 0}, 36, 65, kLatin, 3}}, noErr, "three uses of one glyph"},
        {{{{5, 0}, 36, 65, kLatin, 0}, {{5, 0}, 37, 66, kLatin, 1}}, noErr, "no uses add nothing"},
        {{{{5, 0}, 36, 65, kLatin, 2}, {{5, 0}, 37, 66, kLatin, 5}, {{5, 0}, 36, 97, kLatin, 4}, {{5, 0}, 36, 65, kLatin, 1}},
         noErr, "repeats of two glyphs between single adds; the first character stays"},
        {{{{5, 0}, 36, 65, kLatin, 0xFFFE}, {{5, 0}, 36, 65, kLatin, 1}}, noErr, "the count's full scale"},
        {{{{5, 0}, 36, 65, kLatin, 0xFFFF}, {{5, 0}, 36, 65, kLatin, 1}, {{12, 0}, 2, 31, kLatin, 2}}, paramErr,
         "one past it: that list stays as added, the other is condensed"},
        {{{{12, 1}, 2, 31, {1, 0x528}, 70000}, {{12, 0}, 2, 31, {1, 0x528}, 3}, {{99, 0}, 1, 30, kLatin, 4}}, paramErr,
         "a style resolved to another's entry, and an unknown font recorded without glyphs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GlyphCollection repeated(&fonts), single(&fonts);
        for (const Use& u : c.uses) {
            // With times 0 the loop below makes no call at all, so this call must leave the
            // collection just as untouched.
            addGlyphUses(u.key, u.glyph, u.encoding, u.character, true, u.times, repeated);
            for (uint32_t i = 0; i < u.times; ++i) addGlyph(u.key, u.glyph, u.encoding, u.character, true, single);
        }
        ASSERT_EQ(collectionFields(repeated), collectionFields(single)) << "as added";
        // Built afresh, so that finalisation runs on collections the comparison above has not
        // read.
        GlyphCollection repeatedAgain(&fonts), singleAgain(&fonts);
        for (const Use& u : c.uses) {
            addGlyphUses(u.key, u.glyph, u.encoding, u.character, true, u.times, repeatedAgain);
            for (uint32_t i = 0; i < u.times; ++i) addGlyph(u.key, u.glyph, u.encoding, u.character, true, singleAgain);
        }
        EXPECT_EQ(finalizeGlyphCollection(repeatedAgain), c.finalised);
        EXPECT_EQ(finalizeGlyphCollection(singleAgain), c.finalised);
        EXPECT_EQ(collectionFields(repeatedAgain), collectionFields(singleAgain)) << "finalised";
        int32_t a = 0, b = 0;
        // The last case never adds font 5, so there the two answers for a missing entry are
        // compared.
        EXPECT_EQ(glyphIds(repeatedAgain, {5, 0}, &a), glyphIds(singleAgain, {5, 0}, &b));
        EXPECT_EQ(a, b);
    }
}

// Repeats of one use past 32 bits together are counted in full, not wrapped.
TEST(GlyphCollection, RepeatsPastThirtyTwoBitsAreCountedInFull) {
    GlyphList list;
    list.add({1, 7}, UINT32_MAX);
    list.add({1, 7}, 2);
    list.add({1, 7});
    uint64_t times = 0;
    // Visits uses with a repeat count instead of expanding them; entries() holds one element per
    // use before condensing, which would be over four billion here. The total is summed in 64 bits
    // because a 32-bit sum would wrap to 2.
    list.forEachAdded([&](GlyphUse use, uint32_t n) {
        EXPECT_EQ(use, (GlyphUse{1, 7}));
        times += n;
    });
    EXPECT_EQ(times, uint64_t(UINT32_MAX) + 3);
}

TEST(GlyphCollection, SortedListsRefuseASecondEntryOfOneFirstHalf) {
    // Built with false, the list stays sorted and takes each first half once: {7, 9} is refused
    // and {7, 1} stays. The default list accepts repeats, which the many {1, glyph} uses need.
    GlyphList list(false);
    EXPECT_TRUE(list.add({7, 1}));
    EXPECT_TRUE(list.add({3, 1}));
    EXPECT_FALSE(list.add({7, 9}));
    EXPECT_EQ(list.entries(), (std::vector<GlyphUse>{{3, 1}, {7, 1}}));
    GlyphList appended;
    // The halves compare as unsigned: read as a signed value, 0xFFFF would be -1 and sort before
    // 0.
    appended.add({0xFFFF, 1});
    appended.add({0, 2});
    EXPECT_EQ(appended.entries(), (std::vector<GlyphUse>{{0, 2}, {0xFFFF, 1}})) << "sorted before it is read";
}

}  // namespace
