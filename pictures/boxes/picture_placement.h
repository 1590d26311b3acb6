// Where a picture lies in its box and how it is moved, fitted and scaled there: the range
// its offsets may take, the programmatic move of the arrow keys and the measurements pane,
// centring, fitting (freely, keeping proportions, the box to the picture) and the 5 % scale
// steps. Each change is one undo group on the box (kind 8), which snapshots the box with
// its content, so undo and redo put the picture's settings back whole. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class PictureBoxItem;
class PictureContent;
struct RegionRef;

// Set while the content tool drags a picture; the drawing then uses the cached preview.
// contentDragBilevel: the dragged picture is a bilevel one drawn with the "or" mode.
extern uint8_t contentDragActive;
extern uint8_t contentDragBilevel;

// The content of a picture box that holds a picture, else null.
PictureContent* placedPictureOf(ItemObject* item);
// Whether the box's content refuses changes (its listener registry, or one above it, is
// locked).
bool pictureContentLocked(const PictureBoxItem& box);

// The range of the picture's offsets that keeps it reachable: across from -(picture width
// + 1 point) to box width + 1 point, down likewise, in the box's own frame. A turned,
// skewed or flipped picture widens each limit by how far it reaches, as drawn, beyond its
// upright form on that side; with rotatedForm each limit moves by that reach, inwards too.
void pictureOffsetLimits(PictureBoxItem& box, bool rotatedForm, Fixed* minAcross, Fixed* maxAcross, Fixed* minDown,
                         Fixed* maxDown);
// The content's offsets (each output only when given).
void pictureOffsetsOfItem(ItemObject* item, Fixed* across, Fixed* down);
// True when the picture fills the box exactly: no angle or skew, offsets within 1/512 point
// of 0, and the picture at its scales as large as the box within a point.
bool isPictureFittedToBox(PictureBoxItem& box);

// Undo detail of the arrow-key move and of the scale keys.
constexpr int16_t kPictureNudgeDetail = 0x4008;
constexpr int16_t kPictureScaleDetail = 0x4004;

// Puts the picture at the offsets, each held to the range: true when either changed. The
// content's boxes hear of the change; no undo is opened and the document is not marked
// changed here: the caller does that once the move is final.
bool setPictureOffsets(PictureBoxItem& box, Fixed across, Fixed down);
// After a change of the picture's place or scale: a runaround made from the picture is
// made again and the box redrawn, the text about it flowing anew over the area given (the
// one it covered before, or none) and the one it covers now; the document's listeners
// hear that it changed unless the caller tells them itself. Nothing when quiet.
void afterPictureChange(PictureBoxItem& box, bool quiet, const RegionRef* before = nullptr, bool tellListeners = true);
// Whether the box's runaround is made from its picture, so that it follows the picture as
// it moves or scales, and the box pushes text away.
bool pictureRunaroundFollowsPicture(PictureBoxItem& box);
// The area the text flows around before a picture moves, for afterPictureChange: none when
// the box leaves the text alone or its runaround is the box's own shape. The caller owns it.
RegionRef pictureWrapAreaBefore(PictureBoxItem& box);
// Moves the view's current box's picture by the distances, held to the range, as one undo
// group: 0, 13 when the content is locked, 4 when the current item is no picture box with
// a picture. A move the range cuts to nothing records and redraws nothing.
int32_t movePictureBy(LayoutView* view, Fixed dx, Fixed dy);

// The placement values that the palette's picture pane types: the shown scales (the
// stored scale times the size factor), the offsets, the angle and the skew.
enum class PicturePlacementField : uint8_t { scaleAcross, scaleDown, offsetAcross, offsetDown, angle, skew };
// The value of a field as the pane shows it; kNoPlacementValue for a box without a picture.
constexpr Fixed kNoPlacementValue = static_cast<Fixed>(0x80000000);
Fixed picturePlacementValue(ItemObject* box, PicturePlacementField field);
// Sets one placement value as one undo group on the box (kind 8, which snapshots the box
// with its content): a shown scale is divided by the size factor and the offsets follow
// so that the picture's origin keeps its place on the page; an angle is brought within
// one turn either way, keeping its sign; offsets are held to the picture's range. 0 (also
// when nothing changed), 4 when the box shows no picture, 13 when its content is locked.
int32_t setPicturePlacementValue(ItemObject* box, PicturePlacementField field, Fixed value);
// The angle as stored: the remainder of a whole turn, with the typed value's sign.
Fixed pictureAngleWithinTurn(Fixed angle);
// Moves the box's picture by the distances, as movePictureBy does for a view's current box.
int32_t movePictureOfBoxBy(ItemObject* box, Fixed dx, Fixed dy);

// A picture's place in its box as a change of the box's size begins, so that the picture
// can be scaled with the box (a resize with Control held).
struct PicturePlacementAtStart {
    bool held = false;  // the item is a picture box with a picture
    FixedRect bounds{};  // the box's own bounds (before its turn)
    Fixed scaleAcross = 0, scaleDown = 0, offsetAcross = 0, offsetDown = 0;
};
PicturePlacementAtStart picturePlacementAtStart(ItemObject* item);
// The picture placed for the box's present size: withBox, the start's scales and offsets
// times the ratio of the box's present size to its size at the start on each axis (the
// scales held to 10 % to 1000 %), so that the picture keeps its share of the box; else
// the start's own placement. The content changes only where it differs, and never when
// it is locked; true when it did.
bool placePictureForBoxSize(ItemObject* item, const PicturePlacementAtStart& start, bool withBox);

// Selects a mask of the picture's file (0 none) as one undo group on the box; the mask
// step follows (the grey-image step for the mask recorded as the origin, else the mask
// step). 0 (also unchanged), 4 without a picture, 13 when the content is locked.
int32_t setPictureMaskIndex(ItemObject* box, int32_t index);

// Fit flags.
enum : int16_t {
    kFitCentre = 0x01,        // centre the picture, keeping its scales
    kFitProportional = 0x02,  // both scales equal
    kFitQuiet = 0x04,         // no runaround update, no interface refresh
    kFitEnlarged = 0x08,      // fit into the box grown by 1 point, scales not limited
    kFitBoxToPicture = 0x10,  // the box takes the picture's size
    kFitNoChangeBracket = 0x20,
};
// The message shown when fitting the box to a skewed picture would skew the box beyond 75°.
constexpr int32_t kSkewTooLargeMessage = 253;
// The shown scales' limits of a fit and of the scale keys: 10 % to 1000 %.
constexpr Fixed kMinPictureScale = 6553, kMaxPictureScale = 0xA0000;

// The picture commands: 0, 4 (not a picture box), 12 (refused), 13 (locked); the answer is
// also left in the error pair. Each change is one undo group.
int32_t fitPictureAndBox(ItemObject* box, int16_t flags, bool notify);
int32_t fitPictureWithOptions(ItemObject* box, bool centre, bool proportional, bool quiet, bool enlarge);
// The add-on entry: clears the error pair; 4 (reported) for a null box or one that is no
// picture box.
int32_t apiFitPicture(ItemObject* box, int16_t flags, bool notify);
// Fits the current item's picture: centred, or fitted keeping proportions or not.
int32_t fitCurrentPicture(bool centre, bool proportional);
// A fit of the box to its picture that the box's limits refuse answers this (reported).
constexpr int32_t kFitRefused = 12;
// The limits a fit of the box keeps: those of a resize.
constexpr int32_t kTrackResizeMode = 1;
// The picture's shown scale across in whole percent, rounded.
int32_t shownPictureScalePercent(const PictureBoxItem& box);
// The scale keys: enlarge to the next multiple of 5 percent above the shown scale across
// (at most 1000), or reduce to the one below (at least 10), the scale down following
// (equal when the picture was proportional, else in proportion), the offsets scaled with
// them; one undo group. 0 (also when nothing changed), 4 or 13.
int32_t stepPictureScale(ItemObject* box, bool enlarge);
