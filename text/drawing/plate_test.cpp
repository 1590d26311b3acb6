/*
 * Keeps the plate and the item print test in two globals that the setters replace, and answers
 * from them whether a colour or an item prints. A colour must be found in its table first, and is
 * then judged as a registration, spot or process colour, in that order.
 */
#include "text/drawing/plate_test.h"

#include "colour/colour_model.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "toolbox/types.h"

namespace {
SeparationPlate gPlate;
ItemPlatePrintTest gPrintTest = nullptr;
constexpr int16_t kProcessPlate = -4;
constexpr int16_t kProcessInks = 4;
}  // namespace

void setSeparationPlate(const SeparationPlate& plate) { gPlate = plate; }
const SeparationPlate& separationPlate() { return gPlate; }
void clearSeparationPlate() {
    gPlate = SeparationPlate{};
    gPrintTest = nullptr;
}

void setItemPlatePrintTest(ItemPlatePrintTest test) { gPrintTest = test; }
int32_t itemPlatePrintTest(ItemObject* item, int32_t first, int32_t second) {
    return gPrintTest ? gPrintTest(item, first, second) : 0;
}

bool colourPrintsOnPlate(int16_t colourId) {
    ColourTable* table = gPlate.colours ? gPlate.colours : currentColourTable();
    PlateInfo info{};
    if (!table || colourPlateInfo(table, colourId, &info) != 1) return false;
    if (colourHasProperty(table, colourId, kRegistrationColourProperty) > 0) return true;
    if (info.spot) return gPlate.colourId != kProcessPlate && info.plateId == gPlate.colourId;
    // The range test guards the index into cmyk. The default processInk of -1 ends here, so a
    // cleared plate takes registration colours only.
    if (gPlate.colourId != kProcessPlate || gPlate.processInk < 0 || gPlate.processInk >= kProcessInks) return false;
    uint16_t cmyk[kMaxColourComponents] = {};
    if (componentsInModel(table, colourId, kFixedOne, kCmykModel, cmyk) == 0) return false;
    return cmyk[gPlate.processInk] != 0;
}
