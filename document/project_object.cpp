/*
 * Keeps an ordered list of layout slots for one project and ties it to the content model, undo
 * history and shared content that those layouts have in common. Construction binds the model's
 * parts to the project and registers it for their changes; destruction undoes those ties while the
 * model still exists. Layout operations resolve slot indices through the document table, then tell
 * the project's listeners and the hook handlers. The changed state is stored per part and folded
 * on request, so setting, pushing and popping it must reach the same parts that the fold reads.
 * Single-layout mode links the first layout's name to the project's name and is left when a second
 * layout becomes visible.
 */
#include "document/project_object.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "document/current_document.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/project_window_context.h"
#include "document/document_table.h"
#include "document/modified_state.h"
#include "document/project_registry.h"
#include "fileformat/document_file.h"
#include "items/document_switch.h"
#include "items/keyed_registry.h"
#include "modules/app_preferences.h"
#include "text/text_composition.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "resources/resource_tables.h"
#include "shared/shared_content_manager.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/interface_requests.h"
#include "toolbox/memory.h"
#include "undo/undo_history.h"

const char* const kDefaultLayoutName = "Layout";
const char* const kLayoutNameSeparator = " : ";

namespace {

constexpr uint8_t kChangedBit = 0x01;
constexpr int32_t kNoFile = -43;
constexpr int32_t kNoLayout = -38;
constexpr int32_t kInterfaceRefreshLayouts = 2026;
constexpr int32_t kStampKindGiven = 4;
constexpr uint8_t kProjectKindEmpty = 2;
constexpr uint8_t kProjectKindDefault = 1;
constexpr int32_t kPrefFileHelperByte = 216;
constexpr uint8_t kPrefFileHelperBit = 0x04;
// Counts 16-bit words, unlike the two byte offsets beside it: word 55 starts at byte 110 of the
// preferences.
constexpr int32_t kPrefFileHelperWord = 55;
constexpr int32_t kPrefCompositionOptionByte = 294;
constexpr int16_t kViewSettingMask = 0x0003;

// Gives null for a slot that is not in use, so callers must test the result even for an index
// taken from the project's own list.
DocumentRecord* recordAt(DocumentIndex index) {
    DocumentTable& table = documentTable();
    return table.isDocumentSlotInUse(index) ? table.documentAtIndex(index) : nullptr;
}

// The fixed version stamps of four earlier program versions, oldest first.
constexpr ProjectVersionStamp kEarlierStamps[4] = {
    {{0x04, 0x00, 0x80, 0x00}}, {{0x04, 0x10, 0x80, 0x00}},
    {{0x05, 0x00, 0x80, 0x00}}, {{0x06, 0x00, 0x80, 0x00}},
};

// The block is value-initialised, so its leading bytes reach the handlers as zeros.
void raiseLayoutHook(int16_t hook, int32_t projectId, DocumentIndex index) {
    ProjectLayoutBlock block{};
    block.projectId = projectId;
    block.index = index;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

// A name split into its text and its trailing number ("Layout 12" -> "Layout ", 12).
std::pair<std::string, int32_t> splitTrailingNumber(const std::string& name) {
    // Scans back from the end to the first digit of the trailing run. With more than nine digits
    // only the last nine count as the number: "A123456789012" splits into "A123" and 456789012.
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    // Keep the number within 32 bits; longer runs of digits stay part of the text.
    if (name.size() - digits > 9) digits = name.size() - 9;
    // Nine digits at most reach stoi, so it cannot overflow. A name without trailing digits gives
    // 0, and leading zeros are lost: "Page 007" gives "Page " and 7.
    const int32_t number = digits < name.size() ? std::stoi(name.substr(digits)) : 0;
    return {name.substr(0, digits), number};
}

}  // namespace

std::pair<int32_t, int32_t> ProjectListenerRegistry::key() const { return {13, project_->projectId}; }

int32_t ProjectValueAccessor::get() const { return project_->projectValue; }
void ProjectValueAccessor::set(int32_t value) { project_->projectValue = value; }

void ResourceChangeRelay::Observer::changed(ResourceList&, int32_t, uint8_t notify) {
    if (notify) broadcastDocumentListeners11(project);
}
void ResourceChangeRelay::Observer::added(ResourceList&, int32_t) { broadcastDocumentListeners11(project); }
void ResourceChangeRelay::Observer::removed(ResourceList&, int32_t, int32_t) { broadcastDocumentListeners11(project); }

// Both observers are allocated even when the model has no resource tables; they are then simply
// not registered. The project's model must already be built, because its tables are read here.
ResourceChangeRelay::ResourceChangeRelay(ProjectObject* project)
    : project_(project), colours_(new Observer(project)), dashes_(new Observer(project)) {
    if (ResourceTables* tables = project->model.resourceTables) {
        tables->colours.addHandler(colours_);
        tables->dashes.addHandler(dashes_);
    }
}

// Unregisters the observers before deleting them, so the lists keep no pointer to freed memory.
// This reads the project's model, so the relay has to be deleted while that model is still alive;
// the project does so in its destructor body, which runs before its members are destroyed.
ResourceChangeRelay::~ResourceChangeRelay() {
    if (ResourceTables* tables = project_->model.resourceTables) {
        tables->colours.removeHandler(colours_);
        tables->dashes.removeHandler(dashes_);
    }
    delete colours_;
    delete dashes_;
}

void broadcastDocumentListeners11(ProjectObject* project) {
    if (!project) return;
    for (DocumentRecord* r : project->layoutRecords()) broadcastDocumentRefresh(*r);
}

// Searches upward from 1, so released keys are handed out again: with 1, 2 and 4 in use the result
// is 3.
int32_t LayoutKeyPool::take() {
    int32_t key = 1;
    while (used_.count(key)) ++key;
    used_.insert(key);
    return key;
}

ProjectObject::ProjectObject(const String* newName, int32_t id)
    : ProjectObject(newName, id, kProjectKindDefault) {}

// The model receives the address of the undoHistory field, not a history; the field itself is
// filled later, in initProjectObject.
ProjectObject::ProjectObject(const String* newName, int32_t id, uint8_t kind)
    : projectId(id), model(&undoHistory, kind == kProjectKindEmpty ? 2 : 1) {
    // Runs before the project is registered as a state listener of the tables, so preparing the
    // defaults does not mark a new project changed through that listener.
    if (kind == kProjectKindDefault) prepareDefaultEntries(model.resourceTables);
    initProjectObject(newName);
}

// Second half of construction, common to both constructors. The undo history is fetched first, and
// the relay is created last, once the parts are bound.
void ProjectObject::initProjectObject(const String* newName) {
    undoHistory = undoHistoryManager().historyFor(projectId);
    sharedContent = new SharedContentManager(this);
    if (newName) name.assign(newName->view());
    savedLayoutName.clear();
    if (model.textAttributeTables) model.textAttributeTables->bindProject(this);
    if (model.pictureRegistry) {
        model.pictureRegistry->bindProject(this);
        // A change of the pictures' records (a file's path followed) marks the project
        // changed.
        model.pictureRegistry->addStateListener(this);
    }
    sharedContent->bindProject(this);
    if (model.resourceTables) {
        model.resourceTables->bindProject(this);
        // Copies the project's lock to the tables' own registry, so both start in the same state.
        model.resourceTables->registry.setLocked(registry.isLocked());
        // A change of any resource marks the project changed.
        model.resourceTables->addStateListener(this);
    }
    // An empty handle, not null: recordProjectVersion appends to it and refuses to work without
    // one.
    versionHistory = HandleNew(0);
    if (appPreferenceByte(kPrefFileHelperByte) & kPrefFileHelperBit) {
        int16_t value = 0;
        // The word occupies bytes 110 and 111, so the preferences must hold at least 112 bytes. If
        // they are missing or shorter, the helper is still created, with the value 0.
        if (Handle prefs = appPreferences(); prefs && HandleSize(prefs) >= kPrefFileHelperWord * 2 + 2)
            std::memcpy(&value, *prefs + kPrefFileHelperWord * 2, sizeof value);
        setProjectFileHelper(new ProjectFileHelper(value, this, 0));
    }
    compositionOption = appPreferenceByte(kPrefCompositionOptionByte);
    resourceRelay = new ResourceChangeRelay(this);
}

// Detaches the project from the parts of its model before freeing what it owns. Listeners are told
// midway: sharedContent is already null by then, while the name, the layout list and the model can
// still be read.
ProjectObject::~ProjectObject() {
    // The pointer is null when releaseProjectContents has already dropped the history, so it is
    // not dropped twice. The picture registry must forget the history before the manager drops it.
    if (undoHistory) {
        if (model.pictureRegistry) model.pictureRegistry->forgetUndoHistory(undoHistory);
        undoHistoryManager().drop(projectId);
        undoHistory = nullptr;
    }
    if (sharedContent) sharedContent->unbindProject();
    if (model.pictureRegistry) model.pictureRegistry->removeStateListener(this);
    if (model.textAttributeTables) model.textAttributeTables->unbindProject();
    if (model.resourceTables) {
        model.resourceTables->removeStateListener(this);
        model.resourceTables->unbindProject();
    }
    delete sharedContent;
    sharedContent = nullptr;
    tellListeners(&ProjectListener::projectDestroyed, this);
    delete valueAccessor;
    valueAccessor = nullptr;
    delete fileHelper;
    fileHelper = nullptr;
    delete resourceRelay;
    resourceRelay = nullptr;
    // The second argument tells the kinds of id apart: 0 goes with a project id here, 1 with a
    // document id in removeLayoutFromProject.
    documentKeyedRegistry().remove(projectId, 0);
    HandleDisposeClear(&versionHistory);
}

// Called when the state of a layout this project listens to changes, and directly by
// setProjectModifiedState. It stores nothing; the combined state is computed when
// projectModifiedState is asked.
void ProjectObject::modifiedStateChanged(uint8_t) { refreshProjectWindowTitles(this); }

DocumentRecord* ProjectObject::firstLayoutOfProject() const {
    return layouts.empty() ? nullptr : recordAt(layouts.front());
}

DocumentRecord* ProjectObject::lastLayoutOfProject() const {
    return layouts.empty() ? nullptr : recordAt(layouts.back());
}

// Returns a fresh vector, so callers may loop over it while the layouts list changes. Slots no
// longer in use are skipped, so it can be shorter than the list itself.
std::vector<DocumentRecord*> ProjectObject::layoutRecords() const {
    std::vector<DocumentRecord*> records;
    for (DocumentIndex index : layouts)
        if (DocumentRecord* r = recordAt(index)) records.push_back(r);
    return records;
}

// A null record starts the walk at the first layout, without testing skipHidden;
// firstVisibleLayout does that test itself. A record that is not in the list or belongs to another
// project ends the walk with null.
DocumentRecord* ProjectObject::nextLayoutOfProject(const DocumentRecord* record,
                                                   bool skipHidden) const {
    if (!record) return firstLayoutOfProject();
    auto it = std::find(layouts.begin(), layouts.end(), record->documentIndex);
    if (it == layouts.end() || record->project != this) return nullptr;
    for (++it; it != layouts.end(); ++it) {
        DocumentRecord* r = recordAt(*it);
        if (r && !(skipHidden && r->layoutFlag)) return r;
    }
    return nullptr;
}

// Mirror of nextLayoutOfProject: reverse iterators make ++ step towards the front, and a null
// record starts at the last layout.
DocumentRecord* ProjectObject::previousLayoutOfProject(const DocumentRecord* record,
                                                       bool skipHidden) const {
    if (!record) return lastLayoutOfProject();
    auto it = std::find(layouts.rbegin(), layouts.rend(), record->documentIndex);
    if (it == layouts.rend() || record->project != this) return nullptr;
    for (++it; it != layouts.rend(); ++it) {
        DocumentRecord* r = recordAt(*it);
        if (r && !(skipHidden && r->layoutFlag)) return r;
    }
    return nullptr;
}

// The first layout is checked separately because nextLayoutOfProject examines only the layouts
// after the record it is given.
DocumentRecord* ProjectObject::firstVisibleLayout() const {
    DocumentRecord* first = firstLayoutOfProject();
    return first && first->layoutFlag ? nextLayoutOfProject(first, true) : first;
}

DocumentRecord* ProjectObject::lastVisibleLayout() const {
    DocumentRecord* last = lastLayoutOfProject();
    return last && last->layoutFlag ? previousLayoutOfProject(last, true) : last;
}

int32_t ProjectObject::hiddenLayoutCount() const {
    int32_t n = 0;
    for (DocumentRecord* r : layoutRecords()) n += r->layoutFlag ? 1 : 0;
    return n;
}

int32_t ProjectObject::visibleLayoutCount() const {
    return static_cast<int32_t>(layoutRecords().size()) - hiddenLayoutCount();
}

// layoutFlag has the opposite sense of the parameter: 1 means hidden. Listeners hear of the change
// before single-layout mode is left, which happens once more than one layout is visible.
void ProjectObject::setLayoutVisible(DocumentRecord* record, bool visible) {
    if (!record || record->project != this) return;
    record->layoutFlag = visible ? 0 : 1;
    tellListeners(&ProjectListener::layoutVisibilityChanged, record, visible);
    if (visibleLayoutCount() > 1) setSingleLayoutMode(false, true);
}

DocumentIndex ProjectObject::findLayoutByName(const String& wanted) const {
    for (DocumentRecord* r : layoutRecords())
        if (r->name == wanted) return r->documentIndex;
    return kNoDocument;
}

// Tries numbers upward until no layout has the resulting name. Without a base it starts after the
// visible count: with two visible layouts the first try is "Layout 3". With a base it continues
// the trailing number, so "Layout 12" leads to "Layout 13" and "Cover" to "Cover1".
void ProjectObject::makeUniqueLayoutName(String& out, const String* base) const {
    // In single-layout mode the first layout bears the project's name, so the saved layout name
    // serves as the base and the caller's base is ignored.
    const String* from = singleLayoutMode ? &savedLayoutName : base;
    if (!from) {
        int32_t n = visibleLayoutCount();
        do {
            ++n;
            out = String(std::string(kDefaultLayoutName) + " " + std::to_string(n));
        } while (findLayoutByName(out) >= 0);
        return;
    }
    auto [text, number] = splitTrailingNumber(from->str().substr(0, kMaxDocumentNameLength));
    do {
        ++number;
        const std::string suffix = std::to_string(number);
        // The number stays whole when the name must be cut to fit.
        out = String(text.substr(0, kMaxDocumentNameLength - suffix.size()) + suffix);
    } while (findLayoutByName(out) >= 0);
}

DocumentRecord* ProjectObject::layoutByKey(int32_t key) const {
    auto it = layoutKeys.find(key);
    return it == layoutKeys.end() ? nullptr : recordAt(it->second);
}

// Keeps the key the record brings if it is usable, so existing references to it stay valid. 0 and
// -1 count as no key, and a key already taken is replaced: when 1 and 2 are in use, a layout
// arriving with key 2 gets 3.
void ProjectObject::assignLayoutKey(DocumentIndex index) {
    DocumentRecord* record = recordAt(index);
    if (!record) return;
    int32_t key = record->layoutKey;
    if (key != 0 && key != -1 && !layoutKeys.count(key)) {
        keyPool.reserve(key);
    } else {
        key = keyPool.take();
        record->layoutKey = key;
    }
    // The map is filled before anyone is told, so a listener can already find the layout with
    // layoutByKey.
    layoutKeys[key] = index;
    tellListeners(&ProjectListener::layoutKeyAssigned, index);
    ProjectIdBlock block{};
    block.projectId = projectId;
    block.value = record->documentId;
    callHookHandlers(kHookAllModules, kHookLayoutKeyAssigned, &block, 0, nullptr);
}

// The record must already be in the document table; otherwise nothing happens. Adding assigns no
// key, which is the separate job of assignLayoutKey.
void ProjectObject::addLayoutToProject(DocumentIndex index, bool flag) {
    DocumentRecord* record = recordAt(index);
    if (!record) return;
    // Must precede the push_back: the count is that of the layouts already present, so a visible
    // newcomer to a single visible layout makes two. Leaving the mode gives the first layout its
    // saved name back.
    if (visibleLayoutCount() == 1 && singleLayoutMode && !record->layoutFlag && flag)
        setSingleLayoutMode(false, true);
    layouts.push_back(index);
    // The layout takes over the project's lock only if its record already names this project as
    // its owner.
    if (record->project == this) record->lockRegistry.setLocked(registry.isLocked());
    addModifiedStateListener(*record, this);
    tellListeners(&ProjectListener::layoutAdded, index);
    raiseLayoutHook(kHookLayoutAdded, projectId, index);
}

// Announces the removal while the record is still open and listed, then closes it, and frees its
// slot last because the record is read up to that point. An index that is not in the list or has
// no record is ignored.
void ProjectObject::removeLayoutFromProject(DocumentIndex index) {
    auto it = std::find(layouts.begin(), layouts.end(), index);
    DocumentRecord* record = recordAt(index);
    if (it == layouts.end() || !record) return;
    {
        // The leaving layout is made current for this hook only; the inner block ends the switch
        // before the removal goes on. The volume stays 0 unless the file is open and its reference
        // resolves.
        DocumentSwitch guard(index);
        LayoutLeavingBlock block{};
        DocumentFile* file = record->model->documentFile;
        FileSpec fileSpec;
        if (file && file->referenceNumber() && FileSpecOfRef(file->referenceNumber(), &fileSpec) == noErr)
            block.volume = fileSpec.volume;
        callHookHandlers(kHookAllModules, kHookLayoutRemovedCurrent, &block, 0, nullptr);
    }
    removeModifiedStateListener(*record, this);
    tellListeners(&ProjectListener::layoutRemoved, index);
    raiseLayoutHook(kHookLayoutRemoved, projectId, index);
    documentKeyedRegistry().remove(record->documentId, 1);
    setCurrentDocumentIndex(kNoDocument);
    RequestUiUpdate(kInterfaceRefreshLayouts);
    closeDocumentRecord(*record);
    // Searches again instead of using the earlier iterator, which is no longer valid if a listener
    // or hook handler has changed the list meanwhile.
    layouts.erase(std::find(layouts.begin(), layouts.end(), index));
    auto key = layoutKeys.find(record->layoutKey);
    // The key is released only if it maps to this very layout, so a key held by another layout
    // stays reserved.
    if (key != layoutKeys.end() && key->second == index) {
        keyPool.release(key->first);
        layoutKeys.erase(key);
    }
    DocumentTable& table = documentTable();
    table.releaseDocumentId(record->documentId);
    table.freeDocumentSlot(index);
}

bool ProjectObject::ownsLayout(const DocumentRecord* record) const {
    return record && record->project == this;
}

// Gives the version letter all layouts agree on, -1 when they differ, and 'D' for a project
// without layouts.
int16_t ProjectObject::projectFormatVersion() const {
    const std::vector<DocumentRecord*> records = layoutRecords();
    if (records.empty()) return 'D';
    const uint16_t letter = records.front()->versionLetter;
    for (DocumentRecord* r : records)
        if (r->versionLetter != letter) return -1;
    return static_cast<int16_t>(letter);
}

void ProjectObject::renameFirstLayout(const String& newName) {
    DocumentRecord* first = firstLayoutOfProject();
    if (!first) return;
    // The project renames its own layout: the layout's lock does not stand in the way.
    first->name.assign(newName.view().substr(0, kMaxDocumentNameLength));
    broadcastDocumentRenamed(*first);
}

// In single-layout mode the first layout is renamed too, cut to the shorter limit for document
// names if need be. savedLayoutName is left alone, so leaving the mode still restores the earlier
// layout name.
void ProjectObject::setProjectName(const String& newName) {
    name.assign(newName.view());
    if (singleLayoutMode) renameFirstLayout(name);
    tellListeners(&ProjectListener::projectNameChanged);
    refreshProjectWindowTitles(this);
}

// Refuses to turn on with more than one visible layout, and does nothing when the mode is already
// as asked. With syncNames, a project "Book" with the layout "Layout 1" shows "Book" for both
// while the mode is on; turning it off brings "Layout 1" back. Without syncNames the names and the
// saved name stay untouched.
void ProjectObject::setSingleLayoutMode(bool on, bool syncNames) {
    if (on && visibleLayoutCount() > 1) return;
    if ((singleLayoutMode != 0) == on) return;
    singleLayoutMode = on ? 1 : 0;
    if (syncNames) {
        DocumentRecord* first = firstLayoutOfProject();
        if (on && first) {
            savedLayoutName.assign(first->name.view());
            renameFirstLayout(name);
        } else if (!on) {
            if (first) renameFirstLayout(savedLayoutName);
            savedLayoutName.clear();
        }
    }
    // Both notices are sent even without syncNames, so listeners that show names refresh them on
    // any change of mode.
    tellListeners(&ProjectListener::singleLayoutModeChanged);
    tellListeners(&ProjectListener::projectNameChanged);
}

// ORs the project's own state with that of its layouts and model parts, and stops as soon as the
// result equals kStateEdited. A part left out here would have its changes missed.
uint8_t ProjectObject::projectModifiedState() const {
    uint8_t state = modifiedState;
    auto fold = [&state](uint8_t part) {
        state |= part;
        return state == kStateEdited;
    };
    if (state == kStateEdited) return state;
    for (DocumentRecord* r : layoutRecords())
        if (fold(documentModifiedState(*r))) return state;
    if (TextAttributeTables* t = model.textAttributeTables) {
        if (fold(t->changeState.changed())) return state;
        if (fold(t->textStore.changeState.changed())) return state;
    }
    if (sharedContent && fold(sharedContent->changeState.changed())) return state;
    if (model.pictureRegistry && fold(model.pictureRegistry->modifiedState())) return state;
    if (model.resourceTables) fold(model.resourceTables->changeState.changed());
    return state;
}

// Only the clean state is passed down to the layouts and parts; any other value stays with the
// project. Without that, projectModifiedState would fold the old marks back in after a save.
void ProjectObject::setProjectModifiedState(uint8_t state) {
    modifiedState = state;
    modifiedStateChanged(state);
    if (state != kStateClean) return;
    for (DocumentRecord* r : layoutRecords()) setDocumentModifiedState(*r, kStateClean);
    if (TextAttributeTables* t = model.textAttributeTables) {
        t->changeState.setChanged(kStateClean);
        t->textStore.changeState.setChanged(kStateClean);
    }
    if (sharedContent) sharedContent->changeState.setChanged(kStateClean);
    if (model.pictureRegistry) model.pictureRegistry->changeState.setChanged(kStateClean);
    if (model.resourceTables) model.resourceTables->changeState.setChanged(kStateClean);
}

// Asks the text tables, then the pictures, then the layouts, and the first non-zero answer stops
// the change. The changed bit is added to the existing state rather than replacing it. The result
// is the last error code, not the answer itself.
int32_t ProjectObject::markProjectChanged() {
    clearLastError();
    int32_t answer = model.textAttributeTables ? model.textAttributeTables->askProjectChange() : 0;
    if (answer == 0 && model.pictureRegistry) answer = model.pictureRegistry->askProjectChange();
    if (answer == 0) answer = checkProjectLayouts();
    if (answer == 0) setProjectModifiedState(modifiedState | kChangedBit);
    return lastErrorCode();
}

// Saves the project's state and that of each part under the same marker. The parts must match
// those in popProjectMarker, or their stacks would fall out of step.
void ProjectObject::pushProjectMarker(int32_t marker) {
    markerStack.push({modifiedState, marker});
    for (DocumentRecord* r : layoutRecords()) pushModifiedState(*r, marker);
    if (TextAttributeTables* t = model.textAttributeTables) {
        t->changeState.push(marker);
        t->textStore.changeState.push(marker);
    }
    if (sharedContent) sharedContent->changeState.push(marker);
    if (model.pictureRegistry) model.pictureRegistry->pushSavedState(marker);
    if (model.resourceTables) model.resourceTables->changeState.push(marker);
}

// Markers come off in reverse order. After pushing 5 and then 9, popping 5 returns kMarkerMismatch
// and changes nothing; 9 has to be popped first. The test comes before any restoring, so a
// mismatch leaves no part half restored.
int32_t ProjectObject::popProjectMarker(int32_t marker) {
    if (markerStack.empty() || markerStack.newest().token != marker) return kMarkerMismatch;
    modifiedState = markerStack.newest().state;
    markerStack.pop();
    for (DocumentRecord* r : layoutRecords()) popModifiedState(*r, marker);
    if (TextAttributeTables* t = model.textAttributeTables) {
        t->changeState.restore(marker);
        t->textStore.changeState.restore(marker);
    }
    if (sharedContent) sharedContent->changeState.restore(marker);
    if (model.pictureRegistry) model.pictureRegistry->popSavedState(marker);
    if (model.resourceTables) model.resourceTables->changeState.restore(marker);
    return 0;
}

void ProjectObject::clearProjectChangeMarks() {
    registry.clearChangeMarks();
}

// A locked project refuses at once, without asking the modules. Otherwise the answer starts as 1,
// so the change is allowed unless a handler clears it; with ask false or no handlers the hook is
// not raised.
bool ProjectObject::mayChangeProject(bool ask) {
    if (registry.isLocked()) return false;
    if (!ask || countHookHandlers(kHookMayChangeProject) == 0) return true;
    ProjectQuestionBlock block{};
    block.projectId = projectId;
    block.answer = 1;
    callHookHandlers(kHookAllModules, kHookMayChangeProject, &block, 0, nullptr);
    return block.answer != 0;
}

// Same course as mayChangeProject, but the block carries the value in place of the project id.
bool ProjectObject::mayChangeProjectValue(int16_t value, bool ask) {
    if (registry.isLocked()) return false;
    if (!ask || countHookHandlers(kHookMayChangeProjectValue) == 0) return true;
    ProjectValueBlock block{};
    block.value = value;
    block.answer = 1;
    callHookHandlers(kHookAllModules, kHookMayChangeProjectValue, &block, 0, nullptr);
    return block.answer != 0;
}

// Returns the previous flag, so a caller can put it back afterwards.
uint8_t ProjectObject::setProjectClosing(uint8_t flag) { return std::exchange(closing, flag); }

// Fetches the history again if it was let go, as after releaseProjectContents.
UndoHistory* ProjectObject::projectUndoHistory() {
    if (!undoHistory) undoHistory = undoHistoryManager().historyFor(projectId);
    return undoHistory;
}

// Like the four getters below, returns a pointer into the model's tables, or null when the model
// has none; the caller does not own it.
ResourceList* ProjectObject::hyphenationList() const {
    return model.resourceTables ? &model.resourceTables->hyphenationSets : nullptr;
}
ResourceList* ProjectObject::dashList() const {
    return model.resourceTables ? &model.resourceTables->dashes : nullptr;
}
ResourceList* ProjectObject::paragraphStyleList() const {
    return model.resourceTables ? &model.resourceTables->paragraphStyles : nullptr;
}
ResourceList* ProjectObject::characterStyleList() const {
    return model.resourceTables ? &model.resourceTables->characterStyles : nullptr;
}
ResourceList* ProjectObject::listDefinitionList() const {
    return model.resourceTables ? &model.resourceTables->listDefinitions : nullptr;
}

// A null target fails with kApiNoObject. A project without a file, or with an empty path, sets the
// error pair and returns kApiStorageFailure; an error from the path conversion is both recorded
// and returned.
int32_t ProjectObject::projectFileSpec(FileSpec* fileRef) const {
    ApiCall call;
    if (!fileRef) return call.fail(kApiNoObject);
    const std::string path = model.documentFile ? model.documentFile->fileSpec() : std::string();
    if (!path.empty()) {
        const int32_t error = FileSpecFromPath(path.c_str(), fileRef);
        if (error) setLastError(error);
        return error;
    }
    setLastError(kApiStorageFailure, kNoFile);
    return kApiStorageFailure;
}

// Answers for the first layout in project order, hidden or not. The second parameter is not used.
int32_t ProjectObject::projectLayoutFileSpec(FileSpec* fileRef, int32_t) const {
    ApiCall call;
    if (!fileRef) return call.fail(kApiNoObject);
    if (DocumentRecord* first = firstLayoutOfProject()) return getDocumentFileSpec(*first, fileRef, nullptr);
    setLastError(kApiStorageFailure, kNoLayout);
    return kApiStorageFailure;
}

namespace {
bool gHasRunningStamp = false;
ProjectVersionStamp gRunningStamp{};
}  // namespace

// Copies the stamp, so the caller's need not outlive the call. Null clears it, and
// runningProgramStamp then returns null.
void setRunningProgramStamp(const ProjectVersionStamp* stamp) {
    gHasRunningStamp = stamp != nullptr;
    gRunningStamp = stamp ? *stamp : ProjectVersionStamp{};
}

const ProjectVersionStamp* runningProgramStamp() { return gHasRunningStamp ? &gRunningStamp : nullptr; }

// Appends a four-byte stamp to the version history. Kinds 0 to 3 pick an entry of the fixed table;
// any other kind takes the caller's stamp. On an append the stored form is written back through
// the pointer, so it must not be null for any kind.
int32_t ProjectObject::recordProjectVersion(ProjectVersionStamp* stamp, int32_t kind) {
    ProjectVersionStamp stored = kind == kStampKindGiven ? *stamp
                                 : kind >= 0 && kind < 4 ? kEarlierStamps[kind]
                                                         : *stamp;
    // Set before the comparison, because the history holds stamps with this bit: a third byte of
    // 0x80 is stored as 0x81.
    stored.bytes[2] |= kStoredStampBit;
    const int32_t size = versionHistory ? HandleSize(versionHistory) : 0;
    // Only the newest entry is compared, so repeated saves by one version add one stamp, while a
    // version that returns after another is recorded again. On a match the caller's stamp is left
    // as it was.
    if (size >= 4 && std::memcmp(*versionHistory + size - 4, stored.bytes, 4) == 0) return 0;
    if (!versionHistory) return paramErr;
    if (HandleResize(versionHistory, size + 4) != noErr) {
        const OSErr error = MemoryLastError();
        MemoryErrorRaise(error);
        return error;
    }
    std::memcpy(*versionHistory + size, stored.bytes, 4);
    *stamp = stored;
    return 0;
}

int32_t ProjectObject::checkProjectLayouts() {
    clearLastError();
    // Layouts raise no objection of their own yet: each answers 0.
    return lastErrorCode();
}

bool ProjectObject::sharedContentKnows(const ItemObject* item) const {
    return sharedContent && sharedContent->holdsEntryFor(item);
}

bool ProjectObject::projectHasPictureTrouble() const {
    for (DocumentRecord* r : layoutRecords())
        if (layoutHasPictureTrouble(*r)) return true;
    return false;
}

void ProjectObject::updateProjectPictures(int32_t flag) {
    for (DocumentRecord* r : layoutRecords()) updateLayoutPictureStatus(*r, flag);
}

// Takes ownership of the helper, which the project's destructor deletes. Passing the current
// helper again must not delete it, hence the comparison; null just removes the old one.
bool ProjectObject::setProjectFileHelper(ProjectFileHelper* helper) {
    const bool both = fileHelper && helper;
    if (helper != fileHelper) delete fileHelper;
    fileHelper = helper;
    return both;
}

// Created on first use and owned by the project, so callers must not delete it.
ProjectValueAccessor* ProjectObject::projectValueAccessor() {
    if (!valueAccessor) valueAccessor = new ProjectValueAccessor(this);
    return valueAccessor;
}

void ProjectObject::setCompositionOption(uint8_t value) {
    if (value == compositionOption) return;
    compositionOption = value;
    flushPendingRecomposition(1);
}

uint8_t ProjectObject::maxLayoutViewSetting() const {
    uint8_t most = 0;
    for (DocumentRecord* r : layoutRecords()) most = std::max<uint8_t>(most, r->viewWord & kViewSettingMask);
    return most;
}

// Replaces the low two bits and keeps the rest: a viewWord of 0x0016 with value 1 becomes 0x0015.
// Higher bits of the value are dropped, so 5 acts like 1.
void ProjectObject::setLayoutsViewSetting(uint8_t value) {
    for (DocumentRecord* r : layoutRecords())
        r->viewWord = static_cast<int16_t>((r->viewWord & ~kViewSettingMask) | (value & kViewSettingMask));
}

// Takes out one entry only; a listener added twice must be removed twice. An unknown listener is
// ignored.
void ProjectObject::removeProjectListener(ProjectListener* listener) {
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end()) listeners.erase(it);
}

// Walks a copy, so a listener may change the list while it answers.
bool ProjectObject::askListenersAboutLayout(DocumentRecord* record) const {
    if (!record || record->project != this) return false;
    const std::vector<ProjectListener*> copy = listeners;
    for (ProjectListener* l : copy)
        if (l->layoutQuestion(record)) return true;
    return false;
}

// Leaves the project object itself alive but emptied. The layout records are not closed or freed
// here; the project only lets go of them.
void ProjectObject::releaseProjectContents() {
    // The picture registry keeps the project's history; it must not outlive it there.
    if (model.pictureRegistry) model.pictureRegistry->forgetUndoHistory(undoHistory);
    undoHistoryManager().drop(projectId);
    undoHistory = nullptr;
    if (sharedContent) sharedContent->clear();
    clearProjectChangeMarks();
    if (fileHelper) fileHelper->close();
    projectValue = 0;
    // Leaves the handle null, so recordProjectVersion returns paramErr from here on.
    HandleDisposeClear(&versionHistory);
    // Must run before the list is cleared, since layoutRecords reads it; otherwise the layouts
    // would keep this project registered as their listener.
    for (DocumentRecord* r : layoutRecords()) removeModifiedStateListener(*r, this);
    layouts.clear();
    if (model.textAttributeTables) model.textAttributeTables->reset();
}
