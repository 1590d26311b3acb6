// The items of a printed page: the page section Ghostscript renders matches the page drawn
// by the screen's render device into an ARGB32 raster at the same resolution; and the
// drawing procedures' own bytes for pens, grey levels, patterns and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <tuple>
#include <vector>

#include "colour/colour_curves.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_state_stack.h"
#include "output/item_postscript.h"
#include "colour/colour_model.h"
#include "colour/colour_space_stack.h"
#include "colour/output_item_colours.h"
#include "colour/colour_list.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/multi_ink_colours.h"
#include "colour/colour_objects.h"
#include "colour/tests/colour_test_support.h"
#include "colour/item_colour_targets.h"
#include "document/current_document.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "items/item_attributes.h"
#include "items/item_listeners.h"
#include "items/item_registry.h"
#include "items/group_item.h"
#include "items/item_fields.h"
#include "items/line_frame_geometry.h"
#include "items/item_kinds.h"
#include "items/item_reference.h"
#include "items/picture_box_item.h"
#include "items/group_structure.h"
#include "items/render_devices.h"
#include "modules/hook_bus.h"
#include "output/item_outlines.h"
#include "modules/hook_registration.h"
#include "toolbox/crc32.h"
#include "output/sheet_builder.h"
#include "output/ps_device_page.h"
#include "output/output_setup_entries.h"
#include "output/device_sheet_output.h"
#include "output/job_colours.h"
#include "geometry/shape_boolean.h"
#include "toolbox/object_refs.h"
#include "modules/module_table.h"
#include "output/image_data_writer.h"
#include "output/image_record.h"
#include "items/item_predicates.h"
#include "pictures/usage/picture_link_status.h"
#include "output/output_kinds.h"
#include "output/page_information.h"
#include "fonts/tests/test_fonts.h"
#include "output/halftone_screens.h"
#include "output/postscript_job.h"
#include "output/sheet_output.h"
#include "output/sheet_placement.h"
#include "output/ps_blends.h"
#include "output/ps_colour.h"
#include "output/ps_render_device.h"
#include "output/ps_draw_procs.h"
#include "output/output_error.h"
#include "toolbox/file_faults.h"
#include "toolbox/alerts.h"
#include "output/ps_pictures.h"
#include "output/opi_comments.h"
#include "geometry/contour_direction.h"
#include "geometry/fixed_polygon.h"
#include "geometry/shape_handle.h"
#include "output/ps_jvic_pictures.h"
#include "pictures/raster/jvic_images.h"
#include "colour/device_colours.h"
#include "colour/ink_colours.h"
#include "colour/item_colour_marks.h"
#include "items/picture_content.h"
#include "items/picture_box_contents.h"
#include "pictures/boxes/picture_import.h"
#include "toolbox/clipboard.h"
#include "output/eps_comments.h"
#include "output/eps_header.h"
#include "output/eps_plates.h"
#include "pictures/boxes/picture_type_tests.h"
#include "output/tests/eps_picture_box.h"
#include "output/tests/test_output_setup.h"
#include "output/print_settings.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_refresh.h"
#include "toolbox/metafile.h"
#include "output/metafile_text.h"
#include "output/ps_frames.h"
#include "output/ps_stream.h"
#include "output/ps_text_runs.h"
#include "output/device_pictures.h"
#include "modules/app_preferences.h"
#include "pictures/boxes/picture_images.h"
#include "toolbox/print_device.h"
#include "toolbox/raster.h"
#include "document/document_model.h"
#include "items/tests/colour_dash_support.h"
#include "output/tests/ghostscript_run.h"
#include "output/tests/job_collection_probe.h"
#include "output/tests/postscript_job_fixture.h"
#include "output/tests/run_kind.h"
#include "resources/tests/program_resources.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/special_files.h"
#include "toolbox/tests/temp_folder.h"

namespace {

constexpr uint16_t kRectangleShape = 5, kLineShape = 1;
constexpr int16_t kCyan = 5, kMagenta = 6;

// The grey that grey output makes of a colour: (2 red + 5 green + blue) / 8.
int32_t greyOf(uint32_t rgb) { return (2 * int32_t(rgb >> 16 & 255) + 5 * int32_t(rgb >> 8 & 255) + int32_t(rgb & 255)) / 8; }

template <class Kind>
Kind* placeItem(SpreadRecord& spread, int32_t id, uint16_t shape, double top, double left, double bottom, double right,
                int16_t background, Fixed shade, Fixed frameWidth) {
    auto* item = new Kind;
    item->shapeCode = shape;
    item->backgroundColour = background;
    item->backgroundShade = shade;
    item->backgroundOpacity = background < 0 ? 0 : kFixedOne;
    FrameFields f = frameFieldsOf(item->geometry);
    f.frameWidth = frameWidth;
    f.frameColour = 1;
    f.frameShade = f.frameValue = kFixedOne;
    f.gapColour = 0;
    f.gapShade = f.gapValue = kFixedOne;
    putFrameFields(item->geometry, f);
    const double corners[] = {top, left, bottom, right};
    for (int i = 0; i < 4; ++i) item->outline[i] = Fixed(corners[i] * 65536);
    item->documentId = spread.documentId;
    registerItemId(item, spread.documentId, id);
    spread.appendItem(item);
    return item;
}

// The screen's image device drawing a picture box's picture as its contents.
class PictureDrawingDevice : public ImageRenderDevice {
public:
    using ImageRenderDevice::ImageRenderDevice;
    void deviceOverrideContents(ItemObject* item) override {
        if (auto* box = dynamic_cast<PictureBoxItem*>(item)) drawPictureBoxContents(*this, *box);
    }
};

class PrintedItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        installPostScriptJobParts();
        startOutputKinds();
        ASSERT_EQ(loadColourTables(), noErr);
        ASSERT_EQ(startColourModelServices(), 1);
        ASSERT_EQ(initColourStateStack(), 0);
        // The program's own colours (white, black, the process colours) for the layout.
        colours = currentColourTable();
        ASSERT_TRUE(colours);
        savedColours = std::make_unique<ColourResourceList>(colourListOf(colours)->list());
        ASSERT_TRUE(addBuiltInColours(colourListOf(colours)->list()));
        flushPendingHookRegistrations(kProgramOwnerCode);
        outputErrorWord() = 0;
        giveSpreads(doc.record(), {1}, {1});
    }
    void TearDown() override {
        if (savedColours) {
            colourListOf(colours)->list().listeners().setLocked(false);
            colourListOf(colours)->list().assignFrom(*savedColours);
        }
        setOutputJobParts({});
        stopOutputKinds();
        stopHookBus();
        // The raster reader keeps the last file's tags until it is let go.
        releaseTiffReader();
        // The colour services go as they came: a test after this one starts its own.
        stopColourModelServices();
        disposeColourCurves();
        disposeColourStateStack();
    }
    SpreadRecord& page() { return *documentSpreadAt(doc.record(), 1); }
    PictureContent* placeGreyPictureIn(int16_t colour, int16_t background);
    // Page 1 starts 36 pt into its spread. A filled box in 40 % black, a box with a 4 pt
    // frame and no background, a 3 pt line, a box with a cyan background and one in half
    // magenta over it.
    void placeSampleItems() {
        SpreadRecord& spread = page();
        placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 72, 108, 216, 324, 1, kFixedOne * 4 / 10, 0);
        placeItem<PictureBoxItem>(spread, 2, kRectangleShape, 72, 360, 216, 576, -1, kFixedOne, 4 * kFixedOne);
        placeItem<Kind5Item>(spread, 3, kLineShape, 288, 108, 288, 576, -1, kFixedOne, 3 * kFixedOne);
        placeItem<PictureBoxItem>(spread, 4, kRectangleShape, 360, 108, 648, 576, kCyan, kFixedOne, kFixedOne);
        placeItem<PictureBoxItem>(spread, 5, kRectangleShape, 432, 180, 576, 504, kMagenta, kFixedOne / 2, 0);
    }
    // A line from (v0, h0) to (v1, h1) with its width, style, gap colour and arrowhead style.
    void placeLine(int32_t id, double v0, double h0, double v1, double h1, Fixed width, int16_t style, int16_t gap,
                   uint8_t arrows) {
        auto* item = placeItem<Kind5Item>(page(), id, kLineShape, v0, h0, v1, h1, -1, kFixedOne, width);
        FrameFields f = frameFieldsOf(item->geometry);
        f.lineStyleId = style;
        f.gapColour = gap;
        f.styleFlags = uint8_t((f.styleFlags & ~kArrowStyleMask) | (arrows << kArrowStyleShift));
        putFrameFields(item->geometry, f);
    }
    // Renders the printed file with Ghostscript and compares the page with the screen
    // device's drawing of the same spread: at most edgeShare of the pixels apart, the page's
    // mean grey below inkAtLeast (it took ink).
    // With pictures, the screen's drawing shows each box's picture where output's device
    // would show its empty-box marks.
    // Links the box to a greyscale TIFF file of width x height pixels at perMetre pixels a
    // metre; its preview, white, is the document's data, the file holds the picture itself.
    // A CMYK colour of the document that prints as a spot colour, on a plate of its own; -1
    // when it could not be made.
    int16_t spotColour(const char* name, std::initializer_list<uint16_t> cmyk) {
        int16_t id = -1;
        colourListOf(colours)->addColourDefinition(modelColour(name, kCmykModel, cmyk), &id);
        if (id >= 0) setColourProperty(colours, id, 1, 1);
        return id;
    }
    // An oval box at 72, 360 to 132, 460 holding the quartered picture at three times its
    // size, larger than the box; null when the picture cannot be pasted.
    PictureBoxItem* ovalBoxWithLargePicture();
    // The content, or null.
    PictureContent* linkGreyTiff(PictureBoxItem* box, const std::string& tiff, int32_t width, int32_t height,
                                 uint32_t perMetre);
    // With drawnPage given, that raster stands for the screen device's drawing.
    void expectPrintedAsDrawn(const std::string& path, double edgeShare, double inkAtLeast, bool pictures = false,
                              const Raster* drawnPage = nullptr) {
        SpreadRecord& spread = page();
        ProgramLaunch launch;
        launch.program = programOnPath("gs");
        const std::string raster = dir.pathOf("page.ppm");
        launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r72", "-dGraphicsAlphaBits=4",
                       "-sOutputFile=" + raster, path};
        // Pictures go as CMYK images in a CMYK job: Ghostscript takes their inks without
        // its colour profiles, as the screen takes the picture's own colours.
        if (pictures) launch.args.insert(launch.args.begin() + 4, "-dUseFastColor");
        const ProgramRun run = runProgram(launch);
        ASSERT_EQ(run.status, 0) << run.err;
        printedPage = readPpm(readFile(raster));
        const Pixels& printed = printedPage;
        ASSERT_GT(printed.width, 0);

        // Our own drawing: the page's top-left corner at the paper's, as the page section puts
        // it; the screen's device draws the spread at 72 dpi.
        std::unique_ptr<ImageSurface> image = ImageSurface::create(printed.width, printed.height);
        ASSERT_TRUE(image);
        if (drawnPage) {
            ASSERT_EQ(drawnPage->width(), printed.width);
            ASSERT_EQ(drawnPage->height(), printed.height);
            for (int32_t y = 0; y < printed.height; ++y)
                for (int32_t x = 0; x < printed.width; ++x) image->raster().setRaw(x, y, image->raster().rawOfRgb(drawnPage->rgb(x, y)));
        } else {
            LayoutView view(doc.record().documentId);
            LayoutView* viewPointer = &view;
            DrawingTargetScope target(kDrawPostScript);
            std::unique_ptr<RenderDevice> device(pictures ? new PictureDrawingDevice(image.get(), &viewPointer)
                                                          : newRenderDeviceForPort(image.get(), &viewPointer));
            ASSERT_TRUE(device);
            const PageEntry* first = spreadPageEntry(spread, 0);
            device->deviceCanvas()->translate(-first->leftEdge / 65536.0, -doc.record().rulerOrigins.firstPageV / 65536.0);
            for (ItemObject* item = spread.firstItem; item; item = item->next) drawItemOnDevice(item, *device);
        }
        // The file prints in composite colour: each pixel is compared channel by channel. The
        // two rasterisers shade a part-covered edge pixel apart (Ghostscript's strokes reach
        // about a quarter pixel past their edges): within 6 everywhere but at most edgeShare
        // of the pixels, each within a pixel of an edge of the drawing, the same ink on average.
        const auto channelsApart = [](uint32_t a, uint32_t b) {
            bool apart = false;
            for (int shift : {16, 8, 0}) apart |= std::abs(int32_t(a >> shift & 255) - int32_t(b >> shift & 255)) > 6;
            return apart;
        };
        int64_t off = 0, total = 0, sumPrinted = 0, sumDrawn = 0;
        for (int32_t y = 0; y < printed.height; ++y)
            for (int32_t x = 0; x < printed.width; ++x) {
                const uint32_t a = printed.rgb[size_t(y) * size_t(printed.width) + size_t(x)];
                const uint32_t b = image->raster().rgb(x, y);
                off += channelsApart(a, b);
                sumPrinted += greyOf(a), sumDrawn += greyOf(b), ++total;
            }
        EXPECT_LT(double(off) / double(total), edgeShare) << off << " of " << total << " pixels differ";
        // Every pixel apart lies within a pixel of an edge of the screen's drawing: a frame in
        // the wrong place or of the wrong width shows as pixels apart away from any edge.
        const auto drawnAt = [&](int32_t x, int32_t y) { return image->raster().rgb(x, y); };
        int64_t awayFromEdges = 0;
        std::string where;
        for (int32_t y = 0; y < printed.height; ++y)
            for (int32_t x = 0; x < printed.width; ++x) {
                const uint32_t a = printed.rgb[size_t(y) * size_t(printed.width) + size_t(x)];
                if (!channelsApart(a, drawnAt(x, y))) continue;
                bool nearEdge = false;
                for (int32_t dy = -1; dy <= 1 && !nearEdge; ++dy)
                    for (int32_t dx = -1; dx <= 1 && !nearEdge; ++dx) {
                        const int32_t nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= printed.width || ny >= printed.height) continue;
                        nearEdge = channelsApart(drawnAt(nx, ny), drawnAt(x, y));
                    }
                if (nearEdge) continue;
                if (++awayFromEdges <= 8) where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        EXPECT_EQ(awayFromEdges, 0) << "pixels apart away from the drawing's edges:" << where;
        EXPECT_NEAR(double(sumPrinted) / double(total), double(sumDrawn) / double(total), 0.5);
        // The page is not blank: the boxes took ink.
        EXPECT_LT(double(sumPrinted) / double(total), inkAtLeast);
    }
    // The separated file names the plates, runs cleanly in Ghostscript, and each plate prints
    // in grey the ink given (in points of the page's area), within the tolerance.
    void expectPlateInks(const std::string& path, const std::vector<std::string>& plates,
                         const std::vector<double>& points, double tolerance) {
        ASSERT_EQ(platesOfFile(readFile(path)), plates);
        const GhostscriptRun run = runGhostscriptFile(path);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const auto ink = inkCoverage(path);
        ASSERT_EQ(ink.size(), points.size());
        const double page = 612.0 * 792.0;
        for (size_t i = 0; i < ink.size(); ++i) {
            EXPECT_EQ(ink[i][0] + ink[i][1] + ink[i][2], 0.0) << "a plate prints in grey";
            EXPECT_NEAR(ink[i][3] * page, points[i], tolerance) << "plate " << (i < plates.size() ? plates[i] : "");
        }
    }
    // Links the content to the file of the type: its record, which the content holds.
    PictureFileRecord* linkPictureFile(PictureContent* content, const std::string& path, uint32_t type) {
        PictureFileRecord* record = pictureFiles.addNewRecord(nullptr);
        record->fileType = type;
        record->referenceKind = 1;
        record->setPath(path.c_str());
        content->useFileRecord(record);
        pictureFiles.removeUser(record, nullptr);
        return record;
    }
    // Writes into the current stream the prolog's pieces that items use, then what draw writes
    // on a PostScript device of the layout, and a page end that reports operands left.
    void writeInProlog(const std::function<void(PostScriptRenderDevice&)>& draw) {
        for (int16_t piece : {1010, 1001, 1011, 1012, 1013, 1014, 1015, 1016, 1018, 1020, 1042, 1043})
            psWritePrologPiece(int16_t(-piece));
        psWriteLine("GalleyDict begin");
        {
            LayoutView view(doc.record().documentId);
            LayoutView* viewPointer = &view;
            DrawingTargetScope target(kDrawPostScript);
            PostScriptRenderDevice device(&viewPointer);
            draw(device);
        }
        psWriteLine("count 0 ne { (operands left) print count == } if end showpage");
    }
    // A box (id 1, no background or frame) placing an EPS file of the name in the folder: a
    // blue rectangle filling its bounding box of 100 by 40 points.
    PictureBoxItem* placeBlueEps(const char* name, double top, double left, double bottom, double right) {
        const std::string eps = dir.pathOf(name);
        std::ofstream(eps, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 40\n%%EndComments\n"
                                                "0 0 1 setrgbcolor 0 0 100 40 rectfill\n";
        auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, top, left, bottom, right, -1, kFixedOne, 0);
        givePictureFile(box, pictureFiles, eps, kEpsfFileType);
        box->pictureKindByte = 1;
        return box;
    }
    // The page Ghostscript printed in the last expectPrintedAsDrawn, at 72 dpi.
    Pixels printedPage;
    ProgramResources resources;
    ColourTable* colours = nullptr;
    std::unique_ptr<ColourResourceList> savedColours;
    // Before the document, so that it outlives the boxes whose pictures name its records.
    PictureFileTable pictureFiles{nullptr};
    ScopedTestDocument doc;
    TempFolder dir;
};

TEST_F(PrintedItemsTest, GhostscriptRendersThePageAsTheRenderDeviceDrawsIt) {
    placeSampleItems();

    const std::string path = dir.pathOf("items.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    // The page's group is placed on the sheet, its page's corner at the paper's, and its
    // items are cut to the page (in the group's units, a point in from the paper).
    EXPECT_NE(readFile(path).find("%%EndPageSetup\ngsave -37.000 -1.000 translate gsave \n1.000 37.000 793.000 649.000 gClipBox\n"),
              std::string::npos);
    expectPrintedAsDrawn(path, 0.0075, 240.0);
}

// A printer drawn on prints in colour as far as it can, whatever the settings' colour bit: a
// colour printer gets the cyan box cyan, a printer of black alone gets it grey.
TEST_F(PrintedItemsTest, APrinterDrawnOnPrintsTheColoursItCan) {
    placeSampleItems();
    // The job's result on a printer of or without colour, the page it got kept in *page.
    const auto printOn = [this](bool colour, bool refuseTheEnd, Raster* page) {
        RecordingPrintDevice printer;
        printer.postScript = false;
        printer.colour = colour;
        printer.failEndDocument = refuseTheEnd;
        setPrintTargetDevice(&printer);
        const int32_t result = runKindForDocument(kPrintKindCode, doc.record().documentId);
        setPrintTargetDevice(nullptr);
        EXPECT_EQ(printer.pagePngs.size(), 1u);
        if (!printer.pagePngs.empty()) {
            EXPECT_EQ(RasterDecodePng(printer.pagePngs[0].data(), printer.pagePngs[0].size(), page), noErr);
        }
        return result;
    };
    for (const bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour printer" : "black alone");
        Raster page(1, 1, 32);
        ASSERT_EQ(printOn(colour, false, &page), 0);
        const uint32_t rgb = page.rgb(100, 400);
        const int32_t r = int32_t(rgb >> 16 & 255), g = int32_t(rgb >> 8 & 255), b = int32_t(rgb & 255);
        if (colour) {
            EXPECT_LT(r, 64) << std::hex << rgb;
            EXPECT_GT(b, 192) << std::hex << rgb;
        } else {
            EXPECT_EQ(r, g) << std::hex << rgb;
            EXPECT_EQ(g, b) << std::hex << rgb;
            EXPECT_LT(r, 255) << "the box is not left out";
        }
    }
    // A printer that does not take the ended document has printed nothing: the job fails.
    Raster page(1, 1, 32);
    EXPECT_NE(printOn(true, true, &page), 0);
}

// A module's clip shape with its option byte set is the rectangle of every sheet on a
// printer drawn on: only what lies in its bounds is drawn. Without the byte a sheet's
// rectangle stays its pages'.
TEST_F(PrintedItemsTest, AClipShapeWithItsOptionIsTheSheetsRectangleOnAPrinterDrawnOn) {
    placeSampleItems();
    static uint8_t option = 0;
    const auto clipAtJobStart = [](void*) -> int32_t {
        ShapeHandle left = newRectShape(FixedRect{300 * kFixedOne, 0, 500 * kFixedOne, 300 * kFixedOne});
        const int32_t result = apiSetOutputClipShape(left, option);
        HandleDispose(left);
        return result;
    };
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kJobStartsHook, clipAtJobStart, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    for (const uint8_t given : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(::testing::Message() << "option " << int(given));
        option = given;
        RecordingPrintDevice printer;
        printer.postScript = false;
        setPrintTargetDevice(&printer);
        ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
        setPrintTargetDevice(nullptr);
        ASSERT_EQ(printer.pagePngs.size(), 1u);
        Raster page(1, 1, 32);
        ASSERT_EQ(RasterDecodePng(printer.pagePngs[0].data(), printer.pagePngs[0].size(), &page), noErr);
        const auto cyan = [&](int32_t x, int32_t y) {
            const uint32_t rgb = page.rgb(x, y);
            return (rgb >> 16 & 255) < 64 && (rgb & 255) > 192;
        };
        EXPECT_TRUE(cyan(110, 400)) << "the box inside the bounds";
        EXPECT_EQ(cyan(520, 400), given == 0) << "the box past the bounds' right edge";
        EXPECT_EQ(cyan(110, 620), given == 0) << "the box below the bounds";
    }
    unregisterHookHandler(kJobStartsHook, handle);
}

// The same clip shape on a PostScript print: the sheet lists the items within its bounds
// (the shape itself clips the drawing either way); without the option byte the sheet's
// rectangle stays its page's and every item of the page is listed.
TEST_F(PrintedItemsTest, AClipShapeWithItsOptionIsTheSheetsRectangleOnAPostScriptPrint) {
    placeSampleItems();
    static uint8_t option = 0;
    static std::vector<size_t> listed;
    const auto clipAtJobStart = [](void*) -> int32_t {
        ShapeHandle left = newRectShape(FixedRect{300 * kFixedOne, 0, 500 * kFixedOne, 300 * kFixedOne});
        const int32_t result = apiSetOutputClipShape(left, option);
        HandleDispose(left);
        return result;
    };
    const auto countListed = [](void* b) -> int32_t {
        const Handle items = Handle::fromRef(static_cast<SheetItemListBlock*>(b)->items);
        listed.push_back(items ? size_t(HandleSize(items)) / sizeof(SheetItemEntry) : 0);
        return 0;
    };
    uint16_t handle = 0, built = 0;
    ASSERT_EQ(registerHookHandler(kJobStartsHook, clipAtJobStart, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    ASSERT_EQ(registerHookHandler(kHookSheetItemsBuilt, countListed, 1, 950, &built), 0);
    // The cyan and magenta boxes meet the bounds; the two boxes and the line above them not.
    for (const auto& [given, expected] : {std::pair<uint8_t, size_t>{1, 2}, {0, 5}}) {
        SCOPED_TRACE(::testing::Message() << "option " << int(given));
        option = given;
        listed.clear();
        const std::string path = dir.pathOf("clipped.ps");
        ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        EXPECT_EQ(listed, std::vector<size_t>{expected});
        std::string errors;
        const Pixels page = renderWithGhostscript(path, 72, &errors);
        ASSERT_GT(page.width, 600) << errors;
        ASSERT_GT(page.height, 700) << errors;
        const uint32_t cyan = page.rgb[400 * size_t(page.width) + 110];
        EXPECT_LT(cyan >> 16 & 255, 64u) << "the box meeting the bounds is drawn " << std::hex << cyan;
        EXPECT_GT(cyan & 255, 192u) << std::hex << cyan;
    }
    unregisterHookHandler(kHookSheetItemsBuilt, built);
    unregisterHookHandler(kJobStartsHook, handle);
}

// A printer not driven with PostScript is drawn on through the render device: the test
// printer's page is what Ghostscript makes of the same document printed to a PostScript file,
// with and without crop and registration marks. With marks comes the page information line,
// which both draw in the font that stands in for the marks font (the test fonts have none of
// its name).
TEST_F(PrintedItemsTest, APrinterDrawnOnGetsThePageThatItsPostScriptPrintShows) {
    TempFolder fontFolder;
    const TestFontService fonts(fontFolder);
    placeSampleItems();
    uint16_t blank = 0;
    const auto printBoth = [&](const std::string& path, Raster* drawn) {
        ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        RecordingPrintDevice printer;
        printer.postScript = false;
        setPrintTargetDevice(&printer);
        ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
        setPrintTargetDevice(nullptr);
        EXPECT_TRUE(printer.packets.empty()) << "no PostScript reaches the printer";
        EXPECT_EQ(printer.documentsEnded, 1);
        ASSERT_EQ(printer.pagePngs.size(), 1u);
        ASSERT_EQ(RasterDecodePng(printer.pagePngs[0].data(), printer.pagePngs[0].size(), drawn), noErr);
    };
    for (const bool marks : {false, true}) {
        SCOPED_TRACE(marks ? "with marks" : "without marks");
        if (marks) {
            // Marks on a page smaller than the paper, so that they fall on it.
            doc.record().settings.pageWidth = 432 << 16;
            PrintSettings settings{};
            settings.outputFlags = kSheetMarksShifted | kOutputPortrait;
            settings.markLength = 18 << 16;
            settings.markOffset = 6 << 16;
            if (doc.record().outputSettings) HandleDispose(doc.record().outputSettings);
            doc.record().outputSettings = HandleNewClear(int32_t(sizeof settings));
            std::memcpy(*doc.record().outputSettings, &settings, sizeof settings);
        }
        const std::string path = dir.pathOf(marks ? "marks.ps" : "items.ps");
        Raster drawn(1, 1, 32);
        printBoth(path, &drawn);
        expectPrintedAsDrawn(path, 0.0075, 240.0, false, &drawn);
    }
    // The line itself: the pixels it changes lie in the mark area above the page (the top
    // 12 rows), on the device's page as on Ghostscript's; a module may empty it.
    ASSERT_EQ(registerHookHandler(kHookPageInformation, [](void* block) {
        static_cast<uint8_t*>(block)[0] = 0;
        return int32_t(0);
    }, kHookModeInTurn, kHookPriorityFirst, &blank), 0);
    Raster drawnBlank(1, 1, 32);
    printBoth(dir.pathOf("blank.ps"), &drawnBlank);
    unregisterHookHandler(kHookPageInformation, blank);
    Raster drawnLine(1, 1, 32);
    printBoth(dir.pathOf("line.ps"), &drawnLine);
    const Pixels printedBlank = renderWithGhostscript(dir.pathOf("blank.ps"), 72);
    const Pixels printedLine = renderWithGhostscript(dir.pathOf("line.ps"), 72);
    ASSERT_EQ(printedLine.width, printedBlank.width);
    ASSERT_EQ(printedLine.width, drawnLine.width());
    int32_t printedChanged = 0, drawnChanged = 0, outsideBand = 0;
    for (int32_t y = 0; y < printedLine.height; ++y)
        for (int32_t x = 0; x < printedLine.width; ++x) {
            const size_t at = size_t(y) * size_t(printedLine.width) + size_t(x);
            const bool printed = greyOf(printedLine.rgb[at]) + 64 < greyOf(printedBlank.rgb[at]);
            const bool drawnNow = greyOf(drawnLine.rgb(x, y)) + 64 < greyOf(drawnBlank.rgb(x, y));
            printedChanged += printed, drawnChanged += drawnNow;
            outsideBand += (printed || drawnNow) && y >= 12;
        }
    EXPECT_GT(printedChanged, 20);
    EXPECT_GT(drawnChanged, 20);
    EXPECT_EQ(outsideBand, 0);
}

// A page twice as wide as the paper, printed fit to paper: the job's scale brings the box at
// its far right onto the paper, where Ghostscript draws it at the fitted 47 % (576 points of
// custom paper over a 1224-point page); printed at the settings' 100 % it lies off the paper.
TEST_F(PrintedItemsTest, FitToPaperBringsAPageLargerThanThePaperOntoIt) {
    doc.record().settings.pageWidth = 1224 << 16;
    SpreadRecord& spread = page();
    // Page 1 starts 36 pt into its spread: the box spans 1100 to 1200 points of the page.
    placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 100, 1136, 200, 1236, 1, kFixedOne, 0);
    const auto inkAt = [](const Pixels& p, int32_t x, int32_t y) {
        return x < p.width && y < p.height ? greyOf(p.rgb[size_t(y) * size_t(p.width) + size_t(x)]) < 64 : false;
    };
    const std::string path = dir.pathOf("fitted.ps");
    setPrintJobChoices(1, kOutputFitToPaper);
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const Pixels fitted = renderWithGhostscript(path, 72);
    ASSERT_GT(fitted.width, 0);
    // 1100 to 1200 at 47 % is 517 to 564; 100 to 200 is 47 to 94.
    EXPECT_TRUE(inkAt(fitted, 540, 70));
    EXPECT_FALSE(inkAt(fitted, 540, 110));
    EXPECT_FALSE(inkAt(fitted, 505, 70));
    setPrintJobChoices(1, 0);
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const Pixels actual = renderWithGhostscript(path, 72);
    ASSERT_GT(actual.width, 0);
    EXPECT_FALSE(inkAt(actual, 540, 70));
    setPrintJobChoices(1, 0);
}

// Frames of boxes print as strokes of their middle at their width: solid frames (one
// thinner than a point) and a stripe (drawn as the screen draws it) match the screen's page;
// dashed frames over their gap colour, a dotted one with round caps and a pattern of an odd
// count print their dash arrays and run in Ghostscript.
TEST_F(PrintedItemsTest, FramesPrintAsStrokesWithTheirDashes) {
    SpreadRecord& spread = page();
    ResourceTables* tables = doc.record().model->resourceTables;
    const int16_t stripe = addDashStyle(tables, "Stripe", {kFixedOne / 3, kFixedOne / 3, kFixedOne / 3}, 0, true);
    auto styled = [&](int32_t id, double top, double left, int16_t style, int16_t gap, Fixed width) {
        auto* box = placeItem<PictureBoxItem>(spread, id, kRectangleShape, top, left, top + 120, left + 180, -1,
                                              kFixedOne, width);
        FrameFields f = frameFieldsOf(box->geometry);
        f.lineStyleId = style;
        f.gapColour = gap;
        putFrameFields(box->geometry, f);
        return box;
    };
    styled(1, 72, 108, 0, 0, 6 * kFixedOne);
    styled(2, 72, 360, stripe, kCyan, 9 * kFixedOne);
    styled(3, 240, 108, 0, 0, kFixedOne / 4);
    // A style id that names nothing prints solid.
    styled(8, 240, 580, 999, kCyan, 3 * kFixedOne);
    const std::string solid = dir.pathOf("solid.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, solid), 0);
    // The frame's colour (black, the page's first) goes out as the document colour.
    EXPECT_NE(readFile(solid).find("0 setlinejoin gSpotOff\n0 gGrey\n6.000 setlinewidth\n112.000 76.000 286.000 190.000 gOutRect stroke"),
              std::string::npos);
    expectPrintedAsDrawn(solid, 0.01, 252.0);

    const int16_t dashed = addDashStyle(tables, "Long", {12 * kFixedOne, 6 * kFixedOne}, 0);
    const int16_t dotted = addDashStyle(tables, "Dots", {0, 8 * kFixedOne}, 1);
    const int16_t odd = addDashStyle(tables, "Odd", {9 * kFixedOne, 6 * kFixedOne, 3 * kFixedOne}, 0);
    styled(4, 240, 360, dashed, kCyan, 4 * kFixedOne);
    styled(5, 420, 108, dotted, 0, 4 * kFixedOne);
    styled(6, 420, 360, odd, kMagenta, 3 * kFixedOne);
    // A style whose elements are all 0, one of the most elements a style holds, and a frame
    // far wider than its box all run.
    std::vector<Fixed> many(kDashElementsMaximum, kFixedOne);
    const int16_t zeros = addDashStyle(tables, "Zeros", {0, 0, 0, 0}, 1);
    const int16_t longest = addDashStyle(tables, "Many", many, 2);
    styled(9, 72, 580, zeros, kCyan, 4 * kFixedOne);
    styled(10, 240, 580, longest, kMagenta, 2 * kFixedOne);
    styled(11, 420, 580, dashed, kCyan, 30000 * kFixedOne);
    // A frame narrower than a unit prints at 0.125 pt, its stored width kept.
    const PictureBoxItem* hairline = styled(7, 72, 580, 0, 0, -1);
    const std::string path = dir.pathOf("dashed.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    for (const char* dash : {"0 setlinecap 0 12.0000 6.0000 2 array astore exch setdash",
                             "1 setlinecap 0 0 8.0010 2 array astore exch setdash",
                             "0 setlinecap 3.000 12.0000 6.0000 2 array astore exch setdash"})
        EXPECT_NE(text.find(dash), std::string::npos) << dash;
    EXPECT_NE(text.find(".125 setlinewidth"), std::string::npos);
    EXPECT_EQ(frameFieldsOf(hairline->geometry).frameWidth, -1);
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// A dash pattern stretched to its corners is fitted to each side with its dashes centred on
// the corners, and to a line's length: frames thin and thick and lines upright and slanted
// print as the screen draws them, where one dash array along the whole path laid the dashes
// elsewhere.
TEST_F(PrintedItemsTest, DashesStretchedToCornersPrintAsTheScreenDrawsThem) {
    SpreadRecord& spread = page();
    DashStripeRecord r{};
    std::strncpy(r.name, "Stretched", sizeof r.name - 1);
    r.kind = kDashPattern;
    r.elementCount = 2;
    r.elements[0] = 12 * kFixedOne;
    r.elements[1] = 6 * kFixedOne;
    r.patternLength = 18 * kFixedOne;
    r.stretchToCorners = 1;
    int32_t id = -1;
    ASSERT_EQ(addDash(doc.record().model->resourceTables, &r, &id), 0);
    const struct {
        double top, left;
        Fixed width;
    } boxes[] = {{72, 108, 4 * kFixedOne}, {240, 108, 10 * kFixedOne}};
    int32_t itemId = 1;
    for (const auto& b : boxes) {
        auto* box = placeItem<PictureBoxItem>(spread, itemId++, kRectangleShape, b.top, b.left, b.top + 125,
                                              b.left + 185, -1, kFixedOne, b.width);
        FrameFields f = frameFieldsOf(box->geometry);
        f.lineStyleId = static_cast<int16_t>(id);
        putFrameFields(box->geometry, f);
    }
    placeLine(itemId++, 420, 108, 420, 400, 4 * kFixedOne, static_cast<int16_t>(id), 0, 0);
    placeLine(itemId++, 460, 108, 600, 300, 6 * kFixedOne, static_cast<int16_t>(id), 0, 0);
    const std::string path = dir.pathOf("stretched.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    expectPrintedAsDrawn(path, 0.01, 254.0);
}

// The narrowest widths a line prints with: 0 or less as 0.125 pt, up to 640 units as 641.
TEST(PrintedLineWidth, ThinLinesPrintAtTheirLeastWidths) {
    const std::pair<Fixed, Fixed> cases[] = {{kFixedMin, 8192}, {-1, 8192}, {0, 8192},     {1, 641},
                                             {640, 641},        {641, 641}, {642, 642},    {kFixedMax, kFixedMax}};
    for (auto [width, printed] : cases) EXPECT_EQ(printedLineWidth(width), printed) << width;
}

// Lines print as strokes of their segment at their width: solid, thin (0 as 0.125 pt) and
// diagonal lines, and a box framed with an uneven stripe (each line on its own over the gap
// colour), match the screen's drawing of the page.
TEST_F(PrintedItemsTest, LinesAndStripedFramesPrintAsTheScreenDrawsThem) {
    SpreadRecord& spread = page();
    ResourceTables* tables = doc.record().model->resourceTables;
    const int16_t uneven = addDashStyle(tables, "Uneven", {kFixedOne / 2, kFixedOne / 4, kFixedOne / 4}, 0, true);
    placeItem<Kind5Item>(spread, 1, kLineShape, 90, 108, 90, 540, -1, kFixedOne, 3 * kFixedOne);
    placeItem<Kind5Item>(spread, 2, kLineShape, 120, 108, 120, 540, -1, kFixedOne, 0);
    placeItem<Kind5Item>(spread, 3, kLineShape, 150, 108, 260, 540, -1, kFixedOne, 5 * kFixedOne);
    auto* box = placeItem<PictureBoxItem>(spread, 4, kRectangleShape, 300, 108, 460, 360, -1, kFixedOne,
                                          12 * kFixedOne);
    FrameFields f = frameFieldsOf(box->geometry);
    f.lineStyleId = uneven;
    f.gapColour = kCyan;
    putFrameFields(box->geometry, f);
    const std::string path = dir.pathOf("lines.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    // The thin line at 0.125 pt; the stripe's lines at 6 and 3 pt over the whole 12 in cyan.
    for (const char* pen : {".125 .125 gPen", "6.000 setlinewidth", "3.000 setlinewidth", "12.000 setlinewidth"})
        EXPECT_NE(text.find(pen), std::string::npos) << pen;
    expectPrintedAsDrawn(path, 0.01, 254.0);
}

// A stripe whose lines lie further out than the writer's 16.16 numbers reach (elements of
// 30000 times the width) stops the job with an error, on a box and on a line; never a line
// moved to the range's edge.
TEST_F(PrintedItemsTest, AStripeWiderThanTheWritersNumbersStopsTheJob) {
    ResourceTables* tables = doc.record().model->resourceTables;
    const int16_t huge = addDashStyle(tables, "Huge", {kFixedOne / 4, 30000 * kFixedOne, kFixedOne / 4}, 0, true);
    for (const bool line : {false, true}) {
        SCOPED_TRACE(line ? "a line" : "a box");
        ItemObject* item = line ? static_cast<ItemObject*>(placeItem<Kind5Item>(page(), 1, kLineShape, 90, 108, 90, 540,
                                                                                  -1, kFixedOne, 2 * kFixedOne))
                                : placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 300, 108, 460, 360, -1,
                                                            kFixedOne, 2 * kFixedOne);
        FrameFields f = frameFieldsOf(item->geometry);
        f.lineStyleId = huge;
        putFrameFields(item->geometry, f);
        const std::string path = dir.pathOf("huge stripe.ps");
        EXPECT_EQ(printDocumentToFile(doc.record().documentId, path),
                  outputErrorResultCode(kOutputCancelledOrFailed, paramErr));
        EXPECT_EQ(readFile(path).find("32767"), std::string::npos);
        f.lineStyleId = 0;
        putFrameFields(item->geometry, f);
    }
}

// The corner shapes (rounded, bevelled, concave) and a turned box frame as the screen draws
// them, solid and with an uneven stripe over a gap colour.
TEST_F(PrintedItemsTest, CornerShapesAndTurnedFramesPrintAsTheScreenDrawsThem) {
    SpreadRecord& spread = page();
    ResourceTables* tables = doc.record().model->resourceTables;
    const int16_t uneven = addDashStyle(tables, "Uneven", {kFixedOne / 2, kFixedOne / 4, kFixedOne / 4}, 0, true);
    struct Case {
        uint16_t shape;
        double top, left;
        int16_t style;
        Fixed rotation;
    };
    const Case cases[] = {{6, 72, 108, 0, 0}, {7, 72, 360, uneven, 0}, {8, 300, 108, 0, 0}, {5, 300, 360, 0, 20 * kFixedOne}};
    int32_t id = 1;
    for (const Case& c : cases) {
        auto* box = placeItem<PictureBoxItem>(spread, id++, c.shape, c.top, c.left, c.top + 160, c.left + 200, -1,
                                              kFixedOne, 10 * kFixedOne);
        box->outline[4] = 30 * kFixedOne;  // the corner radius
        box->rotation = c.rotation;
        FrameFields f = frameFieldsOf(box->geometry);
        f.lineStyleId = c.style;
        f.gapColour = kMagenta;
        putFrameFields(box->geometry, f);
    }
    const std::string path = dir.pathOf("corners.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    expectPrintedAsDrawn(path, 0.02, 252.0);
}

// Boxes of rounded, concave and bevelled corners and ovals, one turned 30 degrees, with
// their backgrounds and frames: the page prints their shapes as the screen draws them,
// the corners their curves cut off left unprinted.
TEST_F(PrintedItemsTest, CurvedBoxesPrintTheirBackgroundsAndFramesAlongTheCurve) {
    SpreadRecord& spread = page();
    struct Case {
        uint16_t shape;
        double top, left;
        Fixed rotation;
    };
    const Case cases[] = {{6, 72, 108, 0}, {7, 72, 360, 0}, {8, 300, 108, 0}, {9, 300, 360, 0}, {9, 520, 200, 30 * kFixedOne}};
    int32_t id = 1;
    for (const Case& c : cases) {
        auto* box = placeItem<PictureBoxItem>(spread, id++, c.shape, c.top, c.left, c.top + 160, c.left + 200, kCyan,
                                              kFixedOne, 8 * kFixedOne);
        box->outline[4] = 80 * kFixedOne;  // the corner size: a radius of 40
        box->rotation = c.rotation;
    }
    const std::string path = dir.pathOf("curves.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    expectPrintedAsDrawn(path, 0.02, 250.0);
    // 6 pt in from the rectangle's corner along its diagonal: inside the rounded, concave
    // and bevelled cuts and outside the ovals, so unprinted; the middle is printed.
    ASSERT_GT(printedPage.width, 0);
    const double pageLeft = spreadPageEntry(spread, 0)->leftEdge / 65536.0;
    const double pageTop = doc.record().rulerOrigins.firstPageV / 65536.0;
    const auto printedAt = [&](double v, double h) {
        return printedPage.rgb[size_t(v - pageTop) * size_t(printedPage.width) + size_t(h - pageLeft)];
    };
    for (const Case& c : cases) {
        if (c.rotation != 0) continue;
        SCOPED_TRACE(c.shape);
        EXPECT_EQ(printedAt(c.top + 6, c.left + 6), 0xFFFFFFu);
        EXPECT_NE(printedAt(c.top + 80, c.left + 100), 0xFFFFFFu);
    }
}

// Boxes of the shapes, framed and filled, turned and skewed as given, some with a dashed
// frame on round joins; shape 11 is a free polygon notched on its left, or (in the right
// column) a closed curve of four anchors.
struct BoxShapeCase {
    uint16_t shape;
    double top, left;
    Fixed corner, rotation, skew;
    bool dashed;
};
void placeBoxShapes(SpreadRecord& spread, ResourceTables* tables, std::initializer_list<BoxShapeCase> cases) {
    const int16_t rounded = addDashStyle(tables, "Round", {12 * kFixedOne, 6 * kFixedOne}, 0, false, 1);
    int32_t id = 1;
    for (const BoxShapeCase& c : cases) {
        auto* box = placeItem<PictureBoxItem>(spread, id++, c.shape, c.top, c.left, c.top + 130, c.left + 150, kCyan,
                                              kFixedOne, 4 * kFixedOne);
        box->outline[4] = c.corner;
        box->rotation = c.rotation;
        box->skew = c.skew;
        FrameFields f = frameFieldsOf(box->geometry);
        f.lineStyleId = c.dashed ? rounded : int16_t(0);
        f.gapColour = kMagenta;
        putFrameFields(box->geometry, f);
        if (c.shape != 11) continue;
        const bool curve = c.left > 400;
        ShapeHandle s = newOneContourShape(int16_t(curve ? 15 : 6));
        ShapeContour* contour = shapeContour(s, 0);
        FixedPoint* p = contourPoints(contour);
        const auto at = [&](double v, double h) { return FixedPoint{Fixed((c.top + v) * 65536), Fixed((c.left + h) * 65536)}; };
        if (curve) {
            contour->flags |= kContourBezier;
            const FixedPoint anchors[5] = {at(0, 75), at(65, 150), at(130, 75), at(65, 0), at(0, 75)};
            for (int i = 0; i < 5; ++i) {
                const double dh = i % 2 == 0 ? 45 : 0, dv = i % 2 == 0 ? 0 : 35;
                const double sign = i == 2 || i == 3 ? -1 : 1;
                p[3 * i] = {Fixed(anchors[i].v - sign * dv * 65536), Fixed(anchors[i].h - sign * dh * 65536)};
                p[3 * i + 1] = anchors[i];
                p[3 * i + 2] = {Fixed(anchors[i].v + sign * dv * 65536), Fixed(anchors[i].h + sign * dh * 65536)};
            }
        } else {
            const FixedPoint notched[6] = {at(0, 0), at(0, 150), at(130, 150), at(130, 0), at(65, 50), at(0, 0)};
            std::copy(notched, notched + 6, p);
        }
        box->outline[0] = int32_t(s.ref());
    }
}

// Every box shape prints its outline as the screen draws it: the rectangle, the corner
// shapes and the oval, upright, turned and skewed, a corner too small to show...
TEST_F(PrintedItemsTest, EveryStandardBoxShapePrintsItsOutlineAsTheScreenDrawsIt) {
    placeBoxShapes(page(), doc.record().model->resourceTables,
                   {{5, 30, 50, 0, 0, 0, false},
                    {6, 30, 240, 40 * kFixedOne, 15 * kFixedOne, 0, false},
                    {6, 30, 430, kFixedOne / 2, 0, 0, false},
                    {7, 200, 50, 50 * kFixedOne, 0, 0, false},
                    {8, 200, 240, 60 * kFixedOne, 0, 10 * kFixedOne, false},
                    {9, 200, 430, 0, 30 * kFixedOne, 0, false}});
    const std::string path = dir.pathOf("shapes.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    expectPrintedAsDrawn(path, 0.03, 250.0);
    // Each went by its own procedure, the turned ones through their own mapping.
    const std::string text = readFile(path);
    for (const char* procedure : {"gOutRect fill", "gOutRound gOutMatrixEnd", "gOutConcave fill", "gOutBevel gOutMatrixEnd",
                                  "gOutOval gOutMatrixEnd"})
        EXPECT_NE(text.find(procedure), std::string::npos) << procedure;
}

// ...and dashed frames on round joins along them, a free polygon and a free curve.
TEST_F(PrintedItemsTest, FreeShapesAndDashedBoxFramesPrintAsTheScreenDrawsThem) {
    placeBoxShapes(page(), doc.record().model->resourceTables,
                   {{7, 30, 50, 50 * kFixedOne, 0, 0, true},
                    {9, 30, 240, 0, 0, 0, true},
                    {8, 30, 430, 40 * kFixedOne, 0, 0, true},
                    {11, 200, 240, 0, 0, 0, false},
                    {11, 200, 430, 0, 20 * kFixedOne, 0, false},
                    {5, 400, 50, 0, 20 * kFixedOne, 0, true}});
    const std::string path = dir.pathOf("shapes.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    expectPrintedAsDrawn(path, 0.03, 250.0);
}

// Reduced pages: the page prints at an eighth in the sheet's corner, 24 points in, inside
// its frame; nothing is left where the page would print at full size.
TEST_F(PrintedItemsTest, AReducedPagePrintsAtItsPlaceOnTheSheet) {
    // 12 pt thick across the page at y 100, x 72 to 504.
    placeLine(1, 100, 108, 100, 540, 12 * kFixedOne, 0, kCyan, 0);
    PrintSettings settings{};
    settings.outputFlags = kOutputPortrait | kOutputThumbnails;
    HandleDispose(doc.record().outputSettings);
    doc.record().outputSettings = HandleNewClear(int32_t(sizeof settings));
    std::memcpy(*doc.record().outputSettings, &settings, sizeof settings);
    setPrintJobChoices(1, kOutputThumbnails);
    const std::string path = dir.pathOf("reduced.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    setPrintJobChoices(1, 0);
    std::string errors;
    const Pixels printed = renderWithGhostscript(path, 72, &errors);
    ASSERT_GT(printed.width, 0) << errors;
    const auto grey = [&](int32_t x, int32_t y) { return greyOf(printed.rgb[size_t(y) * size_t(printed.width) + size_t(x)]); };
    // The line at an eighth: x 33 to 87, y 36.5 (1.5 pt thick).
    EXPECT_LT(grey(40, 36), 128);
    EXPECT_LT(grey(80, 36), 128);
    EXPECT_GT(grey(95, 36), 200) << "the line ends at its page's eighth";
    EXPECT_GT(grey(300, 100), 200) << "nothing at full size";
    // The frame around the page's eighth: 24 to 100.5 across, 24 to 123 down.
    EXPECT_LT(grey(60, 123), 200);
    EXPECT_LT(grey(100, 70), 200);
    EXPECT_GT(grey(60, 70), 200);
}

// Several reduced pages on one sheet, rendered: each page's box where its group lies (76.5
// by 99 points at an eighth, 36 points apart, from 24 points in), cut to its page; with
// spreads, a spread's two pages side by side with the next group after them in the row.
TEST_F(PrintedItemsTest, ReducedPagesAndSpreadsPrintWhereTheirGroupsLie) {
    PrintSettings settings{};
    settings.outputFlags = kOutputPortrait | kOutputThumbnails;
    HandleDispose(doc.record().outputSettings);
    doc.record().outputSettings = HandleNewClear(int32_t(sizeof settings));
    std::memcpy(*doc.record().outputSettings, &settings, sizeof settings);
    const auto render = [&](uint32_t flags) {
        setPrintJobChoices(1, flags);
        const std::string path = dir.pathOf("sheet.ps");
        EXPECT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        setPrintJobChoices(1, 0);
        std::string errors;
        Pixels printed = renderWithGhostscript(path, 72, &errors);
        EXPECT_GT(printed.width, 0) << errors;
        return printed;
    };
    const auto greyAt = [](const Pixels& p, int32_t x, int32_t y) {
        return greyOf(p.rgb[size_t(y) * size_t(p.width) + size_t(x)]);
    };

    // Three one-page spreads; a black box 160 to 480 down and 160 to 400 across each page
    // (pages start 36 points into their spread); the first page's box runs on past its
    // page's right edge (648) onto the pasteboard.
    giveSpreads(doc.record(), {1}, {1, 1, 1});
    for (int16_t s = 1; s <= 3; ++s)
        placeItem<PictureBoxItem>(*documentSpreadAt(doc.record(), s), s, kRectangleShape, 160, 196,
                                  480, s == 1 ? 760 : 436, 1, kFixedOne, 0);
    const Pixels pages = render(kOutputThumbnails);
    ASSERT_GT(pages.width, 0);
    for (int32_t column = 0; column < 3; ++column) {
        const int32_t x = 24 + column * 225 / 2;  // the group's left on the sheet
        EXPECT_LT(greyAt(pages, x + 35, 64), 64) << "page " << column + 1;
        EXPECT_GT(greyAt(pages, x + 10, 64), 200) << "page " << column + 1;
        EXPECT_GT(greyAt(pages, x + 35, 90), 200) << "page " << column + 1;
    }
    EXPECT_LT(greyAt(pages, 96, 64), 64) << "the first box reaches its page's edge";
    EXPECT_GT(greyAt(pages, 106, 64), 200) << "and is cut there";
    EXPECT_GT(greyAt(pages, 24 + 3 * 225 / 2 + 35, 64), 200) << "no fourth page";
    EXPECT_GT(greyAt(pages, 59, 135 + 64), 200) << "no second row";

    // A two-page spread and a one-page spread: the boxes of the spread's second page and
    // of page 3, each 20 to 50 points into its page at an eighth.
    giveSpreads(doc.record(), {1}, {2, 1});
    placeItem<PictureBoxItem>(*documentSpreadAt(doc.record(), 1), 1, kRectangleShape, 160, 808, 480, 1048, 1,
                              kFixedOne, 0);
    placeItem<PictureBoxItem>(*documentSpreadAt(doc.record(), 2), 2, kRectangleShape, 160, 196, 480, 436, 1,
                              kFixedOne, 0);
    const Pixels spreads = render(kOutputThumbnails | kOutputSpreads);
    ASSERT_GT(spreads.width, 0);
    EXPECT_GT(greyAt(spreads, 24 + 35, 64), 200) << "the spread's first page is empty";
    EXPECT_LT(greyAt(spreads, 24 + 76 + 35, 64), 64) << "its second page beside it";
    EXPECT_LT(greyAt(spreads, 24 + 153 + 36 + 35, 64), 64) << "page 3 after the spread";
    EXPECT_GT(greyAt(spreads, 24 + 153 + 18, 64), 200) << "the gap between the groups";
    EXPECT_LT(greyAt(spreads, 24 + 153 / 2, 110), 200) << "the spread's dividing line";
}

// The turn a module gives a page group (hook 683) and the flips it asks for with it.
Fixed gGroupTurn = 0;
uint8_t gGroupFlips = 0;
int32_t turnGroup(void* block) {
    auto* b = static_cast<SheetDrawBlock*>(block);
    b->rotation = gGroupTurn;
    b->flips = gGroupFlips;
    return 0;
}

// A module halves a page group's scale (hook 683).
int32_t halveGroup(void* block) {
    auto* b = static_cast<SheetDrawBlock*>(block);
    b->scaleH /= 2;
    b->scaleV /= 2;
    return 0;
}

// A module turns a page's group (hook 683): the page turns about the centre of its clip
// rectangle A, clockwise on the page for a positive angle as PostScript's rotate turns the
// page's downward axes, and is cut to its clip turned with it. A black square 72 to 144
// points across and down the 612 by 792 page (its centre 198 left of and 288 above the
// page's centre) lands, turned half round, 198 right and 288 below; a quarter, 288 right
// and 198 above; flipped across the page as well, half round leaves it 288 below.
TEST_F(PrintedItemsTest, AModuleTurnsAPageGroupAboutItsCentre) {
    PrintSettings settings{};
    settings.outputFlags = kOutputPortrait;
    HandleDispose(doc.record().outputSettings);
    doc.record().outputSettings = HandleNewClear(int32_t(sizeof settings));
    std::memcpy(*doc.record().outputSettings, &settings, sizeof settings);
    placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 144, 180, 1, kFixedOne, 0);
    // On the pasteboard right of the page, 380 to 412 down: a quarter turn would bring it
    // onto the paper at 760 down, below the turned page, where the turned clip cuts it.
    placeItem<PictureBoxItem>(page(), 2, kRectangleShape, 380, 686, 412, 726, 1, kFixedOne, 0);
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPlaceGroup, turnGroup, 1, 950, &handle), 0);
    struct Case {
        Fixed turn;
        uint8_t flips;
        int32_t x, y;  // where the square's centre prints
        const char* why;
    } cases[] = {
        {0, 0, 108, 108, "upright"},
        {180 << 16, 0, 504, 684, "half round"},
        {90 << 16, 0, 594, 198, "a quarter"},
        {180 << 16, kFlipAcross, 108, 684, "half round, flipped across"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        gGroupTurn = c.turn;
        gGroupFlips = c.flips;
        const std::string path = dir.pathOf("turned.ps");
        ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        std::string errors;
        const Pixels printed = renderWithGhostscript(path, 72, &errors);
        ASSERT_GT(printed.width, 0) << errors;
        const auto grey = [&](int32_t x, int32_t y) {
            return greyOf(printed.rgb[size_t(y) * size_t(printed.width) + size_t(x)]);
        };
        EXPECT_LT(grey(c.x, c.y), 64);
        EXPECT_LT(grey(c.x - 30, c.y + 30), 64) << "the whole square";
        EXPECT_GT(grey(c.x - 42, c.y), 200) << "and no more";
        EXPECT_GT(grey(c.x + 42, c.y), 200) << "and no more";
        if (c.turn != 0) {
            EXPECT_GT(grey(108, 108), 200) << "nothing where the page was upright";
        }
        if (c.turn == 90 << 16) {
            EXPECT_GT(grey(306, 760), 200) << "the pasteboard stays cut off";
        }
    }
    gGroupTurn = 0;
    gGroupFlips = 0;
    unregisterHookHandler(kHookPlaceGroup, handle);
}

// The pages hooks 154 and 155 were raised for, and what their handlers write: a grey
// ground under the group's items from the first, a mark after them from the second.
std::vector<std::pair<int16_t, int32_t>> gGroupHooks;
int32_t groupBegins(void* block) {
    gGroupHooks.push_back({kHookGroupBegins, static_cast<GroupDrawnBlock*>(block)->page});
    psWriteLine("% group begins");
    psWriteLine("0.8 setgray -1000 -1000 3000 3000 rectfill");
    return 0;
}
int32_t groupDrawn(void* block) {
    gGroupHooks.push_back({kHookGroupDrawn, static_cast<GroupDrawnBlock*>(block)->page});
    psWriteLine("% group drawn");
    return 0;
}

// A module hears each page group begin (hook 154) before its items and end (155) after
// them, with the group's page number, and writes inside the group's frame: a half scale
// that a module gives the group (hook 683) shrinks the module's drawing with the items, and
// what hook 154's handler paints is cut to the group's page. What the first handler paints
// lies under the items; each hook's writing has a graphics state of its own, so nothing the
// handlers set reaches the items. Without handlers nothing of either is written.
TEST_F(PrintedItemsTest, ModulesWriteInsideAPageGroupBeforeAndAfterItsItems) {
    placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 144, 180, 1, kFixedOne, 0);
    const std::string path = dir.pathOf("groups.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string plain = readFile(path);
    EXPECT_EQ(plain.find("% group"), std::string::npos);

    uint16_t begins = 0, drawn = 0;
    ASSERT_EQ(registerHookHandler(kHookGroupBegins, groupBegins, 1, 950, &begins), 0);
    ASSERT_EQ(registerHookHandler(kHookGroupDrawn, groupDrawn, 1, 950, &drawn), 0);
    gGroupHooks.clear();
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    const std::vector<std::pair<int16_t, int32_t>> heard = {{kHookGroupBegins, 1}, {kHookGroupDrawn, 1}};
    EXPECT_EQ(gGroupHooks, heard);
    const size_t first = text.find("% group begins"), last = text.find("% group drawn");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
    // Each handler's writing is framed by its own graphics state.
    const size_t frame = text.rfind("gsave", first);
    ASSERT_NE(frame, std::string::npos);
    EXPECT_EQ(text.substr(frame, first - frame).find("scale"), std::string::npos) << "an unscaled group";
    EXPECT_LT(text.find("grestore", first), last) << "the first frame closes before the items";
    std::string errors;
    Pixels printed = renderWithGhostscript(path, 72, &errors);
    ASSERT_GT(printed.width, 0) << errors;
    const auto grey = [&](int32_t x, int32_t y) {
        return greyOf(printed.rgb[size_t(y) * size_t(printed.width) + size_t(x)]);
    };
    EXPECT_LT(grey(108, 108), 64) << "the box over the module's ground";
    EXPECT_NEAR(grey(300, 400), 204, 8) << "the module's ground around it";

    // A module halves the group: the module's writing is halved with the items.
    uint16_t place = 0;
    ASSERT_EQ(registerHookHandler(kHookPlaceGroup, halveGroup, 1, 950, &place), 0);
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string halved = readFile(path);
    for (const char* marker : {"% group begins", "% group drawn"}) {
        SCOPED_TRACE(marker);
        const size_t at = halved.find(marker), open = halved.rfind("%%EndPageSetup", at);
        ASSERT_NE(at, std::string::npos);
        ASSERT_NE(open, std::string::npos);
        EXPECT_NE(halved.substr(open, at - open).find("gsave .500 .500 scale"), std::string::npos) << halved.substr(open, at - open);
    }
    printed = renderWithGhostscript(path, 72, &errors);
    ASSERT_GT(printed.width, 0) << errors;
    EXPECT_GT(grey(130, 130), 200) << "the box no longer stands where it stood";
    EXPECT_NEAR(grey(150, 200), 204, 8) << "the module's ground on the halved page";
    EXPECT_GT(grey(450, 600), 200) << "and cut to it";
    unregisterHookHandler(kHookPlaceGroup, place);
    unregisterHookHandler(kHookGroupBegins, begins);
    unregisterHookHandler(kHookGroupDrawn, drawn);
}

// While a sheet is written no listener of its items is called: a module that moves a box
// from hook 154 changes it without the box's listeners hearing, and they are all back once
// the sheet is done, a later change heard again.
struct HeardChanges : ItemListener {
    int32_t heard = 0;
    void itemFieldChanged(ItemChangeGroup*, ItemObject*, const void*) override { ++heard; }
};
ItemObject* gMovedOnSheet = nullptr;
int32_t moveDuringSheet(void*) {
    ItemGeometry geometry = gMovedOnSheet->geometry;
    geometry.words[13] += 1;
    EXPECT_EQ(gMovedOnSheet->setItemGeometry(&geometry, nullptr), 0);
    return 0;
}

TEST_F(PrintedItemsTest, NoListenerOfASheetsItemsHearsWhileTheSheetIsWritten) {
    PictureBoxItem* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 144, 180, 1, kFixedOne, 0);
    HeardChanges listener, rotation;
    addItemListener(*box, 12, &listener);
    addItemListener(*box, 0, &rotation);
    gMovedOnSheet = box;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookGroupBegins, moveDuringSheet, 1, 950, &handle), 0);
    const int32_t before = box->geometry.words[13];
    const std::string path = dir.pathOf("muted.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    unregisterHookHandler(kHookGroupBegins, handle);
    EXPECT_EQ(box->geometry.words[13], before + 1) << "the module's change was made";
    EXPECT_EQ(listener.heard, 0) << "while the sheet was written";
    ASSERT_TRUE(box->listeners.count(12) && box->listeners.count(0)) << "the listeners are back";
    EXPECT_EQ(box->listeners.at(12).size(), 1u);
    moveDuringSheet(nullptr);
    EXPECT_EQ(listener.heard, 1) << "heard again after the sheet";
    EXPECT_EQ(rotation.heard, 0);
    removeItemListener(*box, 12, &listener);
    removeItemListener(*box, 0, &rotation);
}

// A module may delete a muted item while its sheet is written (from hook 683, 154 or 48), and
// a registrant may unregister from a muted item: the print goes on, the deleted item's mutes
// give nothing back into freed memory (under ASan), and an unregistered listener stays away.
ItemObject* gDeletedOnSheet = nullptr;
int32_t deleteDuringSheet(void*) {
    destroyItem(gDeletedOnSheet);
    gDeletedOnSheet = nullptr;
    return 0;
}

TEST_F(PrintedItemsTest, AnItemDeletedOrAListenerRemovedWhileTheSheetIsWrittenIsNotGivenBack) {
    for (const int16_t hook : {kHookPlaceGroup, kHookGroupBegins, kHookSheetPlate}) {
        SCOPED_TRACE(hook);
        PictureBoxItem* kept = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 144, 180, 1, kFixedOne, 0);
        PictureBoxItem* doomed = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 200, 108, 272, 180, 1, kFixedOne, 0);
        HeardChanges stays, leaves, onDoomed;
        addItemListener(*kept, 12, &stays);
        addItemListener(*kept, 12, &leaves);
        for (uint32_t event : MuteGuardSet::kEvents) addItemListener(*doomed, event, &onDoomed);
        gDeletedOnSheet = doomed;
        gMovedOnSheet = kept;
        struct Leaving {
            PictureBoxItem* item;
            HeardChanges* listener;
        } leaving{kept, &leaves};
        uint16_t deletes = 0, unregisters = 0;
        ASSERT_EQ(registerHookHandler(hook, deleteDuringSheet, 1, 950, &deletes), 0);
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, hook, [](void*, void* self) {
            auto* l = static_cast<Leaving*>(self);
            removeItemListener(*l->item, 12, l->listener);
            return int32_t(0);
        }, kHookModeInTurn, kHookPriorityFirst, &unregisters, &leaving), 0);
        const std::string path = dir.pathOf("deleted.ps");
        if (hook == kHookSheetPlate) {
            PrintSettings settings{};
            defaultPrinterSettings(settings, false);
            settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | kOptionsColourOutput | kOptionsCmyk;
            ASSERT_EQ(printSeparated(doc.record(), settings, path), 0);
        } else {
            ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        }
        unregisterHookHandler(hook, deletes);
        unregisterHookHandler(hook, unregisters);
        EXPECT_EQ(gDeletedOnSheet, nullptr) << "the module deleted the item";
        ASSERT_TRUE(kept->listeners.count(12));
        EXPECT_EQ(kept->listeners.at(12), (ListenerSet{&stays})) << "only the listener that stayed is back";
        moveDuringSheet(nullptr);
        EXPECT_EQ(stays.heard, 1);
        EXPECT_EQ(leaves.heard, 0);
        EXPECT_EQ(onDoomed.heard, 0);
        removeItemListener(*kept, 12, &stays);
        destroyItem(kept);
    }
}

// Dashed and striped lines over their gap colour and lines with arrowheads, read from the
// printed raster where each part must lie: the dashes and gaps of a 4 pt line, the bands of
// an uneven 12 pt stripe (its first band on the line's left as it runs), and arrowheads
// wider than their line at the ends their style names.
TEST_F(PrintedItemsTest, DashedStripedAndArrowedLinesPrintTheirParts) {
    ResourceTables* tables = doc.record().model->resourceTables;
    const int16_t uneven = addDashStyle(tables, "Uneven", {kFixedOne / 2, kFixedOne / 4, kFixedOne / 4}, 0, true);
    const int16_t dashed = addDashStyle(tables, "Long", {12 * kFixedOne, 6 * kFixedOne}, 0);
    auto line = [&](int32_t id, double v0, double h0, double v1, double h1, Fixed width, int16_t style,
                    uint8_t arrows) { placeLine(id, v0, h0, v1, h1, width, style, style == dashed ? kCyan : kMagenta, arrows); };
    // The page's left edge is 36 pt into the spread: h 108 is x 72 on the page.
    line(1, 100, 108, 100, 540, 4 * kFixedOne, dashed, 0);
    line(2, 200, 108, 200, 540, 12 * kFixedOne, uneven, 0);
    line(3, 300, 108, 300, 540, 3 * kFixedOne, 0, 1);  // an arrowhead at its end
    line(4, 400, 540, 400, 108, 3 * kFixedOne, 0, 2);  // drawn leftwards, its head at its start
    line(5, 500, 108, 500, 540, 3 * kFixedOne, 0, 3);  // a head at its end, a tail at its start
    const std::string path = dir.pathOf("parts.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    std::string errors;
    const Pixels printed = renderWithGhostscript(path, 72, &errors);
    ASSERT_GT(printed.width, 0) << errors;
    const auto at = [&](int32_t x, int32_t y) { return printed.rgb[size_t(y) * size_t(printed.width) + size_t(x)]; };
    const auto dark = [&](int32_t x, int32_t y) { return greyOf(at(x, y)) < 60; };
    const auto white = [&](int32_t x, int32_t y) { return at(x, y) == 0xFFFFFF; };
    const auto coloured = [&](int32_t x, int32_t y) { return !dark(x, y) && !white(x, y); };
    // Dashes 72-84, 90-102 on the page; gaps 84-90 in cyan; the band is 98 to 102.
    EXPECT_TRUE(dark(78, 100) && dark(96, 100));
    EXPECT_TRUE(coloured(87, 100));
    EXPECT_TRUE(white(87, 95) && white(87, 105));
    // The stripe's band is 194 to 206: 6 pt black, 3 pt magenta, 3 pt black.
    EXPECT_TRUE(dark(300, 196) && coloured(300, 201) && dark(300, 204)) << std::hex << at(300, 201);
    EXPECT_TRUE(white(300, 191) && white(300, 209));
    // A head runs 14 pt back from its tip and 3.75 pt to each side: 12 pt from the tip it
    // reaches past the 3 pt line's band (298.5 to 301.5), on rows 297 and 302.
    const auto head = [&](int32_t x, int32_t y) { return dark(x, y - 3) && dark(x, y + 2); };
    EXPECT_TRUE(head(492, 300) && !head(83, 300));
    EXPECT_TRUE(head(492, 400) && !head(83, 400));
    EXPECT_TRUE(head(492, 500));
    // The tail is 3 pt to each side from its end to 9.4 pt in.
    EXPECT_TRUE(head(78, 500));
    EXPECT_TRUE(dark(300, 300) && white(300, 296));
}

// Hook 483 lets modules lengthen or shorten the ends of a constrained group's line: they
// hear the item and the plate, and their overhangs move the printed segment's ends; a line
// of no constrained group is not asked.
TEST_F(PrintedItemsTest, ModulesAddToTheOverhangsOfAConstrainedGroupsLine) {
    GroupItem group;
    Kind5Item line, loose;
    group.constrained = line.constrained = 1;
    for (Kind5Item* item : {&line, &loose}) {
        item->shapeCode = kLineShape;
        item->documentId = doc.record().documentId;
        item->outline[0] = item->outline[2] = 100 * kFixedOne;
        item->outline[1] = 100 * kFixedOne, item->outline[3] = 300 * kFixedOne;
        FrameFields f = frameFieldsOf(item->geometry);
        f.frameWidth = 2 * kFixedOne;
        f.frameColour = 1;
        f.frameShade = f.frameValue = kFixedOne;
        putFrameFields(item->geometry, f);
    }
    ASSERT_EQ(addMember(group, &line, false), 0);
    static std::vector<const void*> heard;
    heard.clear();
    const auto handler = [](void* block, void*) -> int32_t {
        auto* b = static_cast<LineOverhangHookBlock*>(block);
        heard.push_back(ObjectFromRef(b->item));
        // Asked while the line's frame state exists, with its metrics.
        EXPECT_NE(frameOutputMetrics(), nullptr);
        b->startOverhang = b->startOverhang + 10 * kFixedOne;
        b->endOverhang = b->endOverhang - 20 * kFixedOne;
        return 0;
    };
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookLineOverhangs, handler, kHookModeInTurn, 900, &handle, nullptr), 0);
    PsStream stream;
    setCurrentPsStream(&stream);
    {
        LayoutView view(doc.record().documentId);
        LayoutView* viewPointer = &view;
        DrawingTargetScope target(kDrawPostScript);
        PostScriptRenderDevice device(&viewPointer);
        EXPECT_TRUE(psItemLine(device, &line));
        EXPECT_TRUE(psItemLine(device, &loose));
    }
    setCurrentPsStream(nullptr);
    unregisterHookHandler(kHookLineOverhangs, handle);
    group.members.clear();
    line.parent = nullptr;
    EXPECT_EQ(heard, std::vector<const void*>{&line});
    EXPECT_FALSE(frameOutputStateExists()) << "each line's state is gone after it";
    EXPECT_NE(stream.bytes.find("90.000 100.000 gPolyFirst\n280.000 100.000 gPolyNext\n"), std::string::npos)
        << stream.bytes;
    EXPECT_NE(stream.bytes.find("100.000 100.000 gPolyFirst\n300.000 100.000 gPolyNext\n"), std::string::npos);
}

// An item's outline for each use: the procedure of its shape at the inset, a frame's
// stroke along its middle with its width written once while it stays current, a clip, the
// page's scale; nothing for a frame of no width or a line.
TEST_F(PrintedItemsTest, ItemOutlinesWriteTheirShapesProcedureForEachUse) {
    PictureBoxItem box;
    box.documentId = doc.record().documentId;
    box.outline[0] = 10 * kFixedOne, box.outline[1] = 20 * kFixedOne;
    box.outline[2] = 60 * kFixedOne, box.outline[3] = 120 * kFixedOne;
    const CanvasMatrix plain{}, doubled{2, 0, 0, 2, 5, 7};
    const auto written = [&](const std::function<void()>& write) {
        PsStream stream;
        setCurrentPsStream(&stream);
        drawProcState().currentPsLineWidth = -1;
        write();
        setCurrentPsStream(nullptr);
        return stream.bytes;
    };
    struct Case {
        uint16_t shape;
        Fixed corner;
        int16_t type;
        Fixed inset, stroke;
        bool doubledPage;
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {5, 0, kOutlineFill, 2 * kFixedOne, 0, false, "22.000 12.000 118.000 58.000 gOutRect fill\n", "a fill at its inset"},
        {5, 0, kOutlineFrameStroke, 0, 4 * kFixedOne, false,
         "4.000 setlinewidth\n22.000 12.000 118.000 58.000 gOutRect stroke\n", "a frame along its middle"},
        {5, 0, kOutlineClip, 0, 0, true, "45.000 27.000 245.000 127.000 gOutRect clip newpath\n", "the page's scale"},
        {5, 0, kOutlineFrameStroke, 0, 2 * kFixedOne, true, "4.000 setlinewidth\n47.000 29.000 243.000 125.000 gOutRect stroke\n",
         "a width on the page"},
        {6, 20 * kFixedOne, kOutlineFill, 4 * kFixedOne, 0, false, "24.000 14.000 116.000 56.000 6.000 gOutRound fill\n",
         "a rounded corner's radius shrinks by the inset"},
        {6, 20 * kFixedOne, kOutlineFill, 10 * kFixedOne, 0, false, "30.000 20.000 110.000 50.000 gOutRect fill\n",
         "a corner the inset takes away is square"},
        {6, kFixedOne / 2, kOutlineFill, 0, 0, false, "20.000 10.000 120.000 60.000 gOutRect fill\n",
         "a corner less than a point across is square"},
        {7, 20 * kFixedOne, kOutlineFill, 0, 0, false, "20.000 10.000 120.000 60.000 10.000 45.000 gOutConcave fill\n",
         "a concave corner turns a quarter"},
        {7, 20 * kFixedOne, kOutlineFill, 5 * kFixedOne, 0, false, "20.000 10.000 120.000 60.000 15.000 25.529 gOutConcave fill\n",
         "moved in, about the same corner and turning less"},
        {8, 20 * kFixedOne, kOutlineFill, 5 * kFixedOne, 0, false, "25.000 15.000 115.000 55.000 7.071 gOutBevel fill\n",
         "a bevel's cut shrinks by (2 - sqrt 2) of the inset"},
        {9, 0, kOutlineFillOwnState, kFixedOne, 0, false, "gsave 21.000 11.000 119.000 59.000 gOutOval fill\ngrestore\n",
         "a fill in a state of its own"},
        {5, 0, kOutlineFrameStroke, 0, 0, false, "", "a frame of no width writes nothing"},
        {1, 0, kOutlineFill, 0, 0, false, "", "a line writes nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        box.shapeCode = c.shape;
        box.outline[4] = c.corner;
        EXPECT_EQ(written([&] { psItemOutline(c.doubledPage ? doubled : plain, c.type, &box, c.inset, c.stroke); }), c.text);
    }
    box.shapeCode = 5;
    // The same width again is not written again; a width written inside a state of its own
    // goes with it, so the next stroke writes it again.
    EXPECT_EQ(written([&] {
                  psItemOutline(plain, kOutlineFrameStroke, &box, 0, 2 * kFixedOne);
                  psItemOutline(plain, kOutlineFrameStroke, &box, 0, 2 * kFixedOne);
              }),
              "2.000 setlinewidth\n21.000 11.000 119.000 59.000 gOutRect stroke\n21.000 11.000 119.000 59.000 gOutRect stroke\n");
    EXPECT_EQ(written([&] {
                  psItemOutline(plain, kOutlineFrameOwnState, &box, 0, 2 * kFixedOne);
                  psItemOutline(plain, kOutlineFrameStroke, &box, 0, 2 * kFixedOne);
              }),
              "gsave 2.000 setlinewidth\n21.000 11.000 119.000 59.000 gOutRect stroke\ngrestore\n"
              "2.000 setlinewidth\n21.000 11.000 119.000 59.000 gOutRect stroke\n");
    // Turned, the shape is built through the item's own mapping, taken back before the end.
    box.rotation = 90 * kFixedOne;
    const std::string turned = written([&] { psItemOutline(plain, kOutlineFill, &box, 0, 0); });
    EXPECT_NE(turned.find(" gOutMatrix\n20.000 10.000 120.000 60.000 gOutRect gOutMatrixEnd\nfill\n"), std::string::npos)
        << turned;
    box.rotation = 0;
    // The writer once stopped writes nothing.
    outputErrorWord() = -108;
    EXPECT_EQ(written([&] { psItemOutline(plain, kOutlineFill, &box, 0, 0); }), "");
    outputErrorWord() = 0;
}

// The frame of a page group: its graphics state, the placing of its sheet record (scale,
// move, turn about the centre of A, the flips folded in), the clip to B in a state of its
// own, the job's clip shape, the page start string unless the set-up leaves it out; the
// states close after the items, B's before hook 155 (so a frame drawn there along B's
// edge is whole).
TEST(PageGroupFrame, WritesThePlacingAndTheClipsAroundTheItems) {
    // The frame's texts come from the program's resources, and an error word an earlier test
    // left would silence the writer.
    ProgramResources resources;
    outputErrorWord() = 0;
    constexpr Fixed kPt = kFixedOne;
    ShapeHandle shape = newRectShape(FixedRect{0, 0, 20 * kPt, 30 * kPt});
    ASSERT_NE(shape, nullptr);
    const struct Case {
        Fixed h, v, sx, sy, rotation;
        uint8_t flips;
        bool clipShape, skipsStart;
        const char* begins;
        const char* why;
    } cases[] = {
        {0, 0, kPt, kPt, 0, 0, false, false, "gsave gsave \n10.000 10.000 50.000 110.000 gClipBox\n\n",
         "no placing: only the state and the clip"},
        {0, 0, kPt, kPt, 0, 0, false, true, "gsave gsave \n10.000 10.000 50.000 110.000 gClipBox\n",
         "an EPS file leaves the page start out"},
        {0, 0, kPt, kPt, 0, kFlipAcross, false, true,
         "gsave -1.000 1.000 scale -120.000 0 translate gsave \n10.000 10.000 50.000 110.000 gClipBox\n",
         "a flip across A from 10 to 110 points"},
        {5 * kPt, -7 * kPt, kPt / 2, 2 * kPt, 90 * kPt, 0, false, true,
         "gsave .500 2.000 scale 5.000 -7.000 translate 60.000 30.000 translate 90.000 rotate -60.000 -30.000 translate "
         "gsave \n10.000 10.000 50.000 110.000 gClipBox\n",
         "scaled, moved, turned about A's centre"},
        {0, 0, kPt, kPt, 0, 0, true, true,
         "gsave gsave \n10.000 10.000 50.000 110.000 gClipBox\n", "the job's clip shape after B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SheetDrawBlock block;
        block.clipA = block.clipB = FixedRect{10 * kPt, 10 * kPt, 50 * kPt, 110 * kPt};
        block.offsetH = c.h, block.offsetV = c.v, block.scaleH = c.sx, block.scaleV = c.sy;
        block.rotation = c.rotation, block.flips = c.flips;
        PostScriptDevicePage page(block, nullptr, 1, {}, nullptr);
        page.setFrameSetup({c.clipShape ? shape : nullptr, c.skipsStart});
        PsStream stream;
        setCurrentPsStream(&stream);
        page.beginDrawing();
        const std::string begun = stream.bytes;
        page.endDrawing();
        setCurrentPsStream(nullptr);
        EXPECT_EQ(begun.substr(0, std::string(c.begins).size()), c.begins) << begun;
        if (c.clipShape) {
            EXPECT_NE(begun.find("eoclip newpath\n"), std::string::npos) << begun;
        } else {
            EXPECT_EQ(begun, c.begins);
        }
        EXPECT_EQ(stream.bytes.substr(begun.size()), "grestore\ngrestore\n");
    }
    HandleDispose(shape);
}

// A clip shape a module gives the job cuts each page group's items (in the group's units)
// within the page's own clip: a box across the page prints only on the shape's side.
TEST_F(PrintedItemsTest, AModulesClipShapeCutsThePagesItems) {
    placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 108, 72, 180, 540, 1, kFixedOne, 0);
    const auto clipLeftHalf = [](void*) -> int32_t {
        // The left half of the page: the group's units lie a point out from the page's
        // and 37 points across from the paper's.
        ShapeHandle half = newRectShape(FixedRect{0, 0, 1000 * kFixedOne, 343 * kFixedOne});
        const int32_t result = apiSetOutputClipShape(half, 0);
        HandleDispose(half);
        return result;
    };
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPlaceGroup, clipLeftHalf, 1, 950, &handle), 0);
    const std::string path = dir.pathOf("shape.ps");
    const int32_t printed = printDocumentToFile(doc.record().documentId, path);
    unregisterHookHandler(kHookPlaceGroup, handle);
    ASSERT_EQ(printed, 0);
    EXPECT_NE(readFile(path).find("eoclip newpath\n"), std::string::npos);
    std::string errors;
    const Pixels pixels = renderWithGhostscript(path, 72, &errors);
    ASSERT_GT(pixels.width, 0) << errors;
    const auto grey = [&](int32_t x, int32_t y) { return greyOf(pixels.rgb[size_t(y) * size_t(pixels.width) + size_t(x)]); };
    EXPECT_LT(grey(150, 140), 64) << "the box on the shape's side";
    EXPECT_LT(grey(300, 140), 64) << "up to its edge";
    EXPECT_GT(grey(312, 140), 200) << "and none past it";
    EXPECT_GT(grey(500, 140), 200);
}

// A black square 100 points across for the group tests below.
void makeBlackSquare(PictureBoxItem* box, int32_t documentId) {
    box->shapeCode = kRectangleShape;
    box->documentId = documentId;
    box->outline[2] = box->outline[3] = 100 * kFixedOne;
    box->backgroundColour = 1;
    box->backgroundShade = box->backgroundOpacity = kFixedOne;
}

// What drawing the item for PostScript writes, its groups marked by a device page (or, when
// not on a page, by no one).
std::string writtenOnDevicePage(ItemObject* item, int32_t documentId, bool onPage = true) {
    auto callback = newPostScriptRenderCallback();
    PostScriptDevicePage page(SheetDrawBlock{}, nullptr, 1, {}, callback);
    if (onPage) callback->setDevicePage(&page);
    PsStream stream;
    setCurrentPsStream(&stream);
    {
        LayoutView view(documentId);
        LayoutView* viewPointer = &view;
        DrawingTargetScope target(kDrawPostScript);
        drawItemOnDevice(item, *callback->makeRenderDevice(&viewPointer));
    }
    setCurrentPsStream(nullptr);
    return stream.bytes;
}

// A group's members are marked where they begin and end, and modules hear both (hooks 934
// and 935) with the group; groups inside groups nest their marks. Outside a device page
// nothing is marked.
TEST_F(PrintedItemsTest, AGroupsMembersAreMarkedAndModulesHearTheGroup) {
    GroupItem outer, inner;
    PictureBoxItem first, second;
    for (PictureBoxItem* box : {&first, &second}) makeBlackSquare(box, doc.record().documentId);
    outer.documentId = inner.documentId = doc.record().documentId;
    outer.backgroundOpacity = inner.backgroundOpacity = kFixedOne;
    ASSERT_EQ(addMember(inner, &second, false), 0);
    ASSERT_EQ(addMember(outer, &first, false), 0);
    ASSERT_EQ(addMember(outer, &inner, false), 0);
    static std::vector<std::pair<int16_t, const void*>> heard;
    heard.clear();
    const auto begins = [](void* block) -> int32_t {
        heard.push_back({kHookPlateValueSet, ObjectFromRef(static_cast<uint32_t*>(block)[2])});
        return 0;
    };
    const auto ends = [](void* block) -> int32_t {
        heard.push_back({kHookPlateValueOther, ObjectFromRef(static_cast<uint32_t*>(block)[2])});
        return 0;
    };
    uint16_t first934 = 0, first935 = 0;
    ASSERT_EQ(registerHookHandler(kHookPlateValueSet, begins, 1, 950, &first934), 0);
    ASSERT_EQ(registerHookHandler(kHookPlateValueOther, ends, 1, 950, &first935), 0);
    const auto drawn = [&](bool onPage) { return writtenOnDevicePage(&outer, doc.record().documentId, onPage); };
    const std::string text = drawn(true);
    const std::vector<std::pair<int16_t, const void*>> want = {
        {kHookPlateValueSet, &outer}, {kHookPlateValueSet, &inner}, {kHookPlateValueOther, &inner},
        {kHookPlateValueOther, &outer}};
    EXPECT_EQ(heard, want);
    const size_t open1 = text.find("%%BeginObject: group\n"), open2 = text.find("%%BeginObject: group\n", open1 + 1);
    const size_t close1 = text.find("%%EndObject\n"), close2 = text.find("%%EndObject\n", close1 + 1);
    ASSERT_NE(open2, std::string::npos) << text;
    ASSERT_NE(close2, std::string::npos) << text;
    const size_t box1 = text.find("gOutRect"), box2 = text.find("gOutRect", open2);
    EXPECT_LT(open1, box1);
    EXPECT_LT(box1, open2) << "the first member before the inner group";
    EXPECT_LT(open2, box2);
    EXPECT_LT(box2, close1) << "the inner group's member inside its marks";
    EXPECT_LT(close1, close2);
    EXPECT_EQ(close2 + std::string("%%EndObject\n").size(), text.size()) << "nothing after the outer group's end";

    heard.clear();
    EXPECT_EQ(drawn(false).find("%%BeginObject"), std::string::npos);
    EXPECT_TRUE(heard.empty());
    unregisterHookHandler(kHookPlateValueSet, first934);
    unregisterHookHandler(kHookPlateValueOther, first935);
    outer.members.clear();
    inner.members.clear();
    first.parent = second.parent = inner.parent = nullptr;
}

// A module that deletes the group when told of its begin or its end mark: nothing more of
// the group is drawn or told of, and every mark written is closed.
GroupItem* gGroupToDelete = nullptr;
int32_t deleteMarkedGroup(void*) {
    delete std::exchange(gGroupToDelete, nullptr);
    return 0;
}

TEST_F(PrintedItemsTest, AModuleDeletingAMarkedGroupStopsItsDrawing) {
    for (const int16_t hook : {kHookPlateValueSet, kHookPlateValueOther}) {
        SCOPED_TRACE(hook);
        auto* group = new GroupItem;
        auto* box = new PictureBoxItem;
        makeBlackSquare(box, doc.record().documentId);
        group->documentId = doc.record().documentId;
        group->backgroundOpacity = kFixedOne;
        ASSERT_EQ(addMember(*group, box, false), 0);
        gGroupToDelete = group;
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(hook, deleteMarkedGroup, 1, 950, &handle), 0);
        const std::string text = writtenOnDevicePage(group, doc.record().documentId);
        unregisterHookHandler(hook, handle);
        EXPECT_EQ(gGroupToDelete, nullptr);
        const bool atBegin = hook == kHookPlateValueSet;
        EXPECT_EQ(text.find("%%BeginObject: group") != std::string::npos, !atBegin) << text;
        EXPECT_EQ(text.find("%%EndObject") != std::string::npos, !atBegin) << text;
        EXPECT_EQ(text.find("gOutRect") != std::string::npos, !atBegin) << "the member is drawn only before the end";
    }
}

// A module told that a group inside another begins takes the outer group's last member out
// and deletes it: the outer group's members drawn after are the ones still there.
GroupItem* gOuterGroup = nullptr;
ItemObject* gMemberToDelete = nullptr;
int32_t deleteSiblingMember(void*) {
    if (ItemObject* member = std::exchange(gMemberToDelete, nullptr)) {
        removeMember(*gOuterGroup, member, false);
        delete member;
    }
    return 0;
}

TEST_F(PrintedItemsTest, AModuleDeletingAGroupsLaterMemberAtAMarkLeavesItUndrawn) {
    GroupItem outer;
    auto* inner = new GroupItem;
    auto* first = new PictureBoxItem;
    auto* last = new PictureBoxItem;
    for (PictureBoxItem* box : {first, last}) makeBlackSquare(box, doc.record().documentId);
    outer.documentId = inner->documentId = doc.record().documentId;
    outer.backgroundOpacity = inner->backgroundOpacity = kFixedOne;
    ASSERT_EQ(addMember(*inner, first, false), 0);
    ASSERT_EQ(addMember(outer, inner, false), 0);
    ASSERT_EQ(addMember(outer, last, false), 0);
    gOuterGroup = &outer;
    gMemberToDelete = last;
    // Told of the outer group first, then of the inner one: the second call deletes.
    static int calls = 0;
    calls = 0;
    const auto atInner = [](void* block) -> int32_t { return ++calls == 2 ? deleteSiblingMember(block) : 0; };
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPlateValueSet, atInner, 1, 950, &handle), 0);
    const std::string text = writtenOnDevicePage(&outer, doc.record().documentId);
    unregisterHookHandler(kHookPlateValueSet, handle);
    EXPECT_EQ(gMemberToDelete, nullptr);
    ASSERT_EQ(outer.members.size(), 1u);
    const size_t box = text.find("gOutRect");
    EXPECT_NE(box, std::string::npos) << "the inner group's member";
    EXPECT_EQ(text.find("gOutRect", box + 1), std::string::npos) << "and not the deleted one";
}

// The sheet's item list of a page: its items front first in the Handle modules see on hook
// 919, which a module may shorten, reorder, lengthen with entries that are not the page's,
// give an odd size or replace; what prints follows the list as the sheet checks it.
enum class ListEdit { None, Remove, Reorder, AddForeign, OddSize, Replace };
ListEdit gListEdit = ListEdit::None;
ObjectRef gForeignItem = 0;
std::vector<std::vector<ObjectRef>> gListsHeard;
std::vector<std::pair<const void*, uint32_t>> gListsBuilt, gListsReleased;

std::vector<SheetItemEntry> sheetListEntries(Handle h) {
    std::vector<SheetItemEntry> entries(size_t(HandleSize(h)) / sizeof(SheetItemEntry));
    if (!entries.empty()) std::memcpy(entries.data(), *h, entries.size() * sizeof(SheetItemEntry));
    return entries;
}

void putSheetListEntries(Handle h, const std::vector<SheetItemEntry>& entries) {
    HandleSetSize(h, int32_t(entries.size() * sizeof(SheetItemEntry)));
    if (!entries.empty()) std::memcpy(*h, entries.data(), entries.size() * sizeof(SheetItemEntry));
}

int32_t editSheetList(void* b) {
    auto* block = static_cast<SheetItemListBlock*>(b);
    const Handle h = Handle::fromRef(block->items);
    std::vector<SheetItemEntry> entries = sheetListEntries(h);
    std::vector<ObjectRef> heard;
    for (const SheetItemEntry& e : entries) heard.push_back(e.item);
    gListsHeard.push_back(heard);
    switch (gListEdit) {
    case ListEdit::None: break;
    case ListEdit::Remove: entries.erase(entries.begin() + 1), putSheetListEntries(h, entries); break;
    case ListEdit::Reorder: std::reverse(entries.begin(), entries.end()), putSheetListEntries(h, entries); break;
    case ListEdit::AddForeign:
        entries.push_back({gForeignItem, 0});
        entries.push_back({0x00FFFFFE, 0});  // names nothing
        putSheetListEntries(h, entries);
        break;
    case ListEdit::OddSize: HandleSetSize(h, HandleSize(h) + 3); break;
    case ListEdit::Replace: {
        const Handle only = HandleNewClear(int32_t(sizeof(SheetItemEntry)));
        putSheetListEntries(only, {entries.front()});
        HandleDispose(h);
        block->items = only.ref();
        break;
    }
    }
    gListsBuilt.push_back({ObjectFromRef(block->key), block->items});
    return 0;
}

int32_t noteReleasedList(void* b) {
    const auto* block = static_cast<const SheetItemListBlock*>(b);
    EXPECT_TRUE(HandleIsValid(Handle::fromRef(block->items))) << "the list is whole while modules hear of it";
    gListsReleased.push_back({ObjectFromRef(block->key), block->items});
    return 0;
}

TEST_F(PrintedItemsTest, ModulesSeeAndMayChangeThePagesItemList) {
    // A black box, a cyan one over its right half and a magenta one below (page x = h - 36).
    SpreadRecord& spread = page();
    PictureBoxItem* a = placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 100, 136, 200, 236, 1, kFixedOne, 0);
    PictureBoxItem* b = placeItem<PictureBoxItem>(spread, 2, kRectangleShape, 100, 186, 200, 286, kCyan, kFixedOne, 0);
    PictureBoxItem* c = placeItem<PictureBoxItem>(spread, 3, kRectangleShape, 300, 136, 400, 236, kMagenta, kFixedOne, 0);
    // An item of no page of the sheet, whose square would show at the page's top left.
    PictureBoxItem stray;
    makeBlackSquare(&stray, doc.record().documentId);
    gForeignItem = ObjectRefOf(&stray);
    const auto colourAt = [](const Pixels& p, int32_t x, int32_t y) {
        const uint32_t v = p.rgb[size_t(y) * size_t(p.width) + size_t(x)];
        const int32_t r = v >> 16 & 255, g = v >> 8 & 255, bl = v & 255;
        if (r > 200 && g > 200 && bl > 200) return 'w';
        if (r < 64 && g < 64 && bl < 64) return 'k';
        if (r < 100 && g > 150 && bl > 150) return 'c';
        if (r > 150 && g < 100 && bl > 80) return 'm';
        return '?';
    };
    struct Case {
        ListEdit edit;
        const char* name;
        const char* colours;  // where both boxes lie, black alone, cyan alone, magenta, the stray's place
    } const cases[] = {
        {ListEdit::None, "as built", "ckcmw"},
        {ListEdit::Remove, "the cyan box taken out", "kkwmw"},
        {ListEdit::Reorder, "reversed: the black box in front", "kkcmw"},
        {ListEdit::AddForeign, "another page's item and a dead reference added", "ckcmw"},
        {ListEdit::OddSize, "three bytes more than its entries", "ckcmw"},
        {ListEdit::Replace, "replaced by a Handle of the magenta box alone", "wwwmw"},
    };
    uint16_t built = 0, released = 0;
    ASSERT_EQ(registerHookHandler(kHookSheetItemsBuilt, editSheetList, 1, 950, &built), 0);
    ASSERT_EQ(registerHookHandler(kHookSheetItemsReleased, noteReleasedList, 1, 950, &released), 0);
    const std::string path = dir.pathOf("listed.ps");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        gListEdit = test.edit;
        gListsHeard.clear(), gListsBuilt.clear(), gListsReleased.clear();
        ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        ASSERT_FALSE(gListsHeard.empty());
        // Front first: the reverse of the chain's order.
        EXPECT_EQ(gListsHeard.front(), (std::vector<ObjectRef>{ObjectRefOf(c), ObjectRefOf(b), ObjectRefOf(a)}));
        EXPECT_EQ(gListsBuilt.front().first, &spread) << "the key is the page's spread";
        // Every list built is released once, with the Handle its modules left.
        EXPECT_EQ(gListsReleased, gListsBuilt);
        for (const auto& [key, items] : gListsReleased) EXPECT_FALSE(HandleIsValid(Handle::fromRef(items)));
        const Pixels printed = renderWithGhostscript(path, 72);
        ASSERT_GT(printed.width, 0);
        const std::string seen = {colourAt(printed, 175, 150), colourAt(printed, 120, 150), colourAt(printed, 230, 150),
                                  colourAt(printed, 180, 350), colourAt(printed, 30, 50)};
        EXPECT_EQ(seen, test.colours);
    }
    unregisterHookHandler(kHookSheetItemsBuilt, built);
    unregisterHookHandler(kHookSheetItemsReleased, released);
    gListEdit = ListEdit::None;
}

// A page whose items all lie off its rectangle gets no drawing pass: no module hears of a
// group placed or begun.
TEST_F(PrintedItemsTest, APageWhoseItemsAllMissItDrawsNoPass) {
    // On the pasteboard, left of the page (which starts 36 pt into its spread) and below it.
    placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 100, -200, 200, -100, 1, kFixedOne, 0);
    placeItem<PictureBoxItem>(page(), 2, kRectangleShape, 2000, 136, 2100, 236, 1, kFixedOne, 0);
    static int32_t placed = 0, begun = 0;
    placed = begun = 0;
    uint16_t place = 0, begin = 0;
    ASSERT_EQ(registerHookHandler(kHookPlaceGroup, [](void*) -> int32_t { return ++placed, 0; }, 1, 950, &place), 0);
    ASSERT_EQ(registerHookHandler(kHookGroupBegins, [](void*) -> int32_t { return ++begun, 0; }, 1, 950, &begin), 0);
    const std::string path = dir.pathOf("missed.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    EXPECT_EQ(placed, 0);
    EXPECT_EQ(begun, 0);
    // One item on the page: its group is placed and drawn once.
    placeItem<PictureBoxItem>(page(), 3, kRectangleShape, 100, 136, 200, 236, 1, kFixedOne, 0);
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(begun, 1);
    unregisterHookHandler(kHookPlaceGroup, place);
    unregisterHookHandler(kHookGroupBegins, begin);
}

// The list of a page's chain A, B, C: front first; a range of items from its first to its
// last item; entries a module gives sub-items draw them as a group, the sub-items that are
// not the page's left out, and releasing the list disposes each sub-item Handle once.
TEST_F(PrintedItemsTest, AnItemListTakesTheRangeAndChecksItsSubItems) {
    SpreadRecord& spread = page();
    ItemObject* a = placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 100, 136, 200, 236, 1, kFixedOne, 0);
    ItemObject* b = placeItem<PictureBoxItem>(spread, 2, kRectangleShape, 300, 136, 400, 236, 1, kFixedOne, 0);
    ItemObject* c = placeItem<PictureBoxItem>(spread, 3, kRectangleShape, 500, 136, 600, 236, 1, kFixedOne, 0);
    const auto listed = [](const SheetItemList& list) {
        std::vector<ObjectRef> refs;
        if (list.handle())
            for (const SheetItemEntry& e : sheetListEntries(list.handle())) refs.push_back(e.item);
        return refs;
    };
    const ObjectRef ra = ObjectRefOf(a), rb = ObjectRefOf(b), rc = ObjectRefOf(c);
    const FixedRect kAllOfPage{0, 0, 1000 << 16, 1000 << 16};
    struct Range {
        const ItemObject *first, *last;
        std::vector<ObjectRef> want;
    } const ranges[] = {
        {nullptr, nullptr, {rc, rb, ra}}, {b, b, {rb}}, {b, nullptr, {rc, rb}}, {nullptr, b, {rb, ra}}, {c, a, {rc}},
    };
    for (const Range& range : ranges) {
        SheetItemList list(&spread);
        list.addPageItems(kAllOfPage);
        list.build(range.first, range.last);
        EXPECT_EQ(listed(list), range.want);
    }
    {
        SheetItemList empty(&spread);
        empty.build(nullptr, nullptr);
        EXPECT_FALSE(empty.handle()) << "a list without items has no Handle";
    }
    // Sub-items: b and a stray item under c; a second entry shares the Handle.
    PictureBoxItem stray;
    const ObjectRef subs[] = {rb, ObjectRefOf(&stray), 0x00FFFFFE};
    const Handle sub = HandleNewClear(int32_t(sizeof subs));
    std::memcpy(*sub, subs, sizeof subs);
    {
        SheetItemList list(&spread);
        list.addPageItems(kAllOfPage);
        list.build(nullptr, nullptr);
        std::vector<SheetItemEntry> entries = sheetListEntries(list.handle());
        entries[0].subItems = sub.ref();
        entries[2].subItems = sub.ref();
        putSheetListEntries(list.handle(), entries);
        const std::vector<SheetDrawnItem> drawn = list.entriesMeeting(FixedRect{0, 0, 1000 << 16, 1000 << 16});
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_EQ(drawn[0].item, a) << "drawing order: the chain's";
        EXPECT_EQ(drawn[2].item, c);
        EXPECT_EQ(drawn[2].subItems, (std::vector<ItemObject*>{b}));
        // Only what meets the rectangle: a alone.
        const std::vector<SheetDrawnItem> top = list.entriesMeeting(FixedRect{90 << 16, 130 << 16, 210 << 16, 240 << 16});
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0].item, a);
    }
    EXPECT_FALSE(HandleIsValid(sub)) << "released with the list";
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A page's list takes the items its sheet shows, as the printer's sheets do: those that
// meet the page and that no module keeps out when offered (hook 918).
TEST_F(PrintedItemsTest, APagesItemListLeavesOutWhatAModuleKeepsOffItsSheet) {
    SpreadRecord& spread = page();
    PictureBoxItem* a = placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 100, 136, 200, 236, 1, kFixedOne, 0);
    PictureBoxItem* b = placeItem<PictureBoxItem>(spread, 2, kRectangleShape, 100, 186, 200, 286, kCyan, kFixedOne, 0);
    PictureBoxItem* c = placeItem<PictureBoxItem>(spread, 3, kRectangleShape, 300, 136, 400, 236, kMagenta, kFixedOne, 0);
    static ObjectRef keptOut = 0;
    static std::vector<ObjectRef> offered;
    keptOut = ObjectRefOf(b);
    offered.clear();
    const auto keepOut = [](void* raw) -> int32_t {
        auto* block = static_cast<PageItemOfferBlock*>(raw);
        offered.push_back(block->item);
        if (block->item == keptOut) block->skip = 1;
        return 0;
    };
    uint16_t offer = 0, built = 0;
    ASSERT_EQ(registerHookHandler(kHookPageItemOffered, keepOut, 1, 950, &offer), 0);
    ASSERT_EQ(registerHookHandler(kHookSheetItemsBuilt, editSheetList, 1, 950, &built), 0);
    gListEdit = ListEdit::None;
    gListsHeard.clear(), gListsBuilt.clear();
    const std::string path = dir.pathOf("kept out.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    unregisterHookHandler(kHookPageItemOffered, offer);
    unregisterHookHandler(kHookSheetItemsBuilt, built);
    ASSERT_EQ(gListsHeard.size(), 1u);
    EXPECT_EQ(gListsHeard.front(), (std::vector<ObjectRef>{ObjectRefOf(c), ObjectRefOf(a)}));
    EXPECT_TRUE(std::count(offered.begin(), offered.end(), ObjectRefOf(b))) << "offered";
    const Pixels printed = renderWithGhostscript(path, 72);
    ASSERT_GT(printed.width, 0);
    // Where the cyan box alone lay, paper; the black box whole, the magenta one below.
    const auto rgbAt = [&](int32_t x, int32_t y) { return printed.rgb[size_t(y) * size_t(printed.width) + size_t(x)] & 0xFFFFFF; };
    EXPECT_EQ(rgbAt(230, 150), 0xFFFFFFu);
    EXPECT_LT(rgbAt(175, 150), 0x404040u);
    EXPECT_NE(rgbAt(180, 350), 0xFFFFFFu);
}

// The lists are built, and modules hear of them (hooks 919 and 920), once for each sheet
// that is drawn: not for the sheets a job makes to count its sections or choose its plates.
TEST_F(PrintedItemsTest, ItemListsAreBuiltOnlyForTheSheetsThatAreDrawn) {
    placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 100, 136, 200, 236, kCyan, kFixedOne, 0);
    static int32_t built = 0, released = 0;
    uint16_t onBuilt = 0, onReleased = 0;
    ASSERT_EQ(registerHookHandler(kHookSheetItemsBuilt, [](void*) -> int32_t { return ++built, 0; }, 1, 950, &onBuilt), 0);
    ASSERT_EQ(registerHookHandler(kHookSheetItemsReleased, [](void*) -> int32_t { return ++released, 0; }, 1, 950,
                                  &onReleased), 0);
    struct Case {
        const char* name;
        bool separated;
    } const cases[] = {{"composite", false}, {"separated", true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        built = released = 0;
        const std::string path = dir.pathOf("once.ps");
        if (test.separated) {
            PrintSettings settings{};
            defaultPrinterSettings(settings, false);
            ASSERT_EQ(printSeparated(doc.record(), settings, path), 0);
        } else {
            ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        }
        EXPECT_EQ(built, 1);
        EXPECT_EQ(released, 1);
    }
    unregisterHookHandler(kHookSheetItemsBuilt, onBuilt);
    unregisterHookHandler(kHookSheetItemsReleased, onReleased);
}

// The pre-scan that chooses a page's plates and the page's item list take the same items:
// each item offered to modules (hook 918) while the job is scanned is one the sheet lists,
// and an item the sheet lists gives its plate. A box wholly on the pasteboard is neither;
// a cyan box whose edge meets the page's (page 1 starts 36 pt in) is both.
TEST_F(PrintedItemsTest, APagesPlatesComeFromTheItemsItsSheetLists) {
    SpreadRecord& spread = page();
    ItemObject* onPage = placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 100, 136, 200, 236, 1, kFixedOne, 0);
    ItemObject* meeting = placeItem<PictureBoxItem>(spread, 2, kRectangleShape, 100, 0, 200, 36, kCyan, kFixedOne, 0);
    ItemObject* beside = placeItem<PictureBoxItem>(spread, 3, kRectangleShape, 300, 0, 400, 20, kMagenta, kFixedOne, 0);
    // References are lent afresh for each use, so the items are told apart as objects.
    static std::set<const void*> offered, listed;
    offered.clear(), listed.clear();
    const auto noteOffered = [](void* raw) -> int32_t {
        offered.insert(ObjectFromRef(static_cast<PageItemOfferBlock*>(raw)->item));
        return 0;
    };
    const auto noteListed = [](void* raw) -> int32_t {
        for (const SheetItemEntry& e : sheetListEntries(Handle::fromRef(static_cast<SheetItemListBlock*>(raw)->items)))
            listed.insert(ObjectFromRef(e.item));
        return 0;
    };
    uint16_t offer = 0, built = 0;
    ASSERT_EQ(registerHookHandler(kHookPageItemOffered, noteOffered, 1, 950, &offer), 0);
    ASSERT_EQ(registerHookHandler(kHookSheetItemsBuilt, noteListed, 1, 950, &built), 0);
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    const std::string path = dir.pathOf("plates.ps");
    ASSERT_EQ(printSeparated(doc.record(), settings, path), 0);
    unregisterHookHandler(kHookPageItemOffered, offer);
    unregisterHookHandler(kHookSheetItemsBuilt, built);
    EXPECT_EQ(listed, (std::set<const void*>{onPage, meeting}));
    EXPECT_EQ(offered, listed);
    EXPECT_FALSE(offered.count(beside));
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::string> plates =
        platesOfFile({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    EXPECT_EQ(std::count(plates.begin(), plates.end(), "Cyan"), 1) << ::testing::PrintToString(plates);
    EXPECT_EQ(std::count(plates.begin(), plates.end(), "Magenta"), 0) << ::testing::PrintToString(plates);
}

// A group of a list entry whose main item a module deletes while its sub-items are drawn
// (hook 66) is still closed: its end mark follows, and the end's hook names nothing.
ObjectRef gGroupMainItem = 0, gGroupSubItem = 0;
int32_t groupTheListsItems(void* raw) {
    auto* block = static_cast<SheetItemListBlock*>(raw);
    const Handle h = Handle::fromRef(block->items);
    // The main item's entry takes the other as its sub-item, which has no entry of its own.
    const Handle sub = HandleNewClear(int32_t(sizeof(ObjectRef)));
    std::memcpy(*sub, &gGroupSubItem, sizeof gGroupSubItem);
    putSheetListEntries(h, {SheetItemEntry{gGroupMainItem, sub.ref()}});
    return 0;
}

// The group marks' hooks heard, each with whether its value named an item.
std::vector<std::pair<int16_t, bool>> gGroupMarks;
int32_t noteGroupMark(int16_t hook, void* raw) {
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const char*>(raw) + 8, sizeof value);
    gGroupMarks.push_back({hook, ObjectFromRef(value) != nullptr});
    return 0;
}

TEST_F(PrintedItemsTest, AGroupWhoseMainItemGoesWhileItsMembersDrawIsStillClosed) {
    SpreadRecord& spread = page();
    PictureBoxItem* main = placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 100, 136, 200, 236, 1, kFixedOne, 0);
    PictureBoxItem* member = placeItem<PictureBoxItem>(spread, 2, kRectangleShape, 300, 136, 400, 236, kCyan, kFixedOne, 0);
    gGroupMainItem = ObjectRefOf(main);
    gGroupSubItem = ObjectRefOf(member);
    static ItemObject* toDelete = nullptr;
    toDelete = main;
    gGroupMarks.clear();
    const auto atMemberDrawn = [](void* raw) -> int32_t {
        const auto* block = static_cast<const DrawItemPhaseBlock*>(raw);
        if (toDelete && block->phase == kDrawPhaseBefore && block->item == gGroupSubItem) {
            ItemObject* item = std::exchange(toDelete, nullptr);
            unlinkItem(item);
            delete item;
        }
        return 0;
    };
    const HookHandler onBegin = [](void* raw) { return noteGroupMark(kHookPlateValueSet, raw); };
    const HookHandler onEnd = [](void* raw) { return noteGroupMark(kHookPlateValueOther, raw); };
    uint16_t built = 0, drawn = 0, begins = 0, ends = 0;
    ASSERT_EQ(registerHookHandler(kHookSheetItemsBuilt, groupTheListsItems, 1, 950, &built), 0);
    ASSERT_EQ(registerHookHandler(hookDrawItemPhase, atMemberDrawn, 1, 950, &drawn), 0);
    ASSERT_EQ(registerHookHandler(kHookPlateValueSet, onBegin, 1, 950, &begins), 0);
    ASSERT_EQ(registerHookHandler(kHookPlateValueOther, onEnd, 1, 950, &ends), 0);
    const std::string path = dir.pathOf("group gone.ps");
    const int32_t result = printDocumentToFile(doc.record().documentId, path);
    unregisterHookHandler(kHookSheetItemsBuilt, built);
    unregisterHookHandler(hookDrawItemPhase, drawn);
    unregisterHookHandler(kHookPlateValueSet, begins);
    unregisterHookHandler(kHookPlateValueOther, ends);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(toDelete, nullptr) << "the module deleted the main item";
    const std::string ps = readFile(path);
    EXPECT_EQ(countOf(ps, "%%BeginObject: group\n"), 1u);
    EXPECT_EQ(countOf(ps, "%%EndObject\n"), 1u) << "the group's begin mark is closed";
    EXPECT_LT(ps.find("%%BeginObject: group\n"), ps.find("%%EndObject\n"));
    const std::vector<std::pair<int16_t, bool>> want = {{kHookPlateValueSet, true}, {kHookPlateValueOther, false}};
    EXPECT_EQ(gGroupMarks, want);
    EXPECT_GT(renderWithGhostscript(path, 72).width, 0);
}

// A handler of the release hook (920) that fails cannot stop the list's release: the Handle
// and its sub-item Handles are disposed all the same.
TEST_F(PrintedItemsTest, AFailingReleaseHandlerLeavesTheListReleased) {
    SpreadRecord& spread = page();
    placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 100, 136, 200, 236, 1, kFixedOne, 0);
    static uint32_t heard = 0;
    heard = 0;
    const auto failing = [](void* raw) -> int32_t {
        heard = static_cast<const SheetItemListBlock*>(raw)->items;
        throw OutputError(kOutputNotAccepted, 1, 1, 0);
    };
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookSheetItemsReleased, failing, 1, 950, &handle), 0);
    const Handle sub = HandleNewClear(int32_t(sizeof(ObjectRef)));
    Handle listed;
    EXPECT_NO_THROW({
        SheetItemList list(&spread);
        list.addPageItems(FixedRect{0, 0, 1000 << 16, 1000 << 16});
        list.build(nullptr, nullptr);
        listed = list.handle();
        if (listed) putSheetListEntries(listed, {SheetItemEntry{sheetListEntries(listed).front().item, sub.ref()}});
    });
    unregisterHookHandler(kHookSheetItemsReleased, handle);
    ASSERT_TRUE(listed);
    EXPECT_EQ(heard, listed.ref()) << "the handler heard the list";
    EXPECT_FALSE(HandleIsValid(listed));
    EXPECT_FALSE(HandleIsValid(sub));
    // A print whose release handler fails still ends with its file whole.
    ASSERT_EQ(registerHookHandler(kHookSheetItemsReleased, failing, 1, 950, &handle), 0);
    heard = 0;
    const std::string path = dir.pathOf("release fails.ps");
    const int32_t result = printDocumentToFile(doc.record().documentId, path);
    unregisterHookHandler(kHookSheetItemsReleased, handle);
    EXPECT_EQ(result, 0);
    EXPECT_NE(heard, 0u);
    EXPECT_GT(renderWithGhostscript(path, 72).width, 0);
}

// A module moves the bounds of a constrained group's member before its outline is written
// (hook 485); the group's constraining box and a box of no group keep theirs.
TEST_F(PrintedItemsTest, AModuleMovesAConstrainedMembersOutline) {
    GroupItem group;
    PictureBoxItem first, member, loose;
    group.constrained = first.constrained = member.constrained = 1;
    for (PictureBoxItem* box : {&first, &member, &loose}) {
        box->shapeCode = kRectangleShape;
        box->documentId = doc.record().documentId;
        box->outline[2] = box->outline[3] = 100 * kFixedOne;
    }
    ASSERT_EQ(addMember(group, &first, false), 0);
    ASSERT_EQ(addMember(group, &member, false), 0);
    static std::vector<const void*> heard;
    heard.clear();
    const auto handler = [](void* block, void*) -> int32_t {
        auto* b = static_cast<OutlineBoundsHookBlock*>(block);
        heard.push_back(ObjectFromRef(b->item));
        b->left = b->left + 10 * kFixedOne;
        b->bottom = b->bottom - 20 * kFixedOne;
        return 0;
    };
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookOutlineBounds, handler, kHookModeInTurn, 900, &handle, nullptr), 0);
    PsStream stream;
    setCurrentPsStream(&stream);
    for (PictureBoxItem* box : {&first, &member, &loose}) psItemOutline(CanvasMatrix{}, kOutlineFill, box, 0, 0);
    setCurrentPsStream(nullptr);
    unregisterHookHandler(kHookOutlineBounds, handle);
    group.members.clear();
    first.parent = member.parent = nullptr;
    EXPECT_EQ(heard, std::vector<const void*>{&member});
    EXPECT_EQ(stream.bytes, "0 0 100.000 100.000 gOutRect fill\n10.000 0 100.000 80.000 gOutRect fill\n"
                            "0 0 100.000 100.000 gOutRect fill\n");
}

// Values at the edges give a file Ghostscript runs: lines of the largest and of negative
// widths, of no length, far off the page, stripes of zero elements; stripes of huge elements,
// whose lines lie beyond the writer's 16.16 numbers, stop the job with an error.
TEST_F(PrintedItemsTest, LinesOfWidthsAndStylesAtTheEdgesRun) {
    ResourceTables* tables = doc.record().model->resourceTables;
    const int16_t zeros = addDashStyle(tables, "Zero stripe", {0, 0, 0}, 0, true);
    const int16_t huge = addDashStyle(tables, "Huge stripe", {kFixedMax, kFixedMax, kFixedMax}, 0, true);
    struct Case {
        double v0, h0, v1, h1;
        Fixed width;
        int16_t style;
        uint8_t arrows;
    };
    const Case cases[] = {
        {100, 100, 100, 400, kFixedMax, 0, 0},   {130, 100, 130, 400, -kFixedOne, 0, 1},
        {160, 100, 160, 100, 4 * kFixedOne, 0, 3}, {190, -30000, 190, 30000, kFixedOne, huge, 0},
        {220, 100, 220, 400, 6 * kFixedOne, zeros, 0}, {250, 100, 250, 400, kFixedMax, huge, 3},
        {280, 100, 280, 400, kFixedMin, zeros, 2},
    };
    int32_t id = 1;
    for (const Case& c : cases)
        if (c.style != huge) placeLine(id++, c.v0, c.h0, c.v1, c.h1, c.width, c.style, kCyan, c.arrows);
    const std::string path = dir.pathOf("edges.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const Case& c : cases)
        if (c.style == huge) {
            placeLine(id++, c.v0, c.h0, c.v1, c.h1, c.width, c.style, kCyan, c.arrows);
            EXPECT_EQ(printDocumentToFile(doc.record().documentId, path),
                      outputErrorResultCode(kOutputCancelledOrFailed, paramErr));
        }
}

// Blended backgrounds print as axial shadings inside the box's frame: each one's pixels
// go from the box's colour at one side to the blend's colour at the other, along its angle.
TEST_F(PrintedItemsTest, BlendedBackgroundsPrintAsShadingsAlongTheirAngle) {
    SpreadRecord& spread = page();
    struct Case {
        double top, left;
        int16_t first, second;
        double angle;
        Fixed frame;
    };
    // White to cyan rightwards, cyan to black upwards, magenta to white at 45 degrees in a
    // 6 pt frame, and no background to cyan leftwards (the blend keeps the cyan's colour).
    const Case cases[] = {{72, 108, 0, kCyan, 0, 0},
                          {72, 360, kCyan, 1, 90, 0},
                          {360, 108, kMagenta, 0, 45, 6 * kFixedOne},
                          {360, 360, -1, kCyan, 180, 0}};
    int32_t id = 1;
    for (const Case& c : cases) {
        auto* box = placeItem<PictureBoxItem>(spread, id++, kRectangleShape, c.top, c.left, c.top + 200, c.left + 200,
                                              c.first, kFixedOne, c.frame);
        ItemBlendData blend{};
        blend.colour = c.second;
        blend.shade = kFixedOne;
        blend.secondShade = kFixedOne;
        blend.angle = Fixed(c.angle * 65536);
        ASSERT_EQ(setItemField13WithFlag(box, blend, 1), 0);
    }
    const std::string path = dir.pathOf("blends.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    // The job's colours are RGB or CMYK, as its settings ask; the blends take that form.
    size_t blends = 0;
    for (const char* procedure : {" gBlendRgb\n", " gBlendCmyk\n"})
        for (size_t at = text.find(procedure); at != std::string::npos; at = text.find(procedure, at + 1)) ++blends;
    EXPECT_EQ(blends, 4u);
    std::string errors;
    const Pixels printed = renderWithGhostscript(path, 72, &errors);
    ASSERT_GT(printed.width, 0) << errors;
    const auto at = [&](int32_t x, int32_t y) { return printed.rgb[size_t(y) * size_t(printed.width) + size_t(x)]; };
    const auto near = [&](int32_t x, int32_t y, uint32_t want) {
        for (int shift : {16, 8, 0})
            if (std::abs(int32_t(at(x, y) >> shift & 255) - int32_t(want >> shift & 255)) > 12) return false;
        return true;
    };
    const uint32_t cyan = at(72 + 198, 172), white = 0xFFFFFF;
    EXPECT_TRUE((cyan >> 16 & 255) < 80 && (cyan & 255) > 150) << std::hex << cyan;
    // The first box: white at its left, cyan at its right, half way between in its middle.
    EXPECT_TRUE(near(73, 100, white) && near(73, 250, white));
    EXPECT_TRUE(near(270, 100, cyan) && near(270, 250, cyan));
    const int32_t middleRed = int32_t(at(172, 172) >> 16 & 255), cyanRed = int32_t(cyan >> 16 & 255);
    EXPECT_TRUE(middleRed > cyanRed + 40 && middleRed < 255 - 40) << middleRed;
    // The second: cyan at its bottom, black at its top, the same across.
    EXPECT_TRUE(near(330, 270, cyan) && near(520, 270, cyan));
    const uint32_t black = at(330, 73);
    EXPECT_LT(greyOf(black), 60);
    EXPECT_TRUE(near(520, 73, black));
    // The third: magenta at its bottom left, white at its top right; its frame stays black.
    const uint32_t magenta = at(72 + 8, 360 + 192);
    EXPECT_TRUE((magenta >> 8 & 255) < 100 && (magenta >> 16 & 255) > 150) << std::hex << magenta;
    EXPECT_TRUE(near(72 + 192, 360 + 8, white));
    EXPECT_TRUE(near(72 + 192, 360 + 192, at(72 + 8, 360 + 8)));  // across the angle: alike
    EXPECT_TRUE(near(72 + 2, 360 + 100, 0) && near(72 + 100, 360 + 197, 0));
    // The fourth: cyan at its left, the paper at its right.
    EXPECT_TRUE(near(324 + 2, 460, cyan) && near(324 + 197, 460, white));
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// Writes into the stream while it lives; then the stream, the colour and drawing states
// and the current plate are given back.
struct PlateOutputScope {
    explicit PlateOutputScope(PsStream* stream) : plate(currentPlate()) { setCurrentPsStream(stream); }
    ~PlateOutputScope() {
        setCurrentPsStream(nullptr);
        psColourState() = PsColourState{};
        drawProcState() = DrawProcState{};
        setCurrentPlate(plate);
    }
    int16_t plate;
};

// A blend's colours take the job's form: grey levels in grey output and on the plates of a
// separated job (as the job's other colours take them there), RGB in composite colour; each
// blend runs in Ghostscript with the prolog's blend procedures and leaves nothing on the stack.
TEST_F(PrintedItemsTest, BlendColoursFollowTheOutputAndThePlate) {
    SpreadRecord& spread = page();
    auto* box = placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 72, 108, 272, 308, kCyan, kFixedOne, 0);
    ItemBlendData blend{};
    blend.colour = kMagenta;
    blend.shade = kFixedOne / 2;
    blend.secondShade = kFixedOne;
    ASSERT_EQ(setItemField13WithFlag(box, blend, 1), 0);
    struct Case {
        uint32_t options, flags;
        int16_t plate;
        uint32_t model;          // the model the colours are written in
        uint16_t first, second;  // the first component of an RGB pair
        const char* procedure;
    };
    const Case cases[] = {
        {0, 0, -4, kGreyModel, 0, 0, " gBlendGrey\n"},  // grey output: the colours' greys
        {1, 2, kCyan, kGreyModel, 0, 0, " gBlendGrey\n"},
        {1, 2, kMagenta, kGreyModel, 0, 0, " gBlendGrey\n"},
        {1 | 1u << 13, 0, -4, kRgbModel, 0, 65535, " gBlendRgb\n"},
        {1 | 1u << 12, 0, -4, kCmykModel, 65535, 0, " gBlendCmyk\n"},
        // Both models asked for: RGB, as the page's fills take it.
        {1 | 1u << 12 | 1u << 13, 0, -4, kRgbModel, 0, 65535, " gBlendRgb\n"},
        // Managed colours: the model of the output colour space (the printer's CMYK), as the
        // fills take it, also beside the RGB bit of the drawing procedures.
        {1 | 1u << 14, 0, -4, kCmykModel, 65535, 0, " gBlendCmyk\n"},
    };
    PsStream stream;
    const PlateOutputScope done(&stream);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure + std::to_string(c.plate));
        psColourState().outputOptions = drawProcState().outputOptions = c.options;
        psColourState().printFlags = drawProcState().printFlags = c.flags;
        psColourState().colourSpace = kPrintKindCode;
        setCurrentPlate(c.plate);
        const BlendColourPlan colours = planBlendColours(box->backgroundColour, box->backgroundShade, blend.colour, blend.shade);
        EXPECT_EQ(colours.valueModel, c.model);
        EXPECT_EQ(colours.kind, c.model == kGreyModel ? 1 : c.model == kRgbModel ? 2 : 4);
        if (c.flags & 2) {
            // On a plate each colour's own ink there (grey words, 65535 full ink): full cyan
            // on cyan's, half magenta on magenta's, none of either on the other's.
            EXPECT_NEAR(colours.first[0], c.plate == kCyan ? 65535 : 0, 1);
            EXPECT_NEAR(colours.second[0], c.plate == kMagenta ? 32768 : 0, 1);
        } else if (c.options == 0) {
            // Cyan and half magenta as grey inks: some ink, the magenta less.
            EXPECT_GT(colours.first[0], 0);
            EXPECT_LT(colours.second[0], colours.first[0]);
        } else {
            // Red (or cyan) of the table's cyan and of half its magenta.
            EXPECT_NEAR(colours.first[0], c.first, 2500);
            EXPECT_NEAR(colours.second[0], c.second, 2500);
        }
        writeInProlog([&](PostScriptRenderDevice& device) { EXPECT_TRUE(psBlend(device, box)); });
        const std::string ps = std::exchange(stream.bytes, std::string());
        EXPECT_NE(ps.find(c.procedure), std::string::npos) << ps;
        const GhostscriptRun run = runGhostscript(ps);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out + run.err, "");
        // The ink pre-scan writes nothing and learns whether the colours are greys.
        drawProcState().inkScanActive = 1;
        drawProcState().inkUsage = 0;
        {
            LayoutView view(doc.record().documentId);
            LayoutView* viewPointer = &view;
            PostScriptRenderDevice device(&viewPointer);
            EXPECT_TRUE(psBlend(device, box));
        }
        EXPECT_EQ(std::exchange(stream.bytes, std::string()), "");
        EXPECT_EQ(drawProcState().inkUsage, c.model == kGreyModel ? kInkUsesGrey : kInkUsesColour);
        drawProcState().inkScanActive = 0;
    }
}

// Blends of values at the edges give a file Ghostscript runs: the largest and the most
// negative angles, shades beyond full and below none, a colour id the table lacks, a box far
// larger than the page and one of no width.
TEST_F(PrintedItemsTest, BlendsOfValuesAtTheEdgesRun) {
    SpreadRecord& spread = page();
    struct Case {
        double top, left, bottom, right;
        Fixed angle, shade;
        int16_t colour;
    };
    const Case cases[] = {
        {72, 108, 172, 208, kFixedMax, kFixedMax, kCyan},    {72, 300, 172, 400, kFixedMin, kFixedMin, kMagenta},
        {200, 108, 300, 208, 0, kFixedOne, 30000},           {-30000, -30000, 30000, 30000, 45 * kFixedOne, 1, kCyan},
        {400, 108, 400, 400, 90 * kFixedOne, kFixedOne, 1},
    };
    int32_t id = 1;
    for (const Case& c : cases) {
        auto* box = placeItem<PictureBoxItem>(spread, id++, kRectangleShape, c.top, c.left, c.bottom, c.right, kCyan,
                                              c.shade, 0);
        ItemBlendData blend{};
        blend.colour = c.colour;
        blend.shade = c.shade;
        blend.secondShade = kFixedOne;
        blend.angle = c.angle;
        ASSERT_EQ(setItemField13WithFlag(box, blend, 1), 0);
    }
    const std::string path = dir.pathOf("blend-edges.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out + run.err, "");
}

// The blend module ('JVCB') hears of each blend with message 34 after its colours are
// written: the box's size at the origin, the blend data, the plate, the separations byte and
// the colours' model. A module that answers writes the blend itself (no built-in procedure
// follows); one that does not leaves it to the built-in blend.
TEST_F(PrintedItemsTest, TheBlendModuleMayWriteTheBlend) {
    SpreadRecord& spread = page();
    auto* box = placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 72, 108, 172, 408, kCyan, kFixedOne, 0);
    ItemBlendData blend{};
    blend.colour = kMagenta;
    blend.shade = kFixedOne;
    blend.angle = 30 * kFixedOne;
    ASSERT_EQ(setItemField13WithFlag(box, blend, 1), 0);
    struct Heard {
        int calls = 0;
        bool answer = false;
        BlendSizeRect size{};
        Fixed angle = 0;
        uint8_t separations = 9;
        uint32_t model = 0;
    };
    static Heard heard;
    heard = Heard{};
    const int16_t index = moduleTable().add(fourCC("JVCB"), kModuleApiLevel);
    ASSERT_GT(index, 0);
    struct Gone {
        ~Gone() { moduleTable().removeLast(); }
    } gone;
    const auto handler = [](void* block, void*) -> int32_t {
        auto* request = static_cast<BlendRequestBlock*>(block);
        ++heard.calls;
        if (auto* size = ObjectFromRefAs<BlendSizeRect>(request->sizeRect)) heard.size = *size;
        if (auto* data = ObjectFromRefAs<ItemBlendData>(request->blendRecord)) heard.angle = data->angle;
        heard.separations = request->separations;
        heard.model = request->model;
        request->answered = heard.answer;
        return 0;
    };
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(fourCC("JVCB"), kBlendModuleMessage, handler, kHookModeInTurn, 900, &handle, nullptr), 0);
    for (bool answer : {false, true}) {
        heard.answer = answer;
        const std::string path = dir.pathOf("module.ps");
        ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        const std::string text = readFile(path);
        const bool builtIn = text.find(" gBlendRgb\n") != std::string::npos || text.find(" gBlendCmyk\n") != std::string::npos;
        EXPECT_EQ(builtIn, !answer);
        EXPECT_NE(text.find("gBlendBegin"), std::string::npos);
    }
    // Slot data whose owner code is the program's ('JVCB') is the program's blend as well;
    // another module's is not written as one.
    heard.answer = false;
    for (const char* owner : {"JVCB", "Xbld"}) {
        SCOPED_TRACE(owner);
        const bool program = std::string(owner) == "JVCB";
        std::memcpy(blend.head, owner, 4);
        ASSERT_EQ(setItemField13WithFlag(box, blend, 1), 0);
        EXPECT_EQ(itemSlotDataOwner(box) == kProgramSlotOwner, program);
        const int callsBefore = heard.calls;
        const std::string path = dir.pathOf("owned.ps");
        ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        const std::string text = readFile(path);
        EXPECT_EQ(heard.calls - callsBefore, program ? 1 : 0) << "the blend module hears of the program's blends";
        const bool builtIn = text.find(" gBlendRgb\n") != std::string::npos || text.find(" gBlendCmyk\n") != std::string::npos;
        EXPECT_EQ(builtIn, program);
    }
    unregisterHookHandler(kBlendModuleMessage, handle);
    EXPECT_EQ(heard.calls, 3);
    EXPECT_EQ(heard.size.bottom, 100);
    EXPECT_EQ(heard.size.right, 300);
    EXPECT_EQ(heard.size.top | heard.size.left, 0);
    EXPECT_EQ(heard.angle, 30 * kFixedOne);
    EXPECT_EQ(heard.separations, 0);
    EXPECT_TRUE(heard.model == kRgbModel || heard.model == kCmykModel) << heard.model;
}

// Printing a layout to a file collects what the job uses before it writes: its colours
// and fonts, and the glyphs of the items on its pages (the passes reach each item, and
// the modules' job-level call sees the job's own collection).
TEST_F(PrintedItemsTest, APrintedFileCollectsTheJobsColoursFontsAndGlyphs) {
    SpreadRecord& spread = page();
    ItemObject* cyan = placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 72, 108, 216, 324, kCyan, kFixedOne, 0);
    ItemObject* magenta =
        placeItem<PictureBoxItem>(spread, 2, kRectangleShape, 360, 108, 648, 576, kMagenta, kFixedOne / 2, 0);
    const ScopedJobCollectionProbe probe;
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, dir.pathOf("collected.ps")), 0);
    const JobCollectionProbe& seen = probe.seen();
    EXPECT_EQ(seen.jobLevelCalls, 1);
    EXPECT_TRUE(seen.sawColours && seen.sawFonts && seen.sawItsCollection);
    EXPECT_EQ(seen.document, doc.record().documentId);
    EXPECT_EQ(seen.colours, (ColourUseSet{{kCyan, kFixedOne}, {kMagenta, kFixedOne / 2}}));
    EXPECT_EQ(seen.items, (std::vector<uint32_t>{ObjectRefOf(cyan), ObjectRefOf(magenta)}));
}

// While it lives, colours are written to its stream; the colour and drawing states are
// given back as they start.
struct ColourWrites {
    ColourWrites() { setCurrentPsStream(&stream); }
    ~ColourWrites() {
        setCurrentPsStream(nullptr);
        psColourState() = PsColourState{};
        drawProcState() = DrawProcState{};
    }
    // What setting the colour writes.
    std::string set(int16_t id, Fixed shade) {
        psSetColour(id, shade);
        return std::exchange(stream.bytes, std::string());
    }
    PsStream stream;
};

// A picture colour's value on the plate being written, by the job's output: a separated
// plate's ink (the registration colour its shade on every plate, a spot its own plate
// only), grey output's shade word (none for the paper), composite colour's components in
// the output model (the registration colour its shade word on every ink).
TEST_F(PrintedItemsTest, APictureColoursValueOnThePlateFollowsTheOutput) {
    const ColourWrites writes;
    int16_t registration = -1;
    for (int16_t id = 0; id < 16 && registration < 0; ++id)
        if (colourHasProperty(colours, id, 104) == 1) registration = id;
    const int16_t spot = spotColour("Spot Teal", {0xC000, 0, 0x4000, 0});
    ASSERT_GE(registration, 0);
    ASSERT_GE(spot, 0);
    constexpr uint32_t kColour = 1, kSeparated = 2, kRgbOnly = 1u << 13;
    constexpr Fixed kHalf = kFixedOne / 2;
    struct Case {
        const char* what;
        uint32_t options, flags;
        int16_t plate, colour;
        Fixed shade;
        bool inColour;
        uint32_t model;
        std::vector<uint16_t> value;
    };
    const Case cases[] = {
        {"cyan on its plate", kColour, kSeparated, kCyan, kCyan, kFixedOne, false, kGreyModel, {0xFFFF}},
        {"cyan on the black plate", kColour, kSeparated, 1, kCyan, kFixedOne, false, kGreyModel, {0}},
        {"registration at half on magenta", kColour, kSeparated, kMagenta, registration, kHalf, false, kGreyModel, {0x7FFF}},
        {"registration in full on black", kColour, kSeparated, 1, registration, kFixedOne, false, kGreyModel, {0xFFFF}},
        {"registration at half on a spot plate", kColour, kSeparated, spot, registration, kHalf, false, kGreyModel, {0x7FFF}},
        {"registration at zero", kColour, kSeparated, 1, registration, 0, false, kGreyModel, {0}},
        {"a spot on its own plate", kColour, kSeparated, spot, spot, kHalf, false, kGreyModel, {0x8000}},
        {"a spot on cyan", kColour, kSeparated, kCyan, spot, kFixedOne, false, kGreyModel, {0}},
        {"grey output: the paper", 0, 0, -1, 0, kFixedOne, false, kGreyModel, {0}},
        {"grey output: cyan at half", 0, 0, -1, kCyan, kHalf, false, kGreyModel, {0x7FFF}},
        {"grey output: beyond full", 0, 0, -1, kCyan, 2 * kFixedOne, false, kGreyModel, {0xFFFF}},
        {"CMYK: registration at half", kColour, 0, -1, registration, kHalf, false, kCmykModel, {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}},
        {"CMYK: grey output asked in colour", 0, 0, -1, registration, kFixedOne, true, kCmykModel, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        {"RGB: registration at half", kColour | kRgbOnly, 0, -1, registration, kHalf, false, kRgbModel, {0x8000, 0x8000, 0x8000}},
        {"composite: the paper has no value", kColour, 0, -1, -1, kFixedOne, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PsColourState& state = psColourState();
        state = PsColourState{};
        state.outputOptions = c.options;
        state.printFlags = c.flags;
        state.colourSpace = kPrintKindCode;
        setCurrentPlate(c.plate);
        uint16_t value[kMaxColourComponents];
        std::fill(std::begin(value), std::end(value), uint16_t(0x1234));
        EXPECT_EQ(colourValueForPlate(colours, c.colour, c.shade, c.inColour, value), c.model);
        std::vector<uint16_t> want = c.value;
        want.resize(kMaxColourComponents, 0);
        EXPECT_EQ(std::vector<uint16_t>(std::begin(value), std::end(value)), want);
    }
    setCurrentPlate(-1);
}

// Colours set while PostScript is written, in grey and composite colour output, and
// through the colour service's drawing colour.
TEST_F(PrintedItemsTest, ColoursAreSetAsGreyLevelsOrComponents) {
    ColourWrites writes;
    PsStream& stream = writes.stream;
    auto set = [&writes](int16_t id, Fixed shade) { return writes.set(id, shade); };
    PsColourState& state = psColourState();
    state = PsColourState{};
    // Grey output: full ink is level 0, none 1 (65535 + 1), half ink .5.
    EXPECT_EQ(set(1, kFixedOne), "0 gGrey\n");
    EXPECT_EQ(set(0, kFixedOne), "1.000 gGrey\n");
    EXPECT_EQ(set(1, kFixedOne / 2), ".500 gGrey\n");
    EXPECT_EQ(state.textColourMark, -2);
    // Composite colour: the first colour of a page closes the spot state first; then the
    // value in the current colour space's model (an RGB grey is one value).
    state.outputOptions = 1;
    resetPsColourState();
    const bool cmyk = currentColourSpaceModel() == kCmykModel;
    EXPECT_EQ(set(1, kFixedOne), cmyk ? "gSpotOff\n0 0 0 1.000 gCmyk\n" : "gSpotOff\n0 gGrey\n");
    const std::string cyan = set(kCyan, kFixedOne);
    EXPECT_EQ(cyan, cmyk ? "1.000 0 0 0 gCmyk\n" : cyan.substr(0, cyan.find(" gRgb\n")) + " gRgb\n");
    EXPECT_EQ(cyan.find("gSpotOff"), std::string::npos) << cyan;
    int16_t registration = -1;
    for (int16_t id = 0; id < 16 && registration < 0; ++id)
        if (colourHasProperty(currentColourTable(), id, 104) == 1) registration = id;
    ASSERT_GE(registration, 0) << "the built-in colours hold the registration colour";
    EXPECT_EQ(set(registration, kFixedOne / 2), "\n.500 gRegistration\n");
    EXPECT_EQ(state.spotState, 1);
    EXPECT_EQ(set(1, kFixedOne).substr(0, 9), "gSpotOff\n") << "a process colour after registration";
    // The colour service hands the foreground colour on while PostScript is written.
    const int16_t saved = outputDestination;
    outputDestination = 3;
    state.outputOptions = 0;
    setDrawingColour(0, 1, kFixedOne);
    setDrawingColour(1, 0, kFixedOne);  // a background: not a drawing colour of the writer
    outputDestination = saved;
    EXPECT_EQ(std::exchange(stream.bytes, std::string()), "0 gGrey\n");
}

// A module's colour spaces for colours by index: the space of a colour's own model (DeviceRGB,
// DeviceCMYK or DeviceGray) named by a text of its own, or none for a colour it is told to
// leave.
int gColourResourceCalls = 0;
int16_t gLeftColour = -1;
// A module's answer to hook 772: the data into the request's handle.
void giveResourceData(ColourResourceRequest& request, const std::string& data) {
    Handle h = Handle::fromRef(request.data);
    if (h && HandleSetSizeChecked(h, int32_t(data.size())) == noErr) std::memcpy(*h, data.data(), data.size());
}
int32_t giveDeviceSpaces(void* block) {
    auto* b = static_cast<ColourResourceRequest*>(block);
    ++gColourResourceCalls;
    if (int16_t(b->word8) == gLeftColour) return 0;
    const std::string space = b->word20 == kRgbModel    ? "/DeviceRGB"
                              : b->word20 == kCmykModel ? "/DeviceCMYK"
                              : b->word20 == kLabModel  ? "gLabSpace"
                                                        : "/DeviceGray";
    giveResourceData(*b, b->asked == 4 ? "key " + space : space);
    return 0;
}

// Colours by index (colour management with option bit 18): the colour's space as a module
// gives it, defined once a page, then the colour's value in its own model; without the bit,
// without a module, or for a colour the module leaves, the colour goes out as before.
TEST_F(PrintedItemsTest, ColoursByIndexTakeTheSpacesModulesGive) {
    ColourWrites writes;
    auto set = [&writes](int16_t id, Fixed shade) { return writes.set(id, shade); };
    PsColourState& state = psColourState();
    state = PsColourState{};
    state.outputOptions = kOptionsColourOutput | kOptionsCmyk | kOptionsColourManaged | kOptionsColourByIndex;
    resetPsColourState();
    const std::string before = set(kMagenta, kFixedOne / 2);
    EXPECT_EQ(before.find("gCs"), std::string::npos) << "no module: as before";
    gColourResourceCalls = 0;
    gLeftColour = -1;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourResource, giveDeviceSpaces, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    resetPsColourState();
    const std::string first = set(kMagenta, kFixedOne / 2);
    const std::string key = "key /DeviceCMYK";
    std::string named = key;
    const uint32_t extra = psCompositeColourModel();
    named.append(reinterpret_cast<const char*>(&extra), sizeof extra);
    const std::string id = std::to_string(int32_t(Crc32(named.data(), named.size())));
    EXPECT_NE(first.find("gCsDef gCsKey " + id + " /DeviceCMYK gCmykPattern gCsEnd\ngCsKey " + id + " gCsUse gCsSet\n"
                         "0 .500 0 0 gCsColour\n"), std::string::npos) << first;
    EXPECT_EQ(gColourResourceCalls, 2) << "named, then defined";
    // Once defined on the page, a colour of that space only uses it.
    const std::string again = set(kCyan, kFixedOne);
    EXPECT_EQ(again.find("gCsDef"), std::string::npos) << again;
    EXPECT_NE(again.find("gCsKey " + id + " gCsUse gCsSet\n1.000 0 0 0 gCsColour\n"), std::string::npos) << again;
    // The end of a text's own colour (a graphics state's restore) keeps them defined.
    psTextRunState().textColourOpen = true;
    psEndText();
    const std::string afterText = set(kMagenta, kFixedOne / 2);
    EXPECT_EQ(afterText.find("gCsDef"), std::string::npos) << afterText;
    EXPECT_NE(afterText.find("gCsKey " + id + " gCsUse gCsSet\n"), std::string::npos) << afterText;
    const std::string white = set(0, kFixedOne);
    EXPECT_NE(white.find(" /DeviceRGB gRgbPattern gCsEnd\n"), std::string::npos) << white;
    EXPECT_NE(white.find("1.000 1.000 1.000 gCsColour\n"), std::string::npos) << white;
    // A new page defines its spaces again.
    resetPsColourState();
    EXPECT_NE(set(kCyan, kFixedOne).find("gCsDef"), std::string::npos);
    // A colour the module leaves goes out as before, as do colours without the bit.
    gLeftColour = kMagenta;
    resetPsColourState();
    EXPECT_EQ(set(kMagenta, kFixedOne / 2), before);
    gLeftColour = -1;
    state.outputOptions &= ~kOptionsColourByIndex;
    resetPsColourState();
    EXPECT_EQ(set(kMagenta, kFixedOne / 2), before);
    unregisterHookHandler(kHookColourResource, handle);
}

// A Lab colour by index: its space is marked as Lab in its definition, and Ghostscript
// sets its fractions as L*a*b* values in the module's space (50 0 0 for halves, 0 -128 64
// for none, none and three quarters), again when the space is used once more.
TEST_F(PrintedItemsTest, ALabColourByIndexIsSetInTheModulesLabSpace) {
    int16_t sand = -1, dark = -1;
    colourListOf(colours)->addColourDefinition(modelColour("Sand", kLabModel, {0x8000, 0x8000, 0x8000}), &sand);
    colourListOf(colours)->addColourDefinition(modelColour("Deep", kLabModel, {0, 0, 0xC000}), &dark);
    ASSERT_GE(sand, 0);
    ASSERT_GE(dark, 0);
    // Process colours, not spots.
    setColourProperty(colours, sand, 1, 0);
    setColourProperty(colours, dark, 1, 0);
    uint16_t handle = 0;
    gLeftColour = -1;
    ASSERT_EQ(registerHookHandler(kHookColourResource, giveDeviceSpaces, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    ColourWrites writes;
    PsColourState& state = psColourState();
    state = PsColourState{};
    state.outputOptions = kOptionsColourOutput | kOptionsCmyk | kOptionsColourManaged | kOptionsColourByIndex;
    resetPsColourState();
    const std::string first = writes.set(sand, kFixedOne);
    EXPECT_NE(first.find(" gLabSpace % a module's Lab colour space: its colours are set as fractions\ngCsLab \ngCsEnd\n"),
              std::string::npos)
        << first;
    for (int16_t piece : {1010, 1001, 1011, 1012, 1013, 1014, 1015, 1016, 1018, 1042}) psWritePrologPiece(int16_t(-piece));
    psWriteLine("GalleyDict begin");
    const auto expect = [](double l, double a, double b) {
        return "currentcolor " + std::to_string(b) + " sub abs 0.6 gt { (b) print } if " + std::to_string(a) +
               " sub abs 0.6 gt { (a) print } if " + std::to_string(l) + " sub abs 0.6 gt { (L) print } if";
    };
    // A new page defines the space again, after the prolog.
    resetPsColourState();
    psSetColour(sand, kFixedOne);
    psWriteLine(expect(50, 0, 0));
    psSetColour(dark, kFixedOne);
    psWriteLine(expect(0, -128, 64));
    psSetColour(sand, kFixedOne);
    psWriteLine(expect(50, 0, 0));
    psWriteLine("count 0 ne { (operands left) print count == } if end showpage");
    unregisterHookHandler(kHookColourResource, handle);
    const GhostscriptRun run = runGhostscript(writes.stream.bytes);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out + run.err, "");
}

// A page printed with colours by index renders in the modules' spaces: the cyan box as
// Ghostscript's own DeviceCMYK cyan.
TEST_F(PrintedItemsTest, APagePrintedWithColoursByIndexRendersInTheModulesSpaces) {
    placeSampleItems();
    gLeftColour = -1;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourResource, giveDeviceSpaces, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | kOptionsColourOutput | kOptionsCmyk |
                            kOptionsColourManaged | kOptionsColourByIndex;
    const std::string path = dir.pathOf("by index.ps");
    ASSERT_EQ(printWithSettings(doc.record(), settings, path, 0), 0);
    unregisterHookHandler(kHookColourResource, handle);
    const std::string text = readFile(path);
    EXPECT_NE(text.find(" /DeviceCMYK gCmykPattern gCsEnd\n"), std::string::npos);
    std::string errors;
    const Pixels page = renderWithGhostscript(path, 36, &errors);
    ASSERT_GT(page.width, 0) << errors;
    const std::string reference = dir.pathOf("cyan.ps");
    std::ofstream(reference, std::ios::binary) << "%!PS\n1 0 0 0 setcmykcolor 0 0 612 792 rectfill showpage\n";
    const Pixels cyan = renderWithGhostscript(reference, 36, &errors);
    ASSERT_GT(cyan.width, 0) << errors;
    // Inside the cyan box above the magenta one: 400 pt down, 364 pt across the page.
    const uint32_t at = page.rgb[size_t(400 / 2) * size_t(page.width) + size_t(364 / 2)];
    EXPECT_EQ(at, cyan.rgb[cyan.rgb.size() / 2]) << std::hex << at;
}

// Text sets its colour once while it stays current: another colour, a new page, a canvas
// restore (which gives back the colour current at its save) and a plate's own state all
// make the next text colour go out again; composite CMYK output.
TEST_F(PrintedItemsTest, TextSetsARepeatedColourOnceWhileItStaysCurrent) {
    ColourWrites writes;
    PsStream& stream = writes.stream;
    auto text = [&](int16_t id, Fixed shade) {
        EXPECT_TRUE(psWritePlateColour(id, shade, true));
        return std::exchange(stream.bytes, std::string());
    };
    PsColourState& state = psColourState();
    state = PsColourState{};
    state.outputOptions = drawProcState().outputOptions = 1 | 1u << 12;
    resetPsColourState();
    EXPECT_EQ(text(kCyan, kFixedOne), "gSpotOff\n1.000 0 0 0 gCmyk\n");
    EXPECT_EQ(text(kCyan, kFixedOne), "") << "the same colour again";
    EXPECT_EQ(text(kCyan, kFixedOne / 2), ".500 0 0 0 gCmyk\n") << "another shade";
    EXPECT_EQ(text(kCyan, kFixedOne / 2), "");
    psSetColour(kMagenta, kFixedOne);
    stream.bytes.clear();
    EXPECT_EQ(text(kCyan, kFixedOne / 2), ".500 0 0 0 gCmyk\n") << "after a colour of other drawing";
    resetPsColourState();
    EXPECT_EQ(text(kCyan, kFixedOne / 2), "gSpotOff\n.500 0 0 0 gCmyk\n") << "a new page";
    // A colour set inside a save is gone with its restore; the one from before stays known.
    PostScriptCanvas canvas;
    canvas.save();
    EXPECT_EQ(text(kCyan, kFixedOne / 2).find("gCmyk"), std::string::npos);
    EXPECT_NE(text(kMagenta, kFixedOne).find("0 1.000 0 0 gCmyk\n"), std::string::npos);
    canvas.restore();
    stream.bytes.clear();
    EXPECT_EQ(text(kCyan, kFixedOne / 2), "") << "cyan is current again after the restore";
    canvas.save();
    canvas.restore();
    stream.bytes.clear();
    EXPECT_EQ(text(kMagenta, kFixedOne), "0 1.000 0 0 gCmyk\n") << "magenta ended with its save";
}

// A colour of several inks in a composite job goes by its inks: each ink's share, its CMYK
// equivalent and its name; Ghostscript takes the colour.
TEST_F(PrintedItemsTest, AColourOfSeveralInksIsWrittenByItsInks) {
    int16_t gold = -1, mixed = -1;
    addGoldAndItsMix(colours, &gold, &mixed);
    ASSERT_GE(mixed, 0);
    ColourWrites writes;
    PsStream& stream = writes.stream;
    PsColourState& state = psColourState();
    state = PsColourState{};
    state.outputOptions = 1 | 1u << 13;
    state.colourSpace = fourCC("VKTR");
    resetPsColourState();
    psSetColour(mixed, kFixedOne / 2);
    EXPECT_EQ(std::exchange(stream.bytes, std::string()),
              "gSpotOff\n.500 1.000 .500 [ [ 0 .250 .750 0 ] [ 1.000 0 0 0 ] ] [ (Gold) (Cyan) ] gInkColour\n");
    // So in a CMYK job, where its value converted whole is empty (it printed white).
    state.outputOptions = 1 | 1u << 12;
    resetPsColourState();
    psSetColour(mixed, kFixedOne / 2);
    EXPECT_EQ(std::exchange(stream.bytes, std::string()),
              "gSpotOff\n.500 1.000 .500 [ [ 0 .250 .750 0 ] [ 1.000 0 0 0 ] ] [ (Gold) (Cyan) ] gInkColour\n");
    state.outputOptions = 1 | 1u << 13;
    // Ghostscript fills the page with it: at half shade, half of Gold's and a quarter of cyan.
    for (int16_t piece : {1010, 1001, 1011, 1012, 1013, 1014, 1015, 1016, 1018}) psWritePrologPiece(int16_t(-piece));
    psWriteLine("GalleyDict begin");
    psSetColour(mixed, kFixedOne / 2);
    psWriteLine("0 0 612 792 rectfill showpage");
    TempFolder dir;
    const std::string path = dir.pathOf("inks.ps");
    std::ofstream(path, std::ios::binary) << stream.bytes;
    const auto ink = inkCoverage(path, true);
    ASSERT_EQ(ink.size(), 1u);
    // (ink_cov's own conversion of the page takes a few percent off every ink alike.)
    EXPECT_NEAR(ink[0][0], 25, 3) << "cyan";
    EXPECT_NEAR(ink[0][1], 12.5, 1.5) << "magenta";
    EXPECT_NEAR(ink[0][2], 37.5, 3) << "yellow";
    EXPECT_NEAR(ink[0][3], 0, 0.5) << "black";
    EXPECT_NEAR(ink[0][0] / ink[0][1], 2, 0.05) << "cyan to magenta as the inks give them";
    EXPECT_NEAR(ink[0][2] / ink[0][1], 3, 0.05) << "yellow to magenta";
    // A colour-management module that values Gold as its process match and its own plate:
    // in the colour-managed mode the spot's components are cleared, so that it goes by its
    // ink alone (at a blend's end too); without the mode the module's answer stands whole.
    static int16_t goldId = -1;
    goldId = gold;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourValueForSpace, [](void* data) {
        auto* block = static_cast<SpaceValueBlock*>(data);
        if (block->colourId != goldId) return int32_t(0);
        auto* model = ObjectFromRefAs<uint32_t>(block->modelOut);
        auto* components = ObjectFromRefAs<uint16_t>(block->components);
        if (!model || !components) return int32_t(0);
        *model = kCmykModel;
        const uint16_t cmyk[4] = {0, 0x4000, 0xC000, 0};
        std::copy(cmyk, cmyk + 4, components);
        setPlateList(Handle::fromRef(block->plateList), 0);
        addPlateListEntry(Handle::fromRef(block->plateList), goldId, uint16_t(std::min<int32_t>(block->shade, 0xFFFF)));
        block->handled = 1;
        return int32_t(0);
    }, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed);
        stream.bytes.clear();
        state.outputOptions = 1 | 1u << 12 | (managed ? 1u << 14 : 0);
        ColourPlateValues value;
        Handle list = HandleNewClear(kPlateListHeader);
        ASSERT_EQ(colourPlateValues(gold, kFixedOne, kCmykModel, &value, list), 1);
        EXPECT_EQ(value.components[1], managed ? 0 : 0x4000);
        EXPECT_EQ(value.components[2], managed ? 0 : 0xC000);
        EXPECT_EQ(plateListCount(list), 1);
        HandleDisposeClear(&list);
        psWriteBlendInks(gold, kFixedOne, -1, 0, 0);
        EXPECT_EQ(std::exchange(stream.bytes, std::string()),
                  managed ? "[ 1.000 ] [ 0 ] [ [ 0 .250 .750 0 ] ] [ (Gold) ]"
                          : "[ .250 .750 1.000 ] [ 0 0 0 ] [ [ 0 1.000 0 0 ] [ 0 0 1.000 0 ] [ 0 .250 .750 0 ] ] "
                            "[ (Magenta) (Yellow) (Gold) ]");
    }
    unregisterHookHandler(kHookColourValueForSpace, handle);
}

// The share of a separation's page that carries its ink, from the plate Ghostscript's
// tiffsep device writes for the colorant (uncompressed, 8 bits a pixel, 255 no ink, the
// pixels at the file's end); -1 when the device made no plate of that name.
// Separates the file's page with Ghostscript's tiffsep device into the folder, a plate for
// each process ink and for each named ink it meets (sep(name).tif); false when it fails.
bool separateWithGhostscript(const std::string& file, const std::string& folder, int32_t dpi) {
    ProgramLaunch launch;
    launch.program = programOnPath("gs");
    launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-r" + std::to_string(dpi), "-sDEVICE=tiffsep",
                   "-sCompression=none", "-sOutputFile=" + folder + "/sep.tif", file};
    return runProgram(launch).status == 0;
}

double separationInk(const std::string& folder, const std::string& colorant, int32_t width, int32_t height) {
    const std::string bytes = readFile(folder + "/sep(" + colorant + ").tif");
    const size_t pixels = size_t(width) * size_t(height);
    if (bytes.size() < pixels) return -1;
    double ink = 0;
    for (size_t i = bytes.size() - pixels; i < bytes.size(); ++i) ink += (255 - uint8_t(bytes[i])) / 255.0;
    return ink / double(pixels);
}

// A box 200 points tall from 72 down, of the width from the left, whose background blends
// rightwards from the first colour to the second, both at full shade.
void placeBlendBox(SpreadRecord& spread, int32_t id, double left, double width, int16_t first, int16_t second) {
    auto* box = placeItem<PictureBoxItem>(spread, id, kRectangleShape, 72, left, 272, left + width, first, kFixedOne, 0);
    ItemBlendData blend{};
    blend.colour = second;
    blend.shade = kFixedOne;
    blend.secondShade = kFixedOne;
    ASSERT_EQ(setItemField13WithFlag(box, blend, 1), 0);
}

// The table's registration colour (property 104), -1 when none.
int16_t registrationColourOf(ColourTable* colours) {
    for (int16_t id = 0; id < 16; ++id)
        if (colourHasProperty(colours, id, 104) == 1) return id;
    return -1;
}

// The colour-space family the test's module gives every output space (hook 786, the family
// in the word at 24); 0 gives none.
// With gBlendModel the space's model too (the word at 16).
int32_t gBlendFamily = 0;
uint32_t gBlendModel = 0;
int32_t onBlendFamily(void* block) {
    auto* bytes = static_cast<uint8_t*>(block);
    uint32_t space = 0;
    std::memcpy(&space, bytes + 8, 4);
    if (space == kDisplayColourSpace) return 0;
    std::memcpy(bytes + 24, &gBlendFamily, 4);
    if (gBlendModel) std::memcpy(bytes + 16, &gBlendModel, 4);
    return 0;
}

// The blend colour kinds by colour-space family and option words, the shade words, and the
// pair writers' bare and marked forms: in the named-ink form a named ink is written by name
// and tint, the other colour of the pair by its components and a plain mark; the plain form
// writes no name; the registration colour is written by its tint in both forms.
TEST_F(PrintedItemsTest, BlendColourPairsAreWrittenByKindAndForm) {
    struct KindCase {
        int32_t family;
        uint32_t options, flags;
        int32_t kind;
    };
    const KindCase kinds[] = {
        {1, 0, 0, 1},          {2, 0, 0, 2},          {3, 0, 0x8000, 3},           {3, 0, 0, 4},
        {4, 0x40000, 0x8000, 9}, {4, 0x40000, 0, 10}, {4, 0, 0x8000, 7},           {4, 0, 0, 8},
        {5, 0, 0x8000, 6},     {5, 0, 0, 5},          {6, 0x8001, 0, 5},           {6, 0x8000, 0, 11},
        {6, 0x1, 0, 11},       {7, 0, 0, 12},         {0, 0xFFFFFFFF, 0xFFFFFFFF, 0}, {8, 0, 0, 0},
        {-1, 0, 0, 0},         {INT32_MAX, 0, 0, 0},
    };
    for (const KindCase& c : kinds) {
        psColourState().outputOptions = c.options;
        psColourState().printFlags = c.flags;
        EXPECT_EQ(blendColourSpaceKind(c.family), c.kind) << c.family << " " << c.options << " " << c.flags;
    }
    psColourState() = PsColourState{};
    const std::pair<Fixed, uint16_t> shades[] = {{0, 0},           {1, 1},           {0x7FFF, 0x7FFF}, {0x8000, 0x7FFF},
                                                 {0xFFFF, 0xFFFE}, {0x10000, 0xFFFF}, {kFixedMax, 0xFFFF}, {-1, 0},
                                                 {kFixedMin, 0}};
    for (const auto& [shade, word] : shades) EXPECT_EQ(shadeToColourWord(shade), word) << shade;

    int16_t gold = -1, mixed = -1;
    addGoldAndItsMix(colours, &gold, &mixed);
    ASSERT_GE(gold, 0);
    const int16_t registration = registrationColourOf(colours);
    ASSERT_GE(registration, 0);
    EXPECT_TRUE(hasNamedInkColour(kCyan, gold));
    EXPECT_TRUE(hasNamedInkColour(registration, -1));
    EXPECT_TRUE(hasNamedInkColour(mixed, kCyan));
    EXPECT_FALSE(hasNamedInkColour(kCyan, kMagenta));
    EXPECT_FALSE(hasNamedInkColour(-1, -3));

    ColourWrites writes;
    const auto written = [&] { return std::exchange(writes.stream.bytes, std::string()); };
    const uint16_t cyan[4] = {0xFFFF, 0, 0, 0}, goldValue[4] = {0, 0x4000, 0xC000, 0};
    psWriteGreyColourPair(0, 0xFFFF);
    EXPECT_EQ(written(), "1.000 0 ");
    psWriteGreyColourPair(0x7FFF, 0x8000);
    EXPECT_EQ(written(), ".500 .500 ");
    psWriteCmykColourPair(true, cyan, kCyan, gold, kFixedOne, kFixedOne / 2, goldValue);
    EXPECT_EQ(written(), "[ 1.000 0 0 0 ] 1.000 false [ 0 .250 .750 0 ] .500 (Gold) ");
    psWriteCmykColourPair(false, cyan, kCyan, gold, kFixedOne, kFixedOne / 2, goldValue);
    EXPECT_EQ(written(), "1.000 0 0 0 0 .250 .750 0 ");
    psWriteRgbColourPair(false, cyan, registration, kCyan, kFixedOne / 2, kFixedOne, goldValue);
    EXPECT_EQ(written(), "[ 1.000 0 0 ] .500 true [ 0 .250 .750 ] 1.000 false ");
    psWriteCmykColourPairWithSpace(false, cyan, kCyan, kMagenta, kFixedOne, kFixedOne, goldValue);
    EXPECT_EQ(written(), "1.000 0 0 0 0 .250 .750 0 /DeviceCMYK ");
    psWriteRgbColourPairWithSpace(true, cyan, kCyan, kMagenta, kFixedOne, kFixedOne, goldValue);
    EXPECT_EQ(written(), "1.000 0 0 0 .250 .750 /DeviceRGB ");
    const uint16_t labA[3] = {0x8001, 0x8000, 0}, labB[3] = {0, 0xFFFF, 0x8000};
    psWriteLabColourPairWithSpace(labA, labB);
    EXPECT_EQ(written(), ".500 .500 0 0 1.000 .500 gLabSpace ");
    // By model: every model's writer, nothing for another model.
    psWriteColourPairByModel(kGreyModel, false, cyan, kCyan, kMagenta, kFixedOne, kFixedOne, goldValue);
    EXPECT_EQ(written(), "0 1.000 ");
    psWriteColourPairByModel(kLabModel, false, labA, kCyan, kMagenta, kFixedOne, kFixedOne, labB);
    EXPECT_EQ(written(), ".500 .500 0 0 1.000 .500 ");
    psWriteColourPairByModel(kHsbModel, false, cyan, kCyan, kMagenta, kFixedOne, kFixedOne, goldValue);
    psWriteColourPairWithSpaceByModel(kXyzModel, true, cyan, kCyan, kMagenta, kFixedOne, kFixedOne, goldValue);
    EXPECT_EQ(written(), "");
    psWriteColourPairByModel(kDeviceNSpace, true, cyan, gold, -1, kFixedOne, kFixedOne, goldValue);
    EXPECT_EQ(written(), "[ 1.000 ] [ 0 ] [ [ 0 .250 .750 0 ] ] [ (Gold) ] ");
    // Colours that print no ink: the paper, white; never a named ink or the registration colour.
    psColourState().outputOptions = drawProcState().outputOptions = kOptionsColourOutput | kOptionsCmyk;
    psColourState().colourSpace = kPrintKindCode;
    EXPECT_TRUE(colourPrintsNoInk(-1, colours, kFixedOne));
    EXPECT_TRUE(colourPrintsNoInk(0, colours, kFixedOne));
    EXPECT_TRUE(colourPrintsNoInk(kCyan, colours, 0));
    EXPECT_FALSE(colourPrintsNoInk(kCyan, colours, kFixedOne));
    EXPECT_FALSE(colourPrintsNoInk(gold, colours, 0));
    EXPECT_FALSE(colourPrintsNoInk(registration, nullptr, 0));
}

// A blend in every colour kind a colour-management module's family gives (and the job's own
// form without one) runs in Ghostscript through the prolog's procedures, leaves nothing on
// the stack, and goes from the box's cyan at its left to the blend's colour at its right.
TEST_F(PrintedItemsTest, BlendsOfEveryColourKindRenderTheirEndColours) {
    int16_t gold = -1, mixed = -1;
    addGoldAndItsMix(colours, &gold, &mixed);
    ASSERT_GE(gold, 0);
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourSpaceModel, onBlendFamily, 1, 900, &handle), 0);
    struct Unregister {
        uint16_t handle;
        ~Unregister() {
            unregisterHookHandler(kHookColourSpaceModel, handle);
            gBlendFamily = 0;
            gBlendModel = 0;
        }
    } unregister{handle};
    SpreadRecord& spread = page();
    auto* box = placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 72, 108, 272, 308, kCyan, kFixedOne, 0);
    struct Case {
        int32_t family;
        uint32_t options, flags;
        int16_t second;
        int32_t kind;
        const char* procedure;
    };
    constexpr uint32_t cmyk = kOptionsColourOutput | kOptionsCmyk, rgb = kOptionsColourOutput | kOptionsRgb;
    const Case cases[] = {
        {0, cmyk, 0, kMagenta, 4, " gBlendCmyk\n"},       {0, cmyk, 0, gold, 4, " gBlendCmykInks\n"},
        {0, rgb, 0, kMagenta, 2, " gBlendRgb\n"},         {0, rgb, 0, gold, 5, " gBlendRgbInks\n"},
        {1, cmyk, 0, kMagenta, 1, " gBlendGrey\n"},       {2, cmyk, 0, gold, 2, " gBlendRgbInks\n"},
        {3, cmyk, 0x8000, gold, 3, " gBlendCmykInks\n"},      {3, cmyk, 0, gold, 4, " gBlendCmykInks\n"},
        {4, cmyk, 0x8000, kMagenta, 7, " gBlendCmyk\n"},  {4, cmyk, 0, gold, 8, " gBlendCmykInks\n"},
        {4, cmyk | 0x40000, 0x8000, gold, 9, " gBlendCmykInks\n"}, {4, cmyk | 0x40000, 0, kMagenta, 10, " gBlendCmyk\n"},
        {5, cmyk, 0, gold, 5, " gBlendCmykInks\n"},       {5, rgb, 0x8000, kMagenta, 6, " gBlendRgb\n"},
        {6, cmyk, 0, kMagenta, 11, " gBlendGrey\n"},      {7, cmyk, 0, kMagenta, 12, " gBlendCmyk\n"},
        // A managed Lab output space: both colours converted to Lab, plain and with the space.
        {4, cmyk | kOptionsColourManaged, 0x8000, kMagenta, 7, " gBlendLab\n"},
        {4, cmyk | kOptionsColourManaged | 0x40000, 0x8000, kMagenta, 9, " gBlendLab\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + c.procedure + std::to_string(c.second));
        ItemBlendData blend{};
        blend.colour = c.second;
        blend.shade = kFixedOne;
        blend.secondShade = kFixedOne;
        ASSERT_EQ(setItemField13WithFlag(box, blend, 1), 0);
        PsStream stream;
        const PlateOutputScope done(&stream);
        gBlendFamily = c.family;
        gBlendModel = (c.options & kOptionsColourManaged) ? kLabModel : 0;
        psColourState().outputOptions = drawProcState().outputOptions = c.options;
        psColourState().printFlags = drawProcState().printFlags = c.flags;
        psColourState().colourSpace = kPrintKindCode;
        EXPECT_EQ(blendKindOfOutput(kCyan, c.second), c.kind);
        writeInProlog([&](PostScriptRenderDevice& device) { EXPECT_TRUE(psBlend(device, box)); });
        EXPECT_NE(stream.bytes.find(c.procedure), std::string::npos) << stream.bytes;
        const GhostscriptRun run = runGhostscript(stream.bytes);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out + run.err, "");
        const std::string path = dir.pathOf("kind.ps");
        std::ofstream(path, std::ios::binary) << stream.bytes;
        std::string errors;
        const Pixels printed = renderWithGhostscript(path, 72, &errors);
        ASSERT_GT(printed.width, 0) << errors;
        const auto at = [&](int32_t x, int32_t y) { return printed.rgb[size_t(y) * size_t(printed.width) + size_t(x)]; };
        // The page has no set-up: the box lies 72 to 272 points up from the bottom.
        const uint32_t left = at(110, 792 - 170), right = at(306, 792 - 170);
        const auto red = [](uint32_t p) { return int32_t(p >> 16 & 255); };
        const auto green = [](uint32_t p) { return int32_t(p >> 8 & 255); };
        const auto blue = [](uint32_t p) { return int32_t(p & 255); };
        if (c.kind == 1 || c.kind == 11) {
            // Grey levels of the two colours: both darker than the paper.
            EXPECT_EQ(red(left), blue(left));
            EXPECT_LT(red(left), 230);
            EXPECT_LT(red(right), 230);
            continue;
        }
        EXPECT_TRUE(red(left) < 100 && blue(left) > 150) << std::hex << left;
        if (c.second == kMagenta)
            EXPECT_TRUE(green(right) < 100 && red(right) > 150) << std::hex << right;
        else  // gold: yellow-orange
            EXPECT_TRUE(blue(right) < 120 && red(right) > 150 && green(right) > 100) << std::hex << right;
    }
}

// Separated, a blend prints each plate's ink of its two colours as grey levels: a box from
// cyan to magenta carries half its area's ink on the cyan plate and on the magenta plate, a
// box from the spot Gold to the paper half its area on Gold's own plate, and every other
// plate stays empty (Ghostscript's ink amounts, plate by plate).
TEST_F(PrintedItemsTest, SeparatedBlendsPrintEachPlatesInk) {
    int16_t gold = -1, mixed = -1;
    addGoldAndItsMix(colours, &gold, &mixed);
    ASSERT_GE(gold, 0);
    placeBlendBox(page(), 1, 72, 200, kCyan, kMagenta);
    placeBlendBox(page(), 2, 324, 200, gold, -1);
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | kOptionsColourOutput | kOptionsCmyk;
    const std::string path = dir.pathOf("separated blends.ps");
    ASSERT_EQ(printSeparated(doc.record(), settings, path), 0);
    const std::string text = readFile(path);
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(" gBlendGrey\n"), 2u * count("%%PlateColor: "));
    const std::vector<std::string> plates = platesOfFile(text);
    const auto ink = inkCoverage(path, true);
    ASSERT_EQ(ink.size(), plates.size());
    // Ink amounts come in per cent of the page.
    const double half = 100 * 0.5 * 200.0 * 200.0 / (612.0 * 792.0);
    bool sawGold = false;
    for (size_t i = 0; i < plates.size(); ++i) {
        SCOPED_TRACE(plates[i]);
        EXPECT_EQ(ink[i][0] + ink[i][1] + ink[i][2], 0.0) << "a plate prints in grey";
        const bool carries = plates[i] == "Cyan" || plates[i] == "Magenta" || plates[i] == "Gold";
        sawGold |= plates[i] == "Gold";
        if (carries) EXPECT_NEAR(ink[i][3], half, half * 0.1);
        else EXPECT_LT(ink[i][3], half * 0.01);
    }
    EXPECT_TRUE(sawGold);
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// In a composite CMYK job a blend's end colours are their own CMYK values, as a fill of the
// same colour writes them (not their screen colour made CMYK again): a blend from cyan to
// cyan puts down cyan alone, one from a colour of 20 % cyan, 40 % magenta and 30 % black to
// itself those three inks and no yellow (Ghostscript's ink amounts of the page).
TEST_F(PrintedItemsTest, ACmykBlendPutsDownItsColoursOwnInks) {
    const int16_t teal = spotColour("Dusk", {0x3333, 0x6666, 0, 0x4CCC});
    ASSERT_GE(teal, 0);
    setColourProperty(colours, teal, 1, 0);
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | kOptionsColourOutput | kOptionsCmyk;
    const std::string path = dir.pathOf("cmyk blends.ps");
    const double box = 100 * 200.0 * 200.0 / (612.0 * 792.0);  // per cent of the page
    struct Case {
        int16_t colour;
        double left;
        std::array<double, 4> ink;  // the page's ink after the box is added
    };
    const Case cases[] = {{kCyan, 72, {box, 0, 0, 0}}, {teal, 324, {1.2 * box, 0.4 * box, 0, 0.3 * box}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        placeBlendBox(page(), c.colour, c.left, 200, c.colour, c.colour);
        ASSERT_EQ(printWithSettings(doc.record(), settings, path, 0), 0);
        const auto ink = inkCoverage(path, true);
        ASSERT_EQ(ink.size(), 1u);
        for (int plate = 0; plate < 4; ++plate) EXPECT_NEAR(ink[0][plate], c.ink[plate], box * 0.02) << plate;
    }
}

// A blend with a named ink goes by its inks in composite colour: each ink either end puts
// down, with its value at each end, its CMYK equivalent and its name (the registration
// colour full on every one of them, no ink at all one unit of a black that mixes to
// nothing); so a spot colour keeps its own plate when the printer separates the page.
TEST_F(PrintedItemsTest, ABlendWithANamedInkGoesByItsInks) {
    int16_t gold = -1, mixed = -1;
    addGoldAndItsMix(colours, &gold, &mixed);
    ASSERT_GE(mixed, 0);
    const int16_t registration = registrationColourOf(colours);
    ASSERT_GE(registration, 0);
    const std::string goldInk = "[ 0 .250 .750 0 ] ", cyanInk = "[ 1.000 0 0 0 ] ";
    struct Case {
        const char* why;
        int16_t first;
        Fixed firstShade;
        int16_t second;
        Fixed secondShade;
        bool named;
        std::string want;
    };
    const Case cases[] = {
        {"a spot to the paper", gold, kFixedOne, -1, kFixedOne, true,
         "[ 1.000 ] [ 0 ] [ " + goldInk + "] [ (Gold) ]"},
        {"half a spot to full cyan", gold, kFixedOne / 2, kCyan, kFixedOne, true,
         "[ .500 0 ] [ 0 1.000 ] [ " + goldInk + cyanInk + "] [ (Gold) (Cyan) ]"},
        {"registration at half to a spot: on every ink", registration, kFixedOne / 2, gold, kFixedOne, true,
         "[ .500 .500 .500 .500 .500 ] [ 0 0 0 0 1.000 ] [ " + cyanInk +
             "[ 0 1.000 0 0 ] [ 0 0 1.000 0 ] [ 0 0 0 1.000 ] " + goldInk +
             "] [ (Cyan) (Magenta) (Yellow) (Black) (Gold) ]"},
        {"a colour of several inks at half to magenta", mixed, kFixedOne / 2, kMagenta, kFixedOne, true,
         "[ .500 .250 0 ] [ 0 0 1.000 ] [ " + goldInk + cyanInk + "[ 0 1.000 0 0 ] ] [ (Gold) (Cyan) (Magenta) ]"},
        {"no ink at either end", -1, kFixedOne, -3, kFixedOne, false,
         "[ .000 ] [ .000 ] [ [ 0 0 0 0 ] ] [ (Black) ]"},
        {"process colours only", kCyan, kFixedOne, kMagenta, kFixedOne, false,
         "[ 1.000 0 ] [ 0 1.000 ] [ " + cyanInk + "[ 0 1.000 0 0 ] ] [ (Cyan) (Magenta) ]"},
    };
    ColourWrites writes;
    PsColourState& state = psColourState();
    state.outputOptions = drawProcState().outputOptions = kOptionsColourOutput | kOptionsCmyk;
    state.colourSpace = kPrintKindCode;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(psColoursUseNamedInks(c.first, c.second), c.named);
        psWriteBlendInks(c.first, c.firstShade, c.second, c.secondShade, 0);
        EXPECT_EQ(std::exchange(writes.stream.bytes, std::string()), c.want);
    }
    // Spots printed as process are no named inks: the spot's own process inks.
    state.printFlags = kOutputSpotsAsProcess;
    EXPECT_FALSE(psColoursUseNamedInks(gold, -1));
    psWriteBlendInks(gold, kFixedOne, -1, 0, 0);
    EXPECT_EQ(std::exchange(writes.stream.bytes, std::string()),
              "[ .250 .750 ] [ 0 0 ] [ [ 0 1.000 0 0 ] [ 0 0 1.000 0 ] ] [ (Magenta) (Yellow) ]");
    state = PsColourState{};
    drawProcState() = DrawProcState{};

    // Printed: a box blending from Gold to the paper and one from cyan to Gold, in a CMYK job.
    // Separated by Ghostscript, Gold has a plate of its own carrying both boxes' Gold and no
    // process plate but cyan takes any ink; the process blend beside them keeps its CMYK.
    placeBlendBox(page(), 1, 72, 144, gold, -1);
    placeBlendBox(page(), 2, 288, 144, kCyan, gold);
    // In a CMYK job and in an RGB one alike.
    for (const uint32_t model : {kOptionsCmyk, kOptionsRgb}) {
        SCOPED_TRACE(model);
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | kOptionsColourOutput | model;
        const std::string path = dir.pathOf("ink blends.ps");
        ASSERT_EQ(printWithSettings(doc.record(), settings, path, 0), 0);
        const std::string text = readFile(path);
        size_t inkBlends = 0;
        for (const char* procedure : {" gBlendCmykInks\n", " gBlendRgbInks\n"})
            for (size_t at = text.find(procedure); at != std::string::npos; at = text.find(procedure, at + 1)) ++inkBlends;
        EXPECT_EQ(inkBlends, 2u);
        const GhostscriptRun run = runGhostscriptFile(path);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        TempFolder plates;
        ASSERT_TRUE(separateWithGhostscript(path, plates.path(), 18));
        const int32_t width = 153, height = 198;  // 612 x 792 points at 18 per inch
        const double box = 200.0 * 144.0 / (612.0 * 792.0);
        // Gold: the first box's blend (half of it on average) and the second's (half again).
        EXPECT_NEAR(separationInk(plates.path(), "Gold", width, height), box, box * 0.15);
        EXPECT_NEAR(separationInk(plates.path(), "Cyan", width, height), box / 2, box * 0.15);
        for (const char* process : {"Magenta", "Yellow", "Black"})
            EXPECT_LT(separationInk(plates.path(), process, width, height), box * 0.05) << process;
    }
}

// Image samples in named inks: the inks' CMYK equivalents and names before the operator that
// makes their space current; one ink by its value in the model and its name; an image of
// that form with no inks writes nothing.
TEST_F(PrintedItemsTest, NamedInksBecomeTheColourSpaceOfImageSamples) {
    int16_t gold = -1, mixed = -1;
    addGoldAndItsMix(colours, &gold, &mixed);
    ASSERT_GE(gold, 0);
    ColourWrites writes;
    psWriteCustomColourList({kCyan, gold});
    EXPECT_EQ(std::exchange(writes.stream.bytes, std::string()),
              "[ [ 1.000 0 0 0 ] [ 0 .250 .750 0 ] ] [ (Cyan) (Gold) ] gInkSpace\n");
    psWriteCustomColourDefinition(gold, kCmykModel);
    EXPECT_EQ(std::exchange(writes.stream.bytes, std::string()), "[ [ 0 .250 .750 0 ] ] (Gold) gSepCmyk\n");
    for (const auto& [model, procedure] : {std::pair{kRgbModel, " gSepRgb\n"}, {kLabModel, " gSepLab\n"}}) {
        psWriteCustomColourDefinition(gold, model);
        const std::string written = std::exchange(writes.stream.bytes, std::string());
        EXPECT_EQ(written.substr(0, 2), "[ ");
        EXPECT_NE(written.find(" ] (Gold)" + std::string(procedure)), std::string::npos) << written;
    }
    ImageDataWriter empty(kImageHex, false);
    empty.width = 16;
    empty.rows = 2;
    empty.form = kImageFormInks;
    empty.writeImageHeader();
    EXPECT_EQ(writes.stream.bytes, "");
    EXPECT_FALSE(empty.isWritten());
    ImageDataWriter two(kImageHex, false);
    two.width = 16;
    two.rows = 2;
    two.form = kImageFormInks;
    two.lookupValues = {uint16_t(kCyan), uint16_t(gold)};
    two.writeImageHeader();
    EXPECT_TRUE(two.isWritten());
    EXPECT_NE(writes.stream.bytes.find(" gInkSpace\n16 2 8 "), std::string::npos) << writes.stream.bytes;
    EXPECT_NE(writes.stream.bytes.find("32 1 "), std::string::npos) << "two bytes a sample";
    EXPECT_EQ(two.rowBytes(), 32u);
    // Ghostscript takes both spaces and a row of each.
    writes.stream.bytes.clear();
    for (int16_t piece : {1010, 1001, 1011, 1012, 1013, 1014, 1015, 1016, 1018, 1042}) psWritePrologPiece(int16_t(-piece));
    psWriteLine("GalleyDict begin");
    psWriteCustomColourList({kCyan, gold});
    psWriteLine("[ 0.5 1 ] aload pop setcolor 0 0 100 100 rectfill");
    for (const uint32_t model : {kCmykModel, kRgbModel, kLabModel}) {
        psWriteCustomColourDefinition(gold, model);
        psWriteLine("0.5 setcolor 0 0 100 100 rectfill gImgN 1 ne { (gImgN) print } if");
    }
    psWriteLine("count 0 ne { (operands left) print count == } if end showpage");
    const GhostscriptRun run = runGhostscript(writes.stream.bytes);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out + run.err, "");
}

// With the fonts at hand the legend, as the line, goes as outlines: after the line's black
// fill each process colour's name is filled in its own ink, one after the other along the
// baseline; output that is not a composite for plates the printer makes has no legend.
TEST_F(PrintedItemsTest, TheColourLegendFollowsTheLineAsOutlinesInItsColours) {
    TempFolder fontFolder;
    const TestFontService fonts(fontFolder);
    for (const bool legend : {false, true}) {
        SCOPED_TRACE(legend);
        SheetSetup setup;
        setup.printFlags = kSheetMarksShifted;
        setup.outputOptions = kOptionsColourOutput | kOptionsCmyk | (legend ? kPsSpotPlateOutput : 0);
        setup.paper = FixedRect{0, 0, 792 << 16, 612 << 16};
        SheetOutput sheet(setup, 432 << 16, 648 << 16, {});
        EXPECT_EQ(sheet.legendColours().size(), legend ? 4u : 0u);
        ColourWrites writes;
        psColourState().outputOptions = drawProcState().outputOptions = setup.outputOptions;
        psColourState().colourSpace = kPrintKindCode;
        resetPsColourState();
        sheet.drawPageInformation("Line");
        const std::string ps = std::exchange(writes.stream.bytes, std::string());
        EXPECT_EQ(ps.find("gPageInfo"), std::string::npos) << "outlines, not a font by name";
        const size_t line = ps.find(" gsave 0 setgray newpath\n");
        ASSERT_NE(line, std::string::npos);
        size_t at = line;
        for (const char* ink : {"1.000 0 0 0 gCmyk\nnewpath\n", "0 1.000 0 0 gCmyk\nnewpath\n",
                                "0 0 1.000 0 gCmyk\nnewpath\n", "0 0 0 1.000 gCmyk\nnewpath\n"}) {
            const size_t found = ps.find(ink, at);
            EXPECT_EQ(found != std::string::npos, legend) << ink;
            if (found != std::string::npos) at = found;
        }
        writeInProlog([&](PostScriptRenderDevice&) { psWriteRawBytes(ps.data(), int32_t(ps.size())); });
        const GhostscriptRun run = runGhostscript(writes.stream.bytes);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out + run.err, "");
    }
}

// The PostScript names of colours: the registration colour prints on all inks, the process
// colours by their ink names, others by their own; a buffer too small is left alone.
TEST_F(PrintedItemsTest, ColoursHaveTheirPostScriptNames) {
    ColourTable* table = currentColourTable();
    ASSERT_TRUE(table);
    int16_t registration = -1;
    for (int16_t id = 0; id < 16 && registration < 0; ++id)
        if (colourHasProperty(table, id, 104) == 1) registration = id;
    ASSERT_GE(registration, 0);
    char own[81] = {};
    getColourInfo(table, 0, 2, 80, own);
    struct Case {
        int16_t id;
        std::string want;
    } cases[] = {{registration, "All"}, {kCyan, "Cyan"}, {kMagenta, "Magenta"}, {7, "Yellow"}, {1, "Black"}, {0, own}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        char name[81];
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(psColourName(c.id, int32_t(sizeof name), name), int32_t(c.want.size()) + 1);
        EXPECT_EQ(std::string(name), c.want);
        // Room for the name and its end exactly; one byte less writes nothing.
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(psColourName(c.id, int32_t(c.want.size()) + 1, name), int32_t(c.want.size()) + 1);
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(psColourName(c.id, int32_t(c.want.size()), name), 0);
        EXPECT_EQ(name[0], 'x');
    }
    EXPECT_EQ(psColourName(kCyan, 0, nullptr), 0);

    // A colour's own name is written whole, up to the longest a colour can have (a name of
    // 80 bytes or more once came out empty).
    for (const size_t length : {size_t(79), size_t(80), size_t(255)}) {
        SCOPED_TRACE(length);
        const std::string longName(length, 'L');
        ASSERT_EQ(setColourName(table, 0, 0, longName.c_str()), 1);
        char name[kColourNameBytes];
        EXPECT_EQ(psColourName(0, int32_t(sizeof name), name), int32_t(length) + 1);
        EXPECT_EQ(std::string(name), longName);
        char plain[kColourNameBytes];
        EXPECT_EQ(getColourName(table, 0, 2, plain), int32_t(length));
        EXPECT_EQ(std::string(plain), longName);
    }
}

// Pictures in their boxes print as images in their own geometry: the picture matrix
// concatenated, the box's clip (none for a picture wholly inside an upright rectangle), and
// only the rows and columns that can be seen. Ghostscript's page matches the screen's.
// A 24-bit picture of 48 x 32 pixels at 72 per inch: black and white quarters under a bar
// along its top that is black but for its left end, so that a turn, a flip or a wrong
// window shows (black and white print as the screen shows them, whatever the job's inks).
std::vector<uint8_t> quarteredPicture() {
    const int32_t width = 48, height = 32;
    std::vector<uint8_t> b(40, 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, 40, 4), put(4, uint32_t(width), 4), put(8, uint32_t(height), 4), put(12, 1, 2), put(14, 24, 2);
    put(24, 2835, 4), put(28, 2835, 4);
    for (int32_t y = height - 1; y >= 0; --y)
        for (int32_t x = 0; x < width; ++x) {
            uint32_t rgb = (y < height / 2) == (x < width / 2) ? 0xFFFFFF : 0;
            if (y < 6) rgb = x < width / 4 ? 0xFFFFFF : 0;
            b.insert(b.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)});
        }
    return b;
}

struct PlacedPicture {
    const char* what;
    double top, left, bottom, right;
    Fixed scaleAcross, scaleDown, offsetAcross, offsetDown, angle, skew;
    bool flipHorizontal;
    Fixed boxRotation;
};

TEST_F(PrintedItemsTest, PicturesPrintInTheirGeometryCutToTheirBoxes) {
    SpreadRecord& spread = page();
    const std::vector<uint8_t> dib = quarteredPicture();
    const PlacedPicture cases[] = {
        {"wholly inside its box", 72, 108, 144, 216, kFixedOne, kFixedOne, 12 * kFixedOne, 12 * kFixedOne, 0, 0, false, 0},
        {"scaled past its box: cut, offset", 72, 300, 144, 400, 3 * kFixedOne, 3 * kFixedOne, -30 * kFixedOne,
         -20 * kFixedOne, 0, 0, false, 0},
        {"turned and skewed", 200, 108, 320, 260, 2 * kFixedOne, kFixedOne * 3 / 2, 20 * kFixedOne, 30 * kFixedOne,
         30 * kFixedOne, 15 * kFixedOne, false, 0},
        {"flipped, in a turned box", 200, 330, 320, 500, 2 * kFixedOne, 2 * kFixedOne, 10 * kFixedOne, 10 * kFixedOne, 0,
         0, true, 20 * kFixedOne},
        {"scaled down, unequal", 400, 108, 480, 300, kFixedOne / 2, kFixedOne * 3, 4 * kFixedOne, -8 * kFixedOne, 0, 0,
         false, 0},
        {"moved wholly out of its box", 400, 360, 480, 500, kFixedOne, kFixedOne, 400 * kFixedOne, 0, 0, 0, false, 0},
    };
    int32_t id = 1;
    std::vector<PictureBoxItem*> boxes;
    for (const PlacedPicture& c : cases) {
        auto* box = placeItem<PictureBoxItem>(spread, id++, kRectangleShape, c.top, c.left, c.bottom, c.right, -1,
                                              kFixedOne, kFixedOne);
        Handle data = HandleNew(int32_t(dib.size()));
        std::memcpy(*data, dib.data(), dib.size());
        ASSERT_EQ(pastePictureIntoBox(box, kClipDib, data, false, true), kPastePictureDone) << c.what;
        HandleDispose(data);
        auto* content = dynamic_cast<PictureContent*>(box->content());
        ASSERT_TRUE(content) << c.what;
        content->scaleAcross = c.scaleAcross, content->scaleDown = c.scaleDown;
        content->offsetAcross = c.offsetAcross, content->offsetDown = c.offsetDown;
        content->pictureAngle = c.angle, content->pictureSkew = c.skew;
        box->flipHorizontal = c.flipHorizontal ? 1 : 0;
        box->rotation = c.boxRotation;
        boxes.push_back(box);
    }
    EXPECT_TRUE(pictureLiesInsideBox(*boxes[0]));
    EXPECT_FALSE(pictureLiesInsideBox(*boxes[1]));
    EXPECT_FALSE(pictureLiesInsideBox(*boxes[2])) << "a turned picture is always cut";
    const std::string path = dir.pathOf("pictures.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    // The first picture: no clip after its frame, its matrix (at its place on the page), then
    // all its rows in its own units. The second shows 98 by 70 points of a picture three
    // times its size, 36 by 26 of its 48 by 32 pixels from the ninth column and the sixth
    // row (one pixel before the first seen), within the box's clip.
    EXPECT_NE(text.find("gOutRect stroke\ngrestore\ngsave\n[ 1.0000 0 0 1.0000 120.0000 84.0000 ] gMatrix\n"
                        "gsave\n[ 48.0000 0 0 32.0000 0 0 ] gMatrix\n/gImgP 2 def gImgBegin\n48 32 8 "),
              std::string::npos);
    EXPECT_NE(text.find("gOutRect clip newpath\n[ 3.0000 0 0 3.0000 270.0000 52.0000 ] gMatrix\n"
                        "gsave\n[ 36.0000 0 0 26.0000 9.0000 6.0000 ] gMatrix\n/gImgP 2 def gImgBegin\n36 26 8 "),
              std::string::npos);
    // The picture moved out of its box writes no image.
    size_t images = 0;
    for (size_t at = text.find("gImgBegin\n"); at != std::string::npos; at = text.find("gImgBegin\n", at + 1)) ++images;
    EXPECT_EQ(images, 5u);
    expectPrintedAsDrawn(path, 0.02, 254.0, true);
}

// A picture in an oval box prints cut to the oval: the black bar along its top reaches the
// box's corner, which stays unprinted, while the bar shows inside the oval.
PictureBoxItem* PrintedItemsTest::ovalBoxWithLargePicture() {
    auto* box = placeItem<PictureBoxItem>(page(), 1, 9, 72, 360, 132, 460, -1, kFixedOne, kFixedOne);
    const std::vector<uint8_t> dib = quarteredPicture();
    Handle data = HandleNew(int32_t(dib.size()));
    std::memcpy(*data, dib.data(), dib.size());
    const bool pasted = pastePictureIntoBox(box, kClipDib, data, false, true) == kPastePictureDone;
    HandleDispose(data);
    auto* content = dynamic_cast<PictureContent*>(box->content());
    if (!pasted || !content) return nullptr;
    content->scaleAcross = content->scaleDown = 3 * kFixedOne;
    return box;
}

TEST_F(PrintedItemsTest, APictureInAnOvalBoxPrintsCutToTheOval) {
    PictureBoxItem* box = ovalBoxWithLargePicture();
    ASSERT_TRUE(box);
    EXPECT_FALSE(pictureLiesInsideBox(*box));
    const std::string path = dir.pathOf("oval.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    expectPrintedAsDrawn(path, 0.02, 255.0, true);
    ASSERT_GT(printedPage.width, 0);
    const double pageLeft = spreadPageEntry(page(), 0)->leftEdge / 65536.0;
    const double pageTop = doc.record().rulerOrigins.firstPageV / 65536.0;
    const auto printedAt = [&](double v, double h) {
        return printedPage.rgb[size_t(v - pageTop) * size_t(printedPage.width) + size_t(h - pageLeft)];
    };
    EXPECT_EQ(printedAt(72 + 5, 460 - 5), 0xFFFFFFu) << "the corner, outside the oval";
    EXPECT_EQ(printedAt(72 + 10, 360 + 75), 0x000000u) << "the bar, inside the oval";
}

// A box whose colours an override replaces still prints its picture once.
TEST_F(PrintedItemsTest, AnOverriddenBoxPrintsItsPictureOnce) {
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 144, 216, -1, kFixedOne, kFixedOne);
    const std::vector<uint8_t> dib = quarteredPicture();
    Handle data = HandleNew(int32_t(dib.size()));
    std::memcpy(*data, dib.data(), dib.size());
    ASSERT_EQ(pastePictureIntoBox(box, kClipDib, data, false, true), kPastePictureDone);
    HandleDispose(data);
    setItemColourOverrideQuery([](ItemObject*, ItemColourOverride* out) {
        out->colour = kCyan;
        return true;
    });
    const std::string path = dir.pathOf("override.ps");
    const int16_t printed = printDocumentToFile(doc.record().documentId, path);
    setItemColourOverrideQuery(nullptr);
    ASSERT_EQ(printed, 0);
    const std::string text = readFile(path);
    size_t images = 0;
    for (size_t at = text.find("gImgBegin\n"); at != std::string::npos; at = text.find("gImgBegin\n", at + 1)) ++images;
    EXPECT_EQ(images, 1u);
}

// Picture contents by their kind. A packed bitmap of width x height pixels at a resolution
// (pixels per metre), rows from the top given by pixel(x, y) as 0x00RRGGBB: 24 bits, or 8
// or 1 bit with a palette (a grey ramp, or black and white).
template <class Pixel>
std::vector<uint8_t> bitmapOf(int32_t width, int32_t height, int16_t bits, uint32_t perMetre, Pixel pixel) {
    const uint32_t colours = bits == 24 ? 0 : 1u << bits;
    std::vector<uint8_t> b(40, 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, 40, 4), put(4, uint32_t(width), 4), put(8, uint32_t(height), 4), put(12, 1, 2), put(14, uint32_t(bits), 2);
    put(24, perMetre, 4), put(28, perMetre, 4), put(32, colours, 4);
    for (uint32_t k = 0; k < colours; ++k) {
        const uint8_t v = uint8_t(k * 255 / (colours - 1));
        b.insert(b.end(), {v, v, v, 0});
    }
    const size_t rowBytes = (size_t(width) * size_t(bits) + 31) / 32 * 4;
    for (int32_t y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t rgb = pixel(x, y);
            const uint8_t grey = uint8_t((2 * (rgb >> 16 & 255) + 5 * (rgb >> 8 & 255) + (rgb & 255)) / 8);
            if (bits == 24) {
                row[size_t(x) * 3] = uint8_t(rgb), row[size_t(x) * 3 + 1] = uint8_t(rgb >> 8),
                                row[size_t(x) * 3 + 2] = uint8_t(rgb >> 16);
            } else if (bits == 8) {
                row[size_t(x)] = grey;
            } else if (grey >= 128) {
                row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

PictureContent* pasteBitmap(PictureBoxItem* box, const std::vector<uint8_t>& dib) {
    Handle data = HandleNew(int32_t(dib.size()));
    std::memcpy(*data, dib.data(), dib.size());
    const bool pasted = pastePictureIntoBox(box, kClipDib, data, false, true) == kPastePictureDone;
    HandleDispose(data);
    auto* content = pasted ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    if (content) content->offsetAcross = content->offsetDown = 0;
    return content;
}

// A greyscale TIFF of width x height pixels at the density given (per inch), white at the
// left to black at the right, made by ImageMagick.
bool gradientTiff(const std::string& convert, const std::string& tiff, int32_t width, int32_t height, int density) {
    const ProgramRun made = runProgram({convert,
                                        {"-size", std::to_string(height) + "x" + std::to_string(width),
                                         "gradient:white-black", "-rotate", "270", "-depth", "8", "-units",
                                         "PixelsPerInch", "-density", std::to_string(density), "tiff:" + tiff},
                                        ".",
                                        {}});
    EXPECT_EQ(made.status, 0) << made.err;
    return made.status == 0;
}

PictureContent* PrintedItemsTest::linkGreyTiff(PictureBoxItem* box, const std::string& tiff, int32_t width,
                                               int32_t height, uint32_t perMetre) {
    PictureContent* content =
        pasteBitmap(box, bitmapOf(width, height, 24, perMetre, [](int32_t, int32_t) { return 0xFFFFFFu; }));
    if (!content) return nullptr;
    PictureFileRecord* record = linkPictureFile(content, tiff, kTiffFileType);
    const PictureFileRef file{1, tiff};
    PictureTypeInfoBlock block{};
    const bool described = PictureTypeInfo(file, kTiffFileType, &block) == noErr &&
                           setFromImport(*record, &file, block, 0) == noErr;
    HandleDispose(block.extraData);
    content->colourKind = kPictureColourGrey;
    return described ? content : nullptr;
}

// A one-bit picture of 9 x 4 pixels, black where x + y is divisible by 3, in a box at
// 8 points a pixel.
PictureContent* nineByFourLineArt(SpreadRecord& spread) {
    auto* box = placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 72, 108, 144, 252, -1, kFixedOne, kFixedOne);
    PictureContent* one = pasteBitmap(box, bitmapOf(9, 4, 1, 2835, [](int32_t x, int32_t y) {
                                          return (x + y) % 3 == 0 ? 0u : 0xFFFFFFu;
                                      }));
    if (one) one->scaleAcross = one->scaleDown = 8 * kFixedOne;
    return one;
}

// Bitmaps print their own pixels, every one the box shows, whatever the resolution of the
// screen's image: a one-bit picture as a mask in its colour (a row of 9 pixels in 2 bytes),
// greys as grey samples, and a picture of 144 per inch with all its pixels.
TEST_F(PrintedItemsTest, BitmapsPrintTheirOwnPixelsByKind) {
    SpreadRecord& spread = page();
    ASSERT_TRUE(nineByFourLineArt(spread));
    auto* grey = placeItem<PictureBoxItem>(spread, 2, kRectangleShape, 200, 108, 264, 300, -1, kFixedOne, kFixedOne);
    // One point a pixel, so that the screen's drawing does not smooth the bands.
    PictureContent* ramp = pasteBitmap(grey, bitmapOf(160, 40, 8, 2835, [](int32_t x, int32_t) {
                                           const uint32_t v = uint32_t(x / 10 * 17);
                                           return v << 16 | v << 8 | v;
                                       }));
    ASSERT_TRUE(ramp);
    ramp->offsetAcross = ramp->offsetDown = 4 * kFixedOne;
    auto* fine = placeItem<PictureBoxItem>(spread, 3, kRectangleShape, 360, 108, 420, 180, -1, kFixedOne, kFixedOne);
    PictureContent* sharp = pasteBitmap(fine, bitmapOf(96, 64, 24, 5669, [](int32_t x, int32_t y) {
                                            return (x / 6 + y / 6) % 2 ? 0xFF0000u : 0x0000FFu;
                                        }));
    ASSERT_TRUE(sharp);
    sharp->offsetAcross = sharp->offsetDown = 4 * kFixedOne;
    EXPECT_EQ(ramp->colourKind, kPictureColourGrey);
    const std::string path = dir.pathOf("bitmaps.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    EXPECT_NE(text.find("9 4 1 [ 9 0 0 4 0 0 ] 2 1 gImgBuf\n0 gImgSrc gImgDict\n%%BeginData: 5 Hex Lines\ngImgMask\n"),
              std::string::npos);
    // A grey picture without colours of its own goes as grey samples, a byte a pixel, in a
    // colour job too (black ink alone on a press).
    EXPECT_NE(text.find("160 40 8 [ 160 0 0 40 0 0 ] 160 1 gImgBuf"), std::string::npos) << "grey samples";
    EXPECT_NE(text.find("96 64 8 [ 96 0 0 64 0 0 ]"), std::string::npos) << "every pixel of the fine picture";
    // Ink where the pixel is black, the leftmost pixel in the high bit, each row padded to
    // whole bytes: x + y divisible by 3 in rows of 9.
    EXPECT_NE(text.find("gImgMask\n9200\n2480\n4900\n9200\n%%EndData"), std::string::npos) << "the mask's bits";
    EXPECT_EQ(countOf(text, "%%BeginData:"), 3u);
    expectPrintedAsDrawn(path, 0.03, 254.0, true);
}

// A module's space for the samples of colour-managed pictures (hook 772 asked with 1 at
// byte 8, the document at byte 20, nothing at byte 24, where a colour by index has the
// job's output space, and the picture's model at byte 36): a grey picture's is the device
// grey, others' the one given; none (the module refuses) when that is empty.
std::string gImageSpace;
int32_t gImageSpaceDocument = -2;
int32_t giveImageSpace(void* block) {
    auto* b = static_cast<ColourResourceRequest*>(block);
    if (b->word8 != 1 || b->word24 != 0 || gImageSpace.empty()) return 0;
    gImageSpaceDocument = int32_t(b->word20);
    const std::string space = b->extra == kGreyModel ? "/DeviceGray" : gImageSpace;
    giveResourceData(*b, b->asked == 4 ? "picture " + space : space);
    return 0;
}

// Renders two jobs and expects the same page of each, without errors; the first's raster.
Pixels expectRendersAlike(const std::string& first, const std::string& second) {
    std::string errors;
    const Pixels a = renderWithGhostscript(first, 36, &errors);
    EXPECT_GT(a.width, 0) << errors;
    const Pixels b = renderWithGhostscript(second, 36, &errors);
    EXPECT_GT(b.width, 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(a.width > 0 && a.rgb == b.rgb);
    return a;
}

// The document printed in colour (the output model's and the given option bits, the given
// output flags) to a file, with the module giving pictures the space (refusing when empty).
void printWithImageSpace(DocumentRecord& record, const std::string& path, const std::string& space, uint32_t options,
                         uint16_t outputFlags = 0) {
    gImageSpace = space;
    gImageSpaceDocument = -2;
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | kOptionsColourOutput | options;
    settings.outputFlags |= outputFlags;
    EXPECT_EQ(printWithSettings(record, settings, path, 0), 0);
}

// A colour picture in a colour-managed job with colours by index goes out in the space a
// module gives pictures, asked with the picture's document, and renders as the same page in
// the device space; without option bit 18, without a module or when the module refuses,
// its samples stay in the device space.
TEST_F(PrintedItemsTest, AColourManagedPictureGoesOutInTheModulesSpace) {
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 360, 108, 420, 180, -1, kFixedOne, kFixedOne);
    PictureContent* checks = pasteBitmap(box, bitmapOf(96, 64, 24, 5669, [](int32_t x, int32_t y) {
                                             return (x / 6 + y / 6) % 2 ? 0xFF0000u : 0x0000FFu;
                                         }));
    ASSERT_TRUE(checks);
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourResource, giveImageSpace, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    const auto print = [&](uint32_t options, const std::string& space, const char* name) {
        const std::string path = dir.pathOf(name);
        printWithImageSpace(doc.record(), path, space, kOptionsRgb | options);
        return path;
    };
    // The same job with a module that gives pictures no space: the samples in the device space.
    const std::string device = print(kOptionsColourManaged | kOptionsColourByIndex, "", "refused.ps");
    const std::string unmanaged = "/gImgP 1 def gImgBegin\n93 61 8";
    EXPECT_NE(readFile(device).find(unmanaged), std::string::npos);
    const std::string managed = print(kOptionsColourManaged | kOptionsColourByIndex, "/DeviceRGB", "managed.ps");
    EXPECT_EQ(gImageSpaceDocument, doc.record().documentId);
    const std::string text = readFile(managed);
    std::string named = "picture /DeviceRGB";
    const uint32_t rgb = kRgbModel;
    named.append(reinterpret_cast<const char*>(&rgb), 4);
    const std::string id = std::to_string(int32_t(Crc32(named.data(), named.size())));
    EXPECT_NE(text.find("gCsDef gCsKey " + id + " /DeviceRGB gRgbPattern gCsEnd\ngCsKey " + id +
                        " gCsUse gCsSet\n93 61 8"),
              std::string::npos);
    const Pixels deviceRendered = expectRendersAlike(device, managed);
    EXPECT_GT(std::count(deviceRendered.rgb.begin(), deviceRendered.rgb.end(), 0xFF0000u), 100) << "red";
    EXPECT_GT(std::count(deviceRendered.rgb.begin(), deviceRendered.rgb.end(), 0x0000FFu), 100) << "blue";
    // Not managed without bit 18, nor without a module.
    EXPECT_NE(readFile(print(kOptionsColourManaged, "/DeviceRGB", "no bit 18.ps")).find(unmanaged), std::string::npos);
    unregisterHookHandler(kHookColourResource, handle);
    EXPECT_NE(readFile(print(kOptionsColourManaged | kOptionsColourByIndex, "", "no module.ps")).find(unmanaged),
              std::string::npos);
}

// Which pictures of a colour-managed job with colours by index go out in a module's space:
// colour and plain grey pictures; not line art, not a grey picture printed in a colour of
// its own, not on separated plates (whose samples are the plate's ink), and none without
// the colour-management option.
TEST_F(PrintedItemsTest, OnlyPicturesInTheirOwnModelGoOutColourManaged) {
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourResource, giveImageSpace, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    const auto checks = [](int32_t x, int32_t y) { return (x / 6 + y / 6) % 2 ? 0x404040u : 0xC0C0C0u; };
    const struct {
        int16_t bits;
        int16_t colour;
        uint32_t options;
        uint16_t outputFlags;
        bool managed;
        const char* what;
    } cases[] = {
        {24, -1, kOptionsColourManaged | kOptionsColourByIndex, 0, true, "a colour picture"},
        {8, -1, kOptionsColourManaged | kOptionsColourByIndex, 0, true, "a grey picture"},
        {24, -1, kOptionsColourByIndex, 0, false, "without colour management"},
        {1, -1, kOptionsColourManaged | kOptionsColourByIndex, 0, false, "line art"},
        {8, 5, kOptionsColourManaged | kOptionsColourByIndex, 0, false, "a grey picture in cyan"},
        {24, -1, kOptionsColourManaged | kOptionsColourByIndex, kOutputSeparations, false, "a separated plate"},
    };
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 100, 108, 160, 180, -1, kFixedOne, kFixedOne);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PictureContent* content = pasteBitmap(box, bitmapOf(24, 16, c.bits, 5669, checks));
        ASSERT_TRUE(content);
        if (c.colour >= 0) {
            content->colourSub.colour = c.colour;
            content->colourSub.shade = kFixedOne;
        }
        const std::string path = dir.pathOf("picture.ps");
        printWithImageSpace(doc.record(), path, "/DeviceRGB", kOptionsRgb | c.options, c.outputFlags);
        const std::string text = readFile(path);
        EXPECT_EQ(gImageSpaceDocument == doc.record().documentId, c.managed);
        EXPECT_EQ(text.find("gCsUse gCsSet\n") != std::string::npos, c.managed);
        std::string errors;
        EXPECT_GT(renderWithGhostscript(path, 18, &errors).width, 0) << errors;
    }
    unregisterHookHandler(kHookColourResource, handle);
}

// A grey and a colour picture on one page of a colour-managed job each go out in the space
// the module gives their own model (two resources), and the page renders as it does with
// their samples in the device space, in RGB and in CMYK output.
TEST_F(PrintedItemsTest, ColourManagedPicturesOfTwoModelsKeepTheirOwnSpaces) {
    auto* colour = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 360, 108, 420, 180, -1, kFixedOne, kFixedOne);
    auto* grey = placeItem<PictureBoxItem>(page(), 2, kRectangleShape, 100, 108, 160, 180, -1, kFixedOne, kFixedOne);
    ASSERT_TRUE(pasteBitmap(colour, bitmapOf(96, 64, 24, 5669, [](int32_t x, int32_t y) {
                                return (x / 6 + y / 6) % 2 ? 0xFF0000u : 0x0000FFu;
                            })));
    ASSERT_TRUE(pasteBitmap(grey, bitmapOf(96, 64, 8, 5669, [](int32_t x, int32_t y) {
                                return (x / 6 + y / 6) % 2 ? 0x404040u : 0xC0C0C0u;
                            })));
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourResource, giveImageSpace, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    const struct {
        uint32_t output;
        const char* space;
    } cases[] = {{kOptionsRgb, "/DeviceRGB"}, {kOptionsCmyk, "/DeviceCMYK"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.space);
        const auto print = [&](const std::string& space, const char* name) {
            const std::string path = dir.pathOf(name);
            printWithImageSpace(doc.record(), path, space, c.output | kOptionsColourManaged | kOptionsColourByIndex);
            return path;
        };
        const std::string device = print("", "device.ps"), managed = print(c.space, "managed.ps");
        const std::string text = readFile(managed);
        EXPECT_NE(text.find(std::string(" ") + c.space + " "), std::string::npos);
        EXPECT_NE(text.find(" /DeviceGray gGreyPattern gCsEnd"), std::string::npos);
        expectRendersAlike(device, managed);
    }
    unregisterHookHandler(kHookColourResource, handle);
}

// A grey picture in a colour prints each level as the blend of its colour (at black) and
// its background (at white; the paper without one), not as plain grey samples: half-shade
// magenta at its darkest is half magenta, its lightest band the paper; black on a yellow
// background is black at its darkest, yellow at its lightest.
TEST_F(PrintedItemsTest, AGreyPictureInAColourPrintsItsColourOverThePaper) {
    constexpr int16_t kYellow = 7;
    struct Case {
        int16_t colour;
        Fixed shade;
        int16_t background;
        ColorRef dark = 0, light = 0xFFFFFF;
    };
    Case cases[] = {{kMagenta, kFixedOne / 2, 0}, {1, kFixedOne, kYellow}};
    // Each box 100 points below the one before.
    for (int32_t i = 0; i < 2; ++i) {
        Case& c = cases[i];
        const int32_t top = 200 + 100 * i;
        auto* grey = placeItem<PictureBoxItem>(page(), 1 + i, kRectangleShape, top, 108, top + 64, 300, -1, kFixedOne,
                                               kFixedOne);
        PictureContent* ramp = pasteBitmap(grey, bitmapOf(160, 40, 8, 2835, [](int32_t x, int32_t) {
                                               const uint32_t v = uint32_t(x / 10 * 17);
                                               return v << 16 | v << 8 | v;
                                           }));
        ASSERT_TRUE(ramp);
        ramp->offsetAcross = ramp->offsetDown = 4 * kFixedOne;
        ramp->colourSub.colour = c.colour;
        ramp->colourSub.shade = c.shade;
        ramp->backgroundColour.colourId = c.background;
        ASSERT_TRUE(convertColourForDrawing(nullptr, c.colour, c.shade, &c.dark));
        if (c.background) {
            ASSERT_TRUE(convertColourForDrawing(nullptr, c.background, kFixedOne, &c.light));
        }
    }
    const std::string path = dir.pathOf("tinted.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    EXPECT_EQ(countOf(readFile(path), "%%BeginData:"), 2u);
    // Each as its grey levels into a lookup of the blend's colours.
    EXPECT_EQ(countOf(readFile(path), "\ngImgIdx\n"), 2u);
    std::string errors;
    const Pixels printed = renderWithGhostscript(path, 72, &errors, true);
    EXPECT_EQ(errors, "");
    ASSERT_GT(printed.width, 240);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The picture's first band from x 76 on the page, its last band 150 points on; 20 points down.
        const size_t row = size_t(224 + 100 * i) * size_t(printed.width);
        const uint32_t darkest = printed.rgb[row + 80], lightest = printed.rgb[row + 231];
        for (const auto& [got, want] : {std::pair{darkest, cases[i].dark}, std::pair{lightest, cases[i].light}}) {
            EXPECT_NEAR(int32_t(got >> 16 & 255), int32_t(ColorRefRed(want)), 8);
            EXPECT_NEAR(int32_t(got >> 8 & 255), int32_t(ColorRefGreen(want)), 8);
            EXPECT_NEAR(int32_t(got & 255), int32_t(ColorRefBlue(want)), 8);
        }
    }
}

// Whether a picture has colours of its own: its colour, or its background, or with no
// background the box's colour, other than black and white and at some shade; the colour
// check asks it only of one-colour pictures in composite colour output.
TEST_F(PrintedItemsTest, APictureHasColoursOfItsOwnByItsColoursAndTheBox) {
    // The writers' picture kinds: one bit, grey, colour.
    constexpr int16_t kLineArtKind = 1, kGreyKind = 2, kColourKind = 3;
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 200, 108, 264, 300, -1, kFixedOne, kFixedOne);
    PictureContent* ramp = pasteBitmap(box, bitmapOf(4, 4, 8, 2835, [](int32_t x, int32_t) {
                                           return uint32_t(x * 60) * 0x010101u;
                                       }));
    ASSERT_TRUE(ramp);
    struct Case {
        int16_t colour;
        Fixed shade;
        int16_t background;
        Fixed backgroundShade;
        int16_t boxColour;
        bool has;
    } cases[] = {
        {1, kFixedOne, 0, kFixedOne, kMagenta, false},  // black on white: none
        {kMagenta, kFixedOne, 0, kFixedOne, 0, true},          // a colour
        {kMagenta, 0, 0, kFixedOne, 0, false},                 // at no shade
        {0, kFixedOne, kMagenta, 1, 0, true},                  // a coloured background, at any shade
        {1, kFixedOne, 1, kFixedOne, kMagenta, false},         // a black background hides the box
        {1, kFixedOne, -1, kFixedOne, kMagenta, true},         // no background: the box's colour
        {1, kFixedOne, -1, kFixedOne, 1, false},
        {1, kFixedOne, -1, kFixedOne, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour << " " << c.background << " " << c.boxColour);
        ramp->colourSub.colour = c.colour;
        ramp->colourSub.shade = c.shade;
        ramp->backgroundColour.colourId = c.background;
        ramp->backgroundColour.shade = c.backgroundShade;
        box->backgroundColour = c.boxColour;
        box->backgroundShade = kFixedOne;
        EXPECT_EQ(pictureHasColours(*box), c.has);
        // Composite colour: the picture's colours decide for one-colour kinds only.
        drawProcState() = DrawProcState{};
        drawProcState().outputOptions = 1;
        EXPECT_EQ(pictureColourCheck(*box, kGreyKind), c.has);
        EXPECT_EQ(pictureColourCheck(*box, kLineArtKind), c.has);
        EXPECT_TRUE(pictureColourCheck(*box, kColourKind));
        // Separations and grey output: the colour-output bit.
        drawProcState().printFlags = 1u << 1;
        EXPECT_TRUE(pictureColourCheck(*box, kGreyKind));
        drawProcState() = DrawProcState{};
        EXPECT_FALSE(pictureColourCheck(*box, kGreyKind));
    }
}

// A grey picture without colours of its own prints as grey samples in grey, RGB and CMYK
// output alike, each band rendering back to its own grey; on plates it is black ink alone.
TEST_F(PrintedItemsTest, APlainGreyPicturePrintsItsGreysInEveryOutput) {
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 200, 108, 264, 300, -1, kFixedOne, kFixedOne);
    PictureContent* ramp = pasteBitmap(box, bitmapOf(160, 40, 8, 2835, [](int32_t x, int32_t) {
                                           return uint32_t(x / 10 * 17) * 0x010101u;
                                       }));
    ASSERT_TRUE(ramp);
    ramp->offsetAcross = ramp->offsetDown = 4 * kFixedOne;
    ASSERT_EQ(ramp->colourKind, kPictureColourGrey);
    const uint32_t outputs[] = {0, kOptionsColourOutput, kOptionsColourOutput | kOptionsCmyk};
    for (const uint32_t colour : outputs) {
        SCOPED_TRACE(colour);
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | colour;
        const std::string path = dir.pathOf("plain grey.ps");
        ASSERT_EQ(printWithSettings(doc.record(), settings, path, 0), 0);
        EXPECT_NE(readFile(path).find("160 40 8 [ 160 0 0 40 0 0 ] 160 1 gImgBuf"), std::string::npos);
        std::string errors;
        const Pixels printed = renderWithGhostscript(path, 72, &errors, true);
        EXPECT_EQ(errors, "");
        ASSERT_GT(printed.width, 240);
        // Band k from x 76 + 10k on the page, 20 points down.
        const size_t row = size_t(224) * size_t(printed.width);
        for (int32_t k = 0; k < 16; ++k) {
            const uint32_t got = printed.rgb[row + size_t(81 + 10 * k)];
            for (const int32_t shift : {16, 8, 0}) EXPECT_NEAR(int32_t(got >> shift & 255), k * 17, 1) << k;
        }
    }
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | kOptionsColourOutput | kOptionsCmyk;
    const std::string plates = dir.pathOf("plain grey plates.ps");
    ASSERT_EQ(printSeparated(doc.record(), settings, plates), 0);
    ASSERT_EQ(platesOfFile(readFile(plates)), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    const auto ink = inkCoverage(plates);
    ASSERT_EQ(ink.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ink[i][3], 0.0) << "plate " << i;
    EXPECT_GT(ink[3][3], 0.0);
}

// Pictures print through their processing steps: a grey ramp's curve at half the picture
// colour's opacity prints its darkest band as half its ink over the paper, a red picture's
// value step of one half prints it half over the paper; taking the steps away prints the
// file byte for byte as before.
TEST_F(PrintedItemsTest, PicturesPrintThroughTheirProcessingSteps) {
    PictureContent* contents[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t top = 200 + 100 * i;
        auto* box = placeItem<PictureBoxItem>(page(), 1 + i, kRectangleShape, top, 108, top + 64, 300, -1, kFixedOne,
                                              kFixedOne);
        contents[i] = pasteBitmap(box, bitmapOf(160, 40, i == 0 ? 8 : 24, 2835, [i](int32_t x, int32_t) {
                                      const uint32_t v = uint32_t(x / 10 * 17);
                                      return i == 0 ? v << 16 | v << 8 | v : 0xFF0000u;
                                  }));
        ASSERT_TRUE(contents[i]);
        contents[i]->offsetAcross = contents[i]->offsetDown = 4 * kFixedOne;
    }
    ASSERT_EQ(contents[0]->colourKind, kPictureColourGrey);
    const auto printWithOpacity = [&](Fixed opacity, const std::string& name) {
        for (PictureContent* c : contents) {
            c->pictureOpacity = opacity;
            c->refreshSteps();
            EXPECT_EQ(c->stepCount(), opacity == kFixedOne ? 0 : 1);
        }
        const std::string path = dir.pathOf(name);
        EXPECT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        return path;
    };
    const std::string plain = readFile(printWithOpacity(kFixedOne, "plain.ps"));
    // The grey picture prints in its colours (as a colour image) once its colours adjust
    // it; a background opacity just under full adjusts them and leaves the curve as it is,
    // so that print is the reference of the grey levels printed that way.
    contents[0]->backgroundColour.opacity = kFixedOne - 1;
    contents[0]->refreshSteps();
    const std::string referencePath = dir.pathOf("reference.ps");
    EXPECT_EQ(printDocumentToFile(doc.record().documentId, referencePath), 0);
    contents[0]->backgroundColour.opacity = kFixedOne;
    std::string errors;
    const Pixels before = renderWithGhostscript(referencePath, 72, &errors, true);
    EXPECT_EQ(errors, "");
    const std::string halfPath = printWithOpacity(kFixedOne / 2, "half.ps");
    EXPECT_NE(readFile(halfPath), plain);
    const Pixels printed = renderWithGhostscript(halfPath, 72, &errors, true);
    EXPECT_EQ(errors, "");
    ASSERT_GT(printed.width, 240);
    ASSERT_EQ(printed.width, before.width);
    const auto at = [](const Pixels& p, int32_t x, int32_t y) { return p.rgb[size_t(y) * size_t(p.width) + size_t(x)]; };
    // The grey's darkest band (ink 255) prints with ink 128: as the reference shows level
    // 127, between its bands of levels 119 and 136 (from x 76, 10 points a band).
    const uint32_t band7 = at(before, 76 + 75, 224), band8 = at(before, 76 + 85, 224);
    const uint32_t darkest = at(printed, 80, 224);
    for (int shift : {16, 8, 0}) {
        const double low = band7 >> shift & 255, high = band8 >> shift & 255;
        EXPECT_NEAR(double(darkest >> shift & 255), low + (high - low) * 8 / 17, 3);
    }
    EXPECT_EQ(at(printed, 231, 224), at(before, 231, 224)) << "the white band has no ink to scale";
    // The red picture at half over the paper.
    const uint32_t red = at(printed, 80, 324);
    EXPECT_NEAR(int32_t(red >> 16 & 255), 255, 8);
    EXPECT_NEAR(int32_t(red >> 8 & 255), 128, 8);
    EXPECT_NEAR(int32_t(red & 255), 128, 8);
    EXPECT_EQ(readFile(printWithOpacity(kFixedOne, "again.ps")), plain) << "no steps: as before, byte for byte";
}

// On a plate a one-bit picture's two colours go out in their document colours: the picture
// colour and its background each give the plate its own ink, not the grey of their screen
// colours on every plate.
TEST_F(PrintedItemsTest, ALineArtPictureOnAPlateCarriesItsColoursInks) {
    PictureContent* art = nineByFourLineArt(page());
    ASSERT_TRUE(art);
    auto* box = dynamic_cast<PictureBoxItem*>(page().firstItem);
    ASSERT_TRUE(box);
    art->colourSub.colour = kCyan;
    art->colourSub.shade = kFixedOne;
    art->backgroundColour.colourId = kMagenta;
    art->backgroundColour.shade = kFixedOne / 2;
    PrintSettings settings{};
    settings.outputFlags = kOutputPictureProxies | kOutputSeparations;
    TestOutputSetup setup(&settings);
    PsStream stream;
    const PlateOutputScope done(&stream);
    psColourState().outputOptions = drawProcState().outputOptions = 1;
    psColourState().printFlags = drawProcState().printFlags = 2;
    psColourState().colourSpace = kPrintKindCode;
    // The background's level, then the picture colour's, before the mask.
    const struct {
        int16_t plate;
        const char* levels;
    } cases[] = {{kCyan, "1.000 gGrey\n0 0 4.000 9.000 1 gBox\n0 gGrey\n"},
                 {kMagenta, ".500 gGrey\n0 0 4.000 9.000 1 gBox\n1.000 gGrey\n"},
                 {1, "1.000 gGrey\n0 0 4.000 9.000 1 gBox\n1.000 gGrey\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plate);
        setCurrentPlate(c.plate);
        PostScriptRenderDevice device(nullptr);
        DrawingTargetScope target(kDrawPostScript);
        EXPECT_TRUE(psPictureContent(device, *box));
        const std::string ps = std::exchange(stream.bytes, std::string());
        EXPECT_NE(ps.find(c.levels), std::string::npos) << ps;
    }
}

// A grey picture coloured with a spot colour over a cyan background, printed separated:
// each level prints as each plate's ink of the blend (grey on the plate), the spot's ink
// where the picture is black (its left quarter), the background's cyan where it is white
// (the rest). On its own plate the spot prints alone; with spots printed as process its
// magenta and yellow go on those plates.
// A grey picture 160 x 40 at 72 per inch whose first 40 columns are black, the rest white,
// in a frameless box at (200, 108), shown in the colour on the background (none: -1).
PictureContent* PrintedItemsTest::placeGreyPictureIn(int16_t colour, int16_t background) {
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 200, 108, 264, 300, -1, kFixedOne, 0);
    FrameFields f = frameFieldsOf(box->geometry);
    f.frameColour = -1;
    putFrameFields(box->geometry, f);
    PictureContent* ramp = pasteBitmap(box, bitmapOf(160, 40, 8, 2835, [](int32_t x, int32_t) {
                                           return x < 40 ? 0u : 0xFFFFFFu;
                                       }));
    if (!ramp || ramp->colourKind != kPictureColourGrey) return nullptr;
    ramp->offsetAcross = ramp->offsetDown = 4 * kFixedOne;
    ramp->colourSub.colour = colour;
    ramp->colourSub.shade = kFixedOne;
    ramp->backgroundColour.colourId = background;
    ramp->backgroundColour.shade = ramp->backgroundColour.opacity = background < 0 ? 0 : kFixedOne;
    return ramp;
}

TEST_F(PrintedItemsTest, AGreyPictureInASpotColourPrintsEachPlatesInkOfTheBlend) {
    int16_t spot = -1;
    colourListOf(colours)->addColourDefinition(modelColour("Spot Orange", kCmykModel, {0, 0x8000, 0xFFFF, 0}), &spot);
    ASSERT_GE(spot, 0);
    setColourProperty(colours, spot, 1, 1);
    ASSERT_TRUE(placeGreyPictureIn(spot, kCyan));
    // Coverage as the share of the page's points: the black quarter 40 x 40, the rest 120 x 40.
    constexpr double kWhite = 120.0 * 40.0, kBlack = 40.0 * 40.0;
    const struct {
        uint32_t choices;
        std::vector<std::string> plates;
        std::vector<double> points;
    } cases[] = {{0, {"Cyan", "Spot Orange"}, {kWhite, kBlack}},
                 {kOutputSpotsAsProcess, {"Cyan", "Magenta", "Yellow"}, {kWhite, kBlack, kBlack}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choices);
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        settings.outputFlags |= c.choices;
        const std::string path = dir.pathOf("grey plates.ps");
        ASSERT_EQ(printSeparated(doc.record(), settings, path, c.choices), 0);
        // The job's modes end with it: a picture written later is no plate of this job.
        EXPECT_EQ(psColourState().printFlags, 0u);
        EXPECT_EQ(psColourState().outputOptions, 0u);
        EXPECT_EQ(drawProcState().printFlags, 0u);
        expectPlateInks(path, c.plates, c.points, 120.0);
    }
}

// Prints the document separated into the file: the four process plates, each carrying the
// points of the page at half ink, within the share of them allowed.
void expectHalfInkOnEveryPlate(DocumentRecord& record, const std::string& path, double points, double allowed) {
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    ASSERT_EQ(printSeparated(record, settings, path), 0);
    const std::vector<std::string> plates = platesOfFile(readFile(path));
    EXPECT_EQ(plates, (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    const auto amounts = inkCoverage(path, true);
    ASSERT_EQ(amounts.size(), plates.size());
    // Ink amounts come in per cent of the page.
    const double half = 100.0 * 0.5 * points / (612.0 * 792.0);
    for (size_t i = 0; i < amounts.size(); ++i) EXPECT_NEAR(amounts[i][3], half, half * allowed) << plates[i];
}

// A grey picture in the registration colour at half its shade prints its black quarter at
// half ink on every plate, as the tint's shade word, not in full.
TEST_F(PrintedItemsTest, AGreyPictureInARegistrationTintPrintsTheTintOnEveryPlate) {
    const int16_t registration = registrationColourOf(colours);
    ASSERT_GE(registration, 0);
    PictureContent* picture = placeGreyPictureIn(registration, -1);
    ASSERT_TRUE(picture);
    picture->colourSub.shade = kFixedOne / 2;
    // The black quarter, 40 x 40 points.
    expectHalfInkOnEveryPlate(doc.record(), dir.pathOf("registration tint.ps"), 40.0 * 40.0, 0.2);
}

// Line art in the registration colour at half its shade prints half ink on every plate: a
// box filled so and a line drawn so, each plate carrying half their area.
TEST_F(PrintedItemsTest, LineArtInARegistrationTintPrintsTheTintOnEveryPlate) {
    const int16_t registration = registrationColourOf(colours);
    ASSERT_GE(registration, 0);
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 100, 100, 300, 300, registration, kFixedOne / 2, 0);
    FrameFields f = frameFieldsOf(box->geometry);
    f.frameColour = -1;
    putFrameFields(box->geometry, f);
    auto* line = placeItem<Kind5Item>(page(), 2, kLineShape, 400, 100, 400, 300, -1, kFixedOne, 20 * kFixedOne);
    f = frameFieldsOf(line->geometry);
    f.frameColour = registration;
    f.frameShade = kFixedOne / 2;
    putFrameFields(line->geometry, f);
    // The box's 200 x 200 points and the line's 200 x 20.
    expectHalfInkOnEveryPlate(doc.record(), dir.pathOf("registration line art.ps"), 200.0 * 200.0 + 200.0 * 20.0, 0.1);
}

// In composite colour a grey picture in a spot colour goes by its inks: each level a sample
// of the blend's inks (the spot's own at black, the background's at white), so that
// separated by Ghostscript the spot has its plate with the picture's black quarter and the
// background's cyan lies on the cyan plate alone; a lone spot goes as its one ink.
TEST_F(PrintedItemsTest, AGreyPictureInASpotColourKeepsItsInkInCompositeColour) {
    int16_t gold = -1, mixed = -1;
    addGoldAndItsMix(colours, &gold, &mixed);
    ASSERT_GE(gold, 0);
    const struct {
        int16_t background;
        const char* space;
        double cyan;
    } cases[] = {{kCyan, " gInkSpace\n", 120.0 * 40.0}, {-1, " gSepCmyk\n", 0}};
    PictureContent* picture = placeGreyPictureIn(gold, -1);
    ASSERT_TRUE(picture);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.space);
        picture->backgroundColour.colourId = c.background;
        picture->backgroundColour.shade = picture->backgroundColour.opacity = c.background < 0 ? 0 : kFixedOne;
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | kOptionsColourOutput | kOptionsCmyk;
        const std::string path = dir.pathOf("ink picture.ps");
        ASSERT_EQ(printWithSettings(doc.record(), settings, path, 0), 0);
        EXPECT_NE(readFile(path).find(c.space), std::string::npos);
        const GhostscriptRun run = runGhostscriptFile(path);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out + run.err, "");
        TempFolder plates;
        ASSERT_TRUE(separateWithGhostscript(path, plates.path(), 72));
        const double page = 612.0 * 792.0;
        EXPECT_NEAR(separationInk(plates.path(), "Gold", 612, 792) * page, 40.0 * 40.0, 120.0);
        EXPECT_NEAR(separationInk(plates.path(), "Cyan", 612, 792) * page, c.cyan, 120.0);
        for (const char* process : {"Magenta", "Yellow", "Black"})
            EXPECT_LT(separationInk(plates.path(), process, 612, 792) * page, 40.0) << process;
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAllocationFailureThrows = false;
#else
constexpr bool kAllocationFailureThrows = true;
#endif

// A named-ink picture whose row of samples cannot be held, or is longer than the data writer
// takes, stops the job with a memory error, writing nothing of the image (in a child held to a
// little more memory than it has).
TEST_F(PrintedItemsTest, ANamedInkPictureRowTooLargeToHoldIsAMemoryError) {
    int16_t gold = -1, mixed = -1;
    addGoldAndItsMix(colours, &gold, &mixed);
    ASSERT_GE(gold, 0);
    PictureContent* picture = placeGreyPictureIn(gold, kCyan);  // two inks a sample
    ASSERT_TRUE(picture);
    for (const int32_t columns : {int32_t(1) << 29, int32_t(1) << 30}) {
        SCOPED_TRACE(columns);
        // The sanitizers' allocators end the process where an allocation fails instead of
        // throwing, so under them only the row too wide for the writer (no allocation) is run.
        if (columns == int32_t(1) << 29 && !kAllocationFailureThrows) continue;
        const int result = runWithMemoryHeadroom(size_t(256) << 20, [&] {
            ColourWrites writes;
            PsColourState& state = psColourState();
            state.outputOptions = drawProcState().outputOptions = kOptionsColourOutput | kOptionsCmyk;
            state.colourSpace = kPrintKindCode;
            outputErrorWord() = 0;
            PostScriptCanvas canvas;
            psTwoColourImage(canvas, *picture, 2, CanvasRect{0, 0, 72, 72}, columns, 1,
                             [](int32_t, uint8_t*) { return false; });
            return outputErrorWord() == memFullErr && writes.stream.bytes.empty() ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << "-1: no limited child; 1: no memory error, or the image written";
    }
}

// Pictures printed separated print each plate's ink of their pixels, as the plate's grey:
// an RGB picture of red, green, blue and white quarters puts the red on magenta and yellow,
// the green on cyan and yellow, the blue on cyan and magenta and nothing on black; a grey
// picture (a black quarter, white elsewhere) prints on the black plate alone.
TEST_F(PrintedItemsTest, APictureOnPlatesPrintsEachPlatesInkOfItsPixels) {
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 200, 108, 264, 300, -1, kFixedOne, 0);
    FrameFields f = frameFieldsOf(box->geometry);
    f.frameColour = -1;
    putFrameFields(box->geometry, f);
    constexpr double kQuarter = 40.0 * 40.0;
    const struct {
        int16_t bits;
        uint32_t quarters[4];
        double points[4];  // cyan, magenta, yellow, black
    } cases[] = {{24, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, {2 * kQuarter, 2 * kQuarter, 2 * kQuarter, 0}},
                 {8, {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0, 0, 0, kQuarter}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        PictureContent* picture = pasteBitmap(box, bitmapOf(160, 40, c.bits, 2835, [&](int32_t x, int32_t) {
                                                  return c.quarters[x / 40];
                                              }));
        ASSERT_TRUE(picture);
        picture->offsetAcross = picture->offsetDown = 4 * kFixedOne;
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        const std::string path = dir.pathOf("picture plates.ps");
        ASSERT_EQ(printSeparated(doc.record(), settings, path), 0);
        ASSERT_EQ(platesOfFile(readFile(path)), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
        const GhostscriptRun run = runGhostscriptFile(path);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const auto ink = inkCoverage(path);
        ASSERT_EQ(ink.size(), 4u);
        const double page = 612.0 * 792.0;
        for (size_t i = 0; i < ink.size(); ++i) {
            EXPECT_EQ(ink[i][0] + ink[i][1] + ink[i][2], 0.0) << "a plate prints in grey";
            EXPECT_NEAR(ink[i][3] * page, c.points[i], 120.0) << "plate " << i;
        }
    }
}

// Each separated plate of a colour picture prints, pixel for pixel, the ink of that plate
// that the composite CMYK print of the same picture carries: a picture of 160 x 40 colours
// (every red level across, green and blue changing down), rendered by Ghostscript as CMYK
// bytes for the composite and as grey for each plate.
TEST_F(PrintedItemsTest, EachPlatesPixelsAreTheCompositesInkOfThem) {
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 200, 108, 264, 300, -1, kFixedOne, 0);
    FrameFields f = frameFieldsOf(box->geometry);
    f.frameColour = -1;
    putFrameFields(box->geometry, f);
    PictureContent* picture = pasteBitmap(box, bitmapOf(160, 40, 24, 2835, [](int32_t x, int32_t y) {
                                              const uint32_t r = uint32_t(x * 255 / 159), g = uint32_t(y * 6),
                                                             b = uint32_t((x * 7 + y * 13) % 256);
                                              return r << 16 | g << 8 | b;
                                          }));
    ASSERT_TRUE(picture);
    picture->offsetAcross = picture->offsetDown = 4 * kFixedOne;
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | kOptionsColourOutput | kOptionsCmyk;
    const std::string composite = dir.pathOf("composite.ps"), plates = dir.pathOf("plates.ps");
    ASSERT_EQ(printWithSettings(doc.record(), settings, composite, 0), 0);
    ASSERT_EQ(printSeparated(doc.record(), settings, plates), 0);
    ASSERT_EQ(platesOfFile(readFile(plates)), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    const auto render = [&](const std::string& device, const std::string& file, const std::string& out) {
        ProgramLaunch launch;
        launch.program = programOnPath("gs");
        launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-dUseFastColor", "-sDEVICE=" + device,
                       "-dGrayValues=256", "-r72", "-sOutputFile=" + out, file};
        const ProgramRun run = runProgram(launch);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    };
    render("bitcmyk", composite, dir.pathOf("composite.cmyk"));
    render("pgmraw", plates, dir.pathOf("plate%d.pgm"));
    const std::string cmyk = readFile(dir.pathOf("composite.cmyk"));
    constexpr int32_t kWidth = 612, kHeight = 792;
    ASSERT_EQ(cmyk.size(), size_t(kWidth) * kHeight * 4);
    size_t inked = 0;
    for (int32_t plate = 0; plate < 4; ++plate) {
        SCOPED_TRACE(plate);
        // A binary grey map: its header's three numbers (comment lines between), one white
        // space, then the bytes.
        const std::string pgm = readFile(dir.pathOf("plate" + std::to_string(plate + 1) + ".pgm"));
        std::istringstream header(pgm);
        std::string magic;
        header >> magic;
        const auto number = [&header] {
            header >> std::ws;
            while (header.peek() == '#') {
                std::string comment;
                std::getline(header, comment);
                header >> std::ws;
            }
            int32_t v = 0;
            header >> v;
            return v;
        };
        const int32_t w = number(), h = number(), most = number();
        EXPECT_EQ(most, 255);
        ASSERT_EQ(magic, "P5");
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
        const size_t start = size_t(header.tellg()) + 1;
        ASSERT_EQ(pgm.size() - start, size_t(kWidth) * kHeight);
        size_t apart = 0;
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
            const int32_t ink = uint8_t(cmyk[i * 4 + size_t(plate)]), grey = uint8_t(pgm[start + i]);
            if (ink) ++inked;
            if (std::abs(255 - grey - ink) > 1) ++apart;
        }
        EXPECT_EQ(apart, 0u);
    }
    EXPECT_GT(inked, size_t(160 * 40)) << "the picture carries ink";
}

// A spot colour's halftone, chosen in its colour dialog, is its plate's screen in a separated
// print: Ghostscript reports, after each page set-up, the magenta plate's screen and the spot
// plate's: magenta's when the halftone follows magenta, its own frequency and angle when it
// gives them.
TEST_F(PrintedItemsTest, ASpotPlatePrintsWithItsColoursHalftone) {
    const int16_t spot = spotColour("Spot Teal", {0xC000, 0, 0x4000, 0});
    ASSERT_GE(spot, 0);
    placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 200, 108, 264, 300, spot, kFixedOne, 0);
    placeItem<PictureBoxItem>(page(), 2, kRectangleShape, 300, 108, 364, 300, kMagenta, kFixedOne, 0);
    const auto screens = [&](uint8_t kinds) {
        ColourHalftone halftone{};
        halftone.screen = 2;  // magenta's screen
        halftone.bytes4[0] = halftone.bytes4[1] = kinds;
        halftone.word8 = 85 << 16;
        halftone.word12 = 20 << 16;
        uint8_t bytes[sizeof halftone];
        std::memcpy(bytes, &halftone, sizeof halftone);
        EXPECT_EQ(setColourHalftone(colours, spot, bytes), 0);
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        const std::string path = dir.pathOf("spot screen.ps");
        EXPECT_EQ(printSeparated(doc.record(), settings, path), 0);
        std::string ps = readFile(path);
        EXPECT_EQ(platesOfFile(ps), (std::vector<std::string>{"Magenta", "Spot Teal"}));
        for (size_t at = ps.find("%%EndPageSetup\n"); at != std::string::npos; at = ps.find("%%EndPageSetup\n", at + 1))
            ps.insert(at + 15, "currentscreen pop exch = =\n");
        const GhostscriptRun run = runGhostscript(ps);
        EXPECT_EQ(run.status, 0) << run.err;
        std::istringstream in(run.out);
        std::vector<double> numbers;
        for (double d; in >> d;) numbers.push_back(d);
        return numbers;
    };
    const std::vector<double> inherited = screens(0);
    ASSERT_EQ(inherited.size(), 4u);
    EXPECT_EQ(inherited[2], inherited[0]);
    EXPECT_EQ(inherited[3], inherited[1]) << "magenta's angle";
    EXPECT_NE(inherited[1], 45.0) << "not black's";
    // The halftone's own values; the job made again takes them (each print is a new job).
    EXPECT_EQ(screens(kScreenKindGiven), (std::vector<double>{inherited[0], inherited[1], 85, 20}));
}

// A picture knocks out what lies under it on every plate, a spot plate too: a red picture
// over a box of a spot colour prints its red on magenta and yellow and leaves its area
// white on the spot plate.
TEST_F(PrintedItemsTest, APictureKnocksOutASpotColourUnderIt) {
    const int16_t spot = spotColour("Spot Orange", {0, 0x8000, 0xFFFF, 0});
    ASSERT_GE(spot, 0);
    placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 200, 108, 264, 300, spot, kFixedOne, 0);
    auto* box = placeItem<PictureBoxItem>(page(), 2, kRectangleShape, 200, 108, 264, 300, -1, kFixedOne, 0);
    FrameFields f = frameFieldsOf(box->geometry);
    f.frameColour = -1;
    putFrameFields(box->geometry, f);
    PictureContent* red = pasteBitmap(box, bitmapOf(160, 40, 24, 2835, [](int32_t, int32_t) { return 0xFF0000u; }));
    ASSERT_TRUE(red);
    red->offsetAcross = red->offsetDown = 4 * kFixedOne;
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    const std::string path = dir.pathOf("knockout plates.ps");
    ASSERT_EQ(printSeparated(doc.record(), settings, path), 0);
    ASSERT_EQ(platesOfFile(readFile(path)),
              (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Spot Orange"}));
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto ink = inkCoverage(path);
    ASSERT_EQ(ink.size(), 5u);
    const double page = 612.0 * 792.0, picture = 160.0 * 40.0, spotBox = 192.0 * 64.0;
    const double points[] = {0, picture, picture, 0, spotBox - picture};
    for (size_t i = 0; i < ink.size(); ++i) EXPECT_NEAR(ink[i][3] * page, points[i], 120.0) << "plate " << i;
}

// A one-bit picture moved three pixels out of its box's left edge prints the columns the
// box shows and one more at the edge, from its third: each row's bits start at the
// window's first column, in the picture's units from there.
TEST_F(PrintedItemsTest, AOneBitWindowCutAtThePicturesEdgeStartsItsBitsThere) {
    PictureContent* one = nineByFourLineArt(page());
    ASSERT_TRUE(one);
    one->offsetAcross = -24 * kFixedOne;
    const std::string path = dir.pathOf("window.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    EXPECT_NE(text.find("[ 7.0000 0 0 4.0000 2.0000 0 ] gMatrix\n7 4 1 [ 7 0 0 4 0 0 ] 1 1 gImgBuf"),
              std::string::npos);
    EXPECT_NE(text.find("gImgMask\n48\n92\n24\n48\n%%EndData"), std::string::npos);
}

namespace {
// The records of a metafile pasted into the box as a drawn picture of 2 by 1 inches, at
// its offsets 0 and at full scale unless the paste's own scale is kept.
void pasteMetafile(PictureBoxItem* box, const MetafileWriter& w, bool unitScale = true) {
    std::vector<uint8_t> mf(18, 0), pict(16, 0);
    auto putIn = [](std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    auto put = [&](size_t at, uint32_t v, int bytes) { putIn(mf, at, v, bytes); };
    put(0, 1, 2), put(2, 9, 2), put(4, 0x300, 2), put(6, uint32_t(9 + w.size() / 2), 4), put(12, w.largestRecordWords(), 4);
    mf.insert(mf.end(), w.bytes().begin(), w.bytes().end());
    Handle bits = HandleNew(int32_t(mf.size()));
    std::memcpy(*bits, mf.data(), mf.size());
    // An anisotropic picture of 2 by 1 inches.
    putIn(pict, 0, 8, 4), putIn(pict, 4, 5080, 4), putIn(pict, 8, 2540, 4), putIn(pict, 12, bits.ref(), 4);
    Handle data = HandleNew(int32_t(pict.size()));
    std::memcpy(*data, pict.data(), pict.size());
    ASSERT_EQ(pastePictureIntoBox(box, kClipMetafilePicture, data, false, true), kPastePictureDone);
    HandleDispose(data);
    HandleDispose(bits);
    auto* content = dynamic_cast<PictureContent*>(box->content());
    ASSERT_TRUE(content && content->data);
    content->offsetAcross = content->offsetDown = 0;
    if (unitScale) content->scaleAcross = content->scaleDown = kFixedOne;
}

// Little-endian words and bytes of a record's parameters.
struct RecordBytes {
    std::vector<uint8_t> bytes;
    RecordBytes& words(std::initializer_list<int16_t> values) {
        for (int16_t v : values) bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(uint16_t(v) >> 8));
        return *this;
    }
    // Text padded to a whole word.
    RecordBytes& text(std::string_view chars) {
        bytes.insert(bytes.end(), chars.begin(), chars.end());
        if (chars.size() % 2) bytes.push_back(0);
        return *this;
    }
    void write(MetafileWriter& w, uint16_t function) const { w.record(function, nullptr, 0, bytes.data(), bytes.size()); }
};

// A font of the face at an em of `em` picture units: weight, italic, underline, strike-out,
// character set and escapement as given.
void createFont(MetafileWriter& w, const char* face, int16_t em, int16_t weight = 400, int16_t escapement = 0,
                uint8_t underline = 0, uint8_t strike = 0, uint8_t charSet = 0) {
    RecordBytes r;
    r.words({int16_t(-em), 0, escapement, escapement, weight});
    r.bytes.insert(r.bytes.end(), {0, underline, strike, charSet, 0, 0, 0, 0});
    r.text(std::string(face) + std::string(1, '\0'));
    r.write(w, kMetaCreateFontIndirect);
}
}  // namespace


// A box of 4 by 2 inches at (108, 72), framed at the width, holding the metafile's records
// as an anisotropic clipboard picture of 2 by 1 inches, its offsets 0; null when the paste
// fails.
PictureBoxItem* placeMetafilePicture(SpreadRecord& spread, const MetafileWriter& w, Fixed frameWidth = kFixedOne) {
    auto* box = placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 72, 108, 216, 396, -1, kFixedOne, frameWidth);
    pasteMetafile(box, w, false);
    return ::testing::Test::HasFatalFailure() ? nullptr : box;
}

// A drawn picture (a metafile) prints as drawing commands, not as an image, and looks as
// the screen draws it.
TEST_F(PrintedItemsTest, ADrawnPicturePrintsAsItsDrawingCommands) {
    MetafileWriter w;
    w.record(kMetaSetWindowOrg, {0, 0});
    w.record(kMetaSetWindowExt, {100, 200});
    w.record(kMetaCreateBrushIndirect, {0, 0x00FF, 0, 0});  // red
    w.record(kMetaSelectObject, {0});
    w.record(kMetaRectangle, {60, 120, 20, 20});
    w.record(kMetaCreateBrushIndirect, {0, 0, 0x00FF, 0});  // blue
    w.record(kMetaSelectObject, {1});
    w.record(kMetaPolygon, {3, 130, 90, 190, 90, 160, 30});
    w.endRecord();
    ASSERT_TRUE(placeMetafilePicture(page(), w));
    const std::string path = dir.pathOf("drawn.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    EXPECT_EQ(text.find("%%BeginData:"), std::string::npos) << "no image";
    EXPECT_NE(text.find("gPoly"), std::string::npos);
    expectPrintedAsDrawn(path, 0.03, 254.0, true);
}

// A device-independent bitmap record's bytes: the header, the colour table and the rows
// (bottom row first), as parameter words of a record.
std::vector<uint8_t> dibBytes(int32_t width, int32_t height, int16_t depth, const std::vector<uint32_t>& table,
                              const std::vector<uint8_t>& rows) {
    DibHeader h{};
    h.size = sizeof(DibHeader), h.width = width, h.height = height, h.planes = 1, h.bitCount = uint16_t(depth);
    h.clrUsed = uint32_t(table.size());
    std::vector<uint8_t> out(sizeof(DibHeader));
    writeRecord(h, out.data(), false);
    for (uint32_t c : table) out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

void stretchDib(MetafileWriter& w, uint32_t rop, int16_t sw, int16_t sh, int16_t x, int16_t y, int16_t dw, int16_t dh,
                const std::vector<uint8_t>& dib) {
    const int16_t params[10] = {int16_t(rop & 0xFFFF), int16_t(rop >> 16), sh, sw, 0, 0, dh, dw, y, x};
    w.record(kMetaDibStretchBlt, params, 10, dib.data(), dib.size());
}

// Each drawing record of a metafile prints through the device's procedures (rectangles,
// ovals, rounded rectangles, wedges and arcs, winding poly-polygons, pattern transfers,
// lines, pixel maps plain and mirrored, one-bit masks copied and laid over), and the page
// Ghostscript renders looks as the screen draws the picture.
TEST_F(PrintedItemsTest, ADrawnPicturesRecordsPrintThroughTheDeviceProcedures) {
    MetafileWriter w;
    w.record(kMetaSetWindowOrg, {0, 0});
    w.record(kMetaSetWindowExt, {150, 300});
    w.record(kMetaCreatePenIndirect, {0, 3, 0, int16_t(0x8000), 0});  // dark green, 3 units
    w.record(kMetaCreateBrushIndirect, {0, 0x00FF, 0, 0});            // red
    w.record(kMetaSelectObject, {0});
    w.record(kMetaSelectObject, {1});
    w.record(kMetaRectangle, {50, 60, 10, 10});
    w.record(kMetaEllipse, {50, 130, 10, 75});
    w.record(kMetaRoundRect, {16, 16, 50, 190, 10, 140});
    // A quarter wedge up and to the right of its centre (35, 90), and a quarter arc up and
    // to the left of (95, 90).
    w.record(kMetaPie, {65, 35, 90, 60, 115, 60, 65, 10});
    w.record(kMetaArc, {90, 70, 65, 95, 115, 120, 65, 70});
    // Two overlapping squares filled by the winding rule: the overlap is filled too.
    w.record(kMetaSetPolyFillMode, {2});
    w.record(kMetaCreateBrushIndirect, {0, 0, 0x00FF, 0});  // blue
    w.record(kMetaSelectObject, {2});
    w.record(kMetaPolyPolygon, {2, 4, 4, 130, 65, 160, 65, 160, 95, 130, 95, 145, 80, 175, 80, 175, 110, 145, 110});
    // A black bar by a pattern transfer.
    w.record(kMetaPatBlt, {0x0042, 0, 40, 10, 65, 185});
    w.record(kMetaPolyline, {3, 10, 130, 60, 130, 60, 145});
    w.record(kMetaMoveTo, {140, 75});
    w.record(kMetaLineTo, {140, 125});
    w.record(kMetaLineTo, {140, 125});  // to the pen position itself: nothing
    // A pixel map of red, white / blue, green, plain and mirrored.
    const std::vector<uint8_t> colourRows = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    const std::vector<uint8_t> pixels = dibBytes(2, 2, 24, {}, colourRows);
    stretchDib(w, kSrcCopy, 2, 2, 205, 10, 40, 30, pixels);
    stretchDib(w, kSrcCopy, 2, 2, 295, 10, -40, 30, pixels);
    // A one-bit checker copied (black and white), and laid over a yellow square (black
    // only, the yellow showing through its white).
    std::vector<uint8_t> checker;
    for (int row = 0; row < 8; ++row) checker.insert(checker.end(), {uint8_t(row < 4 ? 0xF0 : 0x0F), 0, 0, 0});
    const std::vector<uint8_t> mask = dibBytes(8, 8, 1, {0x000000, 0xFFFFFF}, checker);
    stretchDib(w, kSrcCopy, 8, 8, 205, 60, 40, 40, mask);
    w.record(kMetaCreateBrushIndirect, {0, int16_t(0xFFFF), 0, 0});  // yellow
    w.record(kMetaSelectObject, {3});
    w.record(kMetaRectangle, {100, 295, 60, 255});
    stretchDib(w, kSrcAnd, 8, 8, 255, 60, 40, 40, mask);
    // An oval cut by the context's clip, which the saved state takes off again.
    w.record(kMetaSaveDc, {});
    w.record(kMetaIntersectClipRect, {140, 250, 110, 210});
    w.record(kMetaEllipse, {148, 290, 105, 200});
    w.record(kMetaRestoreDc, {-1});
    w.record(kMetaRectangle, {148, 298, 140, 292});
    w.endRecord();
    ASSERT_TRUE(placeMetafilePicture(page(), w));
    const std::string path = dir.pathOf("records.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    for (const char* op : {"gBox", "gOval", "gRoundRect", "gArc", "gWinding", "gLine", "gImgMask", "gData", "gItemClip"})
        EXPECT_NE(text.find(op), std::string::npos) << op;
    EXPECT_EQ(countOf(text, "gImgMask\n"), 2u) << "the two one-bit bitmaps";
    EXPECT_GE(countOf(text, "gBox\n"), 5u) << "the rectangle and the yellow square filled and framed, the bar";
    expectPrintedAsDrawn(path, 0.04, 254.0, true);
}

// One-bit bitmaps of coloured tables copied and inverted print as the screen draws them: an
// inverted copy paints each colour's inverse (red as cyan, white as black), not the other
// colour of the table; the masks laid over a yellow square keep it where they leave the page.
TEST_F(PrintedItemsTest, OneBitBitmapsPrintTheirColoursInEachTransferModeAsTheScreen) {
    MetafileWriter w;
    w.record(kMetaSetWindowOrg, {0, 0});
    w.record(kMetaSetWindowExt, {150, 300});
    w.record(kMetaCreateBrushIndirect, {0, int16_t(0xFFFF), 0, 0});  // yellow
    w.record(kMetaSelectObject, {0});
    w.record(kMetaRectangle, {140, 290, 10, 10});
    std::vector<uint8_t> checker;
    for (int row = 0; row < 8; ++row) checker.insert(checker.end(), {uint8_t(row < 4 ? 0xF0 : 0x0F), 0, 0, 0});
    struct Case {
        uint32_t rop;
        std::vector<uint32_t> table;
    };
    const Case cases[] = {
        {kSrcCopy, {0xFF0000, 0xFFFFFF}},    {kNotSrcCopy, {0xFF0000, 0xFFFFFF}}, {kNotSrcCopy, {0x0000FF, 0xFFFF00}},
        {kNotSrcCopy, {0x000000, 0xFFFFFF}}, {kSrcAnd, {0x000000, 0xFFFFFF}},     {kSrcPaint, {0x000000, 0xFFFFFF}},
    };
    int16_t x = 20;
    for (const Case& c : cases) {
        stretchDib(w, c.rop, 8, 8, x, 40, 40, 40, dibBytes(8, 8, 1, c.table, checker));
        x = int16_t(x + 45);
    }
    w.endRecord();
    ASSERT_TRUE(placeMetafilePicture(page(), w));
    const std::string path = dir.pathOf("one-bit modes.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    EXPECT_EQ(countOf(readFile(path), "gImgMask\n"), 6u);
    expectPrintedAsDrawn(path, 0.04, 254.0, true);
}

// Two colours' inks merged: in the order of first use, an ink of both taking each colour's
// value, the registration colour's shade on every ink of the pair (its own and the other's),
// at most 250 inks.
TEST(TwoColourInks, MergedInOrderOfFirstUseWithTheRegistrationColourOnEveryInk) {
    const auto colour = [](std::vector<std::pair<int16_t, uint16_t>> inks, bool everyInk = false, Fixed shade = 0) {
        return TwoColourComponents{2, shade, std::move(inks), everyInk};
    };
    struct Case {
        const char* what;
        TwoColourComponents first, second;
        std::vector<std::tuple<int16_t, uint16_t, uint16_t>> want;
    } cases[] = {
        {"none", colour({}), colour({}), {}},
        {"apart and shared", colour({{5, 100}, {1, 200}}), colour({{1, 300}, {9, 400}}),
         {{5, 100, 0}, {1, 200, 300}, {9, 0, 400}}},
        {"registration first", colour({{5, 0xFFFF}}, true, 0x8000), colour({{9, 400}}),
         {{5, 0x7FFF, 0}, {9, 0x7FFF, 400}}},
        {"registration at full shade", colour({{9, 400}}), colour({{1, 1}}, true, 0x10000),
         {{9, 400, 0xFFFF}, {1, 0, 0xFFFF}}},
    };
    for (const Case& c : cases) {
        std::vector<std::tuple<int16_t, uint16_t, uint16_t>> got;
        for (const PsInkPair& ink : mergeInkMaps(c.first, c.second)) got.emplace_back(ink.id, ink.value[0], ink.value[1]);
        EXPECT_EQ(got, c.want) << c.what;
    }
    std::vector<std::pair<int16_t, uint16_t>> many;
    for (int16_t id = 0; id < 300; ++id) many.emplace_back(id, 1);
    EXPECT_EQ(mergeInkMaps(colour(many), colour({{299, 7}, {400, 7}})).size(), 250u);
}

// The value every ink takes: the shade word (the shade, less one above 0x7FFF, 0xFFFF from
// 1.0) on each component of the model, RGB as light; another model is left alone.
TEST(TwoColourInks, APlainColourValueIsTheShadeWordOnEachComponent) {
    const struct {
        Fixed shade;
        uint16_t word;
    } shades[] = {{0, 0}, {0x7FFF, 0x7FFF}, {0x8000, 0x7FFF}, {0xFFFF, 0xFFFE}, {0x10000, 0xFFFF}, {kFixedMax, 0xFFFF}};
    const struct {
        ColourModelCode model;
        int count;
        bool light;
    } models[] = {{kCmykModel, 4, false}, {kRgbModel, 3, true}, {kGreyModel, 1, false}, {kSixColourModel, 6, false}};
    for (const auto& s : shades)
        for (const auto& m : models) {
            SCOPED_TRACE(testing::Message() << s.shade << " " << m.model);
            ColourPlateValues value;
            std::fill(std::begin(value.components), std::end(value.components), uint16_t(0x1234));
            plainColourValue(s.shade, m.model, &value);
            EXPECT_EQ(value.model, m.model);
            for (int i = 0; i < kMaxColourComponents; ++i)
                EXPECT_EQ(value.components[i], i < m.count ? uint16_t(m.light ? 0xFFFF - s.word : s.word) : 0x1234) << i;
        }
    ColourPlateValues untouched;
    untouched.model = 7;
    untouched.components[0] = 9;
    plainColourValue(0x8000, fourCC("JLAB"), &untouched);
    EXPECT_EQ(untouched.model, 7u);
    EXPECT_EQ(untouched.components[0], 9);
}

// On separated plates a drawn picture prints each plate's ink of its colours: a red
// rectangle on the magenta and yellow plates, a grey one on the black plate alone, nothing
// on cyan; the page's ink scan plays the picture, so that a picture in greys alone prints
// the black plate only.
class DrawnPicturePlatesTest : public PrintedItemsTest {
protected:
    static constexpr double kRectangle = 50 * 0.48 * 40 * 0.48;
    void expectPlates(bool red, const std::vector<std::string>& plates, const std::vector<double>& points) {
        MetafileWriter w;
        w.record(kMetaSetWindowOrg, {0, 0});
        w.record(kMetaSetWindowExt, {150, 300});
        w.record(kMetaCreatePenIndirect, {5, 0, 0, 0, 0});  // no pen
        w.record(kMetaSelectObject, {0});
        w.record(kMetaCreateBrushIndirect, {0, 0x00FF, 0, 0});  // red
        w.record(kMetaSelectObject, {1});
        if (red) w.record(kMetaRectangle, {50, 60, 10, 10});
        w.record(kMetaCreateBrushIndirect, {0, int16_t(0x8080), 0x0080, 0});  // grey
        w.record(kMetaSelectObject, {2});
        w.record(kMetaRectangle, {50, 150, 10, 100});
        w.endRecord();
        ASSERT_TRUE(placeMetafilePicture(page(), w, 0));
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        const std::string path = dir.pathOf("drawn plates.ps");
        ASSERT_EQ(printSeparated(doc.record(), settings, path), 0);
        expectPlateInks(path, plates, points, 60.0);
    }
};

TEST_F(DrawnPicturePlatesTest, ColoursPrintTheirInksOnTheirPlates) {
    expectPlates(true, {"Cyan", "Magenta", "Yellow", "Black"}, {0, kRectangle, kRectangle, kRectangle});
}

TEST_F(DrawnPicturePlatesTest, APictureInGreysAlonePrintsTheBlackPlateOnly) {
    expectPlates(false, {"Black"}, {kRectangle});
}

// A one-bit bitmap of a drawn picture whose colour table holds colours prints those colours'
// inks on their plates, copied, laid over the page or inverted: red (the table's first
// colour, every bit clear) full on magenta and yellow, green (its second, every bit set) full
// on cyan and yellow, nothing on the others; the page's ink scan sees the colours, so every
// process plate is written; a black and white one prints on the black plate alone.
TEST_F(DrawnPicturePlatesTest, AColouredOneBitBitmapPrintsItsColoursOnTheirPlates) {
    struct Case {
        const char* why;
        uint32_t rop;
        std::vector<uint32_t> table;
        uint8_t bits;
        std::vector<double> points;
    };
    const Case cases[] = {
        {"red on white", kSrcCopy, {0xFF0000, 0xFFFFFF}, 0x00, {0, kRectangle, kRectangle, 0}},
        {"green on white", kSrcCopy, {0xFFFFFF, 0x00FF00}, 0xFF, {kRectangle, 0, kRectangle, 0}},
        {"red laid over the page", kSrcAnd, {0xFF0000, 0xFFFFFF}, 0x00, {0, kRectangle, kRectangle, 0}},
        // Inverted: each colour prints as its inverse, blue as yellow (white would be black).
        {"inverted blue on white", kNotSrcCopy, {0x0000FF, 0xFFFFFF}, 0x00, {0, 0, kRectangle, 0}},
        {"black on white", kSrcCopy, {0x000000, 0xFFFFFF}, 0x00, {kRectangle}},
    };
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 216, 396, -1, kFixedOne, 0);
    Fixed scale = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MetafileWriter w;
        w.record(kMetaSetWindowOrg, {0, 0});
        w.record(kMetaSetWindowExt, {150, 300});
        // 8 by 8 pixels, each row one byte padded to four, stretched over 50 by 40 units.
        stretchDib(w, c.rop, 8, 8, 10, 10, 50, 40, dibBytes(8, 8, 1, c.table, std::vector<uint8_t>(32, c.bits)));
        w.endRecord();
        // Each picture at the scale the first paste gave (a paste keeps the box's scale).
        pasteMetafile(box, w, false);
        auto* content = dynamic_cast<PictureContent*>(box->content());
        ASSERT_TRUE(content);
        if (!scale) scale = content->scaleAcross;
        content->scaleAcross = content->scaleDown = scale;
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        const std::string path = dir.pathOf("one-bit plates.ps");
        ASSERT_EQ(printSeparated(doc.record(), settings, path), 0);
        const std::vector<std::string> plates = c.points.size() == 1
                                                    ? std::vector<std::string>{"Black"}
                                                    : std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"};
        expectPlateInks(path, plates, c.points, 60.0);
    }
}

// Records that claim more than they hold, and points the page's coordinates cannot hold,
// print nothing; the job still prints and Ghostscript runs it to its end.
TEST_F(PrintedItemsTest, DrawnPictureRecordsThatDoNotFitArePassedOver) {
    MetafileWriter w;
    w.record(kMetaSetWindowOrg, {0, 0});
    w.record(kMetaSetWindowExt, {150, 300});
    w.record(kMetaPolygon, {1000, 10, 10, 50, 10});                // 1000 points claimed, 2 given
    w.record(kMetaPolyPolygon, {2, 3, 30000, 10, 10, 50, 10, 50, 50});  // the second part's count
    w.record(kMetaPolyline, {3, 10, 10});
    w.record(kMetaRectangle, {50, 30000, 10, 10});                 // beyond the page's reach
    w.record(kMetaLineTo, {});
    w.record(kMetaRoundRect, {4, 4, 50});
    std::vector<uint8_t> dib = dibBytes(2, 2, 24, {}, std::vector<uint8_t>(16, 0));
    dib.resize(dib.size() - 8);  // half its rows
    stretchDib(w, kSrcCopy, 2, 2, 10, 10, 40, 30, dib);
    // A source of 30000 by 30000 pixels over a bitmap of 2 by 2: the bitmap's part alone.
    stretchDib(w, kSrcCopy, 30000, 30000, 10, 10, 40, 30, dibBytes(2, 2, 24, {}, std::vector<uint8_t>(16, 0)));
    // A destination beyond the page's reach.
    stretchDib(w, kSrcCopy, 2, 2, 10, 10, 30000, 30, dibBytes(2, 2, 24, {}, std::vector<uint8_t>(16, 0)));
    w.endRecord();
    ASSERT_TRUE(placeMetafilePicture(page(), w));
    const std::string path = dir.pathOf("unfit.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    for (const char* op : {"gPoly\n", "gLine\n", "gRoundRect\n"}) EXPECT_EQ(countOf(text, op), 0u) << op;
    EXPECT_EQ(countOf(text, "gData\n"), 1u);
    EXPECT_NE(text.find("2 2 8 [ 2 0 0 2 0 0 ]"), std::string::npos) << "the bitmap's 2 by 2 pixels alone";
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// An escapement turns the text by whole degrees: the tenths are dropped, so 45.9 degrees
// print as 45. A font of no height prints at the default 12 points.
TEST_F(PrintedItemsTest, ADrawnPicturesFontTurnsByWholeDegreesAndDefaultsTo12Points) {
    TempFolder fontFolder;
    const TestFontService fonts(fontFolder);
    PictureBoxItem* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 216, 396, -1, kFixedOne, kFixedOne);
    const auto print = [&](int16_t escapement, int16_t em = 20) {
        MetafileWriter w;
        w.record(kMetaSetWindowOrg, {0, 0});
        w.record(kMetaSetWindowExt, {100, 200});
        w.record(kMetaSetTextAlign, {int16_t(kTaBaseline)});
        createFont(w, "DejaVu Sans", em, 400, escapement);
        w.record(kMetaSelectObject, {0});
        RecordBytes().words({6}).text("Galley").words({90, 30}).write(w, kMetaTextOut);
        w.endRecord();
        pasteMetafile(box, w);
        const std::string path = dir.pathOf("turned.ps");
        EXPECT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        return readFile(path);
    };
    const std::string whole = print(450), upright = print(0);
    EXPECT_NE(whole, upright);
    for (const int16_t escapement : {int16_t(451), int16_t(459)}) EXPECT_EQ(print(escapement), whole) << escapement;
    EXPECT_EQ(print(-3150), whole);
    const std::string byDefault = print(0, 0);
    EXPECT_NE(byDefault.find("<002A0044004F004F0048005C>"), std::string::npos) << "the text is there";
    // The picture is played in sixteenths of a point: 12 points are 192 of them.
    EXPECT_NE(byDefault.find("(DejaVuSans) 192.000 192.000 gFontDef\n"), std::string::npos)
        << byDefault.substr(byDefault.rfind("gFontDef\n") - 40, 50);
}

// On separated plates a drawn picture's text prints its colour's inks and the opaque box of
// an extended text record its background's: red text on a yellow box puts the box on the
// yellow plate, the text on the magenta plate, nothing on cyan or black; the page's ink scan
// sees the colour of a picture that holds nothing but text.
TEST_F(DrawnPicturePlatesTest, TextAndItsOpaqueBoxPrintTheirInksOnTheirPlates) {
    TempFolder fontFolder;
    const TestFontService fonts(fontFolder);
    auto* picture = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 216, 396, -1, kFixedOne, 0);
    const auto print = [&](bool opaque, const char* name) {
        MetafileWriter w;
        w.record(kMetaSetWindowOrg, {0, 0});
        w.record(kMetaSetWindowExt, {150, 300});
        w.record(kMetaSetTextAlign, {int16_t(kTaBaseline)});
        w.record(kMetaSetBkMode, {int16_t(kBkTransparent)});
        w.record(kMetaSetTextColor, {0x00FF, 0});  // red
        w.record(kMetaSetBkColor, {-1, 0});        // yellow
        createFont(w, "DejaVu Sans", 40);
        w.record(kMetaSelectObject, {0});
        RecordBytes r;
        r.words({90, 20, 4, int16_t(opaque ? uint32_t(kEtoOpaque) : 0u)});
        if (opaque) r.words({10, 40, 110, 100});  // left, top, right, bottom
        r.text("Rule").write(w, kMetaExtTextOut);
        w.endRecord();
        pasteMetafile(picture, w, false);
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        const std::string path = dir.pathOf(name);
        EXPECT_EQ(printSeparated(doc.record(), settings, path), 0);
        return path;
    };
    const double page = 612.0 * 792.0, box = 100 * 0.48 * 60 * 0.48;
    const std::string boxed = print(true, "boxed text.ps");
    ASSERT_EQ(platesOfFile(readFile(boxed)), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    const auto ink = inkCoverage(boxed);
    ASSERT_EQ(ink.size(), 4u);
    EXPECT_EQ(ink[0][3], 0.0) << "cyan";
    EXPECT_GT(ink[1][3] * page, 40.0) << "the text on magenta";
    EXPECT_LT(ink[1][3] * page, box / 2) << "the box not on magenta";
    EXPECT_GE(ink[2][3] * page, box - 60.0) << "the box (and the text beyond it) on yellow";
    EXPECT_EQ(ink[3][3], 0.0) << "black";
    const std::string plain = print(false, "text.ps");
    ASSERT_EQ(platesOfFile(readFile(plain)), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    const auto textInk = inkCoverage(plain);
    ASSERT_EQ(textInk.size(), 4u);
    EXPECT_GT(textInk[1][3] * page, 40.0) << "the text on magenta";
    EXPECT_EQ(textInk[3][3], 0.0) << "black";
}

// The text of a drawn picture prints as the job's other text: each face downloaded once on
// the page, cut to the glyphs the picture's records use, the characters shown as glyph
// strings in it, with the font's underline and strike-out; Ghostscript finds every font and
// shows the text where the record puts it (upright, and turned by its escapement), with the
// opaque box of an extended text record.
TEST_F(PrintedItemsTest, ADrawnPicturesTextPrintsAsGlyphRunsInItsDownloadedFonts) {
    TempFolder fontFolder;
    const TestFontService fonts(fontFolder);
    const auto glyphString = [](const char* family, std::string_view chars) {
        FontSpec wanted{fontService().fontNumberOfName(family), 0, kFixedOne, kFixedOne};
        registry::FontObject* object = fontService().acquireFontObject(wanted);
        std::vector<uint16_t> glyphs;
        for (char c : chars) glyphs.push_back(object ? object->glyphOfCharacter(uint8_t(c)) : 0);
        if (object) fontService().releaseFontObject(wanted);
        std::string hex;
        EXPECT_TRUE(hexGlyphString(glyphs.data(), int32_t(glyphs.size()), &hex));
        return hex;
    };
    // The window is 200 x 100 units over 2 by 1 inches: a unit is 0.72 points.
    PictureBoxItem* box = nullptr;
    const auto print = [&](bool withText, int16_t escapement, Pixels* pixels) {
        MetafileWriter w;
        w.record(kMetaSetWindowOrg, {0, 0});
        w.record(kMetaSetWindowExt, {100, 200});
        w.record(kMetaSetTextAlign, {int16_t(kTaBaseline)});
        w.record(kMetaSetBkMode, {int16_t(kBkTransparent)});
        createFont(w, "DejaVu Sans", 20, 400, escapement, 0, 1);
        w.record(kMetaSelectObject, {0});
        // At (30, 90): y, then x.
        if (withText) RecordBytes().words({6}).text("Galley").words({90, 30}).write(w, kMetaTextOut);
        createFont(w, "Liberation Serif", 24, 400, 0, 1);
        w.record(kMetaSelectObject, {1});
        w.record(kMetaSetBkColor, {-1, 0});  // yellow
        // At (130, 90), opaque over (125, 60)-(195, 95), each letter 12 units on.
        if (withText)
            RecordBytes().words({90, 130, 4, int16_t(kEtoOpaque), 125, 60, 195, 95}).text("Rule").words({12, 12, 12, 12})
                .write(w, kMetaExtTextOut);
        w.endRecord();
        pasteMetafile(box, w);
        const std::string path = dir.pathOf(withText ? "text.ps" : "none.ps");
        EXPECT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        std::string errors;
        *pixels = renderWithGhostscript(path, 72, &errors);
        EXPECT_EQ(errors, "") << "no font substituted";
        return readFile(path);
    };
    box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 216, 396, -1, kFixedOne, kFixedOne);
    for (const int16_t escapement : {int16_t(0), int16_t(900)}) {
        SCOPED_TRACE(escapement);
        Pixels plain, drawn;
        print(false, escapement, &plain);
        const std::string ps = print(true, escapement, &drawn);
        EXPECT_EQ(countOf(ps, "%%BeginResource: font"), 2u);
        EXPECT_EQ(countOf(ps, "%%BeginResource: font DejaVuSans\n"), 1u);
        EXPECT_EQ(countOf(ps, "%%BeginResource: font LiberationSerif\n"), 1u);
        EXPECT_EQ(countOf(ps, glyphString("DejaVu Sans", "Galley")), 1u);
        EXPECT_EQ(countOf(ps, glyphString("Liberation Serif", "Rule")), 1u);
        // The underlined font's run is underlined once, the struck-out one struck once.
        EXPECT_EQ(countOf(ps, "gUnderline\n"), 1u);
        EXPECT_EQ(countOf(ps, "gStrike\n"), 1u);
        // Each cut to the picture's glyphs: a whole face takes over 200,000 hexadecimal digits.
        for (size_t from = ps.find("%%BeginResource: font"); from != std::string::npos;
             from = ps.find("%%BeginResource: font", from + 1))
            EXPECT_LT(ps.find("%%EndResource", from) - from, 100000u);
        EXPECT_EQ(countOf(ps.substr(ps.rfind("%%EndResource")), "gWinding"), 0u) << "no outlines";
        ASSERT_GT(drawn.width, 0);
        ASSERT_EQ(drawn.width, plain.width);
        // The extended record's opaque yellow box, (125, 60)-(195, 95) of the window, gives
        // where the window lies; then where "Galley" changed the page, from (30, 90) on.
        int32_t boxLeft = drawn.width, boxRight = -1, boxTop = drawn.height, boxBottom = -1;
        for (int32_t y = 0; y < drawn.height; ++y)
            for (int32_t x = 0; x < drawn.width; ++x)
                if (drawn.rgb[size_t(y) * size_t(drawn.width) + size_t(x)] == 0xFFFF00)
                    boxLeft = std::min(boxLeft, x), boxRight = std::max(boxRight, x), boxTop = std::min(boxTop, y),
                    boxBottom = std::max(boxBottom, y);
        ASSERT_GT(boxRight, boxLeft);
        const double unit = (boxRight + 1 - boxLeft) / 70.0;
        EXPECT_NEAR((boxBottom + 1 - boxTop) / unit, 35.0, 2.5);
        const auto mapX = [&](double units) { return boxLeft + (units - 125) * unit; };
        const auto mapY = [&](double units) { return boxTop + (units - 60) * unit; };
        int32_t left = drawn.width, right = -1, top = drawn.height, bottom = -1;
        for (int32_t y = 0; y < drawn.height; ++y)
            for (int32_t x = 0; x < std::min<int32_t>(drawn.width, int32_t(mapX(120))); ++x) {
                const size_t at = size_t(y) * size_t(drawn.width) + size_t(x);
                if (drawn.rgb[at] != plain.rgb[at])
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
        ASSERT_GE(right, left);
        if (escapement == 0) {
            // Upright on its baseline: wider than high, from x 30 on, its descent below y 90.
            EXPECT_NEAR(left, mapX(30), 3.0);
            EXPECT_GT(right - left, 2 * (bottom - top));
            EXPECT_NEAR(bottom, mapY(90 + 5), 3.0);
        } else {
            // Turned a quarter counter-clockwise about (30, 90): rising from there.
            EXPECT_GT(bottom - top, 2 * (right - left));
            EXPECT_NEAR(right, mapX(30 + 5), 3.0);
            EXPECT_NEAR(bottom, mapY(90), 3.0);
        }
    }
}

// Character sets give the scripts their text is converted for; a font's style adds its
// italic, underline, strike-out and bold; a negative weight is refused.
TEST(MetafileTextTest, CharacterSetsAndStyles) {
    const std::pair<uint8_t, int16_t> scripts[] = {{0x00, 0}, {0x80, 1}, {0x81, 3}, {0x82, 3}, {0x86, 25},
                                                   {0x88, 2}, {0xA1, 6}, {0xA2, 35}, {0xA3, 30}, {0xB1, 5},
                                                   {0xB2, 4}, {0xBA, 29}, {0xEE, 29}, {0xCC, 7}, {0xDE, 21},
                                                   {0xFF, 0}};
    for (const auto& [charSet, script] : scripts) EXPECT_EQ(scriptOfCharSet(charSet), script) << int(charSet);
    LogicalFont font{};
    EXPECT_EQ(metafileFontStyle(font), 0);
    font.weight = 600;
    EXPECT_EQ(metafileFontStyle(font), 1);
    font.italic = font.underline = font.strikeOut = 1;
    EXPECT_EQ(metafileFontStyle(font), 1 + 2 + 4096 + 512);
    font.weight = -1;
    EXPECT_EQ(metafileFontStyle(font), -1);
}

// While a bitmap picture is written the colour state stack holds the dispatcher's state
// (kind 2) and the bitmap writer's (kind 6) above it, both of the box and both taken off
// again (a module on hook 249 sees every operation of the stack).
TEST_F(PrintedItemsTest, APicturesWritersPushTheirColourStatesAndTakeThemOff) {
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 144, 216, -1, kFixedOne, kFixedOne);
    ASSERT_TRUE(pasteBitmap(box, quarteredPicture()));
    static std::vector<std::pair<int32_t, int32_t>> seen;  // operation, and the state's kind when pushed
    seen.clear();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kColourStateHook, [](void* data) {
        int32_t op = 0;
        ColourStateRecord* record = nullptr;
        std::memcpy(&op, static_cast<uint8_t*>(data) + 12, sizeof op);
        std::memcpy(&record, static_cast<uint8_t*>(data) + 16, sizeof record);
        ItemColourState state{};
        if (record) std::memcpy(static_cast<void*>(&state), record, sizeof state);
        if (op == kColourStatePush && state.code == kItemColourStateCode) seen.push_back({op, state.value});
        if (op == kColourStatePop) seen.push_back({op, 0});
        return int32_t(0);
    }, 1, 100, &handle), 0);
    PrintSettings settings{};
    settings.outputFlags = kOutputPictureProxies;
    PsStream stream;
    setCurrentPsStream(&stream);
    {
        TestOutputSetup setup(&settings);
        PostScriptRenderDevice device(nullptr);
        EXPECT_TRUE(psPictureContent(device, *box));
    }
    setCurrentPsStream(nullptr);
    unregisterHookHandler(kColourStateHook, handle);
    EXPECT_NE(stream.bytes.find("gImgBegin"), std::string::npos);
    const std::vector<std::pair<int32_t, int32_t>> want = {
        {kColourStatePush, 2}, {kColourStatePush, 6}, {kColourStatePop, 0}, {kColourStatePop, 0}};
    EXPECT_EQ(seen, want);
}

// Picture mode 0 prints the placeholder alone; mode 2 prints the screen preview only while
// the picture has no processing steps, and with them its own rows through them, as mode 1
// does; a picture whose file is missing prints its own data in its place; a picture that
// cannot be made ready prints nothing.
TEST_F(PrintedItemsTest, PlaceholdersPreviewsAndPicturesThatCannotPrint) {
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 144, 216, -1, kFixedOne, kFixedOne);
    PictureContent* content = pasteBitmap(box, quarteredPicture());
    ASSERT_TRUE(content);
    PrintSettings settings{};
    PsStream stream;
    setCurrentPsStream(&stream);
    PostScriptRenderDevice device(nullptr);
    {
        settings.outputFlags = 0;
        TestOutputSetup setup(&settings);
        EXPECT_TRUE(psPictureContent(device, *box));
        EXPECT_EQ(countOf(stream.bytes, "gImgBegin"), 0u);
        EXPECT_NE(stream.bytes.find("gLine"), std::string::npos) << "the placeholder's cross";
        stream.bytes.clear();
    }
    const auto printedInMode = [&](uint32_t mode) {
        settings.outputFlags = mode << 22;
        TestOutputSetup setup(&settings);
        stream.bytes.clear();
        EXPECT_TRUE(psPictureContent(device, *box));
        return std::exchange(stream.bytes, std::string());
    };
    const std::string previewPlain = printedInMode(2), ownPlain = printedInMode(1);
    EXPECT_NE(previewPlain, ownPlain) << "without steps the preview prints";
    content->pictureOpacity = kFixedOne / 2;
    content->refreshSteps();
    ASSERT_EQ(content->stepCount(), 1);
    const std::string own = printedInMode(1);
    EXPECT_NE(own, ownPlain);
    EXPECT_EQ(printedInMode(2), own) << "with steps the picture's own rows print through them";
    content->pictureOpacity = kFixedOne;
    content->refreshSteps();
    settings.outputFlags = kOutputPictureProxies;
    TestOutputSetup setup(&settings);
    // The file that the picture names is missing: its own data stand in.
    PictureFileRecord* record = pictureFiles.addNewRecord(nullptr);
    record->fileType = kTiffFileType;
    record->referenceKind = 1;
    record->setPath(dir.pathOf("gone.tif").c_str());
    content->useFileRecord(record);
    pictureFiles.removeUser(record, nullptr);
    EXPECT_TRUE(psPictureContent(device, *box));
    EXPECT_EQ(countOf(stream.bytes, "gImgBegin"), 1u);
    stream.bytes.clear();
    // Without its data, the missing file leaves nothing to print.
    content->releaseData();
    EXPECT_NE(pictureDisplayColourInfo(*box), 0);
    EXPECT_TRUE(psPictureContent(device, *box));
    EXPECT_EQ(stream.bytes, "");
    setCurrentPsStream(nullptr);
}

// The placeholder's cross is white over a dark box (its colour at its shade half as light as
// the paper or darker) and black over a light one, a box without a colour or one whose
// colours a module gives; Ghostscript shows the cross on a black box.
TEST_F(PrintedItemsTest, APlaceholderCrossShowsOverADarkBox) {
    struct Case {
        int16_t colour;
        Fixed shade;
        bool dark;
        const char* why;
    };
    const Case cases[] = {
        {1, kFixedOne, true, "black"},
        {1, kFixedOne * 6 / 10, true, "black at 60 %"},
        {1, kFixedOne / 2 + 1, true, "black just above half"},
        {1, kFixedOne / 2, false, "black at half: as light as half the paper is not dark"},
        {1, 0, false, "black at 0 %"},
        {0, kFixedOne, false, "white"},
        {-1, kFixedOne, false, "no colour"},
        {1, kFixedOne * 3, true, "a shade past full counts as full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PictureBoxItem box;
        box.backgroundColour = c.colour;
        box.backgroundShade = c.shade;
        EXPECT_EQ(placeholderOverDarkBox(box), c.dark);
    }
    {
        PictureBoxItem box;
        box.backgroundColour = 1;
        box.backgroundShade = kFixedOne;
        setItemColourOverrideQuery([](ItemObject*, ItemColourOverride*) { return true; });
        EXPECT_FALSE(placeholderOverDarkBox(box)) << "a module's colours";
        setItemColourOverrideQuery(nullptr);
    }
    // Printed with placeholders for pictures (picture mode 0), a black box, a white one and
    // an oval without a frame.
    auto* dark = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 144, 216, 1, kFixedOne, 0);
    auto* light = placeItem<PictureBoxItem>(page(), 2, kRectangleShape, 216, 108, 288, 216, 0, kFixedOne, 0);
    constexpr uint16_t kOvalShape = 9;
    auto* oval = placeItem<PictureBoxItem>(page(), 3, kOvalShape, 360, 108, 432, 216, -1, kFixedOne, 0);
    for (PictureBoxItem* box : {dark, light, oval}) ASSERT_TRUE(pasteBitmap(box, quarteredPicture()));
    PrintSettings settings;
    defaultPrinterSettings(settings, false);
    settings.outputFlags &= ~(3u << 22);
    const std::string path = dir.pathOf("placeholders.ps");
    ASSERT_EQ(printWithSettings(doc.record(), settings, path, 0), 0);
    // In grey as printed with those settings, and in colour as a file printed with them.
    const std::string colourPath = dir.pathOf("placeholders-rgb.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, colourPath), 0);
    ASSERT_NE(readFile(colourPath).find("gRgb"), std::string::npos);
    for (const std::string& file : {path, colourPath}) {
        SCOPED_TRACE(file);
        const Pixels printed = renderWithGhostscript(file, 288);
        ASSERT_GT(printed.width, 0);
        const double pageLeft = spreadPageEntry(page(), 0)->leftEdge / 65536.0;
        const double pageTop = doc.record().rulerOrigins.firstPageV / 65536.0;
        const auto greyAt = [&](double v, double h) {
            return greyOf(printed.rgb[size_t((v - pageTop) * 4) * size_t(printed.width) + size_t((h - pageLeft) * 4)]);
        };
        // Where the cross's lines meet (the middle), and a point of the box off the cross.
        EXPECT_GT(greyAt(108, 162), 200) << "white over black";
        EXPECT_LT(greyAt(90, 162), 30) << "the black box";
        EXPECT_LT(greyAt(252, 162), 60) << "black over white";
        EXPECT_GT(greyAt(234, 162), 230) << "the white box";
        // The oval's cross stops at its outline, which shows where its top and sides are; its
        // bounds' corners stay blank.
        EXPECT_LT(greyAt(396, 162), 60) << "the oval's cross";
        EXPECT_LT(greyAt(360.1, 162), 160) << "the oval's top";
        EXPECT_LT(greyAt(396, 108.1), 160) << "the oval's left";
        for (const auto& [v, h] : {std::pair{361.0, 109.0}, {431.0, 215.0}, {361.0, 215.0}, {431.0, 109.0}})
            EXPECT_GT(greyAt(v, h), 240) << v << ", " << h;
    }
}

// The resolution of a raster picture: limited by the screen (twice its frequency, held to
// 60 .. 2400 dots per inch) unless it is line art or the job asks for the full resolution.
TEST(PrintedRasterPictures, TheResolutionFollowsTheScreenWithinItsLimits) {
    struct Case {
        double frequency, scale, output;
        bool lineArt, limited;
        double want;
        const char* why;
    };
    const Case cases[] = {
        {150, 1.0, 2400, false, true, 300, "150 lines at 100 %"},
        {10, 1.0, 2400, false, true, 60, "held to 60"},
        {150, 0.5, 2400, false, true, 150, "the scale counts"},
        {2000, 1.0, 2400, false, true, 2400, "held to 2400"},
        {150, 2.0, 1200, true, true, 2400, "line art: the output resolution times the scale"},
        {150, 1.0, 1200, false, false, 1200, "not limited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_DOUBLE_EQ(psRasterPictureResolution(c.frequency, c.scale, c.output, c.lineArt, c.limited), c.want);
    }
}

// A picture drawn on a printer is drawn from a preview at the output resolution: the
// preference is raised while it is drawn and put back after; a resolution not above the
// preference changes nothing; without one asked for, the digits of the file's name give it,
// held at 32,767.
TEST_F(PrintedItemsTest, APictureOnAPrinterDrawnOnIsPreviewedAtTheOutputResolution) {
    const std::string convert = findTool({"convert-im6.q16", "magick", "convert"});
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    // The program's preferences as start-up gives them.
    const Handle saved = appPreferences();
    Handle preferences = HandleNewClear(kAppPreferencesSize);
    setAppPreferences(preferences);
    setPreferenceWord(preferences, kPrefPicturePreviewResolution, 96);
    struct Case {
        const char* name;
        int16_t asked, number, during;
    };
    for (const Case& c : {Case{"scan1200dpi.tif", 0, 1200, 1200}, Case{"a1b2.tif", 0, 12, 96},
                          Case{"plain.tif", 0, 0, 96}, Case{"p99999999999999999999.tif", 0, 32767, 32767},
                          Case{"scan600.tif", 96, 600, 96}, Case{"scan600.tif", 300, 600, 300}}) {
        SCOPED_TRACE(c.name);
        const std::string tiff = dir.pathOf(c.name);
        ASSERT_TRUE(gradientTiff(convert, tiff, 64, 16, 72));
        auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 88, 172, -1, kFixedOne, 0);
        ASSERT_TRUE(linkGreyTiff(box, tiff, 64, 16, 2835));
        EXPECT_EQ(fileNameNumber(box), c.number);
        {
            std::unique_ptr<PreviewResolutionGuard> guard = raisePreviewResolution(box, c.asked);
            EXPECT_EQ(preferenceWord(preferences, kPrefPicturePreviewResolution), uint16_t(c.during));
            EXPECT_EQ(guard->raised(), c.during != 96);
        }
        EXPECT_EQ(preferenceWord(preferences, kPrefPicturePreviewResolution), 96);
    }
    // Another item, and a picture box without picture, change nothing.
    auto* empty = placeItem<PictureBoxItem>(page(), 2, kRectangleShape, 72, 108, 88, 172, -1, kFixedOne, 0);
    EXPECT_EQ(fileNameNumber(empty), 0);
    EXPECT_FALSE(raisePreviewResolution(empty, 1200)->raised());
    EXPECT_FALSE(raisePreviewResolution(nullptr, 1200)->raised());
    setAppPreferences(saved);
    HandleDispose(preferences);
    // Picture mode 1 asks the settings' resolution, any other the program's.
    PrintSettings settings{};
    settings.resolution = 2400;
    EXPECT_EQ(pictureOutputResolution(1u << 22, settings), 2400);
    EXPECT_EQ(pictureOutputResolution(2u << 22, settings), kDefaultPictureOutputResolution);
    EXPECT_EQ(pictureOutputResolution(0, settings), kDefaultPictureOutputResolution);
}

// A TIFF in its box prints the part the box shows, read from its file at the output's
// resolution: a gradient from white to black across the picture prints so.
TEST_F(PrintedItemsTest, ARasterFilePrintsFromItsFile) {
    const std::string convert = findTool({"convert-im6.q16", "magick", "convert"});
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    const std::string tiff = dir.pathOf("ramp.tif");
    ASSERT_TRUE(gradientTiff(convert, tiff, 64, 16, 72));
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 88, 172, -1, kFixedOne, 0);
    ASSERT_TRUE(linkGreyTiff(box, tiff, 64, 16, 2835));
    EXPECT_EQ(pictureDisplayColourInfo(*box), 0) << "ready: its file is there";
    const std::string path = dir.pathOf("raster.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    EXPECT_EQ(countOf(text, "%%BeginData:"), 1u);
    const std::string raster = dir.pathOf("raster.ppm");
    const ProgramRun run = runProgram({programOnPath("gs"),
                                       {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r72",
                                        "-sOutputFile=" + raster, path},
                                       ".",
                                       {}});
    ASSERT_EQ(run.status, 0) << run.err;
    const Pixels printed = readPpm(readFile(raster));
    ASSERT_GT(printed.width, 180);
    // The page's top-left corner is the paper's: the box lies 72 down and 72 in on the page.
    const PageEntry* first = spreadPageEntry(page(), 0);
    const int32_t left = int32_t(108 - first->leftEdge / 65536.0), top = 72 + 8;
    const auto at = [&](int32_t x) { return greyOf(printed.rgb[size_t(top) * size_t(printed.width) + size_t(x)]); };
    EXPECT_GT(at(left + 2), 200) << "white at the left";
    EXPECT_LT(at(left + 61), 60) << "black at the right";
    EXPECT_GT(at(left + 16), at(left + 48)) << "darker across";
}

// Raster files turned, skewed or flipped in their boxes, and in a turned box, print from
// their files where the screen shows them: the box holds the same pixels as the file, coarser than the output,
// so the file is read through the picture's matrix and Ghostscript's page matches the
// screen's.
TEST_F(PrintedItemsTest, TurnedSkewedAndFlippedRasterFilesPrintWhereTheScreenShowsThem) {
    const std::string convert = findTool({"convert-im6.q16", "magick", "convert"});
    ASSERT_FALSE(convert.empty()) << "ImageMagick (scripts/install-deps.sh) is needed";
    // 32 by 16 pixels at 72 per inch: red, green, blue and black quarters.
    const auto pixel = [](int32_t x, int32_t y) -> uint32_t {
        return x < 16 ? (y < 8 ? 0xFF0000u : 0x00FF00u) : (y < 8 ? 0x0000FFu : 0x000000u);
    };
    std::string ppm = "P6\n32 16\n255\n";
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x)
            for (int shift : {16, 8, 0}) ppm += char(pixel(x, y) >> shift & 255);
    const std::string source = dir.pathOf("quarters.ppm"), tiff = dir.pathOf("quarters.tif");
    std::ofstream(source, std::ios::binary) << ppm;
    const ProgramRun made = runProgram(
        {convert, {source, "-depth", "8", "-units", "PixelsPerInch", "-density", "72", "tiff:" + tiff}, ".", {}});
    ASSERT_EQ(made.status, 0) << made.err;
    struct Case {
        double top, left, side;
        Fixed angle, skew;
        bool flip;
        Fixed boxTurn;
    };
    const Case cases[] = {{72, 108, 180, 30 * kFixedOne, 0, false, 0},
                          {72, 360, 180, 90 * kFixedOne, 0, false, 0},
                          {360, 108, 180, 0, 20 * kFixedOne, false, 0},
                          {360, 360, 180, 0, 0, true, 0},
                          {620, 250, 100, 15 * kFixedOne, 0, false, 45 * kFixedOne}};
    int32_t id = 1;
    for (const Case& c : cases) {
        auto* box = placeItem<PictureBoxItem>(page(), id++, kRectangleShape, c.top, c.left, c.top + c.side,
                                              c.left + c.side + 20, -1, kFixedOne, 0);
        PictureContent* content = pasteBitmap(box, bitmapOf(32, 16, 24, 2835, pixel));
        ASSERT_TRUE(content);
        PictureFileRecord* record = linkPictureFile(content, tiff, kTiffFileType);
        const PictureFileRef file{1, tiff};
        PictureTypeInfoBlock block{};
        ASSERT_EQ(PictureTypeInfo(file, kTiffFileType, &block), noErr);
        ASSERT_EQ(setFromImport(*record, &file, block, 0), noErr);
        HandleDispose(block.extraData);
        content->colourKind = kPictureColourDirect;
        content->scaleAcross = content->scaleDown = 5 * kFixedOne;
        content->offsetAcross = 20 * kFixedOne, content->offsetDown = 50 * kFixedOne;
        content->pictureAngle = c.angle, content->pictureSkew = c.skew;
        box->flipHorizontal = c.flip ? 1 : 0;
        box->rotation = c.boxTurn;
        box->pictureKindByte = 1;
    }
    const std::string path = dir.pathOf("turned.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    EXPECT_EQ(countOf(text, "%%BeginData:"), 5u) << "each read from its file";
    expectPrintedAsDrawn(path, 0.03, 254.0, true);
}

// A raster file's part prints through an image step reading a second file: where the
// second file's alpha is 0 (its right half) the picture prints the paper, elsewhere as it
// was.
TEST_F(PrintedItemsTest, ARasterFilePrintsThroughAnImageStepsSecondFile) {
    const std::string convert = findTool({"convert-im6.q16", "magick", "convert"});
    ASSERT_FALSE(convert.empty()) << "ImageMagick (scripts/install-deps.sh) is needed";
    const std::string tiff = dir.pathOf("ramp.tif"), mask = dir.pathOf("mask.tif");
    ASSERT_TRUE(gradientTiff(convert, tiff, 64, 16, 72));
    const ProgramRun made = runProgram(
        {convert, {"-size", "32x16", "xc:white", "-size", "32x16", "xc:none", "+append", "-depth", "8", "tiff:" + mask},
         ".", {}});
    ASSERT_EQ(made.status, 0) << made.err;
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 88, 172, -1, kFixedOne, 0);
    PictureContent* content = linkGreyTiff(box, tiff, 64, 16, 2835);
    ASSERT_TRUE(content);
    const PageEntry* first = spreadPageEntry(page(), 0);
    const int32_t left = int32_t(108 - first->leftEdge / 65536.0), top = 72 + 8;
    const auto printed = [&](const std::string& name) {
        const std::string path = dir.pathOf(name);
        EXPECT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        std::string errors;
        const Pixels page = renderWithGhostscript(path, 72, &errors);
        EXPECT_EQ(errors, "");
        std::vector<int32_t> row;
        for (int32_t x = 0; x < 64 && page.width > left + 64; ++x)
            row.push_back(greyOf(page.rgb[size_t(top) * size_t(page.width) + size_t(left + x)]));
        return row;
    };
    const std::vector<int32_t> plain = printed("plain.ps");
    ASSERT_EQ(plain.size(), 64u);
    EXPECT_LT(plain[61], 60) << "black at the right";
    ASSERT_TRUE(content->stepList().setTImAStep(1, mask));
    const std::vector<int32_t> masked = printed("masked.ps");
    ASSERT_EQ(masked.size(), 64u);
    EXPECT_GT(masked[61], 240) << "the paper where the second file is transparent";
    EXPECT_GT(masked[40], 240);
    EXPECT_NEAR(masked[16], plain[16], 8) << "as it was where it is opaque";
    EXPECT_NEAR(masked[24], plain[24], 8);
}

// A greyscale TIFF of 300 per inch placed at its size prints at twice the screen's 60
// lines, 120 per inch (the reader takes every third pixel: 83 x 16 of 250 x 50), unless
// the job's output flags ask for the full resolution (bit 29): then at the output's 300,
// every pixel. The scale that counts is the picture's against its own size.
TEST_F(PrintedItemsTest, TheFullResolutionChoiceOfTheJobReadsEveryPixel) {
    const std::string convert = findTool({"convert-im6.q16", "magick", "convert"});
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    const std::string tiff = dir.pathOf("fine.tif");
    ASSERT_TRUE(gradientTiff(convert, tiff, 250, 50, 300));
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 88, 172, -1, kFixedOne, 0);
    ASSERT_TRUE(linkGreyTiff(box, tiff, 250, 50, 11811));
    PsStream stream;
    setCurrentPsStream(&stream);
    PostScriptRenderDevice device(nullptr);
    PrintSettings settings{};
    settings.resolution = 300;
    settings.halftoneFrequency = 60 << 16;
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full resolution" : "limited by the screen");
        settings.outputFlags = kOutputPictureProxies | (full ? 1u << 29 : 0u);
        TestOutputSetup setup(&settings);
        stream.bytes.clear();
        EXPECT_EQ(psTiffPicture(device, *box), 0);
        EXPECT_NE(stream.bytes.find(full ? "\n250 50 8 [ 250 0 0 50 0 0 ]" : "\n83 16 8 [ 83 0 0 16 0 0 ]"),
                  std::string::npos)
            << stream.bytes.substr(0, 600);
    }
    // Shown in colour, the box's own picture (every pixel, at 300 per inch) is as fine as
    // either output: the file is not read and the picture goes as the screen draws it.
    pictureContentOf(box)->colourKind = kPictureColourDirect;
    for (const bool full : {false, true}) {
        settings.outputFlags = kOutputPictureProxies | (full ? 1u << 29 : 0u);
        TestOutputSetup setup(&settings);
        stream.bytes.clear();
        EXPECT_EQ(psTiffPicture(device, *box), -1);
        EXPECT_EQ(stream.bytes.find(" 8 [ "), std::string::npos) << stream.bytes.substr(0, 600);
    }
    setCurrentPsStream(nullptr);
}

// Placed EPS files print their own PostScript in their boxes under the job's protection: a
// file that calls showpage, leaves operands and dictionaries, fails half-way, reads past its
// end, or restores, ends and clears what is not its own, with %%EOF inside, leaves the job
// whole under -dSAFER: one page, each file's drawing before it went wrong, and the items
// after it printed.
// A placed EPS picture is cut to its box, also when the picture keeps no size of its own
// (it prints at its bounding box's size): nothing of it shows past the box.
TEST_F(PrintedItemsTest, APlacedEpsPictureLargerThanItsBoxIsCutToIt) {
    placeBlueEps("wide.eps", 72, 108, 108, 144);
    const std::string path = dir.pathOf("wide.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const Pixels printed = renderWithGhostscript(path, 72);
    ASSERT_GT(printed.width, 0);
    const double pageLeft = spreadPageEntry(page(), 0)->leftEdge / 65536.0;
    const double pageTop = doc.record().rulerOrigins.firstPageV / 65536.0;
    const auto at = [&](double v, double h) {
        return printed.rgb[size_t(v - pageTop) * size_t(printed.width) + size_t(h - pageLeft)];
    };
    EXPECT_EQ(at(90, 126), 0x0000FFu) << "inside the box";
    EXPECT_EQ(at(90, 180), 0xFFFFFFu) << "past the box's right side";
    EXPECT_EQ(at(110, 126), 0xFFFFFFu) << "below the box";
}

// A placed EPS picture that keeps its own size prints uncut when it fits its box and cut when
// it does not; one that keeps none is cut.
TEST_F(PrintedItemsTest, APlacedEpsPictureOfItsOwnSizeIsCutOnlyPastItsBox) {
    PictureBoxItem* fits = placeBlueEps("fits.eps", 72, 108, 112, 208);
    fits->pictureRect = PictureRect{0, 0, 40, 100};
    PictureBoxItem* wider = placeBlueEps("wider.eps", 200, 108, 240, 158);
    wider->pictureRect = PictureRect{0, 0, 40, 100};
    PictureBoxItem* sizeless = placeBlueEps("sizeless.eps", 300, 108, 340, 208);
    EXPECT_TRUE(pictureLiesInsideBox(*fits));
    EXPECT_FALSE(pictureLiesInsideBox(*wider));
    EXPECT_FALSE(pictureLiesInsideBox(*sizeless));
}

// A placed EPS whose placing needs a number wider than the writer's 16.16 numbers stops the
// job with an error, never printing the picture elsewhere; one just inside the range prints.
TEST_F(PrintedItemsTest, APlacedEpsPictureWhosePlacingCannotBeWrittenStopsTheJob) {
    struct Case {
        const char* boundingBox;
        bool fits;
    } const cases[] = {
        {"16000 0 16100 40", true},   // the file's origin 32000 points off
        {"16400 0 16500 40", false},  // 32800 points off
        {"-16400 0 -16300 40", false},
    };
    // (The boxes stay on the page: the one that fits comes first.)
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boundingBox);
        const std::string name = "far" + std::to_string(++n) + ".eps", marker = "% file " + std::to_string(n);
        std::ofstream(dir.pathOf(name), std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " << c.boundingBox
                                                          << "\n%%EndComments\n0 0 1 setrgbcolor 0 0 100 40 rectfill\n" << marker << "\n";
        auto* box = placeItem<PictureBoxItem>(page(), n, kRectangleShape, 72, 108, 152, 308, -1, kFixedOne, 0);
        givePictureFile(box, pictureFiles, dir.pathOf(name), kEpsfFileType);
        box->pictureKindByte = 1;
        // Twice the file's size: its offset is doubled in the placing.
        box->pictureRect = PictureRect{0, 0, 80, 200};
        const std::string path = dir.pathOf("far.ps");
        // A failure, not a stop the user chose.
        EXPECT_EQ(printDocumentToFile(doc.record().documentId, path),
                  c.fits ? 0 : outputErrorResultCode(kOutputCancelledOrFailed, paramErr));
        std::ifstream in(path, std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(written.find("-32767"), std::string::npos) << "no value cut to the range";
        EXPECT_EQ(written.find(marker) != std::string::npos, c.fits);
    }
}

TEST_F(PrintedItemsTest, PlacedEpsFilesPrintTheirOwnPostScriptAndCannotEndTheJob) {
    SpreadRecord& spread = page();
    PictureFileTable& table = pictureFiles;
    const char* const bodies[] = {
        "1 0 0 setrgbcolor 0 0 100 40 rectfill\n",
        "1 0 0 setrgbcolor 0 0 100 40 rectfill showpage copypage erasepage\n",
        "1 2 3 /a 10 dict begin 10 dict begin 1 0 0 setrgbcolor 0 0 100 40 rectfill\n",
        "1 0 0 setrgbcolor 0 0 100 40 rectfill nosuchoperator 0 0 1 setrgbcolor 0 0 100 40 rectfill\n",
        "1 0 0 setrgbcolor 0 0 100 40 rectfill currentfile 100000 string readstring pop pop\n",
        "1 0 0 setrgbcolor 0 0 100 40 rectfill clear cleardictstack end end\n%%EOF\nrestore restore\n",
        "1 0 0 setrgbcolor 0 0 100 40 rectfill quit\n",
        "1 0 0 setrgbcolor 0 0 100 40 rectfill serverdict begin 0 exitserver\n",
        "1 0 0 setrgbcolor 0 0 100 40 rectfill (/etc/passwd) (r) file pop (/tmp/galley-eps-probe) (w) file pop\n",
        "1 0 0 setrgbcolor 0 0 100 40 rectfill save pop save restore restore initgraphics\n",
        "%%BoundingBox: 50 50 150 90\n%%EndComments\n1 0 0 setrgbcolor 50 50 100 40 rectfill\n",
    };
    int32_t id = 1;
    double top = 72;
    for (const char* body : bodies) {
        const std::string path = dir.pathOf("art" + std::to_string(id) + ".eps");
        // A body may give its own bounding box (one away from the origin).
        const bool ownBox = std::string_view(body).starts_with("%%BoundingBox");
        std::ofstream(path, std::ios::binary)
            << "%!PS-Adobe-3.0 EPSF-3.0\n" << (ownBox ? "" : "%%BoundingBox: 0 0 100 40\n%%EndComments\n") << body;
        auto* box = placeItem<PictureBoxItem>(spread, id++, kRectangleShape, top, 108, top + 40, 208, -1, kFixedOne, 0);
        givePictureFile(box, table, path, kEpsfFileType);
        // An item after each file: a cyan box beside it.
        placeItem<PictureBoxItem>(spread, id++, kRectangleShape, top, 300, top + 40, 400, kCyan, kFixedOne, 0);
        top += 64;
    }
    const std::string path = dir.pathOf("eps.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string text = readFile(path);
    EXPECT_NE(text.find("%%BeginDocument: art1.eps\n[ 1.0000 0 0 -1.0000 0 40.0000 ] 102 gEpsRun\n%!PS-Adobe-3.0"),
              std::string::npos);
    EXPECT_NE(text.find("rectfill\n\n%%EndDocument\n"), std::string::npos);

    ProgramLaunch launch;
    launch.program = programOnPath("gs");
    launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r72",
                   "-sOutputFile=" + dir.pathOf("page%d.ppm"), path};
    const ProgramRun run = runProgram(launch);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.pathOf("page2.ppm"))) << "a file's showpage ended the page";
    const Pixels printed = readPpm(readFile(dir.pathOf("page1.ppm")));
    ASSERT_GT(printed.width, 0);
    const PageEntry* first = spreadPageEntry(spread, 0);
    const int32_t dx = int32_t(first->leftEdge / 65536), dy = int32_t(doc.record().rulerOrigins.firstPageV / 65536);
    auto at = [&](int32_t x, int32_t y) { return printed.rgb[size_t(y - dy) * size_t(printed.width) + size_t(x - dx)]; };
    for (int32_t row = 0; row < int32_t(std::size(bodies)); ++row) {
        SCOPED_TRACE(bodies[row]);
        const int32_t y = 72 + row * 64 + 20;
        const uint32_t eps = at(158, y), after = at(350, y);
        EXPECT_GT(int32_t(eps >> 16 & 255), 200);
        EXPECT_LT(int32_t(eps >> 8 & 255), 80);
        EXPECT_LT(int32_t(after >> 16 & 255), 80) << "the cyan box after the file";
        EXPECT_GT(int32_t(after & 255), 150);
    }
}

// DCS pictures on separated plates: each plate prints its own file or its own section of
// the picture, and the composite prints outside separations. Plate names that leave the
// picture's folder, or name what is not a regular file, and plates placed past the file's
// end, are missing plates: the composite prints and no byte of another file is read.
TEST_F(PrintedItemsTest, DcsPicturesPrintEachPlatesOwnDataOnItsPlate) {
    SpreadRecord& spread = page();
    const std::string header =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 40\n%%DocumentProcessColors: Cyan Magenta Yellow Black\n";
    const std::string composite = "(composite) pop 0 0 100 40 rectfill\n";
    auto plateBody = [](const std::string& name) { return "(plate " + name + ") pop 0 0 100 40 rectfill\n"; };
    const char* const names[] = {"Cyan", "Magenta", "Yellow", "Black"};
    const int16_t plates[] = {5, 6, 7, 1};
    // Plates in files of their own, as our DCS export names them.
    {
        std::string text = header;
        for (const char* name : names) {
            text += std::string("%%PlateFile: (") + name + ") EPS Local art." + name[0] + ".eps\n";
            std::ofstream(dir.pathOf(std::string("art.") + name[0] + ".eps"), std::ios::binary)
                << header << "%%EndComments\n" << plateBody(name);
        }
        std::ofstream(dir.pathOf("art.eps"), std::ios::binary) << text << "%%EndComments\n" << composite;
    }
    // Plates after the composite in the same file, by offset and length.
    {
        std::vector<std::pair<std::string, std::string>> sections;
        for (const char* name : names) sections.push_back({name, header + "%%EndComments\n" + plateBody(name) + "%%EOF\n"});
        std::ofstream(dir.pathOf("inone.eps"), std::ios::binary) << plateSectionsFile(header, composite, sections);
    }
    // Damaged plate comments: names outside the folder, a link, a pipe, a missing file, and
    // plates past the file's end.
    std::ofstream(dir.pathOf("secret.eps"), std::ios::binary) << "(secret bytes) pop\n";
    std::filesystem::create_directory(dir.pathOf("sub"));
    std::filesystem::copy_file(dir.pathOf("secret.eps"), dir.pathOf("sub/secret.eps"));
    std::filesystem::create_symlink(dir.pathOf("sub/secret.eps"), dir.pathOf("sub/link.eps"));
    ASSERT_TRUE(makeFifo(dir.pathOf("sub/pipe.eps")));
    const std::string hostileNames[] = {"../secret.eps", dir.pathOf("secret.eps"), "link.eps", "pipe.eps",
                                         "missing.eps", "..", "."};
    {
        std::ofstream out(dir.pathOf("sub/hostile.eps"), std::ios::binary);
        out << header;
        for (size_t i = 0; i < 4; ++i)
            out << "%%PlateFile: (" << names[i] << ") EPS Local " << hostileNames[i] << "\n";
        out << "%%EndComments\n" << composite;
    }
    {
        std::ofstream out(dir.pathOf("sub/hostile2.eps"), std::ios::binary);
        out << header;
        for (size_t i = 0; i < 3; ++i)
            out << "%%PlateFile: (" << names[i] << ") EPS Local " << hostileNames[4 + i] << "\n";
        out << "%%PlateFile: (Black) EPS #4000000000 100\n%%EndComments\n" << composite;
    }
    // One plate file of four missing: every plate prints the composite.
    {
        std::ofstream out(dir.pathOf("partial.eps"), std::ios::binary);
        out << header;
        for (const char* name : names)
            out << "%%PlateFile: (" << name << ") EPS Local " << (name[0] == 'B' ? "missing" : "art")
                << "." << name[0] << ".eps\n";
        out << "%%EndComments\n" << composite;
    }
    {
        std::ofstream out(dir.pathOf("pastend.eps"), std::ios::binary);
        out << header << "%%PlateFile: (Cyan) EPS #100 18446744073709551615\n"
            << "%%PlateFile: (Magenta) EPS #18446744073709551615 2\n%%EndComments\n" << composite;
    }

    struct Case {
        const char* file;
        int16_t plate;
        std::string wanted;  // the body that prints
    };
    std::vector<Case> cases;
    for (const char* file : {"art.eps", "inone.eps"}) {
        cases.push_back({file, -4, composite});
        for (size_t i = 0; i < 4; ++i) cases.push_back({file, plates[i], plateBody(names[i])});
        // A spot plate the picture has no plate for, in a box without background: nothing
        // (the picture's inks are process inks only).
        cases.push_back({file, 40, ""});
    }
    for (const char* file : {"sub/hostile.eps", "sub/hostile2.eps", "pastend.eps", "partial.eps"})
        for (int16_t plate : {int16_t(-4), int16_t(5), int16_t(6), int16_t(7), int16_t(1)})
            cases.push_back({file, plate, composite});

    const int16_t savedPlate = currentPlate();
    PictureFileTable& table = pictureFiles;
    int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " on plate " + std::to_string(c.plate));
        auto* box = placeItem<PictureBoxItem>(spread, id++, kRectangleShape, 72, 108, 112, 208, -1, kFixedOne, 0);
        givePictureFile(box, table, dir.pathOf(c.file), kEpsfFileType);
        PsStream stream;
        setCurrentPsStream(&stream);
        setCurrentPlate(c.plate);
        int16_t error;
        {
            LayoutView view(doc.record().documentId);
            LayoutView* viewPointer = &view;
            DrawingTargetScope target(kDrawPostScript);
            PostScriptRenderDevice device(&viewPointer);
            error = psEpsPicture(device, *box);
        }
        setCurrentPlate(savedPlate);
        setCurrentPsStream(nullptr);
        EXPECT_EQ(error, 0);
        const std::string& ps = stream.bytes;
        if (c.wanted.empty()) {
            EXPECT_EQ(ps.find("gEpsRun"), std::string::npos) << ps;
            continue;
        }
        EXPECT_NE(ps.find(c.wanted), std::string::npos) << ps;
        for (const std::string& other : {composite, plateBody("Cyan"), plateBody("Magenta"), plateBody("Yellow"),
                                         plateBody("Black")})
            if (other != c.wanted) {
                EXPECT_EQ(ps.find(other), std::string::npos) << ps;
            }
        EXPECT_EQ(ps.find("secret bytes"), std::string::npos);
        // The count given to the exact-length filter is the data's own.
        const size_t run = ps.find(" gEpsRun\n");
        ASSERT_NE(run, std::string::npos);
        const size_t number = ps.rfind(' ', run - 1) + 1;
        const size_t length = std::stoul(ps.substr(number, run - number));
        const size_t data = run + 9;
        const size_t endDocument = ps.find("\n%%EndDocument", data);
        ASSERT_NE(endDocument, std::string::npos);
        EXPECT_EQ(length, endDocument - data);
    }
}

// A pre-separated picture of the four process plates over a spot box: on the spot plate
// the picture prints nothing of its own, and the spot beneath it is knocked out where the
// picture paints, as in the composite, which shows the picture there and the spot through
// what the picture leaves clear.
TEST_F(PrintedItemsTest, APreSeparatedPictureKnocksOutASpotBeneathItOnTheSpotPlate) {
    const int16_t spot = spotColour("Spot Orange", {0, 0x8000, 0xFFFF, 0});
    ASSERT_GE(spot, 0);
    const std::string header =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 40\n%%DocumentProcessColors: Cyan Magenta Yellow Black\n";
    // ko paints its whole bounding box, clear only its left half; each plate file as its
    // composite.
    for (const auto& [stem, paint] : {std::pair<std::string, std::string>{"ko", "0 0 100 40 rectfill\n"},
                                      std::pair<std::string, std::string>{"clear", "0 0 50 40 rectfill\n"}}) {
        std::string text = header;
        for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"}) {
            const std::string file = stem + "." + name[0] + ".eps";
            text += std::string("%%PlateFile: (") + name + ") EPS Local " + file + "\n";
            std::ofstream(dir.pathOf(file), std::ios::binary) << header << "%%EndComments\n" << paint;
        }
        std::ofstream(dir.pathOf(stem + ".eps"), std::ios::binary) << text << "%%EndComments\n" << paint;
    }
    // Beside them a composite picture that paints only its left half, in the black it starts
    // in: that prints on the black plate only, knocking out the spot where it paints and
    // leaving it through the rest.
    std::ofstream(dir.pathOf("half.eps"), std::ios::binary)
        << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 40\n%%EndComments\n0 0 50 40 rectfill\n";
    const char* const files[] = {"ko.eps", "half.eps", "clear.eps"};
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t down = 200 * i;
        placeItem<PictureBoxItem>(page(), 1 + 2 * i, kRectangleShape, 60 + down, 96, 124 + down, 220, spot, kFixedOne, 0);
        auto* box =
            placeItem<PictureBoxItem>(page(), 2 + 2 * i, kRectangleShape, 72 + down, 108, 112 + down, 208, -1, kFixedOne, 0);
        FrameFields f = frameFieldsOf(box->geometry);
        f.frameColour = -1;
        putFrameFields(box->geometry, f);
        givePictureFile(box, pictureFiles, dir.pathOf(files[i]), kEpsfFileType);
    }
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    const std::string path = dir.pathOf("dcs knockout.ps");
    ASSERT_EQ(printSeparated(doc.record(), settings, path), 0);
    const std::string ps = readFile(path);
    ASSERT_EQ(platesOfFile(ps), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Spot Orange"}));
    EXPECT_EQ(countOf(ps, "\ngEpsPaper\n"), 2u) << "on the spot plate, for the two separated pictures";
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto ink = inkCoverage(path);
    ASSERT_EQ(ink.size(), 5u);
    const double area = 612.0 * 792.0, picture = 100.0 * 40.0, half = 50.0 * 40.0, spotBox = 124.0 * 64.0;
    // Each process plate prints the separated pictures' plate files and the composite's half
    // on black; the spot prints around the first, beside the painted half of the second and
    // of the third.
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(ink[i][3] * area, picture + half, 160.0) << "plate " << i;
    EXPECT_NEAR(ink[3][3] * area, picture + 2 * half, 160.0) << "black";
    EXPECT_NEAR(ink[4][3] * area, (spotBox - picture) + 2 * (spotBox - half), 200.0);
}

// With the placed pictures' data left out (picture output mode 2), a pre-separated picture
// over a spot box has no composite to paint in paper on the spot plate: the paper box covers
// its whole rectangle there, and nothing of the picture prints on any plate.
TEST_F(PrintedItemsTest, APictureWhoseDataIsLeftOutKnocksOutItsRectangleOnAPlateItHasNoInkFor) {
    const int16_t spot = spotColour("Spot Orange", {0, 0x8000, 0xFFFF, 0});
    ASSERT_GE(spot, 0);
    const std::string header =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 40\n%%DocumentProcessColors: Cyan Magenta Yellow Black\n";
    // The picture paints its left half only.
    std::string text = header;
    for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"}) {
        const std::string file = std::string("left.") + name[0] + ".eps";
        text += std::string("%%PlateFile: (") + name + ") EPS Local " + file + "\n";
        std::ofstream(dir.pathOf(file), std::ios::binary) << header << "%%EndComments\n0 0 50 40 rectfill\n";
    }
    std::ofstream(dir.pathOf("left.eps"), std::ios::binary) << text << "%%EndComments\n0 0 50 40 rectfill\n";
    placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 60, 96, 124, 220, spot, kFixedOne, 0);
    auto* box = placeItem<PictureBoxItem>(page(), 2, kRectangleShape, 72, 108, 112, 208, -1, kFixedOne, 0);
    FrameFields f = frameFieldsOf(box->geometry);
    f.frameColour = -1;
    putFrameFields(box->geometry, f);
    givePictureFile(box, pictureFiles, dir.pathOf("left.eps"), kEpsfFileType);
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    // A module (an OPI server's) asks for the pictures' data to be left out.
    uint16_t query = 0;
    ASSERT_EQ(registerHookHandler(kPictureModeQueryHook, [](void* block) {
        static_cast<PictureModeQueryBlock*>(block)->answer = 2;
        return int32_t(0);
    }, 1, 100, &query), 0);
    const std::string path = dir.pathOf("omitted knockout.ps");
    // The job's warnings (a description not named) go on, whatever an earlier test left.
    AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    const int32_t printed = printSeparated(doc.record(), settings, path);
    AlertSetResponder(nullptr);
    unregisterHookHandler(kPictureModeQueryHook, query);
    ASSERT_EQ(printed, 0);
    const std::string ps = readFile(path);
    ASSERT_EQ(platesOfFile(ps), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Spot Orange"}));
    EXPECT_EQ(ps.find("rectfill\n"), std::string::npos) << "no picture data";
    EXPECT_EQ(ps.find("\ngEpsPaper\n"), std::string::npos);
    const auto ink = inkCoverage(path);
    ASSERT_EQ(ink.size(), 5u);
    const double area = 612.0 * 792.0, picture = 100.0 * 40.0, spotBox = 124.0 * 64.0;
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(ink[i][3] * area, 0.0, 40.0) << "plate " << i;
    EXPECT_NEAR(ink[4][3] * area, spotBox - picture, 200.0) << "the spot around the picture's rectangle";
}

// A disk that fills fails printing to a file with the disk's error and leaves no file.
TEST_F(PrintedItemsTest, AFullDiskFailsPrintingToAFileAndLeavesNoFile) {
    placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 152, 308, kCyan, kFixedOne, kFixedOne);
    const std::string path = dir.pathOf("full.ps");
    expectFullDiskFailsWithoutFile([&] { return printDocumentToFile(doc.record().documentId, path); }, path);
}

// With the pictures' data left out, the OPI comments of an oval picture box give its size in
// the output's units: at 400 % a box 20,000 points wide is 80,000, too wide for the comment's
// 16.16 numbers, and the job stops with an error instead of writing the range's edge.
TEST_F(PrintedItemsTest, AnOpiCommentTooWideForItsNumbersStopsTheJob) {
    std::ofstream(dir.pathOf("wide.eps"), std::ios::binary)
        << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 40\n%%EndComments\n0 0 100 40 rectfill\n";
    constexpr uint16_t kOvalShape = 9;
    uint16_t query = 0;
    ASSERT_EQ(registerHookHandler(kPictureModeQueryHook, [](void* block) {
        static_cast<PictureModeQueryBlock*>(block)->answer = 2;
        return int32_t(0);
    }, 1, 100, &query), 0);
    // The job's warnings (a box past the page, a description not named) go on.
    AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    struct Case {
        int16_t right;
        bool fits;
    } const cases[] = {{8290, true}, {8300, false}, {20100, false}};
    int32_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        auto* box = placeItem<PictureBoxItem>(page(), ++id, kOvalShape, 72, 108, 152, c.right, -1, kFixedOne, 0);
        givePictureFile(box, pictureFiles, dir.pathOf("wide.eps"), kEpsfFileType);
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        settings.inverseScale = kFixedOne / 4;
        const std::string path = dir.pathOf("wide oval " + std::to_string(id) + ".ps");
        EXPECT_EQ(printWithSettings(doc.record(), settings, path, 0),
                  c.fits ? 0 : outputErrorResultCode(kOutputCancelledOrFailed, paramErr));
        const std::string ps = readFile(path);
        EXPECT_EQ(ps.find("32767.000"), std::string::npos) << "no size cut to the range";
        // The oval's size at 400 %: 8,182 by 80 points.
        EXPECT_EQ(ps.find(" 32728.000 320.000 \n") != std::string::npos, c.fits);
        EXPECT_EQ(std::filesystem::exists(path), c.fits) << "a stopped job leaves no file";
    }
    AlertSetResponder(nullptr);
    unregisterHookHandler(kPictureModeQueryHook, query);
}

// A Photoshop picture of four plate files prints its black plate's file on a plate it has
// no file for: that file's own image goes out as it is, never rewritten as the composite's
// CMYK image that the picture's comments describe.
TEST_F(PrintedItemsTest, AStandInBlackPlateKeepsItsOwnImage) {
    SpreadRecord& spread = page();
    const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Photoshop Version 7.0\n%%BoundingBox: 0 0 2 1\n";
    const std::string greyImage = "/picstr 2 string def\n"
                                  "/beginimage { 2 1 8 [2 0 0 -1 0 1] { currentfile picstr readhexstring pop } image } def\n"
                                  "beginimage\nFF80\n/done true def\n";
    std::string text = head + "%ImageData: 2 1 8 4 0 1 2 \"beginimage\"\n";
    for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"}) {
        const std::string file = std::string("shop.") + name[0] + ".eps";
        text += std::string("%%") + name + "Plate: " + file + "\n";
        std::ofstream(dir.pathOf(file), std::ios::binary) << head << "%%EndComments\n" << greyImage;
    }
    std::ofstream(dir.pathOf("shop.eps"), std::ios::binary)
        << text << "%%EndComments\n/beginimage { } def\nbeginimage\nFF00FF00 00FF00FF\n";
    int16_t gold = -1;
    colourListOf(colours)->addColourDefinition(modelColour("Gold", kCmykModel, {0, 0x4000, 0xC000, 0}), &gold);
    ASSERT_GE(gold, 0);
    // A box with a background, so that the picture prints on a plate its inks miss.
    auto* box = placeItem<PictureBoxItem>(spread, 1, kRectangleShape, 72, 108, 112, 208, 5, kFixedOne, 0);
    givePictureFile(box, pictureFiles, dir.pathOf("shop.eps"), kEpsfFileType);
    const int16_t savedPlate = currentPlate();
    PsStream stream;
    setCurrentPsStream(&stream);
    setCurrentPlate(gold);
    int16_t error;
    {
        LayoutView view(doc.record().documentId);
        LayoutView* viewPointer = &view;
        DrawingTargetScope target(kDrawPostScript);
        PostScriptRenderDevice device(&viewPointer);
        error = psEpsPicture(device, *box);
    }
    setCurrentPlate(savedPlate);
    setCurrentPsStream(nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_NE(stream.bytes.find("\nbeginimage\nFF80\n/done true def\n"), std::string::npos) << stream.bytes;
}

// The record of a plate: its colour matched by name whatever its case, or through its base
// colour (a multi-ink colour of one spot ink prints on that ink's plate); a four-plate
// picture made for its plates gives its black record to a plate it lacks.
TEST_F(PrintedItemsTest, APlateRecordIsTheRecordOfThePlatesColourOrOfItsBaseColour) {
    int16_t gold = -1, goldOnly = -1;
    colourListOf(colours)->addColourDefinition(modelColour("Gold", kCmykModel, {0, 0x4000, 0xC000, 0}), &gold);
    ASSERT_GE(gold, 0);
    MultiInkColour mix;
    mix.setName("Gold only");
    mix.setFlags(kColourFlagSpot);
    colourListOf(colours)->addColourDefinition(mix, &goldOnly);
    ASSERT_GE(goldOnly, 0);
    InkSourceRecord ink{};
    ink.colourId = goldOnly;
    ink.inkColourId = gold;
    const int32_t full = 0xFFFF;
    std::memcpy(ink.shareData, &full, 4);
    ASSERT_NE(addComponent(colours, &ink), 0);
    auto records = [](std::vector<const char*> names) {
        std::vector<EpsPlateFileRecord> out(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            std::snprintf(out[i].colourName, sizeof out[i].colourName, "%s", names[i]);
        return out;
    };
    const struct {
        std::vector<const char*> names;
        uint32_t flags;
        int16_t plate;
        int32_t wanted;
    } cases[] = {
        {{"Cyan", "Magenta", "Yellow", "Black"}, kEpsSinglePlates, 6, 1},
        {{"cyan", "MAGENTA", "Yellow", "black"}, kEpsSinglePlates, 1, 3},
        {{"Cyan", "Gold only"}, kEpsPlateFileComment, gold, 1},
        {{"Cyan", "Gold"}, kEpsPlateFileComment, gold, 1},
        {{"Cyan", "Magenta", "Yellow", "Black"}, kEpsSinglePlates, gold, -1},
        {{"Cyan", "Magenta", "Yellow", "Black"}, kEpsSinglePlates | kEpsPlateCreatorPlates, gold, 3},
        {{"Cyan", "Magenta", "Black"}, kEpsSinglePlates | kEpsPlateCreatorPlates, 7, -1},
        {{"Cyan", "Magenta", "Yellow", "Black"}, kEpsSinglePlates, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.plate) + " of " + std::to_string(c.names.size()));
        const std::vector<EpsPlateFileRecord> list = records(c.names);
        EXPECT_EQ(epsPlateRecordFor(c.flags, list.data(), list.size(), c.plate), c.wanted);
    }
}

// A plate-file picture's records classified for the plate being written: the plate's own
// record while a printing device writes, a colour the document lacks, spot records only
// (or not separable when spots print as process), and records of one colour in turn.
TEST_F(PrintedItemsTest, PlateFileRecordsAreClassifiedForThePlate) {
    int16_t gold = -1;
    colourListOf(colours)->addColourDefinition(modelColour("Gold", kCmykModel, {0, 0x4000, 0xC000, 0}), &gold);
    ASSERT_GE(gold, 0);
    auto records = [](std::vector<const char*> names) {
        std::vector<EpsPlateFileRecord> out(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            std::snprintf(out[i].colourName, sizeof out[i].colourName, "%s", names[i]);
            // Sections of the picture's own file: no plate file to find.
            out[i].start = 100 * (i + 1), out[i].end = 100 * (i + 1) + 50;
        }
        return out;
    };
    const struct {
        std::vector<const char*> names;
        int16_t plate, target;
        uint32_t options;
        int16_t kind;
        int32_t record;
    } cases[] = {
        {{"Cyan", "Magenta", "Yellow", "Black"}, 6, kDrawPostScript, 0, kEpsPlatesOwnRecord, 1},
        {{"Cyan", "Magenta", "Yellow", "Black"}, 6, kDrawForScreen, 0, kEpsPlatesProcess, -1},
        {{"Cyan", "Magenta", "Yellow", "Black"}, gold, kDrawPostScript, 0, kEpsPlatesProcess, -1},
        {{"Cyan", "Nowhere", "Gold"}, 5, kDrawPostScript, 0, kEpsPlatesUnknownColour, 1},
        {{"Cyan", "Gold"}, 6, kDrawPostScript, 0, kEpsPlatesSpots, -1},
        {{"Cyan", "Gold"}, 6, kDrawPostScript, 0x8000, kEpsPlatesUnseparable, 1},
        {{"Cyan", "Gold"}, gold, kDrawPostScript, 0, kEpsPlatesOwnRecord, 1},
        {{}, 5, kDrawPostScript, 0, kEpsPlatesProcess, -1},
    };
    const int16_t savedPlate = currentPlate();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.names.size() << " records on plate " << c.plate << " target " << c.target);
        const std::vector<EpsPlateFileRecord> list = records(c.names);
        DrawingTargetScope target(c.target);
        setCurrentPlate(c.plate);
        int16_t kind = -1;
        int32_t record = -2;
        classifyEpsPlates(list.data(), list.size(), &kind, kCmykModel, &record, c.options);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(record, c.record);
    }
    // Two records of the plate's colour are given in turn, and then the first again.
    {
        const std::vector<EpsPlateFileRecord> list = records({"Gold", "Cyan", "Gold"});
        DrawingTargetScope target(kDrawPostScript);
        setCurrentPlate(gold);
        for (int32_t want : {0, 2, 0}) {
            int16_t kind = -1;
            int32_t record = -2;
            classifyEpsPlates(list.data(), list.size(), &kind, kCmykModel, &record, 0);
            EXPECT_EQ(kind, kEpsPlatesOwnRecord);
            EXPECT_EQ(record, want);
        }
    }
    // A picture whose scan ended with flag 0x20 prints nothing on a plate it gives nothing;
    // without the flag its composite prints.
    {
        std::vector<EpsPlateFileRecord> list = records({"Cyan", "Nowhere"});
        DrawingTargetScope target(kDrawPostScript);
        setCurrentPlate(5);
        for (uint32_t ended : {0u, 0x20u}) {
            EpsPlateData data;
            data.start = 7, data.end = 9;
            bool own = true;
            EpsPlatePicture picture;
            picture.flags = kEpsPlateFileComment | ended;
            picture.records = list.data();
            picture.count = list.size();
            EXPECT_EQ(prepareEpsPlates("/nowhere/art.eps", picture, 0, kCmykModel, &own, &data), ended ? 2 : 0);
            EXPECT_FALSE(own);
            EXPECT_EQ(data.start, 7u);
            EXPECT_EQ(data.end, 9u);
        }
    }
    setCurrentPlate(savedPlate);
}

// The plate header's names: the picture's custom colours that print on plates of their own
// (not an ink of the process model, nor any when named inks print as process), and those of
// the current plate, in their string forms; names the document lacks and process colours are
// left out, and a last name without its end is read only within the list.
TEST_F(PrintedItemsTest, ThePlateHeaderNamesTheSpotsThatPrintOnPlatesOfTheirOwn) {
    int16_t gold = -1, rose = -1, ink = -1;
    colourListOf(colours)->addColourDefinition(modelColour("Gold", kCmykModel, {0, 0x4000, 0xC000, 0}), &gold);
    colourListOf(colours)->addColourDefinition(modelColour("Rose (new)", kCmykModel, {0, 0x8000, 0, 0}), &rose);
    colourListOf(colours)->addColourDefinition(modelColour("Ink", kCmykModel, {0x8000, 0, 0, 0}), &ink);
    ASSERT_GE(gold, 0);
    ASSERT_GE(rose, 0);
    ASSERT_GE(ink, 0);
    setColourProperty(colours, ink, 107, 1);
    static constexpr char kNames[] = "Gold\0Cyan\0Nowhere\0Ink\0Rose (new)";
    Handle names = HandleNewClear(int32_t(sizeof kNames - 1));
    std::memcpy(*names, kNames, sizeof kNames - 1);
    const std::string both = "[(Gold) (Rose \\(new\\))]";
    const struct {
        int16_t plate;
        uint32_t options;
        std::string spots, current;
    } cases[] = {
        {5, 0, both, "[]"},
        {gold, 0, both, "[(Gold)]"},
        {rose, 0, both, "[(Rose \\(new\\))]"},
        {ink, 0, both, "[]"},
        {gold, 0x8000, "[]", "[]"},
    };
    const int16_t savedPlate = currentPlate();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "plate " << c.plate << " options " << c.options);
        setCurrentPlate(c.plate);
        EpsPlateNames got;
        got.hexachrome = true;
        collectEpsPlateNames(names, kCmykModel, c.options, &got);
        EXPECT_EQ(got.spots, c.spots);
        EXPECT_EQ(got.current, c.current);
        EXPECT_FALSE(got.hexachrome);
    }
    // No names: empty lists.
    EpsPlateNames none;
    collectEpsPlateNames(Handle(), kCmykModel, 0, &none);
    EXPECT_EQ(none.spots, "[]");
    EXPECT_EQ(none.current, "[]");
    setCurrentPlate(savedPlate);
    HandleDispose(names);
}

// Plates of another kind than EPS taken from the picture's sections (output option 0x4):
// the plate prints the header the scan counted, never past the file's end; without the
// option the picture prints its composite.
TEST_F(PrintedItemsTest, PlatesOfAnotherKindPrintTheHeaderTheScanCounted) {
    std::vector<EpsPlateFileRecord> list(2);
    std::snprintf(list[0].colourName, sizeof list[0].colourName, "Cyan");
    std::snprintf(list[1].colourName, sizeof list[1].colourName, "Black");
    for (auto& r : list) r.start = 10, r.end = 20;
    const std::string bytes(300, ' ');
    const struct {
        uint32_t options, headerBytes;
        bool own;
        uint64_t end;
    } cases[] = {
        {0x4, 120, true, 140},
        {0x4, 0xFFFFFFFF, true, 300},
        {0, 120, false, 250},
    };
    const int16_t savedPlate = currentPlate();
    setCurrentPlate(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "options " << c.options << " header " << c.headerBytes);
        EpsPlateData data{epsMemorySource(bytes.data(), bytes.size()), 20, 250};
        EpsPlatePicture picture;
        picture.flags = kEpsPlateFileComment | kEpsOtherPlateKind;
        picture.records = list.data();
        picture.count = list.size();
        picture.headerBytes = c.headerBytes;
        bool own = !c.own;
        DrawingTargetScope target(kDrawForScreen);
        EXPECT_EQ(prepareEpsPlates("/nowhere/art.eps", picture, c.options, kCmykModel, &own, &data), 0);
        EXPECT_EQ(own, c.own);
        EXPECT_EQ(data.start, 20u);
        EXPECT_EQ(data.end, c.end);
    }
    setCurrentPlate(savedPlate);
}

// Plate file names are plain names in the picture's folder, of regular files only.
// A plate file past 4 GiB (sparse here) is read at 64-bit offsets, never at cut ones.
TEST(EpsPlateFiles, APlateFilePastFourGigabytesIsReadAtItsOffsets) {
    TempFolder dir;
    const uint64_t far = (uint64_t(5) << 30) + 3;
    {
        std::ofstream out(dir.pathOf("big.eps"), std::ios::binary);
        out << "head";
        out.seekp(std::streamoff(far));
        out << "plate";
    }
    std::unique_ptr<EpsByteSource> source = epsRegularFileSource(dir.pathOf("big.eps"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->size(), far + 5);
    char bytes[8] = {};
    EXPECT_EQ(source->read(far, bytes, sizeof bytes), 5);
    EXPECT_EQ(std::string(bytes, 5), "plate");
    EXPECT_EQ(source->read(far + 5, bytes, sizeof bytes), 0);
}

// A module answering hook 224 keeps the plate files in a folder of its own: they are found
// there, and a name that is not plain is still refused.
TEST(EpsPlateFiles, AModuleMayGiveThePlateFilesFolder) {
    TempFolder dir;
    std::filesystem::create_directory(dir.pathOf("plates"));
    std::ofstream(dir.pathOf("plates/plate.eps"), std::ios::binary) << "plate";
    std::ofstream(dir.pathOf("secret.eps"), std::ios::binary) << "secret";
    static std::string folder;
    static String given;
    folder = dir.pathOf("plates");
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPlateFileFolder, [](void* raw) {
        auto* block = static_cast<PlateFileFolderBlock*>(raw);
        given = String(folder);
        block->folder = given.ref();
        return int32_t(1);
    }, 1, 100, &handle), 0);
    EpsPlateFileRecord records[2]{};
    std::snprintf(records[0].fileName, sizeof records[0].fileName, "plate.eps");
    std::snprintf(records[1].fileName, sizeof records[1].fileName, "../secret.eps");
    EXPECT_EQ(resolveEpsPlateFiles(dir.pathOf("art.eps"), records, 2), -43);
    EXPECT_EQ(std::string(records[0].fileName), dir.pathOf("plates/plate.eps"));
    EXPECT_EQ(records[0].lookupError, 0);
    EXPECT_EQ(records[1].lookupError, -43);
    unregisterHookHandler(kHookPlateFileFolder, handle);
    stopHookBus();
    // Without the module the picture's own folder holds them.
    EXPECT_EQ(plateFileFolder(dir.path(), "plate.eps"), dir.path());
}

TEST(EpsPlateFiles, APlateFileIsAPlainNameOfARegularFileBesideThePicture) {
    TempFolder dir;
    std::ofstream(dir.pathOf("plate.eps"), std::ios::binary) << "plate";
    std::filesystem::create_directory(dir.pathOf("folder"));
    std::filesystem::create_symlink(dir.pathOf("plate.eps"), dir.pathOf("link.eps"));
    ASSERT_TRUE(makeFifo(dir.pathOf("pipe.eps")));
    const std::string tooLong(300, 'a');
    const struct {
        std::string name;
        int16_t error;
    } cases[] = {
        {"plate.eps", 0},   {"", -43},         {".", -43},         {"..", -43},
        {"../plate.eps", -43}, {"folder", -43}, {"link.eps", -43}, {"pipe.eps", -43},
        {"missing.eps", -43}, {dir.pathOf("plate.eps"), -43}, {"folder/../plate.eps", -43}, {tooLong, -43},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "unset";
        EXPECT_EQ(locatePlateFile(dir.path(), c.name.c_str(), &path), c.error);
        EXPECT_EQ(path, c.error == 0 ? dir.pathOf(c.name) : "unset");
    }
    // The records of plates in files of their own take the full path or their error.
    EpsPlateFileRecord records[2]{};
    std::snprintf(records[0].fileName, sizeof records[0].fileName, "plate.eps");
    std::snprintf(records[1].fileName, sizeof records[1].fileName, "../plate.eps");
    EXPECT_EQ(resolveEpsPlateFiles(dir.pathOf("art.eps"), records, 2), -43);
    EXPECT_EQ(std::string(records[0].fileName), dir.pathOf("plate.eps"));
    EXPECT_EQ(records[0].lookupError, 0);
    EXPECT_EQ(records[1].lookupError, -43);
    EpsPlateData data;
    ASSERT_EQ(selectEpsPlateData(records[0], nullptr, &data), 0);
    EXPECT_EQ(data.start, 0u);
    EXPECT_EQ(data.end, 5u);
    EXPECT_EQ(selectEpsPlateData(records[1], nullptr, &data), -43);
    // A plate file with a DOS EPS binary header gives only its PostScript section; a header
    // whose checksum fails or whose section runs past the file's end is a missing plate.
    {
        const std::string postScript = "%!PS-Adobe-3.0 EPSF-3.0\n(plate) pop\n";
        const struct {
            uint32_t length;
            uint16_t checksum;
            int16_t error;
        } dosCases[] = {{uint32_t(postScript.size()), 0xFFFF, 0},
                        {uint32_t(postScript.size()), 0x1234, -43},
                        {uint32_t(postScript.size()) + 100, 0xFFFF, -43}};
        for (const auto& c : dosCases) {
            DosEpsHeader dos;
            dos.tiffOffset = 0;
            ASSERT_TRUE(setDosEpsPostScriptLength(dos, c.length));
            dos.checksum = c.checksum;
            const auto bytes = dosEpsHeaderBytes(dos);
            std::ofstream(dir.pathOf("dos.eps"), std::ios::binary)
                << std::string(bytes.begin(), bytes.end()) << postScript << "TIFFPREVIEW";
            EpsPlateFileRecord dosRecord{};
            std::snprintf(dosRecord.fileName, sizeof dosRecord.fileName, "%s", dir.pathOf("dos.eps").c_str());
            EpsPlateData dosData;
            ASSERT_EQ(selectEpsPlateData(dosRecord, nullptr, &dosData), c.error) << c.length << " " << c.checksum;
            if (c.error != 0) continue;
            EXPECT_EQ(dosData.start, uint64_t(kDosEpsHeaderSize));
            EXPECT_EQ(dosData.end, uint64_t(kDosEpsHeaderSize) + postScript.size());
        }
    }
    // A section past the picture's end is refused.
    EpsPlateFileRecord section{};
    section.start = 2;
    section.end = 6;
    EXPECT_EQ(selectEpsPlateData(section, epsMemorySource("12345", 5), &data), -43);
    section.end = 5;
    ASSERT_EQ(selectEpsPlateData(section, epsMemorySource("12345", 5), &data), 0);
    EXPECT_EQ(data.end - data.start, 3u);
}

// A file that gives fewer bytes than its comments promised: what is missing goes as blanks,
// so that the filter that reads the exact count ends where the job's own PostScript starts.
TEST(EpsData, AShortReadIsFilledWithBlanksAndReported) {
    struct Failing : EpsByteSource {
        std::string bytes = std::string(70000, 'x');
        uint64_t size() const override { return 200000; }
        int64_t read(uint64_t offset, void* into, size_t length) override {
            if (offset >= bytes.size()) return -1;
            const size_t n = std::min<size_t>(length, bytes.size() - offset);
            std::memcpy(into, bytes.data() + offset, n);
            return int64_t(n);
        }
    } source;
    PsStream stream;
    setCurrentPsStream(&stream);
    outputErrorWord() = 0;
    EXPECT_EQ(copyEpsData(source, 10, 150000), -36);
    setCurrentPsStream(nullptr);
    ASSERT_EQ(stream.bytes.size(), 150000u);
    EXPECT_EQ(stream.bytes.find_first_not_of('x'), 69990u);
    EXPECT_EQ(stream.bytes.find_first_not_of(' ', 69990), std::string::npos);
    Failing whole;
    PsStream all;
    setCurrentPsStream(&all);
    EXPECT_EQ(copyEpsData(whole, 0, 70000), 0);
    setCurrentPsStream(nullptr);
    EXPECT_EQ(all.bytes, whole.bytes);
}

// The window of an image that an area sees: one pixel more on each side, from the first
// pixel when the area starts less than two in, never past the image.
TEST(ImageWindows, TheWindowReachesOnePixelPastWhatIsSeen) {
    const struct {
        const char* what;
        double pixel;
        int32_t count;
        double from, to;
        int32_t first, length;  // length 0: empty
    } cases[] = {
        {"less than two pixels in starts at 0", 1, 48, 1.9, 10, 0, 11},
        {"half a pixel in", 1, 48, 0.5, 10, 0, 11},
        {"two pixels in starts one before", 1, 48, 2, 10, 1, 10},
        {"a cut picture", 1, 48, 10.33, 43, 9, 35},
        {"never past the last pixel", 1, 48, 40, 100, 39, 9},
        {"the whole image and more", 1, 48, -10, 100, 0, 48},
        {"larger pixels", 2, 24, 5, 9, 1, 5},
        {"wholly before the image", 1, 48, -5, -1, 0, 0},
        {"wholly after it", 1, 48, 48, 60, 0, 0},
        {"an empty area", 1, 48, 10, 10, 0, 0},
        {"no pixels", 1, 0, 0, 10, 0, 0},
        {"the largest count", 0.001, INT32_MAX, 0, 1e12, 0, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageWindow across = imageWindowOf(c.pixel, 1, c.count, 1, {c.from, 0, c.to, 1});
        const ImageWindow down = imageWindowOf(1, c.pixel, 1, c.count, {0, c.from, 1, c.to});
        if (c.length == 0) {
            EXPECT_TRUE(across.empty());
            EXPECT_TRUE(down.empty());
            continue;
        }
        EXPECT_EQ(across.firstColumn, c.first);
        EXPECT_EQ(across.columns, c.length);
        EXPECT_EQ(down.firstRow, c.first);
        EXPECT_EQ(down.rows, c.length);
    }
}

// The procedures' bytes, written into a stream of the test's own.
class DrawProcsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentPsStream(&stream);
        outputErrorWord() = 0;
        drawProcState() = DrawProcState{};
        currentDrawPort() = DrawPort{};
        resetPageDrawState();
    }
    void TearDown() override {
        setCurrentPsStream(nullptr);
        drawProcState() = DrawProcState{};
        currentDrawPort() = DrawPort{};
    }
    std::string take() { return std::exchange(stream.bytes, std::string()); }
    static FixedRect rect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
        FixedRect r;
        r.top = top * kFixedOne, r.left = left * kFixedOne, r.bottom = bottom * kFixedOne, r.right = right * kFixedOne;
        return r;
    }
    ProgramResources resources;
    PsStream stream;
};

TEST_F(DrawProcsTest, GreyLevelsAreWrittenOnceAndFollowTheirArithmetic) {
    EXPECT_EQ(greyLevelOf(65023), 64);
    EXPECT_EQ(greyLevelOf(65022), 63);
    EXPECT_EQ(greyLevelOf(0), 0);
    EXPECT_EQ(greyLevelOf(65535), 64);
    currentDrawPort().dc.brushColour = {32768, 32768, 32768};
    psRectProc(kVerbPaint, rect(10, 20, 30, 40));
    EXPECT_EQ(take(), "32 gLevel\n10.000 20.000 30.000 40.000 1 gBox\n");
    // The same level again: only the shape.
    psOvalProc(kVerbPaint, rect(10, 20, 30, 40));
    EXPECT_EQ(take(), "10.000 20.000 30.000 40.000 1 gOval\n");
    // Erase paints the background colour.
    psRectProc(kVerbErase, rect(0, 0, 1, 1));
    EXPECT_EQ(take(), "64 gLevel\n0 0 1.000 1.000 1 gBox\n");
}

TEST_F(DrawProcsTest, FramesSetThePenAndAreInsetByHalfOfIt) {
    currentDrawPort().dc.penWidth = 4 * kFixedOne;
    psRectProc(kVerbFrame, rect(10, 20, 30, 40));
    // Black is the page's colour at its start: no level is written.
    EXPECT_EQ(take(), "4.000 4.000 gPen\n12.000 22.000 28.000 38.000 0 gBox\n");
    // A pen of width 0 writes 0.125 point.
    currentDrawPort().dc.penWidth = 0;
    psRectProc(kVerbFrame, rect(10, 20, 30, 40));
    EXPECT_EQ(take(), ".125 .125 gPen\n10.000 20.000 30.000 40.000 0 gBox\n");
    // Without a pen nothing is drawn, and the port is as it was.
    currentDrawPort().dc.hasPen = false;
    psRectProc(kVerbFrame, rect(10, 20, 30, 40));
    EXPECT_EQ(take(), "");
    EXPECT_EQ(drawProcState().drawProcNesting, 0);
}

TEST_F(DrawProcsTest, LinesMoveThePenAndALineToItselfWritesNothing) {
    DrawPort& port = currentDrawPort();
    port.penPosition.v = 5 * kFixedOne, port.penPosition.h = 6 * kFixedOne;
    FixedPoint to;
    to.v = 5 * kFixedOne, to.h = 6 * kFixedOne;
    psLineProc(to);
    EXPECT_EQ(take(), "");
    to.v = 50 * kFixedOne;
    psLineProc(to);
    EXPECT_EQ(take(), "gsave newpath\n6.000 50.000 6.000 5.000 gLine grestore\n");
    EXPECT_EQ(port.penPosition.v, 50 * kFixedOne);
}

TEST_F(DrawProcsTest, PatternsWriteTheBackgroundsLuminanceFirst) {
    DrawPort& port = currentDrawPort();
    port.dc.patternBrush = true;
    const uint8_t pattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x5F};
    std::memcpy(port.dc.brushPattern, pattern, 8);
    psRectProc(kVerbPaint, rect(0, 0, 8, 8));
    // Black on white: the background's 255, then the foreground's 0.
    EXPECT_EQ(take(), "gPatternOn\ngGreyPattern 255 0 <AA55AA55AA55AA5F> gPatternDone\n0 0 8.000 8.000 1 gBox\n");
}

TEST_F(DrawProcsTest, ColourOutputWritesRgbOrCmykAndGreyForEqualComponents) {
    DrawProcState& s = drawProcState();
    DrawPort& port = currentDrawPort();
    struct Case {
        uint32_t options;
        PortColour colour;
        const char* expected;
    };
    const Case cases[] = {
        {0x1 | 1u << 13, {65535, 0, 32768}, "1.000 0 .500 gRgb\n"},
        {0x1 | 1u << 14, {16384, 16384, 16384}, ".250 gGrey\n"},
        {0x1 | 1u << 12, {0, 0, 0}, "0 0 0 1.000 gCmyk\n"},
        // Colour output without a model bit writes no colour.
        {0x1, {65535, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        resetPageDrawState();
        s.outputOptions = c.options;
        s.lastForeground = {1, 2, 3};
        port.dc.brushColour = c.colour;
        psRectProc(kVerbPaint, rect(0, 0, 1, 1));
        EXPECT_EQ(take(), std::string(c.expected) + "0 0 1.000 1.000 1 gBox\n") << c.options;
    }
    // The same colour again is not written again.
    psRectProc(kVerbPaint, rect(0, 0, 1, 1));
    EXPECT_EQ(take(), "0 0 1.000 1.000 1 gBox\n");
}

TEST_F(DrawProcsTest, TheInkScanWritesNothingAndRecordsColourUse) {
    DrawProcState& s = drawProcState();
    s.inkScanActive = 1;
    s.outputOptions = 1 | 1u << 13;
    DrawPort& port = currentDrawPort();
    port.dc.patternBrush = true;
    port.dc.brushPattern[0] = 0x0F;
    psRectProc(kVerbPaint, rect(0, 0, 8, 8));
    EXPECT_EQ(take(), "");
    EXPECT_EQ(s.inkUsage, kInkUsesGrey) << "a pattern in two greys";
    port.dc.patternBrush = false;
    port.dc.brushColour = {65535, 0, 0};
    psPolyProc(kVerbPaint, {FixedPoint{}, FixedPoint{}});
    EXPECT_EQ(take(), "");
    EXPECT_EQ(s.inkUsage, kInkUsesGrey | kInkUsesColour);
    // Suppressed drawing records nothing either.
    s.inkUsage = 0;
    s.portDrawingSuppressed = 1;
    psRectProc(kVerbPaint, rect(0, 0, 8, 8));
    EXPECT_EQ(s.inkUsage, 0);
}

TEST_F(DrawProcsTest, PolygonsOfSeveralPartsAndWindingFills) {
    DrawPort& port = currentDrawPort();
    FixedPoint a{}, b{};
    b.h = kFixedOne;
    psPolyProc(int16_t(kVerbPaint | kPolyMoreFollow), {a, b});
    psPolyProc(int16_t(kVerbPaint | kPolyContinued), {b, a});
    EXPECT_EQ(take(), "newpath\n0 0 gPolyFirst\n1.000 0 gPolyNext\n1.000 0 gPolyFirst\n0 0 gPolyNext\n1 gPoly\n");
    port.dc.polygonFillMode = 2;
    psPolyProc(kVerbPaint, {a, b});
    EXPECT_EQ(take(), "newpath\n0 0 gPolyFirst\n1.000 0 gPolyNext\ngWinding grestore gWindingFill\n");
    // Under an item's clip the parts are one path: the clip closes after the last part.
    port.dc.polygonFillMode = 1;
    port.dc.hasClip = true;
    port.dc.clip = rect(0, 0, 20, 20);
    drawProcState().itemBeingDrawn = reinterpret_cast<ItemObject*>(&port);
    psPolyProc(int16_t(kVerbPaint | kPolyMoreFollow), {a, b});
    psPolyProc(int16_t(kVerbPaint | kPolyContinued | kPolyMoreFollow), {b, a});
    psPolyProc(int16_t(kVerbPaint | kPolyContinued), {a, b});
    EXPECT_EQ(take(), "0 0 20.000 20.000 gItemClip\nnewpath\n0 0 gPolyFirst\n1.000 0 gPolyNext\n"
                      "1.000 0 gPolyFirst\n0 0 gPolyNext\n0 0 gPolyFirst\n1.000 0 gPolyNext\n1 gPoly\ngrestore\n");
}

// A frame's width written under an item's clip goes with the clip's graphics state: the
// next frame of that width under the clip writes it again.
TEST_F(DrawProcsTest, AFramesWidthUnderAnItemsClipIsWrittenForEachFrame) {
    PictureBoxItem box;
    box.shapeCode = 5;
    box.outline[2] = 50 * kFixedOne, box.outline[3] = 100 * kFixedOne;
    DrawPort& port = currentDrawPort();
    port.dc.hasClip = true;
    port.dc.clip = rect(0, 0, 20, 20);
    drawProcState().itemBeingDrawn = &box;
    const auto frame = [&] { psPaintedPiece([&] { psItemOutline(CanvasMatrix{}, kOutlineFrameStroke, &box, 0, 2 * kFixedOne); }); };
    frame();
    take();
    frame();
    const std::string second = take();
    EXPECT_NE(second.find("gItemClip\n2.000 setlinewidth\n1.000 1.000 99.000 49.000 gOutRect stroke\ngrestore\n"),
              std::string::npos)
        << second;
    // Outside the clip the width written there stays current.
    port.dc.hasClip = false;
    frame();
    take();
    frame();
    EXPECT_EQ(take().find("setlinewidth"), std::string::npos);
    drawProcState().itemBeingDrawn = nullptr;
}

// A pen written before a frame's width is written again after it.
TEST_F(DrawProcsTest, APenIsWrittenAgainAfterAFramesWidth) {
    PictureBoxItem box;
    box.shapeCode = 5;
    box.outline[2] = 50 * kFixedOne, box.outline[3] = 100 * kFixedOne;
    DrawPort& port = currentDrawPort();
    port.penSize[0] = port.penSize[1] = 6 * kFixedOne;
    psRectProc(kVerbFrame, rect(10, 10, 50, 60));
    psPaintedPiece([&] { psItemOutline(CanvasMatrix{}, kOutlineFrameStroke, &box, 0, 2 * kFixedOne); });
    take();
    psRectProc(kVerbFrame, rect(10, 10, 50, 60));
    const std::string again = take();
    EXPECT_NE(again.find(" gPen\n"), std::string::npos) << again;
}

TEST_F(DrawProcsTest, EveryProcedureRunsInGhostscript) {
    for (int16_t piece : {1010, 1001, 1011, 1012, 1013, 1014, 1015, 1016, 1018}) psWritePrologPiece(int16_t(-piece));
    psWriteLine("GalleyDict begin");
    DrawProcState& s = drawProcState();
    DrawPort& port = currentDrawPort();
    const uint8_t pattern[8] = {0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F};
    FixedPoint a{}, b{}, c{};
    b.h = 40 * kFixedOne, c.v = 40 * kFixedOne;
    // Grey, RGB and CMYK output; each verb; patterns in grey and in colour; a clip.
    for (uint32_t options : {0u, 1u | 1u << 13, 1u | 1u << 12}) {
        s.outputOptions = options;
        resetPageDrawState();
        port.dc.brushColour = {65535, 0, 0};
        port.dc.penColour = {0, 0, 65535};
        port.dc.penWidth = 0;
        for (int16_t verb : {kVerbFrame, kVerbPaint, kVerbErase, kVerbInvert, kVerbFill}) {
            psRectProc(verb, rect(10, 10, 50, 60));
            psOvalProc(verb, rect(10, 10, 50, 60));
            psRoundRectProc(verb, rect(10, 10, 50, 60), 8 * kFixedOne, 6 * kFixedOne);
            psArcProc(verb, rect(10, 10, 50, 60), 45, 90);
            psPolyProc(verb, {a, b, c, a});
        }
        psOvalProc(kVerbPaint, rect(10, 10, 10, 60));  // no height
        port.dc.patternBrush = true;
        std::memcpy(port.dc.brushPattern, pattern, 8);
        psRectProc(kVerbPaint, rect(0, 0, 8, 8));
        s.pictureContentDrawing = 0;
        port.dc.patternBrush = false;
        port.penPattern[0] = 0x81;
        port.foreground = {65535, 0, 0};
        psWritePenAndPattern(kVerbFill, nullptr);
        port.penPattern[0] = 0xFF;
        s.itemBeingDrawn = reinterpret_cast<ItemObject*>(&port);
        port.dc.hasClip = true;
        port.dc.clip = rect(0, 0, 20, 20);
        port.dc.polygonFillMode = 2;
        psPolyProc(kVerbPaint, {a, b, c, a});
        port.dc.hasClip = false;
        port.dc.polygonFillMode = 1;
        s.itemBeingDrawn = nullptr;
        psLineProc(b);
    }
    // Every procedure takes its operands: nothing is left on the stack.
    psWriteLine("count 0 ne { (operands left) print count == } if");
    psWriteLine("end showpage");
    const std::string ps = take();
    const GhostscriptRun run = runGhostscript(ps);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out + run.err, "");
}


// A JVIC image of 4 x 2 blocks of block x block pixels at 72 per inch, CMYK with alpha and
// one spot channel (the table's "Gold"), each pixel its four inks, its alpha and its spot:
// cyan, magenta, black and bare paper (alpha 0) above; the spot alone, cyan with the spot,
// yellow and half black below. The image component's source and image over it.
struct JvicTestImage {
    std::unique_ptr<JvicImageSource> source;
    std::unique_ptr<JvicImage> image;
};
JvicTestImage cmykSpotImage(int16_t spot, int32_t block = 1) {
    const uint8_t blocks[8][6] = {{255, 0, 0, 0, 255, 0}, {0, 255, 0, 0, 255, 0},   {0, 0, 0, 255, 255, 0},
                                  {0, 0, 0, 0, 0, 0},     {0, 0, 0, 0, 255, 255},   {255, 0, 0, 0, 255, 255},
                                  {0, 0, 255, 0, 255, 0}, {0, 0, 0, 128, 255, 0}};
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < 2 * block; ++y)
        for (int32_t x = 0; x < 4 * block; ++x) {
            const uint8_t* p = blocks[(y / block) * 4 + x / block];
            pixels.insert(pixels.end(), p, p + 6);
        }
    JvicTestImage made;
    made.source = JvicImageSource::overBuffer(std::move(pixels));
    if (made.source)
        made.image = JvicImage::overSamples(*made.source, {4, 1, true, kCmykModel}, {spot}, 4 * block, 2 * block,
                                            72 << 16, 72 << 16);
    return made;
}

// The hexadecimal rows of the page's one image (its data between %%BeginData and %%EndData).
std::string imageRows(const std::string& ps) {
    const size_t begin = ps.find("%%BeginData:");
    if (begin == std::string::npos) return {};
    const size_t first = ps.find('\n', ps.find('\n', begin) + 1) + 1;
    const size_t end = ps.find("%%EndData", first);
    return end == std::string::npos ? std::string() : ps.substr(first, end - first);
}

std::string hexOf(const std::vector<uint8_t>& bytes) {
    std::string out;
    char two[3];
    for (const uint8_t b : bytes) std::snprintf(two, sizeof two, "%02X", b), out += two;
    return out;
}

class PrintedJvicPictures : public PrintedItemsTest {
protected:
    void SetUp() override {
        PrintedItemsTest::SetUp();
        colourListOf(colours)->addColourDefinition(modelColour("Gold", kCmykModel, {0, 0x4000, 0xC000, 0}), &gold);
        ASSERT_GE(gold, 0);
        ColorRef rgb = 0;
        ASSERT_TRUE(convertColourForDrawing(nullptr, gold, kFixedOne, &rgb));
        goldRgb = {uint8_t(ColorRefRed(rgb)), uint8_t(ColorRefGreen(rgb)), uint8_t(ColorRefBlue(rgb))};
    }
    // A box at (72, 108) whose picture (its data, 0x00RRGGBB by row, of the bits given) is
    // of the JVIC type: its file linked, the picture at its own size.
    PictureBoxItem* jvicBox(int32_t id, int32_t width, int32_t height, int16_t bits,
                            const std::function<uint32_t(int32_t, int32_t)>& colour) {
        auto* box = placeItem<PictureBoxItem>(page(), id, kRectangleShape, 72, 108, 112, 180, -1, kFixedOne, kFixedOne);
        PictureContent* content = pasteBitmap(box, bitmapOf(width, height, bits, 2835, colour));
        if (!content) return nullptr;
        content->offsetAcross = content->offsetDown = 4 * kFixedOne;
        const std::string path = dir.pathOf("picture" + std::to_string(id) + ".jvic");
        std::ofstream(path, std::ios::binary).put('\0');
        linkPictureFile(content, path, kJvicFileType);
        return box;
    }
    // The PostScript that draw writes on a plate (kCompositePlate: none) with the job's output
    // words and picture mode, run by Ghostscript to a clean end.
    std::string printedOn(int16_t plate, uint32_t outputOptions, uint32_t printFlags, uint32_t mode,
                          const std::function<void(PostScriptRenderDevice&)>& draw) {
        PrintSettings settings{};
        settings.outputFlags = mode << 22;
        TestOutputSetup setup(&settings);
        PsStream stream;
        setCurrentPsStream(&stream);
        const int16_t savedPlate = currentPlate();
        setCurrentPlate(plate);
        psColourState().outputOptions = drawProcState().outputOptions = outputOptions;
        psColourState().printFlags = drawProcState().printFlags = printFlags;
        writeInProlog(draw);
        setCurrentPlate(savedPlate);
        psColourState() = PsColourState{};
        drawProcState() = DrawProcState{};
        setCurrentPsStream(nullptr);
        const GhostscriptRun run = runGhostscript(stream.bytes);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out + run.err, "");
        return stream.bytes;
    }
    // The box's content as the dispatcher prints it.
    std::string printedOn(PictureBoxItem& box, int16_t plate, uint32_t outputOptions, uint32_t printFlags,
                          uint32_t mode = 1) {
        return printedOn(plate, outputOptions, printFlags, mode,
                         [&](PostScriptRenderDevice& device) { EXPECT_TRUE(psPictureContent(device, box)); });
    }
    // The box printed by the JVIC writer from an image that the test's component gives.
    std::string printedWith(PictureBoxItem& box, JvicTestImage made, int16_t plate, uint32_t outputOptions,
                            uint32_t printFlags) {
        return printedOn(plate, outputOptions, printFlags, 1, [&](PostScriptRenderDevice& device) {
            JvicPictureWriter writer(box, false, nullptr, currentPlate());
            ASSERT_EQ(writer.open(std::move(made.source), std::move(made.image)), 0);
            EXPECT_EQ(writer.writeOpened(device), 0);
        });
    }
    int16_t gold = -1;
    std::array<uint8_t, 3> goldRgb{};
};

// A JVIC picture prints its own data (the document's): as RGB samples in an RGB job, as the
// plate's ink of its colours on a process plate, its greys on the black plate alone; data
// that is no bitmap leaves the writer with nothing to print.
TEST_F(PrintedJvicPictures, APicturePrintsItsOwnData) {
    PictureBoxItem* colour = jvicBox(1, 2, 1, 24, [](int32_t x, int32_t) { return x ? 0x0000FFu : 0xFF0000u; });
    ASSERT_TRUE(colour);
    const uint32_t colourRgb = 1 | 1u << 13;
    const std::string composite = printedOn(*colour, kCompositePlate, colourRgb, 0);
    EXPECT_EQ(countOf(composite, "%%BeginData:"), 1u);
    EXPECT_EQ(imageRows(composite), "FF00000000FF\n");
    // Red has no cyan (white on the plate), blue all of it.
    EXPECT_EQ(imageRows(printedOn(*colour, kCyan, 1, 2)), "FF00\n");
    PictureBoxItem* grey = jvicBox(2, 2, 1, 8, [](int32_t x, int32_t) { return x ? 0xCCCCCCu : 0x333333u; });
    ASSERT_TRUE(grey);
    EXPECT_EQ(imageRows(printedOn(*grey, 1, 1, 2)), "33CC\n");
    EXPECT_EQ(imageRows(printedOn(*grey, kCyan, 1, 2)), "");
    JvicPictureWriter writer(*grey, false, nullptr, kCompositePlate);
    auto* content = dynamic_cast<PictureContent*>(grey->content());
    ASSERT_TRUE(content);
    HandleDisposeClear(&content->data);
    EXPECT_EQ(writer.open(), 12);
    EXPECT_EQ(writer.open(nullptr, nullptr), 12);
}

// In composite output a JVIC picture's data prints the same samples as the same data of a
// picture of no file type, in an RGB job and in a CMYK job; and Ghostscript reads them.
TEST_F(PrintedJvicPictures, ItsDataPrintsAsAnyBitmapsDoes) {
    const uint32_t blocks[8] = {0x00FFFF, 0xFF00FF, 0x000000, 0xFFFFFF, 0xFFC040, 0x00C0FF, 0xFFFF00, 0x7F7F7F};
    const auto colour = [&](int32_t x, int32_t y) { return blocks[y / 2 * 4 + x / 2]; };
    PictureBoxItem* jvic = jvicBox(1, 8, 4, 24, colour);
    auto* plain = placeItem<PictureBoxItem>(page(), 2, kRectangleShape, 72, 108, 112, 180, -1, kFixedOne, kFixedOne);
    PictureContent* content = pasteBitmap(plain, bitmapOf(8, 4, 24, 2835, colour));
    ASSERT_TRUE(jvic && content);
    content->offsetAcross = content->offsetDown = 4 * kFixedOne;
    for (const uint32_t options : {1 | 1u << 13, 1 | 1u << 12}) {
        SCOPED_TRACE(options);
        const std::string rows = imageRows(printedOn(*jvic, kCompositePlate, options, 0));
        // CMYK rows go as four planes, a line each.
        EXPECT_EQ(rows.size(), options & (1u << 12) ? 4u * 4 * (8 * 2 + 1) : 4u * (8 * 3 * 2 + 1));
        EXPECT_EQ(rows, imageRows(printedOn(*plain, kCompositePlate, options, 0)));
    }
}

// In composite output the image's colour channels print: the alpha channel dropped and the
// spot channel merged into the inks as its colour (by complement of its screen colour).
TEST_F(PrintedJvicPictures, CompositeOutputMergesTheSpotChannelAndDropsTheAlpha) {
    PictureBoxItem* box = jvicBox(1, 4, 2, 24, [](int32_t, int32_t) { return 0xFFFFFFu; });
    ASSERT_TRUE(box);
    const std::string ps = printedWith(*box, cmykSpotImage(gold), kCompositePlate, 1 | 1u << 12, 0);
    const uint8_t most = std::max({goldRgb[0], goldRgb[1], goldRgb[2]});
    const std::vector<uint8_t> goldInks = {uint8_t(most - goldRgb[0]), uint8_t(most - goldRgb[1]),
                                           uint8_t(most - goldRgb[2]), uint8_t(255 - most)};
    // Each row as its four planes: cyan, magenta, yellow and black of the four pixels.
    const std::string rows = imageRows(ps);
    EXPECT_EQ(rows.substr(0, 36), "FF000000\n00FF0000\n00000000\n0000FF00\n") << ps;
    const char* const lastTwo[4] = {"0000", "0000", "FF00", "0080"};
    for (size_t ink = 0; ink < 4; ++ink) {
        const std::string plane = rows.substr(36 + 9 * ink, 9);
        EXPECT_EQ(plane.substr(0, 2), hexOf({goldInks[ink]})) << ink << ps;
        EXPECT_EQ(plane.substr(4), std::string(lastTwo[ink]) + "\n") << ink << ps;
    }
}

// On separated plates each plate prints its own channel, inverted as the plate's grey: the
// process plates their inks, the spot's plate its spot channel, a plate the picture has no
// channel for nothing; with named inks printed as process the spot goes into the inks and
// has no plate of its own.
TEST_F(PrintedJvicPictures, EachPlatePrintsItsOwnChannel) {
    PictureBoxItem* box = jvicBox(1, 4, 2, 24, [](int32_t, int32_t) { return 0xFFFFFFu; });
    ASSERT_TRUE(box);
    // Gold's inks by complement of its colour: cyan max - red, magenta max - green.
    const uint8_t most = std::max({goldRgb[0], goldRgb[1], goldRgb[2]});
    const uint8_t goldMagenta = uint8_t(most - goldRgb[1]);
    struct Case {
        int16_t plate;
        uint32_t flags;
        std::string rows;  // empty: no image
    };
    const uint32_t separations = 2, asProcess = 0x8000 | 2;
    // The table's ink colour of the four-plate model's yellow stands for the yellow plate.
    const int16_t yellowInk = colourOfLibraryByIndex(colours, kCmykModel, 2, 1);
    ASSERT_GE(yellowInk, 0);
    ASSERT_NE(yellowInk, 7);
    const Case cases[] = {
        {kCyan, separations, "00FFFFFF\nFF00FFFF\n"},
        {yellowInk, separations, "FFFFFFFF\nFFFF00FF\n"},
        {kMagenta, separations, "FF00FFFF\nFFFFFFFF\n"},
        {7, separations, "FFFFFFFF\nFFFF00FF\n"},
        {1, separations, "FFFF00FF\nFFFFFF7F\n"},
        {gold, separations, "FFFFFFFF\n0000FFFF\n"},
        {40, separations, ""},
        {gold, asProcess, ""},
        {kMagenta, asProcess, "FF00FFFF\n" + hexOf({uint8_t(255 - goldMagenta), uint8_t(255 - goldMagenta), 255, 255}) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("plate " + std::to_string(c.plate) + " flags " + std::to_string(c.flags));
        const std::string ps = printedWith(*box, cmykSpotImage(gold), c.plate, 1, c.flags);
        EXPECT_EQ(imageRows(ps), c.rows) << ps;
    }
}

// Picture mode 2 prints a picture that is not line art from its screen preview in composite
// output, as RGB samples whatever its kind and the job's model (colour or not), the preview's blue-green-red
// pixels turned back to red, green and blue; line art, mode 1 and separated plates print the
// picture's own data as before (a grey picture its levels on the black plate alone).
TEST_F(PrintedJvicPictures, ModeTwoPrintsThePreviewInCompositeOutput) {
    auto* colour = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 112, 180, -1, kFixedOne, kFixedOne);
    PictureContent* rgb = pasteBitmap(colour, bitmapOf(2, 1, 24, 2835, [](int32_t x, int32_t) {
                                          return x ? 0x0000FFu : 0xFF0000u;
                                      }));
    auto* grey = placeItem<PictureBoxItem>(page(), 2, kRectangleShape, 72, 208, 112, 280, -1, kFixedOne, kFixedOne);
    PictureContent* levels = pasteBitmap(grey, bitmapOf(2, 1, 8, 2835, [](int32_t x, int32_t) {
                                             return x ? 0xCCCCCCu : 0x333333u;
                                         }));
    ASSERT_TRUE(rgb && levels);
    ASSERT_EQ(levels->colourKind, kPictureColourGrey);
    for (PictureContent* content : {rgb, levels}) content->offsetAcross = content->offsetDown = 4 * kFixedOne;
    const uint32_t colourRgb = 1 | 1u << 13;
    EXPECT_EQ(imageRows(printedOn(*colour, kCompositePlate, colourRgb, 0, 2)), "FF00000000FF\n");
    EXPECT_EQ(imageRows(printedOn(*grey, kCompositePlate, colourRgb, 0, 2)), "333333CCCCCC\n");
    EXPECT_EQ(imageRows(printedOn(*colour, kCompositePlate, 0, 0, 2)), "FF00000000FF\n") << "a job without colour";
    // A CMYK job prints the preview's RGB in mode 2, the picture's data as CMYK in mode 1.
    const uint32_t colourCmyk = 1 | 1u << 12;
    EXPECT_EQ(imageRows(printedOn(*colour, kCompositePlate, colourCmyk, 0, 2)), "FF00000000FF\n");
    EXPECT_EQ(imageRows(printedOn(*colour, kCompositePlate, colourCmyk, 0, 1)).size(), 20u) << "two CMYK pixels, as four planes";
    EXPECT_EQ(imageRows(printedOn(*grey, 1, 1, 2, 2)), "33CC\n") << "the black plate prints the picture's data";
    EXPECT_EQ(imageRows(printedOn(*grey, kCyan, 1, 2, 2)), "FFFF\n") << "a grey picture has no cyan ink";
    // Line art keeps its mask in mode 2.
    auto* one = placeItem<PictureBoxItem>(page(), 3, kRectangleShape, 200, 108, 240, 180, -1, kFixedOne, kFixedOne);
    PictureContent* lineArt = pasteBitmap(one, bitmapOf(9, 1, 1, 2835, [](int32_t x, int32_t) { return x % 2 ? 0xFFFFFFu : 0u; }));
    ASSERT_TRUE(lineArt);
    lineArt->offsetAcross = lineArt->offsetDown = 4 * kFixedOne;
    EXPECT_NE(printedOn(*one, kCompositePlate, colourRgb, 0, 2).find("gImgMask"), std::string::npos);
}

}  // namespace

// A page turned across the paper (landscape) prints turned a quarter onto it, its top at the
// paper's left edge: the box at the page's (72, 72) to (288, 216) lies at (72, 504) to
// (216, 720) of the paper; a mirrored page prints mirrored about the paper's centre. The
// printer drawn on shows the same, at 72 and at 144 dpi.
TEST_F(PrintedItemsTest, ATurnedPagePrintsTurnedOntoThePaperOnBothPrinters) {
    placeSampleItems();
    struct Case {
        const char* name;
        bool upright;
        int32_t dpi;
        uint32_t flip = 0;
    };
    for (const Case& c : {Case{"turned", false, 72}, Case{"upright at 144 dpi", true, 144},
                          Case{"flipped", true, 72, kPrintFlipX}, Case{"turned and flipped", false, 72, kPrintFlipX}}) {
        setPrintJobChoices(1, c.flip);
        SCOPED_TRACE(c.name);
        PrintSettings settings{};
        settings.outputFlags = c.upright ? kOutputPortrait : 0;
        if (doc.record().outputSettings) HandleDispose(doc.record().outputSettings);
        doc.record().outputSettings = HandleNewClear(int32_t(sizeof settings));
        std::memcpy(*doc.record().outputSettings, &settings, sizeof settings);
        const std::string path = dir.pathOf("turned.ps");
        ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        const Pixels printed = renderWithGhostscript(path, c.dpi);
        ASSERT_EQ(printed.width, 612 * c.dpi / 72);
        const auto greyAt = [&](int32_t x, int32_t y) {
            return greyOf(printed.rgb[size_t(y * c.dpi / 72) * size_t(printed.width) + size_t(x * c.dpi / 72)]);
        };
        if (!c.upright && !c.flip) {
            EXPECT_EQ(greyAt(144, 600), 153) << "the 40 % box, turned";
            for (auto [x, y] : {std::pair{144, 150}, {100, 500}, {100, 730}, {60, 600}, {230, 600}})
                EXPECT_EQ(greyAt(x, y), 255) << x << "," << y;
        }
        if (c.flip && c.upright) {
            EXPECT_EQ(greyAt(432, 144), 153) << "the 40 % box, mirrored across the paper";
        }
        RecordingPrintDevice printer;
        printer.postScript = false;
        printer.dotsPerInch = c.dpi;
        setPrintTargetDevice(&printer);
        ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
        setPrintTargetDevice(nullptr);
        setPrintJobChoices(1, 0);
        ASSERT_EQ(printer.pagePngs.size(), 1u);
        Raster drawn(1, 1, 32);
        ASSERT_EQ(RasterDecodePng(printer.pagePngs[0].data(), printer.pagePngs[0].size(), &drawn), noErr);
        ASSERT_EQ(drawn.width(), printed.width);
        ASSERT_EQ(drawn.height(), printed.height);
        // Only part-covered edge pixels shade apart: an item half a point out is ten times as many.
        int64_t apart = 0;
        for (int32_t y = 0; y < printed.height; ++y)
            for (int32_t x = 0; x < printed.width; ++x)
                apart += std::abs(greyOf(printed.rgb[size_t(y) * size_t(printed.width) + size_t(x)]) -
                                  greyOf(drawn.rgb(x, y))) > 64;
        EXPECT_LT(double(apart) / double(printed.width * printed.height), 0.0035) << apart;
    }
}

namespace {

// The OPI comments of the n-th picture in a job: each comment's keyword (with its colon)
// to the rest of its line; the clip-path comment under its own keyword.
std::map<std::string, std::string> opiComments(const std::string& text, size_t n = 0) {
    std::map<std::string, std::string> found;
    size_t at = 0;
    for (size_t i = 0; i <= n; ++i) {
        at = text.find("%ALDImageFileName:", at);
        if (at == std::string::npos) return found;
        if (i < n) at += 1;
    }
    // The clip path comes just before the file name.
    const size_t clip = text.rfind("%GalleyBoxClipPath:", at);
    const size_t previousEnd = text.rfind("%ALDImageEnd", at);
    size_t from = clip != std::string::npos && (previousEnd == std::string::npos || clip > previousEnd) ? clip : at;
    const size_t end = text.find("%ALDImageEnd", at);
    while (from < end && from != std::string::npos) {
        const size_t eol = text.find('\n', from);
        const std::string line = text.substr(from, eol - from);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) found[line.substr(0, colon + 1)] = line.substr(std::min(colon + 2, line.size()));
        from = eol == std::string::npos ? eol : eol + 1;
    }
    if (end != std::string::npos) found["%ALDImageEnd"] = "";
    return found;
}

}  // namespace

// OPI comments for TIFF and EPS pictures: upright, cropped by a narrower box with the
// picture moved left, and turned half round (whose corners are the upright ones mirrored
// through the box's centre). Every comment's values; the job still renders cleanly.
TEST_F(PrintedItemsTest, OpiCommentsDescribeTiffAndEpsPicturesUprightCroppedAndTurned) {
    const std::string convert = findTool({"convert-im6.q16", "magick", "convert"});
    ASSERT_FALSE(convert.empty()) << "ImageMagick (scripts/install-deps.sh) is needed";
    const std::string tiff = dir.pathOf("ramp.tif");
    ASSERT_TRUE(gradientTiff(convert, tiff, 64, 16, 72));
    const std::string eps = dir.pathOf("art.eps");
    std::ofstream(eps, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 40\n%%EndComments\n"
                                            "1 0 0 setrgbcolor 0 0 100 40 rectfill\n";
    struct Case {
        bool tiff;
        int32_t right;         // of the box (left 108; 16 or 40 tall)
        double offsetAcross;   // the picture in its box
        bool turned;           // the box turned half round
        const char* dimensions;
        const char* crop, *cropFixed;  // in whole and fractional units
        const char* why;
    };
    const Case cases[] = {
        {true, 172, 0, false, "64 16", "0 0 64 16", "0 0 64.000 16.000", "TIFF upright"},
        {true, 140, -16, false, "64 16", "16 0 48 16", "16.000 0 48.000 16.000", "TIFF cropped"},
        {true, 172, 0, true, "64 16", "0 0 64 16", "0 0 64.000 16.000", "TIFF turned"},
        {false, 208, 0, false, "100 40", "0 0 100 40", "0 0 100.000 40.000", "EPS upright"},
        {false, 158, -25, false, "100 40", "25 0 75 40", "25.000 0 75.000 40.000", "EPS cropped"},
        {false, 208, 0, true, "100 40", "0 0 100 40", "0 0 100.000 40.000", "EPS turned"},
    };
    int32_t id = 1;
    std::vector<const void*> boxes;
    for (const Case& c : cases) {
        const int32_t top = 72 + 64 * (id - 1);
        auto* box = placeItem<PictureBoxItem>(page(), id++, kRectangleShape, top, 108, top + (c.tiff ? 16 : 40),
                                              c.right, -1, kFixedOne, 0);
        boxes.push_back(box);
        PictureContent* content = nullptr;
        if (c.tiff) {
            content = linkGreyTiff(box, tiff, 64, 16, 2835);
        } else {
            givePictureFile(box, pictureFiles, eps, kEpsfFileType);
            content = dynamic_cast<PictureContent*>(box->content());
        }
        ASSERT_TRUE(content);
        // As an import leaves it: an active picture box, its picture's extent known.
        box->pictureKindByte = 1;
        if (!c.tiff) box->pictureRect = PictureRect{0, 0, 40, 100};
        content->offsetAcross = Fixed(c.offsetAcross * 65536);
        if (c.turned) box->rotation = 180 * kFixedOne;
    }
    // An OPI module of the job takes the placed pictures, which then carry their comments too.
    opiJobState().opiModule = moduleIdOf("JOPM");
    // While the comments are written the picture's colour state is on the stack: the TIFF
    // writer's (kind 7), or the dispatcher's (kind 2) for a placed EPS file. Modules hear of
    // the TIFF writer's clip (hook 85), begin (152) and end (153), each with the item.
    static std::vector<int32_t> states;
    static std::vector<std::pair<int16_t, const void*>> told;
    states.clear();
    told.clear();
    uint16_t nameHandle = 0, handles[3] = {};
    ASSERT_EQ(registerHookHandler(kHookOpiFileName, [](void*) {
        ColourStateRecord top;
        ItemColourState state{};
        if (colourStateStack(kColourStateTop, &top)) std::memcpy(static_cast<void*>(&state), &top, sizeof state);
        states.push_back(state.code == kItemColourStateCode ? state.value : -1);
        told.push_back({kHookOpiFileName, nullptr});
        return int32_t(0);
    }, 1, 100, &nameHandle), 0);
    static const auto tell = [](int16_t hook, void* block) {
        uint32_t item = 0;
        std::memcpy(&item, static_cast<uint8_t*>(block) + 8, sizeof item);
        told.push_back({hook, ObjectFromRef(item)});
    };
    ASSERT_EQ(registerHookHandler(85, [](void* b) { return tell(85, b), int32_t(0); }, 1, 100, &handles[0]), 0);
    ASSERT_EQ(registerHookHandler(152, [](void* b) { return tell(152, b), int32_t(0); }, 1, 100, &handles[1]), 0);
    // The TIFF writer's state is still on the stack when modules hear that it ends.
    static std::vector<int32_t> statesAtEnd;
    statesAtEnd.clear();
    ASSERT_EQ(registerHookHandler(153, [](void* b) {
        ColourStateRecord top;
        ItemColourState state{};
        if (colourStateStack(kColourStateTop, &top)) std::memcpy(static_cast<void*>(&state), &top, sizeof state);
        statesAtEnd.push_back(state.code == kItemColourStateCode ? state.value : -1);
        return tell(153, b), int32_t(0);
    }, 1, 100, &handles[2]), 0);
    const std::string path = dir.pathOf("opi.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    unregisterHookHandler(kHookOpiFileName, nameHandle);
    for (int16_t i = 0; i < 3; ++i) unregisterHookHandler(int16_t(i == 0 ? 85 : 151 + i), handles[i]);
    EXPECT_EQ(states, (std::vector<int32_t>{7, 7, 7, 2, 2, 2}));
    EXPECT_EQ(statesAtEnd, (std::vector<int32_t>{7, 7, 7}));
    std::vector<std::pair<int16_t, const void*>> want;
    for (size_t n = 0; n < 3; ++n) {
        const void* tiffBox = boxes[n];
        for (int16_t hook : {int16_t(85), int16_t(152), kHookOpiFileName, int16_t(153)})
            want.push_back({hook, hook == kHookOpiFileName ? nullptr : tiffBox});
    }
    // The turned TIFF is read from its file too, through its matrix: no second writer.
    for (int i = 0; i < 3; ++i) want.push_back({kHookOpiFileName, nullptr});
    EXPECT_EQ(told, want);
    const std::string text = readFile(path);
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.why);
        const auto opi = opiComments(text, n);
        ASSERT_FALSE(opi.empty()) << text.substr(0, 4000);
        const int32_t t = 72 + 64 * int32_t(n), b = t + (c.tiff ? 16 : 40), l = 108, r = c.right;
        // Lower left, upper left, upper right, lower right; turned, each is the opposite one.
        const auto corners = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            std::string s;
            for (int32_t v : {x1, y2, x1, y1, x2, y1, x2, y2}) s += std::to_string(v) + ".000 ";
            return s;
        };
        const std::string position = c.turned ? corners(r, b, l, t) : corners(l, t, r, b);
        EXPECT_EQ(opi.count("%ALDImageFileName:") ? opi.at("%ALDImageFileName:") : "", c.tiff ? tiff : eps);
        EXPECT_EQ(opi.count("%ALDImageDimensions:") ? opi.at("%ALDImageDimensions:") : "", std::string(c.dimensions) + " ");
        EXPECT_EQ(opi.count("%ALDImageCropRect:") ? opi.at("%ALDImageCropRect:") : "", std::string(c.crop) + " ");
        EXPECT_EQ(opi.count("%ALDImageCropFixed:") ? opi.at("%ALDImageCropFixed:") : "", std::string(c.cropFixed) + " ");
        EXPECT_EQ(opi.count("%ALDImagePosition:") ? opi.at("%ALDImagePosition:") : "", position);
        EXPECT_EQ(opi.count("%GalleyBoxClipPath:") ? opi.at("%GalleyBoxClipPath:") : "", "rectangle " + position + "0 0 ");
        EXPECT_EQ(opi.count("%ALDImageEnd"), 1u);
        if (c.tiff) {
            // A grey picture in black at full shade: its colour, a process colour, no tint.
            EXPECT_EQ(opi.count("%ALDImageResolution:") ? opi.at("%ALDImageResolution:") : "", "72.000 72.000 ");
            EXPECT_EQ(opi.count("%ALDImageType:") ? opi.at("%ALDImageType:") : "", "1 8 ");
            EXPECT_EQ(opi.count("%ALDImageColor:") ? opi.at("%ALDImageColor:") : "", "0 0 0 1.000 (Black)");
            EXPECT_EQ(opi.count("%ALDImageColorType:") ? opi.at("%ALDImageColorType:") : "", "Process");
            EXPECT_EQ(opi.count("%ALDImageOverprint:") ? opi.at("%ALDImageOverprint:") : "", "false");
            EXPECT_EQ(opi.count("%ALDImageTint:"), 0u);
        } else {
            for (const char* tiffOnly : {"%ALDImageResolution:", "%ALDImageType:", "%ALDImageColor:", "%ALDImageID:"})
                EXPECT_EQ(opi.count(tiffOnly), 0u) << tiffOnly;
        }
    }
    std::string errors;
    const Pixels printed = renderWithGhostscript(path, 72, &errors);
    EXPECT_EQ(errors, "");
    EXPECT_GT(printed.width, 0);
}

// A placed file whose name carries parentheses, backslashes, control bytes and line breaks
// is named on one comment line without them; a module's longer replacement of the name
// (hook 42) is cut to a comment line and reaches the OPI module's message as written; a
// module that writes the clip path (hook 248) leaves the job none; a box that shows none
// of its picture sends a crop of just under one unit.
TEST_F(PrintedItemsTest, OpiCommentsNameHostileFilesSafelyAndTellTheOpiModule) {
    const std::string eps = dir.pathOf("a(b)c\\d\x01" "e\x1b" "f\ng%!PS(x)" + std::string(120, 'z') + ".eps");
    std::ofstream(eps, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 40\n%%EndComments\n"
                                            "0 0 1 setrgbcolor 0 0 100 40 rectfill\n";
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 112, 208, -1, kFixedOne, 0);
    givePictureFile(box, pictureFiles, eps, kEpsfFileType);
    box->pictureKindByte = 1;
    box->pictureRect = PictureRect{0, 0, 40, 100};
    struct Heard {
        int messages = 0;
        OpiPictureMessage message{};
        void* item = nullptr;  // the message's item, while the message is heard
        bool replaceName = false, writeClip = false;
        String replacement;
    };
    static Heard heard;
    heard = Heard{};
    heard.replacement = String("(evil)\\\r\n%!PS showpage\x01 " + std::string(400, 'y'));
    const int16_t index = moduleTable().add(fourCC("JOPM"), kModuleApiLevel);
    ASSERT_GT(index, 0);
    struct Gone {
        ~Gone() {
            moduleTable().removeLast();
            clearOpiJobState();
        }
    } gone;
    const auto onMessage = [](void* block, void*) -> int32_t {
        ++heard.messages;
        heard.message = *static_cast<OpiPictureMessage*>(block);
        heard.item = ObjectFromRef(heard.message.item);
        return 0;
    };
    const auto onName = [](void* block) -> int32_t {
        if (heard.replaceName) static_cast<OpiHookBlock*>(block)->answer = heard.replacement.ref();
        return 0;
    };
    const auto onClip = [](void* block) -> int32_t {
        if (heard.writeClip) static_cast<OpiClipHookBlock*>(block)->written = 1;
        return 0;
    };
    uint16_t messageHandle = 0, nameHandle = 0, clipHandle = 0;
    ASSERT_EQ(registerCodeHandler(fourCC("JOPM"), kOpiPictureMessage, onMessage, kHookModeInTurn, 900, &messageHandle,
                                  nullptr),
              0);
    ASSERT_EQ(registerHookHandler(kHookOpiFileName, onName, 1, 100, &nameHandle), 0);
    ASSERT_EQ(registerHookHandler(kHookOpiClipPath, onClip, 1, 100, &clipHandle), 0);
    const auto fileNameLine = [](const std::string& text) {
        const size_t at = text.find("%ALDImageFileName:");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    PsStream stream;
    setCurrentPsStream(&stream);
    PostScriptRenderDevice device(nullptr);
    PrintSettings settings{};
    TestOutputSetup setup(&settings);
    // Modules are named to moduleSend by their code's characters in reading order.
    opiJobState().opiModule = moduleIdOf("JOPM");

    {
        SCOPED_TRACE("the file's own name");
        EXPECT_EQ(psEpsPicture(device, *box), 0);
        const std::string line = fileNameLine(stream.bytes);
        EXPECT_EQ(line, "%ALDImageFileName: " + dir.pathOf("a(b)c\\defg%!PS(x)" + std::string(120, 'z') + ".eps"));
        EXPECT_NE(stream.bytes.find("%GalleyBoxClipPath: rectangle"), std::string::npos);
        ASSERT_EQ(heard.messages, 1);
        EXPECT_EQ(std::string(heard.message.fileName), line.substr(19));
        EXPECT_EQ(heard.message.width, 100 * kFixedOne);
        EXPECT_EQ(heard.message.height, 40 * kFixedOne);
        EXPECT_EQ(heard.message.crop.right, 100 * kFixedOne);
        EXPECT_EQ(heard.message.crop.bottom, 40 * kFixedOne);
        EXPECT_EQ(heard.message.crop.left | heard.message.crop.top, 0);
        EXPECT_EQ(heard.message.fromTiff, 0);
        EXPECT_EQ(heard.message.asProcess, 1);
        EXPECT_EQ(heard.item, box);
    }
    {
        SCOPED_TRACE("a module's name, and a module's clip path");
        heard.replaceName = heard.writeClip = true;
        stream.bytes.clear();
        EXPECT_EQ(psEpsPicture(device, *box), 0);
        const std::string line = fileNameLine(stream.bytes);
        EXPECT_TRUE(line.starts_with("%ALDImageFileName: (evil)\\%!PS showpage yyy")) << line;
        EXPECT_LE(line.size(), 255u);
        for (char ch : line) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << int(ch);
        EXPECT_EQ(stream.bytes.find("\n%!PS showpage"), std::string::npos) << "no line of the name begins PostScript";
        EXPECT_EQ(stream.bytes.find("%GalleyBoxClipPath:"), std::string::npos);
        ASSERT_EQ(heard.messages, 2);
        const std::string sent(heard.message.fileName, strnlen(heard.message.fileName, sizeof heard.message.fileName));
        EXPECT_LT(sent.size(), sizeof heard.message.fileName);
        EXPECT_EQ(sent, line.substr(19));
    }
    {
        SCOPED_TRACE("a module's text for the item");
        heard.replaceName = heard.writeClip = false;
        const std::string moduleText = "job 7\r\n%!PS erasepage";
        Handle text = HandleNewClear(int32_t(moduleText.size() + 1));
        ASSERT_TRUE(text);
        std::memcpy(*text, moduleText.c_str(), moduleText.size());
        ASSERT_EQ(box->tags().set(fourCC("JOPI"), 0, text), noErr);
        stream.bytes.clear();
        psPicture(box, 0, 1);
        const auto opi = opiComments(stream.bytes);
        EXPECT_EQ(opi.count("%ALDObjectComments:") ? opi.at("%ALDObjectComments:") : "", "job 7%!PS erasepage");
        box->tags().remove(fourCC("JOPI"));
    }
    {
        SCOPED_TRACE("a box with bevelled corners: its outline as a clip polygon");
        heard.replaceName = heard.writeClip = false;
        const uint16_t shape = box->shapeCode;
        box->shapeCode = 8;
        box->outline[4] = 10 * kFixedOne;  // the corners' size
        stream.bytes.clear();
        psPicture(box, 0, 1);
        box->shapeCode = shape;
        const auto opi = opiComments(stream.bytes);
        const std::string clip = opi.count("%GalleyBoxClipPath:") ? opi.at("%GalleyBoxClipPath:") : "";
        // "NP", the point count, each point ended by "L": eight corners and the closing point.
        ASSERT_TRUE(clip.starts_with("NP ")) << clip;
        const int32_t count = std::atoi(clip.c_str() + 3);
        EXPECT_GE(count, 8);
        const std::regex point("-?[0-9.]+ -?[0-9.]+ L ");
        EXPECT_EQ(std::distance(std::sregex_iterator(clip.begin(), clip.end(), point), std::sregex_iterator()), count);
        // A long outline's lines stay within 255 columns, each further one a continuation.
        for (size_t from = stream.bytes.find("%GalleyBoxClipPath:"); from < stream.bytes.find("%ALDImageFileName:");) {
            const size_t eol = stream.bytes.find('\n', from);
            EXPECT_LE(eol - from, 255u);
            from = eol + 1;
        }
    }
    {
        SCOPED_TRACE("a box with concave corners: each corner's arc about the box's corner");
        heard.replaceName = heard.writeClip = false;
        const uint16_t shape = box->shapeCode;
        box->shapeCode = 7;
        box->outline[4] = 20 * kFixedOne;  // the corners' size: arcs of 10 points
        stream.bytes.clear();
        psPicture(box, 0, 1);
        box->shapeCode = shape;
        const size_t at = stream.bytes.find("%GalleyBoxClipPath:");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(stream.bytes.substr(at, stream.bytes.find("%ALDImageFileName:") - at),
                  "%GalleyBoxClipPath: polygon 198.000 72.000 moveto\n"
                  "%%+ 198.000 82.000 208.000 82.000 10.000 arct 208.000 102.000 lineto\n"
                  "%%+ 198.000 102.000 198.000 112.000 10.000 arct 118.000 112.000 lineto\n"
                  "%%+ 118.000 102.000 108.000 102.000 10.000 arct 108.000 82.000 lineto\n"
                  "%%+ 118.000 82.000 118.000 72.000 10.000 arct 198.000 72.000 lineto\n");
    }
    {
        SCOPED_TRACE("a clip polygon of many points, of wide numbers");
        std::vector<FixedPoint> points;
        for (int16_t i = 0; i < 40; ++i) {
            FixedPoint p{};
            // Round a circle: a convex outline keeps all its points.
            p.h = Fixed((-5000.5 + 4000 * std::cos(i * M_PI / 20)) * 65536);
            p.v = Fixed((-5000.5 + 4000 * std::sin(i * M_PI / 20)) * 65536);
            points.push_back(p);
        }
        points.push_back(points.front());  // a closed polygon
        ShapeHandle shape = newShapeFromPoints(points.data(), int16_t(points.size()));
        ASSERT_TRUE(shape);
        ASSERT_TRUE(shapeContour(shape, 0));
        stream.bytes = "%GalleyBoxClipPath: ";
        psWriteClipPolygon(shapeContour(shape, 0));
        const int32_t count = contourPointCount(shapeContour(shape, 0));
        HandleDispose(shape);
        EXPECT_TRUE(stream.bytes.starts_with("%GalleyBoxClipPath: NP " + std::to_string(count) + " "));
        size_t lines = 0, pointsSeen = 0;
        for (size_t from = 0; from < stream.bytes.size(); ++lines) {
            size_t eol = stream.bytes.find('\n', from);
            if (eol == std::string::npos) eol = stream.bytes.size();
            const std::string line = stream.bytes.substr(from, eol - from);
            EXPECT_LE(line.size(), 255u) << line;
            if (lines > 0) {
                EXPECT_TRUE(line.starts_with("%%+ ")) << line;
            }
            for (size_t at = line.find(" L "); at != std::string::npos; at = line.find(" L ", at + 1)) ++pointsSeen;
            from = eol + 1;
        }
        EXPECT_GE(lines, 4u);
        EXPECT_EQ(pointsSeen, size_t(count));
        EXPECT_GE(count, 40);
    }
    {
        SCOPED_TRACE("a box that shows none of its picture");
        heard.replaceName = heard.writeClip = false;
        PictureContent* content = dynamic_cast<PictureContent*>(box->content());
        ASSERT_TRUE(content);
        content->offsetAcross = 300 * kFixedOne;
        stream.bytes.clear();
        psPicture(box, 0, 1);
        const auto opi = opiComments(stream.bytes);
        EXPECT_EQ(opi.count("%ALDImageCropRect:") ? opi.at("%ALDImageCropRect:") : "", "0 0 1 1 ");
        EXPECT_EQ(heard.message.crop.right, 0xFFFF);
        EXPECT_EQ(heard.message.crop.bottom, 0xFFFF);
        // The position is held to the box.
        EXPECT_EQ(opi.count("%ALDImagePosition:") ? opi.at("%ALDImagePosition:") : "", "208.000 112.000 208.000 72.000 208.000 72.000 208.000 112.000 ");
    }
    setCurrentPsStream(nullptr);
    unregisterHookHandler(kOpiPictureMessage, messageHandle);
    unregisterHookHandler(kHookOpiFileName, nameHandle);
    unregisterHookHandler(kHookOpiClipPath, clipHandle);
    // The whole job with the hostile name still renders cleanly.
    const std::string path = dir.pathOf("hostile.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    std::string errors;
    renderWithGhostscript(path, 72, &errors);
    EXPECT_EQ(errors, "");
}

// A placed file prints without OPI comments unless they are asked for: by an OPI module of
// the job, or by a picture output mode that leaves the file's data out (every picture's, or
// that of boxes flagged for it), where the comments stand in for the data.
TEST_F(PrintedItemsTest, PlacedPicturesCarryOpiCommentsOnlyWhenAskedFor) {
    PictureBoxItem* box = placeBlueEps("plain.eps", 72, 108, 112, 208);
    PsStream stream;
    setCurrentPsStream(&stream);
    PostScriptRenderDevice device(nullptr);
    PrintSettings settings{};
    TestOutputSetup setup(&settings);
    struct Case {
        uint32_t mode;  // printFlags bits 26 and 27
        bool flagged;   // the box's picture flag 0x1000
        bool module;    // the job names an OPI module
        bool comments, data;
        const char* why;
    };
    const Case cases[] = {
        {0, false, false, false, true, "composite output asks for none"},
        {0, true, false, false, true, "a flagged box in composite output"},
        {0, false, true, true, true, "an OPI module takes the picture"},
        {2, false, false, true, false, "mode 2 leaves out every picture's data"},
        {3, false, false, false, true, "mode 3 keeps an unflagged box's data"},
        {3, true, false, true, false, "mode 3 leaves out a flagged box's data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        psColourState().printFlags = c.mode << 26;
        box->pictureFlags = c.flagged ? box->pictureFlags | kPictureFlag12 : box->pictureFlags & ~kPictureFlag12;
        opiJobState().opiModule = c.module ? moduleIdOf("JOPM") : 0;
        stream.bytes.clear();
        EXPECT_EQ(psEpsPicture(device, *box), 0);
        EXPECT_EQ(stream.bytes.find("%ALDImageFileName:") != std::string::npos, c.comments);
        EXPECT_EQ(stream.bytes.find("%ALDImageEnd") != std::string::npos, c.comments);
        EXPECT_EQ(stream.bytes.find("%%BeginDocument:") != std::string::npos, c.data);
        EXPECT_EQ(stream.bytes.find("rectfill") != std::string::npos, c.data);
    }
    psColourState() = PsColourState{};
    clearOpiJobState();
    setCurrentPsStream(nullptr);
}

// Points into the output space: upright from the area's bottom left, turned a quarter,
// mirrored either way, scaled, and through a sheet's placement; without a job the slots
// leave the points alone, and a polygon's size is held to its block.
TEST(OpiOutputMapping, PointsGoIntoTheJobsOutputSpace) {
    const FixedRect area{0, 0, 792 * kFixedOne, 612 * kFixedOne};
    struct Case {
        bool upright;
        uint32_t flags;
        Fixed scale;
        bool sheet;
        double h, v;  // the answer
        const char* why;
    };
    const Case cases[] = {
        {true, 0, kFixedOne, false, 50, 692, "upright: from the bottom left"},
        {false, 0, kFixedOne, false, 692, 562, "turned a quarter"},
        {true, kOpiMirrorAcross, kFixedOne, false, 562, 692, "mirrored across"},
        {true, kOpiMirrorDown, kFixedOne, false, 50, 100, "mirrored down"},
        {false, kOpiMirrorAcross, kFixedOne, false, 692, 50, "turned, mirrored across"},
        {false, kOpiMirrorDown, kFixedOne, false, 100, 562, "turned, mirrored down"},
        {true, 0, 2 * kFixedOne, false, 100, 1384, "scaled"},
        {true, 0, kFixedOne, true, 125, 717, "a half-size sheet placement, moved 100 across and 25 down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        sheetTransformActive() = c.sheet;
        sheetTransform() = SheetTransform{100 * kFixedOne, 25 * kFixedOne, kFixedOne / 2, kFixedOne / 2, 0};
        FixedPoint p{100 * kFixedOne, 50 * kFixedOne};
        mapPointsToOutput(1, &p, area, c.scale, c.upright, c.flags);
        EXPECT_EQ(p.h, Fixed(c.h * 65536));
        EXPECT_EQ(p.v, Fixed(c.v * 65536));
    }
    clearOpiJobState();
    EXPECT_FALSE(sheetTransformActive());

    // No job: nothing moves.
    ASSERT_EQ(currentOutputSetup(), nullptr);
    Handle polygon = rectPolygonHandle(0, 0, 10 * kFixedOne, 20 * kFixedOne, nullptr);
    ASSERT_TRUE(polygon);
    const std::vector<uint8_t> before(*polygon, *polygon + HandleSize(polygon));
    mapPolygonToOutput(polygon);
    EXPECT_EQ(std::vector<uint8_t>(*polygon, *polygon + HandleSize(polygon)), before);
    // In an EPS export: the file's area; a size that claims more points than the block
    // holds maps only those it has.
    PrintSettings settings{};
    TestOutputSetup setup(&settings);
    epsExportMode() = 1;
    epsBoundsRect().area = area;
    reinterpret_cast<FixedPolygonHeader*>(*polygon)->size = int16_t(0x7FF0);
    mapPolygonToOutput(polygon);
    // The points follow the header unaligned: each is copied out.
    const auto pointAt = [&](size_t i) {
        FixedPoint p;
        std::memcpy(&p, *polygon + kFixedPolygonHeaderSize + i * sizeof p, sizeof p);
        return p;
    };
    EXPECT_EQ(pointAt(0).h, 0);
    EXPECT_EQ(pointAt(0).v, 792 * kFixedOne) << "the top-left corner from the bottom";
    EXPECT_EQ(pointAt(2).h, 20 * kFixedOne);
    EXPECT_EQ(pointAt(2).v, 782 * kFixedOne);
    // A module's shape whose counts lie: three contours claimed, one offset there, that
    // contour claiming 1000 points in room for 2 (only those move).
    Handle shape = HandleNewClear(kShapeHeaderSize + 4 + kContourHeadSize + 2 * 8);
    ASSERT_TRUE(shape);
    reinterpret_cast<ShapeHeader*>(*shape)->contourCount = 3;
    setContourOffset(*shape, 0, kShapeHeaderSize + 4);
    auto* contour = reinterpret_cast<ShapeContour*>(*shape + kShapeHeaderSize + 4);
    contour->pointCount = 1000;
    contourPoints(contour)[1] = FixedPoint{10 * kFixedOne, 20 * kFixedOne};
    mapShapeToOutput(shape);
    EXPECT_EQ(contourPoints(contour)[0].v, 792 * kFixedOne);
    EXPECT_EQ(contourPoints(contour)[1].h, 20 * kFixedOne);
    EXPECT_EQ(contourPoints(contour)[1].v, 782 * kFixedOne);
    HandleDispose(shape);
    epsExportMode() = 0;
    epsBoundsRect() = EpsOptions{};
    HandleDispose(polygon);
}

namespace {

// What hook 260 saw of each picture, and the model a module puts in its place (0 none).
std::vector<ImageRecord> gImageRecords;
uint32_t gImageRecordModel = 0;

int32_t watchImageRecord(void* block) {
    auto* b = static_cast<ImageRecordHookBlock*>(block);
    gImageRecords.push_back(b->record);
    if (gImageRecordModel) b->record.sourceModel = gImageRecordModel;
    return 0;
}

TEST_F(PrintedItemsTest, ModulesSeeAndChangeEachPicturesImageRecord) {
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 200, 108, 264, 300, -1, kFixedOne, 0);
    PictureContent* picture = pasteBitmap(box, bitmapOf(160, 40, 24, 2835, [](int32_t x, int32_t) {
                                              return x < 80 ? 0xFF0000u : 0x0000FFu;
                                          }));
    ASSERT_TRUE(picture);
    picture->offsetAcross = picture->offsetDown = 4 * kFixedOne;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookImageRecord, watchImageRecord, 1, 900, &handle), 0);
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | kOptionsColourOutput;
    const std::string path = dir.pathOf("image record.ps");
    struct Case {
        const char* why;
        uint32_t moduleModel;
        const char* header;  // of the picture's image, or null for the screen's drawing
    };
    const Case cases[] = {
        {"as the job chose: RGB", 0, "160 40 8 [ 160 0 0 40 0 0 ] 480 1 gImgBuf"},
        {"a module makes it grey", kGreyModel, "160 40 8 [ 160 0 0 40 0 0 ] 160 1 gImgBuf"},
        {"a module makes it CMYK", kCmykModel, "160 40 8 [ 160 0 0 40 0 0 ] 160 4 gImgBuf"},
        {"a model no image takes: the picture goes as the screen draws it", kXyzModel, nullptr},
        {"Lab, which no image form here takes, goes as the screen draws it too", kLabModel, nullptr},
    };
    const double pageLeft = spreadPageEntry(page(), 0)->leftEdge / 65536.0;
    const double pageTop = doc.record().rulerOrigins.firstPageV / 65536.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        gImageRecords.clear();
        gImageRecordModel = c.moduleModel;
        ASSERT_EQ(printWithSettings(doc.record(), settings, path, 0), 0);
        ASSERT_EQ(gImageRecords.size(), 1u);
        const ImageRecord& r = gImageRecords[0];
        EXPECT_EQ(r.recordSize, 172u);
        EXPECT_EQ(r.flags, kImageRecordFilled);
        EXPECT_EQ(r.width, 160);
        EXPECT_EQ(r.height, 40);
        EXPECT_EQ(r.sourceModel, kRgbModel);
        EXPECT_EQ(r.pictureKind, 3);
        EXPECT_EQ(r.bitsPerSample, 8);
        EXPECT_EQ(r.grey, 0);
        const std::string text = readFile(path);
        if (c.header) {
            EXPECT_NE(text.find(c.header), std::string::npos);
        }
        std::string errors;
        const Pixels printed = renderWithGhostscript(path, 72, &errors, true);
        EXPECT_EQ(errors, "");
        ASSERT_GT(printed.width, 0);
        // The picture prints whatever model it went in: its red half and its blue half.
        const auto at = [&](double v, double h) {
            return printed.rgb[size_t(v - pageTop) * size_t(printed.width) + size_t(h - pageLeft)];
        };
        for (const double h : {150.0, 250.0}) EXPECT_NE(at(224, h), 0xFFFFFFu) << "at " << h;
    }
    // On plates the record is grey, marks the plate's extraction and names the plate's
    // process model; each plate gets one.
    gImageRecords.clear();
    gImageRecordModel = 0;
    ASSERT_EQ(printSeparated(doc.record(), settings, path), 0);
    ASSERT_EQ(gImageRecords.size(), 4u);
    for (const ImageRecord& r : gImageRecords) {
        EXPECT_EQ(r.sourceModel, kGreyModel);
        EXPECT_EQ(r.flags, kImageRecordFilled | kImageRecordPlateExtraction);
        uint32_t plateModel = 0;
        std::memcpy(&plateModel, r.plateModel, 4);
        EXPECT_EQ(plateModel, kCmykModel);
    }
    const auto ink = inkCoverage(path);
    ASSERT_EQ(ink.size(), 4u);
    // Each plate in grey: red and blue put ink on cyan, magenta and yellow, none on black.
    for (size_t i = 0; i < 3; ++i) EXPECT_GT(ink[i][3], 0.0) << "plate " << i;
    EXPECT_EQ(ink[3][3], 0.0);
    unregisterHookHandler(kHookImageRecord, handle);
}

int32_t gSpaceKind = 0;
int32_t answerSpaceKind(void* block) {
    // The space's model and kind, as a colour-management module answers them (words at 16
    // and 24 of the block).
    const uint32_t model = kRgbModel;
    std::memcpy(static_cast<uint8_t*>(block) + 16, &model, 4);
    std::memcpy(static_cast<uint8_t*>(block) + 24, &gSpaceKind, 4);
    return 0;
}
uint8_t gGreyInColourAnswer = 0;
int32_t answerGreyInColour(void* block) {
    auto* b = static_cast<GreyPictureHookBlock*>(block);
    EXPECT_NE(b->item, 0u);
    b->answer = gGreyInColourAnswer;
    return 0;
}

// A grey picture without colours of its own goes grey and is marked so; a one-bit picture
// with no background needs a mask and has one bit a sample.
TEST_F(PrintedItemsTest, TheImageModelFollowsThePicturesColours) {
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 200, 108, 264, 300, -1, kFixedOne, 0);
    ASSERT_TRUE(pasteBitmap(box, bitmapOf(16, 4, 8, 2835, [](int32_t x, int32_t) { return uint32_t(x * 16) * 0x010101u; })));
    DrawProcState& state = drawProcState();
    const DrawProcState was = state;
    state.outputOptions = kOptionsColourOutput;
    state.printFlags = 0;
    {
        // In a space of kind 1 modules say whether a grey picture is in colour: the
        // record's grey flag is the negation of the answer, no answer (and no module)
        // leaving it grey.
        uint16_t space = 0, grey = 0;
        ASSERT_EQ(registerHookHandler(kHookColourSpaceModel, answerSpaceKind, 1, 900, &space), 0);
        gSpaceKind = 1;
        const auto greyFlag = [&](uint8_t* answer) {
            ImageRecord record;
            record.grey = 7;
            ColourModelCode model = 0;
            chooseImageOutputModel(*box, 2, 0, &record, answer, &model, nullptr);
            return int(record.grey);
        };
        uint8_t answer = 9;
        EXPECT_EQ(greyFlag(&answer), 1) << "no module answers";
        EXPECT_EQ(answer, 0);
        ASSERT_EQ(registerHookHandler(kHookGreyPictureInColour, answerGreyInColour, 1, 900, &grey), 0);
        gGreyInColourAnswer = 1;
        EXPECT_EQ(greyFlag(&answer), 0) << "a module says it is in colour";
        EXPECT_EQ(answer, 1);
        gGreyInColourAnswer = 0;
        EXPECT_EQ(greyFlag(&answer), 1);
        EXPECT_EQ(answer, 0);
        // Other spaces do not ask.
        gSpaceKind = 2;
        gGreyInColourAnswer = 1;
        answer = 9;
        greyFlag(&answer);
        EXPECT_EQ(answer, 9);
        unregisterHookHandler(kHookGreyPictureInColour, grey);
        unregisterHookHandler(kHookColourSpaceModel, space);
    }
    ImageRecord record;
    uint8_t answer = 0;
    ColourModelCode model = 0, pictureModel = 0;
    EXPECT_EQ(chooseImageOutputModel(*box, 2, 0, &record, &answer, &model, &pictureModel), kGreyModel);
    EXPECT_EQ(model, kGreyModel);
    EXPECT_EQ(record.grey, 1);
    // A colour picture in colour output takes the job's model; without colour output grey.
    EXPECT_EQ(chooseImageOutputModel(*box, 3, 0, nullptr, nullptr, &model, nullptr), kRgbModel);
    state.outputOptions = 0;
    EXPECT_EQ(chooseImageOutputModel(*box, 3, 0, nullptr, nullptr, &model, nullptr), kGreyModel);
    // The record: a one-bit picture over no background is a mask of one bit a sample.
    auto* content = dynamic_cast<PictureContent*>(box->content());
    ASSERT_TRUE(content);
    content->backgroundColour.colourId = -3;
    EXPECT_TRUE(pictureNeedsMask(*box, 1));
    EXPECT_FALSE(pictureNeedsMask(*box, 2));
    model = kGreyModel;
    ImageRecord oneBit;
    EXPECT_EQ(fillImageRecord(oneBit, &model, 9, 4, {0, 0}, *box, 1), 0);
    EXPECT_EQ(oneBit.bitsPerSample, 1);
    EXPECT_EQ(oneBit.colourKept, 1);
    content->backgroundColour.colourId = 0;
    content->backgroundColour.opacity = kFixedOne;
    ImageRecord eight;
    EXPECT_EQ(fillImageRecord(eight, &model, 9, 4, {0, 0}, *box, 1), 0);
    EXPECT_EQ(eight.bitsPerSample, 8);
    // The process-ink options write one-bit pictures in one bit whatever their background.
    EXPECT_EQ(fillImageRecord(eight, &model, 9, 4, {1u << 14, 0}, *box, 1), 0);
    EXPECT_EQ(eight.bitsPerSample, 1);
    // A record of no size cannot be written.
    EXPECT_EQ(fillImageRecord(eight, &model, 0, 4, {0, 0}, *box, 1), -50);
    state = was;
}

}  // namespace

namespace {

// A picture box that is not the active one (its flag bit 2 set) clips its picture to the
// rectangle of what the picture draws within it, not to its oval: the box's corner outside
// the oval then prints the picture. An oval box with no picture keeps its oval.
TEST_F(PrintedItemsTest, APictureBoxThatIsNotTheActiveOneClipsToWhatItDraws) {
    PictureBoxItem* box = ovalBoxWithLargePicture();
    ASSERT_TRUE(box);
    const double pageLeft = spreadPageEntry(page(), 0)->leftEdge / 65536.0;
    const double pageTop = doc.record().rulerOrigins.firstPageV / 65536.0;
    // A box that holds a stored picture block: active unless its flag bit 2 is set.
    box->pictureKindByte = 2;
    pictureBoxParts(box)->blockNumber = 1;
    const auto cornerPrinted = [&](bool active) {
        box->pictureFlags = active ? uint16_t(box->pictureFlags & ~0x0004) : uint16_t(box->pictureFlags | 0x0004);
        EXPECT_EQ(isActivePictureBox(box), active);
        const std::string path = dir.pathOf(active ? "active.ps" : "inactive.ps");
        EXPECT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        std::string errors;
        const Pixels printed = renderWithGhostscript(path, 72, &errors, true);
        EXPECT_EQ(errors, "");
        if (printed.width <= 0) return 0xFFFFFFu;
        const auto at = [&](double v, double h) {
            return printed.rgb[size_t(v - pageTop) * size_t(printed.width) + size_t(h - pageLeft)];
        };
        // Nothing past the box's own rectangle, either way.
        EXPECT_EQ(at(72 - 3, 460 - 5), 0xFFFFFFu);
        EXPECT_EQ(at(72 + 5, 460 + 3), 0xFFFFFFu);
        return at(72 + 5, 460 - 5);
    };
    EXPECT_EQ(cornerPrinted(true), 0xFFFFFFu) << "the active box: the corner lies outside its oval";
    EXPECT_NE(cornerPrinted(false), 0xFFFFFFu) << "not the active one: the picture's rectangle";
    pictureBoxParts(box)->blockNumber = 0;
}

}  // namespace

namespace {

// A linked grey TIFF whose file has since become a colour one prints in colour: its kind is
// taken from the changed file for the print, and the content keeps its own afterwards.
TEST_F(PrintedItemsTest, APictureWhoseFileChangedPrintsByTheFilesKindNow) {
    const std::string convert = findTool({"convert-im6.q16", "magick", "convert"});
    ASSERT_FALSE(convert.empty()) << "ImageMagick (scripts/install-deps.sh) is needed";
    const std::string tiff = dir.pathOf("changed.tif");
    ASSERT_TRUE(gradientTiff(convert, tiff, 64, 16, 72));
    auto* box = placeItem<PictureBoxItem>(page(), 1, kRectangleShape, 72, 108, 88, 172, -1, kFixedOne, 0);
    PictureContent* content = linkGreyTiff(box, tiff, 64, 16, 2835);
    ASSERT_TRUE(content);
    const ProgramRun made = runProgram({convert,
                                        {"-size", "64x16", "xc:#FF0000", "-depth", "8", "-type", "TrueColor", "-units",
                                         "PixelsPerInch", "-density", "72", "tiff:" + tiff},
                                        ".",
                                        {}});
    ASSERT_EQ(made.status, 0) << made.err;
    // An hour and a half later than the file the content read.
    const auto when = std::filesystem::last_write_time(tiff) + std::chrono::seconds(5400);
    std::filesystem::last_write_time(tiff, when);
    ASSERT_EQ(pictureLinkStatus(box, false), kLinkModified);
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | kOptionsColourOutput;
    const std::string path = dir.pathOf("changed.ps");
    ASSERT_EQ(printWithSettings(doc.record(), settings, path, 0), 0);
    EXPECT_EQ(content->colourKind, kPictureColourGrey) << "the content keeps its own kind";
    std::string errors;
    const Pixels printed = renderWithGhostscript(path, 72, &errors, true);
    EXPECT_EQ(errors, "");
    ASSERT_GT(printed.width, 180);
    const PageEntry* first = spreadPageEntry(page(), 0);
    const int32_t left = int32_t(108 - first->leftEdge / 65536.0), top = 72 + 8;
    const uint32_t got = printed.rgb[size_t(top) * size_t(printed.width) + size_t(left + 30)];
    EXPECT_GT(int32_t(got >> 16 & 255), 200) << std::hex << got;
    EXPECT_LT(int32_t(got >> 8 & 255), 60) << "red, not its grey: " << std::hex << got;
}

}  // namespace



// Separated, a colour of several inks prints each of its inks on that ink's plate and on no
// other: "Gold and Cyan" (all of Gold, half of cyan) fills a box at full shade and at half,
// ends a blend to the paper and frames a box; beside it a magenta box. The registration
// colour prints on every plate the page has, the spot plate among them.
TEST_F(PrintedItemsTest, SeparatedColourOfSeveralInksPrintsEachInkOnItsOwnPlate) {
    int16_t gold = -1, mixed = -1;
    addGoldAndItsMix(colours, &gold, &mixed);
    ASSERT_GE(mixed, 0);
    const int16_t registration = registrationColourOf(colours);
    ASSERT_GE(registration, 0);
    // Each box 100 x 100 points; Ghostscript's coverage counts any ink at all.
    constexpr double kBox = 100.0 * 100.0;
    // A frame 4 points wide as Ghostscript's coverage counts it (each pixel it touches).
    constexpr double kFrame = 2300.0;
    // A blend box 100 x 200 points: ink all over it but at its paper end.
    constexpr double kBlend = 100.0 * 200.0 - 400.0;
    struct Case {
        const char* what;
        std::function<void()> place;
        std::vector<std::string> plates;
        std::vector<double> points;  // each plate's covered points
    };
    int32_t nextId = 1;
    const auto box = [&](double top, double left, int16_t colour, Fixed shade) {
        auto* item = placeItem<PictureBoxItem>(page(), nextId++, kRectangleShape, top, left, top + 100, left + 100, colour,
                                               shade, 0);
        FrameFields f = frameFieldsOf(item->geometry);
        f.frameColour = -1;
        putFrameFields(item->geometry, f);
        return item;
    };
    const Case cases[] = {
        {"full", [&] { box(72, 108, mixed, kFixedOne); }, {"Cyan", "Gold"}, {kBox, kBox}},
        {"half shade, beside magenta",
         [&] {
             box(72, 108, mixed, kFixedOne / 2);
             box(72, 308, kMagenta, kFixedOne);
         },
         {"Cyan", "Magenta", "Gold"},
         {kBox, kBox, kBox}},
        {"blend to the paper", [&] { placeBlendBox(page(), nextId++, 108, 100, mixed, -1); }, {"Cyan", "Gold"},
         {kBlend, kBlend}},
        {"frame",
         [&] {
             auto* item = box(72, 108, -1, kFixedOne);
             FrameFields f = frameFieldsOf(item->geometry);
             f.frameColour = mixed;
             f.frameWidth = 4 * kFixedOne;
             putFrameFields(item->geometry, f);
         },
         {"Cyan", "Gold"},
         {kFrame, kFrame}},
        {"registration beside the colour",
         [&] {
             box(72, 108, mixed, kFixedOne);
             box(372, 308, registration, kFixedOne);
         },
         {"Cyan", "Magenta", "Yellow", "Black", "Gold"},
         {2 * kBox, kBox, kBox, kBox, 2 * kBox}},
        {"registration alone", [&] { box(372, 308, registration, kFixedOne); },
         {"Cyan", "Magenta", "Yellow", "Black"},
         {kBox, kBox, kBox, kBox}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases before stay on the page, kept from output.
        for (ItemObject* item = page().firstItem; item; item = item->next) item->thirdFlags |= 0x400;
        c.place();
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        const std::string path = dir.pathOf("several inks.ps");
        ASSERT_EQ(printSeparated(doc.record(), settings, path), 0);
        expectPlateInks(path, c.plates, c.points, 200.0);
    }
}
