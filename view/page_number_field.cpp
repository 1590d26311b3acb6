/*
 * Keeps an edit field in step with the page under a layout view's scroll position and takes text
 * typed there back to the view. The edit and the button are subclassed: their window procedures
 * find the field through the window's user data and turn focus, key and mouse messages into calls
 * on it. Enter and the loss of the focus both end in goToPageFromField, which tries the text as a
 * page label first and as a master page name after that. edited_ doubles as the activation state,
 * so it is cleared before the focus is moved away; otherwise the focus loss would enter the same
 * text a second time.
 */
#include "view/page_number_field.h"

#include <algorithm>
#include <cstring>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/view_control.h"
#include "document/view_pages.h"
#include "document/ui/page_list_popup.h"
#include "items/document_switch.h"
#include "resources/colour_store.h"
#include "items/item_object.h"
#include "toolbox/alerts.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/interface_requests.h"
#include "toolbox/interface_texts.h"
#include "toolbox/memory.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/text_controls.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_window_proc.h"

namespace {

constexpr int32_t kPageLabelText = 312, kLeftMasterText = 317, kRightMasterText = 318;
constexpr uint32_t kEditStyle = 0x40810080, kButtonStyle = 0x40014000, kLabelStyle = 0x40000000;
constexpr uint32_t kProgressStyle = 0x50800000;
constexpr uint32_t kClientEdge = 0x200, kRightAligned = 0x1000;
constexpr int32_t kEditId = 7, kButtonId = 4, kLabelId = 6;
constexpr int32_t kKeyEnter = 13, kKeyEnterPad = 3, kKeyEscape = 27;
constexpr int32_t kFieldTextLimit = 256;
constexpr int16_t kEditAndLabelWidth = 109, kButtonWidth = 15;
constexpr int32_t kSelectAll = 78;
// Bit 0x400 of the document's first change word (the low byte first): no master names.
constexpr uint8_t kNoMasterNames = 0x04;
constexpr int32_t kShowNoActivate = 8;
// A typed text longer than any label is never one.
constexpr size_t kMaxTypedText = kFieldTextLimit - 1;

// The user data is 0 once destroyChild has let a window go, so the result can be null and the
// window procedures test it.
PageNumberField* fieldOf(HWND window) {
    return reinterpret_cast<PageNumberField*>(GetWindowLongPtrA(window, GWL_USERDATA));
}

DocumentIndex indexOfView(const LayoutView& view) {
    if (!documentTableBuilt()) return kNoDocument;
    return documentTable().documentIndexOfId(view.documentId());
}

bool equalNoCase(const std::string& a, const std::string& b) { return CStrCompareNoCase(a, b) == 0; }

// The last character of the interface text gives way to a colon: "Page." would become "Page:". An
// empty text gives just ":".
std::string labelText() {
    std::string text = InterfaceStringText(kPageLabelText);
    if (!text.empty()) text.pop_back();
    return text + ":";
}

int32_t textHeight() { return GetSystemMetrics(3); }

// The window starts one pixel square; rectChanged gives it its place and shows it.
HWND makeChild(uint32_t ex, const char* cls, const char* text, uint32_t style, int32_t id, HWND parent) {
    return CreateWindowExA(ex, cls, text, style, CW_USEDEFAULT, CW_USEDEFAULT, 1, 1, parent,
                           static_cast<HMENU>(id), 0, nullptr);
}

// A window is destroyed only while its user data still names this field. The user data is cleared
// first, so messages sent during the destruction find no field and go to the default procedure
// instead of a field that is being taken down.
void destroyChild(HWND w, PageNumberField* field) {
    if (w && IsWindow(w) && fieldOf(w) == field) {
        SetWindowLongPtrA(w, GWL_USERDATA, 0);
        DestroyWindow(w);
    }
}

// The page's marker byte: the byte after its number code.
bool pageIsMarked(const PageEntry& entry) { return static_cast<int8_t>(entry.rest[0]) > 0; }

}  // namespace

// For the name "A-Master", "a-m" matches as its start and "STER" as its end, while "mast" from the
// middle does not. A text of the same length that differs, or a longer one, never matches. An
// empty text counts as the start of any name that is not empty.
bool pageNameMatches(const std::string& text, const std::string& name) {
    if (equalNoCase(text, name)) return true;
    if (text.size() >= name.size()) return false;
    const size_t n = text.size();
    return equalNoCase(name.substr(0, n), text) || equalNoCase(name.substr(name.size() - n), text);
}

// Pages are tried in order, so of two pages with the same label the first is found. Labels are
// made by the same call that refreshPageField uses, so a label as shown can be typed back. A page
// whose label cannot be made is passed over.
int32_t pageLabelToNumber(DocumentRecord& record, const std::string& text) {
    const int32_t count = documentPageCount(record);
    char label[kPageTextSize];
    for (int32_t page = 1; page <= count; ++page)
        if (pageLabelText(record, page, label, true) == 0 && equalNoCase(label, text)) return page;
    return 0;
}

// The field's answers to its view.
class PageNumberField::Interface : public ControlViewInterface {
public:
    explicit Interface(PageNumberField& field) : ControlViewInterface(field), field_(field) {}
    void viewScrolled(int16_t, int32_t, int16_t page, uint8_t*, int32_t) override {
        // The text is rewritten only when the page now at the scroll position differs from the one
        // passed with the notice, so other scrolling leaves a half-typed text alone.
        if (LayoutView* v = field_.view(); v && pageNumberAtScroll(*v) != page) field_.refreshPageField();
    }
    void repaintNow() override { field_.refreshPageField(); }
    void invalidateAll() override { invalidateControl(&field_); }

private:
    PageNumberField& field_;
};

PageNumberField::PageNumberField(LayoutView* view, DrawingPort* window, HWND parent)
    : ViewKeepingControl(nullptr, window), parentWindow_(parent) {
    setViewInterface(std::make_unique<Interface>(*this));
    // The window classes have to be registered before makeChild can create windows of them.
    TextControlsRegisterClasses();
    const std::string label = labelText();
    labelWindow_ = makeChild(kRightAligned, kStaticClassName, label.c_str(), kLabelStyle, kLabelId, parent);
    editWindow_ = makeChild(kClientEdge, kEditClassName, "", kEditStyle, kEditId, parent);
    arrowButton_ = makeChild(0, kButtonClassName, "", kButtonStyle, kButtonId, parent);
    // The previous procedures are kept because callEdit and callButton pass on to them the
    // messages the field does not deal with itself.
    previousEditProc_ = subclassControlWindow(editWindow_, pageFieldWindowProc, this);
    previousButtonProc_ = subclassControlWindow(arrowButton_, pageArrowButtonProc, this);
    // The label is not subclassed, so its user data is set by hand; without it destroyChild would
    // not take the label for this field's window.
    if (labelWindow_) SetWindowLongPtrA(labelWindow_, GWL_USERDATA, reinterpret_cast<intptr_t>(this));
    setFont();
    setControlView(view);
}

PageNumberField::~PageNumberField() {
    setControlView(nullptr);
    for (HWND w : {editWindow_, arrowButton_, labelWindow_, progressWindow_}) destroyChild(w, this);
    // The progress bar is created without the field in its user data, so destroyChild passes it
    // over and it is destroyed here.
    if (progressWindow_ && IsWindow(progressWindow_)) DestroyWindow(progressWindow_);
}

void PageNumberField::preferredSize(IntRect* out) {
    *out = {0, 0, kPageFieldWidth, static_cast<int16_t>(textHeight() + 4)};
}

void PageNumberField::setFont() {
    if (editWindow_) SendMessageA(editWindow_, WM_SETFONT, static_cast<WPARAM>(GetStockObject(kSystemFont)), 1);
}

void PageNumberField::rectChanged(const IntRect& oldRect) {
    // The control's rect lies in the layout window; its windows in their host.
    const SysPoint origin = moveHostedControl(*this, parentWindow_, oldRect);
    const int32_t x = rect().left - origin.x, y = rect().top - origin.y;
    const int32_t h = rect().bottom - rect().top;
    // At most 16 characters of the label are measured; a longer label gets the width of its first
    // 16.
    char text[17] = {};
    GetWindowTextA(labelWindow_, text, sizeof text);
    SysSize extent{0, 0};
    if (HDC dc = GetDC(labelWindow_)) {
        GetTextExtentPoint32A(dc, text, static_cast<int32_t>(std::strlen(text)), &extent);
        ReleaseDC(labelWindow_, dc);
    }
    // Label and edit share 109 pixels. A label text 38 wide gets 40 and leaves the edit 69; the
    // button then starts at 109. If no device context is had the extent stays 0, so the label gets
    // 2 and the edit 107.
    const int32_t w = std::min<int32_t>(extent.cx + 2, kEditAndLabelWidth);
    MoveWindow(labelWindow_, x, y, w, h, true);
    MoveWindow(editWindow_, x + w, y, kEditAndLabelWidth - w, h, true);
    MoveWindow(arrowButton_, x + kEditAndLabelWidth, y + 1, kButtonWidth, std::max(h - 2, 0), true);
    for (HWND c : {labelWindow_, editWindow_, arrowButton_}) {
        InvalidateRect(c, nullptr, false);
        ShowWindow(c, SW_SHOWNORMAL);
    }
}

// The label is fetched anew, and since its width decides where the edit begins, the windows are
// placed again in the unchanged rectangle. The value passed plays no part.
void PageNumberField::notify(int32_t) {
    SetWindowTextA(labelWindow_, labelText().c_str());
    rectChanged(rect());
}

void PageNumberField::setPageFieldEnabled(bool enabled) {
    if ((enabled ? 1 : 0) == enabled_) return;
    enabled_ = enabled ? 1 : 0;
    for (HWND w : {editWindow_, arrowButton_, labelWindow_, fourthWindow_})
        if (w) EnableWindow(w, enabled);
    // The button's face is drawn by paintArrowButton from enabled_, so it is invalidated after
    // enabled_ has changed to turn its arrow grey or black.
    InvalidateRect(arrowButton_, nullptr, false);
}

std::string PageNumberField::editText() const {
    char text[kFieldTextLimit + 1] = {};
    // The count includes the closing zero, so at most 255 characters arrive, the same limit as
    // kMaxTypedText.
    GetWindowTextA(editWindow_, text, kFieldTextLimit);
    return text;
}

// Whatever stands in the edit is overwritten, which is how Escape drops a typed text; edited_ is
// left to the callers. Without a document the old text stays, and a page without a label empties
// the field.
void PageNumberField::refreshPageField() {
    LayoutView* v = view();
    DocumentRecord* record = v ? v->document() : nullptr;
    if (!record) return;
    std::string text;
    if (v->showsMasterPages()) {
        const int32_t m = v->masterPage;
        text = masterPageName(*record, m);
        if (isFacingMasterSpread(*record, m)) {
            PageLocation at{};
            locatePageInView(*v, &at, pageNumberAtScroll(*v), false);
            // On a facing master spread the column under the scroll position picks the side:
            // column 0 puts the left text before the name, a higher one the right text.
            text = InterfaceStringText(at.column > 0 ? kRightMasterText : kLeftMasterText) + text;
        }
    } else {
        const int16_t page = pageNumberAtScroll(*v);
        char label[kPageTextSize] = {};
        if (page > 0 && pageLabelText(*record, page, label, true) == 0) {
            text = label;
            const PageLocation at = locatePage(*record, page, false, false);
            const SpreadRecord* spread = at.spread == kPageNotFound ? nullptr : documentSpreadAt(*record, at.spread);
            const PageEntry* entry = spread ? spreadPageEntry(*spread, at.position) : nullptr;
            if (entry && pageIsMarked(*entry)) text += "*";
        }
    }
    SetWindowTextA(editWindow_, text.c_str());
}

// Answers 0 when the view went somewhere or the text was empty, which just restores the shown
// page. A text that is both a page label and a master page name goes to the page, because labels
// are tried first.
int16_t PageNumberField::goToPageFromField(const std::string& typed) {
    LayoutView* v = view();
    DocumentRecord* record = v ? v->document() : nullptr;
    if (!record) return 0;
    DocumentSwitch documentSwitch(indexOfView(*v));
    if (typed.empty()) {
        refreshPageField();
        return 0;
    }
    std::string text = typed.substr(0, kMaxTypedText);
    // refreshPageField adds "*" to a marked page, so "12*" entered unchanged has to be looked up
    // as "12".
    if (!text.empty() && text.back() == '*') text.pop_back();
    const bool wasMaster = v->showsMasterPages();
    // Master mode is off just for the label lookup and is restored at once, so that the code below
    // meets the view in its real state.
    if (wasMaster) v->setShowsMasterPages(false);
    const int32_t page = pageLabelToNumber(*record, text);
    if (wasMaster) v->setShowsMasterPages(true);
    if (page > 0) {
        const int16_t current = pageNumberAtScroll(*v);
        if (wasMaster) showMasterPage(*v, 0, true);
        // A view that was showing master pages is scrolled even when the numbers agree; otherwise
        // the page already under the scroll position needs no scrolling.
        if (current != page || wasMaster) {
            scrollViewToPage(*v, page);
            RequestUiUpdate(4);
        }
        edited_ = 0;
        refreshPageField();
        return 0;
    }
    if (!(mergeDocumentChangeFlags(*record)->flags1 & kNoMasterNames)) {
        const int32_t masters = masterPageCount(*record);
        const bool facing = hasFacingMasterSpread(*record);
        for (int32_t m = 3; m <= masters; ++m) {
            const std::string name = masterPageName(*record, m);
            if (name.empty()) continue;
            // On facing spreads the name is also accepted with the left or right text before it,
            // since that is how refreshPageField shows it. The first master page that matches
            // wins.
            const bool matches = pageNameMatches(text, name) ||
                                 (facing && (pageNameMatches(text, InterfaceStringText(kLeftMasterText) + name) ||
                                             pageNameMatches(text, InterfaceStringText(kRightMasterText) + name)));
            if (!matches) continue;
            edited_ = 0;
            if (v->showsMasterPages() && v->masterPage == m) refreshPageField();
            else showMasterPage(*v, m, true);
            refreshPageField();
            return 0;
        }
    }
    // Neither a page nor a master page: said, and the field keeps the focus with its
    // text selected.
    // Marked before the message is shown: its window takes the focus, and that focus loss is
    // no commit (committing would refuse the same text again, inside the message).
    errorShown_ = 1;
    ShowErrorMessage(kPageNotNamedMessage);
    refreshPageField();
    SendMessageA(editWindow_, EM_SETSEL, 0, kSelectAll);
    SetFocus(editWindow_);
    // edited_ stays set on this path. The answer that is not 0 makes yieldActivation refuse and
    // keeps pageFieldWindowProc from moving the focus to the layout window.
    return kPageNotNamedMessage;
}

// Keys other than Enter and Escape answer 0 without effect, so an answer of 0 does not by itself
// mean that the view moved.
int16_t PageNumberField::pageFieldKey(int32_t key) {
    LayoutView* v = view();
    if (!v) return kPageFieldNoView;
    if (key != kKeyEnter && key != kKeyEnterPad && key != kKeyEscape) return 0;
    if (key == kKeyEscape) {
        refreshPageField();
        return 0;
    }
    return goToPageFromField(editText());
}

bool PageNumberField::yieldActivation(intptr_t, intptr_t) {
    if (edited_ && pageFieldKey(kKeyEnter) == 0) {
        // Cleared before the focus moves, so the WM_KILLFOCUS that follows finds the field
        // inactive. It also covers an empty text, for which goToPageFromField answers 0 without
        // clearing it.
        edited_ = 0;
        if (window() && window()->window) SetFocus(window()->window);
    }
    return edited_ == 0;
}

bool PageNumberField::takeActivation(LayoutViewControl* from, LayoutViewControl* target) {
    if (target != this || !enabled_) return false;
    // The other control's answer is not looked at: the field takes the activation even if that
    // control would rather keep it.
    if (from && from != this) from->yieldActivation(0, 0);
    edited_ = 1;
    return true;
}

void PageNumberField::openPageMenu() {
    LayoutView* v = view();
    if (!v) return;
    menuOpen_ = 1;
    InvalidateRect(arrowButton_, nullptr, false);
    // The button is painted at once, so its pressed face is on the screen before the popup runs;
    // an invalidation alone would wait for the next paint message.
    UpdateWindow(arrowButton_);
    const int16_t chosen = runPageListPopup(parentWindow_, arrowButton_, v);
    menuOpen_ = 0;
    // A choice made while master pages are shown does not scroll the view here; the field is just
    // refreshed.
    if (chosen > 0 && chosen != kNoPageChosen && !v->showsMasterPages()) scrollViewToPage(*v, chosen);
    refreshPageField();
    invalidateControl(this);
    InvalidateRect(arrowButton_, nullptr, false);
}

void PageNumberField::showPageProgress(int16_t percent) {
    if (!editWindow_ || !IsWindow(editWindow_)) return;
    if (!progressWindow_) {
        // A first report of 100 or more has nothing to show, so no bar is made for it.
        if (percent >= 100) return;
        SysRect r{};
        GetWindowRect(editWindow_, &r);
        // GetWindowRect answers in screen coordinates, while a child window is placed in its
        // parent's client coordinates.
        SysPoint at{r.left, r.top};
        ScreenToClient(parentWindow_, &at);
        progressWindow_ = CreateWindowExA(kClientEdge, kProgressClassName, nullptr, kProgressStyle, at.x, at.y,
                                          r.right - r.left, r.bottom - r.top, parentWindow_, 0, 0, nullptr);
        // The message takes the minimum in the low word and the maximum in the high word: 0x64
        // there is 100, so the bar runs from 0 to 100.
        SendMessageA(progressWindow_, PBM_SETRANGE, 0, 0x640000);
        ShowWindow(editWindow_, SW_HIDE);
    }
    SendMessageA(progressWindow_, PBM_SETPOS, static_cast<WPARAM>(std::max<int16_t>(percent, 0)), 0);
    if (percent >= 100) {
        ShowWindow(editWindow_, kShowNoActivate);
        DestroyWindow(progressWindow_);
        // Zeroed so that the next report below 100 makes a new bar.
        progressWindow_ = 0;
    }
}

void PageNumberField::paintArrowButton() {
    PaintInfo paint{};
    HDC dc = BeginPaint(arrowButton_, &paint);
    if (!dc) return;
    SysRect r{};
    GetClientRect(arrowButton_, &r);
    DrawEdge(dc, &r, menuOpen_ ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
    // The arrow inside the face, 3 pixels smaller than the button, grey while disabled.
    SysRect glyph{r.left + 2, r.top + 1, r.right - 1, r.bottom - 2};
    // A button 15 wide and 18 high leaves an arrow of 12 by 15. One only 3 high puts top and
    // bottom both at 1, and no arrow is drawn.
    if (glyph.right > glyph.left && glyph.bottom > glyph.top)
        DrawFrameControl(dc, &glyph, DFC_MENU, enabled_ ? DFCS_MENUARROW : DFCS_MENUARROW | DFCS_INACTIVE);
    EndPaint(arrowButton_, &paint);
}

LRESULT PageNumberField::callEdit(uint32_t message, WPARAM wParam, LPARAM lParam) {
    return previousEditProc_ ? CallWindowProcA(previousEditProc_, editWindow_, message, wParam, lParam)
                             : DefWindowProcA(editWindow_, message, wParam, lParam);
}

LRESULT PageNumberField::callButton(uint32_t message, WPARAM wParam, LPARAM lParam) {
    return previousButtonProc_ ? CallWindowProcA(previousButtonProc_, arrowButton_, message, wParam, lParam)
                               : DefWindowProcA(arrowButton_, message, wParam, lParam);
}

LRESULT pageFieldWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    PageNumberField* field = fieldOf(window);
    if (!field || window != field->editWindow_) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_SETFOCUS:
        if (!field->isActive()) field->edited_ = 1;
        break;
    case WM_KILLFOCUS:
        if (field->isActive()) {
            // The one focus loss caused by the error message is swallowed and the mark taken back,
            // so the next loss enters the text again as usual.
            if (field->errorShown_) field->errorShown_ = 0;
            else field->yieldActivation(static_cast<intptr_t>(wParam), lParam);
        }
        break;
    case WM_KEYDOWN: {
        const auto key = static_cast<int32_t>(wParam);
        if (key == kKeyEnterPad || key == kKeyEnter || key == kKeyEscape) {
            QueuedMessage pending{};
            // Key messages already queued for the edit are dropped, among them a WM_CHAR posted
            // for this same key, which the edit would otherwise still receive.
            while (PeekMessageA(&pending, window, WM_KEYDOWN, WM_KEYDOWN + 8, PM_REMOVE)) {
            }
            const int16_t result = field->pageFieldKey(key);
            if (result == 0 && field->window() && field->window()->window) {
                // Needed for Escape as well: the restored text would otherwise be entered by the
                // focus loss.
                field->edited_ = 0;
                SetFocus(field->window()->window);
            }
            return 0;
        }
        // Typing makes the field active again when it kept the focus after edited_ was cleared.
        if (!field->isActive()) field->edited_ = 1;
        break;
    }
    default: break;
    }
    return field->callEdit(message, wParam, lParam);
}

LRESULT pageArrowButtonProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    PageNumberField* field = fieldOf(window);
    if (!field || window != field->arrowButton_) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_SETFOCUS:
        // With the field as both giver and taker no other control is asked to yield; a disabled
        // field still refuses.
        if (!field->isActive()) field->takeActivation(field, field);
        break;
    case WM_KILLFOCUS:
        if (field->isActive()) field->yieldActivation(static_cast<intptr_t>(wParam), lParam);
        break;
    case WM_PAINT:
        // The whole face is drawn by paintArrowButton, so the button's own painting is left out.
        field->paintArrowButton();
        return 1;
    case WM_LBUTTONDOWN:
    // A double click replaces the second of two quick presses, so it opens the menu too.
    case WM_LBUTTONDBLCLK: {
        const LRESULT result = field->callButton(message, wParam, lParam);
        field->openPageMenu();
        return result;
    }
    default: break;
    }
    return field->callButton(message, wParam, lParam);
}
