// The text commands on a real text box: the font, size, style, tracking, kerning, alignment
// and leading commands change the story's runs over the selection, each as one step of the
// document's history that undo takes back and redo puts again.
#include "text/editing/story_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "items/current_item.h"
#include "text/editing/text_typing.h"
#include "text/stories/story_attributes.h"
#include "text/tests/text_clipboard_fixture.h"
#include "undo/box_contents.h"

namespace {

constexpr Fixed pt(int v) { return Fixed(v) << 16; }

class StoryCommandsTest : public ClipboardFixture {
protected:
    void SetUp() override {
        ClipboardFixture::SetUp();
        saved_ = textCommandSettings();
        installStoryCommands();
        savedTool_ = pendingTool;
        pendingTool = kContentTool;
        box = addTextBox(first, 10);
        story(box)->typingAttributes().fontSize = pt(12);
        type(box, u"Hello world\rSecond");
        clearUndoAndHistory();
        storeCurrentItem(box);
        select(box, 0, 5);
    }
    void TearDown() override {
        storeCurrentItem(nullptr);
        pendingTool = savedTool_;
        setTextCommandSettings(saved_);
        ClipboardFixture::TearDown();
    }
    LinkedUndoHistory& history() { return *static_cast<LinkedUndoHistory*>(record(first).undoHistory); }
    int32_t character(int32_t from, int32_t to, int16_t kind) {
        return story(box)->rangeAttributes(from, to, kind, nullptr, 0);
    }
    int32_t paragraph(int32_t at, int16_t kind) { return story(box)->rangeParagraphAttributes(at, at, kind, nullptr); }

    TextBoxItem* box = nullptr;

private:
    TextCommandSettings saved_;
    int16_t savedTool_ = 0;
};

TEST_F(StoryCommandsTest, EachCommandChangesTheSelectedRangeAsOneStep) {
    ASSERT_NE(currentStory(), nullptr) << "the installed resolver finds the box's story";
    struct Case {
        const char* what;
        int32_t from, to;  // the selection
        std::function<void()> run;
        std::function<int32_t()> read;
        int32_t before, after;
    };
    const Case cases[] = {
        {"font", 0, 5, [] { applyAttributeToCurrentStory(kTextFont, 7); },
         [&] { return character(0, 5, kCharacterFont); }, character(0, 5, kCharacterFont), 7},
        {"size from the list (18 pt)", 0, 5, [] { setSizeFromList(5); },
         [&] { return character(0, 5, kCharacterSize); }, pt(12), pt(18)},
        {"bold", 0, 5, [] { toggleTypeStyle(currentStory(), 1); },
         [&] { return character(0, 5, kCharacterStyleFlags) & 1; }, 0, 1},
        {"tracking", 0, 5, [] { applyKernTrackValue(currentStory(), pt(20)); },
         [&] { return character(0, 5, kTextTracking); }, 0, 20},
        {"kerning of the pair before the caret", 3, 3, [] { applyKernTrackValue(currentStory(), pt(-30)); },
         [&] {
             const int32_t at = story(box)->wordBoundaryBefore(3);
             return at < 0 ? -1 : character(at, at + 1, kTextKerning);
         },
         0, -30},
        {"alignment", 0, 5, [] { setParagraphChoice(3); },
         [&] { return paragraph(0, kTextParagraphChoice - kParagraphKindBase); }, 0, 2},
        {"leading with its sign", 0, 5, [] { setFieldValue(currentStory(), pt(14), true); },
         [&] { return paragraph(0, kTextFieldValue - kParagraphKindBase); }, 0, pt(14)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(box, c.from, c.to);
        ASSERT_EQ(c.read(), c.before);
        const int32_t restBefore = character(12, 18, kCharacterSize);
        c.run();
        EXPECT_EQ(c.read(), c.after);
        EXPECT_EQ(character(12, 18, kCharacterSize), restBefore) << "the other paragraph keeps its text";
        EXPECT_EQ(paragraph(13, kTextParagraphChoice - kParagraphKindBase), 0) << "and its alignment";
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_EQ(c.read(), c.before) << "undo";
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_EQ(c.read(), c.after) << "redo";
        ASSERT_TRUE(history().undoSteps(1, 1));
        clearUndoAndHistory();
    }
}

// The story's runs as bytes: each character run's length and the bytes of its format, each
// paragraph run's length and the paragraph values at its start.
std::string runImage(Story& s) {
    std::string image;
    auto put = [&](const void* p, size_t n) { image.append(static_cast<const char*>(p), n); };
    for (int32_t i = 0; i < s.characterRunCount(); ++i) {
        const int32_t length = s.characterRun(i).length;
        put(&length, sizeof length);
        CharacterFormatRecord record{};
        if (s.characterFormatOfRun(i, &record)) put(&record, sizeof record);
    }
    int32_t at = 0;
    for (int32_t i = 0; i < s.paragraphRunCount(); ++i) {
        const int32_t length = s.paragraphRun(i).length;
        put(&length, sizeof length);
        for (int16_t kind : {int16_t(kTextParagraphChoice - kParagraphKindBase), int16_t(kTextFieldValue - kParagraphKindBase),
                             int16_t(kTextFieldSign - kParagraphKindBase)}) {
            const int32_t v = s.rangeParagraphAttributes(at, at, kind, nullptr);
            put(&v, sizeof v);
        }
        at += length;
    }
    return image;
}

// Each command over an empty selection, a range across the paragraphs, a range to the
// story's end and the whole story: only the selected range (or the paragraphs it touches)
// changes, in one step that undo takes back and redo puts again byte for byte.
TEST_F(StoryCommandsTest, EachSelectionTakesTheCommandOverExactlyItsRange) {
    const int32_t n = story(box)->characterCount();
    ASSERT_EQ(n, 18);
    struct Range {
        const char* what;
        int32_t from, to;
    };
    const Range ranges[] = {{"caret", 3, 3}, {"across the paragraphs", 8, 14}, {"to the end", 14, n}, {"whole", 0, n}};
    struct Command {
        const char* what;
        std::function<void()> run;
        bool paragraph;
    };
    const Command commands[] = {
        {"size", [] { setSizeFromList(5); }, false},
        {"tracking", [] { applyKernTrackValue(currentStory(), pt(20)); }, false},
        {"font", [] { applyAttributeToCurrentStory(kTextFont, 7); }, false},
        {"alignment", [] { setParagraphChoice(3); }, true},
        {"leading", [] { setFieldValue(currentStory(), pt(14), true); }, true},
    };
    for (const Range& r : ranges) {
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(r.what) + ", " + c.what);
            select(box, r.from, r.to);
            const std::string before = runImage(*story(box));
            const int32_t sizeOutside[2] = {character(0, 1, kCharacterSize), character(n - 1, n, kCharacterSize)};
            c.run();
            const std::string after = runImage(*story(box));
            if (!c.paragraph && r.from != r.to) {
                EXPECT_NE(after, before);
                if (r.from > 0) {
                    EXPECT_EQ(character(0, r.from, kCharacterSize), sizeOutside[0]) << "before the range";
                }
                if (r.to < n) {
                    EXPECT_EQ(character(r.to, n, kCharacterSize), sizeOutside[1]) << "after the range";
                }
            }
            if (c.paragraph) {
                // The paragraphs the selection touches take the value, the others keep theirs.
                const bool first = r.from <= 11, second = r.to >= 12;
                EXPECT_EQ(paragraph(0, kTextParagraphChoice - kParagraphKindBase) != 0 ||
                              paragraph(0, kTextFieldValue - kParagraphKindBase) != 0,
                          first);
                EXPECT_EQ(paragraph(13, kTextParagraphChoice - kParagraphKindBase) != 0 ||
                              paragraph(13, kTextFieldValue - kParagraphKindBase) != 0,
                          second);
            }
            EXPECT_EQ(story(box)->characterCount(), n);
            if (after != before) {
                ASSERT_TRUE(history().undoSteps(1, 1));
                EXPECT_EQ(runImage(*story(box)), before) << "undo";
                ASSERT_TRUE(history().redoSteps(1));
                EXPECT_EQ(runImage(*story(box)), after) << "redo";
                ASSERT_TRUE(history().undoSteps(1, 1));
                EXPECT_EQ(runImage(*story(box)), before) << "undo again";
            }
            clearUndoAndHistory();
        }
    }
}

TEST_F(StoryCommandsTest, OnlyTheContentToolEditsTheCurrentStory) {
    pendingTool = 0;
    EXPECT_EQ(currentStory(), nullptr);
    setSizeFromList(5);
    EXPECT_EQ(character(0, 5, kCharacterSize), pt(12));
    pendingTool = kContentTool;
    storeCurrentItem(nullptr);
    EXPECT_EQ(currentStory(), nullptr);
    EXPECT_NE(storyOfTextBox(box), nullptr) << "a box that is not current still has its story";
}

TEST_F(StoryCommandsTest, RunsOfTheSelectionCarryTheirSizesAndAShiftGoesToEach) {
    select(box, 0, 3);
    setSizeFromList(5);
    clearUndoAndHistory();
    select(box, 0, 5);
    CommandStory* s = currentStory();
    const std::vector<CommandRun> runs = s->selectionRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].start, 0);
    EXPECT_EQ(runs[0].length, 3);
    EXPECT_EQ(runs[0].size, pt(18));
    EXPECT_EQ(runs[1].start, 3);
    EXPECT_EQ(runs[1].size, pt(12));
    setRelativeShift(box, pt(3));
    // Within a thousandth of a point: each run keeps the shift as a fraction of its size.
    EXPECT_NEAR(relativeShiftOfSelection(), pt(3), 66) << "each run shifted by 3 pt of its own size";
    EXPECT_NE(character(0, 3, 10), character(3, 5, 10)) << "the fractions differ with the sizes";
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(relativeShiftOfSelection(), 0);
}

// Each kind the commands pass lands in its field of the story in the field's own form (a
// Fixed size, scale or shade as it is; kerning and tracking as the whole units composition
// reads), and the commands read back the value they gave.
TEST_F(StoryCommandsTest, EachKindIsStoredInItsFieldsFormAndReadBackInTheCommandsForm) {
    struct Case {
        const char* what;
        int32_t from, to;  // the selection
        std::function<void()> run;
        int16_t kind;      // as the commands name it
        int32_t stored;    // the story's field after the command
        int32_t shown;     // what the commands read back
    };
    const int32_t pair = story(box)->wordBoundaryBefore(3);
    ASSERT_GE(pair, 0);
    const Case cases[] = {
        {"font", 0, 5, [] { applyAttributeToCurrentStory(kTextFont, 7); }, kTextFont, 7, 7},
        {"largest font number", 0, 5, [] { applyAttributeToCurrentStory(kTextFont, 0x7FFF); }, kTextFont, 0x7FFF, 0x7FFF},
        {"style", 0, 5, [] { toggleTypeStyle(currentStory(), 0x22); }, kTextStyle, 0x22, 0x22},
        {"size", 0, 5, [] { setSizeFromList(10); }, kTextSize, pt(72), pt(72)},
        {"scale", 0, 5, [] { applyAttributeToCurrentStory(kCharacterValue8, 0xCCCD); }, kCharacterValue8, 0xCCCD, 0xCCCD},
        {"colour", 0, 5, [] { applyAttributeToCurrentStory(kCharacterColour, 3); }, kCharacterColour, 3, 3},
        {"shade", 0, 5, [] { applyAttributeToCurrentStory(7, 0x6666); }, 7, 0x6666, 0x6666},
        {"second shade", 0, 5, [] { applyAttributeToCurrentStory(25, 0x8000); }, 25, 0x8000, 0x8000},
        {"tracking", 0, 5, [] { applyKernTrackValue(currentStory(), pt(20)); }, kTextTracking, 20, pt(20)},
        {"tracking held to 500", 0, 5, [] { applyKernTrackValue(currentStory(), pt(600)); }, kTextTracking, 500, pt(500)},
        {"tracking at -500", 0, 5, [] { applyKernTrackValue(currentStory(), -pt(500)); }, kTextTracking, -500, -pt(500)},
        {"half a unit rounds away from zero", 0, 5, [] { applyKernTrackValue(currentStory(), pt(20) + 0x8000); },
         kTextTracking, 21, pt(21)},
        {"less than half a unit rounds to the unit", 0, 5, [] { applyKernTrackValue(currentStory(), -pt(20) - 0x7FFF); },
         kTextTracking, -20, -pt(20)},
        {"kerning of the pair", 3, 3, [] { applyKernTrackValue(currentStory(), pt(-30)); }, kTextKerning, -30, pt(-30)},
        {"text flag", 0, 5, [] { toggleTextAttribute28(false); }, kTextFlag, 3, 3},
        {"alignment", 0, 5, [] { setParagraphChoice(5); }, kTextParagraphChoice, 4, 4},
        {"leading and its sign", 0, 5, [] { setFieldValue(currentStory(), -pt(1080), true); }, kTextFieldValue,
         -pt(1080), -pt(1080)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(box, c.from, c.to);
        c.run();
        CommandStory* cs = currentStory();
        const bool caret = c.from == c.to;
        if (c.kind >= kParagraphKindBase) {
            EXPECT_EQ(paragraph(0, int16_t(c.kind - kParagraphKindBase)), c.stored);
        } else if (caret) {
            EXPECT_EQ(character(pair, pair + 1, c.kind), c.stored);
        } else {
            EXPECT_EQ(character(c.from, c.to, c.kind), c.stored);
        }
        EXPECT_EQ(caret ? cs->characterValue(pair, c.kind) : cs->currentValue(c.kind), c.shown);
        if (c.kind == kTextKerning || c.kind == kTextTracking) {
            EXPECT_EQ(currentKernOrTrack(*cs), c.shown) << "the kerning or tracking field";
        }
        if (c.kind == kTextFieldValue) {
            EXPECT_EQ(paragraph(0, kTextFieldSign - kParagraphKindBase), 1);
        }
        ASSERT_TRUE(history().undoSteps(1, 1));
        clearUndoAndHistory();
    }
}

// The keyboard's attribute steps keep the story's forms too: kerning and tracking step in
// whole units, the baseline shift in points of the run's size, each read back by the
// commands in their own form.
TEST_F(StoryCommandsTest, KeyboardStepsKeepTheStoredForms) {
    struct Case {
        const char* what;
        int32_t from, to;
        std::vector<int16_t> steps;
        std::function<int32_t()> stored;
        int32_t wantStored;
        std::function<Fixed()> shown;
        Fixed wantShown, within;
    };
    const Case cases[] = {
        {"tracking up by 10 and by 1", 0, 5, {2, 4}, [&] { return character(0, 5, kTextTracking); }, 11,
         [] { return currentKernOrTrack(*currentStory()); }, pt(11), 0},
        {"tracking down from 0 by 10 twice", 0, 5, {1, 1}, [&] { return character(0, 5, kTextTracking); }, -20,
         [] { return currentKernOrTrack(*currentStory()); }, pt(-20), 0},
        {"kerning before the caret", 3, 3, {1, 3}, [&] { return character(2, 3, kTextKerning); }, -11,
         [&] { return currentStory()->characterValue(2, kTextKerning); }, pt(-11), 0},
        {"baseline shift up a point and a tenth", 0, 5, {12, 16}, [&] { return character(0, 5, 10); },
         -Fixed(int64_t(0x10000) * 11 / 120), [] { return relativeShiftOfSelection(); }, pt(1) + pt(1) / 10, 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(box, c.from, c.to);
        for (int16_t step : c.steps) stepCharacterAttribute(box, step);
        EXPECT_NEAR(c.stored(), c.wantStored, 1);
        EXPECT_NEAR(c.shown(), c.wantShown, c.within);
        while (history().undoSteps(1, 1)) {
        }
        clearUndoAndHistory();
    }
    // At the bound, a step past it is not taken.
    select(box, 0, 5);
    applyKernTrackValue(currentStory(), pt(500));
    stepCharacterAttribute(box, 2);
    EXPECT_EQ(character(0, 5, kTextTracking), 500);
}

// A value its field cannot hold is refused whole: the story answers an error, the command
// says so, and neither the runs nor the history change.
TEST_F(StoryCommandsTest, AValueWiderThanItsFieldIsRefusedNotCut) {
    struct Case {
        const char* what;
        int16_t kind;
        int32_t value;
    };
    const Case cases[] = {
        {"font past 16 bits", kTextFont, 0x8000},
        {"font below 16 bits", kTextFont, -0x8001},
        {"style past its 16 bits", kTextStyle, 0x10000},
        {"style below zero", kTextStyle, -2},
        {"colour past 16 bits", kCharacterColour, 0x10001},
        {"text flag past its two bits", kTextFlag, 4},
        {"alignment past its byte", kTextParagraphChoice, 256},
        {"alignment below zero", kTextParagraphChoice, -1},
        {"sign flag past its bit", kTextFieldSign, 2},
    };
    for (const bool caret : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (caret ? ", at a caret" : ", over a range"));
            select(box, caret ? 3 : 0, caret ? 3 : 5);
            const std::string before = runImage(*story(box));
            const int32_t typing = currentStory()->currentValue(c.kind);
            EXPECT_FALSE(applyAttributeToCurrentStory(c.kind, c.value));
            EXPECT_EQ(currentStory()->applyAttribute(c.kind, c.value), paramErr);
            EXPECT_EQ(runImage(*story(box)), before);
            EXPECT_EQ(currentStory()->currentValue(c.kind), typing) << "the typing attributes too";
            EXPECT_FALSE(history().undoSteps(1, 1)) << "no step recorded";
        }
    }
    // The edges themselves are taken.
    EXPECT_TRUE(applyAttributeToCurrentStory(kTextFont, -0x8000));
    EXPECT_TRUE(applyAttributeToCurrentStory(kTextStyle, 0xFFFF));
}

// Stored values beyond what a command can give (a module's, or a file's) read back held
// to the Fixed range, never as the mixed marker and never wrapped.
TEST_F(StoryCommandsTest, StoredKerningAndTrackingPastTheFixedRangeReadBackHeld) {
    select(box, 0, 5);
    for (const int32_t stored : {40000, -40000, INT32_MAX, INT32_MIN + 1}) {
        SCOPED_TRACE(stored);
        ASSERT_EQ(story(box)->applyTextAttribute(kTextTracking, stored), 0);
        EXPECT_EQ(currentStory()->currentValue(kTextTracking), stored > 0 ? 0x7FFF0000 : -0x7FFF0000);
    }
    // A step from such a value starts at the bound, without overflow.
    for (const int32_t stored : {40000, -40000}) {
        SCOPED_TRACE(stored);
        ASSERT_EQ(story(box)->applyTextAttribute(kTextTracking, stored), 0);
        stepKernOrTrack(box, stored > 0 ? 2 : 1);
        EXPECT_EQ(character(0, 5, kTextTracking), stored > 0 ? 500 : -500);
    }
    select(box, 0, 8);
    EXPECT_EQ(currentStory()->currentValue(kTextTracking), kMixedAttribute) << "mixed stays mixed";
}

}  // namespace

// A story's view goes with the story: a story made after it (perhaps at its address) gets
// a view of its own, naming it and its box, and the views do not pile up.
TEST_F(StoryCommandsTest, AFreedStorysViewGoesWithIt) {
    const size_t before = commandStoryViewCount();
    for (int32_t id = 20; id < 24; ++id) {
        TextBoxItem* other = addTextBox(first, id);
        Story* made = story(other);
        auto* view = static_cast<BoxCommandStory*>(commandStoryOfTextBox(other));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->story(), made);
        EXPECT_EQ(commandStoryViewCount(), before + 1);
        tablesOf(first)->detachStory(made->ref(), kReasonBoxChain, nullptr);
        EXPECT_EQ(commandStoryViewCount(), before) << "the freed story's view stays";
    }
}
