// The palette manager: floating palettes registered by the program, each shown, hidden
// and asked whether it is shown through its registration. The program says what showing
// and hiding a palette does; the manager keeps the registrations. Window thread only.
#pragma once

#include <cstdint>
#include <functional>

// A registration's two words, as the program keeps them beside its palette.
struct PaletteRegistration {
    uint32_t id = 0;
    uint32_t generation = 0;
};

struct PaletteCallbacks {
    std::function<bool()> show;   // makes the palette's window, true when it is up
    std::function<void()> hide;   // closes it
    std::function<bool()> shown;  // whether it is up
};

PaletteRegistration PaletteRegister(PaletteCallbacks callbacks);
void PaletteUnregister(PaletteRegistration registration);
// Shows or hides the palette: 0, or paramErr for a registration that names none (or a
// palette that could not be shown).
int32_t PaletteShow(PaletteRegistration registration, bool show);
bool PaletteIsShown(PaletteRegistration registration);
