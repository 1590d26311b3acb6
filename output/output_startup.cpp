#include "output/output_startup.h"

#include "output/eps_comments.h"
#include "output/output_kinds.h"
#include "output/postscript_job.h"
#include "output/settings_folder.h"
#include "resources/output_styles.h"

namespace {
OutputInterfaceCall gStartManager = nullptr;
OutputInterfaceCall gStopManager = nullptr;
}  // namespace

void setOutputManagerCalls(OutputInterfaceCall start, OutputInterfaceCall stop) {
    gStartManager = start;
    gStopManager = stop;
}

OutputInterfaceCall installedOutputManagerStart() { return gStartManager; }

// The sets come from the settings folder; the default sets of the kinds that modules have
// registered by now take their kinds' default names.
void startOutput() {
    loadSettingsFolder(settingsFolder());
    applyDefaultSetNames();
    if (gStartManager) gStartManager();
    installPostScriptJobParts();
    startOutputKinds();
    installEpsCommentReader();
}

void stopOutput() {
    stopOutputKinds();
    if (gStopManager) gStopManager();
    saveSettingsFolder(settingsFolder());
}
