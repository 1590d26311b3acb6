/*
 * Builds, draws, searches and rebuilds the colour rows of dialog lists and popup menus. A cell is
 * itself a small menu: a swatch item whose data starts with a table reference and a colour id,
 * usually followed by a text item. Some cells use the popup layer's own swatch item, others a
 * custom data item drawn by drawColourCell, and listRowColourId reads the id back from either
 * kind. The list functions rest on setColourListRow, which adds a single row, and find existing
 * rows by that stored id. The custom cells share one palette setting, which has to be set before
 * slotted swatches are drawn.
 */
#include "colour/ui/colour_popup_lists.h"

#include <cstring>
#include <string>

#include "colour/colour_list.h"
#include "colour/colour_query.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "toolbox/api_error.h"
#include "toolbox/device_context.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/drawing_tools.h"
#include "resources/resource_list.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/popup_menus.h"

namespace {

constexpr int32_t kPlainStyle = 9, kMarkedStyle = 13;
constexpr int32_t kModuleNameBytes = 65;
// The kind column's text of a spot colour is set apart by this item flag.
constexpr uint32_t kSpotTextFlag = 0x1000000;
// Position markers for setColourListRow, which turns them into row 0 and the list's own end value;
// other positions are passed on as row numbers.
constexpr int32_t kRowTop = -2, kRowEnd = -3;
constexpr uint16_t kWhite[3] = {0xFFFF, 0xFFFF, 0xFFFF};

// The reservation and visible height that drawColourCell uses for slotted cells. There is one
// instance for all lists, so the latest setColourCellPalette applies to every such cell.
struct CellPalette {
    PaletteReservation palette = nullptr;
    int32_t listHeight = 0;
};
CellPalette& cellPalette() {
    static CellPalette p;
    return p;
}

// Tests bit 15, which is set in every negative 16-bit id: -2 is 0xFFFE. The id loops use it as
// their end mark.
bool noId(int32_t id) { return (id & 0x8000) != 0; }

ColourTable* tableOf(const ColourCellData& data) { return ObjectFromRefAs<ColourTable>(data.table); }

// The swatch colour: high bytes of the 16-bit components, palette-relative on a colour display.
ColorRef nativeColour(const uint16_t* rgb) {
    ColorRef c = ColorRefOf(uint8_t(rgb[0] >> 8), uint8_t(rgb[1] >> 8), uint8_t(rgb[2] >> 8));
    return colourDisplay() ? c | kPaletteRelativeColour : c;
}

std::string colourName(ColourTable* table, int16_t id) {
    // Zeroed first, so the name is empty if the lookup writes nothing.
    char name[256] = {};
    getColourInfo(table, id, 0, sizeof name, name);
    return name;
}

// A module's list item: 1 and above.
bool badList(int16_t list) { return list < 1; }

// A new cell with the popup layer's swatch data and the text.
HMENU moduleCell(ColourTable* table, int16_t id, uint32_t flag, const std::string& text) {
    HMENU cell = MenuNew();
    // The reference fills bytes 0 to 3 and the id bytes 4 and 5. listRowColourId reads the id from
    // that offset, so the two must change together.
    uint8_t data[kMenuSwatchDataSize] = {};
    const uint32_t ref = table ? ObjectRefOf(table) : 0;
    std::memcpy(data, &ref, sizeof ref);
    std::memcpy(data + 4, &id, sizeof id);
    MenuAppendSwatchItem(cell, 0, data);
    const int32_t item = MenuAppendItem(cell, text);
    if (flag) MenuSetItemStyle(cell, item, flag);
    return cell;
}

std::string moduleText(ColourTable* table, int16_t id, const char* text) {
    // A given text is used in full, even when empty; only a name looked up in the table is cut to
    // 65 bytes.
    if (text) return text;
    std::string name = colourName(table, id);
    if (name.size() > size_t(kModuleNameBytes)) name.resize(size_t(kModuleNameBytes));
    return name;
}

}  // namespace

// Answers two messages: 1 measures the swatch and 0 draws it. Others are marked as not handled.
int32_t drawColourCell(MenuDataDrawParams* params) {
    if (!params || !params->item || !params->data) return lastErrorCode();
    auto* data = static_cast<ColourCellData*>(params->data);
    MenuItemContext& item = *params->item;
    if (params->message == 1) {
        SysRect size{};
        MenuSwatchSize(item.dc, 0, &size);
        // The size arrives in left and top. It is kept in the cell's own data because the draw
        // message builds its rectangle from it, so measuring has to come first.
        data->swatchWidth = size.left;
        data->swatchHeight = size.top;
        params->handled = 1;
        return lastErrorCode();
    }
    if (params->message != 0) {
        params->handled = 0;
        return lastErrorCode();
    }
    const SysRect swatch{item.rect.left, item.rect.top, item.rect.left + data->swatchWidth,
                         item.rect.top + data->swatchHeight};
    const bool inPalette = data->paletteSlot != kNoPaletteSlot;
    // A swatch of the dialog's list is drawn only while it shows in the list.
    if (inPalette && (swatch.bottom <= 0 || swatch.top >= cellPalette().listHeight)) return lastErrorCode();
    // White remains for negative ids other than the none row, which is drawn through a flag
    // instead.
    uint16_t rgb[3] = {kWhite[0], kWhite[1], kWhite[2]};
    uint32_t flags = 0;
    if (data->colourId == kColourRowNone) flags = kSwatchNoColour;
    else if (!noId(data->colourId)) displayColourOf(tableOf(*data), data->colourId, 0x10000, rgb);
    if (item.state & kMenuItemHighlighted) flags += kSwatchHighlighted;

    ColorRef colour = nativeColour(rgb);
    HPALETTE previous = 0;
    const PaletteReservation palette = cellPalette().palette;
    if (displayUsesPalette() && palette) {
        if (inPalette) {
            // The colour is written into the cell's own entry and then named by its system slot.
            // If no slot is assigned, the direct colour from above is used.
            const ScreenRgb entry{rgb[0], rgb[1], rgb[2]};
            setReservationColours(palette, uint8_t(data->paletteSlot), 1, &entry);
            refreshPaletteReservation(palette);
            const int16_t system = reservationSlot(palette, uint16_t(data->paletteSlot));
            if (system != kNoPaletteSlot) colour = 0x01000000u | uint32_t(system);
        }
        previous = SelectPalette(item.dc, displayPalette(), false);
        RealizePalette(item.dc);
    }
    MenuDrawSwatch(item.dc, &swatch, &colour, nullptr, flags);
    // The context belongs to the caller, so its palette is put back once the swatch is drawn.
    if (previous) SelectPalette(item.dc, previous, false);
    params->handled = 1;
    return lastErrorCode();
}

void registerColourCellDrawer() { MenuRegisterDataDrawer(kColourCellType, drawColourCell); }

void setColourCellPalette(PaletteReservation palette, int32_t listHeight) { cellPalette() = {palette, listHeight}; }

void appendColourCell(HMENU cell, const ColourCellData& data, uint32_t flag, const char* text) {
    const int32_t item = MenuAppendDataItem(cell, kColourCellType, &data, sizeof data);
    // The swatch is item 1 and the text item 2, an order setColourDialogRow relies on when it
    // reads the name back.
    MenuSetItemStyle(cell, item, 0);
    const int32_t textItem = MenuAppendItem(cell, text ? text : "");
    if (flag) MenuSetItemStyle(cell, textItem, flag);
}

int32_t putColourListCell(int16_t list, const ColourCellData& data, int32_t row, StringRef name) {
    const String* text = name ? String::fromRef(name) : nullptr;
    HMENU cell = MenuNew();
    appendColourCell(cell, data, 0, text ? text->c_str() : "");
    // The cell is disposed of here only if the list did not take it, since nothing else would then
    // hold the handle. The result is 0 either way.
    if (!DlgListSetCell(list, row, 0, cell)) MenuDispose(cell);
    return 0;
}

bool setColourDialogRow(ColourTable* table, int16_t colourId, uint32_t flags, int16_t paletteSlot, uint8_t* cache,
                        HMENU* cell) {
    // Brings one cell up to date and reports whether its content changed. Cache and cell are both
    // optional: without a cache only the name is compared, and without a cell only the cache is
    // refreshed. Making a new cell does not count as a change by itself.
    bool changed = false;
    if (cache) {
        uint16_t rgb[3] = {};
        displayColourOf(table, colourId, 0x10000, rgb);
        int16_t cachedId;
        uint16_t cachedRgb[3];
        // The 20-byte record holds the id in bytes 0 and 1 and the colour in bytes 4 to 9, with
        // the rest zeroed. Copying by bytes avoids any need for alignment.
        std::memcpy(&cachedId, cache, 2);
        std::memcpy(cachedRgb, cache + 4, 6);
        changed = cachedId != colourId || std::memcmp(cachedRgb, rgb, 6) != 0;
        std::memset(cache, 0, 20);
        std::memcpy(cache, &colourId, 2);
        std::memcpy(cache + 4, rgb, 6);
    }
    if (!cell) return changed;
    const std::string name = colourName(table, colourId);
    const bool existed = *cell != 0;
    if (!existed) *cell = MenuNew();
    // The cache knows nothing of names, so a renamed colour with the same value is caught by
    // comparing the text shown.
    if (!changed && existed) {
        std::string shown;
        MenuGetItemText(*cell, 2, &shown);
        if (shown == name) return false;
        changed = true;
    }
    // Emptied and refilled under the same handle, so whoever already holds the cell sees the new
    // content.
    MenuClear(*cell);
    ColourCellData data{};
    data.table = table ? ObjectRefOf(table) : 0;
    data.colourId = colourId;
    data.style = flags & 1 ? kMarkedStyle : kPlainStyle;
    data.paletteSlot = paletteSlot;
    appendColourCell(*cell, data, 0, name.c_str());
    return changed;
}

int16_t listRowColourId(int16_t list, int32_t row) {
    const HMENU cell = DlgListGetCell(list, row, 0);
    if (!cell) return kNoColour;
    // Menu items count from 1. The first swatch item of either type gives the answer, provided it
    // holds at least the 6 bytes up to the end of the id.
    for (int32_t item = 1; item <= MenuCount(cell); ++item) {
        uint32_t type = 0;
        uint8_t data[kMenuSwatchDataSize] = {};
        const int32_t size = MenuGetDataItem(cell, item, &type, data, sizeof data);
        if ((type == kColourCellType || type == kMenuSwatchType) && size >= 6) {
            int16_t id;
            std::memcpy(&id, data + 4, 2);
            return id;
        }
    }
    return kNoColour;
}

int32_t makeColourPopupCell(ColourTable* table, int16_t colourId, uint32_t flag, const char* text, HMENU* cell) {
    ApiCall api;
    if (!cell) return api.fail(8);
    if (!table) table = currentColourTable();
    *cell = moduleCell(table, colourId, flag, moduleText(table, colourId, text));
    return 0;
}

int32_t makeColourPopupCellRef(ColourTable* table, int16_t colourId, uint32_t flag, StringRef text, HMENU* cell) {
    // A null reference stays a null text, which makes the cell show the colour's own name.
    const String* s = text ? String::fromRef(text) : nullptr;
    return makeColourPopupCell(table, colourId, flag, s ? s->c_str() : nullptr, cell);
}

int32_t setColourListRow(int16_t list, int32_t position, ColourTable* table, int16_t colourId, uint32_t flags,
                         const char* text) {
    ApiCall api;
    if (badList(list)) return api.fail(kApiNoObject);
    if (!table) table = currentColourTable();
    int32_t row = 0;
    // Row receives the number the list gave the new row, which is needed to fill the cells when
    // the row goes to the end.
    if (!DlgListAddRow(list, position == kRowTop ? 0 : position == kRowEnd ? kDlgRowEnd : position, &row))
        return api.fail(kApiNoObject);
    DlgListSetCell(list, row, 0, moduleCell(table, colourId, flags, moduleText(table, colourId, text)));
    // Ids 0, 8 and -5 to -2 get no kind text; other rows get spot or process, if the list has a
    // second column.
    const bool special = colourId == 0 || colourId == 8 || (colourId >= -5 && colourId <= -2);
    if (DlgListColumnCount(list) > 1 && !special) {
        HMENU kind = MenuNew();
        const bool spot = colourHasProperty(table, colourId, 1) != 0;
        const int32_t item = MenuAppendStringId(kind, spot ? kStringSpotColour : kStringProcessColour);
        if (spot) MenuSetItemStyle(kind, item, kSpotTextFlag);
        DlgListSetCell(list, row, 1, kind);
    }
    return 0;
}

int32_t setColourListRowRef(int16_t list, int32_t position, ColourTable* table, int16_t colourId, uint32_t flags,
                            StringRef text) {
    const String* s = text ? String::fromRef(text) : nullptr;
    return setColourListRow(list, position, table, colourId, flags, s ? s->c_str() : nullptr);
}

int32_t appendColourRows(int16_t list, ColourTable* table, uint32_t flags) {
    ApiCall api;
    if (badList(list)) return api.fail(kApiNoObject);
    if (!ensureColourTable(&table)) {
        setLastError(kApiOutOfRange);
        return kApiOutOfRange;
    }
    // Stops at the first row that fails and returns its code; rows already added stay in the list.
    for (int16_t id = firstColourId(table, 0); !noId(id); id = nextColourId(table, 0, id))
        if (const int32_t result = setColourListRow(list, kRowEnd, table, id, flags, nullptr); result != 0)
            return result;
    return 0;
}

int32_t appendColourRowsWithNone(int16_t list, ColourTable* table, uint8_t withNone, uint32_t flags) {
    ApiCall api;
    if (badList(list)) return api.fail(kApiNoObject);
    if (withNone) {
        const std::string text = interfaceString(kTextPortColourRow);
        // Goes in at row 0, above whatever the list holds, while the colours that follow are added
        // at the end.
        if (const int32_t result = setColourListRow(list, kRowTop, table, kColourRowPortColour, flags, text.c_str()))
            return result;
    }
    return appendColourRows(list, table, flags);
}

int32_t rebuildColourList(int16_t list, uint32_t flags, uint8_t withNone, uint32_t rowFlags, ColourTable* table) {
    ApiCall api;
    // This flag turns the call into a no-op, and is tested even before the list number.
    if (flags & 0x8000) return 0;
    if (badList(list)) return api.fail(kApiNoObject);
    bool hadNoneRow = false;
    // Runs from the last row up, so a deletion does not shift the rows still to be visited. Each
    // id is read before its row goes.
    for (int32_t row = DlgListRowCount(list) - 1; row >= 0; --row) {
        hadNoneRow = hadNoneRow || listRowColourId(list, row) == kColourRowNone;
        DlgListDeleteRow(list, row);
    }
    // A none row is put back only if there was one. It is added first, so a port colour row,
    // inserted at the top afterwards, ends up above it.
    if (hadNoneRow) {
        const std::string text = interfaceString(kTextNoneRow);
        setColourListRow(list, kRowTop, table, kColourRowNone, rowFlags | 1, text.c_str());
    }
    return appendColourRowsWithNone(list, table, withNone, rowFlags);
}

int32_t selectColourInList(int16_t list, int16_t colourId, uint32_t flags) {
    ApiCall api;
    if (badList(list)) return api.fail(kApiNoObject);
    // The "no colour" row exists only while it is selected: it is added on demand at row 0 and
    // removed when another colour is chosen.
    const bool topIsNoColour = DlgListRowCount(list) > 0 && listRowColourId(list, 0) == kColourRowNoColour;
    if (colourId == kColourRowNoColour) {
        if (!topIsNoColour) {
            const std::string text = interfaceString(kTextNoColourRow);
            setColourListRow(list, kRowTop, nullptr, kColourRowNoColour, flags | 1, text.c_str());
        }
        DlgListSelectRow(list, 0);
        return 0;
    }
    // Removed before the search, so the row found is still right when it is selected.
    if (topIsNoColour) DlgListDeleteRow(list, 0);
    int32_t found = -1;
    // Searches upwards from the end, so the last of several matching rows wins. Without a match,
    // -1 is passed on as the selection.
    for (int32_t row = DlgListRowCount(list) - 1; row >= 0 && found < 0; --row)
        if (listRowColourId(list, row) == colourId) found = row;
    DlgListSelectRow(list, found);
    return 0;
}

int32_t drawModuleColourSwatch(const ModuleSwatchRequest* request) {
    clearLastError();
    if (!request || !request->rect) return lastErrorCode();
    const SysRect rect = *request->rect;
    const auto id = int16_t(request->colourId);
    uint32_t flags = request->drawFlags;
    ColorRef fill = 0;
    bool hasFill = true;
    // The none row gets a flag and no fill, and the port colour row takes the context's current
    // text colour. Other negative ids use the colour in the request, or no fill if it has none;
    // the rest are looked up in the table.
    if (id == kColourRowNone) {
        flags |= kSwatchNoColour;
        hasFill = false;
    } else if (id == kColourRowPortColour) {
        fill = GetTextColor(request->dc);
    } else if (id == kColourRowNoColour) {
        fill = nativeColour(kWhite);
    } else if (noId(id)) {
        hasFill = request->rgb != nullptr;
        if (hasFill) fill = nativeColour(request->rgb);
    } else {
        uint16_t rgb[3] = {};
        displayColourOf(request->table, id, 0x10000, rgb);
        fill = nativeColour(rgb);
    }
    HPALETTE previous = 0;
    // The none and port colour rows need nothing from the display palette, so the context's
    // palette stays selected for them.
    if (displayUsesPalette() && id != kColourRowNone && id != kColourRowPortColour) {
        previous = SelectPalette(request->dc, displayPalette(), false);
        RealizePalette(request->dc);
    }
    ColorRef frame = 0;
    if (request->frame)
        frame = ColorRefOf(uint8_t(request->frame[0] >> 8), uint8_t(request->frame[1] >> 8), uint8_t(request->frame[2] >> 8));
    MenuDrawSwatch(request->dc, &rect, hasFill ? &fill : nullptr, request->frame ? &frame : nullptr, flags);
    if (previous) SelectPalette(request->dc, previous, false);
    return lastErrorCode();
}

int32_t newColourSwatchMenu(ColourTable* table, int16_t colourId, HMENU* menu) {
    ApiCall api;
    if (!menu) return api.fail(kApiMissingArgument1);
    if (!table) table = currentColourTable();
    *menu = MenuNew();
    // The same data layout as in moduleCell, but the menu gets a swatch alone, with no text item.
    uint8_t data[kMenuSwatchDataSize] = {};
    const uint32_t ref = table ? ObjectRefOf(table) : 0;
    std::memcpy(data, &ref, sizeof ref);
    std::memcpy(data + 4, &colourId, sizeof colourId);
    MenuAppendSwatchItem(*menu, 0, data);
    return 0;
}
