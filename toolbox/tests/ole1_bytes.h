// For tests: the bytes of OLE 1 object streams, little-endian words and counted texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "toolbox/ole1_stream.h"

inline void putOle1Word(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

inline void putOle1Text(std::vector<uint8_t>& v, const std::string& s) {
    putOle1Word(v, uint32_t(s.size() + 1));
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
}

// An embedded object of the class with its native data, then a presentation of the
// class (its size in 0.01 mm, its size word, and the data that follows it).
inline std::vector<uint8_t> embeddedOle1Stream(const std::string& className, std::initializer_list<uint8_t> native,
                                               const std::string& presentationClass, int32_t width, int32_t height,
                                               uint32_t size, std::initializer_list<uint8_t> data) {
    std::vector<uint8_t> v;
    putOle1Word(v, 0x0501);
    putOle1Word(v, kOle1Embedded);
    putOle1Text(v, className);
    putOle1Text(v, "");
    putOle1Text(v, "");
    putOle1Word(v, uint32_t(native.size()));
    v.insert(v.end(), native);
    putOle1Word(v, 0x0501);
    putOle1Word(v, kOle1Presentation);
    putOle1Text(v, presentationClass);
    putOle1Word(v, uint32_t(width));
    putOle1Word(v, uint32_t(height));
    putOle1Word(v, size);
    v.insert(v.end(), data);
    return v;
}
