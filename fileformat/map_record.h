// The map record of the part readers and writers: a map of 32-bit keys to one-byte (or
// four-byte) values, written behind the byte-order word "II" and the tag "MLTS".
#pragma once

#include <cstdint>
#include <map>

#include "fileformat/typed_stream.h"
#include "toolbox/types.h"

constexpr FourCharCode kMapRecordTag = fourCC("MLTS");

// Serialises the map it refers to (it does not own it). Value is uint8_t for the records
// of the part streams, uint32_t for those of document open and save.
template <class Value>
class MapRecord : public Streamable {
public:
    explicit MapRecord(std::map<uint32_t, Value>& map) : map_(map) {}

    TypedStream& writeMapToStream(TypedStream& stream) {
        stream.write(static_cast<uint16_t>(kLittleEndianOrder));
        stream.write(static_cast<uint32_t>(kMapRecordTag));
        stream.write(static_cast<int32_t>(map_.size()));
        for (auto& [key, value] : map_) {
            stream.write(key);
            stream.write(value);
        }
        return stream;
    }

    // The word and the tag are read past unchecked; a record that repeats a key keeps
    // its first value. A short record ends in the stream's own end-of-data throw.
    TypedStream& readMapFromStream(TypedStream& stream) {
        map_.clear();
        uint16_t order = 0;
        uint32_t tag = 0;
        int32_t count = 0;
        stream.read(order);
        stream.read(tag);
        stream.read(count);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t key = 0;
            Value value = 0;
            stream.read(key);
            stream.read(value);
            map_.emplace(key, value);
        }
        return stream;
    }

    TypedStream& read(TypedStream& stream) override { return readMapFromStream(stream); }
    TypedStream& write(TypedStream& stream) override { return writeMapToStream(stream); }

private:
    std::map<uint32_t, Value>& map_;
};
