// The numeric field of the text panes, read from the current dialog into the story of a
// text box. Window thread only.
#pragma once

#include <cstdint>

class ItemObject;

// The numeric-field handler: answers false, with the field selected again, when its text
// is no number from -1,080 to 1,080 points.
bool setAttributesFromField(int16_t fieldItem, ItemObject* item, bool selectFlag);
