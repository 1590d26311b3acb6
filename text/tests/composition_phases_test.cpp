/*
 * Checks how a composition job chooses its next state, when hooks are raised around its phases and
 * how phase handlers are installed. ScriptedJob puts one RecordingPhase in place of the real
 * handlers, so runStates shows the order of states without composing any text. A test steers a run
 * by changing the job from the recorder's action, or asks nextState directly with no run at all.
 * The hook tests need the hook bus that their fixture starts, and their handlers log into a static
 * list or into an object passed at registration.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "text/composition/composition_job.h"
#include "text/composition/composition_phases.h"
#include "toolbox/object_refs.h"

namespace {

// Records the states it runs in, and lets a test act at one of them.
class RecordingPhase : public CompositionPhaseHandler {
public:
    // The state is stored before the action runs, so a state whose action cancels the job still
    // appears in the record.
    void run(CompositionJob& job) override {
        states.push_back(job.state);
        if (action) action(job);
    }
    std::vector<int32_t> states;
    std::function<void(CompositionJob&)> action;
};

// A job whose story length, further boxes and advance steps a test sets.
class ScriptedJob : public CompositionJob {
public:
    explicit ScriptedJob(TextBoxItem* box) : CompositionJob(box) {
        // Slot 0 is skipped because it holds no handler. The recorder is a member and so is
        // already constructed when this body takes its address.
        for (int32_t s = 1; s < kJobStateCount; ++s) setPhase(s, &recorder);
    }
    int32_t storyLength() const override { return length; }
    bool hasFurtherBox() const override { return furtherBoxes > 0; }
    int32_t advanceStep() override {
        // Counting down is what ends a chain run: once the counter reaches 0, hasFurtherBox
        // answers false.
        --furtherBoxes;
        ++steps;
        return 0;
    }
    RecordingPhase recorder;
    // With these defaults a job has an empty story and no further box, so it makes one line pass
    // and stops.
    int32_t length = 0, furtherBoxes = 0, steps = 0;
};

// State 2 opens the job and 21 the box. The eight states from 23 to 20 form one line pass, the
// part that repeats for further lines, and 14 and 22 close the box.
const std::vector<int32_t> kOnePass = {2, 21, 23, 4, 5, 18, 7, 19, 8, 20, 14, 22};

TEST(CompositionJobStates, APassMapsMeasuresSubstitutesKernsPositionsAndSpacesBeforeLines) {
    TextBoxItem box;
    ScriptedJob job(&box);
    job.runStates();
    EXPECT_EQ(job.recorder.states, kOnePass);
    EXPECT_EQ(job.state, kJobStateDone);
    // These numbers have no successor in the table, so asking for one ends the job instead of
    // running on; 25 and -1 lie outside the table altogether.
    for (int32_t s : {0, 1, 3, 6, 9, 13, 15, 17, 25, -1}) EXPECT_EQ(job.nextState(s), kJobStateDone) << s;
}

TEST(CompositionJobStates, GlyphItemsThatEndBeforeTheRangeGoStraightToLines) {
    TextBoxItem box;
    box.lines.settingWord = 100;
    // The second argument is the number of characters: the first item covers 100 and the second
    // covers 101 and 102. A range starting at 102 still meets an item and is mapped, while one
    // starting at 103 lies past them and skips to line composition.
    box.lines.appendItem(100, 1);
    box.lines.appendItem(101, 2);  // covers 100 to 102
    ScriptedJob job(&box);
    struct Case {
        int32_t start;
        int32_t next;
    } cases[] = {{102, kJobStateGlyphMapping}, {103, kJobStateLineComposition}, {150, kJobStateLineComposition}};
    for (const Case& c : cases) {
        job.mapping.start = c.start;
        EXPECT_EQ(job.nextState(kJobStateRecomposeRange), c.next) << c.start;
    }
    // An empty list must not count as one that ends before the range, or text that was never
    // mapped would go straight to line composition.
    box.lines.clearGlyphs();
    EXPECT_EQ(job.nextState(kJobStateRecomposeRange), kJobStateGlyphMapping) << "no items: map";
}

TEST(CompositionJobStates, LinePhaseGoesOnWhileItMovesBelowTheStoryEnd) {
    TextBoxItem box;
    ScriptedJob job(&box);
    job.length = 30;
    job.recorder.action = [](CompositionJob& j) {
        if (j.state != kJobStateLineComposition) return;
        // Asking to go on is not enough by itself. The position must also have moved and still lie
        // below the story length: after the passes it is 10, 20 and 30, and 30 is no longer below
        // 30.
        j.goOn = true;
        j.currentPosition += 10;
    };
    job.runStates();
    // Three passes of 10 characters; the third reaches the end.
    std::vector<int32_t> expected = {2, 21, 23, 4, 5, 18, 7, 19, 8, 20};
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), {23, 4, 5, 18, 7, 19, 8, 20});
    expected.insert(expected.end(), {14, 22});
    EXPECT_EQ(job.recorder.states, expected);

    // A line phase that asks to go on without moving ends the box instead of repeating.
    ScriptedJob stuck(&box);
    stuck.length = 30;
    // The position stays at 0 here, although every state asks to go on.
    stuck.recorder.action = [](CompositionJob& j) { j.goOn = true; };
    stuck.runStates();
    // That makes 12 + 8 = 20 states: the line pass is run a second time, and the unchanged
    // position then ends the box through 14 and 22.
    EXPECT_EQ(stuck.recorder.states.size(), kOnePass.size() + 8);
}

TEST(CompositionJobStates, AFurtherBoxOfTheChainIsComposedAfterTheAdvanceStep) {
    TextBoxItem box;
    ScriptedJob job(&box);
    job.furtherBoxes = 1;
    job.runStates();
    EXPECT_EQ(job.recorder.states, kOnePass) << "without being asked to continue: one box";
    EXPECT_EQ(job.steps, 0);

    ScriptedJob chain(&box);
    chain.furtherBoxes = 1;
    // A further box is not enough; the job must also be told to continue, as the run above shows
    // with one box left and no advance step.
    chain.continueChain = true;
    chain.runStates();
    std::vector<int32_t> expected = kOnePass;
    // The second box starts at 21, not at 2, so the opening state runs once per job. The record is
    // 12 + 11 = 23 states long.
    expected.insert(expected.end(), {21, 23, 4, 5, 18, 7, 19, 8, 20, 14, 22});
    EXPECT_EQ(chain.recorder.states, expected);
    EXPECT_EQ(chain.steps, 1);
}

TEST(CompositionJobStates, ACancelEndsTheRunAtOnce) {
    TextBoxItem box;
    ScriptedJob job(&box);
    // The flag is raised while state 5 runs. That handler finishes, and the job then ends without
    // visiting 18 or the closing states 14 and 22.
    job.recorder.action = [](CompositionJob& j) { j.cancelRequested = j.state == kJobStateAdvanceWidth; };
    job.runStates();
    EXPECT_EQ(job.recorder.states, (std::vector<int32_t>{2, 21, 23, 4, 5}));
    EXPECT_EQ(job.state, kJobStateDone);
}

// Starts the bus for each test and stops it afterwards, so handlers registered in one test don't
// reach the next. The list is cleared at both ends because it is static and outlives the fixture
// object.
class CompositionJobHooks : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        seen.clear();
    }
    void TearDown() override {
        stopHookBus();
        seen.clear();
    }
    // A handler registered this way gets only the block, so the hook number is built into the
    // function: each hook has its own instance of the template.
    template <int16_t Hook>
    static int32_t onHook(void* block) {
        seen.push_back({Hook, compositionJobOfHookBlock(block)});
        return 0;
    }
    static inline std::vector<std::pair<int32_t, CompositionJob*>> seen;
};

TEST_F(CompositionJobHooks, HooksFollowTheMappingAdvanceAndKerningPhases) {
    ASSERT_EQ(registerHookHandler(kHookGlyphsMapped, onHook<kHookGlyphsMapped>, kHookModeInTurn, kHookPriorityProgram,
                                  nullptr), 0);
    ASSERT_EQ(registerHookHandler(kHookAdvancesSet, onHook<kHookAdvancesSet>, kHookModeInTurn, kHookPriorityProgram,
                                  nullptr), 0);
    ASSERT_EQ(registerHookHandler(kHookPairsKerned, onHook<kHookPairsKerned>, kHookModeInTurn, kHookPriorityProgram,
                                  nullptr), 0);
    TextBoxItem box;
    ScriptedJob job(&box);
    // Phases are logged as negative state numbers and hooks as positive hook numbers, so a single
    // list shows how the two interleave.
    job.recorder.action = [](CompositionJob& j) { seen.push_back({-j.state, nullptr}); };
    job.runStates();
    // Each hook stands right after the phase it belongs to, for example -4 and then the mapped
    // hook. State 18 has a hook as well, but no handler is registered for it here, so nothing
    // follows -18.
    const std::vector<std::pair<int32_t, CompositionJob*>> expected = {
        {-2, nullptr}, {-21, nullptr}, {-23, nullptr}, {-4, nullptr}, {kHookGlyphsMapped, &job},
        {-5, nullptr}, {kHookAdvancesSet, &job}, {-18, nullptr}, {-7, nullptr}, {kHookPairsKerned, &job},
        {-19, nullptr}, {-8, nullptr}, {-20, nullptr}, {-14, nullptr}, {-22, nullptr}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(compositionJobOfHookBlock(nullptr), nullptr);
}

// A module on all ten composition hooks: what each call's block held while it ran.
struct HookWatch {
    struct Call {
        int32_t hook;
        CompositionJob* job;
        LineItemList* list;
        LineItemList* accessed;
        std::vector<int32_t> allowed;  // the change ids the access object allows
    };
    std::vector<Call> calls;
    static int32_t handle(void* block, void* self) {
        // The object arrives as the self pointer given at registration, which lets one static
        // function serve all the hooks without global state.
        auto* w = static_cast<HookWatch*>(self);
        const auto* b = static_cast<const CompositionHookBlock*>(block);
        const CompositionAccess* access = compositionAccessOfHookBlock(block);
        Call c{int32_t(b->hook), compositionJobOfHookBlock(block), lineListOfHookBlock(block),
               access ? access->accessLineList() : nullptr, {}};
        // The range is one id wider at each end, so an access object that allowed an id outside
        // the known changes would show up in the list.
        for (int32_t id = kLineChangeGlyphId - 1; id <= kLineChangeDelete + 1; ++id)
            if (access && access->mayChangeLines(id)) c.allowed.push_back(id);
        w->calls.push_back(c);
        return 0;
    }
};

// Every state with a hook raises it after its handler, with the job, its target list and
// an access object that answers with the hook's permissions; the other states raise
// nothing, and a job without a target list raises nothing at all.
TEST_F(CompositionJobHooks, EachStateWithAHookRaisesItWithItsPermissions) {
    // The module is entered in the table first, because the handlers below are registered in its
    // name.
    moduleTable().add(fourCC("TSTh"), kModuleApiLevel);
    HookWatch watch;
    // Listed in the order of their state numbers, 2, 4, 5, 7, 8, 11, 13, 14, 18 and 19; the hook
    // numbers themselves don't rise in step.
    const int16_t hooks[] = {754, 755, 867, 756, 757, 758, 759, 760, 797, 798};
    std::vector<uint16_t> handles(std::size(hooks));
    for (size_t i = 0; i < std::size(hooks); ++i)
        ASSERT_EQ(registerCodeHandler(fourCC("TSTh"), hooks[i], HookWatch::handle, kHookModeInTurn, kHookPriorityFirst,
                                      &handles[i], &watch),
                  0);
    // The glyph list and the metrics list have no id in common and together make up the open list,
    // so state 18 grants what states 4 and 5 grant separately. 3874 is missing from all of them.
    const std::vector<int32_t> glyphs = {3869, 3871, 3872, 3873, 3875, 3876};
    const std::vector<int32_t> open = {3869, 3870, 3871, 3872, 3873, 3875, 3876};
    const std::vector<int32_t> metrics = {3870};
    struct Case {
        int32_t state;
        int32_t hook;  // 0: none
        std::vector<int32_t> allowed;
    };
    const Case cases[] = {
        {1, 0, {}},           {2, 754, {}},         {3, 0, {}},           {4, 755, glyphs},     {5, 867, metrics},
        {6, 0, {}},           {7, 756, metrics},    {8, 757, metrics},    {9, 0, {}},           {10, 0, {}},
        {11, 758, {}},        {12, 0, {}},          {13, 759, {}},        {14, 760, {}},        {15, 0, {}},
        {16, 0, {}},          {17, 0, {}},          {18, 797, open},      {19, 798, metrics},   {20, 0, {}},
        {21, 0, {}},          {22, 0, {}},          {23, 0, {}},          {0, 0, {}},           {24, 0, {}},
    };
    TextBoxItem box;
    ScriptedJob job(&box);
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state));
        watch.calls.clear();
        // The hook is raised directly, which also reaches states such as 11 and 13 that a normal
        // run doesn't pass.
        raiseCompositionHook(job, c.state);
        if (c.hook == 0) {
            EXPECT_TRUE(watch.calls.empty());
            continue;
        }
        ASSERT_EQ(watch.calls.size(), 1u);
        const HookWatch::Call& call = watch.calls[0];
        EXPECT_EQ(call.hook, c.hook);
        EXPECT_EQ(call.job, &job);
        EXPECT_EQ(call.list, &box.lines);
        EXPECT_EQ(call.accessed, call.list) << "the access object hands out the block's list";
        EXPECT_EQ(call.allowed, c.allowed);
        EXPECT_EQ(compositionStateRaisesHook(c.state), c.state >= 1 && c.state <= 19);
    }
    // The references were for the calls only.
    EXPECT_FALSE(ObjectHasRef(&box.lines));
    // A whole run raises the hooks of the states it passes, in order, after their handlers.
    watch.calls.clear();
    job.runStates();
    std::vector<int32_t> raised;
    for (const HookWatch::Call& c : watch.calls) raised.push_back(c.hook);
    // The order follows the run, not the hook numbers: state 18 comes before 7, so 797 precedes
    // 756. Hooks 758 and 759 are absent because states 11 and 13 aren't on the path.
    EXPECT_EQ(raised, (std::vector<int32_t>{754, 755, 867, 797, 756, 798, 757, 760}));
    // Without a target list nothing is raised.
    watch.calls.clear();
    CompositionJob none(nullptr);
    for (int32_t s = 0; s <= 24; ++s) raiseCompositionHook(none, s);
    EXPECT_TRUE(watch.calls.empty());
    for (int32_t set = 0; set < 4; ++set)
        EXPECT_FALSE(linePermissionAllows(LinePermissions(set), kLineChangeWholeItem)) << "3874 under every set";
    // The handlers hold a pointer to the local watch, so they are taken off before it goes out of
    // scope.
    for (size_t i = 0; i < std::size(hooks); ++i) unregisterHookHandler(hooks[i], handles[i]);
}

// The decision after each state: the state table, then the resume stack when it holds
// more than one record.
TEST(CompositionJobStates, TheNextStateOfEveryStateAndTheResumeStack) {
    TextBoxItem box;
    ScriptedJob job(&box);
    struct Row {
        int32_t from, next;
    };
    // State 24 is where a job starts and 22 is where it ends. With an empty story, 20 leads on to
    // 14 and never back to 23.
    const Row table[] = {{24, 2},  {2, 21},  {21, 23}, {23, 4},  {4, 5},   {5, 18},  {18, 7},  {7, 19},  {19, 8},
                         {8, 20},  {20, 14}, {14, 22}, {22, 0},  {0, 0},   {1, 0},   {3, 0},   {6, 0},   {9, 0},
                         {10, 0},  {11, 0},  {12, 0},  {13, 0},  {15, 0},  {16, 0},  {17, 0},  {25, 0},  {-1, 0}};
    for (const Row& r : table) EXPECT_EQ(job.nextState(r.from), r.next) << r.from;

    auto record = [](int32_t code, int32_t awaited) {
        auto r = std::make_unique<CompositionResumeRecord>();
        r->resumeCode = code;
        // This is compared with the state the table would go to next, not with the one being left:
        // awaiting 20 is met when asking from 8.
        r->awaitedState = awaited;
        r->owned = std::make_unique<CharacterPropertySet>();
        return r;
    };
    // One record alone is not looked at.
    job.pushResumeRecord(record(3, 22));
    EXPECT_EQ(job.nextState(14), 22);
    EXPECT_EQ(job.resumeDepth(), 1);
    EXPECT_FALSE(job.topResumeRecordMarked());
    // With more, the top record sends the job to its code's state and is marked taken.
    job.pushResumeRecord(record(2, 14));
    job.pushResumeRecord(record(1, 20));
    EXPECT_EQ(job.nextState(14), kJobStateGlyphMapping);
    EXPECT_TRUE(job.topResumeRecordMarked());
    EXPECT_EQ(job.resumeDepth(), 3);
    // Taken, it stays until its awaited state comes ...
    EXPECT_EQ(job.nextState(4), 5);
    EXPECT_EQ(job.resumeDepth(), 3);
    // ... then it is popped, and the record below is taken in the same decision.
    EXPECT_EQ(job.nextState(8), kJobStateLineComposition);
    EXPECT_EQ(job.resumeDepth(), 2);
    EXPECT_TRUE(job.topResumeRecordMarked());
    EXPECT_EQ(job.nextState(20), kJobStateBoxResult) << "its awaited state: popped, the last one stays";
    EXPECT_EQ(job.resumeDepth(), 1);
    EXPECT_FALSE(job.onlyResumeRecordMarked());
    job.markTopResumeRecord();
    EXPECT_TRUE(job.onlyResumeRecordMarked());
    job.setTopResumeArea({1, 2, 3, 4});
    EXPECT_EQ(job.resumeRecord(0)->area, (std::array<int32_t, 4>{1, 2, 3, 4}));
    // Its awaited state 20 is just what 8 leads to, yet the record is unmarked and so is taken,
    // not popped. That order is why the unknown code decides the result.
    job.pushResumeRecord(record(9, 20));
    // An unknown code ends the job.
    EXPECT_EQ(job.nextState(8), kJobStateDone);
    job.clearResumeRecords();
    EXPECT_EQ(job.resumeDepth(), 0);

    // Codes 0 to 3 resume somewhere; -1 and 4 are the nearest values outside and must end the job.
    for (int32_t code = -1; code <= 4; ++code) {
        const int32_t state = resumeStateOfCode(code);
        EXPECT_NE(state, 3) << "state 3 has no handler";
        EXPECT_EQ(state != kJobStateDone, code >= 0 && code <= 3) << code;
    }
}

TEST(CompositionPhaseTable, JobsStartWithTheRegisteredHandlers) {
    TextBoxItem box;
    CompositionJob job(&box);
    EXPECT_EQ(job.phase(kJobStateGlyphMapping), &phaseInstance<GlyphMappingPhase>());
    EXPECT_EQ(job.phase(kJobStateAdvanceWidth), &phaseInstance<AdvanceWidthPhase>());
    EXPECT_EQ(job.phase(kJobStatePairKerning), &phaseInstance<PairKerningPhase>());
    EXPECT_EQ(&phaseInstance<GlyphMappingPhase>(), &phaseInstance<GlyphMappingPhase>()) << "one instance";
    EXPECT_EQ(job.phase(0), nullptr);
    EXPECT_EQ(job.phase(kJobStateCount), nullptr);
    for (int32_t s : {0, -1, int32_t(kJobStateCount), int32_t(kJobStateNotStarted)})
        EXPECT_FALSE(registerCompositionPhase<GlyphMappingPhase>(s)) << s;
    // The state is a valid one here, so it is the missing handler that is refused.
    EXPECT_FALSE(registerCompositionPhase(kJobStateSpacing, nullptr));

    // Changing one job's table leaves the program's alone.
    RecordingPhase mine;
    job.setPhase(kJobStateGlyphMapping, &mine);
    // A job made after the change still gets the registered handler, which shows that setPhase
    // wrote to the first job's own table.
    EXPECT_EQ(CompositionJob(&box).phase(kJobStateGlyphMapping), &phaseInstance<GlyphMappingPhase>());
}

}  // namespace
