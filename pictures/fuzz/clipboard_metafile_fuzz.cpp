// Fuzz target of the clipboard metafile renderer: the bytes are a picture data record
// (its own header first). Whatever renders is a metafile picture whose metafile walks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pictures/boxes/clipboard_metafile.h"
#include "toolbox/metafile.h"
#include "toolbox/ole_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    Handle record = HandleNew(int32_t(size));
    if (!record) return 0;
    if (size) std::memcpy(*record, data, size);
    Handle bitmap = nullptr;
    Handle picture = renderPictureDataMetafile(record, &bitmap);
    if (picture) {
        if (HandleSize(picture) != int32_t(sizeof(MetafilePict))) abort();
        MetafilePict pict;
        std::memcpy(&pict, *picture, sizeof pict);
        if (pict.mappingMode != 8 || pict.yExtent < 0 || !pict.metafile) abort();
        StorageMedium medium;
        medium.tymed = TYMED_MFPICT;
        medium.global = picture;
        ReleaseStgMedium(&medium);
    }
    HandleDispose(bitmap);
    HandleDispose(record);
    return 0;
}
