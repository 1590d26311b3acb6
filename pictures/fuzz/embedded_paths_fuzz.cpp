// Fuzz target of the '8BIM' walk: the input is a picture's image-resource block; every
// listed path is converted into a shape at a picture size taken from the first two bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pictures/clip_source_state.h"
#include "pictures/embedded_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 20) return 0;
    ClipSourceState state;
    state.resourceBlock = HandleNew(int32_t(size - 2));
    if (!state.resourceBlock) abort();
    if (size > 2) std::memcpy(*state.resourceBlock, data + 2, size - 2);
    state.resourceBlockSize = int32_t(size - 2);
    state.ownsResourceBlock = true;
    state.pictureWidth = Fixed(data[0]) << 18;
    state.pictureHeight = Fixed(data[1]) << 18;
    state.flags = kClipSourceClipping;
    readEmbeddedPaths(&state);
    if (state.pathCount < 0 || state.pathCount > kMostEmbeddedPaths) abort();
    for (int32_t i = 0; i < state.pathCount; ++i) {
        if (!embeddedPathName(state, i)) abort();
        ShapeHandle s = embeddedPathShape(nullptr, i, &state, 0);
        if (s) HandleDispose(s);
    }
    resetClipPathState(true, &state);
    return 0;
}
