/*
 * Carries one colour, or all colours of a table, into a destination table. transferColour settles
 * on a destination id in stages: a given or mapped id, an equal fixed-id colour, a match by name
 * or appearance, a library equivalent, and at last a new colour. Its result code then decides
 * whether copyDefinition rewrites that colour. For a multi-ink colour copyDefinition calls
 * transferColour again for each ink, so an ink has its destination id before the component naming
 * it is added. The optional id map, a handle of two-byte ids indexed by source id, carries earlier
 * answers from call to call.
 */
#include "colour/colour_transfer.h"

#include <cstring>
#include <vector>

#include "colour/colour_lookup.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_query.h"
#include "colour/colour_spec_records.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/ink_colours.h"
#include "colour/multi_ink_colours.h"
#include "colour/output_colours.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"

namespace {

// Colour properties and marks read here.
enum : uint32_t {
    kPropertySpot = 1,
    kPropertyProcess = 2,
    kPropertyFixedId = 3,
    kPropertyMatchAppearance = 4,
    kPropertySeparate = 6,
    kPropertyFixedIdExtra = 104,
    kPropertyKept = 105,
    kPropertyLibraryInk = 107,
    kPropertyToRemove = 108,
};
// Bits 19 and 20 of a colour object's flags word; transferAllColours moves them from the object
// into the transfer flags.
constexpr uint32_t kTransferMarks = 0x180000;

// Tests bit 15, so any negative id counts as no colour, including the -4 that ends a table walk.
bool noId(int16_t id) { return (id & 0x8000) != 0; }

bool has(ColourTable* table, int16_t id, uint32_t property) { return colourHasProperty(table, id, property) != 0; }

const ColourObject* objectOf(ColourTable* table, int16_t id) { return colourObjectOf(table, id); }

bool isMultiInk(ColourTable* table, int16_t id) {
    const ColourObject* o = objectOf(table, id);
    return o && o->colourDefinitionType() == ColourDefinitionType::multiInk;
}

// Model 0 stands for no value: usable refuses it, and copyDefinition writes no alternate for it.
struct Value {
    uint32_t model = 0;
    char text[kColourValueTextBytes] = {};
};
Value valueOf(ColourTable* table, int16_t id, int32_t which) {
    Value v;
    getColourValue(table, id, which, &v.model, v.text);
    return v;
}

// The order matters: callColourModel7 is reached only for a non-zero, registered model other than
// "PnHx".
bool usable(const Value& v) {
    return v.model && v.model != fourCC("PnHx") && isColourModelRegistered(v.model) && callColourModel7(v.model, v.text);
}

// The out parameter is set even when there is no map or the map cannot grow. Source id 5 needs a
// handle of 12 bytes and lands in bytes 10 and 11. The handle is dereferenced only after resizing,
// because growing it may move its block.
void writeResult(ColourIdMap map, int16_t sourceId, int16_t* out, int16_t destination) {
    if (out) *out = destination;
    if (!map || noId(sourceId)) return;
    const int32_t needed = (int32_t(sourceId) + 1) * 2;
    if (HandleSize(map) < needed && HandleSetSizeChecked(map, needed) != 0) return;
    std::memcpy(*map + sourceId * 2, &destination, 2);
}

// An id beyond the end of the map answers kNoColour: with 12 bytes, id 5 can be read, but id 6
// would need 14.
int16_t mapEntry(ColourIdMap map, int16_t sourceId) {
    if (!map || noId(sourceId) || HandleSize(map) < (int32_t(sourceId) + 1) * 2) return kNoColour;
    int16_t id;
    std::memcpy(&id, *map + sourceId * 2, 2);
    return id;
}

// The first destination colour that shows like the source and has its name.
int16_t matchByAppearance(ColourTable* source, int16_t id, ColourTable* destination, const char* name) {
    // The match is exact: a difference of one unit in any of the three components rules a colour
    // out. The name is fetched only for colours that pass this test.
    uint16_t look[3] = {};
    if (!displayColourOf(source, id, 0x10000, look)) return kNoColour;
    for (int16_t d = firstColourId(destination, 2); !noId(d); d = nextColourId(destination, 2, d)) {
        uint16_t other[3] = {};
        char otherName[256] = {};
        if (!displayColourOf(destination, d, 0x10000, other) || std::memcmp(look, other, sizeof look) != 0) continue;
        getColourInfo(destination, d, 0, sizeof otherName, otherName);
        if (std::strcmp(name, otherName) == 0) return d;
    }
    return kNoColour;
}

void removeInkUses(ColourTable* table, int16_t ink) {
    // The bound ends the loop even if a removal reports success and the same component is found
    // again. A table of 10 colours allows 704 rounds; normally the loop stops when no component
    // uses the ink.
    const int32_t bound = countColours(table, 0x10) * 64 + 64;
    for (int32_t i = 0; i < bound; ++i) {
        const int32_t c = firstComponentUsingInk(table, ink);
        if (c == 0 || removeComponent(table, c) != 0) break;
    }
}

// A colour of the destination made under the source's id, as the source shows.
int16_t makeWithSameId(ColourTable* source, int16_t id, ColourTable* destination) {
    uint16_t rgb[3] = {};
    displayColourOf(source, id, 0x10000, rgb);
    OrdinaryColour made;
    char value[kColourValueTextBytes] = {};
    callColourModel301(kRgbModel, rgb, value);
    int32_t which = kColourValueFirst;
    uint32_t model = kRgbModel;
    made.setValue(&which, &model, value);
    // The wanted id goes in and the id really given comes back, so the two are compared; a colour
    // under another id does not count as success.
    int16_t newId = id;
    if (colourListOf(destination)->addColourDefinition(made, &newId) != kResourceDone || newId != id) return kNoColour;
    setColourProperty(destination, id, kPropertyFixedId, 1);
    if (has(source, id, kPropertyFixedIdExtra)) setColourProperty(destination, id, kPropertyFixedIdExtra, 1);
    return id;
}

void copyDefinition(ColourTable* source, int16_t id, ColourTable* destination, int16_t d, uint32_t flags) {
    const bool multiInk = isMultiInk(source, id);
    // The kind is set before anything else, so that the values or components written below meet a
    // colour of the source's kind.
    setColourKind(destination, d, multiInk ? 2 : 1);
    int32_t settings[6];
    if (getColourSettings(source, id, settings) == 0) setColourSettings(destination, d, settings);
    for (uint32_t property : {kPropertyKept, kPropertySeparate, kPropertyMatchAppearance})
        setColourProperty(destination, d, property, has(source, id, property) ? 1 : 0);
    if (ColourResource* entry = colourEntryOf(destination, d)) {
        if (auto* object = dynamic_cast<ColourObject*>(entry->definition.get());
            object && (flags & (kTransferMark800 | kTransferMark1000))) {
            // The marks are added to a copy, which is then handed to the list as a replacement, so
            // the change passes through the list instead of being made behind it. Marks already
            // set stay set.
            std::unique_ptr<ColourDefinition> copy = object->copyColourDefinition();
            auto* changed = static_cast<ColourObject*>(copy.get());
            changed->setMarks(changed->marks() | (flags & kTransferMark800 ? 0x800u : 0u) |
                              (flags & kTransferMark1000 ? 0x1000u : 0u));
            colourListOf(destination)->replaceColourDefinition(*entry, *changed, 1);
        }
    }
    if (!multiInk) {
        setColourProperty(destination, d, kPropertySpot, has(source, id, kPropertySpot) ? 1 : 0);
        Value primary = valueOf(source, id, kColourValueFirst);
        Value alternate = valueOf(source, id, kColourValueSecond);
        // Example: with an unusable primary and a usable alternate the two change places, so the
        // source's own primary survives as the alternate. If neither is usable, the reference
        // value becomes the primary and the old primary still becomes the alternate.
        if (!usable(primary)) {
            // The alternate, else the reference value, stands in for a primary the
            // destination cannot show.
            const Value stand = usable(alternate) ? alternate : valueOf(source, id, kColourValueReference);
            alternate = primary;
            primary = stand;
        }
        setColourValue(destination, d, kColourValueFirst, primary.model, primary.text);
        if (alternate.model) setColourValue(destination, d, kColourValueSecond, alternate.model, alternate.text);
        uint8_t halftone[24];
        if (getColourHalftone(source, id, halftone) == 0) setColourHalftone(destination, d, halftone);
        return;
    }
    // Always takes the first component again, since the one just handled is gone; a failed removal
    // ends the loop, which would otherwise meet the same component forever.
    for (int32_t c = firstComponentId(destination, d); c != 0; c = firstComponentId(destination, d))
        if (removeComponent(destination, c) != 0) break;
    if (flags & kTransferNoComponents) return;
    // With kTransferInksAsCaller only two of the caller's flags pass down to the inks, joined with
    // 0x10002; otherwise the inks are transferred with kTransferKeepKind alone.
    const uint32_t inkFlags = flags & kTransferInksAsCaller
                                  ? (flags & (kTransferAllowKindChange | kTransferRemoveInkUses)) | 0x10002u
                                  : kTransferKeepKind;
    // The components are gathered in full first, so no walk over them is under way while the
    // nested transfers change tables.
    std::vector<InkSourceRecord> components;
    for (int32_t c = firstComponentId(source, id); c != 0; c = nextComponentIdOf(source, c)) {
        InkSourceRecord r{};
        if (componentById(source, c, &r)) components.push_back(r);
    }
    std::vector<int16_t> inks;
    for (const InkSourceRecord& r : components) {
        int16_t ink = kNoColour;
        const int32_t result = transferColour(source, r.inkColourId, destination, inkFlags, nullptr, &ink);
        if ((result & kTransferRefused) || noId(ink)) continue;
        // Two source inks can arrive at the same destination ink, for instance by name. Only the
        // first keeps its component, so an ink appears once in the colour.
        bool present = false;
        for (int16_t i : inks) present = present || i == ink;
        if (present) continue;
        inks.push_back(ink);
        InkSourceRecord added = r;
        added.colourId = d;
        added.inkColourId = ink;
        addComponent(destination, &added);
    }
}

}  // namespace

// A null source means the current table, but a null destination fails. With kTransferGivenId,
// destinationId is read as well as written, so it must hold an id or a negative value on entry.
// The result is a code that callers test for kTransferRefused before they use the id.
int32_t transferColour(ColourTable* source, int16_t colourId, ColourTable* destination, uint32_t flags,
                       ColourIdMap idMap, int16_t* destinationId) {
    if (!source) source = currentColourTable();
    if (!source || noId(colourId) || !colourIdExists(source, colourId)) return kTransferFailed;
    if (((flags & kTransferGivenId) && !destinationId) || !destination) return kTransferFailed;
    ColourHookCall call(kHookTransferColour, source, colourId, 0);
    call.arg(0, int32_t(flags));
    call.pointerArg(1, destination);
    call.pointerArg(2, destinationId);
    if (call.offer()) return call.block.value;

    int16_t d = flags & kTransferGivenId ? *destinationId : mapEntry(idMap, colourId);
    // A given or mapped id whose colour no longer exists is dropped, and the search starts afresh.
    if (!noId(d) && !colourIdExists(destination, d)) d = kNoColour;
    // A colour removed because it stood for the source: it is not looked up again.
    bool removedStandIn = false;
    // A fixed-id colour may be matched by id alone, without its name, but only if both sides have
    // the property and their first values agree in model and text.
    if (noId(d) && colourIdExists(destination, colourId) && has(source, colourId, kPropertyFixedId) &&
        has(destination, colourId, kPropertyFixedId)) {
        const Value a = valueOf(source, colourId, kColourValueFirst);
        const Value b = valueOf(destination, colourId, kColourValueFirst);
        if (a.model == b.model && std::strcmp(a.text, b.text) == 0) {
            // An equal colour that is already due for removal is not reused but removed at once.
            // That frees its id, so makeWithSameId can build the colour anew under it further
            // down.
            if (has(destination, colourId, kPropertyToRemove)) {
                removedStandIn = markColourForRemoval(destination, colourId) && removeMarkedColours(destination);
            } else {
                if (has(destination, colourId, kPropertyMatchAppearance))
                    setColourProperty(destination, colourId, kPropertyMatchAppearance, 0);
                d = colourId;
            }
        }
    }

    char name[256] = {};
    getColourInfo(source, colourId, 0, sizeof name, name);
    ColourListExchange* list = colourListOf(destination);
    if (!list) return kTransferFailed;
    // The id map and destinationId are filled here although the answer is kTransferRefused, unlike
    // the other refusals, which leave both untouched. A colour of the same name counts only if
    // compareColours finds it equal.
    if (list->isLocked()) {
        // A list that takes no colours: the same colour by name, else black.
        int16_t u = colourIdOfName(destination, name, 8);
        uint8_t equal = 0;
        if (noId(u) || compareColours(source, colourId, destination, u, &equal) != 0 || !equal) u = 1;
        writeResult(idMap, colourId, destinationId, u);
        return kTransferRefused;
    }
    // A colour with kPropertyMatchAppearance must agree in look and name; for others the name is
    // enough, whatever the value.
    if (noId(d) && !removedStandIn) {
        d = has(source, colourId, kPropertyMatchAppearance) ? matchByAppearance(source, colourId, destination, name)
                                                             : colourIdOfName(destination, name, 0);
    }
    if (noId(d) && (flags & kTransferLookFurther)) d = findLibraryEquivalent(source, colourId, destination, false);

    int32_t result = 0;
    bool libraryInk = false;
    // The library index takes precedence over any id found so far. The first lookup, with 0, finds
    // a colour already there and reports kTransferOverwritten; only if it fails does the second,
    // with 1, run and report kTransferMade.
    if (has(source, colourId, kPropertyLibraryInk)) {
        const Value v = valueOf(source, colourId, kColourValueFirst);
        const int32_t index = callColourModel402(v.model, v.text);
        d = colourOfLibraryByIndex(destination, v.model, index, 0);
        result = kTransferOverwritten;
        if (noId(d)) {
            d = colourOfLibraryByIndex(destination, v.model, index, 1);
            result = kTransferMade;
        }
        if (noId(d)) return kTransferFailed;
        libraryInk = true;
    } else if (noId(d)) {
        if ((flags & kTransferNoCreate) && !removedStandIn) return kTransferRefused;
        // The source's id is reused only for a fixed-id colour whose id is free in the
        // destination. Note the two codings of kind: addColourObject gets 1 for multi-ink and 0
        // otherwise, setColourKind 2 and 1.
        if (!has(source, colourId, kPropertyFixedId) || colourIdExists(destination, colourId)) {
            addColourObject(destination, isMultiInk(source, colourId) ? 1 : 0, &d);
        } else {
            d = makeWithSameId(source, colourId, destination);
        }
        if (noId(d)) return kTransferFailed;
        // A refused name does not undo the new colour; the result code tells the caller of it.
        result = setColourName(destination, d, 0, name) == 1 ? kTransferMade : kTransferNameRefused;
    } else if (!(flags & kTransferOverwrite)) {
        result = kTransferUsedAsIs;
    } else if (isMultiInk(source, colourId) != isMultiInk(destination, d) && (flags & kTransferKeepKind) &&
               !(flags & kTransferAllowKindChange)) {
        result = kTransferRefused;
    } else if ((isMultiInk(source, colourId) || has(source, colourId, kPropertyProcess)) &&
               firstComponentUsingInk(destination, d) != 0) {
        // The ink check: a multi-ink colour can never serve as an ink.
        if (isMultiInk(source, colourId)) {
            result = kTransferInkInUse;
        } else if (flags & kTransferRemoveInkUses) {
            removeInkUses(destination, d);
            result = kTransferInkUsesRemoved;
        } else {
            result = kTransferInkUsesKept;
        }
    } else {
        result = kTransferOverwritten;
    }

    if (!(result & kTransferRefused)) writeResult(idMap, colourId, destinationId, d);
    // Only results above 0x100 lead to a copy of the definition. Library inks are left out, as
    // they come from the library lookup and not from the source's values.
    if (result > 0x100 && !(result & kTransferRefused) && !libraryInk) copyDefinition(source, colourId, destination, d, flags);
    if (!noId(d) && !(result & 1) && !(result & kTransferRefused)) {
        // Both objects are looked up only now, because copyDefinition may have replaced the
        // destination's definition. The destination gets a duplicate of the handle, so the two
        // colours do not share one; if duplication fails, its attached data stays as it was.
        const ColourObject* from = objectOf(source, colourId);
        ColourResource* entry = colourEntryOf(destination, d);
        auto* to = entry ? dynamic_cast<ColourObject*>(entry->definition.get()) : nullptr;
        if (from && to && from->attachedData()) {
            Handle copy;
            if (HandleDuplicateInto(from->attachedData(), &copy) == noErr) to->setAttachedData(copy);
        }
    }
    return result;
}

int16_t transferAllColours(ColourTable* source, uint32_t flags) {
    ColourTable* destination = currentColourTable();
    ColourListExchange* list = colourListOf(source);
    // The answer starts as bit 19 of the flags, 0 or 1: flags of 0x80000 give 1. It is returned as
    // it is when there is nothing to transfer or no marked colour finds a destination.
    int16_t last = int16_t((flags >> 19) & 1);
    if (!list || !destination || source == destination) return last;
    // The ids are copied first and each entry is looked up again by id, so the loop does not
    // depend on the store staying unchanged during the transfers.
    std::vector<int16_t> ids;
    for (const auto& [id, entry] : list->list().store().colours) ids.push_back(int16_t(id));
    for (int16_t id : ids) {
        ColourResource* entry = colourEntryOf(source, id);
        auto* object = entry ? dynamic_cast<ColourObject*>(entry->definition.get()) : nullptr;
        const uint32_t marks = object ? object->flags() & kTransferMarks : 0;
        // The marks are cleared on the source object before its transfer and passed on in the
        // flags for this one colour only. The destination id of the last marked colour becomes the
        // answer.
        if (marks) object->setFlags(object->flags() & ~kTransferMarks);
        int16_t to = kNoColour;
        transferColour(source, id, destination, flags | kTransferLookFurther | marks, nullptr, &to);
        if (marks && !noId(to)) last = to;
    }
    return last;
}
