// The text commands' view of a real story: the CommandStory of a text box's Story
// (fonts/text_commands.h), and the installer that gives the commands their resolver and
// the program's content tool and document-changed mark. Window thread only.
#pragma once

#include <cstdint>

#include "fonts/text_commands.h"

class ItemObject;
class Story;

// A text box's story as the commands see it: character kinds go to the selection through
// the story's palette entry, paragraph kinds (kParagraphKindBase and up) to the paragraphs
// the selection touches; both record their undo in the action the command opened.
class BoxCommandStory : public CommandStory {
public:
    BoxCommandStory(Story* story, ItemObject* box) : story_(story), box_(box) {}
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
    Story* story_;
    ItemObject* box_;
};

// The CommandStory of a text box (the prototype text box's for a prototype item), null
// for another item or a box without a story. The object lives as long as the program;
// it names the story only while the caller uses it.
CommandStory* commandStoryOfTextBox(ItemObject* item);

// Gives the text commands commandStoryOfTextBox, the content tool of pendingTool and the
// current document's changed mark.
void installStoryCommands();
