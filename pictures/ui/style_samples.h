// Samples of dash patterns and stripes for the frame and line lists: a dash pattern as a
// horizontal line cut into dash pieces, a stripe as horizontal bands, each drawn into a
// memory bitmap and copied in one transfer, with the style's name beside the sample in
// wide cells. Device pixels throughout. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/dash_stripe_record.h"
#include "geometry/shape_handle.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"
#include "toolbox/ui/owner_draw.h"

// The stripe's bands outward from the rectangle, element 0 outermost (an empty stripe is
// one band of the whole width).
void drawStripeBands(HDC dc, const SysRect& inner, Fixed width, const DashStripeRecord& record);
// A horizontal band of the stripe, its height the width in pixels, centred in the rectangle.
void drawStripeSample(HDC dc, const SysRect& rect, Fixed width, const DashStripeRecord& record);
// The four corners of segment (x1, y1)-(x2, y2) widened by half the width on each side;
// false (all offsets 0) when the segment is 64 units or shorter.
bool dashPieceOutline(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed width, SysPoint out[4]);
// Fills contour k of the pieces (points as {v, h}: v is y) as a mitred polygon, with caps
// at its ends that are not the whole path's ends when capsWanted and capStyle is not 0.
void drawDashPiece(ShapeHandle pieces, int16_t k, Fixed width, bool capsWanted, int16_t capStyle, HDC dc);
// A horizontal dash sample in the rectangle (solid when no gap is 1.5 pt or longer).
void drawDashSample(const DashStripeRecord& record, const SysRect& rect, Fixed width, HDC dc);
// A dash or stripe sample through a memory bitmap: white, then the sample in black.
void drawStyleSample(const SysRect& rect, const DashStripeRecord& record, Fixed width, HDC dc);
// A list cell of a dash or stripe: the sample, and with withName in a cell wider than 124
// pixels the first 100 pixels of sample and the style's name after them.
void drawDashListCell(HDC dc, const SysRect& cell, const DashStripeRecord& record, bool withName);

// The list control's cell request to a cell callback: 0 the drawing mode, 1 measure, 2 draw
// the cell, 5 the cell's text.
enum : int16_t { kCellAskMode = 0, kCellMeasure = 1, kCellDraw = 2, kCellText = 5 };
// Cell state bits: 1 (and 16 in frame lists) draw the cell, 2 selected, 4 the focus frame
// after the cell, 8 only the focus frame.
enum : uint32_t { kCellDrawBit = 1, kCellSelected = 2, kCellFocusAfter = 4, kCellFocusOnly = 8, kCellDrawFrameList = 16 };
struct ListCellRequest {
    int16_t request = 0;
    int16_t cellKind = 0;  // answer to 0: 1 frame lists, 2 the editor's dash list
    int32_t height = 0, width = 0;
    int16_t list = 0;
    int32_t row = 0;
    std::string text;      // answer to 5
    uint32_t cellState = 0;
    SysRect rect{};
    HDC dc = 0;
};

// A list's cell callback: measures, draws and names the rows of a dialog list.
using ListCellCallback = int32_t (*)(ListCellRequest* request);
// Makes the rows of list item `list` of the current dialog owner-drawn by the callback: the
// row height it measures, and each draw item message of a row (its rectangle, state and
// device context) handed on as a draw request. False when the item is no list or the
// callback measures no height the list takes.
bool useListCellCallback(int16_t list, ListCellCallback callback);

// Message 63: a module draws a sample of its frame style; message 830: it names it.
constexpr int16_t kFrameSampleMessage = 63;
constexpr int16_t kFrameNameMessage = 830;
#pragma pack(push, 1)
struct FrameSampleBlock {
    uint8_t unused0[8];
    uint32_t flags;
    int32_t left, top, right, bottom;
    int16_t key;
    int16_t fill;
    uint32_t dc;      // the device context's handle
    uint32_t window;
};
struct FrameNameBlock {
    uint8_t unused0[8];
    int16_t key;
    int16_t fill;
    char* name;       // 256 bytes the module fills
};
#pragma pack(pop)
static_assert(sizeof(FrameSampleBlock) == 40);

// Message 63's flags: the item is selected, draw it, the caller's line flag, its focus
// changed, draw the focus frame after it, only the focus frame (a combo item: its
// selection changed).
enum : uint32_t {
    kFrameSampleSelected = 1, kFrameSampleDraw = 2, kFrameSampleLine = 4, kFrameSampleFocusChanged = 8,
    kFrameSampleFocusAfter = 16, kFrameSampleFocusOnly = 32,
};
// A frame style's sample in the rectangle: a module frame (kind 2) is drawn by its owner
// through message 63 with the flags (nothing without an owner); the program has no
// built-in frames (kind 1) of its own to draw.
void drawFrameSample(int16_t key, int16_t kind, const SysRect& rect, uint32_t flags, HDC dc, HWND window);
// A frame list cell of a built-in or module frame code, its flags from the cell state.
void drawFrameListCell(const ListCellRequest& request, int16_t code, bool withName);

// A combo item or list row of a dash or stripe, laid out as a list cell; the focus frame
// after it when the item has the focus.
constexpr uint32_t kStyleRowWithName = 1;
void drawDashStyleRow(const OwnerDrawItem& item, const DashStripeRecord& record, uint32_t flags);
// The owner-draw handler of frame combo boxes, the item's value its frame code. Measure:
// height 22, width 100 (with the name, 104 more and the name's width up to 100; a module
// frame 0). Draw: a dash or stripe of the current document (its style 0 for an id it
// lacks) as a row, a frame code of 8000 on as a frame sample; true when a frame sample
// was asked for, false for a dash row and when nothing can be drawn.
enum : int16_t { kOwnerDraw = 2, kOwnerMeasure = 1 };
bool frameComboOwnerDraw(int16_t selector, OwnerDrawItem* item, bool withName);
// A cell for a frame list row that the frame code's drawer measures and draws as the
// combo boxes do (the cell's data type below); the list owns it.
constexpr uint32_t kFrameCodeCellType = 0x66726D63;  // 'frmc'
HMENU makeFrameCodeCell(int16_t code);

// The cell callback of frame lists (add-on slot 298): the rows' frame codes drawn as
// samples with their names, or named; the error code.
int32_t frameListCellCallback(ListCellRequest* request);
