// Selection marks drawn on a render device's canvas in doubles, after the item itself:
// resize handles (two on a straight line's ends), the points of a free shape, the frame of
// a group and its members' marks, in the look of the item's mark code (selected, or one of
// the shared-content states). Modules may change the choice through hook 402. The marks
// keep their size in device pixels at any view scale. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "items/render_devices.h"

class ItemObject;

// Mark codes: 0 none (a locked item), 1 selected, 2 to 4 the shared-content states, 5 a
// shared member, 255 none; -2 draws points with the plain pen and no handle squares.
constexpr int16_t kCanvasMarkLocked = 0, kCanvasMarkSelected = 1, kCanvasMarkSharedMember = 5,
                  kCanvasMarkNone = 255, kCanvasMarkPlainPoints = -2;
// A draw flag of hook 402 that has the device draw the item's overlay in place of marks.
constexpr uint8_t kMarksDrawOverlay = 16;

// Hook 402: a module may choose the marks of an item, and name another item whose marks
// are drawn too. The block (28 bytes, zeroed): the item at 8 (object reference); out at 12
// the answered byte, 14 the draw flag, 15 the mark code, 16 the other item, 23 whether its
// marks are drawn, 24 its mark code; in at 21 the caller's value and at 22 a 1.
constexpr int16_t kHookSelectionMarks = 402;
#pragma pack(push, 1)
struct SelectionMarksBlock {
    uint32_t reserved[2];
    uint32_t item;
    uint8_t answered;
    uint8_t zero13;
    uint8_t drawFlag;
    uint8_t mark;
    uint32_t otherItem;
    uint8_t zero20;
    uint8_t value;
    uint8_t one;
    uint8_t drawOther;
    uint8_t otherMark;
    uint8_t tail[3];
};
#pragma pack(pop)
static_assert(sizeof(SelectionMarksBlock) == 28);
static_assert(offsetof(SelectionMarksBlock, otherItem) == 16 && offsetof(SelectionMarksBlock, otherMark) == 24);

// Whether the item belongs to its project's shared content, and its state there: 1 none
// (or a box whose content is detached), 2 a kind other than boxes, 3 a box alone, 4 a
// box with its content.
bool itemIsShared(const ItemObject* item);
int16_t sharedContentState(const ItemObject* item);

// Handle n (1 to 8: the corners and side middles, left to right and top to bottom) of a
// rectangle {left, top, right, bottom}; other numbers leave the point as it is.
void handlePointOfRect(int32_t n, const double rect[4], double point[2]);
// A handle's square grown for its mark type: types 2 to 4 one unit out left and right and
// the thick-mark width up and down, type 5 one unit up and down, type 0 a small margin all
// round, others unchanged.
void outsetHandleRect(double out[4], const double rect[4], int32_t type);
constexpr double kThickMarkWidth = 2.0, kHandleMargin = 0.5;
// The half size, in device pixels, of a handle's square.
constexpr double kHandleHalfSize = 3.0;

// The item's mark code in the device's view.
int16_t itemCanvasMarkCode(CanvasMarks& marks, ItemObject* item);
// Hook 402 for the item: true when a module answered, the outputs written only then.
bool askModulesForMarks(ItemObject* item, uint8_t value, int16_t* mark, uint8_t* drawFlag, ItemObject** other,
                        int16_t* otherMark, uint8_t* drawOther);

// The mark painters.
void drawHandleSquare(CanvasMarks& marks, const double rect[4], int32_t type);
void drawResizeHandles(CanvasMarks& marks, ItemObject* item, int16_t mark);
void drawFrameAndHandles(CanvasMarks& marks, ItemObject* item, int16_t mark);
void drawShapePoints(CanvasMarks& marks, ItemObject* item, int16_t mark);
// The marks of one item for a mark code: the overlay for draw flag 16, else handles, or a
// free shape's points or frame as the view's edit bits (view flags 12 to 15) ask.
void drawItemCanvasMarks(CanvasMarks& marks, ItemObject* item, uint8_t* flag, int16_t* mark);
// The marks of one item that is not a group, as modules let them be drawn.
void drawCanvasSelectionMarks(CanvasMarks& marks, ItemObject* item);
// The overlays and marks of a group and its members.
void drawCanvasGroupMarks(CanvasMarks& marks, ItemObject* group);
// Unless the item is skipped: a group's marks, or any other item's.
void drawSharedMarks(CanvasMarks& marks, ItemObject* item);
