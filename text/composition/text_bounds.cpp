#include "text/composition/text_bounds.h"

#include <algorithm>
#include <optional>

#include "fonts/font_reference.h"
#include "fonts/font_service.h"
#include "geometry/fixed_matrix.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_transform.h"
#include "items/anchored_items.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_stories.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "text/composition/line_state.h"
#include "text/composition/recomposition_queue.h"
#include "text/line_item_list.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/text_outlines.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"

namespace {

// The class word (format byte 28) of runs whose characters cover no area: the bounds
// pass over them.
constexpr uint32_t kRunClassWithoutArea = 0x80;
// Anchored text boxes may stand in the text of anchored text boxes; the nesting is cut
// here so that damaged anchors that name each other end.
constexpr int32_t kMaxAnchorNesting = 8;
int32_t anchorNesting = 0;

bool isZeroRect(const FixedRect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }

Fixed clampFixed(int64_t v) { return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Unites b into the shape a (a may hold nothing yet).
void uniteShape(ShapeHandle a, ShapeHandle b) {
    if (!a || !b || isEmptyShape(b)) return;
    if (isEmptyShape(a))
        copyShapeData(b, a);
    else
        unionShapes(a, b, a);
}

// The text of a box that is composed and shows glyphs: what its bounds are measured on.
bool hasComposedGlyphs(const TextBoxItem& box) {
    return box.lines.lineListState() == kLineListComposed && box.lines.itemCount() > 0;
}

}  // namespace

void unionRect(FixedRect* target, const FixedRect& other) {
    if (isZeroRect(*target)) {
        *target = other;
        return;
    }
    target->top = std::min(target->top, other.top);
    target->left = std::min(target->left, other.left);
    target->bottom = std::max(target->bottom, other.bottom);
    target->right = std::max(target->right, other.right);
}

void pointBounds(int32_t count, const FixedPoint* points, FixedRect* out) {
    *out = {};
    if (count <= 0 || !points) return;
    *out = {points[0].v, points[0].h, points[0].v, points[0].h};
    for (int32_t i = 1; i < count; ++i) {
        out->top = std::min(out->top, points[i].v);
        out->bottom = std::max(out->bottom, points[i].v);
        out->left = std::min(out->left, points[i].h);
        out->right = std::max(out->right, points[i].h);
    }
}

int32_t relativeStart(const LineItemList& lines, int32_t index) {
    const LineRecord* l = lines.line(index);
    return l ? l->position : 0;
}

TextBoundsCalculator::TextBoundsCalculator(TextBoxItem* box)
    : box_(box), story_(box ? storyOfTextBox(box) : nullptr), textStart_(box ? box->lines.textStart() : 0) {}

TextBoundsCalculator::~TextBoundsCalculator() {
    disposeHandleRef(&nestedShape_);
    disposeHandleRef(&scratch_);
}

bool TextBoundsCalculator::loadRun(int32_t position) {
    if (haveRun_ && position >= run_.start && position < run_.end) return true;
    // A run that does not hold the position would never move the walk on.
    haveRun_ = runFormatAt(story_, position, &run_) && run_.start <= position && position < run_.end;
    return haveRun_;
}

void TextBoundsCalculator::addRect(const FixedRect& r) {
    unionRect(rect_, r);
    if (!shape_) return;
    if (!scratch_) scratch_ = newEmptyShape();
    if (!scratch_) return;
    setRectShape(scratch_, r);
    uniteShape(shape_, scratch_);
}

void TextBoundsCalculator::rangeBounds(int32_t start, int32_t end, FixedRect* rect, ShapeHandle shape) {
    rect_ = rect;
    shape_ = shape;
    *rect_ = {};
    if (shape_) clearShape(shape_);
    nestedRect_ = {};
    disposeHandleRef(&nestedShape_);
    if (!box_ || !story_ || start >= end) return;
    LineItemList& lines = box_->lines;
    const int32_t firstLine = lines.lineForPosition(start);
    const int32_t lastLine = lines.lineForPosition(end - 1);
    if (firstLine < 0 || lastLine < firstLine) return;
    haveRun_ = false;
    for (int32_t i = firstLine; i <= lastLine; ++i) {
        const LineRecord* l = lines.line(i);
        if (!l || !isTextLineKind(l->kind)) continue;
        const int64_t lineStart = int64_t(textStart_) + l->position;
        const int64_t from = std::max<int64_t>(start, lineStart);
        const int64_t to = std::min<int64_t>(end, lines.nextEntryStart(i));
        if (from >= to) continue;
        lineIndex_ = i;
        line_ = l;
        lineBounds(int32_t(from), int32_t(to));
    }
    line_ = nullptr;
    lineIndex_ = -1;

    // What the lines gave is in the box's coordinates; a path's glyphs were placed on
    // the page as they were measured.
    if (!isTextPathBox(box_) && !isZeroRect(*rect_)) {
        FixedRect bounds;
        itemBounds(*box_, &bounds);
        ShapeHandle placed = shape_;
        if (!placed) {
            if (!scratch_) scratch_ = newEmptyShape();
            placed = scratch_;
            if (placed) setRectShape(placed, *rect_);
        }
        if (placed) {
            offsetShape(placed, bounds.left, bounds.top);
            FixedMatrix both;
            textOnPageMatrix(box_, &both);
            if (both.kind != kMatrixIdentity) transformShape(placed, &both);
            shapeBounds(placed, rect_);
        }
    }
    if (!isZeroRect(nestedRect_)) {
        unionRect(rect_, nestedRect_);
        uniteShape(shape_, nestedShape_);
    }
}

void TextBoundsCalculator::lineBounds(int32_t start, int32_t end) {
    LineItemList& lines = box_->lines;
    const LineRecord& l = *line_;
    firstGlyph_ = l.firstItem;
    glyphCount_ = l.itemCount;
    if (firstGlyph_ < 0 || glyphCount_ <= 0 || firstGlyph_ + int64_t(glyphCount_) > lines.itemCount()) return;
    lastGlyph_ = firstGlyph_ + glyphCount_ - 1;
    // The glyphs stand where the line drawing puts them: one after the other from the
    // line's left, a drop cap's followers at the cap's width.
    dropCapEnd_ = l.dropCapChars > 0 && l.dropCapValue > 0 ? textStart_ + l.position + l.dropCapChars : -1;
    glyphIds_.assign(size_t(glyphCount_), 0);
    glyphPositions_.assign(size_t(glyphCount_) + 1, FixedPoint{});
    int64_t h = l.left;
    bool pastDropCap = dropCapEnd_ < 0;
    for (int32_t g = 0; g < glyphCount_; ++g) {
        const int32_t e = firstGlyph_ + g;
        if (!pastDropCap && lines.itemStart(e) >= dropCapEnd_) {
            pastDropCap = true;
            h = int64_t(l.left) + int64_t(l.dropCapValue) * kDropCapValueUnit;
        }
        const GlyphMetric* m = lines.metricAt(e);
        glyphIds_[size_t(g)] = lines.glyphId(e);
        glyphPositions_[size_t(g)] = {clampFixed(int64_t(l.baseline) + m->offset), clampFixed(h)};
        if (!lines.itemFlag(e, kGlyphCentredMark)) h += int64_t(m->advance) + l.charSpacing;
    }
    glyphPositions_[size_t(glyphCount_)] = {l.baseline, clampFixed(h)};

    int32_t p = start;
    while (p < end && loadRun(p)) {
        const int32_t pieceEnd = std::min(run_.end, end);
        if (run_.classWord != kRunClassWithoutArea) runBounds(p, pieceEnd);
        p = pieceEnd;
    }
    glyphIds_.clear();
    glyphPositions_.clear();
    firstGlyph_ = lastGlyph_ = glyphCount_ = -1;
}

int32_t TextBoundsCalculator::itemForPosition(int32_t position) const {
    const int32_t e = box_->lines.findItem(position, firstGlyph_, glyphCount_);
    return e < 0 ? -1 : e - firstGlyph_;
}

void TextBoundsCalculator::runBounds(int32_t start, int32_t end) {
    int32_t first = itemForPosition(start);
    int32_t last = itemForPosition(end - 1);
    // Positions the line shows in no glyph (a range reaching past the line's glyphs)
    // take the glyphs the line has.
    if (first < 0 && last < 0) return;
    if (first < 0) first = 0;
    if (last < 0) last = glyphCount_ - 1;
    last = std::min(last + box_->lines.clusterSize(firstGlyph_ + last) - 1, glyphCount_ - 1);
    if (last < first) return;
    Fixed hScale = kFixedOne, vScale = kFixedOne;
    computeGlyphScale(run_.attributes, box_, false, &hScale, &vScale, nullptr);
    const Fixed size = run_.attributes.fontSize;
    const FontSpec font{run_.attributes.fontNumber, int32_t(run_.attributes.typeStyle & (kFontStyleBold | kFontStyleItalic)),
                        FixedMultiply(size, hScale), FixedMultiply(size, vScale)};
    if (isTextPathBox(box_))
        pathGlyphBounds(font, first, last);
    else
        glyphBounds(font, first, last);
}

FixedRect TextBoundsCalculator::positionsRect(int32_t first, int32_t last) const {
    FixedRect r;
    pointBounds(last - first + 1, &glyphPositions_[size_t(first)], &r);
    r.right = std::max(r.right, glyphPositions_[size_t(last) + 1].h);
    return r;
}

void TextBoundsCalculator::glyphBounds(const FontSpec& font, int32_t first, int32_t last) {
    const LineRecord& l = *line_;
    LineItemList& lines = box_->lines;
    FixedRect r = positionsRect(first, last);
    if (lines.itemFlag(firstGlyph_ + first, kGlyphSpecialRun)) {
        if (isAnchoredItemRun(run_.attributes)) {
            ItemObject* item = findAnchoredItemAt(story_, lines.itemStart(firstGlyph_ + first), box_);
            if (asTextBox(item)) {
                anchoredBoxBounds(item);
                return;
            }
        }
        // Another special run stands on the baseline as high as the line reaches above it.
        r.top = clampFixed(int64_t(r.top) - (int64_t(l.baseline) - l.top));
    } else {
        std::optional<FontReference> reference;
        // Without a font service there are no font measures; asking would make the service.
        if (fontServiceExists()) reference.emplace(font);
        const registry::FontObject* object = reference ? reference->fontObject() : nullptr;
        r.right = std::max(std::min(r.right, l.right), r.left);
        if (object) {
            r.top = clampFixed(int64_t(r.top) - object->ascent());
            r.bottom = clampFixed(int64_t(r.bottom) + object->descent());
        }
    }
    addRect(r);
}

void TextBoundsCalculator::pathGlyphBounds(const FontSpec& font, int32_t first, int32_t last) {
    const LineRecord& l = *line_;
    LineItemList& lines = box_->lines;
    std::optional<FontReference> reference;
    if (fontServiceExists()) reference.emplace(font);
    const registry::FontObject* object = reference ? reference->fontObject() : nullptr;
    FixedRect bounds;
    itemBounds(*box_, &bounds);
    if (!scratch_) scratch_ = newEmptyShape();
    for (int32_t g = first; g <= last; ++g) {
        const int32_t e = firstGlyph_ + g;
        if (lines.itemFlag(e, kGlyphSpecialRun) && isAnchoredItemRun(run_.attributes)) {
            ItemObject* item = findAnchoredItemAt(story_, lines.itemStart(e), box_);
            if (asTextBox(item)) {
                anchoredBoxBounds(item);
                continue;
            }
        }
        const FixedPoint at = glyphPositions_[size_t(g)];
        const Fixed origin[2] = {clampFixed(int64_t(bounds.top) + at.v), clampFixed(int64_t(bounds.left) + at.h)};
        FixedMatrix m;
        if (!glyphMatrixOnPath(box_, e, origin, &m)) continue;
        const Fixed baseline = clampFixed(int64_t(bounds.top) + l.baseline);
        Fixed above = l.baseline - l.top, below = l.bottom - l.baseline;
        if (!lines.itemFlag(e, kGlyphSpecialRun) && object) above = object->ascent(), below = object->descent();
        const FixedRect glyph{clampFixed(int64_t(baseline) - above), origin[1],
                              clampFixed(int64_t(baseline) + below),
                              clampFixed(int64_t(origin[1]) + lines.metricAt(e)->advance)};
        if (!scratch_) return;
        setRectShape(scratch_, glyph);
        transformShape(scratch_, &m);
        FixedRect turned;
        shapeBounds(scratch_, &turned);
        unionRect(rect_, turned);
        if (shape_) uniteShape(shape_, scratch_);
    }
}

void TextBoundsCalculator::anchoredBoxBounds(ItemObject* item) {
    TextBoxItem* box = asTextBox(item);
    if (!box || box == box_ || anchorNesting >= kMaxAnchorNesting) return;
    ++anchorNesting;
    FixedRect r{};
    ShapeHandle s = shape_ ? newEmptyShape() : nullptr;
    composedTextBounds(box, &r, s);
    --anchorNesting;
    unionRect(&nestedRect_, r);
    if (s) {
        if (!nestedShape_) nestedShape_ = newEmptyShape();
        uniteShape(nestedShape_, s);
        disposeHandleRef(&s);
    }
}

void composedTextBounds(TextBoxItem* box, FixedRect* rect, ShapeHandle shape) {
    *rect = {};
    ShapeHandle outline = ItemGetOutline(box);
    if (outline) {
        shapeBounds(outline, rect);
        if (shape) copyShapeData(outline, shape);
        disposeHandleRef(&outline);
    }
    const LineItemList& lines = box->lines;
    if (lines.lineCount() < 2 || !hasComposedGlyphs(*box)) return;
    const int32_t start = lines.textStart();
    const int64_t end = int64_t(start) + relativeStart(lines, lines.lineCount() - 1);
    if (end <= start || end > INT32_MAX) return;
    FixedRect text{};
    ShapeHandle textShape = shape ? newEmptyShape() : nullptr;
    TextBoundsCalculator calculator(box);
    calculator.rangeBounds(start, int32_t(end), &text, textShape);
    if (!isZeroRect(text)) unionRect(rect, text);
    if (textShape) {
        uniteShape(shape, textShape);
        disposeHandleRef(&textShape);
    }
}

int32_t apiTextBounds(ItemObject* item, FixedRect* rect, ShapeHandle shape) {
    ApiCall call;
    TextBoxItem* box = asTextBox(item);
    if (!box) return call.fail(kApiNoObject);
    if (!rect) return call.fail(kApiOutOfRange);
    recomposeTextBox(box);
    composedTextBounds(box, rect, shape);
    return 0;
}

int32_t apiTextRangeBounds(ItemObject* item, int32_t start, int32_t end, FixedRect* rect, ShapeHandle shape) {
    ApiCall call;
    TextBoxItem* box = asTextBox(item);
    if (!box) return call.fail(kApiNoObject);
    if (start >= end) return call.fail(kApiOutOfRange);
    recomposeTextBox(box);
    const LineItemList& lines = box->lines;
    if (lines.lineForPosition(start) < 0) return call.fail(kApiOutOfRange);
    if (lines.lineForPosition(end - 1) < 0) return call.fail(kApiMissingArgument1);
    if (!rect) return call.fail(kApiMissingArgument2);
    *rect = {};
    if (shape) clearShape(shape);
    if (!hasComposedGlyphs(*box)) return 0;
    TextBoundsCalculator calculator(box);
    calculator.rangeBounds(start, end, rect, shape);
    return 0;
}
