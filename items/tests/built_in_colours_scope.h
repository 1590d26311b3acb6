// The colour services for a test, with the built-in colours in a document (white 0, black
// 1, registration 8); stopped again at the scope's end.
#pragma once

#include "colour/colour_curves.h"
#include "colour/colour_list.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_state_stack.h"
#include "document/document_model.h"
#include "fileformat/tests/program_resources.h"
#include "resources/colour_list_exchange.h"
#include "resources/resource_tables.h"

struct BuiltInColoursScope {
    template <class Record>
    explicit BuiltInColoursScope(Record& record) {
        ready = loadColourTables() == noErr && startColourModelServices() == 1 && initColourStateStack() == 0;
        ResourceTables* tables = record.model ? record.model->resourceTables : nullptr;
        ready = ready && tables && addBuiltInColours(tables->colours);
    }
    ~BuiltInColoursScope() {
        stopColourModelServices();
        disposeColourCurves();
        disposeColourStateStack();
    }
    ScopedProgramResources resources;
    bool ready = false;
};
