// Compound files: trees written and read back equal (mini and large streams, nested
// storages, the edges of the mini-stream cutoff), the layout of what is written, and
// damaged bytes refused; the OLE 1 stream reader beside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/compound_file.h"
#include "toolbox/ole1_stream.h"

namespace {

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

StorageNode sampleTree() {
    StorageNode root;
    root.isStorage = true;
    root.name = u"Root Entry";
    root.makeChild(u"\x01Ole", false).bytes = pattern(20, 1);
    root.makeChild(u"\x02OlePres000", false).bytes = pattern(4095, 2);  // the last size in the mini stream
    root.makeChild(u"CONTENTS", false).bytes = pattern(4096, 3);        // the first in sectors of its own
    root.makeChild(u"Empty", false);
    StorageNode& inner = root.makeChild(u"Inner", true);
    inner.classId[0] = 0x42;
    inner.makeChild(u"Big", false).bytes = pattern(70000, 4);
    inner.makeChild(u"Deeper", true).makeChild(u"x", false).bytes = pattern(64, 5);
    return root;
}

uint32_t at32(const std::vector<uint8_t>& v, size_t i) {
    uint32_t x;
    std::memcpy(&x, v.data() + i, 4);
    return x;
}

}  // namespace

TEST(CompoundFile, TreesRoundTripWithEveryStreamByteForByte) {
    const StorageNode root = sampleTree();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writeCompoundFile(root, bytes));
    EXPECT_EQ(bytes.size() % 512, 0u);
    EXPECT_EQ(at32(bytes, 56), 4096u) << "mini stream cutoff";
    StorageNode back;
    ASSERT_TRUE(readCompoundFile(bytes.data(), bytes.size(), back));
    EXPECT_TRUE(back == root);
    ASSERT_NE(back.child(u"Inner"), nullptr);
    EXPECT_EQ(back.child(u"Inner")->classId[0], 0x42);
    EXPECT_EQ(back.child(u"Inner")->child(u"Big")->bytes, pattern(70000, 4));
    EXPECT_TRUE(back.child(u"Empty")->bytes.empty());

    StorageNode empty;
    empty.isStorage = true;
    ASSERT_TRUE(writeCompoundFile(empty, bytes));
    ASSERT_TRUE(readCompoundFile(bytes.data(), bytes.size(), back));
    EXPECT_TRUE(back.children.empty());
}

TEST(CompoundFile, WriterRefusesNamesTooLongForAnEntry) {
    StorageNode root;
    root.isStorage = true;
    root.makeChild(std::u16string(32, u'a'), false);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(writeCompoundFile(root, bytes));
    root.children.front().name.resize(31);
    EXPECT_TRUE(writeCompoundFile(root, bytes));
}

TEST(CompoundFile, DamagedBytesAreRefused) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(writeCompoundFile(sampleTree(), good));
    const uint32_t directory = at32(good, 48);
    struct Case {
        const char* why;
        void (*damage)(std::vector<uint8_t>&, uint32_t directory);
    };
    const Case cases[] = {
        {"signature", [](std::vector<uint8_t>& b, uint32_t) { b[0] = 0; }},
        {"byte order mark", [](std::vector<uint8_t>& b, uint32_t) { b[28] = 0; }},
        {"sector shift", [](std::vector<uint8_t>& b, uint32_t) { b[30] = 12; }},
        {"table sectors beyond the file", [](std::vector<uint8_t>& b, uint32_t) { std::memset(b.data() + 44, 0x7F, 4); }},
        {"directory chain loops on itself",
         [](std::vector<uint8_t>& b, uint32_t d) { std::memcpy(b.data() + 512 + 4 * d, &d, 4); }},
        {"directory start past the end", [](std::vector<uint8_t>& b, uint32_t) { std::memset(b.data() + 48, 0x40, 4); }},
        {"entry's sibling names its own parent",
         [](std::vector<uint8_t>& b, uint32_t d) {
             const uint32_t zero = 0;
             std::memcpy(b.data() + 512 + d * 512 + 128 + 72, &zero, 4);
         }},
        {"stream longer than the file",
         [](std::vector<uint8_t>& b, uint32_t d) { std::memset(b.data() + 512 + d * 512 + 128 + 120, 0x7F, 4); }},
        {"truncated", [](std::vector<uint8_t>& b, uint32_t) { b.resize(b.size() - 600); }},
        {"header only", [](std::vector<uint8_t>& b, uint32_t) { b.resize(512); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes, directory);
        StorageNode root;
        EXPECT_FALSE(readCompoundFile(bytes.data(), bytes.size(), root));
    }
    StorageNode root;
    EXPECT_FALSE(readCompoundFile(nullptr, 0, root));
}

namespace {
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void putText(std::vector<uint8_t>& v, const std::string& s) {
    put32(v, uint32_t(s.size() + 1));
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
}
}  // namespace

TEST(Ole1Stream, EmbeddedObjectWithMetafilePresentation) {
    std::vector<uint8_t> v;
    put32(v, 0x0501);
    put32(v, kOle1Embedded);
    putText(v, "Paint.Picture");
    putText(v, "");
    putText(v, "");
    put32(v, 3);
    v.insert(v.end(), {9, 8, 7});
    put32(v, 0x0501);
    put32(v, kOle1Presentation);
    putText(v, "METAFILEPICT");
    put32(v, 2540);
    put32(v, uint32_t(-1270));
    put32(v, 8 + 4);
    v.insert(v.end(), {8, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4});
    Ole1Object o;
    ASSERT_TRUE(readOle1Object(v.data(), v.size(), o));
    EXPECT_EQ(o.format, kOle1Embedded);
    EXPECT_EQ(o.className, "Paint.Picture");
    EXPECT_EQ(o.nativeData, (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(o.presentationClass, "METAFILEPICT");
    EXPECT_EQ(o.width, 2540);
    EXPECT_EQ(o.height, -1270);
    EXPECT_EQ(o.presentation, (std::vector<uint8_t>{1, 2, 3, 4}));
    // Every shorter prefix is refused, and so is a length past the end.
    for (size_t n = 0; n < v.size(); ++n) EXPECT_FALSE(readOle1Object(v.data(), n, o)) << n;
    std::vector<uint8_t> lying = v;
    lying[8] = 0xFF;
    lying[11] = 0x7F;
    EXPECT_FALSE(readOle1Object(lying.data(), lying.size(), o));
}
