// Items of the shape codes 1, 2 and 5 to 11 with solid, dashed and striped frames of the widths 0.00001,
// 0.005, 0.5, 1 and 6 points, gap colours, opacities and the frame-suppressed bit, drawn
// through apiRenderItems and compared with a reference image a person has looked at; the
// same items drawn into a kind-4 recording and played into a raster give its pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_objects.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/tests/colour_test_support.h"
#include "document/document_model.h"
#include "document/tests/scoped_test_document.h"
#include "geometry/tests/shape_test_support.h"
#include "items/group_item.h"
#include "items/item_decorations.h"
#include "items/text_box_item.h"
#include "items/item_canvas_drawing.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/render_devices.h"
#include "colour/device_colours.h"
#include "document/layout_view.h"
#include "items/line_frame_geometry.h"
#include "items/tests/colour_dash_support.h"
#include "items/render_pass.h"
#include "items/tests/reference_sheet.h"
#include "fonts/tests/test_fonts.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "text/composition/line_state.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_operations.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/tests/temp_folder.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr Fixed pt(double v) { return static_cast<Fixed>(v * kOne); }

class RenderSheet : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        document_ = std::make_unique<ScopedTestDocument>();
        black = colour({0, 0, 0});
        blue = colour({0x2000, 0x4000, 0xE000});
        red = colour({0xE000, 0x1000, 0x1000});
        yellow = colour({0xFFFF, 0xD000, 0x2000});
        dashed = dash("Dash", {pt(6), pt(3)}, false);
        stripe = dash("Double", {kOne / 3, kOne / 3, kOne / 3}, true);
    }
    void TearDown() override {
        items.clear();
        // The composition of a text box leaves its last paragraph's format loaded.
        clearCurrentParagraphFormat();
        document_.reset();
        ColourTest::TearDown();
    }
    int16_t colour(std::vector<uint16_t> rgb) { return addRgbColour(std::move(rgb)); }
    int16_t dash(const char* name, std::vector<Fixed> elements, bool isStripe) {
        return addDashStyle(document_->record().model->resourceTables, name, std::move(elements), 0, isStripe);
    }
    ItemObject* item(uint16_t shape, double top, double left, double bottom, double right) {
        auto made = std::make_unique<PlainItem>();
        made->documentId = document_->record().documentId;
        made->shapeCode = shape;
        made->outline[0] = pt(top), made->outline[1] = pt(left), made->outline[2] = pt(bottom), made->outline[3] = pt(right);
        made->backgroundColour = yellow;
        made->backgroundShade = kOne;
        made->backgroundOpacity = kOne;
        items.push_back(std::move(made));
        return items.back().get();
    }
    static void frame(ItemObject* i, double width, int16_t style, int16_t colourId, int16_t gapColour, Fixed opacity,
                      uint8_t flags) {
        FrameFields f = frameFieldsOf(*i);
        f.frameWidth = pt(width);
        f.lineStyleKind = kFrameStyleDashOrStripe;
        f.lineStyleId = style;
        f.styleFlags = flags;
        f.frameColour = colourId, f.frameShade = kOne, f.frameValue = opacity;
        f.gapColour = gapColour, f.gapShade = kOne, f.gapValue = kOne;
        putFrameFields(i->geometry, f);
    }
    // Five columns (the widths) of: rectangles with solid frames over a half-clear
    // background, ovals with dashed frames and red gaps, rounded boxes (codes 6 to 8) with
    // striped frames, solid lines (the fourth at half opacity), dashed lines with a
    // transparent gap, and striped lines whose last is suppressed on output.
    void buildSheet() {
        const double widths[] = {0.00001, 0.005, 0.5, 1, 6};
        for (int i = 0; i < 5; ++i) {
            const double x = 10 + i * 56;
            ItemObject* r = item(5, 10, x, 50, x + 44);
            r->backgroundOpacity = kOne / 2;
            frame(r, widths[i], 0, blue, red, kOne, 0);
            ItemObject* o = item(9, 60, x, 100, x + 44);
            frame(o, widths[i], dashed, blue, red, kOne, 0);
            ItemObject* b = item(uint16_t(6 + i % 3), 110, x, 150, x + 44);
            b->outline[4] = pt(8);
            frame(b, widths[i], stripe, black, red, kOne, 0);
            ItemObject* l1 = item(1, 160, x, 175, x + 44);
            frame(l1, widths[i], 0, black, red, i == 3 ? kOne / 2 : kOne, 0);
            ItemObject* l2 = item(1, 185, x, 200, x + 44);
            frame(l2, widths[i] * 2, dashed, blue, red, kOne, kFrameGapTransparent);
            ItemObject* l3 = item(1, 210, x, 225, x + 44);
            frame(l3, widths[i] * 2, stripe, black, red, kOne, i == 4 ? kFrameSuppressedOnOutput : 0);
        }
        // The free shapes and the second straight line: a polygon (code 10) with a solid
        // frame, a Bezier circle (code 11) with a dashed one, and a line of code 2.
        ItemObject* polygon = item(10, 0, 0, 0, 0);
        polygon->outline[0] = int32_t(makeShape({{{::pt(270, 10), ::pt(235, 40), ::pt(270, 70), ::pt(270, 10)}}}).ref());
        frame(polygon, 2, 0, blue, red, kOne, 0);
        ItemObject* round = item(11, 0, 0, 0, 0);
        round->outline[0] = int32_t(makeShape({{circle(252, 16), kContourBezier}}).ref());
        frame(round, 3, dashed, black, red, kOne, 0);
        ItemObject* l = item(2, 240, 90, 270, 200);
        frame(l, 4, 0, red, red, kOne, 0);
    }
    RenderSettings settings() {
        RenderSettings s;
        s.record.canvasWidth = 300, s.record.canvasHeight = 280;
        s.record.resolutionX = s.record.resolutionY = 72;
        s.record.scaleX = s.record.scaleY = 1;
        for (const auto& i : items) s.entries.push_back(new RenderSettingsEntry{i.get(), 4 | 2 | 8});
        return s;
    }
    // Every item drawn by a render pass with the settings above.
    std::unique_ptr<ImageSurface> renderItems() {
        RenderSettings s = settings();
        ImageSurface* out = nullptr;
        EXPECT_EQ(apiRenderItems(nullptr, &s, &out), 0);
        return std::unique_ptr<ImageSurface>(out);
    }

    // A text box of one column, without background, showing a new story of the text in
    // DejaVu Sans at the size, in black; the font service must be running. The caller
    // unlinks it from its story before the document goes.
    TextBoxItem* textBox(double top, double left, double bottom, double right, std::u16string_view text, double size) {
        DocumentRecord& record = document_->record();
        auto made = std::make_unique<TextBoxItem>(record.documentId);
        made->shapeCode = 5;
        made->outline[0] = pt(top), made->outline[1] = pt(left), made->outline[2] = pt(bottom), made->outline[3] = pt(right);
        made->columnCount = 1;
        made->backgroundColour = -1;
        TextAttributeTables* tables = record.model->textAttributeTables;
        Story* story = tables ? storyOf(tables->createStory(false, kReasonBoxChain, made.get(), nullptr)) : nullptr;
        EXPECT_NE(story, nullptr);
        if (story) {
            const std::vector<uint16_t> chars(text.begin(), text.end());
            story->insertText(0, int32_t(chars.size()), chars.data());
            const int32_t n = story->characterCount();
            story->applyCharacterAttribute(0, n, kCharacterFont, fontService().fontNumberOfName("DejaVu Sans"), nullptr, 0);
            story->applyCharacterAttribute(0, n, kCharacterSize, pt(size), nullptr, 0);
            story->applyCharacterAttribute(0, n, kCharacterColour, black, nullptr, 0);
            story->applyCharacterAttribute(0, n, 7, kOne, nullptr, 0);
            story->applyCharacterAttribute(0, n, 25, kOne, nullptr, 0);
        }
        auto* box = made.get();
        items.push_back(std::move(made));
        return box;
    }

    // A plain member of a group, filled opaque; the group takes it.
    ItemObject* member(uint16_t shape, double top, double left, double bottom, double right, int16_t fill) {
        auto made = std::make_unique<PlainItem>();
        made->documentId = document_->record().documentId;
        made->shapeCode = shape;
        made->outline[0] = pt(top), made->outline[1] = pt(left), made->outline[2] = pt(bottom), made->outline[3] = pt(right);
        made->backgroundColour = fill, made->backgroundShade = kOne, made->backgroundOpacity = kOne;
        return made.release();
    }
    // The items rendered at 50 %, 100 % and 400 % onto a canvas of width by height points,
    // each against its reference <name>_<percent>.png.
    void expectAtThreeScales(const std::string& name, double width, double height) {
        for (const int percent : {50, 100, 400}) {
            SCOPED_TRACE(percent);
            const double k = percent / 100.0;
            RenderSettings s = settings();
            s.record.canvasWidth = int32_t(width * k), s.record.canvasHeight = int32_t(height * k);
            s.record.scaleX = s.record.scaleY = k;
            ImageSurface* out = nullptr;
            ASSERT_EQ(apiRenderItems(nullptr, &s, &out), 0);
            std::unique_ptr<ImageSurface> image(out);
            ASSERT_TRUE(image);
            expectNearReferenceSheet(image->raster(), name + "_" + std::to_string(percent) + ".png");
        }
    }
    // The calls the PostScript output's device records for the items, with item comments.
    std::vector<std::string> recordedCalls(const std::vector<ItemObject*>& drawn) {
        OutputSurface output;
        LayoutView view(document_->record().documentId);
        LayoutView* viewPointer = &view;
        OutputSetup setup;
        setup.secondWord = 0x0004;  // item comments
        pushOutputSetup(&setup);
        RenderDevice* device = newRenderDeviceForPort(&output, &viewPointer);
        EXPECT_NE(dynamic_cast<Kind1RenderDevice*>(device), nullptr);
        if (device) {
            DrawingTargetScope target(kDrawPostScript);
            for (ItemObject* i : drawn) drawItemOnDevice(i, *device);
        }
        deleteRenderDevice(&device);
        popOutputSetup(&setup);
        return output.calls;
    }

    std::vector<std::unique_ptr<ItemObject>> items;
    int16_t black = 0, blue = 0, red = 0, yellow = 0, dashed = 0, stripe = 0;
    std::unique_ptr<ScopedTestDocument> document_;
};


TEST_F(RenderSheet, FramesLinesAndFillsOfEveryShape) {
    buildSheet();
    RenderSettings s = settings();
    ImageSurface* out = nullptr;
    ASSERT_EQ(apiRenderItems(nullptr, &s, &out), 0);
    std::unique_ptr<ImageSurface> image(out);
    expectNearReferenceSheet(image->raster(), "render_sheet.png");

    // The same entries into a recording, played at the pass's offset.
    RecordingSurface recording({0, 0, 300, 280}, false);
    RenderSettings again = settings();
    ASSERT_EQ(apiRenderItemsToTarget(&again, 0, &recording), 0);
    std::unique_ptr<ImageSurface> played = ImageSurface::create(300, 280);
    recording.playInto(*played, {1, 0, 0, 1, -10, -10});
    // Within the reference's tolerance: edges are anti-aliased once more when played.
    const int64_t off = pixelsBeyond(played->raster(), image->raster(), kNearTolerance);
    EXPECT_LE(off * kNearShare, 300 * 280) << off << " pixels differ";
}

// The sheet with groups below it, drawn at 50 %, 100 % and 400 % and compared with the
// references: an opaque group, a group at half opacity and a half-opaque group inside
// another, each of a red box under a blue oval that overlap (a translucent group shows the
// blue hiding the red under it, since its layer is put down whole, not each member).
TEST_F(RenderSheet, TheSheetAndItsGroupsAtThreeScales) {
    buildSheet();
    auto pair = [&](double left) {
        auto* g = new GroupItem();
        g->documentId = document_->record().documentId;
        addMember(*g, member(5, 290, left, 330, left + 50, red), false);
        addMember(*g, member(9, 300, left + 25, 340, left + 75, blue), false);
        g->recalcGroupBounds();
        g->backgroundOpacity = kOne;
        return g;
    };
    GroupItem* opaque = pair(10);
    GroupItem* half = pair(105);
    half->backgroundOpacity = kOne / 2;
    GroupItem* inner = pair(200);
    inner->backgroundOpacity = kOne / 2;
    auto* outer = new GroupItem();
    outer->documentId = document_->record().documentId;
    addMember(*outer, inner, false);
    outer->recalcGroupBounds();
    outer->backgroundOpacity = kOne / 2;
    for (GroupItem* g : {opaque, half, outer}) items.emplace_back(g);
    expectAtThreeScales("render_sheet_groups", 300, 350);
}

// One document of every kind the item drawing draws, at 50 %, 100 % and 400 % against the
// references: the sheet's shapes and lines, a text box of two columns whose story is
// composed through its columns, a box with decorations (a rectangle, an oval and rounded
// corners) and a group at half opacity holding another.
TEST_F(RenderSheet, TheDocumentOfEveryKindAtThreeScales) {
    TempFolder folder;
    TestFontService fonts(folder);
    buildSheet();
    DocumentRecord& record = document_->record();
    TextAttributeTables* tables = record.model->textAttributeTables;
    TextBoxItem* columns = textBox(285, 10, 345, 290,
                                   u"Two columns of text: the story runs down the first column and on into the "
                                   u"second. Seeds sown in spring come up in rows along the garden wall, where the "
                                   u"sun stays late. Water them each evening and thin the weakest shoots once the "
                                   u"leaves show, and by midsummer the beds are full.\r",
                                   8);
    columns->columnCount = 2;
    columns->gutterWidth = pt(12);
    for (Fixed& inset : columns->textInsets.inset) inset = pt(3);
    recomposeTextBox(columns);
    EXPECT_GT(columns->lines.lineCount(), 6) << "the box's story is composed";
    // Decorations drawn on a plain box: a rectangle inside it, an oval and rounded corners.
    ItemObject* decorated = item(5, 355, 220, 395, 290);
    for (const auto& [kind, l, t, r, b] : {std::tuple{uint8_t(5), 224.0, 359.0, 286.0, 391.0},
                                           std::tuple{uint8_t(9), 230.0, 365.0, 260.0, 385.0},
                                           std::tuple{uint8_t(6), 262.0, 365.0, 282.0, 385.0}}) {
        ItemDecoration d;
        d.kind = kind;
        d.rect[0] = pt(l), d.rect[1] = pt(t), d.rect[2] = pt(r), d.rect[3] = pt(b);
        d.cornerSize = pt(8);
        addItemDecoration(decorated, d);
    }
    // A group at half opacity of a red box under a blue oval, inside a group at half opacity.
    auto* inner = new GroupItem();
    inner->documentId = record.documentId;
    addMember(*inner, member(5, 290 + 110, 210, 320 + 110, 250, red), false);
    addMember(*inner, member(9, 300 + 110, 230, 330 + 110, 280, blue), false);
    inner->recalcGroupBounds();
    inner->backgroundOpacity = kOne / 2;
    auto* outer = new GroupItem();
    outer->documentId = record.documentId;
    addMember(*outer, inner, false);
    outer->recalcGroupBounds();
    outer->backgroundOpacity = kOne / 2;
    items.emplace_back(outer);
    expectAtThreeScales("render_sheet_document", 300, 450);
    tables->swapItemLink(columns, StoryRef());
}

// The same sheet and groups through the PostScript output's device with item comments
// asked for: each item's comment opens its calls and the empty comment closes them, in the
// sheet's order, a group's members each with their own; the code says the kind (2 a line,
// 3 a plain shape of codes 5 to 9, 0 a free shape, whose comment carries no bounds).
TEST_F(RenderSheet, TheSheetThroughTheOutputDeviceWritesItsCommentsInOrder) {
    buildSheet();
    auto* g = new GroupItem();
    g->documentId = document_->record().documentId;
    for (double left : {10.0, 60.0}) {
        auto made = std::make_unique<PlainItem>();
        made->documentId = g->documentId;
        made->shapeCode = 5;
        made->outline[0] = pt(290), made->outline[1] = pt(left), made->outline[2] = pt(330), made->outline[3] = pt(left + 40);
        made->backgroundColour = red, made->backgroundShade = kOne, made->backgroundOpacity = kOne;
        addMember(*g, made.release(), false);
    }
    g->recalcGroupBounds();
    g->backgroundOpacity = kOne;
    items.emplace_back(g);
    // The codes the items' comments carry, in order, each followed by the closing 0.
    std::vector<int> want;
    auto codeOf = [](const ItemObject& i) {
        const uint16_t shape = i.shapeCode & 0xFF;
        return shape >= 1 && shape <= 4 ? 2 : shape >= 5 && shape <= 9 ? 3 : 0;
    };
    for (const auto& i : items) {
        if (i->kind == kItemGroup) {
            for (const ItemObject* m : i->members) want.push_back(codeOf(*m)), want.push_back(0);
        } else {
            want.push_back(codeOf(*i)), want.push_back(0);
        }
    }
    std::vector<ItemObject*> drawn;
    for (const auto& i : items) drawn.push_back(i.get());
    const std::vector<std::string> calls = recordedCalls(drawn);
    std::string all;
    std::vector<int> codes;
    bool open = false;
    int drawnInside = 0;
    for (const std::string& call : calls) {
        all += call + "\n";
        if (call.rfind("item comment", 0) != 0) {
            drawnInside += open;
            continue;
        }
        const int code = call.back() - '0';
        codes.push_back(code);
        // A comment with bounds opens an item; the bare "item comment 0" closes it.
        open = call != "item comment 0" || (codes.size() % 2 == 1);
    }
    EXPECT_EQ(codes, want) << all;
    EXPECT_GT(drawnInside, int(items.size())) << "the fills and strokes lie between the comments\n" << all;
}

// A composed text box of two columns through the PostScript output's device with item
// comments: its comment (code 1) opens it, its background and frame come first, then its
// lines, each text line once and in order with its glyphs, all between the box's text
// prologue and epilogue, and the empty comment closes it after the box's closing string.
TEST_F(RenderSheet, ATextBoxThroughTheOutputDeviceWritesItsLinesBetweenPrologueAndEpilogue) {
    TempFolder folder;
    TestFontService fonts(folder);
    TextBoxItem* box = textBox(20, 20, 80, 280,
                               u"Two columns of text through the output device: the story runs down the first "
                               u"column and on into the second, where it ends.\r",
                               8);
    box->columnCount = 2;
    box->gutterWidth = pt(12);
    box->backgroundColour = yellow, box->backgroundShade = kOne, box->backgroundOpacity = kOne;
    box->itemId = 7;
    frame(box, 1, 0, blue, red, kOne, 0);
    recomposeTextBox(box);
    // The entries written: every one but a column's end (which moves to the next column)
    // and a gap; the box's end entry is offered too and writes nothing.
    std::vector<int32_t> textLines, offered;
    for (int32_t i = 0; i < box->lines.lineCount(); ++i) {
        const LineStatus kind = LineStatus(box->lines.line(i)->kind);
        if (isTextLineKind(kind)) textLines.push_back(i);
        if (kind != lineKindColumnEnd && kind != lineKindGap) offered.push_back(i);
    }
    ASSERT_GT(textLines.size(), 2u);
    const std::vector<std::string> calls = recordedCalls({box});
    std::string all;
    for (const std::string& call : calls) all += call + "\n";
    auto at = [&](const std::string& start, size_t from = 0) {
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].rfind(start, 0) == 0) return i;
        return std::string::npos;
    };
    const size_t opened = at("item comment "), prologue = at("text prologue 7"), epilogue = at("text epilogue 7");
    const size_t closed = at("item comment 0", opened + 1);
    ASSERT_NE(opened, std::string::npos) << all;
    ASSERT_NE(prologue, std::string::npos) << all;
    ASSERT_NE(epilogue, std::string::npos) << all;
    ASSERT_NE(closed, std::string::npos) << all;
    {
        // "item comment" left top right bottom code: a text box not on a line is code 1.
        std::istringstream words(calls[opened].substr(std::strlen("item comment ")));
        double bounds[4] = {};
        int code = -1;
        words >> bounds[0] >> bounds[1] >> bounds[2] >> bounds[3] >> code;
        EXPECT_EQ(code, 1) << calls[opened];
        EXPECT_DOUBLE_EQ(bounds[0], 20) << calls[opened];
    }
    EXPECT_LT(opened, prologue);
    EXPECT_LT(prologue, epilogue);
    EXPECT_LT(epilogue, closed);
    EXPECT_EQ(calls[epilogue + 1], "text box end") << all;
    EXPECT_NE(at("fill 21.000 21.000 279.000 79.000 rgb 255 207 32"), std::string::npos) << "the background inside the frame\n" << all;
    EXPECT_LT(at("fill 21.000 21.000 279.000 79.000 rgb 255 207 32"), prologue) << all;
    EXPECT_LT(at("fill path 20.000 20.000 280.000 80.000 rgb 32 64 223"), prologue) << "the frame\n" << all;
    // Every text line once, in order, each followed by its glyphs, inside the prologue.
    std::vector<int32_t> written;
    int64_t glyphCalls = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string& call = calls[i];
        if (call.rfind("text line ", 0) == 0) {
            EXPECT_GT(i, prologue);
            EXPECT_LT(i, epilogue);
            written.push_back(std::atoi(call.c_str() + 10));
        } else if (call.rfind("glyphs ", 0) == 0) {
            EXPECT_GT(i, prologue);
            EXPECT_LT(i, epilogue);
            ++glyphCalls;
        }
    }
    EXPECT_EQ(written, offered) << all;
    EXPECT_GE(glyphCalls, int64_t(textLines.size())) << all;
    document_->record().model->textAttributeTables->swapItemLink(box, StoryRef());
}

// A striped line's gap colour fills the line's own width, half on each side of its
// segment, not twice that.
TEST_F(RenderSheet, AStripedLinesGapsLieWithinItsWidth) {
    // A small box sets the sheet's origin at (20, 50) on the page.
    item(5, 50, 20, 52, 22);
    ItemObject* l = item(1, 100, 40, 101, 260);
    frame(l, 12, stripe, black, red, kOne, 0);
    RenderSettings s = settings();
    ImageSurface* out = nullptr;
    ASSERT_EQ(apiRenderItems(nullptr, &s, &out), 0);
    std::unique_ptr<ImageSurface> image(out);
    const Raster& r = image->raster();
    // At x 120 the segment lies at y 50.3: black from 44.3, red from 48.3, black from 52.3
    // to 56.3.
    EXPECT_EQ(r.rgb(120, 46) & 0xFFFFFF, 0u);
    EXPECT_EQ(r.rgb(120, 50) & 0xFFFFFF, 0xE01010u);
    EXPECT_EQ(r.rgb(120, 54) & 0xFFFFFF, 0u);
    for (int32_t y : {38, 41, 59, 62}) EXPECT_EQ(r.rgb(120, y) & 0xFFFFFF, 0xFFFFFFu) << y;
}

// A straight line with arrowheads at both ends: the heads are filled wider than the line,
// and the line stops short of the heads' tips.
TEST_F(RenderSheet, ArrowedLinesShowTheirHeads) {
    item(5, 50, 20, 52, 22);
    ItemObject* l = item(1, 100, 40, 100.01, 260);
    frame(l, 4, 0, black, red, kOne, uint8_t(3 << kArrowStyleShift));
    RenderSettings s = settings();
    ImageSurface* out = nullptr;
    ASSERT_EQ(apiRenderItems(nullptr, &s, &out), 0);
    std::unique_ptr<ImageSurface> image(out);
    const Raster& r = image->raster();
    // The line's 4 points across rows 48 to 51; its head wider near its base, its tip short
    // of the line's end at x 240.
    for (int32_t y : {46, 53}) EXPECT_EQ(r.rgb(120, y) & 0xFF, 0xFFu) << y;
    for (int32_t y : {48, 51}) EXPECT_EQ(r.rgb(120, y) & 0xFF, 0u) << y;
    for (int32_t y : {47, 52}) EXPECT_EQ(r.rgb(226, y) & 0xFF, 0u) << y;
    for (int32_t y : {49, 50}) EXPECT_EQ(r.rgb(242, y) & 0xFF, 0xFFu) << y;
}

// A line thinner than a device pixel is drawn one pixel wide in its dash style: the dashes
// in the frame colour over the gap colour (none when the gaps are transparent); a stripe
// draws as the plain style.
TEST_F(RenderSheet, LinesUnderAPixelKeepTheirDashes) {
    struct Case {
        const char* why;
        double width;
        bool striped;
        uint8_t flags;
        uint32_t inDash, inGap;
    };
    const Case cases[] = {
        {"0.00001 point, red gaps", 0.00001, false, 0, 0x2040E0, 0xE01010},
        {"0.005 point, red gaps", 0.005, false, 0, 0x2040E0, 0xE01010},
        {"0.5 point at 0.5 of a pixel", 0.5, false, 0, 0x2040E0, 0xE01010},
        {"transparent gaps", 0.005, false, kFrameGapTransparent, 0x2040E0, 0xFFFFFF},
        {"a stripe draws solid", 0.005, true, 0, 0x2040E0, 0x2040E0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        items.clear();
        // A small box sets the sheet's origin at (20, 50) on the page.
        item(5, 50, 20, 52, 22);
        // At scale k the line lies along the middle of the sheet's row 50.
        const double k = c.width >= 0.5 ? 0.5 : 1;
        const double y = 50 + 50.5 / k;
        ItemObject* l = item(1, y, 40, y, 260);
        frame(l, c.width, c.striped ? stripe : dashed, blue, red, kOne, c.flags);
        RenderSettings s = settings();
        s.record.scaleX = s.record.scaleY = k;
        ImageSurface* out = nullptr;
        ASSERT_EQ(apiRenderItems(nullptr, &s, &out), 0);
        std::unique_ptr<ImageSurface> image(out);
        const Raster& r = image->raster();
        const int32_t row = 50;
        // Dashes of 6 points from the line's start with gaps of 3 points between them.
        for (double at : {3.0, 12.0, 21.0, 201.0})
            EXPECT_EQ(r.rgb(int32_t((20 + at) * k), row) & 0xFFFFFF, c.inDash) << at;
        for (double at : {7.5, 16.5, 25.5})
            EXPECT_EQ(r.rgb(int32_t((20 + at) * k), row) & 0xFFFFFF, c.inGap) << at;
        // One pixel across.
        EXPECT_EQ(r.rgb(int32_t(23 * k), row - 2) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(r.rgb(int32_t(23 * k), row + 2) & 0xFFFFFF, 0xFFFFFFu);
    }
}

// Option bit 16 puts three lines of placeholder text in colour 0 (white) over each item:
// centred in its bounds, each line at most (2H / 3) / 3 pixels for a height of H pixels,
// and nothing at all when that leaves 2 pixels or less.
TEST_F(RenderSheet, PlaceholderTextIsCentredAndSizedByTheItem) {
    TempFolder folder;
    TestFontService fonts(folder);
    struct Case {
        const char* why;
        double height, scale;
        int32_t lineAtMost;  // pixels; 0 draws nothing
    };
    const Case cases[] = {
        {"40 pixels high: 8-pixel lines", 40, 1, 8},
        {"18 pixels high: 4-pixel lines", 18, 1, 4},
        {"9 pixels high: nothing", 9, 1, 0},
        {"20 points at 200 %: 8-pixel lines", 20, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        items.clear();
        ItemObject* box = item(5, 20, 20, 20 + c.height, 220);
        box->backgroundColour = black;
        auto render = [&](uint32_t bits) {
            RenderSettings s = settings();
            s.record.scaleX = s.record.scaleY = c.scale;
            s.options.bits = bits;
            ImageSurface* out = nullptr;
            EXPECT_EQ(apiRenderItems(nullptr, &s, &out), 0);
            return std::unique_ptr<ImageSurface>(out);
        };
        const std::unique_ptr<ImageSurface> plain = render(0), marked = render(1u << 16);
        ASSERT_TRUE(plain && marked);
        const Raster &a = plain->raster(), &b = marked->raster();
        const int32_t w = int32_t(200 * c.scale), h = int32_t(c.height * c.scale);
        int64_t changed = 0, outside = 0, white = 0, sumX = 0;
        int32_t top = h, bottom = -1;
        for (int32_t y = 0; y < a.height(); ++y)
            for (int32_t x = 0; x < a.width(); ++x) {
                if ((a.rgb(x, y) & 0xFFFFFF) == (b.rgb(x, y) & 0xFFFFFF)) continue;
                ++changed;
                white += (b.rgb(x, y) & 0xFF) > 0x80 && ((b.rgb(x, y) >> 8) & 0xFF) > 0x80;
                if (x >= w || y >= h) ++outside;
                sumX += x;
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        EXPECT_EQ(outside, 0);
        if (c.lineAtMost == 0) {
            EXPECT_EQ(changed, 0);
            continue;
        }
        ASSERT_GT(changed, 20);
        EXPECT_GT(white, 0);  // light grey to white: small text covers few whole pixels
        // Three lines of the size with their descenders, centred across.
        EXPECT_LE(bottom - top + 1, 3 * c.lineAtMost + c.lineAtMost / 2 + 1);
        EXPECT_GE(bottom - top + 1, 2 * c.lineAtMost);
        EXPECT_NEAR(double(sumX) / double(changed), w / 2.0, w / 10.0);
    }
}

// A dashed frame's shape is kept in the item: drawn again, the same shape gives the same
// pixels; a new width or an edited style makes it afresh.
TEST_F(RenderSheet, DashedFramesKeepTheirShapeUntilTheyChange) {
    ItemObject* oval = item(9, 10, 10, 90, 150);
    frame(oval, 4, dashed, blue, red, kOne, 0);
    auto render = [this] {
        RenderSettings s = settings();
        ImageSurface* out = nullptr;
        EXPECT_EQ(apiRenderItems(nullptr, &s, &out), 0);
        return std::unique_ptr<ImageSurface>(out);
    };
    const std::unique_ptr<ImageSurface> first = render();
    const Handle kept = oval->frameCache.canvasFrameShapes;
    ASSERT_TRUE(kept);
    const std::unique_ptr<ImageSurface> again = render();
    EXPECT_EQ(oval->frameCache.canvasFrameShapes, kept);
    EXPECT_EQ(pixelsBeyond(again->raster(), first->raster(), 0), 0);

    // Wider: made again, and drawn wider.
    frame(oval, 6, dashed, blue, red, kOne, 0);
    const std::unique_ptr<ImageSurface> wider = render();
    EXPECT_GT(pixelsBeyond(wider->raster(), first->raster(), 0), 0);
    const uint64_t widerKey = oval->frameCache.canvasFrameKey;

    // The style edited in the document's list: made again from the new pattern.
    ResourceList& list = document_->record().model->resourceTables->dashes;
    auto* style = dynamic_cast<DashResource*>(list.resourceAtIndex(list.findResourceById(dashed)));
    ASSERT_NE(style, nullptr);
    style->record.elements[0] = pt(2);
    style->record.patternLength = pt(5);
    const std::unique_ptr<ImageSurface> edited = render();
    EXPECT_NE(oval->frameCache.canvasFrameKey, widerKey);
    EXPECT_GT(pixelsBeyond(edited->raster(), wider->raster(), 0), 0);

    // Clearing the frame cache (what a style change does) drops it.
    oval->frameCache.clearFrameDrawing();
    EXPECT_FALSE(oval->frameCache.canvasFrameShapes);
}

// A frame whose item property entry has bit 1 of byte 11 is drawn at full opacity, whatever
// the item's frame opacity; other entries, none and an index past the table keep it.
TEST_F(RenderSheet, AnOverriddenFrameIsDrawnOpaque) {
    const bool made = !itemPropertyTable;
    if (made) initItemPropertyTable();
    ItemPropertyRecord overriding{};
    reinterpret_cast<uint8_t*>(&overriding)[11] = 0x02;
    const int32_t index = appendItemPropertyRecord(&overriding);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(frameOverridden(int16_t(index)));
    EXPECT_FALSE(frameOverridden(-1));
    EXPECT_FALSE(frameOverridden(int16_t(itemPropertyTable->size())));
    for (const bool overridden : {false, true}) {
        SCOPED_TRACE(overridden);
        items.clear();
        ItemObject* box = item(5, 10, 10, 60, 110);
        box->backgroundColour = -1;
        frame(box, 6, 0, blue, red, kOne / 2, 0);
        box->propertyIndex = overridden ? int16_t(index) : -1;
        RenderSettings s = settings();
        ImageSurface* out = nullptr;
        ASSERT_EQ(apiRenderItems(nullptr, &s, &out), 0);
        std::unique_ptr<ImageSurface> image(out);
        // The middle of the frame's left side: blue, or blue half over white.
        const uint32_t at = image->raster().rgb(3, 25) & 0xFFFFFF;
        if (overridden)
            EXPECT_EQ(at, 0x2040E0u);
        else
            EXPECT_NE(at, 0x2040E0u);
    }
    itemPropertyTable->pop_back();
    if (made) freeItemPropertyTable();
}

// One shape of an item with a pen: a box filled inside half the width, or its outline
// there one pixel wide; a straight line is drawn as its line; other lines draw nothing.
TEST_F(RenderSheet, AnItemShapeIsFilledOrOutlinedHalfItsWidthIn) {
    ItemObject* box = item(5, 10, 10, 50, 90);
    ItemObject* line = item(1, 30.5, 10, 30.5, 90);
    frame(line, 1, 0, red, red, kOne, 0);
    ItemObject* other = item(3, 30.5, 10, 30.5, 90);
    frame(other, 1, 0, red, red, kOne, 0);
    DevicePen pen;
    newPenRecord(&pen, DeviceColour{0, 0, 255, 1}, 1.0);
    auto draw = [&](ItemObject* i, double width, bool outlined) {
        std::unique_ptr<ImageSurface> image = ImageSurface::create(100, 60);
        LayoutView view(i->documentId);
        view.setViewScale(kOne);
        LayoutView* viewPointer = &view;
        RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
        EXPECT_NE(device, nullptr);
        if (device) drawItemShape(*device, i, pen, width, outlined);
        deleteRenderDevice(&device);
        return image;
    };
    const uint32_t blue = 0x0000FF, white = 0xFFFFFF;
    const std::unique_ptr<ImageSurface> filled = draw(box, 8, false), outlined = draw(box, 9, true);
    // Filled: 4 points in from each side.
    EXPECT_EQ(filled->raster().rgb(12, 30) & 0xFFFFFF, white);
    EXPECT_EQ(filled->raster().rgb(15, 30) & 0xFFFFFF, blue);
    EXPECT_EQ(filled->raster().rgb(50, 30) & 0xFFFFFF, blue);
    EXPECT_EQ(filled->raster().rgb(50, 12) & 0xFFFFFF, white);
    // Outlined: the pixel at 4.5 points in, and nothing inside.
    EXPECT_EQ(outlined->raster().rgb(14, 30) & 0xFFFFFF, blue);
    EXPECT_EQ(outlined->raster().rgb(12, 30) & 0xFFFFFF, white);
    EXPECT_EQ(outlined->raster().rgb(50, 30) & 0xFFFFFF, white);
    EXPECT_EQ(outlined->raster().rgb(50, 14) & 0xFFFFFF, blue);
    // The straight line in its own colour; a line of code 3 not at all.
    EXPECT_EQ(draw(line, 0, true)->raster().rgb(50, 30) & 0xFFFFFF, 0xE01010u);
    EXPECT_EQ(draw(other, 0, true)->raster().rgb(50, 30) & 0xFFFFFF, white);
}

// A bent line (code 3) thinner than a device pixel follows its own points, solid or in its
// dashes, and is not cut short to the straight line between its ends.
TEST_F(RenderSheet, ThinBentLinesFollowTheirPoints) {
    for (const bool dashes : {false, true}) {
        SCOPED_TRACE(dashes ? "dashed" : "solid");
        items.clear();
        // A small box puts the sheet's origin at the page's.
        item(5, 0, 0, 2, 2)->backgroundColour = -1;
        ItemObject* bent = item(3, 0, 0, 0, 0);
        bent->outline[0] = int32_t(makeShape({{{::pt(40.5, 20), ::pt(40.5, 140.5), ::pt(160.5, 140.5)}}}).ref());
        frame(bent, 0.005, dashes ? dashed : 0, blue, red, kOne, kFrameGapTransparent);
        const std::unique_ptr<ImageSurface> image = renderItems();
        ASSERT_TRUE(image);
        const Raster& r = image->raster();
        // Along both legs, in a dash near each leg's start, and nothing on the chord.
        EXPECT_EQ(r.rgb(23, 40) & 0xFFFFFF, 0x2040E0u);
        EXPECT_EQ(r.rgb(140, 42) & 0xFFFFFF, 0x2040E0u);
        EXPECT_EQ(r.rgb(80, 100) & 0xFFFFFF, 0xFFFFFFu);
    }
}

}  // namespace
