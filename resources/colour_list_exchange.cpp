/*
 * Carries the content of a colour list into a block of records and groups, and builds a list from
 * such a block. Export finds records by colour id while it makes the groups, so the ordinary
 * colours must be in the block before the multi-ink colours that name them, and the traps come
 * last. Import checks the block before it empties the list, adds the colours in the same two
 * passes and hands over the traps it gathered at the end. Seeding runs the fixed colours through
 * both halves. The exchange methods at the end work on single definitions through the list, its
 * store and the component index.
 */
#include "resources/colour_list_exchange.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_list_records.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/standard_colours.h"
#include "resources/colour_store.h"
#include "toolbox/resources.h"

namespace {

// The trap colour that a stored record names as none; the trap table says -1.
constexpr int16_t kStoredNoTrapColour = -4;
constexpr int16_t kUnnamedTrapBackground = -1;

// The components are 16-bit values of the entry's model; the RGB entries leave the fourth at 0.
struct BuiltIn {
    int16_t id;
    uint32_t model;
    uint16_t components[4];
};
constexpr BuiltIn kBuiltIns[] = {
    {0, kRgbModel, {0xFFFF, 0xFFFF, 0xFFFF, 0}}, {1, kCmykModel, {0, 0, 0, 0xFFFF}},
    {5, kCmykModel, {0xFFFF, 0, 0, 0}},          {6, kCmykModel, {0, 0xFFFF, 0, 0}},
    {7, kCmykModel, {0, 0, 0xFFFF, 0}},          {8, kRgbModel, {0, 0, 0, 0}},
};

void setOption(ColourObject& c, uint32_t option, int32_t value) { c.setProperty(&option, &value); }
bool option(const ColourObject& c, uint32_t option) { return c.hasProperty(&option); }

void setUpBuiltInColour(OrdinaryColour& c, const BuiltIn& b) {
    uint8_t halftone[24] = {};
    // Six 4-byte words fill the 24 halftone bytes exactly. The fourth word is a colour id: colours
    // 0 and 8 name colour 1, the others name themselves, so id 5 gives {0, 0, -1, 5, 0, 0} and id
    // 8 gives {0, 0, -1, 1, 0, 0}.
    const int32_t words[6] = {0, 0, -1, b.id == 0 || b.id == 8 ? 1 : b.id, 0, 0};
    memcpy(halftone, words, sizeof words);
    c.setHalftone(halftone);
    const int32_t settings[6] = {-1, 0, 0, 0, 0, 0};
    c.setSettings(settings);
    setOption(c, 3, 1);
    c.setMarks(0x80);
    char value[kColourValueTextBytes] = {};
    // The model turns the components into the text form that setValue takes.
    callColourModel301(b.model, b.components, value);
    int32_t first = kColourValueFirst;
    uint32_t model = b.model;
    c.setValue(&first, &model, value);
    switch (b.id) {
    case 0:
        setOption(c, 101, 0);
        // importColourList sets the same 0x400 for id 0, so the flag is there whichever way the
        // colour was made.
        c.setFlags(c.flags() | 0x400);
        break;
    case 8:
        setOption(c, 104, 1);
        setOption(c, 1, 0);
        break;
    default:
        setOption(c, 101, 0);
        setOption(c, 1, 0);
        break;
    }
}

// Record fields of the list's records.
void putColourFields(Handle block, int16_t id, uint32_t marks, uint32_t flags, const int32_t* settings,
                     const uint8_t* halftone, const uint16_t* reference) {
    // Loads the current record, changes these fields only and stores it back, so what earlier
    // calls put in the other fields stays. Without a record for the id nothing is written.
    uint16_t at = findColourRecord(block, id, nullptr);
    ColourRecord r;
    if (!loadColourRecord(block, at, r)) return;
    r.marks = marks;
    r.flags = flags;
    memcpy(static_cast<void*>(&r.settings), settings, sizeof r.settings);
    memcpy(static_cast<void*>(&r.halftone), halftone, sizeof r.halftone);
    // The first word of reference is its kind and the values follow, so the caller's array must
    // hold one word more than the record's reference field.
    r.referenceKind = reference[0];
    memcpy(r.reference, reference + 1, sizeof r.reference);
    storeColourRecord(block, at, r);
}

// Null both for an entry without a definition and for a definition of another class.
const ColourObject* objectOf(const ColourResource& entry) { return dynamic_cast<const ColourObject*>(entry.definition.get()); }

// A new colour record with its name; false when the block cannot take it.
bool newNamedColour(Handle block, const ColourResource& entry) {
    const auto id = int16_t(entry.id);
    if (!newColourRecord(block, id)) return false;
    const ColourObject* o = objectOf(entry);
    // A colour with option 107 set goes out under the empty name; import calls setName only for a
    // name that is not empty.
    const bool placeholder = o && option(*o, 107);
    renameColourRecord(block, id, 0, placeholder ? kPlaceholderColourName : entry.name().c_str());
    return true;
}

bool exportOrdinary(Handle block, const ColourResource& entry) {
    if (!newNamedColour(block, entry)) return false;
    const auto id = int16_t(entry.id);
    setColourRecordKind(block, id, kColourKindModel);
    const auto* o = dynamic_cast<const OrdinaryColour*>(entry.definition.get());
    // A definition of another class still counts as exported: its record has the name and the kind
    // but no values.
    if (!o) return true;
    char value[kColourValueTextBytes] = {};
    uint32_t model = 0;
    int32_t which = kColourValueFirst;
    o->getValue(&which, &model, value);
    setColourListValue(block, id, kValueFirst, model, value);
    int32_t settings[6];
    uint8_t halftone[24];
    o->settings(settings);
    o->halftone(halftone);
    putColourFields(block, id, o->marks(), o->flags(), settings, halftone, o->reference());
    which = kColourValueSecond;
    // Emptied so that the text of the first value cannot go out as the second one if getValue
    // writes no text.
    value[0] = 0;
    o->getValue(&which, &model, value);
    setColourListValue(block, id, kValueSecond, model, value);
    return true;
}

bool exportMultiInk(Handle block, const ColourResource& entry) {
    if (!newNamedColour(block, entry)) return false;
    const auto id = int16_t(entry.id);
    setColourRecordKind(block, id, kColourKindMultiInk);
    setColourListValue(block, id, kValueFirst, 0, nullptr);
    // exportColourList passes over entries without a definition, so the pointer is set here.
    const ColourDefinition& d = *entry.definition;
    if (const auto* m = dynamic_cast<const MultiInkColour*>(&d)) {
        int32_t settings[6];
        m->settings(settings);
        // Only the first byte is 4; the other 23 are zero.
        uint8_t halftone[24] = {4};
        putColourFields(block, id, m->marks(), m->flags() | kColourFlagSpot, settings, halftone, m->reference);
    }
    // The ordinary colours were exported first, so the records of inks can be found here. A source
    // whose ink has no record in the block is skipped like a repeated one, and the export does not
    // fail for it.
    std::set<int16_t> inks;
    for (int32_t source = d.firstInkSourceId(); source != 0; source = d.nextInkSourceId(source)) {
        InkSourceRecord r;
        d.inkSourceRecord(source, r);
        // A second source of the same ink is refused; the export goes on.
        if (!inks.insert(r.inkColourId).second || !findColourRecord(block, r.inkColourId, nullptr)) continue;
        uint16_t group = newGroupRecord(block, kProgramGroupOwner, kInkSourceGroup, 2);
        if (!group) return false;
        // Entry 0 is the multi-ink colour and entry 1 the ink. Import looks for a colour's groups
        // by entry 0, so the two must not change places.
        setGroupMember(block, group, 0, id, 0);
        setGroupMember(block, group, 1, r.inkColourId, 0);
        setGroupData(block, group, sizeof r, &r);
    }
    return true;
}

// Takes the trap by value, as the background is changed below for the block only and the list's
// own trap must stay as it is.
bool exportTrap(Handle block, TrapGroupData trap) {
    // Bit 15 of variant marks a pair; without it variant is the id of a third colour. A variant of
    // 0x8000 gives a group with two members, and a variant of 7 gives three, the last being colour
    // 7.
    const bool pair = trap.variant & 0x8000;
    uint16_t group = newGroupRecord(block, kProgramGroupOwner, pair ? kTrapPairGroup : kTrapTripleGroup, 0);
    if (!group) return false;
    const int16_t members[3] = {trap.objectColour, trap.backgroundColour, int16_t(trap.variant)};
    for (int m = 0; m < (pair ? 2 : 3); ++m) {
        // A colour the block lacks leaves its entry empty.
        const int16_t colour = findColourRecord(block, members[m], nullptr) ? members[m] : kNoColour;
        setGroupMember(block, group, m, colour, 0);
    }
    if (trap.backgroundColour == kUnnamedTrapBackground) trap.backgroundColour = kStoredNoTrapColour;
    return setGroupData(block, group, sizeof trap, &trap) == 1;
}

// The colour records of a block in name order, each once.
std::vector<uint16_t> coloursByName(Handle block) {
    std::vector<uint16_t> records;
    std::set<uint16_t> seen;
    ColourListHeader header;
    if (!loadListHeader(block, header)) return records;
    // Offset 0 ends the chain. A record met a second time ends it too, so a chain that runs in a
    // circle cannot loop for ever, and a record that does not load ends it with the colours found
    // so far.
    for (uint16_t at = header.firstByName; at && seen.insert(at).second;) {
        ColourRecord r;
        if (!loadColourRecord(block, at, r)) break;
        records.push_back(at);
        at = r.nextByName;
    }
    return records;
}

// The groups of one owner and type whose entry 0 names the colour, oldest first.
std::vector<uint16_t> groupsOf(Handle block, int16_t colourId, FourCharCode type) {
    std::vector<uint16_t> groups;
    // The query is used again for each step: the group and entry index just found are put back
    // into it, so the next call goes on from there. A group that comes up twice ends the search.
    ColourMembershipQuery q{block, colourId, 0, 0, kProgramGroupOwner, type, 0, -1};
    std::set<uint32_t> seen;
    for (uint16_t g = findColourMembership(&q); g; g = findColourMembership(&q)) {
        if (!seen.insert(g).second) break;
        groups.push_back(g);
        q.group = g;
        q.entryIndex = q.entryIndexOut;
    }
    return groups;
}

void readTraps(Handle block, int16_t colourId, TrapStore& traps) {
    // exportTrap puts the object colour in entry 0, the entry groupsOf searches, so a trap is read
    // along with its object colour and not again for its background. Triples come before pairs,
    // and the traps get new ids in that order.
    for (FourCharCode type : {kTrapTripleGroup, kTrapPairGroup})
        for (uint16_t g : groupsOf(block, colourId, type)) {
            uint8_t bytes[sizeof(TrapGroupData)] = {};
            getGroupData(block, g, sizeof bytes, bytes);
            TrapGroupData trap = readRecord<TrapGroupData>(bytes, false);
            if (trap.backgroundColour == kStoredNoTrapColour) trap.backgroundColour = kUnnamedTrapBackground;
            traps.addTrapRecordWithNewId(trap);
        }
}

std::string textOf(Handle block, uint16_t record) {
    char text[kColourListTextBytes] = {};
    if (record) readListText(block, record, text);
    return text;
}

// The reference value of a record as a value of its model, or none.
void setReferenceOf(ColourObject& c, const ColourRecord& r, bool keep) {
    int32_t which = kColourValueReference;
    uint32_t model = r.referenceKind == kReferenceXyz ? kXyzModel : r.referenceKind == kReferenceLab ? kLabModel : 0;
    char value[kColourValueTextBytes] = {};
    if (model && keep) {
        uint16_t reference[3];
        memcpy(reference, &r.reference, sizeof reference);
        callColourModel301(model, reference, value);
    } else {
        model = 0;
    }
    // Called in either case: model 0 with an empty text sets the colour to no reference.
    c.setValue(&which, &model, value);
}

// The Lab of a six-colour value as the colour's reference, none when the model gives none.
void setSixColourReference(ColourObject& c, const std::string& value) {
    int32_t which = kColourValueReference;
    uint32_t model = 0;
    char lab[kColourValueTextBytes] = {};
    ReferenceColour reference;
    uint16_t components[kMaxColourComponents] = {};
    // Each step needs the result of the one before, and the first failure leaves model at 0: the
    // text becomes a reference colour, that becomes Lab components, and those become Lab text. The
    // first two calls report success with 0, the last one with a value other than 0.
    if (!value.empty() && isColourModelRegistered(kSixColourModel) &&
        callColourModel9(kSixColourModel, value.c_str(), &reference) == 0 &&
        callColourModel308(kLabModel, &reference, components) == 0 && callColourModel301(kLabModel, components, lab))
        model = kLabModel;
    c.setValue(&which, &model, model ? lab : "");
}

// Returned by value: the temporary lives to the end of the caller's full expression, which is long
// enough to pass its data() straight to setSettings.
std::array<int32_t, 6> settingsOf(const ColourRecord& r) {
    std::array<int32_t, 6> words;
    memcpy(words.data(), &r.settings, sizeof r.settings);
    return words;
}

bool isSpaceModel(uint32_t model) {
    return model == kLabModel || model == kRgbModel || model == kHsbModel || model == kCmykModel || model == kXyzModel;
}

}  // namespace

bool addBuiltInColours(ColourResourceList& list) {
    bool made = false;
    for (const BuiltIn& b : kBuiltIns) {
        OrdinaryColour c;
        char name[256] = {};
        // The strings of an indexed list count from 1, so colour 0 takes string 1 and colour 8
        // takes string 9.
        LoadIndexedCString(name, kStandardColourNames, int16_t(b.id + 1));
        c.setName(name);
        setUpBuiltInColour(c, b);
        int32_t out = 0;
        // A colour the list refuses does not stop the others, and one that was added is enough for
        // true.
        if (list.addColourDefinition(c, b.id, &out) == kResourceDone) made = true;
    }
    return made;
}

bool copyColourList(const ColourResourceList& source, ColourResourceList& target) {
    // The block is complete before the target is touched, so source and target may be the same
    // list, as in seedBuiltInColours. The block is disposed of whether or not it was taken.
    Handle block = exportColourList(source);
    const bool taken = block && importColourList(target, block, true) == 1;
    if (block) BlockStoreDispose(block);
    return taken;
}

bool seedBuiltInColours(ColourResourceList& list) {
    if (list.count() > 0) return true;
    // The built-in colours take their values from the colour models: without them the
    // colours would have none and fail the list's check, so the list stays empty.
    for (const BuiltIn& b : kBuiltIns)
        if (!isColourModelRegistered(b.model)) return false;
    // A round trip through a block adds the ink colours a read list carries.
    return addBuiltInColours(list) && copyColourList(list, list);
}

Handle exportColourList(const ColourResourceList& list) {
    Handle block = createColourList();
    if (!block) return nullptr;
    auto fail = [&] {
        BlockStoreDispose(block);
        return Handle();
    };
    const ColourStore& store = list.store();
    // Two passes over the same map, ordinary colours first, because exportMultiInk writes ink
    // groups only for inks that already have a record.
    for (bool multiInk : {false, true})
        for (const auto& [id, entry] : store.colours) {
            if (!entry->definition) continue;
            const bool isMulti = entry->definition->colourDefinitionType() == ColourDefinitionType::multiInk;
            if (isMulti != multiInk) continue;
            if (!(multiInk ? exportMultiInk(block, *entry) : exportOrdinary(block, *entry))) return fail();
        }
    for (const auto& [id, trap] : store.traps)
        if (!exportTrap(block, trap)) return fail();
    // This is the call import uses as its check, so a block that fails it is disposed of here and
    // never reaches a caller.
    if (!readColourList(block)) return fail();
    return block;
}

int32_t importColourList(ColourResourceList& list, Handle block, bool accept) {
    if (!block) {
        list.removeAll(1);
        list.store().traps.assignTrapStore(TrapStore());
        return 0;
    }
    // The order matters: without accept the block is not read and so not changed, and both
    // refusals come before the list loses anything.
    if (!accept || !readColourList(block)) return 12;
    // The block has passed its check: now the list gives up its colours.
    list.removeAll(1);
    TrapStore traps;
    const std::vector<uint16_t> byName = coloursByName(block);
    // Ordinary colours go in first, so the inks are in the list by the time a multi-ink colour
    // names them. Within a pass the colours follow the block's name order.
    for (uint16_t kind : {kColourKindModel, kColourKindMultiInk})
        for (uint16_t at : byName) {
            ColourRecord r;
            if (!loadColourRecord(block, at, r) || r.kind != kind) continue;
            std::unique_ptr<ColourObject> colour;
            const std::string name = textOf(block, r.nameRecord);
            if (kind == kColourKindModel) {
                auto c = std::make_unique<OrdinaryColour>();
                int32_t which = kColourValueSecond;
                uint32_t model = r.secondModel;
                if (model) c->setValue(&which, &model, textOf(block, r.secondValue).c_str());
                readTraps(block, r.colourId, traps);
                c->setHalftone(reinterpret_cast<const uint8_t*>(&r.halftone));
                if (!name.empty()) c->setName(name.c_str());
                which = kColourValueFirst;
                model = r.firstModel;
                c->setValue(&which, &model, r.firstValue ? textOf(block, r.firstValue).c_str() : "");
                c->setMarks(r.marks);
                c->setFlags(r.flags | (r.colourId == 0 ? 0x400u : 0u));
                c->setSettings(settingsOf(r).data());
                // Models of the program's own spaces keep no reference unless a second value
                // needs one; a six-colour value takes its Lab from the six-colour model.
                if (r.flags & 0x6B && r.firstModel == kSixColourModel)
                    setSixColourReference(*c, textOf(block, r.firstValue));
                else
                    setReferenceOf(*c, r, !(isSpaceModel(r.firstModel) && r.secondModel == 0));
                // Ids 2 to 4 are the gap that kBuiltIns leaves between 1 and 5. They get option 3
                // cleared, while setUpBuiltInColour sets it for its own colours.
                if (r.colourId >= 2 && r.colourId <= 4) setOption(*c, 3, 0);
                colour = std::move(c);
            } else {
                auto m = std::make_unique<MultiInkColour>();
                readTraps(block, r.colourId, traps);
                if (!name.empty()) m->setName(name.c_str());
                m->setMarks(r.marks);
                m->setFlags(r.flags);
                m->setSettings(settingsOf(r).data());
                setReferenceOf(*m, r, true);
                // These ids need only be distinct and not 0, which would end a walk:
                // ColourStore::addColour replaces them with ids from its pool.
                int32_t source = 1;
                for (uint16_t g : groupsOf(block, r.colourId, kInkSourceGroup)) {
                    uint8_t bytes[sizeof(InkSourceRecord)] = {};
                    getGroupData(block, g, sizeof bytes, bytes);
                    InkSourceRecord ink = readRecord<InkSourceRecord>(bytes, false);
                    m->addInkSourceRecord(source++, ink);
                }
                colour = std::move(m);
            }
            int32_t out = 0;
            // The uses are read from the definition the list now holds, and only after the add has
            // succeeded, since the lookup by id is not tested for null.
            if (list.addColourDefinition(*colour, r.colourId, &out) == kResourceDone && kind == kColourKindMultiInk)
                list.exchange().addComponentUsesOf(*list.store().colourById(r.colourId)->definition, r.colourId);
        }
    list.store().traps.assignTrapStore(traps);
    return 1;
}

// The exchange's operations on single definitions.

Handle ColourListExchange::resourceForm() const { return exportColourList(list_); }

int32_t ColourListExchange::addColourDefinition(const ColourDefinition& definition, int16_t* id) {
    // A null id or kNoColour asks for -1, which lets the list choose. The list reports a position,
    // not an id, so the id given is read from the entry at that position.
    const int32_t wanted = !id || *id == kNoColour ? -1 : *id;
    int32_t position = 0;
    const int32_t result = list_.addRawRecord(&definition, wanted, &position);
    if (id) {
        const ResourceObject* added = result == kResourceDone ? list_.resourceAtIndex(position) : nullptr;
        *id = added ? int16_t(added->id) : kNoColour;
    }
    return result;
}

int32_t ColourListExchange::removeColour(int16_t id) {
    ResourceObject* entry = colourById(id);
    if (!entry) return 0;
    // Counts as removed only when the call reports done and has also cleared the entry pointer.
    return list_.removeResource(entry, kNoColour) == kResourceDone && !entry ? 1 : 0;
}

int16_t ColourListExchange::storeColourDefinition(int16_t id, const ColourDefinition* definition) {
    if (!definition || id < 0) return kNoColour;
    if (ColourResource* entry = colourById(id)) {
        replaceColourDefinition(*entry, *definition, 1);
        return id;
    }
    // The wanted id is not passed on: a definition for an id the list lacks is added under an id
    // the list chooses, so the result can differ from the argument.
    int16_t added = kNoColour;
    addColourDefinition(*definition, &added);
    return added;
}

int16_t ColourListExchange::firstColourOfComponent(int16_t key) const {
    const std::vector<int16_t> users = componentIndex_.coloursUsing(key);
    return users.empty() ? kNoColour : users.front();
}

int16_t ColourListExchange::nextColourOfComponent(int16_t key, int16_t id) const {
    if (id < 0) return kNoColour;
    const std::vector<int16_t> users = componentIndex_.coloursUsing(key);
    // No state is kept between calls: the users are listed again and the walk goes on after id. If
    // id has stopped using the key in the meantime, the walk ends.
    auto at = std::find(users.begin(), users.end(), id);
    if (at == users.end() || ++at == users.end()) return kNoColour;
    return *at;
}
