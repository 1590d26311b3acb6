#include "resources/resource_tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "document/document_listener.h"
#include "fileformat/handle_stream.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/default_lists.h"
#include "resources/resource_links.h"
#include "toolbox/interface_requests.h"
#include "toolbox/narrowing.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

namespace {

constexpr int32_t kDamagedList = -50;
constexpr int32_t kNothingSaved = 12;
constexpr int32_t kStyleUiUpdate = 2;

void raiseTablesHook(int16_t hook, const ResourceTablesHookBlock& block) {
    if (countHookHandlers(hook) <= 0) return;
    ResourceTablesHookBlock copy = block;
    callHookHandlers(kHookAllModules, hook, &copy, 0, nullptr);
}

}  // namespace

// The references of the paragraph styles to a resource of a kind, rewritten in place.
// Colours, dashes and H&J sets are named in 16-bit fields: no field names an id wider
// than that, and a replacement wider than that is never cut into one (the references
// stay as they are).
void redirectParagraphStyles(ParagraphStyleList& list, ResourceKind kind, int32_t from, int32_t to) {
    const bool narrowKind =
        kind == ResourceKind::colours || kind == ResourceKind::dashes || kind == ResourceKind::hyphenationSets;
    if (narrowKind && (!fitsIn<int16_t>(from) || !fitsIn<int16_t>(to))) return;
    const auto from16 = static_cast<int16_t>(from);
    const auto to16 = static_cast<int16_t>(to);
// The records are packed: their fields are compared and set by value.
#define REDIRECT(field, old, replacement) \
    if ((field) == (old)) (field) = (replacement)
    for (int32_t i = 0; i < list.count(); ++i) {
        ParagraphStyleRecord& r = static_cast<ParagraphStyleResource*>(list.resourceAtIndex(i))->record;
        switch (kind) {
        case ResourceKind::characterStyles: REDIRECT(r.characterStyleId, from, to); break;
        case ResourceKind::paragraphStyles:
            REDIRECT(r.header.basedOnId, from, to);
            REDIRECT(r.header.nextStyleId, from, to);
            break;
        case ResourceKind::colours:
            REDIRECT(r.character.colourId, from16, to16);
            REDIRECT(r.firstRule.colourId, from16, to16);
            REDIRECT(r.secondRule.colourId, from16, to16);
            break;
        case ResourceKind::dashes:
            REDIRECT(r.firstRule.dashId, from16, to16);
            REDIRECT(r.secondRule.dashId, from16, to16);
            break;
        case ResourceKind::hyphenationSets: REDIRECT(r.hjSetId, from16, to16); break;
        default: break;
        }
    }
#undef REDIRECT
}

namespace {

// The list definitions' references to a style: mode 0 character styles, 1 paragraph styles.
void redirectListDefinitions(ListDefinitionList& list, int32_t from, int32_t to, int32_t mode) {
    const int16_t styleKind = mode == 0 ? kListEntryCharacterStyle : kListEntryParagraphStyle;
    for (int32_t i = 0; i < list.count(); ++i) {
        ListDefinitionRecord& r = static_cast<ListDefinitionResource*>(list.resourceAtIndex(i))->record;
        for (ListDefinitionEntry& e : r.entries) {
            if (e.styleKind == styleKind && e.styleId == from) e.styleId = to;
            if (mode == 1 && e.formatStyleId == from) e.formatStyleId = to;
        }
    }
}

void redirectCharacterStyleColours(CharacterStyleList& list, int32_t from, int32_t to) {
    if (!fitsIn<int16_t>(from) || !fitsIn<int16_t>(to)) return;
    for (int32_t i = 0; i < list.count(); ++i) {
        CharacterStyleRecord& r = static_cast<CharacterStyleResource*>(list.resourceAtIndex(i))->record;
        if (r.character.colourId == static_cast<int16_t>(from)) r.character.colourId = static_cast<int16_t>(to);
    }
}

// Character styles based on a removed style are based on its replacement instead.
void rebaseCharacterStyles(CharacterStyleList& list, int32_t from, int32_t to) {
    for (int32_t i = 0; i < list.count(); ++i) {
        auto* style = static_cast<CharacterStyleResource*>(list.resourceAtIndex(i));
        if (style->record.header.basedOnId != from) continue;
        CharacterStyleRecord copy = style->record;
        copy.header.basedOnId = to == style->id ? 0 : to;
        if (copy.header.nextStyleId == kSelfStyleId) copy.header.nextStyleId = style->id;
        list.storeResourceRecord(*style, &copy, 1);
    }
}

// The raw record of an entry of a fixed-record kind, or null.
const void* rawRecordOf(const ResourceObject& entry) {
    switch (entry.kind()) {
    case ResourceKind::characterStyles: return &static_cast<const CharacterStyleResource&>(entry).record;
    case ResourceKind::paragraphStyles: return &static_cast<const ParagraphStyleResource&>(entry).record;
    case ResourceKind::dashes: return &static_cast<const DashResource&>(entry).record;
    case ResourceKind::hyphenationSets: return &static_cast<const HyphenationSetResource&>(entry).record;
    case ResourceKind::listDefinitions: return &static_cast<const ListDefinitionResource&>(entry).record;
    default: return nullptr;
    }
}

// The colours a document starts with when the program has no colour table of its own.
void addBuiltInColours(ColourList& colours) {
    const ColourEntry defaults[] = {
        {0, "None", 0, {0, 0, 0, 0}},
        {1, "White", fourCC("RGB "), {0xFFFF, 0xFFFF, 0xFFFF, 0}},
        {2, "Black", fourCC("RGB "), {0, 0, 0, 0}},
        {3, "Registration", fourCC("CMYK"), {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
    };
    colours.currentTable()->entries.assign(std::begin(defaults), std::end(defaults));
}

}  // namespace

// The watcher.

ResourceTablesWatcher::ResourceTablesWatcher(ResourceTables& tables)
    : tables_(tables),
      characterStyles_(tables, ResourceKind::characterStyles),
      paragraphStyles_(tables, ResourceKind::paragraphStyles),
      hyphenationSets_(tables, ResourceKind::hyphenationSets),
      dashes_(tables, ResourceKind::dashes),
      colours_(tables, ResourceKind::colours) {}

ResourceTablesWatcher::~ResourceTablesWatcher() { detach(); }

template <class F>
void ResourceTablesWatcher::eachPart(F f) {
    f(tables_.paragraphStyles, paragraphStyles_);
    f(tables_.characterStyles, characterStyles_);
    f(tables_.hyphenationSets, hyphenationSets_);
    f(tables_.dashes, dashes_);
    f(tables_.colours, colours_);
}

void ResourceTablesWatcher::attach() {
    if (attached_) return;
    eachPart([](ResourceList& list, Part& part) { list.addHandler(&part); });
    attached_ = 1;
}

void ResourceTablesWatcher::detach() {
    if (!attached_) return;
    eachPart([](ResourceList& list, Part& part) { list.removeHandler(&part); });
    attached_ = 0;
}

void ResourceTablesWatcher::Part::added(ResourceList&, int32_t) { tables_.setChangeState(kTablesChanged); }

void ResourceTablesWatcher::Part::willRemove(ResourceList& list, int32_t id, int32_t replacementId) {
    const bool styles = kind_ == ResourceKind::characterStyles || kind_ == ResourceKind::paragraphStyles;
    const bool redirect =
        replacementId != id && (list.containsId(replacementId) || (styles && replacementId == 0));
    if (redirect) {
        ResourceTables& t = tables_;
        switch (kind_) {
        case ResourceKind::characterStyles:
            redirectListDefinitions(t.listDefinitions, id, replacementId, 0);
            redirectParagraphStyles(t.paragraphStyles, kind_, id, replacementId);
            rebaseCharacterStyles(t.characterStyles, id, replacementId);
            break;
        case ResourceKind::paragraphStyles:
            redirectListDefinitions(t.listDefinitions, id, replacementId, 1);
            redirectParagraphStyles(t.paragraphStyles, kind_, id, replacementId);
            break;
        case ResourceKind::colours:
            redirectParagraphStyles(t.paragraphStyles, kind_, id, replacementId);
            redirectCharacterStyleColours(t.characterStyles, id, replacementId);
            break;
        default: redirectParagraphStyles(t.paragraphStyles, kind_, id, replacementId); break;
        }
    }
    tables_.setChangeState(kTablesChanged);
    if (redirect && styles) RequestUiUpdate(kStyleUiUpdate);
}

// The data slot.

Handle TablesDataSlot::get() const { return tables_.attachedData; }
void TablesDataSlot::set(Handle data) { tables_.attachedData = data; }

// The tables.

ResourceTables::ResourceTables() {
    ResourceList* const builtIn[] = {&hyphenationSets, &dashes,  &paragraphStyles, &characterStyles,
                                     &listDefinitions, &colours, &outputStyles};
    for (ResourceList* list : builtIn) attachRegistry(list->listeners(), registry, 2);
    for (ResourceList* list : builtIn) list->setTables(this);
    colourTable.currentTable()->exchange = &colours.exchange();
    watcher = std::make_unique<ResourceTablesWatcher>(*this);
}

ResourceTables::~ResourceTables() {
    // Links to these tables must not keep pointers to the lists going now.
    forgetLinkedTables(this);
    registeredLists.clear();
    dataSlot_.reset();
    watcher.reset();
    HandleDisposeClear(&attachedData);
    stateListeners.clear();
}

void ResourceTables::setChangeState(uint8_t state) {
    if (state == changeState.changed()) return;
    changeState.setChanged(state);
    // A listener may leave the set while it is told.
    const std::set<ModifiedStateListener*> listeners = stateListeners;
    for (ModifiedStateListener* listener : listeners)
        if (stateListeners.count(listener)) listener->modifiedStateChanged(changeState.changed());
}

int32_t ResourceTables::restoreSavedState(int32_t token) {
    return changeState.restore(token) == 0 ? 0 : kNothingSaved;
}

ResourceList* ResourceTables::registeredListOfKind(int32_t kind) const {
    for (const auto& list : registeredLists)
        if (list && list->kind() == kind) return list.get();
    return nullptr;
}

int32_t ResourceTables::registeredKindAt(uint32_t index) const {
    if (index >= registeredLists.size() || !registeredLists[index]) return 0;
    return registeredLists[index]->kind();
}

void ResourceTables::addResourceKind(int32_t kindCode) {
    auto list = std::make_unique<ModuleResourceList>(this, kindCode);
    attachRegistry(list->listeners(), registry, 2);
    registeredLists.push_back(std::move(list));
}

TablesDataSlot* ResourceTables::dataSlot() {
    if (!dataSlot_) dataSlot_ = std::make_unique<TablesDataSlot>(*this);
    return dataSlot_.get();
}

ResourceList* ResourceTables::listOfKind(int32_t kind) {
    switch (static_cast<ResourceKind>(kind)) {
    case ResourceKind::characterStyles: return &characterStyles;
    case ResourceKind::paragraphStyles: return &paragraphStyles;
    case ResourceKind::colours: return &colours;
    case ResourceKind::dashes: return &dashes;
    case ResourceKind::hyphenationSets: return &hyphenationSets;
    case ResourceKind::listDefinitions: return &listDefinitions;
    case ResourceKind::outputStyles: return &outputStyles;
    default: return registeredListOfKind(kind);
    }
}

bool isResourceKindValid(const ResourceTables* tables, int32_t kind) {
    if (kind >= 1 && kind <= 7) return true;
    return tables && tables->registeredListOfKind(kind);
}

ResourceTables* createResourceTables(uint8_t mode, uint8_t withDefaults) {
    auto* tables = new ResourceTables;
    if (mode != kTablesModeReading) tables->watcher->attach();
    tables->announced = mode != kTablesModeQuiet ? 1 : 0;
    if (tables->announced) {
        ResourceTablesHookBlock block{};
        block.tables = ObjectRefOf(tables);
        block.mode = mode;
        block.withDefaults = withDefaults;
        raiseTablesHook(kHookResourceTablesMade, block);
    }
    tables->setChangeState(kTablesUnchanged);
    return tables;
}

ResourceTables* createDefaultResourceTables(uint8_t mode) {
    ResourceTables* tables = createResourceTables(mode, 1);
    loadResourceList(tables->hyphenationSets, kResourceHyphenation, kDefaultListResourceId);
    loadResourceList(tables->dashes, kResourceDashes, kDefaultListResourceId);
    loadDefaultParagraphStyles(tables->paragraphStyles, true, true);
    loadResourceList(tables->characterStyles, kResourceCharacterStyles, kDefaultListResourceId);
    loadResourceList(tables->listDefinitions, kResourceLists, kDefaultListResourceId);
    addBuiltInColours(tables->colourTable);
    // The colours of the application's table with its table state; before that table is
    // made, what it is made from: the stored default colours, else the built-in ones. A
    // new layout's list so always holds the process colours a save needs.
    const ResourceTablesHolder* application = defaultResourceTablesHolderIfBuilt();
    if (application && application->tables())
        tables->colours.assignFrom(application->tables()->colours);
    else
        loadDefaultColourList(tables->colours);
    seedBuiltInColours(tables->colours);
    tables->setChangeState(kTablesUnchanged);
    return tables;
}

void destroyResourceTables(ResourceTables* tables) {
    if (!tables) return;
    const uint8_t announced = tables->announced;
    ResourceTablesHookBlock block{};
    block.tables = ObjectRefOf(tables);
    if (announced) raiseTablesHook(kHookResourceTablesGoing, block);
    // The module lists going with the tables still tell their modules of these tables by
    // the same word; from the last hook on it names tables that no longer resolve.
    tables->~ResourceTables();
    ObjectRefRelease(tables);
    if (announced) raiseTablesHook(kHookResourceTablesGone, block);
    ::operator delete(tables);
}

void setResourceTablesLoading(ResourceTables* tables, uint8_t loading) {
    if (!tables || loading) return;
    tables->tablesWatcher().attach();
}

void resourceTablesReadDone(ResourceTables* tables) {
    if (tables) tables->setChangeState(kTablesUnchanged);
}

void resourceTablesAfterRead(ResourceTables* tables) {
    if (!tables) return;
    // A reader that skipped the loading step still leaves the watcher attached.
    tables->tablesWatcher().attach();
    tables->setChangeState(kTablesUnchanged);
}

void prepareDefaultEntries(ResourceTables* tables) {
    if (!tables) return;
    for (ResourceList* list : {static_cast<ResourceList*>(&tables->hyphenationSets),
                               static_cast<ResourceList*>(&tables->dashes),
                               static_cast<ResourceList*>(&tables->characterStyles)})
        for (int32_t i = 0; i < list->count(); ++i) {
            ResourceObject* entry = list->resourceAtIndex(i);
            if (entry->id == 0 || entry->id == 1) entry->removable = 0;
        }
}

int32_t loadResourceList(ResourceList& list, FourCharCode type, int16_t id) {
    Handle stored = ResourceGet1(type, id);
    if (!stored) return 0;
    ResourceDetach(stored);
    return readResourceListFromHandle(list, stored);
}

int32_t readResourceListFromHandle(ResourceList& list, Handle stored) {
    HandleStream stream(stored, true);
    try {
        list.readFromStream(stream);
    } catch (...) {
        // A list that runs past its data keeps nothing of it.
        list.removeAll(1);
        return kDamagedList;
    }
    return 0;
}

Handle resourceListToHandle(ResourceList& list) {
    // The stream grows by a step; one that fits the whole list keeps long lists from
    // being copied again at every step. The handle is cut to what was written.
    const int32_t perRecord = std::max<int32_t>(resourceRecordSize(list.resourceKind()), 64) + 8;
    const int64_t step = std::clamp<int64_t>(int64_t{list.count()} * perRecord, HandleStream::kDefaultGrowthStep,
                                             int64_t{1} << 26);
    HandleStream stream(HandleStream::kDefaultGrowthStep, static_cast<int32_t>(step));
    list.writeToStream(stream);
    return stream.fitHandleToData();
}

Handle recordsToHandle(const ResourceList& list, int32_t recordSize) {
    const int32_t count = list.count();
    Handle h;
    if (HandleNewInto(&h, count * recordSize) != noErr) return nullptr;
    for (int32_t i = 0; i < count; ++i)
        if (const void* raw = rawRecordOf(*list.resourceAtIndex(i)))
            std::memcpy(*h + static_cast<int64_t>(i) * recordSize, raw, static_cast<size_t>(recordSize));
    return h;
}

Handle paragraphStylesToHandle(const ResourceList& list) {
    Handle h = recordsToHandle(list, kParagraphStyleRecordSize);
    if (!h) return h;
    for (int32_t i = 0; i < list.count(); ++i) {
        ParagraphStyleRecord copy;
        std::memcpy(&copy, *h + static_cast<int64_t>(i) * kParagraphStyleRecordSize, sizeof copy);
        duplicateParagraphTabs(copy);
        std::memcpy(*h + static_cast<int64_t>(i) * kParagraphStyleRecordSize, &copy, sizeof copy);
    }
    return h;
}

int32_t loadParagraphStylesFromHandle(ParagraphStyleList& list, Handle records) {
    return list.addRawRecordsFromHandle(records);
}

int32_t readRecordsFromHandle(ResourceList& list, Handle records) { return list.addRawRecordsFromHandle(records); }

// The holder and the list accessors.

OutputStyleList* ResourceTablesHolder::outputStyles() const { return outputStylesOf(tables_); }
OutputStyleList* outputStylesOf(ResourceTables* tables) { return tables ? &tables->outputStyles : nullptr; }
DashStyleList* dashesOf(ResourceTables* tables) { return tables ? &tables->dashes : nullptr; }
ListDefinitionList* listDefinitionsOf(ResourceTables* tables) { return tables ? &tables->listDefinitions : nullptr; }
ColourList* colourListOf(ResourceTables* tables) { return tables ? &tables->colourTable : nullptr; }

// The clean-up list and the program's tables outside any document.

namespace {
// Built on first use; at exit it runs the callbacks it still holds.
struct CleanupListStorage {
    std::list<CleanupCallback> callbacks;
    ~CleanupListStorage() {
        while (!callbacks.empty()) {
            CleanupCallback callback = callbacks.front();
            callbacks.pop_front();
            callback();
        }
    }
};
}  // namespace

std::list<CleanupCallback>& cleanupList() {
    // The callbacks release object references at exit, so the reference table is made
    // first and therefore outlives the list, whoever asks for the list first.
    [[maybe_unused]] static const void* const referencesFirst = ObjectFromRef(0);
    static CleanupListStorage storage;
    return storage.callbacks;
}

void addCleanupCallback(CleanupCallback callback) { cleanupList().push_back(callback); }

void runCleanupCallbacks() {
    std::list<CleanupCallback> callbacks;
    callbacks.swap(cleanupList());
    for (CleanupCallback callback : callbacks) callback();
}

namespace {
ResourceTablesHolder* gDefaultHolder = nullptr;
uint8_t gDefaultHolderBusy = 0;

void destroyDefaultHolder() {
    delete gDefaultHolder;
    gDefaultHolder = nullptr;
}
}  // namespace

ResourceTablesHolder* defaultResourceTablesHolderIfBuilt() { return gDefaultHolder; }

ResourceTablesHolder* defaultResourceTablesHolder() {
    if (gDefaultHolder) return gDefaultHolder;
    if (gDefaultHolderBusy) std::abort();  // the holder's construction asked for itself
    gDefaultHolderBusy = 1;
    gDefaultHolder = new (std::nothrow) ResourceTablesHolder;
    // The application's colours are the ones stored as the defaults, when there are any.
    if (gDefaultHolder && gDefaultHolder->tables()) loadDefaultColourList(gDefaultHolder->tables()->colours);
    addCleanupCallback(destroyDefaultHolder);
    gDefaultHolderBusy = 0;
    return gDefaultHolder;
}
