/*
 * Keeps doubly linked, owning lists whose nodes can be lists themselves, so deleting or copying
 * one works through the tree beneath it. A list with nodes has an uncounted head node in front,
 * reached as first->previous: appending to an empty list creates it and unlinking the last
 * remaining node deletes it. Destruction starts by unlinking, so a node can be deleted directly
 * and its owner's count and links stay right.
 */
#include "items/item_handle_list.h"

#include <memory>

void unlinkFromOwner(ItemHandleListBase* node) {
    if (ItemHandleListBase* list = node->owner) {
        --list->count;
        if (list->first == node) {
            ItemHandleListBase* head = node->previous;
            if (!node->next) {
                if (head) {
                    // The head's destructor runs this same function; with its owner still set it
                    // would lower the count a second time.
                    head->owner = nullptr;
                    delete head;
                }
                list->first = nullptr;
            } else {
                // The head now stands before the following node, which becomes the first.
                if (head) head->next = node->next;
                node->next->previous = head;
                list->first = node->next;
            }
        } else {
            if (node->previous) node->previous->next = node->next;
            if (node->next) node->next->previous = node->previous;
        }
    }
    node->next = nullptr;
    node->previous = nullptr;
}

ItemHandleListBase::~ItemHandleListBase() {
    unlinkFromOwner(this);
    // An empty list has no head either, since the head goes with the last node.
    if (count == 0) return;
    // Nodes lose their owner link first, so that their own destruction leaves this list
    // alone while it is emptied.
    if (first && first->previous) {
        ItemHandleListBase* head = first->previous;
        head->owner = nullptr;
        head->next = nullptr;
        delete head;
        first->previous = nullptr;
    }
    while (count != 0 && first) {
        ItemHandleListBase* node = first;
        first = node->next;
        node->owner = nullptr;
        node->next = nullptr;
        node->previous = nullptr;
        delete node;
        --count;
    }
    count = 0;
    first = nullptr;
}

ItemHandleListBase* lastItemHandleNode(const ItemHandleListBase& list) {
    ItemHandleListBase* node = list.first;
    while (node && node->next) node = node->next;
    return node;
}

void appendItemHandleNode(ItemHandleListBase& list, ItemHandleListBase* node) {
    if (!list.first) {
        // The head node stands before the first node; the list owns it but does not
        // count it.
        auto head = std::make_unique<ItemHandleListBase>();
        head->owner = &list;
        head->next = node;
        node->previous = head.release();
        list.first = node;
    } else {
        // Walks from the first node, so an append takes time in proportion to the list's length.
        ItemHandleListBase* last = lastItemHandleNode(list);
        last->next = node;
        node->previous = last;
    }
    node->next = nullptr;
    node->owner = &list;
    ++list.count;
}

ItemHandleListBase* ItemHandleListBase::cloneNode() const {
    auto copy = std::make_unique<ItemHandleListBase>();
    copy->copyNodesFrom(*this);
    return copy.release();
}

void ItemHandleListBase::copyNodesFrom(const ItemHandleListBase& other) {
    for (const ItemHandleListBase* node = other.first; node; node = node->next) {
        // The virtual call copies a derived node as its own type, along with the nodes nested in
        // it.
        std::unique_ptr<ItemHandleListBase> copy(node->cloneNode());
        appendItemHandleNode(*this, copy.release());
    }
}

ItemHandleList::ItemHandleList(const ItemHandleSource* source) : source(source) {
    if (!source) return;
    const uint32_t n = source->elementCount();
    for (uint32_t i = 0; i < n; ++i) {
        // Skipped elements make count smaller than elementCount(), so a node's position need not
        // be its element's index.
        std::unique_ptr<ItemHandleListBase> node(source->makeNode(i));
        if (node) appendItemHandleNode(*this, node.release());
    }
}

ItemHandleList::ItemHandleList(const ItemHandleList& other)
    : ItemHandleListBase(), source(other.source), row(other.row) {
    copyNodesFrom(other);
}

std::unique_ptr<ItemHandleList> makeItemHandleList(const ItemHandleSource* source) {
    return std::make_unique<ItemHandleList>(source);
}
