/*
 * Hands out the current document's trapping preferences, or one shared set, built on first use,
 * when none is open.
 */
#include "document/trap_settings.h"

#include "document/current_document.h"
#include "document/document_record.h"

TrapSettings& applicationTrapSettings() {
    static TrapSettings settings;
    return settings;
}

const TrapSettings& currentTrapSettings() {
    if (DocumentRecord* document = currentDocument()) return document->trapSettings;
    return applicationTrapSettings();
}
