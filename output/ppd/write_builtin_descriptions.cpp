// Writes <source>/data/resources/builtin_descriptions.rsrc.txt: the program's built-in
// printer descriptions, compiled from the PPD files of <source>/data/ppd/ by the program's
// own compiler, as 'GPPD' resources in the order of string lists 8005 and 8006. Run it
// after a change of those PPD files or of the description format and commit what it writes:
//   ninja -C build builtin_descriptions && GALLEY_RESOURCE_FILE=build/galley.rsrc build/output/builtin_descriptions .
#include <cstdio>
#include <string>
#include <vector>

#include "output/ppd/ppd_compiler.h"
#include "output/ppd/printer_description_table.h"
#include "toolbox/files.h"
#include "toolbox/resources.h"

namespace {

// The PPD files of the built-in descriptions, in resource order.
const char* const kSources[] = {"generic_postscript.ppd", "generic_postscript_level2.ppd"};

bool compileToBytes(const std::string& path, std::vector<uint8_t>* out) {
    int16_t ref = 0;
    if (FileOpenRegularForReading(path.c_str(), &ref) != noErr) return false;
    PrinterDescription d;
    const bool compiled = newPrinterDescription(&d) == 0 && compilePpdFile(&d, ref) &&
                          ppdErrorCode() == kPpdEndOfFile;
    FileClose(ref);
    if (!compiled) return false;
    for (uint16_t type = kHeaderBlockType; type <= kPaperBlockType; ++type) {
        const std::vector<uint8_t> block = encodeDescriptionBlock(&d, type);
        out->insert(out->end(), block.begin(), block.end());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string source = argc > 1 ? argv[1] : ".";
    if (openApplicationResources() != noErr || !loadPpdKeywords()) {
        std::fprintf(stderr, "builtin_descriptions: the program's resources are not readable\n");
        return 1;
    }
    std::string text =
        "# The built-in printer descriptions: description files compiled from data/ppd/ by\n"
        "# output/ppd/write_builtin_descriptions.cpp (do not edit; run it again instead).\n";
    int16_t id = 1;
    for (const char* name : kSources) {
        std::vector<uint8_t> bytes;
        if (!compileToBytes(source + "/data/ppd/" + name, &bytes)) {
            std::fprintf(stderr, "builtin_descriptions: %s does not compile\n", name);
            return 1;
        }
        char title[256];
        LoadIndexedCString(title, kBuiltinDescriptionNames, id);
        text += "resource 'GPPD' " + std::to_string(id++) + " \"" + title + "\"\n";
        for (size_t i = 0; i < bytes.size(); i += 32) {
            text += "  hex ";
            for (size_t j = i; j < bytes.size() && j < i + 32; ++j) {
                char pair[3];
                std::snprintf(pair, sizeof pair, "%02x", bytes[j]);
                text += pair;
            }
            text += "\n";
        }
        text += "end\n";
    }
    const std::string out = source + "/data/resources/builtin_descriptions.rsrc.txt";
    if (FileWriteReplacing(out.c_str(), text.data(), int32_t(text.size())) != noErr) {
        std::fprintf(stderr, "builtin_descriptions: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
