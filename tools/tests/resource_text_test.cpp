/*
 * Checks the text reader in memory, passing it literal texts and comparing the entries it appends,
 * or the line and message of its first error. Accepted texts are compared byte for byte, which
 * pins down byte order, string lengths, terminators and code-page conversion. Refused texts are
 * mostly kept in tables that pair each text with the expected line and a fragment of the message,
 * so rewording a message in the reader can break a test here. Includes are served by a lambda
 * instead of the disk, and the last test measures the data limit at its exact edge.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/rescomp/resource_text.h"

namespace {

// For texts that must be accepted. A failure is recorded but does not stop the test, since gtest's
// fatal checks cannot be used in a function that returns a value; callers therefore assert the
// number of entries before they index the result.
std::vector<ResourceImageEntry> parse(const std::string& text) {
    std::vector<ResourceImageEntry> out;
    ResourceTextError error;
    EXPECT_TRUE(ParseResourceText("t.rsrc.txt", text, &out, &error))
        << error.line << ": " << error.message;
    return out;
}

TEST(ResourceText, ValuesInTheirByteOrder) {
    // In a raw literal the backslashes reach the reader untouched, so \" and \x41 here are the
    // reader's escapes and not the C++ compiler's.
    auto out = parse(R"(# a comment
resource 'TEST' -5 "Name \"quoted\""
  u8 1 0xFF        # two bytes
  i16 -2
  order big
  u16 0x1234
  i32 -1
  fixed 1.5
  order little
  u32 0x01020304
  fixed -0.25
  cstring "ab"
  pstring "cd"
  text "e\x41"
  hex 0a0B 0c
  fourcc 'PAT\0'
  zeros 2
  at 40
end
)");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, fourCC("TEST"));
    EXPECT_EQ(out[0].id, -5);
    EXPECT_EQ(out[0].name, "Name \"quoted\"");
    // Values are little-endian until an `order` line changes that: i16 -2 gives FE FF, and after
    // `order big` fixed 1.5 (0x00018000) gives 00 01 80 00. Back in little order, fixed -0.25
    // (0xFFFFC000) gives 00 C0 FF FF. Of the strings, cstring adds a zero, pstring a length byte
    // and text nothing. The data is 39 bytes long after `zeros 2`, so `at 40` pads one more.
    const std::vector<uint8_t> want = {
        1, 0xFF, 0xFE, 0xFF, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00,
        4, 3, 2, 1, 0x00, 0xC0, 0xFF, 0xFF, 'a', 'b', 0, 2, 'c', 'd', 'e', 'A',
        0x0A, 0x0B, 0x0C, 'P', 'A', 'T', 0, 0, 0, 0};
    EXPECT_EQ(out[0].data, want);
}

TEST(ResourceText, StringListsOneStringALine) {
    // An unquoted line loses its outer spaces, while quotes keep them. Blank lines and comments
    // add no string, but "" adds an empty one, so the count is 3.
    auto out = parse("strings 520\n  Galley items  \n\n  # comment\n  \"\"\n  \"  end  \"\nend\n");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, fourCC("STR#"));
    EXPECT_EQ(out[0].id, 520);
    // A 16-bit little-endian count, then each string behind its length byte: 0x0C for the 12
    // characters of "Galley items", 0 for the empty string, 7 for "  end  ". The explicit length 2
    // keeps the zero byte of the count in the literal.
    const std::string want = std::string("\x03\x00", 2) + "\x0CGalley items" + std::string(1, 0) + "\x07  end  ";
    EXPECT_EQ(std::string(out[0].data.begin(), out[0].data.end()), want);
}

TEST(ResourceText, CountedListsEndEachStringWithAZero) {
    auto out = parse("counted 800 \"pieces\"\n  grestore\n  \"\"\n  \"%%EndProlog\\n%%BeginSetup\"\nend\n");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, fourCC("STRJ"));
    EXPECT_EQ(out[0].id, 800);
    // Two zeros follow "grestore": one ends it, the other is the whole of the empty string. The \n
    // escape inside quotes is stored as a line break.
    const std::string want = std::string("\x03\x00", 2) + "grestore" + std::string(2, 0) +
                             "%%EndProlog\n%%BeginSetup" + std::string(1, 0);
    EXPECT_EQ(std::string(out[0].data.begin(), out[0].data.end()), want);
    std::vector<ResourceImageEntry> bad;
    ResourceTextError error;
    // A zero inside a string would be taken for its end and shift the strings after it, so the
    // escape is refused on its own line.
    EXPECT_FALSE(ParseResourceText("f", "counted 5\n  \"a\\0b\"\nend\n", &bad, &error));
    EXPECT_EQ(error.line, 2);
    EXPECT_NE(error.message.find("zero byte"), std::string::npos) << error.message;
    // The reader takes the count as signed 16 bits: 32,767 strings fit, one more is refused.
    for (const int count : {32767, 32768}) {
        std::string text = "counted 5\n";
        for (int i = 0; i < count; ++i) text += "  x\n";
        text += "end\n";
        std::vector<ResourceImageEntry> list;
        EXPECT_EQ(ParseResourceText("f", text, &list, &error), count == 32767) << count;
        if (count == 32767) {
            ASSERT_EQ(list.size(), 1u);
            // The count is put together low byte first: FF 7F is 32767.
            EXPECT_EQ(list[0].data[0] | (list[0].data[1] << 8), 32767);
        } else {
            EXPECT_NE(error.message.find("too many strings"), std::string::npos) << error.message;
        }
    }
}

TEST(ResourceText, IncludesTakeTheBytesOfAFileBesideTheText) {
    std::vector<std::string> asked;
    auto include = [&](const std::string& name, std::string* bytes) {
        asked.push_back(name);
        if (name != "piece.ps") return false;
        *bytes = std::string("/a { } def\n\0\xFF", 13);
        return true;
    };
    std::vector<ResourceImageEntry> out;
    ResourceTextError error;
    ASSERT_TRUE(ParseResourceText("f", "resource 'PSHD' 5\n  text \"%\"\n  include \"piece.ps\"\nend\n", &out, &error, include))
        << error.message;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::string(out[0].data.begin(), out[0].data.end()), std::string("%/a { } def\n\0\xFF", 14));
    struct Case {
        const char* text;
        const char* message;
    };
    // The first name is well formed but the lambda refuses it. The next three are refused for
    // their form, a name with a leading dot under the same message as one with a folder. The last
    // lacks the quotes.
    const Case cases[] = {
        {"resource 'PSHD' 5\n  include \"missing.ps\"\nend\n", "cannot read"},
        {"resource 'PSHD' 5\n  include \"../secret\"\nend\n", "without a folder"},
        {"resource 'PSHD' 5\n  include \"/etc/passwd\"\nend\n", "without a folder"},
        {"resource 'PSHD' 5\n  include \".hidden\"\nend\n", "without a folder"},
        {"resource 'PSHD' 5\n  include piece.ps\nend\n", "expected: include"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh list for each case, because out already holds 'PSHD' 5 and a second one would be
        // an error of its own.
        std::vector<ResourceImageEntry> none;
        EXPECT_FALSE(ParseResourceText("f", c.text, &none, &error, include));
        EXPECT_EQ(error.line, 2);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
    EXPECT_FALSE(ParseResourceText("f", "resource 'PSHD' 5\n  include \"piece.ps\"\nend\n", &out, &error))
        << "without a reader nothing is included";
}

TEST(ResourceText, ErrorsNameTheLine) {
    struct Case { const char* text; int line; const char* message; };
    // Numeric cases sit just past a limit: 256 for u8, -32769 for i16, and 32768 for fixed, where
    // 32768 * 65536 is 2^31. A missing `end` is reported at the block's opening line when the text
    // runs out, but at the new header when another block begins first. Bad UTF-8 is an error even
    // within a comment.
    const Case cases[] = {
        {"resource 'TEST' 1\n  u8 256\nend\n", 2, "does not fit u8"},
        {"resource 'TEST' 1\n  i16 -32769\nend\n", 2, "does not fit i16"},
        {"resource 'TEST' 1\n  u8 12x\nend\n", 2, "bad number"},
        {"resource 'TES' 1\nend\n", 1, "four characters"},
        {"resource 'TEST' 40000\nend\n", 1, "id out of range"},
        {"resource 'TEST' 1\n  float 1\nend\n", 2, "unknown value kind"},
        {"resource 'TEST' 1\n  fixed nan\nend\n", 2, "does not fit a 16.16"},
        {"resource 'TEST' 1\n  fixed 32768\nend\n", 2, "does not fit a 16.16"},
        {"resource 'TEST' 1\n  u8 1\n", 1, "no 'end'"},
        {"resource 'TEST' 1\nresource 'TEST' 2\n", 2, "no 'end'"},
        {"resource 'TEST' 1\nend\nresource 'TEST' 1\nend\n", 3, "defined twice"},
        {"resource 'TEST' 1\n  cstring \"open\nend\n", 2, "unterminated"},
        {"resource 'TEST' 1\n  hex 123\nend\n", 2, "pairs of hex digits"},
        {"resource 'TEST' 1\n  zeros 4\n  at 2\nend\n", 3, "past offset"},
        {"resource 'TEST' 1\n  pstring \"" "\\x41" "\"\n  order sideways\nend\n", 3, "order"},
        {"u8 1\n", 1, "expected 'resource'"},
        // Characters outside the code page, and lines that are not UTF-8.
        {"resource 'TEST' 1\n  cstring \"\xE2\x98\xBA\"\nend\n", 2, "character U+263A has no code"},
        {"resource 'TEST' 1 \"\xD0\x96\"\nend\n", 1, "U+0416"},
        {"strings 1\n  ok\n  \xF0\x9F\x98\x80\nend\n", 3, "U+1F600"},
        {"resource 'TEST' 1\n  text \"\xE9\"\nend\n", 2, "not UTF-8"},          // Latin-1
        {"resource 'TEST' 1\n  text \"\xC0\xA9\"\nend\n", 2, "not UTF-8"},      // an overlong form
        {"resource 'TEST' 1\n  text \"\xED\xA0\x80\"\nend\n", 2, "not UTF-8"},  // a surrogate
        {"resource 'TEST' 1\n  text \"\xE2\x82\"\nend\n", 2, "not UTF-8"},      // cut short
        {"resource 'TEST' 1\n  u8 1 # \xFF\nend\n", 2, "not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ResourceImageEntry> out;
        // New for each case, so a line or message left by an earlier one cannot satisfy the
        // checks.
        ResourceTextError error;
        EXPECT_FALSE(ParseResourceText("f.rsrc.txt", c.text, &out, &error));
        EXPECT_EQ(error.file, "f.rsrc.txt");
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
    std::vector<ResourceImageEntry> out;
    ResourceTextError error;
    // One character more than a length byte can count, which ends at 255.
    EXPECT_FALSE(ParseResourceText("f", "strings 5\n" + std::string(256, 'x') + "\nend\n", &out, &error));
    EXPECT_EQ(error.line, 2) << error.message;
}

// Texts are UTF-8 and are stored in the program's code page; \x escapes are code-page
// bytes as they stand.
TEST(ResourceText, Utf8TextsInTheProgramsCodePage) {
    // The byte order mark at the start is skipped, and a comment may hold characters that the code
    // page lacks, as it is not stored.
    auto out = parse("\xEF\xBB\xBF# caf\xC3\xA9 in a comment \xE2\x98\xBA\n"
                     "resource 'T\xC3\xA9st' 1 \"Caf\xC3\xA9\"\n"
                     "  cstring \"\xE2\x82\xAC 5 \xE2\x80\x94 na\xC3\xAFve\"\n"
                     "  pstring \"\\x80\xC5\xB8\"\n"
                     "end\n"
                     "strings 2\n"
                     "  \xE2\x80\x9Cquoted\xE2\x80\x9D\n"
                     "  \"\xC3\xBC\\x9F\"\n"
                     "end\n");
    ASSERT_EQ(out.size(), 2u);
    // The type is five bytes in UTF-8 but four characters, so its length has to be judged after
    // conversion.
    EXPECT_EQ(out[0].type, fourCC("T\xE9st"));
    EXPECT_EQ(out[0].name, "Caf\xE9");
    // The euro sign becomes 80, the dash 97 and ï EF. In the pstring the escape \x80 stays 80 and
    // Ÿ becomes 9F; its length byte counts the 2 stored bytes, not the 3 that UTF-8 and the escape
    // would give.
    const std::string want = "\x80 5 \x97 na\xEFve" + std::string(1, 0) + "\x02\x80\x9F";
    EXPECT_EQ(std::string(out[0].data.begin(), out[0].data.end()), want);
    // Curly quotes do not quote a line: they are stored as 93 and 94, which with the six letters
    // makes the length 8.
    const std::string strings = std::string("\x02\x00", 2) + "\x08\x93quoted\x94" + "\x02\xFC\x9F";
    EXPECT_EQ(std::string(out[1].data.begin(), out[1].data.end()), strings);
}

// A short text may not ask for more data than the limit, however it asks: repeated
// zeros, offsets in many blocks, or long string lists. It fails where it crosses the
// limit, before the bytes are made.
TEST(ResourceText, WhatOneTextMayAskForIsCapped) {
    std::string zeros = "resource 'TEST' 1\n";
    for (int i = 0; i < 131; ++i) zeros += "  zeros 16777216\n";  // 1,972 bytes asking for 2.2 GB
    zeros += "end\n";
    std::string offsets;
    for (int id = 1; id <= 56; ++id) offsets += "resource 'TEST' " + std::to_string(id) + "\n  at 16777000\nend\n";
    std::string strings = "strings 1\n";
    for (int i = 0; i < 70000; ++i) strings += std::string(250, 'x') + "\n";
    strings += "end\n";
    // The text is held by reference to avoid copying megabytes; the three strings above must
    // outlive the table.
    struct Case { const std::string& text; int line; const char* why; };
    const Case cases[] = {
        {zeros, 3, "the second 16 MB of zeros"},
        {offsets, 5, "the second block's offset"},
        {strings, 2 + static_cast<int>(kResourceTextDataLimit / 251), "the string that crosses the limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<ResourceImageEntry> out;
        ResourceTextError error;
        EXPECT_FALSE(ParseResourceText("big.rsrc.txt", c.text, &out, &error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find("more than 16777216 bytes"), std::string::npos) << error.message;
        // A failed parse may leave finished blocks in out, so their total is measured rather than
        // expected to be zero.
        size_t held = 0;
        for (const ResourceImageEntry& e : out) held += e.data.size();
        EXPECT_LE(held, kResourceTextDataLimit);
    }
    // Up to the limit is allowed.
    std::vector<ResourceImageEntry> out;
    ResourceTextError error;
    // 16,777,215 zeros and one more byte make exactly 16,777,216.
    EXPECT_TRUE(ParseResourceText("f", "resource 'TEST' 1\n  zeros 16777215\n  u8 1\nend\n", &out, &error))
        << error.message;
    // out is reused on purpose, already holding a full 16 MB; the id is 2 so that the entry does
    // not clash with the one there.
    EXPECT_TRUE(ParseResourceText("g", "resource 'TEST' 2\n  u8 1\nend\n", &out, &error))
        << "the limit counts this text only, not what out held before it";
}

}  // namespace
