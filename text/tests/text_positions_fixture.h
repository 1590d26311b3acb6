// The fixture of the tests of positions under points: a box at (kLeft, kTop) composed in
// DejaVu Sans through the composition job, and a layout view over it.
#pragma once

#include <string_view>

#include "document/layout_view.h"
#include "items/current_item.h"
#include "text/editing/text_positions.h"
#include "text/tests/composed_box_fixture.h"

inline constexpr double kLeft = 100, kTop = 50;

class TextPositions : public ComposedBoxFixture {
protected:
    void TearDown() override {
        view.setPort(nullptr);
        storeCurrentItem(nullptr);
        ComposedBoxFixture::TearDown();
    }
    // A box at (kLeft, kTop) composed through the job.
    void composeBox(std::u16string_view text, double width, double height = 300) {
        makeBox(text, kLeft, kTop, width, height);
        composeChain();
    }
    Fixed width(uint16_t c) const {
        FontStyleRecord r(sans, 0);
        r.size = fontSize;
        FontEntryHolder font(r);
        return font.entry() ? font.entry()->characterWidth(c) : 0;
    }
    // The pixel whose centre lies at (x, y) points from the box's corner, rounded down.
    static IntPoint pixelAt(Fixed x, Fixed y) {
        return {int16_t((points(kTop) + y) >> 16), int16_t((points(kLeft) + x) >> 16)};
    }
    TextPointHit hitAt(Fixed x, Fixed y) {
        TextPointHit hit;
        positionAtPoint(&view, box.get(), pixelAt(x, y), &hit);
        return hit;
    }
    int32_t lineStart(const LineRecord* l) const { return box->lines.textStart() + l->position; }
    int32_t lineEnd(const LineRecord* l) const { return lineStart(l) + l->length; }

    LayoutView view{0};
};

inline constexpr std::u16string_view kParagraphs = u"The quick brown fox jumps over the lazy dog.\rA second paragraph ends here";
