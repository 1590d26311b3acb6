// The page field of a layout window: a label, an edit field that shows the page under the
// view's scroll position (its label, "*" for a marked page, or the name of the master page
// shown) and a small button for the page menu. A page label or the end of a master page's
// name typed and entered takes the view there; a text that names neither is refused with a
// message and the field keeps the focus. While long work reports progress a bar takes the
// edit field's place. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/platform_types.h"
#include "view/layout_view_control.h"

class DocumentRecord;
class LayoutView;

constexpr int16_t kPageFieldWidth = 123;
constexpr int32_t kPageNotNamedMessage = 61;
// The answer of a page field key without a view.
constexpr int16_t kPageFieldNoView = -50;

class PageNumberField : public ViewKeepingControl {
public:
    PageNumberField(LayoutView* view, DrawingPort* window, HWND parent);
    ~PageNumberField() override;

    void attachViewControl(LayoutView* view) { setControlView(view); }
    LayoutView* view() const { return controlView(); }

    void preferredSize(IntRect* out) override;
    // Its system window draws it.
    void draw(WPARAM, LPARAM) override {}
    void rectChanged(const IntRect& oldRect) override;
    void notify(int32_t value) override;
    bool isActive() const override { return edited_ != 0; }
    // The frame asks the field to give up the activation: an edit is entered first.
    bool yieldActivation(intptr_t a, intptr_t b) override;
    bool takeActivation(LayoutViewControl* from, LayoutViewControl* target) override;

    void setPageFieldEnabled(bool enabled);
    void setFlag3(bool flag) { flag3_ = flag ? 1 : 0; }
    void setFont();

    // Shows the page under the scroll position.
    void refreshPageField();
    // Goes to the page or master page the text names; 0 on success.
    int16_t goToPageFromField(const std::string& text);
    // Enter (and 3) goes to the typed page, Escape shows the current one again.
    int16_t pageFieldKey(int32_t key);
    void openPageMenu();
    // The arrow button: its face, pressed while the page menu is open, and the menu arrow.
    void paintArrowButton();
    bool menuOpen() const { return menuOpen_ != 0; }
    // A progress bar in the edit field's place until percent reaches 100.
    void showPageProgress(int16_t percent);

    HWND editWindow() const { return editWindow_; }
    HWND arrowButton() const { return arrowButton_; }
    HWND labelWindow() const { return labelWindow_; }
    HWND progressWindow() const { return progressWindow_; }
    bool edited() const { return edited_ != 0; }
    bool errorShown() const { return errorShown_ != 0; }

    friend LRESULT pageFieldWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    friend LRESULT pageArrowButtonProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

private:
    class Interface;
    std::string editText() const;
    LRESULT callEdit(uint32_t message, WPARAM wParam, LPARAM lParam);
    LRESULT callButton(uint32_t message, WPARAM wParam, LPARAM lParam);

    HWND editWindow_ = 0, arrowButton_ = 0, labelWindow_ = 0, fourthWindow_ = 0;
    LRESULT (*previousEditProc_)(HWND, uint32_t, WPARAM, LPARAM) = nullptr;
    LRESULT (*previousButtonProc_)(HWND, uint32_t, WPARAM, LPARAM) = nullptr;
    HWND progressWindow_ = 0;
    HWND parentWindow_;
    uint8_t menuOpen_ = 0;
    uint8_t enabled_ = 1;
    uint8_t flag3_ = 1;
    uint8_t errorShown_ = 0;
    uint8_t edited_ = 0;
};
LRESULT pageFieldWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT pageArrowButtonProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Whether a typed text names a page name: equal, or, when shorter, its start or its end
// (case ignored).
bool pageNameMatches(const std::string& text, const std::string& name);
// The document page whose label is the text (case ignored); 0 when none is.
int32_t pageLabelToNumber(DocumentRecord& record, const std::string& text);
