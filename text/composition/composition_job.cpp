/*
 * Drives the composition of a text box, and of the boxes that follow it in its chain, as a state
 * machine. runStates runs the handler of the current state, raises the hook of that state if it
 * has one, and asks nextState what comes next; tableState holds the normal order and the resume
 * records can override it. The handlers share the job's position, flags, mapping range and target
 * list. The format lookups serve them from one-entry caches, which must be cleared whenever the
 * box changes or formats may have changed. Hook handlers reach the job, its list and their
 * permissions only through refs.
 */
#include "text/composition/composition_job.h"

#include <algorithm>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "items/item_property_tables.h"
#include "items/property_record_access.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "items/item_geometry.h"
#include "text/composition/box_overflow.h"
#include "text/composition/box_text_shapes.h"
#include "text/composition/caret_geometry.h"
#include "text/composition/character_widths.h"
#include "text/composition/composition_context.h"
#include "text/composition/composition_phases.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/glyph_phases.h"
#include "text/line_item_list.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_operations.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"

namespace {

constexpr uint32_t kJobRefKind = fourCC("CJOB");
constexpr uint32_t kAccessRefKind = fourCC("CACC");

// The hook of each state that has one, and what its handlers may change.
struct StateHook {
    int32_t state;
    int16_t hook;
    LinePermissions permissions;
};
// Searched both by state and by hook, so a state or hook listed twice would only ever yield its
// first row.
constexpr StateHook kStateHooks[] = {
    {2, kHookCompositionStart, LinePermissions::closed},
    {kJobStateGlyphMapping, kHookGlyphsMapped, LinePermissions::glyphs},
    {kJobStateAdvanceWidth, kHookAdvancesSet, LinePermissions::metrics},
    {kJobStatePairKerning, kHookPairsKerned, LinePermissions::metrics},
    {kJobStateSpacing, kHookSpacingAdded, LinePermissions::metrics},
    {11, kHookCompositionState11, LinePermissions::closed},
    {13, kHookCompositionState13, LinePermissions::closed},
    {kJobStateBoxResult, kHookBoxComposed, LinePermissions::closed},
    {kJobStateOpenTypeSubstitution, kHookOpenTypeSubstituted, LinePermissions::open},
    {kJobStateOpenTypePositioning, kHookOpenTypePositioned, LinePermissions::metrics},
};
constexpr int32_t kLastHookedState = 19;

}  // namespace

int16_t compositionHookOfState(int32_t state) {
    for (const StateHook& h : kStateHooks)
        if (h.state == state) return h.hook;
    return 0;
}

// The range also takes in states without a row in the table; raiseCompositionHook drops those when
// their hook comes out as 0.
bool compositionStateRaisesHook(int32_t state) { return state >= 1 && state <= kLastHookedState; }

// A hook without a row gets the closed set, so a hook added without permissions lets its handlers
// change nothing.
LinePermissions compositionHookPermissions(int16_t hook) {
    for (const StateHook& h : kStateHooks)
        if (h.hook == hook) return h.permissions;
    return LinePermissions::closed;
}

// An id must lie between the glyph id change and the delete, and the whole-item change is refused
// even under the open set. Under the glyphs set everything else in that range but the metrics
// change passes; under the metrics set that change alone does.
bool linePermissionAllows(LinePermissions set, int32_t id) {
    if (id < kLineChangeGlyphId || id > kLineChangeDelete || id == kLineChangeWholeItem) return false;
    switch (set) {
    case LinePermissions::closed: return false;
    case LinePermissions::glyphs: return id != kLineChangeMetrics;
    case LinePermissions::open: return true;
    case LinePermissions::metrics: return id == kLineChangeMetrics;
    }
    // Reached only by a value that is none of the enumerators, which then allows nothing.
    return false;
}

LineItemList* CompositionAccess::accessLineList() const { return job_ ? job_->targetList() : nullptr; }

CompositionJob* compositionJobOfRef(uint32_t ref) {
    return static_cast<CompositionJob*>(ObjectFromRefOfKind(ref, kJobRefKind));
}

const CompositionAccess* compositionAccessOfRef(uint32_t ref) {
    return static_cast<const CompositionAccess*>(ObjectFromRefOfKind(ref, kAccessRefKind));
}

// The block arrives untyped, so the caller must pass a CompositionHookBlock; nothing here can
// check that. The ref inside it is looked up by kind.
CompositionJob* compositionJobOfHookBlock(const void* block) {
    return block ? compositionJobOfRef(static_cast<const CompositionHookBlock*>(block)->job) : nullptr;
}

LineItemList* lineListOfHookBlock(const void* block) {
    if (!block) return nullptr;
    return static_cast<LineItemList*>(
        ObjectFromRefOfKind(static_cast<const CompositionHookBlock*>(block)->lineList, kLineListRefKind));
}

const CompositionAccess* compositionAccessOfHookBlock(const void* block) {
    return block ? compositionAccessOfRef(static_cast<const CompositionHookBlock*>(block)->access) : nullptr;
}

// Without a target list, a hook or a handler it returns before any ref is made, so unhooked states
// cost little. The job's own ref is not released at the end: it stays until the destructor
// releases it.
void raiseCompositionHook(CompositionJob& job, int32_t event) {
    LineItemList* list = job.targetList();
    const int16_t hook = compositionHookOfState(event);
    if (!list || hook == 0 || countHookHandlers(hook) <= 0) return;
    // Lives on the stack, so its ref has to be released before this function returns; a ref kept
    // longer would name a dead object.
    CompositionAccess access(compositionHookPermissions(hook), &job);
    // The references live for the call only; a list that had one before keeps it.
    const bool listHadRef = ObjectHasRef(list);
    CompositionHookBlock block{uint32_t(hook), 0, ObjectRefOf(&job, kJobRefKind), ObjectRefOf(list, kLineListRefKind),
                               ObjectRefOf(&access, kAccessRefKind), 0};
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    ObjectRefRelease(&access);
    // A module that asked for the list's handle during the call keeps it.
    if (!listHadRef && !list->refHeld()) ObjectRefRelease(list);
}

namespace {
FixedPoint boxCorner(const ItemObject* box) {
    FixedRect bounds{};
    if (box) itemBounds(*box, &bounds);
    return {bounds.top, bounds.left};
}
}  // namespace

// The leading :: picks the free function; without it the name would find this member instead.
RegionRef CompositionJob::wrapShape() const { return ::wrapShape(box_, boxCorner(box_)); }

// Besides returning the region, it records in the working flags whether the region is empty. The
// flag is set or cleared on each call, so it tells of the latest one.
RegionRef CompositionJob::wrapRegion() {
    RegionRef region = ::wrapRegion(box_, boxCorner(box_), textFlowsAroundItems(box_, textPropertyWord(3)));
    flags[kJobWorkingFlags] = uint8_t(region.kind == kRegionNone ? flags[kJobWorkingFlags] | kJobWrapRegionEmpty
                                                                 : flags[kJobWorkingFlags] & ~kJobWrapRegionEmpty);
    return region;
}

// targetList_ is copied from lineList_, which therefore has to be declared before it in the class.
// savedCurrentBox_ takes the current box before the body replaces it. State 0 gets no registered
// handler, as the loop starts at 1.
CompositionJob::CompositionJob(TextBoxItem* box, Story* story)
    : box_(box),
      story_(story),
      lineList_(box ? &box->lines : nullptr),
      targetList_(lineList_),
      columnLayout_(box),
      savedCurrentBox_(compositionCurrentBox) {
    autoFit.result = -1;
    for (int32_t s = 1; s < kJobStateCount; ++s) phases_[size_t(s)] = registeredCompositionPhase(s);
    compositionCurrentBox = box;
}

// Puts back the box that was current when the job was made, so nested jobs must end in the reverse
// order of their making.
CompositionJob::~CompositionJob() {
    compositionCurrentBox = savedCurrentBox_;
    ObjectRefRelease(this);
}

// Takes the job back to its start for the same box; the box, its lists, the phase handlers and the
// list of changed boxes stay as they are.
void CompositionJob::resetPassState() {
    state = kJobStateNotStarted;
    currentPosition = 0;
    values.fill(0);
    halves.fill(0);
    flags.fill(0);
    clearResumeRecords();
    clearFormatCaches();
}

void CompositionJob::clearFormatCaches() const {
    characterCache_ = {};
    paragraphCache_ = {};
    shownBox_ = nullptr;
}

// The cache is keyed by the record index, not the position, so runs that share a record share one
// load. A negative index never counts as a hit and loads each time. On failure the cache and *out
// keep their former contents.
bool CompositionJob::characterFormatAt(int32_t position, StyleCharacterAttributes* out) const {
    if (!story_ || !out) return false;
    int32_t runStart = 0;
    const int32_t run = story_->runAtPosition(position, &runStart);
    const int32_t index = story_->characterRun(run).record;
    JobFormatCache<StyleCharacterAttributes>& cache = characterCache_;
    if (index < 0 || index != cache.recordIndex) {
        CharacterFormatRecord record;
        if (!story_->characterFormatOfRun(run, &record)) return false;
        cache.block = record.attributes;
        cache.value = int16_t(record.styleId);
        cache.recordIndex = index;
        // Handlers change the cached block in place through its ref and the style through
        // block.value. What they leave is what later hits return, so the hook runs once per load
        // and not once per lookup.
        if (countHookHandlers(kHookCharacterFormatLoaded) > 0) {
            CharacterLoadBlock block;
            block.box = box_ ? ObjectRefOf(box_) : 0;
            block.position = position;
            block.attributes = ObjectRefOf(&cache.block);
            block.value = cache.value;
            callHookHandlers(kHookAllModules, kHookCharacterFormatLoaded, &block, 0, nullptr);
            ObjectRefRelease(&cache.block);
            cache.value = block.value;
        }
    }
    *out = cache.block;
    // Set on a hit as well, since another load may have replaced the current format since the last
    // call.
    CurrentCharacterFormat& current = storyReadingState().currentCharacterFormat;
    current.tables = story_->tables();
    current.attributes = cache.block;
    current.styleId = cache.value;
    return true;
}

// Two things must agree: this job's cache and the shared current format. If only the shared one
// was replaced, the record is loaded again for its tab stops and H&J settings, but the cached
// attributes, with the changes handlers made, are written back over it and the hook is not raised
// again.
bool CompositionJob::paragraphFormatAt(int32_t position, ParagraphAttributes* out) const {
    if (!story_ || !out) return false;
    int32_t run = 0;
    story_->readRunAt(position, &run);
    if (run < 0 || run >= story_->paragraphRunCount()) return false;
    const int32_t index = story_->paragraphRun(run).record;
    JobFormatCache<ParagraphAttributes>& cache = paragraphCache_;
    CurrentParagraphFormat& current = currentParagraphFormat();
    const bool cached = index >= 0 && index == cache.recordIndex;
    // The tab stops and H&J settings of the record come with the load; it is made again
    // when another load took the current format meanwhile.
    if (!cached || current.recordIndex != index || current.tables != story_->tables()) {
        loadParagraphFormat(story_->ref(), run, ParagraphLoadHook::leftToCaller);
        // The load reports no result here, so success is judged by whether the current format now
        // names this record and these tables.
        if (current.recordIndex != index || current.tables != story_->tables()) return false;
    }
    if (!cached) {
        cache.block = current.attributes;
        cache.value = int16_t(current.styleId);
        cache.recordIndex = index;
        // The load above was told to leave the hook to its caller, so it is raised here, and only
        // when the box really shows this story.
        if (box_ && countHookHandlers(kHookParagraphFormatLoaded) > 0 &&
            story_->tables()->textBoxShowsStory(box_, story_)) {
            ParagraphLoadBlock block;
            block.box = ObjectRefOf(box_);
            block.runIndex = run;
            block.attributes = ObjectRefOf(&cache.block);
            block.styleId = uint16_t(cache.value);  // 16 bits, the upper two bytes 0
            callHookHandlers(kHookAllModules, kHookParagraphFormatLoaded, &block, 0, nullptr);
            ObjectRefRelease(&cache.block);
            cache.value = int16_t(block.styleId);
        }
    }
    *out = cache.block;
    current.attributes = cache.block;
    current.styleId = cache.value;
    return true;
}

void CompositionJob::pushResumeRecord(std::unique_ptr<CompositionResumeRecord> record) {
    if (record) resume_.push_back(std::move(record));
}

void CompositionJob::popResumeRecord() {
    if (!resume_.empty()) resume_.pop_back();
}

const CompositionResumeRecord* CompositionJob::resumeRecord(int32_t i) const {
    return i >= 0 && i < resumeDepth() ? resume_[size_t(i)].get() : nullptr;
}

// Both list pointers go to the new box's lines, so a separate target list set before does not
// survive the move. A null box leaves both null. Phase handlers and resume records are kept.
void CompositionJob::moveToBox(TextBoxItem* box) {
    box_ = box;
    lineList_ = targetList_ = box ? &box->lines : nullptr;
    columnLayout_.setItem(box);
    compositionCurrentBox = box;
    // The paragraph format holds the box's own changes and the hooks name the box.
    clearFormatCaches();
    // A box's first pass may end where the box before ended (its first line waits for
    // more text): only its own passes must move on.
    lastLinePosition_ = -1;
}

// Keeps the boxes in the order they were first noted, each once.
void CompositionJob::noteChangedBox(TextBoxItem* box) {
    if (box && std::find(changedBoxes_.begin(), changedBoxes_.end(), box) == changedBoxes_.end())
        changedBoxes_.push_back(box);
}

CompositionPhaseHandler* CompositionJob::phase(int32_t s) const {
    return s >= 1 && s < kJobStateCount ? phases_[size_t(s)] : nullptr;
}

// A null handler is allowed: runStates then skips the work of that state but still raises its hook
// and moves on.
void CompositionJob::setPhase(int32_t s, CompositionPhaseHandler* handler) {
    if (s >= 1 && s < kJobStateCount) phases_[size_t(s)] = handler;
}

int32_t CompositionJob::storyLength() const { return story_ ? story_->characterCount() : 0; }

uint16_t CompositionJob::storyCharacter(int32_t position) const { return story_ ? story_->characterAt(position) : 0; }

// Without a story the buffer is filled with zeros, so out must have room for count characters in
// either case.
void CompositionJob::storyCharacters(int32_t position, int32_t count, uint16_t* out) const {
    if (story_) return story_->copyCharacters(position, count, out);
    for (int32_t i = 0; i < count; ++i) out[i] = storyCharacter(position + i);
}

// The code is an index into the table: 0 resumes at the range to recompose, 1 at glyph mapping, 2
// at line composition, 3 at the box result. Any other code, such as -1 or 4, ends the job.
int32_t resumeStateOfCode(int32_t code) {
    constexpr int32_t kResumeStates[] = {kJobStateRecomposeRange, kJobStateGlyphMapping, kJobStateLineComposition,
                                         kJobStateBoxResult};
    return code >= 0 && code < int32_t(std::size(kResumeStates)) ? kResumeStates[code] : kJobStateDone;
}

// A marked record no longer sends the job to its resume state; nextState then only waits for its
// awaited state.
void CompositionJob::markTopResumeRecord() {
    if (!resume_.empty()) resume_.back()->marked = 1;
}

void CompositionJob::setTopResumeArea(const std::array<int32_t, 4>& area) {
    if (!resume_.empty()) resume_.back()->area = area;
}

// The table is asked first, so its side effects (noting the line position, advancing to a further
// box) happen even when a record overrides the answer. An unmarked top record is marked and sends
// the job to its resume state once. A marked one is popped when the next state is the one it
// awaits, and the record below is then tested. With three records, popping the top leaves two; if
// the second is unmarked with code 1, the job goes to glyph mapping. The bottom record is never
// used or popped here.
int32_t CompositionJob::nextState(int32_t from) {
    int32_t next = tableState(from);
    while (resumeDepth() > 1) {
        CompositionResumeRecord& top = *resume_.back();
        if (!top.marked) {
            top.marked = 1;
            next = resumeStateOfCode(top.resumeCode);
            break;
        }
        if (next != top.awaitedState) break;
        popResumeRecord();
    }
    return next;
}

int32_t CompositionJob::tableState(int32_t from) {
    switch (from) {
    case kJobStateNotStarted: return 2;
    case 2: return kJobStateBoxFlag;
    case kJobStateBoxFlag: return kJobStateRecomposeRange;
    case kJobStateRecomposeRange: {
        // Items that end before the range to map need no mapping again.
        const LineItemList* list = lineList_;
        if (list && list->itemCount() > 0) {
            const GlyphItem last = list->item(list->itemCount() - 1);
            // Widened to 64 bits before adding, so the sum cannot overflow. With the list's text
            // starting at 100 and a last item at 40 of 5 characters, covered is 145. An empty
            // range at 145 goes straight to line composition; 145 to 150, or an empty range at
            // 120, still goes through mapping.
            const int64_t covered = int64_t(list->textStart()) + last.position + last.charCount;
            if (mapping.start >= covered && mapping.end <= mapping.start) return kJobStateLineComposition;
        }
        return kJobStateGlyphMapping;
    }
    case kJobStateGlyphMapping: return kJobStateAdvanceWidth;
    case kJobStateAdvanceWidth: return kJobStateOpenTypeSubstitution;
    case kJobStateOpenTypeSubstitution: return kJobStatePairKerning;
    case kJobStatePairKerning: return kJobStateOpenTypePositioning;
    case kJobStateOpenTypePositioning: return kJobStateSpacing;
    case kJobStateSpacing: return kJobStateLineComposition;
    case kJobStateLineComposition: {
        // Going on needs the line phase to have moved on, so that a pass that composes
        // nothing cannot repeat for ever.
        const bool moved = currentPosition != lastLinePosition_;
        lastLinePosition_ = currentPosition;
        // In a story of 500 characters, a pass that ends at 200 goes round again if goOn is set;
        // if the next one also ends at 200, the box result follows. The position is stored before
        // this test, so each pass is compared with the one just before it.
        return goOn && moved && currentPosition < storyLength() ? kJobStateRecomposeRange : kJobStateBoxResult;
    }
    case kJobStateBoxResult: return kJobStateLineListFinish;
    case kJobStateLineListFinish:
        if (hasFurtherBox() && continueChain) {
            advanceStep();
            // Re-enters after state 2, so the composition start hook is not raised again for the
            // further boxes.
            return kJobStateBoxFlag;
        }
        return kJobStateDone;
    default: return kJobStateDone;
    }
}

// Goes on from whatever state the job is in: a job already done runs no state until its state is
// reset. The cancel request is not cleared here, so it also stops a later run.
void CompositionJob::runStates() {
    lastLinePosition_ = -1;
    // Formats may have changed since the job last ran: its caches start empty.
    clearFormatCaches();
    compositionCurrentBox = box_;
    while (state != kJobStateDone && !cancelRequested) {
        // Copied because the hook and the next state must follow from the state that ran, even if
        // its handler writes to state.
        const int32_t running = state;
        if (CompositionPhaseHandler* handler = phase(running)) handler->run(*this);
        // A cancel during the handler skips the hook and the step to the next state, so no handler
        // sees a half-made result.
        if (cancelRequested) break;
        if (compositionStateRaisesHook(running)) raiseCompositionHook(*this, running);
        state = nextState(running);
    }
    if (cancelRequested) state = kJobStateDone;
    // A finished job composes no box; the destructor gives back the one current before.
    compositionCurrentBox = nullptr;
    // The caret's cached line may be one the job replaced.
    resetCaretCache();
}

void CompositionJob::setStateValues(int32_t a, int32_t b, int32_t c, uint8_t flag) {
    stateValues = {a, b, c};
    stateFlag = flag;
}

// Made on first use and kept, so later calls return the same object.
CompositionContext& CompositionJob::context() {
    if (!context_) context_ = std::make_unique<CompositionContext>(this);
    return *context_;
}

// Also makes the run's format the current character format, through characterFormatAt. On failure
// *out is left unwritten.
bool CompositionJob::runAt(int32_t position, CompositionRun* out) const {
    if (!story_ || !out || position < 0 || position >= story_->characterCount()) return false;
    int32_t start = 0;
    const int32_t index = story_->runAtPosition(position, &start);
    const StoryRun run = story_->characterRun(index);
    if (run.record < 0 || !characterFormatAt(position, &out->attributes)) return false;
    out->index = index;
    out->start = start;
    // A run counts as at least one character long, so a caller stepping from end to end always
    // advances, and it never passes the story's end. In a story of 100, a run at 90 ends at 91
    // with length 0 and at 100 with length 20.
    out->end = std::min(start + std::max(run.length, 1), story_->characterCount());
    return true;
}

FontStyleRecord CompositionJob::fontStyleRecordOf(const StyleCharacterAttributes& attributes,
                                                  int32_t adjustment) const {
    (void)adjustment;
    StoryFontStatus status(story_, 0);
    FontStyleRecord record = status.fontStyleRecordOf(attributes);
    // The job's composition version replaces whatever level the status put in the record.
    record.formatLevel = compositionVersion;
    return record;
}

CharacterPropertySet CompositionJob::optionSetOf(const StyleCharacterAttributes& attributes,
                                                 const FontCacheEntry* font) const {
    (void)font;
    return CharacterPropertySet(attributes, 0, 0, compositionVersion);
}

// No run end is ever adjusted by the job itself: the answer is false and the adjustment is not
// written.
bool CompositionJob::adjustRunEnd(int32_t, int32_t, int32_t, RunEndAdjustment*) { return false; }

int32_t CompositionJob::characterClass(uint32_t character) const { return compositionCharacterClass(character); }

uint32_t CompositionJob::shownCharacter(uint32_t character) const {
    if (!box_) return character;
    // The box's record index is looked up once per box and run of the job, not per character.
    if (shownBox_ != box_) {
        // The index is held until the box changes or clearFormatCaches runs, so a record given to
        // the box in between is not noticed.
        shownIndex_ = TextBoxPropertyIndexHolder(box_).index();
        shownBox_ = box_;
    }
    adjustCharacterForTextBox(shownIndex_, &character);
    return character;
}

// Never less than 1, so a caller can step by it. For position 10, a skip that ends at 14 gives 4,
// the character and three of payload; one that ends at 11 gives 1.
int32_t CompositionJob::specialRunLength(int32_t position) const {
    if (!story_) return 1;
    // The character and the payload runs that follow it.
    const int32_t after = story_->skipSpecialRuns(position + 1, 1, kMatchPayload);
    return after > position + 1 ? after - position : 1;
}

// Gives 0 for a missing box, a box without a record and an n outside 0 to 22, so a caller cannot
// tell these from a stored 0.
uint32_t CompositionJob::textPropertyWord(int32_t n) const {
    if (!box_ || n < 0 || n >= 23) return 0;
    const TextBoxPropertyRecord* r = textBoxPropertyRecord(textBoxPropertyIndex(box_));
    return r ? r->words[size_t(n)] : 0;
}
