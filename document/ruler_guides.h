// Ruler guides: the guide list of each page of a spread and of its pasteboard (a page
// entry's element table, the spread's own for the pasteboard), finding the guide under
// the mouse, inserting, removing and clearing guides with their hooks. Window thread only.
#pragma once

#include <cstdint>

#include "modules/hook_bus.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentRecord;
class SpreadRecord;

// Guide kinds: vertical guides (a horizontal position), horizontal ones, other objects.
enum : int16_t { kGuideVertical = 1, kGuideHorizontal = 2, kGuideOther = 3 };

// Flags of a guide record.
enum : uint16_t {
    kGuideFixed = 0x01,        // not dragged; loses ties when picking
    kGuideKept = 0x02,         // kept when the guides of its kind are cleared
    kGuideOfMaster = 0x04,     // made while a master spread was shown
    kGuideHidden = 0x08,       // neither drawn nor picked
    kGuideNew = 0x10,          // set on every new guide
    kGuideWidthMask = 0xE0,    // bits 5 to 7: the line width in pixels
};

// A page index of 2001 or more in either half of a page location means the pasteboard.
constexpr int32_t kPasteboardLocation = 2001;
// At most this many guides of a kind.
constexpr int32_t kMostGuidesOfAKind = 0x7FFF;
// Two guides of a kind closer than this (16/65536 point) are one.
constexpr Fixed kSameGuideDistance = 16;

// A guide record as a list holds it; a file of the other byte order stores each number
// reversed, the geometry as five 32-bit words (pairs, a rectangle and a value, or a
// shape handle that is never read from a file).
#define GUIDE_RECORD_FIELDS(FIELD)            \
    FIELD(position, 0, int32_t, swap)         \
    FIELD(colour, 4, int32_t, swap)           \
    FIELD(viewScale, 8, int32_t, swap)        \
    FIELD(flags, 12, uint16_t, swap)          \
    FIELD(geometryKind, 14, int16_t, swap)    \
    FIELD(geometry, 16, uint32_t[5], swap)    \
    FIELD(extraData, 36, uint32_t, swap)
GALLEY_RECORD(GuideRecord, 40, GUIDE_RECORD_FIELDS)

// The list's counts: vertical, horizontal, other, and a reserved word.
struct GuideCounts {
    uint16_t vertical = 0, horizontal = 0, other = 0;
    int32_t total() const { return int32_t{vertical} + horizontal + other; }
};
// The counts of a list, false for a list whose size is not exactly 8 + 40 x their sum.
bool guideListCounts(Handle list, GuideCounts* out);
// The record at an index of the whole list (kinds in their order), or a zero record.
GuideRecord guideRecordAt(Handle list, int32_t index);
// The index of the first record of a kind, and how many there are.
int32_t guideRunStart(const GuideCounts& counts, int16_t kind);
int32_t guideRunCount(const GuideCounts& counts, int16_t kind);

// The list of a page location (lower half the page index): the page's, or the spread's
// pasteboard list at 2001 or more. With make, a missing list is made empty (null when
// that fails); the variable that holds it is answered through where when given.
Handle* guideListSlot(SpreadRecord& spread, int32_t pageLocation);
Handle guideListOf(SpreadRecord& spread, int32_t pageLocation, bool make);

// Replaces the list in the variable by a private copy with copies of each record's
// shape and extra data: -109 for a null variable, -108 when memory runs out (nothing
// changed).
OSErr duplicateGuideList(Handle* list);
// Disposes of each record's shape and extra data, then the list, and clears the variable.
void disposeGuideList(Handle* list);

// Whether the record would be new among the count records of its kind from first.
bool isNewGuide(int16_t kind, const GuideRecord& record, const GuideRecord* first, int32_t count);

// The guide of a kind nearest to a pixel (h for vertical guides, v for horizontal ones)
// of the list at the view scale: its index within its kind and its distance in pixels.
// Hidden guides are passed over; at equal distance a fixed guide loses, the later of
// the others wins. Starts with index -1 and the distance given.
struct GuidePick {
    int32_t index = -1;
    int32_t distance = 2;
};
GuidePick nearestGuide(Handle list, int16_t kind, int32_t pixel, Fixed scale, bool toggleZero, int32_t distance = 2);

// Inserts the record at the end of its kind's run of the list of the page location on the
// spread (number within the document's spread table): 13 for a busy document (error
// pair), 12 when memory runs out; a duplicate of a guide of its kind only gives the first
// of them its flags, a full kind beeps. The index within its kind, or -1 when nothing was
// inserted. Hook 345 hears an insertion with a copy of the list; the document's
// listeners hear guideChanged.
int32_t insertGuide(DocumentRecord& document, int16_t kind, SpreadRecord& spread, int32_t pageLocation,
                    const GuideRecord& record, int32_t* index);
// A guide was put into or taken out of a list: the document's listeners hear of it, and
// the drawings kept of boxes being typed in, which may show it, are dropped.
void notifyGuideChanged(DocumentRecord& document, int16_t kind, const GuideRecord& record, int32_t position);
// Removes the guide at an index within its kind (its extra data disposed); false when
// there is none.
bool removeGuide(Handle list, int16_t kind, int32_t index);
// Removes every guide of a kind but those kept (flag 0x02); the number removed. Hook 343
// hears a removal with a copy of the list.
int32_t clearGuidesOfKind(DocumentRecord& document, SpreadRecord& spread, int32_t pageLocation, int16_t kind);

// The layout's page origin: the first page's top-left corner on its spread.
FixedPoint documentPageOrigin(const DocumentRecord& document);
// A spread position made relative to the layout's page origin (the first page's top-left
// corner), h then reduced to within one page width by the remainder; a page width of 0 or
// less leaves h as it is, as does a position left of the first page.
void wrapPointToTile(const DocumentRecord& document, Fixed* h, Fixed* v);
// Add-on slot 1178: wrapPointToTile on the document of the id; 4 for the id -1 or an
// unknown one, 5 for a null h, 6 for a null v.
int32_t apiWrapPointToPage(int32_t documentId, Fixed* h, Fixed* v);

// Raises a hook (when it has handlers) with a private copy of the list in the block's
// list word, disposed after the call; a module that took the event cleared that word.
// The copy's error, else 0.
template <class Block>
int32_t raiseGuideHookWithCopy(int16_t hook, Block& block, Handle list, int16_t target = kHookAllModules) {
    if (countHookHandlers(hook) <= 0) return 0;
    Handle copy = list;
    if (OSErr err = duplicateGuideList(&copy)) return err;
    block.list = copy.ref();
    callHookHandlers(target, hook, &block, 0, nullptr);
    disposeGuideList(&copy);
    return 0;
}

// The block of hooks 345 (a guide was inserted) and 24 (a second press on a guide):
// the guide's index within its kind and a copy of its list.
struct GuideIndexHookBlock {
    uint32_t zero[2];
    int32_t index;
    uint32_t list;
};
static_assert(sizeof(GuideIndexHookBlock) == 16);

constexpr int16_t kHookGuidesCleared = 343;
constexpr int16_t kHookGuideInserted = 345;
// A guide of another object (kind 3) was put into or taken out of a list: the modules,
// from the last loaded to the program, get a block with a private copy of its 40-byte record.
constexpr int16_t kHookGuideChanged = 238;
struct GuideChangedBlock {
    uint32_t zero[2];
    uint32_t record;  // Handle of the copy, disposed after the hook
    int32_t position;
};
static_assert(sizeof(GuideChangedBlock) == 16);

// A page's rectangle (points) in its spread: from its left edge, the layout's page size
// (a letter page without page values) below the first page's offset down the spread.
// False for a page the spread lacks.
bool spreadPageRect(const DocumentRecord& document, const SpreadRecord& spread, int16_t index, FixedRect* out);
// What the spread's guides run across: its pages with the spread's own bounds, from the
// spread's origin. False when that is empty.
bool spreadGuideArea(const DocumentRecord& document, const SpreadRecord& spread, FixedRect* out);
// Whether the spread keeps a guide in any of its lists.
bool spreadHasGuides(const SpreadRecord& spread);
