// The text box pane of the item palette (dialog 504, holder 3 of layout 2): on top of the
// text attribute pane base, the leading field with its step buttons, the paragraph
// alignment radios and the box's two flip buttons, applied to the current text box and
// the selection of its story with undo. Window thread only.
#pragma once

#include <cstdint>

#include "panes/text_attribute_pane.h"

constexpr int16_t kTextBoxPaneDialogId = 504;
enum : int16_t {
    kTextBoxLeading = 1,
    kTextBoxLeadingUp = 2,
    kTextBoxLeadingDown = 4,
    kTextBoxLeadingLabel = 25,
    kTextBoxAlignFirst = 33,
    kTextBoxAlignLast = 37,
    kTextBoxFlipHorizontal = 38,
    kTextBoxFlipVertical = 39,
};
// The label menus' interface strings: item 25's and item 26's.
enum : int32_t { kTextBoxLeadingLabelString = 350, kTextBoxSecondLabelString = 377 };

class TextBoxPane final : public TextAttributePane {
public:
    TextBoxPane() : TextAttributePane(kTextBoxPaneDialogId) {}
    ~TextBoxPane() override;
    TextBoxPane(const TextBoxPane&) = delete;
    TextBoxPane& operator=(const TextBoxPane&) = delete;

    // The one-entry label menus of items 25 and 26, made at set-up (0 until then).
    HMENU leadingMenu = 0, secondMenu = 0;

protected:
    void defineItems() override;
    void setUp() override;
    void afterEdit(int16_t item) override;
    void refreshMore(int16_t code, int16_t force) override;
    int32_t itemHit(int32_t subCode, intptr_t value, int16_t item) override;

private:
    void showFlipButtons(ItemObject* box);
};
