// Fuzz target of the code-page tables ('CONV' 5 and 8) and byte-swap templates ('SWAP')
// read as resources. The input: a flag byte (bit 0 the direction, bit 1 the string form),
// a 16-bit little-endian length and that many bytes of the code-page table (both 'CONV'
// resources), a 16-bit length and the template, then the record the template is run over
// in both passes. The passes stay within the record, and converting strings stays within
// their room.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fileformat/byte_swap.h"
#include "fileformat/code_page.h"
#include "fileformat/code_page_resources.h"
#include "toolbox/fuzz/scratch_resources.h"

namespace {

constexpr int16_t kTemplateId = 1;
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 16;

bool take(const uint8_t*& at, const uint8_t* end, std::vector<uint8_t>* out) {
    if (end - at < 2) return false;
    const size_t n = at[0] | at[1] << 8;
    at += 2;
    if (static_cast<size_t>(end - at) < n) return false;
    out->assign(at, at + n);
    at += n;
    return true;
}

// The record with guard bytes behind it: a pass that writes past the record changes them.
void runPass(const std::vector<uint8_t>& record, int flags, bool clamp) {
    std::vector<uint8_t> bytes(record);
    bytes.insert(bytes.end(), kGuardBytes, kGuard);
    const auto n = static_cast<int32_t>(record.size());
    if (clamp) clampStringsByTemplate(bytes.data(), kTemplateId, n, (flags >> 1) & 1);
    else swapBytesByTemplate(bytes.data(), kTemplateId, n, flags & 1);
    for (size_t i = record.size(); i < bytes.size(); ++i)
        if (bytes[i] != kGuard) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const uint8_t* at = data + 1;
    const uint8_t* end = data + size;
    const int flags = data[0];
    std::vector<uint8_t> table, templ;
    if (!take(at, end, &table) || !take(at, end, &templ)) return 0;
    const std::vector<uint8_t> record(at, end);
    {
        ScratchResources resources({{fourCC("CONV"), 5, 0, "", table},
                                    {fourCC("CONV"), 8, 0, "", table},
                                    {fourCC("SWAP"), kTemplateId, 0, "", templ}});
        if (!resources.isOpen()) return 0;
        const OSErr loaded = loadCodePageResources();
        if (loaded != noErr && loaded != resNotFound) abort();
        if ((loaded == noErr) != (table.size() >= 256)) abort();
        runPass(record, flags, false);
        runPass(record, flags, true);
        // A length-prefixed string in a 256-byte room, there and back; and the record as a
        // string field of its own size, in the flag's direction.
        uint8_t text[256] = {};
        const size_t n = record.size() < 255 ? record.size() : 255;
        text[0] = static_cast<uint8_t>(n);
        if (n) std::memcpy(text + 1, record.data(), n);
        convertStringForm(text, 1);
        convertStringForm(text, 0);
        if (!record.empty()) {
            std::vector<uint8_t> field(record);
            field.insert(field.end(), kGuardBytes, kGuard);
            convertStringField(field.data(), static_cast<int32_t>(record.size()), flags & 1);
            for (size_t i = record.size(); i < field.size(); ++i)
                if (field[i] != kGuard) abort();
        }
        // The tables are the resource's: they go before the file closes.
        unloadCodePageResources();
        releaseSwapTemplates();
    }
    return 0;
}
