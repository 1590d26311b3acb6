/*
 * Builds and maintains colour records inside a block store handle: fixed starting colours,
 * deletion, changes of kind, ink colours looked up or made per model, and links between multi-ink
 * colours and inks. Records are worked on as local copies, loaded by record number and stored
 * back, while many helpers change the store directly by colour id. A copy must therefore be loaded
 * again after such a helper and before it is stored. A link is a two-member group, and the same
 * walk serves both directions by filtering on member 0 or member 1. Failures are reported through
 * the shared colourErrorWord, which most entry points clear first.
 */
#include "colour/standard_colours.h"

#include <cstring>

#include "colour/colour_list.h"
#include "colour/colour_list_records.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_value_text.h"
#include "toolbox/resources.h"

namespace {

struct StandardColour {
    uint32_t model;
    uint16_t components[4];
    uint32_t flags;
};

// Indexed by colour id, so the order is fixed. Ids 2 to 4 have model 0 and get an empty value
// text.
constexpr StandardColour kStandardColours[kLastStandardColour + 1] = {
    {kRgbModel, {0xFFFF, 0xFFFF, 0xFFFF, 0}, 0x504},  // white
    {kCmykModel, {0, 0, 0, 0xFFFF}, 0x106},           // black
    {0, {}, 0x100},
    {0, {}, 0x100},
    {0, {}, 0x100},
    {kCmykModel, {0xFFFF, 0, 0, 0}, 0x106},  // cyan
    {kCmykModel, {0, 0xFFFF, 0, 0}, 0x106},  // magenta
    {kCmykModel, {0, 0, 0xFFFF, 0}, 0x106},  // yellow
    {kRgbModel, {0, 0, 0, 0}, 0x10A},        // registration
};

constexpr uint32_t kStandardMarks = 0x80;
constexpr uint32_t kInkColourFlags = 0x44;

bool isProcessColour(int16_t id) { return id == 1 || id == 5 || id == 6 || id == 7; }

// The zeroed group and entryIndex start the walk at the colour's first membership. member picks
// the side: 0 finds groups where the colour is the one that links, 1 those where it is the ink
// linked to.
ColourMembershipQuery linkQuery(Handle store, int16_t colourId, int32_t member) {
    ColourMembershipQuery q{};
    q.store = store;
    q.colourId = colourId;
    q.codeFilter = kProgramGroupOwner;
    q.subtypeFilter = kInkSourceGroup;
    q.indexFilter = member;
    return q;
}

uint16_t firstLink(Handle store, int16_t colourId, int32_t member) {
    colourErrorWord() = 0;
    if (!findColourRecord(store, colourId, nullptr)) {
        colourErrorWord() = kColourErrorNoColour;
        return 0;
    }
    ColourMembershipQuery q = linkQuery(store, colourId, member);
    return findColourMembership(&q);
}

// The next link group after `group` that names the same colour as its member `member`.
uint16_t nextLink(Handle store, uint16_t group, int32_t member) {
    // The colour is read back from the group itself, so the caller passes just the group. That
    // group must still exist: a walk that deletes as it goes has to start again from firstLink.
    colourErrorWord() = 0;
    if (group == 0) {
        colourErrorWord() = kColourErrorNoGroup;
        return 0;
    }
    int16_t colourId = kNoColour;
    if (!groupMember(store, group, member, &colourId, nullptr) || (colourId & 0x8000)) return 0;
    ColourMembershipQuery q = linkQuery(store, colourId, member);
    q.group = group;
    q.entryIndex = member;
    return findColourMembership(&q);
}

// Removes every link group that names the colour as its member `member`.
void removeLinks(Handle store, int16_t colourId, int32_t member) {
    // Each pass fetches the first link afresh because the previous one is gone. The record count
    // bounds the passes, so a damaged list cannot keep the loop running.
    for (int32_t steps = listRecordCount(store); steps > 0; --steps) {
        uint16_t group = firstLink(store, colourId, member);
        if (!group || !deleteGroupRecord(store, group)) return;
    }
}

// The record of a colour with the error word cleared, or 0 with error 24.
uint16_t existingColour(Handle store, int16_t colourId, ColourRecord& colour) {
    colourErrorWord() = 0;
    uint16_t at = findColourRecord(store, colourId, nullptr);
    if (at && loadColourRecord(store, at, colour)) return at;
    colourErrorWord() = kColourErrorNoColour;
    return 0;
}

// The text of a reference, cut to fit the buffer; false when it names no text.
bool copyRefText(StringRef ref, char (&buffer)[kColourListTextBytes]) {
    const String* text = String::fromRef(ref);
    if (!text) return false;
    CopyStringToCString(*text, buffer, sizeof buffer);
    return true;
}

void setWhite(Handle store, int16_t colourId) {
    char white[kColourValueTextBytes] = {};
    const uint16_t full[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    callColourModel301(kRgbModel, full, white);
    setColourListValue(store, colourId, kValueFirst, kRgbModel, white);
}

}  // namespace

// An existing record with this id is reused and its settings overwritten, so the call also resets
// a standard colour. An id outside 0 to 8 gives 0 and leaves the store alone.
int makeStandardColour(Handle store, int16_t colourId) {
    colourErrorWord() = 0;
    if (colourId < 0 || colourId > kLastStandardColour) return 0;
    uint16_t at = findColourRecord(store, colourId, nullptr);
    if (!at) at = newColourRecord(store, colourId);
    ColourRecord colour;
    if (!at || !loadColourRecord(store, at, colour)) return 0;
    const StandardColour& s = kStandardColours[colourId];
    colour.kind = kColourKindModel;
    colour.marks = kStandardMarks;
    colour.flags = s.flags;
    // These six words overwrite 24 bytes from halftone on. Id 6 gives 0, 0, -1, 6, 0, 0; id 0, not
    // a process colour, has 1 in the fourth place.
    const int32_t six[6] = {0, 0, -1, isProcessColour(colourId) ? colourId : 1, 0, 0};
    memcpy(static_cast<void*>(&colour.halftone), six, sizeof six);
    colour.settings = ColourSettings{};
    colour.settings.first = -1;
    // Stored before the name and value are set, since those calls work on the list by colour id.
    // The local copy is not stored again after them.
    storeColourRecord(store, at, colour);
    char name[256] = {};
    LoadIndexedCString(name, kStandardColourNames, int16_t(colourId + 1));
    renameColourRecord(store, colourId, 0, name);
    char value[kColourValueTextBytes] = {};
    if (s.model) callColourModel301(s.model, s.components, value);
    setColourListValue(store, colourId, kValueFirst, s.model, value);
    return 1;
}

int makeStandardColours(Handle store) {
    int all = 1;
    // The &= still makes the remaining colours after one has failed.
    for (int16_t id = 0; id <= kLastStandardColour; ++id) all &= makeStandardColour(store, id);
    return all;
}

// Takes the colour apart in order: its groups, its place in the name order, its bucket chain, its
// texts, and last the record and the count. The record has to outlive the earlier steps, which
// find their way through its fields.
int deleteColour(Handle store, int16_t colourId) {
    ColourRecord colour;
    const uint16_t at = existingColour(store, colourId, colour);
    if (!at) return 0;
    if (!(colour.marks & kColourMarkDeletable)) {
        colourErrorWord() = kColourErrorNotDeletable;
        return 0;
    }
    for (int64_t steps = listMemberEntryCount(store); steps > 0 && colour.membershipHead.group; --steps) {
        if (!deleteGroupRecord(store, colour.membershipHead.group)) break;
        // Deleting a group moves the head of the membership chain in the stored record, so the
        // copy is read again to see the next group.
        loadColourRecord(store, at, colour);
    }
    unlinkColourFromNameOrder(store, at);
    loadColourRecord(store, at, colour);
    ColourListHeader header;
    loadListHeader(store, header);
    ColourRecord n;
    // Unlinks from a doubly linked chain. In A, B, C, deleting B joins A and C; deleting A, which
    // has no predecessor, makes B the bucket head with prevInBucket 0.
    if (colour.prevInBucket && loadColourRecord(store, colour.prevInBucket, n)) {
        n.nextInBucket = colour.nextInBucket;
        storeColourRecord(store, colour.prevInBucket, n);
    } else {
        setBucketHead(store, colourBucket(colourId, header.bucketCount), colour.nextInBucket);
    }
    if (colour.nextInBucket && loadColourRecord(store, colour.nextInBucket, n)) {
        n.prevInBucket = colour.prevInBucket;
        storeColourRecord(store, colour.nextInBucket, n);
    }
    for (uint16_t text : {colour.nameRecord, colour.firstValue, colour.secondValue})
        if (text && BlockStoreLocate(store, text, kBlockStoreTextKind)) BlockStoreDeleteRecord(store, text);
    BlockStoreDeleteRecord(store, at);
    // The header copy was read before the bucket and block changes; storing it unrefreshed would
    // write back old fields along with the new count.
    loadListHeader(store, header);
    header.colourCount -= 1;
    storeListHeader(store, header);
    return 1;
}

// Asking for the kind the colour already has returns 1 and changes nothing, its value and links
// included. A real change to a model colour replaces the value with white.
int setColourRecordKind(Handle store, int16_t colourId, uint16_t kind) {
    ColourRecord colour;
    const uint16_t at = existingColour(store, colourId, colour);
    if (!at) return 0;
    if (colour.kind == kind) return 1;
    // A colour defined in a model links to no inks; any other colour is no one's ink.
    removeLinks(store, colourId, kind == kColourKindModel ? 0 : 1);
    // Removing links can change the membership head in the stored record; storing the earlier copy
    // would point it at a deleted group.
    loadColourRecord(store, at, colour);
    colour.kind = kind;
    // The spot flag is added for other kinds, but a change to the model kind does not clear it.
    if (kind != kColourKindModel) colour.flags |= kColourFlagSpot;
    storeColourRecord(store, at, colour);
    if (kind == kColourKindModel) setWhite(store, colourId);
    return 1;
}

int32_t newWhiteColour(Handle store) {
    colourErrorWord() = 0;
    const int16_t id = firstFreeColourId(store);
    if (!newColourRecord(store, id)) return kNoColour;
    // White is set by setColourRecordKind just when the kind changes, so this relies on a new
    // record starting with another kind.
    setColourRecordKind(store, id, kColourKindModel);
    return id;
}

// Returns the first ink colour whose automatic value is in this model and maps to the component.
// When there is none, kInkMake decides between making one and returning kNoColour.
int16_t inkColourOf(Handle store, uint32_t model, int32_t component, uint32_t flags) {
    colourErrorWord() = 0;
    if (!callColourModel400(model)) {
        colourErrorWord() = kColourErrorNoModel;
        return kNoColour;
    }
    ColourListHeader header;
    if (!loadListHeader(store, header)) return kNoColour;
    // One step more than the colour count is enough for a full walk and ends it if the order
    // loops.
    int32_t steps = header.colourCount + 1;
    constexpr uint32_t kInks = kWalkOnly | kWalkAllowInk;
    for (int16_t id = neighbourColourId(store, kInks, 1, kNoColour); !(id & 0x8000) && steps-- > 0;
         id = neighbourColourId(store, kInks, 1, id)) {
        uint32_t own = 0;
        char value[kColourValueTextBytes] = {};
        if (getColourListValue(store, id, kValueAutomatic, &own, value) && own == model &&
            callColourModel402(model, value) == component)
            return id;
    }
    if (!(flags & kInkMake)) return kNoColour;
    const int32_t made = newWhiteColour(store);
    if (made & 0x8000) return kNoColour;
    const int16_t id = int16_t(made);
    char value[kColourValueTextBytes] = {};
    callColourModel401(model, component, value);
    setColourListValue(store, id, kValueFirst, model, value);
    // The record is loaded only after the value is set, so storing the flags and screen does not
    // undo that change.
    uint16_t at = findColourRecord(store, id, nullptr);
    ColourRecord colour;
    if (loadColourRecord(store, at, colour)) {
        colour.flags = kInkColourFlags;
        const int32_t process = callColourModel404(model, component);
        // Components 0, 1 and 2 give plates 1, 2 and 3, and every other answer gives 4. Only the
        // low three bits of screen change: 0x0D with component 1 becomes 0x08 | 2 = 0x0A.
        const int32_t plate = process >= 0 && process <= 2 ? process + 1 : 4;
        colour.halftone.screen = (colour.halftone.screen & ~7) | plate;
        storeColourRecord(store, at, colour);
    }
    return id;
}

uint16_t firstLinkFrom(Handle store, int16_t colourId) { return firstLink(store, colourId, 0); }
uint16_t firstLinkTo(Handle store, int16_t colourId) { return firstLink(store, colourId, 1); }
uint16_t nextLinkFrom(Handle store, uint16_t group) { return nextLink(store, group, 0); }
uint16_t nextLinkTo(Handle store, uint16_t group) { return nextLink(store, group, 1); }

int32_t linkCount(Handle store, int16_t colourId) {
    int32_t n = 0;
    for (uint16_t g = firstLinkFrom(store, colourId); g && n <= listRecordCount(store); g = nextLinkFrom(store, g)) ++n;
    return n;
}

// Answers with the first rule that fails, so the order of the tests decides which code a caller
// sees. Nothing in the list is changed.
int32_t checkLink(Handle store, int16_t from, int16_t to) {
    ColourRecord a, b;
    uint16_t atFrom = findColourRecord(store, from, nullptr), atTo = findColourRecord(store, to, nullptr);
    if (!atFrom || !atTo || !loadColourRecord(store, atFrom, a) || !loadColourRecord(store, atTo, b))
        return kLinkColourMissing;
    if (a.kind != kColourKindMultiInk) return kLinkFromNotMultiInk;
    // The ink flag alone makes a target linkable. Without it, a spot colour, colour 0 or a colour
    // with bit 3 set is refused.
    if (!(b.flags & kColourFlagInk) && ((b.flags & kColourFlagSpot) || to == 0 || (b.flags & kColourFlagBit3)))
        return kLinkToNotLinkable;
    for (uint16_t g = firstLinkFrom(store, from); g; g = nextLinkFrom(store, g)) {
        int16_t linked = kNoColour;
        groupMember(store, g, 1, &linked, nullptr);
        if (linked == to) return kLinkExists;
    }
    // Compared only when both colours carry the ink flag; all six values must match.
    if ((a.flags & kColourFlagInk) && (b.flags & kColourFlagInk)) {
        // Inks of one set share their halftone record.
        int32_t pa[6] = {}, pb[6] = {};
        getColourSixValues(store, from, pa);
        getColourSixValues(store, to, pb);
        if (memcmp(pa, pb, sizeof pa) != 0) return kLinkOtherSet;
    }
    colourErrorWord() = 0;
    return kLinkAllowed;
}

uint16_t makeLink(Handle store, const void* data28) {
    colourErrorWord() = 0;
    if (!data28) {
        colourErrorWord() = kColourErrorNoOut;
        return 0;
    }
    InkShareData data = readRecord<InkShareData>(static_cast<const uint8_t*>(data28), false);
    // Checked before the group is made, so a refusal leaves the list unchanged. The reason is
    // folded into one error; a caller that needs it calls checkLink itself.
    if (checkLink(store, data.multiInkColour, data.inkColour) != kLinkAllowed) {
        colourErrorWord() = kColourErrorLinkRefused;
        return 0;
    }
    uint16_t group = newGroupRecord(store, kProgramGroupOwner, kInkSourceGroup, 2);
    if (!group) return 0;
    setGroupMember(store, group, 0, data.multiInkColour, 0);
    setGroupMember(store, group, 1, data.inkColour, 0);
    // A link without its ink share is not kept: the new group is deleted again.
    if (!setGroupData(store, group, sizeof data, &data)) {
        deleteGroupRecord(store, group);
        return 0;
    }
    return group;
}

uint16_t findMembership(Handle store, int16_t colourId, uint16_t group, int32_t memberIndex, uint32_t code,
                        uint32_t subtype, int32_t indexFilter, int32_t* index) {
    // The initialiser follows the field order of ColourMembershipQuery. The last field starts at
    // -1, which index receives if the walk does not write it.
    ColourMembershipQuery q{store, colourId, group, memberIndex, code, subtype, indexFilter, -1};
    uint16_t found = findColourMembership(&q);
    if (index) *index = q.entryIndexOut;
    return found;
}

uint16_t findMembershipOf(Handle store, int16_t colourId) {
    return findMembership(store, colourId, 0, 0, 0, 0, -1, nullptr);
}

uint16_t firstMembership(Handle store, int16_t colourId, uint32_t code, uint32_t subtype, int32_t indexFilter,
                         int32_t* index) {
    return findMembership(store, colourId, 0, 0, code, subtype, indexFilter, index);
}

int renameColourRecordFromRef(Handle store, int16_t colourId, int32_t which, StringRef name) {
    char buffer[kColourListTextBytes] = {};
    // A reference without text passes a null name, which keeps it distinct from an empty text.
    if (!copyRefText(name, buffer)) return renameColourRecord(store, colourId, which, nullptr);
    return renameColourRecord(store, colourId, which, buffer);
}

int32_t lookupByNameRef(uint32_t model, StringRef name) {
    char buffer[kColourListTextBytes] = {};
    // The zeroed buffer means a reference without text is looked up as an empty name.
    copyRefText(name, buffer);
    return callColourModel405(model, buffer, 0);
}

bool isPntnLibraryModel(uint32_t model, bool withHexValues) {
    if (uint32_t(callColourModel15(model, 1)) != fourCC("PNTN")) return false;
    // Comparing two truth values covers both questions: a model other than the six-colour one
    // gives false == false, so true, when withHexValues is false. A model of another book gives
    // false either way.
    return (uint32_t(callColourModel15(model, 4)) == kSixColourModel) == withHexValues;
}
