// A layout window's content control over a document of 50 spreads, 24 boxes each (100 for
// the arrow and screen steps): one drawing pass of the window, a scroll of 100 pixels
// drawn by moving the pixels and drawing the uncovered band, against the same scroll drawn
// whole, in the same run, and the scroll bars' arrow and page steps at 10 %, 100 % and
// 800 %, beside Cairo (the peer) drawing the same steps' exposed bands straight into an
// image surface: the page, its frame, and each box's fill and frame that meet the band.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "document/view_control.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"
#include "view/layout_window_proc.h"
#include "view/view_scrolling.h"

namespace {

constexpr int kSpreads = 50, kManySpreads = 100, kBoxesPerSpread = 24, kWidth = 800, kHeight = 600;

LRESULT paneProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// The document, the window and its content control for one benchmark.
class Pane {
public:
    explicit Pane(int spreads = kSpreads) : spreads_(spreads) {
        startHookBus();
        startDocumentTable();
        DocumentTable& table = documentTable();
        index_ = table.allocateDocumentSlot(nullptr, 0, 0);
        DocumentRecord& record = *table.documentAtIndex(index_);
        record.documentId = table.assignDocumentId(index_);
        initDocumentRecord(record);
        makeSpreads(record, spreads_);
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

private:
    // Fifty one-page spreads after the master, each with a grid of text and picture boxes.
    static void makeSpreads(DocumentRecord& record, int spreads) {
        if (spreads == kManySpreads)
            giveSpreads(record, {1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        else
            giveSpreads(record, {1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        for (int s = 0; s < spreads; ++s) {
            SpreadRecord* spread = spreadRecordAt(record, 2 + s);
            for (int i = 0; i < kBoxesPerSpread; ++i) {
                auto* item = new ItemObject(i % 3 ? kItemTextBox : kItemPictureBox, record.documentId);
                item->shapeCode = 5;
                const int row = i / 4, column = i % 4;
                item->outline[0] = (40 + 110 * row) << 16, item->outline[1] = (60 + 130 * column) << 16;
                item->outline[2] = (140 + 110 * row) << 16, item->outline[3] = (170 + 130 * column) << 16;
                spread->appendItem(item);
            }
        }
    }
    int spreads_;
    DocumentIndex index_ = kNoDocument;
    LayoutView* view_ = nullptr;
    HWND window_ = 0;
    DrawingPort* port_ = nullptr;
    std::unique_ptr<LayoutContentControl> content_;
};

void ContentDrawingPass(benchmark::State& state) {
    Pane pane;
    for (auto _ : state) deliverDraw(&pane.content(), 0, 0);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items processed = drawing passes of 800 x 600 pixels");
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

// One scroll-bar step down an iteration (arrow or screen, args: zoom in percent and the
// scroll code), through the arrow step of the view, each drawn as the window draws it;
// at the end of the document the view goes back to the top outside the timing. The held
// arrow's pacing (a tick between steps) is left out: the step's own work is measured.
void ContentArrowSteps(benchmark::State& state) {
    Pane pane(kManySpreads);
    LayoutView& view = pane.view();
    view.setViewScale(static_cast<Fixed>(state.range(0) * kFixedOne / 100));
    view.verticalScrollLimit = kManySpreads * view.rowHeight - kHeight;
    view.verticalScroll = 0;
    deliverDraw(&pane.content(), 0, 0);
    const auto code = static_cast<int32_t>(state.range(1));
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
    state.SetLabel(code == 1 ? "items processed = arrow steps" : "items processed = screen steps");
}

// The peer of ContentArrowSteps: the exposed band of each of the same steps (the scroll
// positions the view's steps go through, taken before the timing) drawn by Cairo into an
// image surface of the window's width and the band's height. The boxes hold no text, so
// the band has no glyph runs to draw.
void CairoArrowSteps(benchmark::State& state) {
    std::vector<int32_t> positions;
    int32_t rowHeight = 0;
    const double scale = double(state.range(0)) / 100;
    {
        Pane pane(kManySpreads);
        LayoutView& view = pane.view();
        view.setViewScale(static_cast<Fixed>(state.range(0) * kFixedOne / 100));
        view.verticalScrollLimit = kManySpreads * view.rowHeight - kHeight;
        view.verticalScroll = 0;
        rowHeight = view.rowHeight;
        resetArrowSteps();
        positions.push_back(0);
        while (view.verticalScroll < view.verticalScrollLimit && positions.size() < 4096) {
            lastArrowTick = TickCountMillis() * 3 / 50 - 3;
            scrollViewByArrow(view, true, static_cast<int32_t>(state.range(1)));
            if (view.verticalScroll == positions.back()) break;
            positions.push_back(view.verticalScroll);
        }
    }
    size_t step = 1;
    for (auto _ : state) {
        if (step >= positions.size()) step = 1;
        const int32_t from = positions[step - 1] + kHeight, to = positions[step] + kHeight;
        ++step;
        const int band = std::max(to - from, 1);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, band);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, 1);
        for (int32_t row = std::max(from / std::max(rowHeight, 1), 0); row * rowHeight < to; ++row) {
            cairo_save(cr);
            cairo_translate(cr, 0, double(row) * rowHeight - from);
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
                cairo_rectangle(cr, 36 + 60 + 130 * c, 40 + 110 * r, 110, 100);
                if (i % 3 == 0) cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
                else cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_stroke(cr);
            }
            cairo_restore(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(1) == 1 ? "Cairo: arrow steps' bands" : "Cairo: screen steps' bands");
}

BENCHMARK(ContentDrawingPass);
BENCHMARK(ContentArrowSteps)->Args({10, 1})->Args({100, 1})->Args({800, 1})->Args({10, 3})->Args({100, 3})->Args({800, 3})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CairoArrowSteps)->Args({10, 1})->Args({100, 1})->Args({800, 1})->Args({10, 3})->Args({100, 3})->Args({800, 3})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ContentScroll100)->Arg(1)->Arg(0);

}  // namespace
