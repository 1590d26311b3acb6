// Custom items of a window definition: areas that the definition reserves for an owner
// named by a four-character code, who fills them with child windows of its own. An owner
// claims its items one at a time, in the definition's order. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

struct CustomItem {
    FourCharCode owner = 0;
    int16_t kind = 0;
    IntRect rect{};
    int32_t childId = 0;
    void* claimedBy = nullptr;  // the owner's object that holds it
};

struct CustomItemDefinition {
    std::vector<CustomItem> items;
};

// What ClaimCustomItem answers when no unclaimed item of the owner and kind is left.
constexpr int32_t kNoCustomItemLeft = 1;

// Claims the next unclaimed item of the owner and kind for the object: 0 with its child
// identifier and rectangle, or kNoCustomItemLeft (-50 without a definition or outputs).
int32_t ClaimCustomItem(CustomItemDefinition* definition, FourCharCode owner, void* object, int32_t flag,
                        int16_t kind, int32_t* childIdOut, IntRect* rectOut);
