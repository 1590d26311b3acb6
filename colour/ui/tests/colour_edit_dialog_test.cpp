// The colour edit dialog on scripted runs: the panes a model change shows and the kept
// value they bring back, the library and multi-ink panes, the revert swatch, the name
// checks, an add-on module's pane; and the commands New, Duplicate and Edit on a
// document's colours with undo and redo, Cancel and the colour limit.
#include "colour/ui/colour_edit_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "colour/ui/colour_dialog_state.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/ui/colour_picker_controls.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_tint_conversion.h"
#include "colour/colour_transfer.h"
#include "colour/ui/colour_value_panes.h"
#include "colour/ui/colours_dialog_state.h"
#include "colour/ui/colour_dialog_support.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/ui/library_ink_panes.h"
#include "colour/multi_ink_colours.h"
#include "colour/output_colours.h"
#include "colour/tests/library_books.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/startup_stage.h"
#include "modules/hook_bus.h"
#include "resources/ui/dialog_frames.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/alerts.h"
#include "toolbox/device_context.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/display.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/raster.h"
#include "toolbox/ui/windows.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "undo/undo_commands.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"

namespace {

using Components = std::pair<uint32_t, std::vector<uint16_t>>;

// The colour's own value: its model and components.
Components stored(ColourTable* table, int16_t id) {
    // The value is read as text together with its model, and the model then turns that text into
    // numbers. A negative component count is taken as 0; with no components the conversion is
    // skipped, so the pair holds the model and an empty vector. Two colours compare equal when
    // both model and components agree.
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    getColourValue(table, id, kColourValueFirst, &model, value);
    std::vector<uint16_t> c(size_t(std::max(0, callColourModel(model))));
    if (!c.empty()) callColourModel302(model, value, c.data());
    return {model, c};
}

// The buffer starts zeroed, so a call that writes nothing gives an empty string and not leftover
// bytes.
std::string nameOf(ColourTable* table, int16_t id) {
    char name[256] = {};
    getColourInfo(table, id, 0, sizeof name, name);
    return name;
}

// The row of the model popup whose data is the model.
int32_t modelRow(uint32_t model) {
    // Rows are found by their data and not by position, so the tests do not depend on the order of
    // the popup. The multi-ink row carries 0 as its data; data therefore starts at -1 and the row
    // must report data of its own, or a row without data could pass for multi-ink.
    for (int32_t row = 0; row < DlgListRowCount(kEditModelPopup); ++row) {
        int64_t data = -1;
        if (DlgListGetRowData(kEditModelPopup, row, &data) && uint32_t(data) == model) return row;
    }
    return -1;
}
// The assertion leaves this helper and not its caller: when the model has no row the test is
// marked failed, the popup stays as it was, and the caller's next lines still run.
void chooseModel(uint32_t model) {
    const int32_t row = modelRow(model);
    ASSERT_GE(row, 0) << "no row for the model";
    DlgChooseRow(kEditModelPopup, row);
}
// A negative index means that no pane is shown; the answer is then null, which the callers'
// dynamic_cast turns into null as well.
DialogPane* shownPane() {
    const int32_t shown = DlgGetPane(kEditPaneArea);
    return shown >= 0 ? DlgGetPaneAt(kEditPaneArea, shown) : nullptr;
}
// Finds the first pane of the given type whether or not it is the one shown, so getting an answer
// here does not prove that the pane is visible; shownPane() tells that.
template <class Pane>
Pane* paneOf() {
    for (int32_t i = 0; i < DlgGetPaneCount(kEditPaneArea); ++i)
        if (auto* p = dynamic_cast<Pane*>(DlgGetPaneAt(kEditPaneArea, i))) return p;
    return nullptr;
}

// The colour list in its resource form, for comparing a whole table before and after a command.
// The handle belongs to this function: the bytes are copied out before it is disposed.
std::vector<uint8_t> clstBytes(ColourTable* table) {
    Handle h = colourListOf(table)->resourceForm();
    std::vector<uint8_t> bytes(*h, *h + HandleSize(h));
    HandleDispose(h);
    return bytes;
}

// Alerts with message number 0 are left out and the rest keep the order of the log, so a test can
// compare both which messages came and in what order.
std::vector<int32_t> messagesShown() {
    std::vector<int32_t> out;
    for (const AlertRecord& a : AlertLog())
        if (a.message) out.push_back(a.message);
    return out;
}

// A test module's pane and model: the pane answers class 'Tsts', the model is of that
// class and accepts every value.
constexpr uint32_t kTestPaneClass = fourCC("Tsts");
constexpr uint32_t kTestModel = fourCC("TstM");
struct TestModulePane : DialogPane {
    TestModulePane() : DialogPane(4242) {}
    int32_t handleEvent(DialogEvent& e) override {
        // The query passes the address of a 32-bit class in the event's value. The pane writes its
        // class there and returns 1 to say it has answered; for the other events it returns 0.
        if (e.code == kPaneClassQuery) {
            *reinterpret_cast<uint32_t*>(e.value) = kTestPaneClass;
            return 1;
        }
        // Choices are collected and not just flagged, so a test can tell one delivery from two.
        if (e.code == kPaneModelChosen) chosen.push_back(uint32_t(e.value));
        if (e.code == kDlgEventDefineItems) DlgDefineItem(1, DlgItemKind::label);
        return 0;
    }
    std::vector<uint32_t> chosen;
};
int32_t testModel(void* block) {
    auto* call = static_cast<ColourModelCall*>(block);
    // A block that already has an answer is left alone, so this model does not overwrite what
    // another callback has put in it.
    if (call->handled) return 0;
    call->handled = 1;
    // No error and result 0 are set first, so a message without a line of its own below gets that
    // as its answer.
    call->error = 0;
    call->result = 0;
    // This answer ties the model to the test pane: it is the same class that TestModulePane gives
    // to kPaneClassQuery, and choosing the model brings up that pane.
    if (call->message == 6) call->result = int32_t(kTestPaneClass);
    // The name is copied into the caller's buffer, whose address travels in the third argument. It
    // takes 11 bytes with its closing zero.
    if (call->message == 3 && call->args[0] == 0) std::strcpy(colourCallPointer<char>(call->args[2]), "Test model");
    return 0;
}
// Kept outside the fixture because the hook handler is a plain function with no object to write
// to. It holds a copy of the block, so the test can look at it after the handler has returned; the
// test resets it before its run.
ColourPaneBlock seenBlock;
int32_t addTestPane(void* block) {
    seenBlock = *static_cast<ColourPaneBlock*>(block);
    // The pane goes into the area that the block names. Nothing here deletes it; it is handed over
    // to the dialog.
    DlgAddPane(seenBlock.paneItem, new TestModulePane);
    return 0;
}


// Draws the current dialog (its own items and those of the pane shown) onto the screen
// through a port and the user items' own drawing, and writes its part of the screen as a
// PNG file; answers the picture.
Raster drawDialog(const std::string& path) {
    DialogRecord* d = DlgGetCurrentRecord();
    DialogPane* shown = shownPane();
    // Also the size of the picture, 420 wide and 380 high. The dialog's coordinates are used as
    // screen coordinates from (0, 0), so an item reaching beyond these edges is cut off in the
    // picture.
    const IntRect bounds{0, 0, 420, 380};
    HDC screen = GetDC(0);
    DrawingPort* port = PortNew(screen);
    PortSetCurrent(port);
    const ColorRef face = GetSysColor(kSysColourDialog), ink = ColorRefOf(0, 0, 0), paper = ColorRefOf(0xFF, 0xFF, 0xFF);
    PortSetForeColor(face);
    PaintPenRect(&bounds);
    // The colour is set anew for each text because box leaves the port's colour at ink.
    const auto text = [&](const std::string& t, int16_t x, int16_t baseline, ColorRef colour) {
        PortSetForeColor(colour);
        PenMoveTo(x, baseline);
        PortDrawText(t.c_str(), int16_t(t.size()));
    };
    // Fills first and frames second, since the fill covers the whole rectangle and would paint
    // over the frame.
    const auto box = [&](const IntRect& r, ColorRef fill) {
        PortSetForeColor(fill);
        PaintPenRect(&r);
        PortSetForeColor(ink);
        FramePenRect(&r);
    };
    // Items that draw themselves are put aside here and drawn after the port is gone.
    std::vector<std::pair<int16_t, DialogPane*>> userItems;
    for (const auto& [number, it] : d->items()) {
        // The record lists the items of the panes that are not shown too. Without the owner check
        // they would be painted over the shown pane, as the panes share one area.
        if ((it.owner != d->main() && it.owner != shown) || it.state == kItemHidden) continue;
        const IntRect& r = it.rect;
        if (r.right <= r.left || r.bottom <= r.top) continue;
        // The enabled state is tested as a bit; an item without it gets grey text.
        const ColorRef colour = it.state & kItemEnabled ? ink : ColorRefOf(0x80, 0x80, 0x80);
        const int16_t baseline = int16_t(r.bottom - 5);
        switch (it.kind) {
        case DlgItemKind::button:
            box(r, face);
            text(it.text, int16_t(r.left + 8), baseline, colour);
            break;
        case DlgItemKind::checkBox: {
            const IntRect mark{r.left, int16_t(r.top + 3), int16_t(r.left + 13), int16_t(r.top + 16)};
            box(mark, paper);
            if (it.value) text("x", int16_t(r.left + 3), int16_t(r.top + 14), colour);
            text(it.text, int16_t(r.left + 18), baseline, colour);
            break;
        }
        case DlgItemKind::label: text(it.text, r.left, baseline, colour); break;
        case DlgItemKind::text:
        case DlgItemKind::numeric:
            box(r, paper);
            text(it.text, int16_t(r.left + 3), baseline, colour);
            break;
        case DlgItemKind::popup:
            box(r, paper);
            // A popup with no row chosen, or with a value beyond its rows, is drawn as an empty
            // box.
            if (it.value >= 0 && size_t(it.value) < it.rows.size())
                text(it.rows[size_t(it.value)].text, int16_t(r.left + 3), baseline, colour);
            text("v", int16_t(r.right - 12), baseline, colour);
            break;
        case DlgItemKind::list: {
            box(r, paper);
            int16_t y = int16_t(r.top + 2);
            for (const DialogRow& row : it.rows) {
                // Rows are 16 high and one that would cross the bottom edge ends the list. In a
                // list from 0 to 60 rows start at 2, 18 and 34; a fourth at 50 would reach 66 and
                // is left out.
                if (y + 16 > r.bottom) break;
                if (row.selected) {
                    PortSetForeColor(ColorRefOf(0xC0, 0xD0, 0xF0));
                    const IntRect band{int16_t(r.left + 1), y, int16_t(r.right - 1), int16_t(y + 16)};
                    PaintPenRect(&band);
                }
                text(row.text, int16_t(r.left + 4), int16_t(y + 12), colour);
                y = int16_t(y + 16);
            }
            break;
        }
        case DlgItemKind::paneArea:
            PortSetForeColor(ColorRefOf(0x80, 0x80, 0x80));
            FramePenRect(&r);
            break;
        case DlgItemKind::user:
            if (it.userHandler) {
                userItems.emplace_back(number, it.owner);
            } else {
                // A slider: its track and its thumb at the value within the range.
                const int16_t middle = int16_t((r.top + r.bottom) / 2);
                box(IntRect{r.left, int16_t(middle - 2), r.right, int16_t(middle + 2)}, paper);
                // The maximum is in fixed point and the value in whole units, so the maximum is
                // brought down to whole units. The floor of 1 keeps the division below from
                // dividing by zero.
                const int32_t range = std::max(1, it.maximum / kFixedOne);
                // The track is shortened by the thumb's width of 6, so the thumb ends at the right
                // edge at full value. From 100 to 206 with range 100, value 25 puts it at 125 and
                // value 100 at 200, reaching 206.
                const int16_t x = int16_t(r.left + (r.right - r.left - 6) * std::clamp(it.value, 0, range) / range);
                box(IntRect{x, r.top, int16_t(x + 6), r.bottom}, colour);
            }
            break;
        default: break;
        }
    }
    // The port is taken out of use before it is disposed, and the device context it was made on is
    // released after it.
    PortSetCurrent(nullptr);
    PortDispose(port);
    ReleaseDC(0, screen);
    // The owning pane is made the scope for each event, so the item number is taken as that pane's
    // and not as one of the dialog's own. These items come last and so lie on top of what was
    // drawn above.
    for (const auto& [number, owner] : userItems) {
        DlgPaneScope scope(owner);
        DlgSendUserItemEvent(number, kUserItemDraw);
    }
    const Raster& all = *DisplayRaster();
    // The pixels are read as RGB and written anew into a 32-bit raster, so the picture does not
    // depend on the depth of the display.
    Raster picture(bounds.right, bounds.bottom, 32);
    for (int32_t y = 0; y < bounds.bottom; ++y)
        for (int32_t x = 0; x < bounds.right; ++x) picture.setRaw(x, y, picture.rawOfRgb(all.rgb(x, y)));
    // An EXPECT and not an ASSERT, because the function must still return the picture when the
    // file cannot be written.
    EXPECT_EQ(RasterWritePng(picture, path.c_str()), 0);
    return picture;
}

// The dialog is run directly on a colour, Teal, in the library test's table, without the commands
// around it. A copy of Teal in a scratch table plays the saved copy that the record carries.
class ColourEditDialogTest : public LibraryBooksTest {
protected:
    void SetUp() override {
        LibraryBooksTest::SetUp();
        DialogScriptClear();
        DialogLogClear();
        AlertLogClear();
        teal = addColour(modelColour("Teal", kCmykModel, {0xFFFF, 0, 0x8000, 0}));
        scratch = newScratchColourTable();
        // Teal is copied before a dialog can change it, and the id of the copy is stored in copy.
        // Bit 4 of the answer must be clear for the copy to count as made.
        ASSERT_EQ(transferColour(table, teal, scratch, kTransferOverwrite, nullptr, &copy) & 4, 0);
    }
    void TearDown() override {
        DialogScriptClear();
        AlertLogClear();
        // The scratch table belongs to this fixture and goes before the base class takes down what
        // it set up.
        deleteColourTableHolder(&scratch);
        LibraryBooksTest::TearDown();
    }
    // Runs the dialog on the colour with one scripted answer per action; whether it was
    // accepted.
    bool run(int16_t id, std::vector<std::function<void(ColourEditRecord&)>> steps, int16_t end = 1) {
        // The record keeps pointers to accepted and colour, so both locals have to outlive the
        // modal run.
        uint8_t accepted = 0;
        int16_t colour = id;
        ColourEditRecord record(&accepted, &colour, &table, nullptr, -1);
        record.savedTable = scratch;
        record.savedCopyId = copy;
        ColourEditDialog dialog(record, table);
        for (size_t i = 0; i < steps.size(); ++i) {
            // Each action gets its own copy of the step, while the record is captured by
            // reference; that holds because the dialog has ended before this function returns.
            auto step = steps[i];
            // Steps before the last press item 1, OK, and the last presses the given item. A
            // second step is therefore reached only when the dialog has refused the OK before it;
            // if that OK were accepted, the later answers would stay pending until TearDown clears
            // them.
            DialogScriptPush({kColourEditDialog, [&record, step] { step(record); }, i + 1 == steps.size() ? end : int16_t(1)});
        }
        DlgRunModal(&dialog);
        return accepted != 0;
    }

    // Ids start at -4, a negative number, so a call that fails to fill one in leaves something
    // that cannot be mistaken for the id of a real colour.
    int16_t teal = -4;
    ColourTable* scratch = nullptr;
    int16_t copy = -4;
};

TEST_F(ColourEditDialogTest, EachModelShowsItsPaneAndAColourSpaceModelBringsBackTheKeptValue) {
    // Teal's CMYK value is taken before the run as the measure for the end. A way back through RGB
    // could round the components, so the exact comparison proves that the kept value is used and
    // not a conversion.
    const Components kept = stored(table, teal);
    ASSERT_TRUE(run(teal, {[&](ColourEditRecord& r) {
        EXPECT_NE(dynamic_cast<ColourSpacePane*>(shownPane()), nullptr) << "a CMYK colour opens in its pane";
        EXPECT_EQ(DlgGetItemValue(kEditModelPopup), modelRow(kCmykModel));
        EXPECT_EQ(DlgGetItemText(kEditNameField), "Teal");

        // From CMYK to RGB the pane type stays the same while the stored value is converted at
        // once, before OK is pressed.
        chooseModel(kRgbModel);
        EXPECT_NE(dynamic_cast<ColourSpacePane*>(shownPane()), nullptr);
        EXPECT_EQ(stored(table, teal).first, kRgbModel);
        EXPECT_EQ(r.keptModel, kCmykModel) << "a model change keeps the value the user gave";

        chooseModel(kCoated);
        EXPECT_NE(dynamic_cast<ColourLibraryPane*>(shownPane()), nullptr);
        EXPECT_EQ(stored(table, teal).first, kRgbModel) << "choosing a library alone leaves the value";

        // 0 is the data of the multi-ink row. The kind of the colour goes from 1, an ordinary
        // colour, to 2, a multi-ink colour, and the spot check box is disabled for it.
        chooseModel(0);
        EXPECT_NE(dynamic_cast<MultiInkPane*>(shownPane()), nullptr);
        EXPECT_EQ(colourKind(table, teal), 2);
        EXPECT_EQ(DlgGetItemState(kEditSpotCheckBox), kItemDisabled);

        chooseModel(kCmykModel);
        EXPECT_NE(dynamic_cast<ColourSpacePane*>(shownPane()), nullptr);
        EXPECT_EQ(colourKind(table, teal), 1);
        EXPECT_EQ(stored(table, teal), kept) << "the kept CMYK value comes back exactly";
    }}));
    EXPECT_EQ(stored(table, teal), kept);
}

TEST_F(ColourEditDialogTest, TheLibraryPaneTakesACellOrATypedNameWithTheLibrarysName) {
    ASSERT_TRUE(run(teal, {[&](ColourEditRecord& r) {
        chooseModel(kCoated);
        auto* pane = paneOf<ColourLibraryPane>();
        ASSERT_NE(pane, nullptr);
        {
            // Item numbers of a pane are used inside a scope on that pane. The block ends the
            // scope, so that the name field below is looked up in the dialog itself.
            DlgPaneScope scope(pane);
            // Selecting a cell and clicking are separate calls here: the first marks the cell at
            // position 1 in the grid, the click event after it makes the pane take that colour.
            selectBookColour(kLibraryView, 0, 1, false);
            DlgCallItemHit(kLibraryView, kHitClick, 0);
            char shortName[256] = {};
            callColourModel11(kCoated, r.value, 2, 255, shortName);
            EXPECT_EQ(DlgGetItemText(kLibraryNameField), shortName) << "the cell's short name";
            EXPECT_NE(std::string(shortName).find("Warm Red"), std::string::npos);
        }
        const Components cell = stored(table, teal);
        EXPECT_EQ(cell.first, kCoated);
        EXPECT_EQ(r.keptModel, kCoated) << "a picked library colour is the kept value";
        // The same value is named in two forms: form 2 gave the short name for the pane's field,
        // form 1 gives the full name for the dialog's name field.
        char full[256] = {};
        callColourModel11(kCoated, r.value, 1, 255, full);
        EXPECT_EQ(DlgGetItemText(kEditNameField), full) << "the name field takes the library's name";
        {
            DlgPaneScope scope(pane);
            // Setting the text does not tell the pane about it, so the hit is sent by hand as
            // after typing.
            DlgSetItemText(kLibraryNameField, "Number 7");
            DlgCallItemHit(kLibraryNameField, kHitClick, 0);
            const BookViewState view = colourBookView(kLibraryView);
            EXPECT_EQ(view.selectedPosition, 2) << "the typed colour is selected in the grid";
            DlgSetItemText(kLibraryNameField, "No such colour");
            DlgCallItemHit(kLibraryNameField, kHitClick, 0);
        }
        // The last name typed was the unknown one, so the value still has to be that of Number 7,
        // which was typed before it. The expected text is asked from the library model by name and
        // not written out here.
        char value[kColourValueTextBytes] = {};
        ASSERT_TRUE(callColourModel101(kCoated, "Number 7", 3, value));
        EXPECT_STREQ(r.value, value) << "an unknown name changes nothing";
    }}));
}

TEST_F(ColourEditDialogTest, TheMultiInkPaneAddsChangesAndRemovesInks) {
    ASSERT_TRUE(run(teal, {[&](ColourEditRecord&) {
        chooseModel(0);
        auto* pane = paneOf<MultiInkPane>();
        ASSERT_NE(pane, nullptr);
        // The scope lasts to the end of the step, since the ink list and the shade popup both
        // belong to the pane.
        DlgPaneScope scope(pane);
        ASSERT_GE(pane->rows().size(), 4u) << "the inks of the process set";
        EXPECT_EQ(DlgGetItemState(kInkShadePopup), kItemDisabled) << "no ink selected";
        // The first call selects row 0 alone and the second adds row 2 to the selection. The pane
        // hears of it through the hit that follows, and then enables the popup.
        DlgListSelectRow(kInkList, 0);
        DlgListSetRowSelected(kInkList, 2, true);
        DlgCallItemHit(kInkList, kHitRowChosen, 0);
        EXPECT_EQ(DlgGetItemState(kInkShadePopup), kItemEnabled);

        // Row 5 stands for 50 %. The colour had no inks, so giving the two selected rows a share
        // makes two components.
        DlgChooseRow(kInkShadePopup, 5);
        EXPECT_EQ(componentCount(table, teal), 2);
        // A row's componentId is 0 while its ink is not part of the colour; afterwards it is the
        // id that inkShareOfColour finds for the same ink.
        EXPECT_NE(pane->rows()[0].componentId, 0);
        EXPECT_EQ(inkShareOfColour(table, teal, pane->rows()[0].inkColourId), pane->rows()[0].componentId);
        // The opening event makes the pane set the popup's row from the selection. With two inks
        // selected it goes to row 0, although both have the same 50 %.
        DlgCallItemHit(kInkShadePopup, kHitPopupOpening, 0);
        EXPECT_EQ(DlgGetItemValue(kInkShadePopup), 0) << "two inks: the popup opens on its first row";

        DlgListSelectRow(kInkList, 0);
        DlgCallItemHit(kInkShadePopup, kHitPopupOpening, 0);
        EXPECT_EQ(DlgGetItemValue(kInkShadePopup), 5) << "50 % shows row 5";
        // Row 0 of the popup means 0 %. The component is removed and not kept with an empty share,
        // so the count drops from 2 to 1 and the row's componentId returns to 0; the other ink
        // stays.
        DlgChooseRow(kInkShadePopup, 0);
        EXPECT_EQ(componentCount(table, teal), 1) << "0 % takes the ink out";
        EXPECT_EQ(pane->rows()[0].componentId, 0);
    }}));
    EXPECT_EQ(colourKind(table, teal), 2);
}

TEST_F(ColourEditDialogTest, AnotherInkSetAsksBeforeItDropsTheProcessInks) {
    ASSERT_TRUE(run(teal, {[&](ColourEditRecord&) {
        chooseModel(0);
        auto* pane = paneOf<MultiInkPane>();
        ASSERT_NE(pane, nullptr);
        DlgPaneScope scope(pane);
        ASSERT_GE(DlgListRowCount(kInkSetPopup), 2) << "process inks and at least one other set";
        // The set shown at the start is remembered so that the refusal can be checked against it.
        // The other set is simply row 0 or row 1, whichever is not shown.
        const int32_t shownSet = DlgGetItemValue(kInkSetPopup);
        DlgListSelectRow(kInkList, 0);
        DlgCallItemHit(kInkList, kHitRowChosen, 0);
        // One process ink is put into the colour first, so that the change of set has something to
        // drop and a reason to ask.
        DlgChooseRow(kInkShadePopup, 4);
        ASSERT_EQ(componentCount(table, teal), 1);
        const int32_t otherSet = shownSet == 0 ? 1 : 0;

        std::vector<std::string> asked;
        // Answer 2 refuses. The question is recorded as well, so the test sees that it was put
        // exactly once and that the popup went back to the set shown before.
        AlertSetResponder([&](const AlertRecord& a) {
            asked.push_back(a.text);
            return int16_t(2);
        });
        DlgChooseRow(kInkSetPopup, otherSet);
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(DlgGetItemValue(kInkSetPopup), shownSet) << "refused: the set shown stays";
        EXPECT_EQ(componentCount(table, teal), 1);

        // Answer 1 agrees. The same choice now goes through, the component is removed and the
        // popup keeps the new set.
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
        DlgChooseRow(kInkSetPopup, otherSet);
        EXPECT_EQ(componentCount(table, teal), 0) << "the process inks of the other set go";
        EXPECT_EQ(DlgGetItemValue(kInkSetPopup), otherSet);
        // The responder is global, so it is taken away again before the step ends.
        AlertSetResponder(nullptr);
    }}));
}

TEST_F(ColourEditDialogTest, TheSwatchRevertsValueKindAndPanes) {
    const Components kept = stored(table, teal);
    ASSERT_TRUE(run(teal, {[&](ColourEditRecord& r) {
        chooseModel(kRgbModel);
        {
            // The value is changed in the pane and the kind is changed after that, so the revert
            // has to undo more than one sort of change with a single click.
            DlgPaneScope scope(paneOf<ColourSpacePane>());
            // Slider position 25 shows as 0.25 in the field: for this model the slider counts in
            // hundredths.
            DlgSetItemValue(kSpaceFirstSlider, 25);
            DlgCallItemHit(kSpaceFirstSlider, kHitClick, 0);
            EXPECT_EQ(DlgGetItemText(kSpaceFirstField), "0.25") << "the field follows the slider";
        }
        chooseModel(0);
        ASSERT_EQ(colourKind(table, teal), 2);
        // One click has to bring back the kind, the exact components, the kept model, the popup
        // row and the pane together. If one were left behind, the dialog would show something
        // other than the colour it holds.
        DlgCallItemHit(kEditSwatch, kHitClick, 0);
        EXPECT_EQ(colourKind(table, teal), 1);
        EXPECT_EQ(stored(table, teal), kept);
        EXPECT_EQ(r.keptModel, kCmykModel);
        EXPECT_EQ(DlgGetItemValue(kEditModelPopup), modelRow(kCmykModel));
        EXPECT_NE(dynamic_cast<ColourSpacePane*>(shownPane()), nullptr);
    }}));
    EXPECT_EQ(stored(table, teal), kept);
}

TEST_F(ColourEditDialogTest, BadAndTakenNamesKeepTheDialogOpen) {
    // A set sign bit in the id means that no colour has the name. Cyan has to exist, or the second
    // name below would not be taken.
    const int16_t cyan = colourIdOfName(table, "Cyan", 0);
    ASSERT_FALSE(cyan & 0x8000);
    std::vector<std::function<void(ColourEditRecord&)>> steps;
    // The first name is nothing but blanks and no-break spaces and counts as bad; the second
    // differs from Cyan in case alone and counts as taken; the third is good once its end is
    // trimmed.
    const char* names[] = {"  \xA0 \xA0", "cYAN", "Sea Green \xA0 "};
    for (const char* name : names) steps.push_back([name](ColourEditRecord&) { DlgSetItemText(kEditNameField, name); });
    // Three names, three presses of OK: the first two are refused with a message each and leave
    // the dialog open for the next step, the third closes it. That gives the 2 refusals checked in
    // the log.
    ASSERT_TRUE(run(teal, steps));
    EXPECT_EQ(messagesShown(), (std::vector<int32_t>{kMessageBadName, kMessageNameTaken}));
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_NE(AlertLog().back().text.find("Colour"), std::string::npos) << AlertLog().back().text;
    ASSERT_FALSE(DialogLog().empty());
    EXPECT_EQ(DialogLog().back().refusals, 2);
    EXPECT_EQ(nameOf(table, teal), "Sea Green") << "trailing blanks and no-break spaces go";
}

TEST_F(ColourEditDialogTest, ALockedColourCanBeLookedAtOnly) {
    // The lock is set on the colour's registry directly, before the dialog opens, as the item
    // states are read right after opening.
    colourListOf(table)->colourById(teal)->registry().setLocked(true);
    ASSERT_TRUE(selectedColourLocked(table, teal));
    EXPECT_FALSE(run(teal, {[&](ColourEditRecord&) {
        for (int16_t item : std::initializer_list<int16_t>{1, kEditNameField, kEditModelPopup, kEditSpotCheckBox,
                                                           kEditSwatch, kEditHalftonePopup})
            EXPECT_EQ(DlgGetItemState(item), kItemDisabled) << item;
        // Item 2 is Cancel, the way out that remains when item 1, OK, is disabled; the run ends
        // with it and so reports the colour as not accepted.
        EXPECT_EQ(DlgGetItemState(2), kItemEnabled) << "Cancel stays";
        DlgPaneScope scope(paneOf<ColourSpacePane>());
        EXPECT_EQ(DlgGetItemState(kSpaceWheelItem), kItemDisabled);
        EXPECT_EQ(DlgGetItemState(kSpaceFirstField), kItemDisabled);
    }}, 2));
}

TEST_F(ColourEditDialogTest, CancelLeavesTheColourAsItWas) {
    // The commands throw the working copy away on Cancel; the dialog itself only marks it.
    uint8_t accepted = 1;
    // The flag starts at 1, so the 0 checked below must have been written by the dialog. The
    // record has no saved table here, unlike the ones that run() makes.
    int16_t colour = teal;
    ColourEditRecord record(&accepted, &colour, &table, nullptr, -1);
    ColourEditDialog dialog(record, table);
    DialogScriptPush({kColourEditDialog, [] { DlgSetItemText(kEditNameField, "Other"); }, 2});
    EXPECT_EQ(DlgRunModal(&dialog), 2);
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(nameOf(table, teal), "Teal");
}

TEST_F(ColourEditDialogTest, AModulesPaneJoinsThePaneAreaWithItsModels) {
    // The hook bus must be running before the handler is registered, and both registrations must
    // precede the dialog, which asks for added panes when it opens.
    startHookBus();
    ASSERT_EQ(registerColourModelCallback(kTestModel, testModel), 1);
    ASSERT_EQ(registerHookHandler(kHookAddColourPanes, addTestPane, kHookModeInTurn, kHookPriorityFirst, nullptr), 0);
    seenBlock = ColourPaneBlock{};
    ASSERT_TRUE(run(teal, {[&](ColourEditRecord& r) {
        EXPECT_EQ(seenBlock.request, 1);
        EXPECT_EQ(seenBlock.colourId, teal);
        EXPECT_EQ(seenBlock.paneItem, kEditPaneArea);
        // The block carries references and not pointers. They are resolved while the dialog is
        // open, when the dialog's reference still leads to a record.
        EXPECT_EQ(ObjectFromRef(seenBlock.table), table);
        EXPECT_EQ(ObjectFromRef(seenBlock.dialog), DlgGetCurrentRecord());
        // Four panes are the dialog's own three and the one added by the hook.
        EXPECT_EQ(DlgGetPaneCount(kEditPaneArea), 4);
        chooseModel(kTestModel);
        auto* pane = paneOf<TestModulePane>();
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(shownPane(), pane);
        // The pane is told of the chosen model once, and it is the model itself that arrives in
        // the event.
        EXPECT_EQ(pane->chosen, (std::vector<uint32_t>{kTestModel}));

        // A pane asks the dialog for its block, its value and its kept value.
        ColourPaneBlock block;
        DialogEvent ask;
        ask.code = kEditPaneBlock;
        ask.value = reinterpret_cast<intptr_t>(&block);
        // The question goes to the record's main pane, as a module's pane would send it. The
        // dialog fills the block through the pointer in the event and sets the result to 1.
        DlgGetCurrentRecord()->deliver(ask, DlgGetCurrentRecord()->main());
        EXPECT_EQ(ask.result, 1);
        EXPECT_EQ(block.colourId, teal);
        EXPECT_EQ(block.answer, -1);
        char value[kColourValueTextBytes] = {};
        // The message starts with model 0 and an empty buffer, so a match with the record
        // afterwards shows that the dialog filled in both.
        ColourValueMessage m{0, value};
        tellEditDialog(kEditValue, reinterpret_cast<intptr_t>(&m));
        EXPECT_EQ(m.model, r.model);
        EXPECT_STREQ(value, r.value);
    }}));
    stopHookBus();
}

TEST_F(ColourEditDialogTest, EachPaneIsDrawnAsAPicture) {
    // A spot CMYK colour with inks in the multi-ink pane would need a second colour: the
    // three panes on one colour, each written as colour_edit_<pane>.png.
    struct Shot {
        uint32_t model;
        const char* file;
    };
    const Shot shots[] = {{kCmykModel, "colour_edit_space.png"}, {kCoated, "colour_edit_library.png"},
                          {0, "colour_edit_inks.png"}};
    // The three pictures come from one run on one colour, so each pane starts from what the shot
    // before left behind.
    ASSERT_TRUE(run(teal, {[&](ColourEditRecord&) {
        for (const Shot& shot : shots) {
            SCOPED_TRACE(shot.file);
            chooseModel(shot.model);
            // Choosing the library leaves the colour's value alone, so a cell is clicked to make
            // the picture show a library colour.
            if (shot.model == kCoated) {
                DlgPaneScope scope(paneOf<ColourLibraryPane>());
                selectBookColour(kLibraryView, 0, 1, false);
                DlgCallItemHit(kLibraryView, kHitClick, 0);
            }
            // The colour has no inks yet on this pane; one is selected and given a share, so that
            // there is a mix to draw.
            if (shot.model == 0) {
                DlgPaneScope scope(paneOf<MultiInkPane>());
                DlgListSelectRow(kInkList, 1);
                DlgCallItemHit(kInkList, kHitRowChosen, 0);
                DlgChooseRow(kInkShadePopup, 7);
            }
            // The expected colour is worked out at full shade from the table as it is after the
            // clicks, and not from the values that the test chose.
            uint16_t rgb[3] = {};
            ASSERT_TRUE(displayColourOf(table, teal, kFixedOne, rgb));
            const Raster picture = drawDialog(::testing::TempDir() + shot.file);
            // The new colour's half of the swatch shows the colour as it is now.
            EXPECT_EQ(picture.rgb(375, 30), uint32_t(rgb[0] >> 8) << 16 | uint32_t(rgb[1] >> 8) << 8 | uint32_t(rgb[2] >> 8));
        }
    }}));
}

// The colour services with empty dialog scripts and logs, cleared again afterwards.
class ScriptedColourTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        DialogScriptClear();
        DialogLogClear();
        AlertLogClear();
    }
    void TearDown() override {
        // An answer left in the script would otherwise be played by the next test that opens a
        // dialog.
        DialogScriptClear();
        AlertLogClear();
        ColourTest::TearDown();
    }
};

// The Colours dialog's New, Edit and Duplicate on its session's working table: a spot
// colour Gold used as an ink by a multi-ink colour, and the dialog's list and buttons.
struct ColoursListPane : DialogPane {
    ColoursListPane() : DialogPane(kColoursDialog) {}
    int32_t handleEvent(DialogEvent& e) override {
        // The pane defines the items and does nothing on a hit; the tests call the commands
        // themselves.
        if (e.code != kDlgEventDefineItems) return 0;
        for (int16_t button : std::initializer_list<int16_t>{kColoursSaveButton, kColoursNewButton, kColoursEditButton,
                                                             kColoursDuplicateButton, kColoursDeleteButton,
                                                             kColoursAppendButton, kColoursTrappingButton})
            DlgDefineItem(button, DlgItemKind::button);
        DlgDefineItem(kColoursDescriptionItem, DlgItemKind::label);
        DlgDefineItem(kColoursList, DlgItemKind::list);
        DlgListSetMultiple(kColoursList, true);
        return 0;
    }
};

class ColoursDialogOpenerTest : public ScriptedColourTest {
protected:
    void SetUp() override {
        ScriptedColourTest::SetUp();
        // The session is begun with this table, and from there on the tests use the working table
        // that the session hands out. The component is therefore added to the working table after
        // the session has begun.
        ColourTable* table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        int32_t out = 0;
        OrdinaryColour gold = modelColour("Gold", kCmykModel, {0, 0x4000, 0xFFFF, 0});
        // Property 1 is the spot state, which lets Gold serve as an ink of Mix.
        const uint32_t spot = 1;
        const int32_t on = 1;
        gold.setProperty(&spot, &on);
        ASSERT_EQ(table->ownedList->addColourDefinition(gold, kGold, &out), kResourceDone);
        MultiInkColour mix;
        mix.setName("Mix");
        ASSERT_EQ(table->ownedList->addColourDefinition(mix, kMix, &out), kResourceDone);
        beginColoursDialogSession(table);
        working = coloursDialogWorkingTable();
        InkSourceRecord component{};
        // A component joins two colours: colourId is the mix that owns it and inkColourId the
        // colour used as its ink.
        component.colourId = kMix;
        component.inkColourId = kGold;
        // 0x8000 is one half in 16.16 fixed point, a share of 50 %. It is copied in as bytes
        // because shareData is a byte field.
        const uint32_t half = 0x8000;
        std::memcpy(component.shareData, &half, sizeof half);
        ASSERT_NE(addComponent(working, &component), 0);
        dialog = DlgOpenModeless(new ColoursListPane);
        // The list and item calls below work on the current dialog, so the new one is made current
        // first; the former one is kept for TearDown.
        previous = DlgSetCurrent(dialog);
        fillColourList(kColoursList, kGold, kShowAllColours, 0);
        // Save starts disabled, so finding it enabled later shows that a command has marked the
        // table as changed.
        DlgSetItemState(kColoursSaveButton, kItemDisabled);
    }
    void TearDown() override {
        // The former dialog is made current again before this one is closed, so that no closed
        // dialog stays current.
        DlgSetCurrent(previous);
        DlgClose(dialog);
        endColoursDialogSession();
        ScriptedColourTest::TearDown();
    }
    static constexpr int16_t kGold = 20, kMix = 21;
    ColourTable* working = nullptr;
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
};

TEST_F(ColoursDialogOpenerTest, NewStartsLikeTheColourLastAcceptedAndCancelTakesItOutAgain) {
    const std::vector<uint8_t> before = clstBytes(working);
    DialogScriptPush({kColourEditDialog, [] { chooseModel(kRgbModel); }, 2});
    // The command answers 1 on Cancel as well as on OK, so the answer does not tell whether a
    // colour was made. The bytes of the table and the state of Save do.
    EXPECT_EQ(newColourInColoursDialog(), 1);
    EXPECT_EQ(clstBytes(working), before) << "a cancelled New leaves the working table as it was";
    EXPECT_EQ(DlgGetItemState(kColoursSaveButton), kItemDisabled);

    // A spot RGB colour accepted: the next New starts as a spot RGB colour.
    DialogScriptPush({kColourEditDialog, [] {
        chooseModel(kRgbModel);
        DlgClickItem(kEditSpotCheckBox);
        DlgSetItemText(kEditNameField, "Signal");
    }});
    EXPECT_EQ(newColourInColoursDialog(), 1);
    const int16_t signal = colourIdOfName(working, "Signal", 0);
    ASSERT_FALSE(signal & 0x8000);
    // The selection moves from Gold, which SetUp selected, to the new colour.
    EXPECT_EQ(firstSelectedColour(), signal) << "the list shows the new colour";
    EXPECT_EQ(DlgGetItemState(kColoursSaveButton), kItemEnabled);
    EXPECT_EQ(colourListDialogState().newColourModel, kRgbModel);
    EXPECT_EQ(colourListDialogState().newColourSpot, 1);
    DialogScriptPush({kColourEditDialog, [] {
        EXPECT_EQ(DlgGetItemValue(kEditModelPopup), modelRow(kRgbModel));
        EXPECT_TRUE(DlgGetCheck(kEditSpotCheckBox));
    }, 2});
    newColourInColoursDialog();
    // The checks for the third dialog stand inside its script and would not run if no dialog
    // opened. An empty script proves that they did.
    EXPECT_EQ(DialogScriptPending(), 0u);
}

TEST_F(ColoursDialogOpenerTest, DuplicateCopiesTheSelectedColour) {
    DialogScriptPush({kColourEditDialog, [] { EXPECT_EQ(DlgGetItemText(kEditNameField), "Gold copy 1"); }});
    // The command works on the list's selection, which is still Gold from SetUp.
    EXPECT_EQ(duplicateColourInColoursDialog(), 1);
    const int16_t copy = colourIdOfName(working, "Gold copy 1", 0);
    ASSERT_FALSE(copy & 0x8000);
    EXPECT_EQ(stored(working, copy), stored(working, kGold));
    EXPECT_EQ(colourHasProperty(working, copy, 1), 1) << "a duplicate keeps the spot state";
    EXPECT_EQ(firstSelectedColour(), copy);
}

TEST_F(ColoursDialogOpenerTest, CancelledEditPutsBackTheColourAndTheInksThatUsedIt) {
    // The command looks at the state of its button, so Edit has to be enabled before it does
    // anything.
    DlgSetItemState(kColoursEditButton, kItemEnabled);
    const std::vector<uint8_t> before = clstBytes(working);
    AlertSetResponder([](const AlertRecord&) { return int16_t(1); });  // yes, take it out of Mix
    DialogScriptPush({kColourEditDialog, [&] {
        // Turning spot off takes effect in the working table at once and removes Gold from Mix.
        // Cancel therefore has to restore two colours, the edited one and the one that used it.
        DlgClickItem(kEditSpotCheckBox);
        EXPECT_EQ(componentCount(working, kMix), 0) << "no longer a spot colour, Gold left Mix";
        chooseModel(kRgbModel);
    }, 2});
    EXPECT_EQ(editColourInColoursDialog(), 1);
    EXPECT_EQ(componentCount(working, kMix), 1);
    EXPECT_EQ(stored(working, kGold).first, kCmykModel);
    EXPECT_EQ(colourHasProperty(working, kGold, 1), 1);
    EXPECT_EQ(clstBytes(working).size(), before.size()) << "no colour made or lost";
    EXPECT_EQ(DlgGetItemState(kColoursSaveButton), kItemDisabled);

    // Edit does nothing while its button is disabled.
    DlgSetItemState(kColoursEditButton, kItemDisabled);
    // This also answers 1. That no dialog opened shows in the log, which still has the single
    // entry of the cancelled run.
    EXPECT_EQ(editColourInColoursDialog(), 1);
    EXPECT_TRUE(std::all_of(DialogLog().begin(), DialogLog().end(), [](const DialogLogEntry& e) { return e.endItem == 2; }));
    EXPECT_EQ(DialogLog().size(), 1u);
}

// The commands on a document: a project with one layout, current, start-up finished.
class ColourCommandTest : public ScriptedColourTest {
protected:
    void SetUp() override {
        ScriptedColourTest::SetUp();
        startHookBus();
        ASSERT_TRUE(startDocumentTable());
        // The start-up stage is a global; it is set to finished for the commands and put back in
        // TearDown for the tests that follow.
        savedStage_ = startupStage;
        startupStage = kStartupFinished;
        startProjectRegistry();
        project = projectRegistry->createProject(nullptr, 1);
        ASSERT_NE(project, nullptr);
        DocumentTable& documents = documentTable();
        // The layout is built in steps: a slot for the project, an id, the record's contents, its
        // place in the project, and then the switch to it. The switch comes last because it makes
        // the layout current.
        const DocumentIndex index = documents.allocateDocumentSlot(project, fourCC("VDOC"), 0);
        layout = documents.documentAtIndex(index);
        layout->documentId = documents.assignDocumentId(index);
        initDocumentRecord(*layout);
        project->addLayoutToProject(index, true);
        project->assignLayoutKey(index);
        switchToDocumentIndex(index);
        // The table is asked for after the switch, since it is that of the current document.
        table = currentColourTable();
        ASSERT_NE(table, nullptr);
        // A null table stands for the current one: Teal is made through it here and read back from
        // table in the tests.
        ASSERT_EQ(addColourObject(nullptr, 0, &teal), 0);
        setColourName(nullptr, teal, 0, "Teal");
        const std::string value = colourValue(kCmykModel, {0xFFFF, 0, 0x8000, 0});
        setColourValue(nullptr, teal, kColourValueFirst, kCmykModel, value.c_str());
    }
    void TearDown() override {
        // Undo is cleared first, while the project and the layout its records refer to still
        // exist. The rest is taken down against the order of SetUp.
        clearUndoAndHistory();
        resetUndo();
        stopProjectRegistry();
        stopDocumentTable();
        stopHookBus();
        startupStage = savedStage_;
        ScriptedColourTest::TearDown();
    }
    // Undoes or, with true, redoes one command. False means that there was no history or nothing
    // in it to run, which the Cancel test relies on. True says that a command was run and not that
    // it had the right effect, so the tests compare the table afterwards.
    bool undo(bool redo = false) {
        UndoHistory* h = layout->undoHistory;
        if (!h || !(redo ? h->canRedo() : h->canUndo())) return false;
        if (redo) redoCommand();
        else undoCommand(1);
        return true;
    }
    void script(std::function<void()> actions, int16_t end = 1) {
        DialogScriptPush({kColourEditDialog, std::move(actions), end});
    }

    ProjectObject* project = nullptr;
    DocumentRecord* layout = nullptr;
    ColourTable* table = nullptr;
    int16_t teal = -4;
    int16_t savedStage_ = 0;
};

TEST_F(ColourCommandTest, NewDuplicateAndEditAreUndoneAndRedone) {
    struct Case {
        const char* what;
        std::function<int16_t()> command;  // the colour the command made or changed
        std::function<void()> check;       // the table after the command (and after redo)
    };
    const std::vector<uint8_t> original = clstBytes(table);
    // Shared by the cases: a command stores the id it made and its check reads it. The check runs
    // again after redo, so redo has to bring the colour back under the same id.
    int16_t made = -4;
    const Case cases[] = {
        {"new",
         [&] {
             script([] {
                 EXPECT_EQ(DlgGetItemText(kEditNameField), "New Colour 1") << "the first free numbered name";
                 DlgSetItemText(kEditNameField, "Ocean");
             });
             return made = newColourCommand();
         },
         [&] {
             EXPECT_EQ(nameOf(table, made), "Ocean");
             EXPECT_EQ(stored(table, made), Components(kCmykModel, {0, 0, 0, 0}));
         }},
        {"duplicate",
         [&] {
             script([] { EXPECT_EQ(DlgGetItemText(kEditNameField), "Teal copy 1"); });
             return made = duplicateColourCommand(teal);
         },
         [&] {
             EXPECT_EQ(nameOf(table, made), "Teal copy 1");
             EXPECT_EQ(stored(table, made), stored(table, teal));
         }},
        {"edit",
         [&] {
             script([] { chooseModel(kRgbModel); });
             // Edit answers with a bool, which is turned into the id or -1 so that the loop can
             // treat the three commands alike.
             return editColourCommand(teal) ? teal : int16_t(-1);
         },
         [&] { EXPECT_EQ(stored(table, teal).first, kRgbModel); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> before = clstBytes(table);
        const int16_t id = c.command();
        ASSERT_GE(id, 0);
        // An empty script shows that the dialog was opened and the checks inside the script have
        // run.
        EXPECT_EQ(DialogScriptPending(), 0u);
        c.check();
        const std::vector<uint8_t> after = clstBytes(table);
        ASSERT_TRUE(undo());
        EXPECT_EQ(clstBytes(table), before) << "undo puts the colours back byte for byte";
        ASSERT_TRUE(undo(true));
        EXPECT_EQ(clstBytes(table), after);
        c.check();
        ASSERT_TRUE(undo());  // the next case starts from the original list
    }
    EXPECT_EQ(clstBytes(table), original);
}

TEST_F(ColourCommandTest, TheDialogOpensWhereItWasLastClosed) {
    // Cleared at the start so that a stored place cannot decide where the first dialog opens, and
    // at the end so that this test's place does not reach other tests.
    PrefsClearValues();
    const IntRect moved{20, 60, 420, 560};
    IntRect seen{};
    // The dialog is moved and then cancelled: its place is kept although the edit is thrown away.
    script([&] { DlgGetCurrentRecord()->bounds = moved; }, 2);
    EXPECT_FALSE(editColourCommand(teal));
    script([&] { seen = DlgGetCurrentRecord()->bounds; }, 2);
    EXPECT_FALSE(editColourCommand(teal));
    EXPECT_EQ(std::vector<int32_t>({seen.top, seen.left, seen.bottom, seen.right}),
              std::vector<int32_t>({moved.top, moved.left, moved.bottom, moved.right}));
    PrefsClearValues();
}

TEST_F(ColourCommandTest, CancelLeavesTheTableByteForByteAndRecordsNothing) {
    const std::vector<uint8_t> before = clstBytes(table);
    const std::vector<std::pair<const char*, std::function<bool()>>> commands = {
        {"new", [] { return newColourCommand() == -1; }},
        {"duplicate", [&] { return duplicateColourCommand(teal) == -1; }},
        {"edit", [&] { return !editColourCommand(teal); }},
    };
    for (const auto& [what, command] : commands) {
        SCOPED_TRACE(what);
        // Both the name and the model are changed before Cancel, so that there is something to
        // throw away. The commands run in turn on one table, and each must leave it untouched for
        // the next.
        script([] {
            DlgSetItemText(kEditNameField, "Changed");
            chooseModel(kRgbModel);
        }, 2);
        EXPECT_TRUE(command());
        EXPECT_EQ(clstBytes(table), before);
        EXPECT_FALSE(undo()) << "nothing to undo";
    }
}

using HalftoneBytes = std::vector<uint8_t>;

HalftoneBytes halftoneOf(ColourTable* table, int16_t id) {
    // The 24 bytes start as 0xEE and not as zero, so a byte that the call does not write shows up
    // as a difference.
    HalftoneBytes bytes(24, 0xEE);
    EXPECT_EQ(getColourHalftone(table, id, bytes.data()), 0);
    return bytes;
}

// A halftone record: the screen word, the three screen bytes and one more, frequency,
// angle and the eight bytes after them.
HalftoneBytes halftoneRecord(int32_t screen, std::vector<uint8_t> bytes4 = {0, 0, 0, 0}, int32_t frequency = 0,
                             int32_t angle = 0, std::vector<uint8_t> bytes16 = std::vector<uint8_t>(8, 0)) {
    // The layout is 4 + 4 + 4 + 4 + 8 = 24 bytes. The copies have fixed lengths, so bytes4 must
    // hold at least 4 bytes and bytes16 at least 8. With the defaults only the screen word is set,
    // the form a changed halftone takes.
    HalftoneBytes r(24, 0);
    std::memcpy(r.data(), &screen, 4);
    std::memcpy(r.data() + 4, bytes4.data(), 4);
    std::memcpy(r.data() + 8, &frequency, 4);
    std::memcpy(r.data() + 12, &angle, 4);
    std::memcpy(r.data() + 16, bytes16.data(), 8);
    return r;
}

TEST_F(ColourCommandTest, EditKeepsAHalftoneLeftAsItWasAndClearsAChangedOne) {
    // A spot colour as a print left it: screen 2 with its own frequency (85) and angle (45).
    setColourProperty(table, teal, 1, 1);
    ASSERT_EQ(colourHasProperty(table, teal, 1), 1);
    // Frequency and angle are 16.16 fixed point, so 85 is stored as 85 << 16. Every field after
    // the screen word is given a value of its own, so that losing one would be noticed.
    const HalftoneBytes printed = halftoneRecord(2, {2, 2, 7, 9}, 85 << 16, 45 << 16, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(setColourHalftone(table, teal, printed.data()), 0);
    // The popup's row is the screen number less one: the stored screen 2 is row 1, row 0 gives
    // screen 1 and row 3 gives screen 4. Choosing row 1 again counts as no change and keeps the
    // full record; another row keeps nothing but the new screen number.
    const struct {
        const char* what;
        int32_t row;  // the row chosen; -1 for none
        HalftoneBytes after;
    } cases[] = {
        {"left as it was", -1, printed},
        {"the same row chosen again", 1, printed},
        {"another screen", 0, halftoneRecord(1)},
        {"the last screen", 3, halftoneRecord(4)},
    };
    const std::vector<uint8_t> original = clstBytes(table);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t shown = -1;
        script([&] {
            shown = DlgGetItemValue(kEditHalftonePopup);
            if (c.row >= 0) DlgChooseRow(kEditHalftonePopup, c.row);
            // The rename makes sure that each case changes something, so that there is a command
            // to undo even where the halftone is left alone.
            DlgSetItemText(kEditNameField, "Sea");
        });
        ASSERT_TRUE(editColourCommand(teal));
        EXPECT_EQ(shown, 1) << "the popup shows the stored screen";
        EXPECT_EQ(halftoneOf(table, teal), c.after);
        ASSERT_TRUE(undo());
        EXPECT_EQ(halftoneOf(table, teal), printed) << "undo puts back every field";
        EXPECT_EQ(clstBytes(table), original);
    }
    // A duplicate takes the whole record along.
    script([] {});
    const int16_t copy = duplicateColourCommand(teal);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(halftoneOf(table, copy), printed);
}

TEST_F(ColourCommandTest, RefusedIdsOpenNoDialog) {
    // -5 is the id of no colour. Both commands refuse it before a dialog is opened, as the empty
    // log shows.
    EXPECT_EQ(duplicateColourCommand(int16_t(-5)), -1);
    EXPECT_FALSE(editColourCommand(int16_t(-5)));
    EXPECT_TRUE(DialogLog().empty());
}

TEST_F(ColourCommandTest, TheColourLimitRefusesNewAndDuplicateWithItsMessage) {
    // The table is filled up to the limit with unnamed colours. A failed add ends the test through
    // the assertion, so the loop does not go on forever.
    while (countColours(table, 0) < kColourListWarningCount) {
        int16_t id = -4;
        ASSERT_EQ(addColourObject(nullptr, 0, &id), 0);
    }
    const std::vector<uint8_t> before = clstBytes(table);
    EXPECT_EQ(newColourCommand(), -1);
    EXPECT_EQ(duplicateColourCommand(teal), -1);
    EXPECT_TRUE(DialogLog().empty()) << "no dialog opens";
    // One alert for each of the two refused commands.
    ASSERT_EQ(AlertLog().size(), 2u);
    for (const AlertRecord& a : AlertLog()) EXPECT_NE(a.text.find("Delete some"), std::string::npos) << a.text;
    EXPECT_EQ(clstBytes(table), before);
}

TEST_F(ColourCommandTest, NewFromAPopupShowsTheNewColourOrGoesBackToThePreviousOne) {
    constexpr int16_t kPopup = 30;
    struct PopupPane : DialogPane {
        PopupPane() : DialogPane(2100) {}
        int32_t handleEvent(DialogEvent& e) override {
            // The popup is defined as a list item, because the test reads and selects its rows
            // with the list calls.
            if (e.code == kDlgEventDefineItems) DlgDefineItem(kPopup, DlgItemKind::list);
            return 0;
        }
    };
    DialogRecord* popupDialog = DlgOpenModeless(new PopupPane);
    DialogRecord* previous = DlgSetCurrent(popupDialog);
    ASSERT_EQ(rebuildColourList(kPopup, 0, 1, 0, nullptr), 0);
    ASSERT_EQ(listRowColourId(kPopup, 0), kColourRowPortColour) << "the New entry";
    const auto selectedColour = [] {
        // The answer is -4 when no row is selected, so that a lost selection does not look like a
        // colour.
        const std::vector<int32_t> rows = DlgListSelectedRows(kPopup);
        return rows.empty() ? int16_t(-4) : listRowColourId(kPopup, rows.front());
    };
    ASSERT_EQ(selectColourInList(kPopup, teal, 0), 0);
    int16_t colour = teal;
    // 9 is neither of the two answers, so the 0 after Cancel and the 1 after OK must both have
    // been written by the call.
    uint8_t applied = 9;

    script([] {}, 2);
    // Row 0 is the New entry. On Cancel the colour variable still holds Teal and the popup goes
    // back to it, so the New entry does not stay selected.
    EXPECT_EQ(newColourFromPopup(kPopup, 0, &colour, &applied), 0);
    EXPECT_EQ(colour, teal);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(selectedColour(), teal);

    script([] { DlgSetItemText(kEditNameField, "Coral"); });
    EXPECT_EQ(newColourFromPopup(kPopup, 0, &colour, &applied), 0);
    EXPECT_EQ(colour, colourIdOfName(table, "Coral", 0));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(selectedColour(), colour);
    EXPECT_EQ(listRowColourId(kPopup, 0), kColourRowPortColour) << "the New entry stays";

    // A row of a colour opens nothing.
    const size_t runs = DialogLog().size();
    for (int32_t row = 1; row < DlgListRowCount(kPopup); ++row) newColourFromPopup(kPopup, row, &colour, &applied);
    newColourFromPopup(kPopup, -1, &colour, &applied);
    EXPECT_EQ(DialogLog().size(), runs);
    DlgSetCurrent(previous);
    DlgClose(popupDialog);
}

class ApplicationColourCommandTest : public ApplicationColoursTest {
protected:
    // Clears the script before the base class takes down the application's colours.
    void TearDown() override {
        DialogScriptClear();
        ApplicationColoursTest::TearDown();
    }
};

TEST_F(ApplicationColourCommandTest, WithNoDocumentNewGoesIntoTheApplicationsColours) {
    DialogScriptClear();
    DialogScriptPush({kColourEditDialog, [] { DlgSetItemText(kEditNameField, "Paper"); }});
    // No document is open in this fixture, so the command has to fall back on the application's
    // own colour table.
    const int16_t id = newColourCommand();
    ASSERT_GE(id, 0);
    EXPECT_EQ(nameOf(application, id), "Paper");
    EXPECT_TRUE(storedDefaults()) << "kept as the default colours";
    EXPECT_EQ(undoNestingDepth(), 0) << "no undo group is left open";
}

}  // namespace
