// The text tables in a document file: stories and their text buffers written and read
// back in either byte order and version, buffers shared by stories written once, record
// use counts taken from the runs read, and damaged story parts refused.
#include "document/text_tables_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "document/document_model.h"
#include "document/tests/scoped_test_document.h"
#include "document/tests/story_fixtures.h"
#include "fileformat/block_document_file.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "fileformat/handle_guard.h"
#include "fileformat/tests/program_resources.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "resources/stored_record_forms.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/text_attribute_tables.h"

namespace {

// The reference goes into the document's model, so it is used while the ScopedTestDocument is
// still in scope.
TextAttributeTables& tablesOf(ScopedTestDocument& doc) { return *doc.record().model->textAttributeTables; }

// Sized from the story's own character count. An empty story gives an empty string without a copy
// from its buffer.
std::u16string textOf(const Story& story) {
    std::u16string text(static_cast<size_t>(story.characterCount()), u'\0');
    if (!text.empty())
        copyStoryText(story.buffer(), 0, story.characterCount(), reinterpret_cast<uint16_t*>(text.data()));
    return text;
}

// How many runs of all stories name each record.
std::vector<int32_t> runUses(TextAttributeTables& tables, bool character) {
    // One zero for each record in the table, so a record that no run names still has a place. The
    // result lines up index by index with what storedUses returns, and the two can be compared
    // whole.
    std::vector<int32_t> uses(static_cast<size_t>(character ? tables.formatRecords().characterRecordCount()
                                                            : tables.formatRecords().paragraphRecordCount()));
    // The count n that goes with each story is ignored: a story's runs are added once, however
    // often the story itself is used.
    for (const auto& [ref, n] : tables.storyUses()) {
        Story* s = storyOf(ref);
        const int32_t runs = character ? s->characterRunCount() : s->paragraphRunCount();
        // at() is deliberate here: a run with record -1, or one past the table, becomes an index
        // out of range and throws, which fails the test instead of writing outside the vector.
        for (int32_t i = 0; i < runs; ++i) ++uses.at(static_cast<size_t>((character ? s->characterRun(i) : s->paragraphRun(i)).record));
    }
    return uses;
}

// A null handle and a handle of no bytes both give an empty vector, so they compare equal.
std::vector<uint8_t> contentsOf(Handle h) { return h ? std::vector<uint8_t>(*h, *h + HandleSize(h)) : std::vector<uint8_t>{}; }

// The use counts as the records hold them, in record order, to set against the counts that runUses
// takes from the runs.
std::vector<int32_t> storedUses(TextAttributeTables& tables, bool character) {
    std::vector<int32_t> uses;
    FormatRecords& r = tables.formatRecords();
    for (int32_t i = 0; i < (character ? r.characterRecordCount() : r.paragraphRecordCount()); ++i)
        uses.push_back(character ? r.characterRecord(i).useCount : r.paragraphRecord(i).useCount);
    return uses;
}

// A file image with the text tables of a document written into one part.
struct Written {
    // Owned by this object and disposed of in the destructor. The constructor writes into it;
    // readInto works on a duplicate, so one Written can be read many times.
    Handle image = HandleNew(0);
    ByteOrderWord order;
    uint8_t letter;
    int32_t part = 0, tabPart = 0;
    // The tab lists in a part of their own, then the text tables.
    Written(TextAttributeTables& tables, uint8_t versionLetter, ByteOrderWord o) : order(o), letter(versionLetter) {
        auto file = open(image);
        DocumentCodec codec(file.get(), nullptr, nullptr, letter, 0, false);
        // The two parts go through the same steps, and the address of the member being filled
        // decides which writer runs. The codec writes to the part selected last, so each part is
        // created and selected before its writer and closed before the next one starts.
        for (int32_t* p : {&tabPart, &part}) {
            *p = file->newPartId();
            EXPECT_EQ(file->createPart(*p, file->blockSize() - 4, true), noErr);
            codec.selectPart(*p, false);
            p == &tabPart ? writeTabLists(codec, tables) : writeTextTables(codec, tables);
            EXPECT_EQ(file->closePart(*p), noErr);
        }
        // The file object goes at the end of the constructor, and later calls of open see nothing
        // but the image, so the blocks have to be in it by now.
        EXPECT_EQ(file->flush(), noErr);
    }
    ~Written() { HandleDispose(image); }
    std::unique_ptr<BlockDocumentFile> open(Handle h) {
        // The byte order is passed twice, as a flag and as the order word, and the two have to
        // agree. Writing and reading both come through here, so they use the same settings.
        return std::make_unique<BlockDocumentFile>(nullptr, h, order != kLittleEndianOrder, newFormatHandler(letter),
                                                   2, order);
    }
    // Reads a copy of the image, damaged first when asked.
    void readInto(TextAttributeTables& tables, const std::function<void(BlockDocumentFile&)>& damage = {},
                  const std::function<void(const StoryPartReader&)>& after = {}) {
        HandleGuard copy(image);
        // The guard starts with the image's own handle and has it replaced by a duplicate, so
        // damage changes the duplicate and the next read starts from the image as written.
        ASSERT_EQ(HandleDuplicate(&copy.h), noErr);
        auto file = open(copy.h);  // goes before the copy it reads
        // The damage is done before the codec selects a part, so the reading below meets the
        // changed parts.
        if (damage) damage(*file);
        DocumentCodec codec(file.get(), nullptr, nullptr, letter, 0, false);
        codec.selectPart(tabPart, false);
        // The tab lists come first because readTextTables needs this vector to turn the tab list
        // indexes stored in paragraph records into the indexes the lists have in these tables.
        const std::vector<int32_t> tabLists = readTabLists(codec, tables);
        codec.selectPart(part, false);
        readTextTables(codec, tables, &tabLists);
        // The read's own holds on the tab lists go after the paragraph records have taken theirs.
        // Given up earlier, a list could be left with no use before a record names it.
        releaseTabListHolds(tables, tabLists);
        // The reader is obtained from the codec, so a caller that needs it has to do its work in
        // this callback, while the codec and file still exist.
        if (after) after(*static_cast<const StoryPartReader*>(codec.storyReader()));
    }
    // The story part ids, the first handle of the tables' part.
    std::vector<int32_t> storyParts() {
        auto file = open(image);
        Handle ids = nullptr;
        EXPECT_EQ(file->openPart(part), noErr);
        EXPECT_EQ(file->readHandle(part, &ids, 1), noErr);
        std::vector<int32_t> out;
        // Each id takes 4 bytes. A null handle skips the loop and gives an empty vector.
        for (int32_t i = 0; ids && i < HandleSize(ids) / 4; ++i) {
            uint32_t id;
            std::memcpy(&id, *ids + 4 * i, 4);
            // The handle comes back as raw bytes in the file's order. In a big-endian file id 7 is
            // 00 00 00 07, which a little-endian machine loads as 0x07000000 and the swap turns
            // back into 7.
            out.push_back(static_cast<int32_t>(order == kLittleEndianOrder ? id : __builtin_bswap32(id)));
        }
        HandleDispose(ids);
        return out;
    }
};

// Gives each test a document with three stories over two text buffers: first and shared use one
// buffer, the third story has its own. The Story pointers are not owned here; they point at
// stories of wrote's tables. The program resources are declared before the document, so they are
// built before it and go after it.
class TextTablesFile : public testing::Test {
protected:
    ScopedProgramResources resources;
    ScopedTestDocument wrote;
    Story* first = nullptr;
    Story* shared = nullptr;
    void SetUp() override {
        TextAttributeTables& tables = tablesOf(wrote);
        first = storyOf(tables.createStory(false, kReasonBoxChain, nullptr, nullptr));
        appendStoryText(first, u"Lettuce\r");
        // The change of font between the two insertions splits the text into character runs with
        // different records. The return that ends the first piece splits it into paragraphs of 8
        // and 611 characters.
        first->typingAttributes().fontNumber = 9;
        appendStoryText(first, std::u16string(600, u'l') + u" and leeks.");
        giveParagraphStyles(tables, first);
        // A second story over the same buffer, and a third of its own.
        shared = storyOf(tables.shareStory(first->ref(), kReasonBoxChain, nullptr));
        Story* third = storyOf(tables.createStory(false, kReasonBoxChain, nullptr, nullptr));
        appendStoryText(third, u"Beans");
        // Style ids start again at 1 for each story, so this paragraph asks for the same format as
        // the first paragraph of first, and a record may be used by runs of more than one story.
        giveParagraphStyles(tables, third);
    }
};

TEST_F(TextTablesFile, StoriesComeBackWithTheirTextRunsAndSharedBuffers) {
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->buffer(), first->buffer());
    // Four images in all, each letter in each byte order, written from the same tables and read
    // into a new document every time.
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(::testing::Message() << letter << (order == kLittleEndianOrder ? " II" : " MM"));
            TextAttributeTables& tables = tablesOf(wrote);
            Written file(tables, letter, order);
            ScopedTestDocument read;
            TextAttributeTables& back = tablesOf(read);
            file.readInto(back);
            ASSERT_EQ(back.storyCount(), 3u);
            std::vector<std::u16string> texts, backTexts;
            // The stories are matched by text, not by ref or position, since the tables read may
            // list them in another order. Sorting keeps duplicates, so the text that first and
            // shared have in common must come back twice.
            for (const auto& [ref, n] : tables.storyUses()) texts.push_back(textOf(*storyOf(ref)));
            for (const auto& [ref, n] : back.storyUses()) backTexts.push_back(textOf(*storyOf(ref)));
            std::sort(texts.begin(), texts.end());
            std::sort(backTexts.begin(), backTexts.end());
            EXPECT_EQ(backTexts, texts);
            // The stories sharing a buffer share one again; the third has its own.
            std::set<const TextBuffer*> buffers;
            for (const auto& [ref, n] : back.storyUses()) buffers.insert(storyOf(ref)->buffer());
            EXPECT_EQ(buffers.size(), 2u);
            // The story id is stored in the file and survives the trip, so it is the way to find
            // the counterpart of first.
            const Story* again = storyOf(back.storyById(first->storyId()));
            ASSERT_TRUE(again);
            ASSERT_EQ(again->characterRunCount(), first->characterRunCount());
            for (int32_t i = 0; i < first->characterRunCount(); ++i) {
                EXPECT_EQ(again->characterRun(i).length, first->characterRun(i).length);
                const CharacterFormatRecord readRecord = back.formatRecords().characterRecord(again->characterRun(i).record);
                const CharacterFormatRecord wroteRecord = tables.formatRecords().characterRecord(first->characterRun(i).record);
                if (letter < 'D') {
                    // A 'C' file keeps the packed form: what it holds comes back.
                    PackedCharacterAttributes a, b;
                    packCharacterAttributes(readRecord.attributes, a);
                    packCharacterAttributes(wroteRecord.attributes, b);
                    EXPECT_EQ(a, b);
                    // The unary plus hands the macro a plain value instead of a reference to the
                    // record's field.
                    EXPECT_EQ(+readRecord.attributes.fontNumber, +wroteRecord.attributes.fontNumber);
                    EXPECT_EQ(+readRecord.attributes.blockValue68, 0x10000) << "the working form's default";
                } else {
                    EXPECT_TRUE(sameCharacterFormat(readRecord, wroteRecord));
                }
            }
            // The return after Lettuce is the one paragraph end inside the text, hence two runs.
            EXPECT_EQ(again->paragraphRunCount(), 2);
            // The written document kept its own blocks.
            EXPECT_EQ(textOf(*first).substr(0, 8), u"Lettuce\r");
        }
}

// Builds a tab list with one stop for each kind. Byte 0 holds the kind and byte 5 a value that
// grows with the position, 0x10 then 0x20, so stops that change places show up in a byte
// comparison. The caller owns the handle.
Handle stopsOf(std::initializer_list<uint8_t> kinds) {
    Handle stops = HandleNewClear(static_cast<int32_t>(kinds.size()) * kTabStopSize);
    int32_t i = 0;
    for (uint8_t kind : kinds) {
        (*stops)[kTabStopSize * i] = kind;
        (*stops)[kTabStopSize * i + 5] = static_cast<uint8_t>(0x10 * (i + 1));
        ++i;
    }
    return stops;
}

TEST_F(TextTablesFile, TabListsComeBackUnderTheTablesOwnIndexes) {
    TextAttributeTables& tables = tablesOf(wrote);
    FormatRecords& records = tables.formatRecords();
    // A free tab list before the one a paragraph names: the stored index 1 is not the
    // index the list gets when read.
    HandleGuard gone(stopsOf({'L'})), kept(stopsOf({'C', 'R'}));
    // This list takes index 0, which pushes the list added next to index 1.
    const int32_t freed = records.findOrAddTabList(gone.h);
    ParagraphFormatRecord p = records.paragraphRecord(first->paragraphRun(0).record);
    // p is a copy of a record in use. Its count is cleared so that the old record's uses are not
    // carried into the one made from it.
    p.useCount = 0;
    const int32_t tabbed = records.findOrAddParagraphFormat(p, kept.h);
    int32_t old = first->paragraphRun(0).record;
    // The run is given its new record before the use of the old one is released, so it does not
    // name a record that may have been freed.
    first->paragraphRunRecord(0) = tabbed;
    records.releaseParagraphUses(&old, 1);
    // Freed after the kept list has its index. Done earlier, index 0 could be used again and the
    // stored index would no longer differ from the one read.
    records.releaseTabListEntry(freed);
    const int32_t storedIndex = records.paragraphRecord(tabbed).attributes.tabListRef;
    ASSERT_EQ(storedIndex, 1);
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        Written file(tables, 'D', order);
        ScopedTestDocument read;
        TextAttributeTables& back = tablesOf(read);
        file.readInto(back);
        const Story* again = storyOf(back.storyById(first->storyId()));
        ASSERT_TRUE(again);
        const int32_t ref = back.formatRecords().paragraphRecord(again->paragraphRun(0).record).attributes.tabListRef;
        // The stored index 1 becomes 0, because the kept list is the first one to enter the new
        // tables.
        ASSERT_EQ(ref, 0);
        const TabListEntry entry = back.formatRecords().tabLists().entry(ref);
        int32_t naming = 0;
        for (int32_t i = 0; i < back.formatRecords().paragraphRecordCount(); ++i) {
            const ParagraphFormatRecord r = back.formatRecords().paragraphRecord(i);
            // Records with no use are passed over, as they hold no use of a tab list.
            if (r.useCount > 0 && r.attributes.tabListRef == ref) ++naming;
        }
        EXPECT_EQ(naming, 1);
        EXPECT_EQ(entry.useCount, naming) << "each paragraph record in use that names it holds a use";
        EXPECT_EQ(contentsOf(Handle::fromRef(entry.stops)), contentsOf(kept.h));
        EXPECT_EQ(back.formatRecords().tabLists().count(), 1) << "the free list was not read";
    }
}

TEST_F(TextTablesFile, RecordUsesAreCountedFromTheRunsRead) {
    TextAttributeTables& tables = tablesOf(wrote);
    // Stored counts that do not match the runs: one too high, one that would let a
    // deletion free a record that runs still name.
    FormatRecords& records = tables.formatRecords();
    // The true counts are saved here, since the records are about to be given false ones and the
    // document needs the real counts again afterwards.
    const std::vector<int32_t> character = storedUses(tables, true), paragraph = storedUses(tables, false);
    ASSERT_GE(character.size(), 2u);
    // Writes straight into the record table, which works because the use count is the first four
    // bytes of a character or paragraph record.
    auto setStoredUse = [](Handle h, size_t recordSize, int32_t index, int32_t use) {
        std::memcpy(*h + recordSize * static_cast<size_t>(index), &use, 4);
    };
    setStoredUse(records.characterRecords(), sizeof(CharacterFormatRecord), 0, 1000);
    setStoredUse(records.characterRecords(), sizeof(CharacterFormatRecord), 1, 0);
    ASSERT_FALSE(paragraph.empty());
    setStoredUse(records.paragraphRecords(), sizeof(ParagraphFormatRecord), 0, 0);
    Written file(tables, 'D', kLittleEndianOrder);
    // The image is already written, so the true counts go back before anything in this document
    // releases a use. Two character records were changed and two are restored.
    for (int32_t i = 0; i < 2; ++i) setStoredUse(records.characterRecords(), sizeof(CharacterFormatRecord), i, character[size_t(i)]);
    setStoredUse(records.paragraphRecords(), sizeof(ParagraphFormatRecord), 0, paragraph[0]);

    ScopedTestDocument read;
    TextAttributeTables& back = tablesOf(read);
    file.readInto(back);
    // Compared over whole tables, so the false 1000 and the false zeros must all have given way to
    // the number of runs that name each record.
    EXPECT_EQ(storedUses(back, true), runUses(back, true));
    EXPECT_EQ(storedUses(back, false), runUses(back, false));
    EXPECT_GT(storedUses(back, true)[1], 0) << "the record the runs name stays in use";
}

TEST_F(TextTablesFile, ADamagedStoryPartLeavesTheTablesEmpty) {
    TextAttributeTables& tables = tablesOf(wrote);
    Written file(tables, 'D', kLittleEndianOrder);
    const std::vector<int32_t> parts = file.storyParts();
    // The cases below damage parts by position, so there must be one part for each of the three
    // stories.
    ASSERT_EQ(parts.size(), 3u);
    struct Case {
        const char* why;
        std::function<void(BlockDocumentFile&)> damage;
    };
    const Case cases[] = {
        {"a story part that is gone", [&](BlockDocumentFile& f) { EXPECT_EQ(f.deletePart(parts[1]), noErr); }},
        {"a run table of half a run",
         [&](BlockDocumentFile& f) {
             // The story part again: its record, then a character run table of 4 bytes.
             ASSERT_EQ(f.openPart(parts[2]), noErr);
             Handle record = nullptr;
             ASSERT_EQ(f.readHandle(parts[2], &record, 1), noErr);
             // Opening the part again goes back to its start, so the record just read is written
             // in its old place and the short run table comes right after it.
             ASSERT_EQ(f.openPart(parts[2]), noErr);
             Handle half = HandleNewClear(4);
             EXPECT_EQ(f.writeHandle(parts[2], record, 0, 1), noErr);
             EXPECT_EQ(f.writeHandle(parts[2], half, 0, 1), noErr);
             EXPECT_EQ(f.closePart(parts[2]), noErr);
             HandleDispose(half);
             HandleDispose(record);
         }},
        {"a story naming itself as its text buffer",
         [&](BlockDocumentFile& f) {
             ASSERT_EQ(f.openPart(parts[0]), noErr);
             Handle record = HandleNewClear(sizeof(StoredStoryRecord));
             StoredStoryRecord r;
             // The part given as the text buffer is the story's own part, a reference that leads
             // back to itself.
             r.textBufferPart = parts[0];
             writeRecord(r, *record, false);
             EXPECT_EQ(f.writeHandle(parts[0], record, 0, 1), noErr);
             // Three null handles follow the record, so the part does not simply end after it.
             for (int i = 0; i < 3; ++i) EXPECT_EQ(f.writeHandle(parts[0], nullptr, 0, 1), noErr);
             EXPECT_EQ(f.closePart(parts[0]), noErr);
             HandleDispose(record);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScopedTestDocument read;
        TextAttributeTables& back = tablesOf(read);
        try {
            file.readInto(back, c.damage);
            // Reached when the read does not throw. An exception of another type is not caught
            // here and fails the test through the framework.
            ADD_FAILURE() << "read";
        } catch (const FileErrorB& e) {
            EXPECT_EQ(e.code(), 69);
        }
        // A refused read must not leave stories or character records behind, even when some parts
        // were read before the damaged one.
        EXPECT_EQ(back.storyCount(), 0u);
        EXPECT_EQ(back.formatRecords().characterRecordCount(), 0);
    }
}

// The stories whose runs belong to an add-on module: with the module absent the story
// gives up the read's hold (and goes, no box showing it) and nobody is asked; with it
// loaded the story stays and hook 603 is raised once, and a story a module claims gives up
// its hold.
uint32_t claimedStoryId = 0;
// Kept at file scope, like the claimed id, because the handler is a plain function and cannot
// capture a test's variables. The test sets it to zero before each read.
int32_t hook603Calls = 0;
// Claims one story, the one in claimedStoryId, whatever it is asked about. It answers through the
// block: the ids handle is sized to hold one 4-byte id and count says how many there are. The
// handle is dereferenced after the resize, since resizing may move its bytes.
int32_t claimStory(void* block) {
    ++hook603Calls;
    auto* claim = static_cast<StoryClaimBlock*>(block);
    Handle ids = Handle::fromRef(claim->ids);
    HandleSetSize(ids, 4);
    std::memcpy(*ids, &claimedStoryId, 4);
    claim->count = 1;
    return 0;
}

TEST_F(TextTablesFile, StoriesOfAddOnModulesGiveUpTheReadsHoldWhenTheirModuleIsAbsentOrClaimsThem) {
    // The bus has to run before a handler can be registered, and it is stopped at the end, after
    // the handler is taken off.
    startHookBus();
    TextAttributeTables& tables = tablesOf(wrote);
    Story* owned = storyOf(tables.createStory(false, kReasonBoxChain, nullptr, nullptr));
    // A font number the other stories do not use gives this story a separate character record, so
    // the module mark set below does not reach their runs.
    owned->typingAttributes().fontNumber = 44;  // a record of its own
    appendStoryText(owned, u"Module text");
    const int32_t record = owned->characterRun(0).record;
    CharacterFormatRecord r = tables.formatRecords().characterRecord(record);
    // The low byte is zero, while the module loaded below has an 'a' there, 0x5A5A5A61. The story
    // therefore finds its module by the upper three bytes.
    constexpr uint32_t kModule = 0x5A5A5A00;  // "ZZZ"
    runClassWord(r) = kModule;
    // r is a copy, so the change counts once it is written back at the record's offset in the
    // table.
    writeRecord(r, *tables.formatRecords().characterRecords() + record * int32_t(sizeof r), false);
    claimedStoryId = first->storyId();
    uint16_t handler = 0;
    ASSERT_EQ(registerHookHandler(kHookClaimStories, claimStory, kHookModeInTurn, kHookPriorityFirst, &handler), 0);
    Written file(tables, 'D', kLittleEndianOrder);
    // The absent case has to come first, since the module added in the second pass stays in the
    // table until the end of the test.
    for (bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "module loaded" : "module absent");
        if (loaded) moduleTable().add(fourCC("ZZZa"), kModuleApiLevel);
        hook603Calls = 0;
        ScopedTestDocument read;
        TextAttributeTables& back = tablesOf(read);
        int32_t released = -1;
        // Runs inside readInto because it needs the reader. The starting value -1 would show that
        // the callback was never called.
        file.readInto(back, {}, [&](const StoryPartReader& reader) {
            released = settleStoryModuleReferences(reader, back, -1, read.record().documentId);
        });
        // One story in both passes, but not the same one: with the module absent it is owned, and
        // with it loaded it is first, which the handler claims.
        EXPECT_EQ(released, 1);
        EXPECT_EQ(hook603Calls, loaded ? 1 : 0);
        EXPECT_EQ(bool(back.storyById(owned->storyId())), loaded);
        // With the module absent no hook is raised, so nobody claims first and it stays. When it
        // is claimed, shared remains although both use one text buffer.
        EXPECT_EQ(bool(back.storyById(first->storyId())), !loaded) << "the claimed story";
        EXPECT_TRUE(back.storyById(shared->storyId())) << "a story of no module keeps its hold";
        back.clearStories();
    }
    // The module table and the hook bus outlive this test, so what it added is taken out again for
    // the tests that follow.
    moduleTable().removeLast();
    unregisterHookHandler(kHookClaimStories, handler);
    stopHookBus();
}

}  // namespace

