// The add-on entries that write layouts: a table of bad arguments against the codes, and
// a layout written into memory and to a file, each read back and compared.
#include "document/project_file_entries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/document_file_io.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_creation.h"
#include "document/print_layout_type.h"
#include "document/project_entries.h"
#include "shell/layout_type_table.h"
#include "document/tests/project_test_support.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"

namespace {

class ProjectFileEntriesTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        installPrintLayoutType();
        project_ = newProject("Book");
        const String name("Cover");
        ASSERT_EQ(createLayout(project_->projectId, name.ref(), kPrintLayoutType, 0, &layout_), 0);
    }
    void TearDown() override {
        for (Handle* h : {&spec_, &image_}) HandleDisposeClear(h);
        if (!path_.empty()) std::remove(path_.c_str());
        stopProjectRegistry();
        removePrintLayoutType();
        presetTable().clear();
        ProjectTest::TearDown();
    }
    static Handle specOf(int16_t kind, const std::string& path) {
        Handle h = HandleNewClear(static_cast<int32_t>(sizeof(FileSpecHeader) + path.size() + 1));
        HandleAs<FileSpecHeader>(h)->kind = kind;
        std::memcpy(*h + sizeof(FileSpecHeader), path.c_str(), path.size() + 1);
        return h;
    }
    // The layout that a file image holds, read into a new record, against the original.
    std::vector<std::string> differencesFrom(Handle image, uint8_t version) {
        DocumentTable& table = documentTable();
        const DocumentIndex index = table.allocateDocumentSlot(nullptr, 0, 0);
        DocumentRecord& read = *table.documentAtIndex(index);
        read.documentId = table.assignDocumentId(index);
        initDocumentRecord(read);
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler(static_cast<char>(version)), 2,
                                   kLittleEndianOrder);
            readLayoutFile(read, file, version);
        }
        std::vector<std::string> out = layoutDifferences(*layoutRecordOfId(layout_), read);
        table.closeDocument(index);
        return out;
    }

    ProjectObject* project_ = nullptr;
    DocumentId layout_ = -1;
    Handle spec_, image_;
    std::string path_;
};

TEST_F(ProjectFileEntriesTest, BadArgumentsGiveTheirCodes) {
    image_ = HandleNewClear(0);
    spec_ = specOf(0, "/tmp/galley-never-written.gdoc");
    Handle badKind = specOf(2, "/tmp/galley-never-written.gdoc");
    Handle longPath = specOf(0, "/tmp/" + std::string(kFileSpecPathLimit, 'a'));
    Handle unterminated = HandleNewClear(static_cast<int32_t>(sizeof(FileSpecHeader) + 4));
    std::memset(*unterminated + sizeof(FileSpecHeader), 'a', 4);
    Handle none;
    const int32_t empty = 0;
    int32_t value = 0;
    struct Case {
        const char* why;
        std::function<int32_t()> call;
        int32_t want;
    };
    const Case cases[] = {
        {"layout -1", [&] { return saveLayoutAs(-1, &spec_); }, 4},
        {"unknown layout", [&] { return saveLayoutAs(layout_ + 99, &spec_); }, 4},
        {"no file location", [&] { return saveLayoutAs(layout_, nullptr); }, 5},
        {"a null file location", [&] { return saveLayoutAs(layout_, &none); }, 5},
        {"a kind other than 0 and 1", [&] { return saveLayoutAs(layout_, &badKind); }, 5},
        {"a path of 260 characters", [&] { return saveLayoutAs(layout_, &longPath); }, 5},
        {"a path without its end", [&] { return saveLayoutAs(layout_, &unterminated); }, 5},
        {"project -1", [&] { return saveProjectToHandle(-1, &image_, 'D'); }, 4},
        {"unknown project", [&] { return saveProjectToHandle(project_->projectId + 99, &image_, 'D'); }, 4},
        {"no handle pointer", [&] { return saveProjectToHandle(project_->projectId, nullptr, 'D'); }, 5},
        {"a null handle", [&] { return saveProjectToHandle(project_->projectId, &none, 'D'); }, 5},
        {"version B", [&] { return saveProjectToHandle(project_->projectId, &image_, 'B'); }, 6},
        {"a version the writer does not know", [&] { return saveProjectToHandle(project_->projectId, &image_, 'Z'); }, 6},
        {"unavailable A without a", [&] { return unsupportedEntryA(nullptr, 0, &value); }, 4},
        {"unavailable A without c", [&] { return unsupportedEntryA(&value, 0, nullptr); }, 6},
        {"unavailable A", [&] { return unsupportedEntryA(&value, 0, &value); }, 4},
        {"unavailable B", [&] { return unsupportedEntryB(); }, 4},
        {"unavailable C", [&] { return unsupportedEntryC(); }, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.call(), c.want);
    }
    EXPECT_EQ(HandleSize(image_), empty) << "nothing was written";
    EXPECT_FALSE(FileSpecExists([] {
        FileSpec s;
        FileSpecFromPath("/tmp/galley-never-written.gdoc", &s);
        return s;
    }()));
    for (Handle* h : {&badKind, &longPath, &unterminated}) HandleDisposeClear(h);
}

TEST_F(ProjectFileEntriesTest, ALayoutWrittenIntoMemoryAndToAFileReadsBackTheSame) {
    for (uint8_t version : {uint8_t('C'), uint8_t('D')}) {
        SCOPED_TRACE(version);
        image_ = HandleNewClear(0);
        ASSERT_EQ(saveProjectToHandle(project_->projectId, &image_, version), 0);
        EXPECT_GT(HandleSize(image_), 0);
        EXPECT_EQ(differencesFrom(image_, version), std::vector<std::string>{});
        HandleDisposeClear(&image_);
    }

    std::vector<int16_t> refs;
    std::vector<std::string> paths;
    ASSERT_EQ(FileCreateNumbered("/tmp", "galley-layout", {".gdoc"}, &refs, &paths), noErr);
    FileClose(refs[0]);
    path_ = paths[0];
    spec_ = specOf(1, path_);
    ASSERT_EQ(saveLayoutAs(layout_, &spec_), 0);
    int16_t ref = 0;
    ASSERT_EQ(FileOpenPath(path_.c_str(), false, &ref), noErr);
    int32_t length = 0;
    ASSERT_EQ(FileGetLength(ref, &length), noErr);
    image_ = HandleNewClear(length);
    ASSERT_EQ(FileRead(ref, &length, *image_), noErr);
    FileClose(ref);
    EXPECT_EQ(differencesFrom(image_, 'D'), std::vector<std::string>{});
}

}  // namespace
