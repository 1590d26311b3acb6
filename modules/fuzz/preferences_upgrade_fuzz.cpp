// Fuzz target: the upgrade of an older preferences file. The first byte picks the file's
// version (one of the upgrade thresholds or a value between them); the rest is read as
// resources, each a type index byte, a 16-bit little-endian length and that many bytes,
// for 'PJOB' 1, 'FHDL' 1, 'FHDL' 2, 'UTIL' 1, 'UTIL' 2, 'STYL' 1, 'STYP' 1, 'STYT' 1,
// 'LNDF' 1, 'HJHL' 1, 'LIST' 1 and 'HYPH' 500. The file is
// opened and upgraded as start-up does against a program of version 7.0; afterwards it
// must be a whole resource file at its place with the program's version, and 'PJOB' 1,
// when it is still there, in the new format with as many records as its size holds.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/app_preferences.h"
#include "modules/preferences_file.h"
#include "toolbox/files.h"
#include "toolbox/resource_image.h"
#include "toolbox/resources.h"

namespace {

using Bytes = std::vector<uint8_t>;

void check(bool sound) {
    if (!sound) std::abort();
}

std::string gRoot;
int16_t gProgram = -1;

void writeImage(const std::string& path, const std::vector<ResourceImageEntry>& entries) {
    Bytes image;
    check(ResourceImageBuild(entries, &image) == noErr);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

void startOnce() {
    if (gProgram > 0) return;
    gRoot = (std::filesystem::temp_directory_path() / ("galley_prefs_fuzz_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))).string();
    std::filesystem::create_directories(gRoot + "/program");
    setenv("XDG_CONFIG_HOME", (gRoot + "/config").c_str(), 1);
    Bytes record(512, 0);
    record[156] = 12;
    const std::string program = gRoot + "/program/program.rsrc";
    writeImage(program, {{fourCC("vers"), 1, 0, "", {0x07, 0x00, 0x80, 0x00, 0, 0, 0, 0}},
                         {fourCC("UTIL"), 1, 0, "", record},
                         {fourCC("HJHL"), 1, 0, "", Bytes(20, 1)}});
    FileSpec fileSpec;
    check(FileSpecFromPath(program.c_str(), &fileSpec) == noErr);
    gProgram = ResourceOpenFileSpec(fileSpec, kFilePermissionRead);
    check(gProgram > 0);
    appResourceFile = gProgram;
    setAppPreferences(ResourceGet1(fourCC("UTIL"), 1));
    std::atexit([] {
        // The program's file goes with what was read from it.
        setAppPreferences(nullptr);
        ResourceCloseFile(gProgram);
        std::filesystem::remove_all(gRoot);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startOnce();
    if (size < 1) return 0;
    static const uint8_t kVersions[][2] = {{3, 0x00}, {3, 0x10}, {3, 0x20}, {3, 0x30}, {4, 0x00}, {4, 0x01},
                                           {4, 0x02}, {5, 0x00}, {6, 0x00}, {2, 0x50}, {6, 0x10}};
    const uint8_t* v = kVersions[data[0] % std::size(kVersions)];
    std::vector<ResourceImageEntry> entries = {{fourCC("vers"), 128, 0, "", {v[0], v[1], 0x80, 0, 0, 0, 0, 0}}};
    static const std::pair<FourCharCode, int16_t> kKinds[] = {
        {fourCC("PJOB"), 1}, {fourCC("FHDL"), 1}, {fourCC("FHDL"), 2}, {fourCC("UTIL"), 1},
        {fourCC("UTIL"), 2}, {fourCC("STYL"), 1}, {fourCC("STYP"), 1}, {fourCC("STYT"), 1},
        {fourCC("LNDF"), 1}, {fourCC("HJHL"), 1}, {fourCC("LIST"), 1}, {fourCC("HYPH"), 500}};
    size_t at = 1;
    std::vector<bool> taken(std::size(kKinds), false);
    while (at + 3 <= size) {
        const size_t kind = data[at] % std::size(kKinds);
        const size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        at += 3;
        if (!taken[kind]) {
            taken[kind] = true;
            entries.push_back({kKinds[kind].first, kKinds[kind].second, 0, "", Bytes(data + at, data + at + length)});
        }
        at += length;
    }
    const std::string folder = gRoot + "/config/galley";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + kPreferencesFileName;
    writeImage(path, entries);

    ResourceUseFile(gProgram);
    openOrCreatePreferencesFile(nullptr);
    closePreferencesFile();

    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<ResourceImageEntry> out;
    check(ResourceImageParse(bytes.data(), bytes.size(), &out) == noErr);
    bool version = false;
    for (const ResourceImageEntry& e : out) {
        if (e.type == fourCC("vers") && e.id == 128) version = e.data.size() >= 2 && e.data[0] == 7 && e.data[1] == 0;
        if (e.type == fourCC("PJOB") && e.id == 1 && v[0] == 4 && v[1] < 2) {
            check(e.data.size() >= 4);
            const int16_t count = static_cast<int16_t>(e.data[2] | (e.data[3] << 8));
            check(count >= 0 && e.data.size() >= 4 + size_t(count) * 452);
        }
    }
    check(version);
    ResourceUseFile(gProgram);
    return 0;
}
