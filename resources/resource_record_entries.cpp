/*
 * Lets add-on modules reach resource tables and read, add or replace whole records in their lists.
 * Two templates, getRecord and addRecord, carry the argument checks; a thin function per record
 * kind supplies the entry class and the list member. Replacing goes through setRecord, which finds
 * and checks the entry, then leaves the storing to a callable chosen by kind. Refusals by these
 * checks pass through ApiCall, while a name already taken and the list's own refusals are only set
 * as the last error and returned.
 */
#include "resources/resource_record_entries.h"

#include <cstring>
#include <string>

#include "document/document_record.h"
#include "document/project_entries.h"
#include "document/project_object.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/interface_requests.h"
#include "toolbox/text_string.h"

namespace {

constexpr int32_t kListsUiUpdate = 8;

// Picks the name array at compile time: style records keep it in their header, the others
// directly. Returning a reference to the array, not a pointer, keeps sizeof at 64 for the caller.
template <class Record>
char (&nameField(Record& record))[kResourceNameField] {
    if constexpr (requires { record.header.name; })
        return record.header.name;
    else
        return record.name;
}

// Entry must be the class the list really holds, since the cast below is unchecked. A null out is
// accepted, which turns the call into a test of whether the id exists.
template <class Entry, auto List>
int32_t getRecord(ResourceTables* tables, int32_t id, typename Entry::RecordType* out) {
    ApiCall call;
    // Cleared before any check, so a failed call leaves zeros rather than the caller's old bytes.
    if (out) *out = {};
    if (!tables) return call.fail(kApiNoObject);
    const ResourceList& list = tables->*List;
    const int32_t at = id == -1 ? -1 : list.resourceIndexOfId(id);
    if (at < 0) return call.fail(kApiOutOfRange);
    // A plain record assignment: for a paragraph style it copies the tabs reference, not the tabs,
    // so the caller must not dispose that handle.
    if (out) *out = static_cast<const Entry*>(list.resourceAtIndex(at))->record;
    return 0;
}

// The order of the checks decides the answer when several arguments are wrong: a null id wins over
// null tables, and those over a null record.
template <class Entry, auto List>
int32_t addRecord(ResourceTables* tables, const typename Entry::RecordType* record, int32_t* id) {
    ApiCall call;
    if (!id) return call.fail(kApiMissingArgument1);
    if (!tables) return call.fail(kApiNoObject);
    if (!record) return call.fail(kApiOutOfRange);
    // The module's name field may lack its zero: the entry keeps at most 63 characters.
    typename Entry::RecordType copy = *record;
    char(&name)[kResourceNameField] = nameField(copy);
    // With 64 letters and no zero, byte 63 is overwritten and the first 63 letters remain. The
    // edit is made in the local copy, so the module's record is untouched.
    if (!std::memchr(name, 0, sizeof name)) name[kResourceNameMaximum] = 0;
    if (name[0] == 0) return call.fail(kApiOutOfRange);
    ResourceList& list = tables->*List;
    // Tested before the name, so a locked list answers 13 even when the name is also taken.
    if (list.listeners().isLocked()) return call.fail(kApiLocked);
    const std::string text = recordName(name);
    if (!list.isResourceNameFree(text)) {
        setLastError(kResourceModuleRefused);
        return kResourceModuleRefused;
    }
    // Starts as the end position and is passed by address; after a successful add it indexes the
    // new entry, whose id is then handed back.
    int32_t at = list.end();
    if (const int32_t result = list.addRawRecord(&copy, *id, &at); result != 0) {
        setLastError(result);
        return result;
    }
    *id = list.resourceAtIndex(at)->id;
    return 0;
}

}  // namespace

// An id of -1 means no project and is not looked up.
ResourceTables* resourceTablesOfProject(int32_t projectId) {
    ProjectObject* project = projectId == -1 ? nullptr : openProjectOfId(projectId);
    return project ? project->model.resourceTables : nullptr;
}

// Here 0 is the id that means none, unlike the -1 of projects. A layout record without a project
// also gives null.
ResourceTables* resourceTablesOfDocument(int32_t documentId) {
    const DocumentRecord* record = documentId == 0 ? nullptr : layoutRecordOfId(documentId);
    return record && record->project ? record->project->model.resourceTables : nullptr;
}

// out is checked first so that it can be cleared before the tables are tested; with both null the
// answer is 5.
int32_t colourTableOfTables(ResourceTables* tables, ColourTable** out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    *out = nullptr;
    if (!tables) return call.fail(kApiNoObject);
    *out = tables->colourTable.currentTable();
    return 0;
}

// Tables are checked first here, so with both arguments null the answer is 4.
int32_t getResourceTablesState(ResourceTables* tables, uint8_t* out) {
    ApiCall call;
    if (!tables) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = tables->changeStateValue();
    return 0;
}

int32_t setResourceTablesState(ResourceTables* tables, uint8_t state) {
    ApiCall call;
    if (!tables) return call.fail(kApiNoObject);
    if (tables->registry.isLocked()) return call.fail(kApiLocked);
    tables->setChangeState(state);
    return 0;
}

int32_t resourceCount(ResourceTables* tables, int32_t kind) {
    if (!tables) return 0;
    // Must precede listOfKind, whose result is dereferenced without a test.
    if (!isResourceKindValid(tables, kind)) return -1;
    return tables->listOfKind(kind)->count();
}

int32_t registeredKindCount(ResourceTables* tables) { return tables ? tables->registeredListCount() : 0; }

int32_t apiRegisteredKindAt(ResourceTables* tables, int32_t index, int32_t* out) {
    ApiCall call;
    if (!tables) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    // The range is checked while the index is still signed; the cast below would turn -1 into
    // 4294967295.
    if (index < 0 || index >= tables->registeredListCount()) return call.fail(kApiMissingArgument1);
    *out = tables->registeredKindAt(static_cast<uint32_t>(index));
    return 0;
}

// In these wrappers the entry class and the list member must name the same kind, as nothing else
// ties them together.
int32_t getHyphenationSet(ResourceTables* tables, int32_t id, HjSetRecord* out) {
    return getRecord<HyphenationSetResource, &ResourceTables::hyphenationSets>(tables, id, out);
}
int32_t getDash(ResourceTables* tables, int32_t id, DashStripeRecord* out) {
    return getRecord<DashResource, &ResourceTables::dashes>(tables, id, out);
}
int32_t getParagraphStyle(ResourceTables* tables, int32_t id, ParagraphStyleRecord* out) {
    return getRecord<ParagraphStyleResource, &ResourceTables::paragraphStyles>(tables, id, out);
}
int32_t getCharacterStyle(ResourceTables* tables, int32_t id, CharacterStyleRecord* out) {
    return getRecord<CharacterStyleResource, &ResourceTables::characterStyles>(tables, id, out);
}
int32_t getListDefinition(ResourceTables* tables, int32_t id, ListDefinitionRecord* out) {
    return getRecord<ListDefinitionResource, &ResourceTables::listDefinitions>(tables, id, out);
}

int32_t addHyphenationSet(ResourceTables* tables, const HjSetRecord* record, int32_t* id) {
    return addRecord<HyphenationSetResource, &ResourceTables::hyphenationSets>(tables, record, id);
}
int32_t addDash(ResourceTables* tables, const DashStripeRecord* record, int32_t* id) {
    return addRecord<DashResource, &ResourceTables::dashes>(tables, record, id);
}
int32_t addParagraphStyle(ResourceTables* tables, const ParagraphStyleRecord* record, int32_t* id) {
    return addRecord<ParagraphStyleResource, &ResourceTables::paragraphStyles>(tables, record, id);
}
int32_t addCharacterStyle(ResourceTables* tables, const CharacterStyleRecord* record, int32_t* id) {
    return addRecord<CharacterStyleResource, &ResourceTables::characterStyles>(tables, record, id);
}
int32_t addListDefinition(ResourceTables* tables, const ListDefinitionRecord* record, int32_t* id) {
    const int32_t result = addRecord<ListDefinitionResource, &ResourceTables::listDefinitions>(tables, record, id);
    // Only a successful add asks for the refresh, unlike the setter further down.
    if (result == 0) RequestUiUpdate(kListsUiUpdate);
    return result;
}

namespace {

// Replaces the record of the kind's entry with the id: 4 no tables, 5 id -1, 6 no record,
// 5 no such entry, 13 the entry is locked; then the store's answer, not reported.
template <class Store>
int32_t setRecord(ResourceTables* tables, int32_t id, const void* record, ResourceKind kind, Store store) {
    ApiCall call;
    if (!tables) return call.fail(kApiNoObject);
    if (id == -1) return call.fail(kApiOutOfRange);
    if (!record) return call.fail(kApiMissingArgument1);
    ResourceList& list = *tables->listOfKind(static_cast<int32_t>(kind));
    const int32_t at = list.resourceIndexOfId(id);
    ResourceObject* entry = at < 0 ? nullptr : list.resourceAtIndex(at);
    // The kind is compared as well as the id, because the store callables treat the entry and the
    // record bytes as that kind.
    if (!entry || entry->kind() != kind) return call.fail(kApiOutOfRange);
    // This is the entry's own lock; adding looks at the lock of the whole list instead.
    if (entry->listeners.isLocked()) return call.fail(kApiLocked);
    const int32_t result = store(list, *entry);
    if (result != 0) setLastError(result);
    return result;
}

// For the kinds whose record is stored as it stands. The typed pointer makes the compiler check
// that the record matches at the call, though setRecord itself sees only untyped bytes.
template <class Record>
int32_t setWholeRecord(ResourceTables* tables, int32_t id, const Record* record, ResourceKind kind) {
    return setRecord(tables, id, record, kind,
                     [&](ResourceList& list, ResourceObject& entry) { return list.storeResourceRecord(entry, record, 1); });
}

}  // namespace

// The record is dereferenced inside the callable, which runs only after setRecord has refused a
// null one.
int32_t setCharacterStyleRecord(ResourceTables* tables, int32_t id, const CharacterStyleRecord* record) {
    return setRecord(tables, id, record, ResourceKind::characterStyles, [&](ResourceList& list, ResourceObject& entry) {
        return static_cast<CharacterStyleList&>(list).storeCharacterStyle(entry, *record, 1);
    });
}

// The downcast of the list holds because setRecord fetched it by the same kind that is passed
// here.
int32_t setParagraphStyleRecord(ResourceTables* tables, int32_t id, const ParagraphStyleRecord* record) {
    return setRecord(tables, id, record, ResourceKind::paragraphStyles, [&](ResourceList& list, ResourceObject& entry) {
        return static_cast<ParagraphStyleList&>(list).storeParagraphStyle(entry, *record, 1);
    });
}

int32_t setHyphenationSetRecord(ResourceTables* tables, int32_t id, const HjSetRecord* record) {
    return setWholeRecord(tables, id, record, ResourceKind::hyphenationSets);
}

int32_t setDashRecord(ResourceTables* tables, int32_t id, const DashStripeRecord* record) {
    return setWholeRecord(tables, id, record, ResourceKind::dashes);
}

int32_t setListDefinitionRecord(ResourceTables* tables, int32_t id, const ListDefinitionRecord* record) {
    const int32_t result = setWholeRecord(tables, id, record, ResourceKind::listDefinitions);
    // The lists shown anywhere may name the definition, whatever the outcome.
    RequestUiUpdate(kListsUiUpdate);
    return result;
}

// A missing out answers 4 here, not 5 as in the state getter, and returns before the default
// tables are asked for.
int32_t getDefaultResourceTables(ResourceTables** out) {
    ApiCall call;
    if (!out) return call.fail(kApiNoObject);
    *out = defaultResourceTablesHolder()->tables();
    return 0;
}
