// What the Clipping and Runaround tabs of the item dialog share: the state of each tab,
// the mapping between contour types and the rows of the type popup (item 5), the filling
// and enabling of the type popup and of the path or channel popup (item 2), the point
// count of the information line (item 11), the limits of the outset field and the
// question to an add-on module about a contour type of its own. Window thread only; the
// popups and fields are those of the current dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/shape_handle.h"
#include "items/item_accessors.h"
#include "pictures/boxes/picture_type_tests.h"
#include "toolbox/ui/dialog_manager.h"

class ItemObject;
struct ClipSourceState;

// Items of the two tabs.
enum : int16_t {
    kContourPreviewItem = 1,
    kContourSubPaneArea = 3,
    kContourTypePopup = 5,
    kContourDeriveButton = 6,
    kContourCropButton = 7,
    kContourPictureText = 10,
    kContourInfoLine = 11,
    kContourStatusText = 12,
    kContourProgressBar = 13,
    kContourInvertCheck = 14,
    kContourInnerCheck = 15,
    kContourFlag4Check = 16,
};
// Items of the sub-panes: 305 the four offsets, 306 outset, noise, smoothness, threshold.
enum : int16_t {
    kSourceLabel = 1,
    kSourcePopup = 2,
    kOutsetField = 4,
    kNoiseField = 8,
    kSmoothnessField = 10,
    kThresholdField = 12,
};
constexpr int32_t kClippingPaneId = 240, kRunaroundPaneId = 239;
constexpr int32_t kOffsetsSubPaneId = 305, kOutsetSubPaneId = 306;

// Bits of ContourPaneState::controlFlags.
enum : uint16_t {
    kControlFirstOffset = 0x0001,
    kControlOffset2 = 0x0002,
    kControlOffset3 = 0x0004,
    kControlOffset4 = 0x0008,
    kControlInvert = 0x0010,
    kControlSourceLabel = 0x0020,
    kControlSourcePopup = 0x0040,
    kControlInner = 0x0080,
    kControlEdited = 0x0100,
    kControlDerive = 0x0200,
    kControlFlag4 = 0x0400,
    kControlCrop = 0x0800,
    kControlNoise = 0x1000,
    kControlSmoothness = 0x2000,
    kControlThreshold = 0x4000,
    kControlOutsetPane = 0x8000,
};
// Bits of ContourPaneState::stateFlags.
enum : uint8_t {
    kPaneControlsExist = 0x01,
    kPaneBusy = 0x02,
    kPaneFullQuality = 0x04,
    kPaneUncommitted = 0x08,
    kPaneSpecChanged = 0x10,
    kPaneApplied = 0x40,
    kPaneRegenerate = 0x80,
};

// One tab's state: the enabled controls, the tab's state bits, the pending regeneration
// timer (0xFFFF none), the row of the picture's named clipping path (-1 none) and the
// set-up being edited.
struct ContourPaneState {
    uint16_t controlFlags = 0;
    uint8_t stateFlags = 0;
    uint16_t timerId = 0xFFFF;
    int16_t namedPathRow = -1;
    ContourSpec contourSetUp{};
};
ContourPaneState& clippingPaneState();
ContourPaneState& runaroundPaneState();
// 1 while the Clipping tab is the current one, 0 for Runaround.
uint8_t& clippingTabCurrent();
ContourPaneState& paneStateOfCurrentTab();

// The popup row of a contour type on a tab, and back; a picture box is the current item
// when it is of kind 4. Types not in the table give row 0, rows not in it type 9.
int16_t clipTypeMenuIndex(uint8_t type, bool clippingTab);
uint8_t menuIndexToClipType(int16_t row, bool clippingTab);

// The program-wide table of module contour types: a module's contour-type key and the
// index of the module that owns it (0xFFFF none).
struct ModuleClipType {
    uint32_t key;
    uint16_t module;
};
std::vector<ModuleClipType>& moduleClipTypes();
// Asks the owning module (message 530) about a key and copies its four answer bytes
// (preset 1, 0, 0, 0); false, the answers left as they are, when no module owns it.
bool moduleClipTypeInfo(uint32_t key, uint8_t* answer1, uint8_t* answer2, uint8_t* answer3, uint8_t* answer4);
constexpr int16_t kModuleClipTypeMessage = kModuleTypeInfoMessage;

// Sets a dialog item's state unless it is a button.
void setItemStateUnlessKind1(int16_t item, int32_t state);
// Adds a row with the text at the end of the source popup (item 2).
void appendSourcePopupRow(const std::string& text);
// On the Clipping tab: the current item is a picture box with an EPS picture and the
// program's clip source knows a clipping path name.
bool epsHasNamedClippingPath();
// The picture's file exists where its record says.
bool pictureFileReachable(ItemObject* item);
// A picture the tracer can draw: any picture but an EPS file whose preview is empty and a
// Windows metafile.
bool pictureHasTraceablePreview(ItemObject* box);
// The clip source lists embedded paths.
bool hasEmbeddedPathList(const ClipSourceState& state);
// Walks the clip source's path names in order: the 1-based row of the first name that is
// the picture's clipping path (0 none); with addRows each name becomes a row at the end
// of the popup item.
int32_t listEmbeddedPathNames(const ClipSourceState& state, int16_t popupItem, bool addRows);

// Selects, enables and disables the rows of the type popup (item 5 of a dialog tab, item
// 1 of the palette's contour pane) for the tab's type.
void updateClipTypePopup(ContourPaneState& paneState, uint8_t type, ItemObject* item, int16_t popup = kContourTypePopup);
// Fills the path or channel popup of the shown sub-pane for types 3 and 4 (hidden for
// the others) and answers the row it selected.
int16_t fillSourceIndexPopup(ContourPaneState& paneState, uint8_t type);

// Vertices of a shape less one per contour (a Bezier vertex is three points).
int32_t contourPointTotal(ShapeHandle shape);
// The information line: the picture's channel count and path count (item 11).
void showPictureInfo(ItemObject* item, const ClipSourceState& state);
// On the Clipping tab in front: the information line with the contour's point count
// appended (nothing above 32,767 or at 0).
void showContourPointCount(ShapeHandle shape, ContourPaneState& paneState);
// The Clipping or Runaround tab is the pane that the front dialog shows.
bool isClipPaneFront();
void setClipPaneFront(bool front);
// The sub-pane shown in item 3 of the current tab (null none).
void setShownContourSubPane(DialogPane* pane);
DialogPane* shownContourSubPane();
// The limits of the outset field: down to -half the smaller side of the bounds of the
// tab's contour in hand (at most 288 points) when only the first offset is enabled, up to
// 288 points; onSubPane sets them on the sub-pane shown in item 3.
void setOutsetFieldRange(bool onSubPane, ContourPaneState& paneState);
// How far the outset field may go inward for a contour: 288 points, or, when only the
// outset is enabled, half the smaller side of the contour's bounds (at most 288 points).
Fixed outsetInsetLimit(ShapeHandle contour, uint16_t controlFlags);
constexpr Fixed kContourFieldLimit = 288 << 16;

// The texts of the panes, and what joins two parts of the information line.
constexpr const char* kContourSeparator = " / ";
std::string contourInterfaceText(int32_t id);
