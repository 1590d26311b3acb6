/*
 * Runs the layout lock dialog inside one undo action that the constructor begins and the
 * destructor ends. The constructor turns the document id into a record, which stays null when the
 * id finds none, so later steps test it first. Button state follows the record's lock registry,
 * and Cancel restores the registry at once but leaves discarding the undo action to the
 * destructor.
 */
#include "document/ui/document_lock_pane.h"

#include "document/document_record.h"
#include "document/document_table.h"
#include "modules/hook_bus.h"
#include "toolbox/resources.h"
#include "undo/undo_stack.h"

namespace {

LayoutLockService gLockService;

#pragma pack(push, 1)
struct LockPanesBlock {
    int32_t words[3];
    int32_t documentId;
};
#pragma pack(pop)

}  // namespace

void setLayoutLockService(LayoutLockService service) { gLockService = std::move(service); }

DocumentLockPane::DocumentLockPane(DocumentId id) : DialogPane(kLockDialogId), record_(nullptr) {
    if (documentTableBuilt()) {
        const DocumentIndex index = documentTable().documentIndexOfId(id);
        if (index != kNoDocument && documentTable().isValidDocumentIndex(index))
            record_ = documentTable().documentAtIndex(index);
    }
    // Everything done while the dialog is open is one undo action.
    undoOpened_ = beginUndoAction(kLockUndoKind, 0) == 1 ? 1 : 0;
}

DocumentLockPane::~DocumentLockPane() {
    // The discard comes first, while the action is still open.
    if (discardOnClose_) discardUndo(undoOpened_, false);
    endUndoAction();
}

bool DocumentLockPane::locked() const { return record_ && record_->lockRegistry.isLocked(); }

void DocumentLockPane::followRegistry() { DlgSetItemState(kLockButton, locked() ? kItemDisabled : kItemEnabled); }

int32_t DocumentLockPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        ResourceContextGet(0, 0, &resourceContext_);
        return 1;
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::button);
        DlgDefineItem(2, DlgItemKind::button);
        DlgDefineItem(kLockPaneArea, DlgItemKind::paneArea);
        DlgDefineItem(kLockButton, DlgItemKind::button);
        return 1;
    case kDlgEventSetUp:
        if (record_ && countHookHandlers(kHookLockDialogPanes) > 0) {
            LockPanesBlock block{{0, 0, 3}, record_->documentId};
            callHookHandlers(kHookAllModules, kHookLockDialogPanes, &block, 0, nullptr);
        }
        if (DlgGetPaneCount(kLockPaneArea) > 0) DlgSetPane(kLockPaneArea, 0);
        followRegistry();
        // Taken after the hook call, so a lock that a handler sets there counts as the starting
        // state.
        initialLockState_ = locked() ? 1 : 0;
        return 1;
    case kDlgEventItemHit:
        if (event.item == kLockButton && event.detail == kHitClick && record_ && !locked()) {
            const std::vector<ListenerRegistry*> set{&record_->lockRegistry};
            // Without a service the comma expression locks the registry directly and yields true;
            // a service that answers false leaves the button as it was.
            const bool done = gLockService ? gLockService(set, record_->project)
                                           : (record_->lockRegistry.setLocked(true), true);
            if (done) {
                followRegistry();
                DlgSendCommand(dialog(), 0x28000002, 0, 0);
            }
        }
        return 1;
    case 0x28000002:
        followRegistry();
        return 1;
    case kDlgEventCancel:
        // Opened unlocked (0) and then locked by the button, the two differ, so the registry is
        // set back to unlocked.
        if (record_ && locked() != (initialLockState_ != 0)) record_->lockRegistry.setLocked(initialLockState_ != 0);
        // Only an action that this dialog's own begin call answered with 1 is discarded.
        if (undoOpened_) discardOnClose_ = 1;
        return 1;
    case kDlgEventOk:
    case kDlgEventBeforeSetUp:
        return 1;
    case kDlgEventClose:
        if (resourceContext_) ResourceContextRelease(resourceContext_);
        // Emptied so that a second close event does not release the context again.
        resourceContext_ = Handle();
        return 1;
    default:
        return 0;
    }
}
