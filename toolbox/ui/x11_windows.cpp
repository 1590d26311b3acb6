#include "toolbox/ui/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "toolbox/drop_data.h"
#include "toolbox/ui/drop_targets.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/x11_selection.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {
// Window coordinates and sizes are held to what the toolbox's 16-bit message points and
// its rasters carry.
constexpr int32_t kCoordinateLimit = 32767;
constexpr int32_t kMaxSide = 16384;

int32_t bounded(int64_t v, int32_t low, int32_t high) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, low, high));
}

// The toolbox's bits for the X state's modifier or button bits.
struct StateBit { unsigned int x; uint8_t ours; };
constexpr StateBit kModifierBits[] = {{ShiftMask, kModShift}, {ControlMask, kModControl}, {Mod1Mask, kModAlt}};
constexpr StateBit kButtonBits[] = {{Button1Mask, kButtonLeft}, {Button2Mask, kButtonMiddle}, {Button3Mask, kButtonRight}};

template <size_t N>
uint8_t bitsOfState(unsigned int state, const StateBit (&bits)[N]) {
    uint8_t out = 0;
    for (const StateBit& b : bits)
        if (state & b.x) out |= b.ours;
    return out;
}
uint8_t modifiersOfState(unsigned int state) { return bitsOfState(state, kModifierBits); }
uint8_t buttonsOfState(unsigned int state) { return bitsOfState(state, kButtonBits); }

uint8_t modifierOfKeysym(unsigned long keysym) {
    switch (keysym) {
    case XK_Shift_L: case XK_Shift_R: return kModShift;
    case XK_Control_L: case XK_Control_R: return kModControl;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return kModAlt;
    default: return 0;
    }
}
}  // namespace

int VirtualKeyOfKeysym(unsigned long k) {
    if (k >= XK_a && k <= XK_z) return static_cast<int>('A' + (k - XK_a));
    if (k >= XK_A && k <= XK_Z) return static_cast<int>(k);
    if (k >= XK_0 && k <= XK_9) return static_cast<int>(k);
    if (k >= XK_F1 && k <= XK_F24) return VK_F1 + static_cast<int>(k - XK_F1);
    if (k >= XK_KP_0 && k <= XK_KP_9) return VK_NUMPAD0 + static_cast<int>(k - XK_KP_0);
    struct Pair { unsigned long keysym; int vk; };
    static constexpr Pair kKeys[] = {
        {XK_BackSpace, VK_BACK}, {XK_Tab, VK_TAB}, {XK_ISO_Left_Tab, VK_TAB}, {XK_Return, VK_RETURN},
        {XK_KP_Enter, VK_RETURN}, {XK_Escape, VK_ESCAPE}, {XK_space, VK_SPACE}, {XK_Prior, VK_PRIOR},
        {XK_Next, VK_NEXT}, {XK_End, VK_END}, {XK_Home, VK_HOME}, {XK_Left, VK_LEFT}, {XK_Up, VK_UP},
        {XK_Right, VK_RIGHT}, {XK_Down, VK_DOWN}, {XK_Insert, VK_INSERT}, {XK_Delete, VK_DELETE},
        // The keypad without Num Lock: its keys move as the arrows and the page keys do.
        {XK_KP_Prior, VK_PRIOR}, {XK_KP_Next, VK_NEXT}, {XK_KP_End, VK_END}, {XK_KP_Home, VK_HOME},
        {XK_KP_Left, VK_LEFT}, {XK_KP_Up, VK_UP}, {XK_KP_Right, VK_RIGHT}, {XK_KP_Down, VK_DOWN},
        {XK_KP_Insert, VK_INSERT}, {XK_KP_Delete, VK_DELETE}, {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Add, VK_ADD},
        {XK_KP_Subtract, VK_SUBTRACT}, {XK_KP_Decimal, VK_DECIMAL}, {XK_KP_Divide, VK_DIVIDE},
        {XK_semicolon, VK_OEM_1}, {XK_equal, VK_OEM_PLUS}, {XK_comma, VK_OEM_COMMA}, {XK_minus, VK_OEM_MINUS},
        {XK_period, VK_OEM_PERIOD}, {XK_slash, VK_OEM_2}, {XK_grave, VK_OEM_3}, {XK_bracketleft, VK_OEM_4},
        {XK_backslash, VK_OEM_5}, {XK_bracketright, VK_OEM_6}, {XK_apostrophe, VK_OEM_7},
    };
    for (const Pair& p : kKeys)
        if (p.keysym == k) return p.vk;
    return 0;
}

uint32_t CharacterOfKeysym(unsigned long k) {
    // Latin-1 symbols are their characters; 0x01000000 + U stands for any other one.
    if ((k >= 0x20 && k <= 0x7E) || (k >= 0xA0 && k <= 0xFF)) return static_cast<uint32_t>(k);
    if (k >= 0x01000100 && k <= 0x0110FFFF) return static_cast<uint32_t>(k - 0x01000000);
    switch (k) {
    case XK_BackSpace: return 0x08;
    case XK_Tab: case XK_ISO_Left_Tab: return 0x09;
    case XK_Return: case XK_KP_Enter: return 0x0D;
    case XK_Escape: return 0x1B;
    case XK_EuroSign: return 0x20AC;
    default: break;
    }
    if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<uint32_t>('0' + (k - XK_KP_0));
    // The keypad's other typing keys, and the older symbols of the characters the program's
    // code page holds beyond Latin-1 (keyboard maps still give these rather than 0x01000000 + U).
    struct Pair { unsigned long keysym; uint32_t character; };
    static constexpr Pair kCharacters[] = {
        {XK_KP_Space, ' '}, {XK_KP_Multiply, '*'}, {XK_KP_Add, '+'}, {XK_KP_Subtract, '-'},
        {XK_KP_Decimal, '.'}, {XK_KP_Divide, '/'}, {XK_KP_Equal, '='},
        {0x01A9, 0x0160}, {0x01B9, 0x0161}, {0x01AE, 0x017D}, {0x01BE, 0x017E},  // S, s, Z, z with caron
        {0x13BC, 0x0152}, {0x13BD, 0x0153}, {0x13BE, 0x0178},                    // OE, oe, Y diaeresis
        {0x08F6, 0x0192},                                                        // f with hook
        {0x0AA9, 0x2014}, {0x0AAA, 0x2013}, {0x0AAE, 0x2026}, {0x0AC9, 0x2122},  // dashes, ellipsis, TM
        {0x0AD0, 0x2018}, {0x0AD1, 0x2019}, {0x0AD2, 0x201C}, {0x0AD3, 0x201D},  // quotation marks
        {0x0AFD, 0x201A}, {0x0AFE, 0x201E}, {0x0AD5, 0x2030},                    // low quotes, per mille
        {0x0AF1, 0x2020}, {0x0AF2, 0x2021},                                      // daggers
    };
    for (const Pair& p : kCharacters)
        if (p.keysym == k) return p.character;
    return 0;
}

X11Outcome X11EventTranslator::translate(const XEvent& e, const SysRect& screen, unsigned long baseKeysym,
                                         unsigned long typedKeysym) {
    X11Outcome out;
    auto place = [&](int x, int y) {
        state_.point = SysPoint{bounded(int64_t{screen.left} + x, -kCoordinateLimit, kCoordinateLimit),
                                bounded(int64_t{screen.top} + y, -kCoordinateLimit, kCoordinateLimit)};
    };
    // An entry types and turns the wheel only for the event that made it.
    state_.wheel = 0;
    state_.typed = 0;
    switch (e.type) {
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent& b = e.xbutton;
        place(b.x, b.y);
        state_.modifiers = modifiersOfState(b.state);
        state_.buttons = buttonsOfState(b.state);
        const bool press = e.type == ButtonPress;
        uint8_t bit = 0;
        switch (b.button) {
        case Button1: bit = kButtonLeft; break;
        case Button2: bit = kButtonMiddle; break;
        case Button3: bit = kButtonRight; break;
        case Button4: state_.wheel = press ? 120 : 0; break;  // away from the user
        case Button5: state_.wheel = press ? -120 : 0; break;
        default: break;                                     // sideways wheel and extra buttons
        }
        if (press) state_.buttons |= bit;
        else state_.buttons &= static_cast<uint8_t>(~bit);
        // A wheel button's release changes nothing.
        if (!bit && !state_.wheel) return out;
        out.kind = X11Outcome::kInput;
        break;
    }
    case MotionNotify:
        place(e.xmotion.x, e.xmotion.y);
        state_.modifiers = modifiersOfState(e.xmotion.state);
        state_.buttons = buttonsOfState(e.xmotion.state);
        out.kind = X11Outcome::kInput;
        break;
    case LeaveNotify:
        // The pointer went off the window (not for a grab): where it went is a move too,
        // so that the window that tracks the mouse's leaving hears of it even when the
        // pointer is over none of ours now.
        if (e.xcrossing.mode != NotifyNormal) return out;
        place(e.xcrossing.x, e.xcrossing.y);
        state_.modifiers = modifiersOfState(e.xcrossing.state);
        state_.buttons = buttonsOfState(e.xcrossing.state);
        out.kind = X11Outcome::kInput;
        break;
    case KeyPress:
    case KeyRelease: {
        const bool press = e.type == KeyPress;
        state_.modifiers = modifiersOfState(e.xkey.state);
        if (uint8_t m = modifierOfKeysym(baseKeysym)) {
            if (press) state_.modifiers |= m;
            else state_.modifiers &= static_cast<uint8_t>(~m);
            out.kind = X11Outcome::kInput;
            break;
        }
        // A keypad key is what Num Lock makes it: a digit, or an arrow or page key.
        const bool keypad = baseKeysym >= XK_KP_Space && baseKeysym <= XK_KP_Equal;
        const int vk = VirtualKeyOfKeysym(keypad && typedKeysym ? typedKeysym : baseKeysym);
        if (!vk) return out;
        const auto key = static_cast<uint8_t>(vk);
        auto& keys = state_.keys;
        auto at = std::find(keys.begin(), keys.end(), key);
        if (press) {
            if (at == keys.end() && keys.size() < kMaxHeldKeys) keys.push_back(key);
            state_.typed = CharacterOfKeysym(typedKeysym ? typedKeysym : baseKeysym);
            // Control with a letter types the letter's control code, which text fields
            // leave alone, as the system does: Control+C copies and types no "c".
            const uint32_t letter = state_.typed | 0x20;
            if ((state_.modifiers & (kModControl | kModAlt)) == kModControl && letter >= 'a' && letter <= 'z')
                state_.typed = letter & 0x1F;
        } else if (at != keys.end()) {
            keys.erase(at);
        }
        out.kind = X11Outcome::kInput;
        break;
    }
    case FocusOut:
        // Keys released while another window had the focus would stay held.
        state_.keys.clear();
        state_.modifiers = 0;
        out.kind = X11Outcome::kInput;
        break;
    case FocusIn: out.kind = X11Outcome::kActivate; break;
    case Expose:
        if (e.xexpose.count == 0) out.kind = X11Outcome::kExpose;
        break;
    case ConfigureNotify: {
        // Only the server's own report of a new size counts: a window manager sends its
        // copies for moves alone, and any other client could send one with any size.
        if (e.xconfigure.send_event) break;
        const int32_t w = bounded(e.xconfigure.width, 1, kMaxSide), h = bounded(e.xconfigure.height, 1, kMaxSide);
        if (w == screen.right - screen.left && h == screen.bottom - screen.top) break;
        out.kind = X11Outcome::kResize;
        out.screen = SysRect{screen.left, screen.top, screen.left + w, screen.top + h};
        break;
    }
    case ClientMessage: {
        const XClientMessageEvent& c = e.xclient;
        if (c.message_type == protocols_ && c.format == 32 && static_cast<unsigned long>(c.data.l[0]) == delete_)
            out.kind = X11Outcome::kClose;
        break;
    }
    default: break;
    }
    if (out.kind == X11Outcome::kInput) out.input = state_;
    return out;
}

X11DragMessage readDragMessage(const XEvent& e, const X11DragAtoms& atoms) {
    X11DragMessage m;
    if (e.type != ClientMessage || e.xclient.format != 32) return m;
    const XClientMessageEvent& c = e.xclient;
    const auto word = [&](int i) { return static_cast<unsigned long>(c.data.l[i]); };
    m.source = word(0);
    if (!m.source) return m;
    if (c.message_type == atoms.enter) {
        m.kind = X11DragMessage::kEnter;
        m.version = static_cast<int32_t>((word(1) >> 24) & 0xFF);
        m.typeList = (word(1) & 1) != 0;
        for (int i = 0; i < 3; ++i) m.types[i] = word(2 + i);
    } else if (c.message_type == atoms.position) {
        m.kind = X11DragMessage::kPosition;
        // Two 16-bit coordinates of the root window.
        m.root = SysPoint{static_cast<int16_t>((word(2) >> 16) & 0xFFFF), static_cast<int16_t>(word(2) & 0xFFFF)};
        m.time = word(3);
        m.action = word(4);
    } else if (c.message_type == atoms.leave) {
        m.kind = X11DragMessage::kLeave;
    } else if (c.message_type == atoms.drop) {
        m.kind = X11DragMessage::kDrop;
        m.time = word(2);
    }
    return m;
}

struct X11WindowSystem::Impl : ClipboardSystemLink, DragSourceBackend {
    Display* display = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    Atom protocols = 0, deleteWindow = 0;
    struct Native {
        Window window = 0;
        GC gc = nullptr;
        Colormap colormap = 0;
        // The sizes the program asked of the server that it has not reported yet, oldest
        // first: a report of one of them is the program's own, no resize.
        std::vector<std::pair<int, int>> sizesGiven;
        // The size the server last reported and the place last given: the same place and
        // size given again changes nothing, so the server never reports it.
        std::pair<int, int> sizeReported;
        std::array<int, 4> placeGiven{};
    };
    // One state of mouse and keys for all windows: a key held while the mouse moves into
    // another window stays held.
    std::unique_ptr<X11EventTranslator> translator;
    std::map<HWND, Native> windows;
    std::map<Window, HWND> byNative;

    HWND toolboxWindowOf(Window w) const {
        auto it = byNative.find(w);
        return it == byNative.end() ? 0 : it->second;
    }
    void handle(XEvent& e);

    // The selections: a window of the program's own that owns CLIPBOARD while the program's
    // clipboard is the system's, and receives the data it asks of other clients.
    Window selectionWindow = 0;
    Atom clipboard = 0, targets = 0, utf8 = 0, textUtf8 = 0, textPlain = 0, png = 0, incr = 0, transfer = 0;
    Time lastTime = CurrentTime;  // of the last input, for the requests that need a time
    Atom timestamp = 0;
    Time claimTime = CurrentTime;  // when the program took the clipboard
    Window broughtOwner = 0;       // whose data were brought in last,
    unsigned long broughtSince = 0;  // and the time it took the clipboard (0: unknown)
    void claim() override;
    void bringIn() override;
    void answerRequest(const XSelectionRequestEvent& request);
    // Answers larger than a piece go out in pieces (INCR), each when the requestor took the last.
    static constexpr size_t kServedPiece = 256 * 1024, kMaxOutgoing = 4;
    struct Outgoing {
        Window requestor;
        Atom property, type;
        std::vector<uint8_t> bytes;
        size_t sent;
        std::chrono::steady_clock::time_point lastPiece;
    };
    std::vector<Outgoing> outgoing;
    void sendPiece(const XPropertyEvent& e);
    void pruneOutgoing();
    // The data of the selection in the target, in 8-bit pieces (32-bit for atoms), within
    // the bounds of time and size; false when refused, too large, or not answered in time.
    bool fetch(Atom selection, Atom target, Time time, int wantFormat, std::vector<uint8_t>* out);
    bool waitForEvent(Bool (*match)(Display*, XEvent*, XPointer), XPointer arg, XEvent* out,
                      std::chrono::steady_clock::time_point until);

    // Drags from other clients (XDND) over the program's windows.
    X11DragAtoms dragAtoms;
    Atom xdndAware = 0, xdndStatus = 0, xdndFinished = 0, xdndSelection = 0, xdndTypeList = 0, xdndCopy = 0,
         uriList = 0;
    struct Drag {
        Window source = 0, over = 0;  // the source; the program's window it is over
        int32_t version = 0;
        std::vector<Atom> types;
        bool fetched = false;  // the data were asked for (at the first position)
        std::unique_ptr<DroppedItemsData> data;
        HWND targetWindow = 0;  // the window whose target took part; 0 none
        uint32_t effect = kDropEffectNone;
        SysPoint point{};
    } drag;
    void dragMessage(const X11DragMessage& m, Window over, HWND window);
    void sendToSource(Atom type, Window over, long l1, long l2, long l3, long l4);
    void sendXdnd(Window to, Atom type, long l0, long l1, long l2, long l3, long l4);
    void leaveTarget();
    void endDrag();
    uint32_t dragKeys() const;

    // Drags out of the program (the XDND source): the forms offered while one runs, each a
    // MIME type with its bytes (none: no drag out), served from XdndSelection.
    HRESULT runDrag(OleDataObject* data, DropSource* source, uint32_t allowedEffects, uint32_t* effect) override;
    std::vector<std::pair<Atom, std::vector<uint8_t>>> dragOffer;
    bool draggingOut = false;  // the loop reads the events itself
    Atom xdndMove = 0, xdndLink = 0, wmf = 0;
    // The XdndAware window under a point of the root (0 for none) and the version it speaks.
    Window awareWindowAt(int x, int y, int32_t* version);
};

namespace {
// X reports a failed request through this handler; the default one ends the process. A
// failure here leaves that window's picture unshown and the program running.
int ignoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

std::unique_ptr<X11WindowSystem> X11WindowSystem::connect(const char* displayName, std::string* error) {
    Display* d = XOpenDisplay(displayName);
    if (!d) {
        if (error) *error = "cannot open the X display" + std::string(displayName ? std::string(" ") + displayName : "");
        return nullptr;
    }
    XSetErrorHandler(ignoreXError);
    XVisualInfo want{};
    want.screen = DefaultScreen(d);
    want.depth = 24;
    want.c_class = TrueColor;
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(d, VisualScreenMask | VisualDepthMask | VisualClassMask, &want, &count);
    Visual* visual = nullptr;
    for (int i = 0; found && i < count; ++i)
        if (found[i].red_mask == 0xFF0000 && found[i].green_mask == 0xFF00 && found[i].blue_mask == 0xFF) {
            visual = found[i].visual;
            break;
        }
    if (found) XFree(found);
    if (!visual || ImageByteOrder(d) != LSBFirst) {
        if (error) *error = "the X display has no 24-bit true-colour visual in the program's pixel order";
        XCloseDisplay(d);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->display = d;
    impl->visual = visual;
    impl->depth = 24;
    impl->protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    impl->deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    impl->translator = std::make_unique<X11EventTranslator>(impl->protocols, impl->deleteWindow);
    Impl& s = *impl;
    const std::pair<Atom*, const char*> named[] = {
        {&s.clipboard, "CLIPBOARD"}, {&s.targets, "TARGETS"}, {&s.utf8, "UTF8_STRING"},
        {&s.textUtf8, "text/plain;charset=utf-8"}, {&s.textPlain, "text/plain"}, {&s.png, "image/png"},
        {&s.incr, "INCR"}, {&s.timestamp, "TIMESTAMP"}, {&s.transfer, "GALLEY_SELECTION"}, {&s.dragAtoms.enter, "XdndEnter"},
        {&s.dragAtoms.position, "XdndPosition"}, {&s.dragAtoms.leave, "XdndLeave"}, {&s.dragAtoms.drop, "XdndDrop"},
        {&s.xdndAware, "XdndAware"}, {&s.xdndStatus, "XdndStatus"}, {&s.xdndFinished, "XdndFinished"},
        {&s.xdndSelection, "XdndSelection"}, {&s.xdndTypeList, "XdndTypeList"}, {&s.xdndCopy, "XdndActionCopy"},
        {&s.uriList, "text/uri-list"}, {&s.xdndMove, "XdndActionMove"}, {&s.xdndLink, "XdndActionLink"},
        {&s.wmf, "image/wmf"},
    };
    for (const auto& [field, name] : named) *field = XInternAtom(d, name, False);
    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    s.selectionWindow = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                      CWEventMask, &a);
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(std::move(impl)));
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11WindowSystem::~X11WindowSystem() {
    std::vector<HWND> open;
    for (auto& [w, n] : impl_->windows) open.push_back(w);
    for (HWND w : open) close(w);
    if (impl_->selectionWindow) XDestroyWindow(impl_->display, impl_->selectionWindow);
    XCloseDisplay(impl_->display);
}

bool X11WindowSystem::open(HWND window, const SysRect& screen, const char* title) {
    Impl& s = *impl_;
    if (s.windows.count(window)) return true;
    const int x = bounded(screen.left, -kCoordinateLimit, kCoordinateLimit);
    const int y = bounded(screen.top, -kCoordinateLimit, kCoordinateLimit);
    const auto w = static_cast<unsigned>(bounded(int64_t{screen.right} - screen.left, 1, kMaxSide));
    const auto h = static_cast<unsigned>(bounded(int64_t{screen.bottom} - screen.top, 1, kMaxSide));
    XSetWindowAttributes a{};
    a.background_pixel = 0xFFFFFF;
    a.border_pixel = 0;
    a.colormap = XCreateColormap(s.display, DefaultRootWindow(s.display), s.visual, AllocNone);
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                   KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
    // A popup without a caption (a list that drops down) lies where the program puts it,
    // undecorated: the window manager leaves it alone.
    const auto style = static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE));
    a.override_redirect = (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION;
    Window native = XCreateWindow(s.display, DefaultRootWindow(s.display), x, y, w, h, 0, s.depth, InputOutput,
                                  s.visual, CWBackPixel | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect,
                                  &a);
    if (!native) return false;
    XStoreName(s.display, native, title ? title : "");
    Atom protocols[] = {s.deleteWindow};
    XSetWMProtocols(s.display, native, protocols, 1);
    // Drags from other clients may end here.
    const long version = kXdndVersion;
    XChangeProperty(s.display, native, s.xdndAware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XSizeHints hints{};
    hints.flags = PPosition | PSize;
    hints.x = x;
    hints.y = y;
    hints.width = static_cast<int>(w);
    hints.height = static_cast<int>(h);
    XSetWMNormalHints(s.display, native, &hints);
    // A window with an owner (a palette) is kept above it by the window manager.
    if (auto owner = s.windows.find(GetWindow(window, GW_OWNER)); owner != s.windows.end())
        XSetTransientForHint(s.display, native, owner->second.window);
    XMapWindow(s.display, native);
    GC gc = XCreateGC(s.display, native, 0, nullptr);
    s.windows.emplace(window, Impl::Native{native, gc, a.colormap, {}, {static_cast<int>(w), static_cast<int>(h)}, {x, y, static_cast<int>(w), static_cast<int>(h)}});
    s.byNative[native] = window;
    XFlush(s.display);
    return true;
}

void X11WindowSystem::close(HWND window) {
    Impl& s = *impl_;
    auto it = s.windows.find(window);
    if (it == s.windows.end()) return;
    if (s.drag.over == it->second.window) s.endDrag();
    XFreeGC(s.display, it->second.gc);
    XDestroyWindow(s.display, it->second.window);
    XFreeColormap(s.display, it->second.colormap);
    s.byNative.erase(it->second.window);
    s.windows.erase(it);
    XFlush(s.display);
}

void X11WindowSystem::place(HWND window, const SysRect& screen) {
    Impl& s = *impl_;
    auto it = s.windows.find(window);
    if (it == s.windows.end()) return;
    const int width = static_cast<int>(bounded(int64_t{screen.right} - screen.left, 1, kMaxSide));
    const int height = static_cast<int>(bounded(int64_t{screen.bottom} - screen.top, 1, kMaxSide));
    std::vector<std::pair<int, int>>& given = it->second.sizesGiven;
    // A server that never reports keeps the list short: the oldest are forgotten.
    // A size the window has (or will have) already brings no report: kept, it would take a
    // user's later resize back to it for the program's own.
    const std::pair<int, int> size{width, height};
    const std::array<int, 4> place{bounded(screen.left, -kCoordinateLimit, kCoordinateLimit),
                                   bounded(screen.top, -kCoordinateLimit, kCoordinateLimit), width, height};
    const bool unchanged =
        place == it->second.placeGiven && size == (given.empty() ? it->second.sizeReported : given.back());
    it->second.placeGiven = place;
    if (!unchanged) {
        if (given.size() >= 32) given.erase(given.begin());
        given.push_back(size);
    }
    XMoveResizeWindow(s.display, it->second.window, bounded(screen.left, -kCoordinateLimit, kCoordinateLimit),
                      bounded(screen.top, -kCoordinateLimit, kCoordinateLimit),
                      static_cast<unsigned>(bounded(int64_t{screen.right} - screen.left, 1, kMaxSide)),
                      static_cast<unsigned>(bounded(int64_t{screen.bottom} - screen.top, 1, kMaxSide)));
    XFlush(s.display);
}

void X11WindowSystem::retitle(HWND window, const char* title) {
    Impl& s = *impl_;
    auto it = s.windows.find(window);
    if (it == s.windows.end()) return;
    XStoreName(s.display, it->second.window, title ? title : "");
    XFlush(s.display);
}

void X11WindowSystem::present(HWND window, const Raster& picture, const SysRect& dirty) {
    Impl& s = *impl_;
    auto it = s.windows.find(window);
    if (it == s.windows.end() || !picture.valid() || picture.depth() != 32 || picture.bottomUp()) return;
    const int32_t left = std::clamp(dirty.left, 0, picture.width()), right = std::clamp(dirty.right, 0, picture.width());
    const int32_t top = std::clamp(dirty.top, 0, picture.height()), bottom = std::clamp(dirty.bottom, 0, picture.height());
    if (left >= right || top >= bottom) return;
    // The picture's 32-bit x8r8g8b8 rows are the visual's own pixels; the image only lends
    // them to the request, so it is taken apart without freeing them.
    XImage* image = XCreateImage(s.display, s.visual, static_cast<unsigned>(s.depth), ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(picture.bits())),
                                 static_cast<unsigned>(picture.width()), static_cast<unsigned>(picture.height()), 32,
                                 picture.rowBytes());
    if (!image) return;
    XPutImage(s.display, it->second.window, it->second.gc, image, left, top, left, top,
              static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
    image->data = nullptr;
    XDestroyImage(image);
    XFlush(s.display);
}

void X11WindowSystem::Impl::handle(XEvent& e) {
    // A new keyboard map (another layout chosen) is read again before the next key.
    if (e.type == MappingNotify) {
        XRefreshKeyboardMapping(&e.xmapping);
        return;
    }
    // The server's times of real input only: an event another client sent may carry any.
    if (!e.xany.send_event) {
        switch (e.type) {
        case ButtonPress: case ButtonRelease: lastTime = e.xbutton.time; break;
        case KeyPress: case KeyRelease: lastTime = e.xkey.time; break;
        case MotionNotify: lastTime = e.xmotion.time; break;
        default: break;
        }
    }
    if (e.type == SelectionRequest) {
        answerRequest(e.xselectionrequest);
        return;
    }
    if (e.type == PropertyNotify && !outgoing.empty() && e.xproperty.window != selectionWindow) {
        sendPiece(e.xproperty);
        return;
    }
    HWND window = toolboxWindowOf(e.xany.window);
    auto it = windows.find(window);
    if (!window || it == windows.end() || !IsWindow(window)) return;
    if (e.type == ClientMessage) {
        const X11DragMessage m = readDragMessage(e, dragAtoms);
        if (m.kind != X11DragMessage::kNone) {
            dragMessage(m, it->second.window, window);
            return;
        }
    }
    SysRect screen;
    GetWindowRect(window, &screen);
    if (e.type == ConfigureNotify) {
        // A window manager moves a window that has a caption: where it lies is asked of the
        // server (the event's own numbers are the frame's, or another client's), so that the
        // program places what it opens beside it, and the window again where it was.
        int rootX = 0, rootY = 0;
        Window child = 0;
        // A report of a place the program gave the window itself is no move: the program
        // may have moved it on since.
        if (XTranslateCoordinates(display, it->second.window, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child)) {
            NativeWindowLiesAt(window, SysPoint{rootX, rootY});
            GetWindowRect(window, &screen);
        }
    }
    unsigned long base = 0, typed = 0;
    if (e.type == KeyPress || e.type == KeyRelease) {
        base = XLookupKeysym(&e.xkey, 0);
        KeySym sym = NoSymbol;
        char text[16];
        XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
        typed = sym;
    }
    // The server reports the sizes the program gave in turn: such a report is no resize by
    // anyone else (the program may have sized the window on since, not yet given to the
    // server), and taking it would put the window back to the older size.
    bool ownSize = false;
    if (e.type == ConfigureNotify && !e.xconfigure.send_event) {
        std::vector<std::pair<int, int>>& given = it->second.sizesGiven;
        it->second.sizeReported = {e.xconfigure.width, e.xconfigure.height};
        const auto at = std::find(given.begin(), given.end(), it->second.sizeReported);
        if (at != given.end()) {
            ownSize = true;
            given.erase(given.begin(), std::next(at));
        }
    }
    const X11Outcome o = ownSize ? X11Outcome{} : translator->translate(e, screen, base, typed);
    switch (o.kind) {
    case X11Outcome::kInput: InputAppendNow(o.input); break;
    case X11Outcome::kResize: NativeWindowConfigured(window, o.screen); break;
    case X11Outcome::kExpose: NativeWindowExposed(window); break;
    case X11Outcome::kActivate:
        if (GetActiveWindow() != window) SetActiveWindow(window);
        break;
    case X11Outcome::kClose: PostMessageA(window, WM_CLOSE, 0, 0); break;
    case X11Outcome::kNothing: break;
    }
}

void X11WindowSystem::readEvents(int32_t waitMillis) {
    Impl& s = *impl_;
    if (s.draggingOut) return;
    if (waitMillis > 0 && XPending(s.display) == 0) {
        pollfd p{ConnectionNumber(s.display), POLLIN, 0};
        ::poll(&p, 1, waitMillis);
    }
    // A bounded batch: a server that floods the program still lets it paint.
    for (int32_t n = 0; n < 1000 && XPending(s.display) > 0; ++n) {
        XEvent e;
        XNextEvent(s.display, &e);
        s.handle(e);
    }
}

ClipboardSystemLink* X11WindowSystem::clipboardLink() { return impl_.get(); }

// ---- The clipboard ----

namespace {
struct SelectionWait {
    Window window;
    Atom selection, target;  // target None: an answer for any
};
Bool isSelectionNotify(Display*, XEvent* e, XPointer arg) {
    const auto* w = reinterpret_cast<const SelectionWait*>(arg);
    return e->type == SelectionNotify && e->xselection.requestor == w->window && e->xselection.selection == w->selection &&
           (w->target == None || e->xselection.target == w->target);
}
struct PropertyWait {
    Window window;
    Atom property;
};
Bool isNewProperty(Display*, XEvent* e, XPointer arg) {
    const auto* w = reinterpret_cast<const PropertyWait*>(arg);
    return e->type == PropertyNotify && e->xproperty.window == w->window && e->xproperty.atom == w->property &&
           e->xproperty.state == PropertyNewValue;
}

// The bytes of a property's items as Xlib hands them (format 32 items are longs).
size_t bytesOfItems(unsigned long items, int format) {
    return format == 8 ? items : format == 16 ? items * sizeof(short) : items * sizeof(long);
}
}  // namespace

bool X11WindowSystem::Impl::waitForEvent(Bool (*match)(Display*, XEvent*, XPointer), XPointer arg, XEvent* out,
                                         std::chrono::steady_clock::time_point until) {
    // Events of other kinds stay queued for the loop.
    for (;;) {
        if (XCheckIfEvent(display, out, match, arg)) return true;
        // Rounded up: the wait ends at its time, not up to a millisecond before it.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 50)));
    }
}

bool X11WindowSystem::Impl::fetch(Atom selection, Atom target, Time time, int wantFormat, std::vector<uint8_t>* out) {
    out->clear();
    const auto start = std::chrono::steady_clock::now();
    const auto wholeUntil = start + std::chrono::milliseconds(5 * kSelectionWaitMillis);
    auto pieceUntil = [&] {
        return std::min(wholeUntil, std::chrono::steady_clock::now() + std::chrono::milliseconds(kSelectionWaitMillis));
    };
    XEvent e;
    // Answers to earlier requests that came after their wait ended are passed over: taken
    // for this one, every later request would read the answer of the one before.
    SelectionWait stale{selectionWindow, selection, None};
    XSync(display, False);
    while (XCheckIfEvent(display, &e, isSelectionNotify, reinterpret_cast<XPointer>(&stale))) {
    }
    XDeleteProperty(display, selectionWindow, transfer);
    XConvertSelection(display, selection, target, transfer, selectionWindow, time);
    XFlush(display);
    SelectionWait wait{selectionWindow, selection, target};
    if (!waitForEvent(isSelectionNotify, reinterpret_cast<XPointer>(&wait), &e, pieceUntil())) return false;
    if (e.xselection.property == None) return false;
    // Reads (and deletes) the property whole: one piece at most the bound.
    auto readPiece = [&](Atom* type, int* format, std::vector<uint8_t>* piece) {
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const long longs = static_cast<long>(kMaxSelectionBytes / 4);
        const int status = XGetWindowProperty(display, selectionWindow, transfer, 0, longs, True, AnyPropertyType,
                                              type, format, &items, &after, &data);
        if (status != Success) return false;
        bool fits = after == 0 && (*format == 8 || *format == 16 || *format == 32);
        if (fits && data) piece->assign(data, data + bytesOfItems(items, *format));
        if (data) XFree(data);
        return fits;
    };
    Atom type = None;
    int format = 0;
    std::vector<uint8_t> piece;
    if (!readPiece(&type, &format, &piece)) return false;
    if (type != incr) {
        if (format != wantFormat) return false;
        *out = std::move(piece);
        return true;
    }
    // A large transfer comes in pieces: each put as the property after the last was
    // deleted, an empty one last. Its announced size is not trusted.
    PropertyWait pw{selectionWindow, transfer};
    unsigned long items = 0, after = 0;
    unsigned char* probe = nullptr;
    for (;;) {
        XFlush(display);
        if (!waitForEvent(isNewProperty, reinterpret_cast<XPointer>(&pw), &e, pieceUntil())) return false;
        // The owner's putting of INCR itself was news too: a property gone since is none.
        if (XGetWindowProperty(display, selectionWindow, transfer, 0, 0, False, AnyPropertyType, &type, &format,
                               &items, &after, &probe) == Success && probe)
            XFree(probe);
        if (type == None) continue;
        if (!readPiece(&type, &format, &piece) || format != wantFormat) return false;
        if (piece.empty()) return true;
        if (out->size() + piece.size() > kMaxSelectionBytes) {
            out->clear();
            return false;
        }
        out->insert(out->end(), piece.begin(), piece.end());
    }
}

void X11WindowSystem::Impl::claim() {
    claimTime = lastTime;
    XSetSelectionOwner(display, clipboard, selectionWindow, lastTime);
    // The server refuses a time before another client took the clipboard: the copy is
    // offered as of now then, or the next read would replace it by that client's data.
    if (XGetSelectionOwner(display, clipboard) != selectionWindow) {
        claimTime = CurrentTime;
        XSetSelectionOwner(display, clipboard, selectionWindow, CurrentTime);
    }
    XFlush(display);
}

void X11WindowSystem::Impl::bringIn() {
    const Window owner = XGetSelectionOwner(display, clipboard);
    if (owner == None || owner == selectionWindow) return;
    std::vector<uint8_t> bytes;
    // The owner's time of taking the clipboard tells data brought in already: those stay
    // while the store still holds them (each menu that looks at the clipboard would
    // otherwise fetch a large picture again).
    unsigned long since = 0;
    const auto asked = std::chrono::steady_clock::now();
    if (fetch(clipboard, timestamp, lastTime, 32, &bytes) && bytes.size() >= sizeof(long))
        std::memcpy(&since, bytes.data(), sizeof since);
    // An owner that let the first question wait it out is asked nothing more.
    if (!since && std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(kSelectionWaitMillis)) {
        broughtOwner = 0;
        ClipboardTakeForeign({});
        return;
    }
    if (since && owner == broughtOwner && since == broughtSince && GetClipboardOwner() == kForeignClipboardOwner)
        return;
    broughtOwner = owner;
    broughtSince = since;
    std::vector<Atom> offered;
    if (fetch(clipboard, targets, lastTime, 32, &bytes))
        offered = atomsOfProperty(bytes.data(), bytes.size() / sizeof(long), 32);
    auto offers = [&](Atom a) { return std::find(offered.begin(), offered.end(), a) != offered.end(); };
    std::vector<std::pair<uint32_t, Handle>> data;
    for (Atom text : {utf8, textUtf8}) {
        if (!offers(text) || !fetch(clipboard, text, lastTime, 8, &bytes)) continue;
        const std::u16string characters = textOfUtf8(bytes.data(), bytes.size());
        if (Handle h = HandleNewClear(static_cast<int32_t>((characters.size() + 1) * sizeof(char16_t)))) {
            std::memcpy(*h, characters.data(), characters.size() * sizeof(char16_t));
            data.emplace_back(kClipUnicodeText, h);
        }
        break;
    }
    if (offers(png) && fetch(clipboard, png, lastTime, 8, &bytes))
        if (Handle dib = dibOfPng(bytes.data(), bytes.size())) data.emplace_back(kClipDib, dib);
    // Another program holds the clipboard: what it offers replaces the program's own data,
    // even none the program can read.
    if (!ClipboardTakeForeign(data))
        for (auto& [format, h] : data) HandleDispose(h);
}

void X11WindowSystem::Impl::pruneOutgoing() {
    const auto now = std::chrono::steady_clock::now();
    // A requestor that stopped taking pieces is given up.
    std::erase_if(outgoing, [&](const Outgoing& o) {
        return now - o.lastPiece > std::chrono::milliseconds(5 * kSelectionWaitMillis);
    });
}

void X11WindowSystem::Impl::sendPiece(const XPropertyEvent& e) {
    pruneOutgoing();
    const auto now = std::chrono::steady_clock::now();
    if (e.state != PropertyDelete) return;
    auto it = std::find_if(outgoing.begin(), outgoing.end(),
                           [&](const Outgoing& o) { return o.requestor == e.window && o.property == e.atom; });
    if (it == outgoing.end()) return;
    const size_t n = std::min(kServedPiece, it->bytes.size() - it->sent);
    XChangeProperty(display, it->requestor, it->property, it->type, 8, PropModeReplace, it->bytes.data() + it->sent,
                    static_cast<int>(n));
    it->sent += n;
    it->lastPiece = now;
    if (n == 0) {
        XSelectInput(display, it->requestor, NoEventMask);
        outgoing.erase(it);
    }
    XFlush(display);
}

void X11WindowSystem::Impl::answerRequest(const XSelectionRequestEvent& r) {
    pruneOutgoing();
    XSelectionEvent answer{};
    answer.type = SelectionNotify;
    answer.display = display;
    answer.requestor = r.requestor;
    answer.selection = r.selection;
    answer.target = r.target;
    answer.time = r.time;
    answer.property = None;
    // An old client names no property: the target is the property then.
    const Atom property = r.property == None ? r.target : r.property;
    // A request naming one of the program's own windows can only be forged (the program never
    // asks itself): answering it would write there and take over that window's events.
    const bool forged = r.requestor == selectionWindow || toolboxWindowOf(r.requestor);
    const bool ours = !forged && r.selection == clipboard && r.owner == selectionWindow &&
                      XGetSelectionOwner(display, clipboard) == selectionWindow;
    // The data of a drag out, while it runs.
    const bool dragged = !forged && !dragOffer.empty() && r.selection == xdndSelection &&
                         r.owner == selectionWindow && XGetSelectionOwner(display, xdndSelection) == selectionWindow;
    Handle text = ours ? GetClipboardData(kClipUnicodeText) : nullptr;
    Handle dib = ours ? GetClipboardData(kClipDib) : nullptr;
    auto putAtoms = [&](const std::vector<long>& list) {
        XChangeProperty(display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        answer.property = property;
    };
    // The bytes of a form, whole or in pieces.
    auto serve = [&](std::vector<uint8_t> bytes) {
        if (bytes.size() > kMaxSelectionBytes) return;
        std::erase_if(outgoing, [&](const Outgoing& o) { return o.requestor == r.requestor; });
        if (bytes.size() <= kServedPiece) {
            XChangeProperty(display, r.requestor, property, r.target, 8, PropModeReplace, bytes.data(),
                            static_cast<int>(bytes.size()));
            answer.property = property;
            return;
        }
        // A few transfers in pieces at once; more requestors wait for one of them to end.
        if (outgoing.size() >= kMaxOutgoing) return;
        // In pieces: INCR with the size, then each piece once the requestor deleted the
        // last, an empty one last. One such transfer at a time per requestor.
        XSelectInput(display, r.requestor, PropertyChangeMask);
        const long size = static_cast<long>(bytes.size());
        XChangeProperty(display, r.requestor, property, incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        outgoing.push_back(Outgoing{r.requestor, property, r.target, std::move(bytes), 0, std::chrono::steady_clock::now()});
        answer.property = property;
    };
    if (dragged && r.target == targets) {
        std::vector<long> list{static_cast<long>(targets)};
        for (const auto& [form, bytes] : dragOffer) list.push_back(static_cast<long>(form));
        putAtoms(list);
    } else if (dragged) {
        for (const auto& [form, bytes] : dragOffer)
            if (form == r.target) {
                serve(bytes);
                break;
            }
    } else if (ours && r.target == timestamp) {
        const long when = static_cast<long>(claimTime);
        XChangeProperty(display, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&when), 1);
        answer.property = property;
    } else if (ours && r.target == targets) {
        std::vector<long> list{static_cast<long>(targets), static_cast<long>(timestamp)};
        if (text) list.insert(list.end(), {static_cast<long>(utf8), static_cast<long>(textUtf8)});
        if (dib) list.push_back(static_cast<long>(png));
        putAtoms(list);
    } else if (ours && ((text && (r.target == utf8 || r.target == textUtf8)) || (dib && r.target == png))) {
        std::vector<uint8_t> bytes;
        if (r.target != png) {
            const std::string utf8Text = utf8OfTextBlock(text);
            bytes.assign(utf8Text.begin(), utf8Text.end());
            serve(std::move(bytes));
        } else if (pngOfDib(dib, &bytes)) {
            serve(std::move(bytes));
        }
    }
    XSendEvent(display, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
    XFlush(display);
}

// ---- Drags from other clients ----

uint32_t X11WindowSystem::Impl::dragKeys() const {
    const InputEvent& in = translator->state();
    uint32_t keys = 0;
    if (in.modifiers & kModShift) keys |= MK_SHIFT;
    if (in.modifiers & kModControl) keys |= MK_CONTROL;
    if (in.buttons & kButtonLeft) keys |= MK_LBUTTON;
    return keys;
}

void X11WindowSystem::Impl::sendToSource(Atom type, Window over, long l1, long l2, long l3, long l4) {
    sendXdnd(drag.source, type, static_cast<long>(over), l1, l2, l3, l4);
}

void X11WindowSystem::Impl::sendXdnd(Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display, to, False, NoEventMask, &e);
    XFlush(display);
}

void X11WindowSystem::Impl::leaveTarget() {
    HWND at = 0;
    DropTarget* t = drag.targetWindow && IsWindow(drag.targetWindow) ? DropTargetAtPoint(drag.point, &at) : nullptr;
    // The target the drag entered hears that it left (unless it was revoked meanwhile).
    if (t && at == drag.targetWindow) t->dragLeave();
    drag.targetWindow = 0;
}

void X11WindowSystem::Impl::endDrag() {
    leaveTarget();
    drag = Drag{};
}

void X11WindowSystem::Impl::dragMessage(const X11DragMessage& m, Window over, HWND window) {
    if (m.kind == X11DragMessage::kEnter) {
        endDrag();
        if (m.version < 3) return;
        drag.source = m.source;
        drag.over = over;
        drag.version = std::min(m.version, kXdndVersion);
        for (unsigned long t : m.types)
            if (t) drag.types.push_back(t);
        if (m.typeList) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, m.source, xdndTypeList, 0, 1024, False, XA_ATOM, &type, &format, &items,
                                   &after, &data) == Success &&
                data) {
                const std::vector<unsigned long> list = atomsOfProperty(data, items, format);
                drag.types.assign(list.begin(), list.end());
            }
            if (data) XFree(data);
        }
        return;
    }
    // Only the source of the drag under way is heard, over the window it entered.
    if (m.source != drag.source || over != drag.over || !drag.source) return;
    auto offers = [&](Atom a) { return std::find(drag.types.begin(), drag.types.end(), a) != drag.types.end(); };
    if (m.kind == X11DragMessage::kLeave) {
        endDrag();
        return;
    }
    if (m.kind == X11DragMessage::kPosition) {
        // The root's point in the toolbox's screen: through the native window's place.
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, DefaultRootWindow(display), over, m.root.x, m.root.y, &x, &y, &child);
        SysRect screen;
        GetWindowRect(window, &screen);
        drag.point = SysPoint{bounded(int64_t{screen.left} + x, -kCoordinateLimit, kCoordinateLimit),
                              bounded(int64_t{screen.top} + y, -kCoordinateLimit, kCoordinateLimit)};
        if (!drag.fetched) {
            // The data, asked for once at the first position, in the first form offered of
            // the file list, the picture and the texts; a form that came but gives nothing
            // usable (a list of no local files) lets the next one be asked. A source that
            // does not answer holds the program up once per drag, for one wait.
            drag.fetched = true;
            std::vector<uint8_t> bytes, picture;
            std::vector<std::string> paths;
            std::u16string text;
            for (Atom form : {uriList, png, utf8, textUtf8, textPlain}) {
                if (!offers(form)) continue;
                if (!fetch(xdndSelection, form, m.time, 8, &bytes)) break;
                if (form == uriList) {
                    paths = localPathsOfUriList(bytes.data(), bytes.size());
                } else if (form == png) {
                    // The sides in the header are looked at before the picture is decoded.
                    if (pngSidesWithin(bytes.data(), bytes.size(), kMaxDroppedPictureBytes))
                        if (Handle dib = dibOfPng(bytes.data(), bytes.size())) {
                            const uint8_t* at = *dib;
                            if (HandleSize(dib) <= kMaxDroppedPictureBytes) picture.assign(at, at + HandleSize(dib));
                            HandleDispose(dib);
                        }
                } else {
                    text = textOfUtf8(bytes.data(), bytes.size());
                }
                if (!paths.empty() || !picture.empty() || !text.empty()) break;
            }
            if (!paths.empty() || !picture.empty() || !text.empty())
                drag.data = std::make_unique<DroppedItemsData>(std::move(paths), std::move(text), std::move(picture));
        }
        HWND at = 0;
        DropTarget* target = drag.data ? DropTargetAtPoint(drag.point, &at) : nullptr;
        if (at != drag.targetWindow) {
            leaveTarget();
            drag.effect = kDropEffectNone;
            if (target) {
                uint32_t effect = kDropEffectCopy | kDropEffectMove | kDropEffectLink;
                if (target->dragEnter(drag.data.get(), dragKeys(), drag.point, &effect) == S_OK) drag.targetWindow = at;
            }
        }
        uint32_t effect = kDropEffectNone;
        if (drag.targetWindow && target) {
            effect = kDropEffectCopy | kDropEffectMove | kDropEffectLink;
            target->dragOver(dragKeys(), drag.point, &effect);
        }
        drag.effect = effect;
        // Accepted or not, with positions asked for all along (bit 1): the answer may change
        // as the mouse moves within the window. The program copies what is dropped.
        const bool accept = effect != kDropEffectNone;
        sendToSource(xdndStatus, over, accept ? 3 : 2, 0, 0, accept ? static_cast<long>(xdndCopy) : 0);
        return;
    }
    // The drop.
    bool accepted = false;
    HWND at = 0;
    DropTarget* target = drag.targetWindow ? DropTargetAtPoint(drag.point, &at) : nullptr;
    if (target && at == drag.targetWindow && drag.effect != kDropEffectNone) {
        uint32_t effect = drag.effect;
        target->drop(drag.data.get(), dragKeys(), drag.point, &effect);
        accepted = effect != kDropEffectNone;
        drag.targetWindow = 0;  // it has heard the end
    }
    sendToSource(xdndFinished, over, accepted ? 1 : 0, accepted ? static_cast<long>(xdndCopy) : 0, 0, 0);
    endDrag();
}

// ---- Drags out of the program ----

Window X11WindowSystem::Impl::awareWindowAt(int x, int y, int32_t* version) {
    const Window root = DefaultRootWindow(display);
    Window w = root;
    // From the root down through the windows under the point: the first that says it takes
    // drags (a window manager's frame does not; the client window inside it does).
    for (int depth = 0; depth < 16; ++depth) {
        int lx = 0, ly = 0;
        Window child = None;
        if (!XTranslateCoordinates(display, root, w, x, y, &lx, &ly, &child) || child == None) return 0;
        w = child;
        if (w == selectionWindow) return 0;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(display, w, xdndAware, 0, 1, False, XA_ATOM, &type, &format, &items,
                                             &after, &data) == Success;
        long v = -1;
        if (read && data && type == XA_ATOM && format == 32 && items == 1) std::memcpy(&v, data, sizeof v);
        if (data) XFree(data);
        if (v >= 0) {
            *version = static_cast<int32_t>(std::min<long>(v, kXdndVersion));
            return w;
        }
    }
    return 0;
}

namespace {
struct DragKeyBit { unsigned int x; uint32_t mk; };
constexpr DragKeyBit kDragKeyBits[] = {{Button1Mask, MK_LBUTTON}, {ShiftMask, MK_SHIFT}, {ControlMask, MK_CONTROL}};
uint32_t dragKeysOfState(unsigned int state) {
    uint32_t keys = 0;
    for (const DragKeyBit& b : kDragKeyBits)
        if (state & b.x) keys |= b.mk;
    return keys;
}
}  // namespace

HRESULT X11WindowSystem::Impl::runDrag(OleDataObject* data, DropSource* source, uint32_t allowed, uint32_t* effect) {
    *effect = kDropEffectNone;
    // The forms other clients are offered: a packed bitmap as PNG, a metafile picture's
    // metafile as a Windows metafile, text as UTF-8. The program's own windows take the
    // bitmap and the text as its drops do.
    dragOffer.clear();
    std::vector<uint8_t> picture;
    std::u16string text;
    for (int i = 0; i < OleDataObject::kSlots; ++i) {
        const OleDataObject::Slot& slot = data->slots()[i];
        const Handle global = slot.medium.global;
        if (!slot.format.format || !global) continue;
        const auto size = static_cast<size_t>(std::max<int32_t>(HandleSize(global), 0));
        if (slot.format.format == kClipDib && slot.medium.tymed == TYMED_HGLOBAL) {
            std::vector<uint8_t> bytes;
            if (!pngOfDib(global, &bytes) || bytes.size() > kMaxSelectionBytes) continue;
            dragOffer.emplace_back(png, std::move(bytes));
            if (size <= size_t(kMaxDroppedPictureBytes)) picture.assign(*global, *global + size);
        } else if (slot.format.format == kClipMetafilePicture && slot.medium.tymed == TYMED_MFPICT &&
                   size >= sizeof(MetafilePict)) {
            MetafilePict pict;
            std::memcpy(&pict, *global, sizeof pict);
            const int32_t bytes = pict.metafile ? HandleSize(pict.metafile) : 0;
            if (bytes <= 0 || size_t(bytes) > kMaxSelectionBytes) continue;
            dragOffer.emplace_back(wmf, std::vector<uint8_t>(*pict.metafile, *pict.metafile + bytes));
        } else if (slot.format.format == kClipUnicodeText && slot.medium.tymed == TYMED_HGLOBAL) {
            text = droppedTextOfBlock(global);
            const std::string u = utf8OfText(text);
            if (u.empty() || u.size() > kMaxSelectionBytes) continue;
            dragOffer.emplace_back(utf8, std::vector<uint8_t>(u.begin(), u.end()));
            dragOffer.emplace_back(textUtf8, std::vector<uint8_t>(u.begin(), u.end()));
        }
    }
    if (dragOffer.empty()) return E_FAIL;
    const Window root = DefaultRootWindow(display);
    std::vector<long> types;
    for (const auto& [form, bytes] : dragOffer) types.push_back(static_cast<long>(form));
    XChangeProperty(display, selectionWindow, xdndTypeList, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
    XSetSelectionOwner(display, xdndSelection, selectionWindow, CurrentTime);
    const unsigned int mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    if (XGetSelectionOwner(display, xdndSelection) != selectionWindow ||
        XGrabPointer(display, root, False, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess) {
        dragOffer.clear();
        return E_UNEXPECTED;
    }
    XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    const Cursor takes = XCreateFontCursor(display, XC_hand2), refuses = XCreateFontCursor(display, XC_circle);
    // While the loop holds the pointer it reads every event itself: a read of the program's
    // input from inside it (a source asking where the mouse is) would take a target's answer
    // or the button's release away from it. The grabs go on every way out, a throw too.
    struct Held {
        Impl& s;
        Cursor takes, refuses;
        bool grabbed = true;
        void release() {
            if (!grabbed) return;
            grabbed = false;
            XUngrabKeyboard(s.display, CurrentTime);
            XUngrabPointer(s.display, CurrentTime);
            XFlush(s.display);
        }
        ~Held() {
            release();
            s.draggingOut = false;
            s.dragOffer.clear();
            XFreeCursor(s.display, takes);
            XFreeCursor(s.display, refuses);
            XFlush(s.display);
        }
    } held{*this, takes, refuses};
    draggingOut = true;
    // The action asked of other clients: a copy, unless the source allows only another.
    const Atom asked = (allowed & kDropEffectCopy) ? xdndCopy : (allowed & kDropEffectMove) ? xdndMove : xdndLink;
    auto effectOf = [&](Atom action) {
        const uint32_t e = action == xdndMove ? kDropEffectMove : action == xdndLink ? kDropEffectLink : kDropEffectCopy;
        return e & allowed;
    };

    // The window under the mouse: another client's (XDND messages) or one of the program's
    // own (its drop target called here, as a drop from another client would reach it).
    struct Over {
        Window window = 0;
        HWND own = 0;
        int32_t version = 0;
        bool waiting = false, pending = false, accepted = false;
        Atom action = None;
        std::chrono::steady_clock::time_point sent;
    } over;
    DroppedItemsData ownData({}, text, picture);
    HWND ownTarget = 0;
    uint32_t ownEffect = kDropEffectNone;
    int rootX = 0, rootY = 0;
    Time time = lastTime;
    uint32_t keys = MK_LBUTTON;
    // The pointer's place and buttons go to the program's input as the drag moves it: its
    // windows hear nothing of the pointer while the drag holds it, and a source that asks
    // where the mouse is, or a tracker that waits for the button to come up, reads them there.
    auto tellInput = [&](unsigned int state, uint8_t buttons) {
        InputEvent in = translator->state();
        in.point = SysPoint{rootX, rootY};
        in.buttons = buttons;
        in.modifiers = modifiersOfState(state);
        in.wheel = 0;
        in.typed = 0;
        InputAppendNow(in);
    };
    auto tellPointer = [&] {
        Window r = 0, c = 0;
        int wx = 0, wy = 0;
        unsigned int state = 0;
        if (!XQueryPointer(display, root, &r, &c, &rootX, &rootY, &wx, &wy, &state)) return;
        keys = dragKeysOfState(state);
        tellInput(state, buttonsOfState(state));
    };
    tellPointer();
    auto feedback = [&](uint32_t shown) {
        const Cursor cursor = source->GiveFeedback(shown) == DRAGDROP_S_USEDEFAULTCURSORS
                                  ? (shown != kDropEffectNone ? takes : refuses)
                                  : None;
        XChangeActivePointerGrab(display, mask, cursor, CurrentTime);
    };
    auto ownPoint = [&] {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, root, over.window, rootX, rootY, &x, &y, &child);
        SysRect screen;
        GetWindowRect(over.own, &screen);
        return SysPoint{bounded(int64_t{screen.left} + x, -kCoordinateLimit, kCoordinateLimit),
                        bounded(int64_t{screen.top} + y, -kCoordinateLimit, kCoordinateLimit)};
    };
    auto leaveOwn = [&] {
        HWND at = 0;
        DropTarget* t = ownTarget && IsWindow(ownTarget) ? DropTargetAtPoint(ownPoint(), &at) : nullptr;
        if (t && at == ownTarget) t->dragLeave();
        ownTarget = 0;
        ownEffect = kDropEffectNone;
    };
    auto sendPosition = [&] {
        over.pending = false;
        over.waiting = true;
        over.sent = std::chrono::steady_clock::now();
        sendXdnd(over.window, dragAtoms.position, static_cast<long>(selectionWindow), 0,
                 (long(rootX & 0xFFFF) << 16) | long(rootY & 0xFFFF), static_cast<long>(time), static_cast<long>(asked));
    };
    auto leave = [&] {
        if (over.own) leaveOwn();
        else if (over.window) sendXdnd(over.window, dragAtoms.leave, static_cast<long>(selectionWindow), 0, 0, 0, 0);
        over = Over{};
    };
    auto moved = [&] {
        int32_t version = 0;
        const Window under = awareWindowAt(rootX, rootY, &version);
        if (under != over.window) {
            leave();
            over.window = under;
            over.version = version;
            over.own = toolboxWindowOf(under);
            if (under && !over.own) {
                if (version < 3) {
                    over.window = 0;  // a client of an older protocol is not spoken to
                } else {
                    const long list = dragOffer.size() > 3 ? 1 : 0;
                    long first[3]{};
                    for (size_t i = 0; i < 3 && i < types.size(); ++i) first[i] = types[i];
                    sendXdnd(under, dragAtoms.enter, static_cast<long>(selectionWindow), (long(version) << 24) | list,
                             first[0], first[1], first[2]);
                }
            }
            if (!over.window) feedback(kDropEffectNone);
        }
        if (over.own) {
            HWND at = 0;
            const SysPoint point = ownPoint();
            DropTarget* t = DropTargetAtPoint(point, &at);
            if (at != ownTarget) {
                leaveOwn();
                uint32_t e = allowed;
                if (t && t->dragEnter(&ownData, keys, point, &e) == S_OK) ownTarget = at;
            }
            ownEffect = kDropEffectNone;
            if (t && ownTarget) {
                uint32_t e = allowed;
                t->dragOver(keys, point, &e);
                ownEffect = e & allowed;
            }
            feedback(ownEffect);
        } else if (over.window) {
            // One position at a time: the next goes when the target has answered this one.
            if (over.waiting) over.pending = true;
            else sendPosition();
        }
    };
    // Another client's answers, read while the loop runs; false when none came in time.
    auto heard = [&](XEvent& e) {
        if (e.type != ClientMessage || e.xclient.window != selectionWindow || e.xclient.format != 32) return false;
        return over.window && !over.own && static_cast<Window>(e.xclient.data.l[0]) == over.window;
    };
    auto status = [&](const XEvent& e) {
        over.waiting = false;
        over.accepted = (e.xclient.data.l[1] & 1) != 0;
        over.action = over.version >= 2 ? static_cast<Atom>(e.xclient.data.l[4]) : xdndCopy;
        feedback(over.accepted ? effectOf(over.action) : kDropEffectNone);
        if (over.pending) sendPosition();
    };
    // Waits for one event, up to the time; events of the program's windows go on as always.
    // Requests for the dragged data are answered here.
    auto next = [&](XEvent* e, std::chrono::steady_clock::time_point until) {
        for (;;) {
            while (!XPending(display)) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                if (left.count() <= 0) return false;
                pollfd p{ConnectionNumber(display), POLLIN, 0};
                ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 50)));
            }
            XNextEvent(display, e);
            if (e->type != SelectionRequest) return true;
            answerRequest(e->xselectionrequest);
        }
    };

    // A button already up by now drops where the mouse is.
    moved();
    HRESULT result = source->QueryContinueDrag(false, keys);
    while (result == S_OK) {
        XEvent e;
        if (!next(&e, std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) {
            // A target that does not answer in time is taken as refusing.
            if (over.waiting &&
                std::chrono::steady_clock::now() - over.sent > std::chrono::milliseconds(kSelectionWaitMillis)) {
                over.waiting = over.accepted = false;
                feedback(kDropEffectNone);
                if (over.pending) sendPosition();
            }
            continue;
        }
        switch (e.type) {
        case MotionNotify:
            rootX = e.xmotion.x_root;
            rootY = e.xmotion.y_root;
            time = e.xmotion.time;
            keys = dragKeysOfState(e.xmotion.state);
            tellInput(e.xmotion.state, buttonsOfState(e.xmotion.state));
            moved();
            break;
        case ButtonPress:
        case ButtonRelease: {
            time = e.xbutton.time;
            keys = dragKeysOfState(e.xbutton.state);
            // The state is that before the event: the button's own bit changes with it.
            const uint32_t left = MK_LBUTTON;
            if (e.xbutton.button == Button1) keys = e.type == ButtonPress ? keys | left : keys & ~left;
            rootX = e.xbutton.x_root;
            rootY = e.xbutton.y_root;
            uint8_t buttons = buttonsOfState(e.xbutton.state);
            if (e.xbutton.button == Button1)
                buttons = e.type == ButtonPress ? uint8_t(buttons | kButtonLeft) : uint8_t(buttons & ~kButtonLeft);
            tellInput(e.xbutton.state, buttons);
            result = source->QueryContinueDrag(false, keys);
            break;
        }
        case KeyPress:
        case KeyRelease: {
            const KeySym sym = XLookupKeysym(&e.xkey, 0);
            keys = dragKeysOfState(e.xkey.state);
            const uint32_t bit = (sym == XK_Shift_L || sym == XK_Shift_R) ? uint32_t{MK_SHIFT}
                                 : (sym == XK_Control_L || sym == XK_Control_R) ? uint32_t{MK_CONTROL} : 0u;
            keys = e.type == KeyPress ? keys | bit : keys & ~bit;
            result = source->QueryContinueDrag(e.type == KeyPress && sym == XK_Escape, keys);
            if (result == S_OK && bit) moved();
            break;
        }
        case ClientMessage:
            if (heard(e) && e.xclient.message_type == xdndStatus) status(e);
            else handle(e);
            break;
        default: handle(e); break;
        }
    }
    // The button is up or the drag given up: the pointer and keys go back to whoever is under
    // them while the drop runs (a drop on the program's own window may ask the user).
    held.release();
    if (result != DRAGDROP_S_DROP) {
        result = DRAGDROP_S_CANCEL;
        leave();
    } else if (over.own) {
        draggingOut = false;
        HWND at = 0;
        const SysPoint point = ownPoint();
        DropTarget* t = ownTarget ? DropTargetAtPoint(point, &at) : nullptr;
        if (t && at == ownTarget && ownEffect != kDropEffectNone) {
            uint32_t e = ownEffect;
            t->drop(&ownData, keys, point, &e);
            *effect = e & allowed;
            ownTarget = 0;
        }
        leave();
    } else if (over.window) {
        // The last position's answer, then the drop; the target takes the data and says it
        // is finished, each within its time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSelectionWaitMillis);
        XEvent e;
        while (over.waiting && next(&e, until)) {
            if (heard(e) && e.xclient.message_type == xdndStatus) status(e);
            else if (e.type != MotionNotify && e.type != ButtonPress && e.type != ButtonRelease) handle(e);
        }
        if (!over.waiting && !over.pending && over.accepted) {
            sendXdnd(over.window, dragAtoms.drop, static_cast<long>(selectionWindow), 0, static_cast<long>(time), 0, 0);
            const auto finishBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(5 * kSelectionWaitMillis);
            bool finished = false;
            while (!finished && next(&e, finishBy)) {
                if (heard(e) && e.xclient.message_type == xdndFinished) {
                    finished = true;
                    // Before version 5 a finish is a success with the action last answered.
                    const bool took = over.version < 5 || (e.xclient.data.l[1] & 1);
                    const Atom action = over.version < 5 ? over.action : static_cast<Atom>(e.xclient.data.l[2]);
                    if (took) *effect = effectOf(action);
                } else if (e.type != MotionNotify && e.type != ButtonPress && e.type != ButtonRelease &&
                           e.type != ClientMessage) {
                    handle(e);
                }
            }
            over = Over{};
        } else {
            leave();
        }
    }
    return result;
}

DragSourceBackend* X11WindowSystem::dragSource() { return impl_.get(); }

unsigned long X11WindowSystem::nativeWindowOf(HWND window) const {
    auto it = impl_->windows.find(window);
    return it == impl_->windows.end() ? 0 : it->second.window;
}

void X11WindowSystem::sync() { XSync(impl_->display, False); }
