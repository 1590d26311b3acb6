#include "text/editing/style_shortcuts.h"

#include "document/current_document.h"
#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_stories.h"
#include "resources/resource_list.h"
#include "text/composition/recomposition_queue.h"
#include "text/editing/text_selection.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "toolbox/interface_requests.h"
#include "undo/box_contents.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint32_t kKeyPress = 0x100, kSystemKeyPress = 0x104;
// The undo kind of a style sheet applied to text.
constexpr int16_t kStyleSheetUndoKind = 6;
// The interface update asked for after a shortcut applied a style.
constexpr int32_t kStyleUiUpdate = 2;
// The style records keep their modifiers in the style dialogs' form (the low byte of
// the modifier word: 1 Shift, 2 Control, 4 Alt) and the learned scan code in the high byte.
constexpr uint8_t kRecordShift = 0x1, kRecordControl = 0x2, kRecordAlt = 0x4;
constexpr uint16_t kKeyShift = 0x04, kKeyControl = 0x08, kKeyAlt = 0x20;

uint8_t scanCodeOf(const StyleShortcutKey& key) { return static_cast<uint8_t>(key.parameter >> 16); }

uint16_t keyModifiersOfRecord(int16_t word) {
    const auto bits = static_cast<uint8_t>(word);
    return static_cast<uint16_t>((bits & kRecordShift ? kKeyShift : 0) | (bits & kRecordControl ? kKeyControl : 0) |
                                 (bits & kRecordAlt ? kKeyAlt : 0));
}
uint8_t recordScanCode(int16_t word) { return static_cast<uint8_t>(static_cast<uint16_t>(word) >> 8); }

// The dialogs record a letter as typed; the key names it by its capital.
bool sameKey(int16_t recorded, int32_t virtualKey) {
    const int32_t k = recorded >= 'a' && recorded <= 'z' ? recorded - 'a' + 'A' : recorded;
    return k != 0 && k == virtualKey;
}

// The style whose shortcut matches the key (by virtual key or, when the key has one, by
// scan code, with the same modifiers); null for none.
template <typename Resource, typename List>
Resource* matchingStyle(const StyleShortcutKey& key, List& list) {
    const uint8_t scan = scanCodeOf(key);
    const uint16_t modifiers = key.modifiers & kShortcutModifierMask;
    for (int32_t i = 0; i < list.count(); ++i) {
        auto* entry = static_cast<Resource*>(list.resourceAtIndex(i));
        if (!entry) continue;
        const StyleSheetHeader& h = entry->record.header;
        const bool scanMatch = scan != 0 && recordScanCode(h.keyEquivalentModifiers) == scan;
        if ((sameKey(h.keyEquivalentChar, key.virtualKey) || scanMatch) &&
            keyModifiersOfRecord(h.keyEquivalentModifiers) == modifiers)
            return entry;
    }
    return nullptr;
}

// The header with the key's scan code learned.
template <typename Record>
Record withScanCode(const Record& record, uint8_t scan) {
    Record copy = record;
    const auto word = static_cast<uint16_t>(copy.header.keyEquivalentModifiers);
    copy.header.keyEquivalentModifiers = static_cast<int16_t>((word & 0xFF) | (uint16_t{scan} << 8));
    return copy;
}

// The refresh after a style went onto the selection.
void refreshAfterStyle() {
    if (ItemObject* item = currentItem(); item && item->kind == kItemTextBox)
        if (Story* story = storyOfTextBox(static_cast<const ItemObject*>(item))) refreshSelectionAttributes(story->ref());
    flushPendingRecomposition(1);
    toggleSelectionHighlight(StoryRef());
    // The style menus and palettes show the selection's new styles.
    RequestUiUpdate(kStyleUiUpdate);
}

}  // namespace

bool applyStyleSheetChecked(int32_t styleId, bool paragraph) {
    if (!paragraph) return applyAttributeToCurrentStory(kCharacterStyleId, styleId, kStyleSheetUndoKind);
    ItemObject* item = currentDocument() && pendingTool == kContentTool ? currentItem() : nullptr;
    Story* story = item && item->kind == kItemTextBox ? storyOfTextBox(static_cast<const ItemObject*>(item)) : nullptr;
    if (!story) return false;
    beginUndoAction(kStyleSheetUndoKind, 0);
    const bool applied = story->applyParagraphStyleWithUndo(styleId);
    endUndoAction();
    return applied;
}

namespace {

// The shortcut rules of both lists; store keeps a style's learned scan code.
template <typename Resource, typename List, typename Store>
bool applyStyleShortcut(const StyleShortcutKey& key, List& list, bool paragraph, Store store) {
    Resource* style = matchingStyle<Resource>(key, list);
    if (!style) return false;
    const uint8_t scan = scanCodeOf(key);
    const uint8_t learned = recordScanCode(style->record.header.keyEquivalentModifiers);
    if (key.message != kKeyPress && key.message != kSystemKeyPress) return learned == scan;
    if (!sameKey(style->record.header.keyEquivalentChar, key.virtualKey)) return false;
    if (learned != scan) store(*style, withScanCode(style->record, scan));
    if (!applyStyleSheetChecked(style->id, paragraph)) return false;
    refreshAfterStyle();
    return true;
}

}  // namespace

bool applyParagraphStyleShortcut(const StyleShortcutKey& key, ParagraphStyleList& list) {
    return applyStyleShortcut<ParagraphStyleResource>(
        key, list, true, [&](ParagraphStyleResource& style, const ParagraphStyleRecord& data) {
            list.storeParagraphStyle(style, data, 1);
        });
}

bool applyCharacterStyleShortcut(const StyleShortcutKey& key, CharacterStyleList& list) {
    // Stored as the list stores every character style: a next style of -1 names the style.
    return applyStyleShortcut<CharacterStyleResource>(
        key, list, false, [&](CharacterStyleResource& style, const CharacterStyleRecord& data) {
            list.storeCharacterStyle(style, data, 1);
        });
}
