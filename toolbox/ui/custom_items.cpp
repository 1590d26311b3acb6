/*
 * Hands out a definition's reserved areas one at a time: a scan takes the first item of the owner
 * and kind whose claimedBy is still null, and marks it with the caller's object.
 */
#include "toolbox/ui/custom_items.h"

#include "toolbox/types.h"

int32_t ClaimCustomItem(CustomItemDefinition* definition, FourCharCode owner, void* object, int32_t,
                        int16_t kind, int32_t* childIdOut, IntRect* rectOut) {
    if (!definition || !childIdOut || !rectOut) return paramErr;
    for (CustomItem& item : definition->items) {
        if (item.owner != owner || item.kind != kind || item.claimedBy) continue;
        item.claimedBy = object;
        *childIdOut = item.childId;
        *rectOut = item.rect;
        return 0;
    }
    return kNoCustomItemLeft;
}
