// Writing into a part of a new document file as a writer of either byte order does, and
// reading it back through the document codec: the round trip of stored objects in tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "fileformat/block_document_file.h"
#include "fileformat/byte_order.h"
#include "fileformat/document_codec.h"
#include "fileformat/format_handler.h"
#include "fileformat/typed_stream.h"

// Writes into a part of a document file as a writer of the file's byte order does:
// integers and text lengths in that order, texts as bytes, handles as units of the part.
class PartWriter : public TypedStream {
public:
    PartWriter(DocumentFile& file, int32_t part, bool bigEndian) : file_(file), part_(part), big_(bigEndian) {}
    TypedStream& write(const char* text) override {
        const int32_t n = text ? int32_t(strlen(text)) : 0;
        write(n);
        raw(text, n);
        return *this;
    }
    TypedStream& write(char* text) override { return write(static_cast<const char*>(text)); }
    TypedStream& write(Handle h) override {
        EXPECT_EQ(file_.writeHandle(part_, h, 0, 1), noErr);
        return *this;
    }
    TypedStream& read(CTextBuffer) override { throw 0; }
    TypedStream& read(char*&) override { throw 0; }
    TypedStream& read(Handle&) override { throw 0; }
    using TypedStream::read;
    using TypedStream::write;

protected:
    TypedStream& writeInteger(const void* v, int width) override {
        uint8_t bytes[8];
        memcpy(bytes, v, size_t(width));
        if (big_) std::reverse(bytes, bytes + width);
        raw(bytes, width);
        return *this;
    }
    TypedStream& readInteger(void*, int) override { throw 0; }

private:
    void raw(const void* bytes, int32_t n) {
        if (n > 0) { EXPECT_EQ(file_.writeBytes(part_, n, bytes, 0), noErr); }
    }
    DocumentFile& file_;
    int32_t part_;
    bool big_;
};

// Writes through a part of a new document file of the byte order and reads it back.
inline void throughDocumentFile(ByteOrderWord order, const std::function<void(TypedStream&)>& write,
                         const std::function<void(TypedStream&)>& read) {
    Handle image = HandleNew(0);
    {
        BlockDocumentFile file(nullptr, image, true, newFormatHandler('D'), 2, order);
        const int32_t part = file.newPartId();
        ASSERT_EQ(file.createPart(part, file.blockSize() - 4, false), noErr);
        PartWriter writer(file, part, order == kBigEndianOrder);
        write(writer);
        DocumentCodec codec(&file, nullptr, nullptr, 'D', 0, false);
        codec.selectPart(part, false);
        read(codec);
    }
    HandleDispose(image);
}
