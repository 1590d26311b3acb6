// The page area of the pages palette: the current layout's document pages as small icons,
// one row per document spread, each with its number under it and its master's prefix in
// it; where a page's rectangles lie, hit tests, the visible range, scrolling, drawing, and
// where a dragged page, master or blank page would drop. Owned by its pane.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class DocumentRecord;

// Metrics of the grid.
constexpr int16_t kPageIconWidth = 26;
constexpr int16_t kPageIconHeight = 32;
constexpr int16_t kPageColumnStep = 24;    // icons of a spread overlap by 2
constexpr int16_t kPageLabelFontSize = 9;
constexpr int16_t kPageLabelHeight = kPageLabelFontSize + 5;
constexpr int16_t kPageRowSpacing = 4;
constexpr int16_t kPageRowHeight = kPageIconHeight + kPageLabelHeight + kPageRowSpacing;
constexpr int16_t kPageAreaLeftMargin = 13;
// The widest spread: 3456 points in 16.16.
constexpr Fixed kWidestSpread = 0xD800000;
// A quarter of the icon's width: the band at each edge where a drop goes beside a page.
constexpr int16_t kPageEdgeBand = kPageIconWidth / 4;

// Page pictures.
enum : int16_t {
    kPictureOneMaster = 1200,
    kPictureTwoMaster = 1201,
    kPictureLeftPage = 1202,
    kPictureRightPage = 1203,
    kPicturePlainPage = 1206,
    // The blank-page icons above the master list: one page and two facing pages, and the
    // same greyed while they may not be dragged.
    kPictureBlankOnePage = 1210,
    kPictureBlankFacing = 1211,
    kPictureBlankOnePageOff = 1212,
    kPictureBlankFacingOff = 1213,
};

// Draws page picture `picture` (above; our own artwork) in the rectangle: a page with its
// corner turned down (on the left for a left page), a master with a ruled head band, two
// pages for a facing master; dark when selected.
void drawPagePicture(HDC dc, int16_t picture, const IntRect& r, bool selected);
// The picture of a blank-page icon: 1210 or 1211 when the icon may be dragged, else 1212
// or 1213.
int16_t blankPagePicture(bool facing, bool allowed);

// What drawing and dragging know of a page.
struct PageCellInfo {
    int16_t picture;
    int16_t page;         // from 1
    int16_t master;       // 0 or less: none
    int16_t marked;
    int16_t kind;         // 6: a page
    int16_t spread;       // 1-based over the document spreads
    int16_t position;     // in the spread, 0-based
    int16_t spreadPages;
    int16_t firstPage;
};

// Drop cursors.
enum : int16_t {
    kDropNone = 0,
    kDropNewSpread = 1,
    kDropOnePage = 3,
    kDropLeftHalf = 4,
    kDropRightHalf = 5,
    kDropSpreadFull = 7,
    kDropBefore = 8,
    kDropAfter = 9,
};
// Bits of the drop mode word.
enum : uint16_t {
    kDropModeBeforeFirst = 0x2,
    kDropModeCheckA = 0x4,
    kDropModeStart = 0x8,
    kDropModeLeftOfSpine = 0x20,
    kDropModeInRow = 0x40,
    kDropModeCheckB = 0x80,
};
extern uint16_t dropModeFlags;

// What is being dragged.
struct PageDrag {
    bool pages = false;       // the selected pages (else a master or blank page)
    int16_t grabbedPage = -1; // 0-based
    int16_t master = 0;       // a master's number
    bool ontoPages = false;   // a master may be applied by dropping it on a page
};

struct PageDrop {
    int16_t cursor = kDropNone;
    int16_t target = -1;      // a 0-based page, or a spread boundary for kDropNewSpread
    bool applies = false;     // a master dropped on a page
    IntRect outline{};
};

class PageArea {
public:
    explicit PageArea(IntRect rect, bool singlePages = false) : rect_(rect), singlePages_(singlePages) {}
    // The single pages variant shows each page's label beside its icon, left-aligned.
    bool singlePages() const { return singlePages_; }
    const IntRect& rect() const { return rect_; }
    void setRect(const IntRect& r) { rect_ = r; }
    // The scroll offsets (never positive; whole columns and rows) of the layout's view.
    int32_t scrollH() const;
    int32_t scrollV() const;

    // The page record of page n (1-based); false outside the layout.
    bool pageInfo(int32_t page, PageCellInfo* out) const;
    // The top-left point of a page at a spread (1-based) and position.
    SysPoint pagePosition(int32_t spread, int32_t position) const;
    void pageCellRects(int32_t page, IntRect* icon, IntRect* cell, IntRect* label) const;
    void visiblePageRange(int32_t* first, int32_t* last) const;
    // 1 on an icon, 2 on a label, 0 elsewhere; page: 0-based, -1 none.
    int32_t hitTestPage(SysPoint point, int32_t* page) const;
    void drawPageArea(HDC dc) const;
    // Where a drag over the point would drop.
    bool resolvePageDrop(SysPoint point, const PageDrag& drag, PageDrop* drop) const;
    // Whether a spread may take `adding` more pages within the widest spread (pages
    // dragged out of it do not count); in facing layouts each side of the spine within
    // half of it.
    bool canExtendSpread(int32_t spread, int32_t adding, bool movingWithin) const;
    // Scroll bar values: rows and columns in view, scrolled away and the maxima.
    struct ScrollValues { int32_t rowPage, rowValue, rowMax, columnPage, columnMax; };
    ScrollValues updatePageScrollBars() const;
    // Pulls the offsets back to the last full row and column after a layout change.
    void clampScroll();
    // Sets the row (or column) scroll from a scroll bar value.
    void scrollRows(int32_t value);
    void scrollColumns(int32_t value);
    int32_t scrollColumnsValue() const { return -scrollH() / kPageColumnStep; }

private:
    DocumentRecord* layout() const;
    bool facing() const;
    int32_t extraColumn() const;
    int32_t maxSpreadPages() const;
    IntRect rect_;
    bool singlePages_;
};
