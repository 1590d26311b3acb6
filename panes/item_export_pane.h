// The item export pane of the item palette (layout 15, dialog 616): the current item's
// export name, description, shared text (its folder name) and export format, with the
// option panes that modules add for their formats. The output-name editor does the
// reading and writing; the pane decides the item states, reacts to the dialog's events
// and stores the record with undo. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "panes/item_property_pane.h"
#include "panes/output_name_pane.h"

constexpr int16_t kItemExportPaneDialogId = 616;
enum : int16_t {
    kExportNameLabel = 1, kExportName = 2, kExportDescriptionLabel = 3, kExportDescription = 4,
    kExportSharedLabel = 5, kExportShared = 6, kExportFormatList = 8, kExportOptionHolder = 9,
};
// The format list's own rows before the registered formats: a heading that set-up takes
// away, and the two built-in choices (hook 399 says which stay).
constexpr int32_t kFixedFormatRows = 3;

// Whether the item has an output-name record of its own to edit (0: text and picture
// boxes, lines, and selection groups, whose members are edited), or none (1); second is 0.
void itemExportState(const ItemObject* item, int16_t* state, int16_t* second);

class ItemExportPane final : public ItemPropertySubPane, public OutputNamePane {
public:
    ItemExportPane();
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;
    void commit() override;
    void choosePaneFormat(int32_t mode, uint32_t* moduleId, bool select, ItemObject* item, int16_t exportState,
                          int16_t list, int16_t holder, int32_t* listState, int32_t* holderState) override;
    void chosenRowAndFolder(int32_t* row, std::string* folder) override;
    // Stores the edited record into the items, as one undo step.
    void storeExportRecord();

    uint8_t busy = 0;
    uint8_t changed = 0;

private:
    int32_t setUp();
    // The states and texts that set-up and refresh share.
    void commonSteps(int16_t exportState);
    int32_t itemHit(int16_t item, int32_t detail);
    int32_t states_[kExportOptionHolder + 1] = {};
};
