#include "toolbox/ui/x11_windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "toolbox/ui/message_queue.h"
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

struct X11WindowSystem::Impl {
    Display* display = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    Atom protocols = 0, deleteWindow = 0;
    struct Native {
        Window window = 0;
        GC gc = nullptr;
        Colormap colormap = 0;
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
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(std::move(impl)));
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11WindowSystem::~X11WindowSystem() {
    std::vector<HWND> open;
    for (auto& [w, n] : impl_->windows) open.push_back(w);
    for (HWND w : open) close(w);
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
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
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
    XSizeHints hints{};
    hints.flags = PPosition | PSize;
    hints.x = x;
    hints.y = y;
    hints.width = static_cast<int>(w);
    hints.height = static_cast<int>(h);
    XSetWMNormalHints(s.display, native, &hints);
    XMapWindow(s.display, native);
    GC gc = XCreateGC(s.display, native, 0, nullptr);
    s.windows.emplace(window, Impl::Native{native, gc, a.colormap});
    s.byNative[native] = window;
    XFlush(s.display);
    return true;
}

void X11WindowSystem::close(HWND window) {
    Impl& s = *impl_;
    auto it = s.windows.find(window);
    if (it == s.windows.end()) return;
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
    XMoveResizeWindow(s.display, it->second.window, bounded(screen.left, -kCoordinateLimit, kCoordinateLimit),
                      bounded(screen.top, -kCoordinateLimit, kCoordinateLimit),
                      static_cast<unsigned>(bounded(int64_t{screen.right} - screen.left, 1, kMaxSide)),
                      static_cast<unsigned>(bounded(int64_t{screen.bottom} - screen.top, 1, kMaxSide)));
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
    HWND window = toolboxWindowOf(e.xany.window);
    auto it = windows.find(window);
    if (!window || it == windows.end() || !IsWindow(window)) return;
    SysRect screen;
    GetWindowRect(window, &screen);
    unsigned long base = 0, typed = 0;
    if (e.type == KeyPress || e.type == KeyRelease) {
        base = XLookupKeysym(&e.xkey, 0);
        KeySym sym = NoSymbol;
        char text[16];
        XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
        typed = sym;
    }
    const X11Outcome o = translator->translate(e, screen, base, typed);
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

unsigned long X11WindowSystem::nativeWindowOf(HWND window) const {
    auto it = impl_->windows.find(window);
    return it == impl_->windows.end() ? 0 : it->second.window;
}

void X11WindowSystem::sync() { XSync(impl_->display, False); }
