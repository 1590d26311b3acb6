// The program's default item of each kind, held together in one PrototypeItems object.
// The defaults share one set of common record fields (kept alike by the holder), and the
// holder's kind byte is the current prototype kind. Operations given a prototype item
// work on the default of the kind they are about. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "items/group_item.h"
#include "items/item_kinds.h"
#include "items/picture_box_item.h"
#include "items/text_box_item.h"

class PrototypeItems : public ItemObject {
public:
    // The defaults of every kind; the current kind is 0.
    PrototypeItems();
    // Then the stored default record (a full-form record with its kind's part, whose kind
    // byte is at offset 36) is read into the default of its kind, which becomes current.
    PrototypeItems(const uint8_t* stored, size_t size);

    // In the order they are built; destroyed in reverse.
    TextBoxItem textBox{PrototypeDefault{}};
    PictureBoxItem pictureBox{PrototypeDefault{}};
    GroupItem group{PrototypeDefault{}};
    SpreadRecord spread{0};
    Kind5Item kind5{PrototypeDefault{}};
    PlainItem plain{PrototypeDefault{}};

    // Copies another item into the default of its exact class (another holder: each
    // default into its match), or anything else into the common part only.
    void assignFrom(const ItemObject& other) override;
    // Repainting the holder repaints the default of the current kind (nothing for a kind
    // above 5): the one operation of a 32-bit argument the holder forwards.
    void invalidateItem(int32_t parts) override;
    // Makes every default's common record fields those of `source` (one of them or the
    // holder), each keeping its kind.
    void shareRecordFrom(const ItemObject& source);
};

// The holder itself or one of its six defaults; false for null.
bool isPrototypeItem(const PrototypeItems& holder, const ItemObject* item);
// The default of the current prototype kind; null for a kind above 5.
ItemObject* prototypeOfKind(PrototypeItems& holder);
// The default of a kind without making it current; null for a kind above 5.
ItemObject* prototypeOfKind(PrototypeItems& holder, uint8_t kind);
// Makes the kind current and answers the shared record (the holder).
ItemObject& setPrototypeKind(PrototypeItems& holder, uint8_t kind);
// For kinds 0 to 5 makes the kind current and answers its default; null otherwise, and
// nothing changes.
ItemObject* selectPrototypeKind(PrototypeItems& holder, int16_t kind);

// The program's holder, built on first use; it lives until the process ends.
PrototypeItems& prototypeItems();
// The item itself, or for a prototype item the default that the operation is about.
ItemObject* resolvePrototypeItem(ItemObject* item);
PictureBoxItem* asPictureBox(ItemObject* item);
GroupItem* asGroupItem(ItemObject* item);
// The spread for a spread item, the default spread for a prototype, else null.
SpreadRecord* asKind1Item(ItemObject* item);
