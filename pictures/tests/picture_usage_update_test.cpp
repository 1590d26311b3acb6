/*
 * Runs the update of listed pictures on real TIFF files in a temporary folder. Files are moved,
 * changed or replaced on disk, the list is collected, and updatePictureUsage gets the keys to work
 * on. Scripted functions play the open-file dialog, the alerts' answers and the modules, fed and
 * read through file-level variables. The tests then compare the boxes' file records, the list
 * entries, the logged alerts and the keys announced as removed. For a box to be listed as missing
 * or modified, the disk or its record has to change before collect() is called.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/tests/picture_files.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/tests/usage_document.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/usage/picture_update.h"
#include "pictures/usage/picture_usage_list.h"
#include "pictures/usage/picture_usage_update.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// The scripted open-file dialog: the paths it answers in turn (an empty one cancels), and
// the missing paths it was asked for.
std::vector<std::string> locatorAnswers;
std::vector<std::string> locatorAsked;
// Gathers the keys announced by the removal hook. It stays empty when a run leaves its entries in
// the list.
std::vector<uint32_t> removedKeys;

// The request is noted before the answer is looked up, so a cancelled dialog is counted too. With
// no answers left, *chosen is not touched; with an empty answer it is set to empty. Both return
// false.
bool scriptedLocator(const std::string& missing, std::string* chosen) {
    locatorAsked.push_back(missing);
    if (locatorAnswers.empty()) return false;
    *chosen = locatorAnswers.front();
    // Each answer is used up, so the next request gets the next one and a test's list has to
    // follow the order of its keys.
    locatorAnswers.erase(locatorAnswers.begin());
    return !chosen->empty();
}

// The keys arrive in a handle with a separate count, and are copied out at once so that the test
// can compare them after the run.
int32_t noteRemoved(void* block) {
    auto* b = static_cast<UsageEntriesRemovedBlock*>(block);
    const Handle keys = Handle::fromRef(b->keys);
    for (int32_t i = 0; i < b->count; ++i) removedKeys.push_back(HandleAs<uint32_t>(keys)[i]);
    return 0;
}


// The test module: its pictures (hook 563) and its answer to message 564.
std::vector<ModulePictureRecord> modulePictures;
// While this is empty the module leaves found and path alone, which means it does not know where
// the file is.
std::string moduleFinds;
std::vector<uint8_t> moduleRequests;

// The count agrees with the handle's size here. The copy is skipped when there are no records, as
// data() may then be null.
int32_t handModulePictures(void* block) {
    auto* b = static_cast<ModulePicturesBlock*>(block);
    const Handle h = Handle::fromRef(b->records);
    HandleSetSize(h, int32_t(modulePictures.size() * sizeof(ModulePictureRecord)));
    if (!modulePictures.empty()) std::memcpy(*h, modulePictures.data(), modulePictures.size() * sizeof(ModulePictureRecord));
    b->count = int32_t(modulePictures.size());
    return 0;
}

// Every request is noted, whatever it asks, so a test can check their order. The result of a
// search goes back through the block; the return value is 0 in either case.
int32_t answerModuleMessage(void* block, void*) {
    auto* m = static_cast<ModulePictureMessage*>(block);
    moduleRequests.push_back(m->request);
    if (m->request == kRequestFindFile && !moduleFinds.empty()) {
        std::strncpy(m->path, moduleFinds.c_str(), sizeof m->path - 1);
        m->found = 1;
    }
    return 0;
}

class PictureUsageUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, but TearDown still runs, so it has to cope
        // with a fixture that is half set up.
        ASSERT_TRUE(raster_.ready);
        setCurrentDocument(doc_.layout);
        ASSERT_TRUE(files_.ready()) << "ImageMagick (scripts/install-deps.sh) is needed";
        locatorAnswers.clear();
        locatorAsked.clear();
        removedKeys.clear();
        vetoedPictureBox = 0;
        setPictureFileLocator(scriptedLocator);
        AlertLogClear();
        // Answer 1 confirms whatever is asked. Tests that decline install a responder answering 2.
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
        // The cache lives on between tests as the usage list does; a file noted as missing in one
        // could otherwise influence the next.
        clearMissingPictureCache();
        pictureUsageList().clearUsageList();
        ASSERT_EQ(registerHookHandler(kHookUsageEntriesRemoved, noteRemoved, kHookModeInTurn, 500, &removed_), 0);
    }
    void TearDown() override {
        unregisterHookHandler(kHookUsageEntriesRemoved, removed_);
        pictureUsageList().clearUsageList();
        setPictureFileLocator(nullptr);
        AlertLogClear();
        clearMissingPictureCache();
        // The document is destroyed after this, so the global setting must not go on naming it.
        setCurrentDocument(nullptr);
    }
    void makeTiff(const std::string& path, const char* size) { files_.makeTiff(path, size); }
    // A box showing the file as it is now.
    ItemObject* put(const std::string& path) { return PictureFiles::putImported(doc_, path); }
    // Returns a reference to the live record, so a test can change it in place. Values to compare
    // after a run have to be copied out first.
    static PictureFileRecord& record(ItemObject* box) { return PictureFiles::record(box); }
    // Clears first, so the keys returned belong to this collection alone. The mode goes with the
    // first argument of updatePictureUsage: tests pass true after kUsageAll and false after
    // kUsageProblems, which decides whether an entry that is now in order stays listed.
    std::vector<uint32_t> collect(int16_t mode) {
        pictureUsageList().clearUsageList();
        EXPECT_EQ(pictureUsageList().collectPictureUsage(*doc_.layout, mode), 0);
        std::vector<uint32_t> keys;
        pictureUsageList().usageKeys(keys);
        return keys;
    }
    PictureUsageRecord entry(uint32_t key) {
        PictureUsageRecord r;
        EXPECT_EQ(pictureUsageList().copyUsageRecord(key, r), 0);
        return r;
    }
    // Counts records of kind alert and passes over errors, which the test of the long path counts
    // by itself.
    int countAlerts(int32_t message) {
        int n = 0;
        for (const AlertRecord& a : AlertLog()) n += a.kind == AlertKind::alert && a.message == message;
        return n;
    }

    // Members are built from top to bottom and destroyed in reverse, so raster_ is ready before
    // the document and outlives it.
    RasterRunScope raster_;
    UsageDocument doc_{2};
    TempFolder folder_;
    PictureFiles files_;
    uint16_t removed_ = 0;
};

// One key is passed and one path is answered. Picture b is found by its name in the folder chosen
// for a, and is relinked because the alert about the others is answered with 1.
TEST_F(PictureUsageUpdateTest, AMissingPictureIsRelinkedAndTheOthersOfItsFolderAreFoundAfterAsking) {
    const std::string a = folder_.pathOf("old/a.tif"), b = folder_.pathOf("old/b.tif");
    makeTiff(a, "8x6");
    makeTiff(b, "8x6");
    ItemObject* boxA = put(a);
    ItemObject* boxB = put(b);
    // Both pictures move to another folder.
    const std::string movedA = folder_.pathOf("new/a.tif"), movedB = folder_.pathOf("new/b.tif");
    std::filesystem::create_directories(folder_.pathOf("new"));
    std::filesystem::rename(a, movedA);
    std::filesystem::rename(b, movedB);
    const std::vector<uint32_t> keys = collect(kUsageAll);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(entry(keys[0]).status, kLinkMissing);

    // The state of b is copied before the run, as the checks below ask which of its values
    // changed.
    const PictureUsageRecord listedB = entry(keys[1]);
    const uint32_t timeB = record(boxB).modificationTime, typeB = record(boxB).fileType;
    const FixedRect boundsB = record(boxB).bounds;
    locatorAnswers = {movedA};
    updatePictureUsage(true, 0, {keys[0]});
    // The dialog came up for a alone; b was found without one.
    EXPECT_EQ(locatorAsked, (std::vector<std::string>{a}));
    // The found one's record: a new place, the rest as it was.
    EXPECT_EQ(record(boxB).modificationTime, timeB);
    EXPECT_EQ(record(boxB).fileType, typeB);
    EXPECT_EQ(std::memcmp(&record(boxB).bounds, &boundsB, sizeof boundsB), 0);
    // Volume and folder are 0 after relinking, and the full path tells where the file is.
    EXPECT_EQ(record(boxB).volumeRef, 0);
    EXPECT_EQ(record(boxB).directoryId, 0u);
    const PictureUsageRecord nowB = entry(keys[1]);
    EXPECT_EQ(nowB.modificationDate, listedB.modificationDate);
    EXPECT_EQ(nowB.fileType, listedB.fileType);
    EXPECT_EQ(nowB.pageKey, listedB.pageKey);
    EXPECT_EQ(nowB.pageLabel, listedB.pageLabel);
    EXPECT_EQ(nowB.box, listedB.box);
    EXPECT_EQ(nowB.moduleId, 0u);
    // The entry of a box has no path even when its picture is linked. The path stands in the box's
    // file record.
    EXPECT_EQ(nowB.path, "");
    EXPECT_EQ(countAlerts(kMessageOthersFound), 1);
    // Both boxes read their files from the new folder, and the list says they are there.
    EXPECT_EQ(std::string(record(boxA).path), movedA);
    EXPECT_EQ(std::string(record(boxB).path), movedB);
    EXPECT_EQ(entry(keys[0]).status, kLinkInOrder);
    EXPECT_EQ(entry(keys[1]).status, kLinkInOrder);
    // The status is asked of the boxes directly as well, so the stored entries are checked against
    // what the files now say.
    EXPECT_EQ(pictureLinkStatus(boxA, false), kLinkInOrder);
    EXPECT_EQ(pictureLinkStatus(boxB, false), kLinkInOrder);
    EXPECT_TRUE(removedKeys.empty());
}

TEST_F(PictureUsageUpdateTest, DecliningTheOthersLeavesThemAndCancellingTheDialogEndsTheRun) {
    const std::string a = folder_.pathOf("old/a.tif"), b = folder_.pathOf("old/b.tif");
    makeTiff(a, "8x6");
    makeTiff(b, "8x6");
    ItemObject* boxA = put(a);
    ItemObject* boxB = put(b);
    std::filesystem::create_directories(folder_.pathOf("new"));
    std::filesystem::rename(a, folder_.pathOf("new/a.tif"));
    std::filesystem::rename(b, folder_.pathOf("new/b.tif"));
    const std::vector<uint32_t> keys = collect(kUsageProblems);
    ASSERT_EQ(keys.size(), 2u);
    AlertSetResponder([](const AlertRecord&) { return int16_t(2); });
    locatorAnswers = {folder_.pathOf("new/a.tif")};
    updatePictureUsage(false, 0, {keys[0]});
    // Declining concerns the other pictures. The file chosen for a is still taken over.
    EXPECT_EQ(std::string(record(boxA).path), folder_.pathOf("new/a.tif"));
    EXPECT_EQ(std::string(record(boxB).path), b);
    EXPECT_EQ(entry(keys[1]).status, kLinkMissing);

    // Cancelled: the run stops before the second key, which stays as it was.
    locatorAsked.clear();
    locatorAnswers = {""};
    // The key that gets cancelled stands first, so that another key is still to come when the run
    // ends.
    updatePictureUsage(false, 0, {keys[1], keys[0]});
    EXPECT_EQ(locatorAsked.size(), 1u);
    EXPECT_EQ(std::string(record(boxB).path), b);
    // Without a dialog at all (the model alone), nothing is relinked either.
    setPictureFileLocator(nullptr);
    updatePictureUsage(false, 0, {keys[1]});
    EXPECT_EQ(std::string(record(boxB).path), b);
}

TEST_F(PictureUsageUpdateTest, DecliningTheOthersHoldsForTheWholeRun) {
    // Three pictures move together; the user relinks two of them by hand and declines
    // the others the first time he is asked.
    std::vector<std::string> old, moved;
    std::vector<ItemObject*> boxes;
    std::filesystem::create_directories(folder_.pathOf("new"));
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        old.push_back(folder_.pathOf(std::string("old/") + name));
        moved.push_back(folder_.pathOf(std::string("new/") + name));
        makeTiff(old.back(), "8x6");
        boxes.push_back(put(old.back()));
        // The file is moved after its box has imported it, since the import needs it in its old
        // place.
        std::filesystem::rename(old.back(), moved.back());
    }
    const std::vector<uint32_t> keys = collect(kUsageAll);
    ASSERT_EQ(keys.size(), 3u);
    AlertSetResponder([](const AlertRecord&) { return int16_t(2); });
    // Two answers are needed: as the others are declined after a, picture b is asked for through
    // its own key.
    locatorAnswers = {moved[0], moved[1]};
    updatePictureUsage(true, 0, {keys[0], keys[1]});
    // Relinking b would be a second occasion to offer c. One alert in total shows that the first
    // refusal is remembered within the run.
    EXPECT_EQ(countAlerts(kMessageOthersFound), 1);
    EXPECT_EQ(std::string(record(boxes[0]).path), moved[0]);
    EXPECT_EQ(std::string(record(boxes[1]).path), moved[1]);
    EXPECT_EQ(std::string(record(boxes[2]).path), old[2]);
    EXPECT_EQ(entry(keys[2]).status, kLinkMissing);
}

TEST_F(PictureUsageUpdateTest, AChosenPathTooLongForTheRecordLeavesTheEntryAsItWas) {
    const std::string a = folder_.pathOf("a.tif");
    makeTiff(a, "8x6");
    ItemObject* box = put(a);
    // Copied by value, because record() refers to the live record that the run could change.
    struct {
        int16_t volumeRef;
        uint32_t directoryId, fileType, modificationTime;
    } const before{record(box).volumeRef, record(box).directoryId, record(box).fileType,
                   record(box).modificationTime};
    // A real file whose path is longer than 256 characters.
    std::string deep = folder_.pathOf("");
    while (deep.size() <= 256) deep += "/" + std::string(60, 'd');
    // Each round adds 61 characters, a slash and 60 letters, until the folder alone is longer than
    // 256. The length comes from many short components because file systems commonly limit a
    // single name to 255 bytes.
    const std::string chosen = deep + "/a.tif";
    makeTiff(chosen, "8x6");
    std::filesystem::remove(a);
    const std::vector<uint32_t> keys = collect(kUsageAll);
    ASSERT_EQ(keys.size(), 1u);
    const PictureUsageRecord listed = entry(keys[0]);
    ASSERT_EQ(listed.status, kLinkMissing);
    locatorAnswers = {chosen};
    updatePictureUsage(true, 0, keys);
    int errors = 0;
    for (const AlertRecord& r : AlertLog()) errors += r.kind == AlertKind::error;
    // The refusal is reported once, as an error and not as a question.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(std::string(record(box).path), a);
    // No field may be taken over from the chosen file: a new volume or folder beside the old path
    // would leave a record that names neither file.
    EXPECT_EQ(record(box).volumeRef, before.volumeRef);
    EXPECT_EQ(record(box).directoryId, before.directoryId);
    EXPECT_EQ(record(box).fileType, before.fileType);
    EXPECT_EQ(record(box).modificationTime, before.modificationTime);
    const PictureUsageRecord after = entry(keys[0]);
    EXPECT_EQ(after.status, kLinkMissing);
    EXPECT_EQ(after.folderId, listed.folderId);
    EXPECT_EQ(after.volume, listed.volume);
    EXPECT_EQ(after.modificationDate, listed.modificationDate);
    EXPECT_EQ(after.fileType, listed.fileType);
    EXPECT_EQ(after.path, listed.path);
    // Pointed at it directly, the boxes are not relinked to a cut path either.
    EXPECT_EQ(relinkBoxesOnPage(*doc_.layout, 1, before.volumeRef, before.directoryId, a, 0, 0,
                                std::string(size_t(kPicturePathBytes), 'p'), kTiffFileType),
              0);
    EXPECT_EQ(std::string(record(box).path), a);
}

TEST_F(PictureUsageUpdateTest, ModifiedPicturesAreReadAgainAndLeaveAListOfProblems) {
    const std::string a = folder_.pathOf("a.tif");
    makeTiff(a, "8x6");
    ItemObject* box = put(a);
    // Setting the record back by 60 seconds makes the times differ at once. Two files written
    // within the same second could otherwise look equal.
    record(box).modificationTime -= 60;
    makeTiff(a, "16x12");
    std::vector<uint32_t> keys = collect(kUsageProblems);
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(entry(keys[0]).status, kLinkModified);
    // Asked once (a single user) and confirmed: read again, and the entry leaves the list.
    updatePictureUsage(false, 0, keys);
    EXPECT_EQ(countAlerts(kMessageUpdateSingle), 1);
    // Bounds are fixed-point numbers with 16 fraction bits, so a width of 16 is stored as 16 <<
    // 16, or 1048576. The file was 8 wide when imported, so this value proves that it was read
    // again.
    EXPECT_EQ(record(box).bounds.right - record(box).bounds.left, 16 << 16);
    // With false as first argument the list holds problems, so an entry that is in order again is
    // removed and its key announced.
    EXPECT_EQ(removedKeys, keys);
    EXPECT_EQ(pictureUsageList().usageCount(), 0);

    // Shown with all pictures and without asking: the entry stays, in order.
    record(box).modificationTime -= 60;
    makeTiff(a, "24x12");
    // The first run emptied the list, so the picture has to be collected again. The log is then
    // cleared to keep the earlier question out of the count.
    keys = collect(kUsageAll);
    AlertLogClear();
    AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    updatePictureUsage(true, kUpdateDoNotAsk, keys);
    // Both forms of the question are summed, so neither may have been asked.
    EXPECT_EQ(countAlerts(kMessageUpdateShared) + countAlerts(kMessageUpdateSingle), 0);
    EXPECT_EQ(record(box).bounds.right - record(box).bounds.left, 24 << 16);
    EXPECT_EQ(entry(keys[0]).status, kLinkInOrder);
    EXPECT_EQ(pictureUsageList().usageCount(), 1);
}

TEST_F(PictureUsageUpdateTest, AVetoKeepsTheFreshStatusAndAnUnreadableFileBecomesWrongType) {
    const std::string a = folder_.pathOf("a.tif"), b = folder_.pathOf("b.tif");
    makeTiff(a, "8x6");
    makeTiff(b, "8x6");
    ItemObject* boxA = put(a);
    ItemObject* boxB = put(b);
    record(boxA).modificationTime -= 60;
    record(boxB).modificationTime -= 60;
    std::vector<uint32_t> keys = collect(kUsageAll);
    ASSERT_EQ(keys.size(), 2u);
    vetoedPictureBox = ObjectRefOf(boxA);
    uint16_t veto = 0;
    ASSERT_EQ(registerHookHandler(kHookMayUpdatePicture, vetoPictureBox, kHookModeInTurn, 500, &veto), 0);
    // A module keeps box a from its update: the entry keeps its status, and the veto is
    // no error.
    updatePictureUsage(true, 0, {keys[0]});
    unregisterHookHandler(kHookMayUpdatePicture, veto);
    // The file was not read again, so the entry still says modified.
    EXPECT_EQ(entry(keys[0]).status, kLinkModified);
    EXPECT_EQ(lastPictureError(), 0);
    // Box b's file is no picture now: it cannot be read, and its box keeps its picture.
    std::filesystem::remove(b);
    PictureFiles::writeNoPicture(b);
    const uint32_t modified = record(boxB).modificationTime;
    // The entry was collected as modified, before the file was replaced. The wrong type is
    // therefore found by the run itself.
    updatePictureUsage(true, 0, {keys[1]});
    EXPECT_EQ(entry(keys[1]).status, kLinkWrongFileType);
    // The record keeps the time set back by 60 seconds: a failed read must not mark the picture as
    // current.
    EXPECT_EQ(record(boxB).modificationTime, modified);
}

TEST_F(PictureUsageUpdateTest, AStoredNameLooksForNoFileOutsideTheChosenFolder) {
    // Box b's stored path ends in a component that names no file of its own.
    const std::string a = folder_.pathOf("old/a.tif");
    makeTiff(a, "8x6");
    ItemObject* boxA = put(a);
    ItemObject* boxB = put(a);
    // The last component is "..". Looked up in the chosen folder it gives new/.., which exists but
    // is the parent folder and no picture.
    record(boxB).setPath(folder_.pathOf("old/..").c_str());
    std::filesystem::create_directories(folder_.pathOf("new"));
    std::filesystem::rename(a, folder_.pathOf("new/a.tif"));
    const std::vector<uint32_t> keys = collect(kUsageAll);
    ASSERT_EQ(keys.size(), 2u);
    locatorAnswers = {folder_.pathOf("new/a.tif")};
    updatePictureUsage(true, 0, {keys[0]});
    EXPECT_EQ(std::string(record(boxA).path), folder_.pathOf("new/a.tif"));
    EXPECT_EQ(std::string(record(boxB).path), folder_.pathOf("old/.."));
    // Nothing else was found in the folder, so there is nothing to ask about.
    EXPECT_EQ(countAlerts(kMessageOthersFound), 0);
}

TEST_F(PictureUsageUpdateTest, AModuleThatFindsItsMissingPictureIsNeverShownTheDialog) {
    const FourCharCode owner = fourCC("TSTm");
    moduleTable().add(owner, kModuleApiLevel);
    const std::string found = folder_.pathOf("found/m.tif");
    makeTiff(found, "8x6");
    uint32_t foundTime = 0;
    {
        int64_t seconds = 0;
        ASSERT_EQ(FileModificationTime(found.c_str(), &seconds), noErr);
        // File times count from 1970 and picture records from 1904, so the difference is added
        // before the two can be compared.
        foundTime = uint32_t(seconds + kSecondsFrom1904To1970);
    }
    ModulePictureRecord r{};
    r.key = 77;
    // Equal to the time of the found file, so the modified status at the end does not come from a
    // differing date.
    r.modificationDate = foundTime;
    r.pageKey = 1;
    r.status = kLinkMissing;
    // Derived from the code under which the message handler is registered below, so that requests
    // about this record reach answerModuleMessage.
    r.moduleId = moduleIdOfCode(owner);
    r.fileType = kTiffFileType;
    std::strncpy(r.path, "/gone/m.tif", sizeof r.path - 1);
    modulePictures = {r};
    moduleFinds = found;
    moduleRequests.clear();
    uint16_t pictures = 0, message = 0;
    ASSERT_EQ(registerHookHandler(kHookModulePictures, handModulePictures, kHookModeInTurn, 500, &pictures), 0);
    ASSERT_EQ(registerCodeHandler(owner, kMessageModulePicture, answerModuleMessage, kHookModeInTurn, 500, &message,
                                  nullptr), 0);
    const std::vector<uint32_t> keys = collect(kUsageAll);
    ASSERT_EQ(keys.size(), 1u);
    updatePictureUsage(true, 0, keys);
    unregisterHookHandler(kMessageModulePicture, message);
    unregisterHookHandler(kHookModulePictures, pictures);
    EXPECT_TRUE(locatorAsked.empty());
    // The module is first asked to find the file and is told of the update afterwards. Its answer
    // to the first request is what makes the dialog unnecessary.
    EXPECT_EQ(moduleRequests, (std::vector<uint8_t>{kRequestFindFile, kRequestPictureUpdated}));
    // Its path changed, so the entry is to be read again by its module.
    EXPECT_EQ(entry(keys[0]).path, found);
    EXPECT_EQ(entry(keys[0]).status, kLinkModified);
    // SetUp does not reset these two, so the test empties them itself.
    modulePictures.clear();
    moduleFinds.clear();
}

TEST_F(PictureUsageUpdateTest, TheEntryRefusesAMissingHandleAndRunsOnTheKeysItHolds) {
    EXPECT_EQ(apiUpdatePictureUsage(true, 0, nullptr), kApiMissingArgument1);
    // A disposed handle is not null but holds nothing, and is refused with the same code as a null
    // one.
    const Handle gone = HandleNew(4);
    HandleDispose(gone);
    EXPECT_EQ(apiUpdatePictureUsage(true, 0, gone), kApiMissingArgument1);
    const std::string a = folder_.pathOf("a.tif");
    makeTiff(a, "8x6");
    ItemObject* box = put(a);
    record(box).modificationTime -= 60;
    const std::vector<uint32_t> keys = collect(kUsageAll);
    // Four bytes make room for exactly one key; no count is passed, so the handle's size has to
    // tell how many there are.
    const Handle h = HandleNew(4);
    HandleAs<uint32_t>(h)[0] = keys[0];
    EXPECT_EQ(apiUpdatePictureUsage(true, kUpdateDoNotAsk, h), 0);
    EXPECT_EQ(entry(keys[0]).status, kLinkInOrder);
    // The call leaves the handle with its caller, who disposes of it.
    HandleDispose(h);
}

}  // namespace
