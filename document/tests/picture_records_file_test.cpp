// The pictures' file records and entries through a document file: written with the
// model's parts of a 'D' or 'C' file in either byte order and read back field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/document_file_io.h"
#include "document/document_model.h"
#include "document/tests/filled_layout.h"
#include "document/tests/scoped_test_document.h"
#include "fileformat/block_document_file.h"
#include "fileformat/file_error.h"
#include "fileformat/tests/program_resources.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/stored_pictures.h"
#include "text/tests/undo_document_scope.h"
#include "undo/undo_commands.h"

namespace {

PictureRegistry& registryOf(ScopedTestDocument& doc) { return *doc.record().model->pictureRegistry; }

// Records of 0, 1 and 2 names, with empty and long paths, two uses of one, and entries.
void fillPictures(PictureRegistry& registry, size_t pathLength) {
    PictureFileTable& table = registry.fileTable();
    struct Row {
        std::vector<std::string> names;
        std::string path;
    };
    // Only the middle row takes pathLength, so a caller moves one record to the limit under test
    // while the others keep paths of 0 and 15 characters.
    const Row rows[] = {{{}, ""}, {{defaultChannelName()}, std::string(pathLength, 'a')},
                        {{defaultChannelName(), "Alpha 1"}, "/pictures/b.tif"}};
    // Runs one ahead of the record ids: the tests find the row with n = 2 under id 1. Starting at
    // 1 keeps the values multiplied by n from being zero.
    uint32_t n = 1;
    for (const Row& row : rows) {
        PictureFileRecord* r = table.addNewRecord(nullptr);
        r->fileType = kTiffFileType;
        r->flag80 = 1;
        r->referenceKind = 1;
        r->isRaster = 1;
        r->bounds = {0, 0, 0x480000 * int32_t(n), 0x7FFFFFFF};
        // Four different bytes, so a value read in the wrong byte order can't look right. The
        // products keep that property without a carry: n = 2 gives 0x02040608 and n = 3 gives
        // 0x0306090C.
        r->typeInfo = 0x01020304 * n;
        r->resolution = 72;
        r->typeInfoByte = uint8_t(n);
        // Close to the top of the unsigned range (0xFFFFFFFE for n = 1), as volumeRef below is
        // negative: a field read with the wrong width or sign would come back changed.
        r->modificationTime = 0xFFFFFFFF - n;
        r->directoryId = n;
        r->volumeRef = int16_t(-int16_t(n));
        r->setPath(row.path.c_str());
        r->setChannelNames(row.names);
        ++n;
    }
    // The record made in the loop already counts one use, so this second user gives the count of 2
    // that the round trip expects for id 1.
    table.addUser(table.findRecordById(1), nullptr);
    PictureEntryMap& entries = registry.entryMap();
    entries.addEntry(4, nullptr);
    // This entry gets id 1, under which the tests look it up. The extra reference brings its count
    // to 2, while the entry before it keeps a single one.
    const uint32_t shared = entries.addEntry(9, nullptr);
    entries.addEntryRef(shared);
    entries.findEntry(shared)->blockId = -77;
}

// Owns the file image for one write. It is passed by reference, so just one object disposes the
// handle, also when the test leaves early through an exception or a fatal assertion.
struct Written {
    Handle image = nullptr;
    ~Written() { HandleDispose(image); }
};

// Fills the rest of the layout and writes it into a memory image. Pictures must be in the registry
// before the call, because the file is written here at once.
void writeLayout(ScopedTestDocument& doc, uint8_t letter, ByteOrderWord order, Written& out) {
    fillLayout(doc.record());
    doc.record().versionLetter = letter;
    // Stored in out before anything is written: if writeLayoutFile throws, the caller's Written
    // still disposes the handle.
    out.image = HandleNew(0);
    BlockDocumentFile file(nullptr, out.image, order != kLittleEndianOrder, newFormatHandler(letter), 2, order);
    writeLayoutFile(doc.record(), file, letter);
}

// Letter and order must be those used for writing, since the reader is told the format by its
// arguments. The image stays the caller's, and a damaged one ends in a FileError.
void readLayout(ScopedTestDocument& doc, uint8_t letter, ByteOrderWord order, Handle image) {
    BlockDocumentFile file(nullptr, image, order != kLittleEndianOrder, newFormatHandler(letter), 2, order);
    readLayoutFile(doc.record(), file, letter);
}

TEST(PictureRecordsFile, RecordsAndEntriesComeBackInBothOrders) {
    ScopedProgramResources resources;
    struct Case {
        ByteOrderWord order;
        size_t pathLength;
        const char* why;
    };
    // The big-endian form keeps a path behind a length byte: 255 characters at most.
    const Case cases[] = {{kLittleEndianOrder, 259, "II"}, {kBigEndianOrder, 255, "MM"}};
    for (uint8_t letter : {uint8_t{'D'}, uint8_t{'C'}})
    for (const Case& c : cases) {
        // A uint8_t streams as a character, so a failure in the first round is marked "II D".
        SCOPED_TRACE(::testing::Message() << c.why << ' ' << letter);
        // Fresh documents in each round, so nothing read for one letter and order can hide a loss
        // in the next.
        ScopedTestDocument wrote, read;
        fillPictures(registryOf(wrote), c.pathLength);
        Written written;
        try {
            writeLayout(wrote, letter, c.order, written);
            readLayout(read, letter, c.order, written.image);
        } catch (const FileError& e) {
            // FAIL returns from the test, so the remaining letters and orders don't run after an
            // unexpected FileError.
            FAIL() << e.source() << " line " << e.line() << " code " << e.code();
        }
        for (const std::string& d : layoutDifferences(wrote.record(), read.record())) ADD_FAILURE() << d;
        PictureFileTable& table = registryOf(read).fileTable();
        // Fatal, because the checks below use the records found by id without testing for null.
        ASSERT_EQ(table.records().size(), 3u);
        EXPECT_EQ(table.useCount(table.findRecordById(1)), 2);
        EXPECT_EQ(std::strlen(table.findRecordById(1)->path), c.pathLength);
        EXPECT_TRUE(table.findRecordById(0)->channelNames.empty());
        EXPECT_EQ(registryOf(read).entryMap().entryRefCount(1), 2);
        EXPECT_EQ(registryOf(read).entryMap().findEntry(1)->blockId, -77);
        // A read that lost a field is told apart.
        table.findRecordById(2)->typeInfoByte ^= 1;
        EXPECT_FALSE(layoutDifferences(wrote.record(), read.record()).empty());
        // The same XOR puts the byte back (3 to 2 to 3), so the difference expected next can come
        // only from the added entry reference.
        table.findRecordById(2)->typeInfoByte ^= 1;
        registryOf(read).entryMap().addEntryRef(0);
        EXPECT_FALSE(layoutDifferences(wrote.record(), read.record()).empty());
    }
}

TEST(PictureRecordsFile, ABigEndianPathTooLongIsAWriteError) {
    ScopedProgramResources resources;
    {
        ScopedTestDocument wrote;
        // 259 characters pass in the little-endian round trip but don't fit a length byte, where
        // 259 would wrap to 3. The write has to throw rather than store a shortened path.
        fillPictures(registryOf(wrote), 259);
        Written written;
        EXPECT_THROW(writeLayout(wrote, 'D', kBigEndianOrder, written), FileError);
    }
}

TEST(PictureRecordsFile, DuplicateStoredIdsMakeTheFileDamaged) {
    ScopedProgramResources resources;
    ScopedTestDocument wrote, read;
    fillPictures(registryOf(wrote), 10);
    // Changes the id directly in the record, so two records are written with id 1 and none with id
    // 2.
    registryOf(wrote).fileTable().findRecordById(2)->id = 1;
    Written written;
    writeLayout(wrote, 'D', kLittleEndianOrder, written);
    // Whichever record the lookup finds becomes 2, so ids 0, 1 and 2 each occur once again before
    // the document is torn down.
    registryOf(wrote).fileTable().findRecordById(1)->id = 2;  // one of the two again
    try {
        readLayout(read, 'D', kLittleEndianOrder, written.image);
        ADD_FAILURE() << "read";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), 69);
    }
    // The failed read must not leave the records it had already taken in behind in the table.
    EXPECT_TRUE(registryOf(read).fileTable().records().empty());
}

// A document open with its undo history, and a new file record of its table.
class PictureRecordsUndo : public ::testing::Test {
protected:
    void SetUp() override {
        doc_ = scope_.open();
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // doc_ and r_ unchecked.
        ASSERT_NE(doc_, nullptr);
        r_ = table().addNewRecord(nullptr);
    }
    void TearDown() override { scope_.close(); }
    PictureFileTable& table() { return doc_->model->pictureRegistry->fileTable(); }

    UndoDocumentScope scope_;
    DocumentRecord* doc_ = nullptr;
    PictureFileRecord* r_ = nullptr;
};

TEST_F(PictureRecordsUndo, AFileRecordChangeIsUndoneAndRedone) {
    // The local reference hides the method of the same name, hence the explicit this.
    PictureFileTable& table = this->table();
    PictureFileRecord* r = r_;
    r->fileType = kTiffFileType;
    r->typeInfo = 42;
    r->setPath("/pictures/a.tif");
    r->addChannelName("mask");
    r->flag40 = r->flag80 = r->flag2000 = r->flag4000 = r->isRaster = r->flag20 = 1;
    r->referenceKind = 2;
    r->bounds = {-1, int32_t(0x80000000), 0x7FFFFFFF, 0x480000};
    r->resolution = 0xFFFF;
    r->typeInfoByte = 0xFF;
    r->modificationTime = 0xFFFFFFFF;
    r->directoryId = 0xFFFFFFFE;
    r->volumeRef = -32768;
    Handle extra = HandleNew(3);
    ASSERT_NE(extra, nullptr);
    std::memcpy(*extra, "xyz", 3);
    r->setExtraData(extra);
    // The snapshot is taken while the fields are full. Its id is 99, so equals has to compare the
    // contents and leave the id out.
    std::unique_ptr<PictureFileRecord> before(PictureFileRecord::copyWithNewId(*r, 99));
    r->resetPictureFileRecord();
    EXPECT_STREQ(r->path, "");
    EXPECT_EQ(r->typeInfo, 0u);
    EXPECT_FALSE(r->equals(*before));
    // One step takes back the whole reset but none of the setters before it, which is why the path
    // returns as "/pictures/a.tif" and not as empty.
    undoCommand(1);
    // Every field the change took comes back, the extra data among them.
    EXPECT_TRUE(r->equals(*before));
    ASSERT_NE(r->extraData, nullptr);
    ASSERT_EQ(HandleSize(r->extraData), 3);
    EXPECT_EQ(std::memcmp(*r->extraData, "xyz", 3), 0);
    EXPECT_STREQ(r->path, "/pictures/a.tif");
    EXPECT_EQ(r->typeInfo, 42u);
    EXPECT_EQ(r->fileType, kTiffFileType);
    // The test added one name, yet the list holds two and "mask" stands at index 1.
    ASSERT_EQ(r->channelNames.size(), 2u);
    EXPECT_EQ(r->channelNames[1], "mask");
    redoCommand();
    EXPECT_STREQ(r->path, "");
    EXPECT_TRUE(r->channelNames.empty());
    // With undo suppressed by the table, a change leaves nothing to undo.
    table.undoSuppressed = 1;
    r->setPath("/b.tif");
    r->resetPictureFileRecord();
    // The path is empty after the redo, and the two suppressed changes recorded nothing. The
    // newest undoable action is therefore still the first reset, and undoing it brings
    // "/pictures/a.tif", not "/b.tif".
    undoCommand(1);
    EXPECT_STREQ(r->path, "/pictures/a.tif") << "the earlier change was undone instead";
}

// Taking a picture's file away is one undo action: undone, the record has its file again.
TEST_F(PictureRecordsUndo, UnlinkingAFileIsUndoneAsOneAction) {
    PictureFileRecord* r = r_;
    r->fileType = kTiffFileType;
    r->referenceKind = 1;
    r->typeInfo = 42;
    r->resolution = 300;
    r->setPath("/pictures/a.tif");
    r->addChannelName("mask");
    Handle extra = HandleNewClear(2);
    (*extra)[1] = 7;
    r->setExtraData(extra);
    std::unique_ptr<PictureFileRecord> before(PictureFileRecord::copyWithNewId(*r, 99));
    // Clears path, resolution, file type and extra data together. The single undo below must bring
    // all of them back, so a field cleared outside the action would fail the equals check.
    table().unlinkPictureFile(r, false);
    EXPECT_STREQ(r->path, "");
    EXPECT_EQ(r->resolution, 0);
    undoCommand(1);
    EXPECT_TRUE(r->equals(*before));
    EXPECT_STREQ(r->path, "/pictures/a.tif");
    ASSERT_NE(r->extraData, nullptr) << "the extra data comes back too";
    ASSERT_EQ(HandleSize(r->extraData), 2);
    EXPECT_EQ((*r->extraData)[1], 7);
    redoCommand();
    EXPECT_STREQ(r->path, "");
    EXPECT_EQ(r->fileType, 0u);
}

}  // namespace
