// The canvas device: device contexts' drawing put onto a render canvas as paths, fills and
// images, so that a picture played into such a context (a metafile) reaches a canvas that
// is no raster (the PostScript output's) as drawing commands. One device unit is one canvas
// unit. The canvas itself draws no text: a context's text calls go to a text sink when one
// is given (PostScript output writes them as its own text), else they are left out.
// Window thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "toolbox/drawing_tools.h"
#include "toolbox/platform_types.h"

class RenderCanvas;

// A text call of a context that draws onto a canvas, as the sink receives it.
struct CanvasTextCall {
    LogicalFont font{};  // the selected font, its height and width in device units
    uint32_t align = 0;  // the context's text alignment bits
    ColorRef colour = 0;
    SysPoint at{};  // the reference point, device units
    std::string_view text;  // the program's code page
    const int32_t* advances = nullptr;  // one a character, device units; null: the font's own
};

class CanvasTextSink {
public:
    virtual ~CanvasTextSink() = default;
    // Draws the text onto the canvas (the context's clip is set on it); answers its advance.
    virtual int32_t canvasText(const CanvasTextCall& call) = 0;
};

// A new device context of width x height device units that draws onto the canvas; the
// canvas (and the text sink, when given) must outlive it. DeleteDC frees it.
HDC DeviceContextForCanvas(RenderCanvas& canvas, int32_t width, int32_t height, CanvasTextSink* textSink = nullptr);
