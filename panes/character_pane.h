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
    kScaleHorizontalRadio = 33,
    kScaleVerticalRadio = 34,
    kScaleField = 37,
    kTextFlagCheck = 38,
    kFontListLabel = 39,
    kFontList = 40,
};
// Item 11 stays the base's plain button: the kerning field is labelled by the base's item 26.
// The scale field's range: 25 % to 400 %.
constexpr Fixed kSmallestScale = 0x4000, kLargestScale = 0x40000;

class CharacterPane final : public TextAttributePane {
public:
    CharacterPane() : TextAttributePane(kCharacterPaneDialogId) {}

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
    void showValues();
    void applyScale(Fixed scale, bool vertical);
    int32_t stepButton(int32_t subCode, intptr_t point, int16_t item);
};
