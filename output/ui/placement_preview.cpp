/*
 * Computes and draws the print dialog's small picture of the page on its sheet. A placement is
 * computed into a handle, mapPlacementToPreview() scales it to the picture item and stores the
 * resulting geometry in that item's user data, and drawPlacementPreview() later paints from this
 * data alone plus a few settings. The draw handler is a plain function, so it finds the preview
 * object through one shared pointer. Modules may supply buttons and bleeds through hooks, and
 * choosing such a button maps the placement again. A legend of the colours is open while its
 * button is held.
 */
#include "output/ui/placement_preview.h"

#include <algorithm>
#include <cstring>

#include "document/current_document.h"
#include "fonts/font_service.h"
#include "modules/hook_bus.h"
#include "output/job_plates.h"
#include "output/output_job.h"
#include "output/print_settings.h"
#include "output/ui/print_dialog_texts.h"
#include "toolbox/display.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/path_object.h"

namespace {

// Returned by reference so that the constructor and destructor can set it. It holds one preview at
// a time, the one constructed last.
PlacementPreview*& currentPreview() {
    static PlacementPreview* preview = nullptr;
    return preview;
}

constexpr Fixed kOne = 0x10000;
constexpr int16_t kShortestMarkPixels = 7;
constexpr int16_t kLongestPad = 6;
constexpr int16_t kSmallestShift = 5;
constexpr int32_t kDataSize = static_cast<int32_t>(sizeof(PreviewGeometry));
constexpr int32_t kLegendWidth = 170;
// Texts of the two information popups.
constexpr int32_t kCustomPaperText = 88, kPaperText = 89, kPageText = 90;

// Rounds a 16.16 value to the nearest whole number, halves upwards: 1.5 gives 2 and -1.5 gives -1.
int16_t R(int64_t x) { return static_cast<int16_t>((x + 0x8000) >> 16); }
int16_t i16(int32_t x) { return static_cast<int16_t>(x); }
int32_t width(const IntRect& r) { return r.right - r.left; }
int32_t height(const IntRect& r) { return r.bottom - r.top; }
void offset(IntRect& r, int32_t dx, int32_t dy) {
    r = IntRect{i16(r.left + dx), i16(r.top + dy), i16(r.right + dx), i16(r.bottom + dy)};
}
void inset(IntRect& r, int32_t dx, int32_t dy) {
    r = IntRect{i16(r.left + dx), i16(r.top + dy), i16(r.right - dx), i16(r.bottom - dy)};
}
IntRect unite(const IntRect& a, const IntRect& b) {
    return IntRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
// A whole number times a 16.16 scale is again 16.16, which R() rounds. Each edge is scaled by
// itself, so rectangles that share an edge still share it afterwards.
IntRect scaled(const IntRect& r, Fixed k) {
    auto s = [k](int16_t v) { return R(int64_t{v} * k); };
    return IntRect{s(r.left), s(r.top), s(r.right), s(r.bottom)};
}
// The largest scale that fits the one rectangle into the other, keeping proportions.
Fixed fitScale(const IntRect& inner, const IntRect& frame) {
    // An empty rectangle has no proportions to keep and would mean dividing by zero, so it stays
    // at scale 1.
    if (width(inner) <= 0 || height(inner) <= 0) return kOne;
    const Fixed across = FixedDivide(width(frame) << 16, width(inner) << 16);
    const Fixed down = FixedDivide(height(frame) << 16, height(inner) << 16);
    // The smaller ratio wins: 600 by 800 into 150 by 160 gives 0.25 and 0.2, and at 0.2 the result
    // is 120 by 160.
    return std::min(across, down);
}

// The thumbnail rectangles lie directly behind the geometry in the same block of user data;
// mapPlacementToPreview() writes them there.
IntRect* thumbnailsOf(PreviewGeometry* g) {
    return reinterpret_cast<IntRect*>(reinterpret_cast<uint8_t*>(g) + kDataSize);
}

// The pen of one of the preview's colours: the colour itself, or on a one-bit display black
// through the pattern that stands for it.
void usePen(int32_t colour) {
    if (DisplayPixelDepth() > 1) {
        PortSetForeColor(previewColour(colour));
        return;
    }
    static const Pattern* const patterns[8] = {&kPatternBlack,    &kPatternBlack,     &kPatternDarkGray,
                                               &kPatternLightGray, &kPatternBlack,     &kPatternDarkGray,
                                               &kPatternWhite,     &kPatternLightGray};
    PortSetForeColor(ColorRefOf(0, 0, 0));
    // A colour outside 1 to 7 takes entry 0, black, instead of reading past the table.
    PenSetPattern(patterns[colour >= 1 && colour <= 7 ? colour : 0]);
}
// Painting and framing in one of the preview's colours.
void paint(const IntRect& r, int32_t colour) {
    usePen(colour);
    PaintPenRect(&r);
}
void frame(const IntRect& r, int32_t colour) {
    usePen(colour);
    FramePenRect(&r);
}
void line(int32_t h0, int32_t v0, int32_t h1, int32_t v1) {
    PenMoveTo(i16(h0), i16(v0));
    PenLineTo(i16(h1), i16(v1));
}
// A circle frame one pixel wide.
void circle(int32_t x, int32_t y, int32_t radius) {
    if (radius <= 0) return;
    // The midpoint method: it walks one eighth of the circle and mirrors each point into the other
    // seven. The sign of error tells whether the next point still lies inside the radius or dx
    // must step in. For radius 3 the walk visits (3,0), (3,1) and (2,2).
    int32_t dx = radius, dy = 0, error = 1 - radius;
    while (dx >= dy) {
        const int32_t points[8][2] = {{dx, dy}, {dy, dx}, {-dy, dx}, {-dx, dy}, {-dx, -dy}, {-dy, -dx}, {dy, -dx}, {dx, -dy}};
        // A line that ends where it starts sets a single pixel.
        for (const auto& p : points) line(x + p[0], y + p[1], x + p[0], y + p[1]);
        ++dy;
        if (error < 0) {
            error += 2 * dy + 1;
        } else {
            --dx;
            error += 2 * (dy - dx) + 1;
        }
    }
}

// A cross with a circle about its middle. The arms cover exactly w and h pixels: a height of 7
// runs from y - 3 to y + 3, the same on both sides, which an even height cannot be.
void drawRegistrationMark(int32_t x, int32_t y, int32_t w, int32_t h, int32_t radius) {
    line(x, y - h / 2, x, y - h / 2 + h - 1);
    line(x - w / 2, y, x - w / 2 + w - 1, y);
    circle(x, y, radius);
}

void drawPreviewMarks(const PreviewGeometry& g, int32_t pen) {
    usePen(pen);
    const int32_t a = g.markLength;
    // The right and bottom edges are pulled in by one, because lines are drawn through pixels
    // while a rectangle's far edges lie just outside it.
    const IntRect r{g.marked.left, g.marked.top, i16(g.marked.right - 1), i16(g.marked.bottom - 1)};
    // Crop marks along the page's edges, in the room beyond the reach.
    const int32_t left = r.left + g.markReach, right = r.right - g.markReach;
    // A mark of length a covers its first and last pixel, hence a - 1: with 7 it runs from the
    // edge to the edge plus 6.
    line(left, r.top, left, r.top + a - 1);
    line(right, r.top, right, r.top + a - 1);
    line(left, r.bottom, left, r.bottom - (a - 1));
    line(right, r.bottom, right, r.bottom - (a - 1));
    const int32_t top = r.top + g.markReach, bottom = r.bottom - g.markReach;
    line(r.left, top, r.left + a - 1, top);
    line(r.left, bottom, r.left + a - 1, bottom);
    line(r.right, top, r.right - (a - 1), top);
    line(r.right, bottom, r.right - (a - 1), bottom);
    // Registration marks need more room than crop marks. mapPlacementToPreview() sets this flag
    // when there is enough; without it only the crop marks appear.
    if (!(g.placement.placementFlags & kPlacementMarksDrawable)) return;
    const int32_t cx = (g.marked.left + g.marked.right) / 2, cy = (g.marked.top + g.marked.bottom) / 2;
    drawRegistrationMark(cx, r.top + a / 2, 2 * a, a - 1, a / 2);
    // Only the bottom and left marks are moved by the shift; the top and right ones stay in the
    // middle.
    drawRegistrationMark(cx + g.markShift, r.bottom - a / 2, 2 * a, a - 1, a / 2);
    drawRegistrationMark(r.left + a / 2, cy + g.markShift, a - 1, 2 * a, a / 2);
    drawRegistrationMark(r.right - a / 2, cy, a - 1, 2 * a, a / 2);
}

void drawTileGrid(const PreviewGeometry& g) {
    const SheetPlacement& p = g.placement;
    usePen(kPreviewTileLines);
    const int32_t across = std::max<int16_t>(p.tilesAcross, 1), down = std::max<int16_t>(p.tilesDown, 1);
    // The size of one tile in 16.16. Neighbours share the overlap, so it is added back before
    // dividing: a width of 199 with two tiles and an overlap of 10 gives (199 + 1 + 10) / 2 = 105.
    // The tiles then run from 0 to 104 and from 95 to 199, the last ending on the area's edge.
    const int64_t tw = (int64_t{width(g.tiledImageable) + 1 + (across - 1) * g.overlapAcross} << 16) / across;
    const int64_t th = (int64_t{height(g.tiledImageable) + 1 + (down - 1) * g.overlapDown} << 16) / down;
    int64_t y = int64_t{g.tiledImageable.top} << 16;
    for (int32_t row = 0; row < down; ++row) {
        int64_t x = int64_t{g.tiledImageable.left} << 16;
        for (int32_t column = 0; column < across; ++column) {
            const IntRect tile{R(x), R(y), i16(R(x + tw) - 1), i16(R(y + th) - 1)};
            FramePenRect(&tile);
            // The position advances in 16.16 and is rounded only for drawing, so rounding errors
            // do not add up over many tiles.
            x += tw - (int64_t{g.overlapAcross} << 16);
        }
        y += th - (int64_t{g.overlapDown} << 16);
    }
}

// The orientation icons 2004 to 2035, drawn from one letter: bit 0 of the variant mirrors it
// left to right, bit 1 turns it a quarter, bit 2 turns it half round, bit 3 is the small
// size and bit 4 draws it light on a black sheet.
constexpr int32_t kIconFirst = 2004;
// A vertical flip is a mirror plus a half turn, 1 + 4, and therefore needs no bit of its own.
constexpr int32_t kIconNegative = 16, kIconSmall = 8, kIconMirror = 1, kIconVerticalFlip = 5, kIconTurn = 2,
                  kIconHalfTurn = 4;
constexpr int32_t kSmallPageSide = 36;
constexpr int kLetterSize = 9;
const char* const kLetterR[kLetterSize] = {
    "111111 ", "11   11", "11   11", "11   11", "111111 ", "11 11  ", "11  11 ", "11   11", "11   11",
};

void drawOrientationIcon(const IntRect& page, int32_t icon) {
    const int32_t v = icon - kIconFirst;
    // Each dot of the letter is a square of one or two pixels, so the icon measures 9 or 18 pixels
    // across.
    const int32_t cell = (v & kIconSmall) ? 1 : 2;
    const int32_t extent = kLetterSize * cell;
    const int32_t left = (page.left + page.right - extent) / 2, top = (page.top + page.bottom - extent) / 2;
    usePen((v & kIconNegative) ? kPreviewPaper : kPreviewOuter);
    for (int y = 0; y < kLetterSize; ++y)
        for (int x = 0; x < kLetterSize; ++x) {
            // The rows hold seven characters while the square is nine wide, so the column test has
            // to come before the lookup.
            if (x >= 7 || kLetterR[y][x] != '1') continue;
            int cx = x + 1, cy = y;  // the letter sits in the middle of its 9 x 9 square
            // Mirror first and quarter turn last: the flips act along the letter's own axes, and
            // the turn then carries the result round. Swapped, a horizontal flip of a turned
            // letter would show as a vertical one.
            if (v & kIconMirror) cx = kLetterSize - 1 - cx;
            if (v & kIconHalfTurn) {
                cx = kLetterSize - 1 - cx;
                cy = kLetterSize - 1 - cy;
            }
            // A clockwise quarter: the top left dot (0, 0) moves to (8, 0), the top right.
            if (v & kIconTurn) {
                const int t = cx;
                cx = kLetterSize - 1 - cy;
                cy = t;
            }
            const IntRect r{i16(left + cx * cell), i16(top + cy * cell), i16(left + (cx + 1) * cell),
                            i16(top + (cy + 1) * cell)};
            PaintPenRect(&r);
        }
}

// The preview font and its letter, whose outline shows the page's orientation and flips.
constexpr char kPreviewFontName[] = "DejaVu Sans";
constexpr uint32_t kOrientationLetter = 'R';

// Draws the letter of the preview font in the page: two fifths of the page's smaller side
// high, centred, mirrored by the flips and turned a quarter clockwise for landscape; false
// when the font service has no preview font or the font no letter.
bool drawOrientationLetter(const IntRect& page, uint32_t outputFlags, int32_t colour) {
    // This is the size of the font's em in pixels: a page of 100 by 140 gives 40. On a page too
    // small for one pixel the caller falls back to the icon.
    const int32_t size = std::min(width(page), height(page)) * 2 / 5;
    if (size <= 0 || !fontServiceExists()) return false;
    FontService& fonts = fontService();
    const int16_t font = fonts.fontNumberOfName(kPreviewFontName);
    if (font == 0) return false;
    const FontSpec wanted{font, 0, kOne, kOne};
    registry::FontObject* object = fonts.acquireFontObject(wanted);
    if (!object) return false;
    const uint16_t glyph = object->glyphOfCharacter(kOrientationLetter);
    const int32_t units = object->unitsPerEm();
    PathObject path;
    // Glyph 0 means that the font lacks the letter. The em test also keeps the scale from dividing
    // by zero.
    const bool outlined = glyph != 0 && units > 0 &&
                          object->appendGlyphOutline(glyph, 0, 0, double(size) / units, double(size) / units, &path);
    // Released before the result is tested, so that a missing outline does not keep the font
    // object. From here on only the path is used.
    fonts.releaseFontObject(wanted);
    double left = 0, top = 0, right = 0, bottom = 0;
    if (!outlined || !path.bounds(&left, &top, &right, &bottom)) return false;
    // The letter's middle goes to the page's, mirrored (and turned) about it.
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double px = (page.left + page.right) / 2.0, py = (page.top + page.bottom) / 2.0;
    const double sx = (outputFlags & kOutputFlipHorizontal) ? -1 : 1, sy = (outputFlags & kOutputFlipVertical) ? -1 : 1;
    DoubleMatrix m;
    if (outputFlags & kOutputPortrait) {
        // The offsets bring the letter's middle to the page's: sx * cx + (px - sx * cx) is px,
        // whichever way it is mirrored.
        m = DoubleMatrix{sx, 0, 0, sy, px - sx * cx, py - sy * cy};
    } else {
        // (x, y) about the middle becomes (-y, x): a quarter turn clockwise on the screen.
        m = DoubleMatrix{0, sx, -sy, 0, px + sy * cy, py - sx * cx};
    }
    path.transform(&m);
    path.setNonZeroFill(true);
    usePen(colour);
    path.draw(0, 0);
    return true;
}

// What the legend button's hits say: pressed, released, and left while held.
constexpr int32_t kLegendPressed = 3, kLegendReleased = 1, kLegendLeft = 5;
// A module button's hit: the dialog's click, or its own chosen code.
constexpr int32_t kModuleButtonChosen = 2;

// Draw handler of the legend's swatches. The pane is found through the current dialog, and a
// dialog whose main pane is another type draws nothing. The guard puts the port's state back after
// painting.
int32_t drawLegendSwatch(int16_t item, const DialogEvent& event) {
    if (event.code != kUserItemDraw || !PortCurrent()) return 0;
    DialogRecord* dialog = DlgGetCurrentRecord();
    auto* legend = dialog ? dynamic_cast<PlacementLegendPane*>(dialog->main()) : nullptr;
    IntRect r{};
    if (!legend || !DlgGetItemRect(item, &r)) return 0;
    PortStateGuard guard;
    paint(r, legend->swatchColour(item));
    return 1;
}

}  // namespace

ColorRef previewColour(int32_t colour) {
    switch (colour) {
    case kPreviewTileLines: return ColorRefOf(0x20, 0x40, 0xE0);
    case kPreviewFrames: return ColorRefOf(0x50, 0x50, 0x50);
    case kPreviewInnerBleed: return ColorRefOf(0xC8, 0xC8, 0xC8);
    case kPreviewOuter: return ColorRefOf(0, 0, 0);
    case kPreviewOuterBleed: return ColorRefOf(0x90, 0x90, 0x90);
    case kPreviewManualPage: return ColorRefOf(0xE4, 0xE4, 0xE4);
    // Values without a case of their own are shown as white.
    default: return ColorRefOf(0xFF, 0xFF, 0xFF);
    }
}

PlacementPreview* currentPlacementPreview() { return currentPreview(); }

PlacementPreview::PlacementPreview(OutputJob* job, const PreviewOptions& options)
    : job_(job), options_(options), placement_(HandleNewClear(kSheetPlacementSize)) {
    // Registers only if the shared draw handler is in use; a pane with a handler of its own does
    // not displace the preview that handler looks for.
    if (options_.drawHandler == redrawPlacementPreview) currentPreview() = this;
}

PlacementPreview::~PlacementPreview() {
    closeLegend();
    HandleDisposeClear(&placement_);
    // A preview made later may have taken the place already, and its entry must survive this one.
    if (currentPreview() == this) currentPreview() = nullptr;
}

// Points into the item's user data, which mapPlacementToPreview() assigns anew, so the pointer
// must not be kept across a new mapping.
const PreviewGeometry* PlacementPreview::geometry() const {
    return reinterpret_cast<const PreviewGeometry*>(DlgUserItemData(options_.picture));
}

// The paper is shown dark for negative output. Depending on the options, that holds for every
// printer or for PostScript printers only.
bool PlacementPreview::negativePaper() const {
    const PrintSettings* s = job_ ? job_->settings() : nullptr;
    if (!s || !(s->outputFlags & kOutputNegative)) return false;
    return !options_.negativeOnPostScriptOnly || job_->isPostScriptPrinter();
}

// A job without a document passes null on, although some other document may be current.
SheetDocument PlacementPreview::documentOfJob() {
    return sheetDocumentOf(job_ && job_->hasDocument() ? currentDocument() : nullptr);
}

// Computes the placement into the handle by one of two routes: the handle form takes its input
// from the current set-up, the preview form from inputs gathered here. Without settings or a
// handle nothing is computed.
void PlacementPreview::placePageOnSheet(Fixed bleed[4]) {
    PrintSettings* settings = job_ ? job_->settings() : nullptr;
    if (!settings || !placement_) return;
    if (options_.form == PlacementForm::handle) {
        // The handle form reads the current set-up: the job's, for the call.
        const JobSetupScope setup(job_->device(), settings);
        placePageOnSheetInHandle(placement_, bleed);
    } else {
        PlacementInputs in = placementInputsOf(settings, job_->device(), nullptr);
        in.document = documentOfJob();
        computeSheetPlacement(placement_, bleed, in, PlacementForm::preview);
    }
    // The address of the handle's contents is taken after the computation, which fills them, and
    // is sent to the dialog with the command.
    if (options_.announce) DlgSendCommand(nullptr, kDlgCommandPlacement, -1, reinterpret_cast<intptr_t>(*placement_));
}

// The picture item gets room for the geometry alone; thumbnails enlarge it later. The legend
// button keeps its left edge and is set to a fixed width.
void PlacementPreview::definePlacementItems() {
    DlgInstallUserItem(options_.picture, options_.drawHandler, kDataSize);
    DlgDefineItem(options_.infoPopup, DlgItemKind::popup);
    DlgDefineItem(options_.paperPopup, DlgItemKind::popup);
    for (int16_t k = 0; k < 4; ++k) DlgDefineItem(i16(options_.firstModuleButton + k), DlgItemKind::button);
    DlgDefineItem(options_.legendButton, DlgItemKind::button);
    IntRect r{};
    DlgGetItemRect(options_.legendButton, &r);
    r.right = i16(r.left + kLegendWidth);
    DlgSetItemRect(options_.legendButton, r);
}

// Asks the modules which of the four buttons to show and which one starts chosen. Returns the item
// number of that button, or -1 with all four hidden. handled says only whether a module listens to
// the hook, not whether it chose a button.
int16_t PlacementPreview::askModuleButtons(int16_t target, PlacementModulesBlock* block, bool* handled) {
    int16_t button = -1;
    *block = PlacementModulesBlock{};
    *handled = countHookHandlers(kHookPlacementModules) > 0;
    if (*handled) {
        callHookHandlers(target, kHookPlacementModules, block, 0, nullptr);
        // A module's answer past the four buttons chooses none of them.
        const uint16_t initial = block->initialButton;
        if (initial != 0 && initial <= 4) {
            for (int16_t k = 0; k < 4; ++k)
                DlgSetItemState(i16(options_.firstModuleButton + k), block->showButton[k] ? kItemEnabled : kItemHidden);
            // Forgets the earlier choice. Otherwise setModuleButton() would take the same item for
            // the one already chosen and return before mapping anything.
            selectedModuleButton_ = -1;
            // The answer counts from 1, so 1 means the first button's own item number.
            button = i16(initial + options_.firstModuleButton - 1);
        }
    }
    if (button == -1)
        for (int16_t k = 0; k < 4; ++k) DlgSetItemState(i16(options_.firstModuleButton + k), kItemHidden);
    return button;
}

// The first placement is computed here, since setModuleButton() maps it with or without a module
// button.
void PlacementPreview::setUpPlacementPane() {
    PlacementModulesBlock block;
    bool handled = false;
    setModuleButton(askModuleButtons(-1, &block, &handled));
    fillInformationPopups();
}

void PlacementPreview::fillInformationPopups() {
    const PrintSettings* s = job_ ? job_->settings() : nullptr;
    const OutputDeviceRecord* device = job_ ? job_->device() : nullptr;
    // Custom paper needs both the device's flag and a paper size id of 0; an id other than 0 names
    // a listed paper.
    const bool custom = s && device && (device->stateFlags & kDeviceCustomPaper) && s->paperSizeId == 0;
    // Each popup is reduced to one row, which then takes the title text.
    for (int16_t item : {options_.paperPopup, options_.infoPopup}) {
        DlgListClear(item);
        int32_t row = 0;
        DlgListAddRow(item, kDlgRowEnd, &row);
    }
    DlgSetItemText(options_.paperPopup, printDialogText(custom ? kCustomPaperText : kPaperText));
    DlgSetItemText(options_.infoPopup, printDialogText(kPageText));
}

// Finds the bleeds for the chosen button, or for none with -1, and maps the placement with them. A
// module that listens supplies the bleeds in either case.
void PlacementPreview::setModuleButton(int16_t item) {
    PlacementButtonBlock block{};
    if (item == -1) {
        if (countHookHandlers(kHookPlacementButton) > 0) {
            callHookHandlers(-4, kHookPlacementButton, &block, 0, nullptr);
        } else {
            const PrintSettings* s = job_ ? job_->settings() : nullptr;
            const OutputDeviceRecord* device = job_ ? job_->device() : nullptr;
            // With no module to ask, all four sides take the settings' default bleed, provided the
            // device has the flag for it, and zero otherwise.
            const Fixed bleed = s && device && (device->flags[0] & kDevicePapersFromDescription) ? s->defaultBleed : 0;
            std::fill(std::begin(block.bleed), std::end(block.bleed), bleed);
        }
    } else {
        // Clicking the button that is already chosen asks no module and computes nothing again.
        if (item == selectedModuleButton_) return;
        selectedModuleButton_ = item;
        block.chosenButton = i16(item - options_.firstModuleButton + 1);
        callHookHandlers(-4, kHookPlacementButton, &block, 0, nullptr);
        for (int16_t k = 0; k < 4; ++k) {
            const char* title = block.titles[k];
            // A title that fills all its 64 bytes has no closing zero, so its length is limited.
            // Empty titles leave the button's text as it is.
            if (title[0]) DlgSetItemText(i16(options_.firstModuleButton + k), std::string(title, strnlen(title, 64)));
        }
    }
    mapPlacementToPreview(block.bleed);
}

// Turns the placement into pixels of the picture item. It collects the rectangles in the sheet's
// units, finds the one scale that fits them all, centres them and then adjusts what would be too
// small to see. Nothing is drawn here: the result goes into the item's user data for the next
// draw.
void PlacementPreview::mapPlacementToPreview(Fixed bleed[4]) {
    placePageOnSheet(bleed);
    if (!placement_ || !DlgUserItemData(options_.picture)) return;
    SheetPlacement p;
    // Works on copies, so that the rectangles can be moved and scaled without changing the
    // handle's contents halfway. Each thumbnail takes 8 bytes.
    std::memcpy(&p, *placement_, kSheetPlacementSize);
    const int32_t thumbnails = p.thumbnailCount;
    std::vector<IntRect> thumbs(static_cast<size_t>(thumbnails));
    if (thumbnails) std::memcpy(thumbs.data(), *placement_ + kSheetPlacementSize, static_cast<size_t>(thumbnails) * 8);

    PreviewGeometry g{};
    IntRect paper{0, 0, R(p.paperWidth), R(p.paperHeight)};
    IntRect page = p.pageRect, marked = p.markedRect;
    // A page that sticks out to the left or above the paper moves everything into positive
    // coordinates: with a left edge of -20 the paper, page and marks all move right by 20.
    const int32_t dx = page.left < 0 ? -page.left : 0, dy = page.top < 0 ? -page.top : 0;
    for (IntRect* r : {&paper, &page, &marked}) offset(*r, dx, dy);

    auto lessMargins = [&p](IntRect r) {
        return IntRect{i16(r.left + R(p.leftMargin)), i16(r.top + R(p.topMargin)), i16(r.right - R(p.rightMargin)),
                       i16(r.bottom - R(p.bottomMargin))};
    };
    IntRect imageable = lessMargins(paper);
    IntRect tileArea = paper;
    // Each further tile adds its imageable width less the overlap. Paper 600 wide with margins of
    // 20 and an overlap of 60 gives 560 - 60 = 500 for each, so three tiles span 1600, and 1560
    // without the outer margins.
    if (p.tilesAcross > 1) tileArea.right = i16(tileArea.right + (p.tilesAcross - 1) * (width(imageable) - p.overlapAcross));
    if (p.tilesDown > 1) tileArea.bottom = i16(tileArea.bottom + (p.tilesDown - 1) * (height(imageable) - p.overlapDown));
    IntRect tiledImageable = lessMargins(tileArea);

    // The union of all that may be drawn: page with bleed, tiles and marks. The scale is taken
    // from it, so that no part falls outside the frame.
    IntRect outer{i16(page.left - R(bleed[kBleedLeft])), i16(page.top - R(bleed[kBleedTop])),
                  i16(page.right + R(bleed[kBleedRight])), i16(page.bottom + R(bleed[kBleedBottom]))};
    outer = unite(tileArea, outer);
    const bool marks = p.placementFlags & kPlacementMarks;
    if (marks) outer = unite(outer, marked);
    if (p.tilesAcross > 1 || p.tilesDown > 1) outer = unite(outer, tiledImageable);

    IntRect frameRect{};
    DlgGetItemRect(options_.picture, &frameRect);
    inset(frameRect, kFrameInset, kFrameInset);
    const Fixed K = fitScale(outer, frameRect);
    outer = scaled(outer, K);
    for (IntRect* r : {&tileArea, &paper, &tiledImageable, &imageable, &page, &marked}) *r = scaled(*r, K);
    for (IntRect& t : thumbs) t = scaled(t, K);
    // Centres the scaled union. In a frame from 10 to 210, a union from -10 to 150 moves by 20 +
    // 10 + 10 = 40 and ends at 30 to 190, with 20 free on each side.
    const int32_t cx = (width(frameRect) - width(outer)) / 2 - outer.left + frameRect.left;
    const int32_t cy = (height(frameRect) - height(outer)) / 2 - outer.top + frameRect.top;
    for (IntRect* r : {&tileArea, &paper, &tiledImageable, &imageable, &page, &marked}) offset(*r, cx, cy);
    for (IntRect& t : thumbs) offset(t, cx, cy);

    // The bleeds are widths, not positions, so they are scaled but not moved.
    int32_t bleedTop = R(FixedMultiply(bleed[kBleedTop], K)), bleedLeft = R(FixedMultiply(bleed[kBleedLeft], K));
    int32_t bleedBottom = R(FixedMultiply(bleed[kBleedBottom], K)), bleedRight = R(FixedMultiply(bleed[kBleedRight], K));

    // An overlap too small to see still shows as one pixel.
    if (p.tilesAcross > 1) {
        g.overlapAcross = R(int64_t{p.overlapAcross} * K);
        if (g.overlapAcross < 1) {
            g.overlapAcross = 1;
            imageable.right = i16(imageable.right + 1);
        }
    }
    if (p.tilesDown > 1) {
        g.overlapDown = R(int64_t{p.overlapDown} * K);
        if (g.overlapDown < 1) {
            g.overlapDown = 1;
            imageable.bottom = i16(imageable.bottom + 1);
        }
    }

    if (marks) {
        // Marks are drawn at least 7 pixels long and of odd length, so that a registration
        // mark has a middle; the page gives up the room they take.
        int32_t length = R(int64_t{p.markLength} * K), pad = 0;
        // For example, a scaled length of 4 becomes 7 with a pad of 3, 8 becomes 9 with a pad of
        // 1, and 9 stays as it is.
        if (length < kShortestMarkPixels) {
            pad = kShortestMarkPixels - length;
            length = kShortestMarkPixels;
        } else if (length % 2 == 0) {
            ++length;
            pad = 1;
        }
        int32_t reach = R(int64_t{p.markReach} * K);
        // The reach grows with the marks, and keeps at least one pixel where they did not grow.
        if (reach < 1 && pad == 0) reach = 1;
        reach += pad;
        // The pad passes this limit only when the scaled length came out as zero.
        pad = std::min<int32_t>(pad, kLongestPad);
        // The page gives up no more than it has: a height of 10 allows 4 on each side and leaves
        // 2. A page of a pixel or so gives up nothing.
        int32_t t = std::min({pad, height(page) / 2 - 1, width(page) / 2 - 1});
        if (t < 0) t = 0;
        inset(page, t, t);
        // The bleed grows with the room taken from the page. A wide one takes the whole pad, a
        // narrow one only its share by the mark's true length: a bleed of 9 against marks of 18
        // with a pad of 3 adds 1.5, rounded to 2. The test for a positive length avoids dividing
        // by zero.
        auto grow = [&](int32_t& side, Fixed points) {
            if (side + pad > kShortestMarkPixels)
                side += pad;
            else if (p.markLength > 0)
                side += R(int64_t{points} * pad / p.markLength);
        };
        grow(bleedTop, bleed[kBleedTop]);
        grow(bleedLeft, bleed[kBleedLeft]);
        grow(bleedBottom, bleed[kBleedBottom]);
        grow(bleedRight, bleed[kBleedRight]);
        g.markLength = i16(length);
        g.markReach = i16(reach);
        int32_t shift = R(int64_t{p.markShift} * K);
        // A shift too small to notice is widened to 5 pixels, while no shift stays none.
        if (p.markShift != 0 && shift < kSmallestShift) shift = kSmallestShift;
        g.markShift = i16(shift);
        const int32_t w = width(marked) - 2 * reach, h = height(marked) - 2 * reach;
        // The registration marks need more than the shift and the reach together between the crop
        // marks. With a span of 76, a shift of 5 and a reach of 12 there is plenty, as 17 is
        // enough to beat.
        if (w > 0 && h > 0 && w > shift + reach && h > shift + reach) p.placementFlags |= kPlacementMarksDrawable;
    }
    g.tileArea = tileArea;
    g.paper = paper;
    g.tiledImageable = tiledImageable;
    g.imageable = imageable;
    g.page = page;
    g.marked = marked;
    g.bleedTop = i16(bleedTop);
    g.bleedLeft = i16(bleedLeft);
    g.bleedBottom = i16(bleedBottom);
    g.bleedRight = i16(bleedRight);
    g.placement = p;
    // The flag goes back into the handle too. Only the fixed part is written; the thumbnails
    // behind it keep their unscaled values.
    std::memcpy(*placement_, &p, kSheetPlacementSize);

    // The item keeps the geometry and the thumbnails after it.
    DialogRecord* dialog = DlgGetCurrentRecord();
    DialogItem* item = dialog ? dialog->item(options_.picture) : nullptr;
    if (!item) return;
    // The size follows the thumbnail count, so that the drawing finds as many rectangles as the
    // stored placement announces.
    item->userData.assign(static_cast<size_t>(kDataSize + 8 * thumbnails), 0);
    std::memcpy(item->userData.data(), &g, kDataSize);
    if (thumbnails) std::memcpy(item->userData.data() + kDataSize, thumbs.data(), static_cast<size_t>(thumbnails) * 8);
}

// Paints in layers from back to front, so the order of the steps matters: sheet, bleed, page,
// letter, marks and frames. Answers false if there is no geometry or no port to draw in.
bool PlacementPreview::drawPlacementPreview() {
    auto* g = reinterpret_cast<PreviewGeometry*>(DlgUserItemData(options_.picture));
    if (!g || !PortCurrent()) return false;
    const SheetPlacement& p = g->placement;
    IntRect itemRect{};
    DlgGetItemRect(options_.picture, &itemRect);
    const PrintSettings* s = job_ ? job_->settings() : nullptr;
    const bool negative = negativePaper();
    const int32_t paperColour = negative ? kPreviewOuter : kPreviewPaper;
    const bool manual = p.placementFlags & kPlacementManualTiling;
    const bool marks = p.placementFlags & kPlacementMarks;
    const bool thumbnails = p.placementFlags & kPlacementThumbnails;

    PortStateGuard guard;
    PenNormal();
    // The page with its bleed. Under manual tiling it is taken from the marked area, less the
    // reach of the marks on each side.
    IntRect bleedBox = manual ? g->marked : g->page;
    const int32_t shrink = manual ? g->markReach : 0;
    bleedBox = IntRect{i16(bleedBox.left - g->bleedLeft + shrink), i16(bleedBox.top - g->bleedTop + shrink),
                       i16(bleedBox.right + g->bleedRight - shrink), i16(bleedBox.bottom + g->bleedBottom - shrink)};
    IntRect box2 = marks ? unite(bleedBox, g->marked) : bleedBox;
    inset(box2, 1, 1);

    ClipRect(&itemRect);
    paint(itemRect, kPreviewPaper);
    paint(g->tileArea, paperColour);
    if (manual) paint(g->page, kPreviewManualPage);
    const bool noBleed = g->bleedTop <= 0 && g->bleedLeft <= 0 && g->bleedBottom <= 0 && g->bleedRight <= 0;
    const bool inside = g->page.left >= g->tileArea.left && g->page.top >= g->tileArea.top &&
                        g->page.right <= g->tileArea.right && g->page.bottom <= g->tileArea.bottom;
    // When the page lies within the tiles and has neither marks nor bleed, nothing reaches outside
    // and the layer is left out. Otherwise the darker bleed colour is painted first and the
    // imageable area over it, so that it stays visible only where the sheet cannot print.
    if (!(!marks && noBleed && inside)) {
        paint(box2, kPreviewOuterBleed);
        paint(g->tiledImageable, paperColour);
    }
    if (!thumbnails) {
        // The clip keeps the lighter bleed and the page itself within the imageable area, leaving
        // the darker parts around it untouched. The clip goes back to the whole item for the
        // frames.
        ClipRect(&g->tiledImageable);
        paint(bleedBox, kPreviewInnerBleed);
        IntRect area = manual ? g->marked : g->page;
        if (manual && marks) inset(area, g->markReach, g->markReach);
        paint(area, paperColour);
        ClipRect(&itemRect);
    }
    if (thumbnails) {
        const IntRect* thumbs = thumbnailsOf(g);
        // Drawn from last to first, so that the first thumbnail lies on top where they overlap.
        for (int32_t i = p.thumbnailCount - 1; i >= 0; --i) frame(thumbs[i], kPreviewFrames);
    } else {
        frame(g->page, kPreviewFrames);
    }
    if (!thumbnails) {
        const uint32_t flags = s ? s->outputFlags : 0;
        const int32_t letterColour = negative ? kPreviewPaper : kPreviewOuter;
        // The icon stands in when the options do not ask for the letter or when it cannot be
        // drawn. Both are light on negative paper.
        if (!options_.orientationLetter || !drawOrientationLetter(g->page, flags, letterColour))
            drawOrientationIcon(g->page, orientationIcon(*g, negative, flags, !options_.orientationLetter && !(flags & kOutputPortrait)));
    }
    // Facing pages in a spread get a line where they meet: down the middle in portrait, across it
    // in landscape. It stops one pixel short of the page's frame.
    if ((p.placementFlags & kPlacementSpreads) && (p.placementFlags & kPlacementFacingPages)) {
        usePen(kPreviewFrames);
        const bool portrait = s && (s->outputFlags & kOutputPortrait);
        if (portrait) {
            const int32_t x = (g->page.left + g->page.right) / 2;
            line(x, g->page.top, x, g->page.top + height(g->page) - 2);
        } else {
            const int32_t y = (g->page.top + g->page.bottom) / 2;
            line(g->page.left, y, g->page.left + width(g->page) - 2, y);
        }
    }
    if (marks) drawPreviewMarks(*g, negative ? kPreviewPaper : kPreviewOuter);
    // The outlines come last, since the fills above would cover them. Without tiling the grid is a
    // single frame around the imageable area.
    frame(g->tileArea, kPreviewOuter);
    drawTileGrid(*g);
    frame(itemRect, kPreviewOuter);
    return true;
}

// Builds the icon number from the bits that drawOrientationIcon() takes apart. The flips are
// combined with exclusive or, so that both together, 1 and 5, leave 4, the half turn. Negative,
// both flips and a small page give 16 + 4 + 8 = 28, icon 2032.
int32_t orientationIcon(const PreviewGeometry& g, bool negative, uint32_t outputFlags, bool turned) {
    int32_t v = negative ? kIconNegative : 0;
    if (outputFlags & kOutputFlipHorizontal) v ^= kIconMirror;
    if (outputFlags & kOutputFlipVertical) v ^= kIconVerticalFlip;
    if (turned) v ^= kIconTurn;
    if (std::min(width(g.page), height(g.page)) < kSmallPageSide) v += kIconSmall;
    return kIconFirst + v;
}

// The handler receives only the item and the event, so it draws whichever preview is registered,
// and nothing once that preview is gone.
int32_t redrawPlacementPreview(int16_t item, const DialogEvent& event) {
    if (event.code != kUserItemDraw) return 0;
    if (PlacementPreview* preview = currentPlacementPreview()) preview->drawPlacementPreview();
    return 0;
}

// Handles the module buttons and the legend button. Other items return 0, which leaves them to the
// pane that owns this preview.
int32_t PlacementPreview::placementItemHit(const DialogEvent& event) {
    const int16_t first = options_.firstModuleButton;
    if (event.item >= first && event.item <= first + 3 && (event.detail == kHitClick || event.detail == kModuleButtonChosen)) {
        setModuleButton(event.item);
        return 1;
    }
    if (event.item != options_.legendButton) return 0;
    if (event.detail == kLegendPressed) {
        // Repeated presses open no second legend. The earlier dialog is made current again after
        // opening, because the item calls here work on the current dialog.
        if (!legend_) {
            DialogRecord* previous = DlgGetCurrentRecord();
            legend_ = DlgOpenModeless(new PlacementLegendPane(negativePaper()));
            DlgRestoreCurrent(previous);
        }
        return 0;
    }
    if (event.detail == kLegendReleased || event.detail == kLegendLeft) {
        closeLegend();
        return 1;
    }
    return 0;
}

// Does nothing when no legend is open, so the button's release and the destructor can both call
// it.
void PlacementPreview::closeLegend() {
    if (!legend_) return;
    DialogRecord* previous = DlgSetCurrent(legend_);
    DlgClose(legend_);
    // If the legend itself was current, its record is closed by now and must not be made current
    // again.
    DlgRestoreCurrent(previous == legend_ ? nullptr : previous);
    legend_ = nullptr;
}

int32_t PlacementLegendPane::swatchColour(int16_t item) const {
    switch (item) {
    case 3: return kPreviewFrames;
    case 5: return kPreviewInnerBleed;
    // This swatch changes with negative paper just as the marks and the letter do, so that the
    // legend matches the picture.
    case 7: return negative_ ? kPreviewPaper : kPreviewOuter;
    case 9: return kPreviewOuterBleed;
    default: return kPreviewTileLines;
    }
}

int32_t PlacementLegendPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle: return describe(event);
    case kDlgEventDefineItems:
        // Odd items are the swatches and the even item after each is its label, in pairs from 1
        // and 2 to 9 and 10. swatchColour() relies on this numbering.
        for (int16_t item = 1; item <= 9; item += 2) {
            DlgInstallUserItem(item, drawLegendSwatch, 0);
            DlgDefineItem(i16(item + 1), DlgItemKind::label);
        }
        return 1;
    default: return 0;
    }
}
