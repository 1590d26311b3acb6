// Writes the committed seeds of the set-file target into
// <source>/output/fuzz/seeds/settings_file_fuzz/: set files as the program writes them, of
// both kinds with their defaults, one with every print key changed, and a bare set; and
// those of the printer data target into seeds/printer_data_fuzz/: a new store and one with
// every kind of record. Run it after a change of the set format, the setting keys or the
// printer data records and commit what it writes:
//   ninja -C build output_fuzz_seeds && GALLEY_RESOURCE_FILE=build/galley.rsrc build/output/output_fuzz_seeds .
#include <cstring>
#include <string>
#include <vector>

#include "output/print_settings.h"
#include "output/printer_data.h"
#include "output/print_settings_schema.h"
#include "resources/output_styles.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/resources.h"

namespace {

std::vector<uint8_t> setFile(const std::string& name, uint32_t kind, const EpsSettings* record) {
    OutputSettingsDocument set(name, kind);
    // A null record leaves the set as its constructor made it, which is what the bare seed is.
    // With a record, extracting, writing and storing run in the same order as in the fuzz target.
    if (record) {
        auto schema = settingsSchemaOfKind(kind);
        auto group = extractSettingsGroup(set, kProgramSettingsOwner);
        writeSchema(*schema, record, group->root());
        storeSettingsGroup(set, *group, kProgramSettingsOwner);
    }
    const std::string text = set.record.document()->text();
    return {text.begin(), text.end()};
}

// Takes over the store: its bytes are copied out first, then it is disposed, so the caller's
// handle is dead afterwards. main passes freshly made stores for that reason.
std::vector<uint8_t> storeBytes(Handle store) {
    std::vector<uint8_t> bytes(*store, *store + HandleSize(store));
    BlockStoreDispose(store);
    return bytes;
}

// A store with page sizes, options, a custom page size, two screen sets and ink names.
Handle fullPrinterData() {
    Handle store = newPrinterData();
    const uint16_t bId = printerRecordId(store, printerSelector(kPrinterRecordB));
    const uint16_t cId = printerRecordId(store, printerSelector(kPrinterRecordC));
    const uint16_t dId = printerRecordId(store, printerSelector(kPrinterRecordD));
    // The records are filled as local values and go into the store by id at the end, so no pointer
    // into the store is held while texts and blocks are added to it.
    PrinterRecordB b;
    b.pageSizeCount = 2;
    b.maxMediaWidth = 612;
    b.maxMediaHeight = 1008;
    b.customPageSize = 1;
    b.customCodeText = BlockStoreAdd(store, "pop pop pop pop pop", 1);
    for (int i = 0; i < kCustomPageParameters; ++i) {
        // The first two maxima repeat the media limits above, shifted by 16 bits: 612 for i = 0
        // and 612 + 396 = 1008 for i = 1. The other parameters have no maximum. Orders count from
        // 1.
        b.parameters[i].maximum = i < 2 ? (612 + 396 * i) << 16 : kNoParameterMaximum;
        b.parameters[i].order = uint8_t(i + 1);
    }
    // Points at the id field that the next page size has to fill: first the one in b, then the
    // next field of the page before. The chain so runs b, Letter, Legal, and Legal's next keeps
    // its initial value.
    uint16_t* link = &b.firstPageSize;
    PageSizeRecord pages[2];
    uint16_t pageIds[2];
    for (int i = 0; i < 2; ++i) {
        pageIds[i] = BlockStoreAddZeroed(store, sizeof(PageSizeRecord));
        *link = pageIds[i];
        pages[i].imageableWidth = int16_t(600 - i * 10);
        pages[i].imageableHeight = int16_t(780 + i * 200);
        pages[i].labelText = BlockStoreAdd(store, i ? "Legal" : "Letter", 1);
        pages[i].regionCodeText = BlockStoreAdd(store, i ? "legal" : "letter", 1);
        link = &pages[i].next;
    }
    // Pages and b are written only now because the loop fills their links late: the first page
    // learns its successor's id in the second round.
    for (int i = 0; i < 2; ++i) writePrinterRecord(store, pageIds[i], pages[i]);
    writePrinterRecord(store, bId, b);
    PrinterRecordC c;
    for (int i = 0; i < 2; ++i) {
        PrinterOptionRecord option;
        // Options chain backwards. The former last id has to be taken before c.lastOption is
        // overwritten below; C then leads to the second option and that one to the first.
        option.previous = c.lastOption;
        option.position = uint8_t(i + 1);
        option.codeText = BlockStoreAdd(store, i ? "true setduplex" : "false setduplex", 1);
        c.lastOption = BlockStoreAddZeroed(store, sizeof option);
        writePrinterRecord(store, c.lastOption, option);
    }
    writePrinterRecord(store, cId, c);
    const char* inks[] = {"Cyan", "Magenta", "Yellow", "Black", "Gold"};
    for (int dpi : {1200, 2400}) {
        ScreenChainRecord set;
        set.kind = kScreenSetRecord;
        set.dotsPerInch = int16_t(dpi);
        set.linesPerInch = 150;
        // The inks chain backwards as well, so set.link ends at Gold, the last one added.
        // Frequencies run from 140 to 144 and angles from 0 to 60 in steps of 15, both shifted by
        // 16 bits; Gold alone gets the ink kind -1.
        for (int kind = 0; kind < 5; ++kind) {
            InkScreenRecord ink;
            ink.frequency = (140 + kind) << 16;
            ink.angle = (15 * kind) << 16;
            ink.previous = set.link;
            ink.inkName = uint16_t(inkNamePositionOfText(store, inks[kind], kAddInkName));
            ink.inkKind = int16_t(kind < 4 ? kind : -1);
            set.link = BlockStoreAddZeroed(store, sizeof ink);
            writePrinterRecord(store, set.link, ink);
        }
        PrinterRecordD d;
        // D is read anew in each round, so that the 2400 set finds the 1200 set, stored in the
        // round before, as its previous one.
        readPrinterRecord(store, dId, &d);
        set.previous = d.lastScreen;
        d.lastScreen = BlockStoreAddZeroed(store, sizeof set);
        writePrinterRecord(store, d.lastScreen, set);
        writePrinterRecord(store, dId, d);
    }
    return store;
}

}  // namespace

// Exits with 2 when the folder or the resources cannot be had, with 1 when a seed could not be
// written, and with 0 otherwise.
int main(int argc, char** argv) {
    const std::filesystem::path seeds = seedsFolderFromArguments(argc, argv, "output/fuzz/seeds");
    if (seeds.empty() || openApplicationResources() != noErr) return 2;
    const std::filesystem::path folder = seeds / "settings_file_fuzz";
    EpsSettings defaults;
    defaultPrintSettings(defaults);
    // Starts from the defaults, so fields not set below keep their default values in the changed
    // seed.
    EpsSettings changed = defaults;
    changed.settings.outputFlags = 0xF2FF3FFEu;
    changed.settings.extraFlags = 0x00410003;
    changed.settings.resolution = 2400;
    std::strcpy(changed.settings.printerDescriptionName, "Proof printer");
    changed.settings.secondScreens[3].angle = 15 << 16;
    bool ok = writeSeedFile(folder, "print_defaults.xml", setFile("Print", kPrintKindCode, &defaults));
    // The &= does not short-circuit: after a failed write the remaining seeds are still written,
    // and the failure shows in the exit code.
    ok &= writeSeedFile(folder, "eps_defaults.xml", setFile("EPS", kEpsKindCode, &defaults));
    ok &= writeSeedFile(folder, "print_changed.xml", setFile("Changed", kPrintKindCode, &changed));
    ok &= writeSeedFile(folder, "bare.xml", setFile("Bare", kPrintKindCode, nullptr));
    const std::filesystem::path printerData = seeds / "printer_data_fuzz";
    ok &= writeSeedFile(printerData, "new.salj", storeBytes(newPrinterData()));
    ok &= writeSeedFile(printerData, "full.salj", storeBytes(fullPrinterData()));
    return ok ? 0 : 1;
}
