// The Colours palette's item states: the colour dialogs' state object with its map of item
// states, the step that stacks the shade items below the blend angle, the rules by which
// one item's state follows another's, and the list of colour ids that carry given usage
// marks. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/colour_usage.h"
#include "resources/ui/dialog_state_maps.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

// The label laid out with the shade items, beside label 23.
constexpr int16_t kPaletteAngleLabelItem = 24;
// The size of a record of the program-wide palette entry block.
constexpr int32_t kPaletteEntryBytes = 76;
// Colour ids of the rules: no colour, several different colours.
constexpr int16_t kRuleNoColour = -1, kRuleMixedColours = -3;

// The colour dialogs' state object, which the Colours palette uses as its own: the state of
// each item (1 does not apply, 2 shown but not usable, 4 usable; an item not yet entered
// counts as 4 and is entered on its first look-up), the palette's colour id and move
// counter, a count from the palette entry block and a saved rectangle.
class ColourDialogState {
public:
    // The count is the number of records of the palette entry block plus 1 (a null block
    // counts as empty). The palette's items start usable.
    explicit ColourDialogState(Handle paletteEntries = nullptr);
    ColourDialogState(const ColourDialogState&) = delete;
    ColourDialogState& operator=(const ColourDialogState&) = delete;

    // The item's state, entered with 4 when absent.
    int32_t& state(int16_t item) { return states_.valueRef(item); }
    const IntMap& states() const { return states_; }
    // Brings the current dialog's items into line with the map: an item that does not
    // apply is hidden, the others shown and made usable or not.
    void applyStates() const;

    uint16_t colourId = 0;
    int16_t moveCounter = 0;
    int32_t paletteEntryCount = 0;
    IntRect savedRect{};

private:
    IntMap states_;
};

// Moves the shade items (10 and 21) just below the blend angle (item 13; its top when the
// angle does not apply), the labels 24 and 23 beside them and the colour list's top below
// item 21. Answers whether the last rectangle change took.
bool stackItemsBelowBlendAngle(ColourDialogState& state);
// The target takes the source's state unless a colour is missing (-1), the second id is
// "several" (-3) or 0, or the source is shown but unusable: then 2. A source that does not
// apply passes that on. Answers lastErrorCode.
int32_t stateFromColour(int16_t sourceItem, int16_t targetItem, int16_t colourId, int16_t secondId,
                        ColourDialogState& state);
// The same, except that a second id of 0 leaves the target usable.
void stateFromColourLoose(int16_t sourceItem, int16_t targetItem, int16_t colourId, int16_t secondId,
                          ColourDialogState& state);

struct PopupStateRule {
    int16_t sourceItem;
    int16_t targetItem;
    bool flag;  // the selected row must name a colour (neither 0 nor "several")
    ColourDialogState* state;
    int16_t thirdItem = -1;  // also takes the state, unless -1
};
// The target (and third) item's state from the colour of the row selected in the source
// popup of the current dialog; answers the map entry of the last item set.
int32_t& stateFromPopup(const PopupStateRule& rule);

struct ColourUsageFilter {
    ColourUsageTable table = nullptr;
    uint16_t mask = 0;
    std::vector<int16_t> ids;
};
// The ids, in order, whose usage word has a bit of the mask.
ColourUsageFilter coloursWithUsage(ColourUsageTable table, uint16_t mask);
