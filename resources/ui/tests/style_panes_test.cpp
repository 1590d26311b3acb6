/*
 * Drives a character style pane in an open dialog and checks the helpers that carry data between
 * the two. The fixture enters the styles Base, Child and Other in the edit session, and the pane's
 * popup lists the same names after a None row, so that a parent's id can be matched to a row by
 * name. One test takes a style header out of the dialog into a handle and back; the other covers
 * item states and the choice of parents. Item calls name no dialog, so the fixture makes its own
 * dialog current and puts the previous one back at the end.
 */
#include "resources/ui/style_panes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "toolbox/api_error.h"
#include "resources/tests/program_resources.h"
#include "toolbox/resources.h"

namespace {

// The character pane with the items the header exchange uses.
struct TestCharacterPane : CharacterStylePane {
    using CharacterStylePane::CharacterStylePane;
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems) {
            DlgDefineItem(kCharacterPaneNameItem, DlgItemKind::text);
            DlgDefineItem(kCharacterPaneKeyItem, DlgItemKind::label);
            DlgDefineItem(kCharacterPaneBasedOnItem, DlgItemKind::popup);
            // The rows get the indexes 0 to 3 in this order; the tests count on None at 0 and Base
            // at 1.
            for (const char* row : {"None", "Base", "Child", "Other"}) {
                int32_t at = 0;
                DlgListAddRow(kCharacterPaneBasedOnItem, kDlgRowEnd, &at);
                DlgListSetRowText(kCharacterPaneBasedOnItem, at, row);
            }
        }
        return 0;
    }
};

class StylePanesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Base (3) and Other (6) have no parent, and Child (4) is based on Base.
        for (auto [name, id, basedOn] : {std::tuple{"Base", 3, 0}, {"Child", 4, 3}, {"Other", 6, 0}}) {
            CharacterStyleResource style;
            setRecordName(style.record.header.name, name);
            style.record.header.basedOnId = basedOn;
            style.id = id;
            state.sessions.characterSession.pool.reserve(static_cast<uint32_t>(id));
            state.sessions.characterSession.addEntry(state.sessions.characterSession.makeEntry(style));
        }
        // The call returns the dialog that was current until now, which TearDown makes current
        // again.
        before_ = DlgSetCurrent(nullptr);
        pane = new TestCharacterPane(225, state, 0);
        dialog = DlgOpenModeless(pane);
        DlgSetCurrent(dialog);
    }
    void TearDown() override {
        DlgClose(dialog);
        DlgSetCurrent(before_);
    }

    StyleSheetEditState state;
    TestCharacterPane* pane = nullptr;
    DialogRecord* dialog = nullptr;

private:
    DialogRecord* before_ = nullptr;
    ProgramResources resources_;
};

TEST_F(StylePanesTest, TheHeaderGoesToAndFromTheDialog) {
    // Without a place for the handle the call fails, and the code is both returned and kept as the
    // last error.
    EXPECT_EQ(headerFromDialog(pane, nullptr), kApiNoObject);
    EXPECT_EQ(lastErrorCode(), kApiNoObject);

    DlgSetItemText(kCharacterPaneNameItem, "Loud");
    // The name is read from the dialog item, but the key, its modifiers and the parent come from
    // the pane's own fields.
    pane->keyChar = 'k';
    pane->keyModifiers = 2;
    pane->basedOnId = 3;
    Handle header;
    ASSERT_EQ(headerFromDialog(pane, &header), 0);
    ASSERT_EQ(HandleSize(header), kStyleHeaderBytes);
    StyleSheetHeader h;
    std::memcpy(&h, *header, sizeof h);
    EXPECT_EQ(recordName(h.name), "Loud");
    // The plus makes a plain value of the field, so the macro does not bind a reference to a
    // member of the record.
    EXPECT_EQ(+h.keyEquivalentChar, 'k');
    EXPECT_EQ(+h.keyEquivalentModifiers, 2);
    EXPECT_EQ(+h.basedOnId, 3);

    // Emptied so that the name seen afterwards can only have come from the header.
    DlgSetItemText(kCharacterPaneNameItem, "");
    ASSERT_EQ(headerToDialog(pane, header), 0);
    EXPECT_EQ(DlgGetItemText(kCharacterPaneNameItem), "Loud");
    EXPECT_EQ(DlgGetItemText(kCharacterPaneKeyItem), "Ctrl+K");
    EXPECT_EQ(DlgGetItemValue(kCharacterPaneBasedOnItem), 1) << "the row of the parent's name";

    // A hidden key equivalent shows the placeholder; no parent picks row 0.
    h.keyEquivalentModifiers = 0x82;
    h.basedOnId = 0;
    std::memcpy(*header, &h, sizeof h);
    ASSERT_EQ(headerToDialog(pane, header), 0);
    EXPECT_EQ(DlgGetItemText(kCharacterPaneKeyItem), "-");
    EXPECT_EQ(DlgGetItemValue(kCharacterPaneBasedOnItem), 0);

    // The handle itself still exists but holds no header; it gives the same error as no handle.
    HandleSetSize(header, 0);
    EXPECT_EQ(headerToDialog(pane, header), kApiNoObject) << "an empty handle";
    EXPECT_EQ(headerToDialog(pane, Handle()), kApiNoObject);
    HandleDispose(header);
}

TEST_F(StylePanesTest, ItemStatesAndBasedOnChoicesReachTheDialog) {
    pane->itemStates.valueRef(kCharacterPaneKeyItem) = IntMap::kDisabled;
    applyItemStates(*pane);
    EXPECT_EQ(DlgGetItemState(kCharacterPaneKeyItem), IntMap::kDisabled);

    // For style 3 the rows Base, the style itself, and Child, which is based on it, have to go, as
    // either would make a circle of parents. None and Other are left and move together to rows 0
    // and 1.
    removeInvalidBasedOnChoices(state.sessions, true, 3, kCharacterPaneBasedOnItem);
    ASSERT_EQ(DlgListRowCount(kCharacterPaneBasedOnItem), 2);
    EXPECT_EQ(DlgListGetRowText(kCharacterPaneBasedOnItem, 0), "None");
    EXPECT_EQ(DlgListGetRowText(kCharacterPaneBasedOnItem, 1), "Other");
}

}  // namespace
