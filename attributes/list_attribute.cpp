/*
 * Builds, copies, streams and applies lists whose elements may be lists themselves. On reading,
 * the maker turns each stored id into an empty object, which then reads its own body; a nested
 * list comes back into the same read, and a per-thread counter bounds that recursion. New lists
 * come from a table with one factory per kind.
 */
#include "attributes/list_attribute.h"

#include <array>
#include <utility>

namespace {

// Lists hold lists: a stored list nested deeper than this is refused rather than read
// by a recursion that outruns the stack.
constexpr int kMaxListDepth = 32;
thread_local int listReadDepth = 0;

struct DepthGuard {
    DepthGuard() {
        if (++listReadDepth > kMaxListDepth) {
            // A constructor that throws gets no destructor call, so the step is undone here. With
            // 32 reads open, the next raises the count to 33, returns it to 32 and throws; the
            // unwinding guards then bring it to 0.
            --listReadDepth;
            throwBadAttributeData();
        }
    }
    ~DepthGuard() { --listReadDepth; }
};

using ListFactory = ListAttribute* (*)(const AttributeMaker*);
template <ValueKind... K>
constexpr std::array<ListFactory, sizeof...(K)> listFactories(std::integer_sequence<ValueKind, K...>) {
    return {{[](const AttributeMaker* maker) -> ListAttribute* { return new (std::nothrow) ListAttributeOf<K>(maker); }...}};
}
// Entry n makes the list of kind n, so the kind serves as the index once isValueKind has passed
// it.
constexpr auto kListFactories = listFactories(std::make_integer_sequence<ValueKind, kValueKindCount>());

}  // namespace

ListAttribute::ListAttribute(ValueKind kind, const ListAttribute& source) : ValueKindBase(kind), maker(source.maker) {
    elements.reserve(source.elements.size());
    for (const auto& element : source.elements) {
        std::unique_ptr<ValueKindBase> copy(element->clone());
        if (!copy) throw std::bad_alloc();
        elements.push_back(std::move(copy));
    }
}

TypedStream& ListAttribute::write(TypedStream& stream) {
    stream.write(static_cast<int32_t>(elements.size()));
    for (const auto& element : elements) {
        stream.write(static_cast<uint32_t>(element->getId()));
        stream.write(*element);
    }
    return stream;
}

TypedStream& ListAttribute::read(TypedStream& stream) {
    DepthGuard depth;
    int32_t count = 0;
    stream.read(count);
    const AttributeMaker& source = maker ? *maker : standardAttributeMaker();
    for (int32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        stream.read(id);
        // The element joins the list only after its body is read, so one that throws midway is
        // freed and not kept.
        std::unique_ptr<ValueKindBase> element(source.makeEntry(id));
        if (!element) throwBadAttributeData();
        stream.read(*element);
        elements.push_back(std::move(element));
    }
    return stream;
}

int32_t ListAttribute::applyToItem(ItemObject* context, ItemObject* item, const void* value, ItemChangeGroup* group) {
    for (const auto& element : elements) element->applyToItem(context, item, value, group);
    return 0;
}

ListAttribute* makeListAttribute(ValueKind kind, const AttributeMaker* maker) {
    return isValueKind(kind) ? kListFactories[static_cast<size_t>(kind)](maker) : nullptr;
}
