/*
 * Looks up records by id and streams them after their id pool; reading fills a separate pool and
 * map and installs them only once the last record has passed.
 */
#include "attributes/document_id_table.h"

#include "attributes/attribute_map.h"

bool DocumentIdTable::lookup(uint32_t id, Record* out) const {
    auto found = records.find(id);
    if (found == records.end()) return false;
    // A null out merely asks whether the id has a record.
    if (out) *out = found->second;
    return true;
}

TypedStream& DocumentIdTable::write(TypedStream& stream) {
    ids.write(stream);
    writeIdMapHead(stream, records.size());
    for (const auto& [id, record] : records) {
        stream.write(id);
        for (uint32_t word : record) stream.write(word);
    }
    return stream;
}

TypedStream& DocumentIdTable::read(TypedStream& stream) {
    IdPool pool(0, 0xFFFFFFFE);
    readIdPool(stream, pool);
    std::map<uint32_t, Record> read;
    for (int32_t i = 0, n = readIdMapHead(stream); i < n; ++i) {
        uint32_t id = 0;
        Record record{};
        stream.read(id);
        for (uint32_t& word : record) stream.read(word);
        // An id still free in the pool could be allocated again while its record exists.
        if (pool.isFree(id) || !read.emplace(id, record).second) throwBadAttributeData();
    }
    ids = pool;
    records.swap(read);
    return stream;
}
