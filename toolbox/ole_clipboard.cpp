// The OLE clipboard's data object and its plain renderings.
#include "toolbox/ole_clipboard.h"

#include "toolbox/clipboard.h"

namespace {

OleDataObject* held = nullptr;

void drop() {
    if (held) held->Release();
    held = nullptr;
}

}  // namespace

HRESULT OleSetClipboard(OleDataObject* data) {
    if (!OpenClipboard(kOleClipboardOwner)) return E_FAIL;
    EmptyClipboard();
    drop();
    if (data) {
        held = data;
        held->AddRef();
        // Memory data go on the plain clipboard as copies of their own (a metafile picture
        // holds a second block the plain clipboard would not free: it stays OLE's).
        for (int i = 0; i < OleDataObject::kSlots; ++i) {
            const OleDataObject::Slot& slot = data->slots()[i];
            if (slot.format.format == 0 || slot.medium.tymed != TYMED_HGLOBAL) continue;
            Handle copy = copyGlobal(slot.medium.global);
            if (copy && !SetClipboardData(slot.format.format, copy)) HandleDispose(copy);
        }
    }
    CloseClipboard();
    return S_OK;
}

HRESULT OleGetClipboard(OleDataObject** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (held && GetClipboardOwner() != kOleClipboardOwner) drop();
    if (!held) return E_FAIL;
    held->AddRef();
    *out = held;
    return S_OK;
}

uint16_t registeredFormat(uint16_t& cache, const char* name) {
    if (cache == 0) cache = uint16_t(RegisterClipboardFormatA(name));
    return cache;
}

void OleClipboardReset() { drop(); }
