// What the fuzz targets that open documents set up once: the hook bus, the document table
// and the project registry, with alerts answered by default; all taken down at exit.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "document/document_table.h"
#include "document/project_registry.h"
#include "modules/hook_bus.h"
#include "text/stories/story_operations.h"
#include "toolbox/alerts.h"

// Blocks walked or loaded per block of the input, and bytes in use per byte of it, beyond
// a floor: what a read of damaged bytes may cost at most.
constexpr uint64_t kOpenFuzzWalkFactor = 64;
constexpr int64_t kOpenFuzzMemoryFactor = 64;
constexpr int64_t kOpenFuzzMemoryFloor = 16 << 20;

// Questions the open asks (the settings question, the fix-up alerts) get the default
// answer, as a user pressing Return would give.
inline void answerAlertsByDefault() {
    AlertSetResponder([](const AlertRecord&) { return int16_t{1}; });
}

// The alerts of one run forgotten, so that the log does not grow from run to run.
inline void forgetAlerts() {
    if (AlertLog().empty()) return;
    AlertLogClear();
    answerAlertsByDefault();
}

inline void startOpenFuzzOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    startHookBus();
    answerAlertsByDefault();
    startDocumentTable();
    startProjectRegistry();
    // Taken down before the program's statics go, as the program itself does.
    std::atexit([] {
        clearCurrentParagraphFormat();
        stopProjectRegistry();
        stopDocumentTable();
        stopHookBus();
    });
}
