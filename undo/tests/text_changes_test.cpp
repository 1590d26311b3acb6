#include "undo/text_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/stories/text_buffer.h"
#include "text/tests/story_test_support.h"
#include "toolbox/memory.h"
#include "undo/undo_stack.h"

namespace {

// Stories of tables without documents; edits are made with recording suspended, as the
// text records themselves would run them.
class TextChangesTest : public StoryFixture {
protected:
    void TearDown() override {
        resetUndo();
        StoryFixture::TearDown();
    }
    static std::u16string text(Story* s) {
        std::u16string out(size_t(s->characterCount()), u'\0');
        if (!out.empty()) copyStoryText(s->buffer(), 0, s->characterCount(), reinterpret_cast<uint16_t*>(out.data()));
        return out;
    }
    static void typeWith(Story* s, int16_t font, uint32_t runClass, int32_t at, std::u16string_view chars) {
        s->typingAttributes().fontNumber = font;
        s->typingAttributes().values16[3] = int32_t(runClass);
        suspendUndo(1);
        insert(s, at, chars);
        suspendUndo(0);
        s->typingAttributes().values16[3] = 0;
    }
    static void erase(Story* s, int32_t at, int32_t n) {
        suspendUndo(1);
        s->deleteText(at, n);
        suspendUndo(0);
    }
    static TextChange describeRange(Story* s, int32_t at, int32_t n, const std::u16string& chars) {
        return TextChange{TextBufferRef(s->buffer()), at, n, reinterpret_cast<const uint16_t*>(chars.data())};
    }
    static TextChange describeStored(Story* s, int32_t at, int32_t n, std::u16string& keep) {
        keep = text(s).substr(size_t(at), size_t(n));
        return describeRange(s, at, n, keep);
    }
};

// An insertion undone by its removal change and done again, over runs of several
// formats: the text and the character runs of both states come back each time.
TEST_F(TextChangesTest, AnInsertionIsRemovedAndPutBackWithItsRuns) {
    Story* s = makeStory();
    typeWith(s, 1, 0, 0, u"abcd");
    const std::u16string typed = u"XY";
    TextChangeList changes;
    buildTextChanges(describeRange(s, 2, 2, typed), kTextInsertedDetail, changes);
    ASSERT_EQ(changes.size(), 1u);
    typeWith(s, 2, 0, 2, typed);
    const auto after = characterRunFonts(s);
    ASSERT_EQ(after, (std::vector<std::pair<int16_t, int32_t>>{{1, 2}, {2, 2}, {1, 2}}));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        changes[0]->removeText();
        EXPECT_EQ(text(s), u"abcd");
        EXPECT_EQ(characterRunFonts(s), (std::vector<std::pair<int16_t, int32_t>>{{1, 4}}));
        expectStoriesConsistent();
        changes[0]->insertText(0);
        EXPECT_EQ(text(s), u"abXYcd");
        EXPECT_EQ(characterRunFonts(s), after);
        EXPECT_EQ(s->selectionStart(), 4);
        expectStoriesConsistent();
    }
    changes.clear();
    destroyStory(s);
}

// An insertion of several runs, a special one among them, comes back with every run and
// class it had, also when the format records were compacted while it was out.
TEST_F(TextChangesTest, AnInsertionOfSeveralRunsComesBackWithItsClasses) {
    constexpr uint32_t kObject = 0x00123400 | kClassObject;
    Story* s = makeStory();
    typeWith(s, 1, 0, 0, u"abcd");
    const std::u16string typed = u"XYZ";
    TextChangeList changes;
    buildTextChanges(describeRange(s, 2, 3, typed), kTextInsertedDetail, changes);
    ASSERT_EQ(changes.size(), 1u);
    typeWith(s, 2, kObject, 2, u"X");
    typeWith(s, 3, 0, 3, u"YZ");
    const auto classes = [&] {
        std::vector<std::pair<uint32_t, int32_t>> out;
        for (int32_t i = 0; i < s->characterRunCount(); ++i) out.push_back({s->runClass(i), s->characterRun(i).length});
        return out;
    };
    const auto fonts = characterRunFonts(s);
    const auto after = classes();
    ASSERT_EQ(fonts, (std::vector<std::pair<int16_t, int32_t>>{{1, 2}, {2, 1}, {3, 2}, {1, 2}}));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        changes[0]->removeText();
        EXPECT_EQ(text(s), u"abcd");
        if (i == 1) tables->formatRecords().releaseCharacterFormat(-1, 1);
        changes[0]->insertText(0);
        EXPECT_EQ(text(s), u"abXYZcd");
        EXPECT_EQ(characterRunFonts(s), fonts);
        EXPECT_EQ(classes(), after);
        expectStoriesConsistent();
    }
    changes.clear();
    destroyStory(s);
}

// A deletion over three runs is put back with the fonts each character had.
TEST_F(TextChangesTest, ADeletionIsPutBackWithTheRunsItTook) {
    Story* s = makeStory();
    typeWith(s, 1, 0, 0, u"aa");
    typeWith(s, 2, 0, 2, u"bb");
    typeWith(s, 3, 0, 4, u"cc");
    const auto before = characterRunFonts(s);
    std::u16string kept;
    TextChangeList changes;
    buildTextChanges(describeStored(s, 1, 4, kept), kTextDeletedDetail, changes);
    ASSERT_EQ(changes.size(), 1u);
    erase(s, 1, 4);
    EXPECT_EQ(text(s), u"ac");
    changes[0]->insertText(0);
    EXPECT_EQ(text(s), u"aabbcc");
    EXPECT_EQ(characterRunFonts(s), before);
    expectStoriesConsistent();
    changes[0]->removeText();
    EXPECT_EQ(text(s), u"ac");
    expectStoriesConsistent();
    changes.clear();
    destroyStory(s);
}

// A change that ends with a paragraph break: after the round trip the paragraph that
// followed the break has the record it had.
TEST_F(TextChangesTest, AChangeEndingWithABreakBringsBackTheFollowingParagraph) {
    Story* s = makeStory();
    typeWith(s, 1, 0, 0, u"ab\rcd\ref");
    setParagraphStyle(s, 0, 1);
    setParagraphStyle(s, 1, 2);
    setParagraphStyle(s, 2, 3);
    const auto before = paragraphRunStyles(s);
    std::u16string kept;
    TextChangeList changes;
    buildTextChanges(describeStored(s, 3, 3, kept), kTextDeletedDetail, changes);  // "cd\r"
    erase(s, 3, 3);
    ASSERT_EQ(text(s), u"ab\ref");
    changes[0]->insertText(0);
    EXPECT_EQ(text(s), u"ab\rcd\ref");
    EXPECT_EQ(paragraphRunStyles(s), before);
    expectStoriesConsistent();

    // Typing a break splits a paragraph; taking it out gives the paragraph its record.
    const std::u16string typed = u"x\r";
    TextChangeList typing;
    buildTextChanges(describeRange(s, 1, 2, typed), kTextInsertedDetail, typing);
    typeWith(s, 1, 0, 1, typed);
    setParagraphStyle(s, 1, 4);
    typing[0]->removeText();
    EXPECT_EQ(text(s), u"ab\rcd\ref");
    EXPECT_EQ(paragraphRunStyles(s), before);
    expectStoriesConsistent();
    changes.clear();
    typing.clear();
    destroyStory(s);
}

// Continued typing and forward deletion are recognised; anything else is not.
TEST_F(TextChangesTest, FollowsRecognisesTheNextEditOfTheSameRun) {
    Story* s = makeStory();
    Story* other = makeStory();
    typeWith(s, 1, 0, 0, u"abcdef");
    typeWith(other, 1, 0, 0, u"abcdef");
    const std::u16string one = u"x";
    auto insertion = [&](Story* at, int32_t p) {
        TextChangeList list;
        buildTextChanges(describeRange(at, p, 1, one), kTextInsertedDetail, list);
        typeWith(at, 1, 0, p, one);
        return std::move(list[0]);
    };
    auto deletion = [&](Story* at, int32_t p) {
        std::u16string kept;
        TextChangeList list;
        buildTextChanges(describeStored(at, p, 1, kept), kTextDeletedDetail, list);
        erase(at, p, 1);
        return std::move(list[0]);
    };
    auto first = insertion(s, 2);
    auto next = insertion(s, 3);
    auto apart = insertion(s, 5);
    auto elsewhere = insertion(other, 4);
    EXPECT_TRUE(first->follows(*next)) << "typing on";
    EXPECT_FALSE(next->follows(*apart)) << "typing elsewhere in the text";
    EXPECT_FALSE(next->follows(*elsewhere)) << "another text";
    auto gone = deletion(s, 1);
    auto goneNext = deletion(s, 1);
    auto goneBack = deletion(s, 0);
    EXPECT_TRUE(gone->follows(*goneNext)) << "forward deletion";
    EXPECT_FALSE(goneNext->follows(*goneBack)) << "a deletion before";
    EXPECT_FALSE(first->follows(*gone)) << "an insertion and a deletion";
    first.reset(), next.reset(), apart.reset(), elsewhere.reset(), gone.reset(), goneNext.reset(), goneBack.reset();
    destroyStory(other);
    destroyStory(s);
}

// Where a deletion is cut: each case types plain text and marker characters (a class per
// character, '.' plain) and names the pieces' starts in the order the list holds them.
TEST_F(TextChangesTest, ADeletionIsCutAtItsMarkers) {
    struct Case {
        std::u16string text;
        std::vector<uint32_t> classes;  // per character
        std::vector<int32_t> starts;
        const char* why;
    };
    const uint32_t o5 = kOpeningMarker5, c5 = kClosingMarker5, o6 = kOpeningMarker6, c6 = kClosingMarker6;
    const uint32_t other = 0x41, other2 = 0x21;
    const Case cases[] = {
        {u"abcdef", {0, 0, 0, 0, 0, 0}, {0}, "no marker: one change"},
        {u"ab<cd>", {0, 0, other, 0, 0, other2}, {0}, "markers of other codes after the start: one change"},
        {u"ab<cd>ef", {0, 0, o5, 0, 0, c5, 0, 0}, {6, 2, 0}, "a cutting pair: before, the pair, after"},
        {u"<ab>cd", {o6, 0, 0, c6, 0, 0}, {4, 0}, "a pair at the start opens no empty piece"},
        {u"<abcd", {other, 0, 0, 0, 0}, {1, 0}, "another marker at the start ends its own piece"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story* s = makeStory();
        for (size_t i = 0; i < c.text.size(); ++i)
            typeWith(s, 1, c.classes[i], int32_t(i), std::u16string_view(c.text).substr(i, 1));
        std::u16string kept;
        const int32_t n = s->characterCount();
        TextChangeList changes;
        buildTextChanges(describeStored(s, 0, n, kept), kTextDeletedDetail, changes);
        std::vector<int32_t> starts;
        int32_t total = 0;
        for (auto& change : changes) {
            starts.push_back(change->start());
            total += change->length();
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(total, n) << "the pieces cover the range";
        // Deleted piece by piece (last first) and put back in the other order.
        const auto before = characterRunFonts(s);
        for (auto& change : changes) change->removeText();
        EXPECT_EQ(s->characterCount(), 0);
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) (*it)->insertText(0);
        EXPECT_EQ(text(s), c.text);
        for (int32_t p = 0; p < n; ++p) {
            int32_t start;
            EXPECT_EQ(s->runClass(s->runAtPosition(p, &start)) & 0xFF, c.classes[size_t(p)]) << "position " << p;
        }
        expectStoriesConsistent();
        changes.clear();
        destroyStory(s);
    }
}

// A change outlives its story: it then does nothing.
TEST_F(TextChangesTest, AChangeWhoseStoryWentDoesNothing) {
    Story* s = makeStory();
    typeWith(s, 1, 0, 0, u"abc");
    std::u16string kept;
    TextChangeList changes;
    buildTextChanges(describeStored(s, 0, 2, kept), kTextDeletedDetail, changes);
    erase(s, 0, 2);
    destroyStory(s);
    EXPECT_EQ(tables->storyCount(), 1u) << "the change holds the story";
    changes.clear();
    EXPECT_EQ(tables->storyCount(), 0u) << "and gives it back";
}

// The text-edit record swaps the whole state of the story: text, runs, paragraphs and
// selection, at undo and again at redo.
TEST_F(TextChangesTest, TheTextEditRecordSwapsTheWholeStory) {
    Story* s = makeStory();
    typeWith(s, 1, 0, 0, u"ab\rcd");
    setParagraphStyle(s, 1, 2);
    tables->textBufferRegistry()->setSelection(s->buffer(), 1, 2, false);
    const auto fonts = characterRunFonts(s);
    const auto paragraphs = paragraphRunStyles(s);
    auto record = std::make_unique<TextEditRecord>(kTextEditUndoKind, 0);
    record->capture(s);
    erase(s, 0, s->characterCount());
    typeWith(s, 7, 0, 0, u"zz");
    const auto fontsAfter = characterRunFonts(s);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(record->applyUndo(0));
        EXPECT_EQ(text(s), u"ab\rcd");
        EXPECT_EQ(characterRunFonts(s), fonts);
        EXPECT_EQ(paragraphRunStyles(s), paragraphs);
        EXPECT_EQ(s->selectionStart(), 1);
        EXPECT_EQ(s->selectionEnd(), 2);
        expectStoriesConsistent();
        ASSERT_TRUE(record->applyRedo());
        EXPECT_EQ(text(s), u"zz");
        EXPECT_EQ(characterRunFonts(s), fontsAfter);
        expectStoriesConsistent();
    }
    // A story that cannot take the kept text back (each allocation failing in turn) stays
    // as it is, and the step stays to be tried again.
    int failures = 0;
    for (int64_t nth = 1; nth < 100; ++nth) {
        SCOPED_TRACE(nth);
        MemoryFailAllocation(nth, false);
        const bool done = record->applyUndo(0);
        const bool failed = MemoryAllocationRequests() >= nth;
        MemoryFailAllocation(0, false);
        expectStoriesConsistent();
        if (done) break;
        ++failures;
        EXPECT_TRUE(failed);
        EXPECT_EQ(text(s), u"zz");
        EXPECT_EQ(characterRunFonts(s), fontsAfter);
        EXPECT_TRUE(record->canUndo());
    }
    EXPECT_GT(failures, 0);
    EXPECT_EQ(text(s), u"ab\rcd");
    EXPECT_EQ(characterRunFonts(s), fonts);
    record.reset();
    EXPECT_EQ(tables->storyUseCount(s->ref()), 1) << "the hold was given back";
    destroyStory(s);
}

// The whole story comes back with its tab stops by content: the paragraph's record and
// its tab list were given up while the text was gone, and another list took the slot.
TEST_F(TextChangesTest, TheTextEditRecordBringsBackTabStopsWhoseListWasGivenUp) {
    FormatRecords& records = tables->formatRecords();
    Story* s = makeStory();
    typeWith(s, 1, 0, 0, u"ab\rcd");
    Handle three = HandleNewClear(kTabStopSize * 3);
    ParagraphFormatRecord r = records.paragraphRecord(s->paragraphRun(1).record);
    int32_t old = s->paragraphRun(1).record;
    s->paragraphRunRecord(1) = records.findOrAddParagraphFormat(r, three);
    records.releaseParagraphUses(&old, 1);
    paragraphRunCache() = {};
    const auto stopCounts = [&] {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < s->paragraphRunCount(); ++i) {
            const int16_t ref = records.paragraphRecord(s->paragraphRun(i).record).attributes.tabListRef;
            out.push_back(ref < 0 ? 0 : int32_t(records.tabLists().entry(ref).stopCount));
        }
        return out;
    };
    ASSERT_EQ(stopCounts(), (std::vector<int32_t>{0, 3}));
    auto record = std::make_unique<TextEditRecord>(kTextEditUndoKind, 0);
    record->capture(s);
    erase(s, 0, s->characterCount());
    records.releaseParagraphFormat(-1, 1);
    ASSERT_EQ(stopCounts(), (std::vector<int32_t>{0})) << "the list was given up";
    Handle five = HandleNewClear(kTabStopSize * 5);
    const int32_t other = records.findOrAddTabList(five);
    ASSERT_TRUE(record->applyUndo(0));
    EXPECT_EQ(text(s), u"ab\rcd");
    EXPECT_EQ(stopCounts(), (std::vector<int32_t>{0, 3}));
    expectStoriesConsistent();
    record.reset();
    if (other >= 0) records.releaseTabListEntry(other);
    destroyStory(s);
    HandleDisposeClear(&three);
    HandleDisposeClear(&five);
}

}  // namespace
