/*
 * Builds colour lists for tests and reads them back. sampleColourList fills a new store with
 * standard colours, three named RGB colours, a multi-ink colour with its links, and two trap
 * groups. foreignOrderCopy turns such a store into one with the opposite byte order, and nameOrder
 * lists the ids as the store's own walk yields them. Stores are passed as handles, and the caller
 * owns those that are returned.
 */
#include "colour/tests/colour_list_support.h"

#include <cstring>

#include "colour/colour_list_records.h"
#include "colour/colour_model.h"
#include "colour/standard_colours.h"
#include "colour/tests/colour_test_support.h"

uint16_t addTestColour(Handle store, int16_t id, const char* name, uint32_t flags, std::vector<uint16_t> rgb) {
    uint16_t at = newColourRecord(store, id);
    if (!at) return 0;
    renameColourRecord(store, id, 0, name);
    setColourRecordKind(store, id, kColourKindModel);
    // The value is handed over as text; the temporary string lives until the call has returned.
    setColourListValue(store, id, kValueFirst, kRgbModel, colourValue(kRgbModel, rgb).c_str());
    // Loaded only after the setters have run: storing a copy taken earlier would write the old
    // name, kind and value fields back over theirs.
    ColourRecord c;
    loadColourRecord(store, at, c);
    c.flags = flags;
    storeColourRecord(store, at, c);
    return at;
}

// Starts from kNoColour and ends at the first id with the high bit set. The cap of 5000 ends the
// walk even if damaged links form a circle.
std::vector<int16_t> nameOrder(Handle store) {
    std::vector<int16_t> ids;
    for (int16_t id = neighbourColourId(store, kWalkAny, 1, kNoColour); !(id & 0x8000) && ids.size() < 5000;
         id = neighbourColourId(store, kWalkAny, 1, id))
        ids.push_back(id);
    return ids;
}

namespace {

template <class R>
void swapAt(Handle h, int64_t at) {
    RecordLayout<R>::swapBytes(*h + at, sizeof(R));
}

}  // namespace

// Works on a duplicate and returns null if that fails. Counts, offsets and kinds are needed in
// native order to find the records, so each is read before it is swapped.
Handle foreignOrderCopy(Handle store) {
    Handle h = store;
    if (HandleDuplicate(&h) != noErr) return nullptr;
    BlockStoreHeader block = readRecord<BlockStoreHeader>(*h, false);
    for (uint32_t i = 0; i < block.count; ++i) {
        BlockStoreEntry e = readRecord<BlockStoreEntry>(*h + sizeof block + i * sizeof e, false);
        switch (e.kind) {
        case kColourListHeaderKind: {
            // The bucket count has to be fetched first, since after the swap it would read as a
            // different number and the loop below would run wrong.
            int32_t n = readRecord<ColourListHeader>(*h + e.offset, false).bucketCount;
            swapAt<ColourListHeader>(h, e.offset);
            for (int32_t b = 0; b < n; ++b) {
                // The buckets are 16-bit values starting 64 bytes into the record: bucket 3 is at
                // offset 70.
                uint8_t* p = *h + e.offset + 64 + 2 * b;
                std::swap(p[0], p[1]);
            }
            break;
        }
        case kColourRecordKind:
            swapAt<ColourRecord>(h, e.offset);
            break;
        case kColourGroupKind: {
            ColourGroupHead head = readRecord<ColourGroupHead>(*h + e.offset, false);
            swapAt<ColourGroupHead>(h, e.offset);
            // Members follow the 16-byte head at 12 bytes each, so member 2 starts at offset 40.
            // The count comes from the copy of the head taken before the swap.
            for (int32_t m = 0; m < head.memberCount; ++m) swapAt<ColourMemberEntry>(h, e.offset + 16 + 12 * m);
            // Asks the original store, which is still in native order throughout; the offset holds
            // for the duplicate too, as its layout is the same.
            int32_t data = BlockStoreLocate(store, head.dataRecord, kColourGroupDataKind);
            if (head.owner != kProgramGroupOwner || !data) break;
            // A short data record is left as it is: the reader reports it as damage.
            const int32_t size = BlockStoreRecordSize(store, head.dataRecord);
            if (head.type == kInkSourceGroup && size >= int32_t(sizeof(InkShareData))) swapAt<InkShareData>(h, data);
            if ((head.type == kTrapPairGroup || head.type == kTrapTripleGroup) && size >= int32_t(sizeof(TrapGroupData)))
                swapAt<TrapGroupData>(h, data);
            break;
        }
        case kColourListKind5:
            swapAt<ColourListKind5>(h, e.offset);
            break;
        // Other records stay as they are. Group data is swapped through the group that refers to
        // it; swapping it here as well would turn it back.
        default:
            break;
        }
    }
    // The entry table follows the header directly and is swapped only now, because the loop above
    // reads every entry from the copy.
    for (uint32_t i = 0; i < block.count; ++i) swapAt<BlockStoreEntry>(h, sizeof block + i * sizeof(BlockStoreEntry));
    swapAt<BlockStoreHeader>(h, 0);
    return h;
}

Handle sampleColourList() {
    Handle store = createColourList();
    makeStandardColours(store);
    // In plain byte order "apricot" sorts after "Sky" and "Moss"; without regard to case it comes
    // first of the three. The names can thus tell the two orders apart.
    addTestColour(store, 20, "Sky", 0, {0x8000, 0xC000, 0xFFFF});
    addTestColour(store, 21, "apricot", 0, {0xFFFF, 0xC000, 0x8000});
    addTestColour(store, 22, "Moss", 0, {0x4000, 0x8000, 0x2000});
    // A multi-ink colour linked to cyan and yellow inks.
    const int16_t cyan = inkColourOf(store, kCmykModel, 0, kInkMake);
    const int16_t yellow = inkColourOf(store, kCmykModel, 2, kInkMake);
    newColourRecord(store, 30);
    renameColourRecord(store, 30, 0, "Spring");
    setColourRecordKind(store, 30, kColourKindMultiInk);
    for (int16_t ink : {cyan, yellow}) {
        InkShareData share;
        share.multiInkColour = 30;
        share.inkColour = ink;
        // Both words derive from the ink's id, so the two shares carry different contents and
        // cannot be mistaken for each other.
        share.word4 = ink * 1000;
        share.word8 = -ink;
        share.rest[0] = 0xAB;
        makeLink(store, &share);
    }
    // Traps of two and of three colours.
    for (auto [type, members] : {std::pair{kTrapPairGroup, 2}, std::pair{kTrapTripleGroup, 3}}) {
        uint16_t g = newGroupRecord(store, kProgramGroupOwner, type, 0);
        // The pair takes the first two colours, 20 and 22, and the triple takes all three, with 7,
        // 8 and 9 as the last argument.
        const int16_t colours[3] = {20, 22, 21};
        for (int m = 0; m < members; ++m) setGroupMember(store, g, m, colours[m], uint16_t(m + 7));
        TrapGroupData trap;
        trap.objectColour = 20;
        trap.backgroundColour = 22;
        trap.variant = type == kTrapPairGroup ? 0x8003 : 0x0003;
        // Four different bytes make the order visible: read the wrong way round, the value is
        // 0x78563412.
        trap.word6 = 0x12345678;
        trap.word10 = -2;
        setGroupData(store, g, sizeof trap, &trap);
    }
    return store;
}
