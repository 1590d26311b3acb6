// The X11 window system behind the native-window seam (toolbox/ui/native_windows.h): one X
// window per shown top-level window, the window's picture put into it with XPutImage, and
// X events turned into the toolbox's input (buttons, motion, the wheel, keys as virtual
// keys with the characters they type), window sizes, exposures, focus and the window
// manager's close. Every field read from an event is bounded before it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolbox/clipboard.h"
#include "toolbox/platform_types.h"
#include "toolbox/ui/drop_targets.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/native_windows.h"

union _XEvent;

// The virtual key of an X key symbol (unshifted), 0 for one the program has no key for.
int VirtualKeyOfKeysym(unsigned long keysym);
// The character a key symbol types (Unicode), 0 for none.
uint32_t CharacterOfKeysym(unsigned long keysym);

// What one X event asks of the toolbox.
struct X11Outcome {
    enum Kind { kNothing, kInput, kResize, kExpose, kActivate, kClose } kind = kNothing;
    InputEvent input{};  // kInput: the new state of mouse and keys
    SysRect screen{};    // kResize: the window's new screen rectangle
};

// Turns X events of the program's windows into outcomes, keeping the state of mouse and
// keys between them. An event carries its window's coordinates: the toolbox window's screen
// rectangle places them. Key events need the key's unshifted symbol and the one its modifiers give,
// which only the display can look up; the atoms name WM_PROTOCOLS and WM_DELETE_WINDOW.
class X11EventTranslator {
public:
    X11EventTranslator(unsigned long protocolsAtom, unsigned long deleteAtom)
        : protocols_(protocolsAtom), delete_(deleteAtom) {}
    X11Outcome translate(const _XEvent& event, const SysRect& screen, unsigned long baseKeysym = 0,
                         unsigned long typedKeysym = 0);
    const InputEvent& state() const { return state_; }

    // At most this many keys are kept held; a press beyond them is not held.
    static constexpr size_t kMaxHeldKeys = 16;

private:
    unsigned long protocols_, delete_;
    InputEvent state_{};
};

// The atoms of the drag protocol (XDND) that a message is read against.
struct X11DragAtoms {
    unsigned long enter = 0, position = 0, leave = 0, drop = 0;
};

// One message of a drag source to a window, read from a client message that any client
// could have sent: its type, format and atom checked, the version and points bounded.
struct X11DragMessage {
    enum Kind { kNone, kEnter, kPosition, kLeave, kDrop } kind = kNone;
    unsigned long source = 0;  // the source's window
    int32_t version = 0;       // kEnter: the protocol's version the source speaks
    bool typeList = false;     // kEnter: more than three types, in the source's type list
    unsigned long types[3]{};  // kEnter: the first types offered (0 for none)
    SysPoint root{};           // kPosition: the mouse on the screen (the root window's pixels)
    unsigned long time = 0;    // kPosition, kDrop: the server time the data are asked at
    unsigned long action = 0;  // kPosition: the action the source asks for
};
X11DragMessage readDragMessage(const _XEvent& event, const X11DragAtoms& atoms);
// The version of the drag protocol the program speaks; a source of a lower one than 3 is
// not answered.
constexpr int32_t kXdndVersion = 5;

// A connection to an X display as the program's window system.
class X11WindowSystem : public NativeWindowBackend {
public:
    // Null with the reason in `error` when the display cannot be opened or its screen
    // holds no 24-bit true-colour visual; null name: $DISPLAY.
    static std::unique_ptr<X11WindowSystem> connect(const char* displayName, std::string* error);
    ~X11WindowSystem() override;

    bool open(HWND window, const SysRect& screen, const char* title) override;
    void close(HWND window) override;
    void place(HWND window, const SysRect& screen) override;
    void retitle(HWND window, const char* title) override;
    void present(HWND window, const Raster& picture, const SysRect& dirty) override;
    void readEvents(int32_t waitMillis) override;

    // The link of the program's clipboard to the X clipboard (CLIPBOARD: text as UTF8_STRING
    // and text/plain;charset=utf-8, pictures as image/png), to install with
    // SetClipboardSystemLink while the connection lasts.
    ClipboardSystemLink* clipboardLink();
    // The drag loop of drags out of the program (XDND: the forms offered as MIME types), to
    // install with SetDragSourceBackend while the connection lasts. Other clients are given
    // kSelectionWaitMillis to answer each position and the drop, five times it to finish.
    DragSourceBackend* dragSource();
    // The most time another client is given to answer a request for its selection's data
    // (each piece of a transfer, and the whole transfer at most five times it).
    static constexpr int32_t kSelectionWaitMillis = 2000;

    // The X window of a toolbox window (0 when none), for tests that look at the screen.
    unsigned long nativeWindowOf(HWND window) const;
    // Waits for the server to have handled every request so far.
    void sync();

    struct Impl;

private:
    explicit X11WindowSystem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
