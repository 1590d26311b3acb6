// Deleting ranges with the hooks around them (and what a handler may leave), deletions that
// keep or take markers, and text cut, copied and pasted between two layouts through the
// clipboard document: styles, colours and paragraph formats mapped into the target,
// markers of balanced kinds completed in the copy, anchored items duplicated.
#include "text/tests/text_clipboard_fixture.h"
#include "text/tests/story_test_support.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_model.h"
#include "items/anchored_items.h"
#include "items/stacking_order.h"
#include "text/editing/text_box_chains.h"
#include "resources/colour_table_access.h"
#include "resources/resource_entries.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "modules/app_preferences.h"
#include "text/composition/recomposition_queue.h"
#include "text/tests/queued_change.h"
#include "text/editing/text_words.h"
#include "text/stories/format_records.h"
#include "text/stories/story_reasons.h"

namespace {

// Runs the deletion, copy and paste entries on text built by hand and compares text, markers,
// formats, caret and return codes with values written out here. The first tests mostly stay within
// one document; the later ones carry text from first to second, through a box of the scrap
// document that serves as a clipboard slot or by direct duplication. A slot's box has to be added
// before a copy names its number, and slot 1 is the first box added. Formats are compared by name,
// because ids belong to one document's lists.
constexpr uint32_t kA = 0x0A, kB = 0x0B;
// The kind stays as it is and the role is added as a class bit, so open(kA) and close(kA) both
// carry 0x0A and can be matched as a pair.
constexpr uint32_t open(uint32_t kind) { return kind | kClassOpeningMarker; }
constexpr uint32_t close(uint32_t kind) { return kind | kClassClosingMarker; }

class ClipboardTest : public ClipboardFixture {
protected:
    // The character is the same for each marker; what kind it is and whether it opens or closes
    // lies in the run class alone. A marker takes one position in the story.
    void mark(ItemObject* box, uint32_t runClass) { type(box, u"\u0004", runClass); }
};

// What the hook handlers of a deletion saw and do.
struct DeletionHooks {
    // Handlers are registered as plain function pointers that carry no object, so what they saw
    // and what they should change has to be static.
    static std::vector<std::string> seen;
    static std::function<void(RangeDeletionBlock&)> change;
    static int32_t before(void* block) {
        auto* b = static_cast<RangeDeletionBlock*>(block);
        // The range is noted before change runs, so the first entry is the range as the deletion
        // passed it, such as 366 1+2 for positions 1 to 3.
        seen.push_back("366 " + std::to_string(b->start) + "+" + std::to_string(b->length));
        if (change) change(*b);
        return 0;
    }
    static int32_t after(void* block) {
        auto* b = static_cast<RangeDeletionBlock*>(block);
        seen.push_back("367 " + std::to_string(b->start) + "+" + std::to_string(b->length));
        return 0;
    }
    // Construction empties both statics, so a test sets change after it has made the object. The
    // hook bus must be running by then.
    DeletionHooks() {
        seen.clear();
        change = nullptr;
        registerHookHandler(kHookDeletingRange, before, kHookModeInTurn, kHookPriorityFirst, nullptr);
        registerHookHandler(kHookDeletedRange, after, kHookModeInTurn, kHookPriorityFirst, nullptr);
    }
    // This lets go of the test's function but leaves the handlers registered; they go when the
    // hook bus is stopped.
    ~DeletionHooks() { change = nullptr; }
};
std::vector<std::string> DeletionHooks::seen;
std::function<void(RangeDeletionBlock&)> DeletionHooks::change;

TEST_F(ClipboardTest, RangeChecksOfTheDeletionEntries) {
    TextBoxItem* box = addTextBox(first, 1);
    type(box, u"abcdef");
    const Handle ref = story(box)->ref();
    struct Case {
        int32_t start, end, code;
    };
    // The text has 6 characters. A start outside 0 to 6 gives 5, and an end before the start or
    // past 6 gives 6. The start is judged first: 7..7 has both out of range and gives 5.
    for (const Case& c : {Case{-1, 2, 5}, Case{7, 7, 5}, Case{2, 1, 6}, Case{0, 7, 6}, Case{0, -1, 6}}) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        EXPECT_EQ(deleteStoryRange(ref, c.start, c.end, 1), c.code);
        EXPECT_EQ(apiDeleteStoryRange(ref, c.start, c.end), c.code);
        EXPECT_EQ(deleteBoxTextRange(box, c.start, c.end), c.code);
        // The 7 is there to be overwritten: finding 0 afterwards proves that a refused call still
        // writes its result.
        uint8_t deleted = 7;
        EXPECT_EQ(deleteTextRange(ref, c.start, c.end, 0, 0, &deleted), c.code);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleteStoryRange(Handle(), 0, 0, 1), kApiNoObject);
    // The range 0..1 is valid in this and the next two calls, so each code comes from the argument
    // at fault: 9 for the null result pointer, 7 for the fourth argument and 8 for the fifth.
    EXPECT_EQ(deleteTextRange(ref, 0, 1, 0, 0, nullptr), 9);
    uint8_t deleted = 0;
    EXPECT_EQ(deleteTextRange(ref, 0, 1, 3, 0, &deleted), 7);
    EXPECT_EQ(deleteTextRange(ref, 0, 1, 0, 2, &deleted), 8);
    // A box of another document than the current one is not the entry's.
    TextBoxItem* elsewhere = addTextBox(second, 2);
    type(elsewhere, u"xyz");
    EXPECT_EQ(deleteBoxTextRange(elsewhere, 0, 1), kApiNoObject);
    EXPECT_EQ(deleteBoxTextRange(nullptr, 0, 1), kApiNoObject);
    // The text is compared after all the refusals, so a call that returned its code but had
    // already deleted something would show here.
    EXPECT_EQ(textOf(box), u"abcdef");
    EXPECT_EQ(deleteBoxTextRange(box, 1, 3), 0);
    EXPECT_EQ(textOf(box), u"adef");
}

TEST_F(ClipboardTest, WhatAHandlerOfTheDeletionHookLeavesIsCheckedAgain) {
    struct Case {
        int32_t start, end;
        std::function<void(RangeDeletionBlock&)> change;
        std::u16string want;
        std::string after;
        const char* why;
    };
    // Each after string is the start and length that the second hook sees once the handler's
    // values are limited. With length 100 from position 1 of 6 characters, 5 are left to delete;
    // start 50 becomes 6 with length 0; start -3 becomes 0 and keeps the length 2, which leaves
    // cdef.
    const std::vector<Case> cases = {
        {1, 3, nullptr, u"adef", "367 1+2", "the range as given"},
        {2, 2, nullptr, u"abcdef", "367 2+0", "an empty range still raises both hooks"},
        {1, 3, [](RangeDeletionBlock& b) { b.length = -1; }, u"abcdef", "367 1+2", "a negative length deletes nothing; the after hook has the range as it was"},
        {1, 3, [](RangeDeletionBlock& b) { b.cancel = 1; }, u"abcdef", "367 1+2", "cancelled"},
        {1, 3, [](RangeDeletionBlock& b) { b.length = 100; }, u"a", "367 1+5", "a length past the end stops at the end"},
        {1, 3, [](RangeDeletionBlock& b) { b.start = 50; }, u"abcdef", "367 6+0", "a start past the end deletes nothing"},
        {1, 3, [](RangeDeletionBlock& b) { b.start = -3; }, u"cdef", "367 0+2", "a negative start is the text's start"},
    };
    // Both entries go through the same table, so the rules for what a handler leaves behind have
    // to agree between them.
    for (bool whole : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(whole ? "deleteTextRange: " : "deleteStoryRange: ") + c.why);
            TextBoxItem* box = addTextBox(first, 10);
            type(box, u"abcdef");
            DeletionHooks hooks;
            DeletionHooks::change = c.change;
            uint8_t deleted = 0;
            const int32_t code = whole ? deleteTextRange(story(box)->ref(), c.start, c.end, 0, 0, &deleted)
                                       : deleteStoryRange(story(box)->ref(), c.start, c.end, 1);
            EXPECT_EQ(code, 0);
            EXPECT_EQ(textOf(box), c.want);
            // An ASSERT is needed here, as the next line reads the second entry and must not run
            // with fewer than two.
            ASSERT_EQ(DeletionHooks::seen.size(), 2u);
            EXPECT_EQ(DeletionHooks::seen[1], c.after);
            // Restarting the bus drops this pass's handlers. If they stayed, the next pass would
            // have each handler twice and record four entries instead of two.
            stopHookBus();
            startHookBus();
        }
    }
    // Without notify no hook is raised.
    TextBoxItem* box = addTextBox(first, 11);
    type(box, u"abcdef");
    DeletionHooks hooks;
    EXPECT_EQ(deleteStoryRange(story(box)->ref(), 0, 2, 0), 0);
    // The handlers are registered at this point, so an empty list means that the last argument of
    // 0 kept both hooks from being raised.
    EXPECT_TRUE(DeletionHooks::seen.empty());
    EXPECT_EQ(textOf(box), u"cdef");
}

// A deletion drops the composed lines of the boxes along lines and paths before their
// positions go, and queues the chain for recomposition; a deletion of nothing leaves both.
TEST_F(ClipboardTest, ADeletionResetsTheBoxesAlongPathsAndQueuesTheChain) {
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "deleteTextRange" : "deleteStoryRange");
        TextBoxItem* line = addTextBox(first, 20);
        type(line, u"abcdef");
        const Handle ref = story(line)->ref();
        TextBoxItem* rectangle = addTextBox(first, 21);
        // addTextBox gave the rectangle a story of its own. It is let go before the box is linked
        // to the line's story, so that both boxes show one text.
        tablesOf(first)->detachStory(story(rectangle)->ref(), kReasonBoxChain, rectangle);
        tablesOf(first)->linkItem(rectangle, ref);
        line->shapeCode = 1;
        rectangle->shapeCode = 5;
        // The chain is linked by hand in both directions.
        line->nextBox = rectangle, rectangle->previousBox = line;
        // One blank line record in each box is enough to tell from lineCount whether the deletion
        // dropped the composed lines.
        for (TextBoxItem* b : {line, rectangle}) b->lines.appendLine(LineRecord{});
        while (isRecompositionPending(line)) removePendingRecomposition(line);
        auto remove = [&](int32_t from, int32_t to) {
            uint8_t deleted = 0;
            return whole ? deleteTextRange(ref, from, to, 0, 0, &deleted) : deleteStoryRange(ref, from, to, 1);
        };

        // The empty range comes first, while the line records and the emptied queue are still
        // untouched, so the same boxes serve for the real deletion after it.
        ASSERT_EQ(remove(2, 2), 0);
        EXPECT_EQ(line->lines.lineCount(), 1) << "nothing deleted";
        EXPECT_FALSE(isRecompositionPending(line));

        ASSERT_EQ(remove(1, 3), 0);
        EXPECT_EQ(textOf(line), u"adef");
        EXPECT_EQ(line->lines.lineCount(), 0) << "the box along a line";
        EXPECT_EQ(rectangle->lines.lineCount(), 1) << "a rectangular box keeps its lines until composed";
        ASSERT_TRUE(isRecompositionPending(line)) << "the chain is composed again";
        // takeQueued removes the entry it returns, and the check that nothing is pending
        // afterwards shows that the deletion queued the chain once.
        const RecompositionEntry queued = takeQueued(line);
        EXPECT_EQ(queued.kind, 2) << "the whole text";
        EXPECT_FALSE(isRecompositionPending(line));
        // The links made by hand are taken apart again before the next pass builds its own pair of
        // boxes.
        line->nextBox = rectangle->previousBox = nullptr;
    }
}

TEST_F(ClipboardTest, DeletingKeepsOrTakesTheMarkersWhosePartnersLieOutside) {
    // 0 a, 1 <A, 2 b, 3 <B, 4 c, 5 >A, 6 d, 7 >B, 8 e: A and B overlap.
    auto build = [&](int32_t id) {
        TextBoxItem* box = addTextBox(first, id);
        type(box, u"a");
        mark(box, open(kA));
        type(box, u"b");
        mark(box, open(kB));
        type(box, u"c");
        mark(box, close(kA));
        type(box, u"d");
        mark(box, close(kB));
        type(box, u"e");
        return box;
    };
    TextBoxItem* kept = build(1);
    uint8_t deleted = 0;
    // Range 2..6 holds b, B's opening marker, c and A's closing marker, and the partners of both
    // markers lie outside. With 1 as the fifth argument the markers stay and b and c go, which
    // leaves a<><d>e.
    ASSERT_EQ(deleteTextRange(story(kept)->ref(), 2, 6, 0, 1, &deleted), 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(shown(kept), "a<><d>e") << "A's closing marker before B's opening one: both stay paired";
    EXPECT_EQ(story(kept)->selectionStart(), 3) << "the caret after the closing, outside both ranges";
    EXPECT_EQ(story(kept)->selectionEnd(), 3);

    TextBoxItem* taken = build(2);
    // With 0 the markers in the range go and take their partners at 1 and 7 along. The caret would
    // be at 2, but A's opening marker before it is gone, so it ends at 1.
    ASSERT_EQ(deleteTextRange(story(taken)->ref(), 2, 6, 0, 0, &deleted), 0);
    EXPECT_EQ(shown(taken), "ade") << "each marker goes with its partner";
    EXPECT_EQ(story(taken)->selectionStart(), 1) << "the caret where the text went, after A's opening marker went too";

    TextBoxItem* inside = build(3);
    // Range 1..6 holds both of A's markers, so keeping applies to B's opening marker alone, whose
    // partner at 7 is outside.
    ASSERT_EQ(deleteTextRange(story(inside)->ref(), 1, 6, 0, 1, &deleted), 0);
    EXPECT_EQ(shown(inside), "a<d>e") << "A lies inside and goes with the text; B's opening stays";
}

class CrossDocumentTest : public ClipboardTest {
protected:
    Resources resources(DocumentIndex index) {
        return {record(index).model->resourceTables, record(index).model->colourTable};
    }
    // (style name, colour name) of each character, and the paragraph style names.
    std::vector<std::string> characterFormats(ItemObject* box, DocumentIndex index) {
        Resources r = resources(index);
        std::vector<std::string> out;
        Story* s = story(box);
        // The story is read run by run, and each entry is written as length, style and colour, for
        // example 5 Note/Gold. A style id of 0 or less names no style in the list and is written
        // as the number.
        for (int32_t i = 0; i < s->characterRunCount(); ++i) {
            CharacterFormatRecord f;
            s->characterFormatOfRun(i, &f);
            const std::string style = f.styleId > 0 ? r.characterStyleName(f.styleId) : std::to_string(f.styleId);
            out.push_back(std::to_string(s->characterRun(i).length) + " " + style + "/" +
                          r.colourName(f.attributes.colourId));
        }
        return out;
    }
    std::vector<std::string> paragraphFormats(ItemObject* box, DocumentIndex index) {
        Resources r = resources(index);
        std::vector<std::string> out;
        Story* s = story(box);
        for (int32_t i = 0; i < s->paragraphRunCount(); ++i) {
            const StoryRun run = s->paragraphRun(i);
            // A run holds the number of its paragraph record, so the style is found in two steps:
            // the record from the story's own tables, then the name from the document's style
            // list.
            out.push_back(std::to_string(run.length) + " " +
                          r.paragraphStyleName(s->tables()->formatRecords().paragraphRecord(run.record).styleId));
        }
        return out;
    }
    void typeStyled(ItemObject* box, std::u16string_view text, int32_t style, int16_t colour) {
        Story* s = story(box);
        s->setCharacterStyleId(style);
        // The colour is written after the style, so the text gets the colour passed in, whatever
        // setting the style does to the typing attributes.
        s->typingAttributes().colourId = colour;
        type(box, text);
    }
};

TEST_F(CrossDocumentTest, CutAndPasteBringsStylesAndColoursIntoTheTarget) {
    Resources from = resources(first), to = resources(second);
    ASSERT_NE(from.tables, nullptr);
    ASSERT_NE(from.colours, nullptr);
    const int16_t gold = from.colour("Gold", {0xFFFF, 0xC000, 0});
    // Colour 1 is named Black in both documents, as the expected formats below show, so it is used
    // without being added.
    const int16_t black = 1;
    const int32_t emphasis = from.characterStyle("Emphasis");
    const int32_t note = from.characterStyle("Note", gold);
    const int32_t body = from.paragraphStyle("Body");
    // The target has its own Emphasis, which wins; Note, Body and Gold are new to it.
    const int32_t targetEmphasis = to.characterStyle("Emphasis");
    // Filler takes a place in the target's list, so that a style id carried over from the source
    // without mapping does not happen to fit.
    to.characterStyle("Filler");

    TextBoxItem* source = addTextBox(first, 1);
    typeStyled(source, u"Hello ", 0, black);
    typeStyled(source, u"brave", emphasis, black);
    typeStyled(source, u" new\r", note, gold);
    typeStyled(source, u"world", 0, black);
    Story* s = story(source);
    int32_t run = 0;
    s->readRunAt(0, &run);
    {
        // p is a copy of the record. Other runs may share the record itself, so the style is
        // changed in the copy and the run is then pointed at a record that matches it.
        ParagraphFormatRecord p = s->tables()->formatRecords().paragraphRecord(s->paragraphRun(0).record);
        p.styleId = body;
        const int32_t old = s->paragraphRun(0).record;
        s->paragraphRunRecord(0) = s->tables()->formatRecords().findOrAddParagraphFormat(p, Handle());
        // The run no longer names the old record, so one use of it is given back. Its number was
        // saved above because the run's field has been overwritten by now.
        s->tables()->formatRecords().releaseParagraphUses(const_cast<int32_t*>(&old), 1);
    }
    TextBoxItem* slot = addTextBox(scrapDocumentIndex, 50);
    (void)slot;
    ASSERT_EQ(clipboardSlotBox(1), slot);

    // Cut: the selection goes to slot 1 and leaves the source.
    select(source, 0, 16);
    // False means that the cut was carried out; the 1 is the clipboard slot that receives the
    // text.
    EXPECT_FALSE(deleteSelectedText(source, 1));
    EXPECT_EQ(textOf(source), u"world");
    EXPECT_EQ(textOf(slot), u"Hello brave new\r");
    EXPECT_EQ(story(source)->selectionStart(), 0);

    TextBoxItem* target = addTextBox(second, 2);
    typeStyled(target, u"[]", 0, black);
    select(target, 1, 1);
    ASSERT_EQ(pasteText(target, 1, 1, nullptr), 0) << "check only";
    EXPECT_EQ(textOf(target), u"[]");
    ASSERT_EQ(pasteText(target, 1, 0, nullptr), 0);
    EXPECT_EQ(textOf(target), u"[Hello brave new\r]");
    // The caret was at 1 and 16 characters came in, which makes 17.
    EXPECT_EQ(story(target)->selectionStart(), 17) << "the caret after the pasted text";

    // The first run has 7 characters because the bracket typed in the target and the pasted Hello
    // with its space have the same format and join into one run. The closing bracket is the last
    // run.
    const std::vector<std::string> want = {"7 0/Black", "5 Emphasis/Black", "5 Note/Gold", "1 0/Black"};
    EXPECT_EQ(characterFormats(target, second), want);
    EXPECT_EQ(paragraphFormats(target, second)[0], "17 Body") << "the pasted paragraph end brings its style";
    // Emphasis is the target's own; Note came over once.
    CharacterFormatRecord f;
    story(target)->characterFormatOfRun(1, &f);
    EXPECT_EQ(f.styleId, targetEmphasis);
    // Names are counted rather than looked up once, since a second Note in the list would still
    // let the format comparison above succeed.
    int notes = 0;
    for (int32_t i = 0; i < to.tables->characterStyles.end(); ++i)
        notes += to.tables->characterStyles.resourceAtIndex(i)->name() == std::string("Note");
    EXPECT_EQ(notes, 1);
    // Pasting the same slot again maps through the target's copies, adding nothing.
    const int32_t styles = to.tables->characterStyles.end();
    // This paste goes to the very start, so the expected text is a second copy in front of the
    // first bracket.
    select(target, 0, 0);
    ASSERT_EQ(pasteText(target, 1, 0, nullptr), 0);
    EXPECT_EQ(to.tables->characterStyles.end(), styles);
    EXPECT_EQ(textOf(target), u"Hello brave new\r[Hello brave new\r]");
}

// A story copied into another document's tables with no box: its runs take the target's
// styles and colours (found by name or brought over) and the paragraph end its style; an
// empty text gives an empty story; a text with an anchored item is not copied, and no
// story is left behind.
TEST_F(CrossDocumentTest, AStoryCopiedIntoOtherTablesWithoutABoxBringsItsResources) {
    Resources from = resources(first), to = resources(second);
    const int16_t gold = from.colour("Gold", {0xFFFF, 0xC000, 0});
    const int32_t note = from.characterStyle("Note", gold);
    const int32_t body = from.paragraphStyle("Body");
    to.characterStyle("Filler");
    TextBoxItem* source = addTextBox(first, 1);
    typeStyled(source, u"Plain ", 0, 1);
    typeStyled(source, u"note\r", note, gold);
    Story* s = story(source);
    {
        ParagraphFormatRecord p = s->tables()->formatRecords().paragraphRecord(s->paragraphRun(0).record);
        p.styleId = body;
        const int32_t old = s->paragraphRun(0).record;
        s->paragraphRunRecord(0) = s->tables()->formatRecords().findOrAddParagraphFormat(p, Handle());
        s->tables()->formatRecords().releaseParagraphUses(const_cast<int32_t*>(&old), 1);
    }
    TextAttributeTables* tables = tablesOf(second);
    auto formats = [&](const Story* story) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < story->characterRunCount(); ++i) {
            CharacterFormatRecord f;
            story->characterFormatOfRun(i, &f);
            const std::string style = f.styleId > 0 ? to.characterStyleName(f.styleId) : std::to_string(f.styleId);
            out.push_back(std::to_string(story->characterRun(i).length) + " " + style + "/" +
                          to.colourName(f.attributes.colourId));
        }
        // The style of the first paragraph run is added as the last entry, so one list compares
        // characters and paragraph together.
        const StoryRun run = story->paragraphRun(0);
        out.push_back(to.paragraphStyleName(tables->formatRecords().paragraphRecord(run.record).styleId));
        return out;
    };

    // The reason passed here is what holds the new story, as no box shows it. The caller has to
    // detach it with the same reason when done.
    const Handle made = copyStoryIntoTables(s, tables, kReasonTemporaryHold);
    ASSERT_TRUE(made);
    Story* copy = storyOf(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->tables(), tables);
    EXPECT_EQ(textOf(source), u"Plain note\r");
    std::u16string copied(static_cast<size_t>(copy->characterCount()), u' ');
    copy->copyCharacters(0, copy->characterCount(), reinterpret_cast<uint16_t*>(copied.data()));
    EXPECT_EQ(copied, u"Plain note\r");
    const std::vector<std::string> want = {"6 0/Black", "5 Note/Gold", "Body"};
    EXPECT_EQ(formats(copy), want);
    expectStoriesConsistent(*tables);
    tables->detachStory(made, kReasonTemporaryHold, nullptr);

    TextBoxItem* empty = addTextBox(first, 2);
    // An empty source still returns a handle, to a story of 0 characters, so callers can tell it
    // from the null that a refused copy gives.
    const Handle blank = copyStoryIntoTables(story(empty), tables, kReasonTemporaryHold);
    ASSERT_TRUE(blank);
    EXPECT_EQ(storyOf(blank)->characterCount(), 0);
    tables->detachStory(blank, kReasonTemporaryHold, nullptr);

    TextBoxItem* anchored = addTextBox(first, 3);
    type(anchored, u"a");
    anchorPicture(anchored, 5, 4);
    // The count is taken before the refused copy and compared after it, which would reveal a story
    // that was created and then left in the tables.
    const size_t stories = tables->storyUses().size();
    EXPECT_FALSE(copyStoryIntoTables(story(anchored), tables, kReasonTemporaryHold));
    EXPECT_EQ(tables->storyUses().size(), stories);
    expectStoriesConsistent(*tables);
}

// A text duplicated into another document takes the source's typing state with its ids
// mapped there: typing into the copy uses the target's colour and styles of the same
// names, not whatever the source's ids name in the target's lists.
TEST_F(CrossDocumentTest, DuplicatedTextTypesWithTheTargetsResources) {
    Resources from = resources(first), to = resources(second);
    // The fillers are added to the target before anything is copied, so an id taken over unmapped
    // may name a filler there and the name checks would catch it.
    to.colour("Filler colour", {0, 0, 0xFFFF});
    to.characterStyle("Filler");
    to.paragraphStyle("Filler paragraph");
    const int16_t gold = from.colour("Gold", {0xFFFF, 0xC000, 0});
    const int32_t note = from.characterStyle("Note", gold);
    const int32_t body = from.paragraphStyle("Body");
    struct Entry {
        const char* name;
        std::function<Story*(ItemObject*, ItemObject*)> copy;
    };
    // The entries return different things, so each is wrapped to give the copied story or null.
    // The first two return 0 for success and leave the copy in the other box; the third returns a
    // handle and does not use that box.
    const Entry entries[] = {
        {"copyBoxText", [&](ItemObject* a, ItemObject* b) { return copyBoxText(first, a, second, b, 1, 0) ? nullptr : story(b); }},
        {"copyStoryAcrossDocuments", [&](ItemObject* a, ItemObject* b) { return copyStoryAcrossDocuments(a, b) ? nullptr : story(b); }},
        {"copyStoryIntoTables", [&](ItemObject* a, ItemObject*) {
             return storyOf(copyStoryIntoTables(story(a), tablesOf(second), kReasonTemporaryHold));
         }},
    };
    int32_t id = 1;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        TextBoxItem* box = addTextBox(first, id++);
        type(box, u"text");
        Story* s = story(box);
        // These are set after the text was typed, so no run carries them. They can reach the copy
        // through the typing state alone.
        s->typingAttributes().colourId = gold;
        s->setCharacterStyleId(note);
        s->setParagraphStyleId(body);
        TextBoxItem* other = addTextBox(second, id++);
        Story* copy = e.copy(box, other);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(to.colourName(copy->typingAttributes().colourId), "Gold");
        EXPECT_EQ(to.characterStyleName(copy->characterStyleId()), "Note");
        EXPECT_EQ(to.paragraphStyleName(copy->paragraphStyleId()), "Body");
        // A copy that is not the box's own story is kept by its temporary hold, which has to be
        // released here. The other two belong to the box.
        if (copy != story(other)) tablesOf(second)->detachStory(copy->ref(), kReasonTemporaryHold, nullptr);
    }
}

TEST_F(CrossDocumentTest, CopiesCompleteTheMarkersOfBalancedKindsThatTheRangeCuts) {
    // 0 a, 1 <A, 2 b, 3 c, 4 >A, 5 d, and B's opening marker at 6 with no partner in range.
    TextBoxItem* source = addTextBox(first, 1);
    type(source, u"a");
    mark(source, open(kA));
    type(source, u"bc");
    mark(source, close(kA));
    type(source, u"d");
    addTextBox(scrapDocumentIndex, 50);
    struct Case {
        int32_t start, end;
        bool balanced;
        std::string want;
        const char* why;
    };
    // Positions are those of a<bc>d, with A's markers at 1 and 4. Range 3..6 holds c, the closing
    // marker and d, so an opening marker is put in front and the copy is <c>d.
    const std::vector<Case> cases = {
        {2, 4, true, "<bc>", "both halves added around a range inside the pair"},
        {0, 3, true, "a<b>", "a pair that ends after the range is closed at the copy's end"},
        {3, 6, true, "<c>d", "a pair that starts before the range is opened at the copy's start"},
        {0, 6, true, "a<bc>d", "a whole pair is copied as it is"},
        {2, 4, false, "bc", "kinds that are not balanced stay cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Registered kinds outlast a case, and the last case needs A to be unregistered, so the
        // list is emptied at the start of each pass.
        markerKinds() = {};
        if (c.balanced) {
            ASSERT_TRUE(registerBalancedMarkerKind(open(kA)));
        }
        select(source, c.start, c.end);
        ASSERT_FALSE(copyTextToBox(source, 1, false, false, nullptr, 1, 0, true));
        EXPECT_EQ(shown(clipboardSlotBox(1)), c.want);
        // There are no anchors in these copies, so each sign of the expected string is one
        // position and its size is where the caret should stand.
        EXPECT_EQ(story(clipboardSlotBox(1))->selectionStart(), int32_t(c.want.size()));
    }
    EXPECT_EQ(shown(source), "a<bc>d") << "the source is left as it was";
}

TEST_F(CrossDocumentTest, AnchoredItemsAreDuplicatedAndRefusedPastesChangeNothing) {
    TextBoxItem* source = addTextBox(first, 1);
    type(source, u"x");
    PictureBoxItem* picture = anchorPicture(source, 5, 2);
    type(source, u"y");
    ASSERT_EQ(shown(source), "x@y");
    TextBoxItem* slot = addTextBox(scrapDocumentIndex, 50);
    // x, the three characters of the anchor and y make 5, so the whole text is selected.
    select(source, 0, 5);
    ASSERT_FALSE(copyTextToBox(source, 1, false, false, nullptr, 1, 0, true));
    EXPECT_EQ(shown(slot), "x@y");
    // The anchor follows x and therefore starts at position 1, in the slot as in the source.
    ItemObject* copied = findAnchoredItemAt(story(slot), 1, slot);
    ASSERT_NE(copied, nullptr) << "a new anchored item in the clipboard document";
    EXPECT_NE(copied, picture);
    EXPECT_EQ(copied->kind, picture->kind);
    EXPECT_EQ(copied->documentId, record(scrapDocumentIndex).documentId);
    EXPECT_EQ(slot->anchoredCount, 1);
    // The next copy into the slot takes the place of this one, anchored items and all.
    ASSERT_FALSE(copyTextToBox(source, 1, false, false, nullptr, 1, 0, true));
    EXPECT_EQ(slot->anchoredCount, 1);
    int32_t scrapItems = 0;
    for (ItemObject* at = spreadOfItem(slot) ? static_cast<SpreadRecord*>(spreadOfItem(slot))->firstItem : nullptr; at;
         at = at->next)
        ++scrapItems;
    EXPECT_EQ(scrapItems, 2) << "the box and one anchored picture";
    // The item found before belonged to the copy that has been replaced, so the pointer is fetched
    // again instead of being used further.
    copied = findAnchoredItemAt(story(slot), 1, slot);
    ASSERT_NE(copied, nullptr);

    TextBoxItem* target = addTextBox(second, 3);
    ASSERT_EQ(pasteText(target, 1, 0, nullptr), 0);
    EXPECT_EQ(shown(target), "x@y");
    ItemObject* pasted = findAnchoredItemAt(story(target), 1, target);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->documentId, record(second).documentId);
    EXPECT_EQ(target->anchoredCount, 1);
    EXPECT_EQ(picture->anchorNumber, 5) << "the source's item stays";

    // Text with anchored items cannot go into a story that something else holds too.
    TextBoxItem* shared = addTextBox(second, 4);
    // A second hold without a box is enough to make the story count as shared.
    tablesOf(second)->attachStory(story(shared)->ref(), kReasonSharedContent, nullptr);
    // The refusals below raise alerts; the responder answers each with 1 so that the test runs on
    // without a user.
    AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    EXPECT_EQ(pasteText(shared, 1, 0, nullptr), kApiStorageFailure);
    EXPECT_EQ(AlertLog().back().alertId, kAlertPasteAnchoredIntoSharedStory);
    EXPECT_EQ(textOf(shared), u"");
    tablesOf(second)->detachStory(story(shared)->ref(), kReasonSharedContent, nullptr);

    // Nor into a chain that holds the registered text box of its page.
    TextBoxItem* registered = addTextBox(second, 5);
    const int32_t page = static_cast<SpreadRecord*>(spreadOfItem(registered))->firstPageNumber;
    ASSERT_TRUE(registerPageTextBox(record(second), page, registered));
    // The third argument asks for the check alone, and the refusal comes already there.
    EXPECT_EQ(pasteText(registered, 1, 1, nullptr), kApiStorageFailure);
    EXPECT_EQ(AlertLog().back().alertId, kAlertPasteIntoRegisteredChain);
    EXPECT_EQ(textOf(registered), u"");
}

TEST_F(CrossDocumentTest, LongSelectionsAndTheSystemClipboard) {
    TextBoxItem* source = addTextBox(first, 1);
    std::u16string text;
    // A paragraph end stands at 996 and every 997 characters after it, which makes 9 in 9000. The
    // period differs from the alphabet's 26, so the paragraphs do not all start with the same
    // letter.
    for (int i = 0; i < 9000; ++i) text += char16_t(i % 997 == 996 ? u'\r' : u'a' + i % 26);
    type(source, text.substr(0, 5000));
    // The font size changes at 5000, so the source has a format boundary inside the long text that
    // the copy has to reproduce.
    story(source)->typingAttributes().fontSize = 0x20000;
    type(source, text.substr(5000));
    mark(source, kClassObject | kB);
    TextBoxItem* slot = addTextBox(scrapDocumentIndex, 50);
    addTextBox(scrapDocumentIndex, 51);
    // The point marker adds one position to the 9000 typed, so the selection ends at 9001.
    select(source, 0, 9001);
    ASSERT_FALSE(copyTextToBox(source, 2, false, false, nullptr, 1, 0, true));
    EXPECT_EQ(textOf(clipboardSlotBox(2)), textOf(source)) << "copied whole, piece by piece";
    EXPECT_EQ(textOf(slot), u"") << "other slots keep what they hold";
    // Equal run counts show that the joins between the copied pieces did not leave extra runs
    // behind.
    EXPECT_EQ(story(clipboardSlotBox(2))->characterRunCount(), story(source)->characterRunCount());
    ASSERT_TRUE(IsClipboardFormatAvailable(kClipUnicodeText));
    const char16_t* plain = HandleAs<char16_t>(GetClipboardData(kClipUnicodeText));
    std::u16string expected;
    // Each carriage return becomes two characters, so the 9000 typed characters are expected as
    // 9009 on the system clipboard.
    for (char16_t c : text) expected += c == u'\r' ? std::u16string(u"\r\n") : std::u16string(1, c);
    EXPECT_EQ(std::u16string(plain), expected) << "plain text, the point marker left out";
}

// Both duplications of a box's text into another document: the anchor run copied after
// the first run must not take over that run's record, and every record keeps one use for
// each run naming it while the copy is typed into and let go.
TEST_F(CrossDocumentTest, DuplicatingTextWithAnAnchorKeepsTheFormatOfTheRunBeforeIt) {
    const std::vector<std::pair<const char*, std::function<int32_t(ItemObject*, ItemObject*)>>> entries = {
        {"copyBoxText, no seed records", [&](ItemObject* a, ItemObject* b) { return copyBoxText(first, a, second, b, 1, 0); }},
        {"copyStoryAcrossDocuments, seeded", [](ItemObject* a, ItemObject* b) { return copyStoryAcrossDocuments(a, b); }},
    };
    int32_t id = 1;
    for (const auto& [name, duplicate] : entries) {
        SCOPED_TRACE(name);
        TextBoxItem* box = addTextBox(first, id++);
        story(box)->typingAttributes().fontSize = 0x90000;
        type(box, u"ab");
        // The anchor is typed while the size of ab is still set, so the first two runs have equal
        // attributes and differ in their class alone.
        anchorPicture(box, 5, id++);
        story(box)->typingAttributes().fontSize = 0x70000;
        type(box, u"c");
        ASSERT_EQ(shown(box), "ab@c");
        TextBoxItem* other = addTextBox(second, id++);
        ASSERT_EQ(duplicate(box, other), 0);
        ASSERT_EQ(shown(other), "ab@c");
        Story* s = story(other);
        std::vector<std::pair<int32_t, int32_t>> runs;  // (font size, length)
        for (int32_t i = 0; i < s->characterRunCount(); ++i) {
            CharacterFormatRecord f;
            ASSERT_TRUE(s->characterFormatOfRun(i, &f));
            // The class is checked for each run: the anchor class must be on the middle run and
            // must not have spread to its neighbours.
            EXPECT_EQ(s->runClass(i), i == 1 ? kRunClassAnchoredItem : 0u) << "run " << i;
            runs.push_back({f.attributes.fontSize, s->characterRun(i).length});
        }
        const std::vector<std::pair<int32_t, int32_t>> want = {{0x90000, 2}, {0x90000, 3}, {0x70000, 1}};
        EXPECT_EQ(runs, want);
        for (DocumentIndex index : {first, second}) expectStoriesConsistent(*tablesOf(index));
        // Typing at the front in a size that the copy does not yet have brings in another format
        // record, and the use counts have to agree after that too.
        s->typingAttributes().fontSize = 0x50000;
        s->insertText(0, 1, reinterpret_cast<const uint16_t*>(u"x"));
        expectStoriesConsistent(*tablesOf(second));
        // Giving the box a new story releases the copy, so the check that follows would find uses
        // that were not returned.
        ASSERT_EQ(createStoryForBox(other, 1), 0) << "the copy let go";
        expectStoriesConsistent(*tablesOf(second));
    }
}

TEST_F(CrossDocumentTest, DuplicatingABoxsTextGivesTheOtherBoxAStoryOfItsOwn) {
    TextBoxItem* box = addTextBox(first, 1);
    type(box, u"abc\rdef");
    select(box, 5, 6);
    TextBoxItem* other = addTextBox(second, 2);
    type(other, u"old");
    const StoryRef before = story(other)->ref();
    struct Case {
        DocumentIndex a;
        ItemObject* box;
        DocumentIndex b;
        ItemObject* other;
        int32_t code;
    };
    // Each case spoils one argument: no source box gives 5, a source outside the document named
    // gives 4, no target gives 7 and a target outside its document gives 6.
    for (const Case& c : {Case{first, nullptr, second, other, 5}, Case{second, box, second, other, 4},
                          Case{first, box, second, nullptr, 7}, Case{first, box, first, other, 6}})
        EXPECT_EQ(copyBoxText(c.a, c.box, c.b, c.other, 1, 0), c.code);
    EXPECT_EQ(textOf(other), u"old");

    struct First {
        static int32_t handler(void* block) {
            // The handler moves the start of the copy to position 2, so abc, a paragraph end and
            // def are copied from c onwards. The selection start of 5 becomes 5 - 2 = 3.
            static_cast<BoxTextDuplicateBlock*>(block)->first = 2;
            return 0;
        }
    };
    registerHookHandler(kHookDuplicatingBoxText, First::handler, kHookModeInTurn, kHookPriorityFirst, nullptr);
    ASSERT_EQ(copyBoxText(first, box, second, other, 1, 0), 0);
    EXPECT_EQ(textOf(other), u"c\rdef") << "from the position the hook gave";
    // A different handle shows that the box received a new story, not that its old one was filled
    // with other text.
    EXPECT_NE(story(other)->ref().ref(), before.ref());
    EXPECT_EQ(story(other)->tables(), tablesOf(second));
    EXPECT_EQ(story(other)->selectionStart(), 3) << "the selection moves back by the first position";
    EXPECT_EQ(textOf(box), u"abc\rdef");
}

}  // namespace

namespace {

TEST_F(CrossDocumentTest, ACutAndAPasteAreEachOneStepOfTheirDocumentsHistory) {
    auto history = [&](DocumentIndex index) -> LinkedUndoHistory& {
        return *static_cast<LinkedUndoHistory*>(record(index).undoHistory);
    };
    TextBoxItem* source = addTextBox(first, 1);
    type(source, u"one two\rthree");
    TextBoxItem* target = addTextBox(second, 2);
    type(target, u"[]");
    addTextBox(scrapDocumentIndex, 50);
    // The typing above is dropped from the histories, so that undoing one step below concerns the
    // cut or the paste and nothing before it.
    clearUndoAndHistory();

    // The text has 13 characters, so 4..13 runs from two to the end, across the paragraph end.
    select(source, 4, 13);
    ASSERT_FALSE(deleteSelectedText(source, 1));
    EXPECT_EQ(textOf(source), u"one ");
    // The paste is made in the target's window.
    switchToDocumentIndex(second);
    select(target, 1, 1);
    ASSERT_EQ(pasteText(target, 1, 0, nullptr), 0);
    EXPECT_EQ(textOf(target), u"[two\rthree]");

    ASSERT_TRUE(history(second).undoSteps(1, 1));
    EXPECT_EQ(textOf(target), u"[]") << "the paste is one step";
    ASSERT_TRUE(history(second).redoSteps(1));
    EXPECT_EQ(textOf(target), u"[two\rthree]");
    // Each document has a history of its own, so the first one is made current before its cut is
    // undone.
    switchToDocumentIndex(first);
    ASSERT_TRUE(history(first).undoSteps(1, 1));
    EXPECT_EQ(textOf(source), u"one two\rthree") << "the cut is one step";
    EXPECT_EQ(textOf(clipboardSlotBox(1)), u"two\rthree") << "the clipboard keeps its copy";
}

}  // namespace

namespace {

TEST_F(CrossDocumentTest, AWordCopiedAsAWordIsPastedWithASpaceBetweenWords) {
    Handle saved = appPreferences();
    // The test works on a cleared block of its own in which the smart space bit is then set, so
    // the outcome does not depend on the preferences in use.
    Handle preferences = HandleNewClear(kAppPreferencesSize);
    setAppPreferences(preferences);
    (*preferences)[kPrefSmartSpaceByte] = kPrefSmartSpaceBit;
    TextBoxItem* source = addTextBox(first, 1);
    type(source, u"a word here");
    addTextBox(scrapDocumentIndex, 50);
    TextBoxItem* target = addTextBox(second, 2);
    type(target, u"one two");
    struct Case {
        bool asWord;
        int32_t at;
        std::u16string want;
    };
    // At 3 the caret follows one, and the space is needed before the word; at 4 it stands before
    // two, and the space is needed after it. Both give one word two, while the copy without the
    // flag gets no space.
    for (const Case& c : {Case{true, 3, u"one word two"}, Case{true, 4, u"one word two"}, Case{false, 3, u"oneword two"}}) {
        SCOPED_TRACE(c.at);
        select(source, 2, 6);
        // The flag is set or cleared outright in each pass, since the same story is used again and
        // could still have it from the pass before.
        story(source)->flags = uint8_t(c.asWord ? story(source)->flags | kStoryFlagPendingSmartSpace
                                                : story(source)->flags & ~kStoryFlagPendingSmartSpace);
        ASSERT_FALSE(copyTextToBox(source, 1, false, false, nullptr, 1, 0, true));
        select(target, c.at, c.at);
        ASSERT_EQ(pasteText(target, 1, 0, nullptr), 0);
        EXPECT_EQ(textOf(target), c.want);
        // The target is emptied without raising the deletion hooks and typed again, so each case
        // starts from the same text.
        deleteStoryRange(story(target)->ref(), 0, story(target)->characterCount(), 0);
        type(target, u"one two");
    }
    // The saved preferences go back before the block is disposed of, as the application would
    // otherwise be left with a handle to freed memory.
    setAppPreferences(saved);
    HandleDispose(preferences);
}

}  // namespace

namespace {

int32_t cancelCopy(void* block) {
    // The copy is stopped through the block's cancel field; the handler itself still returns 0.
    static_cast<TextCopyBlock*>(block)->cancel = 1;
    return 0;
}

TEST_F(CrossDocumentTest, CopyingIntoAnotherBoxAtAPosition) {
    TextBoxItem* source = addTextBox(first, 1);
    type(source, u"abcdef");
    TextBoxItem* target = addTextBox(second, 2);
    type(target, u"[]");
    select(source, 1, 4);
    // True means refused. The target has 2 characters, so position 3 is past its end, while 1 is
    // between the brackets.
    EXPECT_TRUE(copyTextToBox(source, 0, false, false, target, 1, 3, false)) << "beyond the target's text";
    EXPECT_TRUE(copyTextToBox(source, 0, false, false, nullptr, 1, 0, false)) << "no target";
    // Slot 0 goes with a target box, and the text is put at the position given: bcd at 1 makes
    // [bcd] and moves the caret to 1 + 3 = 4.
    ASSERT_FALSE(copyTextToBox(source, 0, false, false, target, 1, 1, false));
    EXPECT_EQ(textOf(target), u"[bcd]");
    EXPECT_EQ(story(target)->selectionStart(), 4) << "the caret after the copy";
    EXPECT_EQ(textOf(source), u"abcdef");

    uint16_t handle = 0;
    registerHookHandler(kHookCopyingText, cancelCopy, kHookModeInTurn, kHookPriorityFirst, &handle);
    // Position 0 is valid, so the refusal comes from the handler, and the target's text must be as
    // it was.
    EXPECT_TRUE(copyTextToBox(source, 0, false, false, target, 1, 0, false)) << "a module stops it";
    EXPECT_EQ(textOf(target), u"[bcd]");
    // The handler has to go before the next call, which would otherwise be stopped by it and not
    // reach the result expected there.
    unregisterHookHandler(kHookCopyingText, handle);
    addTextBox(scrapDocumentIndex, 50);
    // False says that the copy would be possible, and the empty slot checked next shows that
    // nothing was written.
    EXPECT_FALSE(copyTextToBox(source, 1, true, false, nullptr, 1, 0, true)) << "refuse: only the checks";
    EXPECT_EQ(textOf(clipboardSlotBox(1)), u"");
}

}  // namespace
