/*
 * Flattens a picture file table and a picture entry map into one handle, rebuilds them from such
 * bytes, and compares two registries after a round trip. Packing gathers everything in a growing
 * buffer, records before entries, and makes the handle only at the end. Unpacking reads in exactly
 * that order, so a change to one side has to be made in the other. While reading, each failed
 * check throws, and one place after the handlers empties both containers, so a caller sees either
 * the whole form or nothing.
 */
#include "pictures/records/stored_pictures.h"

#include <cstring>
#include <map>
#include <string>
#include <new>
#include <stdexcept>
#include <vector>

#include "fileformat/handle_guard.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_entry.h"
#include "pictures/records/picture_file_table.h"

namespace {

// Answered for whatever exception is not a failed allocation, so an id that the table refuses
// comes out as damage too.
constexpr OSErr kStoredPicturesDamaged = 69;

// Uses a vector because the total size is known only after the last block is packed. Only the
// counts, ids and lengths are turned around here; the packed blocks already follow the byte order
// handed to their packers.
class Writer {
public:
    explicit Writer(bool swapped) : swapped_(swapped) {}
    // On a little-endian host the value 2 goes out as 02 00 00 00, or as 00 00 00 02 when swapped.
    void put32(uint32_t v) {
        if (swapped_) v = __builtin_bswap32(v);
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), b, b + 4);
    }
    // The handle must not be null; both callers test it first.
    void putBytes(Handle h) {
        const auto* b = reinterpret_cast<const uint8_t*>(*h);
        bytes.insert(bytes.end(), b, b + HandleSize(h));
    }
    std::vector<uint8_t> bytes;

private:
    bool swapped_;
};

// A cursor over bytes it does not own. left_ falls by exactly what at_ advances, so testing left_
// before a read is enough to stay inside the buffer.
class Reader {
public:
    Reader(const uint8_t* bytes, int32_t size, bool swapped) : at_(bytes), left_(size), swapped_(swapped) {}
    bool get32(uint32_t* v) {
        if (left_ < 4) return false;
        // Copied rather than read through a pointer, as a block of odd length leaves the next word
        // unaligned.
        std::memcpy(v, at_, 4);
        if (swapped_) *v = __builtin_bswap32(*v);
        at_ += 4;
        left_ -= 4;
        return true;
    }
    // The next n bytes, or null when fewer are left.
    const uint8_t* take(uint32_t n) {
        // Compared unsigned, so that a length of 0xFFFFFFFF is refused as too large instead of
        // passing as -1.
        if (n > static_cast<uint32_t>(left_)) return nullptr;
        const uint8_t* p = at_;
        at_ += n;
        left_ -= static_cast<int32_t>(n);
        return p;
    }
    int32_t left() const { return left_; }

private:
    const uint8_t* at_;
    int32_t left_;
    bool swapped_;
};

// The id pool goes along with the records; otherwise ids reserved by a half-read form would stay
// taken.
void emptyStored(PictureFileTable& table, PictureEntryMap& entries) {
    deleteTableRecords(table);
    table.idAllocator.pool.reset();
    PictureEntryMap none;
    entries.takeEntriesFrom(none);
}

}  // namespace

Handle packStoredPictures(PictureFileTable& table, const PictureEntryMap& entries, ByteOrderWord byteOrder,
                          OSErr* error) {
    *error = noErr;
    // Any word but 'II' (0x4949) counts as big-endian.
    const bool swapped = byteOrder != 0x4949;
    // The vectors can throw while they grow; the handler turns that into memFullErr, so callers
    // need to look only at the null handle and *error.
    try {
        Writer w(swapped);
        // The count and the loop use this one list, so the number written matches the blocks that
        // follow it.
        const std::vector<PictureFileRecord*> records = table.records();
        w.put32(static_cast<uint32_t>(records.size()));
        for (PictureFileRecord* record : records) {
            HandleGuard packed(packPictureFileRecord(*record, kPictureWriterVersion, byteOrder));
            // A null handle alone does not tell why, so the memory error is asked at once, before
            // another handle call can change it.
            if (!packed.h) {
                *error = MemoryLastError() == memFullErr ? memFullErr : paramErr;
                return nullptr;
            }
            // The use count is kept by the table and not by the record, so it travels in front of
            // the block. The length follows because record blocks vary in size.
            w.put32(static_cast<uint32_t>(table.useCount(record)));
            w.put32(static_cast<uint32_t>(HandleSize(packed.h)));
            w.putBytes(packed.h);
        }
        w.put32(static_cast<uint32_t>(entries.entries().size()));
        for (const auto& [id, slot] : entries.entries()) {
            HandleGuard packed(slot.entry->packPictureEntry(kPictureWriterVersion, byteOrder));
            if (!packed.h) {
                *error = memFullErr;
                return nullptr;
            }
            // No length is written for an entry: the reader takes kPackedEntryBytes for each, so
            // the packer has to give exactly that many.
            w.put32(id);
            w.put32(static_cast<uint32_t>(slot.references));
            w.putBytes(packed.h);
        }
        // With no records and no entries the form is still 8 bytes, the two zero counts.
        Handle out = HandleNew(static_cast<int32_t>(w.bytes.size()));
        if (!out) {
            *error = memFullErr;
            return nullptr;
        }
        std::memcpy(*out, w.bytes.data(), w.bytes.size());
        return out;
    } catch (const std::bad_alloc&) {
        *error = memFullErr;
        return nullptr;
    }
}

// The table and map must be empty on entry, since a failure clears them entirely and not just what
// was read here.
OSErr unpackStoredPictures(const uint8_t* bytes, int32_t size, int16_t version, ByteOrderWord byteOrder,
                           PictureFileTable& table, PictureEntryMap& entries) {
    Reader r(bytes, size, byteOrder != 0x4949);
    OSErr result = noErr;
    try {
        // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 1000
        // bytes left, 1000 / 325 allows 3 records, and a count of 4 is refused before the loop
        // starts.
        uint32_t records = 0;
        // Each record takes at least 8 + 317 bytes: no more records than the bytes hold.
        if (!r.get32(&records) || records > static_cast<uint32_t>(r.left()) / (8 + kPackedRecordFixedBytes + 4))
            throw std::runtime_error("damaged");
        for (uint32_t i = 0; i < records; ++i) {
            uint32_t uses = 0, length = 0;
            if (!r.get32(&uses) || !r.get32(&length)) throw std::runtime_error("damaged");
            // The table takes a signed count, so 0x80000000 and above would turn negative; a
            // record without uses is refused as well.
            if (uses < 1 || uses > 0x7FFFFFFF) throw std::runtime_error("damaged");
            const uint8_t* block = r.take(length);
            if (!block) throw std::runtime_error("damaged");
            // The cast cannot go negative, because take() has already found the length within the
            // bytes left.
            HandleGuard packed(HandleNew(static_cast<int32_t>(length)));
            if (!packed.h) throw std::bad_alloc();
            std::memcpy(*packed.h, block, length);
            // Owned here until the table adopts it, so a throw in between, such as a refused id,
            // still deletes the record.
            auto record = std::make_unique<PictureFileRecord>(&table, packed.h, version, byteOrder);
            // The constructor reports failure through unpackFault(). Lack of memory is tested
            // first because the next test calls every other fault damage.
            if (record->unpackFault() == PackedRecordFault::noMemory) throw std::bad_alloc();
            if (record->unpackFault() != PackedRecordFault::none) throw std::runtime_error("damaged");
            // The stored id is taken out of the pool: a second record of the id, or one the
            // pool does not cover (-1 among them), is refused (IdNotFree, IdOutOfRange).
            if (version >= kPackedPictureVersion) table.reserveRecordId(record->id);
            // From here the record belongs to the table, and a later failure deletes it through
            // emptyStored.
            table.adoptStoredRecord(record.release(), static_cast<int32_t>(uses));
        }
        // Bounded like the record count, with 8 bytes for the id and reference count in front of
        // each fixed-size entry.
        uint32_t count = 0;
        if (!r.get32(&count) || count > static_cast<uint32_t>(r.left()) / (8 + kPackedEntryBytes))
            throw std::runtime_error("damaged");
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t id = 0, references = 0;
            if (!r.get32(&id) || !r.get32(&references)) throw std::runtime_error("damaged");
            if (references < 1 || references > 0x7FFFFFFF) throw std::runtime_error("damaged");
            const uint8_t* packed = r.take(kPackedEntryBytes);
            if (!packed) throw std::runtime_error("damaged");
            HandleGuard data(HandleNew(kPackedEntryBytes));
            if (!data.h) throw std::bad_alloc();
            std::memcpy(*data.h, packed, kPackedEntryBytes);
            // A scratch entry for one round of the loop; the map receives its own copy under the
            // stored id.
            PictureEntry entry(nullptr, 0);
            entry.documentVersion = version;
            if (!entry.readPackedEntry(data.h, version, byteOrder)) throw std::runtime_error("damaged");
            entries.insertEntryCopy(entry, id, static_cast<int32_t>(references));
        }
        // Bytes left over mean that the counts do not describe the whole form.
        if (r.left() != 0) throw std::runtime_error("damaged");
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, its base class, or a lack
        // of memory would be answered as damage.
        result = memFullErr;
    } catch (const std::exception&) {
        result = kStoredPicturesDamaged;
    }
    if (result != noErr) emptyStored(table, entries);
    return result;
}

bool registryHasStoredPictures(PictureRegistry& registry) {
    return !registry.fileTable().useCounts.empty() || !registry.entryMap().entries().empty();
}

namespace {
// Joins the fields into one text, so that comparing two records is a string comparison and a
// difference can print both sides. The names are added in their order, so the same names in
// another order count as a difference.
std::string fieldsOf(const PictureFileRecord& r, int32_t uses) {
    std::string text = std::to_string(r.fileType) + "/" + std::to_string(r.flag40) + std::to_string(r.flag80) +
                       std::to_string(r.flag2000) + std::to_string(r.flag4000) + std::to_string(r.isRaster) +
                       std::to_string(r.flag20) + "/" + std::to_string(r.referenceKind) + "/" +
                       std::to_string(r.bounds.top) + "," + std::to_string(r.bounds.left) + "," +
                       std::to_string(r.bounds.bottom) + "," + std::to_string(r.bounds.right) + "/" +
                       std::to_string(r.typeInfo) + "/" + std::to_string(r.resolution) + "/" +
                       std::to_string(r.typeInfoByte) + "/" + std::to_string(r.modificationTime) + "/" +
                       std::to_string(r.directoryId) + "/" + std::to_string(r.volumeRef) + "/" + r.path + "/" +
                       std::to_string(r.storedData) + "/uses " + std::to_string(uses);
    for (const std::string& name : r.channelNames) text += "|" + name;
    return text;
}
}  // namespace

// Ids found only in the second registry are not named, but they never pass unnoticed: if the sizes
// agree, some id of the first is missing, and if not, the size line tells it.
std::vector<std::string> storedPictureDifferences(PictureRegistry& wrote, PictureRegistry& read) {
    std::vector<std::string> out;
    // Keyed by id, so the order of the records in their tables does not matter.
    auto recordsById = [](PictureFileTable& table) {
        std::map<int32_t, std::string> byId;
        for (PictureFileRecord* r : table.records()) byId[r->id] = fieldsOf(*r, table.useCount(r));
        return byId;
    };
    const auto before = recordsById(wrote.fileTable()), after = recordsById(read.fileTable());
    for (const auto& [id, fields] : before) {
        auto found = after.find(id);
        if (found == after.end()) out.push_back("picture file record " + std::to_string(id) + " is missing");
        else if (found->second != fields)
            out.push_back("picture file record " + std::to_string(id) + " differs: " + fields + " against " +
                          found->second);
    }
    if (after.size() != before.size()) out.push_back("the picture file tables hold different numbers of records");
    const auto& entries = wrote.entryMap().entries();
    const auto& readEntries = read.entryMap().entries();
    for (const auto& [id, slot] : entries) {
        auto found = readEntries.find(id);
        if (found == readEntries.end()) {
            out.push_back("picture entry " + std::to_string(id) + " is missing");
            continue;
        }
        const PictureEntry& a = *slot.entry;
        const PictureEntry& b = *found->second.entry;
        if (uint8_t(a.entryKind) != uint8_t(b.entryKind) || a.blockId != b.blockId ||
            slot.references != found->second.references)
            out.push_back("picture entry " + std::to_string(id) + " differs");
    }
    if (entries.size() != readEntries.size()) out.push_back("the picture entry maps hold different numbers of entries");
    return out;
}
