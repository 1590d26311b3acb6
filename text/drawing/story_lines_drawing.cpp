#include "text/drawing/story_lines_drawing.h"

#include <algorithm>

#include "document/layout_view.h"
#include "items/item_geometry.h"
#include "items/item_stories.h"
#include "items/render_devices.h"
#include "items/text_box_item.h"
#include "text/composition/caret_geometry.h"
#include "text/composition/line_state.h"
#include "text/editing/text_positions.h"
#include "text/editing/text_selection.h"
#include "text/stories/story.h"
#include "text/text_outlines.h"
#include "toolbox/path_object.h"

bool boxTextRange(TextBoxItem& box, int32_t* start, int32_t* end) {
    const LineRecord* last = box.lines.line(box.lines.lastTextLine());
    if (!last) return false;
    *start = box.lines.textStart();
    *end = *start + last->position + last->length;
    return *end > *start;
}

StoryLinesDrawing::StoryLinesDrawing(RenderDevice* device, ItemObject* item, int32_t start, int32_t end, int32_t,
                                     int32_t)
    : device_(device) {
    TextBoxItem* box = asTextBox(item);
    const Story* story = box ? storyOfTextBox(box) : nullptr;
    int32_t first = 0, last = 0;
    if (!device || !story || isTextPathBox(box) || !boxTextRange(*box, &first, &last)) return;
    const int32_t from = std::max(start, first), to = std::min(end, last);
    if (from >= to) return;
    FixedPoint caret{};
    int32_t firstLine = 0, lastLine = 0;
    bool found = false;
    // Both ends lie in this box's lines, so the chain's search answers this box.
    if (caretLocation(box, from, false, &caret, &firstLine, &found) != box || !found) return;
    FixedRect bounds;
    itemBounds(*box, &bounds);
    const Fixed startX = caret.h - bounds.left;
    if (caretLocation(box, to, true, &caret, &lastLine, &found) != box || !found) return;
    Fixed endX = caret.h - bounds.left;
    // A range that takes a line's end covers the line to its edge, as the window's does.
    const LineItemList& lines = box->lines;
    if (const LineRecord* l = lines.line(lastLine);
        l && to < story->characterCount() && to == lines.textStart() + l->position + l->length)
        endX = l->right;
    for (int32_t i = firstLine; i <= lastLine && i < lines.lineCount(); ++i) {
        const LineRecord& l = *lines.line(i);
        if (!isTextLineKind(l.kind)) continue;
        const Fixed left = i == firstLine ? startX : l.left, right = i == lastLine ? endX : l.right;
        if (left >= right) continue;
        // Neighbouring lines' parts never overlap: an overlap inverted twice would not show.
        Fixed top = l.top, bottom = l.bottom;
        limitLineBand(lines, i, i + 1, &top, &bottom);
        if (top >= bottom) continue;
        bands_.push_back({(int64_t{bounds.left} + left) / 65536.0, (int64_t{bounds.top} + top) / 65536.0,
                          (int64_t{bounds.left} + right) / 65536.0, (int64_t{bounds.top} + bottom) / 65536.0});
    }
}

void StoryLinesDrawing::drawStoryLines() {
    RenderCanvas* canvas = device_ ? device_->deviceCanvas() : nullptr;
    if (!canvas || bands_.empty()) return;
    PathObject path;
    for (const CanvasRect& r : bands_) {
        const double ltrb[4] = {r.left, r.top, r.right, r.bottom};
        path.addRectangle(ltrb);
    }
    canvas->invertPath(path);
}

void drawTextBoxSelection(TextBoxItem* box, RenderDevice& device) {
    if (!box || drawingTarget != kDrawForScreen || device.defersTextSelection()) return;
    const LayoutView* view = device.deviceView();
    const Story* story = storyOfTextBox(box);
    if (!view || !view->currentItem() || !story || textSelectionHidden(story)) return;
    const int32_t a = story->selectionStart(), b = story->selectionEnd();
    if (a == b) return;
    device.deviceTextLines(box, std::min(a, b), std::max(a, b), 0, story->selectionActive == 1 ? 1 : 2);
}
