// The view of one layout in one place: the document it shows, its display flags, the
// layout kind's settings block, its scale and zoom, its scroll position, the page set it
// shows (document pages or one master page), its current item and the controls that
// draw it. The view reaches its window only through those controls (document/view_control.h).
// The view registry (document/view_registry.h) makes, owns and destroys views.
#pragma once

#include <cstdint>
#include <set>

#include "document/document_listener.h"
#include "document/layout_type_settings.h"
#include "document/view_control.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class LayoutView;
struct DocumentSettingsRecord;
struct DrawingPort;

// The layout kind's settings block as the view keeps it: the change flags that drawing
// code tests and clears.
using ViewChangeFlags = LayoutTypeSettings;

// The value that add-on modules read and write through the view.
class ViewValueAccessor {
public:
    explicit ViewValueAccessor(LayoutView* view) : view_(view) {}
    virtual ~ViewValueAccessor() = default;
    virtual int32_t get() const;
    virtual void set(int32_t value);

private:
    LayoutView* view_;
};

// What tools and mouse handling of the layout window keep for a view; made with the view
// (unless its document is windowless) and destroyed with it.
struct ToolHandler {
    LayoutView* view;
};
// Made with the view's address (null when memory is short: the view works without one).
ToolHandler* ToolHandlerCreate(LayoutView* view);
void ToolHandlerDestroy(ToolHandler* handler);

constexpr uint32_t kViewRulers = 0x0002;
constexpr uint32_t kViewModeA = 0x0020;     // bit 5
constexpr uint32_t kViewPageArithmetic = 0x0040;  // bit 6
constexpr uint32_t kViewSetUp = 0x2000;     // bit 13, set by set-up
constexpr uint32_t kViewFitMode = 0x0020;       // display flag A
constexpr uint32_t kViewOverviewMode = 0x0040;  // display flag B
constexpr uint32_t kViewBaselineGrid = 0x0080;
// A view in overview mode takes no items or shared boxes dragged in.
constexpr uint32_t kViewRefusesDrops = kViewOverviewMode;
constexpr uint32_t kViewGuidesShown = 0x0200;   // ruler guides, and the tint of framed items
constexpr int32_t kSavedVerticalScrollStart = 37;
constexpr int32_t kSavedHorizontalScrollStart = 613;

class LayoutView : public DocumentListener {
public:
    // A view of a document (null: a view of no document, for tests and scratch use); a
    // view of a document listens to it and is set up from the default settings record.
    explicit LayoutView(int32_t documentId, DocumentRecord* document = nullptr);
    // The copy shows the same document from the same place, with no controls of its own.
    LayoutView(const LayoutView& source);
    LayoutView& operator=(const LayoutView& source);
    ~LayoutView() override;

    int32_t documentId() const { return documentId_; }
    DocumentRecord* document() const { return document_; }
    ItemObject* currentItem() const { return currentItem_; }
    void setCurrentItem(ItemObject* item) { currentItem_ = item; }
    Fixed viewScale() const { return scale; }
    // The drawing scale, held below the screen limit while drawing for the screen (or
    // for PostScript); the relative scale and the band height follow it. Setting the
    // scale the view already has changes nothing.
    void setViewScale(Fixed newScale);
    DrawingPort* port() const { return port_; }
    void setPort(DrawingPort* port) { port_ = port; }
    // The page the window was last scrolled to by page (the page list, text selection).
    int32_t scrollPage() const { return scrollPage_; }
    void setScrollPage(int32_t page) { scrollPage_ = page; }
    bool showsMasterPages() const { return showingMaster != 0; }
    void setShowsMasterPages(bool on) { showingMaster = on ? 1 : 0; }
    // The low half of the view's flag word.
    uint16_t displayFlags() const { return static_cast<uint16_t>(viewFlags); }

    // Clears the view's state and sets it up from a stored settings record.
    void setUpViewFromSettings(const DocumentSettingsRecord& record);
    // Takes the stored view flags and scale of a layout read from a file.
    void restoreFromSettings(const DocumentSettingsRecord& record);
    ViewValueAccessor* viewValueAccessor();
    // The document's merged change flags ORed into the view's; answers the view's block.
    ViewChangeFlags& mergeViewChangeFlags();
    // The view's flag record as drawing code and the panes read it: merged first.
    ViewChangeFlags& viewFlagRecord() { return mergeViewChangeFlags(); }
    // Takes the settings block of the layout kind (of 'VDOC' for a kind no record has) as
    // the view's change flags.
    void setViewLayoutKind(uint32_t code);

    // The controls attached to the view, in address order.
    const std::set<ViewControl*>& controlSet() const { return controls; }
    void registerControl(ViewControl* control) { controls.insert(control); }
    void unregisterControl(ViewControl* control) { controls.erase(control); }

    // Operations 11 and 16 of the document's listeners, which the view also calls on
    // itself after switching page sets and after scrolling.
    void documentRefresh() override;
    void compositionNotice() override;
    // A display flag changed (or the scroll fields were set directly): the view's
    // controls draw what it shows again.
    virtual void displayChanged();
    // The boxes of a flushed chain's change record, from its first box to its last, are
    // drawn again where the view shows them, as after a composition of each.
    void linesRecomposed(int32_t record, int32_t counter, int32_t flag) override;
    // A changed item's area is drawn again (redrawItem); an item touched (a member of a
    // group announced) likewise.
    void itemChanged(ItemObject* item, int32_t event, int32_t flag) override;
    void itemTouched(ItemObject* item) override;
    // The item is selected again: its area, with its handles, is drawn again.
    void itemSelectionNotice(ItemObject* item, int32_t mode) override;
    // The area of a changed item (before and after the change) is drawn again.
    void itemRegionChanged(ItemObject* item, const RegionRef* region, int32_t flag) override;
    // A text box whose text was released is drawn again while the view shows master pages
    // (its strip changes there); then the notification applies as to any listener.
    void applyNotification(const DocumentNotification& notification) override;
    // A measurement unit of the document changed (1 horizontal, 0 vertical): the controls
    // take it as their axis notification, so the ruler of that axis draws again.
    void viewSettingNotice(int32_t value) override;
    // A guide put into or taken out of a list: the controls are told (operation 23).
    void guideChanged(int16_t kind, const GuideRecord& record, int32_t position) override;
    // The rulers of the view count from the new origin: its controls are drawn again.
    void rulerOriginChanged(int32_t axis) override;
    // Moves the rulers' mouse-position marks: each ruler XORs its mark at the point (view
    // pixels), within the range when one is given.
    virtual void showRulerMarker(IntPoint point, const IntRect* range, int16_t page) {
        viewControlsShowRulerMarker(*this, point, range, page);
    }
    int32_t refreshCount() const { return refreshCount_; }
    int32_t windowUpdateCount() const { return windowUpdateCount_; }

    // The fields, in their order.
    uint32_t viewFlags = 0;
    uint32_t savedDisplayFlags = 0;
    uint32_t viewFlags2 = 0;
    uint32_t layoutKind = 0;
    ViewChangeFlags changeFlags{};
    std::set<ViewControl*> controls;
    LayoutView* linkedView = nullptr;
    Fixed scale = kFixedOne;
    Fixed zoom = kFixedOne;
    ItemObject* savedCurrentItem = nullptr;
    Fixed savedScale = 0;
    int32_t savedVerticalScroll = 0, savedHorizontalScroll = 0;
    ToolHandler* toolHandler = nullptr;
    ViewValueAccessor* valueAccessor = nullptr;
    int32_t accessorValue = 0;
    int32_t verticalScroll = 0, verticalScrollLimit = 0, horizontalScroll = 0, horizontalScrollLimit = 0;
    int32_t pagesPaletteScroll[2]{};
    int16_t firstVisibleRow = 0, lastVisibleRow = 0;
    int16_t rowHeight = 0;  // 0 until the first scale
    int16_t masterPage = 0;
    uint8_t showingMaster = 0;
    // Where the rulers' mouse marks are drawn (view pixels); h -1 while none are.
    IntPoint markedPoint{-1, -1};
    // The corners a drag's outline marks in the rulers (view pixels), while itemMarksShown.
    IntPoint itemMarks[2]{};
    uint8_t itemMarksShown = 0;

private:
    void attachTo(DocumentRecord* document);
    void detach();
    void makeToolHandler();

    int32_t documentId_;
    DocumentRecord* document_ = nullptr;
    ItemObject* currentItem_ = nullptr;
    DrawingPort* port_ = nullptr;  // the window's port; null while the view has no window
    int32_t scrollPage_ = 1;
    int32_t refreshCount_ = 0, windowUpdateCount_ = 0;
};

// What the drawing in progress is for: 0 the screen, -1 an off-screen rendering, -2 a
// device that is not PostScript, 3 PostScript output. Code that changes it puts the
// previous value back when it ends.
extern int16_t drawingTarget;
constexpr int16_t kDrawForScreen = 0, kDrawOffscreen = -1, kDrawToDevice = -2, kDrawPostScript = 3;
// Set while the layout window paints its visible spreads one after the other.
extern uint8_t pagePaintInProgress;
// 1 while an EPS export job writes its file (0 otherwise): a preview a module renders off
// screen meanwhile draws each frame thinner than a point one point wide.
extern uint8_t exportJobMode;
class ExportJobModeScope {
public:
    ExportJobModeScope() : saved_(exportJobMode) { exportJobMode = 1; }
    ~ExportJobModeScope() { exportJobMode = saved_; }
    ExportJobModeScope(const ExportJobModeScope&) = delete;
    ExportJobModeScope& operator=(const ExportJobModeScope&) = delete;

private:
    uint8_t saved_;
};
// The program's scale factor of the screen resolution, the fallback of each document's.
extern Fixed screenScaleFactor;
// The largest relative scale the screen shows: 9.2312 over the screen factor, cut to
// hundredths, never above 8.0.
Fixed screenScaleLimit();
// The same limit at another screen factor.
Fixed screenScaleLimitFor(Fixed factor);
// Sets drawingTarget for the guard's life.
class DrawingTargetScope {
public:
    explicit DrawingTargetScope(int16_t target) : saved_(drawingTarget) { drawingTarget = target; }
    ~DrawingTargetScope() { drawingTarget = saved_; }
    DrawingTargetScope(const DrawingTargetScope&) = delete;
    DrawingTargetScope& operator=(const DrawingTargetScope&) = delete;

private:
    int16_t saved_;
};
// The height of one spread band in points: the tallest page with its pasteboard above and
// below (a letter page while the layout has no page values).
Fixed spreadBandHeight(const DocumentRecord* record);

// Clears the view's current item when it is the item (no redraw); else nothing.
void forgetItemInView(LayoutView& view, const ItemObject* item);

// Whether the document is built without windows (it is shown through its own view).
bool isWindowlessDocument(const DocumentRecord& record);

class SpreadRecord;
// The two extents of the items on a spread that the page-size limits follow (0 while
// items have no geometry of their own).
void spreadItemExtents(const SpreadRecord& spread, int32_t value, int32_t flag, Fixed* first,
                       Fixed* second);

// The drawing port of the view's window: the port given to the view, else the window of
// its first control that has one; null without either (callers then use the current port).
inline DrawingPort* viewPort(const LayoutView* view) {
    if (!view) return nullptr;
    if (DrawingPort* port = view->port()) return port;
    return static_cast<DrawingPort*>(viewWindow(*view));
}
