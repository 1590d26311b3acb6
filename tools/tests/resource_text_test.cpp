#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/rescomp/resource_text.h"

namespace {

std::vector<ResourceImageEntry> parse(const std::string& text) {
    std::vector<ResourceImageEntry> out;
    ResourceTextError error;
    EXPECT_TRUE(ParseResourceText("t.rsrc.txt", text, &out, &error))
        << error.line << ": " << error.message;
    return out;
}

TEST(ResourceText, ValuesInTheirByteOrder) {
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
    const std::vector<uint8_t> want = {
        1, 0xFF, 0xFE, 0xFF, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00,
        4, 3, 2, 1, 0x00, 0xC0, 0xFF, 0xFF, 'a', 'b', 0, 2, 'c', 'd', 'e', 'A',
        0x0A, 0x0B, 0x0C, 'P', 'A', 'T', 0, 0, 0, 0};
    EXPECT_EQ(out[0].data, want);
}

TEST(ResourceText, StringListsOneStringALine) {
    auto out = parse("strings 520\n  Galley items  \n\n  # comment\n  \"\"\n  \"  end  \"\nend\n");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, fourCC("STR#"));
    EXPECT_EQ(out[0].id, 520);
    const std::string want = std::string("\x03\x00", 2) + "\x0CGalley items" + std::string(1, 0) + "\x07  end  ";
    EXPECT_EQ(std::string(out[0].data.begin(), out[0].data.end()), want);
}

TEST(ResourceText, ErrorsNameTheLine) {
    struct Case { const char* text; int line; const char* message; };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ResourceImageEntry> out;
        ResourceTextError error;
        EXPECT_FALSE(ParseResourceText("f.rsrc.txt", c.text, &out, &error));
        EXPECT_EQ(error.file, "f.rsrc.txt");
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
    std::vector<ResourceImageEntry> out;
    ResourceTextError error;
    EXPECT_FALSE(ParseResourceText("f", "strings 5\n" + std::string(256, 'x') + "\nend\n", &out, &error));
    EXPECT_EQ(error.line, 2) << error.message;
}

}  // namespace
