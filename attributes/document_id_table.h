// A document's id table: 16-byte records of four words by 32-bit id, and the pool the
// ids come from. Its document model owns it; it owns its records and pool.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "fileformat/typed_stream.h"
#include "resources/id_pool.h"
#include "toolbox/types.h"

class DocumentIdTable : public RootObject, public Streamable {
public:
    using Record = std::array<uint32_t, 4>;
    static constexpr FourCharCode kTableId = 0x424C4743;  // "CGLB"

    FourCharCode tableId() const { return kTableId; }
    bool isEmpty() const { return records.empty(); }
    // The lowest free id (IdPoolEmpty when none is left); a record is not made.
    uint32_t allocateId() { return ids.allocate(); }
    void releaseId(uint32_t id) { ids.release(id); }
    // Takes exactly this id (IdNotFree when it is taken).
    void reserveId(uint32_t id) { ids.reserve(id); }
    // Copies the record of the id out; false without one.
    bool lookup(uint32_t id, Record* out) const;

    // The pool's free ids, then the records in id-keyed map form (id and four words
    // each). Reading replaces both; a damaged pool, a repeated id or a record under an id
    // the pool calls free throws paramErr and keeps the table as it was.
    TypedStream& read(TypedStream& stream) override;
    TypedStream& write(TypedStream& stream) override;

    IdPool ids{0, 0xFFFFFFFE};
    std::map<uint32_t, Record> records;
};
