// For the tests of the preferences file and start-up: a program resource file of the
// test's own (version 7.0, its preference record and language) made the base of what the
// code reads as the program's, and a settings folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "modules/app_preferences.h"
#include "modules/preferences_file.h"
#include "toolbox/alerts.h"
#include "toolbox/files.h"
#include "toolbox/resource_image.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_file.h"

using Bytes = std::vector<uint8_t>;
using Entries = std::vector<ResourceImageEntry>;

// Lays out the eight bytes of a 'vers' record with the region's low byte first and two closing
// zeros. versionBytes(7, 0, 0x80, 0, 3) gives 07 00 80 00 03 00 00 00, the bytes that openProgram
// writes for the program.
inline Bytes versionBytes(uint8_t major, uint8_t minor, uint8_t stage = 0x80, uint8_t pre = 0, int16_t region = 0) {
    return {major, minor, stage, pre, static_cast<uint8_t>(region), static_cast<uint8_t>(region >> 8), 0, 0};
}

// Stores the low byte first. The caller sizes the buffer beforehand, since b[at + 1] must already
// exist.
inline void putWord(Bytes& b, size_t at, int16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
// Low byte first, like putWord, over four existing bytes. 105 << 16 is 0x00690000 and is stored as
// 00 00 69 00.
inline void putLong(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
// Inverse of putLong. The top byte is widened to unsigned before the shift, so a value of 0x80 or
// more there does not run into the sign bit of an int; the cast at the end restores the sign.
inline int32_t longAt(const Bytes& b, size_t at) {
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24));
}
// The cast brings negative values back: FF FF reads as 65535 and becomes -1.
inline int16_t wordAt(const Bytes& b, size_t at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); }

// A failed assertion returns from this helper alone, so the caller runs on with the test marked as
// failed. The build comes before the file is opened, which leaves an existing file untouched when
// it fails.
inline void writeImage(const std::string& path, const Entries& entries) {
    Bytes image;
    ASSERT_EQ(ResourceImageBuild(entries, &image), noErr);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

// A file that cannot be opened gives an empty result, the same as a file of no bytes.
inline Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The resources of a file by type and id; empty when it is no resource file.
inline std::map<std::pair<FourCharCode, int16_t>, Bytes> resourcesOf(const std::string& path) {
    const Bytes bytes = fileBytes(path);
    Entries entries;
    std::map<std::pair<FourCharCode, int16_t>, Bytes> out;
    if (ResourceImageParse(bytes.data(), bytes.size(), &entries) != noErr) return out;
    // When a type and id occur twice, the later entry replaces the earlier one.
    for (auto& e : entries) out[{e.type, e.id}] = e.data;
    return out;
}

using ResourceMap = std::map<std::pair<FourCharCode, int16_t>, Bytes>;
// An absent resource and one without data both come back empty; has() tells them apart.
inline Bytes at(const ResourceMap& r, FourCharCode type, int16_t id) {
    auto it = r.find({type, id});
    return it == r.end() ? Bytes{} : it->second;
}
inline bool has(const ResourceMap& r, FourCharCode type, int16_t id) { return r.contains({type, id}); }

// The program's preference record of the tests: count 9 at 260, 12 at 156, and the words
// that an upgrade copies from it.
inline Bytes programPreferenceRecord() {
    Bytes record(512, 0);
    // The default screen angles of the process plates: 105, 75, 90 and 45 degrees.
    putLong(record, 0, 105 << 16);
    putLong(record, 4, 75 << 16);
    putLong(record, 8, 90 << 16);
    putLong(record, 12, 45 << 16);
    putWord(record, 156, 12);
    putWord(record, 260, 9);
    // Four different patterns, so a test can tell from a copied word which offset it came from.
    // 0x33333333 stands before 0x22222222, so the values do not rise with the offsets.
    putLong(record, 296, 0x11111111);
    putLong(record, 300, 0x33333333);
    putLong(record, 304, 0x22222222);
    putLong(record, 308, 0x44444444);
    record[216] = 0x03;
    record[312] = 0x55;
    record[313] = 0x66;
    return record;
}

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tempPath("prefs_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ + "/program");
        std::filesystem::create_directories(root_ + "/config");
        // getenv is tested first because a std::string cannot be made from a null pointer.
        savedConfig_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        AlertLogClear();
    }
    void TearDown() override {
        closePreferencesFile();
        // The global preference handle is dropped before closeProgram closes the file that the
        // record was read from.
        setAppPreferences(nullptr);
        closeProgram();
        setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        std::filesystem::remove_all(root_);
        AlertLogClear();
    }

    // Opens the program's resource file of the test in place of the program's own.
    void openProgram(Entries extra = {}) {
        Entries entries = {{fourCC("vers"), 1, 0, "", {0x07, 0x00, 0x80, 0x00, 3, 0, 0, 0}},
                           {fourCC("vers"), 2, 0, "", {0x07, 0x00, 0x80, 0x00, 3, 0, 0, 0}},
                           {fourCC("UTIL"), 1, 0, "", programPreferenceRecord()},
                           {fourCC("LANG"), 1, 0, "", {3, 0}},
                           {fourCC("HJHL"), 1, 0, "", Bytes(40, 0x48)}};
        // Extra entries follow the standard five, so a test adds to them and does not take their
        // place in the list.
        for (auto& e : extra) entries.push_back(e);
        writeImage(programPath(), entries);
        FileSpec fileSpec;
        ASSERT_EQ(FileSpecFromPath(programPath().c_str(), &fileSpec), noErr);
        // Saved before appResourceFile is changed, for closeProgram to put back.
        savedProgram_ = appResourceFile;
        ownProgram_ = ResourceOpenFileSpec(fileSpec, kFilePermissionRead);
        ASSERT_GT(ownProgram_, 0);
        appResourceFile = ownProgram_;
        programRecord_ = ResourceGet1(fourCC("UTIL"), 1);
        setAppPreferences(programRecord_);
    }
    // Setting ownProgram_ to -1 makes a second call do nothing, so a test may close the file
    // itself before TearDown does. The saved reference is made current again only if it is not
    // negative.
    void closeProgram() {
        if (ownProgram_ > 0) {
            ResourceCloseFile(ownProgram_);
            appResourceFile = savedProgram_;
            if (appResourceFile >= 0) ResourceUseFile(appResourceFile);
        }
        ownProgram_ = -1;
    }

    std::string programPath() const { return root_ + "/program/test.rsrc"; }
    std::string templatePath() const { return root_ + "/program/" + kPreferencesTemplateName; }
    std::string configFolder() const { return root_ + "/config/galley"; }
    std::string preferencesPath() const { return configFolder() + "/" + kPreferencesFileName; }
    void writePreferences(const Entries& entries) {
        // SetUp makes only the config folder, so the galley folder below it is created here.
        std::filesystem::create_directories(configFolder());
        writeImage(preferencesPath(), entries);
    }

    std::string root_, savedConfig_;
    int16_t savedProgram_ = -1, ownProgram_ = -1;
    Handle programRecord_ = nullptr;
};
