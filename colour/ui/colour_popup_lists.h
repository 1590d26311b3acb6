// Colour lists and popups: each cell is a small popup-menu object holding a swatch of the
// colour and its name. The program's own cells carry 24 bytes of type 'sdec' that the
// registered drawer turns into a swatch; cells that add-on modules build carry the popup
// layer's swatch data instead. Also the row builder of the colour dialog's list, with its
// cache, and the add-on entries that fill, rebuild and select in a module's colour list.
// Window thread only.
#pragma once

#include <cstdint>

#include "colour/display_palette.h"
#include "toolbox/platform_types.h"
#include "toolbox/text_string.h"

class ColourTable;
struct MenuDataDrawParams;

constexpr uint32_t kColourCellType = 0x73646563;  // 'sdec'

// The data of a colour cell.
struct ColourCellData {
    uint32_t table;        // the ColourTable's object reference
    int16_t colourId;      // -3 the none entry, another id with bit 15 set no colour
    int16_t unused6;
    int32_t style;         // 9, or 13 for the marked form
    int32_t swatchWidth;   // set when the cell is measured
    int32_t swatchHeight;
    int16_t paletteSlot;   // 0 to 9 in the colour dialog's swatch palette, or -1
    int16_t unused22;
};
static_assert(sizeof(ColourCellData) == 24);

// Special ids of the lists.
enum : int16_t { kColourRowNoColour = -2, kColourRowNone = -3, kColourRowPortColour = -5 };
// Interface texts of the special rows, and the kind column's strings.
enum : int32_t { kTextNoneRow = 63, kTextNoColourRow = 334, kTextPortColourRow = 635 };
enum : int32_t { kStringProcessColour = 8702, kStringSpotColour = 8703 };

// The drawer of 'sdec' cells: 1 measures, 0 draws; answers lastErrorCode.
int32_t drawColourCell(MenuDataDrawParams* params);
// Registers drawColourCell for 'sdec' (again replaces it); every dialog that shows colour
// cells calls it when it sets up its list.
void registerColourCellDrawer();
// The swatch palette of the colour dialog's list (10 entries, a row's slot its row number
// modulo 10) and the list's visible height; slots are drawn only within that height.
void setColourCellPalette(PaletteReservation palette, int32_t listHeight);

// Builds a cell of the common form: the 'sdec' data, then the text item with the flag.
void appendColourCell(HMENU cell, const ColourCellData& data, uint32_t flag, const char* text);
// Puts a colour cell of the data and name (null: none) into column 0 of the list's row: 0.
int32_t putColourListCell(int16_t list, const ColourCellData& data, int32_t row, StringRef name);
// Builds or refreshes a row of the colour dialog's list. cache: the row's 20 bytes (colour
// id at 0, display colour at 4); cell: the row's cell, made when 0. True when the colour or
// the name changed and the row must be stored again.
bool setColourDialogRow(ColourTable* table, int16_t colourId, uint32_t flags, int16_t paletteSlot, uint8_t* cache,
                        HMENU* cell);
// The colour id a row's cell names (its 'sdec' or swatch data), -4 for none.
int16_t listRowColourId(int16_t list, int32_t row);

// Add-on entries (error pair). A null table is the current one.
int32_t makeColourPopupCell(ColourTable* table, int16_t colourId, uint32_t flag, const char* text, HMENU* cell);
int32_t makeColourPopupCellRef(ColourTable* table, int16_t colourId, uint32_t flag, StringRef text, HMENU* cell);
// Inserts a row at position (-2 the top, -3 the end) with the colour's cell in column 0 and,
// in a list of several columns, the colour's kind in column 1.
int32_t setColourListRow(int16_t list, int32_t position, ColourTable* table, int16_t colourId, uint32_t flags,
                         const char* text);
int32_t setColourListRowRef(int16_t list, int32_t position, ColourTable* table, int16_t colourId, uint32_t flags,
                            StringRef text);
int32_t appendColourRows(int16_t list, ColourTable* table, uint32_t flags);
int32_t appendColourRowsWithNone(int16_t list, ColourTable* table, uint8_t withNone, uint32_t flags);
int32_t rebuildColourList(int16_t list, uint32_t flags, uint8_t withNone, uint32_t rowFlags, ColourTable* table);
int32_t selectColourInList(int16_t list, int16_t colourId, uint32_t flags);

// A module's swatch: drawn into dc within rect; rgb is the colour of ids with bit 15 set
// other than -2, -3 and -5, frame an optional frame colour.
struct ModuleSwatchRequest {
    HDC dc;
    const SysRect* rect;
    ColourTable* table;
    int32_t colourId;
    const uint16_t* rgb;
    const uint16_t* frame;
    uint32_t drawFlags;
};
int32_t drawModuleColourSwatch(const ModuleSwatchRequest* request);

// A new popup menu in *menu with one swatch item of the colour (its data: the table's
// reference, the current table for null, then the colour id): 6 without a menu pointer.
int32_t newColourSwatchMenu(ColourTable* table, int16_t colourId, HMENU* menu);
