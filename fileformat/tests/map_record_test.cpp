/*
 * Maps go through MapRecord into a memory handle and back, and the bytes in between are pinned:
 * six tag bytes, a four-byte little-endian count, then each key in four bytes followed by its
 * value. One helper turns a map into bytes and the other turns bytes into a map, so a test can
 * compare the layout, change one byte or feed in a record made by hand.
 */
#include "fileformat/map_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fileformat/file_error.h"
#include "fileformat/handle_stream.h"

namespace {

std::vector<uint8_t> written(std::map<uint32_t, uint8_t> map) {
    HandleStream stream(0, HandleStream::kDefaultGrowthStep);
    MapRecord<uint8_t>(map).writeMapToStream(stream);
    Handle h = stream.fitHandleToData();
    // The bytes are copied out before the handle that holds them is disposed of.
    std::vector<uint8_t> bytes(*h, *h + HandleSize(h));
    HandleDispose(h);
    return bytes;
}

std::map<uint32_t, uint8_t> readBack(const std::vector<uint8_t>& bytes) {
    Handle h = HandleNew(static_cast<int32_t>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    HandleStream stream(h, true);
    // The map starts with an entry of its own, so the comparisons hold only if reading drops what
    // was there before.
    std::map<uint32_t, uint8_t> map{{99, 1}};
    MapRecord<uint8_t>(map).readMapFromStream(stream);
    return map;
}

}  // namespace

TEST(MapRecord, WritesItsLayout) {
    EXPECT_EQ(written({}), (std::vector<uint8_t>{0x49, 0x49, 0x4D, 0x4C, 0x54, 0x53, 0, 0, 0, 0}));
    // Key 258 is 0x0102 and is written as 2, 1, 0, 0, low byte first.
    EXPECT_EQ(written({{1, 0x7F}, {258, 0}}),
              (std::vector<uint8_t>{0x49, 0x49, 0x4D, 0x4C, 0x54, 0x53, 2, 0, 0, 0, 1, 0, 0, 0, 0x7F, 2, 1, 0, 0, 0}));
}

TEST(MapRecord, ReadsPairsWhateverTheTagAndKeepsTheFirstOfARepeatedKey) {
    std::vector<uint8_t> bytes = written({{1, 0x7F}, {258, 0}});
    EXPECT_EQ(readBack(bytes), (std::map<uint32_t, uint8_t>{{1, 0x7F}, {258, 0}}));
    bytes[2] = 'X';
    EXPECT_EQ(readBack(bytes).size(), 2u);
    std::vector<uint8_t> repeated = {0x49, 0x49, 0x4D, 0x4C, 0x54, 0x53, 2, 0, 0, 0, 5, 0, 0, 0, 1, 5, 0, 0, 0, 2};
    EXPECT_EQ(readBack(repeated), (std::map<uint32_t, uint8_t>{{5, 1}}));
    // Four 0xFF bytes are -1 as a signed count, which gives an empty map and no error.
    std::vector<uint8_t> negative = {0x49, 0x49, 0x4D, 0x4C, 0x54, 0x53, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(readBack(negative).empty());
    // A count larger than the record ends in the stream's end-of-data error.
    std::vector<uint8_t> huge = {0x49, 0x49, 0x4D, 0x4C, 0x54, 0x53, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 1};
    EXPECT_THROW(readBack(huge), FileError);
}

TEST(MapRecord, FourByteValuesTakeEightBytesAnElement) {
    std::map<uint32_t, uint32_t> map{{7, 0xDEADBEEF}};
    HandleStream stream(0, HandleStream::kDefaultGrowthStep);
    MapRecord<uint32_t>(map).writeMapToStream(stream);
    Handle h = stream.fitHandleToData();
    EXPECT_EQ(HandleSize(h), 10 + 8);
    HandleStream in(h, true);
    std::map<uint32_t, uint32_t> back;
    MapRecord<uint32_t>(back).readMapFromStream(in);
    EXPECT_EQ(back, map);
}
