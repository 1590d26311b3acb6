// The colour pane of the item palette (dialog 608): the colour of the current item (a
// box's background, a line's frame) with its shade and second percentage, a group's
// members shown mixed where they differ, and each choice applied to every selected item
// as one undo action through the colour commands the Colours palette uses. Window thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "panes/item_property_pane.h"

constexpr int16_t kColourPaneDialogId = 608;
constexpr int16_t kColourPaneHook = 840;
enum : int16_t { kColourPaneList = 1, kColourPaneShade = 2, kColourPaneSecondLabel = 4, kColourPaneSecond = 5 };
// String list 608: the label of a box's colour and of a line's.
constexpr int16_t kColourPaneBoxLabel = 1, kColourPaneLineLabel = 101;

class ColourPane final : public ItemPropertySubPane {
public:
    ColourPane() : ItemPropertySubPane(kColourPaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;
    void focus(int16_t mode) override;

    int16_t shownColour = -3;
    uint8_t hasSecondValue = 0;
    // The label item 1 shows (entry 1 or 101 of string list 608).
    int16_t labelEntry = kColourPaneBoxLabel;

private:
    void states();
    // Applies one attribute (colour, shade or second shade) to every selected item.
    void applyColourValues(int32_t attribute, int32_t value);
    void applyField(int16_t field);
    std::string shownText_[2];
    bool arrowUndoOpen_ = false;
};
