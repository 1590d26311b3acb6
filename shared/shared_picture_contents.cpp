#include "shared/shared_picture_contents.h"

#include <map>

#include "items/picture_content.h"

namespace {

struct Held {
    uint32_t key;
    int32_t holders;
};

std::map<const PictureContent*, Held>& held() {
    static std::map<const PictureContent*, Held> table;
    return table;
}
uint32_t gNextKey = 1;

}  // namespace

void holdPictureContent(PictureContent* content) {
    if (!content) return;
    auto [it, added] = held().try_emplace(content, Held{0, 0});
    if (added) it->second.key = gNextKey++;
    ++it->second.holders;
}

void releasePictureContent(PictureContent* content) {
    auto it = held().find(content);
    if (it == held().end()) return;
    if (--it->second.holders <= 0) held().erase(it);
}

uint32_t pictureContentKey(const PictureContent* content) {
    auto it = held().find(content);
    return it == held().end() ? 0 : it->second.key;
}

PictureContent* findPictureContent(uint32_t key) {
    if (key == 0) return nullptr;
    for (auto& [content, h] : held())
        if (h.key == key) return const_cast<PictureContent*>(content);
    return nullptr;
}

bool samePictureData(const PictureContent& a, const PictureContent& b) {
    if (&a == &b) return true;
    return a.data && a.data == b.data;
}

std::unique_ptr<PictureContent> copyPictureContent(const PictureContent& content) {
    auto copy = std::make_unique<PictureContent>(content.pictureRegistry, content.sourceValue);
    copy->copySettingsFrom(content);
    return copy;
}
