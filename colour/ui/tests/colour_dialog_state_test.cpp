/*
 * Tests the state record behind the colour list dialog: its set-up from a scratch table, its
 * disposal, and the warning for long lists that depends on it. The fixture fills the table with
 * the built-in colours and leaves the state unset, because both tests first check what the code
 * answers without one. Alerts go to a log that is emptied around each test, so its size counts the
 * warnings of that test alone.
 */
#include "colour/ui/colour_dialog_state.h"

#include <cstring>
#include <string>

#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/alerts.h"
#include "toolbox/object_refs.h"

namespace {

class ColourDialogStateTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        table = newScratchColourTable();
        ASSERT_TRUE(addBuiltInColours(*table->ownedList));
        AlertLogClear();
    }
    void TearDown() override {
        // The state holds a reference to the table, so it is disposed of before the table is
        // deleted.
        disposeColourListDialogState();
        deleteColourTableHolder(&table);
        AlertLogClear();
        ColourTest::TearDown();
    }
    ColourTable* table = nullptr;
};

// Plays the part of an add-on module. The request number is the 32-bit value at byte 8 of the
// block; request 3 is answered by setting byte 16 to 1, which ends up as readOnly in the state.
int32_t answerReadOnly(void* block) {
    int32_t request;
    memcpy(&request, static_cast<uint8_t*>(block) + 8, 4);
    if (request == 3) static_cast<uint8_t*>(block)[16] = 1;
    return 0;
}

TEST_F(ColourDialogStateTest, SetUpFillsTheDefaultsAndAsksModulesForReadOnly) {
    EXPECT_FALSE(colourListDialogStateHandle());
    ASSERT_TRUE(setUpColourListDialogState(table));
    ColourListDialogState s = colourListDialogState();
    EXPECT_EQ(ObjectFromRef(s.workingTable), table);
    EXPECT_EQ(s.newColourKind, 1);
    EXPECT_EQ(s.newColourSpot, 0);
    EXPECT_EQ(s.newColourModel, kCmykModel);
    EXPECT_EQ(s.ready, 1);
    EXPECT_EQ(s.readOnly, 0) << "no module answered";
    EXPECT_EQ(HandleSize(colourListDialogStateHandle()), 180);

    // A later set-up keeps the fields it does not set; a module makes the dialog read-only.
    s.trapAmount = 77;
    // s is a copy, so the changed field must be written back into the handle for the second set-up
    // to find it.
    writeRecord(s, *colourListDialogStateHandle(), false);
    startHookBus();
    ASSERT_EQ(registerHookHandler(kHookColourDialogReadOnly, answerReadOnly, 1, 100, nullptr), 0);
    ASSERT_TRUE(setUpColourListDialogState(table));
    stopHookBus();
    s = colourListDialogState();
    EXPECT_EQ(s.trapAmount, 77);
    EXPECT_EQ(s.readOnly, 1);

    disposeColourListDialogState();
    EXPECT_FALSE(ObjectHasRef(table)) << "the table's reference went with the state";
}

TEST_F(ColourDialogStateTest, TooManyColoursAreWarnedOfFromTheLimitOn) {
    EXPECT_FALSE(warnWhenTooManyColours()) << "no working table";
    ASSERT_TRUE(setUpColourListDialogState(table));
    int32_t count = countColours(table, 0);
    // The built-in colours count too, so the table is recounted after each addition until it holds
    // one less than the limit.
    for (int i = 0; count < kColourListWarningCount - 1; ++i) {
        OrdinaryColour c;
        c.setName(("C" + std::to_string(i)).c_str());
        int16_t id = kNoColour;
        ASSERT_EQ(colourListOf(table)->addColourDefinition(c, &id), kResourceDone);
        count = countColours(table, 0);
    }
    EXPECT_FALSE(warnWhenTooManyColours()) << "one below the limit";
    EXPECT_TRUE(AlertLog().empty());
    OrdinaryColour last;
    last.setName("Last");
    int16_t id = kNoColour;
    colourListOf(table)->addColourDefinition(last, &id);
    EXPECT_TRUE(warnWhenTooManyColours());
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_NE(AlertLog()[0].text.find("The list holds"), std::string::npos);
    EXPECT_EQ(AlertLog()[0].text.find("^1"), std::string::npos) << "the placeholder is filled";
}

}  // namespace
