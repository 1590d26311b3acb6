// The composition job of a chain of text boxes, in the part that the composition phases
// read and set now: the box and its line lists, the positions of the range, the per-pass
// state values, the hook 35 block, the format caches and the resume stack of ranges that
// a phase hands back to be composed again. One job per composition, on the window thread;
// it owns its resume records.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include "items/text_box_columns.h"
#include "text/composition/attribute_test.h"
#include "text/stories/format_records.h"

class ItemObject;
class LineItemList;
class TextBoxItem;
class Story;

// A range handed back to the job: the state to enter, the state whose arrival ends the
// record, four words of the pusher's own meaning (for a reshape: first and end position,
// first and end item) and the attribute test that the range is composed with.
struct CompositionResumeRecord {
    int32_t marked = 0;
    int32_t resumeCode = 0;
    int32_t awaitedState = 0;
    std::array<int32_t, 4> area{};
    std::unique_ptr<AttributeTest> owned;
};

// The hook 35 block: the box at offset 8, the 16-bit kind at 12 and the result at 14.
#pragma pack(push, 1)
struct AutoFitBlock {
    uint32_t reserved[2];
    uint32_t box;
    int16_t kind;
    int16_t result;
    uint8_t rest[32];
};
#pragma pack(pop)
static_assert(sizeof(AutoFitBlock) == 48);

constexpr int32_t kJobStateNotStarted = 24;
constexpr int32_t kJobValueCount = 24, kJobHalfCount = 4, kJobFlagCount = 5;

class CompositionJob {
public:
    // A job for the box (null for a job without a box: every list query answers none).
    explicit CompositionJob(TextBoxItem* box, Story* story = nullptr);
    virtual ~CompositionJob() = default;
    CompositionJob(const CompositionJob&) = delete;
    CompositionJob& operator=(const CompositionJob&) = delete;

    TextBoxItem* box() const { return box_; }
    Story* story() const { return story_; }
    LineItemList* lineList() const { return lineList_; }
    LineItemList* targetList() const { return targetList_; }
    ColumnLayout& columnLayout() { return columnLayout_; }

    int32_t state = kJobStateNotStarted;  // above 1 while a phase cancelled
    int32_t currentPosition = 0;
    int32_t startPosition = 0;
    int32_t endPosition = 0;
    int16_t compositionVersion = 13;
    AutoFitBlock autoFit{};
    std::array<int32_t, kJobValueCount> values{};
    std::array<int16_t, kJobHalfCount> halves{};
    std::array<uint8_t, kJobFlagCount> flags{};
    // Kept across a reset of the job.
    uint8_t keptFlag = 0;
    void resetPassState();

    // The resume stack.
    void pushResumeRecord(std::unique_ptr<CompositionResumeRecord> record);
    void popResumeRecord();
    int32_t resumeDepth() const { return int32_t(resume_.size()); }
    const CompositionResumeRecord* resumeRecord(int32_t i) const;
    void clearResumeRecords() { resume_.clear(); }

    // The job's own operations that the context passes through.
    virtual int32_t advanceStep() { return 0; }
    virtual bool goesOnPastBox() const { return false; }
    virtual bool insideNestedState() const { return false; }

private:
    TextBoxItem* box_;
    Story* story_;
    LineItemList* lineList_;
    LineItemList* targetList_;
    ColumnLayout columnLayout_;
    std::deque<std::unique_ptr<CompositionResumeRecord>> resume_;
};
