// Entries of the add-on function table through which modules reach the drawing devices:
// a line item drawn on a surface of their own, a device's surface, canvas, view and
// window, images of bitmaps and picture data, pixel maps of images, styled lines on a
// canvas, a group's drawable members, the placed-item test and the question hook 803 puts to modules about items of
// kind 5. Each clears the error pair, checks its arguments in order and reports the first
// failing check's code (0 on success). Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/device_colours.h"
#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"

class DrawingSurface;
class ImageSurface;
class ItemObject;
class LayoutView;
class RenderCanvas;
class RenderDevice;

// A pen as modules describe it: a colour and a line width in canvas units.
struct PenDescription {
    DeviceColour colour;
    double width = 0;
};

// The graphics layer's line styles: 0 solid, 1 dashes, 2 dots, 3 dash and dot, 4 dash and
// two dots; their on and off lengths are multiples of the line's width (of one canvas unit
// for a line of no width). Styles above these draw solid.
enum : int16_t {
    kCanvasLineSolid = 0,
    kCanvasLineDash = 1,
    kCanvasLineDot = 2,
    kCanvasLineDashDot = 3,
    kCanvasLineDashDotDot = 4,
};
// The style's on and off lengths for a line of that width; empty for a solid line.
std::vector<double> lineStyleDashes(int16_t style, double width);
// A line of the style from one point to the other on the canvas, with the pen.
void strokeStyledLine(RenderCanvas& canvas, int16_t style, const DevicePen& pen, const double from[2],
                      const double to[2]);

// A group's members in the order they are drawn, back to front, each direct member once.
std::vector<ItemObject*> collectDrawableMembers(const ItemObject* group);

// Hook 803: what modules answer about an item of kind 5. The block (zeroed) carries the
// item at 8, the answer byte at 12 and, when that is set, a value at 13.
constexpr int16_t kHookAskItemKind5 = 803;
#define ITEM_KIND5_QUESTION_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], keep) \
    FIELD(item, 8, uint32_t, keep)        \
    FIELD(answer, 12, uint8_t, keep)      \
    FIELD(value, 13, int32_t, keep)       \
    FIELD(pad, 17, uint8_t[3], keep)
GALLEY_RECORD(ItemKind5Question, 20, ITEM_KIND5_QUESTION_FIELDS)

// Slot 3573: a device for the surface with the registered view draws the line item (kind 0,
// shape codes 1 to 4) and is deleted. 4 for another item, 5 without a surface, 6 for a view
// not registered, 12 when no device can be had for the surface.
int32_t apiDrawLineItemOnSurface(uint32_t view, ItemObject* item, DrawingSurface* surface);
// Slot 3574: the device's surface and canvas. 4 without a device, 5 and 6 without outs.
int32_t apiDeviceSurfaceAndCanvas(RenderDevice* device, DrawingSurface** surface, RenderCanvas** canvas);
// Slot 3575: the device's view (null for a device of no view). 4, 5 as above.
int32_t apiDeviceView(RenderDevice* device, LayoutView** view);
// Slot 3714: the window of the device's view (null without a view). 4, 5 as above.
int32_t apiDeviceWindow(RenderDevice* device, void** window);
// Slot 3835: an image of a toolbox bitmap, drawn smoothly; the caller owns it. 4 without a
// bitmap, 5 without out, 4 when no image can be made.
int32_t apiImageFromBitmapHandle(HBITMAP bitmap, ImageSurface** out);
// Slot 3836: the image the screen shows of picture data; the caller owns it. 4 without
// data, 5 without out, 4 when the data make no image.
int32_t apiImageOfPictureData(Handle data, ImageSurface** out);
// Slot 3865: raises hook 803 to all modules; the answer byte, and the block's value when
// the answer is set (else 0). 4 for no item or one of another kind, 5 and 6 without outs.
int32_t apiAskItemKind5(ItemObject* item, uint8_t* answer, int32_t* value);
// Slot 4112: stores 0 in out after checking its arguments (4 to 10 in order; the sixth
// must be above 0).
int32_t apiReservedStub4112(void* a, void* b, void* c, void* d, void* e, int16_t f, int32_t* out);
// Slot 4219: isPlacedItem. 4 without an item, 5 without out.
int32_t apiIsPlacedItem(ItemObject* item, uint8_t* out);
// Slot 4223: a line of the style from one point to the other (two doubles each) on the
// canvas, with a pen of the description's colour and width. 4 without a canvas, 5 for a
// style below 0, 6 without a pen description, 7 and 8 without either point.
int32_t apiStrokeStyledLine(RenderCanvas* canvas, int16_t style, const PenDescription* pen, const double* from,
                            const double* to);
// Slot 4318: a new cleared Handle of the group's drawable members, topmost first (object
// references, 4 bytes each), and their count. 4 for no group, 5 and 6 without outs, 12
// when the Handle cannot be had.
int32_t apiGroupMembers(ItemObject* group, Handle* out, int32_t* count);
// Slot 4350: the image's 32-bit pixel map (the caller disposes it with disposePixelMap).
// 4 without an image, 5 without out, 12 when the image is too large for a pixel map or
// memory runs out.
int32_t apiPixelMapFromImage(ImageSurface* image, Handle* out);
