/*
 * Keeps the text of a document in step with its four style lists. Each list gets a Listener:
 * before a sheet is edited or replaced, the text that uses it takes the attributes that will
 * differ, and after a removal the ids that named it are exchanged. The two apply methods use the
 * same comparison of old and new blocks to put a style on a range. Character changes go through
 * reapplyCharacterBlock; paragraph changes swap a run's index into the shared format records, then
 * restyle the characters inside. The old sheet must still be readable when text is restyled,
 * because its block tells a run's own changes from the style's.
 */
#include "text/style_list_listeners.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "resources/resource_records.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "toolbox/interface_requests.h"
#include "undo/text_table_undo_records.h"
#include "undo/undo_stack.h"

namespace {

// The values double as indexes into lists_ and listeners_, so their order must match that of the
// constructor's list parameters.
enum ListKind { kCharacterList, kParagraphList, kHjList, kDashList };

// The offset of a paragraph style's paragraph block within its record.
constexpr size_t kStyleParagraphBlock = 106;
constexpr int16_t kRecomposeRange = 2;
// The character style id of a paragraph style that carries its own character block.
constexpr int32_t kOwnCharacterBlock = -2;

// The attributes in which the new style differs from the old one go into the block;
// the rest of the block (a run's own changes) stays.
void applyDifferences(void* block, const void* oldData, const void* newData, size_t size) {
    // All three blocks must share one layout and hold at least size bytes. With an old byte of 1
    // and a new byte of 1, a run's 5 stays 5; with old 1 and new 2 the same 5 becomes 2, since the
    // new style wins wherever it departs from the old one.
    auto* b = static_cast<uint8_t*>(block);
    auto* o = static_cast<const uint8_t*>(oldData);
    auto* n = static_cast<const uint8_t*>(newData);
    for (size_t i = 0; i < size; ++i)
        if (o[i] != n[i]) b[i] = n[i];
}

// Null stands for a missing list, an id the list lacks or an entry of another type. The pointer
// leads into the list's own entry, so it must not be used once that entry is gone.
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

    // Replacing a style takes two steps. Here both sheets can still be looked up, so the text
    // takes the differences between them while keeping its id, which is why id is passed as old
    // and new alike; removed() exchanges the ids later. Without a replacement the text keeps its
    // attributes.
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
    // The attributes have been dealt with in willRemove, so ids are what is left to exchange. With
    // replacement 0 a style goes through styleDeleted, whereas references to an H&J set or a dash
    // are left as they are.
    void removed(ResourceList& list, int32_t id, int32_t replacement) override {
        TextAttributeTables* tables = owner_->tables_;
        switch (kind_) {
        case kCharacterList:
        case kParagraphList:
            if (replacement)
                owner_->replaceStyleIds(id, replacement, kind_ == kParagraphList, &list);
            else
                owner_->styleDeleted(id, kind_ == kParagraphList, &list);
            break;
        case kHjList:
            if (replacement) tables->replaceHjReferences(int16_t(id), int16_t(replacement));
            break;
        case kDashList:
            if (replacement) tables->replaceDashReferences(int16_t(id), int16_t(replacement));
            break;
        }
    }
    // The old record is read from the list and compared with data, so this has to run before data
    // is stored. The id is the same on both sides, since an edit changes a sheet's content and not
    // its identity.
    void willChange(ResourceList& list, int32_t id, const void* data, uint8_t) override {
        if (!data) return;
        // A set, so that a story is invalidated once however many of its runs were restyled.
        std::set<Story*> stories;
        if (kind_ == kCharacterList)
            owner_->reapplyCharacterStyle(id, styleRecord<CharacterStyleRecord, CharacterStyleResource>(&list, id), id,
                                          static_cast<const CharacterStyleRecord*>(data), &stories);
        if (kind_ == kParagraphList)
            owner_->reapplyParagraphStyle(id, styleRecord<ParagraphStyleRecord, ParagraphStyleResource>(&list, id), id,
                                          static_cast<const ParagraphStyleRecord*>(data), &stories);
        owner_->notifyStoryChains(stories);
    }
    void changed(ResourceList&, int32_t id, uint8_t notify) override {
        // Users of an H&J set are recomposed even when notify is 0; the flag governs just the
        // state change and the redraw below.
        if (kind_ == kHjList) owner_->tables_->recomposeHjUsers(int16_t(id));
        if (!notify) return;
        owner_->tables_->setState(kTablesAttributesChanged);
        refreshAllText();
    }

private:
    StyleListListeners* owner_;
    ListKind kind_;
};

StyleListListeners::StyleListListeners(TextAttributeTables* tables, ResourceList* characterStyles,
                                       ResourceList* paragraphStyles, ResourceList* hjSets, ResourceList* dashes,
                                       bool registerNow)
    : tables_(tables), lists_{characterStyles, paragraphStyles, hjSets, dashes} {
    // Listener k serves lists_[k]. One is built for a null list too, but it is never registered.
    for (int k = 0; k < 4; ++k) listeners_[k] = std::make_unique<Listener>(this, ListKind(k));
    if (registerNow) registerStyleListeners();
}

StyleListListeners::~StyleListListeners() {
    // A handler left in a list would point at a destroyed listener. The lists must therefore still
    // exist when this runs, if the listeners were registered.
    if (!registered_) return;
    for (int k = 0; k < 4; ++k)
        if (lists_[k]) lists_[k]->removeHandler(listeners_[k].get());
}

void StyleListListeners::registerStyleListeners() {
    for (int k = 0; k < 4; ++k)
        if (lists_[k]) lists_[k]->addHandler(listeners_[k].get());
    registered_ = true;
}

void StyleListListeners::notifyStoryChains(const std::set<Story*>& stories) {
    for (Story* s : stories) tables_->invalidateStoryBoxes(s);
}

void StyleListListeners::refreshAllText() {
    constexpr int32_t kAllWindows = -1;
    constexpr int32_t kRefreshPalettes = 2;
    InvalidateAll(kAllWindows);
    RequestUiUpdate(kRefreshPalettes);
}

// The capture has to come before replaceStyleIds, which wipes out the id that tells which records
// to keep. Without a registry or a project the ids are cleared with no undo record.
void StyleListListeners::styleDeleted(int32_t id, bool paragraph, ResourceList* styles) {
    TextBufferRegistry* registry = tables_->textBufferRegistry();
    if (ProjectObject* project = registry ? registry->project() : nullptr) {
        constexpr int16_t kStyleDeletedKind = 7, kStyleDeletedDetail = 14;
        beginUndoAction(kStyleDeletedKind, kStyleDeletedDetail);
        auto* record = new FormatTableRecord(project, kStyleDeletedKind, kStyleDeletedDetail);
        UndoRecord* pushed = record;
        // The group closes whether or not the record was taken (the stack counts it).
        if (pushUndoRecord(pushed) && pushed) {
            FormatTableChange change;
            change.characterCase = paragraph ? 0 : 1;
            change.fromId = id;
            record->captureFormatTable(change);
        }
        endUndoGroupImpl();
        endUndoAction();
    }
    replaceStyleIds(id, 0, paragraph, styles);
}

// Works on ids alone and leaves attributes untouched. Runs share format records, so one changed
// record reaches each run that uses it without a walk over the text.
void StyleListListeners::replaceStyleIds(int32_t old, int32_t replacement, bool paragraph, ResourceList* styles) {
    FormatRecords& records = tables_->formatRecords();
    bool changed = false;
    if (paragraph) {
        auto* r = HandleAs<ParagraphFormatRecord>(records.paragraphRecords());
        // Records with a use count of 0 are passed over, as no run refers to them. r points into
        // the handle's block, so nothing in the loop may resize the record table.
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
    // A story also holds style ids of its own, apart from those in the format records, and these
    // would go on naming the old style if they were not exchanged here.
    for (const auto& [ref, uses] : tables_->storyUses()) {
        Story* s = storyOf(ref);
        if (paragraph && s->paragraphStyleId() == old) s->setParagraphStyleId(replacement);
        if (!paragraph && s->characterStyleId() == old) s->setCharacterStyleId(replacement);
    }
    // Sheets based on the style, or followed by it, name the replacement. The records are
    // gathered first: storing one tells the list's handlers, this one among them.
    if (styles && old != 0) {
        // Both record types begin with a StyleSheetHeader, so one path can edit either; size
        // decides how many bytes are copied and stored back.
        const size_t size = paragraph ? sizeof(ParagraphStyleRecord) : sizeof(CharacterStyleRecord);
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> edits;
        for (int32_t i = 0; i < styles->count(); ++i) {
            ResourceObject* entry = styles->resourceAtIndex(i);
            const void* data = entry ? entry->recordData() : nullptr;
            if (!data) continue;
            std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            StyleSheetHeader header;
            std::memcpy(&header, bytes.data(), sizeof header);
            if (header.basedOnId != old && header.nextStyleId != old) continue;
            // The two references are tested separately because a sheet may name the style in both.
            // With old 5 and replacement 8, base 5 and next 5 become 8 and 8; with base 5 and next
            // 2 just the base changes.
            if (header.basedOnId == old) header.basedOnId = replacement;
            if (header.nextStyleId == old) header.nextStyleId = replacement;
            std::memcpy(bytes.data(), &header, sizeof header);
            edits.push_back({entry->id, std::move(bytes)});
        }
        for (auto& [id, bytes] : edits) {
            // The index is looked up anew for each edit, since handlers run during a store and
            // positions may not hold. A sheet that has left the list by then is skipped.
            const int32_t at = styles->resourceIndexOfId(id);
            if (at >= 0) styles->storeResourceRecord(*styles->resourceAtIndex(at), bytes.data(), 1);
        }
    }
    // The flag speaks for the format records alone: new ids in stories or sheets do not by
    // themselves lead to the redraw below.
    if (!changed) return;
    tables_->setState(kTablesAttributesChanged);
    refreshAllText();
}

void StyleListListeners::reapplyCharacterStyle(int32_t oldId, const CharacterStyleRecord* oldStyle, int32_t newId,
                                               const CharacterStyleRecord* newStyle, std::set<Story*>* changed) {
    if (!newStyle) return;
    // Restyling that follows a sheet records no undo steps of its own. The null test stands before
    // this line so that no path leaves undo suspended.
    suspendUndo(1);
    for (const auto& [ref, uses] : tables_->storyUses()) {
        Story* s = storyOf(ref);
        if (reapplyCharacterBlock(s, 0, s->characterCount(), oldId, oldStyle ? &oldStyle->character : nullptr, newId,
                                  newStyle->character) &&
            changed)
            changed->insert(s);
    }
    suspendUndo(0);
}

bool StyleListListeners::reapplyCharacterBlock(Story* s, int32_t from, int32_t to, int32_t oldId,
                                               const CharacterAttributes* oldBlock, int32_t newId,
                                               const CharacterAttributes& newBlock) {
    // The runs are collected first: applying a block splits and merges them.
    struct Piece {
        int32_t start, end;
        CharacterAttributeBlock block;
    };
    std::vector<Piece> pieces;
    int32_t start = 0;
    // start is the sum of the lengths of the runs passed, so it has to advance for skipped runs
    // too; that is why the step sits in the loop header, out of reach of continue.
    for (int32_t i = 0; i < s->characterRunCount() && start < to; start += s->characterRun(i).length, ++i) {
        const int32_t end = start + s->characterRun(i).length;
        CharacterFormatRecord r;
        if (end <= from || !s->characterFormatOfRun(i, &r) || (oldBlock && r.styleId != oldId)) continue;
        // The block starts as a copy of the run's attributes and the piece is clipped to the
        // range: a run from 10 to 20 under a range from 15 to 30 gives 15 to 20.
        Piece piece{std::max(start, from), std::min(end, to), {r.attributes, int16_t(newId)}};
        // Without an old style the run's own style is what it differs from; a run of no
        // style takes the whole block.
        if (oldBlock && r.styleId != 0)
            applyDifferences(&piece.block.attributes, oldBlock, &newBlock, sizeof(CharacterAttributes));
        else
            restyleCharacters(&piece.block.attributes, r.styleId, newBlock);
        if (piece.start < piece.end) pieces.push_back(piece);
    }
    // The result reports a match and not a difference: a run whose attributes come out the same is
    // still applied, queued and counted.
    if (pieces.empty()) return false;
    // Restyling existing text must not alter what is typed next, so both values are saved before
    // the runs are applied and put back afterwards. typingAttributes() gives access to the story's
    // own block, hence the copy.
    const CharacterAttributes typing = s->typingAttributes();
    const int32_t typingStyle = s->characterStyleId();
    for (const Piece& p : pieces) {
        s->applyCharacterAttribute(p.start, p.end, kAttributeWholeBlock, 0, &p.block, 1);
        tables_->queueStoryRecomposition(s, p.start, p.end, kRecomposeRange);
    }
    s->typingAttributes() = typing;
    s->setCharacterStyleId(typingStyle);
    return true;
}

void StyleListListeners::restyleCharacters(CharacterAttributes* attributes, int32_t ownStyle,
                                           const CharacterAttributes& newBlock) const {
    // An id that the list does not hold is treated like no style: there is nothing to compare
    // with, so the whole new block is taken.
    const auto* own = ownStyle != 0 ? styleRecord<CharacterStyleRecord, CharacterStyleResource>(
                                          lists_[kCharacterList], ownStyle)
                                    : nullptr;
    if (own)
        applyDifferences(attributes, &own->character, &newBlock, sizeof(CharacterAttributes));
    else
        *attributes = newBlock;
}

bool StyleListListeners::applyCharacterStyle(Story* s, int32_t from, int32_t to, int32_t styleId) {
    // The block that gives a run its style holds the id in 16 bits.
    if (styleId < 0 || styleId > INT16_MAX) return false;
    // Style 0 is a valid request, so a null newStyle counts as a failure just when styleId is not
    // 0.
    const auto* newStyle =
        styleId != 0 ? styleRecord<CharacterStyleRecord, CharacterStyleResource>(lists_[kCharacterList], styleId)
                     : nullptr;
    if (!s || (styleId != 0 && !newStyle) || from < 0 || from > to || to > s->characterCount()) return false;
    if (from == to) {
        // At a caret the text typed next takes the style.
        if (newStyle) restyleCharacters(&s->typingAttributes(), s->characterStyleId(), newStyle->character);
        // This comes after the restyling, which needs the caret's former id to find the block to
        // compare with. For style 0 the id is cleared and the typing attributes stay.
        s->setCharacterStyleId(styleId);
        return true;
    }
    if (newStyle) {
        // The null old block makes each run answer to its own style, so a range over styles 3 and
        // 4 and unstyled text is settled run by run. The old id of 0 plays no part then.
        if (!reapplyCharacterBlock(s, from, to, 0, nullptr, styleId, newStyle->character)) return false;
    } else {
        // No style: the characters keep their attributes and name none.
        if (s->applyCharacterAttribute(from, to, kCharacterStyleId, 0, nullptr, 1) != 0) return false;
        tables_->queueStoryRecomposition(s, from, to, kRecomposeRange);
    }
    s->markRunsChanged();
    tables_->setState(kTablesAttributesChanged);
    return true;
}

bool StyleListListeners::ownCharacterStyle(const ParagraphStyleRecord* style, CharacterAttributes* block) const {
    if (!style) return false;
    if (style->characterStyleId == kOwnCharacterBlock) {
        *block = style->character;
        return true;
    }
    // When the list lacks the id, block keeps what the caller put there and the result is false,
    // so callers must test the result before using it.
    const auto* sheet =
        styleRecord<CharacterStyleRecord, CharacterStyleResource>(lists_[kCharacterList], style->characterStyleId);
    if (sheet) *block = sheet->character;
    return sheet != nullptr;
}

void StyleListListeners::reapplyParagraphStyle(int32_t oldId, const ParagraphStyleRecord* oldStyle, int32_t newId,
                                               const ParagraphStyleRecord* newStyle, std::set<Story*>* changed) {
    if (!newStyle) return;
    FormatRecords& records = tables_->formatRecords();
    const auto* newBlock = reinterpret_cast<const uint8_t*>(newStyle) + kStyleParagraphBlock;
    const auto* oldBlock = oldStyle ? reinterpret_cast<const uint8_t*>(oldStyle) + kStyleParagraphBlock : nullptr;
    CharacterAttributes oldCharacter{}, newCharacter{};
    const bool hadCharacter = ownCharacterStyle(oldStyle, &oldCharacter);
    // Two styles that name the same character sheet need no work on the characters: 7 to 7 gives
    // false, 7 to 9 gives true. A style with its own block (-2) cannot be judged by id, so -2 to
    // -2 gives true. If the new style yields no character block, the characters are left alone.
    const bool characterChanges =
        ownCharacterStyle(newStyle, &newCharacter) &&
        (!oldStyle || oldStyle->characterStyleId != newStyle->characterStyleId ||
         oldStyle->characterStyleId == kOwnCharacterBlock || newStyle->characterStyleId == kOwnCharacterBlock);
    suspendUndo(1);
    for (const auto& [ref, uses] : tables_->storyUses()) {
        Story* s = storyOf(ref);
        bool matched = false, caretMatched = false;
        // -1 marks a selection that is not empty; as start is never below 0, no paragraph can then
        // match the caret.
        const int32_t caret = s->selectionStart() == s->selectionEnd() ? s->selectionStart() : -1;
        std::vector<std::pair<int32_t, int32_t>> paragraphs;
        int32_t start = 0;
        for (int32_t i = 0; i < s->paragraphRunCount(); start += s->paragraphRun(i).length, ++i) {
            const StoryRun run = s->paragraphRun(i);
            // r is a copy. The shared record may serve paragraphs elsewhere, so the changed copy
            // is looked up or added as a record of its own.
            ParagraphFormatRecord r = records.paragraphRecord(run.record);
            if (oldStyle && r.styleId != oldId) continue;
            // The tab reference lies inside the block that is about to be overwritten. It is put
            // back afterwards so that the paragraph keeps its own tab stops.
            const int16_t tabList = r.attributes.tabListRef;
            if (oldBlock)
                applyDifferences(&r.attributes, oldBlock, newBlock, sizeof(ParagraphAttributes));
            else
                std::memcpy(&r.attributes, newBlock, sizeof(ParagraphAttributes));
            r.attributes.tabListRef = tabList;
            r.styleId = newId;
            const int32_t index = records.findOrAddParagraphFormat(r, Handle());
            // Without a record for the new format the paragraph keeps its old one, and its
            // characters are not restyled either, since it never enters paragraphs.
            if (index < 0) continue;
            int32_t old = s->paragraphRunRecord(i);
            s->paragraphRunRecord(i) = index;
            // The old use is given up after the run has its new index, so the run never names a
            // record it has released.
            records.releaseParagraphUses(&old, 1);
            tables_->queueStoryRecomposition(s, start, start + run.length, kRecomposeRange);
            paragraphs.push_back({start, start + run.length});
            matched = true;
            // A caret on a boundary belongs to the paragraph that starts there, and one at the end
            // of the text to the last. With paragraphs 0 to 6 and 6 to 10, carets 6 and 10 both
            // fall in the second.
            caretMatched = caretMatched || (caret >= start && (caret < start + run.length || i + 1 == s->paragraphRunCount()));
        }
        if (characterChanges)
            for (auto [from, to] : paragraphs)
                reapplyCharacterBlock(s, from, to, characterStyleIdOfText(oldStyle),
                                      hadCharacter ? &oldCharacter : nullptr, characterStyleIdOfText(newStyle),
                                      newCharacter);
        // Typing at a caret in a paragraph of the style goes on in its new characters.
        if (caretMatched && characterChanges) s->refreshTypingAttributes();
        if (matched) {
            // The paragraph records changed underneath the run cache, so it is left without an
            // owner and cannot answer for this story from old data.
            paragraphRunCache().owner = nullptr;
            s->markRunsChanged();
            if (changed) changed->insert(s);
        }
    }
    suspendUndo(0);
}

// -2 is a mark inside the paragraph style and is never given to text, so it becomes 0, as does a
// null style; an id such as 7 passes through.
int32_t StyleListListeners::characterStyleIdOfText(const ParagraphStyleRecord* style) {
    // Text in a paragraph style's own block carries no character style id.
    return !style || style->characterStyleId == kOwnCharacterBlock ? 0 : style->characterStyleId;
}

bool StyleListListeners::applyParagraphStyle(Story* s, int32_t from, int32_t to, int32_t styleId) {
    const auto* newStyle = styleRecord<ParagraphStyleRecord, ParagraphStyleResource>(lists_[kParagraphList], styleId);
    if (!s || !newStyle || from < 0 || from > to || to > s->characterCount()) return false;
    FormatRecords& records = tables_->formatRecords();
    const auto* newBlock = reinterpret_cast<const uint8_t*>(newStyle) + kStyleParagraphBlock;
    // The style's own tab stops, as new stories take them.
    const Handle tabs = newStyle->tabCount > 0 ? Handle::fromRef(newStyle->tabs) : Handle();
    CharacterAttributes newCharacter{};
    const bool withCharacter = ownCharacterStyle(newStyle, &newCharacter);
    // The old style is remembered per paragraph, because once the run has its new record the
    // former style id can no longer be read from it.
    struct Restyled {
        int32_t start, end;
        const ParagraphStyleRecord* oldStyle;
    };
    std::vector<Restyled> paragraphs;
    int32_t start = 0;
    const int32_t last = s->paragraphRunCount() - 1;
    for (int32_t i = 0; i <= last; start += s->paragraphRun(i).length, ++i) {
        const StoryRun run = s->paragraphRun(i);
        const int32_t end = start + run.length;
        // The paragraphs that [from, to) touches; an empty range touches the one it lies
        // in, the last at the end of the text.
        const bool touched = (end > from || (i == last && from == end)) && (start < to || start == from);
        // With paragraphs 0 to 6 and 6 to 10, the range 2 to 6 touches the first alone, since the
        // second starts at the excluded end. The caret at 6 touches the second through start ==
        // from, and the caret at 10 touches it through the test for the last paragraph.
        if (!touched) continue;
        ParagraphFormatRecord r = records.paragraphRecord(run.record);
        const auto* oldStyle =
            r.styleId > 0 ? styleRecord<ParagraphStyleRecord, ParagraphStyleResource>(lists_[kParagraphList], r.styleId)
                          : nullptr;
        // What the paragraph sets apart from its old style stays, unless the new style
        // sets it otherwise too.
        if (oldStyle)
            applyDifferences(&r.attributes, reinterpret_cast<const uint8_t*>(oldStyle) + kStyleParagraphBlock,
                             newBlock, sizeof(ParagraphAttributes));
        else
            std::memcpy(&r.attributes, newBlock, sizeof(ParagraphAttributes));
        // Unlike reapplyParagraphStyle, this drops the paragraph's own tab stops: the reference is
        // reset and the style's tabs are handed to findOrAddParagraphFormat instead.
        r.attributes.tabListRef = -1;
        r.styleId = styleId;
        const int32_t index = records.findOrAddParagraphFormat(r, tabs);
        if (index < 0) continue;
        int32_t old = s->paragraphRunRecord(i);
        s->paragraphRunRecord(i) = index;
        records.releaseParagraphUses(&old, 1);
        paragraphs.push_back({start, end, oldStyle});
    }
    // Empty when no new record could be made for a touched paragraph; nothing has been altered at
    // this point.
    if (paragraphs.empty()) return false;
    paragraphRunCache().owner = nullptr;
    s->markRunsChanged();
    // Characters are restyled over whole paragraphs, including those outside [from, to). This
    // waits until the paragraph records are in place.
    for (const Restyled& p : paragraphs) {
        CharacterAttributes oldCharacter{};
        const bool hadCharacter = ownCharacterStyle(p.oldStyle, &oldCharacter);
        if (withCharacter)
            reapplyCharacterBlock(s, p.start, p.end, characterStyleIdOfText(p.oldStyle),
                                  hadCharacter ? &oldCharacter : nullptr, characterStyleIdOfText(newStyle),
                                  newCharacter);
        tables_->queueStoryRecomposition(s, p.start, p.end, kRecomposeRange);
    }
    tables_->setState(kTablesAttributesChanged);
    return true;
}

bool applyCharacterStyleToStory(int32_t styleId, Handle story) {
    Story* s = storyOf(story);
    StyleListListeners* listeners = s ? s->tables()->styleListeners() : nullptr;
    // The range is read once, so the caret test below judges the same selection that was restyled.
    const int32_t from = s ? s->selectionStart() : 0, to = s ? s->selectionEnd() : 0;
    if (!listeners || !listeners->applyCharacterStyle(s, from, to, styleId)) return false;
    // A caret keeps the typing attributes the style gave it.
    if (from != to) s->refreshTypingAttributes();
    return true;
}

bool applyParagraphStyleToStory(int32_t styleId, Handle story) {
    Story* s = storyOf(story);
    StyleListListeners* listeners = s ? s->tables()->styleListeners() : nullptr;
    if (!listeners || !listeners->applyParagraphStyle(s, s->selectionStart(), s->selectionEnd(), styleId))
        return false;
    // Needed at a caret too, unlike for a character style: reapplyCharacterBlock puts the old
    // typing attributes back, so without this new text would not follow the restyled paragraph.
    s->refreshTypingAttributes();
    s->refreshParagraphAttributes();
    return true;
}
