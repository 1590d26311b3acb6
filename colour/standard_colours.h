// The upkeep of colour records on a 'CLST' colour list: the standard colours every list
// starts with (ids 0 to 8), deleting a colour with what hangs on it, a colour's kind, the
// ink colours of models, and the links of multi-ink colours to their inks (JNWI MSRC
// groups: the linking colour first, the linked second, a 28-byte ink share as data).
// Failures set colourErrorWord.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/text_string.h"

constexpr int16_t kLastStandardColour = 8;
constexpr int16_t kStandardColourNames = 7000;  // string list, entry id + 1
// Flags of inkColourOf: make the colour when none exists.
constexpr uint32_t kInkMake = 0x1;

// Answers of checkLink.
enum : int32_t {
    kLinkAllowed = 0,
    kLinkColourMissing = 2,
    kLinkFromNotMultiInk = 3,
    kLinkToNotLinkable = 4,
    kLinkOtherSet = 5,
    kLinkExists = 6,
};

int makeStandardColour(Handle store, int16_t colourId);
// Makes ids 0 to 8; 1 when all were made.
int makeStandardColours(Handle store);
int deleteColour(Handle store, int16_t colourId);
int setColourRecordKind(Handle store, int16_t colourId, uint16_t kind);
int32_t newWhiteColour(Handle store);
int16_t inkColourOf(Handle store, uint32_t model, int32_t component, uint32_t flags);

uint16_t firstLinkFrom(Handle store, int16_t colourId);
uint16_t firstLinkTo(Handle store, int16_t colourId);
uint16_t nextLinkFrom(Handle store, uint16_t group);
uint16_t nextLinkTo(Handle store, uint16_t group);
int32_t linkCount(Handle store, int16_t colourId);
int32_t checkLink(Handle store, int16_t from, int16_t to);
uint16_t makeLink(Handle store, const void* data28);

// The membership walk in its argument form: the first membership of the colour after
// (group, memberIndex) that passes the filters; index receives its member index.
uint16_t findMembership(Handle store, int16_t colourId, uint16_t group, int32_t memberIndex, uint32_t code,
                        uint32_t subtype, int32_t indexFilter, int32_t* index);
// The colour's oldest membership, unfiltered.
uint16_t findMembershipOf(Handle store, int16_t colourId);
// The colour's oldest membership that passes the filters (codes of 0 and a negative index
// pass all); index receives its member index, or -1.
uint16_t firstMembership(Handle store, int16_t colourId, uint32_t code, uint32_t subtype, int32_t indexFilter,
                         int32_t* index);
int renameColourRecordFromRef(Handle store, int16_t colourId, int32_t which, StringRef name);
// The component of the model whose ink name is the name, -1 when none.
int32_t lookupByNameRef(uint32_t model, StringRef name);
// True when the model comes from a 'PNTN' book and is (withHexValues) or is not the
// six-colour model.
bool isPntnLibraryModel(uint32_t model, bool withHexValues);
