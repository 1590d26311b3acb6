// What a picture box drops when something its cached state depends on changes: the
// callers (colours, views, clipping, paste, the picture registry) pass a set of change
// bits, grouped here by what each group makes stale. Window thread only.
#pragma once

#include <cstdint>

#include "document/document_listener.h"
#include "toolbox/memory.h"

class ItemObject;
class LayoutView;

// The groups of change bits and what they make a picture box drop.
enum : uint32_t {
    kPictureChangeContents = 0x0002,        // the picture or its colours
    kPictureChangeBackground = 0x0010,      // the box's background
    kPictureChangeRunaround = 0x0040,       // the runaround outline caches go too
    kPictureChangePlacement = 0x0140,       // placement (0x100) with the runaround (320)
    kPictureChangeColourPreview = 0x1000,   // the colours as the screen shows them
    kPictureChangeScale = 0x2000,           // the view scale, before it changes
    // Every preview goes for any of these; a grey picture's for any of the grey group; a
    // colour picture's (kinds 0 and 3 to 5) for the background when it has no mask, and
    // for the colour preview bit.
    kPictureChangeAnyPreview = 0x2109,
    kPictureChangeGreyPreview = 0x1012,
    kPictureChangePendingMark = 0x218C,
};
// The numbers the callers pass: a cleared picture (65), a colour preview of a box (82),
// a replaced picture with its runaround (73).
constexpr uint32_t kPictureChangeCleared = 0x41;
constexpr uint32_t kPictureChangeColouredBox = 0x52;
constexpr uint32_t kPictureChangeReplaced = 0x49;
// A picture whose file was read again into its users (76).
constexpr uint32_t kPictureChangeImported = 0x4C;

// Whether a cached preview of a picture of the data colour kind (masked or not) is stale
// after the change bits.
bool pictureChangeDropsPreview(uint32_t bits, int16_t colourKind, bool masked);
// Applies the bits to a picture box; with null, to every picture box of the current
// document (nothing without one). Other items are left alone. Clears the error pair;
// answers 0.
int32_t updatePictureOnChange(ItemObject* box, uint32_t bits);

// Whether the box clips to a path of its own: a clipping type of 2 or more with a path or
// the number of one in a store.
bool pictureBoxHasClippingPath(ItemObject* box);
// The picture changed: a box that clipped to a path has its views redraw the path's area
// (a PictureBoxChangedNotice), and loses the path and its number; every picture box then
// clips to the box itself (type 1). Other items are left alone.
void resetClippingAndNotify(ItemObject* item);
// Store the type byte or the flags word of a picture box's clipping set-up, the rest kept;
// given the prototype holder or any of its defaults, they change the picture-box
// default's set-up. Other items are left alone.
void setPictureClipType(ItemObject* item, uint8_t type);
void setPictureClipFlags(ItemObject* item, uint16_t flags);

// Tells each layout view of the box's document that the area of the box's clipping path
// must be drawn again.
class PictureBoxChangedNotice : public DocumentNotification {
public:
    ItemObject* box = nullptr;
    void applyTo(DocumentListener& listener) const override;
};
// Stores the item in the notice, broadcasts it to the item's document when it has one,
// and clears the item again.
void sendPictureBoxChangedNotice(PictureBoxChangedNotice& notice, ItemObject* item);
// Tells the box's document listeners that the picture box changed (a
// PictureBoxChangedNotice); nothing for another item or one outside a document.
void notifyPictureBoxChanged(ItemObject* box);
// Drops a picture box's screen preview and the display kind it was built for, so that the
// next drawing builds it again for its view's scale and the box's present picture. Other
// items are left alone.
void refreshPictureScreenPreview(ItemObject* item);
// A view marks the clipping path's bounds (through the box's transform) for redrawing,
// when the box is its current item and either view flag bit 15 is set or the box is not
// an active picture box.
void invalidatePictureAreaInView(const PictureBoxChangedNotice& notice, LayoutView& view);
constexpr uint32_t kViewRedrawsActiveClip = 0x8000;

// Takes the program-wide item edit state table aside for a scope (the global is null
// meanwhile, so that the scope may build and clear one of its own) and puts it back at
// the scope's end. With an item, the scope's own table is built of it at once.
class ItemEditStateAside {
public:
    explicit ItemEditStateAside(ItemObject* build = nullptr);
    ~ItemEditStateAside();
    ItemEditStateAside(const ItemEditStateAside&) = delete;
    ItemEditStateAside& operator=(const ItemEditStateAside&) = delete;

private:
    Handle table_;
    int32_t cursor_;
};

// Add-on entry: whether a box is active (766). Its neighbours 758 and 759 are with the
// picture type tests.
bool apiPictureBoxIsActive(ItemObject* item);
