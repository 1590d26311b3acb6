// Nested owning lists of polymorphic nodes: the rows of the list and tree controls (item
// lists, shared-content lists, output-settings lists). A list owns its nodes and a node
// may itself be a list, so lists nest into trees. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

class ItemHandleListBase {
public:
    ItemHandleListBase() = default;
    // Takes the node out of its owner list, then destroys its own nodes, first to last.
    virtual ~ItemHandleListBase();
    ItemHandleListBase(const ItemHandleListBase&) = delete;
    ItemHandleListBase& operator=(const ItemHandleListBase&) = delete;

    // A new node equal to this one, with copies of its nodes; the copy has no owner.
    virtual ItemHandleListBase* cloneNode() const;

    uint32_t count = 0;                     // nodes in this list (the head node is not one)
    ItemHandleListBase* next = nullptr;     // the following node of the owner list
    // The preceding node; for the first node of a list, the list's head node.
    ItemHandleListBase* previous = nullptr;
    ItemHandleListBase* owner = nullptr;    // the list holding this one as a node
    ItemHandleListBase* first = nullptr;    // the first node of this list

protected:
    // Appends copies of the other list's nodes to this one.
    void copyNodesFrom(const ItemHandleListBase& other);
};

// Takes the node out of its owner list (a node without owner only loses its links); the
// node keeps its owner link.
void unlinkFromOwner(ItemHandleListBase* node);
// Appends a node (which must have no owner) to the end of the list; the list owns it.
void appendItemHandleNode(ItemHandleListBase& list, ItemHandleListBase* node);
// The last node of the list, or null.
ItemHandleListBase* lastItemHandleNode(const ItemHandleListBase& list);

// What a list is built over: a container whose elements each give one node.
class ItemHandleSource {
public:
    virtual ~ItemHandleSource() = default;
    virtual uint32_t elementCount() const = 0;
    // A new node for the element, owned by the caller; null when none can be made.
    virtual ItemHandleListBase* makeNode(uint32_t index) const = 0;
};

struct OutlineRow;

class ItemHandleList : public ItemHandleListBase {
public:
    // An empty list over no container.
    ItemHandleList() = default;
    // A reference to a row of an outline list control, in no list and owning nothing.
    explicit ItemHandleList(OutlineRow* row) : row(row) {}
    // A node for each element of the container, in order; the container must outlive the
    // list. Elements that give no node are left out.
    explicit ItemHandleList(const ItemHandleSource* source);
    // Over the other list's container, with copies of its nodes.
    ItemHandleList(const ItemHandleList& other);
    ItemHandleListBase* cloneNode() const override { return new ItemHandleList(*this); }

    const ItemHandleSource* source = nullptr;
    // The outline row referred to (the control owns it); null for no row.
    OutlineRow* row = nullptr;
};

std::unique_ptr<ItemHandleList> makeItemHandleList(const ItemHandleSource* source);
