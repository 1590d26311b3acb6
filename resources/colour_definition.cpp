/*
 * Answers lookups in an id-ordered map of ink sources, where 0 means no id, so a walk starts with
 * firstInkSourceId and ends at 0.
 */
#include "resources/colour_definition.h"

ColourDefinition::~ColourDefinition() = default;

int32_t ColourDefinition::firstInkSourceId() const { return inkSources_.empty() ? 0 : inkSources_.begin()->first; }

int32_t ColourDefinition::nextInkSourceId(int32_t id) const {
    auto at = inkSources_.find(id);
    // The step happens only for an id that was found, so the end iterator is not incremented.
    if (at == inkSources_.end() || ++at == inkSources_.end()) return 0;
    return at->first;
}

bool ColourDefinition::inkSourceRecord(int32_t id, InkSourceRecord& out) const {
    auto at = inkSources_.find(id);
    out = at == inkSources_.end() ? InkSourceRecord{} : at->second;
    return at != inkSources_.end();
}

int32_t ColourDefinition::inkSourceOfInk(int32_t inkColourId) const {
    if (inkColourId & 0x8000) return 0;
    for (const auto& [id, record] : inkSources_)
        if (record.inkColourId == inkColourId) return id;
    return 0;
}
