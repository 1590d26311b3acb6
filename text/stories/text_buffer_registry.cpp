/*
 * Tracks text buffers in two maps keyed by buffer address: one counts the uses, the other holds
 * the set of stories that share the buffer. A buffer comes in through enter with one use, gains
 * uses through addSharer and loses them through release, which destroys it with the last one if it
 * belongs to this registry. Changes reach the stories through forEachSharer, which nearly all the
 * broadcast methods use to call the same-named method on each sharer. The copy registry overrides
 * copyBuffer and addSharer, so that a source buffer met twice yields one copy with two uses. A
 * separate table of live registries lets holders of an old pointer ask whether it still counts.
 */
#include "text/stories/text_buffer_registry.h"

#include <vector>

#include "document/document_model.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "items/item_object.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_sharer.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"

namespace {

// Null until setTextSelectionDrawing installs one, so setSelection tests it before use. Nothing
// here deletes it.
TextSelectionDrawing* selectionDrawing = nullptr;

// The map is allocated once and never destroyed, so a registry that is destroyed during program
// exit can still take itself out of it.
std::map<const TextBufferRegistry*, uint64_t>& liveRegistries() {
    static auto* live = new std::map<const TextBufferRegistry*, uint64_t>;
    return *live;
}
// Raised before use, so the first registry gets 1 and serial 0 matches none.
uint64_t registrySerials = 0;

// The characters after which a paragraph ends: vertical tab, form feed, return and the
// paragraph separator.
bool endsParagraph(uint16_t c) { return c == 11 || c == 12 || c == 13 || c == 8233; }

}  // namespace

void setTextSelectionDrawing(TextSelectionDrawing* drawing) { selectionDrawing = drawing; }

// The pointer is only compared, never followed, so a dead one may be passed. If a registry with
// serial 4 is gone and one with serial 9 sits at the same address, asking with 4 gives false.
bool textBufferRegistryIsLive(const TextBufferRegistry* registry, uint64_t serial) {
    auto it = liveRegistries().find(registry);
    return it != liveRegistries().end() && it->second == serial;
}

TextBufferRegistry::TextBufferRegistry(DocumentFile** documentFile, bool recordsUndo)
    : recordsUndo_(recordsUndo), documentFile_(documentFile), fileStore_(documentFile), serial_(++registrySerials) {
    liveRegistries()[this] = serial_;
}

TextBufferRegistry::~TextBufferRegistry() {
    // Buffers still held (by undo records whose history outlives the model) go with it;
    // the references of those records answer null from now on.
    liveRegistries().erase(this);
    // The buffers to destroy are listed first and deleted after both maps are empty, so a lookup
    // made during a delete finds nothing half removed. Buffers belonging to another registry are
    // left out and live on.
    std::vector<TextBuffer*> left;
    for (auto& [buffer, uses] : buffers_)
        if (buffer->registry() == this) left.push_back(buffer);
    buffers_.clear();
    sharers_.clear();
    for (TextBuffer* b : left) delete b;
}

// The result points into this registry, so it must not be kept longer than the registry lives.
TextBlockStore* TextBufferRegistry::documentStore() { return fileStore_.file() ? &fileStore_ : nullptr; }

// ---- Buffers and users ----

void TextBufferRegistry::enter(TextBuffer* buffer, TextBufferSharer* story) {
    // The count is set, not raised: entering a buffer that is already held would lose its other
    // uses. Callers enter only buffers that are new here.
    buffers_[buffer] = 1;
    // The set is made even without a story, so that nextBuffer, previousBuffer and
    // detachAllFromFile, which walk this map, still meet the buffer.
    auto& set = sharers_[buffer];
    if (story) set.insert(story);
}

TextBuffer* TextBufferRegistry::newBuffer(TextBufferSharer* story) {
    auto* buffer = new TextBuffer(this);
    enter(buffer, story);
    return buffer;
}

// Each call makes a separate buffer, even for the same source; a null source gives null.
TextBuffer* TextBufferRegistry::copyBuffer(const TextBuffer* source, TextBufferSharer* story) {
    if (!source) return nullptr;
    auto* buffer = new TextBuffer(*source);
    enter(buffer, story);
    return buffer;
}

// A buffer that is not held is ignored. Uses and sharers can differ: a use without a story, or the
// same story added twice, raises the count but adds no new sharer.
void TextBufferRegistry::addSharer(TextBuffer* buffer, TextBufferSharer* story) {
    auto it = buffers_.find(buffer);
    if (it == buffers_.end()) return;
    ++it->second;
    if (story) sharers_[buffer].insert(story);
}

bool TextBufferRegistry::release(TextBuffer* buffer, TextBufferSharer* story) {
    auto it = buffers_.find(buffer);
    if (it == buffers_.end()) return false;
    // The story leaves the set even when other uses remain, so it hears no further broadcasts for
    // this buffer.
    if (story) {
        auto s = sharers_.find(buffer);
        if (s != sharers_.end()) s->second.erase(story);
    }
    // With a count of 2 this leaves 1 and the buffer stays; with a count of 1 the code goes on to
    // remove it.
    if (it->second > 1) {
        --it->second;
        return false;
    }
    // Both entries go before the delete, so neither map ever holds a key to a destroyed buffer.
    sharers_.erase(buffer);
    buffers_.erase(it);
    // A buffer of another registry, entered here while stories were copied, stays its own
    // registry's to destroy.
    if (buffer->registry() == this) delete buffer;
    return true;
}

// Without an owner every sharer counts. With three sharers, one of them held only for this reason,
// held is 2 and the answer is true; with two sharers, one of them such, held is 1 and the answer
// is false.
bool TextBufferRegistry::hasOtherSharers(const TextBuffer* buffer, uint32_t reason) const {
    int32_t held = 0;
    for (TextBufferSharer* s = nextSharer(buffer, nullptr); s; s = nextSharer(buffer, s))
        if (!owner_ || !owner_->storyHasOnlyReason(Handle::fromRef(s->storyRef()), reason)) ++held;
    return held > 1;
}

bool TextBufferRegistry::isShownIn(const ItemObject* item, const TextBuffer* buffer) const {
    if (!item || !owner_ || item->kind != kItemTextBox) return false;
    StoryRef story = owner_->storyOfItem(item);
    if (!story) return false;
    // Stories are matched by their reference, not by address.
    const uint32_t ref = story.ref();
    for (TextBufferSharer* s = nextSharer(buffer, nullptr); s; s = nextSharer(buffer, s))
        if (s->storyRef() == ref) return true;
    return false;
}

bool TextBufferRegistry::holds(const TextBuffer* buffer) const {
    // The cast only fits the map's key type; the buffer itself is not touched, so this can be
    // asked about a pointer that may no longer be valid.
    return buffers_.count(const_cast<TextBuffer*>(buffer)) != 0;
}

int32_t TextBufferRegistry::useCount(const TextBuffer* buffer) const {
    auto it = buffers_.find(const_cast<TextBuffer*>(buffer));
    return it == buffers_.end() ? 0 : it->second;
}

// A linear search in address order. If two buffers carry the same id, the one at the lower address
// is found.
TextBuffer* TextBufferRegistry::bufferById(uint32_t id) const {
    for (auto& [buffer, uses] : buffers_)
        if (buffer->bufferId() == id) return buffer;
    return nullptr;
}

void TextBufferRegistry::makeBufferIdsUnique() {
    std::set<uint32_t> seen;
    for (auto& [buffer, uses] : buffers_) {
        // The first buffer in address order keeps its id and later ones with the same id are
        // renumbered. The new id is noted too, so that a later buffer already using it is caught:
        // ids 5, 5, 7 with a next id of 7 become 5, 7, 8.
        if (!seen.insert(buffer->bufferId()).second) {
            buffer->setBufferId(takeNextId());
            seen.insert(buffer->bufferId());
        }
    }
}

TextBuffer* TextBufferRegistry::nextBuffer(const TextBuffer* buffer) const {
    // Null starts at the first buffer. The search goes by address and does not need the given
    // buffer to be present, so a walk can go on from one that was released meanwhile.
    auto it = buffer ? sharers_.upper_bound(const_cast<TextBuffer*>(buffer)) : sharers_.begin();
    return it == sharers_.end() ? nullptr : it->first;
}

TextBuffer* TextBufferRegistry::previousBuffer(const TextBuffer* buffer) const {
    // Null starts from the end and so gives the last buffer.
    auto it = buffer ? sharers_.lower_bound(const_cast<TextBuffer*>(buffer)) : sharers_.end();
    if (it == sharers_.begin()) return nullptr;
    return std::prev(it)->first;
}

// ---- Sharers ----

TextBufferSharer* TextBufferRegistry::nextSharer(const TextBuffer* buffer, const TextBufferSharer* story) const {
    // Works like nextBuffer: null starts the walk, and a story that has left the set still marks a
    // place in it. A buffer without an entry and one with an empty set both give null.
    auto s = sharers_.find(const_cast<TextBuffer*>(buffer));
    if (s == sharers_.end() || s->second.empty()) return nullptr;
    auto it = story ? s->second.upper_bound(const_cast<TextBufferSharer*>(story)) : s->second.begin();
    return it == s->second.end() ? nullptr : *it;
}

TextBufferSharer* TextBufferRegistry::previousSharer(const TextBuffer* buffer, const TextBufferSharer* story) const {
    auto s = sharers_.find(const_cast<TextBuffer*>(buffer));
    if (s == sharers_.end() || s->second.empty()) return nullptr;
    auto it = story ? s->second.lower_bound(const_cast<TextBufferSharer*>(story)) : s->second.end();
    if (it == s->second.begin()) return nullptr;
    return *std::prev(it);
}

int32_t TextBufferRegistry::sharerCount(const TextBuffer* buffer) const {
    auto s = sharers_.find(const_cast<TextBuffer*>(buffer));
    return s == sharers_.end() ? 0 : static_cast<int32_t>(s->second.size());
}

// ---- Document and project ----

ProjectObject* TextBufferRegistry::project() const {
    // The registry keeps no link to its project, so every open project is searched for the one
    // whose attribute tables hold this registry.
    if (!projectRegistry) return nullptr;
    for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p)) {
        const TextAttributeTables* t = p->model.textAttributeTables;
        if (t && t->textBufferRegistry() == this) return p;
    }
    return nullptr;
}

int16_t TextBufferRegistry::documentIndex() const {
    if (!documentTableBuilt()) return -1;
    DocumentTable& table = documentTable();
    DocumentIterator it{};
    // The walk ends when the iterator's index turns negative; -1 is also the answer when no
    // document uses this registry.
    for (table.firstDocumentIndex(&it); it.index >= 0; table.nextDocumentIndex(&it)) {
        const DocumentRecord* r = table.documentAtIndex(it.index);
        if (r && r->model && r->model->textAttributeTables && r->model->textAttributeTables->textBufferRegistry() == this)
            return it.index;
    }
    return -1;
}

DocumentRecord* TextBufferRegistry::documentRecord() const {
    const int16_t index = documentIndex();
    return index >= 0 ? documentTable().documentAtIndex(index) : nullptr;
}

bool TextBufferRegistry::isReadOnly() const {
    // A project decides alone: when one is found, the document table is not asked. A registry
    // found in neither counts as writable.
    if (const ProjectObject* p = project()) return p->readOnly != 0;
    if (const DocumentRecord* r = documentRecord()) return isDocumentReadOnly(*r);
    return false;
}

void TextBufferRegistry::setMode(uint8_t mode) {
    if (mode == mode_) return;
    // Stored before the observers are told, so one that asks for mode() gets the new value.
    mode_ = mode;
    // A copy, so an observer may remove itself while it is told.
    const std::set<TextRegistryModeObserver*> projects = projects_;
    for (TextRegistryModeObserver* p : projects) p->registryModeChanged(mode);
}

void TextBufferRegistry::pushState(const void* owner) {
    // When 50 entries are held, the oldest is dropped to make room; its owner's later popState is
    // then refused.
    if (stateStack_.size() >= kTextStateStackDepth) stateStack_.pop_front();
    stateStack_.emplace_back(owner, mode_);
}

int32_t TextBufferRegistry::popState(const void* owner) {
    // Only the owner of the newest entry may pop, so pushes and pops must nest. A refusal leaves
    // both the stack and the mode as they were.
    if (stateStack_.empty() || stateStack_.back().first != owner) return kTextStateStackRefused;
    // Set directly, so the observers are not told of the restored mode.
    mode_ = stateStack_.back().second;
    stateStack_.pop_back();
    return 0;
}

// ---- File-wide work ----

void TextBufferRegistry::convertText(int16_t version, ByteOrderWord byteOrder, TextBuffer* buffer) {
    // A buffer without a sharing story is left unconverted, as widenText needs one to work with.
    TextBufferSharer* story = nextSharer(buffer, nullptr);
    if (!story) return;
    // 16-bit text already in little-endian order needs no change.
    if (version > kTextVersionEightBit && byteOrder == kLittleEndianOrder) return;
    // Converted text is never written into the file: a block that cannot leave it stops
    // the conversion. Text left in the 8-bit form would not be a text of 16-bit
    // characters, so a widening that cannot finish gives the text up.
    const bool eightBit = version <= kTextVersionEightBit;
    if (!buffer->detachFromFile(eightBit ? kUnitsAreBytes : kUnitsAreCharacters)) {
        if (eightBit) buffer->dropText();
        return;
    }
    if (eightBit) {
        if (!buffer->widenText(version, byteOrder, story)) buffer->dropText();
        return;
    }
    // Reached only by 16-bit text in the other byte order, which is swapped in place.
    buffer->swapCharacters(0, buffer->characterCount());
}

void TextBufferRegistry::convertAllText(int16_t version, ByteOrderWord byteOrder) {
    // Listed first, so that converting a buffer cannot disturb a walk over the map.
    std::vector<TextBuffer*> all;
    for (auto& [buffer, uses] : buffers_) all.push_back(buffer);
    for (TextBuffer* b : all) convertText(version, byteOrder, b);
}

int32_t TextBufferRegistry::detachAllFromFile() {
    // Cleared first, so an earlier error is not reported as this call's result.
    clearLastError();
    for (auto& [buffer, set] : sharers_)
        if (!buffer->detachFromFile(kUnitsAreCharacters)) setLastError(memFullErr);
    return lastErrorCode();
}

void TextBufferRegistry::collectBlockIds(const std::set<const TextBuffer*>& excluded, std::set<int32_t>& ids) const {
    for (auto& [buffer, uses] : buffers_) {
        if (excluded.count(buffer)) continue;
        // Ids are added to what the caller's set already holds.
        for (uint32_t i = 0; i < buffer->blockCount(); ++i) ids.insert(buffer->blockEntry(i).blockId);
    }
}

void TextBufferRegistry::resetListenerStates() {
    for (auto& [buffer, uses] : buffers_) {
        ListenerRegistry& r = buffer->listeners();
        if (r.changed) r.clearChangeMarks();
    }
}

// ---- Broadcasts ----

template <typename F>
void TextBufferRegistry::forEachSharer(TextBuffer* buffer, F f) {
    auto s = sharers_.find(buffer);
    if (s == sharers_.end()) return;
    // A copy: a story may leave the set while it is told.
    const std::set<TextBufferSharer*> stories = s->second;
    for (TextBufferSharer* story : stories) f(story);
}

void TextBufferRegistry::textWillChange(TextBuffer* buffer) {
    forEachSharer(buffer, [](TextBufferSharer* s) { s->textWillChange(); });
}

void TextBufferRegistry::charactersInserted(TextBuffer* buffer, int32_t position, int32_t count,
                                            const uint16_t* characters) {
    forEachSharer(buffer, [&](TextBufferSharer* s) { s->charactersInserted(position, count, characters); });
}

void TextBufferRegistry::runsGrow(TextBuffer* buffer, int32_t position, int32_t count) {
    forEachSharer(buffer, [&](TextBufferSharer* s) { s->runsGrow(position, count); });
}

bool TextBufferRegistry::reserveRuns(TextBuffer* buffer, int32_t count, const uint16_t* characters) {
    bool ok = true;
    // After the first failure the remaining stories are not asked. The release below still goes to
    // every sharer, so a story must accept releaseRunRoom without having reserved anything.
    forEachSharer(buffer, [&](TextBufferSharer* s) { ok = ok && s->reserveRuns(count, characters); });
    if (!ok) releaseRunRoom(buffer);
    return ok;
}

void TextBufferRegistry::releaseRunRoom(TextBuffer* buffer) {
    forEachSharer(buffer, [](TextBufferSharer* s) { s->releaseRunRoom(); });
}

int32_t TextBufferRegistry::paragraphsShrink(TextBuffer* buffer, int32_t position, int32_t count) {
    int32_t value = 0;
    // Each story overwrites the value, so the last one told decides it; without sharers it is 0.
    forEachSharer(buffer, [&](TextBufferSharer* s) { value = s->paragraphsShrink(position, count); });
    return value;
}

void TextBufferRegistry::runsShrink(TextBuffer* buffer, int32_t position, int32_t count) {
    forEachSharer(buffer, [&](TextBufferSharer* s) { s->runsShrink(position, count); });
}

void TextBufferRegistry::textChanged(TextBuffer* buffer, int32_t position, int32_t count, int32_t value,
                                     bool inserted) {
    forEachSharer(buffer, [&](TextBufferSharer* s) { s->textChanged(position, count, value, inserted); });
}

void TextBufferRegistry::markStoriesChanged(TextBuffer* buffer, bool flag) {
    forEachSharer(buffer, [&](TextBufferSharer* s) {
        s->setChanged(flag);
        // Needs at least one sharer. Clearing the flag leaves the mode alone.
        if (flag) mode_ = kTextRegistryChanged;  // stored without telling the projects
    });
}

bool TextBufferRegistry::adjustSelection(TextBuffer* buffer, int32_t* start, int32_t* end, int32_t flag) {
    bool changed = false;
    // The call stands before the || so that every story is asked even after one has reported a
    // change. Each story receives the range as the earlier ones left it.
    forEachSharer(buffer, [&](TextBufferSharer* s) { changed = s->adjustSelection(start, end, flag) || changed; });
    return changed;
}

void TextBufferRegistry::refreshTypingAttributes(TextBuffer* buffer) {
    forEachSharer(buffer, [](TextBufferSharer* s) { s->refreshTypingAttributes(); });
}

void TextBufferRegistry::refreshSelectionAttributes(TextBuffer* buffer) {
    forEachSharer(buffer, [](TextBufferSharer* s) { s->refreshSelectionAttributes(); });
}

void TextBufferRegistry::setInsertKind(TextBuffer* buffer, int32_t kind) {
    forEachSharer(buffer, [&](TextBufferSharer* s) { s->setInsertKind(kind); });
}

void TextBufferRegistry::paragraphBreakCheck(TextBuffer* buffer, int32_t position) {
    if (!buffer || position < 0 || position > buffer->characterCount()) return;
    // The end of the text has no character to read and always passes. In a text of 10 characters,
    // position 10 is passed on, 11 is ignored, and 4 is passed on only when character 4 ends a
    // paragraph.
    if (position < buffer->characterCount()) {
        uint16_t c = 0;
        buffer->copyText(position, 1, &c);
        if (!endsParagraph(c)) return;
    }
    forEachSharer(buffer, [&](TextBufferSharer* s) { s->rereadParagraph(position); });
}

void TextBufferRegistry::setSelection(TextBuffer* buffer, int32_t start, int32_t end, bool redraw) {
    bool removed = false;
    // The old highlight must go while the buffer still holds the old range. An unchanged range is
    // not erased, and so not redrawn either.
    if (redraw && selectionDrawing && (start != buffer->selectionStart() || end != buffer->selectionEnd()) &&
        selectionDrawing->shownInCurrentItem(buffer))
        removed = selectionDrawing->removeDrawnSelection(buffer);
    // Works on this method's own copies of start and end, so the caller does not see the adjusted
    // range.
    adjustSelection(buffer, &start, &end, 1);
    buffer->storeSelection(start, end);
    // Drawn only if something was removed, and after the new range is stored.
    if (removed) selectionDrawing->drawSelection(buffer);
    forEachSharer(buffer, [](TextBufferSharer* s) {
        s->refreshTypingAttributes();
        s->refreshSelectionAttributes();
    });
}

void TextBufferRegistry::setTypingAttributes(TextBuffer* buffer, const CharacterAttributes& attributes) {
    forEachSharer(buffer, [&](TextBufferSharer* s) { s->setCurrentAttributes(attributes); });
}

void TextBufferRegistry::saveTypingAttributes(TextBuffer* buffer, TypingAttributesSnapshot& snapshot) {
    forEachSharer(buffer, [&](TextBufferSharer* s) { snapshot.store(s, s->currentAttributes()); });
}

void TextBufferRegistry::saveRunAttributes(TextBuffer* buffer, int32_t position, TypingAttributesSnapshot& snapshot,
                                           int32_t* runEnd) {
    // A story with no run at the position adds nothing to the snapshot. runEnd takes the end given
    // by the last story that answered and stays untouched when none does, so the caller should set
    // it beforehand.
    forEachSharer(buffer, [&](TextBufferSharer* s) {
        CharacterAttributes attributes;
        int32_t end = 0;
        if (!s->runAttributesAt(position, &attributes, &end)) return;
        snapshot.store(s, attributes);
        if (runEnd) *runEnd = end;
    });
}

void TextBufferRegistry::restoreTypingAttributes(TextBuffer* buffer, const TypingAttributesSnapshot& snapshot) {
    forEachSharer(buffer, [&](TextBufferSharer* s) { restoreTypingAttributes(s, snapshot); });
}

void TextBufferRegistry::restoreTypingAttributes(TextBufferSharer* story, const TypingAttributesSnapshot& snapshot) {
    // A story the snapshot does not know is left unchanged.
    if (const CharacterAttributes* saved = snapshot.find(story)) story->setCurrentAttributes(*saved);
}

TypingAttributesSnapshot::TypingAttributesSnapshot(TextBufferRegistry* registry, TextBuffer* buffer) {
    // With a null registry or buffer the snapshot stays empty, and restoring from it changes
    // nothing.
    if (registry && buffer) registry->saveTypingAttributes(buffer, *this);
}

// The result points into the snapshot, so it lasts no longer than the snapshot, and a later store
// for the same story overwrites what it points to.
const CharacterAttributes* TypingAttributesSnapshot::find(const TextBufferSharer* story) const {
    auto it = saved_.find(story);
    return it == saved_.end() ? nullptr : &it->second;
}

// ---- Copy registry ----

TextBufferCopyRegistry::TextBufferCopyRegistry(TextBufferRegistry* source)
    : TextBufferRegistry(source->documentFileSlot(), false), source_(source) {
    // Numbering goes on from the source's next id, so new ids here start beyond the point the
    // source had reached.
    setNextId(source->nextId());
}

TextBuffer* TextBufferCopyRegistry::copyOf(const TextBuffer* source) const {
    // Entries are not removed when a copy is released, so the result may name a buffer that is
    // gone; copyBuffer checks holds before using it.
    auto it = copies_.find(source);
    return it == copies_.end() ? nullptr : it->second;
}

TextBuffer* TextBufferCopyRegistry::copyBuffer(const TextBuffer* source, TextBufferSharer* story) {
    // With copying switched off, each call makes a separate buffer and nothing is recorded in
    // copies_.
    if (!copying_) return TextBufferRegistry::copyBuffer(source, story);
    if (!source) return nullptr;
    if (TextBuffer* earlier = copyOf(source)) {
        // When two stories share a source buffer, the first call makes the copy with one use and
        // the second raises it to two. If the copy was released in between, a new one is made and
        // replaces the record.
        if (holds(earlier)) {
            addSharer(earlier, story);
            return earlier;
        }
    }
    auto* copy = new TextBuffer(*source, this);
    enter(copy, story);
    copies_[source] = copy;
    return copy;
}

void TextBufferCopyRegistry::addSharer(TextBuffer* buffer, TextBufferSharer* story) {
    // The base method ignores a buffer it does not hold; here it is entered with one use instead.
    // A buffer of another registry can come in this way, and release then only drops its entries.
    if (buffer && !holds(buffer)) {
        enter(buffer, story);
        return;
    }
    TextBufferRegistry::addSharer(buffer, story);
}
