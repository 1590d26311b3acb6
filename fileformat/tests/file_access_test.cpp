#include "fileformat/file_access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileformat/ref_num_file.h"
#include "toolbox/files.h"

namespace {

struct TempFile {
    std::string path;
    int16_t ref = 0;
    explicit TempFile(int32_t size) {
        char name[] = "/tmp/galley_access_XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        path = name;
        FileOpenPath(path.c_str(), true, &ref);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 16));
        int32_t n = size;
        FileWrite(ref, &n, bytes.data());
    }
    ~TempFile() {
        if (ref) FileClose(ref);
        unlink(path.c_str());
    }
    uint8_t byteAt(int32_t i) const { return static_cast<uint8_t>(i * 13 + (i >> 16)); }
};

}  // namespace

TEST(FileAccess, SkippingStopsAtTheEnd) {
    Handle image = HandleNewClear(150);
    FileAccess access(image);
    ASSERT_EQ(access.setPosition(1, 100), noErr);
    int32_t count = 80;
    EXPECT_EQ(access.read(&count, nullptr), eofErr);
    EXPECT_EQ(count, 50);
    int32_t position = 0;
    ASSERT_EQ(access.getPosition(&position), noErr);
    EXPECT_EQ(position, 150);
    HandleDispose(image);
}

TEST(FileAccess, SizesAndArguments) {
    Handle image = HandleNew(0);
    FileAccess access(image);
    int32_t count = 1024;
    ASSERT_EQ(access.allocate(&count), noErr);
    EXPECT_EQ(count, 1024);
    EXPECT_EQ(HandleSize(image), 1024);
    EXPECT_EQ(access.setSize(0), paramErr);
    count = -1;
    EXPECT_EQ(access.read(&count, nullptr), paramErr);
    count = 4;
    EXPECT_EQ(access.write(&count, nullptr), paramErr);
    FileAccess closed(Handle{});
    EXPECT_FALSE(closed.isOpen());
    EXPECT_EQ(closed.read(&count, nullptr), fnOpnErr);
    HandleDispose(image);
}

TEST(RefNumFile, PagingPositionsAndPagedReads) {
    TempFile file(600000);
    RefNumFile backend(file.ref);
    EXPECT_EQ(backend.enablePaging(), 10);
    EXPECT_EQ(backend.setPosition(1, -5), positionErr);
    int32_t position = -1;
    backend.getPosition(&position);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(backend.setPosition(2, 10), eofErr);
    backend.getPosition(&position);
    EXPECT_EQ(position, 600000);
    // 62,144 bytes from page 0, 37,856 from page 1.
    ASSERT_EQ(backend.setPosition(1, 200000), noErr);
    std::vector<uint8_t> out(100000);
    int32_t count = 100000;
    ASSERT_EQ(backend.read(&count, out.data()), noErr);
    EXPECT_EQ(backend.pageCount(), 2);
    bool same = true;
    for (int32_t i = 0; i < count; ++i) same &= out[i] == file.byteAt(200000 + i);
    EXPECT_TRUE(same);
    // A write through the paging backend keeps its pages up to date.
    ASSERT_EQ(backend.setPosition(1, 262140), noErr);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    count = 8;
    ASSERT_EQ(backend.write(&count, bytes), noErr);
    ASSERT_EQ(backend.setPosition(1, 262140), noErr);
    uint8_t back[8];
    count = 8;
    ASSERT_EQ(backend.read(&count, back), noErr);
    EXPECT_EQ(std::memcmp(back, bytes, 8), 0);
    // A read past the end stops there.
    ASSERT_EQ(backend.setPosition(1, 599990), noErr);
    count = 100;
    EXPECT_EQ(backend.read(&count, out.data()), eofErr);
    EXPECT_EQ(count, 10);
}
