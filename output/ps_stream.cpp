#include "output/ps_stream.h"

#include <cstdlib>

#include "resources/resource_list.h"

namespace {

PsStream* gCurrent = nullptr;

constexpr char kLineEnd[] = "\n";
constexpr char kSpace[] = " ";

}  // namespace

PsStream* currentPsStream() { return gCurrent; }
void setCurrentPsStream(PsStream* stream) { gCurrent = stream; }

int16_t& postScriptErrorWord() {
    static int16_t word = 0;
    return word;
}

void psWriteRawBytes(const void* bytes, int32_t length) {
    if (!gCurrent || !bytes || length <= 0 || postScriptErrorWord() != 0) return;
    gCurrent->bytes.append(static_cast<const char*>(bytes), size_t(length));
}

void psWriteSpacingBefore(uint32_t flags) {
    if (flags & kPsLineEndBefore) psWriteRawBytes(kLineEnd, sizeof kLineEnd - 1);
    else if (flags & kPsSpaceBefore) psWriteRawBytes(kSpace, sizeof kSpace - 1);
}

void psWriteSpacingAfter(uint32_t flags) {
    if (flags & kPsLineEndAfter) psWriteRawBytes(kLineEnd, sizeof kLineEnd - 1);
    else if (flags & kPsSpaceAfter) psWriteRawBytes(kSpace, sizeof kSpace - 1);
}

void psWriteText(std::string_view text, uint32_t flags) {
    psWriteSpacingBefore(flags);
    psWriteRawBytes(text.data(), int32_t(text.size()));
    psWriteSpacingAfter(flags);
}

void psWriteString(int16_t list, int16_t index, uint32_t flags) { psWriteText(programListString(list, index), flags); }

void psWriteInteger(int32_t value) { psWriteText(std::to_string(value), kPsSpaceAfter); }

void psWriteFixedDecimals(Fixed value, int32_t decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 6) decimals = 6;
    int64_t scale = 1;
    for (int32_t i = 0; i < decimals; ++i) scale *= 10;
    const bool negative = value < 0;
    const int64_t magnitude = std::llabs(int64_t(value));
    const int64_t scaled = (magnitude * scale + 0x8000) >> 16;
    std::string text = negative && scaled ? "-" : "";
    text += std::to_string(scaled / scale);
    if (decimals) {
        std::string fraction = std::to_string(scaled % scale);
        text += '.';
        text.append(size_t(decimals) - fraction.size(), '0');
        text += fraction;
    }
    text += ' ';
    psWriteRawBytes(text.data(), int32_t(text.size()));
}
