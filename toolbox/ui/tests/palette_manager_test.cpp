// The palette manager: showing, hiding and asking through a registration, and a
// registration that names no palette any more.
#include "toolbox/ui/palette_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/types.h"

namespace {

TEST(PaletteManager, ShowsAndHidesThroughItsRegistration) {
    bool up = false;
    int32_t shows = 0;
    const PaletteRegistration r = PaletteRegister(PaletteCallbacks{
        [&] {
            ++shows;
            up = true;
            return true;
        },
        [&] { up = false; },
        [&] { return up; },
        {},
        {},
    });
    EXPECT_FALSE(PaletteIsShown(r));
    EXPECT_EQ(PaletteShow(r, true), noErr);
    EXPECT_TRUE(PaletteIsShown(r));
    EXPECT_EQ(PaletteShow(r, false), noErr);
    EXPECT_FALSE(PaletteIsShown(r));
    EXPECT_EQ(shows, 1);

    // A stale registration, even with the same number, names nothing.
    PaletteUnregister(r);
    EXPECT_EQ(PaletteShow(r, true), paramErr);
    EXPECT_FALSE(PaletteIsShown(r));
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(PaletteShow(PaletteRegistration{r.id, r.generation + 100}, true), paramErr);

    // A palette that cannot come up is an error the caller sees.
    const PaletteRegistration failing = PaletteRegister(PaletteCallbacks{[] { return false; }, nullptr, nullptr, nullptr, nullptr});
    EXPECT_EQ(PaletteShow(failing, true), paramErr);
    EXPECT_EQ(PaletteShow(failing, false), noErr);
    EXPECT_FALSE(PaletteIsShown(failing));
    PaletteUnregister(failing);
}

TEST(PaletteManager, AWindowClosedByThePersonClosesThroughItsPalettesOwnPath) {
    // Two palettes, the second with a close of its own for its window's close box; the
    // dialog records only stand for their dialogs here.
    auto* first = reinterpret_cast<DialogRecord*>(uintptr_t{0x1000});
    auto* second = reinterpret_cast<DialogRecord*>(uintptr_t{0x2000});
    std::vector<std::string> heard;
    const PaletteRegistration a = PaletteRegister(PaletteCallbacks{
        nullptr, [&] { heard.push_back("hide first"); }, nullptr, [&] { return first; }, {}});
    const PaletteRegistration b = PaletteRegister(PaletteCallbacks{
        nullptr, [&] { heard.push_back("hide second"); }, nullptr, [&] { return second; },
        [&] { heard.push_back("close box second"); }});
    EXPECT_TRUE(PaletteCloseDialog(first));
    EXPECT_TRUE(PaletteCloseDialog(second));
    EXPECT_FALSE(PaletteCloseDialog(reinterpret_cast<DialogRecord*>(uintptr_t{0x3000}))) << "no palette's dialog";
    EXPECT_FALSE(PaletteCloseDialog(nullptr));
    EXPECT_EQ(heard, (std::vector<std::string>{"hide first", "close box second"}));
    PaletteUnregister(a);
    PaletteUnregister(b);
    // Unregistered, it closes nothing.
    EXPECT_FALSE(PaletteCloseDialog(first));
}

}  // namespace
