/*
 * Drives stories through edits, file reading, sharing and removal, and after most steps checks
 * that runs, text and format records still agree. The early tests edit through insertText and
 * deleteText and compare the runs with expected pairs or with a model. The registry tests add a
 * hook bus and a module whose handler logs each story hook, so attaching and detaching can be
 * checked by the events they raise. All stories of a test share the fixture's tables, so each must
 * be let go under the reason it was made or attached with. Allocation failures are armed just
 * around the call under test and switched off before anything is checked.
 */
#include "text/stories/story.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "text/composition/recomposition_queue.h"
#include "text/tests/queued_change.h"
#include "text/stories/story_cursor.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/tests/story_test_support.h"
#include "text/text_attribute_tables.h"
#include "toolbox/fuzz/seed_files.h"

namespace {

using StoryTest = StoryFixture;

// A story's run tables as the story_runs_fuzzer input: the text length, the two run
// counts, then the character and the paragraph runs as the story holds them.
void writeRunsSeed(const std::string& name, const Story* s) {
    // The length goes out as a single byte, so a text of 256 characters would be written as 0.
    ASSERT_LT(s->characterCount(), 256);
    ASSERT_LT(s->characterRunCount(), 16);
    ASSERT_LT(s->paragraphRunCount(), 16);
    std::vector<uint8_t> input{uint8_t(s->characterCount()), uint8_t(s->characterRunCount()),
                               uint8_t(s->paragraphRunCount())};
    for (auto [table, count] : {std::pair{s->characterRunTable(), s->characterRunCount()},
                                std::pair{s->paragraphRunTable(), s->paragraphRunCount()}}) {
        const size_t bytes = size_t(count) * sizeof(StoryRun);
        // The handle may be larger than the runs in use, so the byte count comes from the story's
        // run count and not from the size of the handle.
        ASSERT_GE(size_t(HandleSize(table)), bytes);
        input.insert(input.end(), *table, *table + bytes);
    }
    EXPECT_TRUE(writeSeedIfAsked("text/fuzz/seeds", "story_runs_fuzzer", name, input));
}

TEST_F(StoryTest, AnEmptyStoryHasOneEmptyRunOfEachAndLooksUpRunZero) {
    Story* s = makeStory();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->characterRunCount(), 1);
    EXPECT_EQ(s->paragraphRunCount(), 1);
    // Both results are preset to -1 so that a 0 shows they were really written. An empty story
    // still has a run 0 of length 0, and lookups can rely on finding it.
    int32_t start = -1;
    EXPECT_EQ(s->runAtPosition(0, &start), 0);
    EXPECT_EQ(start, 0);
    int32_t index = -1;
    EXPECT_EQ(s->readRunAt(0, &index), 0);
    EXPECT_EQ(index, 0);
    expectStoriesConsistent();
}

// The cases of character run upkeep: each builds runs, makes one edit and compares the
// runs, given as (font, length) pairs.
TEST_F(StoryTest, CharacterRunsFollowTypingAndDeletion) {
    struct Step {
        int16_t font;  // typing font; 0 for a deletion
        int32_t position, count;
    };
    struct Case {
        std::vector<Step> steps;
        std::vector<std::pair<int16_t, int32_t>> want;
        const char* why;
    };
    // Position 3 in the first case is both the end of run one and the start of run two; the new
    // character has the format of the first, which grows to 3 + 1 = 4. In the sixth case, deleting
    // positions 2 and 3 takes one character from each side and leaves 2 and 2.
    const Case cases[] = {
        {{{1, 0, 3}, {2, 3, 3}, {1, 3, 1}}, {{1, 4}, {2, 3}}, "typing at a run's start joins the previous run"},
        {{{1, 0, 3}, {1, 3, 2}}, {{1, 5}}, "typing with the run's own format lengthens it"},
        {{{1, 0, 4}, {2, 2, 1}}, {{1, 2}, {2, 1}, {1, 2}}, "typing inside a run splits it in three"},
        {{{1, 0, 2}, {2, 0, 1}}, {{2, 1}, {1, 2}}, "typing at the very start makes a run before the first"},
        {{{1, 0, 3}, {2, 3, 3}, {1, 6, 3}, {0, 3, 3}}, {{1, 6}}, "a run deleted between two equal runs merges them"},
        {{{1, 0, 3}, {2, 3, 3}, {0, 2, 2}}, {{1, 2}, {2, 2}}, "a deletion over a boundary shortens both runs"},
        {{{1, 0, 3}, {2, 3, 3}, {0, 0, 6}}, {{1, 0}}, "deleting everything leaves the first run, empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story* s = makeStory();
        for (const Step& st : c.steps) {
            // 0 is the mark of a deletion, so no step can type with font 0.
            if (st.font) {
                s->typingAttributes().fontNumber = st.font;
                insert(s, st.position, std::u16string(size_t(st.count), u'x'));
            } else {
                s->deleteText(st.position, st.count);
            }
        }
        EXPECT_EQ(characterRunFonts(s), c.want);
        expectStoriesConsistent();
        // The place of the case in the table numbers the seed, which works because c refers to the
        // element itself and not to a copy.
        writeRunsSeed("character-runs-" + std::to_string(&c - cases), s);
        destroyStory(s);
    }
}

// A story made without seed records holds a use of what its runs name: typing into it,
// and letting it go, leave other runs' records as they were.
TEST_F(StoryTest, AStoryWithoutSeedRecordsHoldsTheRecordsItsRunsName) {
    auto unseeded = [&] { return storyOf(tables->createStory(true, kReasonBoxChain, nullptr, nullptr)); };
    {
        SCOPED_TRACE("record 0 free: the new runs take records of their own");
        Story* s = unseeded();
        ASSERT_TRUE(s);
        expectStoriesConsistent();
        s->typingAttributes().fontNumber = 2;
        insert(s, 0, u"ab");
        // Only the class word changes here, the font stays 2. The two runs are kept apart all the
        // same, since runs join only when their whole format is equal.
        s->typingAttributes().values16[3] = int32_t(kRunClassAnchoredItem);
        insert(s, 2, std::u16string(3, u'\0'));
        s->typingAttributes().values16[3] = 0;
        EXPECT_EQ(characterRunFonts(s), (std::vector<std::pair<int16_t, int32_t>>{{2, 2}, {2, 3}}));
        EXPECT_EQ(s->runClass(0), 0u) << "the first run keeps its record";
        expectStoriesConsistent();
        destroyStory(s);
    }
    {
        SCOPED_TRACE("record 0 in use elsewhere: it keeps its uses");
        Story* held = makeStory();
        held->typingAttributes().fontNumber = 3;
        insert(held, 0, u"xyz");
        // The premise of this block: another story must already use record 0, the one the unseeded
        // story's first run will name.
        ASSERT_EQ(held->characterRun(0).record, 0);
        Story* s = unseeded();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->characterRun(0).record, 0);
        EXPECT_EQ(s->paragraphRun(0).record, held->paragraphRun(0).record);
        expectStoriesConsistent();
        // Typing gives this story's run another format. It must give back only its own use of
        // record 0; freeing the record would change the text of the other story.
        s->typingAttributes().fontNumber = 4;
        insert(s, 0, u"a");
        expectStoriesConsistent();
        destroyStory(s);
        // Made and dropped without an edit: if the story had not taken a use of its own, letting
        // it go would release one that belongs to the other story.
        s = unseeded();
        destroyStory(s);
        EXPECT_EQ(characterRunFonts(held), (std::vector<std::pair<int16_t, int32_t>>{{3, 3}}));
        expectStoriesConsistent();
        destroyStory(held);
    }
}

// Paragraphs "ab\r", "cd\r" and "ef" with records of styles 1, 2 and 3; each deletion
// is compared as (style, length) pairs.
TEST_F(StoryTest, ParagraphRunsSplitAtReturnsAndJoinByTheRulesOfDeletion) {
    struct Case {
        int32_t position, count;
        std::vector<std::pair<int32_t, int32_t>> want;
        const char* why;
    };
    // The paragraphs stand at 0 to 2, 3 to 5 and 6 to 7. Deleting 2 leaves "abcd" and a Return, 5
    // characters under style 1. Deleting 3 to 6 removes the second paragraph from its very start,
    // so the f that is left keeps style 3. Deleting 4 to 7 leaves c as a last paragraph of its
    // own, because the Return before it is still there.
    const Case cases[] = {
        {2, 1, {{1, 5}, {3, 2}}, "deleting a Return keeps the first paragraph's record"},
        {3, 4, {{1, 3}, {3, 1}}, "from a paragraph's start into the next keeps the next's record"},
        {3, 3, {{1, 3}, {3, 2}}, "a whole paragraph goes and the following keeps its own record"},
        {1, 6, {{1, 2}}, "from inside the first into the third keeps the first's record"},
        {4, 4, {{1, 3}, {2, 1}}, "a deletion to the end never joins the last paragraph"},
        {3, 5, {{1, 3}, {2, 0}}, "a paragraph emptied to the end stays last with its record"},
        {0, 8, {{1, 0}}, "deleting everything leaves one empty paragraph"},
        {0, 3, {{2, 3}, {3, 2}}, "the first paragraph removed whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Story* s = makeStory();
        insert(s, 0, u"ab\rcd\ref");
        ASSERT_EQ(s->paragraphRunCount(), 3);
        // A style for each paragraph, so that the expected pairs show whose record survived and
        // not just how many runs are left.
        for (int32_t i = 0; i < 3; ++i) setParagraphStyle(s, i, i + 1);
        s->deleteText(c.position, c.count);
        EXPECT_EQ(paragraphRunStyles(s), c.want);
        expectStoriesConsistent();
        writeRunsSeed("paragraph-runs-" + std::to_string(&c - cases), s);
        destroyStory(s);
    }
}

TEST_F(StoryTest, AReturnTypedInsideAParagraphGivesTwoRunsOfOneRecord) {
    Story* s = makeStory();
    insert(s, 0, u"abcd");
    const int32_t record = s->paragraphRun(0).record;
    insert(s, 2, u"\r");
    // "ab" and its Return make the first run of 3, "cd" the second of 2. The paragraph run
    // includes its Return, and both halves keep the record the paragraph had.
    ASSERT_EQ(s->paragraphRunCount(), 2);
    EXPECT_EQ(s->paragraphRun(0).length, 3);
    EXPECT_EQ(s->paragraphRun(1).length, 2);
    EXPECT_EQ(s->paragraphRun(1).record, record);
    EXPECT_EQ(s->characterAt(2), u'\r');
    // Several ends in one insertion, one of them the last character.
    insert(s, 5, u"x\ry\r");
    // Position 5 is the end of the text. The pieces become "cdx" and "y", each with its Return,
    // and the last Return opens an empty paragraph behind it: with the first one that makes 4.
    EXPECT_EQ(paragraphRunStyles(s).size(), 4u);
    expectStoriesConsistent();
    // A special class being typed only lengthens the paragraph.
    s->typingAttributes().values16[3] = 0x4142C305;
    insert(s, 0, u"\r");
    EXPECT_EQ(paragraphRunStyles(s).size(), 4u);
    expectStoriesConsistent();
}

// An insertion is all or nothing: with each allocation failing in turn (and with every
// one from there on), a failed insertion answers false and leaves the text, the runs and
// their records' uses as they were; one that answers true is whole.
TEST_F(StoryTest, AnInsertionThatRunsOutOfMemoryLeavesTheStoryAsItWas) {
    struct Case {
        int32_t position;
        std::u16string text;
        const char* why;
    };
    // The story has 4 + 3 + 2 = 9 characters. Position 3 is inside the first character run, which
    // covers 0 to 6, so a new format there splits it in three; 9 is the end of the text.
    const Case cases[] = {
        {3, u"xy", "inside a run, in a new format: the run splits"},
        {4, u"a\rb\rc", "paragraph ends: paragraph runs open"},
        {9, std::u16string(5000, u'z') + u"\r", "past a block: new blocks"},
        {0, u"q", "at the start"},
    };
    // nth grows until an insertion needs fewer allocations than nth. No failure struck that one,
    // so the loop over nth ends there; until then each allocation of the insertion has been failed
    // once.
    for (const Case& c : cases)
        for (bool fromThenOn : {false, true})
            for (int64_t nth = 1; nth < 60; ++nth) {
                SCOPED_TRACE(testing::Message() << c.why << " " << fromThenOn << " " << nth);
                Story* s = makeStory();
                s->typingAttributes().fontNumber = 1;
                insert(s, 0, u"abc\rdef");
                s->typingAttributes().fontNumber = 2;
                insert(s, 7, u"gh");
                s->typingAttributes().fontNumber = 3;
                const std::string before = describe(s);
                const auto fonts = characterRunFonts(s);
                const auto paragraphs = paragraphRunStyles(s);
                const int32_t count = s->characterCount();
                // Armed only after the story and the copies to compare with are made, so the count
                // starts with the allocations of insertText.
                MemoryFailAllocation(nth, fromThenOn);
                const bool done =
                    s->insertText(c.position, int32_t(c.text.size()), reinterpret_cast<const uint16_t*>(c.text.data()));
                const bool failed = MemoryAllocationRequests() >= nth;
                // Switched off before the checks and before the story is destroyed, so that none
                // of their own allocations can fail.
                MemoryFailAllocation(0, false);
                expectStoriesConsistent();
                // A refusal has to come from a failed allocation. The reverse is not required: an
                // insertion may get through although one request failed, but then the text must be
                // complete.
                if (!done) {
                    EXPECT_TRUE(failed);
                    EXPECT_EQ(describe(s), before);
                    EXPECT_EQ(characterRunFonts(s), fonts);
                    EXPECT_EQ(paragraphRunStyles(s), paragraphs);
                } else {
                    EXPECT_EQ(s->characterCount(), count + int32_t(c.text.size()));
                    EXPECT_EQ(s->characterAt(c.position), c.text[0]);
                }
                destroyStory(s);
                if (!failed) break;
            }
    // A position outside the text changes nothing and answers false; nothing to insert is done.
    Story* s = makeStory();
    insert(s, 0, u"ab");
    const uint16_t x = u'x';
    // With two characters, 2 is still a place to insert and 3 is the first outside. A count of 0
    // answers true, since nothing was left undone.
    EXPECT_FALSE(s->insertText(3, 1, &x));
    EXPECT_FALSE(s->insertText(-1, 1, &x));
    EXPECT_TRUE(s->insertText(1, 0, &x));
    EXPECT_EQ(s->characterCount(), 2);
    destroyStory(s);
}

TEST_F(StoryTest, LookupsAnswerTheLaterRunOnABoundaryAndTheLastRunAtTheEnd) {
    Story* s = makeStory();
    for (int16_t font = 1; font <= 6; ++font) {
        s->typingAttributes().fontNumber = font;
        insert(s, s->characterCount(), u"ab");
    }
    int32_t start;
    struct Case { int32_t position, run, start; };
    // Each run is two characters long, so run n starts at 2n. Position 2 belongs to run 1 and not
    // to the end of run 0, while 12, the end of the text, has no later run and answers run 5. The
    // positions also jump back (12, 7, 3), so a remembered run must not be used as if lookups only
    // moved forward.
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 2}, {11, 5, 10}, {12, 5, 10}, {7, 3, 6}, {3, 1, 2}};
    for (bool keep : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.position);
            EXPECT_EQ(s->runAtPosition(c.position, &start, keep), c.run);
            EXPECT_EQ(start, c.start);
        }
    // A copy does not use its source's cache until it has looked up a run itself.
    Story* copy = storyOf(tables->copyStory(s->ref(), kReasonBoxChain, nullptr));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->runCacheValid());
    EXPECT_EQ(copy->runAtPosition(4, &start), 2);
    EXPECT_TRUE(copy->runCacheValid());
}

// Random edits on two stories sharing a buffer, each typing with fonts of its own: after
// every step the runs of each follow a per-character model of its fonts, paragraph runs
// end with their Returns, and every record's use count equals the runs naming it.
TEST_F(StoryTest, RandomEditsOnTwoStoriesSharingABufferKeepRunsAndUseCounts) {
    Story* a = makeStory();
    // The two stories share the characters but keep their own runs, so an edit made through either
    // one has to update the runs of both.
    Story* b = storyOf(tables->shareStory(a->ref(), kReasonBoxChain, nullptr));
    ASSERT_TRUE(b);
    ASSERT_EQ(a->buffer(), b->buffer());
    std::vector<int16_t> fontsA, fontsB;
    // The seed is fixed, so a failing step comes back at the same place on the next run.
    std::mt19937 random(45);
    int32_t compactions = 0;
    int32_t lastCount = 0;
    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE(step);
        const int32_t count = a->characterCount();
        Story* editor = random() % 2 ? a : b;
        std::string op;
        std::string before = describe(a);
        // An empty text is always given an insertion, since the deletion below divides by count.
        // Otherwise about three steps in five insert.
        if (count == 0 || random() % 5 < 3) {
            const int32_t at = int32_t(random() % uint32_t(count + 1));
            const int32_t n = 1 + int32_t(random() % 6);
            std::u16string text;
            for (int32_t k = 0; k < n; ++k) text.push_back(random() % 7 == 0 ? u'\r' : char16_t(u'a' + random() % 26));
            // Many fonts, so that records are freed often enough to compact.
            a->typingAttributes().fontNumber = int16_t(1 + random() % 60);
            // The two stories draw from separate ranges, 1 to 60 and 100 to 102, so a run that
            // took the font of the wrong story is seen at once.
            b->typingAttributes().fontNumber = int16_t(100 + random() % 3);
            // Both models grow whichever story does the edit: new characters take each story's own
            // typing font.
            fontsA.insert(fontsA.begin() + at, size_t(n), a->typingAttributes().fontNumber);
            fontsB.insert(fontsB.begin() + at, size_t(n), b->typingAttributes().fontNumber);
            insert(editor, at, text);
            op = "insert " + std::to_string(at) + "+" + std::to_string(n);
        } else {
            const int32_t at = int32_t(random() % uint32_t(count));
            // Between 1 and 12 characters and never past the end, which the erasures from the two
            // models depend on.
            const int32_t n = 1 + int32_t(random() % uint32_t(std::min(count - at, 12)));
            fontsA.erase(fontsA.begin() + at, fontsA.begin() + at + n);
            fontsB.erase(fontsB.begin() + at, fontsB.begin() + at + n);
            editor->deleteText(at, n);
            op = "delete " + std::to_string(at) + "+" + std::to_string(n);
        }
        SCOPED_TRACE(op);
        SCOPED_TRACE("before: " + before);
        ASSERT_EQ(characterFonts(a), fontsA);
        ASSERT_EQ(characterFonts(b), fontsB);
        expectStoriesConsistent();
        // A fatal failure inside a helper leaves only the helper, so the loop must stop itself or
        // it would report the same damage at each later step.
        if (HasFatalFailure()) return;
        const int32_t records = tables->formatRecords().characterRecordCount();
        // The number of records falls only when the table is compacted. The check after the loop
        // makes sure this happened, as compaction renumbers the records that runs name.
        if (records < lastCount) ++compactions;
        lastCount = records;
    }
    EXPECT_GT(compactions, 0) << "the edits never compacted the records";
}

TEST_F(StoryTest, StoriesReadFromAFileAreRepairedBeforeTheirAttributesAreLoaded) {
    // Two records to name; the stored tables refer to them by index.
    CharacterFormatRecord c;
    c.styleId = 4;
    c.attributes.fontNumber = 9;
    int32_t found;
    ASSERT_EQ(tables->formatRecords().findOrAddCharacterFormat(c, nullptr, &found), 0);
    ParagraphFormatRecord p;
    p.styleId = 7;
    p.attributes.tabListRef = -1;
    ASSERT_EQ(tables->formatRecords().findOrAddParagraphFormat(p, nullptr), 0);

    struct Case {
        std::vector<StoryRun> character;
        std::vector<StoryRun> wantCharacter;
        const char* why;
    };
    // The text has 5 characters and the repaired lengths must add up to that. A single bad run
    // gets what is missing, 5 - 2 = 3; if the sum is short, the last run grows, 5 - 1 = 4; if 4 +
    // 4 goes past the text, or more than one run is bad, the table is replaced by one run of 5.
    const Case cases[] = {
        {{}, {{0, 5}}, "an empty table gets one run over the text"},
        {{{0, 5}}, {{0, 5}}, "a sound table stays"},
        {{{9, 5}}, {{0, 5}}, "an index past the records names record 0"},
        {{{-3, 5}}, {{0, 5}}, "a negative index names record 0"},
        {{{0, 2}, {0, -1}}, {{0, 2}, {0, 3}}, "one bad run takes the missing length"},
        {{{0, 1}, {0, 1}}, {{0, 1}, {0, 4}}, "a short sum lengthens the last run"},
        {{{0, 4}, {0, 4}}, {{0, 5}}, "lengths past the text give one run of the first style"},
        {{{0, 9}, {0, -2}}, {{0, 5}}, "two bad runs give one run of the first style"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        StoredStory stored = storedStoryWithText(u"abcde", k.character, {{0, 5}});
        StoryRef ref = tables->readStory(stored);
        // Disposed before the story is looked at, so the story must hold its own copy of
        // everything it read.
        disposeStored(stored);
        ASSERT_TRUE(ref);
        Story* s = storyOf(ref);
        EXPECT_EQ(s->characterCount(), 5);
        std::vector<StoryRun> runs;
        for (int32_t i = 0; i < s->characterRunCount(); ++i) runs.push_back(s->characterRun(i));
        ASSERT_EQ(runs.size(), k.wantCharacter.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].length, k.wantCharacter[i].length);
        }
        CharacterFormatRecord first;
        ASSERT_TRUE(s->characterFormatOfRun(0, &first));
        // The typing attributes and the style come from the record of the first run. They are
        // right only if the run's index was repaired before the record was loaded; an index such
        // as 9 or -3 names no record.
        EXPECT_EQ(s->typingAttributes().fontNumber, first.attributes.fontNumber);
        EXPECT_EQ(s->characterStyleId(), first.styleId);
        tables->detachStory(ref, kReasonReadWithDocument, nullptr);
    }
}

// ---- The story registry ----

struct HookEvent {
    int16_t hook;
    uint32_t story;
    uint32_t second;
    friend bool operator==(const HookEvent&, const HookEvent&) = default;
};

// Lets a failed comparison print hook, story and second value in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const HookEvent& e) {
    return out << e.hook << " " << e.story << " " << e.second;
}

// What a handler is given as its own data. The block it receives does not tell the hook number, so
// each hook is registered with a log entry that does.
struct HookLog {
    int16_t hook;
    std::vector<HookEvent>* events;
};

int32_t recordStoryHook(void* block, void* data) {
    auto* log = static_cast<HookLog*>(data);
    const auto* b = static_cast<const StoryHookBlock*>(block);
    uint32_t second = b->second;
    // 621, 622, 625 and 626 carry a byte flag (or 0); 623 and 624 a story.
    if (log->hook != kHookStoryShared && log->hook != kHookStoryCopied) second = reinterpret_cast<const uint8_t*>(&b->second)[0];
    log->events->push_back({log->hook, b->story, second});
    return 0;
}

class StoryRegistryTest : public StoryFixture {
protected:
    void SetUp() override {
        StoryFixture::SetUp();
        startHookBus();
        // The module comes first, because the handlers below are registered under its code.
        module_ = moduleTable().add(fourCC("TSTm"), kModuleApiLevel);
        for (int16_t hook = kHookStoryCreated; hook <= kHookStoryAttached; ++hook) {
            logs_.push_back({hook, &events});
        }
        // A second loop on purpose: the handlers keep the addresses of the entries, and filling
        // the vector while registering could move the entries already handed out.
        for (HookLog& log : logs_)
            ASSERT_EQ(registerCodeHandler(fourCC("TSTm"), log.hook, recordStoryHook, kHookModeInTurn,
                                          kHookPriorityFirst, nullptr, &log),
                      0);
    }
    void TearDown() override {
        // The base goes down first, so that stories let go there still find a running hook bus.
        StoryFixture::TearDown();
        stopHookBus();
    }
    // Empties the log as it answers, so each expectation covers only the events since the call
    // before.
    std::vector<HookEvent> take() { return std::exchange(events, {}); }
    std::vector<HookEvent> events;

private:
    std::vector<HookLog> logs_;
    int16_t module_ = 0;
};

TEST_F(StoryRegistryTest, HooksMarkTheWayFromTemporaryHoldsToOtherHoldersAndBack) {
    // A temporary hold counts as a use but does not make the story held in the sense of the hooks:
    // 626 comes with the first other holder, 625 when the last of them leaves.
    StoryRef s = tables->createStory(false, kReasonTemporaryHold, nullptr, nullptr);
    ASSERT_TRUE(s);
    const uint32_t r = s.ref();
    EXPECT_EQ(take(), (std::vector<HookEvent>{{621, r, 0}}));
    EXPECT_EQ(tables->storyById(storyOf(s)->storyId()), s);

    tables->attachStory(s, kReasonBoxChain, nullptr);
    EXPECT_EQ(take(), (std::vector<HookEvent>{{626, r, 1}})) << "the buffer had only base reasons";
    tables->attachStory(s, kReasonBoxChain, nullptr);
    EXPECT_TRUE(take().empty()) << "a second attach raises nothing";
    // Uses are counted over all reasons: one temporary hold and two chains.
    EXPECT_EQ(tables->storyUseCount(s), 3);

    tables->detachStory(s, kReasonBoxChain, nullptr);
    EXPECT_TRUE(take().empty()) << "a chain still holds the story";
    tables->detachStory(s, kReasonBoxChain, nullptr);
    EXPECT_EQ(take(), (std::vector<HookEvent>{{625, r, 1}}));
    EXPECT_EQ(tables->storyUseCount(s), 1);

    // The last use under the temporary reason: no 625, but 622.
    const uint32_t id = storyOf(s)->storyId();
    // The id was read before this call because the story is gone after it. The same detach takes
    // it out of the lookup by id and frees the id.
    tables->detachStory(s, kReasonTemporaryHold, nullptr);
    EXPECT_EQ(take(), (std::vector<HookEvent>{{622, r, 1}}));
    EXPECT_FALSE(tables->storyById(id));
    EXPECT_EQ(tables->storyCount(), 0u);
    EXPECT_TRUE(tables->storyIds().isFree(id)) << "the id is taken only while the story lives";
}

TEST_F(StoryRegistryTest, AStoryMadeForAChainGoesWithItsDetachAndSharingAndCopyingRaiseTheirHooks) {
    StoryRef s = tables->createStory(false, kReasonBoxChain, nullptr, nullptr);
    take();
    tables->detachStory(s, kReasonBoxChain, nullptr);
    // One detach ends both states, and the order matters to a listener: first the story is no
    // longer held, then it goes. The flag is 1 in both events because the buffer loses its last
    // use with it.
    EXPECT_EQ(take(), (std::vector<HookEvent>{{625, s.ref(), 1}, {622, s.ref(), 1}}));

    StoryRef source = tables->createStory(false, kReasonBoxChain, nullptr, nullptr);
    take();
    StoryRef shared = tables->shareStory(source, kReasonSharedContent, nullptr);
    StoryRef copied = tables->copyStory(source, kReasonItemCopy, nullptr);
    ASSERT_TRUE(shared && copied);
    // These two events name the source first and the new story second. The shared story uses the
    // source's buffer, the copy has one of its own, so later edits of the copy do not touch the
    // source.
    EXPECT_EQ(take(), (std::vector<HookEvent>{{623, source.ref(), shared.ref()}, {624, source.ref(), copied.ref()}}));
    EXPECT_EQ(storyOf(shared)->buffer(), storyOf(source)->buffer());
    EXPECT_NE(storyOf(copied)->buffer(), storyOf(source)->buffer());
    // The detach of a story whose buffer another story keeps: the buffer does not lose
    // its last use, and the story goes from a shared buffer.
    tables->detachStory(shared, kReasonSharedContent, nullptr);
    EXPECT_EQ(take(), (std::vector<HookEvent>{{625, shared.ref(), 0}, {622, shared.ref(), 0}}));

    // A story with an anchored item is neither shared nor copied.
    Story* anchored = storyOf(source);
    anchored->typingAttributes().values16[3] = int32_t(kRunClassAnchoredItem);
    insert(anchored, 0, u"\x01\x01\x01");
    EXPECT_TRUE(tables->storyHasAnchoredRuns(anchored));
    EXPECT_FALSE(tables->copyStory(source, kReasonItemCopy, nullptr));
    EXPECT_FALSE(tables->shareStory(source, kReasonItemCopy, nullptr));
    // Both refusals come before any hook is raised, so listeners never hear of a story that was
    // not made.
    EXPECT_TRUE(take().empty());
}

TEST_F(StoryRegistryTest, TemporaryHoldsLeaveAStoryUnusedAndAttachmentKeysLeaveOutTheProgramsReasons) {
    StoryRef s = tables->createStory(false, kReasonBoxChain, nullptr, nullptr);
    tables->attachStory(s, kReasonTemporaryHold, nullptr);
    tables->attachStory(s, kReasonTemporaryHold, nullptr);
    // Unused here means held by no more than one chain; temporary holds do not count, however many
    // there are.
    EXPECT_TRUE(tables->storyIsUnused(s)) << "one chain and two undo records";
    tables->attachStory(s, kReasonBoxChain, nullptr);
    EXPECT_FALSE(tables->storyIsUnused(s)) << "a second chain";

    // A story sharing the buffer counts only once it is held beyond a temporary hold.
    StoryRef u = tables->createStory(false, kReasonBoxChain, nullptr, nullptr);
    StoryRef sharer = tables->shareStory(u, kReasonTemporaryHold, nullptr);
    TextBufferRegistry* registry = tables->textBufferRegistry();
    EXPECT_FALSE(registry->hasOtherSharers(storyOf(u)->buffer(), kReasonTemporaryHold));
    EXPECT_TRUE(tables->storyIsUnused(u));
    // Until now the sharer was held only temporarily and did not count against u. With a chain of
    // its own the buffer has another real user, which is enough to make u used although nothing of
    // u itself changed.
    tables->attachStory(sharer, kReasonBoxChain, nullptr);
    EXPECT_TRUE(registry->hasOtherSharers(storyOf(u)->buffer(), kReasonTemporaryHold));
    EXPECT_FALSE(tables->storyIsUnused(u)) << "another story of the buffer is shown";

    Handle keys = storyOf(s)->attachmentKeys();
    ASSERT_TRUE(keys);
    EXPECT_EQ(HandleSize(keys), 0);
    HandleDispose(keys);
    tables->attachStory(s, 0x41424344, nullptr);
    // The chain and the temporary holds are left out, so of all the reasons held only the last one
    // is listed, as 4 bytes.
    keys = storyOf(s)->attachmentKeys();
    ASSERT_EQ(HandleSize(keys), 4);
    EXPECT_EQ(HandleAs<uint32_t>(keys)[0], 0x41424344u);
    HandleDispose(keys);
}

TEST_F(StoryRegistryTest, ItemsAttachedToAStoryAreFoundBothWaysAndCanBeHandedOver) {
    // The boxes belong to documents 5 and 6, so the question whether a story is shown in a
    // document has one true and one false answer below.
    ItemObject box(kItemTextBox, 5), other(kItemTextBox, 6);
    StoryRef s = tables->createStory(false, kReasonBoxChain, &box, nullptr);
    Story* story = storyOf(s);
    EXPECT_TRUE(tables->itemIsAttached(&box));
    EXPECT_TRUE(tables->textBoxShowsStory(&box, story));
    EXPECT_TRUE(tables->storyShownInDocument(5, story));
    EXPECT_FALSE(tables->storyShownInDocument(6, story));
    EXPECT_TRUE(tables->textBufferRegistry()->isShownIn(&box, story->buffer()));
    EXPECT_FALSE(tables->moveItemToStory(&box, &other)) << "the other box does not show the story";
    // Linking makes the box show the story without giving it a use, which is why it is not
    // attached yet. The hand-over needs this link and then moves the one use from the first box to
    // the other, so the count stays 1.
    tables->linkItem(&other, s);
    EXPECT_FALSE(tables->itemIsAttached(&other));
    EXPECT_TRUE(tables->moveItemToStory(&box, &other));
    EXPECT_TRUE(tables->itemIsAttached(&other));
    EXPECT_FALSE(tables->itemIsAttached(&box));
    EXPECT_EQ(tables->storyUseCount(s), 1);
    // The use now belongs to the other box, so the detach names that one. It was the last use, and
    // the story goes with it.
    tables->detachStory(s, kReasonBoxChain, &other);
    EXPECT_EQ(tables->storyCount(), 0u);
    EXPECT_FALSE(tables->storyOfItem(&other));
}

TEST_F(StoryRegistryTest, CursorsWalkStoriesThatComeAndGo) {
    std::unique_ptr<StoryCursor> cursor(tables->newCursor());
    {
        std::unique_ptr<StoryIterator> first(cursor->first()), end(cursor->end());
        EXPECT_FALSE(first->differs(*end)) << "no stories";
    }
    std::vector<StoryRef> made;
    for (int i = 0; i < 4; ++i) made.push_back(tables->createStory(false, kReasonBoxChain, nullptr, nullptr));
    EXPECT_EQ(cursor->count(), 4u);
    std::vector<StoryRef> seen;
    std::unique_ptr<StoryIterator> it(cursor->first());
    while (true) {
        // The end is fetched again on each round and compared through differs, so the walk does
        // not depend on an end taken earlier.
        std::unique_ptr<StoryIterator> end(cursor->end());
        if (!it->differs(*end)) break;
        seen.push_back(it->current());
        it->advance();
    }
    EXPECT_EQ(seen.size(), 4u);
    // The index lookup follows the order of the cursor. The index after the last story answers
    // null.
    for (size_t n = 0; n < seen.size(); ++n) EXPECT_EQ(tables->storyAtIndex(n), seen[n]);
    EXPECT_FALSE(tables->storyAtIndex(4));

    std::unique_ptr<StoryIterator> back(cursor->first());
    back->stepBack();
    EXPECT_TRUE(back->atEnd()) << "before the first story is the end";

    std::unique_ptr<StoryIterator> at(cursor->at(seen[1]));
    // Once its story has gone, an iterator cannot find the next one and advance puts it at the
    // end. A walk that removes stories must therefore step on before it detaches the current one.
    tables->detachStory(seen[1], kReasonBoxChain, nullptr);
    at->advance();
    EXPECT_TRUE(at->atEnd()) << "the current story left the map";
    std::unique_ptr<StoryIterator> gone(cursor->at(seen[1]));
    EXPECT_TRUE(gone->atEnd());
}

}  // namespace

namespace {

TEST_F(StoryRegistryTest, RunOwnersAreAskedOncePerModuleAndAMissingOneIsReported) {
    // One story per class word, so that each record goes with its story.
    auto storyWithClass = [&](uint32_t c) {
        Story* s = makeStory();
        s->typingAttributes().values16[3] = int32_t(c);
        insert(s, 0, u"x");
        return s;
    };
    Story* missing = storyWithClass(0x51515101);  // "QQQ": not loaded
    // The owner is read from the upper three bytes of the class word and matched with the loaded
    // modules. The answer is 1 when an owner cannot be found and 0 when none is wanting.
    EXPECT_EQ(tables->checkRunOwners(70, 5, kLittleEndianOrder), 1);
    EXPECT_EQ(tables->checkRunOwners(70, 10, kLittleEndianOrder), 1) << "a plain sub-kind is asked at any level";
    destroyStory(missing);
    // For an object the level matters: the same word passes at 10 and is reported at 9, whereas
    // the plain word above is reported at both.
    Story* object = storyWithClass(0x51515161);  // an object of "QQQ"
    EXPECT_EQ(tables->checkRunOwners(70, 10, kLittleEndianOrder), 0) << "objects are known from level 10";
    EXPECT_EQ(tables->checkRunOwners(70, 9, kLittleEndianOrder), 1);
    destroyStory(object);
    storyWithClass(0x54535401);  // the test module "TSTm" is loaded: its id answers
    storyWithClass(0x54535402);
    storyWithClass(0x00000105);  // owner 0x100 names no module
    EXPECT_EQ(tables->checkRunOwners(70, 5, kLittleEndianOrder), 0);
    // Being loaded is not enough, the module must also be callable. Two stories name this module
    // and the answer is still 1, since it is asked once for all its runs.
    moduleTable().record(moduleTable().indexOfCode(fourCC("TSTm"))).callable = 0;
    EXPECT_EQ(tables->checkRunOwners(70, 5, kLittleEndianOrder), 1) << "a module that cannot be called";
}

TEST_F(StoryRegistryTest, ReplacingAnHjSetRecomposesItsParagraphsAndRenamesTheReference) {
    ItemObject box(kItemTextBox, 5);
    StoryRef ref = tables->createStory(false, kReasonBoxChain, &box, nullptr);
    Story* s = storyOf(ref);
    insert(s, 0, u"ab\rcd\ref");
    removePendingRecomposition(&box);  // the text put in
    ParagraphFormatRecord p;
    // The set and the dash get the same number, 5, on purpose. Replacing the set must leave the
    // dash at 5; only then can the later replacement of dash 5 find it and turn it into 9.
    p.attributes.hjSetId = 5;
    p.attributes.tabListRef = -1;
    p.attributes.firstRuleDashId = 5;
    // The run is pointed at another record by hand, so the uses must be balanced by hand too: the
    // new record's use comes with findOrAddParagraphFormat, and the old index is kept to release
    // the use the run had.
    int32_t old = s->paragraphRun(1).record;
    s->paragraphRunRecord(1) = tables->formatRecords().findOrAddParagraphFormat(p, nullptr);
    tables->formatRecords().releaseParagraphUses(&old, 1);
    // Cleared so that the changed state read afterwards can come only from the replacement.
    tables->setState(0);
    tables->replaceHjReferences(5, 7);
    EXPECT_EQ(tables->state(), kTablesAttributesChanged);
    ASSERT_TRUE(isRecompositionPending(&box));
    RecompositionEntry queued = takeQueued(&box);
    // Only the second paragraph has the set. It starts after the 3 characters of the first and has
    // 3 of its own, hence 3 to 6.
    EXPECT_EQ(queued.start, 3);
    EXPECT_EQ(queued.end, 6);
    EXPECT_FALSE(isRecompositionPending(&box)) << "only the paragraph of the set";
    EXPECT_EQ(tables->formatRecords().paragraphRecord(s->paragraphRun(1).record).attributes.hjSetId, 7);
    tables->replaceDashReferences(5, 9);
    EXPECT_EQ(tables->formatRecords().paragraphRecord(s->paragraphRun(1).record).attributes.firstRuleDashId, 9);
    tables->detachStory(ref, kReasonBoxChain, &box);
}

TEST_F(StoryRegistryTest, RenormalisingADocumentsRunsKeepsUseCountsRight) {
    ItemObject box(kItemTextBox, 5);
    StoryRef shown = tables->createStory(false, kReasonBoxChain, &box, nullptr);
    Story* other = makeStory();
    // Both stories are typed with the same three formats and so can name the same records.
    // Changing such a record in place would alter the other document's story too; the runs of the
    // shown story have to move to other records.
    for (Story* s : {storyOf(shown), other}) {
        for (int16_t font : {1, 2, 3}) {
            s->typingAttributes().fontNumber = font;
            s->typingAttributes().charFlags = kCharacterFlagNormalClear;
            insert(s, s->characterCount(), u"ab");
        }
    }
    // Document 5 is the one the box belongs to. The other story has no box in it and must keep its
    // flags.
    tables->renormaliseDocumentRuns(5, 70);
    for (int32_t i = 0; i < storyOf(shown)->characterRunCount(); ++i) {
        CharacterFormatRecord r;
        ASSERT_TRUE(storyOf(shown)->characterFormatOfRun(i, &r));
        EXPECT_EQ(r.attributes.charFlags, kCharacterFlagNormalSet);
    }
    CharacterFormatRecord r;
    ASSERT_TRUE(other->characterFormatOfRun(0, &r));
    EXPECT_EQ(r.attributes.charFlags, kCharacterFlagNormalClear) << "a story of another document";
    expectStoriesConsistent();
    tables->detachStory(shown, kReasonBoxChain, &box);
}

}  // namespace

namespace {

// Every allocation of making a story (and its first edit) failing in turn: the creator
// answers null or a whole story, and nothing is left behind by a failure.
TEST_F(StoryRegistryTest, AStoryThatCannotBeMadeLeavesNothingBehind) {
    Story* source = makeStory();
    insert(source, 0, u"abc\rdef");
    // Drops the events of making the source, so that the log is empty when the first attempt
    // starts.
    take();
    // 0 makes a new story, 1 copies the source and 2 shares it, each under its own reason, which
    // the detach below has to repeat.
    for (int which = 0; which < 3; ++which) {
        for (int64_t nth = 1; nth < 40; ++nth) {
            SCOPED_TRACE(testing::Message() << which << " " << nth);
            // Taken afresh before each attempt. After a failure both numbers must be the same
            // again: a handle allocated before the failing one and not given back would show as a
            // difference.
            const int32_t handles = MemoryLiveHandleCount();
            const size_t stories = tables->storyCount();
            MemoryFailAllocation(nth, false);
            StoryRef made = which == 0   ? tables->createStory(false, kReasonBoxChain, nullptr, nullptr)
                            : which == 1 ? tables->copyStory(source->ref(), kReasonItemCopy, nullptr)
                                         : tables->shareStory(source->ref(), kReasonSharedContent, nullptr);
            const bool failed = MemoryAllocationRequests() >= nth;
            MemoryFailAllocation(0, false);
            if (!made) {
                EXPECT_TRUE(failed);
                EXPECT_EQ(MemoryLiveHandleCount(), handles);
                EXPECT_EQ(tables->storyCount(), stories);
                EXPECT_TRUE(take().empty()) << "no hook for a story never made";
                continue;
            }
            expectStoriesConsistent();
            tables->detachStory(made, which == 0 ? kReasonBoxChain : which == 1 ? kReasonItemCopy : kReasonSharedContent,
                                nullptr);
            // Throws away the events of a story that was made and let go, or the next failed
            // attempt would seem to have raised hooks.
            take();
            // Reached without a failure, the creator needed fewer than nth allocations and all of
            // them have been tried.
            if (!failed) break;
        }
    }
    expectStoriesConsistent();
}

}  // namespace

namespace {

// Writes each call to a log shared by several observers. With leave set it removes itself from
// inside the character callback, while the story is still going through its observers; the
// paragraph callback does not leave.
struct LeavingObserver : StoryObserver {
    std::vector<std::string>* log;
    bool leave = false;
    explicit LeavingObserver(std::vector<std::string>* l) : log(l) {}
    void storyGoing(Story*) override { log->push_back("going"); }
    void characterAttributesChanged(Story* s, int32_t kind, const CharacterAttributes&, uint32_t) override {
        log->push_back("character " + std::to_string(kind));
        if (leave) s->removeObserver(this);
    }
    void paragraphAttributesChanged(Story*, int32_t kind, const ParagraphAttributes&, uint32_t) override {
        log->push_back("paragraph " + std::to_string(kind));
    }
};

TEST_F(StoryTest, ObserversHearOfChangesMayLeaveWhileToldAndHearTheStoryGo) {
    std::vector<std::string> log;
    LeavingObserver first(&log), second(&log);
    first.leave = second.leave = true;
    Story* s = makeStory();
    s->addObserver(&first);
    s->addObserver(&second);
    // A first argument of 1 reaches the character callback, 0 the paragraph one. Both observers
    // must be told although the first removes itself during the call; a loop that shifted with the
    // removal would pass over the second.
    s->notifyAttributeObservers(1, 7, {}, {}, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"character 7", "character 7"}));
    EXPECT_FALSE(s->hasObserver(&first));
    // Added again because it left above. The paragraph change does not make it leave, so it is
    // still there to hear the story go.
    s->addObserver(&first);
    s->notifyAttributeObservers(0, 3, {}, {}, 0);
    destroyStory(s);
    EXPECT_EQ(log.back(), "going");
    EXPECT_EQ(log[2], "paragraph 3");
}

TEST_F(StoryTest, StoredIdentityRoundTripsThroughEitherByteOrder) {
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        StoredStory stored = storedStoryWithText(u"xy", {{0, 2}}, {{0, 2}});
        // The stored key and the story id. The bytes of the key all differ, so a swap left out or
        // done twice would read as 0x44332211 and be noticed.
        uint32_t words[2] = {0x11223344, 42};
        if (order == kBigEndianOrder)
            for (uint32_t& w : words) w = __builtin_bswap32(w);
        stored.identity = HandleNew(8);
        std::memcpy(*stored.identity, words, 8);
        stored.byteOrder = order;
        StoryRef ref = tables->readStory(stored);
        disposeStored(stored);
        ASSERT_TRUE(ref);
        Story* s = storyOf(ref);
        EXPECT_EQ(s->storedKey(), 0x11223344u);
        EXPECT_EQ(s->storyId(), 42u);
        EXPECT_EQ(tables->storyById(42), ref);
        // The argument decides whether an identity is given: 3 answers a handle, which the caller
        // disposes, and 2 answers null.
        Handle identity = s->storedIdentity(3);
        ASSERT_TRUE(identity);
        EXPECT_EQ(HandleAs<uint32_t>(identity)[1], 42u);
        HandleDispose(identity);
        EXPECT_FALSE(s->storedIdentity(2));
        // A second story stored with the same id gets a fresh one.
        StoredStory again = storedStoryWithText(u"z", {{0, 1}}, {{0, 1}});
        again.identity = HandleNew(8);
        std::memcpy(*again.identity, words, 8);
        again.byteOrder = order;
        // The id 42 is still taken by the first story, which keeps it, as references by id must go
        // on finding that one. The newcomer is the one renumbered.
        StoryRef twin = tables->readStory(again);
        disposeStored(again);
        ASSERT_TRUE(twin);
        EXPECT_NE(storyOf(twin)->storyId(), 42u);
        EXPECT_EQ(tables->storyById(42), ref);
        // Both stories go before the next byte order is tried. If the first stayed, 42 would be
        // taken and the story read next would be given another id.
        tables->detachStory(twin, kReasonReadWithDocument, nullptr);
        tables->detachStory(ref, kReasonReadWithDocument, nullptr);
    }
}

}  // namespace

namespace {

TEST_F(StoryTest, StoredDataIsReplacedThroughTheAccessorAndTheSameHandleIsKept) {
    TextTablesAccessor* accessor = tables->accessor();
    EXPECT_EQ(accessor, tables->accessor()) << "made once";
    Handle first = HandleNew(4);
    accessor->set(first);
    EXPECT_EQ(accessor->get(), first);
    // The accessor owns the handle it holds and disposes it when another is set. Setting the same
    // one must be told apart, or it would be disposed while still stored.
    accessor->set(first);
    EXPECT_TRUE(HandleIsValid(first)) << "storing the same handle again keeps it";
    Handle second = HandleNew(2);
    accessor->set(second);
    EXPECT_FALSE(HandleIsValid(first)) << "the one held before is disposed";
    EXPECT_EQ(tables->storedData(), second);
}

}  // namespace

namespace {

TEST_F(StoryTest, EditsOutsideTheTextAreRefusedBeforeAnyRunChanges) {
    Story* s = makeStory();
    insert(s, 0, u"abc");
    // With 3 characters, 3 is the last place to insert, so 4 is outside. For a deletion 3 is
    // already outside, because there is no character at the end.
    insert(s, 4, u"x");
    insert(s, -1, u"x");
    s->deleteText(3, 1);
    s->deleteText(-2, 1);
    EXPECT_EQ(s->characterCount(), 3);
    // From 1 only two characters are left to delete, so the count of 99 is cut to 2. A start
    // outside the text is refused, a count that is too large is not.
    s->deleteText(1, 99);
    EXPECT_EQ(s->characterCount(), 1) << "a deletion past the end stops at it";
    expectStoriesConsistent();
}

}  // namespace
