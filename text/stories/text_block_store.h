// The stores that hold the blocks of text buffers: the interface, the program-wide
// scratch store (blocks in memory, for every block created or changed since a document
// was read) and the view of an open document file as a store.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class DocumentFile;

// Bytes per block when a buffer's registry has no document file.
constexpr int32_t kDefaultTextBlockSize = 1024;

class TextBlockStore {
public:
    virtual ~TextBlockStore() = default;
    virtual OSErr writeBlock(int32_t id, const void* data, int32_t* size) = 0;
    // A new empty block; its id into *id.
    virtual OSErr allocateBlock(int32_t* id) = 0;
    virtual OSErr freeBlock(int32_t id) = 0;
    // The block's bytes; null for an unknown id.
    virtual uint8_t* blockData(int32_t id) = 0;
    // Whether the store has the block, without reading it.
    virtual bool hasBlock(int32_t id) = 0;
    // The Handle becomes the block's storage (the store owns it then).
    virtual bool adoptBlockData(int32_t id, Handle data) = 0;
    // A new Handle holding a copy of the block's bytes; null when it cannot be had.
    virtual Handle readBlock(int32_t id) = 0;
    // Called before the bytes of a block are written in place.
    virtual void touchBlock(int32_t id) = 0;
    virtual int32_t blockSize() = 0;
};

// Blocks in handles, numbered from 1; freed ids are handed out again.
class ScratchTextBlocks : public TextBlockStore {
public:
    ~ScratchTextBlocks() override;
    OSErr writeBlock(int32_t id, const void* data, int32_t* size) override;
    OSErr allocateBlock(int32_t* id) override;
    OSErr freeBlock(int32_t id) override;
    uint8_t* blockData(int32_t id) override;
    bool hasBlock(int32_t id) override { return holds(id); }
    bool adoptBlockData(int32_t id, Handle data) override;
    Handle readBlock(int32_t id) override;
    void touchBlock(int32_t) override {}
    int32_t blockSize() override { return kDefaultTextBlockSize; }

    int32_t liveBlockCount() const { return int32_t(blocks_.size()); }
    // The ids freed and not yet handed out again.
    int32_t freeBlockCount() const { return int32_t(freeIds_.size()); }
    bool holds(int32_t id) const { return blocks_.count(id) != 0; }

private:
    std::map<int32_t, Handle> blocks_;  // a null Handle until data is adopted
    std::vector<int32_t> freeIds_;
    int32_t nextId_ = 1;
};

// The program-wide scratch store, made on first use.
ScratchTextBlocks& scratchTextBlocks();

// The blocks of the document file that a slot holds (the slot may hold null; then every
// operation fails).
class DocumentFileTextBlocks : public TextBlockStore {
public:
    explicit DocumentFileTextBlocks(DocumentFile** slot) : slot_(slot) {}
    DocumentFile* file() const { return slot_ ? *slot_ : nullptr; }

    OSErr writeBlock(int32_t id, const void* data, int32_t* size) override;
    OSErr allocateBlock(int32_t* id) override;
    OSErr freeBlock(int32_t id) override;
    uint8_t* blockData(int32_t id) override;
    bool hasBlock(int32_t id) override;
    bool adoptBlockData(int32_t id, Handle data) override;
    Handle readBlock(int32_t id) override;
    void touchBlock(int32_t) override {}
    int32_t blockSize() override;

private:
    DocumentFile** slot_;
};
