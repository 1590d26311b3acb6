// The general pane of the paragraph style dialog run headless: its popups (the style
// itself among the next styles of a new style, no descendant as parent), the default
// style's character popup, making a character style from the pane and cancelling it, a
// locked character list, the key check, and the values exchanged with the dialog.
#include "resources/ui/paragraph_style_pane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "resources/ui/character_style_dialog.h"
#include "resources/resource_tables.h"
#include "resources/style_text_services.h"
#include "resources/ui/tests/style_dialog_fixture.h"
#include "panes/text_attribute_pane.h"
#include "toolbox/api_error.h"

namespace {

// Opens the general pane on a small set of styles without a person at the screen. The tests act on
// the current dialog through its items and compare the pane's global working record, the popups
// and the edit sessions.
class ParagraphStylePaneTest : public StyleDialogTest {
protected:
    void SetUp() override {
        StyleDialogTest::SetUp();
        // Body is based on Normal and Quote on Body, a chain of ids 1, 2, 3, while Head stands
        // alone and uses character style 6. The popup tests depend on this order and these links.
        addParagraphStyle("Normal", 1, 0, 100);
        addParagraphStyle("Body", 2, 1, 100);
        addParagraphStyle("Quote", 3, 2, 100);
        addParagraphStyle("Head", 4, 0, 200, 6);
        addCharacterStyle("Emphasis", 6, 0, 10, 'e', 2);
    }
    void TearDown() override {
        // The pointer isn't cleared when a test closes the dialog itself, so such a test has to
        // open another one before it ends, or the same record would be closed twice.
        if (dialog_) DlgClose(dialog_);
        DlgSetCurrent(nullptr);
        StyleDialogTest::TearDown();
    }
    // Opens the pane on the style prepared with the action (4 edit, else new).
    void open(int32_t action, const char* name) {
        // The order matters: the state is prepared first, its record is copied into the global one
        // the pane works on, and only then is the pane created and opened.
        prepareParagraphStyle(state, action, name, 0);
        paragraphPaneRecord = state.paragraphRecord;
        paragraphPaneRecord.tabs = 0;  // the state keeps the tabs
        // The count goes to zero together with the tabs, so the copied record doesn't announce
        // tabs it no longer refers to.
        paragraphPaneRecord.tabCount = 0;
        pane_ = new ParagraphStyleGeneralPane(state, 0);
        dialog_ = DlgOpenModeless(pane_);
        DlgSetCurrent(dialog_);
    }
    // Reads the popup of the current dialog, so it works only after open() has made the dialog
    // current.
    static std::vector<std::string> rows(int16_t item) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < DlgListRowCount(item); ++i) out.push_back(DlgListGetRowText(item, i));
        return out;
    }
    // Sends the pane the check that comes with OK but leaves the dialog open, so one test can
    // validate several times. A refusal shows only in the event's result.
    bool validates() {
        DialogEvent check;
        check.code = kDlgEventCheckOk;
        dialog_->deliver(check);
        return check.result != kDlgRefuse;
    }

    ParagraphStyleGeneralPane* pane_ = nullptr;
    DialogRecord* dialog_ = nullptr;
};

TEST_F(ParagraphStylePaneTest, ANewStyleCanNameItselfAsNextStyle) {
    open(0, "");
    EXPECT_EQ(editedParagraphStyleId, -1);
    const std::vector<std::string> next = rows(kParagraphNextStyleItem);
    // The empty row, the four styles and the phrase for the style itself make six.
    ASSERT_EQ(next.size(), 6u);
    EXPECT_EQ(next.back(), styleString(kStylePhrasesList, kNextStyleSelfPhrase));
    EXPECT_FALSE(next.back().empty());
    // A new style has no id yet, so its own row stores a special value in place of one. The other
    // rows store the id of their style, and the empty row stores 0.
    DlgChooseRow(kParagraphNextStyleItem, 5);
    // The unary plus makes a plain value of the field, so the macro binds to a temporary and not
    // to the record's member.
    EXPECT_EQ(+paragraphPaneRecord.header.nextStyleId, kSelfStyleId);
    DlgChooseRow(kParagraphNextStyleItem, 4);  // Head
    EXPECT_EQ(+paragraphPaneRecord.header.nextStyleId, 4);
    DlgChooseRow(kParagraphNextStyleItem, 0);
    EXPECT_EQ(+paragraphPaneRecord.header.nextStyleId, 0);
}

TEST_F(ParagraphStylePaneTest, PopupsOfAnEditedStyle) {
    open(kPrepareEdit, "Body");
    EXPECT_EQ(editedParagraphStyleId, 2);
    // Body itself and Quote, which is based on it, are left out, since choosing either as parent
    // would close a loop of styles.
    EXPECT_EQ(rows(kParagraphBasedOnItem), (std::vector<std::string>{"", "Normal", "Head"}));
    // The empty row and the four styles make five; a new style had one more.
    EXPECT_EQ(rows(kParagraphNextStyleItem).size(), 5u) << "no row for the style itself";
    EXPECT_EQ(DlgGetItemValue(kParagraphBasedOnItem), 1);
    EXPECT_EQ(DlgGetItemValue(kParagraphCharacterStyleItem), 0) << "its own character attributes";
    EXPECT_NE(DlgGetItemState(kParagraphCharacterStyleItem), kItemStateDefaultStyle);
    // open() overwrites the dialog pointer, so the old dialog has to be closed before the next one
    // is opened.
    DlgClose(dialog_);

    open(kPrepareEdit, "Normal");
    EXPECT_EQ(DlgGetItemState(kParagraphCharacterStyleItem), kItemStateDefaultStyle);
    DlgClose(dialog_);

    open(kPrepareEdit, "Head");
    // The item's value is a row number, so the row's text has to be looked up to see which style
    // is shown.
    EXPECT_EQ(DlgListGetRowText(kParagraphCharacterStyleItem, DlgGetItemValue(kParagraphCharacterStyleItem)), "Emphasis");
}

TEST_F(ParagraphStylePaneTest, TheLastCharacterRowMakesAStyleAndACancelKeepsTheChoice) {
    open(kPrepareEdit, "Body");
    // The last row is a command and not a style: choosing it opens the character style dialog.
    const int32_t newRow = DlgListRowCount(kParagraphCharacterStyleItem) - 1;
    answer(kCharacterStyleDialogId, [] { DlgTypeText(kCharacterPaneNameItem, "Bold"); }, 2);
    DlgChooseRow(kParagraphCharacterStyleItem, newRow);
    // Cancel must undo the choice in the record and in the popup alike. Otherwise the popup would
    // be left on the command row, which stands for no style.
    EXPECT_EQ(+paragraphPaneRecord.characterStyleId, kOwnCharacterAttributes);
    EXPECT_EQ(DlgGetItemValue(kParagraphCharacterStyleItem), 0);
    EXPECT_EQ(state.sessions.characterSession.count(), 1);

    answer(kCharacterStyleDialogId, [] { DlgTypeText(kCharacterPaneNameItem, "Bold"); });
    DlgChooseRow(kParagraphCharacterStyleItem, newRow);
    const ResourceEditSession& characters = state.sessions.characterSession;
    // The first style is Emphasis. Only the run that ended with OK adds one, and its id goes into
    // the paragraph record and selects its new row.
    ASSERT_EQ(characters.count(), 2);
    EXPECT_EQ(+paragraphPaneRecord.characterStyleId, characters.resourceAt(1)->id);
    EXPECT_EQ(DlgListGetRowText(kParagraphCharacterStyleItem, DlgGetItemValue(kParagraphCharacterStyleItem)), "Bold");
    EXPECT_FALSE(DlgGetItemText(kParagraphDescriptionItem).empty());

    // The values reach the dialog's record only when it asks for them.
    Handle exchanged;
    // The target starts zeroed, so the values found in it below must have come from the event.
    ASSERT_EQ(HandleNewClearInto(&exchanged, kParagraphStyleRecordSize), noErr);
    DialogEvent store;
    store.code = kParagraphEventStoreInto;
    // The event carries a plain integer, so the handle travels as its reference. The test still
    // owns it and disposes of it at the end.
    store.value = static_cast<intptr_t>(exchanged.ref());
    dialog_->deliver(store);
    // Both a value changed in the pane and the untouched parent id arrive, so the whole set is
    // stored and not just the edits.
    EXPECT_EQ(+HandleAs<ParagraphStyleRecord>(exchanged)->characterStyleId, characters.resourceAt(1)->id);
    EXPECT_EQ(+HandleAs<ParagraphStyleRecord>(exchanged)->header.basedOnId, 1);
    HandleDisposeClear(&exchanged);
}

// The replacement dialog is a plain function without captures, so what it was given is kept in
// these globals for the test to read.
CharacterAttributesRequest gRequest;
int32_t gRequestSize = 0;
void editOwnAttributes(CharacterAttributesRequest& request) {
    gRequest = request;
    // The request holds the address of the attributes as an integer. Cast back, it lets the
    // function write the new size straight into them, after the old one has been noted.
    auto* attributes = reinterpret_cast<StyleCharacterAttributes*>(static_cast<uintptr_t>(request.attributes));
    gRequestSize = attributes->fontSize;
    attributes->fontSize = 24;
}

TEST_F(ParagraphStylePaneTest, TheEditButtonOpensTheChosenCharacterStyleOrTheOwnAttributes) {
    open(kPrepareEdit, "Head");
    answer(kCharacterStyleDialogId, [] {
        static_cast<CharacterStyleDialog*>(DlgGetCurrentRecord()->main())->record.character.fontSize = 16;
    });
    DlgClickItem(kParagraphEditCharacterItem);
    // The edit goes to the shared character style, while the paragraph style goes on referring to
    // it by id 6.
    EXPECT_EQ(+characterStyle("Emphasis").character.fontSize, 16);
    EXPECT_EQ(DlgListGetRowText(kParagraphCharacterStyleItem, DlgGetItemValue(kParagraphCharacterStyleItem)), "Emphasis");
    EXPECT_EQ(+paragraphPaneRecord.characterStyleId, 6);

    setCharacterAttributesDialog(editOwnAttributes);
    // Set before row 0 is chosen. The size of 11 that reaches the request shows that switching to
    // own attributes keeps the values in the record.
    paragraphPaneRecord.character.fontSize = 11;
    DlgChooseRow(kParagraphCharacterStyleItem, 0);
    EXPECT_EQ(+paragraphPaneRecord.characterStyleId, kOwnCharacterAttributes);
    DlgClickItem(kParagraphEditCharacterItem);
    // The replacement is removed at once, because it would otherwise stand in for the program's
    // own dialog in later tests.
    setCharacterAttributesDialog(nullptr);
    EXPECT_EQ(gRequestSize, 11);
    EXPECT_EQ(std::string(gRequest.name), "Head");
    EXPECT_EQ(gRequest.word10, 1);
    EXPECT_EQ(gRequest.readOnly, 0);
    EXPECT_EQ(+paragraphPaneRecord.character.fontSize, 24);
    EXPECT_EQ(DlgGetItemValue(kParagraphCharacterStyleItem), 0);
    EXPECT_EQ(+paragraphPaneRecord.characterStyleId, kOwnCharacterAttributes);
}

TEST_F(ParagraphStylePaneTest, ALockedCharacterListOffersNoNewStyle) {
    // Locked before the pane opens, so the popup is already filled with the lock in force. The
    // command row is still there but disabled.
    state.sessions.characterSession.registry.setLocked(true);
    open(kPrepareEdit, "Body");
    const int32_t newRow = DlgListRowCount(kParagraphCharacterStyleItem) - 1;
    EXPECT_FALSE(DlgListRowEnabled(kParagraphCharacterStyleItem, newRow));
    DlgChooseRow(kParagraphCharacterStyleItem, newRow);  // a person cannot choose it
    // An empty log shows that the choice didn't even start the character style dialog.
    EXPECT_EQ(DialogLog().size(), 0u);
    EXPECT_EQ(+paragraphPaneRecord.characterStyleId, kOwnCharacterAttributes);
}

TEST_F(ParagraphStylePaneTest, AKeyEquivalentIsCheckedOnlyWhenItChanged) {
    // The stored style is changed directly, before opening, so the pane starts with a key that
    // already clashes. Such a key must not block OK while it is left alone.
    ParagraphStyleRecord& head = const_cast<ParagraphStyleRecord&>(paragraphStyle("Head"));
    head.header.keyEquivalentChar = 'e';
    head.header.keyEquivalentModifiers = 2;  // the same as Emphasis
    open(kPrepareEdit, "Head");
    EXPECT_TRUE(validates()) << "unchanged from opening";
    // A key press with no character and no modifiers removes the key equivalent.
    DlgCallItemHit(kParagraphKeyItem, kHitKeyDown, keyPressValue(0, 0));
    EXPECT_TRUE(validates()) << "none";
    // This is the key of Emphasis, yet it passes because it equals the value from opening. The
    // comparison is with that value and not with the last one entered.
    DlgCallItemHit(kParagraphKeyItem, kHitKeyDown, keyPressValue('e', 2));
    EXPECT_TRUE(validates()) << "back to the opening value";
    DlgClose(dialog_);

    open(kPrepareEdit, "Body");
    // Body didn't open with this key, so the same press now counts as a change and is refused,
    // with the message placed on the key item.
    DlgCallItemHit(kParagraphKeyItem, kHitKeyDown, keyPressValue('e', 2));
    EXPECT_FALSE(validates());
    EXPECT_EQ(fieldMessages(), (std::vector<std::pair<int32_t, int32_t>>{{kKeyEquivalentInUseMessage, kParagraphKeyItem}}));
}

TEST_F(ParagraphStylePaneTest, ALockedStyleDisablesItsChoices) {
    // Index 1 is Body, the second style added. The lock is set before opening so that the pane
    // sees it when it fills its items.
    state.sessions.paragraphSession.resourceAt(1)->registry().setLocked(true);
    open(kPrepareEdit, "Body");
    for (int16_t item : {1, 2, 3, 4, 6, 7, 8, 9}) EXPECT_EQ(DlgGetItemState(item), kItemDisabled) << item;
    EXPECT_EQ(fillParagraphStylePane(*pane_, nullptr), kApiNoObject);
}

}  // namespace

// With no other dialog installed, the own attributes open the program's character
// attributes dialog on a copy: a size, a scale and bold typed there go to the paragraph
// style with OK, a shade beyond 100 % is refused and shown again, Cancel keeps the style as
// it was, and a read-only style shows its values with every item disabled.
TEST_F(ParagraphStylePaneTest, TheOwnAttributesOpenTheCharacterAttributesDialog) {
    open(kPrepareEdit, "Head");
    DlgChooseRow(kParagraphCharacterStyleItem, 0);
    ASSERT_EQ(+paragraphPaneRecord.characterStyleId, kOwnCharacterAttributes);
    // Sizes are stored in 16.16 fixed point, so 11 << 16 shows as "11". The shade and scale use
    // the same form with 0x10000 as 100 %, which makes 0x8000 show as 50 %.
    paragraphPaneRecord.character.fontSize = 11 << 16;
    paragraphPaneRecord.character.typeStyle = 0;
    paragraphPaneRecord.character.blockValue8 = 0x10000;
    paragraphPaneRecord.character.blockValue64 = 0x8000;
    // The attribute items belong to the second pane, and the scope directs the item calls there
    // while the actions run. The assertion guards the index and leaves only this lambda when it
    // fails.
    const auto inPane = [](const std::function<void()>& actions) {
        const std::vector<DialogPane*> panes = DlgGetCurrentRecord()->panes();
        ASSERT_EQ(panes.size(), 2u) << "the dialog and its attributes pane";
        DlgPaneScope scope(panes[1]);
        actions();
    };
    // A typed text is judged only when the field is left, so the result of leaving it says whether
    // the value was accepted.
    const auto typeInto = [](int16_t item, const std::string& text) {
        DlgTypeText(item, text);
        return DlgLeaveField(item);
    };
    answer(kCharacterAttributesDialogId, [&] {
        inPane([&] {
            EXPECT_EQ(DlgGetItemText(kAttributesSize), "11");
            EXPECT_TRUE(typeInto(kAttributesSize, "14"));
            EXPECT_TRUE(typeInto(kAttributesScale, "120%"));
            EXPECT_FALSE(typeInto(kAttributesShade, "150%")) << "beyond 100 %";
            EXPECT_EQ(DlgGetItemText(kAttributesShade), "50%") << "the shade shown again";
            DlgClickItem(kAttributesFirstStyle);
            EXPECT_EQ(DlgGetItemValue(kAttributesFirstStyle), 1);
        });
        EXPECT_EQ(+paragraphPaneRecord.character.fontSize, 11 << 16) << "nothing before OK";
    });
    DlgClickItem(kParagraphEditCharacterItem);
    EXPECT_EQ(+paragraphPaneRecord.character.fontSize, 14 << 16);
    // 120 % is 1.2 × 65536 = 78643.2, stored without the fraction as 78643, or 0x13333.
    EXPECT_EQ(+paragraphPaneRecord.character.blockValue8, 0x13333);
    EXPECT_EQ(+paragraphPaneRecord.character.blockValue64, 0x8000);
    EXPECT_EQ(+paragraphPaneRecord.character.typeStyle, 1);
    EXPECT_EQ(+paragraphPaneRecord.characterStyleId, kOwnCharacterAttributes);

    const StyleCharacterAttributes before = paragraphPaneRecord.character;
    answer(kCharacterAttributesDialogId, [&] {
        inPane([&] {
            EXPECT_TRUE(typeInto(kAttributesSize, "30"));
            DlgClickItem(kAttributesFirstStyle);
        });
    }, 2);
    DlgClickItem(kParagraphEditCharacterItem);
    // The whole structure is compared, so a change to any other attribute would show as well.
    EXPECT_EQ(std::memcmp(&paragraphPaneRecord.character, &before, sizeof before), 0) << "Cancel";
}

TEST_F(ParagraphStylePaneTest, AReadOnlyStylesOwnAttributesAreShownDisabled) {
    CharacterAttributesRequest request;
    StyleCharacterAttributes attributes{};
    attributes.fontSize = 9 << 16;
    request.attributes = reinterpret_cast<uintptr_t>(&attributes);
    request.readOnly = 1;
    // Six characters are copied without a terminating zero, so the rest of the name field has to
    // be zero already for the title to end there.
    std::memcpy(request.name, "Locked", 6);
    answer(kCharacterAttributesDialogId, [] {
        EXPECT_EQ(DlgGetCurrentRecord()->title, "Locked");
        DlgPaneScope scope(DlgGetCurrentRecord()->panes()[1]);
        for (int16_t item = kAttributesFontList; item <= kAttributesLastStyle; ++item)
            EXPECT_EQ(DlgGetItemState(item), kItemDisabled) << item;
        DlgClickItem(kAttributesFirstStyle);
    });
    // A read-only request reports no change even though the dialog isn't cancelled, and the click
    // on a disabled style button leaves the attributes alone.
    EXPECT_FALSE(runCharacterAttributesDialog(request));
    EXPECT_EQ(+attributes.typeStyle, 0);
    EXPECT_EQ(+attributes.fontSize, 9 << 16);
}

namespace {

// Attributes with every byte set, and a size finer than the field shows.
StyleCharacterAttributes filledAttributes() {
    StyleCharacterAttributes a{};
    auto* bytes = reinterpret_cast<uint8_t*>(&a);
    // The running pattern, 0x11, 0x18, 0x1F and so on, gives neighbouring bytes different values,
    // so a stray write to a field no test mentions shows up in the byte comparison.
    for (size_t i = 0; i < sizeof a; ++i) bytes[i] = uint8_t(0x11 + i * 7);
    // This is 11 plus 1/65536. The field shows "11", and storing that text again would give
    // 0x000B0000 and lose the lowest bit.
    a.fontSize = 0x000B0001;
    a.blockValue8 = 0x10000;
    a.blockValue64 = 0x8000;
    return a;
}

// Runs the attributes dialog on the attributes with the actions in its pane, then OK.
bool runAttributesDialogOn(StyleCharacterAttributes& attributes, const std::function<void()>& actions) {
    CharacterAttributesRequest request;
    request.attributes = reinterpret_cast<uintptr_t>(&attributes);
    // The lambda holds its captures by reference, which works because the step is played inside
    // the call below, before this function returns.
    DialogScriptPush({kCharacterAttributesDialogId, [&] {
                          DlgPaneScope scope(DlgGetCurrentRecord()->panes()[1]);
                          actions();
                      },
                      1});
    return runCharacterAttributesDialog(request);
}

// Fields left as they show their values change nothing, though the size field rounds.
TEST_F(ParagraphStylePaneTest, FieldsLeftAsShownKeepEveryByteOfTheAttributes) {
    StyleCharacterAttributes attributes = filledAttributes();
    const StyleCharacterAttributes before = attributes;
    EXPECT_TRUE(runAttributesDialogOn(attributes, [] {
        EXPECT_EQ(DlgGetItemText(kAttributesSize), "11");
        // Leaving a field runs its check even when nothing was typed. The text has to be seen as
        // unchanged, or the rounded size would be written back.
        for (int16_t item : {kAttributesSize, kAttributesShade, kAttributesScale}) EXPECT_TRUE(DlgLeaveField(item)) << item;
    }));
    EXPECT_EQ(std::memcmp(&attributes, &before, sizeof attributes), 0);
}

// The size, shade and scale at their limits and just beyond: a refused value leaves the
// field and every byte of the attributes as they were.
TEST_F(ParagraphStylePaneTest, TheAttributesFieldsAtTheirLimits) {
    struct Case {
        int16_t item;
        const char* text;
        int32_t stored;  // -1: refused
    };
    // Accepted are sizes from 2 to 720, shades from 0 to 100 % and scales from 25 to 400 %, limits
    // included. 25 % is stored as 0x4000 and 400 % as 0x40000. The text 1e40 tries a number far
    // too large for the stored field.
    for (const Case c : {Case{kAttributesSize, "0", -1}, Case{kAttributesSize, "1.99", -1}, Case{kAttributesSize, "2", 2 << 16},
                         Case{kAttributesSize, "720", 720 << 16}, Case{kAttributesSize, "720.01", -1}, Case{kAttributesSize, "", -1},
                         Case{kAttributesShade, "0%", 0}, Case{kAttributesShade, "100%", 0x10000}, Case{kAttributesShade, "-1%", -1},
                         Case{kAttributesShade, "100.01%", -1}, Case{kAttributesShade, "", -1},
                         Case{kAttributesScale, "25%", 0x4000}, Case{kAttributesScale, "400%", 0x40000},
                         Case{kAttributesScale, "24.99%", -1}, Case{kAttributesScale, "400.01%", -1}, Case{kAttributesScale, "1e40", -1}}) {
        SCOPED_TRACE(std::string(c.text) + " in item " + std::to_string(c.item));
        StyleCharacterAttributes attributes = filledAttributes();
        StyleCharacterAttributes expected = attributes;
        // Only the field under test is changed in the expected copy. For a refused text the copy
        // stays as it began, so the comparison asks for no change at all.
        if (c.stored != -1) {
            int32_t& field = c.item == kAttributesSize    ? expected.fontSize
                             : c.item == kAttributesShade ? expected.blockValue64
                                                          : expected.blockValue8;
            field = c.stored;
        }
        // OK succeeds even after a refusal, because the field is back to its old text by then.
        EXPECT_TRUE(runAttributesDialogOn(attributes, [&] {
            const std::string shown = DlgGetItemText(c.item);
            DlgTypeText(c.item, c.text);
            EXPECT_EQ(DlgLeaveField(c.item), c.stored != -1);
            if (c.stored == -1) {
                EXPECT_EQ(DlgGetItemText(c.item), shown);
            }
        }));
        EXPECT_EQ(std::memcmp(&attributes, &expected, sizeof attributes), 0);
    }
}

// Each style button toggles its own style; one turned on turns off the style it excludes,
// as the text does, and every other byte stays.
TEST_F(ParagraphStylePaneTest, TheStyleButtonsToggleTheirStylesAndTheirPartnersOff) {
    // Finds a button's item from the position of its mask in the table. The mask must be in the
    // table, since a missing one would give an item past the last button.
    const auto item = [](uint16_t mask) {
        return int16_t(kAttributesFirstStyle + (std::find(std::begin(kStyleButtonMasks), std::end(kStyleButtonMasks), mask) -
                                                std::begin(kStyleButtonMasks)));
    };
    struct Case {
        uint16_t before, clicked, after;
    };
    // The pairs 0x0020 and 0x0040, 0x0400 and 0x0800, and 0x0004 and 0x1000 exclude each other.
    // With both of a pair set, 0x0060, a click on 0x0020 clears both. In the last case 0x0021
    // becomes 0x0121, as styles outside a pair are left standing.
    for (const Case c : {Case{0, 0x0001, 0x0001}, Case{0x0001, 0x0001, 0}, Case{0x0020, 0x0040, 0x0040},
                         Case{0x0040, 0x0020, 0x0020}, Case{0x0060, 0x0020, 0}, Case{0x0400, 0x0800, 0x0800},
                         Case{0x1000, 0x0004, 0x0004}, Case{0x0004, 0x1000, 0x1000}, Case{0x0021, 0x0100, 0x0121}}) {
        SCOPED_TRACE(c.clicked);
        StyleCharacterAttributes attributes = filledAttributes();
        attributes.typeStyle = c.before;
        StyleCharacterAttributes expected = attributes;
        expected.typeStyle = c.after;
        EXPECT_TRUE(runAttributesDialogOn(attributes, [&] {
            DlgClickItem(item(c.clicked));
            // All the buttons are checked after the click and not just the one clicked, so a
            // partner turned off in the attributes must also be shown as off.
            for (int16_t i = kAttributesFirstStyle; i <= kAttributesLastStyle; ++i)
                EXPECT_EQ(DlgGetItemValue(i), (c.after & kStyleButtonMasks[i - kAttributesFirstStyle]) ? 1 : 0) << i;
        }));
        EXPECT_EQ(std::memcmp(&attributes, &expected, sizeof attributes), 0);
    }
}

}  // namespace
