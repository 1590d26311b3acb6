#include "pictures/content/colour_definition_tags.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "colour/colour_table_queries.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/object_refs.h"

std::vector<uint8_t> colourDefinitionBytes(int16_t colourId, Fixed shade) {
    // A colour of the document's list is defined by its name (unique in a list); one the
    // list lacks by its id. The shade follows, in the writer's order.
    std::vector<uint8_t> out;
    ColourListExchange* list = colourListOf(currentColourTable());
    ColourResource* entry = list ? list->colourById(colourId) : nullptr;
    if (entry) {
        // The whole name where it fits the block beside the shade; a longer one (up to 255
        // characters) keeps its start and a 64-bit digest of all of it, so that names
        // differing only at their end still define different colours.
        const std::string name = entry->name();
        constexpr size_t kWholeName = kByteBlockMax - 1 - 4, kDigestBytes = 8;
        if (name.size() <= kWholeName) {
            out.push_back('N');
            out.insert(out.end(), name.begin(), name.end());
        } else {
            out.push_back('H');
            out.insert(out.end(), name.begin(), name.begin() + (kWholeName - kDigestBytes));
            uint64_t digest = 0xCBF29CE484222325ull;
            for (const char c : name) digest = (digest ^ uint8_t(c)) * 0x100000001B3ull;
            for (int shift = 56; shift >= 0; shift -= 8) out.push_back(uint8_t(digest >> shift));
        }
    } else {
        out.push_back('I');
        out.push_back(uint8_t(uint16_t(colourId) >> 8));
        out.push_back(uint8_t(colourId));
    }
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(uint32_t(shade) >> shift));
    return out;
}

void ByteBlock::setFromColour(int16_t colourId, Fixed shade) { bytes_ = colourDefinitionBytes(colourId, shade); }

Handle ByteBlock::toTagValue() const {
    Handle h = HandleNewClear(int32_t(bytes_.size()) + 1);
    if (!h) return nullptr;
    (*h)[0] = char(length());
    if (!bytes_.empty()) std::memcpy(*h + 1, bytes_.data(), bytes_.size());
    return h;
}

void ByteBlock::fromTagValue(Handle value) {
    bytes_.clear();
    const int32_t size = value ? HandleSize(value) : 0;
    if (size < 1) return;
    const int32_t length = std::min<int32_t>(uint8_t((*value)[0]), size - 1);
    bytes_.assign(reinterpret_cast<uint8_t*>(*value) + 1, reinterpret_cast<uint8_t*>(*value) + 1 + length);
}

bool contentHasTag(const PictureContent& content, FourCharCode tag) { return content.contentTags.get(tag) != nullptr; }

namespace {

ByteBlock definitionFromIds(const PictureContent& content, bool pictureColour) {
    if (pictureColour || content.backgroundColour.colourId == kBackgroundIsPictureColour)
        return ByteBlock(content.colourSub.colour, content.colourSub.shade);
    return ByteBlock(content.backgroundColour.colourId, content.backgroundColour.shade);
}

}  // namespace

ByteBlock colourDefinitionOfContent(const PictureContent& content, bool pictureColour) {
    if (Handle stored = content.contentTags.get(pictureColour ? kPictureColourTag : kBackgroundColourTag)) {
        ByteBlock block;
        block.fromTagValue(stored);
        return block;
    }
    return definitionFromIds(content, pictureColour);
}

void storeColourDefinition(PictureContent& content, bool pictureColour) {
    Handle value = definitionFromIds(content, pictureColour).toTagValue();
    if (!value) return;
    // The container keeps the handle; on a refusal it stays ours.
    if (content.contentTags.set(pictureColour ? kPictureColourTag : kBackgroundColourTag, 0, value) != noErr)
        HandleDisposeClear(&value);
}

void removeColourDefinitions(PictureContent& content) {
    content.contentTags.remove(kPictureColourTag);
    content.contentTags.remove(kBackgroundColourTag);
}

int32_t compareColourDefinitions(void* block) {
    auto* b = static_cast<ColourDefinitionHookBlock*>(block);
    if (!b || !b->same) return 0;
    const auto* first = ObjectFromRefAs<const PictureContent>(b->content);
    const auto* second = ObjectFromRefAs<const PictureContent>(b->candidate);
    if (!first || !second) return 0;
    if (!first->hasColourAdjustment() || !second->hasColourAdjustment()) return 0;
    // The background blocks are built only when the picture colours agree.
    bool same = colourDefinitionOfContent(*first, true) == colourDefinitionOfContent(*second, true);
    same = same && colourDefinitionOfContent(*first, false) == colourDefinitionOfContent(*second, false);
    b->same = same ? 1 : 0;
    return 0;
}

int32_t registerColourDefinitionHook() {
    return registerCodeHandler(
        kProgramOwnerCode, kHookSameColourDefinitions, [](void* block, void*) { return compareColourDefinitions(block); },
        kHookModeInTurn, kHookPriorityProgram, nullptr, nullptr);
}
