/*
 * Moves the program's default lists between the current resource file and memory, and counts who
 * uses the one shared default dash list. Loading for a dialog goes through a temporary list that
 * is copied into the edit session and then dropped. Storing turns a list into one handle, and
 * storeHandleAsResource either refills the existing resource or adds a new one. A DashListRef
 * keeps in its mode who owns the list it points to, and refilling one from a document, a handle or
 * another reference gives up the old holding on the way.
 */
#include "resources/default_lists.h"

#include <cstring>

#include "document/document_operations.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "toolbox/block_store.h"
#include "toolbox/api_error.h"
#include "toolbox/resources.h"

int32_t loadDefaultParagraphStyles(ParagraphStyleList& list, bool attachTabs, bool clearTabIds) {
    loadResourceList(list, kResourceParagraphStyles, kDefaultListResourceId);
    const int32_t n = list.count();
    if (!attachTabs && !clearTabIds) return static_cast<int16_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        auto* style = static_cast<ParagraphStyleResource*>(list.resourceAtIndex(i));
        if (!style || style->record.tabResourceId == 0) continue;
        ParagraphStyleRecord copy = style->record;
        Handle tabs;
        if (attachTabs) {
            tabs = ResourceGet1(kResourceParagraphTabs, copy.tabResourceId);
            // Detached, the handle is a plain memory block and no longer the resource file's,
            // which is what lets HandleDispose free it at the end of the round.
            if (tabs) ResourceDetach(tabs);
            // Only whole tab stops count; a missing resource leaves the style without tabs.
            copy.tabCount = tabs ? static_cast<uint16_t>(HandleSize(tabs) / static_cast<int32_t>(sizeof(TabStop))) : 0;
            copy.tabs = tabs ? tabs.ref() : 0;
        }
        if (clearTabIds) copy.tabResourceId = 0;
        // The self marker becomes a real id: a style with id 12 and a next style of -1 gets 12 as
        // its next style.
        if (copy.header.nextStyleId == kSelfStyleId) copy.header.nextStyleId = style->id;
        list.storeResourceRecord(*style, &copy, 1);
        // The stored record holds its own duplicate.
        if (tabs) HandleDispose(tabs);
    }
    return static_cast<int16_t>(n);
}

namespace {
template <class List, class Session>
int32_t loadDefaultsInto(Session& session, FourCharCode type) {
    List temporary;
    const int32_t result = loadResourceList(temporary, type, kDefaultListResourceId);
    copyListIntoSession(session, temporary);
    return result;
}
}  // namespace

int32_t loadDefaultCharacterStyles(CharacterStyleEditSession& session) {
    return loadDefaultsInto<CharacterStyleList>(session, kResourceCharacterStyles);
}

int32_t loadDefaultParagraphStyles(ParagraphStyleEditSession& session) {
    ParagraphStyleList temporary;
    loadDefaultParagraphStyles(temporary, true, false);
    copyListIntoSession(session, temporary);
    return 0;
}

int32_t loadDefaultHjSets(HyphenationSetEditSession& session) {
    return loadDefaultsInto<HyphenationSetList>(session, kResourceHyphenation);
}

int32_t loadDefaultDashes(DashEditList& session) { return loadDefaultsInto<DashStyleList>(session, kResourceDashes); }

int32_t loadDefaultListDefinitions(ListDefinitionEditSession& session) {
    return loadDefaultsInto<ListDefinitionList>(session, kResourceLists);
}

int32_t storeListAsDefault(ResourceList& list, FourCharCode type) {
    return storeHandleAsResource(resourceListToHandle(list), type, kDefaultListResourceId);
}

int32_t storeHandleAsResource(Handle contents, FourCharCode type, int16_t id) {
    // Null contents always answer an error, memFullErr when the memory layer reports none, so a
    // handle that could not be built never passes for a stored list.
    if (!contents) return MemoryLastError() != noErr ? int32_t{MemoryLastError()} : int32_t{memFullErr};
    Handle resource = ResourceGet1(type, id);
    OSErr result = noErr;
    if (resource) {
        // The resource is resized before the copy, as the new contents may be longer than the
        // stored ones. If that fails nothing is copied, the error is kept and contents is still
        // disposed of below.
        result = HandleSetSizeChecked(resource, HandleSize(contents));
        if (result == noErr) {
            std::memcpy(*resource, *contents, static_cast<size_t>(HandleSize(contents)));
            ResourceSaveChanges(resource);
            result = ResourceLastError();
        }
        ResourceRelease(resource);
        HandleDispose(contents);
    } else {
        // A file without the resource yet gets it: storing must not end in nothing stored.
        ResourceAdd(contents, type, id, nullptr);
        result = ResourceLastError();
        if (result != noErr) {
            HandleDispose(contents);
        } else {
            // After a successful add contents is the resource's handle, so it is written and then
            // released through the resource layer; HandleDispose is for the failed add, where it
            // is still a plain block.
            ResourceWrite(contents);
            result = ResourceLastError();
            ResourceRelease(contents);
        }
    }
    MemoryLastError();
    return result;
}

int32_t storeResourcesAsDefaults(ResourceTables* tables, int32_t kind) {
    ApiCall call;
    if (!tables) return call.fail(kApiNoObject);
    if (!isResourceKindValid(tables, kind)) return call.fail(kApiOutOfRange);
    ResourceList* list = tables->listOfKind(kind);
    if (!list || list->listeners().isLocked()) return call.fail(kApiLocked);
    switch (static_cast<ResourceKind>(kind)) {
    case ResourceKind::characterStyles: storeListAsDefault(*list, kResourceCharacterStyles); break;
    case ResourceKind::paragraphStyles: storeListAsDefault(*list, kResourceParagraphStyles); break;
    case ResourceKind::dashes: storeListAsDefault(*list, kResourceDashes); break;
    case ResourceKind::hyphenationSets: storeListAsDefault(*list, kResourceHyphenation); break;
    case ResourceKind::listDefinitions: storeListAsDefault(*list, kResourceLists); break;
    case ResourceKind::colours: {
        // Colours do not go into a resource here: the application's own colour list is refilled
        // from these tables, and storeDefaultColourList writes a colour list out separately.
        ResourceTables* application = defaultResourceTablesHolder()->tables();
        if (const int32_t result = storeColoursAsDefaults(tables, application->colours); result != 0)
            return call.fail(result);
        break;
    }
    // Output styles have no default resource.
    case ResourceKind::outputStyles: break;
    default: static_cast<ModuleResourceList*>(list)->saveModuleDefaults(); break;
    }
    return lastErrorCode();
}

int32_t storeColoursAsDefaults(ResourceTables* tables, ColourResourceList& applicationColours) {
    if (!tables) return kApiNoObject;
    if (tables->colours.listeners().isLocked()) return kApiLocked;
    // Must come before removeAll: when both are the same list, emptying the target would empty the
    // source of the copy too.
    if (&applicationColours == &tables->colours) return 0;
    applicationColours.removeAll(1);
    copyAllColours(applicationColours, tables->colours);
    return 0;
}

// Dash list references.

namespace {
// The shared default list and its users; the last release frees it.
DashStyleList* gDefaultDashes = nullptr;
int32_t gDefaultDashUsers = 0;
}  // namespace

int32_t defaultDashListUsers() { return gDefaultDashUsers; }
DashStyleList* sharedDefaultDashList() { return gDefaultDashes; }

void acquireDefaultDashList(DashListRef& ref) {
    // Mode and list are overwritten without a release, so the reference has to hold nothing on
    // entry; both callers here release it first. The list is loaded for the first user only: three
    // acquires from nothing load it once and leave the count at 3.
    ref.mode = DashListRef::sharedDefault;
    if (!gDefaultDashes) {
        gDefaultDashes = new DashStyleList;
        loadResourceList(*gDefaultDashes, kResourceDashes, kDefaultListResourceId);
    }
    ++gDefaultDashUsers;
    ref.list = gDefaultDashes;
}

void releaseDashListRef(DashListRef& ref) {
    // The mode decides what is given up: a shared list loses one user and goes with the last, an
    // owned list is deleted, and a document's list is only forgotten, since the reference does not
    // own it.
    if (ref.mode == DashListRef::sharedDefault && ref.list) {
        if (--gDefaultDashUsers <= 0) {
            delete gDefaultDashes;
            gDefaultDashes = nullptr;
            gDefaultDashUsers = 0;
        }
    } else if (ref.mode == DashListRef::owned) {
        delete ref.list;
    }
    ref.list = nullptr;
    ref.mode = DashListRef::none;
}

void assignDashListRef(DashListRef& dst, const DashListRef& src) {
    if (&dst == &src) return;
    // Taken before the release: src may share dst's list.
    const int32_t mode = src.mode;
    DashStyleList* const from = src.list;
    std::unique_ptr<DashStyleList> copy;
    // Each reference deletes its own list, so two must not point to the same owned one; hence the
    // copy. For a shared list with 2 users, dst among them, the count goes to 3 here and back to 2
    // in the release.
    if (mode == DashListRef::owned && from) copy = std::make_unique<DashStyleList>(*from);
    if (mode == DashListRef::sharedDefault && from) ++gDefaultDashUsers;  // kept alive through the release
    releaseDashListRef(dst);
    switch (mode) {
    case DashListRef::sharedDefault:
        if (!from) break;
        dst.mode = mode;
        dst.list = gDefaultDashes;
        break;
    case DashListRef::document:
        dst.mode = mode;
        dst.list = from;
        break;
    case DashListRef::owned:
        dst.mode = from ? mode : DashListRef::none;
        dst.list = copy.release();
        break;
    default: break;
    }
}

void dashListRefFromDocument(DashListRef& ref, DocumentRecord* document) {
    releaseDashListRef(ref);
    if (!document) {
        acquireDefaultDashList(ref);
        return;
    }
    ref.mode = DashListRef::document;
    ref.list = static_cast<DashStyleList*>(documentDashList(*document));
}

void dashListRefFromHandle(DashListRef& ref, Handle records) {
    releaseDashListRef(ref);
    if (!records) {
        acquireDefaultDashList(ref);
        return;
    }
    auto* list = new DashStyleList;
    readDashStylesFromHandle(*list, records);
    ref.mode = DashListRef::owned;
    ref.list = list;
}

void copyDashListRef(DashListRef& dst, const DashListRef& src) { assignDashListRef(dst, src); }

// The new object starts from the member defaults, null and none, so the release inside the
// assignment finds nothing to give up.
DashListRef::DashListRef(const DashListRef& source) { assignDashListRef(*this, source); }

DashListRef& DashListRef::operator=(const DashListRef& source) {
    assignDashListRef(*this, source);
    return *this;
}

DashListRef::~DashListRef() { releaseDashListRef(*this); }

// The application's colour list.

int32_t storeDefaultColourList(ColourResourceList& list) {
    return storeHandleAsResource(list.exchange().resourceForm(), kResourceDefaultColours, kDefaultColoursResourceId);
}

bool loadDefaultColourList(ColourResourceList& list) {
    Handle resource = ResourceGet1(kResourceDefaultColours, kDefaultColoursResourceId);
    // Without stored defaults, or with ones that fail their check, the list gets the
    // built-in colours.
    if (!resource) return seedBuiltInColours(list);
    // The list is read in place (swapped and mended): the resource itself stays as stored.
    Handle block;
    const bool copied = HandleDuplicateInto(resource, &block) == noErr;
    ResourceRelease(resource);
    if (!copied) return seedBuiltInColours(list);
    // Only a result of 1 counts as taken. The block is disposed of either way, before the built-in
    // colours are tried as the fallback.
    const bool taken = importColourList(list, block, true) == 1;
    BlockStoreDispose(block);
    return taken || seedBuiltInColours(list);
}
