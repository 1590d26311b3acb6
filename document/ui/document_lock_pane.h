// The layout lock dialog: a button that hands the layout to the lock service while it is
// not locked, and a pane area for the panes of add-on modules. Cancel puts back the lock
// state that the layout had when the dialog was set up.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "document/document_index.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/memory.h"

class DocumentRecord;
class ListenerRegistry;
class ProjectObject;

constexpr int16_t kLockDialogId = 571;
// The undo kind of the dialog's action (a layout change).
constexpr int16_t kLockUndoKind = 47;
constexpr int16_t kHookLockDialogPanes = 805;
enum : int16_t { kLockPaneArea = 3, kLockButton = 4 };

// The lock service: locks the registries for the project; answers whether it did.
using LayoutLockService = std::function<bool(const std::vector<ListenerRegistry*>&, ProjectObject*)>;
void setLayoutLockService(LayoutLockService service);  // null: lock them at once

class DocumentLockPane : public DialogPane {
public:
    explicit DocumentLockPane(DocumentId id);
    ~DocumentLockPane() override;
    int32_t handleEvent(DialogEvent& event) override;
    DocumentRecord* record() const { return record_; }
    bool discardOnClose() const { return discardOnClose_ != 0; }

private:
    bool locked() const;
    void followRegistry();

    int32_t reserved_ = 0;
    DocumentRecord* record_;
    uint8_t initialLockState_ = 0;
    uint8_t undoOpened_ = 0;
    uint8_t discardOnClose_ = 0;
    Handle resourceContext_;
};
