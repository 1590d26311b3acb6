// Fuzz target: a story text record and its text blocks from arbitrary bytes, read,
// converted to the host form, edited and written again. The first byte chooses the
// version (67 or 68) and the byte order; the next four blocks of the file take the
// following bytes; the rest is the record. A record that is refused leaves the buffer
// empty; an accepted one must give a text whose blocks add up to its count.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "text/stories/story_text_record.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/stories/text_buffer_sharer.h"

namespace {

struct PlainStory : TextBufferSharer {
    uint32_t storyRef() const override { return 1; }
};

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const int16_t version = (data[0] & 1) ? 68 : 67;
    const ByteOrderWord order = (data[0] & 2) ? kBigEndianOrder : kLittleEndianOrder;
    ++data;
    --size;
    Handle image = HandleNew(0);
    {
        auto file = std::make_unique<BlockDocumentFile>(nullptr, image, true, newFormatHandler('D'), 2, order);
        DocumentFile* slot = file.get();
        const int32_t blockSize = file->blockSize();
        for (int i = 0; i < 4; ++i) {
            std::vector<uint8_t> block(static_cast<size_t>(blockSize), 0);
            const size_t take = std::min(size, static_cast<size_t>(64));
            if (take) std::memcpy(block.data(), data, take);
            data += take;
            size -= take;
            int32_t id = 0, n = blockSize;
            if (file->allocateBlock(&id) == noErr) file->writeBlock(id, block.data(), &n);
        }
        Handle record = HandleNew(static_cast<int32_t>(size));
        if (size) std::memcpy(*record, data, size);
        TextBufferRegistry registry(&slot, false);
        PlainStory story;
        TextBuffer* b = registry.newBuffer(&story);
        if (readStoryTextRecord(b, version, record, order) == 0) {
            registry.convertText(version, order, b);
            int64_t sum = 0;
            for (uint32_t i = 0; i < b->blockCount(); ++i) sum += b->blockEntry(i).byteLength;
            check(sum == 2 * int64_t(b->characterCount()));
            std::vector<uint16_t> text(static_cast<size_t>(b->characterCount()) + 1);
            check(copyStoryText(b, 0, b->characterCount(), text.data()) == b->characterCount() || b->characterCount() == 0);
            const uint16_t x[3] = {'x', 'y', 'z'};
            b->insertText(b->characterCount() / 2, 3, x, kUnitsAreCharacters);
            b->deleteText(0, b->characterCount() / 3);
            Handle again = writeStoryTextRecord(b, kStoryTextRecordRevision);
            HandleDispose(again);
        } else {
            check(b->blockCount() == 0 && b->characterCount() == 0);
        }
        registry.release(b, &story);
        HandleDispose(record);
    }
    HandleDispose(image);
    return 0;
}
