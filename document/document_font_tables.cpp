/*
 * Builds and frees the font and frame tables a document record carries, filling them from the
 * program's font lists, the resources and the items on the record's spreads. A build runs fonts
 * first, then copies of the font-style tables, then the frames the items use, and stops at the
 * first error. The tables own their kerning, style and frame data, so releasing them disposes of
 * that data before the tables themselves. A flag in the record's slotFlags tells whether the
 * tables are present; a failed build clears it and leaves no partial tables.
 */
#include "document/document_font_tables.h"

#include <cstring>

#include "document/document_record.h"
#include "fonts/font_lists.h"
#include "items/item_object.h"
#include "pictures/frame_styles.h"
#include "toolbox/resources.h"

namespace {

constexpr FourCharCode kKerningType = fourCC("KERN");
constexpr FourCharCode kFrameListType = fourCC("FRAM");
constexpr FourCharCode kFrameType = fourCC("FRME");
constexpr OSErr kResourceNotFound = -192;
constexpr int32_t kFontStyleEntrySize = sizeof(FontStyleSlotEntry);
constexpr int32_t kFontStyleCopyOffset = offsetof(FontStyleSlotEntry, table);
constexpr int32_t kFontStyleValueOffset = offsetof(FontStyleSlotEntry, value);
constexpr int32_t kFontSlotValue = 158;

#pragma pack(push, 1)
// Packed to four bytes, because the number of entries is worked out from the handle's size.
struct FontNameIndexEntry {
    int16_t position;
    int16_t value;
};
#pragma pack(pop)
static_assert(sizeof(KerningFontEntry) == 24);

// A resource read that failed: its error, -192 when it is simply missing.
OSErr resourceError() {
    const OSErr err = ResourceLastError();
    return err ? err : kResourceNotFound;
}

// Grows the handle at its end. The old size is taken before the resize and the handle is
// dereferenced after it, since resizing may move the block.
OSErr appendBytes(Handle h, const void* bytes, int32_t size) {
    const int32_t old = HandleSize(h);
    if (HandleResize(h, old + size) != noErr) return MemoryLastError();
    std::memcpy(*h + old, bytes, static_cast<size_t>(size));
    return noErr;
}

// Adds one font to three parallel structures: the slot table gives its position, the kerning list
// holds its entry at that same position, and the name index refers to it. A name already in the
// slot table gets no second kerning entry, but still gets a name index entry.
OSErr addKerningFont(DocumentFontTables& t, const std::string& name, const KerningFontEntry& programEntry) {
    bool inserted = false;
    const int32_t position = fontNameTableLookup(t.fontSlotTable, name, true, &inserted);
    // The fallback to memFullErr keeps a failed lookup from being returned as success when no
    // memory error was recorded.
    if (position < 0) return MemoryLastError() ? MemoryLastError() : static_cast<OSErr>(memFullErr);
    if (inserted) {
        const int32_t entries = HandleSize(t.kernFontList) / static_cast<int32_t>(sizeof(KerningFontEntry));
        if (HandleResize(t.kernFontList, (entries + 1) * static_cast<int32_t>(sizeof(KerningFontEntry))) != noErr)
            return MemoryLastError();
        auto* list = HandleAs<KerningFontEntry>(t.kernFontList);
        // Opens a gap at the font's position so that the list stays in step with the slot table;
        // the pointer was fetched after the resize for the same reason as in appendBytes.
        std::memmove(list + position + 1, list + position, (entries - position) * sizeof(KerningFontEntry));
        KerningFontEntry entry = programEntry;
        const auto kernId = static_cast<int16_t>(entry.words[kKerningIdWord] & 0xFFFF);
        if (entry.words[kKerningIdWord] != 0) {
            Handle kerning = ResourceGet1(kKerningType, kernId);
            if (!kerning) return resourceError();
            // Detached, the block no longer belongs to the resource file, so the table can own it
            // and later dispose of it. Until the append succeeds, this function has to free it.
            ResourceDetach(kerning);
            const KernHandleEntry kept{0, kerning, 0};
            if (OSErr err = appendBytes(t.kernHandleList, &kept, sizeof kept)) {
                HandleDispose(kerning);
                return err;
            }
            // The resource id is replaced by a one-based place in kernHandleList: the first block
            // appended gives 1 and is entry 0. Zero therefore still means no kerning.
            entry.words[kKerningIdWord] = HandleSize(t.kernHandleList) / static_cast<int32_t>(sizeof(KernHandleEntry));
        }
        HandleAs<KerningFontEntry>(t.kernFontList)[position] = entry;
    }
    // The name index follows the slot table's positions.
    const int32_t count = HandleSize(t.fontNameIndex) / static_cast<int32_t>(sizeof(FontNameIndexEntry));
    auto* index = HandleAs<FontNameIndexEntry>(t.fontNameIndex);
    // Inserting at position 1 turns stored values 1 and 2 into 2 and 3, while 0 stays. This must
    // happen before the new font's own entry is added, or that entry would be shifted too.
    if (inserted)
        for (int32_t i = 0; i < count; ++i)
            if (index[i].value >= position) ++index[i].value;
    if (HandleResize(t.fontNameIndex, (count + 1) * static_cast<int32_t>(sizeof(FontNameIndexEntry))) != noErr)
        return MemoryLastError();
    recordFontInNameIndex(t.fontNameIndex, count + 1, name, position);
    return noErr;
}

// Gives the document its own duplicate of each style table, so that releasing the document leaves
// the program's tables alone. Slots the program has empty stay zero.
OSErr copyFontStyleTables(DocumentFontTables& t) {
    if (t.fontStyleTables) {
        std::memset(*t.fontStyleTables, 0, static_cast<size_t>(HandleSize(t.fontStyleTables)));
    } else if (HandleNewClearInto(&t.fontStyleTables, kFontStyleTableCount * kFontStyleEntrySize) != noErr) {
        return MemoryLastError();
    }
    const auto& slots = programFontLists().styleTables;
    for (int j = kFontStyleTableCount - 1; j >= 0; --j) {
        if (!slots[j].table) continue;
        Handle copy = slots[j].table;
        // HandleDuplicate replaces the handle in the variable with the new one, so the program's
        // slot is untouched.
        if (HandleDuplicate(&copy) != noErr) return MemoryLastError();
        uint8_t* entry = *t.fontStyleTables + j * kFontStyleEntrySize;
        std::memcpy(entry + kFontStyleCopyOffset, &copy, sizeof copy);
        std::memcpy(entry + kFontStyleValueOffset, &slots[j].value, sizeof slots[j].value);
    }
    return noErr;
}

// Appends one run to frameIndex (style, count, then the list's numbers) and one frameHandles entry
// per number, in the same order. The list's id is the style's low byte moved to the high byte:
// style 3 reads list 768.
OSErr addFrameStyle(DocumentFontTables& t, int16_t style) {
    Handle list = ResourceGet1(kFrameListType, static_cast<int16_t>((style & 0xFF) << 8));
    if (!list) {
        const OSErr err = ResourceLastError();
        return err == kResourceNotFound ? static_cast<OSErr>(noErr) : err;  // a missing list skips the item
    }
    const int32_t size = HandleSize(list);
    // A list too short to hold a count is taken as empty and gives a run with count 0.
    const int16_t count = size >= 2 ? *HandleAs<int16_t>(list) : 0;
    // The list's own size bounds its count.
    if (count < 0 || 2 + count * 2 > size) {
        ResourceRelease(list);
        return kResourceNotFound;
    }
    std::vector<int16_t> run{style, count};
    for (int16_t i = 0; i < count; ++i) run.push_back(HandleAs<int16_t>(list)[1 + i]);
    OSErr err = appendBytes(t.frameIndex, run.data(), static_cast<int32_t>(run.size() * sizeof(int16_t)));
    const int32_t first = HandleSize(t.frameHandles) / static_cast<int32_t>(sizeof(FrameHandleEntry));
    if (!err && HandleResize(t.frameHandles, (first + count) * static_cast<int32_t>(sizeof(FrameHandleEntry))) != noErr)
        err = MemoryLastError();
    // Zeroed before any frame is loaded, because a failure midway leaves the remaining entries in
    // the table and releaseFontTables walks them all.
    if (!err) std::memset(*t.frameHandles + first * sizeof(FrameHandleEntry), 0, count * sizeof(FrameHandleEntry));
    for (int16_t i = 0; !err && i < count; ++i) {
        // The numbers start at run[2], after style and count. With style 3, a number 5 gives frame
        // id 773.
        const auto id = static_cast<int16_t>(run[2 + i] + (style << 8));
        Handle frame = ResourceGet1(kFrameType, id);
        if (!frame) {
            err = resourceError();
            break;
        }
        // The table keeps a duplicate, so the resource itself can be released at once.
        Handle copy = frame;
        err = HandleDuplicate(&copy);
        ResourceRelease(frame);
        if (err) break;
        HandleAs<FrameHandleEntry>(t.frameHandles)[first + i] = FrameHandleEntry{id, copy, 0};
    }
    ResourceRelease(list);
    return err;
}

// Returns at the first error with the tables half filled; documentFontTables does the cleaning up.
OSErr buildFontTables(DocumentRecord& record) {
    DocumentFontTables& t = record.fontTables;
    if (HandleNewClearInto(&t.fontNameIndex, 0) || HandleNewClearInto(&t.fontSlotTable, kFontSlotTableSize) ||
        HandleNewClearInto(&t.kernFontList, 0) || HandleNewClearInto(&t.kernHandleList, 0))
        return MemoryLastError();
    // Every slot gets the default value before the first font is looked up, since the lookups
    // insert into this table.
    for (int32_t i = 0; i < kFontSlotCount; ++i) HandleAs<int32_t>(t.fontSlotTable)[i] = kFontSlotValue;

    for (const std::string& name : programFontLists().fonts) {
        const KerningFontEntry* entry = kerningFontEntry(name);
        // A font without a kerning entry in the program gets no place in these tables.
        if (!entry) continue;
        if (OSErr err = addKerningFont(t, name, *entry)) return err;
    }
    if (OSErr err = copyFontStyleTables(t)) return err;
    if (HandleNewClearInto(&t.frameIndex, 0) || HandleNewClearInto(&t.frameHandles, 0)) return MemoryLastError();

    const int32_t spreads = record.spreads ? HandleSize(record.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    for (int32_t s = spreads - 1; s >= 0; --s) {
        const auto* spread = static_cast<const SpreadRecord*>(HandleAs<ItemObject*>(record.spreads)[s]);
        for (const ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next) {
            const uint8_t frameKind = item->frameByte & kFrameKindMask;
            // Only items whose frameSource is 1 need frame resources, and of those neither frame
            // kinds 1 to 4 nor shape frame styles do.
            if ((frameKind >= 1 && frameKind <= 4) || item->frameSource != 1 ||
                isShapeFrameStyle(item->frameStyle, 0))
                continue;
            if (OSErr err = addFrameStyle(t, item->frameStyle)) return err;
        }
    }
    return noErr;
}

}  // namespace

// Rebuilds from scratch: tables already flagged are released first. The record ends with either a
// complete set and the flag, or no tables and the flag clear.
OSErr documentFontTables(DocumentRecord& record) {
    if (record.slotFlags & kSlotFontTables) releaseDocumentFontTables(record);
    record.slotFlags |= kSlotFontTables;
    const OSErr err = buildFontTables(record);
    if (err) releaseDocumentFontTables(record);
    return err;
}

void releaseDocumentFontTables(DocumentRecord& record) {
    releaseFontTables(record.fontTables);
    record.slotFlags &= ~kSlotFontTables;
}

// Copes with a partly built set, as each table is checked before its entries are walked. The
// entries must go first, because the outer handles hold the only references to them.
void releaseFontTables(DocumentFontTables& t) {
    // The tables own the kerning data, the font-style copies and the frame copies.
    if (t.kernHandleList)
        for (int32_t i = 0; i < HandleSize(t.kernHandleList) / static_cast<int32_t>(sizeof(KernHandleEntry)); ++i)
            HandleDispose(HandleAs<KernHandleEntry>(t.kernHandleList)[i].data);
    if (t.frameHandles)
        for (int32_t i = 0; i < HandleSize(t.frameHandles) / static_cast<int32_t>(sizeof(FrameHandleEntry)); ++i)
            HandleDispose(HandleAs<FrameHandleEntry>(t.frameHandles)[i].copy);
    if (t.fontStyleTables)
        for (int j = 0; j < kFontStyleTableCount; ++j) {
            // Copied out by byte offset, matching how copyFontStyleTables stored it; an empty slot
            // yields a null handle here.
            Handle copy;
            std::memcpy(&copy, *t.fontStyleTables + j * kFontStyleEntrySize + kFontStyleCopyOffset, sizeof copy);
            HandleDispose(copy);
        }
    // Clearing the handles as well lets a second release find nothing to walk.
    for (Handle* h : {&t.fontSlotTable, &t.kernFontList, &t.fontNameIndex, &t.kernHandleList,
                      &t.fontStyleTables, &t.frameIndex, &t.frameHandles})
        HandleDisposeClear(h);
}
