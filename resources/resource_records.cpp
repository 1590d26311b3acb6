/*
 * Holds the knowledge of record layouts that generic resource code needs: sizes and name offsets
 * by kind, name conversion, the references a record makes, and the ownership of paragraph tabs.
 * The reference collectors only read the record and return a fresh list in field order, with
 * repeated ids kept. The two tab functions change the record itself.
 */
#include "resources/resource_records.h"

#include <cstring>

#include "toolbox/memory.h"

// Colours, output styles and registered kinds fall to 0, so a caller must take 0 as having no
// fixed record.
int32_t resourceRecordSize(ResourceKind kind) {
    switch (kind) {
    case ResourceKind::characterStyles: return sizeof(CharacterStyleRecord);
    case ResourceKind::paragraphStyles: return sizeof(ParagraphStyleRecord);
    case ResourceKind::dashes: return sizeof(DashStripeRecord);
    case ResourceKind::hyphenationSets: return sizeof(HjSetRecord);
    case ResourceKind::listDefinitions: return sizeof(ListDefinitionRecord);
    default: return 0;
    }
}

// Failure is -1 because 0 is a real offset: the style and list records begin with their name. An
// H&J set has it at 48.
int32_t resourceNameOffset(ResourceKind kind) {
    switch (kind) {
    case ResourceKind::characterStyles:
    case ResourceKind::paragraphStyles:
    case ResourceKind::listDefinitions: return 0;
    case ResourceKind::dashes: return offsetof(DashStripeRecord, name);
    case ResourceKind::hyphenationSets: return offsetof(HjSetRecord, name);
    default: return -1;
    }
}

std::string recordName(const char (&field)[kResourceNameField]) {
    // The limit of 63 means the last byte is never read, so a field without a zero is still read
    // within bounds.
    return std::string(field, strnlen(field, kResourceNameMaximum));
}

void setRecordName(char (&field)[kResourceNameField], const std::string& name) {
    // A name of 70 bytes is cut to 63 and its zero lands in field[63], the last byte.
    const size_t n = std::min<size_t>(name.size(), kResourceNameMaximum);
    std::memcpy(field, name.data(), n);
    field[n] = 0;
}

std::vector<ResourceReference> recordReferences(const CharacterStyleRecord& r) {
    std::vector<ResourceReference> out;
    // Zero differs by field width: a 16-bit colour id of 0 is a reference, while a 32-bit style id
    // of 0 is none.
    if (isResourceReference16(r.character.colourId)) out.push_back({ResourceKind::colours, r.character.colourId});
    if (isResourceReference(r.header.nextStyleId)) out.push_back({ResourceKind::characterStyles, r.header.nextStyleId});
    if (isResourceReference(r.header.basedOnId)) out.push_back({ResourceKind::characterStyles, r.header.basedOnId});
    return out;
}

namespace {
// Adds up to two references, dash before colour; a negative id adds nothing.
void addRule(std::vector<ResourceReference>& out, const ParagraphRule& rule) {
    if (isResourceReference16(rule.dashId)) out.push_back({ResourceKind::dashes, rule.dashId});
    if (isResourceReference16(rule.colourId)) out.push_back({ResourceKind::colours, rule.colourId});
}
}  // namespace

std::vector<ResourceReference> recordReferences(const ParagraphStyleRecord& r) {
    std::vector<ResourceReference> out;
    // The style's own colour counts only when the character style field is -2. With a named
    // character style it is ignored, and 0, -1 or -3 yields neither reference.
    if (isResourceReference(r.characterStyleId))
        out.push_back({ResourceKind::characterStyles, r.characterStyleId});
    else if (r.characterStyleId == kOwnCharacterAttributes && isResourceReference16(r.character.colourId))
        out.push_back({ResourceKind::colours, r.character.colourId});
    if (isResourceReference16(r.hjSetId)) out.push_back({ResourceKind::hyphenationSets, r.hjSetId});
    // The ids of a rule that is switched off are skipped, whatever they hold. Flags of 0x0060
    // visit both rules.
    if (r.paragraphFlags & kParagraphFirstRule) addRule(out, r.firstRule);
    if (r.paragraphFlags & kParagraphSecondRule) addRule(out, r.secondRule);
    if (isResourceReference(r.header.nextStyleId)) out.push_back({ResourceKind::paragraphStyles, r.header.nextStyleId});
    if (isResourceReference(r.header.basedOnId)) out.push_back({ResourceKind::paragraphStyles, r.header.basedOnId});
    return out;
}

std::vector<ResourceReference> recordReferences(const ListDefinitionRecord& r) {
    std::vector<ResourceReference> out;
    for (const ListDefinitionEntry& e : r.entries) {
        // Entries after the end mark are not examined. With style ids 5, 0, -1 the second entry
        // can still add its format style, and the third stops the loop.
        if (e.styleId == kListEntriesEnd) break;
        // Any styleKind other than 1 is taken as a paragraph style.
        const ResourceKind styleKind =
            e.styleKind == kListEntryCharacterStyle ? ResourceKind::characterStyles : ResourceKind::paragraphStyles;
        if (isResourceReference(e.styleId)) out.push_back({styleKind, e.styleId});
        if (isResourceReference(e.formatStyleId)) out.push_back({ResourceKind::paragraphStyles, e.formatStyleId});
    }
    return out;
}

// Meant for a record just copied byte by byte, which still shares the source's handle. The new
// reference must be written back, or both records would own the same tabs.
void duplicateParagraphTabs(ParagraphStyleRecord& record) {
    Handle tabs = Handle::fromRef(record.tabs);
    if (tabs) HandleDuplicateInPlace(&tabs);
    record.tabs = tabs.ref();
}

void releaseParagraphTabs(ParagraphStyleRecord& record) {
    Handle tabs = Handle::fromRef(record.tabs);
    HandleDisposeClear(&tabs);
    // Cleared so that the record no longer names the disposed handle; tabCount keeps its value.
    record.tabs = 0;
}
