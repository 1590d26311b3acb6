// The add-on function table's entries on projects and layouts: modules name a project by
// its project id (-1 for none) and a layout by its DocumentId. Every entry clears the
// error pair, checks its arguments in a fixed order and answers lastErrorCode.
#pragma once

#include <cstdint>

#include "document/document_index.h"
#include "toolbox/text_string.h"

class DocumentRecord;
class ProjectObject;

// Projects.
int32_t getProjectLayoutCount(int32_t projectId, int32_t* out);
int32_t getProjectName(int32_t projectId, StringRef* out);
int32_t setProjectNameById(int32_t projectId, StringRef name);
int32_t getProjectLayoutId(int32_t projectId, int32_t index, int32_t* out);
int32_t getProjectCount(int32_t* out);
int32_t getProjectIdAt(int32_t index, int32_t* out);
int32_t currentProjectId(int32_t* out);
int32_t getCurrentProjectAndLayout(int32_t* projectOut, int32_t* layoutOut);
// The id of the layout's project (-1 when it has none); 4 for an unknown layout.
int32_t projectIdOfDocument(DocumentId id, int32_t* projectId);
int32_t setProjectModified(int32_t projectId, int32_t state);
int32_t getProjectModified(int32_t projectId, uint8_t* out);
int32_t isProjectClosing(int32_t projectId, uint8_t* out);
int32_t getProjectCompositionOption(int32_t projectId, uint8_t* out);
int32_t getProjectFormatVersion(int32_t projectId, int16_t* out);
int32_t getSingleLayoutMode(int32_t projectId, uint8_t* out);
int32_t setSingleLayoutModeById(int32_t projectId, uint8_t on);
int32_t queryMayChangeProject(int32_t projectId, uint8_t* out);
// The marker key is the first value of the variable arguments (an int32_t).
int32_t pushProjectChangeMarker(int32_t projectId, ...);
int32_t popProjectChangeMarker(int32_t projectId, ...);
int32_t clearProjectUndo(int32_t projectId);

// Layouts.
int32_t getLayoutProjectId(DocumentId id, int32_t* out);
int32_t getDocumentName(DocumentId id, StringRef* out);
int32_t setLayoutName(DocumentId id, StringRef name);
int32_t getLayoutType(DocumentId id, int32_t* out);
int32_t getLayoutKey(DocumentId id, int32_t* out);
int32_t findLayoutByKey(int32_t projectId, int32_t key, int32_t* out);
int32_t setLayoutShown(DocumentId id, uint8_t shown);
int32_t queryLayoutListeners(DocumentId id, uint8_t* out);
int32_t getLayoutIncluded(DocumentId id, int32_t* out);
int32_t incrementLayoutIncluded(DocumentId id);
int32_t decrementLayoutIncluded(DocumentId id);
int32_t deleteLayout(DocumentId id);

// How new projects and layouts open: bit 0, a new project in a hidden window; bit 11, a
// new layout hidden.
extern uint16_t openModeFlags;

// For the program's own callers as well.
// The layout that the front project window shows; -1 for none.
DocumentIndex frontLayoutIndex();
DocumentId documentIdOfIndex(DocumentIndex index);
// The record of a layout id; null for -1, an unknown id or an invalid index.
DocumentRecord* layoutRecordOfId(DocumentId id);
// The open project of an id; null for -1 or an id that names none.
ProjectObject* openProjectOfId(int32_t projectId);
// Removes a layout from its project (asking the modules when ask is set): 0, 4 (reported)
// for a layout that cannot be removed, 12 (not reported) when a module refuses.
int32_t removeLayout(DocumentId id, bool ask);
// Whether the document file can store the text as a layout name.
bool isValidLayoutName(std::string_view text);
// The add-on error code of a 32-bit status word (0x5100xxyy gives xx) or of a sign-extended
// 16-bit system result (12 for any failure); 0 stays 0.
int32_t errorCodeOfStatus(int32_t status);
// The project's undo history (and those below it) is cleared.
void discardProjectUndoSteps(ProjectObject* project);
// viewSettingNotice(value) on every listener of the current document.
void broadcastCurrentDocumentListeners16(int16_t value);
