// What every composition phase reads of its job: CompositionContext answers the job's live
// state (box, line list, positions, version, auto-fit block, per-pass values) and passes a
// few of its operations through; CompositionPhase is the base of the phases. LineListView
// forwards the line-list interface to a box's LineItemList; the two holders keep a box's
// property index or a counted object for a scope. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "text/composition/composition_job.h"
#include "text/line_item_list.h"

class ItemObject;
class Story;
struct LineMetricsAnswer;
struct ParagraphAttributes;

class CompositionContext {
public:
    explicit CompositionContext(CompositionJob* job) : job_(job) {}
    virtual ~CompositionContext() = default;

    CompositionJob* job() const { return job_; }
    // Each reads the job at the call; a context without a job answers none, 0 or false.
    LineItemList* lineList() const;
    bool hasLineList() const { return lineList() != nullptr; }
    int32_t textStart() const;
    ItemObject* box() const;
    bool boxNeedsComplexDrawing() const;
    ColumnLayout* columnLayout() const;
    int16_t compositionVersion() const;
    AutoFitBlock autoFitBlock() const;
    int16_t autoFitResult() const;
    // The hook's answer asks the box to be resized: neither 0 nor -1.
    bool autoFitResizes() const;
    int32_t value(int32_t index) const;
    void setValue(int32_t index, int32_t v);
    int16_t half(int32_t index) const;
    uint8_t flag(int32_t index) const;
    void setKeptFlag(uint8_t value);
    Story* story() const;
    // The paragraph block in force at a position, through the job's lookup; false without
    // a story.
    bool paragraphFormatAt(int32_t position, ParagraphAttributes* out) const;
    // The job's lineMetricsAt; -1 without a job.
    int32_t lineMetricsAt(int32_t position, int32_t count, LineMetricsAnswer* out, bool scales = true) const;

    // The job's own operations, passed through.
    virtual int32_t advanceStep();
    virtual bool goesOnPastBox() const;
    virtual bool insideNestedState() const;
    // A range for the job to compose again (the job owns the record).
    virtual void handOverRange(std::unique_ptr<CompositionResumeRecord> record);

private:
    CompositionJob* job_;
};

// The context without a job, answered where a phase has no collaborator of its own.
CompositionContext& defaultCompositionContext();

class CompositionPhase : public virtual CompositionContext {
public:
    CompositionPhase(CompositionJob* job, CompositionContext* collaborator)
        : CompositionContext(job), collaborator_(collaborator) {}
    CompositionContext& collaborator() const {
        return collaborator_ ? *collaborator_ : defaultCompositionContext();
    }

private:
    CompositionContext* collaborator_;
};

// A view that forwards every operation to the list it points to; it owns nothing.
class LineListView : public LineItemListBase {
public:
    explicit LineListView(LineItemList* list = nullptr) : list_(list) {}
    LineItemList* list() const { return list_; }
    void setList(LineItemList* list) { list_ = list; }

    int32_t lineCount() const override { return list_ ? list_->lineCount() : 0; }
    int32_t compositionState() const override { return list_ ? list_->compositionState() : 0; }
    int32_t textStart() const override { return list_ ? list_->textStart() : 0; }
    int32_t itemCount() const override { return list_ ? list_->itemCount() : 0; }
    bool containsPosition(int32_t p) const override { return list_ && list_->containsPosition(p); }
    int32_t glyphIndexAt(int32_t p, int32_t* cluster) const override;
    uint8_t listFlag() const override { return list_ ? list_->listFlag() : 0; }

private:
    LineItemList* list_;
};

// Points the view at the list held in the text box (none for an item that is no text box).
LineListView* itemLineListView(ItemObject* box, LineListView* view);

// The text-box property index of a box, kept for the characters it shows.
class TextBoxPropertyIndexHolder {
public:
    explicit TextBoxPropertyIndexHolder(const ItemObject* box);
    uint16_t index() const { return index_; }
    // The character that the box's property record shows for ch.
    uint32_t shownCharacter(uint32_t ch) const;

private:
    uint16_t index_;
};

// Keeps a counted object alive for a scope.
class CountedObject {
public:
    virtual ~CountedObject() = default;
    virtual void addReference() = 0;
    virtual void release() = 0;
};
class ReferenceHolder {
public:
    explicit ReferenceHolder(CountedObject* object) : object_(object) {
        if (object_) object_->addReference();
    }
    ~ReferenceHolder() {
        if (object_) object_->release();
    }
    ReferenceHolder(const ReferenceHolder&) = delete;
    ReferenceHolder& operator=(const ReferenceHolder&) = delete;
    CountedObject* object() const { return object_; }

private:
    CountedObject* object_;
};
