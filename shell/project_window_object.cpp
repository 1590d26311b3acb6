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
    return record->project == object->project() ? record->layoutView : nullptr;
}

void showLayoutTab(ProjectWindowObject* object, DocumentIndex index) {
    if (!object) return;
    object->layoutWindow().showLayout(index);
    object->layoutWindow().noteTab(index);
}

void splitWindowView(LayoutWindow& layouts, uint8_t direction) { layouts.split(direction == kSplitVerticalLine); }

void removeWindowSplits(ProjectWindowObject* object) {
    if (object) object->layoutWindow().removeSplits();
}

int32_t LayoutPane::paneCount() const {
    int32_t count = 1;
    for (const auto& child : children) count += child->paneCount();
    return count;
}

LayoutPane* LayoutPane::paneNumbered(int32_t n) {
    if (n == 1) return this;
    --n;
    for (const auto& child : children) {
        const int32_t below = child->paneCount();
        if (n <= below) return child->paneNumbered(n);
        n -= below;
    }
    return nullptr;
}

void LayoutWindow::split(bool acrossHeight) {
    auto half = std::make_unique<LayoutPane>();
    half->views = root_.views;
    half->acrossHeight = acrossHeight;
    root_.children.push_back(std::move(half));
}
