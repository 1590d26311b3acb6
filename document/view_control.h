// What a layout view knows of everything that shows it on screen: the interface that
// each control of a layout window (content, rulers, page field, percent box, frame)
// carries and registers with its view, and the view's walks over its controls. The base
// answers null, zero or false. Walks go through the view's set in address order and
// never change it; a control unregisters itself before it is destroyed or moved.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class ItemObject;
struct GuideRecord;
struct RegionRef;
class LayoutView;
struct ViewOriginAndFlags;

class ViewControl {
public:
    virtual ~ViewControl() = default;
    virtual void operation1(int32_t, int32_t, int32_t) {}
    virtual void redrawChangedItem(ItemObject*, int32_t /*kind*/, int32_t /*flag*/) {}
    virtual void operation3(int32_t) {}
    virtual void operation4(int32_t) {}
    virtual void operation5(int32_t, int32_t, int32_t, int32_t, int32_t) {}
    virtual void operation6(int32_t) {}
    virtual void operation7(int32_t) {}
    virtual void operation8(int32_t, int32_t) {}
    virtual void invalidateAll() {}
    virtual void viewScrolled(int16_t /*oldH*/, int32_t /*oldV*/, int16_t /*page*/, uint8_t* /*changed*/,
                              int32_t /*mode*/) {}
    virtual void repaintNow() {}
    virtual void operation12() {}
    virtual void operation13() {}
    virtual void rulersToggled() {}
    virtual void extentChanged() {}
    virtual void operation16(int32_t, int32_t, int32_t) {}
    virtual void operation17(int32_t, int32_t, int32_t, int32_t) {}
    virtual void operation18(int32_t) {}
    virtual void operation19(int32_t) {}
    virtual void operation20() {}
    virtual void operation21(int32_t) {}
    virtual void operation22(int32_t, int32_t) {}
    // A ruler guide of a kind (1 vertical, 2 horizontal, 3 another object) was put into or
    // taken out of a list of the view's document; position is the notice's word (0).
    virtual void guideChanged(int16_t /*kind*/, const GuideRecord& /*record*/, int32_t /*position*/) {}
    virtual int32_t itemEvent(ItemObject*, int32_t, int32_t, int32_t, int32_t) { return 0; }
    virtual void showItemMark(ItemObject*, int32_t /*mode*/) {}
    virtual void hideItemMark() {}
    virtual bool isItemMarkShown() { return false; }
    virtual void operation28() {}
    virtual void operation29() {}
    virtual void invalidateItem(int32_t, ItemObject*) {}
    // Marks for redrawing the area (page points) on the item's spread.
    virtual void invalidateItemArea(ItemObject*, const RegionRef*) {}
    virtual void operation31() {}
    virtual void operation32(int32_t, int32_t) {}
    virtual void operation33(ItemObject*, int32_t, int32_t) {}
    virtual void operation34(ItemObject*, int32_t) {}
    virtual void operation35(int32_t, int32_t, int32_t, int32_t) {}
    // The rulers' mouse-position marks, drawn in XOR at a point of the view's pixels (a
    // second call at the same point takes them away); a range (view pixels) limits where
    // they show, a page other than 0x8000 becomes the view's page first.
    virtual void showRulerMarker(IntPoint /*point*/, const IntRect* /*range*/, int16_t /*page*/) {}
    virtual uint32_t windowHandle() { return 0; }
    virtual void* macWindow() { return nullptr; }
    virtual void contentRect(IntRect*) {}
    virtual int32_t setPage(int32_t) { return 0; }
    virtual int32_t query() { return 0; }
    // The view's drawing state in the control's window (its origin, display flags, scale).
    virtual int32_t getViewState(ViewOriginAndFlags*) { return 0; }
    virtual int32_t setViewState(const ViewOriginAndFlags*) { return 0; }
    // The view is being destroyed: the control must forget it (it is no longer in the
    // view's set). Not one of the numbered operations.
    virtual void viewDestroyed(LayoutView*) {}
};

// Tell all: each calls the operation of its number on every control.
void viewControlsBroadcast1(LayoutView& view, int32_t a, int32_t b, int32_t c);
void viewControlsBroadcast2(LayoutView& view, ItemObject* item, int32_t kind, int32_t flag);
void viewControlsBroadcast3(LayoutView& view, int32_t value);
void viewControlsBroadcast4(LayoutView& view, int32_t value);
void viewControlsBroadcast5(LayoutView& view, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
void viewControlsBroadcast6(LayoutView& view, int32_t value);
void viewControlsBroadcast7(LayoutView& view, int32_t value);
void viewControlsBroadcast8(LayoutView& view, int32_t a, int32_t b);
void viewControlsBroadcast9(LayoutView& view);
void viewControlsBroadcast11(LayoutView& view);
void viewControlsBroadcast12(LayoutView& view);
void viewControlsBroadcast13(LayoutView& view);
// The view's extent changed (its scale): the frames set their scroll ranges again.
void viewControlsBroadcast15(LayoutView& view);
void viewControlsBroadcast16(LayoutView& view, int32_t a, int32_t b, int32_t c);
void viewControlsBroadcast17(LayoutView& view, int32_t a, int32_t b, int32_t c, int32_t d);
void viewControlsBroadcast18(LayoutView& view, int32_t value);
void viewControlsBroadcast19(LayoutView& view, int32_t value);
void viewControlsBroadcast20(LayoutView& view);
void viewControlsBroadcast21(LayoutView& view, int32_t value);
void viewControlsBroadcast22(LayoutView& view, int32_t a, int32_t b);
void viewControlsGuideChanged(LayoutView& view, int16_t kind, const GuideRecord& record, int32_t position);
void viewControlsItemChanged(LayoutView& view, ItemObject* item, int32_t mode);
void viewControlsBroadcast26(LayoutView& view);
void viewControlsBroadcast28(LayoutView& view);
void viewControlsBroadcast29(LayoutView& view);
void viewControlsInvalidateItem(LayoutView& view, int32_t value, ItemObject* item);
void viewControlsInvalidateItemArea(LayoutView& view, ItemObject* item, const RegionRef* region);
void viewControlsBroadcast31(LayoutView& view);
void viewControlsBroadcast32(LayoutView& view, int32_t a, int32_t b);
void viewControlsBroadcast33(LayoutView& view, ItemObject* item, int32_t value, int32_t flag);
void viewControlsBroadcast34(LayoutView& view, ItemObject* item, int32_t value);
void viewControlsBroadcast35(LayoutView& view, int32_t a, int32_t b, int32_t c, int32_t d);
void viewControlsShowRulerMarker(LayoutView& view, IntPoint point, const IntRect* range, int16_t page);
// First answer.
uint32_t viewWindowHandle(const LayoutView& view);
void* viewWindow(const LayoutView& view);
bool viewControlsAnyMarkShown(const LayoutView& view);
// First non-zero answer, left in lastErrorCode (no report: their add-on callers report).
int32_t viewControlsHandleItem(LayoutView& view, ItemObject* item, int32_t a, int32_t b, int32_t c, int32_t d);
int32_t viewControlsSetPage(LayoutView& view, int32_t page);
int32_t viewControlsQueryAll(LayoutView& view);
// The same on the view showing the current document (0 when none shows it), so that its
// controls take a change made to the document from elsewhere, a palette's for one.
int32_t currentViewControlsQuery();
int32_t viewControlsGetState(LayoutView& view, ViewOriginAndFlags* record);
int32_t viewControlsSetState(LayoutView& view, const ViewOriginAndFlags* record);
// The window rectangle of the control that shows the view's pages: the rectangle of the
// control drawing into the view's port, else the first non-empty one, {0, 0, 0, 0} when
// none gives one.
IntRect viewContentRect(const LayoutView& view);

// Flips the rulers flag, then tells every control.
void toggleRulers(LayoutView& view);
// Moves the scroll position by (dh, dv) (callers clamp) and tells every control, with
// the page under the old position; the changed bytes of the controls are ORed.
void scrollViewBy(LayoutView& view, int32_t dh, int32_t dv, uint8_t* changed, int32_t mode);
// Every view of the current document refreshes (nothing without one): a thumb released
// on a scroll bar ends its move so.
void refreshCurrentDocumentViews();
// Sets both scroll fields without a scroll (a master spread is shown whole from its own
// origin); when either changes the controls draw the view again. True when one changed.
bool setViewScrollFields(LayoutView& view, int32_t h, int32_t v);
// Tells the controls of a scroll without moving the view.
void broadcastViewScrolled(LayoutView& view, int16_t oldH, int32_t oldV, int16_t page, uint8_t* changed,
                           int32_t mode);
