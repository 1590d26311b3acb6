// Fuzz target of the resource file reader past its checksum: the input's size and CRC-32
// fields are made right before it is read, so mutations reach the checks of the entries.
// Any bytes give resources or mapReadErr, and the resources read are never more than the
// input holds.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "toolbox/resource_image.h"

namespace {
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    if (size >= kResourceImageHeaderSize) {
        put32(image, 24, static_cast<uint32_t>(size));
        put32(image, 28, static_cast<uint32_t>(crc32(0, image.data() + kResourceImageHeaderSize,
                                                     static_cast<uInt>(size - kResourceImageHeaderSize))));
    }
    std::vector<ResourceImageEntry> resources;
    OSErr err = ResourceImageParse(image.data(), image.size(), &resources);
    if (err != noErr && err != mapReadErr) abort();
    size_t total = 0;
    for (const ResourceImageEntry& r : resources) total += r.data.size() + r.name.size();
    if (total > size) abort();
    // What was read can be written again.
    if (err == noErr) {
        std::vector<uint8_t> again;
        if (ResourceImageBuild(resources, &again) != noErr) abort();
    }
    return 0;
}
