// A fresh folder under the system's temporary folder for one test, removed with its files
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "toolbox/files.h"

// Creates a uniquely named folder and looks up its number, so a test can name one file by path or
// by FileSpec; the destructor deletes the whole tree.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "galley-test-XXXXXX").string();
        // mkdtemp overwrites the X's in pattern itself, so pattern is the finished path once it
        // succeeds.
        path_ = mkdtemp(pattern.data()) ? pattern : "";
        EXPECT_FALSE(path_.empty());
        EXPECT_EQ(FileFolderId(path_.c_str(), &folder_), noErr);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }

    const std::string& path() const { return path_; }
    int32_t folder() const { return folder_; }
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }
    FileSpec fileSpec(const std::string& name) const { return FileSpec{0, folder_, name}; }

private:
    std::string path_;
    int32_t folder_ = 0;
};
