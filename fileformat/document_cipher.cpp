/*
 * Enciphers and deciphers 8-byte blocks, each by itself, with no state carried from one to the
 * next. A context takes a copy of the key when it is made, so later changes of the settings reach
 * new contexts only. None of the cipher calls looks at the context's enciphers byte: the caller
 * must test it first.
 */
#include "fileformat/document_cipher.h"

#include <cstring>

namespace {

DocumentCipherSettings& settings() {
    // Built with its default key on the first call, so it can be used during start-up in whatever
    // order.
    static DocumentCipherSettings s;
    return s;
}

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr int kRounds = 32;

// The key may lie unaligned in a packed record: it is copied out before use.
void xteaEncipher(const void* keyWords, uint32_t& v0, uint32_t& v1) {
    uint32_t key[4];
    std::memcpy(key, keyWords, sizeof key);
    uint32_t sum = 0;
    for (int i = 0; i < kRounds; ++i) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        sum += kDelta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
}

void xteaDecipher(const void* keyWords, uint32_t& v0, uint32_t& v1) {
    uint32_t key[4];
    std::memcpy(key, keyWords, sizeof key);
    // The product wraps to 32 bits, giving the sum with which enciphering ends; unsigned
    // arithmetic makes this well defined.
    uint32_t sum = kDelta * kRounds;
    for (int i = 0; i < kRounds; ++i) {
        // Undoes a round backwards: v1 first, with the sum that enciphered it, then the sum, then
        // v0.
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        sum -= kDelta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    }
}

uint32_t load(const uint8_t* p, bool bigEndian) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    // The host is taken to be little-endian, so only big-endian data is swapped.
    return bigEndian ? __builtin_bswap32(v) : v;
}

void put(uint8_t* p, uint32_t v, bool bigEndian) {
    if (bigEndian) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

}  // namespace

const DocumentCipherSettings& documentCipherSettings() { return settings(); }
void setDocumentCipherSettings(const DocumentCipherSettings& s) { settings() = s; }

DocumentCipherContext makeCipherContext(bool enciphers) {
    DocumentCipherContext context;
    context.enciphers = enciphers ? 1 : 0;
    std::memcpy(context.key, settings().key, sizeof context.key);
    return context;
}

void cipherBuffer(const DocumentCipherContext* context, uint8_t* data, int32_t length, int encipher,
                  ByteOrderWord order) {
    if (!context || !data || length <= 0) return;
    bool bigEndian = order == kBigEndianOrder;
    // Bytes behind the last whole block stay as they are: of 20 bytes, the first 16 are changed.
    for (int32_t at = 0; at + 8 <= length; at += 8) {
        uint32_t v0 = load(data + at, bigEndian), v1 = load(data + at + 4, bigEndian);
        if (encipher)
            xteaEncipher(context->key, v0, v1);
        else
            xteaDecipher(context->key, v0, v1);
        put(data + at, v0, bigEndian);
        put(data + at + 4, v1, bigEndian);
    }
}

// Takes the words in host order, with no byte-order step; a null context leaves them unchanged.
void encipherPair(const DocumentCipherContext* context, uint32_t* word0, uint32_t* word1) {
    if (context) xteaEncipher(context->key, *word0, *word1);
}

void decipherPair(const DocumentCipherContext* context, uint32_t* word0, uint32_t* word1) {
    if (context) xteaDecipher(context->key, *word0, *word1);
}
