// Fuzz target: typed reads of a memory stream over arbitrary bytes, in an order the bytes
// themselves choose; every read either succeeds inside the handle or throws FileErrorB.
#include <cstdint>
#include <cstring>

#include "fileformat/file_error.h"
#include "fileformat/handle_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    Handle h = HandleNew(static_cast<int32_t>(size));
    if (!h) return 0;
    if (size) memcpy(*h, data, size);
    HandleStream s(h, true);
    try {
        for (size_t step = 0; step < size; ++step) {
            int64_t i64;
            int32_t i32;
            int16_t i16;
            uint8_t u8;
            char* text = nullptr;
            char buffer[16];
            Handle out;
            switch (data[step] % 7) {
                case 0: s.read(i64); break;
                case 1: s.read(i32); break;
                case 2: s.read(i16); break;
                case 3: s.read(u8); break;
                case 4: s.read(text); delete[] text; break;
                case 5: s.read(CTextBuffer{buffer, sizeof buffer}); break;
                case 6: s.read(out); HandleDispose(out); break;
            }
        }
    } catch (const FileErrorB&) {
    }
    return 0;
}
