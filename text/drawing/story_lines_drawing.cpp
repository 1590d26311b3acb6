#include "text/drawing/story_lines_drawing.h"

#include <algorithm>
#include <cmath>

#include "document/layout_view.h"
#include "items/item_stories.h"
#include "items/render_devices.h"
#include "items/text_box_item.h"
#include "text/editing/text_highlighter.h"
#include "text/editing/text_selection.h"
#include "text/stories/story.h"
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
    int32_t first = 0, last = 0;
    if (!device || !box || !storyOfTextBox(box) || !boxTextRange(*box, &first, &last)) return;
    const int32_t from = std::max(start, first), to = std::min(end, last);
    if (from >= to) return;
    // Both ends lie in this box's lines, so the chain's search answers this box; the parts
    // are the window's highlight's.
    HighlightEnds ends;
    if (locateHighlightEnds(box, from, to, &ends) != 0 || ends.firstBox != box || ends.lastBox != box) return;
    forEachHighlightBand(
        ends, [box](TextBoxItem& b) { return &b == box; },
        [this](const TextBoxItem&, const FixedRect&, const std::vector<FixedPoint>& corners, bool plain) {
            std::vector<PathPoint> part;
            for (const FixedPoint& c : corners) part.push_back({c.h / 65536.0, c.v / 65536.0});
            parts_.push_back(std::move(part));
            plain_.push_back(plain);
        });
}

std::vector<CanvasRect> StoryLinesDrawing::bands() const {
    std::vector<CanvasRect> out;
    for (const std::vector<PathPoint>& part : parts_) {
        CanvasRect r{part[0].x, part[0].y, part[0].x, part[0].y};
        for (const PathPoint& p : part)
            r = {std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x), std::max(r.bottom, p.y)};
        out.push_back(r);
    }
    return out;
}

void StoryLinesDrawing::drawStoryLines() {
    RenderCanvas* canvas = device_ ? device_->deviceCanvas() : nullptr;
    if (!canvas || parts_.empty()) return;
    // The corners go to whole pixels, as the window's highlight puts them: no edge of a
    // part is smoothed into its neighbour's.
    const CanvasMatrix m = canvas->matrix();
    const double det = m.a * m.d - m.b * m.c;
    auto onPixel = [&](PathPoint p) {
        if (!(std::abs(det) > 1e-12)) return p;
        const double x = std::round(m.a * p.x + m.c * p.y + m.tx) - m.tx;
        const double y = std::round(m.b * p.x + m.d * p.y + m.ty) - m.ty;
        return PathPoint{(m.d * x - m.c * y) / det, (m.a * y - m.b * x) / det};
    };
    auto addPart = [&](PathObject& path, const std::vector<PathPoint>& part) {
        std::vector<PathPoint> corners;
        for (const PathPoint& p : part) corners.push_back(onPixel(p));
        for (size_t i = 0; i + 1 < corners.size(); ++i) path.addLine(&corners[i], &corners[i + 1]);
        path.closeFigure();
    };
    // The bands of a plain box never overlap and go as one path; the widened parts of a
    // turned or irregular box's neighbouring lines may, and each is inverted by itself, as
    // the window inverts them, so that an overlap shows the same in both.
    PathObject plain;
    for (size_t i = 0; i < parts_.size(); ++i) {
        if (parts_[i].size() < 3) continue;
        if (plain_[i]) {
            addPart(plain, parts_[i]);
            continue;
        }
        PathObject path;
        addPart(path, parts_[i]);
        canvas->invertPath(path);
    }
    canvas->invertPath(plain);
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
