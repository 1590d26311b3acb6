// The palette manager: showing, hiding and asking through a registration, and a
// registration that names no palette any more.
#include "toolbox/ui/palette_manager.h"

#include <gtest/gtest.h>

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
    const PaletteRegistration failing = PaletteRegister(PaletteCallbacks{[] { return false; }, nullptr, nullptr});
    EXPECT_EQ(PaletteShow(failing, true), paramErr);
    EXPECT_EQ(PaletteShow(failing, false), noErr);
    EXPECT_FALSE(PaletteIsShown(failing));
    PaletteUnregister(failing);
}

}  // namespace
