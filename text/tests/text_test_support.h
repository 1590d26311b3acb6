// Fixtures of the text tests: a story that records what its buffer tells it, the check
// of a buffer's block invariants against the text it should hold, and document files on
// memory images for the blocks of read text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "text/stories/text_block_store.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/stories/text_buffer_sharer.h"

// A story without runs: it counts the broadcasts it gets and can move the selection.
class RecordingStory : public TextBufferSharer {
public:
    explicit RecordingStory(uint32_t ref = 0x1234) : ref_(ref) {}
    uint32_t storyRef() const override { return ref_; }
    void textWillChange() override { log.push_back("will"); }
    void charactersInserted(int32_t p, int32_t n, const uint16_t*) override {
        log.push_back("ins " + std::to_string(p) + "+" + std::to_string(n));
    }
    int32_t paragraphsShrink(int32_t p, int32_t n) override {
        log.push_back("del " + std::to_string(p) + "+" + std::to_string(n));
        return 7;
    }
    void textChanged(int32_t p, int32_t n, int32_t value, bool inserted) override {
        log.push_back(std::string("done ") + (inserted ? "ins " : "del ") + std::to_string(value));
    }
    void setChanged(bool c) override { changed = c; }
    bool isBusy() const override { return busy; }
    bool adjustSelection(int32_t* start, int32_t* end, int32_t) override {
        if (clampSelectionTo < 0) return false;
        *start = std::min(*start, clampSelectionTo);
        *end = std::min(*end, clampSelectionTo);
        return true;
    }
    void refreshTypingAttributes() override { ++typingRefreshes; }
    void refreshSelectionAttributes() override { ++selectionRefreshes; }
    void rereadParagraph(int32_t p) override { log.push_back("para " + std::to_string(p)); }
    bool runEncodingAt(int32_t position, TextRunEncoding* run, int32_t* runEnd) const override {
        for (const auto& [end, encoding] : runs)
            if (position < end) {
                *run = encoding;
                *runEnd = end;
                return true;
            }
        return false;
    }

    CharacterAttributes currentAttributes() const override { return current; }
    void setCurrentAttributes(const CharacterAttributes& a) override { current = a; }
    bool runAttributesAt(int32_t position, CharacterAttributes* a, int32_t* runEnd) const override {
        for (const auto& [end, attributes] : attributeRuns)
            if (position < end) {
                *a = attributes;
                *runEnd = end;
                return true;
            }
        return false;
    }

    std::vector<std::string> log;
    std::vector<std::pair<int32_t, TextRunEncoding>> runs;  // (end, encoding), ascending
    CharacterAttributes current;
    std::vector<std::pair<int32_t, CharacterAttributes>> attributeRuns;  // (end, attributes)
    bool changed = false;
    bool busy = false;
    int32_t clampSelectionTo = -1;
    int typingRefreshes = 0;
    int selectionRefreshes = 0;

private:
    uint32_t ref_;
};

inline std::u16string textOf(TextBuffer& b) {
    std::u16string out(static_cast<size_t>(b.characterCount()), u'\0');
    if (!out.empty()) b.copyText(0, b.characterCount(), reinterpret_cast<uint16_t*>(out.data()));
    return out;
}

inline std::u16string sampleText(int32_t n, uint32_t seed) {
    std::u16string s;
    uint32_t x = seed * 2654435761u + 1;
    for (int32_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s.push_back(static_cast<char16_t>(0x41 + (x >> 16) % 26 + ((x >> 8) % 7 == 0 ? 0x3E0 : 0)));
    }
    return s;
}

// The invariants of a buffer's blocks, and its text against the expected one.
inline void expectConsistent(TextBuffer& b, const std::u16string& want, TextBlockStore* file = nullptr) {
    ASSERT_EQ(b.characterCount(), static_cast<int32_t>(want.size()));
    const int32_t s = b.blockSize();
    int64_t sum = 0;
    for (uint32_t i = 0; i < b.blockCount(); ++i) {
        const TextBlockEntry& e = b.blockEntry(i);
        SCOPED_TRACE(testing::Message() << "block " << i << " of " << b.blockCount());
        ASSERT_NE(e.blockId, 0);
        ASSERT_GE(e.byteLength, 0);
        ASSERT_LE(e.byteLength, s);
        ASSERT_EQ(e.byteLength % 2, 0);
        if (!want.empty()) {
            EXPECT_GT(e.byteLength, 0) << "an empty block outside an edit";
        }
        if (e.blockId < 0) {
            EXPECT_TRUE(scratchTextBlocks().holds(-e.blockId));
        } else {
            EXPECT_NE(file ? file->blockData(e.blockId) : nullptr, nullptr) << "a file block that the file lacks";
        }
        sum += e.byteLength;
    }
    ASSERT_EQ(sum, 2 * int64_t(want.size()));
    if (b.cachedIndex() >= 0) {
        ASSERT_LT(uint32_t(b.cachedIndex()), b.blockCount());
        int32_t start = 0;
        for (int32_t i = 0; i < b.cachedIndex(); ++i) start += b.blockEntry(uint32_t(i)).byteLength / 2;
        EXPECT_EQ(b.cachedStart(), start);
        EXPECT_EQ(b.cachedEnd(), start + b.blockEntry(uint32_t(b.cachedIndex())).byteLength / 2);
    }
    EXPECT_TRUE(textOf(b) == want) << "the text differs";
}

// A document file on a memory image (format 'D'); for 'MM' the directory stays in host
// order and the text is big-endian, as a converted Mac file's text blocks are.
struct MemoryDocumentFile {
    explicit MemoryDocumentFile(ByteOrderWord order = kLittleEndianOrder)
        : image(HandleNew(0)),
          file(std::make_unique<BlockDocumentFile>(nullptr, image, true, newFormatHandler('D'), 2, order)),
          raw(file.get()) {}
    ~MemoryDocumentFile() {
        file.reset();
        HandleDispose(image);
    }
    // A block of the file holding the bytes.
    int32_t addBlock(const std::vector<uint8_t>& bytes) {
        int32_t id = 0;
        EXPECT_EQ(file->allocateBlock(&id), noErr);
        std::vector<uint8_t> block(static_cast<size_t>(file->blockSize()), 0);
        std::copy(bytes.begin(), bytes.end(), block.begin());
        int32_t n = file->blockSize();
        EXPECT_EQ(file->writeBlock(id, block.data(), &n), noErr);
        return id;
    }
    Handle image;
    std::unique_ptr<BlockDocumentFile> file;
    DocumentFile* raw;  // the slot a registry reads
};
