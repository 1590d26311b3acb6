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

// Values wrap at 256, so pattern(4, 250) is 250, 1, 8, 15. Each stream of a tree gets its own
// seed, so bytes taken from another stream's place do not compare equal.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

// The sizes sit on the format's edges. 64 bytes fill exactly one mini sector; 70,000 bytes need
// 137 sectors of 512, more than the 128 entries one allocation table sector holds, so that chain
// runs on into a second table sector.
StorageNode sampleTree() {
    StorageNode root;
    root.isStorage = true;
    root.name = u"Root Entry";
    root.makeChild(u"\x01Ole", false).bytes = pattern(20, 1);
    root.makeChild(u"\x02OlePres000", false).bytes = pattern(4095, 2);  // the last size in the mini stream
    root.makeChild(u"CONTENTS", false).bytes = pattern(4096, 3);        // the first in sectors of its own
    root.makeChild(u"Empty", false);
    // Inner is the last child added to the root, so this reference stays good while Inner is being
    // filled.
    StorageNode& inner = root.makeChild(u"Inner", true);
    inner.classId[0] = 0x42;
    inner.makeChild(u"Big", false).bytes = pattern(70000, 4);
    inner.makeChild(u"Deeper", true).makeChild(u"x", false).bytes = pattern(64, 5);
    return root;
}

// Copied rather than cast, since the offset need not be aligned. The number is taken in the host's
// byte order, which agrees with the file's little-endian fields on a little-endian machine.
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
    // The header fills one 512-byte sector and whole sectors follow it, so the length is a
    // multiple of 512.
    EXPECT_EQ(bytes.size() % 512, 0u);
    EXPECT_EQ(at32(bytes, 56), 4096u) << "mini stream cutoff";
    StorageNode back;
    ASSERT_TRUE(readCompoundFile(bytes.data(), bytes.size(), back));
    EXPECT_TRUE(back == root);
    ASSERT_NE(back.child(u"Inner"), nullptr);
    EXPECT_EQ(back.child(u"Inner")->classId[0], 0x42);
    EXPECT_EQ(back.child(u"Inner")->child(u"Big")->bytes, pattern(70000, 4));
    EXPECT_TRUE(back.child(u"Empty")->bytes.empty());

    // The variable back still holds the sample tree here, so finding no children afterwards also
    // shows that a read replaces what the node held before.
    StorageNode empty;
    empty.isStorage = true;
    ASSERT_TRUE(writeCompoundFile(empty, bytes));
    ASSERT_TRUE(readCompoundFile(bytes.data(), bytes.size(), back));
    EXPECT_TRUE(back.children.empty());
}

// An entry has 64 bytes for its name, which is 32 UTF-16 units with the closing null. 31
// characters are therefore the most that fit, and 32 are one too many.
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
    // Header offset 48 holds the number of the directory's first sector. Sector n begins at 512 +
    // 512 * n, after the header, which is how the cases below find directory entries.
    const uint32_t directory = at32(good, 48);
    struct Case {
        const char* why;
        void (*damage)(std::vector<uint8_t>&, uint32_t directory);
    };
    // Each function damages one field of a good file. The looping chain is made by writing the
    // directory's sector number into its own table entry at 512 + 4 * d, which relies on the
    // writer putting the first table sector straight after the header. The functions capture
    // nothing, as they must to convert to plain function pointers; the directory's place is passed
    // in instead.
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
             // Entries are 128 bytes long, so this is entry 1, and offset 72 within it is the
             // right sibling. Zero is the root's own number, which turns the tree into a cycle.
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
        // Damage goes into a fresh copy, so that each refusal is owed to one fault alone.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes, directory);
        StorageNode root;
        EXPECT_FALSE(readCompoundFile(bytes.data(), bytes.size(), root));
    }
    StorageNode root;
    EXPECT_FALSE(readCompoundFile(nullptr, 0, root));
}

TEST(Ole1Stream, EmbeddedObjectWithMetafilePresentation) {
    // The presentation's length, 8 + 4, counts an 8-byte header in front of the 4 bytes of picture
    // data. The reader drops that header, which is why only 1, 2, 3, 4 are expected back.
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
    // Bytes 8 to 11 are the length of the class name. It becomes 0x7F0000FF, which is still
    // positive as a signed number, so a test for negative lengths alone would not catch it.
    std::vector<uint8_t> lying = v;
    lying[8] = 0xFF;
    lying[11] = 0x7F;
    EXPECT_FALSE(readOle1Object(lying.data(), lying.size(), o));
}

namespace {

void set32(std::vector<uint8_t>& v, size_t i, uint32_t x) { std::memcpy(v.data() + i, &x, 4); }

// A version 4 file of 4096-byte sectors made by hand: sector 0 the allocation table, 1 the
// directory, 2 the mini stream, 3 the mini table, 4 and 5 a stream of 5,000 bytes; the
// root holds "Small" (100 bytes in the mini stream) and, as its right sibling, "Large".
constexpr size_t kBig = 4096;
std::vector<uint8_t> bigSectorFile() {
    // Seven blocks: the header takes up a whole one, and sectors 0 to 5 follow.
    std::vector<uint8_t> b(kBig * 7, 0);
    const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(b.data(), signature, 8);
    // From offset 24: minor version, major version 4, the byte order mark, then the sector sizes
    // as powers of two, 12 for 4096 bytes and 6 for mini sectors of 64.
    const uint16_t head[5] = {0x3E, 4, 0xFFFE, 12, 6};
    std::memcpy(b.data() + 24, head, 10);
    set32(b, 44, 1);
    set32(b, 48, 1);
    set32(b, 56, 4096);
    set32(b, 60, 3);
    set32(b, 64, 1);
    set32(b, 68, 0xFFFFFFFE);
    // The header lists up to 109 table sectors. Only the first place is used, naming sector 0; the
    // others are marked free.
    for (size_t i = 0; i < 109; ++i) set32(b, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    auto sector = [](uint32_t n) { return kBig * (n + 1); };
    for (size_t i = 0; i < kBig / 4; ++i) set32(b, sector(0) + 4 * i, 0xFFFFFFFF);
    // One entry for each sector: 0xFFFFFFFD marks the table itself and 0xFFFFFFFE ends a chain.
    // Sector 4 leads to 5, since 5,000 bytes need two sectors.
    const uint32_t fat[6] = {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 5, 0xFFFFFFFE};
    for (size_t i = 0; i < 6; ++i) set32(b, sector(0) + 4 * i, fat[i]);
    for (size_t i = 0; i < kBig / 4; ++i) set32(b, sector(3) + 4 * i, 0xFFFFFFFF);
    // Mini sector 0 leads to 1, which ends the chain: 100 bytes need two mini sectors of 64. The
    // root's size of 128 is those two together.
    set32(b, sector(3), 1);
    set32(b, sector(3) + 4, 0xFFFFFFFE);
    auto entry = [&](size_t id, const char* name, uint8_t type, uint32_t right, uint32_t child, uint32_t start, uint32_t size) {
        const size_t e = sector(1) + 128 * id;
        size_t n = 0;
        for (; name[n]; ++n) b[e + 2 * n] = uint8_t(name[n]);
        // The name's length is in bytes and counts the closing null, so "Small" gives 12.
        b[e + 64] = uint8_t(2 * (n + 1));
        b[e + 66] = type;
        set32(b, e + 68, 0xFFFFFFFF);
        set32(b, e + 72, right);
        set32(b, e + 76, child);
        set32(b, e + 116, start);
        set32(b, e + 120, size);
    };
    // A start is read by the stream's size. Small, below the 4096 cutoff, starts at mini sector 0;
    // Large, above it, starts at file sector 4. The root's start and size describe the mini stream
    // itself.
    entry(0, "Root Entry", 5, 0xFFFFFFFF, 1, 2, 128);
    entry(1, "Small", 2, 2, 0xFFFFFFFF, 0, 100);
    entry(2, "Large", 2, 0xFFFFFFFF, 0xFFFFFFFF, 4, 5000);
    for (size_t i = 0; i < 128; ++i) b[sector(2) + i] = uint8_t(i + 1);
    for (size_t i = 0; i < 5000; ++i) b[sector(4) + i] = uint8_t(i * 3);
    return b;
}

}  // namespace

// 4096-byte sectors read as 512-byte ones do; every chain, size and link of the hand-made
// file lied about in turn is refused, and so are empty and oversized input.
TEST(CompoundFile, BigSectorsAndHostileChains) {
    const std::vector<uint8_t> good = bigSectorFile();
    StorageNode root;
    ASSERT_TRUE(readCompoundFile(good.data(), good.size(), root));
    ASSERT_EQ(root.children.size(), 2u);
    ASSERT_NE(root.child(u"Small"), nullptr);
    ASSERT_NE(root.child(u"Large"), nullptr);
    EXPECT_EQ(root.child(u"Small")->bytes, std::vector<uint8_t>(good.begin() + 3 * kBig, good.begin() + 3 * kBig + 100));
    EXPECT_EQ(root.child(u"Large")->bytes, std::vector<uint8_t>(good.begin() + 5 * kBig, good.begin() + 5 * kBig + 5000));

    // File offsets of sectors 0, 1 and 3, each one block further on because of the header.
    const size_t fat = kBig, directory = 2 * kBig, miniTable = 4 * kBig;
    struct Case {
        const char* why;
        size_t at;
        uint32_t value;
    };
    // Every case overwrites a single 32-bit field. Some values lie just past an edge: mini sector
    // 2 when the mini stream holds 0 and 1, table sector 7 when the file ends with 5. 200 table
    // sectors exceed the 109 the header can list, so a further list would be needed, and the
    // header names none.
    const Case cases[] = {
        {"a large stream's chain loops", fat + 4 * 4, 4},
        {"a large stream's chain points past the end", fat + 4 * 4, 6000},
        {"a large stream's chain ends short of its size", fat + 4 * 4, 0xFFFFFFFE},
        {"a mini chain loops", miniTable, 0},
        {"a mini chain points past the mini stream", miniTable, 2},
        {"the directory's chain loops", fat + 4 * 1, 1},
        {"the directory's siblings loop", directory + 128 * 2 + 72, 1},
        {"the root is its own child", directory + 76, 0},
        {"a size's high word lies", directory + 128 * 2 + 124, 1},
        {"a size past the file", directory + 128 * 2 + 120, 0x7FFFFFFF},
        {"the mini stream longer than its chain", directory + 120, 3 * 4096},
        {"more table sectors than the file has", 44, 0xFFFFFFFF},
        {"a table sector past the end", 76, 7},
        {"a table list that is not there", 44, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> bytes = good;
        set32(bytes, c.at, c.value);
        EXPECT_FALSE(readCompoundFile(bytes.data(), bytes.size(), root));
    }
    {
        SCOPED_TRACE("a stream whose chain is the mini stream's");
        std::vector<uint8_t> bytes = good;
        // 4096 is the smallest size read from sectors of its own, and the one-sector chain at 2 is
        // long enough for it. Start and size agree with the table, so the refusal must come from
        // two owners sharing a sector.
        set32(bytes, directory + 128 * 2 + 116, 2);
        set32(bytes, directory + 128 * 2 + 120, 4096);
        EXPECT_FALSE(readCompoundFile(bytes.data(), bytes.size(), root));
    }
    EXPECT_FALSE(readCompoundFile(good.data(), 0, root));
    EXPECT_FALSE(readCompoundFile(good.data(), kBig - 1, root)) << "shorter than one sector";

    // 64 MB: the largest input is read (sectors no chain names are passed over); one byte more is not.
    std::vector<uint8_t> huge = good;
    // The single table sector describes 1,024 sectors, or 4 MB, so most of the added zeros have no
    // table entry at all.
    huge.resize(kCompoundFileLimit, 0);
    ASSERT_TRUE(readCompoundFile(huge.data(), huge.size(), root));
    EXPECT_EQ(root.child(u"Large")->bytes.size(), 5000u);
    huge.push_back(0);
    EXPECT_FALSE(readCompoundFile(huge.data(), huge.size(), root));
}
