// The text commands on a real text box: the font, size, style, tracking, kerning, alignment
// and leading commands change the story's runs over the selection, each as one step of the
// document's history that undo takes back and redo puts again.
#include "text/editing/story_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "items/current_item.h"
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
        {"bold", 0, 5, [] { setTypeStyle(currentStory(), 1); },
         [&] { return character(0, 5, kCharacterStyleFlags) & 1; }, 0, 1},
        {"tracking", 0, 5, [] { setKernOrTrack(currentStory(), pt(20)); },
         [&] { return character(0, 5, kTextTracking); }, 0, pt(20)},
        {"kerning of the pair before the caret", 3, 3, [] { setKernOrTrack(currentStory(), pt(-30)); },
         [&] {
             const int32_t at = story(box)->wordBoundaryBefore(3);
             return at < 0 ? -1 : character(at, at + 1, kTextKerning);
         },
         0, pt(-30)},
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
        {"tracking", [] { setKernOrTrack(currentStory(), pt(20)); }, false},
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
