/*
 * Moves a colour's model and value text between the working table, the edit record and the items
 * of the current dialog. Loading fills the record from the table, and a refresh turns the record's
 * value into fields and sliders. Brightness and the swatch are worked out from the table's colour
 * instead, so a new value must be in the table before they can show it. The record holds pointers
 * to its opener's variables or into a locked shared block, and table and colour id are read
 * through them at each use.
 */
#include "colour/ui/colour_edit_record.h"

#include <algorithm>
#include <cstring>

#include "colour/builtin_colour_models.h"
#include "colour/ui/colour_dialog_state.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_table_queries.h"
#include "colour/multi_ink_colours.h"
#include "colour/output_colours.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/object_refs.h"

namespace {

constexpr int32_t kOwnValue = 1;        // the form of a colour's own value
constexpr uint32_t kNoColourSpace = fourCC("VNON");

// Copies the whole fixed-size buffer whatever the text's length, so both sides must be
// kColourValueTextBytes long. The last byte is forced to zero, which cuts an unterminated text
// instead of letting later reads run on.
void copyValue(char* to, const char* from) {
    std::memcpy(to, from, kColourValueTextBytes);
    to[kColourValueTextBytes - 1] = 0;
}

// The number format of a value field for the component's unit.
int16_t fieldFormat(uint16_t unit) {
    if (unit == kShownPercent) return kValueFormatPercent;
    // Degrees are the plain format plus a step: 3 + 7 gives format 10.
    if (unit == kShownDegrees) return kValueFormatPlain + kValueFormatDegreesStep;
    return kValueFormatPlain;
}

// The percentage (0 to 100) of a 16-bit component, rounded.
int32_t percentOf(uint16_t v) { return (int32_t(v) * 100 + 0x7FFF) / 0xFFFF; }

}  // namespace

// Scales the component's offset within its low to high range, adding half the span to round to the
// nearest. With low 0, high 65535 and no step count, component 32768 gives (3276800 + 32767) /
// 65535 = 50. An empty or reversed range answers 0 and so avoids the division; components outside
// the range stop at its ends.
int32_t sliderPositionOfComponent(const ColourComponentInfo& info, uint16_t component) {
    const int64_t range = info.steps > 0 ? info.steps : 100;
    const int64_t span = int64_t(info.high16) - int64_t(info.low16);
    if (span <= 0) return 0;
    const int64_t c = std::clamp<int64_t>(int64_t(component) - info.low16, 0, span);
    return int32_t((c * range + span / 2) / span);
}

ColourEditRecord::ColourEditRecord(uint8_t* acceptedRef, int16_t* colourIdRef, ColourTable** tableRef,
                                   PaletteReservation paletteReservation, int16_t sourceColourId)
    : acceptedRef(acceptedRef), colourIdRef(colourIdRef), paletteReservation(paletteReservation), tableRef(tableRef),
      sourceColourId(sourceColourId) {}

ColourEditRecord::ColourEditRecord(Handle state, uint32_t preferredModel, int16_t sourceColourId)
    : dialogState(state), preferredModel(preferredModel), sourceColourId(sourceColourId) {
    // A missing or too small block leaves the references null: table() then answers null and
    // colourId() -4, and the destructor has nothing to restore.
    if (!dialogState || HandleSize(dialogState) < RecordLayout<ColourListDialogState>::kSize) {
        dialogState = Handle();
        return;
    }
    // The lock must come before the block is dereferenced, because the three pointers taken below
    // stay valid only while the block cannot move.
    savedStateFlags = HandleSaveState(dialogState);  // and locks it
    uint8_t* base = *dialogState;
    acceptedRef = base + offsetof(ColourListDialogState, accepted);
    colourIdRef = reinterpret_cast<int16_t*>(base + offsetof(ColourListDialogState, currentColourId));
    tableObjectRef = reinterpret_cast<uint32_t*>(base + offsetof(ColourListDialogState, workingTable));
}

ColourEditRecord::~ColourEditRecord() {
    // Back to the lock state it had: an outer lock stays.
    if (dialogState) HandleRestoreState(dialogState, savedStateFlags);
}

// The opener's variable wins over the shared reference. Both are followed at each call, so a table
// replaced during the dialog is picked up; don't hold the answer across such a change.
ColourTable* ColourEditRecord::table() const {
    if (tableRef) return *tableRef;
    if (tableObjectRef) return ObjectFromRefAs<ColourTable>(*tableObjectRef);
    return nullptr;
}

void takeColourEditSnapshot(ColourEditRecord& record, int16_t popupItem) {
    record.snapshotPopupRow = DlgGetItemValue(popupItem);
    record.snapshotKeptModel = record.keptModel;
    copyValue(record.snapshotKeptValue, record.keptValue);
}

// Only the kept pair and the popup row come back. The record's current model and value are left
// alone and need loading separately.
void restoreColourEditSnapshot(ColourEditRecord& record, int16_t popupItem) {
    record.keptModel = record.snapshotKeptModel;
    copyValue(record.keptValue, record.snapshotKeptValue);
    DlgListSelectRow(popupItem, record.snapshotPopupRow);
}

void copyKeptValue(const ColourEditRecord& record, char* out) {
    if (out) copyValue(out, record.keptValue);
}

bool valueOfEditedColour(const ColourEditRecord& record, uint32_t modelCode, char* valueOut) {
    if (!valueOut || !callColourModel300(modelCode)) return false;
    ColourTable* table = record.table();
    uint32_t model = 0;
    char own[kColourValueTextBytes] = {};
    // A value already in the wanted model is handed over as stored, so it gains no rounding from a
    // conversion.
    if (getColourValue(table, record.colourId(), kOwnValue, &model, own) && model == modelCode) {
        copyValue(valueOut, own);
        return true;
    }
    return convertColourToModel(table, record.colourId(), modelCode, kNoColourSpace, valueOut, kFixedOne, 0) == 0;
}

bool setEditedColourSpot(ColourEditRecord& record, bool spot) {
    const int32_t answer = setSpotWithInkCheck(record.table(), spot ? 1 : 0, record.colourId());
    // The low 16 bits of the answer hold the state the colour really ended in. The check box and
    // the halftone popup are set from that and not from the request, so a refused change puts the
    // box back.
    const bool isSpot = (answer & 0xFFFF) != 0;
    DlgSetItemState(kEditHalftonePopup, isSpot ? kItemEnabled : kItemDisabled);
    DlgSetCheck(kEditSpotCheckBox, isSpot);
    return isSpot == spot;
}

int32_t loadEditedColourValue(ColourEditRecord& record) {
    ColourTable* table = record.table();
    const int16_t id = record.colourId();
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    PlateInfo plate;
    const bool plated = colourPlateInfo(table, id, &plate) == 1;
    // The plate information decides whose value is loaded. Plate colour -4 with a model carries
    // its own value. Otherwise a plate colour of 0 or more that differs from the edited one is the
    // source: colour 12 printing as colour 9 loads the value of 9. In every other case the
    // colour's own value is used.
    if (plated && plate.colourId == -4 && plate.model != 0) {
        // A process mix: the mix's own model and value.
        model = plate.model;
        copyValue(value, plate.value);
    } else {
        // A colour that prints as another takes that colour's value.
        const int16_t source = plated && plate.colourId >= 0 && plate.colourId != id ? plate.colourId : id;
        getColourValue(table, source, kOwnValue, &model, value);
    }
    // The current and the kept value start out equal; both have to be set here, or the kept one
    // would still belong to the colour before the reload.
    record.model = record.keptModel = model;
    copyValue(record.value, value);
    copyValue(record.keptValue, value);
    return 1;
}

int32_t refreshValueFields(ColourEditRecord& record, int32_t what) {
    const uint32_t model = record.model;
    if (!callColourModel300(model)) return 0;
    uint16_t c[kMaxColourComponents] = {};
    callColourModel302(model, record.value, c);
    // The component array and fieldsShown both have kMaxColourComponents entries, so the count is
    // clamped before it indexes either.
    const int32_t n = std::clamp(callColourModel(model), 0, kMaxColourComponents);
    for (int32_t i = 0; i < n; ++i) {
        ColourComponentInfo info;
        if (!callColourModel306(model, i, &info)) continue;
        if (what != 0) DlgSetItemValue(int16_t(kValueFirstSlider + i), sliderPositionOfComponent(info, c[i]));
        if (what != 1) {
            Fixed shown = shownComponentValue(info, c[i]);
            // A percent field shows a fraction of one, held between 0 and kFixedOne.
            if (info.format == kShownPercent) shown = std::clamp<Fixed>(shown, 0, kFixedOne);
            const int16_t format = fieldFormat(info.format);
            ColourEditRecord::FieldShown& field = record.fieldsShown[size_t(i)];
            // A field is rewritten only when its value, unit or format differs from what it last
            // showed. The initial format of -1 matches no real format, so the first refresh writes
            // each field it reaches.
            if (field.value != shown || field.unit != info.format || field.format != format) {
                const int16_t item = int16_t(kValueFirstField + i);
                DlgSetItemFixed(item, shown);
                if (DialogRecord* dialog = DlgGetCurrentRecord())
                    if (DialogItem* it = dialog->item(item)) it->format = format;
                field = {shown, info.format, format};
            }
        }
    }
    if (what == 3) return 1;
    const int16_t id = what == 8 ? record.standInColourId : record.colourId();
    uint16_t hsb[3] = {};
    componentsInModel(record.table(), id, kFixedOne, kHsbModel, hsb);
    if (what == 2) {
        // The brightness field holds the value being typed: the swatch follows it.
        Fixed typed = 0;
        if (DlgGetItemFixed(kValueBrightnessField, &typed) == 0) {
            // The field counts down from full brightness, and the fraction typed is dropped.
            // Typing 30 gives 70 percent, or 70 * 65535 / 100 = 45874; reading that back through
            // percentOf gives 70 and so 30 again. The field itself is not written here, which
            // would disturb the typing.
            const int64_t percent = std::clamp<int64_t>(100 - typed / kFixedOne, 0, 100);
            hsb[2] = uint16_t(percent * 0xFFFF / 100);
        }
    } else {
        DlgSetItemFixed(kValueBrightnessField, (100 - percentOf(hsb[2])) * kFixedOne);
    }
    // The callback may be empty, so it is tested first. The palette reservation is refreshed after
    // it, and only on a palette display.
    if (record.showNewColour) record.showNewColour(hsb);
    if (displayUsesPalette() && record.paletteReservation) refreshPaletteReservation(record.paletteReservation);
    return 1;
}
