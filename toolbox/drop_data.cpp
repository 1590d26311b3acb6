/*
 * Turns dropped files, text and pictures into memory blocks and reads such blocks back.
 * DroppedItemsData picks the block by the requested format, and dropFilesBlock lays out the file
 * list that DragQueryFileA later walks. The readers check sizes and offsets against the block's
 * own size before they follow them, since a block may come from another program. The writers
 * refuse anything whose size does not fit the signed 32-bit size of a block.
 */
#include "toolbox/drop_data.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "toolbox/clipboard.h"

namespace {
int32_t textMode = 1;
}  // namespace

std::u16string droppedTextCharacters(const void* block, size_t size) {
    std::u16string out;
    if (!block || size < sizeof(char16_t)) return out;
    // The division drops an odd last byte: 7 bytes give 3 characters.
    const size_t whole = size / sizeof(char16_t);
    const auto* bytes = static_cast<const unsigned char*>(block);
    out.reserve(whole);
    for (size_t i = 0; i < whole; ++i) {
        char16_t c;
        // Copied bytewise because the block need not be aligned for char16_t.
        std::memcpy(&c, bytes + i * sizeof(char16_t), sizeof c);
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

std::u16string droppedTextOfBlock(Handle block) {
    if (!block || !*block) return {};
    const int32_t size = HandleSize(block);
    if (size <= 0) return {};
    // The lock keeps the bytes in place while *block is read. The characters are copied out before
    // the unlock, so the result does not depend on the block.
    HandleLock(block);
    std::u16string out = droppedTextCharacters(*block, static_cast<size_t>(size));
    HandleUnlock(block);
    return out;
}

namespace {
constexpr uint32_t kDropFilesHeader = 20;
}  // namespace

Handle dropFilesBlock(const std::vector<std::string>& paths) {
    // The header plus the NUL that ends the list; each path then adds its length and one NUL. For
    // "a.txt" and "bc" that is 21 + 6 + 3 = 30 bytes.
    size_t size = kDropFilesHeader + 1;
    for (const std::string& p : paths) {
        // An empty path would read as the end of the list, and a NUL inside one would split it in
        // two.
        if (p.empty() || p.find('\0') != std::string::npos) return nullptr;
        size += p.size() + 1;
        if (size > size_t(std::numeric_limits<int32_t>::max())) return nullptr;
    }
    // The cleared memory supplies every NUL, the zero drop point and the zero flag for wide names,
    // so only the offset and the path bytes are written below.
    Handle block = HandleNewClear(static_cast<int32_t>(size));
    if (!block) return nullptr;
    uint8_t* at = HandleAs<uint8_t>(block);
    const uint32_t offset = kDropFilesHeader;
    std::memcpy(at, &offset, sizeof offset);
    size_t put = kDropFilesHeader;
    for (const std::string& p : paths) {
        std::memcpy(at + put, p.data(), p.size());
        put += p.size() + 1;
    }
    return block;
}

uint32_t DragQueryFileA(Handle drop, uint32_t index, char* out, uint32_t size) {
    if (!drop || !*drop) return 0;
    const int32_t held = HandleSize(drop);
    if (held < int32_t(kDropFilesHeader)) return 0;
    const auto end = static_cast<size_t>(held);
    const uint8_t* at = HandleAs<uint8_t>(drop);
    uint32_t offset, wide;
    std::memcpy(&offset, at, sizeof offset);
    std::memcpy(&wide, at + 16, sizeof wide);
    // An offset inside the header or at the block's end or beyond is refused, which keeps the
    // first read of at[p] within the block.
    if (wide || offset < kDropFilesHeader || offset >= end) return 0;
    // Each name must end within the block; an unended one ends the list.
    uint32_t count = 0;
    for (size_t p = offset; p < end && at[p];) {
        const void* nul = std::memchr(at + p, 0, end - p);
        if (!nul) break;
        const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (at + p));
        // Index 0xFFFFFFFF matches no entry, so the walk runs to the end and count holds the
        // total.
        if (count == index) {
            if (out && size) {
                const size_t copied = std::min<size_t>(length, size - 1);
                std::memcpy(out, at + p, copied);
                out[copied] = 0;
            }
            // Answers the full length even when the copy was cut: "a.txt" with size 4 stores "a.t"
            // and returns 5.
            return static_cast<uint32_t>(length);
        }
        ++count;
        p += length + 1;
    }
    return index == 0xFFFFFFFF ? count : 0;
}

// On failure out is left untouched. The request's index and target device play no part in the
// choice.
bool DroppedItemsData::getData(const DropDataRequest& request, DropDataMedium* out) {
    if (!out || request.medium != kDropMediumGlobalMemory || request.aspect != kDropAspectContent) return false;
    Handle block = nullptr;
    if (request.format == kClipDroppedFiles && !paths_.empty()) {
        block = dropFilesBlock(paths_);
    } else if (request.format == kClipUnicodeText && !text_.empty()) {
        // One more character for the NUL: 3 characters take 8 bytes, of which 6 are copied and the
        // cleared last 2 end the text.
        const size_t bytes = (text_.size() + 1) * sizeof(char16_t);
        if (bytes > size_t(std::numeric_limits<int32_t>::max())) return false;
        block = HandleNewClear(static_cast<int32_t>(bytes));
        if (block) std::memcpy(*block, text_.data(), text_.size() * sizeof(char16_t));
    } else if (request.format == kClipDib && !picture_.empty()) {
        if (picture_.size() > size_t(std::numeric_limits<int32_t>::max())) return false;
        // Needs no clearing, as the copy fills the whole block.
        block = HandleNew(static_cast<int32_t>(picture_.size()));
        if (block) std::memcpy(*block, picture_.data(), picture_.size());
    }
    if (!block) return false;
    out->medium = kDropMediumGlobalMemory;
    out->memory = block;
    return true;
}

int32_t DropTextMode() { return textMode; }
void DropSetTextMode(int32_t mode) { textMode = mode; }
