/*
 * Turns calls from add-on modules into operations on resource tables, answering with an error code
 * and writing results through out pointers. An entry opens an ApiCall, tests its arguments, finds
 * the list of the kind and then the resource by id, and hands the work to the list or the
 * resource. Kinds 1 to 7 are handled by the switches of the local helpers, which know the record
 * types; other kinds are passed on to their ModuleResourceList or ModuleResourceRef. The shared
 * state is the last error, which many entries return at the end, so an error set deeper down
 * reaches the caller too.
 */
#include "resources/resource_entries.h"

#include <algorithm>
#include <string>

#include "document/project_object.h"
#include "document/project_registry.h"
#include "resources/module_resources.h"
#include "resources/resource_dependencies.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "resources/style_text_services.h"
#include "colour/colour_table_queries.h"
#include "resources/style_descriptions.h"
#include "toolbox/memory.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"
#include "toolbox/api_error.h"

namespace {

// The codes of an entry's arguments by position: 4 for the first, 5 for the second, ...
constexpr int32_t argument(int n) { return 3 + n; }

// Goes through the index, since the list looks up ids by position; a negative index means the id
// is not in the list, and the answer is then null.
ResourceObject* findEntry(const ResourceList& list, int32_t id) {
    const int32_t at = list.resourceIndexOfId(id);
    return at >= 0 ? list.resourceAtIndex(at) : nullptr;
}

// The list of a valid kind of the tables, or null.
ResourceList* listOf(ResourceTables* tables, int32_t kind) {
    // The kind comes straight from a module, so it is validated before listOfKind sees it.
    return isResourceKindValid(tables, kind) ? tables->listOfKind(kind) : nullptr;
}

// The tests of the entries that name one resource: the tables (4), the kind (5) and an id
// of -1 (6). The kind's list, or null after the failure is reported.
ResourceList* resourceArguments(ApiCall& call, ResourceTables* tables, int32_t kind, int32_t id) {
    // The lookup runs before the tests but needs tables, hence the guard against null here.
    ResourceList* list = tables ? listOf(tables, kind) : nullptr;
    // The first failing test decides the code: null tables together with an id of -1 report 4, not
    // 6.
    if (!tables)
        call.fail(argument(1));
    else if (!list)
        call.fail(argument(2));
    else if (id == -1)
        call.fail(argument(3));
    // With an id of -1 the list itself may well be found, so it is withheld here. Otherwise a
    // caller, which tests only for null, would carry on after the failure was reported.
    return id == -1 ? nullptr : list;
}

// A plain range test: 0, 8 or a negative kind also counts as not built in. The answer means
// "registered" only for a kind that has already been found in the tables.
bool isBuiltInKind(int32_t kind) { return kind >= 1 && kind <= 7; }

// The size of the text handle a description is written into.
constexpr int16_t kDescriptionSize = 1024;

// The cast is unchecked and rests on the rule that a list with a kind outside 1 to 7 is a
// ModuleResourceList. Null goes in and comes out as null, so callers can use the result as the
// test for a registered kind.
ModuleResourceList* moduleListOf(ResourceList* list) {
    return list && !isBuiltInKind(list->kind()) ? static_cast<ModuleResourceList*>(list) : nullptr;
}

// The ids of a list in its order; a registered kind's module is walked once.
std::vector<int32_t> idsOf(const ResourceList& list) {
    // Same unchecked cast as in moduleListOf: a list with a kind outside 1 to 7 has to be a
    // ModuleResourceList.
    if (!isBuiltInKind(list.kind())) return static_cast<const ModuleResourceList&>(list).moduleIds();
    std::vector<int32_t> ids;
    // Empty places in the list are left out, so the result can be shorter than count() and its
    // positions need not match the list's indexes.
    for (int32_t i = 0; i < list.count(); ++i)
        if (const ResourceObject* e = list.resourceAtIndex(i)) ids.push_back(e->id);
    return ids;
}

// Compares the pointer with the default holder's tables first, then asks each project in the
// registry. True means another owner will destroy the tables, so apiDisposeResourceTables must
// not. Without a holder and without a registry the answer is false.
bool tablesOwnedElsewhere(const ResourceTables* tables) {
    if (const ResourceTablesHolder* holder = defaultResourceTablesHolderIfBuilt())
        if (holder->tables() == tables) return true;
    if (!projectRegistry) return false;
    for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p))
        if (p->usesResourceTables(tables)) return true;
    return false;
}

// Two separate locks can hold a list, its own busy state and its locked listeners; either one is
// enough to refuse a rename.
bool listBusy(const ResourceList& list) { return list.busy() || list.listeners().isLocked(); }

// Entry must be the real type of the object, as the cast is unchecked. The name is set in a copy
// of the record and the copy goes through storeResourceRecord, so the list takes part in the
// change instead of finding its record altered behind its back.
template <class Entry>
int32_t renameRecord(ResourceList& list, ResourceObject& entry, const std::string& name) {
    // Some record types keep the name inside a header and others directly; the branch is chosen at
    // compile time from the type of this copy.
    auto copy = static_cast<Entry&>(entry).record;
    if constexpr (requires { copy.header.name; })
        setRecordName(copy.header.name, name);
    else
        setRecordName(copy.name, name);
    return list.storeResourceRecord(entry, &copy, 1);
}

// Answers 0 or the error of the store. The kind selects the record type for renameRecord; colours
// and output styles need their own route because their names are not plain record fields here. A
// kind without a case is refused.
int32_t renameResource(ResourceList& list, ResourceObject& entry, const std::string& name) {
    switch (entry.kind()) {
    case ResourceKind::characterStyles: return renameRecord<CharacterStyleResource>(list, entry, name);
    case ResourceKind::paragraphStyles: return renameRecord<ParagraphStyleResource>(list, entry, name);
    case ResourceKind::dashes: return renameRecord<DashResource>(list, entry, name);
    case ResourceKind::hyphenationSets: return renameRecord<HyphenationSetResource>(list, entry, name);
    case ResourceKind::listDefinitions: return renameRecord<ListDefinitionResource>(list, entry, name);
    case ResourceKind::colours: {
        auto& colour = static_cast<ColourResource&>(entry);
        // A colour entry can be without a definition, and then there is nothing to copy or rename.
        if (!colour.definition) return kResourceRefused;
        // The rename is made on a copy, so the colour still has its old definition when
        // replaceColourDefinition receives both.
        std::unique_ptr<ColourDefinition> renamed = colour.definition->copyColourDefinition();
        renamed->setColourDefinitionName(name);
        return static_cast<ColourResourceList&>(list).exchange().replaceColourDefinition(colour, *renamed, 1);
    }
    case ResourceKind::outputStyles: {
        // The name is an attribute of the settings, so the whole document is copied, the attribute
        // set in the copy, and the copy's record stored over the entry.
        OutputSettingsDocument copy(static_cast<OutputSettingsDocument&>(entry));
        setSettingsAttribute(copy, kOutputSettingNameKey, name);
        return list.storeResourceRecord(entry, &copy.record, 1);
    }
    }
    return kResourceRefused;
}

// Whether the list definition has a used entry of the style kind that names the id.
bool listDefinitionNames(const ListDefinitionRecord& record, int16_t styleKind, int32_t id, bool formatToo) {
    // The entries are used from the front: the first one with the end mark closes the list, and
    // whatever stands behind it is ignored.
    for (int32_t i = 0; i < kListDefinitionEntries; ++i) {
        const ListDefinitionEntry& e = record.entries[i];
        if (e.styleId == kListEntriesEnd) break;
        // The format style is compared without regard to styleKind. With formatToo, an entry for
        // character style 12 whose formatStyleId is 20 therefore counts as naming paragraph style
        // 20.
        if ((e.styleKind == styleKind && e.styleId == id) || (formatToo && e.formatStyleId == id)) return true;
    }
    return false;
}

// Stops at the first entry that passes the test and skips empty places. The caller must pair Entry
// with the right list, because the cast is not checked.
template <class Entry, class Test>
bool anyEntry(const ResourceList& list, Test test) {
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto* e = static_cast<const Entry*>(list.resourceAtIndex(i)); e && test(*e)) return true;
    return false;
}

// Looks for direct references from other built-in resources only; text in documents is not
// searched. The id itself is not looked up, so an id that does not exist simply gives false unless
// something still names it.
bool builtInReferenced(ResourceTables& t, ResourceKind kind, int32_t id) {
    // A style refers to another either as its next style or as the one it is based on. The callers
    // leave out the style with the same id, so a style that names itself as its next style is not
    // counted as referenced.
    const auto styleRefers = [id](const StyleSheetHeader& h) { return h.nextStyleId == id || h.basedOnId == id; };
    switch (kind) {
    case ResourceKind::characterStyles:
        return anyEntry<ParagraphStyleResource>(t.paragraphStyles,
                                                [&](auto& e) { return e.record.characterStyleId == id; }) ||
               anyEntry<ListDefinitionResource>(t.listDefinitions, [&](auto& e) {
                   // False here because a format style is looked up among paragraph styles; a
                   // character style with the same number must not match it.
                   return listDefinitionNames(e.record, kListEntryCharacterStyle, id, false);
               }) ||
               anyEntry<CharacterStyleResource>(
                   t.characterStyles, [&](auto& e) { return e.id != id && styleRefers(e.record.header); });
    case ResourceKind::paragraphStyles:
        return anyEntry<ParagraphStyleResource>(
                   t.paragraphStyles, [&](auto& e) { return e.id != id && styleRefers(e.record.header); }) ||
               anyEntry<ListDefinitionResource>(t.listDefinitions, [&](auto& e) {
                   return listDefinitionNames(e.record, kListEntryParagraphStyle, id, true);
               });
    case ResourceKind::colours:
        return anyEntry<ParagraphStyleResource>(t.paragraphStyles,
                                                [&](auto& e) {
                                                    // A rule's colour counts only while its flag is set.
                                                    // If the first rule is off but its colour field
                                                    // still holds 5, that field does not make colour 5
                                                    // referenced; the text colour counts regardless.
                                                    const auto& r = e.record;
                                                    return ((r.paragraphFlags & kParagraphFirstRule) &&
                                                            firstRuleColourId(r) == id) ||
                                                           ((r.paragraphFlags & kParagraphSecondRule) &&
                                                            secondRuleColourId(r) == id) ||
                                                           r.character.colourId == id;
                                                }) ||
               anyEntry<CharacterStyleResource>(t.characterStyles,
                                                [&](auto& e) { return e.record.character.colourId == id; });
    case ResourceKind::dashes:
        // The dash ids follow the same rule as the colours: a rule that is switched off keeps its
        // id in the record but refers to nothing.
        return anyEntry<ParagraphStyleResource>(t.paragraphStyles, [&](auto& e) {
            const auto& r = e.record;
            return ((r.paragraphFlags & kParagraphFirstRule) && firstRuleDashId(r) == id) ||
                   ((r.paragraphFlags & kParagraphSecondRule) && secondRuleDashId(r) == id);
        });
    case ResourceKind::hyphenationSets:
        return anyEntry<ParagraphStyleResource>(t.paragraphStyles, [&](auto& e) { return e.record.hjSetId == id; });
    case ResourceKind::listDefinitions:
    case ResourceKind::outputStyles:
        return false;
    }
    return false;
}

// A new String describing the resource, the caller's. The kinds whose describers belong
// to other subsystems (colours, H&J sets, list definitions) answer an empty text.
String* describedText(ResourceTables& t, const ResourceObject& entry, bool includeName) {
    // Registered kinds are tested first because the casts below hold only for the built-in ones.
    if (!isBuiltInKind(static_cast<int32_t>(entry.kind())))
        return new String(static_cast<const ModuleResourceRef&>(entry).moduleDescription());
    if (entry.kind() == ResourceKind::outputStyles) {
        auto* text = new StringBuffer;
        describeOutputSettings(static_cast<const OutputSettingsDocument&>(entry), *text);
        return text;
    }
    // The style and dash describers write into a handle of fixed size and are told its capacity.
    // For a kind without a branch below, the handle stays cleared.
    Handle description = HandleNewClear(kDescriptionSize);
    int16_t capacity = kDescriptionSize;
    if (entry.kind() == ResourceKind::characterStyles) {
        const CharacterStyleRecord record = static_cast<const CharacterStyleResource&>(entry).record;
        describeStyle(record, includeName, description, capacity, StyleLookup{&t.characterStyles}, &t.colours, Handle());
    } else if (entry.kind() == ResourceKind::paragraphStyles) {
        const ParagraphStyleRecord record = static_cast<const ParagraphStyleResource&>(entry).record;
        describeParagraphStyle(record, includeName, description, capacity, StyleLookup{&t.paragraphStyles},
                               StyleLookup{&t.characterStyles}, false, &t.colours, Handle(),
                               StyleLookup{&t.hyphenationSets});
    } else if (entry.kind() == ResourceKind::dashes) {
        const DashStripeRecord record = static_cast<const DashResource&>(entry).record;
        describeDashStyle(record, includeName, description, capacity);
    }
    // The text is copied into the String before the handle is disposed. A handle that could not be
    // allocated gives an empty text rather than a null result, so callers can call ref() on the
    // answer directly.
    auto* text = new String(description ? descriptionString(description) : std::string());
    HandleDispose(description);
    return text;
}

// Bits 8 and 9 of a style's flags and of an H&J set's word at 2: in use.
constexpr uint16_t kMarkedInUse = 0x0300;
// The colour property that tells whether a colour may go.
constexpr uint32_t kColourRemovableProperty = 101;

// Asks about use in documents, where builtInReferenced asks about other resources. Only the dash
// test looks at projectId.
bool builtInInUse(ResourceTables& t, const ResourceObject& entry, int32_t projectId) {
    const int32_t id = entry.id;
    switch (entry.kind()) {
    case ResourceKind::characterStyles:
        // Either bit is enough: flags of 0x0100 masked with 0x0300 leave 0x0100, which is true.
        // The flags are tested first, so the text is searched only when neither is set. The second
        // argument of isStyleUsedInText is 0 for character styles and 1 for paragraph styles.
        return (static_cast<const CharacterStyleResource&>(entry).record.header.styleFlags & kMarkedInUse) ||
               isStyleUsedInText(id, 0, 0) != 0;
    case ResourceKind::paragraphStyles:
        return (static_cast<const ParagraphStyleResource&>(entry).record.header.styleFlags & kMarkedInUse) ||
               isStyleUsedInText(id, 1, 0) != 0;
    case ResourceKind::hyphenationSets:
        return (static_cast<const HyphenationSetResource&>(entry).record.word2 & kMarkedInUse) ||
               isHjSetUsedInText(id) != 0;
    case ResourceKind::colours:
        // The sense is turned round: the property says that the colour may go, so an answer of 0
        // means it is in use.
        return colourHasProperty(t.colourTable.currentTable(), static_cast<int16_t>(id), kColourRemovableProperty) == 0;
    // A style sheet's rule keeps its dash too: removing it would leave the rule naming a
    // dash the list no longer has.
    case ResourceKind::dashes: return id == 0 || isDashStyleInUse(projectId, id, true);
    case ResourceKind::listDefinitions:
    case ResourceKind::outputStyles: return false;
    }
    return false;
}

}  // namespace

// Unlike describeResource, this opens no ProgramResourcesScope, so a caller that needs the texts
// of the program's resource file must have it in place already.
String* resourceDescriptionText(ResourceTables& tables, const ResourceObject& entry, bool includeName) {
    return describedText(tables, entry, includeName);
}

ResourceTables* apiNewResourceTables() { return createResourceTables(kTablesModeNew, 0); }

ResourceTables* apiNewDefaultResourceTables() { return createDefaultResourceTables(kTablesModeNew); }

int32_t apiDisposeResourceTables(ResourceTables* tables) {
    ApiCall call;
    // Ownership is tested before the lock, so tables of an open project answer 4 even while they
    // are locked.
    if (!tables || tablesOwnedElsewhere(tables)) return call.fail(argument(1));
    if (tables->registry.isLocked()) return call.fail(kApiLocked);
    destroyResourceTables(tables);
    return 0;
}

int32_t registerResourceKind(ResourceTables* tables, int32_t kindCode) {
    ApiCall call;
    if (!tables) return call.fail(argument(1));
    // A new kind changes the registry, which must not happen while it is locked.
    if (tables->registry.isLocked()) return call.fail(kApiLocked);
    tables->addResourceKind(kindCode);
    return 0;
}

int32_t deleteResource(ResourceTables* tables, int32_t kind, int32_t id, int32_t replacementId) {
    ApiCall call;
    ResourceList* list = resourceArguments(call, tables, kind, id);
    if (!list) return lastErrorCode();
    ResourceObject* entry = findEntry(*list, id);
    // A missing resource answers the same code as an id of -1, but is found out only after the
    // arguments have passed.
    if (!entry) return call.fail(kApiMissingArgument1);
    // Only an output style marked deletable may go.
    if (kind == static_cast<int32_t>(ResourceKind::outputStyles) &&
        !settingsNodeIsKind(static_cast<const OutputSettingsDocument&>(*entry), kOutputSettingDeletableFlag)) {
        setLastError(kResourceModuleRefused);
        return kResourceModuleRefused;
    }
    // A registered kind is removed by id through its module list, a built-in one by its entry. The
    // entry found above must not be used after this call, since a successful removal takes it out
    // of the list.
    ModuleResourceList* moduleList = moduleListOf(list);
    const int32_t result =
        moduleList ? moduleList->removeModuleResource(id, replacementId) : list->removeResource(entry, replacementId);
    if (result != 0) setLastError(result);
    // Answers the last error and not result, so an error that was set during the removal is
    // returned even when result is 0.
    return lastErrorCode();
}

int32_t getResourceName(ResourceTables* tables, int32_t kind, int32_t id, StringRef* out) {
    ApiCall call;
    // The out pointer is tested before the others so that it can be cleared ahead of any other
    // failure. Null out with null tables therefore answers 7, not 4.
    if (!out) return call.fail(argument(4));
    *out = 0;
    ResourceList* list = resourceArguments(call, tables, kind, id);
    if (!list) return lastErrorCode();
    ResourceObject* entry = findEntry(*list, id);
    if (!entry) return call.fail(kApiMissingArgument1);
    *out = (new String(entry->name()))->ref();
    return 0;
}

int32_t setResourceName(ResourceTables* tables, int32_t kind, int32_t id, StringRef name) {
    ApiCall call;
    ResourceList* list = resourceArguments(call, tables, kind, id);
    if (!list) return lastErrorCode();
    const String* text = name ? String::fromRef(name) : nullptr;
    // Found before the name is tested because the length limit depends on it: for a built-in kind
    // 63 characters pass and 64 fail, while a registered kind has no limit here.
    ModuleResourceList* moduleList = moduleListOf(list);
    // The records' name fields hold 63 characters; a module keeps its own names.
    if (!text || (!moduleList && text->size() > static_cast<size_t>(kResourceNameMaximum)))
        return call.fail(argument(4));
    // A set's name must survive its set file: no control characters, not empty.
    if (list->kind() == static_cast<int32_t>(ResourceKind::outputStyles) && !outputSettingsNameIsValid(text->str()))
        return call.fail(argument(4));
    // The name is tested before the lock and the lock before the id, so a name that is too long
    // answers 7 even for a locked list or an unknown id.
    if (listBusy(*list)) return call.fail(kApiLocked);
    ResourceObject* entry = findEntry(*list, id);
    if (!entry) return call.fail(kApiMissingArgument1);
    // The module stores its own name, so neither the list's store nor the change state of the
    // tables is involved.
    if (moduleList) {
        static_cast<ModuleResourceRef*>(entry)->setModuleResourceName(text->str());
        return 0;
    }
    if (const int32_t result = renameResource(*list, *entry, text->str()); result != 0) {
        setLastError(result);
        return result;
    }
    // Reached only after a successful store; a refused rename leaves the change state as it was.
    tables->setChangeState(kTablesChanged);
    return 0;
}

int32_t compareResourceContents(ResourceTables* tables, ResourceTables* other, int32_t kind, int32_t firstId,
                                int32_t secondId, uint8_t* out) {
    ApiCall call;
    if (out) *out = 0;
    if (!tables) return call.fail(argument(1));
    if (!other) return call.fail(argument(2));
    // The same kind is looked up in both tables. If only the second lacks it, the code is 7, the
    // position of firstId, because the failures are numbered through in the order of these tests.
    ResourceList* first = listOf(tables, kind);
    if (!first) return call.fail(argument(3));
    ResourceList* second = listOf(other, kind);
    if (!second) return call.fail(argument(4));
    if (firstId == -1) return call.fail(argument(5));
    if (secondId == -1) return call.fail(argument(6));
    if (!out) return call.fail(argument(7));
    // An unknown id is no error here: the entry answers 0 and *out stays 0, just as for two
    // resources that differ.
    const ResourceObject* a = findEntry(*first, firstId);
    const ResourceObject* b = findEntry(*second, secondId);
    *out = a && b && a->recordEquals(*b) ? 1 : 0;
    return 0;
}

int32_t isResourceReferenced(ResourceTables* tables, int32_t kind, int32_t id, uint8_t* out) {
    ApiCall call;
    if (out) *out = 0;
    ResourceList* list = resourceArguments(call, tables, kind, id);
    if (!list) return lastErrorCode();
    if (!out) return call.fail(argument(4));
    // Only registered kinds report an unknown id. For a built-in kind the search below runs on the
    // id alone and answers 0 as the error.
    if (ModuleResourceList* moduleList = moduleListOf(list)) {
        const ModuleResourceRef* ref = moduleList->refOfId(id);
        if (!ref) return call.fail(kApiMissingArgument1);
        *out = ref->moduleReferenced() ? 1 : 0;
        return 0;
    }
    *out = builtInReferenced(*tables, static_cast<ResourceKind>(kind), id) ? 1 : 0;
    return 0;
}

int32_t resourceIdAtIndex(ResourceTables* tables, int32_t kind, int32_t index, int32_t* out) {
    ApiCall call;
    if (!out) return call.fail(argument(4));
    *out = -1;
    if (!tables) return call.fail(argument(1));
    ResourceList* list = listOf(tables, kind);
    if (!list) return call.fail(argument(2));
    if (index < 0 || index >= list->count()) {
        setLastError(kApiMissingArgument1);
        return kApiMissingArgument1;
    }
    // An empty place inside the range is not an error: *out is -1 and the entry answers 0.
    const ResourceObject* entry = list->resourceAtIndex(index);
    *out = entry ? entry->id : -1;
    return 0;
}

int32_t beginResourceIteration(ResourceTables* tables, int32_t kind, ResourceIterator** out) {
    ApiCall call;
    if (!out) return call.fail(argument(3));
    *out = nullptr;
    if (!tables) return call.fail(argument(1));
    ResourceList* list = listOf(tables, kind);
    if (!list) return call.fail(argument(2));
    auto* iterator = new ResourceIterator;
    // The tables are borrowed, not owned. nextResource reads them again, so they must not be
    // disposed while the walk is still being moved on.
    iterator->tables = tables;
    iterator->kind = kind;
    // The ids are collected once, so resources added later are not visited.
    iterator->ids = idsOf(*list);
    *out = iterator;
    if (iterator->ids.empty()) setLastError(kApiNoMoreResources);
    return lastErrorCode();
}

int32_t nextResource(ResourceIterator* iterator) {
    ApiCall call;
    if (!iterator) return call.fail(argument(1));
    // The list is looked up anew on each step, since its kind may no longer be valid. Without a
    // list no id counts as present, and the walk runs to its end.
    const ResourceList* list = listOf(iterator->tables, iterator->kind);
    auto& at = iterator->position;
    // Leaves the current id first, then passes over the ids that have gone. With ids 3, 7, 9, the
    // position on 3 and 7 removed, it goes to 1, then to 2, and 9 is current. The next call goes
    // to 3, the size, and answers 14; later calls stay there.
    if (at < iterator->ids.size()) ++at;
    while (at < iterator->ids.size() && !(list && list->containsId(iterator->ids[at]))) ++at;
    if (at >= iterator->ids.size()) setLastError(kApiNoMoreResources);
    return lastErrorCode();
}

int32_t currentResourceId(ResourceIterator* iterator, int32_t* out) {
    ApiCall call;
    if (!out) return call.fail(argument(2));
    *out = -1;
    if (!iterator) return call.fail(argument(1));
    // Only the end of the walk is tested. The current id is not checked against the list, so it
    // may name a resource removed since the last nextResource.
    if (iterator->position >= iterator->ids.size()) {
        setLastError(kApiNoMoreResources);
        return kApiNoMoreResources;
    }
    *out = iterator->ids[iterator->position];
    return 0;
}

int32_t endResourceIteration(ResourceIterator* iterator) {
    ApiCall call;
    if (!iterator) return call.fail(argument(1));
    delete iterator;
    return 0;
}

int32_t describeResource(ResourceTables* tables, int32_t kind, int32_t id, int32_t mode, StringRef* out) {
    ApiCall call;
    // Cleared at once if given, but a null pointer is reported only after tables, kind and id, in
    // contrast to getResourceName.
    if (out) *out = 0;
    ResourceList* list = resourceArguments(call, tables, kind, id);
    if (!list) return lastErrorCode();
    if (!out) return call.fail(argument(4));
    // The descriptions' texts come from the program's own resource file.
    const ProgramResourcesScope program;
    const ResourceObject* entry = findEntry(*list, id);
    if (!entry)
        call.fail(kApiMissingArgument1);
    else
        *out = describedText(*tables, *entry, mode != 0)->ref();
    return lastErrorCode();
}

int32_t copyModuleResourceData(ResourceTables* tables, int32_t firstId, ResourceTables* other, int32_t secondId,
                               int32_t kind) {
    ApiCall call;
    if (!tables) return call.fail(argument(1));
    if (!other) return call.fail(argument(3));
    // Both tables are tested before the two ids, so the codes do not come in the order of the
    // parameters: null tables answer 4 or 6 before an id of -1 answers 5 or 7.
    if (firstId == -1) return call.fail(argument(2));
    if (secondId == -1) return call.fail(argument(4));
    if (kind == 0) return call.fail(argument(5));
    auto* first = static_cast<ModuleResourceList*>(tables->registeredListOfKind(kind));
    // A kind that one of the tables has not registered is charged to the id of that side, 5 for
    // the source and 7 for the target; only kind 0 answers 8.
    if (!first) return call.fail(argument(2));
    auto* second = static_cast<ModuleResourceList*>(other->registeredListOfKind(kind));
    if (!second) return call.fail(argument(4));
    const ModuleResourceRef* source = first->refOfId(firstId);
    if (!source) return call.fail(argument(2));
    ModuleResourceRef* target = second->refOfId(secondId);
    if (!target) return call.fail(argument(4));
    // This is the lock of the target resource itself, not of its list; the source is only read and
    // needs no such test.
    if (target->listeners.isLocked()) return call.fail(kApiLocked);
    if (const int32_t result = second->storeModuleResource(secondId, *source); result != 0) setLastError(result);
    return lastErrorCode();
}

int32_t getResourceDependencies(ResourceTables* tables, int32_t kind, int32_t id, int32_t mode,
                                ResourceDependencyList** out) {
    ApiCall call;
    if (out) *out = nullptr;
    ResourceList* list = resourceArguments(call, tables, kind, id);
    if (!list) return lastErrorCode();
    // The mode is tested before the out pointer, so a mode of 2 with a null out answers 7, not 8.
    if (mode != 0 && mode != 1) return call.fail(argument(4));
    if (!out) return call.fail(argument(5));
    const ResourceObject* entry = findEntry(*list, id);
    if (!entry) return call.fail(kApiMissingArgument1);
    if (mode == 0)
        *out = new ResourceRefList(tables, *entry);
    else
        *out = new ResourceUserList(tables, *entry);
    return 0;
}

int32_t resourceDependencyCount(ResourceDependencyList* list) { return list ? list->count() : 0; }

int32_t resourceDependencyAt(ResourceDependencyList* list, int32_t index, int32_t* kind, int32_t* id) {
    ApiCall call;
    if (kind) *kind = 0;
    if (id) *id = -1;
    if (!list) return call.fail(argument(1));
    if (!kind) return call.fail(argument(3));
    if (!id) return call.fail(argument(4));
    // The index is tested last although it is the second parameter, because kind and id must be
    // known to be usable first. On failure they keep the 0 and -1 set above.
    if (index < 0 || index >= list->count()) return call.fail(argument(2));
    *kind = list->at(index).kind;
    *id = list->at(index).id;
    return 0;
}

int32_t disposeResourceDependencyList(ResourceDependencyList* list) {
    ApiCall call;
    if (!list) return call.fail(argument(1));
    delete list;
    return 0;
}

int32_t isResourceRemovable(int32_t projectId, int32_t kind, int32_t id, uint8_t* out) {
    ApiCall call;
    if (!out) return call.fail(argument(4));
    *out = 0;
    if (projectId == -1) return call.fail(argument(1));
    if (id == -1) return call.fail(argument(3));
    ResourceTables* tables = resourceTablesOfProject(projectId);
    // A project without tables answers 4, the same code as a project id of -1.
    if (!tables) return call.fail(argument(1));
    ResourceList* list = listOf(tables, kind);
    if (!list) return call.fail(argument(2));
    const ResourceObject* entry = findEntry(*list, id);
    bool removable = true;
    // Deleting what is not there loses nothing, so an unknown id counts as removable and is no
    // error.
    if (!entry) {
        removable = true;
    } else if (moduleListOf(list)) {
        const auto& ref = static_cast<const ModuleResourceRef&>(*entry);
        // The module has to permit the removal and also find no use in the project; if it does not
        // permit it, the use is not asked for.
        removable = ref.moduleMayRemove() && !ref.moduleInUse(projectId);
    } else {
        removable = !builtInInUse(*tables, *entry, projectId);
    }
    // The usage tests are no add-on calls of their own: the entry's answer is 0.
    clearLastError();
    *out = removable ? 1 : 0;
    return 0;
}

int32_t refreshResourceTables(ResourceTables* tables, uint8_t flag, int16_t value) {
    ApiCall call;
    if (!tables) return call.fail(argument(1));
    // Kept so that it can be put back at the end. A return added between here and the restoring
    // line would leave the resource file hidden for the rest of the program.
    const int16_t programFile = appResourceFile;
    if (flag) appResourceFile = -1;
    // The refresh steps of the document's own lists belong to the document reader and
    // writer; the program's value is 0 until they give one.
    const uint16_t programValue = 0;
    const int32_t lists = tables->registeredListCount();
    // Both bounds are needed because a module's refresh could change the registry: the count taken
    // at the start keeps kinds added meanwhile out of the loop, and the current count keeps the
    // index valid if some have gone.
    for (int32_t i = 0; i < lists && i < tables->registeredListCount(); ++i) {
        auto* list = static_cast<ModuleResourceList*>(tables->registeredLists[static_cast<size_t>(i)].get());
        if (!list) continue;
        // Each id is looked up again just before its refresh, so a resource that is no longer
        // there is skipped.
        for (int32_t id : list->moduleIds())
            if (const ModuleResourceRef* ref = list->refOfId(id))
                ref->moduleRefresh(programValue, static_cast<uint16_t>(value));
    }
    appResourceFile = programFile;
    return lastErrorCode();
}
