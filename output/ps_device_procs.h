// The PostScript device's drawing procedures: the table a drawn picture (a metafile) is
// played through while a job writes it. Each drawing record of the picture becomes one
// shape procedure of output/ps_draw_procs.h (a line, rectangle, rounded rectangle, oval,
// arc or polygon by verb) with the playing context's pen, brush, background and clip, and
// its images become image data; records that only change the context's state are played
// into the context as they stand. During the ink pre-scan the same procedures write
// nothing and only record whether the picture uses colour. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/ps_draw_procs.h"
#include "toolbox/canvas_device.h"
#include "toolbox/metafile.h"
#include "toolbox/render_canvas.h"
#include "toolbox/types.h"

class PictureBoxItem;
class PostScriptCanvas;

// A bitmap or pixel map given to the bits procedure: its rows from the top, each rowBytes
// long; a depth of 1 is a one-bit bitmap, 4 and 8 index the colour table (0xRRGGBB), 24 and
// 32 hold blue, green and red bytes (and one unused byte at 32).
struct PortBits {
    int32_t width = 0, height = 0;
    int16_t depth = 1;
    const uint8_t* rows = nullptr;
    size_t rowBytes = 0;
    std::vector<uint32_t> colours;
    // The pixel's red, green and blue (0xRRGGBB); white outside the map.
    uint32_t rgbAt(int32_t x, int32_t y) const;
};

// The procedure record of the PostScript port, in the order of its entries; the port's own
// text and region entries stay empty. Text drawn with the device font (a drawn picture's
// text records, as the player hands them to the canvas device) goes to textOutProc.
struct PostScriptDrawProcs {
    void (*textProc)() = nullptr;
    void (*lineProc)(FixedPoint to) = nullptr;
    void (*rectProc)(int16_t verb, const FixedRect& r) = nullptr;
    void (*roundRectProc)(int16_t verb, const FixedRect& r, Fixed cornerWidth, Fixed cornerHeight) = nullptr;
    void (*ovalProc)(int16_t verb, const FixedRect& r) = nullptr;
    void (*arcProc)(int16_t verb, const FixedRect& r, int16_t startAngle, int16_t arcAngle) = nullptr;
    void (*polyProc)(int16_t verb, const std::vector<FixedPoint>& points) = nullptr;
    void (*regionProc)() = nullptr;
    void (*bitsProc)(const PortBits& bits, const SysRect& source, const SysRect& dest, int16_t mode) = nullptr;
    bool (*metafileRecordProc)(MetafilePlayback& playback, const MetafileRecord& record) = nullptr;
    int32_t (*textOutProc)(const CanvasTextCall& call) = nullptr;
};
// Fills the record with the procedures of the PostScript device.
void fillPostScriptDrawProcs(PostScriptDrawProcs* procs);

// A length or point in the playing picture's logical units, in device units (the port's
// units while the picture plays).
Fixed deviceWidth(const MetafilePlayback& playback, int32_t width);
Fixed deviceHeight(const MetafilePlayback& playback, int32_t height);
FixedPoint devicePoint(const MetafilePlayback& playback, int32_t x, int32_t y);

// One record of a metafile being played: drawing records go to the shape and bits
// procedures (when their bounds can be seen through the context's clip), the records named
// to be ignored do nothing, and the answer false leaves every other record (the context's
// state, text) to the player. A record too short for what it says is passed over.
bool psMetafileRecordProc(MetafilePlayback& playback, const MetafileRecord& record);

// A transfer of the source rectangle of a bitmap or pixel map onto the destination (device
// units; opposite directions on an axis mirror it); only the part of the source that lies on
// the bitmap is written, onto its share of the destination. Transfer modes 32 to 39 count as 0, 3,
// 2, 1, 1, 3, 2, 1; then the low three bits: 0 copy, 1 or, 2 exclusive or (as or), 3 bit
// clear, 4 to 7 the same with the source inverted. A one-bit bitmap prints as a mask in the
// port's colours; a pixel map through psWriteDeviceBitmap. During the ink scan it only
// records the use (colour for a pixel map, grey for a bitmap).
void psBitsProc(const PortBits& bits, const SysRect& source, const SysRect& dest, int16_t mode);
// Text of the playing picture drawn with the device font: during the ink scan only its
// colour's use is recorded; otherwise, outside a suppressed port, it goes to the picture's
// text writer (DrawnPicturePort). Answers the text's advance in device units.
int32_t psTextOutProc(const CanvasTextCall& call);
// A pixel map's source rectangle as an image on the destination, its rows converted into
// the job's output model (on a separated plate the plate's ink of each pixel).
void psWriteDeviceBitmap(const PortBits& bits, const SysRect& source, const SysRect& dest);

// The picture's canvas while a drawn picture plays through the procedures: its matrix then
// maps device units as they stand (the picture's own mapping is written before the play).
class DrawnPicturePort {
public:
    // Writes the canvas's matrix (device units onto the page) in a saved state of its own
    // and gives the canvas no matrix of its own until the end, which restores the state;
    // width and height are the picture's extent in device units; the text writer, when
    // given, writes the picture's text (psTextOutProc).
    DrawnPicturePort(PostScriptCanvas* canvas, int32_t width, int32_t height, CanvasTextSink* text = nullptr);
    ~DrawnPicturePort();
    DrawnPicturePort(const DrawnPicturePort&) = delete;
    DrawnPicturePort& operator=(const DrawnPicturePort&) = delete;

private:
    PostScriptCanvas* canvas_;
    PostScriptCanvas* was_;
    SysRect wasExtent_;
    CanvasTextSink* wasText_;
    CanvasMatrix wasWritten_;
    uint8_t wasContent_;
    DrawPort port_;
};
PostScriptCanvas* drawnPictureCanvas();
// The extent of the picture that plays, in device units.
SysRect drawnPictureExtent();
// The matrix its port wrote (device units onto the page); the identity when none plays.
CanvasMatrix drawnPictureMatrix();

// The ink pre-scan of a box's drawn picture (a metafile in its data): its records played
// through the procedures with inkScanActive set, nothing written to the job; the usage
// flags found (kInkUsesGrey, kInkUsesColour), as a separated job (or a composite one, when
// separations is false) uses them; colour when the picture cannot be played. 0 for a box
// whose picture is not drawn.
uint8_t collectItemInks(PictureBoxItem& box, bool separations);
