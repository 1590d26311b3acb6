// The program's services a print job needs in a benchmark: the resource file, the hook bus,
// the PostScript job's parts and the output kinds, and the colour tables with the program's
// own colours. Made first and let go last by the benchmark's document.
#pragma once

#include "colour/colour_curves.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_state_stack.h"
#include "colour/colour_table_queries.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "output/output_kinds.h"
#include "output/postscript_job.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/resources.h"

class PrintServices {
public:
    PrintServices() {
        if (appResourceFile < 0 && openApplicationResources() != noErr) return;
        ResourceUseFile(appResourceFile);
        started_ = true;
        startHookBus();
        installPostScriptJobParts();
        startOutputKinds();
        ok_ = loadColourTables() == noErr && startColourModelServices() == 1 && initColourStateStack() == 0;
        ColourTable* colours = currentColourTable();
        ok_ = ok_ && colours && addBuiltInColours(colourListOf(colours)->list());
        flushPendingHookRegistrations(kProgramOwnerCode);
    }
    ~PrintServices() {
        if (!started_) return;
        stopOutputKinds();
        setOutputJobParts({});
        stopHookBus();
    }
    PrintServices(const PrintServices&) = delete;
    PrintServices& operator=(const PrintServices&) = delete;
    // Whether every service came up.
    bool ok() const { return ok_; }

private:
    bool ok_ = false, started_ = false;
};
