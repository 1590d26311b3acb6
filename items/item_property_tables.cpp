/*
 * Keeps three growing tables of property records and works out which record speaks for an item.
 * Each table is a global vector pointer paired with a counter for the next index, and making,
 * appending, removing and freeing must change both together. A new table gets record 0, then the
 * modules' records through a hook, then the program's own. An index request asks the modules
 * first, then combines a group's members, and otherwise gives a stored index or 0. Combined
 * results share one scratch record per table, so a later request may overwrite them; copy what
 * must last.
 */
#include "items/item_property_tables.h"

#include <cstring>

#include "items/item_object.h"
#include "items/prototype_items.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"

std::vector<ItemPropertyRecord>* itemPropertyTable = nullptr;
std::vector<TextBoxPropertyRecord>* textBoxPropertyTable = nullptr;
std::vector<PicturePropertyRecord>* picturePropertyTable = nullptr;
// A scratch index of 0 means that no table was made at start-up: index 0 belongs to record 0, so a
// scratch record cannot have it.
uint16_t itemScratchIndex = 0, itemSecondIndex = 0, textBoxScratchIndex = 0, pictureScratchIndex = 0;

namespace {

// The index the next appended record gets; equal to the table's size unless a table was
// replaced behind the counter's back.
uint16_t itemCounter = 0, textBoxCounter = 0, pictureCounter = 0;

template <class Record>
const Record* recordAt(const std::vector<Record>* table, int32_t index) {
    // The pointer leads into the vector's storage. An append may move that storage, so copy the
    // record before the table can grow.
    if (!table || index < 0 || static_cast<size_t>(index) >= table->size()) return nullptr;
    return &(*table)[static_cast<size_t>(index)];
}

// The items keep their record's index in a signed 16-bit field: a table holds at most
// kLastPropertyIndex + 1 records, and an append past that answers -1 and keeps nothing.
template <class Record>
int32_t append(std::vector<Record>& table, uint16_t& counter, const Record& record) {
    // At counter 32767 the record still goes in and the counter becomes 32768, which its unsigned
    // type can hold; the next append is refused.
    if (counter > kLastPropertyIndex) return -1;
    table.push_back(record);
    return counter++;
}

// Makes a table with its record 0, lets the modules append theirs (hook with a copy of
// record 0), and answers it for the program's own records.
template <class Record>
std::vector<Record>& makeTable(std::vector<Record>*& table, uint16_t& counter, const Record& first, int16_t hook) {
    // The parameter is a reference to the global pointer, so the new table is already in place
    // when the hook runs and a handler can append to it. Record 0 goes in before that, which
    // leaves the handlers the indexes from 1 up.
    delete table;
    table = new std::vector<Record>;
    counter = 0;
    append(*table, counter, first);
    if (countHookHandlers(hook) > 0) {
        // Handlers get a copy, so writing to it leaves record 0 as it was. Its object reference is
        // released before the copy goes out of scope, or the reference would outlive the record it
        // names.
        Record copy = first;
        PropertyTableHookBlock block{};
        block.record = ObjectRefOf(&copy);
        callHookHandlers(-1, hook, &block, 0, nullptr);
        ObjectRefRelease(&copy);
    }
    return *table;
}

template <class Record>
void removeLast(std::vector<Record>* table, uint16_t& counter) {
    if (!table || table->empty()) return;
    table->pop_back();
    // The next index must keep matching the table's size. The test stops a counter of 0 from
    // wrapping to 65535.
    if (counter > 0) --counter;
}

template <class Record>
void freeTable(std::vector<Record>*& table, uint16_t& counter) {
    counter = 0;
    delete table;
    // Lookups and appends test this pointer for null, so it must not keep the freed address.
    table = nullptr;
}

// Merges `from` into `into`: every word ORed, then the AND-combined bits (a mask per byte
// of the record) ANDed with their old value.
template <class Record>
void mergeRecord(Record& into, const Record& from, const uint8_t (&andMask)[sizeof(Record)]) {
    uint8_t before[sizeof(Record)];
    std::memcpy(before, &into, sizeof before);
    uint8_t* out = reinterpret_cast<uint8_t*>(&into);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(&from);
    // With mask 0x80, old byte 0x81 and new byte 0x02, the OR part gives 0x03 and the AND part 0,
    // so the result is 0x03: bit 7 is lost because only one record had it, while the other bits
    // add up.
    for (size_t i = 0; i < sizeof(Record); ++i)
        out[i] = static_cast<uint8_t>(((before[i] | in[i]) & ~andMask[i]) | (before[i] & in[i] & andMask[i]));
}

// The AND-combined bits of each record, as byte masks (little-endian words).
constexpr auto kItemAndMask = [] {
    // The struct carries the array because a function cannot return a plain array. Bytes not set
    // below stay 0, which means OR for all their bits.
    struct Mask {
        uint8_t bytes[sizeof(ItemPropertyRecord)] = {};
    } m;
    m.bytes[1] = 0x80;  // word 0 bit 15
    return m;
}();
constexpr auto kTextBoxAndMask = [] {
    struct Mask {
        uint8_t bytes[sizeof(TextBoxPropertyRecord)] = {};
    } m;
    m.bytes[0] = 0x02;   // bit 1 of the first 16-bit word
    // The array words[2] starts at byte 8; bit 21 is bit 5 of its third byte, hence byte 10 and
    // 0x20.
    m.bytes[10] = 0x20;  // bit 21 of words[2]
    m.bytes[22] = 0x08;  // bit 3 of the 16-bit word at byte 22
    return m;
}();

// What one of the two tables needs for combining.
template <class Record>
struct TableAccess {
    std::vector<Record>*& table;
    uint16_t& counter;
    const uint8_t (&andMask)[sizeof(Record)];
    // This is one of the public index functions, so looking up a member can itself ask the modules
    // and rewrite the scratch record.
    uint16_t (*indexOf)(const ItemObject*);
};

TableAccess<ItemPropertyRecord> itemAccess() {
    return {itemPropertyTable, itemCounter, kItemAndMask.bytes, itemPropertyIndex};
}
TableAccess<TextBoxPropertyRecord> textBoxAccess() {
    return {textBoxPropertyTable, textBoxCounter, kTextBoxAndMask.bytes, textBoxPropertyIndex};
}

template <class Record>
void combine(const TableAccess<Record>& access, ItemObject* const* items, int32_t count, Record* out) {
    std::vector<Record>* table = access.table;
    if (!table || !out) return;
    // Having no items yields record 0, so an empty nested group contributes record 0 rather than
    // nothing.
    if (!items || count <= 0) {
        if (!table->empty()) *out = (*table)[0];
        return;
    }
    uint32_t seen = 0;
    bool first = true;
    for (int32_t i = 0; i < count; ++i) {
        ItemObject* item = items[i];
        Record record{};
        bool valid = false;
        GroupItem* group = item ? asGroupItem(item) : nullptr;
        int32_t index = -1;
        // The recursion goes straight to the members: modules are not asked about the nested group
        // itself, though they can be asked about the plain items in it.
        if (group && item->kind == kItemGroup) {
            // A nested group is combined from its own members; its record is not kept.
            combine(access, group->members.data(), static_cast<int32_t>(group->members.size()), &record);
            valid = true;
        } else {
            // A null entry is not skipped. Unless a module answers for it, its index is 0 and
            // record 0 takes part.
            index = access.indexOf(item);
            // The index comes from an unsigned 16-bit number, so the shift count stays within 0 to
            // 30. Repeats from 31 up are merged again, which is harmless because ORing or ANDing
            // the same record twice changes nothing.
            if (index < 31) {
                if (seen & (1u << index)) continue;
                seen |= 1u << index;
            }
            if (const Record* r = recordAt(table, index)) {
                record = *r;
                valid = true;
            }
        }
        if (!valid) continue;
        // The first usable record is copied, since merging it would mix in whatever *out held
        // before. If no record is usable, *out keeps the caller's contents.
        if (first) {
            *out = record;
            first = false;
        } else {
            mergeRecord(*out, record, access.andMask);
        }
    }
}

// Combines into the scratch record and answers its index.
template <class Record>
uint16_t combineIntoScratch(const TableAccess<Record>& access, uint16_t scratch, ItemObject* const* items,
                            int32_t count) {
    // The result is built in a local record and stored last, because lookups made by combine may
    // write the same scratch record on the way. Starting from record 0 gives a defined result when
    // no item has a usable record.
    Record combined{};
    if (const Record* r = recordAt(access.table, 0)) combined = *r;
    combine(access, items, count, &combined);
    if (access.table && scratch < access.table->size()) (*access.table)[scratch] = combined;
    return scratch;
}

// Set while a module's answer is combined: the items it names answer their own records,
// so a module that names the item asked about (or answers for every item) cannot make the
// request recur without end.
bool combiningModuleAnswer = false;

// A module's answer to hook 504: a handle of object references to items, or null.
Handle moduleAnswer(const ItemObject* item) {
    if (combiningModuleAnswer || countHookHandlers(kHookPropertyIndex) == 0) return nullptr;
    PropertyIndexHookBlock block{};
    block.item = ObjectRefOf(item);
    callHookHandlers(-1, kHookPropertyIndex, &block, 0, nullptr);
    if (!block.answered || !block.items) return nullptr;
    Handle items = Handle::fromRef(block.items);
    // An empty handle counts as no answer and is disposed here, so a caller that gets a handle has
    // one with contents and must dispose it.
    if (HandleSize(items) <= 0) {
        HandleDispose(items);
        return nullptr;
    }
    return items;
}

template <class Record>
bool answerFromModule(const TableAccess<Record>& access, uint16_t scratch, const ItemObject* item, uint16_t* out) {
    Handle answer = moduleAnswer(item);
    if (!answer) return false;
    // The size is in bytes and a reference takes four, so a 12-byte handle names three items.
    const int32_t count = HandleSize(answer) / 4;
    std::vector<ItemObject*> items;
    // The references lie in the handle's own memory, so they are turned into pointers before the
    // handle is disposed.
    const uint32_t* refs = HandleAs<uint32_t>(answer);
    for (int32_t i = 0; i < count; ++i) items.push_back(ObjectFromRefAs<ItemObject>(refs[i]));
    HandleDispose(answer);
    combiningModuleAnswer = true;
    *out = combineIntoScratch(access, scratch, items.data(), count);
    combiningModuleAnswer = false;
    return true;
}

}  // namespace

// This also gives null while a module's answer is being combined, whatever the modules would say.
Handle modulePropertyAnswer(const ItemObject* item) { return moduleAnswer(item); }
// The last record goes, whoever appended it, so this takes back a record only if nothing was
// appended after it.
void removeLastItemPropertyRecord() { removeLast(itemPropertyTable, itemCounter); }
void removeLastTextBoxPropertyRecord() { removeLast(textBoxPropertyTable, textBoxCounter); }

void initItemPropertyTable() {
    // If the modules append three records, they get indexes 1 to 3, the scratch record gets 4 and
    // the second program record 5. The numbers depend on the modules, so use the variables and not
    // fixed indexes.
    auto& table = makeTable(itemPropertyTable, itemCounter, ItemPropertyRecord{}, kHookItemPropertyTable);
    itemScratchIndex = static_cast<uint16_t>(append(table, itemCounter, ItemPropertyRecord{}));
    ItemPropertyRecord second{};
    second.firstWord = 0x40000;
    itemSecondIndex = static_cast<uint16_t>(append(table, itemCounter, second));
}

void initTextBoxPropertyTable() {
    TextBoxPropertyRecord first{};
    // Items that are not text boxes count as record 0 when combined, unless a module answers for
    // them. As this bit is merged with OR, one such item in a group is enough to set it in the
    // group's result.
    first.words[3] = kTextBoxDefaultBit;
    auto& table = makeTable(textBoxPropertyTable, textBoxCounter, first, kHookTextBoxPropertyTable);
    textBoxScratchIndex = static_cast<uint16_t>(append(table, textBoxCounter, TextBoxPropertyRecord{}));
}

void initPicturePropertyTable() {
    auto& table = makeTable(picturePropertyTable, pictureCounter, PicturePropertyRecord{}, kHookPicturePropertyTable);
    pictureScratchIndex = static_cast<uint16_t>(append(table, pictureCounter, PicturePropertyRecord{}));
}

void freeItemPropertyTable() {
    freeTable(itemPropertyTable, itemCounter);
    // Zero also switches off combining and module answers in itemPropertyIndex, which would
    // otherwise aim at a scratch record that is gone.
    itemScratchIndex = itemSecondIndex = 0;
}
void freeTextBoxPropertyTable() {
    freeTable(textBoxPropertyTable, textBoxCounter);
    textBoxScratchIndex = 0;
}
void freePicturePropertyTable() {
    freeTable(picturePropertyTable, pictureCounter);
    pictureScratchIndex = 0;
}

const ItemPropertyRecord* itemPropertyRecord(int32_t index) { return recordAt(itemPropertyTable, index); }
const TextBoxPropertyRecord* textBoxPropertyRecord(int32_t index) { return recordAt(textBoxPropertyTable, index); }

int32_t appendItemPropertyRecord(const ItemPropertyRecord* record) {
    if (!record || !itemPropertyTable) return -1;
    return append(*itemPropertyTable, itemCounter, *record);
}

int32_t appendTextBoxPropertyRecord(const TextBoxPropertyRecord* record) {
    if (!record || !textBoxPropertyTable) return -1;
    return append(*textBoxPropertyTable, textBoxCounter, *record);
}

int32_t appendPicturePropertyRecord(const PicturePropertyRecord* record, int16_t* out) {
    ApiCall call;
    if (!record) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = -1;
    // The counter's value becomes the index handed out, so it must equal the table's size or the
    // index would name another record. By now *out is -1, so a failure leaves no usable index
    // there.
    if (!picturePropertyTable || pictureCounter != picturePropertyTable->size())
        return call.fail(kApiStorageFailure);
    const int32_t index = append(*picturePropertyTable, pictureCounter, *record);
    if (index < 0) return call.fail(kApiStorageFailure);
    *out = static_cast<int16_t>(index);  // append keeps it within kLastPropertyIndex
    return 0;
}

// Combined answers need the scratch record, which only a table made at start-up has.
uint16_t itemPropertyIndex(const ItemObject* item) {
    uint16_t answer = 0;
    const bool scratch = itemScratchIndex != 0;
    // The modules come before the null test, so they are asked about a null item too, and their
    // answer outranks the item's own index and a group's members.
    if (scratch && answerFromModule(itemAccess(), itemScratchIndex, item, &answer)) return answer;
    if (!item) return 0;
    ItemObject* self = const_cast<ItemObject*>(item);
    // An empty group is not combined; it falls through to its own stored index.
    if (scratch && item->kind == kItemGroup)
        if (GroupItem* group = asGroupItem(self); group && !group->members.empty())
            return combineIntoScratch(itemAccess(), itemScratchIndex, group->members.data(),
                                      static_cast<int32_t>(group->members.size()));
    // A negative stored index turns into a large one: -1 gives 65535, beyond the 32768 records a
    // table can hold, so the lookup finds no record.
    return static_cast<uint16_t>(item->propertyIndex);
}

uint16_t textBoxPropertyIndex(const ItemObject* item) {
    uint16_t answer = 0;
    const bool scratch = textBoxScratchIndex != 0;
    if (scratch && answerFromModule(textBoxAccess(), textBoxScratchIndex, item, &answer)) return answer;
    if (!item) return 0;
    ItemObject* self = const_cast<ItemObject*>(item);
    if (scratch && item->kind == kItemGroup) {
        GroupItem* group = asGroupItem(self);
        // Unlike in itemPropertyIndex, an empty group is combined as well: a count of 0 puts a
        // copy of record 0 into the scratch record.
        return combineIntoScratch(textBoxAccess(), textBoxScratchIndex, group ? group->members.data() : nullptr,
                                  group ? static_cast<int32_t>(group->members.size()) : 0);
    }
    // The index is read from the item that resolvePrototypeItem gives, not directly from the box
    // passed in. If that is no text box, the answer is 0.
    if (item->kind == kItemTextBox)
        if (auto* box = dynamic_cast<TextBoxItem*>(resolvePrototypeItem(self)))
            return static_cast<uint16_t>(box->textBoxPropertyIndex);
    return 0;
}

void combineItemPropertyRecords(ItemObject* const* items, int32_t count, ItemPropertyRecord* out) {
    // Without a table *out is left untouched, so the caller should fill it beforehand.
    combine(itemAccess(), items, count, out);
}

void combineTextBoxPropertyRecords(ItemObject* const* items, int32_t count, TextBoxPropertyRecord* out) {
    combine(textBoxAccess(), items, count, out);
}

bool itemStaysBehind(const ItemObject* item) {
    // This reads the stored index directly, so neither a module's answer nor a group's members
    // count and the scratch record is not disturbed. A first word with 0x40 but not 0x100 gives
    // false.
    const ItemPropertyRecord* r = item ? itemPropertyRecord(item->propertyIndex) : nullptr;
    return r && (r->firstWord & kPropertyStaysBehindBits) == kPropertyStaysBehindBits;
}

bool hasItemPropertyFlag(const ItemObject* item) {
    if (!item || !itemPropertyTable) return false;
    // Asking may rewrite the scratch record, so do not hold a pointer to a combined record across
    // this call. For a group, one member with the bit is enough, as it is merged with OR.
    const ItemPropertyRecord* r = itemPropertyRecord(itemPropertyIndex(item));
    return r && (r->flagByte & kPropertyHidden);
}

bool itemRefusesSharing(const ItemObject* item) {
    if (!item || !itemPropertyTable) return false;
    const ItemPropertyRecord* r = itemPropertyRecord(itemPropertyIndex(item));
    return r && (r->firstWord & kPropertyNoSharing);
}

bool mayTrackItem(int16_t trackType, const ItemObject* item) {
    if (!item) return false;
    if (item->resizeLock.locked() || item->moveLock.locked()) return false;
    const ItemPropertyRecord* r = itemPropertyRecord(itemPropertyIndex(item));
    // An item whose index finds no record is restricted by its locks alone.
    if (!r) return true;
    const uint8_t byte0 = static_cast<uint8_t>(r->firstWord);
    // Types each bit forbids, as bit masks of the type number.
    constexpr uint32_t kBit0Types = 1u << 1 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 6 | 1u << 8;
    constexpr uint32_t kBit1Types = 1u << 1 | 1u << 2 | 1u << 3 | 1u << 6 | 1u << 7 | 1u << 8;
    // The range test keeps the shift defined; a type outside 0 to 31 gives an empty mask, which no
    // record forbids. Type 4 is stopped by bit 0 but not by bit 1, type 2 by bit 1 but not by bit
    // 0.
    const uint32_t type = trackType >= 0 && trackType < 32 ? 1u << trackType : 0;
    if ((byte0 & kPropertyTrackBit0) && (kBit0Types & type)) return false;
    if ((byte0 & kPropertyTrackBit1) && (kBit1Types & type)) return false;
    return true;
}

namespace {
bool itemWordBit(int16_t index, uint32_t bit) {
    // The index is taken as given, with no module or group lookup. For a group the caller must
    // first get it from itemPropertyIndex.
    const ItemPropertyRecord* r = itemPropertyRecord(index);
    return r && (r->firstWord & bit);
}
bool textBoxWordBit(int32_t index, int word, uint32_t bit) {
    const TextBoxPropertyRecord* r = textBoxPropertyRecord(index);
    // The word number is not checked; it must lie within 0 to 22, the words of a 92-byte record.
    return r && (r->words[word] & bit);
}
}  // namespace

bool itemPropertyBit0(int16_t index) { return itemWordBit(index, kPropertyTrackBit0); }
bool itemPropertyBit1(int16_t index) { return itemWordBit(index, kPropertyTrackBit1); }
bool itemPropertyBit11(int16_t index) { return itemWordBit(index, kPropertyWord0Bit11); }
bool itemPropertyByte4Bit4(int16_t index) {
    const ItemPropertyRecord* r = itemPropertyRecord(index);
    return r && (r->flagByte & kPropertyNotSelectable);
}
// Byte 2 is bits 16 to 23 of the first word.
bool textBoxPropertyByte2Bit1(int16_t index) { return textBoxWordBit(index, 0, 0x02u << 16); }
bool textBoxPropertyWord3Bit3(int16_t index) { return textBoxWordBit(index, 3, kTextBoxWord3Bit3); }
bool textBoxPropertyWord3Bit4(int16_t index) { return textBoxWordBit(index, 3, kTextBoxWord3Bit4); }
bool textBoxPropertyWord3Bit10(int16_t index) { return textBoxWordBit(index, 3, kTextBoxWord3Bit10); }
bool textBoxPropertyWord3Bit11(int16_t index) { return textBoxWordBit(index, 3, kTextBoxWord3Bit11); }

// The text attribute locks sit in the record's 32-bit word 16.
bool isFontLocked(uint16_t index) { return textBoxWordBit(index, 16, 1u << 0); }
bool isSizeLocked(uint16_t index) { return textBoxWordBit(index, 16, 1u << 1); }
bool isKernTrackLocked(uint16_t index) { return textBoxWordBit(index, 16, 1u << 7); }
bool isKernTrackLocked2(uint16_t index) { return textBoxWordBit(index, 16, 1u << 8); }
bool textPropertyLocked(uint16_t index) {
    // The attribute mask comes to 0x19F, which leaves out bits 5 and 6: words[16] of 0x60 alone
    // does not lock the text, 0x100 does. Any of the low 13 bits of words[17] is enough as well.
    constexpr uint32_t kAttributeLocks = 0x1F | (1u << 7) | (1u << 8), kStyleLocks = 0x1FFF;
    return textBoxWordBit(index, 16, kAttributeLocks) || textBoxWordBit(index, 17, kStyleLocks);
}
