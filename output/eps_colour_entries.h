// The add-on entries of placed EPS pictures' colour information: a picture box's block
// read for a module (its lists as Handles the module frees through the free entry), and
// the custom-colour parsers on C texts. Window thread only.
#pragma once

#include <cstdint>

#include "output/eps_comments.h"

class ItemObject;

// The name a custom-colour parser gives back: at most 239 characters and their zero.
constexpr int32_t kEpsColourNameSize = 240;

// Slot 397: the box's block for the scan mode into out, each list word at 616 the
// reference of the list's Handle (0 for none), which the caller disposes through
// apiFreeEpsColourInfo. Error pair: 5 without out; -43 for an item that is no EPS picture
// box with a file (and none), else the scan's error; out is zeroed on failure.
int32_t readEpsColourInfo(ItemObject* item, uint16_t scanMode, EpsColourInfo* out);
// Slot 3196's request: the item (or none), the scan mode, whether the picture's PostScript
// lies inside data of the program's own (non-zero: found by the program's header text
// rather than by a DOS EPS header) and the block to fill.
struct EpsColourInfoRequest {
    ItemObject* item = nullptr;
    uint16_t scanMode = 0;
    uint16_t embedded = 0;
    EpsColourInfo* block = nullptr;
};
// Slot 3196: slot 397's read for the request (397 is it without embedded data). Error pair:
// 4 without a request, else as slot 397.
int32_t readEpsColourInfoEx(EpsColourInfoRequest* request);
// Slot 4317: disposes the block's lists (a word that names no Handle is only cleared) and
// clears their words; 0.
int32_t apiFreeEpsColourInfo(EpsColourInfo* block);
// Slots 3197 and 3198: the custom-colour text's four (three) 16-bit components and its
// name (decoded from its string form with decode) into buffers of kEpsColourNameSize
// bytes; any out may be null. False for a text that is not of that form.
bool parseCmykCustomColour(const char* text, uint16_t* cmyk, char* name, uint8_t decode);
bool parseRgbCustomColour(const char* text, uint16_t* rgb, char* name, uint8_t decode);
// Slot 4104: a Lab text (ending in "#"): errors 4 (no text, or an empty one), 5 (no
// colour out), 6 (no name out), 8 (no found out); *found false for a text of another form.
int32_t parseLabCustomColour(const char* text, uint16_t* lab, char* name, uint8_t decode, uint8_t* found);
