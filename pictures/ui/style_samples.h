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

// The cell callback of frame lists (add-on slot 298): the rows' frame codes drawn as
// samples with their names, or named; the error code.
int32_t frameListCellCallback(ListCellRequest* request);
