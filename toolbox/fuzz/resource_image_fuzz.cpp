// Fuzz target of the resource file reader: any bytes give resources or mapReadErr, and the
// resources read lie inside the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "toolbox/resource_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ResourceImageEntry> resources;
    OSErr err = ResourceImageParse(data, size, &resources);
    if (err != noErr && err != mapReadErr) abort();
    size_t total = 0;
    for (const ResourceImageEntry& r : resources) total += r.data.size();
    if (total > size) abort();
    return 0;
}
