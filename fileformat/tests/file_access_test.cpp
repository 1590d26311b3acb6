#include "fileformat/file_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileformat/ref_num_file.h"
#include "toolbox/files.h"
#include "toolbox/tests/temp_file.h"

namespace {

struct TempFile {
    std::string path;
    int16_t ref = 0;
    explicit TempFile(int32_t size) {
        char name[] = "/tmp/galley_access_XXXXXX";
        makeTempFile(name);
        path = name;
        FileOpenPath(path.c_str(), true, &ref);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 16));
        int32_t n = size;
        FileWrite(ref, &n, bytes.data());
    }
    ~TempFile() {
        if (ref) FileClose(ref);
        removeTempFile(path.c_str());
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

namespace {
int32_t lengthOnDisk(int16_t ref) {
    int32_t length = -1;
    FileGetLength(ref, &length);
    return length;
}
}  // namespace

// Growth and writes at the end are held until the file is settled; reads see them, with
// zeros where nothing was written, and the file then holds exactly the same bytes.
TEST(RefNumFile, WritesAtTheEndAreHeldUntilSettled) {
    TempFile file(4096);
    RefNumFile backend(file.ref);
    ASSERT_EQ(backend.setSize(8192), noErr);  // the first growth goes to the file
    EXPECT_EQ(lengthOnDisk(file.ref), 8192);
    ASSERT_EQ(backend.setSize(20000), noErr);
    int32_t size = 0;
    ASSERT_EQ(backend.getSize(&size), noErr);
    EXPECT_EQ(size, 20000);
    EXPECT_EQ(lengthOnDisk(file.ref), 8192) << "later growth is held";
    const uint8_t bytes[6] = {9, 8, 7, 6, 5, 4};
    struct Write {
        int32_t at, count;
    };
    for (Write w : {Write{8190, 6}, Write{12000, 4}, Write{100, 2}}) {
        ASSERT_EQ(backend.setPosition(1, w.at), noErr);
        int32_t n = w.count;
        ASSERT_EQ(backend.write(&n, bytes), noErr);
        EXPECT_EQ(n, w.count);
    }
    // The expected content: the old bytes, the writes, zeros elsewhere past 4096.
    std::vector<uint8_t> expected(20000, 0);
    for (int32_t i = 0; i < 4096; ++i) expected[i] = file.byteAt(i);
    for (Write w : {Write{8190, 6}, Write{12000, 4}, Write{100, 2}}) std::memcpy(&expected[w.at], bytes, w.count);
    std::vector<uint8_t> back(20000);
    ASSERT_EQ(backend.setPosition(1, 0), noErr);
    int32_t n = 20000;
    ASSERT_EQ(backend.read(&n, back.data()), noErr);
    EXPECT_EQ(back, expected);
    n = 10;
    EXPECT_EQ(backend.read(&n, back.data()), eofErr);
    EXPECT_EQ(n, 0);
    // Shrinking inside the held part drops what lay past the new size.
    ASSERT_EQ(backend.setSize(12002), noErr);
    ASSERT_EQ(backend.settle(), noErr);
    EXPECT_EQ(lengthOnDisk(file.ref), 12002);
    std::vector<uint8_t> disk(12002);
    n = 12002;
    ASSERT_EQ(FileReadAt(file.ref, 0, &n, disk.data()), noErr);
    expected.resize(12002);
    EXPECT_EQ(disk, expected);
}

// Large writes and writes far past the held bytes go to the file at once; the gap before
// them reads as zeros.
TEST(RefNumFile, LargeAndDistantWritesGoToTheFile) {
    TempFile file(1024);
    RefNumFile backend(file.ref);
    ASSERT_EQ(backend.setSize(2048), noErr);
    std::vector<uint8_t> big(3 << 20, 0x5A);
    ASSERT_EQ(backend.setSize(8 << 20), noErr);
    ASSERT_EQ(backend.setPosition(1, 2048), noErr);
    int32_t n = 10;
    ASSERT_EQ(backend.write(&n, big.data()), noErr);
    ASSERT_EQ(backend.setPosition(1, 4 << 20), noErr);
    n = static_cast<int32_t>(big.size());
    ASSERT_EQ(backend.write(&n, big.data()), noErr);
    EXPECT_EQ(lengthOnDisk(file.ref), (4 << 20) + static_cast<int32_t>(big.size()));
    uint8_t probe[4] = {1, 1, 1, 1};
    ASSERT_EQ(backend.setPosition(1, 3 << 20), noErr);
    n = 4;
    ASSERT_EQ(backend.read(&n, probe), noErr);
    EXPECT_EQ(probe[0] | probe[1] | probe[2] | probe[3], 0);
    ASSERT_EQ(backend.setPosition(1, 2048), noErr);
    n = 4;
    ASSERT_EQ(backend.read(&n, probe), noErr);
    EXPECT_EQ(probe[0], 0x5A);
}

// A backend going away writes what it holds. A closed reference number takes no held
// writes: they fail as direct ones do, and nothing reaches the file opened after it.
TEST(RefNumFile, HeldBytesNeverReachTheWrongFile) {
    TempFile file(1024);
    TempFile other(512);
    {
        RefNumFile backend(file.ref);
        ASSERT_EQ(backend.setSize(2048), noErr);
        ASSERT_EQ(backend.setSize(4096), noErr);
        ASSERT_EQ(backend.setPosition(1, 3000), noErr);
        const uint8_t byte = 42;
        int32_t n = 1;
        ASSERT_EQ(backend.write(&n, &byte), noErr);
    }
    EXPECT_EQ(lengthOnDisk(file.ref), 4096) << "the backend settled as it went away";
    {
        RefNumFile backend(file.ref);
        ASSERT_EQ(backend.setSize(4096), noErr);
        ASSERT_EQ(backend.setSize(5120), noErr);
        EXPECT_EQ(backend.swapReferenceNumber(0), file.ref);
        EXPECT_EQ(lengthOnDisk(file.ref), 5120) << "letting go of the number settled the file";
    }
    FileClose(other.ref);
    {
        RefNumFile backend(file.ref);
        ASSERT_EQ(backend.setSize(6144), noErr);
        ASSERT_EQ(backend.setSize(8192), noErr);
        FileClose(file.ref);
        file.ref = 0;
        const uint8_t byte = 1;
        int32_t n = 1;
        EXPECT_NE(backend.write(&n, &byte), noErr);
        // Going away must leave the file opened next alone.
        ASSERT_EQ(FileOpenPath(other.path.c_str(), false, &other.ref), noErr);
    }
    EXPECT_EQ(lengthOnDisk(other.ref), 512);
}
