// The open TIFF as a clipping source: its saved paths from tag 34377, its ink traced pixel
// for pixel, and a picture too wide for 16-bit chains answering 80 before it is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "fileformat/tests/program_resources.h"
#include "geometry/point_in_shape.h"
#include "pictures/clip_source_state.h"
#include "pictures/embedded_paths.h"
#include "pictures/mask_tracing.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/tests/tiff_builder.h"
#include "pictures/raster/tiff_masks.h"
#include "pictures/mask_edge_chains.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/tiff_clip_source.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/trace_records.h"
#include "pictures/trace_progress.h"
#include "toolbox/resources.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// A bilevel picture (1 is ink) of the grid's '#' pixels.
StripTiff bilevel(const std::vector<std::string>& grid) {
    // Packs every row into whole bytes, leftmost pixel in the top bit, so ".####..##." becomes
    // 0x79 0x80. The width comes from the first row alone: the grid needs at least one row, and
    // all its rows must be equally long.
    StripTiff t;
    t.width = uint32_t(grid[0].size());
    t.height = uint32_t(grid.size());
    t.bits = 1;
    t.photometric = 0;
    std::vector<uint8_t> bytes;
    for (const std::string& row : grid) {
        // Rounding up starts each row on a byte of its own: ten pixels take (10 + 7) / 8 = 2
        // bytes, and the six bits left over stay 0, which is no ink.
        std::vector<uint8_t> packed((row.size() + 7) / 8, 0);
        for (size_t x = 0; x < row.size(); ++x)
            if (row[x] == '#') packed[x / 8] |= uint8_t(0x80 >> (x % 8));
        bytes.insert(bytes.end(), packed.begin(), packed.end());
    }
    // The whole picture is one strip, so a test that changes the strip or its offset changes every
    // row at once.
    t.strips = {bytes};
    return t;
}

// The open TIFF's clipping path traced as the clipping pane traces it (inner outlines
// kept), with a state of its own that is reset after.
ShapeHandle traceOpenClipping(int16_t channel, Fixed tolerance) {
    // The state lives only for this call. The shape outlasts the reset below and belongs to the
    // caller, who disposes of it.
    ClipSourceState state;
    state.flags = kClipSourceClipping;
    TraceParameters parameters;
    parameters.tolerance = tolerance;
    parameters.flags = kTraceKeepInner;
    ShapeHandle s = traceOpenTiffMask(&state, channel, 50, &parameters);
    resetClipPathState(true, &state);
    return s;
}

TEST(TiffClipSource, TheInkTracesPixelForPixel) {
    RasterRunScope scope;
    ASSERT_TRUE(scope.ready);
    // The tolerance below one half that keeps every step also runs the filter, which
    // leaves a picture without specks or pinholes as it is.
    ScopedProgramResources resources;
    // The blank border keeps the ink off the picture's edges. The left figure is a ring around a
    // hole two pixels wide, which checks that inner outlines are kept; the right one is a hook
    // that is open to the left.
    const std::vector<std::string> grid = {"..........", ".####..##.", ".#..#...#.", ".####.###.", ".........."};
    RasterBytes file(bilevel(grid).bytes());
    ASSERT_EQ(file.open(), noErr);
    // 0x4000 is a quarter in 16.16 fixed point, so it is not zero and the filter runs, yet it
    // stays below one half.
    ShapeHandle s = traceOpenClipping(0, 0x4000);
    ASSERT_NE(s, nullptr) << pictureOperationError();
    // The vertical coordinate goes first. Points are taken at pixel centres, for example 1.5 and
    // 1.5 for the pixel at 1,1, because the outlines run along the pixel edges, where inside and
    // outside would be undecided.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(pointInShape(Fixed((y + 0.5) * 65536), Fixed((x + 0.5) * 65536), s, nullptr, nullptr, false),
                      grid[size_t(y)][size_t(x)] == '#')
                << x << "," << y;
    HandleDispose(s);
}

TEST(TiffClipSource, ATolerancePassesTheMaskThroughTheFilter) {
    RasterRunScope scope;
    ASSERT_TRUE(scope.ready);
    ScopedProgramResources resources;
    // A speck and a pinhole: the filter takes out both, only the square's outline stays.
    const std::vector<std::string> grid = {"..........", ".#........", "....#####.", "....##.##.",
                                           "....#####.", ".........."};
    // The same picture is opened and traced twice: a tolerance of zero skips the filter, one whole
    // pixel runs it.
    for (Fixed tolerance : {Fixed(0), Fixed(kFixedOne)}) {
        RasterBytes file(bilevel(grid).bytes());
        ASSERT_EQ(file.open(), noErr);
        ShapeHandle s = traceOpenClipping(0, tolerance);
        ASSERT_NE(s, nullptr);
        // Unfiltered there are three contours: the speck, the square's outline and the pinhole's.
        // Filtered, only the square's is left.
        EXPECT_EQ(contourCount(s), tolerance ? 1 : 3) << tolerance;
        // Row 3, column 6 is the pinhole, so its centre lies inside the shape only when the filter
        // has closed it.
        EXPECT_EQ(pointInShape(Fixed(3.5 * 65536), Fixed(6.5 * 65536), s, nullptr, nullptr, false), tolerance != 0);
        HandleDispose(s);
        // The reader lets go of the picture while the bytes still exist, as `file` is destroyed
        // only at the end of this pass.
        releaseTiffReader();
    }
}

// A grey picture with an alpha channel: the grid's '#' pixels dark and opaque, the rest
// white and transparent.
StripTiff greyWithAlpha(const std::vector<std::string>& grid) {
    // Each pixel becomes two neighbouring bytes, grey and then alpha: "#." is stored as 0, 255,
    // 255, 0. The two samples are opposites, so tracing the wrong channel would give the inverse
    // picture.
    StripTiff t;
    t.width = uint32_t(grid[0].size());
    t.height = uint32_t(grid.size());
    t.samples = 2;
    std::vector<uint8_t> bytes;
    for (const std::string& row : grid)
        for (char c : row) bytes.insert(bytes.end(), {uint8_t(c == '#' ? 0 : 255), uint8_t(c == '#' ? 255 : 0)});
    t.strips = {bytes};
    // The builder serves only to encode one directory entry, which is then handed to the strip
    // picture; no file is built from it.
    TiffBuilder extra;
    // Tag 338 is ExtraSamples, and the value 2 declares the second sample to be unassociated
    // alpha.
    extra.add(338, 3, {2});
    t.more = extra.entries;
    return t;
}

// Whether each pixel's centre lies inside the shape, row by row.
std::vector<std::string> filledBack(ShapeHandle s, int32_t width, int32_t height) {
    // Samples the shape at pixel centres, vertical coordinate first, and gives back the same kind
    // of grid the tests draw, so two shapes compare as text whatever point or contour each begins
    // with.
    std::vector<std::string> out(size_t(height), std::string(size_t(width), '.'));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (pointInShape(Fixed((y + 0.5) * 65536), Fixed((x + 0.5) * 65536), s, nullptr, nullptr, false))
                out[size_t(y)][size_t(x)] = '#';
    return out;
}

// Runs two routes over the same open picture, one tracing the rows as they are read and one
// rendering a whole mask first, and demands the same area and the same number of contours from
// both.
TEST(TiffClipSource, RowsTracedAsTheyAreReadMatchTheWholeMask) {
    RasterRunScope scope;
    ASSERT_TRUE(scope.ready);
    ScopedProgramResources resources;
    // Widths off every byte and word edge, holes, islands in holes, specks, pinholes and
    // areas meeting only at corners, reaching every edge of the picture.
    uint32_t seed = 12345;
    // A linear congruential generator that wraps at 32 bits. The fixed seed gives the same grids
    // on every run, and the upper 16 bits are used because the low bits of such a generator repeat
    // after short periods. The seed is captured by reference, so each grid continues the sequence.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int32_t width : {1, 7, 9, 33, 70}) {
        for (int32_t height : {1, 2, 3, 29}) {
            std::vector<std::string> grid(size_t(height), std::string(size_t(width), '.'));
            for (std::string& row : grid)
                for (char& c : row) c = next() % 3 == 0 ? '#' : '.';
            // One random grid serves both kinds of picture and the three tolerances, so a failure
            // in a single combination points at that route and not at the pixels.
            for (bool alpha : {false, true}) {
                for (Fixed tolerance : {Fixed(0), Fixed(0x4000), Fixed(kFixedOne)}) {
                    SCOPED_TRACE(testing::Message() << width << "x" << height << (alpha ? " alpha" : " ink")
                                                    << " tolerance " << tolerance);
                    // Ink is traced as channel 0 and the alpha sample as channel 1.
                    const int16_t channel = alpha ? 1 : 0;
                    RasterBytes file(alpha ? greyWithAlpha(grid).bytes() : bilevel(grid).bytes());
                    ASSERT_EQ(file.open(), noErr);
                    // The rows as they are read.
                    ShapeHandle streamed = traceOpenClipping(channel, tolerance);
                    // Taken before the second route runs, so that the message of the comparison
                    // below reports the streamed trace's own error.
                    const int16_t streamedError = pictureOperationError();
                    // The whole mask, filtered in place, then traced.
                    OffscreenBitmap mask = renderTiffMask(50, channel, 0, kFixedOne, nullptr, nullptr);
                    ASSERT_TRUE(mask);
                    // The alpha mask is inverted before the filter and the tracer see it, while
                    // the ink mask goes in as rendered. Without this the two routes would outline
                    // opposite areas.
                    if (alpha) invertMaskBitmap(mask);
                    // The filter has to run before the trace and for any tolerance but zero, as it
                    // does when the rows are streamed.
                    if (tolerance) {
                        ASSERT_EQ(filterBitmap(mask), noErr);
                    }
                    // This route calls the tracer directly, so the flags and the scale of the
                    // state are filled in here by hand.
                    ClipSourceState whole;
                    whole.flags = kClipSourceClipping;
                    whole.clippingScale = kFixedOne;
                    TraceParameters same;
                    same.tolerance = tolerance;
                    same.flags = kTraceKeepInner;
                    ShapeHandle traced = traceMaskToShape(mask, &same, &whole);
                    disposeOffscreenBitmap(mask);
                    resetClipPathState(true, &whole);
                    // No shape is an accepted result as long as both routes agree: a grid of 1 x 1
                    // may hold no '#' at all. The comparisons that follow need both shapes.
                    ASSERT_EQ(streamed == nullptr, traced == nullptr) << streamedError;
                    if (streamed) {
                        // The areas are compared instead of the contour points, which leaves each
                        // route free to start an outline anywhere.
                        EXPECT_EQ(filledBack(streamed, width, height), filledBack(traced, width, height));
                        EXPECT_EQ(contourCount(streamed), contourCount(traced));
                    }
                    HandleDispose(streamed);
                    HandleDispose(traced);
                    // Cleared so that an error of this combination is not reported by the next
                    // one.
                    setPictureOperationError(0);
                    releaseTiffReader();
                }
            }
        }
    }
}

// The scale across is 20 / 10 = 2 points a pixel and the scale down is 16 / 4 = 4. One common
// scale would put the outlines wrong in at least one direction.
TEST(TiffClipSource, RowsAreScaledToThePictureAcrossAndDownApart) {
    RasterRunScope scope;
    ASSERT_TRUE(scope.ready);
    ScopedProgramResources resources;
    // A picture whose points are not square in pixels (its two resolutions differ, or a
    // preview drawn to a box of another shape): 10 x 4 pixels over 20 x 16 points.
    const std::vector<std::string> grid = {"##........", "##....####", "......####", "#........#"};
    for (bool clipping : {true, false}) {
        SCOPED_TRACE(clipping);
        RasterBytes file(bilevel(grid).bytes());
        ASSERT_EQ(file.open(), noErr);
        ClipSourceState state;
        // The scaling must hold for a clipping source and for one without the flag, so both run
        // over the same picture.
        state.flags = clipping ? kClipSourceClipping : 0;
        state.pictureWidth = 20 * kFixedOne;
        state.pictureHeight = 16 * kFixedOne;
        TraceParameters parameters;
        parameters.flags = kTraceKeepInner;
        ShapeHandle s = traceOpenTiffMask(&state, 0, 50, &parameters);
        ASSERT_NE(s, nullptr) << pictureOperationError();
        // A pixel covers 2 x 4 points, so its centre lies at 2x + 1 across and 4y + 2 down: pixel
        // 9,3 is tested at 19 across and 14 down.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(pointInShape(Fixed((4 * y + 2) * 65536), Fixed((2 * x + 1) * 65536), s, nullptr, nullptr, false),
                          grid[size_t(y)][size_t(x)] == '#')
                    << x << "," << y;
        HandleDispose(s);
        resetClipPathState(true, &state);
        releaseTiffReader();
    }
}

TEST(TiffClipSource, RowsThatCannotBeReadFailAndKeepNoChainPool) {
    RasterRunScope scope;
    ASSERT_TRUE(scope.ready);
    ScopedProgramResources resources;
    // The first strip's pixels lie past the file's end: the first row read fails.
    std::vector<uint8_t> bytes = bilevel({"#.#.#.#.#.", ".#.#.#.#.#"}).bytes();
    // The directory's offset is read low byte first from bytes 4 to 7 of the header. The top byte
    // is widened to unsigned before its shift, since shifting it as an int could run into the sign
    // bit.
    const uint32_t directory = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
    // The directory starts with a 2-byte count followed by entries of 12 bytes each: with the
    // directory at 8, the first entry is at 10 and the second at 22.
    for (uint32_t e = 0, n = bytes[directory] | bytes[directory + 1] << 8; e < n; ++e) {
        const size_t at = directory + 2 + 12 * e;
        // Tag 273 is StripOffsets, and its value field lies 8 bytes into the entry. The new offset
        // is stored as 00 FF FF 7F, almost 2 GB into a file of a few hundred bytes.
        if ((bytes[at] | bytes[at + 1] << 8) == 273)
            for (int k = 0; k < 4; ++k) bytes[at + 8 + size_t(k)] = uint8_t(0x7FFFFF00u >> (8 * k));
    }
    // Both ways of reading rows are made to fail, directly and through the filter.
    for (Fixed tolerance : {Fixed(0), Fixed(0x4000)}) {
        SCOPED_TRACE(tolerance);
        RasterBytes file(bytes);
        // The case needs a picture that opens and fails only once its rows are read; a refusal at
        // the open would never reach the chain builder.
        if (file.open() != noErr) GTEST_SKIP() << "the reader refuses the directory itself";
        // Remembered before the call, because a failed build must leave the open picture's cell
        // sizes as it found them.
        const int32_t cellWidth = tiffTagValue(kTagCellWidth), cellLength = tiffTagValue(kTagCellLength);
        ClipSourceState state;
        state.flags = kClipSourceClipping;
        TraceParameters parameters;
        parameters.tolerance = tolerance;
        const TiffRowSource rows{0, 50, false};
        // The bitmap is empty because the pixels come from the row source.
        EXPECT_NE(buildEdgeChains(OffscreenBitmap(), &parameters, &state, &rows), noErr);
        // The block pool must be gone after a failure, and the cell tags checked below must have
        // their earlier values.
        EXPECT_FALSE(traceBlockPool().blocks);
        EXPECT_EQ(tiffTagValue(kTagCellWidth), cellWidth);
        EXPECT_EQ(tiffTagValue(kTagCellLength), cellLength);
        resetClipPathState(true, &state);
        releaseTiffReader();
    }
}

TEST(TiffClipSource, APictureOfFortyThousandPixelsIsTooComplex) {
    // Chain values are 16-bit: 32,767 pixels are traced, 32,768 and more answer 80.
    for (int32_t width : {32767, 32768, 40000}) {
        RasterRunScope scope;
        ASSERT_TRUE(scope.ready);
        // The one-pixel picture supplies the settings of a bilevel row; its width and strip are
        // then replaced.
        StripTiff t = bilevel({"#"});
        t.width = width;
        // 0xF0 is four ink pixels and four blank ones, so the row of 32,767 pixels holds 4,096
        // separate areas in its 4,096 bytes.
        t.strips = {std::vector<uint8_t>(size_t(width + 7) / 8, 0xF0)};
        RasterBytes file(t.bytes());
        ASSERT_EQ(file.open(), noErr);
        ClipSourceState state;
        TraceParameters parameters;
        ShapeHandle shape = traceOpenTiffMask(&state, 0, 50, &parameters);
        // 32,767 is the largest signed 16-bit value and must still give a shape without an error;
        // one pixel more is refused.
        if (width == 32767) {
            EXPECT_NE(shape, nullptr);
            EXPECT_EQ(pictureOperationError(), 0);
        } else {
            EXPECT_EQ(shape, nullptr) << width;
            EXPECT_EQ(pictureOperationError(), kPictureTooComplex) << width;
        }
        if (shape) HandleDispose(shape);
        // Neither outcome may leave a cancel behind, which the next trace would find.
        EXPECT_EQ(traceCancelWord(), 0);
        setPictureOperationError(0);
        resetClipPathState(true, &state);
    }
}

TEST(TiffClipSource, SavedPathsFromTheImageResources) {
    RasterRunScope scope;
    ASSERT_TRUE(scope.ready);
    // One saved path "Edge" of one closed subpath with two knots, and the clipping name.
    std::vector<uint8_t> path(26, 0);
    for (int k = 0; k < 2; ++k) {
        // A path record is 26 bytes: a 2-byte selector, here 1 for a linked knot of a closed
        // subpath, and 24 bytes of coordinates. They are 8.24 fixed point with the high byte
        // first, so a leading 0x01 is 1.0.
        std::vector<uint8_t> knot(26, 0);
        knot[1] = 1;
        knot[2 + 4 * 0] = uint8_t(k ? 0x01 : 0);  // vertical 1.0 for the second knot
        path.insert(path.end(), knot.begin(), knot.end());
    }
    // A resource is '8BIM', an id (0x07D0 is 2000, the first saved path), a name with a length
    // byte, and a 4-byte size. The name field is padded to an even length: 1 + 4 bytes and one
    // zero.
    std::vector<uint8_t> block = {'8', 'B', 'I', 'M', 0x07, 0xD0, 4, 'E', 'd', 'g', 'e', 0};
    const uint32_t n = uint32_t(path.size());
    block.insert(block.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    block.insert(block.end(), path.begin(), path.end());
    // Id 0x0BB7 is 2999, the clipping path's name. The resource's own name is empty, and its data
    // is the name "Edge" in 5 bytes, followed by a zero that the size does not count.
    block.insert(block.end(), {'8', 'B', 'I', 'M', 0x0B, 0xB7, 0, 0, 0, 0, 0, 5, 4, 'E', 'd', 'g', 'e', 0});
    StripTiff t = bilevel({"#"});
    TiffBuilder extra;
    // Type 7 is undefined bytes, so the entry's count is the length of the block.
    extra.bytes(34377, 7, block);
    t.more = extra.entries;
    RasterBytes file(t.bytes());
    ASSERT_EQ(file.open(), noErr);
    ClipSourceState state;
    readTiffPhotoshopResources(&state);
    ASSERT_EQ(state.pathCount, 1);
    // The two names come from different resources: this one from the header of resource 2000, the
    // next from the data of resource 2999.
    EXPECT_STREQ(embeddedPathName(state, 0), "Edge");
    EXPECT_STREQ(clippingPathName(state), "Edge");
    // The state holds the block itself, so the reset below is needed to give it up.
    EXPECT_TRUE(state.ownsResourceBlock);
    resetClipPathState(true, &state);
}

// An image-resource block of n saved paths "Path k" (three knots each, moved by k) and the
// clipping name "Path 5", big-endian as Photoshop writes it.
std::vector<uint8_t> pathBlock(int n) {
    std::vector<uint8_t> b;
    auto be16 = [&b](uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); };
    auto be32 = [&b](uint32_t v) { b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
    auto record = [&](uint16_t id, const std::string& name, const std::vector<int32_t>& words, uint16_t selectorsAt) {
        b.insert(b.end(), {'8', 'B', 'I', 'M'});
        be16(id);
        b.push_back(uint8_t(name.size()));
        b.insert(b.end(), name.begin(), name.end());
        // The padding looks at the whole block's length, which works because every record starts
        // at an even offset: "Path 0" needs 1 + 6 bytes and a zero, "Path 10" needs 1 + 7 and
        // none.
        if (b.size() & 1) b.push_back(0);
        (void)selectorsAt;
        // The size counts bytes while the data is held as 16-bit words: 52 words, four records of
        // 13, are written as 104.
        be32(uint32_t(words.size() * 2));
        for (int32_t w : words) be16(uint32_t(w) & 0xFFFF);
    };
    // 1.0 in 8.24 fixed point, as a fraction of the picture's side.
    constexpr int32_t one = 1 << 24;
    for (int k = 0; k < n; ++k) {
        // Records as 16-bit words: a closed-subpath record, then three knots.
        std::vector<int32_t> words = {0, 3};
        // Fills the subpath record, selector 0 and a count of three knots, up to 13 words, the 26
        // bytes every record has.
        words.resize(13, 0);
        // A triangle whose knots have handles along the way round (before, anchor, after;
        // v then h): an eighth of the chord from the knot before to the knot after.
        const int32_t anchors[3][2] = {{one / 8 + k * 9000, one / 4}, {one / 2, one * 3 / 4 - k * 20000},
                                       {one * 7 / 8, one / 4 + k * 7000}};
        int32_t points[3][6];
        // The neighbours wrap round, as the subpath is closed: knot 0 has knot 2 before it and
        // knot 1 after it. For k = 0 its anchor is 1/8, 1/4, the offset is -3/64, 1/16, and so the
        // handle before it lies at 11/64, 3/16.
        for (int i = 0; i < 3; ++i) {
            const int32_t* before = anchors[(i + 2) % 3];
            const int32_t* after = anchors[(i + 1) % 3];
            const int32_t tv = (after[0] - before[0]) / 8, th = (after[1] - before[1]) / 8;
            const int32_t v = anchors[i][0], h = anchors[i][1];
            const int32_t row[6] = {v - tv, h - th, v, h, v + tv, h + th};
            std::copy(row, row + 6, points[i]);
        }
        for (int knot = 0; knot < 3; ++knot) {
            // The middle knot gets selector 2, an unlinked knot, so both kinds of closed-subpath
            // knot are read.
            words.push_back(knot == 1 ? 2 : 1);
            for (int32_t v : points[knot]) {
                // The high word goes first, and each word is written high byte first, which makes
                // the pair one big-endian 32-bit number.
                words.push_back(int32_t(uint32_t(v) >> 16));
                words.push_back(v & 0xFFFF);
            }
        }
        record(uint16_t(2000 + k), "Path " + std::to_string(k), words, 0);
    }
    const std::string name = "Path 5";
    appendClippingPathName(b, name);
    return b;
}

// The numbers of an SVG path ImageMagick prints, in order.
std::vector<double> svgNumbers(const std::string& text) {
    // Takes the text between the quotes of the d attribute and skips the command letters: "M10,5
    // C-1.5e-3" gives 10, 5 and -0.0015. Output without such an attribute gives an empty list,
    // which the caller's size check then reports.
    std::vector<double> out;
    const size_t d = text.find(" d=\"");
    if (d == std::string::npos) return out;
    const std::string path = text.substr(d + 4, text.find('"', d + 4) - d - 4);
    static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?(e-?[0-9]+)?)");
    for (auto it = std::sregex_iterator(path.begin(), path.end(), number); it != std::sregex_iterator(); ++it)
        out.push_back(std::stod(it->str()));
    return out;
}

TEST(TiffClipSource, SavedPathsEqualImageMagicksPaths) {
    RasterRunScope scope;
    ASSERT_TRUE(scope.ready);
    const std::string convert = findTool({"convert"}), identify = findTool({"identify"});
    ASSERT_FALSE(convert.empty() || identify.empty()) << "ImageMagick is one of the test set-up's packages";
    TempFolder folder;
    // 48 is the most paths a state keeps: with 49 in the file the count must still be 48.
    for (int n : {48, 49}) {
        const std::string block = folder.path() + "/paths.8bim", tiff = folder.path() + "/paths.tif";
        const std::vector<uint8_t> bytes = pathBlock(n);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before ImageMagick reads the file.
        std::ofstream(block, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ProgramLaunch make;
        make.program = convert;
        make.args = {"-size", "40x20", "xc:white", "-profile", block, tiff};
        ASSERT_EQ(runProgram(make).status, 0);
        const std::string file = readWholeFile(tiff);
        RasterBytes raster(std::vector<uint8_t>(file.begin(), file.end()));
        ASSERT_EQ(raster.open(), noErr);
        ClipSourceState state;
        state.flags = kClipSourceClipping;
        // The picture's size in points equals its size in pixels, so the shape's coordinates can
        // be compared directly with the ones ImageMagick prints.
        state.pictureWidth = 40 * kFixedOne;
        state.pictureHeight = 20 * kFixedOne;
        readTiffPhotoshopResources(&state);
        ASSERT_EQ(state.pathCount, 48) << n;
        EXPECT_STREQ(clippingPathName(state), "Path 5");
        // The first path, the clipping path and the last one kept.
        for (int k : {0, 5, 47}) {
            ProgramLaunch ask;
            ask.program = identify;
            // ImageMagick numbers the matching resources from 1 while the state's index starts at
            // 0, hence k + 1.
            ask.args = {"-format", "%[8BIM:1999,2998:#" + std::to_string(k + 1) + "]", tiff};
            const ProgramRun run = runProgram(ask);
            ASSERT_EQ(run.status, 0);
            const std::vector<double> expected = svgNumbers(run.out);
            ShapeHandle s = embeddedPathShape(nullptr, k, &state, 0);
            ASSERT_NE(s, nullptr) << k;
            ASSERT_EQ(contourCount(s), 1);
            const ShapeContour* c = shapeContour(s, 0);
            const FixedPoint* p = contourPoints(c);
            // The contour holds triples of handle, anchor and handle, and one segment fewer than
            // triples. Twelve points give 12 / 3 - 1 = 3 segments; p[1] is the first anchor, and
            // the last point read is p[3 * 2 + 4], p[10].
            const int triples = contourPointCount(c) / 3 - 1;
            // M anchor, then per segment: control after, control before the next, next anchor.
            std::vector<double> traced = {p[1].h / 65536.0, p[1].v / 65536.0};
            for (int i = 0; i < triples; ++i)
                for (int j = 2; j <= 4; ++j) {
                    traced.push_back(p[3 * i + j].h / 65536.0);
                    traced.push_back(p[3 * i + j].v / 65536.0);
                }
            // The sizes must agree before the loop below uses the same index in both lists.
            ASSERT_EQ(traced.size(), expected.size()) << k << run.out;
            for (size_t i = 0; i < traced.size(); ++i) EXPECT_NEAR(traced[i], expected[i], 0.001) << k << " at " << i;
            HandleDispose(s);
        }
        resetClipPathState(true, &state);
        releaseTiffReader();
    }
}

}  // namespace
