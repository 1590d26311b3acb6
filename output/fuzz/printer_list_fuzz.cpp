// Fuzz target: arbitrary bytes stored as the printer list ('BTDP' 1) of a preferences file
// of its own. Opening it takes the list only when every id and chain holds together (else a
// new one is built); every query then walks it, a rescan that finds no file brings it in
// step, and the edit scope is discarded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "output/ppd/printer_list.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

int16_t preferences() {
    static const int16_t file = [] {
        static const std::string path =
            (std::filesystem::temp_directory_path() / ("galley_printer_list_fuzz_" + std::to_string(std::random_device{}())))
                .string();
        FileSpec fileSpec;
        if (FileSpecFromPath(path.c_str(), &fileSpec) != noErr) return int16_t(-1);
        ResourceCreateFileSpec(fileSpec);
        const int16_t ref = ResourceOpenFileSpec(fileSpec, 3);
        std::atexit([] { std::remove(path.c_str()); });
        return ref;
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    const int16_t file = preferences();
    if (file < 0) return 0;
    setPrinterListFiles(file, file);
    const int16_t saved = ResourceCurrentFile();
    ResourceUseFile(file);
    if (Handle old = ResourceGet1(kPrinterListType, kPrinterListResourceId)) {
        ResourceRemove(old);
        HandleDispose(old);
    }
    Handle stored = HandleNew(int32_t(size));
    if (!stored) return 0;
    if (size) std::memcpy(*stored, data, size);
    ResourceAdd(stored, kPrinterListType, kPrinterListResourceId, "");
    ResourceUseFile(saved);

    uint32_t flags = 0;
    Handle list = openPrinterListScope(&flags);
    if (list) {
        if (!printerListValid(list)) std::abort();
        char text[300];
        for (uint16_t e = firstPrinterEntry(3); e; e = nextPrinterEntry(e, 3)) {
            printerEntryName(e, sizeof text, text);
            findPrinterEntryByName(text);
            printerEntryResourceId(e);
            for (uint16_t f = firstPrinterFile(e); f; f = nextPrinterFile(f)) {
                printerFilePath(f, false, sizeof text, text);
                printerFileInfo(f, nullptr, nullptr, nullptr, nullptr);
            }
            setPrinterEntryOffered(e, !(printerEntryFlags(e) & kPrinterOffered));
        }
        for (uint16_t f = firstUnreadableFile(); f; f = nextPrinterFile(f)) printerFilePath(f, false, sizeof text, text);
        synchronizePrinterList(FileSearchResult{});
        closePrinterListScope(false);
    }
    setPrinterListFiles(-1, -1);
    return 0;
}
