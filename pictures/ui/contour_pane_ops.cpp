/*
 * Turns a tab's contour type and the state of its item into what the dialog shows: which rows can
 * be chosen, which one is selected, how far the outset may go and what the information line says.
 * Two tables convert between types and popup rows, and their column depends on the tab and on the
 * current item. The facts about a picture come from its file record, from an add-on module's
 * answer and from the program-wide clip source, which has to describe the same item before the
 * popups are filled. The tab states are single shared objects that are recognised by address.
 */
#include "pictures/ui/contour_pane_ops.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "geometry/shape_bounds.h"
#include "items/current_item.h"
#include "items/item_geometry.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/clip_source_state.h"
#include "pictures/embedded_paths.h"
#include "pictures/picture_contours.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/ui/contour_regeneration.h"
#include "resources/resource_list.h"
#include "toolbox/fixed_math.h"
#include "toolbox/ui/dialog_item_kind.h"

namespace {

constexpr uint8_t kPictureBoxKind = 4;

// Rows of each table: clipping tab, runaround tab of a picture box, of another item.
constexpr int16_t kTypeRows[10][3] = {
    {0, 0, 0}, {0, 1, 1}, {4, 7, 6}, {1, 3, 3}, {2, 4, 4},
    {3, 5, 5}, {0, 2, 2}, {0, 6, 6}, {0, 2, 2}, {5, 8, 2},
};
// The way back from kTypeRows, so the two tables have to change together. Types that share a row
// come back as one: on the Clipping tab types 0 and 1 both stand on row 0, which reads as 1, and
// for a picture box's runaround types 6 and 8 both stand on row 2, which reads as 8. A 9 fills the
// places that have no type of their own.
constexpr uint8_t kRowTypes[8][3] = {
    {1, 0, 0}, {3, 1, 1}, {4, 8, 6}, {5, 3, 9}, {2, 4, 9}, {9, 5, 9}, {9, 7, 9}, {9, 2, 9},
};

// Looks at the current item, not at one passed in, so a row number holds only while the current
// item keeps its kind.
bool currentIsPictureBox() {
    const ItemObject* item = currentItem();
    return item && item->kind == kPictureBoxKind;
}
// Only the low byte counts: 0x0103 is a line shape, 0x0100 is not.
bool hasLineShape(const ItemObject* item) {
    if (!item) return false;
    const uint16_t code = item->shapeCode & 0xFF;
    return code >= 1 && code <= 4;
}
int column(bool clippingTab) { return clippingTab ? 0 : currentIsPictureBox() ? 1 : 2; }

bool clipPaneFront = false;

// The row of a contour type on a tab's popup, enabled or not.
void setTypeRowEnabled(int16_t popup, uint8_t type, bool clippingTab, bool on) {
    // A type without a row on the tab maps to row 0, so a call for one would switch the popup's
    // first row. Callers therefore test the tab before they name a runaround-only type.
    DlgListSetRowEnabled(popup, clipTypeMenuIndex(type, clippingTab), on);
}

// Four names give 3 channels. The test for more than one name also keeps an empty list from giving
// -1.
int32_t tiffChannelCount(ItemObject* box) {
    PictureContent* content = pictureContentOf(box);
    const PictureFileRecord* record = content ? content->fileRecord() : nullptr;
    // Entry 0 of the names is the default entry; the channels follow it.
    return record && record->channelNames.size() > 1 ? int32_t(record->channelNames.size()) - 1 : 0;
}

bool pictureHasNoData(ItemObject* box) {
    const PictureContent* content = pictureContentOf(box);
    return !content || !content->hasPicture();
}


bool clippingHandEdited(ItemObject* box) {
    return isPictureBoxWithPicture(box) && (pictureClippingContour(*box).flags & kContourHandEdited);
}
// The flag counts only while the item has auxiliary data; without it the runaround is taken as not
// edited by hand.
bool runaroundHandEdited(ItemObject* item) {
    return itemAuxDataPointer(item) != 0 && (itemRunaroundContour(*item).flags & kContourHandEdited);
}

std::string fixedNumberText(int32_t value) { return std::to_string(value); }

// The contour a set-up names, or null.
ShapeHandle contourOfSpec(const ContourSpec& contourSetUp) {
    // The set-up holds a bare reference, so the handle is checked before use and a reference that
    // is no longer valid counts as no contour.
    const ShapeHandle h = Handle::fromRef(contourSetUp.auxData[0]);
    return h && HandleIsValid(h) ? h : ShapeHandle();
}

// A readable TIFF source that is not an EPS file's preview.
bool fileTypeIsTiffSource(ItemObject* item, const ClipSourceState& state) {
    return item && !isEpsPicture(item) && (state.flags & kClipSourceTiff) && (state.flags & kClipSourceReadable);
}

// Borrowed, never disposed here. It is handed to DlgPaneScope later, so it has to be set back to
// null when the pane goes away.
DialogPane* shownSubPane = nullptr;

}  // namespace

// A picture the tracer can draw: any picture but an EPS file whose preview is empty and a
// Windows metafile.
bool pictureHasTraceablePreview(ItemObject* box) {
    // For an EPS picture the answer comes from the clip source and not from the box, so the clip
    // source must already describe this box's picture.
    if (pictureHasNoData(box) || pictureFileTypeOfItem(box) == kMetafileFileType) return false;
    return !isEpsPicture(box) || (clipSourceState().flags & kClipSourceEpsPreview);
}

// One object for the whole run. setOutsetFieldRange tells the tabs apart by this address, so a
// copy of the clipping state would be treated as the runaround's.
ContourPaneState& clippingPaneState() {
    static ContourPaneState state;
    return state;
}
ContourPaneState& runaroundPaneState() {
    static ContourPaneState state;
    return state;
}
uint8_t& clippingTabCurrent() {
    static uint8_t current = 0;
    return current;
}
ContourPaneState& paneStateOfCurrentTab() {
    return clippingTabCurrent() ? clippingPaneState() : runaroundPaneState();
}

int16_t clipTypeMenuIndex(uint8_t type, bool clippingTab) {
    if (type > 9) return 0;
    // An item with a line shape has the line's own type on row 2, which moves the module type to
    // row 3. menuIndexToClipType makes the same distinction on the way back.
    if (type == kContourModule && !clippingTab && hasLineShape(currentItem())) return 3;
    return kTypeRows[type][column(clippingTab)];
}

uint8_t menuIndexToClipType(int16_t row, bool clippingTab) {
    if (row < 0 || row > 7) return kContourModule;
    const int c = column(clippingTab);
    // Row 2 of an item that is no picture box has two meanings, so the item's shape decides here
    // and the table's entry for that place is not reached.
    if (c == 2 && row == 2) return hasLineShape(currentItem()) ? kContourLineShape : kContourModule;
    return kRowTypes[row][c];
}

std::vector<ModuleClipType>& moduleClipTypes() {
    static std::vector<ModuleClipType> table;
    return table;
}

bool moduleClipTypeInfo(uint32_t key, uint8_t* answer1, uint8_t* answer2, uint8_t* answer3, uint8_t* answer4) {
    const auto& table = moduleClipTypes();
    // The first entry with the key decides: if it names no module, later entries with the same key
    // are not tried.
    const auto it = std::find_if(table.begin(), table.end(), [&](const ModuleClipType& e) { return e.key == key; });
    if (it == table.end() || it->module == 0xFFFF) return false;
    askModuleTypeInfo(int16_t(it->module), key, answer1, answer2, answer3, answer4);
    return true;
}

void setItemStateUnlessKind1(int16_t item, int32_t state) {
    if (DlgGetItemKind(item) != DlgItemKind::button) DlgSetItemState(item, state);
}

void appendSourcePopupRow(const std::string& text) {
    int32_t row = 0;
    if (DlgListAddRow(kSourcePopup, kDlgRowEnd, &row)) DlgListSetRowText(kSourcePopup, row, text);
}

// Both popups lock on this answer: the type popup is disabled or cut down to the path's row and
// the hand-edited row, and the source popup is disabled. On the Runaround tab it is false for
// every item.
bool epsHasNamedClippingPath() {
    ItemObject* item = currentItem();
    return clippingTabCurrent() && item && item->kind == kPictureBoxKind && isEpsPicture(item) &&
           clippingPathName(clipSourceState()) != nullptr;
}

bool pictureFileReachable(ItemObject* item) {
    PictureContent* content = item ? pictureContentOf(item) : nullptr;
    const PictureFileRecord* record = content ? content->fileRecord() : nullptr;
    if (!record || !record->path[0]) return false;
    std::error_code error;
    // The overload with an error code answers false for a missing or unreadable path where the
    // other one would throw. A folder does not count as a file.
    return std::filesystem::is_regular_file(record->path, error);
}

bool hasEmbeddedPathList(const ClipSourceState& state) { return state.pathList != nullptr && state.pathCount > 0; }

int32_t listEmbeddedPathNames(const ClipSourceState& state, int16_t popupItem, bool addRows) {
    const char* clipping = clippingPathName(state);
    int32_t answer = 0;
    for (int32_t i = 0; i < state.pathCount; ++i) {
        const char* name = embeddedPathName(state, i);
        if (!name) break;
        // Case is ignored and the first match stays: for the names A, Logo, logo and the clipping
        // path LOGO the answer is 2. The loop goes on after a match because the remaining names
        // may still have to become rows.
        if (!answer && clipping && strcasecmp(name, clipping) == 0) answer = i + 1;
        if (addRows) {
            int32_t row = 0;
            if (DlgListAddRow(popupItem, kDlgRowEnd, &row)) DlgListSetRowText(popupItem, row, name);
        }
    }
    return answer;
}

// Works in stages whose order matters: first the cases that settle the whole popup and return,
// then the selected row, then which rows the picture allows, and last the lock for an EPS file's
// named path, which overrides the rows enabled before it. The last row stands for a hand-edited
// contour; it is normally selected while disabled, so that it shows but cannot be picked.
void updateClipTypePopup(ContourPaneState&, uint8_t type, ItemObject* item, int16_t popup) {
    const bool clipping = clippingTabCurrent() != 0;
    const int32_t n = DlgListRowCount(popup);
    // Row 0 on the Clipping tab and row 1 on the Runaround tab, where row 0 is no runaround. The
    // loop for items that record no undo starts after it, so these first rows stay as they are.
    const int16_t r1 = clipTypeMenuIndex(kContourItemShape, clipping);
    if (!item || item->kind != kPictureBoxKind) {
        if (runaroundHandEdited(item) && n > 0) {
            DlgListSetRowEnabled(popup, n - 1, false);
            DlgListSelectRow(popup, n - 1);
        } else {
            DlgListSelectRow(popup, clipTypeMenuIndex(type, clipping));
        }
        return;
    }
    if (clipping && itemRunaroundContour(*item).type == kContourTracedWithClipping) {
        // The runaround makes the clipping path.
        DlgListSetRowText(popup, r1, contourInterfaceText(433));
        DlgListSelectRow(popup, r1);
        DlgListSetRowEnabled(popup, r1, false);
        DlgSetItemState(popup, kItemDisabled);
        return;
    }
    if (clipping) {
        // Takes back what the branch above leaves behind when the runaround stops making the
        // clipping path; the popup keeps its text and state between calls.
        DlgSetItemState(popup, kItemEnabled);
        DlgListSetRowText(popup, r1, contourInterfaceText(437));
        DlgListSetRowEnabled(popup, r1, true);
    }
    const bool edited = clipping ? clippingHandEdited(item) : runaroundHandEdited(item);
    if (edited && n > 0) {
        DlgListSetRowEnabled(popup, n - 1, false);
        DlgListSelectRow(popup, n - 1);
    } else {
        if (type == kContourModule) setTypeRowEnabled(popup, type, clipping, true);
        DlgListSelectRow(popup, clipTypeMenuIndex(type, clipping));
    }
    const ClipSourceState& source = clipSourceState();
    const bool paths = hasEmbeddedPathList(source);
    if (item->firstFlags & kItemRecordsNoUndo) {
        // An item outside the document's own changes takes no contour of its picture; the
        // runaround may still follow its clipping path.
        for (int32_t row = r1 + 1; row < n; ++row) DlgListSetRowEnabled(popup, row, false);
        if (!clipping) setTypeRowEnabled(popup, kContourFromClipping, clipping, true);
    } else if (pictureHasNoData(item)) {
        for (uint8_t t : {kContourPictureBounds, kContourEmbeddedPath, kContourAlphaChannel, kContourTraced})
            setTypeRowEnabled(popup, t, clipping, false);
        if (!clipping) {
            setTypeRowEnabled(popup, kContourFromClipping, clipping, false);
            setTypeRowEnabled(popup, kContourTracedWithClipping, clipping, false);
        }
    } else {
        // A TIFF no module owns offers its channels (the default answer).
        uint8_t first = 1;
        const uint32_t fileType = pictureFileTypeOfItem(item);
        moduleClipTypeInfo(fileType, &first, nullptr, nullptr, nullptr);
        // The channel names come from the record, which can still hold them when the file is gone,
        // so the file itself is looked for too. That test stands last, and the disk is touched
        // only when the others pass.
        const bool alpha =
            fileType == kTiffFileType && tiffChannelCount(item) > 0 && first != 0 && pictureFileReachable(item);
        setTypeRowEnabled(popup, kContourAlphaChannel, clipping, alpha);
        setTypeRowEnabled(popup, kContourTraced, clipping, clipping ? pictureHasTraceablePreview(item) : true);
        setTypeRowEnabled(popup, kContourEmbeddedPath, clipping, paths);
    }
    if (type == kContourEmbeddedPath && paths && epsHasNamedClippingPath()) {
        // With a hand-edited path the popup stays usable, but only the edited row and the embedded
        // path's row can be chosen, which leaves a way back to the file's own path. Otherwise the
        // whole popup is disabled.
        for (int32_t row = 0; row < n - 1; ++row) DlgListSetRowEnabled(popup, row, false);
        if (clippingHandEdited(item)) {
            DlgListSetRowEnabled(popup, n - 1, true);
            setTypeRowEnabled(popup, kContourEmbeddedPath, clipping, true);
            return;
        }
        DlgSetItemState(popup, kItemDisabled);
    }
}

// The answer is a row counted from 0. Only a named clipping path can make it other than 0; for
// alpha channels the first row is selected, whatever channel the set-up names.
int16_t fillSourceIndexPopup(ContourPaneState& paneState, uint8_t type) {
    if (type != kContourEmbeddedPath && type != kContourAlphaChannel) {
        DlgShowItem(kSourcePopup, false);
        DlgShowItem(kSourceLabel, false);
        return 0;
    }
    DlgShowItem(kSourceLabel, true);
    DlgShowItem(kSourcePopup, true);
    DlgListClear(kSourcePopup);
    int16_t result = 0;
    ItemObject* item = currentItem();
    if (type == kContourAlphaChannel && item) {
        PictureContent* content = pictureContentOf(item);
        const PictureFileRecord* record = content ? content->fileRecord() : nullptr;
        const int32_t channels = item->kind == kPictureBoxKind ? tiffChannelCount(item) : 0;
        // Channel i lands on row i - 1, since the default entry gets no row. A channel without a
        // name shows the text for alpha and its number, such as "Alpha 2".
        for (int32_t i = 1; record && i <= channels; ++i) {
            std::string name;
            record->channelNameAt(i, name);
            appendSourcePopupRow(name.empty() ? contourInterfaceText(453) + " " + std::to_string(i) : name);
        }
    }
    const ClipSourceState& source = clipSourceState();
    if (type == kContourEmbeddedPath && hasEmbeddedPathList(source)) {
        const int32_t named = listEmbeddedPathNames(source, kSourcePopup, true);
        if (named > 0) {
            // From a 1-based answer to a 0-based row: the third name gives row 2.
            paneState.namedPathRow = int16_t(named - 1);
            result = int16_t(named - 1);
        }
    }
    // The popup is never left empty: with nothing to offer it shows one row for none and is
    // disabled.
    if (DlgListRowCount(kSourcePopup) == 0) {
        appendSourcePopupRow(contourInterfaceText(181));
        DlgListSelectRow(kSourcePopup, 0);
        DlgSetItemState(kSourcePopup, kItemDisabled);
        return 0;
    }
    DlgListSelectRow(kSourcePopup, result);
    // Enabling is needed as well as disabling, because an earlier call with no sources may have
    // left the popup disabled.
    DlgSetItemState(kSourcePopup, epsHasNamedClippingPath() ? kItemDisabled : kItemEnabled);
    return result;
}

// Contours with 5, 1 and 0 vertices give 4 + 0 + 0 = 4: the floor at 0 keeps an empty contour from
// taking one off the others. The sum runs in 64 bits and is capped on return.
int32_t contourPointTotal(ShapeHandle shape) {
    int64_t total = 0;
    for (int c = 0; c < contourCount(shape); ++c) {
        const ShapeContour* contour = shapeContour(shape, c);
        if (contour) total += std::max(0, contourVertexCount(contour) - 1);
    }
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

void showPictureInfo(ItemObject* item, const ClipSourceState& state) {
    const bool empty = !item || item->kind != kPictureBoxKind || pictureHasNoData(item);
    int32_t channels = 0;
    if (!empty && fileTypeIsTiffSource(item, state)) {
        // A type no module owns keeps the default answer: its channels count.
        uint8_t first = 1;
        moduleClipTypeInfo(pictureFileTypeOfItem(item), &first, nullptr, nullptr, nullptr);
        if (first) channels = tiffChannelCount(item);
    }
    const int32_t paths = empty ? 0 : state.pathCount;
    // Three channels and two paths show as "3 / 2"; a box without a picture shows "0 / 0".
    DlgSetItemText(kContourInfoLine,
                   fixedNumberText(channels) + std::string(kContourSeparator) + fixedNumberText(paths));
}

void setClipPaneFront(bool front) { clipPaneFront = front; }
bool isClipPaneFront() { return clipPaneFront; }

void showContourPointCount(ShapeHandle shape, ContourPaneState&) {
    if (!clippingTabCurrent() || !isClipPaneFront()) return;
    const int32_t total = contourPointTotal(shape);
    const std::string number = total > 32767 || total == 0 ? std::string() : fixedNumberText(total);
    // Rewrites the line before the count is appended to it; without this each call would add
    // another count to the last text. With 140 points "3 / 2" becomes "3 / 2 / 140".
    showPictureInfo(currentItem(), clipSourceState());
    DlgSetItemText(kContourInfoLine,
                   DlgGetItemText(kContourInfoLine) + std::string(kContourSeparator) + number);
}

// Bounds of 100 by 40 points allow 20 points inward; 700 by 600 would allow 300 and is held to
// 288. The sides are subtracted in 64 bits because the difference of two Fixed values can overflow
// 32. A shape without contours keeps the full 288.
Fixed outsetInsetLimit(ShapeHandle contour, uint16_t controlFlags) {
    Fixed limit = kContourFieldLimit;
    if ((controlFlags & kControlFirstOffset) && !(controlFlags & kControlOffset2)) {
        if (contourCount(contour) > 0) {
            FixedRect bounds{};
            shapeBounds(contour, &bounds);
            const int64_t side =
                std::min<int64_t>(int64_t(bounds.bottom) - bounds.top, int64_t(bounds.right) - bounds.left);
            limit = Fixed(std::clamp<int64_t>(side / 2, 0, kContourFieldLimit));
        }
    }
    return limit;
}

void setOutsetFieldRange(bool onSubPane, ContourPaneState& paneState) {
    // The contour the outset moves is the tab's in hand (the clipping path lives beside the
    // set-up, not in it); the set-up's own before the tab has one.
    ShapeHandle contour = workingContour(&paneState == &clippingPaneState());
    if (!contour) contour = contourOfSpec(paneState.contourSetUp);
    const Fixed limit = outsetInsetLimit(contour, paneState.controlFlags);
    // Has to live until the range is set, since the item number is meant for the sub-pane while
    // the scope stands.
    DlgPaneScope scope(onSubPane ? shownSubPane : nullptr);
    // Only the inward end follows the contour: for the 100 by 40 example the field takes -20 to
    // 288 points.
    DlgSetItemFixedRange(kOutsetField, -limit, kContourFieldLimit);
}

void setShownContourSubPane(DialogPane* pane) { shownSubPane = pane; }
DialogPane* shownContourSubPane() { return shownSubPane; }

std::string contourInterfaceText(int32_t id) {
    std::string text = interfaceString(id);
    if (!text.empty()) return text;
    switch (id) {
        case 181: return "None";
        case 206: return "Outset:";
        case 430: return "Unknown Module Type";
        case 433: return "Made by Runaround";
        case 437: return "Item";
        case 439: return "User-Edited Path";
        case 441: return "Left:";
        case 442: return "Bottom:";
        case 443: return "Right:";
        case 444: return "Outset:";
        case 448: return "Alpha Channel:";
        case 449: return "Path:";
        case 450: return "Line";
        case 452: return "Same As Clipping";
        case 453: return "Alpha";
        default: return std::string();
    }
}
