#include "modules/outside_entries.h"

#include <array>
#include <utility>

#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

struct SlotRun {
    uint16_t first, last;
};

constexpr SlotRun kNeverWritten[] = {
    {27, 28}, {43, 43}, {55, 55}, {90, 90}, {314, 318}, {321, 324}, {481, 481}, {551, 552},
    {572, 573}, {597, 597}, {609, 610}, {624, 627}, {644, 644}, {694, 695}, {701, 702}, {720, 725},
    {728, 730}, {940, 943}, {1052, 1055}, {1057, 1057}, {1204, 1204}, {1208, 1211}, {1223, 1223}, {1236, 1236},
    {1252, 1252}, {1341, 1347}, {1350, 1357}, {1401, 1401}, {1497, 1497}, {1583, 1584}, {1596, 1602}, {1605, 1606},
    {1612, 1613}, {1629, 1629}, {1697, 1697}, {1718, 1718}, {2080, 2084}, {2101, 2102}, {2391, 2392}, {2551, 2551},
    {2599, 2599}, {2658, 2659}, {2691, 2692}, {2711, 2712}, {2782, 2783}, {2785, 2785}, {2848, 2848}, {2855, 2858},
    {2872, 2876}, {2883, 2883}, {2923, 2923}, {2944, 2944}, {3027, 3027}, {3062, 3063}, {3066, 3066}, {3070, 3071},
    {3095, 3096}, {3120, 3120}, {3192, 3192}, {3213, 3214}, {3224, 3224}, {3226, 3226}, {3243, 3243}, {3390, 3393},
    {3465, 3465}, {3493, 3493}, {3530, 3531}, {3588, 3588}, {3608, 3608}, {3662, 3662}, {3672, 3673}, {3845, 3850},
    {3858, 3864}, {4037, 4045}, {4080, 4080}, {4108, 4110}, {4121, 4129}, {4140, 4141}, {4146, 4148}, {4214, 4214},
    {4312, 4312}, {4323, 4324}, {4341, 4341},
};

constexpr SlotRun kFilledAtFillTime[] = {
    {531, 531}, {2096, 2098}, {2111, 2114}, {2120, 2125}, {2128, 2129}, {2131, 2133}, {2135, 2138}, {2802, 2802},
};

bool inRuns(const SlotRun* runs, size_t count, uint16_t slot) {
    for (size_t i = 0; i < count; ++i)
        if (slot >= runs[i].first && slot <= runs[i].last) return true;
    return false;
}

template <uint16_t Slot>
int32_t outsideEntry() {
    ApiCall call;
    return call.fail(kApiStorageFailure, Slot);
}

template <size_t... Slots>
constexpr std::array<int32_t (*)(), sizeof...(Slots)> outsideTable(std::index_sequence<Slots...>) {
    return {&outsideEntry<static_cast<uint16_t>(Slots)>...};
}

constexpr auto kOutsideEntries = outsideTable(std::make_index_sequence<kModuleCallbackSlotCount>{});

}  // namespace

bool slotIsNeverWritten(uint16_t slot) { return inRuns(kNeverWritten, std::size(kNeverWritten), slot); }

bool slotIsFilledAtFillTime(uint16_t slot) {
    return inRuns(kFilledAtFillTime, std::size(kFilledAtFillTime), slot);
}

const void* outsideEntryOf(uint16_t slot) {
    if (slot >= kModuleCallbackSlotCount) return nullptr;
    return reinterpret_cast<const void*>(kOutsideEntries[slot]);
}

const void* moduleDataServiceValue(int32_t key) {
    const int32_t slot = key - 128;
    return slot >= 0 && slot < kModuleCallbackSlotCount ? outsideEntryOf(static_cast<uint16_t>(slot)) : nullptr;
}

void fillOutsideEntries(ModuleCallbackTable* table) {
    if (!table) return;
    for (uint16_t slot = 0; slot < kModuleCallbackSlotCount; ++slot) {
        if (slotIsNeverWritten(slot)) continue;
        const void* entry = slotIsFilledAtFillTime(slot) ? moduleDataServiceValue(slot + 128) : outsideEntryOf(slot);
        table->slots[slot] = ObjectRefOf(entry);
    }
}
