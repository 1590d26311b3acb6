#include "output/print_settings.h"

// Every default of both records is zero for now; the records arrive zero-filled.
void defaultPrintSettings(Handle printSettings) {
    if (!printSettings || HandleSize(printSettings) != kPrintSettingsSize) return;
}

void defaultOutputSettings(Handle outputSettings) {
    if (!outputSettings || HandleSize(outputSettings) != kOutputSettingsSize) return;
}
