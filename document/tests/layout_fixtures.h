// Test helpers: give a document spreads and pages, and name items on them.
#pragma once

#include <cstring>
#include <initializer_list>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "items/item_deletion.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "toolbox/memory.h"

// Gives the record master spreads and document spreads with the given page counts,
// numbered 1, 2, 3 ... within each kind; pages are 612 pt wide from a 36 pt margin. The
// spreads it had before are deleted.
inline void giveSpreads(DocumentRecord& record, std::initializer_list<int16_t> masters,
                        std::initializer_list<int16_t> documents) {
    const Fixed margin = 36 << 16, width = 612 << 16;
    const int32_t had = record.spreads ? HandleSize(record.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    for (int32_t i = had - 1; i >= 0; --i) {
        ItemObject* old = HandleAs<ItemObject*>(record.spreads)[i];
        HandleAs<ItemObject*>(record.spreads)[i] = nullptr;
        if (old) deleteItem(old, 0);
    }
    record.settings.spreadMargin = margin;
    record.settings.pageWidth = width;
    record.settings.masterSpreadCount = static_cast<uint8_t>(masters.size());
    record.settings.documentSpreadCount = static_cast<int16_t>(documents.size());
    HandleSetSize(record.spreads, static_cast<int32_t>((masters.size() + documents.size()) * sizeof(ItemObject*)));
    int32_t slot = 0;
    for (auto kind : {masters, documents}) {
        int16_t first = 1;
        for (int16_t pages : kind) {
            auto* spread = new SpreadRecord(record.documentId);
            spread->firstPageNumber = first;
            setSpreadPages(*spread, pages, margin, width);
            first = static_cast<int16_t>(first + pages);
            HandleAs<ItemObject*>(record.spreads)[slot++] = spread;
        }
    }
}

inline void nameItem(ItemObject& item, const char* name) {
    Handle tag = HandleNewClear(sizeof(ItemNameRecord));
    auto* stored = HandleAs<ItemNameRecord>(tag);
    stored->length = static_cast<int32_t>(std::strlen(name));
    std::strncpy(stored->text, name, sizeof stored->text);
    item.tags().set(kItemNameTag, 0, tag);
}

// A rectangular box of the kind on the record's first spread, in front, under the id, its
// outline top, left, bottom and right (points).
inline ItemObject* placeBoxOfKind(DocumentRecord& record, uint8_t kind, int32_t id, int32_t top, int32_t left,
                                  int32_t bottom, int32_t right) {
    ItemObject* box = newItemOfKind(kind);
    box->documentId = record.documentId;
    box->shapeCode = 5;
    const int32_t outline[4] = {top << 16, left << 16, bottom << 16, right << 16};
    std::memcpy(box->outline, outline, sizeof outline);
    registerItemId(box, record.documentId, id);
    HandleAs<SpreadRecord*>(record.spreads)[0]->appendItem(box);
    return box;
}
// A plain box so.
inline ItemObject* placePlainBox(DocumentRecord& record, int32_t id, int32_t top, int32_t left, int32_t bottom,
                                 int32_t right) {
    return placeBoxOfKind(record, kItemPlain, id, top, left, bottom, right);
}
