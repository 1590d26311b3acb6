// A project: a named container of layouts (document records of the document table) that
// share the content model it embeds, one undo history and one shared-content store. It
// keeps its layouts in order with keys unique within it, folds the changed state of its
// layouts and parts, and tells its listeners and the add-on modules of every change. The
// project registry (document/project_registry.h) owns projects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/document_index.h"
#include "document/document_listener.h"
#include "colour/colour_table.h"
#include "document/document_model.h"
#include "document/modified_history.h"
#include "document/save/save_facts.h"
#include "document/tag_container.h"
#include "resources/listener_registry.h"
#include "resources/resource_list.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"

class DocumentRecord;
class ItemObject;
class ProjectObject;
class ResourceList;
class SharedContentManager;
class UndoHistory;

// What a project's listeners are told.
class ProjectListener {
public:
    virtual ~ProjectListener() = default;
    virtual void layoutAdded(DocumentIndex) {}
    virtual void layoutRemoved(DocumentIndex) {}
    virtual void projectNameChanged() {}
    virtual void layoutKeyAssigned(DocumentIndex) {}
    virtual void projectDestroyed(ProjectObject*) {}
    virtual void projectNotice(int32_t) {}
    virtual void singleLayoutModeChanged() {}
    virtual void layoutVisibilityChanged(DocumentRecord*, bool) {}
    // A yes/no question about one of the project's layouts.
    virtual bool layoutQuestion(DocumentRecord*) { return false; }
    virtual void projectNoticeWithArguments(int32_t, int32_t, int32_t) {}
};

// The registry of a project's listeners and of its lock; its key is {13, projectId}.
class ProjectListenerRegistry : public OwnerBoundRegistry {
public:
    explicit ProjectListenerRegistry(ProjectObject* project)
        : OwnerBoundRegistry(project, RegistryOwnerKind::project), project_(project) {}
    std::pair<int32_t, int32_t> key() const;
    // True when the project is not locked.
    bool isFree() const { return !isLocked(); }

private:
    ProjectObject* project_;
};

// Reads and writes the project's value for generic code.
class ProjectValueAccessor {
public:
    explicit ProjectValueAccessor(ProjectObject* project) : project_(project) {}
    virtual ~ProjectValueAccessor() = default;
    virtual int32_t get() const;
    virtual void set(int32_t value);

private:
    ProjectObject* project_;
};

// Passes changes of the model's colour and dash lists on to every layout's listeners.
class ResourceChangeRelay {
public:
    explicit ResourceChangeRelay(ProjectObject* project);
    ~ResourceChangeRelay();
    ResourceChangeRelay(const ResourceChangeRelay&) = delete;
    ResourceChangeRelay& operator=(const ResourceChangeRelay&) = delete;

private:
    struct Observer : ResourceListHandler {
        explicit Observer(ProjectObject* p) : project(p) {}
        // Changes without notification are not passed on.
        void changed(ResourceList& list, int32_t id, uint8_t notify) override;
        void added(ResourceList& list, int32_t id) override;
        void removed(ResourceList& list, int32_t id, int32_t replacementId) override;
        ProjectObject* project;
    };
    ProjectObject* project_;
    Observer* colours_;
    Observer* dashes_;
};

// The file helper of the open and save code that a project keeps when the preferences
// ask for one.
class ProjectFileHelper {
public:
    ProjectFileHelper(int32_t, ProjectObject*, int32_t) {}
    virtual ~ProjectFileHelper() = default;
    virtual void close() { closed_ = true; }
    bool closed() const { return closed_; }

private:
    bool closed_ = false;
};

// documentRefresh on the listeners of every layout of the project.
void broadcastDocumentListeners11(ProjectObject* project);

// The abstract base: layouts call modifiedStateChanged of the projects registered with
// them when their changed state changes.
class ProjectObjectBase : public ModifiedStateListener {
public:
    ~ProjectObjectBase() override = default;
};

// Hands out layout keys that no layout of the project holds, and reserves kept ones.
class LayoutKeyPool {
public:
    bool isUsed(int32_t key) const { return used_.count(key) != 0; }
    void reserve(int32_t key) { used_.insert(key); }
    void release(int32_t key) { used_.erase(key); }
    // The lowest positive key not in use, now reserved.
    int32_t take();

private:
    std::set<int32_t> used_;
};

// A version stamp: {major, minor and fix, stage, release}.
struct ProjectVersionStamp {
    uint8_t bytes[4];
};
constexpr uint8_t kStoredStampBit = 0x01;  // of the stage byte, in the stored form
// The running program's stamp, which every project save records; set at start-up from the
// program's version record, none before (then a save records nothing).
void setRunningProgramStamp(const ProjectVersionStamp* stamp);
const ProjectVersionStamp* runningProgramStamp();

// Hooks raised by projects.
constexpr int16_t kHookLayoutRemovedCurrent = 32;
constexpr int16_t kHookLayoutAdded = 574;
constexpr int16_t kHookLayoutRemoved = 575;
constexpr int16_t kHookMayChangeProject = 581;
constexpr int16_t kHookMayChangeProjectValue = 582;
constexpr int16_t kHookLayoutKeyAssigned = 788;

#pragma pack(push, 1)
// Hooks 574 and 575.
struct ProjectLayoutBlock {
    uint8_t zero[8];
    int32_t projectId;
    int16_t index;
};
// Hook 788: a layout's key was assigned.
struct ProjectIdBlock {
    uint8_t zero[8];
    int32_t projectId;
    int32_t value;
};
// Hook 581: modules clear the answer to refuse a change of the project.
struct ProjectQuestionBlock {
    uint8_t zero[8];
    int32_t projectId;
    uint8_t answer;
};
// Hook 582.
struct ProjectValueBlock {
    uint8_t zero[8];
    int16_t value;
    uint8_t answer;
};
// Hook 32: the volume of the leaving layout's file in the third word.
struct LayoutLeavingBlock {
    uint8_t zero[8];
    int16_t volume;
};
#pragma pack(pop)
static_assert(sizeof(ProjectLayoutBlock) == 14);
static_assert(offsetof(ProjectIdBlock, value) == 12);
static_assert(offsetof(ProjectQuestionBlock, answer) == 12);
static_assert(offsetof(ProjectValueBlock, answer) == 10);

class ProjectObject : public ProjectObjectBase {
public:
    // Kind 2 makes a model with empty resource tables; kind 1 (the first form) the
    // program's defaults with their default entries prepared.
    ProjectObject(const String* name, int32_t projectId);
    ProjectObject(const String* name, int32_t projectId, uint8_t kind);
    ~ProjectObject() override;
    ProjectObject(const ProjectObject&) = delete;
    ProjectObject& operator=(const ProjectObject&) = delete;

    void modifiedStateChanged(uint8_t state) override;

    // Layouts.
    int32_t projectLayoutCount() const { return static_cast<int32_t>(layouts.size()); }
    DocumentRecord* firstLayoutOfProject() const;
    DocumentRecord* lastLayoutOfProject() const;
    DocumentRecord* nextLayoutOfProject(const DocumentRecord* record, bool skipHidden) const;
    DocumentRecord* previousLayoutOfProject(const DocumentRecord* record, bool skipHidden) const;
    DocumentRecord* firstVisibleLayout() const;
    DocumentRecord* lastVisibleLayout() const;
    int32_t hiddenLayoutCount() const;
    int32_t visibleLayoutCount() const;
    void setLayoutVisible(DocumentRecord* record, bool visible);
    DocumentIndex findLayoutByName(const String& name) const;
    void makeUniqueLayoutName(String& out, const String* base) const;
    DocumentRecord* layoutByKey(int32_t key) const;
    void assignLayoutKey(DocumentIndex index);
    void addLayoutToProject(DocumentIndex index, bool flag);
    void removeLayoutFromProject(DocumentIndex index);
    bool ownsLayout(const DocumentRecord* record) const;
    int16_t projectFormatVersion() const;
    // The layouts as records, in project order.
    std::vector<DocumentRecord*> layoutRecords() const;

    // Names and state.
    void setProjectName(const String& newName);
    void setSingleLayoutMode(bool on, bool syncNames);
    uint8_t projectModifiedState() const;
    void setProjectModifiedState(uint8_t state);
    int32_t markProjectChanged();
    void pushProjectMarker(int32_t marker);
    int32_t popProjectMarker(int32_t marker);
    void clearProjectChangeMarks();
    bool mayChangeProject(bool ask);
    bool mayChangeProjectValue(int16_t value, bool ask);
    bool isProjectFree() const { return !registry.isLocked(); }
    uint8_t setProjectClosing(uint8_t flag);

    // Parts and files.
    SharedContentManager* projectSharedContent() const { return sharedContent; }
    UndoHistory* projectUndoHistory();
    ModelExtraPart* projectExtraPart() { return model.modelExtraPart(); }
    ResourceList* hyphenationList() const;
    ResourceList* dashList() const;
    ResourceList* paragraphStyleList() const;
    ResourceList* characterStyleList() const;
    ResourceList* listDefinitionList() const;
    bool usesResourceTables(const ResourceTables* tables) const {
        return tables && tables == model.resourceTables;
    }
    void getProjectId(int32_t* out) const { *out = projectId; }
    // Error-pair entries: the project's file; the first layout's file.
    int32_t projectFileSpec(FileSpec* fileRef) const;
    int32_t projectLayoutFileSpec(FileSpec* fileRef, int32_t option) const;
    int32_t recordProjectVersion(ProjectVersionStamp* stamp, int32_t kind);
    int32_t checkProjectLayouts();
    bool sharedContentKnows(const ItemObject* item) const;
    bool projectHasPictureTrouble() const;
    void updateProjectPictures(int32_t flag);
    ProjectFileHelper* projectFileHelper() const { return fileHelper; }
    // Deletes the previous helper; true when both the previous and the new one exist.
    bool setProjectFileHelper(ProjectFileHelper* helper);
    void setProjectValue(int32_t value) { projectValue = value; }
    ProjectValueAccessor* projectValueAccessor();
    void addToProjectSet(int32_t key) { memberSet.insert(key); }
    void removeFromProjectSet(int32_t key) { memberSet.erase(key); }
    // Stores the option and flushes pending recompositions when it changes.
    void setCompositionOption(uint8_t value);
    // The largest two-bit view setting of the layouts; set one on all.
    uint8_t maxLayoutViewSetting() const;
    void setLayoutsViewSetting(uint8_t value);

    void addProjectListener(ProjectListener* listener) { listeners.push_back(listener); }
    void removeProjectListener(ProjectListener* listener);
    // True at the first listener that claims the layout; false for a record of another
    // project or without listeners.
    bool askListenersAboutLayout(DocumentRecord* record) const;

    // Before destruction: lets go of the undo history, the shared content, the change
    // marks, the version stamps and the layouts.
    void releaseProjectContents();

    StringBuffer name{kMaxProjectNameLength};
    Handle versionHistory;
    // Data that modules and the program keep with the project (its timed-update record
    // 'TIMR' among them), saved in the project's file.
    TagContainer moduleData;
    std::vector<DocumentIndex> layouts;
    std::vector<ProjectListener*> listeners;
    std::set<int32_t> memberSet;
    int32_t projectId;
    SharedContentManager* sharedContent = nullptr;
    ProjectFileHelper* fileHelper = nullptr;
    ResourceChangeRelay* resourceRelay = nullptr;
    ProjectValueAccessor* valueAccessor = nullptr;
    int32_t projectValue = 0;
    ProjectListenerRegistry registry{this};
    DocumentModel model;
    std::map<int32_t, DocumentIndex> layoutKeys;
    LayoutKeyPool keyPool;
    ModifiedHistory markerStack{kModifiedHistoryDepth};
    uint8_t modifiedState = 0;
    uint8_t askVariant = 1;
    uint8_t layoutFlagBit = 0;
    uint8_t layoutNameByte = 0;   // 0: titles name the layout after the project
    uint8_t closing = 0;
    uint8_t singleLayoutMode = 0;
    uint8_t readOnly = 0;
    uint8_t compositionOption = 0;
    StringBuffer savedLayoutName{kMaxProjectNameLength};
    // How the next save writes the project, its file and its keeper (document/save/).
    ProjectSaveFacts saveFacts;
    UndoHistory* undoHistory = nullptr;
    std::map<int32_t, std::string> keyedStrings;

    static constexpr size_t kMaxProjectNameLength = 255;

private:
    void initProjectObject(const String* newName);
    template <typename... Args, typename... Given>
    void tellListeners(void (ProjectListener::*notice)(Args...), Given... args) {
        // Listeners may go away while they are told: walk a copy.
        const std::vector<ProjectListener*> copy = listeners;
        for (ProjectListener* l : copy) (l->*notice)(args...);
    }
    void renameFirstLayout(const String& newName);
};

// The default layout name and the separator before its number.
extern const char* const kDefaultLayoutName;
extern const char* const kLayoutNameSeparator;
