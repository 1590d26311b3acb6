// The font programs that PostScript output sends as they are: a CFF program's name, and
// Type 1 font files in their three forms made into job text that Ghostscript defines.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "output/font_programs.h"
#include "output/tests/ghostscript_run.h"

namespace {

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The eexec encryption of a Type 1 font's private part.
std::vector<uint8_t> encrypt(std::string_view plain) {
    uint16_t r = 55665;
    std::vector<uint8_t> out;
    for (const char p : plain) {
        const uint8_t c = uint8_t(uint8_t(p) ^ (r >> 8));
        r = uint16_t((c + r) * 52845 + 22719);
        out.push_back(c);
    }
    return out;
}

std::vector<uint8_t> segment(uint8_t kind, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out = {0x80, kind, uint8_t(bytes.size()), uint8_t(bytes.size() >> 8),
                                uint8_t(bytes.size() >> 16), uint8_t(bytes.size() >> 24)};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string hexOf(const std::vector<uint8_t>& bytes) {
    std::string out;
    appendHexLines(bytes.data(), bytes.size(), &out);
    return out;
}

TEST(CffFontName, TheFirstNameOfTheNameIndex) {
    // Header (version 1, header size 4, offset size 1), then the Name INDEX.
    const std::vector<uint8_t> good = {1, 0, 4, 1, 0, 2, 1, 1, 4, 6, 'A', 'b', 'c', 'X', 'Y'};
    struct Case {
        std::vector<uint8_t> cff;
        std::string name;
        const char* why;
    } cases[] = {
        {good, "Abc", "two names: the first"},
        {{1, 0, 5, 1, 9, 0, 1, 1, 1, 3, 'O', 'K'}, "OK", "a longer header"},
        {{1, 0, 4, 2, 0, 1, 1, 0, 1, 0, 3, 'O', 'K'}, "", "a first offset of 0"},
        {{1, 0, 4, 2, 0, 1, 2, 0, 1, 0, 3, 'O', 'K'}, "OK", "two-byte offsets"},
        {{2, 0, 4, 1, 0, 1, 1, 1, 3, 'O', 'K'}, "", "a CFF2 program has no Name INDEX"},
        {{1, 0, 4, 1, 0, 0}, "", "no names"},
        {{1, 0, 4, 1, 0, 1, 0, 1, 3, 'O', 'K'}, "", "offset size 0"},
        {{1, 0, 4, 5, 0, 1, 5, 1, 3, 'O', 'K'}, "", "offset size 5"},
        {{1, 0, 4, 1, 0, 1, 1, 1, 200, 'O', 'K'}, "", "an end past the bytes"},
        {{1, 0, 4, 1, 0, 1, 1, 0, 3, 'O', 'K'}, "", "offsets start at 1"},
        {{1, 0, 4, 1, 0, 1, 1, 3, 1, 'O', 'K'}, "", "an end before the start"},
        {{1, 0, 200, 1}, "", "a header size past the bytes"},
        {{1, 0, 4, 1, 0, 0xFF, 1}, "", "a count whose offsets lie past the bytes"},
        {{}, "", "empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(cffFontName(c.cff), c.name) << c.why;
}

// A small font program in each of its forms.
class Type1Text : public ::testing::Test {
protected:
    const std::string clear =
        "%!PS-AdobeFont-1.0: Tiny 1\n%%Title: Tiny\n/FontName /Tiny def % a comment (with a parenthesis\n"
        "(\xA9 100% \\% \\\xA9 (nested)\n%%EOF\n%!PS\n%%Page: 2 2\n) pop\ncurrentfile eexec\n";
    const std::vector<uint8_t> cipher = encrypt("abcd dup /Private 2 dict put mark currentfile closefile\n");
    const std::string trailer = "\n" + std::string(64, '0') + "\n" + std::string(64, '0') + "\ncleartomark\n%%EOF\n";
    // What every form becomes: comments gone (a line of its own with its line end), the
    // string's byte and its "%" escaped (no line of it reads as a comment), the encrypted
    // part in hexadecimal.
    std::string expected() const {
        return "/FontName /Tiny def \n(\\251 100\\045 \\045 \\251 (nested)\n\\045\\045EOF\n\\045!PS\n\\045\\045Page: 2 2\n) pop\n"
               "currentfile eexec\n" + hexOf(cipher) + "\n" +
               trailer.substr(1, trailer.find("%%EOF") - 1);
    }
};

TEST_F(Type1Text, EachFormBecomesTheSameText) {
    const std::vector<uint8_t> binary = joined({bytesOf(clear), cipher, bytesOf(trailer)});
    const std::string hexCipher = [&] {
        std::string h;
        for (const uint8_t b : cipher) h += "0123456789abcdef"[b >> 4], h += "0123456789abcdef"[b & 15];
        return h;
    }();
    const std::vector<uint8_t> hex = bytesOf(clear + hexCipher + trailer);
    const std::vector<uint8_t> pfb = joined({segment(1, bytesOf(clear)), segment(2, cipher), segment(1, bytesOf(trailer)),
                                            {0x80, 3}});
    for (const auto& [file, why] : {std::pair{binary, "binary"}, std::pair{hex, "hexadecimal"}, std::pair{pfb, "PFB"}}) {
        std::string text;
        ASSERT_TRUE(type1FontText(file, &text)) << why;
        EXPECT_EQ(text, expected()) << why;
        // The text is itself a font file of the hexadecimal form, and stays as it is.
        std::string again;
        ASSERT_TRUE(type1FontText(bytesOf(text), &again)) << why;
        EXPECT_EQ(again, text) << why;
    }
}

// White space after eexec may hold NUL bytes (white space to PostScript); the text carries
// one line end in their place, so it stays 7-bit.
TEST_F(Type1Text, NulBytesAfterEexecBecomeOneLineEnd) {
    std::string withNuls = clear;
    withNuls.insert(withNuls.size() - 1, std::string(" \0\0\r", 4));
    std::string text;
    ASSERT_TRUE(type1FontText(joined({bytesOf(withNuls), cipher, bytesOf(trailer)}), &text));
    EXPECT_EQ(text, expected());
}

TEST_F(Type1Text, FilesItCannotCarryAreRefused) {
    const std::vector<uint8_t> good = joined({bytesOf(clear), cipher, bytesOf(trailer)});
    std::vector<uint8_t> pfbShort = joined({segment(1, bytesOf(clear)), segment(2, cipher)});
    pfbShort[2] = 0xFF;  // a first segment longer than the file
    std::vector<uint8_t> pfbHuge = segment(1, bytesOf(clear));
    pfbHuge[5] = 0xFF;  // a length past 4 GiB's top byte
    struct Case {
        std::vector<uint8_t> file;
        const char* why;
    } cases[] = {
        {joined({bytesOf(clear), encrypt("abcd no end\n"), bytesOf(trailer)}), "the encrypted part never closes"},
        {joined({bytesOf(clear), cipher, bytesOf("\n0000\n")}), "no cleartomark after it"},
        {joined({bytesOf("/A \xA9 def\ncurrentfile eexec\n"), cipher, bytesOf(trailer)}), "a byte past 0x7E outside a string"},
        {joined({bytesOf("(open\ncurrentfile eexec\n"), cipher, bytesOf(trailer)}), "eexec inside an open string"},
        {bytesOf(clear), "nothing after eexec"},
        {bytesOf("/FontName /Tiny def\n"), "no eexec"},
        {pfbShort, "a PFB segment past the file"},
        {pfbHuge, "a PFB segment of a huge length"},
        {joined({segment(1, bytesOf(clear)), segment(2, cipher)}), "a PFB file without its trailer"},
        {joined({segment(1, bytesOf(clear)), segment(2, cipher), segment(1, bytesOf(trailer)), segment(2, cipher)}),
         "a PFB encrypted segment after the trailer"},
        {joined({segment(1, bytesOf(clear)), segment(7, cipher)}), "an unknown PFB segment"},
        {{}, "empty"},
    };
    std::string text = "kept";
    ASSERT_TRUE(type1FontText(good, &text));
    for (const Case& c : cases) {
        std::string out = "kept";
        EXPECT_FALSE(type1FontText(c.file, &out)) << c.why;
        EXPECT_EQ(out, "kept") << c.why;
    }
}

// The machine's Type 1 files, in the raw binary form and as PFB, defined by Ghostscript
// from the text alone (Ghostscript's own face of the name is only found, not loaded).
TEST(Type1Files, GhostscriptDefinesTheFontFromTheText) {
    const std::pair<const char*, const char*> files[] = {
        {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", "NimbusSans-Regular"},
        {"/usr/share/fonts/X11/Type1/NimbusRoman-Bold.pfb", "NimbusRoman-Bold"},
    };
    for (const auto& [path, name] : files) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(std::filesystem::exists(path));
        const std::string bytes = readFile(path);
        std::string text;
        ASSERT_TRUE(type1FontText(bytesOf(bytes), &text));
        EXPECT_EQ(text.find("%%"), std::string::npos);
        for (const char c : text) ASSERT_TRUE(uint8_t(c) <= 0x7E) << int(uint8_t(c));
        const std::string check = std::string("/") + name +
                                  " /Font resourcestatus { pop 1 gt { (not defined) print } if } { (missing) print } ifelse\n" +
                                  "/" + name + " findfont /CharStrings get /A known not { (no A) print } if\n";
        const GhostscriptRun run = runGhostscript(text + check);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out + run.err, "");
        // Cut to two glyphs (and .notdef), it is a small part of the font and shows them.
        const std::set<std::string> glyphs = {"A", "B"};
        std::string cut;
        ASSERT_TRUE(type1FontText(bytesOf(bytes), &cut, &glyphs));
        EXPECT_LT(cut.size(), text.size() / 4);
        const std::string count = std::string("/") + name +
                                  " findfont /CharStrings get length 3 ne { (not three glyphs) print } if\n";
        const std::string show = std::string("/") + name +
                                 " findfont 40 scalefont setfont 100 100 moveto (AB) show showpage\n";
        const GhostscriptRun cutRun = runGhostscript(cut + check + count + show);
        EXPECT_EQ(cutRun.status, 0);
        EXPECT_EQ(cutRun.out + cutRun.err, "");
    }
}

// The CharStrings of a small program: the glyphs asked for and .notdef stay; a glyph built
// of two others (seac) keeps the whole program.
TEST_F(Type1Text, OnlyTheGlyphsAskedForStay) {
    auto entry = [](const char* name, const std::string& charstring) {
        return std::string("/") + name + " " + std::to_string(charstring.size()) + " RD " + charstring + " ND\n";
    };
    // Charstrings with lenIV 4: four lead bytes, then the operators, encrypted with 4330.
    auto charstring = [](std::initializer_list<uint8_t> ops) {
        std::string plain = "abcd";
        for (const uint8_t op : ops) plain += char(op);
        uint16_t r = 4330;
        std::string out;
        for (const char p : plain) {
            const uint8_t c = uint8_t(uint8_t(p) ^ (r >> 8));
            r = uint16_t((c + r) * 52845 + 22719);
            out += char(c);
        }
        return out;
    };
    const std::string plainGlyph = charstring({139, 139, 13, 14});         // 0 0 hsbw endchar
    const std::string madeOfTwo = charstring({139, 139, 139, 204, 172, 12, 6});  // ... 65 33 seac
    auto fileOf = [&](const std::string& b) {
        const std::string privatePart = "abcd/Private 1 dict /CharStrings 4 dict dup begin\n" + entry(".notdef", plainGlyph) +
                                        entry("A", plainGlyph) + b + entry("C", plainGlyph) +
                                        "end mark currentfile closefile\n";
        return joined({bytesOf(clear), encrypt(privatePart), bytesOf(trailer)});
    };
    auto decrypted = [](const std::string& text) {
        // The hexadecimal digits after eexec (the zeros after them decrypt to nothing asked for).
        std::vector<uint8_t> bytes;
        for (size_t i = text.find("eexec\n") + 6; i + 1 < text.size(); ++i) {
            if (text[i] == '\n') continue;
            if (!std::isxdigit(uint8_t(text[i])) || !std::isxdigit(uint8_t(text[i + 1]))) break;
            bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
            ++i;
        }
        uint16_t r = 55665;
        std::string plain;
        for (const uint8_t c : bytes) {
            plain += char(c ^ (r >> 8));
            r = uint16_t((c + r) * 52845 + 22719);
        }
        return plain;
    };
    const std::set<std::string> glyphs = {"A", "B"};
    std::string text;
    ASSERT_TRUE(type1FontText(fileOf(entry("B", plainGlyph)), &text, &glyphs));
    std::string plain = decrypted(text);
    EXPECT_NE(plain.find("/.notdef "), std::string::npos);
    EXPECT_NE(plain.find("/A "), std::string::npos);
    EXPECT_NE(plain.find("/B "), std::string::npos);
    EXPECT_EQ(plain.find("/C "), std::string::npos);
    EXPECT_NE(plain.find("end mark currentfile closefile"), std::string::npos);
    ASSERT_TRUE(type1FontText(fileOf(entry("B", madeOfTwo)), &text, &glyphs));
    EXPECT_NE(decrypted(text).find("/C "), std::string::npos);
    // Entries that end in two operators go whole, never cut between them.
    const std::string twoWords = std::string("/B ") + std::to_string(plainGlyph.size()) + " RD " + plainGlyph +
                                 " noaccess def\n";
    ASSERT_TRUE(type1FontText(fileOf(twoWords), &text, &glyphs));
    plain = decrypted(text);
    EXPECT_NE(plain.find("/C "), std::string::npos);
    EXPECT_NE(plain.find(" noaccess def\n/C "), std::string::npos);
}

}  // namespace
