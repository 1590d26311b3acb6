// Whether anything in the document uses a resource, asked before it is deleted or
// replaced: the usage of an edit-session entry by kind, and the protection of each list's
// default entry against removal.
#pragma once

#include <cstdint>

class ResourceEditSession;
class ResourceTables;
class SessionEntryBase;

// The usage test of the entry's kind with its resource id: character and paragraph styles
// and H&J sets ask the text, dashes the items of the current project (-1 without one).
// Non-zero: in use. Kinds without a test answer 0.
int32_t sessionEntryUsage(const ResourceEditSession& session, const SessionEntryBase& entry);

// Makes one entry of each of five lists impossible to remove: the first with id 0 of the
// H&J sets, the dashes and the colours, the first with id 1 of both style-sheet lists.
void protectDefaultEntries(ResourceTables* tables);
