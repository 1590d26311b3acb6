// The view percent box at the left end of a layout window frame's bar row: a group of the
// zoom field (the view's zoom in percent or one of two keywords, typed and entered to zoom),
// the page field and the strip of custom items after them (the program's undo and redo
// buttons), in a hidden child window of its own that holds their windows. Window thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"
#include "view/layout_view_control.h"

class LayoutView;
class ModuleItemContainer;
class PageNumberField;

// The interface texts of the two keywords: the overview display mode (view flag 0x40) and
// the zoom K, the largest the screen shows.
constexpr int32_t kOverviewKeywordText = 313, kLargestZoomKeywordText = 314;
constexpr int32_t kNoOverviewOnMasterMessage = 84;
// Messages of a typed zoom that is no number, or lies outside 10 % to K.
constexpr int32_t kZoomNotANumberMessage = 62, kZoomOutOfRangeMessage = 63;
constexpr Fixed kSmallestZoom = 0x1999;  // 10 %
// The zoom of the second keyword: 9.2312 over the default scale factor, cut to whole
// percents, at most 800 %.
Fixed largestZoomKeywordValue();
// The zoom as the field shows it: a keyword, or the percent with at most one decimal.
std::string formatViewPercent(const LayoutView& view, Fixed value);

class ViewPercentField : public ViewKeepingControl {
public:
    ViewPercentField(LayoutView* view, DrawingPort* window, HWND parent);
    ~ViewPercentField() override;

    void preferredSize(IntRect* out) override;
    // Its system window draws it.
    void draw(WPARAM, LPARAM) override {}
    void rectChanged(const IntRect& oldRect) override;
    bool keyEvent(ControlEvent* event, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    bool isActive() const override { return active_ != 0; }
    bool takeActivation(LayoutViewControl* from, LayoutViewControl* target) override;
    bool yieldActivation(intptr_t window, intptr_t b) override;

    void setView(LayoutView* view) { setControlView(view); }
    void setEnabled(bool enabled);
    void setFlagB(bool flag) { flagB_ = flag ? 1 : 0; }
    void showViewPercent();
    // Enter (3 or 13) applies the typed zoom, Escape shows the current one; 0 or the code
    // of a refused text, -50 without a view.
    int32_t applyViewPercent(int32_t key);
    // With the modifier: '0' fits the view, '1' shows 100 %.
    void quickZoomKey(int32_t key);
    HWND editWindow() const { return editWindow_; }

    friend LRESULT viewPercentFieldProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

private:
    class Interface;
    // A refused text: the message, the field showing the zoom again with its text selected.
    int32_t refuse(int32_t message);
    HWND editWindow_ = 0;
    LRESULT (*previousProc_)(HWND, uint32_t, WPARAM, LPARAM) = nullptr;
    HWND parent_;
    uint8_t enabled_ = 1, flagB_ = 1, skipFocusLoss_ = 0, active_ = 0;
};
LRESULT viewPercentFieldProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// The strip of custom items right of the page field. Its definition holds the program's
// four items of kind 25 (the undo and redo buttons with their arrows); their windows are
// made in the box's window at the first placement and follow the history of the document
// the view shows.
class ModuleItemHostControl : public ViewKeepingControl {
public:
    ModuleItemHostControl(LayoutView* view, DrawingPort* window, HWND host);
    ~ModuleItemHostControl() override;

    void preferredSize(IntRect* out) override;
    // The items' own windows draw them.
    void draw(WPARAM, LPARAM) override {}
    void rectChanged(const IntRect& oldRect) override;
    void setView(LayoutView* view);
    // Null until the strip is first placed.
    ModuleItemContainer* container() const { return container_.get(); }

private:
    void showViewDocument();
    HWND host_;
    // The document the view shows (kept by id: the view may go before the strip).
    int32_t documentId_;
    std::unique_ptr<ModuleItemContainer> container_;
    uint8_t needsPlacing_ = 1;
};

class ViewPercentBox : public ControlGroup {
public:
    ViewPercentBox(LayoutView* view, DrawingPort* window);
    ~ViewPercentBox() override;

    void setView(LayoutView* view);
    void preferredSize(IntRect* out) override;
    void rectChanged(const IntRect& oldRect) override;
    void layout() override;
    ViewPercentField* percentField() const { return percentField_; }
    PageNumberField* pageField() const { return pageField_; }
    ModuleItemHostControl* moduleHost() const { return moduleHost_; }
    HWND boxWindow() const { return boxWindow_; }

private:
    ViewPercentField* percentField_ = nullptr;
    PageNumberField* pageField_ = nullptr;
    ModuleItemHostControl* moduleHost_ = nullptr;
    HWND boxWindow_ = 0;
};
