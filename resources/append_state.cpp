/*
 * Holds the shared helpers of an append: the record of resources being visited, the fixups waiting
 * for a resource's new id, lookups by id and name, and conversions by kind. A source resource is
 * described by a node, entryFromNode makes a separate entry from it, and setEntryName can rename
 * that entry before it is added to a target. Once the new id is known, applyFixups passes it to
 * the references that waited for it. The conversions cast by kind without a check, so the kind
 * given must be the real one.
 */
#include "resources/append_state.h"

#include <algorithm>
#include <cstring>

#include "resources/colour_store.h"
#include "resources/output_styles.h"
#include "resources/resource_entries.h"
#include "resources/resource_tables.h"

// Kind and id are compared together, because an id alone does not identify a resource across
// lists: colour 3 and dash 3 are different visits.
bool AppendVisitStack::contains(int32_t kind, int32_t id) const {
    return std::find(pairs_.begin(), pairs_.end(), std::make_pair(kind, id)) != pairs_.end();
}

// Only one matching pair goes, so a pair entered twice is still found after one removal. An absent
// pair changes nothing.
void AppendVisitStack::removeFirst(int32_t kind, int32_t id) {
    const auto at = std::find(pairs_.begin(), pairs_.end(), std::make_pair(kind, id));
    if (at != pairs_.end()) pairs_.erase(at);
}

// With three fixups waiting for source id 12 and a new id of 40, each is applied with 40 and all
// three are then erased. An id of -1 or a null target erases them unapplied, so none is left
// waiting for a resource that did not arrive. The range is held across the apply calls, so a fixup
// must not erase entries from it.
void applyFixups(ReferenceFixupMap& fixups, int32_t sourceId, ResourceTables* target, int32_t id) {
    const auto [from, to] = fixups.equal_range(static_cast<uint32_t>(sourceId));
    if (id != -1 && target)
        for (auto at = from; at != to; ++at) at->second->apply(*target, id);
    fixups.erase(from, to);
}

ResourceObject* entryWithId(const ResourceList& list, int32_t id) {
    const int32_t at = list.resourceIndexOfId(id);
    // A failed search by id shows as a negative index, unlike the search by name below, where it
    // shows as the end position. The two tests are not interchangeable.
    return at >= 0 ? list.resourceAtIndex(at) : nullptr;
}

ResourceObject* entryNamed(const ResourceList& list, const std::string& name) {
    const int32_t at = list.findResourceByName(name);
    return at < list.end() ? list.resourceAtIndex(at) : nullptr;
}

std::unique_ptr<ResourceNode> dependencyNodeOf(ResourceTables* owner, const ResourceObject& resource) {
    if (resource.kind() == ResourceKind::outputStyles) return std::make_unique<OutputStyleNode>(owner, resource);
    return forwardNodeOf(owner, resource);
}

// A kind whose entry is present but empty counts as having no references.
bool hasReferencesOfKind(const ResourceNode& node, int32_t kind) {
    const auto at = node.references.find(kind);
    return at != node.references.end() && !at->second.empty();
}

namespace {

template <class Node>
const Node& as(const ResourceNode& node) {
    return static_cast<const Node&>(node);
}

// Some records keep their name in a header and others directly. The choice is made at compile time
// by whether record.header.name exists, so a new record type with either layout needs no change
// here.
template <class Entry>
void renameRecord(ResourceObject& entry, const std::string& name) {
    auto& record = static_cast<Entry&>(entry).record;
    if constexpr (requires { record.header.name; })
        setRecordName(record.header.name, name);
    else
        setRecordName(record.name, name);
}

}  // namespace

// The pointer leads into the node's own data and is valid only while the node lives and keeps that
// data. It is null for an unlisted kind and for a colour node without a definition.
const void* nodeRecordData(const ResourceNode& node, int32_t kind) {
    switch (static_cast<ResourceKind>(kind)) {
    case ResourceKind::hyphenationSets: return &as<HyphenationSetNode>(node).record;
    case ResourceKind::dashes: return &as<DashNode>(node).record;
    case ResourceKind::characterStyles: return &as<CharacterStyleNode>(node).record;
    case ResourceKind::paragraphStyles: return &as<ParagraphStyleNode>(node).record;
    case ResourceKind::listDefinitions: return &as<ListDefinitionNode>(node).record;
    case ResourceKind::colours: return as<ColourNode>(node).definition.get();
    case ResourceKind::outputStyles: return &as<OutputStyleNode>(node).settings->record;
    }
    return nullptr;
}

std::unique_ptr<ResourceObject> entryFromNode(const ResourceNode& node, int32_t kind) {
    switch (static_cast<ResourceKind>(kind)) {
    case ResourceKind::hyphenationSets: return std::make_unique<HyphenationSetResource>(as<HyphenationSetNode>(node).record);
    case ResourceKind::dashes: return std::make_unique<DashResource>(as<DashNode>(node).record);
    case ResourceKind::characterStyles: return std::make_unique<CharacterStyleResource>(as<CharacterStyleNode>(node).record);
    case ResourceKind::paragraphStyles: return std::make_unique<ParagraphStyleResource>(as<ParagraphStyleNode>(node).record);
    case ResourceKind::listDefinitions: return std::make_unique<ListDefinitionResource>(as<ListDefinitionNode>(node).record);
    case ResourceKind::colours: {
        const ColourDefinition* definition = as<ColourNode>(node).definition.get();
        // The definition is copied so that the node and the new entry each own one. A node without
        // a definition still gives an entry, with a null definition, which a later replacement
        // refuses.
        return std::make_unique<ColourResource>(definition ? definition->copyColourDefinition() : nullptr);
    }
    case ResourceKind::outputStyles:
        return std::make_unique<OutputSettingsDocument>(as<OutputStyleNode>(node).settings->record);
    }
    return nullptr;
}

void setEntryName(ResourceObject& entry, const std::string& name) {
    switch (entry.kind()) {
    case ResourceKind::hyphenationSets: return renameRecord<HyphenationSetResource>(entry, name);
    case ResourceKind::dashes: return renameRecord<DashResource>(entry, name);
    case ResourceKind::characterStyles: return renameRecord<CharacterStyleResource>(entry, name);
    case ResourceKind::paragraphStyles: return renameRecord<ParagraphStyleResource>(entry, name);
    case ResourceKind::listDefinitions: return renameRecord<ListDefinitionResource>(entry, name);
    case ResourceKind::colours:
        // A colour without a definition has nowhere to keep a name, so the call leaves it
        // unchanged and reports nothing.
        if (auto& definition = static_cast<ColourResource&>(entry).definition) definition->setColourDefinitionName(name);
        return;
    case ResourceKind::outputStyles:
        return setSettingsAttribute(static_cast<OutputSettingsDocument&>(entry), kOutputSettingNameKey, name);
    }
}

std::string resourceXmlName(const OutputSettingsDocument& set) { return settingsAttribute(set, kOutputSettingNameKey); }

uint32_t resourceXmlTypeCode(const OutputSettingsDocument& set) {
    return fourCharCodeOfText(settingsAttribute(set, kOutputSettingTypeKey));
}

// These are interface string numbers, which the rename prompt uses to name the kind. They have
// gaps at 249 and 255 and do not follow from the kind's value, so a new kind needs its own case.
int32_t kindDisplayString(int32_t kind) {
    switch (static_cast<ResourceKind>(kind)) {
    case ResourceKind::colours: return 248;
    case ResourceKind::paragraphStyles: return 250;
    case ResourceKind::characterStyles: return 251;
    case ResourceKind::hyphenationSets: return 252;
    case ResourceKind::dashes: return 253;
    case ResourceKind::listDefinitions: return 254;
    case ResourceKind::outputStyles: return 256;
    }
    return 0;
}

// The caller owns the handle and must dispose of it, as promptRename does. It is empty when there
// is no text or the allocation fails.
Handle descriptionHandle(ResourceTables& tables, const ResourceObject& resource) {
    std::unique_ptr<String> text(resourceDescriptionText(tables, resource, true));
    if (!text) return Handle();
    // One byte more than the text is allocated and cleared, and only the text is copied, so the
    // last byte remains as the terminating zero: 11 characters take 12 bytes. An empty text still
    // gives a one-byte handle, distinct from no text.
    Handle h = HandleNewClear(static_cast<int32_t>(text->size()) + 1);
    if (h) std::memcpy(*h, text->c_str(), text->size());
    return h;
}
