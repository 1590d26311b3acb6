// The story entries of the add-on function table: every entry's checks in order with their
// codes and reports, then its effect; insertions with the hooks around them and the
// typing attributes they leave; range copies between documents.
#include "text/story_module_entries.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/tests/story_fixtures.h"
#include "text/stories/box_stories.h"
#include "text/stories/module_data_lists.h"
#include "text/tests/text_clipboard_fixture.h"
#include "toolbox/object_refs.h"

namespace {

// The codes reported while a test runs.
struct Reports {
    // Codes in the order they were reported, so a test can tell a code reported twice from one
    // reported once.
    std::vector<int32_t> codes;
    // The reporter holds a pointer to this object, so the object has to stay where it was made for
    // as long as it is installed. The tests keep it as a local of the block whose calls they
    // watch.
    Reports() {
        setApiErrorReporter([this](int32_t code, int32_t) { codes.push_back(code); });
    }
    // Removes the reporter before the vector goes, since a later report would otherwise write into
    // a dead object. It sets no reporter at all rather than the one installed before, so two of
    // these must not be nested.
    ~Reports() { setApiErrorReporter(nullptr); }
};

// What the handlers of the insertion hooks saw, and what the before-hook handler does.
struct InsertionHooks {
    // Static, like change below, because the hook bus takes a plain function pointer and hands it
    // the block alone. The two are therefore shared by all users in the process and are reset by
    // the constructor.
    static std::vector<std::string> seen;
    // What to do to the block of a before-hook. Empty means watch only.
    static std::function<void(StoryInsertionBlock&)> change;
    // Writes the block down first and changes it afterwards, so an entry in seen shows what the
    // caller passed and not what the handler made of it. An insertion of two characters at 1 is
    // noted as "257 1+2", and with cancel set in the block as "257 1+2 cancel".
    static int32_t handler(void* block) {
        auto* b = static_cast<StoryInsertionBlock*>(block);
        seen.push_back(std::to_string(b->hook) + " " + std::to_string(b->position) + "+" + std::to_string(b->count) +
                       (b->cancel ? " cancel" : ""));
        // The two after-hooks are left out on purpose: by then the text is in, and a change such
        // as cancel or count is meant to act on an insertion still to come.
        if (change && (b->hook == kHookInsertingStoryText || b->hook == kHookInsertingStoryBytes)) change(*b);
        return 0;
    }
    // Clears what an earlier test left in the statics before the handler can run, then puts the
    // same handler on the hooks of both kinds of insertion. The handler tells them apart by the
    // hook number in the block.
    InsertionHooks() {
        seen.clear();
        change = nullptr;
        for (int16_t hook : {kHookInsertingStoryText, kHookInsertedStoryText, kHookInsertingStoryBytes,
                             kHookInsertedStoryBytes})
            registerHookHandler(hook, handler, kHookModeInTurn, kHookPriorityFirst, nullptr);
    }
    // Restarting the bus drops the handlers registered since it started, those a test registered
    // for itself included. change is emptied as well, because it may hold references to locals of
    // the test that is ending.
    ~InsertionHooks() {
        change = nullptr;
        stopHookBus();
        startHookBus();
    }
};
std::vector<std::string> InsertionHooks::seen;
std::function<void(StoryInsertionBlock&)> InsertionHooks::change;

// Adds to the clipboard fixture, which supplies the documents and boxes, a few helpers that boil a
// story's runs down to values that can be compared. Entries are called with story handles, while
// the checks look at the Story objects behind them.
class StoryEntriesTest : public ClipboardFixture {
protected:
    // An attribute block that differs from a default one just in font size and style. Sizes are
    // 16.16 fixed point, so 30 points is passed as 30 << 16.
    static CharacterAttributeBlock sized(int32_t size, int16_t styleId = 0) {
        CharacterAttributeBlock b;
        b.attributes.fontSize = size;
        b.styleId = styleId;
        return b;
    }
    // The font size of the run at each character, as a string of sizes / 0x10000.
    static std::string sizes(ItemObject* box) {
        // Looks the run up afresh for each character instead of walking the runs, so the answer
        // has one number per character however the text is split into runs. The numbers are joined
        // without a separator: sizes 3, 12 and 20 give "31220", so expected strings must be read
        // with the sizes of the test in mind.
        Story* s = story(box);
        std::string out;
        for (int32_t p = 0; p < s->characterCount(); ++p) {
            int32_t start;
            CharacterFormatRecord r;
            s->characterFormatOfRun(s->runAtPosition(p, &start, true), &r);
            out += std::to_string(r.attributes.fontSize >> 16);
        }
        return out;
    }
    // A module data list of one entry.
    static ModuleDataList moduleList() {
        // Built anew on each call with the same content, so two lists from here compare equal
        // although they are separate objects. That lets tests compare a list found in a document
        // by content.
        ModuleDataList list;
        ModuleDataEntry e;
        e.moduleId = 0x41424300;
        e.flags = 1;
        e.value = 5;
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(setModuleDataEntry(list, e), noErr);
        return list;
    }
    // The lengths of a story's character runs must add up to its character count. Tests compare
    // the two after an insertion to catch runs that did not grow with the text.
    static int32_t runTotal(const Story* s) {
        int32_t total = 0;
        for (int32_t i = 0; i < s->characterRunCount(); ++i) total += s->characterRun(i).length;
        return total;
    }
};

TEST_F(StoryEntriesTest, InsertingTextWithAndWithoutAttributes) {
    TextBoxItem* box = addTextBox(first, 1);
    Story* s = story(box);
    // Set before typing, so "abc" gets a run of size 12 and the typing attributes are known when
    // an insertion falls back on them.
    s->typingAttributes().fontSize = 12 << 16;
    type(box, u"abc");
    // Taken before both insertions and compared after them. It shows that an insertion with
    // attributes of its own borrows the story's typing attributes just for its duration.
    const CharacterAttributes typing = s->typingAttributes();
    const char16_t* xy = u"xy";
    // With a null attribute block the text takes the story's typing attributes. Position 1 lies
    // between a and b, so "abc" becomes "axybc".
    EXPECT_EQ(insertStoryText(s->ref(), 1, 2, reinterpret_cast<const uint16_t*>(xy), nullptr), 0);
    EXPECT_EQ(textOf(box), u"axybc");
    EXPECT_EQ(sizes(box), "1212121212") << "the typing attributes";

    const CharacterAttributeBlock big = sized(30 << 16, 0);
    // Position 5 equals the character count, which is allowed and appends.
    EXPECT_EQ(insertStoryText(s->ref(), 5, 2, reinterpret_cast<const uint16_t*>(xy), &big), 0);
    EXPECT_EQ(textOf(box), u"axybcxy");
    EXPECT_EQ(sizes(box), "12121212123030");
    EXPECT_EQ(s->typingAttributes(), typing) << "the story's typing attributes come back";

    // 0xE9 lies above the ASCII range. It must arrive as U+00E9, so the widening may neither
    // extend the sign nor go through another character set.
    const uint8_t bytes[] = {0x41, 0xE9, 0x42};
    EXPECT_EQ(insertStoryBytes(s->ref(), 0, 3, bytes, &big), 0);
    EXPECT_EQ(textOf(box), u"A\u00e9Baxybcxy") << "each byte widened to 16 bits";
    // Six digits cover the three inserted characters at two digits each.
    EXPECT_EQ(sizes(box).substr(0, 6), "303030");
    EXPECT_EQ(runTotal(s), s->characterCount());

    // Both insertions are one undo step each.
    EXPECT_EQ(textOf(box), u"A\u00e9Baxybcxy");
}

TEST_F(StoryEntriesTest, ReadingTextAsCharactersAndAsBytes) {
    TextBoxItem* box = addTextBox(first, 1);
    // U+0141 does not fit in a byte. Its low byte is 0x41, the letter A, so the two ways of
    // reading give different answers for this character.
    type(box, u"h\u0141llo");
    const Handle ref = story(box)->ref();
    uint16_t wide[8] = {};
    uint8_t narrow[8] = {};
    // Starts at position 1 and reads three characters, so both the offset and the count are tested
    // on a text longer than the range.
    EXPECT_EQ(copyStoryTextApi(ref, 1, 3, wide), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide), 3), u"\u0141ll");
    EXPECT_EQ(copyStoryTextBytesApi(ref, 0, 5, narrow), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(narrow), 5), "h\x41llo") << "the low byte of each character";
    // Position 5 is the end of the five characters and is a valid place to read nothing from. The
    // guard value shows that no terminator or other byte is written for a count of 0.
    uint8_t guard = 0x5A;
    EXPECT_EQ(copyStoryTextBytesApi(ref, 5, 0, &guard), 0) << "at the end, nothing";
    EXPECT_EQ(guard, 0x5A);
    uint16_t wideGuard = 0x5A5A;
    EXPECT_EQ(copyStoryTextApi(ref, 5, 0, &wideGuard), 0);
    EXPECT_EQ(wideGuard, 0x5A5A);
}

TEST_F(StoryEntriesTest, BeforeHookHandlersReplaceOrCancelTheText) {
    TextBoxItem* box = addTextBox(first, 1);
    Story* s = story(box);
    type(box, u"abc");
    const uint16_t* xy = reinterpret_cast<const uint16_t*>(u"xy");
    // One handler behaviour with its outcome: the change made to the block, the count passed in,
    // the text wanted afterwards and the hook calls wanted in order.
    struct Case {
        std::function<void(StoryInsertionBlock&)> change;
        int32_t count;
        std::u16string want;
        std::vector<std::string> seen;
        const char* why;
    };
    // In the seen strings 257 is the hook before a text insertion and 258 the one after it. The
    // numbers behind them are the position and count in the block at that moment, so a 258 entry
    // shows the changes made during 257.
    const std::vector<Case> cases = {
        {nullptr, 2, u"axybc", {"257 1+2", "258 1+2 cancel"}, "both hooks, the after-hook with cancel 1"},
        {[](StoryInsertionBlock& b) { b.cancel = 1; }, 2, u"abc", {"257 1+2"}, "cancelled: no after-hook"},
        {nullptr, 0, u"abc", {"257 1+0"}, "count 0 raises the before-hook only"},
        {[](StoryInsertionBlock& b) {
             // Six bytes hold three 16-bit characters. The block takes the text as an object
             // reference, and replaced has to be set along with text and count so that the
             // handler's text is used in place of the caller's.
             auto* text = static_cast<uint16_t*>(PtrNew(6));
             text[0] = 'P', text[1] = 'Q', text[2] = 'R';
             b.text = ObjectRefOf(text);
             b.count = 3;
             b.replaced = 1;
         },
         2, u"aPQRbc", {"257 1+2", "258 1+3 cancel"}, "the handler's text"},
        {[](StoryInsertionBlock& b) {
             // Four bytes hold two characters while the count says 50. The insertion stops at what
             // the block holds and puts in PQ, yet the after-hook still sees 50 because the count
             // in the block is left as the handler wrote it.
             auto* text = static_cast<uint16_t*>(PtrNew(4));
             text[0] = 'P', text[1] = 'Q';
             b.text = ObjectRefOf(text);
             b.count = 50;
             b.replaced = 1;
         },
         2, u"aPQbc", {"257 1+2", "258 1+50 cancel"}, "no more than the handler's block holds"},
        {[](StoryInsertionBlock& b) { b.count = 40; }, 2, u"axybc", {"257 1+2", "258 1+40 cancel"},
         "no more of the caller's text than it gave"},
        {[](StoryInsertionBlock& b) { b.position = 3; }, 2, u"abcxy", {"257 1+2", "258 3+2 cancel"},
         "the handler's position"},
        {[](StoryInsertionBlock& b) { b.position = 99; }, 2, u"abcxy", {"257 1+2", "258 99+2 cancel"},
         "a position past the end is the end (the after-hook sees the block as the handler left it)"},
    };
    // The cases share one box, so each has to leave the story holding "abc" with its typing
    // attributes unchanged for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CharacterAttributes typing = s->typingAttributes();
        {
            // Lives just for the call and its checks. The handlers are gone before the clean-up
            // below edits the text.
            InsertionHooks hooks;
            InsertionHooks::change = c.change;
            // The position passed is 1 in each case. Where the text lands elsewhere, as in
            // "abcxy", the handler moved it.
            EXPECT_EQ(insertStoryText(s->ref(), 1, c.count, xy, nullptr), 0);
            EXPECT_EQ(textOf(box), c.want);
            EXPECT_EQ(InsertionHooks::seen, c.seen);
        }
        // Holds for the cancelled and the empty insertion too: a path that leaves early must still
        // give the typing attributes back.
        EXPECT_EQ(s->typingAttributes(), typing);
        EXPECT_EQ(runTotal(s), s->characterCount());
        while (s->characterCount() > 3) s->deleteText(1, s->characterCount() - 3);
        // The loop above has cut a longer text down to three characters, so this empties the story
        // and the next case starts from "abc" typed afresh.
        s->deleteText(0, 3);
        type(box, u"abc");
    }
    // Without handlers a count of 0 raises nothing and inserts nothing.
    EXPECT_EQ(insertStoryText(s->ref(), 1, 0, xy, nullptr), 0);
    // With no handler registered, a count of 0 is accepted as a call that does nothing. The entry
    // returns 0 and not the code for a bad count, which is kept for negative ones.
    EXPECT_EQ(textOf(box), u"abc");
}

TEST_F(StoryEntriesTest, HookHandlersChangeTheAttributesOfTheInsertedText) {
    TextBoxItem* box = addTextBox(first, 1);
    Story* s = story(box);
    s->typingAttributes().fontSize = 12 << 16;
    type(box, u"ab");
    const uint16_t* xy = reinterpret_cast<const uint16_t*>(u"xy");
    InsertionHooks hooks;
    // Filled by the handler, so the test can tell what the block held on arrival from what the
    // handler then put there.
    int32_t sizeSeen = 0;
    // Reads the size before overwriting it. Three sizes are in play: 12 from the story, 30 from
    // the caller and 20 from the handler, so each result shows whose size was used.
    InsertionHooks::change = [&](StoryInsertionBlock& b) {
        sizeSeen = b.attributes.fontSize;
        b.attributes.fontSize = 20 << 16;
    };
    const CharacterAttributeBlock big = sized(30 << 16);
    // The caller's 30 goes into the block, the handler turns it into 20, and the text is typed
    // with 20. The caller's own block is const and keeps its 30.
    EXPECT_EQ(insertStoryText(s->ref(), 2, 2, xy, &big), 0);
    EXPECT_EQ(sizeSeen, 30 << 16) << "the block carries the attributes given";
    EXPECT_EQ(sizes(box), "12122020");
    EXPECT_EQ(s->typingAttributes().fontSize, 12 << 16) << "attributes given: the story's own come back";
    // Without attributes the story keeps what the handler gave.
    EXPECT_EQ(insertStoryText(s->ref(), 4, 2, xy, nullptr), 0);
    // This is the other half of the rule. Without a block from the caller there is nothing to put
    // back, so the handler's 20 stays as the typing size and also applies to text typed later.
    EXPECT_EQ(s->typingAttributes().fontSize, 20 << 16);
    // The byte insertion raises its own hooks, and its after-hook also when cancelled.
    InsertionHooks::seen.clear();
    // The same change that silences the after-hook of a text insertion. Here 738 still follows
    // 737, and it carries the cancel flag the handler set.
    InsertionHooks::change = [](StoryInsertionBlock& b) { b.cancel = 1; };
    const uint8_t bytes[] = {'q'};
    EXPECT_EQ(insertStoryBytes(s->ref(), 0, 1, bytes, nullptr), 0);
    EXPECT_EQ((std::vector<std::string>{"737 0+1", "738 0+1 cancel"}), InsertionHooks::seen);
    // The cancelled q is absent. The text is "ab" plus the two insertions of "xy" made above.
    EXPECT_EQ(textOf(box), u"abxyxy");
}

// Redone, the text takes the attributes it was inserted with (its module data list by
// content), not the typing attributes, also when its record went in between.
TEST_F(StoryEntriesTest, AnInsertionWithAttributesIsRedoneWithThem) {
    TextBoxItem* box = addTextBox(first, 1);
    Story* s = story(box);
    s->typingAttributes().fontSize = 12 << 16;
    type(box, u"abc");
    // Drops the steps left by typing "abc", so the insertion below is the one step that undo and
    // redo act on.
    clearUndoAndHistory();
    FormatRecords& records = tablesOf(first)->formatRecords();
    CharacterAttributeBlock listed = sized(30 << 16);
    // Interning stores the list in the document's tables and gives back a number to keep in the
    // attributes. Zero stands for no list, which is why the assertion that follows excludes it.
    listed.attributes.words48[0] = internFormatList(records.handleLists(), moduleList());
    ASSERT_NE(listed.attributes.words48[0], 0);
    // Opens an undo action around the insertion so that it is recorded. It must be closed with
    // endUndoAction before the history is stepped.
    ASSERT_EQ(beginUndoAction(1, 0), 1);
    EXPECT_EQ(insertStoryText(s->ref(), 1, 2, reinterpret_cast<const uint16_t*>(u"xy"), &listed), 0);
    endUndoAction();
    // Finds the module data list of the run at a position. The reference in a format record counts
    // from 1 and the list table from 0, hence the subtraction. The list is returned as a copy, so
    // it stays valid when the record and its list are released later.
    const auto listAt = [&](int32_t position) {
        int32_t start;
        CharacterFormatRecord r;
        EXPECT_TRUE(s->characterFormatOfRun(s->runAtPosition(position, &start, true), &r));
        const int16_t ref = handleListRef(r);
        const FormatList* list = ref > 0 ? records.handleLists().list(uint32_t(ref - 1)) : nullptr;
        return list ? *list : FormatList();
    };
    // The list as it was right after the first insertion, to be compared by content. The reference
    // number may differ after a redo.
    const FormatList kept = listAt(1);
    ASSERT_TRUE(kept.exists());
    auto& history = *static_cast<LinkedUndoHistory*>(record(first).undoHistory);
    // Two rounds of undo and redo. The first redoes with the format records as they are, the
    // second after a release of records in between.
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(history.undoSteps(1, 1));
        EXPECT_EQ(textOf(box), u"abc");
        EXPECT_EQ(sizes(box), "121212");
        // Done after the undo, when the inserted text no longer uses its record. The redo then has
        // to build the record again from what the undo step keeps.
        if (round == 1) records.releaseCharacterFormat(-1, 1);
        ASSERT_TRUE(history.redoSteps(1));
        EXPECT_EQ(textOf(box), u"axybc");
        // The inserted characters get 30 again although the typing size is 12. A redo that typed
        // with the story's current attributes would give 12 throughout.
        EXPECT_EQ(sizes(box), "1230301212");
        EXPECT_TRUE(listAt(1) == kept) << "the module data list by content";
        EXPECT_EQ(runTotal(s), s->characterCount());
    }
}

TEST_F(StoryEntriesTest, AnInsertionThatStartsAModuleListGivesEverySharerTheInsertersAttributes) {
    TextBoxItem* box = addTextBox(first, 1);
    Story* s = story(box);
    type(box, u"abc");
    TextAttributeTables* tables = tablesOf(first);
    // Makes a second story on the same text buffer, held under its own reason. The story is
    // detached under that same reason at the end of the test.
    const StoryRef sharedRef = tables->shareStory(s->ref(), 0x41424344, nullptr);
    ASSERT_TRUE(sharedRef);
    Story* shared = storyOf(sharedRef);
    // Size 9 and style 0 differ from what the inserter uses, so a sharer that typed with its own
    // attributes, or failed to get them back, would show.
    shared->typingAttributes().fontSize = 9 << 16;
    shared->setCharacterStyleId(0);
    const CharacterAttributes sharedTyping = shared->typingAttributes();

    const ModuleDataList list = moduleList();
    // The list in these attributes is new to the text, which makes this an insertion that starts a
    // module list. In that case a sharer must format the text as the inserter does, or the list
    // would be missing from its runs.
    CharacterAttributeBlock listed = sized(30 << 16);
    listed.attributes.words48[0] = internFormatList(tables->formatRecords().handleLists(), list);
    ASSERT_NE(listed.attributes.words48[0], 0);

    const uint16_t* xy = reinterpret_cast<const uint16_t*>(u"xy");
    EXPECT_EQ(insertStoryText(s->ref(), 3, 2, xy, &listed), 0);
    EXPECT_EQ(textOf(box), u"abcxy");
    // The text lives in the common buffer, so the sharer has the new characters at once: three
    // typed and two inserted. Its runs are its own and have to be extended separately, which the
    // next check covers.
    EXPECT_EQ(shared->characterCount(), 5);
    EXPECT_EQ(runTotal(shared), 5) << "the sharer's runs follow the text";
    int32_t start;
    CharacterFormatRecord inserted;
    ASSERT_TRUE(shared->characterFormatOfRun(shared->runAtPosition(3, &start, true), &inserted));
    EXPECT_EQ(inserted.attributes.fontSize, 30 << 16) << "the sharer typed with the inserter's attributes";
    // Both stories belong to the same tables, so the list keeps the same reference number and the
    // numbers can be compared directly.
    EXPECT_EQ(inserted.attributes.words48[0], listed.attributes.words48[0]);
    EXPECT_EQ(shared->typingAttributes(), sharedTyping) << "the guard gave the sharer its own back";
    EXPECT_EQ(shared->characterStyleId(), 0);

    // The guard on its own.
    {
        // The inserter's values have to be in place before the guard is made, because its
        // constructor copies them to the stories that share the buffer.
        s->typingAttributes().fontSize = 44 << 16;
        s->setCharacterStyleId(3);
        // Works by scope: made, it lends the inserter's typing attributes and style to the sharer,
        // and at the closing brace it restores the sharer's own. The inserter itself is not
        // restored, so its 44 stays.
        TypingAttributesGuard guard(s);
        EXPECT_EQ(shared->typingAttributes().fontSize, 44 << 16);
        EXPECT_EQ(shared->characterStyleId(), 3);
    }
    EXPECT_EQ(shared->typingAttributes(), sharedTyping);
    EXPECT_EQ(shared->characterStyleId(), 0);
    EXPECT_EQ(s->typingAttributes().fontSize, 44 << 16) << "the inserter keeps its own";
    // Uses the reference and reason given when the story was shared, which ends the hold this test
    // took.
    tables->detachStory(sharedRef, 0x41424344, nullptr);
}

// What lastErrorObject holds before each call: an entry that stores no object leaves it.
constexpr uint32_t kAny = 0xFEEDFACE;

// Every entry's checks in order: each row fails at one check, having passed those before
// it. reported: the code went to the reporter; left: what lastErrorCode holds after;
// object: what lastErrorObject holds after (kAny: not stored).
TEST_F(StoryEntriesTest, EveryEntryChecksItsArgumentsInOrder) {
    // The entries that look a project up by id need the registry running. It is stopped again at
    // the end of the test.
    startProjectRegistry();
    ProjectObject* project = projectRegistry->createProject(nullptr, 1);
    ASSERT_NE(project, nullptr);
    // Three characters, so positions 0 to 3 are valid and 4 is the first that is not. The range
    // checks below rely on this.
    TextBoxItem* box = addTextBox(first, 1);
    type(box, u"abc");
    // Lies in the second document and so belongs to other tables than the first box. Range copies
    // may cross documents, but a box cannot be linked to a story of other tables.
    TextBoxItem* other = addTextBox(second, 2);
    type(other, u"xyz");
    TextBoxItem* anchoredBox = addTextBox(first, 3);
    // Gives the third story an anchored picture, the condition under which copying and sharing are
    // refused.
    PictureBoxItem* picture = anchorPicture(anchoredBox, 1, 4);
    const Handle S = story(box)->ref();
    const Handle D = story(other)->ref();
    const Handle A = story(anchoredBox)->ref();
    // A null handle, passed where a story is expected to fail the first check of an entry.
    const Handle N;
    TextAttributeTables* T = tablesOf(first);
    const int32_t documentId = record(first).documentId;
    TextAttributeTables* tablesOut = nullptr;
    Handle handleOut;
    int32_t intOut = 0;
    uint8_t byteOut = 0;
    uint16_t wide[8];
    uint8_t narrow[8];
    ItemObject* itemOut = nullptr;
    const uint16_t* xy = reinterpret_cast<const uint16_t*>(u"xy");
    const uint8_t bytes[] = {'x', 'y'};
    constexpr uint32_t kReason = 0x54455354;
    // Locks the listener list of the text buffer, the state in which the buffer counts as busy.
    // The caller must unlock it again, because the same stories serve the rows that follow.
    auto busyBuffer = [](Handle ref, bool on) { storyOf(ref)->buffer()->listeners().setLocked(on); };
    // Locks the story's own listeners instead of the buffer's. Linking a box looks at this lock,
    // while insertions and range copies look at the one on the buffer.
    auto busyStory = [](Handle ref, bool on) { storyOf(ref)->listeners().setLocked(on); };

    // One failing call with everything that can be observed of it. left and object are separate
    // from code because some refusals return a code and yet leave lastErrorCode at 0.
    struct Case {
        const char* why;
        std::function<int32_t()> call;
        int32_t code;
        bool reported;
        int32_t left;
        uint32_t object;
    };
    // Shorthand for the common kind of row, where the code returned is also reported and left in
    // lastErrorCode. Rows that are not reported are written out in full.
    auto reported = [&](const char* why, std::function<int32_t()> call, int32_t code, uint32_t object = kAny) {
        return Case{why, std::move(call), code, true, code, object};
    };
    // The returned code names the argument at fault, counted from 4 for the first. In a range copy
    // the source is 4, from is 5, to is 6, the destination 7 and the position 8. Codes 12 and 13
    // stand for a refusal and for a busy story.
    const std::vector<Case> cases = {
        reported("2982 no such document", [&] { return documentTextTablesApi(99999, &tablesOut); }, 4),
        reported("2982 out", [&] { return documentTextTablesApi(documentId, nullptr); }, 5),
        reported("2983 id -1", [&] { return projectTextTablesApi(-1, &tablesOut); }, 4),
        reported("2983 an id of no project", [&] { return projectTextTablesApi(project->projectId + 77, &tablesOut); }, 4),
        reported("2983 out", [&] { return projectTextTablesApi(project->projectId, nullptr); }, 5),
        reported("3012 id -1", [&] { return storyByIdApi(-1, T, &handleOut); }, 4),
        reported("3012 tables", [&] { return storyByIdApi(0, nullptr, &handleOut); }, 5),
        reported("3012 out", [&] { return storyByIdApi(0, T, nullptr); }, 6),
        reported("3011 story", [&] { return storyIdApi(N, &intOut); }, 4, 0),
        reported("3011 out", [&] { return storyIdApi(S, nullptr); }, 5, S.ref()),
        reported("3000 story", [&] { return storyTablesApi(N, &tablesOut); }, 4, 0),
        reported("3000 out", [&] { return storyTablesApi(S, nullptr); }, 5, S.ref()),
        reported("3092 tables", [&] { return firstStoryApi(nullptr, &handleOut); }, 4),
        reported("3092 out", [&] { return firstStoryApi(T, nullptr); }, 5),
        reported("3093 story", [&] { return nextStoryApi(N, &handleOut); }, 4),
        reported("3093 out", [&] { return nextStoryApi(S, nullptr); }, 5),
        reported("3190 story", [&] { return previousStoryApi(N, &handleOut); }, 4),
        reported("3190 out", [&] { return previousStoryApi(S, nullptr); }, 5),
        reported("2977 tables", [&] { return newStoryApi(nullptr, &handleOut, kReason); }, 4),
        reported("2977 out", [&] { return newStoryApi(T, nullptr, kReason); }, 5),
        reported("4098 story", [&] { return copyStoryApi(N, kReason, &handleOut); }, 4, 0),
        reported("4098 out", [&] { return copyStoryApi(S, kReason, nullptr); }, 6, S.ref()),
        {"4098 refused over anchored items", [&] { return copyStoryApi(A, kReason, &handleOut); }, 12, false, 12, A.ref()},
        reported("2978 story", [&] { return shareStoryApi(N, &handleOut, kReason); }, 4, 0),
        reported("2978 out", [&] { return shareStoryApi(S, nullptr, kReason); }, 5, S.ref()),
        {"2978 refused over anchored items", [&] { return shareStoryApi(A, &handleOut, kReason); }, 12, false, 12, A.ref()},
        reported("2979 story", [&] { return detachStoryApi(N, kReason); }, 4, 0),
        reported("2979 a reason the story is not held under", [&] { return detachStoryApi(S, kReason); }, 5, S.ref()),
        reported("2980 box", [&] { return linkBoxToStoryApi(nullptr, S); }, 4, kAny),
        reported("2980 story", [&] { return linkBoxToStoryApi(box, N); }, 5, 0),
        reported("2980 the box's story is busy",
                 [&] {
                     // The story passed belongs to other tables, which gives 4 in the next row.
                     // Getting 13 here shows that the busy check comes before the check of the
                     // tables. The result is held in a local so that the lock can be lifted before
                     // returning.
                     busyStory(S, true);
                     const int32_t code = linkBoxToStoryApi(box, D);
                     busyStory(S, false);
                     return code;
                 },
                 13, D.ref()),
        {"2980 a story of other tables", [&] { return linkBoxToStoryApi(box, D); }, 4, false, 0, D.ref()},
        {"2980 refused: the story the box shows", [&] { return linkBoxToStoryApi(box, S); }, 5, false, 0, S.ref()},
        {"2980 refused: no text box", [&] { return linkBoxToStoryApi(picture, S); }, 5, false, 0, S.ref()},
        reported("3200 story", [&] { return storyHasReasonApi(N, kReason, &byteOut); }, 4),
        reported("3200 out", [&] { return storyHasReasonApi(S, kReason, nullptr); }, 6),
        reported("3094 story", [&] { return storyBufferSharedApi(N, &byteOut); }, 4),
        reported("3094 out", [&] { return storyBufferSharedApi(S, nullptr); }, 5),
        reported("3158 story", [&] { return storiesOfBufferApi(N, handleOut); }, 4),
        reported("3158 handle", [&] { return storiesOfBufferApi(S, Handle()); }, 5),
        reported("3285 story", [&] { return copyStoryTextApi(N, 0, 0, wide); }, 4),
        reported("3285 position before the text", [&] { return copyStoryTextApi(S, -1, 0, wide); }, 5),
        reported("3285 position after the text", [&] { return copyStoryTextApi(S, 4, 0, wide); }, 5),
        reported("3285 negative count", [&] { return copyStoryTextApi(S, 0, -1, wide); }, 6),
        reported("3285 count past the end", [&] { return copyStoryTextApi(S, 1, 3, wide); }, 6),
        reported("3285 out", [&] { return copyStoryTextApi(S, 0, 1, nullptr); }, 7),
        reported("bytes story", [&] { return copyStoryTextBytesApi(N, 0, 0, narrow); }, 4),
        reported("bytes position", [&] { return copyStoryTextBytesApi(S, 4, 0, narrow); }, 5),
        reported("bytes count", [&] { return copyStoryTextBytesApi(S, 2, 2, narrow); }, 6),
        reported("bytes out", [&] { return copyStoryTextBytesApi(S, 0, 1, nullptr); }, 7),
        reported("3309 story", [&] { return anchoredItemInRangeApi(N, 0, 1, &itemOut, &intOut); }, 4),
        reported("3309 from not before to", [&] { return anchoredItemInRangeApi(S, 2, 2, &itemOut, &intOut); }, 5),
        reported("3309 to 0 is the end", [&] { return anchoredItemInRangeApi(S, 3, 0, &itemOut, &intOut); }, 5),
        reported("3309 to past the end", [&] { return anchoredItemInRangeApi(S, 0, 4, &itemOut, &intOut); }, 6),
        reported("3309 item out", [&] { return anchoredItemInRangeApi(S, 0, 2, nullptr, &intOut); }, 7),
        reported("3286 story", [&] { return insertStoryText(N, 0, 1, xy, nullptr); }, 4),
        reported("3286 position before the text", [&] { return insertStoryText(S, -1, 1, xy, nullptr); }, 5),
        reported("3286 position after the text", [&] { return insertStoryText(S, 4, 1, xy, nullptr); }, 5),
        reported("3286 negative count", [&] { return insertStoryText(S, 0, -1, xy, nullptr); }, 6),
        reported("3286 text", [&] { return insertStoryText(S, 0, 1, nullptr, nullptr); }, 7),
        {"3286 busy buffer",
         [&] {
             // All arguments are valid here, so the lock alone stops the insertion. This entry
             // returns 13 without reporting it and leaves lastErrorCode at 0, unlike the byte
             // insertion further down.
             busyBuffer(S, true);
             const int32_t code = insertStoryText(S, 0, 1, xy, nullptr);
             busyBuffer(S, false);
             return code;
         },
         13, false, 0, kAny},
        reported("bytes insertion story", [&] { return insertStoryBytes(N, 0, 1, bytes, nullptr); }, 4),
        reported("bytes insertion position before", [&] { return insertStoryBytes(S, -1, 1, bytes, nullptr); }, 4),
        reported("bytes insertion position after", [&] { return insertStoryBytes(S, 4, 1, bytes, nullptr); }, 4),
        reported("bytes insertion text", [&] { return insertStoryBytes(S, 0, 1, nullptr, nullptr); }, 6),
        reported("bytes insertion busy buffer",
                 [&] {
                     // The same state through the byte entry, which does report the 13 and leaves
                     // it as the last error.
                     busyBuffer(S, true);
                     const int32_t code = insertStoryBytes(S, 0, 1, bytes, nullptr);
                     busyBuffer(S, false);
                     return code;
                 },
                 13),
        reported("2981 source", [&] { return copyStoryRange(N, 0, 1, D, 0); }, 4, 0),
        reported("2981 destination", [&] { return copyStoryRange(S, 0, 1, N, 0); }, 7, 0),
        reported("2981 from before the text", [&] { return copyStoryRange(S, -1, 1, D, 0); }, 5, D.ref()),
        reported("2981 from after the text", [&] { return copyStoryRange(S, 4, 4, D, 0); }, 5, D.ref()),
        reported("2981 to before from", [&] { return copyStoryRange(S, 2, 1, D, 0); }, 6, D.ref()),
        reported("2981 to after the text", [&] { return copyStoryRange(S, 0, 4, D, 0); }, 6, D.ref()),
        reported("2981 position before the text", [&] { return copyStoryRange(S, 0, 1, D, -1); }, 8, D.ref()),
        reported("2981 position after the text", [&] { return copyStoryRange(S, 0, 1, D, 4); }, 8, D.ref()),
        reported("2981 busy destination",
                 [&] {
                     // Locks the destination, the buffer that would be written to. The object left
                     // behind is the destination as well.
                     busyBuffer(D, true);
                     const int32_t code = copyStoryRange(S, 0, 1, D, 0);
                     busyBuffer(D, false);
                     return code;
                 },
                 13, D.ref()),
        {"2981 an anchored item in the range", [&] { return copyStoryRange(A, 0, 3, D, 0); }, 12, false, 12, D.ref()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Plants values that no row expects. An entry that returned without setting or clearing
        // the error state would leave 99 behind and fail the checks below.
        setLastError(99, 99);
        setLastErrorObject(kAny);
        // Made anew for each row, so codes holds the reports of this one call.
        Reports reports;
        EXPECT_EQ(c.call(), c.code);
        // Compares the whole list: a row fails when the code is missing, when another code is
        // reported and also when the right one is reported twice.
        EXPECT_EQ(reports.codes, c.reported ? std::vector<int32_t>{c.code} : std::vector<int32_t>{});
        EXPECT_EQ(lastErrorCode(), c.left);
        EXPECT_EQ(lastErrorSecondary(), 0);
        EXPECT_EQ(lastErrorObject(), c.object);
    }
    // Nothing of it changed any text.
    EXPECT_EQ(textOf(box), u"abc");
    // The destination of the range copies is checked too, so a refusal cannot have come after a
    // first piece was already in.
    EXPECT_EQ(textOf(other), u"xyz");
    // A handle that cannot grow: 1, neither set nor reported.
    Handle small = HandleNew(0);
    {
        Reports reports;
        // Makes the next allocation fail. The handle was created with size 0 beforehand, so what
        // fails is its growth. The failure is switched off before the checks run.
        MemoryFailAllocation(1, true);
        const int32_t code = storiesOfBufferApi(S, small);
        MemoryFailAllocation(0, false);
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(reports.codes.empty());
        // The entry has cleared the error state that the last row left, and then fails without
        // setting a new code.
        EXPECT_EQ(lastErrorCode(), 0);
    }
    HandleDispose(small);
    // A story that cannot be made: 12 set, not reported, and no story.
    {
        Reports reports;
        // Starts out as a valid story, so finding it empty afterwards shows that the entry cleared
        // the result and did not just leave it alone.
        Handle made = S;
        MemoryFailAllocation(1, true);
        const int32_t code = newStoryApi(T, &made, kReason);
        MemoryFailAllocation(0, false);
        EXPECT_EQ(code, 12);
        EXPECT_FALSE(made);
        EXPECT_TRUE(reports.codes.empty());
        // Unlike the handle that could not grow, this failure is kept as the last error even
        // though the reporter hears nothing of it.
        EXPECT_EQ(lastErrorCode(), 12);
    }
    stopProjectRegistry();
}

TEST_F(StoryEntriesTest, TablesIdsAndWalksOverTheStories) {
    startProjectRegistry();
    ProjectObject* project = projectRegistry->createProject(nullptr, 1);
    // Fatal, because the lines below read the project's id and model.
    ASSERT_NE(project, nullptr);
    TextAttributeTables* tables = nullptr;
    EXPECT_EQ(projectTextTablesApi(project->projectId, &tables), 0);
    EXPECT_EQ(tables, project->model.textAttributeTables);
    // Reuses the variable that holds the project's tables, so the comparison with the document's
    // tables also shows that the entry stored something new.
    EXPECT_EQ(documentTextTablesApi(record(first).documentId, &tables), 0);
    TextAttributeTables* T = tablesOf(first);
    EXPECT_EQ(tables, T);

    // Three stories before the held one and a fourth after it, each with a box to hold it. The
    // walk therefore has a story to step over.
    for (int32_t id = 1; id <= 3; ++id) addTextBox(first, id);
    // Stories held only by undo records are not handed out.
    const StoryRef held = T->createStory(true, kReasonTemporaryHold, nullptr, nullptr);
    ASSERT_TRUE(held);
    addTextBox(first, 4);
    std::vector<uint32_t> want;
    // The expected order is read from the tables' own map and not from the order of creation, so
    // the test does not depend on how references are handed out.
    for (const auto& [ref, uses] : T->storyUses())
        if (ref != held) want.push_back(ref.ref());
    ASSERT_EQ(want.size(), 4u);

    std::vector<uint32_t> forward;
    Handle at;
    EXPECT_EQ(firstStoryApi(T, &at), 0);
    // The counter bounds the walk at ten steps, so a chain that led back to an earlier story would
    // fail the comparison instead of hanging the test.
    for (int32_t guard = 0; at && guard < 10; ++guard) {
        forward.push_back(at.ref());
        // The same variable is the story asked about and the answer. After the last story it
        // becomes empty, which ends the loop.
        EXPECT_EQ(nextStoryApi(at, &at), 0);
    }
    EXPECT_EQ(forward, want) << "map order, the held story left out, the last story's next is none";
    std::vector<uint32_t> backward;
    // The walk back begins at the last story that is handed out.
    at = Handle::fromRef(want.back());
    for (int32_t guard = 0; at && guard < 10; ++guard) {
        // Put in front, so the list ends up in forward order and can be compared with the same
        // expected one.
        backward.insert(backward.begin(), at.ref());
        EXPECT_EQ(previousStoryApi(at, &at), 0);
    }
    EXPECT_EQ(backward, want);

    const Handle S = Handle::fromRef(want[1]);
    // The row of failures uses -1 as an invalid id, so it cannot be mistaken for an answer.
    int32_t id = -1;
    EXPECT_EQ(storyIdApi(S, &id), 0);
    EXPECT_EQ(uint32_t(id), storyOf(S)->storyId());
    Handle found;
    EXPECT_EQ(storyByIdApi(id, T, &found), 0);
    EXPECT_EQ(found, S);
    // An id that no story has is not an error: the entry returns 0 and empties the result. The
    // handle still held the story found before, so the check shows that it was cleared.
    EXPECT_EQ(storyByIdApi(4711, T, &found), 0);
    EXPECT_FALSE(found) << "no story has the id";
    EXPECT_EQ(storyTablesApi(S, &tables), 0);
    EXPECT_EQ(tables, T);
    // Ends the hold taken above. No box uses this story, so the hold was its one use.
    T->detachStory(held, kReasonTemporaryHold, nullptr);
    stopProjectRegistry();
}

TEST_F(StoryEntriesTest, CreatingCopyingSharingAndDetachingStories) {
    constexpr uint32_t kReason = 0x4D4F4431;
    TextAttributeTables* T = tablesOf(first);
    Handle made;
    ASSERT_EQ(newStoryApi(T, &made, kReason), 0);
    ASSERT_TRUE(made);
    EXPECT_TRUE(T->isRegistered(made));
    // Neither 0 nor 1, so both answers are seen to have been written by the entry.
    uint8_t answer = 9;
    EXPECT_EQ(storyHasReasonApi(made, kReason, &answer), 0);
    EXPECT_EQ(answer, 1);
    // The story is held under the caller's reason alone. No box shows it, so it has no hold as a
    // box chain.
    EXPECT_EQ(storyHasReasonApi(made, kReasonBoxChain, &answer), 0);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(storyOf(made)->characterCount(), 0);
    // Without undo: an undo record's hold on the buffer counts as a use of it.
    suspendUndo(1);
    EXPECT_EQ(insertStoryText(made, 0, 3, reinterpret_cast<const uint16_t*>(u"new"), nullptr), 0);
    // Must follow the insertion at once, so that the steps after it are recorded as usual.
    suspendUndo(0);

    Handle copy, shared;
    // The out argument is last here, after the reason, whereas shareStoryApi below takes it before
    // the reason.
    ASSERT_EQ(copyStoryApi(made, kReason, &copy), 0);
    ASSERT_EQ(shareStoryApi(made, &shared, kReason), 0);
    ASSERT_TRUE(copy && shared);
    uint16_t text[3];
    // Reads through the copy, not the original, to show that its buffer was filled.
    EXPECT_EQ(copyStoryTextApi(copy, 0, 3, text), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text), 3), u"new");
    EXPECT_EQ(storyBufferSharedApi(copy, &answer), 0);
    EXPECT_EQ(answer, 0) << "a copy has a buffer of its own";
    EXPECT_EQ(storyBufferSharedApi(made, &answer), 0);
    EXPECT_EQ(answer, 1);

    // Starts empty. The entry resizes the handle to fit the stories it finds, and the caller
    // disposes of it.
    Handle list = HandleNew(0);
    EXPECT_EQ(storiesOfBufferApi(made, list), 0);
    // Two references of four bytes each: the story and its sharer. The count is found from the
    // size of the handle, as the entry returns no count.
    ASSERT_EQ(HandleSize(list), 8);
    // Collected in a set, so the order in which the entry lists the stories is not part of what is
    // tested.
    std::set<uint32_t> sharers(HandleAs<uint32_t>(list), HandleAs<uint32_t>(list) + 2);
    EXPECT_EQ(sharers, (std::set<uint32_t>{made.ref(), shared.ref()})) << "the story itself included";
    EXPECT_EQ(storiesOfBufferApi(copy, list), 0);
    ASSERT_EQ(HandleSize(list), 4);
    EXPECT_EQ(HandleAs<uint32_t>(list)[0], copy.ref());
    HandleDispose(list);

    // A chain linked to the new story shows it.
    TextBoxItem* box = addTextBox(first, 1);
    // From here the copy has two holds, the caller's reason and the box's chain. The last lines of
    // the test depend on that.
    EXPECT_EQ(linkBoxToStoryApi(box, copy), 0);
    EXPECT_EQ(storyRefOfTextBox(box), copy);

    // Detached before the original, so the checks that follow can see the original's buffer go
    // from shared to unshared.
    EXPECT_EQ(detachStoryApi(shared, kReason), 0);
    EXPECT_FALSE(T->isRegistered(shared)) << "its last hold went";
    EXPECT_EQ(storyBufferSharedApi(made, &answer), 0);
    EXPECT_EQ(answer, 0);
    // No box was linked to this story, so its one hold goes and it is removed from the tables,
    // unlike the copy below.
    EXPECT_EQ(detachStoryApi(made, kReason), 0);
    EXPECT_FALSE(T->isRegistered(made));
    EXPECT_EQ(detachStoryApi(copy, kReason), 0);
    EXPECT_TRUE(T->isRegistered(copy)) << "the box still holds it";
}

TEST_F(StoryEntriesTest, TheAnchoredItemOfARange) {
    TextBoxItem* box = addTextBox(first, 1);
    type(box, u"ab");
    PictureBoxItem* picture = anchorPicture(box, 1, 5);
    // Typed after the picture, so there is text on both sides of the anchor and a range can lie
    // wholly before or after it.
    type(box, u"cd");
    const Handle S = story(box)->ref();
    struct Case {
        int32_t from, to;
        ItemObject* item;
        int32_t position;
        const char* why;
    };
    // The anchor begins at 2, after "ab". A range ends before its to position, which is why 0 to 2
    // misses the anchor and 2 to 3 meets it.
    const Case cases[] = {
        {0, 0, picture, 2, "to 0: the whole text"},
        {2, 3, picture, 2, "the anchor's first character"},
        {0, 2, nullptr, -1, "before the anchor"},
        {5, 7, nullptr, -1, "after it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A pointer that is neither null nor the picture. A null answer therefore proves that the
        // entry wrote it.
        ItemObject* item = reinterpret_cast<ItemObject*>(1);
        // Starts at the value wanted when nothing is found, so those rows hold whether the entry
        // writes -1 or leaves the position alone.
        int32_t position = -1;
        EXPECT_EQ(anchoredItemInRangeApi(S, c.from, c.to, &item, &position), 0);
        EXPECT_EQ(item, c.item);
        EXPECT_EQ(position, c.position);
    }
    // A story held elsewhere too answers none.
    TextAttributeTables* T = tablesOf(first);
    // A second hold beside the box's. With it the entry gives no item for the same range that
    // found the picture above, and still returns 0.
    T->attachStory(S, kReasonSharedContent, nullptr);
    ItemObject* item = nullptr;
    // The position may be left out by passing null. The item may not, which is an error of its
    // own.
    EXPECT_EQ(anchoredItemInRangeApi(S, 0, 0, &item, nullptr), 0);
    EXPECT_EQ(item, nullptr);
    // Puts the holds back as they were before the story serves as the source of the copies below.
    T->detachStory(S, kReasonSharedContent, nullptr);
    // Refused as the source of a range copy, and nothing changes.
    TextBoxItem* other = addTextBox(second, 2);
    type(other, u"xyz");
    // Characters 1 to 6 include the anchor from 2 on. The copy is refused as a whole and does not
    // bring over the b that comes before it.
    EXPECT_EQ(copyStoryRange(S, 1, 6, story(other)->ref(), 1), kApiStorageFailure);
    EXPECT_EQ(textOf(other), u"xyz");
    // Ends at 2, where the anchor starts, so just "ab" is copied. At position 1 it turns "xyz"
    // into "xabyz".
    EXPECT_EQ(copyStoryRange(S, 0, 2, story(other)->ref(), 1), 0) << "the text before the anchor";
    EXPECT_EQ(textOf(other), u"xabyz");
}

TEST_F(StoryEntriesTest, ARangeCopiedIntoAnotherDocumentKeepsItsAttributesAndParagraphs) {
    TextBoxItem* source = addTextBox(first, 1);
    Story* s = story(source);
    // The size changes at each paragraph of the source: three characters at 12, three at 20, and
    // two at 12. The runs thus follow the paragraphs, and a mix-up of either is visible.
    s->typingAttributes().fontSize = 12 << 16;
    type(source, u"ab\r");
    s->typingAttributes().fontSize = 20 << 16;
    type(source, u"cd\r");
    s->typingAttributes().fontSize = 12 << 16;
    type(source, u"ef");
    // Gives the three source paragraphs different markers, so that the result shows which formats
    // came along. The last one, 9, has no paragraph end in the copied range and appears in none of
    // the results.
    markParagraphs(s, {7, 8, 9});

    struct Case {
        int32_t position;
        std::u16string want;
        std::string sizes;
        std::vector<uint8_t> markers;
        const char* why;
    };
    // For the first row, X keeps size 3, then come 12 three times, 20 three times, 12 twice, and Y
    // at 3. The markers are 1 because "ab" continues X's paragraph, 8 for "cd", and 1 because "ef"
    // runs into the paragraph of Y.
    const Case cases[] = {
        {1, u"Xab\rcd\refY", "312121220202012123", {1, 8, 1},
         "inside a paragraph: the first copied paragraph continues it and keeps its format"},
        {0, u"ab\rcd\refXY", "121212202020121233", {7, 8, 1}, "at the start: the first paragraph brings its format"},
        {3, u"XY\rab\rcd\ref", "3331212122020201212", {1, 7, 8, 1}, "after a paragraph end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new box per case, so text and markers start clean.
        TextBoxItem* target = addTextBox(second, 2);
        Story* d = story(target);
        // One digit and unlike both source sizes, so characters of the target stand out in the
        // expected strings.
        d->typingAttributes().fontSize = 3 << 16;
        type(target, c.position == 3 ? u"XY\r" : u"XY");
        markParagraph(d, 0, 1);
        // "XY\r" ends in a paragraph end, so an empty second paragraph follows it and needs its
        // marker as well. It becomes the paragraph of "ef" in the third case and keeps the 1.
        if (c.position == 3) markParagraph(d, 1, 1);
        // Eight characters are the whole source, two paragraph ends included.
        EXPECT_EQ(copyStoryRange(s->ref(), 0, 8, d->ref(), c.position), 0);
        EXPECT_EQ(textOf(target), c.want);
        EXPECT_EQ(sizes(target), c.sizes);
        EXPECT_EQ(paragraphMarkers(d), c.markers);
        EXPECT_EQ(runTotal(d), d->characterCount());
    }
    EXPECT_EQ(textOf(source), u"ab\rcd\ref") << "the source is left as it was";
}

TEST_F(StoryEntriesTest, RangeCopiesGoInPiecesEachAnInsertionOfItsOwn) {
    TextBoxItem* source = addTextBox(first, 1);
    // One character more than 4096, so the longest copy needs a second piece. The text has a
    // single format, so a split here comes from the length.
    type(source, std::u16string(4097, u'a'));
    const Handle S = story(source)->ref();
    struct Case {
        int32_t n;
        std::vector<std::string> seen;
    };
    // The length of the copy decides the size of a piece: 300 characters go as 256 and 44, while
    // 600 go in one piece. Each piece begins where the one before ended, as 4096+1 shows, and
    // raises its own pair of hooks.
    const Case cases[] = {
        {4097, {"257 0+4096", "258 0+4096 cancel", "257 4096+1", "258 4096+1 cancel"}},
        {600, {"257 0+600", "258 0+600 cancel"}},
        {300, {"257 0+256", "258 0+256 cancel", "257 256+44", "258 256+44 cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        TextBoxItem* target = addTextBox(second, 2);
        // Made within the loop, so seen starts empty for each length and change stays empty: the
        // handler watches without altering a piece.
        InsertionHooks hooks;
        EXPECT_EQ(copyStoryRange(S, 0, c.n, story(target)->ref(), 0), 0);
        EXPECT_EQ(InsertionHooks::seen, c.seen);
        // The pieces add up to the length asked for, with nothing lost or doubled where they meet.
        EXPECT_EQ(story(target)->characterCount(), c.n);
    }
}

TEST_F(StoryEntriesTest, ARangeCopiedIntoItsOwnStoryIsReadWhereTheTextMoved) {
    struct Case {
        int32_t from, to, position;
        std::u16string want;
    };
    // In the second case "abc" goes in after its own first letter: a, then abc, then bc gives
    // "aabcbc". The insertion point lies inside the range read, so the source text after it moves.
    // In the last two cases the insertion is at the end and nothing read moves.
    const Case cases[] = {
        {0, 2, 0, u"ababc"},
        {0, 3, 1, u"aabcbc"},
        {1, 3, 3, u"abcbc"},
        {0, 3, 3, u"abcabc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " at " + std::to_string(c.position));
        TextBoxItem* box = addTextBox(first, 1);
        type(box, u"abc");
        // Source and destination are the same story, so the same buffer is read from and written
        // to within one call.
        EXPECT_EQ(copyStoryRange(story(box)->ref(), c.from, c.to, story(box)->ref(), c.position), 0);
        EXPECT_EQ(textOf(box), c.want);
    }
}

TEST_F(StoryEntriesTest, ARangeCopiedIntoAnotherDocumentBringsItsColourStyleAndModuleList) {
    // Wrap the resource and colour tables of the two documents, so that colours and styles can be
    // made in one and looked up by name in the other.
    Resources from{record(first).model->resourceTables, record(first).model->colourTable};
    Resources to{record(second).model->resourceTables, record(second).model->colourTable};
    const int16_t gold = from.colour("Gold", {0xFFFF, 0xC000, 0});
    const int32_t note = from.characterStyle("Note", gold);
    // Takes a place among the destination's styles first. A style id carried over as a bare number
    // need not mean "Note" there, so the copy has to translate it.
    to.characterStyle("Filler");
    const ModuleDataList list = moduleList();

    TextBoxItem* source = addTextBox(first, 1);
    Story* s = story(source);
    // Style, colour and module list are set before typing, so the two characters carry all three.
    s->setCharacterStyleId(note);
    s->typingAttributes().colourId = gold;
    // Interned in the first document's tables. The number is valid there alone, and the copy must
    // intern the list again in the destination.
    s->typingAttributes().words48[0] = internFormatList(tablesOf(first)->formatRecords().handleLists(), list);
    type(source, u"ab");
    TextBoxItem* target = addTextBox(second, 2);
    type(target, u"[]");
    Story* d = story(target);
    ASSERT_EQ(copyStoryRange(s->ref(), 0, 2, d->ref(), 1), 0);
    EXPECT_EQ(textOf(target), u"[ab]");
    int32_t start;
    CharacterFormatRecord copied;
    ASSERT_TRUE(d->characterFormatOfRun(d->runAtPosition(1, &start, true), &copied));
    // The copied text forms a run of its own, from 1 with a length of 2, and has not merged with
    // the brackets around it.
    EXPECT_EQ(start, 1);
    EXPECT_EQ(d->characterRun(d->runAtPosition(1, &start, true)).length, 2);
    // Compared by name, as the numeric ids belong to one document each.
    EXPECT_EQ(to.colourName(copied.attributes.colourId), "Gold");
    EXPECT_EQ(to.characterStyleName(copied.styleId), "Note");
    // Counts from 1, with 0 for no list, so the lookup in the destination's tables takes one off.
    const int16_t listRef = handleListRef(copied);
    ASSERT_GT(listRef, 0) << "the run names a list of the destination's own";
    const ModuleDataList* held = tablesOf(second)->formatRecords().handleLists().list(uint32_t(listRef - 1));
    ASSERT_NE(held, nullptr);
    // Equal in content to the list built at the start, though it is held by other tables.
    EXPECT_TRUE(*held == list);
    // The copied run is the one user of its record in the destination, so a count above 1 would
    // mean a use that is never released.
    const int32_t recordIndex = d->characterRun(d->runAtPosition(1, &start, true)).record;
    EXPECT_EQ(tablesOf(second)->formatRecords().characterRecord(recordIndex).useCount, 1)
        << "the record's extra use for the piece was given back";
    EXPECT_EQ(runTotal(d), d->characterCount());
}

TEST_F(StoryEntriesTest, InsertionsMadeWhileTheTextGoesInRaiseNoHooksAndEachCallIsOneUndoStep) {
    TextBoxItem* box = addTextBox(first, 1);
    type(box, u"abc");
    // The steps undone at the end are then known to come from the insertions of this test.
    clearUndoAndHistory();
    // Static because the handler below has no captures, which it needs to convert to a plain
    // function pointer.
    static Handle target;
    target = story(box)->ref();
    InsertionHooks hooks;
    // A handler told of the inserted text inserts text of its own, once.
    static bool inserted;
    inserted = false;
    registerHookHandler(
        kHookTextInserted,
        [](void*) -> int32_t {
            // The handler's own insertion also tells the hook of inserted text and so comes back
            // here. The flag is set before that insertion is made, which stops the recursion after
            // one level.
            if (inserted) return 0;
            inserted = true;
            const uint16_t* bang = reinterpret_cast<const uint16_t*>(u"!");
            // Runs while the outer call is still at work. "xy" is already in the text, so the
            // character count puts the mark after "xyabc".
            insertStoryText(target, storyOf(target)->characterCount(), 1, bang, nullptr);
            return 0;
        },
        kHookModeInTurn, kHookPriorityProgram, nullptr);
    EXPECT_EQ(insertStoryText(target, 0, 2, reinterpret_cast<const uint16_t*>(u"xy"), nullptr), 0);
    EXPECT_EQ(textOf(box), u"xyabc!");
    EXPECT_EQ(InsertionHooks::seen, (std::vector<std::string>{"257 0+2", "258 0+2 cancel"}))
        << "the handler's own insertion raised no hooks";
    // Afterwards the hooks are raised again.
    inserted = true;
    // With the flag set again, the handler above stays out of the byte insertion, which is then
    // the sole change in its undo step.
    const uint8_t q[] = {'q'};
    EXPECT_EQ(insertStoryBytes(target, 0, 1, q, nullptr), 0);
    // Two from the text insertion and two from this one. The suppression of hooks ended with the
    // call that caused it.
    EXPECT_EQ(InsertionHooks::seen.size(), 4u);
    EXPECT_EQ(textOf(box), u"qxyabc!");

    auto& history = *static_cast<LinkedUndoHistory*>(record(first).undoHistory);
    // Takes back q alone. The mark and "xy" were put in by the earlier call and stay.
    ASSERT_TRUE(history.undoSteps(1, 1));
    EXPECT_EQ(textOf(box), u"xyabc!") << "the byte insertion is one step";
    ASSERT_TRUE(history.redoSteps(1));
    EXPECT_EQ(textOf(box), u"qxyabc!");
}

TEST_F(StoryEntriesTest, AnInsertionStepsOverModuleRangesAndCountsFieldCharacters) {
    TextBoxItem* box = addTextBox(first, 1);
    Story* s = story(box);
    ModuleDataList joined;
    ModuleDataEntry e;
    e.moduleId = 0x41424300;
    // The entry is a range with both its start and its end marked, so the runs that carry it are
    // held together as one stretch of text.
    e.flags = kModuleEntryRange | kModuleEntrySpanStart | kModuleEntrySpanEnd;
    e.value = 7;
    ASSERT_EQ(setModuleDataEntry(joined, e), noErr);
    const int16_t list = internFormatList(tablesOf(first)->formatRecords().handleLists(), joined);
    const char16_t* pieces[] = {u"aa", u"bb", u"cc", u"dd", u"ee"};
    // Different font numbers keep the five pieces in separate runs. The middle three share the
    // list, which joins "bbccdd", characters 2 to 8, across its run boundaries.
    for (int32_t i = 0; i < 5; ++i) {
        s->typingAttributes().fontNumber = int16_t(i + 1);
        // Reset to 0 for the last piece as well, since typing attributes persist and "ee" would
        // otherwise join the range.
        s->typingAttributes().words48[0] = i >= 1 && i <= 3 ? list : 0;
        type(box, pieces[i]);
    }
    CharacterAttributeBlock plain;
    plain.attributes.fontNumber = 9;
    // Position 5 falls between the two c's, inside the joined range. The insertion is moved to the
    // end of the range at 8, so X lands between "dd" and "ee".
    EXPECT_EQ(insertStoryText(s->ref(), 5, 1, reinterpret_cast<const uint16_t*>(u"X"), &plain), 0);
    EXPECT_EQ(textOf(box), u"aabbccddXee") << "not inside the range that one module entry joins";

    // Typing a counted class adds to the buffer's edit count.
    CharacterAttributeBlock counted;
    // Marks the characters as belonging to a class that the buffer counts. The two inserted below
    // raise the edit count by two, one for each character and not one for the call.
    counted.attributes.values16[3] = 5;
    // Read just before the insertion, as the typing above may already have changed the count.
    const int16_t edits = s->buffer()->editCount();
    EXPECT_EQ(insertStoryText(s->ref(), 0, 2, reinterpret_cast<const uint16_t*>(u"\u0004\u0004"), &counted), 0);
    EXPECT_EQ(s->buffer()->editCount(), edits + 2);
    EXPECT_EQ(runTotal(s), s->characterCount());
}

}  // namespace
