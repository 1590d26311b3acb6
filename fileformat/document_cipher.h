// The cipher of stored handles in enciphered documents: XTEA, a 64-bit block cipher with
// a 128-bit key, keyed by the document's cipher context. The key comes from the cipher
// settings, a small settings record with a default value.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// The program's cipher setting: the key that new cipher contexts take.
struct DocumentCipherSettings {
    uint32_t key[4] = {0x9E3779B9, 0x7F4A7C15, 0xF39CC060, 0x5CEDC834};
};
const DocumentCipherSettings& documentCipherSettings();
void setDocumentCipherSettings(const DocumentCipherSettings& settings);

// A document's cipher context, owned by its document record: encipherment is on when the
// first byte is not 0.
#define DOCUMENT_CIPHER_CONTEXT_FIELDS(FIELD) \
    FIELD(enciphers, 0, uint8_t, keep)         \
    FIELD(reserved, 1, uint8_t[3], keep)       \
    FIELD(key, 4, uint32_t[4], swap)
GALLEY_RECORD(DocumentCipherContext, 20, DOCUMENT_CIPHER_CONTEXT_FIELDS)

// A context that enciphers (or not) with the key of the current settings.
DocumentCipherContext makeCipherContext(bool enciphers);

// Enciphers (1) or deciphers (0) length bytes in place, length a multiple of 8; the
// 32-bit halves of each block are taken in the byte order of the file.
void cipherBuffer(const DocumentCipherContext* context, uint8_t* data, int32_t length, int encipher,
                  ByteOrderWord order);
void encipherPair(const DocumentCipherContext* context, uint32_t* word0, uint32_t* word1);
void decipherPair(const DocumentCipherContext* context, uint32_t* word0, uint32_t* word1);
