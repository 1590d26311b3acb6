/*
 * Undoes and redoes changes to a project's colours: adding one, editing its data, setting one
 * property, and replacing one colour by another wherever it is used. A factory makes the record by
 * kind; it is then given a project and colour id, and each undo or redo looks both up again, doing
 * nothing to the colours when either is gone. The edit, data and set records act on the project's
 * colour table. The replace record instead keeps a list of places that held the replaced colour
 * and rewrites them. Every body ends in the base class's body, whether or not anything changed.
 */
#include "undo/colour_undo_records.h"

#include <cstring>
#include <vector>

#include "colour/colour_lookup.h"
#include "colour/colour_objects.h"
#include "colour/colour_usage.h"
#include "colour/item_colour_targets.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "document/current_document.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/item_key.h"
#include "items/item_object.h"
#include "items/picture_content.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "text/text_attribute_tables.h"
#include "toolbox/interface_requests.h"
#include "undo/undo_stack.h"

namespace {

constexpr int32_t kColourInfoName = 0;
// What the interface brings up to date when a colour changes.
constexpr int32_t kUiUpdateColours = 2;
// The redraw of a layout's views after one of its colours changed.
constexpr int32_t kRedrawColourUses = 1;
// The value kinds setColourValue takes for a multi-ink colour and for any other.
constexpr int32_t kValueKindMultiInk = 3;
constexpr int32_t kValueKindOther = 1;
// refreshColour's flags: every reference value and the colours built on this one.
constexpr uint32_t kRefreshAllComponents = 31;

}  // namespace

// Keeps ids, not pointers, so the record can outlive the project or the colour. The derived
// setters call this first, because their own reading goes through table() or project(), which need
// projectId_.
void ColourUndoRecord::setColour(int32_t projectId, int16_t colourId) {
    projectId_ = projectId;
    colourId_ = colourId;
}

// Looked up afresh on each call and null once the registry no longer knows the id, so callers have
// to test the answer. table() and history() pass the null on.
ProjectObject* ColourUndoRecord::project() const {
    return projectRegistry ? projectRegistry->projectById(projectId_) : nullptr;
}

ColourTable* ColourUndoRecord::table() const {
    ProjectObject* p = project();
    return p ? p->model.colourTable : nullptr;
}

UndoHistory* ColourUndoRecord::history() const {
    ProjectObject* p = project();
    return p ? p->projectUndoHistory() : nullptr;
}

// Called after a change has been made. Without a project or a layout in it, -1 goes out as the
// document index, and the interface update is still requested.
void ColourUndoRecord::colourChanged() const {
    ProjectObject* p = project();
    const DocumentRecord* layout = p ? p->firstLayoutOfProject() : nullptr;
    InvalidateDocumentViews(layout ? layout->documentIndex : -1, kRedrawColourUses);
    RequestUiUpdate(kUiUpdateColours);
}

// The record of an added colour.

ColourEditUndoRecord::~ColourEditUndoRecord() = default;

// saved_ tells which side the record is on: empty while the colour is in the list, filled while it
// is out. A second undo without a redo between them therefore leaves the list alone.
void ColourEditUndoRecord::undoBody(int16_t flag) {
    ColourListExchange* list = colourListOf(table());
    ColourResource* entry = list && !saved_ ? list->colourById(colourId_) : nullptr;
    if (entry && entry->definition) {
        // The copy is taken while the entry is still in the list, but moves to saved_ only when
        // the removal answers 1. A refused removal thus leaves saved_ empty, and redo will not try
        // to add a colour that never left.
        std::unique_ptr<ColourDefinition> kept = entry->definition->copyColourDefinition();
        if (list->removeColour(colourId_) == 1) {
            saved_ = std::move(kept);
            colourChanged();
        }
    }
    ColourUndoRecord::undoBody(flag);
}

void ColourEditUndoRecord::redoBody() {
    ColourTable* t = table();
    ColourListExchange* list = colourListOf(t);
    // The id must still be free: the colour goes back only under the id it had.
    if (saved_ && list && !list->colourById(colourId_)) {
        // The add gets a copy of the id because it can change it through the pointer. Only when
        // the id comes back unchanged does the redo count as done: for colour 12, an answer of 13
        // keeps saved_ filled.
        int16_t id = colourId_;
        if (list->addColourDefinition(*saved_, &id) == kResourceDone && id == colourId_) {
            // Emptying saved_ marks the colour as present again, which the next undo needs before
            // it will remove it.
            saved_.reset();
            refreshColour(t, colourId_, kRefreshAllComponents);
            colourChanged();
        }
    }
    ColourUndoRecord::redoBody();
}

// The data record.

bool ColourDataRecord::read(ColourDataState& out) const {
    ColourTable* t = table();
    if (!t || !colourIdExists(t, colourId_)) return false;
    // Cleared first, so a model that getColourValue does not fill stays 0, and write() skips a
    // form whose model is 0.
    out = ColourDataState{};
    getColourInfo(t, colourId_, kColourInfoName, sizeof out.name, out.name);
    out.property = colourHasProperty(t, colourId_, kColourRecordedProperty) ? 1 : 0;
    for (int32_t i = 0; i < 2; ++i)
        getColourValue(t, colourId_, i == 0 ? kColourValueFirst : kColourValueSecond, &out.models[i], out.values[i]);
    return true;
}

void ColourDataRecord::write(const ColourDataState& state) {
    ColourTable* t = table();
    if (!t || !colourIdExists(t, colourId_)) return;
    setColourName(t, colourId_, 0, state.name);
    // The kind comes from the colour as it stands in the table now, not from the snapshot. It
    // matters only for the first form: 3 for a multi-ink colour, 1 for any other.
    const int32_t kind = colourKind(t, colourId_) == kColourKindMultiInk ? kValueKindMultiInk : kValueKindOther;
    // The second form first, so that the first, which defines the colour, is set last.
    for (int32_t i = 1; i >= 0; --i)
        if (state.models[i]) setColourValue(t, colourId_, i == 0 ? kind : kColourValueSecond, state.models[i], state.values[i]);
    setColourProperty(t, colourId_, kColourRecordedProperty, state.property);
    colourChanged();
}

// Has to run before the colour is edited, since it is the only place where before_ is read.
void ColourDataRecord::setColour(int32_t projectId, int16_t colourId) {
    ColourUndoRecord::setColour(projectId, colourId);
    read(before_);
}

void ColourDataRecord::undoBody(int16_t flag) {
    // The edited state is unknown when the record is set up, so the first undo reads it just
    // before overwriting it, and later undos keep that reading. For a rename from A to B,
    // setColour holds A, the first undo reads B and writes A, and redo writes B.
    if (!haveAfter_ && read(after_)) haveAfter_ = true;
    write(before_);
    ColourUndoRecord::undoBody(flag);
}

void ColourDataRecord::redoBody() {
    // Without a state caught by an earlier undo there is nothing to put back, and the colour stays
    // as it is.
    if (haveAfter_) write(after_);
    ColourUndoRecord::redoBody();
}

// The set record.

bool ColourSetRecord::multiInk() const { return colourKind(table(), colourId_) == kColourKindMultiInk; }

// Reads the property's old value, so it has to be called before the property is changed.
void ColourSetRecord::setColour(int32_t projectId, int16_t colourId) {
    ColourUndoRecord::setColour(projectId, colourId);
    if (ColourTable* t = table()) before_ = colourHasProperty(t, colourId_, kColourRecordedProperty);
}

void ColourSetRecord::undoBody(int16_t flag) {
    // The table is tested first, so multiInk() is asked only when there is one. Multi-ink colours
    // are left as they are by undo and redo alike.
    if (ColourTable* t = table(); t && !multiInk()) {
        // Read anew on every undo, unlike the data record's state, so redo restores the value that
        // the latest undo replaced.
        after_ = colourHasProperty(t, colourId_, kColourRecordedProperty);
        setColourProperty(t, colourId_, kColourRecordedProperty, before_);
        colourChanged();
    }
    ColourUndoRecord::undoBody(flag);
}

void ColourSetRecord::redoBody() {
    if (ColourTable* t = table(); t && !multiInk()) {
        setColourProperty(t, colourId_, kColourRecordedProperty, after_);
        colourChanged();
    }
    ColourUndoRecord::redoBody();
}

// The replace record.

namespace {

// The colours an item keeps, each a place a replaced colour can be given back to.
enum class ItemColourSlot { background, frame, gap, picture, pictureBackground, blend };

// Answers false, leaving colour unset, when the item has no such colour: a picture slot on
// anything but a picture box, or a blend slot on an item without blend data.
bool readItemColour(ItemObject* item, ItemColourSlot slot, int16_t* colour) {
    switch (slot) {
        case ItemColourSlot::background: *colour = item->backgroundColour; return true;
        case ItemColourSlot::frame:
        case ItemColourSlot::gap:
            *colour = frameColourSet(item->geometry, slot == ItemColourSlot::gap).colour;
            return true;
        case ItemColourSlot::picture:
        case ItemColourSlot::pictureBackground: {
            PictureColourValues values;
            if (item->kind != kItemPictureBox ||
                !pictureColourAccess().read(item, slot == ItemColourSlot::pictureBackground, &values))
                return false;
            *colour = values.colour;
            return true;
        }
        case ItemColourSlot::blend: {
            ItemBlendData blend;
            if (!itemBlendData(item, &blend)) return false;
            *colour = blend.colour;
            return true;
        }
    }
    return false;
}

void writeItemColour(ItemObject* item, ItemColourSlot slot, int16_t colour) {
    switch (slot) {
        case ItemColourSlot::background: item->setItemField3(&colour, nullptr); break;
        case ItemColourSlot::frame:
        case ItemColourSlot::gap: {
            // Works on a copy of the whole geometry and changes just the colour in one of its two
            // sets, the frame's or the gap's. The copy then goes through the item's setter, so the
            // other values return as they were.
            ItemGeometry geometry = item->geometry;
            FrameColourSet set = frameColourSet(geometry, slot == ItemColourSlot::gap);
            set.colour = colour;
            setFrameColourSet(geometry, slot == ItemColourSlot::gap, set);
            item->setItemGeometry(&geometry, nullptr);
            break;
        }
        case ItemColourSlot::picture:
        case ItemColourSlot::pictureBackground:
            if (item->kind == kItemPictureBox)
                pictureColourAccess().write(item, slot == ItemColourSlot::pictureBackground, kColourAttribute, colour);
            break;
        case ItemColourSlot::blend: {
            ItemBlendData blend;
            // The blend data is read again so that its other values are kept. An item that has no
            // blend by now is left alone.
            if (!itemBlendData(item, &blend)) break;
            blend.colour = colour;
            setItemField13WithFlag(item, blend, 1);
            break;
        }
    }
}

// One colour of an item (uses 0 to 4 and 9), found again by the item's key.
class ItemColourUse : public ColourUse {
public:
    // Stores a key instead of the item pointer, as the item may be gone when the record is used.
    // The document id is taken now, so forgetHistory can ask for it without finding the item.
    ItemColourUse(ItemObject* item, ItemColourSlot slot)
        : key_(itemKeyOf(item)), documentId_(item->itemDocumentId()), slot_(slot) {}
    void apply(int16_t colourId) override {
        // An item whose key no longer resolves is passed over, and the remaining uses still apply.
        if (ItemObject* item = resolveItemKey(key_)) writeItemColour(item, slot_, colourId);
    }
    int32_t documentId() const override { return documentId_; }

private:
    ItemKey key_;
    int32_t documentId_;
    ItemColourSlot slot_;
};

// A style sheet's colour field (uses 5 to 8), rewritten through its list.
template <class List, class Entry, class Record>
class StyleColourUse : public ColourUse {
public:
    using Field = int16_t* (*)(Record&);
    StyleColourUse(List& list, int32_t id, Field field) : list_(list), id_(id), field_(field) {}
    void apply(int16_t colourId) override {
        // Searched by id because a style's position shifts when others are added or removed. A
        // style that has been deleted is skipped.
        const int32_t at = list_.findResourceById(id_);
        if (at == list_.end()) return;
        auto* entry = static_cast<Entry*>(list_.resourceAtIndex(at));
        // The change is made in a copy and handed to the list's own store call, so the entry is
        // not altered behind the list's back.
        Record record = entry->record;
        std::memcpy(field_(record), &colourId, sizeof colourId);
        store(*entry, record);
    }

private:
    // Each list type needs its own specialization, because the lists name their store calls
    // differently. Using the template with a further list means adding one.
    void store(ResourceObject& entry, const Record& record);
    List& list_;
    int32_t id_;
    Field field_;
};

template <>
void StyleColourUse<CharacterStyleList, CharacterStyleResource, CharacterStyleRecord>::store(ResourceObject& entry,
                                                                    const CharacterStyleRecord& record) {
    list_.storeCharacterStyle(entry, record, 1);
}
template <>
void StyleColourUse<ParagraphStyleList, ParagraphStyleResource, ParagraphStyleRecord>::store(ResourceObject& entry,
                                                                    const ParagraphStyleRecord& record) {
    list_.storeParagraphStyle(entry, record, 1);
}

// The colour word of a story format record (character colour, paragraph rule colours).
class FormatColourUse : public ColourUse {
public:
    // Holds a position, not an address: the record's index and the byte offset of the colour word
    // within it. Both ids of the pair are kept because apply() checks the word before writing.
    FormatColourUse(ProjectObject* project, bool character, int32_t index, int32_t offset, int16_t replaced,
                    int16_t replacement)
        : projectId_(project->projectId), character_(character), index_(index), offset_(offset),
          ids_{replaced, replacement} {}
    void apply(int16_t colourId) override {
        ProjectObject* p = projectRegistry ? projectRegistry->projectById(projectId_) : nullptr;
        TextAttributeTables* tables = p ? p->model.textAttributeTables : nullptr;
        if (!tables) return;
        Handle table = character_ ? tables->formatRecords().characterRecords() : tables->formatRecords().paragraphRecords();
        const int32_t size = character_ ? kCharacterFormatBytes : kParagraphFormatBytes;
        // The record must lie wholly inside the table. With records of 40 bytes, index 3 needs a
        // table of at least 160 bytes; in a shorter one the use does nothing.
        if (!table || (index_ + 1) * size > HandleSize(table)) return;
        // A compaction may have moved the records: only a word that holds the other id of
        // the pair is this use's.
        const int16_t other = colourId == ids_[0] ? ids_[1] : ids_[0];
        int16_t word = 0;
        std::memcpy(&word, *table + index_ * size + offset_, sizeof word);
        if (word == other) std::memcpy(*table + index_ * size + offset_, &colourId, sizeof colourId);
    }

private:
    int32_t projectId_;
    bool character_;
    int32_t index_;
    int32_t offset_;
    int16_t ids_[2];
};

int16_t* characterStyleColour(CharacterStyleRecord& r) { return reinterpret_cast<int16_t*>(&r.character.colourId); }
int16_t* paragraphCharacterColour(ParagraphStyleRecord& r) { return reinterpret_cast<int16_t*>(&r.character.colourId); }
int16_t* firstRuleColour(ParagraphStyleRecord& r) { return reinterpret_cast<int16_t*>(&r.firstRule.colourId); }
int16_t* secondRuleColour(ParagraphStyleRecord& r) { return reinterpret_cast<int16_t*>(&r.secondRule.colourId); }

// An item's colours that hold the id; items on the project's spreads also offer their
// blend colour.
void collectItemUses(ItemObject* item, int16_t colourId, bool onSpread, std::vector<std::unique_ptr<ColourUse>>& uses) {
    // Spreads and groups offer no colours of their own here, but their members are still visited
    // below.
    if (item->kind != kItemSpread && item->kind != kItemGroup) {
        for (ItemColourSlot slot : {ItemColourSlot::background, ItemColourSlot::frame, ItemColourSlot::gap,
                                    ItemColourSlot::picture, ItemColourSlot::pictureBackground, ItemColourSlot::blend}) {
            if (slot == ItemColourSlot::blend && !onSpread) continue;
            int16_t colour = 0;
            // Each matching slot gives its own use, so an item whose background and frame both
            // hold the id is recorded twice.
            if (readItemColour(item, slot, &colour) && colour == colourId)
                uses.push_back(std::make_unique<ItemColourUse>(item, slot));
        }
    }
    // Goes down through nested members, so an item in a group within a group is found too.
    for (ItemObject* member : item->members) collectItemUses(member, colourId, onSpread, uses);
}

// The format records whose colour words hold the id.
void collectFormatUses(ProjectObject* project, int16_t colourId, int16_t replacementId,
                       std::vector<std::unique_ptr<ColourUse>>& uses) {
    TextAttributeTables* tables = project->model.textAttributeTables;
    if (!tables) return;
    const auto scan = [&](Handle table, bool character, int32_t size, std::initializer_list<int32_t> offsets) {
        // A missing table counts as no records, and an incomplete record at the end is left out by
        // the division.
        const int32_t n = table ? HandleSize(table) / size : 0;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t offset : offsets) {
                int16_t word = 0;
                std::memcpy(&word, *table + i * size + offset, sizeof word);
                if (word == colourId)
                    uses.push_back(std::make_unique<FormatColourUse>(project, character, i, offset, colourId, replacementId));
            }
    };
    scan(tables->formatRecords().characterRecords(), true, kCharacterFormatBytes, {kCharacterColourOffset});
    scan(tables->formatRecords().paragraphRecords(), false, kParagraphFormatBytes,
         {kParagraphRuleColourOffsets[0], kParagraphRuleColourOffsets[1]});
}

}  // namespace

ColourReplaceRecord::~ColourReplaceRecord() = default;

// Finds the places by looking for replacedId, so it must run before the replacement is carried
// out. Afterwards the old id would no longer be found, and places that held the replacement all
// along could not be told apart.
void ColourReplaceRecord::setReplacement(int32_t projectId, int16_t replacedId, int16_t replacementId) {
    ColourUndoRecord::setColour(projectId, replacedId);
    replacementId_ = replacementId;
    // Setting the record up again starts from an empty list, even when the project is not found.
    uses_.clear();
    ProjectObject* p = project();
    if (!p) return;
    if (ResourceTables* tables = p->model.resourceTables) {
        ParagraphStyleList& paragraphs = tables->paragraphStyles;
        for (int32_t i = 0; i < paragraphs.count(); ++i) {
            auto* entry = static_cast<ParagraphStyleResource*>(paragraphs.resourceAtIndex(i));
            ParagraphStyleRecord record = entry->record;
            // The three fields are tested separately, so one paragraph style can add up to three
            // uses.
            for (auto field : {firstRuleColour, secondRuleColour, paragraphCharacterColour}) {
                int16_t colour = 0;
                std::memcpy(&colour, field(record), sizeof colour);
                if (colour == replacedId)
                    uses_.push_back(std::make_unique<StyleColourUse<ParagraphStyleList, ParagraphStyleResource, ParagraphStyleRecord>>(
                        paragraphs, entry->id, field));
            }
        }
        CharacterStyleList& characters = tables->characterStyles;
        for (int32_t i = 0; i < characters.count(); ++i) {
            auto* entry = static_cast<CharacterStyleResource*>(characters.resourceAtIndex(i));
            CharacterStyleRecord record = entry->record;
            int16_t colour = 0;
            std::memcpy(&colour, characterStyleColour(record), sizeof colour);
            if (colour == replacedId)
                uses_.push_back(std::make_unique<StyleColourUse<CharacterStyleList, CharacterStyleResource, CharacterStyleRecord>>(
                    characters, entry->id, characterStyleColour));
        }
    }
    collectFormatUses(p, replacedId, replacementId, uses_);
    for (DocumentRecord* layout = p->firstLayoutOfProject(); layout; layout = p->nextLayoutOfProject(layout, false)) {
        if (!layout->spreads) continue;
        // The handle is an array of spread pointers, so its size gives the count: with 8-byte
        // pointers, 24 bytes are 3 spreads. An entry may be null and then adds nothing.
        const int32_t count = HandleSize(layout->spreads) / static_cast<int32_t>(sizeof(ItemObject*));
        for (int32_t i = 0; i < count; ++i) {
            auto* spread = static_cast<SpreadRecord*>(HandleAs<ItemObject*>(layout->spreads)[i]);
            for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next)
                collectItemUses(item, replacedId, true, uses_);
        }
    }
}

// The views and the interface are told once, after the last use, and not for each place.
void ColourReplaceRecord::applyAll(int16_t colourId) {
    for (const auto& use : uses_) use->apply(colourId);
    colourChanged();
}

void ColourReplaceRecord::undoBody(int16_t flag) {
    // The style uses hold references to the project's style lists, so they may be applied only
    // while the project exists. colourId_ is the replaced colour, replacementId_ the one redo puts
    // back.
    if (project()) applyAll(colourId_);
    ColourUndoRecord::undoBody(flag);
}

void ColourReplaceRecord::redoBody() {
    if (project()) applyAll(replacementId_);
    ColourUndoRecord::redoBody();
}

// Drops the uses in documents that keep the given history. A use that answers -1 is tied to no
// document and stays, as do all of them without a document table and those whose document is no
// longer found. The answer is false only when history is the project's own.
bool ColourReplaceRecord::forgetHistory(UndoHistory* history) {
    std::erase_if(uses_, [&](const auto& use) {
        const int32_t id = use->documentId();
        if (id == -1 || !documentTableBuilt()) return false;
        const DocumentIndex index = documentTable().documentIndexOfId(id);
        return documentTable().isValidDocumentIndex(index) &&
               undoHistoryOf(documentTable().documentAtIndex(index)) == history;
    });
    return history != ColourUndoRecord::history();
}

// The new record knows only its kind and detail; setColour or setReplacement has to follow before
// undo can find a colour. The caller receives a plain pointer from new, or null for an unknown
// kind.
UndoRecord* makeColourUndoRecord(int16_t kind, int16_t detail) {
    switch (kind) {
        case kColourReplaceKind: return new ColourReplaceRecord(kind, detail);
        case kColourDataKind: return new ColourDataRecord(kind, detail);
        case kColourNewKind:
        case kColourDuplicateKind:
            // The records for a new and a duplicated colour are the only ones here that need a
            // current document; without one, none is made.
            return currentDocumentIndex == kNoDocument ? nullptr : new ColourEditUndoRecord(kind, detail);
        case kColourSetKind:
        case kColourSetKind2: return new ColourSetRecord(kind, detail);
        default: return nullptr;
    }
}
