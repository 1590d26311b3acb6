/*
 * Checks the link status of a picture box against real files: the status comes from the box's file
 * record, the file on disk, a module that manages the picture, and last a hook that may replace
 * it. The fixture sets up one document, one registered box and one TIFF whose recorded date
 * matches; each test then changes the record, the file or the module data and asks again. The hook
 * bus, document table, missing-picture cache, module type lists and file locator are shared by the
 * whole process, so tests must put back what they change. The last two tests need no document and
 * check names and error codes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "document/document_model.h"
#include "document/tests/layout_fixtures.h"
#include "document/modified_state.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_type_tests.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "pictures/usage/picture_usage_update.h"
#include "items/text_box_item.h"
#include "pictures/picture_registry.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/tests/placed_file.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/usage/picture_link_status.h"
#include "toolbox/file_faults.h"
#include "toolbox/files.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// Replaces one status only, so a test can tell a status the hook changed (42) from one it let
// through.
int32_t overrideStatus(void* block) {
    auto* b = static_cast<PictureLinkStatusBlock*>(block);
    if (b->status == kLinkModified) b->status = 42;
    return 0;
}

// Each test starts from a box whose status is in order, so that any other status comes from what
// the test itself changed.
class PictureLinkStatusTest : public ::testing::Test {
protected:
    // The order matters: the slot gives the record, the record gets its id, and initDocumentRecord
    // must run before the registry is read from the model. The TIFF must exist before
    // setRecordedAge reads its date.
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
        // The cache outlives a document, so a folder search that failed in an earlier test could
        // otherwise still count here.
        clearMissingPictureCache();
    }
    void TearDown() override {
        // box_ is a member and outlives this function, so its registered content is replaced while
        // the document and its registry still exist. After this content_ must not be used.
        setPictureContent(&box_, std::make_unique<PlainPictureContent>(), true);
        // A fault that a failed test left armed would otherwise strike a file call of the next
        // test.
        FileClearFaults();
        clearMissingPictureCache();
        stopDocumentTable();
        stopHookBus();
    }
    // Writes over a file already at the path, which gives it a new date; tests that make the file
    // again must also set the recorded age again. A failed assertion here ends only this helper,
    // not the calling test.
    void makeTiff(const std::string& path) {
        ProgramRun r = runProgram({convert_, {"-size", "8x6", "gradient:white-black", "-depth", "8", "tiff:" + path}, ".", {}});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    PictureFileRecord& record() { return *content_->fileRecord(); }
    // The record says the file was changed so many seconds before it was.
    void setRecordedAge(int64_t seconds) {
        // The record counts seconds from 1904 and the file system from 1970, hence the added
        // constant. With seconds = 4 the record is 4 behind the file; a negative value puts it
        // ahead. The file must exist.
        int64_t modified = 0;
        ASSERT_EQ(FileModificationTime(tif_.c_str(), &modified), noErr);
        record().modificationTime = uint32_t(modified + kSecondsFrom1904To1970 - seconds);
    }

    RasterRunScope raster_;
    TempFolder folder_;
    std::string convert_, tif_;
    DocumentIndex index_ = -1;
    // Borrowed from the document table and valid only until TearDown stops it, as is the registry.
    DocumentRecord* layout_ = nullptr;
    PictureRegistry* registry_ = nullptr;
    PictureBoxItem box_;
    // Points at the content the registry made for box_; it is not deleted through this pointer.
    PictureContent* content_ = nullptr;
};

TEST_F(PictureLinkStatusTest, DatesWithinThreeSecondsOrAnHourOffCountAsUnchanged) {
    const struct {
        int64_t seconds;
        int16_t status;
    } cases[] = {{0, 0}, {3, 0}, {-3, 0}, {4, 2}, {-4, 2}, {3596, 2}, {3597, 0}, {3600, 0}, {-3603, 0}, {3604, 2}};
    // A difference passes within 3 seconds of zero or of an hour, in either direction: 3597 is 3
    // short of 3600 and passes, 3596 is 4 short and counts as modified.
    for (const auto& c : cases) {
        setRecordedAge(c.seconds);
        EXPECT_EQ(pictureLinkStatus(&box_, false), c.status) << c.seconds;
    }
}

TEST_F(PictureLinkStatusTest, AFileMovedBesideTheDocumentIsFoundThereAndAMissingOneIsMissing) {
    const std::string documentPath = folder_.pathOf("layout.gly");
    // The search looks beside this file, so the document needs a location first. The test owns the
    // object and deletes it at the end.
    layout_->model->documentFile = new PlacedFile(documentPath);
    // The record names the picture where it was; it now lies beside the document.
    const std::string moved = folder_.pathOf("pictures/grey.tif");
    // No such folder exists; only the last part of the path, grey.tif, matches the file beside the
    // document.
    record().setPath(moved.c_str());
    EXPECT_FALSE(pictureFoundElsewhere(&box_)) << "not sought yet";
    // With true the path that was found is written into the record, which marks the document as
    // edited.
    EXPECT_EQ(pictureLinkStatus(&box_, true), kLinkInOrder);
    EXPECT_EQ(std::string(record().path), tif_);
    EXPECT_TRUE(pictureFoundElsewhere(&box_));
    EXPECT_EQ(documentModifiedState(*layout_), kStateEdited) << "the followed path is the document's change";
    // Set back to clean so that the next call can show it changes nothing when the record's path
    // is already right.
    setDocumentModifiedState(*layout_, kStateClean);
    EXPECT_EQ(pictureLinkStatus(&box_, true), kLinkInOrder);
    EXPECT_FALSE(pictureFoundElsewhere(&box_)) << "found where the record says now";
    EXPECT_EQ(documentModifiedState(*layout_), kStateClean) << "found where the record says: nothing changed";
    // Moved and modified: the status says modified, and that the file was found elsewhere.
    record().setPath(moved.c_str());
    // 600 seconds is near neither zero nor an hour, so the file that is found elsewhere also
    // counts as modified.
    setRecordedAge(600);
    EXPECT_EQ(pictureLinkStatus(&box_, false), kLinkModified);
    EXPECT_TRUE(pictureFoundElsewhere(&box_));
    // Done before the file is removed, because the age is worked out from the file's own date.
    setRecordedAge(0);
    // Gone from both places: missing, and the document's folder is not searched again.
    std::filesystem::remove(tif_);
    record().setPath(moved.c_str());
    EXPECT_EQ(pictureLinkStatus(&box_, true), kLinkMissing);
    EXPECT_FALSE(pictureFoundElsewhere(&box_)) << "not found at all";
    makeTiff(tif_);
    // The file is back beside the document, but the failed search is remembered, so the answer
    // stays missing until the cache is cleared.
    EXPECT_EQ(pictureLinkStatus(&box_, true), kLinkMissing);
    clearMissingPictureCache();
    // The file was written anew, so the old recorded date could be more than 3 seconds off and
    // give modified instead of in order.
    setRecordedAge(0);
    record().setPath(moved.c_str());
    EXPECT_EQ(pictureLinkStatus(&box_, true), kLinkInOrder);
    delete layout_->model->documentFile;
    // Cleared so that nothing run later, TearDown included, finds a pointer to the deleted object.
    layout_->model->documentFile = nullptr;
}

TEST_F(PictureLinkStatusTest, ALayoutHasPictureTroubleByEachPicturesLinkCheckedNow) {
    giveSpreads(*layout_, {}, {1});
    // This box is placed on a spread of the layout, unlike the fixture's box_, which belongs to
    // the document by its id only.
    ItemObject* box = placeBoxOfKind(*layout_, kItemPictureBox, 7, 0, 0, 100, 100);
    PictureContent* content = registry_->createContent(kReasonDocumentBox, box, nullptr);
    ASSERT_NE(content, nullptr);
    PictureFileRecord& file = *content->fileRecord();
    file.setPath(tif_.c_str());
    file.referenceKind = 1;
    file.fileType = kTiffFileType;
    // Does for this box's record what setRecordedAge does for the fixture's.
    auto age = [&](int64_t seconds) {
        int64_t modified = 0;
        ASSERT_EQ(FileModificationTime(tif_.c_str(), &modified), noErr);
        file.modificationTime = uint32_t(modified + kSecondsFrom1904To1970 - seconds);
    };
    age(0);
    // The status last shown is not what counts: the link is checked again.
    box->pictureStatus = kLinkMissing;
    EXPECT_FALSE(layoutHasPictureTrouble(*layout_));
    age(3600);
    EXPECT_FALSE(layoutHasPictureTrouble(*layout_)) << "an hour off is unchanged";
    age(3604);
    EXPECT_TRUE(layoutHasPictureTrouble(*layout_)) << "modified";
    age(0);
    // The fault hits the next open for reading, so the date, which still matches, cannot hide the
    // refusal.
    FileFailCall(FileCall::kOpenRead, 1, FileFaultEffect::kDenied);
    EXPECT_TRUE(layoutHasPictureTrouble(*layout_)) << "access denied";
    FileClearFaults();
    EXPECT_FALSE(layoutHasPictureTrouble(*layout_));
    std::filesystem::remove(tif_);
    EXPECT_TRUE(layoutHasPictureTrouble(*layout_)) << "missing";
    // A picture not linked to a file, or one that cannot be imported, is no such trouble.
    file.setPath("");
    // box_ still names the removed file, so this also shows that a box not placed in the layout is
    // not counted.
    EXPECT_FALSE(layoutHasPictureTrouble(*layout_));
    // Done while the registry still exists, as in TearDown.
    setPictureContent(box, std::make_unique<PlainPictureContent>(), true);
}

TEST_F(PictureLinkStatusTest, AccessDeniedWrongTypeAndNoFileHaveTheirOwnStatus) {
    // Tests run as root, so the refusal is a fault of the next open.
    FileFailCall(FileCall::kOpenRead, 1, FileFaultEffect::kDenied);
    EXPECT_EQ(pictureLinkStatus(&box_, false), kLinkAccessDenied);
    // A file that is no TIFF any more.
    std::filesystem::remove(tif_);
    // The png: prefix sets the format whatever the name ends in, so a PNG now lies at a path whose
    // record still says TIFF.
    ProgramRun r = runProgram({convert_, {"-size", "8x6", "xc:gray", "png:" + tif_}, ".", {}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pictureLinkStatus(&box_, false), kLinkWrongFileType);
    record().setPath("");
    EXPECT_EQ(pictureLinkStatus(&box_, false), kLinkNotLinked);
    // A box that was never given a file record has no link that could be broken, so it is in
    // order.
    PictureBoxItem empty;
    EXPECT_EQ(pictureLinkStatus(&empty, false), kLinkInOrder);
}

TEST_F(PictureLinkStatusTest, APictureOfATypeNothingReadsCannotBeImported) {
    // A type of a module that is gone: status 8, whatever the file holds.
    const uint32_t moduleType = bigEndianCode("XMOD");
    record().fileType = moduleType;
    EXPECT_FALSE(isImportableFileType(moduleType));
    EXPECT_EQ(pictureLinkStatus(&box_, false), kLinkCannotImport);
    // With a module that registered it, or reads it through the raster reader, the type
    // is importable and the file's own tests decide.
    modulePictureTypes().push_back(moduleType);
    EXPECT_TRUE(isImportableFileType(moduleType));
    // Only the refusal by type is ruled out here; which status the file itself earns is left open.
    EXPECT_NE(pictureLinkStatus(&box_, false), kLinkCannotImport);
    modulePictureTypes().pop_back();
    moduleRasterTypes().push_back({moduleType, 0});
    EXPECT_TRUE(isImportableFileType(moduleType));
    moduleRasterTypes().pop_back();
    for (uint32_t own : programPictureTypes()) EXPECT_TRUE(isImportableFileType(own));
    // No type recorded: the file's own tests decide.
    EXPECT_FALSE(isImportableFileType(0));
    record().fileType = 0;
    EXPECT_NE(pictureLinkStatus(&box_, false), kLinkCannotImport);
}

// A TIFF whose compression nothing here decodes: LZW is a picture that cannot be
// imported; another unknown compression is no picture of its type.
TEST_F(PictureLinkStatusTest, AnLzwTiffCannotBeImported) {
    struct Case {
        const char* compression;
        int16_t status;
    };
    // The first two can be decoded. LZW and Zip both cannot, but are told apart: LZW is recognised
    // as a picture, Zip is not.
    const Case cases[] = {{"None", kLinkInOrder}, {"RLE", kLinkInOrder}, {"LZW", kLinkCannotImport}, {"Zip", kLinkWrongFileType}};
    for (const Case& c : cases) {
        ProgramRun r = runProgram(
            {convert_, {"-size", "8x6", "gradient:white-black", "-depth", "8", "-compress", c.compression, "tiff:" + tif_}, ".", {}});
        ASSERT_EQ(r.status, 0) << r.err;
        // Each round writes the file again, so its date is recorded again to keep modified out of
        // the results.
        setRecordedAge(0);
        EXPECT_EQ(pictureLinkStatus(&box_, false), c.status) << c.compression;
    }
}

TEST_F(PictureLinkStatusTest, AModuleOnHook539HasTheLastWord) {
    // The handler stays registered for the rest of the test; TearDown stops the bus.
    ASSERT_EQ(registerHookHandler(kHookPictureLinkStatus, overrideStatus, kHookModeInTurn, 500, nullptr), 0);
    // 100 seconds gives modified, the one status the handler replaces. With 0 the status is in
    // order and passes through unchanged.
    setRecordedAge(100);
    EXPECT_EQ(pictureLinkStatus(&box_, false), 42);
    setRecordedAge(0);
    EXPECT_EQ(pictureLinkStatus(&box_, false), kLinkInOrder);
}

// The test module that manages pictures: it answers message 78 with the status set here
// (or not at all), and notes what it was handed.
struct ModuleAnswer {
    // The first two fields are set by a test to script the answer; the others are filled in by the
    // handler for the test to check.
    bool answers = true;
    int16_t status = 0;
    int16_t request = 0;
    std::string dataPath;
    ItemObject* box = nullptr;
    int calls = 0;
};
// Shared by the handler and the tests, so a test resets it before use.
ModuleAnswer gModule;
// Notes the request before deciding whether to answer, so that calls also counts the messages left
// unanswered.
int32_t onModuleMessage78(void* block, void*) {
    auto* b = static_cast<ModulePictureStatusBlock*>(block);
    ++gModule.calls;
    gModule.request = b->request;
    gModule.box = ObjectFromRefAs<ItemObject>(b->box);
    Handle data = Handle::fromRef(b->data);
    // The path begins after a 12-byte head; data of 12 bytes or fewer has none and leaves dataPath
    // as it was.
    if (data && HandleSize(data) > 12) gModule.dataPath = reinterpret_cast<const char*>(*data + 12);
    // When it does not answer, the block is left untouched, and that is how the caller knows to
    // judge the file itself.
    if (gModule.answers) {
        b->answered = 1;
        b->status = gModule.status;
    }
    return 0;
}

// 'VJDP' bytes of the module "TST" and a path; terminated unless cut.
std::vector<uint8_t> moduleData(const std::string& path, bool terminated = true) {
    // The head is 12 zero bytes with the module id in bytes 8 to 10; byte 11 stays zero and the
    // path starts at 12.
    std::string bytes(12, '\0');
    bytes[8] = 'T', bytes[9] = 'S', bytes[10] = 'T';
    bytes += path;
    if (terminated) bytes.push_back('\0');
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST_F(PictureLinkStatusTest, AModuleThatManagesThePictureDecidesItsStatusAndName) {
    // The module must be in the table under a code that begins with the id in the data, TST, or
    // the message is not sent.
    moduleTable().add(fourCC("TSTa"), kModuleApiLevel);
    ASSERT_EQ(registerCodeHandler(fourCC("TSTa"), kMessageModulePictureStatus, onModuleMessage78, kHookModeInTurn,
                                  500, nullptr, nullptr),
              0);
    gModule = {};
    box_.moduleData[kModulePictureDataCode] = moduleData("/module/store/grey.tif");
    // With the file gone, a status other than missing can only come from the module.
    std::filesystem::remove(tif_);  // the program's own record would say missing

    gModule.status = 9;  // a module's own status
    EXPECT_EQ(pictureLinkStatus(&box_, false), 9);
    EXPECT_EQ(gModule.request, 1);
    EXPECT_EQ(gModule.box, &box_);
    EXPECT_EQ(gModule.dataPath, "/module/store/grey.tif");
    std::string path;
    int16_t status = -1;
    // The last argument asks for a refresh, which reaches the module as request 2 where a plain
    // status sends 1.
    EXPECT_TRUE(modulePictureInfo(&box_, &path, &status, true));
    EXPECT_EQ(gModule.request, 2) << "refresh";
    EXPECT_EQ(status, 9);

    // Hook 539 still has the last word over a module's status.
    ASSERT_EQ(registerHookHandler(kHookPictureLinkStatus, overrideStatus, kHookModeInTurn, 500, nullptr), 0);
    gModule.status = kLinkModified;
    EXPECT_EQ(pictureLinkStatus(&box_, false), 42);

    // The list shows the module's path (name 1), without asking the module.
    const int calls = gModule.calls;
    std::string name;
    EXPECT_EQ(pictureListNameText(&box_, name), 1);
    EXPECT_EQ(name, "/module/store/grey.tif");
    EXPECT_EQ(gModule.calls, calls);

    // A module that does not answer leaves the status to the file.
    gModule.answers = false;
    // The removed file now decides, hence missing.
    EXPECT_EQ(pictureLinkStatus(&box_, false), kLinkMissing);

    // The data is read within its bytes: a path without its zero ends with the data; data
    // too short for the module id is none.
    box_.moduleData[kModulePictureDataCode] = moduleData("/cut", false);
    EXPECT_EQ(modulePictureData(&box_)->path, "/cut");
    EXPECT_EQ(modulePictureData(&box_)->moduleId, moduleIdOf("TST\0"));
    // 11 bytes are one short of the head, so the box counts as having no module data and its name
    // comes from the file record again, as kind 0.
    box_.moduleData[kModulePictureDataCode] = std::vector<uint8_t>(11, 'x');
    EXPECT_FALSE(modulePictureData(&box_).has_value());
    EXPECT_FALSE(modulePictureInfo(&box_, &path, &status, true));
    EXPECT_EQ(pictureListNameText(&box_, name), 0);
    EXPECT_EQ(name, tif_);
    // A module that is not loaded answers nothing.
    std::vector<uint8_t> other = moduleData("/elsewhere");
    // Changes the id from TST to QST, which no module in the table has. The handler would answer
    // now, so an unchanged call count proves it was not asked.
    other[8] = 'Q';
    box_.moduleData[kModulePictureDataCode] = other;
    gModule.answers = true;
    const int before = gModule.calls;
    EXPECT_EQ(pictureLinkStatus(&box_, false), kLinkMissing);
    EXPECT_EQ(gModule.calls, before);
    box_.moduleData.erase(kModulePictureDataCode);
}

// The scripted answer of the file dialog; an empty path stands for cancelling.
std::string chosenPath;
bool chooseScripted(const std::string&, std::string* chosen) {
    *chosen = chosenPath;
    return !chosenPath.empty();
}

// Every entry modules reach, with each bad argument.
TEST_F(PictureLinkStatusTest, TheModuleEntriesRefuseWhatTheyCannotTake) {
    auto* box = new PictureBoxItem;
    box->documentId = layout_->documentId;
    PictureContent* content = registry_->createContent(kReasonDocumentBox, box, nullptr);
    content->fileRecord()->setPath(tif_.c_str());
    content->fileRecord()->referenceKind = 1;
    content->fileRecord()->fileType = kTiffFileType;
    // The same date as the fixture's record, so this second box is in order too.
    content->fileRecord()->modificationTime = record().modificationTime;
    // A live item of the wrong kind, to tell that case from a null or freed pointer.
    auto* text = new TextBoxItem;
    // No other box may be made between the delete and the calls below: it could get the same
    // address and make the old pointer name a live box.
    PictureBoxItem* gone = new PictureBoxItem;
    delete gone;  // a pointer a module kept after the box went

    int16_t status = -1, kind = -1;
    StringRef ref = 0;
    char buffer[256] = "x";
    FileSpec file;
    // The calls run while this table is being built, in the order listed, and the loop afterwards
    // only compares. For the entries that return an error code, it is 3 plus the position of the
    // bad argument: no box gives 4, a missing third argument 6. The two slot functions differ and
    // give 0 or 3.
    const struct {
        const char* what;
        int32_t want, got;
    } cases[] = {
        {"link status: no box", 4, apiPictureLinkStatus(nullptr, false, &status)},
        {"link status: a freed box", 4, apiPictureLinkStatus(gone, false, &status)},
        {"link status: a text box", 4, apiPictureLinkStatus(text, false, &status)},
        {"link status: no out", 6, apiPictureLinkStatus(box, false, nullptr)},
        {"link status slot: a freed box", 0, modulePictureLinkStatus(gone, true)},
        {"status text: 9", 4, pictureStatusText(9, buffer, true)},
        {"status text: -1", 4, pictureStatusText(-1, buffer, false)},
        {"status text: no out", 5, pictureStatusText(1, nullptr, false)},
        {"status text ref: no out", 5, pictureStatusTextRef(1, nullptr, false)},
        {"kind name: no out", 5, pictureKindName(kTiffFileType, nullptr)},
        {"list name slot: no box", 3, pictureListName(nullptr, buffer)},
        {"list name slot: a freed box", 3, pictureListName(gone, buffer)},
        {"list name: no box", 4, apiPictureListName(nullptr, &ref, &kind)},
        {"list name: a text box", 4, apiPictureListName(text, &ref, &kind)},
        {"list name: no ref", 5, apiPictureListName(box, nullptr, &kind)},
        {"list name: no kind", 6, apiPictureListName(box, &ref, nullptr)},
        {"locate: no name", 4, apiLocatePictureFile(nullptr, &file)},
        {"locate: no file reference", 5, apiLocatePictureFile("grey.tif", nullptr)},
        {"locate: no dialog", userCanceledErr, apiLocatePictureFile("grey.tif", &file)},
        {"locate by ref: no string", 4, apiLocatePictureFileRef(0, &file)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // And what they answer when all is well.
    EXPECT_EQ(apiPictureLinkStatus(box, false, &status), 0);
    EXPECT_EQ(status, kLinkInOrder);
    EXPECT_EQ(modulePictureLinkStatus(box, false), kLinkInOrder);
    EXPECT_EQ(pictureStatusText(kLinkMissing, buffer, true), 0);
    EXPECT_STREQ(buffer, "The picture's file cannot be found.");
    // Refusing the status also empties the buffer, so the text of the call before does not remain
    // in it.
    EXPECT_EQ(pictureStatusText(9, buffer, false), 4);
    EXPECT_STREQ(buffer, "") << "an empty text for a status outside 0..8";
    EXPECT_EQ(pictureKindName(kTiffFileType, buffer), 0);
    EXPECT_STREQ(buffer, "TIFF");
    EXPECT_EQ(pictureListName(box, buffer), 0);
    EXPECT_EQ(std::string(buffer), tif_);
    // The caller owns the string behind the reference, which is why each one is deleted after it
    // is checked.
    ASSERT_EQ(apiPictureListName(box, &ref, &kind), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(StringRefText(ref), tif_);
    delete String::fromRef(ref);
    ASSERT_EQ(pictureStatusTextRef(kLinkModified, &ref, false), 0);
    EXPECT_EQ(StringRefText(ref), "Modified");
    delete String::fromRef(ref);
    pictureKindNameRef(0, &ref);
    EXPECT_EQ(StringRefText(ref), "None");
    delete String::fromRef(ref);
    // A long path is cut to 255 characters in the 256-byte buffer.
    const std::string longPath = "/" + std::string(258, 'p');
    content->fileRecord()->setPath(longPath.substr(0, 259).c_str());
    EXPECT_EQ(pictureListName(box, buffer), 0);
    EXPECT_EQ(std::strlen(buffer), 255u);
    // Where no buffer bounds it the name is whole: the list and the file name shown from it
    // (its last component) keep their end.
    std::string whole;
    EXPECT_EQ(pictureListNameText(box, whole), 0);
    EXPECT_EQ(whole, longPath.substr(0, 259));
    ASSERT_EQ(apiPictureListName(box, &ref, &kind), 0);
    EXPECT_EQ(StringRefText(ref), longPath.substr(0, 259));
    delete String::fromRef(ref);

    // The dialog's choice comes back as a file location.
    setPictureFileLocator(chooseScripted);
    // The locator is installed by now, so the same call that gave cancelled in the table succeeds.
    chosenPath = tif_;
    ASSERT_EQ(apiLocatePictureFile("grey.tif", &file), 0);
    char chosen[kFilePathMax];
    ASSERT_EQ(FileSpecToPath(file, chosen), noErr);
    EXPECT_EQ(std::string(chosen), tif_);
    const String name("grey.tif");
    EXPECT_EQ(apiLocatePictureFileRef(name.ref(), &file), 0);
    // A Pascal string: the first byte is the length, 8, and there is no closing zero.
    const uint8_t pname[] = {8, 'g', 'r', 'e', 'y', '.', 't', 'i', 'f'};
    EXPECT_EQ(locatePictureFileByPString(pname, &file), noErr);
    chosenPath.clear();
    EXPECT_EQ(apiLocatePictureFile("grey.tif", &file), userCanceledErr) << "cancelled";
    // The locator is shared by the process; left in place it would answer for later tests that
    // expect no dialog.
    setPictureFileLocator(nullptr);

    // The content is replaced before the box is deleted, while the registry that made it still
    // exists.
    setPictureContent(box, std::make_unique<PlainPictureContent>(), true);
    delete box;
    delete text;
}

TEST(PictureLinkStatusNames, ABoxHoldingAnObjectIsNamedByTheObjectsKind) {
    PictureBoxItem box;
    std::string name;
    // The number says where the name came from: 0 the file record, 1 a module, 2 an object, 4
    // nothing to name.
    EXPECT_EQ(pictureListNameText(&box, name), 4) << "an empty box's content holds no data";
    EXPECT_EQ(name, "No picture");
    ASSERT_TRUE(newObjectRecord(box));
    OleObjectRecord* object = oleRecordOf(&box);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(pictureListNameText(&box, name), 4) << "a record with no object made yet";
    // The order counts: stored data is added at the third case and stays, so the cases without it
    // must come first. Once it is there the name is Object, whatever the kind.
    const struct {
        uint16_t kind;
        bool stored;
        const char* name;
    } cases[] = {{kOleLinked, false, "Linked object"}, {kOleEmbedded, false, "Embedded object"},
                 {kOleLinked, true, "Object"}, {kOleNoObject, true, "Object"}};
    for (const auto& c : cases) {
        object->kind = c.kind;
        if (c.stored && !object->storedData) object->storedData = HandleNew(4);
        EXPECT_EQ(pictureListNameText(&box, name), 2) << c.name;
        EXPECT_EQ(name, c.name);
    }
    char buffer[256];
    EXPECT_EQ(pictureListName(nullptr, buffer), 3) << "no box";
    discardItemObject(box);
}

TEST(PictureLinkStatusNames, ErrorsStatusesAndKinds) {
    // Several errors share a status: -43 gives 1 and -47 gives 3. An error in no group comes back
    // as its own number, as -36 does, and 0 stays 0.
    const struct {
        OSErr error;
        int16_t status;
    } errors[] = {{-47, 3}, {-49, 3}, {-54, 3}, {-5006, 3}, {-35, 1}, {-37, 1}, {-43, 1}, {-50, 1},
                  {-53, 1}, {-120, 1}, {-124, 1}, {-5000, 4}, {-42, 5}, {-36, -36}, {0, 0}};
    for (const auto& e : errors) EXPECT_EQ(errorToLinkStatus(e.error), e.status) << e.error;
    std::string text;
    for (int16_t s = 0; s <= 8; ++s) {
        EXPECT_EQ(pictureStatusString(s, text, false), 0);
        EXPECT_FALSE(text.empty()) << s;
        EXPECT_EQ(pictureStatusString(s, text, true), 0);
        // With the flag set, status 0 gives an empty text, since there is nothing to report;
        // without it that status has a text as well.
        EXPECT_EQ(text.empty(), s == 0) << s;
    }
    // Just past either end of 0 to 8 the call gives 4 and clears the text that the loop left
    // behind.
    EXPECT_EQ(pictureStatusString(9, text, true), 4);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(pictureStatusString(-1, text, false), 4);
    EXPECT_EQ(pictureKindNameText(kTiffFileType), "TIFF");
    EXPECT_EQ(pictureKindNameText(0), "None");
    EXPECT_EQ(pictureKindNameText(bigEndianCode("pcd!")), "Photo CD");
}

}  // namespace
