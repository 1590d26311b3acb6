/*
 * Builds a second set of attribute tables over a source document's stories, for writing them out
 * in a target version, and puts the source back afterwards. Collecting chooses the stories, with
 * modules able to name more, and commit then copies each story whose text buffer is counted and
 * gives the others private run tables. While this lasts, the source's boxes point to the copies,
 * undo is suspended and recomposition is held. Collecting therefore comes before commit, and
 * releaseAll, which the destructor also calls, reverses both, including a commit that stopped
 * halfway.
 */
#include "text/text_tables_copy.h"

#include <algorithm>
#include <cstring>

#include "modules/hook_bus.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/composition/recomposition_queue.h"
#include "text/text_composition.h"
#include "undo/undo_stack.h"

namespace {

// The hook block with what the answer routine needs behind it; handlers see the block.
struct TransferCall {
    // Must stay the first member: the address of the whole struct is passed as the block, and
    // takeAnswer casts it back.
    StoryTransferBlock block;
    TextTablesCopy* tables;
    Handle ids;
};

// Message 628's block, and whether a module answered it (a handler's result not 0).
struct CopiedCall {
    StoryCopiedBlock block;
    bool answered;
};

int32_t noteCopiedAnswer(int16_t, int16_t, void* block, int32_t result) {
    // The flag is only ever set here, so one handler's answer is not lost when a later one returns
    // 0.
    if (result != 0) static_cast<CopiedCall*>(block)->answered = true;
    return 0;
}

}  // namespace

TextTablesCopy::TextTablesCopy(TextAttributeTables& source, int16_t targetVersion, SavedByteConversion conversion,
                               uint8_t conversionByte)
    : TextAttributeTables(source), source_(source), targetVersion_(targetVersion), conversion_(conversion),
      conversionByte_(conversionByte) {
    auto registry = std::make_unique<TextBufferCopyRegistry>(source.textBufferRegistry());
    // The base class takes ownership of the registry. The plain pointer is kept to reach the copy
    // registry's own functions and must not be deleted.
    registry_ = registry.get();
    setTextBufferRegistry(std::move(registry));
}

TextTablesCopy::~TextTablesCopy() { releaseAll(); }

StoryRef TextTablesCopy::copyOf(StoryRef story) const {
    // The map is keyed by the copy, so finding the copy of an original takes a walk through it.
    for (const auto& [copy, original] : copies_)
        if (original == story) return copy;
    return nullptr;
}

void TextTablesCopy::addToTransfer(StoryRef story, int16_t module) {
    // The lookup creates the entry even for module -1, which enters a story without an asking
    // module. Calls with -1, 7 and 7 leave the list holding 7 once.
    std::vector<int16_t>& modules = transfer_[story];
    if (module >= 0 && std::find(modules.begin(), modules.end(), module) == modules.end())
        modules.push_back(module);
}

int32_t TextTablesCopy::takeAnswer(int16_t module, int16_t, void* block, int32_t result) {
    auto* call = static_cast<TransferCall*>(block);
    if (!call->block.answered) return 0;
    // The handle is a packed array of 32-bit story ids, so 12 bytes name three stories. Ids that
    // the source does not know are passed over.
    const int32_t count = HandleSize(call->ids) / int32_t(sizeof(uint32_t));
    for (int32_t i = 0; i < count; ++i) {
        uint32_t id;
        std::memcpy(&id, *call->ids + i * sizeof(uint32_t), sizeof id);
        if (StoryRef story = call->tables->source_.storyById(id)) call->tables->addToTransfer(story, module);
    }
    // List and flag are both reset so that the next module's answer is not credited with these
    // stories.
    HandleSetSize(call->ids, 0);
    call->block.answered = 0;
    (void)result;
    return 0;
}

void TextTablesCopy::askModules(StoryRef story, Handle ids, int16_t target) {
    TransferCall call{};
    call.block.story = story.ref();
    call.block.storyIds = ids.ref();
    call.block.targetVersion = targetVersion_;
    call.tables = this;
    call.ids = ids;
    callHookHandlers(target, kHookStoryTransfer, &call, 0, &TextTablesCopy::takeAnswer);
}

bool TextTablesCopy::collectStories() {
    if (!built()) return false;
    Handle ids = HandleNewClear(0);
    if (!ids) return false;
    // Pending work is flushed before the hold and the queue mark are set, so that it is not among
    // the entries releaseAll discards.
    flushPendingRecomposition(1);
    if (!undoSuspended_) {
        suspendUndo(1);
        undoSuspended_ = true;
    }
    // Collecting again must not enter this block: it would save the hold set here as the setting
    // to restore.
    if (!holding_) {
        savedRecompositionHold_ = setRecompositionHold(1);
        queueMark_ = recompositionQueueMark();
        holding_ = true;
    }
    for (const auto& [ref, uses] : source_.storyUses()) {
        if (source_.storyHasOnlyReason(ref, kReasonTemporaryHold)) continue;
        // The story is entered before the modules are asked, so it is carried even if no module
        // answers.
        addToTransfer(ref, -1);
        askModules(ref, ids, kHookAllModules);
    }
    HandleDispose(ids);
    registerTransferStories();
    return !transfer_.empty();
}

bool TextTablesCopy::registerTransferStories() {
    bool added = false;
    for (const auto& [ref, modules] : transfer_) {
        const Story* s = storyOf(ref);
        // Each story id is counted once, however often this runs. Two stories on buffer 5 give
        // that buffer a count of 2, and it stays counted until both have left.
        if (!storyIds_.insert(s->storyId()).second) continue;
        ++bufferIds_[s->buffer()->bufferId()];
        added = true;
    }
    return added;
}

// The test is on the buffer, not the story, so a story that was not chosen is still copied when it
// shares its text with a chosen one.
bool TextTablesCopy::bufferCounted(const Story* story) const {
    return bufferIds_.count(story->buffer()->bufferId()) != 0;
}

bool TextTablesCopy::commit() {
    if (!built()) return false;
    // The chosen stories are copied first: a module told of a copy may still add stories,
    // and with them their buffers, before the other stories are given their own runs.
    if (!carryStories(true) || !tellModulesOfCopies() || !carryStories(false)) return false;
    for (const auto& [copy, original] : copies_)
        if (!carrySavedBytes(storyOf(copy))) return false;
    return true;
}

bool TextTablesCopy::carryStories(bool countedOnly) {
    // The refs are gathered first because copying and keeping both adopt entries from the source
    // while this loop runs.
    std::vector<StoryRef> stories;
    for (const auto& [ref, uses] : source_.storyUses()) stories.push_back(ref);
    for (StoryRef ref : stories) {
        // Stories handled by an earlier pass are skipped, which lets commit and the module rounds
        // call this repeatedly and carry only what is new.
        if (isRegistered(ref) || copyOf(ref)) continue;
        const bool counted = bufferCounted(storyOf(ref));
        if (countedOnly && !counted) continue;
        if (!(counted ? copyStory(ref) : keepOwnText(ref))) return false;
    }
    return true;
}

bool TextTablesCopy::keepOwnText(StoryRef ref) {
    Story* from = storyOf(ref);
    Handle character = from->characterRunTable(), paragraph = from->paragraphRunTable();
    if (HandleDuplicate(&character) != noErr) return false;
    if (HandleDuplicate(&paragraph) != noErr) {
        HandleDispose(character);
        return false;
    }
    // The story now works on the duplicates, and the two variables hold its original tables. These
    // are kept until giveBackRuns exchanges them again.
    from->exchangeRunTables(&character, &paragraph);
    savedRunTables_.push_back({from, character, paragraph});
    registry_->addSharer(from->buffer(), from);
    adoptStoryEntry(source_, ref, ref);
    return true;
}

bool TextTablesCopy::copyStory(StoryRef ref) {
    Story* from = storyOf(ref);
    StoryRef copy = newStoryBlock();
    if (!copy) return false;
    // The story is constructed inside the handle's block, so the destructor call and the disposal
    // are separate steps, here and in releaseAll.
    Story* made = new (*copy) Story(*from, this, copy);
    if (!made->constructed()) {
        made->~Story();
        HandleDispose(copy);
        return false;
    }
    registerStoryId(copy);
    copies_[copy] = ref;
    // Each box is switched to the copy, and its former link is noted so that releaseAll can
    // restore it.
    for (ItemObject* box : source_.attachedItems(from)) relinked_.emplace_back(box, source_.swapItemLink(box, copy));
    adoptStoryEntry(source_, ref, copy);
    return true;
}

bool TextTablesCopy::tellModulesOfCopies() {
    Handle ids;
    for (bool more = true; more;) {
        // Each module that asked for a copied story is told of the copy once.
        std::vector<std::pair<StoryRef, int16_t>> due;
        for (const auto& [ref, modules] : transfer_)
            if (copyOf(ref))
                for (int16_t module : modules)
                    if (told_.insert({ref.ref(), module}).second) due.emplace_back(ref, module);
        for (const auto& [ref, module] : due) {
            CopiedCall call{};
            call.block.story = copyOf(ref).ref();
            call.block.targetVersion = targetVersion_;
            callHookHandlers(module, kMessageStoryCopied, &call, 0, noteCopiedAnswer);
            if (!call.answered) continue;
            // An answer: the module names further stories to carry, through hook 627.
            if (!ids && !(ids = HandleNewClear(0))) return false;
            askModules(ref, ids, module);
        }
        more = !due.empty();
        // New stories are copied before the next round so that their modules can be told of them.
        // If module 7 hears of A and names B, B is copied and 7 hears of B in the next round.
        // Since each pair of story and module is told once, the rounds end when nothing is due.
        if (registerTransferStories() && !carryStories(true)) {
            HandleDispose(ids);
            return false;
        }
    }
    HandleDispose(ids);
    return true;
}

bool TextTablesCopy::carrySavedBytes(Story* story) {
    FormatRecords& records = formatRecords();
    const AttributeField& saved = paragraphField(kParagraphSavedCharacterByte);
    bool changed = false;
    int32_t start = 0;
    // The start advances by the current run's length before i moves on, also after a continue.
    // Runs of 10 and 20 characters start at 0 and 10.
    for (int32_t i = 0; i < story->paragraphRunCount(); start += story->paragraphRun(i).length, ++i) {
        int32_t runStart;
        CharacterFormatRecord character;
        // The character format at the paragraph's first position supplies the byte for the whole
        // paragraph run.
        if (!story->characterFormatOfRun(story->runAtPosition(start, &runStart, true), &character)) continue;
        auto value = uint8_t(readField(&character.attributes, characterField(kCharacterSavedByte)));
        if (conversion_) value = conversion_(value, conversionByte_);
        ParagraphFormatRecord paragraph = records.paragraphRecord(story->paragraphRun(i).record);
        if (readField(&paragraph.attributes, saved) == value) continue;
        writeField(&paragraph.attributes, saved, value);
        const int32_t index = records.findOrAddParagraphFormat(paragraph, Handle());
        if (index < 0) return false;
        int32_t old = story->paragraphRunRecord(i);
        // The run is switched to the new record before its use of the old one is released, so it
        // does not refer to a record it has given up.
        story->paragraphRunRecord(i) = index;
        records.releaseParagraphUses(&old, 1);
        changed = true;
    }
    if (changed) {
        if (paragraphRunCache().owner == story) paragraphRunCache().owner = nullptr;
        story->markRunsChanged();
    }
    return true;
}

void TextTablesCopy::leaveTransfer(StoryRef story) {
    auto copy = copies_.find(story);
    // Accepts a copy or an original. The original is read out before the erase, which invalidates
    // the iterator.
    const StoryRef original = copy == copies_.end() ? story : copy->second;
    if (copy != copies_.end()) copies_.erase(copy);
    if (!transfer_.erase(original)) return;
    const Story* s = storyOf(original);
    storyIds_.erase(s->storyId());
    auto buffer = bufferIds_.find(s->buffer()->bufferId());
    // When the last counted story leaves, the buffer id goes too, and bufferCounted stops
    // answering for it.
    if (buffer != bufferIds_.end() && --buffer->second == 0) bufferIds_.erase(buffer);
}

bool TextTablesCopy::releaseStoryUse(StoryRef story, ItemObject* item) {
    if (!isRegistered(story)) return false;
    Story* s = storyOf(story);
    if (s->tables() != this) {
        // A story of the source shown here: its own tables destroy it, never these.
        if (storyUseCount(story) > 1) return TextAttributeTables::releaseStoryUse(story, item);
        leaveTransfer(story);
        for (auto it = savedRunTables_.begin(); it != savedRunTables_.end(); ++it)
            if (it->story == s) {
                giveBackRuns(*it);
                savedRunTables_.erase(it);
                break;
            }
        dropStoryEntry(story);
        return true;
    }
    // Has to come before the base class releases the last use: an entry left in copies_ would make
    // releaseAll destroy the story again.
    if (storyUseCount(story) == 1) leaveTransfer(story);
    return TextAttributeTables::releaseStoryUse(story, item);
}

void TextTablesCopy::registerStory(StoryRef story) {
    if (const Story* s = storyOf(story); s && s->buffer()) {
        auto buffer = bufferIds_.find(s->buffer()->bufferId());
        // Raises the count only for a buffer that is already counted. A story on any other buffer
        // does not make that buffer part of the transfer.
        if (buffer != bufferIds_.end()) ++buffer->second;
    }
    TextAttributeTables::registerStory(story);
}

void TextTablesCopy::giveBackRuns(SavedRuns& saved) {
    // The second exchange returns the original tables to the story and leaves the duplicates in
    // saved, where they are disposed of.
    saved.story->exchangeRunTables(&saved.character, &saved.paragraph);
    HandleDisposeClear(&saved.character);
    HandleDisposeClear(&saved.paragraph);
}

void TextTablesCopy::releaseAll() {
    for (SavedRuns& saved : savedRunTables_) {
        giveBackRuns(saved);
        dropStoryEntry(saved.story->ref());
    }
    savedRunTables_.clear();
    // Links are restored in reverse, so a box switched from A to X and then to Y goes back to X
    // and ends at A. This precedes the destruction of the copies, which the boxes would otherwise
    // still point to.
    for (auto it = relinked_.rbegin(); it != relinked_.rend(); ++it) source_.swapItemLink(it->first, it->second);
    relinked_.clear();
    for (const auto& [copy, original] : copies_) {
        Story* s = storyOf(copy);
        // Run caches that name the copy are cleared while it still exists, so that none is left
        // pointing into a disposed block.
        s->invalidateRunCache();
        if (paragraphRunCache().owner == s) paragraphRunCache().owner = nullptr;
        forgetStoryId(copy);
        dropStoryEntry(copy);
        s->~Story();
        HandleDispose(copy);
    }
    copies_.clear();
    told_.clear();
    transfer_.clear();
    storyIds_.clear();
    bufferIds_.clear();
    if (holding_) {
        // What was queued meanwhile names boxes as they showed the copies.
        setRecompositionHold(savedRecompositionHold_);
        discardRecompositionsSince(queueMark_);
        holding_ = false;
    }
    if (undoSuspended_) {
        suspendUndo(0);
        undoSuspended_ = false;
    }
}
