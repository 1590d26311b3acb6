#include "output/output_startup.h"

#include "output/settings_folder.h"

void startOutput() { loadSettingsFolder(settingsFolder()); }

void stopOutput() { saveSettingsFolder(settingsFolder()); }
