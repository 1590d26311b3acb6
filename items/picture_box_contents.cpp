#include "items/picture_box_contents.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>

#include "colour/colour_list.h"
#include "colour/colour_space_stack.h"
#include "colour/device_colours.h"
#include "colour/item_colour_marks.h"
#include "colour/output_colours.h"
#include "document/layout_view.h"
#include "geometry/shape_bounds.h"
#include "items/item_box_drawing.h"
#include "items/item_canvas_drawing.h"
#include "items/item_fields.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_runaround.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "geometry/path_conversion.h"
#include "items/render_devices.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "output/device_pictures.h"
#include "output/eps_comments.h"
#include "output/ps_pictures.h"
#include "output/print_settings.h"
#include "pictures/boxes/picture_colouring.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_type_tests.h"
#include "toolbox/object_refs.h"
#include "pictures/boxes/picture_images.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_placement.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/boxes/picture_step_pixels.h"
#include "pictures/picture_contours.h"
#include "pictures/records/contour_commands.h"
#include "toolbox/path_object.h"
#include "geometry/region_ref.h"
#include "geometry/shape_handle.h"

namespace {

constexpr double kFixedUnit = 65536.0;
constexpr uint16_t kRectangleShape = 5;
// The placeholder of a picture shown as its bounds: a light grey.
constexpr CanvasColour kPlaceholderColour{192, 192, 192, 1};
// The empty-box cross: the registration colour, light on a background no lighter than half.
constexpr int16_t kCrossColourId = 8;
constexpr Fixed kDarkBackgroundLimit = 0x7FFF;
constexpr Fixed kCrossShadeOnDark = 0x28F;
// Bit of the byte after a picture box's flag word: grey pictures take the box's colours.
constexpr uint8_t kGreyPicturesColoured = 0x1;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// A hash of the data's bytes (FNV-1a), the key of the content's kept image.
uint64_t dataKey(Handle data) {
    uint64_t h = 0xCBF29CE484222325ull;
    const uint8_t* p = *data;
    for (int32_t i = 0, n = HandleSize(data); i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h | 1;  // never 0, the key of no image
}

}  // namespace

std::shared_ptr<const Raster> contentImage(PictureContent& content, const ImageColouring* colouring) {
    if (!content.data || !HandleIsValid(content.data)) return nullptr;
    // The image shows the picture through its processing steps and in its colours, so a
    // change of any of them draws it again.
    uint64_t key = dataKey(content.data) * 31 + pictureStepsKey(content.stepList());
    if (colouring)
        for (int c = 0; c < 3; ++c) key = (key * 31 + colouring->first[c]) * 31 + colouring->second[c];
    key |= 1;
    if (key != content.shownImageKey) {
        Handle stepped = applySteps(content.stepList(), content.data);
        std::unique_ptr<Raster> image = drawPictureScaled(stepped ? stepped : content.data);
        HandleDispose(stepped);
        if (image && colouring) colouriseImageColourTable(*image, colouring->first, colouring->second);
        content.shownImage = std::move(image);
        content.shownImageKey = key;
    }
    return content.shownImage;
}

bool pictureImageColouring(PictureBoxItem& box, ImageColouring* out) {
    const auto* content = dynamic_cast<const PictureContent*>(box.content());
    if (!content || content->colourSub.colour == kNoColour) return false;
    const int16_t kind = pictureDisplayKind(box);
    if (!(kind == kPictureColourBilevel || (kind == kPictureColourGrey && (box.pictureKindByte & kGreyPicturesColoured))))
        return false;
    // A colour that does not convert leaves the picture its own colours.
    uint16_t ink[kMaxColourComponents] = {}, paper[kMaxColourComponents] = {0xFFFF, 0xFFFF, 0xFFFF};
    if (!displayColourOf(nullptr, content->colourSub.colour, content->colourSub.shade, ink)) return false;
    if (box.backgroundColour != kNoColour && !isEpsPicture(&box) &&
        !displayColourOf(nullptr, box.backgroundColour, box.backgroundShade, paper))
        return false;
    for (int c = 0; c < 3; ++c) out->first[c] = ink[c], out->second[c] = paper[c];
    return true;
}

CanvasMatrix multiplyCanvasMatrix(const CanvasMatrix& m, const CanvasMatrix& n) {
    return {m.a * n.a + m.c * n.b,           m.b * n.a + m.d * n.b,           m.a * n.c + m.c * n.d,
            m.b * n.c + m.d * n.d,           m.a * n.tx + m.c * n.ty + m.tx, m.b * n.tx + m.d * n.ty + m.ty};
}

bool invertCanvasMatrix(const CanvasMatrix& m, CanvasMatrix* out) {
    const double det = m.a * m.d - m.b * m.c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    *out = {m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.ty - m.d * m.tx) / det, (m.b * m.tx - m.a * m.ty) / det};
    return true;
}

CanvasMatrix canvasMatrixOf(const FixedMatrix& t) {
    return {t.a / kFixedUnit, t.b / kFixedUnit, t.c / kFixedUnit, t.d / kFixedUnit, t.tx / kFixedUnit, t.ty / kFixedUnit};
}

CanvasMatrix itemCanvasTransform(const ItemObject& item) {
    if (!ItemHasTransform(&item)) return {1, 0, 0, 1, 0, 0};
    FixedMatrix t;
    ItemGetTransform(&item, &t);
    return canvasMatrixOf(t);
}

void composeItemTransform(RenderCanvas& canvas, const ItemObject& item) {
    if (ItemHasTransform(&item)) canvas.setMatrix(multiplyCanvasMatrix(canvas.matrix(), itemCanvasTransform(item)));
}

CanvasMatrix CanvasRotationGuard::pictureMatrix(double rotation, double skew, double cx, double cy, bool flipH,
                                                bool flipV) {
    const double r = radians(rotation), c = std::cos(r), s = std::sin(r);
    const CanvasMatrix rotate{c, -s, s, c, 0, 0};
    const CanvasMatrix slant{1, 0, -std::tan(radians(skew)), 1, 0, 0};
    const CanvasMatrix flip{flipH ? -1.0 : 1.0, 0, 0, flipV ? -1.0 : 1.0, 0, 0};
    const CanvasMatrix linear = multiplyCanvasMatrix(rotate, multiplyCanvasMatrix(slant, flip));
    const CanvasMatrix toCentre{1, 0, 0, 1, cx, cy}, fromCentre{1, 0, 0, 1, -cx, -cy};
    return multiplyCanvasMatrix(toCentre, multiplyCanvasMatrix(linear, fromCentre));
}

CanvasRotationGuard::CanvasRotationGuard(RenderCanvas* canvas, double rotation, double skew, double cx, double cy,
                                         bool flipH, bool flipV)
    : canvas_(canvas) {
    if (!canvas_) return;
    canvas_->save();
    canvas_->setMatrix(multiplyCanvasMatrix(canvas_->matrix(), pictureMatrix(rotation, skew, cx, cy, flipH, flipV)));
}

CanvasRotationGuard::~CanvasRotationGuard() {
    if (canvas_) canvas_->restore();
}

uint8_t hideEmptyBoxCrosses = 0;
uint32_t viewInteractionTimer = 0;
int16_t viewInteractionLevel = 0;
bool (*viewInteractionButtonHeld)() = nullptr;

int16_t isSlowToDraw(PictureBoxItem& box) {
    // A cached preview is copied as it stands. (The tree's previews are never drawn in
    // transfer mode 64, the one cached kind that would still be slow.)
    if (box.screenPreview && HandleIsValid(box.screenPreview)) return 0;
    auto* content = dynamic_cast<PictureContent*>(box.content());
    if (!content || !content->data || !HandleIsValid(content->data) || HandleSize(content->data) == 0) return 1;
    if (needsComplexDrawing(&box)) return 1;
    return pictureDisplayKind(box) == 0 ? 1 : 0;
}

void clipToPictureBox(RenderDevice&, ItemObject& box, RenderCanvas& canvas) {
    // Every picture box cuts its picture, whatever its kind byte says: boxes given a picture
    // by pasting or importing keep kind byte 0, and their pictures must not spill out.
    // An upright rectangle is cut to its bounds; a turned or skewed one, like any other
    // shape, to its outline on the page.
    if ((box.shapeCode & kShapeCodeMask) == kRectangleShape && !ItemHasTransform(&box)) {
        FixedRect b;
        itemBounds(box, &b);
        const double inset = frameFieldsOf(box).frameWidth / kFixedUnit;
        canvas.clipRect({b.left / kFixedUnit + inset, b.top / kFixedUnit + inset, b.right / kFixedUnit - inset,
                         b.bottom / kFixedUnit - inset});
        return;
    }
    std::unique_ptr<PathObject> inside(itemPathOnCanvas(&box, frameFieldsOf(box).frameWidth));
    if (inside) canvas.clipPath(*inside);
}

bool offerPictureToModules(PictureBoxItem& box, PictureContent* content, const LayoutView* view) {
    if (!content || countHookHandlers(kHookDrawPictureContent) <= 0 || pictureDisplayColourInfo(box) != 0) return false;
    ContentDrawHookBlock block{};
    const LentObjectRef ref(&box);
    block.box = ref.ref();
    block.data = content->data.ref();
    const Fixed scale = view ? view->viewScale() : Fixed(0x10000);
    IntRect at{};
    pictureScreenRect(box, &at, scale);
    block.screenRect = at;
    block.viewScale = scale;
    block.offscreenFlags = previewFlagsForBox(box);
    const int16_t kind = pictureDisplayKind(box);
    block.colouring = kind == 1 || (kind == 2 && (box.pictureKindByte & kGreyPicturesColoured)) ? 1 : 0;
    callHookHandlers(kHookAllModules, kHookDrawPictureContent, &block, 0, nullptr);
    return block.drawn != 0;
}

bool pictureIsDrawn(PictureBoxItem& box) {
    // A picture kept in its file alone is still the box's picture, there or not: it is
    // drawn from its file or marked, never crossed.
    if (!box.content() || !(box.content()->hasPicture() || pictureInItsFileAlone(box))) return false;
    if ((box.pictureFlags & kPictureNotDrawn) || pictureFileTypeOfItem(&box) == kUndrawnPictureFileType) return false;
    return !((drawingTarget > 0 || drawingTarget == kDrawToDevice) && (box.pictureFlags & kPictureNotOutput));
}

ScopedCanvasScale::ScopedCanvasScale(RenderCanvas* canvas, double originX, double originY, double across,
                                     double down)
    : guard_(canvas) {
    if (!canvas) return;
    canvas->translate(originX, originY);
    canvas->scale(across, down);
    canvas->translate(-originX, -originY);
}

void drawPicturePlaceholder(RenderDevice& device, const CanvasRect& bounds, const CanvasColour& colour, double,
                            double) {
    // The canvas is scaled already: the bounds fill the picture's place.
    if (RenderCanvas* canvas = device.deviceCanvas()) canvas->fillRect(bounds, colour);
}

void drawPictureData(RenderCanvas& canvas, const CanvasRect& bounds, const Raster& image) {
    if (image.valid()) canvas.drawRaster(image, bounds);
}

RegionRef pictureClipPath(PictureBoxItem& box, int16_t kind, Fixed) {
    // Only the path kind is kept: the clipping path as a shape in the picture's own
    // coordinates (whole points from the bounds' origin, before the scales), a copy the
    // caller owns.
    if (kind != kClipPathShapeKind || clippingGroupOf(pictureClippingContour(box).type) != ClippingGroup::path)
        return {};
    ShapeHandle path = pictureBlockOfItem(&box);
    if (!path || !HandleIsValid(path)) return {};
    ShapeHandle copy = newEmptyShape();
    if (!copy) return {};
    copyShapeData(path, copy);
    return regionRefFromShape(copy);
}

std::unique_ptr<PathObject> pictureClipRegion(RenderDevice& device, PictureBoxItem& box) {
    // Boxes given a picture by pasting or importing keep kind byte 0, so the kind byte is
    // not asked: a box without a picture has no clipping path of its picture either.
    PictureBoxItem* source = &box;
    if (source->kind != kItemPictureBox || !source->content() || !source->content()->hasPicture()) return nullptr;
    const LayoutView* view = device.deviceView();
    RegionRef answer = pictureClipPath(*source, kClipPathShapeKind, view ? view->viewScale() : Fixed(0x10000));
    std::unique_ptr<PathObject> region;
    if (answer.kind == kRegionShape) {
        ShapeHandle shape = regionRefShape(answer);
        region.reset(shapeToRegion(&shape));
    } else if (answer.kind == kRegionPath) {
        if (PathObject* path = regionRefPath(answer)) region.reset(path->clone());
    }
    disposeRegionRef(&answer);
    return region;
}

bool picturePlacement(PictureBoxItem& box, CanvasMatrix* out) {
    FixedRect at;
    pictureBoundsOfBox(box, &at);
    if (!(at.right > at.left) || !(at.bottom > at.top)) return false;
    const auto* content = dynamic_cast<const PictureContent*>(box.content());
    const double left = at.left / kFixedUnit, top = at.top / kFixedUnit;
    const double width = (at.right - at.left) / kFixedUnit, height = (at.bottom - at.top) / kFixedUnit;
    const double across = content ? content->scaleAcross / kFixedUnit : 1.0;
    const double down = content ? content->scaleDown / kFixedUnit : 1.0;
    const double rotation = content ? content->pictureAngle / kFixedUnit : 0.0;
    const double skew = content ? content->pictureSkew / kFixedUnit : 0.0;
    if (across == 0 || down == 0) return false;  // scaled to nothing
    // As the picture is drawn: scaled from its origin, turned about its centre as scaled,
    // inside the box's own turn.
    CanvasMatrix m = multiplyCanvasMatrix(
        CanvasRotationGuard::pictureMatrix(rotation, skew, left + width * across / 2, top + height * down / 2,
                                           box.flipHorizontal != 0, box.flipVertical != 0),
        {across, 0, 0, down, left, top});
    *out = multiplyCanvasMatrix(itemCanvasTransform(box), m);
    return true;
}

Fixed currentDrawingScale = 0x10000;
IntRect pictureScreenRectGlobal{};
uint8_t drawingPicture = 0;

int32_t pictureOutputMode(const OutputSetup* setup) {
    if (!setup || !setup->printSettings) return -1;
    return psPictureMode(setup->printSettings->outputFlags);
}

void pictureDrawRect(const LayoutView* view, PictureBoxItem& box, IntRect* out) {
    const Fixed scale = view ? view->viewScale() : Fixed(0x10000);
    // Upright, the picture's own pixels; drawn through a turn or skew of its own or of its
    // box, the picture (or its preview, which the canvas turns as it turns the picture)
    // covers the bounds of its transformed extent.
    pictureScreenRect(box, out, scale);
    if (out->right < out->left) out->right = 0x7FFF;
    if (out->bottom < out->top) out->bottom = 0x7FFF;
}

void drawPictureBoxContents(RenderDevice& device, PictureBoxItem& box) {
    if (!device.deviceCanvas() || !pictureIsDrawn(box)) return;
    // An output that prints no pictures leaves the box's picture out: the PostScript output
    // prints its own placeholder in its place before it comes here.
    const bool printing = drawingTarget > 0 || drawingTarget == kDrawToDevice;
    if (printing && pictureOutputMode(currentOutputSetup()) == 0) return;
    struct DrawingPicture {
        const uint8_t saved = drawingPicture;
        DrawingPicture() { drawingPicture = 1; }
        ~DrawingPicture() { drawingPicture = saved; }
    } drawing;
    drawPictureOfBox(device, box);
}

void drawPictureOfBox(RenderDevice& device, PictureBoxItem& box) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || !pictureIsDrawn(box)) return;
    const LayoutView* view = device.deviceView();
    // The view scale and the picture's rectangle at it hold for this drawing alone.
    struct DrawingState {
        const Fixed scale = currentDrawingScale;
        const IntRect rect = pictureScreenRectGlobal;
        ~DrawingState() { currentDrawingScale = scale, pictureScreenRectGlobal = rect; }
    } drawingState;
    currentDrawingScale = view ? view->viewScale() : Fixed(0x10000);
    pictureDrawRect(view, box, &pictureScreenRectGlobal);
    auto* content = dynamic_cast<PictureContent*>(box.content());
    ImageColouring colouring;
    const bool coloured = pictureImageColouring(box, &colouring);
    const std::shared_ptr<const Raster> image = content ? contentImage(*content, coloured ? &colouring : nullptr) : nullptr;
    bool placeholder = drawingTarget == kDrawForScreen &&
                             ((box.pictureFlags & kPictureBoundsOnly) ||
                              (view && (view->viewFlags & kViewPicturePlaceholders))) &&
                             !(view && view->currentItem() == &box);
    // While the user moves the view live, a slow picture shows its placeholder instead.
    if (!placeholder && drawingTarget == kDrawForScreen && viewInteractionTimer != 0 && isSlowToDraw(box) != 0 &&
        (viewInteractionLevel > 1 || (viewInteractionButtonHeld && viewInteractionButtonHeld()))) {
        viewInteractionLevel = kInteractionPlaceholdersShown;
        placeholder = true;
    }
    // A picture whose data lie in its file shows the screen preview built from it.
    const bool preview = !image && !placeholder;
    if (preview && !view) return;
    if (image && !placeholder && offerPictureToModules(box, content, view)) return;
    // Without its data or a preview the picture cannot be shown: the box is marked instead
    // (not while the content tool drags it, when the drag shows it).
    bool previewDrawn = false;
    struct MarkWhenUnshown {
        RenderDevice& device;
        PictureBoxItem& box;
        const LayoutView* view;
        const bool& preview;
        const bool& drawn;
        const int unwinding = std::uncaught_exceptions();
        // Never while an error leaves the drawing, and no error of the mark's own leaves
        // this destructor: the mark is only a sign, so one that cannot be worked out is left.
        ~MarkWhenUnshown() {
            if (std::uncaught_exceptions() > unwinding) return;
            try {
                const bool dragged = contentDragActive && view && view->currentItem() == &box;
                if (preview && !drawn && !dragged && pictureDisplayColourInfo(box) != 0)
                    drawReducedQualityMark(device, box);
            } catch (...) {
            }
        }
    } mark{device, box, view, preview, previewDrawn};
    CanvasStateGuard state(canvas);
    clipToPictureBox(device, box, *canvas);
    FixedRect at;
    pictureBoundsOfBox(box, &at);
    const double left = at.left / kFixedUnit, top = at.top / kFixedUnit;
    const double right = at.right / kFixedUnit, bottom = at.bottom / kFixedUnit;
    if (!(right > left) || !(bottom > top)) return;
    const double across = content ? content->scaleAcross / kFixedUnit : 1.0;
    const double down = content ? content->scaleDown / kFixedUnit : 1.0;
    const double rotation = content ? content->pictureAngle / kFixedUnit : 0.0;
    const double skew = content ? content->pictureSkew / kFixedUnit : 0.0;
    const bool flipH = box.flipHorizontal != 0, flipV = box.flipVertical != 0;
    // A picture scaled to nothing covers nothing; its scale would leave the canvas without
    // an inverse, which ends all drawing on it.
    if (across == 0 || down == 0) return;
    // The box's own turn and skew carry its picture with it.
    composeItemTransform(*canvas, box);
    auto drawScaled = [&] {
        // The clipping path lies in the picture's own coordinates: the frame the picture is
        // scaled in, from the bounds' origin.
        if (std::unique_ptr<PathObject> clip = pictureClipRegion(device, box)) {
            const CanvasMatrix outer = canvas->matrix();
            canvas->translate(left, top);
            canvas->scale(across, down);
            canvas->clipPath(*clip);
            canvas->setMatrix(outer);
        }
        if (preview) {
            // The preview is the picture at its scale already.
            previewDrawn = drawPictureBoxPreview(box, *view, *canvas);
            return;
        }
        const ScopedCanvasScale scaled(canvas, left, top, across, down);
        const CanvasRect into{left, top, right, bottom};
        if (placeholder)
            drawPicturePlaceholder(device, into, kPlaceholderColour, across, down);
        else
            drawPictureData(*canvas, into, *image);
    };
    if (rotation == 0 && skew == 0 && !flipH && !flipV) {
        drawScaled();
    } else {
        // Turned about the centre of the picture as scaled, as the PostScript of pictures
        // turns it, so that a picture turns in place whatever its scale.
        const double centreX = left + (right - left) * across / 2, centreY = top + (bottom - top) * down / 2;
        const CanvasRotationGuard turned(canvas, rotation, skew, centreX, centreY, flipH, flipV);
        drawScaled();
    }
}

// A frame of dots along the edge, so the mark never hides the middle of what lies beneath.
const uint16_t kReducedQualityMark[kReducedQualityMarkSize] = {
    0xAAAA, 0x0001, 0x8000, 0x0001, 0x8000, 0x0001, 0x8000, 0x0001,
    0x8000, 0x0001, 0x8000, 0x0001, 0x8000, 0x0001, 0x8000, 0x5555,
};

void drawReducedQualityMark(RenderDevice& device, ItemObject& box) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || drawingTarget != kDrawForScreen) return;
    FixedRect b;
    itemBounds(box, &b);
    if (b.right <= b.left || b.bottom <= b.top) return;
    CanvasStateGuard state(canvas);
    // Cut to the box, as its picture is: the corners of an oval's rectangle stay clear.
    clipToPictureBox(device, box, *canvas);
    // The box's rectangle as it stands on the screen: its turn and skew carry the mark.
    composeItemTransform(*canvas, box);
    const double l = b.left / kFixedUnit, t = b.top / kFixedUnit;
    const double w = (b.right - b.left) / kFixedUnit / kReducedQualityMarkSize;
    const double h = (b.bottom - b.top) / kFixedUnit / kReducedQualityMarkSize;
    constexpr CanvasColour kBlack{0, 0, 0, 1};
    for (int32_t y = 0; y < kReducedQualityMarkSize; ++y)
        for (int32_t x = 0; x < kReducedQualityMarkSize; ++x)
            if (kReducedQualityMark[y] & (0x8000u >> x))
                canvas->fillRect({l + x * w, t + y * h, l + (x + 1) * w, t + (y + 1) * h}, kBlack);
}

namespace {
Fixed backgroundLightness(ItemObject& box, bool screen) {
    if (box.backgroundColour == kNoColour) return 0x10000;  // the paper shows through
    ItemColourOverride override{};
    if (!screen && itemColourOverride(&box, &override)) return 0x10000;
    ColorRef rgb = 0;
    // A colour that does not convert counts as the paper.
    if (!convertColourForDrawing(nullptr, box.backgroundColour, screen ? Fixed(0x10000) : box.backgroundShade, &rgb))
        return 0x10000;
    // The mean of the three components, from 0 to 1.0.
    const uint32_t sum = uint32_t(ColorRefRed(rgb)) + ColorRefGreen(rgb) + ColorRefBlue(rgb);
    return Fixed(std::lround(sum / 3.0 / 255.0 * 65536.0));
}
}  // namespace

CanvasColour emptyBoxCrossColour(ItemObject& box) {
    const bool screen = drawingTarget == kDrawForScreen;
    const Fixed lightness = backgroundLightness(box, screen);
    // Registration at full shade on a light background; on a dark one, none on the screen
    // and 1 % off it, so that the cross shows light.
    const Fixed shade = lightness > kDarkBackgroundLimit ? Fixed(0x10000) : screen ? Fixed(0) : kCrossShadeOnDark;
    const ColorRef pen = portColourForDrawing(nullptr, kCrossColourId, shade);
    return CanvasColour{double(ColorRefRed(pen)), double(ColorRefGreen(pen)), double(ColorRefBlue(pen)), 1};
}

void drawEmptyPictureBox(RenderDevice& device, ItemObject& box) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || hideEmptyBoxCrosses || pictureFileTypeOfItem(&box) == kUndrawnPictureFileType) return;
    // A box whose runaround traces its own shape shows no cross.
    if (hasRunaroundType5Flags(box)) return;
    FixedRect b;
    itemBounds(box, &b);
    if (b.right <= b.left || b.bottom <= b.top) return;
    CanvasStateGuard state(canvas);
    if ((box.shapeCode & kShapeCodeMask) != kRectangleShape) {
        std::unique_ptr<PathObject> outline(itemPathOnCanvas(&box, 0));
        if (outline) canvas->clipPath(*outline);
    }
    // The diagonals of a turned or skewed box run between its turned corners.
    composeItemTransform(*canvas, box);
    const CanvasColour pen = emptyBoxCrossColour(box);
    const double l = b.left / kFixedUnit, t = b.top / kFixedUnit, r = b.right / kFixedUnit, bt = b.bottom / kFixedUnit;
    canvas->drawLine(l, t, r, bt, pen, 1.0);
    canvas->drawLine(r, t, l, bt, pen, 1.0);
}

ContentImageRemade::ContentImageRemade(PictureContent* content) : content_(content) {
    if (!content_) return;
    image_ = content_->shownImage;
    key_ = content_->shownImageKey;
    content_->shownImageKey = 0;  // the key of no image: the next drawing makes one
}

ContentImageRemade::~ContentImageRemade() {
    if (!content_) return;
    content_->shownImage = std::move(image_);
    content_->shownImageKey = key_;
}

bool isPdfOrPlainEps(RenderDevice&, PictureBoxItem& box) {
    const uint32_t type = pictureFileTypeOfItem(&box);
    if (type == kPdfFileType) return true;
    if (type != kEpsfFileType && type != kEpspFileType) return false;
    EpsCommentScan scan;
    const bool imaged = readEpsColourInfoOfBox(&box, kEpsScanPlates, &scan) == 0 && scan.info.imageColumns > 0;
    freeEpsColourInfo(&scan);
    return !imaged;
}

int32_t pictureRedrawResolution(ImageRenderDevice& device, PictureBoxItem& box) {
    if (device.deviceOptions & kImageNoContents) return -1;
    if (!box.content() || !box.content()->hasPicture() || pictureOnlyInMissingFile(box)) return -1;
    if (device.deviceColourSpace == fourCC("VDSP") && !(device.deviceOptions & kImageRedrawPictures)) return -1;
    auto* content = dynamic_cast<PictureContent*>(box.content());
    if (!content || !content->fileRecord()) return -1;  // no file to take the resolution from
    const double side = std::max(device.imageWidth, device.imageHeight);
    const int32_t larger = side >= INT32_MAX ? INT32_MAX : side > 0 ? int32_t(side) : 0;
    if (isPdfOrPlainEps(device, box)) return std::min(device.resolutionLimit, larger);
    return std::min<int32_t>(fileNameNumber(&box), larger);
}

void redrawPictureForImage(ImageRenderDevice& device, ItemObject* item) {
    auto* box = dynamic_cast<PictureBoxItem*>(item);
    const int32_t resolution = box ? pictureRedrawResolution(device, *box) : -1;
    if (resolution >= 0) {
        // The preference word holds the resolution while the picture is made again; it is
        // a 16-bit word, so a larger resolution is held at its largest.
        Handle preferences = (device.deviceOptions & kImageRedrawPictures) ? appPreferences() : Handle{};
        const uint16_t saved = preferences ? preferenceWord(preferences, kPrefPicturePreviewResolution) : 0;
        if (preferences)
            setPreferenceWord(preferences, kPrefPicturePreviewResolution, uint16_t(std::min(resolution, 0xFFFF)));
        try {
            const ColourSpaceGuard space(device.deviceColourSpace);
            // Only a changed resolution makes the image differ from the kept one.
            const ContentImageRemade remade(preferences ? dynamic_cast<PictureContent*>(box->content()) : nullptr);
            device.Kind0RenderDevice::visitPictureBox(item);
        } catch (...) {
            if (preferences) setPreferenceWord(preferences, kPrefPicturePreviewResolution, saved);
            throw;
        }
        if (preferences) setPreferenceWord(preferences, kPrefPicturePreviewResolution, saved);
        return;
    }
    device.Kind0RenderDevice::visitPictureBox(item);
    if (!box || (device.deviceOptions & kImageNoEmptyBoxCross) || drawingTarget != kDrawOffscreen) return;
    if (box->content() && box->content()->hasPicture()) return;
    // Nor for a picture whose file went: the box holds a picture it cannot show.
    if (pictureOnlyInMissingFile(*box)) return;
    if (isItemSkipped(device, item) || (item->firstFlags & kItemNoDrawFlag)) return;
    VisitDrawingGuard guard(device.deviceCanvas(), item);
    ::drawEmptyPictureBox(device, *item);
}
