// Fuzz target: a folder database's 'FLDB' resource as the preferences file holds it. The
// input is the resource's data (a block store of either byte order). The table is loaded
// from the file, each database opened by two clients (the first open synchronises it with
// its folders, the client answering every event), every list walked through the add-on
// entries, both copies closed with saving; what was written must open again.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/folder_databases.h"
#include "modules/hook_bus.h"
#include "modules/preferences_file.h"
#include "toolbox/files.h"
#include "toolbox/resource_image.h"
#include "toolbox/resources.h"

namespace {

using Bytes = std::vector<uint8_t>;

void check(bool sound) {
    if (!sound) std::abort();
}

constexpr int16_t kHook = 1500;
std::string gRoot;
uint32_t gCalls = 0;

// Answers by turns: 1 (take the file), 2 (the group has changed), 0.
int32_t answerEvents(void* block, void*) {
    auto* notice = static_cast<FolderDatabaseNotice*>(block);
    notice->answer = ++gCalls % 3 == 0 ? 0 : gCalls % 3;
    notice->value = gCalls % 2001;
    return 0;
}

void startOnce() {
    if (!gRoot.empty()) return;
    gRoot = (std::filesystem::temp_directory_path() /
             ("galley_fldb_fuzz_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                .string();
    std::filesystem::create_directories(gRoot);
    startHookBus();
    check(registerCodeHandler(kProgramOwnerCode, kHook, answerEvents, kHookModeInTurn, 100, nullptr, nullptr) == 0);
    std::atexit([] { std::filesystem::remove_all(gRoot); });
}

// Every list of the copy, through the entries modules use; each walk ends by itself.
void walk(Handle copy) {
    char text[300];
    uint32_t values[5];
    uint16_t ids[2];
    // A list that comes back to a record is the module's to notice: each walk stops at 1000.
    uint32_t steps = 0;
    for (uint16_t f = apiFirstFolder(copy); f && steps < 1000; f = apiNextFolder(copy, f), ++steps)
        apiFolderPath(copy, f, text, sizeof text);
    steps = 0;
    for (uint16_t p = apiFirstPattern(copy); p && steps < 1000; p = apiNextPattern(copy, p), ++steps) {
        uint32_t a = 0, b = 0;
        apiPatternInfo(copy, p, text, &a, &b);
    }
    steps = 0;
    for (uint16_t g = apiFirstGroup(copy); g && steps < 1000; g = apiNextGroup(copy, g), ++steps) {
        apiGroupNameText(copy, g, text, sizeof text);
        apiGroupSecondText(copy, g, text, sizeof text);
        apiRecordValue8(copy, g);
        uint32_t inGroup = 0;
        for (uint16_t file = apiFirstFileOfGroup(copy, g); file && inGroup < 1000;
             file = apiNextFileOfGroup(copy, file), ++inGroup) {
            apiFileName(copy, file, 1, text, sizeof text);
            apiFileValues(copy, file, values, ids);
        }
    }
    steps = 0;
    for (uint16_t file = apiFirstLooseFile(copy); file && steps < 1000; file = apiNextFileOfGroup(copy, file), ++steps) {
        apiFileName(copy, file, 1, text, sizeof text);
        apiRecordValue92(copy, file);
    }
    Bytes record(64);
    for (uint16_t id = 0; id < 80; ++id) {
        apiRecordWord(copy, id);
        apiReadRecord(copy, id, record.data(), int32_t(record.size()));
    }
}

int16_t openImage(const std::string& path, const std::vector<ResourceImageEntry>& entries) {
    Bytes image;
    check(ResourceImageBuild(entries, &image) == noErr);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    FileSpec location;
    check(FileSpecFromPath(path.c_str(), &location) == noErr);
    return ResourceOpenFileSpec(location, kFilePermissionReadWrite);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startOnce();
    const std::string path = gRoot + "/prefs";
    const int16_t saved = preferencesFileRef;
    const int16_t ref = openImage(path, {{kFolderDatabaseType, 128, 0, "", Bytes(data, data + size)}});
    check(ref > 0);
    preferencesFileRef = ref;
    loadFldbTable();
    std::vector<uint32_t> codes;
    FolderDatabaseEntry entry;
    for (int32_t i = 0; folderDatabaseEntry(i, &entry); ++i) codes.push_back(entry.code);
    std::vector<uint32_t> written;
    for (uint32_t code : codes) {
        Handle first = apiOpenFolderDatabase(code, kHook, 1);
        if (!first) continue;
        walk(first);
        Handle second = apiOpenFolderDatabase(code, kHook, 2);
        if (second) {
            walk(second);
            apiCloseFolderDatabase(second, 1);
        }
        apiCloseFolderDatabase(first, 1);
        written.push_back(code);
    }
    disposeFolderDatabaseTable();
    // What was written back opens again.
    for (uint32_t code : written) {
        Handle again = apiOpenFolderDatabase(code, kHook, 1);
        check(bool(again));
        walk(again);
        apiCloseFolderDatabase(again, 0);
    }
    disposeFolderDatabaseTable();
    ResourceCloseFile(ref);
    preferencesFileRef = saved;
    return 0;
}
