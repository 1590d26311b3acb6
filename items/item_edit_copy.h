// The working copy that the item panes edit: a scratch item of the edited item's kind
// (or of the current default kind, for editing the program's defaults) that takes the
// item's record, and the edit state snapshot of the item taken when the copy is begun.
// One copy at a time, program-wide; it owns its item. Window thread only.
#pragma once

#include <cstdint>

class ItemObject;
class PrototypeItems;

struct ItemEditCopy {
    ItemObject* workingCopy = nullptr;
    uint8_t prototypeFlag = 0;  // the copy edits the default of the holder's current kind
    uint8_t pictureFlag = 0;    // a picture box copy carries the source's picture state
    PrototypeItems* holder = nullptr;
};
extern ItemEditCopy itemEditCopy;

// Makes the working copy and answers it (a copy still held is ended first). With
// prototypeFlag: an item of the holder's current kind in no document (id 0) that takes
// that default's record, and the edit state starts with no item. Otherwise: an item of
// the item's kind in the current document, not registered there, that takes the item's
// record; the edit state is the item's tree. With pictureFlag a picture box copy gets an
// empty picture and the source's picture state. Null, with nothing held, for a missing
// item, a kind that cannot be made or without memory.
ItemObject* beginItemEditCopy(ItemObject* item, bool prototypeFlag, PrototypeItems& holder, bool pictureFlag);
// With the prototype flag the working copy goes into the default of its kind; then the
// copy is destroyed and the edit state cleared. Nothing without a copy.
void endItemEditCopy();
