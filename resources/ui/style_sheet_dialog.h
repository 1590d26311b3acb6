// The style-sheets dialog's work on its edit state: loading the styles of the current
// document (or the program's defaults) into the two sessions when it opens, committing
// them when the user confirms (into the document as one undoable change, or into the
// default resources), and clearing them when it closes; also the style references of
// list definitions that follow replaced and deleted styles. Window thread only.
#pragma once

#include <cstdint>

#include "resources/style_edit_state.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ListDefinitionList;

// The events of the dialog's handler.
constexpr uint32_t kStyleSheetDialogOpening = 0x80000001;
constexpr uint32_t kStyleSheetDialogConfirmed = 0x08000001;
constexpr uint32_t kStyleSheetDialogClosing = 0x48000000;

// Hook 38: the records of both sessions, before anything is applied.
constexpr int16_t kHookStyleSheetsConfirmed = 38;
#define STYLE_SHEETS_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(paragraphRecords, 8, uint32_t, swap) \
    FIELD(characterRecords, 12, uint32_t, swap)
// Both are Handles (their 32-bit references) of raw 332- and 180-byte records.
GALLEY_RECORD(StyleSheetsHookBlock, 16, STYLE_SHEETS_HOOK_BLOCK_FIELDS)

// The interface refresh asked for after a confirmation.
constexpr int32_t kStyleSheetsUiUpdate = 2;

// The measurement unit that the dialog's panes read: the document's horizontal unit, or
// that of the defaults of new layouts.
extern int16_t styleSheetMeasureUnit;

// The handler of the three events, for the current document; any other event reports the
// error pair and answers it.
int32_t styleSheetDialogEvent(StyleSheetEditState& state, uint32_t event);

void openStyleSheetEdit(StyleSheetEditState& state, int32_t documentId);
void loadStyleSheetEdit(StyleSheetSessions& sessions, const ResourceList& paragraphList, const ResourceList& characterList);
// Merges both lists into the sessions by name, paragraph styles first.
void importStyleSheets(StyleSheetSessions& sessions, const ResourceList& paragraphList, const ResourceList& characterList);
void clearStyleSheetEdit(StyleSheetSessions& sessions);
// Applies both sessions to the document's lists between snapshot records of the text.
void applyStyleSheetEditToDocument(StyleSheetEditState& state, int32_t documentId);
// The list definitions' references to the session's deleted styles go to their
// replacements, or to 0.
void updateListStyleReferences(const StyleSheetSessions& sessions, ListDefinitionList& listDefinitions,
                               bool ofParagraphStyles);
// The confirmation without a document: the sessions go into "STYT" 1 and "STYP" 1 of the
// current resource file, the default list definitions follow the replaced styles into
// "LIST" 1, and "FHDL" 1 and 2 are rebuilt for the fonts the styles use.
void storeEditedDefaultStyleSheets(StyleSheetSessions& sessions);

// A new handle of the session's raw records in session order (paragraph records each
// with its own duplicate of its tab handle), the caller's.
Handle sessionRecordsToHandle(const ResourceEditSession& session);
// Disposes such a handle, with the tab handles of paragraph records.
void disposeSessionRecords(Handle& records, ResourceKind kind);
