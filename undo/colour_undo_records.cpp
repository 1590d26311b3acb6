#include "undo/colour_undo_records.h"

#include <cstring>
#include <vector>

#include "colour/colour_lookup.h"
#include "colour/colour_objects.h"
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

void ColourUndoRecord::setColour(int32_t projectId, int16_t colourId) {
    projectId_ = projectId;
    colourId_ = colourId;
}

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

void ColourUndoRecord::colourChanged() const {
    ProjectObject* p = project();
    const DocumentRecord* layout = p ? p->firstLayoutOfProject() : nullptr;
    InvalidateDocumentViews(layout ? layout->documentIndex : -1, kRedrawColourUses);
    RequestUiUpdate(kUiUpdateColours);
}

// The record of an added colour.

ColourEditUndoRecord::~ColourEditUndoRecord() = default;

void ColourEditUndoRecord::undoBody(int16_t flag) {
    ColourListExchange* list = colourListOf(table());
    ColourResource* entry = list && !saved_ ? list->colourById(colourId_) : nullptr;
    if (entry && entry->definition) {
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
        int16_t id = colourId_;
        if (list->addColourDefinition(*saved_, &id) == kResourceDone && id == colourId_) {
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
    const int32_t kind = colourKind(t, colourId_) == kColourKindMultiInk ? kValueKindMultiInk : kValueKindOther;
    // The second form first, so that the first, which defines the colour, is set last.
    for (int32_t i = 1; i >= 0; --i)
        if (state.models[i]) setColourValue(t, colourId_, i == 0 ? kind : kColourValueSecond, state.models[i], state.values[i]);
    setColourProperty(t, colourId_, kColourRecordedProperty, state.property);
    colourChanged();
}

void ColourDataRecord::setColour(int32_t projectId, int16_t colourId) {
    ColourUndoRecord::setColour(projectId, colourId);
    read(before_);
}

void ColourDataRecord::undoBody(int16_t flag) {
    if (!haveAfter_ && read(after_)) haveAfter_ = true;
    write(before_);
    ColourUndoRecord::undoBody(flag);
}

void ColourDataRecord::redoBody() {
    if (haveAfter_) write(after_);
    ColourUndoRecord::redoBody();
}

// The set record.

bool ColourSetRecord::multiInk() const { return colourKind(table(), colourId_) == kColourKindMultiInk; }

void ColourSetRecord::setColour(int32_t projectId, int16_t colourId) {
    ColourUndoRecord::setColour(projectId, colourId);
    if (ColourTable* t = table()) before_ = colourHasProperty(t, colourId_, kColourRecordedProperty);
}

void ColourSetRecord::undoBody(int16_t flag) {
    if (ColourTable* t = table(); t && !multiInk()) {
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

// An item's background colour (use 0).
class ItemBackgroundUse : public ColourUse {
public:
    explicit ItemBackgroundUse(ItemObject* item) : key_(itemKeyOf(item)), documentId_(item->itemDocumentId()) {}
    void apply(int16_t colourId) override {
        if (ItemObject* item = resolveItemKey(key_)) item->setItemField3(&colourId, nullptr);
    }
    int32_t documentId() const override { return documentId_; }

private:
    ItemKey key_;
    int32_t documentId_;
};

// A picture box's picture colour (use 3).
class PictureColourUse : public ColourUse {
public:
    explicit PictureColourUse(ItemObject* box) : key_(itemKeyOf(box)), documentId_(box->itemDocumentId()) {}
    void apply(int16_t colourId) override {
        ItemObject* box = resolveItemKey(key_);
        if (!box || box->kind != kItemPictureBox) return;
        if (PictureContent* content = pictureContentOf(box)) content->colourSub.colour = colourId;
        else if (PlainPictureContent* plain = plainContentOf(box)) plain->colour = colourId;
    }
    int32_t documentId() const override { return documentId_; }

private:
    ItemKey key_;
    int32_t documentId_;
};

int16_t pictureColourOf(ItemObject* box) {
    if (PictureContent* content = pictureContentOf(box)) return content->colourSub.colour;
    if (PlainPictureContent* plain = plainContentOf(box)) return plain->colour;
    return -4;
}

// A character style sheet's colour (use 8).
class CharacterStyleColourUse : public ColourUse {
public:
    CharacterStyleColourUse(CharacterStyleList& list, int32_t id) : list_(list), id_(id) {}
    void apply(int16_t colourId) override {
        const int32_t at = list_.findResourceById(id_);
        if (at == list_.end()) return;
        auto* entry = static_cast<CharacterStyleResource*>(list_.resourceAtIndex(at));
        CharacterStyleRecord record = entry->record;
        record.character.colourId = colourId;
        list_.storeCharacterStyle(*entry, record, 1);
    }

private:
    CharacterStyleList& list_;
    int32_t id_;
};

void collectItemUses(ItemObject* item, int16_t colourId, std::vector<std::unique_ptr<ColourUse>>& uses) {
    if (item->kind != kItemSpread && item->kind != kItemGroup) {
        if (item->backgroundColour == colourId) uses.push_back(std::make_unique<ItemBackgroundUse>(item));
        if (item->kind == kItemPictureBox && pictureColourOf(item) == colourId)
            uses.push_back(std::make_unique<PictureColourUse>(item));
    }
    for (ItemObject* member : item->members) collectItemUses(member, colourId, uses);
}

}  // namespace

ColourReplaceRecord::~ColourReplaceRecord() = default;

void ColourReplaceRecord::setReplacement(int32_t projectId, int16_t replacedId, int16_t replacementId) {
    ColourUndoRecord::setColour(projectId, replacedId);
    replacementId_ = replacementId;
    uses_.clear();
    ProjectObject* p = project();
    if (!p) return;
    if (ResourceTables* tables = p->model.resourceTables) {
        CharacterStyleList& styles = tables->characterStyles;
        for (int32_t i = 0; i < styles.count(); ++i) {
            const auto* entry = static_cast<const CharacterStyleResource*>(styles.resourceAtIndex(i));
            const int16_t colour = entry->record.character.colourId;  // a packed field, read by value
            if (colour == replacedId) uses_.push_back(std::make_unique<CharacterStyleColourUse>(styles, entry->id));
        }
    }
    for (DocumentRecord* layout = p->firstLayoutOfProject(); layout; layout = p->nextLayoutOfProject(layout, false)) {
        if (!layout->spreads) continue;
        const int32_t count = HandleSize(layout->spreads) / static_cast<int32_t>(sizeof(ItemObject*));
        for (int32_t i = 0; i < count; ++i) {
            auto* spread = static_cast<SpreadRecord*>(HandleAs<ItemObject*>(layout->spreads)[i]);
            for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next)
                collectItemUses(item, replacedId, uses_);
        }
    }
}

void ColourReplaceRecord::applyAll(int16_t colourId) {
    for (const auto& use : uses_) use->apply(colourId);
    colourChanged();
}

void ColourReplaceRecord::undoBody(int16_t flag) {
    if (project()) applyAll(colourId_);
    ColourUndoRecord::undoBody(flag);
}

void ColourReplaceRecord::redoBody() {
    if (project()) applyAll(replacementId_);
    ColourUndoRecord::redoBody();
}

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

UndoRecord* makeColourUndoRecord(int16_t kind, int16_t detail) {
    switch (kind) {
        case kColourReplaceKind: return new ColourReplaceRecord(kind, detail);
        case kColourDataKind: return new ColourDataRecord(kind, detail);
        case kColourNewKind:
        case kColourDuplicateKind:
            return currentDocumentIndex == kNoDocument ? nullptr : new ColourEditUndoRecord(kind, detail);
        case kColourSetKind:
        case kColourSetKind2: return new ColourSetRecord(kind, detail);
        default: return nullptr;
    }
}
