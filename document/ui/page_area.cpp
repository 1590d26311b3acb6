/*
 * Lays out, draws and hit-tests a grid of page icons, and works out where a drag over it would
 * land. The object holds just a rectangle and a flag: the document is looked up anew on each call,
 * and the scroll offsets live in its layout view. pageInfo turns a page number into a spread and
 * position, pagePosition turns those into a point, and rectangles, hit tests and drawing build on
 * that pair. Page parameters count from 1, while hitTestPage, the selection and page drop targets
 * count from 0. resolvePageDrop also leaves findings in the global dropModeFlags.
 */
#include "document/ui/page_area.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/ui/page_selection.h"
#include "items/item_object.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "undo/master_spread_operations.h"

// Rewritten by each resolvePageDrop call, so it describes the point tested last; read it before
// another point is resolved.
uint16_t dropModeFlags = 0;

namespace {

// 17 pixels: 13 of margin and a gap of 4 before column 0.
constexpr int16_t kFirstColumn = kPageAreaLeftMargin + kPageRowSpacing;

bool inside(const IntRect& r, SysPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Takes 32-bit values so callers can add offsets freely; the sums are narrowed here, so the
// coordinates have to fit 16 bits.
IntRect rectAt(int32_t left, int32_t top, int32_t width, int32_t height) {
    return IntRect{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + width),
                   static_cast<int16_t>(top + height)};
}

// One page of a picture: its outline filled, the corner turned down on the left (-1) or
// the right (1), or none (0).
void drawPageShape(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t corner) {
    // The fold cuts 6 pixels off both edges at the corner, which turns four outline points into
    // five, the most the array below can hold.
    constexpr int32_t kFold = 6;
    // Polygon draws through its end points, while right and bottom are exclusive; without the 1
    // taken off, the outline would spill a pixel outside the rectangle.
    const int32_t r = right - 1, b = bottom - 1;
    SysPoint points[5];
    int32_t n = 0;
    if (corner < 0) {
        for (SysPoint p : {SysPoint{left + kFold, top}, SysPoint{r, top}, SysPoint{r, b}, SysPoint{left, b}, SysPoint{left, top + kFold}})
            points[n++] = p;
    } else if (corner > 0) {
        for (SysPoint p : {SysPoint{left, top}, SysPoint{r - kFold, top}, SysPoint{r, top + kFold}, SysPoint{r, b}, SysPoint{left, b}})
            points[n++] = p;
    } else {
        for (SysPoint p : {SysPoint{left, top}, SysPoint{r, top}, SysPoint{r, b}, SysPoint{left, b}}) points[n++] = p;
    }
    Polygon(dc, points, n);
    // The turned-down corner's back.
    if (corner < 0) {
        MoveToEx(dc, left, top + kFold, nullptr);
        LineTo(dc, left + kFold, top + kFold);
        // LineTo stops short of its end point, but that pixel already belongs to the polygon's
        // outline.
        LineTo(dc, left + kFold, top);
    } else if (corner > 0) {
        MoveToEx(dc, r - kFold, top, nullptr);
        LineTo(dc, r - kFold, top + kFold);
        LineTo(dc, r, top + kFold);
    }
}

// A master's head band: two ruled lines under the top of a page of the picture.
void drawMasterBand(HDC dc, int32_t left, int32_t top, int32_t right) {
    // The offsets keep both rules below the 6 pixel fold.
    for (int32_t y : {top + 9, top + 11}) {
        MoveToEx(dc, left + 3, y, nullptr);
        LineTo(dc, right - 3, y);
    }
}

}  // namespace

int16_t blankPagePicture(bool facing, bool allowed) {
    if (facing) return allowed ? kPictureBlankFacing : kPictureBlankFacingOff;
    return allowed ? kPictureBlankOnePage : kPictureBlankOnePageOff;
}

// The pen and brush chosen here carry the state; drawPageShape just supplies outlines. Selection
// wins over greying for the fill, but a greyed picture keeps its grey pen even when selected.
void drawPagePicture(HDC dc, int16_t picture, const IntRect& r, bool selected) {
    const bool greyed = picture == kPictureBlankOnePageOff || picture == kPictureBlankFacingOff;
    HGDIOBJ brush = SelectObject(dc, GetStockObject(selected ? kDarkGrayBrush : greyed ? kLightGrayBrush : kWhiteBrush));
    // Only the grey pen is created. The others are stock objects, which need no deletion, so 0
    // here also tells the end of the function that there is nothing to free.
    HPEN greyPen = greyed ? CreatePen(kPenSolid, 1, ColorRefOf(0x80, 0x80, 0x80)) : 0;
    HGDIOBJ pen = SelectObject(dc, greyed ? greyPen : GetStockObject(kBlackPen));
    const int32_t middle = (r.left + r.right) / 2;
    switch (picture) {
    case kPictureBlankOnePage:
    case kPictureBlankOnePageOff:
        drawPageShape(dc, r.left + 3, r.top + 1, r.right - 3, r.bottom - 1, 1);
        break;
    case kPictureBlankFacing:
    case kPictureBlankFacingOff:
        // The left page ends at middle + 1 and the right one starts at middle, so both outlines
        // run through the same column and the spine is one pixel wide. For a rectangle from 0 to
        // 26 that shared column is 13.
        drawPageShape(dc, r.left, r.top + 1, middle + 1, r.bottom - 1, -1);
        drawPageShape(dc, middle, r.top + 1, r.right, r.bottom - 1, 1);
        break;
    case kPictureLeftPage:
        drawPageShape(dc, r.left, r.top, r.right, r.bottom, -1);
        break;
    case kPictureOneMaster:
        drawPageShape(dc, r.left, r.top, r.right, r.bottom, 1);
        drawMasterBand(dc, r.left, r.top, r.right);
        break;
    case kPictureTwoMaster:
        drawPageShape(dc, r.left, r.top, middle + 1, r.bottom, -1);
        drawPageShape(dc, middle, r.top, r.right, r.bottom, 1);
        drawMasterBand(dc, r.left, r.top, middle);
        drawMasterBand(dc, middle, r.top, r.right);
        break;
    default:
        // 1203 (a right page), 1206 (a page of a one-page master or none) and the others
        // of the set.
        drawPageShape(dc, r.left, r.top, r.right, r.bottom, 1);
        break;
    }
    // The old pen goes back first, because a pen must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, pen);
    SelectObject(dc, brush);
    if (greyPen) DeleteObject(greyPen);
}

// Looked up on each call, so the area follows a change of current document by itself. It can be
// null, and the methods below test for that.
DocumentRecord* PageArea::layout() const { return currentDocument(); }

bool PageArea::facing() const {
    const DocumentRecord* l = layout();
    return l && (l->settings.layoutFlags & kFacingPagesFlag);
}

// Scans the document spreads for the fullest one; 0 without a document or spreads. The extra
// column and the horizontal scroll limits depend on it, so a change to a spread can move the whole
// grid.
int32_t PageArea::maxSpreadPages() const {
    const DocumentRecord* l = layout();
    int32_t most = 0;
    for (int32_t s = 1; l && s <= l->settings.documentSpreadCount; ++s)
        if (const SpreadRecord* spread = documentSpreadAt(*l, s)) most = std::max<int32_t>(most, spreadPageCount(*spread));
    return most;
}

int32_t PageArea::extraColumn() const {
    // A facing layout whose spreads can still grow keeps a column before its pages, where
    // a left page may go.
    const DocumentRecord* l = layout();
    // A page width of 0 or less is turned away here because the next line divides by it.
    if (!l || !facing() || l->settings.pageWidth <= 0) return 0;
    // Both numbers are 16.16, so the quotient is a plain page count: pages 612 points wide give
    // 3456 / 612 = 5. Once the fullest spread holds 5 pages the column goes, and the icons move 24
    // pixels to the left.
    return maxSpreadPages() != kWidestSpread / l->settings.pageWidth ? 1 : 0;
}

int32_t PageArea::scrollH() const {
    // Element 0 is the horizontal offset and element 1 the vertical one, both in pixels; without a
    // view the area behaves as unscrolled.
    const DocumentRecord* l = layout();
    return l && l->layoutView ? l->layoutView->pagesPaletteScroll[0] : 0;
}

int32_t PageArea::scrollV() const {
    const DocumentRecord* l = layout();
    return l && l->layoutView ? l->layoutView->pagesPaletteScroll[1] : 0;
}

// Walks the spreads and adds up their pages until the running total passes the page. With spreads
// of 1, 2 and 2 pages, page 4 is found in spread 3: first is 4 by then, so its position is 0. A
// false answer leaves out untouched.
bool PageArea::pageInfo(int32_t page, PageCellInfo* out) const {
    DocumentRecord* l = layout();
    if (!l || page < 1 || page > documentPageCount(*l)) return false;
    int32_t first = 1;
    for (int32_t s = 1; s <= l->settings.documentSpreadCount; ++s) {
        const SpreadRecord* spread = documentSpreadAt(*l, s);
        const int32_t n = spread ? spreadPageCount(*spread) : 0;
        // A missing spread counts as 0 pages and cannot match, since page is never below first
        // here; that is why spread is used below without another null test.
        if (page < first + n) {
            const int32_t position = page - first;
            const PageEntry* entry = spreadPageEntry(*spread, static_cast<int16_t>(position));
            *out = PageCellInfo{};
            out->page = static_cast<int16_t>(page);
            out->master = entry->masterPage;
            out->marked = entry->flags & kPageInRun ? 1 : 0;
            out->kind = 6;
            out->spread = static_cast<int16_t>(s);
            out->position = static_cast<int16_t>(position);
            out->spreadPages = static_cast<int16_t>(n);
            out->firstPage = static_cast<int16_t>(first);
            const SpreadRecord* master = masterSpreadAt(*l, entry->masterPage);
            // A page whose master is not found, or has one page, gets the plain picture. Otherwise
            // the side follows the column number that pagePosition also uses: column 0 is drawn as
            // a left page, column 1 as a right one.
            if (!master || spreadPageCount(*master) < 2) out->picture = kPicturePlainPage;
            else out->picture = (position + extraColumn()) % 2 == 0 ? kPictureLeftPage : kPictureRightPage;
            return true;
        }
        first += n;
    }
    return false;
}

// The offsets are added, so a negative vertical one moves the rows up. Unscrolled and with the
// extra column, position 1 of spread 3 lies 17 + 2 * 24 = 65 across and 2 * 50 = 100 down from the
// area's corner.
SysPoint PageArea::pagePosition(int32_t spread, int32_t position) const {
    return SysPoint{rect_.left + scrollH() + kFirstColumn + (position + extraColumn()) * kPageColumnStep,
                    rect_.top + scrollV() + (spread - 1) * kPageRowHeight};
}

// Each output may be null when the caller does not need it. The cell is one grid step, 24 by 50,
// and so is narrower than the 26 pixel icon in it.
void PageArea::pageCellRects(int32_t page, IntRect* icon, IntRect* cell, IntRect* label) const {
    PageCellInfo info{};
    // Spreads count from 1, so 0 marks a page that was not found; its rectangles are then placed
    // from the area's top-left corner instead of being left unset.
    if (!pageInfo(page, &info)) info.spread = 0;
    const SysPoint p = info.spread ? pagePosition(info.spread, info.position) : SysPoint{rect_.left, rect_.top};
    if (icon) *icon = rectAt(p.x, p.y, kPageIconWidth, kPageIconHeight);
    if (cell) *cell = rectAt(p.x, p.y, kPageColumnStep, kPageRowHeight);
    if (label) {
        if (singlePages_) {
            // Beside the icon, vertically centred on the icon; stretched to the
            // area's right edge when the layout kind asks for it (bit 0x20 of byte 0).
            const DocumentRecord* l = layout();
            const bool stretch = l && (l->typeSettings.flags0 & 0x20);
            const int32_t left = p.x + kPageIconWidth + 1;
            // The width never falls below an icon's, so a label starting near or beyond the right
            // edge does not get an empty or reversed rectangle.
            const int32_t width = stretch ? std::max<int32_t>(rect_.right - left, kPageIconWidth) : kPageIconWidth;
            *label = rectAt(left, p.y + (kPageIconHeight - kPageLabelHeight) / 2, width, kPageLabelHeight);
        } else {
            *label = rectAt(p.x, p.y + kPageIconHeight, kPageIconWidth, kPageLabelHeight);
        }
    }
}

// Without a document the range is 1 to 0, which makes the callers' loops run zero times.
void PageArea::visiblePageRange(int32_t* first, int32_t* last) const {
    DocumentRecord* l = layout();
    *first = 1;
    *last = l ? documentPageCount(*l) : 0;
    if (!l) return;
    // Rows are spreads. An area 200 high scrolled to -100 gives first row 3 and last row 3 + 4 + 2
    // = 9, generous enough to include rows cut by either edge. A last row past the document leaves
    // the last page as set above.
    const int32_t firstRow = -scrollV() / kPageRowHeight + 1;
    const int32_t lastRow = firstRow + (rect_.bottom - rect_.top) / kPageRowHeight + 2;
    int32_t page = 1;
    for (int32_t s = 1; s <= l->settings.documentSpreadCount; ++s) {
        const SpreadRecord* spread = documentSpreadAt(*l, s);
        const int32_t n = spread ? spreadPageCount(*spread) : 0;
        if (s == firstRow) *first = page;
        if (s == lastRow) *last = page + n - 1;
        page += n;
    }
}

int32_t PageArea::hitTestPage(SysPoint point, int32_t* page) const {
    *page = -1;
    // Tested first, since icons in partly visible rows reach beyond the area.
    if (!inside(rect_, point)) return 0;
    int32_t first = 0, last = 0;
    visiblePageRange(&first, &last);
    for (int32_t p = first; p <= last; ++p) {
        IntRect icon{}, label{};
        pageCellRects(p, &icon, nullptr, &label);
        // Neighbouring icons share 2 pixel columns. Pages are tried in ascending order, so a point
        // there goes to the earlier page.
        if (inside(icon, point) || inside(label, point)) {
            *page = p - 1;
            return inside(icon, point) ? 1 : 2;
        }
    }
    return 0;
}

// Sets no clip, so pictures in partly visible rows can reach beyond the area; the caller has to
// clip dc if that matters.
void PageArea::drawPageArea(HDC dc) const {
    const SysRect all{rect_.left, rect_.top, rect_.right, rect_.bottom};
    FillRect(dc, &all, GetStockObject(kLightGrayBrush));
    // The etched left edge.
    HGDIOBJ pen = SelectObject(dc, GetStockObject(kBlackPen));
    MoveToEx(dc, rect_.left, rect_.top, nullptr);
    LineTo(dc, rect_.left, rect_.bottom);
    DocumentRecord* l = layout();
    int32_t first = 0, last = 0;
    visiblePageRange(&first, &last);
    SetBkMode(dc, kBkTransparent);
    // Labels and master prefixes in the label size; the page the view shows in bold.
    const auto labelFont = [](int32_t weight) {
        LogicalFont lf{};
        // A negative height makes Windows match the character height instead of the taller cell
        // height.
        lf.height = -kPageLabelFontSize;
        lf.weight = weight;
        return CreateFontIndirectA(&lf);
    };
    HFONT normal = labelFont(400), bold = labelFont(700);
    HGDIOBJ font = SelectObject(dc, normal);
    const LayoutView* view = l ? l->layoutView : nullptr;
    // The view's page counts from 1, like p. While master pages are shown no page is current, and
    // -1 matches none.
    const int32_t current = view && !view->showsMasterPages() ? view->scrollPage() : -1;
    for (int32_t p = first; l && p <= last; ++p) {
        PageCellInfo info{};
        if (!pageInfo(p, &info)) continue;
        IntRect icon{}, label{};
        pageCellRects(p, &icon, nullptr, &label);
        drawPagePicture(dc, info.picture, icon, pageSelection && pageSelection->isSelected(p - 1));
        if (info.master > 2) {
            // The master's prefix, cut at the separator when it stands among the first five.
            std::string name = masterName(*l, info.master);
            const size_t cut = name.find(kMasterNameSeparator);
            // A separator at index 2 leaves two characters; one at index 5 or later leaves the
            // full name.
            if (cut != std::string::npos && cut < 5) name = name.substr(0, cut);
            TextOutA(dc, icon.left + 4, icon.top + 10, name.c_str(), static_cast<int32_t>(name.size()));
        }
        char number[kPageTextSize] = {};
        // Single pages show their own labels; the others their page numbers.
        if (singlePages_) pageLabelText(*l, p, number, false);
        else formatPageNumber(*l, p, number);
        std::string text = number;
        if (info.marked) text += '*';
        // Bold is selected for the label alone; the normal font returns right after it, or the
        // next page's master prefix would come out bold.
        SelectObject(dc, p == current ? bold : normal);
        TextOutA(dc, label.left + (singlePages_ ? 0 : 6), label.top, text.c_str(), static_cast<int32_t>(text.size()));
        SelectObject(dc, normal);
    }
    // The font found in dc goes back before the two created ones are deleted, as neither may still
    // be selected then.
    SelectObject(dc, font);
    DeleteObject(normal);
    DeleteObject(bold);
    if (l && facing()) {
        // extraColumn is 0 or 1, so the larger of it and 1 is 1: the line stands at column 1, 17 +
        // 24 = 41 pixels from the left edge when unscrolled.
        const int32_t x = rect_.left + scrollH() + kFirstColumn + kPageColumnStep * std::max(extraColumn(), 1);
        MoveToEx(dc, x, rect_.top, nullptr);
        LineTo(dc, x, rect_.bottom);
    }
    SelectObject(dc, pen);
}

bool PageArea::canExtendSpread(int32_t spread, int32_t adding, bool movingWithin) const {
    DocumentRecord* l = layout();
    const SpreadRecord* s = l ? documentSpreadAt(*l, spread) : nullptr;
    if (!s || l->settings.pageWidth <= 0) return false;
    // Whole pages that fit the widest spread: 5 at a width of 612 points, 4 at 842.
    const int32_t fit = kWidestSpread / l->settings.pageWidth;
    int32_t held = spreadPageCount(*s);
    if (movingWithin && pageSelection) {
        for (int32_t p = 0; p < held; ++p)
            if (pageSelection->isSelected(s->firstPageNumber - 1 + p)) --held;
        // Pages that already form the whole spread have nowhere to go within it.
        if (held == 0) return false;
    }
    if (!facing()) return held + adding <= fit;
    // Facing spreads are laid about the spine: the pages left of it (even numbers) and
    // right of it (odd numbers) each have half of the widest spread.
    const int32_t total = held + adding;
    const int32_t first = s->firstPageNumber;
    // Counts the odd numbers among total consecutive pages from first: three pages from page 1
    // give (3 + 1) / 2 = 2 odd and 1 even. With fit 5 each side holds 5 / 2 = 2, so four pages
    // from page 2 fit, while a fifth would make three even ones and is refused.
    const int32_t odd = (total + (first % 2 != 0 ? 1 : 0)) / 2;
    const int32_t even = total - odd;
    return odd <= fit / 2 && even <= fit / 2;
}

// Tries the cases from narrow to wide: an icon under the point, the strip beside a row's icons,
// then the boundary between rows. A false answer can still carry kDropSpreadFull in the cursor,
// which lets the caller show why the place is refused.
bool PageArea::resolvePageDrop(SysPoint point, const PageDrag& drag, PageDrop* drop) const {
    *drop = PageDrop{};
    // Reset before the first early return, or a refused point would keep the flags of the one
    // before it.
    dropModeFlags = kDropModeStart;
    DocumentRecord* l = layout();
    if (!l || !inside(rect_, point)) return false;
    // A master or blank page counts as one page here, however many pages the master has.
    const int32_t dragged = drag.pages && pageSelection ? std::max<int32_t>(pageSelection->count(), 1) : 1;
    int32_t page = -1;
    const int32_t hit = hitTestPage(point, &page);
    if (hit == 1) {
        PageCellInfo info{};
        pageInfo(page + 1, &info);
        IntRect icon{};
        pageCellRects(page + 1, &icon, nullptr, nullptr);
        // The selection is what is being dragged, so a selected page under the point is itself on
        // the move and offers no place.
        if (drag.pages && pageSelection && pageSelection->isSelected(page)) return false;
        // For an icon at 100, x from 100 to 105 means before, 120 to 125 means after, and the 14
        // pixels between are the middle.
        const bool after = point.x >= icon.right - kPageEdgeBand;
        const bool before = point.x < icon.left + kPageEdgeBand;
        if (after || before) {
            drop->target = static_cast<int16_t>(page);
            drop->cursor = after ? kDropAfter : kDropBefore;
            if (!canExtendSpread(info.spread, dragged, drag.pages)) drop->cursor = kDropSpreadFull;
            // Two pixels wide, one on each side of the icon's edge.
            drop->outline = rectAt(after ? icon.right - 1 : icon.left - 1, icon.top, 2, kPageIconHeight);
            return drop->cursor != kDropSpreadFull;
        }
        if (!drag.pages && drag.ontoPages) {
            drop->target = static_cast<int16_t>(page);
            drop->cursor = kDropOnePage;
            drop->applies = true;
            drop->outline = icon;
            return true;
        }
        return false;
    }
    // Rows of 50 pixels from the area's top, the scroll included.
    const int32_t y = point.y - rect_.top - scrollV();
    // With y = 140 the row is 2 and inRow is 40, which is below that row's icons.
    const int32_t row = y / kPageRowHeight;  // 0-based spread index
    const int32_t inRow = y % kPageRowHeight;
    const SpreadRecord* spread = documentSpreadAt(*l, row + 1);
    if (spread && inRow < kPageIconHeight) {
        const int32_t n = spreadPageCount(*spread);
        const SysPoint start = pagePosition(row + 1, 0);
        // The right edge of the last icon: start.x + 2 * 24 + 26 = start.x + 74 for three pages.
        // In single pages the last label lies past it, so a point on that label counts as beside
        // the spread.
        const int32_t end = start.x + (n - 1) * kPageColumnStep + kPageIconWidth;
        // Set for the two cases that return from inside the row; when neither applies, the bit is
        // taken off again below.
        dropModeFlags |= kDropModeInRow;
        if (point.x >= end) {
            // Beside the spread's last page: the spread grows.
            drop->target = static_cast<int16_t>(spread->firstPageNumber - 1 + n - 1);
            drop->cursor = canExtendSpread(row + 1, dragged, drag.pages) ? kDropAfter : kDropSpreadFull;
            drop->outline = rectAt(end - 1, start.y, 2, kPageIconHeight);
            return drop->cursor == kDropAfter;
        }
        if (facing() && point.x < start.x) {
            // Left of a facing spread's first page: a left page goes before it.
            drop->target = static_cast<int16_t>(spread->firstPageNumber - 1);
            drop->cursor = canExtendSpread(row + 1, dragged, drag.pages) ? kDropBefore : kDropSpreadFull;
            dropModeFlags |= kDropModeLeftOfSpine;
            drop->outline = rectAt(start.x - 1, start.y, 2, kPageIconHeight);
            return drop->cursor == kDropBefore;
        }
        // Left of a row's pages in single pages: a new spread before that row.
        dropModeFlags &= static_cast<uint16_t>(~kDropModeInRow);
    }
    // Between rows: a new spread at the boundary.
    int32_t boundary = row + (spread && inRow >= kPageIconHeight ? 1 : 0);
    // Below the last spread the row number keeps growing, so it is capped: with 3 spreads, a point
    // in row 7 gives boundary 3, the place after the last one.
    boundary = std::min<int32_t>(boundary, l->settings.documentSpreadCount);
    if (boundary == 0) dropModeFlags |= kDropModeBeforeFirst;
    if (drag.pages && pageSelection) {
        // Pages that already form the spread just before or after the boundary stay.
        for (int32_t s : {boundary, boundary + 1}) {
            const SpreadRecord* near = documentSpreadAt(*l, s);
            if (!near) continue;
            bool whole = true;
            for (int32_t p = 0; p < spreadPageCount(*near); ++p) whole &= pageSelection->isSelected(near->firstPageNumber - 1 + p);
            // A spread moved to the boundary before or after itself ends where it began, so if
            // spread 3 is exactly the selection, boundaries 2 and 3 are refused. The counts must
            // match too, because with further pages selected the drop does change something.
            if (whole && pageSelection->count() == spreadPageCount(*near)) return false;
        }
    }
    drop->target = static_cast<int16_t>(boundary);
    drop->cursor = kDropNewSpread;
    // Lies in the gap that ends each row: boundary 2 gives 2 * 50 - 2 = 98 when unscrolled, and
    // the bar covers 98 and 99, just above the next row's icons.
    const int32_t barY = rect_.top + scrollV() + boundary * kPageRowHeight - kPageRowSpacing / 2;
    drop->outline = rectAt(rect_.left + kFirstColumn, barY, rect_.right - rect_.left - kFirstColumn, 2);
    return true;
}

// Both maxima are at least what is in view plus what is scrolled away, so the bars can represent
// the present offset even when the document has shrunk under it.
PageArea::ScrollValues PageArea::updatePageScrollBars() const {
    const DocumentRecord* l = layout();
    ScrollValues v{};
    v.rowPage = std::max(1, (rect_.bottom - rect_.top) / kPageRowHeight);
    v.rowValue = -scrollV() / kPageRowHeight;
    v.rowMax = std::max<int32_t>(l ? l->settings.documentSpreadCount : 0, v.rowPage + v.rowValue);
    v.columnPage = std::max(1, (rect_.right - rect_.left) / kPageColumnStep);
    int32_t columns = maxSpreadPages();
    if (l && facing() && l->settings.pageWidth > 0 && columns != kWidestSpread / l->settings.pageWidth) columns += 2;
    // (17 + 23) / 24 = 1: the space before column 0 is rounded up to one whole column.
    columns += (kFirstColumn + kPageColumnStep - 1) / kPageColumnStep;
    v.columnMax = std::max<int32_t>(columns, v.columnPage - scrollH() / kPageColumnStep);
    return v;
}

void PageArea::clampScroll() {
    DocumentRecord* l = layout();
    if (!l || !l->layoutView) return;
    int32_t* scroll = l->layoutView->pagesPaletteScroll;
    const int32_t lastRow = std::max<int32_t>(l->settings.documentSpreadCount - 1, 0);
    // With 3 spreads the lowest offset is -2 * 50 = -100, which puts the last row at the top of
    // the area; a stored -170 becomes -100, and a positive value becomes 0.
    scroll[1] = std::min(0, std::max(scroll[1], -lastRow * kPageRowHeight));
    // The remainder of a negative number is negative, so taking it away rounds towards zero: -70 %
    // 50 is -20, and -70 becomes -50.
    scroll[1] -= scroll[1] % kPageRowHeight;
    // Without spreads this would be -1 and turn the lower limit positive, hence the 0.
    const int32_t lastColumn = std::max<int32_t>(maxSpreadPages() - 1, 0);
    scroll[0] = std::min(0, std::max(scroll[0], -lastColumn * kPageColumnStep));
    scroll[0] -= scroll[0] % kPageColumnStep;
}

// Limits the lower end alone: value 3 stores -150, and a value past the last row is stored as
// well. Callers keep to rowMax or run clampScroll afterwards, and redraw the area themselves.
void PageArea::scrollRows(int32_t value) {
    if (DocumentRecord* l = layout(); l && l->layoutView) l->layoutView->pagesPaletteScroll[1] = -std::max(value, 0) * kPageRowHeight;
}

void PageArea::scrollColumns(int32_t value) {
    if (DocumentRecord* l = layout(); l && l->layoutView) l->layoutView->pagesPaletteScroll[0] = -std::max(value, 0) * kPageColumnStep;
}
