// The text and item commands over a story of the test's own: what each applies, when it
// does nothing, and the flip of an item with a module that may take it over.
#include <gtest/gtest.h>

#include <map>

#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

constexpr Fixed pt(double v) { return Fixed(v * 65536.0); }

struct Applied {
    int16_t kind;
    int32_t value, from, to;
    friend bool operator==(const Applied&, const Applied&) = default;
};

class TestStory : public CommandStory {
public:
    int32_t length = 10, start = 0, end = 0, boundary = -1;
    std::map<int16_t, int32_t> values;           // in force over the selection
    std::map<int32_t, int32_t> characterKerning;  // kind 8 of each character
    std::vector<CommandRun> runs;
    Fixed typing = 0;
    bool canRecord = true, lastBoxAtEnd = false;
    std::vector<Applied> applied;
    int hidden = 0, recomposed = 0;

    int32_t textLength() const override { return length; }
    int32_t selectionStart() const override { return start; }
    int32_t selectionEnd() const override { return end; }
    void setSelection(int32_t from, int32_t to) override { start = from, end = to; }
    int32_t wordBoundaryBefore(int32_t) const override { return boundary; }
    int32_t currentValue(int16_t kind) const override {
        auto it = values.find(kind);
        return it == values.end() ? 0 : it->second;
    }
    int32_t characterValue(int32_t at, int16_t) const override {
        auto it = characterKerning.find(at);
        return it == characterKerning.end() ? 0 : it->second;
    }
    int32_t applyAttribute(int16_t kind, int32_t value) override {
        EXPECT_GT(hidden, 0) << "the selection is hidden while the text changes";
        applied.push_back({kind, value, start, end});
        return 0;
    }
    std::vector<CommandRun> selectionRuns() const override { return runs; }
    int32_t applyToRun(size_t run, int16_t kind, int32_t value) override {
        applied.push_back({kind, value, runs[run].start, runs[run].start + runs[run].length});
        return 0;
    }
    Fixed typingShift() const override { return typing; }
    void setTypingShift(Fixed shift) override { typing = shift; }
    bool canRecordTextUndo(int16_t) const override { return canRecord; }
    bool lastBoxEndsAtTextEnd() const override { return lastBoxAtEnd; }
    void showSelection(bool shown) override { hidden += shown ? -1 : 1; }
    void recompose() override { ++recomposed; }
};

class TextCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TextCommandSettings s;
        s.markDocumentChanged = [this] { ++changed_; };
        s.storyOfTextBox = [this](ItemObject* item) { return item == &box_ ? &story_ : nullptr; };
        setTextCommandSettings(std::move(s));
        storeCurrentItem(&box_);
        InterfaceRequestLogClear();
    }
    void TearDown() override {
        storeCurrentItem(nullptr);
        setTextCommandSettings({});
        InterfaceRequestLogClear();
        clearUndoAndHistory();
        resetUndo();
    }
    static bool refreshed() {
        for (const InterfaceRequest& r : InterfaceRequestLog())
            if (r.kind == InterfaceRequestKind::refresh && r.value == kUiRefreshMenus) return true;
        return false;
    }
    void settingsWith(std::function<void(TextCommandSettings&)> change) {
        TextCommandSettings s = textCommandSettings();
        change(s);
        setTextCommandSettings(std::move(s));
    }
    ItemObject box_{kItemTextBox};
    TestStory story_;
    int changed_ = 0;
};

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
        {"no boundary before the caret", 5, 5, -1, pt(20), 0, true, {}},
        {"no memory for the undo", 2, 6, -1, pt(20), 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        story_ = TestStory{};
        InterfaceRequestLogClear();
        story_.start = c.start, story_.end = c.end, story_.boundary = c.boundary, story_.canRecord = c.canRecord;
        story_.characterKerning[3] = c.inForce;
        story_.values[kTextTracking] = c.inForce;
        setKernOrTrack(&story_, c.amount);
        EXPECT_EQ(story_.applied, c.want);
        EXPECT_EQ(story_.start, c.start) << "the caret or selection comes back";
        EXPECT_EQ(story_.end, c.end);
        EXPECT_EQ(refreshed(), !c.want.empty());
        EXPECT_EQ(story_.recomposed, c.want.empty() ? 0 : 1);
        EXPECT_EQ(story_.hidden, 0);
        EXPECT_EQ(pendingUndoRecord == nullptr || !isUndoActionOpen(), true) << "no action left open";
    }
}

TEST_F(TextCommandsTest, SizesComeFromTheListTimesTheDocumentsFactor) {
    settingsWith([](TextCommandSettings& s) { s.sizeFactor = 0x18000; });
    setSizeFromList(3);
    EXPECT_EQ(story_.applied, (std::vector<Applied>{{kTextSize, pt(18), 0, 0}}));
    story_.applied.clear();
    story_.values[kTextSize] = pt(18);
    setSizeFromList(3);
    EXPECT_TRUE(story_.applied.empty()) << "the size in force";
    setSizeFromList(int32_t(std::size(kStandardSizes)));
    setSizeFromList(-1);
    EXPECT_TRUE(story_.applied.empty());

    ItemObject group{kItemGroup};
    group.constrained = 1;
    box_.parent = &group;
    box_.constrained = 1;
    setSizeFromList(3);
    EXPECT_EQ(story_.applied.size(), 1u) << "a box of a constrained group takes its size again";
    box_.parent = nullptr;

    settingsWith([](TextCommandSettings& s) { s.contentTool = false; });
    story_.applied.clear();
    setSizeFromList(0);
    EXPECT_TRUE(story_.applied.empty()) << "only the content tool edits text";
}

TEST_F(TextCommandsTest, FlagChoiceAndStyle) {
    struct FlagCase {
        bool fromPreference;
        uint8_t preference;
        int32_t inForce, want;
    };
    for (const FlagCase& c : {FlagCase{false, 0, 0, 1}, FlagCase{false, 0, 2, 0}, FlagCase{false, 0, 4, 1},
                              FlagCase{true, 1, 0, 0}, FlagCase{true, 0, 3, 1}}) {
        story_.applied.clear();
        story_.values[kTextFlag] = c.inForce;
        settingsWith([&](TextCommandSettings& s) { s.flagPreference = c.preference; });
        toggleTextFlag(c.fromPreference);
        EXPECT_EQ(story_.applied, (std::vector<Applied>{{kTextFlag, c.want, 0, 0}}));
    }
    EXPECT_EQ(changed_, 5);
    story_.length = 0;
    toggleTextFlag(false);
    EXPECT_EQ(changed_, 5) << "a story without text leaves the document unchanged";

    // The paragraph choice is 1-based; the last box of the chain is composed in full when
    // it ends at the end of the text.
    ItemObject second{kItemTextBox};
    box_.nextBox = &second;
    story_.applied.clear();
    story_.values[kTextParagraphChoice] = 1;
    setParagraphChoice(2);
    EXPECT_TRUE(story_.applied.empty());
    story_.lastBoxAtEnd = true;
    setParagraphChoice(3);
    EXPECT_EQ(story_.applied, (std::vector<Applied>{{kTextParagraphChoice, 2, 0, 0}}));
    EXPECT_EQ(second.compositionInvalid, 3);
    EXPECT_EQ(box_.compositionInvalid, 0);
    box_.nextBox = nullptr;

    // Plain style asked at the end of plain text records nothing.
    story_.length = 10;
    story_.applied.clear();
    story_.start = story_.end = 10;
    InterfaceRequestLogClear();
    setTypeStyle(&story_, 0);
    EXPECT_TRUE(story_.applied.empty());
    EXPECT_TRUE(refreshed());
    story_.start = story_.end = 4;
    setTypeStyle(&story_, 0);
    setTypeStyle(&story_, 0x400);
    EXPECT_EQ(story_.applied, (std::vector<Applied>{{kTextStyle, 0, 4, 4}, {kTextStyle, 0x400, 4, 4}}));
}

TEST_F(TextCommandsTest, RelativeShiftsPerRunAndTheirCommonAmount) {
    story_.values[kTextSize] = pt(12);
    setRelativeShift(&box_, pt(6));
    EXPECT_EQ(story_.typing, -pt(0.5)) << "at the caret, the typing value";
    EXPECT_EQ(relativeShiftOfSelection(), pt(6));

    story_.start = 0, story_.end = 30;
    story_.runs = {{0, 10, 0, pt(12), 0}, {10, 1, kPayloadRunMarker, pt(12), 0}, {11, 19, 0, pt(24), -pt(0.25)}};
    setRelativeShift(&box_, pt(6));
    EXPECT_EQ(story_.applied, (std::vector<Applied>{{kTextRelativeShift, -pt(0.5), 0, 10}}))
        << "the payload run and the run that has the value are passed by";
    EXPECT_EQ(relativeShiftOfSelection(), kMixedAttribute) << "0 points in the first run, 6 in the second";
    story_.runs[0].shift = -pt(0.5);
    EXPECT_EQ(relativeShiftOfSelection(), pt(6));
    story_.runs[2].shift = -pt(0.5);
    EXPECT_EQ(relativeShiftOfSelection(), kMixedAttribute);
    setRelativeShift(nullptr, pt(6));
}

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
    DialogRecord* previous = DlgSetCurrent(dialog);
    story_.values[kTextFieldValue] = pt(4);
    struct Case {
        const char* text;
        bool ok;
        std::vector<Applied> want;
    };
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
    story_.values[kTextFieldValue] = kMixedAttribute;
    DlgSetItemText(5, "");
    setAttributesFromField(5, &box_, false);
    EXPECT_EQ(DlgGetItemText(5), "") << "blank for mixed values";
    DlgRestoreCurrent(previous);
    DlgClose(dialog);
}

TEST_F(TextCommandsTest, FlippingTwiceRestoresAndAModuleMayTakeTheFlipOver) {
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
    EXPECT_EQ(pendingUndoRecord, nullptr);
    storeCurrentItem(&box_);
    flipItem(1);
    EXPECT_EQ(box_.flipHorizontal, 1) << "a box outside a constrained group is flipped by its attribute";
    ObjectRefRelease(&line);
    stopHookBus();
}

}  // namespace
