// The font cache: use counts, the current entry, eviction of unused entries only, holders,
// failed fonts, and the tracking of records.
#include <gtest/gtest.h>

#include <vector>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "fonts/tests/test_fonts.h"
#include "fonts/text_state_cache.h"

namespace {

using FontCacheTest = FontServiceTest;

// Acquires and releases font entries by style record and reads back the use counts, the entry
// count and which records the cache still holds. A record serves as the key, so a release has to
// pass one equal to that of the acquire. The current entry is reached through the shared
// composition text state and holds a use of its own. Failed fonts, purging and a reset of the
// service go through the same calls, while the tracking interpolation is checked on its own with
// small tables.
FontStyleRecord sized(int16_t font, int32_t points) {
    FontStyleRecord r(font, 0);
    // Sizes are 16.16 fixed point: 12 points become 12 << 16 = 786432.
    r.size = points << 16;
    return r;
}

// Makes the record's entry the current one through the text state.
FontCacheEntry* makeCurrent(int16_t font, Fixed size) {
    CompositionTextState& ts = compositionTextState();
    // The text state must be open, since at nesting 0 the selection below does nothing and the old
    // current entry would be returned.
    ts.nesting = 1;
    ts.attributes.font = font;
    ts.attributes.size = size;
    selectTextStateFont();
    return currentFontEntry;
}

TEST_F(FontCacheTest, TheCurrentEntryIsCountedWhenAcquiredAndSurvivesItsChange) {
    int16_t dejavu = font("DejaVu Sans");
    FontCacheEntry* current = makeCurrent(dejavu, 12 << 16);
    ASSERT_NE(current, nullptr);
    FontStyleRecord key = current->record();
    EXPECT_EQ(fontService().cache()->useCount(key), 1) << "the current entry holds one use";

    FontCacheEntry* kept = acquireFontEntry(key);
    EXPECT_EQ(kept, current);
    EXPECT_EQ(fontService().cache()->useCount(key), 2);

    // The current entry moves on and 40 other records pass through the cache: the entry
    // the caller kept must stay alive (ASan sees a use after free otherwise).
    makeCurrent(dejavu, 13 << 16);
    EXPECT_EQ(fontService().cache()->useCount(key), 1);
    // Sizes 20 to 59 are more records than the 32 the cache keeps, so an entry without a use would
    // be pushed out here.
    for (int i = 0; i < 40; ++i) {
        FontStyleRecord r = sized(dejavu, 20 + i);
        acquireFontEntry(r);
        releaseFontEntry(r);
    }
    ASSERT_TRUE(fontService().cache()->holds(key));
    EXPECT_GT(kept->characterWidth('A'), 0);
    releaseFontEntry(key);
    EXPECT_EQ(fontService().cache()->useCount(key), 0);

    // Selecting the current record again changes no count.
    FontCacheEntry* now = currentFontEntry;
    FontStyleRecord nowKey = now->record();
    // The same font and size give an equal record. A selection that acquired again without giving
    // back the old use would leave a count of 2.
    makeCurrent(dejavu, 13 << 16);
    EXPECT_EQ(currentFontEntry, now);
    EXPECT_EQ(fontService().cache()->useCount(nowKey), 1);
}

TEST_F(FontCacheTest, HeldEntriesAreNeverEvicted) {
    int16_t f = font("Liberation Serif");
    std::vector<FontCacheEntry*> held;
    // Sizes 6 to 38 make 33 entries, one over the limit of 32, and each still has its use when the
    // next is built.
    for (int i = 0; i < 33; ++i) held.push_back(acquireFontEntry(sized(f, 6 + i)));
    EXPECT_EQ(fontService().cache()->entryCount(), 33) << "eviction skips entries in use";
    for (int i = 0; i < 33; ++i) {
        ASSERT_NE(held[size_t(i)], nullptr);
        // The unary plus hands the macro a copy of the value, so no reference is bound to the
        // field itself.
        EXPECT_EQ(+held[size_t(i)]->metrics().nominalSize, (6 + i) << 16);
    }
    for (int i = 0; i < 33; ++i) releaseFontEntry(sized(f, 6 + i));
    // The next acquire evicts down to the limit: the least recently used goes first.
    acquireFontEntry(sized(f, 100));
    // The 33 released entries and the new one make 34, so two have to go: sizes 6 and 7, the first
    // acquired. Size 8 is then the oldest one left.
    EXPECT_EQ(fontService().cache()->entryCount(), 32);
    EXPECT_FALSE(fontService().cache()->holds(sized(f, 6)));
    EXPECT_FALSE(fontService().cache()->holds(sized(f, 7)));
    EXPECT_TRUE(fontService().cache()->holds(sized(f, 8)));
    releaseFontEntry(sized(f, 100));
}

TEST_F(FontCacheTest, FortyReleasedRecordsLeaveTheThirtyTwoLatest) {
    int16_t f = font("DejaVu Serif");
    for (int i = 0; i < 40; ++i) {
        acquireFontEntry(sized(f, 10 + i));
        releaseFontEntry(sized(f, 10 + i));
    }
    EXPECT_EQ(fontService().cache()->entryCount(), 32);
    // Sizes 10 to 49 went through, so the first eight, 10 to 17, are gone and 18 to 49 remain.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(fontService().cache()->holds(sized(f, 10 + i)), i >= 8) << i;
    // A hit on an older entry moves it to the front, so it outlives newer ones.
    acquireFontEntry(sized(f, 18));
    releaseFontEntry(sized(f, 18));
    acquireFontEntry(sized(f, 60));
    releaseFontEntry(sized(f, 60));
    // Size 18 was the oldest of the 32 until the hit. That left 19 as the oldest, so the new size
    // 60 pushed out 19 instead.
    EXPECT_TRUE(fontService().cache()->holds(sized(f, 18)));
    EXPECT_FALSE(fontService().cache()->holds(sized(f, 19)));
}

TEST_F(FontCacheTest, HoldersReleaseOnceByHandOrAtScopeEnd) {
    FontStyleRecord r = sized(font("Liberation Sans"), 11);
    {
        FontEntryHolder holder(r);
        ASSERT_NE(holder.entry(), nullptr);
        EXPECT_EQ(fontService().cache()->useCount(r), 1);
        holder.release();
        EXPECT_TRUE(holder.released());
        EXPECT_EQ(fontService().cache()->useCount(r), 0);
        acquireFontEntry(r);  // someone else's use, which the holder's destructor must not take
    }
    // The one use left is the one taken by hand inside the scope. A second release from the
    // destructor would have brought it to 0.
    EXPECT_EQ(fontService().cache()->useCount(r), 1);
    releaseFontEntry(r);
    {
        FontEntryHolder holder(r);
        EXPECT_EQ(fontService().cache()->useCount(r), 1);
    }
    EXPECT_EQ(fontService().cache()->useCount(r), 0);
}

TEST_F(FontCacheTest, UnknownFontsFallBackAndUnbuildableOnesStayNull) {
    // An unknown font number takes the default font inside the entry.
    FontStyleRecord unknown = sized(9999, 12);
    FontCacheEntry* e = acquireFontEntry(unknown);
    ASSERT_NE(e, nullptr);
    // The entry's own record names the default font, not 9999, so the release below passes the
    // record that was asked for.
    EXPECT_EQ(e->record().font, fontService().ResolveDefaultObject());
    releaseFontEntry(unknown);

    // A size no face can be had at fails for the font and the default: null, the key kept,
    // the text state untouched, and the second acquire builds nothing.
    FontStyleRecord good = sized(font("DejaVu Sans"), 12);
    acquireFontEntry(good);
    // Read after a good acquire and compared after the failed one, so a failure that wrote its
    // metrics into the text state would show.
    Fixed before = compositionTextState().metrics.ascent;
    FontStyleRecord bad = sized(font("DejaVu Sans"), 12);
    bad.size = -(12 << 16);
    EXPECT_EQ(acquireFontEntry(bad), nullptr);
    EXPECT_TRUE(fontService().cache()->holds(bad));
    EXPECT_EQ(+compositionTextState().metrics.ascent, before);
    // The failed key is already counted here, so the second acquire has to be answered from it
    // without adding an entry.
    int32_t entries = fontService().cache()->entryCount();
    EXPECT_EQ(acquireFontEntry(bad), nullptr);
    EXPECT_EQ(fontService().cache()->entryCount(), entries);
    // A null answer takes no use, which is why the failed acquires have no matching releases.
    EXPECT_EQ(fontService().cache()->useCount(bad), 0);
    {
        // For a failed record the holder ends with the default font in its record and still no
        // entry, so entry() has to be checked before use.
        FontEntryHolder holder(bad);
        EXPECT_EQ(holder.entry(), nullptr) << "the default font fails at that size too";
        EXPECT_EQ(holder.record().font, fontService().ResolveDefaultObject());
    }
    EXPECT_EQ(fontService().cache()->useCount(good), 1);
    releaseFontEntry(good);
}

TEST_F(FontCacheTest, PurgingFreesUnusedAndFailedEntriesOnly) {
    const int16_t f = font("DejaVu Sans");
    FontStyleRecord held = sized(f, 11), unused = sized(f, 13), failed = sized(f, 12);
    failed.size = -(12 << 16);
    // Four different keys are in play: 14 is current, 11 held, 13 released and 12 negative, which
    // cannot be built. The purge must keep the first two and drop the others.
    FontCacheEntry* current = makeCurrent(f, 14 << 16);
    ASSERT_NE(current, nullptr);
    ASSERT_NE(acquireFontEntry(held), nullptr);
    ASSERT_NE(acquireFontEntry(unused), nullptr);
    releaseFontEntry(unused);
    EXPECT_EQ(acquireFontEntry(failed), nullptr);
    FontCache* cache = fontService().cache();
    ASSERT_TRUE(cache->holds(unused));
    ASSERT_TRUE(cache->holds(failed));

    cache->purgeUnused();
    EXPECT_FALSE(cache->holds(unused));
    EXPECT_FALSE(cache->holds(failed)) << "a failed record is tried again on its next acquire";
    EXPECT_EQ(cache->useCount(held), 1);
    EXPECT_EQ(currentFontEntry, current) << "the current entry holds its use";
    EXPECT_EQ(+current->record().size, 14 << 16);
    releaseFontEntry(held);
    cache->purgeUnused();
    // With its use given back, the held entry goes in the second purge and the current one is left
    // alone.
    EXPECT_EQ(cache->entryCount(), 1);
}

TEST_F(FontCacheTest, RecordsCompareEveryByte) {
    FontStyleRecord a(3, 1), b(3, 1);
    EXPECT_EQ(a, b);
    FontStyleRecord c{FontStyleRecord::Uncleared{}};
    // The fill gives every byte a known value, then the bytes ahead of reserved1 are copied from
    // a. The two records thus differ only from reserved1 on, and must still be unequal.
    std::memset(static_cast<void*>(&c), 0x5A, sizeof c);
    std::memcpy(static_cast<void*>(&c), &a, offsetof(FontStyleRecord, reserved1));
    EXPECT_NE(a, c) << "a record not cleared is another key";
    FontStyleRecord d(3, 1);
    d.tracking = 1;
    // Both directions are checked because a key order has to be strict: one field of 1 against 0
    // puts a before d and never the reverse.
    EXPECT_TRUE(a < d);
    EXPECT_FALSE(d < a);
}

TEST_F(FontCacheTest, ResetForgetsTheCurrentEntryAndBuildsAnew) {
    FontCacheEntry* before = makeCurrent(font("DejaVu Sans"), 12 << 16);
    ASSERT_NE(before, nullptr);
    resetFontService();
    EXPECT_EQ(currentFontEntry, nullptr);
    EXPECT_EQ(fontService().cache()->entryCount(), 0);
    EXPECT_NE(makeCurrent(font("DejaVu Sans"), 12 << 16), nullptr);
    // Closed only after makeCurrent, which opens the state again. Were the selection to run, size
    // 30 would need a new entry and raise the count.
    compositionTextState().nesting = 0;
    int32_t n = fontService().cache()->entryCount();
    compositionTextState().attributes.size = 30 << 16;
    selectTextStateFont();
    EXPECT_EQ(fontService().cache()->entryCount(), n) << "a closed text state selects nothing";
}

TEST(TrackingAmount, InterpolatesBetweenItsSizes) {
    // A zero ends the size table, and the value at the same index belongs to each size, in
    // hundredths. Between 12 and 24, size 18 gives 0 + (-10 - 0) * 6 / 12 = -5, that is -(5 << 16)
    // / 100 = -3276.
    const uint8_t sizes[4] = {6, 12, 24, 0};
    const int8_t values[4] = {10, 0, -10, 0};
    struct Case {
        // Magnification is 16.16 too, with 0 meaning none: 0x20000 is 2, so 9 becomes 18, and 400
        // becomes 800, which is cut to 720.
        Fixed size, magnification, want;
        const char* why;
    } cases[] = {
        {6 << 16, 0, (10 << 16) / 100, "at the first size"},
        {4 << 16, 0, (10 << 16) / 100, "below the first size"},
        {18 << 16, 0, -(5 << 16) / 100, "halfway between 12 and 24"},
        {30 << 16, 0, -(10 << 16) / 100, "past the last size"},
        {9 << 16, 0x20000, -(5 << 16) / 100, "magnified to 18"},
        {400 << 16, 0x20000, -(10 << 16) / 100, "capped at 720"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(trackingAmount(sizes, values, c.size, c.magnification), c.want);
    }
    // A zero in the first place makes the table empty, so the 12 behind it is not looked at and
    // the amount is 0.
    const uint8_t none[4] = {0, 12, 0, 0};
    EXPECT_EQ(trackingAmount(none, values, 12 << 16, 0), 0);
    EXPECT_EQ(magnifiedSize(400 << 16, 0x20000), kMaxMagnifiedSize);
    EXPECT_EQ(magnifiedSize(12 << 16, 0), 12 << 16);
}

}  // namespace

TEST_F(FontCacheTest, AFontIsFoundByItsFamilyNameInAnyCase) {
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    // A name not found answers 0, so without this check the comparisons below could pass with 0 on
    // both sides.
    ASSERT_GT(sans, 0);
    EXPECT_EQ(FontServiceFindFont("DejaVu Sans"), sans);
    EXPECT_EQ(FontServiceFindFont("dejavu SANS"), sans);
    EXPECT_EQ(FontServiceFindFont("No Such Family"), 0);
    EXPECT_EQ(FontServiceFindFont(""), 0);
}
