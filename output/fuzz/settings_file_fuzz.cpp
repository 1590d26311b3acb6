// Fuzz target: a set file of arbitrary bytes read as an output-setting set; a set that
// reads is walked with both kinds' schemas over a record and written out again, and what
// was written reads back as the same set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "output/print_settings.h"
#include "output/print_settings_schema.h"
#include "resources/output_styles.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("galley_settings_fuzz_" + std::to_string(std::random_device{}()) + ".xml")).string();
    // The resource file closes, and the scratch file goes, before the program's statics do.
    static const bool opened = [] {
        if (openApplicationResources() != noErr) return false;
        // The handle heap is made before the handler is registered, so that it goes after it.
        HandleDispose(HandleNew(1));
        std::atexit([] {
            ResourceCloseFile(appResourceFile);
            appResourceFile = -1;
            std::remove(path.c_str());
        });
        return true;
    }();
    if (!opened || size > (1 << 16)) return 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::unique_ptr<OutputSettingsDocument> set;
    try {
        set = OutputSettingsDocument::readFile(path);
    } catch (const std::exception&) {
        return 0;
    }
    for (uint32_t kind : {kPrintKindCode, kEpsKindCode}) {
        EpsSettings record;
        defaultPrintSettings(record);
        auto schema = settingsSchemaOfKind(kind);
        auto group = extractSettingsGroup(*set, kProgramSettingsOwner);
        readSchema(*schema, group->root(), &record);
        writeSchema(*schema, &record, group->root());
        storeSettingsGroup(*set, *group, kProgramSettingsOwner);
    }
    if (set->record.document()->writeFile(path) != noErr) return 0;
    auto back = OutputSettingsDocument::readFile(path);
    if (!back || !back->recordEquals(*set)) __builtin_trap();
    return 0;
}
