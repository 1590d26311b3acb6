// rescomp: compiles resource texts into a resource file.
//   rescomp -o OUTPUT INPUT.rsrc.txt...
// An error in a text stops it with the file and line, and the output is left as it was.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "toolbox/file_replacement.h"
#include "toolbox/files.h"
#include "toolbox/resource_image.h"
#include "toolbox/result_text.h"
#include "tools/rescomp/resource_text.h"

namespace {

int usage() {
    fprintf(stderr, "usage: rescomp -o OUTPUT INPUT.rsrc.txt...\n");
    return 2;
}

// The bytes of a plain file; a link (which could lead out of the text's folder), a
// folder or a device is not read.
bool readPlainFile(const std::string& path, std::string* bytes) {
    std::error_code failed;
    if (std::filesystem::symlink_status(path, failed).type() != std::filesystem::file_type::regular) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream all;
    all << file.rdbuf();
    *bytes = all.str();
    return !file.bad();
}

}  // namespace

int main(int argc, char** argv) {
    std::string output;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-o") {
            if (++i >= argc) return usage();
            output = argv[i];
        } else {
            inputs.push_back(a);
        }
    }
    if (output.empty()) return usage();

    std::vector<ResourceImageEntry> resources;
    for (const std::string& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            fprintf(stderr, "%s: cannot be read\n", input.c_str());
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        ResourceTextError error;
        const std::string folder = FolderOfPath(input);
        auto include = [&](const std::string& name, std::string* bytes) {
            return readPlainFile(folder + "/" + name, bytes);
        };
        if (!ParseResourceText(input, text.str(), &resources, &error, include)) {
            fprintf(stderr, "%s:%d: error: %s\n", error.file.c_str(), error.line, error.message.c_str());
            return 1;
        }
    }
    std::vector<uint8_t> image;
    if (OSErr err = ResourceImageBuild(resources, &image)) {
        fprintf(stderr, "rescomp: the resources cannot be laid out: %s\n", ResultCodeText(err).c_str());
        return 1;
    }
    // The image goes to a new file beside the output that then takes its place, so a
    // failure leaves the old output (or none), never an empty or partial one.
    if (OSErr err = FileWriteReplacing(output.c_str(), image.data(), static_cast<int32_t>(image.size()))) {
        fprintf(stderr, "%s: cannot be written: %s\n", output.c_str(), ResultCodeText(err).c_str());
        return 1;
    }
    return 0;
}
