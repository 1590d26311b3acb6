#include "items/text_box_columns.h"

#include <algorithm>

#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_queries.h"
#include "items/item_runaround.h"
#include "items/text_box_item.h"

void ItemGetBounds2(const ItemObject* item, int32_t /*flag*/, FixedRect* out) { ItemGetTextArea(item, out); }

bool textTurnOfBox(const ItemObject* item, Fixed* angle, Fixed* skew) {
    *angle = 0, *skew = 0;
    const auto* box = dynamic_cast<const TextBoxItem*>(item);
    if (!box) return false;
    const uint16_t code = box->shapeCode & kShapeSelectorMask;
    if (code >= 1 && code <= 4) return false;
    const int16_t index = static_cast<int16_t>(textBoxPropertyIndex(box));
    if (!textBoxPropertyWord3Bit3(index)) *angle = box->textAngle;
    if (!textBoxPropertyWord3Bit4(index)) *skew = box->field24Value;
    return *angle != 0 || *skew != 0;
}

void ItemGetTextMatrix(const ItemObject* item, FixedMatrix* out) {
    identityMatrix(out);
    Fixed angle, skew;
    if (!textTurnOfBox(item, &angle, &skew)) return;
    FixedRect area;
    ItemGetTextArea(item, &area);
    if (area.top > area.bottom) area = {0, 0, 0, 0};
    const Fixed cv = area.top / 2 + area.bottom / 2, ch = area.left / 2 + area.right / 2;
    FixedMatrix toOrigin, step, back;
    translationMatrix(-ch, -cv, &toOrigin);
    translationMatrix(ch, cv, &back);
    if (skew) {
        skewMatrix(skew, 0, &step);
        concatMatrices(&toOrigin, &step, &toOrigin);
    }
    rotationMatrix(angle, &step);
    concatMatrices(&toOrigin, &step, out);
    concatMatrices(out, &back, out);
}

void textOnPageMatrix(const ItemObject* item, FixedMatrix* out) {
    FixedMatrix text, transform;
    ItemGetTextMatrix(item, &text);
    ItemGetTransform(item, &transform);
    concatMatrices(&text, &transform, out);
    out->kind = classifyMatrix(*out);
}

int32_t ColumnLayout::columnCount() {
    if (!item_) return 1;
    const uint16_t code = item_->shapeCode & kShapeSelectorMask;
    if (code >= 1 && code <= 4) return 1;
    return textBoxField22(item_);
}

Fixed ColumnLayout::gutter() const { return textBoxField21(item_); }

void ColumnLayout::computeTextArea() {
    ItemGetBounds2(item_, 1, &textArea_);
    computed_ = 1;
    // A text path's area is final; the box's property record can keep either setting from
    // turning the text area, as it keeps it from turning the text.
    Fixed angle, skew;
    if (!textTurnOfBox(item_, &angle, &skew)) return;
    // The lines are composed and drawn in the box's own frame, so only the text's own angle
    // and skew widen the area; the box's turn applies to the drawing after.
    FixedMatrix m;
    ItemGetTextMatrix(item_, &m);
    transformRectBounds(&textArea_, textArea_, m);
}

Fixed ColumnLayout::columnWidth() {
    const int32_t n = columnCount();
    if (!computed_) computeTextArea();
    // An empty text area (a box with no room inside its insets) has no column width.
    if (textArea_.left > textArea_.right) return 0;
    // Integer arithmetic on the 16.16 values, as the composer measures them.
    const int64_t w = int64_t(textArea_.right) - textArea_.left - int64_t(n - 1) * gutter();
    const int64_t width = n > 0 ? w / n : w;
    return Fixed(std::clamp<int64_t>(width, kFixedMin, kFixedMax));
}

// A damaged box's width and gutter can sum past the 16.16 range: the pitch stops at its ends.
Fixed ColumnLayout::columnPitch() {
    return Fixed(std::clamp<int64_t>(int64_t(columnWidth()) + gutter(), kFixedMin, kFixedMax));
}

FixedRect* ColumnLayout::textArea(FixedRect* out) {
    if (!computed_) computeTextArea();
    *out = textArea_;
    return out;
}
