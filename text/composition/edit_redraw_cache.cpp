#include "text/composition/edit_redraw_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "fileformat/picture_device.h"
#include "items/anchored_items.h"
#include "items/item_box_drawing.h"
#include "items/item_hit_testing.h"
#include "items/item_list_queries.h"
#include "items/item_structure.h"
#include "items/line_frame_geometry.h"
#include "items/item_object.h"
#include "items/render_devices.h"
#include "items/spread_page_drawing.h"
#include "items/item_geometry.h"
#include "items/item_stories.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "geometry/region_ref.h"
#include "document/view_control.h"
#include "text/composition/line_state.h"
#include "text/stories/story.h"
#include "text/stories/text_buffer.h"
#include "text/text_composition.h"
#include "text/text_outlines.h"
#include "toolbox/render_canvas.h"

namespace {

constexpr double kFixedUnit = 65536.0;

// A record whose drawings are Cairo recordings in the view's pixels at the record's scale:
// they play back pixel for pixel at that scale and keep what they leave untouched
// transparent.
struct RecordedEditLayers : EditRedrawRecord {
    std::unique_ptr<RecordingSurface> layers[2];  // behind, front
};

bool drawnBounds(const ItemObject* item, DoubleRect* out) { return itemDrawnBounds(item, 1.0, out) && out->right > out->left; }

bool rectsMeet(const DoubleRect& a, const DoubleRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The item overlaps the box's drawn area (list-marked items never do).
bool overlapsBox(const ItemObject* item, const DoubleRect& area) {
    if (item->thirdFlags & kListMarkBit) return false;
    DoubleRect b;
    return drawnBounds(item, &b) && rectsMeet(b, area);
}

// The drawings hold for the view while its scale and flags are those they were made under.
bool recordFitsView(const EditRedrawRecord& record, const LayoutView& view) {
    return record.scale == view.viewScale() / kFixedUnit && record.viewFlags == view.viewFlags;
}

bool anchoredIn(ItemObject* item, const ItemObject* box) { return item != box && outermostAnchorHost(item) == box; }

DocumentRecord* documentOfBox(const ItemObject* box) { return box ? openDocumentRecord(box->documentId) : nullptr; }

// The spread drawn as the window draws it (cut to its bounds, items in its order), with
// only the parts given and the listed items of the kind.
void drawSpreadPart(SpreadRecord* spread, RenderDevice& device, uint8_t parts, const std::vector<OverlapEntry>& list,
                    int16_t kind) {
    std::vector<const ItemObject*> items;
    for (const OverlapEntry& e : list)
        if (e.kind == kind) items.push_back(e.item);
    struct Restore {
        RenderDevice& device;
        uint8_t parts;
        std::function<bool(const ItemObject*)> filter;
        ~Restore() {
            device.spreadParts = parts;
            device.spreadItemFilter = std::move(filter);
        }
    } restore{device, device.spreadParts, std::move(device.spreadItemFilter)};
    device.spreadParts = parts;
    device.spreadItemFilter = [&items](const ItemObject* item) {
        return std::find(items.begin(), items.end(), item) != items.end();
    };
    drawItemOnDevice(spread, device);
}

// The rectangle in the view's pixels at the scale. The layers are recorded in pixels, so
// that they play back at the scale they were made at and every edge keeps its pixel: a
// recording in points cut or sampled at half points spoils the area's edge rows.
CanvasRect inPixels(const CanvasRect& r, double scale) {
    return {r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
}

// Draws the spread's parts under its items (behind) or over them (front) and the listed
// items of kind 14 into a new recording over the area (points, recorded in pixels at the
// scale), as the window draws them.
// Null when nothing could be recorded.
std::unique_ptr<RecordingSurface> recordLayer(const std::vector<OverlapEntry>& list, const CanvasRect& area,
                                              SpreadRecord* spread, LayoutView* view, bool behind, double scale) {
    auto surface = std::make_unique<RecordingSurface>(inPixels(area, scale), false);
    LayoutView* viewPointer = view;
    std::unique_ptr<Kind0RenderDevice> device;
    try {
        device = std::make_unique<Kind0RenderDevice>(surface.get(), &viewPointer);
    } catch (...) {
        return nullptr;
    }
    RenderCanvas* canvas = device->deviceCanvas();
    if (!canvas) return nullptr;
    canvas->scale(scale, scale);
    canvas->clipRect(area);
    drawSpreadPart(spread, *device, behind ? RenderDevice::kSpreadPartsUnder : RenderDevice::kSpreadPartsOver, list,
                   kOverlapOther);
    device.reset();
    return surface;
}

}  // namespace

void overlapListFront(ItemObject* box, std::vector<OverlapEntry>& list) {
    DoubleRect area;
    if (!box || !drawnBounds(box, &area)) return;
    list.push_back({box, kOverlapOwn});
    const ItemObject* spread = box->spreadLink;
    for (ItemObject* item = spread ? static_cast<const SpreadRecord*>(spread)->firstItem : nullptr; item && item != box;
         item = item->next)
        if (anchoredIn(item, box)) list.push_back({item, kOverlapOwn});
    for (ItemObject* item = box->next; item; item = item->next)
        if (overlapsBox(item, area)) list.push_back({item, anchoredIn(item, box) ? kOverlapOwn : kOverlapOther});
}

void overlapListBehind(ItemObject* box, std::vector<OverlapEntry>& list) {
    DoubleRect area;
    if (!box || !drawnBounds(box, &area)) return;
    const ItemObject* spread = box->spreadLink;
    for (ItemObject* item = spread ? static_cast<const SpreadRecord*>(spread)->firstItem : nullptr; item && item != box;
         item = item->next)
        if (!anchoredIn(item, box) && overlapsBox(item, area)) list.push_back({item, kOverlapOther});
}

Handle overlapHandle(ItemObject* box, FixedRect* bounds, bool behind) {
    if (bounds) *bounds = {};
    std::vector<OverlapEntry> list;
    if (behind) overlapListBehind(box, list);
    else overlapListFront(box, list);
    if (list.empty()) return nullptr;
    const int64_t bytes = int64_t(list.size()) * int64_t(sizeof(OverlapEntry));
    if (bytes > INT32_MAX) return nullptr;
    Handle h = HandleNewClear(int32_t(bytes));
    if (!h) return nullptr;
    std::memcpy(*h, list.data(), size_t(bytes));
    if (bounds) {
        DoubleRect u{}, b;
        bool any = false;
        for (const OverlapEntry& e : list) {
            if (!drawnBounds(e.item, &b)) continue;
            u = any ? DoubleRect{std::min(u.left, b.left), std::min(u.top, b.top), std::max(u.right, b.right),
                                 std::max(u.bottom, b.bottom)}
                    : b;
            any = true;
        }
        auto fixed = [](double v) { return Fixed(std::clamp(std::floor(v * kFixedUnit), -2147483647.0, 2147483647.0)); };
        if (any) *bounds = {fixed(u.top), fixed(u.left), fixed(u.bottom), fixed(u.right)};
    }
    return h;
}

void cacheEditLayers(DeferredCompositionSet& set, ItemObject* box) {
    if (!box) return;
    if (!set.editRecords.empty() && !sameTextChain(set.editRecords.begin()->first, box)) clearEditCache(set);
    // Inside a group the box's place in the spread's list is its group's: it is redrawn
    // whole, as is a box in a translucent group.
    if (outermostLargeGroup(box) || parentOfItem(box)) return;
    DoubleRect outline;
    if (!drawnBounds(box, &outline) || outline.right - outline.left < 1 || outline.bottom - outline.top < 1) return;
    auto* spread = dynamic_cast<SpreadRecord*>(box->spreadLink);
    DocumentRecord* document = documentOfBox(box);
    LayoutView* view = document ? layoutViewOfDocument(document) : nullptr;
    if (!spread || !view || view->viewScale() <= 0) return;
    // A record made at another scale or under other view flags is made again.
    if (auto it = set.editRecords.find(box); it != set.editRecords.end()) {
        if (it->second && recordFitsView(*it->second, *view)) return;
        set.editRecords.erase(it);
    }
    // The area reaches the pixels the box's drawing touches at the view's scale.
    const double scale = view->viewScale() / kFixedUnit, pixel = 1.0 / scale;
    const CanvasRect area{std::floor(outline.left * scale) * pixel - pixel, std::floor(outline.top * scale) * pixel - pixel,
                          std::ceil(outline.right * scale) * pixel + pixel, std::ceil(outline.bottom * scale) * pixel + pixel};
    auto record = std::make_unique<RecordedEditLayers>();
    record->box = box;
    record->scale = scale;
    record->viewFlags = view->viewFlags;
    record->area[0] = area.left, record->area[1] = area.top, record->area[2] = area.right, record->area[3] = area.bottom;
    // The two lists, each made as a Handle of entries and read back.
    auto listOf = [box](bool behindList) {
        std::vector<OverlapEntry> list;
        FixedRect bounds;
        if (Handle h = overlapHandle(box, &bounds, behindList)) {
            const auto* entries = HandleAs<const OverlapEntry>(h);
            list.assign(entries, entries + HandleSize(h) / int32_t(sizeof(OverlapEntry)));
            HandleDispose(h);
        }
        return list;
    };
    const std::vector<OverlapEntry> front = listOf(false);
    const std::vector<OverlapEntry> behind = itemOptionDisabled(box) ? std::vector<OverlapEntry>{} : listOf(true);
    // A drawing that fails leaves the box without a record: it is then redrawn whole.
    try {
        record->layers[0] = recordLayer(behind, area, spread, view, true, scale);
        // In front: the items over the box, and the guides when they are shown in front.
        const bool guidesInFront = (view->viewFlags & kViewGuidesShown) && spreadDisplayFlags(*document).guidesInFront;
        const bool itemsInFront =
            std::any_of(front.begin(), front.end(), [](const OverlapEntry& e) { return e.kind == kOverlapOther; });
        if (guidesInFront || itemsInFront) {
            record->layers[1] = recordLayer(front, area, spread, view, false, scale);
            if (!record->layers[1]) return;
        }
    } catch (...) {
        return;
    }
    if (!record->layers[0]) return;
    set.editRecords[box] = std::move(record);
}

const EditRedrawRecord* editRedrawRecord(const DeferredCompositionSet& set, const ItemObject* box, const LayoutView& view) {
    auto it = set.editRecords.find(const_cast<ItemObject*>(box));
    if (it == set.editRecords.end() || !it->second) return nullptr;
    return recordFitsView(*it->second, view) ? it->second.get() : nullptr;
}

bool drawEditLayer(const DeferredCompositionSet& set, RenderDevice& device, const ItemObject* box, int which) {
    auto it = set.editRecords.find(const_cast<ItemObject*>(box));
    RenderCanvas* canvas = device.deviceCanvas();
    if (it == set.editRecords.end() || !canvas || which < 0 || which > 1) return false;
    const auto* record = dynamic_cast<const RecordedEditLayers*>(it->second.get());
    if (!record || !record->layers[which]) return false;
    const CanvasRect area{record->area[0], record->area[1], record->area[2], record->area[3]};
    CanvasStateGuard guard(canvas);
    canvas->drawRecording(*record->layers[which], inPixels(area, record->scale), area);
    return true;
}

bool drawBoxForEdit(DeferredCompositionSet& set, RenderDevice& device, ItemObject* box) {
    const LayoutView* view = device.deviceView();
    RenderCanvas* canvas = device.deviceCanvas();
    const EditRedrawRecord* record = view && canvas ? editRedrawRecord(set, box, *view) : nullptr;
    if (!record) return false;
    CanvasStateGuard guard(canvas);
    canvas->clipRect({record->area[0], record->area[1], record->area[2], record->area[3]});
    drawEditLayer(set, device, box, 0);
    drawBoxAndFrontForEdit(set, device, box);
    return true;
}

void drawBoxAndFrontForEdit(DeferredCompositionSet& set, RenderDevice& device, ItemObject* box) {
    if (!box) return;
    // The box and what is anchored in it (anchored items come before their box) as the
    // whole redraw draws them.
    std::vector<OverlapEntry> own;
    overlapListFront(box, own);
    if (auto* spread = dynamic_cast<SpreadRecord*>(box->spreadLink)) drawSpreadPart(spread, device, 0, own, kOverlapOwn);
    drawEditLayer(set, device, box, 1);
}

const EditRedrawRecord* editRecordHolding(const DeferredCompositionSet& set, const ItemObject* spread,
                                          const LayoutView& view, double left, double top, double right, double bottom) {
    for (const auto& [box, record] : set.editRecords) {
        if (!record || box->spreadLink != spread || !recordFitsView(*record, view)) continue;
        constexpr double kSlack = 1e-6;  // the pixels' edges, turned to points and back
        if (left >= record->area[0] - kSlack && top >= record->area[1] - kSlack && right <= record->area[2] + kSlack &&
            bottom <= record->area[3] + kSlack)
            return record.get();
    }
    return nullptr;
}

namespace {

// A 64-bit digest folding values a word at a time: each value (at most 8 bytes) is mixed
// in with a multiply and a shift, so a change of any bit of any value changes the digest
// but for chance.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    template <typename T>
    void add(const T& v) {
        static_assert(sizeof(T) <= sizeof(uint64_t));
        uint64_t word = 0;
        std::memcpy(&word, &v, sizeof(T));
        mix(word);
    }
    void mix(uint64_t word) {
        value = (value ^ word) * 0x9E3779B97F4A7C15ull;
        value ^= value >> 32;
    }
};

// The characters a box's glyphs show, read from its story once for all its lines.
struct BoxText {
    int32_t from = 0;
    std::vector<uint16_t> characters;
    uint64_t at(int32_t position) const {
        const int64_t i = int64_t(position) - from;
        return i >= 0 && i < int64_t(characters.size()) ? uint64_t(characters[size_t(i)]) : 0;
    }
};

void readBoxText(LineItemList& lines, const Story* story, BoxText* out) {
    out->characters.clear();
    const int32_t count = lines.itemCount();
    if (!story || !story->buffer() || count <= 0) return;
    const GlyphItem* items = lines.itemAt(0);
    int64_t from = INT64_MAX, to = INT64_MIN;
    for (int32_t i = 0; i < count; ++i) {
        from = std::min<int64_t>(from, items[i].position);
        to = std::max<int64_t>(to, int64_t(items[i].position) + items[i].charCount);
    }
    from = std::max<int64_t>(from + lines.textStart(), 0);
    to = std::min<int64_t>(to + lines.textStart(), story->characterCount());
    if (to <= from) return;
    out->characters.resize(size_t(to - from));
    story->buffer()->copyText(int32_t(from), int32_t(to - from), out->characters.data());
    out->from = int32_t(from);
}

// The entry's digest; `special` tells whether a glyph of it is the item of a special run
// (an anchored item among them).
uint64_t entryDigest(LineItemList& lines, const LineRecord& l, const Story* story, const BoxText& text,
                     bool* special) {
    Digest d;
    // What the drawing of the entry reads of its record; not its position, which moves
    // with every character typed before it.
    d.add(l.length), d.add(l.kind), d.add(l.top), d.add(l.baseline), d.add(l.bottom), d.add(l.ascent),
        d.add(l.descent), d.add(l.left), d.add(l.right), d.add(l.alignOffset), d.add(l.itemCount),
        d.add(l.wordSpacing), d.add(l.charSpacing), d.add(l.indentLines), d.add(l.indentValue),
        d.add(l.dropCapLines), d.add(l.dropCapChars), d.add(l.dropCapValue), d.add(l.endsWithHyphen),
        d.add(l.justified), d.add(l.stretched), d.add(l.ruleBelow), d.add(l.rulePosition), d.add(l.ruleThickness),
        d.add(l.ruleOverlap), d.add(l.lineFlags), d.add(l.moduleFlags);
    const int32_t start = lines.textStart();
    const int32_t firstItem = std::max(l.firstItem, 0), endItem = l.firstItem < 0 ? 0 : l.firstItem + l.itemCount;
    // Glyphs, metrics, characters and runs are folded into digests of their own, which
    // need not wait for each other, and those into the entry's at the end.
    Digest glyphs, metrics, characters, runs;
    const int32_t itemEnd = std::min(endItem, lines.itemCount());
    const GlyphItem* items = itemEnd > firstItem ? lines.itemAt(firstItem) : nullptr;
    const GlyphMetric* metric = itemEnd > firstItem ? lines.metricAt(firstItem) : nullptr;
    int32_t runStart = 0, runEnd = -1, runRecord = 0;
    uint32_t flags = 0;
    for (int32_t i = firstItem; items && i < itemEnd; ++i) {
        const GlyphItem& g = items[i - firstItem];
        flags |= g.flags;
        // The glyph's flags, character count and id in one word, its offset and advance in
        // another.
        glyphs.mix(uint64_t(g.flags) | uint64_t(g.charCount) << 16 | uint64_t(lines.glyphId(i)) << 32);
        const GlyphMetric& m = metric[i - firstItem];
        metrics.mix(uint64_t(uint32_t(m.offset)) | uint64_t(uint32_t(m.advance)) << 32);
        // The characters shown (an object or a special character keeps its glyph id), four
        // to a word, and the attributes they are drawn in: the record of their run, looked
        // up again unless the glyph lies within the run found last.
        if (!story) continue;
        const int32_t at = start + g.position;
        for (int32_t c = 0; c < g.charCount; c += 4) {
            uint64_t word = 0;
            for (int32_t k = 0; k < 4 && c + k < g.charCount; ++k) word |= text.at(at + c + k) << (16 * k);
            characters.mix(word);
        }
        if (at <= runStart || at >= runEnd) {
            const StoryRun run = story->characterRun(story->runAtPosition(at, &runStart, true));
            runEnd = run.length > 0 ? runStart + run.length : runStart;
            runRecord = run.record;
        }
        runs.add(runRecord);
    }
    *special = flags >> kGlyphSpecialRun & 1;
    // Glyph entries past the list's end (a damaged list) count as missing.
    d.add(endItem - itemEnd);
    d.mix(glyphs.value), d.mix(metrics.value), d.mix(characters.value), d.mix(runs.value);
    // The paragraph's attributes: its rules and their colours among them.
    if (story && story->paragraphRunCount() > 0 && l.position >= 0) {
        int32_t runIndex = -1;
        story->readRunAt(start + l.position, &runIndex);
        d.add(story->paragraphRun(runIndex).record);
    }
    return d.value;
}

bool isOverflowed(const EditLineSnapshot& s) {
    return !s.lines.empty() && s.lines.back().kind == lineKindOverflow;
}

}  // namespace

EditLineSnapshot snapshotEditLines(TextBoxItem* box) {
    EditLineSnapshot s;
    s.box = box;
    if (!box || !box->spreadLink || box->rotation != 0 || box->skew != 0 || isTextPathBox(box)) return s;
    // Text turned or slanted inside its box does not lie in bands across the box.
    Fixed textAngle = 0, textSkew = 0;
    if (textTurnOfBox(box, &textAngle, &textSkew)) return s;
    FixedRect b;
    itemBounds(*box, &b);
    if (b.right <= b.left || b.bottom <= b.top) return s;
    s.bounds = {b.left / kFixedUnit, b.top / kFixedUnit, b.right / kFixedUnit, b.bottom / kFixedUnit};
    const Story* story = storyOfTextBox(box);
    LineItemList& lines = box->lines;
    // The columns, where a box has more than one: a line is drawn within its own column.
    ColumnLayout layout(box);
    FixedRect area{};
    layout.textArea(&area);
    const int32_t columns = layout.columnCount();
    const double columnLeft = area.left / kFixedUnit, pitch = layout.columnPitch() / kFixedUnit;
    const double columnWidth = layout.columnWidth() / kFixedUnit;
    int32_t column = 0;
    static BoxText text;
    readBoxText(lines, story, &text);
    s.lines.reserve(size_t(lines.lineCount()));
    for (int32_t i = 0; i < lines.lineCount(); ++i) {
        const LineRecord& l = *lines.line(i);
        // The band reaches the glyphs' ascent and descent and a quarter of the line's
        // height more for marks and accents set above or below them.
        const double top = std::min<double>(l.top, double(l.baseline) - l.ascent) / kFixedUnit;
        const double bottom = std::max<double>(l.bottom, double(l.baseline) + l.descent) / kFixedUnit;
        const double grow = std::max(1.0, (bottom - top) / 4);
        DoubleRect band{s.bounds.left, s.bounds.top + top - grow, s.bounds.right, s.bounds.top + bottom + grow};
        bool special = false;
        const uint64_t digest = entryDigest(lines, l, story, text, &special);
        // Across its column and as far again past each side as the band is high, for
        // glyphs that overhang their advances and slanted faces; a line that holds an
        // anchored item, which may be wider than the column, keeps the box's width.
        if (columns > 1 && column < columns && !special) {
            const double reach = band.bottom - band.top, left = columnLeft + column * pitch;
            band.left = std::max(band.left, left - reach);
            band.right = std::min(band.right, left + columnWidth + reach);
        }
        s.lines.push_back({band, digest, l.kind});
        if (l.kind == lineKindColumnEnd) ++column;
    }
    s.usable = true;
    return s;
}

void addUpdateRect(EditRedrawDrawer& drawer, const DoubleRect& rect) {
    if (!drawer.box || !(rect.right > rect.left) || !(rect.bottom > rect.top)) return;
    DoubleRect r = rect;
    // Joining may make the rectangle meet others held: join until none is left.
    for (bool joined = true; joined;) {
        joined = false;
        for (auto it = drawer.update.begin(); it != drawer.update.end(); ++it) {
            if (it->left > r.right || r.left > it->right || it->top > r.bottom || r.top > it->bottom) continue;
            r = {std::min(r.left, it->left), std::min(r.top, it->top), std::max(r.right, it->right),
                 std::max(r.bottom, it->bottom)};
            drawer.update.erase(it);
            joined = true;
            break;
        }
    }
    drawer.update.push_back(r);
}

bool clipToBoxOutline(const EditRedrawDrawer& drawer, const DoubleRect& rect, double inset,
                      std::vector<EditPolygonPoint>* polygon) {
    if (!polygon) return false;
    polygon->clear();
    if (!drawer.box) return false;
    FixedRect b;
    itemBounds(*drawer.box, &b);
    const double left = std::max(rect.left, b.left / kFixedUnit - inset), top = std::max(rect.top, b.top / kFixedUnit - inset);
    const double right = std::min(rect.right, b.right / kFixedUnit + inset),
                 bottom = std::min(rect.bottom, b.bottom / kFixedUnit + inset);
    if (!(right > left) || !(bottom > top)) return false;
    *polygon = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    return true;
}

bool addChangedLines(EditRedrawDrawer& drawer, const EditLineSnapshot& before, const EditLineSnapshot& after) {
    if (!before.usable || !after.usable || before.box != after.box || !drawer.box) return false;
    const DoubleRect& a = before.bounds;
    const DoubleRect& b = after.bounds;
    if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom) return false;
    // The overflow mark is drawn with the box, not with a line.
    if (isOverflowed(before) != isOverflowed(after)) return false;
    auto add = [&](const DoubleRect& band) {
        // Cut to the box and the pixel its frame's edge may reach past it.
        std::vector<EditPolygonPoint> corners;
        if (clipToBoxOutline(drawer, band, 1.0, &corners))
            addUpdateRect(drawer, {corners[0].x, corners[0].y, corners[2].x, corners[2].y});
    };
    const size_t n = std::max(before.lines.size(), after.lines.size());
    for (size_t i = 0; i < n; ++i) {
        const EditLineState* was = i < before.lines.size() ? &before.lines[i] : nullptr;
        const EditLineState* now = i < after.lines.size() ? &after.lines[i] : nullptr;
        if (was && now && was->digest == now->digest) continue;
        if (was) add(was->band);
        if (now) add(now->band);
    }
    return true;
}

void finishEditRedraw(EditRedrawDrawer& drawer, LayoutView& view) {
    auto fixed = [](double v) { return Fixed(std::clamp(v * kFixedUnit, -2147483647.0, 2147483647.0)); };
    for (const DoubleRect& r : drawer.update) {
        const FixedRect f{fixed(std::floor(r.top)), fixed(std::floor(r.left)), fixed(std::ceil(r.bottom)),
                          fixed(std::ceil(r.right))};
        RegionRef region = newRectRegionRef(&f, kRegionFlagShape);
        viewControlsInvalidateItemArea(view, drawer.box, &region);
        disposeRegionRef(&region);
    }
    drawer.update.clear();
}
