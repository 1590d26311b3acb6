// The character pane of the item palette (dialog 610, layout 10): on top of the text
// attribute pane base, the kerning or tracking field and its step buttons, the horizontal
// or vertical scale, the on/off text flag and the font list, all applied to the selection
// of the current text box with undo. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "fonts/ui/font_menu.h"
#include "panes/text_attribute_pane.h"

constexpr int16_t kCharacterPaneDialogId = 610;
constexpr int16_t kCharacterPaneHook = 838;
enum : int16_t {
    kCharacterKernField = 1,
    kCharacterKernUp = 2,
    kCharacterKernDown = 4,
    kFontLabelA = 25,
    kFontLabelB = 26,
    kScaleLabelB = 35,
    kScaleLabelA = 36,
    kScaleHorizontalRadio = 33,
    kScaleVerticalRadio = 34,
    kScaleField = 37,
    kTextFlagCheck = 38,
    kFontListLabel = 39,
    kFontList = 40,
};
// Item 11 stays the base's plain button: the kerning field is labelled by the base's item 26.
// The labels' interface strings: items 36 and 35 name the horizontal and the vertical scale
// beside their radios, item 25 the font; item 26 keeps its string too, though the base
// shows the kerning or tracking name there as the selection changes.
enum : int32_t { kScaleLabelAString = 375, kScaleLabelBString = 376, kFontLabelBString = 377, kFontLabelAString = 378 };
// The scale field's range: 25 % to 400 %.
constexpr Fixed kSmallestScale = 0x4000, kLargestScale = 0x40000;

class CharacterPane final : public TextAttributePane {
public:
    CharacterPane() : TextAttributePane(kCharacterPaneDialogId) {}
    ~CharacterPane() override;
    CharacterPane(const CharacterPane&) = delete;
    CharacterPane& operator=(const CharacterPane&) = delete;

    // The one-entry label menus of items 36, 35, 25 and 26, made at set-up: each holds its
    // interface string with the string's id as data (0 until set-up).
    HMENU scaleMenuA = 0, scaleMenuB = 0, fontMenuA = 0, fontMenuB = 0;

    // The font list's menu: the font of each row, and the font shown.
    FontMenu fontMenu;

protected:
    void defineItems() override;
    void setUp() override;
    void afterEdit(int16_t item) override;
    void refreshMore(int16_t code, int16_t force) override;
    int32_t itemHit(int32_t subCode, intptr_t value, int16_t item) override;
    void extraStyleState(ItemObject* item) override;
    int32_t hookNumber(intptr_t) override { return kCharacterPaneHook; }

private:
    void makeLabelMenus();
    void showValues();
    void applyScale(Fixed scale, bool vertical);
    int32_t stepButton(int32_t subCode, intptr_t point, int16_t item);
};
