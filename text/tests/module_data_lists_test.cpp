/*
 * Tests lists of per-module data entries, first on their own and then attached to the runs of a
 * story. The list tests build their input through put, which hands a temporary entry to
 * setModuleDataEntry, and follow a list through editing, comparing and a round trip through a
 * stored form in two byte orders. The story tests intern such lists in the format tables and store
 * the result in the typing attributes, so that typed runs carry them. They then check how a text
 * range grows or splits when the entries of its runs have range flags.
 */
#include "text/stories/module_data_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileformat/block_document_file.h"
#include "fileformat/byte_order.h"
#include "fileformat/format_handler.h"
#include "text/tests/story_test_support.h"
#include "toolbox/api_error.h"
#include "toolbox/fuzz/seed_files.h"

namespace {

// The handle made here belongs to the caller, who has to dispose of it. It holds the characters
// without the closing zero byte, so "ten" gives 3 bytes. Without a data string the entry's data
// field keeps its default.
ModuleDataEntry entryOf(uint32_t moduleId, uint16_t flags, uint32_t value, const char* data = nullptr) {
    ModuleDataEntry e;
    e.moduleId = moduleId;
    e.flags = flags;
    e.value = value;
    if (data) {
        Handle h = HandleNew(int32_t(std::strlen(data)));
        std::memcpy(*h, data, std::strlen(data));
        e.data = h.ref();
    }
    return e;
}

// Sets the entry into the list, which takes its own copy of the data.
void put(ModuleDataList& list, uint32_t moduleId, uint16_t flags, uint32_t value, const char* data = nullptr) {
    // A failed ASSERT here returns from put alone: the test is marked as failed but its body goes
    // on with a list that lacks the entry.
    ModuleDataEntry e = entryOf(moduleId, flags, value, data);
    ASSERT_EQ(setModuleDataEntry(list, e), noErr);
    HandleDispose(Handle::fromRef(e.data));
}

TEST(ModuleDataLists, EntriesAreSetFoundCopiedRemovedAndCompared) {
    ModuleDataList list;
    put(list, 10, 1, 100, "ten");
    put(list, 20, 2 | kModuleEntryRange, 200);
    put(list, 30, kModuleEntryComposition, 300, "thirty");
    ASSERT_EQ(list.count(), 3u);
    int32_t index = -1;
    // The search id is 32 bits wide, so 0xFFFFFFFF is the -1 that the message speaks of. The index
    // starts at -1 to show that the call writes it.
    EXPECT_TRUE(findModuleDataEntry(&list, 0xFFFFFFFF, &index));
    EXPECT_EQ(index, 0) << "-1 takes the first entry";
    EXPECT_TRUE(findModuleDataEntry(&list, 30, &index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(findModuleDataEntry(&list, 99, &index));
    EXPECT_FALSE(findModuleDataEntry(nullptr, 10, &index));

    struct FlagCase { int32_t index; uint16_t mask; bool want; };
    // A mask matches when each of its bits is set, not just one. Entry 1 holds 2 and the range
    // flag: mask 6 (4 and 2) matches, mask 5 (4 and 1) fails because bit 1 is missing. Index -1
    // and index 3, one past the last entry, answer false.
    for (const FlagCase& c : {FlagCase{1, 4, true}, FlagCase{1, 6, true}, FlagCase{1, 5, false},
                              FlagCase{2, 8, true}, FlagCase{-1, 1, false}, FlagCase{3, 1, false}}) {
        // Index and mask share one number in a failure message: index 1 with mask 6 shows as 106.
        SCOPED_TRACE(c.index * 100 + c.mask);
        EXPECT_EQ(moduleDataEntryHasFlags(list, c.index, c.mask), c.want);
    }

    // A set with an active kind replaces the module's entry; without one it removes it.
    put(list, 20, 1, 201);
    // The replacement keeps its place, so module 20 is still at index 1 and the count does not
    // grow.
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.entry(1).value, 201u);
    // The bit 0x10 is no active kind, so this set removes the entry. Removal through a set still
    // returns noErr, which put asserts, even for module 77 below, which has no entry.
    put(list, 20, 0x10, 0);
    EXPECT_EQ(list.count(), 2u);
    EXPECT_EQ(list.entry(1).moduleId, 30u) << "later entries move down";
    put(list, 77, 0x10, 0);
    EXPECT_EQ(list.count(), 2u) << "removing an absent module changes nothing";

    ModuleDataEntry out;
    // Two entries are left, so index 2 is the first one out of range. The next call has a valid
    // index but nowhere to write, and gets the same status.
    EXPECT_EQ(copyModuleDataEntry(list, 2, &out, true), apiStatusNotReady);
    EXPECT_EQ(copyModuleDataEntry(list, 0, nullptr, true), apiStatusNotReady);
    // With true as the last argument the copy carries a data handle of its own. The test owns that
    // handle and disposes of it, while the list keeps the original.
    ASSERT_EQ(copyModuleDataEntry(list, 1, &out, true), noErr);
    EXPECT_NE(out.data, list.entry(1).data) << "a duplicate of the data";
    EXPECT_TRUE(moduleDataEntriesEqual(out, list.entry(1)));
    HandleDispose(Handle::fromRef(out.data));
    EXPECT_EQ(removeModuleDataEntry(list, 5), apiStatusNotReady);
    EXPECT_EQ(replaceModuleDataEntry(list, out, -1), apiStatusNotReady);

    // Lists differing only in the bytes of one data handle differ; null data is equal.
    ModuleDataList a, b;
    // Both strings have three bytes and the other fields agree, so a comparison of sizes or fields
    // alone would call these lists equal.
    put(a, 1, 1, 5, "abc");
    put(b, 1, 1, 5, "abd");
    EXPECT_FALSE(moduleDataListsEqual(a, b));
    ModuleDataList c, d;
    put(c, 1, 1, 5);
    put(d, 1, 1, 5);
    EXPECT_TRUE(moduleDataListsEqual(c, d));
    EXPECT_TRUE(moduleDataListsEqual(ModuleDataList(), ModuleDataList()));
}

// The stored form written into a part of a document file and read back, in the file's
// own order and swapped as a big-endian writer would have left it.
TEST(ModuleDataLists, TheStoredFormComesBackThroughADocumentFileInBothOrders) {
    ModuleDataList list;
    // One entry with 7 bytes of data and one without any, so that the stored form has both kinds
    // of data length to bring back.
    put(list, 0x41424300, 1 | kModuleEntryRange | kModuleEntrySpanStart, 7, "payload");
    put(list, 0x58595A00, kModuleEntryComposition, 0x01020304);
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        // The number 70 is the version the list is packed for. The same number is given to the
        // reader below, which refuses 66.
        Handle packed = packModuleDataList(list, 70);
        ASSERT_TRUE(packed);
        if (order == kBigEndianOrder) {
            // Count, entries field by field, and each data length.
            uint8_t* b = *packed;
            // The count is read before it is swapped, because the loops below need it in the order
            // of this machine.
            uint32_t count;
            std::memcpy(&count, b, 4);
            // The word is moved with memcpy since its offset need not be a multiple of 4: after
            // two records and 7 bytes of data the walk stands at 36 + 4 + 7 = 47.
            auto swap32 = [&](size_t at) {
                uint32_t v;
                std::memcpy(&v, b + at, 4);
                v = __builtin_bswap32(v);
                std::memcpy(b + at, &v, 4);
            };
            swap32(0);
            for (uint32_t i = 0; i < count; ++i) {
                // A record mixes 16-bit and 32-bit fields, so it can't be swapped as a row of
                // 32-bit words. It is read unswapped and written back swapped, each field by its
                // own width, in a slot of 16 bytes.
                ModuleDataEntry e = readRecord<ModuleDataEntry>(b + 4 + i * 16, false);
                writeRecord(e, b + 4 + i * 16, true);
            }
            // The data blocks follow the records, each a length and then its bytes. The length is
            // fetched before the swap because the step to the next block depends on it; the data
            // bytes themselves stay as they are.
            for (size_t at = 4 + count * 16; at < size_t(HandleSize(packed));) {
                uint32_t length;
                std::memcpy(&length, b + at, 4);
                swap32(at);
                at += 4 + length;
            }
        }
        // The stored form behind the order byte is a seed of the list's fuzz target.
        std::vector<uint8_t> input{uint8_t(order == kBigEndianOrder ? 1 : 0)};
        input.insert(input.end(), *packed, *packed + HandleSize(packed));
        EXPECT_TRUE(writeSeedIfAsked("text/fuzz/seeds", "module_data_list_fuzzer",
                                     order == kBigEndianOrder ? "MM" : "II", input));
        Handle image = HandleNew(0);
        // The file is little-endian in both rounds. The order of the list inside the part is a
        // separate matter, told to readModuleDataList by its last argument.
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
        const int32_t part = file.newPartId();
        ASSERT_EQ(file.createPart(part, 1, true), noErr);
        ASSERT_EQ(file.writeHandle(part, packed, 0, 1), noErr);
        ASSERT_EQ(file.closePart(part), noErr);
        // The part is closed after writing and opened again, so the bytes are read back in a
        // second session on the part.
        ASSERT_EQ(file.openPart(part), noErr);
        Handle stored;
        ASSERT_EQ(file.readHandle(part, &stored, 1), noErr);
        ASSERT_EQ(file.closePart(part), noErr);

        ModuleDataList back;
        // The list starts with an entry that the stored form lacks. It shows that a refused read
        // leaves the old content, and that a good read replaces the content instead of adding to
        // it.
        put(back, 99, 1, 99);
        EXPECT_EQ(readModuleDataList(back, stored, 66, order), apiStatusNotReady) << "version 66";
        ASSERT_EQ(back.count(), 1u);
        ASSERT_EQ(readModuleDataList(back, stored, 70, order), noErr);
        EXPECT_TRUE(moduleDataListsEqual(back, list));
        EXPECT_EQ(back.entry(1).data, 0u) << "a length of 0 is no data";

        // Cut short anywhere, or with a count past the bytes: refused, the list kept.
        for (int32_t cut : {3, 20, 36, HandleSize(stored) - 1}) {
            SCOPED_TRACE(cut);
            // The assignment copies the handle, not its bytes. HandleDuplicate then puts a
            // separate block in its place; without it HandleSetSize would shorten the stored bytes
            // that the later cuts start from.
            Handle shortened = stored;
            ASSERT_EQ(HandleDuplicate(&shortened), noErr);
            HandleSetSize(shortened, cut);
            EXPECT_EQ(readModuleDataList(back, shortened, 70, order), apiStatusNotReady);
            EXPECT_TRUE(moduleDataListsEqual(back, list));
            HandleDispose(shortened);
        }
        HandleDispose(stored);
        HandleDispose(packed);
        HandleDispose(image);
    }
}

// Checks moduleDataContinues with the list of a run, the list of the run after it, and the place
// of the typing. The boundary lists differ in their value alone, 5 against 6, which is enough to
// stop the continuation at the end of a run.
TEST(ModuleDataLists, TextTypedAtABoundaryContinuesOnlyListsWhoseBoundaryEntriesMatch) {
    ModuleDataList plain, ranged, boundary, sameBoundary, otherBoundary;
    put(plain, 1, 1, 1);
    put(ranged, 1, kModuleEntryRange, 1);
    put(boundary, 1, 1 | kModuleEntryBoundaryMatch, 5);
    put(sameBoundary, 1, 1 | kModuleEntryBoundaryMatch, 5);
    put(otherBoundary, 1, 1 | kModuleEntryBoundaryMatch, 6);
    struct Case {
        const ModuleDataList* list;
        // The next run's list, or null where the case gives none.
        const ModuleDataList* other;
        int32_t place;
        bool want;
        const char* why;
    };
    const Case cases[] = {
        {&plain, nullptr, kPlaceRunEnd, true, "no special entries"},
        {&ranged, nullptr, kPlaceInsideRun, false, "a range entry never continues"},
        {&boundary, nullptr, kPlaceInsideRun, true, "inside a run a boundary entry continues"},
        {&boundary, nullptr, kPlaceTextEnd, false, "at the end of the text it does not"},
        {&boundary, &sameBoundary, kPlaceRunEnd, true, "the next run holds the same entry"},
        {&boundary, &otherBoundary, kPlaceRunEnd, false, "the next run's entry differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(moduleDataContinues(*c.list, c.other, c.place), c.want);
    }
}

TEST(ModuleDataLists, CountingUsedTableEntriesReadsTheFirstWordOfEach) {
    // The two words set are at bytes 0 and 24 of a cleared table of 32 bytes. They hold 2 and 1,
    // yet the result is 2 and not 3: a nonzero first word counts as one entry, whatever its value.
    Handle table = HandleNewClear(32);
    HandleAs<uint16_t>(table)[0] = 2;
    HandleAs<uint16_t>(table)[12] = 1;
    EXPECT_EQ(countUsedTableEntries(table), 2);
    EXPECT_EQ(countUsedTableEntries(nullptr), 0);
    HandleDispose(table);
}

// A story whose runs carry module lists: each run is typed with a font of its own and,
// when given, a list interned in the tables.
class ModuleRanges : public StoryFixture {
protected:
    // Appends the text at the end of the story. The differing font numbers keep neighbouring runs
    // apart even when they carry the same list. The list word is set to 0 when no list is given,
    // since the typing attributes could still hold the one from the call before.
    void type(Story* s, const char* text, int16_t font, const ModuleDataList* list) {
        s->typingAttributes().fontNumber = font;
        s->typingAttributes().words48[0] = list ? internFormatList(tables->formatRecords().handleLists(), *list) : 0;
        std::u16string t(text, text + std::strlen(text));
        insert(s, s->characterCount(), t);
    }
};

// The runs cover 0-2, 2-4, 4-6, 6-8 and 8-10, and the middle three share one range entry. Position
// 5 lies in "cc", so it moves back to 2 or on to 8, across the font changes between the joined
// runs.
TEST_F(ModuleRanges, PositionsWidenOverRunsThatOneRangeEntryJoins) {
    ModuleDataList joined;
    put(joined, 0x41424300, kModuleEntryRange | kModuleEntrySpanStart | kModuleEntrySpanEnd, 7);
    Story* s = makeStory();
    type(s, "aa", 1, nullptr);
    type(s, "bb", 2, &joined);
    type(s, "cc", 3, &joined);
    type(s, "dd", 4, &joined);
    type(s, "ee", 5, nullptr);
    ASSERT_EQ(s->characterRunCount(), 5);
    EXPECT_TRUE(findModuleDataEntryWithFlags(tables->formatRecords().handleLists(), 0, nullptr, kModuleEntryRange));
    EXPECT_EQ(extendOverRanges(5, s, false), 2) << "to the start of the first joined run";
    EXPECT_EQ(extendOverRanges(5, s, true), 8) << "to the end of the last";
    EXPECT_EQ(extendOverRanges(1, s, true), 1) << "a plain run stays";
    EXPECT_EQ(extendOverRanges(0, s, true), 0);
    // An empty range at 5 is widened too: its end moves to 8, as with extendOverRanges.
    int32_t from = 5, to = 5;
    EXPECT_TRUE(s->widenRangeForModules(&from, &to, true));
    EXPECT_EQ(to, 8);
    expectStoriesConsistent();
}

// The start piece is the run 2-4 and the end piece the run 6-8, with plain text between. The
// collector returns the pieces as separate ranges in text order and leaves 4-6 out, whichever
// piece the range began with.
TEST_F(ModuleRanges, DeletingOnePieceOfAModuleRangeTakesThePairedPieceToo) {
    ModuleDataList startPiece, endPiece;
    put(startPiece, 0x41424300, kModuleEntryRange | kModuleEntrySpanStart, 7);
    put(endPiece, 0x41424300, kModuleEntryRange | kModuleEntrySpanEnd, 7);
    Story* s = makeStory();
    type(s, "aa", 1, nullptr);
    type(s, "bb", 2, &startPiece);
    type(s, "cc", 3, nullptr);
    type(s, "dd", 4, &endPiece);
    type(s, "ee", 5, nullptr);
    using Pieces = std::vector<std::pair<int32_t, int32_t>>;
    struct Case { int32_t from, to; Pieces want; const char* why; };
    const Case cases[] = {
        {2, 4, {{2, 4}, {6, 8}}, "the first piece brings the last"},
        {6, 8, {{2, 4}, {6, 8}}, "and the last the first"},
        {2, 8, {{2, 8}}, "both pieces inside need nothing more"},
        {0, 1, {{0, 1}}, "plain text alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ModuleRangeCollector collector(s, c.from, c.to);
        Pieces out;
        collectModuleRanges(collector, out);
        EXPECT_EQ(out, c.want);
    }
    int32_t from = 2, to = 4;
    // In contrast to the collector this yields one unbroken range, so the plain run 4-6 is now
    // inside it.
    EXPECT_TRUE(widenRangeForModules(&from, &to, s));
    expectStoriesConsistent();
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 8) << "the range takes in runs until the span's end is inside";
}

// Pieces of two modules that pair with each other around the range: module A's start is
// inside, its end in a run that also holds module B's start, whose end lies in a run
// with another start of A. Each span is taken once and the walk ends.
TEST_F(ModuleRanges, PiecesThatPairInARingAreTakenOnce) {
    ModuleDataList startA, endAStartB, endBStartA;
    put(startA, 0x41424300, kModuleEntryRange | kModuleEntrySpanStart, 1);
    put(endAStartB, 0x41424300, kModuleEntryRange | kModuleEntrySpanEnd, 1);
    // A second put into the same list adds an entry because the module id differs. With the same
    // id it would replace the first, so a run that ends one span and starts another needs two
    // modules here.
    put(endAStartB, 0x58595A00, kModuleEntryRange | kModuleEntrySpanStart, 2);
    put(endBStartA, 0x58595A00, kModuleEntryRange | kModuleEntrySpanEnd, 2);
    put(endBStartA, 0x41424300, kModuleEntryRange | kModuleEntrySpanStart, 1);
    Story* s = makeStory();
    type(s, "aa", 1, &startA);
    type(s, "bb", 2, nullptr);
    type(s, "cc", 3, &endAStartB);
    type(s, "dd", 4, nullptr);
    type(s, "ee", 5, &endBStartA);
    // The range covers the first run alone. From there A's end leads to 4-6, B's start in that run
    // leads to 8-10, and the start of A found there must not begin the round again. The runs at
    // 2-4 and 6-8 stay out.
    ModuleRangeCollector collector(s, 0, 2);
    std::vector<std::pair<int32_t, int32_t>> out;
    collectModuleRanges(collector, out);
    EXPECT_EQ(out, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {4, 6}, {8, 10}}));
}

}  // namespace
