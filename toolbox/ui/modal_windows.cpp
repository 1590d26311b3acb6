#include "toolbox/ui/modal_windows.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <utility>

#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/solid_fills.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/menu_bar_window.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/palette_manager.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {
constexpr const char* kFormClass = "GalleyModalForm";
constexpr int32_t kFormWidth = 440, kMargin = 16, kGap = 8;
constexpr int32_t kLineHeight = 16, kFieldHeight = 22, kButtonHeight = 24, kMinButtonWidth = 84;
// Where a pane area's choice of pages lies in the band at the area's top.
constexpr int32_t kPageChoiceTop = 8;
// Labels wrap at about this many characters: the layer's font is about 7 pixels a letter.
constexpr size_t kCharsPerLine = (kFormWidth - 2 * kMargin) / 7;
constexpr ColorRef kFace = 0xE0E0E0, kField = 0xFFFFFF, kInk = 0x000000, kGreyInk = 0x808080;
constexpr ColorRef kSelection = ColorRefOf(0xA8, 0xD8, 0xFF);

struct FormRun {
    ModalForm* form = nullptr;
    const ModalFieldChanged* changed = nullptr;
    std::vector<SysRect> rects;  // one per field
    int32_t width = kFormWidth, height = 0;
    int32_t focus = -1;    // the text field typed into
    bool wholeSelected = false;  // the focused field's text is selected: typing replaces it
    int32_t pressed = -1;  // the button held down
    int16_t answer = 0;
    // A modeless window: Return and the close box go to these in place of ending a run.
    std::function<void()> entered, closed;
    // A modeless window: the right button on a list field (its index), over a row (-1:
    // below the rows), at a point on the screen.
    std::function<void(size_t index, int32_t row, SysPoint at)> listPopup;
    // A modeless window: what happens to the window itself (the mouse coming over it and
    // leaving, a move, a new size) goes to its dialog as the event of the code.
    std::function<void(uint32_t code, intptr_t value)> windowEvent;
    bool mouseOver = false;
    bool noActivate = false;  // a strip: a click does not make it the active window
    // Messages being handled, and whether the window is to go once they are.
    int32_t busy = 0;
    bool dismissed = false;
    std::function<void()> dispose;  // frees the run once its window is gone
};

// A label's text as lines of about the width, broken between words.
std::vector<std::string> wrapped(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string para = text.substr(start, end - start);
        while (para.size() > kCharsPerLine) {
            size_t cut = para.rfind(' ', kCharsPerLine);
            if (cut == std::string::npos || cut == 0) cut = kCharsPerLine;
            lines.push_back(para.substr(0, cut));
            para.erase(0, cut + (cut < para.size() && para[cut] == ' ' ? 1 : 0));
        }
        lines.push_back(para);
        start = end + 1;
    }
    return lines;
}

// The height of one row of a list field.
int32_t rowHeightOf(const ModalField& f) { return f.ownerDrawn && f.rowHeight > 0 ? f.rowHeight : kLineHeight; }

// How many whole rows a list field shows (at least one).
int32_t shownRows(const ModalField& f, const SysRect& r) {
    return std::max<int32_t>(1, (r.bottom - r.top - 4) / rowHeightOf(f));
}

// The first row a list field shows: its scroll kept within its rows.
int32_t firstShownRow(const ModalField& f, const SysRect& r) {
    const int32_t last = std::max<int32_t>(0, static_cast<int32_t>(f.choices.size()) - shownRows(f, r));
    return std::clamp(f.firstRow, 0, last);
}

// The row of a list field under a point of the window (-1 above the rows; past the last
// row it is at least the row count).
int32_t listRowAt(const ModalField& f, const SysRect& r, SysPoint p) {
    if (p.y < r.top + 2) return -1;
    return firstShownRow(f, r) + (p.y - r.top - 2) / rowHeightOf(f);
}

int32_t buttonWidth(const ModalField& f) {
    return std::max(kMinButtonWidth, static_cast<int32_t>(std::min<size_t>(f.text.size(), 40)) * 8 + 20);
}

// Places the fields top to bottom, and the buttons in one row along the bottom, the
// default one rightmost.
bool emptyRect(const SysRect& r) { return r.right <= r.left || r.bottom <= r.top; }

void layOut(FormRun& run) {
    const ModalForm& form = *run.form;
    run.rects.assign(form.fields.size(), SysRect{});
    run.width = kFormWidth;
    // Fields with places of their own keep them, in a window of the form's size; the
    // others go below them.
    int32_t y = kMargin;
    bool placed = false;
    for (size_t i = 0; i < form.fields.size(); ++i) {
        const SysRect& place = form.fields[i].place;
        if (emptyRect(place)) continue;
        placed = true;
        run.rects[i] = place;
        y = std::max(y, place.bottom + kGap);
        run.width = std::max(run.width, place.right + kMargin);
    }
    if (placed) {
        run.width = std::max(run.width, form.width);
        y = std::max(y, form.height);
    }
    for (size_t i = 0; i < form.fields.size(); ++i) {
        const ModalField& f = form.fields[i];
        if (f.kind == ModalField::kButton || !emptyRect(f.place)) continue;
        const int32_t h = f.kind == ModalField::kLabel ? static_cast<int32_t>(wrapped(f.text).size()) * kLineHeight
                          : f.kind == ModalField::kList
                              ? static_cast<int32_t>(std::clamp<size_t>(f.choices.size(), 3, 12)) * rowHeightOf(f) + 4
                              : kFieldHeight;
        run.rects[i] = SysRect{kMargin, y, run.width - kMargin, y + h};
        y += h + kGap;
    }
    // Right to left: the default button, the cancel button, then the others from the last.
    std::vector<size_t> order;
    auto unplacedButton = [&](size_t i) { return form.fields[i].kind == ModalField::kButton && emptyRect(form.fields[i].place); };
    for (const int16_t id : {form.defaultButton, form.cancelButton})
        for (size_t i = 0; i < form.fields.size(); ++i)
            if (unplacedButton(i) && form.fields[i].id == id && std::find(order.begin(), order.end(), i) == order.end())
                order.push_back(i);
    for (size_t i = form.fields.size(); i-- > 0;)
        if (unplacedButton(i) && std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    if (order.empty()) {
        run.height = std::max(y, kMargin) + kMargin - kGap;
        return;
    }
    y += kGap;
    int32_t right = run.width - kMargin;
    for (const size_t i : order) {
        const int32_t w = buttonWidth(form.fields[i]);
        run.rects[i] = SysRect{right - w, y, right, y + kButtonHeight};
        right -= w + kGap;
    }
    run.height = y + kButtonHeight + kMargin;
}

FormRun* runOf(HWND w) { return reinterpret_cast<FormRun*>(GetWindowLongPtrA(w, GWL_USERDATA)); }

int32_t fieldAt(const FormRun& run, SysPoint p) {
    for (size_t i = 0; i < run.rects.size(); ++i) {
        const SysRect& r = run.rects[i];
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return static_cast<int32_t>(i);
    }
    return -1;
}

// The device context of the window whose user fields are being drawn (0: none are).
HDC gUserFieldDc = 0;

void drawText(HDC dc, int32_t x, int32_t y, const std::string& text, bool enabled) {
    SetTextColor(dc, enabled ? kInk : kGreyInk);
    TextOutA(dc, x, y, text.c_str(), static_cast<int32_t>(text.size()));
}

void paint(HWND w, const FormRun& run) {
    PaintInfo info{};
    HDC dc = BeginPaint(w, &info);
    if (!dc) return;
    SysRect all{};
    GetClientRect(w, &all);
    FillRectWithColour(dc, all, kFace);
    SetBkMode(dc, kBkTransparent);
    const ModalForm& form = *run.form;
    for (size_t i = 0; i < form.fields.size(); ++i) {
        const ModalField& f = form.fields[i];
        SysRect r = run.rects[i];
        switch (f.kind) {
        case ModalField::kLabel: {
            int32_t y = r.top;
            for (const std::string& line : wrapped(f.text)) {
                drawText(dc, r.left, y, line, f.enabled);
                y += kLineHeight;
            }
            break;
        }
        case ModalField::kTextField: {
            FillRectWithColour(dc, r, kField);
            SysRect edge = r;
            DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
            const bool focused = run.focus == static_cast<int32_t>(i);
            const std::string shown = ShortenTextToWidth(dc, f.text + (focused && !run.wholeSelected ? "|" : ""),
                                                         r.right - r.left - 8);
            if (focused && run.wholeSelected && !f.text.empty()) {
                SysSize size{};
                GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int32_t>(shown.size()), &size);
                FillRectWithColour(dc, SysRect{r.left + 3, r.top + 3, r.left + 5 + size.cx, r.bottom - 3}, kSelection);
            }
            drawText(dc, r.left + 4, r.top + 3, shown, f.enabled);
            break;
        }
        case ModalField::kCheck: {
            SysRect box{r.left, r.top + 4, r.left + 13, r.top + 17};
            FillRectWithColour(dc, box, kField);
            FrameRectWithColour(dc, box, kInk);
            if (f.checked) {
                MoveToEx(dc, box.left + 2, box.top + 2, nullptr);
                LineTo(dc, box.right - 2, box.bottom - 2);
                MoveToEx(dc, box.right - 3, box.top + 2, nullptr);
                LineTo(dc, box.left + 1, box.bottom - 2);
            }
            drawText(dc, r.left + 20, r.top + 3, f.text, f.enabled);
            break;
        }
        case ModalField::kChoice: {
            SysRect edge = r;
            DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT | BF_MIDDLE);
            const bool has = f.chosen >= 0 && static_cast<size_t>(f.chosen) < f.choices.size();
            std::string shown = f.text.empty() ? std::string() : f.text + ": ";
            shown += !f.face.empty() ? f.face : has ? f.choices[static_cast<size_t>(f.chosen)] : std::string("-");
            drawText(dc, r.left + 6, r.top + 3, ShortenTextToWidth(dc, shown + "  >", r.right - r.left - 12), f.enabled);
            break;
        }
        case ModalField::kList: {
            FillRectWithColour(dc, r, kField);
            SysRect edge = r;
            DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
            const int32_t rowHeight = rowHeightOf(f);
            const int32_t first = firstShownRow(f, r);
            for (size_t row = static_cast<size_t>(first); row < f.choices.size(); ++row) {
                const int32_t top = r.top + 2 + (static_cast<int32_t>(row) - first) * rowHeight;
                if (top + rowHeight > r.bottom - 2) break;
                if (f.ownerDrawn && form.drawRow) {
                    form.drawRow(i, static_cast<int32_t>(row), SysRect{r.left + 2, top, r.right - 2, top + rowHeight}, dc);
                    continue;
                }
                if (static_cast<int32_t>(row) == f.chosen)
                    FillRectWithColour(dc, SysRect{r.left + 2, top, r.right - 2, top + kLineHeight}, kSelection);
                drawText(dc, r.left + 4, top + 1, ShortenTextToWidth(dc, f.choices[row], r.right - r.left - 8), f.enabled);
            }
            break;
        }
        case ModalField::kUser: break;  // drawn last, by the form's drawUser
        case ModalField::kButton: {
            SysRect edge = r;
            const bool down = run.pressed == static_cast<int32_t>(i);
            DrawEdge(dc, &edge, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
            if (f.id == form.defaultButton) FrameRectWithColour(dc, r, kInk);
            SysSize size{};
            GetTextExtentPoint32A(dc, f.text.c_str(), static_cast<int32_t>(f.text.size()), &size);
            drawText(dc, r.left + std::max(4, (r.right - r.left - size.cx) / 2),
                     r.top + std::max(2, (r.bottom - r.top - size.cy) / 2), f.text, f.enabled);
            break;
        }
        }
    }
    if (form.drawUser) {
        // A user field draws through a port of the window, as a dialog's user item does.
        DrawingPort* port = PortNewForWindow(w);
        DrawingPort* was = PortCurrent();
        PortSetCurrent(port);
        const HDC outer = gUserFieldDc;
        gUserFieldDc = port ? port->dc : 0;
        for (size_t i = 0; i < form.fields.size(); ++i)
            if (form.fields[i].kind == ModalField::kUser) form.drawUser(i);
        gUserFieldDc = outer;
        PortSetCurrent(was);
        PortDispose(port);
    }
    EndPaint(w, &info);
}

// The field changed: its hearer may end the run or change the form, which is laid out again.
void changedField(HWND w, FormRun& run, size_t index) {
    if (run.changed && *run.changed) {
        const int16_t end = (*run.changed)(*run.form, index);
        if (end) run.answer = end;
        layOut(run);
        if (run.focus >= static_cast<int32_t>(run.form->fields.size()) ||
            (run.focus >= 0 && run.form->fields[static_cast<size_t>(run.focus)].kind != ModalField::kTextField))
            run.focus = -1;
        // A button held down through the change is let go when it is no longer there.
        if (run.pressed >= static_cast<int32_t>(run.form->fields.size()) ||
            (run.pressed >= 0 && run.form->fields[static_cast<size_t>(run.pressed)].kind != ModalField::kButton))
            run.pressed = -1;
    }
    InvalidateRect(w, nullptr, true);
}

// A button is pushed: the default and cancel ones end the run, others are a change first.
void pushButton(HWND w, FormRun& run, int16_t id) {
    const ModalForm& form = *run.form;
    for (size_t i = 0; i < form.fields.size(); ++i) {
        const ModalField& f = form.fields[i];
        if (f.kind != ModalField::kButton || f.id != id || !f.enabled) continue;
        if (id == form.defaultButton || id == form.cancelButton || !run.changed || !*run.changed) {
            run.answer = id;
            return;
        }
        changedField(w, run, i);
        return;
    }
    // A cancel answer with no button of its own (a popup menu's) ends the run too; a
    // disabled cancel button ends nothing.
    const bool hasButton = std::any_of(form.fields.begin(), form.fields.end(),
                                       [&](const ModalField& f) { return f.kind == ModalField::kButton && f.id == id; });
    if (id != 0 && id == form.cancelButton && !hasButton) run.answer = id;
}

void typeInto(HWND w, FormRun& run, uint32_t c) {
    ModalForm& form = *run.form;
    if (run.focus < 0) {
        // No field takes the key: the button whose name starts with the letter is pushed.
        for (const ModalField& f : form.fields)
            if (f.kind == ModalField::kButton && !f.text.empty() && c < 0x80 &&
                std::tolower(static_cast<unsigned char>(f.text[0])) == std::tolower(static_cast<int>(c))) {
                pushButton(w, run, f.id);
                return;
            }
        return;
    }
    ModalField& f = form.fields[static_cast<size_t>(run.focus)];
    // The character in the code page, as the dialog's texts hold it.
    if (!f.enabled || c > 0xFF) return;
    if (run.wholeSelected) f.text.clear();
    run.wholeSelected = false;
    if (f.text.size() >= 255) return;
    f.text += static_cast<char>(c);
    changedField(w, run, static_cast<size_t>(run.focus));
}

void moveFocus(FormRun& run) {
    const auto count = static_cast<int32_t>(run.form->fields.size());
    for (int32_t step = 1; step <= count; ++step) {
        const int32_t i = (run.focus + step + count) % count;
        const ModalField& f = run.form->fields[static_cast<size_t>(i)];
        if (f.kind == ModalField::kTextField && f.enabled) {
            run.focus = i;
            run.wholeSelected = true;
            return;
        }
    }
}

SysPoint pointOf(LPARAM lp) {
    return SysPoint{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
}

LRESULT formMessage(HWND w, FormRun* run, uint32_t m, WPARAM wp, LPARAM lp) {
    ModalForm& form = *run->form;
    switch (m) {
    case WM_PAINT: paint(w, *run); return 0;
    case WM_MOUSEACTIVATE:
        if (run->noActivate) return MA_NOACTIVATE;
        return DefWindowProcA(w, m, wp, lp);
    case WM_MOUSEMOVE:
        // The first move over the window tells its dialog, and has the leaving tracked.
        if (run->windowEvent && !run->mouseOver) {
            run->mouseOver = true;
            TrackMouseInfo track;
            track.flags = TME_LEAVE;
            track.window = w;
            TrackMouseEvent(&track);
            run->windowEvent(kDlgEventMouseEntered, 0);
        }
        return 0;
    case WM_MOUSELEAVE:
        if (run->windowEvent && run->mouseOver) {
            run->mouseOver = false;
            run->windowEvent(kDlgEventMouseLeft, 0);
        }
        return 0;
    case WM_ACTIVATE:
        // Made the active window (1) or no longer (0).
        if (run->windowEvent) run->windowEvent(kDlgEventWindowRaised, (wp & 0xFFFF) != 0 ? 1 : 0);
        return DefWindowProcA(w, m, wp, lp);
    case WM_MOVE:
        if (run->windowEvent) run->windowEvent(kDlgEventWindowMoved, DlgPointValue(pointOf(lp)));
        return DefWindowProcA(w, m, wp, lp);
    case WM_SIZE:
        if (SysRect bounds{}; run->windowEvent && GetWindowRect(w, &bounds))
            run->windowEvent(kDlgEventWindowBounds, reinterpret_cast<intptr_t>(&bounds));
        return DefWindowProcA(w, m, wp, lp);
    case WM_LBUTTONDOWN: {
        // A click in a floating window gives it the keys, as a modal one has them.
        if (run->entered && !run->noActivate && GetFocus() != w) {
            SetActiveWindow(w);
            SetFocus(w);
        }
        const int32_t i = fieldAt(*run, pointOf(lp));
        if (i < 0) return 0;
        ModalField& f = form.fields[static_cast<size_t>(i)];
        if (!f.enabled) return 0;
        switch (f.kind) {
        case ModalField::kButton:
            run->pressed = i;
            SetCapture(w);
            break;
        case ModalField::kTextField:
            run->focus = i;
            run->wholeSelected = false;
            break;
        case ModalField::kCheck:
            f.checked = !f.checked;
            changedField(w, *run, static_cast<size_t>(i));
            break;
        case ModalField::kChoice:
            if (f.choices.empty()) return 0;
            f.chosen = (f.chosen + 1) % static_cast<int32_t>(f.choices.size());
            changedField(w, *run, static_cast<size_t>(i));
            break;
        case ModalField::kUser: {
            // The item's handler hears the press with a port of the window current, as it
            // would in its dialog (it may follow the mouse while the button is held).
            form.pressedAt = pointOf(lp);
            DrawingPort* port = PortNewForWindow(w);
            DrawingPort* was = PortCurrent();
            PortSetCurrent(port);
            changedField(w, *run, static_cast<size_t>(i));
            PortSetCurrent(was);
            PortDispose(port);
            break;
        }
        case ModalField::kList: {
            const int32_t row = listRowAt(f, run->rects[static_cast<size_t>(i)], pointOf(lp));
            if (row < 0 || row >= static_cast<int32_t>(f.choices.size())) return 0;
            f.chosen = row;
            form.pressedAt = pointOf(lp);
            changedField(w, *run, static_cast<size_t>(i));
            break;
        }
        case ModalField::kLabel: break;
        }
        InvalidateRect(w, nullptr, true);
        return 0;
    }
    case WM_LBUTTONUP: {
        const int32_t held = run->pressed;
        if (held < 0) return 0;
        run->pressed = -1;
        ReleaseCapture();
        InvalidateRect(w, nullptr, true);
        if (fieldAt(*run, pointOf(lp)) == held) pushButton(w, *run, form.fields[static_cast<size_t>(held)].id);
        return 0;
    }
    case WM_KEYDOWN:
        if (wp == VK_RETURN && run->entered) run->entered();
        else if (wp == VK_RETURN) pushButton(w, *run, form.defaultButton);
        else if (wp == VK_ESCAPE) pushButton(w, *run, form.cancelButton);
        else if (wp == VK_TAB) moveFocus(*run);
        else if (wp == VK_BACK && run->focus >= 0) {
            ModalField& f = form.fields[static_cast<size_t>(run->focus)];
            if (!f.text.empty() && f.enabled) {
                if (run->wholeSelected) f.text.clear();
                else f.text.pop_back();
                run->wholeSelected = false;
                changedField(w, *run, static_cast<size_t>(run->focus));
            }
        }
        InvalidateRect(w, nullptr, true);
        return 0;
    case WM_MOUSEWHEEL: {
        // The wheel over a list scrolls its rows, three a notch.
        SysPoint at = pointOf(lp);
        if (!ScreenToClient(w, &at)) return 0;
        const int32_t i = fieldAt(*run, at);
        if (i < 0) return 0;
        ModalField& f = form.fields[static_cast<size_t>(i)];
        if (f.kind != ModalField::kList) return 0;
        const SysRect& r = run->rects[static_cast<size_t>(i)];
        const int32_t notches = static_cast<int16_t>(wp >> 16) / 120;
        f.firstRow = firstShownRow(f, r) - 3 * notches;
        f.firstRow = firstShownRow(f, r);
        InvalidateRect(w, nullptr, true);
        return 0;
    }
    case WM_CONTEXTMENU: {
        // The right button over a list asks for the popup of the row under the mouse.
        SysPoint screen = pointOf(lp), at = screen;
        if (!run->listPopup || !ScreenToClient(w, &at)) return 0;
        const int32_t i = fieldAt(*run, at);
        if (i < 0) return 0;
        const ModalField& f = form.fields[static_cast<size_t>(i)];
        if (f.kind != ModalField::kList || !f.enabled) return 0;
        int32_t row = listRowAt(f, run->rects[static_cast<size_t>(i)], at);
        if (row >= static_cast<int32_t>(f.choices.size())) row = -1;
        run->listPopup(static_cast<size_t>(i), row, screen);
        InvalidateRect(w, nullptr, true);
        return 0;
    }
    case WM_CHAR:
        if (wp >= 0x20 && wp != 0x7F) typeInto(w, *run, static_cast<uint32_t>(wp));
        return 0;
    case WM_CLOSE:
        // The window's close box answers as the cancel button.
        if (run->closed) run->closed();
        else run->answer = form.cancelButton;
        return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

LRESULT formProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    FormRun* run = runOf(w);
    if (!run) return DefWindowProcA(w, m, wp, lp);
    // What a message does may close the window's dialog: the window goes once the
    // message that did it has been handled, so that nothing below touches a freed run.
    ++run->busy;
    const LRESULT answer = run->dismissed ? 0 : formMessage(w, run, m, wp, lp);
    if (--run->busy == 0 && run->dismissed) {
        SetWindowLongPtrA(w, GWL_USERDATA, 0);
        KillTimer(w, 1);
        DestroyWindow(w);
        if (run->dispose) run->dispose();
    }
    return answer;
}

void registerFormClass() {
    if (WindowClass known; GetClassInfoA(0, kFormClass, &known)) return;
    WindowClass c;
    c.proc = formProc;
    c.className = kFormClass;
    RegisterClassA(&c);
}

// Where the form goes: centred over the active window, else near the screen's corner.
SysPoint formPlace(int32_t width, int32_t height) {
    SysRect over{};
    if (HWND active = GetActiveWindow(); active && GetWindowRect(active, &over))
        return SysPoint{over.left + std::max(0, (over.right - over.left - width) / 2),
                        over.top + std::max(0, (over.bottom - over.top - height) / 3)};
    return SysPoint{80, 80};
}
}  // namespace

int16_t RunModalForm(ModalForm& form, const ModalFieldChanged& changed) {
    if (!NativeWindowBackendInstalled()) return 0;
    registerFormClass();
    FormRun run{};
    run.form = &form;
    run.changed = &changed;
    layOut(run);
    const SysPoint at = form.at ? *form.at : formPlace(run.width, run.height);
    const HWND active = GetActiveWindow(), focus = GetFocus();
    const HWND w = CreateWindowExA(0, kFormClass, form.title.c_str(), WS_POPUP | WS_CAPTION, at.x, at.y, run.width,
                                   run.height, 0, 0, 0, nullptr);
    if (!w) return 0;
    SetWindowLongPtrA(w, GWL_USERDATA, reinterpret_cast<intptr_t>(&run));
    moveFocus(run);
    ShowWindow(w, SW_SHOW);
    SetActiveWindow(w);
    SetFocus(w);
    InvalidateRect(w, nullptr, true);
    NativeModalLoop(w, [&run] { return run.answer != 0; });
    SetWindowLongPtrA(w, GWL_USERDATA, 0);
    if (IsWindow(w)) DestroyWindow(w);
    // Off the screen now, before what the answer starts (a save may take a while).
    NativeWindowsSync();
    if (active && IsWindow(active)) SetActiveWindow(active);
    if (focus && IsWindow(focus)) SetFocus(focus);
    return run.answer ? run.answer : form.cancelButton;
}

AlertResponder ModalAlertResponder(std::map<int32_t, std::vector<std::string>> buttonsByAlert) {
    return [buttons = std::move(buttonsByAlert)](const AlertRecord& r) -> int16_t {
        const bool informs = r.kind == AlertKind::error || r.kind == AlertKind::fieldAlert ||
                             (r.kind == AlertKind::messageBox && r.alertId == 512);
        auto it = r.kind == AlertKind::alert ? buttons.find(r.alertId) : buttons.end();
        const std::vector<std::string> names = it != buttons.end() ? it->second
                                               : informs ? std::vector<std::string>{"OK"}
                                                         : std::vector<std::string>{"OK", "Cancel"};
        ModalForm form;
        form.title = "Galley";
        form.fields.push_back(ModalField::of(ModalField::kLabel, 0, r.text));
        for (size_t i = 0; i < names.size(); ++i)
            form.fields.push_back(ModalField::of(ModalField::kButton, static_cast<int16_t>(i + 1), names[i]));
        form.cancelButton = names.size() >= 2 ? 2 : 1;
        const int16_t answer = RunModalForm(form);
        return answer ? answer : form.cancelButton;
    };
}

int32_t ModalPopupMenu(HMENU menu, SysPoint at) {
    // One button a row under the other, the disabled rows greyed and separators left out;
    // the answer is the row's item number, none (0) when the window is closed or Escape.
    ModalForm form;
    form.title = "Galley";
    form.at = at;
    const int32_t count = MenuCount(menu);
    int32_t y = kGap;
    for (int32_t item = 1; item <= count; ++item) {
        const uint32_t style = MenuGetItemStyle(menu, item);
        if (style & kMenuItemSeparator) continue;
        std::string text;
        MenuGetItemText(menu, item, &text);
        ModalField f = ModalField::of(ModalField::kButton, static_cast<int16_t>(item), text);
        f.enabled = !(style & kMenuItemDisabled);
        f.place = SysRect{kGap, y, kGap + 2 * kMinButtonWidth, y + kButtonHeight};
        y += kButtonHeight + 2;
        form.fields.push_back(std::move(f));
    }
    if (form.fields.empty()) return 0;
    form.defaultButton = 0;
    form.cancelButton = static_cast<int16_t>(std::min<int32_t>(count + 1, INT16_MAX));
    const int16_t answer = RunModalForm(form);
    return answer > 0 && answer <= count ? answer : 0;
}

namespace {
// The panes of the dialog out of sight: the pages of pane areas that show another page.
std::set<const DialogPane*> hiddenPanes(const DialogRecord& dialog) {
    std::set<const DialogPane*> hidden;
    for (const auto& [number, item] : dialog.items())
        if (item.kind == DlgItemKind::paneArea)
            for (size_t p = 0; p < item.panes.size(); ++p)
                if (static_cast<int32_t>(p) != item.shownPane) hidden.insert(item.panes[p]);
    // A pane inside a hidden one is hidden with it.
    for (const auto& [number, item] : dialog.items())
        if (item.kind == DlgItemKind::paneArea && hidden.count(item.owner))
            hidden.insert(item.panes.begin(), item.panes.end());
    return hidden;
}

int32_t firstSelected(const DialogItem& item) {
    for (size_t r = 0; r < item.rows.size(); ++r)
        if (item.rows[r].selected) return static_cast<int32_t>(r);
    return -1;
}

// What a popup shows for the menu attached to it when the menu stands for a choice made
// elsewhere (the first-entry mode): its first entry with text, a swatch entry before it
// having none. Empty for the other modes, where the popup shows its own chosen row.
std::string popupFace(HMENU menu) {
    if (MenuGetMode(menu) != kMenuModeFirstEntry) return {};
    std::string text;
    for (int32_t entry = 1; entry <= MenuCount(menu); ++entry)
        if (MenuGetItemText(menu, entry, &text) && !text.empty()) return text;
    return {};
}

// The form of what the dialog's items show now; each field's place in `owners`.
// The name of a pane area's page in the choice of pages: its own title, else its number.
std::string pageName(const DialogRecord& dialog, const DialogItem& area, size_t page) {
    const auto it = dialog.pageTitles.find(area.panes[page]);
    return it != dialog.pageTitles.end() ? it->second : "Page " + std::to_string(page + 1);
}

// A pane area of several pages shows one at a time: a choice of its pages, first in the
// window, picks the page shown (`pageChoices` marks the fields that are such choices).
// A modeless dialog gets no OK and Cancel of its own: it stays until it is closed.
void formOfDialog(const DialogRecord& dialog, ModalForm* form, std::vector<DialogPane*>* owners,
                  std::vector<bool>* pageChoices, bool modeless) {
    form->title = dialog.title.empty() ? std::string("Galley") : dialog.title;
    // A list rebuilt from its dialog keeps the scroll the user gave it.
    std::vector<std::pair<int16_t, int32_t>> scrolled;
    for (const ModalField& f : form->fields)
        if (f.kind == ModalField::kList && f.firstRow > 0) scrolled.emplace_back(f.id, f.firstRow);
    form->fields.clear();
    const IntRect bounds = dialog.bounds;
    form->width = std::max(0, bounds.right - bounds.left);
    form->height = std::max(0, bounds.bottom - bounds.top);
    owners->clear();
    pageChoices->clear();
    const std::set<const DialogPane*> hidden = hiddenPanes(dialog);
    for (const auto& [number, item] : dialog.items()) {
        if (item.kind != DlgItemKind::paneArea || item.panes.size() < 2 || (item.state & kItemHidden) ||
            hidden.count(item.owner))
            continue;
        ModalField f = ModalField::of(ModalField::kChoice, number, "Pane");
        for (size_t p = 0; p < item.panes.size(); ++p) f.choices.push_back(pageName(dialog, item, p));
        f.chosen = item.shownPane;
        if (dialog.pageChoiceInArea && item.rect.right > item.rect.left)
            f.place = SysRect{item.rect.left + kMargin, item.rect.top + kPageChoiceTop, item.rect.right - kMargin,
                              item.rect.top + kPageChoiceTop + kFieldHeight};
        form->fields.push_back(std::move(f));
        owners->push_back(item.owner);
        pageChoices->push_back(true);
    }
    bool hasOk = false, hasCancel = false;
    for (const auto& [number, item] : dialog.items()) {
        if ((item.state & kItemHidden) || hidden.count(item.owner)) continue;
        ModalField f;
        f.id = number;
        f.enabled = !(item.state & kItemDisabled) || (item.state & kItemEnabled);
        f.text = item.text;
        const IntRect r = item.rect;
        f.place = SysRect{r.left, r.top, r.right, r.bottom};
        switch (item.kind) {
        case DlgItemKind::label: f.kind = ModalField::kLabel; break;
        case DlgItemKind::text:
        case DlgItemKind::numeric: f.kind = ModalField::kTextField; break;
        case DlgItemKind::checkBox:
            f.kind = ModalField::kCheck;
            f.checked = item.value != 0;
            break;
        case DlgItemKind::popup:
        case DlgItemKind::list:
            f.kind = item.kind == DlgItemKind::popup ? ModalField::kChoice : ModalField::kList;
            f.text.clear();
            for (const DialogRow& row : item.rows) f.choices.push_back(row.text);
            f.chosen = item.kind == DlgItemKind::popup ? item.value : firstSelected(item);
            f.ownerDrawn = item.kind == DlgItemKind::list && item.rowDrawer;
            f.rowHeight = f.ownerDrawn ? item.rowHeight : 0;
            for (const auto& [id, first] : scrolled)
                if (id == number && item.kind == DlgItemKind::list) f.firstRow = first;
            if (item.popupMenu) {
                // An item with a menu attached is a popup whose face that menu gives: its
                // chosen row, or in the first-entry mode the menu's first entry of text.
                f.kind = ModalField::kChoice;
                f.ownerDrawn = false;
                f.rowHeight = 0;
                f.face = popupFace(item.popupMenu);
            }
            break;
        case DlgItemKind::button:
            f.kind = ModalField::kButton;
            if (f.text.empty()) f.text = number == 1 ? "OK" : number == 2 ? "Cancel" : "Button " + std::to_string(number);
            hasOk = hasOk || number == 1;
            hasCancel = hasCancel || number == 2;
            break;
        case DlgItemKind::user:
            if (!item.userHandler || emptyRect(f.place)) continue;
            f.kind = ModalField::kUser;
            break;
        default: continue;  // pane areas draw nothing here
        }
        if (f.kind == ModalField::kLabel && f.text.empty()) continue;
        form->fields.push_back(std::move(f));
        owners->push_back(item.owner);
        pageChoices->push_back(false);
    }
    if (modeless) return;
    if (!hasCancel) {
        form->fields.push_back(ModalField::of(ModalField::kButton, 2, "Cancel"));
        owners->push_back(dialog.main());
        pageChoices->push_back(false);
    }
    if (!hasOk) {
        form->fields.push_back(ModalField::of(ModalField::kButton, 1, "OK"));
        owners->push_back(dialog.main());
        pageChoices->push_back(false);
    }
}
}  // namespace

namespace {
// Feeds the form's changes to the dialog's handlers as the item hit a person's action
// gives, and shows what they left; a dialog closed by its handlers (*gone) is not read.
ModalFieldChanged dialogFieldChanged(DialogRecord& dialog, std::vector<DialogPane*>& owners,
                                     std::vector<bool>& pageChoices, bool modeless, const bool* gone) {
    return [&dialog, &owners, &pageChoices, modeless, gone](ModalForm& f, size_t index) -> int16_t {
        const ModalField field = f.fields[index];
        dialog.endRequest = 0;
        {
            // The item is the one of its own pane, whose number other panes may share.
            DlgPaneScope scope(owners[index]);
            if (pageChoices[index]) DlgSetPane(field.id, field.chosen);
            else switch (field.kind) {
            case ModalField::kTextField: DlgTypeText(field.id, field.text); break;
            case ModalField::kCheck:
            case ModalField::kButton: DlgClickItem(field.id); break;
            case ModalField::kChoice: DlgChooseRow(field.id, field.chosen); break;
            // The row is chosen, and the list's handler hears the drag while the button stays down.
            case ModalField::kList: DlgDragRow(field.id, field.chosen); break;
            case ModalField::kUser: DlgSendUserItemEvent(field.id, kUserItemMouseDown, f.pressedAt); break;
            case ModalField::kLabel: break;
            }
        }
        if (gone && *gone) return 0;
        // The handlers may have changed what the dialog shows.
        formOfDialog(dialog, &f, &owners, &pageChoices, modeless);
        return modeless ? 0 : dialog.endRequest;
    };
}

std::function<void(size_t)> dialogUserDrawer(const ModalForm& form, const std::vector<DialogPane*>& owners) {
    return [&form, &owners](size_t index) {
        DlgPaneScope scope(owners[index]);
        DlgSendUserItemEvent(form.fields[index].id, kUserItemDraw);
    };
}

// An owner-drawn list's rows go to their owner as draw item messages.
std::function<void(size_t, int32_t, const SysRect&, HDC)> dialogRowDrawer(const ModalForm& form,
                                                                          const std::vector<DialogPane*>& owners) {
    return [&form, &owners](size_t index, int32_t row, const SysRect& rect, HDC dc) {
        DlgPaneScope scope(owners[index]);
        DlgListDrawRow(form.fields[index].id, row, dc, rect, kOwnerDrawEntire, false);
    };
}
}  // namespace

int16_t RunDialogWindow(DialogRecord& dialog) {
    ModalForm form;
    std::vector<DialogPane*> owners;
    std::vector<bool> pageChoices;
    formOfDialog(dialog, &form, &owners, &pageChoices, false);
    const ModalFieldChanged changed = dialogFieldChanged(dialog, owners, pageChoices, false, nullptr);
    form.drawUser = dialogUserDrawer(form, owners);
    form.drawRow = dialogRowDrawer(form, owners);
    return RunModalForm(form, changed);
}

namespace {
// A modeless dialog's window: its form, kept in step with the dialog.
struct ModelessWindow {
    DialogRecord* dialog = nullptr;
    ModalForm form;
    std::vector<DialogPane*> owners;
    std::vector<bool> pageChoices;
    ModalFieldChanged changed;
    FormRun run{};
    HWND window = 0;
    uint32_t focusRequests = 0;  // the dialog's requests to move the focus, followed so far
    // The size limits its dialog answered (kDlgEventSizeLimits): the least width and
    // height, then the greatest; all 0 when it gave none.
    int32_t sizeLimits[4] = {};
    bool limited() const { return sizeLimits[0] > 0 || sizeLimits[1] > 0 || sizeLimits[2] > 0 || sizeLimits[3] > 0; }
};
std::map<const DialogRecord*, ModelessWindow*> gModeless;
// Where the window of each dialog id was last, so that it opens there again.
std::map<int16_t, SysPoint> gModelessPlaces;
// How often an open window looks again at what its dialog shows (a change of the current
// item, say, made elsewhere).
constexpr uint32_t kModelessRefreshMillis = 100;

DialogWindowScope gModelessScope;
DialogWindowPlaces gKeptPlaces;

void inModelessScope(const std::function<void()>& run) {
    if (gModelessScope) gModelessScope(run);
    else run();
}

// The inside of a window whose dialog gave size limits: the form's size within them, but
// never less than the form needs (a greatest size that would hide fields gives way).
SysPoint limitedSize(const ModelessWindow& m) {
    const auto within = [](int32_t need, int32_t least, int32_t most) {
        int32_t v = need;
        if (most > 0) v = std::min(v, most);
        return std::max({v, least, need});
    };
    return SysPoint{within(m.run.width, m.sizeLimits[0], m.sizeLimits[2]),
                    within(m.run.height, m.sizeLimits[1], m.sizeLimits[3])};
}

void refreshModeless(ModelessWindow& m) {
    formOfDialog(*m.dialog, &m.form, &m.owners, &m.pageChoices, true);
    const int32_t focus = m.run.focus;
    layOut(m.run);
    // A form that came to need more room (another page of a pane area shown, say) grows
    // its window; one whose dialog gave size limits follows the form both ways, within
    // them. A strip's owner gives it its size.
    if (SysRect client{}, outer{}; m.dialog->windowKind != kDialogWindowStrip && GetClientRect(m.window, &client) &&
                                   GetWindowRect(m.window, &outer)) {
        const SysPoint want = m.limited() ? limitedSize(m)
                                          : SysPoint{std::max(m.run.width, client.right), std::max(m.run.height, client.bottom)};
        const int32_t frameW = (outer.right - outer.left) - client.right, frameH = (outer.bottom - outer.top) - client.bottom;
        if (want.x != client.right || want.y != client.bottom)
            SetWindowPos(m.window, 0, 0, 0, want.x + frameW, want.y + frameH, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (focus >= static_cast<int32_t>(m.form.fields.size()) ||
        (focus >= 0 && m.form.fields[static_cast<size_t>(focus)].kind != ModalField::kTextField))
        m.run.focus = -1;
    if (m.run.pressed >= static_cast<int32_t>(m.form.fields.size())) m.run.pressed = -1;
    // A field the dialog gave the focus to takes the keys, its text selected.
    if (m.dialog->focusRequests != m.focusRequests) {
        m.focusRequests = m.dialog->focusRequests;
        for (size_t i = 0; i < m.form.fields.size(); ++i) {
            const ModalField& f = m.form.fields[i];
            if (f.kind != ModalField::kTextField || f.id != m.dialog->focusItem || m.owners[i] != m.dialog->focusOwner)
                continue;
            m.run.focus = static_cast<int32_t>(i);
            m.run.wholeSelected = true;
            SetActiveWindow(m.window);
            SetFocus(m.window);
            break;
        }
    }
    InvalidateRect(m.window, nullptr, false);
}

void refreshTimer(HWND w, uint32_t, uintptr_t, uint32_t) {
    for (auto& [dialog, m] : gModeless)
        if (m->window == w && !m->run.dismissed && m->run.busy == 0 && m->run.pressed < 0) refreshModeless(*m);
}

// Where a window first opens: against the right edge of the active window, just below its
// menu bar, so that it hides none of the menus the window draws under their titles (left
// of its client area when the window is too narrow to hold it beside them).
SysPoint modelessPlace(int16_t dialogId, int32_t width) {
    if (auto it = gModelessPlaces.find(dialogId); it != gModelessPlaces.end()) return it->second;
    if (SysPoint kept{}; gKeptPlaces.load && gKeptPlaces.load(dialogId, &kept)) return kept;
    SysRect client{};
    SysPoint origin{0, 0};
    if (HWND active = GetActiveWindow(); active && GetClientRect(active, &client) && ClientToScreen(active, &origin))
        return SysPoint{origin.x + std::max<int32_t>(0, client.right - width), origin.y + kMenuBarWindowHeight};
    return SysPoint{80, 80};
}
}  // namespace

void ShowDialogWindow(DialogRecord& dialog) {
    if (!NativeWindowBackendInstalled() || gModeless.count(&dialog)) return;
    registerFormClass();
    auto* m = new ModelessWindow;
    m->dialog = &dialog;
    m->focusRequests = dialog.focusRequests;
    formOfDialog(dialog, &m->form, &m->owners, &m->pageChoices, true);
    // Its buttons are the dialog's own: none ends anything.
    m->form.defaultButton = m->form.cancelButton = 0;
    m->changed = [fieldChanged = dialogFieldChanged(dialog, m->owners, m->pageChoices, true, &m->run.dismissed)](
                     ModalForm& f, size_t index) {
        int16_t answer = 0;
        inModelessScope([&] { answer = fieldChanged(f, index); });
        return answer;
    };
    m->form.drawUser = [draw = dialogUserDrawer(m->form, m->owners)](size_t index) {
        inModelessScope([&] { draw(index); });
    };
    m->form.drawRow = [draw = dialogRowDrawer(m->form, m->owners)](size_t index, int32_t row, const SysRect& rect,
                                                                   HDC dc) {
        inModelessScope([&] { draw(index, row, rect, dc); });
    };
    m->run.form = &m->form;
    m->run.changed = &m->changed;
    DialogRecord* d = &dialog;
    m->run.entered = [d] {
        inModelessScope([d] {
            DialogEvent e;
            e.code = kDlgEventEnter;
            d->deliver(e);
        });
    };
    // The close box closes it as the palette's own command does.
    m->run.closed = [d] {
        inModelessScope([d] {
            if (PaletteCloseDialog(d)) return;
            DialogEvent e;
            e.code = kDlgEventClosing;
            d->deliver(e);
            DlgClose(d);
        });
    };
    m->run.listPopup = [m, d](size_t index, int32_t row, SysPoint at) {
        const int16_t id = m->form.fields[index].id;
        DialogPane* owner = m->owners[index];
        inModelessScope([&] {
            DlgPaneScope scope(owner);
            DlgPopUpListRow(id, row, at);
        });
        if (!m->run.dismissed && gModeless.count(d)) refreshModeless(*m);
    };
    if (dialog.windowEvents) m->run.windowEvent = [d](uint32_t code, intptr_t value) {
        inModelessScope([&] {
            DialogEvent e;
            e.code = code;
            e.value = value;
            d->deliver(e);
        });
    };
    const bool strip = dialog.windowKind == kDialogWindowStrip;
    m->run.noActivate = strip;
    m->run.dispose = [m] { delete m; };
    layOut(m->run);
    if (m->run.windowEvent && !strip) {
        m->run.windowEvent(kDlgEventSizeLimits, reinterpret_cast<intptr_t>(m->sizeLimits));
        if (m->limited()) {
            const SysPoint size = limitedSize(*m);
            m->run.width = size.x, m->run.height = size.y;
        }
    }
    const SysPoint at = modelessPlace(dialog.id(), m->run.width);
    const HWND active = GetActiveWindow();
    // Owned by the window the person works in (its top-level one), it floats above it.
    HWND owner = active;
    while (owner && GetParent(owner)) owner = GetParent(owner);
    m->window = CreateWindowExA(0, kFormClass, m->form.title.c_str(), strip ? WS_POPUP : WS_POPUP | WS_CAPTION, at.x, at.y,
                                m->run.width, m->run.height, owner, 0, 0, nullptr);
    if (!m->window) {
        delete m;
        return;
    }
    gModeless[&dialog] = m;
    SetWindowLongPtrA(m->window, GWL_USERDATA, reinterpret_cast<intptr_t>(&m->run));
    SetTimer(m->window, 1, kModelessRefreshMillis, refreshTimer);
    ShowWindow(m->window, SW_SHOW);
    // A palette floats beside the window the person works in, which keeps the keys.
    if (active && IsWindow(active)) SetActiveWindow(active);
    InvalidateRect(m->window, nullptr, true);
    if (m->run.windowEvent) m->run.windowEvent(kDlgEventWindowMade, 0);
}

void SetDialogWindowScope(DialogWindowScope scope) { gModelessScope = std::move(scope); }

void SetDialogWindowPlaces(DialogWindowPlaces places) { gKeptPlaces = std::move(places); }

void HideDialogWindow(DialogRecord& dialog) {
    auto it = gModeless.find(&dialog);
    if (it == gModeless.end()) return;
    ModelessWindow* m = it->second;
    gModeless.erase(it);
    SysRect at{};
    if (GetWindowRect(m->window, &at)) {
        gModelessPlaces[dialog.id()] = SysPoint{at.left, at.top};
        if (gKeptPlaces.save) gKeptPlaces.save(dialog.id(), SysPoint{at.left, at.top});
    }
    m->run.dismissed = true;
    if (m->run.busy > 0) return;  // its message handler takes it down when done
    SetWindowLongPtrA(m->window, GWL_USERDATA, 0);
    KillTimer(m->window, 1);
    if (IsWindow(m->window)) DestroyWindow(m->window);
    delete m;
}

void HideDialogWindows() {
    while (!gModeless.empty()) HideDialogWindow(*gModeless.begin()->second->dialog);
}

bool DialogWindowItemRect(const DialogRecord* dialog, int16_t item, SysRect* out) {
    auto it = gModeless.find(dialog);
    if (it == gModeless.end() || !out) return false;
    const ModelessWindow& m = *it->second;
    for (size_t i = 0; i < m.form.fields.size() && i < m.run.rects.size(); ++i)
        if (m.form.fields[i].id == item && !m.pageChoices[i]) {
            *out = m.run.rects[i];
            return true;
        }
    return false;
}

HWND DialogWindowOf(const DialogRecord* dialog) {
    auto it = gModeless.find(dialog);
    return it == gModeless.end() ? 0 : it->second->window;
}

bool MoveDialogWindow(const DialogRecord* dialog, const SysRect& screen) {
    auto it = gModeless.find(dialog);
    if (it == gModeless.end() || screen.right <= screen.left || screen.bottom <= screen.top) return false;
    return SetWindowPos(it->second->window, 0, screen.left, screen.top, screen.right - screen.left,
                        screen.bottom - screen.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

DialogRecord* DialogOfWindow(HWND window) {
    if (!window) return nullptr;
    for (const auto& [dialog, shown] : gModeless)
        if (shown->window == window) return const_cast<DialogRecord*>(dialog);
    return nullptr;
}

bool ModalFileDialog(bool save, const std::string& prompt, const std::string& suffix, const std::string& folder,
                     std::string* chosen) {
    ModalForm form;
    form.title = save ? "Save" : "Open";
    form.fields.push_back(ModalField::of(ModalField::kLabel, 0, prompt.empty() ? std::string(save ? "Save as:" : "Open:") : prompt));
    std::string start = folder;
    if (!start.empty() && start.back() != '/') start += '/';
    // A save offers the name the caller gives (in the folder unless it is a path), else
    // "Untitled".
    const std::string offered = chosen && !chosen->empty() ? *chosen : "Untitled" + suffix;
    form.fields.push_back(
        ModalField::of(ModalField::kTextField, 3, !save ? start : offered.front() == '/' ? offered : start + offered));
    form.fields.push_back(ModalField::of(ModalField::kButton, 2, "Cancel"));
    form.fields.push_back(ModalField::of(ModalField::kButton, 1, save ? "Save" : "Open"));
    if (RunModalForm(form) != 1) return false;
    if (chosen) *chosen = form.fields[1].text;
    return true;
}

HDC DialogUserFieldDc() { return gUserFieldDc; }
