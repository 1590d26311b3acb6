// Tagged data of a document, a page or an item: Handles kept by four-character code and
// a 16-bit index. The container owns what it holds.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class TagContainer {
public:
    TagContainer() = default;
    ~TagContainer();
    TagContainer(const TagContainer&) = delete;
    TagContainer& operator=(const TagContainer&) = delete;

    // The Handle kept under the tag (the container's own), or null.
    Handle get(FourCharCode code, int16_t index = 0) const;
    // Keeps the Handle under the tag, disposing of a different one kept there before.
    OSErr set(FourCharCode code, int16_t index, Handle data);
    // Disposes of what the tag holds; resNotFound (-192) when it holds nothing.
    OSErr remove(FourCharCode code, int16_t index = 0);
    bool empty() const { return tags_.empty(); }
    void swap(TagContainer& other) { tags_.swap(other.tags_); }
    // Takes every tag of other, replacing what this holds under the same code and index;
    // other is left empty.
    void takeFrom(TagContainer& other);
    // Every tag with its Handle, by code and index.
    const std::map<std::pair<FourCharCode, int16_t>, Handle>& entries() const { return tags_; }

private:
    std::map<std::pair<FourCharCode, int16_t>, Handle> tags_;
};

class DocumentRecord;

// The document's tag container (none for no document).
TagContainer* TagContainerOfDocument(DocumentRecord* document);
// Whether the container holds a Handle under the code (index 0).
bool TagContainerHas(const TagContainer* container, FourCharCode code);
// A copy of the Handle kept under the code, which the caller owns; null when the container
// holds none or memory ran out.
Handle TagContainerGet(const TagContainer* container, FourCharCode code);
// Keeps a copy of data under the code; the caller keeps data. memFullErr when the copy
// cannot be made, paramErr without a container or data.
OSErr TagContainerSet(TagContainer* container, FourCharCode code, Handle data);

// The coded data blocks of the current document (none current: -50 and no block).
Handle TagListGet(FourCharCode code, int16_t index);
OSErr TagListSet(FourCharCode code, int16_t index, Handle data);
