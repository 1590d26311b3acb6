// The control around the colour-book view of the colour edit dialog's library pane: the
// view item with its scroll bar, the answers to the dialog manager's events (drawing,
// focus, clicks and drags, keys and scroll requests) and the keyboard, which moves the
// selection and finds a colour by typing its name. Status words of the 0x5100xxxx form.
#pragma once

#include <cstdint>

class DialogRecord;
struct DialogEvent;
struct BookViewRecord;

constexpr int32_t kStatusNoBookView = 0x51000C00;
constexpr int32_t kStatusNoViewWindow = 0x51000C02;

// Keys of the view.
enum : int32_t {
    kBookKeyHome = 1,
    kBookKeyEnd = 4,
    kBookKeyBackspace = 8,
    kBookKeyPageUp = 11,
    kBookKeyPageDown = 12,
    kBookKeyLeft = 28,
    kBookKeyRight = 29,
    kBookKeyUp = 30,
    kBookKeyDown = 31,
};

// Makes the view item of the current dialog the colour-book view with its scroll bar:
// 0, or kStatusNoViewWindow when the dialog has no such item.
int32_t createColourBookView(int16_t viewItem, int16_t scrollItem, DialogRecord* dialog);
// The view's handler of the dialog manager's events: 0, or kStatusNoBookView.
int32_t colourBookViewEvent(int16_t item, const DialogEvent& event);
// A key of the view: moves the selection or adds to the typed name, then stores the values
// with notification and tells the dialog when the selection or the first page moved.
void colourBookViewKey(BookViewRecord& view, int32_t key, int16_t viewItem);
