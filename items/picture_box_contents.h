// A picture box's contents on a canvas device: the picture drawn at its place in the box
// with the content's scales, rotation and skew and the box's flips, cut to the box; the
// placeholder shown instead of it; and the cross of an empty box. Window thread only.
#pragma once

#include <memory>

#include "toolbox/render_canvas.h"
#include "toolbox/types.h"

class ImageRenderDevice;
class ItemObject;
class LayoutView;
class PictureBoxItem;
class PictureContent;
class PathObject;
class Raster;
class RenderDevice;
struct FixedMatrix;
struct OutputSetup;
struct RegionRef;

// Picture flag words of a picture box: nothing drawn, nothing drawn in output, the
// picture shown as its bounds only; and the view flag that shows every picture so.
constexpr uint16_t kPictureNotDrawn = 0x2000, kPictureNotOutput = 0x400, kPictureBoundsOnly = 0x1000;
constexpr uint32_t kViewPicturePlaceholders = 0x1;
// A picture of this file type is never drawn in its box (nor is the box's cross).
constexpr uint32_t kUndrawnPictureFileType = 0x4D415053;  // 'MAPS'
// Set by the interface to hide the cross of empty picture boxes everywhere.
extern uint8_t hideEmptyBoxCrosses;
// Set by the layout window while the user moves the view live (a thumb drag): non-zero
// while it lasts. A slow picture drawn meanwhile with the button down, or once the level
// is above 1, shows its placeholder and raises the level to 3; the window puts the level
// back and draws those pictures whole when the interaction ends.
extern uint32_t viewInteractionTimer;
extern int16_t viewInteractionLevel;
constexpr int16_t kInteractionPlaceholdersShown = 3;
// Installed by the interface: whether the left mouse button is held now (null: never).
extern bool (*viewInteractionButtonHeld)();
// 1 when the box's picture is slow to draw on the screen: without a cached preview, a box
// without picture data, one that needs the full drawing path (a transform or flip), or a
// picture of unknown data colour kind; a cached preview is fast.
int16_t isSlowToDraw(PictureBoxItem& box);

// The transform about a centre: flips first, then the skew (degrees, the top leaning
// right), then the rotation (degrees, counter-clockwise on the page), each about the
// centre; composed onto the canvas's transform for the guard's life.
class CanvasRotationGuard {
public:
    CanvasRotationGuard(RenderCanvas* canvas, double rotation, double skew, double centreX, double centreY,
                        bool flipHorizontal, bool flipVertical);
    ~CanvasRotationGuard();
    CanvasRotationGuard(const CanvasRotationGuard&) = delete;
    CanvasRotationGuard& operator=(const CanvasRotationGuard&) = delete;
    // The matrix the guard composes (without the canvas's own).
    static CanvasMatrix pictureMatrix(double rotation, double skew, double centreX, double centreY,
                                      bool flipHorizontal, bool flipVertical);

private:
    RenderCanvas* canvas_;
};
CanvasMatrix multiplyCanvasMatrix(const CanvasMatrix& outer, const CanvasMatrix& inner);
// The inverse of an affine matrix; false when it has none.
bool invertCanvasMatrix(const CanvasMatrix& m, CanvasMatrix* out);

// The item's turn and skew as a canvas matrix (the identity without one), and composed
// onto the canvas's transform.
CanvasMatrix itemCanvasTransform(const ItemObject& item);
// A 16.16 matrix as a canvas matrix.
CanvasMatrix canvasMatrixOf(const FixedMatrix& m);
void composeItemTransform(RenderCanvas& canvas, const ItemObject& item);
// The matrix from the picture's own coordinates (points from the picture bounds' origin,
// before the scales) to the page, as the box draws its picture: its scales, its turn,
// skew and flips about its centre as scaled, the box's own turn. False for a picture
// without bounds or scaled to nothing.
bool picturePlacement(PictureBoxItem& box, CanvasMatrix* out);

// Hook 267: a module may draw a box's picture itself. Offered when the picture is drawn
// from its data and its display colour information is 0; a module that drew it sets
// `drawn`, and nothing more is drawn.
constexpr int16_t kHookDrawPictureContent = 267;
#pragma pack(push, 1)
struct ContentDrawHookBlock {
    uint32_t reserved[2];
    uint32_t box;              // the box's object reference
    uint32_t data;             // the picture data's Handle
    IntRect screenRect;        // the picture's rectangle in pixels at the view scale
    Fixed viewScale;
    uint16_t offscreenFlags;   // the preview flags chosen for the box
    uint8_t colouring;         // 1: a bilevel or coloured grey picture takes the box's colours
    uint8_t drawn;
};
#pragma pack(pop)
static_assert(sizeof(ContentDrawHookBlock) == 32);

// Whether the box draws a picture for the current drawing target: it has one, its flags and
// file type do not keep it from being drawn, nor from output while output draws.
bool pictureIsDrawn(PictureBoxItem& box);
// The two colours a bilevel picture, or a grey one whose box colours grey pictures, is
// drawn in on the display: the picture colour at its shade for black, the box's background
// (white without one, or for an EPS picture) for white; false when the picture keeps its
// own colours.
struct ImageColouring {
    uint16_t first[3];
    uint16_t second[3];
};
bool pictureImageColouring(PictureBoxItem& box, ImageColouring* out);
// The image the content answers: made from its data once and kept while they (and the
// colouring) stay the same; an indexed image is coloured by the colouring when one is
// given. Null without data.
std::shared_ptr<const Raster> contentImage(PictureContent& content, const ImageColouring* colouring = nullptr);
// Hook 267's handlers may draw the picture from its data; true when one did.
bool offerPictureToModules(PictureBoxItem& box, PictureContent* content, const LayoutView* view);
// Scales the canvas about a point for the guard's life (the canvas state is put back).
class ScopedCanvasScale {
public:
    ScopedCanvasScale(RenderCanvas* canvas, double originX, double originY, double across, double down);
    ScopedCanvasScale(const ScopedCanvasScale&) = delete;
    ScopedCanvasScale& operator=(const ScopedCanvasScale&) = delete;

private:
    CanvasStateGuard guard_;
};
// The placeholder of a picture shown as its bounds: the bounds filled with the colour on a
// canvas scaled by the picture's two scales already (which the call is told).
void drawPicturePlaceholder(RenderDevice& device, const CanvasRect& bounds, const CanvasColour& colour,
                            double across, double down);
// The picture drawn from its data (the image made of them) to fill the bounds; nothing for
// an image without pixels.
void drawPictureData(RenderCanvas& canvas, const CanvasRect& bounds, const Raster& image);
// The box's clipping path of a kind (only kind 2, a shape in the picture's own coordinates:
// points from the picture bounds' origin, before the scales); the empty RegionRef when the
// picture is not cut to a clipping path. The caller disposes it.
constexpr int16_t kClipPathShapeKind = 2;
RegionRef pictureClipPath(PictureBoxItem& box, int16_t kind, Fixed viewScale);
// The clipping path of a picture box holding a picture, as a path in the picture's own
// coordinates; null when its picture is not cut so.
std::unique_ptr<PathObject> pictureClipRegion(RenderDevice& device, PictureBoxItem& box);
// The drawing of one picture, while it lasts (put back as it ends): the view scale it is
// drawn at, its rectangle at that scale (pictureDrawRect), and a flag that a picture is
// being drawn.
extern Fixed currentDrawingScale;
extern IntRect pictureScreenRectGlobal;
extern uint8_t drawingPicture;
// How the output in progress prints pictures (bits 22 and 23 of its print flags): 0 with
// no pictures, 1 to 3 with them; -1 without an output set-up or its settings.
int32_t pictureOutputMode(const OutputSetup* setup);
// The rectangle in pixels at the view's scale (full size without a view) in which the
// box's picture is drawn: the picture's own rectangle for a box drawn plainly, the bounds
// of its turned, skewed or flipped extent for one drawn through a transform. A right edge
// left of the left edge becomes 0x7FFF, and likewise the bottom.
void pictureDrawRect(const LayoutView* view, PictureBoxItem& box, IntRect* out);
// The contents of a picture box, as the item drawing asks for them: nothing for a picture
// of file type 'MAPS', a box whose flags draw nothing, or in output one whose picture is
// not output; nor while an output without pictures prints. Otherwise the picture,
// drawingPicture set meanwhile.
void drawPictureBoxContents(RenderDevice& device, PictureBoxItem& box);
// The picture of the box on the device's canvas (nothing without a canvas or a picture).
// On the screen, a picture that cannot be shown (its data neither in memory nor readable,
// and no preview) gets the reduced-quality mark instead, except while it is dragged.
void drawPictureOfBox(RenderDevice& device, PictureBoxItem& box);
// While it lives the content's image is made afresh from its data on its next drawing
// (at the preference resolution then in force); the kept image comes back at its end.
class ContentImageRemade {
public:
    explicit ContentImageRemade(PictureContent* content);
    ~ContentImageRemade();
    ContentImageRemade(const ContentImageRemade&) = delete;
    ContentImageRemade& operator=(const ContentImageRemade&) = delete;

private:
    PictureContent* content_;
    std::shared_ptr<const Raster> image_;
    uint64_t key_ = 0;
};
// A PDF picture, or an EPS one without image data of its own (its colour information read
// in mode 4 gives no image columns).
bool isPdfOrPlainEps(RenderDevice& device, PictureBoxItem& box);
// The resolution at which an image device draws the box's picture again: the smaller of
// the device's resolution limit and the image's larger side for PDF and plain EPS
// pictures, else the number the digits of the picture file's name make, held at that side;
// -1 when the picture is drawn as it is (option 0x1, no picture or its file gone, no
// file, or the display colour space without option 0x4).
int32_t pictureRedrawResolution(ImageRenderDevice& device, PictureBoxItem& box);
// The image device's visit of a picture box: with option 0x4 the picture's image is made
// again at that resolution (the preference word set meanwhile) and drawn in the device's
// colour space; else the plain visit, and in an off-screen image without option 0x10 the
// empty-box cross of a box without a picture.
void redrawPictureForImage(ImageRenderDevice& device, ItemObject* item);
// The reduced-quality mark: the program's one-bit mark image stretched over the box's
// rectangle on the screen, its black pixels put down and its white ones leaving what lies
// beneath (an AND of the two). Nothing off the screen.
constexpr int32_t kReducedQualityMarkSize = 16;
extern const uint16_t kReducedQualityMark[kReducedQualityMarkSize];
void drawReducedQualityMark(RenderDevice& device, ItemObject& box);
// Clips the canvas to the box's inside: its bounds inset by the frame for a rectangle,
// else its outline.
void clipToPictureBox(RenderDevice& device, ItemObject& box, RenderCanvas& canvas);
// The two diagonals of the box with a 1-point pen, cut to its outline unless it is a
// rectangle; nothing while hideEmptyBoxCrosses is set or when the box's runaround traces
// its shape (type 5 with path flags 0 and 2).
void drawEmptyPictureBox(RenderDevice& device, ItemObject& box);
// The cross's colour: the registration colour at full shade on a background lighter than
// half (the mean of its red, green and blue; no background counts as white, as does a
// colour override off the screen); on a darker one at shade 0 on the screen and 1 % off
// it. Off the screen the background is taken at its shade.
CanvasColour emptyBoxCrossColour(ItemObject& box);
