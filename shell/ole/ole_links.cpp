// The walk over linked boxes and the link container of the Links dialog.
#include "shell/ole/ole_links.h"

#include <cstring>

#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/current_item.h"
#include "items/item_part_stream.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "toolbox/files.h"
#include "undo/undo_stack.h"

namespace {

// Where the walk stands: the spread of the current document and the last box answered.
struct LinkCursor {
    int32_t spread = 0;
    PictureBoxItem* last = nullptr;
} cursor;

// A box whose record is a link (stored: every object is kept passive).
OleObjectRecord* linkRecordOf(PictureBoxItem* box) {
    OleObjectRecord* r = oleRecordOf(box);
    return r && r->kind == kOleLinked ? r : nullptr;
}

}  // namespace

PictureBoxItem* nextLinkedBox(bool restart) {
    DocumentRecord* document = currentDocument();
    if (restart || !document) cursor = LinkCursor{1, nullptr};
    if (!document || !document->spreads) {
        cursor = LinkCursor{};
        return nullptr;
    }
    const int32_t spreads = HandleSize(document->spreads) / int32_t(sizeof(ItemObject*));
    for (; cursor.spread <= spreads; ++cursor.spread) {
        const SpreadRecord* spread = spreadRecordAt(*document, cursor.spread);
        if (!spread) continue;
        bool passed = cursor.last == nullptr;
        for (ItemObject* item : spreadItemsInOrder(*spread)) {
            auto* box = dynamic_cast<PictureBoxItem*>(item);
            if (!passed) {
                passed = box == cursor.last;
                continue;
            }
            if (box && linkRecordOf(box)) {
                cursor.last = box;
                return box;
            }
        }
        cursor.last = nullptr;
    }
    cursor = LinkCursor{};
    return nullptr;
}

HRESULT OleLinkContainer::QueryInterface(OleInterface, void** out) { return answerInterface(this, false, out); }

uint32_t OleLinkContainer::Release() {
    const uint32_t left = --refCount_;
    if (left == 0) delete this;
    return left;
}

HRESULT OleLinkContainer::GetLinkUpdateOptions(PictureBoxItem* link, uint32_t* option) const {
    OleObjectRecord* r = linkRecordOf(link);
    if (!r || !option) return E_FAIL;
    *option = r->updateOption ? r->updateOption : OLEUPDATE_ALWAYS;
    return S_OK;
}

HRESULT OleLinkContainer::SetLinkUpdateOptions(PictureBoxItem* link, uint32_t option) {
    uint32_t old = 0;
    if (HRESULT got = GetLinkUpdateOptions(link, &old); got != S_OK) return got;
    if (!setLinkUpdateOption(*link, option)) return E_FAIL;
    if (option != old)
        if (DocumentRecord* document = documentOfItem(link)) broadcastDocumentChanged(*document);
    return S_OK;
}

HRESULT OleLinkContainer::GetLinkSource(PictureBoxItem* link, std::string* displayName, uint32_t* fileNameLength,
                                        bool* sourceAvailable, bool* selected) const {
    OleObjectRecord* r = linkRecordOf(link);
    if (!r) return E_FAIL;
    if (sourceAvailable) *sourceAvailable = r->sourceAvailable != 0;
    if (selected) *selected = currentItem() == link;
    const char* name = reinterpret_cast<const char*>(r->linkSource);
    const size_t length = strnlen(name, sizeof r->linkSource);
    if (displayName) displayName->assign(name, length);
    if (fileNameLength) *fileNameLength = linkFileNameLength(*link);
    return S_OK;
}

HRESULT OleLinkContainer::SetLinkSource(PictureBoxItem* link, const std::string& displayName, uint32_t fileNameLength,
                                        bool validate) {
    OleObjectRecord* r = linkRecordOf(link);
    if (!r) return E_FAIL;
    r->sourceAvailable = 0;
    if (displayName.size() >= sizeof r->linkSource || fileNameLength > displayName.size()) return E_FAIL;
    // A source is valid when its file part names a file that is there; no server binds it.
    const bool valid = FilePathExists(displayName.substr(0, fileNameLength).c_str());
    if (validate && !valid) return E_FAIL;
    // Kept in the link's stored moniker too: a source the moniker cannot hold is refused.
    if (!setLinkSource(*link, displayName, fileNameLength)) return E_FAIL;
    r->sourceAvailable = valid ? 1 : 0;
    if (DocumentRecord* document = documentOfItem(link)) broadcastDocumentChanged(*document);
    return S_OK;
}

HRESULT OleLinkContainer::UpdateLink(PictureBoxItem* link, bool) {
    // No server runs to bring the source's picture: the stored picture stays.
    return linkRecordOf(link) ? OLE_E_NOTRUNNING : E_FAIL;
}

HRESULT OleLinkContainer::OpenLinkSource(PictureBoxItem* link) { return linkRecordOf(link) ? OLE_E_NOTRUNNING : E_FAIL; }

HRESULT OleLinkContainer::CancelLink(PictureBoxItem* link) {
    recordUndoStep(0, 0, nullptr);
    if (!linkRecordOf(link)) return E_FAIL;
    // The record is disposed only with its last use; a box sharing it keeps it.
    discardItemObject(*link);
    return S_OK;
}

bool linksCommandEnabled() {
    const DocumentRecord* document = currentDocument();
    return document && hasDocumentLinks(document->documentId);
}
