// The interface's answers to the model's seams, installed when the program starts. This
// file is linked whole into every program on the interface (not taken from the library only
// when named), so its installers run wherever the interface is part of the program.
#include "fonts/ui/missing_fonts_dialog.h"
#include "resources/ui/conflict_dialogs.h"
#include "text/ui/text_key_events.h"

namespace {

bool installInterfaceSeams() {
    installMissingFontsDialog();
    installConflictDialogs();
    installTextKeyQueue();
    return true;
}

const bool gInterfaceSeamsInstalled = installInterfaceSeams();

}  // namespace
