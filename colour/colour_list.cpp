/*
 * Keeps a colour list inside one block store: a header record with bucket heads, colour records
 * chained both by name and by id bucket, and group records whose member entries link back to
 * colours. Records are copied out by the load functions, changed, and put back by the store
 * functions, so a change counts only once it is stored. A list read from outside goes through
 * readColourList, which has the records swapped to native byte order, then checks and mends them,
 * and only then refreshes value texts, makes ink colours and stamps the format version. The links
 * between records are 16-bit record ids, with 0 for none.
 */
#include "colour/colour_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "colour/colour_list_records.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_value_text.h"
#include "colour/standard_colours.h"
#include "modules/hook_bus.h"

// Record access.

namespace {

// Offset of a record of the kind that holds at least `need` bytes, else 0.
int32_t recordAt(Handle store, uint16_t id, uint16_t kind, int32_t need) {
    // Offset 0 can stand for absence because the store begins with its own header, so no record
    // starts there. The answer is an offset and not a pointer, so it can be added to *store at the
    // moment of use.
    if (!store || id == 0) return 0;
    int32_t at = BlockStoreLocate(store, id, kind);
    if (at == 0 || BlockStoreRecordSize(store, id) < need) return 0;
    return at;
}

// The copy through memcpy lets p be at an odd address, which a cast to uint16_t* would not allow.
uint16_t load16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

void store16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }

}  // namespace

int32_t colourBucket(int16_t colourId, int32_t bucketCount) {
    if (bucketCount <= 0) return 0;
    // The remainder takes the sign of the id, so a negative one is lifted back into range: with 5
    // buckets, id 12 gives 2, while -7 gives -2 and then 3.
    int32_t b = int32_t(colourId) % bucketCount;
    return b < 0 ? b + bucketCount : b;
}

// Counts records of every kind, not colours. The chain walks here use it as an upper bound on
// their steps, so it only has to be large enough.
int32_t listRecordCount(Handle store) {
    if (!store || HandleSize(store) < int32_t(sizeof(BlockStoreHeader))) return 0;
    return int32_t(readRecord<BlockStoreHeader>(*store, false).count);
}

// On false, out keeps what it held before. On true it is a copy, and changes to it reach the list
// only through storeListHeader.
bool loadListHeader(Handle store, ColourListHeader& out) {
    int32_t at = recordAt(store, kColourListHeaderId, kColourListHeaderKind, sizeof(ColourListHeader));
    if (!at) return false;
    out = readRecord<ColourListHeader>(*store + at, false);
    return true;
}

// Writes the fixed part only; the bucket heads that follow it in the same record are left alone.
// Nothing happens when the header record is missing or too short.
void storeListHeader(Handle store, const ColourListHeader& header) {
    int32_t at = recordAt(store, kColourListHeaderId, kColourListHeaderKind, sizeof(ColourListHeader));
    if (at) writeRecord(header, *store + at, false);
}

bool loadColourRecord(Handle store, uint16_t record, ColourRecord& out) {
    int32_t at = recordAt(store, record, kColourRecordKind, sizeof(ColourRecord));
    if (!at) return false;
    out = readRecord<ColourRecord>(*store + at, false);
    return true;
}

// Overwrites the whole record, links included. A copy loaded before another function relinked the
// same colour would bring the old links back, so load again after such a call.
void storeColourRecord(Handle store, uint16_t record, const ColourRecord& colour) {
    int32_t at = recordAt(store, record, kColourRecordKind, sizeof(ColourRecord));
    if (at) writeRecord(colour, *store + at, false);
}

bool loadGroupHead(Handle store, uint16_t group, ColourGroupHead& out) {
    int32_t at = recordAt(store, group, kColourGroupKind, sizeof(ColourGroupHead));
    if (!at) return false;
    out = readRecord<ColourGroupHead>(*store + at, false);
    return true;
}

namespace {
// Offset of a member entry that the group's record holds, else 0.
int32_t memberAt(Handle store, uint16_t group, int32_t index) {
    int32_t at = recordAt(store, group, kColourGroupKind, sizeof(ColourGroupHead));
    if (!at || index < 0) return 0;
    ColourGroupHead head = readRecord<ColourGroupHead>(*store + at, false);
    // Worked out in 64 bits so that a large index cannot wrap. With the 16-byte head and 12-byte
    // entries that checkMemberships counts on, index 2 starts 40 bytes in and needs a record of at
    // least 52 bytes.
    int64_t end = int64_t(sizeof head) + int64_t(index + 1) * int64_t(sizeof(ColourMemberEntry));
    if (index >= head.memberCount || end > BlockStoreRecordSize(store, group)) return 0;
    return at + int32_t(sizeof head) + index * int32_t(sizeof(ColourMemberEntry));
}
}  // namespace

bool loadMemberEntry(Handle store, uint16_t group, int32_t index, ColourMemberEntry& out) {
    int32_t at = memberAt(store, group, index);
    if (!at) return false;
    out = readRecord<ColourMemberEntry>(*store + at, false);
    return true;
}

void storeMemberEntry(Handle store, uint16_t group, int32_t index, const ColourMemberEntry& entry) {
    int32_t at = memberAt(store, group, index);
    if (at) writeRecord(entry, *store + at, false);
}

namespace {
// Offset of a bucket head that the header record holds, else 0.
int32_t bucketAt(Handle store, int32_t bucket) {
    int32_t at = recordAt(store, kColourListHeaderId, kColourListHeaderKind, sizeof(ColourListHeader));
    if (!at || bucket < 0) return 0;
    ColourListHeader h = readRecord<ColourListHeader>(*store + at, false);
    int64_t end = int64_t(sizeof h) + 2 * int64_t(bucket + 1);
    // Both limits are tested, the stated count and the real record size, so a header that claims
    // more buckets than it holds gives no offset outside its record.
    if (bucket >= h.bucketCount || end > BlockStoreRecordSize(store, kColourListHeaderId)) return 0;
    return at + int32_t(sizeof h) + 2 * bucket;
}
}  // namespace

// An empty bucket and a bucket number out of range both give 0, which a chain walk takes as the
// end.
uint16_t bucketHead(Handle store, int32_t bucket) {
    int32_t at = bucketAt(store, bucket);
    return at ? load16(*store + at) : 0;
}

void setBucketHead(Handle store, int32_t bucket, uint16_t record) {
    int32_t at = bucketAt(store, bucket);
    if (at) store16(*store + at, record);
}

// The buffer must hold kColourListTextBytes. Longer texts are cut to fit, and the terminator is
// added here, so the record need not carry one. A missing record leaves an empty string and
// returns false.
bool readListText(Handle store, uint16_t record, char* out) {
    out[0] = 0;
    int32_t at = recordAt(store, record, kBlockStoreTextKind, 0);
    if (!at) return false;
    int32_t n = std::min(BlockStoreRecordSize(store, record), kColourListTextBytes - 1);
    memcpy(out, *store + at, size_t(n));
    out[n] = 0;
    return true;
}

// Making and finding.

Handle createColourList() {
    Handle store = BlockStoreNew(kColourListType);
    if (!store) return nullptr;
    BlockStoreHeader block = readRecord<BlockStoreHeader>(*store, false);
    block.formatVersion = kColourListFormatVersion;
    writeRecord(block, *store, false);
    uint16_t id = 0;
    int32_t size = int32_t(sizeof(ColourListHeader)) + 2 * kNewColourListBuckets;
    // Every later access finds the header under the fixed id kColourListHeaderId, so it is made
    // before any other record, and a store that hands out a different id is given up.
    if (BlockStoreNewRecord(store, size, kColourListHeaderKind, &id) != noErr || id != kColourListHeaderId) {
        BlockStoreDispose(store);
        return nullptr;
    }
    ColourListHeader header;
    header.bucketCount = kNewColourListBuckets;
    // The same value that readColourList puts in place of 0, so new lists and read lists agree.
    header.word24 = 1;
    storeListHeader(store, header);
    return store;
}

uint16_t findColourRecord(Handle store, int16_t colourId, int32_t* recordOut) {
    // Cleared on every call, even one that finds nothing, so an error set earlier has to be looked
    // at before the next search.
    colourErrorWord() = 0;
    if (recordOut) *recordOut = 0;
    if ((colourId & 0x8000) || !store || !*store || BlockStoreType(store) != kColourListType) return 0;
    ColourListHeader header;
    if (!loadListHeader(store, header) || header.bucketCount <= 0) return 0;
    uint16_t at = bucketHead(store, colourBucket(colourId, header.bucketCount));
    // A chain never has more links than the store has records.
    for (int32_t steps = listRecordCount(store); at && steps >= 0; --steps) {
        ColourRecord colour;
        if (!loadColourRecord(store, at, colour)) return 0;
        if (colour.colourId == colourId) {
            // This is an offset into the block, good only until the store's layout changes; the
            // returned record id is the thing to keep.
            if (recordOut) *recordOut = BlockStoreLocate(store, at, kColourRecordKind);
            return at;
        }
        at = colour.nextInBucket;
    }
    return 0;
}

// Byte swapping.

int32_t swapTrapGroupData(GroupDataSwapBlock* block) {
    // The handled mark keeps the data from being swapped twice, which would restore the foreign
    // byte order. The result is 1 only when this call did the swap.
    if (!block || block->handled || block->owner != kProgramGroupOwner) return 0;
    if (block->type != kTrapPairGroup && block->type != kTrapTripleGroup) return 0;
    auto* data = static_cast<uint8_t*>(ObjectFromRef(block->data));
    if (!data || block->dataSize < int32_t(sizeof(TrapGroupData))) return 0;
    RecordLayout<TrapGroupData>::swapBytes(data, sizeof(TrapGroupData));
    block->handled = 1;
    return 1;
}

namespace {

// Swaps the data record of a group of the program's own: an ink share here, the others
// through hook 240, whose handlers may be add-on modules; the program's own handler
// answers when no handler took the block. Non-zero for a data record that does not hold
// its layout.
int32_t swapProgramGroupData(Handle store, const ColourGroupHead& head) {
    int32_t at = BlockStoreLocate(store, head.dataRecord, kColourGroupDataKind);
    if (at == 0) return 0;
    int32_t size = BlockStoreRecordSize(store, head.dataRecord);
    if (head.type == kInkSourceGroup) {
        if (size < int32_t(sizeof(InkShareData))) return 1;
        RecordLayout<InkShareData>::swapBytes(*store + at, size);
        return 0;
    }
    bool trap = head.type == kTrapPairGroup || head.type == kTrapTripleGroup;
    if (trap && size < int32_t(sizeof(TrapGroupData))) return 1;
    // The handlers get a reference to a raw pointer into the store and may run code that allocates
    // memory, so the block is held in place until the reference has been released.
    BlockStoreLock(store);
    uint8_t* data = *store + at;
    GroupDataSwapBlock block;
    block.owner = head.owner;
    block.type = head.type;
    block.data = ObjectRefOf(data);
    block.dataSize = size;
    if (countHookHandlers(kGroupDataSwapHook) > 0) callHookHandlers(kHookAllModules, kGroupDataSwapHook, &block, 0, nullptr);
    if (!block.handled) swapTrapGroupData(&block);
    ObjectRefRelease(data);
    BlockStoreUnlock(store);
    return 0;
}

}  // namespace

int32_t swapColourListRecord(BlockStoreSwapRequest* request) {
    // The result is 0 for a record that was swapped or needs nothing, and non-zero for one too
    // short for its layout. Only direction 1 is acted on.
    if (!request || request->direction != 1) return 0;
    Handle store = request->store;
    const int64_t size = request->size;
    // Works the address out from the handle at each use, so no pointer is kept across a call that
    // might move the block.
    auto at = [&] { return *store + request->offset; };
    switch (request->kind) {
    case kColourListHeaderKind: {
        if (size < int64_t(sizeof(ColourListHeader))) return 1;
        RecordLayout<ColourListHeader>::swapBytes(at(), sizeof(ColourListHeader));
        // The bucket count means something only after the header has been swapped, and it must fit
        // the record before the loop below relies on it.
        int32_t n = readRecord<ColourListHeader>(at(), false).bucketCount;
        if (n < 0 || int64_t(sizeof(ColourListHeader)) + 2 * int64_t(n) > size) return 1;
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* p = at() + sizeof(ColourListHeader) + 2 * i;
            store16(p, uint16_t(__builtin_bswap16(load16(p))));
        }
        return 0;
    }
    case kColourRecordKind:
        if (size < int64_t(sizeof(ColourRecord))) return 1;
        RecordLayout<ColourRecord>::swapBytes(at(), sizeof(ColourRecord));
        return 0;
    case kColourGroupKind: {
        if (size < int64_t(sizeof(ColourGroupHead))) return 1;
        RecordLayout<ColourGroupHead>::swapBytes(at(), sizeof(ColourGroupHead));
        ColourGroupHead head = readRecord<ColourGroupHead>(at(), false);
        const int64_t entries = int64_t(sizeof head) + int64_t(sizeof(ColourMemberEntry)) * head.memberCount;
        if (head.memberCount < 0 || entries > size) return 1;
        for (int32_t i = 0; i < head.memberCount; ++i)
            RecordLayout<ColourMemberEntry>::swapBytes(at() + sizeof head + i * sizeof(ColourMemberEntry),
                                                       sizeof(ColourMemberEntry));
        // A data record does not tell its own layout; the owner and type in the group head do, and
        // both are in native order by now. Data of other owners is left as it is.
        if (head.owner == kProgramGroupOwner && head.dataRecord) return swapProgramGroupData(store, head);
        return 0;
    }
    case kColourListKind5:
        if (size < int64_t(sizeof(ColourListKind5))) return 1;
        RecordLayout<ColourListKind5>::swapBytes(at(), sizeof(ColourListKind5));
        return 0;
    default:
        // Data records go with their groups; texts are bytes.
        return 0;
    }
}

// The check.

int64_t listMemberEntryCount(Handle store) {
    int64_t total = 0;
    if (!store || HandleSize(store) < int32_t(sizeof(BlockStoreHeader))) return 0;
    BlockStoreHeader block = readRecord<BlockStoreHeader>(*store, false);
    // Goes through the store's directory, which follows its header directly. The sum is the number
    // of places a membership chain can visit, and checkMemberships uses it to stop on a loop.
    for (uint32_t i = 0; i < block.count; ++i) {
        BlockStoreEntry e = readRecord<BlockStoreEntry>(*store + sizeof block + i * sizeof e, false);
        ColourGroupHead head;
        if (e.kind == kColourGroupKind && loadGroupHead(store, e.id, head) && head.memberCount > 0)
            total += head.memberCount;
    }
    return total;
}

namespace {

bool isTextRecord(Handle store, uint16_t id) { return id && BlockStoreLocate(store, id, kBlockStoreTextKind) != 0; }

bool reservedClear(const ColourListHeader& h) {
    if (h.reserved4[5] || h.reserved4[6]) return false;
    // One zero buffer serves both comparisons, so reserved16 must not grow larger than reserved28.
    uint8_t zero[sizeof h.reserved28] = {};
    return memcmp(&h.reserved16, zero, sizeof h.reserved16) == 0 && memcmp(&h.reserved28, zero, sizeof h.reserved28) == 0;
}

// Replaces or adds a value text of a colour: the record id that holds it now, 0 when it
// could not be made.
uint16_t putValueText(Handle store, uint16_t textId, const char* text) {
    // The length includes the terminator. Reusing the record keeps its id, so a colour that names
    // it needs no change; otherwise the text goes into a new record.
    int32_t n = int32_t(strlen(text)) + 1;
    if (isTextRecord(store, textId) && BlockStoreResizeRecord(store, textId, n) == noErr &&
        BlockStoreWrite(store, textId, text, 0) == noErr)
        return textId;
    return BlockStoreAdd(store, text, 0);
}

// Step 5: the memberships of one colour, from its oldest along the newer links to its newest.
uint16_t checkMemberships(Handle store, uint16_t record, const ColourRecord& colour, int64_t totalEntries) {
    MembershipLink link = colour.membershipTail;
    MembershipLink before{};
    for (int64_t steps = 0; link.group; ++steps) {
        // An entry belongs to one place in one chain, so a walk that wants more steps than the
        // list has entries is going round.
        if (steps >= totalEntries) return kListBadMembership;
        if (BlockStoreRecordKind(store, link.group) != kColourGroupKind) return kListBadMembership;
        ColourGroupHead head;
        if (!loadGroupHead(store, link.group, head) || head.memberCount < 0 ||
            BlockStoreRecordSize(store, link.group) != 16 + 12 * int32_t(head.memberCount))
            return kListBadGroupSize;
        if (link.index >= head.memberCount) return kListMemberNotColour;
        MembershipLink next{};
        // Looks at all entries of the group, not just the linked one, so that an entry naming
        // something other than a colour is found as well. An entry with colour record 0 is let
        // through.
        for (int32_t i = head.memberCount - 1; i >= 0; --i) {
            ColourMemberEntry e;
            loadMemberEntry(store, link.group, i, e);
            if (i == link.index) {
                if (e.colourRecord != record) return kListMemberNotColour;
                // The index is compared only when there is a group, as it has no meaning beside
                // group 0.
                if (e.older.group != before.group || (before.group && e.older.index != before.index))
                    return kListBadMemberLink;
                next = e.newer;
            } else if (e.colourRecord && BlockStoreRecordKind(store, e.colourRecord) != kColourRecordKind) {
                return kListBadMember;
            }
        }
        before = link;
        link = next;
    }
    // The newest end names the last entry walked (none for a colour in no group): a head
    // left pointing elsewhere would be linked to by the next membership added.
    if (colour.membershipHead.group != before.group || (before.group && colour.membershipHead.index != before.index))
        return kListBadMemberLink;
    return 0;
}

}  // namespace

// The low 16 bits of the answer hold the first failure, 0 for a good list, and kCheckMended is
// joined to it when something was changed. Steps 1 to 5 change nothing and return a bare code; the
// later ones go through answer.
uint32_t checkColourList(Handle store, uint32_t flags) {
    const bool mend = flags & kCheckMayMend;
    uint32_t mended = 0;
    auto answer = [&](uint32_t code) { return code | mended; };

    // 1 and 2: the block and its header.
    if (!store || !*store || BlockStoreType(store) != kColourListType) return kListNotColourList;
    ColourListHeader header;
    if (!loadListHeader(store, header)) return kListNotColourList;
    if (header.colourCount < 0) return kListBadCount;
    ColourRecord colour;
    // An empty list skips this test, but the walk in step 3 still demands that it finds no colours
    // and that lastByName is 0.
    if (header.colourCount != 0 &&
        (!loadColourRecord(store, header.firstByName, colour) || !loadColourRecord(store, header.lastByName, colour)))
        return kListBadNameEnds;
    // The size must match exactly: 16 buckets need 2 x 16 + 64 = 96 bytes.
    if (header.bucketCount <= 0 ||
        int64_t(BlockStoreRecordSize(store, kColourListHeaderId)) != 2 * int64_t(header.bucketCount) + 64)
        return kListBadHeaderSize;
    if (!reservedClear(header)) return kListBadReserved;

    // 3: the name chain.
    std::vector<uint16_t> byName;
    uint16_t previous = 0;
    for (uint16_t at = header.firstByName; at;) {
        if (BlockStoreRecordKind(store, at) != kColourRecordKind) return kListBadNameEnds;
        if (BlockStoreRecordSize(store, at) != int32_t(sizeof(ColourRecord))) return kListBadColourSize;
        if (int32_t(byName.size()) >= kColourListColourLimit) return kListTooManyColours;
        loadColourRecord(store, at, colour);
        // The back link also rules out a loop: a record reached a second time would come from a
        // different predecessor than the one it names.
        if (colour.prevByName != previous) return kListBadNameEnds;
        byName.push_back(at);
        previous = at;
        at = colour.nextByName;
    }
    if (int32_t(byName.size()) != header.colourCount) return kListBadCount;
    if (previous != header.lastByName) return kListBadNameEnds;

    // 4: the id buckets. Each id is one colour's: walks by id would go round otherwise.
    int32_t inBuckets = 0;
    std::vector<int16_t> ids;
    for (int32_t i = 0; i < header.bucketCount; ++i) {
        uint16_t before = 0;
        ids.clear();  // equal ids share a bucket
        for (uint16_t at = bucketHead(store, i); at;) {
            if (!loadColourRecord(store, at, colour)) return kListBadBucketChain;
            // An id with bit 15 set is no colour's: nothing could find it.
            if ((colour.colourId & 0x8000) || colourBucket(colour.colourId, header.bucketCount) != i)
                return kListWrongBucket;
            if (colour.prevInBucket != before) return kListBadBucketChain;
            if (++inBuckets > kColourListColourLimit) return kListTooManyInBuckets;
            if (std::find(ids.begin(), ids.end(), colour.colourId) != ids.end()) return kListBadBucketChain;
            ids.push_back(colour.colourId);
            before = at;
            at = colour.nextInBucket;
        }
    }
    if (inBuckets != header.colourCount) return kListBadCount;

    // 5: memberships.
    const int64_t entries = listMemberEntryCount(store);
    for (uint16_t at : byName) {
        loadColourRecord(store, at, colour);
        if (uint16_t code = checkMemberships(store, at, colour, entries)) return code;
    }

    // 6: names, values and flags.
    std::vector<uint16_t> setAside;
    char before[kColourListTextBytes] = {};
    bool haveBefore = false;
    // Uses the ids gathered in step 3 instead of following the links, because colours are unlinked
    // from the name order during this walk.
    for (uint16_t at : byName) {
        loadColourRecord(store, at, colour);
        char name[kColourListTextBytes];
        if (!readListText(store, colour.nameRecord, name)) return answer(kListBadName);
        if (haveBefore && compareColourNames(before, name) > 0) {
            // Out of order: moved to its place once the walk is over, not reported.
            unlinkColourFromNameOrder(store, at);
            setAside.push_back(at);
        } else {
            // Only names in order move the comparison on. For A, C, B, D, the B is set aside and D
            // is compared with C, so one stray name does not drag its successors along.
            memcpy(before, name, sizeof name);
            haveBefore = true;
        }
        // The unlinking works on the store, so the copy is loaded again; commit could otherwise
        // write outdated name links back.
        loadColourRecord(store, at, colour);
        bool changed = false;
        auto commit = [&] {
            if (!changed) return;
            storeColourRecord(store, at, colour);
            mended = kCheckMended;
            changed = false;
        };
        if (colour.firstValue && (colour.firstModel == 0 || !isTextRecord(store, colour.firstValue))) {
            if (!mend) return answer(kListBadFirstValue);
            if (colour.kind == kColourKindModel) {
                char white[kColourValueTextBytes] = {};
                const uint16_t full[3] = {0xFFFF, 0xFFFF, 0xFFFF};
                callColourModel301(kRgbModel, full, white);
                // If no text can be made, model and value both become 0, so the colour never names
                // a model without a value. Colours of other kinds simply lose the damaged value.
                uint16_t text = putValueText(store, isTextRecord(store, colour.firstValue) ? colour.firstValue : 0, white);
                colour.firstModel = text ? kRgbModel : 0;
                colour.firstValue = text;
            } else {
                colour.firstModel = 0;
                colour.firstValue = 0;
            }
            changed = true;
        }
        if (colour.secondValue && (colour.secondModel == 0 || !isTextRecord(store, colour.secondValue))) {
            if (!mend) return answer(kListBadSecondValue);
            colour.secondModel = 0;
            colour.secondValue = 0;
            changed = true;
        }
        constexpr uint32_t kNotOnMultiInk = kColourFlagBit2 | kColourFlagBit3 | kColourFlagInk;
        if (colour.kind == kColourKindMultiInk && (!(colour.flags & kColourFlagSpot) || (colour.flags & kNotOnMultiInk))) {
            if (!mend) return answer(kListBadMultiInkFlags);
            colour.flags = (colour.flags & ~kNotOnMultiInk) | kColourFlagSpot;
            changed = true;
        }
        if (colour.flags == 1 && (colour.firstModel == 0 || colour.firstValue == 0)) return answer(kListNoFirstValue);
        if (colour.flags & kColourFlagInk) {
            if (colour.flags & kColourFlagSpot) {
                if (!mend) return answer(kListBadInkFlags);
                colour.flags &= ~kColourFlagSpot;
                changed = true;
            }
            // getColourListValue reads from the store by colour id, so pending changes have to be
            // there first.
            commit();
            // A model that is not registered cannot be asked about its value, so such an ink
            // colour passes.
            if (isColourModelRegistered(colour.firstModel)) {
                char value[kColourValueTextBytes] = {};
                getColourListValue(store, colour.colourId, kValueFirst, nullptr, value);
                if (!callColourModel400(colour.firstModel) || callColourModel402(colour.firstModel, value) < 0)
                    return answer(kListBadInkModel);
            }
        }
        commit();
    }
    // Put back only now, when the remaining chain is in order and each name has a definite place
    // in it.
    for (uint16_t at : setAside) insertColourInNameOrder(store, at);

    // 7: the process colours, mended whether or not mending is allowed.
    uint32_t code = 0;
    for (int32_t j = 0; j < 4; ++j) {
        const int16_t id = kProcessColours[j];
        uint16_t at = findColourRecord(store, id, nullptr);
        if (!at || !loadColourRecord(store, at, colour)) {
            // Only noted, so that the remaining process colours are still mended before the answer
            // is given.
            if (!code) code = kListNoProcessColour;
            continue;
        }
        if (!(colour.flags & kColourFlagInk)) continue;
        colour.flags = (colour.flags & ~kColourFlagInk) | kColourFlagSpot;
        storeColourRecord(store, at, colour);
        mended = kCheckMended;
        if (colour.kind == kColourKindMultiInk) {
            colourErrorWord() = kColourErrorMultiInk;
        } else {
            uint16_t c[4] = {0, 0, 0, 0};
            // Full strength of the colour's own component and none of the others: j = 1 gives 0,
            // 65535, 0, 0.
            c[j] = 0xFFFF;
            char value[kColourValueTextBytes] = {};
            callColourModel301(kCmykModel, c, value);
            setColourListValue(store, id, kValueFirst, kCmykModel, value);
        }
        int16_t ink = inkColourOf(store, kCmykModel, j, kInkMake);
        // Without this test for the same id, the loop below would write the same colour back into
        // the same group again and again.
        if (ink & 0x8000 || ink == id) continue;
        // Every ink-share group that names this colour as its ink takes the ink colour.
        for (int32_t steps = listRecordCount(store); steps > 0; --steps) {
            // Asked anew on each pass, since rewriting a group changes what links to the old
            // colour. The record count ends the loop should a link stay in place.
            uint16_t group = firstLinkTo(store, id);
            InkShareData data;
            if (!group || !getGroupData28(store, group, &data)) break;
            data.inkColour = ink;
            if (!setPairGroupData(store, group, &data)) break;
        }
    }
    return answer(code);
}

// The read.

int32_t readColourList(Handle store) {
    if (!BlockStoreCheckType(store, kColourListType, swapColourListRecord, 0)) return 0;
    // Only the code in the low bits refuses the list; one that was merely mended is accepted.
    if (checkColourList(store, kCheckMayMend) & 0xFFFF) return 0;
    ColourListHeader header;
    loadListHeader(store, header);
    if (header.word24 == 0) {
        header.word24 = 1;
        storeListHeader(store, header);
    }
    // Values in their models' current form.
    const int32_t bound = header.colourCount + 1;
    int32_t steps = 0;
    for (int16_t id = neighbourColourId(store, kWalkAllowInk, 1, kNoColour); !(id & 0x8000) && steps++ < bound;
         id = neighbourColourId(store, kWalkAllowInk, 1, id)) {
        uint16_t at = findColourRecord(store, id, nullptr);
        ColourRecord colour;
        if (!loadColourRecord(store, at, colour) || colour.kind != kColourKindModel) continue;
        const uint32_t firstModel = colour.firstModel, secondModel = colour.secondModel;
        const uint16_t firstValue = colour.firstValue, secondValue = colour.secondValue;
        for (auto [model, text] : {std::pair{firstModel, firstValue}, std::pair{secondModel, secondValue}}) {
            char stored[kColourListTextBytes], value[kColourValueTextBytes] = {};
            // The text is copied out before it is converted, because putValueText may resize the
            // very record it came from. Texts of unregistered models stay as they are.
            if (!text || !isColourModelRegistered(model) || !readListText(store, text, stored)) continue;
            if (callColourModel17(model, stored, value)) putValueText(store, text, value);
        }
    }
    // Ink colours of every model with components.
    for (uint32_t model = firstColourModel(); model; model = nextColourModel(model)) {
        // Asks for the first component's ink without kInkMake; a negative id means there is none,
        // and then the inks of all the model's components are made.
        if (!callColourModel400(model) || !(inkColourOf(store, model, 0, 0) & 0x8000)) continue;
        const int32_t n = callColourModel(model);
        for (int32_t c = 0; c < n; ++c) inkColourOf(store, model, c, kInkMake);
    }
    BlockStoreHeader block = readRecord<BlockStoreHeader>(*store, false);
    if (block.formatVersion < 1) {
        // The ink colours made above may have raised the colour count, and the old bound could end
        // this walk early.
        loadListHeader(store, header);
        steps = 0;
        const int32_t all = header.colourCount + 1;
        for (int16_t id = neighbourColourId(store, kWalkOnly | kWalkAllowInk, 1, kNoColour);
             !(id & 0x8000) && steps++ < all; id = neighbourColourId(store, kWalkOnly | kWalkAllowInk, 1, id)) {
            uint16_t at = findColourRecord(store, id, nullptr);
            ColourRecord colour;
            if (!loadColourRecord(store, at, colour)) continue;
            colour.settings.first = -1;
            storeColourRecord(store, at, colour);
        }
    }
    // The version is stamped last because the test above depends on the stored one. The header is
    // read afresh so that the write puts back no outdated fields.
    block = readRecord<BlockStoreHeader>(*store, false);
    block.formatVersion = kColourListFormatVersion;
    writeRecord(block, *store, false);
    return 1;
}
