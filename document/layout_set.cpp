/*
 * Converts between sets of layout records and handles of document ids, so that modules can edit a
 * set through hooks. Both hook entry points go through offerSet, which packs the ids, calls the
 * handlers and rebuilds the set from the list they leave. Each id is looked up in the document
 * table again on the way back, so an id without a valid record drops out.
 */
#include "document/layout_set.h"

#include <algorithm>
#include <cstring>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "modules/hook_bus.h"

namespace {

DocumentRecord* validRecord(DocumentId id) {
    if (id == -1 || !documentTableBuilt()) return nullptr;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(id);
    return index >= 0 && table.isValidDocumentIndex(index) ? table.documentAtIndex(index) : nullptr;
}

// Raises the hook with the set's ids and takes the set back as the modules left it.
void offerSet(LayoutSet& set, int16_t hook, uint8_t value, int16_t followUp) {
    Handle ids = layoutIdsOfSet(set);
    // Without a handle no hook is raised and the set stays as it was.
    if (!ids) return;
    LayoutSetBlock block{};
    block.ids = ids;
    block.value = value;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    // A module may have replaced the list in the block.
    LayoutSet back = layoutSetFromIds(block.ids);
    // An emptied or unusable list comes back as an empty set, which replaces the caller's too.
    if (layoutSetsDiffer(back, set)) set = back;
    if (followUp) callHookHandlers(kHookAllModules, followUp, &block, 0, nullptr);
    if (block.ids != ids) HandleDispose(block.ids);
    HandleDispose(ids);
}

}  // namespace

LayoutSet layoutSetOfRecord(DocumentRecord* record) { return record ? LayoutSet{record} : LayoutSet{}; }

LayoutSet includedLayoutsOfProject(const ProjectObject* project) {
    LayoutSet set;
    if (!project) return set;
    for (DocumentRecord* r = project->firstLayoutOfProject(); r; r = project->nextLayoutOfProject(r, false))
        if (r->included) set.push_back(r);
    return set;
}

LayoutSet layoutSetFromIds(Handle ids) {
    LayoutSet set;
    if (!ids || !HandleIsValid(ids) || HandleSize(ids) < 4) return set;
    // Integer division drops a partial id at the end: 10 bytes give 2 ids.
    const int32_t count = HandleSize(ids) / 4;
    std::vector<int32_t> list(static_cast<size_t>(count));
    std::memcpy(list.data(), *ids, static_cast<size_t>(count) * 4);
    const DocumentRecord* first = validRecord(list[0]);
    const ProjectObject* project = first ? first->project : nullptr;
    // The first id alone picks the project, so if it has no valid record the result is empty even
    // when later ids have one.
    if (!project || project->projectId == -1) return set;
    for (int32_t id : list) {
        DocumentRecord* r = validRecord(id);
        if (r && r->project == project && !layoutSetContains(set, r)) set.push_back(r);
    }
    return set;
}

Handle layoutIdsOfSet(const LayoutSet& set) {
    Handle ids = HandleNew(static_cast<int32_t>(set.size() * 4));
    if (!ids) return ids;
    for (size_t i = 0; i < set.size(); ++i) std::memcpy(*ids + i * 4, &set[i]->documentId, 4);
    return ids;
}

bool layoutSetContains(const LayoutSet& set, const DocumentRecord* record) {
    return std::find(set.begin(), set.end(), record) != set.end();
}

// Order counts: the same layouts in another sequence differ, so offerSet also takes over a
// module's reordering.
bool layoutSetsDiffer(const LayoutSet& a, const LayoutSet& b) { return a != b; }

DocumentIndex projectLayoutIndex(int32_t projectId, DocumentId id) {
    const DocumentRecord* r = validRecord(id);
    return r && r->project && r->project->projectId == projectId ? r->documentIndex : kNoDocument;
}

void confirmLayoutSet(LayoutSet& set, uint8_t value) {
    offerSet(set, kHookConfirmLayoutSet, value, kHookLayoutSetConfirmed);
}

void offerLayoutSetForSave(LayoutSet& set, uint8_t letter) {
    // With no handler the set skips the round trip through ids, which could drop records.
    if (letter != 'C' || countHookHandlers(kHookLayoutSetForSave) == 0) return;
    offerSet(set, kHookLayoutSetForSave, letter, 0);
}
