// The canvas device: device contexts' drawing put onto a render canvas as paths, fills and
// images, so that a picture played into such a context (a metafile) reaches a canvas that
// is no raster (the PostScript output's) as drawing commands. One device unit is one canvas
// unit. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"

class RenderCanvas;

// A new device context of width x height device units that draws onto the canvas; the
// canvas must outlive it. DeleteDC frees it.
HDC DeviceContextForCanvas(RenderCanvas& canvas, int32_t width, int32_t height);
