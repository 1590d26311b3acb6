/*
 * Keeps a text's formats in two run tables, one for characters and one for paragraphs, whose
 * lengths are meant to add up to the buffer's character count and whose entries each hold a
 * counted use of a format record. Edits are handed to the buffer; the upkeep methods for insertion
 * and deletion adjust the tables and need the character count from before the edit. Lookups start
 * from a cache of an earlier result, one per story for characters and one shared between stories
 * for paragraphs. A change to a table therefore has to drop or correct its cache.
 */
#include "text/stories/story.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text/composition/font_text_encoder.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/project_object.h"
#include "toolbox/text_converter.h"
#include "undo/undo_history.h"

Story* storyOf(StoryRef ref) { return ref ? HandleAs<Story>(ref) : nullptr; }

// One cache serves the paragraph runs of whichever story looked last. Its owner field tells whose
// runs it describes, so a story must compare it before using the other fields.
ParagraphRunCache& paragraphRunCache() {
    static ParagraphRunCache cache;
    return cache;
}

void readStoredIdentity(Handle identity, int16_t version, ByteOrderWord byteOrder, uint32_t words[2]) {
    // Both words stay 0xFFFFFFFF for an older version or a handle shorter than 8 bytes.
    // Little-endian data is used as it lies, which presumes a little-endian machine.
    words[0] = words[1] = 0xFFFFFFFF;
    if (version < kStoryIdentityVersion || !identity || HandleSize(identity) < 8) return;
    std::memcpy(words, *identity, 8);
    if (byteOrder != kLittleEndianOrder)
        for (int i = 0; i < 2; ++i) words[i] = __builtin_bswap32(words[i]);
}

// ---- Listeners ----

StoryListenerRegistry::StoryListenerRegistry(Story* owner) : OwnerBoundRegistry(owner, RegistryOwnerKind::story) {}

StoryListenerRegistry::StoryListenerRegistry(Story* owner, const StoryListenerRegistry& source)
    : OwnerBoundRegistry(owner, source) {}

void StoryListenerRegistry::describeOwner(OwnerDescription& out) const {
    out = OwnerDescription{};
    out.ownerKind = ownerKind();
    out.id = static_cast<int32_t>(static_cast<const Story*>(owner())->ref().ref());
}

bool StoryListenerRegistry::isBusy() const { return !registryPermits(*this, kRegistryModeChange); }

// ---- Construction ----

Story::Story(TextAttributeTables* tables, uint32_t storyId, StoryRef ref, bool seedRecords, TextBuffer* buffer)
    : ref_(ref), tables_(tables), storyId_(storyId), listeners_(this) {
    // An early return leaves buffer_ null and constructed_ unset. The destructor reads both, so a
    // story that was not finished gives back no record uses and no buffer a second time.
    Handle tabs;
    tables_->firstStyleFormats(&typingAttributes_, &characterStyleId_, &paragraphAttributes_, &tabs);
    bool ownBuffer = !buffer;
    buffer_ = buffer ? buffer : tables_->textBufferRegistry()->newBuffer(this);
    if (!ownBuffer) tables_->textBufferRegistry()->addSharer(buffer_, this);
    if (!allocateRuns()) {
        tables_->textBufferRegistry()->release(buffer_, this);
        buffer_ = nullptr;
        return;
    }
    // A story over a buffer that already holds text starts with one run of each over it.
    characterEntries()[0].length = paragraphEntries()[0].length = characterCount();
    // A run holds a use of the record it names. Without seed records the runs name record
    // 0 and take a use of it; where record 0 is free they take the first styles' records
    // as seeded runs do. A run over a free record would let the next new format be
    // written into that slot, and its release would free a record that others name.
    const bool seedCharacter = seedRecords || !records().addCharacterUse(0);
    // The short circuit matters: a story asked to seed its records must not take an extra use of
    // record 0, since its runs get their uses from the lookups below.
    const bool seedParagraph = seedRecords || !records().addParagraphUse(0);
    if (seedCharacter || seedParagraph) {
        int32_t found;
        if (seedCharacter)
            characterEntries()[0].record = records().findOrAddCharacterFormat(typingCandidate(), nullptr, &found);
        ParagraphFormatRecord p;
        p.styleId = paragraphStyleId_;
        p.attributes = paragraphAttributes_;
        if (seedParagraph) paragraphEntries()[0].record = records().findOrAddParagraphFormat(p, tabs);
        // A negative index reports the failed table. The other run may hold a use from seeding or
        // from record 0, and that use goes back before the tables are disposed.
        if (characterEntries()[0].record < 0 || paragraphEntries()[0].record < 0) {
            // A record table that cannot grow: the story is not made.
            if (characterEntries()[0].record >= 0) releaseCharacterRecord(characterEntries()[0].record);
            if (paragraphEntries()[0].record >= 0) releaseParagraphRecord(paragraphEntries()[0].record);
            HandleDisposeClear(&characterRuns_);
            HandleDisposeClear(&paragraphRuns_);
            tables_->textBufferRegistry()->release(buffer_, this);
            buffer_ = nullptr;
            return;
        }
    }
    records().addRunUser(this);
    constructed_ = true;
}

// Copies a story within the same attribute tables: the runs name the same records, so each copied
// run takes a use of its own. The copied cache_ does not name this story as its owner, so the
// first lookup here ignores it.
Story::Story(const Story& source, uint32_t storyId, StoryRef ref, bool shareBuffer)
    : ref_(ref), tables_(source.tables_), storyId_(storyId), listeners_(this, source.listeners_),
      cache_(source.cache_) {
    TextBufferRegistry* registry = tables_->textBufferRegistry();
    if (shareBuffer) {
        buffer_ = source.buffer_;
        registry->addSharer(buffer_, this);
    } else {
        buffer_ = registry->copyBuffer(source.buffer_, this);
        // A copy that could not take all of the text would not match the copied runs.
        if (buffer_ && buffer_->characterCount() != source.characterCount()) {
            registry->release(buffer_, this);
            buffer_ = nullptr;
        }
        if (!buffer_) return;
    }
    copyAttributeState(source);
    if (!adoptRunCopies(source.characterRuns_, source.paragraphRuns_)) return;
    for (int32_t i = 0; i < characterRunCount_; ++i) records().addCharacterUse(characterEntries()[i].record);
    for (int32_t i = 0; i < paragraphRunCount_; ++i) records().addParagraphUse(paragraphEntries()[i].record);
    records().addRunUser(this);
    constructed_ = true;
}

// Copies a story into the given attribute tables. The runs keep the source's record indices and no
// uses are taken, so the target tables must already hold those records with the uses of these runs
// counted, because the destructor will release them. The story id is kept as well.
Story::Story(const Story& source, TextAttributeTables* tables, StoryRef ref)
    : ref_(ref), tables_(tables), storyId_(source.storyId_), listeners_(this, source.listeners_) {
    buffer_ = tables_->textBufferRegistry()->copyBuffer(source.buffer_, this);
    if (buffer_ && buffer_->characterCount() != source.characterCount()) {
        tables_->textBufferRegistry()->release(buffer_, this);
        buffer_ = nullptr;
    }
    copyAttributeState(source);
    flags = source.flags;
    flags2 = source.flags2;
    paragraphMixed = source.paragraphMixed;
    if (!buffer_ || !adoptRunCopies(source.characterRuns_, source.paragraphRuns_)) return;
    records().addRunUser(this);
    constructed_ = true;
}

Story::Story(TextAttributeTables* tables, const StoredStory& stored, StoryRef ref)
    : ref_(ref), tables_(tables), storyId_(0), listeners_(this) {
    readStoredIdentity(stored.identity, stored.version, stored.byteOrder, readIdentity_);
    storedKey_ = readIdentity_[0];
    storyId_ = readIdentity_[1];
    TextBufferRegistry* registry = tables_->textBufferRegistry();
    if (stored.buffer && registry->holds(stored.buffer)) {
        buffer_ = stored.buffer;
        // The story joins as a sharer before the hold without an owner is released, so the buffer
        // is not left without a holder in between.
        registry->addSharer(buffer_, this);
        registry->release(buffer_, nullptr);
    } else {
        buffer_ = registry->newBuffer(this);
    }
    if (!adoptRunCopies(stored.characterRuns, stored.paragraphRuns)) return;
    HandleSetSize(characterRuns_, characterRunCount_ * int32_t(sizeof(StoryRun)));
    HandleSetSize(paragraphRuns_, paragraphRunCount_ * int32_t(sizeof(StoryRun)));
    Handle tabs;
    tables_->firstStyleFormats(&typingAttributes_, &characterStyleId_, &paragraphAttributes_, &tabs);
    // The stored records' use counts must already include these runs, since none are taken for
    // them here. constructed_ is set before the repair, so the destructor will release the uses
    // that the repaired runs hold.
    records().addRunUser(this);
    constructed_ = true;
    // The stored tables are trusted only after repair.
    repairCharacterRuns();
    repairParagraphRuns();
    loadAttributesFromRuns();
}

Story::~Story() {
    // An observer may remove itself or another while being told, so the loop walks a copy and
    // checks the live set before each call.
    std::set<StoryObserver*> observers = observers_;
    for (StoryObserver* o : observers)
        if (observers_.count(o)) o->storyGoing(this);
    records().removeRunUser(this);
    if (constructed_) {
        std::vector<int32_t> gone;
        for (int32_t i = 0; i < characterRunCount_; ++i) gone.push_back(characterEntries()[i].record);
        records().releaseCharacterUses(gone.data(), int32_t(gone.size()));
        gone.clear();
        for (int32_t i = 0; i < paragraphRunCount_; ++i) gone.push_back(paragraphEntries()[i].record);
        records().releaseParagraphUses(gone.data(), int32_t(gone.size()));
    }
    // Another story could later be created at this address and would take the cache for its own.
    if (paragraphRunCache().owner == this) paragraphRunCache().owner = nullptr;
    HandleDisposeClear(&characterRuns_);
    HandleDisposeClear(&paragraphRuns_);
    if (buffer_) tables_->textBufferRegistry()->release(buffer_, this);
}

// Duplicates both tables or fails as a whole: on an error the copies are disposed and the buffer
// is released and nulled, so the constructors just return. It must be called with the buffer set.
bool Story::adoptRunCopies(Handle characterRuns, Handle paragraphRuns) {
    // A missing table is taken as an empty one.
    auto copy = [](Handle from, Handle* to) { return from ? HandleDuplicateInto(from, to) : HandleNewInto(to, 0); };
    if (copy(characterRuns, &characterRuns_) != noErr || copy(paragraphRuns, &paragraphRuns_) != noErr) {
        HandleDisposeClear(&characterRuns_);
        HandleDisposeClear(&paragraphRuns_);
        tables_->textBufferRegistry()->release(buffer_, this);
        buffer_ = nullptr;
        return false;
    }
    characterRunCount_ = HandleSize(characterRuns_) / int32_t(sizeof(StoryRun));
    paragraphRunCount_ = HandleSize(paragraphRuns_) / int32_t(sizeof(StoryRun));
    return true;
}

bool Story::allocateRuns() {
    if (HandleNewClearInto(&characterRuns_, sizeof(StoryRun)) != noErr) return false;
    if (HandleNewClearInto(&paragraphRuns_, sizeof(StoryRun)) != noErr) {
        HandleDisposeClear(&characterRuns_);
        return false;
    }
    characterRunCount_ = paragraphRunCount_ = 1;
    return true;
}

void Story::loadAttributesFromRuns() {
    CharacterFormatRecord c;
    if (characterFormatOfRun(0, &c)) {
        typingAttributes_ = c.attributes;
        characterStyleId_ = c.styleId;
    }
    StoryRun p = paragraphRun(0);
    if (p.record >= 0 && p.record < records().paragraphRecordCount()) {
        ParagraphFormatRecord r = records().paragraphRecord(p.record);
        paragraphAttributes_ = r.attributes;
        paragraphStyleId_ = r.styleId;
    }
}

void Story::copyAttributeState(const Story& source) {
    typingAttributes_ = source.typingAttributes_;
    paragraphAttributes_ = source.paragraphAttributes_;
    characterStyleId_ = source.characterStyleId_;
    paragraphStyleId_ = source.paragraphStyleId_;
    boxState = source.boxState;
    flags = uint8_t((flags & ~kStoryFlagCopiedState) | (source.flags & kStoryFlagCopiedState));
    listeners_.lockedFlag = source.listeners_.lockedFlag;
}

// ---- Access ----

FormatRecords& Story::records() const { return tables_->formatRecords(); }
StoryRun* Story::characterEntries() const { return HandleAs<StoryRun>(characterRuns_); }
StoryRun* Story::paragraphEntries() const { return HandleAs<StoryRun>(paragraphRuns_); }
int32_t Story::characterCount() const { return buffer_ ? buffer_->characterCount() : 0; }
int32_t Story::selectionStart() const { return buffer_ ? buffer_->selectionStart() : 0; }
int32_t Story::selectionEnd() const { return buffer_ ? buffer_->selectionEnd() : 0; }

uint16_t Story::characterAt(int32_t position) const {
    if (!buffer_ || position < 0 || position >= characterCount()) return 0;
    uint16_t c = 0;
    buffer_->copyText(position, 1, &c);
    return c;
}

void Story::copyCharacters(int32_t position, int32_t count, uint16_t* out) const {
    if (count <= 0) return;
    std::fill(out, out + count, uint16_t(0));
    // The part of the range outside the text stays 0. For position -2, count 5 and a text of 10,
    // from is 0 and to is 3, and the three characters land at out[2]. The end is computed in 64
    // bits so that it cannot overflow.
    const int64_t from = std::max<int64_t>(position, 0), to = std::min<int64_t>(int64_t(position) + count, characterCount());
    if (!buffer_ || from >= to) return;
    buffer_->copyText(int32_t(from), int32_t(to - from), out + (from - position));
}

// The reference points into the table's handle and holds until the table is next resized. Writing
// through it moves no record uses, so the caller must take the new use and release the old one.
int32_t& Story::characterRunRecord(int32_t run) { return characterEntries()[run].record; }
int32_t& Story::paragraphRunRecord(int32_t run) { return paragraphEntries()[run].record; }

void Story::markRunsChanged() {
    invalidateRunCache();
    flags |= kStoryFlagAttributesChanged;
}

// Record uses travel with the tables: the caller gets the old pair with its uses, and this story
// takes over those of the new pair. The counts come from the handle sizes, so spare room from
// reserveRuns would be read as extra runs.
void Story::exchangeRunTables(Handle* characterRuns, Handle* paragraphRuns) {
    std::swap(characterRuns_, *characterRuns);
    std::swap(paragraphRuns_, *paragraphRuns);
    characterRunCount_ = characterRuns_ ? HandleSize(characterRuns_) / int32_t(sizeof(StoryRun)) : 0;
    paragraphRunCount_ = paragraphRuns_ ? HandleSize(paragraphRuns_) / int32_t(sizeof(StoryRun)) : 0;
    invalidateRunCache();
    paragraphRunCache().owner = nullptr;
}

StoryRun Story::characterRun(int32_t index) const {
    if (index < 0 || index >= characterRunCount_) return {-1, 0};
    return characterEntries()[index];
}

StoryRun Story::paragraphRun(int32_t index) const {
    if (index < 0 || index >= paragraphRunCount_) return {-1, 0};
    return paragraphEntries()[index];
}

bool Story::characterFormatOfRun(int32_t index, CharacterFormatRecord* out) const {
    StoryRun r = characterRun(index);
    if (r.record < 0 || r.record >= records().characterRecordCount()) return false;
    *out = records().characterRecord(r.record);
    return true;
}

uint32_t Story::runClass(int32_t index) const {
    CharacterFormatRecord r;
    return characterFormatOfRun(index, &r) ? runClassWord(r) : 0;
}

bool Story::runAttributesAt(int32_t position, CharacterAttributes* attributes, int32_t* runEnd) const {
    int32_t start;
    int32_t i = runAtPosition(position, &start, true);
    CharacterFormatRecord r;
    if (!characterFormatOfRun(i, &r)) return false;
    *attributes = r.attributes;
    *runEnd = start + characterRun(i).length;
    return true;
}

// ---- Lookup ----

namespace {

// Steps 2 to 4 of a run lookup: the last run for the end of the text, else a walk from
// the cached run when it may be used, else a scan from the start.
int32_t locateRun(const StoryRun* runs, int32_t n, int32_t textCount, int32_t position, bool fromCache,
                  int32_t cachedIndex, int32_t cachedStart, int32_t* start) {
    // The end of the text belongs to the last run. Its start is counted back from the text length,
    // which is right just while the run lengths add up to that length.
    if (position >= textCount) {
        *start = textCount - runs[n - 1].length;
        return n - 1;
    }
    int32_t index = 0, s = 0;
    // Past half the cached start, walking from the cached run covers fewer characters than
    // scanning from 0: with a start of 1000, position 501 walks back from there and position 500
    // scans from the beginning.
    if (fromCache && cachedIndex >= 0 && cachedIndex < n && position > (cachedStart >> 1)) {
        index = cachedIndex;
        s = cachedStart;
        while (position < s && index > 0) {
            --index;
            s -= runs[index].length;
        }
    }
    // Serves both the cached walk and the full scan. Empty runs are stepped over, and stopping at
    // n - 1 keeps the result a valid index.
    while (index < n - 1 && position >= s + runs[index].length) {
        s += runs[index].length;
        ++index;
    }
    *start = s;
    return index;
}

}  // namespace

// A hit inside the cached extent is answered without reading the table, so a change to run lengths
// or order must drop or adjust cache_. With keepCache a miss leaves the cache where it was. The
// table must hold at least one run.
int32_t Story::runAtPosition(int32_t position, int32_t* runStart, bool keepCache) const {
    if (cache_.owner == this && cache_.start <= position && position < cache_.end) {
        *runStart = cache_.start;
        return cache_.index;
    }
    const StoryRun* runs = characterEntries();
    int32_t start;
    int32_t index = locateRun(runs, characterRunCount_, characterCount(), position, cache_.owner == this,
                              cache_.index, cache_.start, &start);
    if (!keepCache) cache_ = {start + runs[index].length, start, index, this};
    *runStart = start;
    return index;
}

// Answers the run's start and writes its index. Unlike runAtPosition it moves the cache on every
// miss, which also takes the cache from another story.
int32_t Story::readRunAt(int32_t position, int32_t* runIndex) const {
    ParagraphRunCache& cache = paragraphRunCache();
    const StoryRun* runs = paragraphEntries();
    const int32_t n = paragraphRunCount_;
    const bool mine = cache.owner == this && cache.index < n && cache.end > cache.start;
    if (mine && cache.start <= position && position < cache.end) {
        *runIndex = cache.index;
        return cache.start;
    }
    int32_t start;
    int32_t index = locateRun(runs, n, characterCount(), position, mine, cache.index, cache.start, &start);
    cache = {this, start, start + runs[index].length, index};
    *runIndex = index;
    return start;
}

// ---- Table changes ----

bool Story::resizeTable(Handle table, int32_t* count, int32_t newCount) {
    OSErr err = HandleSetSizeChecked(table, newCount * int32_t(sizeof(StoryRun)));
    if (err != noErr) {
        ReportOsError(err);
        return false;
    }
    *count = newCount;
    return true;
}

namespace {

// Opens n entries at index (the later entries move up); the new entries are not set.
bool openEntries(Handle table, int32_t count, int32_t index, int32_t n) {
    OSErr err = HandleSetSizeChecked(table, (count + n) * int32_t(sizeof(StoryRun)));
    if (err != noErr) {
        ReportOsError(err);
        return false;
    }
    StoryRun* runs = HandleAs<StoryRun>(table);
    std::memmove(runs + index + n, runs + index, size_t(count - index) * sizeof(StoryRun));
    return true;
}

// Entries move down before the handle shrinks, since shrinking first would cut off the tail.
// Record uses and the run count are left to the caller.
void closeEntries(Handle table, int32_t count, int32_t index, int32_t n) {
    StoryRun* runs = HandleAs<StoryRun>(table);
    std::memmove(runs + index, runs + index + n, size_t(count - index - n) * sizeof(StoryRun));
    HandleSetSize(table, (count - n) * int32_t(sizeof(StoryRun)));
}

}  // namespace

// The new entries repeat the run at index, length included, and each takes a use. The lengths then
// add up to too much until the caller shares the old length out, as splitCharacterRunAt does.
bool Story::insertCharacterRuns(int32_t n, int32_t index) {
    if (n <= 0 || index < 0 || index >= characterRunCount_) return false;
    if (!openEntries(characterRuns_, characterRunCount_, index, n)) return false;
    characterRunCount_ += n;
    StoryRun* runs = characterEntries();
    for (int32_t k = 1; k <= n; ++k) {
        runs[index + k] = runs[index];
        records().addCharacterUse(runs[index].record);
    }
    invalidateRunCache();
    return true;
}

// Collects the record indices before the entries vanish and releases them last, when the removed
// entries no longer name them. The removed lengths are not given to a neighbour, so the caller
// accounts for them.
bool Story::removeCharacterRuns(int32_t index, int32_t n) {
    if (n <= 0 || index < 0 || index + n > characterRunCount_) return false;
    std::vector<int32_t> gone;
    for (int32_t k = 0; k < n; ++k) gone.push_back(characterEntries()[index + k].record);
    closeEntries(characterRuns_, characterRunCount_, index, n);
    characterRunCount_ -= n;
    invalidateRunCache();
    records().releaseCharacterUses(gone.data(), n);
    return true;
}

bool Story::removeParagraphRuns(int32_t index, int32_t n) {
    if (n <= 0 || index < 0 || index + n > paragraphRunCount_) return false;
    std::vector<int32_t> gone;
    for (int32_t k = 0; k < n; ++k) gone.push_back(paragraphEntries()[index + k].record);
    closeEntries(paragraphRuns_, paragraphRunCount_, index, n);
    paragraphRunCount_ -= n;
    paragraphRunCache().owner = nullptr;
    records().releaseParagraphUses(gone.data(), n);
    return true;
}

void Story::releaseCharacterRecord(int32_t index) { records().releaseCharacterUses(&index, 1); }
void Story::releaseParagraphRecord(int32_t index) { records().releaseParagraphUses(&index, 1); }

CharacterFormatRecord Story::typingCandidate() const {
    CharacterFormatRecord r;
    r.styleId = characterStyleId_;
    r.attributes = typingAttributes_;
    return r;
}

// The index comes with a use that the caller must store in a run or release; a negative one means
// that no record could be had.
int32_t Story::typingRecord() {
    int32_t found;
    return records().findOrAddCharacterFormat(typingCandidate(), nullptr, &found);
}

void Story::mergeCharacterRunWithPrevious(int32_t index) {
    if (index <= 0 || index >= characterRunCount_) return;
    StoryRun* runs = characterEntries();
    if (runs[index - 1].record != runs[index].record) return;
    runs[index - 1].length += runs[index].length;
    removeCharacterRuns(index, 1);
}

// Answers the index of the run that starts at p after the split: the run count for the end of the
// text, -1 if the table cannot grow. With lengths 5 and 7, splitting at 8 gives 5, 3, 4 and the
// answer 2.
int32_t Story::splitCharacterRunAt(int32_t p) {
    if (p <= 0) return 0;
    if (p >= characterCount()) return characterRunCount_;
    int32_t start;
    const int32_t i = runAtPosition(p, &start, true);
    if (start == p) return i;
    const int32_t length = characterEntries()[i].length;
    if (!insertCharacterRuns(1, i)) return -1;
    StoryRun* runs = characterEntries();
    runs[i].length = p - start;
    runs[i + 1].length = length - (p - start);
    return i + 1;
}

void Story::mergeCharacterRuns(int32_t first, int32_t last) {
    first = std::max(first, 0);
    // Going downwards keeps the indices still to be visited valid when a merge removes an entry.
    // The run at first can absorb its followers but is not itself merged into the one before it.
    for (int32_t i = std::min(last, characterRunCount_ - 1); i > first; --i) mergeCharacterRunWithPrevious(i);
}

// Takes over the uses that the given runs hold, on success by storing them and on failure by
// releasing them, so the caller must not release them itself. The given lengths must add up to
// exactly to - from.
bool Story::replaceCharacterRuns(int32_t from, int32_t to, const StoryRun* given, int32_t n) {
    std::vector<int32_t> taken;
    for (int32_t k = 0; k < n; ++k) taken.push_back(given[k].record);
    int64_t total = 0;
    for (int32_t k = 0; k < n; ++k) total += given[k].length;
    const int32_t a = from < to && to <= characterCount() && total == to - from ? splitCharacterRunAt(from) : -1;
    // The second split changes entries at or after a, so a stays valid, and the runs from a up to
    // but not including b then cover exactly the range.
    const int32_t b = a >= 0 ? splitCharacterRunAt(to) : -1;
    if (b < 0 || n <= 0) {
        if (a >= 0) mergeCharacterRuns(a - 1, a + 1);
        records().releaseCharacterUses(taken.data(), n);
        return false;
    }
    std::vector<int32_t> gone;
    for (int32_t k = a; k < b; ++k) gone.push_back(characterEntries()[k].record);
    const int32_t have = b - a;
    if (n > have) {
        if (!openEntries(characterRuns_, characterRunCount_, b, n - have)) {
            records().releaseCharacterUses(taken.data(), n);
            return false;
        }
    } else if (n < have) {
        closeEntries(characterRuns_, characterRunCount_, a + n, have - n);
    }
    characterRunCount_ += n - have;
    StoryRun* runs = characterEntries();
    for (int32_t k = 0; k < n; ++k) runs[a + k] = given[k];
    invalidateRunCache();
    records().releaseCharacterUses(gone.data(), int32_t(gone.size()));
    mergeCharacterRuns(a - 1, a + n);
    return true;
}

// ---- Upkeep on insertion ----

void Story::characterRunsOnInsert(int32_t position, int32_t count) {
    if (count <= 0) return;
    position = std::clamp(position, 0, characterCount());
    int32_t start;
    const int32_t i = runAtPosition(position, &start);
    const int32_t offset = position - start;
    const CharacterFormatRecord typing = typingCandidate();
    auto isTyping = [&](int32_t run) {
        CharacterFormatRecord r;
        return characterFormatOfRun(run, &r) && sameCharacterFormat(r, typing);
    };
    // Text typed in the format of its run just lengthens it. The lookup left cache_ on run i, so
    // moving its end keeps it valid.
    if (isTyping(i)) {
        characterEntries()[i].length += count;
        cache_.end += count;
        return;
    }
    // At a run boundary the lookup gives the following run, so the run before is tried as well.
    // For a previous run from 0 to 5 and 3 new characters, the cache becomes 0 to 8.
    if (offset == 0 && i > 0 && isTyping(i - 1)) {
        StoryRun& previous = characterEntries()[i - 1];
        previous.length += count;
        cache_ = {start + count, start - (previous.length - count), i - 1, this};
        return;
    }
    invalidateRunCache();
    const int32_t record = typingRecord();
    StoryRun* runs = characterEntries();
    if (record < 0) {
        // The record table is full: the characters join the run they fall in.
        runs[i].length += count;
        return;
    }
    const StoryRun run = runs[i];
    // An empty run, as in an empty text, is replaced rather than kept beside the new one, and its
    // use goes back.
    if (run.length == 0) {
        runs[i] = {record, count};
        releaseCharacterRecord(run.record);
        return;
    }
    int32_t at = offset == 0 ? i : i + 1;
    // Inside a run two entries are needed, the new run and the old one's tail: inserting 3 at
    // offset 4 of a run of 10 gives 4, 3, 6. At either edge one entry is enough. The tail names
    // the old record again and so takes another use.
    int32_t opened = offset == 0 || offset == run.length ? 1 : 2;
    // Without room in the table the characters still have to be counted, so run i takes them and
    // the unused record is given back.
    if (!openEntries(characterRuns_, characterRunCount_, at, opened)) {
        releaseCharacterRecord(record);
        characterEntries()[i].length += count;
        return;
    }
    characterRunCount_ += opened;
    runs = characterEntries();
    runs[at] = {record, count};
    if (opened == 2) {
        runs[i].length = offset;
        runs[i + 2] = {run.record, run.length - offset};
        records().addCharacterUse(run.record);
    }
    // Runs before the new one keep their places.
    if (i >= 3) {
        int32_t s = start - runs[i - 1].length - runs[i - 2].length;
        cache_ = {s + runs[i - 2].length, s, i - 2, this};
    }
}

void Story::paragraphRunsOnInsertBytes(int32_t position, int32_t count, const uint8_t* bytes) {
    if (count <= 0 || !bytes) return;
    std::vector<uint16_t> wide(size_t(count) + 1);
    int32_t n = ConvertBytesRun(GetTextConverter(), 0, bytes, count, wide.data(), count + 1, programEncoding());
    paragraphRunsOnInsert(position, std::min(n, count), wide.data());
}

std::vector<int32_t> Story::paragraphBreaks(int32_t count, const uint16_t* characters) const {
    std::vector<int32_t> breaks;  // offsets in the inserted text just after each end
    // While the typing format has a nonzero class word, end characters open no paragraphs unless
    // the flag is set. Otherwise two ends at indices 2 and 4 give the breaks 3 and 5.
    const bool special = runClassWord(typingCandidate()) != 0 && !(flags & kStoryFlagSpecialEndsParagraph);
    if (!special && characters)
        for (int32_t k = 0; k < count; ++k)
            if (isParagraphEnd(characters[k])) breaks.push_back(k + 1);
    return breaks;
}

// An insertion opens at most two character runs and one paragraph run per paragraph end.
bool Story::reserveRuns(int32_t count, const uint16_t* characters) {
    if (count <= 0) return true;
    // The handles grow but the run counts stay, so handle size and count can disagree until
    // releaseRunRoom or a table change sets the size again. The breaks depend on the typing
    // attributes, so changing those before the insertion can make the reserved room wrong.
    const int64_t ends = int64_t(paragraphBreaks(count, characters).size());
    const int64_t paragraphs = (int64_t(paragraphRunCount_) + ends) * int64_t(sizeof(StoryRun));
    const int64_t characterRuns = (int64_t(characterRunCount_) + 2) * int64_t(sizeof(StoryRun));
    if (paragraphs > INT32_MAX || characterRuns > INT32_MAX) return false;
    if (HandleSetSizeChecked(paragraphRuns_, int32_t(paragraphs)) != noErr ||
        HandleSetSizeChecked(characterRuns_, int32_t(characterRuns)) != noErr) {
        releaseRunRoom();
        return false;
    }
    return true;
}

void Story::releaseRunRoom() {
    HandleSetSize(paragraphRuns_, paragraphRunCount_ * int32_t(sizeof(StoryRun)));
    HandleSetSize(characterRuns_, characterRunCount_ * int32_t(sizeof(StoryRun)));
}

void Story::paragraphRunsOnInsert(int32_t position, int32_t count, const uint16_t* characters) {
    if (count <= 0) return;
    position = std::clamp(position, 0, characterCount());
    int32_t i;
    const int32_t start = readRunAt(position, &i);
    paragraphRunCache().owner = nullptr;
    StoryRun* runs = paragraphEntries();
    const std::vector<int32_t> breaks = paragraphBreaks(count, characters);
    if (breaks.empty()) {
        runs[i].length += count;
        return;
    }
    const int32_t n = int32_t(breaks.size());
    // The lengths must cover the new text even if no entry can be opened; the paragraph run then
    // spans the new ends.
    if (!openEntries(paragraphRuns_, paragraphRunCount_, i + 1, n)) {
        paragraphEntries()[i].length += count;
        return;
    }
    paragraphRunCount_ += n;
    runs = paragraphEntries();
    const StoryRun run = runs[i];
    const int32_t offset = position - start;
    // The old run's front and the text up to the first inserted end make the first paragraph, and
    // the text after the last end joins the old tail. For a run of 10, offset 4 and 5 characters
    // with an end at index 2, the lengths become 7 and 8.
    runs[i].length = offset + breaks[0];
    for (int32_t k = 1; k < n; ++k) runs[i + k] = {run.record, breaks[size_t(k)] - breaks[size_t(k) - 1]};
    runs[i + n] = {run.record, count - breaks.back() + run.length - offset};
    for (int32_t k = 0; k < n; ++k) records().addParagraphUse(run.record);
}

// ---- Upkeep on deletion ----

void Story::characterRunsOnDelete(int32_t position, int32_t count) {
    invalidateRunCache();
    const int32_t total = characterCount();
    if (position < 0 || count <= 0 || position >= total) return;
    count = std::min(count, total - position);
    const int32_t end = position + count;
    StoryRun* runs = characterEntries();
    int32_t first = -1, removed = 0, s = 0;
    for (int32_t i = 0; i < characterRunCount_; ++i) {
        const int32_t e = s + runs[i].length;
        const int32_t overlap = std::max(0, std::min(e, end) - std::max(s, position));
        if (overlap > 0) {
            runs[i].length -= overlap;
            if (runs[i].length == 0) {
                if (first < 0) first = i;
                ++removed;
            }
        }
        s = e;
        if (s >= end) break;
    }
    if (removed == characterRunCount_) {
        // The whole text goes: the first run stays, empty.
        first = 1;
        --removed;
    }
    if (removed > 0) {
        // Removing the emptied runs brings new neighbours together. Deleting the middle of lengths
        // 5, 3, 4, where the outer two share a record, leaves one run of 9.
        removeCharacterRuns(first, removed);
        mergeCharacterRunWithPrevious(first);
    }
    // List references count from 1, hence ref - 1. Releasing the removed runs may have taken away
    // the list that the typing attributes name, so a reference that finds none is cleared before
    // new text can carry it into a record.
    int16_t ref = handleListRef(typingCandidate());
    if (ref > 0 && !records().handleLists().list(uint32_t(ref - 1))) typingAttributes_.words48[0] = 0;
}

// Works with lengths from before the deletion and answers the end of the paragraph that holds the
// position afterwards. When a deletion begins at a paragraph's start and stops inside one, the
// last paragraph keeps its own format; when it begins inside a paragraph, what remains joins the
// first one's format.
int32_t Story::paragraphRunsOnDelete(int32_t position, int32_t count) {
    paragraphRunCache().owner = nullptr;
    const int32_t total = characterCount();
    if (position < 0 || count <= 0 || position >= total) return std::clamp(position, 0, total);
    count = std::min(count, total - position);
    const int32_t end = position + count;
    const int32_t n = paragraphRunCount_;
    StoryRun* runs = paragraphEntries();
    // a holds the position, b the last deleted character.
    int32_t a = -1, b = -1, sa = 0, sb = 0, s = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t e = s + runs[i].length;
        if (a < 0 && position < e) {
            a = i;
            sa = s;
        }
        // Testing the last deleted character, not end, keeps a range that stops at a paragraph's
        // end inside that paragraph.
        if (end - 1 < e) {
            b = i;
            sb = s;
            break;
        }
        s = e;
    }
    if (a < 0 || b < 0) return position;
    const int32_t eb = sb + runs[b].length;
    int32_t removeFrom = 0, removeCount = 0;
    if (position == sa) {
        if (end == total) {
            // The paragraph stays as the last one, empty; an empty last paragraph after
            // the range goes with the rest.
            runs[a].length = 0;
            removeFrom = a + 1;
            removeCount = n - 1 - a;
        } else if (end == eb) {
            removeFrom = a;
            removeCount = b - a + 1;
        } else {
            // Paragraph b loses its front and stays, while the earlier ones in the range are
            // removed. For lengths 10, 6, 8, deleting the first 12 characters leaves 4 and 8.
            runs[b].length = eb - end;
            removeFrom = a;
            removeCount = b - a;
        }
    } else {
        int32_t length = (position - sa) + (eb - end);
        removeFrom = a + 1;
        removeCount = b - a;
        // When b's end goes too, nothing separates the rest from the following paragraph, which is
        // joined as well. For lengths 10, 6, 8, deleting 12 from position 4 gives 4 + 0 + 8 = 12
        // in one run.
        if (end == eb && b < n - 1) {
            length += runs[b + 1].length;
            ++removeCount;
        }
        runs[a].length = length;
    }
    if (removeCount > 0) removeParagraphRuns(removeFrom, removeCount);
    // The end of the paragraph that now holds the position (the text is count shorter).
    runs = paragraphEntries();
    s = 0;
    for (int32_t i = 0; i < paragraphRunCount_; ++i) {
        s += runs[i].length;
        if (position < s) return s;
    }
    return s;
}

// ---- Repair ----

bool Story::repairRuns(Handle* table, int32_t* count, int32_t recordCount, bool character) {
    const int32_t total = characterCount();
    bool changed = false;
    // A record with no uses is a free slot that a later format may overwrite, so a run naming it
    // counts as broken, like one whose index is out of range.
    auto live = [&](int32_t index) {
        if (index < 0 || index >= recordCount) return false;
        return character ? records().characterRecord(index).useCount > 0 : records().paragraphRecord(index).useCount > 0;
    };
    // A record with a use for a run that named none that can be used.
    auto fallback = [&]() -> int32_t {
        if (character ? records().addCharacterUse(0) : records().addParagraphUse(0)) return 0;
        Handle tabs;
        CharacterAttributes c;
        ParagraphAttributes p;
        int32_t characterStyle;
        tables_->firstStyleFormats(&c, &characterStyle, &p, &tabs);
        if (character) {
            CharacterFormatRecord r;
            r.styleId = characterStyle;
            r.attributes = c;
            int32_t found;
            return records().findOrAddCharacterFormat(r, nullptr, &found);
        }
        ParagraphFormatRecord r;
        r.styleId = 1;
        r.attributes = p;
        return records().findOrAddParagraphFormat(r, tabs);
    };
    if (*count == 0) {
        int32_t record = fallback();
        if (!resizeTable(*table, count, 1)) return false;
        HandleAs<StoryRun>(*table)[0] = {std::max(record, 0), total};
        return true;
    }
    for (int32_t i = 0; i < *count; ++i) {
        StoryRun* runs = HandleAs<StoryRun>(*table);
        if (live(runs[i].record)) continue;
        int32_t record = fallback();
        HandleAs<StoryRun>(*table)[i].record = std::max(record, 0);
        changed = true;
    }
    StoryRun* runs = HandleAs<StoryRun>(*table);
    int64_t sum = 0;
    int32_t bad = 0, badIndex = -1;
    for (int32_t i = 0; i < *count; ++i) {
        if (runs[i].length < 0 || runs[i].length > total) {
            ++bad;
            badIndex = i;
        } else {
            sum += runs[i].length;
        }
    }
    if (bad == 0 && sum == total) return changed;
    if (bad == 1 && sum <= total) {
        // One bad length follows from the others: with a total of 20 and lengths 8, -3, 5 it
        // becomes 7.
        runs[badIndex].length = int32_t(total - sum);
        return true;
    }
    if (bad == 0 && sum < total) {
        runs[*count - 1].length += int32_t(total - sum);
        return true;
    }
    // Anything else: the whole text takes the first style's format in one run. The old
    // runs' uses go first, so that the record the run takes cannot be freed by them.
    std::vector<int32_t> gone;
    for (int32_t i = 0; i < *count; ++i) gone.push_back(runs[i].record);
    if (character)
        records().releaseCharacterUses(gone.data(), int32_t(gone.size()));
    else
        records().releaseParagraphUses(gone.data(), int32_t(gone.size()));
    const int32_t record = fallback();
    resizeTable(*table, count, 1);
    HandleAs<StoryRun>(*table)[0] = {std::max(record, 0), total};
    return true;
}

bool Story::repairCharacterRuns() {
    if (!buffer_) return false;
    invalidateRunCache();
    return repairRuns(&characterRuns_, &characterRunCount_, records().characterRecordCount(), true);
}

bool Story::repairParagraphRuns() {
    if (!buffer_) return false;
    if (paragraphRunCache().owner == this) paragraphRunCache().owner = nullptr;
    return repairRuns(&paragraphRuns_, &paragraphRunCount_, records().paragraphRecordCount(), false);
}

// ---- Edits and other operations ----

// Positions outside the text are refused here, before any story's runs are touched.
bool Story::insertText(int32_t position, int32_t count, const uint16_t* characters) {
    if (count <= 0) return true;
    if (!buffer_ || !characters || position < 0 || position > characterCount()) return false;
    if (buffer_->insertTextUndoable(position, count, characters)) return true;
    ReportOsError(memFullErr);
    return false;
}

void Story::deleteText(int32_t position, int32_t count) {
    if (!buffer_ || count <= 0 || position < 0 || position >= characterCount()) return;
    buffer_->deleteTextUndoable(position, std::min(count, characterCount() - position));
}

int32_t Story::countFieldCharacters(int32_t n) {
    const uint32_t kind = runClassWord(typingCandidate()) & 0xFF;
    // The count is kept just for the low-byte values 5, 6 and 7 of the typing class word; n comes
    // back unchanged in either case.
    if (buffer_ && (kind == 5 || kind == 6 || kind == 7)) buffer_->setEditCount(int16_t(buffer_->editCount() + n));
    return n;
}

void Story::notifyAttributeObservers(int32_t which, int32_t kind, const CharacterAttributes& characterBefore,
                                     const ParagraphAttributes& paragraphBefore, uint32_t mixed) {
    std::set<StoryObserver*> observers = observers_;
    // The value of which chooses the call, 1 for characters and 0 for paragraphs, and another
    // value tells nobody. As in the destructor, the live set is checked because a call may remove
    // observers.
    for (StoryObserver* o : observers) {
        if (!observers_.count(o)) continue;
        if (which == 1)
            o->characterAttributesChanged(this, kind, characterBefore, mixed);
        else if (which == 0)
            o->paragraphAttributesChanged(this, kind, paragraphBefore, mixed);
    }
}

bool Story::isLocked() const {
    return buffer_ && buffer_->listeners().isLocked() && !registryPermits(listeners_, kRegistryModeChange);
}

bool Story::bufferBusy() const { return buffer_ && buffer_->listeners().isLocked(); }

TextBufferRegistry* Story::textStore() const { return tables_->textBufferRegistry(); }

DocumentFile* Story::documentFile() const {
    DocumentFile** slot = textStore()->documentFileSlot();
    return slot ? *slot : nullptr;
}

Handle Story::attachmentKeys() const {
    Handle out;
    tables_->storyAttachmentKeys(ref_, &out);
    return out;
}

Handle Story::storedIdentity(int16_t version) const {
    if (version < 3) return nullptr;
    Handle h = HandleNew(8);
    if (!h) return nullptr;
    // The key comes first and the story id second, the order in which the stored-story constructor
    // reads them, and both lie in the machine's own byte order. The caller owns the new handle.
    uint32_t words[2] = {storedKey_, storyId_};
    std::memcpy(*h, words, 8);
    return h;
}

UndoHistory* Story::undoHistory() const {
    UndoHistory* common = nullptr;
    bool any = false;
    for (ItemObject* item : tables_->attachedItems(this)) {
        DocumentRecord* document = documentOfItem(item);
        if (!document) continue;
        UndoHistory* h = documentUndoHistory(*document);
        // The flag tells the first document apart from a null result, so a null history found once
        // is passed on to enclosingHistory instead of being replaced by the next document's.
        common = any ? enclosingHistory(common, h) : h;
        any = true;
    }
    if (any) return common;
    ProjectObject* project = textStore()->project();
    return project ? project->projectUndoHistory() : nullptr;
}

std::map<int32_t, DocumentItems*> Story::documentItemSetValues() const {
    std::map<int32_t, DocumentItems*> out;
    // Several items in one document write the same key, so each document appears once.
    for (ItemObject* item : tables_->attachedItems(this))
        if (DocumentRecord* document = documentOfItem(item)) out[document->documentId] = document->documentItemSet();
    return out;
}

void Story::textChanged(int32_t position, int32_t count, int32_t, bool inserted) {
    if (count <= 0) return;
    // The end is added in 64 bits and capped, so a position near the limit cannot wrap.
    queueStoryRecomposition(this, position, count, int32_t(std::min<int64_t>(int64_t(position) + count, INT32_MAX)),
                            inserted ? kChangeInsertion : kChangeDeletion);
}
