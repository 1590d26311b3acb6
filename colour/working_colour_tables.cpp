/*
 * Carries a colour edit from copy to source and on to storage. Duplicating and committing both
 * offer the work to add-on modules first, and a module that takes the call replaces the built-in
 * steps entirely. The built-in commit finds its target through the source link held in the working
 * table's list, so it depends on a copy made with that link. Direct deletion skips the working
 * copy and edits the current table, then records the change itself.
 */
#include "colour/working_colour_tables.h"

#include <cstring>

#include "colour/colour_list.h"
#include "colour/colour_query.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/multi_ink_colours.h"
#include "document/current_document.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/modified_history.h"
#include "document/modified_state.h"
#include "pictures/picture_registry.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/default_lists.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

// A module's answer: the table it gives at offset 16 and its error code.
int32_t moduleAnswer(const ColourHookCall& call, ColourTable** out) {
    // Written whatever error the module reports, so a caller must test the returned code before
    // using *out.
    if (out) *out = ObjectFromRefAs<ColourTable>(ObjectRef(call.block.value));
    setLastError(call.block.error);
    return lastErrorCode();
}

ColourResourceList* ownListOf(ColourTable* table) {
    ColourListExchange* exchange = colourListOf(table);
    return exchange ? &exchange->list() : nullptr;
}

}  // namespace

int32_t duplicateColourTable(ColourTable* table, uint8_t link, ColourTable** out) {
    ApiCall api;
    if (!table) return api.fail(kApiNoObject);
    if (!out) return api.fail(kApiMissingArgument1);
    // ensureColourTable receives the pointer's address, so the hook and the copy below use
    // whatever table it leaves there.
    if (!ensureColourTable(&table) || !colourListOf(table)) return api.fail(kApiStorageFailure);
    ColourHookCall call(kHookDuplicateColourTable, table, kNoColour, 0);
    if (call.offer()) return moduleAnswer(call, out);
    *out = copyColourTable(table, link);
    if (!*out) return api.fail(kApiStorageFailure);
    return lastErrorCode();
}

int32_t commitWorkingColourTable(ColourTable* working, ColourTable** out) {
    ApiCall api;
    colourErrorWord() = 0;
    if (!working) {
        colourErrorWord() = kColourErrorNoWorkingTable;
        return api.fail(kApiNoObject);
    }
    ColourListExchange* workingList = colourListOf(working);
    ColourTable* source = workingList ? workingList->sourceLink() : nullptr;
    ColourHookCall call(kHookCommitWorkingColourTable, working, kNoColour, 0);
    call.pointerArg(0, source);
    // A module's answer returns before the merge and the disposal, so neither happens here. The
    // call is offered even when source is null.
    if (call.offer()) return moduleAnswer(call, out);
    ColourResourceList* target = ownListOf(source);
    // A working table that remembers no source has nowhere to go.
    if (!target) return api.fail(kApiNoObject);
    // Read before the merge and put back after it, on success and refusal alike, so the source
    // keeps its own link if it is itself a working copy.
    ColourTable* sourceOfSource = target->exchange().sourceLink();
    if (target->exchange().isLocked()) return api.fail(kApiLocked);
    const int32_t merged = mergeColourList(*target, workingList->list());
    target->exchange().setSourceLink(sourceOfSource);
    // A colour the source refused: the working copy stays the caller's, with every change.
    if (merged != 0) return api.fail(merged);
    // Disposal waits until the merge has succeeded; workingList must not be used after this.
    deleteColourTableHolder(&working);
    // Committing into any other table, such as another working copy, leaves the stored defaults
    // alone.
    if (!currentDocument() && source == applicationColourTable()) storeDefaultColourList(*target);
    if (out) *out = source;
    return lastErrorCode();
}

void keepColourTableChange() {
    if (DocumentRecord* document = currentDocument()) {
        setDocumentModifiedState(*document, kStateEdited);
        // Pictures coloured by the document's colours take their colours as they are now.
        if (PictureRegistry* pictures = document->model ? documentPictureRegistry(*document) : nullptr)
            pictures->colourBatch({}, true);
    } else if (ColourResourceList* list = ownListOf(applicationColourTable())) {
        // The application's colours live in their resource: the change is kept there.
        storeDefaultColourList(*list);
    }
}

// A failed marking skips the removal, and nothing is recorded as changed unless both succeed.
bool deleteColourNow(int16_t colourId) {
    ColourTable* table = currentColourTable();
    if (!markColourForRemoval(table, colourId) || !removeMarkedColours(table)) return false;
    keepColourTableChange();
    return true;
}

// When the current table has no list, the caller's list keeps its contents.
void fillListFromCurrentColours(ColourResourceList& list) {
    if (ColourResourceList* current = ownListOf(currentColourTable())) list.assignFrom(*current);
}
