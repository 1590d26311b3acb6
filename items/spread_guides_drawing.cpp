#include "items/spread_guides_drawing.h"

#include <climits>
#include <cmath>

#include "document/document_index.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_type_settings.h"
#include "document/page_setup_values.h"
#include "document/layout_view.h"
#include "document/page_insertion.h"
#include "document/ruler_guides.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "items/spread_page_drawing.h"
#include "modules/hook_bus.h"
#include "toolbox/render_canvas.h"

namespace {

constexpr double kFixedUnit = 65536.0;
// The width code's place in a guide's flags.
constexpr int kWidthShift = 5;
// The offset's place: bits 6 and 7, a count of device pixels.
constexpr int kOffsetShift = 6;

// The guides of one list across an area (points): vertical ones from its top to its
// bottom at their position from its left, horizontal ones likewise.
void drawGuides(RenderCanvas& canvas, Handle list, const FixedRect& area, Fixed viewScale);

// The list's guides between hooks 335 and 336 while they have handlers.
void drawList(RenderCanvas& canvas, Handle list, const FixedRect& area, Fixed viewScale) {
    GuideCounts c;
    if (!guideListCounts(list, &c)) return;
    if (countHookHandlers(kHookBeforeRulerGuides) <= 0 && countHookHandlers(kHookAfterRulerGuides) <= 0) {
        drawGuides(canvas, list, area, viewScale);
        return;
    }
    Handle copy = list;
    if (duplicateGuideList(&copy) != noErr) {
        // Without memory for the copy the hooks go unasked.
        drawGuides(canvas, list, area, viewScale);
        return;
    }
    RulerGuidesDrawBlock block{};
    block.marker = -1;
    block.list = copy.ref();
    callHookHandlers(kHookAllModules, kHookBeforeRulerGuides, &block, 0, nullptr);
    if (block.list != 0) drawGuides(canvas, list, area, viewScale);
    callHookHandlers(kHookAllModules, kHookAfterRulerGuides, &block, 0, nullptr);
    disposeGuideList(&copy);
}

void drawGuides(RenderCanvas& canvas, Handle list, const FixedRect& area, Fixed viewScale) {
    GuideCounts c;
    if (!guideListCounts(list, &c)) return;
    const GuideColour colour;
    const CanvasColour pen{colour.red, colour.green, colour.blue, 1.0};
    const double left = area.left / kFixedUnit, top = area.top / kFixedUnit;
    const double right = area.right / kFixedUnit, bottom = area.bottom / kFixedUnit;
    for (int16_t kind : {kGuideVertical, kGuideHorizontal}) {
        const int32_t start = guideRunStart(c, kind);
        for (int32_t i = 0; i < guideRunCount(c, kind); ++i) {
            const GuideRecord g = guideRecordAt(list, start + i);
            const uint16_t flags = g.flags;
            const Fixed shownFrom = g.viewScale;
            if ((flags & kGuideHidden) || shownFrom > viewScale) continue;
            // A width code of 3 to 7 is that many points, any other one point; the guide
            // stands back from its position by the pixels of flag bits 6 and 7.
            const int code = (flags & kGuideWidthMask) >> kWidthShift;
            const double width = code >= 3 ? code : 1.0;
            const double scale = viewScale / kFixedUnit;
            if (!(scale > 0)) return;
            double at = g.position / kFixedUnit - double((flags >> kOffsetShift) & 3) / scale;
            // A line of one pixel or less is a hairline on the middle of its device pixel,
            // so that it covers it whole.
            const bool hairline = width * scale <= 1;
            if (hairline) {
                const double origin = kind == kGuideVertical ? left : top;
                at = (std::floor((origin + at) * scale) + 0.5) / scale - origin;
            }
            const double x0 = kind == kGuideVertical ? left + at : left, x1 = kind == kGuideVertical ? left + at : right;
            const double y0 = kind == kGuideVertical ? top : top + at, y1 = kind == kGuideVertical ? bottom : top + at;
            if (hairline) canvas.drawHairline(x0, y0, x1, y1, pen);
            else canvas.drawLine(x0, y0, x1, y1, pen, width);
        }
    }
}

}  // namespace

void drawSpreadRulerGuides(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread,
                           Fixed viewScale) {
    // The pasteboard's guides run across the whole spread, from its origin.
    FixedRect whole;
    if (spreadGuideArea(document, spread, &whole)) drawList(canvas, spread.clipRecords, whole, viewScale);
    for (int16_t i = 0; i < spreadPageCount(spread); ++i) {
        FixedRect page;
        if (spreadPageRect(document, spread, i, &page)) drawList(canvas, spreadPageEntry(spread, i)->elements, page, viewScale);
    }
}

bool spreadPagesShownIn(const LayoutView& view, const DocumentRecord& document, const ItemObject* spread) {
    if (!spread || document.documentIndex == scrapDocumentIndex) return false;
    bool master = false;
    for (int32_t n = 1; n <= spreadCountOf(document, true) && !master; ++n) master = spreadRecordAt(document, n) == spread;
    return master == view.showsMasterPages();
}

void drawSpreadGuides(RenderCanvas& canvas, DocumentRecord& document, const SpreadRecord& spread, Fixed viewScale,
                      bool noMargins) {
    PageSetupValues defaults;
    const PageSetupValues* values = layoutPageValues(document, &defaults);
    for (int16_t i = 0; i < spreadPageCount(spread); ++i)
        drawPageGuides(canvas, document, spread, i, values, viewScale, noMargins);
    drawSpreadRulerGuides(canvas, document, spread, viewScale);
}

void drawBaselineGrid(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread,
                      Fixed viewScale) {
    const Fixed step = document.baselineGridIncrement;
    const double scale = viewScale / kFixedUnit;
    FixedRect whole, page;
    if (step <= 0 || !(scale > 0) || !spreadGuideArea(document, spread, &whole) ||
        !spreadPageRect(document, spread, 0, &page))
        return;
    const double left = whole.left / kFixedUnit, right = whole.right / kFixedUnit;
    const double bottom = whole.bottom / kFixedUnit;
    // Each line lies on the device pixel just above its baseline, so that text set on the
    // grid sits on it: a quarter point below the page's top (the page centred in its band
    // rounds so), one point up and half a point back before the scaled value is rounded.
    constexpr int64_t kQuarterPoint = 0x4000, kHalfPoint = 0x8000, kOnePoint = 0x10000;
    int64_t g = int64_t{page.top} + kQuarterPoint + document.baselineGridStart - kOnePoint;
    // Lines above the spread are passed over in one step, not walked.
    if (g < whole.top) g += (int64_t{whole.top} - g + step - 1) / step * step;
    // Lines closer than a pixel fall on one row, drawn once.
    int64_t lastRow = INT64_MIN;
    for (; g < whole.bottom; g += step) {
        const int64_t at = g - kHalfPoint;
        if (at < INT32_MIN) continue;
        const int32_t row = ScaleCoordinate(static_cast<Fixed>(at), viewScale);
        if (row == lastRow) continue;
        lastRow = row;
        const double y = (row + 0.5) / scale;
        if (y < bottom) canvas.drawHairline(left, y, right, y, kBaselineGridColour);
    }
}

void drawMasterPageMark(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread,
                        int16_t index, Fixed viewScale) {
    const double scale = viewScale / kFixedUnit;
    FixedRect page;
    if (!(scale > 0) || !spreadPageRect(document, spread, index, &page)) return;
    const bool linked = masterAutomaticBox(document, int16_t(int32_t{spread.firstPageNumber} + index)) != nullptr;
    // In device pixels from the page's top-left corner, the same size at every zoom, its
    // lines on the middles of whole pixels so that it is as crisp as a bitmap.
    const double px = 1.0 / scale;
    const double x = (std::floor(page.left / kFixedUnit * scale) + kMasterMarkInset + 0.5) * px;
    const double y = (std::floor(page.top / kFixedUnit * scale) + kMasterMarkInset + 0.5) * px;
    const auto link = [&](double left, double top) {
        canvas.strokeRect({x + left * px, y + top * px, x + (left + 9) * px, y + (top + 5) * px}, kMasterMarkColour, px);
    };
    // Two links of a chain, through each other while the page flows text into its automatic
    // box, apart when it has none.
    if (linked) {
        link(0, 2);
        link(6, 5);
    } else {
        link(0, 2);
        link(11, 8);
    }
}

void drawViewSpreadGuides(RenderCanvas& canvas, DocumentRecord& document, const SpreadRecord& spread,
                          const LayoutView& view, bool noMargins) {
    if (!spreadPagesShownIn(view, document, &spread)) return;
    // A master page shown as such carries its mark where the view shows guides or grid,
    // unless the layout turns the marks off.
    const LayoutTypeSettings* merged = mergeDocumentChangeFlags(document);
    if (view.showsMasterPages() && (view.viewFlags & (kViewBaselineGrid | kViewGuidesShown)) &&
        !(merged && (merged->flags2[kMasterMarksByte - 2] & kNoMasterMarksFlag)))
        for (int16_t i = 0; i < spreadPageCount(spread); ++i) drawMasterPageMark(canvas, document, spread, i, view.viewScale());
    if (view.viewFlags & kViewBaselineGrid) drawBaselineGrid(canvas, document, spread, view.viewScale());
    if (view.viewFlags & kViewGuidesShown) drawSpreadGuides(canvas, document, spread, view.viewScale(), noMargins);
}
