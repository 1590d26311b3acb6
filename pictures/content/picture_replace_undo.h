// The undo record of replacing a picture box's content: it holds the previous and the new
// content under the undo reason, so that both stay in the registry while it lives, and
// finds them again by id, and the box by its owner and item id. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "undo/undo_record.h"

class ItemObject;
class ItemRef;
class PictureParameterSnapshot;
class PictureRegistry;

// The undo kind of a replacement of a box's picture content.
constexpr int16_t kPictureReplaceUndoKind = 50;

class PictureReplaceUndo : public UndoRecord {
public:
    // Takes up the box's current content (the one being replaced).
    explicit PictureReplaceUndo(ItemObject* box);
    ~PictureReplaceUndo() override;

    // The replacement is in place: takes up the box's new content.
    void finish() override;
    bool applyUndo(int16_t flag) override;
    bool applyRedo() override;
    UndoHistory* history() const override { return history_; }
    bool forgetHistory(UndoHistory* history) override;

    int32_t previousId() const { return previousId_; }
    int32_t newId() const { return newId_; }

private:
    // Puts the content of the id back into the box; false when either is gone.
    bool showInBox(int32_t contentId);
    PictureRegistry* registry() const;

    UndoHistory* history_ = nullptr;
    std::unique_ptr<ItemRef> box_;
    uint32_t registry_ = 0;  // by reference: the registry may go before the record
    int32_t previousId_ = -1;
    int32_t newId_ = -1;
    // The new content's settings when the replacement was finished; redo puts them back.
    std::unique_ptr<PictureParameterSnapshot> newState_;
};
