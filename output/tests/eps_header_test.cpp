#include "output/eps_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DosEpsHeader, ANewHeaderIsLittleEndianWithNoChecksum) {
    const auto bytes = dosEpsHeaderBytes(DosEpsHeader{});
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<uint8_t>{0xC5, 0xD0, 0xD3, 0xC6, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
}

TEST(DosEpsHeader, EveryFieldReadsBackAndOtherBytesAreRefused) {
    DosEpsHeader h;
    h.postScriptLength = 0xFFFFFFFF;
    h.metafileOffset = 0x01020304;
    h.metafileLength = 1;
    h.tiffOffset = 0x80000000;
    h.tiffLength = 7;
    h.checksum = 0x1234;
    const auto bytes = dosEpsHeaderBytes(h);
    DosEpsHeader back;
    back.postScriptOffset = 0;
    ASSERT_TRUE(readDosEpsHeader(bytes.data(), kDosEpsHeaderSize, &back));
    EXPECT_EQ(back.postScriptOffset, 32u);
    EXPECT_EQ(back.postScriptLength, h.postScriptLength);
    EXPECT_EQ(back.metafileOffset, h.metafileOffset);
    EXPECT_EQ(back.metafileLength, h.metafileLength);
    EXPECT_EQ(back.tiffOffset, h.tiffOffset);
    EXPECT_EQ(back.tiffLength, h.tiffLength);
    EXPECT_EQ(back.checksum, h.checksum);
    EXPECT_FALSE(readDosEpsHeader(bytes.data(), kDosEpsHeaderSize - 1, &back)) << "cut short";
    auto wrong = bytes;
    wrong[0] = '%';
    EXPECT_FALSE(readDosEpsHeader(wrong.data(), kDosEpsHeaderSize, &back));
    EXPECT_FALSE(readDosEpsHeader(nullptr, kDosEpsHeaderSize, &back));
}

}  // namespace
