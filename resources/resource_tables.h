// The per-document tables of H&J sets, dashes and stripes, list definitions, paragraph
// and character style sheets and colours. A document model owns its tables and destroys
// them with destroyResourceTables.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "colour/colour_table.h"
#include "document/modified_history.h"
#include "resources/listener_registry.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class ProjectObject;

constexpr FourCharCode kResourceHyphenation = fourCC("HJHL");
constexpr FourCharCode kResourceDashes = fourCC("LNDF");
constexpr FourCharCode kResourceLists = fourCC("LIST");
constexpr FourCharCode kResourceParagraphStyles = fourCC("STYP");
constexpr FourCharCode kResourceCharacterStyles = fourCC("STYT");
constexpr FourCharCode kResourceColours = fourCC("CLST");

// The stored size of each kind's records.
constexpr int32_t kHyphenationRecordSize = 112;
constexpr int32_t kDashRecordSize = 252;
constexpr int32_t kListDefinitionRecordSize = 584;
constexpr int32_t kParagraphStyleRecordSize = 332;
constexpr int32_t kCharacterStyleRecordSize = 180;

// The change marks of a list or an entry: a change flag and the keys that changed.
struct ChangeMarks {
    uint8_t changed = 0;
    std::set<int32_t> changedKeys;
    void clear() {
        changed = 0;
        changedKeys.clear();
    }
};

struct ResourceEntry {
    std::vector<uint8_t> record;  // the stored record, recordSize bytes
    ChangeMarks marks;
};

class ResourceList {
public:
    ResourceList(FourCharCode kind, int32_t recordSize) : kind_(kind), recordSize_(recordSize) {}
    FourCharCode kind() const { return kind_; }
    int32_t recordSize() const { return recordSize_; }
    const std::vector<ResourceEntry>& entries() const { return entries_; }
    std::vector<ResourceEntry>& entries() { return entries_; }
    // Empties the list (argument 1: also its change marks).
    void clear(int32_t withMarks);
    // Appends a copy of a record of recordSize bytes; 13 when the list is locked.
    int32_t add(const void* record);

    bool locked = false;
    ChangeMarks marks;
    std::set<ResourceObserver*> observers;

private:
    FourCharCode kind_;
    int32_t recordSize_;
    std::vector<ResourceEntry> entries_;
};

class ResourceTables {
public:
    explicit ResourceTables(int16_t kind) : kind_(kind) {}
    virtual ~ResourceTables() = default;
    ResourceTables(const ResourceTables&) = delete;
    ResourceTables& operator=(const ResourceTables&) = delete;

    int16_t kind() const { return kind_; }
    ResourceList hyphenationSets{kResourceHyphenation, kHyphenationRecordSize};
    ResourceList dashStyles{kResourceDashes, kDashRecordSize};
    ResourceList listDefinitions{kResourceLists, kListDefinitionRecordSize};
    ResourceList paragraphStyles{kResourceParagraphStyles, kParagraphStyleRecordSize};
    ResourceList characterStyles{kResourceCharacterStyles, kCharacterStyleRecordSize};
    ColourList colours;
    ChangeMarks colourMarks;
    ChangeState changeState;
    // Locked with the project that the tables belong to.
    PlainListenerRegistry listenerRegistry;

    void bindProject(ProjectObject* project) { project_ = project; }
    void unbindProject() { project_ = nullptr; }
    ProjectObject* project() const { return project_; }

    // The five record lists, in the order the model offers them.
    std::vector<ResourceList*> lists() {
        return {&hyphenationSets, &dashStyles, &listDefinitions, &paragraphStyles,
                &characterStyles};
    }

private:
    int16_t kind_;
    ProjectObject* project_ = nullptr;
};

// Hooks around the life of resource tables.
constexpr int16_t kHookResourceTablesMade = 729;
constexpr int16_t kHookResourceTablesGoing = 731;
constexpr int16_t kHookResourceTablesGone = 747;

// New empty tables; raises hook 729 unless the kind is 3.
ResourceTables* createResourceTables(int16_t kind, int32_t flag);
// createResourceTables(kind, 1) holding the program's default entries of every list and
// the default colours.
ResourceTables* createDefaultResourceTables(int16_t kind);
// Raises hooks 731 and 747 around the destruction.
void destroyResourceTables(ResourceTables* tables);
// Clears the flag byte of the default entries (id 0 or 1) of the H&J, dash and
// character-style lists, for new projects of kind 1.
void prepareDefaultEntries(ResourceTables* tables);

// A new Handle of the list's records in list order (size 0 for an empty list; null only
// when no memory is left).
Handle recordsToHandle(const ResourceList& list);
Handle hyphenationSetsToHandle(const ResourceList& list);
Handle dashStylesToHandle(const ResourceList& list);
Handle listDefinitionsToHandle(const ResourceList& list);
Handle characterStylesToHandle(const ResourceList& list);
Handle paragraphStylesToHandle(const ResourceList& list);
// Appends each record of the handle through the list's add; 13 when the list is locked,
// -50 when the handle does not hold whole records.
int32_t readRecordsFromHandle(ResourceList& list, Handle records);
int32_t readHyphenationSetsFromHandle(ResourceList& list, Handle records);
int32_t readDashStylesFromHandle(ResourceList& list, Handle records);
int32_t readListDefinitionsFromHandle(ResourceList& list, Handle records);
int32_t readCharacterStylesFromHandle(ResourceList& list, Handle records);
int32_t loadParagraphStylesFromHandle(ResourceList& list, Handle records);

// The colour list of a holder of a colour table, null for a null holder.
ColourList* colourListOf(ResourceTables* holder);
