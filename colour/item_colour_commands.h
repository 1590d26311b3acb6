// The commands through which the Colours palette and add-on modules change the colour
// values of a page item's frame, contents, background (with its blend) and picture
// background, each recorded for undo and announced with the colour redraw; and the
// add-on entry that dispatches a command record to them. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;

// The answer of a command or target outside the known ones.
constexpr int32_t kColourCommandRefused = -50;
// A picture whose file is missing or modified refuses colour changes.
constexpr int32_t kPictureRefusesColour = -1;
// The message shown then: entry 327 of string list 502.
constexpr int16_t kPictureMessageList = 502;
constexpr int16_t kPictureMessageIndex = 327;

// Commands of the record (1, 2 and 5 are also the attribute of a value).
enum : int32_t {
    kColourCommandColour = 1,
    kColourCommandShade = 2,
    kColourCommandBlendStyle = 3,
    kColourCommandBlendAngle = 4,
    kColourCommandSecondShade = 5,
};

// The record add-on modules pass to entry 2866.
#define ITEM_COLOUR_COMMAND_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[3], swap)  \
    FIELD(command, 12, int32_t, swap)      \
    FIELD(target, 16, int32_t, swap)       \
    FIELD(layer, 20, int32_t, swap)        \
    FIELD(value, 24, int32_t, swap)
GALLEY_RECORD(ItemColourCommand, 28, ITEM_COLOUR_COMMAND_FIELDS)

// Entries 2861 to 2866 of the callback table; a null item is refused (-50).
int32_t setFrameColourValue(ItemObject* item, int32_t value, int32_t attribute);
// The same for the colour that paints the gaps of a frame's dash or stripe style (the
// frame's second colour set).
int32_t setFrameGapColourValue(ItemObject* item, int32_t value, int32_t attribute);
int32_t setContentsColourValue(ItemObject* item, int32_t value, int32_t attribute);
int32_t setBackgroundColourValue(ItemObject* item, int32_t layer, int32_t value, int32_t attribute);
int32_t setBlendAngle(ItemObject* item, Fixed angle);
// The value's low 16 bits are the style (0 no blend, -1 leave the blend as it is).
int32_t setBlendStyle(ItemObject* item, int32_t style);
// Null item or record: -50.
int32_t applyItemColour(ItemObject* item, const ItemColourCommand* command);
int32_t setPictureBackgroundColourValue(ItemObject* item, int32_t attribute, int32_t value);

// Shows the message of a picture that refuses a colour change.
void showPictureRefusesColour();
