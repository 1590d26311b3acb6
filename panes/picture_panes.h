// The picture panes of the item palette (layouts 4 and 5): the picture pane (dialog 505)
// with the scales, offsets, angle and skew of the current picture box's picture, four
// nudge buttons and the box's flips, and the picture mask pane (dialog 614) with the masks
// that the picture's file offers. Typed values go to every picture box of the current
// item as one undo step; a value beyond its field's limits is refused before anything
// changes. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "panes/item_property_pane.h"

constexpr int16_t kPicturePaneDialogId = 505, kPictureMaskPaneDialogId = 614;
enum : int16_t {
    kPictureScaleAcross = 1, kPictureScaleAcrossLabel = 2, kPictureFlipHorizontal = 3, kPictureFlipVertical = 4,
    kPictureScaleDownLabel = 5, kPictureScaleDown = 6, kPictureNudgeLeft = 7, kPictureNudgeRight = 8,
    kPictureOffsetAcrossLabel = 9, kPictureOffsetAcross = 10, kPictureNudgeUp = 11, kPictureNudgeDown = 12,
    kPictureOffsetDownLabel = 13, kPictureOffsetDown = 14, kPictureAnglePopup = 15, kPictureAngle = 16,
    kPictureSkewPopup = 17, kPictureSkew = 18, kPictureLastItem = 18,
};
enum : int16_t { kMaskPaneLabel = 1, kMaskPaneList = 2 };
// The limits of the typed values: scales 10 % to 1000 %, offsets 1080 points either way
// (a picture's own range is narrower), angle a whole turn and skew 75 degrees either way.
constexpr Fixed kPicturePaneMinScale = 0x1999, kPicturePaneMaxScale = 0xA0000;
constexpr Fixed kPicturePaneOffsetLimit = 1080 << 16, kPicturePaneAngleLimit = 360 << 16,
                kPicturePaneSkewLimit = 75 << 16;
// The message of a value beyond its field's limits.
constexpr int32_t kPictureFieldRangeMessage = 26;
// Choosing a mask while the picture's link has a problem: this text of string list 502,
// in a warning box.
constexpr int16_t kPictureWarningList = 502, kMaskLinkProblemText = 327;

class PicturePane final : public ItemPropertySubPane {
public:
    PicturePane() : ItemPropertySubPane(kPicturePaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;
    // Applies every field whose text the user changed.
    void commit() override;
    // Applies one field: 0 done or nothing to do, 5 refused (told).
    int32_t applyPictureField(int16_t item);
    // Moves the picture of every target box by one nudge step in the button's direction
    // as one undo step; the buttons call it at most five times a second (the step clock).
    void nudgePicture(int16_t button);

private:
    int32_t itemHit(int16_t item, int32_t detail, intptr_t value);
    void flip(int16_t item);
    // The value typed in a field (blank when none or unchanged): 0, or 5 when it lies
    // beyond the field's limits (told).
    int32_t typedValue(int16_t item, Fixed* out);
    // The typed values of the fields applied to every target box as one undo step.
    int32_t applyFields(const std::vector<int16_t>& items);
    // The limits of the offset fields for the shown box.
    Fixed offsetMin_[2] = {-kPicturePaneOffsetLimit, -kPicturePaneOffsetLimit};
    Fixed offsetMax_[2] = {kPicturePaneOffsetLimit, kPicturePaneOffsetLimit};
    std::map<int16_t, std::string> shownText_;
};

class PictureMaskPane final : public ItemPropertySubPane {
public:
    PictureMaskPane() : ItemPropertySubPane(kPictureMaskPaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;

    // Set when the list was last found unavailable (the picture has no data).
    uint8_t wasUnavailable = 0;

private:
    void fillMaskList(ItemObject* item);
    int32_t chooseMask(int32_t row);
};
