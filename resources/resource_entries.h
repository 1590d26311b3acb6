// The entries of the add-on function table through which modules make and destroy
// resource tables, register kinds, and read, name, delete, compare and walk resources.
// Every entry except the two makers clears the error pair, tests its arguments in a fixed
// order (reporting the first failure), and answers lastErrorCode. Kinds 1 to 7 are the
// built-in lists; any other kind registered in the tables goes to its registered list.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/text_string.h"

// Declared only: the table's filler also sees the geometry records, which share names
// with the resource records.
class ResourceTables;
class ResourceDependencyList;
class ResourceObject;

// A walk over one list. It holds the ids that the list had when the walk began and the
// current one, so that resources removed meanwhile are skipped and never read.
struct ResourceIterator {
    ResourceTables* tables = nullptr;
    int32_t kind = 0;
    std::vector<int32_t> ids;
    size_t position = 0;
};

// The end of an iteration (not reported).
constexpr int32_t kApiNoMoreResources = 14;

// New tables, without or with the program's defaults; the error pair is not touched.
ResourceTables* apiNewResourceTables();
ResourceTables* apiNewDefaultResourceTables();
// 4 for no tables, and for tables that an open project or the program's default holder
// owns (they are destroyed by their owner); 13 when the tables are busy.
int32_t apiDisposeResourceTables(ResourceTables* tables);
int32_t registerResourceKind(ResourceTables* tables, int32_t kindCode);
// Removes the resource, redirecting references to the replacement: 6 when there is none
// with the id, 13 when a handler or its lock refuses.
int32_t deleteResource(ResourceTables* tables, int32_t kind, int32_t id, int32_t replacementId);
// *out receives a new string the module releases (0 first).
int32_t getResourceName(ResourceTables* tables, int32_t kind, int32_t id, StringRef* out);
// Stores the name through the kind's list, so that handlers, the colour name index and the
// change state follow; 7 for no name or a name longer than 63 characters, 13 busy.
int32_t setResourceName(ResourceTables* tables, int32_t kind, int32_t id, StringRef name);
// *out = 1 when both resources exist and their contents are equal.
int32_t compareResourceContents(ResourceTables* tables, ResourceTables* other, int32_t kind, int32_t firstId,
                                int32_t secondId, uint8_t* out);
// *out = 1 when another resource of the tables refers to the id.
int32_t isResourceReferenced(ResourceTables* tables, int32_t kind, int32_t id, uint8_t* out);
// *out = the id at a 0-based index (-1 first); 6, not reported, when out of range.
int32_t resourceIdAtIndex(ResourceTables* tables, int32_t kind, int32_t index, int32_t* out);
// *out = a new iterator at the first resource; 14 when the list is empty (the iterator is
// still made and must be ended).
int32_t beginResourceIteration(ResourceTables* tables, int32_t kind, ResourceIterator** out);
// Moves on to the next resource still in the list; 14 at the end.
int32_t nextResource(ResourceIterator* iterator);
// *out = the current id (-1 first); 14, not reported, at the end.
int32_t currentResourceId(ResourceIterator* iterator, int32_t* out);
int32_t endResourceIteration(ResourceIterator* iterator);

// *out = 0, then a new string of the module's description of a registered kind's resource;
// the built-in kinds' descriptions belong to the description code.
int32_t describeResource(ResourceTables* tables, int32_t kind, int32_t id, int32_t mode, StringRef* out);
// The text describeResource answers for an entry of the tables, a new String the caller
// owns.
String* resourceDescriptionText(ResourceTables& tables, const ResourceObject& entry, bool includeName);
// The second resource (in the other tables) takes over the contents of the first; registered
// kinds only.
int32_t copyModuleResourceData(ResourceTables* tables, int32_t firstId, ResourceTables* other, int32_t secondId,
                               int32_t kind);
// Stores the tables' list of the kind as the program's default: 4 no tables, 5 a kind the
// tables do not know, 13 the list is locked. Output styles store nothing; a registered
// kind's module is asked to store its own.
int32_t storeResourcesAsDefaults(ResourceTables* tables, int32_t kind);

// Dependency lists. Mode 0: the resources the resource uses, through all levels; mode 1:
// those that use it directly. *out = 0, then a new list the module disposes.
int32_t getResourceDependencies(ResourceTables* tables, int32_t kind, int32_t id, int32_t mode,
                                ResourceDependencyList** out);
// The number of pairs, 0 for no list; the error pair is not touched.
int32_t resourceDependencyCount(ResourceDependencyList* list);
// *kind = 0 and *id = -1, then the pair at the index: 4 no list, 6 no kind pointer, 7 no
// id pointer, 5 an index outside the list.
int32_t resourceDependencyAt(ResourceDependencyList* list, int32_t index, int32_t* kind, int32_t* id);
int32_t disposeResourceDependencyList(ResourceDependencyList* list);

// *out = 1 when the resource of the project's tables may go without loss: it does not
// exist, or nothing of the project uses it. 7 no out (first), 4 project id -1, 6 id -1,
// 4 no such project, 5 a kind the tables do not know.
int32_t isResourceRemovable(int32_t projectId, int32_t kind, int32_t id, uint8_t* out);

// Passes the tables' registered resources through their modules' refresh (message 929,
// with the caller's value). While flag is set the program's resource file is hidden (its
// reference -1) for the duration.
int32_t refreshResourceTables(ResourceTables* tables, uint8_t flag, int16_t value);
