// Hidden document windows: a 1 x 1 pop-up window that gives a document a drawing port
// without showing anything (the hidden document, index 25, gets one at start-up), its
// window object, and releasing the document when the window goes. Also the documents'
// 48-byte settings blocks: reset from the document's preset or the defaults, and read by
// add-on modules. Window thread only.
#pragma once

#include <cstdint>

#include "document/document_index.h"
#include "document/layout_type_settings.h"
#include "document/view_control.h"
#include "toolbox/platform_types.h"

class DocumentRecord;
class LayoutView;
struct DrawingPort;

// The window object of a document window: a control of the view that answers the port's
// rectangle as the view's content, kept in the window's user data.
class DocumentWindowObject : public ViewControl {
public:
    DocumentWindowObject(HWND window, LayoutView* view, DrawingPort* port);
    ~DocumentWindowObject() override;
    DocumentWindowObject(const DocumentWindowObject&) = delete;
    DocumentWindowObject& operator=(const DocumentWindowObject&) = delete;
    void contentRect(IntRect* out) override;
    HWND window() const { return window_; }
    DrawingPort* port() const { return port_; }
    LayoutView* view() const { return view_; }

private:
    HWND window_;
    LayoutView* view_;
    DrawingPort* port_;
};

extern const char* const kHiddenDocumentWindowClass;
// The port of the hidden document's window; null while it has none.
extern DrawingPort* hiddenDocumentPort;
// Windows made after start-up.
extern int32_t documentWindowCount;

// Makes the hidden window of the document at the index (title null: none); answers it.
HWND createHiddenDocumentWindow(DocumentIndex index, const char* title);
// The window object a hidden document window keeps; null for any other window.
DocumentWindowObject* documentWindowObjectOf(HWND window);
// Destroys the document's hidden window and releases the document.
void destroyDocumentWindow(DocumentIndex index, bool notify);
// Closes and releases the document of a window that goes.
void closeDocumentOfWindow(DocumentRecord* record, DrawingPort* port, bool notify);

// The program's default settings block, built once.
const LayoutTypeSettings* defaultDocumentSettingsBlock();
// The document's pending settings from its preset (not for the hidden document), else the
// defaults.
void resetDocumentSettings(DocumentRecord& record);
// Add-on entry 2646: copies the accumulated settings of the document at the index, or the
// defaults for a value with bit 15 set; nothing for a null out or an index of no open
// document. Leaves the error pair alone.
void apiGetDocumentSettings(LayoutTypeSettings* out, int32_t value);
// The region's bounding box as a 16-bit rectangle; false when it cannot be read.
bool regionBoxToShortRect(HRGN region, IntRect* out);
