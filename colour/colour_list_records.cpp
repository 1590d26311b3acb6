/*
 * Edits and queries a colour list inside a block store, mostly by copying a record out, changing
 * the copy and storing it back, so a copy goes stale once another call rewrites its record. Colour
 * records are chained in name order from the header and chained again in buckets by id. Each also
 * carries the ends of a doubly linked list of the group entries that name it, so a change to a
 * colour or member must mend both neighbours and the ends. Many of the calls clear one shared
 * error word on entry and leave a code there on failure, so it has to be read before the next such
 * call.
 */
#include "colour/colour_list_records.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_value_text.h"
#include "resources/colour_store.h"
#include "toolbox/text_string.h"

namespace {

int16_t& errorWord() { return colourErrorWord(); }

// Sets the error word and hands the value back, so a failing function can do both in its return
// statement. T is deduced from the value, hence casts such as uint16_t(0) at some calls.
template <class T>
T fail(int16_t code, T value) {
    errorWord() = code;
    return value;
}

// The record of a colour id, or 0 (the error word untouched).
uint16_t colourAt(Handle store, int16_t colourId, ColourRecord& colour) {
    uint16_t at = findColourRecord(store, colourId, nullptr);
    // A record that is found but cannot be loaded as a colour counts as absent too.
    if (!at || !loadColourRecord(store, at, colour)) return 0;
    return at;
}

// The buffer must hold kColourListTextBytes; false means the colour's name record is not a text.
bool nameOf(Handle store, const ColourRecord& colour, char* out) { return readListText(store, colour.nameRecord, out); }

// Writes a text into a text record, growing or shrinking it; false when it cannot.
bool writeText(Handle store, uint16_t record, const char* text) {
    // A longer text is cut to 255 bytes so that it and its zero fit the read buffers of the list.
    // The record size counts the zero: "Red" takes 4 bytes.
    const int32_t n = int32_t(strnlen(text, kColourListTextBytes - 1));
    char bounded[kColourListTextBytes];
    memcpy(bounded, text, size_t(n));
    bounded[n] = 0;
    return BlockStoreResizeRecord(store, record, n + 1) == noErr && BlockStoreWrite(store, record, bounded, 0) == noErr;
}

uint16_t addText(Handle store, const char* text) {
    char bounded[kColourListTextBytes];
    const size_t n = strnlen(text, kColourListTextBytes - 1);
    memcpy(bounded, text, n);
    bounded[n] = 0;
    return BlockStoreAdd(store, bounded, 0);
}

// With kWalkOnly a colour passes when at least one of its three marks is allowed, so a plain
// colour is refused. Without it a colour passes unless it has a mark that is not allowed. For
// example, a hidden ink colour with only kWalkAllowHidden set passes under kWalkOnly but is
// refused otherwise, because ink is not allowed.
bool passesWalk(const ColourRecord& c, uint32_t flags) {
    const bool deletable = c.marks & kColourMarkDeletable, hidden = c.flags & kColourFlagHidden,
               ink = c.flags & kColourFlagInk;
    if (flags & kWalkOnly)
        return (deletable && (flags & kWalkAllowDeletable)) || (hidden && (flags & kWalkAllowHidden)) ||
               (ink && (flags & kWalkAllowInk));
    return !(deletable && !(flags & kWalkAllowDeletable)) && !(hidden && !(flags & kWalkAllowHidden)) &&
           !(ink && !(flags & kWalkAllowInk));
}

// Takes an entry out of its colour's membership list: its neighbours (or the colour's
// head and tail) are joined. The entry's own links are left for the caller.
void unlinkMember(Handle store, const ColourMemberEntry& entry) {
    ColourRecord colour;
    // When the colour record cannot be loaded the neighbours are still joined, and only the change
    // of head and tail is dropped.
    const bool haveColour = loadColourRecord(store, entry.colourRecord, colour);
    ColourMemberEntry n;
    // The head of a colour's list is its newest entry and the tail its oldest. With A, B and C
    // made in that order, taking out B sets C.older to A and A.newer to C; taking out C makes B
    // the head and clears B.newer.
    if (entry.newer.group && loadMemberEntry(store, entry.newer.group, entry.newer.index, n)) {
        n.older = entry.older;
        storeMemberEntry(store, entry.newer.group, entry.newer.index, n);
    } else {
        // With no newer neighbour this entry was the head, so the next older one takes its place,
        // or none if the list is now empty.
        colour.membershipHead = entry.older;
    }
    if (entry.older.group && loadMemberEntry(store, entry.older.group, entry.older.index, n)) {
        n.newer = entry.newer;
        storeMemberEntry(store, entry.older.group, entry.older.index, n);
    } else {
        colour.membershipTail = entry.newer;
    }
    if (haveColour) storeColourRecord(store, entry.colourRecord, colour);
}

}  // namespace

// Both the insertion into the name chain and the search through it use this comparison; they must
// keep agreeing, because the search stops early on the strength of the order.
int32_t compareColourNames(const char* a, const char* b) { return CStrCompareNoCase(a, b); }

// Walks the name chain from its start. No match, a null name and an unreadable header all give
// kNoColour with the error word left at 0.
int16_t findColourIdByName(Handle store, const char* name, uint32_t flags) {
    errorWord() = 0;
    ColourListHeader header;
    if (!name || !loadListHeader(store, header)) return kNoColour;
    uint16_t at = header.firstByName;
    // The step count ends the walk even if damaged links form a circle.
    for (int32_t steps = listRecordCount(store); at && steps >= 0; --steps) {
        ColourRecord colour;
        if (!loadColourRecord(store, at, colour)) return kNoColour;
        char stored[kColourListTextBytes];
        // Colours marked deletable are passed over, so their names count as unused here.
        if (!(colour.marks & kColourMarkDeletable) && nameOf(store, colour, stored)) {
            const int32_t c = compareColourNames(stored, name);
            // An exact-case search goes on past a name that differs only in case: with "red"
            // stored before "Red", a search for "Red" skips the first and answers with the second.
            if (c == 0 && (!(flags & kListNameExactCase) || strcmp(stored, name) == 0)) return colour.colourId;
            // The chain is sorted, so once a stored name is greater no later one can match.
            if (c > 0) return kNoColour;
        }
        at = colour.nextByName;
    }
    return kNoColour;
}

int16_t findColourIdByNameString(Handle store, const String& name, uint32_t flags) {
    return findColourIdByName(store, name.c_str(), flags);
}

uint16_t colourRecordWord(Handle store, int16_t colourId) {
    ColourRecord colour;
    return colourAt(store, colourId, colour) ? colour.kind : 0;
}

int getColourSixValues(Handle store, int16_t colourId, int32_t* out) {
    errorWord() = 0;
    if (!out) return fail(kColourErrorNoOut, 0);
    ColourRecord colour;
    if (!colourAt(store, colourId, colour)) return fail(kColourErrorNoColour, 0);
    // Copies the whole 24-byte halftone record, so the caller needs room for six 32-bit values.
    memcpy(out, &colour.halftone, sizeof colour.halftone);
    return 1;
}

int setColourSixValues(Handle store, int16_t colourId, const int32_t* values) {
    errorWord() = 0;
    if (!values) return fail(kColourErrorNoOut, 0);
    ColourRecord colour;
    uint16_t at = colourAt(store, colourId, colour);
    if (!at) return fail(kColourErrorNoColour, 0);
    // All 24 bytes are replaced, the screen word included; the caller must supply six full values.
    memcpy(static_cast<void*>(&colour.halftone), values, sizeof colour.halftone);
    storeColourRecord(store, at, colour);
    return 1;
}

// Answers one numbered question about a colour from its flag word f, its mark word e and its id.
// For example, f = 0x42 (spot and ink) with id 20 is not plain, so properties 1 and 2 are false,
// while 106, 107 and 110 are true through bit 6.
bool recordPropertyOf(uint32_t f, uint32_t e, int16_t id, uint32_t property) {
    auto bit = [&](int n) { return (f >> n) & 1; };
    // Id 0, colours with bit 3 and ink colours are neither of the two plain kinds, which bit 1
    // then tells apart.
    const bool plain = id != 0 && !bit(3) && !bit(6);
    switch (property) {
    case 1: return plain && !bit(1);
    case 2: return plain && bit(1);
    case 3: return bit(8);
    case 4: return bit(7);
    case 5: return bit(9);
    case 6: return bit(0);
    case 100: return !bit(2);
    case 101: return !bit(2) && !bit(3);
    case 102: return !bit(3);
    case 103: return !bit(3) && id != 0;
    case 104: return bit(3);
    case 105: return bit(4);
    case 106: return id != 0 && !bit(3) && (!bit(1) || bit(6));
    case 107: return bit(6);
    case 108: return (e >> 2) & 1;
    case 109: return bit(5);
    case 110: return bit(6) || (!bit(1) && id != 0 && !bit(3));
    // An unknown property number reads as false and sets no error.
    default: return false;
    }
}

int colourRecordProperty(Handle store, int16_t colourId, uint32_t property) {
    errorWord() = 0;
    ColourRecord colour;
    // A missing colour and a false property both answer 0; only the error word tells them apart.
    if (!colourAt(store, colourId, colour)) return fail(kColourErrorNoColour, 0);
    return recordPropertyOf(colour.flags, colour.marks, colour.colourId, property) ? 1 : 0;
}

int colourRecordExists(Handle store, int16_t colourId) { return findColourRecord(store, colourId, nullptr) ? 1 : 0; }

int16_t firstFreeColourId(Handle store) {
    // Ids below 9 are never offered. If 9 to 19999 are all taken, 20000 is returned without being
    // looked up.
    for (int16_t id = 9; id < 20000; ++id)
        if (!findColourRecord(store, id, nullptr)) return id;
    return 20000;
}

// Links a record into the name chain by its present name, so the name text must be written first
// and the record must not already be on the chain. It rewrites both the record and the header, so
// copies the caller holds of either are stale afterwards.
int insertColourInNameOrder(Handle store, uint16_t record) {
    ColourListHeader header;
    ColourRecord added;
    if (!loadListHeader(store, header) || !loadColourRecord(store, record, added)) return 0;
    char name[kColourListTextBytes];
    nameOf(store, added, name);
    uint16_t before = 0, at = header.firstByName;
    for (int32_t steps = listRecordCount(store); at && steps >= 0; --steps) {
        ColourRecord c;
        char other[kColourListTextBytes];
        if (!loadColourRecord(store, at, c)) break;
        nameOf(store, c, other);
        // Only a greater name stops the walk, so a new colour goes after those with an equal name.
        // With Black and Red on the chain, Blue passes Black and stops at Red, giving before =
        // Black and at = Red.
        if (compareColourNames(other, name) > 0) break;
        before = at;
        at = c.nextByName;
    }
    added.prevByName = before;
    added.nextByName = at;
    storeColourRecord(store, record, added);
    ColourRecord n;
    if (before && loadColourRecord(store, before, n)) {
        n.nextByName = record;
        storeColourRecord(store, before, n);
    } else {
        // Nothing comes before the record, so it becomes the first. On an empty chain the branch
        // below makes it the last as well.
        header.firstByName = record;
    }
    if (at && loadColourRecord(store, at, n)) {
        n.prevByName = record;
        storeColourRecord(store, at, n);
    } else {
        header.lastByName = record;
    }
    storeListHeader(store, header);
    return 1;
}

// Joins the record's two neighbours, or moves the header's ends, and then clears the record's own
// name links. The colour stays in its bucket and in its groups.
int unlinkColourFromNameOrder(Handle store, uint16_t record) {
    ColourListHeader header;
    ColourRecord c, n;
    if (!loadListHeader(store, header) || !loadColourRecord(store, record, c)) return 0;
    if (c.prevByName && loadColourRecord(store, c.prevByName, n)) {
        n.nextByName = c.nextByName;
        storeColourRecord(store, c.prevByName, n);
    } else if (header.firstByName == record) {
        header.firstByName = c.nextByName;
    }
    if (c.nextByName && loadColourRecord(store, c.nextByName, n)) {
        n.prevByName = c.prevByName;
        storeColourRecord(store, c.nextByName, n);
    } else if (header.lastByName == record) {
        header.lastByName = c.prevByName;
    }
    storeListHeader(store, header);
    // Cleared last, because the steps above still need the old links.
    c.prevByName = c.nextByName = 0;
    storeColourRecord(store, record, c);
    return 1;
}

int16_t neighbourColourId(Handle store, uint32_t flags, int forward, int16_t colourId) {
    errorWord() = 0;
    ColourListHeader header;
    if (!loadListHeader(store, header)) return kNoColour;
    uint16_t at;
    // A negative id, such as kNoColour, starts from an end of the chain; any other id starts from
    // that colour's neighbour, so the given colour itself is not returned.
    if (colourId & 0x8000) {
        at = forward ? header.firstByName : header.lastByName;
    } else {
        ColourRecord c;
        if (!colourAt(store, colourId, c)) return fail(kColourErrorNoColour, kNoColour);
        at = forward ? c.nextByName : c.prevByName;
    }
    for (int32_t steps = listRecordCount(store); at && steps >= 0; --steps) {
        ColourRecord c;
        if (!loadColourRecord(store, at, c)) return fail(kColourErrorNoColour, kNoColour);
        if ((flags & kWalkAny) || passesWalk(c, flags)) return c.colourId;
        at = forward ? c.nextByName : c.prevByName;
    }
    // Reaching the end leaves the error word at 0, whereas a missing start colour or a broken link
    // sets kColourErrorNoColour.
    return kNoColour;
}

// Groups.

uint16_t newGroupRecord(Handle store, FourCharCode code, FourCharCode subtype, int16_t memberCount) {
    errorWord() = 0;
    if (code == 0) return fail(kColourErrorNoGroupCode, uint16_t(0));
    if (memberCount < 0 || !store) return 0;
    uint16_t id = 0;
    // The head is 16 bytes and each member 12, so a group of two members takes 40 bytes.
    const int32_t size = int32_t(sizeof(ColourGroupHead)) + int32_t(sizeof(ColourMemberEntry)) * memberCount;
    if (BlockStoreNewRecord(store, size, kColourGroupKind, &id) != noErr) return 0;
    ColourGroupHead head;
    head.owner = code;
    head.type = subtype;
    head.memberCount = memberCount;
    // The block's address and the record's offset are taken only now, since making the record may
    // move the block.
    writeRecord(head, *store + BlockStoreLocate(store, id, kColourGroupKind), false);
    return id;
}

int deleteGroupRecord(Handle store, uint16_t group) {
    errorWord() = 0;
    ColourGroupHead head;
    if (!loadGroupHead(store, group, head)) return fail(kColourErrorNoGroup, 0);
    // Every member has to leave its colour's list before the group goes, or those lists would
    // point into a deleted record. Each entry is loaded afresh in its turn, because unlinking one
    // may have changed the links of another entry of this same group.
    for (int32_t i = head.memberCount - 1; i >= 0; --i) {
        ColourMemberEntry e;
        if (loadMemberEntry(store, group, i, e) && e.colourRecord) {
            unlinkMember(store, e);
            e = ColourMemberEntry{};
            storeMemberEntry(store, group, i, e);
        }
    }
    if (head.dataRecord && BlockStoreLocate(store, head.dataRecord, kColourGroupDataKind))
        BlockStoreDeleteRecord(store, head.dataRecord);
    BlockStoreDeleteRecord(store, group);
    return 1;
}

// Replaces the group's data, resizing its data record if it has one and otherwise making one and
// noting its id in the head.
int setGroupData(Handle store, uint16_t group, int32_t size, const void* data) {
    errorWord() = 0;
    ColourGroupHead head;
    if (!loadGroupHead(store, group, head)) return fail(kColourErrorNoGroup, 0);
    // Null data is accepted only with size 0.
    if (size < 0 || (size && !data)) return 0;
    uint16_t id = head.dataRecord;
    if (id && BlockStoreLocate(store, id, kColourGroupDataKind)) {
        if (BlockStoreResizeRecord(store, id, size) != noErr) return 0;
    } else {
        if (BlockStoreNewRecord(store, size, kColourGroupDataKind, &id) != noErr) return 0;
        head.dataRecord = id;
        writeRecord(head, *store + BlockStoreLocate(store, group, kColourGroupKind), false);
    }
    if (size) BlockStoreWrite(store, id, data, 0);
    return 1;
}

int32_t getGroupData(Handle store, uint16_t group, int32_t maximum, void* out) {
    errorWord() = 0;
    ColourGroupHead head;
    if (!loadGroupHead(store, group, head)) return fail(kColourErrorNoGroup, 0);
    if (!head.dataRecord || !BlockStoreLocate(store, head.dataRecord, kColourGroupDataKind)) return 0;
    const int32_t size = BlockStoreRecordSize(store, head.dataRecord);
    // A null buffer asks for the size alone.
    if (!out) return size;
    // Copies no more than the record holds: a maximum of 28 on a 14-byte record copies 14, and a
    // negative maximum copies nothing.
    const int32_t n = std::clamp(maximum, 0, size);
    BlockStoreRead(store, head.dataRecord, 0, n, out);
    return n;
}

int getGroupData28(Handle store, uint16_t group, void* out) {
    errorWord() = 0;
    if (!out) return fail(kColourErrorNoOut, 0);
    // Any data at all counts as success. A record shorter than 28 bytes fills only the start of
    // the buffer and leaves the rest as it was.
    return getGroupData(store, group, sizeof(InkShareData), out) > 0 ? 1 : 0;
}

int groupMember(Handle store, uint16_t group, int32_t index, int16_t* colourOut, uint16_t* valueOut) {
    errorWord() = 0;
    ColourMemberEntry e;
    if (!loadMemberEntry(store, group, index, e)) return fail(kColourErrorNoGroup, 0);
    // Either output may be null. An empty entry, or one whose colour cannot be loaded, is reported
    // as kNoColour and still answers 1.
    if (colourOut) {
        ColourRecord c;
        *colourOut = e.colourRecord && loadColourRecord(store, e.colourRecord, c) ? c.colourId : kNoColour;
    }
    if (valueOut) *valueOut = e.value;
    return 1;
}

// Puts in a new error value and returns the old one, which lets a caller save the word and restore
// it later. The next function takes and clears the word, and the one after it reads it without
// clearing.
int16_t swapColourError(int16_t value) { return std::exchange(errorWord(), value); }
int16_t takeColourError() { return std::exchange(errorWord(), int16_t(0)); }
int16_t peekColourError() { return errorWord(); }

// Values and groups.

uint16_t newColourRecord(Handle store, int16_t colourId) {
    errorWord() = 0;
    ColourListHeader header;
    // Negative ids stand for no colour and cannot be stored. Nothing here looks for an existing
    // record with this id, so the caller must pass a free one, for instance from
    // firstFreeColourId.
    if ((colourId & 0x8000) || !loadListHeader(store, header) || header.bucketCount <= 0) return 0;
    const uint16_t name = BlockStoreAdd(store, "", 0);
    if (!name) return 0;
    uint16_t at = 0;
    if (BlockStoreNewRecord(store, sizeof(ColourRecord), kColourRecordKind, &at) != noErr) {
        // The name text was made first and would belong to no colour, so it is removed again.
        BlockStoreDeleteRecord(store, name);
        return 0;
    }
    ColourRecord colour;
    colour.nameRecord = name;
    colour.colourId = colourId;
    colour.halftone.screen = 4;
    colour.settings.first = -1;
    const int32_t bucket = colourBucket(colourId, header.bucketCount);
    colour.nextInBucket = bucketHead(store, bucket);
    // The record must be stored before the insertion, which loads it and writes its name links.
    // The local copy lacks those links from then on and must not be stored again.
    storeColourRecord(store, at, colour);
    insertColourInNameOrder(store, at);
    ColourRecord old;
    // The former first colour of the bucket gets its back link; the new record takes the head of
    // the bucket.
    if (colour.nextInBucket && loadColourRecord(store, colour.nextInBucket, old)) {
        old.prevInBucket = at;
        storeColourRecord(store, colour.nextInBucket, old);
    }
    setBucketHead(store, bucket, at);
    // The insertion may have changed the name ends in the header, so it is loaded again; storing
    // the earlier copy would undo that.
    loadListHeader(store, header);
    header.colourCount += 1;
    storeListHeader(store, header);
    return at;
}

int renameColourRecord(Handle store, int16_t colourId, int32_t flag, const char* name) {
    errorWord() = 0;
    ColourRecord colour;
    uint16_t at = colourAt(store, colourId, colour);
    if (!at) return fail(kColourErrorNoColour, 0);
    // A non-zero flag is refused without an error code.
    if (flag) return 0;
    if (!name) return fail(kColourErrorNoName, 0);
    char stored[kColourListTextBytes];
    nameOf(store, colour, stored);
    if (strcmp(stored, name) == 0) return 1;
    const int16_t holder = findColourIdByName(store, name, 0);
    // The comparison ignores case, so the holder may be this very colour; that is why changing
    // "red" to "Red" is allowed while a name held by another colour is refused.
    if (holder != kNoColour && holder != colourId) return 0;
    // The place on the chain depends on the name, so the record is taken off before the text
    // changes and put back after. It is put back even if the write failed, so that the colour
    // stays on the chain.
    unlinkColourFromNameOrder(store, at);
    const bool written = writeText(store, colour.nameRecord, name);
    insertColourInNameOrder(store, at);
    return written ? 1 : 0;
}

int getColourListValue(Handle store, int16_t colourId, int32_t kind, uint32_t* modelOut, char* valueOut) {
    errorWord() = 0;
    ColourRecord c;
    if (!colourAt(store, colourId, c)) return fail(kColourErrorNoColour, 0);
    // A reference-only colour answers with its reference value whichever kind was asked for.
    if (c.kind == kColourKindReferenceOnly) kind = kValueReference;
    // The automatic choice takes the first value if its model is registered, then the second, and
    // falls back on the reference.
    if (kind == kValueAutomatic)
        kind = isColourModelRegistered(c.firstModel)    ? kValueFirst
               : isColourModelRegistered(c.secondModel) ? kValueSecond
                                                        : kValueReference;
    if (kind == kValueFirst || kind == kValueSecond) {
        const uint32_t model = kind == kValueFirst ? c.firstModel : c.secondModel;
        const uint16_t text = kind == kValueFirst ? c.firstValue : c.secondValue;
        char value[kColourListTextBytes] = {};
        if (text) readListText(store, text, value);
        if (valueOut) memcpy(valueOut, value, strlen(value) + 1);
        if (modelOut) *modelOut = model;
        // The model is handed out even when the value has no text; the answer is then 0 and the
        // text empty.
        return text ? 1 : 0;
    }
    if (kind != kValueReference || (c.referenceKind != kReferenceXyz && c.referenceKind != kReferenceLab)) return 0;
    const uint32_t model = c.referenceKind == kReferenceXyz ? kXyzModel : kLabModel;
    char value[kColourValueTextBytes] = {};
    uint16_t reference[3];
    memcpy(reference, &c.reference, sizeof reference);
    // The stored reference is three numbers, which the XYZ or Lab model turns into text here.
    callColourModel301(model, reference, value);
    if (valueOut) memcpy(valueOut, value, strlen(value) + 1);
    if (modelOut) *modelOut = model;
    return 1;
}

int setColourListValue(Handle store, int16_t colourId, int32_t kind, uint32_t model, const char* value) {
    errorWord() = 0;
    ColourRecord c;
    uint16_t at = colourAt(store, colourId, c);
    if (!at) return fail(kColourErrorNoColour, 0);
    // Such a colour accepts only model 0, which clears a first or second value.
    if (c.kind == kColourKindReferenceOnly && model != 0) return fail(kColourErrorMultiInk, 0);
    if (kind == kValueReference && model != kXyzModel && model != kLabModel) return fail(kColourErrorBadReference, 0);
    // A registered model is asked whether it may serve as a second value; an unregistered one is
    // let through without the question.
    if (kind == kValueSecond && isColourModelRegistered(model) && callColourModel300(model) == 0)
        return fail(kColourErrorNoSecondValue, 0);
    const char* text = value ? value : "";
    if (kind == kValueFirst || kind == kValueSecond) {
        const bool first = kind == kValueFirst;
        uint16_t record = first ? c.firstValue : c.secondValue;
        int answer = 1;
        if (model) {
            // A text record already in use is rewritten in place and keeps its id. If the id no
            // longer leads to a text record, a new one is made.
            if (record && BlockStoreLocate(store, record, kBlockStoreTextKind)) {
                answer = writeText(store, record, text) ? 1 : 0;
            } else {
                record = addText(store, text);
                answer = record ? 1 : 0;
            }
        } else if (record) {
            // Model 0 removes the value: its text record is deleted and the link to it set to 0.
            if (BlockStoreLocate(store, record, kBlockStoreTextKind)) BlockStoreDeleteRecord(store, record);
            record = 0;
        }
        (first ? c.firstModel : c.secondModel) = model;
        (first ? c.firstValue : c.secondValue) = record;
        storeColourRecord(store, at, c);
        return answer;
    }
    if (kind != kValueReference) return 0;
    c.referenceKind = model == kXyzModel ? kReferenceXyz : kReferenceLab;
    // The buffer has room for the largest number of components, though only the first three are
    // stored. A null value stores three zeros.
    uint16_t components[kMaxColourComponents] = {};
    if (value) callColourModel302(model, value, components);
    memcpy(c.reference, components, sizeof c.reference);
    storeColourRecord(store, at, c);
    return 1;
}

int setGroupMember(Handle store, uint16_t group, int32_t index, int16_t colourId, uint16_t value) {
    errorWord() = 0;
    uint16_t record = 0;
    // A negative id empties the entry: the record stays 0 and the old colour, if any, loses this
    // membership.
    if (!(colourId & 0x8000)) {
        record = findColourRecord(store, colourId, nullptr);
        if (!record) return fail(kColourErrorNoColour, 0);
    }
    ColourGroupHead head;
    if (!loadGroupHead(store, group, head)) return fail(kColourErrorNoGroup, 0);
    if (index < 0 || index > head.memberCount) return fail(kColourErrorNoGroup, 0);
    // An index equal to the count appends one entry, while a larger one was refused above, so no
    // gap can arise. Going from 2 to 3 members makes the record 16 + 36 = 52 bytes.
    if (index == head.memberCount) {
        // Grow by one entry.
        if (head.memberCount == INT16_MAX) return fail(kColourErrorNoGroup, 0);
        const int32_t size = int32_t(sizeof head) + int32_t(sizeof(ColourMemberEntry)) * (head.memberCount + 1);
        if (BlockStoreResizeRecord(store, group, size) != noErr) return 0;
        head.memberCount += 1;
        writeRecord(head, *store + BlockStoreLocate(store, group, kColourGroupKind), false);
    }
    ColourMemberEntry e;
    loadMemberEntry(store, group, index, e);
    // When the colour stays the same only the value changes, and the entry keeps its place in the
    // colour's list.
    if (e.colourRecord != record) {
        if (e.colourRecord) unlinkMember(store, e);
        e.newer = e.older = MembershipLink{};
        e.colourRecord = record;
        if (record) {
            const MembershipLink self{group, uint16_t(index)};
            ColourRecord c;
            loadColourRecord(store, record, c);
            // The entry joins at the head as the newest: its older link takes the former head,
            // whose newer link is then pointed back at it. In an empty list it becomes the tail as
            // well.
            e.older = c.membershipHead;
            ColourMemberEntry old;
            if (c.membershipHead.group && loadMemberEntry(store, c.membershipHead.group, c.membershipHead.index, old)) {
                old.newer = self;
                storeMemberEntry(store, c.membershipHead.group, c.membershipHead.index, old);
            } else {
                c.membershipTail = self;
            }
            c.membershipHead = self;
            storeColourRecord(store, record, c);
        }
    }
    e.value = value;
    // Stored last, so that the entry goes back with its final links and value together.
    storeMemberEntry(store, group, index, e);
    return 0;
}

int deleteGroupWithData(Handle store, uint16_t group) {
    uint8_t data[sizeof(InkShareData)];
    // A group without data is left alone and answers 0; at least one byte of data is needed before
    // the group is deleted.
    if (getGroupData(store, group, sizeof data, data) <= 0) return 0;
    return deleteGroupRecord(store, group);
}

// Replaces the data of a two-colour group and keeps its members in step: member 0 follows the
// multi-ink colour and member 1 the ink colour.
int setPairGroupData(Handle store, uint16_t group, const void* data28) {
    errorWord() = 0;
    if (!data28) return fail(kColourErrorNoOut, 0);
    InkShareData now, wanted;
    ColourGroupHead head;
    if (!loadGroupHead(store, group, head)) return fail(kColourErrorNoGroup, 0);
    getGroupData(store, group, sizeof now, &now);
    wanted = readRecord<InkShareData>(static_cast<const uint8_t*>(data28), false);
    const int16_t was[2] = {now.multiInkColour, now.inkColour}, will[2] = {wanted.multiInkColour, wanted.inkColour};
    // Both colours are checked before anything is written, so a missing one leaves members and
    // data untouched.
    for (int i = 0; i < 2; ++i)
        if (will[i] != was[i] && !findColourRecord(store, will[i], nullptr)) return fail(kColourErrorNoColour, 0);
    for (int i = 0; i < 2; ++i)
        if (will[i] != was[i]) setGroupMember(store, group, i, will[i], 0);
    return setGroupData(store, group, sizeof wanted, &wanted);
}

uint16_t findColourMembership(ColourMembershipQuery* q) {
    errorWord() = 0;
    q->entryIndexOut = -1;
    MembershipLink link;
    // With group 0 the search starts at the colour's oldest membership. Otherwise it resumes just
    // after the given entry, so a caller lists all matches by passing back the returned group and
    // entryIndexOut until the answer is 0.
    if (q->group == 0) {
        ColourRecord c;
        if (!colourAt(q->store, q->colourId, c)) return fail(kColourErrorNoColour, uint16_t(0));
        link = c.membershipTail;
    } else {
        ColourMemberEntry e;
        if (!loadMemberEntry(q->store, q->group, q->entryIndex, e)) return fail(kColourErrorNoGroup, uint16_t(0));
        link = e.newer;
    }
    for (int64_t steps = listMemberEntryCount(q->store); link.group && steps >= 0; --steps) {
        ColourGroupHead head;
        ColourMemberEntry e;
        if (!loadGroupHead(q->store, link.group, head) || !loadMemberEntry(q->store, link.group, link.index, e)) break;
        // A zero code or subtype and a negative index match anything. An index filter of 1, for
        // example, finds only groups in which the colour is the second member.
        if ((!q->codeFilter || q->codeFilter == head.owner) && (!q->subtypeFilter || q->subtypeFilter == head.type) &&
            (q->indexFilter < 0 || q->indexFilter == link.index)) {
            q->entryIndexOut = link.index;
            return link.group;
        }
        link = e.newer;
    }
    return 0;
}

// kNoColour is negative, which makes the walk begin at the first name.
int16_t firstListColour(Handle store, uint32_t flags) { return neighbourColourId(store, flags, 1, kNoColour); }

int16_t nextListColour(Handle store, uint32_t flags, int16_t colourId) {
    return neighbourColourId(store, flags, 1, colourId);
}

int colourPureInk(Handle store, int16_t colourId, int32_t* out) {
    errorWord() = 0;
    if (!out) return fail(kColourErrorNoOut, 0);
    // The caller needs room for six 32-bit values, although only the first two are ever given a
    // meaning here.
    memset(out, 0, 6 * sizeof(int32_t));
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    // The order of the tests matters: the model is called only once a value was found and its
    // model is known to be registered. For a reference-only colour the model tested is XYZ or Lab.
    if (getColourListValue(store, colourId, kValueFirst, &model, value) && isColourModelRegistered(model) &&
        callColourModel400(model)) {
        out[0] = int32_t(model);
        out[1] = callColourModel402(model, value);
        return 1;
    }
    // Failure is reported as model 0 with ink -1.
    out[0] = 0;
    out[1] = -1;
    return 0;
}
