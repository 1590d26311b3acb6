/*
 * Implements two block stores behind one interface: handles kept in a map, and calls passed on to
 * the document file in a slot. In the scratch store allocateBlock makes an id known without
 * storage, writeBlock or adoptBlockData gives it bytes, and freeBlock disposes of them and keeps
 * the id for reuse. The file view reads its slot anew on each call, so it follows a change of
 * file.
 */
#include "text/stories/text_block_store.h"

#include <cstring>

#include "fileformat/document_file.h"

ScratchTextBlocks::~ScratchTextBlocks() {
    for (auto& [id, h] : blocks_) HandleDispose(h);
}

OSErr ScratchTextBlocks::writeBlock(int32_t id, const void* data, int32_t* size) {
    auto it = blocks_.find(id);
    if (it == blocks_.end() || !data || !size || *size < 0) return paramErr;
    if (!it->second || HandleSize(it->second) < *size) {
        Handle h = it->second ? it->second : HandleNewClear(*size);
        if (!h) return memFullErr;
        // A handle made just above already has the size, so only a block's earlier, smaller handle
        // is grown here.
        if (HandleSize(h) < *size && HandleSetSizeChecked(h, *size) != noErr) {
            if (!it->second) HandleDispose(h);
            return memFullErr;
        }
        it->second = h;
    }
    std::memcpy(*it->second, data, size_t(*size));
    return noErr;
}

OSErr ScratchTextBlocks::allocateBlock(int32_t* id) {
    if (!id) return paramErr;
    int32_t next;
    if (!freeIds_.empty()) {
        next = freeIds_.back();
        freeIds_.pop_back();
    } else {
        next = nextId_++;
    }
    blocks_[next] = Handle();
    *id = next;
    return noErr;
}

OSErr ScratchTextBlocks::freeBlock(int32_t id) {
    auto it = blocks_.find(id);
    if (it == blocks_.end()) return paramErr;
    HandleDispose(it->second);
    blocks_.erase(it);
    freeIds_.push_back(id);
    return noErr;
}

uint8_t* ScratchTextBlocks::blockData(int32_t id) {
    auto it = blocks_.find(id);
    return it == blocks_.end() || !it->second ? nullptr : *it->second;
}

bool ScratchTextBlocks::adoptBlockData(int32_t id, Handle data) {
    auto it = blocks_.find(id);
    if (it == blocks_.end() || !data) return false;
    // Adopting the handle that the block already has must not dispose of it.
    if (it->second != data) HandleDispose(it->second);
    it->second = data;
    return true;
}

Handle ScratchTextBlocks::readBlock(int32_t id) {
    uint8_t* data = blockData(id);
    if (!data) return Handle();
    // copy starts as the block's own handle and is replaced by the duplicate, so the caller never
    // receives the store's storage.
    Handle copy = blocks_[id];
    return HandleDuplicateInto(copy, &copy) == noErr ? copy : Handle();
}

ScratchTextBlocks& scratchTextBlocks() {
    // The store is never deleted, so buffers destroyed while the program exits can still free
    // their blocks.
    static ScratchTextBlocks* store = new ScratchTextBlocks;
    return *store;
}

OSErr DocumentFileTextBlocks::writeBlock(int32_t id, const void* data, int32_t* size) {
    return file() ? file()->writeBlock(id, data, size) : OSErr(paramErr);
}

OSErr DocumentFileTextBlocks::allocateBlock(int32_t* id) {
    return file() ? file()->allocateBlock(id) : OSErr(paramErr);
}

OSErr DocumentFileTextBlocks::freeBlock(int32_t id) { return file() ? file()->freeBlock(id) : OSErr(paramErr); }

uint8_t* DocumentFileTextBlocks::blockData(int32_t id) { return file() ? file()->blockPointer(id) : nullptr; }

bool DocumentFileTextBlocks::hasBlock(int32_t id) { return file() && file()->hasBlock(id); }

bool DocumentFileTextBlocks::adoptBlockData(int32_t id, Handle data) {
    return file() && file()->adoptBlockBuffer(id, data);
}

Handle DocumentFileTextBlocks::readBlock(int32_t id) {
    if (!file()) return Handle();
    Handle h = HandleNewClear(file()->blockSize());
    if (!h) return Handle();
    OSErr err;
    {
        // The lock keeps the bytes in place during the read and ends with this scope, before the
        // handle is disposed of or returned.
        HandleLockScope lock(h);
        err = file()->readBlock(id, *h);
    }
    if (err != noErr) {
        HandleDispose(h);
        return Handle();
    }
    return h;
}

int32_t DocumentFileTextBlocks::blockSize() { return file() ? file()->blockSize() : kDefaultTextBlockSize; }
