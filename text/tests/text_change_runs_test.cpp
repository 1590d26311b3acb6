// The runs that text undo records keep: text put back by a redo of an insertion or an
// undo of a deletion gets the runs it had (special run classes, character and paragraph
// formats), also after the format records were compacted in between; typed text still
// undoes in one step.
#include <gtest/gtest.h>

#include "text/stories/text_buffer.h"
#include "text/stories/text_change_undo.h"
#include "text/tests/story_attribute_fixture.h"

namespace {

constexpr uint32_t kModuleCode = 0x00123400;
constexpr uint32_t kObjectClass = kModuleCode | kClassObject | 3;
constexpr uint32_t kPayloadClass = kModuleCode | kClassPayload;

class TextChangeRuns : public DocumentStoryFixture {
protected:
    struct State {
        std::u16string text;
        std::vector<RunContent> characters, paragraphs;
        bool operator==(const State&) const = default;
    };
    State state(Story* s) const {
        std::u16string text;
        for (int32_t p = 0; p < s->characterCount(); ++p) text += char16_t(s->characterAt(p));
        return {text, characterRuns(s), paragraphRuns(s)};
    }
    void expectState(Story* s, const State& want) const {
        const State now = state(s);
        EXPECT_TRUE(now.text == want.text) << describe(s);
        EXPECT_TRUE(now.characters == want.characters) << "character runs of " << describe(s);
        EXPECT_TRUE(now.paragraphs == want.paragraphs) << "paragraph runs of " << describe(s);
    }
    // Inserts the text as a paste or a module does: with a format of its own, the typing
    // attributes left as they were.
    static void insertAs(Story* s, int32_t position, std::u16string_view text, int16_t font, uint32_t runClass) {
        const CharacterAttributes typing = s->typingAttributes();
        s->typingAttributes().fontNumber = font;
        s->typingAttributes().values16[3] = int32_t(runClass);
        insert(s, position, text);
        s->typingAttributes() = typing;
    }
    // Frees the records that lost their last use and moves the others down, so that kept
    // indexes would name other records.
    void compact() {
        tables->formatRecords().releaseCharacterFormat(-1, 1);
        tables->formatRecords().releaseParagraphFormat(-1, 1);
    }
    // Undoes and redoes the last action twice (compacting the records while it is undone
    // the second time): the story is as before it after each undo and as after it after
    // each redo.
    void expectUndoRedoTwice(Story* s, const State& before) {
        const State after = state(s);
        for (int32_t round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first undo and redo" : "second, compacted in between");
            ASSERT_TRUE(history().undoSteps(1, 1));
            expectState(s, before);
            expectStoriesConsistent();
            if (round == 1) compact();
            ASSERT_TRUE(history().redoSteps(1));
            expectState(s, after);
            expectStoriesConsistent();
        }
    }
    int32_t runClassAt(Story* s, int32_t position) const {
        int32_t start;
        CharacterFormatRecord r;
        EXPECT_TRUE(s->characterFormatOfRun(s->runAtPosition(position, &start, true), &r));
        return int32_t(runClassWord(r));
    }
};

}  // namespace

TEST_F(TextChangeRuns, SpecialRunWithPayloadComesBackWithItsClasses) {
    Story* s = makeStory();
    insert(s, 0, u"ab cd");
    clearUndoAndHistory();
    const State before = state(s);
    ASSERT_EQ(beginUndoAction(kTextChangeUndoKind, 0), 1);
    insertAs(s, 2, u"\xFFFC", 0, kObjectClass);
    insertAs(s, 3, u"pay", 0, kPayloadClass);
    endUndoAction();
    ASSERT_EQ(history().ownEntryCount(), 1u);
    EXPECT_EQ(runClassAt(s, 2), int32_t(kObjectClass));
    EXPECT_EQ(runClassAt(s, 4), int32_t(kPayloadClass));
    expectUndoRedoTwice(s, before);
    EXPECT_EQ(runClassAt(s, 2), int32_t(kObjectClass)) << "the object's class after the redo";
    EXPECT_EQ(runClassAt(s, 3), int32_t(kPayloadClass)) << "and its payload's";
    EXPECT_EQ(runClassAt(s, 6), 0) << "the text after keeps its plain run";
    destroyStory(s);
}

TEST_F(TextChangeRuns, FormattedPasteComesBackWithCharacterAndParagraphFormats) {
    Story* s = makeStory();
    insert(s, 0, u"one\rtwo");
    setParagraphStyle(s, 1, 21);
    clearUndoAndHistory();
    const State before = state(s);
    // A paste of two runs and a paragraph break into the middle of the first paragraph;
    // the pasted paragraph and the one after it get formats of their own.
    ASSERT_EQ(beginUndoAction(kTextChangeUndoKind, 0), 1);
    insertAs(s, 2, u"AB", 5, 0);
    insertAs(s, 4, u"CD\r", 7, 0);
    endUndoAction();
    setParagraphStyle(s, 0, 31);
    setParagraphStyle(s, 1, 32);
    ASSERT_EQ(s->paragraphRunCount(), 3);
    expectUndoRedoTwice(s, before);
    const auto fonts = characterRunFonts(s);
    ASSERT_EQ(fonts.size(), 4u) << describe(s);
    EXPECT_EQ(fonts[1], (std::pair<int16_t, int32_t>{5, 2}));
    EXPECT_EQ(fonts[2], (std::pair<int16_t, int32_t>{7, 3}));
    destroyStory(s);
}

TEST_F(TextChangeRuns, DeletedFormattedTextAndSpecialRunComeBack) {
    struct Case {
        bool backspaces;
        const char* why;
    };
    const Case cases[] = {
        {false, "one deletion of the range"},
        {true, "deleted backward character by character, one record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story* s = makeStory();
        insert(s, 0, u"xx\r");
        insertAs(s, 3, u"aaa", 4, 0);
        insertAs(s, 6, u"\xFFFC", 0, kObjectClass);
        insertAs(s, 7, u"pp", 0, kPayloadClass);
        insertAs(s, 9, u"bb\r", 6, 0);
        insert(s, 12, u"yy");
        setParagraphStyle(s, 1, 41);
        setParagraphStyle(s, 2, 42);
        clearUndoAndHistory();
        const State before = state(s);
        // From inside "aaa" to the end of its paragraph, break included.
        ASSERT_EQ(beginUndoAction(kTextChangeUndoKind, 0), 1);
        if (c.backspaces) {
            for (int32_t p = 11; p >= 4; --p) s->deleteText(p, 1);
        } else {
            s->deleteText(4, 8);
        }
        endUndoAction();
        ASSERT_EQ(history().ownEntryCount(), 1u);
        EXPECT_EQ(state(s).text, u"xx\rayy");
        expectUndoRedoTwice(s, before);
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_EQ(runClassAt(s, 6), int32_t(kObjectClass));
        EXPECT_EQ(runClassAt(s, 7), int32_t(kPayloadClass));
        destroyStory(s);
        clearUndoAndHistory();
    }
}

TEST_F(TextChangeRuns, TypedWordStaysOneStep) {
    Story* s = makeStory();
    insert(s, 0, u"[]");
    clearUndoAndHistory();
    s->typingAttributes().fontNumber = 9;
    const State before = state(s);
    ASSERT_EQ(beginUndoAction(kTextChangeUndoKind, 0), 1);
    const std::u16string word = u"word";
    for (size_t i = 0; i < word.size(); ++i) insert(s, 1 + int32_t(i), word.substr(i, 1));
    endUndoAction();
    ASSERT_EQ(history().ownEntryCount(), 1u);
    auto* record = dynamic_cast<TextChangeUndoRecord*>(history().topEntry(false));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->itemCount(), 4) << "four typed characters, one record";
    // The typing attributes change before the redo; the word keeps the font it was typed in.
    s->typingAttributes().fontNumber = 3;
    expectUndoRedoTwice(s, before);
    EXPECT_EQ(state(s).text, u"[word]");
    EXPECT_EQ(characterRunFonts(s)[1], (std::pair<int16_t, int32_t>{9, 4})) << describe(s);
    destroyStory(s);
}

TEST_F(TextChangeRuns, EachStoryOfASharedBufferGetsItsOwnRunsBack) {
    Story* a = makeStory();
    insert(a, 0, u"one two");
    Story* b = storyOf(tables->shareStory(a->ref(), kReasonBoxChain, nullptr));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->buffer(), a->buffer());
    clearUndoAndHistory();
    const State beforeA = state(a), beforeB = state(b);
    b->typingAttributes().fontNumber = 8;
    ASSERT_EQ(beginUndoAction(kTextChangeUndoKind, 0), 1);
    insertAs(a, 3, u"XY", 5, kObjectClass);
    endUndoAction();
    const State afterA = state(a), afterB = state(b);
    ASSERT_NE(afterA.characters, afterB.characters) << "each story ran the insertion with its own typing";
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(history().undoSteps(1, 1));
        expectState(a, beforeA);
        expectState(b, beforeB);
        a->typingAttributes().fontNumber = 2;
        b->typingAttributes().fontNumber = 3;
        if (round == 1) compact();
        ASSERT_TRUE(history().redoSteps(1));
        expectState(a, afterA);
        expectState(b, afterB);
        expectStoriesConsistent();
    }
    destroyStory(b);
    destroyStory(a);
}
