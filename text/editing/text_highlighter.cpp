#include "text/editing/text_highlighter.h"

#include <algorithm>
#include <cmath>

#include "text/composition/recomposition_queue.h"
#include "geometry/fixed_matrix.h"
#include "items/current_item.h"
#include "items/item_queries.h"
#include "items/item_runaround.h"
#include "items/item_view_drawing.h"
#include "items/text_box_columns.h"
#include "items/item_geometry.h"
#include "items/text_box_item.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "text/composition/caret_geometry.h"
#include "text/composition/line_state.h"
#include "text/drawing/text_path_glyphs.h"
#include "text/editing/text_positions.h"
#include "text/stories/box_stories.h"
#include "text/stories/text_buffer.h"
#include "toolbox/api_error.h"
#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/raster.h"
#include "toolbox/regions.h"
#include "document/display_toggles.h"

namespace {

constexpr int32_t kImagesToggle = 0;
// A line drawn as a shape is widened by two points above and below.
constexpr Fixed kShapeWidening = 0x20000;
constexpr uint16_t kPlainRectangleShape = 5;

struct HighlightImages {
    HDC normal = 0, highlighted = 0;
    HBITMAP normalBitmap = 0, highlightedBitmap = 0;
};

// The program-wide state of add-on calls and of kept images.
struct HighlightGlobals {
    bool overrideSet = false;
    int16_t overrideMode = 0;
    bool keepImages = false;
    HighlightImages kept;  // owned here while keepImages is on
    uint32_t keptGeneration = 0;  // counts the kept pairs freed
    HighlightNormalImageDrawer normalDrawer = nullptr;
};
HighlightGlobals& globals() {
    static HighlightGlobals g;
    return g;
}

void freeImagePair(HighlightImages& images) {
    if (images.normal) DeleteDC(images.normal);
    if (images.highlighted) DeleteDC(images.highlighted);
    if (images.normalBitmap) DeleteObject(images.normalBitmap);
    if (images.highlightedBitmap) DeleteObject(images.highlightedBitmap);
    images = {};
}

// The pixel edge of a page coordinate (the view scales about the unit point).
int32_t pixelEdge(const LayoutView* view, Fixed page) {
    const Fixed scale = view && view->viewScale() > 0 ? view->viewScale() : kFixedOne;
    const int64_t device = (int64_t(page - kFixedOne) * scale >> 16) + kFixedOne;
    return int32_t((device + 0x8000) >> 16);
}

}  // namespace

std::vector<HighlightPart> splitHighlightRange(int32_t a, int32_t b, int32_t s, int32_t e) {
    std::vector<HighlightPart> parts;
    auto add = [&](int32_t from, int32_t to, int16_t mode) { parts.push_back({from, to, mode}); };
    if (a == s) {
        if (b == s) {
            add(s, e, 2);
        } else if (b > s) {
            add(s, b, 1);
            if (b < e) add(b, e, 2);
        }
    } else if (a > s) {
        if (a < b) {
            add(s, a, 2);
            add(a, b, 1);
            if (b < e) add(b, e, 2);
        }
    } else if (s < b) {
        add(a, s, 1);
        add(s, b, 1);
        if (b < e) add(b, e, 2);
    } else {
        add(s, e, 2);
        add(a, b, 1);
    }
    return parts;
}

int32_t setHighlightModeOverride(int16_t mode) {
    ApiCall call;
    globals().overrideSet = true;
    globals().overrideMode = mode;
    return 0;
}

int32_t clearHighlightModeOverride() {
    ApiCall call;
    globals().overrideSet = false;
    return 0;
}

void keepHighlightImages(bool on) {
    globals().keepImages = on;
    if (!on && globals().kept.normal) {
        freeImagePair(globals().kept);
        ++globals().keptGeneration;
    }
}

void setHighlightNormalImageDrawer(HighlightNormalImageDrawer drawer) { globals().normalDrawer = drawer; }

// ---- The highlighter ----

TextHighlighter::TextHighlighter(LayoutView* view, ItemObject* item, int32_t rangeStart, int32_t rangeEnd,
                                 bool checkRange, int16_t mode)
    : view_(view),
      item_(item),
      rangeStart_(rangeStart),
      rangeEnd_(rangeEnd),
      checkRange_(checkRange),
      mode_(mode),
      usesImages_(displayToggle(kImagesToggle) != 0) {
    if (usesImages_ && globals().keepImages && globals().kept.normal) adoptKeptImages();
}

TextHighlighter::~TextHighlighter() { freeImages(); }

void TextHighlighter::adoptKeptImages() {
    const HighlightImages& k = globals().kept;
    normalImage_ = k.normal, highlightImage_ = k.highlighted;
    normalBitmap_ = k.normalBitmap, highlightBitmap_ = k.highlightedBitmap;
    adopted_ = true;
    generation_ = globals().keptGeneration;
}

void TextHighlighter::freeImages() {
    // Kept images belong to the program-wide pair, which frees them when keeping ends.
    if (!adopted_) {
        HighlightImages images{normalImage_, highlightImage_, normalBitmap_, highlightBitmap_};
        freeImagePair(images);
    }
    adopted_ = false;
    normalImage_ = highlightImage_ = 0;
    normalBitmap_ = highlightBitmap_ = 0;
}

void TextHighlighter::rebind(LayoutView* view) { view_ = view; }

Story* TextHighlighter::story() const { return item_ ? storyOf(storyRefOfTextBox(item_)) : nullptr; }

int32_t TextHighlighter::validate() const {
    if (!view_) return kApiNoObject;
    if (!asTextBox(item_)) return kApiOutOfRange;
    if (rangeEnd_ < rangeStart_) return kApiStorageFailure;
    if (checkRange_) {
        const Story* s = story();
        const int32_t n = s ? s->characterCount() : 0;
        if (rangeStart_ < 0 || rangeStart_ > n) return kApiMissingArgument1;
        if (rangeEnd_ < 0 || rangeEnd_ > n) return 7;
    }
    return 0;
}

int32_t locateHighlightEnds(TextBoxItem* box, int32_t start, int32_t end, HighlightEnds* out) {
    *out = HighlightEnds{};
    FixedPoint caret;
    bool found = false;
    TextBoxItem* first = caretLocation(box, start, false, &caret, &out->firstLine, &found);
    if (!found || !first) return kApiMissingArgument1;
    FixedRect bounds;
    itemBounds(*first, &bounds);
    out->startX = caret.h - bounds.left;
    // The end of the range keeps to the line that it ends.
    TextBoxItem* last = caretLocation(box, end, true, &caret, &out->lastLine, &found);
    if (!found || !last) return 7;
    itemBounds(*last, &bounds);
    out->endX = caret.h - bounds.left;
    // Parts drawn one by one add up to the range drawn at once.
    const LineRecord* l = last->lines.line(out->lastLine);
    const Story* s = storyOf(storyRefOfTextBox(box));
    if (l && s && end < s->characterCount() && end == last->lines.textStart() + l->position + l->length)
        out->endX = l->right;
    out->firstBox = first;
    out->lastBox = last;
    return 0;
}

void forEachHighlightBand(const HighlightEnds& ends, const std::function<bool(TextBoxItem&)>& shown,
                          const HighlightBandFunction& band) {
    for (TextBoxItem* b = ends.firstBox; b; b = asTextBox(b->nextBox)) {
        if (!shown(*b)) {
            if (b == ends.lastBox) break;
            continue;
        }
        LineItemList& lines = b->lines;
        FixedRect bounds;
        itemBounds(*b, &bounds);
        FixedMatrix m;
        textOnPageMatrix(b, &m);
        const uint16_t code = b->shapeCode & kShapeSelectorMask;
        const bool onPath = code >= 1 && code <= 4;
        // A turned or irregular box is drawn line by line as shapes.
        const bool asShape = classifyMatrix(m) != kMatrixIdentity || needsComplexDrawing(b) ||
                             (b->shapeCode & kShapeSelectorMask) != kPlainRectangleShape;
        const int32_t from = b == ends.firstBox ? ends.firstLine : 0;
        const int32_t to = b == ends.lastBox ? ends.lastLine : lines.lineCount() - 1;
        // Each line carries its column's place, so a column break needs no offset here.
        for (int32_t i = from; i <= to && i < lines.lineCount(); ++i) {
            const LineRecord& l = lines.lines[size_t(i)];
            if (!isTextLineKind(l.kind)) continue;
            const Fixed left = b == ends.firstBox && i == ends.firstLine ? ends.startX : l.left;
            const Fixed right = b == ends.lastBox && i == ends.lastLine ? ends.endX : l.right;
            if (left >= right) continue;
            Fixed top = l.top, bottom = l.bottom;
            limitLineBand(lines, i, i + 1, &top, &bottom);
            const FixedRect area{bounds.top + top, bounds.left + left, bounds.top + bottom, bounds.left + right};
            std::vector<FixedPoint> corners;
            if (onPath) {
                // The line's x is its distance along the path, whose points are its
                // baseline: the band runs between the two distances, from the line's top
                // to its bottom across it, as the text's drawing lays it along the path.
                ShapeHandle shape = pathBandShape(b, left, right, l.top - l.baseline, l.bottom - l.baseline);
                if (!shape) continue;
                const ShapeContour* c = shapeContour(shape, 0);
                const FixedPoint* p = contourPoints(c);
                corners.assign(p, p + contourPointCount(c));
                HandleDispose(shape);
            } else if (asShape) {
                const FixedPoint square[4] = {{area.top - kShapeWidening, area.left},
                                              {area.top - kShapeWidening, area.right},
                                              {area.bottom + kShapeWidening, area.right},
                                              {area.bottom + kShapeWidening, area.left}};
                for (const FixedPoint& c : square) corners.push_back(transformPoint(c.v, c.h, &m));
            } else {
                corners = {{area.top, area.left}, {area.top, area.right}, {area.bottom, area.right},
                           {area.bottom, area.left}};
            }
            band(*b, area, corners, !onPath && !asShape);
        }
        if (b == ends.lastBox) break;
    }
}

int32_t TextHighlighter::locate() {
    TextBoxItem* box = asTextBox(item_);
    recomposeTextBox(box);
    if (int32_t code = locateHighlightEnds(box, rangeStart_, rangeEnd_, &ends_)) return code;
    if (!viewPort(view_) || !viewPort(view_)->dc) return kApiNoObject;
    return 0;
}

int32_t TextHighlighter::makeImages() {
    DrawingPort* port = viewPort(view_);
    if (!port || !port->dc) return kApiNoObject;
    const int32_t w = port->portRect.right - port->portRect.left, h = port->portRect.bottom - port->portRect.top;
    if (w <= 0 || h <= 0) return kApiStorageFailure;
    // The normal image is the view as a fresh drawing shows it with the story's selection
    // left out; the highlighted one is that image inverted throughout.
    auto image = [&](HDC* dc, HBITMAP* bitmap) {
        *dc = CreateCompatibleDC(port->dc);
        *bitmap = CreateCompatibleBitmap(port->dc, w, h);
        if (!*dc || !*bitmap) return false;
        SelectObject(*dc, *bitmap);
        return true;
    };
    bool made = image(&normalImage_, &normalBitmap_) && image(&highlightImage_, &highlightBitmap_);
    if (made) {
        HighlightNormalImageDrawer drawer = globals().normalDrawer;
        TemporarySelection unselected(story(), 0, 0);
        // Where the view cannot draw afresh (no control of its own, or within its drawing
        // pass, where the port shows the fresh drawing) the port's pixels serve.
        made = (drawer && drawer(*view_, normalImage_)) || BitBlt(normalImage_, 0, 0, w, h, port->dc, 0, 0, kSrcCopy);
    }
    if (!made || !BitBlt(highlightImage_, 0, 0, w, h, normalImage_, 0, 0, kSrcCopy)) {
        freeImages();
        return kApiStorageFailure;
    }
    PatBlt(highlightImage_, 0, 0, w, h, kDstInvert);
    if (globals().keepImages) {
        // The new pair replaces the kept one and is kept in its place.
        if (globals().kept.normal) {
            freeImagePair(globals().kept);
            ++globals().keptGeneration;
        }
        globals().kept = {normalImage_, highlightImage_, normalBitmap_, highlightBitmap_};
        adopted_ = true;
        generation_ = globals().keptGeneration;
    }
    return 0;
}

int16_t TextHighlighter::styleOfPart() const {
    if (partMode_ != 0) return partMode_ == 1 ? 1 : 0;
    const Story* s = story();
    if (!s) return 1;
    const int32_t a = s->selectionStart(), b = s->selectionEnd();
    if (rangeStart_ == a && rangeEnd_ == b) return s->selectionActive == 1 ? 1 : 2;
    if (rangeStart_ < a || rangeEnd_ > b) return 1;
    return 0;
}

void TextHighlighter::drawRect(const FixedRect& r, int16_t style) {
    DrawingPort* port = viewPort(view_);
    const IntRect& bounds = port->portRect;
    SysRect pixels{std::max<int32_t>(originH_ + pixelEdge(view_, r.left), bounds.left),
                   std::max<int32_t>(originV_ + pixelEdge(view_, r.top), bounds.top),
                   std::min<int32_t>(originH_ + pixelEdge(view_, r.right), bounds.right),
                   std::min<int32_t>(originV_ + pixelEdge(view_, r.bottom), bounds.bottom)};
    if (pixels.left >= pixels.right || pixels.top >= pixels.bottom) return;
    if (!usesImages_) {
        InvertRect(port->dc, &pixels);
        return;
    }
    paintFromImages(pixels, style);
}

void TextHighlighter::paintFromImages(const SysRect& box, int16_t style) {
    DrawingPort* port = viewPort(view_);
    const int32_t w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 0 || h <= 0) return;
    if (style == 0) {
        BitBlt(port->dc, box.left, box.top, w, h, normalImage_, box.left, box.top, kSrcCopy);
        return;
    }
    // The highlighted image, except where the port shows it already: there the normal
    // one, so that the view's second drawing of a range takes its highlight away, as an
    // inversion does.
    HDC mixed = CreateCompatibleDC(port->dc);
    HBITMAP bitmap = CreateCompatibleBitmap(port->dc, w, h);
    if (mixed && bitmap) SelectObject(mixed, bitmap);
    const Raster* lit = DeviceRaster(highlightImage_);
    const Raster* normal = DeviceRaster(normalImage_);
    Raster* out = mixed && bitmap ? DeviceRaster(mixed) : nullptr;
    if (lit && normal && out && out->width() >= w && out->height() >= h) {
        // The images' pixels are read from their rasters (their origin is the port's); a
        // pixel outside them keeps what the port shows.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t ix = box.left + x, iy = box.top + y;
                const ColorRef shown = GetPixel(port->dc, ix, iy);
                uint32_t rgb = 0;
                if (ix < 0 || iy < 0 || ix >= lit->width() || iy >= lit->height() || ix >= normal->width() ||
                    iy >= normal->height()) {
                    rgb = uint32_t(ColorRefRed(shown)) << 16 | uint32_t(ColorRefGreen(shown)) << 8 |
                          ColorRefBlue(shown);
                } else {
                    rgb = lit->rgb(ix, iy);
                    if (shown == ColorRefOf(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)))
                        rgb = normal->rgb(ix, iy);
                }
                out->setRaw(x, y, out->rawOfRgb(rgb));
            }
        BitBlt(port->dc, box.left, box.top, w, h, mixed, 0, 0, kSrcCopy);
    }
    if (mixed) DeleteDC(mixed);
    if (bitmap) DeleteObject(bitmap);
}

void TextHighlighter::paintPolygon(const std::vector<FixedPoint>& corners, int16_t style) {
    DrawingPort* port = viewPort(view_);
    std::vector<SysPoint> points;
    for (const FixedPoint& p : corners) points.push_back({originH_ + pixelEdge(view_, p.h), originV_ + pixelEdge(view_, p.v)});
    HRGN area = CreatePolygonRgn(points.data(), int32_t(points.size()), kFillWinding);
    const IntRect& b = port->portRect;
    HRGN visible = CreateRectRgn(b.left, b.top, b.right, b.bottom);
    CombineRgn(area, area, visible, kCombineAnd);
    DeleteObject(visible);
    if (!usesImages_) {
        InvertRgn(port->dc, area);
    } else {
        SysRect box;
        GetRgnBox(area, &box);
        const int saved = SaveDC(port->dc);
        SelectClipRgn(port->dc, area);
        paintFromImages(box, style);
        RestoreDC(port->dc, saved);
    }
    DeleteObject(area);
}

int32_t TextHighlighter::drawBoxes() {
    const int16_t style = styleOfPart();
    auto shown = [this](TextBoxItem& b) {
        // A box on a spread the view does not show is passed over.
        double h = 0, v = 0;
        if (!view_ || !itemSpreadOriginInView(*view_, &b, &h, &v)) return false;
        originH_ = static_cast<int32_t>(std::clamp(std::floor(h), -1e9, 1e9));
        originV_ = static_cast<int32_t>(std::clamp(std::floor(v), -1e9, 1e9));
        return true;
    };
    forEachHighlightBand(ends_, shown,
                         [&](const TextBoxItem&, const FixedRect& area, const std::vector<FixedPoint>& corners,
                             bool plain) { plain ? drawRect(area, style) : paintPolygon(corners, style); });
    return 0;
}

int32_t TextHighlighter::draw() {
    if (rangeStart_ == rangeEnd_) return 0;
    if (globals().overrideSet) mode_ = globals().overrideMode;
    if (followCurrentItem && view_) item_ = view_->currentItem();
    // Kept images freed since they were taken are gone; new ones are made.
    if (adopted_ && generation_ != globals().keptGeneration) {
        adopted_ = false;
        normalImage_ = highlightImage_ = 0;
        normalBitmap_ = highlightBitmap_ = 0;
    }
    std::vector<HighlightPart> parts;
    const Story* s = story();
    const bool split = usesImages_ && mode_ == 0 && s;
    if (!split)
        parts.push_back({rangeStart_, rangeEnd_, mode_});
    else
        parts = splitHighlightRange(rangeStart_, rangeEnd_, s->selectionStart(), s->selectionEnd());
    if (usesImages_ && !normalImage_) {
        if (int32_t code = validate()) return code;
        if (int32_t code = makeImages()) return code;
    }
    const int32_t start = rangeStart_, end = rangeEnd_;
    int32_t result = 0;
    for (const HighlightPart& part : parts) {
        // The selection around the range is shown as the port shows it: the view draws a
        // selection box by box, and each box's range leaves the others' parts alone.
        if (part.start == part.end || (split && part.mode == 2)) continue;
        rangeStart_ = part.start, rangeEnd_ = part.end, partMode_ = part.mode;
        if ((result = validate()) != 0 || (result = locate()) != 0 || (result = drawBoxes()) != 0) break;
    }
    rangeStart_ = start, rangeEnd_ = end, partMode_ = 0;
    if (result == 0 && !usesImages_) redrawVisibleSpreads();
    return result;
}

void TextHighlighter::redrawVisibleSpreads() {
    // What the view shows in front of the text (its guides) goes back over the inverted
    // range while it shows guides or the baseline grid and the document asks for it.
    if (!view_ || !guidesDrawnInFront(*view_)) return;
    for (int32_t row = view_->firstVisibleRow; row >= 1 && row <= view_->lastVisibleRow; ++row)
        if (SpreadRecord* spread = viewSpreadRecord(view_, static_cast<int16_t>(row)))
            drawItemInView(*view_, spread, 0, 0);
}

int32_t TextHighlighter::scroll(int32_t dx, int32_t dy) {
    if (!normalImage_ || !highlightImage_) return 0;
    if (!view_ || !asTextBox(view_->currentItem())) return kApiNoObject;
    // The images follow what the view shows after the scroll.
    freeImages();
    return makeImages();
}

// ---- Temporary selections ----

TemporarySelection::TemporarySelection(Story* story, int32_t start, int32_t end)
    : story_(story), start_(story ? story->selectionStart() : 0), end_(story ? story->selectionEnd() : 0) {
    if (story_ && story_->buffer()) story_->buffer()->storeSelection(start, end);
}

TemporarySelection::~TemporarySelection() {
    if (story_ && story_->buffer()) story_->buffer()->storeSelection(start_, end_);
}
