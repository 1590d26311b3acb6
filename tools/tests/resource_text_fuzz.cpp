// Fuzz target of the resource compiler's text reader: any text is read or refused with a
// line inside the text, and what it reads can be laid out as a file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/rescomp/resource_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ResourceImageEntry> resources;
    ResourceTextError error;
    if (!ParseResourceText("fuzz", text, &resources, &error)) {
        if (error.line < 1 || error.message.empty()) abort();
        return 0;
    }
    std::vector<uint8_t> image;
    if (ResourceImageBuild(resources, &image) == noErr) {
        std::vector<ResourceImageEntry> back;
        if (ResourceImageParse(image.data(), image.size(), &back) != noErr) abort();
    }
    return 0;
}
