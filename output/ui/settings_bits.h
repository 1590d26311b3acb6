// Bits and fields of the 32-bit flag words in the packed output settings records, which
// may not be aligned for a 32-bit word: every read and write copies the bytes.
#pragma once

#include <cstdint>
#include <cstring>

class FlagsWord {
public:
    explicit FlagsWord(void* at) : at_(at) {}
    operator uint32_t() const {
        uint32_t v;
        std::memcpy(&v, at_, sizeof v);
        return v;
    }
    FlagsWord& operator=(uint32_t v) {
        std::memcpy(at_, &v, sizeof v);
        return *this;
    }
    FlagsWord& operator&=(uint32_t mask) { return *this = uint32_t(*this) & mask; }
    FlagsWord& operator|=(uint32_t bits) { return *this = uint32_t(*this) | bits; }

private:
    void* at_;
};

inline void setBit(FlagsWord word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }
inline uint32_t field(uint32_t word, uint32_t mask, int shift) { return (word & mask) >> shift; }
inline void setField(FlagsWord word, uint32_t mask, int shift, uint32_t value) {
    word = (word & ~mask) | ((value << shift) & mask);
}
