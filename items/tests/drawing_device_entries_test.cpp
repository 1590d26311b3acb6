// The drawing devices' add-on entries: a line item drawn on a module's surface, a device's
// surface, canvas, view and window, images of bitmaps and picture data, pixel maps of
// images, a group's members topmost first, hook 803, styled lines and the argument checks
// of each.
#include "items/drawing_device_entries.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "colour/placed_item_links.h"
#include "document/view_registry.h"
#include "items/render_devices.h"
#include "items/tests/frame_fields_support.h"
#include "items/tests/tracking_fixture.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_handle.h"
#include "modules/hook_bus.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "pictures/boxes/picture_export.h"
#include "pictures/boxes/pixel_maps.h"
#include "toolbox/api_error.h"
#include "toolbox/bitmaps.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/object_refs.h"
#include "toolbox/render_canvas.h"

namespace {

class DrawingDeviceEntriesTest : public ViewTrackingTest {};

// The pixels of an image that are not white.
int32_t inkedPixels(const ImageSurface& image) {
    int32_t n = 0;
    // Each comparison adds 1 when the pixel is not pure white, so the pale grey of a softened edge
    // counts as ink too.
    for (int32_t y = 0; y < image.raster().height(); ++y)
        for (int32_t x = 0; x < image.raster().width(); ++x) n += image.raster().rgb(x, y) != 0xFFFFFF;
    return n;
}

TEST_F(DrawingDeviceEntriesTest, ALineItemIsDrawnOnAModulesSurface) {
    // The entry takes a view by its registered handle, not by pointer, so the test makes a view in
    // the registry and destroys it at the end.
    LayoutView* registered = createLayoutView(viewRegistry(), record().documentId);
    ASSERT_NE(registered, nullptr);
    const uint32_t handle = viewHandle(registered);
    // Points are given vertical first: the rule runs along row 10 from column 5 to 45. Pixel (25,
    // 10) therefore lies on it and (25, 25) well below. At one pixel a point, a 4-point rule would
    // ink about 40 x 4 = 160 pixels, far above the bound of 40.
    ItemObject* rule = line({pts(10), pts(5)}, {pts(10), pts(45)});
    setFrame(*rule, pts(4), 0, 0, 0x10000, 0x10000);
    std::unique_ptr<ImageSurface> image = ImageSurface::create(60, 30);
    EXPECT_EQ(apiDrawLineItemOnSurface(handle, rule, image.get()), 0);
    EXPECT_GT(inkedPixels(*image), 40) << "the 4-point rule is drawn";
    EXPECT_NE(image->raster().rgb(25, 10), 0xFFFFFFu);
    EXPECT_EQ(image->raster().rgb(25, 25), 0xFFFFFFu) << "nothing away from the rule";

    // The checks, in their order: the item first, before the surface or the view.
    ItemObject* plainBox = box(rectPts(0, 0, 9, 9), kItemPlain);
    ItemObject* pictureBox = box(rectPts(0, 0, 9, 9));
    struct Case {
        const char* why;
        uint32_t view;
        ItemObject* item;
        DrawingSurface* surface;
        int32_t code;
    };
    // Rows that spoil several arguments prove the order: without item, surface and view the item's
    // code comes back, and without surface and view the surface's. Adding 0x10000 leaves the low
    // 16 bits of a real handle as they are, so a look-up by those bits alone would accept it.
    const Case cases[] = {
        {"no item", 0, nullptr, nullptr, kApiNoObject},
        {"a box, not a line", handle, plainBox, image.get(), kApiNoObject},
        {"another kind", handle, pictureBox, image.get(), kApiNoObject},
        {"no surface", 0, rule, nullptr, kApiOutOfRange},
        {"no view", 0, rule, image.get(), kApiMissingArgument1},
        {"a view not registered", handle + 0x10000, rule, image.get(), kApiMissingArgument1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(apiDrawLineItemOnSurface(c.view, c.item, c.surface), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    // A surface of a kind no device draws on.
    struct OddSurface : DrawingSurface {
        int32_t surfaceKind() const override { return 9; }
    } odd;
    // The arguments all pass their checks here, so the failure comes from the later step of making
    // a device for the surface, and it has a code of its own.
    EXPECT_EQ(apiDrawLineItemOnSurface(handle, rule, &odd), kApiStorageFailure);
    destroyLayoutView(viewRegistry(), registered);
}

TEST_F(DrawingDeviceEntriesTest, ADeviceGivesItsSurfaceCanvasViewAndWindow) {
    std::unique_ptr<ImageSurface> image = ImageSurface::create(20, 20);
    // The device is given the address of a view pointer, so a device without a view is made
    // further down by passing the address of a null pointer.
    RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
    ASSERT_NE(device, nullptr);
    DrawingSurface* surface = nullptr;
    RenderCanvas* canvas = nullptr;
    EXPECT_EQ(apiDeviceSurfaceAndCanvas(device, &surface, &canvas), 0);
    EXPECT_EQ(surface, image.get());
    EXPECT_EQ(canvas, device->deviceCanvas());
    LayoutView* shown = nullptr;
    EXPECT_EQ(apiDeviceView(device, &shown), 0);
    EXPECT_EQ(shown, view.get());
    // A value that is neither null nor a real window, so the null found afterwards must have been
    // written by the entry.
    void* window = reinterpret_cast<void*>(1);
    EXPECT_EQ(apiDeviceWindow(device, &window), 0);
    EXPECT_EQ(window, nullptr) << "an off-screen view has no window";

    EXPECT_EQ(apiDeviceSurfaceAndCanvas(nullptr, &surface, &canvas), kApiNoObject);
    EXPECT_EQ(apiDeviceSurfaceAndCanvas(device, nullptr, &canvas), kApiOutOfRange);
    EXPECT_EQ(apiDeviceSurfaceAndCanvas(device, &surface, nullptr), kApiMissingArgument1);
    EXPECT_EQ(apiDeviceView(nullptr, &shown), kApiNoObject);
    EXPECT_EQ(apiDeviceView(device, nullptr), kApiOutOfRange);
    EXPECT_EQ(apiDeviceWindow(nullptr, &window), kApiNoObject);
    EXPECT_EQ(apiDeviceWindow(device, nullptr), kApiOutOfRange);
    deleteRenderDevice(&device);

    // A device of no view answers no view and no window.
    LayoutView* none = nullptr;
    device = newRenderDeviceForPort(image.get(), &none);
    shown = view.get();
    EXPECT_EQ(apiDeviceView(device, &shown), 0);
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(apiDeviceWindow(device, &window), 0);
    EXPECT_EQ(window, nullptr);
    deleteRenderDevice(&device);
}

TEST_F(DrawingDeviceEntriesTest, ImagesOfBitmapsAndPictureDataAndTheirPixelMaps) {
    // A 3 x 2 picture of four colours.
    const uint32_t palette[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030};
    const uint8_t indices[6] = {0, 1, 2, 3, 2, 1};
    Handle data = pictureDataFromIndexedPixels(indices, 3, 3, 2, palette, 4, 72, 72, nullptr);
    ASSERT_TRUE(data);
    ImageSurface* image = nullptr;
    ASSERT_EQ(apiImageOfPictureData(data, &image), 0);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->pixelWidth(), 3u);
    ASSERT_EQ(image->pixelHeight(), 2u);
    // One index byte a pixel, rows of 3 from the top: i = 4 is column 1, row 1, whose index is 2,
    // so the pixel must be blue, 0x0000FF.
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(image->raster().rgb(i % 3, i / 3), palette[indices[i]]) << i;

    Handle map = Handle();
    ASSERT_EQ(apiPixelMapFromImage(image, &map), 0);
    const PixelMapRecord* record = pixelMapRecordOf(map);
    ASSERT_NE(record, nullptr);
    // 3 pixels of 4 bytes make 12 bytes a row. The flag is kept in the same field, so a reader
    // must mask it off before stepping from row to row.
    EXPECT_EQ(record->rowBytes, 12 | kPixelMapRowFlag);
    EXPECT_EQ(record->left, 0);
    EXPECT_EQ(record->top, 0);
    EXPECT_EQ(record->right, 3);
    EXPECT_EQ(record->bottom, 2);
    EXPECT_EQ(record->hRes, 72 << 16);
    EXPECT_EQ(record->vRes, 72 << 16);
    EXPECT_EQ(record->pixelSize, 32);
    EXPECT_EQ(record->reserved16, 0);
    EXPECT_EQ(record->reserved32, 0u);
    // The dib and pixels fields are byte offsets from the start of the Handle's data, not
    // addresses. The pixels begin right after the 40-byte header because a 32-bit bitmap needs no
    // palette.
    const auto header = readRecord<DibHeader>(*map + record->dib, false);
    EXPECT_EQ(header.size, 40u);
    EXPECT_EQ(header.width, 3);
    EXPECT_EQ(header.height, 2) << "rows bottom first";
    EXPECT_EQ(header.bitCount, 32);
    // 72 dots an inch divided by 0.0254 metres an inch is 2,834.6 a metre, rounded to 2,835.
    EXPECT_EQ(header.xPelsPerMeter, 2835);
    EXPECT_EQ(header.yPelsPerMeter, 2835);
    EXPECT_EQ(record->pixels, record->dib + 40);
    // The bottom row comes first; each pixel blue, green, red, opaque alpha.
    const uint8_t* px = *map + record->pixels;
    for (int32_t i = 0; i < 6; ++i) {
        // Turns the rows over: i = 0 reads indices[3], the first pixel of the source's bottom row.
        // That pixel has colour 0x102030, stored as the bytes 0x30, 0x20, 0x10, 0xFF.
        const uint32_t want = palette[indices[(1 - i / 3) * 3 + i % 3]];
        EXPECT_EQ(px[4 * i], uint8_t(want)) << i;
        EXPECT_EQ(px[4 * i + 1], uint8_t(want >> 8)) << i;
        EXPECT_EQ(px[4 * i + 2], uint8_t(want >> 16)) << i;
        EXPECT_EQ(px[4 * i + 3], 0xFF) << i;
    }
    disposePixelMap(map);
    // An empty Handle must be accepted, since tests below dispose of the result whether or not a
    // map was made.
    disposePixelMap(Handle());
    delete image;

    // A toolbox bitmap becomes an image of its colours, drawn smoothly.
    HBITMAP bitmap = CreateBitmap(4, 3, 1, 32, nullptr);
    ASSERT_TRUE(bitmap);
    Raster* pixels = BitmapRaster(bitmap);
    ASSERT_NE(pixels, nullptr);
    pixels->setRaw(2, 1, pixels->rawOfRgb(0x336699));
    ImageSurface* fromBitmap = nullptr;
    ASSERT_EQ(apiImageFromBitmapHandle(bitmap, &fromBitmap), 0);
    EXPECT_EQ(fromBitmap->pixelWidth(), 4u);
    EXPECT_EQ(fromBitmap->pixelHeight(), 3u);
    EXPECT_EQ(fromBitmap->raster().rgb(2, 1), 0x336699u);
    // The bitmap was made without initial pixels, so an untouched one is compared with the
    // bitmap's own value and not with a fixed colour.
    EXPECT_EQ(fromBitmap->raster().rgb(0, 0), pixels->rgb(0, 0));
    EXPECT_EQ(fromBitmap->smoothing, 1);
    delete fromBitmap;
    DeleteObject(bitmap);

    // The checks, and conversions that cannot be had.
    ImageSurface* out = nullptr;
    EXPECT_EQ(apiImageOfPictureData(Handle(), &out), kApiNoObject);
    EXPECT_EQ(apiImageOfPictureData(data, nullptr), kApiOutOfRange);
    // Sixteen zero bytes are a Handle with data, so the check for a missing Handle lets them
    // through and the conversion itself has to fail. It answers the same code and leaves the
    // output null.
    Handle damaged = HandleNewClear(16);
    EXPECT_EQ(apiImageOfPictureData(damaged, &out), kApiNoObject) << "damaged data make no image";
    EXPECT_EQ(out, nullptr);
    HandleDispose(damaged);
    EXPECT_EQ(apiImageFromBitmapHandle(0, &out), kApiNoObject);
    EXPECT_EQ(apiImageFromBitmapHandle(bitmap, nullptr), kApiOutOfRange);
    EXPECT_EQ(apiImageFromBitmapHandle(0x7654321, &out), kApiNoObject) << "not a bitmap";
    EXPECT_EQ(apiPixelMapFromImage(nullptr, &map), kApiNoObject);
    std::unique_ptr<ImageSurface> small = ImageSurface::create(1, 1);
    EXPECT_EQ(apiPixelMapFromImage(small.get(), nullptr), kApiOutOfRange);
    HandleDispose(data);
}

TEST_F(DrawingDeviceEntriesTest, PixelMapsRefuseSizesTheirFieldsCannotHold) {
    // Row bytes keep 15 bits: 8,191 pixels a row fit, 8,192 do not; bounds keep 16 bits.
    struct Case {
        int32_t width, height;
        bool made;
    };
    // At 4 bytes a pixel, 8,191 pixels take 32,764 bytes, within the 15-bit limit of 32,767; 8,192
    // take 32,768, one too many. The height limit is that of a signed 16-bit bottom, so 32,768
    // rows are refused though each row is only one pixel wide.
    for (const Case& c : {Case{8191, 1, true}, Case{8192, 1, false}, Case{1, 32767, true}, Case{1, 32768, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        std::unique_ptr<ImageSurface> image = ImageSurface::create(c.width, c.height);
        ASSERT_NE(image, nullptr);
        Handle map = Handle();
        EXPECT_EQ(apiPixelMapFromImage(image.get(), &map), c.made ? 0 : kApiStorageFailure);
        EXPECT_EQ(bool(map), c.made);
        if (c.made) {
            const PixelMapRecord* record = pixelMapRecordOf(map);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->right, c.width);
            EXPECT_EQ(record->bottom, c.height);
        }
        disposePixelMap(map);
    }
    // A record whose rows run past its Handle is not taken.
    std::unique_ptr<ImageSurface> image = ImageSurface::create(2, 2);
    Handle map = pixelMapFromImage(*image);
    // A 2 x 2 map holds 16 bytes of pixels after its header; with one byte less the last row no
    // longer fits, and that alone must make the record unacceptable.
    HandleSetSize(map, HandleSize(map) - 1);
    EXPECT_EQ(pixelMapRecordOf(map), nullptr);
    disposePixelMap(map);

    // Nor one whose fields do not describe the bitmap it holds: a reader going by the
    // width would run past the rows.
    struct Damage {
        const char* why;
        void (*damage)(PixelMapRecord&);
    };
    // A 4 x 4 map has rows of 16 bytes, so 4 is too narrow, and its right bound is 4, so a left of
    // 5 turns the bounds over. The dib offset 0xFFFFFFF0 is a trap for 32-bit sums: adding the
    // 40-byte header wraps round to 24, which would look like a place inside the Handle.
    const Damage damages[] = {
        {"rows narrower than the width", [](PixelMapRecord& r) { r.rowBytes = 4 | kPixelMapRowFlag; }},
        {"a pixel size no map has", [](PixelMapRecord& r) { r.pixelSize = 16; }},
        {"8 bits without room for the palette", [](PixelMapRecord& r) { r.pixelSize = 8; }},
        {"a header beyond the rows", [](PixelMapRecord& r) { r.dib = 0xFFFFFFF0u; }},
        {"bounds turned over", [](PixelMapRecord& r) { r.left = 5; }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.why);
        std::unique_ptr<ImageSurface> four = ImageSurface::create(4, 4);
        Handle damaged = pixelMapFromImage(*four);
        ASSERT_TRUE(damaged);
        // The map must be accepted before it is damaged, or the refusal afterwards would prove
        // nothing about the damaged field.
        ASSERT_NE(pixelMapRecordOf(damaged), nullptr);
        auto record = readRecord<PixelMapRecord>(*damaged, false);
        d.damage(record);
        writeRecord(record, *damaged, false);
        EXPECT_EQ(pixelMapRecordOf(damaged), nullptr);
        disposePixelMap(damaged);
    }
}

TEST_F(DrawingDeviceEntriesTest, AGroupsMembersComeTopmostFirst) {
    ItemObject* a = box(rectPts(0, 0, 10, 10), kItemPlain, false);
    ItemObject* b = box(rectPts(0, 0, 10, 10), kItemPlain, false);
    ItemObject* c = box(rectPts(0, 0, 10, 10), kItemPlain, false);
    GroupItem* g = group({a, b, c});
    Handle members = Handle();
    int32_t count = -1;
    ASSERT_EQ(apiGroupMembers(g, &members, &count), 0);
    EXPECT_EQ(count, 3);
    // Three references of 4 bytes each. They are not pointers and must go through ObjectFromRef
    // before use.
    ASSERT_EQ(HandleSize(members), 12);
    const auto* refs = HandleAs<uint32_t>(members);
    EXPECT_EQ(ObjectFromRef(refs[0]), c);
    EXPECT_EQ(ObjectFromRef(refs[1]), b);
    EXPECT_EQ(ObjectFromRef(refs[2]), a);
    HandleDispose(members);
    // An empty group: an empty Handle and no members.
    members = Handle();
    EXPECT_EQ(apiGroupMembers(group({}), &members, &count), 0);
    EXPECT_TRUE(members);
    EXPECT_EQ(HandleSize(members), 0);
    EXPECT_EQ(count, 0);
    HandleDispose(members);

    EXPECT_EQ(apiGroupMembers(nullptr, &members, &count), kApiNoObject);
    EXPECT_EQ(apiGroupMembers(a, &members, &count), kApiNoObject) << "not a group";
    EXPECT_EQ(apiGroupMembers(g, nullptr, &count), kApiOutOfRange);
    EXPECT_EQ(apiGroupMembers(g, &members, nullptr), kApiMissingArgument1);
}

// Kept in a global because the hook handler is a plain function with only the hook's block as its
// argument; the test sets it before each call.
int32_t gKind5Answer = 0;
int32_t answerKind5(void* block) {
    auto* b = static_cast<ItemKind5Question*>(block);
    if (!ObjectFromRef(b->item)) return 0;
    b->answer = uint8_t(gKind5Answer);
    // Written even when the answer is 0, so the test can see that the entry drops a value that
    // comes without an answer.
    b->value = 0x12345678;
    return 0;
}

TEST_F(DrawingDeviceEntriesTest, ModulesAnswerForItemsOfKindFive) {
    auto* item = new ItemObject(kItemLine, record().documentId);
    item->shapeCode = 5;
    place(item, true);
    // Both outputs start with values other than 0, so the zeros below show that the entry writes
    // them even when no module answers.
    uint8_t answer = 0xEE;
    int32_t value = -1;
    EXPECT_EQ(apiAskItemKind5(item, &answer, &value), 0);
    EXPECT_EQ(answer, 0) << "no module: no answer";
    EXPECT_EQ(value, 0);
    uint16_t handle = 0;
    registerHookHandler(kHookAskItemKind5, answerKind5, 1, 100, &handle);
    for (const int32_t given : {0, 1}) {
        gKind5Answer = given;
        EXPECT_EQ(apiAskItemKind5(item, &answer, &value), 0);
        EXPECT_EQ(answer, given);
        EXPECT_EQ(value, given ? 0x12345678 : 0) << "the value only with an answer";
    }
    unregisterHookHandler(kHookAskItemKind5, handle);
    EXPECT_EQ(apiAskItemKind5(nullptr, &answer, &value), kApiNoObject);
    EXPECT_EQ(apiAskItemKind5(box(rectPts(0, 0, 9, 9)), &answer, &value), kApiNoObject);
    EXPECT_EQ(apiAskItemKind5(item, nullptr, &value), kApiOutOfRange);
    EXPECT_EQ(apiAskItemKind5(item, &answer, nullptr), kApiMissingArgument1);
}

TEST_F(DrawingDeviceEntriesTest, TheStubAndThePlacedItemTestCheckTheirArguments) {
    int32_t out = -1;
    int x = 0;
    void* p = &x;
    EXPECT_EQ(apiReservedStub4112(p, p, p, p, p, 1, &out), 0);
    EXPECT_EQ(out, 0);
    // Each code is the argument's position plus 3, from 4 for the first to 10 for the seventh.
    // nullAt is the zero-based place of the pointer made null, with -1 for none; the sixth
    // argument is a number, so it is spoiled by 0 or a negative value instead.
    const struct {
        int32_t nullAt;
        int16_t sixth;
        int32_t code;
    } cases[] = {{0, 1, 4}, {1, 1, 5}, {2, 1, 6}, {3, 1, 7}, {4, 1, 8}, {-1, 0, 9}, {-1, -5, 9}, {6, 1, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        void* args[5] = {p, p, p, p, p};
        if (c.nullAt >= 0 && c.nullAt < 5) args[c.nullAt] = nullptr;
        EXPECT_EQ(apiReservedStub4112(args[0], args[1], args[2], args[3], args[4], c.sixth, c.nullAt == 6 ? nullptr : &out),
                  c.code);
    }

    ItemObject* item = box(rectPts(0, 0, 9, 9));
    uint8_t placed = 0xEE;
    EXPECT_EQ(apiIsPlacedItem(item, &placed), 0);
    EXPECT_EQ(placed, isPlacedItem(item) ? 1 : 0);
    EXPECT_EQ(apiIsPlacedItem(nullptr, &placed), kApiNoObject);
    EXPECT_EQ(apiIsPlacedItem(item, nullptr), kApiOutOfRange);
}

// Each line style's dashes along a 2-point line: the pixels inked on the line's middle row
// of the first 48 (every pattern repeats within them).
TEST_F(DrawingDeviceEntriesTest, StyledLinesFollowTheirStylesDashes) {
    // The dash style is 3 on and 1 off in pen widths: a 2-pixel pen inks 6 pixels and skips 2, so
    // 6 repeats in 48 pixels give 36. The count of 32 fits 8 inked in a repeat of 12, and 30 fits
    // 10 in 16. Styles 9 and INT16_MAX are accepted and drawn solid.
    const struct {
        int16_t style;
        int32_t inked;
    } cases[] = {{kCanvasLineSolid, 48}, {kCanvasLineDash, 36}, {kCanvasLineDot, 24}, {kCanvasLineDashDot, 32},
                 {kCanvasLineDashDotDot, 30}, {9, 48}, {INT16_MAX, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        std::unique_ptr<ImageSurface> image = ImageSurface::create(60, 5);
        ASSERT_TRUE(image);
        RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
        ASSERT_NE(canvas, nullptr);
        const PenDescription pen{DeviceColour{0, 0, 0, 1}, 2.0};
        // With its centre at 2.5 and a width of 2 the line spans 1.5 to 3.5, so row 2 is wholly
        // covered and row 0 stays clear.
        const double from[2] = {0, 2.5}, to[2] = {60, 2.5};
        EXPECT_EQ(apiStrokeStyledLine(canvas, c.style, &pen, from, to), 0);
        releaseCanvasRef(canvas);
        int32_t inked = 0;
        // The pen is black, so one colour channel tells ink from paper; the threshold of 128
        // decides pixels that a dash's end covers only in part.
        for (int32_t x = 0; x < 48; ++x) inked += (image->raster().rgb(x, 2) & 0xFF) < 128;
        EXPECT_EQ(inked, c.inked);
        EXPECT_EQ(image->raster().rgb(30, 0), 0xFFFFFFu) << "the line keeps to its width";
    }
    // Dashes otherwise scale with the pen, which for a width of 0 would give dashes of no length
    // and a pattern that never advances.
    EXPECT_EQ(lineStyleDashes(kCanvasLineDash, 0), (std::vector<double>{3, 1})) << "a line of no width dashes in units";

    // A line of no width is a hairline.
    std::unique_ptr<ImageSurface> image = ImageSurface::create(10, 3);
    // This canvas also serves the argument checks below and is released only at the end of the
    // test.
    RenderCanvas* canvas = canvasOfSurface(image.get(), 0);
    const PenDescription hairline{DeviceColour{0, 0, 0, 1}, 0};
    const double from[2] = {0, 1.5}, to[2] = {10, 1.5};
    EXPECT_EQ(apiStrokeStyledLine(canvas, kCanvasLineSolid, &hairline, from, to), 0);
    EXPECT_NE(image->raster().rgb(5, 1), 0xFFFFFFu);

    // The arguments, in order.
    EXPECT_EQ(apiStrokeStyledLine(nullptr, 0, &hairline, from, to), kApiNoObject);
    // Negative styles are out of range, while the large ones above were drawn.
    EXPECT_EQ(apiStrokeStyledLine(canvas, -1, &hairline, from, to), kApiOutOfRange);
    EXPECT_EQ(apiStrokeStyledLine(canvas, INT16_MIN, &hairline, from, to), kApiOutOfRange);
    EXPECT_EQ(apiStrokeStyledLine(canvas, 0, nullptr, from, to), 6);
    EXPECT_EQ(apiStrokeStyledLine(canvas, 0, &hairline, nullptr, to), 7);
    EXPECT_EQ(apiStrokeStyledLine(canvas, 0, &hairline, from, nullptr), 8);

    // Widths and points no canvas can draw are refused as their argument's check, before
    // anything is drawn: not finite, a width below 0, values past a million units (a
    // dashed line that long in a very thin pen made millions of dashes).
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // One row spoils one value: the width, the start's horizontal or the end's vertical position,
    // with codes 6, 7 and 8. The rows include values that slip through simple tests: nan is
    // neither below 0 nor above a limit, and 1e300 is finite. The last row sits exactly on the
    // limit, which is allowed.
    const struct {
        const char* why;
        double width, fromX, toY;
        int32_t code;
    } refused[] = {
        {"an infinite width", inf, 0, 1.5, 6},
        {"no number for a width", nan, 0, 1.5, 6},
        {"a width below 0", -1, 0, 1.5, 6},
        {"a width past a million", 1e300, 0, 1.5, 6},
        {"a start past a million", 2, -1e308, 1.5, 7},
        {"no number for a start", 2, nan, 1.5, 7},
        {"an end past a million", 2, 0, 1e7, 8},
        {"an end at infinity", 2, 0, -inf, 8},
        {"a million units: drawn", 2, -1e6, 1e6, 0},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.why);
        const PenDescription pen{DeviceColour{0, 0, 0, 1}, r.width};
        const double a[2] = {r.fromX, 1.5}, b[2] = {10, r.toY};
        // Each row runs solid and dashed, since the limits must not depend on the style. The
        // allowed diagonal is about 1.41 million units long, so in repeats of 16 units it takes
        // some 88,000 of them, a bounded amount of work.
        for (const int16_t style : {kCanvasLineSolid, kCanvasLineDashDotDot})
            EXPECT_EQ(apiStrokeStyledLine(canvas, style, &pen, a, b), r.code);
    }
    // A dashed line of a pen far thinner than a unit dashes in units, as a hairline does.
    EXPECT_EQ(lineStyleDashes(kCanvasLineDash, 1e-300), (std::vector<double>{3, 1}));
    releaseCanvasRef(canvas);
}

// The entries as a module reaches them, through the function table: for each slot, a call
// with every argument sound answers 0, and a call with one argument spoiled answers that
// check's code, the checks taken in their order (each spoiled call keeps the arguments
// before it sound); the error pair holds the same code.
TEST_F(DrawingDeviceEntriesTest, EachSlotChecksItsArgumentsInOrder) {
    // Starts all zero, so a slot that the fill leaves out stays 0 and is caught before it is
    // called.
    ModuleCallbackTable table{};
    fillModuleCallbackTable(&table);
    LayoutView* registered = createLayoutView(viewRegistry(), record().documentId);
    ASSERT_NE(registered, nullptr);
    const uint32_t handle = viewHandle(registered);
    // A rule whose frame colour the document lacks: drawn, it answers 0 with the pair clear.
    ItemObject* rule = line({pts(10), pts(5)}, {pts(10), pts(45)});
    ItemObject* plainBox = box(rectPts(0, 0, 9, 9), kItemPlain);
    ItemObject* pictureBox = box(rectPts(0, 0, 9, 9));
    auto* kind5 = new ItemObject(kItemLine, record().documentId);
    kind5->shapeCode = 5;
    place(kind5, true);
    GroupItem* g = group({box(rectPts(0, 0, 9, 9), kItemPlain, false)});
    std::unique_ptr<ImageSurface> image = ImageSurface::create(20, 20);
    RenderDevice* device = newRenderDeviceForPort(image.get(), &viewPointer);
    ASSERT_NE(device, nullptr);
    HBITMAP bitmap = CreateBitmap(4, 3, 1, 32, nullptr);
    const uint32_t palette[1] = {0x336699};
    const uint8_t indices[1] = {0};
    Handle data = pictureDataFromIndexedPixels(indices, 1, 1, 1, palette, 1, 72, 72, nullptr);
    ASSERT_TRUE(bitmap && data);
    ShapeHandle shape = newRectShape(rectPts(0, 0, 10, 10));
    const PenDescription pen{DeviceColour{0, 0, 0, 1}, 1.0};
    const double from[2] = {1, 1}, to[2] = {15, 15};

    // Each entry: its slot, the codes of its checks in order, and its call with argument
    // `bad` spoiled (-1: none), which frees what a sound call made.
    struct Entry {
        uint16_t slot;
        // The number of codes sets how many spoiled calls are made, so it must match the values of
        // `bad` that the call handles: an extra code would run a wholly sound call, which answers
        // 0 and fails the test.
        std::vector<int32_t> codes;
        std::function<int32_t(int bad)> call;
    };
    // The calls hold the objects above by reference, so those are released only after the loop.
    // `bad` counts checks, not parameters: in slot 3573 the view is the first parameter but is
    // checked last, so it is spoiled by 2.
    const std::vector<Entry> entries = {
        {3573, {4, 5, 6}, [&](int bad) {
             return moduleSlotFunction<3573>(table)(bad == 2 ? 0 : handle, bad == 0 ? plainBox : rule,
                                                    bad == 1 ? nullptr : image.get());
         }},
        {3574, {4, 5, 6}, [&](int bad) {
             DrawingSurface* surface = nullptr;
             RenderCanvas* canvas = nullptr;
             return moduleSlotFunction<3574>(table)(bad == 0 ? nullptr : device, bad == 1 ? nullptr : &surface,
                                                    bad == 2 ? nullptr : &canvas);
         }},
        {3575, {4, 5}, [&](int bad) {
             LayoutView* shown = nullptr;
             return moduleSlotFunction<3575>(table)(bad == 0 ? nullptr : device, bad == 1 ? nullptr : &shown);
         }},
        {3689, {4, 5}, [&](int bad) {
             // Here a box of another kind spoils the item: a plain box is refused and a picture
             // box taken.
             uint8_t answer = 0;
             return moduleSlotFunction<3689>(table)(bad == 0 ? plainBox : pictureBox, bad == 1 ? nullptr : &answer);
         }},
        {3714, {4, 5}, [&](int bad) {
             void* window = nullptr;
             return moduleSlotFunction<3714>(table)(bad == 0 ? nullptr : device, bad == 1 ? nullptr : &window);
         }},
        {3835, {4, 5}, [&](int bad) {
             ImageSurface* out = nullptr;
             const int32_t code =
                 moduleSlotFunction<3835>(table)(bad == 0 ? HGDIOBJ(0) : bitmap, bad == 1 ? nullptr : &out);
             // A refused call makes no image and the pointer stays null, which delete accepts, so
             // the same line serves sound and spoiled calls.
             delete out;
             return code;
         }},
        {3836, {4, 5}, [&](int bad) {
             ImageSurface* out = nullptr;
             const int32_t code = moduleSlotFunction<3836>(table)(bad == 0 ? Handle() : data, bad == 1 ? nullptr : &out);
             delete out;
             return code;
         }},
        {3865, {4, 5, 6}, [&](int bad) {
             uint8_t answer = 0;
             int32_t value = 0;
             return moduleSlotFunction<3865>(table)(bad == 0 ? pictureBox : kind5, bad == 1 ? nullptr : &answer,
                                                    bad == 2 ? nullptr : &value);
         }},
        {4112, {4, 5, 6, 7, 8, 9, 10}, [&](int bad) {
             int x = 0;
             int32_t out = -1;
             void* p[5] = {&x, &x, &x, &x, &x};
             if (bad >= 0 && bad < 5) p[bad] = nullptr;
             return moduleSlotFunction<4112>(table)(p[0], p[1], p[2], p[3], p[4], int16_t(bad == 5 ? 0 : 1),
                                                    bad == 6 ? nullptr : &out);
         }},
        {4119, {3, 4, 5}, [&](int bad) {
             // The codes of this slot start at 3 and not at 4. The output array is handed over
             // with an empty shape already in it, and whatever it holds is disposed of after
             // refused calls as well.
             ShapeHandle outputs[1] = {newEmptyShape()};
             int32_t count = 0;
             const int32_t code = moduleSlotFunction<4119>(table)(bad == 0 ? ShapeHandle() : shape,
                                                                  bad == 1 ? nullptr : outputs, bad == 2 ? nullptr : &count);
             disposeHandleRef(&outputs[0]);
             return code;
         }},
        {4219, {4, 5}, [&](int bad) {
             uint8_t placed = 0;
             return moduleSlotFunction<4219>(table)(bad == 0 ? nullptr : pictureBox, bad == 1 ? nullptr : &placed);
         }},
        {4223, {4, 5, 6, 7, 8}, [&](int bad) {
             return moduleSlotFunction<4223>(table)(bad == 0 ? nullptr : device->deviceCanvas(), int16_t(bad == 1 ? -1 : 1),
                                                    bad == 2 ? nullptr : &pen, bad == 3 ? nullptr : from,
                                                    bad == 4 ? nullptr : to);
         }},
        {4318, {4, 5, 6}, [&](int bad) {
             Handle members = Handle();
             int32_t count = 0;
             const int32_t code = moduleSlotFunction<4318>(table)(bad == 0 ? plainBox : static_cast<ItemObject*>(g),
                                                                  bad == 1 ? nullptr : &members, bad == 2 ? nullptr : &count);
             HandleDispose(members);
             return code;
         }},
        {3994, {4, 5}, [&](int bad) {
             Handle out = Handle();
             const int32_t code =
                 moduleSlotFunction<3994>(table)(bad == 0 ? nullptr : image.get(), bad == 1 ? nullptr : &out);
             HandleDispose(out);
             return code;
         }},
        {4350, {4, 5}, [&](int bad) {
             Handle map = Handle();
             const int32_t code =
                 moduleSlotFunction<4350>(table)(bad == 0 ? nullptr : image.get(), bad == 1 ? nullptr : &map);
             // A pixel map goes through disposePixelMap, whereas the Handle of the slot before
             // goes through HandleDispose.
             disposePixelMap(map);
             return code;
         }},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE("slot " + std::to_string(e.slot));
        ASSERT_NE(table.slots[e.slot], 0u) << "the slot is filled";
        EXPECT_EQ(e.call(-1), 0) << "every argument sound";
        // The spoiled calls of the entry before left their code behind, so 0 here shows that a
        // successful call also clears the error pair.
        EXPECT_EQ(lastErrorCode(), 0);
        for (size_t i = 0; i < e.codes.size(); ++i) {
            SCOPED_TRACE("check " + std::to_string(i + 1));
            EXPECT_EQ(e.call(int(i)), e.codes[i]);
            EXPECT_EQ(lastErrorCode(), e.codes[i]);
        }
    }
    disposeHandleRef(&shape);
    HandleDispose(data);
    DeleteObject(bitmap);
    // The device goes while its image is still alive; the image is freed only when the test
    // returns.
    deleteRenderDevice(&device);
    destroyLayoutView(viewRegistry(), registered);
}

}  // namespace
