#include "fileformat/ref_num_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "toolbox/files.h"

namespace {
// The tail is written out once it holds this much; a write at least this large goes to
// the file at once.
constexpr int64_t kTailLimit = 512 << 10;
}  // namespace

RefNumFile::RefNumFile(int16_t ref) : ref_(ref), spec_(FilePathOfRef(ref)) {}

// The copy holds no tail of its own: the one who holds it writes it.
RefNumFile::RefNumFile(const RefNumFile& other)
    : ref_(other.ref_), paging_(other.paging_), position_(other.position_), size_(other.size_),
      knownSize_(other.holdsTail() ? -1 : other.knownSize_), pageLimit_(other.pageLimit_), spec_(other.spec_) {}

RefNumFile::~RefNumFile() {
    // A reference number closed or reused for another file gets nothing.
    if (holdsTail() && FileRefIsOpen(ref_) && FilePathOfRef(ref_) == spec_) settle();
}

std::unique_ptr<FileBackend> RefNumFile::clone() const { return std::make_unique<RefNumFile>(*this); }

int16_t RefNumFile::swapReferenceNumber(int16_t ref) {
    settle();
    int16_t old = ref_;
    ref_ = ref;
    pages_.clear();
    knownSize_ = fileEnd_ = -1;
    tail_.clear();
    spec_ = FilePathOfRef(ref);
    return old;
}

bool RefNumFile::holdsWrites() const { return !paging_ && writable_ && fileEnd_ >= 0 && FileRefIsOpen(ref_); }

OSErr RefNumFile::writeTail() {
    if (tail_.empty()) return noErr;
    int32_t count = static_cast<int32_t>(tail_.size());
    OSErr err = FileWriteAt(ref_, static_cast<int32_t>(fileEnd_), &count, tail_.data());
    if (err == noErr && count != static_cast<int32_t>(tail_.size())) err = ioErr;
    if (count > 0) {
        fileEnd_ += count;
        tail_.erase(tail_.begin(), tail_.begin() + count);
    }
    return err;
}

OSErr RefNumFile::settle() {
    if (!isOpen() || !holdsTail()) return noErr;
    if (OSErr err = writeTail()) return err;
    if (knownSize_ > fileEnd_) {
        if (OSErr err = FileSetLength(ref_, static_cast<int32_t>(knownSize_))) return err;
        fileEnd_ = knownSize_;
    }
    return noErr;
}

OSErr RefNumFile::sync() {
    if (!isOpen()) return fnOpnErr;
    if (OSErr err = settle()) return err;
    return FileFlush(ref_);
}

// Bytes before the file's real end go to the file. Bytes at or past it go to the tail,
// unless they would take it past its limit: then the tail is written first, and a write
// that alone is that large goes to the file (a gap before it reads as zeros there too).
OSErr RefNumFile::bufferedWrite(int64_t offset, int32_t* count, const uint8_t* source) {
    int32_t want = *count, done = 0;
    OSErr err = noErr;
    while (err == noErr && done < want) {
        int64_t at = offset + done;
        int32_t rest = want - done;
        if (at < fileEnd_ || (at - fileEnd_ + rest > kTailLimit && tail_.empty())) {
            int32_t n = static_cast<int32_t>(at < fileEnd_ ? std::min<int64_t>(rest, fileEnd_ - at) : rest);
            err = FileWriteAt(ref_, static_cast<int32_t>(at), &n, source + done);
            done += n;
            fileEnd_ = std::max(fileEnd_, at + n);
        } else if (at - fileEnd_ + rest > kTailLimit) {
            err = writeTail();
        } else {
            size_t end = static_cast<size_t>(at - fileEnd_ + rest);
            if (tail_.size() < end) tail_.resize(end);
            std::memcpy(tail_.data() + (at - fileEnd_), source + done, static_cast<size_t>(rest));
            done = want;
        }
    }
    *count = done;
    return err;
}

// Bytes before the file's real end come from the file, the rest from the tail, and zeros
// between the tail and the size.
OSErr RefNumFile::bufferedRead(int64_t offset, int32_t* count, uint8_t* destination) {
    int32_t want = static_cast<int32_t>(std::clamp<int64_t>(knownSize_ - offset, 0, *count)), done = 0;
    if (offset < fileEnd_) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(want, fileEnd_ - offset));
        OSErr err = FileReadAt(ref_, static_cast<int32_t>(offset), &n, destination);
        done = n;
        if (err != noErr || done < n) {
            *count = done;
            return err ? err : OSErr(ioErr);
        }
    }
    if (done < want) {
        int64_t at = offset + done - fileEnd_;
        int64_t held = std::clamp<int64_t>(int64_t(tail_.size()) - at, 0, want - done);
        if (held > 0) std::memcpy(destination + done, tail_.data() + at, static_cast<size_t>(held));
        std::memset(destination + done + held, 0, static_cast<size_t>(want - done - held));
    }
    OSErr err = want < *count ? eofErr : noErr;
    *count = want;
    return err;
}

OSErr RefNumFile::refreshSize(int64_t* size) {
    if (holdsTail()) {
        *size = knownSize_;
        return noErr;
    }
    int32_t s = 0;
    if (OSErr err = FileGetLength(ref_, &s)) return err;
    *size = knownSize_ = fileEnd_ = s;
    return noErr;
}

OSErr RefNumFile::setPosition(int16_t mode, int32_t offset) {
    if (!isOpen()) return fnOpnErr;
    int64_t position = position_, size = paging_ ? size_ : knownSize_;
    if (!paging_) {
        // A target within the size seen last needs no look at the file.
        int64_t target = mode == kFromStart ? offset : mode == kFromMark ? int64_t(position_) + offset : -1;
        if (mode == kFromEnd || size < 0 || target < 0 || target > size)
            if (OSErr err = refreshSize(&size)) return err;
    }
    OSErr err = moveFilePosition(mode, offset, size, &position);
    position_ = static_cast<int32_t>(position);
    return err;
}

OSErr RefNumFile::getPosition(int32_t* position) {
    if (!isOpen()) return fnOpnErr;
    *position = position_;
    return noErr;
}

OSErr RefNumFile::read(int32_t* count, void* buffer) {
    if (!isOpen()) return fnOpnErr;
    int32_t want = *count;
    OSErr err = paging_            ? pagedRead(count, buffer)
                : holdsTail()      ? bufferedRead(position_, count, static_cast<uint8_t*>(buffer))
                                   : FileReadAt(ref_, position_, count, buffer);
    if (!paging_) position_ += *count;
    if (err == noErr && *count != want) err = ioErr;
    return err;
}

OSErr RefNumFile::write(int32_t* count, const void* buffer) {
    if (!isOpen()) return fnOpnErr;
    int32_t want = *count;
    bool held = holdsWrites() && int64_t(position_) + want > fileEnd_;
    OSErr err = held ? bufferedWrite(position_, count, static_cast<const uint8_t*>(buffer))
                     : FileWriteAt(ref_, position_, count, buffer);
    int64_t start = position_, end = start + *count;
    if (paging_) {
        // The pages that the write covers follow it.
        for (Page& page : pages_) {
            int64_t pageStart = int64_t(page.number) * kPageSize;
            int64_t from = std::max(start, pageStart), to = std::min(end, pageStart + kPageSize);
            if (from >= to) continue;
            std::memcpy(page.buffer.data() + (from - pageStart), static_cast<const uint8_t*>(buffer) + (from - start),
                        static_cast<size_t>(to - from));
            page.length = std::max<int32_t>(page.length, static_cast<int32_t>(to - pageStart));
        }
        size_ = std::max<int32_t>(size_, static_cast<int32_t>(end));
    }
    position_ = static_cast<int32_t>(end);
    if (knownSize_ >= 0 && end > knownSize_) knownSize_ = end;
    if (!held && err == noErr && *count > 0) {
        writable_ = true;
        if (fileEnd_ >= 0 && end > fileEnd_) fileEnd_ = end;
    }
    if (err == noErr && *count != want) err = ioErr;
    return err;
}

OSErr RefNumFile::getSize(int32_t* size) {
    if (!isOpen()) return fnOpnErr;
    // The size this backend made or saw last: a document file has no other writer while
    // it is open.
    int64_t s = knownSize_;
    if (s < 0)
        if (OSErr err = refreshSize(&s)) return err;
    *size = static_cast<int32_t>(s);
    return noErr;
}

OSErr RefNumFile::setSize(int32_t size) {
    if (!isOpen()) return fnOpnErr;
    // Growth of a file this backend knows and has written moves the size only; the tail
    // reads as zeros until it is written.
    if (holdsWrites() && size >= fileEnd_) {
        knownSize_ = size;
        if (int64_t(tail_.size()) > size - fileEnd_) tail_.resize(static_cast<size_t>(size - fileEnd_));
        position_ = std::min(position_, size);
        return noErr;
    }
    if (OSErr err = settle()) return err;
    OSErr err = FileSetLength(ref_, size);
    if (err == noErr) {
        knownSize_ = fileEnd_ = size;
        writable_ = true;
        position_ = std::min(position_, size);
    }
    if (err == noErr && paging_) {
        size_ = size;
        position_ = std::min(position_, size_);
        // Pages past the new end would serve stale bytes.
        pages_.remove_if([&](const Page& p) { return int64_t(p.number) * kPageSize + p.length > size; });
    }
    return err;
}

int32_t RefNumFile::enablePaging() {
    if (!isOpen() || settle() != noErr) return 0;
    int32_t size = 0;
    if (FileGetLength(ref_, &size) != noErr) return 0;
    size_ = size;
    knownSize_ = size;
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
    int32_t count = page.length;
    OSErr err = FileReadAt(ref_, static_cast<int32_t>(start), &count, page.buffer.data());
    page.loaded = err == noErr && count == page.length;
    if (!page.loaded) return err ? err : OSErr(ioErr);
    pages_.push_front(std::move(page));
    *out = &pages_.front();
    return noErr;
}

OSErr RefNumFile::directRead(int32_t position, int32_t* count, void* buffer) {
    return FileReadAt(ref_, position, count, buffer);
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
