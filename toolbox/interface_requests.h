// Requests that code makes of the interface (cursor shapes, interface refreshes). They
// are recorded, so that tests see them, and later the shell acts on them.
#pragma once

#include <cstdint>
#include <vector>

// Cursor ids: 0 the arrow, -1 the busy cursor, others the program's cursors.
void SetCursorById(int32_t id);
int32_t CursorCurrentId();
// Saves the current cursor on a stack and restores the last one saved.
void CursorSave();
void CursorRestore();

// An interface refresh of the given kind (for example 1 the menus and palettes).
void RequestUiUpdate(int32_t kind);

// A refresh of the measurements shown for the current item (the item property palette);
// the value says which (0 all of them).
void RefreshMeasurements(int32_t value);
// Carries out the interface updates requested so far, at once.
void FlushUiUpdate();

// A redraw of the views of the document at the index (-1: of every document); flag 0
// the whole views. Logged, and handed to the interface's invalidator when one is installed.
void InvalidateDocumentViews(int32_t documentIndex, int32_t flag);
// What redraws a document's views (the layout windows install it); null: none, the
// request is only logged. Answers the previous one.
using DocumentViewsInvalidator = void (*)(int32_t documentIndex, int32_t flag);
DocumentViewsInvalidator setDocumentViewsInvalidator(DocumentViewsInvalidator invalidator);
DocumentViewsInvalidator documentViewsInvalidator();
// A redraw of everything in the region of the windows (-1: all of them).
void InvalidateAll(int32_t region);

enum class InterfaceRequestKind : uint8_t { cursor, refresh, invalidateViews, invalidateAll, measurements, flush };
struct InterfaceRequest {
    InterfaceRequestKind kind;
    int32_t value;
    int32_t detail = 0;
};
const std::vector<InterfaceRequest>& InterfaceRequestLog();
void InterfaceRequestLogClear();  // also puts the arrow back and forgets saved cursors
