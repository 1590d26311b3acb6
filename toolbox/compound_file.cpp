// Compound files: header, sector allocation table (through the header's table list and
// its chained continuation), directory, mini stream and its table; little-endian always.
#include "toolbox/compound_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;
// The list slots start at byte 76 of the header and fill it exactly: 76 + 109 * 4 = 512.
constexpr size_t kHeaderSize = 512, kEntrySize = 128, kHeaderListSlots = 109;
constexpr uint32_t kMiniCutoff = 4096, kMiniSectorSize = 64;
constexpr uint8_t kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5;
// With its closing zero a name takes 32 units of 2 bytes, the 64 bytes in front of an entry's
// length field.
constexpr size_t kNameChars = 31;

// Values are put together byte by byte, so the host's byte order and the alignment of p do not
// matter.
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Reads one file from bytes it only borrows, which must outlive it. The marks of sectors and
// entries already used are kept for the whole read, so an instance serves a single call of read.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The steps depend on each other: the allocation table is needed to follow any chain, the
    // directory's root entry tells where the mini stream lies, and the mini stream and its table
    // must be complete before children fetches small streams.
    bool read(StorageNode& root) {
        if (size_ < kHeaderSize || size_ > kCompoundFileLimit || !isCompoundFile(data_, size_)) return false;
        if (get16(data_ + 28) != 0xFFFE) return false;
        const uint16_t major = get16(data_ + 26), shift = get16(data_ + 30), miniShift = get16(data_ + 32);
        // Version 3 goes with sectors of 512 bytes and version 4 with 4096; any other pairing is
        // refused. Mini sectors have 64 bytes in both.
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || miniShift != 6) return false;
        sectorSize_ = size_t(1) << shift;
        // Keeps the subtraction in the next line from wrapping below zero.
        if (size_ < sectorSize_) return false;
        // The header takes up the first sector and is not counted. A file of 1300 bytes with
        // 512-byte sectors has 2: one full, and one of the 276 bytes left.
        sectorCount_ = (size_ - sectorSize_ + sectorSize_ - 1) / sectorSize_;  // a short last sector is read as far as it goes
        miniCutoff_ = get32(data_ + 56);
        if (!readTable(get32(data_ + 44), get32(data_ + 68), get32(data_ + 72))) return false;
        std::vector<uint8_t> directory;
        // The directory's length is not taken from the header, so the limit is the whole file and
        // the chain runs to its end mark.
        if (!chain(fat_, get32(data_ + 48), sectorCount_ * sectorSize_, directory, false)) return false;
        entryCount_ = directory.size() / kEntrySize;
        directory_ = std::move(directory);
        // The count is tested first, as byte 66 exists only when there is at least one whole
        // entry.
        if (entryCount_ == 0 || directory_[66] != kTypeRoot) return false;
        std::vector<uint8_t> miniTable;
        const uint32_t miniTableStart = get32(data_ + 60);
        // Either mark means that the file has no mini table, which leaves miniFat_ empty.
        if (miniTableStart != kEnd && miniTableStart != kFree &&
            !chain(fat_, miniTableStart, size_t(get32(data_ + 64)) * sectorSize_, miniTable, false))
            return false;
        miniFat_.resize(miniTable.size() / 4);
        for (size_t i = 0; i < miniFat_.size(); ++i) miniFat_[i] = get32(miniTable.data() + 4 * i);
        const uint8_t* rootEntry = directory_.data();
        // The root entry's start and size describe the mini stream, the shared store of all small
        // streams.
        const uint64_t miniSize = streamSize(rootEntry, major);
        if (miniSize > 0 && !chain(fat_, get32(rootEntry + 116), size_t(miniSize), miniStream_, false)) return false;
        // A chain that ends early still counts as read, so the length is checked here.
        if (miniStream_.size() < miniSize) return false;
        visited_.assign(entryCount_, false);
        // The root counts as visited, so no entry can name it as its child or sibling.
        visited_[0] = true;
        // The caller's tree is replaced only now that the tables are read. If children then fails,
        // root keeps the part of the tree read so far.
        root = StorageNode{};
        root.isStorage = true;
        root.name = entryName(rootEntry);
        std::memcpy(root.classId, rootEntry + 80, 16);
        // Must be set before children runs, which needs the version to read the stream sizes.
        major_ = major;
        return children(get32(rootEntry + 76), root, 0);
    }

private:
    // Sector 0 follows the header's sector, hence the 1 added: with 512-byte sectors, sector 2
    // starts at byte 1536.
    const uint8_t* sector(uint32_t n) const { return data_ + (size_t(n) + 1) * sectorSize_; }
    // Needs n below sectorCount_; beyond that the subtraction would wrap to a huge length.
    size_t sectorBytes(uint32_t n) const { return std::min(sectorSize_, size_ - (size_t(n) + 1) * sectorSize_); }

    bool readTable(uint32_t fatSectors, uint32_t listStart, uint32_t listSectors) {
        // Bounds the memory reserved below by the size of the file, whatever count the header
        // claims.
        if (size_t(fatSectors) > sectorCount_) return false;
        std::vector<uint32_t> tableSectors;
        const uint32_t perSector = uint32_t(sectorSize_ / 4);
        for (size_t i = 0; i < kHeaderListSlots && tableSectors.size() < fatSectors; ++i) tableSectors.push_back(get32(data_ + 76 + 4 * i));
        uint32_t at = listStart;
        // The list sectors used are counted, so a list that links back to itself ends at
        // listSectors.
        for (uint32_t k = 0; tableSectors.size() < fatSectors; ++k) {
            if (k >= listSectors || at >= sectorCount_) return false;
            const uint8_t* s = sector(at);
            if (sectorBytes(at) < sectorSize_) return false;
            // The last slot of a list sector is the number of the next one, not a table sector:
            // 512 bytes hold 127 table sectors and the link.
            for (uint32_t i = 0; i + 1 < perSector && tableSectors.size() < fatSectors; ++i) tableSectors.push_back(get32(s + 4 * i));
            at = get32(s + 4 * (perSector - 1));
        }
        fat_.clear();
        fat_.reserve(size_t(fatSectors) * perSector);
        for (uint32_t n : tableSectors) {
            // Table sectors must be whole, since the loop below reads every slot; a short last
            // sector would be read past the file's end.
            if (n >= sectorCount_ || sectorBytes(n) < sectorSize_) return false;
            const uint8_t* s = sector(n);
            for (uint32_t i = 0; i < perSector; ++i) fat_.push_back(get32(s + 4 * i));
        }
        return true;
    }

    // The bytes of the chain from start, at most limit of them. A sector belongs to one
    // chain only: one taken already (by this chain or another) refuses the file, so the
    // whole read visits each sector at most once.
    bool chain(const std::vector<uint32_t>& table, uint32_t start, size_t limit, std::vector<uint8_t>& out, bool mini) {
        out.clear();
        const size_t unit = mini ? kMiniSectorSize : sectorSize_;
        const size_t units = mini ? miniStream_.size() / kMiniSectorSize : sectorCount_;
        std::vector<bool>& seen = mini ? miniTaken_ : taken_;
        // Sized at the first chain of each kind. The unit count does not change after that, so the
        // marks carry over from chain to chain.
        if (seen.size() != units) seen.assign(units, false);
        // Reaching the limit ends the chain without looking for its end mark, and an end mark
        // before the limit is no failure. Callers that know the exact size compare it afterwards.
        for (uint32_t at = start; at != kEnd && out.size() < limit;) {
            // The special marks other than kEnd are far above any unit count, so a chain that runs
            // into a free or table sector is refused here too.
            if (at >= units || at >= table.size() || seen[at]) return false;
            seen[at] = true;
            // The last sector is cut to the bytes wanted: a stream of 1000 bytes takes 512 and
            // then 488.
            const size_t take = std::min(unit, limit - out.size());
            if (mini) {
                out.insert(out.end(), miniStream_.begin() + ptrdiff_t(size_t(at) * unit),
                           miniStream_.begin() + ptrdiff_t(size_t(at) * unit + take));
            } else {
                const size_t have = std::min(take, sectorBytes(at));
                out.insert(out.end(), sector(at), sector(at) + have);
                // The short last sector of a file will do only if the bytes wanted end within it.
                if (have < take) return false;
            }
            at = table[at];
        }
        return true;
    }

    uint64_t streamSize(const uint8_t* entry, uint16_t major) const {
        const uint64_t low = get32(entry + 120);
        // In version 3 only the low half counts; the upper four bytes are ignored, whatever they
        // hold.
        return major == 3 ? low : low | uint64_t(get32(entry + 124)) << 32;
    }

    static std::u16string entryName(const uint8_t* entry) {
        // The length is in bytes and includes the closing zero: "AB" has 6. The cap of 64 keeps
        // the loop inside the name field.
        const uint16_t length = std::min<uint16_t>(get16(entry + 64), 64);
        std::u16string name;
        for (size_t i = 0; i + 1 < length; i += 2) {
            const char16_t c = char16_t(get16(entry + i));
            if (c == 0) break;
            name.push_back(c);
        }
        return name;
    }

    // Visits the sibling tree below first, adding each entry to parent; depth bounds the
    // nesting of storages, the visited marks the entries (so no cycle is followed).
    bool children(uint32_t first, StorageNode& parent, int depth) {
        if (depth > 64) return false;
        // Siblings wait on this list instead of the call stack, so a long chain of them costs no
        // recursion; only nested storages do.
        std::vector<uint32_t> pending;
        if (first != kNoEntry) pending.push_back(first);
        while (!pending.empty()) {
            const uint32_t id = pending.back();
            pending.pop_back();
            // Guards both the directory's bounds and against an entry reached twice, by a cycle or
            // from two parents.
            if (id >= entryCount_ || visited_[id]) return false;
            visited_[id] = true;
            const uint8_t* entry = directory_.data() + size_t(id) * kEntrySize;
            const uint32_t left = get32(entry + 68), right = get32(entry + 72);
            if (right != kNoEntry) pending.push_back(right);
            if (left != kNoEntry) pending.push_back(left);
            const uint8_t type = entry[66];
            if (type != kTypeStorage && type != kTypeStream) {
                // Its siblings were put on the list above, so the entries behind it are still
                // reached.
                if (type == 0) continue;  // an unused entry in the tree is passed over
                return false;
            }
            StorageNode node;
            node.name = entryName(entry);
            node.isStorage = type == kTypeStorage;
            std::memcpy(node.classId, entry + 80, 16);
            if (node.isStorage) {
                if (!children(get32(entry + 76), node, depth + 1)) return false;
            } else {
                const uint64_t size = streamSize(entry, major_);
                // Tested before the size is narrowed to size_t and used as the chain's limit.
                if (size > size_) return false;  // no stream is longer than its file
                // The cutoff comes from the file's header. With 4096, a stream of 4095 bytes lies
                // in the mini stream and one of 4096 in sectors of its own.
                const bool mini = size < miniCutoff_;
                if (size > 0 && !chain(mini ? miniFat_ : fat_, get32(entry + 116), size_t(size), node.bytes, mini)) return false;
                // Catches a chain that ended before giving all the bytes. An empty stream passes
                // without its start being looked at.
                if (node.bytes.size() != size) return false;
            }
            parent.children.push_back(std::move(node));
        }
        // The tree holds the names in its own order; the children are kept by name.
        parent.children.sort([](const StorageNode& a, const StorageNode& b) { return a.name < b.name; });
        // Children are found by name: two of one name in a storage are damage.
        return std::adjacent_find(parent.children.begin(), parent.children.end(),
                                  [](const StorageNode& a, const StorageNode& b) { return a.name == b.name; }) ==
               parent.children.end();
    }

    const uint8_t* data_;
    size_t size_;
    size_t sectorSize_ = 512, sectorCount_ = 0, entryCount_ = 0;
    uint32_t miniCutoff_ = kMiniCutoff;
    uint16_t major_ = 3;
    std::vector<uint32_t> fat_, miniFat_;
    std::vector<uint8_t> directory_, miniStream_;
    // One mark for each directory entry, each sector and each mini sector, in this order.
    std::vector<bool> visited_, taken_, miniTaken_;
};

// The writer lays out: header, allocation table, directory, mini table, mini stream,
// then the large streams, each run of sectors chained in order.
class Writer {
public:
    // Everything is measured and placed before out is touched, so a refusal leaves out as it was.
    // The entries point into root's tree, which must not change during the call.
    bool write(const StorageNode& root, std::vector<uint8_t>& out) {
        entries_.clear();
        if (!collect(root, true)) return false;
        // Mini stream and large streams.
        std::vector<uint8_t> mini;
        std::vector<uint32_t> miniFat;
        for (Entry& e : entries_) {
            if (e.node->isStorage || e.node->bytes.empty()) continue;
            const auto& bytes = e.node->bytes;
            if (bytes.size() < kMiniCutoff) {
                e.start = uint32_t(mini.size() / kMiniSectorSize);
                const size_t count = (bytes.size() + kMiniSectorSize - 1) / kMiniSectorSize;
                // Links are numbers within the mini stream: 150 bytes starting at mini sector 2
                // take three, linked 3, 4, end.
                for (size_t i = 0; i < count; ++i) miniFat.push_back(i + 1 < count ? uint32_t(e.start + i + 1) : kEnd);
                mini.insert(mini.end(), bytes.begin(), bytes.end());
                // Pads with zeros to a whole mini sector, so that the next stream's start,
                // computed by division, is exact.
                mini.resize(count * kMiniSectorSize + size_t(e.start) * kMiniSectorSize, 0);
            }
        }
        const size_t sector = 512;
        auto sectorsFor = [&](size_t bytes) { return (bytes + sector - 1) / sector; };
        const size_t directorySectors = sectorsFor(entries_.size() * kEntrySize);
        const size_t miniFatSectors = sectorsFor(miniFat.size() * 4);
        const size_t miniSectors = sectorsFor(mini.size());
        size_t largeSectors = 0;
        for (const Entry& e : entries_)
            if (!e.node->isStorage && e.node->bytes.size() >= kMiniCutoff) largeSectors += sectorsFor(e.node->bytes.size());
        const size_t body = directorySectors + miniFatSectors + miniSectors + largeSectors;
        // The table also has a slot for each of its own sectors, so it is grown until it covers
        // itself. With 128 slots a sector, a body of 127 sectors needs one table sector and a body
        // of 128 needs two.
        size_t fatSectors = 1;
        while (fatSectors * (sector / 4) < body + fatSectors) ++fatSectors;
        // The writer makes no continuation list, so the table must fit the header's 109 slots.
        // That allows 109 * 128 = 13952 sectors, about 7 MB.
        if (fatSectors > kHeaderListSlots) return false;
        const size_t total = fatSectors + body;
        std::vector<uint32_t> fat(fatSectors * (sector / 4), kFree);
        for (size_t i = 0; i < fatSectors; ++i) fat[i] = kFatSector;
        // The table takes the first sectors, from 0 on; everything else is handed out after it.
        uint32_t next = uint32_t(fatSectors);
        // Chains the next count sectors and answers the first. All runs together must come to the
        // body counted above, or fat would be written past its end.
        auto run = [&](size_t count) -> uint32_t {
            if (count == 0) return kEnd;
            const uint32_t start = next;
            for (size_t i = 0; i < count; ++i) fat[start + i] = i + 1 < count ? uint32_t(start + i + 1) : kEnd;
            next += uint32_t(count);
            return start;
        };
        // The order of these calls is the order of the parts in the file.
        const uint32_t directoryStart = run(directorySectors);
        const uint32_t miniFatStart = run(miniFatSectors);
        const uint32_t miniStart = run(miniSectors);
        for (Entry& e : entries_)
            if (!e.node->isStorage && e.node->bytes.size() >= kMiniCutoff) e.start = run(sectorsFor(e.node->bytes.size()));

        // The zero fill matters: padding, the closing zeros of names and the fields not written
        // below rely on it.
        out.assign(kHeaderSize + total * sector, 0);
        uint8_t* h = out.data();
        std::memcpy(h, kSignature, 8);
        put16(h + 24, 0x3E);
        put16(h + 26, 3);
        put16(h + 28, 0xFFFE);
        put16(h + 30, 9);
        put16(h + 32, 6);
        put32(h + 44, uint32_t(fatSectors));
        put32(h + 48, directoryStart);
        put32(h + 56, kMiniCutoff);
        put32(h + 60, miniFatSectors ? miniFatStart : kEnd);
        put32(h + 64, uint32_t(miniFatSectors));
        put32(h + 68, kEnd);
        // The table lies in sectors 0, 1, 2 and so on, so slot i simply names sector i.
        for (size_t i = 0; i < kHeaderListSlots; ++i) put32(h + 76 + 4 * i, i < fatSectors ? uint32_t(i) : kFree);
        auto at = [&](uint32_t n) { return out.data() + kHeaderSize + size_t(n) * sector; };
        // Its sectors are adjacent, so the whole table is written as one block; the directory and
        // the mini table are laid down likewise.
        for (size_t i = 0; i < fat.size(); ++i) put32(at(0) + 4 * i, fat[i]);
        for (size_t i = 0; i < entries_.size(); ++i) writeEntry(at(directoryStart) + i * kEntrySize, entries_[i], uint32_t(mini.size()), miniStart);
        // Unused entries of the last directory sector.
        for (size_t i = entries_.size(); i < directorySectors * (sector / kEntrySize); ++i) {
            // Four entries fit a sector: 5 entries take two sectors, and the 3 slots left over get
            // their links set to none, as 0 would name the root.
            uint8_t* e = at(directoryStart) + i * kEntrySize;
            put32(e + 68, kNoEntry);
            put32(e + 72, kNoEntry);
            put32(e + 76, kNoEntry);
        }
        std::vector<uint32_t> miniTable(miniFatSectors * (sector / 4), kFree);
        std::copy(miniFat.begin(), miniFat.end(), miniTable.begin());
        // Without small streams miniFatStart is the end mark, but the table is then empty and the
        // address is never formed. The mini stream below needs its own test for this.
        for (size_t i = 0; i < miniTable.size(); ++i) put32(at(miniFatStart) + 4 * i, miniTable[i]);
        if (!mini.empty()) std::memcpy(at(miniStart), mini.data(), mini.size());
        for (const Entry& e : entries_)
            if (!e.node->isStorage && e.node->bytes.size() >= kMiniCutoff)
                std::memcpy(at(e.start), e.node->bytes.data(), e.node->bytes.size());
        return true;
    }

private:
    struct Entry {
        const StorageNode* node;
        bool root;
        // Only right and child are ever set, as siblings form a plain chain; left stays empty in
        // every entry.
        uint32_t left = kNoEntry, right = kNoEntry, child = kNoEntry;
        uint32_t start = kEnd;
    };

    // Entries in directory order; a storage's children hang from it as a chain of right
    // siblings in the directory's name order (shorter names first, then by letter).
    bool collect(const StorageNode& node, bool root) {
        if (node.name.size() > kNameChars) return false;
        // An index and not a reference, because the recursive calls below grow entries_ and may
        // move its elements.
        const uint32_t self = uint32_t(entries_.size());
        entries_.push_back({&node, root});
        if (!node.isStorage) return true;
        std::vector<const StorageNode*> order;
        for (const StorageNode& c : node.children) order.push_back(&c);
        std::sort(order.begin(), order.end(), [](const StorageNode* a, const StorageNode* b) {
            if (a->name.size() != b->name.size()) return a->name.size() < b->name.size();
            return a->name < b->name;
        });
        uint32_t previous = kNoEntry;
        for (const StorageNode* c : order) {
            // The number that collect is about to give the child, so the link can be set first.
            // With "a", a storage "bb" holding "x", and "ccc" under the root, the numbers are 1,
            // 2, 3 and 4; the siblings run 1, 2, 4, and 3 is the child of 2.
            const uint32_t id = uint32_t(entries_.size());
            if (previous == kNoEntry) entries_[self].child = id;
            else entries_[previous].right = id;
            previous = id;
            if (!collect(*c, false)) return false;
        }
        return true;
    }

    // Expects a zeroed slot: it writes neither the zero after the name nor a storage's start and
    // size.
    static void writeEntry(uint8_t* e, const Entry& entry, uint32_t miniSize, uint32_t miniStart) {
        const StorageNode& node = *entry.node;
        for (size_t i = 0; i < node.name.size(); ++i) put16(e + 2 * i, uint16_t(node.name[i]));
        put16(e + 64, uint16_t(2 * (node.name.size() + 1)));
        e[66] = entry.root ? kTypeRoot : node.isStorage ? kTypeStorage : kTypeStream;
        e[67] = 1;  // black
        put32(e + 68, entry.left);
        put32(e + 72, entry.right);
        put32(e + 76, entry.child);
        std::memcpy(e + 80, node.classId, 16);
        // The root entry carries the mini stream. Its size is the padded one, a multiple of 64.
        if (entry.root) {
            put32(e + 116, miniSize ? miniStart : kEnd);
            put32(e + 120, miniSize);
        } else if (!node.isStorage) {
            put32(e + 116, node.bytes.empty() ? kEnd : entry.start);
            put32(e + 120, uint32_t(node.bytes.size()));
        }
    }

    std::vector<Entry> entries_;
};

}  // namespace

// Names match exactly, case included. The pointer stays good while other children are added or
// removed, and until this one is.
StorageNode* StorageNode::child(const std::u16string& childName) {
    for (StorageNode& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

const StorageNode* StorageNode::child(const std::u16string& childName) const {
    return const_cast<StorageNode*>(this)->child(childName);
}

// A child of the same kind is answered with its contents kept. One of the other kind is dropped
// with all it holds and replaced by an empty node.
StorageNode& StorageNode::makeChild(const std::u16string& childName, bool storage) {
    StorageNode* found = child(childName);
    if (found && found->isStorage == storage) return *found;
    if (found) removeChild(childName);
    StorageNode node;
    node.name = childName;
    node.isStorage = storage;
    children.push_back(std::move(node));
    return children.back();
}

bool StorageNode::removeChild(const std::u16string& childName) {
    auto it = std::find_if(children.begin(), children.end(), [&](const StorageNode& c) { return c.name == childName; });
    if (it == children.end()) return false;
    children.erase(it);
    return true;
}

bool operator==(const StorageNode& a, const StorageNode& b) {
    if (a.name != b.name || a.isStorage != b.isStorage || std::memcmp(a.classId, b.classId, 16) != 0 || a.bytes != b.bytes ||
        a.children.size() != b.children.size())
        return false;
    // Children are matched by name, so their order in the list makes no difference. With equal
    // counts and no name twice in a storage, one direction is enough.
    for (const StorageNode& c : a.children) {
        const StorageNode* other = b.child(c.name);
        if (!other || !(c == *other)) return false;
    }
    return true;
}

bool isCompoundFile(const uint8_t* data, size_t size) {
    return data && size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool readCompoundFile(const uint8_t* data, size_t size, StorageNode& root) {
    if (!data) return false;
    return Reader(data, size).read(root);
}

bool writeCompoundFile(const StorageNode& root, std::vector<uint8_t>& out) {
    if (!root.isStorage) return false;
    return Writer().write(root, out);
}
