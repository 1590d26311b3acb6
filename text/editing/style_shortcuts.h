// The keyboard shortcuts of style sheets: a key pressed while text is edited is looked up
// in the paragraph or character style list, and the style it names is applied to the
// current story's selection. A style remembers the scan code of its key the first time
// the key is pressed, so that it can tell a key release of its shortcut. Window thread only.
#pragma once

#include <cstdint>

class CharacterStyleList;
class ParagraphStyleList;

// The window-system message of a key (its number, virtual key and parameter word, whose
// bits 16 to 23 are the scan code) and the program's modifier bits (Shift 0x04, Control
// 0x08, Alt 0x20).
struct StyleShortcutKey {
    uint32_t message = 0;
    int32_t virtualKey = 0;
    uint32_t parameter = 0;
    uint16_t modifiers = 0;
};
// The modifier bits a shortcut compares.
constexpr uint16_t kShortcutModifierMask = 0x2C;

// The style's shortcut is the key: a press answers whether its style was applied to the
// current story's selection (a press that matches only by scan code applies nothing);
// another message (a release) answers whether the scan codes agree. False when no style
// of the list has the key.
bool applyParagraphStyleShortcut(const StyleShortcutKey& key, ParagraphStyleList& list);
bool applyCharacterStyleShortcut(const StyleShortcutKey& key, CharacterStyleList& list);
// Applies the paragraph style (paragraph set) or the character style to the current
// story's selection as one undo step; true when it was applied.
bool applyStyleSheetChecked(int32_t styleId, bool paragraph);
