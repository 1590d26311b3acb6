/*
 * Finds the view of a window's layout through the document table, and passes tab and split
 * requests on to the window's LayoutWindow. Functions that take a window object accept null and
 * then do nothing or answer null.
 */
#include "shell/project_window_object.h"

#include "document/document_record.h"
#include "document/document_table.h"

HWND frameWindow = 0;
HWND mdiClientWindow = 0;
bool lastProjectWindowMaximised = false;

LayoutView* windowLayoutView(ProjectWindowObject* object, const DocumentRecord* record) {
    if (!object) return nullptr;
    if (!record) {
        const DocumentIndex shown = object->layoutWindow().shownLayout();
        if (shown < 0 || !documentTableBuilt() || !documentTable().isValidDocumentIndex(shown))
            return nullptr;
        record = documentTable().documentAtIndex(shown);
    }
    // A layout of another project answers null even when it has a view.
    return record->project == object->project() ? record->layoutView : nullptr;
}

void showLayoutTab(ProjectWindowObject* object, DocumentIndex index) {
    if (!object) return;
    // showLayout calls the shown listener, which therefore runs before the tab is in the history.
    object->layoutWindow().showLayout(index);
    object->layoutWindow().noteTab(index);
}

void splitWindowView(LayoutWindow& layouts, uint8_t direction) { layouts.split(direction); }

void removeWindowSplits(ProjectWindowObject* object) {
    if (object) object->layoutWindow().removeSplits();
}
