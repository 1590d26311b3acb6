#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "document/document_model.h"
#include "document/modified_state.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/fuzz/flat_part_file.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/usage/picture_link_status.h"
#include "toolbox/file_faults.h"
#include "toolbox/files.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// A document file that lives at a path.
class PlacedFile : public FlatPartFile {
public:
    explicit PlacedFile(std::string path) : path_(std::move(path)) {}
    std::string fileSpec() override { return path_; }

private:
    std::string path_;
};

int32_t overrideStatus(void* block) {
    auto* b = static_cast<PictureLinkStatusBlock*>(block);
    if (b->status == kLinkModified) b->status = 42;
    return 0;
}

class PictureLinkStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(raster_.ready);
        startHookBus();
        ASSERT_TRUE(startDocumentTable());
        DocumentTable& table = documentTable();
        index_ = table.allocateDocumentSlot(nullptr, 0, 0);
        layout_ = table.documentAtIndex(index_);
        layout_->documentId = table.assignDocumentId(index_);
        initDocumentRecord(*layout_);
        registry_ = layout_->model->pictureRegistry;
        convert_ = findTool({"convert-im6.q16", "magick", "convert"});
        ASSERT_FALSE(convert_.empty()) << "ImageMagick (scripts/install-deps.sh) is needed";
        tif_ = folder_.pathOf("grey.tif");
        makeTiff(tif_);
        box_.documentId = layout_->documentId;
        content_ = registry_->createContent(kReasonDocumentBox, &box_, nullptr);
        record().setPath(tif_.c_str());
        record().referenceKind = 1;
        record().fileType = kTiffFileType;
        setRecordedAge(0);
        clearMissingPictureCache();
    }
    void TearDown() override {
        setPictureContent(&box_, std::make_unique<PlainPictureContent>(), true);
        FileClearFaults();
        clearMissingPictureCache();
        stopDocumentTable();
        stopHookBus();
    }
    void makeTiff(const std::string& path) {
        ProgramRun r = runProgram({convert_, {"-size", "8x6", "gradient:white-black", "-depth", "8", "tiff:" + path}, ".", {}});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    PictureFileRecord& record() { return *content_->fileRecord(); }
    // The record says the file was changed so many seconds before it was.
    void setRecordedAge(int64_t seconds) {
        int64_t modified = 0;
        ASSERT_EQ(FileModificationTime(tif_.c_str(), &modified), noErr);
        record().modificationTime = uint32_t(modified + kSecondsFrom1904To1970 - seconds);
    }

    RasterRunScope raster_;
    TempFolder folder_;
    std::string convert_, tif_;
    DocumentIndex index_ = -1;
    DocumentRecord* layout_ = nullptr;
    PictureRegistry* registry_ = nullptr;
    PictureBoxItem box_;
    PictureContent* content_ = nullptr;
};

TEST_F(PictureLinkStatusTest, DatesWithinThreeSecondsOrAnHourOffCountAsUnchanged) {
    const struct {
        int64_t seconds;
        int16_t status;
    } cases[] = {{0, 0}, {3, 0}, {-3, 0}, {4, 2}, {-4, 2}, {3596, 2}, {3597, 0}, {3600, 0}, {-3603, 0}, {3604, 2}};
    for (const auto& c : cases) {
        setRecordedAge(c.seconds);
        EXPECT_EQ(pictureLinkStatus(&box_, false), c.status) << c.seconds;
    }
}

TEST_F(PictureLinkStatusTest, AFileMovedBesideTheDocumentIsFoundThereAndAMissingOneIsMissing) {
    const std::string documentPath = folder_.pathOf("layout.gly");
    layout_->model->documentFile = new PlacedFile(documentPath);
    // The record names the picture where it was; it now lies beside the document.
    const std::string moved = folder_.pathOf("pictures/grey.tif");
    record().setPath(moved.c_str());
    EXPECT_EQ(pictureLinkStatus(&box_, true), kLinkInOrder);
    EXPECT_EQ(std::string(record().path), tif_);
    EXPECT_EQ(documentModifiedState(*layout_), kStateEdited) << "the followed path is the document's change";
    setDocumentModifiedState(*layout_, kStateClean);
    EXPECT_EQ(pictureLinkStatus(&box_, true), kLinkInOrder);
    EXPECT_EQ(documentModifiedState(*layout_), kStateClean) << "found where the record says: nothing changed";
    // Gone from both places: missing, and the document's folder is not searched again.
    std::filesystem::remove(tif_);
    record().setPath(moved.c_str());
    EXPECT_EQ(pictureLinkStatus(&box_, true), kLinkMissing);
    makeTiff(tif_);
    EXPECT_EQ(pictureLinkStatus(&box_, true), kLinkMissing);
    clearMissingPictureCache();
    setRecordedAge(0);
    record().setPath(moved.c_str());
    EXPECT_EQ(pictureLinkStatus(&box_, true), kLinkInOrder);
    delete layout_->model->documentFile;
    layout_->model->documentFile = nullptr;
}

TEST_F(PictureLinkStatusTest, AccessDeniedWrongTypeAndNoFileHaveTheirOwnStatus) {
    // Tests run as root, so the refusal is a fault of the next open.
    FileFailCall(FileCall::kOpenRead, 1, FileFaultEffect::kDenied);
    EXPECT_EQ(pictureLinkStatus(&box_, false), kLinkAccessDenied);
    // A file that is no TIFF any more.
    std::filesystem::remove(tif_);
    ProgramRun r = runProgram({convert_, {"-size", "8x6", "xc:gray", "png:" + tif_}, ".", {}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pictureLinkStatus(&box_, false), kLinkWrongFileType);
    record().setPath("");
    EXPECT_EQ(pictureLinkStatus(&box_, false), kLinkNotLinked);
    PictureBoxItem empty;
    EXPECT_EQ(pictureLinkStatus(&empty, false), kLinkInOrder);
}

TEST_F(PictureLinkStatusTest, AModuleOnHook539HasTheLastWord) {
    ASSERT_EQ(registerHookHandler(kHookPictureLinkStatus, overrideStatus, kHookModeInTurn, 500, nullptr), 0);
    setRecordedAge(100);
    EXPECT_EQ(pictureLinkStatus(&box_, false), 42);
    setRecordedAge(0);
    EXPECT_EQ(pictureLinkStatus(&box_, false), kLinkInOrder);
}

TEST(PictureLinkStatusNames, ErrorsStatusesAndKinds) {
    const struct {
        OSErr error;
        int16_t status;
    } errors[] = {{-47, 3}, {-49, 3}, {-54, 3}, {-5006, 3}, {-35, 1}, {-37, 1}, {-43, 1}, {-50, 1},
                  {-53, 1}, {-120, 1}, {-124, 1}, {-5000, 4}, {-42, 5}, {-36, -36}, {0, 0}};
    for (const auto& e : errors) EXPECT_EQ(errorToLinkStatus(e.error), e.status) << e.error;
    std::string text;
    for (int16_t s = 0; s <= 8; ++s) {
        EXPECT_EQ(pictureStatusText(s, text, false), 0);
        EXPECT_FALSE(text.empty()) << s;
        EXPECT_EQ(pictureStatusText(s, text, true), 0);
        EXPECT_EQ(text.empty(), s == 0) << s;
    }
    EXPECT_EQ(pictureStatusText(9, text, true), 4);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(pictureStatusText(-1, text, false), 4);
    EXPECT_EQ(pictureKindName(kTiffFileType), "TIFF");
    EXPECT_EQ(pictureKindName(0), "None");
    EXPECT_EQ(pictureKindName(bigEndianCode("pcd!")), "Photo CD");
}

}  // namespace
