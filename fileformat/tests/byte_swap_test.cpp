/*
 * Runs byte-swap and clamp templates over small byte arrays and compares the bytes afterwards. A
 * template is a row of signed one-byte codes, which the tests store as a resource and then name
 * only by its id. The fixture opens a scratch resource file before each test to take them. The
 * passes change the caller's buffer in place, so a test that needs its input again keeps a copy.
 * Direction 1 leads from the stored Mac form to the host form and 0 leads back; the expected bytes
 * hold for a little-endian host.
 */
#include "fileformat/byte_swap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fileformat/byte_order.h"
#include "fileformat/code_page.h"
#include "fileformat/tests/program_resources.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_file.h"

namespace {

// Templates made for a test live in a scratch resource file in front of the program's
// own, under ids that no shipped template uses.
class ByteSwap : public testing::Test {
protected:
    void SetUp() override {
        useProgramResources();
        std::string path = tempPath("swap_templates_test.rsrc");
        // A file left by an earlier run could already hold templates under these ids, since the
        // counter starts at 30000 again in each fixture object.
        std::remove(path.c_str());
        FileSpec fileSpec;
        ASSERT_EQ(FileSpecFromPath(path.c_str(), &fileSpec), noErr);
        ResourceCreateFileSpec(fileSpec);
        scratch_ = ResourceOpenFileSpec(fileSpec, kFilePermissionReadWrite);
        ASSERT_GT(scratch_, 0);
    }
    void TearDown() override {
        // Templates are released while the scratch file that holds them is still open.
        releaseSwapTemplates();
        ResourceCloseFile(scratch_);
        ResourceUseFile(appResourceFile);
    }
    // ResourceAdd takes no file argument, so the template goes to the current resource file, the
    // scratch file opened last in SetUp. The handle belongs to the resource from then on and is
    // not disposed of here.
    int16_t templateOf(std::vector<int8_t> codes) {
        Handle h = HandleNew(static_cast<int32_t>(codes.size()));
        memcpy(*h, codes.data(), codes.size());
        int16_t id = nextId_++;
        ResourceAdd(h, fourCC("SWAP"), id, "");
        EXPECT_EQ(ResourceLastError(), noErr);
        return id;
    }

    int16_t scratch_ = -1;
    // Ids count up from here within a test. They have to stay above 29999, which a test below uses
    // as an id without a template, and within int16_t.
    int16_t nextId_ = 30000;
};

std::vector<uint8_t> bytes(std::string s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TEST_F(ByteSwap, TemplatesSwapFieldByField) {
    struct Case {
        std::vector<int8_t> codes;
        std::vector<uint8_t> in;
        int direction;
        std::vector<uint8_t> out;
        const char* why;
    };
    // Bit fields are the least obvious rows. For {-4, -12} the stored word is 0xA123, so the first
    // field is 0xA and the second 0x123. The host form places them from bit 0 up, 0xA | 0x123 << 4
    // = 0x123A, which lies in memory as 3A 12. In the row padded to even, the string takes 3
    // bytes, and the pad byte 0xEE keeps its value and place.
    const Case cases[] = {
        {{2, 4}, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 1, {0x34, 0x12, 0xBC, 0x9A, 0x78, 0x56}, "16 then 32 bits"},
        {{-4, -12}, {0xA1, 0x23}, 1, {0x3A, 0x12}, "bit fields to host order"},
        {{-4, -12}, {0x3A, 0x12}, 0, {0xA1, 0x23}, "bit fields back to the Mac order"},
        {{-8, -4, -4, -16}, {0xAB, 0xCD, 0x12, 0x34}, 1, {0xAB, 0xDC, 0x34, 0x12}, "a group over two words"},
        {{4, 99}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9}, "restart"},
        {{3, 2}, {1, 2, 3, 4, 5, 6}, 1, {2, 1, 4, 3, 6, 5}, "the rest as 16-bit words"},
        {{4, 3, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, {4, 3, 2, 1, 6, 5, 8, 7, 10, 9}, "one 32, then 16-bit words"},
        {{3, 1, 2}, {0, 0, 0x12, 0x34, 0x56, 0x78}, 1, {0, 0, 0x34, 0x12, 0x56, 0x78}, "skip n, n is the next code"},
        {{1, 2, 20}, {9, 0x12, 0x34, 1, 2}, 1, {9, 0x34, 0x12, 1, 2}, "a skip code leaves the rest"},
        {{0, 2}, {2, 'a', 0x8E, 0xEE, 0x12, 0x34}, 1, {'a', 0xE9, 0, 0xEE, 0x34, 0x12}, "a string padded to even"},
        {{0, 2}, {'a', 0xE9, 0, 0xEE, 0x34, 0x12}, 0, {2, 'a', 0x8E, 0xEE, 0x12, 0x34}, "and back"},
        {{6, 6}, {3, 'x', 'y', 0x8E, 0, 0}, 1, {'x', 'y', 0xE9, 0, 0, 0}, "a string field in the source form"},
        {{6, 4}, {9, 'x', 'y', 'z'}, 1, {'x', 'y', 'z', 0}, "a length byte beyond its field is cut first"},
        {{5, 4}, {'x', 0xE9, 0, 0}, 1, {2, 'x', 0x8E, 0}, "code 5 always makes the Mac form"},
        {{4}, {1, 2, 3}, 1, {1, 2, 3}, "a field that does not fit ends the pass"},
        {{0}, {9, 'a', 'b'}, 1, {9, 'a', 'b'}, "a string that does not fit ends the pass"},
        {{99}, {1, 2}, 1, {1, 2}, "a template that makes no progress ends"},
        {{-50}, {1, 2}, 1, {1, 2}, "no bit field is wider than 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int16_t id = templateOf(c.codes);
        std::vector<uint8_t> data = c.in;
        // The result is 1 even for the rows whose pass ends early, so only the bytes show how far
        // it got.
        EXPECT_EQ(swapBytesByTemplate(data.data(), id, static_cast<int32_t>(data.size()), c.direction), 1);
        EXPECT_EQ(data, c.out);
    }
    std::vector<uint8_t> words = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(swapBytesByTemplate(words.data(), kSwapWords16, 8, 1), 1);
    EXPECT_EQ(words, (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 8, 7}));
    // This works on the result of the 16-bit pass: 2 1 4 3 reversed as one 32-bit word is 3 4 1 2.
    EXPECT_EQ(swapBytesByTemplate(words.data(), kSwapWords32, 8, 1), 1);
    EXPECT_EQ(words, (std::vector<uint8_t>{3, 4, 1, 2, 7, 8, 5, 6}));
    // Failures and the empty record.
    EXPECT_EQ(swapBytesByTemplate(nullptr, 12, 0, 1), 1);
    // A null pointer is an error only when there are bytes to swap; with length 0 it succeeded
    // above.
    EXPECT_EQ(swapBytesByTemplate(nullptr, 12, 8, 1), 0);
    EXPECT_EQ(swapBytesByTemplate(words.data(), 29999, 8, 1), 0);
    EXPECT_EQ(swapBytesByTemplate(words.data(), -3, 8, 1), 0);
    EXPECT_EQ(words, (std::vector<uint8_t>{3, 4, 1, 2, 7, 8, 5, 6}));
}

TEST_F(ByteSwap, BigEndianRecordsComeBackAsHostRecords) {
#pragma pack(push, 1)
    struct Record {
        int16_t number;
        int32_t size;
        uint16_t flags;  // 3 bits, 5 bits, 8 bits, most significant first when stored
        char name[32];
        FixedPoint points[2];
    };
#pragma pack(pop)
    static_assert(sizeof(Record) == 56);
    int16_t pointsTemplate = 12;
    // The codes cover 2 + 4 + 2 + 32 + 16 = 56 bytes: the three bit fields share one 16-bit word,
    // 102 is the 32-byte name, and each point is two 32-bit numbers.
    int16_t id = templateOf({2, 4, -3, -5, -8, 102, 4, 4, 4, 4});
    uint8_t mac[sizeof(Record)] = {};
    storeBigEndian16(static_cast<uint16_t>(-2), mac);
    storeBigEndian32(0x00123456, mac + 2);
    storeBigEndian16(static_cast<uint16_t>(5 << 13 | 17 << 8 | 0xC3), mac + 6);
    // The literal is split because a hex escape takes in every hex digit behind it, and C, a and f
    // are all hex digits.
    memcpy(mac + 8, "\x05" "Caf\x8E!", 6);
    storeBigEndian32(0x00010000, mac + 40);
    storeBigEndian32(0xFFFF8000, mac + 44);
    storeBigEndian32(7, mac + 48);
    storeBigEndian32(0x7FFFFFFF, mac + 52);
    uint8_t copy[sizeof mac];
    memcpy(copy, mac, sizeof mac);

    // The clamp comes first, while the name still has its length byte; after the swap it ends in a
    // NUL and would need the other form.
    ASSERT_EQ(clampStringsByTemplate(copy, id, sizeof copy, kLengthPrefixedForm), 1);
    ASSERT_EQ(swapBytesByTemplate(copy, id, sizeof copy, 1), 1);
    Record host;
    memcpy(&host, copy, sizeof host);
    // Packed fields are copied out before they are compared.
    int16_t number = host.number;
    int32_t size = host.size;
    uint16_t flags = host.flags;
    FixedPoint first = host.points[0], second = host.points[1];
    EXPECT_EQ(number, -2);
    EXPECT_EQ(size, 0x00123456);
    EXPECT_EQ(flags, 5 | 17 << 3 | 0xC3 << 8) << "fields placed from bit 0 up, in template order";
    EXPECT_STREQ(host.name, "Caf\xE9!");
    EXPECT_EQ(first, (FixedPoint{0x10000, static_cast<Fixed>(0xFFFF8000)}));
    EXPECT_EQ(second, (FixedPoint{7, 0x7FFFFFFF}));

    // The shipped points template agrees, and direction 0 gives the Mac bytes back.
    ASSERT_EQ(swapBytesByTemplate(copy + 40, pointsTemplate, 16, 0), 1);
    // Length 40 ends the pass right behind the name. The points were already turned back by their
    // own template, and a second swap would undo that.
    ASSERT_EQ(swapBytesByTemplate(copy, id, 40, 0), 1);
    EXPECT_EQ(memcmp(copy, mac, 8), 0);
    // Only the length byte and the five characters are compared, not the rest of the name field.
    EXPECT_EQ(memcmp(copy + 8, mac + 8, 6), 0);
    EXPECT_EQ(memcmp(copy + 40, mac + 40, 16), 0);
}

TEST_F(ByteSwap, ClampPassCutsTextFields) {
    struct Case {
        std::vector<int8_t> codes;
        std::string in;
        int form;
        std::string out;
        const char* why;
    };
    const std::string forty(40, 'a');
    // A limit counts the length byte or the NUL, so an 8-byte field holds 7 characters: under code
    // 6 the length 0x14 becomes 7. Code 5 gets a NUL at index 7 although the row passes the
    // length-prefixed form. Numbers are not swapped by this pass, as the trailing AB CD shows.
    const Case cases[] = {
        {{102, 2}, forty + "\xAB\xCD", kNulTerminatedForm, std::string(31, 'a') + '\0' + std::string(8, 'a') + "\xAB\xCD",
         "a 32-byte field gets its NUL at 31, the field behind is untouched"},
        {{102}, "\x28" + forty, kLengthPrefixedForm, "\x1F" + forty, "a length byte of 40 in 32 bytes"},
        {{0}, std::string("\xC8" "abcdefghi", 10), kLengthPrefixedForm, std::string("\x09" "abcdefghi", 10),
         "a variable string is cut to the bytes left"},
        {{6, 8}, "\x14" + std::string(9, 'x'), kLengthPrefixedForm, "\x07" + std::string(9, 'x'), "code 6"},
        {{5, 8}, std::string(9, 'x'), kLengthPrefixedForm, std::string(7, 'x') + '\0' + 'x', "code 5"},
        {{-8, -8, 102}, "\x01\x02" + forty, kNulTerminatedForm, "\x01\x02" + std::string(31, 'a') + '\0' + "aaaaaaaa",
         "bit fields are passed over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int16_t id = templateOf(c.codes);
        std::vector<uint8_t> data = bytes(c.in);
        EXPECT_EQ(clampStringsByTemplate(data.data(), id, static_cast<int32_t>(data.size()), c.form), 1);
        EXPECT_EQ(data, bytes(c.out));
    }
    EXPECT_EQ(clampStringsByTemplate(nullptr, 12, 4, 0), 0);
    EXPECT_EQ(clampHandleStringsByTemplate(Handle(), 12, 0), 1);

    // Whole handles, locked while they are worked on.
    Handle h = HandleNew(4);
    memcpy(*h, "\x01\x02\x03\x04", 4);
    EXPECT_EQ(swapHandleByTemplateWidths(h, kSwapWords32, 1), 1);
    EXPECT_EQ(memcmp(*h, "\x04\x03\x02\x01", 4), 0);
    EXPECT_EQ(HandleGetState(h) & kHandleLocked, 0);
    HandleDispose(h);
}
