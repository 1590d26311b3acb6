// The controls beside the list of a resource dialog (the colours dialog, the dashes and
// stripes editor): which of them are enabled for the rows selected. Edit and duplicate
// need exactly one row, delete at least one row that may go; a locked row forbids
// deleting, a full list duplicating, and a read-only list everything that changes it.
// Each dialog derives its editor and answers its questions about its rows.
#pragma once

#include <cstdint>

#include "resources/root_classes.h"

class ResourceListEditor : public RootObject {
public:
    ResourceListEditor(int16_t listItem, const int16_t (&controls)[6], int32_t maxCount);

    // The state an item takes at the next update (2 disabled, 4 enabled).
    void setControlState(int16_t item, int32_t state);
    // Recomputes the states from the selection of the list and sets every recorded state
    // of the current dialog, in item order.
    void updateControlStates();

    // The derived class's last word on the states, after the editor's own rules.
    virtual void adjustStates() {}
    virtual bool isReadOnly() { return false; }
    virtual int32_t count() = 0;
    // Whether the row's resource is locked; cannotDelete becomes non-zero when the row's
    // resource may not be deleted.
    virtual bool rowLocked(int32_t row, uint8_t& cannotDelete) = 0;
    virtual bool rowEditable(int32_t row) { return true; }

    int16_t listItem;
    int16_t control1, editItem, duplicateItem, deleteItem, control5, control6;
    int32_t maxCount;
    IntKeyMap states;
};
