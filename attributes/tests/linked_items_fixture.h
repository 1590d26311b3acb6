// The fixture of the handler-set tests: a record-group and a text-box-group dispatcher,
// the items that reach them through their owners, and helpers that make members and
// attribute maps.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "attributes/attribute_dispatcher.h"
#include "attributes/attribute_framework_error.h"
#include "attributes/attribute_registry.h"
#include "attributes/tests/attribute_test_support.h"
#include "items/document_items.h"
#include "items/text_box_item.h"


// A document's items whose attribute service is the record-group dispatcher.
struct LinkedItems : DocumentItems {
    explicit LinkedItems(AttributeDispatcher* dispatcher) : DocumentItems(nullptr, nullptr, 0), dispatcher(dispatcher) {}
    void* attributeService() const override { return dispatcher; }
    AttributeDispatcher* dispatcher;
};

// The owner of the boxes' text: finds the boxes through the items and offers the
// text-box-group dispatcher.
struct TextOwner : ItemOwner {
    TextOwner(const DocumentItems& items, AttributeDispatcher* dispatcher) : items(items), dispatcher(dispatcher) {}
    ItemObject* itemOfId(int32_t id) const override { return items.itemById(id); }
    void* attributeService() const override { return dispatcher; }
    const DocumentItems& items;
    AttributeDispatcher* dispatcher;
};

inline AttributeKindBits bitsOf(std::initializer_list<int32_t> bits) {
    AttributeKindBits out;
    for (int32_t b : bits) out.set(b);
    return out;
}

inline int32_t membershipCode(const std::function<void()>& run) {
    try {
        run();
    } catch (const ApiError& e) {
        return e.code();
    }
    return 0;
}

// Two dispatchers, the items that reach them, and a few members. The items go before
// the dispatchers, as a closing document takes its items down before its model.
class LinkedItemsTest : public ::testing::Test {
protected:
    AttributeDispatcher records{attributeRegistry().recordAttributePrototypes};
    AttributeDispatcher boxes{attributeRegistry().textBoxAttributePrototypes};
    LinkedItems items{&records};
    TextOwner text{items, &boxes};
    std::vector<std::unique_ptr<ItemObject>> owned;

    ItemObject* newItem() {
        owned.push_back(std::make_unique<ItemObject>(kItemPlain, 0));
        items.registerItem(owned.back().get());
        return owned.back().get();
    }
    TextBoxItem* newBox() {
        auto* box = new TextBoxItem(0);
        owned.emplace_back(box);
        items.registerItem(box);
        box->textOwner = &text;
        return box;
    }
    // A map of the entries given, registered in the dispatcher under a new id.
    int32_t mapWith(AttributeDispatcher& d, std::initializer_list<const ValueKindBase*> entries) {
        AttributeMap map;
        for (const ValueKindBase* e : entries) map.addClone(*e);
        return d.attributeMaps.registerAttributeMap(map);
    }
    void TearDown() override { owned.clear(); }
};

