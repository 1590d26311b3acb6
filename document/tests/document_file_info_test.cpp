/*
 * Writes small files with made-up headers and compares the texts that DocumentFileInfo gives for
 * format, program, creator, size and date. The application's string lists must be opened first,
 * because the expected texts come partly from them. The last part repeats this for a path with no
 * file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/document_file_info.h"
#include "toolbox/files.h"
#include "toolbox/interface_texts.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_file.h"

namespace {

// Writes a file of the given size whose first bytes are a header and an information block.
FileSpec writeFile(const std::string& path, const std::vector<uint8_t>& start, size_t size) {
    // The rest of the file is zero bytes. The size must be at least the length of start, or the
    // copy would run past the end.
    std::vector<uint8_t> bytes(size, 0);
    std::copy(start.begin(), start.end(), bytes.begin());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    FileSpec fileSpec;
    FileSpecFromPath(path.c_str(), &fileSpec);
    return fileSpec;
}

TEST(DocumentFileInfoTest, FilesAreDescribedWithoutBeingOpened) {
    ASSERT_EQ(openApplicationResources(), noErr);
    const std::string path = tempPath("galley_file_info_test.gdoc");
    const std::string unknown = InterfaceStringText(kUnknownVersionText);
    const std::string marker = InterfaceStringText(kBigEndianMarkerText);
    struct Case {
        std::vector<uint8_t> start;
        size_t size;
        std::string format, program, creator, sizeText;
        const char* why;
    };
    // Sizes are whole kilobytes rounded down: 5000 bytes give 4 KB and 8 bytes give 0 KB. The file
    // too short for its header still has a size, though its other texts here are empty.
    const Case cases[] = {
        {{0x00, 'D', 'M', 'M', 'V', 'K', 'W', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11},
         5000, "Version 7.0" + marker, "Version 7.0", "Galley document", "4 KB",
         "a big-endian file of format 'D'"},
        {{'D', 0x00, 'I', 'I', 'V', 'K', 'W', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0},
         2048, "Version 7.0", "Version 5.0", "Galley document", "2 KB", "a little-endian file"},
        {{'D', 0x00, 'I', 'I', 'V', 'K', 'B', '3', 'B', 'K', 0, 0, 0, 0, 0, 0},
         1024, "Book 1", "", "Galley book document", "1 KB", "a book has no program version"},
        {{'Z', 0x00, 'I', 'I', 'X', 'X', 'X', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 0},
         1024, unknown, unknown, "", "1 KB", "versions not known, a creator not known"},
        {{'D', 0x00}, 8, "", "", "", "0 KB", "a file too short for its header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each row overwrites the same path, so one removal at the end is enough.
        const FileSpec fileSpec = writeFile(path, c.start, c.size);
        DocumentFileInfo info(fileSpec, 0);
        EXPECT_EQ(info.formatVersionText(), c.format);
        EXPECT_EQ(info.programVersionText(), c.program);
        EXPECT_EQ(info.creatorText(), c.creator);
        EXPECT_EQ(info.sizeText(), c.sizeText);
        // The date depends on when the test runs, so it is only required not to be empty.
        EXPECT_NE(std::string(info.dateText()), "");
    }
    std::remove(path.c_str());
    FileSpec missing;
    FileSpecFromPath((tempPath("galley_no_such_file.gdoc")).c_str(), &missing);
    DocumentFileInfo none(missing, 0);
    // Describing a missing file still gives an object whose texts are empty strings, not null
    // pointers.
    EXPECT_STREQ(none.formatVersionText(), "");
    EXPECT_STREQ(none.sizeText(), "") << "nothing could be read";
    // The string lists stay loaded while their file is open.
    ResourceCloseFile(appResourceFile);
    // The number of the closed file is no longer valid, so it is reset to mark that none is open.
    appResourceFile = -1;
}

}  // namespace
