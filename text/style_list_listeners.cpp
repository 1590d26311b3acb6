#include "text/style_list_listeners.h"

#include <cstring>
#include <vector>

#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/text_attribute_tables.h"
#include "undo/undo_stack.h"

namespace {

enum ListKind { kCharacterList, kParagraphList, kHjList, kDashList };

// The offset of a paragraph style's paragraph block within its record.
constexpr size_t kStyleParagraphBlock = 106;
constexpr int16_t kRecomposeRange = 2;

// The attributes in which the new style differs from the old one go into the block;
// the rest of the block (a run's own changes) stays.
void applyDifferences(void* block, const void* oldData, const void* newData, size_t size) {
    auto* b = static_cast<uint8_t*>(block);
    auto* o = static_cast<const uint8_t*>(oldData);
    auto* n = static_cast<const uint8_t*>(newData);
    for (size_t i = 0; i < size; ++i)
        if (o[i] != n[i]) b[i] = n[i];
}

template <class Record, class Resource>
const Record* styleRecord(ResourceList* list, int32_t id) {
    if (!list) return nullptr;
    const int32_t index = list->resourceIndexOfId(id);
    auto* r = index >= 0 ? dynamic_cast<Resource*>(list->resourceAtIndex(index)) : nullptr;
    return r ? &r->record : nullptr;
}

}  // namespace

class StyleListListeners::Listener : public ResourceListHandler {
public:
    Listener(StyleListListeners* owner, ListKind kind) : owner_(owner), kind_(kind) {}

    void willRemove(ResourceList& list, int32_t id, int32_t replacement) override {
        if (replacement == 0) return;
        if (kind_ == kCharacterList)
            owner_->reapplyCharacterStyle(id, styleRecord<CharacterStyleRecord, CharacterStyleResource>(&list, id),
                                          id,
                                          styleRecord<CharacterStyleRecord, CharacterStyleResource>(&list, replacement),
                                          nullptr);
        if (kind_ == kParagraphList)
            owner_->reapplyParagraphStyle(id, styleRecord<ParagraphStyleRecord, ParagraphStyleResource>(&list, id),
                                          id,
                                          styleRecord<ParagraphStyleRecord, ParagraphStyleResource>(&list, replacement),
                                          nullptr);
    }
    void removed(ResourceList&, int32_t id, int32_t replacement) override {
        TextAttributeTables* tables = owner_->tables_;
        switch (kind_) {
        case kCharacterList: owner_->replaceStyleIds(id, replacement, false); break;
        case kParagraphList: owner_->replaceStyleIds(id, replacement, true); break;
        case kHjList:
            if (replacement) tables->replaceHjReferences(int16_t(id), int16_t(replacement));
            break;
        case kDashList:
            if (replacement) tables->replaceDashReferences(int16_t(id), int16_t(replacement));
            break;
        }
    }
    void willChange(ResourceList& list, int32_t id, const void* data, uint8_t) override {
        if (!data) return;
        if (kind_ == kCharacterList)
            owner_->reapplyCharacterStyle(id, styleRecord<CharacterStyleRecord, CharacterStyleResource>(&list, id), id,
                                          static_cast<const CharacterStyleRecord*>(data), nullptr);
        if (kind_ == kParagraphList)
            owner_->reapplyParagraphStyle(id, styleRecord<ParagraphStyleRecord, ParagraphStyleResource>(&list, id), id,
                                          static_cast<const ParagraphStyleRecord*>(data), nullptr);
    }
    void changed(ResourceList&, int32_t id, uint8_t notify) override {
        if (kind_ == kHjList) owner_->tables_->recomposeHjUsers(int16_t(id));
        if (notify) owner_->tables_->setState(kTablesAttributesChanged);
    }

private:
    StyleListListeners* owner_;
    ListKind kind_;
};

StyleListListeners::StyleListListeners(TextAttributeTables* tables, ResourceList* characterStyles,
                                       ResourceList* paragraphStyles, ResourceList* hjSets, ResourceList* dashes,
                                       bool registerNow)
    : tables_(tables), lists_{characterStyles, paragraphStyles, hjSets, dashes} {
    for (int k = 0; k < 4; ++k) listeners_[k] = std::make_unique<Listener>(this, ListKind(k));
    if (registerNow) registerStyleListeners();
}

StyleListListeners::~StyleListListeners() {
    if (!registered_) return;
    for (int k = 0; k < 4; ++k)
        if (lists_[k]) lists_[k]->removeHandler(listeners_[k].get());
}

void StyleListListeners::registerStyleListeners() {
    for (int k = 0; k < 4; ++k)
        if (lists_[k]) lists_[k]->addHandler(listeners_[k].get());
    registered_ = true;
}

void StyleListListeners::replaceStyleIds(int32_t old, int32_t replacement, bool paragraph) {
    FormatRecords& records = tables_->formatRecords();
    bool changed = false;
    if (paragraph) {
        auto* r = HandleAs<ParagraphFormatRecord>(records.paragraphRecords());
        for (int32_t i = 0; i < records.paragraphRecordCount(); ++i)
            if (r[i].useCount > 0 && r[i].styleId == old) {
                r[i].styleId = replacement;
                changed = true;
            }
    } else {
        auto* r = HandleAs<CharacterFormatRecord>(records.characterRecords());
        for (int32_t i = 0; i < records.characterRecordCount(); ++i)
            if (r[i].useCount > 0 && r[i].styleId == old) {
                r[i].styleId = replacement;
                changed = true;
            }
    }
    for (const auto& [ref, uses] : tables_->storyUses()) {
        Story* s = storyOf(ref);
        if (paragraph && s->paragraphStyleId() == old) s->setParagraphStyleId(replacement);
        if (!paragraph && s->characterStyleId() == old) s->setCharacterStyleId(replacement);
    }
    if (changed) tables_->setState(kTablesAttributesChanged);
}

void StyleListListeners::reapplyCharacterStyle(int32_t oldId, const CharacterStyleRecord* oldStyle, int32_t newId,
                                               const CharacterStyleRecord* newStyle, std::set<Story*>* changed) {
    if (!newStyle) return;
    suspendUndo(1);
    for (const auto& [ref, uses] : tables_->storyUses()) {
        Story* s = storyOf(ref);
        // The runs are collected first: applying a block splits and merges them.
        struct Piece {
            int32_t start, end;
            CharacterAttributeBlock block;
        };
        std::vector<Piece> pieces;
        int32_t start = 0;
        for (int32_t i = 0; i < s->characterRunCount(); start += s->characterRun(i).length, ++i) {
            CharacterFormatRecord r;
            if (!s->characterFormatOfRun(i, &r) || (oldStyle && r.styleId != oldId)) continue;
            Piece piece{start, start + s->characterRun(i).length, {r.attributes, int16_t(newId)}};
            if (r.styleId == 0 || !oldStyle)
                piece.block.attributes = newStyle->character;
            else
                applyDifferences(&piece.block.attributes, &oldStyle->character, &newStyle->character,
                                 sizeof(CharacterAttributes));
            pieces.push_back(piece);
        }
        if (pieces.empty()) continue;
        const CharacterAttributes typing = s->typingAttributes();
        const int32_t typingStyle = s->characterStyleId();
        for (const Piece& p : pieces) {
            s->applyCharacterAttribute(p.start, p.end, kAttributeWholeBlock, 0, &p.block, 1);
            tables_->queueStoryRecomposition(s, p.start, p.end, kRecomposeRange);
        }
        s->typingAttributes() = typing;
        s->setCharacterStyleId(typingStyle);
        if (changed) changed->insert(s);
    }
    suspendUndo(0);
}

void StyleListListeners::reapplyParagraphStyle(int32_t oldId, const ParagraphStyleRecord* oldStyle, int32_t newId,
                                               const ParagraphStyleRecord* newStyle, std::set<Story*>* changed) {
    if (!newStyle) return;
    FormatRecords& records = tables_->formatRecords();
    const auto* newBlock = reinterpret_cast<const uint8_t*>(newStyle) + kStyleParagraphBlock;
    const auto* oldBlock = oldStyle ? reinterpret_cast<const uint8_t*>(oldStyle) + kStyleParagraphBlock : nullptr;
    suspendUndo(1);
    for (const auto& [ref, uses] : tables_->storyUses()) {
        Story* s = storyOf(ref);
        bool matched = false;
        int32_t start = 0;
        for (int32_t i = 0; i < s->paragraphRunCount(); start += s->paragraphRun(i).length, ++i) {
            const StoryRun run = s->paragraphRun(i);
            ParagraphFormatRecord r = records.paragraphRecord(run.record);
            if (oldStyle && r.styleId != oldId) continue;
            const int16_t tabList = r.attributes.tabListRef;
            if (oldBlock)
                applyDifferences(&r.attributes, oldBlock, newBlock, sizeof(ParagraphAttributes));
            else
                std::memcpy(&r.attributes, newBlock, sizeof(ParagraphAttributes));
            r.attributes.tabListRef = tabList;
            r.styleId = newId;
            const int32_t index = records.findOrAddParagraphFormat(r, Handle());
            if (index < 0) continue;
            int32_t old = s->paragraphRunRecord(i);
            s->paragraphRunRecord(i) = index;
            records.releaseParagraphUses(&old, 1);
            tables_->queueStoryRecomposition(s, start, start + run.length, kRecomposeRange);
            matched = true;
        }
        if (matched) {
            paragraphRunCache().owner = nullptr;
            s->markRunsChanged();
            if (changed) changed->insert(s);
        }
    }
    suspendUndo(0);
}
