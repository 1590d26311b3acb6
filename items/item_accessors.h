// Small pieces that the item operations share: single bits of the item's flag words, the
// rectangle of a contour record, item predicates, the saver of a drawing port's
// state, the restorer of a saved flag byte and the scope of one undo action. Window
// thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"

class ItemObject;
struct DrawingPort;

// The 48-byte runaround (or clipping) contour record of an item: its type (0 none, 1 the
// item's shape, 2 to 9 contours), the prune byte, a flag word, four values (the insets of
// a runaround, the rectangle of a contour), the outline flags and references to the
// auxiliary outline data.
#define CONTOUR_SPEC_FIELDS(FIELD)         \
    FIELD(type, 0, uint8_t, keep)          \
    FIELD(pruneFlag, 1, uint8_t, keep)     \
    FIELD(flags, 2, uint16_t, swap)        \
    FIELD(values, 4, int32_t[4], swap)     \
    FIELD(outlineFlags, 20, uint32_t, swap) \
    FIELD(auxData, 24, uint32_t[6], swap)
GALLEY_RECORD(ContourSpec, 48, CONTOUR_SPEC_FIELDS)

// The item's runaround contour, read from and written to its stored bytes.
ContourSpec itemRunaroundContour(const ItemObject& item);
void setItemRunaroundContour(ItemObject& item, const ContourSpec& contour);
void setContourSpecRect(ContourSpec* contour, int32_t a, int32_t b, int32_t c, int32_t d);
int32_t* contourSpecRect(const ContourSpec* contour, int32_t* out);

// Bits of the flag words. The state word is firstFlags, the item flags word flagsWord,
// the cache word thirdFlags; setters store the low bit (or bits) of their argument.
void setStateBit7(ItemObject& item, uint32_t on);
void setStateBits11to12(ItemObject& item, uint32_t value);
void setStateBit13(ItemObject& item, uint32_t on);
bool stateBit13(const ItemObject& item);
bool stateBit8(const ItemObject& item);
void setItemFlagBit0(ItemObject& item, uint32_t on);
void setItemFlagBit3(ItemObject& item, uint32_t on);
void setItemFlagBit5(ItemObject& item, uint32_t on);
bool itemFlagBit1(const ItemObject& item);
// The constrain flag (the item's `constrained` byte, bit 13 of the stored flags word).
void setConstrainFlag(ItemObject& item, uint32_t on);
void setCacheFlagBit2(ItemObject& item, uint32_t on);
void setCacheFlagBit4(ItemObject& item, uint32_t on);
void setCacheFlagBit6(ItemObject& item, uint32_t on);
void setCacheFlagBit7(ItemObject& item, uint32_t on);
void setGroupFlagBit0(ItemObject& item, uint32_t on);
void setGroupFlagBit3(ItemObject& item, uint32_t on);
// A text box's first flag word: bits 12 to 15 from the low four bits; bits 10 and 12.
void setKindFlagsHigh4(ItemObject& item, uint32_t value);
bool kindFlagBit10(const ItemObject& item);
bool kindFlagBit12(const ItemObject& item);
// Bit 11 of the kind part's second flag word, bits 2 and 4 of its third.
void setKindFlag2Bit11(ItemObject& item, uint32_t on);
void setKindFlag3Bit2(ItemObject& item, uint32_t on);
void setKindFlag3Bit4(ItemObject& item, uint32_t on);

// The two rectangles (four 32-bit values each, in the caller's order) that the geometry
// code caches beside an item's bounds. cacheRectA copies A to `out` and answers it.
void setCacheRectA(ItemObject& item, int32_t a, int32_t b, int32_t c, int32_t d);
void setCacheRectB(ItemObject& item, int32_t a, int32_t b, int32_t c, int32_t d);
int32_t* cacheRectA(const ItemObject& item, int32_t* out);

// Item predicates.
bool pictureContentAccepts(const ItemObject* pictureBox);  // true for null and for boxes without content
bool pictureContentLocked(const ItemObject* pictureBox);
bool isAnchoredWithFlag2(const ItemObject* item);
// The alignment flag of an anchored item (bit 2 of the flags word), set or cleared.
void setAnchoredAlignment(ItemObject& item, bool on);
ItemObject* asKind5Item(ItemObject* item);
bool isGroupWithFlagBit1(ItemObject* item);
bool isFirstMemberOfBit1Group(const ItemObject* item);
bool isUnflaggedGroup(ItemObject* item);
// For a non-group in a constrained group its parent, else the item (null stays null).
ItemObject* constrainedMemberGroup(ItemObject* item);
bool isPictureBoxWithPicture(ItemObject* item);

// Saves the state of a port (the current one for null) and makes it current: its origin,
// its own clip region and the current clip; restores them and the port that was current
// before when it ends.
class PortSaver {
public:
    explicit PortSaver(DrawingPort* port = nullptr);
    ~PortSaver();
    PortSaver(const PortSaver&) = delete;
    PortSaver& operator=(const PortSaver&) = delete;

private:
    DrawingPort* port_;
    int16_t originH_ = 0, originV_ = 0;
    HRGN ownClip_ = 0;
    HRGN clip_ = 0;
    DrawingPort* previous_ = nullptr;
};

extern uint8_t groupBoundsFlag;
// The end of a scoped change of a flag byte: the saved value goes back.
void restoreOwnerBlocksBypassed(uint8_t saved);
void restoreGroupBoundsFlag(uint8_t saved);

// Opens an undo action of the kind for a scope; closing it discards the pending step when
// `discard` was set and the action was opened here (not inside an open group, nor while
// undo was suspended).
class UndoActionScope {
public:
    explicit UndoActionScope(int16_t kind);
    ~UndoActionScope() { close(); }
    UndoActionScope(const UndoActionScope&) = delete;
    UndoActionScope& operator=(const UndoActionScope&) = delete;
    void close();
    bool opened() const { return opened_; }
    bool discard = false;

private:
    bool opened_;
    bool closed_ = false;
};
