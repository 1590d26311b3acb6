/*
 * Asks picture boxes about their file type, bounds, identity, readiness and paths, and checks the
 * neutral answers for null items and empty boxes. A shared fixture builds each filled box as a
 * chain from item to content to a record in its picture file table, and the answers are followed
 * back to that record. The lists of module types and the hook bus are global, so the tests that
 * change them put them back before they end. The last test gives the bus a handler that supplies a
 * path by name when the picture's own data holds only the names.
 */
#include "pictures/boxes/picture_type_tests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "items/item_accessors.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "pictures/clip_source_state.h"
#include "pictures/embedded_paths.h"
#include "pictures/picture_registry.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_table.h"
#include "toolbox/tests/temp_file.h"

namespace {

// Owns the file table and one box without content for the tests. A filled box shares its record
// with the table by use count, so boxes and table have to agree on who still uses a record.
struct Boxes : ::testing::Test {
    PictureFileTable table{nullptr};
    std::unique_ptr<PictureBoxItem> empty = std::make_unique<PictureBoxItem>();
    // The locals of a test body are destroyed before TearDown runs, so the boxes made there have
    // given up their records by the time the table deletes what is left.
    void TearDown() override { deleteTableRecords(table); }

    // A box holding a picture whose record has the file type.
    std::unique_ptr<PictureBoxItem> boxOf(uint32_t type, const char* path = "/p/a.tif") {
        auto box = std::make_unique<PictureBoxItem>();
        auto content = std::make_unique<PictureContent>(nullptr, 1);
        // Four bytes stand for picture data in memory. With them the box counts as loaded even
        // when its path names no file; tests that need the file itself release them first.
        content->data = HandleNewClear(4);
        PictureFileRecord* record = table.addNewRecord(nullptr);
        record->fileType = type;
        record->bounds = {1, 2, 3, 4};
        record->modificationTime = 99;
        record->referenceKind = 1;
        record->setPath(path);
        // The content has to become a user before the first use is taken away. A record goes with
        // its last user, so the opposite order would leave the content with a deleted one.
        content->useFileRecord(record);
        table.removeUser(record, nullptr);  // the content's use alone remains
        setPictureContent(box.get(), std::move(content), true);
        return box;
    }
};

TEST_F(Boxes, EachTypeTestOnANullItemAnEmptyBoxAndEachKind) {
    // Both lists outlive this test, so the type added here is taken off again at the end. The
    // checks in between are EXPECTs, which don't leave the function, so the removal is reached
    // after a failed check too.
    moduleRasterTypes().push_back({bigEndianCode("JMOD"), 1});
    modulePictureTypes().push_back(bigEndianCode("JMOD"));
    struct Case {
        uint32_t type;
        bool eps, pdf, jvic, module;
        const char* why;
    };
    const Case cases[] = {
        {kEpsfFileType, true, false, false, false, "EPSF"},
        {kEpspFileType, true, false, false, false, "EPSP"},
        {kPdfFileType, false, true, false, false, "PDF "},
        {kJvicFileType, false, false, true, false, "JVIC"},
        {kTiffFileType, false, false, false, false, "TIFF"},
        {bigEndianCode("JMOD"), false, false, false, true, "a module's type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto box = boxOf(c.type);
        EXPECT_EQ(isEpsPicture(box.get()), c.eps);
        EXPECT_EQ(isPdfPicture(box.get()), c.pdf);
        EXPECT_EQ(isJvicPicture(box.get()), c.jvic);
        EXPECT_EQ(isModulePictureType(box.get()), c.module);
        EXPECT_EQ(pictureReadByModule(box.get()), c.module);
        EXPECT_EQ(pictureFileTypeOfItem(box.get()), c.type);
    }
    // Both elements need the same static type, or the braced list could not be deduced.
    for (ItemObject* none : {static_cast<ItemObject*>(nullptr), static_cast<ItemObject*>(empty.get())}) {
        SCOPED_TRACE(none ? "empty box" : "null item");
        EXPECT_FALSE(isEpsPicture(none));
        EXPECT_FALSE(isPdfPicture(none));
        EXPECT_FALSE(isJvicPicture(none));
        EXPECT_FALSE(isModulePictureType(none));
        EXPECT_FALSE(pictureReadByModule(none));
        EXPECT_EQ(pictureFileTypeOfItem(none), 0u);
        EXPECT_EQ(pictureModificationDate(none), 0u);
        EXPECT_EQ(pictureIdentityCode(none), 0);
        // The rectangle starts with nines, so the zeros expected next must have been written by
        // the call. The null output after it only has to be accepted.
        FixedRect r{9, 9, 9, 9};
        pictureBoundsOfItem(none, &r);
        EXPECT_EQ(r, (FixedRect{0, 0, 0, 0}));
        pictureBoundsOfItem(none, nullptr);
        EXPECT_EQ(requestPicturePath(none, "path", nullptr, nullptr, nullptr), -43);
    }
    // An empty box has no record to hold the type, so setting one leaves its answers as they were.
    setPictureFileTypeOfItem(empty.get(), kEpsfFileType);
    EXPECT_FALSE(isEpsPicture(empty.get()));
    moduleRasterTypes().pop_back();
    modulePictureTypes().pop_back();
}

TEST_F(Boxes, BoundsIdentityAndSharedFiles) {
    auto a = boxOf(kTiffFileType, "/Pictures/A.tif");
    FixedRect r{};
    pictureBoundsOfItem(a.get(), &r);
    EXPECT_EQ(r, (FixedRect{1, 2, 3, 4}));
    setPictureBoundsOfItem(a.get(), {5, 6, 7, 8});
    pictureBoundsOfItem(a.get(), &r);
    EXPECT_EQ(r, (FixedRect{5, 6, 7, 8}));
    EXPECT_EQ(pictureModificationDate(a.get()), 99u);
    // The identity code is the record's modification time, 99 from the fixture, and this is the
    // number the identity below has to carry.
    EXPECT_EQ(pictureIdentityCode(a.get()), 99);

    PictureIdentity identity;
    identity.identityByte = 1;
    identity.identityCode = 99;
    const char path[] = "/pictures/a.TIF";
    // sizeof counts the closing null, so the identity's path is 16 bytes: 15 characters and the
    // null.
    identity.path.assign(path, path + sizeof path);
    EXPECT_FALSE(pictureMatchesIdentity(a.get(), identity, true)) << "not valid";
    identity.valid = 1;
    EXPECT_TRUE(pictureMatchesIdentity(a.get(), identity, true)) << "case ignored";
    identity.identityCode = 100;
    EXPECT_FALSE(pictureMatchesIdentity(a.get(), identity, true));
    // The last argument decides whether the code has to match as well. With false the path alone
    // decides, so 100 against 99 no longer matters.
    EXPECT_TRUE(pictureMatchesIdentity(a.get(), identity, false));
    EXPECT_FALSE(pictureMatchesIdentity(empty.get(), identity, false));

    // The path differs from the first box's only in case and the time is 99 in both, so the two
    // count as one file until the time changes below.
    auto b = boxOf(kTiffFileType, "/pictures/a.tif");
    EXPECT_TRUE(picturesShareFile(a.get(), b.get(), true));
    pictureContentOf(b.get())->fileRecord()->modificationTime = 5;
    EXPECT_FALSE(picturesShareFile(a.get(), b.get(), true));
    EXPECT_TRUE(picturesShareFile(a.get(), b.get(), false));
    EXPECT_FALSE(picturesShareFile(a.get(), empty.get(), false));

    // A copied picture shares its record: one more user, and the record goes with the last.
    PictureFileRecord* record = pictureContentOf(a.get())->fileRecord();
    auto copy = std::make_unique<PictureBoxItem>();
    copyPictureContentInto(*copy, *a);
    EXPECT_EQ(pictureContentOf(copy.get())->fileRecord(), record);
    EXPECT_EQ(table.userCount(record), 2);
    // The id is saved while the record still exists. After the last user has gone the pointer can
    // no longer be read, and only a lookup by id can show that the record left the table.
    const int32_t id = record->id;
    a.reset();
    EXPECT_EQ(table.findRecordById(id), record);
    copy.reset();
    EXPECT_EQ(table.findRecordById(id), nullptr);
}

// The add-on entry answers the box's display colour information, and 0 for no box or an
// item of another kind.
TEST_F(Boxes, TheDisplayColourInfoEntryAnswersForPictureBoxesOnly) {
    EXPECT_EQ(apiPictureDisplayColourInfo(nullptr), 0);
    auto box = boxOf(kTiffFileType);
    EXPECT_EQ(apiPictureDisplayColourInfo(box.get()), pictureDisplayColourInfo(*box));
    EXPECT_EQ(apiPictureDisplayColourInfo(empty.get()), pictureDisplayColourInfo(*empty));
    TextBoxItem text;
    EXPECT_EQ(apiPictureDisplayColourInfo(&text), 0);
    apiPictureNoOperation();
}

// A picture that lives in its file alone is ready while the file opens as a regular file;
// one with data in memory is ready whatever its file; one with neither is not, and the
// display answer is always the loader's.
TEST_F(Boxes, APictureKeptInItsFileIsReadyWhileTheFileIsThere) {
    const std::string present = tempPath("ready.tif");
    {
        FILE* f = std::fopen(present.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Three bytes are no complete TIFF, but they are enough here: readiness depends on the
        // file opening, not on what it holds.
        std::fputs("II*", f);
        std::fclose(f);
    }
    const std::string folder = ::testing::TempDir();
    struct Case {
        std::string path;
        bool keepData;
        int32_t want;
        const char* why;
    };
    const Case cases[] = {
        {present, false, 0, "the file is there"},
        {present + ".gone", false, fnfErr, "the file is missing"},
        {folder, false, fnfErr, "a folder is no picture file"},
        {"", false, fnfErr, "no path"},
        {present + ".gone", true, 0, "data in memory need no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto box = boxOf(kTiffFileType, c.path.c_str());
        // Dropping the four bytes from the fixture leaves the file as the only source of the
        // picture, so the answer now depends on the path.
        if (!c.keepData) pictureContentOf(box.get())->releaseData();
        EXPECT_EQ(loadPictureData(box.get()), c.want);
        EXPECT_EQ(pictureDisplayColourInfo(*box), c.want);
    }
    auto bare = boxOf(kTiffFileType, present.c_str());
    pictureContentOf(bare.get())->releaseData();
    // With the record gone too, the content has no source at all and reports an error. An empty
    // box, by contrast, has no content to load and answers 0.
    pictureContentOf(bare.get())->useFileRecord(nullptr);
    EXPECT_EQ(loadPictureData(bare.get()), fnfErr) << "no data, block or file";
    EXPECT_EQ(loadPictureData(empty.get()), 0) << "nothing to load";
    EXPECT_EQ(loadPictureData(nullptr), 0);
    removeTempFile(present);
}

TEST_F(Boxes, RunaroundPathsAndModulePaths) {
    ContourSpec contour{};
    contour.type = 2;
    contour.flags = 0x0004;
    // The first auxiliary word is the reference of the runaround path. It still holds 1234 when
    // the type becomes 1 below, yet no path is returned then: the type decides whether the word
    // counts.
    contour.auxData[0] = 1234;
    setItemRunaroundContour(*empty, contour);
    EXPECT_FALSE(isRunaroundUnedited(empty.get()));
    EXPECT_EQ(runaroundPathOfItem(empty.get()).ref(), 1234u);
    contour.type = 1;
    setItemRunaroundContour(*empty, contour);
    EXPECT_TRUE(isRunaroundUnedited(empty.get()));
    EXPECT_FALSE(runaroundPathOfItem(empty.get()));
    EXPECT_FALSE(pictureBlockOfItem(empty.get()));
    // No module answers hook 311.
    auto box = boxOf(kTiffFileType);
    // The handle starts with an arbitrary reference, so the check below shows that a request
    // without an answer clears the output.
    Handle out = Handle::fromRef(7);
    EXPECT_EQ(requestPicturePath(box.get(), "Path 1", &out, nullptr, nullptr), -192);
    EXPECT_FALSE(out);
}

// The test module of hook 311: the records of the path "Outline" (a square of half the
// picture's width and height), for the name it was asked.
std::string askedPathName;
// Builds five records of 26 bytes, 130 in all, with numbers stored high byte first: a subpath
// header of 2 + 2 + 22 bytes, then four knots of 2 + 3 * 8.
std::vector<uint8_t> outlineRecords() {
    std::vector<uint8_t> r;
    auto be16 = [&](uint16_t v) { r.insert(r.end(), {uint8_t(v >> 8), uint8_t(v)}); };
    auto be32 = [&](uint32_t v) { r.insert(r.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
    be16(0);  // a closed subpath of four knots
    be16(4);
    r.insert(r.end(), 22, 0);
    // Coordinates are fractions of the picture with 24 bits after the point, so 1 << 24 would be
    // the full side and 1 << 23 is half of it.
    constexpr uint32_t kHalf = 1u << 23;
    for (auto [v, h] : {std::pair{0u, 0u}, {0u, kHalf}, {kHalf, kHalf}, {kHalf, 0u}}) {
        be16(2);
        // A knot holds three points: the control point before it, the knot itself and the one
        // after. Writing the same point three times makes straight edges, so the shape's bounds
        // are those of the square.
        for (int k = 0; k < 3; ++k) {
            be32(v);
            be32(h);
        }
    }
    return r;
}
// Reads and fills the hook's block by byte offset: the reference of the name at 12, the resulting
// handle at 16 and the answered mark at 30. The name is noted before it is tested, so a test can
// also see requests that were turned down.
int32_t answerOutline(void* block) {
    auto* b = static_cast<uint8_t*>(block);
    uint32_t nameRef = 0;
    std::memcpy(&nameRef, b + 12, 4);
    const char* name = static_cast<const char*>(ObjectFromRef(nameRef));
    askedPathName = name ? name : "";
    // The return value is 0 for a served and an unserved name alike. Only the byte at 30, left
    // untouched here, tells the caller that nobody answered.
    if (askedPathName != "Outline") return 0;
    const std::vector<uint8_t> records = outlineRecords();
    Handle h = HandleNew(int32_t(records.size()));
    std::memcpy(*h, records.data(), records.size());
    // The handle is passed on by its reference and is not disposed here, since the asker still has
    // to read the records.
    const uint32_t ref = h.ref();
    std::memcpy(b + 16, &ref, 4);
    b[30] = 1;  // answered, code 0
    return 0;
}

TEST_F(Boxes, APathThePicturesDataDoesNotHoldComesFromAModule) {
    auto box = boxOf(kEpsfFileType);
    // A path list of names alone (no resource block): "Outline", then "Other".
    ClipSourceState state;
    const char names[] = "Outline\0Other\0";
    // The literal has 14 bytes of its own and the compiler adds another null. Taking one off keeps
    // just the two names, each with its own null.
    state.pathList = HandleNew(sizeof names - 1);
    std::memcpy(*state.pathList, names, sizeof names - 1);
    state.pathCount = 2;
    state.pictureWidth = state.pictureHeight = 100 << 16;
    // Without a module nothing answers.
    EXPECT_EQ(embeddedPathShape(box.get(), 0, &state, 0), nullptr);
    // The bus is started only if it isn't running, and started remembers this, so that the end of
    // the test stops only a bus it started itself.
    const bool started = !hookBusUp();
    if (started) startHookBus();
    uint16_t handler = 0;
    ASSERT_EQ(registerHookHandler(kHookPicturePath, answerOutline, kHookModeInTurn, 500, &handler), 0);
    ShapeHandle shape = embeddedPathShape(box.get(), 0, &state, 0);
    EXPECT_EQ(askedPathName, "Outline");
    ASSERT_TRUE(shape);
    const FixedRect bounds = shapeHeader(shape)->bounds;
    // The square covers half of a picture 100 wide and high, in 16.16 fixed point: 0.5 * 100 = 50,
    // shifted by 16.
    EXPECT_EQ(bounds.right - bounds.left, 50 << 16);
    EXPECT_EQ(bounds.bottom - bounds.top, 50 << 16);
    // The shape belongs to the caller, who has to dispose it.
    HandleDispose(shape);
    // A name the module does not serve, and a box without a picture, give no path.
    EXPECT_EQ(embeddedPathShape(box.get(), 1, &state, 0), nullptr);
    EXPECT_EQ(askedPathName, "Other");
    // The name is cleared so that the next check can prove that a box without a picture does not
    // reach the module at all.
    askedPathName.clear();
    EXPECT_EQ(embeddedPathShape(empty.get(), 0, &state, 0), nullptr);
    EXPECT_TRUE(askedPathName.empty());
    // The handler is taken off while the bus is still up. If the bus was already running before
    // the test, it would otherwise go on calling answerOutline.
    unregisterHookHandler(kHookPicturePath, handler);
    if (started) stopHookBus();
    resetClipPathState(true, &state);
}

}  // namespace
