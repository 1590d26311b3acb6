// Small decisions about single items that many operations ask (locked for moving, an
// active picture box, blocked from being anchored or listed and why, whether a tracker
// may start), and the upkeep of group member lists when items leave groups, nested
// groups are dissolved into their parents or items move to another container. Window
// thread only.
#pragma once

#include <cstdint>

class DocumentItems;
class ItemObject;
class PictureRegistry;
class TextAttributeTables;

// The reasons itemBlockReason answers (they are the numbers of the messages shown).
enum : int16_t {
    kBlockedAsGrouped = 36,        // a selection, an anchored item or a listed item
    kBlockedHoldsAnchored = 45,    // a text box that holds anchored items
};

// The state-word bits of a selection group that follow its members.
constexpr uint16_t kItemStateBits11And12 = 0x1800;
constexpr uint16_t kItemStateBit12 = 0x1000;
constexpr uint16_t kItemStateBit13 = 0x2000;

// The constrained-change lock (the resize lock) or the move lock is held.
bool isMoveOrConstrainLocked(const ItemObject* item);
// Any of the item's three output exclusion marks: its exclusion byte, the top bit of its
// first flag word's low byte, bit value 0x400 of its third flag word.
bool keptFromOutput(const ItemObject* item);
// A non-null item whose document id is not -1.
bool itemHasDocument(const ItemObject* item);
// A picture box whose picture-kind byte is 1, or that holds a picture and either has
// its flag bit 2 clear or lies in a document whose change flags let every picture act.
bool isActivePictureBox(ItemObject* item);
// 36 for a selection group, an anchored item or a listed item; else 45 for a text box
// with anchored items; else, for a group, the first non-zero answer of its members;
// else 0. The item must not be null.
int16_t itemBlockReason(const ItemObject* item);
// The track settings' mode byte decides: see the rule in the source. For a member of a
// constrained group the group's shape and locks count.
bool trackingAllowed(const ItemObject* item, uint8_t trackMode);

// Out of its parent group, and a group's own members detached (last first).
void releaseGroupMembers(ItemObject* item);
// Dissolves a group that has a parent group into that parent: the parent loses the
// group and gains its members, in order, at the end. Nothing for a group without one.
void mergeGroupIntoParent(ItemObject* group);
// A selection group takes its state bits from its members: bits 11-12 from member 0,
// state 2 when a later member's differ; bit 13 only while every member has it.
void syncSelectionGroupState(ItemObject* group);
// Moves an item into another container under a new id. 0 when it is there under that
// id already; the item that holds newId in the container (nothing changes); null when
// the item's own container does not know it; else the answer of the container's
// registration (non-null: the container) once the item was moved.
void* adoptItem(DocumentItems* container, ItemObject* item, int32_t newId);

// Sets bit 10 of the item's third flag word (the list mark) to bit 0 of the flag word and
// announces the item's change.
void setListMarkAndNotify(uint16_t flagWord, ItemObject* item);

// The text tables and the picture registry of the item's open document; null for an item
// of no open document.
TextAttributeTables* textAttributeTablesOfItem(const ItemObject* item);
PictureRegistry* pictureRegistryOfItem(const ItemObject* item);

// Numbers an item through two item commands on its document's property (the document's
// name is the key) inside one undo action of kind 8: a value of
// 0 or more as the number text (command 108), a 16-bit value of 0 or more through the
// text form. 0; 4 without item; 13 when the item is edit-locked.
struct ItemNumberSettings {
    ItemObject* item;
    int32_t value;
    int16_t shortValue;
};
constexpr const char* kItemNumberProperty = "item number";
constexpr int32_t kItemNumberCommand = 108;
int32_t applyItemNumberSettings(const ItemNumberSettings& settings);
