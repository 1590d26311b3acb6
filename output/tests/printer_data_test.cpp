/*
 * Checks the printer data store, a block store whose root record leads to records A to D, with
 * page sizes chained from B, options from C and ink names from D. Selectors name either one of the
 * four records or a position in a chain, and lookups turn them into a record id and a pointer into
 * the store. Other tests write texts, custom page sizes and decimals to the current PostScript
 * stream, which is program-wide state that a local object redirects for as long as it lives.
 * Broken input, such as looping chains, missing records and odd order bytes, gets as much
 * attention as valid input.
 */
#include "output/printer_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "output/ps_stream.h"

namespace {

// Owns the store for one test and disposes of it even when a failed ASSERT ends the test early. It
// must not be copied, as both copies would dispose of the same handle.
struct Store {
    Handle store = newPrinterData();
    ~Store() { BlockStoreDispose(store); }
};

// Captures what is written to the PostScript stream while it lives.
struct Capture {
    PsStream stream;
    // The program keeps the address of this member, so a Capture must stay where it was built. Two
    // must not overlap either: the destructor sets the current stream to null, not back to an
    // earlier one.
    Capture() { setCurrentPsStream(&stream); }
    ~Capture() { setCurrentPsStream(nullptr); }
};

template <class R>
R recordAt(Handle store, int32_t selector) {
    R r;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(readPrinterRecordAt(store, selector, &r));
    return r;
}

// Sets the first word of a record (a chain's link), keeping the rest: a write covers the
// record from its offset to its end.
void writeLink(Handle store, uint16_t record, uint16_t link) {
    // At least two bytes are kept so that the link fits in the buffer.
    std::vector<uint8_t> bytes(size_t(std::max(BlockStoreRecordSize(store, record), 2)));
    BlockStoreRead(store, record, 0, int32_t(bytes.size()), bytes.data());
    std::memcpy(bytes.data(), &link, sizeof link);
    BlockStoreWrite(store, record, bytes.data(), 0);
}

// Chains `count` records of `size` bytes from the first word of the record `start`.
std::vector<uint16_t> chain(Handle store, uint16_t start, int count, int32_t size) {
    std::vector<uint16_t> ids;
    uint16_t from = start;
    for (int i = 0; i < count; ++i) {
        // New records are zeroed, so the last one's link is 0 and ends the chain. With a count of
        // 3 the links run from start to ids[0], ids[1], ids[2] and then 0.
        const uint16_t id = BlockStoreAddZeroed(store, size);
        writeLink(store, from, id);
        ids.push_back(from = id);
    }
    return ids;
}

TEST(PrinterData, ANewStoreHasItsRootAndFourRecords) {
    Store s;
    ASSERT_TRUE(s.store);
    EXPECT_EQ(BlockStoreType(s.store), kPrinterDataType);
    PrinterDataRoot root;
    ASSERT_TRUE(readPrinterRecord(s.store, kPrinterDataRootId, &root));
    // Byte sizes of records A to D; B, with 80, is the one that holds the custom page parameters.
    const int32_t sizes[] = {10, 80, 2, 6};
    for (int which = kPrinterRecordA; which <= kPrinterRecordD; ++which) {
        SCOPED_TRACE(which);
        uint16_t id = 0;
        uint8_t* at = blockStoreChainRecord(s.store, printerSelector(which), &id);
        // Record numbers start at 1 and the root's array at 0, so record D, number 4, is found in
        // records[3].
        EXPECT_EQ(id, root.records[which - 1]);
        // The result is an address inside the store's block, good only until the block moves; the
        // id is what can be kept.
        EXPECT_EQ(at, *s.store + BlockStoreFind(s.store, id));
        // The offset of the latest lookup is remembered outside the store, so any further lookup
        // replaces it.
        EXPECT_EQ(printerDataLastOffset(), BlockStoreFind(s.store, id));
        EXPECT_EQ(BlockStoreRecordSize(s.store, id), sizes[which - 1]);
    }
    // The root and the four records.
    EXPECT_EQ(BlockStoreRecordCount(s.store), 5u);
}

TEST(PrinterData, ANewStoreThatCannotBeMadeLeavesNothing) {
    // The baseline is taken before the loop, so a handle leaked in one round also fails the rounds
    // after it.
    const int32_t live = MemoryLiveHandleCount();
    // Each round makes a later allocation fail, so that creation is interrupted at a different
    // step.
    for (int64_t nth = 1; nth <= 8; ++nth) {
        SCOPED_TRACE(nth);
        MemoryFailAllocation(nth, true);
        Handle store = newPrinterData();
        // Failing is switched off before anything else runs, so that the disposal and the count
        // are not disturbed.
        MemoryFailAllocation(0, false);
        // Creation may succeed when it needs fewer allocations than nth; the store then has to go
        // before handles are counted.
        if (store) BlockStoreDispose(store);
        EXPECT_EQ(MemoryLiveHandleCount(), live);
    }
}

TEST(PrinterData, SelectorsReachRecordsAndChains) {
    Store s;
    // A chain hangs from the first word of its owner, here record B for page sizes and below
    // record C for options.
    const std::vector<uint16_t> pages = chain(s.store, printerRecordId(s.store, printerSelector(kPrinterRecordB)), 3,
                                              sizeof(PageSizeRecord));
    const std::vector<uint16_t> options = chain(s.store, printerRecordId(s.store, printerSelector(kPrinterRecordC)), 2,
                                                sizeof(PrinterOptionRecord));
    struct Case {
        int32_t selector;
        uint16_t want;
        const char* why;
    } cases[] = {
        {printerSelector(kPrinterPageSizeChain, 0), pages[0], "index 0 is the first page size"},
        {printerSelector(kPrinterPageSizeChain, 2), pages[2], "the last page size"},
        {printerSelector(kPrinterPageSizeChain, 3), 0, "past the chain"},
        {printerSelector(kPrinterPageSizeChain, 0xFFFF), 0, "the largest index"},
        {printerSelector(kPrinterOptionChain, 1), options[1], "the option chain"},
        {printerSelector(kPrinterOptionChain, 2), 0, "past the option chain"},
        {printerSelector(0), 0, "selector 0"},
        {printerSelector(7), 0, "an unknown selector"},
        {-1, 0, "a negative selector"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The id starts as a value no case expects, which proves that a failed lookup writes 0 and
        // does not leave it alone.
        uint16_t id = 0xBEEF;
        uint8_t* at = blockStoreChainRecord(s.store, c.selector, &id);
        EXPECT_EQ(id, c.want);
        EXPECT_EQ(at != nullptr, c.want != 0);
        // A failed lookup also resets the remembered offset to 0, so the one from the previous
        // case cannot linger.
        EXPECT_EQ(printerDataLastOffset() != 0, c.want != 0);
    }
    // A damaged chain that runs back into itself ends after as many steps as there are records.
    writeLink(s.store, pages[2], pages[0]);
    // The store now has 5 + 3 + 2 = 10 records. Index 5 stays under that limit and lands on
    // pages[2] the second time round, while 65535 exceeds it and gives 0.
    EXPECT_NE(printerRecordId(s.store, printerSelector(kPrinterPageSizeChain, 5)), 0);
    EXPECT_EQ(printerRecordId(s.store, printerSelector(kPrinterPageSizeChain, 0xFFFF)), 0);
    // Without a root nothing is reached.
    Handle empty = BlockStoreNew(kPrinterDataType);
    uint16_t id = 9;
    EXPECT_EQ(blockStoreChainRecord(empty, printerSelector(kPrinterRecordA), &id), nullptr);
    EXPECT_EQ(id, 0);
    BlockStoreDispose(empty);
    EXPECT_EQ(blockStoreChainRecord(nullptr, printerSelector(kPrinterRecordA)), nullptr);
}

TEST(PrinterData, ARecordLongerThanItsLayoutKeepsItsTailWhenWritten) {
    Store s;
    // A damaged or later store may hold a record longer than the layout read from it.
    const int32_t size = int32_t(sizeof(PageSizeRecord)) + 8;
    const uint16_t id = BlockStoreAddZeroed(s.store, size);
    std::vector<uint8_t> bytes(size_t(size), 0x5A);
    ASSERT_EQ(BlockStoreWrite(s.store, id, bytes.data(), 0), noErr);
    PageSizeRecord r{};
    r.imageableWidth = 612;
    // A raw write runs from its offset to the record's end, so writing only the layout's bytes
    // needs the tail to be carried over: the last 8 bytes must still be 0x5A.
    ASSERT_TRUE(writePrinterRecord(s.store, id, r));
    PageSizeRecord back{};
    ASSERT_TRUE(readPrinterRecord(s.store, id, &back));
    EXPECT_EQ(int32_t{back.imageableWidth}, 612);
    std::vector<uint8_t> tail(8);
    ASSERT_EQ(BlockStoreRead(s.store, id, int32_t(sizeof(PageSizeRecord)), 8, tail.data()), noErr);
    EXPECT_EQ(tail, std::vector<uint8_t>(8, 0x5A));
    // A record shorter than the layout is not written.
    const uint16_t shorter = BlockStoreAddZeroed(s.store, int32_t(sizeof(PageSizeRecord)) - 1);
    EXPECT_FALSE(writePrinterRecord(s.store, shorter, r));
}

TEST(PrinterData, AChainLinkToAMissingRecordReachesNone) {
    Store s;
    const std::vector<uint16_t> pages = chain(s.store, printerRecordId(s.store, printerSelector(kPrinterRecordB)), 2,
                                              sizeof(PageSizeRecord));
    const uint16_t missing = 999;
    writeLink(s.store, pages[1], missing);
    uint16_t id = 0xBEEF;
    // The bad link sits in pages[1], which itself is still reached; only the step beyond it fails.
    EXPECT_EQ(blockStoreChainRecord(s.store, printerSelector(kPrinterPageSizeChain, 1), &id), *s.store + BlockStoreFind(s.store, pages[1]));
    EXPECT_EQ(id, pages[1]);
    id = 0xBEEF;
    // The id comes back as 0 and not as the 999 found in the link, so a caller can test the id
    // alone.
    EXPECT_EQ(blockStoreChainRecord(s.store, printerSelector(kPrinterPageSizeChain, 2), &id), nullptr);
    EXPECT_EQ(id, 0) << "no record is reached";
    EXPECT_EQ(printerRecordId(s.store, printerSelector(kPrinterPageSizeChain, 2)), 0);
}

TEST(PrinterData, InkNamesAreFoundOrAddedOnce) {
    Store s;
    // Positions count from 1, which leaves 0 for a name that is not there or cannot be added.
    EXPECT_EQ(inkNamePosition(s.store, "Cyan", 0), 0);
    EXPECT_EQ(inkNamePosition(s.store, "Cyan", kAddInkName), 1);
    const uint32_t records = BlockStoreRecordCount(s.store);
    EXPECT_EQ(inkNamePosition(s.store, "Cyan", kAddInkName), 1);
    EXPECT_EQ(BlockStoreRecordCount(s.store), records);
    EXPECT_EQ(inkNamePositionOfText(s.store, "Magenta", kAddInkName), 2);
    // Names match in full only: a prefix fails, and so does a name with a trailing space.
    EXPECT_EQ(inkNamePositionOfText(s.store, "Cya", 0), 0);
    EXPECT_EQ(inkNamePosition(s.store, "Cyan ", 0), 0);
    EXPECT_EQ(inkNamePositionOfText(s.store, "Magenta", 0), 2);
    EXPECT_EQ(inkNamePositionOfText(s.store, nullptr, kAddInkName), 0);
    // The explicit length carries the zero byte into the view; a name containing one is refused
    // even when adding is asked for.
    EXPECT_EQ(inkNamePosition(s.store, std::string_view("Cy\0an", 5), kAddInkName), 0);
    // One new name costs two records, its list entry and its text; the refused names have added
    // none.
    EXPECT_EQ(BlockStoreRecordCount(s.store), records + 2);
    const PrinterRecordD d = recordAt<PrinterRecordD>(s.store, printerSelector(kPrinterRecordD));
    InkNameRecord first, second;
    ASSERT_TRUE(readPrinterRecord(s.store, d.firstInkName, &first));
    ASSERT_TRUE(readPrinterRecord(s.store, first.next, &second));
    EXPECT_EQ(second.next, 0);
    EXPECT_EQ(BlockStoreCompareText(s.store, second.nameText, "Magenta", 7), 0);
    // A list that runs into itself is neither walked for ever nor added to.
    second.next = d.firstInkName;
    writePrinterRecord(s.store, first.next, second);
    EXPECT_EQ(inkNamePosition(s.store, "Yellow", kAddInkName), 0);
    EXPECT_EQ(inkNamePosition(s.store, "Magenta", 0), 2);
    // Without record D there is no list.
    Handle empty = BlockStoreNew(kPrinterDataType);
    EXPECT_EQ(inkNamePosition(empty, "Cyan", kAddInkName), 0);
    BlockStoreDispose(empty);
}

TEST(PrinterData, TextsAreWrittenWithTheirSpacing) {
    Store s;
    const uint16_t text = BlockStoreAdd(s.store, "<</PageSize>>", 1);
    // The returned length counts the text alone, 13 bytes here, without the spacing. A line end
    // wins over a space on the same side, and an id of 0 or of no record still writes its spacing
    // but returns 0.
    struct Case {
        uint32_t flags;
        uint16_t id;
        const char* want;
        int32_t length;
    } cases[] = {
        {0, text, "<</PageSize>>", 13},
        {kPsSpaceBefore, text, " <</PageSize>>", 13},
        {kPsLineEndBefore | kPsSpaceBefore, text, "\n<</PageSize>>", 13},
        {kPsSpaceAfter, text, "<</PageSize>> ", 13},
        {kPsLineEndAfter | kPsSpaceAfter, text, "<</PageSize>>\n", 13},
        {kPsSpaceBefore | kPsSpaceAfter, 0, "  ", 0},
        {kPsLineEndBefore, 999, "\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        Capture capture;
        EXPECT_EQ(psWritePrinterDataText(s.store, c.id, c.flags), c.length);
        EXPECT_EQ(capture.stream.bytes, c.want);
    }
}

TEST(PrinterData, CustomPageSizesAreClampedAndOrdered) {
    Store s;
    uint16_t bId = 0;
    PrinterRecordB b = recordAt<PrinterRecordB>(s.store, printerSelector(kPrinterRecordB));
    bId = printerRecordId(s.store, printerSelector(kPrinterRecordB));
    {
        Capture capture;
        // Without the custom page size mark in record B nothing is written, not even the requested
        // space.
        EXPECT_FALSE(psWriteCustomPageSize(s.store, kPsSpaceBefore, 1, 2, 3, 4, 0));
        EXPECT_EQ(capture.stream.bytes, "");
    }
    b.customPageSize = 1;
    b.customCodeText = BlockStoreAdd(s.store, "SetCustom", 1);
    // The maxima follow the order of the arguments: width 612, height 792, two values without a
    // limit, and orientation 1.
    const Fixed maxima[] = {612 << 16, 792 << 16, kNoParameterMaximum, kNoParameterMaximum, 1 << 16};
    for (int i = 0; i < kCustomPageParameters; ++i) {
        b.parameters[i].maximum = maxima[i];
        // Order bytes count from 1, so the values first go out in argument order.
        b.parameters[i].order = uint8_t(i + 1);
    }
    // b is a copy, so each change to it takes effect only once it is written back.
    writePrinterRecord(s.store, bId, b);
    {
        Capture capture;
        // Width 700 is cut to 612, height 500 stays, 0x8000 is one half, and orientation 3, passed
        // as a whole number, is cut to 1.
        EXPECT_TRUE(psWriteCustomPageSize(s.store, kPsLineEndAfter, 700 << 16, 500 << 16, 1000 << 16, 0x8000, 3));
        EXPECT_EQ(capture.stream.bytes, "612.000 500.000 1000.000 0.500 1.000 \nSetCustom\n");
    }
    // An orientation that no 16.16 value holds is refused, not cut, even without a maximum.
    b.parameters[4].maximum = kNoParameterMaximum;
    writePrinterRecord(s.store, bId, b);
    // A 16.16 value holds whole numbers from -32768 to 32767, so the first two cases lie just
    // outside. The refusal has to come before any output, as the stream must remain empty.
    for (int32_t orientation : {32768, -32769, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(orientation);
        Capture capture;
        EXPECT_FALSE(psWriteCustomPageSize(s.store, kPsLineEndAfter, 700 << 16, 500 << 16, 0, 0, orientation));
        EXPECT_EQ(capture.stream.bytes, "");
    }
    {
        Capture capture;
        // The lowest orientation that fits is still accepted.
        EXPECT_TRUE(psWriteCustomPageSize(s.store, 0, 700 << 16, 500 << 16, 0, 0, -32768));
        EXPECT_EQ(capture.stream.bytes, "612.000 500.000 0.000 0.000 -32768.000 \nSetCustom");
    }
    // The order bytes place the values; a damaged order still writes every value once.
    const uint8_t orders[][5] = {{5, 4, 3, 2, 1}, {1, 1, 0, 9, 2}};
    const char* wants[] = {"1.000 0.500 1000.000 500.000 612.000 \nSetCustom",
                           "612.000 1.000 500.000 1000.000 0.500 \nSetCustom"};
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < kCustomPageParameters; ++i) b.parameters[i].order = orders[k][i];
        writePrinterRecord(s.store, bId, b);
        Capture capture;
        EXPECT_TRUE(psWriteCustomPageSize(s.store, 0, 700 << 16, 500 << 16, 1000 << 16, 0x8000, 1));
        EXPECT_EQ(capture.stream.bytes, wants[k]);
    }
}

TEST(PrinterData, FixedDecimalsRound) {
    // A space follows each number. 0x7FFFFFFF lies just under 32768 and rounds up to it, a value
    // beyond the Fixed range, so the rounding must not be done in Fixed itself. 3 << 15 is 1.5,
    // which with no decimals gives 2 and no point.
    struct Case {
        Fixed value;
        int32_t decimals;
        const char* want;
    } cases[] = {
        {612 << 16, 3, "612.000 "}, {0, 3, "0.000 "}, {-0x8000, 3, "-0.500 "}, {0x7FFFFFFF, 3, "32768.000 "},
        {INT32_MIN, 3, "-32768.000 "}, {1, 3, "0.000 "}, {0x10000 / 3, 2, "0.33 "}, {3 << 15, 0, "2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        Capture capture;
        psWriteFixedDecimals(c.value, c.decimals);
        EXPECT_EQ(capture.stream.bytes, c.want);
    }
}

}  // namespace
