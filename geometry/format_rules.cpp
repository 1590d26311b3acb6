#include "geometry/format_rules.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/startup_stage.h"

int16_t geometryFormatLevel() {
    const DocumentRecord* document = currentDocument();
    return document ? document->settings.formatRevision : kExactFormatLevel;
}

bool geometryFollowsDocument() { return startupStage > kStartupRunning && currentDocument() != nullptr; }
