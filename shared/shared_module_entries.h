// The add-on entries that read and change a project's shared items, the making of a page
// item use a shared item, and the sharing tests the interface asks. Every entry clears the
// error pair on entry, sets and reports the code of a bad argument and returns it.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/memory.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

class AttributeSetCore;
class ItemObject;
class SharedContentItem;
class SharedContentManager;
struct SharedItemDescription;
struct SharedKindRegistration;

// Hook 852 before a shared item is placed as a new page item: {+8 the shared item, +12 the
// reference page item, +16 vertical, +20 horizontal, +24 answer byte (1; cleared refuses)}.
constexpr int16_t kHookMayPlaceSharedItem = 852;
// Hooks 649 and 650 before and after a page item is made to use a shared item: {+8 the
// page item, +12 the shared item}.
constexpr int16_t kHookBeforeUseSharedItem = 649;
constexpr int16_t kHookAfterUseSharedItem = 650;
// Hook 672 before the users of a shared item change: {+8 the shared item, +12 the number
// of page items, +16 their 4-byte references, +20 interactive, +21 answer byte (0)}.
constexpr int16_t kHookMayChangeUsers = 672;
// The content undo actions around a page item taking a shared item.
constexpr int16_t kPictureContentAction = 50;
constexpr int16_t kTextContentAction = 51;

int32_t getProjectSharedContent(int32_t projectId, SharedContentManager** out);             // 3519
int32_t placeSharedItem(ItemObject* reference, SharedContentItem* item, const FixedPoint* point,
                        ItemObject** out);                                                   // 3308
int32_t apiIsSharedItem(ItemObject* pageItem, uint8_t* out, SharedContentItem** found);      // 3696
int32_t nextSharedItem(SharedContentManager* manager, SharedContentItem* after, SharedContentItem** out);  // 3697
int32_t countSharedItems(SharedContentManager* manager, int32_t* out);                       // 3699
int32_t sharedItemAt(SharedContentManager* manager, int32_t index, SharedContentItem** out); // 3700
int32_t getSharedItemName(SharedContentItem* item, StringRef* out);                          // 3701
int32_t renameSharedItem(SharedContentManager* manager, SharedContentItem* item, StringRef name);  // 3702
int32_t describeSharedItem(SharedContentItem* item, SharedItemDescription* out);             // 3703
int32_t getSharedItemUsers(SharedContentManager* manager, SharedContentItem* item, Handle list,
                           int32_t* count);                                                  // 3704
// The set object of the box that the page item uses first (its attributeSet in the page
// item's dispatcher): 5 no out; 4 no page item, no project, a first shared item of no box
// kind, no dispatcher, or a set the dispatcher does not hold (out null).
int32_t getSharedBoxAttributeSet(ItemObject* pageItem, AttributeSetCore** out);            // 3780
int32_t pageItemUsesKind(ItemObject* pageItem, int32_t kind, int32_t subkind, uint8_t* out,
                         SharedContentItem** found);                                         // 3786
int32_t setSharedItemModuleValue(SharedContentManager* manager, int32_t id, uint32_t owner, uint32_t value);  // 3789
int32_t getSharedItemId(SharedContentItem* item, int32_t* out);                              // 3790
int32_t registerSharedKind(const SharedKindRegistration* record);                           // 3507
int32_t getSharedContentItem(SharedContentItem* item, SharedContentItem** out);              // 4063
int32_t sharedItemById(SharedContentManager* manager, int32_t id, SharedContentItem** out);  // 4074
int32_t sharedItemNameExists(SharedContentManager* manager, StringRef name, uint8_t* out);   // 4092

// Makes the page item use the shared item of its project's manager, inside the content
// undo action: 0, the code of canAdd when it may not (12, 13, or 0 refused by a module),
// or 4/5 for a page item without project or an item the manager does not hold.
int32_t sharePageItem(ItemObject* pageItem, SharedContentItem* item);
// Appends the 4-byte references of the page items that use the item to the handle; count
// is the handle's size over 4.
int32_t listSharedItemUsers(int32_t projectId, SharedContentItem* item, Handle list, int32_t* count);
// Hook 672 about the users (or the one page item): true when no module refuses.
bool askUsersChange(int32_t projectId, SharedContentItem* item, ItemObject* single, bool interactive);
// Hook 869 while the description of a shared item is made: {+8 the shared item, +12 out
// a StringRef of a new String that the hook's caller appends and releases}.
constexpr int16_t kHookSharedItemDescription = 869;
// The description of a shared item: its kind's name, a separator, the item's own line
// (appendDescription), then what modules add through hook 869.
std::string sharedItemDescriptionText(const SharedContentItem& item);
// What the menus and the palette may offer for the page item.
void sharingStateOf(ItemObject* pageItem, bool* canShare, bool* mayChangeUsers, bool* isShared);
// Hook 859 for a page item of kind 5 or a constrained group member: {+8 the page item,
// +12 answer byte (1; cleared refuses)}.
constexpr int16_t kHookMaySharePageItem = 859;
