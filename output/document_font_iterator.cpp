/*
 * Hands out the fonts of a document's output one at a time. The maker takes the running job's font
 * set when that job is the document's, else collects one for the call, and the iterator gets its
 * own copy; next walks it up to -1 and dispose deletes it. documentUsesFontForOutput makes the
 * same three calls itself.
 */
#include "output/document_font_iterator.h"

#include <memory>
#include <new>

#include "document/document_record.h"
#include "output/job_colours.h"
#include "output/output_kinds.h"
#include "toolbox/api_error.h"

int32_t apiNewDocumentFontIterator(int32_t documentId, DocumentFontIterator** out) {
    ApiCall call;
    if (documentId == -1) return call.fail(kApiNoObject);
    // An out that already holds a pointer is refused, so an iterator still in use is not
    // overwritten and lost.
    if (!out || *out) return call.fail(kApiOutOfRange);
    // The job in progress knows the fonts of its own document already.
    const KindJob* job = runningJob();
    std::unique_ptr<JobFonts> collected;
    const JobFonts* fonts = job && job->fonts && job->fonts->document() == documentId ? job->fonts.get() : nullptr;
    try {
        if (!fonts) {
            collected = std::make_unique<JobFonts>(documentId);
            fonts = collected.get();
        }
        *out = new DocumentFontIterator(fonts->fonts());
    } catch (const std::exception&) {
        return call.fail(kApiStorageFailure);
    }
    return 0;
}

int32_t apiNextDocumentFont(DocumentFontIterator* iterator, int32_t* font) {
    ApiCall call;
    if (!iterator) return call.fail(kApiNoObject);
    if (!font) return call.fail(kApiOutOfRange);
    *font = iterator->next();
    return 0;
}

int32_t apiDisposeDocumentFontIterator(DocumentFontIterator* iterator) {
    ApiCall call;
    if (!iterator) return call.fail(kApiNoObject);
    delete iterator;
    return 0;
}

int32_t documentUsesFontForOutput(DocumentRecord* document, int32_t font, uint8_t* uses) {
    DocumentFontIterator* iterator = nullptr;
    const int32_t made = apiNewDocumentFontIterator(document ? document->documentId : -1, &iterator);
    if (uses) *uses = 0;
    if (made == 0 && iterator) {
        // As -1 ends the walk, asking for font -1 gives 0.
        for (int32_t next = 0; apiNextDocumentFont(iterator, &next) == 0 && next != -1;) {
            if (next != font) continue;
            if (uses) *uses = 1;
            break;
        }
    }
    // Errors of the walk are dropped here; a maker that failed, for storage too, is reported below
    // as kApiNoObject.
    clearLastError();
    if (iterator) return apiDisposeDocumentFontIterator(iterator);
    setLastError(kApiNoObject, 0);
    reportApiError();
    return kApiNoObject;
}
