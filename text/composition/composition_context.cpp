/*
 * Answers what a composition phase asks about its job by reading the job at each call, so nothing
 * is cached and a change to the job shows at the next read. Each of these methods checks the job
 * pointer first, which lets one shared context without a job stand in for a missing collaborator.
 * The remaining functions tie a line-list view or a property index to a given box.
 */
#include "text/composition/composition_context.h"

#include "items/item_property_tables.h"
#include "items/item_runaround.h"
#include "items/property_record_access.h"
#include "items/text_box_item.h"
#include "text/stories/story.h"

LineItemList* CompositionContext::lineList() const { return job_ ? job_->targetList() : nullptr; }
// The check covers both a missing job and a job whose target list is null.
int32_t CompositionContext::textStart() const { return hasLineList() ? lineList()->textStart() : 0; }
ItemObject* CompositionContext::box() const { return job_ ? job_->box() : nullptr; }
bool CompositionContext::boxNeedsComplexDrawing() const { return box() && needsComplexDrawing(box()); }
ColumnLayout* CompositionContext::columnLayout() const { return job_ ? &job_->columnLayout() : nullptr; }
int16_t CompositionContext::compositionVersion() const { return job_ ? job_->compositionVersion : 0; }
// Returns a copy, so changing the answer does not reach the job's block.
AutoFitBlock CompositionContext::autoFitBlock() const { return job_ ? job_->autoFit : AutoFitBlock{}; }
int16_t CompositionContext::autoFitResult() const { return job_ ? job_->autoFit.result : int16_t(-1); }
bool CompositionContext::autoFitResizes() const {
    const int16_t r = autoFitResult();
    return r != 0 && r != -1;
}

// An index out of range answers 0, which a caller cannot tell from a stored 0.
int32_t CompositionContext::value(int32_t index) const {
    return job_ && index >= 0 && index < kJobValueCount ? job_->values[size_t(index)] : 0;
}
void CompositionContext::setValue(int32_t index, int32_t v) {
    // A write out of range, or without a job, is dropped silently.
    if (job_ && index >= 0 && index < kJobValueCount) job_->values[size_t(index)] = v;
}
int16_t CompositionContext::half(int32_t index) const {
    return job_ && index >= 0 && index < kJobHalfCount ? job_->halves[size_t(index)] : int16_t(0);
}
uint8_t CompositionContext::flag(int32_t index) const {
    return job_ && index >= 0 && index < kJobFlagCount ? job_->flags[size_t(index)] : uint8_t(0);
}
void CompositionContext::setKeptFlag(uint8_t v) {
    if (job_) job_->keptFlag = v;
}
Story* CompositionContext::story() const { return job_ ? job_->story() : nullptr; }

bool CompositionContext::paragraphFormatAt(int32_t position, ParagraphAttributes* out) const {
    return job_ && job_->paragraphFormatAt(position, out);
}

int32_t CompositionContext::lineMetricsAt(int32_t position, int32_t count, LineMetricsAnswer* out,
                                          bool scales) const {
    return job_ ? job_->lineMetricsAt(position, count, out, scales) : -1;
}
int32_t CompositionContext::advanceStep() { return job_ ? job_->advanceStep() : 0; }
bool CompositionContext::goesOnPastBox() const { return job_ && job_->goesOnPastBox(); }
bool CompositionContext::insideNestedState() const { return job_ && job_->insideNestedState(); }
void CompositionContext::handOverRange(std::unique_ptr<CompositionResumeRecord> record) {
    // Without a job the record is destroyed on return and its range is lost.
    if (job_) job_->pushResumeRecord(std::move(record));
}

CompositionContext& defaultCompositionContext() {
    // Built on the first call and shared by every later caller; with no job, its setters have
    // nothing to change.
    static CompositionContext none(nullptr);
    return none;
}

int32_t LineListView::glyphIndexAt(int32_t p, int32_t* cluster) const {
    if (list_) return list_->glyphIndexAt(p, cluster);
    if (cluster) *cluster = 0;
    return -1;
}

LineListView* itemLineListView(ItemObject* item, LineListView* view) {
    if (!view) return nullptr;
    TextBoxItem* box = asTextBox(item);
    // Setting null for other items keeps a reused view from still pointing at an earlier box's
    // list.
    view->setList(box ? &box->lines : nullptr);
    return view;
}

TextBoxPropertyIndexHolder::TextBoxPropertyIndexHolder(const ItemObject* box) : index_(textBoxPropertyIndex(box)) {}

uint32_t TextBoxPropertyIndexHolder::shownCharacter(uint32_t ch) const {
    adjustCharacterForTextBox(index_, &ch);
    return ch;
}
