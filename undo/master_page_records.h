// The record of a master page deletion: it keeps a copy of the master spread's page table,
// snapshots of the master items and, for every page that used the master page, the page's
// element table and snapshots of the page items copied from the master items; undo puts
// the master page back at its former place with all of them, redo deletes it again. Also
// the master page services it stands on. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/memory.h"
#include "undo/item_snapshot.h"
#include "undo/undo_kinds.h"

class DocumentRecord;
class ItemObject;
class SpreadRecord;

constexpr int16_t kMasterPageDeleteKind = 36;

// Master page m is the master spread of number m (master spreads come first in the
// spread table and hold one master page each).

// The page item of a document page copied from the master item of that number; null for
// none. The two trailing words (2, 1) are the callers' selectors and are not otherwise read.
ItemObject* FindMasterItemCopy(SpreadRecord* pageSpread, int16_t masterItemNumber, int32_t page,
                               int16_t selector, int16_t flag);
// Moves master page `from` to place `to` (both 1-based); the pages keep the master pages
// they use under their new numbers. 0, or -50 for a number outside the master pages.
int32_t moveMasterPage(int32_t documentId, int16_t from, int16_t to);
// Deletes master page m with its items: the pages that used it lose the items copied
// from it and use the replacement (0: none; a number below m); the pages of higher master
// pages follow their renumbering, and the user masters listed after it move up one place
// in the master list. 0, or -50 for a number outside the master pages.
int32_t deleteMasterPage(DocumentRecord& document, int16_t master, int16_t flag, int16_t replacement = 0);
// The document's views that show master page m go back to their pages, without the check
// of items crossing its pages: the master is going away and no view may keep it.
void leaveMasterInViews(const DocumentRecord& document, int32_t master);
// The document's views that show master page `from` or a later one move `delta` places:
// they keep showing the same master as master pages come and go before it.
void shiftMasterInViews(const DocumentRecord& document, int32_t from, int32_t delta);
// The master that pages of a deleted master spread fall back to: the blank template of
// its width (1 one page, 2 facing) for a user master (3 and up), none for a template.
int16_t masterReplacementOf(const DocumentRecord& document, int16_t master);
// Snapshots of the spread's top-level items in list order, each owner block captured
// with its first item; what puts a master spread's items back after it was deleted.
void snapshotSpreadItems(SpreadRecord& spread, std::vector<std::unique_ptr<SpreadItemSnapshot>>& out);
// Snapshots of the items (top-level ones), owner blocks taken once, with the first item of each.
void snapshotItems(const std::vector<ItemObject*>& items, std::vector<std::unique_ptr<SpreadItemSnapshot>>& out);
// Copies of a page table whose entries own their element tables and chunk handles.
Handle copyPageTable(Handle table);
void disposePageTableCopy(Handle& table);

// A page that used the deleted master page.
struct MasterPageUse {
    MasterPageUse() = default;
    ~MasterPageUse();
    MasterPageUse(const MasterPageUse&) = delete;
    MasterPageUse& operator=(const MasterPageUse&) = delete;

    int32_t page = 0;
    Handle elements;  // a private copy of the page entry's element table
    std::vector<std::unique_ptr<SpreadItemSnapshot>> items;
};

class MasterPageDeleteRecord : public ListRecord {
public:
    MasterPageDeleteRecord(int16_t kind, int16_t detail);
    ~MasterPageDeleteRecord() override;

    // False when the master's page table or name could not be copied: the record could not
    // bring the master back.
    bool captureMasterPage(const int16_t& number);
    void undoBody(int16_t flag) override;
    void redoBody() override;

    size_t masterItemCount() const { return masterItems_.size(); }
    size_t pageUseCount() const { return pages_.size(); }

private:
    int32_t documentId_;
    int16_t masterPage_ = 0;
    int16_t position_ = 0;
    int16_t replacement_ = 0;
    Handle pageTable_;
    Handle name_;  // the spread's text: a user master's name
    std::vector<std::unique_ptr<SpreadItemSnapshot>> masterItems_;
    std::vector<std::unique_ptr<MasterPageUse>> pages_;
};

// Deletes the master page of the current layout as one undoable step.
int32_t deleteMasterPageWithUndo(int16_t master);
