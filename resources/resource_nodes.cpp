/*
 * Turns stored resources into graph nodes whose references say which other resources are involved.
 * Forward nodes copy the resource's record, then register reference objects that read and write id
 * fields inside that copy, so giving a reference a new id leaves the source table alone.
 * Dependents nodes work in the opposite direction: they scan the owner's tables for resources that
 * hold the given id and register a plain IdRef for what they find. Loaded modules can add
 * references of their own through a hook. Links between styles can also produce a fix-up that
 * finds the style by name later and writes the id into the target tables.
 */
#include "resources/resource_nodes.h"

#include <cstddef>
#include <cstring>
#include <optional>

#include "modules/hook_bus.h"
#include "resources/module_resources.h"
#include "resources/resource_tables.h"
#include "toolbox/memory.h"
#include "toolbox/narrowing.h"
#include "toolbox/object_refs.h"

namespace {

// A field of a node's record copy, fixed by its offset and width.
template <size_t Offset, class T>
class RecordFieldRef : public ResourceRef {
public:
    // The pointer is borrowed from the node that owns the record. The node has to outlive the
    // reference and stay at its address, since a moved node would leave this pointing at the old
    // record.
    explicit RecordFieldRef(void* record) : record_(static_cast<uint8_t*>(record)) {}
    int32_t referencedId() const override {
        T value;
        // Copying bytes avoids any demand on the alignment or type of the field. A 16-bit field is
        // then sign-extended on return, so a stored -1 is still -1 as an int32_t.
        std::memcpy(&value, record_ + Offset, sizeof value);
        return value;
    }
    bool setReferencedId(int32_t id, int32_t) override {
        // An id that does not fit the field is refused before anything is written. For a 16-bit
        // field 32767 is the largest id that can be stored; 40000 returns false and leaves the old
        // id in place.
        const std::optional<T> value = narrowed<T>(id);
        if (!value) return false;
        std::memcpy(record_ + Offset, &*value, sizeof *value);
        return true;
    }

protected:
    uint8_t* record_;
};

// Sets a style field of the style with the remembered name in the target.
template <class Resource, size_t Offset>
class StyleFieldFixup : public ReferenceFixup {
public:
    using ReferenceFixup::ReferenceFixup;
    // The style is looked up by name when the fix-up runs, so it works with whatever id that style
    // has in the target by then.
    void apply(ResourceTables& target, int32_t id) override {
        ResourceList& list = listOf(target);
        const int32_t styleId = findIdByName(list, name);
        const int32_t at = styleId == -1 ? -1 : list.resourceIndexOfId(styleId);
        // If the target has no style of that name, the fix-up ends without a change and without
        // reporting it.
        if (at < 0) return;
        auto& style = static_cast<Resource&>(*list.resourceAtIndex(at));
        // The edit is made in a copy and handed to the list's store call, so the style still holds
        // its old record when that call begins.
        auto copy = style.record;
        // This writes all four bytes of the id, so Offset must name a 32-bit field; a 16-bit one
        // would have its neighbour overwritten.
        std::memcpy(reinterpret_cast<uint8_t*>(&copy) + Offset, &id, sizeof id);
        // Paragraph styles go through a store call of their own. The choice is made at compile
        // time because the two calls take the copy differently, one by object and one by address.
        if constexpr (std::is_same_v<Resource, ParagraphStyleResource>)
            target.paragraphStyles.storeParagraphStyle(style, copy, 1);
        else
            list.storeResourceRecord(style, &copy, 1);
    }

private:
    // Any Resource type other than ParagraphStyleResource is directed to the character styles, so
    // a third style type would need its own branch here.
    static ResourceList& listOf(ResourceTables& t) {
        if constexpr (std::is_same_v<Resource, ParagraphStyleResource>)
            return t.paragraphStyles;
        else
            return t.characterStyles;
    }
};

// The two fix-ups of paragraph styles.
using NextStyleFixup = StyleFieldFixup<ParagraphStyleResource, offsetof(StyleSheetHeader, nextStyleId)>;
using BasedOnFixup = StyleFieldFixup<ParagraphStyleResource, offsetof(StyleSheetHeader, basedOnId)>;

// The next-style and based-on references of a style, which can close a cycle of styles.
template <class Resource, size_t Offset>
class StyleLinkRef : public RecordFieldRef<Offset, int32_t> {
public:
    using RecordFieldRef<Offset, int32_t>::RecordFieldRef;
    // Relies on the name being the first field of the record, since it copies from the record's
    // start rather than from an offset.
    std::unique_ptr<ReferenceFixup> makeFixup() const override {
        // The buffer is one byte longer than the name field and starts zeroed, so a name that
        // fills the whole field still ends in a zero.
        char name[kResourceNameField + 1] = {};
        std::memcpy(name, this->record_, kResourceNameField);
        return std::make_unique<StyleFieldFixup<Resource, Offset>>(name);
    }
};

// An entry's style or format style of a list definition.
template <size_t EntryOffset>
class ListEntryRef : public ResourceRef {
public:
    // The index is not checked here; it comes from eachListEntry, which stays below
    // kListDefinitionEntries.
    ListEntryRef(ListDefinitionRecord* record, int32_t index) : record_(record), index_(index) {}
    int32_t referencedId() const override {
        int32_t value;
        std::memcpy(&value, at(), sizeof value);
        return value;
    }
    // Style ids in list entries are 32 bits wide, so there is no narrowing that could fail and the
    // answer is always true.
    bool setReferencedId(int32_t id, int32_t) override {
        std::memcpy(at(), &id, sizeof id);
        return true;
    }

private:
    // Steps from the record to its entries, then over index_ whole entries, then to the field.
    // Index 2, for example, lands EntryOffset bytes into the third entry.
    uint8_t* at() const {
        return reinterpret_cast<uint8_t*>(record_) + offsetof(ListDefinitionRecord, entries) +
               sizeof(ListDefinitionEntry) * static_cast<size_t>(index_) + EntryOffset;
    }
    ListDefinitionRecord* record_;
    int32_t index_;
};

// Offsets of nested fields are the sum of two offsetof values: where the inner structure starts in
// the record, plus where the field lies in that structure.
constexpr size_t kCharacterColourField = offsetof(CharacterStyleRecord, character) + offsetof(StyleCharacterAttributes, colourId);
constexpr size_t kParagraphOwnColourField = offsetof(ParagraphStyleRecord, character) + offsetof(StyleCharacterAttributes, colourId);
constexpr size_t kFirstRuleDashField = offsetof(ParagraphStyleRecord, firstRule) + offsetof(ParagraphRule, dashId);
constexpr size_t kFirstRuleColourField = offsetof(ParagraphStyleRecord, firstRule) + offsetof(ParagraphRule, colourId);
constexpr size_t kSecondRuleDashField = offsetof(ParagraphStyleRecord, secondRule) + offsetof(ParagraphRule, dashId);
constexpr size_t kSecondRuleColourField = offsetof(ParagraphStyleRecord, secondRule) + offsetof(ParagraphRule, colourId);
constexpr size_t kBasedOnField = offsetof(StyleSheetHeader, basedOnId);
constexpr size_t kNextStyleField = offsetof(StyleSheetHeader, nextStyleId);
// These checks stop the build if the record layout shifts. They also show the two rules sharing
// one layout: dash to colour is 12 bytes in both (150 to 162, 194 to 206), and the second rule
// lies 44 bytes after the first.
static_assert(kCharacterColourField == 164 && kParagraphOwnColourField == 314);
static_assert(kFirstRuleDashField == 150 && kFirstRuleColourField == 162);
static_assert(kSecondRuleDashField == 194 && kSecondRuleColourField == 206);

constexpr int32_t kindOf(ResourceKind kind) { return static_cast<int32_t>(kind); }

// The cast is unchecked, so the caller must already know that the resource is of the type Entry.
template <class Entry>
const Entry& as(const ResourceObject& resource) {
    return static_cast<const Entry&>(resource);
}

// A style whose next style is itself carries -1 in the copy and no reference.
template <class Header>
bool nextStyleIsOwn(const ResourceList& list, const std::string& name, Header& header) {
    // The style is identified by its name, so the id compared is that of the first style in the
    // list with this name. On a match the header passed in is changed, which makes the call more
    // than a test.
    if (findIdByName(list, name) != header.nextStyleId) return false;
    header.nextStyleId = kSelfStyleId;
    return true;
}

// Empty slots are skipped, so the test always receives a real entry. The cast is unchecked and
// Entry must match the list.
template <class Entry, class Test>
void scan(const ResourceList& list, Test test) {
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto* e = static_cast<const Entry*>(list.resourceAtIndex(i))) test(*e);
}

// Calls f(index) for the used entries of a list definition (up to the first -1 style).
template <class F>
void eachListEntry(const ListDefinitionRecord& record, F f) {
    // The loop bound covers a definition with every entry in use and so no end mark. With styles
    // 5, 9, -1, 7 the function is called for indexes 0 and 1, and the 7 is never looked at.
    for (int32_t i = 0; i < kListDefinitionEntries; ++i) {
        if (record.entries[i].styleId == kListEntriesEnd) break;
        f(i, record.entries[i]);
    }
}

// The dash and colour fields of a rule are considered only while its flag is set, so ids left in a
// rule that is switched off create no reference.
bool firstRule(const ParagraphStyleRecord& r) { return (r.paragraphFlags & kParagraphFirstRule) != 0; }
bool secondRule(const ParagraphStyleRecord& r) { return (r.paragraphFlags & kParagraphSecondRule) != 0; }

}  // namespace

// Both ids are checked for 16-bit range before the copied definition is touched, so a false return
// leaves the definition and the remembered id as they were.
bool ColourInkRef::setReferencedId(int32_t id, int32_t ownerId) {
    const std::optional<int16_t> ink = narrowed<int16_t>(id);
    if (!ink) return false;
    // An ownerId of -1 means that only the remembered ink id changes. Ink source 0 is no source at
    // all, as it is also the value that ends the walk in ColourNode.
    const bool rewritesSource = inkSourceId_ != 0 && ownerId != -1 && copy_;
    InkSourceRecord record;
    if (rewritesSource && copy_->inkSourceRecord(inkSourceId_, record)) {
        if (!storeNarrowed(record.colourId, ownerId)) return false;
        record.inkColourId = *ink;
        // The record is replaced by removing it and adding the changed one under the same ink
        // source id. The local record must be filled beforehand, because the removal discards the
        // stored one.
        copy_->removeInkSourceRecord(inkSourceId_);
        copy_->addInkSourceRecord(inkSourceId_, record);
    }
    // Reached also when the definition was not rewritten, so the reference takes the new ink id
    // either way.
    inkColourId_ = *ink;
    return true;
}

void ResourceNode::addModuleReferences(int32_t kind, int32_t id, int32_t direction) {
    // With no handler for this hook there is nobody to ask, and the node simply gains no module
    // references.
    if (countHookHandlers(kHookResourceDependencies) <= 0) return;
    Handle answer = HandleNew(0);
    ResourceDependenciesHookBlock block;
    block.tables = ObjectRefOf(owner);
    block.kind = kind;
    block.id = id;
    block.direction = direction;
    // The block carries a reference to the handle, so a handler may resize it or replace it. That
    // is why the handle is tested again after the call before its size is taken.
    block.answer = answer.ref();
    callHookHandlers(kHookAllModules, kHookResourceDependencies, &block, 0, nullptr);
    // Only whole entries count; a module that gave no handle back gives nothing.
    const int32_t size = answer ? HandleSize(answer) : 0;
    // Integer division drops a partial entry at the end: an answer two and a half entries long
    // gives two.
    const int32_t entries = size > 0 ? size / static_cast<int32_t>(sizeof(ResourceDependencyEntry)) : 0;
    for (int32_t i = 0; i < entries; ++i) {
        // The handle is dereferenced anew on each pass, so no raw pointer into its block is kept
        // across the allocations made in the loop.
        const auto entry = readRecord<ResourceDependencyEntry>(*answer + i * sizeof(ResourceDependencyEntry), false);
        moduleKinds.insert(entry.kind);
        addReference(entry.kind, std::make_unique<IdRef>(entry.id));
    }
    HandleDispose(answer);
}

// Returns the id of the first entry with this name, so with duplicate names the earlier one wins.
// Empty slots are passed over, and -1 means that no entry matched.
int32_t findIdByName(const ResourceList& list, const std::string& name) {
    for (int32_t i = 0; i < list.count(); ++i)
        if (const ResourceObject* e = list.resourceAtIndex(i); e && e->name() == name) return e->id;
    return -1;
}

template <class Record>
RecordNode<Record>::RecordNode(ResourceTables* owner, const ResourceObject& resource, const Record& source)
    : ResourceNode(owner, resource.name()), record(source) {}

ColourDefinitionNode::ColourDefinitionNode(ResourceTables* owner, const ResourceObject& resource)
    : ResourceNode(owner, resource.name()) {
    // A colour without a definition leaves the node's own definition empty. Otherwise the node
    // gets a separate copy that ink references can rewrite.
    if (const ColourDefinition* source = as<ColourResource>(resource).definition.get())
        definition = source->copyColourDefinition();
}

// Dependency nodes.

HyphenationSetNode::HyphenationSetNode(ResourceTables* owner, const ResourceObject& resource)
    : RecordNode(owner, resource, as<HyphenationSetResource>(resource).record) {}

DashNode::DashNode(ResourceTables* owner, const ResourceObject& resource)
    : RecordNode(owner, resource, as<DashResource>(resource).record) {}

CharacterStyleNode::CharacterStyleNode(ResourceTables* owner, const ResourceObject& resource)
    : RecordNode(owner, resource, as<CharacterStyleResource>(resource).record) {
    using Style = CharacterStyleResource;
    // The colour id is a 16-bit field while the style links are 32-bit, hence the two different
    // tests and the int16_t reference.
    if (isResourceReference16(record.character.colourId))
        addReference(kindOf(ResourceKind::colours), std::make_unique<RecordFieldRef<kCharacterColourField, int16_t>>(&record));
    // The order of the two tests matters: nextStyleIsOwn edits the copied header, and it is
    // reached only when the field holds a real reference.
    if (isResourceReference(record.header.nextStyleId) &&
        !nextStyleIsOwn(owner->characterStyles, name, record.header))
        addReference(kindOf(ResourceKind::characterStyles), std::make_unique<StyleLinkRef<Style, kNextStyleField>>(&record));
    if (isResourceReference(record.header.basedOnId))
        addReference(kindOf(ResourceKind::characterStyles), std::make_unique<StyleLinkRef<Style, kBasedOnField>>(&record));
}

ParagraphStyleNode::ParagraphStyleNode(ResourceTables* owner, const ResourceObject& resource)
    : RecordNode(owner, resource, as<ParagraphStyleResource>(resource).record) {
    using Style = ParagraphStyleResource;
    const int32_t colours = kindOf(ResourceKind::colours);
    const int32_t dashes = kindOf(ResourceKind::dashes);
    // The first template argument is a byte offset into the record, written here as a number, so a
    // change of layout has to be carried over to it by hand.
    if (isResourceReference(record.characterStyleId))
        addReference(kindOf(ResourceKind::characterStyles), std::make_unique<RecordFieldRef<92, int32_t>>(&record));
    // The paragraph's own attributes name their colour whatever the field holds.
    if (record.characterStyleId == kOwnCharacterAttributes)
        addReference(colours, std::make_unique<RecordFieldRef<kParagraphOwnColourField, int16_t>>(&record));
    if (isResourceReference16(record.hjSetId))
        addReference(kindOf(ResourceKind::hyphenationSets), std::make_unique<RecordFieldRef<114, int16_t>>(&record));
    if (firstRule(record) && isResourceReference16(record.firstRule.dashId))
        addReference(dashes, std::make_unique<RecordFieldRef<kFirstRuleDashField, int16_t>>(&record));
    if (firstRule(record) && isResourceReference16(record.firstRule.colourId))
        addReference(colours, std::make_unique<RecordFieldRef<kFirstRuleColourField, int16_t>>(&record));
    if (secondRule(record) && isResourceReference16(record.secondRule.dashId))
        addReference(dashes, std::make_unique<RecordFieldRef<kSecondRuleDashField, int16_t>>(&record));
    if (secondRule(record) && isResourceReference16(record.secondRule.colourId))
        addReference(colours, std::make_unique<RecordFieldRef<kSecondRuleColourField, int16_t>>(&record));
    if (isResourceReference(record.header.nextStyleId) &&
        !nextStyleIsOwn(owner->paragraphStyles, name, record.header))
        addReference(kindOf(ResourceKind::paragraphStyles), std::make_unique<StyleLinkRef<Style, kNextStyleField>>(&record));
    if (isResourceReference(record.header.basedOnId))
        addReference(kindOf(ResourceKind::paragraphStyles), std::make_unique<StyleLinkRef<Style, kBasedOnField>>(&record));
}

ListDefinitionNode::ListDefinitionNode(ResourceTables* owner, const ResourceObject& resource)
    : RecordNode(owner, resource, as<ListDefinitionResource>(resource).record) {
    // The references keep the address of the node's record plus an entry index, and so reach the
    // right entry long after this callback has returned.
    eachListEntry(record, [&](int32_t i, const ListDefinitionEntry& entry) {
        // Any entry kind other than the paragraph one is treated as a character style.
        const ResourceKind styleKind =
            entry.styleKind == kListEntryParagraphStyle ? ResourceKind::paragraphStyles : ResourceKind::characterStyles;
        addReference(kindOf(styleKind),
                     std::make_unique<ListEntryRef<offsetof(ListDefinitionEntry, styleId)>>(&record, i));
        // The format style is a paragraph style whatever the entry's own kind, so each used entry
        // adds two references.
        addReference(kindOf(ResourceKind::paragraphStyles),
                     std::make_unique<ListEntryRef<offsetof(ListDefinitionEntry, formatStyleId)>>(&record, i));
    });
}

ColourNode::ColourNode(ResourceTables* owner, const ResourceObject& resource) : ColourDefinitionNode(owner, resource) {
    const ColourDefinition* source = as<ColourResource>(resource).definition.get();
    if (!source) return;
    // Only multi-ink colours are built from other colours; the remaining types get a node without
    // references.
    if (source->colourDefinitionType() != ColourDefinitionType::multiInk) return;
    // The walk runs over the source definition, while the references receive the node's copy. The
    // base constructor has already made that copy, and later rewrites therefore cannot disturb
    // this loop or the table.
    for (int32_t ink = source->firstInkSourceId(); ink != 0; ink = source->nextInkSourceId(ink)) {
        InkSourceRecord record;
        source->inkSourceRecord(ink, record);
        addReference(kindOf(ResourceKind::colours), std::make_unique<ColourInkRef>(definition.get(), record.inkColourId, ink));
    }
}

// Unlike the record nodes, this one keeps a pointer to the resource itself, which must outlive the
// node. Its references come solely from modules.
OutputStyleNode::OutputStyleNode(ResourceTables* owner, const ResourceObject& resource)
    : ResourceNode(owner, resource.name()), settings(&as<OutputSettingsDocument>(resource)) {
    addModuleReferences(kindOf(ResourceKind::outputStyles), resource.id, kDependenciesUsed);
}

// Dependents nodes.

HyphenationSetDependentsNode::HyphenationSetDependentsNode(ResourceTables* owner, const ResourceObject& resource)
    : RecordNode(owner, resource, as<HyphenationSetResource>(resource).record) {
    const int32_t id = resource.id;
    scan<ParagraphStyleResource>(owner->paragraphStyles, [&](const ParagraphStyleResource& p) {
        if (p.record.hjSetId == id) addReference(kindOf(ResourceKind::paragraphStyles), std::make_unique<IdRef>(p.id));
    });
}

DashDependentsNode::DashDependentsNode(ResourceTables* owner, const ResourceObject& resource)
    : RecordNode(owner, resource, as<DashResource>(resource).record) {
    const int32_t id = resource.id;
    scan<ParagraphStyleResource>(owner->paragraphStyles, [&](const ParagraphStyleResource& p) {
        const auto& r = p.record;
        // One condition covers both rules, so a style that uses the dash in both is added once.
        if ((firstRule(r) && r.firstRule.dashId == id) || (secondRule(r) && r.secondRule.dashId == id))
            addReference(kindOf(ResourceKind::paragraphStyles), std::make_unique<IdRef>(p.id));
    });
}

ColourDependentsNode::ColourDependentsNode(ResourceTables* owner, const ResourceObject& resource)
    : ColourDefinitionNode(owner, resource) {
    const int32_t id = resource.id;
    scan<ParagraphStyleResource>(owner->paragraphStyles, [&](const ParagraphStyleResource& p) {
        const auto& r = p.record;
        // Either rule or the style's own character attributes can name the colour. A style that
        // matches in several places is still added once.
        if ((firstRule(r) && r.firstRule.colourId == id) || (secondRule(r) && r.secondRule.colourId == id) ||
            r.character.colourId == id)
            addReference(kindOf(ResourceKind::paragraphStyles), std::make_unique<IdRef>(p.id));
    });
    scan<CharacterStyleResource>(owner->characterStyles, [&](const CharacterStyleResource& c) {
        if (c.record.character.colourId == id)
            addReference(kindOf(ResourceKind::characterStyles), std::make_unique<IdRef>(c.id));
    });
}

CharacterStyleDependentsNode::CharacterStyleDependentsNode(ResourceTables* owner, const ResourceObject& resource)
    : RecordNode(owner, resource, as<CharacterStyleResource>(resource).record) {
    const int32_t id = resource.id;
    scan<ParagraphStyleResource>(owner->paragraphStyles, [&](const ParagraphStyleResource& p) {
        if (p.record.characterStyleId == id)
            addReference(kindOf(ResourceKind::paragraphStyles), std::make_unique<IdRef>(p.id));
    });
    scan<ListDefinitionResource>(owner->listDefinitions, [&](const ListDefinitionResource& l) {
        // The test runs per entry, so a list that uses the style in three entries calls
        // addReference three times with the same list id.
        eachListEntry(l.record, [&](int32_t, const ListDefinitionEntry& e) {
            // Paragraph and character styles live in separate tables and the same number can occur
            // in both, so the id means something only together with the entry's kind.
            if (e.styleKind == kListEntryCharacterStyle && e.styleId == id)
                addReference(kindOf(ResourceKind::listDefinitions), std::make_unique<IdRef>(l.id));
        });
    });
    scan<CharacterStyleResource>(owner->characterStyles, [&](const CharacterStyleResource& c) {
        // A style that is its own next style is left out, so it does not appear as its own
        // dependent.
        if (c.id != id && (c.record.header.nextStyleId == id || c.record.header.basedOnId == id))
            addReference(kindOf(ResourceKind::characterStyles), std::make_unique<IdRef>(c.id));
    });
}

ParagraphStyleDependentsNode::ParagraphStyleDependentsNode(ResourceTables* owner, const ResourceObject& resource)
    : RecordNode(owner, resource, as<ParagraphStyleResource>(resource).record) {
    const int32_t id = resource.id;
    scan<ParagraphStyleResource>(owner->paragraphStyles, [&](const ParagraphStyleResource& p) {
        if (p.id != id && (p.record.header.nextStyleId == id || p.record.header.basedOnId == id))
            addReference(kindOf(ResourceKind::paragraphStyles), std::make_unique<IdRef>(p.id));
    });
    scan<ListDefinitionResource>(owner->listDefinitions, [&](const ListDefinitionResource& l) {
        eachListEntry(l.record, [&](int32_t, const ListDefinitionEntry& e) {
            // The kind is checked for the entry's style but not for its format style, which always
            // names a paragraph style. An entry that matches on both counts adds one reference.
            if ((e.styleKind == kListEntryParagraphStyle && e.styleId == id) || e.formatStyleId == id)
                addReference(kindOf(ResourceKind::listDefinitions), std::make_unique<IdRef>(l.id));
        });
    });
}

// Works for any kind of resource, since it reads nothing kind-specific: the kind, id and direction
// go to the modules, and their answer supplies the references.
ModuleKindNode::ModuleKindNode(ResourceTables* owner, const ResourceObject& resource, int32_t direction)
    : ResourceNode(owner, resource.name()), tables(owner), kind(kindOf(resource.kind())), id(resource.id) {
    addModuleReferences(kind, id, direction);
}

// The kind picked here must match the node class, because each constructor casts the resource
// without a check. The caller must handle a null result, which is what output styles give.
std::unique_ptr<ResourceNode> forwardNodeOf(ResourceTables* owner, const ResourceObject& resource) {
    switch (resource.kind()) {
    case ResourceKind::hyphenationSets: return std::make_unique<HyphenationSetNode>(owner, resource);
    case ResourceKind::dashes: return std::make_unique<DashNode>(owner, resource);
    case ResourceKind::characterStyles: return std::make_unique<CharacterStyleNode>(owner, resource);
    case ResourceKind::paragraphStyles: return std::make_unique<ParagraphStyleNode>(owner, resource);
    case ResourceKind::listDefinitions: return std::make_unique<ListDefinitionNode>(owner, resource);
    case ResourceKind::colours: return std::make_unique<ColourNode>(owner, resource);
    case ResourceKind::outputStyles: break;
    }
    return nullptr;
}
