// The text of drawn pictures (metafiles) in PostScript: a picture played onto the page's
// canvas draws its shapes there, and each of its text records (text out and extended text
// out) is written as the job's other text is: its font found by the record's face name,
// downloaded once on the page through the job's font resources with the glyphs it uses
// (noted while the page's glyphs are collected), and the characters shown as a glyph run at
// the record's place, alignment and escapement, with the font's underline and strike-out.
// Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/ps_text_state.h"
#include "toolbox/canvas_device.h"
#include "toolbox/drawing_tools.h"

class PostScriptCanvas;
class RenderCanvas;
struct PostScriptDrawProcs;

// Writes each text call of a device context drawing onto a PostScript canvas as a glyph run
// (while the page's glyphs are noted, notes them): the sink of a played metafile, and what
// any other device-font text on the page can be handed to.
class MetafileTextWriter final : public CanvasTextSink {
public:
    explicit MetafileTextWriter(RenderCanvas& canvas) : canvas_(canvas) {}
    // Answers the text's advance in device units.
    int32_t canvasText(const CanvasTextCall& call) override;
    // 12 once a call's font had a negative weight (its text left out), else 0.
    int32_t error() const { return error_; }

private:
    RenderCanvas& canvas_;
    PsTextState state_;
    int32_t error_ = 0;
};

// The script code of a font's character set: 0x80 gives 1; 0x81 and 0x82 give 3; 0x86 gives
// 25; 0x88 gives 2; 0xA1 gives 6; 0xA2 gives 35; 0xA3 gives 30; 0xB1 gives 5; 0xB2 gives 4;
// 0xBA and 0xEE give 29; 0xCC gives 7; 0xDE gives 21; any other 0.
int16_t scriptOfCharSet(uint8_t charSet);
// The text style of a logical font: 2 italic, 4096 underline, 512 strike-out and 1 bold (a
// weight of 600 or more), added; -1 for a negative weight.
int32_t metafileFontStyle(const LogicalFont& font);

// Plays a metafile image onto the canvas in width x height device units (one a canvas unit)
// through the PostScript device's drawing procedures: each record is first offered to the
// table's record procedure, and the text the player draws goes to its text procedure, which
// writes it as glyph runs. Answers 0; 4 without an image; 12 when a text record's font has a
// negative weight (that text is left out, the rest drawn); 1 when the image has a bad header
// or record (the records before it drawn).
int32_t metafileTextToPostScript(const uint8_t* image, size_t size, PostScriptCanvas& canvas, int32_t width,
                                 int32_t height, const PostScriptDrawProcs& procs);
