// The program's font menu for a dialog item: the fonts the font service offers, one row
// each in the service's order, the font number of every row kept, and the font last shown.
// The character pane's font list and the font rule dialog's replacement field use it.
#pragma once

#include <cstdint>
#include <vector>

class FontMenu {
public:
    explicit FontMenu(int32_t helpText = 0) : helpText_(helpText) {}

    // Fills the list (or the choices of a text field) of the current dialog with the fonts'
    // names; none without a font service.
    void fill(int16_t item);
    // The font of a row, -1 for a row the menu lacks.
    int32_t fontOfRow(int32_t row) const;
    // The row of a font, -1 for a font the menu lacks.
    int32_t rowOfFont(int32_t font) const;
    // Selects the font's row in the list (none for a mixed or unknown font) and keeps it.
    void show(int16_t item, int32_t font);
    int32_t shownFont() const { return shown_; }
    int32_t helpText() const { return helpText_; }
    int32_t rowCount() const { return int32_t(fonts_.size()); }

private:
    std::vector<int16_t> fonts_;
    int32_t shown_ = -1;
    int32_t helpText_;
};
