/*
 * Keeps Handles in a map and disposes of them when they are replaced, removed or still held at
 * destruction. The member functions and the TagList functions pass the container's own Handles,
 * while TagContainerGet and TagContainerSet duplicate them, so the caller's Handle and the kept
 * one stay separate. The TagList functions look up the current document at each call.
 */
#include "document/tag_container.h"

#include "document/current_document.h"
#include "document/document_record.h"

namespace {
constexpr OSErr kTagNotFound = -192;
}

TagContainer::~TagContainer() {
    for (auto& [key, data] : tags_) HandleDispose(data);
}

Handle TagContainer::get(FourCharCode code, int16_t index) const {
    auto it = tags_.find({code, index});
    return it == tags_.end() ? nullptr : it->second;
}

OSErr TagContainer::set(FourCharCode code, int16_t index, Handle data) {
    if (!data) return paramErr;
    // Looking up a new tag creates a null slot, so the null test has to come first; a refused call
    // would otherwise leave an empty entry.
    Handle& slot = tags_[{code, index}];
    if (slot && slot != data) HandleDispose(slot);
    slot = data;
    return noErr;
}

void TagContainer::takeFrom(TagContainer& other) {
    for (auto& [key, data] : other.tags_) set(key.first, key.second, data);
    // The Handles now belong to this container. Clearing without disposing keeps other's
    // destructor from freeing them too.
    other.tags_.clear();
}

OSErr TagContainer::remove(FourCharCode code, int16_t index) {
    auto it = tags_.find({code, index});
    if (it == tags_.end()) return kTagNotFound;
    HandleDispose(it->second);
    tags_.erase(it);
    return noErr;
}

Handle TagListGet(FourCharCode code, int16_t index) {
    DocumentRecord* record = currentDocument();
    return record ? record->tagList.get(code, index) : nullptr;
}

OSErr TagListSet(FourCharCode code, int16_t index, Handle data) {
    DocumentRecord* record = currentDocument();
    if (!record) return paramErr;
    return record->tagList.set(code, index, data);
}

TagContainer* TagContainerOfDocument(DocumentRecord* document) { return document ? &document->tagList : nullptr; }

bool TagContainerHas(const TagContainer* container, FourCharCode code) {
    return container && container->get(code) != nullptr;
}

Handle TagContainerGet(const TagContainer* container, FourCharCode code) {
    Handle copy = nullptr;
    if (!TagContainerHas(container, code) || HandleDuplicateInto(container->get(code), &copy) != noErr) return nullptr;
    return copy;
}

OSErr TagContainerSet(TagContainer* container, FourCharCode code, Handle data) {
    if (!container || !data) return paramErr;
    Handle copy = nullptr;
    if (const OSErr err = HandleDuplicateInto(data, &copy); err != noErr) return err;
    const OSErr err = container->set(code, 0, copy);
    // The copy has no owner when set refuses it.
    if (err != noErr) HandleDispose(copy);
    return err;
}
