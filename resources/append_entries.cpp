/*
 * Checks the arguments of add-on calls, then passes them to the append and conflict code. The
 * append entries open an ApiCall and answer with an error code, while the resolving entry opens
 * none and answers 0 or 1. Single appends share one argument test and full appends share one
 * helper, so the variants differ only in how clashes are handled.
 */
#include "resources/append_entries.h"

#include "resources/append_state.h"
#include "resources/conflict_context.h"
#include "resources/resource_append.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"

namespace {

// The common tests: 4 no source, 5 no target, 6 a kind the tables lack, 7 id -1.
bool appendArguments(ApiCall& call, ResourceTables* source, ResourceTables* target, int32_t kind, int32_t id) {
    // The null tests come first because the kind test is handed both tables. Each failure records
    // its code and yields false, and the caller then returns that code through lastErrorCode.
    if (!source) return call.fail(4), false;
    if (!target) return call.fail(5), false;
    if (!isResourceKindValid(source, kind) || !isResourceKindValid(target, kind)) return call.fail(6), false;
    if (id == -1) return call.fail(7), false;
    return true;
}

int32_t appendAll(ResourceTables* source, ResourceTables* target, bool withResolution) {
    ApiCall call;
    if (!source) return call.fail(4);
    if (!target || target == source) return call.fail(5);
    appendAllResources(*source, *target, withResolution);
    // The outcome of a full append is read from the error pair, so nothing that could change the
    // pair may come between the append and this line.
    return lastErrorCode();
}

}  // namespace

int32_t apiAppendResource(ResourceTables* source, ResourceTables* target, int32_t kind, int32_t id, int32_t* wanted) {
    ApiCall call;
    if (!appendArguments(call, source, target, kind, id)) return lastErrorCode();
    return appendResourceById(*source, *target, id, wanted, kind, nullptr);
}

int32_t apiAppendResourceWithContext(ResourceTables* source, ResourceTables* target, int32_t kind, int32_t id,
                                     int32_t* wanted, ConflictContext* context) {
    ApiCall call;
    if (!appendArguments(call, source, target, kind, id)) return lastErrorCode();
    // This test follows the common ones, so a call with both a bad kind and a null context answers
    // 6, not 9.
    if (!context || !isModuleConflictContext(context)) return call.fail(9);
    return appendResourceById(*source, *target, id, wanted, kind, context);
}

int32_t apiAppendAllResources(ResourceTables* source, ResourceTables* target) { return appendAll(source, target, false); }

int32_t apiAppendAllResourcesWithContext(ResourceTables* source, ResourceTables* target) {
    return appendAll(source, target, true);
}

uint8_t apiResolveResourceConflicts(ConflictContext* context, ResourceTables* tables, int32_t kind, int32_t id) {
    if (!context || !tables || id == -1 || !isModuleConflictContext(context)) return 0;
    // Kinds that are not built in leave here, before the list pointer is dereferenced below.
    if (!isBuiltInResourceKind(kind)) return 1;
    const ResourceObject* resource = entryWithId(*tables->listOfKind(kind), id);
    if (!resource) return 1;
    // A 0 from here means the clashes were not resolved, the same value that bad arguments give.
    return resolveResourceConflicts(*context, *resource) ? 1 : 0;
}
