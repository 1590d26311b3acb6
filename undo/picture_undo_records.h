// The undo records of a picture's settings and of its source: each keeps a copy of the
// state before the change, takes a copy of the state after it at the first undo, and
// writes one or the other back through an accessor that the content or source makes.
// Also the two-scale point scaling that the clipboard copy of a picture box uses.
// Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "geometry/shape_handle.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"
#include "undo/undo_record.h"

class PictureContentBase;
class PictureRegistry;
class UndoHistory;

// The undo kind of both picture records.
constexpr int16_t kPictureUndoKind = 48;

// A copy of a content's processing settings.
#pragma pack(push, 1)
struct PictureSettingsState {
    int16_t colour;
    int16_t colourSecondValue;
    Fixed shade;
    Fixed secondScale;
    int32_t firstValue;
    Fixed firstScale;
    int16_t firstShort;
    int16_t firstSecondShort;
    uint8_t flag;
    uint8_t byteSetting;
    uint8_t kindSetting;
    uint8_t fill;
    int32_t pair[2];
    int32_t values[8];
    int32_t value32;
    int16_t shortValue;
    int16_t fill2;
    uint8_t reserved[252];
};
#pragma pack(pop)
static_assert(sizeof(PictureSettingsState) == 328);

// A copy of a picture's source: two areas (the source value and pair of an imported
// picture), the second value and short of the file record, and a copy of the file record
// block, which the state owns. Created cleared: areas zero, the word 0, the marker -1.
#pragma pack(push, 1)
struct PictureSourceState {
    PictureSourceState() = default;
    ~PictureSourceState() { HandleDisposeClear(&fileRecord); }
    PictureSourceState(const PictureSourceState&) = delete;
    PictureSourceState& operator=(const PictureSourceState&) = delete;

    uint8_t firstArea[48] = {};
    uint8_t secondArea[48] = {};
    int32_t word = 0;
    int32_t marker = -1;
    Handle fileRecord;
    uint8_t reserved[24] = {};
};
#pragma pack(pop)
static_assert(sizeof(PictureSourceState) == 132);
static_assert(offsetof(PictureSourceState, fileRecord) == 104);

class PictureSettingsAccessor {
public:
    using State = PictureSettingsState;
    virtual ~PictureSettingsAccessor() = default;
    virtual void read(PictureSettingsState& out) const = 0;
    virtual void write(const PictureSettingsState& state) = 0;
};

class PictureSourceAccessor {
public:
    using State = PictureSourceState;
    virtual ~PictureSourceAccessor() = default;
    virtual void read(PictureSourceState& out) const = 0;
    virtual void write(const PictureSourceState& state) = 0;
    virtual bool sameSource(const PictureSourceAccessor& other) const = 0;
    virtual UndoHistory* history() const = 0;
};

// The accessors of a box's content: its settings, and the source it was made from (the
// file record of a plain content, the source of an imported one). The registry gives the
// history of the source's records.
std::unique_ptr<PictureSettingsAccessor> makePictureSettingsAccessor(PictureContentBase* content);
std::unique_ptr<PictureSourceAccessor> makePictureSourceAccessor(PictureContentBase* content,
                                                                 PictureRegistry* registry);

// A record that copies the state before the change at construction and the state after
// it at the first undo with the flag set, and writes one or the other back. Records of the
// same change merge: the incoming one is deleted.
template <class Base, class Accessor>
class CopiedStateRecord : public Base {
public:
    using State = typename Accessor::State;
    template <class... BaseArgs>
    explicit CopiedStateRecord(std::unique_ptr<Accessor> accessor, BaseArgs&&... baseArgs)
        : Base(std::forward<BaseArgs>(baseArgs)...), accessor_(std::move(accessor)),
          before_(std::make_unique<State>()) {
        accessor_->read(*before_);
    }

    bool absorb(UndoRecord*& incoming) override {
        if (!incoming || !this->sameChange(*incoming)) return false;
        delete incoming;
        incoming = nullptr;
        return true;
    }
    bool equals(const UndoRecord& other) const override { return this->sameChange(other); }
    bool applyUndo(int16_t flag) override {
        if (!this->isDone()) return false;
        this->setDone(false);
        if (flag) {
            after_ = std::make_unique<State>();
            accessor_->read(*after_);
        }
        accessor_->write(*before_);
        return true;
    }
    bool applyRedo() override {
        if (this->isDone()) return false;
        this->setDone(true);
        if (after_) accessor_->write(*after_);
        return true;
    }
    bool hasAfterState() const { return after_ != nullptr; }

protected:
    const Accessor& accessor() const { return *accessor_; }

private:
    // Declared before the states: the states go first at destruction.
    std::unique_ptr<Accessor> accessor_;
    std::unique_ptr<State> before_;
    std::unique_ptr<State> after_;
};

class PictureUndoRecord : public UndoRecord {
public:
    PictureUndoRecord(PictureRegistry* registry, PictureContentBase* content, int16_t kind)
        : UndoRecord(kind), registry_(registry), content_(content) {}
    // The history the content answers: its registry's.
    UndoHistory* history() const override;
    PictureRegistry* registry() const { return registry_; }
    PictureContentBase* content() const { return content_; }

private:
    PictureRegistry* registry_;
    PictureContentBase* content_;
};

// Named apart from the settings record of a placement (items/picture_box_item.h).
class PictureSettingsUndoRecord : public CopiedStateRecord<PictureUndoRecord, PictureSettingsAccessor> {
public:
    PictureSettingsUndoRecord(PictureRegistry* registry, PictureContentBase* content, int16_t kind);
    bool sameChange(const UndoRecord& other) const override;
};

class PictureSourceRecord : public CopiedStateRecord<UndoRecord, PictureSourceAccessor> {
public:
    PictureSourceRecord(std::unique_ptr<PictureSourceAccessor> source, int16_t kind)
        : CopiedStateRecord(std::move(source), kind) {}
    UndoHistory* history() const override { return accessor().history(); }
    bool sameChange(const UndoRecord& other) const override;
};

// Multiplies each point's horizontal value by a and its vertical value by b, unless the
// shape has no points or both scales are 1.0; the bounds are made stale in every case.
void scaleShapePoints(ShapeHandle shape, Fixed a, Fixed b);
