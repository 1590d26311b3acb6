/*
 * Fills a dialog list from the font service and keeps fonts_ parallel to it, so that row indexes
 * and font numbers convert both ways.
 */
#include "fonts/ui/font_menu.h"

#include "fonts/font_service.h"
#include "resources/style_text_services.h"
#include "toolbox/ui/dialog_manager.h"

void FontMenu::fill(int16_t item) {
    DlgListClear(item);
    fonts_.clear();
    if (!fontServiceExists()) return;
    int32_t enumeration = fontService().beginFontEnumeration();
    int16_t font = 0;
    // The guard ends the loop after 32768 fonts even if the service never reports an end.
    for (int guard = 0; fontService().nextFont(&enumeration, &font) == 0 && guard < 1 << 15; ++guard) {
        int32_t row = -1;
        if (!DlgListAddRow(item, kDlgRowEnd, &row)) break;
        DlgListSetRowText(item, row, fontNameOfNumber(font));
        // Pushed only once its row exists, so a refused row leaves both lengths equal.
        fonts_.push_back(font);
    }
    fontService().endFontEnumeration(enumeration);
}

int32_t FontMenu::fontOfRow(int32_t row) const {
    return row >= 0 && row < int32_t(fonts_.size()) ? fonts_[size_t(row)] : -1;
}

int32_t FontMenu::rowOfFont(int32_t font) const {
    for (size_t r = 0; r < fonts_.size(); ++r)
        if (fonts_[r] == font) return int32_t(r);
    return -1;
}

void FontMenu::show(int16_t item, int32_t font) {
    shown_ = font;
    DlgListSelectRow(item, rowOfFont(font));
}
