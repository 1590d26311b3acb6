/*
 * Checks the PostScript that an ImageDataWriter puts around image samples, from the header and its
 * length comment to the end comment. The tests fill in a writer, or draw on a PostScriptCanvas,
 * inside written(), which collects the output as a string. Some compare that string directly;
 * others put the image procedures in front of it and run it through Ghostscript, either with the
 * image operator replaced by a capture that prints numbers or as a real page rendered to pixels.
 * The data encoding, the output error word and the draw state are global, so they are set for a
 * test and reset or restored around it.
 */
#include "output/image_data_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "colour/colour_conversion.h"
#include "output/ps_draw_procs.h"
#include "output/ps_render_device.h"
#include "output/image_rows.h"
#include "output/ps_stream.h"
#include "output/tests/ghostscript_run.h"
#include "resources/tests/program_resources.h"
#include "toolbox/raster.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// What the writer writes while it runs.
template <class F>
std::string written(F&& write) {
    // A stream of its own keeps the captured text apart from whatever was current before. The
    // bytes are copied before the pop, because afterwards the current stream is no longer this
    // one.
    pushPsStream();
    write();
    std::string text = currentPsStream()->bytes;
    popPsStream();
    return text;
}

// The PostScript of the image data procedures, with `image` replaced by a capture that
// prints the image's width, height, component count and every sample as a number; the
// planes of an image of several data sources are read in turn and printed pixel by pixel.
std::string capturingProlog() {
    // The capture is defined ahead of the procedure pieces on purpose: bind replaces a name by its
    // value only if that value is an operator, so with image already a procedure the name stays
    // and reaches the capture. Plane strings are copied as they are read, since a data source may
    // hand out the same buffer again. GalleyDict is left open for the page that follows. A 7 by 3
    // RGB image starts its output with 7, 3, 3, 8.
    std::string ps = "/bd { bind def } def\n"
                     "/image { begin Width = Height = Decode length 2 idiv = BitsPerComponent =\n"
                     "  Height { currentdict /MultipleDataSources known { MultipleDataSources } { false } ifelse\n"
                     "    { [ DataSource { exec dup length string copy } forall ] /Pl exch def\n"
                     "      0 1 Pl 0 get length 1 sub { /I exch def Pl { I get = } forall } for }\n"
                     "    { DataSource exec { = } forall } ifelse } repeat end } def\n"
                     "/GalleyDict 100 dict def GalleyDict begin\n";
    ps += written([] {
        psWritePrologPiece(-1020);
        psWritePrologPiece(-1042);
    });
    return ps;
}

// Reads until the first token that is not a number, so a trailing word such as "done" ends the
// list, and output that starts with a word gives an empty one.
std::vector<int64_t> numbersOf(const std::string& out) {
    std::vector<int64_t> v;
    std::istringstream in(out);
    for (int64_t d; in >> d;) v.push_back(d);
    return v;
}

// The error word is cleared before a test and the encoding set back to its default after it, so
// that neither carries over from one test to the next.
class ImageDataWriterTest : public ::testing::Test {
protected:
    void SetUp() override { outputErrorWord() = 0; }
    void TearDown() override { setPsDataEncoding({}); }
    ProgramResources resources;
};

// The operator's own line belongs to the count. Hex data of 3 rows gives 3 + 1 = 4 lines, and with
// four planes a row 3 x 4 + 1 = 13. Raw binary counts bytes: 5 x 3 x 4 = 60 samples plus the 6 of
// "gData" and its newline make 66. Run-length data has no length known from the image's size, and
// its comment gives 1 line.
TEST_F(ImageDataWriterTest, TheDataLengthCommentCountsByEncoding) {
    struct Case {
        int32_t encoding;
        bool compressed;
        int32_t width, rows;
        const char* comment;
        // Last and with a default, so that the cases which leave it out use form 3, three bytes a
        // sample.
        int32_t form = 3;
    };
    const Case cases[] = {
        // Four components a sample go as four planes a row: four lines a row.
        {kImageHex, false, 5, 3, "%%BeginData: 13 Hex Lines\n", 7},
        {kImageEscaped, false, 5, 3, "%%BeginData: 13 Binary Lines\n", 7},
        {kImageBinary, false, 5, 3, "%%BeginData: 66 Binary Bytes\n", 7},
        {kImageBinary, true, 5, 3, "%%BeginData: 1 Binary Lines\n", 7},
        {kImageHex, false, 5, 3, "%%BeginData: 4 Hex Lines\n"},
        {kImageBinary, false, 5, 3, "%%BeginData: 51 Binary Bytes\n"},  // 3 x 15 + the operator's line
        {kImageBinaryToo, false, 5, 3, "%%BeginData: 51 Binary Bytes\n"},
        {kImageBinary, true, 5, 3, "%%BeginData: 1 Binary Lines\n"},
        {kImageEscaped, false, 5, 3, "%%BeginData: 4 Binary Lines\n"},
        // Past 4 GiB of samples: the true count, never one cut to 32 bits.
        {kImageBinary, false, 100000, 30000, "%%BeginData: 9000000006 Binary Bytes\n"},
        {kImageHex, false, 1, 0x7FFFFFFF, "%%BeginData: 2147483648 Hex Lines\n"},
        // An encoding of no known kind counts nothing (it is not taken as another one).
        {256, false, 5, 3, "%%BeginData: "},
        {-1, false, 5, 3, "%%BeginData: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        ImageDataWriter writer(c.encoding, c.compressed);
        writer.width = c.width;
        writer.rows = c.rows;
        writer.form = c.form;
        const std::string header = written([&] { writer.writeImageHeader(); });
        EXPECT_TRUE(writer.isWritten());
        // For an unknown encoding the comment has neither count nor line end, so the expected text
        // runs on as "%%BeginData: gData". The value 256 also shows that the encoding is not cut
        // to its low byte, which would be 0, a mode in use.
        EXPECT_NE(header.find(std::string(c.comment) + "gData\n"), std::string::npos) << header;
    }
    ImageDataWriter wide(kImageBinary, false);
    wide.width = 0x7FFFFFFF;
    wide.rows = 0x7FFFFFFF;
    wide.form = 7;
    written([&] { wide.writeImageHeader(); });
    // The product is 2^64 - 2^34 + 4, which still fits in 64 bits; the 6 bytes of the operator's
    // line added to it do not wrap round to zero either.
    EXPECT_EQ(wide.dataBytes(), uint64_t(0x7FFFFFFF) * 0x7FFFFFFF * 4);
    EXPECT_NE(wide.dataBytes() + 6, 0u);
    // The row buffer of the widest row of three bytes a sample, never a length cut to 32 bits.
    ImageDataWriter widest(kImageHex, false);
    widest.width = 0x7FFFFFFF;
    widest.rows = 1;
    widest.form = 3;
    // 3 x 2147483647 = 6442450941, more than 32 bits hold.
    EXPECT_NE(written([&] { widest.writeImageHeader(); }).find(" 6442450941 1 gImgBuf\n"), std::string::npos);
}

TEST_F(ImageDataWriterTest, FormsWithoutAHeaderWriteNothing) {
    // A refused form shows in two ways: nothing reaches the stream, and isWritten stays false.
    for (int32_t form : {0, 8, 10, -1}) {
        ImageDataWriter writer(kImageHex, false);
        writer.width = 4;
        writer.rows = 4;
        writer.form = form;
        EXPECT_EQ(written([&] { writer.writeImageHeader(); }), "") << form;
        EXPECT_FALSE(writer.isWritten());
    }
}

// A one-bit mask: a bit a sample, its row of (w + 7) / 8 bytes (9 pixels: 2 bytes, four
// hexadecimal digits), painted by the mask operator.
TEST_F(ImageDataWriterTest, AOneBitMaskRowHoldsEightPixelsAByte) {
    ImageDataWriter writer(kImageHex, false);
    writer.width = 9;
    writer.rows = 3;
    writer.form = kImageFormMask;
    EXPECT_EQ(written([&] { writer.writeImageHeader(); }),
              "9 3 1 [ 9 0 0 3 0 0 ] 2 1 gImgBuf\n0 gImgSrc gImgDict\n%%BeginData: 4 Hex Lines\ngImgMask\n");
    EXPECT_TRUE(writer.isWritten());
    EXPECT_EQ(writer.bits(), 1);
    EXPECT_EQ(writer.rowBytes(), 2u);
    // Raw bytes are counted here, 2 a row for 3 rows, not the 12 hexadecimal digits they turn
    // into. The header's comment counts lines instead: 3 rows and the operator's line.
    EXPECT_EQ(writer.dataBytes(), 6u);
}

TEST_F(ImageDataWriterTest, TheEndCommentStartsItsLineAfterBinaryData) {
    for (int32_t encoding : {kImageHex, kImageBinary, kImageEscaped, kImageBinaryToo}) {
        ImageDataWriter writer(encoding, false);
        const std::string end = written([&] {
            // Stands for image data that ends without a line break. Raw bytes can end anywhere, so
            // in the binary encodings the end comment must bring its own newline to begin a line.
            psWriteCString("x");
            writer.writeDataEndComment();
        });
        const bool binary = encoding == kImageBinary || encoding == kImageBinaryToo;
        EXPECT_EQ(end, binary ? "x\n%%EndData\n" : "x%%EndData\n") << encoding;
    }
}

// Every form with a header, in every encoding: Ghostscript reads back the very samples.
TEST_F(ImageDataWriterTest, GhostscriptReadsBackEverySampleOfEveryFormAndEncoding) {
    struct Form {
        int32_t form, spaceParameter, components;
    };
    // The component count is what the capture must report and how many bytes a pixel takes in the
    // sample list; only form 7 has its rows split into planes.
    const Form forms[] = {{1, 0, 3}, {2, 0, 1}, {3, 0, 3}, {4, 0, 1}, {5, 1, 3}, {6, 1, 3}, {7, 2, 4}};
    struct Encoding {
        PsDataEncoding encoding;
        const char* name;
    };
    const Encoding encodings[] = {
        {{0, false}, "hex"}, {{1, false}, "binary"}, {{3, false}, "binary too"}, {{2, false}, "escaped"}, {{1, true}, "runs"}};
    struct Size {
        int32_t width, rows;
    };
    // Rows of odd width, and a single pixel.
    for (const Size size : {Size{7, 3}, Size{1, 1}}) {
        for (const Form& f : forms) {
            for (const Encoding& e : encodings) {
                const int32_t kWidth = size.width, kRows = size.rows;
                SCOPED_TRACE(std::to_string(f.form) + " " + e.name + " " + std::to_string(kWidth) + "x" + std::to_string(kRows));
                // The header follows the arguments given to the writer, while the rows are encoded
                // by this global setting. Both must name the same encoding, or the procedures
                // would decode the data wrongly.
                setPsDataEncoding(e.encoding);
                // Samples that the encodings escape, runs and single bytes among them.
                std::vector<uint8_t> samples;
                // Zero at each fifth place, otherwise a value that wraps at 256: i = 7 gives 259,
                // stored as 3, and i = 9 gives 333 + 200 = 533, stored as 21.
                for (int32_t i = 0; i < kWidth * kRows * f.components; ++i)
                    samples.push_back(i % 5 == 0 ? 0 : uint8_t(i * 37 + (i / 9) * 200));
                ImageDataWriter writer(e.encoding.mode, e.encoding.runLength);
                writer.width = kWidth;
                writer.rows = kRows;
                writer.form = f.form;
                writer.spaceParameter = f.spaceParameter;
                const std::string body = written([&] {
                    writer.writeImageHeader();
                    const size_t row = size_t(kWidth) * f.components;
                    // Working space for the plane split, declared outside the loop so that the
                    // rows share one buffer.
                    std::vector<uint8_t> planes;
                    for (int32_t r = 0; r < kRows; ++r)
                        psWriteImageDataByPlane(samples.data() + r * row, int32_t(row), planes,
                                                f.form == 7 ? kCmykModel : kRgbModel);
                    writer.writeDataEndComment();
                });
                // The trailing line runs only if the data procedures took exactly their own bytes.
                // Had they stopped early, the rest of the samples would be read as program text.
                const GhostscriptRun run = runGhostscript(capturingProlog() + body + "(done) =\n");
                ASSERT_EQ(run.status, 0) << run.err << body;
                // The order in which the capture prints: width, height, components, bits, then the
                // samples pixel by pixel, which for form 7 means that the planes have been put
                // together again.
                std::vector<int64_t> want = {kWidth, kRows, f.components, 8};
                want.insert(want.end(), samples.begin(), samples.end());
                EXPECT_EQ(numbersOf(run.out), want) << run.out;
                EXPECT_NE(run.out.find("done"), std::string::npos);
            }
        }
    }
}

// Four-component samples go as four planes a row, each its own data source: Ghostscript's
// own image operator on a CMYK device prints every sample's inks exactly, in every encoding.
TEST_F(ImageDataWriterTest, CmykPlanesPrintTheirInksExactlyInEveryEncoding) {
    constexpr int32_t kW = 5, kH = 3;
    std::vector<uint8_t> samples;
    // Values wrap at 256, so i = 5 gives 265 + 11 = 276, stored as 20. With four inks a pixel, the
    // zero at each seventh place falls on different inks.
    for (int32_t i = 0; i < kW * kH * 4; ++i) samples.push_back(i % 7 == 0 ? 0 : uint8_t(i * 53 + 11));
    const PsDataEncoding encodings[] = {{0, false}, {1, false}, {3, false}, {2, false}, {1, true}};
    for (const PsDataEncoding e : encodings) {
        SCOPED_TRACE(std::to_string(e.mode) + (e.runLength ? " runs" : ""));
        setPsDataEncoding(e);
        ImageDataWriter writer(e.mode, e.runLength);
        writer.width = kW;
        writer.rows = kH;
        // The form is not set by hand here: psImageColourProc gets the writer and the image type,
        // and has to accept them before a header is written.
        ASSERT_TRUE(psImageColourProc(writer, kImageTypeCmyk));
        const std::string body = written([&] {
            writer.writeImageHeader();
            std::vector<uint8_t> planes;
            for (int32_t r = 0; r < kH; ++r) psWriteImageDataByPlane(samples.data() + r * kW * 4, kW * 4, planes, kCmykModel);
            writer.writeDataEndComment();
        });
        TempFolder dir;
        const std::string file = dir.pathOf("planes.ps"), raster = dir.pathOf("planes.cmyk");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Ghostscript opens it. At 72 dots an inch the page of 5 by 3 points is 5 by 3 device
        // pixels, and the scale spreads the image's unit square over it, one sample to a pixel.
        std::ofstream(file, std::ios::binary)
            << "/bd { bind def } def /GalleyDict 100 dict def GalleyDict begin\n"
            << written([] {
                   psWritePrologPiece(-1020);
                   psWritePrologPiece(-1042);
               })
            << "<< /PageSize [" << kW << " " << kH << "] >> setpagedevice " << kW << " " << kH << " scale\n"
            << body << "showpage\n";
        ProgramLaunch launch;
        launch.program = programOnPath("gs");
        // With 256 levels an ink takes a whole byte, so the raster file holds four bytes a pixel:
        // 5 x 3 x 4 = 60, the size of the sample list.
        launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=bitcmyk", "-dGrayValues=256", "-r72",
                       "-sOutputFile=" + raster, file};
        const ProgramRun run = runProgram(launch);
        ASSERT_EQ(run.status, 0) << run.out << run.err << body;
        const std::string inks = readFile(raster);
        ASSERT_EQ(inks.size(), samples.size()) << run.out << run.err;
        // The device's rows go from the top; the image's first row lies at the bottom.
        for (int32_t r = 0; r < kH; ++r)
            for (int32_t b = 0; b < kW * 4; ++b)
                EXPECT_EQ(uint8_t(inks[size_t((kH - 1 - r) * kW * 4 + b)]), samples[size_t(r * kW * 4 + b)]) << r << " " << b;
        // "/gImgN 4 def" has 12 characters and one separator follows, so the offset of 13 demands
        // that gImgPlanes comes directly after the definition. If both were absent the two sides
        // would still differ.
        EXPECT_EQ(body.find("gImgPlanes"), body.find("/gImgN 4 def") + 13) << body;
    }
}

// A raster drawn on the PostScript canvas prints as its own pixels: colour output as RGB,
// grey output as each pixel's luminance.
TEST_F(ImageDataWriterTest, ARasterOnThePostScriptCanvasPrintsItsPixels) {
    constexpr int32_t kW = 6, kH = 4;
    Raster raster(kW, kH, 32);
    // The factors keep each channel within its byte: the last pixel, (5, 3), is 200, 180, 160, or
    // 0xC8B4A0.
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) raster.setRaw(x, y, uint32_t((x * 40) << 16 | (y * 60) << 8 | (x + y) * 20));
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour);
        DrawProcState& state = drawProcState();
        const DrawProcState saved = state;
        state.outputOptions = colour ? 1 : 0;
        state.printFlags = 0;
        const std::string page = written([&] {
            // The canvas lives inside the capture, so that anything it writes when it is made or
            // destroyed is part of the page.
            PostScriptCanvas canvas;
            canvas.drawRaster(raster, {0, 0, double(kW), double(kH)});
        });
        // Put back before the first ASSERT, which would leave the test early and let the changed
        // options reach later tests.
        state = saved;
        TempFolder dir;
        // The canvas counts y downwards and PostScript upwards. The translate and the negative
        // scale take (x, y) to (x, 4 - y), so raster row 0 ends up as the top row of the rendered
        // pixels.
        std::string program = "/bd { bind def } def /GalleyDict 100 dict def GalleyDict begin\n" +
                              written([] {
                                  psWritePrologPiece(-1020);
                                  psWritePrologPiece(-1042);
                              }) +
                              "<< /PageSize [6 4] >> setpagedevice 0 4 translate 1 -1 scale\n" + page + "showpage\n";
        const std::string file = dir.pathOf("page.ps");
        std::ofstream(file, std::ios::binary) << program;
        std::string errors;
        const Pixels pixels = renderWithGhostscript(file, 72, &errors);
        ASSERT_GT(pixels.width, 0) << errors << page;
        ASSERT_EQ(pixels.width, kW);
        ASSERT_EQ(pixels.height, kH);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const uint32_t rgb = raster.rgb(x, y);
                uint32_t want = rgb;
                if (!colour) {
                    // Multiplying by 257 widens 8 bits to 16 with both ends exact (255 becomes
                    // 65535), as luminanceOf takes 16-bit channels; the shift keeps the high byte
                    // of its result.
                    const uint8_t l = uint8_t(luminanceOf({uint16_t((rgb >> 16 & 0xFF) * 257), uint16_t((rgb >> 8 & 0xFF) * 257),
                                                           uint16_t((rgb & 0xFF) * 257)}) >> 8);
                    want = uint32_t(l) << 16 | uint32_t(l) << 8 | l;
                }
                EXPECT_EQ(pixels.rgb[size_t(y) * kW + x], want) << x << "," << y;
            }
    }
}

// CMYK output writes a raster's pixels as the colour layer's CMYK, as its other colours.
TEST_F(ImageDataWriterTest, CmykOutputWritesTheRastersCmyk) {
    Raster raster(3, 2, 32);
    const uint32_t pixels[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0xFFFFFF, 0x102030};
    for (int32_t i = 0; i < 6; ++i) raster.setRaw(i % 3, i / 3, pixels[i]);
    DrawProcState& state = drawProcState();
    const DrawProcState saved = state;
    // Bit 0 alone gave RGB output in the raster test above; bit 12 added to it turns the output to
    // CMYK.
    state.outputOptions = 1 | (1u << 12);
    state.printFlags = 0;
    const std::string page = written([&] {
        PostScriptCanvas canvas;
        canvas.drawRaster(raster, {0, 0, 3, 2});
    });
    state = saved;
    // No page setup or flip is needed, because the capture prints the samples and paints nothing.
    const GhostscriptRun run = runGhostscript(capturingProlog() + page);
    ASSERT_EQ(run.status, 0) << run.err << page;
    std::vector<int64_t> want = {3, 2, 4, 8};
    for (uint32_t p : pixels) {
        const uint16_t rgb[3] = {uint16_t((p >> 16 & 0xFF) * 257), uint16_t((p >> 8 & 0xFF) * 257), uint16_t((p & 0xFF) * 257)};
        uint16_t cmyk[4];
        rgbToCmyk(rgb, cmyk);
        // The high byte of each 16-bit ink is what is printed, in pixel order, since the capture
        // interleaves the planes.
        for (uint16_t v : cmyk) want.push_back(v >> 8);
    }
    EXPECT_EQ(numbersOf(run.out), want);
}

// A lookup image prints each sample as its index's colour: every one of 256 levels of a
// two-colour blend, exactly, in every encoding, one byte a sample; in CMYK output the
// lookup's colours are the colour layer's CMYK of them, over DeviceCMYK.
constexpr int32_t kSide = 16;

TEST_F(ImageDataWriterTest, ALookupImagePrintsEachIndexAsItsColour) {
    const std::vector<std::vector<uint8_t>> lookup =
        buildLookupVectors({0xFFFF, 0xE000, 0x2000}, {0x1000, 0x8000, 0xFFFF}, true);
    ASSERT_EQ(lookup.size(), 256u);
    // Captures one page under the given output options and puts the draw state back before
    // returning, so the assertions on the page cannot leave it changed.
    const auto draw = [&](uint32_t outputOptions) {
        DrawProcState& state = drawProcState();
        const DrawProcState saved = state;
        state.outputOptions = outputOptions;
        state.printFlags = 0;
        const std::string page = written([&] {
            PostScriptCanvas canvas;
            canvas.drawLookupImage({0, 0, double(kSide), double(kSide)}, kSide, kSide, lookup,
                                   [](int32_t row, uint8_t* samples) {
                                       // The index rises along the image: row 2, x 3 gives 2 x 16
                                       // + 3 = 35.
                                       for (int32_t x = 0; x < kSide; ++x) samples[x] = uint8_t(row * kSide + x);
                                       // False says that the source has no such row. Rows 0 to 14
                                       // give the indices 0 to 239, and row 15 is printed as index
                                       // 255 whatever was put in the buffer.
                                       return row < kSide - 1;  // the last row from the lookup's end
                                   });
        });
        state = saved;
        return page;
    };
    const PsDataEncoding encodings[] = {{0, false}, {1, false}, {2, false}, {1, true}};
    for (const PsDataEncoding& e : encodings) {
        SCOPED_TRACE(std::to_string(e.mode) + (e.runLength ? " runs" : ""));
        setPsDataEncoding(e);
        const std::string page = draw(1);
        EXPECT_NE(page.find("gImgIdx"), std::string::npos) << page;
        TempFolder dir;
        const std::string program = "/bd { bind def } def /GalleyDict 100 dict def GalleyDict begin\n" +
                                    written([] {
                                        psWritePrologPiece(-1020);
                                        psWritePrologPiece(-1042);
                                    }) +
                                    "<< /PageSize [16 16] >> setpagedevice 0 16 translate 1 -1 scale\n" + page +
                                    "showpage\n";
        const std::string file = dir.pathOf("page.ps");
        std::ofstream(file, std::ios::binary) << program;
        std::string errors;
        const Pixels pixels = renderWithGhostscript(file, 72, &errors);
        ASSERT_EQ(pixels.width, kSide) << errors << page;
        ASSERT_EQ(pixels.height, kSide);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const size_t index = y == kSide - 1 ? 255 : size_t(y * kSide + x);
                const std::vector<uint8_t>& v = lookup[index];
                const uint32_t want = uint32_t(v[0]) << 16 | uint32_t(v[1]) << 8 | v[2];
                EXPECT_EQ(pixels.rgb[size_t(y) * kSide + x], want) << x << "," << y;
            }
    }
    // The loop ends with run-length binary set; the CMYK page goes out in the default encoding.
    setPsDataEncoding({});
    // CMYK: the samples are the indices, the lookup each colour's CMYK.
    const std::string page = draw(1 | (1u << 12));
    // The double slash puts the operator itself into the wrapper, which would otherwise call
    // itself without end. The wrapper keeps the colour space array in gSeen; of an Indexed space,
    // element 1 is the base space and element 3 the lookup string, printed after the samples.
    const GhostscriptRun run =
        runGhostscript("/setcolorspace { dup /gSeen exch def //setcolorspace } def\n" + capturingProlog() + page +
                       "gSeen dup 1 get ==only ( ) print 3 get { = } forall\n");
    ASSERT_EQ(run.status, 0) << run.err << page;
    std::vector<int64_t> want = {kSide, kSide, 1, 8};
    for (int32_t i = 0; i < kSide * kSide; ++i) want.push_back(i < kSide * (kSide - 1) ? i : 255);
    // After the 256 samples come the lookup's bytes, four for each of its 256 colours.
    for (const std::vector<uint8_t>& v : lookup) {
        const uint16_t rgb[3] = {uint16_t(v[0] * 257), uint16_t(v[1] * 257), uint16_t(v[2] * 257)};
        uint16_t cmyk[4];
        rgbToCmyk(rgb, cmyk);
        for (uint16_t c : cmyk) want.push_back(c >> 8);
    }
    EXPECT_NE(run.out.find("/DeviceCMYK"), std::string::npos) << run.out;
    std::string numbers = run.out;
    // The name stands between the samples and the lookup's bytes, and numbersOf would stop at it,
    // so its 11 characters are taken out first.
    numbers.replace(numbers.find("/DeviceCMYK"), 11, "");
    EXPECT_EQ(numbersOf(numbers), want);
    // No lookup, or more than 256 levels, writes no image.
    ImageDataWriter writer(0, false);
    writer.width = writer.rows = 1;
    writer.form = kImageFormLookup;
    EXPECT_EQ(written([&] { writer.writeImageHeader(); }), "");
    // One level too many: a one-byte sample reaches index 255 at most.
    writer.lookup.assign(257, {0, 0, 0});
    EXPECT_EQ(written([&] { writer.writeImageHeader(); }), "");
    EXPECT_FALSE(writer.isWritten());
}

}  // namespace
