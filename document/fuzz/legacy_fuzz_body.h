// The body of the legacy reader's fuzz targets: the input, brought into the target's band
// of versions, opened as a memory document with the program's resource file open. Every
// open either builds its layout or answers a code, and what a failed read made is
// disposed of; the blocks loaded and the bytes in use after the read stay within small
// multiples of the input.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/fuzz/open_fuzz_setup.h"
#include "document/open/open_document.h"
#include "fileformat/legacy_document_file.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace legacy_fuzz {

// The input as a file of the band (first..last) and signature ('VKWa' when variant, else
// 'VKW3'): its version, in the header's byte order, kept when it lies in the band (so
// that the seeds are read as they were written), else brought into it. At least 16 bytes.
inline std::vector<uint8_t> intoBand(const uint8_t* data, size_t size, uint8_t first, uint8_t last, bool variant) {
    std::vector<uint8_t> bytes(data, data + size);
    const bool big = bytes[2] == 'M';
    bytes[2] = bytes[3] = big ? 'M' : 'I';
    const uint8_t stored = big ? bytes[1] : bytes[0];
    const uint8_t version =
        stored >= first && stored <= last ? stored : static_cast<uint8_t>(first + stored % (last - first + 1));
    bytes[0] = big ? 0 : version;
    bytes[1] = big ? version : 0;
    std::memcpy(bytes.data() + 4, variant ? "VKWa" : "VKW3", 4);
    return bytes;
}

// first..last: the band of versions; variant: the signature 'VKWa' (else 'VKW3').
inline int run(const uint8_t* data, size_t size, uint8_t first, uint8_t last, bool variant) {
    if (size > 1 << 20 || size < 16) return 0;
    startOpenFuzzOnce();
    // The program reads with its resource file open: the byte-swap templates of 'MM'
    // header blocks come from it.
    static const bool resources = [] {
        if (appResourceFile >= 0) return true;
        if (openApplicationResources() != noErr) return false;
        // Closed again at the end with what was loaded from it.
        std::atexit([] { ResourceCloseFile(appResourceFile); });
        return true;
    }();
    (void)resources;
    const std::vector<uint8_t> bytes = intoBand(data, size, first, last, variant);
    const int64_t before = MemoryBytesInUse();
    const uint64_t loadedBefore = LegacyDocumentFile::blocksLoaded();
    Handle image = HandleNew(static_cast<int32_t>(size));
    if (!image) return 0;
    std::memcpy(*image, bytes.data(), size);
    int32_t projectId = -1;
    const int16_t code = openDocumentFromMemory(image, 0, "fuzz", 0, &projectId, nullptr);
    forgetAlerts();
    if (LegacyDocumentFile::blocksLoaded() - loadedBefore > kOpenFuzzWalkFactor * (size / 256 + 1)) std::abort();
    if (MemoryBytesInUse() - before > kOpenFuzzMemoryFactor * static_cast<int64_t>(size) + kOpenFuzzMemoryFloor) std::abort();
    if (code == 0) {
        if (ProjectObject* project = projectRegistry->projectById(projectId)) projectRegistry->closeProject(project);
    } else if (projectRegistry->firstProject()) {
        std::abort();  // a failed read leaves nothing behind
    }
    return 0;
}

}  // namespace legacy_fuzz
