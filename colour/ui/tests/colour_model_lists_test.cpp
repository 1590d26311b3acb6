// The popup of the colour models that have inks, filled from the registered books.
#include "colour/ui/colour_model_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/colour_model_calls.h"
#include "colour/tests/colour_book_fixture.h"
#include "toolbox/ui/popup_menus.h"

namespace {

// Only one book is registered, so its absence from the popup shows that the list is chosen by inks
// and not by what is registered.
TEST_F(ColourBookTest, ComponentModelPopupListsModelsOfInks) {
    open(pntnBook(kBook, 2, 3, kTwoPages));
    ASSERT_EQ(registerColourBooks(), 1);
    HMENU menu = MenuNew();
    fillComponentModelPopup(menu);
    ASSERT_EQ(MenuCount(menu), 2) << "CMYK and six colours; the book and the spaces have no inks";
    std::vector<int64_t> codes;
    // Menu items count from 1. Each carries its model code as data, from which the expected name
    // is fetched.
    for (int32_t item = 1; item <= MenuCount(menu); ++item) {
        int64_t code = 0;
        EXPECT_TRUE(MenuGetItemData(menu, item, &code));
        codes.push_back(code);
        std::string text;
        MenuGetItemText(menu, item, &text);
        // Room for the 128 characters asked for plus the terminating zero.
        char name[129] = {};
        callColourModel3(uint32_t(code), 0, 128, name);
        EXPECT_EQ(text, name);
    }
    EXPECT_EQ(codes, (std::vector<int64_t>{kCmykModel, kSixColourModel}));
    MenuDispose(menu);
}

}  // namespace
