/*
 * Carries out module requests on items and passes item events on to modules. The property setters
 * and the lead-member toggle check the object, its lock and the index before they change anything.
 * The hook functions fill a zeroed record, call the handlers and read back any answer; most return
 * early when nobody listens. Byte settings take two steps: the block converter unpacks a stored
 * value and hands it to the request forwarder, which lets modules replace the byte. Change names
 * come from a built-in table first and from modules only for codes it does not cover.
 */
#include "items/item_module_hooks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/modified_state.h"
#include "items/current_item.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_registry.h"
#include "items/item_stories.h"
#include "items/item_structure.h"
#include "items/item_structure_undo.h"
#include "items/item_utilities.h"
#include "items/output_names.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/stories/story.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"
#include "undo/undo_stack.h"

namespace {

ItemStatePlatformQuery platformQuery = nullptr;

// The index names a record of the table; no index does while the table is absent.
template <class Record>
bool indexFits(int16_t index, const std::vector<Record>* table) {
    // The null test must come first, since the size is read through the table pointer.
    return table && index >= 0 && static_cast<size_t>(index) < table->size();
}

// Which entry of the change-name list names a code; 0 for codes that modules name.
int32_t programChangeNameIndex(int32_t code) {
    struct Range { int32_t first, last, index; };
    static const Range ranges[] = {
        {8404, 8404, 609}, {8406, 8407, 609}, {8415, 8417, 609}, {8440, 8441, 609},
        {8405, 8405, 608}, {8442, 8448, 608},
        {8408, 8409, 606}, {8411, 8412, 606}, {8457, 8457, 606},
        {8458, 8462, 607},
        {8449, 8456, kChangeNameGeneral}, {-1, -1, kChangeNameGeneral},
    };
    // Ranges are inclusive. Code 8443 falls in 8442 to 8448 and gives 608, while 8410 is in no
    // range and gives 0. No row may use index 0, because callers read it as not found.
    for (const Range& r : ranges)
        if (code >= r.first && code <= r.last) return r.index;
    return 0;
}

}  // namespace

int32_t setItemPropertyIndex(ItemObject* item, int16_t index) {
    ApiCall call;
    // Registration is tested before the item is read, so a stale pointer ends here instead of at
    // the lock.
    if (!isRegisteredItem(item)) return call.fail(kApiNoObject);
    if (item->editLock.locked()) return call.fail(kApiLocked);
    if (!indexFits(index, itemPropertyTable))
        return call.fail(kApiOutOfRange);
    item->propertyIndex = index;
    return 0;
}

int32_t setTextBoxPropertyIndex(ItemObject* textBox, int16_t index) {
    ApiCall call;
    TextBoxItem* box = isRegisteredItem(textBox) ? asTextBox(textBox) : nullptr;
    if (!box) return call.fail(kApiNoObject);
    if (box->editLock.locked()) return call.fail(kApiLocked);
    if (!indexFits(index, textBoxPropertyTable))
        return call.fail(kApiOutOfRange);
    box->textBoxPropertyIndex = index;
    return 0;
}

int32_t setPictureBoxPropertyIndex(ItemObject* pictureBox, int16_t index) {
    ApiCall call;
    // The cast reads the object's type information, so it may run only on a pointer already known
    // to be registered.
    auto* box = isRegisteredItem(pictureBox) ? dynamic_cast<PictureBoxItem*>(pictureBox) : nullptr;
    if (!box) return call.fail(kApiNoObject);
    if (!indexFits(index, picturePropertyTable))
        return call.fail(kApiOutOfRange);
    if (box->editLock.locked()) return call.fail(kApiLocked);
    box->pictureBoxPropertyIndex = index;
    return 0;
}

// The undo kind of a change of a group's lead member: an item's values.
constexpr int16_t kLeadMemberUndoKind = 8;

int32_t toggleLeadMemberGroup(ItemObject* item) {
    ApiCall call;
    if (!isRegisteredItem(item) || item->kind != kItemGroup) return call.fail(kApiNoObject);
    // For a prototype, the lock, the undo record and the change all apply to the group held by
    // prototypeItems(), not to the pointer passed in.
    ItemObject* group = isPrototypeItem(prototypeItems(), item) ? &prototypeItems().group : item;
    if (itemEditLockOf(*group).isLocked()) return call.fail(kApiLocked);
    // The flags and the member order, so undo puts both back; every record pushed ends its
    // group, whether it was kept or not.
    UndoRecord* record = new MemberOrderRecord(kLeadMemberUndoKind, group);
    pushUndoRecord(record);
    if (group->groupFlags & kLeadMemberGroup) {
        group->groupFlags &= static_cast<uint16_t>(~kLeadMemberGroup);
        group->constrained = 0;
    } else {
        group->groupFlags |= kLeadMemberGroup;
        // The front member leads: it moves to the first place, the others keep their order.
        std::vector<ItemObject*>& members = group->members;
        // A group without members still gets the flag, but has no leader to take a constrained
        // state from.
        if (!members.empty()) {
            // Taken before the rotation, after which back() is another member. Members A, B, C
            // become C, A, B, and C is the leader.
            ItemObject* leader = members.back();
            std::rotate(members.begin(), members.end() - 1, members.end());
            group->constrained = isInConstrainedGroup(leader) ? 1 : 0;
        }
    }
    endUndoGroup();
    // A group that belongs to no document has no modified state to set.
    if (DocumentRecord* record = documentOfItem(group)) setDocumentModifiedState(*record, kStateEdited);
    return 0;
}

void setOwnerBlocksBypassed(uint8_t bypassed) { ownerBlocksBypassed = bypassed; }

uint8_t ownerBlocksBypassedState() { return ownerBlocksBypassed; }

int32_t objectSecondWord(const ItemObject* object, int32_t* out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    *out = -1;
    if (!object) return call.fail(kApiNoObject);
    *out = static_cast<int32_t>(ObjectRefOf(object));
    return 0;
}

int32_t findAnchorPosition(Handle story, const ItemObject* item) {
    // A module's handle is taken as a story only when the item's tables made it one.
    TextAttributeTables* tables = item ? textTablesOfItem(item) : nullptr;
    if (!tables || !story || !tables->isRegistered(story)) return 0;
    return anchorPositionInStory(storyOf(story), item);
}

void setItemStatePlatformQuery(ItemStatePlatformQuery query) { platformQuery = query; }

int32_t setItemStateBits(ItemObject* item, uint16_t twoBitState, uint16_t oneBitState, bool force) {
    if (!item) return kApiNoObject;
    if (item->documentId == -1) return kApiStorageFailure;
    int32_t result = 0;
    if (itemEditLockOf(*item).isLocked())
        result = kApiLocked;
    else if (item->anchorNumber == 0 && platformQuery && platformQuery(item) && item->moveLock.locked())
        result = kApiLocked;
    // Compared after the lock tests, so an unchanged request on a locked item still answers
    // kApiLocked.
    if (!force && twoBitState == twoBitStateOf(*item) && oneBitState == oneBitStateOf(*item)) return result;
    // The handlers' result is dropped: modules are told of the request but cannot refuse it. They
    // run before the flags are written, so the item still shows its old state to them.
    if (countHookHandlers(kHookItemState) > 0) {
        ItemStateNotice notice{};
        notice.item = ObjectRefOf(item);
        notice.twoBitState = twoBitState;
        notice.oneBitState = oneBitState;
        callHookHandlers(-1, kHookItemState, &notice, 0, nullptr);
    }
    // Only the low bits are stored: a two-bit state of 5 becomes 1, and a one-bit state of 2
    // becomes 0. The other bits of firstFlags are kept.
    if (result == 0)
        item->firstFlags = static_cast<uint16_t>((item->firstFlags & ~kItemStateBits) |
                                                 ((twoBitState & 3u) << kTwoBitStateShift) |
                                                 (oneBitState & 1u ? kOneBitStateMask : 0));
    return result;
}

int32_t forwardByteSettingRequest(const ByteSettingRequest& request) {
    if (request.number > kHighestByteSettingNumber) return 0;
    if (request.code != kByteSettingCode && request.code != kTextByteSettingCode) return 0;
    if (countHookHandlers(kHookByteSetting) == 0) return 0;
    // Either pointer level may be null; the current byte then counts as 0 and no answer is written
    // back.
    const int16_t current = request.byte && *request.byte ? **request.byte : 0;
    ByteSettingQuery query{};
    query.value = request.value;
    query.firstValue = request.firstValue;
    query.number = request.number;
    query.currentByte = current;
    // Preset to the current byte, so a handler that sets answered without giving a value leaves
    // the byte as it was.
    query.answerByte = current;
    query.kind = request.code == kByteSettingCode ? 1 : 2;
    const int32_t result = callHookHandlers(-1, kHookByteSetting, &query, 0, nullptr);
    // An answer wider than a byte is cut to its low eight bits, so 0x141 is stored as 0x41.
    if (query.answered && request.byte && *request.byte) **request.byte = static_cast<uint8_t>(query.answerByte & 0xFF);
    return result;
}

void notifyItemAdded(ItemObject* item, uint8_t flag) {
    // Tested first so that no object reference is asked for when no module listens.
    if (countHookHandlers(kHookItemAdded) == 0) return;
    ItemAddedNotice notice{};
    notice.item = ObjectRefOf(item);
    notice.flag = flag;
    callHookHandlers(-1, kHookItemAdded, &notice, 0, nullptr);
}

ChangeNameSource changeNameSource(int32_t code) {
    ChangeNameSource source{appResourceFile, kChangeNameList, kChangeNameGeneral};
    // Codes the program names never reach the hook, so a module cannot rename them.
    if (int32_t index = programChangeNameIndex(code)) {
        source.index = index;
        return source;
    }
    if (countHookHandlers(kHookChangeName) == 0) return source;
    ChangeNameQuery query{};
    query.changeCode = code;
    query.listId = -1;
    callHookHandlers(-1, kHookChangeName, &query, 0, nullptr);
    // listId alone decides whether a module answered; a resource file or index filled in without
    // it is ignored, and the general name stays.
    if (query.listId != -1) source = {static_cast<int16_t>(query.resourceFile), query.listId, query.index};
    return source;
}

int32_t changeKindName(int32_t code, char* out) {
    if (!out) return 0;
    const ChangeNameSource source = changeNameSource(code);
    // The current resource file is shared state, so it is put back after the read; later resource
    // calls would otherwise look in the name's source file.
    const int16_t previous = ResourceCurrentFile();
    ResourceUseFile(source.resourceFile);
    LoadIndexedCString(out, source.listId, static_cast<int16_t>(source.index));
    ResourceUseFile(previous);
    return 0;
}

uint16_t presetItemPropertyIndex() { return itemSecondIndex; }

int32_t convertByteSettingBlockHook(void* conversion) {
    auto* c = static_cast<TaggedBlockConversion*>(conversion);
    if (!c || (c->code != kByteSettingCode && c->code != kTextByteSettingCode) ||
        c->versionLetter > kHighestByteSettingNumber || !c->block)
        return 0;
    // The size is checked before the two bytes are copied, which would otherwise run past a
    // shorter block.
    if (HandleSize(c->block) < static_cast<int32_t>(sizeof(uint16_t))) return paramErr;
    uint16_t stored;
    std::memcpy(&stored, *c->block, sizeof stored);
    // Older documents kept the setting in one byte; a module's answer takes its place.
    uint8_t byte = static_cast<uint8_t>(stored & 0xFF);
    // The request takes a pointer to a pointer, as a handle would give, so the local byte needs
    // this extra level.
    uint8_t* at = &byte;
    // The whole stored value travels as firstValue and the version letter as number; value is 0
    // here.
    const ByteSettingRequest request{stored, c->versionLetter, 0, &at, c->code};
    const int32_t result = forwardByteSettingRequest(request);
    // Only a changed byte is written back. With 0x0141 stored, an answer of 0x41 leaves the block
    // alone, upper byte included, while 0x42 makes it 0x0042.
    if (byte != (stored & 0xFF)) {
        const uint16_t answered = byte;
        std::memcpy(*c->block, &answered, sizeof answered);
    }
    return result;
}

int32_t registerTaggedBlockConverter() {
    // The handler gets no context of its own and relies on the conversion record passed with each
    // call.
    return registerHookHandler(kHookTaggedBlockConversion, convertByteSettingBlockHook, kTaggedBlockConverterMode,
                               kTaggedBlockConverterPriority, nullptr);
}
