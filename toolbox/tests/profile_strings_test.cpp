// Private profile files: a written key reads back, and every other line stays as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>

#include "toolbox/files.h"
#include "toolbox/profile_strings.h"
#include "toolbox/tests/temp_file.h"

namespace {

// Writes keys into private profile files and compares the whole text afterwards, so a change to
// any other line or line end shows. writeAll and readAll handle the raw text without the profile
// functions, while valueOf reads through GetPrivateProfileStringA to prove that a written key is
// found again. Each test works on a temporary path of its own and removes it at the end.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string& path, const std::string& text) {
    // The stream closes when the function returns, so the text is in the file before a profile
    // function opens it.
    std::ofstream out(path, std::ios::trunc);
    out << text;
}

std::string valueOf(const std::string& path, const char* section, const char* key) {
    char out[64];
    // The default "(none)" tells a missing key from one with an empty value.
    GetPrivateProfileStringA(section, key, "(none)", out, sizeof out, path.c_str());
    return out;
}

TEST(PrivateProfileWrite, ReplacesOrAddsTheKeyAndKeepsTheRest) {
    const std::string path = tempPath("profile_write");
    struct Case {
        const char* name;
        const char* before;  // null: no file
        const char* section;
        const char* key;
        const char* after;
    };
    // The value written is 7 in every case. A replaced line takes the caller's spelling and loses
    // its spaces: "Key = old" becomes "KEY=7", while the heading [Main] stays as it was. With a
    // section given twice, an existing key is replaced where a read finds it first, but a new key
    // goes to the end of the last such section.
    const Case cases[] = {
        {"No file", nullptr, "128", "133", "[128]\n133=7\n"},
        {"Replaced in place, names compared without case", "; kept\n[Main]\nA=1\nKey = old\nB=2\n", "main", "KEY",
         "; kept\n[Main]\nA=1\nKEY=7\nB=2\n"},
        {"Added at the section's end, before the next one", "[a]\nx=1\n\n[b]\ny=2\n", "a", "z",
         "[a]\nx=1\nz=7\n\n[b]\ny=2\n"},
        {"A section with only its heading", "[a]\n[b]\ny=2\n", "a", "z", "[a]\nz=7\n[b]\ny=2\n"},
        {"A new section at the end", "[a]\nx=1\n", "b", "z", "[a]\nx=1\n[b]\nz=7\n"},
        {"A comment is no entry", "[a]\n;z=1\n", "a", "z", "[a]\nz=7\n;z=1\n"},
        {"No final line end", "[a]\nx=1", "a", "z", "[a]\nx=1\nz=7\n"},
        {"A CRLF file keeps its line ends", "[a]\r\nx=1\r\n", "a", "z", "[a]\r\nx=1\r\nz=7\r\n"},
        {"A CRLF line replaced", "[a]\r\nz=1\r\n", "a", "z", "[a]\r\nz=7\r\n"},
        {"A section twice: the first key read is the one replaced", "[a]\nz=1\n[b]\n[A]\nz=2\n", "a", "z",
         "[a]\nz=7\n[b]\n[A]\nz=2\n"},
        {"A section twice: a new key at the end of the last", "[a]\nx=1\n[b]\n[A]\ny=2\n", "a", "z",
         "[a]\nx=1\n[b]\n[A]\ny=2\nz=7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file, so that a null before really means no file.
        removeTempFile(path);
        if (c.before) writeAll(path, c.before);
        ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, "7", path.c_str()));
        EXPECT_EQ(readAll(path), c.after);
        EXPECT_EQ(valueOf(path, c.section, c.key), "7");
    }
    removeTempFile(path);
}

TEST(PrivateProfileWrite, RefusesWhatWouldNotReadBack) {
    const std::string path = tempPath("profile_refuse");
    writeAll(path, "[a]\nx=1\n");
    // Each row would read back as something else. A line break would start a new line or even a
    // section, '=' would end the key early, ']' would end the heading, a leading '[' or ';' would
    // turn the entry into a heading or a comment, and leading spaces would be lost.
    for (auto [section, key, value] :
         {std::tuple{"a", "x\ny", "1"}, {"a", "x", "1\n[b]"}, {"a", "x=y", "1"}, {"a", "", "1"}, {"a]", "x", "1"},
          {"a", "[x", "1"}, {"a", ";x", "1"}, {"a", " x", "1"}, {"a", "x", " 1"}, {"", "x", "1"}}) {
        SCOPED_TRACE(std::string(section) + "/" + key + "/" + value);
        EXPECT_FALSE(WritePrivateProfileStringA(section, key, value, path.c_str()));
    }
    // One comparison after the loop is enough, since a change made by any row would still be
    // there.
    EXPECT_EQ(readAll(path), "[a]\nx=1\n");
    // A value may hold '=' and ']': it reads back whole.
    EXPECT_TRUE(WritePrivateProfileStringA("a", "x", "p=q]", path.c_str()));
    EXPECT_EQ(valueOf(path, "a", "x"), "p=q]");
    // Restores the text that the accepted write changed, because the last check compares against
    // it.
    writeAll(path, "[a]\nx=1\n");
    // A path that cannot be read as a file is not replaced.
    const std::string folder = tempPath("profile_folder");
    ASSERT_EQ(FolderMake(folder.c_str()), noErr);
    EXPECT_FALSE(WritePrivateProfileStringA("a", "x", "2", folder.c_str()));
    EXPECT_EQ(FolderMake(folder.c_str()), noErr) << "the folder is still there";
    rmdir(folder.c_str());
    // A failed write leaves the file as it was.
    FileFailReplacingWrite(1);
    // The folder case above fails on reading; here the file is readable and the write itself
    // fails.
    EXPECT_FALSE(WritePrivateProfileStringA("a", "x", "2", path.c_str()));
    EXPECT_EQ(readAll(path), "[a]\nx=1\n");
    removeTempFile(path);
}

}  // namespace
