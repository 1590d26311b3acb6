// The records of linking two text boxes (kind 40: the second box's chain joins the end of
// the first's) and of unlinking (kind 41: a chain is cut in two). For each of the two
// boxes they keep its neighbours in the chain and rebuild them on undo; redo links or
// unlinks again. Undoing a link also deletes the pages that the linked text added.
// Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "items/item_key.h"
#include "undo/kind_undo_record.h"
#include "undo/story_text_model.h"

class ItemObject;
class LayoutView;

constexpr int16_t kTextLinkKind = 40;
constexpr int16_t kTextUnlinkKind = 41;

// One box between its neighbours in its chain, by owner and id, the first story
// position each of the three showed (-1 for a neighbour that is not there), and the
// story the box showed (held until the last copy of the snapshot goes).
struct TextLinkSnapshot {
    ItemKey previous;
    ItemKey box;
    ItemKey next;
    int32_t previousStart = -1;
    int32_t start = 0;
    int32_t nextStart = -1;
    std::shared_ptr<StoryHandle> story;
};
// Of the box; in the second form with `previous` as its previous box instead of its own.
TextLinkSnapshot makeLinkSnapshot(ItemObject* box);
TextLinkSnapshot makeLinkSnapshot(ItemObject* box, ItemObject* previous);
// Puts the box back between its saved neighbours, at its saved text start, with the
// anchored items of its text back before it; false when the box is gone.
bool applyLinkSnapshot(const TextLinkSnapshot& snapshot, bool final);
// Takes the box out of its chain (side 0: its neighbours close up) or cuts its chain
// before it (side 1), links alone: the box starts its text again as a first box.
void detachFromChain(ItemObject* box, int16_t side);

// The chain operations the records use. Cutting before a box leaves the boxes before it
// one chain and the box with the boxes after it another, which gets a new empty story.
void breakTextChainBefore(ItemObject* box);
// Links `second` behind `first`, cutting what lay behind `first` and before `second`;
// the joined chain shows the story of `first`'s chain.
void joinTextBoxes(ItemObject* first, ItemObject* second);
// Gives every box of the chain that starts with the box the story: the first box holds
// it (under the box-chain reason), the others show it; the stories they leave are let go.
void restoreChainStory(ItemObject* firstBox, Story* story);

// What the operation names: its view, the two boxes, and (unlinking) where it cuts.
struct TextLinkDescriptor {
    LayoutView* view = nullptr;
    ItemObject* first = nullptr;
    ItemObject* second = nullptr;
    ItemObject* cut = nullptr;
};

class TextLinkRecord : public ItemUndoRecord {
public:
    TextLinkRecord(int16_t kind, int16_t detail, ItemObject* item);

    // Called with the operation's descriptor before the boxes change.
    virtual void capture(const TextLinkDescriptor& descriptor);
    UndoHistory* history() const override;
    void undoBody(int16_t flag) override;
    void redoBody() override;

protected:
    // Deletes the pages that the change added behind the last box's page.
    void deleteAddedPages();

    TextLinkSnapshot first_;
    TextLinkSnapshot second_;
    ItemKey lastBox_;
    // Whether the operation's view showed master pages: undo counts the same page set,
    // whatever the view shows by then (or when it is gone).
    bool masterPages_ = false;
    int32_t documentId_ = 0;
    int16_t pageCount_ = 0;
    int16_t lastPage_ = 0;
};

class TextUnlinkRecord : public TextLinkRecord {
public:
    using TextLinkRecord::TextLinkRecord;
    void capture(const TextLinkDescriptor& descriptor) override;
    void undoBody(int16_t flag) override;
    void redoBody() override;

private:
    ItemKey cutBox_;
};

// The operations as undoable steps: link `second` behind `first`; cut the chain before
// `box`.
void linkTextBoxesWithUndo(ItemObject* first, ItemObject* second);
void unlinkTextBoxWithUndo(ItemObject* box);
