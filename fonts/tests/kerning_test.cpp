// Kerning tables in both formats, their conversions against the test fonts' own pairs, their
// checksums and units, and the pair cache shared, purged and replaced by documents.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <vector>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "fonts/font_tables.h"
#include "fonts/kerning_pair_cache.h"
#include "fonts/kerning_tables.h"
#include "fonts/tests/test_fonts.h"
#include "toolbox/font_registry.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/resources.h"

namespace {

// Appends a record at its stored size, RecordLayout<R>::kSize, so padding in the C++ struct never
// reaches the table. The address is taken after the resize because growing the vector may move its
// bytes.
template <class R>
void put(std::vector<uint8_t>& out, const R& r) {
    size_t at = out.size();
    out.resize(at + RecordLayout<R>::kSize);
    writeRecord(r, out.data() + at, false);
}

// Copies the bytes into a new handle that the caller must dispose of or hand over to a table list.
Handle handleOf(const std::vector<uint8_t>& bytes) {
    Handle h = HandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

struct StyleTable {
    int16_t style;
    std::vector<CharacterKernPair> pairs;
};
// Builds a table in the character format: a 16-bit count, then for each style a header with its
// pair count and the pairs themselves.
Handle characterTable(const std::vector<StyleTable>& styles) {
    std::vector<uint8_t> out(2);
    // The stored count is one less than the number of styles, so three styles store 2 and an empty
    // table stores -1.
    int16_t n = int16_t(styles.size()) - 1;
    std::memcpy(out.data(), &n, 2);
    for (const StyleTable& s : styles) {
        put(out, CharacterKernStyle{s.style, int16_t(s.pairs.size())});
        for (const CharacterKernPair& p : s.pairs) put(out, p);
    }
    return handleOf(out);
}

struct Section {
    uint16_t key;
    std::vector<Format70Pair> pairs;
};
// Builds a format-70 table: a header with the number of sections, then for each section its key,
// one subtable header with the pair count, and the pairs.
Handle format70Table(const std::vector<Section>& sections) {
    std::vector<uint8_t> out;
    put(out, Format70Header{kKerningFormat70, uint16_t(sections.size())});
    for (const Section& s : sections) {
        put(out, Format70Section{1, s.key});
        put(out, Format70Subtable{uint32_t(s.pairs.size()), 0});
        for (const Format70Pair& p : s.pairs) put(out, p);
    }
    return handleOf(out);
}

// A table as the font_tables_fuzz input: the mode byte (the table in host order), then
// the table.
bool writeSeed(const std::string& name, Handle table) {
    std::vector<uint8_t> input{0};
    input.insert(input.end(), *table, *table + HandleSize(table));
    return writeSeedIfAsked("fonts/fuzz/seeds", "font_tables_fuzz", name, input);
}

// A table that can't be read fails the test here, but the function still returns, so the caller's
// size checks should be assertions before it indexes the result.
std::vector<GlyphKern> pairsOf(Handle table) {
    std::vector<GlyphKern> pairs;
    EXPECT_TRUE(readFormat70Kerning(*table, HandleSize(table), &pairs));
    return pairs;
}

class KerningTest : public FontServiceTest {
protected:
    void SetUp() override {
        FontServiceTest::SetUp();
        dejavu_ = font("DejaVu Sans");
        object_ = fontService().acquireFontObject({dejavu_, 0, 0x10000, 0x10000});
        ASSERT_NE(object_, nullptr);
    }
    void TearDown() override {
        // The release names the object by the same four values as the acquire in SetUp. Change
        // both together, and keep this ahead of the base class, which runs its own clean-up
        // afterwards.
        fontService().releaseFontObject({dejavu_, 0, 0x10000, 0x10000});
        FontServiceTest::TearDown();
    }
    // The cast keeps a character above 127 from turning negative where char is signed.
    uint16_t glyph(char c) const { return object_->glyphOfCharacter(uint8_t(c)); }
    // The font's own pair of two characters in the family record's units, 0 when none.
    int16_t own(char a, char b) const {
        std::vector<GlyphKern> pairs;
        // Asking the font at run time keeps the expected values free of numbers that belong to one
        // release of the font.
        fontOwnKerningPairs(dejavu_, 0, 0, &pairs);
        for (const GlyphKern& g : pairs)
            if (g.first == glyph(a) && g.second == glyph(b)) return g.value;
        return 0;
    }

    int16_t dejavu_ = 0;
    registry::FontObject* object_ = nullptr;
};

TEST_F(KerningTest, ToFormat70DropsTheFontsOwnPairsAndCancelsMissingOnes) {
    // The test rests on these facts about the font: three pairs it kerns itself and one it does
    // not. If another release differs, the test stops here instead of failing further down for no
    // clear reason.
    ASSERT_NE(own('A', 'V'), 0);
    ASSERT_NE(own('T', 'o'), 0);
    ASSERT_NE(own('L', 'T'), 0);
    ASSERT_EQ(own('H', 'H'), 0);
    // Style 0 holds one pair equal to the font's, one that is 40 higher and one the font lacks.
    // L-T is left out so that it has to be cancelled, and style 1 is empty so that it should give
    // no section.
    Handle table = characterTable({
        {0, {{'A', 'V', own('A', 'V')}, {'T', 'o', int16_t(own('T', 'o') + 40)}, {'H', 'H', 25}}},
        {1, {}},
        {2, {{'H', 'I', -30}}},
    });
    // Plain conversion: every mapped pair, one section per style table with pairs.
    Handle plain = toFormat70(table, dejavu_);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(writeSeed("format70-kerning", plain));
    std::vector<GlyphKern> p = pairsOf(plain);
    // Three pairs of style 0, none of style 1 and one of style 2, in that order, so index 3 is the
    // pair H-I.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].key, 0);
    EXPECT_EQ(p[3].key, 2);
    EXPECT_EQ(p[3].first, glyph('H'));
    EXPECT_EQ(p[3].value, -30);
    EXPECT_EQ(toFormat70(plain, dejavu_), Handle()) << "a format-70 table is not converted again";

    KerningTableUpdater old;
    // This version makes the updater compare with the font's own pairs. The updater used near the
    // end keeps its default and takes the other path.
    old.version = 12;
    Handle diff = toFormat70AgainstFont(old, table, dejavu_, true);
    ASSERT_TRUE(diff);
    std::map<std::pair<uint32_t, uint32_t>, int16_t> style0;
    int sections2 = 0;
    for (const GlyphKern& g : pairsOf(diff)) {
        if (g.key == 0) style0[{g.first, g.second}] = g.value;
        // Despite its name this counts the pairs under key 2, not sections. The table supplies one
        // of them, H-I, so anything above 1 comes from cancelled pairs of the font.
        sections2 += g.key == 2;
    }
    EXPECT_EQ(style0.count({glyph('A'), glyph('V')}), 0u) << "equal to the font's own pair";
    EXPECT_EQ((style0[{glyph('T'), glyph('o')}]), own('T', 'o') + 40) << "a different value stays";
    EXPECT_EQ((style0[{glyph('H'), glyph('H')}]), 25);
    // The count has to be checked before the value is read: operator[] on the map inserts a
    // missing pair with value 0, which would look just like a cancelled one.
    ASSERT_EQ(style0.count({glyph('L'), glyph('T')}), 1u);
    EXPECT_EQ((style0[{glyph('L'), glyph('T')}]), 0) << "the font's pair missing from the table is cancelled";
    EXPECT_GT(sections2, 1) << "the italic face's own pairs are cancelled too";

    KerningTableUpdater current;
    // The expectation that follows holds only for a font with this feature, so that is established
    // first.
    EXPECT_TRUE(object_->hasLayoutFeature(fourCC("latn"), fourCC("DFLT"), fourCC("kern")));
    Handle kept = toFormat70AgainstFont(current, table, dejavu_, true);
    EXPECT_EQ(pairsOf(kept).size(), 4u) << "a font with a 'kern' feature keeps the plain conversion";
    for (Handle h : {table, plain, diff, kept}) HandleDispose(h);
}

TEST_F(KerningTest, ToCharacterFormatMapsGlyphsBackAndChecksUnits) {
    Fixed zero = object_->advanceWidth(glyph('0'));
    Handle table = format70Table({{0, {{glyph('A'), glyph('W'), 200, 0, 0}, {glyph(' '), glyph('A'), 200, 0, 0}}},
                                  {3, {{glyph('V'), glyph('a'), -400, 0, 0}}}});
    KerningTableUpdater u;
    Handle chars = toCharacterFormat(u, table, dejavu_, false, true);
    ASSERT_TRUE(chars);
    EXPECT_TRUE(writeSeed("character-kerning", chars));
    std::vector<CharacterKern> pairs;
    std::vector<int16_t> styles;
    ASSERT_TRUE(readCharacterKerning(*chars, HandleSize(chars), &pairs, &styles));
    ASSERT_EQ(styles, (std::vector<int16_t>{0, 3}));
    ASSERT_EQ(pairs.size(), 2u) << "the pair with the space is refused";
    // The table stores whole kern units turned back into font units, so the expected value is not
    // simply 200. validCharacterPair overwrites v with the value it keeps, and the converted pair
    // must match that.
    int32_t v = 200;
    ASSERT_TRUE(validCharacterPair('A', 'W', &v, false, zero));
    EXPECT_EQ(pairs[0].first, 'A');
    EXPECT_EQ(pairs[0].value, v);
    EXPECT_EQ(pairs[1].first, 'V');
    EXPECT_EQ(pairs[1].style, 3);
    // A table already in the character format gives a null handle, the mirror of what toFormat70
    // does with format 70.
    EXPECT_EQ(toCharacterFormat(u, chars, dejavu_, false, true), Handle());
    HandleDispose(table);
    HandleDispose(chars);
}

TEST(KerningUnits, ValidPairsRoundAndClamp) {
    Fixed zero = 0x6000;  // the zero's advance, in the font's units as the tables store them
    struct Case {
        int32_t first, second, value;
        bool allowSpace, valid;
        // 0 here means that only the validity is checked. The kept value is compared just for the
        // case that is clamped to 100.
        int32_t kernUnits;  // of the value kept
        const char* why;
    } cases[] = {
        {32, 65, 100, false, false, 0, "the space refused"},
        {32, 65, 100, true, true, 0, "the space allowed"},
        {65, 0, 100, true, false, 0, "a zero character"},
        {65, 86, 1, true, false, 0, "rounds to 0 kern units"},
        {65, 86, 20000, true, true, 100, "clamped to 100"},
        {65, 86, 0x8000 | 300, true, true, 0, "sign and magnitude"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Works on a copy because the call rewrites the value it is given.
        int32_t v = c.value;
        EXPECT_EQ(validCharacterPair(c.first, c.second, &v, c.allowSpace, zero), c.valid);
        if (c.kernUnits) { EXPECT_EQ(v, kernUnitsToFontUnits(c.kernUnits, zero)); }
    }
    // 0x8000 | 300 is 33068 as a plain number, but bit 15 is the sign and the rest the magnitude,
    // so it must convert like -300.
    EXPECT_EQ(fontUnitsToKernUnits(0x8000 | 300, zero), -fontUnitsToKernUnits(300, zero));
}

TEST(KerningChecksums, FollowTheirWords) {
    Handle none = characterTable({});
    // The count word at the front is not summed, so a table with no styles gives 0.
    EXPECT_EQ(characterKerningChecksum(none), 0u);
    Handle one = characterTable({{1, {{'A', 'V', -5}}}});
    uint32_t want = 0;
    // Each 32-bit word is added and the sum then rotated left by one. The style header 0x00010001
    // gives 0x00020002; adding the pair word 0xFFFB5641 gives 0xFFFD5643, which rotates to
    // 0xFFFAAC87.
    for (uint32_t w : {uint32_t(1 | 1 << 16), uint32_t('A' | 'V' << 8 | uint32_t(uint16_t(-5)) << 16)})
        want = std::rotl(want + w, 1);
    EXPECT_EQ(characterKerningChecksum(one), want);
    Handle f70 = format70Table({{2, {{7, 9, -3, 4, 0xFFFF}}}});
    uint32_t h = std::rotl(uint32_t(70 | 1 << 16), 1);
    h = std::rotl(h + (1 + (2u << 16)), 1);
    h = std::rotl(h + 1, 1);
    // Adding 0 looks idle, but the rotation still changes the sum, so this word of the subtable
    // header can't be skipped.
    h = std::rotl(h + 0, 1);
    h = std::rotl(h + 7, 1);
    h = std::rotl(h + 9, 1);
    // The two halves are added, not joined with OR. -3 is extended to 32 bits as 0xFFFFFFFD, and
    // adding 0x00040000 wraps to 0x0003FFFD, so the negative value lowers the upper half by one.
    h = std::rotl(h + uint32_t(-3) + (4u << 16), 1);
    EXPECT_EQ(format70KerningChecksum(f70), h) << "the reserved word is not counted";
    uint32_t out = 0;
    EXPECT_EQ(kerningTableChecksum(f70, &out), 0);
    EXPECT_EQ(out, h);
    // A missing table and a missing result pointer have return codes of their own, 4 and 5.
    EXPECT_EQ(kerningTableChecksum(Handle(), &out), 4);
    EXPECT_EQ(kerningTableChecksum(f70, nullptr), 5);
    // Counts that run past the end: no checksum, no section, no pairs.
    HandleSetSize(f70, HandleSize(f70) - 1);
    EXPECT_EQ(format70KerningChecksum(f70), 0u);
    // The reader accepts a null list and then only reports whether the table is well formed. One
    // byte too few is enough for the last pair to run past the end.
    EXPECT_FALSE(readFormat70Kerning(*f70, HandleSize(f70), nullptr));
    for (Handle t : {none, one, f70}) HandleDispose(t);
}

// Two documents on the application's tables, whose 'KERN' table lives in a preferences
// file of the test's own.
class PairCacheTest : public KerningTest {
protected:
    void SetUp() override {
        KerningTest::SetUp();
        FileSpec fileSpec = folder_.fileSpec("Preferences");
        ResourceCreateFileSpec(fileSpec);
        prefs_ = ResourceOpenFileSpec(fileSpec, kFilePermissionReadWrite);
        ASSERT_GE(prefs_, 0);
        setFontTableFiles(prefs_, -1);
        Handle kern = format70Table({{0, {{glyph('A'), glyph('V'), -123, 0, 0}}}});
        kernId_ = ResourceUniqueId(kKerningResourceType);
        // The application's tables refer to a kerning table by its resource id, so the id drawn
        // here is the one stored in the tracking record below. A document with tables of its own
        // uses an entry number instead.
        ResourceAdd(kern, kKerningResourceType, kernId_, "DejaVu Sans");
        FontTableSet& app = appFontTables();
        app.fontNames = newFontNameList();
        insertFontName(app.fontNames, "DejaVu Sans", nullptr);
        TrackingRecord r{};
        r.sizes[0] = 12;
        r.tracks[0] = 50;
        r.kerningTable = kernId_;
        // Room for the single tracking record, which makes its index 0, the number the lookups are
        // expected to return.
        app.trackingRecords = HandleNew(24);
        writeRecord(r, *app.trackingRecords, false);
        app.trackingIndex = HandleNew(0);
        // The index is built from the font names, so the name list has to be filled before this.
        ASSERT_EQ(buildFontNumberIndex(app.fontNames, app.trackingIndex), noErr);
        // Document ids start at 1 and the array at 0. The registry is given the addresses of the
        // members, which is why TearDown unregisters both before the fixture is destroyed.
        for (int32_t id : {1, 2}) registerDocumentFontTables(id, &documents_[id - 1]);
    }
    void TearDown() override {
        for (int32_t id : {1, 2}) unregisterDocumentFontTables(id);
        clearAppFontTables();
        ResourceCloseFile(prefs_);
        KerningTest::TearDown();
    }
    KerningPairCache& cache() { return *fontService().kerningPairs(); }

    int16_t prefs_ = -1;
    int16_t kernId_ = 0;
    FontTableSet documents_[2];
};

TEST_F(PairCacheTest, DocumentsShareTheApplicationsPairTables) {
    KerningLookup a = cache().lookupFontKerning(1, dejavu_, 0);
    // 4 & 3 is 0, so this asks for the same plain style as the lookup above and must find the same
    // pair table.
    KerningLookup b = cache().lookupFontKerning(2, dejavu_, 4);  // only the low two bits count
    ASSERT_NE(a.pairTable, 0);
    EXPECT_EQ(a.pairTable, b.pairTable);
    EXPECT_EQ(a.tracking.record, 0);
    EXPECT_EQ(cache().lookupFontKerning(1, dejavu_, 1).pairTable, 0) << "no section for bold";
    // This font is not in the application's name list, so it has no tracking record, shown as -1.
    EXPECT_EQ(cache().lookupFontKerning(1, font("Liberation Sans"), 0).tracking.record, -1);

    KerningPairTable* t = cache().acquirePairTable(a.pairTable);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->loaded());
    int16_t v = 0, v2 = 0;
    EXPECT_TRUE(t->find(false, glyph('A'), glyph('V'), &v, &v2));
    EXPECT_EQ(v, -123);
    // A second use of the same table. The first release may only lower the count, and the data is
    // unloaded when the last use ends.
    cache().acquirePairTable(a.pairTable);
    cache().releasePairTable(a.pairTable);
    EXPECT_TRUE(t->loaded());
    cache().releasePairTable(a.pairTable);
    EXPECT_FALSE(t->loaded());

    // Purging one document keeps the table the other (and the shared key) still names.
    cache().purgeDocumentKerning(1);
    EXPECT_EQ(cache().useCount(a.pairTable), 0);
    EXPECT_EQ(cache().lookupFontKerning(2, dejavu_, 0).pairTable, a.pairTable);
    KerningPairTable* again = cache().acquirePairTable(a.pairTable);
    ASSERT_NE(again, nullptr);
    // -1 purges for all documents at once. The table acquired just above is still in use and has
    // to stay.
    cache().purgeDocumentKerning(-1);
    EXPECT_NE(cache().acquirePairTable(a.pairTable), nullptr) << "a table in use survives every purge";
    // Two releases, since the acquire inside the expectation counted as a use of its own.
    cache().releasePairTable(a.pairTable);
    cache().releasePairTable(a.pairTable);
}

TEST_F(PairCacheTest, RecordsOfADocumentKernThroughItsTable) {
    FontDocumentSettings d;
    d.documentId = 1;
    d.flagWord = 1 << 8;  // automatic kerning
    // The threshold of 4 lies below the size of 12 set below, so automatic kerning applies to this
    // text.
    d.autoKernAbove = 4 << 16;
    FontCharacterAttributes a;
    a.font = dejavu_;
    a.size = 12 << 16;
    FontStyleRecord r(d, a, 0, 0);
    EXPECT_NE(r.kerningTable, 0);
    // The track value 50 counts in hundredths: (50 << 16) / 100 is 32768, or 0.5 in 16.16.
    EXPECT_EQ(r.tracking, (50 << 16) / 100);
    FontEntryHolder holder(r);
    ASSERT_NE(holder.entry(), nullptr);
    ASSERT_NE(holder.entry()->kerningTable(), nullptr);
    Fixed h = 0, v = 0;
    ASSERT_TRUE(holder.entry()->pairKerning(glyph('A'), glyph('V'), 0, &h, &v, true));
    // The size 12 << 16 shifted right by 11 is 384; times -123 is -47232, and halved it is -23616,
    // about -0.36 in 16.16. The product is formed in 64 bits so that larger sizes do not overflow.
    EXPECT_EQ(h, Fixed((int64_t(12 << 16 >> 11) * -123) >> 1)) << "the table's value, not the font's";
    // The entry holds its pair table for as long as the holder keeps the entry, which shows as one
    // use.
    EXPECT_EQ(cache().useCount(r.kerningTable), 1);
    holder.release();
}

TEST_F(PairCacheTest, AReplacedTableLeavesPairTablesInUseIntact) {
    // The document has tables of its own: entry 1 of its kerning list.
    FontTableSet& doc = documents_[0];
    // Sends the lookups of this document to its own lists instead of the application's.
    doc.ownTables = true;
    doc.fontNames = newFontNameList();
    insertFontName(doc.fontNames, "DejaVu Sans", nullptr);
    TrackingRecord r{};
    // Names entry 1 of the kerning list before that entry exists. The save below has to return
    // exactly id 1 for the two to meet.
    r.kerningTable = 1;
    doc.trackingRecords = HandleNew(24);
    writeRecord(r, *doc.trackingRecords, false);
    doc.trackingIndex = HandleNew(0);
    ASSERT_EQ(buildDocumentTrackingIndex(doc), noErr);
    doc.kerningList = HandleNew(0);
    int32_t id = 0;
    // The list takes over the handle, so the test keeps no copy to dispose of here.
    ASSERT_EQ(saveKerningTable(1, format70Table({{0, {{glyph('T'), glyph('o'), 77, 0, 0}}}}), "", &id), 0);
    ASSERT_EQ(id, 1);

    KerningLookup before = cache().lookupFontKerning(1, dejavu_, 0);
    ASSERT_NE(before.pairTable, 0);
    KerningPairTable* held = cache().acquirePairTable(before.pairTable);
    ASSERT_NE(held, nullptr);
    // Replaced on purpose while a pair table built from the old data is still held.
    EXPECT_EQ(replaceKerningTable(1, format70Table({{0, {{glyph('T'), glyph('o'), -9, 0, 0}}}}), 1), 0);
    int16_t v = 0;
    // Called on the table directly, past the cache and its use count, to force a fresh read while
    // the table is in use.
    held->unload();
    held->load();  // reads its own copy; the replaced table is gone
    EXPECT_TRUE(held->find(false, glyph('T'), glyph('o'), &v, nullptr));
    EXPECT_EQ(v, 77);
    KerningLookup after = cache().lookupFontKerning(1, dejavu_, 0);
    EXPECT_NE(after.pairTable, before.pairTable) << "the replaced table's pair tables are dropped";
    KerningPairTable* fresh = cache().acquirePairTable(after.pairTable);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->find(false, glyph('T'), glyph('o'), &v, nullptr));
    EXPECT_EQ(v, -9);
    cache().releasePairTable(after.pairTable);
    // With the last use gone, the purge that follows can remove the old table, and its id then
    // leads nowhere.
    cache().releasePairTable(before.pairTable);
    cache().purgeDocumentKerning(1);
    EXPECT_EQ(cache().acquirePairTable(before.pairTable), nullptr);

    // The document pass: a table already in format 70 gives no conversion and stays.
    Handle kept;
    ASSERT_EQ(getKerningTable(1, 1, &kept), 0);
    convertKerningTables(1, 0, 13);
    Handle now;
    getKerningTable(1, 1, &now);
    // The same handle, not just equal contents, shows that the entry was left untouched.
    EXPECT_EQ(now, kept);
    // To the character format and back to format 70, with the checksums stored.
    convertKerningTables(1, 1, 12);
    // Each conversion puts a new table in the entry, so the handle has to be fetched again after
    // every call.
    getKerningTable(1, 1, &now);
    ASSERT_TRUE(now);
    EXPECT_FALSE(isFormat70(now));
    // readRecord returns a copy, so the tracking record must be read anew after each conversion to
    // see the stored checksum.
    TrackingRecord stored = readRecord<TrackingRecord>(*doc.trackingRecords, false);
    EXPECT_EQ(stored.kerningChecksum, characterKerningChecksum(now));
    // The kerning checksum is part of the tracking records, so a new one there makes the checksum
    // over the records out of date as well. Both have to be renewed in this order.
    EXPECT_EQ(doc.trackingChecksum, trackingChecksum(doc.trackingRecords));
    convertKerningTables(1, 0, 12);
    getKerningTable(1, 1, &now);
    EXPECT_TRUE(isFormat70(now));
    stored = readRecord<TrackingRecord>(*doc.trackingRecords, false);
    EXPECT_EQ(stored.kerningChecksum, format70KerningChecksum(now));

    // A document's free entry is reused.
    KerningTableEntry e = readRecord<KerningTableEntry>(*doc.kerningList, false);
    // Frees the entry by hand: mark it, dispose of its table, clear the reference and write the
    // record back. Without the last step the list would still point at a disposed table.
    e.flags = kKerningEntryFree;
    HandleDispose(Handle::fromRef(e.table));
    e.table = 0;
    writeRecord(e, *doc.kerningList, false);
    ASSERT_EQ(saveKerningTable(1, format70Table({}), "", &id), 0);
    // Getting 1 again, not 2, shows that the free entry was taken instead of a new one being
    // added.
    EXPECT_EQ(id, 1);
    ASSERT_EQ(getKerningTable(1, 1, &now), 0);
    // The list only holds a reference to the table, so disposing of the list would not free it.
    // The table goes first.
    HandleDispose(now);
    for (Handle h : {doc.fontNames, doc.trackingRecords, doc.trackingIndex, doc.kerningList}) HandleDispose(h);
}

TEST_F(PairCacheTest, AddOnEntriesCheckTheirArguments) {
    FontTableSet& doc = documents_[1];
    doc.ownTables = true;
    // An empty list makes entry 1 unknown, which the unlock case below relies on.
    doc.kerningList = HandleNew(0);
    Handle table = format70Table({});
    Handle out;
    int32_t id = 0;
    struct Case {
        int32_t got, want;
        const char* why;
    } cases[] = {
        {getKerningTable(-1, 1, &out), 4, "no document"},
        {getKerningTable(2, 1, nullptr), 6, "no result"},
        {getKerningTable(2, 0, &out), 12, "an id below 1"},
        {saveKerningTable(2, Handle(), "", &id), 5, "no table"},
        {replaceKerningTable(2, table, -1), 6, "a negative id"},
        {lockKerningTable(2, nullptr, 1), 5, "no table pointer"},
        {unlockKerningTable(2, table, 1), 12, "no such entry"},
        {kerningTableOfFont(2, dejavu_, &out), 12, "no tracking record"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.why;
    ASSERT_EQ(saveKerningTable(2, table, "", &id), 0);
    // Locking both hands out the entry's table and sets the flag in its record. Unlocking is given
    // the same table and id to clear it.
    ASSERT_EQ(lockKerningTable(2, &out, id), 0);
    EXPECT_EQ(out, table);
    EXPECT_TRUE(readRecord<KerningTableEntry>(*doc.kerningList, false).flags & kKerningEntryLocked);
    ASSERT_EQ(unlockKerningTable(2, table, id), 0);
    EXPECT_FALSE(readRecord<KerningTableEntry>(*doc.kerningList, false).flags & kKerningEntryLocked);
    // A null handle empties the entry without removing it: the id stays valid and a later get
    // succeeds with a null table, unlike an unknown id, which gives 12.
    ASSERT_EQ(replaceKerningTable(2, Handle(), id), 0) << "the entry's table is disposed";
    EXPECT_EQ(getKerningTable(2, id, &out), 0);
    EXPECT_EQ(out, Handle());
    HandleDispose(doc.kerningList);
}

}  // namespace
