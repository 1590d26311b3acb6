// The dashes-and-stripes dialog (236): the dash patterns and stripes of the current
// document, or the stored defaults with no document, in a working list that New, Edit,
// Duplicate and Delete change; Save applies it (the document's list in one undo step, else
// the defaults in the preferences), Cancel throws it away. The editor (237 for a dash
// pattern, 234 for a stripe) edits one record on the ruler. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "geometry/dash_stripe_record.h"
#include "pictures/ui/style_samples.h"
#include "toolbox/ui/dialog_manager.h"

class DashEditList;
class DashStyleList;
class RulerState;

constexpr int16_t kDashStylesDialog = 236;
constexpr int16_t kDashEditorDialog = 237;
constexpr int16_t kStripeEditorDialog = 234;
constexpr int16_t kDashReplacementDialog = 238;

enum : int16_t {
    kDashEditButton = 1, kDashCancelButton = 2, kDashSaveButton = 3, kDashNewButton = 4, kDashDuplicateButton = 5,
    kDashDeleteButton = 6, kDashAppendButton = 7, kDashList = 8, kDashShowLabel = 9, kDashShowPopup = 10,
    kDashDescription = 11,
};
// The Show popup's rows.
enum : int32_t { kShowAllDashes = 0, kShowDashPatterns = 1, kShowStripes = 2, kShowDashesInUse = 3, kShowDashesUnused = 4 };
// The editor's items: the name and the ruler; the replacement dialog's list.
enum : int16_t { kDashEditorName = 4, kDashEditorRuler = 10, kDashReplacementText = 4, kDashReplacementList = 5 };
// The editor's other items: repeat length, Add, preview width and preview, the typed
// position, the unit, stretch to corners, the corner and end styles with their labels.
enum : int16_t {
    kDashEditorRepeat = 8, kDashEditorAdd = 9, kDashEditorWidth = 11, kDashEditorPreview = 12,
    kDashEditorPosition = 18, kDashEditorUnit = 19, kDashEditorStretch = 20, kDashEditorJoinLabel = 21,
    kDashEditorJoin = 22, kDashEditorCapLabel = 23, kDashEditorCap = 24,
};
// The dialog manager's flag of a press on the ruler that removes every marker.
constexpr int32_t kDlgClearAllFlag = 0x20;

// The cell callback of the style lists: the rows' values are indices of the open dialog's
// working list, drawn as dash rows with their names.
int32_t dashListCellCallback(ListCellRequest* request);

// What Append asks for: the dash list of the document whose styles are merged in, null when
// the user cancels. The program installs the chooser; with none Append adds nothing.
using DashAppendSource = std::function<const DashStyleList*()>;
void setDashAppendSource(DashAppendSource source);

// The program-wide hidden mode that Save sets from the saved styles' names: a style named
// with the first of the two fixed names turns it on with variant 0, one named with the
// second with variant 1 (the first name wins when both are there); with neither it is off.
// Every top-level window is drawn again when a Save changes it. It lives for the run.
struct DashHiddenMode {
    bool on = false;
    int8_t variant = 0;
    bool operator==(const DashHiddenMode&) const = default;
};
extern const char* const kDashHiddenNames[2];
DashHiddenMode dashHiddenMode();

// Runs the dialog modally (command 224): the item that ended it.
int16_t runDashStylesDialog();
// The open dialog's working list and the open editor's ruler (null when none is open).
DashEditList* openDashEditList();
RulerState* openDashRuler();

// The ruler drawn into the device context at the ruler's rectangle, through a memory
// bitmap: the scale with its labels, the band of dashes and gaps, the markers (the band
// erased while the repeat length typed is invalid).
void drawDashRuler(HDC dc, const RulerState& ruler, bool invalid);

// The editor run modally on the record (its name the style's): true with OK, the record
// then the confirmed one. formerName is the style's name before the edit.
bool runDashStyleEditor(DashStripeRecord& record, const std::string& formerName, const DashEditList& list);

class ItemObject;
// A dash or stripe frame style that is oldId becomes newId on the item (redrawn); the
// setter's result, 0 for an item left as it was.
int32_t replaceItemFrameStyle(ItemObject* item, int32_t oldId, int32_t newId);
// An item whose dash or stripe frame style is the id is told of the style's change and
// drawn again (a line's geometry and runaround made again when geometryChanged); 0, so
// that an item walk goes on.
int32_t restyleItemsOfDash(ItemObject* item, int32_t id, bool geometryChanged);
// The same on the default items (the groups left out).
void replaceFrameStyleOnDefaultItems(int32_t oldId, int32_t newId);
