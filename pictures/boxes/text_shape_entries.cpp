#include "pictures/boxes/text_shape_entries.h"

#include <cstring>
#include <new>

#include "toolbox/api_error.h"

namespace {

// A get or set of a record's values: 4 for a null record, 5 for a null second argument.
template <class Record, class Value, class Copy>
int32_t pairEntry(Record* record, Value* value, Copy copy) {
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    if (!value) return call.fail(kApiOutOfRange);
    copy(*record, value);
    return 0;
}

}  // namespace

int32_t apiNewTextShapeRecord(TextShapeRecord** out) {
    ApiCall call;
    if (!out) return call.fail(kApiNoObject);
    *out = new (std::nothrow) TextShapeRecord();
    if (!*out) return call.fail(kApiStorageFailure);
    return 0;
}

int32_t apiDisposeTextShapeRecord(TextShapeRecord* record) {
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    HandleDisposeClear(&record->shape);
    delete record;
    return 0;
}

int32_t apiGetInt16(const TextShapeRecord* source, uint16_t* destination) {
    return pairEntry(source, destination, [](const TextShapeRecord& r, uint16_t* d) { *d = r.characterIndex; });
}

int32_t apiGetTextShapeFont(const TextShapeRecord* record, TextShapeFont* out) {
    return pairEntry(record, out, [](const TextShapeRecord& r, TextShapeFont* o) { *o = r.font; });
}

int32_t apiSetTextShapeFont(TextShapeRecord* record, const TextShapeFont* in) {
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    if (!in || in->id1 == -1 || in->id2 == -1 || in->scale1 <= 0 || in->scale2 <= 0) return call.fail(kApiOutOfRange);
    record->font = *in;
    return 0;
}

int32_t apiGetTextShapeOrigin(const TextShapeRecord* record, int32_t* out) {
    return pairEntry(record, out, [](const TextShapeRecord& r, int32_t* o) { std::memcpy(o, r.origin, sizeof r.origin); });
}
int32_t apiSetTextShapeOrigin(TextShapeRecord* record, const int32_t* in) {
    return pairEntry(record, in, [](TextShapeRecord& r, const int32_t* i) { std::memcpy(r.origin, i, sizeof r.origin); });
}
int32_t apiGetTextShapeStyle(const TextShapeRecord* record, TextShapeStyle* out) {
    return pairEntry(record, out, [](const TextShapeRecord& r, TextShapeStyle* o) { *o = r.style; });
}
int32_t apiSetTextShapeStyle(TextShapeRecord* record, const TextShapeStyle* in) {
    return pairEntry(record, in, [](TextShapeRecord& r, const TextShapeStyle* i) { r.style = *i; });
}
int32_t apiGetTextShapeBounds(const TextShapeRecord* record, int32_t* out) {
    return pairEntry(record, out, [](const TextShapeRecord& r, int32_t* o) { std::memcpy(o, r.bounds, sizeof r.bounds); });
}
int32_t apiSetTextShapeBounds(TextShapeRecord* record, const int32_t* in) {
    return pairEntry(record, in, [](TextShapeRecord& r, const int32_t* i) { std::memcpy(r.bounds, i, sizeof r.bounds); });
}
int32_t apiGetTextShapeTransform(const TextShapeRecord* record, int32_t* out) {
    return pairEntry(record, out,
                     [](const TextShapeRecord& r, int32_t* o) { std::memcpy(o, r.transform, sizeof r.transform); });
}
int32_t apiSetTextShapeTransform(TextShapeRecord* record, const int32_t* in) {
    return pairEntry(record, in,
                     [](TextShapeRecord& r, const int32_t* i) { std::memcpy(r.transform, i, sizeof r.transform); });
}
