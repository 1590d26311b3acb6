// Link sources in an object's "\1Ole" stream: written as a file moniker, or a composite of a
// file and an item moniker, with the Unicode form of a path that is not plain ASCII; read back
// the same; the fields around them kept; streams that do not hold refused without reading past
// their end.
#include "toolbox/ole_monikers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The stream of a link as the program's older files have it: version, flags (linked), the
// update option, reserved and no reserved moniker.
const std::vector<uint8_t> kShortStream = {1, 0, 0, 2, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(OleMonikers, ASourceWrittenIsReadBackInEachForm) {
    struct Case {
        std::string name;
        uint32_t fileLength;
    };
    const Case cases[] = {
        {"/home/u/a.txt", 13},
        {"/home/u/Tabelle.ods!Sheet1", 19},
        {"/srv/Bilder/Übersicht.odg!Seite 2", 26},
        {"/d/\xF0\x9F\x93\x84.odt", 11},  // a character past the first plane
        {"/a!" + std::string("Blatt ä"), 2},
        {"/a/b.ods!", 8},  // a delimiter with an empty item
        {std::string(kMaxLinkDisplayName, 'p'), uint32_t(kMaxLinkDisplayName)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> stream;
        ASSERT_TRUE(writeOleStreamLinkSource(kShortStream, c.name, c.fileLength, &stream));
        EXPECT_TRUE(std::equal(kShortStream.begin(), kShortStream.begin() + 16, stream.begin())) << "the fields before";
        std::string name;
        uint32_t fileLength = 0;
        ASSERT_TRUE(readOleStreamLinkSource(stream.data(), stream.size(), &name, &fileLength));
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(fileLength, c.fileLength);
        // Written again over the written stream: the same bytes, the tail kept.
        std::vector<uint8_t> again;
        ASSERT_TRUE(writeOleStreamLinkSource(stream, c.name, c.fileLength, &again));
        EXPECT_EQ(again, stream);
        // Every shorter stream is refused or read within its bytes.
        for (size_t cut = 0; cut < stream.size(); cut += 7) {
            std::vector<uint8_t> part(stream.begin(), stream.begin() + cut);
            std::string got;
            readOleStreamLinkSource(part.data(), part.size(), &got, &fileLength);
        }
    }
}

TEST(OleMonikers, TheReservedMonikerAndTheTailAreKeptAndTheRelativeOneDropped) {
    std::vector<uint8_t> stream;
    ASSERT_TRUE(writeOleStreamLinkSource(kShortStream, "/old/source.ods", 15, &stream));
    // A reserved moniker of 3 bytes, and a relative moniker, put in ahead of the absolute one.
    const std::vector<uint8_t> monikers = {7, 0, 0, 0, 0xAA, 0xBB, 0xCC, 6, 0, 0, 0, 0x11, 0x22};
    std::vector<uint8_t> withMore = stream;
    withMore.erase(withMore.begin() + 16, withMore.begin() + 24);
    withMore.insert(withMore.begin() + 16, monikers.begin(), monikers.end());
    // A tail of its own: another class id and times.
    const size_t tailAt = withMore.size() - 52;
    for (size_t i = tailAt; i < withMore.size(); ++i) withMore[i] = uint8_t(i);
    std::vector<uint8_t> changed;
    ASSERT_TRUE(writeOleStreamLinkSource(withMore, "/new/place.ods!A1", 14, &changed));
    const std::vector<uint8_t> reserved = {7, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(reserved.begin(), reserved.end(), changed.begin() + 16)) << "reserved kept, no relative";
    EXPECT_TRUE(std::equal(withMore.begin() + std::ptrdiff_t(tailAt), withMore.end(), changed.end() - 52));
    std::string name;
    uint32_t fileLength = 0;
    ASSERT_TRUE(readOleStreamLinkSource(changed.data(), changed.size(), &name, &fileLength));
    EXPECT_EQ(name, "/new/place.ods!A1");
    EXPECT_EQ(fileLength, 14u);
}

TEST(OleMonikers, NamesAndStreamsThatDoNotHoldAreRefused) {
    std::vector<uint8_t> out = {9};
    struct Case {
        std::string name;
        uint32_t fileLength;
        const char* why;
    };
    for (const Case& c : {Case{"", 0, "empty"}, Case{"/a", 0, "no file"}, Case{"/a", 3, "file past the end"},
                          Case{std::string("/a\0b", 4), 4, "a NUL"}, Case{"/a\xC3", 3, "cut UTF-8"},
                          Case{"/a\xC0\xAF", 4, "overlong"}, Case{"/a\xED\xA0\x80", 5, "a surrogate"},
                          Case{std::string(kMaxLinkDisplayName + 1, 'p'), 10, "too long"},
                          Case{"/a\xC3\xA4item", 2, "a delimiter past ASCII"}}) {
        EXPECT_FALSE(writeOleStreamLinkSource(kShortStream, c.name, c.fileLength, &out)) << c.why;
    }
    EXPECT_FALSE(writeOleStreamLinkSource({1, 0, 0, 2}, "/a", 2, &out)) << "a stream cut before its fields";
    std::vector<uint8_t> badReserved = kShortStream;
    badReserved[16] = 2;  // a size below its own field
    EXPECT_FALSE(writeOleStreamLinkSource(badReserved, "/a", 2, &out));
    badReserved[16] = 200;  // past the end
    EXPECT_FALSE(writeOleStreamLinkSource(badReserved, "/a", 2, &out));
    EXPECT_EQ(out, std::vector<uint8_t>{9}) << "untouched when refused";

    std::string name = "kept";
    uint32_t fileLength = 77;
    EXPECT_FALSE(readOleStreamLinkSource(kShortStream.data(), kShortStream.size(), &name, &fileLength)) << "no moniker";
    EXPECT_FALSE(readOleStreamLinkSource(nullptr, 0, &name, &fileLength));
    std::vector<uint8_t> stream;
    ASSERT_TRUE(writeOleStreamLinkSource(kShortStream, "/a/b", 4, &stream));
    std::vector<uint8_t> otherKind = stream;
    otherKind[28] = 0x05;  // the absolute moniker's class id: no file moniker
    EXPECT_FALSE(readOleStreamLinkSource(otherKind.data(), otherKind.size(), &name, &fileLength));
    std::vector<uint8_t> hugePath = stream;
    hugePath[46] = hugePath[47] = 0xFF;  // the path's length past the moniker
    EXPECT_FALSE(readOleStreamLinkSource(hugePath.data(), hugePath.size(), &name, &fileLength));
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(fileLength, 77u);
}

}  // namespace
