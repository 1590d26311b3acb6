// The item operations that add-on modules reach through the function table or hear of
// through hooks: property record indexes set on items, the lead-member mode of a group,
// an item's two state fields, the flag that makes item queries bypass item lists, the
// anchor position of an anchored item, byte-setting requests, the notice that items were
// added, and the names of change codes. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;

enum : int16_t {
    kHookItemAdded = 350,
    kHookItemState = 444,
    kHookChangeName = 521,
    kHookByteSetting = 646,
};

#define ITEM_ADDED_NOTICE_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(item, 8, uint32_t, swap)        \
    FIELD(flag, 12, uint8_t, keep)        \
    FIELD(fill, 13, uint8_t[3], keep)
GALLEY_RECORD(ItemAddedNotice, 16, ITEM_ADDED_NOTICE_FIELDS)
#define ITEM_STATE_NOTICE_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(item, 8, uint32_t, swap)        \
    FIELD(twoBitState, 12, uint16_t, swap) \
    FIELD(oneBitState, 14, uint16_t, swap)
GALLEY_RECORD(ItemStateNotice, 16, ITEM_STATE_NOTICE_FIELDS)
// A module that names a change sets listId (preset -1) with its resource file and index.
#define CHANGE_NAME_QUERY_FIELDS(FIELD)    \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(changeCode, 8, int32_t, swap)    \
    FIELD(resourceFile, 12, uint16_t, swap) \
    FIELD(listId, 14, int16_t, swap)       \
    FIELD(index, 16, int32_t, swap)
GALLEY_RECORD(ChangeNameQuery, 20, CHANGE_NAME_QUERY_FIELDS)
#define BYTE_SETTING_QUERY_FIELDS(FIELD)    \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(value, 8, uint32_t, swap)         \
    FIELD(firstValue, 12, uint16_t, swap)   \
    FIELD(number, 14, int16_t, swap)        \
    FIELD(currentByte, 16, int16_t, swap)   \
    FIELD(answerByte, 18, int16_t, swap)    \
    FIELD(answered, 20, uint8_t, keep)      \
    FIELD(kind, 21, uint8_t, keep)          \
    FIELD(fill, 22, uint8_t[2], keep)
GALLEY_RECORD(ByteSettingQuery, 24, BYTE_SETTING_QUERY_FIELDS)

// Add-on entries. The setters follow the error pair: 4 for an item that is not a live,
// registered item (isRegisteredItem) or one of another kind, 13 while its edit lock is held, 5 for an index that is negative or not below the
// count of its table (a picture box's index is tested before its lock).
int32_t setItemPropertyIndex(ItemObject* item, int16_t index);
int32_t setTextBoxPropertyIndex(ItemObject* textBox, int16_t index);
int32_t setPictureBoxPropertyIndex(ItemObject* pictureBox, int16_t index);
// Switches a group between an ordinary group and a lead-member group, in an undo group
// for the current item. A group that becomes one puts its front member (the one drawn
// last) first, as the leader, and is constrained when the leader is in a constrained
// group; one that stops being one is no longer constrained. The member order stays.
// Error pair: 4 for no live registered group, 13 while the group's edit lock is held.
int32_t toggleLeadMemberGroup(ItemObject* group);
void setOwnerBlocksBypassed(uint8_t bypassed);
uint8_t ownerBlocksBypassedState();
// Error pair: 5 without out; otherwise *out is preset to -1, and 4 for a null object;
// else *out is the object's reference, 0.
int32_t objectSecondWord(const ItemObject* object, int32_t* out);
// The position of the anchor character of the item in the story (a StoryRef); 0 for a
// null item, or a handle that is no story of the item's text tables.
int32_t findAnchorPosition(Handle story, const ItemObject* item);

// Sets the item's two-bit and one-bit states: 12 for an item of no document (-1); 13
// while its edit lock is held, or while it is not anchored, the platform answers yes for
// it and its move lock is held; else 0. Unless forced, unchanged values answer at once;
// otherwise modules hear of the request (hook 444) even when it is refused.
int32_t setItemStateBits(ItemObject* item, uint16_t twoBitState, uint16_t oneBitState, bool force);
// The platform's yes/no answer for an item that setItemStateBits asks (none: no).
using ItemStatePlatformQuery = bool (*)(const ItemObject* item);
void setItemStatePlatformQuery(ItemStatePlatformQuery query);

// The codes of the records that keep an item's and a text box's property index in older
// files.
constexpr FourCharCode kByteSettingCode = fourCC("Vbst");
constexpr FourCharCode kTextByteSettingCode = fourCC("Vtbs");

// A request for a byte setting that modules may answer (hook 646).
struct ByteSettingRequest {
    uint16_t firstValue;
    int16_t number;
    uint32_t value;
    uint8_t** byte;
    FourCharCode code;  // 'Vbst' or 'Vtbs'
};
constexpr int16_t kHighestByteSettingNumber = 67;
// 0 without doing anything for a number above 67, another code or no handler; else the
// hook call's result, with the byte stored when a module answered.
int32_t forwardByteSettingRequest(const ByteSettingRequest& request);
// The hook-529 handler of 'Vbst' and 'Vtbs' blocks of documents of version 'C' (67) or
// older (0 for blocks that are not its own; paramErr for one shorter than its 16-bit
// value): the stored value goes to modules as a byte-setting request (number: the
// version letter), and a byte they answer becomes the stored value. And its
// registration at start-up.
int32_t convertByteSettingBlockHook(void* conversion);
int32_t registerTaggedBlockConverter();

// Tells modules of a new item (hook 350): flag 0 after a document read it, 1 after an
// editing operation made it.
void notifyItemAdded(ItemObject* item, uint8_t flag);

// Where the name of a change code is read: the program's own resource file and string
// list 500 unless a module names another source for a code the program does not name.
struct ChangeNameSource {
    int16_t resourceFile;
    int16_t listId;
    int32_t index;
};
ChangeNameSource changeNameSource(int32_t code);
constexpr int16_t kChangeNameList = 500;
constexpr int32_t kChangeNameGeneral = 605;
// Copies the name into out (256 bytes) with its source file made current; answers 0.
int32_t changeKindName(int32_t code, char* out);

// The item property record that start-up appends last (its first word has bit 18 set).
uint16_t presetItemPropertyIndex();
