// The undo record that every tracked setter of a picture content pushes: each entry keeps
// the content's parameters before the change (and after it, from the first undo), and
// finds its content again by registry and id, never by pointer. Successive changes of one
// content in a run merge into one record. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/record_layout.h"
#include "undo/multi_target_undo_record.h"

class PictureContent;
class PictureRegistry;
class UndoHistory;

// The undo kind of a change of a content's parameters.
constexpr int16_t kPictureParameterUndoKind = 48;
// The flag word of records that merge with the one before them (same content, same word).
constexpr uint16_t kPictureParameterMergeable = 0x4000;

// A content's parameters: its colours, mask, the eight geometry words, the data format and
// the kind.
#define PICTURE_PARAMETER_RECORD_FIELDS(FIELD) \
    FIELD(pictureColourId, 0, int16_t, swap)   \
    FIELD(backgroundColourId, 2, int16_t, swap) \
    FIELD(pictureShade, 4, int32_t, swap)      \
    FIELD(backgroundShade, 8, int32_t, swap)   \
    FIELD(pictureOpacity, 12, int32_t, swap)   \
    FIELD(backgroundOpacity, 16, int32_t, swap) \
    FIELD(maskIndex, 20, int32_t, swap)        \
    FIELD(maskOrigin, 24, int32_t[2], swap)    \
    FIELD(angle, 32, int32_t, swap)            \
    FIELD(skew, 36, int32_t, swap)             \
    FIELD(offsetAcross, 40, int32_t, swap)     \
    FIELD(offsetDown, 44, int32_t, swap)       \
    FIELD(scaleAcross, 48, int32_t, swap)      \
    FIELD(scaleDown, 52, int32_t, swap)        \
    FIELD(factorAcross, 56, int32_t, swap)     \
    FIELD(factorDown, 60, int32_t, swap)       \
    FIELD(dataFormat, 64, uint8_t, keep)       \
    FIELD(pictureKind, 65, uint8_t, keep)      \
    FIELD(fill, 66, uint8_t[2], keep)
GALLEY_RECORD(PictureParameterRecord, 68, PICTURE_PARAMETER_RECORD_FIELDS)

// A content named by its registry and id; it holds the content under the undo reason
// while it lives, so that the content stays in its registry as long as a record needs it.
class PictureContentReference {
public:
    explicit PictureContentReference(PictureContent& content);
    ~PictureContentReference();
    PictureContentReference(const PictureContentReference&) = delete;
    PictureContentReference& operator=(const PictureContentReference&) = delete;
    std::unique_ptr<PictureContentReference> duplicate() const;
    // Null once the registry or the content is gone.
    PictureContent* content() const;
    bool sameContent(const PictureContentReference& other) const {
        return registry_ == other.registry_ && contentId_ == other.contentId_;
    }

private:
    PictureContentReference() = default;
    PictureRegistry* registry() const;
    ObjectRef registry_ = 0;
    int32_t contentId_ = -1;
    PictureContent* unregistered_ = nullptr;  // a content in no registry, found by address
};

// The parameters of a content, with a hold on its data entry and a copy of its tags.
class PictureParameterSnapshot {
public:
    explicit PictureParameterSnapshot(const PictureContent& content);
    virtual ~PictureParameterSnapshot();
    PictureParameterSnapshot(const PictureParameterSnapshot&) = delete;
    PictureParameterSnapshot& operator=(const PictureParameterSnapshot&) = delete;
    // Puts the parameters back into the content, records nothing, and tells its boxes.
    void applyTo(PictureContent& content) const;
    const PictureParameterRecord& parameters() const { return parameters_; }

private:
    PictureParameterRecord parameters_{};
    int16_t colourWords_[2] = {};
    uint8_t pictureOption_ = 0;
    ObjectRef entryRegistry_ = 0;
    uint32_t entryId_ = 0;
    bool holdsEntry_ = false;
    // Copies of the content's tags, owned.
    struct Tag {
        uint32_t code;
        int16_t index;
        Handle data;
    };
    std::unique_ptr<Tag[]> tags_;
    int32_t tagCount_ = 0;
};

// One content of a parameter record.
class PictureParameterChange : public UndoTargetEntry {
public:
    explicit PictureParameterChange(const PictureContentReference& target);
    void undoEntry() override;
    void redoEntry() override;
    bool sameTarget(const UndoTargetEntry& other) const override;
    const PictureContentReference& target() const { return *target_; }
    bool hasAfter() const { return after_ != nullptr; }

private:
    std::unique_ptr<PictureContentReference> target_;
    std::unique_ptr<PictureParameterSnapshot> before_;
    std::unique_ptr<PictureParameterSnapshot> after_;
};

class PictureParameterUndo : public MultiTargetUndoRecord {
public:
    explicit PictureParameterUndo(uint16_t flagWord = kPictureParameterMergeable)
        : MultiTargetUndoRecord(kPictureParameterUndoKind, flagWord) {}
    void addTarget(const PictureContentReference& target);
    bool canAbsorb(const UndoRecord& other) const;
    bool absorb(UndoRecord*& incoming) override;
    const PictureContentReference* firstTarget() const;
    std::unique_ptr<PictureParameterSnapshot> snapshotOfFirst() const;
    // The history of the first content's changes.
    UndoHistory* history() const override;
};

// Records a change of the content's parameters about to be made: a parameter record
// pushed on the undo stack (merged into the pending one when it continues its run).
void recordPictureParameterChange(PictureContent& content);
