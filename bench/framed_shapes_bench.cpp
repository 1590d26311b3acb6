// A page of 200 framed boxes, drawn on the screen's render device and printed to a
// PostScript file: ovals and rounded boxes (half each) beside the same page of rectangles,
// in the same run, with boxes of 24 and 96 points. The curved frames' cost lies in their
// inner outline, the outline inset by the frame's width.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/print_services.h"
#include "document/document_pages.h"
#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "items/item_fields.h"
#include "items/line_frame_geometry.h"
#include "items/item_reference.h"
#include "items/render_devices.h"
#include "output/postscript_job.h"
#include "toolbox/render_canvas.h"

namespace {

constexpr int kItems = 200, kColumns = 10;
constexpr uint16_t kRoundedShape = 6, kOvalShape = 9, kRectangleShape = 5;
constexpr Fixed pts(double points) { return Fixed(points * 65536); }

// The program's services a print job needs, and a document of one page.
class FramedPage {
public:
    explicit FramedPage(bool curved, double size) {
        if (!services_.ok()) return;
        started_ = true;
        doc_ = std::make_unique<ScopedTestDocument>();
        giveSpreads(doc_->record(), {1}, {1});
        SpreadRecord& page = *documentSpreadAt(doc_->record(), 1);
        const PageEntry* first = spreadPageEntry(page, 0);
        left_ = first->leftEdge / 65536.0;
        top_ = doc_->record().rulerOrigins.firstPageV / 65536.0;
        // Rows of ten, overlapping where the boxes are large; every box filled and framed
        // 2 points wide, the rounded ones with corners of a quarter of the size.
        for (int i = 0; i < kItems; ++i) {
            auto* item = new ItemObject(kItemPlain, -1);
            item->shapeCode = curved ? (i % 2 ? kRoundedShape : kOvalShape) : kRectangleShape;
            const double t = top_ + 20 + (i / kColumns) * 36, l = left_ + 20 + (i % kColumns) * 56;
            item->outline[0] = pts(t);
            item->outline[1] = pts(l);
            item->outline[2] = pts(t + size);
            item->outline[3] = pts(l + size * 1.25);
            item->outline[4] = pts(size / 2);  // the corner size: twice the radius
            item->backgroundColour = 5;
            item->backgroundShade = item->backgroundOpacity = kFixedOne;
            FrameFields f = frameFieldsOf(item->geometry);
            f.frameWidth = pts(2);
            f.frameColour = 1;
            f.frameShade = f.frameValue = kFixedOne;
            f.gapColour = 0;
            f.gapShade = f.gapValue = kFixedOne;
            putFrameFields(item->geometry, f);
            item->documentId = page.documentId;
            registerItemId(item, page.documentId, i + 1);
            page.appendItem(item);
        }
        path_ = (std::filesystem::temp_directory_path() / ("galley_framed_shapes_" + std::to_string(std::random_device{}()) + ".ps"))
                    .string();
        image_ = ImageSurface::create(612, 792);
        ok_ = image_ != nullptr;
    }
    ~FramedPage() {
        if (started_) std::remove(path_.c_str());
    }
    bool ok() const { return ok_; }

    void draw() {
        LayoutView view(doc_->record().documentId);
        LayoutView* viewPointer = &view;
        std::unique_ptr<RenderDevice> device(newRenderDeviceForPort(image_.get(), &viewPointer));
        device->deviceCanvas()->translate(-left_, -top_);
        SpreadRecord& page = *documentSpreadAt(doc_->record(), 1);
        for (ItemObject* item = page.firstItem; item; item = item->next) drawItemOnDevice(item, *device);
        benchmark::DoNotOptimize(image_->raster().rgb(100, 100));
    }
    bool print() { return printDocumentToFile(doc_->record().documentId, path_) == 0; }

private:
    PrintServices services_;
    bool ok_ = false, started_ = false;
    std::unique_ptr<ScopedTestDocument> doc_;
    std::unique_ptr<ImageSurface> image_;
    std::string path_;
    double left_ = 0, top_ = 0;
};

void run(benchmark::State& state, bool curved, bool printing) {
    const double size = double(state.range(0));
    FramedPage page(curved, size);
    if (!page.ok()) {
        state.SkipWithError("the page's colours and output could not be set up");
        return;
    }
    for (auto _ : state) {
        if (!printing) {
            page.draw();
        } else if (!page.print()) {
            state.SkipWithError("the page did not print");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetLabel("items processed = framed boxes");
}

void DrawFramedRectangles(benchmark::State& state) { run(state, false, false); }
void DrawFramedCurves(benchmark::State& state) { run(state, true, false); }
void PrintFramedRectangles(benchmark::State& state) { run(state, false, true); }
void PrintFramedCurves(benchmark::State& state) { run(state, true, true); }

}  // namespace

BENCHMARK(DrawFramedRectangles)->Arg(24)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawFramedCurves)->Arg(24)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintFramedRectangles)->Arg(24)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintFramedCurves)->Arg(24)->Arg(96)->Unit(benchmark::kMillisecond);
