// TypedStream: the interface of typed stream operations, one facet per value type, which
// HandleStream (memory) and DocumentCodec (a document file) implement; and Streamable,
// the interface of objects that write and read themselves through such a stream.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

class TypedStream;

// An object stored in a stream: read comes first after the destructor, write second.
class Streamable {
public:
    virtual ~Streamable() = default;
    virtual TypedStream& read(TypedStream& stream) = 0;
    virtual TypedStream& write(TypedStream& stream) = 0;
};

// The caller's buffer that the non-allocating text read fills: the text and its NUL must
// fit in capacity bytes, else the read fails.
struct CTextBuffer {
    char* text;
    int32_t capacity;
};

// One facet: the write and read of one value type; both return the whole stream.
template <class W, class R>
class StreamFacet {
public:
    virtual ~StreamFacet() = default;
    virtual TypedStream& write(W value) = 0;
    virtual TypedStream& read(R value) = 0;
};

// The twelve facets, in their fixed order. Text facets: a 32-bit length, then the bytes
// without a terminator; facet 0 reads into the caller's buffer, facet 1 into a new buffer
// of length + 1 bytes that the caller frees with delete[]. A null text is written as
// length 0.
using ConstTextFacet = StreamFacet<const char*, CTextBuffer>;
using TextFacet = StreamFacet<char*, char*&>;
using Int64Facet = StreamFacet<int64_t, int64_t&>;
using UInt64Facet = StreamFacet<uint64_t, uint64_t&>;
using Int32Facet = StreamFacet<int32_t, int32_t&>;
using UInt32Facet = StreamFacet<uint32_t, uint32_t&>;
using Int16Facet = StreamFacet<int16_t, int16_t&>;
using UInt16Facet = StreamFacet<uint16_t, uint16_t&>;
using Int8Facet = StreamFacet<int8_t, int8_t&>;
using UInt8Facet = StreamFacet<uint8_t, uint8_t&>;
using HandleFacet = StreamFacet<Handle, Handle&>;
using ObjectFacet = StreamFacet<Streamable&, Streamable&>;

template <class... Facets>
class TypedStreamFacets : public Facets... {
public:
    using Facets::write...;
    using Facets::read...;
};

// Failures are thrown, never returned: the implementations say what they throw.
class TypedStream
    : public TypedStreamFacets<ConstTextFacet, TextFacet, Int64Facet, UInt64Facet, Int32Facet, UInt32Facet,
                               Int16Facet, UInt16Facet, Int8Facet, UInt8Facet, HandleFacet, ObjectFacet> {
public:
    ~TypedStream() override = default;

    // The integer facets differ only by width: each stream stores and loads an integer of
    // 1, 2, 4 or 8 bytes, given by address as it lies in host memory.
    TypedStream& write(int64_t v) override { return writeInteger(&v, 8); }
    TypedStream& read(int64_t& v) override { return readInteger(&v, 8); }
    TypedStream& write(uint64_t v) override { return writeInteger(&v, 8); }
    TypedStream& read(uint64_t& v) override { return readInteger(&v, 8); }
    TypedStream& write(int32_t v) override { return writeInteger(&v, 4); }
    TypedStream& read(int32_t& v) override { return readInteger(&v, 4); }
    TypedStream& write(uint32_t v) override { return writeInteger(&v, 4); }
    TypedStream& read(uint32_t& v) override { return readInteger(&v, 4); }
    TypedStream& write(int16_t v) override { return writeInteger(&v, 2); }
    TypedStream& read(int16_t& v) override { return readInteger(&v, 2); }
    TypedStream& write(uint16_t v) override { return writeInteger(&v, 2); }
    TypedStream& read(uint16_t& v) override { return readInteger(&v, 2); }
    TypedStream& write(int8_t v) override { return writeInteger(&v, 1); }
    TypedStream& read(int8_t& v) override { return readInteger(&v, 1); }
    TypedStream& write(uint8_t v) override { return writeInteger(&v, 1); }
    TypedStream& read(uint8_t& v) override { return readInteger(&v, 1); }
    // The object facet is the same for every stream: the object does the work.
    TypedStream& write(Streamable& object) override { return object.write(*this); }
    TypedStream& read(Streamable& object) override { return object.read(*this); }
    using TypedStreamFacets::write;
    using TypedStreamFacets::read;

protected:
    virtual TypedStream& writeInteger(const void* value, int width) = 0;
    virtual TypedStream& readInteger(void* value, int width) = 0;
};
