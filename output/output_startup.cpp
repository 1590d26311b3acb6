#include "output/output_startup.h"

#include "output/output_kinds.h"
#include "output/settings_folder.h"
#include "resources/output_styles.h"

// The sets come from the settings folder; the default sets of the kinds that modules have
// registered by now take their kinds' default names.
void startOutput() {
    loadSettingsFolder(settingsFolder());
    applyDefaultSetNames();
    startOutputKinds();
}

void stopOutput() {
    stopOutputKinds();
    saveSettingsFolder(settingsFolder());
}
