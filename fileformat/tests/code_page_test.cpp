/*
 * Checks the conversion of text, shortcut keys and text-bearing records from Mac documents to
 * their Windows form, and for several of them the way back. The character tables come from the
 * program's resources, so the fixture loads those before each test, and iconv serves as the
 * independent reference for them. The other tests build small buffers by hand, convert them in
 * place and compare every byte, which also shows that nothing beside the fields was changed. Most
 * expected numbers are written as a little-endian host stores them.
 */
#include "fileformat/code_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fileformat/byte_order.h"
#include "fileformat/mac_text_tables.h"
#include "fileformat/shortcut_keys.h"
#include "fileformat/tests/iconv_oracle.h"
#include "fileformat/tests/program_resources.h"

namespace {

// The whole length of the string is copied, so NUL bytes inside it are kept.
std::vector<uint8_t> bytes(std::string s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class CodePage : public testing::Test {
protected:
    void SetUp() override { useProgramResources(); }
};

}  // namespace

TEST_F(CodePage, TablesAgreeWithIconvAndRoundTripEveryByte) {
    const uint8_t* m2w = macToWindowsTable();
    const uint8_t* w2m = windowsToMacTable();
    ASSERT_NE(m2w[0x8E], 0x8E) << "the tables from the resource file are installed";
    // An entry stays empty where iconv knows no character for the byte.
    std::optional<char32_t> mac[256], win[256];
    for (int b = 0; b < 256; ++b) {
        mac[b] = iconvDecodeByte("MACINTOSH", static_cast<uint8_t>(b));
        win[b] = iconvDecodeByte("WINDOWS-1252", static_cast<uint8_t>(b));
    }
    int shared = 0;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // The two round trips together make the tables inverse permutations of all 256 values. A
        // Mac character without a Windows partner therefore still gets a byte of its own, and no
        // text is lost on the way there and back.
        EXPECT_EQ(w2m[m2w[b]], b) << "Mac byte round trip";
        EXPECT_EQ(m2w[w2m[b]], b) << "Windows byte round trip";
        // Wherever both sets hold the character, the tables give iconv's partner.
        for (int w = 0; w < 256; ++w)
            if (mac[b] && win[w] && *mac[b] == *win[w]) {
                EXPECT_EQ(m2w[b], w) << "U+" << std::hex << static_cast<uint32_t>(*mac[b]);
                ++shared;
            }
    }
    // 25 Mac bytes have no Windows partner. The count also keeps the comparison above from passing
    // merely because iconv decoded nothing.
    EXPECT_EQ(shared, 256 - 25);
    // The Windows set as Unicode code units, against iconv too.
    for (int b = 0; b < 256; ++b)
        if (win[b]) {
            EXPECT_EQ(unicodeOfWindowsChar(static_cast<uint8_t>(b)), *win[b]) << b;
            EXPECT_EQ(windowsCharOfUnicode(static_cast<uint16_t>(*win[b])), b) << b;
        }
    EXPECT_EQ(windowsCharOfUnicode(0x263A), '?');
    // The checked form tells a missing character from a question mark.
    uint8_t c = 0;
    // Code points above 0xFFFF are among these because a cut to 16 bits would turn 0x10000 into 0,
    // which is a valid character.
    for (uint32_t codePoint : {0x263Au, 0x10000u, 0x1F600u, 0x0400u})
        EXPECT_FALSE(windowsCharOfCodePoint(codePoint, &c)) << codePoint;
    ASSERT_TRUE(windowsCharOfCodePoint('?', &c));
    EXPECT_EQ(c, '?');
    ASSERT_TRUE(windowsCharOfCodePoint(0x20AC, &c));
    EXPECT_EQ(c, 0x80);
}

TEST_F(CodePage, StringFormsConvertInPlace) {
    // An empty length-prefixed string is a single NUL, and back.
    uint8_t empty[1] = {0};
    convertStringForm(empty, kFromMacForm);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(toMacPascalString(empty), 0);
    EXPECT_EQ(empty[0], 0);

    // "café" in Mac Roman (é = 0x8E) becomes Windows "café" (é = 0xE9) and back.
    std::vector<uint8_t> s = {4, 'c', 'a', 'f', 0x8E};
    // The text moves down over the length byte and the NUL takes the place freed at the end, so
    // both forms need the same 5 bytes.
    convertStringForm(s.data(), kFromMacForm);
    EXPECT_EQ(s, (std::vector<uint8_t>{'c', 'a', 'f', 0xE9, 0}));
    convertStringForm(s.data(), kToMacForm);
    EXPECT_EQ(s, (std::vector<uint8_t>{4, 'c', 'a', 'f', 0x8E}));

    // 255 characters fill the same 256 bytes in both forms; a longer host text is cut.
    std::vector<uint8_t> full(256, 'x');
    full[0] = 255;
    convertStringForm(full.data(), kFromMacForm);
    EXPECT_EQ(strnlen(reinterpret_cast<char*>(full.data()), 256), 255u);
    // The text has 299 characters before its NUL, more than a length byte can state, so 255 are
    // kept.
    std::vector<uint8_t> longer(300, 'y');
    longer.back() = 0;
    EXPECT_EQ(toMacPascalString(longer.data()), 255);
    EXPECT_EQ(longer[0], 255);

    StringBuffer text("caf\xE9");
    convertStringObject(text, kToMacForm);
    // The string object holds the length byte as its first character in the Mac form.
    EXPECT_EQ(text.str(), "\x04" "caf\x8E");
    convertStringObject(text, kFromMacForm);
    EXPECT_EQ(text.str(), "caf\xE9");
}

TEST_F(CodePage, ClampCutsToTheLimit) {
    struct Case {
        std::string text;
        int limit, form;
        int16_t result;
        std::string after;
        const char* why;
    };
    const std::string forty(40, 'a'), thirtyOne(31, 'b');
    // The limit is the size of the whole field, so 32 leaves room for 31 characters beside the NUL
    // or length byte. The result is -1 when the text was cut and 0 when it fitted. Cutting changes
    // a single byte; the characters behind the new end stay in the buffer.
    const Case cases[] = {
        {forty + '\0', 32, kNulTerminatedForm, -1, std::string(31, 'a') + '\0' + std::string(8, 'a') + '\0',
         "40 characters get a NUL at 31"},
        {thirtyOne + '\0', 32, kNulTerminatedForm, 0, thirtyOne + '\0', "31 characters fit 32 bytes"},
        {"\x28" + forty, 32, kLengthPrefixedForm, -1, "\x1F" + forty, "a length byte of 40 becomes 31"},
        {"\x1F" + thirtyOne, 32, kLengthPrefixedForm, 0, "\x1F" + thirtyOne, "31 fits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> b = bytes(c.text);
        EXPECT_EQ(clampString(b.data(), c.limit, c.form), c.result);
        EXPECT_EQ(b, bytes(c.after));
    }
    StringBuffer s(forty);
    EXPECT_EQ(clampStringObject(s, 32, kNulTerminatedForm), -1);
    // Unlike the raw buffer, the string object really gets shorter, and a second clamp finds
    // nothing to cut.
    EXPECT_EQ(s.size(), 31u);
    EXPECT_EQ(clampStringObject(s, 32, kNulTerminatedForm), 0);
}

TEST_F(CodePage, StringListsChangeForm) {
    // The strings lie back to back without padding: 3 a b c 2 d e becomes a b c NUL d e NUL, again
    // 7 bytes. The block length is what ends the walk, as there is no count in front.
    std::vector<uint8_t> list = {3, 'a', 'b', 'c', 2, 'd', 'e'};
    EXPECT_EQ(convertStringListForm(list.data(), 7, true), 1);
    EXPECT_EQ(list, (std::vector<uint8_t>{'a', 'b', 'c', 0, 'd', 'e', 0}));
    convertStringListForm(list.data(), 7, false);
    EXPECT_EQ(list, (std::vector<uint8_t>{3, 'a', 'b', 'c', 2, 'd', 'e'}));
    // A length byte that claims more than the block holds stays inside it.
    std::vector<uint8_t> bad = {200, 'a', 'b'};
    convertStringListForm(bad.data(), 3, true);
    EXPECT_EQ(bad, (std::vector<uint8_t>{'a', 'b', 0}));
}

TEST_F(CodePage, ShortcutKeysMapToWindowsKeys) {
    struct Case {
        uint16_t key, modifiers;
        int16_t result;
        uint16_t keyAfter, modifiersAfter;
        const char* why;
    };
    // The high byte of the modifiers is kept and the answer goes into the low byte. A mapped key
    // gets 0x08 for control, 0x04 for shift and 0x20 for option, so option-shift-Home goes from
    // 0x0A00 to 0x0A24. A Mac key that stays gets 0x80 instead. The result is 1 only for a key
    // that is not in the table, and such a field is not marked.
    const Case cases[] = {
        {0x0061, 0x0100, 1, 0x0061, 0x0100, "a key that is not in the table is left alone"},
        {0, 0x0100, 0, 0, 0x0100, "no shortcut"},
        {0x7A10, 0x0000, 0, 0x7A10, 0x0080, "F1 alone stays the Mac key"},
        {0x7A10, 0x0100, 0, 0x0070, 0x0108, "command-F1 becomes F1 with control"},
        {0x7610, 0x0800, 0, 0x7610, 0x0880, "option-F4 stays"},
        {0x7610, 0x0200, 0, 0x0073, 0x0204, "shift-F4 becomes F4 with shift"},
        {0x6D10, 0x0100, 0, 0x6D10, 0x0180, "F10 is never taken"},
        {0x5230, 0x0100, 0, 0x0060, 0x0108, "command-keypad 0"},
        {0x5230, 0x0200, 0, 0x5230, 0x0280, "shift-keypad 0 stays"},
        {0x5230, 0x0800, 0, 0x5230, 0x0880, "option alone on the keypad stays"},
        {0x7A10, 0x1100, 0, 0x7A10, 0x1180, "any shortcut with control is only marked"},
        {0x7301, 0x0A00, 0, 0x0024, 0x0A24, "option-shift-Home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The field is four bytes, the key and then the modifiers, both in host order.
        uint8_t field[4];
        memcpy(field, &c.key, 2);
        memcpy(field + 2, &c.modifiers, 2);
        EXPECT_EQ(remapShortcutKey(field), c.result);
        uint16_t key, modifiers;
        memcpy(&key, field, 2);
        memcpy(&modifiers, field + 2, 2);
        EXPECT_EQ(key, c.keyAfter);
        EXPECT_EQ(modifiers, c.modifiersAfter);
    }
    // Every whole record of a block, at + 64; the partial record behind is left alone.
    Handle block = HandleNewClear(140 * 2 + 70);
    const uint16_t field[2] = {0x7A10, 0x0100};
    // The third record starts at 280 and has only 70 bytes. Its field, at 344, still lies inside
    // the block, so the test can show that a record is judged by its full size and not by whether
    // its field fits.
    for (int r = 0; r < 3; ++r) memcpy(*block + r * 140 + 64, field, 4);
    remapShortcutKeys(block, 140, kFromMacForm);
    EXPECT_EQ(loadLittleEndian16(*block + 64), 0x70);
    EXPECT_EQ(loadLittleEndian16(*block + 140 + 64), 0x70);
    EXPECT_EQ(loadLittleEndian16(*block + 280 + 64), 0x7A10);
    HandleDispose(block);
}

TEST_F(CodePage, TextStructuresOfMacDocuments) {
    auto handleOf = [](std::vector<uint8_t> v) {
        Handle h = HandleNew(static_cast<int32_t>(v.size()));
        memcpy(*h, v.data(), v.size());
        return h;
    };
    auto contents = [](Handle h) { return std::vector<uint8_t>(*h, *h + HandleSize(h)); };

    // Pair table: count 0 (one group), the group's word and 2 entries; a third entry the
    // block does not hold is not looked for.
    Handle pairs = handleOf({0, 0, 0x12, 0x34, 0, 3, 0x8E, 'a', 0, 5, 'b', 0x8A, 1, 0});
    // The stored count is one less than the number of groups. In each entry the 16-bit number is
    // swapped, while the two bytes behind it are characters and go through the table: 0x8E becomes
    // 0xE9 and 0x8A becomes 0xE4.
    convertPairTable(pairs, kFromMacForm);
    EXPECT_EQ(contents(pairs), (std::vector<uint8_t>{0, 0, 0x34, 0x12, 3, 0, 0xE9, 'a', 5, 0, 'b', 0xE4, 0, 1}));
    HandleDispose(pairs);

    // Word table: words of 5 letters only, in group 2, a chain of two records.
    std::vector<uint8_t> words(kWordTableHeaderSize + 4 * kWordTableGroups + 2 * 9, 0);
    uint32_t lengthOffset = kWordTableHeaderSize;
    memcpy(words.data() + 4, &lengthOffset, 4);  // header already in host order
    // Group offsets are 32 bits wide, so group 2 is at + 8. Its value counts from the start of the
    // group offsets, not from the start of the block.
    storeBigEndian32(4 * kWordTableGroups, words.data() + lengthOffset + 8);
    uint8_t* chain = words.data() + lengthOffset + 4 * kWordTableGroups;
    memcpy(chain, "caf\x8E" "s", 5);
    storeBigEndian32(7, chain + 5);
    memcpy(chain + 9, "abcde", 5);
    storeBigEndian32(0x80000009, chain + 14);
    Handle table = handleOf(words);
    EXPECT_EQ(wordTableOffset(*table, 5), lengthOffset);
    EXPECT_EQ(wordTableOffset(*table, 33), 0u);
    convertWordTable(table);
    const uint8_t* t = *table;
    EXPECT_EQ(memcmp(t + lengthOffset + 4 * kWordTableGroups, "caf\xE9s", 5), 0);
    uint32_t v;
    memcpy(&v, t + lengthOffset + 4 * kWordTableGroups + 5, 4);
    EXPECT_EQ(v, 7u);
    memcpy(&v, t + lengthOffset + 4 * kWordTableGroups + 14, 4);
    // The top bit of the last record's number survives the swap.
    EXPECT_EQ(v, 0x80000009u);
    memcpy(&v, t + lengthOffset + 8, 4);
    EXPECT_EQ(v, 4u * kWordTableGroups);
    HandleDispose(table);

    // A group offset that leads outside the block stops the walk without touching memory.
    std::vector<uint8_t> bad(kWordTableHeaderSize + 4 * kWordTableGroups, 0);
    memcpy(bad.data() + 4, &lengthOffset, 4);
    storeBigEndian32(0x7FFFFFF0, bad.data() + lengthOffset);
    Handle badTable = handleOf(bad);
    // No bytes are compared afterwards; returning without a stray access is the whole test.
    convertWordTable(badTable);
    HandleDispose(badTable);

    // Name pairs (version 64: a 16-bit value and 2 more bytes, then two strings).
    Handle names = handleOf({0, 1, 0, 7, 0xAA, 0xBB, 2, 'h', 0x8E, 1, 'x'});
    // The count and the value are swapped, the two bytes 0xAA 0xBB are not, and each string trades
    // its length byte for a NUL, so the size stays at 11.
    convertNamePairRecords(64, names, kFromMacForm);
    EXPECT_EQ(contents(names), (std::vector<uint8_t>{1, 0, 7, 0, 0xAA, 0xBB, 'h', 0xE9, 0, 'x', 0}));
    HandleDispose(names);

    // Three-name records: a 12-byte header, a 14-byte head, three strings; the last string
    // claims more bytes than are left and is clamped to them.
    std::vector<uint8_t> three = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 9, 0, 0, 0, 4, 0, 0, 0, 5, 1, 2, 3, 4,
                                  1, 'a', 0, 9, 'z', 'z'};
    Handle list = handleOf(three);
    // The three header numbers are swapped as 32 bits; in the head a 16-bit and two 32-bit numbers
    // are swapped and the last four bytes stay. The empty second string remains one zero byte, and
    // the third, with length 9 but only 2 bytes left, becomes z z NUL.
    convertThreeNameRecords(list, kFromMacForm);
    EXPECT_EQ(contents(list), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 9, 0, 4, 0, 0, 0, 5, 0,
                                                    0, 0, 1, 2, 3, 4, 'a', 0, 0, 'z', 'z', 0}));
    HandleDispose(list);
}
