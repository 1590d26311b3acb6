/*
 * Copies the record field by field to and from its packed form in a handle. Saving allocates the
 * handle and passes it to the caller; loading checks version, handle and size before it touches a
 * field, so a refused load leaves the old values in place.
 */
#include "fileformat/fixed_pair_record.h"

#include <bit>

// Saving writes the fields unswapped, which gives the little-endian stored form only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "the stored form is written in host order");

bool FixedPairRecord::equals(const FixedPairRecord& other) const {
    return first == other.first && second == other.second && third == other.third && fourth == other.fourth;
}

FixedPairRecord& FixedPairRecord::assign(const FixedPairRecord& other) {
    first = other.first;
    second = other.second;
    third = other.third;
    fourth = other.fourth;
    return *this;
}

Handle FixedPairStoredRecord::save(int32_t formatNumber) const {
    if (formatNumber < kFixedPairFirstFormat) return nullptr;
    Handle h = nullptr;
    if (HandleNewClearInto(&h, int32_t(sizeof(FixedPairStoredForm))) != 0 || !h) return nullptr;
    FixedPairStoredForm form;
    form.first = first;
    form.second = second;
    form.third = third;
    form.fourth = fourth;
    form.fifth = fifth;
    form.sixth = sixth;
    form.seventh = seventh;
    writeRecord(form, reinterpret_cast<uint8_t*>(*h), false);
    return h;
}

void FixedPairStoredRecord::load(const Handle& handle, uint8_t versionLetter, ByteOrderWord byteOrder) {
    if (versionLetter < kFixedPairFirstVersion || !handle || !*handle) return;
    // A longer handle is accepted, and only its first 24 bytes are read.
    if (HandleSize(handle) < int32_t(sizeof(FixedPairStoredForm))) return;
    auto form = readRecord<FixedPairStoredForm>(reinterpret_cast<const uint8_t*>(*handle),
                                                byteOrder != kLittleEndianOrder);
    first = form.first;
    second = form.second;
    third = form.third;
    fourth = form.fourth;
    fifth = form.fifth;
    sixth = form.sixth;
    seventh = form.seventh;
}
