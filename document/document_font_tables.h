// The font tables of a document: the fonts with kerning data, their kerning resources,
// the font-style tables and the frame definitions, in seven handles of the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class DocumentRecord;

struct DocumentFontTables {
    Handle fontSlotTable;
    Handle kernFontList;
    Handle fontNameIndex;
    Handle kernHandleList;
    Handle fontStyleTables;
    Handle frameIndex;
    Handle frameHandles;
};

// Entries of the tables. A kerning handle list entry (kernHandleList): its flags (bit 2:
// free, nothing stored), the kerning table and a carried word. A font-style slot
// (fontStyleTables, kFontStyleTableCount of them): a flag byte, the slot's copy of the
// program's table and two words, the second the program's value for it. A frame handle
// entry (frameHandles, one per frame that the runs of frameIndex name): the frame's
// resource id, its copy and a carried word.
#pragma pack(push, 1)
// A Handle as these packed entries keep it: its 32-bit reference at any alignment, with
// nothing to construct (a Handle itself must lie on four bytes).
struct PackedHandle {
    uint8_t bytes[4];
    PackedHandle() = default;
    PackedHandle(Handle h) { set(h); }
    PackedHandle(std::nullptr_t) { set(nullptr); }
    PackedHandle& operator=(Handle h) { set(h); return *this; }
    operator Handle() const {
        uint32_t ref;
        std::memcpy(&ref, bytes, sizeof ref);
        return Handle::fromRef(ref);
    }
    explicit operator bool() const { return static_cast<bool>(Handle(*this)); }
    uint8_t* operator*() const { return *Handle(*this); }
    friend bool operator==(const PackedHandle& a, std::nullptr_t) { return !a; }

private:
    void set(Handle h) {
        const uint32_t ref = h.ref();
        std::memcpy(bytes, &ref, sizeof ref);
    }
};
struct KernHandleEntry {
    uint16_t flags;
    PackedHandle data;
    int32_t reserved;
};
struct FontStyleSlotEntry {
    uint8_t flags;
    uint8_t fill[3];
    PackedHandle table;
    int32_t word8;
    int32_t value;
};
struct FrameHandleEntry {
    int16_t resourceId;
    PackedHandle copy;
    int32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(KernHandleEntry) == 10);
static_assert(sizeof(FontStyleSlotEntry) == 16);
static_assert(offsetof(FontStyleSlotEntry, table) == 4 && offsetof(FontStyleSlotEntry, value) == 12);
static_assert(sizeof(FrameHandleEntry) == 10);
constexpr uint16_t kKernHandleFree = 0x0004;

// Builds the record's font tables (releasing earlier ones) and sets `slotFlags` bit 0;
// 0 or the first toolbox error.
OSErr documentFontTables(DocumentRecord& record);
// Releases the record's font tables and clears `slotFlags` bit 0.
void releaseDocumentFontTables(DocumentRecord& record);
// Releases tables with what they own (the kerning data, style and frame copies).
void releaseFontTables(DocumentFontTables& tables);
