// The Clipping tab (pane 240, picture boxes) and the Runaround tab (pane 239, every item)
// of the item dialog, with their two sub-panes in item 3: 305 with the four offsets, 306
// with the outset, noise, smoothness and threshold and the path or channel popup. A tab
// edits its ContourPaneState's set-up; OK writes it into the item, rebuilds the item's
// contour and recomposes the text that runs around it; Cancel leaves the item as it was.
// Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pictures/contour_item_regeneration.h"
#include "pictures/ui/contour_pane_ops.h"

class ItemObject;

// The hooks raised at a tab's set-up, during which modules add contour types of their own.
constexpr int16_t kClippingTypesHook = 241, kRunaroundTypesHook = 242;
// A module's contour type as the open tab lists it.
struct ModuleContourEntry {
    int32_t key;
    int32_t subPane;  // index of its sub-pane in item 3, plus 1
    int16_t typeNumber;
};
// What the open tab keeps beside its pane state: the module types and its flags (0x2:
// the set-up's type 9 names no registered module type).
// It also names where long work shows its progress: the status-text and progress-bar
// items (a position out of 0x8000) of the tab's pane, or items 1 and 2 of the progress
// dialog while one is open.
class DialogPane;
class DialogRecord;
struct ContourDialogRecord {
    std::vector<ModuleContourEntry> moduleTypes;
    uint32_t flags = 0;
    int16_t statusItem = 12;
    int16_t progressItem = 13;
    DialogPane* pane = nullptr;
    DialogRecord* progressDialog = nullptr;
};
// The progress dialog (255) shown while a tab that is not in front makes its contour at
// OK; its Cancel cancels the work. Null when none is open.
DialogRecord* contourProgressDialog();
ContourDialogRecord& contourDialogRecord();
// The item dialog shows the clipping (true) or the runaround tab.
bool contourTabIsOpen(bool clipping);

// A private copy of what an item keeps of its contours: its runaround set-up and its
// stored clipping set-up, with copies of the paths they own. The item dialog puts it back
// at Cancel after Apply; the palette takes a hand-edited contour back from it.
class ContourSnapshot {
public:
    // Null for a group, or when a copy cannot be made.
    static std::unique_ptr<ContourSnapshot> take(ItemObject* item);
    ~ContourSnapshot();
    ContourSnapshot(const ContourSnapshot&) = delete;
    ContourSnapshot& operator=(const ContourSnapshot&) = delete;
    // Taken of this item (the same object with the same id).
    bool isOf(const ItemObject* item) const;
    // The clipping or runaround set-up as it was.
    ContourSpec contourSetUp(bool clipping) const;
    // A copy of the contour the set-up held, in the picture's points (null none or no
    // memory); the caller owns it.
    ShapeHandle copyOfContour(bool clipping) const;
    // Puts both set-ups and their paths and the no-colour byte back into the item (the
    // paths are moved, so once only) and recomposes the text around it.
    void restoreInto(ItemObject* item);

private:
    ContourSnapshot() = default;
    ItemObject* item_ = nullptr;
    int32_t itemId_ = 0;
    ContourSpec runaround_{};
    uint8_t clipping_[sizeof(ContourSpec)] = {};
    Handle runaroundPath_, clippingPath_;
    bool pathWasOwned_ = false;
    uint8_t noColour_ = 0;  // the item's no-colour byte (field 18)
};

// The inner-contours and invert boxes of a tab or of the palette's contour pane.
enum class ContourCheckBox : uint8_t { inner, invert };
// What a change of one of those boxes makes of the contour in hand (`held`, taken; in the
// picture's points) once `now` holds the new value: a hand-edited contour comes back from
// the snapshot when the snapshot holds that value, else it is pruned (inner contours, by
// the noise) or turned inside out within the picture's bounds; a contour not edited by hand
// is turned inside out when invert goes on, without tracing again. Null, `held` disposed:
// the set-up derives the contour again.
ShapeHandle contourAfterCheckBox(ContourCheckBox check, ItemObject* item, const ContourSpec& now, bool clipping,
                                 ShapeHandle held, const ContourSnapshot* snapshot);

// Takes the item's clipping (picture box) or runaround set-up into the state and sets
// its controlFlags by type; a clipping type 0 reads as 1. The item is left as it is.
void initPaneState(ItemObject* item, ContourPaneState& state, bool clipping);
// Sets controlFlags and the fields' values and enabled states of the pane or sub-pane
// given by its id (240, 239, 305 or 306) for the state's type.
void updatePaneControls(ContourPaneState& state, const ContourSpec& saved, int32_t paneId, ItemObject* item);
// Sets the state's controlFlags for its type, item and the tab (clippingTabCurrent) and
// answers the type the tab shows (8 on the Clipping tab of a box whose runaround makes
// its clipping path).
uint8_t updateContourControlFlags(ContourPaneState& state, const ContourSpec& saved, ItemObject* item);
// What a typed field of a tab or of the palette's contour pane sets.
enum class ContourField : uint8_t { firstOffset, secondOffset, thirdOffset, fourthOffset, noise, smoothness, threshold };
// Stores a typed value into the state's set-up (0 on the Clipping tab for type 1; the
// first offset sets all four for types 1, 7 and 8); answers whether it changed.
bool setContourFieldValue(ContourPaneState& state, ContourField role, Fixed value);
// Reads a typed numeric field into the set-up; answers whether the value changed. A
// blank or unreadable field is not read.
bool readNumericField(int16_t field, ContourPaneState& state, Fixed oldValue, int32_t paneId, ItemObject* item);
// Reads every enabled field of the shown sub-pane; answers whether any changed.
bool readChangedFields(ContourPaneState& state, ItemObject* item);
// The sub-pane a type shows: 305 for 0, 1, 2 and 6, 306 for 3 to 8, a module's own for 9.
int32_t subPaneOfType(const ContourSpec& contourSetUp);

// Adds a module's contour type to the tab being set up (during hooks 241 and 242): a row
// at the end of popup 5 and an entry of the dialog record. Error 4 without a name.
int32_t addModuleContourType(const char* name, int32_t key, int16_t typeNumber);

// The item's set-up as a tab edits it: a clipping type 0 reads as 1.
ContourSpec itemContourSpec(ItemObject* item, bool clipping);
// The rows of the type popup of a tab for the item.
void addContourTypeRows(int16_t popup, bool clipping, ItemObject* item);
// Choosing Auto Image over a box's clipping path asks first (alert 513): false when the
// user refuses.
bool contourTypeConfirmed(ItemObject* item, bool clipping, uint8_t type);
// What the invert, inner-contours and flag-4 check boxes of a picture box's tab show for
// the type; a runaround of the clipping path (type 7) shows the clipping set-up's.
struct ContourCheckValues {
    bool invert, inner, flag4;
};
ContourCheckValues pictureBoxCheckValues(const ContourPaneState& state, uint8_t type, ItemObject* box);
// Tells the user (alert 512) that a picture box's linked picture file cannot be found
// when another type that needs the picture is chosen; the change goes on.
void warnPictureFileMissing(ItemObject* item, uint8_t oldType, uint8_t type);
// A new type: the offsets, invert, derivation bits and source row start again, noise and
// smoothness follow the tracing's defaults.
void resetSpecForType(ContourPaneState& state, uint8_t type, bool clipping);
// Writes the set-up into the item as one undo step of item values and rebuilds what it
// makes: the clipping path, or the runaround with the text around it recomposed; drops
// the box's screen preview and raises hook 931 with the set-up (its block points at
// contourSetUp). With clippingFlagsFollow a runaround's flags word goes to the box's
// clipping set-up too (an Auto Image runaround makes the clipping path). A contour given
// (taken; in the picture's points) is stored as made instead of being derived again.
// Answers the derivation's code (0, 286 when an outset left nothing, 80 for a contour too
// complex, ...). Both the item dialog and the palette commit through it.
int16_t commitPaneSpec(ItemObject* item, ContourSpec& contourSetUp, bool clipping, bool clippingFlagsFollow = false,
                       ShapeHandle contour = nullptr);
// Drops a picture box's screen preview after its contours changed (nothing for others).
void discardPicturePreview(ItemObject* item);
// A copy of the contour a pass left in hand when it is the one the item should keep (a
// picture's bounds, path, channel or traced outline made at full quality, or cut to the
// box; a hand-edited one once it was moved by a new outset, or made by a check box); null
// lets the item make its own, or keep its hand-edited one. saved is the set-up the contour
// was made from.
ShapeHandle contourWorthStoring(const ContourPaneState& state, const ContourSpec& saved, ShapeHandle contour,
                                ItemObject* item, bool clipping, bool fromCheckBox);

// Opens the tab of an item as a page of the dialog's pane area holderItem.
DialogPane* newContourTab(ItemObject* item, bool clipping);
