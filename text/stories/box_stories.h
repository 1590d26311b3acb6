// The stories of text boxes: from an item to the story it shows (every box of a chain
// shows the same one), the link of a whole chain to another story with undo, and the
// removal of the anchored items of a box's story. The story field of a box is the link
// its document's text attribute tables keep (TextAttributeTables::storyOfItem).
#pragma once

#include <cstdint>
#include <memory>

#include "text/stories/story.h"
#include "text/story_handles.h"
#include "undo/kind_undo_record.h"
#include "items/item_reference.h"

class ItemObject;

// The undo kind of a relink ('3').
constexpr int16_t kStoryRelinkUndoKind = 51;

// The StoryRef in a text box (fonts/text_commands.h has the CommandStory view of it). A
// prototype item stands for the prototype text box, whatever its kind; null for a null
// item or one that is no text box.
StoryRef storyRefOfTextBox(ItemObject* item);
// The item is a text box whose story (for a prototype item, the prototype text box's) is
// the story.
bool textBoxShowsStory(ItemObject* item, const Story* story);
// Links the chain of the box to the story held in *holder, with undo; false (nothing
// changed, no undo) without a story, for a story with anchored-item runs, or for the
// story the box shows already.
bool linkBoxToStory(const StoryRef* holder, ItemObject* box);
// Makes the chain of the box show the story, recording nothing (undo records put a chain
// back so); true when the chain shows it now, false without a box or a story. With
// keepComposition the boxes keep their lines and nobody is told: a chain put back as it
// was, composed on that very story.
bool relinkChainToStory(ItemObject* box, Story* story, bool keepComposition);
// Removes each anchored item of the box's story and the three characters that carry it.
void removeSpecialRunItems(ItemObject* box);

// Keeps the story a chain showed before a link, so that an undo can bring it back.
class StoryRelinkUndo : public DocumentKindUndoRecord {
public:
    explicit StoryRelinkUndo(ItemObject* box);
    ~StoryRelinkUndo() override;
    // The link is done: the story the box shows now is held too.
    void finish() override;
    void undoBody(int16_t flag) override;
    void redoBody() override;
    // Whether the last undo or redo found its box and story.
    bool lastStepSucceeded() const { return succeeded_; }

private:
    bool relinkTo(const StoryHandle* handle);

    int32_t documentId_;
    ItemReference box_;
    int32_t itemId_;
    std::unique_ptr<StoryHandle> before_;
    std::unique_ptr<StoryHandle> after_;
    bool succeeded_ = false;
};
