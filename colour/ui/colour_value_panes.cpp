/*
 * Edits one colour through a wheel, numeric fields and sliders, and handles the shades of a
 * multi-ink colour's inks. A hit on a control becomes a 16-bit component or an HSB triple, is
 * turned into a value text of the record's model, and is stored in both the record and the colour
 * table; a redraw message to the main dialog then lets the other controls follow. The record also
 * holds a kept value, the last one the user set, from which model changes convert. The shade
 * functions at the end map popup rows to shades and add, change or remove ink components
 * accordingly.
 */
#include "colour/ui/colour_value_panes.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "colour/ui/colour_dialog_routines.h"
#include "colour/colour_model_calls.h"
#include "colour/ui/colour_picker_controls.h"
#include "colour/colour_spec_records.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_tint_conversion.h"
#include "colour/multi_ink_colours.h"
#include "colour/output_colours.h"
#include "toolbox/alerts.h"
#include "toolbox/fixed_math.h"
#include "toolbox/resources.h"

namespace {

constexpr uint32_t kNoColourSpace = fourCC("VNON");
constexpr int32_t kPrimaryValue = 1;
constexpr int32_t kComponentShortName = 2;
constexpr int32_t kHitStepped = 2;
constexpr int32_t kHitSliderMoved = 3;
constexpr uint32_t kSpotProperty = 1;
constexpr int16_t kDropInksEntry = 14;  // of kMultiInkTexts: turning a multi-ink colour into a model colour
constexpr int32_t kAskKind = 513;
constexpr int32_t kWarningIcon = 48;

// Copies the full fixed size whatever the length of the text, so the source must be a buffer of
// kColourValueTextBytes, not just a short string. The last byte is forced to zero to end the text.
void copyValue(char* to, const char* from) {
    std::memcpy(to, from, kColourValueTextBytes);
    to[kColourValueTextBytes - 1] = 0;
}

void redraw(int32_t what, int16_t component = 0) { tellEditDialog(kRedrawEditedColour, what, component); }

// A value of one model in another: no output colour space, full shade. False when it
// cannot be converted.
bool convertedValue(uint32_t fromModel, const char* value, uint32_t toModel, char* out) {
    // The same model is copied as it stands, so a value returning to its own model loses nothing
    // to rounding.
    if (fromModel == toModel) {
        copyValue(out, value);
        return true;
    }
    return convertColourWithTint(fromModel, value, toModel, kNoColourSpace, out, kFixedOne, 0) == 0;
}

// Replaces component i of the edited colour's value in its model and stores it as kept.
void storeComponent(ColourEditRecord& record, int32_t i, uint16_t component) {
    const uint32_t model = record.model;
    char value[kColourValueTextBytes] = {};
    if (!valueOfEditedColour(record, model, value)) return;
    uint16_t c[kMaxColourComponents] = {};
    if (!callColourModel302(model, value, c)) return;
    // The text is rebuilt only when the component really changes; an unchanged one keeps the value
    // as read, without a trip through 16-bit components. Either way the value becomes the kept
    // one.
    if (c[i] != component) {
        c[i] = component;
        callColourModel301(model, c, value);
    }
    setEditedColourValue(record, model, value, true);
}

// Stores an HSB value converted into the record's model as the kept value.
bool storeHsb(ColourEditRecord& record, const uint16_t* hsb) {
    char hsbText[kColourValueTextBytes] = {};
    char value[kColourValueTextBytes] = {};
    if (!callColourModel301(kHsbModel, hsb, hsbText)) return false;
    if (!convertedValue(kHsbModel, hsbText, record.model, value)) return false;
    return setEditedColourValue(record, record.model, value, true);
}

// Checks the index against both the model's own component count and the array limit, so a hit on
// an item with no component in this model gives false.
bool componentInfo(uint32_t model, int32_t i, ColourComponentInfo& info) {
    return i >= 0 && i < std::min(callColourModel(model), int32_t(kMaxColourComponents)) &&
           callColourModel306(model, i, &info);
}

}  // namespace

int32_t tellEditDialog(uint32_t message, intptr_t value, int16_t item) {
    DialogRecord* dialog = DlgGetCurrentRecord();
    if (!dialog) return 0;
    DialogEvent event;
    event.code = message;
    event.item = item;
    event.value = value;
    return dialog->deliver(event, dialog->main());
}

// The area is an item of the main dialog, so the scope switches to that pane for the lookup.
// Without a dialog the rectangle is empty at the origin.
IntRect editPaneAreaRect() {
    IntRect r{};
    DialogRecord* dialog = DlgGetCurrentRecord();
    if (!dialog) return r;
    DlgPaneScope scope(dialog->main());
    DlgGetItemRect(kEditPaneArea, &r);
    return r;
}

void placePaneItem(const IntRect& area, int16_t item, IntRect relative) {
    DlgSetItemRect(item, IntRect{int16_t(area.left + relative.left), int16_t(area.top + relative.top),
                                 int16_t(area.left + relative.right), int16_t(area.top + relative.bottom)});
}

bool setEditedColourKind(ColourEditRecord& record, int32_t kind) {
    ColourTable* table = record.table();
    const int16_t id = record.colourId();
    if (colourKind(table, id) == kind) return true;
    // The spot check box and the halftone popup are the edit dialog's own items.
    DialogRecord* dialog = DlgGetCurrentRecord();
    // The scope lives to the end of the function and is made only when there is a dialog; without
    // one the kind still changes but no items are touched.
    std::optional<DlgPaneScope> editItems;
    if (dialog) editItems.emplace(dialog->main());
    // Leaving a colour with ink components asks first, and an answer of 2 keeps the kind and
    // returns false. A colour without components changes without a question.
    if (kind == 1) {
        if (componentCount(table, id) > 0) {
            char text[kColourValueTextBytes] = {};
            LoadIndexedCString(text, kMultiInkTexts, kDropInksEntry);
            if (ShowMessageBox(kAskKind, kWarningIcon, text, 0) == 2) return false;
        }
        if (dialog) DlgSetItemState(kEditSpotCheckBox, kItemEnabled);
    } else if (kind == 2) {
        // The spot property has to go before the colour becomes multi-ink; if it cannot be
        // cleared, the kind stays as it was.
        if (colourHasProperty(table, id, kSpotProperty) && !setEditedColourSpot(record, false)) return false;
        if (dialog) DlgSetItemState(kEditSpotCheckBox, kItemDisabled);
    }
    return setColourKind(table, id, kind);
}

bool setEditedColourValue(ColourEditRecord& record, uint32_t model, const char* value, bool keep) {
    if (!value) return false;
    record.model = model;
    copyValue(record.value, value);
    // The kept value is what later model changes start from. Passing keep as false when only the
    // model changes means that switching back and forth converts from the same source each time
    // and does not pile up rounding.
    if (keep) {
        record.keptModel = model;
        copyValue(record.keptValue, value);
    }
    // A colour value belongs to kind 1, so a multi-ink colour is converted first, which may ask
    // the user; a refusal returns false before the table's value is written.
    if (!setEditedColourKind(record, 1)) return false;
    return setColourValue(record.table(), record.colourId(), kPrimaryValue, model, value) != 0;
}

// Finds how far the number lies along the shown range and takes the same share of the 16-bit
// range. With 0 to 100 shown over 0 to 65535, 25 is a share of 0.25 and gives about 16384. A range
// shown downwards works too, since both differences are then negative. Numbers outside the range
// end at low16 or high16.
uint16_t componentOfShownNumber(const ColourComponentInfo& info, Fixed number) {
    const Fixed share = FixedDivide(number - info.lowShown, info.highShown - info.lowShown);
    const int32_t c = int32_t(info.low16) + FixedMultiply(share, int32_t(info.high16) - int32_t(info.low16));
    return uint16_t(std::clamp<int32_t>(c, info.low16, info.high16));
}

Fixed shownNumberOfComponent(const ColourComponentInfo& info, uint16_t component) {
    // A Fixed span divided by a plain integer gives the shown amount per component unit, again as
    // Fixed. For 100 over 65535 the step is about 100 raw units, so component 65535 comes back as
    // about 100.
    const Fixed step = FixedDivide(info.highShown - info.lowShown, int32_t(info.high16) - int32_t(info.low16));
    return FixedMultiply(int32_t(component) - int32_t(info.low16), step) + info.lowShown;
}

// Positions count from 0 to the component's steps, or to 100 when it gives none. Half the range is
// added to round to nearest: position 50 of 100 over 0 to 65535 gives (3276750 + 50) / 100 =
// 32768. The 64-bit product leaves room for large step counts.
uint16_t componentOfSliderPosition(const ColourComponentInfo& info, int32_t position) {
    const int64_t range = info.steps > 0 ? info.steps : 100;
    const int64_t span = int64_t(info.high16) - int64_t(info.low16);
    const int64_t p = std::clamp<int64_t>(position, 0, range);
    return uint16_t(int64_t(info.low16) + (span * p + range / 2) / range);
}

// The slider runs downwards: 0 is full brightness, 65535, and 100 is 0. The constant is 65535 *
// 100 plus 50 for rounding, so position 50 gives 3276800 / 100 = 32768.
uint16_t brightnessOfSliderPosition(int32_t position) {
    const int32_t p = std::clamp(position, 0, 100);
    return uint16_t((6553550 - 65535 * p) / 100);
}

ColourSpacePane::ColourSpacePane(ColourEditRecord& record, bool locked)
    : DialogPane(kColourSpacePaneDialog), record_(record), locked_(locked) {}

// The close event drops the reservation as well; the destructor covers a pane destroyed without
// one.
ColourSpacePane::~ColourSpacePane() { dropCurrentReservation(currentReservation2(), wheelPalette_); }

int32_t ColourSpacePane::handleEvent(DialogEvent& event) { return colourSpacePaneEvent(*this, event); }

// Answers 1 for events it handles, even when a hit changes nothing, and 0 for the rest. Only item
// hits leave the switch and go on to the code below it.
int32_t colourSpacePaneEvent(ColourSpacePane& pane, DialogEvent& event) {
    ColourEditRecord& record = pane.record_;
    switch (event.code) {
    case kPaneClassQuery:
        if (auto* out = reinterpret_cast<uint32_t*>(event.value)) *out = kColourSpaceClass;
        return 1;
    case kDlgEventBeforeSetUp:
        // The wheel draws through reservation 2 while the pane lives.
        pane.wheelPalette_ = holdCurrentReservation(currentReservation2(), kWheelPaletteReservation);
        return 1;
    case kDlgEventClose: dropCurrentReservation(currentReservation2(), pane.wheelPalette_); return 1;
    case kDlgEventDefineItems: {
        const IntRect area = editPaneAreaRect();
        DlgDefineItem(kSpaceWheelItem, DlgItemKind::user);
        placePaneItem(area, kSpaceWheelItem, {0, 0, 150, 150});
        installColourWheel(kSpaceWheelItem);
        // Four sets of label, field and slider are made whatever the model; choosing a model later
        // hides those it has no component for and sets the real ranges.
        for (int16_t i = 0; i < 4; ++i) {
            DlgDefineItem(int16_t(kSpaceFirstLabel + i), DlgItemKind::label);
            DlgDefineNumericItem(int16_t(kSpaceFirstField + i), 0, 100 * kFixedOne, kValueFormatPlain);
            DlgDefineItem(int16_t(kSpaceFirstSlider + i), DlgItemKind::user);
            DlgSetItemFixedRange(int16_t(kSpaceFirstSlider + i), 0, 100 * kFixedOne);
        }
        DlgDefineNumericItem(kSpaceBrightnessSlider, 0, 100 * kFixedOne, kValueFormatPlain);
        for (int16_t i = 0; i < 4; ++i) {
            // Rows are 20 high and 36 apart, so the third one spans 80 to 100 within the area.
            const int16_t top = int16_t(8 + 36 * i), bottom = int16_t(top + 20);
            placePaneItem(area, int16_t(kSpaceFirstLabel + i), {165, top, 225, bottom});
            placePaneItem(area, int16_t(kSpaceFirstField + i), {230, top, 280, bottom});
            placePaneItem(area, int16_t(kSpaceFirstSlider + i), {290, top, 390, bottom});
        }
        placePaneItem(area, kSpaceBrightnessSlider, {0, 160, 150, 176});
        return 1;
    }
    case kPaneModelChosen: {
        const uint32_t model = uint32_t(event.value);
        const int32_t state = pane.locked_ ? kItemDisabled : kItemEnabled;
        const int32_t n = std::clamp(callColourModel(model), 0, int32_t(kMaxColourComponents));
        char value[kColourValueTextBytes] = {};
        // Converts from the kept value, not from the one shown, and leaves the record and items
        // alone if that fails. The store below passes false so that the kept value survives the
        // change of model.
        if (!convertedValue(record.keptModel, record.keptValue, model, value)) return 1;
        setEditedColourValue(record, model, value, false);
        redraw(kRedrawNewModel);
        if (pane.locked_) {
            DlgSetItemState(kSpaceWheelItem, kItemDisabled);
            DlgSetItemState(kSpaceBrightnessSlider, kItemDisabled);
        }
        for (int16_t i = 0; i < 4; ++i) {
            const int16_t field = int16_t(kSpaceFirstField + i), slider = int16_t(kSpaceFirstSlider + i),
                          label = int16_t(kSpaceFirstLabel + i);
            ColourComponentInfo info;
            if (i >= n || !callColourModel306(model, i, &info)) {
                for (int16_t item : {field, slider, label}) DlgSetItemState(item, kItemHidden);
                continue;
            }
            for (int16_t item : {field, slider, label}) {
                DlgShowItem(item, true);
                DlgSetItemState(item, state);
            }
            char name[kColourValueTextBytes] = {};
            int32_t ignored = 0;
            callColourModel305(model, i, kComponentShortName, kColourValueTextBytes, name, &ignored);
            DlgSetItemText(label, name);
            // The field takes the numbers the component can show.
            DlgSetItemFixedRange(field, std::min(info.lowShown, info.highShown),
                                 std::max(info.lowShown, info.highShown));
            // This range must match the one componentOfSliderPosition assumes, including the
            // fallback of 100, or slider positions would give wrong components.
            DlgSetItemFixedRange(slider, 0, (info.steps > 0 ? info.steps : 100) * kFixedOne);
        }
        return 1;
    }
    case kRedrawEditedColour: {
        uint16_t hsb[3] = {};
        // If the colour has no HSB components to give, the wheel keeps its present colour.
        if (componentsInModel(record.table(), record.colourId(), kFixedOne, kHsbModel, hsb))
            setWheelColour(kSpaceWheelItem, hsb);
        // The fields and sliders follow what the user did not change himself.
        refreshValueFields(record, int32_t(event.value));
        return 1;
    }
    case kDlgEventItemHit:
        break;
    default:
        return 0;
    }

    const int16_t item = event.item;
    // Each group of four items is numbered in sequence, so the distance from the first one is the
    // component's index.
    if (item >= kSpaceFirstField && item < kSpaceFirstField + 4) {
        const int32_t i = item - kSpaceFirstField;
        ColourComponentInfo info;
        Fixed number = 0;
        if (!componentInfo(record.model, i, info) || DlgGetItemFixed(item, &number) != 0) return 1;
        const uint16_t component = componentOfShownNumber(info, number);
        if (event.detail == kHitClick) {
            storeComponent(record, i, component);
            redraw(kRedrawField, int16_t(i));
        } else if (event.detail == kHitStepped) {
            // A step stores nothing yet: the number goes to a component and back, so the field
            // shows one that lies within the component's range.
            DlgSetItemFixed(item, shownNumberOfComponent(info, component));
        }
        return 1;
    }
    if (item >= kSpaceFirstSlider && item < kSpaceFirstSlider + 4) {
        if (event.detail != kHitClick && event.detail != kHitSliderMoved) return 1;
        const int32_t i = item - kSpaceFirstSlider;
        ColourComponentInfo info;
        if (!componentInfo(record.model, i, info)) return 1;
        storeComponent(record, i, componentOfSliderPosition(info, DlgGetItemValue(item)));
        redraw(kRedrawSlider, int16_t(i));
        return 1;
    }
    if (item == kSpaceBrightnessSlider) {
        Fixed position = 0;
        if (DlgGetItemFixed(item, &position) != 0) return 1;
        uint16_t hsb[3] = {};
        // Hue and saturation stay those of the wheel and only the third part, brightness, comes
        // from the slider. The division drops any fraction of the position.
        wheelColour(kSpaceWheelItem, hsb);
        hsb[2] = brightnessOfSliderPosition(position / kFixedOne);
        storeHsb(record, hsb);
        redraw(kRedrawBrightness);
        return 1;
    }
    if (item == kSpaceWheelItem) {
        if (event.detail == kWheelUseKeptValue) {
            char value[kColourValueTextBytes] = {};
            // Going back to the kept value stores it in the model now being edited, which thereby
            // becomes the kept model too.
            if (convertedValue(record.keptModel, record.keptValue, record.model, value))
                setEditedColourValue(record, record.model, value, true);
        } else if (event.detail == kHitClick || (event.detail == kHitItemChanged && event.value == 1)) {
            // The user picked a colour on the wheel.
            uint16_t hsb[3] = {};
            wheelColour(kSpaceWheelItem, hsb);
            storeHsb(record, hsb);
        } else {
            // Other wheel events change nothing, so they return before the redraw.
            return 1;
        }
        redraw(kRedrawWheel);
        return 1;
    }
    return 0;
}

namespace {

constexpr uint32_t kShadeStep = 6553;  // 0xFFFF / 10
// Row shades are cut to whole numbers and so lie slightly above a multiple of the step: row 9
// gives 58981, which is 4 more than 9 * 6553, and full shade is 5 over.
constexpr uint32_t kShadeSlack = 16;

uint32_t componentShade(const InkSourceRecord& record) {
    uint32_t shade = 0;
    // The shade is the first four bytes of the share data, copied out so that the bytes need no
    // particular alignment.
    std::memcpy(&shade, record.shareData, sizeof shade);
    return shade;
}

bool componentShadeOf(ColourTable* table, int32_t componentId, uint32_t& shade) {
    InkSourceRecord record{};
    // A component id of 0 marks an ink that the colour does not use. On false the caller's shade
    // is left untouched.
    if (componentId == 0 || !componentById(table, componentId, &record)) return false;
    shade = componentShade(record);
    return true;
}

}  // namespace

uint32_t shadeOfPopupRow(int32_t row) { return uint32_t(std::clamp(row, 0, 10)) * 0xFFFFu / 10u; }

// A shade 16 or less above a multiple of 6553 belongs to that row: 19660 leaves 1 and gives row 3.
// One just below, such as 19658, leaves 6552 and counts as other.
int32_t popupRowOfShade(uint32_t shade) {
    if (shade % kShadeStep > kShadeSlack) return kShadeOtherRow;
    return int32_t(std::min<uint32_t>(shade / kShadeStep, 10));
}

// No selection gives -1. A single ink in use gives the row of its shade, while several inks, or
// one without a component, give row 0.
int32_t popupRowForSelection(ColourTable* table, const std::vector<InkRow>& selected) {
    if (selected.empty()) return -1;
    uint32_t shade = 0;
    if (selected.size() == 1 && componentShadeOf(table, selected.front().componentId, shade))
        return popupRowOfShade(shade);
    return 0;
}

int32_t commonInkShade(ColourTable* table, const std::vector<InkRow>& rows) {
    bool found = false;
    uint32_t common = 0;
    for (const InkRow& row : rows) {
        uint32_t shade = 0;
        // Inks without a component are passed over rather than counted as shade 0, so they do not
        // make the others differ. If no row has a component, the answer is also kShadesDiffer.
        if (!componentShadeOf(table, row.componentId, shade)) continue;
        if (found && shade != common) return kShadesDiffer;
        found = true;
        common = shade;
    }
    return found ? int32_t(common) : kShadesDiffer;
}

void applyInkShade(ColourTable* table, int16_t multiInkId, std::vector<InkRow>& rows, uint32_t shade) {
    for (InkRow& row : rows) {
        InkSourceRecord record{};
        record.colourId = multiInkId;
        record.inkColourId = row.inkColourId;
        std::memcpy(record.shareData, &shade, sizeof shade);
        if (row.componentId != 0) {
            // A zero shade means the ink leaves the colour. The row's id is cleared with it, so a
            // later shade adds a new component instead of setting a removed one.
            if (shade == 0) {
                removeComponent(table, row.componentId);
                row.componentId = 0;
            } else {
                setComponent(table, row.componentId, &record);
            }
        } else if (shade != 0) {
            // The new id goes into the caller's row, so the next shade changes this component
            // rather than adding a second. A zero shade for an unused ink does nothing.
            row.componentId = addComponent(table, &record);
        }
    }
}
