// The '8BIM' walk of image resources and saved path records turned into shapes: listing,
// padding, the 48-path limit, malformed blocks, and the scaling of knots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pictures/clip_source_state.h"
#include "pictures/embedded_paths.h"
#include "pictures/trace_progress.h"
#include "geometry/shape_normalise.h"
#include "geometry/vertex_kinds.h"

namespace {

using Bytes = std::vector<uint8_t>;

void be16(Bytes* b, uint16_t v) {
    b->push_back(uint8_t(v >> 8));
    b->push_back(uint8_t(v));
}
void be32(Bytes* b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b->push_back(uint8_t(v >> s));
}

// One image-resource record, padded as the format pads it (from the block's start).
void resource(Bytes* block, uint16_t id, const std::string& name, const Bytes& data) {
    block->insert(block->end(), {'8', 'B', 'I', 'M'});
    be16(block, id);
    block->push_back(uint8_t(name.size()));
    block->insert(block->end(), name.begin(), name.end());
    if (block->size() & 1) block->push_back(0);
    be32(block, uint32_t(data.size()));
    block->insert(block->end(), data.begin(), data.end());
    if (data.size() & 1) block->push_back(0);
}

constexpr int32_t kOne = 1 << 24;

void knot(Bytes* b, uint16_t selector, int32_t v, int32_t h) {
    be16(b, selector);
    for (int k = 0; k < 3; ++k) {
        be32(b, uint32_t(v));
        be32(b, uint32_t(h));
    }
}
// A knot whose control points lie off its anchor.
void curvedKnot(Bytes* b, uint16_t selector, int32_t v, int32_t h, int32_t dv) {
    be16(b, selector);
    for (int32_t d : {-dv, 0, dv}) {
        be32(b, uint32_t(v + d));
        be32(b, uint32_t(h));
    }
}
void subpathRecord(Bytes* b, bool closed, uint16_t knots) {
    be16(b, closed ? 0 : 3);
    be16(b, knots);
    b->insert(b->end(), 22, 0);
}
Bytes squarePath() {
    Bytes p;
    subpathRecord(&p, true, 4);
    knot(&p, 1, 0, 0);
    knot(&p, 1, 0, kOne);
    knot(&p, 2, kOne, kOne);
    knot(&p, 1, kOne, 0);
    return p;
}

struct State {
    ClipSourceState s;
    explicit State(const Bytes& block) {
        s.resourceBlock = HandleNew(int32_t(block.size()));
        std::memcpy(*s.resourceBlock, block.data(), block.size());
        s.resourceBlockSize = int32_t(block.size());
        s.ownsResourceBlock = true;
        s.pictureWidth = 200 * kFixedOne;
        s.pictureHeight = 100 * kFixedOne;
        s.flags = kClipSourceClipping;
    }
    ~State() { resetClipPathState(true, &s); }
};

TEST(EmbeddedPaths, ListsNamesPaddedWithTheirData) {
    Bytes block = {'x', 'y', 'z'};  // bytes before the first signature are skipped
    resource(&block, 1005, "", {1, 2});
    resource(&block, 2000, "odd", squarePath());
    resource(&block, 2001, "even", squarePath());
    resource(&block, 2002, "", squarePath());  // no name: not listed
    resource(&block, 2999, "", {4, 'e', 'v', 'e', 'n'});
    State t(block);
    readEmbeddedPaths(&t.s);
    ASSERT_EQ(t.s.pathCount, 2);
    EXPECT_STREQ(embeddedPathName(t.s, 0), "odd");
    EXPECT_STREQ(embeddedPathName(t.s, 1), "even");
    EXPECT_EQ(embeddedPathName(t.s, 2), nullptr);
    // "odd" + NUL is 4 bytes, no pad; "even" + NUL is 5, one pad byte.
    EXPECT_EQ(t.s.clippingNameOffset, 4 + 8 + 6 + 8);
    EXPECT_STREQ(clippingPathName(t.s), "even");
    EXPECT_EQ(HandleSize(t.s.pathList), 4 + 8 + 6 + 8 + 6);
}

TEST(EmbeddedPaths, AtMostFortyEightPaths) {
    for (int n : {48, 49}) {
        Bytes block;
        for (int k = 0; k < n; ++k) resource(&block, uint16_t(2000 + k), "p" + std::to_string(k), squarePath());
        resource(&block, 2999, "", {2, 'p', '3'});
        State t(block);
        readEmbeddedPaths(&t.s);
        EXPECT_EQ(t.s.pathCount, 48) << n;
        EXPECT_STREQ(embeddedPathName(t.s, 47), "p47");
        // The clipping path's name after the paths is still found.
        EXPECT_STREQ(clippingPathName(t.s), "p3") << n;
    }
    // Past the 48th path a malformed record ends the walk: the 48 stay listed.
    Bytes block;
    for (int k = 0; k < 49; ++k) resource(&block, uint16_t(2000 + k), "p" + std::to_string(k), squarePath());
    block.insert(block.end(), {'j', 'u', 'n', 'k', 0, 0, 0, 0});
    State t(block);
    readEmbeddedPaths(&t.s);
    EXPECT_EQ(t.s.pathCount, 48);
    EXPECT_STREQ(embeddedPathName(t.s, 47), "p47");
    EXPECT_EQ(clippingPathName(t.s), nullptr);
}

TEST(EmbeddedPaths, ANameEndsAtItsFirstNul) {
    Bytes block;
    resource(&block, 2000, std::string("ab\0cd", 5), squarePath());
    resource(&block, 2001, std::string("\0x", 2), squarePath());  // empty once cut: not listed
    resource(&block, 2002, "next", squarePath());
    resource(&block, 2999, "", {3, 'n', 0, 't'});
    State t(block);
    readEmbeddedPaths(&t.s);
    ASSERT_EQ(t.s.pathCount, 2);
    EXPECT_STREQ(embeddedPathName(t.s, 0), "ab");
    EXPECT_STREQ(embeddedPathName(t.s, 1), "next");
    EXPECT_STREQ(clippingPathName(t.s), "n");
    // The entries stay aligned: the second path's data is found.
    ShapeHandle s = embeddedPathShape(nullptr, 1, &t.s, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Fixed(shapeHeader(s)->bounds.right), 200 * kFixedOne);
    HandleDispose(s);
}

TEST(EmbeddedPaths, MalformedBlocksListNothing) {
    struct Case {
        const char* name;
        Bytes block;
    };
    std::vector<Case> cases;
    Bytes garbage;
    resource(&garbage, 2000, "a", squarePath());
    garbage.insert(garbage.end(), {'j', 'u', 'n', 'k', 0, 0, 0, 0});
    resource(&garbage, 2001, "b", squarePath());
    cases.push_back({"garbage between records", garbage});
    Bytes pastEnd;
    resource(&pastEnd, 2000, "a", squarePath());
    resource(&pastEnd, 2001, "b", squarePath());
    pastEnd.resize(pastEnd.size() - 30);
    cases.push_back({"data past the end", pastEnd});
    Bytes hugeLength;
    resource(&hugeLength, 2000, "a", squarePath());
    hugeLength.insert(hugeLength.end(), {'8', 'B', 'I', 'M', 0x07, 0xD1, 1, 'b', 0xFF, 0xFF, 0xFF, 0xF0});
    cases.push_back({"a length that would wrap", hugeLength});
    Bytes nameCut = {'8', 'B', 'I', 'M', 0x07, 0xD0, 200, 'a'};
    cases.push_back({"a name past the end", nameCut});
    for (const Case& c : cases) {
        State t(c.block);
        readEmbeddedPaths(&t.s);
        EXPECT_EQ(t.s.pathCount, 0) << c.name;
        EXPECT_EQ(t.s.pathList, nullptr) << c.name;
        EXPECT_EQ(t.s.clippingNameOffset, 0) << c.name;
    }
    // No signature at all leaves the state as it was; a clipping name without paths too.
    State none(Bytes{1, 2, 3, 4, 5});
    readEmbeddedPaths(&none.s);
    EXPECT_EQ(none.s.pathCount, 0);
    Bytes onlyName;
    resource(&onlyName, 2999, "", {1, 'a'});
    State alone(onlyName);
    readEmbeddedPaths(&alone.s);
    EXPECT_EQ(alone.s.clippingNameOffset, 0);
}

TEST(EmbeddedPaths, RecordsBecomeClosedBezierContours) {
    ClipSourceState state;
    state.flags = kClipSourceClipping;
    const Fixed w = 200 * kFixedOne, h = 100 * kFixedOne;
    // The square: fractions of exactly 2^24 land on the far edges.
    const Bytes square = squarePath();
    ShapeHandle s = shapeFromPathRecords(square.data(), int32_t(square.size()), w, h, &state, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(contourCount(s), 1);
    const ShapeContour* c = shapeContour(s, 0);
    EXPECT_TRUE(isBezierContour(c));
    ASSERT_EQ(contourPointCount(c), 15) << "four knots and the first repeated";
    const FixedRect bounds = shapeHeader(s)->bounds;
    EXPECT_EQ(bounds.bottom, h);
    EXPECT_EQ(bounds.right, w);
    HandleDispose(s);
    // An open subpath of two knots is closed by repeating its first; a knot before any
    // subpath record starts a contour of its own; a lone knot is dropped.
    Bytes records;
    knot(&records, 1, 0, 0);
    knot(&records, 1, 0, kOne / 4);
    knot(&records, 1, kOne / 4, kOne / 4);
    subpathRecord(&records, false, 2);
    curvedKnot(&records, 4, kOne / 2, kOne / 2, kOne / 4);
    curvedKnot(&records, 5, kOne / 2, kOne, -kOne / 4);
    subpathRecord(&records, true, 1);
    knot(&records, 1, 0, 0);
    records.push_back(9);  // the rest of a record is ignored
    s = shapeFromPathRecords(records.data(), int32_t(records.size()), w, h, &state, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(contourCount(s), 2);
    for (int k = 0; k < 2; ++k) EXPECT_TRUE(isBezierContour(shapeContour(s, k)));
    // The two knots of the open subpath and its first repeated.
    int pointCounts = contourPointCount(shapeContour(s, 0)) + contourPointCount(shapeContour(s, 1));
    EXPECT_EQ(pointCounts, 12 + 9);
    HandleDispose(s);
    // No contour of two knots: the picture's rectangle.
    Bytes lone;
    subpathRecord(&lone, true, 1);
    knot(&lone, 1, 0, 0);
    s = shapeFromPathRecords(lone.data(), int32_t(lone.size()), w, h, &state, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(contourCount(s), 1);
    EXPECT_EQ(Fixed(shapeHeader(s)->bounds.right), w);
    EXPECT_FALSE(isBezierContour(shapeContour(s, 0)));
    HandleDispose(s);
    // A knot beyond the range of Fixed refuses the records.
    Bytes far;
    subpathRecord(&far, true, 2);
    knot(&far, 1, 0, 0x7FFFFFFF);
    knot(&far, 1, 0, 0);
    EXPECT_EQ(shapeFromPathRecords(far.data(), int32_t(far.size()), 30000 * kFixedOne, h, &state, 0), nullptr);
    // A subpath of more points than a contour counts (10,922 knots and the closing one) is
    // too complex, not cut.
    for (int knots : {10921, 10922}) {
        Bytes big;
        subpathRecord(&big, true, uint16_t(knots));
        for (int k = 0; k < knots; ++k) knot(&big, 1, (k % 2) * kOne / 2, int32_t(int64_t(k) * kOne / knots));
        setPictureOperationError(0);
        s = shapeFromPathRecords(big.data(), int32_t(big.size()), w, h, &state, 0);
        if (knots == 10921) {
            EXPECT_NE(s, nullptr);
        } else {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(pictureOperationError(), 80);
        }
        if (s) HandleDispose(s);
    }
    setPictureOperationError(0);
}

TEST(EmbeddedPaths, LinkedKnotsAreSmoothAndRunaroundsArePolygons) {
    const Fixed w = 200 * kFixedOne, h = 100 * kFixedOne;
    Bytes records;
    subpathRecord(&records, true, 3);
    knot(&records, 1, kOne / 4, kOne / 4);
    knot(&records, 2, kOne / 2, kOne * 3 / 4);
    knot(&records, 4, kOne * 3 / 4, kOne / 4);
    ClipSourceState clipping;
    clipping.flags = kClipSourceClipping;
    setPictureOperationError(80);
    ShapeHandle s = shapeFromPathRecords(records.data(), int32_t(records.size()), w, h, &clipping, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pictureOperationError(), 0) << "the result of the conversion";
    ASSERT_EQ(contourCount(s), 1);
    const uint8_t expected[3] = {kVertexSmooth, 0, kVertexSmooth};
    for (int16_t k = 0; k < 3; ++k) EXPECT_EQ(shapeVertexKind(s, 0, k) & kVertexSmooth, expected[k]) << k;
    HandleDispose(s);
    // For the runaround a simple outline is thinned to a polygon.
    ClipSourceState runaround;
    s = shapeFromPathRecords(records.data(), int32_t(records.size()), w, h, &runaround, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_GE(contourCount(s), 1);
    EXPECT_FALSE(isBezierContour(shapeContour(s, 0)));
    const FixedRect bounds = shapeHeader(s)->bounds;
    EXPECT_NEAR(bounds.left, w / 4, kFixedOne);
    EXPECT_NEAR(bounds.right, w * 3 / 4, kFixedOne);
    HandleDispose(s);
}

TEST(EmbeddedPaths, ListedPathShapes) {
    Bytes block;
    resource(&block, 2000, "square", squarePath());
    resource(&block, 2001, "empty", {});
    State t(block);
    readEmbeddedPaths(&t.s);
    ASSERT_EQ(t.s.pathCount, 2);
    ShapeHandle s = embeddedPathShape(nullptr, 0, &t.s, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Fixed(shapeHeader(s)->bounds.right), 200 * kFixedOne);
    HandleDispose(s);
    EXPECT_EQ(embeddedPathShape(nullptr, 1, &t.s, 0), nullptr) << "a path of length 0";
    EXPECT_EQ(embeddedPathShape(nullptr, 2, &t.s, 0), nullptr);
}

TEST(EmbeddedPaths, PathsWhoseOutlineCutsInCirclesAreRefused) {
    // Knots whose handles reach far beyond the picture and fold back along the anchors:
    // cutting the curves where they cross leaves pieces that cross again, each comparison a
    // long search (the first) or a read of every entry of hundreds of cells (the second).
    // The outline is refused with an error rather than searched for minutes.
    const char* const blocks[] = {
        "3842494d07d0065061746820310000000082000000040003370000000000000000000000000000000000000000010000"
        "0000000000010800000000000000000000000000000000010000000000000b6176682031000000008200000000002000"
        "0001000001000100000000000001000000000100000000000000000101000100000001600000fffffffffa0000000000"
        "00ae00f8",
        "3842494d07d0065061746820310000000082000000000000403200000000000000000000000004000000000100004000"
        "00010001000000000101fe0100010000000004000000000100004000000100010000000001010afe0001000000010000"
        "000100000001000200010000000001010000000000004032000000000000000000000000010000002f00000001004000"
        "00000400",
    };
    for (const char* hex : blocks) {
        SCOPED_TRACE(hex);
        Bytes block;
        for (const char* at = hex; at[0] && at[1]; at += 2) block.push_back(uint8_t(std::stoi(std::string(at, 2), nullptr, 16)));
        State t(block);
        t.s.pictureWidth = t.s.pictureHeight = 256 * kFixedOne;
        readEmbeddedPaths(&t.s);
        ASSERT_EQ(t.s.pathCount, 1);
        EXPECT_STREQ(embeddedPathName(t.s, 0), "Path 1");
        setPictureOperationError(0);
        EXPECT_EQ(embeddedPathShape(nullptr, 0, &t.s, 0), nullptr);
        EXPECT_EQ(pictureOperationError(), memFullErr);
    }
    setPictureOperationError(0);
}

}  // namespace

namespace {

// A closed ring of n smooth knots about the picture's centre, its radius wobbling as a traced
// outline's does, each handle a third of the way to the next knot along the tangent.
void wobblyRing(Bytes* p, int n, double r, double wobble) {
    subpathRecord(p, true, uint16_t(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double rr = r * (1 + wobble * std::sin(7.3 * a) + 0.3 * wobble * std::sin(53 * a));
        const double v = 0.5 + rr * std::sin(a), h = 0.5 + rr * std::cos(a), t = 2 * M_PI * r / n / 3;
        be16(p, 2);
        for (double k : {-1.0, 0.0, 1.0}) {
            be32(p, uint32_t(int32_t((v + k * t * std::cos(a)) * kOne)));
            be32(p, uint32_t(int32_t((h - k * t * std::sin(a)) * kOne)));
        }
    }
}

TEST(EmbeddedPaths, LargeTracedOutlinesAreNotRefused) {
    // The work bound of the crossing pass leaves real outlines alone: a silhouette of
    // thousands of curves and nested rings of hundreds each come out whole.
    struct Case { const char* why; int rings, knots; double wobble; };
    for (const Case c : {Case{"a silhouette of 3000 curves", 1, 3000, 0.1}, Case{"30 concentric rings", 30, 64, 0.0},
                         Case{"20 nested wobbly rings of 200", 20, 200, 0.05}}) {
        SCOPED_TRACE(c.why);
        Bytes path;
        for (int k = 0; k < c.rings; ++k) wobblyRing(&path, c.knots, 0.45 - k * 0.014, c.wobble);
        Bytes block;
        resource(&block, 2000, "outline", path);
        State t(block);
        readEmbeddedPaths(&t.s);
        setPictureOperationError(0);
        ShapeHandle s = embeddedPathShape(nullptr, 0, &t.s, 0);
        ASSERT_NE(s, nullptr) << pictureOperationError();
        EXPECT_EQ(contourCount(s), c.rings);
        HandleDispose(s);
    }
}

}  // namespace
