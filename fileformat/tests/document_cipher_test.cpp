/*
 * Checks cipherBuffer, encipherPair and decipherPair against fixed known answers and against a
 * second XTEA written out below, in both byte orders. The known-answer test turns hex text into
 * bytes and key words, while the random test draws its keys and blocks from a seeded generator.
 * The last test changes the shared cipher settings, which new contexts take their key from, and
 * puts them back before it checks anything.
 */
#include "fileformat/document_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// XTEA as Needham and Wheeler published it (64 cycles are 32 rounds of two half-steps),
// written apart from the code under test.
void referenceEncipher(unsigned cycles, uint32_t v[2], const uint32_t k[4]) {
    // Each pass does both half-steps, so 64 cycles make 32 passes. The first half-step picks its
    // key word with the old sum and the second with the new one. In the first pass sum is 0 and
    // picks k[0], then 0x9E3779B9 picks k[3] through bits 11 and 12.
    uint32_t y = v[0], z = v[1], sum = 0;
    const uint32_t delta = 0x9E3779B9;
    for (unsigned n = cycles / 2; n > 0; --n) {
        y += ((z << 4 ^ z >> 5) + z) ^ (sum + k[sum & 3]);
        sum += delta;
        z += ((y << 4 ^ y >> 5) + y) ^ (sum + k[sum >> 11 & 3]);
    }
    v[0] = y;
    v[1] = z;
}

uint32_t bigEndianWord(const uint8_t* p) {
    // Widening each byte before the shift keeps a first byte of 0x80 or more from being shifted
    // into the sign bit of an int.
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

std::vector<uint8_t> hexBytes(const char* hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        // Setting bit 0x20 folds capitals to small letters, so 'E' and 'e' both give 14. The text
        // must hold hex digits only, and "de" becomes 13 << 4 | 14, or 0xDE.
        auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        out.push_back(static_cast<uint8_t>(digit(hex[i]) << 4 | digit(hex[i + 1])));
    }
    return out;
}

DocumentCipherContext contextOfKey(const std::vector<uint8_t>& key16) {
    DocumentCipherContext c = makeCipherContext(true);
    // The key words are read big-endian whatever the order of the data, and key16 must hold 16
    // bytes. A key starting 01234567 gives key[0] = 0x01234567.
    for (int i = 0; i < 4; ++i) c.key[i] = bigEndianWord(key16.data() + 4 * i);
    return c;
}

// Published XTEA vectors (as the Bouncy Castle suite gives them): key, plain and cipher
// text in big-endian bytes, as a document saved in 'MM' order holds its blocks.
TEST(DocumentCipher, KnownAnswersInBigEndianBlocks) {
    struct Case { const char* key; const char* plain; const char* cipher; };
    const Case cases[] = {
        {"00000000000000000000000000000000", "0000000000000000", "dee9d4d8f7131ed9"},
        {"00000000000000000000000000000000", "0102030405060708", "065c1b8975c6a816"},
        {"0123456712345678234567893456789a", "0000000000000000", "1ff9a0261ac64264"},
        {"0123456712345678234567893456789a", "0102030405060708", "8c67155b2ef91ead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + std::string(" ") + c.plain);
        DocumentCipherContext context = contextOfKey(hexBytes(c.key));
        std::vector<uint8_t> data = hexBytes(c.plain);
        // The buffer is changed in place: 1 enciphers it, and 0 below must bring the same bytes
        // back to the plain text.
        cipherBuffer(&context, data.data(), 8, 1, kBigEndianOrder);
        EXPECT_EQ(data, hexBytes(c.cipher));
        cipherBuffer(&context, data.data(), 8, 0, kBigEndianOrder);
        EXPECT_EQ(data, hexBytes(c.plain));
    }
}

// Random keys and blocks against the reference, in both byte orders of the file: the
// halves of each block are words in the file's order.
TEST(DocumentCipher, AgreesWithTheReferenceInBothByteOrders) {
    // The fixed seed gives the same keys and blocks in each run, so a failing trial can be
    // repeated.
    std::mt19937 random(11);
    for (int trial = 0; trial < 200; ++trial) {
        DocumentCipherContext context = makeCipherContext(true);
        for (uint32_t& k : context.key) k = random();
        uint32_t words[6];
        for (uint32_t& w : words) w = random();
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(trial);
            uint8_t data[24];
            for (int i = 0; i < 6; ++i) {
                uint32_t w = order == kBigEndianOrder ? __builtin_bswap32(words[i]) : words[i];
                std::memcpy(data + 4 * i, &w, 4);
            }
            cipherBuffer(&context, data, 20, 1, order);  // the last 4 bytes are no block
            for (int b = 0; b < 2; ++b) {
                uint32_t v[2] = {words[2 * b], words[2 * b + 1]};
                referenceEncipher(64, v, context.key);
                for (int h = 0; h < 2; ++h) {
                    uint32_t got;
                    std::memcpy(&got, data + 8 * b + 4 * h, 4);
                    if (order == kBigEndianOrder) got = __builtin_bswap32(got);
                    EXPECT_EQ(got, v[h]);
                }
            }
            uint32_t tail;
            std::memcpy(&tail, data + 16, 4);
            EXPECT_EQ(order == kBigEndianOrder ? __builtin_bswap32(tail) : tail, words[4])
                << "a part-block stays as it is";

            uint32_t w0 = words[0], w1 = words[1];
            // The pair functions take words already in host order, so the result must not depend
            // on the order of this pass.
            encipherPair(&context, &w0, &w1);
            uint32_t v[2] = {words[0], words[1]};
            referenceEncipher(64, v, context.key);
            EXPECT_EQ(w0, v[0]);
            EXPECT_EQ(w1, v[1]);
            decipherPair(&context, &w0, &w1);
            EXPECT_EQ(w0, words[0]);
            EXPECT_EQ(w1, words[1]);
        }
    }
}

TEST(DocumentCipher, NewContextsTakeTheKeyOfTheSettings) {
    const DocumentCipherSettings saved = documentCipherSettings();
    DocumentCipherSettings other;
    other.key[2] ^= 1;
    setDocumentCipherSettings(other);
    DocumentCipherContext context = makeCipherContext(false);
    // The context was made while the changed key was in force. Checking it after the restore shows
    // that it holds its own copy of the key.
    setDocumentCipherSettings(saved);
    EXPECT_EQ(context.enciphers, 0);
    EXPECT_EQ(std::memcmp(context.key, other.key, sizeof other.key), 0);
    EXPECT_NE(std::memcmp(makeCipherContext(true).key, other.key, sizeof other.key), 0);
}

}  // namespace
