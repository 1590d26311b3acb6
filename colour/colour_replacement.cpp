/*
 * Replaces colour ids by other ids in styles, text formats and page items, and marks which colours
 * styles and formats use. A replacement starts as pairs of old and new ids, which
 * replaceColoursInStyles turns into a table indexed by old id; modules see that table first, then
 * the style lists, the layouts' items and the text format records are passed through it.
 * replaceColour checks a single pair against the current colour table and picks the document's
 * style lists, or the default lists when no document is open. The marking functions walk the same
 * style lists without changing them.
 */
#include "colour/colour_replacement.h"

#include <memory>

#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/item_colour_targets.h"
#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/startup_stage.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "resources/default_lists.h"
#include "resources/resource_list.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "text/stories/format_records.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

// Empty until setColourReplacementChooser fills it, and replaceColourByChoice answers -1 as long
// as it is.
ColourReplacementChooser replacementChooser;

// A colour id through the map: its entry when it has one other than -1. The fields of
// packed records are passed by value and stored by the caller's setter.
struct ColourMap {
    // Indexed by old id and borrowed from the caller, so the array must outlive the map.
    const int16_t* entries;
    int32_t count;
    bool apply(int16_t& id) const {
        // The range tests come first because they guard the index. It is a single lookup without
        // chaining: with 3 to 4 and 4 to 5 in the table, an id of 3 becomes 4, not 5, and two
        // colours can be swapped in one pass. An entry equal to the id counts as no change, which
        // spares the callers a needless store.
        if (id < 0 || id >= count || entries[id] == kColourKeepsId || entries[id] == id) return false;
        id = entries[id];
        return true;
    }
    template <class Set>
    bool apply(int16_t id, Set set) const {
        if (!apply(id)) return false;
        set(id);
        return true;
    }
};


void replaceInParagraphStyles(ResourceList* list, const ColourMap& map) {
    // The cast also yields null for a null list, so a missing list or one of another type is
    // passed over.
    auto* paragraphs = dynamic_cast<ParagraphStyleList*>(list);
    if (!paragraphs) return;
    for (int32_t i = 0; i < paragraphs->count(); ++i) {
        ResourceObject* entry = paragraphs->resourceAtIndex(i);
        ParagraphStyleRecord record = *static_cast<const ParagraphStyleRecord*>(entry->recordData());
        bool changed = map.apply(record.firstRule.colourId, [&](int16_t id) { record.firstRule.colourId = id; });
        // The |= form still runs the lookup when an earlier field has changed; a short-circuiting
        // || would leave the later colours unmapped.
        changed |= map.apply(record.secondRule.colourId, [&](int16_t id) { record.secondRule.colourId = id; });
        changed |= map.apply(record.character.colourId, [&](int16_t id) { record.character.colourId = id; });
        // The edits were made on a copy, so the style is stored once, and only if at least one of
        // its three colours changed.
        if (changed) paragraphs->storeParagraphStyle(*entry, record, 1);
    }
}

void replaceInCharacterStyles(ResourceList* list, const ColourMap& map) {
    auto* characters = dynamic_cast<CharacterStyleList*>(list);
    if (!characters) return;
    for (int32_t i = 0; i < characters->count(); ++i) {
        ResourceObject* entry = characters->resourceAtIndex(i);
        CharacterStyleRecord record = *static_cast<const CharacterStyleRecord*>(entry->recordData());
        // storeCharacterStyle gives a style based on none (-1) its own id there.
        if (map.apply(record.character.colourId, [&](int16_t id) { record.character.colourId = id; }))
            characters->storeCharacterStyle(*entry, record, 1);
    }
}

// The format records in use (a use count of 0 is a free slot).
void replaceInFormats(FormatRecords& formats, const ColourMap& map) {
    if (Handle h = formats.characterRecords()) {
        auto* records = reinterpret_cast<CharacterFormatRecord*>(*h);
        // The count is capped by what the handle's block can hold, so the loop stays inside the
        // block even if the stored count is larger.
        const int32_t n = std::min<int32_t>(formats.characterRecordCount(),
                                            HandleSize(h) / int32_t(sizeof(CharacterFormatRecord)));
        for (int32_t i = 0; i < n; ++i)
            if (records[i].useCount != 0)
                map.apply(records[i].attributes.colourId, [&](int16_t id) { records[i].attributes.colourId = id; });
    }
    if (Handle h = formats.paragraphRecords()) {
        auto* records = reinterpret_cast<ParagraphFormatRecord*>(*h);
        const int32_t n = std::min<int32_t>(formats.paragraphRecordCount(),
                                            HandleSize(h) / int32_t(sizeof(ParagraphFormatRecord)));
        for (int32_t i = 0; i < n; ++i) {
            if (records[i].useCount == 0) continue;
            // Formats are edited in place, unlike styles, which go through their list's store
            // function.
            ParagraphAttributes& a = records[i].attributes;
            map.apply(a.firstRuleColour, [&](int16_t id) { a.firstRuleColour = id; });
            map.apply(a.secondRuleColour, [&](int16_t id) { a.secondRuleColour = id; });
        }
    }
}

// The items of every spread (master spreads first) of the layout.
void replaceInLayout(DocumentRecord& layout, const ColourMap& map) {
    if (!layout.spreads) return;
    // The handle is an array of item pointers, so its size gives the number of spreads; null slots
    // are skipped below.
    const int32_t n = HandleSize(layout.spreads) / int32_t(sizeof(ItemObject*));
    for (int32_t i = 0; i < n; ++i) {
        auto* spread = static_cast<SpreadRecord*>(HandleAs<ItemObject*>(layout.spreads)[i]);
        if (!spread) continue;
        // Only top-level items are chained here; replaceColoursInItem descends into their members
        // itself.
        for (ItemObject* item = spread->firstItem; item; item = item->next)
            replaceColoursInItem(item, map.entries, map.count);
    }
    // Sent once per layout after its items are done, whether or not one of them changed.
    broadcastDocumentRefresh(layout);
}

// Gives the layouts whose items must be visited: those of the project, or just the current
// document when it has no project or the project lists no layouts. Indexes without a document
// record are dropped.
std::vector<DocumentRecord*> projectLayouts(DocumentRecord* current) {
    std::vector<DocumentRecord*> out;
    ProjectObject* project = current->project;
    if (!project || project->projectLayoutCount() == 0) {
        out.push_back(current);
        return out;
    }
    for (DocumentIndex index : project->layouts)
        if (DocumentRecord* r = documentTable().documentAtIndex(index)) out.push_back(r);
    return out;
}

void markParagraphStyles(ColourUsageTable usage, ResourceList* list) {
    if (!list) return;
    for (int32_t i = 0; i < list->count(); ++i) {
        const auto* r = static_cast<const ParagraphStyleRecord*>(list->resourceAtIndex(i)->recordData());
        if (!r) continue;
        for (int16_t id : {r->firstRule.colourId, r->secondRule.colourId, r->character.colourId})
            markColourUsage(usage, id, kUsedByStyleSheet);
    }
}

void markCharacterStyles(ColourUsageTable usage, ResourceList* list) {
    if (!list) return;
    for (int32_t i = 0; i < list->count(); ++i) {
        const auto* r = static_cast<const CharacterStyleRecord*>(list->resourceAtIndex(i)->recordData());
        if (r) markColourUsage(usage, r->character.colourId, kUsedByStyleSheet);
    }
}

}  // namespace

// Loads working copies of both default lists; changes made to them last only if store is called.
DefaultStyleLists::DefaultStyleLists() {
    loadDefaultParagraphStyles(paragraphs, false, false);
    loadResourceList(characters, kResourceCharacterStyles, 1);
}

void DefaultStyleLists::store() {
    storeListAsDefault(paragraphs, kResourceParagraphStyles);
    storeListAsDefault(characters, kResourceCharacterStyles);
}

bool replaceColoursInItem(ItemObject* item, const int16_t* entries, int32_t count) {
    bool changed = false;
    for (ItemObject* m : item->members) changed |= replaceColoursInItem(m, entries, count);
    // The item's own replacement stands left of || so that it runs even when a member has already
    // changed.
    return replaceColoursOfItem(item, entries, count) || changed;
}

bool replaceColoursOfItem(ItemObject* item, const int16_t* entries, int32_t count) {
    const ColourMap map{entries, count};
    bool changed = false;
    // Spreads and groups get no colour of their own replaced; the members of a group are reached
    // by the recursion in replaceColoursInItem.
    if (item->kind == kItemSpread || item->kind == kItemGroup) return changed;
    int16_t background = item->backgroundColour;
    if (map.apply(background)) {
        item->setItemField3(&background, nullptr);
        changed = true;
    }
    // Works on a copy of the geometry, which is handed back through the setter only when a frame
    // colour changed.
    ItemGeometry g = item->geometry;
    FrameColourSet first = frameColourSet(g, false), second = frameColourSet(g, true);
    // Both frames are mapped, whatever the first answers.
    const bool firstChanged = map.apply(first.colour);
    const bool secondChanged = map.apply(second.colour);
    // Both sets are written back even if one changed; the other simply gets its old values again.
    if (firstChanged || secondChanged) {
        setFrameColourSet(g, false, first);
        setFrameColourSet(g, true, second);
        item->setItemGeometry(&g, nullptr);
        changed = true;
    }
    ItemBlendData blend;
    // An item without blend data fails the first test, so blend is not read unless it was filled.
    if (itemBlendData(item, &blend) && map.apply(blend.colour, [&](int16_t id) { blend.colour = id; })) {
        setItemField13WithFlag(item, blend, 1);
        changed = true;
    }
    if (item->kind == kItemPictureBox) {
        PictureColourAccess& access = pictureColourAccess();
        // Runs twice for a picture box, for the picture's colour and then for its background, and
        // writes just the colour attribute.
        for (bool background : {false, true}) {
            PictureColourValues v;
            if (access.read(item, background, &v) && map.apply(v.colour)) {
                access.write(item, background, kColourAttribute, v.colour);
                changed = true;
            }
        }
    }
    return changed;
}

// Returns 1 when the replacement ran, even if no field matched, and 0 when there are no pairs,
// highestId is negative, newIds is too short or memory runs out. A null newIds sends the old ids
// to black. Both id handles are only read and stay the caller's.
int32_t replaceColoursInStyles(ResourceList* paragraphStyles, ResourceList* characterStyles, Handle oldIds,
                               Handle newIds, int16_t highestId, int32_t items) {
    DocumentRecord* document = currentDocument();
    // Items and text formats need a finished startup and an open document; the style lists are
    // processed regardless of this flag.
    const bool withItems = items && startupStage == kStartupFinished && document;
    const int32_t n = oldIds ? HandleSize(oldIds) / 2 : 0;
    if (n <= 0 || highestId < 0) return 0;
    // New ids that do not pair with every old one would replace colours by guesses.
    if (newIds && HandleSize(newIds) < n * 2) return 0;
    // One 16-bit entry for each id from 0 to highestId: a highest id of 10 gives 11 entries, 22
    // bytes.
    Handle mapHandle = HandleNew((int32_t(highestId) + 1) * 2);
    if (!mapHandle) return 0;
    const int32_t count = int32_t(highestId) + 1;
    {
        auto* entries = HandleAs<int16_t>(mapHandle);
        std::fill(entries, entries + count, kColourKeepsId);
        const int16_t* olds = HandleAs<int16_t>(oldIds);
        // The pairs are walked from last to first, so the first pair wins for a repeated old id:
        // olds 5, 5 with news 7, 9 first writes 9 and then 7, and colour 5 becomes 7.
        const int16_t* news = newIds ? HandleAs<int16_t>(newIds) : nullptr;
        // An old id beyond the table's highest names no colour and has no entry.
        for (int32_t i = n - 1; i >= 0; --i)
            if (olds[i] >= 0 && olds[i] < count) entries[olds[i]] = news ? news[i] : kBlackColourId;
    }
    const ColourMap map{HandleAs<int16_t>(mapHandle), count};

    ColourUseBlock block;
    block.operation = kColourUseReplace;
    block.count = count;
    // Modules get the whole table by reference, before the styles and items below change. The
    // reference is valid only during the call and is released right after it.
    block.data = ObjectRefOf(map.entries);
    callHookHandlers(kHookAllModules, kHookColourUse, &block, 0, nullptr);
    ObjectRefRelease(map.entries);

    replaceInParagraphStyles(paragraphStyles, map);
    replaceInCharacterStyles(characterStyles, map);
    if (withItems) {
        for (DocumentRecord* layout : projectLayouts(document)) replaceInLayout(*layout, map);
        // The format records are taken once, from the current document, and not again for each
        // layout; a document without a model has none to change.
        if (TextAttributeTables* tables = document->model ? documentTextAttributeTables(*document) : nullptr)
            replaceInFormats(tables->formatRecords(), map);
    }
    HandleDispose(mapHandle);
    return 1;
}

// Returns 0 on success, otherwise the failure code passed to call.fail. Equal ids pass the checks
// and leave the colours as they were, because the map treats an entry equal to its id as no
// change.
int32_t replaceColour(int16_t oldId, int16_t newId) {
    ApiCall call;
    colourErrorWord() = 0;
    ColourTable* table = currentColourTable();
    if (!table) return call.fail(kReplaceNoTable);
    // The 0x8000 bit is the sign of a 16-bit id, so negative ids are refused before the table is
    // asked.
    if ((oldId & 0x8000) || !colourIdExists(table, oldId)) return call.fail(kReplaceBadOldId);
    if ((newId & 0x8000) || !colourIdExists(table, newId)) return call.fail(kReplaceBadNewId);
    Handle olds = HandleNew(2), news = HandleNew(2);
    if (!olds || !news) {
        // Either allocation may have failed alone, so whichever handle exists is given back.
        if (olds) HandleDispose(olds);
        if (news) HandleDispose(news);
        return call.fail(kReplaceNoMemory);
    }
    *HandleAs<int16_t>(olds) = oldId;
    *HandleAs<int16_t>(news) = newId;
    DocumentRecord* document = currentDocument();
    std::unique_ptr<DefaultStyleLists> defaults;
    ResourceList* paragraphs = nullptr;
    ResourceList* characters = nullptr;
    if (document) {
        paragraphs = documentParagraphStyleList(*document);
        characters = documentCharacterStyleList(*document);
    } else {
        // With no document open the replacement applies to the default style lists, which must be
        // stored afterwards or the change is lost with this object.
        defaults = std::make_unique<DefaultStyleLists>();
        paragraphs = &defaults->paragraphs;
        characters = &defaults->characters;
    }
    // The table's highest id sets the size of the map, and both ids were found in this table, so
    // the old one has an entry.
    const int32_t done = replaceColoursInStyles(paragraphs, characters, olds, news, highestColourId(table), 1);
    HandleDispose(olds);
    HandleDispose(news);
    if (defaults) defaults->store();
    if (!done) return call.fail(kReplaceStylesFailed);
    return 0;
}

void markColoursOfRecordLists(ColourUsageTable usage, ResourceList* paragraphStyles, ResourceList* characterStyles) {
    markParagraphStyles(usage, paragraphStyles);
    markCharacterStyles(usage, characterStyles);
}

// Without a document the default lists are marked from a temporary copy that is not stored. With
// one, the colours of its text formats are marked as well, provided it has a model. The result is
// 0 either way.
int32_t markStyleColours(ColourUsageTable usage, DocumentRecord* document) {
    if (!document) {
        DefaultStyleLists defaults;
        markColoursOfRecordLists(usage, &defaults.paragraphs, &defaults.characters);
        return 0;
    }
    markColoursOfRecordLists(usage, documentParagraphStyleList(*document), documentCharacterStyleList(*document));
    if (TextAttributeTables* tables = document->model ? documentTextAttributeTables(*document) : nullptr) {
        FormatRecords& formats = tables->formatRecords();
        markColoursOfTextFormats(formats.characterRecords(), formats.paragraphRecords(), usage);
    }
    return 0;
}

void setColourReplacementChooser(ColourReplacementChooser chooser) { replacementChooser = std::move(chooser); }

// Returns -1 when no chooser is set or the chooser answers with a negative id; otherwise the
// result is that of replaceColour, which also checks that both ids exist.
int32_t replaceColourByChoice(int16_t oldId) {
    if (!replacementChooser) return -1;
    const int16_t newId = replacementChooser(oldId);
    if (newId < 0) return -1;
    return replaceColour(oldId, newId);
}
