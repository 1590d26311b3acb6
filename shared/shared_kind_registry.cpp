/*
 * Keeps one record for each shared item kind, by key: its owner, name, icon and the test for page
 * items it can take. Built-in kinds supply plain function pointers, while module kinds supply
 * references that are resolved again at each call. Names are stored in the records and change only
 * by registering or refreshing. The first call of sharedKindRegistry creates the registry and
 * registers the built-in kinds before anyone can look one up.
 */
#include "shared/shared_kind_registry.h"

#include "items/item_object.h"
#include "items/text_box_item.h"
#include "shared/shared_content_item.h"
#include "text/stories/box_stories.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

namespace {

bool acceptsText(const ItemObject* item) {
    if (!item || item->kind != kItemTextBox) return false;
    const Story* story = storyOf(storyRefOfTextBox(const_cast<ItemObject*>(item)));
    return story && !story->tables()->storyHasAnchoredRuns(story);
}
bool acceptsPictureBox(const ItemObject* item) { return item && item->kind == kItemPictureBox; }
// A text box with a neighbour before or after it in a chain is refused.
bool acceptsTextBox(const ItemObject* item) {
    return item && item->kind == kItemTextBox && !item->previousBox && !item->nextBox;
}
bool acceptsPlain(const ItemObject* item) { return item && item->kind == kItemPlain; }

// String 1 of a message list, at most 256 characters.
template <int16_t List>
String messageName() {
    char buffer[256] = {};
    LoadIndexedCString(buffer, List, 1);
    return String(buffer);
}

struct BuiltIn {
    int32_t key;
    String (*name)();
    uint32_t icon;
    bool (*accepts)(const ItemObject*);
};
// The list number is a template argument of messageName, so each instance is a function without
// parameters and fits the name pointer.
const BuiltIn kBuiltIns[] = {
    {kSharedTextKind, &messageName<11>, 8809, &acceptsText},
    {kSharedStoryKind, &messageName<11>, 8809, &acceptsText},
    {kSharedPictureKind, &messageName<12>, 8812, &acceptsPictureBox},
    {kSharedPictureContentKind, &messageName<12>, 8812, &acceptsPictureBox},
    {kSharedTextBoxKind, &messageName<28>, 8814, &acceptsTextBox},
    {kSharedPictureBoxKind, &messageName<29>, 8815, &acceptsPictureBox},
    {kSharedNoContentBoxKind, &messageName<30>, 8816, &acceptsPlain},
};

}  // namespace

void SharedKindRegistry::registerKind(int32_t key, uint32_t owner, const String& name, uint32_t icon,
                                      bool (*accepts)(const ItemObject*), String (*nameProvider)()) {
    SharedKindRecord& r = records_[key];
    r.owner = owner;
    r.name = name;
    r.icon = icon;
    r.accepts = accepts;
    r.nameProvider = nameProvider;
}

void SharedKindRegistry::registerModuleKind(const SharedKindRegistration& record) {
    const String* name = String::fromRef(record.name);
    SharedKindRecord& r = records_[static_cast<int32_t>(record.kindCode)];
    // Starts from a fresh record, so that nothing of an earlier registration under the same key,
    // such as its native test or name provider, mixes with the new one.
    r = SharedKindRecord{};
    r.owner = record.owner;
    r.name = name ? *name : String();
    r.icon = record.icon;
    r.moduleAccepts = record.accepts;
    r.moduleNameProvider = record.nameProvider;
}

namespace {
bool moduleAccepts(const SharedKindRecord& r, const ItemObject* item) {
    auto fn = reinterpret_cast<ModuleKindAccepts>(ObjectFromRef(r.moduleAccepts));
    return fn && fn(const_cast<ItemObject*>(item));
}
String moduleName(const SharedKindRecord& r) {
    auto fn = reinterpret_cast<ModuleKindNameProvider>(ObjectFromRef(r.moduleNameProvider));
    if (!fn) return r.name;
    StringRef out = 0;
    fn(&out);
    const String* made = String::fromRef(out);
    // A provider that hands back no string leaves the stored name in force.
    return made ? *made : r.name;
}
}  // namespace

bool SharedKindRegistry::isRegisteredModuleKind(int32_t key) const {
    // Keys from -1 up to the last built-in are never module kinds. Lower ones can be: kind codes
    // are unsigned and cast to a signed key, so code 0x80000000 becomes -2147483648 and goes on to
    // the lookup.
    if (key >= -1 && key <= kSharedLastBuiltInKind) return false;
    return isRegisteredKind(key);
}

uint32_t SharedKindRegistry::kindOwner(int32_t key) const {
    // Uses find rather than the index operator, which would add an empty record for an unknown
    // key.
    auto it = records_.find(key);
    return it == records_.end() ? 0 : it->second.owner;
}

String SharedKindRegistry::kindName(int32_t key) const {
    auto it = records_.find(key);
    return it == records_.end() ? String() : it->second.name;
}

uint32_t SharedKindRegistry::kindIcon(int32_t key) const {
    auto it = records_.find(key);
    return it == records_.end() ? 0 : it->second.icon;
}

bool SharedKindRegistry::anyKindAccepts(const ItemObject* item) const {
    // Null and these two item kinds are turned away before any test runs, so no module is asked
    // about them.
    if (!item || item->kind == 1 || item->kind == 2) return false;
    for (const auto& [key, r] : records_)
        if ((r.accepts && r.accepts(item)) || moduleAccepts(r, item)) return true;
    return false;
}

void SharedKindRegistry::refresh(bool builtInToo) {
    for (auto& [key, r] : records_)
        if (!builtInToo && key >= 0 && key <= kSharedLastBuiltInKind) continue;
        else if (r.nameProvider) r.name = r.nameProvider();
        else if (r.moduleNameProvider) r.name = moduleName(r);
}

void SharedKindRegistry::refreshKindNames() { refresh(false); }
void SharedKindRegistry::refreshAllKindNames() { refresh(true); }

void SharedKindRegistry::registerBuiltInKinds() {
    // b.name is called for the name now and also stored as the provider, so that
    // refreshAllKindNames can load it again.
    for (const BuiltIn& b : kBuiltIns) registerKind(b.key, kSharedProgramOwner, b.name(), b.icon, b.accepts, b.name);
}

SharedKindRegistry& sharedKindRegistry() {
    static SharedKindRegistry* registry = [] {
        // Never deleted, so the registry stays usable while other static objects are destroyed at
        // exit. The built-in kinds are registered through r, because calling sharedKindRegistry
        // here would re-enter its own initialization.
        auto* r = new SharedKindRegistry;
        r->registerBuiltInKinds();
        return r;
    }();
    return *registry;
}
