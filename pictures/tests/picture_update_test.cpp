#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "colour/colour_state_stack.h"
#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/interface_context.h"
#include "document/open/complete_read.h"
#include "document/open/document_file_job.h"
#include "document/startup_stage.h"
#include "items/item_accessors.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/tracker_geometry.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "pictures/boxes/item_tiff_pictures.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/content/picture_parameter_undo.h"
#include "pictures/picture_contours.h"
#include "pictures/picture_registry.h"
#include "pictures/picture_steps.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/records/stored_pictures.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/tests/picture_files.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/tests/usage_document.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/usage/picture_update.h"
#include "toolbox/api_error.h"
#include "toolbox/bitmaps.h"
#include "toolbox/files.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"
#include "undo/undo_commands.h"
#include "undo/undo_entries.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"

namespace {

// What the test module saw: the boxes read again (hook 856), and the box it keeps from
// an update (hook 446).
std::vector<uint32_t> reimported;

int32_t noteReimport(void* block) {
    reimported.push_back(static_cast<PictureBoxHookBlock*>(block)->box);
    return 0;
}

class PictureUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(raster_.ready);
        layout_ = doc_.layout;
        ASSERT_TRUE(files_.ready()) << "ImageMagick (scripts/install-deps.sh) is needed";
        reimported.clear();
        vetoedPictureBox = 0;
        clearMissingPictureCache();
        ASSERT_EQ(registerHookHandler(kHookBeforePictureReimport, noteReimport, kHookModeInTurn, 500, &noted_), 0);
    }
    void TearDown() override {
        unregisterHookHandler(kHookBeforePictureReimport, noted_);
        clearMissingPictureCache();
    }
    void makeTiff(const std::string& path, const char* size, const char* perInch = "72") {
        files_.makeTiff(path, size, perInch);
    }
    // A box showing the file as it is now.
    ItemObject* put(const std::string& path) { return PictureFiles::putImported(doc_, path); }
    static PictureFileRecord& record(ItemObject* box) { return PictureFiles::record(box); }
    static uint32_t ref(ItemObject* box) { return ObjectRefOf(box); }

    RasterRunScope raster_;
    UsageDocument doc_{2};
    TempFolder folder_;
    PictureFiles files_;
    DocumentRecord* layout_ = nullptr;
    uint16_t noted_ = 0;
};

TEST_F(PictureUpdateTest, AChangedFileIsReadAgainAndTheContoursAreKept) {
    const std::string path = folder_.pathOf("grey.tif");
    makeTiff(path, "8x6");
    ItemObject* box = put(path);
    const FixedRect before = record(box).bounds;
    // A runaround traced from the picture and a clipping path in use.
    ContourSpec runaround{};
    runaround.type = 3;
    runaround.flags = 1;
    runaround.auxData[2] = 77;
    runaround.auxData[5] = 78;
    setItemRunaroundContour(*box, runaround);
    ContourSpec clipping{};
    clipping.type = 4;
    clipping.flags = 1;
    clipping.auxData[2] = 55;
    setPictureClippingContour(*box, clipping);

    record(box).modificationTime -= 60;  // written a minute before it was
    makeTiff(path, "32x20");
    ASSERT_EQ(pictureLinkStatus(box, false), kLinkModified);
    uint16_t after = 0;
    ASSERT_EQ(registerHookHandler(kHookAfterPictureReimport, noteReimport, kHookModeInTurn, 500, &after), 0);
    EXPECT_EQ(updatePicture(box, false), 0);
    unregisterHookHandler(kHookAfterPictureReimport, after);
    EXPECT_EQ(lastPictureError(), 0);
    // Before and after: the box was read once.
    EXPECT_EQ(reimported, (std::vector<uint32_t>{ref(box), ref(box)}));
    EXPECT_EQ(pictureLinkStatus(box, false), kLinkInOrder);
    const FixedRect now = record(box).bounds;
    EXPECT_EQ(before.right - before.left, 8 << 16);
    EXPECT_EQ(now.right - now.left, 32 << 16);
    EXPECT_EQ(now.bottom - now.top, 20 << 16);
    EXPECT_EQ(record(box).updating, 0);
    const ContourSpec keptRunaround = itemRunaroundContour(*box);
    const ContourSpec keptClipping = pictureClippingContour(*box);
    EXPECT_EQ(std::memcmp(&keptRunaround, &runaround, sizeof runaround), 0);
    EXPECT_EQ(std::memcmp(&keptClipping, &clipping, sizeof clipping), 0);
}

TEST_F(PictureUpdateTest, AFileReadAgainAtAnotherPixelSizeKeepsItsSizeOnThePage) {
    const std::string path = folder_.pathOf("grown.tif");
    makeTiff(path, "40x30");
    ItemObject* box = put(path);
    PictureContent* content = pictureContentOf(box);
    content->scaleAcross = content->scaleDown = 0x18000;  // shown at 150 %
    const Fixed factorAcross = content->sizeFactorAcross, factorDown = content->sizeFactorDown;
    const int64_t shownAcross = int64_t(content->scaleAcross) * factorAcross;
    const int64_t shownDown = int64_t(content->scaleDown) * factorDown;
    EXPECT_EQ(content->pixelWidth(), 40);

    record(box).modificationTime -= 60;
    makeTiff(path, "80x60");
    ASSERT_EQ(updatePicture(box, false), 0);
    content = pictureContentOf(box);
    EXPECT_EQ(content->pixelWidth(), 80);
    EXPECT_EQ(content->pixelHeight(), 60);
    // Twice the pixels in the same space: twice the factor, half the scale.
    EXPECT_EQ(content->sizeFactorAcross, 2 * factorAcross);
    EXPECT_EQ(content->sizeFactorDown, 2 * factorDown);
    EXPECT_EQ(int64_t(content->scaleAcross) * content->sizeFactorAcross, shownAcross);
    EXPECT_EQ(int64_t(content->scaleDown) * content->sizeFactorDown, shownDown);

    // Read again at the same size, nothing moves.
    record(box).modificationTime -= 60;
    makeTiff(path, "80x60");
    ASSERT_EQ(updatePicture(box, false), 0);
    EXPECT_EQ(content->sizeFactorAcross, 2 * factorAcross);
    EXPECT_EQ(content->scaleAcross, 0xC000);
}

// The record keeps the picture's size in points: its pixels come back whole at any
// resolution, and a picture read again at twice its pixels takes twice the factor.
TEST_F(PictureUpdateTest, PixelSizesComeBackWholeAtEveryResolution) {
    struct Case {
        const char* size;
        const char* perInch;
        int32_t width, height;
    };
    const Case cases[] = {{"20x15", "300", 20, 15}, {"1x1", "300", 1, 1},   {"7x3", "1200", 7, 3},
                          {"40x30", "72", 40, 30},  {"33x17", "96", 33, 17}, {"1001x999", "2400", 1001, 999},
                          // Resolutions across and down that differ, either way round.
                          {"40x30", "72x144", 40, 30}, {"40x30", "300x72", 40, 30}, {"5x2000", "1x2400", 5, 2000}};
    for (const Case& c : cases) {
        const std::string path = folder_.pathOf(std::string("at") + c.perInch + "-" + c.size + ".tif");
        makeTiff(path, c.size, c.perInch);
        PictureContent* content = pictureContentOf(put(path));
        EXPECT_EQ(content->pixelWidth(), c.width) << c.size << " at " << c.perInch;
        EXPECT_EQ(content->pixelHeight(), c.height) << c.size << " at " << c.perInch;
    }

    const std::string path = folder_.pathOf("fine.tif");
    makeTiff(path, "20x15", "300");
    ItemObject* box = put(path);
    PictureContent* content = pictureContentOf(box);
    const Fixed factorAcross = content->sizeFactorAcross;
    record(box).modificationTime -= 60;
    makeTiff(path, "40x30", "300");
    ASSERT_EQ(updatePicture(box, false), 0);
    EXPECT_EQ(pictureContentOf(box)->sizeFactorAcross, 2 * factorAcross);

    // A file finer down than across: its pixels down are counted at the resolution down,
    // so twice the pixels fit both axes alike.
    const std::string twoPath = folder_.pathOf("two.tif");
    makeTiff(twoPath, "40x30", "72x144");
    ItemObject* two = put(twoPath);
    content = pictureContentOf(two);
    const Fixed twoAcross = content->sizeFactorAcross, twoDown = content->sizeFactorDown;
    record(two).modificationTime -= 60;
    makeTiff(twoPath, "80x60", "72x288");
    ASSERT_EQ(updatePicture(two, false), 0);
    content = pictureContentOf(two);
    EXPECT_EQ(content->pixelWidth(), 80);
    EXPECT_EQ(content->pixelHeight(), 60);
    EXPECT_EQ(content->sizeFactorAcross, 2 * twoAcross);
    EXPECT_EQ(content->sizeFactorDown, 2 * twoDown);
    EXPECT_EQ(record(two).resolutionDown, 288);
}

// A document keeps one resolution per file: on open a record read from it takes its
// resolution down again from the file, while the file is still the picture it describes.
TEST_F(PictureUpdateTest, TheResolutionDownComesBackOnOpenFromAnUnchangedFile) {
    PictureRegistry& registry = *layout_->model->pictureRegistry;
    const std::string path = folder_.pathOf("two-read.tif");
    makeTiff(path, "40x30", "72x144");
    ItemObject* box = put(path);
    PictureFileRecord& file = record(box);
    ASSERT_EQ(file.resolutionDown, 144);
    struct Case {
        const char* what;
        bool complete;   // the stored record has its type information and resolution
        bool shift;      // Shift held at open: the records stay as they are
        const char* size;
        uint16_t down;   // the resolution down after the open
        int32_t height;  // the pixel height then
    };
    const Case cases[] = {
        {"stored whole, file unchanged", true, false, "40x30", 144, 30},
        {"stored in part, read from the file", false, false, "40x30", 144, 30},
        {"Shift held", true, true, "40x30", 0, 15},
        {"the file now of another size", true, false, "40x40", 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeTiff(path, c.size, "72x144");
        // As a document's record is read: one resolution, complete or not.
        file.resolutionDown = 0;
        file.storedData = c.complete ? 1 : 0;
        file.bounds = FixedRect{0, 0, 15 << 16, 40 << 16};
        file.resolution = 72;
        if (file.typeInfo == 0) file.typeInfo = 1;
        ASSERT_EQ(file.hasCompleteStoredInfo(), c.complete);
        refreshPictureRecords(&registry, c.shift);
        EXPECT_EQ(file.resolutionDown, c.down);
        EXPECT_EQ(pictureContentOf(box)->pixelHeight(), c.height);
    }
}

// A picture wider than the pixel rectangle can say is not fitted from a cut width: its
// factors stay as they were.
TEST_F(PictureUpdateTest, APictureTooWideForThePixelRectangleKeepsItsFactors) {
    const std::string path = folder_.pathOf("wide.tif");
    makeTiff(path, "40x30");
    ItemObject* box = put(path);
    PictureContent* content = pictureContentOf(box);
    // 40,000 pixels across at 3,000 per inch: 960 points.
    record(box).resolution = 3000;
    record(box).bounds.right = 960 << 16;
    ASSERT_EQ(content->pixelWidth(), 40000);
    const Fixed factorAcross = content->sizeFactorAcross, scaleAcross = content->scaleAcross;
    record(box).modificationTime -= 60;
    makeTiff(path, "80x60");
    ASSERT_EQ(updatePicture(box, false), 0);
    content = pictureContentOf(box);
    EXPECT_EQ(content->pixelWidth(), 80);
    EXPECT_EQ(content->sizeFactorAcross, factorAcross);
    EXPECT_EQ(content->scaleAcross, scaleAcross);
}

// The kind the file read again has decides, not the one the content had: a grey file keeps
// the colours it takes, whatever kind its content showed before.
TEST_F(PictureUpdateTest, AnUpdateKeepsTheColoursTheKindTakes) {
    struct Case {
        int16_t kind;
        bool kept;
    };
    const Case cases[] = {{kPictureColourUnknown, true}, {kPictureColourBilevel, true}, {kPictureColourGrey, true},
                          {kPictureColourTable, true}, {kPictureColourDirect, true}};
    for (const Case& c : cases) {
        const std::string path = folder_.pathOf("tinted" + std::to_string(c.kind) + ".tif");
        makeTiff(path, "40x30");
        ItemObject* box = put(path);
        PictureContent* content = pictureContentOf(box);
        content->colourKind = c.kind;
        content->setPictureColourId(5);
        content->setPictureShade(0x8000);
        content->setPictureOpacity(0x8000);
        record(box).modificationTime -= 60;
        makeTiff(path, "40x30");
        ASSERT_EQ(updatePicture(box, false), 0);
        content = pictureContentOf(box);
        EXPECT_EQ(content->pictureColourId(), c.kept ? 5 : 1) << "kind " << c.kind;
        EXPECT_EQ(content->pictureShade(), c.kept ? 0x8000 : 0x10000) << "kind " << c.kind;
        EXPECT_EQ(content->pictureOpacity, 0x8000) << "kind " << c.kind;
    }
}

int refreshRequests = 0;
int32_t onRefresh(void* block, void*) {
    auto* b = static_cast<ModulePictureStatusBlock*>(block);
    refreshRequests += b->request == 2;
    b->answered = 1;
    return 0;
}

TEST_F(PictureUpdateTest, AModuleManagedPictureIsRefreshedByItsModuleNotReadFromItsFile) {
    const std::string path = folder_.pathOf("grey.tif");
    makeTiff(path, "8x6");
    ItemObject* box = put(path);
    moduleTable().add(fourCC("TSTa"), kModuleApiLevel);
    ASSERT_EQ(registerCodeHandler(fourCC("TSTa"), kMessageModulePictureStatus, onRefresh, kHookModeInTurn, 500,
                                  nullptr, nullptr),
              0);
    std::vector<uint8_t> data(12, 0);
    data[8] = 'T', data[9] = 'S', data[10] = 'T';
    data.push_back(0);
    box->moduleData[kModulePictureDataCode] = data;
    refreshRequests = 0;
    const FixedRect before = record(box).bounds;
    record(box).modificationTime -= 60;
    makeTiff(path, "32x20");
    EXPECT_EQ(updatePicture(box, false), 0);
    EXPECT_EQ(refreshRequests, 1);
    const FixedRect now = record(box).bounds;
    EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0) << "the file was not read";
    // Without the module's data the file is read.
    box->moduleData.erase(kModulePictureDataCode);
    EXPECT_EQ(updatePicture(box, false), 0);
    EXPECT_EQ(record(box).bounds.right - record(box).bounds.left, 32 << 16);
    EXPECT_EQ(refreshRequests, 1);
}

TEST_F(PictureUpdateTest, EveryContentOfTheFileShowsTheFileReadAgain) {
    const std::string path = folder_.pathOf("shared.tif");
    makeTiff(path, "8x6");
    ItemObject* a = put(path);
    // A second box whose content shows the same file record, with an image of the old
    // file drawn, and a third box of another file.
    ItemObject* b = doc_.putBox(1);
    PictureRegistry& registry = *layout_->model->pictureRegistry;
    PictureContent* shared = registry.createContent(kReasonDocumentBox, b, &record(a));
    shared->data = HandleNewClear(8);
    const std::string otherPath = folder_.pathOf("other.tif");
    makeTiff(otherPath, "8x6");
    ItemObject* c = put(otherPath);
    PictureContent* first = pictureContentOf(a);
    first->colourKind = 2;
    shared->colourKind = 5;
    shared->shownImageKey = 0x1234;
    PictureEntryMap& map = registry.entryMap();
    const int32_t before = first->entryNumber, otherEntry = pictureContentOf(c)->entryNumber;
    ASSERT_EQ(&record(b), &record(a));

    makeTiff(path, "32x20");
    EXPECT_EQ(updatePicture(a, false), 0);
    // One new entry shared by both users, the old one let go;
    // the other file's content keeps its entry.
    const int32_t now = first->entryNumber;
    EXPECT_NE(now, before);
    EXPECT_EQ(shared->entryNumber, now);
    EXPECT_EQ(map.entryRefCount(uint32_t(now)), 2);
    EXPECT_EQ(map.entryRefCount(uint32_t(before)), 0);
    ASSERT_NE(map.findEntry(uint32_t(now)), nullptr);
    EXPECT_EQ(pictureContentOf(c)->entryNumber, otherEntry);
    // What the second box drew of the old file is gone, and it takes the new file's kind
    // (grey), as the box updated does: both are drawn from the one file. The entry is of
    // that kind too.
    EXPECT_EQ(shared->shownImageKey, 0u);
    EXPECT_EQ(first->colourKind, kPictureColourGrey);
    EXPECT_EQ(shared->colourKind, kPictureColourGrey);
    EXPECT_EQ(map.findEntry(uint32_t(now))->entryKind, kPictureColourGrey);

    // A file that cannot be read leaves the users' entries as they are.
    std::filesystem::remove(path);
    EXPECT_EQ(updatePicture(a, false), fnfErr);
    EXPECT_EQ(first->entryNumber, now);
    EXPECT_EQ(shared->entryNumber, now);
    EXPECT_EQ(map.entryRefCount(uint32_t(now)), 2);
}

TEST_F(PictureUpdateTest, AFileThatIsGoneOrUnreadableChangesNothing) {
    const std::string path = folder_.pathOf("gone.tif");
    makeTiff(path, "8x6");
    ItemObject* box = put(path);
    ContourSpec runaround{};
    runaround.type = 3;
    runaround.flags = 1;
    runaround.auxData[5] = 78;
    setItemRunaroundContour(*box, runaround);
    PictureContent* content = pictureContentOf(box);
    content->colourKind = 3;
    content->offsetAcross = 0x50000;
    const Handle data = content->data;
    const uint32_t modified = record(box).modificationTime;
    // Every stored field of the file record, as it is written.
    auto packed = [&] {
        const Handle h = packPictureFileRecord(record(box), kPictureWriterVersion);
        std::vector<uint8_t> bytes(*h, *h + HandleSize(h));
        HandleDispose(h);
        return bytes;
    };
    const std::vector<uint8_t> stored = packed();

    std::filesystem::remove(path);
    EXPECT_EQ(updatePicture(box, false), fnfErr);
    EXPECT_EQ(lastPictureError(), fnfErr);
    EXPECT_EQ(lastErrorCode(), fnfErr);
    // Not a byte is a TIFF: the file is there but cannot be read as one.
    PictureFiles::writeNoPicture(path);
    EXPECT_NE(updatePicture(box, false), 0);
    EXPECT_NE(lastPictureError(), 0);
    EXPECT_EQ(packed(), stored);
    // A TIFF cut short after its header.
    {
        const std::string whole = folder_.pathOf("whole.tif");
        makeTiff(whole, "64x48");
        std::filesystem::copy_file(whole, path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(path, 40);
    }
    EXPECT_NE(updatePicture(box, false), 0);
    EXPECT_EQ(packed(), stored);
    for (ItemObject* b : {box}) {
        EXPECT_EQ(pictureContentOf(b)->data, data);
        EXPECT_EQ(pictureContentOf(b)->colourKind, 3);
        EXPECT_EQ(pictureContentOf(b)->offsetAcross, 0x50000);
        EXPECT_EQ(record(b).modificationTime, modified);
        EXPECT_EQ(std::string(record(b).path), path);
        const ContourSpec kept = itemRunaroundContour(*b);
        EXPECT_EQ(std::memcmp(&kept, &runaround, sizeof runaround), 0);
    }
}

TEST_F(PictureUpdateTest, AllUsersOfAFileAreReadOnceAndAModuleMayKeepOneBack) {
    const std::string shared = folder_.pathOf("shared.tif"), other = folder_.pathOf("other.tif");
    makeTiff(shared, "8x6");
    makeTiff(other, "8x6");
    ItemObject* a = put(shared);
    ItemObject* b = put(shared);
    ItemObject* c = put(other);
    EXPECT_TRUE(pictureUsedElsewhere(a));
    EXPECT_FALSE(pictureUsedElsewhere(c));
    EXPECT_EQ(updatePicture(a, true), 0);
    EXPECT_EQ(reimported, (std::vector<uint32_t>{ref(a), ref(b)}));

    // A box whose file is being updated is not read again, and a single update of it is
    // refused as busy.
    reimported.clear();
    record(b).updating = 1;
    EXPECT_EQ(updatePicture(b, false), kApiLocked);
    EXPECT_EQ(updatePicture(a, true), 0);
    EXPECT_EQ(reimported, (std::vector<uint32_t>{ref(a)}));
    EXPECT_EQ(updatePictureForDisplay(b, true), kApiLocked);
    record(b).updating = 0;

    // A module's veto skips its box and the update answers -27.
    reimported.clear();
    vetoedPictureBox = ref(b);
    uint16_t veto = 0;
    ASSERT_EQ(registerHookHandler(kHookMayUpdatePicture, vetoPictureBox, kHookModeInTurn, 500, &veto), 0);
    EXPECT_EQ(updatePictureForDisplay(a, true), kPictureUpdateVetoed);
    EXPECT_EQ(lastPictureError(), kPictureUpdateVetoed);
    EXPECT_EQ(reimported, (std::vector<uint32_t>{ref(a)}));
    reimported.clear();
    EXPECT_EQ(updatePicture(b, false), kPictureUpdateVetoed);
    EXPECT_TRUE(reimported.empty());
    unregisterHookHandler(kHookMayUpdatePicture, veto);
}

TEST_F(PictureUpdateTest, BadArgumentsAreRefused) {
    PictureBoxItem loose;  // in no document
    const struct {
        const char* what;
        ItemObject* box;
    } cases[] = {{"null box", nullptr}, {"box in no document", &loose}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(updatePicture(c.box, false), kApiNoObject);
        EXPECT_EQ(apiUpdatePicture(c.box, true), kApiNoObject);
        EXPECT_EQ(lastErrorCode(), kApiNoObject);
        EXPECT_EQ(reimportPicture(c.box), noErr);  // nothing to read
    }
}

TEST_F(PictureUpdateTest, OpeningReadsOnlyTheChangedPicturesUnlessAskedForAll) {
    const std::string changed = folder_.pathOf("changed.tif"), same = folder_.pathOf("same.tif");
    makeTiff(changed, "8x6");
    makeTiff(same, "8x6");
    ItemObject* a = put(changed);
    ItemObject* b = put(same);
    // The record says the file was written a minute before it was.
    record(a).modificationTime -= 60;
    updateChangedPictures(*layout_, false);
    EXPECT_EQ(reimported, (std::vector<uint32_t>{ref(a)}));
    EXPECT_EQ(pictureLinkStatus(a, false), kLinkInOrder);
    reimported.clear();
    updateChangedPictures(*layout_, true);
    EXPECT_EQ(reimported, (std::vector<uint32_t>{ref(a), ref(b)}));
}

TEST_F(PictureUpdateTest, OpeningWithCtrlHeldReadsTheChangedPicturesAgain) {
    const std::string changed = folder_.pathOf("changed.tif"), same = folder_.pathOf("same.tif");
    makeTiff(changed, "8x6");
    makeTiff(same, "8x6");
    ItemObject* a = put(changed);
    put(same);
    record(a).modificationTime -= 60;
    CompletionContext context;
    context.index = doc_.index;
    // Without Ctrl the pictures are left as they were read.
    completeReadLayout(context);
    EXPECT_TRUE(reimported.empty());
    EXPECT_EQ(pictureLinkStatus(a, false), kLinkModified);
    context.options = kOpenCtrlHeld;
    completeReadLayout(context);
    EXPECT_EQ(reimported, (std::vector<uint32_t>{ref(a)}));
    EXPECT_EQ(pictureLinkStatus(a, false), kLinkInOrder);
    EXPECT_NE(layout_->modifiedState, 0);
}

// The interface's item panes, as the test sees them refreshed.
class PaneRefreshes : public InterfaceContext {
public:
    void refreshItemPane(int16_t pane, int16_t value) override { asked.push_back({pane, value}); }
    std::vector<std::pair<int16_t, int16_t>> asked;
};

TEST_F(PictureUpdateTest, AnUpdateRefreshesTheItemPanesOnlyWithLiveMeasurements) {
    const std::string path = folder_.pathOf("a.tif");
    makeTiff(path, "8x6");
    ItemObject* box = put(path);
    PaneRefreshes panes;
    setInterfaceContext(&panes);
    const Handle preferences = HandleNewClear(kAppPreferencesSize);
    setAppPreferences(preferences);
    EXPECT_EQ(updatePicture(box, false), 0);
    EXPECT_TRUE(panes.asked.empty());
    HandleAs<uint8_t>(preferences)[kPrefLiveMeasurementsByte] = kPrefLiveMeasurementsBit;
    EXPECT_EQ(updatePicture(box, true), 0);
    EXPECT_EQ(panes.asked, (std::vector<std::pair<int16_t, int16_t>>{{-2, 0}}));
    setAppPreferences(nullptr);
    HandleDispose(preferences);
    setInterfaceContext(nullptr);
}

// The colour state on top of the stack when a box's picture was read again (hook 657).
ColourStateRecord stateWhenReimported{};
int32_t noteColourState(void*) {
    colourStateStack(kColourStateTop, &stateWhenReimported);
    return 0;
}

TEST_F(PictureUpdateTest, TheBoxsColourStateIsOnTheStackWhileItsPictureIsRead) {
    const std::string path = folder_.pathOf("a.tif");
    makeTiff(path, "8x6");
    ItemObject* box = put(path);
    ASSERT_EQ(initColourStateStack(), noErr);
    uint16_t handler = 0;
    ASSERT_EQ(registerHookHandler(kHookPictureReimported, noteColourState, kHookModeInTurn, 500, &handler), 0);
    stateWhenReimported = {};
    EXPECT_EQ(updatePicture(box, false), 0);
    unregisterHookHandler(kHookPictureReimported, handler);
    int32_t head[5] = {};
    std::memcpy(head, stateWhenReimported.head, sizeof head);
    EXPECT_EQ(head[0], 56);
    EXPECT_EQ(head[1], 1);
    EXPECT_EQ(head[2], 104);
    EXPECT_EQ(uint32_t(head[3]), fourCC("JBOX"));
    EXPECT_EQ(uint32_t(head[4]), ref(box));
    // Taken off again afterwards.
    ColourStateRecord top{};
    EXPECT_EQ(colourStateStack(kColourStateTop, &top), 0);
    disposeColourStateStack();
}

}  // namespace

// What an update changes of a box's picture settings and its file record, for comparing
// the picture before and after undo and redo.
struct StoredPicture {
    PictureParameterRecord parameters{};
    int16_t kind = 0;
    int32_t pictureWord = 0, backgroundWord = 0;
    uint8_t option = 0;
    uint32_t fileType = 0;
    FixedRect bounds{};
    uint32_t modificationTime = 0;
    // Every stored field of the file record, as a save writes it.
    std::vector<uint8_t> fileRecord;
    int32_t entry = 0;

    static StoredPicture of(ItemObject* box) {
        PictureContent& c = *pictureContentOf(box);
        StoredPicture s;
        s.parameters = PictureParameterSnapshot(c).parameters();
        s.kind = c.colourKind;
        s.pictureWord = c.pictureColourWord();
        s.backgroundWord = c.backgroundColourWord();
        s.option = c.pictureOption;
        const PictureFileRecord& r = *c.fileRecord();
        s.fileType = r.fileType;
        s.bounds = r.bounds;
        s.modificationTime = r.modificationTime;
        if (Handle packed = packPictureFileRecord(r, kPackedPictureVersion)) {
            s.fileRecord.assign(*packed, *packed + HandleSize(packed));
            HandleDispose(packed);
        }
        s.entry = c.entryNumber;
        return s;
    }
    // The fields that differ, by name.
    std::string differences(const StoredPicture& o) const {
        std::string out;
        auto note = [&](bool same, const char* name) { if (!same) out += std::string(" ") + name; };
        note(std::memcmp(&parameters, &o.parameters, sizeof parameters) == 0, "parameters");
        note(kind == o.kind, "kind");
        note(pictureWord == o.pictureWord && backgroundWord == o.backgroundWord, "colour words");
        note(option == o.option, "option");
        note(fileType == o.fileType, "file type");
        note(std::memcmp(&bounds, &o.bounds, sizeof bounds) == 0, "bounds");
        note(modificationTime == o.modificationTime, "date");
        note(fileRecord == o.fileRecord, "file record");
        note(entry == o.entry, "data entry");
        return out;
    }
};

// The bits a pixel of the box's picture as output reads it from its file (0 when none is read).
int32_t outputBits(ItemObject* box) {
    Fixed across = 0, down = 0;
    Handle record;
    ItemPicturePart part;
    const OSErr error = readItemPictureForOutput(*static_cast<PictureBoxItem*>(box), 72 << 16, &across, &down,
                                                 &record, &part);
    if (error != noErr || !record) return 0;
    const DibHeader info = readRecord<DibHeader>(*record + kPictureInfoHeaderAt, false);
    HandleDispose(record);
    return info.bitCount;
}

class PictureKindUpdateTest : public PictureUpdateTest {
protected:
    UsageUndoScope undo_{doc_};
};

// A file replaced on disk by one of another colour kind is read as a new import reads it:
// its kind is the new file's, the colours stay only for a kind that takes colours, and
// undo and redo give back the whole picture of either side.
TEST_F(PictureKindUpdateTest, AnUpdateTakesTheNewFilesColourKind) {
    struct Case {
        const char* before;
        int16_t kindBefore;
        const char* after;
        int16_t kindAfter;
        bool coloursKept;
        int32_t bitsAfter;  // of a pixel as output reads the new file
    };
    const Case cases[] = {
        {"Grayscale", kPictureColourGrey, "TrueColor", kPictureColourDirect, false, 24},
        // Its colours are printed as colour.
        {"Grayscale", kPictureColourGrey, "Palette", kPictureColourTable, false, 24},
        {"Grayscale", kPictureColourGrey, "Bilevel", kPictureColourBilevel, true, 1},
        {"Bilevel", kPictureColourBilevel, "Grayscale", kPictureColourGrey, true, 8},
        {"TrueColor", kPictureColourDirect, "Grayscale", kPictureColourGrey, true, 8},
        // A palette picture draws no colouring steps: nothing to bring in line.
        {"Palette", kPictureColourTable, "TrueColor", kPictureColourDirect, true, 24},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " to " + c.after);
        const std::string path = folder_.pathOf("kind" + std::to_string(n++) + ".tif");
        files_.makeTiffOfType(path, "40x30", c.before);
        int16_t read = -1;
        ASSERT_EQ(tiffFileColourKind(path, &read), noErr);
        EXPECT_EQ(read, c.kindBefore);
        ItemObject* box = put(path);
        box->shapeCode = 5;  // a rectangle the picture's size
        ItemSetBounds(box, FixedRect{0, 0, 30 << 16, 40 << 16});
        PictureContent* content = pictureContentOf(box);
        content->colourKind = c.kindBefore;
        content->setPictureColourId(5);
        content->setPictureShade(0x8000);
        content->refreshSteps();
        const StoredPicture before = StoredPicture::of(box);
        breakUndoMerge(1);

        // The file changed on disk a minute later: a date of its own for the record.
        files_.makeTiffOfType(path, "40x30", c.after);
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::minutes(1));
        ASSERT_EQ(updatePicture(box, false), 0);
        EXPECT_NE(record(box).modificationTime, before.modificationTime);
        content = pictureContentOf(box);
        EXPECT_EQ(content->colourKind, c.kindAfter);
        // A kind that takes no colours is drawn in its own: black at full shade.
        EXPECT_EQ(content->pictureColourId(), c.coloursKept ? 5 : 1);
        EXPECT_EQ(content->pictureShade(), c.coloursKept ? 0x8000 : 0x10000);
        EXPECT_EQ(outputBits(box), c.bitsAfter);
        const StoredPicture after = StoredPicture::of(box);

        // One step takes the whole update back, and redo brings it again.
        undoCommand(1);
        EXPECT_EQ(StoredPicture::of(box).differences(before), "") << "undo";
        EXPECT_EQ(pictureContentOf(box)->colourKind, c.kindBefore);
        redoCommand();
        EXPECT_EQ(StoredPicture::of(box).differences(after), "") << "redo";
        EXPECT_EQ(pictureContentOf(box)->colourKind, c.kindAfter);
        EXPECT_EQ(outputBits(box), c.bitsAfter);

        // The redone file record is what a save writes and a read gives back.
        PictureContent& redone = *pictureContentOf(box);
        OSErr err = noErr;
        Handle stored = packStoredPictures(redone.pictureRegistry->fileTable(), redone.pictureRegistry->entryMap(),
                                           kLittleEndianOrder, &err);
        ASSERT_NE(stored, nullptr) << err;
        // The table leaves its records to its document: the read ones go with the scope.
        struct ReadTable : PictureFileTable {
            ReadTable() : PictureFileTable(nullptr) {}
            ~ReadTable() override { deleteTableRecords(*this); }
        } readTable;
        PictureEntryMap readEntries;
        EXPECT_EQ(unpackStoredPictures(reinterpret_cast<const uint8_t*>(*stored), HandleSize(stored),
                                       kPackedPictureVersion, kLittleEndianOrder, readTable, readEntries),
                  noErr);
        HandleDispose(stored);
        const PictureFileRecord* readBack = readTable.findRecordById(record(box).id);
        ASSERT_NE(readBack, nullptr);
        EXPECT_TRUE(readBack->equals(record(box)));
        EXPECT_EQ(readBack->modificationTime, after.modificationTime);
        EXPECT_NE(readEntries.findEntry(uint32_t(after.entry)), nullptr);
    }
}

// Every box of a file takes the kind the file now has when one of them is updated, and
// one Undo gives each its own kind and colours back.
TEST_F(PictureKindUpdateTest, EveryBoxOfTheFileTakesItsNewKindInOneStep) {
    const std::string path = folder_.pathOf("both.tif");
    files_.makeTiffOfType(path, "40x30", "Grayscale");
    ItemObject* a = put(path);
    ItemObject* b = doc_.putBox(1);
    PictureRegistry& registry = *layout_->model->pictureRegistry;
    PictureContent* other = registry.createContent(kReasonDocumentBox, b, &record(a));
    other->data = HandleNewClear(8);
    PictureContent* first = pictureContentOf(a);
    for (PictureContent* c : {first, other}) {
        c->colourKind = kPictureColourGrey;
        c->setPictureColourId(5);
        c->setPictureShade(0x8000);
        c->refreshSteps();
    }
    other->setPictureShade(0x4000);
    breakUndoMerge(1);

    files_.makeTiffOfType(path, "40x30", "TrueColor");
    ASSERT_EQ(updatePicture(a, false), 0);
    // A colour picture is drawn in its own colours, on every box of its file.
    for (PictureContent* c : {first, other}) {
        EXPECT_EQ(c->colourKind, kPictureColourDirect);
        EXPECT_EQ(c->pictureColourId(), 1);
        EXPECT_EQ(c->pictureShade(), 0x10000);
    }
    undoCommand(1);
    EXPECT_EQ(first->colourKind, kPictureColourGrey);
    EXPECT_EQ(other->colourKind, kPictureColourGrey);
    EXPECT_EQ(first->pictureShade(), 0x8000);
    EXPECT_EQ(other->pictureShade(), 0x4000);
    EXPECT_EQ(other->pictureColourId(), 5);
    redoCommand();
    EXPECT_EQ(other->colourKind, kPictureColourDirect);
    EXPECT_EQ(other->pictureShade(), 0x10000);
}
