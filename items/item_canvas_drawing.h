// The visible geometry of an item drawn on a render device's canvas, in doubles (a Fixed
// value v is the point v / 65536): its background by shape, its frame (solid, dashed or
// striped, bitmap, or drawn by a module), its line when it is a line, and its outline
// with the highlight pen. Colours are device colours of the view's document. The drawers
// of items/render_devices.h call these. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/types.h"

class ItemObject;
class PathObject;
class RenderDevice;
struct DashStripeRecord;
struct DeviceColour;
struct DevicePen;

// Messages to the module of a module-defined frame style: its frame (a block of the
// device and the item) and its line (a block of the item, 0 and the device).
constexpr int16_t kFrameStyleFrameMessage = 58;
constexpr int16_t kFrameStyleLineMessage = 392;
#pragma pack(push, 1)
struct FrameStyleFrameBlock {
    uint32_t device;  // object references
    uint32_t item;
};
struct FrameStyleLineBlock {
    uint32_t item;
    uint32_t zero;
    uint32_t device;
};
// The line message as the screen's frame drawing sends it for a stripe: the item, and 1
// while items are drawn for output.
struct StripeDrawingBlock {
    uint8_t unused0[8];
    uint32_t item;
    uint8_t forOutput;
    uint8_t unused13[7];
};
#pragma pack(pop)
static_assert(sizeof(StripeDrawingBlock) == 20);
static_assert(offsetof(StripeDrawingBlock, forOutput) == 12);
static_assert(sizeof(FrameStyleFrameBlock) == 8);
static_assert(sizeof(FrameStyleLineBlock) == 12);

// Frame style kinds of the geometry block's style kind byte.
constexpr uint8_t kFrameStyleDashOrStripe = 0, kFrameStyleBitmap = 1, kFrameStyleModule = 2;
// The frame flag byte as the drawing reads it.
constexpr uint8_t kFrameSuppressedOnOutput = 0x01;
constexpr uint8_t kFrameGapTransparent = 0x02;
// The narrowest frames that are drawn: under one unit as 0.125 point, else at least 641.
constexpr Fixed kNarrowestFrameBelowOne = 8192;
constexpr Fixed kNarrowestFrame = 641;
// A straight line thinner than this is drawn as a hairline.
constexpr Fixed kHairlineBelow = 8193;

// The module that draws a frame style of kind 2: 0 for none, and then nothing is drawn.
// The document's frame-style table answers it unless a query is set in its place (a test's).
using FrameStyleModuleQuery = uint32_t (*)(int32_t documentId, int16_t styleId);
FrameStyleModuleQuery setFrameStyleModuleQuery(FrameStyleModuleQuery query);
uint32_t frameStyleModule(int32_t documentId, int16_t styleId);

void drawItemFrame(RenderDevice& device, ItemObject* item);
void drawItemLine(RenderDevice& device, ItemObject* item, bool force);
void strokeItemOutline(RenderDevice& device, ItemObject* item, const DevicePen& pen);
void drawItemOutlinePen(RenderDevice& device, ItemObject* item);
// One shape of the item by its shape code with the pen: a straight line (code 1) drawn as
// its line, forced; a box's outline moved in by half the width, stroked one pen width in
// device pixels (with the dashes) when outlined, else filled. Other lines draw nothing.
void drawItemShape(RenderDevice& device, ItemObject* item, const DevicePen& pen, double width, bool outlined,
                   const std::vector<double>& dashes = {});
void drawDashedFrame(RenderDevice& device, ItemObject* item, const DeviceColour& frame, const DeviceColour& gap);
void drawStyledFrame(RenderDevice& device, ItemObject* item);
void fillItemBackground(RenderDevice& device, ItemObject* item);
// The colour an item's background fills with (its shade, and its opacity unless the item
// fills in full); null for no fill, a colour that cannot be had or one fully transparent.
std::unique_ptr<DeviceColour> itemBackgroundColour(const ItemObject* item);
// The colour of an item's frame (its shade and opacity) and of its gaps (transparent when
// the frame says so); null when the colour cannot be had.
std::unique_ptr<DeviceColour> frameColourOf(const ItemObject* item);
std::unique_ptr<DeviceColour> gapColourOf(const ItemObject* item);
// The frame width as drawn at one device pixel: 0.125 point below one unit, 641 below 641.
Fixed styledFrameWidth(Fixed width);
// Fits the (start, length) pairs of a dash definition to a frame width a.
void adjustDashSegments(DashStripeRecord* definition, Fixed a);
// count bytes, four at a time and then the rest one by one.
void copyBytes(const void* source, void* destination, int32_t count);
// A pen of the colour and width, its layer words 0.
void newPenRecord(DevicePen* memory, const DeviceColour& colour, double width);

// Bit 1 of byte 11 of the item property entry: the frame is drawn at full opacity.
bool frameOverridden(int16_t propertyIndex);
// The item's area inside its frame (its outline when keepFrame is set) as a path of the
// canvas (the caller deletes it); null without an outline.
PathObject* itemInnerRegion(const ItemObject* item, bool keepFrame);

// The item's outline on the page as a path of the canvas (the caller deletes it); null
// without an outline. inset moves it inward.
PathObject* itemPathOnCanvas(const ItemObject* item, Fixed inset);
