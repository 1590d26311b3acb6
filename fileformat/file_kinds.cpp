/*
 * Translates between the names of a file kind through one table in which each row holds all the
 * names of one kind. A lookup scans for the row that matches the value given, and the other
 * variables are filled from that row.
 */
#include "fileformat/file_kinds.h"

#include <iterator>

namespace {

struct FileKindRow {
    FileKindWord kind;
    FourCharCode type;
    uint32_t suffix;
    const char* name;
};

constexpr FileKindRow kFileKinds[] = {
    {fileKindWord("DC"), fourCC("VDOC"), fileSuffixCode("JVD"), "document"},
    {fileKindWord("TP"), fourCC("VTMP"), fileSuffixCode("JVT"), "template"},
    {fileKindWord("LB"), fourCC("VLIB"), fileSuffixCode("JVL"), "library"},
    {fileKindWord("BK"), fourCC("VBOK"), fileSuffixCode("JVB"), "book"},
    {fileKindWord("VK"), fourCC("VKWJ"), fileSuffixCode("JVK"), "project"},
    {fileKindWord("VT"), fourCC("VKWT"), fileSuffixCode("JPT"), "project template"},
    {fileKindWord("WD"), fourCC("VWEB"), fileSuffixCode("JWD"), "web document"},
    {fileKindWord("WT"), fourCC("VWTP"), fileSuffixCode("JWT"), "web template"},
};

const FileKindRow* rowOfKind(FileKindWord kind) {
    for (const FileKindRow& row : kFileKinds)
        if (row.kind == kind) return &row;
    return nullptr;
}

// A suffix or type variable may hold either form.
const FileKindRow* rowOfCode(uint32_t code) {
    // One scan can serve both forms because they cannot collide: a suffix code leaves its top byte
    // 0, while a type code here has four letters.
    for (const FileKindRow& row : kFileKinds)
        if (row.suffix == code || row.type == code) return &row;
    return nullptr;
}

}  // namespace

bool mapFileKind(FileKindWord* kind, uint32_t* suffix, FourCharCode* type) {
    // A non-zero kind decides alone: if it is unknown the answer is false, even when the suffix or
    // type would match. The kind pointer must not be null; the other two may be.
    if (*kind != 0) {
        const FileKindRow* row = rowOfKind(*kind);
        if (!row) return false;
        if (suffix) *suffix = row->suffix;
        if (type) *type = row->type;
        return true;
    }
    if (suffix && *suffix != 0) {
        const FileKindRow* row = rowOfCode(*suffix);
        if (!row) return false;
        *kind = row->kind;
        if (type) *type = row->type;
        return true;
    }
    // A type of 0 matches no row, so three empty variables answer false.
    if (!type) return false;
    const FileKindRow* row = rowOfCode(*type);
    if (!row) return false;
    *kind = row->kind;
    if (suffix) *suffix = row->suffix;
    return true;
}

const char* fileKindName(FileKindWord kind) {
    const FileKindRow* row = kind != 0 ? rowOfKind(kind) : nullptr;
    return row ? row->name : nullptr;
}
