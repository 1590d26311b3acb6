// The data object's slots and the enumerator over them.
#include "toolbox/ole_data_object.h"

#include <new>


OleDataObject::~OleDataObject() {
    for (Slot& slot : slots_) ReleaseStgMedium(&slot.medium);
}

HRESULT OleDataObject::QueryInterface(OleInterface iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == OleInterface::unknown || iid == OleInterface::dataObject) {
        *out = this;  // without a reference, as the object is its maker's
        return S_OK;
    }
    if (owner_ && query_) return query_(iid, out, owner_);
    *out = nullptr;
    return E_NOINTERFACE;
}

const OleDataObject::Slot* OleDataObject::findSlot(const FormatEtc& format) const {
    for (const Slot& slot : slots_)
        if (slot.format.format != 0 && slot.format.format == format.format && slot.format.aspect == format.aspect &&
            slot.format.index == format.index && slot.format.tymed == format.tymed)
            return &slot;
    return nullptr;
}

HRESULT OleDataObject::GetData(const FormatEtc* format, StorageMedium* medium) {
    if (!format || !medium) return DV_E_FORMATETC;
    const Slot* slot = findSlot(*format);
    if (!slot) return DV_E_FORMATETC;
    StorageMedium out;
    out.tymed = slot->medium.tymed;
    switch (slot->medium.tymed) {
    case TYMED_MFPICT:
        out.global = copyMetafilePicture(slot->medium.global);
        if (!out.global) return E_OUTOFMEMORY;
        break;
    case TYMED_HGLOBAL:
    case TYMED_GDI:
        out.global = copyGlobal(slot->medium.global);
        if (slot->medium.global && !out.global) return E_OUTOFMEMORY;
        break;
    case TYMED_ISTORAGE:
        out.storage = slot->medium.storage;
        if (out.storage) out.storage->AddRef();
        break;
    case TYMED_ISTREAM:
        out.stream = slot->medium.stream;
        if (out.stream) out.stream->AddRef();
        break;
    default:
        break;
    }
    // The copy is the caller's to free: the slot's release object stays with the slot,
    // since releasing the copy through it would leave the copy behind.
    *medium = out;
    return S_OK;
}

HRESULT OleDataObject::GetDataHere(const FormatEtc* format, StorageMedium* medium) {
    if (!format || !medium || !(format->tymed & (TYMED_ISTREAM | TYMED_ISTORAGE))) return DV_E_FORMATETC;
    const Slot* slot = findSlot(*format);
    if (!slot) return DV_E_FORMATETC;
    if (format->tymed == TYMED_ISTORAGE) {
        medium->tymed = TYMED_ISTORAGE;
        if (!slot->medium.storage) return E_FAIL;
        return slot->medium.storage->CopyTo(medium->storage);
    }
    medium->tymed = TYMED_ISTREAM;
    OleStream* stream = slot->medium.stream;
    if (!stream) return E_FAIL;
    return stream->CopyTo(medium->stream, stream->size());
}

HRESULT OleDataObject::QueryGetData(const FormatEtc* format) const {
    if (!format) return E_FAIL;
    for (const Slot& slot : slots_)
        if (slot.format.format != 0 && slot.format.format == format->format) return S_OK;
    return E_FAIL;
}

HRESULT OleDataObject::SetData(const FormatEtc* format, StorageMedium* medium, bool release) {
    if (!release) return E_FAIL;
    if (!format || !medium) {
        for (Slot& slot : slots_) {
            ReleaseStgMedium(&slot.medium);
            slot.format = FormatEtc{};
        }
        return S_OK;
    }
    Slot* chosen = nullptr;
    for (Slot& slot : slots_)
        if (slot.format.format != 0 && slot.format.format == format->format) chosen = &slot;
    if (!chosen)
        for (Slot& slot : slots_)
            if (slot.format.format == 0) {
                chosen = &slot;
                break;
            }
    if (!chosen) return E_FAIL;
    if (chosen->format.format != 0) ReleaseStgMedium(&chosen->medium);
    chosen->format = *format;
    chosen->medium = *medium;
    return S_OK;
}

HRESULT OleDataObject::EnumFormatEtc(uint32_t direction, OleUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (direction != DATADIR_GET) return E_FAIL;
    auto* enumerator = new (std::nothrow) OleFormatEnumerator(this, 0);
    if (!enumerator) return E_FAIL;
    *out = enumerator;
    return S_OK;
}

OleFormatEnumerator::OleFormatEnumerator(OleDataObject* dataObject, uint16_t position)
    : dataObject_(dataObject), slots_(dataObject->slots()), position_(position) {
    dataObject_->AddRef();
}

HRESULT OleFormatEnumerator::QueryInterface(OleInterface iid, void** out) {
    return answerInterface(this, iid == OleInterface::unknown || iid == OleInterface::enumFormats, out);
}

uint32_t OleFormatEnumerator::AddRef() {
    dataObject_->AddRef();
    return ++refCount_;
}

uint32_t OleFormatEnumerator::Release() {
    dataObject_->Release();
    const uint32_t left = --refCount_;
    if (left == 0) delete this;
    return left;
}

HRESULT OleFormatEnumerator::Next(uint32_t count, FormatEtc* formats, uint32_t* fetched) {
    if (!fetched && count != 1) return E_POINTER;
    if (fetched) *fetched = 0;
    if (position_ >= OleDataObject::kSlots || !formats) return E_FAIL;
    while (position_ < OleDataObject::kSlots && slots_[position_].format.format == 0) ++position_;
    if (position_ >= OleDataObject::kSlots) return E_FAIL;
    uint32_t copied = 0;
    while (copied < count && position_ < OleDataObject::kSlots) {
        if (slots_[position_].format.format != 0) formats[copied++] = slots_[position_].format;
        ++position_;
    }
    if (fetched) *fetched = copied;
    return S_OK;
}

HRESULT OleFormatEnumerator::Skip(uint32_t count) {
    while (count != 0) {
        if (position_ >= OleDataObject::kSlots) return E_FAIL;
        if (slots_[position_].format.format != 0) --count;
        ++position_;
    }
    return S_OK;
}

HRESULT OleFormatEnumerator::Clone(OleUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* copy = new (std::nothrow) OleFormatEnumerator(dataObject_, position_);
    if (!copy) return E_FAIL;
    *out = copy;
    return S_OK;
}
