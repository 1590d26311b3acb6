// The spacing pane of the item palette's space and align layout (dialog 609): the six
// align and eight distribute buttons, what to align to (the items, the page or the
// spread), the space between distributed items and the offset from the page or spread,
// each field with a short list of the values used last. It runs space and align
// (panes/space_align.h) on the current item. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "panes/item_property_pane.h"
#include "panes/space_align.h"

constexpr int16_t kSpacingPaneDialogId = 609;
enum : int16_t {
    kSpaceField = 1, kSpaceListButton = 3, kFirstSpacingButton = 4, kLastSpacingButton = 17,
    kRelativeItemsRadio = 18, kRelativePageRadio = 19, kRelativeSpreadRadio = 20, kOffsetListButton = 21,
    kOffsetField = 22,
};
// The interface string the space field shows while no space is set.
constexpr int32_t kNoSpaceTextString = 694;
// Details of the fields' hits: a row chosen from the list, editing ended.
enum : int32_t { kHitListRowChosen = 21, kHitEditingEnded = 41 };

// The values the two fields used last, shared by every spacing pane: the space's two slots
// (empty: -1) and the offset's two after its fixed 0 (empty: 0).
struct SpacingRecentValues {
    Fixed space[2] = {0, 0};
    Fixed offset[2] = {0, 0};
};
SpacingRecentValues& spacingRecentValues();
extern Handle spacingPaneResourceContext;

// A space or offset as its field shows it: a percentage (format 101) with "%", else a
// measure in points.
std::string spacingValueText(Fixed value, int16_t format);

// While a spacing pane is open, the repeat of the last space and align run puts the
// values last applied back into its field of the mode, with their format (nothing with
// no pane open).
void restoreOpenSpacingPaneValues(int32_t mode);

class SpacingPane final : public ItemPropertySubPane {
public:
    SpacingPane();
    ~SpacingPane() override;
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;
    void documentChanged(int32_t bits) override;
    // Runs a space and align command with the pane's settings.
    bool spacingPaneCommand(int16_t command);
    // Runs the type of a button (or a command id); false for neither.
    bool runSpacingItem(int16_t item);
    // Puts the values last applied back into the field of the mode (0 the space, else the
    // offset) and the settings.
    void restoreAppliedSpaceValues();

    DialogRecord* paneDialog = nullptr;
    SpaceAlignSettings* settings;
    Fixed offsetValue, spaceValue;
    int32_t relativeTo;
    int16_t spaceFormat, offsetFormat;
    std::string noneText;
    uint8_t spaceClamped = 0, offsetClamped = 0;

private:
    int32_t spacingItemHit(int16_t item, int32_t detail);
    void parseSpaceField();
    void parseOffsetField();
    void updateRecentList(int16_t item, bool keep);
    void clearRecentList(int16_t item);
    void showSpacingFields();
    void spacingStates();
    // With the shown item's move lock set, every control but item 2 is disabled.
    void lockStates();
    void clearSpace();
};
