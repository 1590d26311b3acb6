// The program's default lists as typed resources of the current resource file ("STYT",
// "STYP" with its "PTAB" tab stops, "HJHL", "LNDF", "LIST", id 1 each): loaded into lists
// and into the dialogs' edit sessions, and stored back from a document's tables. Also the
// counted reference through which the dash editor, frame styles and preference panes share
// one default dash list. Window thread only.
#pragma once

#include <cstdint>

#include "resources/edit_session.h"
#include "resources/resource_entries.h"
#include "resources/resource_tables.h"

class DocumentRecord;

// Fills the list from "STYP" 1 and answers the number of styles. With attachTabs a style's
// "PTAB" tab stops move into its own handle; with clearTabIds its tab resource id becomes
// 0; with either, a next style of -1 becomes the style's own id. Neither flag: the styles
// stay exactly as loaded.
int32_t loadDefaultParagraphStyles(ParagraphStyleList& list, bool attachTabs, bool clearTabIds);

// The defaults of a kind copied into a session through a temporary list; the paragraph
// styles come with their tab stops and keep their tab resource ids. 0, or -50 when the
// stored list is damaged (the session then gets nothing).
int32_t loadDefaultCharacterStyles(CharacterStyleEditSession& session);
int32_t loadDefaultParagraphStyles(ParagraphStyleEditSession& session);
int32_t loadDefaultHjSets(HyphenationSetEditSession& session);
int32_t loadDefaultDashes(DashEditList& session);
int32_t loadDefaultListDefinitions(ListDefinitionEditSession& session);

// Writes the list into the resource type 1 of the current file (added when the file has
// none): 0, or the resource layer's error.
int32_t storeListAsDefault(ResourceList& list, FourCharCode type);
// Writes the contents (taken over, null for none) into that resource of the current file,
// added when the file has none: 0, or the memory or resource layer's error.
int32_t storeHandleAsResource(Handle contents, FourCharCode type, int16_t id);

// The colours: the application's colour list becomes a plain copy of the tables'. 13
// when the tables' colour list is locked.
int32_t storeColoursAsDefaults(ResourceTables* tables, ColourResourceList& applicationColours);

// The application's colour list in resource 'CEST' 1000: stored from the list (0 or the
// resource layer's error), and loaded into it.
constexpr FourCharCode kResourceDefaultColours = fourCC("CEST");
constexpr int16_t kDefaultColoursResourceId = 1000;
int32_t storeDefaultColourList(ColourResourceList& list);
// Loading fills the list from the stored colours, else (none stored, or ones that fail
// their check) gives an empty list the built-in colours; true when the list took either.
bool loadDefaultColourList(ColourResourceList& list);

// A dash list held by a dash editor, a frame style or a preference pane.
struct DashListRef {
    enum Mode : int32_t { none = 0, sharedDefault = 1, document = 2, owned = 3 };
    DashListRef() = default;
    DashListRef(const DashListRef& source);
    DashListRef& operator=(const DashListRef& source);
    ~DashListRef();

    DashStyleList* list = nullptr;
    int32_t mode = none;
};

// The shared default list ("LNDF" 1, loaded by the first user), counted per user.
void acquireDefaultDashList(DashListRef& ref);
// Gives up what the reference holds; it then holds nothing (mode 0), so that a second
// release or a later assignment never counts the shared list down again.
void releaseDashListRef(DashListRef& ref);
// dst holds what src holds: the shared list counted once more, the same document list,
// or a copy of its own of an owned list. Assigning a reference to itself changes nothing.
void assignDashListRef(DashListRef& dst, const DashListRef& src);
// The document's dash list, or the shared default without a document.
void dashListRefFromDocument(DashListRef& ref, DocumentRecord* document);
// A list of its own made from a raw-record handle, or the shared default without one.
void dashListRefFromHandle(DashListRef& ref, Handle records);
void copyDashListRef(DashListRef& dst, const DashListRef& src);
// The users of the shared default list, and the list while it exists.
int32_t defaultDashListUsers();
DashStyleList* sharedDefaultDashList();
