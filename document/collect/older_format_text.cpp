#include "document/collect/older_format_text.h"

#include <algorithm>
#include <map>
#include <new>

#include "document/document_model.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/modified_state.h"
#include "items/item_object.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/box_stories.h"
#include "text/stories/story.h"
#include "text/stories/story_attribute_undo.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "undo/undo_stack.h"

namespace {

// The bits that tell a key's twin: 0x40 and 0x20 stand for each other.
constexpr uint32_t kTwinBits = 0x60;
constexpr uint32_t kTwinHigh = 0x40;
constexpr uint32_t kTwinLow = 0x20;
// The format whose files hold every key.
constexpr uint8_t kCurrentFormatLetter = 'D';

std::map<uint32_t, uint16_t>& newerTextKeys() {
    static std::map<uint32_t, uint16_t> keys;
    return keys;
}

TextAttributeTables* tablesOfLayout(const DocumentRecord* layout) {
    return layout && layout->model ? layout->model->textAttributeTables : nullptr;
}

// The ids of the tables' stories, taken first: removing text may reorder the tables.
std::vector<uint32_t> storyIdsOf(TextAttributeTables& tables) {
    std::vector<uint32_t> ids;
    for (size_t n = 0; n < tables.storyCount(); ++n)
        if (Story* story = storyOf(tables.storyAtIndex(n))) ids.push_back(story->storyId());
    return ids;
}

}  // namespace

void registerNewerTextKey(uint32_t key, uint16_t version) {
    newerTextKeys()[key] = version;
    if ((key & kTwinBits) == kTwinHigh) newerTextKeys()[(key & ~0xC0u) | kTwinLow] = version;
    else if ((key & kTwinBits) == kTwinLow) newerTextKeys()[(key & ~0xA0u) | kTwinHigh] = version;
}

void clearNewerTextKeys() { newerTextKeys().clear(); }

std::set<uint32_t> newerTextKeysFor(uint16_t version) {
    std::set<uint32_t> out;
    for (const auto& [key, since] : newerTextKeys())
        if (since >= version) out.insert(key);
    return out;
}

// One piece taken out: where, its characters (a handle, so that a failed request is a
// memory error the removal sees) and its runs.
struct RemovedTextMap::Piece {
    TextAttributeTables* tables;
    uint32_t storyId;
    int32_t start;
    int32_t length;
    Handle characters;
    std::unique_ptr<StoryRangeSnapshot> runs;
    ~Piece() { HandleDispose(characters); }
};

RemovedTextMap::RemovedTextMap() = default;
RemovedTextMap::~RemovedTextMap() { restoreAllRemovedText(); }

int16_t RemovedTextMap::removeRuns(const std::vector<DocumentRecord*>& layouts, const std::set<uint32_t>& keys) {
    if (keys.empty()) return 0;
    std::set<TextAttributeTables*> seen;
    for (DocumentRecord* layout : layouts) {
        TextAttributeTables* tables = tablesOfLayout(layout);
        // Layouts of one project share their tables; each story is walked once.
        if (!tables || !seen.insert(tables).second) continue;
        for (uint32_t id : storyIdsOf(*tables))
            if (const int16_t code = removeRunsWithKeys(storyOf(tables->storyById(id)), keys, this)) return code;
    }
    return 0;
}

int16_t RemovedTextMap::recordRemovedTextForStory(Story& story, int32_t start, int32_t length) {
    auto piece = std::make_unique<Piece>();
    piece->tables = story.tables();
    piece->storyId = story.storyId();
    piece->start = start;
    piece->length = length;
    piece->characters = HandleNew(length * static_cast<int32_t>(sizeof(uint16_t)));
    if (!piece->characters) return memFullErr;
    story.copyCharacters(start, length, reinterpret_cast<uint16_t*>(*piece->characters));
    try {
        piece->runs = std::make_unique<StoryRangeSnapshot>(story, start, length);
        pieces_.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    pieces_.back() = std::move(piece);
    return 0;
}

void RemovedTextMap::restoreAllRemovedText() {
    while (!pieces_.empty()) {
        std::unique_ptr<Piece> piece = std::move(pieces_.back());
        pieces_.pop_back();
        // Found again by id: the story may have moved, and only a story that is gone is
        // skipped.
        Story* story = piece->tables ? storyOf(piece->tables->storyById(piece->storyId)) : nullptr;
        if (!story || piece->start > story->characterCount()) continue;
        applyTextEdit(*piece, *story);
    }
}

void applyTextEdit(const RemovedTextMap::Piece& piece, Story& story) {
    story.insertText(piece.start, piece.length, reinterpret_cast<const uint16_t*>(*piece.characters));
    piece.runs->restore(story);
}

void RunCursor::reset() {
    run_ = 0;
    position_ = 0;
}

void RunCursor::step() {
    position_ += std::max(length(), 0);
    ++run_;
}

bool RunCursor::atEnd() const { return run_ >= story_.characterRunCount(); }

int32_t RunCursor::length() const { return atEnd() ? 0 : story_.characterRun(run_).length; }

uint32_t RunCursor::key() const { return atEnd() ? 0 : story_.runClass(run_); }

int16_t removeRunsWithKeys(Story* story, const std::set<uint32_t>& keys, RemovedTextMap* map) {
    if (!story || keys.empty()) return 0;
    for (RunCursor cursor(*story); !cursor.atEnd();) {
        const int32_t length = cursor.length();
        if (length <= 0 || !keys.count(cursor.key())) {
            cursor.step();
            continue;
        }
        // Recorded whole before anything is deleted: text that cannot be recorded stays.
        if (map)
            if (const int16_t code = map->recordRemovedTextForStory(*story, cursor.position(), length)) return code;
        story->deleteText(cursor.position(), length);
        // The runs on either side may have merged: walk again from the start.
        cursor.reset();
    }
    return 0;
}

void removeRunsWithOneKey(ItemObject* box, uint32_t key) { removeRunsWithKeys(storyOf(storyRefOfTextBox(box)), {key}, nullptr); }

bool removeRunsOfTextBox(ItemObject* box, const std::set<uint32_t>& keys, RemovedTextMap* map) {
    return removeRunsWithKeys(storyOf(storyRefOfTextBox(box)), keys, map) != 0;
}

bool removeRunsInSpreadChain(ItemObject* first, const std::set<uint32_t>& keys, RemovedTextMap* map) {
    for (ItemObject* item = first; item; item = item->next) {
        if (removeRunsOfTextBox(item, keys, map)) return true;
        // A group owns its members, outside the spread's chain: their boxes are walked too.
        for (ItemObject* member : item->members)
            if (removeRunsInSpreadChain(member, keys, map)) return true;
        // Members are walked through their own list, not through their chain links.
        if (item->parent) break;
    }
    return false;
}

bool removeRunsInSpreads(DocumentRecord& layout, int32_t firstSpread, int32_t spreadCount,
                         const std::set<uint32_t>& keys, RemovedTextMap* map) {
    // Boxes linked into one story each walk it; a second walk finds nothing left to take.
    // The range is counted wide and held to the layout's spreads: a count of "all of them"
    // neither wraps round nor walks past the last.
    const int64_t spreads = int64_t{spreadCountOf(layout, true)} + spreadCountOf(layout, false);
    const int64_t end = std::min(int64_t{firstSpread} + spreadCount, spreads + 1);
    for (int64_t n = std::max<int64_t>(firstSpread, 1); n < end; ++n)
        if (SpreadRecord* spread = spreadRecordAt(layout, static_cast<int32_t>(n)))
            if (removeRunsInSpreadChain(spread->firstItem, keys, map)) return true;
    return false;
}

bool removeRunsInSpreads(DocumentRecord& layout, const std::set<uint32_t>& keys, RemovedTextMap* map) {
    // Master spreads first, then the document spreads, numbered on from them.
    return removeRunsInSpreads(layout, 1, spreadCountOf(layout, true) + spreadCountOf(layout, false), keys, map);
}

void removeRunsInLayout(DocumentRecord& layout, const uint32_t* keys, int32_t count) {
    if (!keys || count <= 0) return;
    // Only the layout's own boxes: layouts of a project share their tables, and the others'
    // stories stay as they are.
    removeRunsInSpreads(layout, std::set<uint32_t>(keys, keys + count), nullptr);
}

int32_t apiRemoveRunsWithKey(ItemObject* box, uint32_t key) {
    ApiCall call;
    if (!storyOf(storyRefOfTextBox(box))) return call.fail(kApiNoObject);
    removeRunsWithOneKey(box, key);
    return 0;
}

int32_t apiRemoveRunsInLayout(DocumentId layoutId, const uint32_t* keys, int32_t count) {
    ApiCall call;
    const DocumentIndex index = documentTable().documentIndexOfId(layoutId);
    if (index < 0 || !documentTable().isDocumentSlotInUse(index)) return call.fail(kApiNoObject);
    if (count < 0) return call.fail(kApiOutOfRange);
    if (!keys && count > 0) return call.fail(kApiMissingArgument1);
    removeRunsInLayout(*documentTable().documentAtIndex(index), keys, count);
    return 0;
}

int16_t beforeOlderFormatSave(const std::vector<DocumentRecord*>& layouts, uint16_t version, RemovedTextMap& map) {
    if (version >= kCurrentFormatLetter) return 0;
    const std::set<uint32_t> keys = newerTextKeysFor(version);
    if (keys.empty()) return 0;
    suspendUndo(1);
    const int16_t result = map.removeRuns(layouts, keys);
    // The boxes are composed for the text the file holds.
    flushPendingRecomposition(0);
    suspendUndo(0);
    return result;
}

void afterOlderFormatSave(RemovedTextMap& map) {
    if (map.empty()) return;
    suspendUndo(1);
    map.restoreAllRemovedText();
    // And again for the whole text, as the open layout shows it.
    flushPendingRecomposition(0);
    suspendUndo(0);
}

OlderFormatPreparation::OlderFormatPreparation(const std::vector<DocumentRecord*>& layouts, uint8_t letter)
    : layouts_(layouts) {
    for (DocumentRecord* layout : layouts_) states_.push_back(layout ? layout->modifiedState : 0);
    result_ = beforeOlderFormatSave(layouts_, letter, removed_);
}

OlderFormatPreparation::~OlderFormatPreparation() {
    if (removed_.empty()) return;
    afterOlderFormatSave(removed_);
    // The text is as it was before the save: so is each layout's modified state.
    for (size_t i = 0; i < layouts_.size() && i < states_.size(); ++i)
        if (layouts_[i]) setDocumentModifiedState(*layouts_[i], states_[i]);
}
