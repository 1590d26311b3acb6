/*
 * Checks the cells that show colours in popups and lists, from the cell's drawing up to whole list
 * rows. The main fixture opens a dialog with one list over a table holding Gold, registers the
 * cell drawer and takes a screen context. Tests of the drawing send a cell its messages and read
 * pixels back, while tests of the lists compare row ids, cell texts and selected rows. The list
 * calls name only an item number, so the fixture's dialog must be the current one while they run.
 * Two smaller groups at the end check the swatch menu and the add-on function table.
 */
#include "colour/ui/colour_popup_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/tests/colour_test_support.h"
#include "modules/module_callback_table.h"
#include "shell/interface_slots.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/resource_list.h"
#include "toolbox/api_error.h"
#include "toolbox/device_context.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/display.h"
#include "toolbox/interface_texts.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/windows.h"

namespace {

constexpr int16_t kGold = 10;
constexpr int16_t kList = 9;
const ColorRef kWhiteRef = ColorRefOf(0xFF, 0xFF, 0xFF), kBlackRef = ColorRefOf(0, 0, 0);

// The list comes into being when the dialog asks for its items, so list calls for kList make sense
// only after the dialog has been opened and made current.
struct ListPane : DialogPane {
    ListPane() : DialogPane(2000) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems) DlgDefineItem(kList, DlgItemKind::list);
        return 0;
    }
};

// A table with the built-in colours and Gold, a spot colour; a dialog with a list of two
// columns; the screen in true colour.
class ColourPopupListsTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        DisplayReset();
        // The depth is set before refreshDisplayState, so that the state taken there belongs to a
        // 32-bit screen; the pixel checks compare exact colours.
        ASSERT_TRUE(DisplaySetPixelDepth(32));
        refreshDisplayState();
        table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        OrdinaryColour gold = modelColour("Gold", kRgbModel, {0xFFFF, 0xC000, 0x1000});
        // Property 1 with the value 1 makes Gold a spot colour. The list test depends on it when
        // it expects the spot text in Gold's second column.
        const uint32_t spot = 1;
        const int32_t on = 1;
        gold.setProperty(&spot, &on);
        int16_t id = kGold;
        ASSERT_EQ(colourListOf(table)->addColourDefinition(gold, &id), kResourceDone);
        dialog = DlgOpenModeless(new ListPane);
        // The dialog that was current before is kept for TearDown. The column count on the next
        // line reaches the new list only because the switch comes first.
        previous = DlgSetCurrent(dialog);
        DlgListSetColumnCount(kList, 2);
        registerColourCellDrawer();
        screen = GetDC(0);
    }
    // The former dialog becomes current again before this one closes, so the current dialog is not
    // left pointing at a closed record. The cell palette is cleared because one test sets its
    // height to 30, which would otherwise carry over into later tests.
    void TearDown() override {
        ReleaseDC(0, screen);
        DlgSetCurrent(previous);
        DlgClose(dialog);
        setColourCellPalette(nullptr, 0);
        deleteColourTableHolder(&table);
        DisplayReset();
        ColourTest::TearDown();
    }
    // A colour cell for the id, measured, then drawn at (10, 10); answers whether the
    // drawer handled the drawing.
    bool drawCell(int16_t id, uint8_t state, int16_t paletteSlot = -1) {
        HMENU cell = MenuNew();
        ColourCellData data{};
        data.table = ObjectRefOf(table);
        data.colourId = id;
        data.style = 9;
        data.paletteSlot = paletteSlot;
        appendColourCell(cell, data, 0, "cell");
        MenuItemContext context{screen, state, SysRect{10, 10, 60, 22}};
        // Message 1 measures and message 0 draws. Item numbers start at 1, and the swatch is the
        // cell's first item. The answer to the drawing is stored before the cell is disposed of.
        EXPECT_TRUE(MenuSendDataItem(cell, 1, 1, &context));
        const bool drawn = MenuSendDataItem(cell, 1, 0, &context);
        MenuDispose(cell);
        return drawn;
    }
    // Gives the pixel expected for Gold by asking for its display colour and keeping the high byte
    // of each 16-bit component, so 0xC000 would become 0xC0.
    ColorRef goldOnScreen() {
        uint16_t rgb[3];
        EXPECT_TRUE(displayColourOf(table, kGold, 0x10000, rgb));
        return ColorRefOf(uint8_t(rgb[0] >> 8), uint8_t(rgb[1] >> 8), uint8_t(rgb[2] >> 8));
    }
    // Reads the last item of the cell, because the text follows the swatch: MenuCount is also the
    // number of the last item. A row or column without a cell gives an empty text.
    std::string cellText(int32_t row, int32_t column) {
        std::string text;
        HMENU cell = DlgListGetCell(kList, row, column);
        if (cell) MenuGetItemText(cell, MenuCount(cell), &text);
        return text;
    }

    ColourTable* table = nullptr;
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
    HDC screen = 0;
};

TEST_F(ColourPopupListsTest, CellsDrawTheirSwatches) {
    SysRect size{};
    // The size comes back in the rectangle's left and top, used below as width and height. The
    // sample point is half the width across and three pixels down, a spot that the cross of the
    // none entry must miss, since white is expected there too.
    MenuSwatchSize(screen, 0, &size);
    const int32_t inside = 10 + size.left / 2;
    struct Case {
        const char* what;
        int16_t id;
        uint8_t state;
        bool crossed, highlighted;
    };
    // All cases draw at the same place, so their order matters: the uncoloured cell after the
    // crossed one passes only if its fill covers the old cross.
    const Case cases[] = {
        {"the none entry", kColourRowNone, 0, true, false},
        {"no colour", -1, 0, false, false},
        {"no colour", -4, 0, false, false},
        {"a colour", kGold, 0, false, false},
        {"a highlighted colour", kGold, kMenuItemHighlighted, false, true},
        {"the highlighted none entry", kColourRowNone, kMenuItemHighlighted, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(drawCell(c.id, c.state));
        // Only Gold has a fill of its own; the none entry and the negative ids are filled with
        // white.
        const ColorRef fill = c.id == kGold ? goldOnScreen() : kWhiteRef;
        EXPECT_EQ(GetPixel(screen, inside, 10 + 3), fill);
        EXPECT_EQ(GetPixel(screen, 10, 10), kBlackRef) << "the frame";
        // A highlighted cell has a second black frame one pixel inside the first. Without the
        // highlight, (11, 11) already shows the fill.
        EXPECT_EQ(GetPixel(screen, 11, 11), c.highlighted ? kBlackRef : fill);
        // The none entry is crossed out inside the frames.
        int32_t marked = 0;
        // The scan starts two pixels in on each side to leave out both frames. A highlighted Gold
        // swatch therefore counts no black pixels, and whatever is counted belongs to the cross.
        for (int32_t y = 10 + 2; y < 10 + size.top - 2; ++y)
            for (int32_t x = 10 + 2; x < 10 + size.left - 2; ++x) marked += GetPixel(screen, x, y) == kBlackRef;
        EXPECT_EQ(marked > 0, c.crossed);
    }

    // A message the drawer does not know, and a swatch of the dialog's palette below the
    // list's visible height, are left alone.
    HMENU cell = MenuNew();
    ColourCellData data{};
    data.colourId = kGold;
    data.paletteSlot = 3;
    appendColourCell(cell, data, 0, "cell");
    MenuItemContext context{screen, 0, SysRect{10, 40, 60, 52}};
    EXPECT_FALSE(MenuSendDataItem(cell, 1, 7, &context));
    // The cell starts at y = 40, below the palette height of 30, and has a palette slot, so
    // drawing is refused. Measuring still succeeds, as it does not depend on the position.
    setColourCellPalette(nullptr, 30);
    EXPECT_TRUE(MenuSendDataItem(cell, 1, 1, &context));
    EXPECT_FALSE(MenuSendDataItem(cell, 1, 0, &context));
    MenuDispose(cell);
}

TEST_F(ColourPopupListsTest, ADialogRowIsRebuiltOnlyWhenItsColourOrNameChanged) {
    // The zeroed cache stands for a row not built yet, so the first call builds the cell and
    // answers true. The same cache and cell must go into the later calls, as the comparison is
    // with what the cache remembers.
    uint8_t cache[20] = {};
    HMENU cell = 0;
    EXPECT_TRUE(setColourDialogRow(table, kGold, 0, 2, cache, &cell));
    ASSERT_NE(cell, 0u);
    const HMENU first = cell;
    EXPECT_FALSE(setColourDialogRow(table, kGold, 0, 2, cache, &cell));
    EXPECT_EQ(cell, first);
    std::string text;
    // Item 1 of the cell is the swatch data and item 2 the name.
    ASSERT_TRUE(MenuGetItemText(cell, 2, &text));
    EXPECT_EQ(text, "Gold");

    ASSERT_EQ(setColourName(table, kGold, 0, "Old Gold"), 1);
    EXPECT_TRUE(setColourDialogRow(table, kGold, 0, 2, cache, &cell));
    ASSERT_TRUE(MenuGetItemText(cell, 2, &text));
    EXPECT_EQ(text, "Old Gold");
    ColourCellData data{};
    uint32_t type = 0;
    ASSERT_EQ(MenuGetDataItem(cell, 1, &type, &data, sizeof data), int32_t(sizeof data));
    EXPECT_EQ(type, kColourCellType);
    // The slot is the 2 passed as the fourth argument.
    EXPECT_EQ(data.paletteSlot, 2);
    EXPECT_EQ(data.style, 9);
    MenuDispose(cell);
}

TEST_F(ColourPopupListsTest, ModuleListsAreFilledSelectedAndRebuilt) {
    ASSERT_EQ(appendColourRowsWithNone(kList, table, 1, 0), 0);
    const int32_t colours = countColours(table, 0x10);
    // The list has one row for each counted colour and one more at the top, here the port colour.
    // The search below therefore starts at row 1.
    ASSERT_EQ(DlgListRowCount(kList), colours + 1);
    EXPECT_EQ(listRowColourId(kList, 0), kColourRowPortColour);
    EXPECT_EQ(cellText(0, 0), interfaceString(kTextPortColourRow));
    int32_t goldRow = -1, noneRow = -1;
    for (int32_t row = 1; row < DlgListRowCount(kList); ++row) {
        if (listRowColourId(kList, row) == kGold) goldRow = row;
        if (listRowColourId(kList, row) == 0) noneRow = row;
    }
    ASSERT_GE(goldRow, 0);
    ASSERT_GE(noneRow, 0);
    EXPECT_EQ(cellText(goldRow, 0), "Gold");
    EXPECT_EQ(cellText(goldRow, 1), InterfaceStringText(kStringSpotColour));
    EXPECT_EQ(DlgListGetCell(kList, noneRow, 1), 0u) << "colour 0 has no kind column";

    // Choosing no colour puts a special row at the top, and choosing a real colour afterwards
    // takes it away. Gold is then found at goldRow again, which shows that the other rows have
    // kept their numbers.
    ASSERT_EQ(selectColourInList(kList, kColourRowNoColour, 0), 0);
    EXPECT_EQ(listRowColourId(kList, 0), kColourRowNoColour);
    EXPECT_EQ(DlgListSelectedRows(kList), std::vector<int32_t>{0});
    ASSERT_EQ(selectColourInList(kList, kGold, 0), 0);
    EXPECT_EQ(listRowColourId(kList, 0), kColourRowPortColour) << "the no-colour row went";
    EXPECT_EQ(DlgListSelectedRows(kList), std::vector<int32_t>{goldRow});
    // An id that is not in the list is no error: the call answers 0 and leaves nothing selected.
    ASSERT_EQ(selectColourInList(kList, 77, 0), 0);
    EXPECT_TRUE(DlgListSelectedRows(kList).empty());

    // A list that showed the none entry keeps it at the top when rebuilt.
    ASSERT_EQ(setColourListRow(kList, -2, table, kColourRowNone, 0, "None"), 0);
    // The none entry now stands where the port colour stood, so the count is still colours + 1.
    // Its text is the interface's own string.
    ASSERT_EQ(rebuildColourList(kList, 0, 0, 0, table), 0);
    EXPECT_EQ(DlgListRowCount(kList), colours + 1);
    EXPECT_EQ(listRowColourId(kList, 0), kColourRowNone);
    EXPECT_EQ(cellText(0, 0), interfaceString(kTextNoneRow));
    ASSERT_EQ(rebuildColourList(kList, 0x8000, 1, 0, table), 0);
    EXPECT_EQ(DlgListRowCount(kList), colours + 1) << "bit 15 leaves the list";

    HMENU cell = 0;
    // A missing place for the result is refused with 8, while a missing table is accepted and
    // still gives a cell with swatch data.
    EXPECT_EQ(makeColourPopupCell(table, kGold, 0, nullptr, nullptr), 8);
    ASSERT_EQ(makeColourPopupCell(nullptr, kGold, 0, nullptr, &cell), 0);
    uint8_t swatch[kMenuSwatchDataSize];
    ASSERT_TRUE(MenuGetSwatchData(cell, 1, swatch));
    MenuDispose(cell);
    // List numbers must be positive; zero and negative ones are both answered with 4.
    for (int16_t badList : {int16_t(0), int16_t(-1)}) {
        EXPECT_EQ(setColourListRow(badList, -3, table, kGold, 0, nullptr), 4);
        EXPECT_EQ(appendColourRows(badList, table, 0), 4);
        EXPECT_EQ(selectColourInList(badList, kGold, 0), 4);
    }
}

TEST_F(ColourPopupListsTest, AListCellIsPutFromItsDataAndName) {
    int32_t row = 0;
    ASSERT_TRUE(DlgListAddRow(kList, kDlgRowEnd, &row));
    ColourCellData data{};
    data.table = ObjectRefOf(table);
    data.colourId = kGold;
    data.style = 13;
    const String name("Gold leaf");
    // The cell shows the name passed in, even though the table calls the same colour "Gold".
    EXPECT_EQ(putColourListCell(kList, data, row, name.ref()), 0);
    EXPECT_EQ(listRowColourId(kList, row), kGold);
    EXPECT_EQ(cellText(row, 0), "Gold leaf");
    EXPECT_EQ(putColourListCell(kList, data, row + 5, name.ref()), 0) << "a missing row takes nothing";
}

TEST_F(ColourPopupListsTest, ModuleSwatchesTakeTheirColourByKind) {
    const SysRect rect{30, 30, 50, 40};
    // Each request carries teal, but only the id -1 is drawn with it. The other ids take the
    // table's colour, white or the context's text colour.
    const uint16_t teal[3] = {0x1000, 0x8000, 0x8000};
    const uint16_t red[3] = {0xFF00, 0, 0};
    SetTextColor(screen, ColorRefOf(0x20, 0x40, 0x60));
    struct Case {
        int32_t id;
        // With no frame colour the edge is black. Red is given as 0xFF00 and comes out as 0xFF,
        // the high byte.
        const uint16_t* frame;
        ColorRef fill, edge;
    };
    const Case cases[] = {
        {kGold, nullptr, goldOnScreen(), kBlackRef},
        {kColourRowNoColour, red, kWhiteRef, ColorRefOf(0xFF, 0, 0)},
        {-1, nullptr, ColorRefOf(0x10, 0x80, 0x80), kBlackRef},
        {kColourRowPortColour, nullptr, ColorRefOf(0x20, 0x40, 0x60), kBlackRef},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ModuleSwatchRequest request{screen, &rect, table, c.id, teal, c.frame, 0};
        EXPECT_EQ(drawModuleColourSwatch(&request), 0);
        EXPECT_EQ(GetPixel(screen, 40, 35), c.fill);
        EXPECT_EQ(GetPixel(screen, 30, 30), c.edge);
    }
}

// The application's colours hold Gold too.
class ColourSwatchMenuTest : public ApplicationColoursTest {
protected:
    void SetUp() override {
        ApplicationColoursTest::SetUp();
        int32_t out = 0;
        ASSERT_EQ(listOf(application).addColourDefinition(modelColour("Gold", kRgbModel, {0xFFFF, 0xC000, 0}), kGold, &out),
                  kResourceDone);
    }
};

TEST_F(ColourSwatchMenuTest, ASwatchMenuCarriesTheTableAndTheColour) {
    // Without a place for the menu the call reports a missing argument. A null table, in contrast,
    // stands for the application's own, as the reference read back below shows.
    EXPECT_EQ(newColourSwatchMenu(application, kGold, nullptr), kApiMissingArgument1);
    HMENU menu = 0;
    ASSERT_EQ(newColourSwatchMenu(nullptr, kGold, &menu), 0);
    ASSERT_EQ(MenuCount(menu), 1);
    uint8_t data[kMenuSwatchDataSize];
    ASSERT_TRUE(MenuGetSwatchData(menu, 1, data));
    uint32_t ref = 0;
    int16_t id = 0;
    // The swatch data starts with a four-byte table reference and a two-byte colour id, and the
    // rest must be zero. Copying the bytes avoids reading a byte array through pointers of other
    // types.
    std::memcpy(&ref, data, 4);
    std::memcpy(&id, data + 4, 2);
    EXPECT_EQ(ObjectFromRefAs<ColourTable>(ref), application);
    EXPECT_EQ(id, kGold);
    EXPECT_TRUE(std::all_of(data + 6, data + sizeof data, [](uint8_t b) { return b == 0; }));
    MenuDispose(menu);
}

// The colour lists' entries reach the add-on function table through the interface's filler.
TEST(ColourListSlots, TheTableHoldsEachEntryOfTheFamily) {
    auto table = std::make_unique<ModuleCallbackTable>();
    fillInterfaceSlots(table.get());
    // Comparing the slot with the function's own address also catches two entries that were put in
    // each other's places.
    EXPECT_EQ(moduleSlotFunction<moduleSlot::appendColourRows>(*table), &appendColourRows);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::setColourListRow>(*table), &setColourListRow);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::makeColourPopupCell>(*table), &makeColourPopupCell);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::selectColourInList>(*table), &selectColourInList);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::rebuildColourList>(*table), &rebuildColourList);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::appendColourRowsWithNone>(*table), &appendColourRowsWithNone);
}

}  // namespace
