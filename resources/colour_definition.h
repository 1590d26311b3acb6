// What the resource lists use of a colour's definition object (the colour code's
// ordinary and multi-ink colours implement it): its type, name, two property words and,
// for multi-ink colours, its ink sources. The colour entry of a list owns its definition.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "toolbox/record_layout.h"

class SignedIdPool;

// An ink source of a multi-ink colour: the multi-ink colour's id, the ink colour's id and
// the share data that the colour code gives meaning.
#define INK_SOURCE_RECORD_FIELDS(FIELD)      \
    FIELD(colourId, 0, int16_t, swap)        \
    FIELD(inkColourId, 2, int16_t, swap)     \
    FIELD(shareData, 4, uint8_t[24], keep)
GALLEY_RECORD(InkSourceRecord, 28, INK_SOURCE_RECORD_FIELDS)

enum class ColourDefinitionType : int32_t { ordinary = 0, multiInk = 1 };

class ColourDefinition {
public:
    virtual ~ColourDefinition();
    // A new definition equal to this one, the caller's.
    virtual std::unique_ptr<ColourDefinition> copyColourDefinition() const = 0;
    virtual ColourDefinitionType colourDefinitionType() const = 0;
    virtual std::string colourDefinitionName() const = 0;
    virtual void setColourDefinitionName(const std::string& name) = 0;
    // The property byte (bits 0x80 and 0x40 are read) and the state word (bit 0x4).
    virtual uint8_t propertyByte() const { return 0; }
    virtual uint32_t stateWord() const { return 0; }
    // The pool from which ink source ids come, handed over by the colour's store.
    virtual void takeInkSourceIdPool(SignedIdPool*) {}

    // Ink sources, by id in ascending order (multi-ink colours only hold any).
    int32_t firstInkSourceId() const;
    // The id after id; 0 at the end or when id is not present.
    int32_t nextInkSourceId(int32_t id) const;
    // False and a zeroed out when absent.
    bool inkSourceRecord(int32_t id, InkSourceRecord& out) const;
    // The first ink source of that ink colour; 0 when none or for an id with bit 15 set.
    int32_t inkSourceOfInk(int32_t inkColourId) const;
    int32_t inkSourceCount() const { return static_cast<int32_t>(inkSources_.size()); }
    void clearInkSources() { inkSources_.clear(); }
    void addInkSourceRecord(int32_t id, const InkSourceRecord& record) { inkSources_[id] = record; }
    void removeInkSourceRecord(int32_t id) { inkSources_.erase(id); }

protected:
    ColourDefinition() = default;
    ColourDefinition(const ColourDefinition&) = default;

private:
    std::map<int32_t, InkSourceRecord> inkSources_;
};
