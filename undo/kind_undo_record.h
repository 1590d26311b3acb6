// Records that carry an undo kind and run undo and redo in three phases with add-on
// modules told before and between them; the document form makes its document current
// for the phases; the item form remembers the item it is about. Also the lists of what
// a document's views showed before and after a change.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "document/document_index.h"
#include "items/item_key.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "undo/undo_record.h"

class DocumentItems;

// Hooks 664 (will undo) and 665 (will redo), 488 (undo phases) and 489 (redo phases).
constexpr int16_t kHookWillUndo = 664;
constexpr int16_t kHookWillRedo = 665;
constexpr int16_t kHookUndoPhase = 488;
constexpr int16_t kHookRedoPhase = 489;
// item is an object reference; a module sets veto to refuse the undo or redo.
#define UNDO_PHASE_BLOCK_FIELDS(FIELD)    \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(item, 8, uint32_t, swap)        \
    FIELD(kind, 12, int16_t, swap)        \
    FIELD(detail, 14, int16_t, swap)      \
    FIELD(stepDone, 16, uint8_t, keep)    \
    FIELD(veto, 17, uint8_t, keep)        \
    FIELD(fill, 18, uint8_t[6], keep)
GALLEY_RECORD(UndoPhaseBlock, 24, UNDO_PHASE_BLOCK_FIELDS)

// What one layout view of the document showed: the master page (0 for the document's
// pages), the scroll position and, when captured with kCaptureSelection, the selection of
// its current text box's story (start and end -1 without one).
struct ViewState {
    uint32_t view = 0;  // the view's handle: a destroyed view's names no view
    Handle story{};     // the story whose selection was kept, or none
    int16_t spread = 0;
    int32_t selectionStart = -1, selectionEnd = -1;
    int32_t horizontalScroll = 0, verticalScroll = 0;
};

// What the document showed when a change was made: its modified state, the highest item
// id in use at the first capture, and what each of its views showed.
struct ViewStateList {
    DocumentId documentId = 0;  // the owner's document
    int32_t toolState = 0;
    uint16_t measurementWord = 0;
    int32_t itemIdMark = 0;
    uint8_t modifiedState = 0;
    std::vector<ViewState> entries;
};
constexpr int32_t kCaptureSelection = 0x02;
constexpr int32_t kCaptureToolState = 0x10;
constexpr int32_t kCaptureModifiedState = 0x20;
constexpr int32_t kCaptureEverything = 0x0FFFFFFF;
void captureViews(ViewStateList& list, DocumentId owner, bool selectionFlag, int32_t flags);
// Everything of the document's views.
void captureViewsOf(ViewStateList& list, DocumentId owner);
// Each view that still exists shows again the scroll position of its entry and, with
// switchPageSets, its master page (without, a view that shows another page set now keeps
// it and its position); a view that changed is drawn again. Nothing for a document that
// is gone.
void applyViews(const ViewStateList& list, bool switchPageSets);
// Each kept selection goes back on its story, when the story is still there.
void applySelections(const ViewStateList& list);

// Hooks 509 and 510: the items a restore is about to replace and has replaced. ids and
// afterItems are object references to arrays of count entries: the item ids of the
// replaced items and, for each, the item of the same id after the restore (0 for none).
constexpr int16_t kHookItemsWillBeReplaced = 509;
constexpr int16_t kHookItemsReplaced = 510;
#define ITEM_REPLACEMENT_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)    \
    FIELD(count, 8, int32_t, swap)           \
    FIELD(ids, 12, uint32_t, swap)           \
    FIELD(afterItems, 16, uint32_t, swap)
GALLEY_RECORD(ItemReplacementBlock, 20, ITEM_REPLACEMENT_BLOCK_FIELDS)

// Tells modules which items a restore replaces.
class ItemReplacementNotice {
public:
    // Enters each non-null item under its id into the before or the after map.
    void addItems(ItemObject* before, ItemObject* after);
    void notifyBefore() const { notify(kHookItemsWillBeReplaced); }
    void notifyAfter() const { notify(kHookItemsReplaced); }
    void clear();

private:
    void notify(int16_t hook) const;

    std::map<int32_t, ItemObject*> before_;
    std::map<int32_t, ItemObject*> after_;
};

class KindUndoRecord : public UndoRecord {
public:
    KindUndoRecord(int16_t kind, int16_t detail);

    int16_t undoKind() const override { return kind_; }
    void setUndoKind(int16_t kind) override { kind_ = kind; }
    int16_t detail() const { return detail_; }
    // The item the record concerns; null for a document record.
    virtual ItemObject* recordItem() const { return nullptr; }
    // Whether the message at its group's end names recordItem (item records always do).
    virtual bool namesItemAtGroupEnd() const { return false; }
    virtual void beforeUndo(int16_t flag);
    // Runs after beforeUndo, before modules hear of the undo: false when the step cannot
    // be undone (memory ran out), and then nothing changed, the record stays done and
    // modules are told nothing more.
    virtual bool prepareUndo(int16_t flag) { return true; }
    virtual void undoBody(int16_t flag);
    virtual void afterUndo(int16_t flag);
    virtual void beforeRedo();
    // Runs after beforeRedo, before modules hear of the redo: false when the step cannot
    // be redone (memory ran out), and then the record stays undone and modules are told
    // nothing more.
    virtual bool prepareRedo() { return true; }
    virtual void redoBody();
    virtual void afterRedo();
    // The item value that the menu text of an enclosing action uses.
    virtual int32_t itemTextValue() const { return 0; }
    virtual bool sameTarget(const UndoRecord&) const { return false; }

    bool applyUndo(int16_t flag) override;
    bool applyRedo() override;
    bool describe(bool forUndo, std::string& text) const override;

    bool undoing() const { return (phaseFlags_ & kUndoPhaseBit) != 0; }
    bool redoing() const { return (phaseFlags_ & kRedoPhaseBit) != 0; }
    uint8_t stepDone() const { return stepDone_; }
    ViewStateList& beforeViews() { return before_; }
    ViewStateList& afterViews() { return after_; }

    static constexpr int16_t kDetailUndoneBit = 0x4000;

private:
    static constexpr uint8_t kRedoPhaseBit = 0x01;
    static constexpr uint8_t kUndoPhaseBit = 0x02;
    // Hook 664/665; false when a module refuses.
    bool askModules(int16_t hook);
    void tellModules(int16_t hook);

    int16_t kind_;
    int16_t detail_;
    uint8_t phaseFlags_ = 0;
    uint8_t stepDone_ = 0;
    ViewStateList before_;
    ViewStateList after_;
};

// A change of one document: the document is current while the record is undone or redone.
class DocumentKindUndoRecord : public KindUndoRecord {
public:
    DocumentKindUndoRecord(int16_t kind, int16_t detail);

    DocumentIndex recordDocumentIndex() const { return recordIndex_; }
    void beforeUndo(int16_t flag) override;
    void afterUndo(int16_t flag) override;
    void beforeRedo() override;
    void afterRedo() override;
    // The history of the record's document.
    UndoHistory* history() const override;

private:
    void enterDocument();
    void leaveDocument();

    DocumentIndex recordIndex_;
    DocumentIndex savedIndex_ = kNoDocument;
};

// A change of one item (or, without item, of the current document's item set).
class ItemUndoRecord : public DocumentKindUndoRecord {
public:
    ItemUndoRecord(int16_t kind, int16_t detail, ItemObject* item);
    ItemUndoRecord(int16_t kind, int16_t detail, DocumentItems* itemSet);

    ItemObject* recordItem() const override;
    // The views go back to what they showed before the change (undo) or when it was
    // undone (redo).
    void beforeUndo(int16_t flag) override;
    void afterUndo(int16_t flag) override;
    void beforeRedo() override;
    void afterRedo() override;
    // The after reference while an undo runs or when the record is done and no redo
    // runs; else the before reference.
    const ItemKey& activeReference() const;
    const ItemKey& beforeReference() const { return before_; }
    const ItemKey& afterReference() const { return after_; }
    void setBeforeReference(const ItemKey& key) { before_ = key; }
    void setAfterReference(const ItemKey& key) { after_ = key; }
    int32_t itemTextValue() const override { return descriptionId_; }

private:
    ItemKey before_;
    ItemKey after_;
    ItemKey current_;
    DocumentItems* itemSet_ = nullptr;
    int32_t descriptionId_ = -1;
};
