// The conflict dialogs: the choice (280, or 547 without descriptions) and the rename
// prompt (281), run on the questions of appended resources that clash.
#include "resources/ui/conflict_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/append_actions.h"
#include "resources/append_state.h"
#include "resources/resource_append.h"
#include "resources/tests/conflict_fixture.h"
#include "resources/ui/dialog_frames.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// The dialog scripts and log are cleared around each test.
class ConflictDialogsTest : public ConflictResolutionTest {
protected:
    // The base fixture is set up first and taken down last. The scripts and log are emptied inside
    // that span, so a step left unplayed by one test can't answer a dialog in the next.
    void SetUp() override {
        ConflictResolutionTest::SetUp();
        DialogScriptClear();
        DialogLogClear();
    }
    void TearDown() override {
        DialogScriptClear();
        DialogLogClear();
        ConflictResolutionTest::TearDown();
    }
    // Reduces the log to the dialog ids in the order shown, so one comparison checks both which
    // dialogs came up and in what sequence.
    std::vector<int16_t> dialogsShown() const {
        std::vector<int16_t> ids;
        for (const DialogLogEntry& e : DialogLog()) ids.push_back(e.dialogId);
        return ids;
    }
};

// Each bad argument has its own return code, its position in the call plus 3: a null state is
// first and gives 4, a null answer pointer is sixth and gives 9, and a null cancelled pointer is
// tenth and gives 13. All the other required arguments are valid in each call, so a code can come
// from one cause only.
TEST_F(ConflictDialogsTest, TheDialogServicesCheckTheirArgumentsAndFallBackToTheShortDialog) {
    ConflictDialogState state;
    const String kind("H&J"), name("Std");
    ConflictAnswer answer = 0;
    StringBuffer newName;
    uint8_t chosen = 0, cancelled = 0;
    EXPECT_EQ(conflictChoiceDialog(nullptr, kind.ref(), name.ref(), Handle(), Handle(), &answer), 4);
    EXPECT_EQ(conflictChoiceDialog(&state, 0, name.ref(), Handle(), Handle(), &answer), 5);
    EXPECT_EQ(conflictChoiceDialog(&state, kind.ref(), 0, Handle(), Handle(), &answer), 6);
    EXPECT_EQ(conflictChoiceDialog(&state, kind.ref(), name.ref(), Handle(), Handle(), nullptr), 9);
    EXPECT_EQ(conflictRenameDialog(nullptr, 6, kind.ref(), Handle(), 64, nullptr, &newName, nullptr, &chosen, &cancelled), 4);
    EXPECT_EQ(conflictRenameDialog(&state, 6, kind.ref(), Handle(), 64, nullptr, nullptr, nullptr, &chosen, &cancelled), 10);
    EXPECT_EQ(conflictRenameDialog(&state, 6, kind.ref(), Handle(), 64, nullptr, &newName, nullptr, nullptr, &cancelled), 12);
    EXPECT_EQ(conflictRenameDialog(&state, 6, kind.ref(), Handle(), 64, nullptr, &newName, nullptr, &chosen, nullptr), 13);
    // Arguments are checked before anything is shown, so none of the refused calls may leave a log
    // entry.
    EXPECT_TRUE(DialogLog().empty());

    // Without descriptions: dialog 547, whose check box 4 presets the answer.
    DialogScriptPush({kConflictChoiceShortDialog, [] { DlgClickItem(4); }, 3});
    // Both description handles are empty, which selects the short dialog. Its step ticks box 4 and
    // ends with item 3, so the answer is returned and also kept in the state's flags as a preset.
    EXPECT_EQ(conflictChoiceDialog(&state, kind.ref(), name.ref(), Handle(), Handle(), &answer), 0);
    EXPECT_EQ(answer, kConflictRenameAutomatically);
    EXPECT_EQ(state.flags, kConflictPresetRenameAutomatically);
    // No step is scripted for this second call. The preset left in the state has to answer it, and
    // the log staying at one entry shows that no dialog opened.
    EXPECT_EQ(conflictChoiceDialog(&state, kind.ref(), name.ref(), Handle(), Handle(), &answer), 0);
    EXPECT_EQ(DialogLog().size(), 1u);
    // Answers 4 and 5 need no name.
    EXPECT_EQ(conflictRenameDialog(&state, 5, kind.ref(), Handle(), 64, nullptr, &newName, nullptr, &chosen, &cancelled), 0);
    // The name counts as chosen although no rename dialog was scripted or run.
    EXPECT_EQ(chosen, 1);
}

// Each dialog opens where it was last closed, kept by its own id.
TEST_F(ConflictDialogsTest, TheDialogsOpenWhereTheyWereLastClosed) {
    // Frames outlive a dialog, so the stored values are emptied first. A frame kept by an earlier
    // test would otherwise decide where these dialogs open.
    PrefsClearValues();
    const String kind("H&J"), name("Std");
    ConflictAnswer answer = 0;
    const IntRect moved{40, 50, 240, 450}, renameMoved{10, 20, 110, 320};
    // Changes the running dialog's bounds directly, standing in for a person who drags the window
    // before closing it.
    const auto moveTo = [](IntRect frame) { DlgGetCurrentRecord()->bounds = frame; };
    const auto at = [](IntRect* seen) { *seen = DlgGetCurrentRecord()->bounds; };
    IntRect seen{};
    ConflictDialogState state;
    // The first run moves the dialog and the second only reads its bounds, so what the second sees
    // must have been stored when the first closed.
    DialogScriptPush({kConflictChoiceDialog, [&] { moveTo(moved); }, 2});
    DialogScriptPush({kConflictChoiceDialog, [&] { at(&seen); }, 2});
    // One byte in each handle is enough to count as a description, so the full dialog 280 runs
    // here and not the short one.
    Handle existing = HandleNewClear(1), incoming = HandleNewClear(1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(conflictChoiceDialog(&state, kind.ref(), name.ref(), existing, incoming, &answer), 0);
    HandleDispose(existing);
    HandleDispose(incoming);
    EXPECT_EQ(std::vector<int32_t>({seen.top, seen.left, seen.bottom, seen.right}),
              std::vector<int32_t>({moved.top, moved.left, moved.bottom, moved.right}));

    StringBuffer newName;
    uint8_t chosen = 0, cancelled = 0;
    seen = IntRect{};
    // The bounds are read before they are changed. The first run therefore records where the
    // rename dialog opens with no frame of its own yet, and the second records where the first was
    // closed.
    DialogScriptPush({kConflictRenameDialog, [&] { at(&seen); moveTo(renameMoved); }, 2});
    DialogScriptPush({kConflictRenameDialog, [&] { at(&seen); }, 2});
    EXPECT_EQ(conflictRenameDialog(&state, 6, kind.ref(), Handle(), 64, nullptr, &newName, nullptr, &chosen, &cancelled), 0);
    EXPECT_NE(seen.left, moved.left) << "the rename dialog keeps a frame of its own";
    EXPECT_EQ(conflictRenameDialog(&state, 6, kind.ref(), Handle(), 64, nullptr, &newName, nullptr, &chosen, &cancelled), 0);
    EXPECT_EQ(seen.left, renameMoved.left);
    EXPECT_EQ(seen.bottom, renameMoved.bottom);
    // Emptied again so that the moved frames don't reach later tests.
    PrefsClearValues();
}

TEST_F(ConflictDialogsTest, ScriptedAnswersRenameCancelAndAskAgain) {
    // The two sets called "Std" differ in their last value, which makes them a real clash. "Taken"
    // exists in the destination only and serves later as a name that must be refused.
    addHj(src(), "Std", 1);
    addHj(dst(), "Std", 2);
    addHj(dst(), "Taken", 3);
    const int32_t incoming = idOf(src()->hyphenationSets, "Std");

    // Cancel at the question: nothing is decided.
    ConflictContext* context = newContext(3);
    DialogScriptPush({kConflictChoiceDialog, [] { EXPECT_EQ(DlgGetItemText(7), "A H&J of this name already exists."); }, 2});
    // A result of 0 means undecided. The context gets no action and stays usable, and the next
    // question below is asked through the same one.
    EXPECT_EQ(apiResolveResourceConflicts(context, src(), kHj, incoming), 0);
    EXPECT_TRUE(context->actions.empty());
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].title, "Name Conflict: Std");

    // Rename, cancel the prompt, and the question comes again: rename automatically.
    DialogScriptPush({kConflictChoiceDialog, {}, 1});
    DialogScriptPush({kConflictRenameDialog, {}, 2});
    DialogScriptPush({kConflictChoiceDialog, {}, 3});
    // Three steps are used up by one call: item 1 asks for a rename, item 2 cancels the prompt,
    // which leads back to the question, and item 3 then settles it with an automatic name.
    EXPECT_EQ(apiResolveResourceConflicts(context, src(), kHj, incoming), 1);
    // The log was not cleared after the cancelled question, so the first 280 belongs to that
    // earlier call and the other three to this one.
    EXPECT_EQ(dialogsShown(), (std::vector<int16_t>{280, 280, 281, 280}));
    ASSERT_EQ(context->actions.size(), 1u);
    // The automatic name is the clashing one with a number added: "Std" is in use in the
    // destination, so it becomes "Std 1".
    EXPECT_EQ(context->actions[0]->targetName(), "Std 1");
    EXPECT_EQ(apiDisposeConflictContext(context), 0);

    // A typed name: an empty one (148) and a taken one (150) keep the prompt open.
    context = newContext(3);
    // The entries are read by index below, so the log has to start empty for this part.
    DialogLogClear();
    DialogScriptPush({kConflictChoiceDialog, {}, 1});
    DialogScriptPush({kConflictRenameDialog, [] { DlgTypeText(5, "   "); }, 1});
    DialogScriptPush({kConflictRenameDialog, [] { DlgTypeText(5, "Taken"); }, 1});
    // Blanks around a typed name are dropped, here two leading spaces and a trailing byte 0xA0,
    // which leaves "Mine". The same trimming turns the three spaces of the first attempt into an
    // empty name.
    DialogScriptPush({kConflictRenameDialog, [] { DlgTypeText(5, "  Mine\xA0"); }, 1});
    EXPECT_EQ(apiResolveResourceConflicts(context, src(), kHj, incoming), 1);
    // Four steps give only two entries, because a refused OK doesn't close the prompt. Each
    // further step for it plays in the same run, and the entry counts the refusals instead.
    ASSERT_EQ(DialogLog().size(), 2u);
    EXPECT_EQ(DialogLog()[1].refusals, 2);
    EXPECT_EQ(DialogLog()[1].title, "Rename H&J \"Std\"");
    std::vector<int32_t> messages;
    std::vector<std::string> texts;
    for (const AlertRecord& a : AlertLog()) {
        messages.push_back(a.message);
        texts.push_back(a.text);
    }
    EXPECT_EQ(messages, (std::vector<int32_t>{148, 150}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Please enter a name.", "This name cannot be used. Please enter another name."}));
    EXPECT_EQ(context->actions[0]->targetName(), "Mine");
    // The append is asked for under the old name "Std". The action kept in the context redirects
    // it, so the returned id must be that of "Mine".
    const int32_t mine = appendHj(context, "Std");
    EXPECT_EQ(mine, idOf(dst()->hyphenationSets, "Mine"));
    EXPECT_EQ(apiDisposeConflictContext(context), 0);
}

// One answer is carried to later clashes through the preset bits in the context's dialog state, so
// walking a list with two clashes needs a single question.
TEST_F(ConflictDialogsTest, TheChoiceForAllFurtherClashesAnswersTheNextOnesItself) {
    addHj(src(), "A", 1);
    addHj(src(), "B", 1);
    addHj(dst(), "A", 2);
    addHj(dst(), "B", 2);
    ConflictContext* context = newContext(1);
    // Box 6 is ticked before item 5 ends the dialog. There is no second step, so the clash of "B"
    // has to be answered from the preset.
    DialogScriptPush({kConflictChoiceDialog, [] { DlgClickItem(6); }, 5});
    EXPECT_TRUE(resolveListConflicts(*context, src()->hyphenationSets));
    EXPECT_EQ(DialogLog().size(), 1u);
    ASSERT_EQ(context->actions.size(), 2u);
    EXPECT_EQ(context->dialogState.flags & kConflictPresetBits, kConflictPresetUseExisting);
    // The second action was made without a question and still keeps the existing entry, so it
    // writes nothing.
    EXPECT_FALSE(context->actions[1]->writesEntry());
    EXPECT_EQ(apiDisposeConflictContext(context), 0);
}

// The dialog offers replacing only between output styles of the same type. Here "PDFX" meets
// "PSPS", so item 4 is disabled and the no-replace flag is set in the state.
TEST_F(ConflictDialogsTest, OutputSetsOfOneNameAlwaysClashAndDifferingTypesHideReplace) {
    addOutputStyle(src(), "Proof", "PDFX");
    addOutputStyle(dst(), "Proof", "PSPS");
    ConflictContext* context = newContext(1);
    DialogScriptPush({kConflictChoiceDialog, [] { EXPECT_EQ(DlgGetItemState(4), kItemDisabled); }, 4});
    // Answer 4 was not offered: it counts as cancel.
    EXPECT_EQ(apiResolveResourceConflicts(context, src(), kOutput, src()->outputStyles.resourceAtIndex(0)->id), 0);
    EXPECT_NE(context->dialogState.flags & kConflictNoReplace, 0);
    EXPECT_EQ(apiDisposeConflictContext(context), 0);

    // Identical sets still clash.
    addOutputStyle(src(), "Same", "PSPS");
    addOutputStyle(dst(), "Same", "PSPS");
    // This context is built with its answer given, and no dialog step is scripted. The flag check
    // below also shows that equal types leave replacing allowed.
    ConflictContext same(dst(), src(), kConflictUseExisting);
    // Index 1 is "Same", since "Proof" was added to the source list before it.
    EXPECT_TRUE(resolveResourceConflicts(same, *src()->outputStyles.resourceAtIndex(1)));
    EXPECT_EQ(same.actions.size(), 1u);
    EXPECT_EQ(same.dialogState.flags & kConflictNoReplace, 0);
}

}  // namespace

namespace {

TEST_F(ConflictDialogsTest, TheRenamePromptListsNamesInUseAndOffersOkOnlyWithAName) {
    ConflictDialogState state;
    const String kind("Colour");
    uint8_t chosen = 0, cancelled = 0;
    Handle list = HandleNew(8);
    // The text is seven characters long, and its terminating zero makes up the eighth byte, so the
    // copy fills the handle exactly.
    std::memcpy(*list, "Red\nInk", 8);
    StringBuffer name("Red");
    DialogScriptPush({kConflictRenameDialog, [] {
                          EXPECT_EQ(DlgGetItemText(6), "Names already in use:");
                          EXPECT_EQ(DlgGetItemText(7), "Red\nInk");
                          // The OK button follows each change of the field: emptying it disables
                          // item 1, and typing "Rose" enables it again before the step ends with
                          // that item.
                          DlgTypeText(5, "");
                          EXPECT_EQ(DlgGetItemState(1), kItemDisabled) << "no name, no OK";
                          DlgTypeText(5, "Rose");
                          EXPECT_EQ(DlgGetItemState(1), kItemEnabled);
                      },
                      1});
    EXPECT_EQ(conflictRenameDialog(&state, kConflictRename, kind.ref(), list, 64, nullptr, &name, nullptr, &chosen,
                                   &cancelled),
              0);
    EXPECT_EQ(name.str(), "Rose");
    // The state must not keep the handle after the run, because the caller disposes of it right
    // below and a kept reference would dangle.
    EXPECT_FALSE(state.renameList) << "the list is the caller's and only lent for the run";
    HandleDispose(list);

    // Without a list the two items are hidden.
    DialogScriptPush({kConflictRenameDialog, [] {
                          // The state is tested with a mask because the hidden bit can stand
                          // together with other state bits.
                          EXPECT_TRUE(DlgGetItemState(6) & kItemHidden);
                          EXPECT_TRUE(DlgGetItemState(7) & kItemHidden);
                      },
                      2});
    EXPECT_EQ(conflictRenameDialog(&state, kConflictRename, kind.ref(), Handle(), 64, nullptr, &name, nullptr, &chosen,
                                   &cancelled),
              0);
    EXPECT_EQ(cancelled, 1);
}

// The state keeps a typed name in 256 bytes: a module's larger maximum counts as 256.
uint8_t acceptsShort(StringRef name, void*, int32_t, int32_t) {
    const String* s = String::fromRef(name);
    // Refuses names of 300 characters or more and also exactly 255 n's, which is what 400 n's
    // become when cut to the buffer. The automatic rename therefore has to go on to a different
    // candidate.
    return s && s->str().size() < 300 && s->str() != std::string(255, 'n');
}

// A buffer of 256 bytes holds 255 characters and the terminating zero, so both the automatic and
// the typed name have to end at 255 even though the caller allows 1000.
TEST_F(ConflictDialogsTest, AModulesMaximumNameLengthAbove256IsLimitedToTheNameBuffer) {
    ConflictDialogState state;
    const String kind("Colour");
    uint8_t chosen = 0, cancelled = 0;
    StringBuffer name(std::string(400, 'n'));
    EXPECT_EQ(conflictRenameDialog(&state, kConflictRenameAutomatically, kind.ref(), Handle(), 1000, acceptsShort,
                                   &name, nullptr, &chosen, &cancelled),
              0);
    EXPECT_LE(name.str().size(), 255u);
    EXPECT_NE(name.str(), std::string(255, 'n')) << "the refused candidate was not taken";
    EXPECT_EQ(state.maximumNameLength, 256);

    const std::string typed(255, 't');
    // 259 characters are typed, and the field drops the last four.
    DialogScriptPush({kConflictRenameDialog, [&] { DlgTypeText(5, typed + "tail"); }, 1});
    EXPECT_EQ(conflictRenameDialog(&state, kConflictRename, kind.ref(), Handle(), 1000, nullptr, &name, nullptr, &chosen,
                                   &cancelled),
              0);
    EXPECT_EQ(name.str(), typed) << "the field takes 255 characters";
    // Reading the buffer as a C string works only if the zero after the 255th character is in
    // place, so this also checks the termination.
    EXPECT_EQ(std::string(state.nameBuffer), typed);
}

TEST_F(ConflictDialogsTest, TheShortChoiceDialogNamesBothResources) {
    ConflictDialogState state;
    const String kind("Colour"), name("Red");
    ConflictAnswer answer = 0;
    std::string shown;
    // The text is copied out while the dialog runs and compared after it has closed.
    DialogScriptPush({kConflictChoiceShortDialog, [&] { shown = DlgGetItemText(5); }, 2});
    EXPECT_EQ(conflictChoiceDialog(&state, kind.ref(), name.ref(), Handle(), Handle(), &answer), 0);
    EXPECT_EQ(answer, kConflictCancel);
    EXPECT_EQ(shown, "A Colour of this name already exists.");
}

}  // namespace
