// The character style dialog run headless: validation of names and key equivalents,
// storing into the session with the change carried to the styles based on it (also
// through a based-on loop), the based-on popup, a locked style, and the kept frame.
#include "resources/ui/character_style_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "resources/style_text_services.h"
#include "resources/ui/tests/style_dialog_fixture.h"

namespace {

using Messages = std::vector<std::pair<int32_t, int32_t>>;

// Runs the real dialog modally with scripted answers: a test queues what is to happen inside the
// dialog, calls run, and then inspects the session. An answer closes the dialog with item 1 unless
// it names another, and 2 cancels.
class CharacterStyleDialogTest : public StyleDialogTest {
protected:
    void SetUp() override {
        StyleDialogTest::SetUp();
        // The arguments are name, id, parent id and font size. Child hangs on Base and Grand on
        // Child, all at size 10; Own also hangs on Base, and Other stands alone. The tests rely on
        // this order as session positions, from Base at 0 to Other at 4.
        addCharacterStyle("Base", 3, 0, 10);
        addCharacterStyle("Child", 4, 3, 10);
        addCharacterStyle("Grand", 5, 4, 10);
        addCharacterStyle("Own", 7, 3, 12);  // its size is its own
        addCharacterStyle("Other", 6, 0, 30, 'k', 2);
    }
    // Runs the dialog on the style prepared with the action (4 edit, 5 duplicate, else new).
    int16_t run(int32_t action, const char* name) {
        // The style has to be prepared first, because the dialog's panes copy the state's record
        // when they are constructed.
        prepareCharacterStyle(state, action, name, 0);
        CharacterStyleDialog dialog(state, 0);
        return DlgRunModal(&dialog);
    }
    // Usable only inside an answer, while the modal dialog is the current record; the cast is
    // unchecked.
    static CharacterStyleDialog& current() {
        return *static_cast<CharacterStyleDialog*>(DlgGetCurrentRecord()->main());
    }
    static std::vector<std::string> basedOnRows() {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < DlgListRowCount(kCharacterPaneBasedOnItem); ++i)
            rows.push_back(DlgListGetRowText(kCharacterPaneBasedOnItem, i));
        return rows;
    }
};

// All four answers serve one run. The first three are refused and leave the dialog open, and the
// fourth is accepted. Byte 0xA0 counts as blank at the edges, and "other" collides with "Other".
TEST_F(CharacterStyleDialogTest, NamesAreTrimmedAndMustBeFreeWhateverTheirCase) {
    answer(kCharacterStyleDialogId, [] { DlgTypeText(kCharacterPaneNameItem, ""); });
    answer(kCharacterStyleDialogId, [] { DlgTypeText(kCharacterPaneNameItem, " \t\xA0 "); });
    answer(kCharacterStyleDialogId, [] { DlgTypeText(kCharacterPaneNameItem, "other"); });
    answer(kCharacterStyleDialogId, [] { DlgTypeText(kCharacterPaneNameItem, " \xA0Loud"); });
    EXPECT_EQ(run(kPrepareEdit, "Base"), 1);
    EXPECT_EQ(fieldMessages(), (Messages{{kStyleNameEmptyMessage, kCharacterPaneNameItem},
                                         {kStyleNameEmptyMessage, kCharacterPaneNameItem},
                                         {kStyleNameTakenMessage, kCharacterPaneNameItem}}));
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].refusals, 3);
    const ResourceEditSession& session = state.sessions.characterSession;
    // The rename keeps id 3, so styles that refer to Base by id still find it.
    EXPECT_EQ(session.indexOfName("Base"), -1);
    ASSERT_GE(session.indexOfName("Loud"), 0);
    EXPECT_EQ(session.resourceAt(session.indexOfName("Loud"))->id, 3);
}

TEST_F(CharacterStyleDialogTest, AKeyEquivalentInUseIsRefusedUnlessUnchangedOrNone) {
    // A key press of the equivalent that Other has.
    answer(kCharacterStyleDialogId, [] { DlgCallItemHit(kCharacterPaneKeyItem, kHitKeyDown, keyPressValue('k', 2)); });
    // Key 0 with modifiers 0 means no equivalent. It passes the check that has just refused 'k'
    // with 2, and so ends the first run.
    answer(kCharacterStyleDialogId, [] { DlgCallItemHit(kCharacterPaneKeyItem, kHitKeyDown, keyPressValue(0, 0)); });
    EXPECT_EQ(run(kPrepareEdit, "Base"), 1);
    EXPECT_EQ(fieldMessages(), (Messages{{kKeyEquivalentInUseMessage, kCharacterPaneKeyItem}}));
    AlertLogClear();
    // Other keeps its own equivalent: unchanged from opening, it passes.
    answer(kCharacterStyleDialogId, [] {});
    EXPECT_EQ(run(kPrepareEdit, "Other"), 1);
    EXPECT_TRUE(fieldMessages().empty());
    // The unary plus turns the record field into a plain value, which EXPECT_EQ can then take by
    // reference.
    EXPECT_EQ(+characterStyle("Other").header.keyEquivalentChar, 'k');
}

// Whether a style follows depends on its old value matching its parent's. Child and Grand had 10
// like Base and move to 20, while Own had 12 and keeps it.
TEST_F(CharacterStyleDialogTest, StoringCarriesTheChangeToEveryStyleBasedOnIt) {
    answer(kCharacterStyleDialogId, [] { current().record.character.fontSize = 20; });
    EXPECT_EQ(run(kPrepareEdit, "Base"), 1);
    EXPECT_EQ(+characterStyle("Base").character.fontSize, 20);
    EXPECT_EQ(+characterStyle("Child").character.fontSize, 20) << "took the size from its parent";
    EXPECT_EQ(+characterStyle("Grand").character.fontSize, 20) << "and so did the style based on it";
    EXPECT_EQ(+characterStyle("Own").character.fontSize, 12) << "set its own size";
    EXPECT_EQ(+characterStyle("Other").character.fontSize, 30);
    // Position 1 is Child: a style reached through its parent is marked as changed too, not only
    // the one that was edited.
    EXPECT_TRUE(state.sessions.characterSession.entryAt(1)->isChanged());
}

// Each toggle event swaps the opening values and the latest ones. "Renamed" gives way to "Base"
// and returns; then "Typed", entered while "Base" shows, replaces "Renamed" as the latest and
// survives two further toggles.
TEST_F(CharacterStyleDialogTest, TheOpeningValuesCanBeShownAndTheLatestComeBack) {
    std::vector<std::string> shown;
    answer(kCharacterStyleDialogId, [&] {
        DialogEvent toggle;
        toggle.code = kCharacterEventShowOpening;
        DlgTypeText(kCharacterPaneNameItem, "Renamed");
        DlgGetCurrentRecord()->deliver(toggle);
        shown.push_back(DlgGetItemText(kCharacterPaneNameItem));
        DlgGetCurrentRecord()->deliver(toggle);
        shown.push_back(DlgGetItemText(kCharacterPaneNameItem));
        DlgGetCurrentRecord()->deliver(toggle);
        // An edit while the opening values show makes the typed values the latest.
        DlgTypeText(kCharacterPaneNameItem, "Typed");
        DlgGetCurrentRecord()->deliver(toggle);
        DlgGetCurrentRecord()->deliver(toggle);
        shown.push_back(DlgGetItemText(kCharacterPaneNameItem));
    }, 2);
    run(kPrepareEdit, "Base");
    EXPECT_EQ(shown, (std::vector<std::string>{"Base", "Renamed", "Typed"}));
}

// Calls the propagation directly, without a dialog. Q matches its parent P and moves from
// character style 3 to 6, whereas R differs in font size and stays with 3.
TEST_F(CharacterStyleDialogTest, AParagraphChildThatUsedItsParentsCharacterStyleFollowsTheNewOne) {
    ParagraphStyleRecord& parent = addParagraphStyle("P", 11, 0, 100, 3);
    addParagraphStyle("Q", 12, 11, 100, 3);                          // the parent's style, unchanged
    ParagraphStyleRecord& own = addParagraphStyle("R", 13, 11, 100, 3);
    own.character.fontSize = 9;  // attributes of its own: it keeps its character style
    // Both copies start equal, so the character style id is the only difference there is to carry
    // over.
    ParagraphStyleRecord before = parent, after = parent;
    after.characterStyleId = 6;
    propagateParagraphStyleChange(state.sessions, before, after, 11);
    EXPECT_EQ(+paragraphStyle("Q").characterStyleId, 6);
    EXPECT_EQ(+paragraphStyle("R").characterStyleId, 3);
}

// Checks that the walk ends and still reaches the whole loop. From Base it goes to Child and
// Grand, then meets Base again and stops. The paragraph styles A, B and C repeat this with a
// measure going from 100 to 140.
TEST_F(CharacterStyleDialogTest, ABasedOnLoopIsWalkedOnce) {
    // Base is based on Grand: Base, Child and Grand form a loop.
    CharacterStyleEditSession& session = state.sessions.characterSession;
    CharacterStyleRecord base = characterStyle("Base");
    base.header.basedOnId = 5;
    // The new parent must be in the session itself, because the walk finds children through the
    // session's records.
    session.entryAt(session.indexOfName("Base"))->setData(&base);
    CharacterStyleRecord changed = base;
    changed.character.fontSize = 40;
    propagateCharacterStyleChange(state.sessions, base, changed, 3);
    EXPECT_EQ(+characterStyle("Child").character.fontSize, 40);
    EXPECT_EQ(+characterStyle("Grand").character.fontSize, 40);
    // The propagation does not write the changed style itself, so Base still has 10 although its
    // changed copy says 40.
    EXPECT_EQ(+characterStyle("Base").character.fontSize, 10) << "the style on the path is not its own child";

    ParagraphStyleRecord& a = addParagraphStyle("A", 11, 13, 100);
    addParagraphStyle("B", 12, 11, 100);
    addParagraphStyle("C", 13, 12, 100);
    ParagraphStyleRecord before = a, after = a;
    after.measures118[0] = 140;
    propagateParagraphStyleChange(state.sessions, before, after, 11);
    EXPECT_EQ(+paragraphStyle("B").measures118[0], 140);
    EXPECT_EQ(+paragraphStyle("C").measures118[0], 140);
    EXPECT_EQ(+paragraphStyle("A").measures118[0], 100);
}

// Child, Grand and Own all descend from Base, so offering them would allow a loop. Base itself is
// missing too, which leaves the empty row for no parent and Other.
TEST_F(CharacterStyleDialogTest, TheBasedOnPopupOffersNoDescendantAndAChoiceRebasesAtOnce) {
    std::vector<std::string> rows;
    answer(kCharacterStyleDialogId, [&] { rows = basedOnRows(); }, 2);
    run(kPrepareEdit, "Base");
    EXPECT_EQ(rows, (std::vector<std::string>{"", "Other"}));

    int32_t size = 0, reloads = 0;
    answer(kCharacterStyleDialogId, [&] {
        const std::vector<std::string> offered = basedOnRows();
        // The row is looked up by name because its position depends on which styles were filtered
        // out.
        DlgChooseRow(kCharacterPaneBasedOnItem, static_cast<int32_t>(std::find(offered.begin(), offered.end(), "Other") - offered.begin()));
        // Read while the dialog is still open, to show that the choice acts before confirmation.
        // Child had its parent's 10 and therefore takes Other's 30 at once.
        size = current().record.character.fontSize;
        reloads = current().attributesPane->reloads;
    });
    run(kPrepareEdit, "Child");
    EXPECT_EQ(size, 30);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(+characterStyle("Child").header.basedOnId, 6);
    EXPECT_EQ(+characterStyle("Child").character.fontSize, 30);
}

// The embedded pane edits the working record: a size typed and italic clicked there are
// stored with the style; a rebase reloads it with the record as the rebase left it.
TEST_F(CharacterStyleDialogTest, TheAttributesPaneEditsTheStylesCharacterAttributes) {
    answer(kCharacterStyleDialogId, [&] {
        // Within this scope the item numbers address the embedded pane instead of the surrounding
        // dialog.
        DlgPaneScope scope(current().attributesPane);
        DlgTypeText(kAttributesSize, "18");
        EXPECT_TRUE(DlgLeaveField(kAttributesSize));
        DlgClickItem(kAttributesFirstStyle + 1);
    });
    run(kPrepareEdit, "Child");
    // A size typed in the pane is stored as 16.16 fixed point, so 18 becomes 18 times 65536, or
    // 1179648. The small sizes from SetUp are raw values that merely have to differ.
    EXPECT_EQ(+characterStyle("Child").character.fontSize, 18 << 16);
    EXPECT_EQ(characterStyle("Child").character.typeStyle & 0x2, 0x2) << "italic";

    std::string shown;
    answer(kCharacterStyleDialogId, [&] {
        const std::vector<std::string> offered = basedOnRows();
        DlgChooseRow(kCharacterPaneBasedOnItem,
                     static_cast<int32_t>(std::find(offered.begin(), offered.end(), "Other") - offered.begin()));
        // Writes to the working record behind the pane's back. The pane can show 21 only if the
        // reload event makes it read the record again.
        current().record.character.fontSize = 21 << 16;
        DialogEvent reload;
        reload.code = kAttributesPaneReload;
        current().dialog()->deliver(reload, current().attributesPane);
        // Opened only now, because the popup row above was chosen by the dialog's own item number.
        DlgPaneScope scope(current().attributesPane);
        shown = DlgGetItemText(kAttributesSize);
    }, 2);
    run(kPrepareEdit, "Child");
    EXPECT_EQ(shown, "21");
}

// Action 0 is neither edit nor duplicate, so it prepares a new style. SetUp adds five styles,
// hence the new one lands at position 5 and makes the count 6.
TEST_F(CharacterStyleDialogTest, ANewStyleIsAddedOnceAndNamesItselfAsNextStyle) {
    answer(kCharacterStyleDialogId, [] { DlgTypeText(kCharacterPaneNameItem, "Fresh"); });
    EXPECT_EQ(run(0, ""), 1);
    const ResourceEditSession& session = state.sessions.characterSession;
    ASSERT_EQ(session.count(), 6);
    EXPECT_EQ(newStylePosition, 5);
    const ResourceObject* fresh = session.resourceAt(5);
    EXPECT_EQ(fresh->name(), "Fresh");
    EXPECT_TRUE(session.entryAt(5)->isAdded());
    // A new style has no id before it is stored, so its next-style field can name it only once the
    // session has added it.
    EXPECT_EQ(+state.characterRecord.header.nextStyleId, fresh->id);
    EXPECT_EQ(recordName(state.characterRecord.header.name), "Fresh");

    // A cancelled new style leaves the session alone.
    answer(kCharacterStyleDialogId, [] { DlgTypeText(kCharacterPaneNameItem, "Gone"); }, 2);
    EXPECT_EQ(run(0, ""), 2);
    EXPECT_EQ(session.count(), 6);
}

// Position 0 is Base. The lock has to show in two ways: dialog items 4 to 9 are disabled, and
// confirming leaves the stored record unchanged.
TEST_F(CharacterStyleDialogTest, ALockedStyleOpensReadOnlyAndKeepsItsRecord) {
    state.sessions.characterSession.resourceAt(0)->registry().setLocked(true);
    std::vector<int32_t> states;
    bool paneLocked = false;
    answer(kCharacterStyleDialogId, [&] {
        for (int16_t item : {4, 5, 6, 7, 8, 9}) states.push_back(DlgGetItemState(item));
        paneLocked = current().attributesPane->isLocked;
        // Changes the record directly, past the disabled items, so that the test covers the
        // refusal to store and not just the state of the controls.
        current().record.character.fontSize = 99;
    });
    run(kPrepareEdit, "Base");
    EXPECT_EQ(states, std::vector<int32_t>(6, kItemDisabled));
    EXPECT_TRUE(paneLocked);
    EXPECT_EQ(+characterStyle("Base").character.fontSize, 10);
    EXPECT_EQ(+characterStyle("Child").character.fontSize, 10) << "a refused store carries nothing over";
}

// The frame is kept even though the dialog closes with 2. It is shared between styles: set while
// editing Base, it comes back for Other, with 300 as right and 400 as bottom.
TEST_F(CharacterStyleDialogTest, TheFrameIsKeptUnderItsKeyForTheNextOpening) {
    answer(kCharacterStyleDialogId, [] { DlgGetCurrentRecord()->bounds = IntRect{10, 20, 300, 400}; }, 2);
    run(kPrepareEdit, "Base");
    IntRect kept{};
    ASSERT_TRUE(PrefsGetValue(kCharacterStyleFrameKey, &kept));
    EXPECT_EQ(kept.right, 300);
    IntRect opened{};
    answer(kCharacterStyleDialogId, [&] { opened = DlgGetCurrentRecord()->bounds; }, 2);
    run(kPrepareEdit, "Other");
    EXPECT_EQ(opened.bottom, 400);
    // Checked after run has returned, when the dialog object, a local of run, has been destroyed.
    EXPECT_EQ(characterDialogSnapshots, nullptr) << "the snapshots go with the dialog";
}

}  // namespace
namespace {

// What the embedded pane changed goes with Cancel: the style stays byte for byte; a locked
// style's pane shows every item disabled.
TEST_F(CharacterStyleDialogTest, CancelDropsThePanesChangesAndALockedStylesPaneIsDisabled) {
    // Taken by value before the dialog runs, so that the comparison has a copy which no edit can
    // reach.
    const CharacterStyleRecord before = characterStyle("Child");
    answer(kCharacterStyleDialogId, [&] {
        DlgPaneScope scope(current().attributesPane);
        DlgTypeText(kAttributesSize, "18");
        EXPECT_TRUE(DlgLeaveField(kAttributesSize));
        // Size, scale and italic are all changed, so a leak of any of them into the session would
        // show in the byte comparison.
        DlgTypeText(kAttributesScale, "50%");
        EXPECT_TRUE(DlgLeaveField(kAttributesScale));
        DlgClickItem(kAttributesFirstStyle + 1);
    }, 2);
    run(kPrepareEdit, "Child");
    const CharacterStyleRecord after = characterStyle("Child");
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    // From here on Base, at position 0, is locked. The loop covers the pane's items from the font
    // list to the last style, and a failure prints the item number.
    state.sessions.characterSession.resourceAt(0)->registry().setLocked(true);
    answer(kCharacterStyleDialogId, [&] {
        DlgPaneScope scope(current().attributesPane);
        for (int16_t i = kAttributesFontList; i <= kAttributesLastStyle; ++i)
            EXPECT_EQ(DlgGetItemState(i), kItemDisabled) << i;
    });
    run(kPrepareEdit, "Base");
}

}  // namespace
