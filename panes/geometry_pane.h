// The geometry pane of the item palette (dialog 502): the position, size and angle of the
// current item, the column count of a text box and the corner radius of a picture box,
// shown in user coordinates and applied back with undo when the pane commits. Window
// thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "panes/item_property_pane.h"

constexpr int16_t kGeometryPaneDialogId = 502;
// Its fields: the horizontal and vertical position, width, height, angle, columns and
// corner radius, each beside its label (the field's number plus one; the angle's label 12).
enum : int16_t {
    // The radio pair an anchored item shows instead of its position: 1 its alignment flag
    // set, 2 clear.
    kGeometryAlignSet = 1, kGeometryAlignClear = 2,
    kGeometryX = 3, kGeometryY = 5, kGeometryWidth = 7, kGeometryHeight = 9, kGeometryAngle = 11,
    kGeometryColumns = 13, kGeometryRadius = 15,
};
// The pane's module hook.
constexpr int16_t kGeometryPaneHook = 839;

class GeometryPane final : public ItemPropertySubPane {
public:
    GeometryPane() : ItemPropertySubPane(kGeometryPaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;
    void commit() override;
    void focus(int16_t mode) override;

private:
    // A field still showing the text it was given is no change (its text may round the
    // item's value).
    Fixed typedValue(int16_t item, bool beyondLimits = false) const;
    // The pointer position of refresh codes 8 to 10 in the position fields, the others hidden.
    void showPointer(int16_t code);
    // The alignment radios of an anchored item: shown or hidden, the flag shown, and a
    // radio chosen (one undo step; the one already chosen changes nothing).
    void showAlignRadios(bool shown);
    void showAlignment(bool set);
    void chooseAlignment(bool set);
    std::map<int16_t, std::string> shownText_;
};
