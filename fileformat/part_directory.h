// The part directory of a document file: small directory keys mapped to the ids of the
// parts that hold the document-level structures. The document writer stores it in the
// file's root part; the reader selects each part by its key, whatever their order.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "fileformat/file_error.h"
#include "fileformat/typed_stream.h"

struct PartDirectory : Streamable {
    std::vector<std::pair<int16_t, int32_t>> entries;

    // The part of a key; 0 when the directory holds none.
    int32_t partOf(int16_t key) const {
        for (auto& [k, part] : entries)
            if (k == key) return part;
        return 0;
    }
    TypedStream& read(TypedStream& s) override {
        int32_t n = 0;
        s.read(n);
        // Six bytes an entry: a count beyond any part's room is damage, not a size to
        // allocate.
        if (n < 0 || n > kMaxEntries) throw FileErrorB(paramErr, "part_directory", 56);
        entries.resize(static_cast<size_t>(n));
        for (auto& [key, part] : entries) s.read(key).read(part);
        return s;
    }
    TypedStream& write(TypedStream& s) override {
        s.write(static_cast<int32_t>(entries.size()));
        for (auto& [key, part] : entries) s.write(key).write(part);
        return s;
    }

    static constexpr int32_t kMaxEntries = 0x7FFF;
};
