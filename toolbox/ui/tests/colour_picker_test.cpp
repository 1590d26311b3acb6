// The colour picker as a person answers it: components typed, a refused value, Cancel.
#include <gtest/gtest.h>

#include <string>

#include "toolbox/ui/colour_picker.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

class ColourPickerTest : public ::testing::Test {
protected:
    // The script queue is shared by the whole process, so it is emptied on both sides of a test.
    void SetUp() override { DialogScriptClear(); }
    void TearDown() override { DialogScriptClear(); }
};

bool sameColour(const PickerColour& a, const PickerColour& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

TEST_F(ColourPickerTest, ShowsTheStartAndTakesWhatIsTyped) {
    PickerColour colour{0x1234, 0xFFFF, 0};
    DialogScriptPush({kColourPickerDialogId, [] {
                          EXPECT_EQ(DlgGetItemText(kPickerPrompt), "Guide colour");
                          Fixed v = 0;
                          ASSERT_EQ(DlgGetItemFixed(kPickerRed, &v), 0);
                          // 4660 * 255 / 65535 is 18.13, shown as 18.
                          EXPECT_EQ(v >> 16, 18) << "0x1234 of 65535 is 18 of 255";
                          ASSERT_EQ(DlgGetItemFixed(kPickerGreen, &v), 0);
                          EXPECT_EQ(v >> 16, 255);
                          DlgTypeText(kPickerBlue, "255");
                          DlgTypeText(kPickerGreen, "0");
                      }});
    EXPECT_TRUE(PickColour("Guide colour", &colour));
    // Scaling the shown 18 back up would give 18 * 257 = 4626, or 0x1212, so this value shows that
    // an untouched component is not recomputed from its text.
    EXPECT_EQ(colour.red, 0x1234) << "a component left as shown keeps its value";
    EXPECT_EQ(colour.green, 0);
    EXPECT_EQ(colour.blue, 0xFFFF) << "255 is full scale";
    EXPECT_EQ(DialogScriptPending(), 0u);
}

TEST_F(ColourPickerTest, CancelAndRefusedValuesLeaveTheColour) {
    const PickerColour start{100, 200, 300};
    struct Case {
        const char* typed;
        bool refused;
    };
    // The first four are out of range, negative, fractional or no number. The last is acceptable
    // and shows that Cancel drops even a good value.
    for (const Case& c : {Case{"256", true}, Case{"-1", true}, Case{"1.5", true}, Case{"x", true}, Case{"7", false}}) {
        SCOPED_TRACE(c.typed);
        PickerColour colour = start;
        DialogScriptPush({kColourPickerDialogId, [&] { DlgTypeText(kPickerRed, c.typed); }, 2});
        EXPECT_FALSE(PickColour("", &colour)) << "cancelled";
        EXPECT_TRUE(sameColour(colour, start));
        // OK would accept 7, so the refusal half does not apply to it.
        if (!c.refused) continue;
        DialogLogClear();
        DialogScriptPush({kColourPickerDialogId, [&] { DlgTypeText(kPickerRed, c.typed); }, 1});
        // The refused OK uses up one answer and leaves the dialog open; this second answer closes
        // it with Cancel.
        DialogScriptPush({kColourPickerDialogId, [] {}, 2});
        EXPECT_FALSE(PickColour("", &colour));
        EXPECT_TRUE(sameColour(colour, start)) << "a refused value is never taken";
    }
    // No answer is scripted for this call: a null colour is refused without one.
    EXPECT_FALSE(PickColour("", nullptr));
}

TEST_F(ColourPickerTest, ALongPromptIsCutToTheLabelsLimit) {
    PickerColour colour;
    // The text is compared inside the script, while the dialog's items still exist; the run then
    // ends with Cancel.
    DialogScriptPush({kColourPickerDialogId, [] {
                          EXPECT_EQ(DlgGetItemText(kPickerPrompt), std::string(kPickerPromptLimit, 'p'));
                      }, 2});
    EXPECT_FALSE(PickColour(std::string(300, 'p'), &colour));
}
