/*
 * Brings the colours of one list into another by name, and fills a resource's list from a source
 * document, a stored block or the application's defaults. The by-name work runs through the
 * target's exchange: appendColoursByName adds and updates, while mergeColourListByName first
 * removes the names the source lacks and then calls it. Colour ids differ between lists, so a
 * multi-ink definition is rewritten to the target's ink ids before it is compared or stored.
 * ColourAppender chooses the source and then copies the result over its target list.
 */
#include "colour/colour_appender.h"

#include <cstring>
#include <memory>

#include "colour/colour_table_queries.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/api_error.h"

namespace {

// The definition as the target list holds it: a multi-ink colour's inks become the target's
// colours of the same names. Null when an ink has no such colour there.
std::unique_ptr<ColourDefinition> definitionForTarget(const ColourResourceList& source, const ColourResource& entry,
                                                      const ColourListExchange& target) {
    // Works on a copy, so the source's definition keeps its own ink ids, even when a later ink
    // fails to map.
    std::unique_ptr<ColourDefinition> copy = entry.definition->copyColourDefinition();
    for (int32_t ink = copy->firstInkSourceId(); ink != 0; ink = copy->nextInkSourceId(ink)) {
        InkSourceRecord r;
        copy->inkSourceRecord(ink, r);
        const ColourResource* inkEntry = source.store().colourById(r.inkColourId);
        // Ink ids have a meaning only within their own list, so the link goes by name: ink 5
        // called Red in the source becomes 9 when the target's Red is 9. An ink id with no colour
        // in the source counts as not found.
        const int16_t mapped = inkEntry ? target.findColourIdByName(inkEntry->name(), kColourFlagExactCase) : kNoColourId;
        if (mapped == kNoColourId) return nullptr;
        r.inkColourId = mapped;
        copy->addInkSourceRecord(ink, r);
    }
    return copy;
}

bool isMultiInk(const ColourResource* entry) {
    return entry && entry->definition && entry->definition->colourDefinitionType() == ColourDefinitionType::multiInk;
}

}  // namespace

std::vector<int16_t> appendColoursByName(ColourResourceList& target, const ColourResourceList& source) {
    std::vector<int16_t> changed;
    if (&target == &source) return changed;
    ColourListExchange& exchange = target.exchange();
    for (const ColourDefinitionType type : {ColourDefinitionType::ordinary, ColourDefinitionType::multiInk})
        for (const auto& [sourceId, entry] : source.store().colours) {
            if (!entry || !entry->definition || entry->definition->colourDefinitionType() != type) continue;
            const std::unique_ptr<ColourDefinition> definition = definitionForTarget(source, *entry, exchange);
            if (!definition) continue;
            const int16_t existing = exchange.findColourIdByName(entry->name(), kColourFlagExactCase);
            if (existing != kNoColourId) {
                ColourResource* mine = exchange.colourById(existing);
                // The comparison uses the rewritten definition, so a multi-ink colour that differs
                // only in its ink ids is not reported as changed.
                if (mine && !sameColourDefinition(mine->definition.get(), definition.get()) &&
                    replaceColourInList(target, *mine, *definition) == kResourceDone)
                    changed.push_back(existing);
                continue;
            }
            // Passes the wanted id in and reads the given one back. Source id 12 is asked for when
            // the target has no colour 12; otherwise kNoColourId leaves the choice to
            // addColourDefinition.
            int16_t id = exchange.colourById(int32_t(sourceId)) ? kNoColourId : int16_t(sourceId);
            if (exchange.addColourDefinition(*definition, &id) == kResourceDone && id != kNoColourId)
                changed.push_back(id);
        }
    return changed;
}

int32_t mergeColourListByName(ColourResourceList& target, const ColourResourceList& source) {
    if (&target == &source) return 0;
    ColourListExchange& exchange = target.exchange();
    if (exchange.isLocked()) return kApiLocked;
    // The multi-ink colours go before the inks they use.
    std::vector<int16_t> gone;
    // The ids are gathered first because removing a colour while walking the target's map would
    // disturb the walk.
    for (const bool multiInk : {true, false})
        for (const auto& [id, entry] : target.store().colours)
            if (entry && isMultiInk(entry) == multiInk &&
                source.exchange().findColourIdByName(entry->name(), kColourFlagExactCase) == kNoColourId)
                gone.push_back(int16_t(id));
    // A refused removal ends the merge here, before anything is added and before the header word
    // changes.
    for (int16_t id : gone)
        if (!exchange.removeColour(id)) return kApiLocked;
    appendColoursByName(target, source);
    target.headerWord = source.headerWord;
    return 0;
}

int32_t copyColourListTo(const ColourResourceList& list, ColourResourceList& destination) {
    if (&list == &destination) return 0;
    if (destination.exchange().isLocked()) return kApiLocked;
    destination.assignFrom(list);
    return 0;
}

int32_t readColourListFromHandle(ColourResourceList& list, Handle handle, int32_t size) {
    if (!handle) return 0;
    // Checked before the copy below reads size bytes: 100 bytes asked of a 96-byte handle answer
    // eofErr.
    if (size <= 0 || size > HandleSize(handle)) return eofErr;
    // The block is read in place: a copy of its bytes, so that the caller's stays as it is.
    Handle block = HandleNew(size);
    if (!block) return memFullErr;
    std::memcpy(*block, *handle, size_t(size));
    // Into a list of its own, so that the list takes exactly the block's colours.
    ColourResourceList read;
    const int32_t result = importColourList(read, block, true);
    HandleDispose(block);
    if (result != 1) return result;
    list.assignFrom(read);
    return 0;
}

int32_t indexOfNamedColour(const ColourResourceList& list, const std::string& name) {
    const int32_t n = list.count();
    for (int32_t i = 0; i < n; ++i) {
        const ResourceObject* entry = list.resourceAtIndex(i);
        if (entry && entry->name() == name) return i;
    }
    return -1;
}

ColourAppender::ColourAppender(DocumentRecord* sourceView, ColourResourceList& target, int32_t word)
    : sourceView_(sourceView), target_(target), word_(word) {}

int32_t ColourAppender::appendColourList(ColourResourceList& resourceList) {
    if (sourceView_) {
        // A source document without a model gives a null table; when colourListOf yields no
        // exchange, the stream handle is read instead.
        ColourTable* table = sourceView_->model ? sourceView_->model->colourTable : nullptr;
        if (ColourListExchange* own = colourListOf(table))
            mergeColourListByName(resourceList, own->list());
        else
            readColourListFromHandle(resourceList, streamHandle_, streamSize_);
    } else if (ColourListExchange* defaults = colourListOf(applicationColourTable())) {
        copyColourListTo(defaults->list(), resourceList);
    }
    // Replaces the whole of the target, whereas registerAppendedColour merges into it; when the
    // resource's list is itself the target this does nothing.
    copyColourListTo(resourceList, target_);
    return 0;
}

int32_t ColourAppender::registerAppendedColour(const ColourResourceList& resourceList) {
    appendColoursByName(target_, resourceList);
    return 0;
}
