// Document files under injected faults: a failing write, a write cut short, a failing
// sync, a full disk. A flush leaves the file as it was before it or as it is after it,
// every failure is reported, and nothing leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fileformat/handle_file.h"
#include "fileformat/block_document_file.h"
#include "fileformat/fault_file.h"
#include "fileformat/ref_num_file.h"
#include "toolbox/files.h"
#include "toolbox/tests/temp_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Record = std::array<uint8_t, 1024>;
using Plan = FileFaultPlan;

// What a reader of the file must find: parts by id with their bytes, keyed blocks by id.
struct Contents {
    std::map<int32_t, Bytes> parts;
    std::map<int32_t, Record> blocks;
};

Bytes pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed * 131 + i * 7 + (i >> 8));
    return b;
}

Record recordOf(uint32_t seed) {
    Record r;
    Bytes b = pattern(r.size(), seed);
    std::memcpy(r.data(), b.data(), r.size());
    return r;
}

// Where the file lives: a file image in a Handle, or a file on disk through its reference
// number (whose backend holds the file's growing end and syncs to the disk).
class Storage {
public:
    explicit Storage(bool onDisk) : onDisk_(onDisk) {
        if (onDisk_) {
            char name[] = "/tmp/galley_faults_XXXXXX";
            makeTempFile(name);
            path_ = name;
        } else {
            image_ = HandleNew(0);
        }
    }
    ~Storage() {
        if (onDisk_)
            removeTempFile(path_);
        else
            HandleDispose(image_);
    }

    std::unique_ptr<BlockDocumentFile> open(std::shared_ptr<Plan> plan) {
        std::unique_ptr<FileBackend> inner;
        if (onDisk_) {
            EXPECT_EQ(FileOpenPath(path_.c_str(), false, &ref_), noErr);
            inner = std::make_unique<RefNumFile>(ref_);
        } else {
            inner = std::make_unique<HandleFile>(image_);
        }
        auto backend = std::make_unique<FaultInjectingFile>(std::move(inner), std::move(plan));
        return std::make_unique<BlockDocumentFile>(nullptr, std::move(backend),
                                                   onDisk_ ? FileAccess::kRefNum : FileAccess::kHandle, false,
                                                   newFormatHandler('D'), 2, kLittleEndianOrder);
    }
    void close(std::unique_ptr<BlockDocumentFile>& file) {
        file.reset();
        if (onDisk_ && ref_) FileClose(ref_);
        ref_ = 0;
    }

    Bytes bytes() const {
        if (!onDisk_) return Bytes(*image_, *image_ + HandleSize(image_));
        std::ifstream in(path_, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void restore(const Bytes& b) {
        if (!onDisk_) {
            ASSERT_EQ(HandleResize(image_, static_cast<int32_t>(b.size())), noErr);
            std::memcpy(*image_, b.data(), b.size());
            return;
        }
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

private:
    bool onDisk_;
    std::string path_;
    Handle image_;
    int16_t ref_ = 0;
};

bool holds(BlockDocumentFile& file, const Contents& c) {
    std::vector<int32_t> want{0, 1};
    for (auto& [id, bytes] : c.parts) want.push_back(id);
    if (file.stream().partIds() != want) return false;
    for (auto& [id, bytes] : c.parts) {
        Bytes back(bytes.size());
        if (file.openPart(id) != noErr) return false;
        if (file.readBytes(id, static_cast<int32_t>(back.size()), back.data()) != noErr || back != bytes) return false;
    }
    if (file.stream().keyedBlocks().size() != c.blocks.size()) return false;
    for (auto& [id, record] : c.blocks) {
        Record back;
        if (file.readBlock(id, back.data()) != noErr || back != record) return false;
    }
    return true;
}

OSErr writePart(BlockDocumentFile& f, int32_t id, const Bytes& bytes, size_t piece) {
    for (size_t at = 0; at < bytes.size(); at += piece) {
        size_t n = std::min(piece, bytes.size() - at);
        if (OSErr err = f.writeBytes(id, static_cast<int32_t>(n), bytes.data() + at, 0)) return err;
    }
    return noErr;
}

#define TRY(call)                              \
    do {                                       \
        if (OSErr err_ = (call)) return err_;  \
    } while (0)

// The document before the change: parts of one block, of one multi-block run and of
// several runs, kept and not, and enough keyed blocks that the directory needs more than
// its first block.
OSErr build(BlockDocumentFile& f, Contents& c) {
    const struct {
        size_t size;
        bool keep;
    } parts[] = {{300, false}, {5000, true}, {70000, false}, {1020, true}, {2000, false}};
    for (size_t i = 0; i < std::size(parts); ++i) {
        int32_t id = f.newPartId();
        Bytes bytes = pattern(parts[i].size, static_cast<uint32_t>(i + 1));
        TRY(f.createPart(id, 1, parts[i].keep));
        TRY(writePart(f, id, bytes, 6000));
        TRY(f.closePart(id));
        c.parts[id] = bytes;
    }
    for (uint32_t k = 0; k < 140; ++k) {
        int32_t id = 0, n = 1024;
        TRY(f.allocateBlock(&id));
        c.blocks[id] = recordOf(100 + k);
        TRY(f.writeBlock(id, c.blocks[id].data(), &n));
    }
    // The last part goes, so that the file has free blocks.
    int32_t last = c.parts.rbegin()->first;
    TRY(f.deletePart(last));
    c.parts.erase(last);
    return f.flush();
}

// The change: a part rewritten from its start and one grown at its end, bytes replaced in
// the middle of a part of several runs, a part deleted and one made, keyed blocks changed
// in part, whole, through an adopted buffer, freed and added; then the flush.
OSErr change(BlockDocumentFile& f, Contents& c, bool* flushing = nullptr) {
    auto id = [&](size_t i) { return std::next(c.parts.begin(), static_cast<ptrdiff_t>(i))->first; };
    int32_t rewritten = id(0), grown = id(1), patched = id(2), deleted = id(3);

    Bytes fresh = pattern(2500, 51);
    TRY(f.openPart(rewritten));
    TRY(writePart(f, rewritten, fresh, 700));
    TRY(f.closePart(rewritten));
    c.parts[rewritten] = fresh;

    Bytes more = pattern(3000, 52);
    TRY(f.openPart(grown));
    TRY(f.skipBytes(grown, static_cast<int32_t>(c.parts[grown].size())));
    TRY(writePart(f, grown, more, 3000));
    TRY(f.closePart(grown));
    c.parts[grown].insert(c.parts[grown].end(), more.begin(), more.end());

    Bytes patch = pattern(100, 53);
    TRY(f.openPart(patched));
    TRY(f.skipBytes(patched, 30000));
    TRY(writePart(f, patched, patch, 100));
    std::copy(patch.begin(), patch.end(), c.parts[patched].begin() + 30000);

    TRY(f.deletePart(deleted));
    c.parts.erase(deleted);

    int32_t made = f.newPartId();
    Bytes madeBytes = pattern(4000, 54);
    TRY(f.createPart(made, 4000, true));
    TRY(writePart(f, made, madeBytes, 4000));
    TRY(f.closePart(made));
    c.parts[made] = madeBytes;

    auto block = [&](size_t i) { return std::next(c.blocks.begin(), static_cast<ptrdiff_t>(i))->first; };
    int32_t n = 100;
    Record& partly = c.blocks[block(0)];
    std::fill(partly.begin(), partly.begin() + 100, uint8_t(0xA5));
    TRY(f.writeBlock(block(0), partly.data(), &n));
    n = 1024;
    c.blocks[block(1)] = recordOf(55);
    TRY(f.writeBlock(block(1), c.blocks[block(1)].data(), &n));
    Handle buffer = f.takeBlockBuffer(block(2));
    if (!buffer) return memFullErr;
    (*buffer)[7] ^= 0xFF;
    c.blocks[block(2)][7] ^= 0xFF;
    if (!f.adoptBlockBuffer(block(2), buffer)) {
        HandleDispose(buffer);
        return paramErr;
    }
    int32_t freed = block(3);
    TRY(f.freeBlock(freed));
    c.blocks.erase(freed);
    int32_t added = 0;
    TRY(f.allocateBlock(&added));
    c.blocks[added] = recordOf(56);
    n = 1024;
    TRY(f.writeBlock(added, c.blocks[added].data(), &n));
    if (flushing) *flushing = true;
    return f.flush();
}

struct Sweep {
    Plan::Call call;
    Plan::Effect effect;
};

// Builds the document before the change and answers the file's bytes.
Bytes buildBefore(Storage& storage, std::shared_ptr<Plan> plan, Contents& before) {
    std::unique_ptr<BlockDocumentFile> file = storage.open(plan);
    EXPECT_EQ(build(*file, before), noErr);
    storage.close(file);
    return storage.bytes();
}

void sweepFlushFaults(bool onDisk) {
    Storage storage(onDisk);
    auto plan = std::make_shared<Plan>();
    Contents before, after;
    const Bytes original = buildBefore(storage, plan, before);
    std::unique_ptr<BlockDocumentFile> file;

    // A run without faults counts the calls and gives the contents after the change.
    after = before;
    file = storage.open(plan);
    plan->reset();
    ASSERT_EQ(change(*file, after), noErr);
    const int64_t calls[] = {plan->calls[Plan::kRead], plan->calls[Plan::kWrite], plan->calls[Plan::kSync]};
    ASSERT_GT(calls[Plan::kWrite], 20);
    ASSERT_GE(calls[Plan::kSync], 2);
    storage.close(file);
    file = storage.open(plan);
    ASSERT_TRUE(holds(*file, after));
    storage.close(file);

    // Then the same change with each write and each sync failing in turn; a write cut
    // short is a disk that fills up during it.
    int asAfter = 0;
    for (Sweep s : {Sweep{Plan::kWrite, Plan::kFail}, Sweep{Plan::kWrite, Plan::kShort}, Sweep{Plan::kSync, Plan::kFail}})
        for (int64_t nth = 1; nth <= calls[s.call]; ++nth) {
            SCOPED_TRACE(testing::Message() << (s.call == Plan::kSync ? "sync " : "write ") << nth
                                            << (s.effect == Plan::kShort ? " cut short" : ""));
            // A full disk cannot cut short the write of the directory's first block, the
            // flush's last write: it lies inside the file.
            if (s.effect == Plan::kShort && nth == calls[Plan::kWrite]) continue;
            storage.restore(original);
            Contents expected = before;
            file = storage.open(plan);
            plan->failCall(s.call, nth, s.effect);
            bool flushing = false;
            OSErr err = change(*file, expected, &flushing);
            EXPECT_NE(err, noErr) << "the fault is reported";
            EXPECT_EQ(plan->faults, 1);
            if (err != noErr && flushing) {
                // Only the flush failed: with the fault gone it succeeds.
                plan->reset();
                EXPECT_EQ(file->flush(), noErr);
            }
            storage.close(file);
            plan->reset();
            file = storage.open(plan);
            bool old = holds(*file, before), updated = holds(*file, after);
            EXPECT_TRUE(old || updated) << "the file holds what it held before the flush or after it";
            asAfter += updated;
            storage.close(file);
        }
    EXPECT_GT(asAfter, 0);
}

TEST(FlushFaults, FileImageIsAsBeforeOrAsAfterAtEveryFault) { sweepFlushFaults(false); }

TEST(FlushFaults, FileOnDiskIsAsBeforeOrAsAfterAtEveryFault) { sweepFlushFaults(true); }

// A disk with 0 to 48 KB free: writes past the room store what fits and fail.
TEST(FlushFaults, FullDiskLeavesTheFileAsBeforeOrAsAfter) {
    Storage storage(false);
    auto plan = std::make_shared<Plan>();
    Contents before, after;
    const Bytes original = buildBefore(storage, plan, before);
    std::unique_ptr<BlockDocumentFile> file;
    int failed = 0;
    for (int64_t room = 0; room <= 48 << 10; room += 1024) {
        SCOPED_TRACE(room);
        storage.restore(original);
        after = before;
        file = storage.open(plan);
        plan->capSize(static_cast<int64_t>(original.size()) + room);
        OSErr err = change(*file, after);
        failed += err != noErr;
        storage.close(file);
        plan->reset();
        file = storage.open(plan);
        EXPECT_TRUE(holds(*file, before) || (err == noErr && holds(*file, after)));
        storage.close(file);
    }
    EXPECT_GT(failed, 0);
}

// Random changes and flushes (with compactions and several flushes between faults) with
// one write or sync failing somewhere: the file then holds what the last flush wrote, or
// what the failing flush was writing.
TEST(FlushFaults, RandomChangesLeaveTheLastFlushedStateAtAnyFault) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Storage storage(seed % 3 == 0);
        auto plan = std::make_shared<Plan>();
        auto file = storage.open(plan);
        Contents current, flushed;
        ASSERT_EQ(file->flush(), noErr);
        bool sync = seed % 4 == 1;
        plan->failCall(sync ? Plan::kSync : Plan::kWrite, 1 + rng() % (sync ? 40 : 3000),
                       rng() % 2 ? Plan::kShort : Plan::kFail);
        auto pick = [&](auto& map) { return std::next(map.begin(), static_cast<ptrdiff_t>(rng() % map.size()))->first; };
        bool flushFailed = false;
        for (int step = 0; step < 300 && plan->faults == 0; ++step) {
            unsigned op = rng() % 100;
            OSErr err = noErr;
            if (op < 20 || current.parts.empty()) {
                int32_t id = file->newPartId();
                Bytes bytes = pattern(rng() % 30000, rng());
                err = file->createPart(id, 1, rng() % 2);
                if (!err) err = writePart(*file, id, bytes, 1 + rng() % 9000);
                if (!err) err = file->closePart(id);
                current.parts[id] = bytes;
            } else if (op < 35) {
                int32_t id = pick(current.parts);
                Bytes bytes = pattern(rng() % 30000, rng());
                err = file->openPart(id);
                if (!err) err = writePart(*file, id, bytes, 1 + rng() % 9000);
                if (!err) err = file->closePart(id);
                current.parts[id] = bytes;
            } else if (op < 45) {
                int32_t id = pick(current.parts);
                Bytes more = pattern(rng() % 5000, rng());
                Bytes& bytes = current.parts[id];
                err = file->openPart(id);
                if (!err) err = file->skipBytes(id, static_cast<int32_t>(bytes.size()));
                if (!err) err = writePart(*file, id, more, 1 + rng() % 3000);
                if (!err) err = file->closePart(id);
                bytes.insert(bytes.end(), more.begin(), more.end());
            } else if (op < 55) {
                int32_t id = pick(current.parts);
                err = file->deletePart(id);
                current.parts.erase(id);
            } else if (op < 70 || current.blocks.empty()) {
                int32_t id = 0, n = 1024;
                err = file->allocateBlock(&id);
                current.blocks[id] = recordOf(rng());
                if (!err) err = file->writeBlock(id, current.blocks[id].data(), &n);
            } else if (op < 80) {
                int32_t id = pick(current.blocks), n = static_cast<int32_t>(rng() % 1024);
                Record& record = current.blocks[id];
                for (int32_t i = 0; i < n; ++i) record[i] = static_cast<uint8_t>(rng());
                err = file->writeBlock(id, record.data(), &n);
            } else if (op < 88) {
                int32_t id = pick(current.blocks);
                err = file->freeBlock(id);
                current.blocks.erase(id);
            } else {
                err = file->flush();
                if (err == noErr) flushed = current;
                flushFailed = err != noErr;
            }
            if (plan->faults > 0) {
                EXPECT_NE(err, noErr) << "the fault is reported";
            }
        }
        storage.close(file);
        plan->reset();
        file = storage.open(plan);
        EXPECT_TRUE(holds(*file, flushed) || (flushFailed && holds(*file, current)));
        storage.close(file);
    }
}

// Blocks that the directory on disk uses are not reused before the next flush, and are
// reused after it: a part rewritten and flushed again and again keeps the file's size.
TEST(FlushFaults, FreedBlocksReturnOnceTheNewDirectoryIsOnDisk) {
    Storage storage(false);
    auto plan = std::make_shared<Plan>();
    auto file = storage.open(plan);
    int32_t id = file->newPartId();
    ASSERT_EQ(file->createPart(id, 1, false), noErr);
    ASSERT_EQ(writePart(*file, id, pattern(20000, 1), 20000), noErr);
    ASSERT_EQ(file->closePart(id), noErr);
    ASSERT_EQ(file->flush(), noErr);
    BlockStream& s = file->stream();
    int32_t first = s.firstRunOf(id), length = s.lengthInBlocks();
    for (uint32_t round = 2; round < 12; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(file->openPart(id), noErr);
        ASSERT_EQ(writePart(*file, id, pattern(20000, round), 20000), noErr);
        ASSERT_EQ(file->closePart(id), noErr);
        EXPECT_NE(s.firstRunOf(id), first) << "the part moved off the blocks on disk";
        std::vector<int32_t> free = s.freeList();
        EXPECT_TRUE(std::find(free.begin(), free.end(), std::abs(first)) == free.end()) << "its old run is held";
        ASSERT_EQ(file->flush(), noErr);
        first = s.firstRunOf(id);
        EXPECT_LE(s.lengthInBlocks(), 2 * length) << "the old blocks serve again";
    }
    storage.close(file);
    file = storage.open(plan);
    Contents c;
    c.parts[id] = pattern(20000, 11);
    EXPECT_TRUE(holds(*file, c));
    storage.close(file);
}

// Storing handles (compressed) into new parts and reading them back, with each write, then
// each read, failing in turn: an error comes back, and no handle is left behind.
TEST(FileFaults, EveryFailedWriteOrReadOfStoredHandlesIsReported) {
    Handle sources[3] = {HandleNew(200), HandleNew(9000), HandleNew(40000)};
    for (int i = 0; i < 3; ++i) {
        Bytes b = pattern(static_cast<size_t>(HandleSize(sources[i])), static_cast<uint32_t>(i));
        std::memcpy(*sources[i], b.data(), b.size());
    }
    auto store = [&](BlockDocumentFile& f, std::vector<int32_t>& ids) -> OSErr {
        for (Handle h : sources) {
            int32_t id = f.newPartId();
            TRY(f.createPart(id, 1, id % 2 == 0));
            TRY(f.writeHandle(id, h, 0, 0));
            TRY(f.closePart(id));
            ids.push_back(id);
        }
        return f.flush();
    };
    auto plan = std::make_shared<Plan>();
    int64_t writes = 0, reads = 0;
    Bytes stored;
    std::vector<int32_t> ids;
    {
        Storage storage(false);
        auto file = storage.open(plan);
        plan->reset();
        ASSERT_EQ(store(*file, ids), noErr);
        writes = plan->calls[Plan::kWrite];
        storage.close(file);
        stored = storage.bytes();
    }
    for (Plan::Effect effect : {Plan::kFail, Plan::kShort})
        for (int64_t nth = 1; nth <= writes; ++nth) {
            SCOPED_TRACE(testing::Message() << "write " << nth << (effect == Plan::kShort ? " cut short" : ""));
            int32_t live = MemoryLiveHandleCount();
            {
                Storage storage(false);
                auto file = storage.open(plan);
                plan->failCall(Plan::kWrite, nth, effect);
                std::vector<int32_t> made;
                EXPECT_NE(store(*file, made), noErr);
                storage.close(file);
            }
            plan->reset();
            EXPECT_EQ(MemoryLiveHandleCount(), live);
        }

    Storage storage(false);
    storage.restore(stored);
    auto file = storage.open(plan);
    plan->reset();
    for (size_t i = 0; i < ids.size(); ++i) {
        Handle back = nullptr;
        ASSERT_EQ(file->openPart(ids[i]), noErr);
        ASSERT_EQ(file->readHandle(ids[i], &back, 0), noErr);
        EXPECT_EQ(HandleSize(back), HandleSize(sources[i]));
        HandleDispose(back);
    }
    reads = plan->calls[Plan::kRead];
    ASSERT_GT(reads, 3);
    for (int64_t nth = 1; nth <= reads; ++nth) {
        SCOPED_TRACE(testing::Message() << "read " << nth);
        file->clearCaches();
        int32_t live = MemoryLiveHandleCount();
        plan->failCall(Plan::kRead, nth);
        // A read that only looks ahead may fail and be made again on the plain path: then
        // the handle comes back whole.
        for (size_t i = 0; i < ids.size(); ++i) {
            Handle back = nullptr;
            OSErr err = file->openPart(ids[i]);
            if (err == noErr) err = file->readHandle(ids[i], &back, 0);
            if (err != noErr) {
                EXPECT_EQ(back, nullptr);
            } else {
                EXPECT_TRUE(HandleSize(back) == HandleSize(sources[i]) &&
                            std::memcmp(*back, *sources[i], static_cast<size_t>(HandleSize(back))) == 0);
            }
            if (back) HandleDispose(back);
        }
        EXPECT_EQ(plan->faults, 1);
        EXPECT_EQ(MemoryLiveHandleCount(), live);
    }
    plan->reset();
    storage.close(file);
    for (Handle h : sources) HandleDispose(h);
}

// A file image grows as a file on disk does: the bytes it gains are zeros, not what the
// memory held, so that two images made by the same writes are the same bytes.
TEST(FileImage, GrownBytesAreZeros) {
    Handle image = HandleNew(4096);
    std::memset(*image, 0xAB, 4096);
    HandleFile file(image);
    ASSERT_EQ(file.setSize(4), noErr);
    ASSERT_EQ(file.setSize(4096), noErr);
    EXPECT_EQ((*image)[3], 0xAB) << "what was there stays";
    EXPECT_EQ(std::count(*image + 4, *image + 4096, 0), 4092);
    HandleDispose(image);

    // A keyed block leaves the block before the directory untouched: zeros in each image.
    auto written = [] {
        Handle h = HandleNew(0);
        {
            BlockDocumentFile document(nullptr, h, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            int32_t id = 0, n = BlockStream::kBlockSize;
            std::vector<uint8_t> record(size_t(n), 7);
            EXPECT_EQ(document.allocateBlock(&id), noErr);
            EXPECT_EQ(document.writeBlock(id, record.data(), &n), noErr);
            EXPECT_EQ(document.flush(), noErr);
        }
        std::vector<uint8_t> bytes(*h, *h + HandleSize(h));
        HandleDispose(h);
        return bytes;
    };
    const std::vector<uint8_t> first = written(), second = written();
    EXPECT_EQ(first, second);
    ASSERT_GE(first.size(), size_t(BlockStream::kBlockSize));
    EXPECT_EQ(std::count(first.begin(), first.begin() + 8, 0), 8);
}

}  // namespace
