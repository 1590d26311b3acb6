#include "fileformat/ref_num_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fileformat/ref_num_files.h"

RefNumFile::RefNumFile(int16_t ref) : ref_(ref), spec_(RefFilePath(ref)) {}

RefNumFile::RefNumFile(const RefNumFile& other)
    : ref_(other.ref_), paging_(other.paging_), position_(other.position_), size_(other.size_),
      pageLimit_(other.pageLimit_), spec_(other.spec_) {}

std::unique_ptr<FileBackend> RefNumFile::clone() const { return std::make_unique<RefNumFile>(*this); }

int16_t RefNumFile::swapReferenceNumber(int16_t ref) {
    int16_t old = ref_;
    ref_ = ref;
    pages_.clear();
    spec_ = RefFilePath(ref);
    return old;
}

OSErr RefNumFile::setPosition(int16_t mode, int32_t offset) {
    if (!isOpen()) return fnOpnErr;
    if (!paging_) return RefFileSetPosition(ref_, mode, offset);
    int64_t position = position_;
    OSErr err = moveFilePosition(mode, offset, size_, &position);
    position_ = static_cast<int32_t>(position);
    return err;
}

OSErr RefNumFile::getPosition(int32_t* position) {
    if (!isOpen()) return fnOpnErr;
    if (paging_) {
        *position = position_;
        return noErr;
    }
    return RefFileGetPosition(ref_, position);
}

OSErr RefNumFile::read(int32_t* count, void* buffer) {
    if (!isOpen()) return fnOpnErr;
    int32_t want = *count;
    OSErr err = paging_ ? pagedRead(count, buffer) : RefFileRead(ref_, count, buffer);
    if (err == noErr && *count != want) err = ioErr;
    return err;
}

OSErr RefNumFile::write(int32_t* count, const void* buffer) {
    if (!isOpen()) return fnOpnErr;
    int32_t want = *count;
    if (paging_) {
        // The file is written at the paging position, and the pages it covers follow.
        if (OSErr err = RefFileSetPosition(ref_, fsFromStart, position_)) return err;
        OSErr err = RefFileWrite(ref_, count, buffer);
        int64_t start = position_, end = start + *count;
        for (Page& page : pages_) {
            int64_t pageStart = int64_t(page.number) * kPageSize;
            int64_t from = std::max(start, pageStart), to = std::min(end, pageStart + kPageSize);
            if (from >= to) continue;
            std::memcpy(page.buffer.data() + (from - pageStart), static_cast<const uint8_t*>(buffer) + (from - start),
                        static_cast<size_t>(to - from));
            page.length = std::max<int32_t>(page.length, static_cast<int32_t>(to - pageStart));
        }
        position_ = static_cast<int32_t>(end);
        size_ = std::max<int32_t>(size_, position_);
        if (err == noErr && *count != want) err = ioErr;
        return err;
    }
    OSErr err = RefFileWrite(ref_, count, buffer);
    if (err == noErr && *count != want) err = ioErr;
    return err;
}

OSErr RefNumFile::getSize(int32_t* size) {
    if (!isOpen()) return fnOpnErr;
    return RefFileGetSize(ref_, size);
}

OSErr RefNumFile::setSize(int32_t size) {
    if (!isOpen()) return fnOpnErr;
    OSErr err = RefFileSetSize(ref_, size);
    if (err == noErr && paging_) {
        size_ = size;
        position_ = std::min(position_, size_);
        // Pages past the new end would serve stale bytes.
        pages_.remove_if([&](const Page& p) { return int64_t(p.number) * kPageSize + p.length > size; });
    }
    return err;
}

int32_t RefNumFile::enablePaging() {
    if (!isOpen()) return 0;
    int32_t size = 0;
    if (RefFileGetSize(ref_, &size) != noErr) return 0;
    size_ = size;
    position_ = 0;
    paging_ = true;
    // Keep half the file's pages, between 10 and 400 of them.
    int32_t pages = static_cast<int32_t>((int64_t(size) + kPageSize - 1) / kPageSize);
    pageLimit_ = std::clamp(pages / 2, 10, 400);
    return pageLimit_;
}

void RefNumFile::disablePaging() {
    paging_ = false;
    pages_.clear();
}

void RefNumFile::trimPages() {
    if (pageLimit_ > 0 && static_cast<int32_t>(pages_.size()) >= pageLimit_) pages_.pop_back();
}

RefNumFile::Page* RefNumFile::findPage(int32_t number) {
    for (Page& page : pages_)
        if (page.number == number) return &page;
    return nullptr;
}

OSErr RefNumFile::loadPage(int32_t number, Page** out) {
    // Loading keeps within the limit; without it the pages of a large file would pile up.
    trimPages();
    Page page;
    page.number = number;
    try {
        page.buffer.resize(kPageSize);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    int64_t start = int64_t(number) * kPageSize;
    page.length = static_cast<int32_t>(std::clamp<int64_t>(size_ - start, 0, kPageSize));
    if (OSErr err = RefFileSetPosition(ref_, fsFromStart, static_cast<int32_t>(start))) return err;
    int32_t count = page.length;
    OSErr err = RefFileRead(ref_, &count, page.buffer.data());
    page.loaded = err == noErr && count == page.length;
    if (!page.loaded) return err ? err : OSErr(ioErr);
    pages_.push_front(std::move(page));
    *out = &pages_.front();
    return noErr;
}

OSErr RefNumFile::directRead(int32_t position, int32_t* count, void* buffer) {
    if (OSErr err = RefFileSetPosition(ref_, fsFromStart, position)) return err;
    return RefFileRead(ref_, count, buffer);
}

OSErr RefNumFile::pagedRead(int32_t* count, void* buffer) {
    int32_t want = *count;
    if (want < 0) return paramErr;
    int64_t pos = position_;
    // A read past the end stops there and answers -39, as a direct read does.
    int64_t end = std::min<int64_t>(pos + want, size_);
    int32_t first = static_cast<int32_t>(pos / kPageSize);
    int32_t last = end > pos ? static_cast<int32_t>((end - 1) / kPageSize) : first;
    bool usePages = want <= kPageSize;
    if (!usePages) {
        int32_t present = 0;
        for (int32_t p = first; p <= last; ++p) present += findPage(p) != nullptr;
        usePages = present >= last - first;
    }
    if (usePages) {
        auto* out = static_cast<uint8_t*>(buffer);
        int64_t at = pos;
        OSErr loadErr = noErr;
        while (at < end) {
            int32_t number = static_cast<int32_t>(at / kPageSize);
            Page* page = findPage(number);
            if (!page && (loadErr = loadPage(number, &page)) != noErr) break;
            int32_t offset = static_cast<int32_t>(at - int64_t(number) * kPageSize);
            int32_t n = static_cast<int32_t>(std::min<int64_t>(page->length - offset, end - at));
            if (n <= 0) {
                loadErr = ioErr;
                break;
            }
            std::memcpy(out + (at - pos), page->buffer.data() + offset, static_cast<size_t>(n));
            at += n;
        }
        if (loadErr == noErr) {
            *count = static_cast<int32_t>(end - pos);
            return end - pos < want ? eofErr : noErr;
        }
        if (loadErr != memFullErr) return loadErr;
    }
    return directRead(static_cast<int32_t>(pos), count, buffer);
}
