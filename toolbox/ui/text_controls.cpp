/*
 * Runs four small window classes, each through a procedure that answers the messages it knows and
 * leaves the rest to common() or DefWindowProcA. What a control needs beyond its window text sits
 * in one ControlState per window, in a shared map from which common() drops the entry at
 * WM_NCDESTROY. In an edit field, WM_KEYDOWN hands Control combinations to editKey(), while
 * WM_CHAR types and deletes; typing, cutting and pasting go through replaceSelection(), which
 * records the undo step. The current text is not kept here but read back through textOf().
 */
#include "toolbox/ui/text_controls.h"

#include <algorithm>
#include <map>
#include <string>

#include "toolbox/clipboard.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/window_controls.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {

constexpr ColorRef kFieldColour = 0xFFFFFF, kTextColour = 0x000000, kFaceColour = 0xC0C0C0;
constexpr ColorRef kBarColour = 0x3070C0;
// Two pixels clear the sunken frame of an edit field: EDGE_SUNKEN has an outer and an inner ring,
// each one pixel wide.
constexpr int32_t kTextInset = 2;

struct ControlState {
    uint32_t buttonState = 0;          // buttons: the pushed bit
    // Character offsets with selStart <= selEnd; equal values are a caret with nothing selected.
    int32_t selStart = 0, selEnd = 0;   // edit fields
    std::string undoText;               // edit fields: the text before the last change (Control+Z)
    // The selection that belongs to undoText and is put back with it.
    int32_t undoStart = 0, undoEnd = 0;
    bool canUndo = false;
    int32_t low = 0, high = 100, pos = 0;  // progress bars
    uint32_t font = 0;
};
// An entry appears at first use through operator[], so a control needs no set-up message. std::map
// keeps a reference to an entry valid while others are added, which lets editProc() and
// progressProc() hold one while they handle a message, until WM_NCDESTROY erases it.
std::map<HWND, ControlState>& states() {
    static std::map<HWND, ControlState> s;
    return s;
}

// Yields at most 1023 characters, as the last byte of the buffer is for the closing zero.
std::string textOf(HWND w) {
    char buffer[1024] = {};
    GetWindowTextA(w, buffer, sizeof buffer);
    return buffer;
}

void paintText(HWND w, ColorRef background, bool frame) {
    PaintInfo paint{};
    HDC dc = BeginPaint(w, &paint);
    if (!dc) return;
    SysRect r{};
    GetClientRect(w, &r);
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    if (frame) {
        SysRect edge = r;
        DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    }
    const std::string text = textOf(w);
    SetBkMode(dc, kBkTransparent);
    SetTextColor(dc, IsWindowEnabled(w) ? kTextColour : 0x808080);
    TextOutA(dc, kTextInset, kTextInset, text.c_str(), static_cast<int32_t>(text.size()));
    EndPaint(w, &paint);
}

LRESULT common(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_SETFONT: states()[w].font = static_cast<uint32_t>(wp); return 0;
    case WM_GETFONT: return states()[w].font;
    // The state goes first, then the break lets DefWindowProcA see the message too. Callers that
    // hold a reference to the state must not use it after this.
    case WM_NCDESTROY: states().erase(w); break;
    default: break;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// Control held without Alt (Control with Alt types characters on some keyboards).
bool controlHeld() { return GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0; }

// The block is one byte longer than the text for the closing zero, so "abc" takes 4 bytes. False
// means the text did not reach the clipboard, and a cut then leaves the field as it was.
bool putTextOnClipboard(const std::string& text) {
    Handle data;
    if (HandleNewInto(&data, static_cast<int32_t>(text.size() + 1)) != noErr) return false;
    std::copy(text.begin(), text.end(), HandleAs<char>(data));
    HandleAs<char>(data)[text.size()] = 0;
    return ClipboardPutOnly(kClipText, data);
}

// The clipboard's text up to its first zero or line end (a field holds one line); never
// past the data's own size.
std::string clipboardText() {
    std::string text;
    if (!OpenClipboard(0)) return text;
    // Byte text is preferred. The 16-bit form is read only without it, and there a unit of 0x100
    // or more becomes '?', one character for each unit.
    if (Handle data = GetClipboardData(kClipText)) {
        const char* p = HandleAs<char>(data);
        for (int32_t i = 0, n = HandleSize(data); i < n && p[i] && p[i] != '\r' && p[i] != '\n'; ++i) text += p[i];
    } else if (Handle wide = GetClipboardData(kClipUnicodeText)) {
        const auto* p = HandleAs<uint16_t>(wide);
        for (int32_t i = 0, n = HandleSize(wide) / 2; i < n && p[i] && p[i] != '\r' && p[i] != '\n'; ++i)
            text += p[i] < 0x100 ? static_cast<char>(p[i]) : '?';
    }
    // Reached on each path that opened the clipboard; the early return above is for a failed open
    // only.
    CloseClipboard();
    return text;
}

// Replaces the selection by `with`, keeping what was there for Control+Z.
void replaceSelection(HWND w, ControlState& s, std::string text, size_t start, size_t end, const std::string& with) {
    // Text and selection are saved before anything changes, so that they describe the same moment.
    s.undoText = text;
    s.undoStart = s.selStart;
    s.undoEnd = s.selEnd;
    text.replace(start, end - start, with);
    SetWindowTextA(w, text.c_str());
    // Set after SetWindowTextA on purpose: the WM_SETTEXT case of editProc() clears canUndo and
    // moves the selection to the end, which would otherwise overwrite these values. The caret
    // lands behind the new text: replacing 2 to 4 of "abcdef" by "X" gives "abXef" with the caret
    // at 3.
    s.canUndo = true;
    s.selStart = s.selEnd = static_cast<int32_t>(start + with.size());
}

// The edit keys: Control with A selects all, C copies, X cuts, V pastes, Z undoes the
// last change (and a second Z takes that back). False for any other key.
bool editKey(HWND w, ControlState& s, int vk) {
    std::string text = textOf(w);
    // Both offsets are limited to the text just read, since substr and replace throw for a start
    // past the end.
    const auto start = static_cast<size_t>(std::min<int32_t>(s.selStart, static_cast<int32_t>(text.size())));
    const auto end = static_cast<size_t>(std::min<int32_t>(s.selEnd, static_cast<int32_t>(text.size())));
    switch (vk) {
    case 'A':
        s.selStart = 0;
        s.selEnd = static_cast<int32_t>(text.size());
        InvalidateRect(w, nullptr, true);
        return true;
    case 'C':
    case 'X':
        // A cut deletes only once the copy is on the clipboard. Without a selection, C and X leave
        // both clipboard and field alone but still count as handled.
        if (start != end && putTextOnClipboard(text.substr(start, end - start)) && vk == 'X')
            replaceSelection(w, s, text, start, end, {});
        return true;
    case 'V': {
        const std::string pasted = clipboardText();
        // With nothing to paste and nothing selected the field is not touched, so the earlier undo
        // step survives. Empty text over a selection deletes the selection.
        if (!pasted.empty() || start != end) replaceSelection(w, s, text, start, end, pasted);
        return true;
    }
    case 'Z':
        if (s.canUndo) {
            // Undo swaps the present text and selection with the saved ones. After typing "b"
            // behind "a", the first Z shows "a" and saves "ab" with the caret at 2; the second
            // shows "ab" again. The saved values are copied out first because the next lines
            // overwrite them.
            const std::string before = s.undoText;
            const int32_t from = s.undoStart, to = s.undoEnd;
            s.undoText = text;
            s.undoStart = s.selStart;
            s.undoEnd = s.selEnd;
            SetWindowTextA(w, before.c_str());
            // Set again after SetWindowTextA, as in replaceSelection(), or the second Z would find
            // nothing to take back.
            s.canUndo = true;
            s.selStart = from;
            s.selEnd = to;
        }
        return true;
    default: return false;
    }
}

LRESULT editProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    ControlState& s = states()[w];
    switch (m) {
    case WM_PAINT: paintText(w, kFieldColour, true); return 0;
    case EM_SETSEL: {
        const auto length = static_cast<int32_t>(textOf(w).size());
        const auto start = static_cast<int32_t>(wp), end = static_cast<int32_t>(lp);
        // A negative offset stands for the end of the text, and larger ones are cut to its length.
        // With 5 characters, (0, -1) selects 0 to 5, and (7, 2) becomes (5, 2) and is then swapped
        // to 2 to 5.
        s.selStart = start < 0 ? length : std::min(start, length);
        s.selEnd = end < 0 ? length : std::min(end, length);
        if (s.selEnd < s.selStart) std::swap(s.selStart, s.selEnd);
        return 0;
    }
    // The end goes in the upper 16 bits and the start in the lower: 3 to 7 is 0x00070003.
    // EditGetSelection() takes it apart again.
    case EM_GETSEL: return static_cast<LRESULT>((s.selEnd << 16) | (s.selStart & 0xFFFF));
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcA(w, m, wp, lp);
        s.selStart = s.selEnd = static_cast<int32_t>(textOf(w).size());
        s.canUndo = false;  // a text set from outside has nothing to undo
        InvalidateRect(w, nullptr, true);
        return r;
    }
    case WM_LBUTTONDOWN: SetFocus(w); return 0;
    case WM_KEYDOWN:
        // Keys that editKey() does not know go on to the default handling.
        if (controlHeld() && editKey(w, s, static_cast<int>(wp))) return 0;
        return common(w, m, wp, lp);
    case WM_CHAR: {
        std::string text = textOf(w);
        const auto start = static_cast<size_t>(std::min<int32_t>(s.selStart, static_cast<int32_t>(text.size())));
        const auto end = static_cast<size_t>(std::min<int32_t>(s.selEnd, static_cast<int32_t>(text.size())));
        const auto c = static_cast<unsigned char>(wp);
        // With Control a key is an edit key (handled as it went down) or nothing.
        if (controlHeld()) return 0;
        // Backspace deletes the selection or, without one, the character before the caret; at
        // offset 0 it does nothing. Other codes below 0x20 are dropped.
        if (c == VK_BACK) {
            if (start != end) replaceSelection(w, s, text, start, end, {});
            else if (start > 0) replaceSelection(w, s, text, start - 1, start, {});
        } else if (c >= 0x20) {
            replaceSelection(w, s, text, start, end, std::string(1, static_cast<char>(c)));
        }
        return 0;
    }
    default: return common(w, m, wp, lp);
    }
}

LRESULT staticProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        paintText(w, kFaceColour, false);
        return 0;
    }
    if (m == WM_SETTEXT) InvalidateRect(w, nullptr, true);
    return common(w, m, wp, lp);
}

LRESULT buttonProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == BM_GETSTATE) return states()[w].buttonState;
    if (m == BM_SETSTATE) {
        uint32_t& state = states()[w].buttonState;
        // Only the pushed bit changes; other bits of the state stay.
        state = wp ? state | BST_PUSHED : state & ~BST_PUSHED;
        return 0;
    }
    if (m == WM_PAINT) {
        PaintInfo paint{};
        HDC dc = BeginPaint(w, &paint);
        if (!dc) return 0;
        SysRect r{};
        GetClientRect(w, &r);
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        EndPaint(w, &paint);
        return 0;
    }
    return common(w, m, wp, lp);
}

LRESULT progressProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    ControlState& s = states()[w];
    switch (m) {
    case PBM_SETRANGE:
        // Both limits come in one lParam as signed 16-bit halves, the low one below: 0x00C80032 is
        // 50 to 200, and a half of 0xFFFF is -1.
        s.low = static_cast<int16_t>(lp & 0xFFFF);
        s.high = static_cast<int16_t>((lp >> 16) & 0xFFFF);
        return 0;
    case PBM_SETPOS: {
        const int32_t old = s.pos;
        // std::clamp needs a lower limit no greater than the upper, so a reversed range is treated
        // as holding only its low value.
        s.pos = std::clamp(static_cast<int32_t>(wp), s.low, std::max(s.low, s.high));
        InvalidateRect(w, nullptr, false);
        return old;
    }
    case PBM_GETPOS: return s.pos;
    case WM_PAINT: {
        PaintInfo paint{};
        HDC dc = BeginPaint(w, &paint);
        if (!dc) return 0;
        SysRect r{};
        GetClientRect(w, &r);
        HBRUSH field = CreateSolidBrush(kFieldColour), bar = CreateSolidBrush(kBarColour);
        FillRect(dc, &r, field);
        // At least 1, so that an empty range does not divide by zero. The product below is 64-bit
        // so that it cannot overflow. In a bar 120 pixels wide with range 0 to 200, position 50
        // fills 120 * 50 / 200 = 30 pixels.
        const int64_t span = std::max(s.high - s.low, 1);
        SysRect done = r;
        done.right = static_cast<int32_t>(r.left + (int64_t{r.right} - r.left) * (s.pos - s.low) / span);
        FillRect(dc, &done, bar);
        DeleteObject(field);
        DeleteObject(bar);
        EndPaint(w, &paint);
        return 0;
    }
    default: return common(w, m, wp, lp);
    }
}

}  // namespace

void TextControlsRegisterClasses() {
    RegisterSystemClass(kEditClassName, editProc);
    RegisterSystemClass(kStaticClassName, staticProc);
    RegisterSystemClass(kButtonClassName, buttonProc);
    RegisterSystemClass(kProgressClassName, progressProc);
}

// Either pointer may be null when the caller wants just one end. Each offset has 16 bits in the
// packed answer.
void EditGetSelection(HWND edit, int32_t* start, int32_t* end) {
    const auto packed = static_cast<uint32_t>(SendMessageA(edit, EM_GETSEL, 0, 0));
    if (start) *start = static_cast<int32_t>(packed & 0xFFFF);
    if (end) *end = static_cast<int32_t>(packed >> 16);
}

int32_t ProgressPosition(HWND bar) { return static_cast<int32_t>(SendMessageA(bar, PBM_GETPOS, 0, 0)); }
