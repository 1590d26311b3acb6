// A document of 10 and of 100 pages printed to a PostScript file, beside Cairo's PostScript surface
// drawing the same content in the same run. Each page holds framed boxes in the document's
// process colours, framed ovals, rules of several widths, two colour pictures, a blend and a
// page-high text box of a story composed across the pages in DejaVu Sans (Cairo shows the
// same glyphs at the places our composed lines give them). Both files are put on the disk
// before the run ends (the print job syncs its file). The goal: the print takes no longer
// than Cairo's file.
//
// CompareRasters renders both files with Ghostscript without anti-aliasing at 72 dpi and
// compares them pixel by pixel. Colours count as the same within 2 levels a channel (our
// colours go with three decimals); our job writes pictures in its colour space's CMYK, so
// Ghostscript takes their inks without its profiles (-dUseFastColor), and the pictures keep to
// colours that need no black ink. Its counters: "differing" (pixels apart), "off_edges" (pixels
// apart more than one pixel from any edge of Cairo's page: it must be 0, so the two files give
// the same raster but for one pixel at edges, where the writers round coordinates differently),
// "largest_off_edge" and "pages". In the text column the tolerance for glyph edges is two
// pixels (kGlyphEdgeReach).
#include <benchmark/benchmark.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_text.h"
#include "bench/print_services.h"
#include "colour/colour_table_queries.h"
#include "colour/item_colour_targets.h"
#include "colour/output_colours.h"
#include "document/document_pages.h"
#include "document/document_model.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "items/item_kinds.h"
#include "items/item_reference.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/item_runaround.h"
#include "items/render_devices.h"
#include "items/text_box_item.h"
#include "output/postscript_job.h"
#include "output/ps_render_device.h"
#include "output/ps_stream.h"
#include "output/tests/ghostscript_run.h"
#include "pictures/boxes/picture_import.h"
#include "pictures/boxes/picture_outlines.h"
#include "text/drawing/text_box_lines.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "fonts/font_cache_entry.h"
#include "toolbox/clipboard.h"
#include "toolbox/files.h"
#include "toolbox/tests/run_program.h"

namespace {

// The sizes of the document: how the cost grows from one to the other.
constexpr int16_t kFewPages = 10, kPages = 100;
constexpr uint16_t kRectangleShape = 5, kOvalShape = 9, kLineShape = 1;
constexpr int16_t kWhite = 0, kBlack = 1;
constexpr int16_t kProcessColours[] = {5, 6, 7};  // cyan, magenta, yellow
constexpr int32_t kPictureWidth = 64, kPictureHeight = 48;
// Channels this far apart count as the same colour: our colours go with three decimals.
constexpr int32_t kColourTolerance = 2;
// How far from an edge of Cairo's page a pixel of the text may differ: the glyph-edge tolerance.
constexpr int32_t kGlyphEdgeReach = 2;
constexpr Fixed pts(double points) { return Fixed(std::lround(points * 65536)); }

// A 24-bit packed bitmap at 72 per inch: a colour gradient under a grid of light lines.
std::vector<uint8_t> pictureBitmap() {
    std::vector<uint8_t> b(40, 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, 40, 4), put(4, kPictureWidth, 4), put(8, kPictureHeight, 4), put(12, 1, 2), put(14, 24, 2);
    put(24, 2835, 4), put(28, 2835, 4);
    for (int32_t y = kPictureHeight - 1; y >= 0; --y)
        for (int32_t x = 0; x < kPictureWidth; ++x) {
            const bool grid = x % 16 == 0 || y % 12 == 0;
            const uint8_t r = grid ? 255 : uint8_t(x * 4), g = grid ? 240 : uint8_t(y * 5), bl = grid ? 220 : 200;
            b.insert(b.end(), {bl, g, r});
        }
    return b;
}

// What a page holds, in page points (v down from the page's top, h right from its left).
struct Box {
    bool oval;
    double top, left, bottom, right;
    int16_t fill;  // -1: none
    double frame;  // width, 0: none
};
struct Rule {
    double v0, h0, v1, h1, width;
};
struct Picture {
    double top, left, bottom, right;
};
// A box whose background blends from one colour at its left to another at its right.
struct Blend {
    double top, left, bottom, right;
    int16_t from, to;
};
// The page's text box: a column the page's height at its right, 8-point text (above the size
// the screen greeks below).
// The character kinds of the text colour's shade and value, both given in full (text of
// value 0 draws nothing).
constexpr int16_t kTextShadeKind = 7, kTextValueKind = 25;
constexpr double kTextTop = 20, kTextLeft = 566, kTextBottom = 780, kTextRight = 606, kTextSize = 8;
struct PageContent {
    std::vector<Box> boxes;
    std::vector<Rule> rules;
    std::vector<Picture> pictures;
    std::vector<Blend> blends;
};

PageContent contentOfPage(int32_t page) {
    PageContent c;
    for (int i = 0; i < 12; ++i) {
        const double top = 40 + (i / 4) * 90, left = 40 + (i % 4) * 130 + (page % 5);
        c.boxes.push_back({false, top, left, top + 70, left + 110, kProcessColours[(i + page) % 3], double(1 + i % 3)});
    }
    for (int i = 0; i < 4; ++i) {
        const double top = 320, left = 40 + i * 130;
        c.boxes.push_back({true, top, left, top + 80, left + 110, i % 2 ? kBlack : kProcessColours[i % 3], 2});
    }
    for (int i = 0; i < 8; ++i) {
        const double v = 430 + i * 12;
        c.rules.push_back({v, 40, v + (i % 2) * 30, 560, 0.5 + i * 0.75});
    }
    for (int i = 0; i < 2; ++i) {
        const double top = 560, left = 60 + i * 260;
        c.pictures.push_back({top, left, top + 150, left + 200});
    }
    c.blends.push_back({720, 40, 760, 560, kProcessColours[page % 3], kProcessColours[(page + 1) % 3]});
    return c;
}

// Text for the pages' columns that ends before the last column is full (about 640
// characters a page, where a column holds some 650 to 700), so that no overflow mark
// prints: short words, sentences and paragraphs.
std::u16string storyText(int16_t pageCount) {
    static const char16_t* const words[] = {u"ink", u"page", u"the", u"box", u"of", u"text", u"line", u"frame",
                                            u"a", u"plate", u"and", u"set", u"in", u"type", u"rule", u"to"};
    std::u16string text;
    for (int32_t i = 0; text.size() < size_t(pageCount) * 640; ++i) {
        text += words[(i * 7 + i / 16) % 16];
        text += i % 23 == 22 ? u".\r" : i % 9 == 8 ? u". " : u" ";
    }
    return text;
}

// One call of glyphs as our composed lines draw them: the face's size, the colour, the
// glyphs and their places on the page.
struct GlyphRun {
    double size = 0;
    int16_t colour = kBlack;
    Fixed shade = kFixedOne;
    std::vector<cairo_glyph_t> glyphs;
};
// Takes down the runs a text box's lines draw, their places through the canvas's matrix.
class GlyphRecorder : public CanvasGlyphDrawingContext {
public:
    GlyphRecorder(RenderCanvas* canvas, RenderDevice& device, double dx, double dy, std::vector<GlyphRun>* runs)
        : CanvasGlyphDrawingContext(canvas, textDrawingViewOf(device), &device), canvas_(canvas), dx_(dx), dy_(dy), runs_(runs) {}
    void drawGlyphs(const GlyphOutputRun& run) override {
        const registry::FontObject* object = run.font ? run.font->fontObject() : nullptr;
        if (!object || run.count <= 0) return;
        const CanvasMatrix m = canvas_->matrix();
        GlyphRun out;
        out.size = object->specSizeV() / 65536.0;
        out.colour = run.colourId, out.shade = run.shade;
        for (int32_t i = 0; i < run.count; ++i) {
            const double x = run.positions[2 * i], y = run.positions[2 * i + 1];
            out.glyphs.push_back({run.glyphs[i], m.a * x + m.c * y + m.tx + dx_, m.b * x + m.d * y + m.ty + dy_});
        }
        runs_->push_back(std::move(out));
    }

private:
    RenderCanvas* canvas_;
    double dx_, dy_;
    std::vector<GlyphRun>* runs_;
};

// The program's services a print job needs, and a document of `pageCount` pages.
template <int16_t pageCount>
class PagesDocument {
public:
    PagesDocument() {
        if (!services_.ok()) return;
        started_ = ok_ = true;
        doc_ = std::make_unique<ScopedTestDocument>();
        givePages(std::make_integer_sequence<int16_t, pageCount>());
        const std::vector<uint8_t> dib = pictureBitmap();
        for (int16_t p = 1; ok_ && p <= pageCount; ++p) ok_ = placePage(p, dib);
        ok_ = ok_ && placeText();
        const std::string stem = (std::filesystem::temp_directory_path() /
                                  ("galley_ps_pages_" + std::to_string(pageCount) + "_" + std::to_string(std::random_device{}())))
                                     .string();
        path_ = stem + ".ps", cairoPath_ = stem + "-cairo.ps";
    }
    ~PagesDocument() {
        if (!started_) return;
        if (tables_) tables_->clearStories();
        std::remove(path_.c_str());
        std::remove(cairoPath_.c_str());
    }
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }
    const std::string& cairoPath() const { return cairoPath_; }

    bool print() { return printDocumentToFile(doc_->record().documentId, path_) == 0; }



    // The same pages through Cairo's PostScript surface, in the colours the document's
    // table gives for the screen, the pictures in the matrices the boxes draw them with.
    bool drawWithCairo() {
        cairo_surface_t* surface = cairo_ps_surface_create(cairoPath_.c_str(), 612, 792);
        cairo_t* cr = cairo_create(surface);
        for (int16_t p = 1; p <= pageCount; ++p) {
            const PageContent content = contentOfPage(p);
            for (const Box& b : content.boxes) {
                outline(cr, b, 0);
                if (b.fill >= 0) {
                    setColour(cr, b.fill);
                    cairo_fill(cr);
                }
                if (b.frame > 0) {
                    // Our frames stroke their middle: the outline moved in by half the width.
                    outline(cr, b, b.frame / 2);
                    setColour(cr, kBlack);
                    cairo_set_line_width(cr, b.frame);
                    cairo_stroke(cr);
                }
            }
            setColour(cr, kBlack);
            for (const Rule& r : content.rules) {
                cairo_move_to(cr, r.h0, r.v0);
                cairo_line_to(cr, r.h1, r.v1);
                cairo_set_line_width(cr, r.width);
                cairo_stroke(cr);
            }
            for (size_t i = 0; i < content.pictures.size(); ++i) drawPicture(cr, p, i);
            for (const Blend& b : content.blends) {
                cairo_pattern_t* across = cairo_pattern_create_linear(b.left, 0, b.right, 0);
                for (const auto& [at, colour] : {std::pair{0.0, b.from}, std::pair{1.0, b.to}}) {
                    uint16_t rgb[kMaxColourComponents] = {};
                    displayColourOf(currentColourTable(), colour, kFixedOne, rgb);
                    cairo_pattern_add_color_stop_rgb(across, at, rgb[0] / 65535.0, rgb[1] / 65535.0, rgb[2] / 65535.0);
                }
                cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
                cairo_set_source(cr, across);
                cairo_fill(cr);
                cairo_pattern_destroy(across);
            }
            // The text, cut to its box's text area as the print cuts it.
            const CanvasRect& area = textAreas_[size_t(p - 1)];
            cairo_save(cr);
            cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
            cairo_clip(cr);
            cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            for (const GlyphRun& run : textRuns_[size_t(p - 1)]) {
                uint16_t rgb[kMaxColourComponents] = {};
                displayColourOf(currentColourTable(), run.colour, run.shade, rgb);
                cairo_set_source_rgb(cr, rgb[0] / 65535.0, rgb[1] / 65535.0, rgb[2] / 65535.0);
                cairo_set_font_size(cr, run.size);
                cairo_show_glyphs(cr, run.glyphs.data(), int(run.glyphs.size()));
            }
            cairo_restore(cr);
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        bool written = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        // The print job puts its file on the disk before it answers; Cairo's is put there too.
        int16_t ref = 0;
        if (!written || FileOpenRegularForReading(cairoPath_.c_str(), &ref) != noErr) return false;
        written = FileFlush(ref) == noErr;
        FileClose(ref);
        return written;
    }

private:
    template <int16_t... I>
    void givePages(std::integer_sequence<int16_t, I...>) {
        giveSpreads(doc_->record(), {1}, {int16_t(I * 0 + 1)...});
        SpreadRecord& first = *documentSpreadAt(doc_->record(), 1);
        pageLeft_ = spreadPageEntry(first, 0)->leftEdge / 65536.0;
        pageTop_ = doc_->record().rulerOrigins.firstPageV / 65536.0;
    }
    template <class Kind>
    Kind* place(SpreadRecord& spread, uint16_t shape, double top, double left, double bottom, double right) {
        auto* item = new Kind;
        item->shapeCode = shape;
        const double corners[] = {top + pageTop_, left + pageLeft_, bottom + pageTop_, right + pageLeft_};
        for (int i = 0; i < 4; ++i) item->outline[i] = pts(corners[i]);
        item->documentId = spread.documentId;
        registerItemId(item, spread.documentId, ++lastId_);
        spread.appendItem(item);
        return item;
    }
    static void giveFrame(ItemObject& item, double width) {
        FrameFields f = frameFieldsOf(item.geometry);
        f.frameWidth = pts(width);
        f.frameColour = kBlack;
        f.frameShade = f.frameValue = kFixedOne;
        f.gapColour = kWhite;
        f.gapShade = f.gapValue = kFixedOne;
        putFrameFields(item.geometry, f);
    }
    bool placePage(int16_t p, const std::vector<uint8_t>& dib) {
        SpreadRecord& spread = *documentSpreadAt(doc_->record(), p);
        const PageContent content = contentOfPage(p);
        for (const Box& b : content.boxes) {
            auto* item = place<PictureBoxItem>(spread, b.oval ? kOvalShape : kRectangleShape, b.top, b.left, b.bottom,
                                               b.right);
            item->backgroundColour = b.fill;
            item->backgroundShade = item->backgroundOpacity = b.fill >= 0 ? kFixedOne : 0;
            giveFrame(*item, b.frame);
        }
        for (const Rule& r : content.rules) {
            auto* item = place<Kind5Item>(spread, kLineShape, r.v0, r.h0, r.v1, r.h1);
            item->backgroundColour = -1;
            giveFrame(*item, r.width);
        }
        for (const Blend& b : content.blends) {
            auto* item = place<PictureBoxItem>(spread, kRectangleShape, b.top, b.left, b.bottom, b.right);
            item->backgroundColour = b.from;
            item->backgroundShade = item->backgroundOpacity = kFixedOne;
            giveFrame(*item, 0);
            ItemBlendData blend{};
            blend.colour = b.to;
            blend.shade = blend.secondShade = kFixedOne;
            if (setItemField13WithFlag(item, blend, 1) != 0) return false;
        }
        for (const Picture& at : content.pictures) {
            auto* box = place<PictureBoxItem>(spread, kRectangleShape, at.top, at.left, at.bottom, at.right);
            box->backgroundColour = -1;
            giveFrame(*box, 0);
            Handle data = HandleNew(int32_t(dib.size()));
            std::memcpy(*data, dib.data(), dib.size());
            const bool pasted = pastePictureIntoBox(box, kClipDib, data, false, true) == kPastePictureDone;
            HandleDispose(data);
            auto* picture = pasted ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
            if (!picture) return false;
            // Three points a pixel, 20 points in: wholly inside the box.
            picture->sizeFactorAcross = picture->sizeFactorDown = kFixedOne;
            picture->scaleAcross = picture->scaleDown = 3 * kFixedOne;
            picture->offsetAcross = picture->offsetDown = pts(2);
            pictureBoxes_.push_back(box);
        }
        return true;
    }
    // A story in DejaVu Sans across a chain of one page-high box a page, composed as the
    // program composes it; the runs its lines draw on each page, for Cairo.
    bool placeText() {
        const int16_t font = benchFonts().font;
        tables_ = doc_->record().model->textAttributeTables;
        Story* story = font > 0 && tables_ ? storyOf(tables_->createStory(false, kReasonBoxChain, nullptr, nullptr)) : nullptr;
        if (!story) return false;
        const std::u16string text = storyText(pageCount);
        story->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        const int32_t n = story->characterCount();
        if (story->applyCharacterAttribute(0, n, kCharacterFont, font, nullptr, 0) != 0 ||
            story->applyCharacterAttribute(0, n, kCharacterSize, pts(kTextSize), nullptr, 0) != 0 ||
            story->applyCharacterAttribute(0, n, kCharacterColour, kBlack, nullptr, 0) != 0 ||
            story->applyCharacterAttribute(0, n, kTextShadeKind, kFixedOne, nullptr, 0) != 0 ||
            story->applyCharacterAttribute(0, n, kTextValueKind, kFixedOne, nullptr, 0) != 0)
            return false;
        std::vector<TextBoxItem*> boxes;
        for (int16_t p = 1; p <= pageCount; ++p) {
            auto* box = place<TextBoxItem>(*documentSpreadAt(doc_->record(), p), kRectangleShape, kTextTop, kTextLeft,
                                           kTextBottom, kTextRight);
            box->backgroundColour = -1;
            box->columnCount = 1;
            giveFrame(*box, 0);
            if (!boxes.empty()) boxes.back()->nextBox = box, box->previousBox = boxes.back();
            boxes.push_back(box);
        }
        // Every box of the chain shows the story, as the program links its chains.
        for (TextBoxItem* box : boxes) tables_->linkItem(box, story->ref());
        if (!composeBenchChain(boxes.front(), story)) return false;
        // The runs each box's lines draw, on its page, as the print job's device draws them
        // (whatever else it writes goes to a stream of its own).
        PsStream scratch;
        setCurrentPsStream(&scratch);
        {
            LayoutView view(doc_->record().documentId);
            LayoutView* viewPointer = &view;
            DrawingTargetScope target(kDrawPostScript);
            PostScriptRenderDevice device(&viewPointer);
            for (TextBoxItem* box : boxes) {
                FixedRect area;
                ItemGetTextArea(box, &area);
                textAreas_.push_back({area.left / 65536.0 - pageLeft_, area.top / 65536.0 - pageTop_,
                                      area.right / 65536.0 - pageLeft_, area.bottom / 65536.0 - pageTop_});
                textRuns_.emplace_back();
                GlyphRecorder recorder(device.deviceCanvas(), device, -pageLeft_, -pageTop_, &textRuns_.back());
                drawTextBoxLines(box, device, &recorder);
            }
        }
        setCurrentPsStream(nullptr);
        return !textRuns_.front().empty();
    }
    void setColour(cairo_t* cr, int16_t colour) {
        uint16_t rgb[kMaxColourComponents] = {};
        displayColourOf(currentColourTable(), colour, kFixedOne, rgb);
        cairo_set_source_rgb(cr, rgb[0] / 65535.0, rgb[1] / 65535.0, rgb[2] / 65535.0);
    }
    // The box's outline moved in by inset: a rectangle, or an oval of four quarter curves.
    static void outline(cairo_t* cr, const Box& b, double inset) {
        const double l = b.left + inset, t = b.top + inset, r = b.right - inset, bo = b.bottom - inset;
        if (!b.oval) {
            cairo_rectangle(cr, l, t, r - l, bo - t);
            return;
        }
        const double k = 0.5522847498, cx = (l + r) / 2, cy = (t + bo) / 2, rx = (r - l) / 2, ry = (bo - t) / 2;
        cairo_move_to(cr, r, cy);
        cairo_curve_to(cr, r, cy + k * ry, cx + k * rx, bo, cx, bo);
        cairo_curve_to(cr, cx - k * rx, bo, l, cy + k * ry, l, cy);
        cairo_curve_to(cr, l, cy - k * ry, cx - k * rx, t, cx, t);
        cairo_curve_to(cr, cx + k * rx, t, r, cy - k * ry, r, cy);
        cairo_close_path(cr);
    }
    void drawPicture(cairo_t* cr, int16_t page, size_t index) {
        PictureBoxItem& box = *pictureBoxes_[size_t(page - 1) * 2 + index];
        const std::vector<uint8_t> dib = pictureBitmap();
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPictureWidth, kPictureHeight);
        cairo_surface_flush(image);
        uint8_t* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int32_t y = 0; y < kPictureHeight; ++y)
            for (int32_t x = 0; x < kPictureWidth; ++x) {
                const uint8_t* px = dib.data() + 40 + (size_t(kPictureHeight - 1 - y) * kPictureWidth + size_t(x)) * 3;
                auto* out = reinterpret_cast<uint32_t*>(data + y * stride) + x;
                *out = uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
            }
        cairo_surface_mark_dirty(image);
        const CanvasMatrix m = pictureCanvasMatrix(box);
        const CanvasRect extent = pictureNaturalExtent(box);
        cairo_save(cr);
        cairo_translate(cr, -pageLeft_, -pageTop_);
        cairo_matrix_t onPage{m.a, m.b, m.c, m.d, m.tx, m.ty};
        cairo_transform(cr, &onPage);
        cairo_scale(cr, extent.right / kPictureWidth, extent.bottom / kPictureHeight);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(image);
    }

    PrintServices services_;
    bool ok_ = false, started_ = false;
    std::unique_ptr<ScopedTestDocument> doc_;
    std::vector<PictureBoxItem*> pictureBoxes_;
    TextAttributeTables* tables_ = nullptr;
    std::vector<std::vector<GlyphRun>> textRuns_;
    std::vector<CanvasRect> textAreas_;  // page points
    std::string path_, cairoPath_;
    double pageLeft_ = 0, pageTop_ = 0;
    int32_t lastId_ = 0;
};

// The document of the size asked for; the program's services hold one document at a time,
// so the one of the other size is let go first.
void (*letGoOfPages)() = nullptr;
template <int16_t pageCount = kPages>
PagesDocument<pageCount>& pages() {
    // The font service and the views' registry (the text's glyphs are taken through a view)
    // outlive the documents.
    benchFonts();
    viewRegistry();
    static std::unique_ptr<PagesDocument<pageCount>> document;
    if (!document) {
        if (letGoOfPages) letGoOfPages();
        document = std::make_unique<PagesDocument<pageCount>>();
        letGoOfPages = [] { document.reset(); };
    }
    return *document;
}

template <int16_t pageCount>
void printPages(benchmark::State& state, bool withCairo) {
    PagesDocument<pageCount>& document = pages<pageCount>();
    if (!document.ok()) {
        state.SkipWithError("the document's colours, pictures or output could not be set up");
        return;
    }
    for (auto _ : state)
        if (!(withCairo ? document.drawWithCairo() : document.print())) {
            state.SkipWithError(withCairo ? "Cairo did not write its file" : "the document did not print");
            break;
        }
    state.SetItemsProcessed(state.iterations() * pageCount);
    state.SetLabel("items processed = pages");
}
template <int16_t pageCount>
void PrintPagesWithGalley(benchmark::State& state) { printPages<pageCount>(state, false); }
template <int16_t pageCount>
void PrintPagesWithCairo(benchmark::State& state) { printPages<pageCount>(state, true); }

// Every page of a file as Ghostscript renders it at 72 dpi without anti-aliasing.
std::vector<Pixels> rasterOf(const std::string& file) {
    struct Folder {
        std::filesystem::path path;
        explicit Folder(const std::string& of) : path(of + ".pages") { std::filesystem::create_directories(path); }
        ~Folder() { std::filesystem::remove_all(path); }
        std::string pathOf(const char* name) const { return (path / name).string(); }
    } dir(file);
    ProgramLaunch launch;
    launch.program = programOnPath("gs");
    launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r72", "-dUseFastColor", "-dGraphicsAlphaBits=1",
                   "-dTextAlphaBits=1", "-sOutputFile=" + dir.pathOf("page%03d.ppm"), file};
    std::vector<Pixels> out;
    if (runProgram(launch).status != 0) return out;
    for (int32_t i = 1;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "page%03d.ppm", i);
        if (!std::filesystem::exists(dir.pathOf(name))) break;
        out.push_back(readPpm(readFile(dir.pathOf(name))));
    }
    return out;
}

// The largest difference of the two colours' channels.
int32_t channelDifference(uint32_t a, uint32_t b) {
    int32_t most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int32_t(a >> shift & 255) - int32_t(b >> shift & 255)));
    return most;
}

void CompareRasters(benchmark::State& state) {
    if (!pages().ok() || !pages().print() || !pages().drawWithCairo()) {
        state.SkipWithError("the files could not be written");
        return;
    }
    if (programOnPath("gs").empty()) {
        state.SkipWithError("Ghostscript is not installed");
        return;
    }
    int64_t differing = 0, offEdges = 0, compared = 0;
    int32_t largest = 0;
    for (auto _ : state) {
        const std::vector<Pixels> ours = rasterOf(pages().path()), cairo = rasterOf(pages().cairoPath());
        if (ours.size() != size_t(kPages) || cairo.size() != ours.size()) {
            state.SkipWithError("Ghostscript did not give every page of both files");
            return;
        }
        differing = offEdges = 0;
        largest = 0;
        for (size_t p = 0; p < ours.size(); ++p) {
            const Pixels &a = ours[p], &b = cairo[p];
            if (a.width != b.width || a.height != b.height) {
                state.SkipWithError("the files' pages differ in size");
                return;
            }
            const auto at = [&](int32_t x, int32_t y) { return b.rgb[size_t(y) * size_t(b.width) + size_t(x)]; };
            for (int32_t y = 0; y < a.height; ++y)
                for (int32_t x = 0; x < a.width; ++x) {
                    const uint32_t here = at(x, y);
                    const int32_t apart = channelDifference(a.rgb[size_t(y) * size_t(a.width) + size_t(x)], here);
                    if (apart <= kColourTolerance) continue;
                    ++differing;
                    // In the text column a glyph's edge may lie two pixels off: a stem a pixel
                    // wide falls on either side of a pixel's centre in the two files' fonts.
                    const int32_t reach = x >= kTextLeft - 2 && x <= kTextRight + 2 ? kGlyphEdgeReach : 1;
                    bool edge = false;
                    for (int32_t dy = -reach; dy <= reach && !edge; ++dy)
                        for (int32_t dx = -reach; dx <= reach && !edge; ++dx) {
                            const int32_t nx = x + dx, ny = y + dy;
                            edge = nx >= 0 && ny >= 0 && nx < b.width && ny < b.height &&
                                   channelDifference(at(nx, ny), here) > kColourTolerance;
                        }
                    if (!edge) ++offEdges, largest = std::max(largest, apart);
                }
        }
        compared = int64_t(ours.size());
    }
    state.counters["pages"] = double(compared);
    state.counters["differing"] = double(differing);
    state.counters["off_edges"] = double(offEdges);
    state.counters["largest_off_edge"] = double(largest);
    static std::string failure;
    failure = std::to_string(offEdges) + " pixels of " + std::to_string(compared) +
              " pages differ away from the edges of what the pages draw, by up to " + std::to_string(largest);
    if (offEdges != 0) state.SkipWithError(failure.c_str());
}

}  // namespace

BENCHMARK(PrintPagesWithGalley<kFewPages>)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintPagesWithCairo<kFewPages>)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintPagesWithGalley<kPages>)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintPagesWithCairo<kPages>)->Unit(benchmark::kMillisecond);
BENCHMARK(CompareRasters)->Iterations(1)->Unit(benchmark::kMillisecond);

// The documents are let go before the program's own tables are destroyed at exit: their
// text boxes leave the stories' tables as they close.
int main(int argc, char** argv) {
    const int status = runBenchmarks(argc, argv);
    if (letGoOfPages) letGoOfPages();
    return status;
}
