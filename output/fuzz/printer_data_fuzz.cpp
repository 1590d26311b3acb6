// Fuzz target: a printer data store image of arbitrary bytes. An image that opens as a
// 'SALJ' store is walked by every reader of printer data: the selectors, the ink name
// list (looked up and added to), the texts and the custom page size call, the page sizes
// by index, name and in turn, the page-size request and the insertions, and the screen
// presets with the plate screens that read them.
#include <cstdint>
#include <cstring>

#include "colour/colour_space_stack.h"
#include "output/plate_screens.h"
#include "output/printer_data.h"
#include "output/printer_description_state.h"
#include "output/sheet_placement.h"
#include "output/ps_stream.h"
#include "toolbox/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    Handle store = HandleNew(int32_t(size));
    if (!store) return 0;
    if (size) std::memcpy(*store, data, size);
    if (BlockStoreCheckType(store, kPrinterDataType, nullptr, 0)) {
        PsStream stream;
        setCurrentPsStream(&stream);
        for (int32_t which = 0; which <= 7; ++which)
            for (uint16_t index : {uint16_t(0), uint16_t(1), uint16_t(7), uint16_t(0xFFFF)}) {
                uint16_t id = 0;
                blockStoreChainRecord(store, printerSelector(which, index), &id);
                psWritePrinterDataText(store, id, kPsSpaceBefore | kPsLineEndAfter);
            }
        inkNamePosition(store, "Cyan", 0);
        inkNamePosition(store, "Black", kAddInkName);
        psWriteCustomPageSize(store, kPsSpaceBefore, 700 << 16, 900 << 16, 0, 0, 1);
        PageSizeAnswer size;
        for (int32_t kind = 0; kind <= 4; ++kind)
            for (int32_t index : {-1, 0, 1, 2, 0xFFFF, 0x10000}) pageSizeRecord(store, kind, index, "A4", &size);

        PrintSettings settings;
        settings.resolution = 1200;
        settings.halftoneFrequency = 150 << 16;
        OutputSetup setup;
        setup.printSettings = &settings;
        setup.printerData = store;
        OutputDeviceRecord device;
        device.stateFlags = kDeviceCustomPaper;
        setup.device = &device;
        pushOutputSetup(&setup);
        for (int32_t point = 0; point <= 9; ++point) psWriteInsertion(point);
        settings.paperSizeId = 0;
        psWritePageDeviceBlock(612 << 16, 792 << 16);
        PlateScreens screens;
        PlateScreen screen;
        for (int32_t plate = 0; plate < 4; ++plate) screens.getPlateScreen(plate, false, &screen);
        popOutputSetup(&setup);
        disposeScreenPresets(setup);
        setCurrentPsStream(nullptr);
    }
    BlockStoreDispose(store);
    return 0;
}
