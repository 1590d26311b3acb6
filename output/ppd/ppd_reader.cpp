/*
 * Turns one PPD file into printer data, with a single parse state shared by the pool, the word
 * tables, the keyword matcher and the statement loop. buildPrinterDataFromPpd takes the state,
 * loads the word tables and lets parsePpdFile run the loop, in which a statement is read, matched
 * to a keyword index and handed to its handler. Texts and records lie in arenas whose blocks are
 * linked by index, 0 meaning none. Failures gather in the state's error word, which ends the loop.
 * Results must be copied or handed over before the state is released, since the pool goes with it.
 */
#include "output/ppd/ppd_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fileformat/code_page.h"
#include "output/ppd/ppd_printer_info.h"
#include "toolbox/block_store.h"
#include "toolbox/files.h"
#include "toolbox/resources.h"

PpdParseState* ppdParseState = nullptr;

namespace {

constexpr int kDescriptionArena = 2;
constexpr int kParseArena = 1;
constexpr int kStateArena = 3;
constexpr FourCharCode kCharTableType = fourCC("CONV");
constexpr int16_t kLatin1TableId = 9;

PpdParseState& st() { return *ppdParseState; }

void clearArena(PpdArena* a) { *a = PpdArena{}; }

// Appends a block to the end of an arena's chain (or of the free list).
void appendBlock(PpdArena* a, int16_t block) {
    st().blocks[size_t(block)].next = 0;
    if (a->last) st().blocks[size_t(a->last)].next = block;
    else a->first = block;
    a->last = block;
}

// Takes the first block of the free list; 0 when none is left.
int16_t takeFreeBlock() {
    PpdArena& free = st().arenas[0];
    const int16_t block = free.first;
    if (!block) return 0;
    free.first = st().blocks[size_t(block)].next;
    // When the last free block goes, last must be cleared too; otherwise appendBlock would hang a
    // returned block behind one that an arena now owns, and the free list would still look empty.
    if (!free.first) free.last = 0;
    st().blocks[size_t(block)].next = 0;
    return block;
}

// The words of table n in the loaded resource: its offset and count, or false.
bool tableAt(int16_t table, int32_t* offset, int16_t* count) {
    if (!ppdParseState || !st().keywords || table < 900 || table > 912) return false;
    const int32_t size = HandleSize(st().keywords);
    const uint8_t* data = *st().keywords;
    // The resource opens with a 4-byte offset for each table, lowest byte first; table 903, for
    // instance, has its offset at byte 12.
    const int32_t slot = 4 * (table - 900);
    if (!data || size < slot + 4) return false;
    uint32_t at = 0;
    for (int i = 3; i >= 0; --i) at = at << 8 | data[slot + i];
    if (at > uint32_t(size) - 2 || size < 2) return false;
    const int16_t n = int16_t(data[at] | data[at + 1] << 8);
    // A table is a 16-bit count followed by that many 16-bit word offsets, so 10 words need 22
    // bytes from its start.
    if (n < 0 || int64_t(at) + 2 + 2 * int64_t(n) > size) return false;
    *offset = int32_t(at);
    *count = n;
    return true;
}

bool isBlankOrEnd(char c) { return uint8_t(c) <= ' '; }

}  // namespace

int16_t acquirePpdParseState() {
    if (ppdParseState) {
        ++st().useCount;
        return 0;
    }
    PpdParseState* state = new (std::nothrow) PpdParseState;
    if (!state) return kPpdReadNoMemory;
    state->fileBuffer = static_cast<char*>(std::calloc(size_t(kPpdFileBufferSize), 1));
    if (!state->fileBuffer) {
        delete state;
        return kPpdReadNoMemory;
    }
    // The state must be published before the two calls below, which reach it through
    // ppdParseState.
    ppdParseState = state;
    ppdResetPool();
    selectPpdCharTable(1);
    state->useCount = 1;
    return 0;
}

void releasePpdParseState() {
    if (!ppdParseState || --st().useCount > 0) return;
    ppdResetPool();
    ppdReleaseArena(kStateArena);
    ppdFreeSpareBlocks();
    std::free(st().fileBuffer);
    delete ppdParseState;
    ppdParseState = nullptr;
}

// Hands out pieces by moving a cursor through the arena's current block, so a piece is not given
// back singly, just with its arena. A request that does not fit starts a new block and gives up
// the rest of the old one: with 100 bytes left, a request for 13 takes 16, and one for 200 opens
// another block.
void* ppdAllocate(int arena, int32_t n) {
    if (!ppdParseState || arena < 1 || arena >= kPpdArenas || n < 0) return nullptr;
    if (n > kPpdPoolBlockSize) {
        st().error = kPpdReadTooBig;
        return nullptr;
    }
    PpdArena& a = st().arenas[size_t(arena)];
    // Pieces hold records with pointers: each starts on an 8-byte boundary.
    const int32_t step = (n + 7) & ~7;
    if (!a.first || a.left < step) {
        // An arena held to one block answers null when it is full and leaves the error word as it
        // is.
        if (a.singleBlock && a.first) return nullptr;
        const int16_t block = takeFreeBlock();
        if (!block) {
            st().error = kPpdReadNoMemory;
            return nullptr;
        }
        PpdPoolBlock& b = st().blocks[size_t(block)];
        if (!b.buffer) {
            b.buffer = static_cast<uint8_t*>(std::calloc(size_t(kPpdPoolBlockSize), 1));
            if (!b.buffer) {
                appendBlock(&st().arenas[0], block);
                st().error = kPpdReadNoMemory;
                return nullptr;
            }
            st().blocksAllocated = int16_t(st().blocksAllocated + 1);
            st().mostBlocksAllocated = std::max(st().mostBlocksAllocated, st().blocksAllocated);
        }
        appendBlock(&a, block);
        if (!a.start) a.start = b.buffer;
        a.cursor = b.buffer;
        a.left = kPpdPoolBlockSize;
    }
    uint8_t* piece = a.cursor;
    // A reused block keeps what it held: every piece starts zeroed.
    std::memset(piece, 0, size_t(n));
    a.cursor += step;
    a.left -= step;
    a.handedOut += step;
    return piece;
}

void* ppdAllocateCopy(int arena, int32_t n, const void* source) {
    void* piece = ppdAllocate(arena, n);
    if (piece && n > 0) std::memcpy(piece, source, size_t(n));
    return piece;
}

char* ppdCopyText(int arena, const char* text) {
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    // The NUL needs a byte of the block as well, so the longest text that can be copied has 16,383
    // characters.
    if (length >= size_t(kPpdPoolBlockSize)) {
        if (ppdParseState) st().error = kPpdReadTooBig;
        return nullptr;
    }
    return static_cast<char*>(ppdAllocateCopy(arena, int32_t(length + 1), text));
}

// Returns the chain to the free list with its buffers kept, for ppdAllocate to reuse. Clearing the
// arena at the end also drops its single-block mark, so that has to be set again.
void ppdReleaseArena(int arena) {
    if (!ppdParseState || arena < 1 || arena >= kPpdArenas) return;
    PpdArena& a = st().arenas[size_t(arena)];
    // Blocks with buffers go to the front of the free list, to be reused first.
    int16_t block = a.first;
    int steps = 0;
    while (block && steps++ < kPpdPoolBlocks) {
        const int16_t next = st().blocks[size_t(block)].next;
        PpdArena& free = st().arenas[0];
        // Pushing at the front turns the order round: blocks 5, 6 come out as 6, 5.
        st().blocks[size_t(block)].next = free.first;
        free.first = block;
        if (!free.last) free.last = block;
        block = next;
    }
    clearArena(&a);
}

// Frees the buffers of free blocks but leaves the blocks linked; ppdAllocate gives such a block a
// new buffer when it takes it.
void ppdFreeSpareBlocks() {
    if (!ppdParseState) return;
    int steps = 0;
    for (int16_t block = st().arenas[0].first; block && steps++ < kPpdPoolBlocks; block = st().blocks[size_t(block)].next) {
        PpdPoolBlock& b = st().blocks[size_t(block)];
        if (b.buffer) {
            std::free(b.buffer);
            b.buffer = nullptr;
            st().blocksAllocated = int16_t(st().blocksAllocated - 1);
        }
    }
}

// Drops whatever the arenas hold and rebuilds the free list from blocks 1 to 127; block 0 stays
// out because index 0 ends a chain. The arenas are cleared before the blocks are appended, since
// the free list is itself arena 0.
void ppdResetPool() {
    if (!ppdParseState) return;
    for (PpdPoolBlock& b : st().blocks) {
        std::free(b.buffer);
        b = PpdPoolBlock{};
    }
    st().blocksAllocated = 0;
    for (PpdArena& a : st().arenas) clearArena(&a);
    for (int16_t block = 1; block < kPpdPoolBlocks; ++block) appendBlock(&st().arenas[0], block);
    st().description = nullptr;
}

void ppdSetArenaSingleBlock(int arena) {
    if (ppdParseState && arena >= 1 && arena < kPpdArenas) st().arenas[size_t(arena)].singleBlock = 1;
}

void selectPpdCharTable(int16_t id) {
    if (!ppdParseState || st().selectedCharTable == id) return;
    std::array<uint8_t, 256>& table = st().charTable;
    if (id == 1) {
        const int16_t saved = ResourceCurrentFile();
        if (appResourceFile >= 0) ResourceUseFile(appResourceFile);
        Handle conv = ResourceGet1(kCharTableType, kLatin1TableId);
        ResourceUseFile(saved);
        // Without the resource the table stays as it is; a fresh state has the identity
        // then, never a table of zeros that would blank every converted text.
        if (conv && HandleSize(conv) >= 256) std::memcpy(table.data(), *conv, 256);
        else if (st().selectedCharTable == -1) for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(i);
        if (conv) ResourceRelease(conv);
    } else if (id == 2 && macToWindowsTable()) {
        std::memcpy(table.data(), macToWindowsTable(), 256);
    } else {
        for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(i);
    }
    // The id is noted even when a fallback table was filled in, so asking for the same id again
    // does not repeat the lookup.
    st().selectedCharTable = id;
}

void convertPpdText(char* text) {
    if (!ppdParseState || !text) return;
    for (; *text; ++text) *text = char(st().charTable[uint8_t(*text)]);
}

int16_t ppdWordCount(int16_t table) {
    int32_t offset = 0;
    int16_t count = 0;
    return tableAt(table, &offset, &count) ? count : 0;
}

// Word k's offset stands k slots past the count and is relative to the start of its table. The
// answer points into the resource itself, so it lasts no longer than the loaded keyword handle.
const char* ppdWord(int16_t table, int16_t k) {
    int32_t offset = 0;
    int16_t count = 0;
    if (k < 1 || !tableAt(table, &offset, &count) || k > count) return nullptr;
    const uint8_t* data = *st().keywords;
    const int32_t size = HandleSize(st().keywords);
    const int32_t slot = offset + 2 * k;
    const int32_t at = offset + int32_t(uint16_t(data[slot] | data[slot + 1] << 8));
    // A NUL must follow inside the resource, because callers run strlen and strcmp on the word.
    if (at >= size || !std::memchr(data + at, 0, size_t(size - at))) return nullptr;
    return reinterpret_cast<const char*>(data + at);
}

bool ppdWordIs(int16_t table, int16_t k, const char* text) {
    // The count must exceed k, so the last word of a table is not matched here: word 118 needs a
    // table of at least 119.
    if (!text || ppdWordCount(table) <= k) return false;
    const char* word = ppdWord(table, k);
    return word && std::strcmp(word, text) == 0;
}

// Compares the first word of the text by length and bytes, so a word that merely begins alike does
// not match. Not found is one past the bound: with limit 5 and a table of 3 words the answer is 4,
// and a null text gets the same.
int16_t lookupPpdWord(int16_t table, const char* text, int16_t limit) {
    if (table < 900 || table > 912) return 0;
    const int16_t bound = std::min(limit, ppdWordCount(table));
    if (!text) return int16_t(std::max<int16_t>(bound, 0) + 1);
    while (*text == ' ' || *text == '\t') ++text;
    size_t length = 0;
    while (!isBlankOrEnd(text[length])) ++length;
    for (int16_t k = 1; k <= bound; ++k) {
        const char* word = ppdWord(table, k);
        if (word && std::strlen(word) == length && std::memcmp(word, text, length) == 0) return k;
    }
    return int16_t(std::max<int16_t>(bound, 0) + 1);
}

namespace {

// A keyword to try, by its position in word table 903. With once set, the first statement that
// matches uses it up.
struct Candidate {
    int16_t index;
    bool once;
};

// The keyword matcher's candidates by first letter and length (0: any length).
struct CandidateRule {
    char letter;
    int16_t length;
    Candidate candidates[4];
};

constexpr char kOwnKeywordLetter = 'G';

// Rules are tried from top to bottom, candidates from left to right, and the first equal word
// wins. Letter and length merely narrow the search before the comparison with the word table, so a
// wrong length here would keep its keyword from being found.
constexpr CandidateRule kCandidateRules[] = {
    {'A', 0, {{84, true}}},
    {'B', 0, {{83, false}}},
    {'C', 8, {{114, true}}},
    {'C', 10, {{90, false}, {113, true}}},
    {'C', 11, {{11, true}}},
    {'C', 14, {{40, true}}},
    {'C', 18, {{92, false}, {94, false}}},
    {'C', 19, {{93, false}}},
    {'E', 0, {{12, true}}},
    {'F', 0, {{2, true}, {1, true}}},
    {'H', 0, {{46, true}}},
    {'I', 0, {{37, false}}},
    {'L', 0, {{15, true}, {3, true}}},
    {'M', 9, {{5, true}}},
    {'M', 13, {{42, true}}},
    {'M', 14, {{44, true}}},
    {'N', 0, {{6, true}}},
    {'P', 7, {{8, true}}},
    {'P', 8, {{32, false}}},
    {'P', 9, {{20, true}}},
    {'P', 10, {{33, false}, {7, true}}},
    {'P', 14, {{38, false}}},
    {'P', 19, {{41, false}}},
    {kOwnKeywordLetter, 0, {{115, false}, {117, false}, {116, true}, {118, true}}},
    {'R', 0, {{80, false}}},
    {'S', 10, {{85, true}, {87, false}}},
    {'S', 11, {{86, true}}},
    {'S', 13, {{10, true}}},
    {'V', 0, {{48, true}}},
};

}  // namespace

bool matchPpdKeyword(PpdEntry* entry) {
    entry->keywordIndex = 0;
    if (!entry->keyword || !entry->keyword[0] || !ppdParseState) return false;
    const char letter = entry->keyword[0];
    if (letter < 'A' || letter > 'V') return false;
    for (const CandidateRule& rule : kCandidateRules) {
        if (rule.letter != letter || (rule.length && rule.length != entry->keywordLength)) continue;
        for (const Candidate& c : rule.candidates) {
            // Index 0 is an unfilled place, so the rule has no more candidates.
            if (c.index == 0) break;
            if (c.once && st().seen[size_t(c.index)]) continue;
            if (!ppdWordIs(kPpdKeywordWords, c.index, entry->keyword)) continue;
            if (c.once) st().seen[size_t(c.index)] = 1;
            entry->keywordIndex = c.index;
            return true;
        }
    }
    return false;
}

// Runs until the main file ends or an error is set. The caller keeps ownership of its file;
// included files still open are closed here, whatever ended the loop.
int16_t parsePpdStatements(int16_t file) {
    startPpdEntryReader(file);
    PpdEntry entry;
    bool first = true;
    while (st().error == 0) {
        const int16_t line = st().lineNumber;
        const int16_t code = readPpdEntry(&entry);
        const bool recognised = code != kPpdReadEnd && matchPpdKeyword(&entry);
        if (code == 0) {
            // The first statement, a comment included, must be the identification.
            if (first && line == 1 && entry.keywordIndex != kPpdIdentificationKeyword) {
                st().error = kPpdReadNotPpd;
                break;
            }
            first = false;
            if (recognised) handlePpdStatement(entry, st().description);
        } else if (code == kPpdReadEnd) {
            if (!st().description || !st().description->identification.present) st().error = kPpdReadNotPpd;
            break;
        } else if (code == kPpdReadValueTooLong) {
            // A value over the limit matters just for a keyword the reader knows. For another one
            // the scanner has already passed over the value, so the loop goes on.
            if (recognised) {
                st().error = kPpdReadValueTooLong;
                break;
            }
        } else {
            // Some codes, such as those for a NUL byte or a line too long, are returned by the
            // scanner without being stored, so they are recorded here.
            st().error = code;
            break;
        }
    }
    for (int level = st().includeDepth; level >= 1; --level) {
        if (st().includes[size_t(level)].file) FileClose(st().includes[size_t(level)].file);
        st().includes[size_t(level)].file = 0;
    }
    st().includeDepth = 0;
    return st().error;
}

// Leaves the filled description in arena 2 on success and an empty pool on failure. The state must
// have been acquired, and its keyword handle set, before the call.
int16_t parsePpdFile(const char* path) {
    PpdParseState& s = st();
    s.error = 0;
    ppdResetPool();
    // This must follow the reset, which clears the mark.
    ppdSetArenaSingleBlock(kParseArena);
    s.seen.fill(0);
    s.description = static_cast<PpdPrinterInfo*>(ppdAllocate(kDescriptionArena, int32_t(sizeof(PpdPrinterInfo))));
    if (!s.description) {
        ppdResetPool();
        return s.error ? s.error : int16_t(kPpdReadNoMemory);
    }
    s.description->languageEncoding = 4;
    s.path = path ? path : "";
    s.filePath = s.path.c_str();
    int16_t file = 0;
    if (s.path.empty() || FileOpenRegularForReading(s.filePath, &file) != noErr ||
        FileSetPosition(file, 1, 0) != noErr) {
        if (file) FileClose(file);
        ppdResetPool();
        return s.error = kPpdReadNoFile;
    }
    // The folder of the file, for included files: a path too long for it gets no folder,
    // so that no include can be resolved against a cut one.
    s.folder.fill(0);
    // The whole path is stored, file name included; openIncludedFile cuts it after the last slash.
    if (s.path.size() < s.folder.size()) std::memcpy(s.folder.data(), s.filePath, s.path.size());
    parsePpdStatements(file);
    FileClose(file);
    if (s.error == 0) {
        PpdPrinterInfo& info = *s.description;
        const char* name = ppdDisplayName(info);
        // A copy is converted, so the field the name came from keeps its bytes. If the copy fails,
        // ppdCopyText has set s.error and the pool is reset below.
        char* display = ppdCopyText(kDescriptionArena, name ? name : s.filePath);
        if (display) {
            convertPpdText(display);
            info.modelName = display;
        }
    }
    // The order counts: the parse arena's blocks must be on the free list before the spare buffers
    // are freed. The description's blocks are not touched.
    ppdReleaseArena(kParseArena);
    ppdFreeSpareBlocks();
    if (s.error != 0) ppdResetPool();
    return s.error;
}

// With the relative folder "ppd" and the name "a.ppd" the path is the program folder followed by
// "/ppd/a.ppd". A refused name gives an empty path, which parsePpdFile answers with code 10.
std::string buildPpdFilePath(const std::vector<std::string>* folders, int16_t index, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return {};
    }
    std::string folder;
    if (folders && index >= 1 && size_t(index) <= folders->size()) {
        folder = (*folders)[size_t(index - 1)];
        if (folder.empty() || folder[0] != '/') folder = ProgramFolderPath() + "/" + folder;
    } else {
        folder = ProgramFolderPath();
    }
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    return folder + name;
}

int16_t buildPrinterDataFromPpd(Handle* keywords, const std::vector<std::string>* folders, int16_t index,
                                const std::string& fileName, Handle* printerData, int32_t* versionOrLine,
                                int16_t* error, std::string* name) {
    const auto clearOutputs = [&] {
        if (printerData) *printerData = nullptr;
        if (name) name->clear();
    };
    const std::string path = buildPpdFilePath(folders, index, fileName);
    if (acquirePpdParseState() != 0) {
        clearOutputs();
        if (versionOrLine) *versionOrLine = 0;
        if (error) *error = kPpdReadNoMemory;
        return kPpdReadNoMemory;
    }
    PpdParseState& s = st();
    // The loaded handle is stored with the caller, so that later reads can pass it in again.
    if (keywords && !*keywords) {
        const int16_t saved = ResourceCurrentFile();
        if (appResourceFile >= 0) ResourceUseFile(appResourceFile);
        *keywords = ResourceGet(kPpdKeywordResourceType, kPpdKeywordResourceId);
        ResourceUseFile(saved);
    }
    s.keywords = keywords ? *keywords : nullptr;
    HandleDisposeClear(&s.printerData);
    int16_t code = parsePpdFile(path.c_str());
    if (code == 0 && s.description) code = buildPrinterData();
    s.error = code;
    // This points into arena 2, so it is copied to *name before the state is released.
    const char* display = code == 0 && s.description ? s.description->modelName : nullptr;
    int16_t answer = 0;
    if (code == 0 && s.printerData && display && *display) {
        if (printerData) *printerData = s.printerData;
        else BlockStoreDispose(s.printerData);
        // The store now belongs to the caller or is disposed of, so the state must not keep it.
        s.printerData = nullptr;
        if (name) *name = display;
        const PpdInfoVersion& v = s.description->fileVersion;
        // Major 4 and minor 3000 give 4 x 65,536 + 3000 = 265,144. The 16-bit casts keep a
        // negative minor from spreading into the major half.
        if (versionOrLine) *versionOrLine = int32_t(uint32_t(uint16_t(v.major)) << 16 | uint16_t(v.minor));
        if (error) *error = 0;
    } else {
        HandleDisposeClear(&s.printerData);
        clearOutputs();
        // The line number counts on through included files, so after an include it is a place in
        // the text as read, not a line of the main file.
        if (versionOrLine) *versionOrLine = code ? s.lineNumber : 0;
        if (error) *error = code;
        answer = code;
    }
    releasePpdParseState();
    return answer;
}
