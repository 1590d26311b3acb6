// A layout window's content control over a document of 50 spreads, 24 boxes each: one
// drawing pass of the window, a scroll of 100 pixels drawn by moving the pixels and drawing
// the uncovered band, against the same scroll drawn whole, in the same run. The scroll
// bars' arrow and screen steps run over documents of 10 and 100 one-page spreads whose text
// boxes are full of composed text, at 10 %, 100 % and 800 %, beside Cairo (the peer)
// drawing the same steps' exposed bands straight into an image surface: the page, its
// frame, each box's fill and frame, and the glyph runs of each text box's composed lines.
// A text box's whole selection drawn on the device road at 100 % and 400 % from the
// highlighter's images: shown (the highlighted image where the window does not show it
// already) beside the plain copy of the normal image that takes it away.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_record.h"
#include "document/document_operations.h"
#include "document/display_toggles.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "document/view_control.h"
#include "fonts/font_service.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "items/item_runaround.h"
#include "items/item_stories.h"
#include "items/spread_page_drawing.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"
#include "text/composition/recomposition_queue.h"
#include "text/drawing/story_lines_drawing.h"
#include "text/editing/text_highlighter.h"
#include "text/stories/story.h"
#include "text/text_attribute_tables.h"
#include "undo/undo_stack.h"
#include "view/layout_content_control.h"
#include "view/layout_window_proc.h"
#include "view/view_scrolling.h"

namespace {

constexpr int kSpreads = 50, kBoxesPerSpread = 24, kWidth = 800, kHeight = 600;

// What each text box of the stepped documents holds: more than the box shows.
constexpr std::u16string_view kBoxText =
    u"Seeds sown in spring come up in rows along the garden wall, where the sun stays late. "
    u"Water them each evening and thin the weakest shoots once the leaves show. By midsummer "
    u"the beds are full, and the first beans climb their poles while the lettuce bolts. "
    u"Pick often, and the plants go on giving until the first frost closes the season.";

// The font service on DejaVu, set up once for the program: the text boxes' stories are set
// in 12-point DejaVu Sans, and the peer draws in the same face.
struct Fonts {
    std::string folder;
    int16_t font = 0;
    Fonts() {
        std::string pattern = (std::filesystem::temp_directory_path() / "galley-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? pattern : "/tmp";
        std::ofstream out(folder + "/fonts.conf");
        out << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>/usr/share/fonts/truetype/dejavu</dir>\n<cachedir>"
            << folder << "/cache</cachedir>\n</fontconfig>\n";
        out.close();
        setFontServiceConfiguration(folder + "/fonts.conf");
        initFontService();
        font = fontService().fontNumberOfName("DejaVu Sans");
    }
    ~Fonts() {
        destroyFontService();
        if (folder != "/tmp") std::filesystem::remove_all(folder);
    }
};

Fonts& fonts() {
    static Fonts f;
    return f;
}

LRESULT paneProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// The document, the window and its content control for one benchmark.
class Pane {
public:
    explicit Pane(int spreads = kSpreads, bool withText = false) : spreads_(spreads) {
        startHookBus();
        startDocumentTable();
        DocumentTable& table = documentTable();
        index_ = table.allocateDocumentSlot(nullptr, 0, 0);
        DocumentRecord& record = *table.documentAtIndex(index_);
        record.documentId = table.assignDocumentId(index_);
        initDocumentRecord(record);
        makeSpreads(record, spreads_, withText);
        view_ = record.layoutView;
        view_->setViewScale(kFixedOne / 2);
        WindowClass c;
        c.proc = paneProc;
        c.className = "BenchPane";
        c.background = GetStockObject(kWhiteBrush);
        RegisterClassA(&c);
        window_ = CreateWindowExA(0, "BenchPane", "pane", WS_VISIBLE, 0, 0, kWidth, kHeight, 0, 0, 0, nullptr);
        port_ = PortNewForWindow(window_);
        content_ = std::make_unique<LayoutContentControl>(view_, port_);
        content_->setRect({0, 0, kWidth, kHeight});
        view_->verticalScrollLimit = spreads_ * view_->rowHeight - kHeight;
        view_->verticalScroll = view_->rowHeight / 2;
    }
    ~Pane() {
        content_.reset();
        PortSetCurrent(nullptr);
        PortDispose(port_);
        WindowsReset();
        MessageQueueReset();
        stopDocumentTable();
        stopHookBus();
    }
    LayoutContentControl& content() { return *content_; }
    LayoutView& view() { return *view_; }
    DrawingPort* port() { return port_; }

private:
    // One-page spreads after the master, each with a grid of text and picture boxes; with
    // text, each text box has a story of its own.
    static void makeSpreads(DocumentRecord& record, int spreads, bool withText) {
        if (spreads == 100)
            giveSpreads(record, {1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        else if (spreads == 10)
            giveSpreads(record, {1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        else
            giveSpreads(record, {1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        TextAttributeTables* tables = withText ? documentTextAttributeTables(record) : nullptr;
        suspendUndo(1);
        for (int s = 0; s < spreads; ++s) {
            SpreadRecord* spread = spreadRecordAt(record, 2 + s);
            for (int i = 0; i < kBoxesPerSpread; ++i) {
                ItemObject* item = createItem(&record, i % 3 ? kItemTextBox : kItemPictureBox, 0);
                item->shapeCode = 5;
                const int row = i / 4, column = i % 4;
                item->outline[0] = (40 + 110 * row) << 16, item->outline[1] = (60 + 130 * column) << 16;
                item->outline[2] = (140 + 110 * row) << 16, item->outline[3] = (170 + 130 * column) << 16;
                spread->appendItem(item);
                if (tables && item->kind == kItemTextBox)
                    if (Story* story = storyOf(tables->createStory(false, kReasonBoxChain, item, nullptr))) {
                        story->typingAttributes().fontNumber = fonts().font;
                        story->typingAttributes().fontSize = 12 << 16;
                        story->insertText(0, int32_t(kBoxText.size()), reinterpret_cast<const uint16_t*>(kBoxText.data()));
                    }
            }
        }
        suspendUndo(0);
    }
    int spreads_;
    DocumentIndex index_ = kNoDocument;
    LayoutView* view_ = nullptr;
    HWND window_ = 0;
    DrawingPort* port_ = nullptr;
    std::unique_ptr<LayoutContentControl> content_;
};

// Draws the whole document once, a window height at a time, and composes the text boxes
// no drawing reached (at high zoom most lie right of the window), so every text box's
// story is composed before a measured step (the view is left at the top).
void composeAll(Pane& pane) {
    LayoutView& view = pane.view();
    for (int32_t at = 0;; at += kHeight) {
        view.verticalScroll = std::min(at, view.verticalScrollLimit);
        deliverDraw(&pane.content(), 0, 0);
        if (at >= view.verticalScrollLimit) break;
    }
    view.verticalScroll = 0;
    DocumentRecord& record = *view.document();
    for (int32_t s = 2; SpreadRecord* spread = spreadRecordAt(record, s); ++s)
        for (ItemObject* item = spread->firstItem; item; item = item->next)
            if (item->kind == kItemTextBox) recomposeTextBox(static_cast<TextBoxItem*>(item));
}

// One composed line of the first text box: its text, where its baseline starts within the
// box, and the point size it is set in.
struct TextLine {
    std::string text;
    double left = 0, baseline = 0, size = 12;
};

// The overflow mark of the first text box, from the box's top left, in points.
struct MarkRect {
    double left = 0, top = 0, right = 0, bottom = 0;
};

std::vector<TextLine> composedLines(LayoutView& view, MarkRect* mark = nullptr) {
    std::vector<TextLine> out;
    SpreadRecord* spread = spreadRecordAt(*view.document(), 2);
    for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next) {
        if (item->kind != kItemTextBox) continue;
        auto* box = static_cast<TextBoxItem*>(item);
        const Story* story = storyOfTextBox(box);
        const double size = story ? double(story->typingAttributes().fontSize) / 65536 : 12;
        for (int32_t i = 0; i < box->lines.lineCount(); ++i) {
            const LineRecord* line = box->lines.line(i);
            TextLine text;
            for (int32_t c = 0; c < line->length; ++c) {
                const size_t at = size_t(box->lines.textStart() + line->position + c);
                if (at < kBoxText.size()) text.text += char(kBoxText[at]);
            }
            text.left = double(line->left) / 65536;
            text.baseline = double(line->baseline) / 65536;
            text.size = size > 0 ? size : 12;
            out.push_back(std::move(text));
        }
        if (mark) {
            // An 8-point square at the bottom right of the box's text area.
            FixedRect area;
            ItemGetTextArea(box, &area);
            const double x = box->outline[1] / 65536.0, y = box->outline[0] / 65536.0;
            const double right = area.right / 65536.0 - x, bottom = area.bottom / 65536.0 - y;
            *mark = {right - 8, bottom - 8, right, bottom};
        }
        break;
    }
    return out;
}

void ContentDrawingPass(benchmark::State& state) {
    Pane pane;
    for (auto _ : state) deliverDraw(&pane.content(), 0, 0);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items processed = drawing passes of 800 x 600 pixels");
}

// A whole paint of the 800 x 600 view at a zoom (args: percent, and 1 for the device road,
// display toggle 0 on, or 0 for the direct paint that walks each spread's items front to
// back and cuts opaque boxes from what lies behind): the two roads side by side in one run.
void ContentPaintRoads(benchmark::State& state) {
    Pane pane;
    pane.view().setViewScale(static_cast<Fixed>(state.range(0) * kFixedOne / 100));
    const bool device = state.range(1) != 0;
    DisplayToggles::instance().setState(0, device ? 1 : 0);
    deliverDraw(&pane.content(), 0, 0);
    for (auto _ : state) deliverDraw(&pane.content(), 0, 0);
    DisplayToggles::instance().setState(0, 1);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(device ? "device road: paints" : "front-to-back direct paint: paints");
}

// Down 100 pixels and back, one scroll an iteration; the mode says whether the pixels move.
void ContentScroll100(benchmark::State& state) {
    Pane pane;
    deliverDraw(&pane.content(), 0, 0);
    const int32_t mode = static_cast<int32_t>(state.range(0));
    int32_t step = -100;
    for (auto _ : state) {
        uint8_t changed = 0;
        scrollViewBy(pane.view(), 0, step, &changed, mode);
        step = -step;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(mode ? "pixel scrolling: the 100-pixel band drawn" : "full redraw of every scroll");
}

// One scroll-bar step down an iteration (args: pages, zoom in percent and the scroll code,
// 1 arrow or 3 screen), through the arrow step of the view, each drawn as the window draws
// it; at the end of the document the view goes back to the top outside the timing. The
// held arrow's pacing (a tick between steps) is left out: the step's own work is measured.
// The whole document is drawn once before the timing, so every text box is composed.
void ContentArrowSteps(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    Pane pane(pages, true);
    LayoutView& view = pane.view();
    view.setViewScale(static_cast<Fixed>(state.range(1) * kFixedOne / 100));
    view.verticalScrollLimit = pages * view.rowHeight - kHeight;
    composeAll(pane);
    // Both sides must draw text: a document whose boxes composed nothing would favour us.
    const size_t composed = composedLines(view).size();
    if (composed == 0) {
        state.SkipWithError("the text boxes composed no lines");
        return;
    }
    view.verticalScroll = 0;
    deliverDraw(&pane.content(), 0, 0);
    const auto code = static_cast<int32_t>(state.range(2));
    resetArrowSteps();
    for (auto _ : state) {
        if (view.verticalScroll >= view.verticalScrollLimit) {
            state.PauseTiming();
            scrollViewToPosition(view, 0, 0);
            state.ResumeTiming();
        }
        lastArrowTick = TickCountMillis() * 3 / 50 - 3;  // no pacing between measured steps
        scrollViewByArrow(view, true, code);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["composed lines"] = double(composed);
    state.SetLabel(code == 1 ? "items processed = arrow steps" : "items processed = screen steps");
}

// The peer of ContentArrowSteps: the exposed band of each of the same steps (the scroll
// positions the view's steps go through, taken before the timing) drawn by Cairo into an
// image surface of the window's size, clipped to the band's height: the page and its frame, each
// box's fill and frame, and each text box's composed lines as glyph runs in a font of the
// same size, the glyphs looked up before the timing (as the composed lines hold theirs),
// with the page's shadow, each text box's overflow mark and the move of the window's pixels.
void CairoArrowSteps(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    std::vector<int32_t> positions;
    std::vector<TextLine> lines;
    MarkRect mark;
    int32_t rowHeight = 0;
    const double scale = double(state.range(1)) / 100;
    {
        Pane pane(pages, true);
        LayoutView& view = pane.view();
        view.setViewScale(static_cast<Fixed>(state.range(1) * kFixedOne / 100));
        view.verticalScrollLimit = pages * view.rowHeight - kHeight;
        composeAll(pane);
        lines = composedLines(view, &mark);
        view.verticalScroll = 0;
        rowHeight = view.rowHeight;
        resetArrowSteps();
        positions.push_back(0);
        while (view.verticalScroll < view.verticalScrollLimit && positions.size() < 4096) {
            lastArrowTick = TickCountMillis() * 3 / 50 - 3;
            scrollViewByArrow(view, true, static_cast<int32_t>(state.range(2)));
            if (view.verticalScroll == positions.back()) break;
            positions.push_back(view.verticalScroll);
        }
    }
    if (lines.empty()) {
        state.SkipWithError("the text boxes composed no lines");
        return;
    }
    // The glyphs of each line, from the font the peer draws with.
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* pc = cairo_create(probe);
    cairo_select_font_face(pc, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(pc, lines.empty() ? 12 : lines.front().size);
    cairo_font_face_t* face = cairo_font_face_reference(cairo_get_font_face(pc));
    cairo_scaled_font_t* font = cairo_scaled_font_reference(cairo_get_scaled_font(pc));
    std::vector<std::vector<cairo_glyph_t>> runs;
    for (const TextLine& line : lines) {
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        cairo_scaled_font_text_to_glyphs(font, line.left, line.baseline, line.text.c_str(), int(line.text.size()),
                                         &glyphs, &count, nullptr, nullptr, nullptr);
        runs.emplace_back(glyphs, glyphs + count);
        cairo_glyph_free(glyphs);
    }
    // The peer draws the same lines the composer placed: every line with text has its glyphs.
    bool unmatched = false;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text.find_first_not_of(' ') != std::string::npos && runs[i].empty()) unmatched = true;
    if (unmatched) {
        cairo_scaled_font_destroy(font);
        cairo_font_face_destroy(face);
        cairo_destroy(pc);
        cairo_surface_destroy(probe);
        state.SkipWithError("the peer found no glyphs for a composed line");
        return;
    }
    cairo_destroy(pc);
    cairo_surface_destroy(probe);
    // The page shadow's pieces as small images made once, as Cairo would keep them: the fall
    // across the right and bottom edges and the three corners, each drawn by one fill.
    auto fall = [](double distance) {
        const double t = std::clamp(distance / kShadowPixels, 0.0, 1.0);
        return kShadowOpacity * (1 - t * t * (3 - 2 * t));
    };
    auto shadowImage = [&](int w, int h, auto alphaAt) {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_flush(image);
        uint8_t* bits = cairo_image_surface_get_data(image);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double a = alphaAt(x, y);
                const uint32_t grey = uint32_t(std::lround(128 * a)), alpha = uint32_t(std::lround(255 * a));
                reinterpret_cast<uint32_t*>(bits + y * cairo_image_surface_get_stride(image))[x] =
                    alpha << 24 | grey << 16 | grey << 8 | grey;
            }
        cairo_surface_mark_dirty(image);
        return image;
    };
    auto cornerImage = [&](double cx, double cy) {
        return shadowImage(kShadowPixels, kShadowPixels, [&](int x, int y) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            return d < kShadowPixels ? fall(d) : 0.0;
        });
    };
    cairo_surface_t* rightEdge = shadowImage(kShadowPixels, 1, [&](int x, int) { return fall(x + 0.5); });
    cairo_surface_t* bottomEdge = shadowImage(1, kShadowPixels, [&](int, int y) { return fall(y + 0.5); });
    cairo_surface_t* corners[3] = {cornerImage(0, kShadowPixels), cornerImage(0, 0), cornerImage(kShadowPixels, 0)};
    auto drawImage = [](cairo_t* cr, cairo_surface_t* image, double x, double y, double w, double h) {
        if (!(w > 0) || !(h > 0)) return;
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, w / cairo_image_surface_get_width(image), h / cairo_image_surface_get_height(image));
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
        cairo_fill(cr);
        cairo_restore(cr);
    };
    // One surface of the window's size for every step, as the window keeps its raster: each
    // step moves the pixels that stay up by the step (one move of the rows) and draws the
    // exposed band at the bottom, clipped to it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    const int stride = cairo_image_surface_get_stride(surface);
    size_t step = 1;
    for (auto _ : state) {
        if (step >= positions.size()) step = 1;
        const int32_t from = positions[step - 1] + kHeight, to = positions[step] + kHeight, at = positions[step];
        ++step;
        const int band = std::clamp(to - from, 1, kHeight);
        cairo_surface_flush(surface);
        if (band < kHeight) {
            uint8_t* bits = cairo_image_surface_get_data(surface);
            std::memmove(bits, bits + size_t(band) * stride, size_t(kHeight - band) * stride);
        }
        cairo_surface_mark_dirty(surface);
        cairo_t* cr = cairo_create(surface);
        cairo_rectangle(cr, 0, kHeight - band, kWidth, band);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, 1);
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, lines.empty() ? 12 : lines.front().size);
        // The row above the band too: its shadow may reach into it.
        for (int32_t row = std::max(from / std::max(rowHeight, 1) - 1, 0); row * rowHeight < to; ++row) {
            cairo_save(cr);
            cairo_translate(cr, 0, double(row) * rowHeight - at);
            // The page's shadow, in device pixels.
            {
                const double left = 36 * scale, top = 0, right = 648 * scale, bottom = 792 * scale;
                const double w = kShadowPixels, edgeTop = std::min(top + 1.5 * w, bottom);
                const double edgeLeft = std::min(left + 1.5 * w, right);
                const double rowTop = double(row) * rowHeight;
                if (rowTop + bottom + w > from && rowTop < to) {
                    drawImage(cr, rightEdge, right, edgeTop, w, bottom - edgeTop);
                    drawImage(cr, bottomEdge, edgeLeft, bottom, right - edgeLeft, w);
                    drawImage(cr, corners[0], right, edgeTop - w, w, w);
                    drawImage(cr, corners[1], right, bottom, w, w);
                    drawImage(cr, corners[2], edgeLeft - w, bottom, w, w);
                }
            }
            cairo_scale(cr, scale, scale);
            cairo_set_line_width(cr, 1 / scale);
            // The page and its frame.
            cairo_rectangle(cr, 36, 0, 612, 792);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
            for (int i = 0; i < kBoxesPerSpread; ++i) {
                const int r = i / 4, c = i % 4;
                const double left = 36 + 60 + 130 * c, top = 40 + 110 * r;
                // Boxes wholly outside the band are skipped, as the window's clip skips them.
                const double boxTop = double(row) * rowHeight + top * scale, boxBottom = boxTop + 100 * scale;
                if (boxBottom < from || boxTop > to) continue;
                cairo_rectangle(cr, left, top, 110, 100);
                if (i % 3 == 0) cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
                else cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_stroke(cr);
                if (i % 3 == 0) continue;
                cairo_save(cr);
                cairo_rectangle(cr, left, top, 110, 100);
                cairo_clip(cr);
                cairo_translate(cr, left, top);
                for (const auto& run : runs) cairo_show_glyphs(cr, run.data(), int(run.size()));
                // The overflow mark: its frame and diagonals as one stroke.
                cairo_rectangle(cr, mark.left, mark.top, mark.right - mark.left, mark.bottom - mark.top);
                cairo_move_to(cr, mark.left, mark.top);
                cairo_line_to(cr, mark.right, mark.bottom);
                cairo_move_to(cr, mark.right, mark.top);
                cairo_line_to(cr, mark.left, mark.bottom);
                cairo_stroke(cr);
                cairo_restore(cr);
            }
            cairo_restore(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_destroy(cr);
    }
    cairo_surface_destroy(rightEdge);
    cairo_surface_destroy(bottomEdge);
    for (cairo_surface_t* corner : corners) cairo_surface_destroy(corner);
    cairo_surface_destroy(surface);
    cairo_scaled_font_destroy(font);
    cairo_font_face_destroy(face);
    state.SetItemsProcessed(state.iterations());
    state.counters["lines per box"] = double(lines.size());
    state.SetLabel(state.range(2) == 1 ? "Cairo: arrow steps' bands" : "Cairo: screen steps' bands");
}

// The first text box of the first page, the text it shows selected whole and drawn from
// the highlighter's images (args: zoom in percent, and the forced mode: 1 shows the
// highlight, comparing the window's pixels with the highlighted image; 2 takes it away, a
// plain copy of the normal image). The images are made once before the timing, as while a
// drag tracks the selection.
void HighlightFromImages(benchmark::State& state) {
    Pane pane(10, true);
    LayoutView& view = pane.view();
    view.setViewScale(static_cast<Fixed>(state.range(0) * kFixedOne / 100));
    view.verticalScrollLimit = 10 * view.rowHeight - kHeight;
    DisplayToggles::instance().setState(0, 1);
    composeAll(pane);
    view.verticalScroll = 0;
    deliverDraw(&pane.content(), 0, 0);
    SpreadRecord* spread = spreadRecordAt(*view.document(), 2);
    TextBoxItem* box = nullptr;
    for (ItemObject* item = spread ? spread->firstItem : nullptr; item && !box; item = item->next)
        if (item->kind == kItemTextBox) box = static_cast<TextBoxItem*>(item);
    // The text the box shows (its story runs on beyond it).
    int32_t start = 0, end = 0;
    if (!box || !boxTextRange(*box, &start, &end) || start >= end) {
        state.SkipWithError("the text box composed no lines");
        return;
    }
    // The highlighter draws into the view's port, the window's.
    view.setPort(pane.port());
    const auto mode = static_cast<int16_t>(state.range(1));
    keepHighlightImages(true);
    TextHighlighter first(&view, box, start, end, true, mode);
    if (const int32_t code = first.draw()) {
        keepHighlightImages(false);
        view.setPort(nullptr);
        state.SkipWithError(("the highlighter answered " + std::to_string(code)).c_str());
        return;
    }
    for (auto _ : state) {
        TextHighlighter highlight(&view, box, start, end, true, mode);
        benchmark::DoNotOptimize(highlight.draw());
    }
    keepHighlightImages(false);
    view.setPort(nullptr);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(mode == 1 ? "highlight shown against the window's pixels" : "plain copy of the normal image");
}

BENCHMARK(ContentDrawingPass);
BENCHMARK(ContentArrowSteps)
    ->ArgsProduct({{10, 100}, {10, 100, 800}, {1, 3}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CairoArrowSteps)
    ->ArgsProduct({{10, 100}, {10, 100, 800}, {1, 3}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ContentScroll100)->Arg(1)->Arg(0);
BENCHMARK(ContentPaintRoads)->ArgsProduct({{25, 100}, {1, 0}})->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK(HighlightFromImages)->ArgsProduct({{100, 400}, {1, 2}})->Unit(benchmark::kMillisecond);
