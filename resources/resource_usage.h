// Whether anything in the document uses a resource, asked before it is deleted or
// replaced: the usage of an edit-session entry by kind, and the protection of each list's
// default entry against removal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

class ItemObject;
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

// Tests or rewrites the two style ids that a story keeps (the first: its paragraph style,
// the second: its character style), visiting page items: each story once, through the
// first box of its chain. With a real styleId (not 0, -1, -2 or -3) an item answers
// whether its story keeps that id (and found says so); otherwise the map's old ids kept
// are replaced by their new ids and the answer is false.
class StoryStyleVisitor {
public:
    int32_t styleId = 0;
    uint8_t useFirstField = 0;
    uint8_t found = 0;
    std::map<int32_t, int32_t> idMap;
    size_t mapCount() const { return idMap.size(); }
    bool visit(ItemObject* item);
};
