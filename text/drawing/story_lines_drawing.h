// A range of a text box's story shown highlighted on a device's canvas, as the view's
// controls show it in the window: the part of each of the box's lines that the range
// covers, inverted. A window's devices leave a box's selection to the view, which draws
// each spread's selections after its items; the image device of item snapshots draws it
// through this drawing instead, into its own image. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/path_object.h"
#include "toolbox/render_canvas.h"

class ItemObject;
class RenderDevice;
class TextBoxItem;

class StoryLinesDrawing {
public:
    // Prepares the drawing of story positions [start, end) in the lines of the box, each
    // line's part as the window's highlight fills it (text_highlighter.h). flag and mode
    // are the highlight's, as the view's controls take them.
    StoryLinesDrawing(RenderDevice* device, ItemObject* box, int32_t start, int32_t end, int32_t flag, int32_t mode);
    ~StoryLinesDrawing() { freeRunaroundShapes(); }
    StoryLinesDrawing(const StoryLinesDrawing&) = delete;
    StoryLinesDrawing& operator=(const StoryLinesDrawing&) = delete;
    // Draws the prepared lines' parts on the device's canvas, in the box's own frame;
    // nothing for an empty range or a box that shows none of it.
    void drawStoryLines();
    // Ends the drawing, letting the prepared parts go.
    void freeRunaroundShapes() {
        parts_.clear();
        plain_.clear();
    }

    // The bounds of the parts prepared, in page points (for tests).
    std::vector<CanvasRect> bands() const;

private:
    RenderDevice* device_;
    std::vector<std::vector<PathPoint>> parts_;
    std::vector<bool> plain_;  // a part of a plain unturned box
};

// The story positions a composed box's lines show: [start, end); false for a box without
// text lines.
bool boxTextRange(TextBoxItem& box, int32_t* start, int32_t* end);

// The box's part of its story's selection, drawn at the end of its lines (drawTextBoxLines)
// when the drawing is for the screen, the device's view has a current item, the selection
// is shown and not empty and the device does not leave it to the view.
void drawTextBoxSelection(TextBoxItem* box, RenderDevice& device);
