// The menus of the Insert Character commands.
#include "text/ui/special_character_menus.h"

#include <gtest/gtest.h>

#include <string>

#include "text/special_characters.h"
#include "toolbox/ui/popup_menus.h"

namespace {

TEST(SpecialCharacterMenus, DisablingReachesAllFortyThreeItemsAndEnablingBringsThemBack) {
    const HMENU command = MenuNew();
    MenuAppendDataItem(command, "Other", 900);
    MenuAppendDataItem(command, "Insert Character", kInsertCharacterCommand);
    SpecialCharacterMenus& menus = specialCharacterMenus();
    // Stored in the shared set through the reference, because enabling reads its menus from there.
    menus = buildSpecialCharacterMenus(command);
    // The two items appended above and the two submenu items added by the builder.
    ASSERT_EQ(MenuCount(command), 4);
    ASSERT_EQ(MenuCount(menus.breaking), 24);
    ASSERT_EQ(MenuCount(menus.nonBreaking), 16);
    // Looks at 4 + 24 + 16 = 44 items; with all but "Other" disabled it gives 43.
    auto disabledItems = [&] {
        int n = 0;
        for (HMENU m : {command, menus.breaking, menus.nonBreaking})
            for (int32_t i = 1; i <= MenuCount(m); ++i) n += (MenuGetItemStyle(m, i) & kMenuItemDisabled) != 0;
        return n;
    };
    enableSpecialCharacterMenus(false);
    EXPECT_EQ(disabledItems(), 43) << "904, 3301, 3302 and the 24 + 16 characters";
    EXPECT_FALSE(MenuGetItemStyle(command, 1) & kMenuItemDisabled) << "another command of the menu is left alone";
    enableSpecialCharacterMenus(true);
    EXPECT_EQ(disabledItems(), 0);
    std::string text;
    ASSERT_TRUE(MenuGetItemText(menus.breaking, 21, &text));
    EXPECT_EQ(text, "Right-indent tab");

    disposeSpecialCharacterMenus(menus);
    // The test made this menu and disposes it itself, since disposing the set frees just the two
    // submenus.
    MenuDispose(command);
    // The local reference is the shared set, so the disposal above has cleared the handle seen
    // here.
    EXPECT_EQ(specialCharacterMenus().breaking, 0u);
    enableSpecialCharacterMenus(false);  // without menus: nothing to do
}

}  // namespace
