// TIFF files built entry by entry for the raster reader's tests and fuzz seeds, in either
// byte order, independent of the reader: a header, one directory (entries sorted by tag,
// values that do not fit in 4 bytes placed after it) and data blocks placed where asked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct TiffBuilder {
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> value;  // count values of the type, in host form packed
        bool rawField = false;       // value holds the 4 field bytes as they lie
        uint32_t field = 0;
    };
    bool bigEndian = false;
    std::vector<Entry> entries;
    std::vector<uint8_t> data;  // appended after the directory; offsets from dataStart()
    uint32_t forcedEntryCount = 0;  // a directory count other than the number of entries

    static constexpr int kTypeBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

    TiffBuilder& add(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
        Entry e{tag, type, uint32_t(values.size()), {}};
        for (uint32_t v : values) {
            const int n = kTypeBytes[type < 13 ? type : 0];
            for (int k = 0; k < n && k < 4; ++k) e.value.push_back(uint8_t(v >> (8 * k)));
        }
        entries.push_back(e);
        return *this;
    }
    TiffBuilder& shortTag(uint16_t tag, uint32_t v) { return add(tag, 3, {v}); }
    TiffBuilder& longTag(uint16_t tag, uint32_t v) { return add(tag, 4, {v}); }
    TiffBuilder& rational(uint16_t tag, uint32_t num, uint32_t den) {
        Entry e{tag, 5, 1, {}};
        for (uint32_t v : {num, den})
            for (int k = 0; k < 4; ++k) e.value.push_back(uint8_t(v >> (8 * k)));
        e.count = 1;
        entries.push_back(e);
        return *this;
    }
    TiffBuilder& ascii(uint16_t tag, const std::string& text, uint32_t count) {
        Entry e{tag, 2, count, std::vector<uint8_t>(text.begin(), text.end())};
        e.value.resize(count, 0);
        entries.push_back(e);
        return *this;
    }
    TiffBuilder& bytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& b) {
        entries.push_back(Entry{tag, type, uint32_t(b.size()), b});
        return *this;
    }
    // Replaces the values of an entry added before (their count must stay).
    TiffBuilder& set(uint16_t tag, std::vector<uint32_t> values) {
        for (Entry& e : entries) {
            if (e.tag != tag) continue;
            e.value.clear();
            for (uint32_t v : values)
                for (int k = 0; k < kTypeBytes[e.type] && k < 4; ++k) e.value.push_back(uint8_t(v >> (8 * k)));
            e.count = uint32_t(values.size());
        }
        return *this;
    }
    // An entry whose count and value field are given as they are, pointing anywhere.
    TiffBuilder& rawEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) {
        Entry e{tag, type, count, {}};
        e.rawField = true;
        e.field = field;
        entries.push_back(e);
        return *this;
    }

    // Where data begins in the file: after the header, the directory and its values.
    uint32_t dataStart() const {
        uint32_t at = 8 + 2 + uint32_t(entries.size()) * 12 + 4;
        for (const Entry& e : entries)
            if (!e.rawField && valueBytes(e) > 4) at += uint32_t((valueBytes(e) + 1) & ~size_t(1));
        return at;
    }

    std::vector<uint8_t> build() const {
        std::vector<Entry> sorted = entries;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        std::vector<uint8_t> out;
        out.push_back(bigEndian ? 'M' : 'I');
        out.push_back(bigEndian ? 'M' : 'I');
        put16(out, 42);
        put32(out, 8);
        put16(out, uint16_t(forcedEntryCount ? forcedEntryCount : sorted.size()));
        uint32_t values = 8 + 2 + uint32_t(sorted.size()) * 12 + 4;
        std::vector<uint8_t> tail;
        for (const Entry& e : sorted) {
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            if (e.rawField) {
                put32(out, e.field);
                continue;
            }
            std::vector<uint8_t> v = ordered(e);
            if (v.size() <= 4) {
                v.resize(4, 0);
                out.insert(out.end(), v.begin(), v.end());
            } else {
                put32(out, values + uint32_t(tail.size()));
                tail.insert(tail.end(), v.begin(), v.end());
                if (tail.size() & 1) tail.push_back(0);
            }
        }
        put32(out, 0);
        out.insert(out.end(), tail.begin(), tail.end());
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }

private:
    static size_t valueBytes(const Entry& e) { return e.value.size(); }
    void put16(std::vector<uint8_t>& o, uint16_t v) const {
        if (bigEndian) o.insert(o.end(), {uint8_t(v >> 8), uint8_t(v)});
        else o.insert(o.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
    void put32(std::vector<uint8_t>& o, uint32_t v) const {
        if (bigEndian) o.insert(o.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else o.insert(o.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    // The values in the file's order: each element of 2, 4 or 8 (two 4) bytes swapped.
    std::vector<uint8_t> ordered(const Entry& e) const {
        std::vector<uint8_t> v = e.value;
        if (!bigEndian) return v;
        const int n = kTypeBytes[e.type < 13 ? e.type : 0];
        const int unit = n == 8 ? 4 : n;
        if (unit > 1)
            for (size_t i = 0; i + size_t(unit) <= v.size(); i += size_t(unit)) std::reverse(v.begin() + long(i), v.begin() + long(i) + unit);
        return v;
    }
};
