/*
 * Turns a text box into its stored forms and back, and sets or copies its fields as a whole. The
 * virtual calls near the end pick a form, check the buffer size and work through a local record.
 * That record goes to one writer or reader, which handles the common item part first and then the
 * text-box part. The old, full and image forms share one part layout, the aligned form ends in the
 * settings record instead, and one pair of templates serves both layouts. Flags, line-list state
 * and chain links are converted on the way; most other fields are plain copies.
 */
#include "items/text_box_records.h"

#include <cstring>

#include "items/item_kinds.h"
#include "items/text_box_item.h"

namespace {

// The bits that live only in textBoxFlags. The remaining six, 3 to 7 and 10, are packed from
// fields of their own, so this mask keeps old copies of them in textBoxFlags out of the stored
// word.
constexpr uint16_t kOwnFlagBits = 0x0007 | 0x0300 | 0xF800;  // bits 0-2, 8, 9, 11-15
constexpr uint16_t kLineListFlagBit = 0x0020;
// Exclusive limit: 65534 is the highest number taken as a link and 65535 gives none. A stored 0 is
// still passed to boxLinkFromNumber.
constexpr uint32_t kLinkNumberLimit = 0xFFFF;

// A stored link is a box number; any other value is no link (a pointer never comes from
// a file).
ItemObject* linkFromStored(uint32_t value) { return value < kLinkNumberLimit ? boxLinkFromNumber(value) : nullptr; }

// The list's state as its byte; a state outside the known ones (never made by the
// composition) is stored as one to compose again rather than cut to a byte.
uint8_t storedLineListState(int16_t state) {
    // The range is tested before the cast because a cast alone could land on a valid state: 256
    // would become 0. Here both 256 and -1 become kLineListToRecompose.
    return state >= 0 && state <= kLineListLastState ? uint8_t(state) : uint8_t(kLineListToRecompose);
}

// Form is either the settings record or the text-box part, which use the same member names. Bytes
// 38 and 39, and the part's last four bytes, differ between them and are left to the caller.
template <class Form>
void writeSettingsPart(const TextBoxItem& box, Form& out) {
    out.textStart = box.lines.settingWord;
    out.lineListState = storedLineListState(box.lines.state);
    out.linesMovedBack = box.lines.linesMovedBack;
    out.flags = packTextBoxFlags(box);
    out.gutter = box.gutterWidth;
    std::memcpy(out.insets, box.textInsets.inset, sizeof out.insets);
    out.textAngle = box.textAngle;
    out.field24 = box.field24Value;
    out.columns = box.columnCount;
    out.field25 = box.field25Value;
    out.field26 = box.field26Value;
    out.field27 = box.field27Value;
    out.nextBox = boxLinkNumber(box.nextBox);
    out.previousBox = boxLinkNumber(box.previousBox);
    out.composerValue = box.lines.composerValue;
    out.anchoredCount = box.anchoredCount;
    out.field33 = box.field33Value;
    out.field34 = box.field34Value;
    out.field35 = box.field35Value;
    out.field36 = box.field36Value;
}

// Mirrors writeSettingsPart: a setting added to one must be added to the other, or it is lost on a
// round trip. Apart from the insets, fields are assigned directly, so their listeners hear nothing
// and the edit lock is not asked.
template <class Form>
void readSettingsPart(TextBoxItem& box, const Form& in) {
    box.lines.settingWord = in.textStart;
    box.lines.state = lineListStateFromStored(in.lineListState);
    box.lines.linesMovedBack = in.linesMovedBack;
    unpackTextBoxFlags(box, in.flags);
    box.gutterWidth = in.gutter;
    // Gathered in a local value because the setter takes a TextInsets, while the record holds a
    // bare array of four numbers.
    TextInsets insets;
    std::memcpy(insets.inset, in.insets, sizeof insets.inset);
    // With no group given, the setter stores at once or commits a group of its own, so the insets
    // are settled on return. Its answer is not used: when the lock refuses them, the fields below
    // are still read.
    box.setTextBoxField29(&insets, nullptr);
    box.textAngle = in.textAngle;
    box.field24Value = in.field24;
    box.columnCount = in.columns;
    box.field25Value = in.field25;
    box.field26Value = in.field26;
    box.field27Value = in.field27;
    box.nextBox = linkFromStored(in.nextBox);
    box.previousBox = linkFromStored(in.previousBox);
    box.lines.composerValue = in.composerValue;
    box.anchoredCount = in.anchoredCount;
    box.field33Value = in.field33;
    box.field34Value = in.field34;
    box.field35Value = in.field35;
    box.field36Value = in.field36;
}

void writePart(const TextBoxItem& box, TextBoxRecordPart& out) {
    writeSettingsPart(box, out);
    out.field25Tail = box.field25Tail;
    out.field36Tail = box.field36Tail;
}

// The two tail fields exist only in this layout. Reading an aligned form does not come through
// here, so the box then keeps the values it had.
void readPart(TextBoxItem& box, const TextBoxRecordPart& in) {
    readSettingsPart(box, in);
    box.field25Tail = in.field25Tail;
    box.field36Tail = in.field36Tail;
}

// Copies a handle member for the box that receives it; null without memory.
Handle copiedHandle(Handle from) {
    Handle copy;
    if (from) HandleDuplicateInto(from, &copy);
    return copy;
}

}  // namespace

// Counterpart of storedLineListState. The stored byte is unsigned, so only the upper bound needs a
// test.
int16_t lineListStateFromStored(uint8_t stored) {
    return stored <= kLineListLastState ? int16_t(stored) : kLineListToRecompose;
}

// The separate fields win over whatever textBoxFlags holds at their bits. With textBoxFlags
// 0x0001, field28Value 2, individualInsets 1 and the other flags 0, the word is 0x0001 | 0x0080 |
// 0x0400 = 0x0481. Only the low bit of each flag counts, and the low two of field28Value.
uint16_t packTextBoxFlags(const TextBoxItem& box) {
    uint16_t word = box.textBoxFlags & kOwnFlagBits;
    word |= (box.field31Flag & 1) << 3;
    word |= (box.field32Flag & 1) << 4;
    word |= (box.lines.flag & 1) << 5;
    word |= (box.field28Value & 3) << 6;
    word |= (box.individualInsets & 1) << 10;
    return word;
}

void unpackTextBoxFlags(TextBoxItem& box, uint16_t word) {
    // Bits 3, 4, 6, 7 and 10 are kept here as well as in their fields. That does no harm, since
    // packing masks them off. For 0x0481 the lines below give field28Value 2, individualInsets 1
    // and both field flags 0.
    box.textBoxFlags = static_cast<uint16_t>((word & ~kLineListFlagBit) | (box.textBoxFlags & kLineListFlagBit));
    box.lines.flag = (word >> 5) & 1;
    box.field28Value = static_cast<int16_t>((word >> 6) & 3);
    box.individualInsets = (word >> 10) & 1;
    box.field31Flag = (word >> 3) & 1;
    box.field32Flag = (word >> 4) & 1;
}

void writeTextBoxSettings(const TextBoxItem& box, TextBoxSettingsRecord& out) { writeSettingsPart(box, out); }

bool textBoxFlagsMatch(const TextBoxItem& box, const TextBoxSettingsRecord& record) {
    return record.flags == packTextBoxFlags(box);
}

// Compares composition results too, such as the line-list state, linesMovedBack and composerValue,
// so composing a box again can end a match although no setting was edited. The flag words are
// compared first, which spares building a record when they differ.
bool textBoxMatchesSettings(const TextBoxItem& box, const TextBoxSettingsRecord& record) {
    if (!textBoxFlagsMatch(box, record)) return false;
    TextBoxSettingsRecord own;
    writeTextBoxSettings(box, own);
    own.reserved = record.reserved;  // not part of the settings
    // A bytewise comparison works only because the writer and the line above together fill all 64
    // bytes of own. A field added to the record but not written would compare indeterminate bytes.
    return std::memcmp(&own, &record, sizeof own) == 0;
}

void writeOldTextBoxRecord(const TextBoxItem& box, OldStoredTextBoxRecord& out) {
    writeOldItemRecord(box, out.item);
    writePart(box, out.box);
}

bool readOldTextBoxRecord(TextBoxItem& box, const OldStoredTextBoxRecord& in, bool takeBase) {
    if (takeBase) readOldItemRecord(box, in.item, false);
    readPart(box, in.box);
    return true;
}

void writeFullTextBoxRecord(const TextBoxItem& box, StoredTextBoxRecord& out) {
    writeFullItemRecord(box, out.item);
    writePart(box, out.box);
}

bool readFullTextBoxRecord(TextBoxItem& box, const StoredTextBoxRecord& in, bool takeBase) {
    if (takeBase) readFullItemRecord(box, in.item, false);
    readPart(box, in.box);
    return true;
}

// Leaves the 16 reserved bytes before the settings and the reserved word inside them as they were
// in out. The two tail fields have no place in this form and are not stored.
void writeAlignedTextBoxRecord(const TextBoxItem& box, AlignedTextBoxRecord& out) {
    writeAlignedItemRecord(box, out.item);
    writeTextBoxSettings(box, out.settings);
}

bool readAlignedTextBoxRecord(TextBoxItem& box, const AlignedTextBoxRecord& in, bool takeBase) {
    if (takeBase) readAlignedItemRecord(box, in.item, false);
    readSettingsPart(box, in.settings);
    return true;
}

bool writeTextBoxRecordImage(const TextBoxItem& box, TextBoxRecordImage& out) {
    // The two keep-together counts go in a byte each; a count that does not fit is
    // refused rather than cut.
    const int32_t counts[2] = {box.lines.overflowLinesA, box.lines.overflowLinesB};
    // Checked before anything is written, so a refusal leaves out untouched. A count of 255
    // passes; 256 or -1 refuses the whole image.
    for (int32_t count : counts)
        if (count < 0 || count > UINT8_MAX) return false;
    writeItemRecordImage(box, out.item);
    writePart(box, out.box);
    TextBoxImageTail& t = out.tail;
    t.zeroWord = 0;
    t.zeroHalf = 0;
    t.compositionFlags = box.compositionFlags;
    t.blockHandle = 0;
    t.overflowLines[0] = uint8_t(counts[0]);
    t.overflowLines[1] = uint8_t(counts[1]);
    std::memcpy(t.pathValues, box.pathValues, sizeof t.pathValues);
    t.auxHandle = 0;
    t.pathStamp = box.pathStamp;
    t.pathShape = 0;
    t.pathTail = box.pathTail;
    t.pathTailByte = box.pathTailByte;
    return true;
}

// The box keeps its own block, auxiliary handle and path shape, because the image holds only zeros
// for them. The path values and stamp are taken all the same.
void readTextBoxRecordImage(TextBoxItem& box, const TextBoxRecordImage& in) {
    readItemRecordImage(box, in.item);
    readPart(box, in.box);
    const TextBoxImageTail& t = in.tail;
    box.compositionFlags = t.compositionFlags;
    std::memcpy(box.pathValues, t.pathValues, sizeof box.pathValues);
    box.pathStamp = t.pathStamp;
    box.pathTail = t.pathTail;
    box.pathTailByte = t.pathTailByte;
}

namespace {
// The buffer may be larger than the form and at any alignment: the work is done on a local copy,
// and bytes past the form are not touched.
template <class Form>
bool writeForm(const TextBoxItem& box, uint8_t* out, size_t size, void (*write)(const TextBoxItem&, Form&)) {
    if (!out || size < sizeof(Form)) return false;
    Form form;
    std::memcpy(&form, out, sizeof form);  // the bytes a writer leaves alone stay
    write(box, form);
    std::memcpy(out, &form, sizeof form);
    return true;
}
// Kept apart from writeForm because this writer can refuse. The caller's buffer is written only
// after it succeeds.
bool writeImageForm(const TextBoxItem& box, uint8_t* out, size_t size) {
    if (!out || size < sizeof(TextBoxRecordImage)) return false;
    TextBoxRecordImage form;
    std::memcpy(&form, out, sizeof form);
    if (!writeTextBoxRecordImage(box, form)) return false;
    std::memcpy(out, &form, sizeof form);
    return true;
}
// readCommon is handed on as takeBase, so without it the text-box part is still read and only the
// item part is skipped.
template <class Form>
bool readForm(TextBoxItem& box, const uint8_t* in, size_t size, bool readCommon,
              bool (*read)(TextBoxItem&, const Form&, bool)) {
    if (!in || size < sizeof(Form)) return false;
    Form form;
    std::memcpy(&form, in, sizeof form);
    return read(box, form, readCommon);
}
}  // namespace

// The least size the read and write calls accept: 495 bytes for image, 270 for full, 216 for old
// and 272 for aligned. A value outside the enum gives 0, and those calls then answer false.
size_t TextBoxItem::storedFormSize(ItemForm form) const {
    switch (form) {
    case ItemForm::image: return sizeof(TextBoxRecordImage);
    case ItemForm::full: return sizeof(StoredTextBoxRecord);
    case ItemForm::old: return sizeof(OldStoredTextBoxRecord);
    case ItemForm::aligned: return sizeof(AlignedTextBoxRecord);
    }
    return 0;
}

bool TextBoxItem::writeStoredForm(ItemForm form, uint8_t* out, size_t size) const {
    switch (form) {
    case ItemForm::image: return writeImageForm(*this, out, size);
    case ItemForm::full: return writeForm<StoredTextBoxRecord>(*this, out, size, writeFullTextBoxRecord);
    case ItemForm::old: return writeForm<OldStoredTextBoxRecord>(*this, out, size, writeOldTextBoxRecord);
    case ItemForm::aligned: return writeForm<AlignedTextBoxRecord>(*this, out, size, writeAlignedTextBoxRecord);
    }
    return false;
}

bool TextBoxItem::readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon) {
    switch (form) {
    case ItemForm::image:
        if (!in || size < sizeof(TextBoxRecordImage)) return false;
        {
            TextBoxRecordImage image;
            std::memcpy(&image, in, sizeof image);
            // Here readCommon decides about the whole image, unlike in the other forms: without it
            // the box is left unchanged and the answer is still true.
            if (readCommon) readTextBoxRecordImage(*this, image);
        }
        return true;
    case ItemForm::full: return readForm<StoredTextBoxRecord>(*this, in, size, readCommon, readFullTextBoxRecord);
    case ItemForm::old: return readForm<OldStoredTextBoxRecord>(*this, in, size, readCommon, readOldTextBoxRecord);
    case ItemForm::aligned:
        return readForm<AlignedTextBoxRecord>(*this, in, size, readCommon, readAlignedTextBoxRecord);
    }
    return false;
}

// The common fields are reset first, and the kind is set after that so that it stands. The
// assignments here do not touch the text's attribute marks, the runaround cache or the path
// glyphs.
void setTextBoxDefaults(TextBoxItem& box) {
    resetItemRecordFields(box);
    box.kind = kItemTextBox;
    box.compositionFlags = 0;
    box.textBoxFlags = 0;
    box.field28Value = 0;
    box.individualInsets = 0;
    box.field31Flag = box.field32Flag = box.flagsTail = 0;
    box.lines.settingWord = 0;
    box.gutterWidth = 0;
    const TextInsets none{};
    // Goes through the setter, as the readers do, so listeners of field 29 are told of the change.
    box.setTextBoxField29(&none, nullptr);
    box.textAngle = box.field24Value = 0;
    box.columnCount = box.field25Value = 0;
    box.field25Tail = 0;
    box.field26Value = box.field27Value = 0;
    box.nextBox = box.previousBox = nullptr;
    box.anchoredCount = 0;
    box.field33Value = box.field34Value = box.field35Value = box.field36Value = 0;
    box.field36Tail = 0;
    box.lines.reset();
    box.compositionBlock = nullptr;
    for (uint16_t& v : box.pathValues) v = 0;
    box.auxHandle = nullptr;
    box.pathStamp = 0;
    box.pathShape = nullptr;
    box.pathTail = 0;
    box.pathTailByte = 0;
    box.textBoxPropertyIndex = 0;
    box.resetMarker = -1;
    std::memset(box.reserved, 0, sizeof box.reserved);
}

// The chain links are copied as they are: the copy points at the same neighbours, whose own links
// are not changed here. Unlike the readers, it assigns the insets directly, past the edit lock and
// listeners.
void copyTextBoxFields(TextBoxItem& box, const TextBoxItem& from) {
    copyItemBase(box, from);
    box.kind = kItemTextBox;
    assignAttributeMarkMap(box.textAttributeMarks, from.textAttributeMarks);
    box.propertyIndex = from.propertyIndex;
    box.compositionFlags = from.compositionFlags;
    box.textBoxFlags = from.textBoxFlags;
    box.field28Value = from.field28Value;
    box.individualInsets = from.individualInsets;
    box.gutterWidth = from.gutterWidth;
    if (&box != &from) box.textInsets = from.textInsets;
    box.textAngle = from.textAngle;
    box.field24Value = from.field24Value;
    box.columnCount = from.columnCount;
    box.field25Value = from.field25Value;
    box.field25Tail = from.field25Tail;
    box.field26Value = from.field26Value;
    box.field27Value = from.field27Value;
    box.nextBox = from.nextBox;
    box.previousBox = from.previousBox;
    box.anchoredCount = from.anchoredCount;
    box.field33Value = from.field33Value;
    box.field34Value = from.field34Value;
    box.field35Value = from.field35Value;
    box.field36Value = from.field36Value;
    box.field36Tail = from.field36Tail;
    // The line list's settings and the rest of its state, not its lines.
    box.lines.copyStateFrom(from.lines);
    // Copying a box onto itself must skip this, or its handles would be replaced by duplicates of
    // themselves.
    if (&box != &from) {
        box.compositionBlock = copiedHandle(from.compositionBlock);
        box.auxHandle = copiedHandle(from.auxHandle);
        box.pathShape = copiedHandle(from.pathShape);
    }
    std::copy(std::begin(from.pathValues), std::end(from.pathValues), box.pathValues);
    box.pathStamp = from.pathStamp;
    box.pathTail = from.pathTail;
    box.pathTailByte = from.pathTailByte;
    box.resetMarker = from.resetMarker;
    box.textBoxPropertyIndex = from.textBoxPropertyIndex;
}
