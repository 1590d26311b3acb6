/*
 * Searches real temporary folders and checks which files come back, in what order and with what
 * times. The first test goes through FindFiles, whose request names a kind and a 1-based,
 * inclusive range of folders. The second checks the tick conversion on its own, then through
 * FindMatchingFiles on a file with a set date.
 */
#include "toolbox/find_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "toolbox/tests/temp_folder.h"

namespace {

TEST(FindFiles, FilesOfTheKindFolderByFolderWithStamps) {
    TempFolder one, two;
    for (const char* name : {"b.ppd", "a.PPD", "c.txt", "ppd", ".ppd"}) std::ofstream(one.pathOf(name)) << "x";
    std::ofstream(two.pathOf("z.ppd")) << "x";
    std::filesystem::create_directory(two.pathOf("folder.ppd"));
    std::filesystem::create_symlink(one.pathOf("b.ppd"), two.pathOf("link.ppd"));
    const std::string longName = std::string(252, 'n') + ".ppd";
    std::ofstream(one.pathOf(longName)) << "x";
    // The access time comes first and the modification time second, so the stamp expected below
    // shows that the latter is reported. 4000000000 is above INT32_MAX, so a stamp held as signed
    // 32 bits would turn negative.
    utimbuf times{1000, 4000000000u};
    ASSERT_EQ(utime(one.pathOf("b.ppd").c_str(), &times), 0);

    FileSearchRequest request{"ppd", 1, 3};
    FileSearchResult result;
    // The third folder does not exist, yet the search must still return noErr with the matches of
    // the other two.
    const std::vector<std::string> folders = {one.path(), two.path(), one.pathOf("missing")};
    ASSERT_EQ(FindFiles(request, folders, &result), noErr);
    EXPECT_EQ(result.folders, folders);
    ASSERT_EQ(result.entries.size(), 3u);
    EXPECT_EQ(result.entries[0].name, "a.PPD");
    EXPECT_EQ(result.entries[1].name, "b.ppd");
    EXPECT_EQ(result.entries[1].stamp, 4000000000u);
    EXPECT_EQ(result.entries[1].folder, 1);
    EXPECT_EQ(result.entries[2].name, "z.ppd");
    EXPECT_EQ(result.entries[2].folder, 2);

    // Only the folders of the request are searched.
    ASSERT_EQ(FindFiles(FileSearchRequest{"ppd", 2, 2}, folders, &result), noErr);
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].name, "z.ppd");
    // The range starts past the last of three folders: no error, and the entry left from the
    // previous search must be gone.
    ASSERT_EQ(FindFiles(FileSearchRequest{"ppd", 4, 9}, folders, &result), noErr);
    EXPECT_TRUE(result.entries.empty());
}

TEST(FindFiles, WriteTimesSince1601AtTheirEdges) {
    struct Case {
        int64_t seconds, nanoseconds;
        uint64_t ticks;
    };
    // A tick is 100 ns. Half a second before 1970 is 5000000 ticks below the 1970 value, and
    // 123456789 ns gives 1234567 ticks, the rest cut off. Times before 1601 clamp to 0.
    for (const Case& c : {Case{0, 0, 116444736000000000u}, Case{-1, 500000000, 116444735995000000u},
                          Case{1700000000, 123456789, 133444736001234567u}, Case{-11644473600, 0, 0},
                          Case{-11644473601, 999999999, 0}, Case{INT64_MIN, 0, 0},
                          Case{1833029933769, 999999999, 18446744073699999999u},
                          Case{1833029933770, 0, UINT64_MAX}, Case{INT64_MAX, 999999999, UINT64_MAX}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FileTimeSince1601(c.seconds, c.nanoseconds), c.ticks);
    }
    // A file dated before 1970 is found with its time.
    TempFolder folder;
    std::ofstream(folder.pathOf("old.ttf")) << "x";
    std::ofstream(folder.pathOf("old.txt")) << "x";
    const timespec times[2] = {{0, 0}, {-1, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.pathOf("old.ttf").c_str(), times, 0), 0);
    std::vector<MatchedFile> found;
    ASSERT_EQ(FindMatchingFiles(folder.path(), "*.ttf", &found), noErr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "old.ttf");
    EXPECT_EQ(found[0].writeTime, 116444735995000000u);
}

}  // namespace
