/*
 * Copies records out of the property tables by index and finds the one picture record that stands
 * for a picture box or a group. apiPictureOrGroupValue and combinePictureRecords call each other:
 * the first gives an index for one item, the second merges the records of a list, so groups inside
 * groups resolve by recursion. Merged results share a single scratch slot of the picture table, so
 * a caller must copy that record before the next merge. adjustCharacterForTextBox stands apart and
 * only reads a text box record.
 */
#include "items/property_record_access.h"

#include <vector>

#include "items/group_item.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"

namespace {

template <class Record>
bool copyRecord(const std::vector<Record>* table, uint16_t index, Record* out) {
    if (!out || (index & 0x8000) || !table || index >= table->size()) return false;
    *out = (*table)[index];
    return true;
}

// Set while a module's answer is combined: the items it names answer for themselves, so
// an answer that names the item asked about cannot recur without end.
bool combiningPictureAnswer = false;

// The merge is built in a local because a group among the items writes its own result to the same
// slot while this merge is still running.
void storeScratch(ItemObject* const* items, int32_t count, uint16_t* out) {
    PicturePropertyRecord combined{};
    combinePictureRecords(items, count, &combined);
    if (picturePropertyTable && pictureScratchIndex < picturePropertyTable->size())
        (*picturePropertyTable)[pictureScratchIndex] = combined;
    *out = pictureScratchIndex;
}

bool answerFromModule(ItemObject* item, uint16_t* out) {
    if (combiningPictureAnswer) return false;
    Handle answer = modulePropertyAnswer(item);
    if (!answer) return false;
    std::vector<ItemObject*> items;
    const uint32_t* refs = HandleAs<uint32_t>(answer);
    // The references are read out before the handle is disposed of. Bytes short of a whole
    // reference are dropped: 10 bytes give two items.
    for (int32_t i = 0, n = HandleSize(answer) / 4; i < n; ++i) items.push_back(ObjectFromRefAs<ItemObject>(refs[i]));
    HandleDispose(answer);
    combiningPictureAnswer = true;
    storeScratch(items.data(), static_cast<int32_t>(items.size()), out);
    combiningPictureAnswer = false;
    return true;
}

}  // namespace

bool copyItemPropertyRecord(uint16_t index, ItemPropertyRecord* out) {
    return copyRecord(itemPropertyTable, index, out);
}

bool copyTextBoxPropertyRecord(uint16_t index, TextBoxPropertyRecord* out) {
    return copyRecord(textBoxPropertyTable, index, out);
}

int32_t copyPicturePropertyRecord(uint16_t index, PicturePropertyRecord* out) {
    ApiCall call;
    if ((index & 0x8000) || !picturePropertyTable || index >= picturePropertyTable->size())
        return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = (*picturePropertyTable)[index];
    return 0;
}

int32_t apiPictureOrGroupValue(ItemObject* item, uint16_t* out) {
    ApiCall call;
    if (!item || (item->kind != kItemPictureBox && item->kind != kItemGroup)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = 0;
    // A module's answer goes before the item's own record, so even a group without members can get
    // one.
    if (answerFromModule(item, out)) return 0;
    if (item->kind == kItemPictureBox) {
        PictureBoxItem* box = asPictureBox(item);
        if (!box) return call.fail(kApiNoObject);
        *out = static_cast<uint16_t>(box->pictureBoxPropertyIndex);
        return 0;
    }
    GroupItem* group = asGroupItem(item);
    if (!group || group->members.empty()) {
        setLastError(kApiStorageFailure);
        return 0;
    }
    storeScratch(group->members.data(), static_cast<int32_t>(group->members.size()), out);
    return 0;
}

void combinePictureRecords(ItemObject* const* items, int32_t count, PicturePropertyRecord* out) {
    clearLastError();
    if (!out || !picturePropertyTable || picturePropertyTable->empty()) {
        setLastError(picturePropertyTable && !picturePropertyTable->empty() ? kApiOutOfRange : kApiNoObject);
        reportApiError();
        if (!out) return;
    } else {
        *out = (*picturePropertyTable)[0];
    }
    for (int32_t i = 0; items && i < count; ++i) {
        uint16_t index = 0;
        apiPictureOrGroupValue(items[i], &index);
        if (i == 0) {
            // The first item gives the whole record; when its copy fails, the output keeps record
            // 0 from above.
            copyPicturePropertyRecord(index, out);
            continue;
        }
        PicturePropertyRecord record{};
        if (copyPicturePropertyRecord(index, &record) != 0) continue;
        auto* first = reinterpret_cast<uint8_t*>(out);
        const auto* from = reinterpret_cast<const uint8_t*>(&record);
        // The last readable record decides these two bits: 0xF4 followed by records with low bits
        // 2 and then 1 becomes 0xF6, then 0xF5.
        first[0] = static_cast<uint8_t>((first[0] & ~0x03) | (from[0] & 0x03));
    }
}

void adjustCharacterForTextBox(uint16_t index, uint32_t* ch) {
    if (!ch) return;
    const TextBoxPropertyRecord* record = textBoxPropertyRecord(index);
    if (!record) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(record);
    // Tested first, so in hidden text characters 7 and 13 become asterisks too. Character 4
    // matches none of the three tests and stays as it is.
    if ((record->words[3] & (1u << 25)) && *ch != 4) {
        *ch = '*';
        return;
    }
    if ((*ch == 7 || *ch == 13) && (bytes[15] & 1)) {
        *ch = ' ';
        return;
    }
    const uint32_t c = *ch;
    // 0x2009 lies between the range and the last value and is left alone.
    if ((bytes[42] & 1) && (c == 9 || c == 15 || c == 16 || (c >= 0x2004 && c <= 0x2008) || c == 0x200A)) *ch = ' ';
}
