#include "text/composition/composition_job.h"

#include <algorithm>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/character_widths.h"
#include "text/composition/composition_context.h"
#include "text/composition/composition_phases.h"
#include "text/composition/glyph_phases.h"
#include "text/line_item_list.h"
#include "text/stories/story.h"
#include "toolbox/object_refs.h"

namespace {

constexpr uint32_t kJobRefKind = fourCC("CJOB");

// The hook raised after the phase of a state, 0 for none.
int16_t hookAfterState(int32_t state) {
    switch (state) {
    case kJobStateGlyphMapping: return kHookGlyphsMapped;
    case kJobStateAdvanceWidth: return kHookAdvancesSet;
    case kJobStatePairKerning: return kHookPairsKerned;
    default: return 0;
    }
}

}  // namespace

CompositionJob* compositionJobOfHookBlock(const void* block) {
    if (!block) return nullptr;
    return static_cast<CompositionJob*>(
        ObjectFromRefOfKind(static_cast<const CompositionPhaseHookBlock*>(block)->job, kJobRefKind));
}

CompositionJob::CompositionJob(TextBoxItem* box, Story* story)
    : box_(box),
      story_(story),
      lineList_(box ? &box->lines : nullptr),
      targetList_(lineList_),
      columnLayout_(box) {
    autoFit.result = -1;
    for (int32_t s = 1; s < kJobStateCount; ++s) phases_[size_t(s)] = registeredCompositionPhase(s);
}

CompositionJob::~CompositionJob() { ObjectRefRelease(this); }

void CompositionJob::resetPassState() {
    state = kJobStateNotStarted;
    currentPosition = 0;
    values.fill(0);
    halves.fill(0);
    flags.fill(0);
    clearResumeRecords();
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

CompositionPhaseHandler* CompositionJob::phase(int32_t s) const {
    return s >= 1 && s < kJobStateCount ? phases_[size_t(s)] : nullptr;
}

void CompositionJob::setPhase(int32_t s, CompositionPhaseHandler* handler) {
    if (s >= 1 && s < kJobStateCount) phases_[size_t(s)] = handler;
}

int32_t CompositionJob::storyLength() const { return story_ ? story_->characterCount() : 0; }

int32_t CompositionJob::nextState(int32_t from) {
    switch (from) {
    case kJobStateNotStarted: return 2;
    case 2: return kJobStateBoxFlag;
    case kJobStateBoxFlag: return kJobStateRecomposeRange;
    case kJobStateRecomposeRange: {
        // Items that end before the range to map need no mapping again.
        const LineItemList* list = lineList_;
        if (list && list->itemCount() > 0) {
            const GlyphItem last = list->item(list->itemCount() - 1);
            const int64_t covered = int64_t(list->textStart()) + last.position + last.charCount;
            if (mapping.start >= covered) return kJobStateLineComposition;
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
        return goOn && moved && currentPosition < storyLength() ? kJobStateRecomposeRange : kJobStateBoxResult;
    }
    case kJobStateBoxResult: return kJobStateLineListFinish;
    case kJobStateLineListFinish:
        if (hasFurtherBox() && continueChain) {
            advanceStep();
            return kJobStateBoxFlag;
        }
        return kJobStateDone;
    default: return kJobStateDone;
    }
}

void CompositionJob::runStates() {
    lastLinePosition_ = -1;
    while (state != kJobStateDone && !cancelRequested) {
        const int32_t running = state;
        if (CompositionPhaseHandler* handler = phase(running)) handler->run(*this);
        if (cancelRequested) break;
        if (const int16_t hook = hookAfterState(running); hook && countHookHandlers(hook) > 0) {
            CompositionPhaseHookBlock block{{0, 0}, ObjectRefOf(this, kJobRefKind)};
            callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
        }
        state = nextState(running);
    }
    if (cancelRequested) state = kJobStateDone;
}

void CompositionJob::setStateValues(int32_t a, int32_t b, int32_t c, uint8_t flag) {
    stateValues = {a, b, c};
    stateFlag = flag;
}

CompositionContext& CompositionJob::context() {
    if (!context_) context_ = std::make_unique<CompositionContext>(this);
    return *context_;
}

bool CompositionJob::runAt(int32_t position, CompositionRun* out) const {
    if (!story_ || !out || position < 0 || position >= story_->characterCount()) return false;
    int32_t start = 0;
    const int32_t index = story_->runAtPosition(position, &start);
    const StoryRun run = story_->characterRun(index);
    CharacterFormatRecord record;
    if (run.record < 0 || !story_->characterFormatOfRun(index, &record)) return false;
    out->index = index;
    out->start = start;
    out->end = std::min(start + std::max(run.length, 1), story_->characterCount());
    out->attributes = record.attributes;
    return true;
}

FontStyleRecord CompositionJob::fontStyleRecordOf(const StyleCharacterAttributes& attributes,
                                                  int32_t adjustment) const {
    (void)adjustment;
    StoryFontStatus status(story_, 0);
    FontStyleRecord record = status.fontStyleRecordOf(attributes);
    record.formatLevel = compositionVersion;
    return record;
}

CharacterPropertySet CompositionJob::optionSetOf(const StyleCharacterAttributes& attributes,
                                                 const FontCacheEntry* font) const {
    (void)font;
    return CharacterPropertySet(attributes, 0, 0, compositionVersion);
}

bool CompositionJob::adjustRunEnd(int32_t, int32_t, int32_t, RunEndAdjustment*) { return false; }

int32_t CompositionJob::characterClass(uint32_t character) const { return compositionCharacterClass(character); }

uint32_t CompositionJob::shownCharacter(uint32_t character) const {
    return box_ ? TextBoxPropertyIndexHolder(box_).shownCharacter(character)
                : character;
}

int32_t CompositionJob::specialRunLength(int32_t position) const {
    if (!story_) return 1;
    // The character and the payload runs that follow it.
    const int32_t after = story_->skipSpecialRuns(position + 1, 1, kMatchPayload);
    return after > position + 1 ? after - position : 1;
}

uint32_t CompositionJob::textPropertyWord(int32_t n) const {
    if (!box_ || n < 0 || n >= 23) return 0;
    const TextBoxPropertyRecord* r = textBoxPropertyRecord(textBoxPropertyIndex(box_));
    return r ? r->words[size_t(n)] : 0;
}
