// Resource file images: the writer and the checking reader of the format in the header.
#include "toolbox/resource_image.h"

#include <algorithm>
#include <new>
#include <set>
#include <utility>

#include "toolbox/crc32.h"

namespace {

constexpr uint32_t kNoName = 0xFFFFFFFF;

// The vector must already reach past the last byte written, since indexing does not grow it.
// Shifting puts the low byte first whatever the host's byte order.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t get32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
    // more shifted by 24 would not fit a signed value.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The type code's characters in order, whatever the host's byte order.
uint32_t typeKey(FourCharCode type) {
    // "STR " is held as 0x20525453 and gives the key 0x53545220, so comparing two keys compares
    // their characters from first to last.
    return (type & 0xFF) << 24 | ((type >> 8) & 0xFF) << 16 | ((type >> 16) & 0xFF) << 8 |
           type >> 24;
}

uint32_t crcOf(const uint8_t* p, size_t n) { return Crc32(p, n); }

}  // namespace

// Checks and measures everything before it touches the output, so an error return leaves the
// caller's image as it was. The image is then sized once and filled in place.
OSErr ResourceImageBuild(const std::vector<ResourceImageEntry>& resources,
                         std::vector<uint8_t>* image) {
    if (!image) return paramErr;
    std::vector<const ResourceImageEntry*> order;
    order.reserve(resources.size());
    for (const ResourceImageEntry& r : resources) {
        // The length goes into a single byte ahead of the name.
        if (r.name.size() > 255) return paramErr;
        order.push_back(&r);
    }
    // Pointers are sorted, which leaves the caller's list in its own order and copies no data. Ids
    // compare as signed numbers, so -1 comes before 0.
    std::sort(order.begin(), order.end(), [](const ResourceImageEntry* a, const ResourceImageEntry* b) {
        return std::pair(typeKey(a->type), a->id) < std::pair(typeKey(b->type), b->id);
    });
    // Sorting has put equal type and id pairs side by side, so looking at neighbours finds every
    // duplicate.
    for (size_t i = 1; i < order.size(); ++i)
        if (order[i]->type == order[i - 1]->type && order[i]->id == order[i - 1]->id) return paramErr;

    // Sums are kept in 64 bits so that they can be compared with the limit before being narrowed.
    // With data of 5 and 3 bytes and one name "Main", the data take 8 and the names 1 + 4 = 5; the
    // entries start at 32 + 8 = 40, the names at 40 + 2 * 20 = 80, and the total is 85.
    uint64_t dataSize = 0, nameSize = 0;
    for (const ResourceImageEntry* r : order) {
        dataSize += r->data.size();
        if (!r->name.empty()) nameSize += 1 + r->name.size();
    }
    uint64_t entryOffset = kResourceImageHeaderSize + dataSize;
    uint64_t nameOffset = entryOffset + order.size() * kResourceImageEntrySize;
    uint64_t total = nameOffset + nameSize;
    if (total > INT32_MAX) return memFullErr;

    std::vector<uint8_t>& out = *image;
    // Filling with zeros also sets the reserved header and entry bytes, which are not written
    // below.
    out.assign(total, 0);
    put32(out, 0, kResourceImageMagic);
    put16(out, 4, kResourceImageVersion);
    put32(out, 8, static_cast<uint32_t>(order.size()));
    put32(out, 12, static_cast<uint32_t>(entryOffset));
    put32(out, 16, static_cast<uint32_t>(nameOffset));
    put32(out, 20, static_cast<uint32_t>(nameSize));
    put32(out, 24, static_cast<uint32_t>(total));

    // The data and entry cursors count from the start of the file, but the name cursor counts from
    // the start of the name table, as the stored name offset does.
    size_t data = kResourceImageHeaderSize, entry = entryOffset, name = 0;
    for (const ResourceImageEntry* r : order) {
        put32(out, entry, r->type);  // the low byte is the first character
        put16(out, entry + 4, static_cast<uint16_t>(r->id));
        out[entry + 6] = r->attrs;
        // An empty name takes no room in the name table and reads back as an empty string.
        if (r->name.empty()) {
            put32(out, entry + 8, kNoName);
        } else {
            put32(out, entry + 8, static_cast<uint32_t>(name));
            out[nameOffset + name] = static_cast<uint8_t>(r->name.size());
            std::copy(r->name.begin(), r->name.end(), out.begin() + nameOffset + name + 1);
            name += 1 + r->name.size();
        }
        put32(out, entry + 12, static_cast<uint32_t>(data));
        put32(out, entry + 16, static_cast<uint32_t>(r->data.size()));
        std::copy(r->data.begin(), r->data.end(), out.begin() + data);
        data += r->data.size();
        entry += kResourceImageEntrySize;
    }
    // Comes last because the checksum covers the data, entries and names written above. It leaves
    // out the header, where it is stored itself.
    put32(out, 28, crcOf(out.data() + kResourceImageHeaderSize, total - kResourceImageHeaderSize));
    return noErr;
}

namespace {

// Two passes over the entries: the first only checks, the second copies. The result is built aside
// and moved out at the end, so no error return hands over part of a list.
OSErr parseImage(const uint8_t* bytes, size_t size, std::vector<ResourceImageEntry>* resources) {
    if (size < kResourceImageHeaderSize) return mapReadErr;
    // Must come before any offset is used: it establishes that the entry table and the name table
    // lie inside the size bytes.
    if (OSErr err = ResourceImageCheckHeader(bytes, size)) return err;
    uint64_t count = get32(bytes + 8);
    uint64_t entryOffset = get32(bytes + 12);
    uint64_t nameOffset = get32(bytes + 16);
    uint64_t nameSize = get32(bytes + 20);
    if (get32(bytes + 28) != crcOf(bytes + kResourceImageHeaderSize, size - kResourceImageHeaderSize))
        return mapReadErr;

    // Every range is checked before anything is copied: the data of two entries may not
    // overlap, nor may two names, so what a file yields is never more than the file holds.
    struct Range { uint64_t at, length; };
    std::vector<Range> data, named;
    std::set<std::pair<FourCharCode, int16_t>> seen;
    const uint8_t* names = bytes + nameOffset;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes + entryOffset + i * kResourceImageEntrySize;
        uint64_t nameAt = get32(e + 8);
        uint64_t dataAt = get32(e + 12);
        uint64_t dataLength = get32(e + 16);
        // Testing the offset first keeps the subtraction from wrapping below zero. Empty data may
        // sit exactly at the entry table.
        if (dataAt < kResourceImageHeaderSize || dataAt > entryOffset ||
            dataLength > entryOffset - dataAt)
            return mapReadErr;
        data.push_back({dataAt, dataLength});
        if (nameAt != kNoName) {
            // The offset must be inside the table before its length byte is read. In a table of 5
            // bytes, a name at 0 may have a length of up to 5 - 0 - 1 = 4.
            if (nameAt >= nameSize || names[nameAt] > nameSize - nameAt - 1) return mapReadErr;
            named.push_back({nameAt, 1 + uint64_t(names[nameAt])});
        }
        if (!seen.insert({get32(e), static_cast<int16_t>(get16(e + 4))}).second) return mapReadErr;
    }
    // Once sorted by start, a range overlaps an earlier one exactly when it begins before the last
    // end. After a range at 32 of length 5, one at 37 passes and one at 36 fails. Empty ranges are
    // skipped, as they hold no bytes to share.
    for (std::vector<Range>* ranges : {&data, &named}) {
        std::sort(ranges->begin(), ranges->end(), [](Range a, Range b) { return a.at < b.at; });
        uint64_t end = 0;
        for (Range r : *ranges) {
            if (r.length == 0) continue;
            if (r.at < end) return mapReadErr;
            end = r.at + r.length;
        }
    }

    std::vector<ResourceImageEntry> out;
    // The header check has bounded the count by the room for entries, so a damaged count cannot
    // ask for more than the file's size accounts for.
    out.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes + entryOffset + i * kResourceImageEntrySize;
        ResourceImageEntry r;
        r.type = get32(e);
        r.id = static_cast<int16_t>(get16(e + 4));
        r.attrs = e[6];
        uint64_t nameAt = get32(e + 8);
        uint64_t dataAt = get32(e + 12);
        uint64_t dataLength = get32(e + 16);
        if (nameAt != kNoName) r.name.assign(reinterpret_cast<const char*>(names + nameAt + 1), names[nameAt]);
        r.data.assign(bytes + dataAt, bytes + dataAt + dataLength);
        out.push_back(std::move(r));
    }
    *resources = std::move(out);
    return noErr;
}

}  // namespace

// Reads only the 32 header bytes; size is that of the whole file, so a caller can check before
// loading the rest.
OSErr ResourceImageCheckHeader(const uint8_t* header, uint64_t size) {
    if (!header || size < kResourceImageHeaderSize) return mapReadErr;
    if (get32(header) != kResourceImageMagic || get16(header + 4) != kResourceImageVersion) return mapReadErr;
    const uint64_t count = get32(header + 8);
    const uint64_t entryOffset = get32(header + 12);
    const uint64_t nameOffset = get32(header + 16);
    const uint64_t nameSize = get32(header + 20);
    const uint64_t total = get32(header + 24);
    if (total != size) return mapReadErr;
    if (entryOffset < kResourceImageHeaderSize || entryOffset > size) return mapReadErr;
    if (count > (size - entryOffset) / kResourceImageEntrySize) return mapReadErr;
    // The areas must adjoin without gaps: for two entries at 40 the names start at 80, and 5 bytes
    // of names must then end a file of 85.
    if (nameOffset != entryOffset + count * kResourceImageEntrySize) return mapReadErr;
    if (nameOffset + nameSize != size) return mapReadErr;
    return noErr;
}

OSErr ResourceImageParse(const uint8_t* bytes, size_t size,
                         std::vector<ResourceImageEntry>* resources) {
    // A null pointer with size 0 is let through here and comes back as mapReadErr, like any file
    // too short for a header.
    if (!resources || (!bytes && size > 0)) return paramErr;
    resources->clear();
    try {
        return parseImage(bytes, size, resources);
    } catch (const std::bad_alloc&) {
        resources->clear();
        return memFullErr;
    }
}
