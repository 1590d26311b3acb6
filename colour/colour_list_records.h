// The record operations of a 'CLST' colour list (colour_list.h): colours by name and by
// id, their values, flag words and properties, the name order and the filtered walks, and
// the group records that tie colours together with their members and data. Every
// operation clears colourErrorWord (colour_value_text.h) and sets it on failure.
#pragma once

#include <cstdint>

#include "colour/colour_list.h"
#include "toolbox/memory.h"

class String;

// colourErrorWord codes of the record operations.
enum : int16_t {
    kColourErrorNoOut = 23,
    kColourErrorNoColour = 24,
    kColourErrorNoGroup = 25,
    kColourErrorNoModel = 26,
    kColourErrorNoName = 30,
    kColourErrorNotDeletable = 32,
    kColourErrorNoGroupCode = 35,
    kColourErrorMultiInk = 36,
    kColourErrorBadReference = 37,
    kColourErrorNoSecondValue = 38,
    kColourErrorLinkRefused = 39,
    // A name longer than a colour's name holds (255 bytes): refused, never cut.
    kColourErrorNameTooLong = 47,
};

// Flags of findColourIdByName: exact letters (else letters compare without case).
constexpr uint32_t kListNameExactCase = 0x8;
// Flags of neighbourColourId.
constexpr uint32_t kWalkAllowDeletable = 0x1;  // E bit 2
constexpr uint32_t kWalkAllowHidden = 0x2;     // F bit 7
constexpr uint32_t kWalkAllowInk = 0x4;        // F bit 6
constexpr uint32_t kWalkOnly = 0x8;
constexpr uint32_t kWalkAny = 0x10;

// Value kinds of getColourListValue and setColourListValue.
enum : int32_t { kValueAutomatic = 0, kValueFirst = 1, kValueSecond = 2, kValueReference = 3 };

// A membership link as a 32-bit word: the group id low, the member index high.
inline uint32_t membershipWord(MembershipLink l) { return uint32_t(l.group) | (uint32_t(l.index) << 16); }
inline MembershipLink membershipOf(uint32_t word) { return MembershipLink{uint16_t(word), uint16_t(word >> 16)}; }

// The order of colour names: letters compare without their case; equal names keep the
// order in which they came.
int32_t compareColourNames(const char* a, const char* b);

int16_t findColourIdByName(Handle store, const char* name, uint32_t flags);
int16_t findColourIdByNameString(Handle store, const String& name, uint32_t flags);
uint16_t colourRecordWord(Handle store, int16_t colourId);
// The six 32-bit words of the halftone record.
int getColourSixValues(Handle store, int16_t colourId, int32_t* out);
int setColourSixValues(Handle store, int16_t colourId, const int32_t* values);
// The colour properties of a colour record: 0 or 1.
int colourRecordProperty(Handle store, int16_t colourId, uint32_t property);
// The properties of flag words alone (id the colour id), shared with the colour objects.
bool recordPropertyOf(uint32_t flags, uint32_t marks, int16_t colourId, uint32_t property);
int colourRecordExists(Handle store, int16_t colourId);
int16_t firstFreeColourId(Handle store);
int insertColourInNameOrder(Handle store, uint16_t record);
int unlinkColourFromNameOrder(Handle store, uint16_t record);
int16_t neighbourColourId(Handle store, uint32_t flags, int forward, int16_t colourId);

uint16_t newGroupRecord(Handle store, FourCharCode code, FourCharCode subtype, int16_t memberCount);
int deleteGroupRecord(Handle store, uint16_t group);
int setGroupData(Handle store, uint16_t group, int32_t size, const void* data);
int32_t getGroupData(Handle store, uint16_t group, int32_t maximum, void* out);
int getGroupData28(Handle store, uint16_t group, void* out);
int groupMember(Handle store, uint16_t group, int32_t index, int16_t* colourOut, uint16_t* valueOut);

// The error word's entries for add-on modules.
int16_t swapColourError(int16_t value);
int16_t takeColourError();
int16_t peekColourError();

// Values and groups.
uint16_t newColourRecord(Handle store, int16_t colourId);
int renameColourRecord(Handle store, int16_t colourId, int32_t flag, const char* name);
int getColourListValue(Handle store, int16_t colourId, int32_t kind, uint32_t* modelOut, char* valueOut);
int setColourListValue(Handle store, int16_t colourId, int32_t kind, uint32_t model, const char* value);
// colourId with bit 15 set empties the entry. 0, or 0 with the error word set.
int setGroupMember(Handle store, uint16_t group, int32_t index, int16_t colourId, uint16_t value);
int deleteGroupWithData(Handle store, uint16_t group);
int setPairGroupData(Handle store, uint16_t group, const void* data28);

// The query of findColourMembership: start after (group, entryIndex), or at the colour's
// oldest membership when group is 0; filters of 0 (codes) or negative (index) pass all.
struct ColourMembershipQuery {
    Handle store;
    int16_t colourId;
    uint16_t group;
    int32_t entryIndex;
    FourCharCode codeFilter;
    FourCharCode subtypeFilter;
    int32_t indexFilter;
    int32_t entryIndexOut;
};
uint16_t findColourMembership(ColourMembershipQuery* query);
int16_t firstListColour(Handle store, uint32_t flags);
int16_t nextListColour(Handle store, uint32_t flags, int16_t colourId);
// out: six words, the model code and the pure component index first.
int colourPureInk(Handle store, int16_t colourId, int32_t* out);
