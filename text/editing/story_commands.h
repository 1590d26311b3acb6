// The text commands' view of a real story: the CommandStory of a text box's Story
// (fonts/text_commands.h), and the installer that gives the commands their resolver and
// the program's content tool and document-changed mark. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fonts/text_commands.h"
#include "text/stories/story.h"

class ItemObject;

// A text box's story as the commands see it: character kinds go to the selection through
// the story's palette entry, paragraph kinds (kParagraphKindBase and up) to the paragraphs
// the selection touches; both record their undo in the action the command opened.
class BoxCommandStory : public CommandStory, private StoryObserver {
public:
    // The view watches its story: when the story goes, the view is dropped with it.
    BoxCommandStory(Story* story, ItemObject* box);
    ~BoxCommandStory() override;
    BoxCommandStory(const BoxCommandStory&) = delete;
    BoxCommandStory& operator=(const BoxCommandStory&) = delete;
    void setBox(ItemObject* box) { box_ = box; }
    Story* story() const { return story_; }

    int32_t textLength() const override;
    int32_t selectionStart() const override;
    int32_t selectionEnd() const override;
    void setSelection(int32_t from, int32_t to) override;
    int32_t wordBoundaryBefore(int32_t position) const override;
    int32_t currentValue(int16_t kind) const override;
    int32_t characterValue(int32_t position, int16_t kind) const override;
    int32_t applyAttribute(int16_t kind, int32_t value) override;
    std::vector<CommandRun> selectionRuns() const override;
    int32_t applyToRun(size_t run, int16_t kind, int32_t value) override;
    Fixed typingShift() const override;
    void setTypingShift(Fixed shift) override;
    bool canRecordTextUndo(int16_t kind) const override;
    bool lastBoxEndsAtTextEnd() const override;
    void showSelection(bool shown) override;
    void recompose() override;

private:
    void storyGoing(Story* story) override;
    Story* story_;
    ItemObject* box_;
};

// The CommandStory of a text box (the prototype text box's for a prototype item), null
// for another item or a box without a story. The object lives as long as the program;
// it names the story only while the caller uses it.
CommandStory* commandStoryOfTextBox(ItemObject* item);
// How many stories have a view (each story's lasts until the story goes).
size_t commandStoryViewCount();

// Gives the text commands commandStoryOfTextBox, the content tool of pendingTool and the
// current document's changed mark.
void installStoryCommands();
