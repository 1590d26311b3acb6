// Clicks and drags in the page area of the pages palette: selecting pages with and
// without the extending and toggling modifiers, dragging the selected pages to another
// place, dropping a master or a blank page to apply it or to insert a page, and clicking
// a label to show its page. Each change to the layout goes through the page code in one
// undo step.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/ui/page_area.h"

// Preference bits: byte 27 bit 0x4 swaps the extending and toggling modifiers; byte 216
// bit 0x10 lets masters be dropped onto pages.
constexpr int32_t kPrefSwapModifiersByte = 27;
constexpr uint8_t kPrefSwapModifiersBit = 0x04;
constexpr int32_t kPrefDropOntoPagesByte = 216;
constexpr uint8_t kPrefDropOntoPagesBit = 0x10;
constexpr uint8_t kModifierExtend = 0x04;
constexpr uint8_t kModifierToggle = 0x08;

extern int16_t insertedPageCount;
extern int16_t draggedCellCount;
// The selection's anchor (0-based page, -1 none).
extern int16_t pageSelectionAnchor;

// A press in the page area at the point with the event's modifier byte: selects, and
// while the button stays down follows the drag and drops the selected pages.
using DragOutside = std::function<void(SysPoint point, bool done)>;
// `outside` follows a page drag wherever it goes (the master list shows its own feedback),
// called with `done` set once the drag ended.
int32_t clickPageArea(PageArea& area, SysPoint point, uint8_t modifiers, bool doubleClick = false,
                      const DragOutside& outside = {});
// Moves the selected pages to a drop; 0, or the page code's refusal.
int32_t dropPages(PageArea& area, const PageDrop& drop);
// What the insert-pages dialog (interface command 601) starts from when a master is
// dropped with the dialog modifier held: the drop's target (a page, or a spread boundary
// for a new spread; one more before the first page), the drop mode with bit 0x80 (0x82 at
// the first position) and the master, which becomes the layout's current master.
struct InsertPagesPrefill {
    int16_t target = 0;
    uint16_t modeFlags = 0;
    int16_t master = 0;
    int16_t cursor = kDropNone;
};
extern InsertPagesPrefill insertPagesPrefill;
// The modifier held through a master drag that opens the dialog instead.
constexpr uint8_t kModifierDialogDrop = 0x20;

// Drops master m (1 and 2: the blank templates) at a drop: applies it to the page under
// it, or inserts a page with it (beside a page: into that page's spread); with
// `dialogDrop` opens the insert-pages dialog prefilled instead. 0, or the page code's
// refusal.
int32_t dropMaster(PageArea& area, const PageDrop& drop, int16_t master, bool dialogDrop = false);
// A drag of a master or blank page that ends over the area at the point; the modifier
// byte of the event decides the dialog drop. `released` gets the point the drag ended at,
// wherever it lies (the master list takes a blank page dropped there).
// `outside` follows the points outside the area (the master list shows its own feedback)
// and is called with `done` set once the drag ended.
int32_t trackMasterDrop(PageArea& area, int16_t master, SysPoint* released = nullptr, const DragOutside& outside = {});
// The cursors of the drop kinds: the program's page-drop cursors, one id per kind.
constexpr int32_t kPageDropCursorFirst = 200;
constexpr int32_t pageDropCursor(int16_t kind) { return kPageDropCursorFirst + kind; }

// Inverts the frame of each rectangle in the palette's window, cut to the clip rectangle,
// so that framing the same rectangles again erases them. Nothing without a window.
void invertPaletteFrames(const std::vector<IntRect>& frames, const IntRect& clip);

// Follows a drag of the selected pages over the page area: the drop cursor of the kind
// found at each step, the outline of every dragged cell where the pointer takes it with
// the outline of the drop's place, and scrolling towards a point outside the area. What it
// shows is inverted into the window, so nothing is left behind when it ends.
class PageMoveTracker {
public:
    PageMoveTracker(PageArea& area, const PageDrag& drag, SysPoint start);
    virtual ~PageMoveTracker();
    PageMoveTracker(const PageMoveTracker&) = delete;
    PageMoveTracker& operator=(const PageMoveTracker&) = delete;
    // One step at the point (window coordinates): answers whether there is a drop there.
    bool trackPageDrag(SysPoint point);
    // Erases the outlines (the point left the area, or the drag ends).
    void hideFeedback();
    // The point left the area: the outlines are erased and a highlighted page given back.
    void leaveArea();
    const PageDrop& drop() const { return drop_; }
    int16_t cursorKind() const { return cursorKind_; }
    // The outlines shown now (empty while hidden).
    const std::vector<IntRect>& outlines() const { return shown_; }

protected:
    // The drop at the point, as this drag sees it.
    virtual bool resolve(SysPoint point, PageDrop* drop);
    // The cursor kind shown for a drop.
    virtual int16_t shownCursor(const PageDrop& drop) const;
    // The point went outside the area.
    virtual void leftArea();
    void setCursorKind(int16_t kind);
    // Erases the outlines, draws the area again and shows the outlines once more.
    void redrawArea();
    PageArea& area_;
    PageDrag drag_;
    PageDrop drop_;
    int16_t cursorKind_ = -1;
    SysPoint grabOffset_{};
    int16_t cellWidth_ = kPageIconWidth;
    std::vector<SysPoint> cellOffsets_;  // of the dragged cells from the grabbed one
    std::vector<IntRect> shown_;
};

// A master or a blank page dragged over the page area: one cell centred on the pointer;
// beside a page a one-page picture shows cursor 3, and the dialog modifier turns 3 into 4
// and 8 or 9 into 5; with dropping onto pages, the page under the pointer is highlighted.
class MasterDropTracker : public PageMoveTracker {
public:
    MasterDropTracker(PageArea& area, int16_t master, bool ontoPages);
    ~MasterDropTracker() override;
    int16_t highlighted() const { return highlighted_; }
    int16_t master() const { return drag_.master; }

protected:
    bool resolve(SysPoint point, PageDrop* drop) override;
    int16_t shownCursor(const PageDrop& drop) const override;
    void leftArea() override;

private:
    void highlight(int16_t page);
    int16_t picture_;
    int16_t highlighted_ = -1;
    bool wasSelected_ = false;
};

// A master drag from the master list that enters the page area: the tracker that follows
// it there (picture and page count from the master spread).
std::unique_ptr<MasterDropTracker> enterPageArea(PageArea& area, int16_t master, SysPoint point);

// Draws the area again at once in the palette's window (nothing without one).
void redrawPageArea(const PageArea& area);
// The page (0-based) that the layout view now shows becomes the palette's current page:
// the area is drawn again, its label in bold and the one before in the normal font, when
// the palette is shown.
void markCurrentPage(PageArea& area, int32_t page);

// Scrolls the area one row (or column) towards a point outside it while there is more
// to show; true when it scrolled.
bool autoScrollPageArea(PageArea& area, SysPoint point);
// Selects every page from the anchor to the page and no other.
void selectPageRange(PageArea& area, int32_t page);
void clearPageSelection(PageArea& area);
