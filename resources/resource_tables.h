// The resource tables of one document: its H&J sets, dashes and stripes, paragraph and
// character style sheets, list definitions, colours and output styles, each in its own
// list, plus a list per kind that an add-on module registered. The tables keep the change
// state that the project follows, and a watcher marks them changed and redirects the
// references of the other lists when a resource is removed for a replacement. A document
// model owns its tables and destroys them with destroyResourceTables.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <vector>

#include "colour/colour_table.h"
#include "document/modified_history.h"
#include "resources/colour_store.h"
#include "resources/listener_registry.h"
#include "resources/module_resources.h"
#include "resources/output_styles.h"
#include "resources/resource_list.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ModifiedStateListener;
class ProjectObject;
class ResourceTables;

// The typed resources of the program's default lists (id 1 each) and the colour block.
constexpr FourCharCode kResourceHyphenation = fourCC("HJHL");
constexpr FourCharCode kResourceDashes = fourCC("LNDF");
constexpr FourCharCode kResourceLists = fourCC("LIST");
constexpr FourCharCode kResourceParagraphStyles = fourCC("STYP");
constexpr FourCharCode kResourceCharacterStyles = fourCC("STYT");
constexpr FourCharCode kResourceParagraphTabs = fourCC("PTAB");
constexpr FourCharCode kResourceColours = fourCC("CLST");
constexpr int16_t kDefaultListResourceId = 1;

// The stored size of each kind's records.
constexpr int32_t kHyphenationRecordSize = 112;
constexpr int32_t kDashRecordSize = 252;
constexpr int32_t kListDefinitionRecordSize = 584;
constexpr int32_t kParagraphStyleRecordSize = 332;
constexpr int32_t kCharacterStyleRecordSize = 180;

// How tables are made: 1 new (the program's defaults may be loaded), 2 about to be read
// from a document (the watcher waits until the read is done), 3 quiet (modules are not
// told of the tables' life).
constexpr uint8_t kTablesModeNew = 1;
constexpr uint8_t kTablesModeReading = 2;
constexpr uint8_t kTablesModeQuiet = 3;

// The change state of the tables.
constexpr uint8_t kTablesUnchanged = 0;
constexpr uint8_t kTablesChanged = 3;

// Hooks around the life of resource tables, and their block.
constexpr int16_t kHookResourceTablesMade = 729;
constexpr int16_t kHookResourceTablesGoing = 731;
constexpr int16_t kHookResourceTablesGone = 747;
#define RESOURCE_TABLES_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)        \
    FIELD(tables, 8, uint32_t, swap)             \
    FIELD(mode, 12, uint8_t, keep)               \
    FIELD(withDefaults, 13, uint8_t, keep)       \
    FIELD(padding, 14, uint8_t[2], keep)
// tables is the object reference (toolbox/object_refs.h) of the tables; in hook 747 the
// tables are gone and the word only names which tables they were.
GALLEY_RECORD(ResourceTablesHookBlock, 16, RESOURCE_TABLES_HOOK_BLOCK_FIELDS)

// Keeps the lists consistent: marks the tables changed when a resource is added or
// removed, and redirects the other lists' references to a removed resource.
class ResourceTablesWatcher {
public:
    explicit ResourceTablesWatcher(ResourceTables& tables);
    ~ResourceTablesWatcher();
    ResourceTablesWatcher(const ResourceTablesWatcher&) = delete;
    ResourceTablesWatcher& operator=(const ResourceTablesWatcher&) = delete;

    void attach();
    void detach();
    bool attached() const { return attached_ != 0; }

    class Part : public ResourceListHandler {
    public:
        Part(ResourceTables& tables, ResourceKind kind) : tables_(tables), kind_(kind) {}
        void added(ResourceList& list, int32_t id) override;
        void willRemove(ResourceList& list, int32_t id, int32_t replacementId) override;

    private:
        ResourceTables& tables_;
        ResourceKind kind_;
    };

private:
    template <class F>
    void eachPart(F f);

    ResourceTables& tables_;
    Part characterStyles_, paragraphStyles_, hyphenationSets_, dashes_, colours_;
    uint8_t attached_ = 0;
};

// Reaches the handle that add-on modules attach to the tables. Setting does not dispose
// the handle held before.
class TablesDataSlot {
public:
    explicit TablesDataSlot(ResourceTables& tables) : tables_(tables) {}
    Handle get() const;
    void set(Handle data);

private:
    ResourceTables& tables_;
};

class ResourceTables {
public:
    ResourceTables();
    ~ResourceTables();
    ResourceTables(const ResourceTables&) = delete;
    ResourceTables& operator=(const ResourceTables&) = delete;

    // The change state; listeners hear of a real change only.
    void setChangeState(uint8_t state);
    uint8_t changeStateValue() const { return changeState.changed(); }
    void addStateListener(ModifiedStateListener* listener) { stateListeners.insert(listener); }
    void removeStateListener(ModifiedStateListener* listener) { stateListeners.erase(listener); }
    // Pushed by the project at a clean point; the oldest of 50 is dropped.
    void pushSavedState(int32_t token) { changeState.push(token); }
    // 12 when nothing is saved or the newest entry holds another token; the listeners are
    // not told.
    int32_t restoreSavedState(int32_t token);

    // Registered kinds. Kinds 1 to 7 are never registered.
    ResourceList* registeredListOfKind(int32_t kind) const;
    int32_t registeredListCount() const { return static_cast<int32_t>(registeredLists.size()); }
    int32_t registeredKindAt(uint32_t index) const;
    // Registering a kind again adds a second list; lookups find the first.
    void addResourceKind(int32_t kindCode);
    TablesDataSlot* dataSlot();

    // The built-in list of a kind (1 to 7), else the first registered list of the kind.
    ResourceList* listOfKind(int32_t kind);

    ResourceTablesWatcher& tablesWatcher() { return *watcher; }

    std::vector<std::unique_ptr<ResourceList>> registeredLists;
    std::unique_ptr<ResourceTablesWatcher> watcher;
    // Busy refuses the module interface's destruction, registration and state changes.
    PlainListenerRegistry registry;
    std::unique_ptr<TablesDataSlot> dataSlot_;
    Handle attachedData;
    uint8_t announced = 0;
    HyphenationSetList hyphenationSets;
    DashStyleList dashes;
    ParagraphStyleList paragraphStyles;
    CharacterStyleList characterStyles;
    ListDefinitionList listDefinitions;
    ColourResourceList colours;
    // The colour-table part of the colour list: the table the colour code draws with.
    ColourList colourTable;
    OutputStyleList outputStyles;
    // The state (0 or 3) and its saved states, 50 deep.
    ChangeState changeState;
    std::set<ModifiedStateListener*> stateListeners;

    // The project the tables belong to, for the text code.
    void bindProject(ProjectObject* project) { project_ = project; }
    void unbindProject() { project_ = nullptr; }
    ProjectObject* project() const { return project_; }

    // The five lists of fixed records, in member order.
    std::vector<ResourceList*> recordLists() {
        return {&hyphenationSets, &dashes, &paragraphStyles, &characterStyles, &listDefinitions};
    }

private:
    ProjectObject* project_ = nullptr;
};

bool isResourceKindValid(const ResourceTables* tables, int32_t kind);

// New empty tables; raises hook 729 unless the mode is 3. withDefaults only travels to the
// modules in the hook block.
ResourceTables* createResourceTables(uint8_t mode, uint8_t withDefaults);
// Tables holding the program's default lists ("HJHL", "LNDF", "STYP" with its "PTAB" tab
// stops, "STYT", "LIST", id 1 each) and the default colours; hook 729 is raised while
// they are still empty.
ResourceTables* createDefaultResourceTables(uint8_t mode);
// Hook 731, the destruction, then hook 747 once the tables are freed.
void destroyResourceTables(ResourceTables* tables);

// The document reader's steps for tables made in mode 2: once the resource parts are read
// the watcher attaches, so that later edits mark the tables changed and redirect
// references; the state stays unchanged through the read.
void setResourceTablesLoading(ResourceTables* tables, uint8_t loading);
void resourceTablesReadDone(ResourceTables* tables);
void resourceTablesAfterRead(ResourceTables* tables);

// Makes the default entries (id 0 or 1) of the H&J, dash and character-style lists
// impossible to remove, for new projects of kind 1.
void prepareDefaultEntries(ResourceTables* tables);

// Reads the list from the program's typed resource (current file only); a missing resource
// leaves the list as it was. 0, or -50 when the stored list is damaged: the list is then
// empty.
// The paragraph styles' references to the resource of the kind with id from name to
// instead; ids wider than a 16-bit field leave the references as they are.
void redirectParagraphStyles(ParagraphStyleList& list, ResourceKind kind, int32_t from, int32_t to);
int32_t loadResourceList(ResourceList& list, FourCharCode type, int16_t id);
// The same from a handle of the stream form, which the call takes over.
int32_t readResourceListFromHandle(ResourceList& list, Handle stored);
// A new handle holding the list's stream form, the caller's.
Handle resourceListToHandle(ResourceList& list);

// A new handle of the list's raw records in list order (size 0 for an empty list).
Handle recordsToHandle(const ResourceList& list, int32_t recordSize);
// The same for paragraph styles, each record with its own duplicate of its tab handle.
Handle paragraphStylesToHandle(const ResourceList& list);
// Adds each whole record of a raw-record handle (13 when the list refuses additions).
int32_t loadParagraphStylesFromHandle(ParagraphStyleList& list, Handle records);
int32_t readRecordsFromHandle(ResourceList& list, Handle records);

// Program-wide tables that belong to no document.
class ResourceTablesHolder {
public:
    ResourceTablesHolder() : tables_(createResourceTables(kTablesModeNew, 0)) {}
    ~ResourceTablesHolder() { destroyResourceTables(tables_); }
    ResourceTablesHolder(const ResourceTablesHolder&) = delete;
    ResourceTablesHolder& operator=(const ResourceTablesHolder&) = delete;
    ResourceTables* tables() const { return tables_; }
    OutputStyleList* outputStyles() const;

private:
    ResourceTables* tables_;
};

OutputStyleList* outputStylesOf(ResourceTables* tables);
DashStyleList* dashesOf(ResourceTables* tables);
ListDefinitionList* listDefinitionsOf(ResourceTables* tables);
// The colour-table part of a holder of a colour table, null for a null holder.
ColourList* colourListOf(ResourceTables* tables);

// One owned object made as a clone of another holder's object.
template <class T>
class ClonedPointer {
public:
    explicit ClonedPointer(const ClonedPointer& source) : object(source.object ? source.object->clone() : nullptr) {}
    explicit ClonedPointer(T* owned) : object(owned) {}
    ClonedPointer& operator=(const ClonedPointer&) = delete;
    std::unique_ptr<T> object;
};

// The program-wide callbacks run at exit, in the order they were added.
using CleanupCallback = void (*)();
std::list<CleanupCallback>& cleanupList();
void addCleanupCallback(CleanupCallback callback);
// Runs and forgets the callbacks (at exit; the tests call it to start afresh).
void runCleanupCallbacks();
// The program's tables outside any document, built on first use.
ResourceTablesHolder* defaultResourceTablesHolder();
// The holder when it has been built, else null (nothing is built).
ResourceTablesHolder* defaultResourceTablesHolderIfBuilt();
