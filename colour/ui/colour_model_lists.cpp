/*
 * Fills the dialog's model and ink choices by walking the model registry and the working table.
 * Models are picked by pane class or by their answer to message 400, and rows carry the model code
 * or the ink's colour id as data, so a choice doesn't depend on its place or its text. For inks
 * the order of collecting matters: model inks come first, then sorted spot colours, and a colour
 * met twice keeps its first place.
 */
#include "colour/ui/colour_model_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "colour/ui/colour_edit_record.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_table_queries.h"
#include "colour/ink_colours.h"
#include "colour/multi_ink_colours.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/locale_text.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/popup_menus.h"

namespace {

constexpr int32_t kModelNameBytes = 129;  // at most 128 characters
constexpr int32_t kColourNameBytes = 256;
constexpr uint32_t kSpotProperty = 1;
constexpr uint32_t kMakeInkColour = 1;
// The standard colours the ink list leaves out: none, white, registration and the four
// process colours other than black's ink.
constexpr int16_t kNotInks[] = {0, 1, 5, 6, 7, 8};
constexpr int32_t kInkShadeColumn = 1;

// The buffer has one byte more than the limit passed and starts zeroed, so a full-length name
// stays terminated and a model that supplies none gives an empty string.
std::string modelName(uint32_t code) {
    char name[kModelNameBytes] = {};
    callColourModel3(code, 0, kModelNameBytes - 1, name);
    return name;
}

std::string colourName(ColourTable* table, int16_t id) {
    char name[kColourNameBytes] = {};
    getColourInfo(table, id, 0, kColourNameBytes, name);
    return name;
}

// The row is selected as it is added, which works because the rows arrive in their final order. A
// row that cannot be added is skipped.
void addModelRow(int16_t popup, uint32_t code, const std::string& name, uint32_t select) {
    int32_t row = -1;
    if (!DlgListAddRow(popup, kDlgRowEnd, &row)) return;
    DlgListSetRowText(popup, row, name);
    DlgListSetRowData(popup, row, int64_t(code));
    if (code == select) DlgListSelectRow(popup, row);
}

}  // namespace

void fillModelPopup(const ColourEditRecord& record, int16_t popup, uint32_t paneClass) {
    ColourTable* table = record.table();
    uint32_t select = record.model;
    // Without a model in the record, a colour of kind 1 supplies the model of its stored value. If
    // select stays 0, no row is selected, since code 0 ends the registry walk and never becomes a
    // row.
    if (!select && colourKind(table, record.colourId()) == 1) {
        char value[kColourValueTextBytes] = {};
        getColourValue(table, record.colourId(), kColourValueFirst, &select, value);
    }
    std::vector<std::pair<std::string, uint32_t>> models;
    for (uint32_t code = firstColourModel(); code; code = nextColourModel(code))
        if (uint32_t(callColourModel6(code)) == paneClass) models.emplace_back(modelName(code), code);
    if (paneClass != kColourSpaceClass)
        std::stable_sort(models.begin(), models.end(), [](const auto& a, const auto& b) {
            return LocaleCompareText(kLocaleStringSort | kLocaleIgnoreCase, a.first.c_str(), -1, b.first.c_str(), -1) < 0;
        });
    for (const auto& [name, code] : models) addModelRow(popup, code, name, select);
}

void inkShadeText(ColourTable* table, int32_t componentId, char* out, int32_t capacity) {
    if (capacity <= 0) return;
    out[0] = 0;
    InkSourceRecord r{};
    // Component 0 stands for no component; it and an id the table doesn't know both leave the text
    // empty.
    if (!componentId || !componentById(table, componentId, &r)) return;
    uint32_t shade = 0;
    // The shade is copied out of the share bytes, which makes no demand on their alignment. Full
    // shade is 0xFFFF: 26214 gives (2621400 + 32767) / 65535 = 40, shown as "40%". The 64-bit
    // product keeps a large stored number from overflowing.
    std::memcpy(&shade, r.shareData, sizeof shade);
    std::snprintf(out, size_t(capacity), "%u%%", unsigned((uint64_t(shade) * 100 + 0x7FFF) / 0xFFFF));
}

// Overwrites both cells, the data and the text of a row that must already exist. The ink's id goes
// in as row data, and its name is set as row text besides being drawn in the cell.
void putInkListCell(ColourTable* table, int16_t list, int32_t row, const InkRow& ink) {
    ColourCellData data{};
    data.table = ObjectRefOf(table);
    data.colourId = ink.inkColourId;
    data.style = 9;
    data.paletteSlot = -1;
    const std::string name = colourName(table, ink.inkColourId);
    HMENU cell = MenuNew();
    appendColourCell(cell, data, 0, name.c_str());
    DlgListSetCell(list, row, 0, cell);
    char shade[16] = {};
    inkShadeText(table, ink.componentId, shade, sizeof shade);
    HMENU shadeCell = MenuNew();
    MenuAppendItem(shadeCell, shade);
    DlgListSetCell(list, row, kInkShadeColumn, shadeCell);
    DlgListSetRowData(list, row, ink.inkColourId);
    DlgListSetRowText(list, row, name);
}

bool fillInkList(const ColourEditRecord& record, int16_t list, uint32_t model, int16_t select,
                 std::vector<InkRow>& rowsOut) {
    ColourTable* table = record.table();
    const int16_t edited = record.colourId();
    rowsOut.clear();
    const auto addInk = [&](int16_t ink) {
        // An id with the top bit set is negative and means no colour. Duplicates are dropped here,
        // so a spot colour that a model already supplied is not listed again.
        if (ink & 0x8000) return;
        for (const InkRow& r : rowsOut)
            if (r.inkColourId == ink) return;
        // Only a colour of kind 2 is asked for its component of this ink; for others the 0 makes
        // the shade cell empty.
        rowsOut.push_back({ink, colourKind(table, edited) == 2 ? inkShareOfColour(table, edited, ink) : 0});
    };
    const auto addModel = [&](uint32_t code) {
        // A model that doesn't answer message 400 adds nothing, even when the caller named it.
        if (!callColourModel400(code)) return;
        const int32_t n = std::max(0, callColourModel(code));
        for (int32_t i = 0; i < n; ++i) addInk(colourOfLibraryByIndex(table, code, i, kMakeInkColour));
    };
    if (model) {
        addModel(model);
    } else {
        for (uint32_t code = firstColourModel(); code; code = nextColourModel(code)) addModel(code);
    }
    std::vector<std::pair<std::string, int16_t>> spots;
    for (int16_t id = firstColourId(table, 0); !(id & 0x8000); id = nextColourId(table, 0, id)) {
        // These exclusions apply to the spot pass alone; inks supplied by a model go through
        // addInk without them.
        if (id == edited || std::find(std::begin(kNotInks), std::end(kNotInks), id) != std::end(kNotInks)) continue;
        if (colourKind(table, id) == 1 && colourHasProperty(table, id, kSpotProperty)) spots.emplace_back(colourName(table, id), id);
    }
    std::stable_sort(spots.begin(), spots.end(), [](const auto& a, const auto& b) {
        return LocaleCompareText(kLocaleStringSort | kLocaleIgnoreCase, a.first.c_str(), -1, b.first.c_str(), -1) < 0;
    });
    for (const auto& [name, id] : spots) addInk(id);

    // Existing rows are reused, and the list is then trimmed from its end so the remaining indices
    // hold. With 12 old rows and 9 inks, rows 0 to 8 are overwritten and 11, 10 and 9 deleted.
    // Afterwards list row i matches rowsOut[i], and a select that isn't among the inks leaves -1
    // as the selection.
    int32_t selected = -1;
    for (size_t i = 0; i < rowsOut.size(); ++i) {
        const int32_t row = int32_t(i);
        if (row >= DlgListRowCount(list)) DlgListAddRow(list, kDlgRowEnd, nullptr);
        putInkListCell(table, list, row, rowsOut[i]);
        if (rowsOut[i].inkColourId == select) selected = row;
    }
    while (DlgListRowCount(list) > int32_t(rowsOut.size())) DlgListDeleteRow(list, DlgListRowCount(list) - 1);
    DlgListSelectRow(list, selected);
    return true;
}

// Items are added after whatever the menu already holds, so a caller refilling it must empty it
// first. Each item's data is the model code.
void fillComponentModelPopup(HMENU menu) {
    if (!menu) return;
    for (uint32_t code = firstColourModel(); code; code = nextColourModel(code)) {
        if (!callColourModel400(code)) continue;
        char name[129] = {};
        callColourModel3(code, 0, 128, name);
        MenuAppendDataItem(menu, name, int64_t(code));
    }
}
