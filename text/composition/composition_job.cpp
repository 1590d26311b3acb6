#include "text/composition/composition_job.h"

#include "items/text_box_item.h"
#include "text/line_item_list.h"

CompositionJob::CompositionJob(TextBoxItem* box, Story* story)
    : box_(box),
      story_(story),
      lineList_(box ? &box->lines : nullptr),
      targetList_(lineList_),
      columnLayout_(box) {
    autoFit.result = -1;
}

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
