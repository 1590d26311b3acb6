/*
 * Checks how name clashes are settled when resources go from a source table to a target. A context
 * joins the two tables with a preset answer; resolving a resource records a decision in its
 * actions, and a later append with the same context acts on it, so resolving has to come first.
 * The tests cover presets, made-up names, dependencies between styles and colours, cancelled
 * questions and empty tables. The last one runs the rename dialog function alone, with a name test
 * of its own.
 */
#include "resources/conflict_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/append_actions.h"
#include "resources/append_entries.h"
#include "resources/append_state.h"
#include "resources/resource_append.h"
#include "resources/tests/conflict_fixture.h"
#include "toolbox/alerts.h"

namespace {

TEST_F(ConflictResolutionTest, NewContextChecksItsArgumentsAndReadsThePresetAnswer) {
    ConflictContext* out = nullptr;
    // The error number tells which argument was null: 4 for the source, 5 for the target, 7 for
    // the result pointer. The call takes the source first, whereas the ConflictContext constructor
    // takes the target first.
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
    // Presets 4 to 7 become the answer, each with its own flag; others fall back to 1 with no
    // flag. 0x10004 has 4 in its low 16 bits, so narrowing it before the range check would wrongly
    // pass it as preset 4.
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

TEST_F(ConflictResolutionTest, PresetAnswersDecideEveryClashWithoutADialog) {
    CountingConflictDialogs dialogs;
    // The two "Std" sets differ in value (1 against 2) and so clash, while the two "Same" sets are
    // equal and need no decision. That is why a single action is expected below.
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
        // The append looks up the decision made above. The equal set needs none and is answered
        // with the id of the target's own set.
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
        // Preset 4 has overwritten the target's value 2 with the incoming 1. Left so, the two sets
        // would be equal for preset 5, no clash would arise, and the count of one action would
        // fail.
        if (preset == 4) {
            auto r = named<HjSetRecord>("Std");
            r.value8 = 2;
            EXPECT_EQ(setHyphenationSetRecord(dst(), existing, &r), 0);
        }
    }
    // Counted over the three presets together: a preset answer must keep each clash from reaching
    // a dialog.
    EXPECT_EQ(dialogs.asked, 0);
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
    // "Std" is held by the target and "Std 1" by the source, so the first free number is 2.
    EXPECT_TRUE(resolveResourceConflicts(context, first));
    ASSERT_EQ(context.actions.size(), 1u);
    EXPECT_EQ(context.actions[0]->targetName(), "Std 2");
    // A name an earlier decision gives is taken although the target does not hold it yet.
    EXPECT_FALSE(context.isNameAvailable(kHj, "Std 2"));
    EXPECT_TRUE(context.isNameAvailable(kPara, "Std 2"));
    EXPECT_EQ(context.resolvedResourceName(second), "Std 1");  // no decision: its own name
    EXPECT_EQ(context.resolvedResourceName(first), "Std 2");
    // Resolving the whole table afterwards adds nothing: "Std" already has its decision, and "Std
    // 1" meets no set of that name in the target.
    EXPECT_TRUE(resolveAllConflicts(context, *src()));
    EXPECT_EQ(context.actions.size(), 1u);

    const FreshIdPolicy policy;
    // The values show which set ended under which name: the target's "Std" keeps 2, "Std 1"
    // arrives with 4, and the renamed set brings its 1 to "Std 2".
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
    // A name of 63 characters leaves no room for a number, so two characters of the stem give way
    // to " 1": 61 + 2 is 63 again. That name is taken too, so the next number is tried on the same
    // stem.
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
    // Takes up an id in the target, so that "Rouge" gets different ids in the two tables and a
    // comparison by raw id would report a false clash for "Emph".
    addColour(dst(), "Filler", 0);
    const int32_t dstRed = addColour(dst(), "Rouge", 1);
    ASSERT_NE(srcRed, dstRed);
    addCharacter(src(), "Emph", [&](CharacterStyleRecord& r) { r.character.colourId = static_cast<int16_t>(srcRed); });
    addCharacter(dst(), "Emph", [&](CharacterStyleRecord& r) { r.character.colourId = static_cast<int16_t>(dstRed); });
    // The two "Base" styles differ in one measure and clash by themselves. The "Body" styles
    // differ only in the id of their base, and clash because the incoming base arrives as "Base
    // 1".
    const int32_t srcBase = addParagraph(src(), "Base", [](ParagraphStyleRecord& r) { r.measure130 = 1; });
    addParagraph(src(), "Body", [&](ParagraphStyleRecord& r) { r.header.basedOnId = srcBase; });
    const int32_t dstBase = addParagraph(dst(), "Base", [](ParagraphStyleRecord& r) { r.measure130 = 2; });
    addParagraph(dst(), "Body", [&](ParagraphStyleRecord& r) { r.header.basedOnId = dstBase; });

    ConflictContext context(dst(), src(), kConflictRenameAutomatically);
    EXPECT_TRUE(resolveAllConflicts(context, *src()));
    std::vector<std::string> decided;
    for (const auto& a : context.actions) decided.push_back(a->incomingName() + ">" + a->targetName());
    // The order matters as well as the content: "Base" must be decided before "Body", whose
    // comparison depends on the outcome. "Rouge" and "Emph" are absent because they match.
    EXPECT_EQ(decided, (std::vector<std::string>{"Base>Base 1", "Body>Body 1"}));
}

TEST_F(ConflictResolutionTest, WithoutDialogsAQuestionIsCancelled) {
    // Holds for the rest of the test, so the table calls at the end also run with no dialogs to
    // ask.
    const ScopedConflictDialogs none(nullptr);
    ConflictDialogState state;
    const String kind("H&J"), name("Std");
    ConflictAnswer answer = 0;
    // The return value 0 reports that the call worked; the cancellation comes through the answer
    // alone, so a caller has to read both.
    EXPECT_EQ(conflictChoiceDialog(&state, kind.ref(), name.ref(), Handle(), Handle(), &answer), 0);
    EXPECT_EQ(answer, kConflictCancel);
    StringBuffer newName;
    newName.assign("Std");
    // Both start at the opposite of what a cancelled rename would leave, or at least cancelled
    // does, so the 1 asserted below was written by the call.
    uint8_t chosen = 1, cancelled = 0;
    state.flags = kConflictPresetRename;
    EXPECT_EQ(conflictRenameDialog(&state, kConflictRename, kind.ref(), Handle(), 64, nullptr, &newName, nullptr, &chosen,
                                   &cancelled), 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(state.answer, kConflictCancel);
    EXPECT_EQ(state.flags & kConflictPresetBits, 0) << "a cancelled rename asks again next time";
    EXPECT_EQ(newName.str(), "Std");

    addHj(src(), "Std", 1);
    addHj(dst(), "Std", 2);
    // Preset 1 settles nothing in advance, so the clash becomes a question, the question is
    // cancelled, and resolving answers 0.
    ConflictContext* context = newContext(1);
    EXPECT_EQ(apiResolveResourceConflicts(context, src(), kHj, idOf(src()->hyphenationSets, "Std")), 0);
    EXPECT_EQ(apiDisposeConflictContext(context), 0);
}

TEST_F(ConflictResolutionTest, EmptySourceTablesResolveToTrue) {
    ConflictContext context(dst(), src(), 1);
    EXPECT_TRUE(resolveAllConflicts(context, *src()));
    EXPECT_EQ(apiResolveResourceConflicts(nullptr, src(), kHj, 0), 0);
    // A context built on the stack is refused, though it is otherwise usable; the call accepts one
    // obtained from apiNewConflictContext.
    EXPECT_EQ(apiResolveResourceConflicts(&context, src(), kHj, 0), 0);  // not the table's context
    ConflictContext* made = newContext(1);
    EXPECT_EQ(apiResolveResourceConflicts(made, src(), kHj, -1), 0);
    // An id that the table does not hold leaves nothing to settle and counts as resolved, whereas
    // the negative id above is refused.
    EXPECT_EQ(apiResolveResourceConflicts(made, src(), kHj, 40), 1);
    EXPECT_EQ(apiResolveResourceConflicts(made, src(), kChar, 40), 1);
    EXPECT_EQ(apiDisposeConflictContext(made), 0);
}

}  // namespace

namespace {

// A module's test that takes the names listed in the user datum, or every name.
uint8_t nameOutsideList(StringRef name, void* userData, int32_t, int32_t) {
    const auto* taken = static_cast<const std::vector<std::string>*>(userData);
    // Here 0 means taken and 1 means free, so without a list no name can be accepted.
    if (!taken) return 0;
    const String* s = String::fromRef(name);
    for (const std::string& t : *taken)
        if (s && s->str() == t) return 0;
    return 1;
}

// The automatic renaming never answers a name longer than the field, nor goes on for ever
// when no name is accepted: the rename is then cancelled.
TEST(AutomaticRename, StaysWithinTheFieldAndGivesUpWhenNoNameIsFree) {
    const String kind("Colour");
    struct Case {
        const char* why;
        int16_t maximum;
        std::vector<std::string> taken;
        bool refuseAll;
        const char* want;  // null: cancelled
    };
    // The field size counts one more than the longest name, so 3 allows two characters: " 1" to "
    // 9" with an empty stem. With these nine and "ab" taken, " 10" would be too long and nothing
    // is left.
    std::vector<std::string> digits{"ab"};
    for (int i = 1; i <= 9; ++i) digits.push_back(" " + std::to_string(i));
    const Case cases[] = {
        {"a free numbered name", 64, {"ab"}, false, "ab 1"},
        {"the last number that fits", 3, {"ab", " 1", " 2"}, false, " 3"},
        {"no number fits the field", 3, digits, false, nullptr},
        {"a test that takes every name", 64, {}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ConflictDialogState state;
        state.flags = kConflictPresetRenameAutomatically;
        StringBuffer name;
        name.assign("ab");
        uint8_t chosen = 9, cancelled = 0;
        // The dialog hands the datum on as a plain void pointer, hence the cast; nameOutsideList
        // reads it back as const and does not change the list.
        void* datum = c.refuseAll ? nullptr : const_cast<std::vector<std::string>*>(&c.taken);
        EXPECT_EQ(conflictRenameDialog(&state, kConflictRenameAutomatically, kind.ref(), Handle(), c.maximum,
                                       nameOutsideList, &name, datum, &chosen, &cancelled),
                  0);
        if (c.want) {
            EXPECT_EQ(name.str(), c.want);
            EXPECT_EQ(cancelled, 0);
        } else {
            EXPECT_EQ(cancelled, 1);
            EXPECT_EQ(name.str(), "ab") << "the name is left as it was";
            EXPECT_EQ(state.flags & kConflictPresetBits, 0) << "the question is asked again, not answered for all";
        }
        // Checked for cancelled cases too, where the name left in place must also be shorter than
        // the field.
        EXPECT_LT(name.str().size(), size_t(c.maximum));
    }
}

}  // namespace
