/*
 * Turns caller-supplied lists of flagged records into entries of an AttributeMap. Both parse
 * functions share one loop and differ in the first kind and the number of kinds. Each accepted
 * record becomes a temporary applier or diagonal attribute, which the map clones before the
 * temporary is deleted.
 */
#include "attributes/attribute_list.h"

#include <array>
#include <memory>

namespace {

// The value of kind K copied from caller memory, held by its diagonal attribute.
template <ValueKind K>
Attribute* diagonalAttributeFrom(const void* value) {
    if constexpr (hasValueClass(K)) {
        typename KindField<K>::Type field;
        // Copied bytewise because the caller's pointer need not be aligned for the field type.
        std::memcpy(&field, value, sizeof field);
        auto* held = new (std::nothrow) AttributeValueOf<K>(field);
        if (!held) return nullptr;
        auto* attribute = new (std::nothrow) DiagonalAttribute<K>(nullptr, held);
        if (!attribute) delete held;
        return attribute;
    } else {
        return nullptr;
    }
}

using DiagonalFactory = Attribute* (*)(const void*);
// One slot per kind, in kind order, so the kind itself is the index; kinds without a value class
// keep a slot that answers null.
template <ValueKind... K>
constexpr std::array<DiagonalFactory, sizeof...(K)> diagonalFactories(std::integer_sequence<ValueKind, K...>) {
    return {{&diagonalAttributeFrom<K>...}};
}
constexpr auto kDiagonalFactories = diagonalFactories(std::make_integer_sequence<ValueKind, kValueKindCount>());

void addApplier(AttributeMap& map, ValueKind kind) {
    std::unique_ptr<ItemFieldApplier> applier(makeItemFieldApplier(kind));
    if (applier) registerAttributeListEntry(map, *applier);
}

void parseAttributeList(Handle list, AttributeMap& map, ValueKind firstKind, ValueKind kindCount) {
    if (!list || !*list) return;
    const int32_t count = HandleSize(list) / static_cast<int32_t>(sizeof(AttributeListRecord));
    for (int32_t i = 0; i < count; ++i) {
        // Read afresh each time: making entries may move the block.
        const auto record = readRecord<AttributeListRecord>(*list + i * sizeof(AttributeListRecord), false);
        const uint32_t flag = record.flag;
        // Exactly one bit must be set: 6 & 5 is 4, so a flag of 6 is skipped, while 4 & 3 is 0, so
        // 4 passes as bit 2, which is kind 23 in a text-box list.
        if (flag == 0 || (flag & (flag - 1)) != 0) continue;
        const int bit = __builtin_ctz(flag);
        if (bit >= kindCount) continue;
        const ValueKind kind = firstKind + bit;
        if (hasValueClass(kind))
            registerFlaggedAttribute(kind, map, record.state, ObjectFromRef(record.value));
        else
            addApplier(map, kind);
    }
}

}  // namespace

int32_t registerFlaggedAttribute(ValueKind kind, AttributeMap& map, int32_t state, const void* value) {
    if (!isValueKind(kind) || !hasValueClass(kind)) return paramErr;
    if (state == 0) {
        addApplier(map, kind);
        return 0;
    }
    // Tested before the value, so an unknown state answers state - 1 even with a null value: 3
    // gives 2.
    if (state != 1) return state - 1;
    if (!value) return paramErr;
    std::unique_ptr<Attribute> attribute(kDiagonalFactories[static_cast<size_t>(kind)](value));
    if (attribute) registerAttributeListEntry(map, *attribute);
    return 0;
}

void parseAttributeListA(Handle list, AttributeMap& map) { parseAttributeList(list, map, 0, kRecordKindCount); }

void parseAttributeListB(Handle list, AttributeMap& map) {
    parseAttributeList(list, map, kFirstTextBoxKind, kTextBoxKindCount);
}
