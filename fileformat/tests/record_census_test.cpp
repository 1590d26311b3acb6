// The census of the file layer's records declared from field lists: one table gives the
// size checks and the round trips of each.
#include <gtest/gtest.h>

#include "fileformat/jhyf_records.h"
#include "fileformat/block_directory.h"
#include "fileformat/block_document_file.h"
#include "fileformat/document_cipher.h"
#include "fileformat/document_codec.h"
#include "fileformat/fixed_pair_record.h"
#include "fileformat/format_handler.h"
#include "fileformat/layout_swap.h"
#include "fileformat/legacy_block_io.h"
#include "fileformat/run_cache.h"
#include "fileformat/shortcut_keys.h"
#include "fileformat/tagged_chunk.h"
#include "toolbox/tests/record_census.h"

namespace {

// The list takes another macro's name and applies it to each pair of record type and size in
// bytes, so every check built on it covers the same records. A new record needs one more line
// here. Each line but the last must end in a backslash, or the list stops early.
#define FILEFORMAT_RECORDS(RECORD)        \
    RECORD(DirectoryHead, 40)             \
    RECORD(StoredHandleHeader, 8)         \
    RECORD(CompressionTrailer, 16)        \
    RECORD(DocumentCipherContext, 20)     \
    RECORD(ViewRecord, 28)                \
    RECORD(HyphenationMethodEntry, 48)    \
    RECORD(NestedTableHead, 4)            \
    RECORD(NestedGroupHead, 4)            \
    RECORD(NestedListHead, 8)             \
    RECORD(NestedTableEntry, 16)          \
    RECORD(ChainCursor, 12)               \
    RECORD(RunPosition, 12)               \
    RECORD(ShortcutField, 4)              \
    RECORD(ShortcutMapping, 4)            \
    RECORD(ShortChunkHead, 6)             \
    RECORD(LongChunkHead, 12)             \
    RECORD(FixedPairStoredForm, 24)

// FILEFORMAT_RECORDS is passed without parentheses, so it isn't expanded here; the census macro
// can apply it with whatever per-record macro it needs.
GALLEY_RECORD_CENSUS(FileRecordsFollowTheirFieldLists, FILEFORMAT_RECORDS)

}  // namespace
