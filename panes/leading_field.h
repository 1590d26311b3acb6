// The leading of the selection in the current text box as the palette's text panes show,
// check, step and apply it: an absolute leading (0 is automatic, shown as "Auto") or one
// relative to the size (typed with a sign), from -1080 to 1080 points. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/types.h"

class ItemObject;

constexpr Fixed kLeadingLimit = 1080 << 16;
// Message 26: a leading outside its limits, shown at the field.
constexpr int32_t kLeadingRangeMessage = 26;

// The text a leading shows: "Auto" for 0, a sign before a relative one, blank when mixed.
std::string leadingText(int32_t leading, int32_t relative);
// Reads the leading typed into the current pane's field: blank (no text, or the text the
// selection shows) and an unreadable or out-of-range text give 0x80000000; false only for
// the last, a text that is no leading. A relative leading must lie in -1080 to 1080 points,
// an absolute one in 0 to 1080.
bool parseLeadingField(ItemObject* box, int16_t item, Fixed* value, bool* relative);
// Shows the selection's leading in the field.
void showSelectionLeading(ItemObject* box, int16_t item);
// The field is left: 1 when its text is a leading or none, else 2 with message 26 at the
// field (with the limits as its parameters).
int32_t checkLeadingField(int16_t dialogId, int16_t item);
// Applies the typed leading to the selection as one undo step (kind 7); a text that is no
// leading changes nothing and shows the message.
void applyLeadingField(int16_t dialogId, int16_t item, ItemObject* box);
// A step button press (kHitClick) or hold (4): the selection's leading one point up or
// down (a tenth with Alt held), automatic leading stepping from 120 % of the size; at most
// once every 12 ticks. Answers 1 for a press, else 0.
int32_t stepSelectionLeading(int32_t kind, intptr_t point, int16_t item, bool up);
