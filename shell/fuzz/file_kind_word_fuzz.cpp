// Fuzz target: the kind word of a file's header, read from a file holding arbitrary
// bytes, as the open command reads it before it chooses how to open the file.
#include <cstdint>

#include "fileformat/fuzz/scratch_file.h"
#include "shell/commands/shell_command_handlers.h"
#include "toolbox/types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 12) return 0;
    const int16_t ref = scratchFileWith(data, size);
    uint16_t kind = 0xFFFF;
    const int32_t result = readFileKindWordAt(ref, &kind);
    // Short or odd files are refused and leave the kind as it was.
    const bool whole = size >= 16;
    if (!whole && result != eofErr) __builtin_trap();
    if (result != 0 && kind != 0xFFFF) __builtin_trap();
    return 0;
}
