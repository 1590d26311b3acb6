/*
 * Serves projects and layouts by id to callers that expect an error code back and the value
 * through an out pointer. An entry usually opens an ApiCall, turns the id into an object with
 * openProjectOfId or layoutRecordOfId, checks its arguments, then reads or changes the object and
 * returns the last error code. The order of those checks differs between entries and decides which
 * code a call with several bad arguments gets, so it is part of what callers see. Shared state is
 * the project registry, the document table and the current document.
 */
#include "document/project_entries.h"

#include <cstdarg>
#include <vector>

#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_creation.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/project_window_context.h"
#include "modules/app_preferences.h"
#include "toolbox/api_error.h"
#include "undo/undo_history.h"

uint16_t openModeFlags = 0;

namespace {

constexpr int32_t kPrefCompositionDefaultByte = 294;

// A copy of the text that the module releases; the reference names it until then.
StringRef newStringFor(std::string_view text) {
    // The project name limit applies here to layout names as well, since getDocumentName uses this
    // too.
    const String* copy = new StringBuffer(text, ProjectObject::kMaxProjectNameLength);
    return copy->ref();
}

bool isStandaloneRecord(const DocumentRecord& record) { return record.standaloneView != nullptr; }

}  // namespace

// Null covers id -1, a registry that is not up and an unknown id alike, so callers need a single
// test.
ProjectObject* openProjectOfId(int32_t projectId) {
    if (projectId == -1 || !projectRegistry) return nullptr;
    return projectRegistry->projectById(projectId);
}

DocumentRecord* layoutRecordOfId(DocumentId id) {
    // The table is tested before documentTable() is called, so a lookup while no table is built
    // ends in null.
    if (id == -1 || !documentTableBuilt()) return nullptr;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(id);
    if (index == kNoDocument || !table.isValidDocumentIndex(index)) return nullptr;
    return table.documentAtIndex(index);
}

DocumentId documentIdOfIndex(DocumentIndex index) {
    // The tests run from left to right: a negative index is turned away before the table is
    // touched, and the record is read just for a valid index.
    if (index < 0 || !documentTableBuilt() || !documentTable().isValidDocumentIndex(index)) return -1;
    return documentTable().documentAtIndex(index)->documentId;
}

DocumentIndex frontLayoutIndex() {
    // Without a project window the current document is the front layout.
    DocumentIndex shown = kNoDocument;
    if (!frontWindowShownLayout(&shown)) shown = currentDocumentIndex;
    // The scrap document can be current but is no layout of the user's, so it counts as no front
    // layout, as does an index the table no longer holds.
    if (shown < 0 || shown == scrapDocumentIndex || !documentTableBuilt() || !documentTable().isValidDocumentIndex(shown))
        return kNoDocument;
    return shown;
}

bool isValidLayoutName(std::string_view text) {
    // The length is counted in bytes, not characters, so a name with multi-byte characters reaches
    // the limit sooner.
    if (text.empty() || text.size() > kMaxDocumentNameLength) return false;
    // The bytes are taken as unsigned: 0xE9 is 233 and passes, while as a signed char it would be
    // -23 and be refused as a control character. A tab (0x09) is refused.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

int32_t errorCodeOfStatus(int32_t status) {
    if (status == 0) return 0;
    // A status whose upper half is 0x5100 carries the error code in its second lowest byte:
    // 0x51000400 shifted right by 8 is 0x510004, and its low byte gives 4. Other non-zero statuses
    // become kApiStorageFailure.
    if ((static_cast<uint32_t>(status) & 0xffff0000u) == 0x51000000u) return (status >> 8) & 0xff;
    return kApiStorageFailure;
}

void discardProjectUndoSteps(ProjectObject* project) {
    if (project && project->undoHistory) project->undoHistory->clear();
}

void broadcastCurrentDocumentListeners16(int16_t value) {
    if (!currentDocumentRecord) return;
    // The notices go to a copy of the list, because a listener that adds or removes listeners
    // while it is called would otherwise upset the iteration.
    const std::vector<DocumentListener*> copy(currentDocumentRecord->listeners.begin(),
                                              currentDocumentRecord->listeners.end());
    for (DocumentListener* l : copy) l->viewSettingNotice(value);
}

namespace {

// The project read entries. Those that test -1 first answer 4 for it before a null out;
// the others answer 5 for a null out first, then set the out to its first value.
enum class IdCheck { outFirst, minusOneFirst };

template <typename T, typename Read>
int32_t readProjectValue(int32_t projectId, T* out, IdCheck order, T first, Read read) {
    ApiCall call;
    if (order == IdCheck::minusOneFirst && projectId == -1) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    // With minusOneFirst nothing is written here, so an unknown project leaves the caller's value
    // untouched; with outFirst it finds the first value there.
    if (order == IdCheck::outFirst) *out = first;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    *out = read(*project);
    // The last error is returned rather than 0, so an error set during the read reaches the
    // caller.
    return lastErrorCode();
}

}  // namespace

// Projects.

int32_t getProjectLayoutCount(int32_t projectId, int32_t* out) {
    return readProjectValue<int32_t>(projectId, out, IdCheck::outFirst, 0,
                                     [](ProjectObject& p) { return p.projectLayoutCount(); });
}

int32_t getProjectName(int32_t projectId, StringRef* out) {
    // The first value is what the caller already holds, so a failed call leaves it unchanged. The
    // argument is evaluated before readProjectValue tests for null, hence the test here.
    return readProjectValue<StringRef>(projectId, out, IdCheck::outFirst, out ? *out : 0,
                                       [](ProjectObject& p) { return newStringFor(p.name.view()); });
}

int32_t setProjectNameById(int32_t projectId, StringRef name) {
    ApiCall call;
    const String* text = String::fromRef(name);
    // The name is judged before the project, so an empty name for an unknown project answers
    // kApiOutOfRange.
    if (!text || text->empty()) return call.fail(kApiOutOfRange);
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    if (!project->isProjectFree()) return call.fail(kApiLocked);
    // The registry needs no test of its own: openProjectOfId finds no project without one.
    projectRegistry->setProjectNameVia(project, *text);
    return lastErrorCode();
}

int32_t getProjectLayoutId(int32_t projectId, int32_t index, int32_t* out) {
    ApiCall call;
    // The index counts from 0 and is tested in two places: below 0 before the out is written, too
    // high once the project is known, when the out already holds -1.
    if (index < 0) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = -1;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    if (index >= project->projectLayoutCount()) return call.fail(kApiOutOfRange);
    const DocumentRecord* record = project->firstLayoutOfProject();
    // Index 2 takes two steps from the first layout. Should the walk end early, the out keeps its
    // -1 and the call still reports no failure.
    for (int32_t i = 0; record && i < index; ++i) record = project->nextLayoutOfProject(record, false);
    if (record) *out = record->documentId;
    return lastErrorCode();
}

int32_t getProjectCount(int32_t* out) {
    ApiCall call;
    // A null out answers kApiNoObject here, where getProjectIdAt answers kApiOutOfRange. Without a
    // registry the count is 0, not an error.
    if (!out) return call.fail(kApiNoObject);
    int32_t count = 0;
    if (projectRegistry)
        for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p)) ++count;
    *out = count;
    return lastErrorCode();
}

int32_t getProjectIdAt(int32_t index, int32_t* out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    *out = -1;
    ProjectObject* project = nullptr;
    // A negative index, an index past the last project and a missing registry all leave the
    // project null, so they share one failure, with -1 in the out.
    if (index >= 0 && projectRegistry) {
        project = projectRegistry->firstProject();
        for (int32_t i = 0; project && i < index; ++i) project = projectRegistry->projectAfter(project);
    }
    if (!project) return call.fail(kApiNoObject);
    *out = project->projectId;
    return lastErrorCode();
}

int32_t getCurrentProjectAndLayout(int32_t* projectOut, int32_t* layoutOut) {
    ApiCall call;
    if (!layoutOut) return call.fail(kApiOutOfRange);
    if (!projectOut) return call.fail(kApiNoObject);
    const DocumentIndex index = frontLayoutIndex();
    // No front layout is a normal answer: both outs become -1 without a failure.
    if (index == kNoDocument) {
        *projectOut = *layoutOut = -1;
        return lastErrorCode();
    }
    // frontLayoutIndex has already tested the table and the index, so the record is read directly.
    const DocumentRecord* record = documentTable().documentAtIndex(index);
    *projectOut = record->project ? record->project->projectId : -1;
    *layoutOut = documentIdOfIndex(index);
    return lastErrorCode();
}

int32_t currentProjectId(int32_t* out) {
    int32_t layout = -1;
    // The layout id is fetched and dropped. A null out is caught by the other entry, which answers
    // kApiNoObject for it.
    return getCurrentProjectAndLayout(out, &layout);
}

int32_t projectIdOfDocument(DocumentId id, int32_t* projectId) {
    ApiCall call;
    // The out is set before the layout is looked up, so it holds -1 after a failure too. A null
    // out is reported just for a layout that exists; a layout without a project gives -1 and
    // success.
    if (projectId) *projectId = -1;
    const DocumentRecord* layout = layoutRecordOfId(id);
    if (!layout) return call.fail(kApiNoObject);
    if (!projectId) return call.fail(kApiOutOfRange);
    if (layout->project) *projectId = layout->project->projectId;
    return 0;
}

int32_t setProjectModified(int32_t projectId, int32_t state) {
    ApiCall call;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    // The state is cut to its low byte, so 256 arrives as 0.
    project->setProjectModifiedState(static_cast<uint8_t>(state));
    return lastErrorCode();
}

int32_t getProjectModified(int32_t projectId, uint8_t* out) {
    return readProjectValue<uint8_t>(projectId, out, IdCheck::minusOneFirst, 0,
                                     [](ProjectObject& p) { return p.projectModifiedState(); });
}

int32_t isProjectClosing(int32_t projectId, uint8_t* out) {
    return readProjectValue<uint8_t>(projectId, out, IdCheck::outFirst, 0,
                                     [](ProjectObject& p) { return p.closing; });
}

int32_t getProjectCompositionOption(int32_t projectId, uint8_t* out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    // Here -1 is a valid request: it reads the program's preference instead of a project's own
    // option. Missing preferences and unknown projects both answer kApiStorageFailure, not
    // kApiNoObject.
    if (projectId == -1) {
        if (!appPreferences()) {
            setLastError(kApiStorageFailure);
            return lastErrorCode();
        }
        *out = appPreferenceByte(kPrefCompositionDefaultByte);
        return lastErrorCode();
    }
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) {
        setLastError(kApiStorageFailure);
        return lastErrorCode();
    }
    *out = project->compositionOption;
    return lastErrorCode();
}

int32_t getProjectFormatVersion(int32_t projectId, int16_t* out) {
    ApiCall call;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = project->projectFormatVersion();
    return lastErrorCode();
}

int32_t getSingleLayoutMode(int32_t projectId, uint8_t* out) {
    return readProjectValue<uint8_t>(projectId, out, IdCheck::minusOneFirst, 0,
                                     [](ProjectObject& p) { return p.singleLayoutMode; });
}

int32_t setSingleLayoutModeById(int32_t projectId, uint8_t on) {
    ApiCall call;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    // The mode cannot be turned on while more than one layout is visible; turning it off has no
    // such condition.
    if (on && project->visibleLayoutCount() > 1) return call.fail(kApiOutOfRange);
    project->setSingleLayoutMode(on != 0, true);
    return lastErrorCode();
}

int32_t queryMayChangeProject(int32_t projectId, uint8_t* out) {
    return readProjectValue<uint8_t>(projectId, out, IdCheck::minusOneFirst, 0, [](ProjectObject& p) {
        return static_cast<uint8_t>(p.mayChangeProject(true) ? 1 : 0);
    });
}

namespace {

// The checks both marker entries share; the project, or null after a failure.
ProjectObject* markerProject(ApiCall& call, int32_t projectId, int32_t key) {
    // The id is tested before the key, so -1 with key 0 answers kApiNoObject. A key of 0 is
    // refused even when the project does not exist.
    if (projectId == -1) {
        call.fail(kApiNoObject);
        return nullptr;
    }
    if (key == 0) {
        call.fail(kApiOutOfRange);
        return nullptr;
    }
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) call.fail(kApiNoObject);
    return project;
}

}  // namespace

// The key comes as a variable argument and must be passed as a 32-bit integer: the compiler does
// not check it, and leaving it out or passing another type is undefined behaviour.
int32_t pushProjectChangeMarker(int32_t projectId, ...) {
    ApiCall call;
    va_list args;
    va_start(args, projectId);
    const int32_t key = va_arg(args, int32_t);
    va_end(args);
    if (ProjectObject* project = markerProject(call, projectId, key)) project->pushProjectMarker(key);
    return lastErrorCode();
}

int32_t popProjectChangeMarker(int32_t projectId, ...) {
    ApiCall call;
    va_list args;
    va_start(args, projectId);
    const int32_t key = va_arg(args, int32_t);
    va_end(args);
    // The result of the pop becomes the entry's error code, whereas a push reports nothing of its
    // own. After a failed check the code set by markerProject stays.
    if (ProjectObject* project = markerProject(call, projectId, key)) setLastError(project->popProjectMarker(key));
    return lastErrorCode();
}

int32_t clearProjectUndo(int32_t projectId) {
    ApiCall call;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    discardProjectUndoSteps(project);
    return lastErrorCode();
}

// Layouts.

namespace {

// The layout read entries: 4 for a layout not found, then 5 for a null out.
template <typename Read>
int32_t readLayoutValue(DocumentId id, int32_t* out, Read read) {
    ApiCall call;
    const DocumentRecord* record = layoutRecordOfId(id);
    if (!record) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = read(*record);
    return lastErrorCode();
}

}  // namespace

int32_t getLayoutProjectId(DocumentId id, int32_t* out) {
    // A layout that belongs to no project gives -1 with success, so callers must test the value as
    // well as the code.
    return readLayoutValue(id, out, [](const DocumentRecord& r) { return r.project ? r.project->projectId : -1; });
}

int32_t getLayoutType(DocumentId id, int32_t* out) {
    return readLayoutValue(id, out, [](const DocumentRecord& r) { return r.settings.fileTypeCode; });
}

int32_t getLayoutKey(DocumentId id, int32_t* out) {
    return readLayoutValue(id, out, [](const DocumentRecord& r) { return r.layoutKey; });
}

int32_t getDocumentName(DocumentId id, StringRef* out) {
    ApiCall call;
    const DocumentRecord* record = layoutRecordOfId(id);
    if (!record) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    const ProjectObject* project = record->project;
    // In single layout mode the project's first layout answers with the saved layout name kept by
    // the project; its other layouts, and layouts in other modes, answer with their own.
    const bool saved = project && project->singleLayoutMode && project->firstLayoutOfProject() == record;
    *out = newStringFor(saved ? project->savedLayoutName.view() : record->name.view());
    return lastErrorCode();
}

int32_t setLayoutName(DocumentId id, StringRef name) {
    ApiCall call;
    DocumentRecord* record = layoutRecordOfId(id);
    if (!record || !record->project) return call.fail(kApiNoObject);
    ProjectObject* project = record->project;
    // The registry must return this very project for its id, so a record whose project is not
    // registered is refused. A project that is not free answers kApiNoObject here, while
    // setProjectNameById answers kApiLocked.
    if (!projectRegistry || projectRegistry->projectById(project->projectId) != project || !project->isProjectFree())
        return call.fail(kApiNoObject);
    if (!isDocumentUnlocked(*record)) return call.fail(kApiLocked);
    const String* text = String::fromRef(name);
    if (!text || !isValidLayoutName(text->view())) return call.fail(kApiOutOfRange);
    // The rename works from its own copy, so it does not depend on the referenced string staying
    // unchanged meanwhile.
    const String copy(text->view());
    setLastError(setDocumentName(*record, copy));
    return lastErrorCode();
}

int32_t findLayoutByKey(int32_t projectId, int32_t key, int32_t* out) {
    ApiCall call;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    // -1 cannot be searched for and is refused. A key that no layout has is not an error: the out
    // becomes -1 and the call succeeds.
    if (key == -1) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    const DocumentRecord* record = project->layoutByKey(key);
    *out = record ? record->documentId : -1;
    return lastErrorCode();
}

int32_t setLayoutShown(DocumentId id, uint8_t shown) {
    ApiCall call;
    DocumentRecord* record = layoutRecordOfId(id);
    if (!record || !record->project) return call.fail(kApiNoObject);
    record->project->setLayoutVisible(record, shown != 0);
    return lastErrorCode();
}

int32_t queryLayoutListeners(DocumentId id, uint8_t* out) {
    ApiCall call;
    if (id == -1) return call.fail(kApiNoObject);
    // The null out is tested before the lookup, so an unknown id with a null out answers
    // kApiOutOfRange.
    if (!out) return call.fail(kApiOutOfRange);
    DocumentRecord* record = layoutRecordOfId(id);
    if (!record || !record->project) return call.fail(kApiNoObject);
    *out = record->project->askListenersAboutLayout(record) ? 1 : 0;
    return lastErrorCode();
}

int32_t getLayoutIncluded(DocumentId id, int32_t* out) {
    ApiCall call;
    // The order differs from readLayoutValue: for an unknown id other than -1 with a null out this
    // answers kApiOutOfRange, where getLayoutKey answers kApiNoObject.
    if (id == -1) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    const DocumentRecord* record = layoutRecordOfId(id);
    if (!record) return call.fail(kApiNoObject);
    *out = record->included;
    return lastErrorCode();
}

int32_t incrementLayoutIncluded(DocumentId id) {
    ApiCall call;
    DocumentRecord* record = layoutRecordOfId(id);
    if (!record) return call.fail(kApiNoObject);
    // The count is changed through setDocumentIncluded, not in the record directly, as in
    // decrementLayoutIncluded.
    setDocumentIncluded(*record, record->included + 1);
    return lastErrorCode();
}

int32_t decrementLayoutIncluded(DocumentId id) {
    ApiCall call;
    DocumentRecord* record = layoutRecordOfId(id);
    // A count of 0 is refused like a missing layout, so calls without a matching increment cannot
    // take it below 0.
    if (!record || record->included <= 0) return call.fail(kApiNoObject);
    setDocumentIncluded(*record, record->included - 1);
    return lastErrorCode();
}

int32_t removeLayout(DocumentId id, bool ask) {
    ApiCall call;
    DocumentRecord* record = layoutRecordOfId(id);
    // The scrap, layouts with a standalone view and layouts without a project are not removed
    // through this entry.
    if (!record || record->documentIndex == scrapDocumentIndex || isStandaloneRecord(*record) || !record->project)
        return call.fail(kApiNoObject);
    // The project is taken from the record now, because after closeLayout the record may be gone
    // and the project is still needed.
    ProjectObject* project = record->project;
    if (!projectRegistry || projectRegistry->projectById(project->projectId) != project)
        return call.fail(kApiNoObject);
    // A refusal ends the call before anything has changed and is reported as kApiStorageFailure.
    if (!project->mayChangeProjectValue(record->documentIndex, ask)) {
        setLastError(kApiStorageFailure);
        return lastErrorCode();
    }
    projectRegistry->closeLayout(project, record->documentIndex);
    // The project is marked once the layout is closed, so a refused removal does not mark it as
    // modified.
    project->setProjectModifiedState(3);
    return lastErrorCode();
}

int32_t deleteLayout(DocumentId id) {
    ApiCall call;
    DocumentRecord* record = layoutRecordOfId(id);
    if (!record || !record->project) return call.fail(kApiNoObject);
    ProjectObject* project = record->project;
    // This adds one condition to those of removeLayout: the project must be free.
    if (!projectRegistry || projectRegistry->projectById(project->projectId) != project || !project->isProjectFree())
        return call.fail(kApiNoObject);
    // removeLayout looks the id up again and repeats the registry test, then asks for permission
    // with ask set; its code is the answer.
    return removeLayout(id, true);
}
