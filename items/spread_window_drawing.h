// A spread of a layout view drawn straight onto the raster of the view's window through
// the render device of that raster (items/render_devices.h): the layout window's content
// control paints each visible spread so. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

struct DrawingPort;
class ImageSurface;
class LayoutView;

// The drawing surface of a window: an image over the raster behind its device context
// (borrowed, it outlives the surface); null for a port without one.
std::unique_ptr<ImageSurface> surfaceOfWindow(DrawingPort* window);

// Draws spread row spreadIndex of the view (viewRef: the address of its LayoutView
// pointer) at the view's scale and scroll position, within the window's clip and the
// view's content rectangle. 0, or 6 (with the error pair) for a null window. A spread the
// view lacks, or a window without a raster, draws nothing and answers 0.
int32_t drawSpreadInWindow(int16_t spreadIndex, LayoutView** viewRef, DrawingPort* window);
