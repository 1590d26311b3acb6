/*
 * Shows a layout view's zoom in an edit field and applies what is typed there, inside a box that
 * also holds the page number field and a strip of Undo and Redo items. Key and focus messages
 * reach viewPercentFieldProc, which has applyViewPercent read the text, match it with the two
 * keywords or parse it as a percentage, and scroll the view to the new scale. The flags active_
 * and skipFocusLoss_ tie these steps together: they decide whether losing the focus applies the
 * text. ViewPercentBox creates the window that hosts its three children, so it must exist before
 * them.
 */
#include "view/view_percent_box.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/rulers.h"
#include "document/view_control.h"
#include "items/document_switch.h"
#include "resources/colour_store.h"
#include "shell/layout_window/custom_item_buttons.h"
#include "toolbox/alerts.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_texts.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/text_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_view_geometry.h"
#include "view/layout_content_control.h"
#include "view/page_number_field.h"
#include "view/view_zoom.h"

namespace {

constexpr int32_t kHorizontalBarMetric = 3;
constexpr uint32_t kBoxStyle = 0x40000000, kEditStyle = 0x50800005, kClientEdge = 0x200;
constexpr int32_t kBoxId = 5, kEditId = 4;
constexpr const char* kBoxClass = "ViewPercentBox";
constexpr int32_t kKeyEnter = 13, kKeyEnterPad = 3, kKeyEscape = 27;
// Answer of applyViewPercent without a view. Being nonzero, it keeps the field active in
// yieldActivation, just as a refused value does.
constexpr int32_t kNoView = -50;
// In units of 1/65536, so 16 is about 0.024 percent, far less than the one decimal the field
// shows.
constexpr Fixed kNearZoom = 16;  // a zoom this close to K is K
constexpr size_t kTextLimit = 127;
constexpr int32_t kSelectAllEnd = 0x7FFF;
constexpr uint16_t kZoomModifier = 0x08;  // the program's Control bit

// The field's pointer lives in the window's user data. The destructor clears it, so a null answer
// means that no field stands behind the window.
ViewPercentField* fieldOf(HWND w) { return reinterpret_cast<ViewPercentField*>(GetWindowLongPtrA(w, GWL_USERDATA)); }

DocumentIndex indexOfView(const LayoutView& view) {
    if (!documentTableBuilt()) return kNoDocument;
    return documentTable().documentIndexOfId(view.documentId());
}

// Rounds down: 0x18000 gives 150, while 0xFFFF, just under one, gives 99. The product is taken in
// 64 bits because a large zoom times 100 would not fit in 32.
int32_t wholePercent(Fixed value) { return static_cast<int32_t>((int64_t{value} * 100) >> 16); }

bool overviewShown(const LayoutView& view) { return (view.viewFlags & kViewOverviewMode) && !view.showsMasterPages(); }

// One decimal, dropped when it is zero: 0x10000 reads "100%" and 0x15555 reads "133.3%".
std::string percentText(Fixed value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value * 100.0 / 65536.0);
    std::string s = text;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s + "%";
}

// The zoom of the view: the scale over the document's scale factor.
Fixed viewZoom(const LayoutView& view) { return view.zoom; }

// Through the zoom: the visible centre stays in place.
void setViewZoom(LayoutView& view, Fixed zoom) {
    // The zoom is relative to the document's scale factor, so the two are multiplied to get the
    // scale to scroll to.
    scrollViewToRect(view, FixedMultiply(zoom, documentScaleFactor(view.document())), kAnchorPage, nullptr);
}

// A keyword typed in part: the text compared with it over the shorter of the two lengths.
bool startsKeyword(const std::string& text, const std::string& keyword) {
    // Because the shorter length counts, a single first letter matches, and so does a text that
    // goes on after the whole keyword. An empty text matches nothing; without the n > 0 test,
    // clearing the field would choose a keyword.
    const size_t n = std::min(text.size(), keyword.size());
    return n > 0 && CStrCompareNoCase(text.substr(0, n), keyword.substr(0, n)) == 0;
}

// A typed zoom in percent (a trailing "%" allowed): 0 and the value, or the message of a
// text that is no number or lies outside the limits.
int32_t parsePercent(const std::string& text, Fixed low, Fixed high, Fixed* out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    while (end && (*end == ' ' || *end == '%')) ++end;
    // Infinity and NaN are numbers to strtod, so they are refused here, before the range test.
    if (end == begin || (end && *end) || !std::isfinite(v)) return kZoomNotANumberMessage;
    // The limits are tested while the value is still a double, so a huge entry is refused before
    // the cast could overflow. Both limits are themselves allowed: "150%" gives 98304.
    const double scaled = std::round(v / 100.0 * 65536.0);
    if (scaled < low || scaled > high) return kZoomOutOfRangeMessage;
    *out = static_cast<Fixed>(scaled);
    return 0;
}

}  // namespace

// The zoom K that the largest-zoom keyword stands for, cut to a whole percent and capped at
// 0x80000, which is 800 percent. With a scale factor of 1.25 the quotient is about 738.5 percent,
// cut to 738, giving 483655; with a factor of 1.0 it is 923 percent and the cap applies.
Fixed largestZoomKeywordValue() {
    const Fixed q = FixedDivide(0x93B2E, documentScaleFactor(nullptr));
    const Fixed k = static_cast<Fixed>((int64_t{wholePercent(q)} << 16) / 100);
    return std::min<Fixed>(k, 0x80000);
}

std::string formatViewPercent(const LayoutView& view, Fixed value) {
    if (view.viewFlags & kViewOverviewMode) return InterfaceStringText(kOverviewKeywordText);
    // A difference of one whole percent still shows the keyword. If K is 483655, wholePercent
    // reads it as 737, so zooms whose whole percent is 736 to 738 appear as the keyword.
    if (std::abs(wholePercent(value) - wholePercent(largestZoomKeywordValue())) > 1) return percentText(value);
    return InterfaceStringText(kLargestZoomKeywordText);
}

// The field's answers to its view: it shows the zoom again after a change.
class ViewPercentField::Interface : public ControlViewInterface {
public:
    explicit Interface(ViewPercentField& field) : ControlViewInterface(field), field_(field) {}
    void extentChanged() override { field_.showViewPercent(); }
    void invalidateAll() override {
        field_.showViewPercent();
        invalidateControl(&field_);
    }

private:
    ViewPercentField& field_;
};

ViewPercentField::ViewPercentField(LayoutView* view, DrawingPort* window, HWND parent)
    : ViewKeepingControl(nullptr, window), parent_(parent) {
    // The base class got a null view; the real one is set at the end, when the interface and the
    // edit window that its answers write to are both there.
    setViewInterface(std::make_unique<Interface>(*this));
    TextControlsRegisterClasses();
    editWindow_ = CreateWindowExA(kClientEdge, kEditClassName, "", kEditStyle, CW_USEDEFAULT, CW_USEDEFAULT, 1, 1,
                                  parent, static_cast<HMENU>(kEditId), 0, nullptr);
    if (editWindow_) SendMessageA(editWindow_, WM_SETFONT, static_cast<WPARAM>(GetStockObject(kSystemFont)), 1);
    // The former window procedure is kept because viewPercentFieldProc hands on to it the messages
    // it doesn't finish itself.
    previousProc_ = subclassControlWindow(editWindow_, viewPercentFieldProc, this);
    setControlView(view);
    showViewPercent();
}

// The view is let go first, so it can't call back into a field being destroyed. The user data is
// cleared before DestroyWindow, since destroying sends messages to the window, and a focus loss
// among them would otherwise apply the text. The IsWindow test covers an edit window that has
// already gone with its parent.
ViewPercentField::~ViewPercentField() {
    setControlView(nullptr);
    if (editWindow_ && IsWindow(editWindow_) && fieldOf(editWindow_) == this) {
        SetWindowLongPtrA(editWindow_, GWL_USERDATA, 0);
        DestroyWindow(editWindow_);
    }
}

// Sized from the bar metric: a metric of 16 asks for 65 by 20 pixels.
void ViewPercentField::preferredSize(IntRect* out) {
    *out = {0, 0, static_cast<int16_t>(4 * GetUiMetric(kHorizontalBarMetric) + 1),
            static_cast<int16_t>(GetUiMetric(kHorizontalBarMetric) + 4)};
}

void ViewPercentField::rectChanged(const IntRect& oldRect) {
    // The control's rect lies in the layout window; its windows in their host.
    const SysPoint origin = moveHostedControl(*this, parent_, oldRect);
    const int32_t h = rect().bottom - rect().top;
    const int32_t text = GetUiMetric(kHorizontalBarMetric);
    // Centres the edit window in the control and never starts it above the top. With a metric of
    // 16 and a height of 24 the offset is (24 - 16 - 3) / 2 = 2 and the window is 20 high; a lower
    // control cuts the window's height to its own.
    const int32_t y = rect().top - origin.y + std::max((h - text - 3) / 2, 0);
    MoveWindow(editWindow_, rect().left - origin.x, y, 4 * text + 1, std::min(text + 4, h), true);
    ShowWindow(editWindow_, SW_SHOWNORMAL);
    invalidateControl(this);
}

// Besides greying the window, enabled_ makes takeActivation refuse a disabled field.
void ViewPercentField::setEnabled(bool enabled) {
    if ((enabled ? 1 : 0) == enabled_) return;
    enabled_ = enabled ? 1 : 0;
    EnableWindow(editWindow_, enabled);
}

// Replaces whatever is in the field, including text typed but not yet applied. Without a view the
// old text stays.
void ViewPercentField::showViewPercent() {
    if (LayoutView* v = controlView()) SetWindowTextA(editWindow_, formatViewPercent(*v, viewZoom(*v)).c_str());
}

bool ViewPercentField::keyEvent(ControlEvent*, uint32_t message, WPARAM wParam, LPARAM) {
    // Control-V from anywhere in the window puts the focus into the field.
    if (!active_ && message == WM_KEYDOWN && wParam == 'V' && (heldModifiers() & kZoomModifier)) {
        // The activation comes before the focus, so WM_SETFOCUS finds active_ already set and
        // doesn't take it a second time.
        takeActivation(nullptr, this);
        SetFocus(editWindow_);
        // Selects the whole text, so that typing replaces it.
        SendMessageA(editWindow_, EM_SETSEL, 0, static_cast<LPARAM>(-1));
    }
    return false;
}

// The control that was active is asked to yield first, with this field's parent window as the
// place for the focus; then active_ is set, which arms the focus-loss handling in the window
// procedure.
bool ViewPercentField::takeActivation(LayoutViewControl* from, LayoutViewControl* target) {
    if (target != this || !enabled_) return false;
    if (from && from != this) from->yieldActivation(static_cast<intptr_t>(parentWindow()), 0);
    active_ = 1;
    return true;
}

// Leaving the field applies its text as Enter would. A refused value keeps active_ set, so the
// answer is false and the focus is not passed on. A field that isn't active answers true without
// applying anything.
bool ViewPercentField::yieldActivation(intptr_t focus, intptr_t) {
    if (active_ && applyViewPercent(kKeyEnter) == 0) {
        active_ = 0;
        if (focus) SetFocus(static_cast<HWND>(focus));
    }
    return active_ == 0;
}

int32_t ViewPercentField::refuse(int32_t message) {
    // Set before the message is shown: its window takes the focus, and that focus loss must
    // not apply the refused value again, inside the message.
    skipFocusLoss_ = 1;
    ShowErrorMessage(message);
    // The refused text is replaced by the current zoom and selected, so the user can type again at
    // once.
    showViewPercent();
    SetFocus(editWindow_);
    SendMessageA(editWindow_, EM_SETSEL, 0, kSelectAllEnd);
    return message;
}

// Answers 0 when the key is dealt with, else the number of the message shown or kNoView. Callers
// move the focus on just for 0.
int32_t ViewPercentField::applyViewPercent(int32_t key) {
    LayoutView* v = controlView();
    if (!v) return kNoView;
    const std::string overview = InterfaceStringText(kOverviewKeywordText);
    const std::string largest = InterfaceStringText(kLargestZoomKeywordText);
    const Fixed k = largestZoomKeywordValue();
    if (key == kKeyEscape) {
        // Escape puts the current zoom back but leaves active_ as it is; when the focus then
        // leaves, the restored text is applied in place of the abandoned one.
        SetWindowTextA(editWindow_, overviewShown(*v) ? overview.c_str() : percentText(viewZoom(*v)).c_str());
        return 0;
    }
    if (key != kKeyEnter && key != kKeyEnterPad) return 0;
    // Held until the function returns, so parsing, scrolling and any message run with the view's
    // document switched in.
    DocumentSwitch documentSwitch(indexOfView(*v));
    char buffer[kTextLimit + 1] = {};
    GetWindowTextA(editWindow_, buffer, sizeof buffer);
    std::string typed = buffer;
    const Fixed zoom = viewZoom(*v);
    // The text that stands for the present state: the overview keyword, the percentage, or the
    // largest-zoom keyword when the zoom is within kNearZoom of K.
    const std::string expected = overviewShown(*v) ? overview
                                 : std::abs(int64_t{zoom} - k) > kNearZoom ? percentText(zoom)
                                                                            : largest;
    // The overview keyword is tried first, so a typed beginning that both keywords share chooses
    // the overview. The match is widened to the full keyword for the comparisons below.
    if (startsKeyword(typed, overview)) typed = overview;
    else if (startsKeyword(typed, largest)) typed = largest;
    // The text as the field shows it changes nothing: near K the field shows the keyword for
    // a zoom up to a whole percent away, which applying the keyword would move to K.
    if (typed == expected || typed == formatViewPercent(*v, zoom)) {
        showViewPercent();
        active_ = 0;
        return 0;
    }
    if (typed == overview) {
        // Master pages have no overview, so the keyword is refused before anything scrolls.
        if (v->showsMasterPages()) return refuse(kNoOverviewOnMasterMessage);
        scrollViewToRect(*v, kZoomOverview, kAnchorPage, nullptr);
    } else if (typed == largest) {
        setViewZoom(*v, k);
    } else {
        Fixed value = 0;
        // The upper limit has a margin because K was cut down and a typed value is rounded. With K
        // at 483655, typing 738 gives 483656, one too many without the margin; the next step then
        // brings it back to exactly K.
        if (const int32_t message = parsePercent(typed, kSmallestZoom, k + kNearZoom, &value)) return refuse(message);
        if (std::abs(int64_t{value} - k) <= kNearZoom) value = k;
        setViewZoom(*v, value);
    }
    // Applied: the field gives up its activation, so no focus loss is left to skip (a skip
    // left set would swallow the next one, and the value typed then would never be applied).
    skipFocusLoss_ = 0;
    showViewPercent();
    active_ = 0;
    return 0;
}

void ViewPercentField::quickZoomKey(int32_t key) {
    LayoutView* v = controlView();
    if (!v) return;
    if (key == '1') {
        // While this flag is set, formatViewPercent answers the overview keyword, so it is cleared
        // before the zoom is set and shown.
        v->viewFlags &= ~kViewOverviewMode;
        setViewZoom(*v, kFixedOne);
    } else if (key == '0') {
        // Fitting the pages into the window: the whole spread band in the content's height.
        const IntRect content = viewContentRect(*v);
        const int32_t height = content.bottom - content.top;
        // With 600 pixels of content and a band of 800 points the scale is 0.75; divided by a
        // scale factor of 1.25, the zoom is 0.6. An empty content area or band leaves the zoom
        // alone, which also avoids dividing by zero.
        const Fixed band = spreadBandHeight(v->document());
        if (height > 0 && band > 0)
            setViewZoom(*v, std::clamp<Fixed>(FixedDivide(FixedDivide(height << 16, band), documentScaleFactor(v->document())),
                                              kSmallestZoom, largestZoomKeywordValue()));
    }
    showViewPercent();
}

LRESULT viewPercentFieldProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    ViewPercentField* field = fieldOf(window);
    // Messages can arrive after the destructor has cleared the user data; they get the system's
    // default handling.
    if (!field) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_SETFOCUS:
        if (!field->active_) field->takeActivation(nullptr, field);
        break;
    case WM_KILLFOCUS:
        if (field->active_) {
            // The skip holds for a single focus loss, the one caused by the message window in
            // refuse. Otherwise wParam, the window receiving the focus, is passed on so that it
            // gets the focus once the value is applied.
            if (field->skipFocusLoss_) field->skipFocusLoss_ = 0;
            else field->yieldActivation(static_cast<intptr_t>(wParam), lParam);
        }
        break;
    case WM_KEYDOWN: {
        const auto key = static_cast<int32_t>(wParam);
        if (key == kKeyEnterPad || key == kKeyEnter || key == kKeyEscape) {
            QueuedMessage pending{};
            // Takes one waiting keyboard message out of the queue, as a rule the WM_CHAR that
            // belongs to this key, so the edit control doesn't act on the character as well.
            PeekMessageA(&pending, window, WM_KEYDOWN, WM_KEYDOWN + 8, PM_REMOVE);
            // After success active_ is 0, so the focus loss caused here doesn't apply the text
            // again. After Escape an active field does apply it, but by then it holds the current
            // zoom. A refused value leaves the focus in the field.
            if (field->applyViewPercent(key) == 0) SetFocus(field->parentWindow());
            return 0;
        }
        if (heldModifiers() & kZoomModifier) field->quickZoomKey(key);
        else if (!field->active_) field->takeActivation(nullptr, field);
        break;
    }
    default: break;
    }
    // Focus changes and ordinary keys also end up here after their handling above, so the edit
    // control still does its own part.
    return field->previousProc_ ? CallWindowProcA(field->previousProc_, window, message, wParam, lParam)
                                : DefWindowProcA(window, message, wParam, lParam);
}

// ---- The strip of custom items

namespace {
// The program's items of the strip: the Undo button, its arrow, the Redo button, its arrow.
constexpr int16_t kStripItemWidths[] = {25, 15, 25, 15};
// The items are numbered on from here in the order of their widths, 11 to 14.
constexpr int32_t kFirstStripItemId = 11;

// The sum of the widths above: 25 + 15 + 25 + 15 = 80 pixels.
int32_t stripWidth() {
    int32_t width = 0;
    for (int16_t w : kStripItemWidths) width += w;
    return width;
}
}  // namespace

ModuleItemHostControl::ModuleItemHostControl(LayoutView* view, DrawingPort* window, HWND host)
    : ViewKeepingControl(nullptr, window), host_(host), documentId_(view ? view->documentId() : -1) {}

ModuleItemHostControl::~ModuleItemHostControl() { container_.reset(); }

void ModuleItemHostControl::preferredSize(IntRect* out) {
    *out = {0, 0, int16_t(stripWidth()), int16_t(GetUiMetric(kHorizontalBarMetric))};
}

// Moves the control each time, but builds the items just on the first call, when a rectangle to
// place them in is known.
void ModuleItemHostControl::rectChanged(const IntRect& oldRect) {
    const SysPoint origin = moveHostedControl(*this, host_, oldRect);
    invalidateControl(this);
    if (!needsPlacing_) return;
    // The items take their places in the box's window once, at the strip's left edge.
    needsPlacing_ = 0;
    const int32_t left = rect().left - origin.x;
    const int32_t height = std::max(rect().bottom - rect().top, 2);
    CustomItemDefinition definition;
    // Each item starts where the one before it ended: from a left edge of 0 they cover 0 to 25, 25
    // to 40, 40 to 65 and 65 to 80.
    int32_t x = left;
    for (size_t i = 0; i < std::size(kStripItemWidths); ++i) {
        // The four items share one owner and kind; their numbers tell them apart.
        definition.items.push_back({kProgramItemOwner, kUndoItemKind,
                                    {int16_t(x), 0, int16_t(x + kStripItemWidths[i]), int16_t(height)},
                                    int32_t(kFirstStripItemId + i)});
        x += kStripItemWidths[i];
    }
    container_ = std::make_unique<ModuleItemContainer>(std::move(definition), host_);
    container_->createItems();
    // A document set before the container existed had nowhere to be shown, so it is shown now.
    showViewDocument();
}

// Keeps the document's id and not the view. Before the items are placed the id is merely stored,
// and rectChanged shows it later.
void ModuleItemHostControl::setView(LayoutView* view) {
    documentId_ = view ? view->documentId() : -1;
    showViewDocument();
}

void ModuleItemHostControl::showViewDocument() {
    if (!container_) return;
    // An id of -1 stands for no document and is passed on as index -1 without asking the document
    // table.
    container_->showDocument(documentId_ == -1 ? int16_t(-1) : documentTable().documentIndexOfId(documentId_));
}

// ---- The box

ViewPercentBox::ViewPercentBox(LayoutView* view, DrawingPort* window) : ControlGroup(nullptr, window) {
    // The class has to be registered before the window below can be created from it.
    RegisterSystemClass(kBoxClass, DefWindowProcA);
    boxWindow_ = CreateWindowExA(0, kBoxClass, nullptr, kBoxStyle, 0, 0, 1, 1, parentWindow(),
                                 static_cast<HMENU>(kBoxId), 0, nullptr);
    percentField_ = new ViewPercentField(view, window, boxWindow_);
    addChild(percentField_);
    pageField_ = new PageNumberField(view, window, boxWindow_);
    addChild(pageField_);
    moduleHost_ = new ModuleItemHostControl(view, window, boxWindow_);
    addChild(moduleHost_);
}

ViewPercentBox::~ViewPercentBox() {
    // The children's windows go with the box's window, after them.
    while (!children().empty()) removeAndDestroyChild(children().back());
    // The window may have been destroyed along with its parent, hence the test.
    if (boxWindow_ && IsWindow(boxWindow_)) DestroyWindow(boxWindow_);
}

// Gives each of the three children the new view and refreshes what it shows; a view passed to just
// one of them would leave the others on the old one.
void ViewPercentBox::setView(LayoutView* view) {
    percentField_->setView(view);
    percentField_->showViewPercent();
    pageField_->attachViewControl(view);
    pageField_->refreshPageField();
    moduleHost_->setView(view);
}

// Adds up the three widths and takes the height from the percent field alone: with a bar metric of
// 16, 65 plus the page field plus 80 wide and 20 high.
void ViewPercentBox::preferredSize(IntRect* out) {
    percentField_->preferredSize(out);
    IntRect page;
    pageField_->preferredSize(&page);
    IntRect strip;
    moduleHost_->preferredSize(&strip);
    out->right = static_cast<int16_t>(out->right + page.right - page.left + strip.right - strip.left);
}

void ViewPercentBox::rectChanged(const IntRect& oldRect) {
    const IntRect& r = rect();
    MoveWindow(boxWindow_, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
    InvalidateRect(boxWindow_, nullptr, false);
    ShowWindow(boxWindow_, SW_SHOWNORMAL);
    // Comes after the box's window has moved, because the children's windows are placed relative
    // to it.
    ControlGroup::rectChanged(oldRect);
}

// Chains the children from left to right: the percent field to the box, the page field to the
// percent field, the strip to the page field. Old bindings are cleared first, so laying out again
// doesn't add to them. With a metric of 16 the percent field covers 0 to 65, the page field the
// next kPageFieldWidth pixels, and the strip the rest up to the box's right edge, each in the
// bottom 16 pixels.
void ViewPercentBox::layout() {
    const int32_t m3 = GetUiMetric(kHorizontalBarMetric);
    percentField_->clearBindings();
    percentField_->addBinding(kEdgeTop, this, kEdgeBottom, -m3);
    percentField_->addBinding(kEdgeLeft, this, kEdgeLeft, 0);
    percentField_->addBinding(kEdgeBottom, this, kEdgeBottom, 0);
    percentField_->addBinding(kEdgeRight, this, kEdgeLeft, 4 * m3 + 1);
    percentField_->setRect({0, 0, 0, 0});
    pageField_->clearBindings();
    pageField_->addBinding(kEdgeTop, this, kEdgeBottom, -m3);
    pageField_->addBinding(kEdgeLeft, percentField_, kEdgeRight, 0);
    pageField_->addBinding(kEdgeBottom, this, kEdgeBottom, 0);
    pageField_->addBinding(kEdgeRight, percentField_, kEdgeRight, kPageFieldWidth);
    pageField_->setRect({0, 0, 0, 0});
    moduleHost_->clearBindings();
    moduleHost_->addBinding(kEdgeTop, pageField_, kEdgeTop, 0);
    moduleHost_->addBinding(kEdgeLeft, pageField_, kEdgeRight, 0);
    moduleHost_->addBinding(kEdgeBottom, pageField_, kEdgeBottom, 0);
    moduleHost_->addBinding(kEdgeRight, this, kEdgeRight, 0);
    moduleHost_->setRect({0, 0, 0, 0});
}
