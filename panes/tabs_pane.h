// The tabs pane of the item palette (dialog 612, layout 14): the tab stops of the paragraphs
// selected in the current text box, shown on the floating tab ruler over the box's column
// and edited there (pressed, dragged, dragged off to remove) or in the fields: six alignment
// radios, the position, the align-on character and the fill, an apply and a clear-all
// button. Each change reaches the text as one undo step (kind 7) through the story
// commands, and the text is composed again. Window thread only.
#pragma once

#include <cstdint>

#include "panes/tab_ruler.h"

constexpr int16_t kTabsPaneDialogId = 612;
enum : int16_t {
    kTabsAlignLabel = 4, kTabsAlignCharacter = 7, kTabsPosition = 8, kTabsFill = 9, kTabsApply = 10,
    kTabsClearAll = 11, kTabsFirstRadio = 12, kTabsLastRadio = 17,
};

class TabsPane final : public RulerTextPane {
public:
    TabsPane() : RulerTextPane(kTabsPaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;

    int32_t draggedRadio = -1;
    uint8_t editingTab = 0;

    // What the drag from a radio shows and does (panes/tab_drag_tracker.h): the position
    // of the dragged stop in the position field; the dragged radio's kind for the new
    // stop, once; a drag that ended outside the column puts the tabs back.
    void showDraggedPosition(Fixed value);
    void takeDraggedKind();
    void dragEndedOutside();
    // A step over the column: the field shows the dragged position, which becomes the
    // edited position on the ruler, and the edited stop moves to it.
    void followDraggedStop(Fixed value);
    // After the drop: the stop that landed is the edited one in the fields (its position
    // shown, apply enabled); a refused one leaves the fields empty.
    void takeDroppedStop();

private:
    void defineItems() override;
    int32_t rulerHit(int32_t subCode, intptr_t value) override;
    int32_t itemHit(int32_t subCode, intptr_t value, int16_t item) override;
    void checkRadio(int16_t item);
    void showEditedTab();
    void showTabPosition(Fixed value);
    // The position field's value when it holds a valid position.
    bool readPosition(Fixed* value);
    // The position field's value becomes the edited position, drawn on the ruler.
    void markEditedPosition();
    void moveEditedTab();
    // The typed position put on the ruler as the edited tab (replacing the one edited),
    // drawn there as the edited position when asked; false when the position is refused.
    bool storeEditedTab(bool setShown);
    // The edited tab stored, the ruler redrawn and its tabs applied to the selection.
    bool storeAndApplyTab();
    // The ruler's tabs become the selection's paragraph tabs, when they changed.
    void applyTabsToSelection();
    Fixed columnWidth_ = 0;
};
