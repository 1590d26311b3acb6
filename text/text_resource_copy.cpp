/*
 * Rewrites the resource ids in text formats so that they hold good in another document. A format's
 * fields go through per-kind lookups that answer from a map and, when an entry is still unmapped,
 * find or add the resource in the target and note the result. The two style copiers and the
 * reference lookups call each other, and a style's map entry is filled before references to its
 * own kind are followed, which ends the recursion. The maps mix real ids with marker values, and
 * the target's lists can grow during a lookup, so list sizes and entry pointers have to be read
 * afresh afterwards.
 */
#include "text/text_resource_copy.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "colour/colour_table_queries.h"
#include "colour/colour_transfer.h"
#include "colour/colour_usage.h"
#include "fonts/font_changes.h"
#include "resources/append_state.h"
#include "resources/colour_table_access.h"
#include "resources/listener_registry.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "resources/style_descriptions.h"
#include "resources/unique_names.h"
#include "text/stories/format_records.h"
#include "toolbox/interface_requests.h"

namespace {

bool isFixedColour(int16_t id) {
    return std::find(std::begin(kFixedColourIds), std::end(kFixedColourIds), id) != std::end(kFixedColourIds);
}

// The number under which an 'FHDL' list names the font, 0 when it does not.
int16_t fontNumberInTable(Handle table, const std::string& name) {
    int16_t found = 0;
    forEachFontNameEntry(table, [&](int16_t number, const std::string& first, const std::string& second) {
        // The second name counts only for an entry whose first name is empty: an entry with first
        // name A and second name B is found under A, not under B.
        if (first == name || (first.empty() && second == name)) {
            found = number;
            return false;
        }
        return true;
    });
    return found;
}

bool sameKey(const StyleSheetHeader& a, const StyleSheetHeader& b) {
    return a.keyEquivalentChar == b.keyEquivalentChar && a.keyEquivalentModifiers == b.keyEquivalentModifiers;
}

// A copy arrives without its key when a target style already answers to it.
template <class Entry>
void dropTakenKey(const ResourceList& target, StyleSheetHeader& header) {
    // A style without a key has nothing to lose, so the scan of the target is skipped.
    if (header.keyEquivalentChar == 0 && header.keyEquivalentModifiers == 0) return;
    for (int32_t i = 0; i < target.count(); ++i) {
        if (sameKey(static_cast<const Entry*>(target.resourceAtIndex(i))->record.header, header)) {
            header.keyEquivalentChar = 0;
            header.keyEquivalentModifiers = 0;
            return;
        }
    }
}

bool caselessEqual(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The bytes are made unsigned because std::tolower is undefined for negative values other
        // than EOF, which accented letters would give where char is signed.
        const auto x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        // The end of the shorter string is caught here too, since its 0 differs from the other
        // string's next character. Neither pointer therefore runs past its terminator.
        if (std::tolower(x) != std::tolower(y)) return false;
        if (x == 0) return true;
    }
}

// A target namesake, or a list that takes no more styles, settles the map entry without a
// copy: true then. A full list takes no more styles: the first style stands in.
bool settledByTarget(ResourceList& target, const StyleSheetHeader& header, int32_t& entry) {
    const int32_t found = target.findResourceByName(recordName(header.name));
    // The limit matters only without a namesake. With 2000 styles in the target, a style whose
    // namesake has id 12 maps to 12, while one without a namesake maps to 1. A target that may not
    // be added to gives 1 even when it holds a namesake.
    const bool refuses = !target.mayAdd() || (found == target.end() && target.count() >= kStyleListLimit);
    if (!refuses && found == target.end()) return false;
    entry = refuses ? kStyleListRefused : target.resourceAtIndex(found)->id;
    return true;
}

// Adds the body as a new style with the source style's value object, reads the body back
// from it and sets the map entry to its id (before the references are followed, so that a
// style naming this one ends there). Null, with the entry kStyleListRefused, when the list
// gives no id.
template <class Entry>
Entry* addStyleCopy(ResourceList& target, Entry& sourceStyle, typename Entry::RecordType& body, int32_t& entry) {
    int32_t at = -1;
    // The position is checked as well as the result code, because the id is taken from the entry
    // found there.
    if (target.addRawRecord(&body, -1, &at) != kResourceDone || !target.resourceAtIndex(at)) {
        entry = kStyleListRefused;
        return nullptr;
    }
    auto* added = static_cast<Entry*>(target.resourceAtIndex(at));
    // The caller goes on editing body and stores it again later. Reading it back gives it what the
    // list set while adding, such as the target's own tab handle in place of the source's.
    body = added->record;
    ValueCopy(sourceStyle.registry(), added->registry(), 0);
    entry = added->id;
    return added;
}

}  // namespace

int16_t installedFont(const std::string& name) { return name.empty() ? 0 : fontNumberOfText(name); }

// The lookup by name comes first and its result is handed on to the transfer, which may replace
// it. Without a colour list in the target the lookup is skipped and the transfer starts from
// kColourUnmappable.
int16_t mapColour(ColourTable* sourceColours, ColourTable* targetColours, int16_t colourId, Handle targetUsage) {
    if (colourId < 0 || isFixedColour(colourId)) return colourId;
    int16_t answer = kColourUnmappable;
    uint32_t flags = kTransferLookFurther;
    // Both holders are needed: a null table would stand for the current document's.
    if (!sourceColours || !targetColours) return answer;
    if (colourListOf(targetColours)) {
        char name[256] = {};
        getColourInfo(sourceColours, colourId, 0, sizeof name, name);
        answer = colourIdOfName(targetColours, name, 0);
        // A same-named colour that the target does not use takes the source's definition.
        if (answer >= 0 && targetUsage && handleTableEntry(targetUsage, answer) == 0) flags |= kTransferOverwrite;
    }
    transferColour(sourceColours, colourId, targetColours, flags, nullptr, &answer);
    // Callers test for one failure value, so a negative id left by the lookup or the transfer is
    // turned into kColourUnmappable here.
    return answer < 0 ? kColourUnmappable : answer;
}

int32_t mapResourceToDocument(const ResourceList& sourceList, ResourceList& targetList, const int32_t& id,
                              int32_t& out) {
    // This is written before id is read, and id is a reference. The two arguments must be
    // different variables, or the call would see -1 and answer kMapNoneId.
    out = -1;
    if (id == -1) return kMapNoneId;
    const ResourceObject* resource = sourceList.resourceAtIndex(sourceList.resourceIndexOfId(id));
    if (!resource) return kMapNoSourceId;
    for (int32_t i = 0; i < targetList.count(); ++i) {
        const ResourceObject* candidate = targetList.resourceAtIndex(i);
        // Content is compared before names, and the first equal entry wins. Copying the same
        // resource in a later operation thus finds the earlier copy, as long as its renaming does
        // not count as a difference for recordEquals.
        if (resource->recordEquals(*candidate)) {
            out = candidate->id;
            return kMapDone;
        }
    }
    // Same content was not found: a namesake of other content keeps its name, the copy
    // is numbered, so that no two entries of the list share a name.
    std::unique_ptr<ResourceObject> copy(resource->copy());
    if (!copy) return kMapRefused;
    if (!isNameFree(targetList, copy->name())) setEntryName(*copy, makeUniqueName(targetList, copy->name()));
    int32_t at = -1;
    if (targetList.addResource(*copy, -1, &at) != kResourceDone) return kMapRefused;
    const ResourceObject* added = targetList.resourceAtIndex(at);
    if (!added) return kMapRefused;
    out = added->id;
    return kMapDone;
}

bool mapFontNumber(Handle sourceList1, Handle sourceList2, Handle targetList1, Handle targetList2, int16_t& font) {
    std::string name;
    // The second source list is asked only when the first has no name for the number. The target's
    // lists follow in the same order, and the installed fonts come last.
    if (!fontNameFromTable(sourceList1, font, name) && !fontNameFromTable(sourceList2, font, name)) return false;
    int16_t mapped = fontNumberInTable(targetList1, name);
    if (!mapped) mapped = fontNumberInTable(targetList2, name);
    if (!mapped) mapped = installedFont(name);
    // 0 means that no font was found, and an equal number means that there is nothing to change.
    // font is written only after this test, so a false answer leaves it as it came in.
    if (!mapped || mapped == font) return false;
    font = mapped;
    return true;
}

const HjSetRecord* hjSettingsByNameOrIndex(Handle hjHandle, char (&name)[kResourceNameField], int32_t& index,
                                           int32_t mode) {
    if (!hjHandle) return nullptr;
    // The division rounds down, so a partial record at the end of the block is not counted: a
    // block of 250 bytes holds two records of 112.
    const int64_t count = HandleSize(hjHandle) / static_cast<int64_t>(sizeof(HjSetRecord));
    auto* sets = reinterpret_cast<const HjSetRecord*>(*hjHandle);
    if (mode == 1) {
        char wanted[kResourceNameField] = {};
        // Copying into a zeroed buffer ends the name even when the caller's field has no
        // terminator. This holds as long as kResourceNameMaximum stays below kResourceNameField.
        std::memcpy(wanted, name, kResourceNameMaximum);
        for (int64_t i = 0; i < count; ++i) {
            const std::string own = recordName(sets[i].name);
            if (caselessEqual(own.c_str(), wanted)) {
                index = static_cast<int32_t>(i);
                return &sets[i];
            }
        }
        return nullptr;
    }
    // The caller's name is changed only after the index has passed this test, so it survives a
    // failed lookup.
    if (index < 0 || index >= count) return nullptr;
    std::memset(name, 0, sizeof name);
    setRecordName(name, recordName(sets[index].name));
    return &sets[index];
}

const HjSetRecord* hjSettingsByNameOrIndex(const HyphenationSetList& list, char (&name)[kResourceNameField],
                                           int32_t& index, int32_t mode, HjSetRecord& out) {
    // The list's records are laid end to end in a temporary handle so that the handle version can
    // do the search. Record i of the block is entry i of the list, so the index it stores is valid
    // for the list as well.
    const Handle records = HandleNewClear(static_cast<int64_t>(list.count()) * sizeof(HjSetRecord));
    if (!records) return nullptr;
    for (int32_t i = 0; i < list.count(); ++i)
        std::memcpy(*records + static_cast<int64_t>(i) * sizeof(HjSetRecord), list.resourceAtIndex(i)->recordData(),
                    sizeof(HjSetRecord));
    const HjSetRecord* found = hjSettingsByNameOrIndex(records, name, index, mode);
    // The result points into the temporary block, so the set has to be copied out before the
    // handle is disposed of.
    if (found) out = *found;
    HandleDispose(records);
    return found ? &out : nullptr;
}

TextResourceCopy::TextResourceCopy(const TextCopyDocument& source, const TextCopyDocument& target, Handle targetUsage)
    : source_(source), target_(target), targetUsage_(targetUsage) {
    // Colour ids index the map directly, hence the extra element: a highest id of 12 gives 13
    // entries. The maximum with 0 keeps a negative answer from becoming a huge size.
    if (source.colours) colourMap.assign(static_cast<size_t>(std::max<int16_t>(highestColourId(source.colours), 0)) + 1,
                                         kColourNotMapped);
    // Without source tables the remaining maps stay empty, and the lookups for those kinds return
    // before they reach a map.
    if (!source.tables) return;
    characterStyleMap.assign(static_cast<size_t>(source.tables->characterStyles.count()), kStyleNotMapped);
    paragraphStyleMap.assign(static_cast<size_t>(source.tables->paragraphStyles.count()), kStyleNotMapped);
    hjMap.assign(static_cast<size_t>(source.tables->hyphenationSets.count()), kSetNotMapped);
    dashMap.assign(static_cast<size_t>(source.tables->dashes.count()), kSetNotMapped);
}

int16_t TextResourceCopy::colourFor(int16_t colourId) {
    if (colourId < 0) return colourId;
    // Ids above the highest one seen at construction make the map grow. The reference below must
    // be taken after this, because growing can move the elements.
    if (static_cast<size_t>(colourId) >= colourMap.size()) colourMap.resize(static_cast<size_t>(colourId) + 1, kColourNotMapped);
    int16_t& entry = colourMap[static_cast<size_t>(colourId)];
    // Colour 1 has the same number as the unmapped marker, so it is excluded and its entry of 1
    // serves as its answer. A colour that cannot be mapped is stored as 2000, which keeps it from
    // being tried again.
    if (colourId != kColourNotMapped && entry == kColourNotMapped)
        entry = mapColour(source_.colours, target_.colours, colourId, targetUsage_);
    return entry;
}

// Gives the form that goes into a record field: the marker 2000 must not be stored as a colour id,
// so it becomes colour 1.
int16_t TextResourceCopy::mappedColourField(int16_t colourId) {
    const int16_t mapped = colourFor(colourId);
    return mapped == kColourUnmappable ? kColourNotMapped : mapped;
}

int32_t TextResourceCopy::setFor(ResourceList& sourceList, ResourceList& targetList, std::vector<int32_t>& map,
                                 int32_t id) {
    const int32_t position = sourceList.resourceIndexOfId(id);
    // An id the source does not hold names nothing that could come along: the default.
    if (position < 0 || static_cast<size_t>(position) >= map.size()) return 0;
    int32_t& entry = map[static_cast<size_t>(position)];
    if (entry == kSetNotMapped) {
        int32_t out = -1;
        // A refusal is stored as 0, which differs from the unmapped marker -1, so a refused set is
        // not offered to the target again.
        entry = mapResourceToDocument(sourceList, targetList, id, out) == kMapDone ? out : kSetRefused;
    }
    return entry;
}

int16_t TextResourceCopy::hjSetFor(int16_t hjId) {
    if (!isResourceReference16(hjId) || !source_.tables || !target_.tables) return hjId;
    const int32_t entry = setFor(source_.tables->hyphenationSets, target_.tables->hyphenationSets, hjMap, hjId);
    // The list is counted after the lookup. If it held 1999 sets and this copy made it 2000, the
    // answer is 0, and so are later answers while the list stays that long, even for sets mapped
    // before.
    return target_.tables->hyphenationSets.count() >= kStyleListLimit ? 0 : static_cast<int16_t>(entry & 0xFFFF);
}

int16_t TextResourceCopy::dashFor(int16_t dashId) {
    if (!isResourceReference16(dashId) || !source_.tables || !target_.tables) return dashId;
    const int32_t entry = setFor(source_.tables->dashes, target_.tables->dashes, dashMap, dashId);
    return target_.tables->dashes.count() >= kStyleListLimit ? 0 : static_cast<int16_t>(entry & 0xFFFF);
}

int16_t TextResourceCopy::fontFor(int16_t font) {
    if (font < 0 && !fontExists(font))
        mapFontNumber(source_.fontList1, source_.fontList2, target_.fontList1, target_.fontList2, font);
    return font;
}

int32_t TextResourceCopy::styleFor(ResourceList& sourceList, std::vector<int32_t>& map, int32_t id, bool paragraphs) {
    const int32_t position = sourceList.resourceIndexOfId(id);
    if (position < 0 || static_cast<size_t>(position) >= map.size()) return id;
    // The copier writes the answer into the map, so it is read from there afterwards. If the
    // copier returns without filling the entry, the answer is kStyleNotMapped, which is 0.
    if (map[static_cast<size_t>(position)] == kStyleNotMapped) {
        if (paragraphs)
            copyParagraphStyle(position);
        else
            copyCharacterStyle(position);
    }
    return map[static_cast<size_t>(position)];
}

int32_t TextResourceCopy::styleReference(ResourceList& sourceList, ResourceList& targetList,
                                         std::vector<int32_t>& map, int32_t id, int32_t fullAnswer, bool paragraphs) {
    // A reference to an id that the source does not hold stays as it is.
    if (!sourceList.containsId(id)) return id;
    const int32_t mapped = styleFor(sourceList, map, id, paragraphs);
    // Following the reference may itself have filled the list, so the count is taken afterwards.
    // At 2000 styles a based-on reference becomes 0 and a next-style reference becomes the new
    // style's own id, whatever the map says.
    return targetList.count() >= kStyleListLimit ? fullAnswer : mapped;
}

int32_t TextResourceCopy::characterStyleFor(int32_t styleId) {
    if (!isResourceReference(styleId) || !source_.tables || !target_.tables) return styleId;
    return styleFor(source_.tables->characterStyles, characterStyleMap, styleId, false);
}

int32_t TextResourceCopy::paragraphStyleFor(int32_t styleId) {
    if (!isResourceReference(styleId) || !source_.tables || !target_.tables) return styleId;
    return styleFor(source_.tables->paragraphStyles, paragraphStyleMap, styleId, true);
}

// Works in two passes: the style is first added with the source's references, then those are
// mapped and the record is stored again. Say A is based on B and B's next style is A. A is added
// as 40 and noted, B is copied as 41, and B's reference to A finds 40 in the map instead of
// starting another copy.
void TextResourceCopy::copyCharacterStyle(int32_t index) {
    if (!source_.tables || !target_.tables || index < 0 || static_cast<size_t>(index) >= characterStyleMap.size())
        return;
    CharacterStyleList& sourceList = source_.tables->characterStyles;
    CharacterStyleList& targetList = target_.tables->characterStyles;
    auto* style = static_cast<CharacterStyleResource*>(sourceList.resourceAtIndex(index));
    if (!style) return;
    // This reference stays valid through the nested copies, because they assign to elements of the
    // map and do not resize it.
    int32_t& entry = characterStyleMap[static_cast<size_t>(index)];
    CharacterStyleRecord body = style->record;
    if (settledByTarget(targetList, body.header, entry)) return;
    // Has to run before the style is added, or the scan would meet the new style itself and take
    // away its key.
    dropTakenKey<CharacterStyleResource>(targetList, body.header);
    CharacterStyleResource* added = addStyleCopy(targetList, *style, body, entry);
    if (!added) return;
    const int32_t newId = added->id;

    body.header.basedOnId = styleReference(sourceList, targetList, characterStyleMap, body.header.basedOnId, 0, false);
    body.header.nextStyleId =
        styleReference(sourceList, targetList, characterStyleMap, body.header.nextStyleId, newId, false);
    body.character.fontNumber = fontFor(body.character.fontNumber);
    body.character.colourId = mappedColourField(body.character.colourId);
    // The marker for a style that follows itself is no id of the source list, so styleReference
    // passes it through. It is replaced here by the copy's real id.
    if (body.header.nextStyleId == kSelfStyleId) body.header.nextStyleId = newId;

    // The references may have added styles: the new one is found again by its id.
    if (ResourceObject* again = targetList.resourceAtIndex(targetList.resourceIndexOfId(newId)))
        targetList.storeCharacterStyle(*again, body, 1);
    RequestUiUpdate(kUiRefreshStyles);
}

void TextResourceCopy::copyParagraphStyle(int32_t index) {
    if (!source_.tables || !target_.tables || index < 0 || static_cast<size_t>(index) >= paragraphStyleMap.size())
        return;
    ParagraphStyleList& sourceList = source_.tables->paragraphStyles;
    ParagraphStyleList& targetList = target_.tables->paragraphStyles;
    auto* style = static_cast<ParagraphStyleResource*>(sourceList.resourceAtIndex(index));
    if (!style) return;
    int32_t& entry = paragraphStyleMap[static_cast<size_t>(index)];
    // A plain copy of the record: the tab handle stays the source's until the list adds
    // the record, which takes a copy of the stops.
    ParagraphStyleRecord body = style->record;
    if (settledByTarget(targetList, body.header, entry)) return;

    dropTakenKey<ParagraphStyleResource>(targetList, body.header);
    // Character styles, colours, H&J sets and dashes are mapped before the style is added. That is
    // possible because none of these lookups leads back to a paragraph style, so no cycle can pass
    // through them.
    if (source_.tables->characterStyles.containsId(body.characterStyleId)) {
        body.characterStyleId = styleFor(source_.tables->characterStyles, characterStyleMap, body.characterStyleId, false);
    } else {
        body.characterStyleId = kOwnCharacterAttributes;
        body.character.colourId = mappedColourField(body.character.colourId);
    }
    body.firstRule.colourId = mappedColourField(body.firstRule.colourId);
    body.secondRule.colourId = mappedColourField(body.secondRule.colourId);
    body.hjSetId = hjSetFor(body.hjSetId);
    body.firstRule.dashId = dashFor(body.firstRule.dashId);
    body.secondRule.dashId = dashFor(body.secondRule.dashId);

    ParagraphStyleResource* added = addStyleCopy(targetList, *style, body, entry);
    if (!added) return;
    const int32_t newId = added->id;

    // Only references to other paragraph styles wait until the style has been added and its map
    // entry set, since these can lead back to it.
    body.header.basedOnId = styleReference(sourceList, targetList, paragraphStyleMap, body.header.basedOnId, 0, true);
    body.header.nextStyleId =
        styleReference(sourceList, targetList, paragraphStyleMap, body.header.nextStyleId, newId, true);

    if (ResourceObject* again = targetList.resourceAtIndex(targetList.resourceIndexOfId(newId)))
        targetList.storeParagraphStyle(*again, body, 1);
    RequestUiUpdate(kUiRefreshStyles);
}

void TextResourceCopy::mapCharacterFormat(CharacterFormatRecord& format) {
    format.attributes.colourId = mappedColourField(format.attributes.colourId);
    format.styleId = characterStyleFor(format.styleId);
    format.attributes.fontNumber = fontFor(format.attributes.fontNumber);
}

void TextResourceCopy::mapParagraphFormat(ParagraphFormatRecord& format) {
    ParagraphAttributes& a = format.attributes;
    a.firstRuleColour = mappedColourField(a.firstRuleColour);
    a.secondRuleColour = mappedColourField(a.secondRuleColour);
    a.hjSetId = hjSetFor(a.hjSetId);
    // Dash positions from the limit on are left as they are.
    auto dash = [&](int16_t id) {
        const int32_t position = source_.tables ? source_.tables->dashes.resourceIndexOfId(id) : -1;
        // An id that the source list lacks is also left alone here, whereas dashFor would answer 0
        // for it.
        return position >= 0 && position < kDashMapLimit ? dashFor(id) : id;
    };
    a.firstRuleDashId = dash(a.firstRuleDashId);
    a.secondRuleDashId = dash(a.secondRuleDashId);
    format.styleId = paragraphStyleFor(format.styleId);
}
