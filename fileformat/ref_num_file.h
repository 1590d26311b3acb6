// The FileBackend of an open file addressed by its 16-bit reference number (toolbox
// files), with an optional cache of 256-KB pages that serves reads. It keeps its own
// position and transfers at offsets, so the reference's own position is left alone.
//
// Without paging, growth and writes at the end of the file are held in memory: growing
// only moves the size, and the bytes from the file's real end on (zeros where nothing was
// written) collect in a tail buffer that reaches the file in one write once it is large,
// when the file is settled, or when the backend goes away. A run of the block layout
// thus costs no growth call and no small writes for its count and links.
#pragma once

#include <list>
#include <vector>

#include "fileformat/file_backend.h"

class RefNumFile : public FileBackend {
public:
    static constexpr int32_t kPageSize = 262144;

    explicit RefNumFile(int16_t ref);
    RefNumFile(const RefNumFile& other);
    RefNumFile& operator=(const RefNumFile&) = delete;

    OSErr setPosition(int16_t mode, int32_t offset) override;
    OSErr getPosition(int32_t* position) override;
    OSErr read(int32_t* count, void* buffer) override;
    OSErr write(int32_t* count, const void* buffer) override;
    OSErr getSize(int32_t* size) override;
    OSErr setSize(int32_t size) override;
    bool isOpen() const override { return ref_ != 0; }
    // Turns paging on and answers the page limit.
    int32_t enablePaging() override;
    void disablePaging() override;
    // Releases the least recently loaded page when the limit is reached.
    void trimPages() override;
    std::string fileSpec() const override { return spec_; }
    int16_t referenceNumber() const override { return ref_; }
    int16_t swapReferenceNumber(int16_t ref) override;
    std::unique_ptr<FileBackend> clone() const override;
    // Writes the held tail and makes the file as long as its size; the file then holds
    // every byte written through this backend.
    OSErr settle() override;
    // Settles and writes the file through to the disk.
    OSErr sync() override;
    ~RefNumFile() override;

    bool paging() const { return paging_; }
    int32_t pageCount() const { return static_cast<int32_t>(pages_.size()); }

private:
    struct Page {
        int32_t number = 0;
        int32_t length = 0;
        std::vector<uint8_t> buffer;
        bool loaded = false;
    };

    Page* findPage(int32_t number);
    OSErr loadPage(int32_t number, Page** page);
    OSErr pagedRead(int32_t* count, void* buffer);
    OSErr directRead(int32_t position, int32_t* count, void* buffer);
    OSErr refreshSize(int64_t* size);
    OSErr writeTail();
    OSErr bufferedWrite(int64_t offset, int32_t* count, const uint8_t* source);
    OSErr bufferedRead(int64_t offset, int32_t* count, uint8_t* destination);
    // Writes at the end may be held: the file is known, was written, and is still open
    // (a closed file must fail them at once).
    bool holdsWrites() const;
    bool holdsTail() const { return fileEnd_ >= 0 && (!tail_.empty() || knownSize_ > fileEnd_); }

    int16_t ref_;
    bool paging_ = false;
    int32_t position_ = 0;   // kept here: transfers name their offset
    int32_t size_ = 0;       // the size taken when paging was turned on
    int64_t knownSize_ = -1; // the size as this backend last saw or made it; -1 unknown
    int64_t fileEnd_ = -1;   // where the file really ends, with the tail held; -1 unknown
    std::vector<uint8_t> tail_;  // the bytes from fileEnd_ on, not yet written
    bool writable_ = false;      // a write or resize went through: growth may be held
    int32_t pageLimit_ = 0;
    std::list<Page> pages_;  // most recently loaded first
    std::string spec_;
};
