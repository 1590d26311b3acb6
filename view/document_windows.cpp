/*
 * Gives a document a drawing port through a hidden window, and later takes window, port and
 * document down together. Creation ties the three with a DocumentWindowObject kept in the window's
 * user data; destruction finds that object again by walking the top-level windows and comparing
 * views. Both make the document current first, and destruction then goes back to the one before.
 * The remaining functions fill or copy settings blocks and narrow a region's box to 16 bits.
 */
#include "view/document_windows.h"

#include "document/current_document.h"
#include "document/default_layout_settings.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_type_table.h"
#include "document/layout_view.h"
#include "document/startup_stage.h"
#include "toolbox/drawing_port.h"
#include "toolbox/interface_requests.h"
#include "toolbox/regions.h"
#include "toolbox/ui/windows.h"

const char* const kHiddenDocumentWindowClass = "GalleyHiddenDocument";
DrawingPort* hiddenDocumentPort = nullptr;
int32_t documentWindowCount = 0;

namespace {

constexpr uint32_t kPopupStyle = 0x80000000u;
constexpr int32_t kUserDataIndex = -21;

// The order of the tests matters: the table is asked about the index only once it has been built.
bool isOpen(DocumentIndex index) {
    return index >= 0 && documentTableBuilt() && documentTable().isValidDocumentIndex(index);
}

LRESULT hiddenDocumentWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

void registerHiddenDocumentClass() {
    WindowClass existing;
    // A class name can be registered only once, so later windows reuse the class the first one
    // registered.
    if (GetClassInfoA(0, kHiddenDocumentWindowClass, &existing)) return;
    WindowClass c;
    c.proc = hiddenDocumentWindowProc;
    c.windowExtra = 4;
    c.className = kHiddenDocumentWindowClass;
    RegisterClassA(&c);
}

}  // namespace

DocumentWindowObject::DocumentWindowObject(HWND window, LayoutView* view, DrawingPort* port)
    : window_(window), view_(view), port_(port) {
    if (view_) view_->registerControl(this);
}

DocumentWindowObject::~DocumentWindowObject() {
    // The view must still exist here, so destroyDocumentWindow deletes the window object before it
    // closes the document.
    if (view_) view_->unregisterControl(this);
}

void DocumentWindowObject::contentRect(IntRect* out) {
    if (port_) *out = port_->portRect;
}

HWND createHiddenDocumentWindow(DocumentIndex index, const char* title) {
    if (!isOpen(index)) return 0;
    setCurrentDocumentIndex(index);
    registerHiddenDocumentClass();
    HWND window = CreateWindowExA(0, kHiddenDocumentWindowClass, title ? title : "", kPopupStyle, 0, 0, 1, 1, 0, 0,
                                  0, nullptr);
    if (!window) return 0;
    DocumentRecord* record = documentTable().documentAtIndex(index);
    setCurrentDocument(record);
    DrawingPort* port = PortNewForWindow(window);
    auto* object = new DocumentWindowObject(window, record->layoutView, port);
    // A view that already has a port keeps it; the hidden window's port only fills a gap.
    if (record->layoutView && !record->layoutView->port()) record->layoutView->setPort(port);
    SetWindowLongPtrA(window, kUserDataIndex, reinterpret_cast<intptr_t>(object));
    if (index == scrapDocumentIndex) hiddenDocumentPort = port;
    if (startupStage == kStartupFinished) ++documentWindowCount;
    return window;
}

DocumentWindowObject* documentWindowObjectOf(HWND window) {
    // The class is checked before the user data is read, since another window may keep something
    // else there that the cast would misread.
    if (!window || !IsWindow(window) || WindowClassName(window) != kHiddenDocumentWindowClass) return nullptr;
    return reinterpret_cast<DocumentWindowObject*>(GetWindowLongPtrA(window, kUserDataIndex));
}

void destroyDocumentWindow(DocumentIndex index, bool notify) {
    if (!isOpen(index)) return;
    const DocumentIndex remembered = currentDocumentIndex;
    switchToDocumentIndex(static_cast<DocumentIndex>(index | kTemporarySwitchBit));
    DocumentRecord* record = documentTable().documentAtIndex(index);
    LayoutView* view = record->layoutView;
    DrawingPort* port = nullptr;
    // The window whose object shows this document's view.
    for (HWND w : AllTopLevelWindows()) {
        DocumentWindowObject* object = documentWindowObjectOf(w);
        if (!object || object->view() != view) continue;
        port = object->port();
        // The slot is emptied before the delete, so a lookup while DestroyWindow sends its
        // messages finds null and not a deleted object.
        SetWindowLongPtrA(w, kUserDataIndex, 0);
        delete object;
        DestroyWindow(w);
        break;
    }
    // The view and the current port let go of this port before PortDispose, so neither is left
    // pointing at it.
    if (view && view->port() == port) view->setPort(nullptr);
    if (PortCurrent() == port) PortSetCurrent(nullptr);
    closeDocumentOfWindow(record, port, notify);
    if (port) PortDispose(port);
    if (index == scrapDocumentIndex) hiddenDocumentPort = nullptr;
    // When the document before is the one just closed, or is no longer open, no document becomes
    // current.
    if (remembered != index && isOpen(remembered))
        switchToDocumentIndex(static_cast<DocumentIndex>(remembered | kTemporarySwitchBit));
    else
        switchToDocumentIndex(kNoDocument);
    RequestUiUpdate(1);
}

void closeDocumentOfWindow(DocumentRecord* record, DrawingPort*, bool) {
    if (!record || !documentTableBuilt()) return;
    const DocumentIndex index = documentTable().documentIndexOfRecord(record);
    if (isOpen(index)) documentTable().closeDocument(index);
}

const LayoutTypeSettings* defaultDocumentSettingsBlock() { return &defaultLayoutTypeSettings(); }

void resetDocumentSettings(DocumentRecord& record) {
    // A key of 0 means no preset, and a key whose preset is not found also falls through to the
    // defaults.
    if (record.documentIndex != scrapDocumentIndex && record.presetKey != 0)
        if (const LayoutTypeRecord* preset = PresetFind(static_cast<FourCharCode>(record.presetKey))) {
            record.ownTypeSettings = preset->settings;
            return;
        }
    record.ownTypeSettings = *defaultDocumentSettingsBlock();
}

void apiGetDocumentSettings(LayoutTypeSettings* out, int32_t value) {
    if (!out) return;
    // Bit 15 is tested before the range, so 0x8000 (32768) and -1 both answer the defaults and are
    // not turned away.
    if (value & 0x8000) {
        *out = *defaultDocumentSettingsBlock();
        return;
    }
    // A value too wide for a document index names no document (it is never cut to one).
    if (value < 0 || value > INT16_MAX) return;
    // Without the range test above, 65539 (0x10003) would be cut to index 3 here.
    const auto index = static_cast<DocumentIndex>(value);
    if (!isOpen(index)) return;
    *out = *mergeDocumentChangeFlags(*documentTable().documentAtIndex(index));
}

// All four edges are tested before out is written, so a false answer leaves it as it was; a right
// edge of 40000 fails.
bool regionBoxToShortRect(HRGN region, IntRect* out) {
    SysRect box{};
    if (!region || GetRgnBox(region, &box) == kRegionError) return false;
    // A box beyond 16 bits is not cut to fit.
    for (int32_t v : {box.left, box.top, box.right, box.bottom})
        if (v < INT16_MIN || v > INT16_MAX) return false;
    *out = {static_cast<int16_t>(box.left), static_cast<int16_t>(box.top), static_cast<int16_t>(box.right),
            static_cast<int16_t>(box.bottom)};
    return true;
}
