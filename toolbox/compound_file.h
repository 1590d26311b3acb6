// Compound files (OLE structured storage) as a tree in memory: a bounded reader of the
// bytes and a writer of them. Embedded objects are kept as these bytes and never run;
// the tree serves to find an object's cached picture and to copy storages. The caller
// owns the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

// One element of a storage: a stream of bytes or a storage of further elements.
struct StorageNode {
    std::u16string name;
    bool isStorage = false;
    uint8_t classId[16] = {};
    std::vector<uint8_t> bytes;         // a stream's
    // A storage's, in name order when read; a list, so a held child stays in place.
    std::list<StorageNode> children;

    StorageNode* child(const std::u16string& childName);
    const StorageNode* child(const std::u16string& childName) const;
    // The named child, made (as a stream or storage) when absent; an existing child of
    // the other kind is replaced.
    StorageNode& makeChild(const std::u16string& childName, bool storage);
    bool removeChild(const std::u16string& childName);
    friend bool operator==(const StorageNode&, const StorageNode&);
};

// The largest compound file read or written (the reader refuses larger input).
constexpr size_t kCompoundFileLimit = size_t(64) << 20;

// Whether the bytes begin as a compound file does (its signature).
bool isCompoundFile(const uint8_t* data, size_t size);
// Reads the bytes of a compound file into root (the root storage). False for bytes that
// are not one, or whose sector counts, chains, directory or sizes do not hold: every
// chain is followed at most once per sector, every entry visited at most once.
bool readCompoundFile(const uint8_t* data, size_t size, StorageNode& root);
// Writes root as a compound file (version 3, 512-byte sectors, streams under 4,096 bytes
// in the mini stream). False when the tree is too large for the file's sector tables
// (its names above 31 characters are refused too).
bool writeCompoundFile(const StorageNode& root, std::vector<uint8_t>& out);
