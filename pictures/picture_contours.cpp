#include "pictures/picture_contours.h"

#include <cstdint>
#include <cstring>

#include "colour/item_colour_targets.h"
#include "geometry/fixed_matrix.h"
#include "geometry/geometry_context.h"
#include "geometry/polygon_simplify.h"
#include "geometry/region_ref.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_offset.h"
#include "geometry/shape_transform.h"
#include "items/item_drawing_predicates.h"
#include "items/item_geometry_services.h"
#include "items/item_listeners.h"
#include "items/item_object.h"
#include "items/item_runaround.h"
#include "items/item_runaround_update.h"
#include "items/item_structure.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/stacking_order.h"
#include "pictures/boxes/item_tiff_pictures.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_preview.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/embedded_paths.h"
#include "pictures/mask_tracing.h"
#include "pictures/picture_clip_sources.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/tiff_clip_source.h"
#include "pictures/trace_progress.h"
#include "toolbox/alerts.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr int kNoiseWord = 2, kSmoothnessWord = 3, kThresholdWord = 4, kByteWord = 5;

PictureBoxItem* asPictureBox(ItemObject* item) {
    return item && item->kind == kItemPictureBox ? static_cast<PictureBoxItem*>(item) : nullptr;
}

uint32_t auxWord(const ContourSpec& setup, int i) {
    const uint32_t* words = setup.auxData;
    return words[i];
}
void setAuxWord(ContourSpec* setup, int i, uint32_t value) {
    uint32_t* words = setup->auxData;
    words[i] = value;
}

ContourSpec contourSetupOf(ItemObject* item, bool clipping) {
    return clipping ? pictureClippingContour(*item) : itemRunaroundContour(*item);
}

Fixed firstOffset(const ContourSpec& setup) {
    const int32_t* values = setup.values;
    return values[0];
}

// Analyses the box's picture once for the state: a TIFF or an EPS file's TIFF preview open
// in the reader, and the saved paths of either listed.
void prepareSource(PictureBoxItem& box, ClipSourceState* state) {
    if (state->flags & kClipSourceAnalysed) return;
    prepareClipSource(state, &box);
}

// Whether the reader holds the picture's own pixels: a readable TIFF, or the TIFF preview
// of an EPS file.
bool rasterSourceOpen(const ClipSourceState& state) {
    if (!(state.flags & kClipSourceReadable) || !state.fileOpened) return false;
    return (state.flags & (kClipSourceTiff | kClipSourceEpsTiff)) != 0;
}

// The tracing parameters of a set-up: tolerance the smoothness, minimum size the noise
// (both in mask pixels), inner outlines kept by the prune byte, curves fitted for the
// clipping path or, with a smoothness, for a picture that is no EPS.
TraceParameters traceParametersOf(const ContourSpec& setup, Fixed noise, Fixed smoothness, bool fit) {
    TraceParameters parameters;
    parameters.tolerance = smoothness;
    parameters.minimumSize = noise;
    parameters.flags = uint16_t((setup.pruneFlag & 1) ? kTraceKeepInner : 0);
    if (firstOffset(setup) == 0) parameters.flags |= kTraceNoOutset;
    if (fit) parameters.flags |= kTraceFitCurves;
    return parameters;
}

// The open TIFF's horizontal resolution in dots per inch: the reader holds it as Fixed,
// in inches.
Fixed tiffResolution() { return tiffTagValue(kTagXResolution); }

ShapeHandle traceTiff(const ContourSpec& setup, uint8_t type, bool clipping, ClipSourceState* state) {
    const int16_t channel = type == kContourAlphaChannel ? int16_t(contourSourceIndex(setup) + 1) : 0;
    // A channel traced for the runaround is read at about a pixel a point: reduced by the
    // file's pixels over the picture's width in points, never enlarged. The clipping path
    // and the ink are read at full size.
    Fixed factor = kFixedOne;
    if (channel > 0 && !clipping) {
        const int32_t points = state->pictureWidth >> 16;
        const int64_t pixels = tiffTagElement(256, 0);
        if (points > 0 && pixels > points) factor = Fixed(std::min<int64_t>((pixels << 16) / points, INT32_MAX));
    }
    Fixed noise = contourNoise(setup), smoothness = contourSmoothness(setup);
    // Noise and smoothness are in points; the mask is traced in its own pixels, the file's
    // resolution over the factor.
    const Fixed resolution = FixedDivide(tiffResolution(), factor);
    if (resolution > Fixed(72 << 16)) {
        noise = FixedMulDiv(noise, resolution, Fixed(72 << 16));
        smoothness = FixedMulDiv(smoothness, resolution, Fixed(72 << 16));
    }
    TraceParameters parameters = traceParametersOf(setup, noise, smoothness, clipping || smoothness != 0);
    return traceOpenTiffMask(state, channel, contourThreshold(setup) >> 16, &parameters, factor);
}

// Whether the open TIFF's own ink is traced pixel for pixel: a picture of screen
// resolution (below 73 dpi both ways) under 500 pixels each way. A larger or finer one is
// traced from the picture as drawn, reduced like any drawn picture.
bool tiffInkAtFullSize() {
    const Fixed screen = Fixed(73 << 16);
    return tiffTagValue(kTagXResolution) < screen && tiffTagValue(kTagYResolution) < screen &&
           tiffTagElement(256, 0) < 500 && tiffTagElement(257, 0) < 500;
}

// The picture as the program draws it, rendered into a mask and traced: for pictures that
// are no readable TIFF (pasted bitmaps, metafiles, EPS without a TIFF preview). The shape
// is in the picture's points (the state's mode scale undoes a reduced rendering).
ShapeHandle traceDrawnPicture(PictureBoxItem& box, const ContourSpec& setup, bool clipping, ClipSourceState* state,
                              ItemObject* settingsItem) {
    OffscreenBitmap mask = nullptr;
    OSErr e = renderPictureForTrace(&box, &mask, contourThreshold(setup) >> 16, 0, state, settingsItem);
    if (e != noErr || !mask) {
        setPictureOperationError(e);
        return nullptr;
    }
    const Fixed smoothness = contourSmoothness(setup);
    if (smoothness != 0 && (e = filterBitmap(mask)) != noErr) {
        disposeOffscreenBitmap(mask);
        setPictureOperationError(e);
        return nullptr;
    }
    TraceParameters parameters =
        traceParametersOf(setup, contourNoise(setup), smoothness, clipping || (!isEpsPicture(&box) && smoothness != 0));
    ShapeHandle shape = traceMaskToShape(mask, &parameters, state);
    disposeOffscreenBitmap(mask);
    return shape;
}

// The row of the set-up's saved path in the state's list (255: the path the picture names
// as its clipping path), or -1 when the picture has no such path.
int32_t pathRow(const ContourSpec& setup, const ClipSourceState& state) {
    const uint8_t index = contourSourceIndex(setup);
    if (index != kNamedClippingPath) return index < state.pathCount ? index : -1;
    const char* named = clippingPathName(state);
    for (int32_t i = 0; named && i < state.pathCount; ++i)
        if (const char* name = embeddedPathName(state, i); name && std::strcmp(name, named) == 0) return i;
    return -1;
}

// Errors of offsetting and tracing are shown by number, except the cancel code.
void showContourError(OSErr e) {
    if (e != noErr && e != -27) ShowErrorMessage(e);
}

bool hasContours(ShapeHandle s) { return s && !isEmptyShape(s) && contourCount(s) > 0; }

// The outline shape of the box itself, in page space.
ShapeHandle boxOutline(ItemObject* item) {
    RegionRef outline = ItemOutsetRegion(item, 0, kRegionFlagShape);
    return outline.kind == kRegionShape ? regionRefShape(outline) : nullptr;
}

// The outset of types above 2: the contour moved out by the set-up's first offset. 0, or
// the code of the failure (the contour then is disposed).
// An outset that fails (286: it leaves nothing) disposes the contour, or with keepBefore
// keeps it as it was before the outset.
OSErr outsetContour(ShapeHandle* contour, const ContourSpec& setup, bool keepBefore) {
    const Fixed outset = firstOffset(setup);
    if (outset == 0) return noErr;
    ShapeHandle before = *contour;
    if (keepBefore && HandleDuplicateInto(*contour, &before) != noErr) return memFullErr;
    // The most negative stored outset moves as far as the next one up: its negation does
    // not fit.
    const Fixed move = outset == INT32_MIN ? INT32_MAX : -outset;
    OSErr e = offsetShapeOutline({*contour, move, 0, 3, (setup.pruneFlag & 1) ? 0 : 1});
    if (e == noErr && !hasContours(*contour)) e = 286;
    if (e != noErr) HandleDisposeClear(contour);
    if (keepBefore) {
        if (e != noErr) *contour = before;
        else HandleDispose(before);
    }
    return e;
}

uint32_t gContourBuilds = 0;

}  // namespace

namespace {

// `from` (taken) minus the contour, in place; the contour is kept when the difference
// cannot be made.
void subtractContourFrom(ShapeHandle from, ShapeHandle* contour) {
    ShapeHandle result = from ? newEmptyShape() : nullptr;
    if (result && subtractShapes(from, *contour, result)) {
        HandleDispose(*contour);
        *contour = result;
        result = nullptr;
    }
    HandleDispose(from);
    HandleDispose(result);
}

}  // namespace

// The picture's bounds minus the contour.
void invertContour(ItemObject* item, ShapeHandle* contour, bool clipping) {
    subtractContourFrom(pictureBoundsShape(item, clipping), contour);
}

namespace {

// The box's runaround contour becomes `contour` (taken), in page space; null clears it.
void storeRunaroundContour(PictureBoxItem& box, ContourSpec setup, ShapeHandle contour) {
    // Kept with its bounds on the page, however it was made.
    if (contour && hasContours(contour)) recomputeShapeBounds(contour);
    HandleDisposeClear(&box.ownedRunaroundPath);
    box.ownedRunaroundPath = contour;
    setAuxWord(&setup, 0, contour ? box.ownedRunaroundPath.ref() : 0);
    setAuxWord(&setup, 1, 0);
    setItemRunaroundContour(box, setup);
    discardRunaroundCache(box);
}

}  // namespace

Fixed contourNoise(const ContourSpec& setup) { return Fixed(auxWord(setup, kNoiseWord)); }
Fixed contourSmoothness(const ContourSpec& setup) { return Fixed(auxWord(setup, kSmoothnessWord)); }
Fixed contourThreshold(const ContourSpec& setup) { return Fixed(auxWord(setup, kThresholdWord)); }
bool contourInvert(const ContourSpec& setup) { return (auxWord(setup, kByteWord) & 0xFF) != 0; }
uint8_t contourSourceIndex(const ContourSpec& setup) { return uint8_t(auxWord(setup, kByteWord) >> 8); }
void setContourNoise(ContourSpec* setup, Fixed value) { setAuxWord(setup, kNoiseWord, uint32_t(value)); }
void setContourSmoothness(ContourSpec* setup, Fixed value) { setAuxWord(setup, kSmoothnessWord, uint32_t(value)); }
void setContourThreshold(ContourSpec* setup, Fixed value) { setAuxWord(setup, kThresholdWord, uint32_t(value)); }
void setContourInvert(ContourSpec* setup, bool on) {
    setAuxWord(setup, kByteWord, (auxWord(*setup, kByteWord) & ~0xFFu) | (on ? 1u : 0u));
}
void setContourSourceIndex(ContourSpec* setup, uint8_t index) {
    setAuxWord(setup, kByteWord, (auxWord(*setup, kByteWord) & ~0xFF00u) | uint32_t(index) << 8);
}

int32_t moduleTypeKey(const ContourSpec& setup) { return int32_t(auxWord(setup, 1)); }
int16_t moduleTypeId(const ContourSpec& setup) { return int16_t(auxWord(setup, kByteWord) >> 16); }
void setContourModuleType(ContourSpec* setup, int32_t key, int16_t typeId) {
    setAuxWord(setup, 1, uint32_t(key));
    setAuxWord(setup, kByteWord, (auxWord(*setup, kByteWord) & 0xFFFFu) | uint32_t(uint16_t(typeId)) << 16);
}

ContourSpec pictureClippingContour(const ItemObject& item) {
    ContourSpec setup{};
    if (item.kind != kItemPictureBox) return setup;
    std::memcpy(&setup, static_cast<const PictureBoxItem&>(item).pictureState, sizeof setup);
    if (setup.type == kContourNone) setup.type = kContourItemShape;
    return setup;
}

void setPictureClippingContour(ItemObject& item, const ContourSpec& setup) {
    if (item.kind != kItemPictureBox) return;
    std::memcpy(static_cast<PictureBoxItem&>(item).pictureState, &setup, sizeof setup);
}

namespace {

// The picture's rectangle moved out by the offsets (top, left, bottom, right).
ShapeHandle pictureBoundsShapeWithOffsets(PictureBoxItem* box, const int32_t offsets[4]) {
    const PictureRect r = box->pictureRect;
    const Fixed width = Fixed(int32_t(r.right - r.left) << 16), height = Fixed(int32_t(r.bottom - r.top) << 16);
    const Fixed top = offsets[0], left = offsets[1], bottom = offsets[2], right = offsets[3];
    ShapeHandle shape = newOneContourShape(15);
    if (!shape) return nullptr;
    const FixedPoint corners[5] = {{-top, -left}, {-top, width + right}, {height + bottom, width + right},
                                   {height + bottom, -left}, {-top, -left}};
    FixedPoint* points = contourPoints(shapeContour(shape, 0));
    for (int i = 0; i < 15; ++i) points[i] = corners[i / 3];
    // The stored bounds cover the offsets, so that the shape's bounds hold its points;
    // the flags then say a closed simple rectangle of curves whose bounds are read afresh.
    invalidateShapeBounds(shape, -1);
    recomputeShapeBounds(shape);
    shapeContour(shape, 0)->flags = 0x32A;
    shapeHeader(shape)->flags = 0x1465;
    return shape;
}

}  // namespace

ShapeHandle pictureBoundsShape(ItemObject* item, bool clipping) {
    PictureBoxItem* box = asPictureBox(item);
    if (!box) return nullptr;
    const ContourSpec setup = contourSetupOf(item, clipping);
    // The four offsets run top, left, bottom, right.
    int32_t offsets[4];
    contourSpecRect(&setup, offsets);
    return pictureBoundsShapeWithOffsets(box, offsets);
}

void pruneSmallContours(ItemObject* item, ShapeHandle* shapeRef, Fixed minimumSize, bool dropFlagged) {
    if (!shapeRef || !*shapeRef) return;
    if (minimumSize == 0 && !dropFlagged) return;
    if ((shapeHeader(*shapeRef)->flags & 0x1040) == 0x1040) {
        shapeHeader(*shapeRef)->flags = uint16_t(shapeHeader(*shapeRef)->flags & ~0x1000);
    } else {
        normaliseShape({shapeRef, 2, 0, 0});
    }
    ShapeHandle s = *shapeRef;
    for (int16_t c = int16_t(contourCount(s) - 1); c >= 0; --c) {
        if (dropFlagged && contourCount(s) > 1) {
            const uint16_t flags = contourFlags(s, c);
            if ((flags & 0x4) || !(flags & 0x8)) {
                removeShapeContour(s, c);
                continue;
            }
        }
        if (minimumSize != 0) {
            FixedRect b;
            contourBounds(shapeContour(s, c), &b);
            if (b.bottom - b.top < minimumSize || b.right - b.left < minimumSize) removeShapeContour(s, c);
        }
    }
    if (contourCount(s) > 0 || !item) return;
    if (ShapeHandle bounds = pictureBoundsShape(item, clipSourceState().flags & kClipSourceClipping)) {
        HandleDispose(s);
        *shapeRef = bounds;
    }
}

namespace {
// The one builder of both entries: the palette's keeps a contour that could not be made
// at all (null) as null, where the dialog's falls back to the picture's bounds.
ShapeHandle buildContour(ItemObject* item, uint16_t mode, ClipSourceState* state, ItemObject* settingsItem,
                         bool nullStays) {
    PictureBoxItem* box = asPictureBox(item);
    if (!box || !state) return nullptr;
    if (!(mode & kBuildPrepareOnly)) ++gContourBuilds;
    if (!settingsItem) settingsItem = item;
    const bool clipping = mode & kBuildClipping;
    const ContourSpec setup = contourSetupOf(settingsItem, clipping);
    if (clipping) state->flags |= kClipSourceClipping;
    else state->flags = uint16_t(state->flags & ~kClipSourceClipping);
    if (mode & kBuildPrepareOnly) {
        resetClipPathState(false, state);
        prepareSource(*box, state);
        return nullptr;
    }
    prepareSource(*box, state);
    const uint8_t type = setup.type;
    ShapeHandle result = nullptr;
    setPictureOperationError(0);
    switch (type) {
        case kContourPictureBounds:
            result = pictureBoundsShape(settingsItem, clipping);
            break;
        case kContourEmbeddedPath:
            if (const int32_t row = pathRow(setup, *state); row >= 0)
                result = embeddedPathShape(box, row, state, contourSmoothness(setup));
            break;
        case kContourAlphaChannel:
        case kContourTraced:
        case kContourTracedWithClipping:
            if (rasterSourceOpen(*state) &&
                (type == kContourAlphaChannel ? contourSourceIndex(setup) < activeTiffReaderValue()
                                              : tiffInkAtFullSize()))
                result = traceTiff(setup, type, clipping, state);
            // A readable TIFF too large or fine for its own pixels draws from its file; other
            // pictures draw from the data they hold.
            else if (type != kContourAlphaChannel && ((state->flags & kClipSourceTiff)
                                                          ? (state->flags & kClipSourceReadable) != 0
                                                          : !pictureContentIsEmpty(box)))
                result = traceDrawnPicture(*box, setup, clipping, state, settingsItem);
            break;
        default:
            return nullptr;
    }
    if (nullStays && !result && pictureOperationError() != kPictureTooComplex) return nullptr;
    if (!hasContours(result) || pictureOperationError() == kPictureTooComplex) {
        // The settings item's picture rectangle decides: with no width or height the box's
        // own outline stands in.
        const PictureBoxItem* settings = asPictureBox(settingsItem);
        const PictureRect r = (settings ? settings : box)->pictureRect;
        HandleDispose(result);
        // A traced type's first offset is its outset, applied after the build: the
        // bounds that stand in for its outline take no offsets.
        const int32_t none[4] = {};
        PictureBoxItem* boundsOf = settings ? const_cast<PictureBoxItem*>(settings) : box;
        result = r.right == r.left || r.bottom == r.top ? boxOutline(box)
                 : type > kContourPictureBounds     ? pictureBoundsShapeWithOffsets(boundsOf, none)
                                                    : pictureBoundsShape(settingsItem, clipping);
    }
    return result;
}
}  // namespace

ShapeHandle buildPictureContour(ItemObject* item, uint16_t mode, ClipSourceState* state, ItemObject* settingsItem,
                                ItemObject* extra) {
    (void)extra;
    return buildContour(item, mode, state, settingsItem, false);
}

ShapeHandle buildPaneContour(ItemObject* item, uint16_t mode, ClipSourceState* state, ItemObject* settingsItem) {
    return buildContour(item, mode, state, settingsItem, true);
}

void contourToPage(PictureBoxItem& box, ShapeHandle contour) {
    const PictureRect p = box.pictureRect;
    if (!contour || p.right == p.left || p.bottom == p.top) return;
    // A turned, skewed or flipped picture takes its contour with it, as it is drawn.
    const CanvasMatrix m = pictureMatrixInBox(box);
    if (m.b != 0 || m.c != 0 || m.a < 0 || m.d < 0) {
        FixedMatrix turned;
        if (pictureMatrixOfBox(box, &turned, false)) transformShape(contour, &turned);
        return;
    }
    FixedRect page;
    pictureRectInBox(box, &page);
    const FixedRect from = {0, 0, Fixed(int32_t(p.bottom - p.top) << 16), Fixed(int32_t(p.right - p.left) << 16)};
    mapShapeBetweenRects(contour, &from, &page);
}

void contourFromPage(PictureBoxItem& box, ShapeHandle shape) {
    const PictureRect p = box.pictureRect;
    if (!shape || p.right == p.left || p.bottom == p.top) return;
    FixedMatrix m, inverse;
    if (pictureMatrixOfBox(box, &m, false) && (m.b != 0 || m.c != 0 || m.a < 0 || m.d < 0)) {
        if (invertMatrix(&m, &inverse)) transformShape(shape, &inverse);
        return;
    }
    FixedRect page;
    pictureRectInBox(box, &page);
    const FixedRect from = {0, 0, Fixed(int32_t(p.bottom - p.top) << 16), Fixed(int32_t(p.right - p.left) << 16)};
    mapShapeBetweenRects(shape, &page, &from);
}

namespace {

// The box's outline in its own page space, before the item's transform (a new shape, null
// none).
ShapeHandle outlineInBoxSpace(PictureBoxItem& box) {
    RegionRef region = ItemOutsetRegion(&box, 0, kRegionFlagShape);
    ShapeHandle outline = region.kind == kRegionShape ? regionRefShape(region) : nullptr;
    if (!outline) {
        disposeRegionRef(&region);
        return nullptr;
    }
    ShapeHandle copy = outline;
    const bool copied = HandleDuplicateInto(outline, &copy) == noErr;
    disposeRegionRef(&region);
    if (!copied) return nullptr;
    // A turned or skewed box: back into its own frame, where the picture is placed.
    FixedMatrix m, inverse;
    if (ItemHasTransform(&box)) {
        ItemGetTransform(&box, &m);
        if (invertMatrix(&m, &inverse)) transformShape(copy, &inverse);
    }
    return copy;
}

}  // namespace

OSErr placeRunaroundPath(PictureBoxItem& box, const ContourSpec& setup, ShapeHandle* path, bool keepOnFailedOutset) {
    const bool outsets = setup.type > kContourPictureBounds && firstOffset(setup) != 0;
    if (!*path || (!outsets && !contourInvert(setup))) return noErr;
    contourToPage(box, *path);
    const OSErr e = outsets ? outsetContour(path, setup, keepOnFailedOutset) : OSErr(noErr);
    // An inset can split the contour into pieces smaller than the noise: they go as the
    // noise says, measured in the picture's points as before the outset (nothing left
    // keeps the picture's bounds).
    const bool prunes = outsets && e == noErr && *path;
    if (prunes) {
        contourFromPage(box, *path);
        pruneSmallContours(&box, path, contourNoise(setup), !(setup.pruneFlag & 1));
    }
    if (*path && contourInvert(setup)) {
        if (prunes) contourToPage(box, *path);
        subtractContourFrom(outlineInBoxSpace(box), path);
        if (*path) contourFromPage(box, *path);
    } else if (*path && !prunes) {
        contourFromPage(box, *path);
    }
    return e;
}

ShapeHandle outlineInPicture(PictureBoxItem& box) {
    ShapeHandle copy = outlineInBoxSpace(box);
    if (copy) contourFromPage(box, copy);
    return copy;
}

bool cropShapeToBoxOutline(ShapeHandle contour, PictureBoxItem& box) {
    if (!contour || !*contour) return false;
    ShapeHandle outline = outlineInPicture(box);
    ShapeHandle result = outline ? newEmptyShape() : nullptr;
    bool cut = false;
    if (result && intersectShapes(contour, outline, result)) {
        // The cut goes into the contour's own handle, which its holders keep.
        const int32_t size = HandleSize(result);
        if (HandleSetSizeChecked(contour, size) == noErr) {
            std::memcpy(*contour, *result, size_t(size));
            cut = true;
        }
    }
    HandleDispose(result);
    HandleDispose(outline);
    return cut;
}

bool contourTypeClearsBackground(const ItemObject& item) {
    if (hasLineShape(&item) || isInConstrainedGroup(&item)) return false;
    OverrideColourRecord override;
    if (overrideColourRecordOf(&item, &override)) return false;
    return item.backgroundColour == 0 || item.backgroundShade == 0;
}

uint8_t noColourByteForContourType(const ItemObject& item, uint8_t type, uint8_t clippingType, uint8_t current,
                                   bool giveBack) {
    if (hasLineShape(&item)) return current;
    const bool itemShape = type == kContourItemShape || (type == kContourFromClipping && clippingType == kContourItemShape);
    if (itemShape) return giveBack && item.backgroundColour != kTargetColourNone ? 0 : current;
    return contourTypeClearsBackground(item) ? 1 : current;
}

void setItemNoColourByte(ItemObject* item, uint8_t value) {
    // An edit-locked item keeps the background its user locked: the contour's rebuild
    // follows the runaround it holds without asking a setter that would refuse and report.
    if (!item || item->field18Flag == value) return;
    if (item->editLock.locked() && item->lockBypassCount == 0) return;
    item->setItemField18(&value, nullptr);
}

int16_t rebuildPictureBoxContours(ItemObject* item, ClipSourceState* state, ItemObject* settingsItem,
                                  ItemObject* extra, bool keepOnFailedOutset) {
    PictureBoxItem* box = asPictureBox(item);
    if (!box || !state) return 0;
    int16_t outsetCode = 0;
    hideProgress();
    state->flags = uint16_t(state->flags & ~kClipSourceAnalysed);
    discardRunaroundCaches(box);
    ContourSpec setup = itemRunaroundContour(*box);
    const uint8_t type = setup.type;
    // A runaround other than the box's shape shows the picture without a white background.
    if (type != kContourItemShape && contourTypeClearsBackground(*box)) setItemNoColourByte(box, 1);
    if (type == kContourFromClipping) {
        if (itemAffectsTextWrap(box)) updateItemRunaround(box, nullptr, 0, 0, 0);
        return 0;
    }
    if (type <= kContourItemShape || type == kContourLineShape) return 0;
    setup.flags = uint16_t(setup.flags & ~0x10);
    setItemRunaroundContour(*box, setup);
    buildPictureContour(box, kBuildPrepareOnly, state, settingsItem, extra);
    bool toItemShape = false;
    if (type == kContourAlphaChannel && (state->flags & kClipSourceTiff) && contourSourceIndex(setup) >= activeTiffReaderValue())
        toItemShape = true;  // the channel is gone
    if (type == kContourEmbeddedPath && (state->flags & kClipSourceReadable) && pathRow(setup, *state) < 0)
        toItemShape = true;  // the path is gone
    ShapeHandle contour = toItemShape ? nullptr : buildPictureContour(box, 0, state, settingsItem, extra);
    if (!contour && !toItemShape) showContourError(pictureOperationError());
    if (contour) {
        pruneSmallContours(box, &contour, contourNoise(setup), !(setup.pruneFlag & 1));
        if (type == kContourTracedWithClipping) {
            normaliseShape({&contour, 2, 0, 0});
            // The clipping set-up holds its contour in the box's clipping path, never by the
            // runaround's reference; the path stays in the picture's own coordinates, through
            // whose matrix the box clips its picture.
            ContourSpec clip = setup;
            clip.type = kContourTraced;
            setAuxWord(&clip, 0, 0);
            setAuxWord(&clip, 1, 0);
            ShapeHandle copy = contour;
            duplicateShapeInPlace(&copy);
            if (PictureBoxParts* parts = pictureBoxParts(box)) {
                pictureBlockOfItem(box);
                HandleDisposeClear(&parts->pictureBlock);
                parts->pictureBlock = copy;
            } else {
                HandleDispose(copy);
            }
            setPictureClippingContour(*box, clip);
        }
        outsetCode = placeRunaroundPath(*box, setup, &contour, keepOnFailedOutset);
        if (!keepOnFailedOutset) showContourError(outsetCode);
        if (contour) contourToPage(*box, contour);
    }
    if (contour) {
        storeRunaroundContour(*box, setup, contour);
    } else {
        // No contour: the box keeps text off its own outline.
        setup.type = kContourItemShape;
        if (toItemShape) setup.flags = 0;
        storeRunaroundContour(*box, setup, nullptr);
    }
    resetClipPathState(true, state);
    closeItemTiffPicture();
    if (itemAffectsTextWrap(box)) {
        updateItemRunaround(box, nullptr, 1, 0, 0);
        markItemDocumentChanged(box);
    }
    if (contour) notifyItemListeners(2, box, nullptr, nullptr);
    return outsetCode;
}

namespace {

constexpr int32_t kMostClippingPointsKept = 200;
constexpr Fixed kTracedShapeTolerance = 0x8000;

int64_t totalPointCount(ShapeHandle s) {
    int64_t n = 0;
    for (int c = 0; c < contourCount(s); ++c)
        if (const ShapeContour* contour = shapeContour(s, c)) n += contourPointCount(contour);
    return n;
}

}  // namespace

void simplifyPath(ShapeHandle* ref, Fixed tolerance) {
    smoothTracedShape(ref, tolerance > 0 ? tolerance : kTracedShapeTolerance);
}

ShapeHandle runaroundPathFromPicture(ItemObject* item) {
    PictureBoxItem* box = asPictureBox(item);
    if (!box || !box->content() || !box->content()->hasPicture()) return nullptr;
    const ContourSpec setup = itemRunaroundContour(*box);
    ClipSourceState& state = clipSourceState();
    ShapeHandle contour = buildPictureContour(box, 0, &state, nullptr, nullptr);
    if (contour) {
        // Placed where the picture is drawn first, so that the outset is in the page's
        // points whatever the picture's scale, and an inverted path keeps text off the
        // rest of the box.
        pruneSmallContours(box, &contour, contourNoise(setup), !(setup.pruneFlag & 1));
        placeRunaroundPath(*box, setup, &contour, true);
        contourToPage(*box, contour);
    }
    resetClipPathState(true, &state);
    closeItemTiffPicture();
    return contour;
}

ShapeHandle runaroundPathFromClipping(ItemObject* item, const ItemObject* context) {
    PictureBoxItem* box = asPictureBox(item);
    ShapeHandle clip = box ? pictureBlockOfItem(box) : nullptr;
    if (!clip || !hasContours(clip)) return nullptr;
    ShapeHandle copy = clip;
    duplicateShapeInPlace(&copy);
    if (!copy) return nullptr;
    const bool marked = geometryContext().formatLevel() > 10 && ((*copy)[0] & 0x04);
    if (totalPointCount(copy) > kMostClippingPointsKept || marked)
        simplifyPath(&copy, contourSmoothness(itemRunaroundContour(context ? *context : *box)));
    // An outset that leaves nothing keeps the path as it was.
    if (copy) outsetContour(&copy, itemRunaroundContour(*box), true);
    if (copy) contourToPage(*box, copy);
    return copy;
}

void invertPictureBoxClipping(ItemObject* item) {
    PictureBoxItem* box = asPictureBox(item);
    PictureBoxParts* parts = box ? pictureBoxParts(box) : nullptr;
    if (!parts) return;
    ShapeHandle path = pictureBlockOfItem(box);
    if (!path || !hasContours(path)) return;
    ShapeHandle copy = path;
    if (HandleDuplicateInto(path, &copy) != noErr) return;
    invertContour(box, &copy, true);
    HandleDisposeClear(&parts->pictureBlock);
    parts->pictureBlock = copy;
    notifyItemListeners(2, box, nullptr, nullptr);
}

int16_t rebuildPictureBoxClipping(ItemObject* item, ClipSourceState* state) {
    PictureBoxItem* box = asPictureBox(item);
    PictureBoxParts* parts = box ? pictureBoxParts(box) : nullptr;
    if (!parts || !state) return 0;
    int16_t outsetCode = 0;
    const ContourSpec setup = pictureClippingContour(*box);
    ShapeHandle contour = nullptr;
    if (setup.type > kContourItemShape && setup.type != kContourFromClipping) {
        contour = buildPictureContour(box, kBuildClipping, state, nullptr, nullptr);
        if (!contour) showContourError(pictureOperationError());
    }
    if (contour) {
        pruneSmallContours(box, &contour, contourNoise(setup), !(setup.pruneFlag & 1));
        if (setup.type > kContourPictureBounds) outsetCode = outsetContour(&contour, setup, true);
        // What the outset made smaller than the noise goes too.
        if (contour && outsetCode == noErr && setup.type > kContourPictureBounds && firstOffset(setup) != 0)
            pruneSmallContours(box, &contour, contourNoise(setup), !(setup.pruneFlag & 1));
        if (contour && contourInvert(setup)) invertContour(box, &contour, true);
        if (contour) normaliseShape({&contour, 2, 0, 0});
    }
    // The clipping path stays in the picture's own coordinates, through whose matrix the
    // box clips its picture.
    pictureBlockOfItem(box);
    HandleDisposeClear(&parts->pictureBlock);
    parts->pictureBlock = contour;
    resetClipPathState(true, state);
    closeItemTiffPicture();
    notifyItemListeners(2, box, nullptr, nullptr);
    return outsetCode;
}

uint32_t pictureContourBuildCount() { return gContourBuilds; }

void storePictureBoxContour(ItemObject* item, const ContourSpec& setup, ShapeHandle contour, bool clipping) {
    PictureBoxItem* box = asPictureBox(item);
    if (!box) {
        HandleDispose(contour);
        return;
    }
    if (clipping) {
        PictureBoxParts* parts = pictureBoxParts(box);
        if (contour) normaliseShape({&contour, 2, 0, 0});
        setPictureClippingContour(*box, setup);
        if (parts) {
            pictureBlockOfItem(box);
            HandleDisposeClear(&parts->pictureBlock);
            parts->pictureBlock = contour;
        } else {
            HandleDispose(contour);
        }
        notifyItemListeners(2, box, nullptr, nullptr);
        return;
    }
    ContourSpec runaround = setup;
    if (contour) {
        contourToPage(*box, contour);
    } else if (runaround.type > kContourItemShape && runaround.type != kContourFromClipping) {
        runaround.type = kContourItemShape;  // no contour: the box keeps text off its outline
    }
    storeRunaroundContour(*box, runaround, contour);
    if (contour) notifyItemListeners(2, box, nullptr, nullptr);
}
