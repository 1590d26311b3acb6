// The layer's own small controls that show text: an edit field (its text is the window's
// text; printable characters are typed at the end of the selection, backspace deletes, and
// Control with A, C, X, V and Z selects all, copies, cuts, pastes and undoes the last change), a
// static label, a push button that draws its face and a progress bar. Each is a window
// class the layer registers on first use and draws with its own code. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"

constexpr const char* kEditClassName = "Edit";
constexpr const char* kStaticClassName = "Static";
constexpr const char* kButtonClassName = "Button";
constexpr const char* kProgressClassName = "msctls_progress32";

enum : uint32_t {
    EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1,
    PBM_SETRANGE = 0x0401, PBM_SETPOS = 0x0402, PBM_GETPOS = 0x0408,
    BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
};
// The pushed bit of a button's state (BM_GETSTATE); BM_SETSTATE with wParam 1 pushes it.
constexpr uint32_t BST_PUSHED = 0x0004;
// The font a control draws in, and the message that sets it.
enum : uint32_t { WM_SETFONT = 0x0030, WM_GETFONT = 0x0031 };

// Registers the four classes unless they are.
void TextControlsRegisterClasses();
// The selection of an edit field: first and past-the-last character.
void EditGetSelection(HWND edit, int32_t* start, int32_t* end);
// The position of a progress bar.
int32_t ProgressPosition(HWND bar);
