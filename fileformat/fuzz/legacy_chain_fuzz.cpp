// Fuzz target of the 256-byte legacy block layer: a file image read along a chain (stored
// handles, skips), cut after its first run and freed, from disk or from the mirror. The
// first nine bytes choose the byte order, the link size, the mirror and two run ids. The
// free list must come out strictly descending, inside the file: no block freed twice.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fileformat/legacy_free_list.h"
#include "fileformat/fuzz/scratch_file.h"
#include "fileformat/legacy_block_io.h"

namespace {

LegacyDocumentState gDocument;
LegacyDocumentState currentDocument() { return gDocument; }
int64_t plentyOfMemory() { return int64_t(1) << 40; }
int64_t noMemory() { return 0; }

int32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9 || size > 64 * 1024) return 0;
    const uint8_t mode = data[0];
    const ByteOrderWord order = mode & 1 ? kBigEndianOrder : kLittleEndianOrder;
    const int16_t linkSize = mode & 2 ? 4 : 2;
    const int32_t firstRun = load32(data + 1), otherRun = load32(data + 5);
    const uint8_t* image = data + 9;
    const int32_t imageSize = static_cast<int32_t>(size - 9);

    int16_t ref = scratchFileWith(image, size_t(imageSize));
    gDocument = LegacyDocumentState{1, linkSize == 4, ref};
    setLegacyDocumentQuery(currentDocument);
    setLinkSizeOverride(linkSize);
    resetCursors();
    setAvailableMemoryQuery(mode & 4 ? plentyOfMemory : noMemory);
    loadFileMirror(ref);
    const int32_t blocks = (imageSize + kLegacyBlockSize - 1) / kLegacyBlockSize;
    LegacyFreeList list(ref, blocks);
    setCurrentLegacyFreeList(&list);

    if (openRunAtCursor(1, firstRun, ref, order, linkSize) == noErr) {
        for (int i = 0; i < 4; ++i) {
            Handle h = nullptr;
            OSErr err = cursorReadHandle(1, &h, nullptr, ref, order);
            HandleDispose(h);
            if (err) break;
        }
        if (openRunAtCursor(1, firstRun, ref, order, linkSize) == noErr && cursorSkip(1, 600, ref, order) == noErr)
            endChainAtCursor(1, ref, order, linkSize);
    }
    freeLegacyChain(otherRun, ref, order, linkSize);

    const auto& free = list.blocks();
    for (size_t i = 0; i < free.size(); ++i) {
        if (free[i] < 1 || free[i] > list.blockCount()) abort();
        if (i > 0 && free[i] >= free[i - 1]) abort();  // a block freed twice
    }
    releaseFileMirror();
    setCurrentLegacyFreeList(nullptr);
    setLegacyDocumentQuery(nullptr);
    setAvailableMemoryQuery(nullptr);
    return 0;
}
