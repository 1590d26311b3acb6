// A randomised test of the block container against an in-memory model: parts of random
// sizes and contents, keyed blocks, closes, deletes, flushes and compactions, then reopen
// and compare, in both byte orders and with the background reader on and off.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fileformat/background_reader.h"
#include "fileformat/block_document_file.h"
#include "toolbox/files.h"
#include "toolbox/tests/temp_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Record = std::array<uint8_t, 1024>;

// What the file should hold after each step. parts and keep have the same ids: a part is entered
// in both at creation and erased from both at deletion.
struct Model {
    std::map<int32_t, Bytes> parts;  // content written so far
    std::map<int32_t, bool> keep;
    std::map<int32_t, Record> blocks;
};

// About a quarter of the bytes are fresh random values. The others continue a rising count that
// wraps from 255 to 0, so bytes that land in the wrong place rarely match by chance.
Bytes randomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    uint8_t run = static_cast<uint8_t>(rng());
    for (size_t i = 0; i < n; ++i) b[i] = (rng() % 4 == 0) ? static_cast<uint8_t>(rng()) : run++;
    return b;
}

// Two cases sit at the edges of what a run of blocks can hold. A single 1024-byte block has 1020
// bytes beside its four-byte link, and a run of two has 2048 - 4 - 2 = 2042, as it also stores a
// two-byte count. Half of the draws take the default, below 20000 bytes.
size_t randomSize(std::mt19937& rng) {
    switch (rng() % 8) {
    case 0: return rng() % 16;
    case 1: return 1020 + rng() % 3;
    case 2: return 2042 + rng() % 3;
    case 3: return rng() % 300000;
    default: return rng() % 20000;
    }
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the bytes because the offset need not be aligned. The value comes out in the machine's
// own byte order, so toBigEndian gets usable run numbers from a little-endian file on a
// little-endian machine.
uint32_t get32(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void swap32(Bytes& b, size_t at) {
    uint32_t v = __builtin_bswap32(get32(b, at));
    std::memcpy(b.data() + at, &v, 4);
}

// Rewrites a file of our writer in big-endian order: run counts, links and directory words.
Bytes toBigEndian(const Bytes& little) {
    // Everything is read from the untouched original and written to the copy, so a link that is
    // already swapped never misleads the walk.
    Bytes big = little;
    Handle image = HandleNew(static_cast<int32_t>(little.size()));
    std::memcpy(*image, little.data(), little.size());
    std::vector<std::pair<size_t, size_t>> directoryAreas;  // file offset, length
    {
        // The stream serves only to list the part ids and their first runs. It ends with this
        // scope, before the handle under it is disposed of.
        BlockStream s(image, false, 2, kLittleEndianOrder);
        EXPECT_EQ(s.openResult(), noErr);
        for (int32_t id : s.partIds()) {
            // A positive number is a single block, a negative one is a run of several that starts
            // at the negated number, and zero ends the chain. Blocks count from 1: run -3 with a
            // count of 2 starts at byte 2048 with its count, and its link is at (3 + 2 - 1) * 1024
            // - 4 = 4092.
            for (int32_t run = s.firstRunOf(id); run != 0;) {
                int32_t first = run < 0 ? -run : run;
                int32_t count = 1;
                if (run < 0) {
                    uint16_t c;
                    std::memcpy(&c, little.data() + size_t(first - 1) * 1024, 2);
                    count = c;
                    uint16_t swapped = static_cast<uint16_t>(c << 8 | c >> 8);
                    std::memcpy(big.data() + size_t(first - 1) * 1024, &swapped, 2);
                }
                size_t linkAt = size_t(first + count - 1) * 1024 - 4;
                // Part 0 holds the directory. Its areas are only noted here, without count and
                // link, because its words have to be swapped as one stream once all of its runs
                // are known.
                if (id == 0) {
                    size_t dataStart = size_t(first - 1) * 1024 + (count > 1 ? 2 : 0);
                    directoryAreas.emplace_back(dataStart, linkAt - dataStart);
                }
                run = static_cast<int32_t>(get32(little, linkAt));
                swap32(big, linkAt);
            }
        }
    }
    HandleDispose(image);
    // The directory's words, except the keep-flag bytes, as one stream over its runs.
    std::vector<size_t> offsets;
    // One file offset for each directory byte, since a word can straddle two runs: the 2042 bytes
    // of a two-block run are not a multiple of four.
    for (auto [start, length] : directoryAreas)
        for (size_t i = 0; i < length; ++i) offsets.push_back(start + i);
    auto word = [&](size_t i) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= uint32_t(little[offsets[i + k]]) << (8 * k);
        return v;
    };
    // Takes the bytes from the original in reverse order, so swapping the same word twice would
    // give the same result as swapping it once.
    auto swapWord = [&](size_t i) {
        for (int k = 0; k < 4; ++k) big[offsets[i + k]] = little[offsets[i + 3 - k]];
    };
    // Three counts from the ten-word head give the lengths of the tables behind it.
    uint32_t n = word(8), m = word(12), f = word(16);
    // The flags take one byte each, padded to a multiple of eight: 5 flags take 8 bytes and 9 take
    // 16. Single bytes have no order, so this area is stepped over.
    size_t keepBytes = (n + 7) & ~7u;
    size_t at = 0;
    for (int i = 0; i < 10; ++i, at += 4) swapWord(at);
    for (uint32_t i = 0; i < n; ++i, at += 4) swapWord(at);
    at += keepBytes;
    // The bound is computed in 64 bits so that doubling a count cannot wrap. With counts of 3, 2
    // and 1 there are 3 + 4 + 1 = 8 words here.
    for (uint64_t i = 0; i < n + 2ull * m + f; ++i, at += 4) swapWord(at);
    return big;
}

struct TempPath {
    std::string path;
    TempPath() {
        char name[] = "/tmp/galley_model_XXXXXX";
        makeTempFile(name);
        path = name;
    }
    ~TempPath() { removeTempFile(path.c_str()); }
};

// Opens the finished file afresh and compares ids, flags, parts and blocks with the model. The
// failed assertions return from this function only, so runModel goes on to its next check.
void verify(const std::string& path, ByteOrderWord order, bool reader, const Model& model) {
    SCOPED_TRACE(testing::Message() << "order " << std::hex << order << " reader " << reader);
    int16_t ref = 0;
    ASSERT_EQ(FileOpenPath(path.c_str(), false, &ref), noErr);
    {
        // The document has a scope of its own, so it is gone before the ref it was given is
        // closed.
        BlockDocumentFile file(nullptr, ref, false, newFormatHandler('D'), 2, order);
        if (reader) file.startBackgroundReading();
        BlockStream& s = file.stream();
        // Ids 0 and 1 are in the file although no step of the model made them; keyed blocks do not
        // show up among the part ids.
        std::vector<int32_t> want{0, 1};
        for (auto& [id, bytes] : model.parts) want.push_back(id);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(s.partIds(), want);
        int polls = 0;
        for (auto& [id, bytes] : model.parts) {
            EXPECT_EQ(s.partUsesRunCache(id), model.keep.at(id));
            ASSERT_EQ(file.openPart(id), noErr) << id;
            Bytes back(bytes.size());
            ASSERT_EQ(file.readBytes(id, static_cast<int32_t>(back.size()), back.data()), noErr) << id;
            EXPECT_TRUE(back == bytes) << "part " << id << " of " << bytes.size();
            // Polling after every third part mixes the reader's work with direct reads of the same
            // file.
            if (++polls % 3 == 0) pollBackgroundReaders();
        }
        for (auto& [id, record] : model.blocks) {
            Record back;
            ASSERT_EQ(file.readBlock(id, back.data()), noErr) << id;
            EXPECT_TRUE(back == record) << "block " << id;
            pollBackgroundReaders();
        }
        if (reader && s.backgroundReader()) {
            file.finishBackgroundReading();
            EXPECT_EQ(s.backgroundReader()->state(), BlockStreamWorker::kFinished);
        }
    }
    FileClose(ref);
}

// Applies each random step to the document and to the model alike, then verifies the file four
// times: both byte orders, each with and without the reader.
void runModel(uint32_t seed, int steps) {
    SCOPED_TRACE(seed);
    // One generator decides steps, sizes and contents, so a seed repeats a whole run. An extra
    // draw anywhere changes everything after it.
    std::mt19937 rng(seed);
    TempPath file;
    Model model;
    int16_t ref = 0;
    ASSERT_EQ(FileOpenPath(file.path.c_str(), true, &ref), noErr);
    auto doc = std::make_unique<BlockDocumentFile>(nullptr, ref, false, newFormatHandler('D'), 2, kLittleEndianOrder);
    // The map must not be empty, or the remainder would divide by zero. The conditions below see
    // to that by creating a part or a block whenever there is none.
    auto pick = [&](auto& map) {
        auto it = map.begin();
        std::advance(it, rng() % map.size());
        return it->first;
    };
    for (int step = 0; step < steps; ++step) {
        unsigned op = rng() % 100;
        if (op < 25 || model.parts.empty()) {
            int32_t id = doc->newPartId();
            bool keep = rng() % 2;
            Bytes bytes = randomBytes(rng, randomSize(rng));
            // The size given at creation is either the real one or just 1, so parts also have to
            // grow beyond it.
            ASSERT_EQ(doc->createPart(id, static_cast<int32_t>(rng() % 2 ? bytes.size() : 1), keep), noErr);
            // Written in a few pieces, as the codec writes values one after another.
            size_t at = 0;
            while (at < bytes.size()) {
                size_t n = std::min(bytes.size() - at, size_t(1 + rng() % 9000));
                ASSERT_EQ(doc->writeBytes(id, static_cast<int32_t>(n), bytes.data() + at, 0), noErr);
                at += n;
            }
            ASSERT_EQ(doc->closePart(id), noErr);
            model.parts[id] = bytes;
            model.keep[id] = keep;
        } else if (op < 40) {
            int32_t id = pick(model.parts);
            Bytes bytes = randomBytes(rng, randomSize(rng));
            ASSERT_EQ(doc->openPart(id), noErr);
            // Writing starts at the beginning of the opened part. The model then holds the new
            // bytes alone, and verify reads back exactly that many.
            ASSERT_EQ(doc->writeBytes(id, static_cast<int32_t>(bytes.size()), bytes.data(), 0), noErr);
            ASSERT_EQ(doc->closePart(id), noErr);
            model.parts[id] = bytes;
        } else if (op < 50) {
            int32_t id = pick(model.parts);
            Bytes more = randomBytes(rng, randomSize(rng));
            Bytes& bytes = model.parts[id];
            ASSERT_EQ(doc->openPart(id), noErr);
            // An opened part is positioned at its start, so the old content is skipped first;
            // without this the new bytes would overwrite it instead of following it.
            ASSERT_EQ(doc->skipBytes(id, static_cast<int32_t>(bytes.size())), noErr);
            ASSERT_EQ(doc->writeBytes(id, static_cast<int32_t>(more.size()), more.data(), 0), noErr);
            ASSERT_EQ(doc->closePart(id), noErr);
            bytes.insert(bytes.end(), more.begin(), more.end());
        } else if (op < 60) {
            int32_t id = pick(model.parts);
            ASSERT_EQ(doc->deletePart(id), noErr);
            model.parts.erase(id);
            model.keep.erase(id);
        } else if (op < 75 || model.blocks.empty()) {
            int32_t id = 0;
            ASSERT_EQ(doc->allocateBlock(&id), noErr);
            Record record{};
            Bytes bytes = randomBytes(rng, 1024);
            std::memcpy(record.data(), bytes.data(), 1024);
            model.blocks[id] = record;
            int32_t count = 1024;
            ASSERT_EQ(doc->writeBlock(id, record.data(), &count), noErr);
        } else if (op < 85) {
            // Change a record: in place through a partial write, or as an adopted buffer.
            int32_t id = pick(model.blocks);
            Record& record = model.blocks[id];
            if (rng() % 2) {
                // Only the first 0 to 1023 bytes are written, and the rest of the record must keep
                // its earlier content.
                int32_t count = static_cast<int32_t>(rng() % 1024);
                for (int32_t i = 0; i < count; ++i) record[i] = static_cast<uint8_t>(rng());
                ASSERT_EQ(doc->writeBlock(id, record.data(), &count), noErr);
            } else {
                // The buffer must hold the record as last written. It is changed to match the
                // model and handed back through adoptBlockBuffer, not written with writeBlock.
                Handle buffer = doc->takeBlockBuffer(id);
                ASSERT_TRUE(buffer);
                ASSERT_EQ(std::memcmp(*buffer, record.data(), 1024), 0);
                for (int i = 0; i < 16; ++i) record[rng() % 1024] = static_cast<uint8_t>(rng());
                std::memcpy(*buffer, record.data(), 1024);
                ASSERT_TRUE(doc->adoptBlockBuffer(id, buffer));
            }
        } else if (op < 90) {
            int32_t id = pick(model.blocks);
            ASSERT_EQ(doc->freeBlock(id), noErr);
            model.blocks.erase(id);
        } else if (op < 96) {
            ASSERT_EQ(doc->flush(), noErr);
        } else {
            // Close and reopen, sometimes with the reader running while parts are changed.
            ASSERT_EQ(doc->flush(), noErr);
            // The old document goes first, then its ref is closed, and ref is opened again before
            // the next document is built on it.
            doc.reset();
            FileClose(ref);
            ASSERT_EQ(FileOpenPath(file.path.c_str(), false, &ref), noErr);
            doc = std::make_unique<BlockDocumentFile>(nullptr, ref, false, newFormatHandler('D'), 2,
                                                      kLittleEndianOrder);
            if (rng() % 2) doc->startBackgroundReading();
        }
        if (step % 7 == 0) pollBackgroundReaders();
    }
    ASSERT_EQ(doc->flush(), noErr);
    doc.reset();
    FileClose(ref);
    verify(file.path, kLittleEndianOrder, false, model);
    verify(file.path, kLittleEndianOrder, true, model);
    TempPath big;
    writeFile(big.path, toBigEndian(readFile(file.path)));
    verify(big.path, kBigEndianOrder, false, model);
    verify(big.path, kBigEndianOrder, true, model);
}

}  // namespace

TEST(BlockContainerModel, RandomOperationsMatchTheModel) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) runModel(seed, 250);
}
