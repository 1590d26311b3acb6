// Where the items of the program's preference panes lie in the pane area and what they
// say. The rows of each pane are the program's own layout; the texts come from the pane's
// string list in the program's resources, whose line n is the text of item n (for a field,
// the text of the label shown beside it).
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

class DialogPane;

struct PaneRow {
    enum Shape : uint8_t {
        whole,      // item a across the pane (a check box, a button, a label, a text field)
        indented,   // item a, set in under the row above
        pair,       // label a (0: one of its own for field b) and field b after it
        widePair,   // the same with a short label and a wide field
        halves,     // items a and b side by side
        twoPairs,   // label a with field b, and label c with field d, side by side
        unitPair,   // label a, field b and label c after it ("Every [15] minutes"), set in
        buttons,    // buttons a to d in a row, as wide as the row allows
        tall,       // item a across the pane (or a and b side by side), `lines` text lines high
        tallLabel,  // label b (0: one of its own) above item a, then the item `lines` lines high
    };
    Shape shape = whole;
    int16_t a = 0, b = 0, c = 0, d = 0;
    int16_t lines = 1;
};

// The item number of the label the layout adds for a field without a label of its own.
constexpr int16_t kPaneLabelOffset = 100;
// The pane area's frame that the panes lie in, below a band at its top that the window's
// choice of panes takes.
constexpr IntRect kPreferencePaneFrame{0, 0, 312, 340};
constexpr int16_t kPaneChoiceBand = 38;

// The string list of a program pane's texts, and its rows (empty for a pane of another).
int16_t preferencePaneTextList(int16_t paneId);
const std::vector<PaneRow>& preferencePaneRows(int16_t paneId);

// The label shown for a field of the pane (0: the field has none).
int16_t preferencePaneFieldLabel(int16_t paneId, int16_t field);

// With the pane active (while it defines its items): places its items by its rows, adds the
// labels of fields that have none, and gives labels, check boxes and buttons their texts.
void layOutPreferencePane(int16_t paneId);
// The labels the layout added follow their fields: hidden with them, greyed with them.
void followFieldStates(int16_t paneId);
