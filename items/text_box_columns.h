// The column layout of a text box: its text area, the number of columns, the width of one
// column, the gutter and the step from one column's left edge to the next. A layout is
// made on the stack, pointed at a box, asked and dropped; it caches the text area for the
// item it was set to and never changes the item. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "toolbox/types.h"

class ItemObject;

// The rectangle inside a text box's outline and insets, before its transform (flag 1: the
// inner rectangle; the only one asked for). Other items answer their bounds.
void ItemGetBounds2(const ItemObject* item, int32_t flag, FixedRect* out);
// The angle (text-box field 23, degrees) and skew (field 24) that turn a box's text against
// the box: none on a text path (shape codes 1 to 4, whose glyphs follow the path), and
// neither one the box's text-box property record exempts (bits 3 and 4 of its word 3).
// False when nothing turns the text.
bool textTurnOfBox(const ItemObject* item, Fixed* angle, Fixed* skew);
// The matrix that turns a box's text against the box: skew by textTurnOfBox's skew, then
// rotation by its angle, both about the centre of the text area. The identity for anything
// but a text box whose text is turned.
void ItemGetTextMatrix(const ItemObject* item, FixedMatrix* out);
// Where a box's composed text lands on the page: its text matrix, then the item's own
// transform. The drawing of its lines, the highlight, the caret and the hit tests all place
// the text through it.
void textOnPageMatrix(const ItemObject* item, FixedMatrix* out);

class ColumnLayoutBase {
public:
    virtual ~ColumnLayoutBase() = default;
    virtual int32_t columnCount() = 0;
    virtual Fixed columnWidth() = 0;
};

class ColumnLayout : public ColumnLayoutBase {
public:
    ColumnLayout() = default;
    explicit ColumnLayout(const ItemObject* item) : item_(item) {}

    // Points the layout at another item and forgets the cached area.
    void setItem(const ItemObject* item) {
        item_ = item;
        computed_ = 0;
    }
    // 1 for line shapes (codes 1 to 4), else the box's column count field.
    int32_t columnCount() override;
    // (area width - (columns - 1) x gutter) / columns, rounded toward zero.
    Fixed columnWidth() override;
    // columnWidth() + gutter: column c starts at textArea.left + c x pitch.
    Fixed columnPitch();
    Fixed gutter() const;
    FixedRect* textArea(FixedRect* out);
    const ItemObject* item() const { return item_; }

private:
    void computeTextArea();

    const ItemObject* item_ = nullptr;
    FixedRect textArea_{};
    uint8_t computed_ = 0;
};
