#include "panes/palette_layouts.h"

#include <initializer_list>
#include <memory>

#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "panes/colour_pane.h"
#include "panes/contour_pane.h"
#include "panes/box_option_panes.h"
#include "panes/character_pane.h"
#include "panes/frame_pane.h"
#include "panes/geometry_pane.h"
#include "panes/item_export_pane.h"
#include "panes/item_pane.h"
#include "panes/item_property_pane.h"
#include "panes/line_point_pane.h"
#include "panes/line_style_pane.h"
#include "panes/paragraph_pane.h"
#include "panes/picture_panes.h"
#include "panes/shape_point_pane.h"
#include "panes/spacing_pane.h"
#include "panes/tabs_pane.h"
#include "panes/text_box_pane.h"
#include "panes/text_inset_pane.h"
#include "toolbox/api_error.h"
#include "undo/box_contents.h"

namespace {

// The low five bits of the shape byte say the shape; 1 and 2 are straight lines.
constexpr uint16_t kShapeKindBits = 0x1F;
enum : int16_t { kHolder1 = 1, kHolder2 = 2, kHolder3 = 3, kHolder4 = 4 };

// The sub-panes of a holder, in order.
using PaneMaker = ItemPropertySubPane* (*)();
template <class Pane>
ItemPropertySubPane* make() {
    return new Pane;
}
struct HolderPanes {
    int16_t holder;
    std::initializer_list<PaneMaker> panes;
};

// Adds each sub-pane to its holder; a failed addition stops with lastErrorCode (the panes
// added so far stay with the dialog).
int32_t addSubPanes(std::initializer_list<HolderPanes> holders) {
    for (const HolderPanes& h : holders)
        for (PaneMaker m : h.panes)
            if (DlgAddPane(h.holder, m()) != 0) return lastErrorCode();
    return 0;
}

void showSubPane(int16_t holder, int16_t index) {
    if (DlgGetPane(holder) != index) DlgSetPane(holder, index);
}

// Stretches holder `wide` from the left edge of `from` to the right edge of `to`, hiding
// the other holders in between.
void stretchHolder(int16_t wide, int16_t from, int16_t to) {
    IntRect left{}, right{}, r{};
    if (!DlgGetItemRect(from, &left) || !DlgGetItemRect(to, &right) || !DlgGetItemRect(wide, &r)) return;
    r.left = left.left;
    r.right = right.right;
    for (int16_t h = from; h <= to; ++h)
        if (h != wide) DlgShowItem(h, false);
    DlgSetItemRect(wide, r);
}

// Tools that draw lines show the line point pane in the group layout.
bool isLineCreationTool(int16_t tool) { return tool == 26 || tool == 27 || tool == 50 || tool == 52 || tool == 53; }

// Holder 2 of the group layout: the colour pane for the item tools with the current or
// default item, else its empty pane.
int16_t groupColourSubPane(int16_t code) {
    return isItemTool(pendingTool) && (code == kRefreshCurrentItem || code == kRefreshDefaultItem) ? 0 : 1;
}

// Holder 1 for a straight line: the line point pane, or for one in a constrained group
// the empty pane; the geometry pane for other shapes.
int16_t geometryHolderSubPane(const ItemObject* item) {
    const uint16_t shape = item->shapeCode & kShapeKindBits;
    if (shape != 1 && shape != 2) return kGeometrySubPane;
    return isInConstrainedGroup(item) ? kEmptyOfThreeSubPane : kLinePointSubPane;
}

// What every layout shares: its set-up, the creation answer and the default pane of the
// holders it names; the rest goes to ItemPropertyPane.
class PaletteLayout : public ItemPropertyPane {
public:
    int32_t handleEvent(DialogEvent& event) override {
        if (event.code != kDlgEventClose || passesClose_)
            if (const int32_t handled = ItemPropertyPane::handleEvent(event)) return handled;
        switch (event.code) {
        case kDlgEventSetUp: {
            if (const int32_t failed = setUp()) return failed;
            arrange();
            return 1;
        }
        case kDlgEventBeforeSetUp:
            return 1;
        default:
            return layoutEvent(event);
        }
    }

protected:
    explicit PaletteLayout(bool passesClose = false) : passesClose_(passesClose) {}
    virtual int32_t setUp() = 0;
    // The holders' first arrangement.
    virtual void arrange() = 0;
    virtual int32_t layoutEvent(DialogEvent&) { return 0; }
    static void showPaneZero(std::initializer_list<int16_t> holders) {
        for (int16_t h : holders) showSubPane(h, 0);
    }

private:
    bool passesClose_;
};

// Index 1: groups and other items.
class GroupLayout final : public PaletteLayout {
    int32_t setUp() override {
        return addSubPanes({{kHolder1, {make<GeometryPane>, make<LinePointPane>}},
                            {kHolder2, {make<ColourPane>, make<EmptySubPane>}},
                            {kHolder3, {make<EmptySubPane>}},
                            {kHolder4, {make<EmptySubPane>}}});
    }
    void arrange() override { showPaneZero({kHolder1, kHolder2, kHolder3}); }
    void refresh(int16_t code, int16_t flags) override {
        const int16_t lineTool = isLineCreationTool(pendingTool) ? 1 : 0;
        const int16_t folded = foldRefreshCode(code);
        if (DlgGetPane(kHolder1) == lineTool) {
            showSubPane(kHolder2, groupColourSubPane(folded));
            return ItemPropertyPane::refresh(code, flags);
        }
        showSubPane(kHolder1, lineTool);
        const ItemObject* item = currentItem();
        if (item && item->kind == kItemGroup && (item->groupFlags & 1)) {
            showSubPane(kHolder2, groupColourSubPane(folded));
            return ItemPropertyPane::refresh(code, flags);
        }
        showSubPane(kHolder2, 1);
        ItemPropertyPane::refresh(kRefreshNothing, flags);
    }
};

// Index 3: lines.
class LineLayout final : public PaletteLayout {
    int32_t setUp() override {
        return addSubPanes({{kHolder1, {make<GeometryPane>, make<LinePointPane>, make<EmptySubPane>}},
                            {kHolder2, {make<ColourPane>}},
                            {kHolder3, {make<LineStylePane>, make<EmptySubPane>}},
                            {kHolder4, {make<EmptySubPane>}}});
    }
    void arrange() override { showPaneZero({kHolder2, kHolder3, kHolder4}); }
    void refresh(int16_t code, int16_t flags) override {
        if (const ItemObject* item = currentItem()) {
            if (foldRefreshCode(code) == kRefreshDefaultItem && isInConstrainedGroup(item)) {
                showSubPane(kHolder1, 0);
                showSubPane(kHolder3, 1);
            } else {
                showSubPane(kHolder3, 0);
                showSubPane(kHolder1, geometryHolderSubPane(item));
            }
        }
        ItemPropertyPane::refresh(code, flags);
    }
};

// Index 4: picture boxes.
class PictureLayout final : public PaletteLayout {
    int32_t setUp() override {
        return addSubPanes({{kHolder1, {make<GeometryPane>}},
                            {kHolder4, {make<PictureMaskPane>}},
                            {kHolder3, {make<PicturePane>}},
                            {kHolder2, {make<ColourPane>}}});
    }
    void arrange() override { showPaneZero({kHolder1, kHolder2, kHolder3, kHolder4}); }
};

// Index 5: shape points, with the picture mask pane for a picture box.
class ShapePointLayout final : public PaletteLayout {
    int32_t setUp() override {
        return addSubPanes({{kHolder1, {make<GeometryPane>}},
                            {kHolder4, {make<PictureMaskPane>, make<EmptySubPane>}},
                            {kHolder3, {make<ShapePointPane>}},
                            {kHolder2, {make<ColourPane>}}});
    }
    void arrange() override { showPaneZero({kHolder1, kHolder3, kHolder2}); }
    void refresh(int16_t code, int16_t flags) override {
        const ItemObject* item = currentItem();
        showSubPane(kHolder4, item && item->kind == kItemPictureBox ? 0 : 1);
        ItemPropertyPane::refresh(code, flags);
    }
};

// Indexes 6, 7 and 10: one sub-pane in holder 3 stretched over all four; 8 and 9 the
// contour pane in holder 1 stretched to the right edge of holder 4.
class WideLayout final : public PaletteLayout {
public:
    explicit WideLayout(PaneMaker pane, int16_t holder = kHolder3) : pane_(pane), holder_(holder) {}

private:
    int32_t setUp() override { return addSubPanes({{holder_, {pane_}}}); }
    void arrange() override {
        stretchHolder(holder_, kHolder1, kHolder4);
        showPaneZero({holder_});
    }
    PaneMaker pane_;
    int16_t holder_;
};

// Indexes 11 and 14: the paragraph and tabs tabs, holder 1 stretched over all four. The
// pane shown hears once of the pointer leaving per entry.
class RulerPaneLayout final : public PaletteLayout {
public:
    explicit RulerPaneLayout(PaneMaker pane) : pane_(pane) {}
    uint8_t pointerInside = 0;

private:
    PaneMaker pane_;
    int32_t setUp() override { return addSubPanes({{kHolder1, {pane_}}}); }
    void arrange() override {
        stretchHolder(kHolder1, kHolder1, kHolder4);
        showPaneZero({kHolder1});
    }
    int32_t layoutEvent(DialogEvent& event) override {
        if (event.code == kDlgEventPaneShown) {
            pointerInside = 1;
            return 1;
        }
        if (event.code == kDlgEventPaneHidden) {
            if (pointerInside) {
                const int32_t index = DlgGetPane(kHolder1);
                if (DialogPane* pane = index < 0 ? nullptr : DlgGetPaneAt(kHolder1, index)) {
                    DlgPaneScope scope(pane);
                    DialogEvent left;
                    left.code = kDlgEventPaneHidden;
                    pane->handleEvent(left);
                }
            }
            pointerInside = 0;
            return 1;
        }
        return 0;
    }
};

// Index 2: text boxes. Holder 3 (the text box pane, the empty pane and the line style
// pane) stretched to the right edge of the hidden holder 4.
class TextBoxLayout final : public PaletteLayout {
    int32_t setUp() override {
        return addSubPanes({{kHolder1, {make<GeometryPane>, make<LinePointPane>}},
                            {kHolder2, {make<ColourPane>}},
                            {kHolder3, {make<TextBoxPane>, make<EmptySubPane>, make<LineStylePane>}}});
    }
    void arrange() override {
        stretchHolder(kHolder3, kHolder3, kHolder4);
        showSubPane(kHolder2, 0);
        showSubPane(kHolder3, 1);
    }
    void refresh(int16_t code, int16_t flags) override {
        if (const ItemObject* item = currentItem()) {
            const uint16_t shape = item->shapeCode & kShapeKindBits;
            if (foldRefreshCode(code) == kRefreshDefaultItem && isInConstrainedGroup(item)) {
                showSubPane(kHolder1, 0);
                showSubPane(kHolder3, 1);
            } else {
                showSubPane(kHolder1, shape == 1 || shape == 2 ? 1 : 0);
                const bool textTool = pendingTool == 1 && item->kind == kItemTextBox;
                showSubPane(kHolder3, textTool ? 0 : shape >= 1 && shape <= 4 ? 2 : 1);
            }
        }
        ItemPropertyPane::refresh(code, flags);
    }
};

// Index 12: the text box options, holder 3 stretched to the right edge of holder 4.
class TextBoxOptionsLayout final : public PaletteLayout {
    int32_t setUp() override {
        return addSubPanes({{kHolder1, {make<BoxFlowPane>}}, {kHolder2, {make<ColourPane>}},
                            {kHolder3, {make<TextBoxOptionsPane>}}});
    }
    void arrange() override {
        stretchHolder(kHolder3, kHolder3, kHolder4);
        showPaneZero({kHolder1, kHolder3, kHolder2});
    }
};

// Index 13: space and align, holder 3 stretched from holder 2 to holder 4.
class SpacingLayout final : public PaletteLayout {
    int32_t setUp() override {
        return addSubPanes({{kHolder1, {make<GeometryPane>, make<LinePointPane>, make<EmptySubPane>}},
                            {kHolder3, {make<SpacingPane>}}});
    }
    void arrange() override {
        stretchHolder(kHolder3, kHolder2, kHolder4);
        showPaneZero({kHolder1, kHolder3});
    }
    void refresh(int16_t code, int16_t flags) override {
        if (const ItemObject* item = currentItem(); item && foldRefreshCode(code) == kRefreshCurrentItem)
            showSubPane(kHolder1, geometryHolderSubPane(item));
        ItemPropertyPane::refresh(code, flags);
    }
};

// Index 15: the export tab, holder 1 made 500 pixels wider over the hidden holders 3
// and 4.
class ExportLayout final : public PaletteLayout {
public:
    ExportLayout() : PaletteLayout(true) {}

private:
    static constexpr int32_t kWidening = 500;
    int32_t setUp() override { return addSubPanes({{kHolder1, {make<ItemExportPane>}}}); }
    void arrange() override {
        DlgShowItem(kHolder4, false);
        DlgShowItem(kHolder3, false);
        if (IntRect r{}; DlgGetItemRect(kHolder1, &r)) {
            r.right += kWidening;
            DlgSetItemRect(kHolder1, r);
        }
        showPaneZero({kHolder1});
    }
};

}  // namespace

ItemPropertyPane* makePaletteLayout(int16_t index) {
    switch (index) {
    case kLayoutGroup: return new GroupLayout;
    case kLayoutTextBox: return new TextBoxLayout;
    case kLayoutLine: return new LineLayout;
    case kLayoutPictureBox: return new PictureLayout;
    case kLayoutShapePoints: return new ShapePointLayout;
    case kLayoutInsetTab: return new WideLayout(make<TextInsetPane>);
    case kLayoutFrameTab: return new WideLayout(make<FramePane>);
    case kLayoutCharacterTab: return new WideLayout(make<CharacterPane>);
    case kLayoutRunaroundTab:
    case kLayoutClippingTab: return new WideLayout(make<ContourPane>, kHolder1);
    case kLayoutParagraphTab: return new RulerPaneLayout(make<ParagraphPane>);
    case kLayoutTabsTab: return new RulerPaneLayout(make<TabsPane>);
    case kLayoutTextBoxOptionsTab: return new TextBoxOptionsLayout;
    case kLayoutSpacingTab: return new SpacingLayout;
    case kLayoutExportTab: return new ExportLayout;
    default: return new ItemPropertyPane;
    }
}
