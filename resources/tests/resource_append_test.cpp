/*
 * Tests appending resources from one set of tables to another, together with what they refer to.
 * References are ids, and ids may change on the way, so the tests look the copies up by name in
 * the target and check that their references were rewritten to match. Where names clash, a
 * conflict context is made for the two sets of tables, resolved and then handed to the append.
 * Failures are checked by their result code and by the tables staying as they were, and some also
 * by the codes that were reported.
 */
#include "resources/resource_append.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/append_entries.h"
#include "resources/append_state.h"
#include "resources/conflict_context.h"
#include "resources/resource_entries.h"
#include "resources/tests/append_fixture.h"

namespace {

constexpr int32_t kChar = 1, kPara = 2, kHj = 5, kOutput = 7;

class ResourceAppendTest : public TwoTablesTest {
protected:
    // Appends from the source to the target, or to another set of tables if one is given. last
    // works both ways: it carries the wanted id in, with -1 leaving the choice to the target, and
    // afterwards holds the id that stands for the resource there, which may be that of an existing
    // namesake.
    int32_t append(int32_t kind, int32_t id, int32_t wanted = -1, ResourceTables* to = nullptr) {
        last = wanted;
        return apiAppendResource(src(), to ? to : dst(), kind, id, &last);
    }
    int32_t last = -1;
};

// A style whose dash and H&J set stand in the target under ids its 16-bit fields cannot
// hold is not appended: the append answers that no id could be given, and no style with a
// cut id appears.
TEST_F(ResourceAppendTest, ATargetIdWiderThanTheReferringFieldRefusesTheStyle) {
    struct Case {
        int32_t dashId, hjId;
        int32_t result;
        const char* why;
    };
    // The first two cases each have one id that does not fit and one that does, so both references
    // are tested separately. Cut to 16 bits, 40000 would turn into -25536 and 70000 into 4464, an
    // id that looks valid but belongs to nothing here.
    const Case cases[] = {
        {40000, 30000, kAppendIdTaken, "the dash past 16 bits"},
        {30000, 70000, kAppendIdTaken, "the H&J set past 16 bits"},
        {32767, 32767, 0, "both at the largest id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ResourceTables* source = apiNewResourceTables();
        ResourceTables* target = apiNewResourceTables();
        ASSERT_EQ(addDashStyle(target, "Dots", c.dashId), c.dashId);
        ASSERT_EQ(addHj(target, "Tight", 0, c.hjId), c.hjId);
        // The source entries bear the same names as those in the target but take whatever ids they
        // are given. The append has to pair them by name and put the target's ids into the style.
        const int32_t dots = addDashStyle(source, "Dots");
        const int32_t tight = addHj(source, "Tight");
        const int32_t ruled = addParagraph(source, "Ruled", [&](ParagraphStyleRecord& r) {
            r.paragraphFlags = kParagraphFirstRule;
            r.firstRule.dashId = static_cast<int16_t>(dots);
            r.hjSetId = static_cast<int16_t>(tight);
        });
        int32_t wanted = -1;
        EXPECT_EQ(apiAppendResource(source, target, kPara, ruled, &wanted), c.result);
        const int32_t copy = idOf(target->paragraphStyles, "Ruled");
        if (c.result == 0) {
            ASSERT_NE(copy, -1);
            EXPECT_EQ(+paragraphOf(target, copy).firstRule.dashId, c.dashId);
            EXPECT_EQ(+paragraphOf(target, copy).hjSetId, c.hjId);
        } else {
            // idOf gives -1 for a name that is not found: the refused style must not be left
            // behind half finished.
            EXPECT_EQ(copy, -1);
        }
        apiDisposeResourceTables(target);
        apiDisposeResourceTables(source);
    }
}

TEST_F(ResourceAppendTest, CyclesOfNextAndBasedOnStylesAreClosedByFixups) {
    // Body is based on Base, whose next style is Body.
    const int32_t body = addParagraph(src(), "Body");
    // The cycle has to be closed in two steps, as each style needs the other's id: Body is added
    // first, Base refers to it, and then Body's record is read, changed and set again.
    const int32_t base = addParagraph(src(), "Base", [&](ParagraphStyleRecord& r) { r.header.nextStyleId = body; });
    auto r = paragraphOf(src(), body);
    r.header.basedOnId = base;
    ASSERT_EQ(setParagraphStyleRecord(src(), body, &r), 0);
    // The extra style takes up an id in the target, so the copies do not simply get their source
    // ids again and a reference left unrewritten would show.
    addParagraph(dst(), "Filler");

    ASSERT_EQ(append(kPara, body), 0);
    const int32_t newBody = idOf(dst()->paragraphStyles, "Body");
    const int32_t newBase = idOf(dst()->paragraphStyles, "Base");
    EXPECT_EQ(last, newBody);
    // Filler, Body and Base: though the references lead back to Body, it is added only once.
    EXPECT_EQ(dst()->paragraphStyles.count(), 3);
    EXPECT_EQ(+paragraphOf(dst(), newBody).header.basedOnId, newBase);
    EXPECT_EQ(+paragraphOf(dst(), newBase).header.nextStyleId, newBody);
}

TEST_F(ResourceAppendTest, StylesWaitingForOneStillInProgressAreAllRewritten) {
    // Top's next style Next and based-on style Base both refer back to Top.
    const int32_t top = addParagraph(src(), "Top");
    // Next waits for Top through its based-on style and Base through its next style. Two styles
    // are thus waiting for the same id, in different fields, and both have to be rewritten once
    // Top has one.
    const int32_t next = addParagraph(src(), "Next", [&](ParagraphStyleRecord& r) { r.header.basedOnId = top; });
    const int32_t base = addParagraph(src(), "Base", [&](ParagraphStyleRecord& r) { r.header.nextStyleId = top; });
    auto r = paragraphOf(src(), top);
    r.header.nextStyleId = next;
    r.header.basedOnId = base;
    ASSERT_EQ(setParagraphStyleRecord(src(), top, &r), 0);
    addParagraph(dst(), "Filler");
    addParagraph(dst(), "Filler 2");

    ASSERT_EQ(append(kPara, top), 0);
    const int32_t newTop = idOf(dst()->paragraphStyles, "Top");
    EXPECT_EQ(+paragraphOf(dst(), idOf(dst()->paragraphStyles, "Next")).header.basedOnId, newTop);
    EXPECT_EQ(+paragraphOf(dst(), idOf(dst()->paragraphStyles, "Base")).header.nextStyleId, newTop);
    // Top's own reference is checked as well, since it too must point to the copy and not keep the
    // source id.
    EXPECT_EQ(+paragraphOf(dst(), newTop).header.nextStyleId, idOf(dst()->paragraphStyles, "Next"));
}

TEST_F(ResourceAppendTest, ALockedListOfADependencyRefusesOnlyStylesThatNeedIt) {
    const int32_t hj = addHj(src(), "Tight");
    const int32_t with = addParagraph(src(), "With", [&](ParagraphStyleRecord& r) { r.hjSetId = static_cast<int16_t>(hj); });
    const int32_t without = addParagraph(src(), "Without");
    // The lock is on the H&J list alone. "With" needs an entry there and is refused with 13, while
    // "Without" refers to no H&J set and goes through.
    dst()->hyphenationSets.listeners().setLocked(true);
    EXPECT_EQ(append(kPara, with), 13);
    EXPECT_EQ(append(kPara, without), 0);
    EXPECT_EQ(idOf(dst()->paragraphStyles, "With"), -1);
    EXPECT_EQ(dst()->hyphenationSets.count(), 0);
    // Unlocked again, so that the next refusal can only come from the paragraph style list.
    dst()->hyphenationSets.listeners().setLocked(false);

    dst()->paragraphStyles.listeners().setLocked(true);
    // Clearing the earlier reports lets the check below show that one refused append gives exactly
    // one report.
    reported.clear();
    EXPECT_EQ(append(kPara, with), 13);
    EXPECT_EQ(reported, (std::vector<int32_t>{13}));
}

TEST_F(ResourceAppendTest, IdPoliciesKeepFreeSourceIdsOrLetTheTargetChoose) {
    const int32_t base = addParagraph(src(), "Base", {}, 5);
    // The explicit ids 5 and 7 matter: 5 is also the id of "Other" in both targets, and that
    // collision is what the two policies treat differently.
    const int32_t body = addParagraph(src(), "Body", [&](ParagraphStyleRecord& r) { r.header.basedOnId = base; }, 7);
    addParagraph(dst(), "Other", {}, 5);

    // Keeping ids: Base's id 5 is taken by another style, so Base stays out and Body keeps
    // the source id in its reference.
    ASSERT_EQ(append(kPara, body, 20), 0);
    EXPECT_EQ(last, 20);
    EXPECT_EQ(idOf(dst()->paragraphStyles, "Base"), -1);
    // In the target, 5 is the id of "Other", so Body is now based on that style and not on a copy
    // of Base.
    EXPECT_EQ(+paragraphOf(dst(), 20).header.basedOnId, 5);

    // Fresh ids: the target's lowest free ids.
    ResourceTables* fresh = apiNewResourceTables();
    addParagraph(fresh, "Other", {}, 5);
    // With -1 the target chooses, so Base can be added under a free id other than 5 and Body's
    // reference follows it.
    ASSERT_EQ(append(kPara, body, -1, fresh), 0);
    const int32_t freshBase = idOf(fresh->paragraphStyles, "Base");
    EXPECT_NE(freshBase, -1);
    EXPECT_NE(freshBase, 5);
    EXPECT_EQ(+paragraphOf(fresh, last).header.basedOnId, freshBase);
    EXPECT_EQ(apiDisposeResourceTables(fresh), 0);
}

TEST_F(ResourceAppendTest, AppendingOneResourceById) {
    const int32_t body = addParagraph(src(), "Body");
    // The two styles named Body differ in measure130, yet without a context the name alone decides
    // and the existing style is used.
    addParagraph(dst(), "Body", [](ParagraphStyleRecord& r) { r.measure130 = 9; });
    const int32_t taken = addParagraph(dst(), "Taken", {}, 30);
    const int32_t inDst = idOf(dst()->paragraphStyles, "Body");

    // A namesake without a context stands for the incoming style.
    EXPECT_EQ(append(kPara, body), 0);
    EXPECT_EQ(last, inDst);
    // Still "Body" and "Taken": nothing was added, and last names the style that was already
    // there.
    EXPECT_EQ(dst()->paragraphStyles.count(), 2);

    const int32_t lone = addParagraph(src(), "Lone");
    reported.clear();
    // Id 30 belongs to "Taken", and the appended style itself may not move to another id: the
    // answer is 8 and nothing is added.
    EXPECT_EQ(append(kPara, lone, taken), 8);
    EXPECT_EQ(idOf(dst()->paragraphStyles, "Lone"), -1);
    EXPECT_EQ(append(kPara, 999), 7);
    // The reports were cleared before the append that gave 8, so a list holding only 7 also shows
    // that the taken id was returned but not reported.
    EXPECT_EQ(reported, (std::vector<int32_t>{7}));
    EXPECT_EQ(lastErrorCode(), 7);

    // Within its own document: a copy under a numbered name and a new id.
    EXPECT_EQ(append(kPara, body, -1, src()), 0);
    EXPECT_NE(last, body);
    EXPECT_EQ(src()->paragraphStyles.resourceAtIndex(src()->paragraphStyles.resourceIndexOfId(last))->name(), "Body 1");

    // Each wrong argument has its own code: 4 for no source, 5 for no target, 6 for an unknown
    // kind, 7 for an id that does not exist and 9 for a missing context.
    EXPECT_EQ(apiAppendResource(nullptr, dst(), kPara, body, nullptr), 4);
    EXPECT_EQ(apiAppendResource(src(), nullptr, kPara, body, nullptr), 5);
    EXPECT_EQ(apiAppendResource(src(), dst(), 99, body, nullptr), 6);
    EXPECT_EQ(apiAppendResource(src(), dst(), kPara, -1, nullptr), 7);
    EXPECT_EQ(apiAppendResourceWithContext(src(), dst(), kPara, body, nullptr, nullptr), 9);
}

TEST_F(ResourceAppendTest, ADuplicateWithinADocumentLeavesTheStylesItRefersToAsTheyAre) {
    // A is based on B, whose next style is A: the copy of A must not take B's next style.
    const int32_t a = addParagraph(src(), "A");
    const int32_t b = addParagraph(src(), "B", [&](ParagraphStyleRecord& r) { r.header.nextStyleId = a; });
    auto r = paragraphOf(src(), a);
    r.header.basedOnId = b;
    ASSERT_EQ(setParagraphStyleRecord(src(), a, &r), 0);
    ASSERT_EQ(append(kPara, a, -1, src()), 0);
    // The copy shares B with the original. If B were treated as one more style to append, it would
    // be duplicated or its next style turned towards the copy.
    EXPECT_EQ(+paragraphOf(src(), last).header.basedOnId, b);
    EXPECT_EQ(+paragraphOf(src(), b).header.nextStyleId, a);
}

TEST_F(ResourceAppendTest, ARenamedMemberOfACycleIsFixedUpUnderItsNewName) {
    // The target holds another A; with preset 7 the incoming A arrives as "A 1", and B's
    // cycle back to it must reach "A 1", not the target's own A.
    const int32_t a = addParagraph(src(), "A");
    const int32_t b = addParagraph(src(), "B", [&](ParagraphStyleRecord& r) { r.header.nextStyleId = a; });
    auto r = paragraphOf(src(), a);
    r.header.nextStyleId = b;
    // The values 1 here and 2 in the target make the two styles named A really different, so the
    // name clash has to be settled by renaming.
    r.measure130 = 1;
    ASSERT_EQ(setParagraphStyleRecord(src(), a, &r), 0);
    const int32_t own = addParagraph(dst(), "A", [](ParagraphStyleRecord& r) { r.measure130 = 2; });
    ASSERT_EQ(apiAppendAllResourcesWithContext(src(), dst()), 0);
    const int32_t renamed = idOf(dst()->paragraphStyles, "A 1");
    const int32_t newB = idOf(dst()->paragraphStyles, "B");
    ASSERT_NE(renamed, -1);
    EXPECT_EQ(+paragraphOf(dst(), renamed).header.nextStyleId, newB);
    // B's reference has to follow the renamed copy; a lookup by the old name would have found the
    // target's own A.
    EXPECT_EQ(+paragraphOf(dst(), newB).header.nextStyleId, renamed);
    // The target's own A never had a next style, and the fixups must not give it one.
    EXPECT_EQ(+paragraphOf(dst(), own).header.nextStyleId, 0);
}

TEST_F(ResourceAppendTest, ConflictsUnderEachPresetAreCarriedOut) {
    // A character style whose next style is itself: replacing keeps the existing style's id.
    const int32_t self = addCharacter(src(), "Self", [](CharacterStyleRecord& r) { r.character.fontSize = 12; });
    auto selfRecord = characterOf(src(), self);
    // The style's id is known only once it has been added, so the reference to itself is set in a
    // second step.
    selfRecord.header.nextStyleId = self;
    ASSERT_EQ(setCharacterStyleRecord(src(), self, &selfRecord), 0);
    const int32_t existing = addCharacter(dst(), "Self", [](CharacterStyleRecord& r) { r.character.fontSize = 9; });
    // Renaming adds a copy; using the existing one changes nothing; replacing gives the
    // existing style the incoming definition.
    struct Case {
        int32_t preset;
        int32_t count;
        int32_t fontSize;
        bool representedByExisting;
    };
    // The three cases work on the same target, so their order counts. Renaming adds the second
    // style, using the existing one leaves it at size 9, and replacing sets it to 12 without
    // adding another. With replacing before using, the existing style would no longer have size 9.
    for (const Case& c : {Case{7, 2, 12, false}, Case{5, 2, 9, true}, Case{4, 2, 12, true}}) {
        SCOPED_TRACE(c.preset);
        ConflictContext* context = nullptr;
        ASSERT_EQ(apiNewConflictContext(src(), dst(), c.preset, &context), 0);
        ASSERT_EQ(apiResolveResourceConflicts(context, src(), kChar, self), 1);
        int32_t wanted = -1;
        ASSERT_EQ(apiAppendResourceWithContext(src(), dst(), kChar, self, &wanted, context), 0);
        EXPECT_EQ(dst()->characterStyles.count(), c.count);
        EXPECT_EQ(+characterOf(dst(), wanted).character.fontSize, c.fontSize);
        EXPECT_EQ(wanted == existing, c.representedByExisting);
        // With preset 5 the existing style keeps its own definition. In the other two cases the
        // incoming one arrives, and its reference to itself must follow it to the id it ends up
        // with.
        if (c.preset != 5) {
            EXPECT_EQ(+characterOf(dst(), wanted).header.nextStyleId, wanted);
        }
        EXPECT_EQ(apiDisposeConflictContext(context), 0);
    }
}

TEST_F(ResourceAppendTest, ReplacingAnOutputStyleMovesTheDefaultAndKeepsBothWhenTheAddFails) {
    addOutputStyle(src(), "Proof", "PDFX");
    addOutputStyle(dst(), "Proof", "PDFX", /*isDefault=*/true);
    // The constructor takes the target first and the source second, the reverse of
    // apiNewConflictContext; appendResourceOfKind also wants the target first.
    ConflictContext context(dst(), src(), kConflictReplace);
    ASSERT_TRUE(resolveAllConflicts(context, *src()));
    int32_t at = -1;
    const FreshIdPolicy policy;
    ASSERT_EQ(appendResourceOfKind(*dst(), *src(), *src()->outputStyles.resourceAtIndex(0), policy, -1, &context, &at), 0);
    ASSERT_EQ(dst()->outputStyles.count(), 1);
    const auto& kept = static_cast<const OutputSettingsDocument&>(*dst()->outputStyles.resourceAtIndex(0));
    // The incoming style was not the default, the one it replaces was. The flag has to pass to the
    // newcomer, or the target would lose its default output style.
    EXPECT_TRUE(settingsNodeIsKind(kept, kOutputSettingDefaultFlag));
    EXPECT_EQ(at, 0);

    // Neither flag: both stay under one name. A refused addition loses neither.
    addOutputStyle(src(), "Draft", "PSPS");
    addOutputStyle(dst(), "Draft", "PSPS", false, true);
    // A new context for each step: the one above was resolved before these styles were added.
    ConflictContext refused(dst(), src(), kConflictReplace);
    ASSERT_TRUE(resolveAllConflicts(refused, *src()));
    struct Veto : ResourceListHandler {
        // Refuses every addition, which makes the replacement fail at the point where the new
        // style should enter the list.
        bool allowAdd(ResourceList&) override { return false; }
    } veto;
    dst()->outputStyles.addHandler(&veto);
    EXPECT_EQ(appendResourceOfKind(*dst(), *src(), *src()->outputStyles.resourceAtIndex(1), policy, -1, &refused, &at), 13);
    // The handler is a local object and the list outlives it, so it has to be taken off before the
    // test ends.
    dst()->outputStyles.removeHandler(&veto);
    // The target's own Draft is still there, so a replacement whose addition is refused does not
    // cost the existing style.
    EXPECT_NE(findIdByName(dst()->outputStyles, "Draft"), -1);
    addOutputStyle(src(), "Plain", "PSPS");
    addOutputStyle(dst(), "Plain", "PSPS");
    ConflictContext plain(dst(), src(), kConflictReplace);
    ASSERT_TRUE(resolveAllConflicts(plain, *src()));
    ASSERT_EQ(appendResourceOfKind(*dst(), *src(), *src()->outputStyles.resourceAtIndex(2), policy, -1, &plain, &at), 0);
    int32_t plains = 0;
    // Each comparison counts as 0 or 1. A lookup by name could not tell one "Plain" from two.
    for (int32_t i = 0; i < dst()->outputStyles.count(); ++i) plains += dst()->outputStyles.resourceAtIndex(i)->name() == "Plain";
    EXPECT_EQ(plains, 2);
}

TEST_F(ResourceAppendTest, AppendingAllResources) {
    // Has to exist before the appends: its count of questions asked is checked at the end and must
    // still be 0.
    CountingConflictDialogs dialogs;
    addHj(src(), "Tight", 1, 10);
    addHj(src(), "Clash", 1, 11);
    addHj(src(), "Loose", 1, 12);
    // Two different collisions are laid out: id 11 is used by another name in the target, and the
    // name "Clash" is there under another id, 20.
    addHj(dst(), "Used", 2, 11);
    addHj(dst(), "Clash", 2, 20);
    EXPECT_EQ(apiAppendAllResources(src(), src()), 5);
    EXPECT_EQ(apiAppendAllResources(nullptr, dst()), 4);

    // Without resolution: free ids are kept, an id used by another name leaves that one out,
    // and the namesake stands for "Clash".
    ResourceTables* keep = apiNewResourceTables();
    // This target has no "Clash" of its own, so the incoming one meets only the occupied id 11.
    addHj(keep, "Used", 2, 11);
    EXPECT_EQ(apiAppendAllResources(src(), keep), 0);
    EXPECT_EQ(idOf(keep->hyphenationSets, "Tight"), 10);
    EXPECT_EQ(idOf(keep->hyphenationSets, "Loose"), 12);
    EXPECT_EQ(idOf(keep->hyphenationSets, "Clash"), -1);
    EXPECT_EQ(apiDisposeResourceTables(keep), 0);

    // With resolution every clash arrives renamed, under fresh ids.
    EXPECT_EQ(apiAppendAllResourcesWithContext(src(), dst()), 0);
    EXPECT_NE(idOf(dst()->hyphenationSets, "Clash 1"), -1);
    // The five are "Used" and the target's own "Clash", then "Tight", "Loose" and "Clash 1" from
    // the source.
    EXPECT_EQ(dst()->hyphenationSets.count(), 5);
    EXPECT_EQ(dialogs.asked, 0);
}

}  // namespace
