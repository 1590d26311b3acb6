/*
 * Carries style sheets from a document or the default resources into two edit sessions and back.
 * styleSheetDialogEvent drives it: opening fills the sessions, confirming commits them, and
 * closing clears them. With a document the commit runs inside an undo action, between snapshots of
 * the text; without one it rewrites the default resources, including the list definitions and font
 * tables that depend on the styles. Deleted styles are turned into pairs of old and new ids, so
 * that text and lists can follow them. Handles of raw records made on the way belong to the code
 * that asked for them.
 */
#include "resources/ui/style_sheet_dialog.h"

#include <cstring>
#include <map>
#include <vector>

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/modified_history.h"
#include "document/modified_state.h"
#include "document/new_layout_defaults.h"
#include "modules/hook_bus.h"
#include "resources/default_lists.h"
#include "resources/document_lookups.h"
#include "resources/resource_tables.h"
#include "resources/style_sheet_undo.h"
#include "resources/style_text_services.h"
#include "text/text_composition.h"
#include "toolbox/api_error.h"
#include "toolbox/interface_requests.h"
#include "toolbox/resources.h"
#include "undo/undo_stack.h"

int16_t styleSheetMeasureUnit = 0;

namespace {

constexpr FourCharCode kResourceStyleFonts = fourCC("FHDL");
constexpr int16_t kStyleFontsFirst = 1;
constexpr int16_t kStyleFontsSecond = 2;
// What text composition is asked for after a commit and at closing.
constexpr int32_t kRecomposeCommitted = 1;
constexpr int32_t kRecomposeClosing = 0;
// styleEditUndoKind while there is nothing to commit.
constexpr int16_t kNothingToCommit = -1;

// Answers null before the document table exists, which the callers treat like an id that has no
// document.
DocumentRecord* documentOfId(int32_t documentId) {
    if (!documentTableBuilt()) return nullptr;
    return documentById(documentTable(), documentId);
}

// The deleted styles of a session and the ids that take their place (0 for none).
std::map<int32_t, int32_t> sessionReplacements(const ResourceEditSession& session) {
    IntKeyMap map;
    session.replacementMap(map);
    std::map<int32_t, int32_t> out;
    // Only deleted styles enter the result. With 3 and 5 deleted and a replacement map of 3 to 7,
    // it holds 3 to 7 and 5 to 0.
    for (const SessionEntryBase* deleted : session.deletedEntries) {
        const int32_t id = deleted->resource().id;
        auto it = map.find(id);
        out[id] = it == map.end() ? 0 : static_cast<int32_t>(it->second);
    }
    return out;
}

// Pushes a record as an undo group of its own.
void pushSnapshot(UndoRecord* record) {
    pushUndoRecord(record);
    endUndoGroupImpl();
}

// The old and new ids of a redirect, in the order they are tried: every replacement in
// map order, then every deleted id (to 0) in id order.
struct StyleRedirect {
    std::vector<int32_t> oldIds, newIds;
};
StyleRedirect redirectOf(const ResourceEditSession& session) {
    StyleRedirect r;
    IntKeyMap map;
    session.replacementMap(map);
    for (const auto& [from, to] : map) {
        r.oldIds.push_back(static_cast<int32_t>(from));
        r.newIds.push_back(static_cast<int32_t>(to));
    }
    // A deleted style that has a replacement is listed twice, with the replacement first. With 3
    // and 5 deleted and 3 replaced by 7, the old ids are 3, 3, 5 and the new ids 7, 0, 0, so the
    // order of the two loops matters.
    IntSet deleted;
    for (const SessionEntryBase* entry : session.deletedEntries) deleted.insert(entry->resource().id);
    for (int32_t id : deleted) {
        r.oldIds.push_back(id);
        r.newIds.push_back(0);
    }
    return r;
}

// Packs the ids as consecutive 32-bit values, so equal positions in the two handles of a redirect
// form a pair. A null handle means the allocation failed; the caller disposes the result.
Handle idsToHandle(const std::vector<int32_t>& ids) {
    Handle h;
    if (HandleNewClearInto(&h, static_cast<int32_t>(ids.size() * sizeof(int32_t))) != noErr) return Handle();
    if (!ids.empty()) std::memcpy(*h, ids.data(), ids.size() * sizeof(int32_t));
    return h;
}

}  // namespace

// Record i starts at i times the record size, so three character records of 180 bytes take 540
// bytes. The result is null if the kind has no record size or the allocation fails, whereas an
// empty session asks for a handle of zero bytes.
Handle sessionRecordsToHandle(const ResourceEditSession& session) {
    const int32_t size = resourceRecordSize(session.kind());
    Handle h;
    if (size <= 0 || HandleNewClearInto(&h, size * session.count()) != noErr) return Handle();
    for (int32_t i = 0; i < session.count(); ++i) {
        uint8_t* at = *h + static_cast<int64_t>(i) * size;
        std::memcpy(at, session.resourceAt(i)->recordData(), static_cast<size_t>(size));
        if (session.kind() != ResourceKind::paragraphStyles) continue;
        // The raw bytes still carry the session's own tab handle. The record is copied out, given
        // a duplicate and written back, so that disposing these records leaves the session's tabs
        // alone.
        ParagraphStyleRecord copy;
        std::memcpy(&copy, at, sizeof copy);
        duplicateParagraphTabs(copy);
        std::memcpy(at, &copy, sizeof copy);
    }
    return h;
}

void disposeSessionRecords(Handle& records, ResourceKind kind) {
    if (!records) return;
    if (kind == ResourceKind::paragraphStyles) {
        // The record count comes from the handle's size, so the handle must still hold whole
        // records of the given kind. Passing the character kind for paragraph records would leave
        // their tab handles behind.
        const int32_t n = HandleSize(records) / kParagraphStyleRecordSize;
        for (int32_t i = 0; i < n; ++i) {
            ParagraphStyleRecord copy;
            std::memcpy(&copy, *records + static_cast<int64_t>(i) * kParagraphStyleRecordSize, sizeof copy);
            releaseParagraphTabs(copy);
        }
    }
    HandleDisposeClear(&records);
}

void openStyleSheetEdit(StyleSheetEditState& state, int32_t documentId) {
    // A document that is found decides the source even when it has no resource tables: its unit is
    // taken, nothing is loaded, and the defaults are not used.
    if (DocumentRecord* document = documentOfId(documentId)) {
        styleSheetMeasureUnit = document->settings.horizontalUnit;
        ResourceTables* tables = document->model ? document->model->resourceTables : nullptr;
        if (tables) loadStyleSheetEdit(state.sessions, tables->paragraphStyles, tables->characterStyles);
        return;
    }
    styleSheetMeasureUnit = defaultsByte(kDefaultsHorizontalUnit);
    resetStyleSheetsToDefaults(state.sessions);
}

void loadStyleSheetEdit(StyleSheetSessions& sessions, const ResourceList& paragraphList, const ResourceList& characterList) {
    copyListIntoSession(sessions.characterSession, characterList);
    copyListIntoSession(sessions.paragraphSession, paragraphList);
}

void importStyleSheets(StyleSheetSessions& sessions, const ResourceList& paragraphList, const ResourceList& characterList) {
    mergeListIntoSession(sessions.paragraphSession, paragraphList);
    mergeListIntoSession(sessions.characterSession, characterList);
}

void clearStyleSheetEdit(StyleSheetSessions& sessions) {
    clearEditSession(sessions.characterSession);
    clearEditSession(sessions.paragraphSession);
}

void applyStyleSheetEditToDocument(StyleSheetEditState& state, int32_t documentId) {
    DocumentRecord* document = documentOfId(documentId);
    ResourceTables* tables = document && document->model ? document->model->resourceTables : nullptr;
    if (!tables) return;
    // When called from styleSheetDialogEvent, this action opens inside the one already begun
    // there, so each begin needs its matching end.
    beginUndoAction(kStyleSnapshotUndoKind, kStyleSnapshotUndoDetail);
    pushSnapshot(new TextLayoutSnapshotRecord(document, 1));
    // The format snapshots receive the replacements of deleted styles and are pushed before either
    // list changes. Moved below applyEditSession, they would be made against lists that had
    // already lost those styles.
    pushSnapshot(new ParagraphFormatSnapshotRecord(document, sessionReplacements(state.sessions.paragraphSession)));
    pushSnapshot(new CharacterFormatSnapshotRecord(document, sessionReplacements(state.sessions.characterSession)));
    applyEditSession(state.sessions.characterSession, tables->characterStyles);
    applyEditSession(state.sessions.paragraphSession, tables->paragraphStyles);
    pushSnapshot(new TextLayoutSnapshotRecord(document, 0));
    endUndoAction();
}

void updateListStyleReferences(const StyleSheetSessions& sessions, ListDefinitionList& listDefinitions,
                               bool ofParagraphStyles) {
    // session() takes the opposite flag, true for character styles, hence the negation.
    const StyleRedirect redirect = redirectOf(sessions.session(!ofParagraphStyles));
    if (redirect.oldIds.empty()) return;
    Handle oldIds = idsToHandle(redirect.oldIds);
    Handle newIds = idsToHandle(redirect.newIds);
    // The redirect needs both arrays. If either allocation failed the list definitions stay as
    // they are, and whichever handle exists is still disposed below.
    if (oldIds && newIds) redirectListStyles(listDefinitions, oldIds, newIds, ofParagraphStyles ? 1 : 0);
    HandleDisposeClear(&oldIds);
    HandleDisposeClear(&newIds);
}

// The record copies, font tables and list redirects are all derived from the sessions first; only
// then are the sessions applied to the default lists and stored.
void storeEditedDefaultStyleSheets(StyleSheetSessions& sessions) {
    ListDefinitionList lists;
    loadResourceList(lists, kResourceLists, kDefaultListResourceId);
    Handle paragraphRecords = sessionRecordsToHandle(sessions.paragraphSession);
    Handle characterRecords = sessionRecordsToHandle(sessions.characterSession);

    // The font name tables follow the fonts the styles use; without character styles
    // both are emptied.
    Handle fonts[2];
    // Starting from handles of zero bytes means that the stores below write empty tables when
    // there are no character styles.
    for (Handle& table : fonts) HandleNewClearInto(&table, 0);
    if (characterRecords && HandleSize(characterRecords) > 0) {
        ParagraphStyleList paragraphs;
        CharacterStyleList characters;
        loadParagraphStylesFromHandle(paragraphs, paragraphRecords);
        readCharacterStylesFromHandle(characters, characterRecords);
        // A table that would name more fonts than its count holds stays empty.
        if (rebuildStyleFontTables(paragraphs, characters, fonts[0], fonts[1]) != noErr)
            for (Handle& table : fonts) HandleSetSizeChecked(table, 0);
    }

    updateListStyleReferences(sessions, lists, true);
    updateListStyleReferences(sessions, lists, false);
    storeListAsDefault(lists, kResourceLists);
    storeHandleAsResource(fonts[0], kResourceStyleFonts, kStyleFontsFirst);
    storeHandleAsResource(fonts[1], kResourceStyleFonts, kStyleFontsSecond);

    CharacterStyleList characterDefaults;
    // The session is applied on top of the stored defaults, so the current list has to be loaded
    // before it can be updated and written back.
    loadResourceList(characterDefaults, kResourceCharacterStyles, kDefaultListResourceId);
    applyEditSession(sessions.characterSession, characterDefaults);
    storeListAsDefault(characterDefaults, kResourceCharacterStyles);

    ParagraphStyleList paragraphDefaults;
    loadDefaultParagraphStyles(paragraphDefaults, true, false);
    applyEditSession(sessions.paragraphSession, paragraphDefaults);
    storeListAsDefault(paragraphDefaults, kResourceParagraphStyles);

    // The paragraph copies own duplicated tabs, so they go through disposeSessionRecords rather
    // than a plain handle disposal.
    disposeSessionRecords(paragraphRecords, ResourceKind::paragraphStyles);
    disposeSessionRecords(characterRecords, ResourceKind::characterStyles);
}

int32_t styleSheetDialogEvent(StyleSheetEditState& state, uint32_t event) {
    DocumentRecord* document = currentDocument();
    const int32_t documentId = document ? document->documentId : -1;
    switch (event) {
    case kStyleSheetDialogOpening:
        openStyleSheetEdit(state, documentId);
        return 0;
    case kStyleSheetDialogConfirmed: {
        // The copies are made only when a handler is registered. Handlers get references that last
        // for the call alone, and since the copies are then disposed, changes to the records do
        // not flow back into the sessions.
        if (countHookHandlers(kHookStyleSheetsConfirmed) > 0) {
            Handle paragraphs = sessionRecordsToHandle(state.sessions.paragraphSession);
            Handle characters = sessionRecordsToHandle(state.sessions.characterSession);
            StyleSheetsHookBlock block;
            block.paragraphRecords = paragraphs.ref();
            block.characterRecords = characters.ref();
            callHookHandlers(kHookAllModules, kHookStyleSheetsConfirmed, &block, 0, nullptr);
            disposeSessionRecords(paragraphs, ResourceKind::paragraphStyles);
            disposeSessionRecords(characters, ResourceKind::characterStyles);
        }
        if (document) {
            // Recomputes styleEditUndoKind from the state. At -1 the document is left untouched
            // and is not marked as modified.
            updateStyleEditUndoKind(state);
            if (styleEditUndoKind != kNothingToCommit) {
                beginUndoAction(styleEditUndoKind, 0);
                applyStyleSheetEditToDocument(state, documentId);
                // Runs before endUndoAction, so that anything recomposition records belongs to the
                // same undoable change.
                flushPendingRecomposition(kRecomposeCommitted);
                endUndoAction();
                setDocumentModifiedState(*document, kStateEdited);
            }
            // Reset on both paths, so that neither the committed kind nor -1 lingers after the
            // confirmation.
            styleEditUndoKind = 0;
        } else {
            storeEditedDefaultStyleSheets(state.sessions);
        }
        RequestUiUpdate(kStyleSheetsUiUpdate);
        return 0;
    }
    case kStyleSheetDialogClosing:
        // Pending recomposition is flushed before the sessions are emptied. The clearing itself
        // happens with or without a document, and whether or not the dialog was confirmed.
        if (hasCurrentDocument()) flushPendingRecomposition(kRecomposeClosing);
        clearStyleSheetEdit(state.sessions);
        return 0;
    }
    reportApiError();
    return lastErrorCode();
}
