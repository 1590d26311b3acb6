// The text-box item (kind 3): the settings that govern how its story is composed into it
// (columns, gutter, insets, text angle and the further fields 21 to 36, each with its
// setter and change record), its composed lines and composition state, the entries that
// compose it now, its constructor shapes, its embedded listener registry and its second
// attribute-mark map. The box owns its handles (block, auxiliary handle, path shape).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "geometry/shape_handle.h"
#include "items/item_kinds.h"
#include "items/text_wrap_region.h"
#include "resources/listener_registry.h"
#include "text/line_item_list.h"

class ItemOwner;
struct TextBoxRecordImage;

#pragma pack(push, 1)
// Field 29: the four text insets; the first serves every side while individualInsets is 0.
struct TextInsets {
    Fixed inset[4];
    friend bool operator==(const TextInsets&, const TextInsets&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TextInsets) == 16);

enum : uint32_t { kFirstTextBoxField = 21, kLastTextBoxField = 36 };

// One glyph placed along a text path when the box's text was drawn: where the path's
// cursor stood for it, its centre's distance along the path, its height above and depth
// below the baseline, its advance, the preference word taken when it was made and its
// story position (0 for a glyph of no entry).
struct PathGlyphRecord {
    int16_t contour = 0;
    int16_t segment = 0;
    int32_t distance = 0;
    Fixed t = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t advance = 0;
    int32_t preference = 0;
    int32_t position = 0;
};

// The glyphs of a text-path box in drawing order, kept for hit-testing and highlighting:
// a drawing reads the records from the start again and appends only past the count. Room
// starts at 100 records and grows by 50 whenever the count plus 2 reaches it. Held with
// the box, neither stored nor copied; key is what the records were laid for (the lines
// and the path), so that a new layout starts a new table.
struct PathGlyphTable {
    static constexpr int32_t kFirstRoom = 100, kGrowth = 50;
    std::vector<PathGlyphRecord> records;
    int32_t room = 0;
    int32_t readCursor = 0;
    uint64_t key = 0;
    bool exists() const { return room > 0; }
    int32_t count() const { return int32_t(records.size()); }
    void clear() { records.clear(), room = 0, readCursor = 0, key = 0; }
};

class TextBoxItem : public ItemObject {
public:
    // A new box: every setting 0, no columns, no insets, no chain (document id 0, or the
    // one given).
    TextBoxItem();
    explicit TextBoxItem(int32_t documentId);
    // From the image form (the item's image and the box's part).
    explicit TextBoxItem(const TextBoxRecordImage& image);
    // The defaults and the common record fields of another item of any kind.
    explicit TextBoxItem(RecordCopyOf copy);
    // A box with the other box's settings (its field 31 and 32 flags stay 0).
    TextBoxItem(const TextBoxItem& other);
    explicit TextBoxItem(PrototypeDefault);
    ~TextBoxItem() override;
    TextBoxItem& operator=(const TextBoxItem&) = delete;

    PlainListenerRegistry& textBoxRegistry() { return registry_; }
    void acceptVisitor(ItemVisitor& visitor) override;
    void assignFrom(const ItemObject& other) override;
    size_t storedFormSize(ItemForm form) const override;
    bool writeStoredForm(ItemForm form, uint8_t* out, size_t size) const override;
    bool readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon) override;

    // Each answers 0, or 13 when the edit lock is set (whatever lockBypassCount says;
    // nothing is reported). The value is stored at once when the field has no listener
    // and no group is given; otherwise recorded in the group (or one of the box's own,
    // committed at once) with the field's listeners told.
#define TEXT_BOX_FIELD(id, setter, type, member) int32_t setter(const type* value, ItemChangeGroup* group);
#include "items/text_box_fields.def"

    // Field 29 from a value of the caller's that need not outlive the call.
    int32_t setTextBoxField29ByValue(TextInsets value, ItemChangeGroup* group) { return setTextBoxField29(&value, group); }

    bool mayChangeField(uint32_t fieldId) const override;
    void itemDidChange(ItemObject* owner, const ChangeSet& changes) override;
    void collectChanges(ItemChangeList& list) override;

    // The owner of the box's text, asked for the attribute interface of the text marks.
    ItemOwner* textOwner = nullptr;

    int16_t field28Value = 0;  // two bits, 0 to 3
    uint8_t individualInsets = 0;
    uint8_t field31Flag = 0;
    uint8_t field32Flag = 0;
    uint8_t flagsTail = 0;  // the byte after the flags
    Fixed gutterWidth = 0;
    TextInsets textInsets{};
    Fixed textAngle = 0;  // degrees
    Fixed field24Value = 0;
    uint8_t columnCount = 0;
    uint8_t field25Value = 0;
    uint16_t field25Tail = 0;  // stored and copied, no setter
    int32_t field26Value = 0;
    int32_t field27Value = 0;
    uint8_t field33Value = 0, field34Value = 0, field35Value = 0, field36Value = 0;
    int32_t field36Tail = 0;  // stored and copied, no setter
    uint16_t pathValues[3] = {};  // text-path state
    Handle auxHandle;
    int32_t pathStamp = 0;
    ShapeHandle pathShape;
    int32_t pathTail = 0;
    uint8_t pathTailByte = 0;
    int32_t resetMarker = -1;
    LineItemList lines;
    int16_t textBoxPropertyIndex = 0;
    uint8_t reserved[16] = {};
    // The runaround region composition reads (text_wrap_region.h); not stored or copied.
    TextWrapCache runaroundCache;
    // The glyphs of a text path as they were last drawn; not stored or copied.
    PathGlyphTable pathGlyphs;
    // The attribute marks of the box's text, beside those of the item.
    std::map<uint32_t, uint8_t> textAttributeMarks;

private:
    PlainListenerRegistry registry_;
};

// A new box's settings: every common field and setting 0, the kind 3, the marker that a
// reset sets to -1.
void setTextBoxDefaults(TextBoxItem& box);
// The common part of a full copy (copyItemBase) and every setting of another box but its
// field 31 and 32 flags. The box gets copies of the other's handles, so that each
// disposes its own.
void copyTextBoxFields(TextBoxItem& box, const TextBoxItem& from);

// The chain links hold box numbers (below 0xFFFF) while a document is read; a box whose
// links are not resolved yet does not compose.
ItemObject* boxLinkFromNumber(uint32_t number);
uint32_t boxLinkNumber(const ItemObject* link);  // 0 for a resolved link or none
bool hasUnresolvedBoxLinks(const TextBoxItem& box);

// The box of an item, or null when it is no text box.
TextBoxItem* asTextBox(ItemObject* item);

// Program-wide composition state: above 0 while a run is in progress; while the hold is
// set, a run that added pages does not tell the document's listeners.
extern int16_t compositionDepth;
extern uint8_t pageCountNoticeHold;
// Whether documents compose (the document's composition-enabled flag).
bool documentComposes(const ItemObject& box);

constexpr int16_t kHookTextBox405 = 405;

// The composed lines as 64-byte line records: false when the handle cannot be sized.
bool saveComposedLines(const TextBoxItem* box, Handle out);
void loadComposedLines(TextBoxItem* box, Handle in);
void raiseTextBoxHook405(TextBoxItem* box);

// Text paths (shape codes 1 to 4).
bool isPlainPathless(const TextBoxItem* box, uint8_t storyOptions);
// The current path identity of an item; the geometry installs the query (none: 0).
using PathStampQuery = int32_t (*)(const ItemObject* item);
void setPathStampQuery(PathStampQuery query);
void updatePathState(TextBoxItem* box);

int32_t insetAdjustedField27(const TextBoxItem* box);
void lineListStateChanged(TextBoxItem* box);

void resetCompositionState(TextBoxItem* box);
void releasePathCache(TextBoxItem* box);
void releaseAuxHandle(TextBoxItem* box);
void releaseTextBoxBlock(TextBoxItem* box);

// The attribute marks of the box's text, apart from the item's own marks.
void* textOwnerAttributeInterface(const TextBoxItem* box);
void addTextAttributeMark(TextBoxItem* box, uint32_t attributeId, uint8_t flag);
void removeTextAttributeMark(TextBoxItem* box, uint32_t attributeId);
void addTextAttributeMarks(TextBoxItem* box, const std::set<uint32_t>& ids);
// Hands each mark to the registry of the item owner's attribute interface (through the
// installed updater, which may throw for an unregistered id, leaving the marks), then
// empties the marks.
using TextMarkUpdater = void (*)(void* attributeInterface, uint32_t id, TextBoxItem* box, uint8_t flag);
void setTextMarkUpdater(TextMarkUpdater updater);
void flushTextAttributeMarks(TextBoxItem* box);

// Bit 7 of the first flag word or bit 10 of the third (set aside by its owner block).
bool itemHasSkipFlag(const ItemObject* item);
void setItemOptionBit0(ItemObject* item, bool flag);
