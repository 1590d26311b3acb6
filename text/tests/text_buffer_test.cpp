/*
 * Checks a text buffer that keeps 16-bit text in blocks of limited size, by editing it and
 * comparing it with a plain string or with expected block lengths. Where blocks must start out in
 * a document file, FileText writes the pieces there, builds a record over them and has the buffer
 * read it; other tests fill a buffer of a registry without a file through insertText. After an
 * edit to both buffer and string, expectConsistent compares the two. Further tests cover copies,
 * selections, observers, hooks and failing allocations.
 */
#include "text/stories/text_buffer.h"

#include <gtest/gtest.h>

#include <random>

#include "modules/hook_bus.h"
#include "text/stories/story_text_record.h"
#include "text/tests/text_test_support.h"

namespace {

// A story text record in host order over the given blocks.
Handle recordOf(int32_t characters, const std::vector<TextBlockEntry>& table, uint32_t id = 0) {
    // The table starts at byte 12 and an entry takes 8, so two entries end at byte 28 of a 32-byte
    // handle; the last 4 bytes stay zero from the clearing allocation. The caller disposes of the
    // handle.
    Handle h = HandleNewClear(static_cast<int32_t>(16 + 8 * table.size()));
    StoryTextRecordHead head;
    head.characterCount = characters;
    head.blockCount = static_cast<uint32_t>(table.size());
    head.bufferId = id;
    writeRecord(head, *h, false);
    for (size_t i = 0; i < table.size(); ++i) writeRecord(table[i], *h + 12 + 8 * i, false);
    return h;
}

std::vector<uint8_t> bytesOf(const std::u16string& s) {
    std::vector<uint8_t> out;
    for (char16_t c : s) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

// A buffer whose text lies in blocks of a document file, one block per piece.
struct FileText {
    // The registry takes the document file's address, so doc has to stay declared before registry:
    // members are built in that order and destroyed in reverse, and the file outlives the
    // registry.
    explicit FileText(const std::vector<std::u16string>& pieces) : registry(&doc.raw, false) {
        std::vector<TextBlockEntry> table;
        for (const std::u16string& p : pieces) {
            TextBlockEntry e;
            e.blockId = doc.addBlock(bytesOf(p));
            // The table counts bytes and the record's head counts characters: a piece of 300
            // characters gives 600 here and adds 300 to the head's count.
            e.byteLength = static_cast<int32_t>(2 * p.size());
            table.push_back(e);
            text += p;
        }
        buffer = registry.newBuffer(&story);
        Handle record = recordOf(static_cast<int32_t>(text.size()), table);
        EXPECT_EQ(readStoryTextRecord(buffer, 68, record, kLittleEndianOrder), 0);
        HandleDispose(record);
    }
    // This body runs before the members are destroyed, so registry and story still exist when the
    // story gives up its share.
    ~FileText() { registry.release(buffer, &story); }
    TextBlockStore* file() { return registry.documentStore(); }

    MemoryDocumentFile doc;
    TextBufferRegistry registry;
    RecordingStory story;
    TextBuffer* buffer = nullptr;
    std::u16string text;
};

// The block and start that hold a position, worked out from the table alone.
std::pair<int32_t, int32_t> expectedBlock(const TextBuffer& b, int32_t position) {
    int32_t start = 0;
    // The last block is left out of the comparison so that the end of the text falls to it. With
    // blocks of 100 and 200, position 99 gives {0, 0}, the boundary 100 gives {1, 100}, and the
    // end 300 also gives {1, 100}.
    const int32_t last = static_cast<int32_t>(b.blockCount()) - 1;
    for (int32_t i = 0; i < last; ++i) {
        const int32_t n = b.blockEntry(uint32_t(i)).byteLength / 2;
        if (position < start + n) return {i, start};
        start += n;
    }
    return {last, start};
}

void expectLocates(TextBuffer& b, std::mt19937& rng, int probes) {
    if (b.blockCount() == 0) return;
    for (int i = 0; i < probes; ++i) {
        // The first probe is the end of the text, an edge that random probes would seldom hit. The
        // + 1 lets the others reach it too and keeps the divisor above zero for an empty text.
        const int32_t p = i == 0 ? b.characterCount() : static_cast<int32_t>(rng() % uint32_t(b.characterCount() + 1));
        int32_t index = -1, start = -1;
        ASSERT_TRUE(b.locate(p, &index, &start, kUnitsAreCharacters));
        const auto [wantIndex, wantStart] = expectedBlock(b, p);
        ASSERT_EQ(index, wantIndex) << "position " << p;
        ASSERT_EQ(start, wantStart) << "position " << p;
    }
}

}  // namespace

// Random edits against a plain string, checked after every step: the blocks, the cache,
// the text, and that only changed blocks left the file.
TEST(TextBuffer, RandomEditsAgreeWithAPlainString) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::vector<std::u16string> pieces;
        for (int i = 0; i < 6; ++i) pieces.push_back(sampleText(100 + 80 * i, seed * 10 + uint32_t(i)));
        FileText t(pieces);
        TextBuffer& b = *t.buffer;
        std::u16string model = t.text;
        expectConsistent(b, model, t.file());
        std::mt19937 rng(seed);
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(step);
            const int32_t size = static_cast<int32_t>(model.size());
            const bool insert = size == 0 || rng() % 100 < 55;
            const int32_t position = static_cast<int32_t>(rng() % uint32_t(size + 1));
            if (insert) {
                // Mostly typing-sized, sometimes pastes of several blocks.
                const int32_t n = rng() % 10 == 0 ? 1 + int32_t(rng() % 3000) : 1 + int32_t(rng() % 40);
                const std::u16string s = sampleText(n, rng());
                ASSERT_TRUE(b.insertText(position, n, reinterpret_cast<const uint16_t*>(s.data()), kUnitsAreCharacters));
                model.insert(size_t(position), s);
            } else {
                const int32_t left = size - position;
                // The position may equal the size, which is an append for an insertion but leaves
                // a deletion nothing to remove.
                if (left == 0) continue;
                const int32_t n = rng() % 10 == 0 ? 1 + int32_t(rng() % uint32_t(left)) : 1 + int32_t(rng() % uint32_t(std::min(left, 30)));
                ASSERT_TRUE(b.deleteText(position, n));
                model.erase(size_t(position), size_t(n));
            }
            expectConsistent(b, model, t.file());
            // An ASSERT inside a helper only leaves the helper, so the test has to stop itself;
            // otherwise later steps would go on from a buffer already known to differ.
            if (HasFatalFailure()) return;
            expectLocates(b, rng, 8);
            if (HasFatalFailure()) return;
        }
        // Deleting everything leaves an empty text, with an empty block or none.
        ASSERT_TRUE(b.deleteText(0, b.characterCount()));
        EXPECT_EQ(b.characterCount(), 0);
        EXPECT_LE(b.blockCount(), 1u);
    }
}

TEST(TextBuffer, ChangingAFileBlockCopiesOnlyThatBlockToTheScratchStore) {
    FileText t({sampleText(300, 1), sampleText(300, 2), sampleText(300, 3)});
    TextBuffer& b = *t.buffer;
    // Taken before the edit, because the block gets another id when it moves. Ids above zero name
    // blocks in the file, ids below zero blocks in the scratch store.
    const int32_t second = b.blockEntry(1).blockId;
    const int32_t first = b.blockEntry(0).blockId, third = b.blockEntry(2).blockId;
    ASSERT_GT(second, 0);
    const uint16_t x = 'x';
    // Position 450 is 150 characters into the second block, which covers 300 to 599. With 301
    // characters it still fits, so neither neighbour takes part.
    ASSERT_TRUE(b.insertText(450, 1, &x, kUnitsAreCharacters));
    t.text.insert(450, 1, u'x');
    EXPECT_LT(b.blockEntry(1).blockId, 0) << "the changed block moved to the scratch store";
    EXPECT_EQ(b.blockEntry(0).blockId, first);
    EXPECT_EQ(b.blockEntry(2).blockId, third);
    EXPECT_EQ(t.file()->blockData(second), nullptr) << "the file's copy was freed";
    expectConsistent(b, t.text, t.file());

    // Detaching moves the rest; the text is unchanged. Without memory the blocks stay in
    // the file and the error pair says so.
    MemoryFailAllocation(1, true);
    EXPECT_EQ(t.registry.detachAllFromFile(), memFullErr);
    MemoryFailAllocation(0, false);
    EXPECT_EQ(b.blockEntry(0).blockId, first);
    EXPECT_EQ(t.registry.detachAllFromFile(), 0);
    for (uint32_t i = 0; i < b.blockCount(); ++i) EXPECT_LT(b.blockEntry(i).blockId, 0);
    expectConsistent(b, t.text);
}

// How blocks are laid out around an edit, each from a table of block lengths in the file.
TEST(TextBuffer, BlockLayoutOfEdits) {
    // Positions and counts are in characters; a full block holds 512 of them, or 1024 bytes. In
    // the case {300, 512, 300}, position 700 is 400 into the middle block, nearer its end. Its 513
    // characters split into 442 and 71, and the 71 go to the next block, which grows to 371.
    struct Case {
        std::vector<int32_t> blocks;  // characters per block
        bool insert;
        int32_t position, count;
        std::vector<int32_t> want;  // characters per block after; empty: only the rules
        const char* why;
    };
    // In the last case the deletion covers 900 to 999. The second block starts at 480 and keeps
    // 420; the third starts at 960, loses 40 and keeps 260. Both 480 + 420 and 420 + 260 exceed
    // 512, so no blocks are joined.
    const Case cases[] = {
        {{}, true, 0, 5, {5}, "inserting into an empty buffer creates the first block"},
        {{100, 200}, true, 300, 10, {100, 210}, "at the very end the last block takes it"},
        {{100, 512}, true, 100, 10, {110, 512}, "at the start of a full block the previous block takes it"},
        {{512, 512, 512}, true, 700, 1500, {}, "beyond three blocks: new blocks, each keeping room"},
        {{300, 512, 300}, true, 700, 1, {300, 442, 371}, "a full block hands text to the nearer neighbour, both keep room"},
        {{100, 200, 300}, false, 100, 200, {100, 300}, "a whole block goes, its neighbours stay as they are"},
        {{300, 300, 300}, false, 0, 300, {300, 300}, "a whole first block goes"},
        {{300, 200}, false, 300, 150, {350}, "what is left of a block joins the one before it"},
        {{400, 400}, false, 0, 800, {}, "the whole text"},
        {{480, 480, 300}, false, 900, 100, {480, 420, 260}, "a deletion across a boundary; neither rest fits a neighbour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::u16string> pieces;
        for (size_t i = 0; i < c.blocks.size(); ++i) pieces.push_back(sampleText(c.blocks[i], uint32_t(i)));
        FileText t(pieces);
        TextBuffer& b = *t.buffer;
        if (c.insert) {
            const std::u16string s = sampleText(c.count, 99);
            ASSERT_TRUE(b.insertText(c.position, c.count, reinterpret_cast<const uint16_t*>(s.data()), kUnitsAreCharacters));
            t.text.insert(size_t(c.position), s);
        } else {
            ASSERT_TRUE(b.deleteText(c.position, c.count));
            t.text.erase(size_t(c.position), size_t(c.count));
        }
        expectConsistent(b, t.text, t.file());
        std::vector<int32_t> got;
        for (uint32_t i = 0; i < b.blockCount(); ++i) got.push_back(b.blockEntry(i).byteLength / 2);
        if (!c.want.empty()) {
            EXPECT_EQ(got, c.want);
        }
    }
}

TEST(TextBuffer, AnInsertionBeyondThreeBlocksMakesThePlannedBlocks) {
    FileText t({sampleText(512, 1), sampleText(512, 2), sampleText(512, 3)});
    TextBuffer& b = *t.buffer;
    const std::u16string s = sampleText(1500, 7);
    // Position 700 lies in the second block, which covers 512 to 1023, so the new blocks stand at
    // indexes 2 to 5 and the old third block moves to 6.
    ASSERT_TRUE(b.insertText(700, 1500, reinterpret_cast<const uint16_t*>(s.data()), kUnitsAreCharacters));
    t.text.insert(700, s);
    expectConsistent(b, t.text, t.file());
    // Full neighbours lend nothing: 3,000 bytes need ceil(3000 / 992) = 4 new blocks.
    ASSERT_EQ(b.blockCount(), 7u);
    // The limit is 992 bytes, or 496 characters, so at least 16 more characters fit into each of
    // these blocks before it is full.
    for (uint32_t i = 2; i < 6; ++i) EXPECT_LE(b.blockEntry(i).byteLength, 1024 - 32) << "block " << i;
}

TEST(TextBuffer, GuardedCopyAndEightBitCopy) {
    TextBufferRegistry registry(nullptr, false);
    TextBuffer* b = registry.newBuffer(nullptr);
    const std::u16string s = u"caf\u00E9 \u20AC \u4E2D!";
    b->insertText(0, int32_t(s.size()), reinterpret_cast<const uint16_t*>(s.data()), kUnitsAreCharacters);
    // The marker 0xAAAA shows whether a call wrote anything. The range from 5 to 25 is refused
    // whole, not cut down to the four characters that remain of the nine.
    uint16_t out[16] = {0xAAAA, 0xAAAA};
    EXPECT_EQ(copyStoryText(b, 0, 0, out), 0);
    EXPECT_EQ(out[0], 0xAAAA) << "count 0 writes nothing";
    EXPECT_EQ(copyStoryText(b, 5, 20, out), 0) << "a range beyond the text";
    EXPECT_EQ(copyStoryText(b, -1, 2, out), 0);
    EXPECT_EQ(copyStoryText(b, 0, 2, nullptr), 0);
    EXPECT_EQ(out[0], 0xAAAA);
    EXPECT_EQ(copyStoryText(b, 1, 3, out), 3);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), 3), u"af\u00E9");

    uint8_t narrow[16] = {};
    b->copyText8(0, int32_t(s.size()), narrow);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(narrow), s.size()), "caf\xE9 \x80 ?!")
        << "the program's code page, '?' for a character it lacks";
    registry.release(b, nullptr);
}

TEST(TextBuffer, CopiesHoldTheSameTextUnderTheirOwnIds) {
    TextBufferRegistry registry(nullptr, false);
    TextBuffer* b = registry.newBuffer(nullptr);
    const std::u16string s = sampleText(10000, 5);
    b->insertText(0, 10000, reinterpret_cast<const uint16_t*>(s.data()), kUnitsAreCharacters);
    // These values fare differently in a copy made by the registry: selection and item serial go
    // along, while the edit count starts again at 0.
    b->storeSelection(3, 9);
    b->setEditCount(4);
    b->setItemSerial(6);
    TextBuffer* copy = registry.copyBuffer(b, nullptr);
    EXPECT_NE(copy->bufferId(), b->bufferId());
    EXPECT_EQ(copy->selectionStart(), 3);
    EXPECT_EQ(copy->selectionEnd(), 9);
    EXPECT_EQ(copy->editCount(), 0);
    EXPECT_EQ(copy->itemSerial(), 6);
    expectConsistent(*copy, s);
    // The copy may have more blocks than the source; past the source's last block the comparison
    // falls back to its block 0, which keeps the index in range.
    for (uint32_t i = 0; i < copy->blockCount(); ++i)
        EXPECT_NE(copy->blockEntry(i).blockId, b->blockEntry(i < b->blockCount() ? i : 0).blockId) << "own blocks";

    TextBufferRegistry other(nullptr, false);
    // Built directly for another registry, a buffer keeps its id and edit count, unlike one from
    // copyBuffer. It was not handed out by newBuffer, so the test deletes it itself, while other
    // still exists.
    TextBuffer* moved = new TextBuffer(*b, &other);
    EXPECT_EQ(moved->bufferId(), b->bufferId());
    EXPECT_EQ(moved->editCount(), 4);
    expectConsistent(*moved, s);
    delete moved;
    registry.release(copy, nullptr);
    registry.release(b, nullptr);
}

namespace {

// Turns notices into short texts that can be compared in order: an insertion of 3 at 1 becomes
// "+1/3", a deletion of 2 at 2 becomes "-2/2", and the end of the buffer "end".
class EditLog : public TextBufferObserver {
public:
    void changed(TextBuffer*, int32_t p, int32_t n, int32_t inserted) override {
        log.push_back((inserted ? "+" : "-") + std::to_string(p) + "/" + std::to_string(n));
    }
    void destroyed(TextBuffer*) override { log.push_back("end"); }
    std::vector<std::string> log;
};

// The hook handler is a plain function without an object, so it finds its log through this
// pointer; null means that calls are not logged. It must be cleared before the vector it points to
// goes away.
std::vector<std::string>* hookLog = nullptr;
// The hook argument is the number given at registration, carried as a pointer value and not
// dereferenced. "159 77 1/3" reads as hook 159, story 77, three characters at position 1. A
// reserved word that is not zero adds " dirty", which makes the comparison fail.
int32_t onEditHook(void* block, void* hook) {
    const auto* b = static_cast<const TextEditHookBlock*>(block);
    if (hookLog)
        hookLog->push_back(std::to_string(reinterpret_cast<intptr_t>(hook)) + " " + std::to_string(b->storyRef) + " " +
                           std::to_string(b->position) + "/" + std::to_string(b->count) +
                           (b->reserved[0] || b->reserved[1] ? " dirty" : ""));
    return 0;
}

}  // namespace

TEST(TextBuffer, HooksAndObserversHearOfEditsOnlyWhileAStoryShares) {
    startHookBus();
    std::vector<std::string> hooks;
    hookLog = &hooks;
    for (int16_t hook : {kHookTextInserted, kHookTextDeleted})
        registerCodeHandler(kProgramOwnerCode, hook, onEditHook, kHookModeInTurn, kHookPriorityFirst, nullptr,
                            reinterpret_cast<void*>(intptr_t{hook}));
    {
        TextBufferRegistry registry(nullptr, false);
        RecordingStory story(77);
        TextBuffer* b = registry.newBuffer(nullptr);
        EditLog observer;
        b->addObserver(&observer);
        const uint16_t abc[] = {'a', 'b', 'c'};
        b->insertText(0, 3, abc, kUnitsAreCharacters);
        EXPECT_TRUE(hooks.empty()) << "no story shares the buffer yet";
        EXPECT_TRUE(observer.log.empty());
        registry.addSharer(b, &story);
        b->insertText(1, 3, abc, kUnitsAreCharacters);
        b->deleteText(2, 2);
        EXPECT_EQ(hooks, (std::vector<std::string>{"159 77 1/3", "118 77 2/2"}));
        EXPECT_EQ(observer.log, (std::vector<std::string>{"+1/3", "-2/2"}));
        EXPECT_TRUE(b->hasObserver(&observer));
        // The buffer has two users, the story and the null one from newBuffer. It goes with the
        // second release, and the observer's last entry comes from that.
        registry.release(b, &story);
        registry.release(b, nullptr);
        EXPECT_EQ(observer.log.back(), "end");
    }
    hookLog = nullptr;
    stopHookBus();
}

TEST(TextBuffer, DeletingMovesTheSelectionEndsItPasses) {
    struct Case {
        int32_t start, end, position, count, wantStart, wantEnd;
        const char* why;
    };
    // A deletion covers position up to position + count. In the first case that is 2 to 6: the
    // start 3 lies inside and drops to 2, the end 8 lies behind and becomes 8 - 4 = 4.
    const Case cases[] = {
        {3, 8, 2, 4, 2, 4, "a range holding the start moves it to the deletion"},
        {1, 1, 2, 3, 1, 1, "before the deletion: unchanged"},
        {9, 9, 2, 3, 6, 6, "after it: back by the count"},
        {5, 5, 2, 3, 2, 2, "at its end: to its start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextBufferRegistry registry(nullptr, false);
        RecordingStory story;
        TextBuffer* b = registry.newBuffer(&story);
        const std::u16string s = sampleText(12, 1);
        b->insertText(0, 12, reinterpret_cast<const uint16_t*>(s.data()), kUnitsAreCharacters);
        b->storeSelection(c.start, c.end);
        b->deleteTextUndoable(c.position, c.count);
        EXPECT_EQ(b->selectionStart(), c.wantStart);
        EXPECT_EQ(b->selectionEnd(), c.wantEnd);
        // The insertText above left nothing in the story's log, so it needs no clearing and holds
        // just the deletion's three calls in order.
        EXPECT_EQ(story.log, (std::vector<std::string>{"will", "del " + std::to_string(c.position) + "+" + std::to_string(c.count), "done del 7"}))
            << "the stories hear of it, with the value of the paragraph step";
        EXPECT_TRUE(story.changed);
        registry.release(b, &story);
    }
}

TEST(TextBuffer, AnInsertionThatRunsOutOfMemoryLeavesTheTextAsItWas) {
    TextBufferRegistry registry(nullptr, false);
    TextBuffer* b = registry.newBuffer(nullptr);
    const std::u16string s = sampleText(1536, 2);
    b->insertText(0, 1536, reinterpret_cast<const uint16_t*>(s.data()), kUnitsAreCharacters);
    // These take 6000 bytes, more than five full blocks of 1024, so the insertion needs several
    // new blocks and can fail part way through.
    const std::u16string more = sampleText(3000, 3);
    for (int64_t nth : {1, 2, 3, 4}) {
        SCOPED_TRACE(nth);
        // The nth allocation and those after it fail, so each round stops the insertion at a later
        // point. Since none goes through, all four rounds compare with the same text.
        MemoryFailAllocation(nth, true);
        const bool done = b->insertText(700, 3000, reinterpret_cast<const uint16_t*>(more.data()), kUnitsAreCharacters);
        MemoryFailAllocation(0, false);
        EXPECT_FALSE(done);
        expectConsistent(*b, s);
    }
    registry.release(b, nullptr);
}

TEST(TextBuffer, BlockSearchStartsJustBeforeTheLastEdit) {
    // The blocks start at 0, 300, 600 and 900, so position 750 lies in block 2 and the hint is one
    // less.
    FileText t({sampleText(300, 1), sampleText(300, 2), sampleText(300, 3), sampleText(300, 4)});
    TextBuffer& b = *t.buffer;
    const uint16_t x = 'x';
    ASSERT_TRUE(b.insertText(750, 1, &x, kUnitsAreCharacters));
    EXPECT_EQ(b.hintIndex(), 1) << "the edit began in block 2";
    // The hint decides where a search begins, not what it can find: block 0 lies before it and
    // must be found too.
    for (uint32_t i = 0; i < b.blockCount(); ++i) EXPECT_EQ(b.blockIndexOf(b.blockEntry(i).blockId), int32_t(i));
    EXPECT_EQ(b.blockIndexOf(123456), -1);
    ASSERT_TRUE(b.deleteText(10, 1));
    EXPECT_EQ(b.hintIndex(), 0) << "never below 0";
}
