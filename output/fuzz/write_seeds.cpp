// Writes the committed seeds of the set-file target into
// <source>/output/fuzz/seeds/settings_file_fuzz/: set files as the program writes them, of
// both kinds with their defaults, one with every print key changed, and a bare set. Run it
// after a change of the set format or the setting keys and commit what it writes:
//   ninja -C build output_fuzz_seeds && GALLEY_RESOURCE_FILE=build/galley.rsrc build/output/output_fuzz_seeds .
#include <cstring>
#include <string>
#include <vector>

#include "output/print_settings.h"
#include "output/print_settings_schema.h"
#include "resources/output_styles.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/resources.h"

namespace {

std::vector<uint8_t> setFile(const std::string& name, uint32_t kind, const EpsSettings* record) {
    OutputSettingsDocument set(name, kind);
    if (record) {
        auto schema = settingsSchemaOfKind(kind);
        auto group = extractSettingsGroup(set, kProgramSettingsOwner);
        writeSchema(*schema, record, group->root());
        storeSettingsGroup(set, *group, kProgramSettingsOwner);
    }
    const std::string text = set.record.document()->text();
    return {text.begin(), text.end()};
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path seeds = seedsFolderFromArguments(argc, argv, "output/fuzz/seeds");
    if (seeds.empty() || openApplicationResources() != noErr) return 2;
    const std::filesystem::path folder = seeds / "settings_file_fuzz";
    EpsSettings defaults;
    defaultPrintSettings(defaults);
    EpsSettings changed = defaults;
    changed.settings.outputFlags = 0xF2FF3FFEu;
    changed.settings.extraFlags = 0x00410003;
    changed.settings.resolution = 2400;
    std::strcpy(changed.settings.printerDescriptionName, "Proof printer");
    changed.settings.secondScreens[3].angle = 15 << 16;
    bool ok = writeSeedFile(folder, "print_defaults.xml", setFile("Print", kPrintKindCode, &defaults));
    ok &= writeSeedFile(folder, "eps_defaults.xml", setFile("EPS", kEpsKindCode, &defaults));
    ok &= writeSeedFile(folder, "print_changed.xml", setFile("Changed", kPrintKindCode, &changed));
    ok &= writeSeedFile(folder, "bare.xml", setFile("Bare", kPrintKindCode, nullptr));
    return ok ? 0 : 1;
}
