// The drawing-device seam: a device context's calls reach its device as primitives in
// logical coordinates, with the state they were made in.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolbox/drawing_device.h"

namespace {

// Each point is written with a leading space, so the text can follow a word directly, and a count
// of zero adds nothing.
std::string pointsText(const SysPoint* p, int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) s += " " + std::to_string(p[i].x) + "," + std::to_string(p[i].y);
    return s;
}
// A ColorRef keeps red in its low byte, so the digits read blue, green, red: ColorRefOf(255, 0, 0)
// prints as 0000ff. The buffer holds six digits and the terminator with one byte to spare.
std::string colourText(ColorRef c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06x", static_cast<unsigned>(c));
    return buf;
}
std::string penText(const ResolvedPen& pen) {
    return pen.none ? " no pen" : " pen " + std::to_string(pen.width) + " " + colourText(pen.color);
}
// A null fill means the interior is left unpainted, which the log must tell apart from a black
// fill. Only the ink is written, not the rest of the paint.
std::string fillText(const PatternPaint* fill) { return fill ? " fill " + colourText(fill->ink) : " no fill"; }

// A page-sized device without pixels that writes down every primitive, as a metafile
// would, with the parts of the state that the test looks at.
class RecordingDevice final : public DrawingDevice {
public:
    // Both pointers are borrowed from the test and must outlive the device, since the destructor
    // still writes through one of them.
    RecordingDevice(std::vector<std::string>* log, bool* gone) : log_(log), gone_(gone) {}
    ~RecordingDevice() override { *gone_ = true; }

    DeviceFacts facts(const DcState&) const override { return {true, 2480, 3508, 24, 300}; }
    void polyline(const DcState& s, const ResolvedPen& pen, const SysPoint* p, int32_t n, bool closed) override {
        add("polyline" + pointsText(p, n) + (closed ? " closed" : "") + penText(pen) + rop(s));
    }
    void rectangle(const DcState& s, const ResolvedPen& pen, const PatternPaint* fill, const SysRect& r) override {
        add("rectangle " + rectText(r) + penText(pen) + fillText(fill) + rop(s));
    }
    // The points of all polygons lie end to end in one array, so the sum of the counts tells how
    // many to print. The raster operation is not written here, which is why the expected polygon
    // line ends at the fill.
    void polyPolygon(const DcState& s, const ResolvedPen& pen, const PatternPaint* fill, const SysPoint* p,
                     const int32_t* counts, int32_t polygons) override {
        int32_t total = 0;
        for (int32_t k = 0; k < polygons; ++k) total += counts[k];
        add("polygons " + std::to_string(polygons) + pointsText(p, total) + penText(pen) + fillText(fill));
    }
    // Only the bounding box is logged, so a region of several rectangles would read like its
    // extents. The operation comes from the argument and not from the state, as the two can differ
    // for one call.
    void paintRegion(const DcState& s, const PixelRegion& area, const PatternPaint& paint, int rop2) override {
        const pixman_box32_t* e = pixman_region32_extents(area.get());
        add("region " + rectText({e->x1, e->y1, e->x2, e->y2}) + " " + colourText(paint.ink) + " rop " +
            std::to_string(rop2));
    }
    bool transfer(const DcState& s, int32_t x, int32_t y, int32_t w, int32_t h, const BlitSource& src,
                  const PatternPaint* brush, uint32_t rop) override {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(rop));
        add("transfer " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
            std::to_string(h) + (src.raster ? " source" : " no source") + fillText(brush) + " rop " + buf);
        return true;
    }
    void blendMask(const DcState&, const CoverageMask& mask, SysPoint at, ColorRef color) override {
        add("mask" + pointsText(&at, 1));
    }
    // The result is the advance, by which the context moves its current position under
    // kTaUpdateCp: 7 units a byte, so "ab" gives 14.
    int32_t text(const DcState& s, SysPoint at, std::string_view text) override {
        add("text" + pointsText(&at, 1) + " \"" + std::string(text) + "\" in " + colourText(s.text));
        return 7 * static_cast<int32_t>(text.size());
    }
    // Uses the same 7 units a byte as the advance from text, so measured and drawn widths agree.
    SysSize textExtent(const DcState&, std::string_view text) override {
        return {7 * static_cast<int32_t>(text.size()), 12};
    }
    TextMetrics textMetrics(const DcState&) override { return {12, 9, 3, 0, 0, 7, 7}; }

private:
    static std::string rectText(const SysRect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
    static std::string rop(const DcState& s) { return " rop " + std::to_string(s.rop2); }
    void add(std::string line) { log_->push_back(std::move(line)); }
    std::vector<std::string>* log_;
    bool* gone_;
};

// The context owns the recording device, while the log and the flag belong to the fixture and are
// destroyed only after TearDown. A test may delete the context itself; the flag then keeps
// TearDown from deleting it a second time.
class DrawingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { dc = DeviceContextForDevice(std::make_unique<RecordingDevice>(&log, &gone)); }
    void TearDown() override {
        if (!gone) DeleteDC(dc);
    }
    std::vector<std::string> log;
    bool gone = false;
    HDC dc = 0;
};

}  // namespace

TEST_F(DrawingDeviceTest, CallsReachTheDeviceInLogicalTermsWithTheirState) {
    ASSERT_NE(dc, 0u);
    HPEN pen = CreatePen(kPenSolid, 3, ColorRefOf(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(ColorRefOf(0, 255, 0));
    SelectObject(dc, pen);
    SelectObject(dc, brush);
    // Origins stay with the context: the device is given the call's own coordinates.
    SetWindowOrgEx(dc, 100, 50, nullptr);
    SetROP2(dc, kRopXorPen);
    MoveToEx(dc, 10, 20, nullptr);
    LineTo(dc, 30, 20);
    // The corners are given in reverse, and the device receives them ordered as 5,6,40,30.
    Rectangle(dc, 40, 30, 5, 6);
    SysPoint tri[] = {{0, 0}, {8, 0}, {4, 6}};
    Polygon(dc, tri, 3);
    SysRect r{1, 2, 3, 4};
    // A fill arrives as a region with operation 13, although the context is still set to the XOR
    // pen, logged as 7.
    FillRect(dc, &r, GetStockObject(kBlackBrush));
    SelectObject(dc, GetStockObject(kNullBrush));
    Rectangle(dc, 0, 0, 2, 2);
    // The null brush is still selected, so the transfer carries neither source nor fill.
    PatBlt(dc, 0, 0, 8, 8, kPatInvert);
    SetTextColor(dc, ColorRefOf(0, 0, 255));
    // From here TextOutA starts at the current position and its own 0,0 is ignored.
    SetTextAlign(dc, kTaUpdateCp);
    MoveToEx(dc, 60, 70, nullptr);
    TextOutA(dc, 0, 0, "ab", 2);
    TextOutA(dc, 0, 0, "c", 1);
    const std::vector<std::string> want = {
        "polyline 10,20 30,20 pen 3 0000ff rop 7",
        "rectangle 5,6,40,30 pen 3 0000ff fill 00ff00 rop 7",
        "polygons 1 0,0 8,0 4,6 pen 3 0000ff fill 00ff00",
        "region 1,2,3,4 000000 rop 13",
        "rectangle 0,0,2,2 pen 3 0000ff no fill rop 7",
        "transfer 0,0 8x8 no source no fill rop 005a0049",
        "text 60,70 \"ab\" in ff0000",
        "text 74,70 \"c\" in ff0000",  // the current position moved by the device's advance
    };
    EXPECT_EQ(log, want);
    SysPoint pos;
    MoveToEx(dc, 0, 0, &pos);
    // 60 plus 14 for "ab" plus 7 for "c" makes 81.
    EXPECT_EQ(pos, (SysPoint{81, 70}));
    // The pen is swapped out before it is deleted; the brush already gave way to the null brush
    // above.
    SelectObject(dc, GetStockObject(kBlackPen));
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST_F(DrawingDeviceTest, SavedStatesAndFactsAreTheContexts) {
    // The device's facts answer for the context: a 300 dpi page of 2480 x 3508 pixels.
    EXPECT_EQ(GetDeviceCaps(dc, kCapHorzRes), 2480);
    EXPECT_EQ(GetDeviceCaps(dc, kCapVertRes), 3508);
    EXPECT_EQ(GetDeviceCaps(dc, kCapLogPixelsX), 300);
    EXPECT_EQ(DeviceDepth(dc), 24);
    SysRect box;
    SetWindowOrgEx(dc, 10, 20, nullptr);
    EXPECT_EQ(GetClipBox(dc, &box), kRegionSimple);
    // The whole page in logical coordinates, shifted by the window origin: 10 + 2480 = 2490 and 20
    // + 3508 = 3528.
    EXPECT_EQ(box, (SysRect{10, 20, 2490, 3528}));
    // A state restored is the one the next primitive is drawn in.
    int depth = SaveDC(dc);
    SetROP2(dc, kRopNot);
    RestoreDC(dc, depth);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 1, 1);
    ASSERT_EQ(log.size(), 1u);
    // Operation 13 is the one in force at SaveDC, so kRopNot did not survive the restore.
    EXPECT_EQ(log[0], "polyline 0,0 1,1 pen 1 000000 rop 13");
    // Text is measured by the device.
    SysSize size;
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "abc", 3, &size));
    EXPECT_EQ(size.cx, 21);
    TextMetrics tm;
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.ascent, 9);
}

TEST_F(DrawingDeviceTest, CallsThatCannotBeDrawnNeverReachTheDevice) {
    // A device without pixels has none to read back or to copy from.
    EXPECT_EQ(GetPixel(dc, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(DeviceRaster(dc), nullptr);
    bool otherGone = false;
    // The second device writes to the same log, so a primitive reaching either one would break the
    // check for an empty log below.
    HDC other = DeviceContextForDevice(std::make_unique<RecordingDevice>(&log, &otherGone));
    EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 4, other, 0, 0, kSrcCopy));
    DeleteDC(other);
    // A negative point count is refused, not walked (the total would be negative).
    SysPoint pts[] = {{0, 0}, {1, 0}, {1, 1}};
    // The sum would be 3 - 5 = -2.
    const int32_t counts[] = {3, -5};
    EXPECT_FALSE(PolyPolygon(dc, pts, counts, 2));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(DeviceContextForDevice(nullptr), 0u);
    // The context owns its device.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(gone);
}
