/*
 * Reads and edits the ink components of multi-ink colours, marks colours for removal, and sets a
 * colour's property 1 after dealing with the mixtures that use it. Most calls use the current
 * table when given none and first offer themselves to a hook, whose answer replaces the built-in
 * work. A component id does not tell which colour owns it, so lookups by id search the table for
 * the holder. Edits are made on a copy of the definition, which the colour list then takes in
 * place of the old one.
 */
#include "colour/multi_ink_colours.h"

#include <memory>
#include <string>

#include "colour/colour_list.h"
#include "colour/colour_list_records.h"
#include "colour/colour_objects.h"
#include "colour/colour_query.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/resources.h"

namespace {

constexpr int16_t kSpotAlertList = 530;

MultiInkColour* multiInkOf(ColourTable* table, int16_t colourId) {
    return dynamic_cast<MultiInkColour*>(colourObjectOf(table, colourId));
}

bool isModelColour(ColourTable* table, int16_t colourId) {
    return dynamic_cast<OrdinaryColour*>(colourObjectOf(table, colourId)) != nullptr;
}

// The multi-ink colour that holds the component, or -4.
int16_t holderOfComponent(ColourTable* table, int32_t componentId) {
    // Walks the whole list and stops at the first multi-ink colour that knows the id, so component
    // ids are taken to be unique within a table. Ids start above 0, because 0 means "no component"
    // throughout these calls.
    ColourListExchange* list = colourListOf(table);
    if (!list || componentId <= 0) return kNoColour;
    for (ColourCursor at = list->newCursorAtFirst(); !at.isEmpty(); at.next()) {
        const auto* colour = dynamic_cast<const MultiInkColour*>(at.definition());
        InkSourceRecord r;
        if (colour && colour->getComponent(componentId, &r)) return int16_t(at.id());
    }
    return kNoColour;
}

// Commits a changed copy of a multi-ink colour.
int32_t commitMultiInk(ColourTable* table, int16_t colourId, const MultiInkColour& changed) {
    ColourResource* entry = colourEntryOf(table, colourId);
    return entry ? colourListOf(table)->replaceColourDefinition(*entry, changed, 1) : kResourceRefused;
}

// The component of the multi-ink colour that uses the ink, after a walk of the ink's users.
int32_t componentOfUser(ColourTable* table, int16_t user, int16_t ink) {
    // Users without a share in the ink are passed over: if user 7 has none and user 9 has
    // component 31, the answer is 31. A negative user ends the walk, so callers can pass the
    // list's answer on unchecked. Each user yields at most one component.
    for (; user >= 0; user = colourListOf(table)->nextColourOfComponent(ink, user))
        if (int32_t share = inkShareOfColour(table, user, ink)) return share;
    return 0;
}

}  // namespace

// The colour itself stays in the table; it is cut loose from its inks or users and given the
// deletable mark. The answer is 1 once that is done, and 0 with the error word set when the id has
// no colour.
int32_t markColourForRemoval(ColourTable* table, int16_t colourId) {
    if (!table) table = currentColourTable();
    if (!table) return 0;
    ColourHookCall call(kHookMarkColourForRemoval, table, colourId, 0);
    if (call.offer()) return call.block.value;
    ColourListExchange* list = colourListOf(table);
    ColourObject* object = colourObjectOf(table, colourId);
    if (!object) {
        colourErrorWord() = kColourErrorNoColour;
        return 0;
    }
    if (dynamic_cast<OrdinaryColour*>(object)) {
        for (int16_t user = list->firstColourOfComponent(colourId); user >= 0;) {
            // The next user is fetched before the component goes, since the removal can take this
            // user out of the chain being walked.
            const int16_t next = list->nextColourOfComponent(colourId, user);
            if (int32_t share = inkShareOfColour(table, user, colourId)) list->removeColourInkSource(share);
            user = next;
        }
    } else if (auto* mix = dynamic_cast<MultiInkColour*>(object)) {
        // The colour's ties to its inks go with its components.
        for (int32_t id = mix->firstInkSourceId(); id; id = mix->nextComponentId(id)) {
            InkSourceRecord r;
            mix->getComponent(id, &r);
            list->dropInkUse(colourId, r.inkColourId);
        }
    }
    ColourResource* entry = colourEntryOf(table, colourId);
    // The mark is set on a copy, so the stored definition changes only through the list. The
    // unique_ptr frees the copy on return, so the list gets a reference and not ownership.
    std::unique_ptr<ColourDefinition> copy = entry->definition->copyColourDefinition();
    auto* changed = static_cast<ColourObject*>(copy.get());
    changed->setMarks(changed->marks() | kColourMarkDeletable);
    list->replaceColourDefinition(*entry, *changed, 1);
    return 1;
}

int32_t componentById(ColourTable* table, int32_t componentId, InkSourceRecord* out) {
    // Checked before the table and the hook, so no handler is offered the call with a null out.
    if (!out) {
        colourErrorWord() = kColourErrorNoOut;
        return 0;
    }
    if (!table) table = currentColourTable();
    if (!table) return 0;
    ColourHookCall call(kHookComponentById, table, kNoColour, 0);
    call.arg(0, componentId);
    call.pointerArg(1, out);
    if (call.offer()) return call.block.value;
    const int16_t holder = holderOfComponent(table, componentId);
    if (holder < 0) return 0;
    return multiInkOf(table, holder)->getComponent(componentId, out) ? 1 : 0;
}

int32_t setComponent(ColourTable* table, int32_t componentId, const InkSourceRecord* record) {
    if (!table) table = currentColourTable();
    if (!table || !record || record->colourId < 0 || record->inkColourId < 0) return 0;
    ColourHookCall call(kHookSetComponent, table, kNoColour, 0);
    call.arg(0, componentId);
    call.pointerArg(1, record);
    if (call.offer()) return call.block.value;
    MultiInkColour* mix = multiInkOf(table, record->colourId);
    InkSourceRecord old;
    // The record must name the colour that already holds the component, so an update can change
    // the ink or its data but cannot move the component to another colour. The ink has to be an
    // ordinary colour, which keeps one mixture from serving as an ink of another.
    if (!mix || !isModelColour(table, record->inkColourId) || !mix->getComponent(componentId, &old) ||
        old.colourId != record->colourId)
        return 0;
    MultiInkColour changed(*mix);
    changed.updateComponent(componentId, *record);
    // The list moves the ink's ties when the component's ink changes.
    return commitMultiInk(table, record->colourId, changed) == kResourceDone ? 1 : 0;
}

int32_t addComponent(ColourTable* table, const InkSourceRecord* record) {
    if (!record) return 0;
    if (!table) table = currentColourTable();
    if (!table) return 0;
    ColourHookCall call(kHookAddComponent, table, kNoColour, 0);
    call.pointerArg(0, record);
    if (call.offer()) return call.block.value;
    ColourListExchange* list = colourListOf(table);
    if (!multiInkOf(table, record->colourId) || !isModelColour(table, record->inkColourId)) return 0;
    // The list creates the component and chooses its id. The definition is copied only after this,
    // because an earlier copy would lack the new component and committing it would undo the
    // addition.
    const int32_t id = list->addColourInkSource(record->colourId, record->inkColourId);
    if (!id) return 0;
    // The new component takes the record's shade and data.
    MultiInkColour changed(*multiInkOf(table, record->colourId));
    changed.putComponent(id, *record);
    commitMultiInk(table, record->colourId, changed);
    return id;
}

int32_t removeComponent(ColourTable* table, int32_t componentId) {
    ApiCall api;
    if (!table) table = currentColourTable();
    if (!table) return api.fail(kApiNoObject);
    InkSourceRecord r;
    // The lookup comes before the removal hook, so handlers are offered only ids that it accepted.
    // An unknown id fails with kApiOutOfRange.
    if (!componentById(table, componentId, &r)) return api.fail(kApiOutOfRange);
    ColourHookCall call(kHookRemoveComponent, table, kNoColour, kNoColour);
    call.arg(0, componentId);
    if (call.offer()) {
        if (call.block.error) return api.fail(call.block.error);
        return 0;
    }
    colourListOf(table)->removeColourInkSource(componentId);
    return lastErrorCode();
}

int32_t componentCount(ColourTable* table, int16_t colourId) {
    if (!table) table = currentColourTable();
    if (!table) return 0;
    ColourHookCall call(kHookComponentCount, table, colourId, 0);
    if (call.offer()) return call.block.value;
    const MultiInkColour* mix = multiInkOf(table, colourId);
    // A colour that is not a multi-ink colour counts as having no components.
    return mix ? mix->inkSourceCount() : 0;
}

int32_t firstComponentId(ColourTable* table, int16_t colourId) {
    if (!table) table = currentColourTable();
    const MultiInkColour* mix = multiInkOf(table, colourId);
    return mix ? mix->firstInkSourceId() : 0;
}

// Stays within the one colour that holds the component, and gives 0 after its last. Together with
// firstComponentId it lists a single mixture's inks, while nextComponentUsingInk moves on to other
// colours.
int32_t nextComponentIdOf(ColourTable* table, int32_t componentId) {
    if (!table) table = currentColourTable();
    const int16_t holder = holderOfComponent(table, componentId);
    return holder < 0 ? 0 : multiInkOf(table, holder)->nextComponentId(componentId);
}

int32_t firstComponentUsingInk(ColourTable* table, int16_t inkColourId) {
    if (!table) table = currentColourTable();
    if (!table) return 0;
    ColourHookCall call(kHookFirstComponentUsingInk, table, inkColourId, 0);
    if (call.offer()) return call.block.value;
    // Only an ordinary colour can be an ink here, so any other id has no users.
    if (!isModelColour(table, inkColourId)) return 0;
    return componentOfUser(table, colourListOf(table)->firstColourOfComponent(inkColourId), inkColourId);
}

int32_t nextComponentUsingInk(ColourTable* table, int32_t componentId) {
    if (!table) table = currentColourTable();
    if (!table) return 0;
    ColourHookCall call(kHookNextComponentUsingInk, table, kNoColour, 0);
    call.arg(0, componentId);
    if (call.offer()) return call.block.value;
    const int16_t holder = holderOfComponent(table, componentId);
    if (holder < 0) return 0;
    InkSourceRecord r;
    // The holder and its ink are read from the component itself, so it must still exist at the
    // time of the call. A loop that removes components has to ask for the next one first.
    multiInkOf(table, holder)->getComponent(componentId, &r);
    if (!colourIdExists(table, r.inkColourId)) return 0;
    return componentOfUser(table, colourListOf(table)->nextColourOfComponent(r.inkColourId, holder), r.inkColourId);
}

int32_t setSpotWithInkCheck(ColourTable* table, int32_t value, int16_t colourId) {
    if (!table) table = currentColourTable();
    // Only clearing the property needs the check, because mixtures may be using this colour as an
    // ink. With no such mixture the user is not asked.
    if (value == 0) {
        if (int32_t first = firstComponentUsingInk(table, colourId)) {
            InkSourceRecord r;
            componentById(table, first, &r);
            char ink[129] = {}, user[129] = {}, text[256] = {};
            getColourInfo(table, colourId, 0, sizeof ink, ink);
            getColourInfo(table, r.colourId, 0, sizeof user, user);
            // Text 12 is chosen when a second component uses the ink, and 11 when there is just
            // one. The first user's name is shown in either case.
            LoadIndexedCString(text, kSpotAlertList, nextComponentUsingInk(table, first) ? 12 : 11);
            std::string message = text;
            for (auto [mark, with] : {std::pair<const char*, const char*>{"^1", ink}, {"^2", user}})
                if (size_t at = message.find(mark); at != std::string::npos) message.replace(at, 2, with);
            // Answer 2 keeps the mixtures and turns the request into 1. Other answers remove every
            // component found for this ink before the property is set to 0.
            if (ShowMessageBox(513, 48, message.c_str(), 0) == 2) {
                value = 1;
            } else {
                for (int32_t id = first; id;) {
                    // Fetched before the removal, as the walk cannot continue from a component
                    // that is gone.
                    const int32_t next = nextComponentUsingInk(table, id);
                    removeComponent(table, id);
                    id = next;
                }
            }
        }
    }
    const int32_t answer = setColourProperty(table, colourId, 1, value);
    // The high word carries setColourProperty's answer and the low word the value finally used, so
    // a caller can see that a 0 was turned into 1. An answer of 1 with value 1 gives 0x00010001.
    // The shift is done unsigned so that a negative answer is handled too.
    return int32_t(uint32_t(answer) << 16 | uint16_t(value));
}
