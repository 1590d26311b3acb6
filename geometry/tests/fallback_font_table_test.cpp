// The fallback font table: five empty groups, one table until the exit clean-up.
#include <gtest/gtest.h>

#include "geometry/fallback_font_table.h"

TEST(FallbackFontTable, MadeOnceWithNoFontsAndClearedByTheCleanUp) {
    disposeFallbackFontTable();
    FallbackFontTable* t = fontIdCache();
    ASSERT_NE(t, nullptr);
    for (int32_t f : t->fonts) EXPECT_EQ(f, FallbackFontTable::kNoFont);
    t->fonts[2] = 7;
    EXPECT_EQ(fontIdCache(), t);
    EXPECT_EQ(fontIdCache()->fonts[2], 7);
    disposeFallbackFontTable();
    EXPECT_EQ(fontIdCache()->fonts[2], FallbackFontTable::kNoFont);  // a new table
    disposeFallbackFontTable();
}
