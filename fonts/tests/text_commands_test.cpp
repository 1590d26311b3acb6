// The text and item commands over a story of the test's own: what each applies, when it
// does nothing, and the flip of an item with a module that may take it over.
#include <gtest/gtest.h>

#include <vector>

#include "fonts/tests/text_commands_fixture.h"
#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "document/startup_stage.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "items/tests/runaround_neighbours.h"
#include "modules/hook_bus.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

// The clamp comes before the rounding: 600 points is held to 500, while 20 points plus 0x7FFF
// still rounds to 20 and so equals the tracking in force. With 0x8000 it rounds to 21, and below
// zero the half goes away from zero, to -21. An empty want stands for a command that must leave no
// trace: no attribute, no recomposition and no refresh.
TEST_F(TextCommandsTest, KerningAndTrackingAreClampedAndSkippedWhenInForce) {
    struct Case {
        const char* why;
        int32_t start, end, boundary;
        Fixed amount, inForce;
        bool canRecord;
        std::vector<Applied> want;
    };
    const Case cases[] = {
        {"kerning at the caret goes to the character at the word boundary", 5, 5, 3, pt(600), 0, true,
         {{-kTextKerning, pt(500), 3, 4}}},
        {"tracking over a selection", 2, 6, -1, pt(-700), 0, true, {{kTextTracking, pt(-500), 2, 6}}},
        {"the kerning in force", 5, 5, 3, pt(20), pt(20), true, {}},
        {"the tracking in force", 2, 6, -1, pt(20), pt(20), true, {}},
        {"less than half a unit from the tracking in force", 2, 6, -1, pt(20) + 0x7FFF, pt(20), true, {}},
        {"half a unit more is the next unit", 2, 6, -1, pt(20) + 0x8000, pt(20), true, {{kTextTracking, pt(21), 2, 6}}},
        {"half a unit less, below zero", 2, 6, -1, -pt(20) - 0x8000, 0, true, {{kTextTracking, -pt(21), 2, 6}}},
        {"no boundary before the caret", 5, 5, -1, pt(20), 0, true, {}},
        {"no memory for the undo", 2, 6, -1, pt(20), 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from a fresh story and an empty request log, so the refresh and
        // recompose checks below see only this one call.
        story_ = TestStory{};
        InterfaceRequestLogClear();
        story_.start = c.start, story_.end = c.end, story_.boundary = c.boundary, story_.canRecord = c.canRecord;
        // The same amount is put in force as the kerning of character 3 and as the tracking;
        // whether the selection is empty decides which of the two the command reads.
        story_.characterKerning[3] = c.inForce;
        story_.values[kTextTracking] = c.inForce;
        applyKernTrackValue(&story_, c.amount);
        EXPECT_EQ(story_.applied, c.want);
        EXPECT_EQ(story_.start, c.start) << "the caret or selection comes back";
        EXPECT_EQ(story_.end, c.end);
        EXPECT_EQ(refreshed(), !c.want.empty());
        EXPECT_EQ(story_.recomposed, c.want.empty() ? 0 : 1);
        // The hiding and showing of the selection must balance, also in the cases where the
        // command gives up early.
        EXPECT_EQ(story_.hidden, 0);
        EXPECT_EQ(pendingUndoRecord == nullptr || !isUndoActionOpen(), true) << "no action left open";
    }
}

// The step codes of the two panes' buttons: tracking over a selection, kerning of the pair
// before a caret, coarse and fine, up and down; other codes step nothing.
TEST_F(TextCommandsTest, StepCodesMoveKerningOrTrackingByTheirStep) {
    struct Case {
        int32_t code;
        Fixed by;  // 0: no step
    };
    const Case cases[] = {{2, pt(10)}, {1, -pt(10)}, {4, pt(1)},   {3, -pt(1)},  {11, pt(10)}, {12, -pt(10)},
                          {15, pt(1)}, {16, -pt(1)}, {0, 0},       {5, 0},       {13, 0},      {17, 0}};
    // The same codes run once over the selection 2 to 5 and once at caret 5 with its boundary at
    // 3. Both start from 7 points, so code 2 gives 17 and code 1 gives -3, as tracking of 2 to 5
    // or as kerning of the one character at 3.
    for (bool caret : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "code " << c.code << (caret ? " at a caret" : " over a selection"));
            story_ = TestStory{};
            story_.start = caret ? 5 : 2, story_.end = 5, story_.boundary = caret ? 3 : -1;
            story_.characterKerning[3] = pt(7);
            story_.values[kTextTracking] = pt(7);
            stepKernOrTrack(&box_, c.code);
            if (c.by == 0) {
                EXPECT_TRUE(story_.applied.empty());
                continue;
            }
            const std::vector<Applied> want = caret ? std::vector<Applied>{{-kTextKerning, pt(7) + c.by, 3, 4}}
                                                    : std::vector<Applied>{{kTextTracking, pt(7) + c.by, 2, 5}};
            EXPECT_EQ(story_.applied, want);
        }
    }
    story_ = TestStory{};
    story_.start = 2, story_.end = 5;
    // 495 and a step of 10 make 505, which is held to the bound; the command still applies the
    // shortened step.
    story_.values[kTextTracking] = pt(495);
    stepKernOrTrack(&box_, 2);
    EXPECT_EQ(story_.applied, (std::vector<Applied>{{kTextTracking, pt(500), 2, 5}})) << "within 500";
}

TEST_F(TextCommandsTest, SizesComeFromTheListTimesTheDocumentsFactor) {
    // The factor 0x18000 is 1.5 in 16.16 fixed point, so index 3 of the list, 12 points, is
    // applied as 18.
    settingsWith([](TextCommandSettings& s) { s.sizeFactor = 0x18000; });
    setSizeFromList(3);
    EXPECT_EQ(story_.applied, (std::vector<Applied>{{kTextSize, pt(18), 0, 0}}));
    story_.applied.clear();
    story_.values[kTextSize] = pt(18);
    setSizeFromList(3);
    EXPECT_TRUE(story_.applied.empty()) << "the size in force";
    // The first index past the end and the one before the start are both refused before the list
    // is read.
    setSizeFromList(int32_t(std::size(kStandardSizes)));
    setSizeFromList(-1);
    EXPECT_TRUE(story_.applied.empty());

    // The size in force is still 18, the very value index 3 gives, so the single applied entry
    // comes from the group exception alone.
    ItemObject group{kItemGroup};
    group.constrained = 1;
    box_.parent = &group;
    box_.constrained = 1;
    setSizeFromList(3);
    EXPECT_EQ(story_.applied.size(), 1u) << "a box of a constrained group takes its size again";
    // The group is local to this test and box_ outlives it, so the link is cut before the group
    // goes.
    box_.parent = nullptr;

    settingsWith([](TextCommandSettings& s) { s.contentTool = [] { return false; }; });
    story_.applied.clear();
    // Index 0 would give 10.5 points, which differs from the 18 in force; the tool is therefore
    // what stops the command here, not an equal size.
    setSizeFromList(0);
    EXPECT_TRUE(story_.applied.empty()) << "only the content tool edits text";
}

TEST_F(TextCommandsTest, FlagChoiceAndStyle) {
    struct FlagCase {
        bool fromPreference;
        uint8_t preference;
        int32_t inForce, want;
    };
    // Only the low two bits of the flag in force count: 2 switches to 0, but 4 has neither bit and
    // switches to 1. In the preference cases the value in force is ignored, and the result is 1
    // exactly when the preference is 0.
    for (const FlagCase& c : {FlagCase{false, 0, 0, 1}, FlagCase{false, 0, 2, 0}, FlagCase{false, 0, 4, 1},
                              FlagCase{true, 1, 0, 0}, FlagCase{true, 0, 3, 1}}) {
        story_.applied.clear();
        story_.values[kTextFlag] = c.inForce;
        settingsWith([&](TextCommandSettings& s) { s.flagPreference = c.preference; });
        toggleTextAttribute28(c.fromPreference);
        EXPECT_EQ(story_.applied, (std::vector<Applied>{{kTextFlag, c.want, 0, 0}}));
    }
    // The five cases above have marked the document changed once apiece; the count is kept for the
    // next check.
    EXPECT_EQ(changed_, 5);
    story_.length = 0;
    toggleTextAttribute28(false);
    EXPECT_EQ(changed_, 5) << "a story without text leaves the document unchanged";

    // The paragraph choice is 1-based; the last box of the chain is composed in full when
    // it ends at the end of the text.
    ItemObject second{kItemTextBox};
    box_.nextBox = &second;
    story_.applied.clear();
    // The stored value is zero-based, so 1 in force is choice 2, and asking for 2 applies nothing.
    // Choice 3 is then stored as 2.
    story_.values[kTextParagraphChoice] = 1;
    setParagraphChoice(2);
    EXPECT_TRUE(story_.applied.empty());
    story_.lastBoxAtEnd = true;
    setParagraphChoice(3);
    EXPECT_EQ(story_.applied, (std::vector<Applied>{{kTextParagraphChoice, 2, 0, 0}}));
    // The command starts at box_, the current item, and follows nextBox to the end of the chain;
    // only that last box gets the mark.
    EXPECT_EQ(second.compositionInvalid, 3);
    EXPECT_EQ(box_.compositionInvalid, 0);
    box_.nextBox = nullptr;

    // Plain style asked at the end of plain text records nothing.
    story_.length = 10;
    story_.applied.clear();
    // The caret stands at the end of the text with plain style in force. The command returns
    // before it opens an action, but still asks for the menu refresh.
    story_.start = story_.end = 10;
    InterfaceRequestLogClear();
    toggleTypeStyle(&story_, 0);
    EXPECT_TRUE(story_.applied.empty());
    EXPECT_TRUE(refreshed());
    // In the middle of the text the shortcut no longer holds, so plain style is applied as well.
    // The mask reaches the story unchanged in both calls.
    story_.start = story_.end = 4;
    toggleTypeStyle(&story_, 0);
    toggleTypeStyle(&story_, 0x400);
    EXPECT_EQ(story_.applied, (std::vector<Applied>{{kTextStyle, 0, 4, 4}, {kTextStyle, 0x400, 4, 4}}));
}

TEST_F(TextCommandsTest, RelativeShiftsPerRunAndTheirCommonAmount) {
    // The shift is stored as a negated fraction of the size: 6 points at 12 points is -0.5, and
    // reading it back multiplies by the size again to give 6.
    story_.values[kTextSize] = pt(12);
    setRelativeShift(&box_, pt(6));
    EXPECT_EQ(story_.typing, -pt(0.5)) << "at the caret, the typing value";
    EXPECT_EQ(relativeShiftOfSelection(), pt(6));

    story_.start = 0, story_.end = 30;
    // At 24 points, 6 points is a fraction of -0.25, which the last run already has. Only the
    // first run differs, so one change over 0 to 10 is expected.
    story_.runs = {{0, 10, 0, pt(12), 0}, {10, 1, kPayloadRunMarker, pt(12), 0}, {11, 19, 0, pt(24), -pt(0.25)}};
    setRelativeShift(&box_, pt(6));
    EXPECT_EQ(story_.applied, (std::vector<Applied>{{kTextRelativeShift, -pt(0.5), 0, 10}}))
        << "the payload run and the run that has the value are passed by";
    EXPECT_EQ(relativeShiftOfSelection(), kMixedAttribute) << "0 points in the first run, 6 in the second";
    // The runs are set by hand here, since the check above relies on the first run still holding a
    // shift of 0 after the command. Now -0.5 of 12 and -0.25 of 24 both come to 6 points.
    story_.runs[0].shift = -pt(0.5);
    EXPECT_EQ(relativeShiftOfSelection(), pt(6));
    // Equal fractions are not equal amounts: -0.5 of 24 is 12 points against 6 in the first run.
    story_.runs[2].shift = -pt(0.5);
    EXPECT_EQ(relativeShiftOfSelection(), kMixedAttribute);
    setRelativeShift(nullptr, pt(6));
}

TEST_F(TextCommandsTest, FlippingTwiceRestoresAndAModuleMayTakeTheFlipOver) {
    // The two boxes stand outside a constrained group and take the named attribute route; the line
    // takes the longer route that asks modules and handles marks and text wrap. Both must toggle
    // one flag without touching the other.
    for (ItemObject* item : {&box_, new ItemObject(kItemPictureBox), new ItemObject(kItemLine)}) {
        SCOPED_TRACE(int(item->kind));
        storeCurrentItem(item);
        flipItem(1);
        EXPECT_EQ(item->flipHorizontal, 1);
        EXPECT_EQ(item->flipVertical, 0);
        flipItem(0);
        flipItem(1);
        EXPECT_EQ(item->flipHorizontal, 0);
        EXPECT_EQ(item->flipVertical, 1);
        EXPECT_FALSE(isUndoActionOpen());
        if (item != &box_) delete item;
    }

    // The bus starts only now, so the flips in the loop above ran before this test had registered
    // a handler.
    startHookBus();
    struct Seen {
        uint32_t item = 0;
        int direction = -1;
    } seen;
    auto handler = [](void* block, void* data) {
        auto* b = static_cast<FlipItemHookBlock*>(block);
        auto* s = static_cast<Seen*>(data);
        s->item = b->item;
        s->direction = b->direction;
        EXPECT_TRUE(isUndoSuspended()) << "the module's work is not recorded";
        // This makes flipItem return before its own toggle. The handler itself flips nothing, so
        // the flag still at 0 below shows that the program held back.
        b->handled = 1;
        return 0;
    };
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookFlipItem, handler, kHookModeInTurn, 100, nullptr, &seen), 0);
    ItemObject line{kItemLine};
    storeCurrentItem(&line);
    flipItem(1);
    EXPECT_EQ(seen.item, ObjectRefOf(&line));
    EXPECT_EQ(seen.direction, 1);
    EXPECT_EQ(line.flipHorizontal, 0) << "the module flipped it, not the program";
    EXPECT_FALSE(isUndoActionOpen());
    // The action was opened before the module was asked; it must be closed and also dropped,
    // leaving no undo record for a flip the program did not make.
    EXPECT_EQ(pendingUndoRecord, nullptr);
    storeCurrentItem(&box_);
    flipItem(1);
    EXPECT_EQ(box_.flipHorizontal, 1) << "a box outside a constrained group is flipped by its attribute";
    ObjectRefRelease(&line);
    stopHookBus();
}

// A text box of a constrained group whose property record keeps a flip to the stored flag
// (bits 10 and 11 of its fourth word: horizontal, vertical): that flip only toggles the flag and marks the
// document changed, with no undo step and no module asked; the other direction goes the
// whole way.
TEST_F(TextCommandsTest, AFlipTheBoxsPropertyRecordKeepsStoredOnlyTogglesTheFlagAlone) {
    // The table is global: the test frees it at the end only when it had to create it here.
    const bool made = textBoxPropertyTable == nullptr;
    if (made) initTextBoxPropertyTable();
    startHookBus();
    int asked = 0;
    // This handler counts the calls and leaves the block's handled field alone, so flipItem goes
    // on to flip the box itself.
    auto handler = [](void*, void* data) {
        ++*static_cast<int*>(data);
        return 0;
    };
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookFlipItem, handler, kHookModeInTurn, 100, nullptr, &asked), 0);
    ItemObject group{kItemGroup};
    group.constrained = 1;
    TextBoxItem box;
    box.constrained = 1;
    box.parent = &group;
    for (const uint32_t bits : {0x400u, 0x800u, 0xC00u}) {
        SCOPED_TRACE(bits);
        TextBoxPropertyRecord record{};
        record.words[3] = bits;
        box.textBoxPropertyIndex = int16_t(appendTextBoxPropertyRecord(&record));
        ASSERT_GE(box.textBoxPropertyIndex, 0);
        box.flipHorizontal = box.flipVertical = 0;
        storeCurrentItem(&box);
        for (const int direction : {1, 0}) {
            SCOPED_TRACE(direction);
            // Bit 0x400 is matched with direction 1 and 0x800 with direction 0. With 0x400 alone
            // the horizontal flip must ask no module and the vertical one must ask once; with
            // 0xC00 neither asks.
            const bool storedOnly = bits & (direction == 1 ? 0x400u : 0x800u);
            // Both counters restart for each direction and are checked before the second flip adds
            // to them.
            asked = changed_ = 0;
            flipItem(direction);
            EXPECT_EQ(direction == 1 ? box.flipHorizontal : box.flipVertical, 1);
            EXPECT_EQ(asked, storedOnly ? 0 : 1);
            EXPECT_EQ(changed_, 1);
            EXPECT_FALSE(isUndoActionOpen());
            flipItem(direction);
            EXPECT_EQ(direction == 1 ? box.flipHorizontal : box.flipVertical, 0) << "twice leaves it as it was";
        }
        // The box stops being the current item and lets go of its record's index before that
        // record is removed from the table.
        storeCurrentItem(nullptr);
        box.textBoxPropertyIndex = 0;
        removeLastTextBoxPropertyRecord();
    }
    stopHookBus();
    ObjectRefRelease(&box);
    if (made) freeTextBoxPropertyTable();
}

// A line with a runaround flipped in front of a text box: the box's text flows again
// round it; a box it does not meet is left alone.
TEST_F(TextCommandsTest, AFlippedItemRecomposesTheTextBehindIt) {
    // The stage is a global, so the old value is kept and put back once the flip is checked.
    const int16_t stage = startupStage;
    startupStage = kStartupFinished;
    RunaroundNeighbours n;
    storeCurrentItem(n.front);
    // The counts are taken after the neighbours are set up, so that only the recomposition caused
    // by the flip is measured.
    const int32_t nearBefore = n.near->recomposeCount, farBefore = n.far->recomposeCount;
    flipItem(1);
    EXPECT_EQ(n.front->flipHorizontal, 1);
    EXPECT_GT(n.near->recomposeCount, nearBefore);
    EXPECT_EQ(n.far->recomposeCount, farBefore);
    storeCurrentItem(nullptr);
    startupStage = stage;
}

}  // namespace
