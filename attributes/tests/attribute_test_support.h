// Helpers of the attribute tests: streams cut to the bytes written, and items with a
// listener that keeps the value each setter was given.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "attributes/attribute.h"
#include "fileformat/handle_stream.h"

// Writes with fill, then answers a stream over exactly the bytes written.
template <class Fill>
std::unique_ptr<HandleStream> writtenStream(Fill fill) {
    HandleStream out(0, 64);
    fill(out);
    return std::make_unique<HandleStream>(out.fitHandleToData(), true);
}

// Keeps the bytes of the last value its field was set to.
struct ValueListener : ItemListener {
    size_t width = 0;
    std::vector<uint8_t> seen;
    void itemFieldChanged(ItemChangeGroup*, ItemObject*, const void* value) override {
        if (value) seen.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + width);
    }
};

inline void lockEverything(ItemObject& item) {
    for (ItemLock* lock : {&item.moveLock, &item.resizeLock, &item.deleteLock, &item.editLock})
        lock->registry.setLocked(true);
}

// The item's full stored form, to see that a revert restores every byte.
inline std::vector<uint8_t> storedBytes(const ItemObject& item) {
    std::vector<uint8_t> bytes(item.storedFormSize(ItemForm::full));
    item.writeStoredForm(ItemForm::full, bytes.data(), bytes.size());
    return bytes;
}

// A value of the kind holding small amounts (3, or {3, 4}), as the field type's bytes.
inline AttributeValue* smallValue(ValueKind kind) {
    AttributeValue* value = makeAttributeValue(kind);
    if (!value) return nullptr;
    auto stream = writtenStream([&](HandleStream& s) {
        if (valueKindRow(kind).form == ValueForm::pair) s.write(int32_t{4}).write(int32_t{3});
        else if (valueKindRow(kind).width == 1) s.write(uint8_t{3});
        else if (valueKindRow(kind).width == 2) s.write(int16_t{3});
        else s.write(int32_t{3});
    });
    value->read(*stream);
    return value;
}
