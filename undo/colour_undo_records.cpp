#include "undo/colour_undo_records.h"

#include <cstring>

#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "toolbox/interface_requests.h"

namespace {

constexpr int32_t kColourKindMultiInk = 2;
constexpr int32_t kColourInfoName = 0;
// What the interface brings up to date when a colour changes.
constexpr int32_t kUiUpdateColours = 2;
// The value kinds setColourValue takes for a multi-ink colour and for any other.
constexpr int32_t kValueKindMultiInk = 3;
constexpr int32_t kValueKindOther = 1;

}  // namespace

void ColourUndoRecord::setColour(int32_t projectId, int16_t colourId) {
    projectId_ = projectId;
    colourId_ = colourId;
}

ProjectObject* ColourUndoRecord::project() const {
    return projectRegistry ? projectRegistry->projectById(projectId_) : nullptr;
}

ColourTable* ColourUndoRecord::table() const {
    ProjectObject* p = project();
    return p ? p->model.colourTable : nullptr;
}

UndoHistory* ColourUndoRecord::history() const {
    ProjectObject* p = project();
    return p ? p->projectUndoHistory() : nullptr;
}

void ColourUndoRecord::colourChanged() { RequestUiUpdate(kUiUpdateColours); }

// The data record.

bool ColourDataRecord::read(ColourDataState& out) const {
    ColourTable* t = table();
    if (!t || !colourIdExists(t, colourId_)) return false;
    out = ColourDataState{};
    getColourInfo(t, colourId_, kColourInfoName, sizeof out.name, out.name);
    out.property = colourHasProperty(t, colourId_, kColourRecordedProperty) ? 1 : 0;
    for (int32_t i = 0; i < 2; ++i)
        getColourValue(t, colourId_, i == 0 ? kColourValueFirst : kColourValueSecond, &out.models[i], out.values[i]);
    return true;
}

void ColourDataRecord::write(const ColourDataState& state) {
    ColourTable* t = table();
    if (!t || !colourIdExists(t, colourId_)) return;
    setColourName(t, colourId_, 0, state.name);
    const int32_t kind = colourKind(t, colourId_) == kColourKindMultiInk ? kValueKindMultiInk : kValueKindOther;
    // The second form first, so that the first, which defines the colour, is set last.
    for (int32_t i = 1; i >= 0; --i)
        if (state.models[i]) setColourValue(t, colourId_, i == 0 ? kind : kColourValueSecond, state.models[i], state.values[i]);
    setColourProperty(t, colourId_, kColourRecordedProperty, state.property);
    colourChanged();
}

void ColourDataRecord::setColour(int32_t projectId, int16_t colourId) {
    ColourUndoRecord::setColour(projectId, colourId);
    read(before_);
}

void ColourDataRecord::undoBody(int16_t flag) {
    if (!haveAfter_ && read(after_)) haveAfter_ = true;
    write(before_);
    ColourUndoRecord::undoBody(flag);
}

void ColourDataRecord::redoBody() {
    if (haveAfter_) write(after_);
    ColourUndoRecord::redoBody();
}

// The set record.

bool ColourSetRecord::multiInk() const { return colourKind(table(), colourId_) == kColourKindMultiInk; }

void ColourSetRecord::setColour(int32_t projectId, int16_t colourId) {
    ColourUndoRecord::setColour(projectId, colourId);
    if (ColourTable* t = table()) before_ = colourHasProperty(t, colourId_, kColourRecordedProperty);
}

void ColourSetRecord::undoBody(int16_t flag) {
    if (ColourTable* t = table(); t && !multiInk()) {
        after_ = colourHasProperty(t, colourId_, kColourRecordedProperty);
        setColourProperty(t, colourId_, kColourRecordedProperty, before_);
        colourChanged();
    }
    ColourUndoRecord::undoBody(flag);
}

void ColourSetRecord::redoBody() {
    if (ColourTable* t = table(); t && !multiInk()) {
        setColourProperty(t, colourId_, kColourRecordedProperty, after_);
        colourChanged();
    }
    ColourUndoRecord::redoBody();
}

UndoRecord* makeColourUndoRecord(int16_t kind, int16_t detail) {
    switch (kind) {
        case kColourDataKind: return new ColourDataRecord(kind, detail);
        case kColourSetKind:
        case kColourSetKind2: return new ColourSetRecord(kind, detail);
        default: return nullptr;
    }
}
