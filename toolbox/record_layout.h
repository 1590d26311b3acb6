// Records with a fixed byte layout, written once as a field list and expanded into the
// packed struct, its layout checks, its byte swap and its reader and writer of stored
// bytes. Header only; every layer declares its records with it.
//
//   #define SHORTCUT_FIELD_FIELDS(FIELD) FIELD(key, 0, uint16_t, swap) FIELD(modifiers, 2, uint16_t, swap)
//   GALLEY_RECORD(ShortcutField, 4, SHORTCUT_FIELD_FIELDS)
//
// A field is (name, byte offset, type, swap rule). The type is a fixed-width integer or
// enum, an array of them, or another record declared this way; the rule is `swap` (each
// integer reversed by its own width, a record by its own list) or `keep` (bytes, texts
// and four-character codes in memory order). Every field starts zeroed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

enum class RecordSwap : uint8_t { keep, swap };

// What the list says of one field, beside what the compiler laid out.
struct RecordFieldInfo {
    const char* name;
    int32_t declaredOffset;
    int32_t offset;       // in the packed struct
    int32_t size;
    int32_t elementSize;  // of one array element, or of the field itself
    bool record;          // a record with a field list of its own
    bool pointer;
    RecordSwap rule;
    const RecordFieldInfo* recordFields = nullptr;  // a record's own list
    int32_t recordFieldCount = 0;
};

// Specialised by GALLEY_RECORD: kName, kSize, kFields, swapBytes.
template <class Record>
struct RecordLayout;

template <class T>
concept LaidOutRecord = requires { RecordLayout<T>::kSize; };

namespace record_detail {

template <class T>
using Element = std::remove_all_extents_t<T>;

template <class T>
constexpr RecordFieldInfo fieldInfo(const char* name, int32_t declaredOffset, int32_t offset, RecordSwap rule) {
    using E = Element<T>;
    RecordFieldInfo f{name, declaredOffset, offset, int32_t(sizeof(T)), int32_t(sizeof(E)), LaidOutRecord<E>,
                      std::is_pointer_v<E>, rule};
    if constexpr (LaidOutRecord<E>) {
        f.recordFields = RecordLayout<E>::kFields;
        f.recordFieldCount = int32_t(std::size(RecordLayout<E>::kFields));
    }
    return f;
}

// Reverses the field at `at` when it lies within the `available` bytes; an array element
// or nested field that does not fit is left as it is.
template <class T>
void swapField(uint8_t* at, int64_t available) {
    if constexpr (std::is_array_v<T>) {
        using E = std::remove_extent_t<T>;
        for (size_t i = 0; i < std::extent_v<T>; ++i)
            swapField<E>(at + i * sizeof(E), available - int64_t(i * sizeof(E)));
    } else if constexpr (LaidOutRecord<T>) {
        if (available > 0) RecordLayout<T>::swapBytes(at, available);
    } else {
        if (available >= int64_t(sizeof(T))) std::reverse(at, at + sizeof(T));
    }
}

}  // namespace record_detail

// The checks that every field list passes, one for each way a list can disagree with
// itself or with the compiler; GALLEY_RECORD states each as its own static_assert.
namespace record_check {

constexpr bool atDeclaredOffset(const RecordFieldInfo& f) { return f.offset == f.declaredOffset; }

// A swapped field is a record or has elements of 2, 4 or 8 bytes: swapping single bytes
// means the rule was meant for another type.
constexpr bool swapRuleFitsType(const RecordFieldInfo& f) {
    return f.rule == RecordSwap::keep || f.record || f.elementSize == 2 || f.elementSize == 4 ||
           f.elementSize == 8;
}

// Stored bytes hold no pointer: a 32-bit handle or object reference instead.
constexpr bool holdsNoPointer(const RecordFieldInfo& f) { return !f.pointer; }

// The declared offsets start at 0 and each field begins where the one before ends.
template <size_t N>
constexpr bool fieldsAdjoin(const RecordFieldInfo (&fields)[N]) {
    int32_t end = 0;
    for (const RecordFieldInfo& f : fields) {
        if (f.declaredOffset != end) return false;
        end += f.size;
    }
    return true;
}

// The declared fields fill the declared size exactly.
template <size_t N>
constexpr bool fieldsFillSize(const RecordFieldInfo (&fields)[N], int32_t size) {
    return N > 0 && fields[N - 1].declaredOffset + fields[N - 1].size == size;
}

}  // namespace record_check

#define GALLEY_RECORD_MEMBER(name, offset, type, rule) std::type_identity_t<type> name{};

#define GALLEY_RECORD_INFO(name, offset, type, rule) \
    record_detail::fieldInfo<type>(#name, offset, int32_t(offsetof(Self, name)), RecordSwap::rule)

#define GALLEY_RECORD_FIELD_INFO(name, offset, type, rule) GALLEY_RECORD_INFO(name, offset, type, rule),

#define GALLEY_RECORD_CHECK(name, offset, type, rule)                                                        \
    static_assert(record_check::atDeclaredOffset(GALLEY_RECORD_INFO(name, offset, type, rule)),              \
                  #name ": the packed layout puts the field elsewhere than its declared offset");            \
    static_assert(record_check::swapRuleFitsType(GALLEY_RECORD_INFO(name, offset, type, rule)),              \
                  #name ": a swapped field must be a record or have elements of 2, 4 or 8 bytes");           \
    static_assert(record_check::holdsNoPointer(GALLEY_RECORD_INFO(name, offset, type, rule)),                \
                  #name ": a stored field holds no pointer");

#define GALLEY_RECORD_SWAP(name, offset, type, rule) \
    if constexpr (RecordSwap::rule == RecordSwap::swap)  \
        record_detail::swapField<type>(at + offsetof(Self, name), available - int64_t(offsetof(Self, name)));

// Declares the packed struct Name of `size` bytes from FIELDS, and RecordLayout<Name>.
// At namespace scope outside any namespace.
#define GALLEY_RECORD(Name, size, FIELDS)                                                        \
    _Pragma("pack(push, 1)") struct Name {                                                       \
        FIELDS(GALLEY_RECORD_MEMBER)                                                             \
        friend bool operator==(const Name&, const Name&) = default;                              \
    };                                                                                           \
    _Pragma("pack(pop)") template <>                                                             \
    struct RecordLayout<Name> {                                                                  \
        using Self = Name;                                                                       \
        static constexpr const char* kName = #Name;                                              \
        static constexpr int32_t kSize = size;                                                   \
        static constexpr RecordFieldInfo kFields[] = {FIELDS(GALLEY_RECORD_FIELD_INFO)};         \
        FIELDS(GALLEY_RECORD_CHECK)                                                              \
        static_assert(record_check::fieldsAdjoin(kFields),                                       \
                      #Name ": the declared fields leave a gap or overlap");                     \
        static_assert(record_check::fieldsFillSize(kFields, size),                               \
                      #Name ": the fields do not fill the declared size");                       \
        static_assert(std::is_trivially_copyable_v<Name>, #Name ": a stored record copies as bytes"); \
        /* Swaps the fields that lie within the first `available` bytes of a stored image. */    \
        static void swapBytes(uint8_t* at, int64_t available) { FIELDS(GALLEY_RECORD_SWAP) }     \
    };                                                                                           \
    static_assert(sizeof(Name) == size, #Name ": the struct's size differs from the declared size");

// The reader and writer of stored bytes. `swapped`: the bytes lie in the other byte order
// than the host's.
template <LaidOutRecord R>
R readRecord(const uint8_t* bytes, bool swapped) {
    R record;
    std::memcpy(&record, bytes, sizeof record);
    if (swapped) RecordLayout<R>::swapBytes(reinterpret_cast<uint8_t*>(&record), sizeof record);
    return record;
}

template <LaidOutRecord R>
void writeRecord(const R& record, uint8_t* bytes, bool swapped) {
    std::memcpy(bytes, &record, sizeof record);
    if (swapped) RecordLayout<R>::swapBytes(bytes, sizeof record);
}

// Reverses the record's fields in place.
template <LaidOutRecord R>
void swapRecord(R& record) {
    RecordLayout<R>::swapBytes(reinterpret_cast<uint8_t*>(&record), sizeof record);
}
