// Compound files: trees written and read back equal (mini and large streams, nested
// storages, the edges of the mini-stream cutoff), the layout of what is written, and
// damaged bytes refused; the OLE 1 stream reader beside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/compound_file.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/ole1_stream.h"
#include "toolbox/tests/ole1_bytes.h"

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
    EXPECT_TRUE(writeSeedIfAsked("toolbox/fuzz/seeds", "compound_file_fuzz", "sample_tree", bytes));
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

TEST(Ole1Stream, EmbeddedObjectWithMetafilePresentation) {
    const std::vector<uint8_t> v = embeddedOle1Stream("Paint.Picture", {9, 8, 7}, "METAFILEPICT", 2540, -1270, 8 + 4,
                                                      {8, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4});
    EXPECT_TRUE(writeSeedIfAsked("toolbox/fuzz/seeds", "ole1_stream_fuzz", "embedded_metafile", v));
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
