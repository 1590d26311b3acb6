#include "resources/conflict_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/append_actions.h"
#include "resources/append_entries.h"
#include "resources/append_state.h"
#include "resources/ui/dialog_frames.h"
#include "resources/resource_append.h"
#include "resources/tests/append_fixture.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

constexpr int32_t kChar = 1, kPara = 2, kHj = 5, kOutput = 7;

class ConflictResolutionTest : public TwoTablesTest {
protected:
    void TearDown() override {
        AlertLogClear();
        TwoTablesTest::TearDown();
    }
    // A context of the function table from src to dst.
    ConflictContext* newContext(int32_t preset) {
        ConflictContext* context = nullptr;
        EXPECT_EQ(apiNewConflictContext(src(), dst(), preset, &context), 0);
        return context;
    }
    std::vector<int16_t> dialogsShown() const {
        std::vector<int16_t> ids;
        for (const DialogLogEntry& e : DialogLog()) ids.push_back(e.dialogId);
        return ids;
    }
    // Appends the H&J set of the name from src to dst with the context; the id it has there.
    int32_t appendHj(ConflictContext* context, const char* name) {
        int32_t wanted = -1;
        EXPECT_EQ(apiAppendResourceWithContext(src(), dst(), kHj, idOf(src()->hyphenationSets, name), &wanted, context), 0);
        return wanted;
    }
};

TEST_F(ConflictResolutionTest, NewContextChecksItsArgumentsAndReadsThePresetAnswer) {
    ConflictContext* out = nullptr;
    EXPECT_EQ(apiNewConflictContext(nullptr, dst(), 7, &out), 4);
    EXPECT_EQ(apiNewConflictContext(src(), nullptr, 7, &out), 5);
    EXPECT_EQ(apiNewConflictContext(src(), dst(), 7, nullptr), 7);
    EXPECT_EQ(reported, (std::vector<int32_t>{4, 5, 7}));
    EXPECT_EQ(apiDisposeConflictContext(nullptr), 4);

    struct Case {
        int32_t preset;
        int16_t answer;
        uint16_t flags;
    };
    for (const Case& c : {Case{4, 4, 0x4}, Case{5, 5, 0x8}, Case{6, 6, 0x1}, Case{7, 7, 0x2}, Case{3, 1, 0}, Case{8, 1, 0},
                          Case{0x10004, 1, 0}}) {
        SCOPED_TRACE(c.preset);
        ConflictContext* context = newContext(c.preset);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->answer, c.answer);
        EXPECT_EQ(context->dialogState.flags, c.flags);
        EXPECT_EQ(context->target, dst());
        EXPECT_EQ(context->source, src());
        EXPECT_EQ(apiDisposeConflictContext(context), 0);
    }
}

TEST_F(ConflictResolutionTest, TheDialogServicesCheckTheirArgumentsAndFallBackToTheShortDialog) {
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
    EXPECT_TRUE(DialogLog().empty());

    // Without descriptions: dialog 547, whose check box 4 presets the answer.
    DialogScriptPush({kConflictChoiceShortDialog, [] { DlgClickItem(4); }, 3});
    EXPECT_EQ(conflictChoiceDialog(&state, kind.ref(), name.ref(), Handle(), Handle(), &answer), 0);
    EXPECT_EQ(answer, kConflictRenameAutomatically);
    EXPECT_EQ(state.flags, kConflictPresetRenameAutomatically);
    EXPECT_EQ(conflictChoiceDialog(&state, kind.ref(), name.ref(), Handle(), Handle(), &answer), 0);
    EXPECT_EQ(DialogLog().size(), 1u);
    // Answers 4 and 5 need no name.
    EXPECT_EQ(conflictRenameDialog(&state, 5, kind.ref(), Handle(), 64, nullptr, &newName, nullptr, &chosen, &cancelled), 0);
    EXPECT_EQ(chosen, 1);
}

// Each dialog opens where it was last closed, kept by its own id.
TEST_F(ConflictResolutionTest, TheDialogsOpenWhereTheyWereLastClosed) {
    PrefsClearValues();
    const String kind("H&J"), name("Std");
    ConflictAnswer answer = 0;
    const IntRect moved{40, 50, 240, 450}, renameMoved{10, 20, 110, 320};
    const auto moveTo = [](IntRect frame) { DlgGetCurrentRecord()->bounds = frame; };
    const auto at = [](IntRect* seen) { *seen = DlgGetCurrentRecord()->bounds; };
    IntRect seen{};
    ConflictDialogState state;
    DialogScriptPush({kConflictChoiceDialog, [&] { moveTo(moved); }, 2});
    DialogScriptPush({kConflictChoiceDialog, [&] { at(&seen); }, 2});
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
    DialogScriptPush({kConflictRenameDialog, [&] { at(&seen); moveTo(renameMoved); }, 2});
    DialogScriptPush({kConflictRenameDialog, [&] { at(&seen); }, 2});
    EXPECT_EQ(conflictRenameDialog(&state, 6, kind.ref(), Handle(), 64, nullptr, &newName, nullptr, &chosen, &cancelled), 0);
    EXPECT_NE(seen.left, moved.left) << "the rename dialog keeps a frame of its own";
    EXPECT_EQ(conflictRenameDialog(&state, 6, kind.ref(), Handle(), 64, nullptr, &newName, nullptr, &chosen, &cancelled), 0);
    EXPECT_EQ(seen.left, renameMoved.left);
    EXPECT_EQ(seen.bottom, renameMoved.bottom);
    PrefsClearValues();
}

TEST_F(ConflictResolutionTest, PresetAnswersDecideEveryClashWithoutADialog) {
    addHj(src(), "Std", 1);
    addHj(src(), "Same", 5);
    const int32_t existing = addHj(dst(), "Std", 2);
    const int32_t same = addHj(dst(), "Same", 5);

    // Preset 7: a made-up name; 4: the existing set takes the incoming definition; 5: the
    // existing set stands for it unchanged. An equal set never clashes.
    for (int32_t preset : {7, 4, 5}) {
        SCOPED_TRACE(preset);
        ConflictContext* context = newContext(preset);
        EXPECT_EQ(apiResolveResourceConflicts(context, src(), kHj, idOf(src()->hyphenationSets, "Std")), 1);
        EXPECT_EQ(apiResolveResourceConflicts(context, src(), kHj, idOf(src()->hyphenationSets, "Same")), 1);
        ASSERT_EQ(context->actions.size(), 1u);
        const int32_t got = appendHj(context, "Std");
        EXPECT_EQ(appendHj(context, "Same"), same);
        const auto& sets = dst()->hyphenationSets;
        if (preset == 7) {
            EXPECT_EQ(got, idOf(sets, "Std 1"));
            EXPECT_EQ(context->actions[0]->targetName(), "Std 1");
        } else {
            EXPECT_EQ(got, existing);
            const auto& record = static_cast<const HyphenationSetResource&>(*sets.resourceAtIndex(sets.resourceIndexOfId(existing))).record;
            EXPECT_EQ(+record.value8, preset == 4 ? 1 : 2);
        }
        EXPECT_EQ(apiDisposeConflictContext(context), 0);
        // Put the target back as it was.
        if (preset == 7) {
            EXPECT_EQ(deleteResource(dst(), kHj, idOf(sets, "Std 1"), -1), 0);
        }
        if (preset == 4) {
            auto r = named<HjSetRecord>("Std");
            r.value8 = 2;
            EXPECT_EQ(setHyphenationSetRecord(dst(), existing, &r), 0);
        }
    }
    EXPECT_TRUE(DialogLog().empty());
}

TEST_F(ConflictResolutionTest, ScriptedAnswersRenameCancelAndAskAgain) {
    addHj(src(), "Std", 1);
    addHj(dst(), "Std", 2);
    addHj(dst(), "Taken", 3);
    const int32_t incoming = idOf(src()->hyphenationSets, "Std");

    // Cancel at the question: nothing is decided.
    ConflictContext* context = newContext(3);
    DialogScriptPush({kConflictChoiceDialog, [] { EXPECT_EQ(DlgGetItemText(7), "A H&J of this name already exists."); }, 2});
    EXPECT_EQ(apiResolveResourceConflicts(context, src(), kHj, incoming), 0);
    EXPECT_TRUE(context->actions.empty());
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].title, "Name Conflict: Std");

    // Rename, cancel the prompt, and the question comes again: rename automatically.
    DialogScriptPush({kConflictChoiceDialog, {}, 1});
    DialogScriptPush({kConflictRenameDialog, {}, 2});
    DialogScriptPush({kConflictChoiceDialog, {}, 3});
    EXPECT_EQ(apiResolveResourceConflicts(context, src(), kHj, incoming), 1);
    EXPECT_EQ(dialogsShown(), (std::vector<int16_t>{280, 280, 281, 280}));
    ASSERT_EQ(context->actions.size(), 1u);
    EXPECT_EQ(context->actions[0]->targetName(), "Std 1");
    EXPECT_EQ(apiDisposeConflictContext(context), 0);

    // A typed name: an empty one (148) and a taken one (150) keep the prompt open.
    context = newContext(3);
    DialogLogClear();
    DialogScriptPush({kConflictChoiceDialog, {}, 1});
    DialogScriptPush({kConflictRenameDialog, [] { DlgTypeText(5, "   "); }, 1});
    DialogScriptPush({kConflictRenameDialog, [] { DlgTypeText(5, "Taken"); }, 1});
    DialogScriptPush({kConflictRenameDialog, [] { DlgTypeText(5, "  Mine\xA0"); }, 1});
    EXPECT_EQ(apiResolveResourceConflicts(context, src(), kHj, incoming), 1);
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
    const int32_t mine = appendHj(context, "Std");
    EXPECT_EQ(mine, idOf(dst()->hyphenationSets, "Mine"));
    EXPECT_EQ(apiDisposeConflictContext(context), 0);
}

TEST_F(ConflictResolutionTest, TheChoiceForAllFurtherClashesAnswersTheNextOnesItself) {
    addHj(src(), "A", 1);
    addHj(src(), "B", 1);
    addHj(dst(), "A", 2);
    addHj(dst(), "B", 2);
    ConflictContext* context = newContext(1);
    DialogScriptPush({kConflictChoiceDialog, [] { DlgClickItem(6); }, 5});
    EXPECT_TRUE(resolveListConflicts(*context, src()->hyphenationSets));
    EXPECT_EQ(DialogLog().size(), 1u);
    ASSERT_EQ(context->actions.size(), 2u);
    EXPECT_EQ(context->dialogState.flags & kConflictPresetBits, kConflictPresetUseExisting);
    EXPECT_FALSE(context->actions[1]->writesEntry());
    EXPECT_EQ(apiDisposeConflictContext(context), 0);
}

TEST_F(ConflictResolutionTest, NamesAreClaimedPerKindByBothTablesAndByEarlierDecisions) {
    addHj(src(), "Std", 1);
    addHj(src(), "Std 1", 4);
    addHj(dst(), "Std", 2);
    addParagraph(dst(), "Body");
    ConflictContext context(dst(), src(), kConflictRenameAutomatically);
    EXPECT_TRUE(context.isNameAvailable(kHj, "Body"));  // another kind's name
    EXPECT_FALSE(context.isNameAvailable(kHj, "Std"));
    // A source set arrives under "Std 1": giving that name to "Std" would merge the two.
    EXPECT_FALSE(context.isNameAvailable(kHj, "Std 1"));
    const ResourceObject& first = *src()->hyphenationSets.resourceAtIndex(0);
    const ResourceObject& second = *src()->hyphenationSets.resourceAtIndex(1);
    EXPECT_TRUE(resolveResourceConflicts(context, first));
    ASSERT_EQ(context.actions.size(), 1u);
    EXPECT_EQ(context.actions[0]->targetName(), "Std 2");
    // A name an earlier decision gives is taken although the target does not hold it yet.
    EXPECT_FALSE(context.isNameAvailable(kHj, "Std 2"));
    EXPECT_TRUE(context.isNameAvailable(kPara, "Std 2"));
    EXPECT_EQ(context.resolvedResourceName(second), "Std 1");  // no decision: its own name
    EXPECT_EQ(context.resolvedResourceName(first), "Std 2");
    EXPECT_TRUE(resolveAllConflicts(context, *src()));
    EXPECT_EQ(context.actions.size(), 1u);

    const FreshIdPolicy policy;
    appendAllKindsInOrder(*dst(), *src(), policy, &context);
    const auto value = [&](const char* name) {
        const auto& sets = dst()->hyphenationSets;
        return static_cast<const HyphenationSetResource&>(*sets.resourceAtIndex(sets.findResourceByName(name))).record.value8;
    };
    EXPECT_EQ(dst()->hyphenationSets.count(), 3);
    EXPECT_EQ(value("Std"), 2);
    EXPECT_EQ(value("Std 1"), 4);
    EXPECT_EQ(value("Std 2"), 1);
}

TEST_F(ConflictResolutionTest, MadeUpNamesOfFullLengthShortenTheStemUntilOneIsFree) {
    const std::string longName(63, 'A');
    addHj(src(), longName.c_str(), 1);
    addHj(dst(), longName.c_str(), 2);
    const std::string first = std::string(61, 'A') + " 1";
    addHj(dst(), first.c_str(), 3);
    ConflictContext context(dst(), src(), kConflictRenameAutomatically);
    ASSERT_TRUE(resolveResourceConflicts(context, *src()->hyphenationSets.resourceAtIndex(0)));
    EXPECT_EQ(context.actions[0]->targetName(), std::string(61, 'A') + " 2");
}

TEST_F(ConflictResolutionTest, DependenciesAreDecidedFirstAndMatchByTheNamesTheyArriveUnder) {
    // Based-on styles whose settings equal the target's but whose based-on style arrives
    // renamed do not match; a colour of another id that arrives under the same name does.
    const int32_t srcRed = addColour(src(), "Rouge", 1);
    addColour(dst(), "Filler", 0);
    const int32_t dstRed = addColour(dst(), "Rouge", 1);
    ASSERT_NE(srcRed, dstRed);
    addCharacter(src(), "Emph", [&](CharacterStyleRecord& r) { r.character.colourId = static_cast<int16_t>(srcRed); });
    addCharacter(dst(), "Emph", [&](CharacterStyleRecord& r) { r.character.colourId = static_cast<int16_t>(dstRed); });
    const int32_t srcBase = addParagraph(src(), "Base", [](ParagraphStyleRecord& r) { r.measure130 = 1; });
    addParagraph(src(), "Body", [&](ParagraphStyleRecord& r) { r.header.basedOnId = srcBase; });
    const int32_t dstBase = addParagraph(dst(), "Base", [](ParagraphStyleRecord& r) { r.measure130 = 2; });
    addParagraph(dst(), "Body", [&](ParagraphStyleRecord& r) { r.header.basedOnId = dstBase; });

    ConflictContext context(dst(), src(), kConflictRenameAutomatically);
    EXPECT_TRUE(resolveAllConflicts(context, *src()));
    std::vector<std::string> decided;
    for (const auto& a : context.actions) decided.push_back(a->incomingName() + ">" + a->targetName());
    EXPECT_EQ(decided, (std::vector<std::string>{"Base>Base 1", "Body>Body 1"}));
}

TEST_F(ConflictResolutionTest, OutputSetsOfOneNameAlwaysClashAndDifferingTypesHideReplace) {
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
    ConflictContext same(dst(), src(), kConflictUseExisting);
    EXPECT_TRUE(resolveResourceConflicts(same, *src()->outputStyles.resourceAtIndex(1)));
    EXPECT_EQ(same.actions.size(), 1u);
    EXPECT_EQ(same.dialogState.flags & kConflictNoReplace, 0);
}

TEST_F(ConflictResolutionTest, EmptySourceTablesResolveToTrue) {
    ConflictContext context(dst(), src(), 1);
    EXPECT_TRUE(resolveAllConflicts(context, *src()));
    EXPECT_EQ(apiResolveResourceConflicts(nullptr, src(), kHj, 0), 0);
    EXPECT_EQ(apiResolveResourceConflicts(&context, src(), kHj, 0), 0);  // not the table's context
    ConflictContext* made = newContext(1);
    EXPECT_EQ(apiResolveResourceConflicts(made, src(), kHj, -1), 0);
    EXPECT_EQ(apiResolveResourceConflicts(made, src(), kHj, 40), 1);
    EXPECT_EQ(apiResolveResourceConflicts(made, src(), kChar, 40), 1);
    EXPECT_EQ(apiDisposeConflictContext(made), 0);
}

}  // namespace
