// The text tables as the document writer writes them: restricted to some layouts
// (TextTablesSubset) or copied for version 67 (TextTablesCopy), written in either byte
// order and read back; and the stories left out keep their text through the write and
// the next one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document_model.h"
#include "document/tests/scoped_test_document.h"
#include "document/text_tables_file.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "fileformat/handle_guard.h"
#include "fileformat/tests/program_resources.h"
#include "items/item_object.h"
#include "resources/stored_record_forms.h"
#include "text/stories/story_reasons.h"
#include "text/stories/story_text_record.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "text/text_tables_copy.h"
#include "text/text_tables_subset.h"

namespace {

// The string gets its full length first and is then filled in one call. An empty story skips the
// copy and gives an empty string.
std::u16string textOf(const Story& story) {
    std::u16string text(static_cast<size_t>(story.characterCount()), u'\0');
    if (!text.empty())
        copyStoryText(story.buffer(), 0, story.characterCount(), reinterpret_cast<uint16_t*>(text.data()));
    return text;
}

// Appends at the end of the story, so text inserted after a change of the typing attributes forms
// the next run.
void insert(Story* s, std::u16string_view text) {
    s->insertText(s->characterCount(), int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
}

// A story as plain values: its text and each run's length with what its record says.
struct StoryValues {
    std::u16string text;
    // The record itself is kept, not its number, because a subset numbers its records anew and a
    // story read back would otherwise differ in numbers alone.
    std::vector<std::pair<int32_t, CharacterFormatRecord>> characterRuns;
    std::vector<std::pair<int32_t, ParagraphFormatRecord>> paragraphRuns;
};

// The records have to come from the same tables as the story: a run holds only an index, which
// would pick some other record elsewhere.
StoryValues valuesOf(const Story& s, FormatRecords& records) {
    StoryValues v{textOf(s), {}, {}};
    for (int32_t i = 0; i < s.characterRunCount(); ++i)
        v.characterRuns.push_back({s.characterRun(i).length, records.characterRecord(s.characterRun(i).record)});
    for (int32_t i = 0; i < s.paragraphRunCount(); ++i)
        v.paragraphRuns.push_back({s.paragraphRun(i).length, records.paragraphRecord(s.paragraphRun(i).record)});
    return v;
}

// compareParagraphs: false for a version-67 copy, whose paragraph records the writer
// adjusts for the older version and whose character records come back as their packed
// form keeps them.
void expectSameStory(const StoryValues& a, const StoryValues& b, bool compareParagraphs) {
    EXPECT_EQ(a.text, b.text);
    // The sizes are asserted before the loop indexes both lists. A mismatch leaves only this
    // function; the calling test goes on with its next story.
    ASSERT_EQ(a.characterRuns.size(), b.characterRuns.size());
    for (size_t i = 0; i < a.characterRuns.size(); ++i) {
        EXPECT_EQ(a.characterRuns[i].first, b.characterRuns[i].first) << "character run " << i;
        if (compareParagraphs) {
            EXPECT_TRUE(sameCharacterFormat(a.characterRuns[i].second, b.characterRuns[i].second)) << "character run " << i;
        } else {
            // Both sides go through the same packing, so whatever the packed form drops counts as
            // equal, and a difference in what it keeps still shows.
            PackedCharacterAttributes kept[2];
            packCharacterAttributes(a.characterRuns[i].second.attributes, kept[0]);
            packCharacterAttributes(b.characterRuns[i].second.attributes, kept[1]);
            EXPECT_EQ(kept[0], kept[1]) << "character run " << i;
        }
    }
    ASSERT_EQ(a.paragraphRuns.size(), b.paragraphRuns.size());
    for (size_t i = 0; i < a.paragraphRuns.size(); ++i) {
        // Run lengths are compared in both modes; only the contents of the records depend on
        // compareParagraphs.
        EXPECT_EQ(a.paragraphRuns[i].first, b.paragraphRuns[i].first) << "paragraph run " << i;
        if (compareParagraphs) {
            EXPECT_TRUE(sameParagraphFormat(a.paragraphRuns[i].second, b.paragraphRuns[i].second)) << "paragraph " << i;
        }
    }
}

// A file image holding the text tables in one part and their tab lists in another.
struct WrittenTables {
    // Starts empty and receives what is written. It outlasts each file object opened on it, which
    // is how the writing and the reading share the data.
    HandleGuard image{HandleNew(0)};
    // Used for the writing and again for the reading, so both sides treat the parts as the same
    // format version.
    uint8_t letter;
    ByteOrderWord order;
    int32_t part = 0, tabPart = 0;

    WrittenTables(uint8_t versionLetter, ByteOrderWord o, const std::map<StoryRef, int32_t, StoryRefLess>& stories,
                  FormatRecords& records)
        : letter(versionLetter), order(o) {
        auto file = open();
        DocumentCodec codec(file.get(), nullptr, nullptr, letter, 0, false);
        // The tab lists are written first and the text tables second, each in a part of its own.
        // Going through pointers stores the new part ids in the members, where readInto finds
        // them.
        for (int32_t* p : {&tabPart, &part}) {
            *p = file->newPartId();
            EXPECT_EQ(file->createPart(*p, file->blockSize() - 4, true), noErr);
            codec.selectPart(*p, false);
            // The address tells which of the two members this round is filling, and so which
            // writer runs.
            if (p == &tabPart)
                writeTabLists(codec, records.tabLists());
            else
                writeTextTables(codec, stories, records);
            EXPECT_EQ(file->closePart(*p), noErr);
        }
        // The file object goes away with the constructor, and readInto opens another on the same
        // image, so everything has to be in the image by now.
        EXPECT_EQ(file->flush(), noErr);
    }
    std::unique_ptr<BlockDocumentFile> open() {
        return std::make_unique<BlockDocumentFile>(nullptr, image.h, order != kLittleEndianOrder,
                                                   newFormatHandler(char(letter)), 2, order);
    }
    // The tab lists are read before the text tables, because readTextTables needs the list of
    // numbers they got in the receiving tables. The holds on them are released last, once the text
    // tables have been read.
    void readInto(TextAttributeTables& tables) {
        auto file = open();
        DocumentCodec codec(file.get(), nullptr, nullptr, letter, 0, false);
        codec.selectPart(tabPart, false);
        const std::vector<int32_t> tabLists = readTabLists(codec, tables);
        codec.selectPart(part, false);
        readTextTables(codec, tables, &tabLists);
        releaseTabListHolds(tables, tabLists);
    }
};

// A project model whose stories lie in two layouts (ids 1 and 2): one shown here in two
// fonts and two paragraphs, one shown only in the other layout in a font of its own, one
// held as shared content with its box in the other layout, and one held only by undo
// records.
class TablesForSaving : public testing::Test {
protected:
    void SetUp() override {
        kept = tables().createStory(false, kReasonBoxChain, &here, nullptr);
        insert(storyOf(kept), u"Lettuce\r");
        // Set between the two inserts, so the font changes exactly where the second paragraph
        // begins.
        storyOf(kept)->typingAttributes().fontNumber = 9;
        insert(storyOf(kept), u"and leeks.");
        other = tables().createStory(false, kReasonBoxChain, &there, nullptr);
        // The fonts 12, 13 and 14 each belong to a single story, so leaving a story out also
        // leaves its character record without a user.
        storyOf(other)->typingAttributes().fontNumber = 12;
        insert(storyOf(other), u"Beans elsewhere");
        // Its box lies in layout 2, yet a subset for layout 1 keeps the story, since it is held as
        // shared content.
        shared = tables().createStory(false, kReasonSharedContent, &sharedBox, nullptr);
        storyOf(shared)->typingAttributes().fontNumber = 13;
        insert(storyOf(shared), u"Shared peas");
        undoOnly = tables().createStory(false, kReasonTemporaryHold, nullptr, nullptr);
        storyOf(undoOnly)->typingAttributes().fontNumber = 14;
        insert(storyOf(undoOnly), u"Deleted radish");
    }
    void TearDown() override {
        // The stories go before the file is deleted, because their buffers may still name blocks
        // in it.
        tables().clearStories();
        DocumentModel* model = doc.record().model;
        delete model->documentFile;
        model->setDocumentFile(nullptr);
    }
    TextAttributeTables& tables() { return *doc.record().model->textAttributeTables; }
    // Keyed by story id, which is written to the file, whereas a StoryRef means something only in
    // its own tables. This lets one map serve for the source and for what was read back.
    std::map<uint32_t, StoryValues> valuesById(TextAttributeTables& t, std::vector<StoryRef> stories) {
        std::map<uint32_t, StoryValues> out;
        for (StoryRef s : stories) out[storyOf(s)->storyId()] = valuesOf(*storyOf(s), t.formatRecords());
        return out;
    }

    ScopedProgramResources resources;
    ScopedTestDocument doc;
    // The second number is the layout: only the first box lies in layout 1, the one the subsets
    // ask for.
    ItemObject here{kItemTextBox, 1}, there{kItemTextBox, 2}, sharedBox{kItemTextBox, 2};
    StoryRef kept, other, shared, undoOnly;
};

TEST_F(TablesForSaving, ASubsetWritesTheKeptStoriesRenumberedInEitherByteOrder) {
    // Only the two stories that the subset for layout 1 keeps; other and undoOnly are expected to
    // be missing from what is read.
    const std::map<uint32_t, StoryValues> before = valuesById(tables(), {kept, shared});
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        TextTablesSubset subset(tables(), {1});
        ASSERT_TRUE(subset.built());
        // Taken from the subset rather than from the source, since this is the number that has to
        // come back from the file.
        const int32_t writtenRecords = subset.formatRecords().characterRecordCount();
        EXPECT_LT(writtenRecords, tables().formatRecords().characterRecordCount()) << "the fonts 12 and 14 are gone";
        WrittenTables written('D', order, subset.storyUses(), subset.formatRecords());

        // A fresh document for each byte order, so nothing found in it can stem from the source or
        // from the previous round.
        ScopedTestDocument readDoc;
        TextAttributeTables& read = *readDoc.record().model->textAttributeTables;
        ASSERT_NO_THROW(written.readInto(read));
        EXPECT_EQ(read.storyCount(), 2u) << "the story shown here and the shared one";
        EXPECT_EQ(read.formatRecords().characterRecordCount(), writtenRecords);
        for (const auto& [id, values] : before) {
            StoryRef s = read.storyById(id);
            ASSERT_TRUE(s) << "story " << id;
            expectSameStory(valuesOf(*storyOf(s), read.formatRecords()), values, true);
        }
        EXPECT_FALSE(read.storyById(storyOf(other)->storyId()));
        EXPECT_FALSE(read.storyById(storyOf(undoOnly)->storyId()));
        read.clearStories();
    }
    // The source is as it was.
    EXPECT_EQ(valuesById(tables(), {kept, shared}).size(), 2u);
    // Both subsets are gone here, so this compares the source's own stories with what they held
    // before the first one.
    for (const auto& [id, values] : valuesById(tables(), {kept, shared})) expectSameStory(values, before.at(id), true);
}

TEST_F(TablesForSaving, ACopyForVersion67WritesEveryStoryInEitherByteOrder) {
    const std::map<uint32_t, StoryValues> before = valuesById(tables(), {kept, other, shared, undoOnly});
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        // Declared outside the inner block so that the image outlives the copy: it is written
        // while the copies stand in the boxes and read after the source has them back.
        std::unique_ptr<WrittenTables> written;
        {
            TextTablesCopy copy(tables(), kTextVersionEightBit);
            ASSERT_TRUE(copy.built());
            ASSERT_TRUE(copy.collectStories());
            ASSERT_TRUE(copy.commit());
            EXPECT_EQ(tables().storyOfItem(&here), copy.copyOf(kept)) << "the box shows the copy while it is written";
            written = std::make_unique<WrittenTables>('C', order, copy.storyUses(), copy.formatRecords());
        }
        EXPECT_EQ(tables().storyOfItem(&here), kept);
        ScopedTestDocument readDoc;
        TextAttributeTables& read = *readDoc.record().model->textAttributeTables;
        ASSERT_NO_THROW(written->readInto(read));
        // The story held only by undo records is not copied, but it stays registered in the copy's
        // tables and is therefore written too, which makes four.
        EXPECT_EQ(read.storyCount(), 4u);
        for (const auto& [id, values] : before) {
            StoryRef s = read.storyById(id);
            ASSERT_TRUE(s) << "story " << id;
            // Passing false here still checks the text and all run lengths. The ids are those of
            // the source, so the stories are expected to keep them through copying and writing.
            expectSameStory(valuesOf(*storyOf(s), read.formatRecords()), values, false);
        }
        read.clearStories();
    }
}

// Puts a buffer's text into new blocks of the document file, as a buffer read from the
// file names them until it moves off it.
void moveIntoFile(TextBuffer* buffer, DocumentFile& file) {
    HandleGuard record(writeStoryTextRecord(buffer, kStoryTextRecordRevision));
    ASSERT_TRUE(record.h);
    // Counted in 16-bit units, whereas the entries give bytes: "Lettuce" with its return takes 16
    // bytes and moves the position by 8.
    int32_t position = 0;
    for (uint32_t i = 0; i < buffer->blockCount(); ++i) {
        TextBlockEntry e = buffer->blockEntry(i);
        std::vector<uint16_t> units(static_cast<size_t>(e.byteLength / 2));
        buffer->copyText(position, int32_t(units.size()), units.data());
        position += int32_t(units.size());
        // A whole file block is written, zero after the end of the text. The text of one buffer
        // block has to fit into one file block for this.
        std::vector<uint8_t> bytes(static_cast<size_t>(file.blockSize()));
        std::memcpy(bytes.data(), units.data(), units.size() * 2);
        // Set anew for each block, because writeBlock takes it by pointer.
        int32_t size = file.blockSize();
        ASSERT_EQ(file.allocateBlock(&e.blockId), noErr);
        ASSERT_EQ(file.writeBlock(e.blockId, bytes.data(), &size), noErr);
        // Only the entry in the record gets the new id; e is a copy, and the buffer names its old
        // blocks until the record is read back.
        writeRecord(e, *record.h + sizeof(StoryTextRecordHead) + i * sizeof(TextBlockEntry), false);
    }
    // The record is read into an empty buffer: the scratch blocks go first.
    buffer->dropText();
    ASSERT_EQ(readStoryTextRecord(buffer, 68, record.h, kLittleEndianOrder), 0);
}

// Only ids above 0 count as blocks of the document file. An empty result therefore means that the
// buffer has no text left in the file, not that it has no text.
std::vector<int32_t> fileBlocksOf(const TextBuffer* buffer) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < buffer->blockCount(); ++i)
        if (buffer->blockEntry(i).blockId > 0) out.push_back(buffer->blockEntry(i).blockId);
    return out;
}

TEST_F(TablesForSaving, LeftOutStoriesKeepTheirTextWhenTheirBlocksAreFreed) {
    HandleGuard image(HandleNew(0));
    // Created with new and handed to the model, from where TearDown deletes it.
    auto* file = new BlockDocumentFile(nullptr, image.h, false, newFormatHandler('D'), 2, kLittleEndianOrder);
    doc.record().model->setDocumentFile(file);
    const std::vector<StoryRef> all = {kept, other, shared, undoOnly};
    // Taken before the text moves into the file, so the later comparisons also cover that move.
    const std::map<uint32_t, StoryValues> before = valuesById(tables(), all);
    for (StoryRef s : all) moveIntoFile(storyOf(s)->buffer(), *file);
    // Remembered now, because after the subset is built the buffer no longer names these blocks.
    const std::vector<int32_t> otherBlocks = fileBlocksOf(storyOf(other)->buffer());
    ASSERT_FALSE(otherBlocks.empty());

    // The second save starts with the left-out text already off the file, and shows that the first
    // write did not damage it.
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE("save " + std::to_string(save));
        {
            // With true as the last argument, building the subset also moves the text of the
            // stories it leaves out off the file and frees their blocks.
            TextTablesSubset subset(tables(), {1}, true);
            ASSERT_TRUE(subset.built());
            EXPECT_EQ(subset.buffersLeftInFile(), 0);
            for (StoryRef s : {other, undoOnly})
                EXPECT_TRUE(fileBlocksOf(storyOf(s)->buffer()).empty()) << "the text moved off the file";
            // Asked in the first round only: the write below may take the freed blocks again,
            // after which the same ids exist in the file with other contents.
            if (save == 1) {
                for (int32_t id : otherBlocks) EXPECT_FALSE(file->hasBlock(id)) << "given back to the file";
                EXPECT_FALSE(fileBlocksOf(storyOf(kept)->buffer()).empty()) << "a kept story's blocks stay";
            }
            // The write takes new blocks of the same file: the freed ones first.
            const int32_t part = file->newPartId();
            ASSERT_EQ(file->createPart(part, file->blockSize() - 4, true), noErr);
            DocumentCodec codec(file, nullptr, nullptr, 'D', 0, false);
            codec.selectPart(part, false);
            // If a left-out buffer still read from a freed block, this write could replace its
            // text, and the comparison after the block would show it.
            ASSERT_NO_THROW(writeTextTables(codec, subset.storyUses(), subset.formatRecords()));
            ASSERT_EQ(file->closePart(part), noErr);
        }
        const std::map<uint32_t, StoryValues> after = valuesById(tables(), all);
        for (const auto& [id, values] : before) {
            SCOPED_TRACE("story " + std::to_string(id));
            expectSameStory(after.at(id), values, true);
        }
    }
}

TEST_F(TablesForSaving, ABufferThatCannotLeaveTheFileKeepsItsBlocks) {
    HandleGuard image(HandleNew(0));
    auto* file = new BlockDocumentFile(nullptr, image.h, false, newFormatHandler('D'), 2, kLittleEndianOrder);
    doc.record().model->setDocumentFile(file);
    const std::vector<StoryRef> all = {kept, other, shared, undoOnly};
    const std::map<uint32_t, StoryValues> before = valuesById(tables(), all);
    for (StoryRef s : all) moveIntoFile(storyOf(s)->buffer(), *file);
    bool leftSome = false;
    // Ends at the first round in which the subset is built and no buffer stays behind; the
    // assertion below bounds it.
    for (int64_t nth = 1;; ++nth) {
        ASSERT_LT(nth, 10000);
        SCOPED_TRACE("request " + std::to_string(nth));
        int32_t left = 0;
        {
            // The failure covers the constructor alone. The questions asked afterwards, and the
            // destructor, run with allocation working.
            MemoryFailAllocation(nth, true);
            TextTablesSubset subset(tables(), {1}, true);
            MemoryFailAllocation(0, false);
            left = subset.buffersLeftInFile();
            leftSome = leftSome || left > 0;
            // Whatever a buffer still names is still in the file.
            for (StoryRef s : all)
                for (int32_t id : fileBlocksOf(storyOf(s)->buffer())) EXPECT_TRUE(file->hasBlock(id)) << id;
            // Both conditions are needed, since a subset may be built and still have left a buffer
            // in the file. Leaving here skips the comparison below, which is why it is repeated
            // after the loop.
            if (subset.built() && left == 0) break;
        }
        // Runs after the subset is gone, so a failed round has to leave all four stories readable,
        // whether or not their text had moved.
        for (const auto& [id, values] : valuesById(tables(), all)) expectSameStory(values, before.at(id), true);
    }
    // Without this the test could pass with failures that struck only before or after the moving
    // of the buffers.
    EXPECT_TRUE(leftSome) << "some request failed while a buffer moved";
    for (const auto& [id, values] : valuesById(tables(), all)) expectSameStory(values, before.at(id), true);
}

}  // namespace
