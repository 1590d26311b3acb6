// The colour table core that every colour store holds for the colour code: small records
// under ids that the core hands out itself, walked with cursors in ascending id order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>

#include "resources/id_pool.h"
#include "resources/root_classes.h"

class TypedStream;

// Three values and a word; the colour code gives them meaning.
struct ColourTableRecord {
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    int16_t word = 0;
    friend bool operator==(const ColourTableRecord&, const ColourTableRecord&) = default;
};

// A stored core whose record count is negative or whose ids repeat.
class ColourTableDamaged : public std::runtime_error {
public:
    ColourTableDamaged() : std::runtime_error("the stored colour table is damaged") {}
};

using ColourTableRecords = std::map<int32_t, ColourTableRecord>;

// A position in the core: a copy of one element, or nowhere. Cursors hold copies, so they
// stay valid while elements come and go. Stepping a cursor that stands nowhere is a
// caller's error; callers test standsNowhere first.
class ColourTableCursor : public SecondaryRoot {
public:
    struct Element {
        int32_t id;
        ColourTableRecord record;
    };
    ColourTableCursor(const ColourTableRecords* records, const Element* at);
    bool standsNowhere() const { return !current_; }
    const Element& current() const { return *current_; }
    // To the element with the nearest id above the held one (also when the held element
    // is gone), or nowhere after the last.
    void next();
    // To the element with the nearest id below the held one, or nowhere before the first.
    void previous();

private:
    void hold(ColourTableRecords::const_iterator at);

    const ColourTableRecords* records_;
    std::unique_ptr<Element> current_;
};

class ColourTableCore : public SecondaryRoot, public RootObject {
public:
    static constexpr int32_t kInitialTableValue = 68;
    static constexpr int32_t kLastId = 0x7FFFFFFE;

    ColourTableCore() : idPool(1, kLastId) {}
    ColourTableCore(const ColourTableCore&) = default;
    ColourTableCore& operator=(const ColourTableCore&) = default;

    bool isEmpty() const { return records.empty(); }
    std::unique_ptr<ColourTableCursor> newCursorAtFirst() const;
    std::unique_ptr<ColourTableCursor> newEmptyCursor() const;
    // At the first element whose id is not less than id.
    std::unique_ptr<ColourTableCursor> newCursorAt(int32_t id) const;

    // The core's stream form: the table value, the pool, the count, then each element's id
    // and four values. Reading restores what writing saved, or throws and keeps the core.
    void write(TypedStream& stream) const;
    void read(TypedStream& stream);

    int32_t tableValue = kInitialTableValue;
    SignedIdPool idPool;
    ColourTableRecords records;
};
