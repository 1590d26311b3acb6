// The plate screens of the job in progress as one object, over the current output set-up:
// which of the settings' two process screen sets a job reads and which it writes, the
// screen of a plate (inherited or in effect), the setting of one of its fields, the resets,
// the plate of a colour; and the modules' part in the plates: hook 303 gives a plate's
// setting byte (whether it is left out), hook 304 hears the job's plates.
#pragma once

#include <cstdint>

#include "output/plate_screens.h"
#include "output/print_settings.h"
#include "toolbox/record_layout.h"

// Hook 303: the block's third word points at this record; a module writes the plate's
// setting byte over the preset 246, which means no answer (0).
constexpr int16_t kHookPlateSetting = 303;
constexpr uint8_t kNoPlateSettingAnswer = 246;
#define PLATE_SETTING_ASK_FIELDS(FIELD) \
    FIELD(colourId, 0, int16_t, swap)   \
    FIELD(setting, 2, uint8_t, keep)    \
    FIELD(zero, 3, uint8_t, keep)
GALLEY_RECORD(PlateSettingAsk, 4, PLATE_SETTING_ASK_FIELDS)
// Hook 304: word 2 the count of entries, word 3 a Handle of them (the caller disposes it).
constexpr int16_t kHookJobPlates = 304;
using PlateReportEntry = PlateSettingAsk;

// The setting byte the modules give the colour's plate (hook 303, to the modules from the
// last loaded); the fallback (the plate's own setting) when none answers.
uint8_t modulePlateSetting(int16_t colourId, uint8_t fallback = 0);

class PlateScreenSet {
public:
    // Kind 1: the plate's inherited screen; kind 2: its screen in effect; from the set the
    // job reads. Negative for another kind or a plate the set-up lacks.
    int32_t screen(int32_t kind, int32_t plate, PlateScreen* out);
    // Kind 3: the plate goes back to its inherited screen; kinds 4 to 8: the field of
    // PlateScreens::setPlateScreenField, in the set the job writes.
    int32_t setScreenField(int32_t kind, int32_t plate, const PlateScreen& record);
    // Bit 0 the first process set, bit 1 the second (the separations'), bit 2 the table.
    int32_t resetScreens(uint32_t flags);
    // The plate (0 to 3 process, then the table's) whose colour is the id, -1 when none;
    // its screen in effect from the second set goes to out.
    int32_t plateOfColour(int16_t colourId, PlateScreen* out);
    // Asks the modules for the setting of each plate (hook 303): the process plates of the
    // second set and every record of the plate table; a plate no module answers for keeps
    // its own; nothing without handlers.
    void askModuleSettings();
    // Tells the modules the job's plates (hook 304): the table's records, then the four
    // process plates in effect in the second set.
    void reportPlates();
    // The plate table's screens written back to their colours (the colours keep what the
    // print dialog set for the next job), then the modules told of the plates (hook 304).
    void storeSpotScreens(class ColourTable* table);

    // Which process set: the second (separations') is read when the job separates or
    // writes its colours as CMYK (general flags 12, 14 or 15), unless named inks print as
    // process colours; it is written whenever the job separates, else as read.
    static bool readsSecondSet(const PrintSettings& settings);
    static bool writesSecondSet(const PrintSettings& settings);

private:
    PlateScreens screens_;
};

// The program's one plate screen object.
PlateScreenSet& plateScreenTable();
