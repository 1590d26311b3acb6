// Scoped switches of the current state: the current document and its port
// (`DocumentSwitch`), the program's current item (`CurrentItemSwitch`), the current item of
// the current document's view (`ViewItemSwitch`) and both of the last two
// (`ItemFocusSwitch`). Each puts the previous state back when it ends, also when an
// exception passes; items are remembered by key, so an item deleted inside the scope
// leaves none current.
#pragma once

#include <cstdint>
#include <optional>

#include "document/document_index.h"
#include "items/item_key.h"
#include "toolbox/object_refs.h"

class ItemObject;
class LayoutView;
struct DrawingPort;

// The item a switch gives back when it ends: found again by its key, or (a selection,
// which no key names) by its object reference, which names nothing once it is gone.
struct SwitchedItem {
    ItemKey key;
    ObjectRef selection = 0;
    static SwitchedItem of(const ItemObject* item);
    ItemObject* resolve() const;
};

class DocumentSwitch {
public:
    explicit DocumentSwitch(DocumentIndex index);
    // The document of an id; an id that names no open document leaves none current.
    static DocumentSwitch forId(DocumentId id);
    ~DocumentSwitch();
    DocumentSwitch(const DocumentSwitch&) = delete;
    DocumentSwitch& operator=(const DocumentSwitch&) = delete;

private:
    void enter(DocumentIndex index);

    SwitchedItem savedItem_;
    DrawingPort* savedPort_ = nullptr;
    DocumentIndex savedIndex_ = kNoDocument;
    uint8_t restoreItem_ = 0;
};

class CurrentItemSwitch {
public:
    explicit CurrentItemSwitch(ItemObject* item);
    ~CurrentItemSwitch();
    CurrentItemSwitch(const CurrentItemSwitch&) = delete;
    CurrentItemSwitch& operator=(const CurrentItemSwitch&) = delete;

private:
    SwitchedItem savedItem_;
};

// Requires a current document with a view.
class ViewItemSwitch {
public:
    explicit ViewItemSwitch(ItemObject* item);
    ~ViewItemSwitch();
    ViewItemSwitch(const ViewItemSwitch&) = delete;
    ViewItemSwitch& operator=(const ViewItemSwitch&) = delete;

private:
    SwitchedItem savedItem_;
    const LayoutView* savedView_ = nullptr;  // only compared with the registry's views
};

// The format level of the item's document, made current for the question (the current
// one for an item in no document).
int16_t formatLevelOfItem(const ItemObject* item);

class ItemFocusSwitch {
public:
    explicit ItemFocusSwitch(ItemObject* item);
    ~ItemFocusSwitch();
    ItemFocusSwitch(const ItemFocusSwitch&) = delete;
    ItemFocusSwitch& operator=(const ItemFocusSwitch&) = delete;

private:
    SwitchedItem savedItem_;
    std::optional<ViewItemSwitch> view_;
};
