/*
 * Exercises story handles, buffer handles and attribute sets: how long they hold a story or
 * buffer, how they edit through undo, and how they copy text with its formats. Stories are typed
 * into the open document's tables or into a second set with style lists of its own, changed
 * through handles, and then read back directly as text, runs and paragraph ids. Undo records also
 * hold buffers, so the history is cleared before a buffer's last release is checked. Consistency
 * checks follow the edits, to catch runs or use counts that no longer match the text.
 */
#include "text/story_handles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/resource_entries.h"
#include "resources/resource_list.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "text/stories/module_data_lists.h"
#include "text/stories/story_attribute_undo.h"
#include "text/stories/text_change_undo.h"
#include "toolbox/object_refs.h"
#include "text/stories/story_attributes.h"
#include "text/tests/story_attribute_fixture.h"
#include "undo/undo_stack.h"

namespace {

std::u16string textOf(const Story* s) {
    std::u16string out;
    for (int32_t p = 0; p < s->characterCount(); ++p) out += char16_t(s->characterAt(p));
    return out;
}

// Records the size of every insertion into a buffer.
class InsertionLog : public TextBufferObserver {
public:
    // A change with inserted zero, such as a deletion, leaves no entry, so sizes lists the
    // insertions in the order they reached the buffer.
    void changed(TextBuffer*, int32_t, int32_t count, int32_t inserted) override {
        if (inserted) sizes.push_back(count);
    }
    void destroyed(TextBuffer*) override {}
    std::vector<int32_t> sizes;
};

// Stories of an open document that records undo, and a second document's tables with style
// lists of their own.
class StoryHandles : public DocumentStoryFixture {
protected:
    void SetUp() override {
        DocumentStoryFixture::SetUp();
        otherResources = apiNewResourceTables();
        ASSERT_NE(otherResources, nullptr);
        // The tables are given pointers into the lists of otherResources and do not copy the
        // containers here, so otherResources has to outlive them.
        other = std::make_unique<TextAttributeTables>(nullptr, &otherResources->hyphenationSets,
                                                      &otherResources->dashes, &otherResources->paragraphStyles,
                                                      &otherResources->characterStyles, 0, nullptr);
    }
    // Order matters: undo records may hold stories or buffers of other, so they go first, then the
    // stories, then the tables, and last the resources whose lists the tables point at. A test
    // that resets other must put a new one in its place before this runs.
    void TearDown() override {
        clearUndoAndHistory();
        other->clearStories();
        other.reset();
        apiDisposeResourceTables(otherResources);
        DocumentStoryFixture::TearDown();
    }

    // The text goes in through an ordinary insertion, so the history already has records holding
    // the buffer when the test body starts.
    Story* storyIn(TextAttributeTables* t, std::u16string_view text) {
        Story* s = storyOf(t->createStory(false, kReasonBoxChain, nullptr, nullptr));
        insert(s, 0, text);
        return s;
    }
    // Gives [from, to) of a story the font, as the runs of a format.
    static void setFont(Story* s, int32_t from, int32_t to, int16_t font, int32_t styleId = -3) {
        CharacterAttributeBlock block;
        block.attributes = s->typingAttributes();
        block.attributes.fontNumber = font;
        block.styleId = int16_t(styleId == -3 ? s->characterStyleId() : styleId);
        // The block is applied whole, so the range takes the story's typing attributes along with
        // the font, not the font alone.
        s->applyCharacterAttribute(from, to, kAttributeWholeBlock, 0, &block, 1);
    }
    // Gives every paragraph run of a story the H&J id (as a distinct paragraph format).
    static void setHj(Story* s, int32_t run, int16_t hj) {
        // Changes the one run at the given index. The record is edited as a copy, since other runs
        // may share the stored one. The old index is saved before the run is pointed at the new
        // record, and its use is released only afterwards, which keeps the use counts in step with
        // the runs.
        FormatRecords& records = s->tables()->formatRecords();
        ParagraphFormatRecord r = records.paragraphRecord(s->paragraphRun(run).record);
        r.attributes.hjSetId = hj;
        int32_t old = s->paragraphRun(run).record;
        s->paragraphRunRecord(run) = records.findOrAddParagraphFormat(r, nullptr);
        records.releaseParagraphUses(&old, 1);
        // The run is rewritten behind the story's back, so the cache is emptied; otherwise a later
        // lookup could answer with the old record.
        paragraphRunCache() = {};
    }
    // Gives one id per paragraph run in text order, so an expected list also checks how many runs
    // there are.
    static std::vector<int16_t> paragraphHj(Story* s) {
        std::vector<int16_t> out;
        for (int32_t i = 0; i < s->paragraphRunCount(); ++i)
            out.push_back(s->tables()->formatRecords().paragraphRecord(s->paragraphRun(i).record).attributes.hjSetId);
        return out;
    }
    // Returns the id of the added style, not its index in the list; runs refer to styles by id.
    static int32_t addStyle(ResourceList& list, const char* name) {
        CharacterStyleRecord r{};
        setRecordName(r.header.name, name);
        r.character.colourId = -1;
        int32_t at = -1;
        EXPECT_EQ(list.addResource(CharacterStyleResource(r), -1, &at), 0);
        return list.resourceAtIndex(at)->id;
    }
    // Equal ends make an insertion point, which the copy tests use as the target position.
    static void select(Story* s, int32_t from, int32_t to) { s->buffer()->storeSelection(from, to); }

    ResourceTables* otherResources = nullptr;
    std::unique_ptr<TextAttributeTables> other;
};

TEST_F(StoryHandles, AHandleKeepsItsStoryAliveAcrossUndoAndLetsGoAtTheEnd) {
    Story* s = storyIn(tables, u"abcdef");
    auto handle = newStoryHandle(s);
    ASSERT_NE(handle, nullptr);
    // Kept by value so that the registration can still be asked about once the story itself is
    // gone.
    const StoryRef ref = s->ref();
    EXPECT_TRUE(tables->storyHasReason(ref, kReasonTemporaryHold));
    auto copy = handle->copy();
    EXPECT_TRUE(handle->equals(*copy));
    EXPECT_FALSE(handle->equals(*newStoryHandle(storyIn(tables, u"x"))));
    EXPECT_FALSE(handle->equals(*handle->bufferHandle())) << "a buffer handle is no story handle";
    // Dropping the copy must leave the hold of the first handle in place; the rest of the test
    // depends on it.
    copy.reset();

    // An attribute change through the handle, then the story's box goes.
    CharacterAttributes bold = s->typingAttributes();
    bold.typeStyle = 1;
    auto set = makeCharacterAttributeSnapshot(bold, 0, nullptr, nullptr, tables->formatRecords().handleLists());
    ASSERT_EQ(beginUndoAction(kStoryAttributeUndoKind, kCharacterAttributesDetail), 1);
    EXPECT_EQ(handle->applyCharacterSet(1, 3, *set), 0);
    endUndoAction();
    // This gives up the box's claim on the story. The temporary hold of the handle is what keeps s
    // usable for the undo and redo below.
    destroyStory(s);
    ASSERT_TRUE(tables->isRegistered(ref)) << "the handle holds the story";
    ASSERT_EQ(handle->story(), s);
    ASSERT_TRUE(history().undoSteps(1, 1));
    CharacterFormatRecord r;
    ASSERT_TRUE(s->characterFormatOfRun(0, &r));
    EXPECT_EQ(s->characterRunCount(), 1) << "undo took the change back on the held story";
    ASSERT_TRUE(history().redoSteps(1));
    // Formatting 1 to 3 of six characters cuts the single run into three: 0 to 1, 1 to 3 and 3 to
    // 6.
    EXPECT_EQ(s->characterRunCount(), 3);
    expectStoriesConsistent();

    // With the history emptied the handle is the last holder, so its reset is what must unregister
    // the story.
    clearUndoAndHistory();
    handle.reset();
    EXPECT_FALSE(tables->isRegistered(ref)) << "the last holder let the story go";
}

TEST_F(StoryHandles, AHandleOutlivingItsStoryOrItsTablesReleasesNothing) {
    Story* s = storyIn(other.get(), u"abc");
    auto handle = newStoryHandle(s);
    auto buffer = handle->bufferHandle();
    TextBuffer* raw = buffer->buffer();
    // Clearing removes stories even while handles hold them. A handle must then answer null, not a
    // stale pointer.
    other->clearStories();
    EXPECT_EQ(handle->story(), nullptr);
    handle.reset();  // its story is gone: nothing to detach
    EXPECT_EQ(other->storyCount(), 0u);
    EXPECT_EQ(buffer->buffer(), raw) << "the buffer handle still holds its buffer";
    clearUndoAndHistory();  // the typing's records hold it too
    buffer.reset();
    // By now raw serves only as a key to look up, as its last holder has gone.
    EXPECT_FALSE(other->textBufferRegistry()->holds(raw));

    auto late = newStoryHandle(storyIn(other.get(), u"late"));
    auto lateBuffer = late->bufferHandle();
    other.reset();  // the tables and their registry go first
    EXPECT_EQ(late->story(), nullptr);
    EXPECT_EQ(lateBuffer->buffer(), nullptr);
    late.reset();
    lateBuffer.reset();
    // TearDown calls clearStories on other, so it needs tables here, even ones without any lists.
    other = std::make_unique<TextAttributeTables>(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

// The other tables are built without items or project, so both handle kinds must answer null for a
// history. A null story yields no handle at all.
TEST_F(StoryHandles, AStoryWithoutItemsOrProjectHasNoHistory) {
    auto handle = newStoryHandle(storyIn(other.get(), u"abc"));
    EXPECT_EQ(handle->undoHistory(), nullptr);
    EXPECT_EQ(handle->governingHistory(), nullptr);
    EXPECT_EQ(handle->bufferHandle()->undoHistory(), nullptr);
    EXPECT_EQ(newStoryHandle(nullptr), nullptr);
}

TEST_F(StoryHandles, SetsTakenInOneDocumentApplyInAnotherByName) {
    ASSERT_NE(tables->characterStyles(), nullptr);
    // The extra style takes the first place in the target's list, so that Emphasis gets different
    // ids in the two documents. With equal ids, a copy by id would pass unnoticed.
    addStyle(*other->characterStyles(), "Filler");
    const int32_t sourceStyle = addStyle(*tables->characterStyles(), "Emphasis");
    const int32_t targetStyle = addStyle(*other->characterStyles(), "Emphasis");
    ASSERT_NE(sourceStyle, targetStyle);
    Story* a = storyIn(tables, u"one\rtwo");
    Story* b = storyIn(other.get(), u"target text\rsecond");
    auto ha = newStoryHandle(a);
    auto hb = newStoryHandle(b);

    setFont(a, 0, 3, 7, sourceStyle);
    int32_t start = -1, end = -1;
    // Position 1 lies in the run just set to font 7, so the reported range is that whole run, 0 to
    // 3, and not only the position asked for.
    auto character = ha->characterSetAt(1, &start, &end);
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(character->styleName()->text().str(), "Emphasis");
    setHj(a, 1, 5);
    // The text is one, a return, then two: the second paragraph starts at 4 and ends at 7, and
    // position 5 lies inside it.
    auto paragraph = ha->paragraphSetAt(5, &start, &end);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 7);

    EXPECT_EQ(hb->applyCharacterSet(0, 6, *character), 0);
    // The range 0 to 1 covers only part of the first paragraph, yet the paragraph format goes to
    // that whole paragraph and stops there.
    EXPECT_EQ(hb->applyParagraphSet(0, 1, *paragraph), 0);
    CharacterFormatRecord r;
    ASSERT_TRUE(b->characterFormatOfRun(0, &r));
    EXPECT_EQ(b->characterRun(0).length, 6);
    EXPECT_EQ(r.styleId, targetStyle) << "the style is found again by name";
    EXPECT_EQ(r.attributes.fontNumber, -1) << "font 7 has no name here";
    EXPECT_EQ(paragraphHj(b)[0], 5);
    EXPECT_NE(paragraphHj(b)[1], 5) << "only the paragraph of the range";
    const int32_t paragraphStyle = other->formatRecords().paragraphRecord(b->paragraphRun(0).record).styleId;
    // The expected id depends on the set: -2 when it carries no paragraph style name, 0 when it
    // names a style that the target does not have.
    EXPECT_EQ(paragraphStyle, paragraph->styleName()->text().empty() ? -2 : 0)
        << "a paragraph style the target lacks";

    // The story's own typing and paragraph attributes.
    hb->setTypingSet(*character);
    EXPECT_EQ(b->characterStyleId(), targetStyle);
    EXPECT_EQ(hb->currentCharacterSet()->styleName()->text().str(), "Emphasis");
    hb->setParagraphSet(*paragraph);
    EXPECT_EQ(b->paragraphAttributes().hjSetId, 5);
    expectStoriesConsistent();
    // The check takes no argument, so the fixture's tables member is pointed at the other document
    // for a second pass. It is put back at once because TearDown relies on it.
    TextAttributeTables* own = tables;
    tables = other.get();
    expectStoriesConsistent();
    tables = own;
}

// Two stories share one buffer, and both ways of giving a set to one of them must bring the
// other's insertion kind into line.
TEST_F(StoryHandles, AppliedCharacterSetsGiveTheSharingStoriesTheStorysInsertionKind) {
    Story* a = storyIn(tables, u"shared text");
    Story* sharer = storyOf(tables->shareStory(a->ref(), kReasonBoxChain, nullptr));
    ASSERT_NE(sharer, nullptr);
    auto handle = newStoryHandle(a);
    auto set = handle->characterSetAt(1, nullptr, nullptr);
    ASSERT_NE(set, nullptr);
    const uint32_t kind = a->typingAttributes().values16[3];
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "typing set" : "applied set");
        // The sharer is first set to a different kind in each pass, so the equality below can only
        // come from the call under test.
        sharer->typingAttributes().values16[3] = int32_t(kind + 5);
        if (step == 0)
            handle->setTypingSet(*set);
        else
            EXPECT_EQ(handle->applyCharacterSet(0, 3, *set), 0);
        // Compared with the current value of the story, not with the saved kind, since applying
        // the set may change the story too.
        EXPECT_EQ(uint32_t(sharer->typingAttributes().values16[3]), uint32_t(a->typingAttributes().values16[3]));
    }
    handle.reset();
    destroyStory(sharer);
    expectStoriesConsistent();
}

// A source of two paragraphs in fonts 3 and 4 with H&J ids 1 and 2.
struct CopyCase {
    std::u16string target;
    // The insertion point in the target, which is also the offset where the seven copied
    // characters begin.
    int32_t at;
    std::u16string want;
    // One id per paragraph run after the copy: 9 marks the target's own format, 1 and 2 those of
    // the source's paragraphs.
    std::vector<int16_t> wantHj;
    const char* why;
};

TEST_F(StoryHandles, CopiedParagraphsContinueTheTargetsParagraphOrTakeTheirOwnFormats) {
    // In the first case the target is split after xx. The text xxAAA up to the return continues
    // the target's paragraph and keeps 9, while BBByy ends up in the second paragraph of the
    // source and takes 2.
    const CopyCase cases[] = {
        {u"xxyy", 2, u"xxAAA\rBBByy", {9, 2}, "into the middle of a paragraph: the first keeps the target's"},
        {u"xxyy", 0, u"AAA\rBBBxxyy", {1, 2}, "at the start both take the source's"},
        {u"xx\ryy", 3, u"xx\rAAA\rBBByy", {9, 1, 2}, "after a paragraph end both take the source's"},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.why);
        Story* a = storyIn(tables, u"AAA\rBBB");
        // The range of four includes the return, so copied offsets 0 to 3 carry font 3 and offsets
        // 4 to 6 carry font 4.
        setFont(a, 0, 4, 3);
        setFont(a, 4, 7, 4);
        setHj(a, 0, 1);
        setHj(a, 1, 2);
        Story* b = storyIn(tables, c.target);
        for (int32_t i = 0; i < b->paragraphRunCount(); ++i) setHj(b, i, 9);
        // A second story on the target's buffer, whose runs must follow every chunk.
        Story* sharer = storyOf(tables->shareStory(b->ref(), kReasonBoxChain, nullptr));
        ASSERT_NE(sharer, nullptr);
        select(a, 0, 7);
        select(b, c.at, c.at);
        // The number of open groups is compared before and after, as a group left open would
        // swallow later edits into the same undo step.
        const size_t groups = undoGroupStack.size();
        const std::u16string textBefore = textOf(b);
        const std::vector<int16_t> hjBefore = paragraphHj(b), fontsBefore = characterFonts(b);
        newStoryHandle(b)->copySelectedText(*newStoryHandle(a));
        EXPECT_EQ(undoGroupStack.size(), groups) << "the copy's group is closed";
        auto expectCopied = [&] {
            EXPECT_EQ(textOf(b), c.want);
            EXPECT_EQ(paragraphHj(b), c.wantHj);
            std::vector<int16_t> fonts = characterFonts(b);
            for (int32_t p = 0; p < int32_t(c.want.size()); ++p) {
                // Only the copied characters are checked. With the insertion at 2, positions 2 to
                // 5 must have font 3 and 6 to 8 font 4.
                if (p < c.at || p >= c.at + 7) continue;
                EXPECT_EQ(fonts[size_t(p)], p - c.at < 4 ? 3 : 4) << "position " << p;
            }
        };
        expectCopied();
        // The copy is one step: Undo gives the target back as it was, Redo copies again.
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_EQ(textOf(b), textBefore);
        EXPECT_EQ(paragraphHj(b), hjBefore);
        EXPECT_EQ(characterFonts(b), fontsBefore);
        expectStoriesConsistent();
        ASSERT_TRUE(history().redoSteps(1));
        expectCopied();
        // The records of this pass go before its stories are destroyed, so nothing of it is left
        // in the history for the next case.
        clearUndoAndHistory();
        EXPECT_EQ(sharer->characterCount(), b->characterCount());
        expectStoriesConsistent();
        destroyStory(sharer);
        destroyStory(b);
        destroyStory(a);
    }
}

TEST_F(StoryHandles, ASelectionCopiedIntoItsOwnStoryIsReadBeforeItMoves) {
    // Both ends share one buffer and so one selection: the copy goes to its start, and
    // every chunk inserted there moves what is still to be read.
    Story* a = storyIn(tables, u"ab\rcdef");
    setFont(a, 0, 2, 3);
    select(a, 1, 6);
    auto handle = newStoryHandle(a);
    // The selection 1 to 6 reads b, return, cde. It is inserted at 1, between a and the old b, and
    // the original text after it stays whole.
    handle->copySelectedText(*handle);
    EXPECT_EQ(textOf(a), u"ab\rcdeb\rcdef");
    // Position 1 is the copied b, which brings font 3 along; position 2 is the copied return,
    // which was never in that font.
    EXPECT_EQ(characterFonts(a)[1], 3);
    EXPECT_NE(characterFonts(a)[2], 3);
    expectStoriesConsistent();
}

TEST_F(StoryHandles, AnEmptySelectionCopiesOnlyTheFormatsAtIt) {
    // Position 3 is just after the return, the start of a paragraph; position 1 is in the middle
    // of one.
    for (int32_t at : {3, 1}) {
        SCOPED_TRACE(at);
        Story* a = storyIn(tables, u"AAA\rBBB");
        setFont(a, 4, 7, 4);
        setHj(a, 1, 2);
        Story* b = storyIn(tables, u"xx\ryy");
        for (int32_t i = 0; i < b->paragraphRunCount(); ++i) setHj(b, i, 9);
        // The empty source selection sits in the second paragraph, whose font is 4 and whose H&J
        // id is 2; those are the formats to be picked up.
        select(a, 5, 5);
        select(b, at, at);
        const size_t groups = undoGroupStack.size();
        newStoryHandle(b)->copySelectedText(*newStoryHandle(a));
        EXPECT_EQ(undoGroupStack.size(), groups);
        EXPECT_EQ(textOf(b), u"xx\ryy");
        EXPECT_EQ(b->typingAttributes().fontNumber, 4) << "typing takes the source's format";
        EXPECT_EQ(paragraphHj(b), at == 3 ? (std::vector<int16_t>{9, 2}) : (std::vector<int16_t>{9, 9}))
            << "only after a paragraph end does the paragraph take the source's format";
        expectStoriesConsistent();
        // Even a copy of no text is a step: Undo gives the paragraph its format back.
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_EQ(paragraphHj(b), (std::vector<int16_t>{9, 9}));
        expectStoriesConsistent();
        clearUndoAndHistory();
        destroyStory(b);
        destroyStory(a);
    }
}

TEST_F(StoryHandles, ASelectionHoldingAnAnchoredItemCopiesNothing) {
    Story* a = storyIn(tables, u"ab");
    // The typing attributes are set before the insertion so that the character is put in with the
    // anchored item's run class. It is the class, set here, that sets the character apart from
    // plain text.
    a->typingAttributes().values16[3] = int32_t(kRunClassAnchoredItem);
    insert(a, 1, u"\x07");
    Story* b = storyIn(tables, u"xy");
    select(a, 0, 3);
    select(b, 1, 1);
    const size_t groups = undoGroupStack.size();
    newStoryHandle(b)->copySelectedText(*newStoryHandle(a));
    // The refused copy must not leave a group open either.
    EXPECT_EQ(undoGroupStack.size(), groups);
    EXPECT_EQ(textOf(b), u"xy");
    select(a, 0, 1);
    newStoryHandle(b)->copySelectedText(*newStoryHandle(a));
    EXPECT_EQ(textOf(b), u"xay") << "a range before the item copies";
}

TEST_F(StoryHandles, ModuleDataCopiedIntoAnotherDocumentGetsAListOfItsTables) {
    Story* a = storyIn(tables, u"abc");
    ModuleDataList list;
    ModuleDataEntry e{};
    e.moduleId = 0x4000;
    e.flags = 1;
    e.value = 12;
    ASSERT_EQ(appendModuleDataEntry(list, e), 0);
    // The list is a local object. The reference taken here is given back after the run has been
    // formatted and before the list goes out of scope.
    const uint32_t objectRef = ObjectRefOf(&list);
    ASSERT_EQ(a->applyCharacterAttribute(1, 2, kCharacterHandleList, int32_t(objectRef), nullptr, 1), 0);
    ObjectRefRelease(&list);
    Story* b = storyIn(other.get(), u"xy");
    select(a, 0, 3);
    select(b, 1, 1);
    newStoryHandle(b)->copySelectedText(*newStoryHandle(a));
    EXPECT_EQ(textOf(b), u"xabcy");
    int32_t start = 0;
    CharacterFormatRecord r;
    // The text is now xabcy, so position 2 is the b that carried the module data and position 1 is
    // the a that did not.
    ASSERT_TRUE(b->characterFormatOfRun(b->runAtPosition(2, &start), &r));
    ASSERT_GT(handleListRef(r), 0);
    HandleListTable& lists = other->formatRecords().handleLists();
    // References in a record count from one, with 0 for no list, so the table index is the
    // reference less one.
    const FormatList* copied = lists.list(uint32_t(handleListRef(r) - 1));
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(*copied == list);
    // A count above one would mean that the copy kept a use of its own, and the list would then
    // outlive the record.
    EXPECT_EQ(lists.entry(uint32_t(handleListRef(r) - 1)).useCount, 1) << "the one record holds it, no extra use";
    ASSERT_TRUE(b->characterFormatOfRun(b->runAtPosition(1, &start), &r));
    EXPECT_EQ(handleListRef(r), 0);
    TextAttributeTables* own = tables;
    tables = other.get();
    expectStoriesConsistent();
    tables = own;
}

// The expected chunks follow from the length: 5000 goes as 4096 and 904, 300 and 200 in one piece
// each, and an empty selection causes no insertion. Local tells whether the small local space is
// enough, as it is for 200 but not for 300.
TEST_F(StoryHandles, BufferCopiesGoInChunksOfTheirSize) {
    struct Case {
        int32_t length;
        std::vector<int32_t> chunks;
        bool local;
    };
    const Case cases[] = {
        {5000, {4096, 904}, false},
        {300, {300}, false},
        {200, {200}, true},
        {0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(bufferCopyChunk(c.length, true).local, c.local);
        std::u16string text;
        // The letters run in a cycle of 26, so a chunk that is lost, repeated or out of order
        // shows up in the text comparison.
        for (int32_t i = 0; i < c.length; ++i) text += char16_t('a' + i % 26);
        Story* a = storyIn(tables, text);
        Story* b = storyIn(tables, u"[]");
        select(a, 0, c.length);
        select(b, 1, 1);
        auto ha = newStoryHandle(a)->bufferHandle();
        auto hb = newStoryHandle(b)->bufferHandle();
        InsertionLog log;
        // Added after the brackets are typed, so that only the copy is logged. It has to be
        // removed before log goes out of scope, as the buffer is given its address.
        b->buffer()->addObserver(&log);
        const size_t groups = undoGroupStack.size();
        hb->copySelectedText(*ha);
        EXPECT_EQ(undoGroupStack.size(), groups);
        b->buffer()->removeObserver(&log);
        EXPECT_EQ(log.sizes, c.chunks);
        EXPECT_EQ(textOf(b), u"[" + text + u"]");
        expectStoriesConsistent();
        clearUndoAndHistory();
        destroyStory(b);
        destroyStory(a);
    }
    // False stands for a failed allocation. Even a long copy then falls back to the local size and
    // takes more rounds.
    EXPECT_EQ(bufferCopyChunk(5000, false).size, kLocalCopyCharacters) << "no buffer to be had";
}

TEST_F(StoryHandles, StoryCopiesGoInChunksEndingAtRunsAndParagraphs) {
    std::u16string text(600, u'a');
    // The return is at index 449, so the first paragraph ends at 450, just after it.
    text[449] = u'\r';
    Story* a = storyIn(tables, text);
    setFont(a, 0, 100, 3);
    Story* b = storyIn(tables, u"[]");
    select(a, 50, 600);
    select(b, 1, 1);
    InsertionLog log;
    b->buffer()->addObserver(&log);
    newStoryHandle(b)->copySelectedText(*newStoryHandle(a));
    b->buffer()->removeObserver(&log);
    // From 50 to the run end at 100 is 50, on to the paragraph end at 450 is 350, and the
    // remaining 150 reach 600. A chunk thus has one character format and one paragraph.
    EXPECT_EQ(log.sizes, (std::vector<int32_t>{50, 350, 150})) << "run end at 100, paragraph end at 450";
    // The 550 copied characters plus the two brackets.
    EXPECT_EQ(b->characterCount(), 552);
    expectStoriesConsistent();
}

TEST_F(StoryHandles, BufferHandlesHoldTheirBufferAndWalkItsStories) {
    Story* a = storyIn(tables, u"abc");
    Story* shared = storyOf(tables->shareStory(a->ref(), kReasonBoxChain, nullptr));
    auto buffer = newStoryHandle(a)->bufferHandle();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->info()->sharingStoryCount(), 2);
    EXPECT_TRUE(buffer->equals(*buffer->copy()));
    std::vector<Story*> forward, backward;
    for (auto e = buffer->storyEnumerator(); e->current(); e->advance()) forward.push_back(e->current()->story());
    for (auto e = buffer->reverseStoryEnumerator(); e->current(); e->advance())
        backward.push_back(e->current()->story());
    ASSERT_EQ(forward.size(), 2u);
    // The order of the sharers is left open; what is required is that the reverse walk mirrors the
    // forward one.
    EXPECT_EQ(backward, (std::vector<Story*>{forward[1], forward[0]}));
    EXPECT_FALSE(buffer->storyEnumerator()->differs(*buffer->storyEnumerator()));
    // A default enumerator belongs to no buffer and must differ from one that stands on a story.
    EXPECT_TRUE(buffer->storyEnumerator()->differs(StoryEnumerator()));

    buffer->setSelection(1, 2);
    const uint16_t z = 'z';
    buffer->insertText(1, 1, &z);
    EXPECT_EQ(textOf(shared), u"azbc") << "through the buffer every sharer follows";
    // Removing the a from azbc leaves zbc, three characters, which is also all that the array
    // below has room for.
    buffer->deleteText(0, 1);
    EXPECT_EQ(buffer->characterCount(), 3);
    uint8_t bytes[3] = {};
    buffer->copyText8(0, 3, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "zbc");
    buffer->copyText8(2, 5, bytes);  // past the end: nothing

    // Both pointers are taken while the handle is alive, as it cannot be asked after its reset.
    TextBuffer* raw = buffer->buffer();
    TextBufferRegistry* registry = buffer->registry();
    clearUndoAndHistory();  // the edits' records hold the buffer too
    destroyStory(shared);
    destroyStory(a);
    ASSERT_TRUE(registry->holds(raw)) << "the handle keeps the buffer";
    EXPECT_EQ(registry->useCount(raw), 1);
    // The reference is built while the buffer still exists, because it reads the id from it. The
    // use it will give up is added on the next line, so the handle's reset takes the count from
    // two to one and leaves the buffer alive.
    TextBufferReference reference{registry, registry->serial(), raw->bufferId()};
    registry->addSharer(raw, nullptr);
    buffer.reset();
    EXPECT_TRUE(reference.release()) << "the last use destroys it";
    // A second release finds the buffer gone and must report that it destroyed nothing.
    EXPECT_FALSE(reference.release());
}

}  // namespace
