/*
 * Checks the panes that edit a colour's value, and the shade popup for the inks of a multi-ink
 * colour. The pane tests share one path: an edit record points at the table, the pane works on the
 * record, item hits and commands change the value, and the tests read the result back from the
 * table and from the host's log of redraw requests. The record also holds a kept value, which
 * survives changes of model and is replaced by edits. The ink tests need no dialog and work on the
 * table alone.
 */
#include "colour/ui/colour_value_panes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_objects.h"
#include "colour/ui/colour_picker_controls.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/display_palette.h"
#include "colour/ui/library_ink_panes.h"
#include "colour/multi_ink_colours.h"
#include "colour/tests/colour_test_support.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

constexpr int16_t kTeal = 20;
constexpr int16_t kPaneArea = 13;

// The edit dialog as far as the panes see it: the pane area and a log of the redraw
// requests (what, component).
struct HostPane : DialogPane {
    HostPane() : DialogPane(2004) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems) DlgDefineItem(kPaneArea, DlgItemKind::paneArea);
        // Logs the request's value and item in order of arrival, so a test can check which redraws
        // were sent and that no others were.
        if (e.code == kRedrawEditedColour) redraws.push_back({int32_t(e.value), e.item});
        return 0;
    }
    std::vector<std::pair<int32_t, int16_t>> redraws;
};

// A scratch table with the built-in colours.
class PaneTableTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
    }
    void TearDown() override {
        deleteColourTableHolder(&table);
        ColourTest::TearDown();
    }
    void add(int16_t id, const ColourDefinition& colour) {
        int32_t out = 0;
        ASSERT_EQ(table->ownedList->addColourDefinition(colour, id, &out), kResourceDone);
    }
    ColourTable* table = nullptr;
};

class ColourSpacePaneTest : public PaneTableTest {
protected:
    void SetUp() override {
        PaneTableTest::SetUp();
        add(kTeal, modelColour("Teal", kCmykModel, {0xFFFF, 0, 0x8000, 0}));
        // The record is given the addresses of accepted, colourId and table, so these must stay in
        // place for as long as it is used.
        record = std::make_unique<ColourEditRecord>(&accepted, &colourId, &table, nullptr, -1);
        loadEditedColourValue(*record);
        host = new HostPane;
        dialog = DlgOpenModeless(host);
        previous = DlgSetCurrent(dialog);
    }
    // Taken down from the inside out: the item scope goes before the dialog that holds its pane,
    // the record after the dialog because the pane works on it, and the table last because the
    // record points to it.
    void TearDown() override {
        paneItems.reset();
        DlgSetCurrent(previous);
        DlgClose(dialog);
        record.reset();
        PaneTableTest::TearDown();
    }
    void openPane(bool locked = false) {
        ASSERT_EQ(DlgAddPane(kPaneArea, new ColourSpacePane(*record, locked)), 0);
        // The pane is looked up before the scope is opened, while kPaneArea still means the host's
        // item.
        pane = static_cast<ColourSpacePane*>(DlgGetPaneAt(kPaneArea, 0));
        // The pane's items share numbers with the host's (its fourth slider is 13).
        paneItems = std::make_unique<DlgPaneScope>(pane);
    }
    void chooseModel(uint32_t model) { DlgSendCommand(nullptr, kPaneModelChosen, 0, intptr_t(model)); }
    // The colour's own value in the table: its model and components.
    std::pair<uint32_t, std::vector<uint16_t>> stored() {
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        getColourValue(table, kTeal, 1, &model, value);
        std::vector<uint16_t> c(size_t(callColourModel(model)));
        callColourModel302(model, value, c.data());
        return {model, c};
    }

    uint8_t accepted = 0;
    int16_t colourId = kTeal;
    std::unique_ptr<ColourEditRecord> record;
    HostPane* host = nullptr;
    ColourSpacePane* pane = nullptr;
    std::unique_ptr<DlgPaneScope> paneItems;
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
};

TEST_F(ColourSpacePaneTest, AnswersItsClass) {
    openPane();
    uint32_t code = 0;
    DlgSendCommand(nullptr, kPaneClassQuery, 0, reinterpret_cast<intptr_t>(&code));
    EXPECT_EQ(code, kColourSpaceClass);
}

TEST_F(ColourSpacePaneTest, ModelChangesShowTheComponentsAndBringBackTheKeptValue) {
    openPane();
    const std::string kept = record->keptValue;
    struct Case {
        uint32_t model;
        int16_t shown;
    };
    // The round starts and ends in CMYK, the model of the kept value. It passes through grey,
    // which has a single component and would lose the teal if the value were converted step by
    // step.
    for (const Case& c : {Case{kRgbModel, 3}, Case{kGreyModel, 1}, Case{kHsbModel, 3}, Case{kCmykModel, 4}}) {
        SCOPED_TRACE(c.model);
        host->redraws.clear();
        chooseModel(c.model);
        EXPECT_EQ(record->model, c.model);
        EXPECT_EQ(stored().first, c.model) << "the colour takes the value in the chosen model";
        EXPECT_EQ(record->keptModel, kCmykModel) << "a model change keeps the kept value";
        EXPECT_EQ(record->keptValue, kept);
        for (int16_t i = 0; i < 4; ++i) {
            const bool shown = i < c.shown;
            // Fields, sliders and labels are each numbered in a row, so adding i gives the three
            // items of component i. Items past the model's component count must be hidden: grey
            // shows one of each, CMYK four.
            for (int16_t item : {kSpaceFirstField, kSpaceFirstSlider, kSpaceFirstLabel}) {
                const int32_t state = DlgGetItemState(int16_t(item + i));
                EXPECT_EQ((state & kItemHidden) == 0, shown) << item + i;
                if (shown) {
                    EXPECT_TRUE(state & kItemEnabled) << item + i;
                }
            }
            if (i < c.shown) {
                EXPECT_FALSE(DlgGetItemText(int16_t(kSpaceFirstLabel + i)).empty()) << i;
            }
        }
        ASSERT_FALSE(host->redraws.empty());
        // Only the first request is checked, so others may follow the one for the new model.
        EXPECT_EQ(host->redraws.front().first, kRedrawNewModel);
    }
    // Back in the kept model: the kept value itself, not a round trip through the others.
    EXPECT_EQ(std::string(record->value), kept);
    EXPECT_EQ(stored().second, (std::vector<uint16_t>{0xFFFF, 0, 0x8000, 0}));
}

TEST_F(ColourSpacePaneTest, FieldsAndSlidersChangeOneComponentAndKeepIt) {
    openPane();
    chooseModel(kCmykModel);
    host->redraws.clear();

    // Magenta typed as 25 % and committed.
    DlgSetItemText(kSpaceFirstField + 1, "0.25");
    DlgCallItemHit(kSpaceFirstField + 1, kHitClick, 0);
    // 0.25 of 65535 is 16383.75, which rounds to 0x4000.
    EXPECT_EQ(stored().second, (std::vector<uint16_t>{0xFFFF, 0x4000, 0x8000, 0}));
    EXPECT_EQ(record->keptModel, kCmykModel);
    EXPECT_EQ(std::string(record->keptValue), std::string(record->value)) << "a typed value is kept";

    // Text that is no number changes nothing.
    DlgSetItemText(kSpaceFirstField, "abc");
    DlgCallItemHit(kSpaceFirstField, kHitClick, 0);
    EXPECT_EQ(stored().second[0], 0xFFFF);

    // Black's slider at 50 of 100, rounded to nearest.
    DlgSetItemValue(kSpaceFirstSlider + 3, 50);
    DlgCallItemHit(kSpaceFirstSlider + 3, 3, 0);
    // 50 of 100 is 32767.5, which rounds up to 0x8000. The other three components stay as they
    // were.
    EXPECT_EQ(stored().second, (std::vector<uint16_t>{0xFFFF, 0x4000, 0x8000, 0x8000}));
    // The item in each entry is the component's index. There are only two entries, so the rejected
    // "abc" asked for no redraw.
    EXPECT_EQ(host->redraws, (std::vector<std::pair<int32_t, int16_t>>{{kRedrawField, 1}, {kRedrawSlider, 3}}));

    // Back from another model, the edited value is what comes back.
    const std::string edited = record->keptValue;
    chooseModel(kRgbModel);
    chooseModel(kCmykModel);
    EXPECT_EQ(std::string(record->value), edited);
}

TEST_F(ColourSpacePaneTest, SteppingAFieldShowsTheNumberOfItsStoredComponent) {
    openPane();
    chooseModel(kHsbModel);
    ColourComponentInfo hue;
    ASSERT_TRUE(callColourModel306(kHsbModel, 0, &hue));
    DlgSetItemText(kSpaceFirstField, "100.001");
    // Hit 2 steps the field: it rewrites the text as the number of the nearest stored component.
    // Both typed numbers fall on one component, so they end up with the same text.
    DlgCallItemHit(kSpaceFirstField, 2, 0);
    const std::string first = DlgGetItemText(kSpaceFirstField);
    DlgSetItemText(kSpaceFirstField, "100.002");
    DlgCallItemHit(kSpaceFirstField, 2, 0);
    EXPECT_EQ(DlgGetItemText(kSpaceFirstField), first) << "two numbers of one component show alike";
    EXPECT_NE(first, "100.001");
    EXPECT_EQ(stored().first, kHsbModel) << "stepping stores nothing";

    // Every stored component shows a number that maps back onto it, in each model.
    for (uint32_t model : {kCmykModel, kRgbModel, kHsbModel, kLabModel, kGreyModel}) {
        for (int32_t i = 0; i < callColourModel(model); ++i) {
            ColourComponentInfo info;
            ASSERT_TRUE(callColourModel306(model, i, &info));
            // The counter is wider than the components, because a 16-bit one would wrap past 65535
            // and never leave the loop. A step of 257 divides 65535 exactly into 255 steps, so a
            // full range is tested at both ends.
            for (uint32_t c = info.low16; c <= info.high16; c += 257)
                ASSERT_EQ(componentOfShownNumber(info, shownNumberOfComponent(info, uint16_t(c))), c)
                    << model << " component " << i;
        }
    }
}

TEST_F(ColourSpacePaneTest, BrightnessAndWheelGiveTheColourInThePaneModel) {
    openPane();
    chooseModel(kRgbModel);
    for (uint16_t hue : {uint16_t(0), uint16_t(0x5555), uint16_t(0xC000)}) {
        const uint16_t hsb[3] = {hue, 0xFFFF, 0xFFFF};
        setWheelColour(kSpaceWheelItem, hsb);
        // The slider runs from bright to dark, so 100 means no brightness and gives black whatever
        // the hue. The result is stored in RGB, the pane's model, although the wheel works in HSB.
        DlgSetItemFixed(kSpaceBrightnessSlider, 100 * kFixedOne);
        DlgCallItemHit(kSpaceBrightnessSlider, 3, 0);
        EXPECT_EQ(stored(), (std::pair<uint32_t, std::vector<uint16_t>>{kRgbModel, {0, 0, 0}})) << hue;
        EXPECT_EQ(record->keptModel, kRgbModel);
    }
    EXPECT_EQ(brightnessOfSliderPosition(0), 0xFFFF);
    // The 50 on top of 65535 * 100 is for rounding. At 50 this gives 3276800 / 100 = 32768, and at
    // 100 it leaves 50 / 100, which is cut to 0.
    EXPECT_EQ(brightnessOfSliderPosition(50), (6553550 - 65535 * 50) / 100);

    // A pick on the wheel: pure red at full brightness.
    host->redraws.clear();
    const uint16_t red[3] = {0, 0xFFFF, 0xFFFF};
    setWheelColour(kSpaceWheelItem, red);
    DlgCallItemHit(kSpaceWheelItem, kHitItemChanged, 1);
    const std::vector<uint16_t> picked = stored().second;
    EXPECT_EQ(picked[0], 0xFFFF);
    // The pick goes from HSB to RGB, so green and blue may be a step or two away from zero.
    EXPECT_LE(picked[1], 2);
    EXPECT_LE(picked[2], 2);
    EXPECT_EQ(record->keptModel, kRgbModel);
    // After a revert the wheel's hit takes the kept value, not the wheel's.
    const uint16_t blue[3] = {0xAAAA, 0xFFFF, 0xFFFF};
    setWheelColour(kSpaceWheelItem, blue);
    DlgCallItemHit(kSpaceWheelItem, kWheelUseKeptValue, 0);
    // The wheel stands at blue, but this hit takes the kept value, which is the red just picked.
    // Both hits ask for the same redraw.
    EXPECT_EQ(stored().second, picked);
    EXPECT_EQ(host->redraws, (std::vector<std::pair<int32_t, int16_t>>{{kRedrawWheel, 0}, {kRedrawWheel, 0}}));
}

TEST_F(ColourSpacePaneTest, ALockedColourDisablesItsItems) {
    openPane(true);
    // CMYK uses all four fields, so each of them can be checked. Their state must be exactly
    // disabled, which also means that they are not hidden.
    chooseModel(kCmykModel);
    EXPECT_EQ(DlgGetItemState(kSpaceWheelItem), kItemDisabled);
    EXPECT_EQ(DlgGetItemState(kSpaceBrightnessSlider), kItemDisabled);
    for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(DlgGetItemState(int16_t(kSpaceFirstField + i)), kItemDisabled);
}

// Each value pane holds the reservation its control draws through from its creation to the
// dialog's closing: the wheel's (2, 146 entries) and the book view's (1, 30 entries).
TEST_F(ColourSpacePaneTest, PanesHoldTheirControlsReservationsWhileTheyLive) {
    struct Case {
        // A function rather than a finished pane, because creating the pane already takes the
        // reservation; that must not happen before its dialog is open.
        std::function<DialogPane*()> make;
        // Returns a reference to the current reservation, so calling it again after the dialog has
        // closed shows whether it was cleared.
        PaletteReservation& (*slot)();
        uint16_t count;
        const char* what;
    };
    const Case cases[] = {
        {[&] { return new ColourSpacePane(*record, false); }, currentReservation2, kWheelPaletteReservation, "wheel"},
        {[&] { return new ColourLibraryPane(*record, false); }, currentReservation1, kLibraryPaletteReservation,
         "book view"},
    };
    beginPaletteReservations();
    for (const Case& c : cases) {
        DialogRecord* own = DlgOpenModeless(new HostPane);
        DialogRecord* before = DlgSetCurrent(own);
        ASSERT_EQ(DlgAddPane(kPaneArea, c.make()), 0);
        PaletteReservation held = c.slot();
        ASSERT_NE(held, nullptr) << c.what << ": made when the pane was created";
        EXPECT_EQ(held->count, c.count) << c.what;
        EXPECT_NE(reservationSlot(held, 0), kNoPaletteSlot) << c.what << ": its entries are held";
        // The first and the last entry are checked, to cover both ends of the reservation.
        EXPECT_NE(reservationSlot(held, uint16_t(c.count - 1)), kNoPaletteSlot) << c.what;
        DlgSetCurrent(before);
        DlgClose(own);
        EXPECT_EQ(c.slot(), nullptr) << c.what << ": given back when the dialog closed";
    }
    // Every entry came back: one reservation of the whole palette's free entries gets as
    // many as a first one did.
    PaletteReservation whole = newPaletteReservation(kDisplayPaletteEntries);
    // Asks for the whole palette and gets what is free. Getting more than the wheel's own share
    // shows that its entries did not stay taken.
    const int16_t free = activatePaletteReservation(whole);
    EXPECT_GT(free, kWheelPaletteReservation);
    disposePaletteReservation(whole);
    EXPECT_TRUE(endPaletteReservations());
}

// Each popup row stands for a tenth of 0xFFFF. Row 5 would be 32767.5 and is cut to 0x7FFF, yet
// 0x8000 also counts as row 5. 0x8011 is too far off, and 0x1000 lies between two rows, so both go
// to the row for other shades.
TEST(InkShadePopup, RowsAndShades) {
    struct Case {
        uint32_t shade;
        int32_t row;
    };
    for (const Case& c : {Case{0, 0}, Case{0x7FFF, 5}, Case{0x8000, 5}, Case{0x8011, kShadeOtherRow},
                          Case{0x1000, kShadeOtherRow}, Case{0xFFFF, 10}})
        EXPECT_EQ(popupRowOfShade(c.shade), c.row) << std::hex << c.shade;
    for (int32_t row = 0; row <= 10; ++row) EXPECT_EQ(popupRowOfShade(shadeOfPopupRow(row)), row) << row;
    EXPECT_EQ(shadeOfPopupRow(5), 0x7FFFu);
    EXPECT_EQ(shadeOfPopupRow(10), 0xFFFFu);
}

constexpr int16_t kCyanInk = 5, kGold = 21, kMix = 22;

// Mix, a multi-ink colour of Gold at 50 %; cyan is not among its inks yet.
class InkRowsTest : public PaneTableTest {
protected:
    void SetUp() override {
        PaneTableTest::SetUp();
        add(kGold, modelColour("Gold", kRgbModel, {0xFFFF, 0xC000, 0x1000}));
        MultiInkColour mix;
        mix.setName("Mix");
        add(kMix, mix);
        // The record ties Gold to Mix by id, so both colours are added to the table first. The
        // share is copied in as four bytes, and the new component's id must not be 0, since 0
        // marks an ink that the colour does not use.
        InkSourceRecord ink{};
        ink.colourId = kMix;
        ink.inkColourId = kGold;
        const uint32_t half = 0x8000;
        std::memcpy(ink.shareData, &half, 4);
        goldComponent = addComponent(table, &ink);
        ASSERT_NE(goldComponent, 0);
    }
    int32_t goldComponent = 0;
};

TEST_F(InkRowsTest, AShadeChangesAddsAndRemovesInks) {
    std::vector<InkRow> rows{{kCyanInk, 0}, {kGold, goldComponent}};
    EXPECT_EQ(popupRowForSelection(table, {}), -1) << "no ink selected: the popup's own";
    EXPECT_EQ(popupRowForSelection(table, {rows[0]}), 0) << "an ink without a component";
    EXPECT_EQ(popupRowForSelection(table, {rows[1]}), 5);
    EXPECT_EQ(commonInkShade(table, rows), 0x8000) << "inks without a component are left out";

    // The rows are changed in place: cyan gets the id of its new component, while Gold keeps its
    // component and only changes its share.
    applyInkShade(table, kMix, rows, shadeOfPopupRow(3));
    ASSERT_NE(rows[0].componentId, 0) << "cyan became an ink of the colour";
    EXPECT_EQ(rows[1].componentId, goldComponent);
    EXPECT_EQ(componentCount(table, kMix), 2);
    EXPECT_EQ(commonInkShade(table, rows), int32_t(shadeOfPopupRow(3)));
    EXPECT_EQ(popupRowForSelection(table, rows), 0) << "several inks";

    // 0 % takes Gold out of the colour.
    std::vector<InkRow> gold{rows[1]};
    applyInkShade(table, kMix, gold, 0);
    EXPECT_EQ(gold[0].componentId, 0);
    EXPECT_EQ(componentCount(table, kMix), 1);
    // With no component left there is no shade to agree on, so the answer is the same as for
    // differing shades.
    EXPECT_EQ(commonInkShade(table, gold), kShadesDiffer);
    EXPECT_EQ(popupRowForSelection(table, gold), 0);
}

}  // namespace
