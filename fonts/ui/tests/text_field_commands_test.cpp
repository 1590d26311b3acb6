// The numeric field of the text panes: points with a sign, the words it takes and what
// an empty field shows.
#include "fonts/ui/text_field_commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "fonts/tests/text_commands_fixture.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// A pane with the numeric field 5.
class FieldPane : public DialogPane {
public:
    FieldPane() : DialogPane(900) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code != kDlgEventDefineItems) return 0;
        DlgDefineItem(5, DlgItemKind::text);
        return 1;
    }
};

TEST_F(TextCommandsTest, TheNumericFieldReadsPointsWithASign) {
    DialogRecord* dialog = DlgOpenModeless(new FieldPane);
    // The item calls work on the current dialog, so the pane is made current here and the previous
    // one is put back before it closes.
    DialogRecord* previous = DlgSetCurrent(dialog);
    story_.values[kTextFieldValue] = pt(4);
    struct Case {
        const char* text;
        bool ok;
        std::vector<Applied> want;
    };
    // The value in force is 4 points. Typing 4 therefore applies nothing, +4 applies only the
    // sign, and -2.5 applies both. 1080 is still accepted while 1081 is not; "four" has no number
    // to read, and 4x has a rest other than pt.
    const Case cases[] = {
        {"4", true, {}},
        {"+4", true, {{kTextFieldSign, 1, 0, 0}}},
        {"-2.5", true, {{kTextFieldValue, -pt(2.5), 0, 0}, {kTextFieldSign, 1, 0, 0}}},
        {"1080 pt", true, {{kTextFieldValue, pt(1080), 0, 0}}},
        {"Auto", true, {}},
        {"1081", false, {}},
        {"four", false, {}},
        {"4x", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Emptied for each case, so that a refused text is also shown to apply nothing.
        story_.applied.clear();
        DlgSetItemText(5, c.text);
        EXPECT_EQ(setAttributesFromField(5, &box_, false), c.ok);
        EXPECT_EQ(story_.applied, c.want);
    }
    DlgSetItemText(5, "");
    setAttributesFromField(5, &box_, false);
    Fixed shown = 0;
    EXPECT_EQ(DlgGetItemFixed(5, &shown), 0);
    EXPECT_EQ(shown, pt(4)) << "an empty field shows the value in force";
    // With mixed values there is no single number to show, so the field must stay blank.
    story_.values[kTextFieldValue] = kMixedAttribute;
    DlgSetItemText(5, "");
    setAttributesFromField(5, &box_, false);
    EXPECT_EQ(DlgGetItemText(5), "") << "blank for mixed values";
    DlgRestoreCurrent(previous);
    DlgClose(dialog);
}

}  // namespace
