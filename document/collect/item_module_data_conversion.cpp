#include "document/collect/item_module_data_conversion.h"

#include <cstring>

#include "fileformat/handle_guard.h"
#include "items/item_module_hooks.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/text_box_item.h"
#include "items/output_names.h"
#include "modules/hook_bus.h"
#include "toolbox/memory.h"

namespace {

struct ConverterEntry {
    int16_t moduleId;
    bool drops;
    bool converts;
};

std::map<uint32_t, ConverterEntry>& moduleDataConverters() {
    static std::map<uint32_t, ConverterEntry> table;
    return table;
}

// The module's hook-529 handlers convert a copy of the record; what they leave is kept.
std::optional<std::vector<uint8_t>> convertThroughModule(const ConverterEntry& entry, uint32_t owner,
                                                         const std::vector<uint8_t>& bytes, uint8_t targetLetter) {
    HandleGuard copy(HandleNew(static_cast<int32_t>(bytes.size())));
    if (!copy.h) return std::nullopt;
    if (!bytes.empty()) std::memcpy(*copy.h, bytes.data(), bytes.size());
    TaggedBlockConversion block{};
    block.versionLetter = targetLetter;
    block.block = copy.h;
    block.code = owner;
    callHookHandlers(entry.moduleId, kHookTaggedBlockConversion, &block, 0, nullptr);
    // A handler may replace the block or dispose of it and clear it.
    copy.h = block.block;
    if (!copy.h) return std::nullopt;
    return std::vector<uint8_t>(*copy.h, *copy.h + HandleSize(copy.h));
}

// The fields of a block record as files from 'D' on keep it, and the 24 bytes of the
// record as a 'C' file keeps it.
constexpr int32_t kBlockRecordSizeD = 0x1C;
constexpr int32_t kBlockRecordSizeC = 24;
constexpr int16_t kNoBlockValue = -3;

template <class T>
T fieldAt(const uint8_t* bytes, int32_t offset) {
    T v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}
template <class T>
void putAt(uint8_t* bytes, int32_t offset, T v) {
    std::memcpy(bytes + offset, &v, sizeof v);
}

}  // namespace

int32_t convertModuleBlockForC(void* conversion) {
    auto* c = static_cast<TaggedBlockConversion*>(conversion);
    if (!c || c->code != kBlockRecordCode || !c->block || c->versionLetter != 'C') return 0;
    // A record too short for the fields of the newer form is not one of them: it goes as
    // it is.
    if (HandleSize(c->block) < kBlockRecordSizeD) return 0;
    const uint8_t* from = reinterpret_cast<const uint8_t*>(*c->block);
    uint8_t to[kBlockRecordSizeC] = {};
    putAt(to, 0x00, fieldAt<int32_t>(from, 0x00));
    putAt(to, 0x04, fieldAt<int16_t>(from, 0x04));
    putAt(to, 0x06, fieldAt<int16_t>(from, 0x06));
    putAt(to, 0x08, fieldAt<int16_t>(from, 0x08));
    const int16_t value = fieldAt<int16_t>(from, 0x1A);
    putAt(to, 0x0A, static_cast<int16_t>(value == kNoBlockValue ? 0 : value));
    putAt(to, 0x0C, fieldAt<int32_t>(from, 0x12));
    putAt(to, 0x10, fieldAt<int32_t>(from, 0x0A));
    putAt(to, 0x14, fieldAt<int32_t>(from, 0x0E));
    if (HandleResize(c->block, kBlockRecordSizeC) != noErr) {
        HandleDisposeClear(&c->block);
        return 0;
    }
    std::memcpy(*c->block, to, sizeof to);
    return 0;
}

int32_t registerModuleBlockConverter() {
    registerModuleDataConverter(0, kBlockRecordCode, false, true);
    return registerHookHandler(kHookTaggedBlockConversion, convertModuleBlockForC, kTaggedBlockConverterMode,
                               kTaggedBlockConverterPriority, nullptr);
}

void registerModuleDataConverter(int16_t moduleId, uint32_t owner, bool drops, bool converts) {
    moduleDataConverters()[owner] = {moduleId, drops, converts};
}

void clearModuleDataConverters() { moduleDataConverters().clear(); }

std::optional<std::vector<uint8_t>> convertModuleRecord(uint32_t owner, const std::vector<uint8_t>& bytes,
                                                        uint8_t targetLetter) {
    if (targetLetter >= 'D') return bytes;
    const auto found = moduleDataConverters().find(owner);
    if (found == moduleDataConverters().end()) return bytes;
    if (found->second.converts) return convertThroughModule(found->second, owner, bytes, targetLetter);
    if (found->second.drops) return std::nullopt;
    return bytes;
}

ItemModuleData convertItemModuleData(const ItemObject& item, uint8_t targetLetter) {
    if (targetLetter >= 'D') return item.moduleData;
    ItemModuleData records = item.moduleData;
    // Older files keep the item's property indexes as records of their own, which their
    // readers give to modules as byte settings; items of groups and groups keep none.
    if (item.kind != kItemGroup && !isInConstrainedGroup(&item)) {
        auto indexRecord = [](int16_t index) {
            std::vector<uint8_t> bytes(sizeof index);
            std::memcpy(bytes.data(), &index, sizeof index);
            return bytes;
        };
        if (item.propertyIndex >= 0) records[kByteSettingCode] = indexRecord(item.propertyIndex);
        if (const auto* box = dynamic_cast<const TextBoxItem*>(&item))
            records[kTextByteSettingCode] = indexRecord(box->textBoxPropertyIndex);
    }
    ItemModuleData out;
    for (const auto& [owner, bytes] : records)
        if (auto kept = convertModuleRecord(owner, bytes, targetLetter)) out.emplace(owner, std::move(*kept));
    return out;
}
