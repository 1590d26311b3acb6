// The drawing predicates: picture sources, backgrounds and frames by the item's record,
// device resolutions and their grid, contour outline bands and their add-on entry, and the
// output device drawing by them.
#include "items/item_drawing_predicates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "colour/colour_space_stack.h"
#include "colour/item_colour_targets.h"
#include "geometry/point_in_shape.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "items/item_canvas_drawing.h"
#include "items/item_kinds.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "items/render_devices.h"
#include "items/tests/frame_fields_support.h"
#include "items/tests/tracking_fixture.h"
#include "modules/hook_bus.h"
#include "output/print_settings.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "toolbox/api_error.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// Stores an override record under the slot key with every field set, so a field dropped or
// misplaced on the way to the bytes shows when the record is read back. Only colour and opacity
// vary, because those two decide whether the data counts as usable. The fixed numbers are repeated
// as expectations in the background test and must change together with it.
void setSlotData(ItemObject& item, int16_t colour, int32_t opacity) {
    OverrideColourRecord record{};
    record.moduleId = 0x41424300;
    record.pictureNumber = -2;
    record.flags = kOverrideQuarterTurns;
    record.angle = -30 << 16;
    record.shade = 0x8000;
    record.opacity = opacity;
    record.colour = colour;
    // The buffer has the full slot size and starts zeroed, so bytes the record does not cover are
    // defined rather than left to chance.
    std::vector<uint8_t> data(kSlotDataSize, 0);
    writeRecord(record, data.data(), false);
    item.moduleData[kSlotDataKey] = data;
}

// Adds picture boxes to the tracking fixture. The tests below differ only in the content's colour
// kind and in whether the picture has a data block.
class DrawingPredicatesTest : public ViewTrackingTest {
protected:
    // Builds a 50 by 50 point box with its top left at (10, 10). With data, the content gets block
    // number 1; without, the number keeps its initial value, which the source test expects to
    // count as missing. The content must be attached by move, since the box takes it over.
    PictureBoxItem* pictureBox(int16_t colourKind, bool withData) {
        auto* b = new PictureBoxItem();
        b->documentId = record().documentId;
        b->shapeCode = 5;
        setOutline(*b, rectPts(10, 10, 60, 60));
        auto content = std::make_unique<PictureContent>(nullptr, 0);
        content->colourKind = colourKind;
        if (withData) content->blockNumber = 1;
        setPictureContent(b, std::move(content), true);
        place(b, true);
        return b;
    }
};

TEST_F(DrawingPredicatesTest, FrameVisibilityByTheGeometryBlock) {
    // The rows pin down which fields count in which situation. Without a style, a frame needs a
    // width (a line does not) and a colour value. With style 3, a painted gap is enough even when
    // the colour is clear. Flag 0x01 hides a plain frame but not a styled one: compare the fifth
    // row with the last, which differ only in style and answer.
    struct Case {
        bool line;
        Fixed width;
        uint8_t flags;
        int16_t styleId;
        Fixed value, gapValue;
        bool answer;  // true: the frame is not drawn
    } cases[] = {
        {false, pts(1), 0, 0, 0x10000, 0x10000, false},   // a width and a colour value
        {true, 0, 0, 0, 0x10000, 0x10000, false},         // a line needs no width
        {false, 0, 0, 0, 0x10000, 0x10000, true},         // no width, no style
        {false, pts(1), 0, 0, 0, 0x10000, true},          // a clear frame colour
        {false, pts(1), 0x01, 0, 0x10000, 0x10000, true},  // the frame is not drawn
        {false, pts(1), 0, 3, 0, 0x10000, false},         // a style whose gaps are painted
        {false, pts(1), 0, 3, 0, 0, true},                // ... with clear gaps
        {false, pts(1), 0x02, 3, 0, 0x10000, true},       // ... counted as a dash
        {false, pts(1), 0x01, 3, 0x10000, 0x10000, false},
    };
    for (const Case& c : cases) {
        // A fresh item is made for each row, so no frame field survives from the row before.
        ItemObject* item = c.line ? line({0, 0}, {pts(50), pts(50)}) : box(rectPts(0, 0, 40, 40), kItemPlain);
        setFrame(*item, c.width, c.flags, c.styleId, c.value, c.gapValue);
        EXPECT_EQ(itemGeometryTest(item), c.answer)
            << c.line << " width " << c.width << " flags " << int(c.flags) << " style " << c.styleId;
    }
}

TEST_F(DrawingPredicatesTest, BackgroundsByTheFillAndTheSlotData) {
    // An item has a background if its own fill is on with an opacity above zero, or if its slot
    // data is usable. An opacity of 1, the smallest step above zero, already counts. Row {1,
    // 0x10000, 1, false} shows usable slot data standing in for a fill that is switched off; row
    // {0, 0, 3, true} shows that data without a value cannot do so.
    struct Case {
        uint8_t noFill;
        Fixed opacity;
        int slot;  // 0 none, 1 usable with a value, 2 unavailable, 3 no value
        bool lacks;
    } cases[] = {
        {0, 0x10000, 0, false}, {0, 1, 2, false},  {1, 0x10000, 0, true}, {0, 0, 0, true},
        {1, 0x10000, 1, false}, {0, 0, 1, false}, {1, 0x10000, 2, true}, {0, 0, 3, true},
    };
    for (const Case& c : cases) {
        ItemObject* item = box(rectPts(0, 0, 40, 40), kItemPlain);
        item->field18Flag = c.noFill;
        item->backgroundOpacity = c.opacity;
        // The slot states come from the last two arguments alone: colour 0 with value 7 is usable,
        // the item colour marker makes the data unavailable whatever its value, and value 0 leaves
        // nothing to paint.
        if (c.slot == 1) setSlotData(*item, 0, 7);
        if (c.slot == 2) setSlotData(*item, kOverrideItemColour, 7);
        if (c.slot == 3) setSlotData(*item, 0, 0);
        EXPECT_EQ(itemLacksSlotData(item), c.lacks) << int(c.noFill) << " " << c.opacity << " slot " << c.slot;
    }
    // The slot data read back as the override record, every field as stored.
    ItemObject* item = box(rectPts(0, 0, 40, 40), kItemPlain);
    OverrideColourRecord record;
    // This has to be asked before any slot data is stored: an item without data must answer false
    // rather than hand back a record.
    EXPECT_FALSE(overrideColourRecordOf(item, &record));
    // The largest 16-bit colour and the lowest 32-bit opacity use the ends of their ranges, so a
    // wrong width, sign or byte order in reading would change them.
    setSlotData(*item, 0x7FFF, int32_t(0x80000000));
    ASSERT_TRUE(overrideColourRecordOf(item, &record));
    EXPECT_EQ(uint32_t(record.moduleId), 0x41424300u);
    EXPECT_EQ(int16_t(record.pictureNumber), -2);
    EXPECT_EQ(uint8_t(record.flags), kOverrideQuarterTurns);
    EXPECT_EQ(int32_t(record.angle), -30 << 16);
    EXPECT_EQ(int32_t(record.shade), 0x8000);
    EXPECT_EQ(int32_t(record.opacity), int32_t(0x80000000));
    EXPECT_EQ(int16_t(record.colour), 0x7FFF);

    // The colour code's blend data and the override record read the same bytes alike.
    ItemBlendData blend{};
    blend.style = 3;
    blend.angle = 45 << 16;
    blend.shade = 0x4000;
    blend.secondShade = 0x10000;
    blend.colour = -3;
    std::vector<uint8_t> bytes(kSlotDataSize, 0);
    writeRecord(blend, bytes.data(), false);
    // Replaces the data stored above under the same key, so the values read next can only come
    // from the blend bytes.
    item->moduleData[kSlotDataKey] = bytes;
    ASSERT_TRUE(overrideColourRecordOf(item, &record));
    EXPECT_EQ(int16_t(record.pictureNumber), 3);
    EXPECT_EQ(int32_t(record.angle), 45 << 16);
    EXPECT_EQ(int32_t(record.shade), 0x4000);
    EXPECT_EQ(int32_t(record.opacity), 0x10000);
    EXPECT_EQ(int16_t(record.colour), kOverrideItemColour);
}

TEST_F(DrawingPredicatesTest, PictureSourcesByKind) {
    // A null item and an item that is not a picture box both count as missing their sources, so a
    // caller may ask before it has checked the kind.
    EXPECT_TRUE(pictureSourcesMissing(nullptr));
    EXPECT_TRUE(pictureSourcesMissing(box(rectPts(0, 0, 9, 9), kItemPlain)));
    // For kinds 0, 1 and 2 the answer follows the data block alone. Kind 5 is covered only with
    // its data present.
    struct Case {
        int16_t kind;
        bool data, missing;
    } cases[] = {{0, true, false}, {0, false, true}, {1, true, false}, {1, false, true},
                 {2, true, false}, {2, false, true}, {5, true, false}};
    for (const Case& c : cases)
        EXPECT_EQ(pictureSourcesMissing(pictureBox(c.kind, c.data)), c.missing) << c.kind << " " << c.data;
}

// Hook 741 answered by the program itself: an EPS or PDF picture with its sources whose
// file is gone is unusable; other types, a file that is there, and a box without its
// picture's sources are not. The entry checks the box and the out byte first.
TEST_F(DrawingPredicatesTest, APictureBoxWhoseEpsOrPdfFileIsGoneIsUnusable) {
    // Registered before the first question, because the answers below come from the program's own
    // handler for the hook.
    registerPictureStatusHook();
    TempFolder folder;
    // Only the first path gets a file, written in the next statement. The second is a name inside
    // the fresh folder that nothing creates, so it is certain to be absent.
    const std::string there = folder.pathOf("there.eps"), gone = folder.pathOf("gone.eps");
    std::ofstream(there) << "%!PS-Adobe-3.0 EPSF-3.0\n";
    PictureFileTable table{nullptr};
    table.undoSuppressed = 1;
    struct Case {
        const char* why;
        uint32_t type;
        const std::string* path;
        bool data;
        uint8_t unusable;
    };
    // Exactly three things must hold together for a 1: an EPS or PDF type, a missing file and the
    // picture's sources present. Each of the last three rows breaks one of them and expects 0.
    const Case cases[] = {
        {"EPSF, file gone", kEpsfFileType, &gone, true, 1},
        {"EPSP, file gone", kEpspFileType, &gone, true, 1},
        {"PDF, file gone", kPdfFileType, &gone, true, 1},
        {"EPSF, file there", kEpsfFileType, &there, true, 0},
        {"TIFF, file gone: drawn from its data", 0x54494646, &gone, true, 0},
        {"EPSF without the picture's sources", kEpsfFileType, &gone, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PictureBoxItem* b = pictureBox(0, c.data);
        PictureFileRecord* record = table.addNewRecord(nullptr);
        record->fileType = c.type;
        record->referenceKind = 1;
        record->setPath(c.path->c_str());
        pictureContentOf(b)->useFileRecord(record);
        // Starts at a value that is neither 0 nor 1, so a call that reports success without
        // writing its answer fails the comparison.
        uint8_t answer = 0xEE;
        EXPECT_EQ(apiAskPictureBoxStatus(b, &answer), 0);
        EXPECT_EQ(answer, c.unusable);
        // Puts the same question through the check made before a picture is used. It gives its
        // verdict as a status: the stop status for an unusable picture, 0 otherwise.
        PictureBoxStatusBlock block{};
        block.box = ObjectRefOf(b);
        EXPECT_EQ(checkPictureBeforeUse(&block), c.unusable ? kHookStopStatus : 0);
        // The table owns the record and the box stays in the document, so the content must let go
        // of the record before the table's records are deleted at the end.
        pictureContentOf(b)->useFileRecord(nullptr);
    }

    // The prototype holder, asked while picture boxes are its current kind, answers for the
    // default picture box.
    PictureBoxItem& standing = prototypeItems().pictureBox;
    auto content = std::make_unique<PictureContent>(nullptr, 0);
    content->blockNumber = 1;
    PictureFileRecord* record = table.addNewRecord(nullptr);
    record->fileType = kEpsfFileType;
    record->referenceKind = 1;
    record->setPath(gone.c_str());
    content->useFileRecord(record);
    // Installing the new content hands back the old one, which is held here until the default box
    // gets it back.
    std::unique_ptr<PictureContentBase> kept = setPictureContent(&standing, std::move(content), false);
    const uint8_t keptKind = prototypeItems().kind;
    // The holder answers for its current kind only, so the kind is switched to picture boxes
    // before asking, and the former kind is kept for restoring.
    setPrototypeKind(prototypeItems(), kItemPictureBox);
    uint8_t holderAnswer = 0;
    EXPECT_EQ(apiAskPictureBoxStatus(&prototypeItems(), &holderAnswer), 0);
    EXPECT_EQ(holderAnswer, 1) << "the default picture box's EPS file is gone";
    // The order of the clean-up matters: first the content drops its record, then the former
    // content and kind return, and only then are the table's records deleted, when no content uses
    // them any more.
    pictureContentOf(&standing)->useFileRecord(nullptr);
    setPictureContent(&standing, std::move(kept), true);
    setPrototypeKind(prototypeItems(), keptKind);
    deleteTableRecords(table);

    uint8_t answer = 0;
    // The entry tells a wrong object from a wrong out pointer: null and a plain box give the
    // no-object error, while a good picture box with no place for the answer gives the range
    // error. The last error code holds that same result afterwards.
    EXPECT_EQ(apiAskPictureBoxStatus(nullptr, &answer), kApiNoObject);
    EXPECT_EQ(apiAskPictureBoxStatus(box(rectPts(0, 0, 9, 9), kItemPlain), &answer), kApiNoObject);
    EXPECT_EQ(apiAskPictureBoxStatus(pictureBox(0, true), nullptr), kApiOutOfRange);
    EXPECT_EQ(lastErrorCode(), kApiOutOfRange);
}

TEST_F(DrawingPredicatesTest, ResolutionFollowsTheViewScaleOrTheOutputJob) {
    OutputSurface output;
    RenderDevice* device = newRenderDeviceForPort(&output, &viewPointer);
    ASSERT_NE(device, nullptr);
    // On the screen the resolution is 72 times the view scale, rounded up. At 0x8000, one half,
    // that is 36; at 0x10001 it is a hair above 72 and becomes 73.
    struct Case {
        Fixed scale;
        int32_t expected;
    } cases[] = {{0x8000, 36}, {0x10000, 72}, {0x40000, 288}, {0x10001, 73}};
    for (const Case& c : cases) {
        view->scale = c.scale;
        int32_t x = 0, y = 0;
        deviceResolution(*device, &x, &y);
        EXPECT_EQ(x, c.expected) << c.scale;
        EXPECT_EQ(y, c.expected) << c.scale;
    }
    {
        // During output the job's resolution holds for both axes whatever the scale.
        PrintSettings settings{};
        // The scale is still 0x10001 from the last row, which would give 73. Reading 1200
        // therefore proves that the job's value is used instead of the view's.
        settings.resolution = 1200;
        OutputSetup setup;
        setup.printSettings = &settings;
        pushOutputSetup(&setup);
        DrawingTargetScope target(kDrawPostScript);
        int32_t x = 0, y = 0;
        deviceResolution(*device, &x, &y);
        EXPECT_EQ(x, 1200);
        EXPECT_EQ(y, 1200);
        // The set-up and its settings live on this block's stack, so they must be popped before
        // the block ends.
        popOutputSetup(&setup);
    }
    deleteRenderDevice(&device);

    // Each value goes to the nearest multiple of 72, independently of the other: 100 / 72 is about
    // 1.39 and gives 72, while 110 / 72 is about 1.53 and gives 144.
    int32_t a = 100, b = 110;
    snapToResolutionGrid(&a, &b);
    EXPECT_EQ(a, 72);
    EXPECT_EQ(b, 144);
    // Zero stays zero, and 1200 / 72 is about 16.67, so it goes up to 17 * 72 = 1224.
    int32_t zero = 0, big = 1200;
    snapToResolutionGrid(&zero, &big);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(big, 1224);
    // The nearest multiples of the ends of the range lie beyond it: the ones inside are kept.
    int32_t most = INT32_MAX, least = INT32_MIN;
    snapToResolutionGrid(&most, &least);
    EXPECT_EQ(most, 29826161 * 72);
    EXPECT_EQ(least, -29826161 * 72);
    // Negative values mirror the positive ones, -110 going to -144. 36 lies exactly between 0 and
    // 72 and settles which way a half goes.
    int32_t negative = -110, none = 36;
    snapToResolutionGrid(&negative, &none);
    EXPECT_EQ(negative, -144);
    EXPECT_EQ(none, 72) << "halves round away from zero";
}

// Takes its point in whole or fractional points, vertical coordinate first, as the rectangles here
// do with top before left.
bool inside(ShapeHandle s, double v, double h) { return pointInShape(pts(v), pts(h), s, nullptr, nullptr, false); }

TEST_F(DrawingPredicatesTest, ContourBandsLieAlongEachContour) {
    ShapeHandle outputs[2] = {newEmptyShape(), newEmptyShape()};
    // Neither a null shape nor one without contours is an error: both give a count of 0.
    EXPECT_EQ(contourOutlineShapes(nullptr, outputs), 0);
    ShapeHandle empty = newEmptyShape();
    EXPECT_EQ(contourOutlineShapes(empty, outputs), 0);
    EXPECT_EQ(contourCount(outputs[0]), 0) << "an empty shape touches no output";

    // Two squares; each gets its own band, one point wide, outside its edges.
    ShapeHandle shape = newRectShape(rectPts(0, 0, 100, 100));
    ShapeHandle second = newRectShape(rectPts(200, 200, 250, 250));
    // The result replaces the first operand. The squares do not touch, so the union keeps two
    // contours.
    unionShapes(shape, second, shape);
    // Checked before the call, because one output is filled for each contour and the array has
    // room for exactly two.
    ASSERT_EQ(contourCount(shape), 2);
    ASSERT_EQ(contourOutlineShapes(shape, outputs), 2);
    for (ShapeHandle out : outputs) {
        ASSERT_GT(contourCount(out), 0);
        recomputeShapeBounds(out);
    }
    // The test does not rely on the order of the outputs. The point half a point left of the first
    // square lies in that square's band only, so it tells which output belongs to which contour.
    const ShapeHandle a = inside(outputs[0], 50, -0.5) ? outputs[0] : outputs[1];
    const ShapeHandle b = a == outputs[0] ? outputs[1] : outputs[0];
    // The band runs from the edge to one point outside it: 0.5 beyond the left or bottom edge is
    // inside the band, while 1.5 beyond it, 1.5 within the square and the square's centre are not.
    EXPECT_TRUE(inside(a, 50, -0.5));
    EXPECT_TRUE(inside(a, 100.5, 50));
    EXPECT_FALSE(inside(a, 50, 50)) << "the band is hollow";
    EXPECT_FALSE(inside(a, 50, 1.5));
    EXPECT_FALSE(inside(a, 50, -1.5));
    EXPECT_TRUE(inside(b, 225, 250.5));
    EXPECT_FALSE(inside(b, 225, 225));
    // A point in the second square's band must not be in the first one's, so the bands are not
    // merged into one output.
    EXPECT_FALSE(inside(a, 225, 250.5));
    // Disposed through a reference, since the call takes the handle's address. All five shapes
    // made here belong to the test.
    for (ShapeHandle& out : outputs) disposeHandleRef(&out);
    disposeHandleRef(&shape);
    disposeHandleRef(&second);
    disposeHandleRef(&empty);
}

TEST_F(DrawingPredicatesTest, ContourEntryChecksItsArguments) {
    ShapeHandle shape = newRectShape(rectPts(0, 0, 10, 10));
    ShapeHandle outputs[1] = {newEmptyShape()};
    // Starts at -1 so that the check after the three refused calls can show that none of them
    // wrote a count.
    int32_t count = -1;
    // The error code tells which argument was null: 3 for the shape, 4 for the outputs, 5 for the
    // count.
    EXPECT_EQ(apiContourOutlineShapes(nullptr, outputs, &count), 3);
    EXPECT_EQ(lastErrorCode(), 3);
    EXPECT_EQ(apiContourOutlineShapes(shape, nullptr, &count), 4);
    EXPECT_EQ(apiContourOutlineShapes(shape, outputs, nullptr), 5);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(apiContourOutlineShapes(shape, outputs, &count), 0);
    // A successful call also clears the error left by the refused ones.
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_EQ(count, 1);
    EXPECT_GT(contourCount(outputs[0]), 0);
    disposeHandleRef(&outputs[0]);
    disposeHandleRef(&shape);
}

TEST_F(DrawingPredicatesTest, OutputDeviceDrawsByThePredicates) {
    // Draws one item on a fresh output device and returns what the surface recorded, one call a
    // line. The surface is declared before the device and outlives it, because the device draws on
    // it and the record is read after the device is gone.
    auto calls = [&](ItemObject* item) {
        OutputSurface output;
        RenderDevice* device = newRenderDeviceForPort(&output, &viewPointer);
        {
            // The target is set only around the drawing, so the predicates answer for output here
            // and the former target is back before the device is deleted.
            DrawingTargetScope target(kDrawPostScript);
            drawItemOnDevice(item, *device);
        }
        deleteRenderDevice(&device);
        std::string all;
        for (const std::string& call : output.calls) all += call + "\n";
        return all;
    };
    ItemObject* filled = box(rectPts(10, 20, 50, 60), kItemPlain);
    setFrame(*filled, pts(1), 0, 0, 0x10000, 0x10000);
    const std::string both = calls(filled);
    // The surface writes left, top, right, bottom, while the box is given as top 10, left 20,
    // bottom 50, right 60. The one-point frame insets the background on every side: 20 + 1, 10 +
    // 1, 60 - 1, 50 - 1.
    EXPECT_NE(both.find("fill 21.000 11.000 59.000 49.000"), std::string::npos) << both;
    EXPECT_NE(both.find("fill path"), std::string::npos) << both;

    // Fully clear: no background; a frame that is not drawn is not asked for.
    filled->backgroundOpacity = 0;
    // The frame keeps its width and colour, so only the suppression flag can be what stops it.
    setFrame(*filled, pts(1), kFrameSuppressedOnOutput, 0, 0x10000, 0x10000);
    EXPECT_EQ(calls(filled).find("fill"), std::string::npos) << calls(filled);
    filled->backgroundOpacity = 0x10000;
    // The background still starts at 21, not 20: a frame suppressed on output keeps its inset even
    // though it is not drawn.
    EXPECT_NE(calls(filled).find("fill 21.000"), std::string::npos) << calls(filled);
    EXPECT_EQ(calls(filled).find("fill path"), std::string::npos) << "the frame is not drawn";
}

// What hook 111 was given, one entry a call.
struct ModuleDrawCall {
    ItemObject* item;
    Fixed scale;
    uint32_t area[2];
    RenderDevice* device;
    int32_t saveDepth;
};
// Global because the hook takes a plain function, which cannot carry a pointer to the test's own
// list. Each drawing clears it first.
std::vector<ModuleDrawCall> gModuleDraws;
// Copies what it needs out of the block while the call lasts, so the test can look at it after the
// drawing has ended.
int32_t noteModuleDraw(void* block) {
    const auto* b = static_cast<const DrawModuleItemBlock*>(block);
    ModuleDrawCall call{};
    call.item = static_cast<ItemObject*>(ObjectFromRef(b->item));
    call.scale = b->scale;
    // An absent area leaves both words at zero, which cannot be taken for the item's own non-zero
    // words.
    if (const auto* area = static_cast<const uint32_t*>(ObjectFromRef(b->hookArea))) call.area[0] = area[0], call.area[1] = area[1];
    call.device = static_cast<RenderDevice*>(ObjectFromRef(b->device));
    // The depth is read now because the state is restored once drawing ends. -1 stands for no
    // device or no canvas and fails the test's lower bounds.
    call.saveDepth = call.device && call.device->deviceCanvas() ? call.device->deviceCanvas()->saveDepth() : -1;
    gModuleDraws.push_back(call);
    return 0;
}

// The four output drawers of the kind-1 device: each item's comment with its drawer's code
// and bounds (only while the set-up asks for comments), its parts, the closing comment.
TEST_F(DrawingPredicatesTest, OutputDrawersWriteTheirCommentsAndParts) {
    // Returns the recorded calls without the plain saves and restores, so that what remains are
    // the comments and parts the rows describe. The set-up is pushed before the device is made and
    // popped after it is deleted.
    auto calls = [&](ItemObject* item, bool comments, bool brackets = false) {
        OutputSurface output;
        output.bracketsPictures = brackets;
        OutputSetup setup;
        // This one bit is what asks for item comments; the rest of the set-up is the same in both
        // runs.
        setup.secondWord = comments ? 0x0004 : 0;
        pushOutputSetup(&setup);
        RenderDevice* device = newRenderDeviceForPort(&output, &viewPointer);
        {
            DrawingTargetScope target(kDrawPostScript);
            drawItemOnDevice(item, *device);
        }
        deleteRenderDevice(&device);
        popOutputSetup(&setup);
        std::vector<std::string> kept;
        for (const std::string& c : output.calls)
            if (c != "save 0.000 0.000 0.000 0.000" && c != "restore 0.000 0.000 0.000 0.000") kept.push_back(c);
        return kept;
    };
    auto joined = [](const std::vector<std::string>& v) {
        std::string all;
        for (const std::string& c : v) all += c + "\n";
        return all;
    };
    PictureFileTable table{nullptr};
    table.undoSuppressed = 1;
    // Gives each picture box its own record with the wanted type and a one-point frame. The
    // records belong to the table, so the boxes have to let go of them before the table is
    // emptied.
    auto picture = [&](uint32_t type) {
        PictureBoxItem* b = pictureBox(0, true);
        PictureFileRecord* record = table.addNewRecord(nullptr);
        record->fileType = type;
        pictureContentOf(b)->useFileRecord(record);
        setFrame(*b, pts(1), 0, 0, 0x10000, 0x10000);
        return b;
    };

    ItemObject* rect = box(rectPts(10, 20, 50, 60), kItemPlain);
    setFrame(*rect, pts(1), 0, 0, 0x10000, 0x10000);
    ItemObject* oval = box(rectPts(10, 20, 50, 60), kItemPlain);
    oval->shapeCode = 9;
    ItemObject* free = box(rectPts(10, 20, 50, 60), kItemPlain);
    free->shapeCode = 10;
    // Points are vertical before horizontal, so this line runs from 0 to 100 along the horizontal.
    // Its comment bounds are therefore 0 0 100 0, without the two-point line width.
    ItemObject* rule = line({pts(0), pts(0)}, {pts(0), pts(100)});
    setFrame(*rule, pts(2), 0, 0, 0x10000, 0x10000);
    PictureBoxItem* tiff = picture(0x54494646);
    PictureBoxItem* maps = picture(kMapsFileType);
    PictureBoxItem* hidden = picture(0x54494646);
    hidden->pictureFlags |= kPictureFlag13;
    PictureBoxItem* eps = picture(kEpsfFileType);
    struct Case {
        const char* why;
        ItemObject* item;
        bool brackets;
        std::vector<std::string> want;  // the calls that are not fills or strokes, in order
    };
    // Bounds in a comment are the item's own, not inset by the frame: left 20, top 10, right 60,
    // bottom 50 for the rectangle. The brackets appear only if the surface supports them and the
    // picture is EPS.
    const Case cases[] = {
        {"a plain rectangle: code 3", rect, false, {"item comment 20.000 10.000 60.000 50.000 3", "item comment 0"}},
        {"an oval: code 3", oval, false, {"item comment 20.000 10.000 60.000 50.000 3", "item comment 0"}},
        {"a free shape of kind 0: code 0, no bounds", free, false, {"item comment 0", "item comment 0"}},
        {"a line: code 2", rule, false, {"item comment 0.000 0.000 100.000 0.000 2", "item comment 0"}},
        {"a picture: code 4, its picture", tiff, false,
         {"item comment 10.000 10.000 60.000 60.000 4", "picture 10.000 10.000 60.000 60.000", "item comment 0"}},
        {"a MAPS picture: no picture", maps, false, {"item comment 10.000 10.000 60.000 60.000 4", "item comment 0"}},
        {"a picture not drawn (0x2000)", hidden, false, {"item comment 10.000 10.000 60.000 60.000 4", "item comment 0"}},
        {"EPS without brackets", eps, false,
         {"item comment 10.000 10.000 60.000 60.000 4", "picture 10.000 10.000 60.000 60.000", "item comment 0"}},
        {"EPS between the brackets", eps, true,
         {"item comment 10.000 10.000 60.000 60.000 4", "picture begin", "picture 10.000 10.000 60.000 60.000",
          "picture end", "item comment 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<std::string> all = calls(c.item, true, c.brackets);
        std::vector<std::string> marks;
        for (const std::string& call : all)
            if (call.rfind("item comment", 0) == 0 || call.rfind("picture", 0) == 0) marks.push_back(call);
        EXPECT_EQ(marks, c.want) << joined(all);
        // Without the set-up's item comments the parts stay and no comment is written.
        const std::vector<std::string> plain = calls(c.item, false, c.brackets);
        EXPECT_EQ(joined(plain).find("item comment"), std::string::npos) << joined(plain);
        // Exactly two calls may disappear when comments are off, the opening and the closing one.
        // Any other difference would mean that the setting changes what is drawn.
        EXPECT_EQ(plain.size() + 2, all.size()) << joined(plain);
    }
    // A MAPS picture still gets its background and frame.
    maps->field18Flag = 0;
    maps->backgroundOpacity = 0x10000;
    const std::string mapsCalls = joined(calls(maps, true));
    EXPECT_NE(mapsCalls.find("fill 11.000 11.000 59.000 59.000"), std::string::npos) << mapsCalls;
    EXPECT_NE(mapsCalls.find("fill path"), std::string::npos) << mapsCalls;
    for (PictureBoxItem* b : {tiff, maps, hidden, eps}) pictureContentOf(b)->useFileRecord(nullptr);
    deleteTableRecords(table);
}

// An item of kind 5 is drawn by its module through hook 111, on output (after its
// background and frame) and on the screen's devices (inside a saved canvas state); a slot
// of -1, or a hook without handlers, raises nothing.
TEST_F(DrawingPredicatesTest, ModuleItemsAreDrawnByTheirModules) {
    auto* item = new Kind5Item();
    item->documentId = record().documentId;
    item->shapeCode = 5;
    setOutline(*item, rectPts(10, 20, 50, 60));
    place(item, true);
    // Two distinct words, so the handler's view of the item's area shows both their values and
    // their order.
    item->wordA = 0x11223344;
    item->wordB = 0x55667788;
    // A scale other than 0x10000 makes sure that the block carries the view's scale and not a
    // default one. It is set back at the end.
    view->scale = 0x20000;
    uint16_t handle = 0;
    // Draws the item once on the given surface and returns the hook calls it caused. The list is
    // emptied first, so a result never includes an earlier drawing.
    auto drawOn = [&](DrawingSurface* surface, int16_t target) {
        RenderDevice* device = newRenderDeviceForPort(surface, &viewPointer);
        EXPECT_NE(device, nullptr);
        gModuleDraws.clear();
        {
            DrawingTargetScope scope(target);
            drawItemOnDevice(item, *device);
        }
        // Every state saved during drawing must be restored by the end, including the one around
        // the module's own drawing.
        EXPECT_EQ(device->deviceCanvas()->saveDepth(), 0);
        std::vector<ModuleDrawCall> out = gModuleDraws;
        // The device is deleted just below, so its address is turned into a marker while it can
        // still be compared: 1 for this device, null for another.
        for (ModuleDrawCall& c : out) c.device = c.device == device ? reinterpret_cast<RenderDevice*>(1) : nullptr;
        deleteRenderDevice(&device);
        return out;
    };
    OutputSurface output;
    std::unique_ptr<ImageSurface> image = ImageSurface::create(100, 100);
    // The item has a module slot here, so an empty result can only come from the lack of a
    // handler.
    item->half = 3;
    EXPECT_TRUE(drawOn(&output, kDrawPostScript).empty()) << "no handlers: no hook";
    registerHookHandler(kHookDrawModuleItem, noteModuleDraw, 1, 100, &handle);
    for (const bool screen : {false, true}) {
        SCOPED_TRACE(screen ? "screen" : "output");
        // Set again in each round, because the round before ends with the slot at -1.
        item->half = 3;
        const std::vector<ModuleDrawCall> drawn =
            screen ? drawOn(image.get(), kDrawForScreen) : drawOn(&output, kDrawPostScript);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].item, item);
        EXPECT_EQ(drawn[0].scale, 0x20000);
        EXPECT_EQ(drawn[0].area[0], 0x11223344u);
        EXPECT_EQ(drawn[0].area[1], 0x55667788u);
        EXPECT_EQ(drawn[0].device, reinterpret_cast<RenderDevice*>(1)) << "the drawing device";
        EXPECT_GE(drawn[0].saveDepth, screen ? 2 : 1) << "inside the visit's state, and on screen one more";
        item->half = -1;
        EXPECT_TRUE((screen ? drawOn(image.get(), kDrawForScreen) : drawOn(&output, kDrawPostScript)).empty())
            << "no module slot: no hook";
    }
    // The handler writes to a list shared by the whole file, so it is taken off before another
    // test draws a module item.
    unregisterHookHandler(kHookDrawModuleItem, handle);
    view->scale = 0x10000;
}

}  // namespace
