/*
 * Tests the list of pictures a document uses: collecting it from boxes and from records a hook
 * handler supplies, sorting it, storing and removing records by key, the api entries over it, and
 * relinking the boxes of a page. The list is one shared object reached through pictureUsageList(),
 * so the fixture empties it before and after each test. Hook handlers are plain functions that
 * receive a block, so the tests steer them through file-level variables that have to be set before
 * the collection runs. Keys count up from 1 and start again once the list is cleared, which lets
 * tests write expected keys as literals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/tests/usage_document.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/usage/picture_usage_list.h"
#include "toolbox/api_error.h"
#include "undo/undo_stack.h"

namespace {

// What the test module hands in on hook 563: its records and the count it claims.
std::vector<ModulePictureRecord> moduleRecords;
// Kept apart from moduleRecords.size() so that a test can claim more than it delivers, such as
// 1000 for a single record.
int32_t claimedCount = 0;
std::vector<uint32_t> announcedKeys;
uint32_t refusedKey = 0;

// The handle's size is set, not added to, and the copy starts at its first byte, so earlier
// content is overwritten. The claimed count goes into the block unchecked against the size, which
// is what the bounding test relies on.
int32_t appendModulePictures(void* block) {
    auto* b = static_cast<ModulePicturesBlock*>(block);
    const Handle h = Handle::fromRef(b->records);
    HandleSetSize(h, int32_t(moduleRecords.size() * sizeof(ModulePictureRecord)));
    // The handle is dereferenced after the resize, since a resize may move the memory. The empty
    // case is skipped because data() of an empty vector may be null, which memcpy does not accept
    // even for zero bytes.
    if (!moduleRecords.empty()) std::memcpy(*h, moduleRecords.data(), moduleRecords.size() * sizeof(ModulePictureRecord));
    b->count = claimedCount;
    return 0;
}

// The decision travels in the answer field, 1 to list the picture and 0 to leave it out. The
// return value is 0 either way and says nothing about the picture.
int32_t includeAllButOne(void* block) {
    auto* b = static_cast<IncludePictureBlock*>(block);
    b->answer = b->box == refusedKey ? 0 : 1;
    return 0;
}

int32_t noteAnnouncement(void* block) {
    announcedKeys.push_back(static_cast<UsageEntryChangedBlock*>(block)->key);
    return 0;
}

// Date and reference are derived from the key so that a test can recognise them in the list: key
// 501 gives date 1501 and reference 3507.
ModulePictureRecord moduleRecord(uint32_t key, int16_t pageKey, int16_t status, const char* path) {
    ModulePictureRecord r{};
    r.key = key;
    r.modificationDate = 1000 + key;
    r.pageKey = pageKey;
    r.status = status;
    r.moduleId = 0x54455354;
    r.fileType = 0x54494646;
    r.moduleReference = key * 7;
    std::strncpy(r.pageLabel, "", sizeof r.pageLabel);
    // One byte less than the field is copied; as the record starts zeroed, the last byte stays
    // zero and the path is terminated even when it is cut.
    std::strncpy(r.path, path, sizeof r.path - 1);
    return r;
}

// The test framework builds a new fixture object for each test, so doc_ is fresh every time. The
// usage list and the file-level variables live on between tests, which is why SetUp has to reset
// them.
class PictureUsageListTest : public ::testing::Test {
protected:
    void SetUp() override {
        layout_ = doc_.layout;
        moduleRecords.clear();
        claimedCount = 0;
        announcedKeys.clear();
        pictureUsageList().clearUsageList();
    }
    // Runs before doc_ is destroyed, so the shared list is not left with entries naming boxes of a
    // document that is gone.
    void TearDown() override { pictureUsageList().clearUsageList(); }
    // A picture box on a spread, with a pasted picture or without one.
    ItemObject* put(int spread, bool withPicture) {
        ItemObject* box = doc_.putBox(spread);
        if (withPicture) {
            // An ASSERT would not compile here, because it returns without a value and this
            // function returns a pointer.
            EXPECT_NE(pasteWhitePicture(box, 4, 4), nullptr);
        }
        return box;
    }
    // A picture box whose content reads its picture from a file at the path, in folder 40
    // of volume 3.
    ItemObject* putFiled(int spread, const char* path) {
        ItemObject* box = doc_.putFiled(spread, path, 0);
        // The relinking test passes the same volume 3 and folder 40 as the old place; both have to
        // agree with the record for a box to match.
        pictureContentOf(box)->fileRecord()->volumeRef = 3;
        pictureContentOf(box)->fileRecord()->directoryId = 40;
        return box;
    }
    // Keeps the order in which usageKeys gives the keys, so index 0 is the first entry of the
    // list.
    std::vector<PictureUsageRecord> records() {
        std::vector<uint32_t> keys;
        pictureUsageList().usageKeys(keys);
        std::vector<PictureUsageRecord> out(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(pictureUsageList().copyUsageRecord(keys[i], out[i]), 0);
        return out;
    }

    UsageDocument doc_{3};
    DocumentRecord* layout_ = nullptr;
};

// The counter is checked besides the count because a skipped box must not use up a key.
TEST_F(PictureUsageListTest, AnEmptyDocumentGivesAnEmptyListAndNoKeys) {
    put(1, false);  // a box without picture is no entry
    ASSERT_EQ(pictureUsageList().collectPictureUsage(*layout_, kUsageAll), 0);
    EXPECT_EQ(pictureUsageList().usageCount(), 0);
    EXPECT_EQ(pictureUsageList().keyCounter(), 0u);
}

// The boxes are put on spreads 2, 0 and 1, so the order of creation cannot pass for page order.
// The expected page keys are -1, 1, 1, 2, 2: within pages 1 and 2 the box stands before the module
// record.
TEST_F(PictureUsageListTest, BoxesAndModulePicturesAreListedByPageWithMasterPagesFirst) {
    ItemObject* onSecond = put(2, true);
    ItemObject* onMaster = put(0, true);
    ItemObject* onFirst = put(1, true);
    moduleRecords = {moduleRecord(500, 2, kLinkInOrder, "/pics/A.tif"), moduleRecord(501, 1, kLinkMissing, "")};
    claimedCount = 2;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookModulePictures, appendModulePictures, kHookModeInTurn, 500, &handle), 0);
    ASSERT_EQ(pictureUsageList().collectPictureUsage(*layout_, kUsageAll), 0);
    const std::vector<PictureUsageRecord> all = records();
    // Stops the test on a wrong size, since the checks below index up to all[4].
    ASSERT_EQ(all.size(), 5u);
    // Master page -1 first; the module records came last to first and keep that order
    // against boxes of the same page.
    EXPECT_EQ(all[0].box, ObjectRefOf(onMaster));
    EXPECT_EQ(all[0].pageKey, -1);
    EXPECT_EQ(all[0].pageLabel, "M1");
    EXPECT_EQ(all[1].box, ObjectRefOf(onFirst));
    EXPECT_EQ(all[1].pageLabel, "1");
    // A pasted picture has no file behind it, so its entry is not linked and has an empty path.
    EXPECT_EQ(all[1].status, kLinkNotLinked);
    EXPECT_EQ(all[1].path, "");
    EXPECT_EQ(all[1].moduleId, 0u);
    // For a module's picture the box field carries the record's own key, and moduleId is set; the
    // entry of a real box above has moduleId 0.
    EXPECT_EQ(all[2].box, 501u);
    EXPECT_EQ(all[2].moduleId, 0x54455354u);
    EXPECT_EQ(all[2].moduleReference, 501u * 7);
    EXPECT_EQ(all[2].modificationDate, 1501u);
    EXPECT_EQ(all[2].fileType, 0x54494646u);
    EXPECT_EQ(all[2].status, kLinkMissing);
    EXPECT_EQ(all[3].box, ObjectRefOf(onSecond));
    EXPECT_EQ(all[3].pageKey, 2);
    EXPECT_EQ(all[4].box, 500u);
    EXPECT_EQ(all[4].path, "/pics/A.tif");

    // Only problem pictures: the module picture in order is left out.
    pictureUsageList().clearUsageList();
    ASSERT_EQ(pictureUsageList().collectPictureUsage(*layout_, kUsageProblems), 0);
    // The three pasted pictures count as problems although nothing is missing, and with the
    // missing module record they make four. The key counter also stands at four, so the picture
    // left out took no key and clearing restarted the count.
    EXPECT_EQ(pictureUsageList().usageCount(), 4);
    EXPECT_EQ(pictureUsageList().keyCounter(), 4u);

    // Mode 2 asks hook 802 of boxes and module records alike.
    pictureUsageList().clearUsageList();
    refusedKey = ObjectRefOf(onFirst);
    uint16_t asked = 0;
    ASSERT_EQ(registerHookHandler(kHookIncludePicture, includeAllButOne, kHookModeInTurn, 500, &asked), 0);
    ASSERT_EQ(pictureUsageList().collectPictureUsage(*layout_, kUsageAsked), 0);
    // The module handler is still registered, so there are five candidates again, less the refused
    // box.
    EXPECT_EQ(pictureUsageList().usageCount(), 4);
    for (const PictureUsageRecord& r : records()) EXPECT_NE(r.box, refusedKey);

    // Mode 3 collects nothing.
    pictureUsageList().clearUsageList();
    // The mode is a valid one: the call succeeds with an empty list even though boxes and module
    // records are there.
    ASSERT_EQ(pictureUsageList().collectPictureUsage(*layout_, kUsageNone), 0);
    EXPECT_EQ(pictureUsageList().usageCount(), 0);
    // The fixture does not remove handlers. One left registered would go on supplying its records
    // to the collections of later tests.
    unregisterHookHandler(kHookIncludePicture, asked);
    unregisterHookHandler(kHookModulePictures, handle);
}

// The handle holds one record while the count says 1000. One entry must come out, so the number
// read is bounded by the handle's size as well as by the count.
TEST_F(PictureUsageListTest, AModuleCountBeyondItsHandleIsBoundedAndTextsStayInTheirFields) {
    ModulePictureRecord r = moduleRecord(9, 1, kLinkMissing, "");
    // Without a terminating zero, reading the field as a plain C string would run on into the
    // bytes behind it.
    std::memset(r.pageLabel, 'L', sizeof r.pageLabel);  // no zero in the field
    std::memset(r.path, 'p', sizeof r.path);
    moduleRecords = {r};
    claimedCount = 1000;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookModulePictures, appendModulePictures, kHookModeInTurn, 500, &handle), 0);
    ASSERT_EQ(pictureUsageList().collectPictureUsage(*layout_, kUsageAll), 0);
    unregisterHookHandler(kHookModulePictures, handle);
    const std::vector<PictureUsageRecord> all = records();
    ASSERT_EQ(all.size(), 1u);
    // The texts are cut to 63 and 259 characters. The info block below has to give the same
    // lengths back, which shows that its own fixed fields end in a zero.
    EXPECT_EQ(all[0].pageLabel, std::string(63, 'L'));
    EXPECT_EQ(all[0].path, std::string(259, 'p'));
    PictureUsageInfo info{};
    usageRecordToInfo(all[0], info);
    EXPECT_EQ(std::string(info.pageLabel), std::string(63, 'L'));
    EXPECT_EQ(std::string(info.path), std::string(259, 'p'));
}

// Without the offset of 2001 the keys read 5, -1, 3, 3, -2, 3. Sorted, that is -2, -1, 3, 3, 3, 5,
// and the three equal keys keep their given order 2, 3, 5, so 2001 + 3 ties with a plain 3.
TEST_F(PictureUsageListTest, SortingIgnoresTheSectionOffsetAndKeepsEqualKeysInOrder) {
    struct Case { int16_t key; int16_t word; };
    const std::vector<Case> given = {{2001 + 5, 0}, {-2001 - 1, 0}, {3, 0}, {3, 0}, {-2, 0}, {2001 + 3, 0}};
    std::vector<PictureUsageEntry> entries;
    for (size_t i = 0; i < given.size(); ++i) {
        PictureUsageEntry e;
        e.pageKey = given[i].key;
        e.pageWord = given[i].word;
        // The box field holds the index in the given list, so the sorted result can be read as a
        // permutation.
        e.box = uint32_t(i);
        entries.push_back(e);
    }
    sortUsageEntries(entries);
    std::vector<uint32_t> order;
    for (const PictureUsageEntry& e : entries) order.push_back(e.box);
    EXPECT_EQ(order, (std::vector<uint32_t>{4, 1, 2, 3, 5, 0}));
    // With the first flag set the third argument is used and moved by 2001, so 5 becomes 2006.
    // Without it the fourth is taken as it stands. The second flag makes the result negative.
    EXPECT_EQ(usagePageKey(true, false, 5, 9), 2006);
    EXPECT_EQ(usagePageKey(true, true, 5, 9), -2006);
    EXPECT_EQ(usagePageKey(false, true, 5, 9), -9);
}

TEST_F(PictureUsageListTest, RecordsAreStoredAnnouncedRemovedAndComparedByPath) {
    PictureUsageList& list = pictureUsageList();
    PictureUsageEntry a;
    a.path = "/Pics/Photo.TIF";
    a.modificationDate = 10;
    PictureUsageEntry b = a;
    b.path = "/pics/photo.tif";
    PictureUsageEntry c = a;
    c.path = "/pics/other.tif";
    const uint32_t ka = list.addModulePictureRecord(a);
    const uint32_t kb = list.addModulePictureRecord(b);
    const uint32_t kc = list.addModulePictureRecord(c);
    EXPECT_EQ(ka, 1u);
    EXPECT_EQ(kc, 3u);
    // The paths of a and b differ in letter case alone and count as one picture, while c has no
    // partner.
    EXPECT_TRUE(list.isPictureSharedByOthers(ka));
    EXPECT_FALSE(list.isPictureSharedByOthers(kc));

    // Marking works on a map from usage key to flag bits; the three keys start at 0 so that a bit
    // set by the call stands out.
    std::map<uint32_t, uint16_t> flags = {{ka, 0}, {kb, 0}, {kc, 0}};
    PictureUsageRecord changed;
    ASSERT_EQ(list.copyUsageRecord(kb, changed), 0);
    changed.modificationDate = 11;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookUsageEntryChanged, noteAnnouncement, kHookModeInTurn, 500, &handle), 0);
    ASSERT_EQ(list.storeUsageRecord(kb, changed), 0);
    // An unknown key is refused with -50 and announces nothing: announcedKeys must hold kb alone.
    EXPECT_EQ(list.storeUsageRecord(99, changed), -50);
    unregisterHookHandler(kHookUsageEntryChanged, handle);
    EXPECT_EQ(announcedKeys, (std::vector<uint32_t>{kb}));
    PictureUsageRecord first;
    ASSERT_EQ(list.copyUsageRecord(ka, first), 0);
    // The path of b still matches, but its stored date is now 11 against 10 in the record looked
    // for. The entry the record was copied from is marked as well.
    list.markEntriesUsingPicture(first, 0x1, flags);  // dates compared: b no longer matches
    EXPECT_EQ(flags[ka], 0x1);
    EXPECT_EQ(flags[kb], 0);
    EXPECT_EQ(flags[kc], 0);

    EXPECT_EQ(list.removeUsageRecord(ka), 0);
    EXPECT_EQ(list.removeUsageRecord(ka), -50);
    EXPECT_EQ(list.copyUsageRecord(ka, first), -50);
    EXPECT_EQ(list.findUsageRecord(ka), nullptr);
    list.clearUsageList();
    // Three keys had been given out, so without the restart this would be 4.
    EXPECT_EQ(list.addModulePictureRecord(a), 1u);
}

TEST_F(PictureUsageListTest, TheEntriesCheckEachArgumentAndAnswerTheList) {
    ItemObject* box = put(1, true);
    ItemObject* master = put(0, true);
    // This item is never put into the document, so the test owns it and deletes it at the end.
    ItemObject* text = static_cast<ItemObject*>(newItemOfKind(kItemTextBox));
    PictureUsageInfo info{};
    int32_t count = -1;
    // Starts with 4 bytes so that the later change to size 0 can be seen.
    const Handle keys = HandleNew(4);
    const Handle emptied = HandleNew(4);
    HandleDispose(emptied);  // its master pointer is empty now
    struct Case {
        const char* what;
        // One signature serves every row, so most lambdas ignore most parameters. They capture
        // nothing, which is what lets them convert to a plain function pointer.
        int32_t (*call)(ItemObject*, ItemObject*, PictureUsageInfo*, int32_t*, Handle, Handle);
        int32_t code;
    };
    const Case cases[] = {
        {"info: null out", [](ItemObject*, ItemObject*, PictureUsageInfo*, int32_t*, Handle, Handle) { return apiGetPictureUsageInfo(1, nullptr); }, 5},
        {"info: unknown key", [](ItemObject*, ItemObject*, PictureUsageInfo* i, int32_t*, Handle, Handle) { return apiGetPictureUsageInfo(77, i); }, 4},
        {"count: null out", [](ItemObject*, ItemObject*, PictureUsageInfo*, int32_t*, Handle, Handle) { return apiPictureUsageCount(nullptr); }, 2},
        {"keys: null handle", [](ItemObject*, ItemObject*, PictureUsageInfo*, int32_t*, Handle, Handle) { return apiPictureUsageKeys(nullptr); }, 4},
        {"keys: disposed handle", [](ItemObject*, ItemObject*, PictureUsageInfo*, int32_t*, Handle, Handle e) { return apiPictureUsageKeys(e); }, 4},
        {"add: null box", [](ItemObject*, ItemObject*, PictureUsageInfo*, int32_t*, Handle, Handle) { return apiAddPictureUsage(nullptr, 0); }, 4},
        {"add: a text box", [](ItemObject*, ItemObject* t, PictureUsageInfo*, int32_t*, Handle, Handle) { return apiAddPictureUsage(t, 0); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(box, text, &info, &count, keys, emptied), c.code);
        // A refusal is reported twice, as the return value and as the last error code, and the two
        // must agree.
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    EXPECT_EQ(pictureUsageList().usageCount(), 0);

    // An empty list gives no keys, and the handle becomes empty.
    ASSERT_EQ(apiPictureUsageKeys(keys), 0);
    EXPECT_EQ(HandleSize(keys), 0);
    // The call succeeded and still leaves the handle as the last error object.
    EXPECT_EQ(lastErrorObject(), keys.ref());

    ASSERT_EQ(apiAddPictureUsage(box, kLinkModified), 0);
    ASSERT_EQ(apiAddPictureUsage(master, kLinkMissing), 0);
    ASSERT_EQ(apiPictureUsageCount(&count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(apiPictureUsageKeys(keys), 0);
    // Two keys of four bytes each; the size is asserted before the elements are read.
    ASSERT_EQ(HandleSize(keys), 8);
    // Added entries keep the order of adding: key 1 is the box on page 1 and key 2 the one on
    // master page -1, which a collection would put first.
    EXPECT_EQ(HandleAs<uint32_t>(keys)[0], 1u);
    EXPECT_EQ(HandleAs<uint32_t>(keys)[1], 2u);
    ASSERT_EQ(apiGetPictureUsageInfo(2, &info), 0);
    EXPECT_EQ(info.box, ObjectRefOf(master));
    EXPECT_EQ(info.pageKey, -1);
    EXPECT_EQ(info.status, kLinkMissing);
    EXPECT_EQ(std::string(info.pageLabel), "M1");
    ASSERT_EQ(apiGetPictureUsageInfo(1, &info), 0);
    EXPECT_EQ(info.pageKey, 1);
    // The status is the one passed to apiAddPictureUsage. Collecting such a pasted picture gives
    // kLinkNotLinked instead.
    EXPECT_EQ(info.status, kLinkModified);
    HandleDispose(keys);
    delete text;
}

// After the page come the old volume, folder and path, then the new volume, folder, path and file
// type. The return value is the number of boxes changed.
TEST_F(PictureUsageListTest, RelinkingPointsTheBoxesOfTheOldFileOnThePageAtTheNewOne) {
    ItemObject* a = putFiled(1, "/old/Photo.tif");
    ItemObject* b = putFiled(1, "/old/other.tif");
    ItemObject* elsewhere = putFiled(2, "/old/photo.TIF");
    // The old name matches ignoring case; a box of another file or another page stays.
    EXPECT_EQ(relinkBoxesOnPage(*layout_, 1, 3, 40, "/old/photo.tif", 0, 0, "/new/photo.tif", 0x54494646), 1);
    const PictureFileRecord* ra = pictureContentOf(a)->fileRecord();
    EXPECT_EQ(std::string(ra->path), "/new/photo.tif");
    EXPECT_EQ(ra->volumeRef, 0);
    EXPECT_EQ(ra->directoryId, 0u);
    EXPECT_EQ(ra->fileType, 0x54494646u);
    EXPECT_EQ(std::string(pictureContentOf(b)->fileRecord()->path), "/old/other.tif");
    EXPECT_EQ(std::string(pictureContentOf(elsewhere)->fileRecord()->path), "/old/photo.TIF");
    // A folder that differs is another file; pages beyond the table are none.
    EXPECT_EQ(relinkBoxesOnPage(*layout_, 1, 3, 41, "/old/other.tif", 0, 0, "/x", 0), 0);
    EXPECT_EQ(relinkBoxesOnPage(*layout_, 9, 3, 40, "/old/other.tif", 0, 0, "/x", 0), 0);
    EXPECT_EQ(relinkBoxesOnPage(*layout_, -1, 3, 40, "/old/other.tif", 0, 0, "/x", 0), 0);
    // The first byte carries the length, here 14 for /old/other.tif. The slash behind it is no hex
    // digit, so it ends the escape.
    const uint8_t oldName[] = "\x0e/old/other.tif";
    const uint8_t newName[] = "\x0c/new/b2.tif";
    // Box b can still be matched by its old place because the refused calls above left its record
    // untouched.
    EXPECT_EQ(relinkBoxesOnPageByPath(*layout_, 1, 3, 40, oldName, 5, 6, newName, 0), 1);
    EXPECT_EQ(std::string(pictureContentOf(b)->fileRecord()->path), "/new/b2.tif");
    EXPECT_EQ(pictureContentOf(b)->fileRecord()->volumeRef, 5);
}

}  // namespace
