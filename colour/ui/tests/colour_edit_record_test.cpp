/*
 * Checks the routines behind the colour edit dialog by calling them directly on a
 * ColourEditRecord, with no user input. The fixture builds a small colour table and opens a bare
 * dialog that holds the items the routines write to. A test makes a record for one colour, usually
 * loads its value, runs a routine, then reads the result back from the record, the dialog's items
 * or the alert log. The record works through references to the fixture's variables or to the
 * Colours dialog's state, so those must outlive its use.
 */
#include "colour/ui/colour_edit_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour/ui/colour_dialog_state.h"
#include "colour/colour_list.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/multi_ink_colours.h"
#include "colour/output_colours.h"
#include "colour/tests/colour_test_support.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/object_refs.h"

namespace {

constexpr int16_t kTeal = 20, kGold = 21, kMix = 22;

// The edit dialog's items that the routines reach: the spot check box, the halftone
// popup, and the value pane's fields, sliders and brightness field.
struct EditPane : DialogPane {
    EditPane() : DialogPane(2004) {}
    int32_t handleEvent(DialogEvent& e) override {
        // Items are created just in answer to this event; a routine that reaches for an item not
        // defined here has nothing to write to.
        if (e.code != kDlgEventDefineItems) return 0;
        DlgDefineItem(kEditSpotCheckBox, DlgItemKind::checkBox);
        DlgDefineItem(kEditHalftonePopup, DlgItemKind::popup);
        DlgDefineItem(4, DlgItemKind::popup);
        // Field i and slider i belong to the same component. Four pairs cover CMYK; RGB and HSB
        // use the first three.
        for (int16_t i = 0; i < 4; ++i) {
            DlgDefineNumericItem(int16_t(kValueFirstField + i), kFixedMin, kFixedMax, 0);
            DlgDefineItem(int16_t(kValueFirstSlider + i), DlgItemKind::user);
        }
        DlgDefineNumericItem(kValueBrightnessField, kFixedMin, kFixedMax, 0);
        return 0;
    }
};

// A table with Teal (CMYK), Gold (a spot colour) and Mix, a multi-ink colour of cyan and
// Gold; the edit dialog current.
class ColourEditRecordTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        AlertLogClear();
        table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        add(kTeal, modelColour("Teal", kCmykModel, {0xFFFF, 0, 0x8000, 0}));
        OrdinaryColour gold = modelColour("Gold", kRgbModel, {0xFFFF, 0xC000, 0x1000});
        add(kGold, gold);
        MultiInkColour mix;
        mix.setName("Mix");
        add(kMix, mix);
        InkSourceRecord ink{};
        ink.colourId = kMix;
        ink.inkColourId = kGold;
        const int32_t share = 0x8000;
        std::memcpy(ink.shareData, &share, 4);
        // This component makes Gold an ink of Mix, which is what raises the question in the spot
        // test. Both colours are in the table by now, so the ids in the record resolve.
        ASSERT_NE(addComponent(table, &ink), 0);
        dialog = DlgOpenModeless(new EditPane);
        // The item calls in the tests name no dialog and act on the current one, so this must come
        // before them. The previous dialog is kept for TearDown.
        previous = DlgSetCurrent(dialog);
    }
    void TearDown() override {
        // Restored before the dialog closes, so that the current dialog is not left pointing at a
        // closed one.
        DlgSetCurrent(previous);
        DlgClose(dialog);
        AlertLogClear();
        // Runs for the tests that never set up this state as well. It goes before the table's
        // deletion because the state refers to the table.
        disposeColourListDialogState();
        deleteColourTableHolder(&table);
        ColourTest::TearDown();
    }
    // Returns void because ASSERT_EQ can only be used in a function that does.
    void add(int16_t id, const ColourDefinition& colour) {
        int32_t out = 0;
        ASSERT_EQ(table->ownedList->addColourDefinition(colour, id, &out), kResourceDone);
    }
    // A record of the commands' kind for the colour.
    ColourEditRecord& recordFor(int16_t id) {
        // The record gets the address of this member, not the number, so the member is set first
        // and a later change to it shows through the record. A second call destroys the earlier
        // record, and references to that one must not be used again.
        colourId = id;
        record = std::make_unique<ColourEditRecord>(&accepted, &colourId, &table, nullptr, -1);
        return *record;
    }
    // Turns a value's text back into numbers, so that tests compare components and not the wording
    // of the text. The first call gives the component count that sizes the buffer: 4 for CMYK, 3
    // for RGB.
    std::vector<uint16_t> components(uint32_t model, const char* value) {
        std::vector<uint16_t> c(size_t(callColourModel(model)));
        callColourModel302(model, value, c.data());
        return c;
    }

    ColourTable* table = nullptr;
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
    uint8_t accepted = 0;
    int16_t colourId = -4;
    std::unique_ptr<ColourEditRecord> record;
};

TEST_F(ColourEditRecordTest, TheTwoConstructionsReachTheirVariables) {
    // Before a load the model is 0: construction only ties the record to its variables and reads
    // no colour value.
    ColourEditRecord& r = recordFor(kTeal);
    EXPECT_EQ(r.table(), table);
    EXPECT_EQ(r.colourId(), kTeal);
    EXPECT_EQ(r.model, 0u);
    EXPECT_EQ(r.savedCopyId, -4);
    EXPECT_FALSE(r.dialogState);
    EXPECT_EQ(r.sourceColourId, -1);

    // From the Colours dialog: the references lie in its locked state.
    ASSERT_TRUE(setUpColourListDialogState(table));
    Handle state = colourListDialogStateHandle();
    ColourListDialogState s = colourListDialogState();
    s.currentColourId = kGold;
    // The state was fetched as a copy, so the changed colour id has to be written back into the
    // handle before a record is built on it.
    writeRecord(s, *state, false);
    {
        // The inner scope makes the record's destructor run before the checks on the unlocked
        // state below. The id passed here becomes the source colour, while the edited colour,
        // Gold, comes from the state.
        ColourEditRecord fromDialog(state, kRgbModel, kTeal);
        // The references point into the handle's block, so it must stay locked while the record
        // lives; a block that moved would leave them dangling.
        EXPECT_TRUE(HandleGetState(state) & kHandleLocked);
        EXPECT_EQ(fromDialog.table(), table);
        EXPECT_EQ(fromDialog.colourId(), kGold);
        EXPECT_EQ(fromDialog.preferredModel, kRgbModel);
        EXPECT_EQ(fromDialog.sourceColourId, kTeal);
        EXPECT_EQ(fromDialog.paletteReservation, nullptr);
        *fromDialog.acceptedRef = 1;
        *fromDialog.colourIdRef = kTeal;
    }
    EXPECT_FALSE(HandleGetState(state) & kHandleLocked) << "unlocked with the record";
    // Both assignments made through the references are found in the state itself, so no separate
    // step is needed to copy results back.
    EXPECT_EQ(colourListDialogState().accepted, 1);
    EXPECT_EQ(colourListDialogState().currentColourId, kTeal);
    // Locked by the caller first: the record may undo only a lock it took itself, or the caller's
    // own pointers into the block would break.
    HandleLock(state);
    { ColourEditRecord nested(state, 0, -1); }
    EXPECT_TRUE(HandleGetState(state) & kHandleLocked) << "a lock from before stays";
    HandleUnlock(state);
    ColourEditRecord none(Handle(), 0, -1);
    EXPECT_EQ(none.table(), nullptr) << "no state: nothing to reach";
}

// After a load the value and the kept value are equal. The snapshot is then tested by changing
// only the kept pair, so the untouched value still serves as the reference for what the restore
// must bring back.
TEST_F(ColourEditRecordTest, LoadingTakesTheOwnValueIntoValueAndKeptValue) {
    ColourEditRecord& r = recordFor(kTeal);
    EXPECT_EQ(loadEditedColourValue(r), 1);
    EXPECT_EQ(r.model, kCmykModel);
    EXPECT_EQ(r.keptModel, kCmykModel);
    EXPECT_EQ(components(kCmykModel, r.value), (std::vector<uint16_t>{0xFFFF, 0, 0x8000, 0}));
    EXPECT_STREQ(r.keptValue, r.value);

    takeColourEditSnapshot(r, 4);
    r.keptModel = kRgbModel;
    std::strcpy(r.keptValue, "changed");
    char kept[kColourValueTextBytes];
    copyKeptValue(r, kept);
    EXPECT_STREQ(kept, "changed");
    restoreColourEditSnapshot(r, 4);
    EXPECT_EQ(r.keptModel, kCmykModel);
    EXPECT_STREQ(r.keptValue, r.value);
}

TEST_F(ColourEditRecordTest, TheValueInAModelIsTheOwnValueOrAConversion) {
    ColourEditRecord& r = recordFor(kTeal);
    char value[kColourValueTextBytes] = {};
    // CMYK is Teal's own model, so its components come back exactly, with no rounding from a
    // conversion.
    ASSERT_TRUE(valueOfEditedColour(r, kCmykModel, value));
    EXPECT_EQ(components(kCmykModel, value), (std::vector<uint16_t>{0xFFFF, 0, 0x8000, 0}));
    ASSERT_TRUE(valueOfEditedColour(r, kRgbModel, value));
    const std::vector<uint16_t> rgb = components(kRgbModel, value);
    ASSERT_EQ(rgb.size(), 3u);
    // Only the order is checked, as exact numbers would tie the test to one conversion. Full cyan
    // takes out red, while zero magenta leaves green high.
    EXPECT_LT(rgb[0], rgb[1]) << "teal has less red than green";
    EXPECT_FALSE(valueOfEditedColour(r, fourCC("NONE"), value)) << "no colour-space model";
}

TEST_F(ColourEditRecordTest, FieldsShowTheShownValuesAndChangeOnlyWhenTheyDiffer) {
    ColourEditRecord& r = recordFor(kTeal);
    loadEditedColourValue(r);
    std::vector<std::vector<uint16_t>> swatches;
    // Copies the three numbers at once, because the pointer is only known to be good during the
    // call.
    r.showNewColour = [&](const uint16_t* hsb) { swatches.push_back({hsb[0], hsb[1], hsb[2]}); };

    // 7 is a marker: Teal's components would put the sliders at 100, 0, 50 and 0, so a slider
    // still at 7 was not written.
    for (int16_t i = 0; i < 4; ++i) DlgSetItemValue(int16_t(kValueFirstSlider + i), 7);
    EXPECT_EQ(refreshValueFields(r, 0), 1);
    for (int16_t i = 0; i < 4; ++i) {
        Fixed v = 0;
        ASSERT_EQ(DlgGetItemFixed(int16_t(kValueFirstField + i), &v), 0);
        // A full component, 0xFFFF, must show as exactly kFixedOne, or the field would read just
        // under 100 percent. 0x8000 stays 0x8000, which is one half.
        EXPECT_EQ(v, i == 0 ? kFixedOne : i == 2 ? 0x8000 : 0) << i;
        EXPECT_EQ(dialog->item(int16_t(kValueFirstField + i))->format, kValueFormatPercent);
        EXPECT_EQ(DlgGetItemValue(int16_t(kValueFirstSlider + i)), 7) << "what 0 leaves the sliders";
    }
    uint16_t hsb[3] = {};
    componentsInModel(table, kTeal, kFixedOne, kHsbModel, hsb);
    Fixed brightness = 0;
    DlgGetItemFixed(kValueBrightnessField, &brightness);
    // The field counts the other way from the model's brightness: 100 less the percentage rounded
    // to the nearest. For 0xC000, (49152 * 100 + 32767) / 65535 is 75, so the field shows 25.
    EXPECT_EQ(brightness, (100 - (hsb[2] * 100 + 0x7FFF) / 0xFFFF) * kFixedOne);
    ASSERT_EQ(swatches.size(), 1u);
    EXPECT_EQ(swatches[0][2], hsb[2]);

    // A field that shows the same value is left as it is; the sliders follow for what 1.
    DlgSetItemText(kValueFirstField, "typed");
    // The word would be lost if the field were written again, so finding it afterwards proves that
    // the refresh skipped the field.
    EXPECT_EQ(refreshValueFields(r, 1), 1);
    EXPECT_EQ(DlgGetItemText(kValueFirstField), "typed");
    // The sliders run 0 to 100 (the components' slider range), rounded to the nearest.
    EXPECT_EQ(DlgGetItemValue(kValueFirstSlider), 100);
    EXPECT_EQ(DlgGetItemValue(int16_t(kValueFirstSlider + 1)), 0);
    // 0x8000 of 0xFFFF is 50.0008 percent, which rounds to 50.
    EXPECT_EQ(DlgGetItemValue(int16_t(kValueFirstSlider + 2)), 50);
    EXPECT_EQ(refreshValueFields(r, 2), 1);
    EXPECT_EQ(DlgGetItemText(kValueFirstField), "typed") << "the value did not change";

    // What 2 draws the swatch with the brightness being typed; what 3 draws nothing.
    DlgSetItemText(kValueBrightnessField, "25");
    refreshValueFields(r, 2);
    // The typed 25 is turned round to 75 percent: 75 * 65535 / 100 is 49151 in whole numbers. The
    // field keeps its text, so typing is not disturbed.
    EXPECT_EQ(swatches.back()[2], 75 * 0xFFFF / 100);
    EXPECT_EQ(DlgGetItemText(kValueBrightnessField), "25");
    const size_t drawn = swatches.size();
    refreshValueFields(r, 3);
    EXPECT_EQ(swatches.size(), drawn);

    // The HSB pane shows hue in degrees.
    r.model = kHsbModel;
    char value[kColourValueTextBytes] = {};
    const uint16_t c[3] = {0x8000, 0xFFFF, 0xFFFF};
    callColourModel301(kHsbModel, c, value);
    std::memcpy(r.value, value, sizeof value);
    refreshValueFields(r, 0);
    EXPECT_EQ(dialog->item(kValueFirstField)->format, kValueFormatPlain + kValueFormatDegreesStep);
    Fixed hue = 0;
    DlgGetItemFixed(kValueFirstField, &hue);
    // 0x8000 is 180 degrees out of 0x10000 but about 180.003 out of 0xFFFF, hence the small
    // tolerance.
    EXPECT_NEAR(hue / 65536.0, 180.0, 0.01);

    r.model = fourCC("NONE");
    EXPECT_EQ(refreshValueFields(r, 0), 0) << "no colour-space model";
}

TEST_F(ColourEditRecordTest, TheStandInColourGivesTheBrightnessForWhatEight) {
    ColourEditRecord& r = recordFor(kTeal);
    loadEditedColourValue(r);
    r.standInColourId = 1;  // black: brightness 0
    refreshValueFields(r, 8);
    Fixed brightness = 0;
    DlgGetItemFixed(kValueBrightnessField, &brightness);
    EXPECT_EQ(brightness, 100 * kFixedOne);
}

TEST_F(ColourEditRecordTest, SpotStateFollowsTheAnswerOfTheInkCheck) {
    ColourEditRecord& r = recordFor(kGold);
    // The result says whether the requested state was taken, not whether the colour is now a spot
    // colour: a granted change to false also returns true.
    EXPECT_TRUE(setEditedColourSpot(r, true));
    EXPECT_TRUE(DlgGetCheck(kEditSpotCheckBox));
    EXPECT_EQ(DlgGetItemState(kEditHalftonePopup), kItemEnabled);

    // Gold is an ink of Mix: cancelling the question keeps it a spot colour.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 2; });
    EXPECT_FALSE(setEditedColourSpot(r, false));
    EXPECT_TRUE(DlgGetCheck(kEditSpotCheckBox));
    EXPECT_EQ(DlgGetItemState(kEditHalftonePopup), kItemEnabled);
    // The log was emptied in SetUp, so one entry means that turning spot on asked nothing and
    // turning it off asked once.
    EXPECT_EQ(AlertLog().size(), 1u);

    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    EXPECT_TRUE(setEditedColourSpot(r, false));
    EXPECT_FALSE(DlgGetCheck(kEditSpotCheckBox));
    EXPECT_EQ(DlgGetItemState(kEditHalftonePopup), kItemDisabled);
}

}  // namespace
