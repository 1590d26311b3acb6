/*
 * Tests how a picture file record is filled and refreshed from a file on disk. Each test writes
 * small TIFFs into a temporary folder, adds records to a table, runs a read, a refresh or an
 * import, then checks the channel names, resolution, path and status fields. The table, folder and
 * raster setup are shared through one fixture, and its teardown deletes the records. One test also
 * puts a handler on the hook bus and has to undo that itself, because the bus and the module type
 * list outlive the fixture.
 */
#include <gtest/gtest.h>
#include <filesystem>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/tests/raster_fixtures.h"
#include "toolbox/files.h"
#include "toolbox/tests/special_files.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// An RGB TIFF with three extra channels, the first an associated alpha channel.
std::vector<uint8_t> tiffWithExtraChannels() {
    // RGB uses three of the six samples, so three are extra. Tag 338 (ExtraSamples) holds one
    // SHORT for each of them: 1 for associated alpha, 0 for unspecified data. The tests therefore
    // expect four names, the default one and three numbered ones.
    StripTiff t;
    t.samples = 6;
    t.photometric = 2;
    t.strips = {std::vector<uint8_t>(8 * 6, 0x40)};
    TiffBuilder b;
    b.add(338, 3, {1, 0, 0});
    t.more = b.entries;
    return t.bytes();
}

// Returns void because ASSERT macros leave the function with a bare return. A failure here ends
// only this helper, and the calling test runs on.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void setFileTime(const std::string& path, int64_t seconds) { ASSERT_TRUE(setFileTimes(path, seconds)); }

// Serves both test groups through aliases, so each group reports under its own name. SetUp stops
// the test if the raster code is not ready.
struct Fixture : ::testing::Test {
    RasterRunScope raster;
    TempFolder folder;
    PictureFileTable table{nullptr};
    void SetUp() override {
        ASSERT_TRUE(raster.ready);
        table.undoSuppressed = 1;
    }
    // Runs before the members are destroyed, so the records go while the table, folder and raster
    // scope still exist.
    void TearDown() override { deleteTableRecords(table); }
    // The table keeps the record and TearDown deletes it, so tests must not free the pointer. The
    // file need not exist yet, as only the path is stored here.
    PictureFileRecord* recordOf(const std::string& path) {
        PictureFileRecord* r = table.addNewRecord(nullptr);
        r->fileType = kTiffFileType;
        r->referenceKind = 1;
        r->setPath(path.c_str());
        return r;
    }
};

using PictureFileRefresh = Fixture;

TEST_F(PictureFileRefresh, ATiffGivesTheDefaultNamesOfItsExtraChannels) {
    const std::string path = folder.pathOf("three.tif");
    writeFile(path, tiffWithExtraChannels());
    PictureFileRecord* r = recordOf(path);
    r->storedData = 1;
    // True does not prove that the file was read: a missing file gives true as well. The four
    // names below are what show a real read.
    EXPECT_TRUE(refreshPictureFileRecord(*r));
    const std::string prefix = channelNamePrefix();
    EXPECT_EQ(r->channelNames,
              (std::vector<std::string>{defaultChannelName(), prefix + "1", prefix + "2", prefix + "3"}));
    EXPECT_EQ(r->referenceKind, 1);
    EXPECT_EQ(r->resolution, 72);
    EXPECT_EQ(r->storedData, 0);
}

// The module's answer to message 530 about the TIFF type: its first byte.
uint8_t tiffCapability = 1;
// Works on the raw message block: the type asked about is the four bytes at offset 8, and the
// answer goes into byte 12. Other types leave the block unchanged. The value comes from a global
// so that a test can change the answer between calls.
int32_t answerTiffCapability(void* block) {
    uint32_t key = 0;
    std::memcpy(&key, static_cast<uint8_t*>(block) + 8, 4);
    if (key == kTiffFileType) static_cast<uint8_t*>(block)[12] = tiffCapability;
    return 0;
}

TEST_F(PictureFileRefresh, AModuleThatReadsTheTypeDecidesWhetherItsChannelsAreRead) {
    const std::string path = folder.pathOf("three.tif");
    writeFile(path, tiffWithExtraChannels());
    // The bus is stopped at the end only if this test started it, so one that was already running
    // stays up.
    const bool started = !hookBusUp();
    if (started) startHookBus();
    uint16_t handler = 0;
    ASSERT_EQ(registerHookHandler(kModuleTypeInfoMessage, answerTiffCapability, kHookModeInTurn, 500, &handler), 0);
    moduleRasterTypes().push_back({kTiffFileType, 0});
    const std::string prefix = channelNamePrefix();
    for (const uint8_t capability : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(capability));
        tiffCapability = capability;
        // A new record on each pass keeps the four names of the first pass from being mistaken for
        // a result of the second.
        PictureFileRecord* r = recordOf(path);
        readChannelNames(*r, PictureFileRef{1, path});
        const std::vector<std::string> want =
            capability ? std::vector<std::string>{defaultChannelName(), prefix + "1", prefix + "2", prefix + "3"}
                       : std::vector<std::string>{defaultChannelName()};
        EXPECT_EQ(r->channelNames, want);
    }
    // The nines show that all four flags are written, since each must become 0. The loop's last
    // pass left tiffCapability at 0, which is where the first flag comes from.
    uint8_t flags[4] = {9, 9, 9, 9};
    EXPECT_TRUE(pictureTypeCapabilities(kTiffFileType, &flags[0], &flags[1], &flags[2], &flags[3]));
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1] + flags[2] + flags[3], 0);
    moduleRasterTypes().pop_back();
    // A type no module reads: not found, the first flag true and the others left.
    flags[0] = 0;
    // The handler is still registered, so the type's absence from the module list alone makes this
    // false. Null is accepted for flags the caller does not want.
    EXPECT_FALSE(pictureTypeCapabilities(kTiffFileType, &flags[0], &flags[1], nullptr, nullptr));
    EXPECT_EQ(flags[0], 1);
    unregisterHookHandler(kModuleTypeInfoMessage, handler);
    if (started) stopHookBus();
}

TEST_F(PictureFileRefresh, AMissingFileOrOneThatIsNoRegularFileIsNotThere) {
    const std::string fifo = folder.pathOf("fifo");
    ASSERT_TRUE(makeFifo(fifo));
    // Opening a FIFO that has no writer can block, and reading /dev/zero never reaches an end.
    // These paths must therefore be turned down by file kind, before any read of their contents.
    const std::string names[] = {folder.pathOf("gone.tif"), fifo, "/dev/zero", folder.path(), ""};
    for (const std::string& path : names) {
        SCOPED_TRACE(path);
        const auto start = std::chrono::steady_clock::now();
        PictureFileRecord* r = recordOf(path);
        r->referenceKind = 1;
        r->storedData = 1;
        // Starts as noErr so that the -43 below must have been written by the call.
        OSErr error = noErr;
        auto ref = resolvePictureFile(*r, &error);
        EXPECT_EQ(error, -43);
        PictureFileRef direct{1, path};
        EXPECT_EQ(readFileInformation(*r, direct), -43);
        EXPECT_TRUE(refreshPictureFileRecord(*r));
        EXPECT_EQ(r->resolution, 72);
        EXPECT_EQ(r->referenceKind, 1);
        EXPECT_EQ(r->storedData, 0);
        EXPECT_EQ(r->channelNames.size(), 1u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    // A record whose file is reached through a box's reference, which no box holds, finds
    // nothing and takes the failure path too.
    PictureFileRecord* boxed = recordOf(folder.pathOf("x"));
    boxed->referenceKind = 2;
    // The 5 must survive: on this path the null result is the only sign of failure, and error is
    // left as it was.
    OSErr error = 5;
    EXPECT_EQ(resolvePictureFile(*boxed, &error), nullptr);
    EXPECT_EQ(error, 5);
    refreshPictureFileRecord(*boxed);
    EXPECT_EQ(boxed->resolution, 72);
    EXPECT_EQ(boxed->referenceKind, 2);
}

TEST_F(PictureFileRefresh, AnImportAnHourLaterIsTheSameFile) {
    const std::string path = folder.pathOf("a.tif");
    writeFile(path, tiffWithExtraChannels());
    const int64_t base = 1700000000;
    setFileTime(path, base);
    PictureFileRef ref{1, path};
    PictureTypeInfoBlock block{};
    ASSERT_EQ(PictureTypeInfo(ref, kTiffFileType, &block), noErr);
    PictureFileRecord* r = table.addNewRecord(nullptr);
    ASSERT_EQ(setFromImport(*r, &ref, block, kImportOptionFlag20), noErr);
    // The record counts seconds from 1904, the file system from 1970. The sum here, 1700000000 +
    // 2082844800 = 3782844800, fits an unsigned 32-bit field but not a signed one.
    EXPECT_EQ(r->modificationTime, uint32_t(base + kSecondsFrom1904To1970));
    EXPECT_EQ(r->isRaster, 1);
    EXPECT_EQ(r->flag20, 1);
    EXPECT_STREQ(r->path, path.c_str());
    EXPECT_EQ(r->channelNames.size(), 4u);
    struct Case {
        int64_t later;
        uint16_t options;
        bool same;
        const char* why;
    };
    // The cases fit one rule: the options must match, and the time difference, sign ignored, must
    // be within 3 s of either zero or 3600 s. So 3603 passes, being 3 s from an hour, while 3604
    // is 4 s away and fails.
    const Case cases[] = {
        {0, kImportOptionFlag20, true, "unchanged"},
        {3600, kImportOptionFlag20, true, "a summer-time shift"},
        {3603, kImportOptionFlag20, true, "an hour and 3 s"},
        {3597, kImportOptionFlag20, true, "3 s short of an hour"},
        {-3600, kImportOptionFlag20, true, "an hour earlier"},
        {3, kImportOptionFlag20, true, "3 s later"},
        {-3, kImportOptionFlag20, true, "3 s earlier"},
        {4, kImportOptionFlag20, false, "4 s later"},
        {-4, kImportOptionFlag20, false, "4 s earlier"},
        {5, kImportOptionFlag20, false, "touched 5 s later"},
        {3596, kImportOptionFlag20, false, "4 s short of an hour"},
        {3604, kImportOptionFlag20, false, "an hour and 4 s"},
        {-3604, kImportOptionFlag20, false, "an hour and 4 s earlier"},
        {0, 0, false, "other import options"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Offsets count from base, the time the record took at import, not from the previous case.
        // Only the file changes while ref and block stay the same, so the comparison has to look
        // at the file again.
        setFileTime(path, base + c.later);
        EXPECT_EQ(isSameFile(*r, &ref, block, c.options), c.same);
    }
    EXPECT_FALSE(isSameFile(*r, nullptr, block, kImportOptionFlag20));
    // The EPS types are parsed once: a known typeInfo is kept, a TIFF's is read again.
    r->fileType = bigEndianCode("EPSF");
    r->typeInfo = 9;
    // A marker: it stays 1 if the file is not parsed and becomes 72 once the TIFF is read.
    r->resolution = 1;
    EXPECT_EQ(refreshPictureFileInfo(*r, &ref), noErr);
    EXPECT_EQ(r->resolution, 1);
    r->fileType = kTiffFileType;
    EXPECT_EQ(refreshPictureFileInfo(*r, &ref), noErr);
    EXPECT_EQ(r->resolution, 72);
    // An import without a file clears where the file was.
    PictureTypeInfoBlock none{};
    ASSERT_EQ(setFromImport(*r, nullptr, none, 0), noErr);
    EXPECT_STREQ(r->path, "");
    // The block is written to as well as read: it went in zeroed and comes back with this scale
    // set.
    EXPECT_EQ(none.scaleAcross, 0x10000);
}

TEST_F(PictureFileRefresh, FreshInformationReachesRecordsOfTheSameStoredFile) {
    const std::string path = folder.pathOf("b.tif");
    writeFile(path, tiffWithExtraChannels());
    PictureFileRecord* stored = recordOf(path);
    stored->storedData = 1;
    PictureFileRecord* other = recordOf(folder.pathOf("other.tif"));
    other->storedData = 1;
    PictureFileRecord* fresh = recordOf(path);
    // Only this record is refreshed, so what stored holds afterwards reached it through the table
    // by the shared path. The other record names a different file and keeps its single name.
    refreshPictureFileRecord(*fresh);
    EXPECT_EQ(stored->resolution, 72);
    EXPECT_EQ(stored->channelNames.size(), 4u);
    EXPECT_EQ(other->channelNames.size(), 1u);
    // Records whose stored data is complete are left by a refresh of the table.
    other->typeInfo = 1;
    // This record's file does not exist, so a refresh would put the resolution back to 72 and
    // storedData to 0. Keeping 300 and 1 shows it was passed over.
    other->resolution = 300;
    table.refreshAllRecords();
    EXPECT_EQ(other->resolution, 300);
    EXPECT_EQ(other->storedData, 1);
}

}  // namespace

namespace {
using PictureFilePaths = Fixture;

TEST_F(PictureFilePaths, ARecordKeepsTheFilesFullPathAndRefusesOneTooLong) {
    const std::string sub = folder.pathOf("sub");
    ASSERT_TRUE(std::filesystem::create_directory(sub));
    const std::string path = folder.pathOf("a.tif");
    writeFile(path, tiffWithExtraChannels());
    // The expected path is made canonical too, because the temporary folder may itself lie behind
    // a link.
    const std::string resolved = std::filesystem::canonical(path).string();
    // Through another folder and back, or through a link to the folder.
    const std::string link = folder.pathOf("link");
    std::filesystem::create_directory_symlink(folder.path(), link);
    for (const std::string& named : {sub + "/../a.tif", link + "/a.tif"}) {
        SCOPED_TRACE(named);
        PictureFileRecord* r = recordOf("");
        EXPECT_EQ(readFileInformation(*r, PictureFileRef{1, named}), noErr);
        EXPECT_STREQ(r->path, resolved.c_str());
    }
    // A short name whose full path is 260 characters or more: 306, and the record keeps its path.
    std::string deep = folder.path();
    // Each level adds 61 characters, a slash and a 60-letter name, which keeps every single name
    // short enough for the file system. From a folder path of 40 characters the lengths run 101,
    // 162, 223, 284, and the loop stops there.
    while (deep.size() < 270) {
        deep += "/" + std::string(60, 'd');
        ASSERT_TRUE(std::filesystem::create_directory(deep));
    }
    writeFile(deep + "/b.tif", tiffWithExtraChannels());
    const std::string shortcut = folder.pathOf("deep");
    std::filesystem::create_directory_symlink(deep, shortcut);
    PictureFileRecord* r = recordOf("/kept.tif");
    // The path passed in is short, so the refusal must come from the length after links are
    // resolved. That check has to precede any write to the record, or the old path would be lost.
    EXPECT_EQ(readFileInformation(*r, PictureFileRef{1, shortcut + "/b.tif"}), kPathTooLong);
    EXPECT_STREQ(r->path, "/kept.tif");
}
}  // namespace
