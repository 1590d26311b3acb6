// glibc's converters as the oracle of the code-page tests: the character of one byte.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <optional>

// The Unicode character of one byte in a character set; none when glibc maps none.
inline std::optional<char32_t> iconvDecodeByte(const char* charset, uint8_t byte) {
    iconv_t cd = iconv_open("UTF-32LE", charset);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || outLeft != 4) return std::nullopt;
    char32_t c;
    std::memcpy(&c, out, 4);
    return c;
}
