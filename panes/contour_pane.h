// The runaround tab (layout 8) and the clipping tab (layout 9) of the item palette: one
// pane (dialog 607) that shows the current item's runaround set-up, or a picture box's
// clipping set-up, by the tab in front: the contour type, the path or channel, the four
// offsets or the outset, noise, threshold, smoothness and three check boxes. A type, path
// or check box chosen is written into the item at once as one undo step, with the box's
// clipping path or its runaround (and the text around it) rebuilt; a typed value is
// previewed when its field is left and stored with the other pending values, as one undo
// step, when the palette applies them. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "panes/item_property_pane.h"
#include "pictures/ui/contour_pane_ops.h"
#include "pictures/ui/contour_tabs.h"

constexpr int16_t kContourPaneDialogId = 607;
constexpr int16_t kRunaroundTabPane = 8, kClippingTabPane = 9;
enum : int16_t {
    kPaneTypePopup = 1, kPaneSourcePopup = 2,
    kPaneFirstLabel = 3, kPaneFirstOffset = 4, kPaneThirdLabel = 5, kPaneThirdOffset = 6,
    kPaneSecondLabel = 7, kPaneSecondOffset = 8, kPaneFourthLabel = 9, kPaneFourthOffset = 10,
    kPaneInnerCheck = 11, kPaneFlag4Check = 12, kPaneInvertCheck = 13,
    kPaneNoiseLabel = 14, kPaneNoise = 15, kPaneThresholdLabel = 16, kPaneThreshold = 17,
    kPaneSmoothnessLabel = 18, kPaneSmoothness = 19,
};

// The shown item's contours as they were when the palette first showed a hand-edited
// contour of it (null none): the inner-contours and invert boxes take the edited contour
// back from it. Freed when the palette shows another item, and when it closes.
std::unique_ptr<ContourSnapshot>& paletteContourSnapshot();
// The set-ups of the contours in hand of the palette's runaround and clipping modes, taken
// from the item at each refresh.
ContourSpec& paletteSavedRunaroundSpec();
ContourSpec& paletteSavedClippingSpec();

// 1 when the derivation after the last change of the path or channel row succeeded:
// until then typed noise, threshold and smoothness wait for the pending edits to be
// applied instead of being previewed.
uint8_t& sourceRowRegenerated();

class ContourPane;
// One change of the pane, from beginContourEdit to endContourEdit (at the end of the
// scope): the pane is busy (the busy cursor shows, pending edits wait), the clip source is
// in the pane's mode with the picture analysed, the states hold the target item's set-ups
// and the pane holds a contour to work on: the one a preview left, else a copy of the one
// the item holds.
class ContourEditScope {
public:
    explicit ContourEditScope(ContourPane& pane);
    ~ContourEditScope();
    ContourEditScope(const ContourEditScope&) = delete;
    ContourEditScope& operator=(const ContourEditScope&) = delete;
    ContourPane& pane;
    ContourPaneState& state;
};

class ContourPane final : public ItemPropertySubPane {
public:
    ContourPane() : ItemPropertySubPane(kContourPaneDialogId) {}
    ~ContourPane() override;
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override { refreshContourPane(code, force); }
    void commit() override { commitContourPane(); }
    // Shows the current item's set-up of the tab in front (code -2 with force only).
    void refreshContourPane(int16_t code, int16_t force);
    // Applies typed values not yet stored: derived at full quality and written into the
    // item as one undo step. Nothing while a change runs.
    void commitContourPane();
    void beginContourEdit(ContourEditScope& scope);
    void endContourEdit(ContourEditScope& scope);
    // The pane's pass over its contour (the item dialog's pass, with the palette's
    // differences): the codes of the dialog pass.
    int16_t regeneratePaneContour(bool fullQuality, bool force, bool showErrors);
    // The limits of the outset field (item 4) for the contour given.
    static void setPaneOutsetRange(ContourPaneState& state, ShapeHandle contour);

    // 1 while the pane shows the clipping set-up (the clipping tab in front).
    uint8_t clippingMode = 0;
    // 1 while a change is being written into the item.
    uint8_t busy = 0;
    ContourPaneState runaroundState, clippingState;
    // The type popup ends with the row of a hand-edited contour; the mode and kind of
    // item it was last filled for.
    uint8_t extraRowShown = 0, lastClippingMode = 0, lastWasPictureBox = 0;

private:
    ContourPaneState& state() { return clippingMode ? clippingState : runaroundState; }
    // The item a change goes to: a runaround of a constrained group's member goes to the
    // group's first member.
    ItemObject* targetItem() const;
    // The values shown are the target item's: with no current item, or another one the
    // pane has not shown yet, a change or a commit waits for the next refresh.
    bool showsTarget() const;
    // The contour the picture gives for the set-up shown, before any outset (in the
    // picture's points, null none): the outset field's inward limit is measured on it, as
    // the outset is.
    ShapeHandle pictureOwnContour() const;
    void updatePaneValues(uint8_t shownType);
    int32_t contourPaneItemHit(int32_t detail, int16_t item);
    void chooseType();
    void chooseSource();
    // Reads the enabled typed fields into the set-up; true when one changed.
    bool readChangedPaneFields();
    // Writes the set-up into the target item as one undo step and shows it again; a
    // contour given (taken, in the picture's points) is stored as made. Answers the
    // code of the derivation (0, 286 when an outset left nothing, 80, ...).
    int16_t commitPaneContour(ShapeHandle contour = nullptr);
    // After the inner-contours or invert box of a picture box changed the set-up: the
    // contour the box should hold, made from the one in hand (null: the set-up derives
    // it again).
    ShapeHandle checkedContour(int16_t check);
    // A typed value that failed (an outset that leaves nothing, a contour too complex):
    // the message, and the values as they were.
    void refuseField(int16_t field, int16_t code, const ContourSpec& before);

    // The palette's set-up of the contour in hand for the pane's mode.
    ContourSpec& savedSpec() { return clippingMode ? paletteSavedClippingSpec() : paletteSavedRunaroundSpec(); }
    // Previews the values typed (read into the state's set-up over before, the item's) on
    // the pane's contour when they differ from those it was made for. False when they were
    // refused: the message at the field and the item's set-up shown again.
    bool previewTypedValues(const ContourSpec& before);
    // Drops the contour a preview of typed values left (the item's contour is in hand
    // again).
    void dropPreview();
    bool filled_ = false;
    // The contour being worked on (in the picture's points, null none), and whether a
    // preview of typed values made it: kept until the values are applied or dropped.
    ShapeHandle contour_;
    bool previewPending_ = false;
    // contour_ was made from the saved set-up by the pane's pass.
    bool contourCurrent_ = false;
    // The contour in hand was made by a check box from the one the item held.
    bool checkBoxContour_ = false;
    friend class ContourEditScope;
    // The next commit gives the runaround's flags word to the box's clipping set-up too.
    bool flagsToClipping_ = false;
};
