#include "shared/shared_picture_contents.h"

#include <cstring>
#include <map>

#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "toolbox/memory.h"

namespace {

struct Held {
    uint32_t key;
    int32_t holders;
    std::weak_ptr<PictureContent> content;
};

std::map<const PictureContent*, Held>& held() {
    static std::map<const PictureContent*, Held> table;
    return table;
}
uint32_t gNextKey = 1;

}  // namespace

void holdPictureContent(const std::shared_ptr<PictureContent>& content) {
    if (!content) return;
    auto [it, added] = held().try_emplace(content.get(), Held{0, 0, content});
    if (added) it->second.key = gNextKey++;
    ++it->second.holders;
}

void releasePictureContent(const PictureContent* content) {
    auto it = held().find(content);
    if (it == held().end()) return;
    if (--it->second.holders <= 0) held().erase(it);
}

uint32_t pictureContentKey(const PictureContent* content) {
    auto it = held().find(content);
    return it == held().end() ? 0 : it->second.key;
}

std::shared_ptr<PictureContent> findPictureContent(uint32_t key) {
    if (key == 0) return nullptr;
    for (auto& [content, h] : held())
        if (h.key == key) return h.content.lock();
    return nullptr;
}

// The same picture data: one file record of the picture, or, for a picture that no file
// record names, the same bytes.
bool samePictureData(const PictureContent& a, const PictureContent& b) {
    if (&a == &b) return true;
    if (const PictureFileRecord* record = a.fileRecord()) return record == b.fileRecord();
    if (b.fileRecord() || !a.data || !b.data) return false;
    if (a.data == b.data) return true;
    const int32_t size = HandleSize(a.data);
    return size == HandleSize(b.data) && std::memcmp(*a.data, *b.data, static_cast<size_t>(size)) == 0;
}

std::unique_ptr<PictureContent> copyPictureContent(const PictureContent& content) {
    return duplicatePictureContent(content);
}
