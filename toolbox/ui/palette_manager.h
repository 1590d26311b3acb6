// The palette manager: floating palettes registered by the program, each shown, hidden
// and asked whether it is shown through its registration. The program says what showing
// and hiding a palette does; the manager keeps the registrations. Window thread only.
#pragma once

#include <cstdint>
#include <functional>

class DialogRecord;

// A registration's two words, as the program keeps them beside its palette.
struct PaletteRegistration {
    uint32_t id = 0;
    uint32_t generation = 0;
};

struct PaletteCallbacks {
    std::function<bool()> show;   // makes the palette's window, true when it is up
    std::function<void()> hide;   // closes it
    std::function<bool()> shown;  // whether it is up
    // The palette's dialog while it is up (null: none), and what the person closing its
    // window does (none: as hide).
    std::function<DialogRecord*()> dialog;
    std::function<void()> closeBox;
};

PaletteRegistration PaletteRegister(PaletteCallbacks callbacks);
void PaletteUnregister(PaletteRegistration registration);
// Shows or hides the palette: 0, or paramErr for a registration that names none (or a
// palette that could not be shown).
int32_t PaletteShow(PaletteRegistration registration, bool show);
bool PaletteIsShown(PaletteRegistration registration);
// The person closed the dialog's window: the palette whose dialog it is closes through its
// own close path. False when no registered palette has the dialog.
bool PaletteCloseDialog(DialogRecord* dialog);
