// The text-to-box command: the characters selected in one line of a text box become the
// outlines of their glyphs, and a new picture box takes them as its shape, standalone one
// line below the text or anchored in the text in place of the characters. Modules may
// supply outlines the program cannot make (hook 796). Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
class TextBoxItem;

// Messages and the alert of the command.
enum : int32_t {
    kMessageEffectsLost = 24,        // in alert 513: the effects will be lost (continue, cancel)
    kMessageSelectionSpansLines = 153,
    kMessageNothingToConvert = 157,  // also: the result does not fit on the page
    kMessageNoOutline = 158,
    kMessageAnchoredNotPossible = 307,
    kAlertEffectsLost = 513,
};
constexpr int16_t kAlertEffectsLostCancel = 2;

constexpr int16_t kHookCharacterOutline = 796;
// Hook 796: a module that supplies the outline stores a new shape and leaves the answer 0.
#define CHARACTER_OUTLINE_HOOK_FIELDS(FIELD) \
    FIELD(hook, 0, int32_t, swap)            \
    FIELD(zero4, 4, int32_t, swap)           \
    FIELD(attributes, 8, uint32_t, swap)     \
    FIELD(glyph, 12, uint16_t, swap)         \
    FIELD(answer, 14, int16_t, swap)         \
    FIELD(shape, 16, Handle, swap)           \
    FIELD(zero20, 20, int32_t, swap)
GALLEY_RECORD(CharacterOutlineHookBlock, 24, CHARACTER_OUTLINE_HOOK_FIELDS)

// Codes a module's answer stops the command with.
enum : int16_t { kOutlineStopNothing = 1, kOutlineStopNoOutline = -9 };

struct TextToBoxRequest {
    TextBoxItem* box;
    int32_t spare;
    uint8_t anchored;
    // The page the result must lie on; null takes the page of the box's spread under the
    // box's left edge.
    const FixedRect* page = nullptr;
};

// Runs the command; answers the new box, null when nothing was made (the reason shown).
ItemObject* textToBox(const TextToBoxRequest& request);

// The rectangle of the page of the box's spread that its left edge lies on (its layout's
// page size); false when the box lies on no spread or page.
bool pageRectOfItem(const ItemObject* item, FixedRect* out);
