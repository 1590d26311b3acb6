// The census of output's records with a stored or module-read layout, declared from field
// lists: one table gives the size checks and the round trips of each.
#include <gtest/gtest.h>

#include "output/device_description.h"
#include "output/ppd/description_folder.h"
#include "output/ppd/printer_description_table.h"
#include "output/sheet_placement.h"
#include "toolbox/tests/record_census.h"

namespace {

#define OUTPUT_RECORDS(RECORD)                \
    RECORD(PrinterDescriptionRecord, 728)     \
    RECORD(DescriptionSupplyBlock, 748)       \
    RECORD(SheetPlacement, 76)                \
    RECORD(DevicePaperSize, 128)              \
    RECORD(DeviceResolution, 52)

GALLEY_RECORD_CENSUS(OutputRecordsFollowTheirFieldLists, OUTPUT_RECORDS)

}  // namespace
