// The entries of the add-on function table that append resources between tables and
// resolve their name clashes. They follow the error pair's rules of
// resources/resource_entries.h.
#pragma once

#include <cstdint>

class ConflictContext;
class ResourceTables;

// Appends the resource with the id from the source to the target; *wanted (when given and
// not -1) is the id asked for and receives the representing resource's id. 4 no source,
// 5 no target, 6 a kind either tables lack, 7 id -1; then the append's code (8 the wanted id
// cannot be given, 13 a target list is locked, 7 no such resource).
int32_t apiAppendResource(ResourceTables* source, ResourceTables* target, int32_t kind, int32_t id, int32_t* wanted);
// The same, clashes settled by the context: 9 no context (or one the table did not make).
int32_t apiAppendResourceWithContext(ResourceTables* source, ResourceTables* target, int32_t kind, int32_t id,
                                     int32_t* wanted, ConflictContext* context);
// Every resource of the source: 4 no source, 5 no target or the source itself. Without
// resolution a same-named target resource stands for an incoming one; with it the
// incoming ones arrive under made-up names.
int32_t apiAppendAllResources(ResourceTables* source, ResourceTables* target);
int32_t apiAppendAllResourcesWithContext(ResourceTables* source, ResourceTables* target);
// Decides the clashes of the tables' resource with the id: 0 without a context or tables
// or for id -1; 1 when there is no such resource or the kind is registered; the error pair
// is not touched.
uint8_t apiResolveResourceConflicts(ConflictContext* context, ResourceTables* tables, int32_t kind, int32_t id);
