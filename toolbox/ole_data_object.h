// The program's own data object: up to three pieces of data, each a format and the
// medium holding it, handed to whoever asks (a drag out of a layout window, the OLE
// clipboard), and the enumerator of its formats. The maker keeps or abandons the data
// object (its Release only counts); enumerators delete themselves at their last release.
// Interfaces other than its own are asked of its owner (an object record) through the
// owner's query.
#pragma once

#include <cstdint>

#include "toolbox/ole_objects.h"

// Asks an owner for an interface (one more reference on what it gives).
using OleOwnerQuery = HRESULT (*)(OleInterface iid, void** out, void* owner);

class OleDataObject : public OleUnknown {
public:
    struct Slot {
        StorageMedium medium;
        FormatEtc format;  // format 0: empty
    };
    static constexpr int kSlots = 3;

    // owner: what this object also answers for (through query), or null.
    explicit OleDataObject(void* owner = nullptr, OleOwnerQuery query = nullptr) : owner_(owner), query_(query) {}
    ~OleDataObject() override;
    OleDataObject(const OleDataObject&) = delete;
    OleDataObject& operator=(const OleDataObject&) = delete;

    HRESULT QueryInterface(OleInterface iid, void** out) override;
    uint32_t AddRef() override { return ++refCount_; }
    uint32_t Release() override { return --refCount_; }

    HRESULT GetData(const FormatEtc* format, StorageMedium* medium);
    HRESULT GetDataHere(const FormatEtc* format, StorageMedium* medium);
    HRESULT QueryGetData(const FormatEtc* format) const;
    HRESULT GetCanonicalFormatEtc() const { return DATA_S_SAMEFORMATETC; }
    // Takes the medium (release must be true); a null format or medium clears the object.
    HRESULT SetData(const FormatEtc* format, StorageMedium* medium, bool release);
    HRESULT EnumFormatEtc(uint32_t direction, OleUnknown** out);
    HRESULT DAdvise() { return E_FAIL; }
    HRESULT DUnadvise() { return E_FAIL; }
    HRESULT EnumDAdvise() { return E_FAIL; }

    uint32_t refCount() const { return refCount_; }
    const Slot* slots() const { return slots_; }

private:
    const Slot* findSlot(const FormatEtc& format) const;

    uint32_t refCount_ = 0;
    void* owner_;
    OleOwnerQuery query_;
    Slot slots_[kSlots] = {};
};

class OleFormatEnumerator : public OleUnknown {
public:
    // Holds a reference on the data object for each of its own; made with one.
    OleFormatEnumerator(OleDataObject* dataObject, uint16_t position);
    HRESULT QueryInterface(OleInterface iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT Next(uint32_t count, FormatEtc* formats, uint32_t* fetched);
    HRESULT Skip(uint32_t count);
    HRESULT Reset() {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(OleUnknown** out);

private:
    ~OleFormatEnumerator() override = default;
    OleDataObject* dataObject_;
    const OleDataObject::Slot* slots_;
    uint16_t position_;
    uint32_t refCount_ = 1;
};
