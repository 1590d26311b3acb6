/*
 * Draws rectangles, clips, rasters and recorded pictures either straight into a device context or
 * as metafile records. Both devices send double-precision geometry through the current transform,
 * round it to 16-bit points and take pen, brush and grey from the same helper, so that a shape
 * comes out alike on either. The recording device writes into a PictureRecording, which tracks
 * object slots and saved states so that its numbers match those a player will reach. That device
 * must be started before it draws, and finish() then puts the headers before the records. A clip
 * is placed by the transform in force when the state is set, so the transform has to be set first.
 */
#include "fileformat/picture_device.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/record_layout.h"

namespace {

constexpr double kMostCoordinate = std::numeric_limits<int16_t>::max();
constexpr double kLeastCoordinate = std::numeric_limits<int16_t>::min();

// A device coordinate, kept within the 16-bit plane that both devices share.
int16_t coordinate(double v) {
    // std::clamp passes NaN through and std::lround has no defined result for it, so it becomes 0
    // here.
    if (std::isnan(v)) return 0;
    // Clamping comes before rounding, so the narrowing cannot wrap: 40000 gives 32767. Halves
    // round away from zero, 2.5 to 3 and -2.5 to -3.
    return int16_t(std::lround(std::clamp(v, kLeastCoordinate, kMostCoordinate)));
}

SysPoint apply(const DeviceTransform& t, double x, double y) {
    return {coordinate(t.a * x + t.c * y + t.tx), coordinate(t.b * x + t.d * y + t.ty)};
}

// The rectangle's corners through the transform, clockwise from the top-left.
std::array<SysPoint, 4> corners(const DeviceTransform& t, const DoubleRect& r) {
    return {apply(t, r.left, r.top), apply(t, r.right, r.top), apply(t, r.right, r.bottom), apply(t, r.left, r.bottom)};
}

// Starts from the first point, not from zero, so that a rectangle far from the origin does not
// stretch to it. For a turned rectangle the result is the upright box around it, larger than the
// shape itself.
SysRect boundsOf(const std::array<SysPoint, 4>& p) {
    SysRect b{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const SysPoint& q : p) {
        b.left = std::min(b.left, q.x), b.top = std::min(b.top, q.y);
        b.right = std::max(b.right, q.x), b.bottom = std::max(b.bottom, q.y);
    }
    return b;
}

// The pen and brush a style asks for, the same for every device.
struct Tools {
    int penStyle;
    int32_t penWidth;
    int brushStyle;
    ColorRef fillColour;
};

Tools toolsOf(const RectStyle& s, const DeviceTransform& t) {
    // The root of the determinant is the mean scale of the two axes and ignores turning and
    // mirroring: a = 2 and d = 8 give 4, so a lineWidth of 1.5 becomes 6.
    const double scale = std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
    // At least 1, so a line that is asked for stays visible however far the transform shrinks it.
    const double width = std::clamp(s.lineWidth * scale, 1.0, kMostCoordinate);
    const double ink = std::clamp(s.fillInk, 0.0, 1.0);
    // Ink runs opposite to brightness: a fillInk of 0.25 gives 255 * 0.75 = 191.25, a grey of 191.
    const auto grey = uint8_t(std::lround(255 * (1 - ink)));
    return {s.line != 0 ? kPenSolid : kPenNull, int32_t(std::lround(width)), s.fill != 0 ? kBrushSolid : kBrushNull,
            ColorRefOf(grey, grey, grey)};
}

bool isReset(const DeviceState& s) { return s == kResetState; }

}  // namespace

std::unique_ptr<PictureRecording> PictureRecording::create(const SysRect& box, uint16_t unitsPerInch) {
    auto within = [](int32_t v) { return v >= kLeastCoordinate && v <= kMostCoordinate; };
    // An inverted box is refused along with an empty one; finish() relies on these checks when it
    // narrows the box to 16 bits.
    if (box.right <= box.left || box.bottom <= box.top || unitsPerInch == 0) return nullptr;
    if (!within(box.left) || !within(box.top) || !within(box.right) || !within(box.bottom)) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<PictureRecording>(new PictureRecording(box, unitsPerInch));
}

int16_t PictureRecording::takeObjectSlot() {
    auto free = std::find(slots_.begin(), slots_.end(), false);
    // Taken before push_back, which may invalidate the iterator. With no free slot it equals the
    // old size, which is the index the new entry gets.
    const auto slot = int16_t(free - slots_.begin());
    if (free == slots_.end()) slots_.push_back(true);
    else *free = true;
    // The high mark becomes the object count in the metafile header, from which a player sizes its
    // object table.
    mostSlots_ = std::max(mostSlots_, slots_.size());
    return slot;
}

// Writes no record: the caller records the deletion itself. With slots 0 to 2 taken, releasing 1
// makes 1 the next slot handed out.
void PictureRecording::releaseObjectSlot(int16_t slot) {
    if (slot >= 0 && size_t(slot) < slots_.size()) slots_[size_t(slot)] = false;
}

int32_t PictureRecording::saveState() {
    writer_.record(kMetaSaveDc, {});
    return ++depth_;
}

void PictureRecording::restoreTo(int32_t depth) {
    // A depth already given back, or never opened, is ignored, so a guard may end after an outer
    // restore without recording a second one.
    if (depth < 1 || depth > depth_) return;
    // A negative operand counts back from the newest saved state. At depth 3, restoreTo(2) records
    // -2, which undoes states 3 and 2 and leaves depth 1.
    writer_.record(kMetaRestoreDc, {int16_t(depth - depth_ - 1)});
    depth_ = depth - 1;
}

std::unique_ptr<RecordedPicture> PictureRecording::finish() {
    // Closes whatever states are still open, so that saves and restores balance before the end
    // record; at depth 0 it does nothing.
    restoreTo(1);
    writer_.endRecord();
    auto picture = std::make_unique<RecordedPicture>();
    picture->bounds = {double(box_.left), double(box_.top), double(box_.right), double(box_.bottom)};
    std::vector<uint8_t>& out = picture->metafile;
    // Leaves zeroed room for both headers, which are written last because they need the finished
    // record sizes and slot count.
    out.resize(sizeof(PlaceableMetafileHeader) + sizeof(MetafileHeader));
    out.insert(out.end(), writer_.bytes().begin(), writer_.bytes().end());
    PlaceableMetafileHeader placeable{};
    placeable.key = kPlaceableMetafileKey;
    placeable.left = int16_t(box_.left), placeable.top = int16_t(box_.top);
    placeable.right = int16_t(box_.right), placeable.bottom = int16_t(box_.bottom);
    placeable.unitsPerInch = unitsPerInch_;
    // The checksum covers the fields before it, so it is computed after they are all set.
    placeable.checksum = placeableChecksum(placeable);
    writeRecord(placeable, out.data(), false);
    MetafileHeader header{};
    header.type = 1, header.headerWords = kMetafileHeaderWords, header.version = kMetafileVersion;
    // Counted in 16-bit words, over the standard header and the records but not the placeable
    // header.
    header.sizeWords = uint32_t((sizeof(MetafileHeader) + writer_.size()) / 2);
    header.objects = uint16_t(mostSlots_);
    header.largestRecordWords = writer_.largestRecordWords();
    writeRecord(header, out.data() + sizeof(PlaceableMetafileHeader), false);
    writer_ = MetafileWriter();
    return picture;
}

DcPictureDevice::~DcPictureDevice() {
    // The context belongs to the caller, so the device undoes its own clip and leaves the context
    // alive.
    if (clipSave_) RestoreDC(dc_, clipSave_);
}

void DcPictureDevice::drawStyledRect(const DoubleRect& rect, const RectStyle& style) {
    const Tools tools = toolsOf(style, transform_);
    HPEN pen = tools.penStyle == kPenNull ? HPEN(GetStockObject(kNullPen))
                                          : CreatePen(kPenSolid, tools.penWidth, ColorRefOf(0, 0, 0));
    HBRUSH brush = tools.brushStyle == kBrushNull ? HBRUSH(GetStockObject(kNullBrush)) : CreateSolidBrush(tools.fillColour);
    HGDIOBJ oldPen = SelectObject(dc_, pen);
    HGDIOBJ oldBrush = SelectObject(dc_, brush);
    const std::array<SysPoint, 4> points = corners(transform_, rect);
    // A polygon instead of a rectangle call, so that turned and skewed rectangles keep their
    // shape.
    Polygon(dc_, points.data(), int32_t(points.size()));
    // The old objects go back first, because a pen or brush must not be deleted while it is
    // selected. Stock objects are left undeleted.
    SelectObject(dc_, oldPen);
    SelectObject(dc_, oldBrush);
    if (tools.penStyle != kPenNull) DeleteObject(pen);
    if (tools.brushStyle != kBrushNull) DeleteObject(brush);
}

void DcPictureDevice::setState(const DeviceState& state) {
    // Undoing the previous clip first makes the new one replace it; otherwise the two would
    // intersect. The restore also takes back other changes made to the context since that save.
    if (clipSave_) RestoreDC(dc_, clipSave_);
    clipSave_ = 0;
    if (isReset(state)) return;
    clipSave_ = SaveDC(dc_);
    // The clip is fixed in logical coordinates here, so a later setTransform does not move it.
    // Under a turning transform it is the upright bounding box.
    const SysRect clip = boundsOf(corners(transform_, {state[0], state[1], state[2], state[3]}));
    IntersectClipRect(dc_, clip.left, clip.top, clip.right, clip.bottom);
}

void DcPictureDevice::drawPicture(const RecordedPicture& picture, const DoubleRect& into) {
    const SysRect r = boundsOf(corners(transform_, into));
    SysPoint device[2] = {{r.left, r.top}, {r.right, r.bottom}};
    // The box goes from logical to device coordinates before it is handed to MetafilePlay. Only
    // its upright bounds are used, so the picture itself is not turned or mirrored.
    LPtoDP(dc_, device, 2);
    MetafilePlay(dc_, picture.metafile.data(), picture.metafile.size(),
                 {device[0].x, device[0].y, device[1].x, device[1].y});
}

bool untransformedRect(const DeviceTransform& t, const DoubleRect& r, DoubleRect* out) {
    // With b and c zero each axis inverts on its own; a zero scale has no inverse. On false, *out
    // is left as it was.
    if (!out || t.b != 0 || t.c != 0 || t.a == 0 || t.d == 0) return false;
    // A negative scale swaps the edges, hence the min and max below: with a = -2 and tx = 100,
    // edges 0 and 50 give 50 and 25, stored as left 25 and right 50.
    const double x0 = (r.left - t.tx) / t.a, x1 = (r.right - t.tx) / t.a;
    const double y0 = (r.top - t.ty) / t.d, y1 = (r.bottom - t.ty) / t.d;
    *out = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    return true;
}

bool DcPictureDevice::visibleArea(DoubleRect* out) const {
    SysRect box{};
    if (GetClipBox(dc_, &box) == 0) return false;
    return untransformedRect(transform_, {double(box.left), double(box.top), double(box.right), double(box.bottom)},
                             out);
}

void DcPictureDevice::drawRaster(const Raster& image, const DoubleRect& into) {
    const SysRect r = boundsOf(corners(transform_, into));
    if (!image.valid() || r.right <= r.left || r.bottom <= r.top) return;
    DeviceContextCopyRaster(dc_, r.left, r.top, r.right - r.left, r.bottom - r.top, &image, 0, 0, image.width(),
                            image.height(), kSrcCopy, nullptr);
}

namespace {

// A 32-bit raster as a top-down DIB of 24-bit rows, the bytes of a stretch record.
std::vector<uint8_t> dibOfRaster(const Raster& image) {
    // DIB rows are padded to four bytes: a width of 5 needs 15 bytes and takes (120 + 31) / 32 * 4
    // = 16. The padding stays zero from the vector's fill.
    const size_t rowBytes = (size_t(image.width()) * 24 + 31) / 32 * 4;
    std::vector<uint8_t> dib(sizeof(DibHeader) + rowBytes * size_t(image.height()), 0);
    DibHeader header{};
    header.size = sizeof(DibHeader);
    header.width = image.width();
    // A negative height marks the rows as top-down, so row y of the raster is copied to row y
    // without flipping.
    header.height = -image.height();
    header.planes = 1;
    header.bitCount = 24;
    header.sizeImage = uint32_t(rowBytes * size_t(image.height()));
    writeRecord(header, dib.data(), false);
    for (int32_t y = 0; y < image.height(); ++y) {
        uint8_t* out = dib.data() + sizeof(DibHeader) + size_t(y) * rowBytes;
        for (int32_t x = 0; x < image.width(); ++x) {
            const uint32_t rgb = image.rgb(x, y);
            // A 24-bit DIB pixel is stored blue, green, red, so the low byte of rgb() goes first.
            out[3 * x] = uint8_t(rgb), out[3 * x + 1] = uint8_t(rgb >> 8), out[3 * x + 2] = uint8_t(rgb >> 16);
        }
    }
    return dib;
}

// Turns each drawing call into metafile records. It borrows the recording and the view and deletes
// neither; drawing and state calls do nothing until start() has succeeded.
class ItemDrawerDevice : public PictureDevice {
public:
    ItemDrawerDevice(PictureRecording* recording, PagedView* view) : recording_(recording), view_(view) {}

    bool start() override {
        if (!recording_) return false;
        // A repeated start succeeds without recording the window a second time.
        if (started_) return true;
        const SysRect& box = recording_->box();
        MetafileWriter& w = recording_->writer();
        // Metafile parameters run in reverse of the call's arguments, so y precedes x. A box of
        // left 10, top 20, right 110, bottom 220 records origin {20, 10} and extent {200, 100}.
        w.record(kMetaSetWindowOrg, {int16_t(box.top), int16_t(box.left)});
        w.record(kMetaSetWindowExt, {int16_t(box.bottom - box.top), int16_t(box.right - box.left)});
        started_ = true;
        return true;
    }

    PagedView* layoutView() const override { return view_; }

    void drawStyledRect(const DoubleRect& rect, const RectStyle& style) override {
        if (!started_) return;
        const Tools tools = toolsOf(style, transform_);
        MetafileWriter& w = recording_->writer();
        // A player puts each created object in its lowest free slot. Slots must therefore be taken
        // in the order of the create records, pen before brush, or the select records would name
        // the wrong objects.
        const int16_t pen = recording_->takeObjectSlot();
        const int16_t width = int16_t(tools.penStyle == kPenNull ? 0 : tools.penWidth);
        w.record(kMetaCreatePenIndirect, {int16_t(tools.penStyle), width, width, 0, 0});
        const int16_t brush = recording_->takeObjectSlot();
        // The colour is split into low and high words: grey 191 is 0xBFBFBF and gives 0xBFBF and
        // 0x00BF. The last word is the hatch, unused by solid and null brushes.
        w.record(kMetaCreateBrushIndirect, {int16_t(tools.brushStyle), int16_t(tools.fillColour & 0xFFFF),
                                            int16_t(tools.fillColour >> 16), 0});
        w.record(kMetaSelectObject, {pen});
        w.record(kMetaSelectObject, {brush});
        const std::array<SysPoint, 4> points = corners(transform_, rect);
        // The point count, then four pairs: nine words. Unlike most records here, the points hold
        // x before y.
        int16_t params[1 + 2 * 4] = {int16_t(points.size())};
        for (size_t i = 0; i < points.size(); ++i) {
            params[1 + 2 * i] = int16_t(points[i].x);
            params[2 + 2 * i] = int16_t(points[i].y);
        }
        w.record(kMetaPolygon, params, std::size(params), nullptr, 0);
        w.record(kMetaDeleteObject, {pen});
        w.record(kMetaDeleteObject, {brush});
        // Freed here to match the delete records just written, so the next shape reuses the same
        // slots and the object table stays small.
        recording_->releaseObjectSlot(pen);
        recording_->releaseObjectSlot(brush);
    }

    void setState(const DeviceState& state) override {
        if (!started_) return;
        // A guard that ended since may already have taken the clip off.
        if (clipDepth_ && recording_->depth() >= clipDepth_) recording_->restoreTo(clipDepth_);
        clipDepth_ = 0;
        if (isReset(state)) return;
        // The depth is kept so that the next state can take off this clip and anything saved above
        // it.
        clipDepth_ = recording_->saveState();
        const SysRect clip = boundsOf(corners(transform_, {state[0], state[1], state[2], state[3]}));
        // Reverse argument order again: bottom, right, top, left.
        recording_->writer().record(kMetaIntersectClipRect, {int16_t(clip.bottom), int16_t(clip.right),
                                                             int16_t(clip.top), int16_t(clip.left)});
    }

    void setTransform(const DeviceTransform& transform) override { transform_ = transform; }

    void drawRaster(const Raster& image, const DoubleRect& into) override {
        if (!started_ || !image.valid()) return;
        const SysRect r = boundsOf(corners(transform_, into));
        // The record's 16-bit words hold the sizes; a larger image is not recorded.
        constexpr int32_t kMost = std::numeric_limits<int16_t>::max();
        // Each corner fits 16 bits, yet their distance may not: from -20000 to 20000 is 40000.
        if (image.width() > kMost || image.height() > kMost || r.right - r.left > kMost || r.bottom - r.top > kMost)
            return;
        const std::vector<uint8_t> dib = dibOfRaster(image);
        const uint32_t rop = kSrcCopy;
        // In reverse of the call's arguments: the raster operation as low and high words, source
        // height and width, source y and x, then the target's height, width, y and x.
        const int16_t params[10] = {int16_t(rop & 0xFFFF), int16_t(rop >> 16), int16_t(image.height()),
                                    int16_t(image.width()), 0, 0, int16_t(r.bottom - r.top),
                                    int16_t(r.right - r.left), int16_t(r.top), int16_t(r.left)};
        recording_->writer().record(kMetaDibStretchBlt, params, std::size(params), dib.data(), dib.size());
    }

    bool visibleArea(DoubleRect* out) const override {
        // Answers from the whole box of the recording; a clip set by setState does not narrow it.
        const SysRect& box = recording_->box();
        return untransformedRect(transform_, {double(box.left), double(box.top), double(box.right), double(box.bottom)},
                                 out);
    }

    // The picture played at the size it covers on the recording, and recorded as that image.
    void drawPicture(const RecordedPicture& picture, const DoubleRect& into) override {
        if (!started_) return;
        const SysRect r = boundsOf(corners(transform_, into));
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        if (w <= 0 || h <= 0 || !Raster::fits(w, h, 32)) return;
        HDC dc = CreateCompatibleDC(0);
        HBITMAP bitmap = dc ? CreateCompatibleBitmap(0, w, h) : HBITMAP{};
        if (bitmap) {
            HGDIOBJ old = SelectObject(dc, bitmap);
            // A new bitmap has no defined content and a metafile need not paint every pixel, so
            // the ground is made white first.
            HBRUSH paper = CreateSolidBrush(ColorRefOf(0xFF, 0xFF, 0xFF));
            const SysRect all{0, 0, w, h};
            FillRect(dc, &all, paper);
            DeleteObject(paper);
            MetafilePlay(dc, picture.metafile.data(), picture.metafile.size(), {0, 0, w, h});
            // The bitmap leaves the context before its pixels are read and before it is deleted.
            SelectObject(dc, old);
            if (const Raster* image = BitmapRaster(bitmap)) {
                const DeviceTransform saved = transform_;
                // r has already been through the transform, and drawRaster would apply it again:
                // at scale 2 an edge at 10 lies at 20 in r and would land at 40. The identity
                // stands in for that one call.
                transform_ = kIdentityTransform;
                drawRaster(*image, {double(r.left), double(r.top), double(r.right), double(r.bottom)});
                transform_ = saved;
            }
            DeleteObject(bitmap);
        }
        if (dc) DeleteDC(dc);
    }

private:
    PictureRecording* recording_;
    PagedView* view_;
    DeviceTransform transform_;
    bool started_ = false;
    // The saved depth that holds the current clip; 0 for none, since saveState() answers 1 or
    // more.
    int32_t clipDepth_ = 0;
};

}  // namespace

std::unique_ptr<PictureDevice> newRecordingPictureDevice(PictureRecording* recording, PagedView* view) {
    // A null recording is accepted here and shows up when start() answers false.
    return std::make_unique<ItemDrawerDevice>(recording, view);
}
