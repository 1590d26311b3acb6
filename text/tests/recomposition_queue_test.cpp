#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "document/layout_type_settings.h"
#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/interface_context.h"
#include "modules/app_preferences.h"
#include "undo/page_undo_records.h"
#include "fonts/font_changes.h"
#include "fonts/font_families.h"
#include "fonts/font_service.h"
#include "geometry/tests/scoped_geometry_facts.h"
#include "items/item_geometry.h"
#include "items/item_runaround.h"
#include "items/item_runaround_update.h"
#include "document/item_notification.h"
#include "items/item_object.h"
#include "items/item_accessors.h"
#include "document/startup_stage.h"
#include "geometry/region_ref.h"
#include "items/item_kinds.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_hyphenation.h"
#include "text/composition/line_phase.h"
#include "text/composition/line_handover.h"
#include "text/composition/line_phases.h"
#include "text/composition/line_state.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_operations.h"
#include "text/tests/composing_story_fixture.h"
#include "text/tests/shown_glyphs.h"
#include "text/tests/queued_change.h"
#include "text/tests/line_test_values.h"
#include "text/text_attribute_tables.h"
#include "text/text_composition.h"
#include "toolbox/object_refs.h"

namespace {

// Every field of a line record: lines a composition kept are those it would compose.
auto lineFields(const LineRecord& l) {
    return std::tuple(l.position, l.length, l.kind, l.top, l.baseline, l.bottom, l.ascent, l.descent, l.left, l.right,
                      l.alignOffset, l.firstItem, l.itemCount, l.wordSpacing, l.charSpacing, l.indentLines,
                      l.indentValue, l.dropCapLines, l.dropCapChars, l.dropCapValue, l.baselineShiftLines[0],
                      l.baselineShiftLines[1], l.lineNumber, l.endsParagraph, l.gridLocked, l.endsWithHyphen,
                      l.endsWithForcedBreak, l.justified, l.stretched, l.lastLine, l.shapedByRunaround, l.ruleBelow,
                      l.rulePosition, l.ruleThickness, l.ruleOverlap, l.carriedLines, l.phaseByte, l.phaseWord,
                      l.keep, l.lineFlags, l.moduleFlags);
}
using LineFields = decltype(lineFields(LineRecord{}));

// A chain of text boxes that shows a story of the document in DejaVu Sans, composed
// through the queue as the program composes it, and the same boxes composed from scratch
// as the oracle.
class RecompositionQueue : public ComposingStoryFixture {
protected:
    void TearDown() override {
        disposeRecompositionQueue();
        setRecompositionHold(0);
        if (story) tables->clearStories();
        chain.clear();
        ComposingStoryFixture::TearDown();
    }

    using Chain = std::vector<std::unique_ptr<TextBoxItem>>;
    static Chain boxes(int count, double width, double height) {
        Chain out;
        for (int i = 0; i < count; ++i) {
            auto box = std::make_unique<TextBoxItem>();
            box->shapeCode = 5;
            setItemSizeAndOrigin(*box, FixedPoint{0, 0}, ItemSize{Fixed(height * 65536), Fixed(width * 65536)});
            box->columnCount = 1;
            if (!out.empty()) {
                out.back()->nextBox = box.get();
                box->previousBox = out.back().get();
            }
            out.push_back(std::move(box));
        }
        return out;
    }
    // The chain of three boxes shows a new story of the text; composed once, the queue empty.
    void makeChain(std::u16string_view text, int count = 3, double width = 110, double height = 60) {
        chain = boxes(count, width, height);
        boxWidth = width, boxHeight = height;
        story = storyOf(tables->createStory(false, kReasonBoxChain, chain[0].get(), nullptr));
        ASSERT_NE(story, nullptr);
        for (size_t i = 1; i < chain.size(); ++i) tables->linkItem(chain[i].get(), story->ref());
        insert(story, 0, text);
        setFont(0, story->characterCount());
        flushPendingRecomposition(0);
        ASSERT_TRUE(recompositionQueueEmpty());
    }
    // The same, with the chain's boxes in the fixture's document; that document.
    DocumentRecord* makeChainInDocument(std::u16string_view text, int count = 3, double width = 110,
                                        double height = 60) {
        DocumentRecord* document = documentTable().documentAtIndex(document_.index());
        EXPECT_NE(document, nullptr);
        makeChain(text, count, width, height);
        if (document)
            for (auto& box : chain) box->documentId = document->documentId;
        return document;
    }
    void setFont(int32_t from, int32_t to) {
        if (to <= from) return;
        EXPECT_EQ(story->applyCharacterAttribute(from, to, kCharacterFont, sans, nullptr, 0), 0);
        EXPECT_EQ(story->applyCharacterAttribute(from, to, kCharacterSize, 12 << 16, nullptr, 0), 0);
    }

    struct Line {
        int32_t start, end;
        uint32_t kind;
        Fixed left, right, baseline;
        bool operator==(const Line&) const = default;
    };
    static std::vector<Line> linesOf(const TextBoxItem& box) {
        std::vector<Line> out;
        for (const LineRecord& l : box.lines.lines)
            out.push_back({box.lines.textStart() + l.position, box.lines.textStart() + l.position + l.length,
                           isTextLineKind(l.kind) ? 0u : l.kind, l.left, l.right, l.baseline});
        return out;
    }
    static std::vector<LineFields> recordsOf(const TextBoxItem& box) {
        std::vector<LineFields> out;
        for (const LineRecord& l : box.lines.lines) out.push_back(lineFields(l));
        return out;
    }
    using Glyph = ShownGlyph;
    static std::vector<Glyph> glyphsOf(TextBoxItem& box) { return shownGlyphsOf(box); }
    // Every box's lines as composing the story from scratch into a chain alike gives them;
    // false after the first difference.
    bool sameAsFromScratch(const std::string& what) {
        Chain fresh = boxes(int(chain.size()), boxWidth, boxHeight);
        for (size_t b = 0; b < chain.size(); ++b) fresh[b]->field25Value = chain[b]->field25Value;
        ChainCompositionJob job(fresh[0].get(), story);
        job.state = kJobStateNotStarted;
        job.runStates();
        EXPECT_EQ(job.state, kJobStateDone);
        for (size_t b = 0; b < chain.size(); ++b) {
            SCOPED_TRACE(what + ", box " + std::to_string(b));
            EXPECT_EQ(chain[b]->lines.textStart(), fresh[b]->lines.textStart());
            EXPECT_EQ(linesOf(*chain[b]), linesOf(*fresh[b]));
            EXPECT_EQ(glyphsOf(*chain[b]), glyphsOf(*fresh[b]));
            EXPECT_EQ(recordsOf(*chain[b]), recordsOf(*fresh[b])) << "every field of every line";
            if (::testing::Test::HasFailure()) return false;
        }
        return true;
    }

    double boxWidth = 0, boxHeight = 0;
    Story* story = nullptr;
    Chain chain;
};

// A module on hooks 848 and 755: it counts the flushes that composed something, checks
// the Handle of composed boxes, and, when told to, queues a change of the story while the
// composition runs (a handler that reformats what was composed).
struct QueueingModule {
    Story* story = nullptr;
    std::mt19937* random = nullptr;
    int composedCalls = 0, queuedDuringFlush = 0;
    bool queueing = false;
    std::vector<void*> composedBoxes;
    static int32_t chainsComposed(void* block, void* self) {
        auto* m = static_cast<QueueingModule*>(self);
        ++m->composedCalls;
        const Handle h = Handle::fromRef(static_cast<uint32_t*>(block)[2]);
        m->composedBoxes.clear();
        for (int32_t i = 0; h && i < HandleSize(h) / 4; ++i)
            m->composedBoxes.push_back(ObjectFromRef(HandleAs<uint32_t>(h)[i]));
        return 0;
    }
    static int32_t glyphsMapped(void*, void* self) {
        auto* m = static_cast<QueueingModule*>(self);
        if (!m->queueing || (*m->random)() % 3 != 0) return 0;
        const int32_t length = m->story->characterCount();
        const int32_t at = int32_t((*m->random)() % uint32_t(std::max(length, 1)));
        queueStoryRecomposition(m->story, at, 3, std::min(at + 3, length), kChangeInPlace);
        ++m->queuedDuringFlush;
        return 0;
    }
};

// The key property: after each of 1,000 random edits, with a module queueing changes while
// the flushes compose, every box of the chain holds what composing from scratch gives, and
// hook 848 comes once per flush. Each seed gives another story and other edits; a few
// seeds reach what one alone does not (a change the module queues while an edit that
// moved the boxes after it is composed, a break typed at a line start, a long deletion
// that leaves a box's first pass waiting at the box before's end).
TEST_F(RecompositionQueue, ARandomlyEditedChainEqualsComposingFromScratch) {
    startHookBus();
    moduleTable().add(fourCC("TSTq"), kModuleApiLevel);
    QueueingModule module;
    uint16_t composedHandle = 0, mappedHandle = 0;
    ASSERT_EQ(registerCodeHandler(fourCC("TSTq"), kHookChainsComposed, QueueingModule::chainsComposed,
                                  kHookModeInTurn, kHookPriorityFirst, &composedHandle, &module),
              0);
    ASSERT_EQ(registerCodeHandler(fourCC("TSTq"), 755, QueueingModule::glyphsMapped, kHookModeInTurn,
                                  kHookPriorityFirst, &mappedHandle, &module),
              0);
    // Deletions of up to `longest` characters once the story has more than `above`.
    struct Run {
        uint32_t seed;
        int32_t longest, above;
    };
    // The long-deletion seeds from 112 on each ended unlike composing from scratch once: a
    // deletion from a box's first line past its end (112: that line may go back to the box
    // before), a box resumed after its items waited at its old end (187: the paragraph of
    // its kept last line goes on), lines a deletion took whole before a change in the next
    // box's first line (304: the change is still held by the box whose lines remain); and
    // seed 120 a break typed into a long word that a box's first line broke for want of room
    // (the word's start may go back to the box before); 286 and 520 a deletion from the
    // next box's first line past every item that box had (the text it did not show).
    for (const Run run : {Run{71, 4, 300}, Run{3, 4, 300}, Run{5, 4, 300}, Run{8, 4, 300}, Run{120, 4, 300},
                          Run{102, 40, 200},
                          Run{112, 40, 200}, Run{116, 40, 200}, Run{141, 40, 200}, Run{187, 40, 200},
                          Run{202, 40, 200}, Run{304, 40, 200}, Run{286, 40, 200},
                          Run{520, 40, 200}}) {
        SCOPED_TRACE("seed " + std::to_string(run.seed));
        std::mt19937 random(run.seed);
        const char16_t* words[] = {u"a", u"of", u"the", u"text", u"boxes", u"compose", u"chain", u"office",
                                   u"flow", u"typography", u"AVAWAY", u"to,", u"it."};
        std::u16string text;
        for (int paragraph = 0; paragraph < 8; ++paragraph) {
            const int count = 4 + int(random() % 12);
            for (int w = 0; w < count; ++w) {
                if (w) text += u' ';
                text += words[random() % std::size(words)];
            }
            text += u'\r';
        }
        module.queueing = false;
        makeChain(text);
        ASSERT_TRUE(sameAsFromScratch("composed once"));
        ASSERT_GT(chain[1]->lines.lineCount(), 1) << "the story runs into the second box";
        module.story = story;
        module.random = &random;
        module.queuedDuringFlush = 0;

        const char16_t typed[] = u"aeiou fl\rx";
        int incremental = 0;
        for (int edit = 0; edit < 1000; ++edit) {
            const int32_t length = story->characterCount();
            // One edit between flushes (composed from where it lies), or two or three that
            // the queue merges into one entry.
            const int edits = random() % 2 ? 1 : 2 + int(random() % 2);
            for (int k = 0; k < edits; ++k) {
                const int32_t n = story->characterCount();
                const int32_t at = int32_t(random() % uint32_t(std::max(n, 1)));
                if (random() % 3 == 0 && n > run.above) {
                    story->deleteText(at, std::min<int32_t>(1 + int32_t(random() % uint32_t(run.longest)), n - at));
                } else {
                    std::u16string inserted(1 + random() % 3, u'x');
                    for (char16_t& c : inserted) c = typed[random() % (std::size(typed) - 1)];
                    insert(story, at, inserted);
                }
            }
            ASSERT_EQ(recompositionQueueCount(), 1u) << "one entry for the chain";
            if (edits == 1) ++incremental;
            module.queueing = edit % 2 == 1;
            const int before = module.composedCalls;
            EXPECT_EQ(flushPendingRecomposition(1), 1);
            EXPECT_EQ(module.composedCalls, before + 1) << "hook 848 once per flush";
            EXPECT_FALSE(module.composedBoxes.empty());
            for (void* box : module.composedBoxes) EXPECT_FALSE(ObjectHasRef(box)) << "references for the call only";
            // What the module queued during the flush was composed by its further rounds, or
            // waits for the next flush.
            if (!recompositionQueueEmpty()) {
                module.queueing = false;
                flushPendingRecomposition(1);
            }
            ASSERT_TRUE(recompositionQueueEmpty());
            if (!sameAsFromScratch("edit " + std::to_string(edit) + " of a story of " + std::to_string(length))) break;
        }
        EXPECT_GT(module.queuedDuringFlush, 100) << "the module queued changes during many flushes";
        EXPECT_GT(incremental, 300) << "single edits composed from where they lie";
        module.queueing = false;
        tables->clearStories();
        story = nullptr;
        if (::testing::Test::HasFailure()) break;
    }
    unregisterHookHandler(kHookChainsComposed, composedHandle);
    unregisterHookHandler(755, mappedHandle);
    stopHookBus();
}

TEST_F(RecompositionQueue, AHeldQueueComposesNothingUntilTheHoldEnds) {
    makeChain(u"one two three four five six seven\reight nine ten\r");
    // While held, the lines only follow the inserted text: those after it start 15 later.
    std::vector<Line> moved = linesOf(*chain[0]);
    for (size_t i = 0; i < moved.size(); ++i) {
        if (i > 0 && moved[i].start >= 4) moved[i].start += 15;
        if (moved[i].end > 4) moved[i].end += 15;
    }
    setRecompositionHold(1);
    insert(story, 4, u"inserted words ");
    setFont(4, 19);
    EXPECT_EQ(flushPendingRecomposition(1), 0);
    EXPECT_EQ(linesOf(*chain[0]), moved) << "held: nothing composed";
    EXPECT_EQ(chain[0]->lines.state, kLineListFirstOfChain);
    EXPECT_EQ(recompositionQueueCount(), 1u) << "the entry stays queued";
    EXPECT_EQ(setRecompositionHold(0), 1);
    EXPECT_EQ(flushPendingRecomposition(1), 1);
    EXPECT_TRUE(recompositionQueueEmpty());
    EXPECT_TRUE(sameAsFromScratch("after the hold"));
    EXPECT_EQ(flushPendingRecomposition(1), 0) << "nothing queued: nothing done";
}

// Changes queued by code that runs inside a flush are composed by further rounds; a
// handler that queues in every round leaves its last change queued for the next flush.
TEST_F(RecompositionQueue, ChangesQueuedDuringAFlushAreComposedInBoundedRounds) {
    makeChain(u"alpha beta gamma delta\repsilon zeta eta theta iota\r");
    startHookBus();
    moduleTable().add(fourCC("TSTr"), kModuleApiLevel);
    struct Always {
        Story* story;
        int calls = 0;
        static int32_t handle(void*, void* self) {
            auto* a = static_cast<Always*>(self);
            ++a->calls;
            queueStoryRecomposition(a->story, 2, 1, 3, kChangeInPlace);
            return 0;
        }
    } always{story};
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(fourCC("TSTr"), 755, Always::handle, kHookModeInTurn, kHookPriorityFirst, &handle,
                                  &always),
              0);
    insert(story, 0, u"x");
    setFont(0, 1);
    EXPECT_EQ(flushPendingRecomposition(0), 1);
    EXPECT_GE(always.calls, kFlushRounds) << "each round composed what the round before queued";
    EXPECT_EQ(recompositionQueueCount(), 1u) << "after the last round the change waits";
    unregisterHookHandler(755, handle);
    stopHookBus();
    EXPECT_EQ(flushPendingRecomposition(0), 1);
    EXPECT_TRUE(recompositionQueueEmpty());
    EXPECT_TRUE(sameAsFromScratch("after the rounds"));
}

// How changes of one chain merge into its one entry.
TEST_F(RecompositionQueue, ChangesOfOneChainMergeIntoOneEntry) {
    makeChain(u"0123456789abcdefghijklmnopqrstuvwxyz0123456789");
    struct Case {
        int16_t oldKind, newKind, want;
    };
    const Case kinds[] = {{0, 0, 2}, {0, 1, 2}, {1, 1, 2}, {2, 4, 2}, {3, 2, 2}, {3, 3, 3}, {3, 4, 3},
                          {4, 0, 2}, {4, 3, 3}, {4, 4, 4}, {4, 8, 4}, {8, 0, 8}, {5, 1, 8}};
    for (const Case& c : kinds) {
        SCOPED_TRACE(std::to_string(c.oldKind) + " then " + std::to_string(c.newKind));
        EXPECT_EQ(mergedChangeKind(c.oldKind, c.newKind), c.want);
    }
    struct Change {
        int32_t at, count;
        int16_t kind;
    };
    struct Merge {
        std::vector<Change> changes;
        int32_t start, end, deleted, inserted;
        int16_t kind;
        const char* why;
    };
    // Positions of the text as each change finds it; the entry covers every change.
    const Merge merges[] = {
        {{{10, 2, 1}, {4, 3, 1}}, 4, 15, 0, 5, 2, "two insertions: the smaller start, the sum"},
        {{{10, 2, 1}, {20, 1, 1}}, 10, 21, 0, 3, 2, "an insertion after the first widens the end"},
        {{{10, 4, 0}, {10, 2, 1}}, 10, 12, 4, 2, 2, "a deletion, then typing in its place"},
        {{{10, 5, 1}, {11, 2, 0}}, 10, 13, 2, 5, 2, "a deletion inside what was inserted narrows it"},
        {{{20, 3, 1}, {5, 2, 0}}, 5, 21, 2, 3, 2, "a deletion before moves the end back"},
        {{{10, 0, 1}}, 10, 10, 0, 0, 1, "nothing inserted"},
        {{{40, 30, 1}}, 40, 46, 0, 30, 1, "the end never passes the story's end"},
        {{{10, 5, 1}, {20, INT32_MAX, 0}}, 10, 20, INT32_MAX, 5, 2, "the largest deletion after the entry"},
    };
    for (const Merge& m : merges) {
        SCOPED_TRACE(m.why);
        disposeRecompositionQueue();
        for (const Change& c : m.changes) {
            // The end a caller gives stops at the largest position.
            const auto end = static_cast<int32_t>(std::min<int64_t>(int64_t{c.at} + c.count, INT32_MAX));
            queueRecomposition(chain[1].get(), c.at, c.count, end, c.kind);
        }
        ASSERT_EQ(recompositionQueueCount(), 1u);
        // Any box of the chain finds the entry.
        const RecompositionEntry e = takeQueued(chain[2].get());
        EXPECT_EQ(e.box, chain[1].get());
        EXPECT_EQ(e.start, m.start);
        EXPECT_EQ(e.end, m.end);
        EXPECT_EQ(e.deleted, m.deleted);
        EXPECT_EQ(e.inserted, m.inserted);
        EXPECT_EQ(e.kind, m.kind);
        EXPECT_TRUE(recompositionQueueEmpty()) << "the queue goes with its last entry";
    }
    // Another chain keeps an entry of its own; a broken chain's entry follows the box.
    Chain other = boxes(1, 110, 60);
    queueChange(chain[0].get(), 0, 1);
    queueChange(other[0].get(), 0, 1);
    EXPECT_EQ(recompositionQueueCount(), 2u);
    replaceQueuedBox(chain[0].get(), chain[2].get());
    EXPECT_TRUE(isRecompositionPending(chain[1].get()));
    EXPECT_EQ(takeQueued(chain[0].get()).box, chain[2].get());
    replaceQueuedBox(other[0].get(), nullptr);
    EXPECT_TRUE(recompositionQueueEmpty()) << "the entries of a box that goes go with it";
    // The add-on entries: a null story and an item that is no text box queue nothing; a
    // box queues for every box of its story, its chain once.
    queueStoryRecompositionEntry(nullptr, 0, 1, 1, kChangeInPlace);
    ItemObject picture(kItemPictureBox, 0);
    queueBoxRecomposition(&picture, 0, 1, 1, kChangeInPlace);
    EXPECT_TRUE(recompositionQueueEmpty());
    queueBoxRecomposition(chain[2].get(), 3, 2, 5, kChangeInPlace);
    queueStoryRecompositionEntry(story->ref(), 1, 1, 2, kChangeInPlace);
    ASSERT_EQ(recompositionQueueCount(), 1u);
    const RecompositionEntry both = takeQueued(chain[0].get());
    EXPECT_EQ(both.start, 1);
    EXPECT_EQ(both.end, 5);
    // Only text boxes make chains; a box whose link still holds a box number (read, not
    // resolved) starts a chain of its own.
    EXPECT_FALSE(sameTextChain(&picture, &picture));
    EXPECT_TRUE(sameTextChain(chain[0].get(), chain[2].get()));
    Chain read = boxes(1, 110, 60);
    read[0]->previousBox = boxLinkFromNumber(7);
    EXPECT_EQ(firstBoxOfChain(read[0].get()), read[0].get());
    queueChange(read[0].get(), 0, 1);
    EXPECT_TRUE(isRecompositionPending(read[0].get()));
    read[0]->previousBox = nullptr;
    disposeRecompositionQueue();
    // Removing or taking the entry of a chain that has none does nothing.
    RecompositionEntry none;
    none.start = 77;
    EXPECT_FALSE(takePendingRecomposition(chain[1].get(), &none));
    EXPECT_EQ(none.start, 77);
    removePendingRecomposition(chain[1].get());
    EXPECT_TRUE(recompositionQueueEmpty());
    EXPECT_EQ(flushPendingRecomposition(1), 0) << "an empty queue: nothing composed";
}

// An entry that cannot be stored marks the chain's first box to be composed from its start.
TEST_F(RecompositionQueue, AnEntryThatCannotBeStoredMarksTheChainsFirstBox) {
    makeChain(u"some text to compose\r");
    MemoryFailAllocation(1, false);
    queueChange(chain[2].get(), 1, 2);
    MemoryFailAllocation(0, false);
    EXPECT_TRUE(recompositionQueueEmpty());
    EXPECT_EQ(chain[0]->lines.state, 4);
    recomposeTextBox(chain[0].get());
    EXPECT_EQ(chain[0]->lines.state, 1);
    EXPECT_TRUE(sameAsFromScratch("composed again"));
}

// How a queued change moves the lines of the box that holds it, on lines alike those a
// composition leaves: text lines 0+10, 10+10, 20+10, 30+5 and the story end at 35, the
// list's text starting at 100.
TEST(LinesFollowingAChange, ShiftAtLineStartsAndOverDeletedLines) {
    struct L {
        int32_t position, length;
        bool operator==(const L&) const = default;
    };
    const std::vector<L> composed = {{0, 10}, {10, 10}, {20, 10}, {30, 5}, {35, 0}};
    struct Case {
        int32_t at, count;
        int16_t kind;
        bool breakInserted;
        std::vector<L> want;
        const char* why;
    };
    const Case cases[] = {
        {105, 3, kChangeInsertion, false, {{0, 13}, {13, 10}, {23, 10}, {33, 5}, {38, 0}},
         "typing inside a line moves the lines after it"},
        {110, 2, kChangeInsertion, false, {{0, 12}, {12, 10}, {22, 10}, {32, 5}, {37, 0}},
         "typing at a line start: the text joins the line before"},
        {110, 1, kChangeInsertion, true, {{0, 10}, {10, 11}, {21, 10}, {31, 5}, {36, 0}},
         "a break typed at a line start leaves that line where it is"},
        {100, 4, kChangeInsertion, false, {{0, 14}, {14, 10}, {24, 10}, {34, 5}, {39, 0}},
         "the line at the list's text start stays"},
        {135, 2, kChangeInsertion, false, {{0, 10}, {10, 10}, {20, 10}, {30, 7}, {37, 0}},
         "typing at the text's end lengthens the last line"},
        {103, 4, kChangeDeletion, false, {{0, 6}, {6, 10}, {16, 10}, {26, 5}, {31, 0}},
         "a deletion inside a line moves the lines after it back"},
        {105, 20, kChangeDeletion, false, {{0, 5}, {-1, 0}, {5, 5}, {10, 5}, {15, 0}},
         "a deletion over two line starts: the line whose next starts after it at the deletion, the other -1"},
        {110, 12, kChangeDeletion, false, {{0, 10}, {-1, 0}, {10, 8}, {18, 5}, {23, 0}},
         "a deletion from a line start over the next line start"},
        {110, 10, kChangeDeletion, false, {{0, 10}, {10, 0}, {10, 10}, {20, 5}, {25, 0}},
         "a deletion of one whole line: it is left empty where the next line now starts"},
        {125, 10, kChangeDeletion, false, {{0, 10}, {10, 10}, {20, 5}, {25, 0}, {25, 0}},
         "a deletion that ends at the story end"},
        {128, 20, kChangeDeletion, false, {{0, 10}, {10, 10}, {20, 8}, {-1, 0}, {-1, 0}},
         "a deletion past the last line: the end entry is the last line and goes too"},
        {100, 35, kChangeDeletion, false, {{0, 0}, {-1, 0}, {-1, 0}, {0, 0}, {0, 0}},
         "everything deleted: the first line stays at the start"},
        {105, 3, kChangeInPlace, false, composed, "a change in place moves nothing"},
        {105, 0, kChangeInsertion, false, composed, "nothing inserted"},
        {99, 3, kChangeInsertion, false, composed, "a change before the list's text is not its own"},
        {105, INT32_MAX - 200, kChangeInsertion, false,
         {{0, INT32_MAX - 190}, {INT32_MAX - 190, 10}, {INT32_MAX - 180, 10}, {INT32_MAX - 170, 5}, {INT32_MAX - 165, 0}},
         "the largest insertion the story can take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LineItemList lines;
        lines.settingWord = 100;
        for (size_t i = 0; i < composed.size(); ++i) {
            LineRecord l;
            l.position = composed[i].position;
            l.length = composed[i].length;
            l.kind = i + 1 == composed.size() ? LineStatus(lineKindStoryEnd) : LineStatus(0);
            lines.appendLine(l);
        }
        shiftLinesForChange(lines, c.at, c.count, c.kind, c.breakInserted);
        std::vector<L> got;
        for (const LineRecord& l : lines.lines) got.push_back({l.position, l.length});
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(lines.textStart(), 100) << "the holding box keeps its text start";
    }
    // A line an earlier deletion took out stays out.
    LineItemList lines;
    lines.settingWord = 0;
    for (int32_t p : {0, -1, 20}) {
        LineRecord l;
        l.position = p;
        l.length = p < 0 ? 0 : 10;
        lines.appendLine(l);
    }
    shiftLinesForChange(lines, 5, 2, kChangeInsertion, false);
    EXPECT_EQ(lines.lines[1].position, -1);
    EXPECT_EQ(lines.lines[2].position, 22);
    for (uint16_t c : {7, 11, 12, 13, 0x2028}) EXPECT_TRUE(breaksLineAtInsertion(c)) << c;
    for (uint16_t c : {9, 10, 32, 0x61, 0x2029}) EXPECT_FALSE(breaksLineAtInsertion(c)) << c;
}

// What queueing a change does to the states of the boxes and to the boxes after the one
// whose lines hold it: their text starts follow the text, their lines stay when only their
// text start moved and go when the change reaches their text.
// Editing at every line start of every box composes as composing from scratch: a break
// character or a letter typed there (the line left where it is, or moved), one character
// deleted after or before it, and a deletion over it and the next line start; at the
// story's start and end too.
TEST_F(RecompositionQueue, EditsAtEachLineStartEqualComposingFromScratch) {
    const std::u16string text =
        u"words of a paragraph\rx\r\rthe chain of boxes flows on\rtext\r\rx\rtypography of an office "
        u"text that runs over lines\rit.\r\rAVAWAY to, the\rflow\rx\r\ra of the text boxes compose\r";
    std::vector<int32_t> starts;
    makeChain(text, 3, 110, 60);
    for (auto& box : chain)
        for (const LineRecord& l : box->lines.lines)
            if (isTextLineKind(l.kind)) starts.push_back(box->lines.textStart() + l.position);
    starts.push_back(story->characterCount());
    const int32_t length = story->characterCount();
    tables->clearStories();
    story = nullptr;
    ASSERT_GE(starts.size(), 10u);
    struct Edit {
        int32_t at, removed;
        std::u16string inserted;
    };
    std::vector<Edit> edits;
    for (size_t i = 0; i < starts.size(); ++i) {
        const int32_t at = starts[i];
        for (char16_t typed : {u'\x07', u'\x0b', u'\x0c', u'\r', u'\x2028', u'x'})
            edits.push_back({at, 0, std::u16string(1, typed)});
        if (at < length) edits.push_back({at, 1, {}});
        if (at > 0) edits.push_back({at - 1, 1, {}});
        if (at > 1 && i + 1 < starts.size()) edits.push_back({at - 2, std::min(starts[i + 1] + 1, length) - at + 2, {}});
        // Up to the story's end, from the line start and from its second character.
        for (int32_t from : {at, at + 1})
            if (from < length) edits.push_back({from, length - from, {}});
    }
    for (const Edit& e : edits) {
        const std::string what = "at " + std::to_string(e.at) + ", " + std::to_string(e.removed) + " deleted, " +
                                 (e.inserted.empty() ? std::string("nothing") : std::to_string(int(e.inserted[0]))) +
                                 " typed";
        SCOPED_TRACE(what);
        makeChain(text, 3, 110, 60);
        if (e.removed) story->deleteText(e.at, e.removed);
        else insert(story, e.at, e.inserted);
        EXPECT_EQ(flushPendingRecomposition(0), 1);
        const bool same = sameAsFromScratch(what);
        tables->clearStories();
        story = nullptr;
        if (!same) return;
    }
}

TEST_F(RecompositionQueue, AQueuedChangeMarksTheHoldingBoxAndMovesTheBoxesAfterIt) {
    std::u16string text;
    for (int p = 0; p < 6; ++p) text += u"words of a paragraph that runs over a few lines of the box\r";
    makeChain(text, 3, 110, 60);
    ASSERT_GT(chain[2]->lines.textStart(), chain[1]->lines.textStart());
    ASSERT_GT(chain[1]->lines.textStart(), 20);
    struct Box {
        int32_t start;
        std::vector<Line> lines;
    };
    auto boxState = [&](size_t b) { return Box{chain[b]->lines.textStart(), linesOf(*chain[b])}; };
    struct Case {
        int16_t kind;
        int32_t at, count;
        int16_t holderBefore, holderAfter;
        int16_t secondAfter, thirdAfter;
        bool secondKeepsLines;
        const char* why;
    };
    const int32_t second = chain[1]->lines.textStart();
    const Case cases[] = {
        {kChangeInsertion, 5, 3, kLineListComposed, kLineListFirstOfChain, kLineListMoved, kLineListMoved, true,
         "typing in the first box: the later boxes only move"},
        {kChangeDeletion, 5, 3, kLineListComposed, kLineListFirstOfChain, kLineListMoved, kLineListMoved, true,
         "a deletion in the first box"},
        {kChangeDeletion, second - 4, 8, kLineListComposed, kLineListFirstOfChain, kLineListToRecompose,
         kLineListMoved, false, "a deletion into the second box's text: that box is composed again"},
        {kChangeInsertion, 5, 3, kLineListMoved, kLineListToRecompose, kLineListMoved, kLineListMoved, true,
         "a moved holding box is composed again"},
        {kChangeInsertion, 5, 3, kLineListToRecompose, kLineListToRecompose, kLineListMoved, kLineListMoved, true,
         "one to be composed stays so"},
        {kChangeInsertion, 5, 3, kLineListFirstOfChain, kLineListFirstOfChain, kLineListMoved, kLineListMoved, true,
         "the first box of a run stays so"},
        {kChangeInPlace, 5, second, kLineListComposed, kLineListFirstOfChain, kLineListToRecompose, kLineListMoved,
         true, "a change in place up to the second box's start: the text starts stay"},
        {kChangeKeepsLaterBoxes, 5, 3, kLineListComposed, kLineListFirstOfChain, kLineListComposed,
         kLineListComposed, true, "kind 3 leaves the later boxes composed"},
        {kChangeKeepsLaterLines, 5, 3, kLineListComposed, kLineListFirstOfChain, kLineListMoved, kLineListMoved,
         true, "kind 4 changes in place: the later boxes keep their lines and text starts"},
    };
    tables->clearStories();
    story = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        makeChain(text, 3, 110, 60);
        chain[0]->lines.state = c.holderBefore;
        chain[0]->lines.linesMovedBack = 2;
        chain[0]->lines.flag = 1;
        const Box before[3] = {boxState(0), boxState(1), boxState(2)};
        const bool moves = c.kind == kChangeInsertion || c.kind == kChangeDeletion;
        if (c.kind == kChangeInsertion) insert(story, c.at, std::u16string(size_t(c.count), u'x'));
        if (c.kind == kChangeDeletion) story->deleteText(c.at, c.count);
        if (!moves) queueChange(chain[0].get(), c.at, c.at + c.count, c.kind);
        ASSERT_EQ(recompositionQueueCount(), 1u);
        EXPECT_EQ(chain[0]->lines.state, c.holderAfter);
        if (c.holderAfter != c.holderBefore) {
            EXPECT_EQ(chain[0]->lines.linesMovedBack, 0);
            EXPECT_EQ(chain[0]->lines.flag, 0);
        }
        EXPECT_EQ(chain[1]->lines.state, c.secondAfter);
        EXPECT_EQ(chain[2]->lines.state, c.thirdAfter);
        const int32_t delta = c.kind == kChangeInsertion ? c.count : c.kind == kChangeDeletion ? -c.count : 0;
        for (size_t b = 1; b < 3; ++b) {
            SCOPED_TRACE("box " + std::to_string(b));
            const int32_t want = std::max(before[b].start + delta, c.at);
            EXPECT_EQ(chain[b]->lines.textStart(), c.kind == kChangeKeepsLaterBoxes || !moves ? before[b].start : want);
            if (b == 2 || c.secondKeepsLines) {
                // Kept lines count from the text start: their story positions moved with it.
                std::vector<Line> moved = before[b].lines;
                const int32_t by = chain[b]->lines.textStart() - before[b].start;
                for (Line& l : moved) l.start += by, l.end += by;
                EXPECT_EQ(linesOf(*chain[b]), moved);
            } else {
                EXPECT_EQ(chain[b]->lines.lineCount(), 0) << "thrown away";
            }
        }
        EXPECT_EQ(flushPendingRecomposition(0), 1);
        EXPECT_TRUE(sameAsFromScratch(c.why));
        for (auto& box : chain) EXPECT_EQ(box->lines.state, kLineListComposed);
        tables->clearStories();
        story = nullptr;
    }

    // A deletion over two line starts of the first box: the line whose next line starts
    // after it takes the deletion's place, the other is taken out, and composition finds
    // the line that holds the deletion past the one taken out.
    makeChain(text, 3, 110, 60);
    const std::vector<LineRecord> lines = chain[0]->lines.lines;
    ASSERT_GE(lines.size(), 4u);
    const int32_t at = lines[1].position - 2, count = lines[3].position - at - 1;
    story->deleteText(at, count);
    EXPECT_EQ(chain[0]->lines.lines[1].position, -1);
    EXPECT_EQ(chain[0]->lines.lines[2].position, at);
    EXPECT_EQ(chain[0]->lines.lines[3].position, lines[3].position - count);
    int32_t lineIndex = -1, resumeLine = -1;
    findRecompositionStart(chain[0].get(), at, &lineIndex, &resumeLine);
    EXPECT_EQ(lineIndex, 0) << "the line the deletion starts in";
    EXPECT_EQ(flushPendingRecomposition(0), 1);
    EXPECT_TRUE(sameAsFromScratch("after the deletion over two line starts"));
}

}  // namespace

namespace {

// The attribute kind whose field lies at a byte of the block (-1 when none).
int16_t characterKindAt(uint8_t offset) {
    for (int16_t k = 1; k < 100; ++k)
        if (characterField(k).offset == offset && characterField(k).width > 0 && characterField(k).mask == 0) return k;
    return -1;
}
// The paragraph kind of a bit of the flags word at byte 0, or of the whole byte at an offset.
int16_t paragraphKindOf(uint8_t offset, uint32_t mask) {
    for (int16_t k = 1; k < 100; ++k)
        if (paragraphField(k).offset == offset && paragraphField(k).mask == mask && paragraphField(k).width > 0) return k;
    return -1;
}

// Where the composition of a change starts: the box of the change's start, moved back over
// paragraphs kept with the next one (one only at format level 7 and below) and to the start
// of a paragraph kept together or opened by a drop cap; the box before when that lies in
// the box's first line.
TEST_F(RecompositionQueue, TheStartOfAChangeFollowsParagraphRulesAndFirstLines) {
    std::u16string text;
    for (int p = 0; p < 9; ++p)
        text += u"words of paragraph number " + std::u16string(1, char16_t(u'a' + p)) + u" that goes on to its end\r";
    makeChain(text, 3, 110, 80);
    std::vector<int32_t> starts{0};
    for (int32_t p = 0; p < story->characterCount(); ++p)
        if (story->characterAt(p) == '\r') starts.push_back(p + 1);
    const int16_t keepWithNextKind = paragraphKindOf(0, kParagraphKeepWithNext);
    const int16_t keepTogetherKind = paragraphKindOf(0, kParagraphKeepTogether);
    const int16_t dropCapKind = paragraphKindOf(4, 0);
    ASSERT_GT(keepWithNextKind, 0);
    ASSERT_GT(keepTogetherKind, 0);
    ASSERT_GT(dropCapKind, 0);
    // The box an independent reading of the lines gives for a start position.
    auto boxFor = [&](int32_t s) -> TextBoxItem* {
        if (s == 0) return chain[0].get();
        for (size_t b = 0; b < chain.size(); ++b) {
            const std::vector<Line> lines = linesOf(*chain[b]);
            int32_t firstEnd = -1, lastEnd = -1;
            for (const Line& l : lines)
                if (l.kind == 0) (firstEnd < 0 ? firstEnd : lastEnd) = l.end, lastEnd = l.end;
            if (lastEnd < 0 || s >= lastEnd) continue;
            return b > 0 && s <= firstEnd ? chain[b - 1].get() : chain[b].get();
        }
        return chain.back().get();
    };
    struct Case {
        int paragraph;      // the change lies three characters before its end
        uint8_t keepBefore; // paragraphs before it kept with the next one
        uint8_t flags, dropCap;
        int16_t level;
        int wantParagraph;  // composition starts from this paragraph's start (-1: the change)
        const char* why;
    };
    const Case cases[] = {
        {2, 0, 0, 0, 13, -1, "plain paragraphs: the change's own place"},
        {3, 1, 0, 0, 13, 2, "the paragraph before is kept with this one"},
        {3, 2, 0, 0, 13, 1, "two kept paragraphs before"},
        {3, 2, 0, 0, 7, 2, "format level 7 passes one kept paragraph only"},
        {2, 0, kParagraphKeepTogether, 0, 13, 2, "kept together: from its start"},
        {2, 0, 0, 2, 13, 2, "a drop cap: from its start"},
        {0, 0, 0, 0, 13, 0, "the story's start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (size_t p = 0; p + 1 < starts.size(); ++p) {
            const bool keep = p < size_t(c.paragraph) && p + c.keepBefore >= size_t(c.paragraph);
            const bool together = p == size_t(c.paragraph) && (c.flags & kParagraphKeepTogether);
            ASSERT_EQ(story->applyParagraphAttribute(starts[p], starts[p] + 1, keepWithNextKind, keep, nullptr), 0);
            ASSERT_EQ(story->applyParagraphAttribute(starts[p], starts[p] + 1, keepTogetherKind, together, nullptr), 0);
            ASSERT_EQ(story->applyParagraphAttribute(starts[p], starts[p] + 1, dropCapKind,
                                                     p == size_t(c.paragraph) ? c.dropCap : 0, nullptr),
                      0);
        }
        // The attribute changes are composed: the start is found from current lines.
        flushPendingRecomposition(0);
        ScopedGeometryFacts facts;
        facts.level = c.level;
        const int32_t at = c.paragraph == 0 ? 0 : starts[size_t(c.paragraph) + 1] - 3;
        const int32_t want = c.wantParagraph < 0 ? at : starts[size_t(c.wantParagraph)];
        int32_t lineIndex = -1, resumeLine = -1;
        TextBoxItem* start = findRecompositionStart(chain[2].get(), at, &lineIndex, &resumeLine);
        EXPECT_EQ(start, boxFor(want));
        EXPECT_GE(lineIndex, 0);
        EXPECT_GE(resumeLine, 0);
        if (at == 0) {
            EXPECT_EQ(lineIndex + resumeLine, 0);
        }
        // Composed from there, the chain is what composing it from scratch gives.
        flushPendingRecomposition(0);
        insert(story, at, u"q");
        flushPendingRecomposition(0);
        EXPECT_TRUE(sameAsFromScratch(c.why));
        story->deleteText(at, 1);
        flushPendingRecomposition(0);
    }
}

// A change inside a run whose OpenType feature is on starts at the run's or the paragraph's
// start, the later of the two, since shaping may join it to the text before.
TEST_F(RecompositionQueue, OpenTypeShapingMovesTheStartToTheRunOrParagraph) {
    makeChain(u"first paragraph\rthe office affair of fine flowers\r");
    const int16_t featuresKind = characterKindAt(52);
    ASSERT_GT(featuresKind, 0);
    const int32_t paragraph = 16;
    struct Case {
        int32_t runFrom, runTo;
        uint32_t features;
        int32_t at, want;
        const char* why;
    };
    const Case cases[] = {
        {paragraph, 48, 0, 30, 30, "no feature on: the position"},
        {paragraph, 48, 1u << 0, 30, paragraph, "'liga' on from the paragraph's start"},
        {paragraph + 8, 48, 1u << 0, 30, paragraph + 8, "a run that starts inside the paragraph"},
        {paragraph, 48, 1u << 0, paragraph, paragraph, "at the run's start: the position"},
        {0, 48, 1u << 0, 10, 0, "the first paragraph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(story->applyCharacterAttribute(0, story->characterCount(), featuresKind, 0, nullptr, 0), 0);
        ASSERT_EQ(story->applyCharacterAttribute(c.runFrom, c.runTo, featuresKind, int32_t(c.features), nullptr, 0), 0);
        EXPECT_EQ(openTypeRecompositionStart(story, c.at, nullptr), c.want);
        // The queue moves a change there and counts it a change in place.
        disposeRecompositionQueue();
        queueRecomposition(chain[0].get(), c.at, 1, c.at + 1, kChangeInsertion);
        const RecompositionEntry e = takeQueued(chain[0].get());
        EXPECT_EQ(e.start, c.want);
        EXPECT_EQ(e.kind, c.want < c.at ? kChangeInPlace : kChangeInsertion);
    }
}

}  // namespace

namespace {

// After the installed fonts changed, the refresh recomposes the stories of every document
// it checks: lines made stale since are composed again.
TEST_F(RecompositionQueue, AFontChangeRecomposesTheDocumentsStories) {
    makeChain(u"a story whose font measures again after a change of the fonts\r");
    FontUseContext fonts;
    OpenFontDocument open{&fonts};
    open.document = documentTable().documentAtIndex(document_.index());
    ASSERT_NE(open.document, nullptr);
    registerOpenFontDocument(&open);
    for (auto& box : chain) {
        box->lines.clearGlyphs();
        box->lines.empty();
    }
    refreshDocumentsAfterFontChange(0);
    EXPECT_EQ(open.recompositions, 1);
    EXPECT_TRUE(sameAsFromScratch("after the refresh"));
    unregisterOpenFontDocument(&open);
    destroyFamilyTable();  // the refresh built the program's family table
}

}  // namespace

namespace {

// A box whose text start lies outside the story (a damaged record) is not trusted: the
// chain is composed again from its first box.
TEST_F(RecompositionQueue, ATextStartOutsideTheStoryComposesTheChainFromItsFirstBox) {
    makeChain(u"one two three four five six seven eight nine ten eleven twelve\r");
    for (const int32_t damaged : {-5, 100000, INT32_MAX}) {
        SCOPED_TRACE(damaged);
        chain[1]->lines.settingWord = damaged;
        chain[1]->lines.state = 3;
        insert(story, 3, u"x");
        flushPendingRecomposition(0);
        EXPECT_TRUE(sameAsFromScratch("after a damaged text start"));
        story->deleteText(3, 1);
        flushPendingRecomposition(0);
    }
}

}  // namespace

namespace {

// A flush in mode 1 hands one change record per composed chain of the document current
// when it began to that document's listeners, with the flush's counter; other modes hand
// none. The record is theirs for the call only.
TEST_F(RecompositionQueue, ChangeRecordsReachTheDocumentListenersInMode1) {
    DocumentRecord* document = makeChainInDocument(u"a chain of the document whose changes its listeners hear of\r");
    ASSERT_NE(document, nullptr);
    struct Heard : DocumentListener {
        struct Record {
            Story* story;
            ItemObject* firstBox;
            int32_t firstPosition, lastPosition, counter;
        };
        std::vector<Record> records;
        void linesRecomposed(int32_t ref, int32_t counter, int32_t) override {
            const auto* r = static_cast<const TextChangeRecord*>(ObjectFromRef(uint32_t(ref)));
            ASSERT_NE(r, nullptr);
            records.push_back({r->story, r->firstBox, r->firstPosition, r->lastPosition, counter});
        }
    } heard;
    addDocumentListener(*document, &heard);
    setCurrentDocument(document);
    insert(story, 5, u"xyz");
    EXPECT_EQ(flushPendingRecompositionWith(1, 7), 1);
    ASSERT_EQ(heard.records.size(), 1u);
    EXPECT_EQ(heard.records[0].story, story);
    EXPECT_EQ(heard.records[0].firstPosition, 5);
    EXPECT_EQ(heard.records[0].lastPosition, 8);
    EXPECT_EQ(heard.records[0].counter, 7);
    EXPECT_NE(heard.records[0].firstBox, nullptr);

    heard.records.clear();
    insert(story, 5, u"q");
    EXPECT_EQ(flushPendingRecomposition(0), 1);
    EXPECT_TRUE(heard.records.empty()) << "mode 0 records nothing";
    EXPECT_TRUE(sameAsFromScratch("after the flushes"));
    removeDocumentListener(*document, &heard);
}

}  // namespace

namespace {

// A later box whose lines are not current (read from a file, or not reached when the text
// ended in an earlier box) keeps a text start from before; composing it starts where the
// composed box before it ends, so that no text is shown twice.
TEST_F(RecompositionQueue, ALaterBoxComposesFromWhereTheBoxBeforeEnds) {
    struct Case {
        const char* what;
        std::u16string text;
    } cases[] = {
        {"text that runs on into every later box",
         u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
         u"seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three twenty-four twenty-five\r"},
        {"text that ends in the first box", u"short\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeChain(c.text, 3, 110, 90);
        for (size_t b = 1; b < chain.size(); ++b) {
            chain[b]->lines.clearGlyphs();
            chain[b]->lines.empty();
            chain[b]->lines.settingWord = 0;
            chain[b]->lines.state = 3;
        }
        for (auto& box : chain)
            if (box->lines.state != 1) recomposeTextBox(box.get());
        // Each box starts where the one before ends, and each line where the one before it.
        int32_t shown = 0;
        for (size_t b = 0; b < chain.size(); ++b) {
            SCOPED_TRACE(b);
            EXPECT_EQ(chain[b]->lines.state, 1);
            EXPECT_EQ(chain[b]->lines.textStart(), shown);
            for (const Line& l : linesOf(*chain[b])) {
                if (l.kind != 0) continue;
                EXPECT_EQ(l.start, shown);
                shown = l.end;
            }
        }
        EXPECT_EQ(shown, story->characterCount()) << "every character shown once";
        if (chain.back()->lines.textStart() < story->characterCount()) {
            EXPECT_TRUE(sameAsFromScratch(c.what));
        }
        tables->clearStories();
        story = nullptr;
    }
}

}  // namespace

namespace {

struct EmptiedHeard : DocumentListener {
    std::vector<ItemObject*> lastBoxes;
    void linesRecomposed(int32_t ref, int32_t, int32_t) override {
        const auto* r = static_cast<const TextChangeRecord*>(ObjectFromRef(uint32_t(ref)));
        lastBoxes.push_back(r ? r->lastBox : nullptr);
    }
};

// When the text comes to end in an earlier box, the boxes after it are emptied through
// the flush: one story-end entry, the emptied status, composed, starting at the text's
// end; the change record reaches the last emptied box and modules hear of the emptied
// boxes on hook 848. A later flush finds them empty and only moves their start; text that
// grows again flows back into them.
TEST_F(RecompositionQueue, BoxesAfterTheTextsEndAreEmptiedAndFilledAgain) {
    const std::u16string text =
        u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
        u"seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three twenty-four twenty-five "
        u"twenty-six twenty-seven twenty-eight twenty-nine thirty thirty-one thirty-two thirty-three\r";
    DocumentRecord* document = makeChainInDocument(text, 3, 110, 60);
    ASSERT_NE(document, nullptr);
    ASSERT_GT(chain[2]->lines.textStart(), 0) << "the text reaches the last box";
    for (auto& box : chain) EXPECT_EQ(box->storyEmpty, 0) << "every box shows text";

    EmptiedHeard heard;
    addDocumentListener(*document, &heard);
    setCurrentDocument(document);
    startHookBus();
    moduleTable().add(fourCC("TSTe"), kModuleApiLevel);
    QueueingModule module;
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(fourCC("TSTe"), kHookChainsComposed, QueueingModule::chainsComposed, kHookModeInTurn,
                                  kHookPriorityFirst, &handle, &module),
              0);

    auto expectEmptied = [&](size_t b, const char* why) {
        SCOPED_TRACE(why);
        const LineItemList& lines = chain[b]->lines;
        ASSERT_EQ(lines.lineCount(), 1);
        EXPECT_EQ(lines.line(0)->kind, lineKindStoryEnd);
        EXPECT_EQ(lines.compositionStatus, kLineListEmptiedStatus);
        EXPECT_EQ(lines.state, kLineListComposed);
        EXPECT_EQ(lines.textStart(), story->characterCount());
        EXPECT_EQ(lines.itemCount(), 0);
        EXPECT_EQ(lines.linesMovedBack, 0);
        EXPECT_EQ(lines.flag, 1);
        EXPECT_TRUE(lines.showsNoText());
        EXPECT_EQ(chain[b]->storyEmpty, 1);
    };

    // The text now ends in the first box.
    story->deleteText(8, story->characterCount() - 9);
    EXPECT_EQ(flushPendingRecomposition(1), 1);
    expectEmptied(1, "emptied");
    expectEmptied(2, "emptied");
    EXPECT_EQ(chain[0]->storyEmpty, 0);
    EXPECT_EQ(boxHoldingPosition(chain[2].get(), story->characterCount(), 0), chain[0].get())
        << "the text's end lies in the box where the text ends";
    ASSERT_EQ(heard.lastBoxes.size(), 1u);
    EXPECT_EQ(heard.lastBoxes[0], chain[2].get()) << "the change reaches the last emptied box";
    EXPECT_EQ(module.composedBoxes, std::vector<void*>{chain[0].get()})
        << "in mode 1 the emptied boxes reach the change record";
    EXPECT_TRUE(sameAsFromScratch("emptied"));

    // Already empty: only their values change.
    // Whether the change is composed from where it lies or its box afresh.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "a change in place" : "an insertion");
        chain[1]->lines.linesMovedBack = 5;
        chain[2]->lines.flag = 0;
        heard.lastBoxes.clear();
        insert(story, 2, u"x");
        if (inPlace) {
            EXPECT_EQ(story->applyCharacterAttribute(2, 3, kCharacterSize, 13 << 16, nullptr, 0), 0);
        }
        EXPECT_EQ(flushPendingRecomposition(1), 1);
        expectEmptied(1, "already empty");
        expectEmptied(2, "already empty");
        ASSERT_EQ(heard.lastBoxes.size(), 1u);
        EXPECT_EQ(heard.lastBoxes[0], chain[0].get()) << "nothing was emptied again";
        EXPECT_EQ(module.composedBoxes, std::vector<void*>{chain[0].get()});
        EXPECT_TRUE(sameAsFromScratch("already empty"));
    }

    // The text grows back into every box.
    insert(story, story->characterCount() - 1, text);
    setFont(0, story->characterCount());
    EXPECT_EQ(flushPendingRecomposition(1), 1);
    EXPECT_TRUE(sameAsFromScratch("filled again"));
    for (auto& box : chain) EXPECT_EQ(box->storyEmpty, 0);
    EXPECT_FALSE(chain[2]->lines.showsNoText());

    unregisterHookHandler(kHookChainsComposed, handle);
    stopHookBus();
    removeDocumentListener(*document, &heard);
}

// Letter spacing is added once to each glyph the edit maps again, not again to the glyphs
// of the run after the edit's range: a story spaced throughout, typed into and taken back
// many times, stays as composing it from scratch.
TEST_F(RecompositionQueue, SpacedTextTypedIntoManyTimesKeepsItsAdvances) {
    std::u16string text;
    for (int p = 0; p < 6; ++p) text += u"words of a paragraph that runs over a few lines of the box\r";
    // Boxes that hold several paragraphs each: the glyphs after the edited one stay mapped.
    makeChain(text, 3, 200, 150);
    ASSERT_EQ(story->applyCharacterAttribute(0, story->characterCount(), 8, 10, nullptr, 0), 0);
    flushPendingRecomposition(0);
    ASSERT_TRUE(sameAsFromScratch("spaced"));
    for (int key = 0; key < 5; ++key) {
        const int32_t at = 30 + 7 * key;
        insert(story, at, u"e");
        EXPECT_EQ(flushPendingRecomposition(0), 1);
        if (!sameAsFromScratch("key " + std::to_string(key))) break;
        story->deleteText(at, 1);
        EXPECT_EQ(flushPendingRecomposition(0), 1);
        if (!sameAsFromScratch("taken back " + std::to_string(key))) break;
    }
}

// An edit noted for a job takes the lists whose text start moved when it was queued, from
// the chain's first box on: each box's list once, also in a damaged chain that loops back
// into itself past its first boxes, and none of the others.
TEST_F(RecompositionQueue, AnEditTakesTheMovedListsOfEveryBoxOnceEvenInALoopingChain) {
    for (const int32_t loopTo : {-1, 0, 17, 38}) {
        SCOPED_TRACE("the last box links back to box " + std::to_string(loopTo));
        Chain boxes40 = boxes(40, 110, 60);
        for (size_t i = 0; i < boxes40.size(); ++i)
            boxes40[i]->lines.state = i % 3 == 1 ? kLineListMoved : kLineListComposed;
        if (loopTo >= 0) boxes40.back()->nextBox = boxes40[size_t(loopTo)].get();
        ChainCompositionJob job(boxes40[5].get(), nullptr);
        noteCompositionEdit(job, CompositionEdit{});
        const JobLineComposition& part = jobLineComposition(job);
        EXPECT_EQ(part.movedLists.size(), 13u) << "boxes 1, 4, ... 37, each once";
        for (size_t i = 0; i < boxes40.size(); ++i)
            EXPECT_EQ(part.movedWhenQueued(boxes40[i]->lines), i % 3 == 1) << "box " << i;
        boxes40.back()->nextBox = nullptr;
    }
}

// Outside a flush the job itself is told of the boxes it emptied; a damaged chain that
// loops back stops the walk.
TEST_F(RecompositionQueue, EmptyingOutsideAFlushTellsTheJob) {
    makeChain(u"short\r");
    LineRecord line;
    line.length = 4;
    chain[1]->lines.appendLine(line);
    chain[1]->lines.appendLine(LineRecord{});
    chain[2]->lines.reset();
    ChainCompositionJob job(chain[0].get(), story);
    EXPECT_EQ(emptyFollowingBoxes(job, chain[0].get(), 6), 2) << "the box with lines and the box after it";
    const std::vector<TextBoxItem*> told{chain[1].get(), chain[2].get()};
    EXPECT_EQ(job.changedBoxes(), told);
    EXPECT_EQ(emptyFollowingBoxes(job, chain[0].get(), 6), 0) << "already empty";
    EXPECT_EQ(job.changedBoxes(), told) << "each box told once";

    chain[2]->nextBox = chain[1].get();  // a loop
    chain[1]->lines.reset();
    EXPECT_EQ(emptyFollowingBoxes(job, chain[0].get(), 6), 1);
    chain[2]->nextBox = nullptr;
    EXPECT_EQ(emptyFollowingBoxes(job, nullptr, 0), 0);
}

}  // namespace

namespace {

// Before a flush composes a chain it asks the listeners of the box's document, once per
// story, whether they want the box composed; the box is composed when one claims it or
// the outside test says so.
TEST_F(RecompositionQueue, AFlushAsksTheDocumentsListenersOncePerStory) {
    DocumentRecord* document = makeChainInDocument(u"a chain whose listeners are asked before it is composed\r");
    ASSERT_NE(document, nullptr);
    struct Asked : DocumentListener {
        std::vector<ItemObject*> boxes;
        bool claims = false;
        void applyNotification(const DocumentNotification& n) override {
            if (const auto* query = dynamic_cast<const CompositionQuery*>(&n)) {
                boxes.push_back(query->box());
                if (claims) query->claim();
                return;
            }
            DocumentListener::applyNotification(n);
        }
    } asked;
    addDocumentListener(*document, &asked);
    EXPECT_TRUE(textItemWantsComposition(chain[1].get()));
    EXPECT_FALSE(textItemWantsComposition(nullptr));

    insert(story, 3, u"new ");
    setFont(3, 7);
    EXPECT_EQ(flushPendingRecomposition(0), 1);
    ASSERT_EQ(asked.boxes.size(), 1u) << "once for the story";
    EXPECT_EQ(asked.boxes[0], chain[0].get());
    EXPECT_TRUE(sameAsFromScratch("asked"));

    asked.claims = true;
    asked.boxes.clear();
    queueStoryRecomposition(story, 0, story->characterCount(), story->characterCount(), kChangeInPlace);
    EXPECT_EQ(flushPendingRecomposition(0), 1) << "claimed and wanted";
    EXPECT_EQ(asked.boxes.size(), 1u);
    removeDocumentListener(*document, &asked);
}

}  // namespace

namespace {

// A character change queues the boxes showing the changed text itself, whichever caller
// made it (a module, a keyboard step, a field), and a change that alters no run queues
// nothing.
TEST_F(RecompositionQueue, ACharacterChangeIsComposedWhoeverMadeIt) {
    makeChain(u"a chain whose characters change size without the selection's entry: its lines follow\r");
    const int32_t n = story->characterCount();
    EXPECT_EQ(story->applyCharacterAttribute(0, n, kCharacterSize, 12 << 16, nullptr, 0), 0);
    EXPECT_TRUE(recompositionQueueEmpty()) << "every run had the size already";
    EXPECT_EQ(story->applyCharacterAttribute(2, 30, kCharacterSize, 30 << 16, nullptr, 0), 0);
    ASSERT_FALSE(recompositionQueueEmpty());
    EXPECT_EQ(flushPendingRecomposition(0), 1);
    EXPECT_TRUE(sameAsFromScratch("larger"));
    EXPECT_EQ(story->applyCharacterAttribute(0, n, kCharacterSize, 8 << 16, nullptr, 0), 0);
    EXPECT_EQ(flushPendingRecomposition(0), 1);
    EXPECT_TRUE(sameAsFromScratch("smaller"));
}

}  // namespace

namespace {

// The text shrinks to its first box, or to nothing, in chains of one to three boxes; the
// boxes after the first show no text and start at the story's end, and text put back
// flows into them again.
TEST_F(RecompositionQueue, BoxesPastTheTextsEndAtTheChainsEdges) {
    const std::u16string text =
        u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
        u"seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three twenty-four\r";
    struct Case {
        int boxes;
        int32_t kept;  // characters left at the start
    };
    for (const Case c : {Case{1, 4}, Case{2, 4}, Case{3, 1}, Case{3, 0}, Case{1, 0}}) {
        SCOPED_TRACE(std::to_string(c.boxes) + " boxes, " + std::to_string(c.kept) + " kept");
        makeChain(text, c.boxes, 110, 60);
        story->deleteText(c.kept, story->characterCount() - c.kept);
        flushPendingRecomposition(0);
        EXPECT_TRUE(sameAsFromScratch("shrunk"));
        for (size_t b = 1; b < chain.size(); ++b) {
            EXPECT_TRUE(chain[b]->lines.showsNoText()) << b;
            EXPECT_EQ(chain[b]->lines.textStart(), story->characterCount()) << b;
            EXPECT_EQ(chain[b]->lines.state, kLineListComposed) << b;
        }
        insert(story, story->characterCount(), text);
        setFont(0, story->characterCount());
        flushPendingRecomposition(0);
        EXPECT_TRUE(sameAsFromScratch("grown"));
        if (c.boxes > 1) {
            EXPECT_FALSE(chain.back()->lines.showsNoText());
        }
        tables->clearStories();
        story = nullptr;
    }
}

int32_t gPaletteRedraws = 0;
void countPaletteRedraw() { ++gPaletteRedraws; }

TEST_F(RecompositionQueue, PagesAddedByARunRedrawTheOpenPagesPalette) {
    DocumentRecord* layout = currentDocument();
    ASSERT_NE(layout, nullptr);
    Handle saved = appPreferences();
    Handle preferences = HandleNewClear(kAppPreferencesSize);
    setAppPreferences(preferences);
    setPagesPaletteRefresher(countPaletteRedraw);
    gPaletteRedraws = 0;
    const int32_t before = documentPageCount(*layout);
    reinterpret_cast<uint8_t*>(*preferences)[kPrefPagesPaletteOpenByte] = kPrefPagesPaletteOpenBit;
    announcePagesAdded(*layout, before);
    EXPECT_EQ(gPaletteRedraws, 0) << "no page was added";
    ASSERT_EQ(InsertPages(*layout, before, 1, 0), 0);
    announcePagesAdded(*layout, before);
    EXPECT_EQ(gPaletteRedraws, 1);
    reinterpret_cast<uint8_t*>(*preferences)[kPrefPagesPaletteOpenByte] = 0;
    announcePagesAdded(*layout, before);
    EXPECT_EQ(gPaletteRedraws, 1) << "a closed palette is not asked";
    setPagesPaletteRefresher(nullptr);
    setAppPreferences(saved);
    HandleDispose(preferences);
}

}  // namespace

namespace {

using line_test::pt;

// An item in front of a composed box moves down beside it: the redraw after the move
// recomposes the box around the item where it stands now, as composing from scratch
// does (the lines above both places match their old lines, and the lines after them
// must not be kept for that), and the document's views redraw where it was and is:
// both areas joined for a move of less than a point, else where they differ.
class RegionListener : public DocumentListener {
public:
    void itemRegionChanged(ItemObject* item, const RegionRef* region, int32_t) override {
        items.push_back(item);
        regions.push_back(copyRegionRef(region));
    }
    ~RegionListener() override {
        for (RegionRef& r : regions) disposeRegionRef(&r);
    }
    std::vector<ItemObject*> items;
    std::vector<RegionRef> regions;
};

TEST_F(RecompositionQueue, ABoxRecomposesAroundAnItemInFrontThatMoved) {
    const int16_t stage = startupStage;
    startupStage = kStartupFinished;
    auto inFront = [&](SpreadRecord& spread, ItemObject* box, Fixed top) {
        setItemSizeAndOrigin(*box, FixedPoint{pt(250), pt(300)}, ItemSize{pt(200), pt(160)});
        spread.appendItem(box);
        auto* front = new PlainItem;
        front->shapeCode = 5;
        front->documentId = box->documentId;
        setItemSizeAndOrigin(*front, FixedPoint{top, pt(290)}, ItemSize{pt(35), pt(85)});
        ContourSpec contour{};
        contour.type = 1;
        setContourSpecRect(&contour, pt(5), pt(5), pt(5), pt(5));
        setItemRunaroundContour(*front, contour);
        spread.appendItem(front);
        return front;
    };
    std::u16string text;
    for (int i = 0; i < 12; ++i) text += u"Lines of this story flow round the item in front of its box. ";
    DocumentRecord* document = makeChainInDocument(text, 1, 160, 200);
    ASSERT_NE(document, nullptr);
    RegionListener listener;
    addDocumentListener(*document, &listener);
    SpreadRecord spread, freshSpread;
    ItemObject* front = inFront(spread, chain[0].get(), pt(240));
    recomposeBox(chain[0].get());
    flushPendingRecomposition(0);
    const std::vector<Line> before = linesOf(*chain[0]);

    struct Move {
        Fixed dv;
        bool joined;  // the two areas redrawn whole
        bool rectangles = false;  // the document's rectangle regions
    };
    Fixed top = pt(240);
    uint8_t& regionFlags = mergeDocumentChangeFlags(*document)->flags2[0];
    const uint8_t savedFlags = regionFlags;
    for (const Move m : {Move{pt(100), false}, Move{pt(-40), false}, Move{pt(-0.5), true}, Move{pt(20), false},
                         Move{pt(-20), true, true}, Move{pt(20), false}, Move{pt(-79.5), false}}) {
        top += m.dv;
        SCOPED_TRACE(testing::Message() << "moved to " << top / 65536.0 << (m.rectangles ? " rectangles" : ""));
        regionFlags = m.rectangles ? uint8_t(savedFlags | 0x08) : savedFlags;
        listener.items.clear();
        ASSERT_EQ(moveItemAndRedraw(front, 0, m.dv, true), 0);

        auto fresh = std::make_unique<TextBoxItem>();
        fresh->shapeCode = 5;
        fresh->columnCount = 1;
        ItemObject* freshFront = inFront(freshSpread, fresh.get(), top);
        ChainCompositionJob job(fresh.get(), story);
        job.state = kJobStateNotStarted;
        job.runStates();
        EXPECT_EQ(linesOf(*chain[0]), linesOf(*fresh));
        EXPECT_EQ(glyphsOf(*chain[0]), glyphsOf(*fresh));
        if (top != pt(240)) EXPECT_NE(linesOf(*chain[0]), before);
        else EXPECT_EQ(linesOf(*chain[0]), before) << "back where it stood, the lines are as they were";
        freshSpread.firstItem = nullptr;
        delete freshFront;

        // The redrawn area: a point inside both the old and the new runaround (5 points
        // round the item) is drawn again only when the areas are joined.
        ASSERT_EQ(listener.items.size(), 1u);
        EXPECT_EQ(listener.items[0], front);
        const RegionRef& area = listener.regions.back();
        const Fixed overlap = m.dv > 0 ? top - pt(2) : top + pt(35) + pt(2);
        const FixedPoint both{m.joined ? top + pt(10) : overlap, pt(300)};
        if (std::abs(m.dv) < pt(35)) {
            EXPECT_EQ(regionRefContainsPoint(&both, &area), m.joined);
        }
        // The leading edge of the new area and the trailing edge of the old one.
        const Fixed lead = m.dv > 0 ? pt(37) : pt(-2), trail = m.dv > 0 ? pt(-2) : pt(37);
        const FixedPoint now{top + lead, pt(300)}, away{top - m.dv + trail, pt(300)};
        if (!m.joined) {
            EXPECT_TRUE(regionRefContainsPoint(&now, &area) && regionRefContainsPoint(&away, &area));
        }
    }
    regionFlags = savedFlags;
    removeDocumentListener(*document, &listener);
    spread.firstItem = front;  // the spread keeps the item, the fixture its box
    front->next = nullptr;
    chain[0]->spreadLink = nullptr;
    chain[0]->next = nullptr;
    startupStage = stage;
}

}  // namespace

// A paragraph of automatic leading after one of fixed leading starts below the ascent the
// line before left: a key in its first line restarts there, after the kept lines, and
// places it as composing from scratch does.
TEST_F(RecompositionQueue, ALineAfterAFixedLeadingParagraphKeepsItsPlaceWhenTypedInto) {
    const std::u16string text = u"the text boxes compose it.\roffice flow\rof the chain\r";
    for (const Fixed leading : {Fixed(16 << 16), Fixed(30 << 16), Fixed(8 << 16)}) {
        SCOPED_TRACE("leading " + std::to_string(leading >> 16));
        makeChain(text, 2, 110, 80);
        ASSERT_EQ(story->applyParagraphAttribute(0, 1, kParagraphKindLeading, leading, nullptr), 0);
        flushPendingRecomposition(0);
        ASSERT_TRUE(sameAsFromScratch("formatted"));
        const int32_t second = int32_t(text.find(u'\r')) + 1;
        for (const int32_t at : {second + 3, second, int32_t(text.size()) - 2}) {
            insert(story, at, u"e");
            EXPECT_EQ(flushPendingRecomposition(0), 1);
            if (!sameAsFromScratch("typed at " + std::to_string(at))) break;
        }
        tables->clearStories();
        story = nullptr;
    }
}

// In a box whose text is centred, set at the bottom or justified, a key composes lines
// anew beside lines the alignment moved: every line ends where composing from scratch
// puts it, typed into the box's first line, its middle and the next box.
TEST_F(RecompositionQueue, TypingIntoAlignedBoxesKeepsTheirLinesAligned) {
    std::u16string text;
    for (int p = 0; p < 6; ++p) text += u"words of a paragraph that runs over a few lines of the box\r";
    for (const uint8_t mode : {1, 2, 3}) {
        SCOPED_TRACE("alignment " + std::to_string(mode));
        makeChain(text, 3, 110, 70);
        for (auto& box : chain) box->field25Value = mode;
        recomposeBox(chain[0].get());
        flushPendingRecomposition(0);
        ASSERT_TRUE(sameAsFromScratch("aligned"));
        const int32_t second = chain[1]->lines.textStart(), third = chain[2]->lines.textStart();
        for (const int32_t at : {second + 5, second + 30, third + 5, 3}) {
            insert(story, at, u"e");
            EXPECT_EQ(flushPendingRecomposition(0), 1);
            if (!sameAsFromScratch("typed at " + std::to_string(at))) break;
            story->deleteText(at, 1);
            EXPECT_EQ(flushPendingRecomposition(0), 1);
            if (!sameAsFromScratch("taken back at " + std::to_string(at))) break;
        }
        tables->clearStories();
        story = nullptr;
        if (HasFailure()) break;
    }
}
