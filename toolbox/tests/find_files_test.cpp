#include "toolbox/find_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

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
    utimbuf times{1000, 4000000000u};
    ASSERT_EQ(utime(one.pathOf("b.ppd").c_str(), &times), 0);

    FileSearchRequest request{"ppd", 1, 3};
    FileSearchResult result;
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
    ASSERT_EQ(FindFiles(FileSearchRequest{"ppd", 4, 9}, folders, &result), noErr);
    EXPECT_TRUE(result.entries.empty());
}

}  // namespace
