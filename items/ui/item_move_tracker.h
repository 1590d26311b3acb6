// The tracker that moves the current item (or the group that stands for it) with the
// mouse. While the button is held only an outline of the item follows the mouse (in live
// mode the item itself moves); when it is released over the view it started in, the item
// is moved by the outline's travel as one undoable step, once its limits (a constraining
// box) allow the place. A press without 5 pixels of movement changes nothing. Window
// thread only.
#pragma once

#include <cstdint>

#include "items/ui/tracker_base.h"

class DocumentRecord;
class ItemObject;
class LayoutView;
class UndoRecord;

// Cursors of a drag.
constexpr int32_t kMoveCursor = 6;

class ItemMoveTracker : public TrackerBase {
public:
    // memberMove: a member of a group moves on its own, its undo recorded on the topmost
    // group and the group's bounds recomputed afterwards.
    ItemMoveTracker(LayoutView* view, ItemObject* item, bool memberMove, HWND window);
    ~ItemMoveTracker() override;

    bool begin() override;
    // One pass: the outline (or, live, the item) follows the mouse.
    const TrackerPoint* currentPoint(TrackerPoint* out) override;
    int32_t end() override;
    // Ends at once after a drag out: the drop (or the giving up) was the end of the move, and
    // the button's release may have gone to another program.
    int16_t pollEnd() override;
    // The origin view, or the view of another document that takes drops (its window not
    // minimised): released there, the item is copied into that document.
    bool acceptView(LayoutView* view) override;
    void leaveView() override;

    // The offset the drag gives the item, as the last pass left it.
    FixedPoint travel() const { return {currentBounds.top - startBounds.top, currentBounds.left - startBounds.left}; }

    uint8_t memberMove;
    uint8_t groupAnchor = 0;
    uint8_t beginRefused = 0;
    uint8_t editStateBuilt = 0;
    // The press in the window's coordinates, when it was seen before tracking began: the
    // drag and its threshold count from there.
    TrackerPoint pressPoint;
    uint8_t hasPressPoint = 0;
    int16_t spread = 0;
    int32_t finishCode = -1;  // what finishing the move answered; -1 when it did not run
    // The box left the frame window and went on as a drag out; whether a target took it.
    uint8_t draggedOut = 0;
    uint8_t droppedOut = 0;
    // The press's page point less the item's top-left, where the press lies on a spread.
    FixedPoint grabOffset{0, 0};
    // The newest step of the origin's undo when the drag began (a live drag's own step is
    // the one after it).
    const UndoRecord* originStepAtBegin = nullptr;

private:
    // The outline's place for a mouse point: the offset, the page point and the bounds,
    // in the constraint mode of the pass.
    void followPoint(TrackerPoint point);
    // The same view, moved: the item goes to its new place with undo; released over
    // another spread of the view, onto that spread where the outline stood.
    void finishMove();
    // The other spread of the origin view that a top-level item is released over, with
    // the item's travel to the outline's place there (in its own spread's points) in by;
    // null over its own spread.
    ItemObject* landingSpread(FixedPoint* by) const;
    // Opens the drag's undo step (on the topmost group for a member's move) with the items
    // anchored in the dragged box.
    void openMoveUndo();
    // The document the drag started in: the origin view's, else the current one.
    DocumentRecord* originDocument() const;
    // Released over another document's view: a copy of the item goes onto the spread under
    // the mouse there, where the outline would stand, as one undo step of that document;
    // the item stays where it was. A locked document takes nothing.
    void copyIntoView(LayoutView& target);
    // The refusal code of the copy's place on the target spread (its top-left there), 0
    // when the limits it would keep there take it.
    uint16_t copyRefusal(ItemObject* copied, ItemObject* spread, FixedPoint place);

    FixedPoint liveOffset_{0, 0};
    // The other spread of the origin view under the mouse at the last pass (null over the
    // item's own), and what its points lie beside those of the item's spread there.
    ItemObject* landing_ = nullptr;
    FixedPoint landingShift_{0, 0};
};

// Drags the view's current item with the mouse (member-move as for the tracker). A
// locked item (unless member-move) or an anchored one is not dragged: the mouse is left
// to be released. press (may be null): the press in the window's coordinates. Answers
// the tracker's end code (0 when nothing was tracked).
// The undo kind of an item copied into another document by a drag.
constexpr int16_t kCopyIntoDocumentUndoKind = 3;
// What a drag into a locked document, or beside its spreads, answers as its finish code.
constexpr int32_t kCopyRefused = 12;
// The kind of alert a refused place is told with: that of a refused move.
constexpr int16_t kRefusedMoveAlert = 255;

int16_t dragCurrentItem(LayoutView* view, bool memberMove, const TrackerPoint* press = nullptr);
