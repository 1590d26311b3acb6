#include "document/open/legacy_reader.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/item_colour_targets.h"
#include "document/colour_table_file.h"
#include "document/document_file_io.h"
#include "document/document_model.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_type_settings.h"
#include "document/open/complete_read.h"
#include "document/open/document_file_job.h"
#include "document/open/legacy_converters.h"
#include "document/open/legacy_settings.h"
#include "document/open/older_documents.h"
#include "document/open/open_document.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/ruler_guides.h"
#include "document/tag_container.h"
#include "document/text_tables_file.h"
#include "fileformat/code_page.h"
#include "fileformat/code_page_resources.h"
#include "fileformat/byte_swap.h"
#include "fileformat/document_codec.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_guard.h"
#include "fileformat/layout_swap.h"
#include "fileformat/legacy_document_file.h"
#include "fileformat/tagged_chunk.h"
#include "fileformat/mac_text_tables.h"
#include "fonts/font_changes.h"
#include "geometry/shape_handle.h"
#include "items/item_accessors.h"
#include "items/item_geometry.h"
#include "items/item_kinds.h"
#include "items/line_frame_geometry.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"
#include "items/item_reference.h"
#include "items/item_runaround.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/text_box_item.h"
#include "items/text_box_records.h"
#include "output/print_settings.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/resource_list.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "resources/stored_record_forms.h"
#include "text/editing/text_box_chains.h"
#include "text/editing/text_selection.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/text_string.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint8_t kVersion48 = 48, kVersion56 = 56, kVersion64 = 64, kVersionB = 66;
constexpr int16_t kMaxPagesInSpread = 32767;

}  // namespace

uint8_t programKindOf(uint8_t legacyKind) {
    switch (legacyKind) {
    case 2: return kItemGroup;
    case 3: return kItemTextBox;
    case 4: return kItemPictureBox;
    case 5: return kItemLine;  // the module's item (kind 5), whatever its constant is called
    default: return kItemPlain;
    }
}

uint8_t oldItemShapeCode(uint8_t oldType, uint8_t subType, uint16_t flagWord) {
    const auto corners = static_cast<uint8_t>(5 + ((flagWord >> 9) & 3));
    switch (oldType) {
    case 0: return 1;  // a line between the rectangle's two corners
    case 1: return 2;  // an orthogonal line
    case 2: case 11: return 0;  // a group takes its outline from its members
    case 3:
        // A text box's sub-type: a plain rectangle, one with the flag word's corners, an
        // oval, or a free shape.
        if (subType == 3) return corners;
        if (subType == 4) return 9;
        if (subType >= 5) return 11;
        return 5;
    case 6: return corners;
    case 7: case 8: return 11;
    default: return 5;
    }
}

namespace {

// What one read keeps while it goes.
struct LegacyRead {
    LegacyDocumentFile& file;
    DocumentRecord& layout;
    uint8_t version;
    bool variant;
    uint8_t firstFlagByte = 0;
    ItemScrambleKeys keys;
    std::unique_ptr<ItemPartStream> items;  // versions 64 to 66
    std::vector<std::pair<ItemObject*, int32_t>> storyBlocks;  // text boxes and their story blocks
    // The bytes the stories took so far: in a sound file each story has bytes of its own,
    // so together they take no more than the file holds.
    int64_t storyBytes = 0;
    // From 64: the format records in the working form, held until the stories that name
    // them are made, and what each stored tab list index became.
    Handle characterFormats = nullptr, paragraphFormats = nullptr;
    std::vector<int32_t> tabListMap{};
    // The stories read, made once every spread is in: the box, the text and the runs in
    // host order (null below 64).
    struct PendingStory {
        ItemObject* box;
        Handle text, characterRuns, paragraphRuns;
    };
    std::vector<PendingStory> stories{};
    // What the colour bytes of old records name.
    OldColourIds colourIds{};

    ~LegacyRead() {
        HandleDispose(characterFormats);
        HandleDispose(paragraphFormats);
        for (PendingStory& story : stories)
            for (Handle h : {story.text, story.characterRuns, story.paragraphRuns}) HandleDispose(h);
    }
};

// A stored block that must be there, disposed of unread.
OSErr skipBlock(LegacyRead& r) { return r.file.readStoredBlock(nullptr); }

// The version stamp: from 56 a block, below a stamp of version x 65,536.
OSErr readVersionStamp(LegacyRead& r, uint32_t* stamp) {
    if (r.version < kVersion56) {
        *stamp = uint32_t(r.version) << 16;
        return noErr;
    }
    HandleGuard block;
    if (OSErr err = r.file.readStoredBlock(&block.h)) return err;
    *stamp = 0;
    if (block.h && HandleSize(block.h) >= 4) {
        std::memcpy(stamp, *block.h, 4);
        *stamp = legacyOrder32(*stamp, r.file.bigEndian());
    }
    return noErr;
}


bool localDaylightSaving() {
    const time_t now = time(nullptr);
    struct tm local {};
    return localtime_r(&now, &local) && local.tm_isdst > 0;
}

DaylightSavingQuery gDaylightSaving = localDaylightSaving;

}  // namespace

void setDaylightSavingQuery(DaylightSavingQuery query) { gDaylightSaving = query ? query : localDaylightSaving; }

uint32_t legacyPictureTimeToMac(uint32_t stored, uint8_t version, bool daylightSaving) {
    uint32_t t = stored + 2082830400u;
    if (!daylightSaving) t -= 3600u;
    if (version >= 63) t += 18000u;
    return t;
}

bool isLegacyHeader(const DocumentFileHeader& header) {
    if (header.byteOrder != kLittleEndianOrder && header.byteOrder != kBigEndianOrder) return false;
    const int16_t version = headerFieldValue(header.versionCode, header.byteOrder);
    if (version < 0 || version > 0xFF) return false;
    return version <= kVersionB || header.signature != kDocumentSignature;
}

int16_t legacyHeaderBlocks(uint8_t version) { return version < kVersionB ? 3 : 4; }
int32_t oldItemHeadSize(uint8_t version) { return version >= 63 ? 40 : 34; }
int32_t oldPicturePartSize(uint8_t oldType, uint8_t version, bool bigEndian) {
    if (oldType != 4 && oldType != 5) return 0;
    if (version < 56) return 104;
    return version >= 63 && !bigEndian ? 112 : 108;
}
int32_t oldItemRecordSizeOfType(uint8_t oldType) {
    if (oldType == 3) return kOldItemRecordSize;
    if (oldType == 4 || oldType == 5 || (oldType >= 12 && oldType <= 15)) return 240;
    if (oldType == 2 || oldType == 11) return 148;
    return 160;
}

namespace {

// The built-in colours (white, black, the process colours, registration) are in every
// list, also one not yet filled.
bool isBuiltInColourId(int16_t id) {
    constexpr int16_t kBuiltIn[] = {0, 1, 5, 6, 7, 8};
    return std::find(std::begin(kBuiltIn), std::end(kBuiltIn), id) != std::end(kBuiltIn);
}

}  // namespace

void oldColourToColourId(const OldColourIds& ids, const uint8_t* old, int16_t* id) {
    if (*old == kOldNoColour) {
        *id = kNoColour;
        return;
    }
    if (const auto it = ids.renumbered.find(*old); it != ids.renumbered.end()) {
        *id = it->second;
        return;
    }
    if (ids.known && ids.known(*old)) *id = *old;
}

void frameFromOldStyle(uint8_t style, ItemGeometry& geometry, int32_t) {
    FrameFields f = frameFieldsOf(geometry);
    f.lineStyleKind = kLineStyleDash;
    f.lineStyleId = style;
    putFrameFields(geometry, f);
}

void applyItemVersionDefaults(uint8_t version, ItemObject& item) {
    if (version > 63) return;
    FrameFields f = frameFieldsOf(item.geometry);
    f.frameValue = kFixedOne;
    f.gapValue = kFixedOne;
    putFrameFields(item.geometry, f);
    item.backgroundOpacity = kFixedOne;
}
namespace {

// The type code of a 34-byte head: its type and sub-type by code (codes 0 to 8 are the
// types 0 to 8 themselves; 9 and 10 a group and a picture of sub-types 1 and 2; 11 to 15
// text boxes of sub-types 1 to 5; 16 to 18 picture boxes of sub-types 1 to 3).
constexpr uint8_t kOldHeadTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 5, 3, 3, 3, 3, 3, 4, 4, 4};
constexpr uint8_t kOldHeadSubTypes[] = {0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 2, 1, 2, 3, 4, 5, 1, 2, 3};
static_assert(std::size(kOldHeadTypes) == kOldHeadTypeCodes && std::size(kOldHeadSubTypes) == kOldHeadTypeCodes);
// The record's type byte: for types 2 and 5 by the sub-type (groups of types 2 and 11,
// pictures of type 5), for type 4 by the sub-type (picture boxes of types 4 and 13 to 15),
// for the others by the type.
constexpr uint8_t kGroupAndPictureRecordTypes[] = {2, 11, 5, 5};
constexpr uint8_t kPictureBoxRecordTypes[] = {4, 13, 14, 15};
constexpr uint8_t kRecordTypesOfType[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

}  // namespace

OldHeadType oldHeadTypeOfCode(uint8_t code) {
    // A code past the tables is a type of its own, which reads as the unknown types do.
    if (code >= kOldHeadTypeCodes) return {code, 0, code};
    const uint8_t type = kOldHeadTypes[code], subType = kOldHeadSubTypes[code];
    if (type == 2 || type == 5) return {type, subType, kGroupAndPictureRecordTypes[subType]};
    if (type == 4) return {type, subType, kPictureBoxRecordTypes[subType]};
    return {type, subType, kRecordTypesOfType[type]};
}

uint8_t itemKindOfOldType(uint8_t oldType) {
    switch (oldType) {
    case 2: case 11: return 2;
    case 3: return 3;
    case 4: case 5: return 4;
    case 12: case 13: case 14: case 15: return 4;
    default: return 0;
    }
}

void scrambleOldItemHead(uint8_t* record, ItemScrambleKeys& keys) {
    record[0] ^= static_cast<uint8_t>(keys.itemScrambleKey);
    uint32_t id;
    std::memcpy(&id, record + 2, 4);
    id ^= uint32_t(keys.itemScrambleKey) * 0x10001u;
    std::memcpy(record + 2, &id, 4);
    keys.itemScrambleKey = static_cast<uint16_t>(keys.itemScrambleKey + keys.document + 1);
}

void adoptItemOwner(ItemObject& item, const DocumentRecord& owner) {
    item.documentId = owner.documentId;
    if (item.itemId > 0) registerItemId(&item, owner.documentId, item.itemId);
}

bool setItemNameText(ItemObject& item, const uint8_t* name) {
    if (name[0] > sizeof ItemNameRecord{}.text) return false;
    HandleGuard tag(HandleNewClear(sizeof(ItemNameRecord)));
    if (!tag.h) return false;
    auto* stored = HandleAs<ItemNameRecord>(tag.h);
    stored->length = name[0];
    std::memcpy(stored->text, name + 1, name[0]);
    if (item.tags().set(kItemNameTag, 0, tag.h) != noErr) return false;
    tag.release();
    return true;
}

namespace {

// An item whose tagged data holds an 'nEAX' chunk takes its first bytes (31 at most) as
// its name; the chunk stays. The chunks are in the current layout and whole.
void nameItemFromChunks(ItemObject& item, Handle chunks) {
    constexpr FourCharCode kOldNameTag = fourCC("nEAX");
    constexpr int32_t kNameRoom = 31;
    const auto* p = reinterpret_cast<const uint8_t*>(*chunks);
    const int64_t size = HandleSize(chunks);
    for (int64_t at = 0; at + 12 <= size;) {
        uint32_t length;
        FourCharCode tag;
        std::memcpy(&length, p + at, 4);
        std::memcpy(&tag, p + at + 4, 4);
        if (at + 12 + length > size) return;
        if (tag == kOldNameTag) {
            uint8_t name[kNameRoom + 1];
            name[0] = static_cast<uint8_t>(std::min<uint32_t>(length, kNameRoom));
            std::memcpy(name + 1, p + at + 12, name[0]);
            setItemNameText(item, name);
            return;
        }
        at += 12 + ((int64_t(length) + 1) & ~int64_t(1));
    }
}

// A picture file record of an old picture box in the legacy file-information layout; the
// time of 'II' records moved to the Mac epoch first. A damaged record answers -39.
OSErr convertOldPictureFileRecordOf(LegacyRead& r, Handle record) {
    if (!record || HandleSize(record) == 0) return noErr;
    if (HandleSize(record) < 33) return kLegacyDamaged;
    auto* b = reinterpret_cast<uint8_t*>(*record);
    if (r.file.bigEndian()) {
        // Into host order: the flags and volume (16-bit), the time, bounds and folder
        // (32-bit); the file type stays as it lies.
        for (int at : {4, 26}) {
            uint16_t v;
            std::memcpy(&v, b + at, 2);
            v = legacyOrder16(v, true);
            std::memcpy(b + at, &v, 2);
        }
        for (int at : {6, 10, 14, 18, 22, 28}) {
            uint32_t v;
            std::memcpy(&v, b + at, 4);
            v = legacyOrder32(v, true);
            std::memcpy(b + at, &v, 4);
        }
    } else {
        uint32_t t;
        std::memcpy(&t, *record + 6, 4);
        t = legacyPictureTimeToMac(t, r.version, gDaylightSaving());
        std::memcpy(*record + 6, &t, 4);
    }
    const OSErr err = convertOldPictureFileRecord(record);
    return err == paramErr ? OSErr(kLegacyDamaged) : err;
}

// A text box's settings from its old record, which holds them at 166 in the order of the
// settings record without its last four bytes: the text start (166), the line list's
// state and moved-back count (170, 171), the flag byte (172: the chain flags in bits 0 to
// 2, the two column flags in 3 and 4, the line list's flag in 5), the gutter (174), the
// four insets (178), the angle (194), fields 24 and 25 (198, 202 the columns, 203), 26 and
// 27 (204, 208: the settings record's two spare bytes after field 25 are not stored), the
// chain links (212, 216) and the composer and anchored words (220, 222). The four settings
// old records lack take fixed values; the chain links are not taken (the read chains boxes
// by their story blocks). Four insets that differ are individual insets, which is how the
// old program drew them. After the settings: the composition flags (230, bit 2, waiting
// for composition, cleared). The keep-together counts at 236 and 237 are not taken: the
// composition works them out again, as it does for every stored form.
void fillTextBoxFromOldRecord(const uint8_t* old, bool swap, TextBoxItem& box) {
    auto value = [&](int32_t at) {
        uint32_t v;
        std::memcpy(&v, old + at, 4);
        return static_cast<int32_t>(legacyOrder32(v, swap));
    };
    auto half = [&](int32_t at) {
        uint16_t v;
        std::memcpy(&v, old + at, 2);
        return legacyOrder16(v, swap);
    };
    box.lines.settingWord = value(166);
    box.lines.state = lineListStateFromStored(old[170]);
    box.lines.linesMovedBack = old[171];
    const uint8_t flags = old[172];
    box.textBoxFlags = static_cast<uint16_t>((box.textBoxFlags & ~7u) | (flags & 7u));
    uint8_t flag = (flags >> 3) & 1;
    box.setTextBoxField31(&flag, nullptr);
    flag = (flags >> 4) & 1;
    box.setTextBoxField32(&flag, nullptr);
    box.lines.flag = (flags >> 5) & 1;
    const Fixed gutter = value(174), angle = value(194), field24 = value(198);
    box.setTextBoxGutter(&gutter, nullptr);
    TextInsets insets;
    for (int i = 0; i < 4; ++i) insets.inset[i] = value(178 + 4 * i);
    box.setTextBoxField29(&insets, nullptr);
    const uint8_t individual = std::equal(insets.inset + 1, insets.inset + 4, insets.inset) ? 0 : 1;
    box.setTextBoxField30(&individual, nullptr);
    box.setTextBoxField23(&angle, nullptr);
    box.setTextBoxField24(&field24, nullptr);
    box.setTextBoxColumns(&old[202], nullptr);
    box.setTextBoxField25(&old[203], nullptr);
    const int32_t field26 = value(204), field27 = value(208);
    box.setTextBoxField26(&field26, nullptr);
    box.setTextBoxField27(&field27, nullptr);
    box.lines.composerValue = static_cast<int16_t>(half(220));
    box.anchoredCount = half(222);
    constexpr uint8_t kFixedSettings[4] = {1, 1, 3, 0};
    box.setTextBoxField33(&kFixedSettings[0], nullptr);
    box.setTextBoxField34(&kFixedSettings[1], nullptr);
    box.setTextBoxField35(&kFixedSettings[2], nullptr);
    box.setTextBoxField36(&kFixedSettings[3], nullptr);
    box.nextBox = box.previousBox = nullptr;
    constexpr uint16_t kCompositionWaits = 0x0004;
    box.compositionFlags = static_cast<uint16_t>(half(230) & ~kCompositionWaits);
}

// A picture box's own fields from its old record: the picture's colour byte (181) and
// shade (198, a shade past 100 % taken as full), the halftone screen (the screen byte at
// 220: four fixed screens, or pattern 7 with the flag at 221, the angle at 222 and the
// frequency at 226, 0 being 60 lines per inch) and the picture flags from the word at 230
// (bit 0, the value in bits 1 to 7 and bits 9 to 12, bit 9 being the content's flag).
void fillPictureBoxFromOldRecord(const uint8_t* old, LegacyRead& r, PictureBoxItem& box) {
    const bool swap = r.file.bigEndian();
    auto value = [&](int32_t at) {
        uint32_t v;
        std::memcpy(&v, old + at, 4);
        return static_cast<int32_t>(legacyOrder32(v, swap));
    };
    struct Screen {
        uint8_t pattern;
        Fixed angle, frequency;
        uint8_t flag;
    };
    constexpr Fixed kLinesPerInch60 = 60 << 16;
    constexpr Screen kFixedScreens[4] = {
        {0, 45 << 16, kLinesPerInch60, 0},
        {7, 0, kLinesPerInch60, 1},
        {7, 45 << 16, 30 << 16, 1},
        {7, 45 << 16, 20 << 16, 0},
    };
    Screen screen{7, value(222), value(226), old[221]};
    if (old[220] < 4) screen = kFixedScreens[old[220]];
    if (screen.frequency == 0) screen.frequency = kLinesPerInch60;
    box.pictureByte1 = screen.pattern;
    box.pictureByte2 = screen.flag;
    box.pictureFixed1 = screen.angle;
    box.pictureFixed2 = screen.frequency;

    uint16_t word;
    std::memcpy(&word, old + 230, 2);
    word = legacyOrder16(word, swap);
    setTextBoxFlag0(box, word & kPictureFlag0);
    setPictureFlagValue(box, static_cast<uint8_t>((word & kPictureFlagValueMask) >> 1));
    for (uint16_t bit : {kPictureContentFlagBit, kPictureFlag10, kPictureFlag11, kPictureFlag12})
        setPictureFlag(box, bit, word & bit);
    if (PlainPictureContent* plain = box.plainContent()) {
        plain->flag = (word & kPictureContentFlagBit) ? 1 : 0;
        oldColourToColourId(r.colourIds, &old[181], &plain->colour);
        const Fixed shade = value(198);
        plain->shade = shade >= 0 && shade <= kFixedOne ? shade : kFixedOne;
    }
}

// A picture box's picture from its old record: the content takes the box's colour and
// shade, then the placement its picture part held: the scales (182, 186), the size
// factors (190, 194), the offsets (202, 206), the skew (210) and the angle (214), stored
// as the content keeps them (no undo while a document is read).
void placeOldPicture(const uint8_t* old, bool swap, const PictureColourSub& colour, uint8_t byteSetting,
                     PictureContent& content) {
    content.colourSub = colour;
    content.byteSetting = byteSetting;
    auto value = [&](int32_t at) {
        uint32_t v;
        std::memcpy(&v, old + at, 4);
        return static_cast<int32_t>(legacyOrder32(v, swap));
    };
    content.scaleAcross = value(182);
    content.scaleDown = value(186);
    content.sizeFactorAcross = value(190);
    content.sizeFactorDown = value(194);
    content.offsetAcross = value(202);
    content.offsetDown = value(206);
    content.pictureSkew = value(210);
    content.pictureAngle = value(214);
}

// What old colour bytes name in the layout, the test of the layout's colours made once.
const OldColourIds& oldColourIdsOf(LegacyRead& r) {
    if (!r.colourIds.known) {
        ResourceTables* resources = r.layout.model ? r.layout.model->resourceTables : nullptr;
        r.colourIds.known = [resources](int16_t id) {
            return isBuiltInColourId(id) || (resources && resources->colours.exchange().colourById(id) != nullptr);
        };
    }
    return r.colourIds;
}

// The old record's fields that reach the item through its field setters as they stand
// (the record in the file's order): byte 10's bit 0 and bit 4, which are flags of their
// own, the turn and skew at 12 and 16, and the two mirror bits (7 and 8) of the flag word
// at 32.
struct OldItemFieldSetter {
    void (*set)(ItemObject& item, const uint8_t* old, bool swap);
};
int32_t oldRecordValue(const uint8_t* old, int32_t at, bool swap) {
    uint32_t v;
    std::memcpy(&v, old + at, 4);
    return static_cast<int32_t>(legacyOrder32(v, swap));
}
uint16_t oldRecordWord(const uint8_t* old, int32_t at, bool swap) {
    uint16_t v;
    std::memcpy(&v, old + at, 2);
    return legacyOrder16(v, swap);
}
constexpr OldItemFieldSetter oldItemFieldSetters[] = {
    {[](ItemObject& item, const uint8_t* old, bool) {
        const uint8_t bit = old[10] & 1;
        item.setItemField18(&bit, nullptr);
    }},
    {[](ItemObject& item, const uint8_t* old, bool) {
        const uint8_t bit = (old[10] >> 4) & 1;
        item.setItemField8(&bit, nullptr);
    }},
    {[](ItemObject& item, const uint8_t* old, bool swap) {
        const Fixed turn = oldRecordValue(old, 12, swap);
        item.setItemField0(&turn, nullptr);
    }},
    {[](ItemObject& item, const uint8_t* old, bool swap) {
        const Fixed skew = oldRecordValue(old, 16, swap);
        item.setItemField1(&skew, nullptr);
    }},
    {[](ItemObject& item, const uint8_t* old, bool swap) {
        const uint8_t bit = (oldRecordWord(old, 32, swap) >> 7) & 1;
        item.setItemField9(&bit, nullptr);
    }},
    {[](ItemObject& item, const uint8_t* old, bool swap) {
        const uint8_t bit = (oldRecordWord(old, 32, swap) >> 8) & 1;
        item.setItemField10(&bit, nullptr);
    }},
};

// Fills the item made for an old record (size bytes of it read, in the file's order):
// its shape by the old type, the defaults of those versions, the flags of byte 10 and of
// the flag word at 32, the turn and skew, the anchor fields (28 and 30), its colours
// through the layout's list, the outline, for all but groups the frame, the runaround
// from bits 5 and 6 of byte 10.
void fillItemFromOldRecord(const uint8_t* old, int32_t size, LegacyRead& r, ItemObject& item) {
    const bool swap = r.file.bigEndian();
    auto value = [&](int32_t at) { return oldRecordValue(old, at, swap); };
    const uint16_t flagWord = oldRecordWord(old, 32, swap);
    item.shapeCode = oldItemShapeCode(old[0], old[35], flagWord);
    applyItemVersionDefaults(63, item);
    for (const OldItemFieldSetter& setter : oldItemFieldSetters) setter.set(item, old, swap);
    // Bits 1 and 3 of byte 10 are bits of the first flag word; its bit 5 (no undo) and
    // bit 15 are not an old record's. The flag word keeps all but the mirror, corner and
    // picture bits (7 to 10, 12), which have fields of their own; bit 13 is the
    // constrained flag.
    constexpr uint16_t kFirstFlagsOfByte10 = 0x000A, kFirstFlagsCleared = 0x8020, kFlagWordOwnBits = 0x1780;
    constexpr uint16_t kConstrainedBit = 0x2000;
    item.firstFlags = static_cast<uint16_t>(((item.firstFlags & ~kFirstFlagsOfByte10) | (old[10] & kFirstFlagsOfByte10)) &
                                            ~kFirstFlagsCleared);
    item.flagsWord = static_cast<uint16_t>(flagWord & ~kFlagWordOwnBits);
    item.constrained = (flagWord & kConstrainedBit) ? 1 : 0;
    item.anchorNumber = static_cast<int16_t>(oldRecordWord(old, 28, swap));
    item.relatedNumber = oldRecordWord(old, 30, swap);
    const OldColourIds& colourIds = oldColourIdsOf(r);
    int16_t colour = item.backgroundColour;
    oldColourToColourId(colourIds, &old[1], &colour);
    item.setItemField3(&colour, nullptr);
    const Fixed fullShade = kFixedOne;
    item.setItemField4(&fullShade, nullptr);
    for (int i = 0; i < 4; ++i) item.outline[i] = value(132 + 4 * i);
    // A free shape's outline is a shape handle of its own, read from the polygon block
    // behind the record: the rectangle's first word is none.
    if (ownsShapeHandleCode(item.shapeCode & kShapeCodeMask)) item.outline[0] = 0;
    if (size > 148) {
        // The frame: its width and shade, its colour and its style in the old numbering.
        FrameFields frame = frameFieldsOf(item.geometry);
        // A width or shade no frame can have (a width past 864 points or below 0, a shade
        // past 100 %) is not taken: the frame keeps none, or full shade.
        const Fixed width = value(148), shade = value(152);
        frame.frameWidth = width >= 0 && width <= kMaxLineWidth ? width : 0;
        frame.frameShade = shade >= 0 && shade <= kFixedOne ? shade : kFixedOne;
        oldColourToColourId(colourIds, &old[156], &frame.frameColour);
        putFrameFields(item.geometry, frame);
        frameFromOldStyle(old[157], item.geometry, 0);
    }
    // The runaround from bits 5 and 6 of byte 10: none, an item's own, its box with path
    // flags 8, or its picture's outline with flags 13 (a traced path's bits 0 and 2 among
    // them), in the item's runaround contour: its type, its path flags and an outset of
    // 2 points on every side, the rest cleared.
    struct Runaround {
        uint8_t type;
        uint16_t pathFlags;
    };
    constexpr Runaround kRunarounds[4] = {{1, 0}, {0, 0}, {8, 8}, {5, 13}};
    constexpr Fixed kOldRunaroundOutset = 2 << 16;
    const Runaround runaround = kRunarounds[(old[10] >> 5) & 3];
    ContourSpec contour{};
    contour.type = runaround.type;
    contour.flags = runaround.pathFlags;
    setContourSpecRect(&contour, kOldRunaroundOutset, kOldRunaroundOutset, kOldRunaroundOutset, kOldRunaroundOutset);
    // A plain box keeps no runaround of a type above its own outline, as plain boxes read
    // from current files do not.
    if (hasShapeCode5To9(&item) && contour.type > 1) contour.type = 0;
    setItemRunaroundContour(item, contour);
    if (TextBoxItem* box = asTextBox(&item); box && size >= 238) fillTextBoxFromOldRecord(old, swap, *box);
    if (auto* picture = dynamic_cast<PictureBoxItem*>(&item); picture && size >= 232)
        fillPictureBoxFromOldRecord(old, r, *picture);
}

// A polygon block behind an old record: a shape brought to host order and held to its
// block, else the file is damaged; null for an empty block.
OSErr readPolygonBlock(LegacyRead& r, Handle* out) {
    HandleGuard shape;
    if (OSErr err = r.file.readStoredBlock(&shape.h)) return err;
    *out = nullptr;
    if (!shape.h || HandleSize(shape.h) == 0) return noErr;
    if (r.file.bigEndian()) swapShapeHandle(shape.h);
    if (!shapeFitsItsBlock(shape.h)) return kLegacyDamaged;
    *out = shape.release();
    return noErr;
}

// Whether an old item's runaround block follows its record: for lines, text boxes and
// picture boxes with a runaround (any but none, type 1); the picture boxes of 'II' files
// up to version 61 always store one, being plain rectangles.
bool oldItemStoresRunaround(const ItemObject& item, uint8_t version, bool bigEndian) {
    const bool runaround = itemRunaroundContour(item).type != 1;
    switch (item.kind) {
    case kItemTextBox: return runaround;
    case kItemPictureBox: return runaround || (!bigEndian && version <= 61 && itemIsSpecialBox(&item));
    case kItemPlain: return runaround && isLineShapeCode(item.shapeCode & kShapeCodeMask);
    default: return false;
    }
}

// An old item's runaround block, when its record says one follows: a polygon that becomes
// the item's runaround path; an empty block clears the runaround (no type, flags, outsets
// or path) and drops what the item kept of it. Items of no runaround or of their own
// outline (types 1 and 0) need no path, as the program's items do not: their block is
// read past. The running key moves on by one for every block.
OSErr readItemRunaround(LegacyRead& r, ItemObject& item) {
    if (!oldItemStoresRunaround(item, r.version, r.file.bigEndian())) return noErr;
    HandleGuard read;
    if (OSErr err = readPolygonBlock(r, &read.h)) return err;
    r.keys.itemScrambleKey = static_cast<uint16_t>(r.keys.itemScrambleKey + 1);
    if (itemRunaroundContour(item).type <= 1) return noErr;
    if (!read.h) {
        HandleDisposeClear(&item.ownedRunaroundPath);
        setItemRunaroundContour(item, ContourSpec{});
        discardRunaroundCache(item);
        return noErr;
    }
    const Handle path = read.release();
    HandleDisposeClear(&item.ownedRunaroundPath);
    item.ownedRunaroundPath = path;
    ContourSpec contour = itemRunaroundContour(item);
    contour.auxData[0] = path.ref();
    setItemRunaroundContour(item, contour);
    return noErr;
}

// An old record of versions below 64 (and above 66) made into an item: its type gives the
// kind, its rectangle the outline, with the fix-ups of every version.
OSErr readOldItem(LegacyRead& r, ItemObject** out) {
    const bool swap = r.file.bigEndian();
    uint8_t old[kOldItemRecordSize] = {};
    const int32_t head = oldItemHeadSize(r.version);
    if (OSErr err = r.file.readRaw(head, old)) return err;
    if (r.version >= kVersion56) scrambleOldItemHead(old, r.keys);
    // A 34-byte head holds one type code, which gives the type, the sub-type and the
    // record's type byte; longer heads hold all three.
    if (head < 40) {
        const OldHeadType type = oldHeadTypeOfCode(old[0]);
        old[0] = type.recordType;
        old[34] = type.type;
        old[35] = type.subType;
    }
    // Up to version 54 bit 3 of the flag byte meant something else.
    if (r.version <= 54) old[10] &= ~0x08;
    int32_t tagged;
    std::memcpy(&tagged, old + 24, 4);
    HandleGuard chunks;
    if (tagged != 0) {
        if (OSErr err = r.file.readStoredBlock(&chunks.h)) return err;
        if (chunks.h && HandleSize(chunks.h) == 0) HandleDisposeClear(&chunks.h);
        // Kept for 'II' files, in the current chunk layout.
        if (swap) HandleDisposeClear(&chunks.h);
        if (chunks.h)
            if (OSErr err = convertOldTaggedChunks(chunks.h)) return err == paramErr ? OSErr(kLegacyDamaged) : err;
    }
    const int32_t size = oldItemRecordSizeOfType(old[0]);
    if (const int32_t part = oldPicturePartSize(old[0], r.version, swap)) {
        // Picture items store a picture part of their own, moved into the record's places;
        // its last word (a runaround value) counts only for a box runaround.
        uint8_t picture[112];
        if (OSErr err = r.file.readRaw(part, picture)) return err;
        convertOldPictureSubRecord(picture, part, swap, old);
        if (part == 112 && (old[10] & 0x60) != 0x40) std::memset(old + 236, 0, 4);
    } else if (OSErr err = r.file.readRaw(size - 132, old + 132)) {
        return err;
    }
    // 'II' files stored frame style 13 of text boxes, pictures of type 5 and boxes as 135.
    constexpr uint8_t kStoredFrameStyle = 135, kFrameStyle = 13;
    if (!swap && (old[0] == 3 || old[0] == 5 || old[0] == 6) && old[157] == kStoredFrameStyle) old[157] = kFrameStyle;
    // A text box's composer word at 220 came with version 63; 'II' files kept the anchored
    // count there, which belongs at 222.
    if (old[0] == 3) {
        if (r.version < 63) std::memset(old + 220, 0, 2);
        if (!swap) {
            std::memcpy(old + 222, old + 220, 2);
            std::memset(old + 220, 0, 2);
        }
    }
    auto value = [&](int32_t at) {
        uint32_t v;
        std::memcpy(&v, old + at, 4);
        return static_cast<int32_t>(legacyOrder32(v, swap));
    };
    // A picture of type 5 and sub-type 2 is stored as type 5, its picture part and all,
    // and made as one of type 12.
    constexpr uint8_t kWholePictureType = 12;
    if (old[0] == 5 && old[35] == 2) old[0] = kWholePictureType;
    const uint8_t kind = itemKindOfOldType(old[0]);
    ItemObject* item = newItemOfKind(programKindOf(kind));
    fillItemFromOldRecord(old, size, r, *item);
    if (chunks.h) {
        nameItemFromChunks(*item, chunks.h);
        item->contentRefs[2] = chunks.release();
    }
    // A picture box with a picture file: its file record follows, for 'II' files with the
    // time moved to the Mac epoch, then in the legacy file-information layout.
    if (item->kind == kItemPictureBox && value(20) != 0) {
        HandleGuard record;
        if (OSErr err = r.file.readStoredBlock(&record.h)) {
            delete item;
            return err;
        }
        // The box shows the picture of that file, placed as the record says.
        OSErr err = convertOldPictureFileRecordOf(r, record.h);
        if (!err && record.h && HandleSize(record.h) > 0 && r.layout.model && r.layout.model->pictureRegistry) {
            PictureColourSub colour;
            uint8_t byteSetting = 0;
            if (const PlainPictureContent* plain = plainContentOf(item)) {
                colour = {plain->colour, plain->colourSecondValue, plain->shade};
                byteSetting = plain->byte;
            }
            PictureContent* content = r.layout.model->pictureRegistry->createContent(kReasonDocumentBox, item, nullptr);
            placeOldPicture(old, swap, colour, byteSetting, *content);
            if (PictureFileRecord* file = content->fileRecord()) file->setFromLegacyInfo(record.release());
        }
        if (err) {
            delete item;
            return err;
        }
    }
    // A free shape (a line along one, a text box of that shape) keeps its outline in a
    // polygon block; an empty block leaves the shape without one.
    if (ownsShapeHandleCode(item->shapeCode & kShapeCodeMask)) {
        Handle shape = nullptr;
        if (OSErr err = readPolygonBlock(r, &shape)) {
            delete item;
            return err;
        }
        item->outline[0] = static_cast<int32_t>(shape.ref());
    }
    if (OSErr err = readItemRunaround(r, *item)) {
        delete item;
        return err;
    }
    // The id, and the block number of every kind (a negative one is none).
    const int32_t id = value(2), block = std::max(value(6), 0);
    item->itemId = id == -1 ? 0 : id;
    item->auxValues[0] = block;
    adoptItemOwner(*item, r.layout);
    if (item->kind == kItemTextBox && block > 0) r.storyBlocks.emplace_back(item, block);
    *out = item;
    return noErr;
}

// An item of versions 64 to 66: the scrambled 148-byte record with its blocks, read by the
// item stream of the 148-byte form, which holds it until the spread's groups and chain are
// made; a text box's story block is noted for later.
void readCurrentItem(LegacyRead& r, SpreadRecord& spread) {
    ItemPartStream& stream = *r.items;
    if (r.version == kVersionB && stream.fillerWords && itemFillerDue(stream.keys.itemScrambleKey)) {
        uint16_t filler;
        if (OSErr err = r.file.readRaw(2, &filler)) throw FileErrorB(err, "legacy_reader", __LINE__);
    }
    ItemObject& item = stream.holdSpreadItem(stream.readItem(0), spread);
    stream.readItemParts(0, item);
    adoptItemOwner(item, r.layout);
    if (item.kind == kItemTextBox && item.auxValues[0] > 0) r.storyBlocks.emplace_back(&item, item.auxValues[0]);
}

// A run table of a stored story in 8-byte runs {format, length} in host order: with
// 32-bit block numbers (from 64) the runs are stored so, else as 16-bit pairs {format,
// length} widened. A block that holds no whole number of runs is damage.
OSErr readRunTable(LegacyRead& r, Handle* out) {
    HandleGuard table;
    if (OSErr err = r.file.readStoredBlock(&table.h)) return err;
    const bool swap = r.file.bigEndian();
    const bool wide = r.file.blockNumberWidth() == 4;
    const int32_t stored = wide ? 8 : 4;
    const int32_t size = table.h ? HandleSize(table.h) : 0;
    if (size % stored != 0) return kLegacyDamaged;
    // The run tables are the story's own bytes too: boxes that name one story block again
    // and again would hold its tables once a box.
    r.storyBytes += size;
    if (r.storyBytes > r.file.fileLength()) return eofErr;
    const int32_t n = size / stored;
    // 16-bit runs double in size: a table the working form cannot hold is damage.
    if (int64_t(n) * int64_t(sizeof(StoryRun)) > INT32_MAX) return kLegacyDamaged;
    HandleGuard runs(HandleNew(n * int32_t(sizeof(StoryRun))));
    if (!runs.h) return memFullErr;
    const auto* p = reinterpret_cast<const uint8_t*>(*table.h);
    for (int32_t i = 0; i < n; ++i) {
        StoryRun run;
        if (wide) {
            uint32_t words[2];
            std::memcpy(words, p + int64_t(i) * 8, 8);
            run.record = static_cast<int32_t>(legacyOrder32(words[0], swap));
            run.length = static_cast<int32_t>(legacyOrder32(words[1], swap));
        } else {
            uint16_t words[2];
            std::memcpy(words, p + int64_t(i) * 4, 4);
            run.record = static_cast<int16_t>(legacyOrder16(words[0], swap));
            run.length = legacyOrder16(words[1], swap);
        }
        HandleAs<StoryRun>(runs.h)[i] = run;
    }
    *out = runs.release();
    return noErr;
}

// A text box's stored story at its block: the text length, the two run tables (kept
// from 64, where the format records they name are kept), then the text (enciphered in an
// enciphered document). The length read is held to the file. The story is made later.
OSErr readTextBoxStory(LegacyRead& r, ItemObject* box, int32_t block) {
    if (OSErr err = r.file.positionAtBlock(block)) return err;
    uint32_t length = 0;
    if (OSErr err = r.file.readU32(&length)) return err;
    if (length > uint64_t(r.file.bytesLeft())) return eofErr;
    r.storyBytes += length;
    if (r.storyBytes > r.file.fileLength()) return eofErr;
    if (r.version >= kVersionB && (length & 0x1F) == 0)
        if (OSErr err = r.file.readRaw(1, nullptr)) return err;
    HandleGuard characterRuns, paragraphRuns;
    if (OSErr err = readRunTable(r, &characterRuns.h)) return err;
    if (OSErr err = readRunTable(r, &paragraphRuns.h)) return err;
    HandleGuard text;
    if (OSErr err = r.file.readStoredBlock(&text.h, true)) return err;
    const int32_t n = text.h ? HandleSize(text.h) : 0;
    if (uint32_t(n) != length) return eofErr;
    r.stories.reserve(r.stories.size() + 1);
    r.stories.push_back({box, text.release(), characterRuns.release(), paragraphRuns.release()});
    return noErr;
}

// Below 64 characters had no styles of their own: each character format takes the
// character style of its paragraph's style, the one character style in paragraphs of the
// first style sheet and none (-2) elsewhere. Character runs are cut where a paragraph
// ends and the two sides differ; each format used in both kinds of paragraph gets a copy
// for the second (the uses follow the runs, counted afterwards). Runs naming no format,
// and text past the paragraph runs, keep their format.
OSErr giveOldCharactersTheirParagraphStyle(LegacyRead& r) {
    ResourceTables* resources = r.layout.model ? r.layout.model->resourceTables : nullptr;
    if (!resources || !r.characterFormats || !r.paragraphFormats) return noErr;
    const int32_t characterCount = HandleSize(r.characterFormats) / int32_t(sizeof(CharacterFormatRecord));
    const int32_t paragraphCount = HandleSize(r.paragraphFormats) / int32_t(sizeof(ParagraphFormatRecord));
    constexpr int32_t kNoCharacterStyle = -2;
    const int32_t firstParagraphStyle = idAtStoredPosition(resources->paragraphStyles, 1);
    const int32_t firstCharacterStyle = idAtStoredPosition(resources->characterStyles, 1);
    auto styleOfParagraph = [&](int32_t record) {
        const ParagraphFormatRecord p = readRecord<ParagraphFormatRecord>(
            *r.paragraphFormats + int64_t(record) * int64_t(sizeof(ParagraphFormatRecord)), false);
        return p.styleId == firstParagraphStyle && firstParagraphStyle != kNoResourceId ? firstCharacterStyle
                                                                                       : kNoCharacterStyle;
    };
    // Format and style to the format that carries the style; the added formats go after
    // the read ones.
    std::map<std::pair<int32_t, int32_t>, int32_t> formatOf;
    std::set<int32_t> styled;
    std::vector<CharacterFormatRecord> added;
    auto formatWithStyle = [&](int32_t record, int32_t style) {
        const auto key = std::make_pair(record, style);
        if (auto found = formatOf.find(key); found != formatOf.end()) return found->second;
        CharacterFormatRecord c = readRecord<CharacterFormatRecord>(
            *r.characterFormats + int64_t(record) * int64_t(sizeof(CharacterFormatRecord)), false);
        int32_t index = record;
        // The first style asked of a format is put on the format itself.
        c.styleId = style;
        if (styled.insert(record).second) {
            writeRecord(c, *r.characterFormats + int64_t(record) * int64_t(sizeof(CharacterFormatRecord)), false);
        } else {
            index = characterCount + int32_t(added.size());
            added.push_back(c);
        }
        formatOf.emplace(key, index);
        return index;
    };
    for (LegacyRead::PendingStory& story : r.stories) {
        if (!story.characterRuns || !story.paragraphRuns) continue;
        const auto* characters = HandleAs<StoryRun>(story.characterRuns);
        const auto* paragraphs = HandleAs<StoryRun>(story.paragraphRuns);
        const int32_t nc = HandleSize(story.characterRuns) / int32_t(sizeof(StoryRun));
        const int32_t np = HandleSize(story.paragraphRuns) / int32_t(sizeof(StoryRun));
        std::vector<StoryRun> cut;
        int32_t p = 0;
        int64_t paragraphEnd = np > 0 ? std::max(paragraphs[0].length, 0) : 0, at = 0;
        for (int32_t i = 0; i < nc; ++i) {
            const StoryRun run = characters[i];
            int64_t left = std::max(run.length, 0);
            const bool known = run.record >= 0 && run.record < characterCount;
            // Pieces of one run that keep one format stay one run.
            const size_t firstPiece = cut.size();
            do {
                while (p < np && at >= paragraphEnd) {
                    ++p;
                    if (p < np) paragraphEnd += std::max(paragraphs[p].length, 0);
                }
                const bool inParagraph = p < np;
                const int64_t piece = inParagraph ? std::min(left, paragraphEnd - at) : left;
                int32_t record = run.record;
                if (known && inParagraph && paragraphs[p].record >= 0 && paragraphs[p].record < paragraphCount)
                    record = formatWithStyle(run.record, styleOfParagraph(paragraphs[p].record));
                if (cut.size() > firstPiece && cut.back().record == record)
                    cut.back().length += int32_t(piece);
                else
                    cut.push_back({record, int32_t(piece)});
                at += piece;
                left -= piece;
            } while (left > 0);
        }
        HandleGuard runs(HandleNew(int32_t(cut.size() * sizeof(StoryRun))));
        if (!runs.h) return memFullErr;
        if (!cut.empty()) std::memcpy(*runs.h, cut.data(), cut.size() * sizeof(StoryRun));
        HandleDispose(story.characterRuns);
        story.characterRuns = runs.release();
    }
    if (added.empty()) return noErr;
    const int64_t size = int64_t(characterCount + int64_t(added.size())) * int64_t(sizeof(CharacterFormatRecord));
    if (size > INT32_MAX || HandleResize(r.characterFormats, int32_t(size)) != noErr) return memFullErr;
    for (size_t i = 0; i < added.size(); ++i)
        writeRecord(added[i], *r.characterFormats + (int64_t(characterCount) + int64_t(i)) * int64_t(sizeof(CharacterFormatRecord)),
                    false);
    return noErr;
}

// The stories read, made in the layout's tables once every spread is in: the format
// records (from 64) installed with the uses their runs make, then each story over its
// text with its runs, repaired as the current reader repairs them (a run naming no
// record, or lengths that do not add up to the text), and attached to its box.
OSErr makeStories(LegacyRead& r) {
    TextAttributeTables* tables = r.layout.model ? r.layout.model->textAttributeTables : nullptr;
    if (!tables) return noErr;
    FormatRecords& records = tables->formatRecords();
    if (r.version < kVersion64)
        if (OSErr err = giveOldCharactersTheirParagraphStyle(r)) return err;
    if (r.characterFormats || r.paragraphFormats) {
        const auto countOf = [](Handle h, size_t size) { return h ? HandleSize(h) / int32_t(size) : 0; };
        std::vector<int32_t> characterUses(size_t(countOf(r.characterFormats, sizeof(CharacterFormatRecord))));
        std::vector<int32_t> paragraphUses(size_t(countOf(r.paragraphFormats, sizeof(ParagraphFormatRecord))));
        for (const LegacyRead::PendingStory& story : r.stories) {
            countRunUses(story.characterRuns, characterUses);
            countRunUses(story.paragraphRuns, paragraphUses);
        }
        installReadFormatRecords(records, r.paragraphFormats, r.characterFormats, characterUses, paragraphUses);
        HandleDisposeClear(&r.characterFormats);
        HandleDisposeClear(&r.paragraphFormats);
    }
    // The tab lists read hold a use each until the records in use hold theirs.
    releaseTabListHolds(*tables, r.tabListMap);
    r.tabListMap.clear();
    TextBufferRegistry* registry = tables->textBufferRegistry();
    for (LegacyRead::PendingStory& pending : r.stories) {
        const int32_t n = HandleSize(pending.text);
        TextBuffer* buffer = registry->newBuffer(nullptr);
        if (!buffer) return memFullErr;
        if (n > 0) {
            std::vector<uint16_t> chars(static_cast<size_t>(n));
            const auto* bytes = reinterpret_cast<const uint8_t*>(*pending.text);
            for (int32_t i = 0; i < n; ++i) chars[static_cast<size_t>(i)] = bytes[i];
            if (!buffer->insertText(0, n, chars.data(), kUnitsAreCharacters)) {
                registry->release(buffer, nullptr);
                return memFullErr;
            }
        }
        StoredStory stored;
        stored.buffer = buffer;
        stored.characterRuns = pending.characterRuns;
        stored.paragraphRuns = pending.paragraphRuns;
        stored.version = r.version;
        stored.byteOrder = kLittleEndianOrder;  // the runs are in host order already
        // The story takes over the buffer's use.
        StoryRef story = tables->readStory(stored);
        if (!story) return memFullErr;
        tables->attachStory(story, kReasonBoxChain, pending.box);
        tables->detachStory(story, kReasonReadWithDocument, nullptr);
        pending.box->storyEmpty = n == 0;
    }
    return noErr;
}

// An element table of an 'MM' file into host order: the four counts of its head, then
// each entry's fields as the current reader swaps them; entries below 66 are the 14 bytes
// of the old layout, the first four fields of today's. Entries beyond the block are left
// for the count checks to refuse.
void swapElementTable(Handle table, bool oldEntries) {
    const int32_t size = HandleSize(table);
    if (size < kElementTableHead) return;
    auto* counts = HandleAs<uint16_t>(table);
    for (int i = 0; i < 4; ++i) counts[i] = legacyOrder16(counts[i], true);
    const int32_t entrySize = oldEntries ? 14 : kElementSize;
    const int32_t n = oldEntries ? int32_t(counts[0]) + counts[1] : elementTableCount(table);
    for (int32_t i = 0; i < n && kElementTableHead + int64_t(i + 1) * entrySize <= size; ++i)
        RecordLayout<GuideRecord>::swapBytes(*table + kElementTableHead + i * entrySize, entrySize);
}

// An element table (those below 66 widened to 40-byte entries, those of 'MM' files
// brought to host order first); no handle of the file is taken, and a table whose counts
// its bytes do not hold is damage.
OSErr readPageElements(LegacyRead& r, Handle* out) {
    HandleGuard table;
    if (OSErr err = r.file.readStoredBlock(&table.h)) return err;
    if (!table.h || HandleSize(table.h) == 0) return noErr;
    if (r.file.bigEndian()) swapElementTable(table.h, r.version < kVersionB);
    if (r.version < kVersionB)
        if (OSErr err = convertOldElementTable(table.h)) return err == paramErr ? OSErr(kLegacyDamaged) : err;
    const int32_t n = elementTableCount(table.h);
    if (n < 0) return kLegacyDamaged;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* element = reinterpret_cast<uint8_t*>(*table.h) + kElementTableHead + i * kElementSize;
        // A shape's handle is a reference of the writer's memory; other kinds keep their
        // geometry there.
        if (elementOwnsHandle(element[kElementKind])) std::memset(element + kElementHandle, 0, sizeof(Handle));
        std::memset(element + kElementChunks, 0, sizeof(Handle));
    }
    *out = table.release();
    return noErr;
}

// A tagged-data block in host order and the current chunk layout (null when empty): the
// chunks of 'MM' files swapped as the current reader swaps them, those below 64 then
// widened to the current heads.
OSErr readChunkBlock(LegacyRead& r, uint8_t version, Handle* out) {
    HandleGuard chunks;
    if (OSErr err = r.file.readStoredBlock(&chunks.h)) return err;
    if (!chunks.h || HandleSize(chunks.h) == 0) return noErr;
    if (r.file.bigEndian()) swapTextChunks(version, chunks.h, kFromMacForm);
    if (version < kVersion64)
        if (OSErr err = convertOldTaggedChunks(chunks.h)) return err == paramErr ? OSErr(kLegacyDamaged) : err;
    *out = chunks.release();
    return noErr;
}

// A tagged-data block of a page or spread, kept for 'II' files; those of 'MM' files are
// read past.
OSErr readTaggedData(LegacyRead& r, Handle* out) {
    if (!r.file.bigEndian()) return readChunkBlock(r, r.version, out);
    HandleGuard past;
    return r.file.readStoredBlock(&past.h);
}

// One spread: its word, its pages with their blocks, its own blocks, its items.
OSErr readSpread(LegacyRead& r, SpreadRecord& spread) {
    const bool swap = r.file.bigEndian();
    uint16_t word = 0;
    if (OSErr err = r.file.readU16(&word)) return err;
    spread.spreadFlags = word;
    HandleGuard pages;
    if (OSErr err = r.file.readStoredBlock(&pages.h)) return err;
    const int32_t entrySize = r.version < kVersion64 ? 60 : r.version < kVersionB ? 64 : 100;
    const int32_t size = pages.h ? HandleSize(pages.h) : 0;
    if (size < 4) return eofErr;
    const auto* p = reinterpret_cast<const uint8_t*>(*pages.h);
    uint16_t rawCount;
    std::memcpy(&rawCount, p, 2);
    const int16_t count = static_cast<int16_t>(legacyOrder16(rawCount, swap));
    if (count < 0 || count > kMaxPagesInSpread || int64_t(count) * entrySize + 4 != size) return eofErr;
    // Pages that would reach past the 16.16 range are damage, not pages cut short.
    if (!spreadPagesFit(count, r.layout.settings.spreadMargin, r.layout.settings.pageWidth)) return kLegacyDamaged;
    if (!setSpreadPages(spread, count, r.layout.settings.spreadMargin, r.layout.settings.pageWidth)) return memFullErr;
    for (int16_t i = 0; i < count; ++i) {
        const uint8_t* e = p + 4 + int64_t(i) * entrySize;
        PageEntry* entry = spreadPageEntry(spread, i);
        uint16_t master16, numbering;
        std::memcpy(&master16, e + 24, 2);
        std::memcpy(&numbering, e + 32, 2);
        entry->masterPage = static_cast<int16_t>(legacyOrder16(master16, swap));
        entry->numberingCode = static_cast<int16_t>(legacyOrder16(numbering, swap));
        entry->flags = static_cast<uint8_t>(e[26] & ~kPageInRun);
        if (OSErr err = readPageElements(r, &entry->elements)) return err;
        if (OSErr err = readTaggedData(r, &entry->chunks)) return err;
    }
    if (OSErr err = readPageElements(r, &spread.clipRecords)) return err;
    if (!swap) {
        // The guides ('II' files): a pair of handles, whose two blocks follow when it is not
        // empty. The spread keeps the two handles, as spreads of the current formats do.
        HandleGuard guides;
        if (OSErr err = r.file.readStoredBlock(&guides.h)) return err;
        if (guides.h && HandleSize(guides.h) > 0) {
            spread.auxHandles = HandleNewClear(2 * static_cast<int32_t>(sizeof(Handle)));
            if (!spread.auxHandles) return memFullErr;
            for (int i = 0; i < 2; ++i) {
                Handle inner = nullptr;
                if (OSErr err = r.file.readStoredBlock(&inner)) return err;
                if (inner && HandleSize(inner) == 0) HandleDisposeClear(&inner);
                HandleAs<Handle>(spread.auxHandles)[i] = inner;
            }
        }
    }
    if (OSErr err = readTaggedData(r, &spread.chunks)) return err;
    // The name: text in the file's code page, the Mac text of 'MM' files brought to the
    // Windows code page.
    if (OSErr err = r.file.readStoredBlock(&spread.text)) return err;
    if (spread.text && HandleSize(spread.text) == 0) HandleDisposeClear(&spread.text);
    if (spread.text && swap) {
        const uint8_t* toWindows = macToWindowsTable();
        auto* text = reinterpret_cast<uint8_t*>(*spread.text);
        for (int32_t i = 0; i < HandleSize(spread.text); ++i) text[i] = toWindows[text[i]];
    }
    uint32_t n = 0;
    if (OSErr err = r.file.readU32(&n)) return err;
    // From version 64 the count is mixed with the running key: that of the item stream for
    // the 148-byte records, else the old records' own.
    if (r.version >= kVersion64)
        n = static_cast<uint32_t>(unscrambleItemCount(static_cast<int32_t>(n), r.items ? r.items->keys : r.keys));
    // Every item takes bytes of the file: a count beyond them is damage.
    if (n > uint64_t(r.file.bytesLeft())) return eofErr;
    for (uint32_t i = 0; i < n; ++i) {
        if (r.items) {
            r.file.setEncipheredHandles(r.file.enciphered());
            readCurrentItem(r, spread);
            r.file.setEncipheredHandles(false);
            continue;
        }
        ItemObject* item = nullptr;
        if (OSErr err = readOldItem(r, &item)) return err;
        spread.appendItem(item);
    }
    // Groups take their members and the rest join the spread's chain.
    if (r.items) r.items->adoptSpreadItems(spread);
    return noErr;
}

}  // namespace

OSErr readBlockChain(LegacyDocumentFile& file) {
    std::vector<int32_t>& chain = file.blockChain();
    chain.clear();
    const int16_t w = file.blockNumberWidth();
    const int64_t resume = file.position();
    auto readNumber = [&](int32_t* value) -> OSErr {
        if (w == 4) {
            uint32_t v = 0;
            OSErr err = file.readU32(&v);
            *value = static_cast<int32_t>(v);
            return err;
        }
        uint16_t v = 0;
        OSErr err = file.readU16(&v);
        *value = v;
        return err;
    };
    if (OSErr err = file.setPosition(int64_t(file.headerBlockCount()) * LegacyDocumentFile::kBlockSize -
                                     LegacyDocumentFile::kBlockSize - w))
        return err;
    int32_t block = 0;
    if (OSErr err = readNumber(&block)) return err;
    const int32_t perBlock = LegacyDocumentFile::kBlockSize / w - (w == 2 ? 1 : 0);
    int32_t indexBlocks = 0;
    // Each index block is read once; the numbers fall, so the chain ends within the file.
    while (block > 0) {
        if (OSErr err = file.positionAtBlock(block)) return err;
        ++indexBlocks;
        bool ended = false;
        for (int32_t i = 0; i < perBlock; ++i) {
            int32_t number = 0;
            if (OSErr err = readNumber(&number)) return err;
            if (number == 0 || (!chain.empty() && number >= chain.back())) {
                ended = true;
                break;
            }
            chain.push_back(number);
        }
        if (ended || size_t(indexBlocks) >= chain.size()) break;
        block = chain[static_cast<size_t>(indexBlocks)];
    }
    return file.setPosition(resume);
}

namespace {

OSErr readBlockChain(LegacyRead& r) { return ::readBlockChain(r.file); }

// The automatic text boxes of a master spread, each at the master page its right-page bit
// names among the spread's pages (the page text-box table is filled once every spread is
// in). A position beyond the spread's pages is damage: the box is no automatic text box
// then.
void enterAutomaticTextBoxes(DocumentRecord& layout, SpreadRecord& spread, int32_t pagesBefore) {
    const int32_t pages = spreadPageCount(spread);
    // Group members included: an automatic box may lie in a group.
    for (ItemObject* item : spreadItemsInOrder(spread)) {
        if (item->kind != kItemTextBox || !(item->textBoxFlags & kBoxRegisteredForPage)) continue;
        if (automaticTextBoxPage(item->textBoxFlags, pagesBefore + 1, pages) != 0)
            layout.pageInsertion.automaticTextBoxes.insert(item->itemId);
        else
            item->textBoxFlags &= static_cast<uint16_t>(~kBoxRegisteredForPage);
    }
}

// The document's parts as the readers of the older records take them.
class LegacyPartSource : public OlderPartSource {
public:
    LegacyPartSource(LegacyRead& r) : r_(r) {}
    // Later files without the signature store these parts as 'B' does: their readers
    // take every block, so that the stream stays in step.
    uint8_t versionLetter() const override { return std::min(r_.version, kVersionB); }
    ByteOrderWord byteOrder() const override { return r_.file.byteOrder(); }
    bool variantFile() const override { return r_.variant; }
    OSErr readPart(int16_t, Handle* block) override {
        if (OSErr err = r_.file.readStoredBlock(block)) return err;
        if (*block && HandleSize(*block) == 0) HandleDisposeClear(block);
        return noErr;
    }

private:
    LegacyRead& r_;
};

// Adds the working records of a block to a list emptied first; paragraph styles leave
// their tab stops with the list's copies.
OSErr addWorkingRecords(ResourceList& list, Handle records, int32_t size, bool paragraphStyles) {
    list.removeAll(1);
    const int32_t n = records ? HandleSize(records) / size : 0;
    OSErr result = noErr;
    for (int32_t i = 0; i < n; ++i) {
        auto* at = reinterpret_cast<uint8_t*>(*records) + int64_t(i) * size;
        if (list.addRawRecord(at, -1, nullptr) != kResourceDone) result = paramErr;
        if (paragraphStyles) releaseParagraphTabs(*reinterpret_cast<ParagraphStyleRecord*>(at));
    }
    HandleDispose(records);
    return result;
}

// Below 64: the style sheets (old records converted, the first also giving the one
// character style) and the H&J sets, each in the current layout. A part without records
// leaves the layout's own list as it is. References between them are positions from 1;
// one that names no record is cleared.
OSErr readOldStylesAndHyphenation(LegacyRead& r) {
    ResourceTables* resources = r.layout.model ? r.layout.model->resourceTables : nullptr;
    auto damaged = [](OSErr err) { return err == paramErr ? OSErr(kLegacyDamaged) : err; };
    HandleGuard old;
    if (OSErr err = r.file.readStoredBlock(&old.h)) return err;
    if (old.h && r.file.bigEndian()) swapOldStyleSheets(old.h);
    // The converted paragraph styles hold no tab stops of their own: the guards free all.
    HandleGuard paragraphs, character;
    if (OSErr err = convertOldStyleSheets(old.h, &paragraphs.h, &character.h)) return damaged(err);
    HandleGuard sets;
    if (OSErr err = r.file.readStoredBlock(&sets.h)) return err;
    if (OSErr err = convertOldHyphenationSets(sets.h)) return damaged(err);
    if (!resources) return noErr;
    if (sets.h && HandleSize(sets.h) > 0)
        if (OSErr err = addWorkingRecords(resources->hyphenationSets, sets.release(), sizeof(HjSetRecord), false))
            return err;
    if (!paragraphs.h) return noErr;
    OSErr err = addWorkingRecords(resources->characterStyles, character.release(), sizeof(CharacterStyleRecord), false);
    const OSErr paragraphErr =
        addWorkingRecords(resources->paragraphStyles, paragraphs.release(), sizeof(ParagraphStyleRecord), true);
    if (err || paragraphErr) return err ? err : paragraphErr;
    resolveParagraphStyleRefs(resources->paragraphStyles, resources->characterStyles, resources->hyphenationSets);
    resolveCharacterStyleRefs(resources->characterStyles);
    return noErr;
}

// The document-level parts of versions 64 to 66 that this program keeps: style sheets,
// H&J sets, dashes and stripes, list definitions. References between them are stored as
// positions from 1; one that names no record is cleared.
OSErr readResourceParts(LegacyRead& r) {
    ResourceTables* resources = r.layout.model ? r.layout.model->resourceTables : nullptr;
    if (!resources) return paramErr;
    LegacyPartSource source(r);
    Handle paragraphs = nullptr, characters = nullptr;
    if (OSErr err = readOldStyleSheets(source, &paragraphs, &characters)) return err;
    OSErr err = addWorkingRecords(resources->characterStyles, characters, sizeof(CharacterStyleRecord), false);
    const OSErr paragraphErr =
        addWorkingRecords(resources->paragraphStyles, paragraphs, sizeof(ParagraphStyleRecord), true);
    if (err || paragraphErr) return err ? err : paragraphErr;
    Handle sets = nullptr;
    if (OSErr e = readOldHyphenation(source, &sets)) return e;
    if (OSErr e = addWorkingRecords(resources->hyphenationSets, sets, sizeof(HjSetRecord), false)) return e;
    if (OSErr e = readOldDashes(source, resources->dashes)) return e;
    resources->listDefinitions.removeAll(1);
    if (OSErr e = readOldLists(source, resources->listDefinitions)) return e;
    resolveParagraphStyleRefs(resources->paragraphStyles, resources->characterStyles, resources->hyphenationSets);
    resolveCharacterStyleRefs(resources->characterStyles);
    resolveListDefinitionRefs(resources->listDefinitions, resources->paragraphStyles, resources->characterStyles);
    return noErr;
}

// The font lists (the second from 63) in the current layout, 'MM' lists with their
// numbers swapped and their names brought to the Windows code page; the layout's text
// tables take them and the fonts they name are looked up by name, as for current files.
// A list that its block does not hold is damage.
OSErr readFontLists(LegacyRead& r) {
    constexpr uint8_t kVersionSecondList = 63;
    const bool swap = r.file.bigEndian();
    HandleGuard lists[2];
    if (OSErr err = r.file.readStoredBlock(&lists[0].h)) return err;
    if (r.version >= kVersionSecondList)
        if (OSErr err = r.file.readStoredBlock(&lists[1].h)) return err;
    for (HandleGuard& list : lists)
        if (list.h && HandleSize(list.h) == 0) HandleDisposeClear(&list.h);
    if (Handle list = lists[0].h) {
        if (swap) convertNamePairRecords(std::min(r.version, kVersion64), list, 1);
        if (r.version < kVersion64)
            if (OSErr err = convertOldFontList1(list)) return err == paramErr ? OSErr(kLegacyDamaged) : err;
        if (!fontList1IsWhole(list)) return kLegacyDamaged;
    }
    if (Handle list = lists[1].h) {
        if (swap) convertThreeNameRecords(list, 1);
        if (r.version < kVersion64)
            if (OSErr err = fixFontList2Entries(list)) return err == paramErr ? OSErr(kLegacyDamaged) : err;
    }
    TextAttributeTables* tables = r.layout.model ? r.layout.model->textAttributeTables : nullptr;
    if (!tables) return noErr;
    if (lists[0].h) {
        Handle names = lists[0].release();
        tables->setFhdlHandle1(names);
        resolveDocumentFonts(names, 1);
    }
    if (lists[1].h) tables->setFhdlHandle2(lists[1].release());
    return noErr;
}

// The colours: the colour-list part, a 'CLST' block the layout's colour list takes as for
// current files, or an older colour list of an 'II' file brought to format 4, whose named
// colours join the application's (one that does not upgrade ends the read with 69);
// then the second colour part, read past. A list that gives no colours, and an older
// 'MM' list (the program has no swap for those formats), leave the layout the
// application's colours.
OSErr readColours(LegacyRead& r) {
    constexpr int16_t kColourListRefused = 69;
    HandleGuard block;
    if (OSErr err = r.file.readStoredBlock(&block.h)) return err;
    if (OSErr err = skipBlock(r)) return err;
    ResourceTables* resources = r.layout.model ? r.layout.model->resourceTables : nullptr;
    if (!resources) return noErr;
    FourCharCode type = 0;
    if (block.h && HandleSize(block.h) >= 4) std::memcpy(&type, *block.h, 4);
    if (!block.h || HandleSize(block.h) == 0 || type == kColourListType || r.file.bigEndian()) {
        takeColourListBlock(*resources, type == kColourListType ? block.h : nullptr);
        return noErr;
    }
    ColourTable* table = upgradeColourListBlock(block.h, false);
    if (!table) return kColourListRefused;
    // The application's colours first and the built-in ones it lacks (the process colours
    // every list holds), then each named colour of the older list that the layout lacks by
    // name, under a free id.
    takeColourListBlock(*resources, nullptr);
    addBuiltInColours(resources->colours);
    OSErr result = noErr;
    if (table->exchange)
        for (const auto& [id, entry] : table->exchange->list().store().colours) {
            const auto* colour = entry ? dynamic_cast<const OrdinaryColour*>(entry->definition.get()) : nullptr;
            if (!colour || entry->name().empty()) continue;
            // A colour the layout has by name already is that one; any other joins under
            // a free id. Old records name them by their old ids.
            int16_t newId = kNoColour;
            if (!resources->colours.isColourNameFree(entry->name())) {
                newId = resources->colours.exchange().findColourIdByName(entry->name(), 0);
                if (newId < 0) continue;
            } else {
                if (colour->flags() & kColourFlagInk) continue;
                if (resources->colours.exchange().addColourDefinition(*colour, &newId) != kResourceDone) {
                    result = kColourListRefused;
                    break;
                }
            }
            if (id < kOldNoColour) r.colourIds.renumbered[uint8_t(id)] = newId;
        }
    // Old records name the older list's ids: beside those, only the built-in colours keep
    // theirs, never a colour that merely has the same id in the layout's list.
    r.colourIds.known = isBuiltInColourId;
    deleteColourTableHolder(&table);
    return result;
}

// The version whose layout a document-level part has: later files without the signature
// store their parts as 'B' does.
uint8_t partVersion(const LegacyRead& r) { return std::min(r.version, kVersionB); }

// A stored block that must hold whole records of the size (an empty one holds none).
OSErr readRecordBlock(LegacyRead& r, int32_t recordSize, Handle* out) {
    HandleGuard block;
    if (OSErr err = r.file.readStoredBlock(&block.h)) return err;
    if (block.h && HandleSize(block.h) % recordSize != 0) return kLegacyDamaged;
    *out = block.release();
    return noErr;
}

// A table of 8-byte entries whose block holds whole entries, each handed to visit in
// turn, which reads the blocks that follow it.
template <class Visit>
OSErr visitEntryTable(LegacyRead& r, Visit visit) {
    HandleGuard table;
    if (OSErr err = readRecordBlock(r, 8, &table.h)) return err;
    const int32_t entries = table.h ? HandleSize(table.h) / 8 : 0;
    for (int32_t i = 0; i < entries; ++i) {
        uint8_t entry[8];
        std::memcpy(entry, *table.h + i * 8, 8);
        if (OSErr err = visit(entry)) return err;
    }
    return noErr;
}

// The document's item-record list (versions 48 to 66), read past: below 64 one block;
// from 64 a list of a 32-bit count and 8-byte entries, one block of its record following
// for each entry. The record defaults it holds are not kept.
OSErr readOldItemRecordList(LegacyRead& r) {
    HandleGuard list;
    if (OSErr err = r.file.readStoredBlock(&list.h)) return err;
    if (partVersion(r) < kVersion64 || !list.h || HandleSize(list.h) == 0) return noErr;
    uint32_t count = 0;
    if (HandleSize(list.h) < 4) return kLegacyDamaged;
    std::memcpy(&count, *list.h, 4);
    count = legacyOrder32(count, r.file.bigEndian());
    if (4 + int64_t(count) * 8 > HandleSize(list.h)) return kLegacyDamaged;
    for (uint32_t i = 0; i < count; ++i)
        if (OSErr err = skipBlock(r)) return err;
    return noErr;
}

// The text-data table of 'B' files: 8-byte entries {use count, present}, each present
// entry followed by a block of a 32-bit count n, n 16-byte records, then for each record
// a 32-bit length and its bytes. Checked against its blocks and read past: the tables
// keep no store for it yet.
OSErr readTextDataTable(LegacyRead& r) {
    const bool swap = r.file.bigEndian();
    return visitEntryTable(r, [&](const uint8_t* entry) -> OSErr {
        uint16_t present;
        std::memcpy(&present, entry + 2, 2);
        if (legacyOrder16(present, swap) == 0) return noErr;
        HandleGuard data;
        if (OSErr err = r.file.readStoredBlock(&data.h)) return err;
        const int64_t size = data.h ? HandleSize(data.h) : 0;
        const auto* p = data.h ? reinterpret_cast<const uint8_t*>(*data.h) : nullptr;
        uint32_t n = 0;
        if (size < 4) return kLegacyDamaged;
        std::memcpy(&n, p, 4);
        n = legacyOrder32(n, swap);
        int64_t at = 4 + int64_t(n) * 16;
        if (at > size) return kLegacyDamaged;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t length;
            if (at + 4 > size) return kLegacyDamaged;
            std::memcpy(&length, p + at, 4);
            at += 4 + int64_t(legacyOrder32(length, swap));
            if (at > size) return kLegacyDamaged;
        }
        return noErr;
    });
}

// The tab lists (from 64): a table of 8-byte entries {use count, stop count, tab
// handle}, each entry followed by one block, its tab stops (8 bytes each, as many as the
// entry says) when it has a handle, else a block read past. Each list goes into the
// layout's tab lists (equal lists become one, each holding a use until the stories are
// made); the map answers what each stored index became, -1 for none.
OSErr readTabLists(LegacyRead& r) {
    TextAttributeTables* tables = r.layout.model ? r.layout.model->textAttributeTables : nullptr;
    const bool swap = r.file.bigEndian();
    return visitEntryTable(r, [&](const uint8_t* entry) -> OSErr {
        uint16_t uses, count;
        uint32_t handle;
        std::memcpy(&uses, entry, 2);
        std::memcpy(&count, entry + 2, 2);
        std::memcpy(&handle, entry + 4, 4);
        r.tabListMap.push_back(-1);
        if (handle == 0) return skipBlock(r);
        HandleGuard stops;
        if (OSErr err = readRecordBlock(r, kTabStopSize, &stops.h)) return err;
        const int32_t size = stops.h ? HandleSize(stops.h) : 0;
        if (size != int32_t(legacyOrder16(count, swap)) * kTabStopSize) return kLegacyDamaged;
        if (!tables || legacyOrder16(uses, swap) == 0 || size == 0) return noErr;
        if (swap) swapHandleByTemplateWidths(stops.h, DocumentCodec::kTabRecordTemplate, kFromMacForm);
        const int32_t index = tables->formatRecords().tabLists().findOrAdd(stops.h);
        if (index < 0) return memFullErr;
        r.tabListMap.back() = index;
        return noErr;
    });
}

// The format records in the working form: their style references (positions from 1)
// become ids, a paragraph's H&J index the id of the set at that position, and its tab
// list index the layout's own. A reference that names no record is cleared.
OSErr keepFormatRecords(LegacyRead& r, Handle* paragraphs, Handle* characters) {
    ResourceTables* resources = r.layout.model ? r.layout.model->resourceTables : nullptr;
    if (!resources) return paramErr;
    for (int32_t i = 0; *characters && i < HandleSize(*characters) / int32_t(sizeof(CharacterFormatRecord)); ++i) {
        uint8_t* at = *(*characters) + i * sizeof(CharacterFormatRecord);
        CharacterFormatRecord record = readRecord<CharacterFormatRecord>(at, false);
        record.styleId = idAtStoredPosition(resources->characterStyles, record.styleId);
        writeRecord(record, at, false);
    }
    const ResourceList& sets = resources->hyphenationSets;
    for (int32_t i = 0; *paragraphs && i < HandleSize(*paragraphs) / int32_t(sizeof(ParagraphFormatRecord)); ++i) {
        uint8_t* at = *(*paragraphs) + i * sizeof(ParagraphFormatRecord);
        ParagraphFormatRecord record = readRecord<ParagraphFormatRecord>(at, false);
        record.styleId = idAtStoredPosition(resources->paragraphStyles, record.styleId);
        const int32_t set = record.attributes.hjSetId;
        record.attributes.hjSetId = static_cast<int16_t>(
            set >= 0 && set < sets.count() ? sets.resourceAtIndex(set)->id : kNoResourceId);
        writeRecord(record, at, false);
    }
    mapParagraphTabLists(*paragraphs, r.tabListMap);
    return noErr;
}

// The document's tagged data (from 56), those below 64 brought to the current chunk
// layout, each chunk kept in the layout's tagged data under its tag (a repeated tag
// under the next index), those of 'MM' files brought to host order first. A chunk that
// runs past its block is damage.
OSErr readDocumentChunks(LegacyRead& r) {
    HandleGuard chunks;
    if (OSErr err = readChunkBlock(r, partVersion(r), &chunks.h)) return err;
    if (!chunks.h) return noErr;
    const int64_t size = HandleSize(chunks.h);
    std::map<FourCharCode, int16_t> nextIndex;
    TagContainer tags;
    for (int64_t at = 0; at < size;) {
        const auto* p = reinterpret_cast<const uint8_t*>(*chunks.h);
        uint32_t length;
        FourCharCode tag;
        if (at + 12 > size) return kLegacyDamaged;
        std::memcpy(&length, p + at, 4);
        std::memcpy(&tag, p + at + 4, 4);
        if (at + 12 + int64_t(length) > size) return kLegacyDamaged;
        HandleGuard data(HandleNew(static_cast<int32_t>(length)));
        if (!data.h) return memFullErr;
        if (length) std::memcpy(*data.h, *chunks.h + at + 12, length);
        int16_t& index = nextIndex[tag];
        if (index == INT16_MAX) return kLegacyDamaged;
        if (OSErr err = tags.set(tag, index++, data.h)) return err;
        data.release();
        at += 12 + ((int64_t(length) + 1) & ~int64_t(1));
    }
    r.layout.tagList.takeFrom(tags);
    return noErr;
}

// The text colours of old character formats are old colour bytes: those the layout does
// not know are black.
void oldFormatColoursToIds(LegacyRead& r, Handle characters) {
    const OldColourIds& ids = oldColourIdsOf(r);
    for (int32_t i = 0; characters && i < HandleSize(characters) / int32_t(sizeof(CharacterFormatRecord)); ++i) {
        uint8_t* at = *characters + i * sizeof(CharacterFormatRecord);
        CharacterFormatRecord record = readRecord<CharacterFormatRecord>(at, false);
        const int16_t stored = record.attributes.colourId;
        const uint8_t old = static_cast<uint8_t>(stored);
        record.attributes.colourId = kBlackColourId;
        if (stored >= 0 && stored <= 0xFF) oldColourToColourId(ids, &old, &record.attributes.colourId);
        writeRecord(record, at, false);
    }
}

// The character and the paragraph formats: from 64 blocks of whole packed records;
// below, blocks of the old 46- and 256-byte records, brought to host order and converted
// to the working records.
OSErr readOldFormats(LegacyRead& r, void (*swap)(Handle), OSErr (*convert)(Handle, Handle*), Handle* out) {
    HandleGuard old;
    if (OSErr err = r.file.readStoredBlock(&old.h)) return err;
    if (old.h && r.file.bigEndian()) swap(old.h);
    const OSErr err = convert(old.h, out);
    return err == paramErr ? OSErr(kLegacyDamaged) : err;
}
OSErr readCharacterFormats(LegacyRead& r, Handle* out) {
    if (partVersion(r) >= kVersion64) return readRecordBlock(r, int32_t(sizeof(PackedCharacterFormatRecord)), out);
    return readOldFormats(r, swapOldCharacterFormats, convertOldCharacterFormats, out);
}
OSErr readParagraphFormats(LegacyRead& r, Handle* out) {
    if (partVersion(r) >= kVersion64) return readRecordBlock(r, int32_t(sizeof(PackedParagraphFormatRecord)), out);
    return readOldFormats(r, swapOldParagraphFormats, convertOldParagraphFormats, out);
}

// The document-level parts behind the lists: the blocks 'B' and the 'VKWa' variant add,
// the item-record list, the text-data table (from 'B'), the character formats, tab lists
// (from 64), paragraph formats and the document's tagged data (from 56). From 64 the
// format records and tab lists are kept for the stories' runs, below 64 the old format
// records converted (they name no tab lists); the text data is checked and read past.
OSErr readTextParts(LegacyRead& r) {
    const uint8_t version = partVersion(r);
    int blocks = (version >= kVersionB ? 1 : 0) + (r.variant ? (version >= kVersion64 ? 2 : 1) : 0);
    for (; blocks > 0; --blocks)
        if (OSErr err = skipBlock(r)) return err;
    if (OSErr err = readOldItemRecordList(r)) return err;
    if (version >= kVersionB)
        if (OSErr err = readTextDataTable(r)) return err;
    HandleGuard characters, paragraphs;
    if (OSErr err = readCharacterFormats(r, &characters.h)) return err;
    if (version >= kVersion64)
        if (OSErr err = readTabLists(r)) return err;
    if (OSErr err = readParagraphFormats(r, &paragraphs.h)) return err;
    if (version >= kVersion64)
        formatRecordsToWorkingForm(&paragraphs.h, &characters.h, 'C', !r.file.bigEndian());
    else
        oldFormatColoursToIds(r, characters.h);
    if (!formatRecordValuesHold(paragraphs.h, characters.h)) return kLegacyDamaged;
    if (OSErr err = keepFormatRecords(r, &paragraphs.h, &characters.h)) return err;
    r.characterFormats = characters.release();
    r.paragraphFormats = paragraphs.release();
    if (version >= kVersion56)
        if (OSErr err = readDocumentChunks(r)) return err;
    return noErr;
}

// The print job (from 64): the layout's print record, 372 and 376 bytes grown to the
// whole record, a shorter one replaced by the default record; one block follows, read past.
OSErr readPrintJob(LegacyRead& r) {
    HandleGuard job;
    if (OSErr err = r.file.readStoredBlock(&job.h)) return err;
    if (r.file.bigEndian()) swapPrintFormBlock(job.h);
    normalizeReadPrintForm(job.h);
    HandleDispose(r.layout.outputSettings);
    r.layout.outputSettings = job.release();
    return skipBlock(r);
}

// The job's text (below 64): the print record is the default one with that text as its
// printer description name, and the settings record's print options.
OSErr readJobTextBlock(LegacyRead& r, Handle headerBlock) {
    HandleGuard job;
    if (OSErr err = r.file.readStoredBlock(&job.h)) return err;
    HandleGuard record;
    normalizeReadPrintForm(record.h);
    if (!record.h || HandleSize(record.h) != kOutputSettingsSize) return noErr;
    auto& settings = *reinterpret_cast<PrintSettings*>(*record.h);
    char* name = settings.printerDescriptionName;
    std::memset(name, 0, sizeof settings.printerDescriptionName);
    const int32_t n = job.h ? HandleSize(job.h) : 0;
    const auto* text = job.h ? reinterpret_cast<const uint8_t*>(*job.h) : nullptr;
    // 'MM' files store a length-prefixed Mac text, 'II' files a C string. A text that its
    // block or the name's field does not hold is damage.
    const int32_t room = static_cast<int32_t>(sizeof settings.printerDescriptionName) - 1;
    int32_t length = 0;
    if (n > 0 && r.file.bigEndian()) {
        length = text[0];
        if (length > n - 1 || length > room) return kLegacyDamaged;
        std::memcpy(name + 1, text + 1, static_cast<size_t>(length));
        name[0] = static_cast<char>(length);
        convertStringField(reinterpret_cast<uint8_t*>(name), room + 1, 1);
    } else if (n > 0) {
        while (length < n && text[length]) ++length;
        if (length > room) return kLegacyDamaged;
        std::memcpy(name, text, static_cast<size_t>(length));
    }
    if (headerBlock)
        applyOldPrintOptions(reinterpret_cast<const uint8_t*>(*headerBlock), HandleSize(headerBlock), r.version,
                             record.h);
    HandleDispose(r.layout.outputSettings);
    r.layout.outputSettings = record.release();
    return noErr;
}

// The auxiliary record: the layout record (spread counts, page width, margin), which an
// empty or short block leaves as it is.
OSErr readAuxiliaryRecord(LegacyRead& r, LegacyLayoutRecord* record) {
    HandleGuard aux;
    if (OSErr err = r.file.readStoredBlock(&aux.h)) return err;
    if (aux.h && HandleSize(aux.h) >= int32_t(sizeof *record))
        *record = readRecord<LegacyLayoutRecord>(reinterpret_cast<const uint8_t*>(*aux.h), r.file.bigEndian());
    return noErr;
}

OSErr readParts(LegacyRead& r, Handle headerBlock) {
    LegacyDocumentFile& file = r.file;
    DocumentRecord& layout = r.layout;
    if (OSErr err = file.positionAfterHeader()) return err;
    uint32_t stamp = 0;
    if (OSErr err = readVersionStamp(r, &stamp)) return err;
    (void)stamp;
    LegacyLayoutRecord record{};
    record.documentSpreads = 1;
    record.pageWidth = 612 << 16;
    record.spreadMargin = 36 << 16;
    if (r.version >= kVersion48) {
        if (OSErr err = skipBlock(r)) return err;
        if (OSErr err = r.version >= kVersion64 ? readPrintJob(r) : readJobTextBlock(r, headerBlock)) return err;
        if (OSErr err = readAuxiliaryRecord(r, &record)) return err;
    }
    if (record.documentSpreads < 0 || record.pageWidth <= 0 || record.spreadMargin < 0) return eofErr;
    // Each spread takes bytes of the file.
    const int64_t spreads = int64_t(record.documentSpreads) + record.masterSpreads;
    if (spreads > file.bytesLeft()) return eofErr;
    layout.settings.pageWidth = record.pageWidth;
    layout.settings.spreadMargin = record.spreadMargin;
    layout.settings.layoutFlags = record.layoutFlags;
    layout.settings.masterSpreadCount = record.masterSpreads;
    layout.settings.documentSpreadCount = record.documentSpreads;
    if (OSErr err = readBlockChain(r)) return err;
    if (r.version >= kVersion48) {
        if (OSErr err = readFontLists(r)) return err;
        if (OSErr err = readColours(r)) return err;
    }
    if (r.version < kVersion64) {
        // The program's default dashes and stripes, which the frame styles of old records
        // name; a default list that is missing or does not read leaves the list empty (the
        // frames draw solid).
        ResourceTables* resources = layout.model ? layout.model->resourceTables : nullptr;
        if (resources) loadResourceList(resources->dashes, kResourceDashes, kDefaultListResourceId);
    }
    if (r.version >= kVersion48 && r.version < kVersion64)
        if (OSErr err = readOldStylesAndHyphenation(r)) return err;
    if (r.version >= kVersion64)
        if (OSErr err = readResourceParts(r)) return err;
    if (r.version >= kVersion48)
        if (OSErr err = readTextParts(r)) return err;
    if (OSErr err = HandleSetSizeChecked(layout.spreads, static_cast<int32_t>(spreads * int64_t(sizeof(ItemObject*)))))
        return err;
    std::fill_n(HandleAs<ItemObject*>(layout.spreads), spreads, nullptr);
    int32_t firstPage = 1;
    int32_t masterPages = 0;  // the master pages before this spread
    if (r.items) r.items->beginReadingItems();
    for (int64_t s = 0; s < spreads; ++s) {
        auto* spread = new SpreadRecord(layout.documentId);
        HandleAs<ItemObject*>(layout.spreads)[s] = spread;
        const bool master = s < record.masterSpreads;
        if (OSErr err = readSpread(r, *spread)) return err;
        if (master) {
            enterAutomaticTextBoxes(layout, *spread, masterPages);
            masterPages += spreadPageCount(*spread);
        } else {
            // Page numbers are 16-bit: a spread whose first page would lie beyond them is
            // damage, not a number cut to fit.
            if (firstPage > INT16_MAX) return kLegacyDamaged;
            spread->firstPageNumber = static_cast<int16_t>(firstPage);
            firstPage += spreadPageCount(*spread);
        }
        // The stories of the spread's text boxes; the stream goes on behind the spread.
        const int64_t resume = file.position();
        for (auto [box, block] : r.storyBlocks)
            if (OSErr err = readTextBoxStory(r, box, block)) return err;
        r.storyBlocks.clear();
        if (OSErr err = file.setPosition(resume)) return err;
    }
    if (OSErr err = makeStories(r)) return err;
    if (r.items) {
        // Text chains may run across spreads: their links resolve once every box is in,
        // and every box of a chain shows the story of its first.
        r.items->resolveBoxLinks();
        TextAttributeTables* tables = layout.model ? layout.model->textAttributeTables : nullptr;
        std::vector<ItemObject*> boxes;
        size_t itemCount = 0;
        for (int64_t s = 0; s < spreads; ++s)
            for (ItemObject* item : spreadItemsInOrder(*HandleAs<SpreadRecord*>(layout.spreads)[s])) {
                ++itemCount;
                if (item->kind == kItemTextBox && !item->previousBox && item->nextBox) boxes.push_back(item);
            }
        for (ItemObject* first : boxes)
            if (StoryRef story = tables ? tables->storyOfItem(first) : StoryRef{})
                tables->linkChainFollowers(first, story, itemCount);
    }
    registerMasterTextBoxes(layout);
    return noErr;
}

}  // namespace

int16_t readLegacyDocument(std::unique_ptr<FileBackend> backend, int16_t refNum, const std::string& name,
                           uint32_t documentType, ProjectObject*& project, DocumentRecord*& layout) {
    project = nullptr;
    layout = nullptr;
    if (!backend) return paramErr;
    // Nothing the read does is undoable, and text editing waits while it runs.
    struct ReadScope {
        ReadScope() {
            suspendUndo(1);
            textSelectionState().documentOpenSettled = 0;
        }
        ~ReadScope() {
            textSelectionState().documentOpenSettled = 1;
            suspendUndo(0);
        }
    } scope;
    DocumentFileHeader header{};
    int32_t count = sizeof header;
    if (backend->setPosition(1, 0) != noErr || backend->read(&count, &header) != noErr) return eofErr;
    if (!isLegacyHeader(header)) return kLegacyDamaged;
    const auto order = static_cast<ByteOrderWord>(header.byteOrder);
    const auto version = static_cast<uint8_t>(headerFieldValue(header.versionCode, header.byteOrder));
    if (silentOpenMode && order != kLittleEndianOrder) return kLegacyRefusedOrder;
    if (order != kLittleEndianOrder) loadLegacyConversionTable();
    // A file of the 'VKWa' variant is told about; the read goes on.
    constexpr int32_t kMessageVariantFile = 261;
    if (header.signature == kVariantSignature && !(fileOperationFlags & kOpenQuiet)) ShowErrorMessage(kMessageVariantFile);
    // The header block that follows the 16-byte header.
    const int32_t blockSize = olderHeaderBlockSize(version, order);
    std::vector<uint8_t> stored(static_cast<size_t>(blockSize));
    if (blockSize > 0) {
        int32_t n = blockSize;
        // The backend reads where it was positioned, whatever it read before.
        if (backend->setPosition(1, int32_t(sizeof header)) != noErr || backend->read(&n, stored.data()) != noErr ||
            n != blockSize)
            return eofErr;
    }
    HandleGuard headerBlock;
    DocumentCipherContext cipher = makeCipherContext(false);
    if (OSErr err = decodeOldHeaderBlock(stored.data(), blockSize, version, order, &headerBlock.h, &cipher)) return err;
    uint16_t word264 = 0;
    uint8_t firstFlagByte = 0;
    uint16_t seeds[2] = {};
    if (headerBlock.h) {
        uint8_t record[kLegacySettingsSize] = {};
        const int32_t size = HandleSize(headerBlock.h);
        if (version >= kVersion64)
            std::memcpy(record, *headerBlock.h, static_cast<size_t>(std::min(size, kLegacySettingsSize)));
        else
            convertOldSettingsRecord(reinterpret_cast<const uint8_t*>(*headerBlock.h), size, version, order, record);
        std::memcpy(&word264, record + 264, 2);
        std::memcpy(&seeds[0], record + 108, 2);
        std::memcpy(&seeds[1], record + 110, 2);
        firstFlagByte = record[0];
    }
    if (!projectRegistry) return paramErr;
    const String projectName(name.empty() ? "Untitled" : name.c_str());
    project = projectRegistry->createProject(&projectName, 2);
    if (!project) return memFullErr;
    DocumentTable& table = documentTable();
    const DocumentIndex index =
        table.allocateDocumentSlot(project, documentType ? documentType : fourCC("VDOC"), 0);
    if (index < 0) return memFullErr;
    layout = table.documentAtIndex(index);
    layout->documentId = table.assignDocumentId(index);
    initDocumentRecord(*layout);
    layout->name.assign(projectName.str().c_str());
    layout->fileKind = header.fileKind;
    layout->versionLetter = version;
    project->addLayoutToProject(index, true);
    project->assignLayoutKey(index);
    readDocumentSettings(headerBlock.h, version, order, *layout, layout->layoutView);
    const int16_t width = version >= kVersion64 && (word264 & kLongBlockNumbers) ? 4 : 2;
    LegacyDocumentFile file(std::move(backend), &cipher, legacyHeaderBlocks(version), width, order, refNum, 0);
    LegacyRead r{file, *layout, version, header.signature == kVariantSignature, firstFlagByte, {seeds[0], seeds[1]},
                 nullptr, {}};
    if (version >= kVersion64 && version <= kVersionB) {
        r.items = std::make_unique<ItemPartStream>(file, 'C', order);
        r.items->keys = r.keys;
        r.items->documentId = layout->documentId;
        r.items->wholePointSnap = snapsReadItemsToWholePoints(*layout);
        r.items->fillerWords = version == kVersionB && (firstFlagByte & 0x08);
        r.items->handleForm = file.enciphered();
    }
    try {
        if (const int16_t code = readParts(r, headerBlock.h)) return code;
        // The completion of every layout read: the key options, the document checks, the
        // tables settled, the modules told.
        CompletionContext context;
        context.index = index;
        context.byteOrder = order;
        context.options = fileOperationFlags;
        context.versionLetter = version;
        context.keyModifiers = keyModifierState;
        completeReadLayout(context);
        // Modules hear of the layout; an older file's project takes its timer defaults here.
        if (!silentOpenMode) announceOpenedLayout(*layout, refNum, version);
        return 0;
    } catch (const FileError& e) {
        return static_cast<int16_t>(e.code() ? e.code() : kLegacyDamaged);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}
