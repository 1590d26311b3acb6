// The PPD reader of the printer list: one program-wide parse state (ppdParseState) with its
// memory pool of 16,384-byte blocks, the 'DPKW' word tables, the statement scanner that cuts
// a PPD file into statements (following included files), the keyword matcher and the
// statement loop, and the top entry that turns one PPD file into printer data. Not
// re-entrant; window thread only. The state lives while a read runs (its use count).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

struct PpdPrinterInfo;

// The reader's error codes (its own small numbers, apart from the compiler's from 10000).
enum : int16_t {
    kPpdReadNotPpd = 1,
    kPpdReadBadHex = 4,
    kPpdReadNoColon = 5,
    kPpdReadNoFile = 10,
    kPpdReadTooBig = 11,
    kPpdReadNoMemory = 12,
    kPpdReadBadState = 13,
    kPpdReadEnd = 15,
    kPpdReadNoValue = 17,
    kPpdReadBadArea = 20,
    kPpdReadBadDimension = 21,
    kPpdReadValueTooLong = 22,
    kPpdReadOldVersion = 23,
    kPpdReadBadNumber = 25,
    kPpdReadBadMargins = 26,
    kPpdReadNulByte = 30,
    // A physical line longer than one read of the file: its end cannot be found.
    kPpdReadLineTooLong = 31,
};

constexpr int32_t kPpdPoolBlockSize = 16384;
constexpr int kPpdPoolBlocks = 128;  // entry 0 is never used
constexpr int kPpdArenas = 4;        // 0 is the free list
constexpr int32_t kPpdReadChunk = 49998;
constexpr int32_t kPpdFileBufferSize = 50000;
constexpr int kPpdKeywordIndices = 118;
constexpr size_t kPpdTokenSize = 256;
constexpr int32_t kPpdValueLimit = 16384;
// The main file and at most three nested included files.
constexpr int kPpdIncludeLevels = 4;

// Word tables of 'DPKW' 1.
enum : int16_t {
    kPpdParameterWords = 901,
    kPpdKeywordWords = 903,
    kPpdPrefixWords = 904,
    kPpdColourSpaceWords = 907,
    kPpdFeatureWords = 908,
    kPpdInkWords = 909,
    kPpdParameterTypeWords = 910,
    kPpdEncodingWords = 911,
    kPpdOwnOptionWords = 912,
};
constexpr FourCharCode kPpdKeywordResourceType = fourCC("DPKW");
constexpr int16_t kPpdKeywordResourceId = 1;
constexpr int16_t kPpdIdentificationKeyword = 20;
constexpr int16_t kPpdTransverseWord = 112;

struct PpdPoolBlock {
    uint8_t* buffer = nullptr;
    int16_t next = 0;
};

struct PpdArena {
    int16_t first = 0, last = 0;
    int32_t left = 0;
    int32_t handedOut = 0;
    uint8_t* start = nullptr;
    uint8_t* cursor = nullptr;
    uint8_t singleBlock = 0;
};

struct PpdIncludeLevel {
    int16_t file = 0;
    int32_t position = 0;
};

// One statement as the scanner found it; the texts lie in the state's buffers.
struct PpdEntry {
    const char* keyword = nullptr;
    int16_t keywordLength = 0;
    const char* option = nullptr;
    const char* value = nullptr;
    int32_t valueLength = 0;
    const char* keywordTranslation = nullptr;
    const char* optionTranslation = nullptr;
    const char* valueTranslation = nullptr;
    int16_t keywordIndex = 0;
    uint8_t defaultPrefix = 0;
    uint8_t moreFlags[3] = {};
    uint8_t* seenFlags = nullptr;
};

struct PpdParseState {
    int16_t useCount = 0;
    int16_t error = 0;
    PpdPrinterInfo* description = nullptr;
    int16_t blocksAllocated = 0, mostBlocksAllocated = 0;
    std::array<PpdPoolBlock, kPpdPoolBlocks> blocks{};
    std::array<PpdArena, kPpdArenas> arenas{};
    char* fileBuffer = nullptr;
    int32_t bufferCount = 0;
    int16_t scannerState = 1;
    std::array<PpdIncludeLevel, kPpdIncludeLevels> includes{};
    int16_t includeDepth = 0;
    int16_t lineNumber = 1;
    Handle printerData = nullptr;
    const char* filePath = nullptr;
    std::array<uint8_t, kPpdKeywordIndices + 1> seen{};
    std::array<char, 256> folder{};
    Handle keywords = nullptr;
    std::array<char, kPpdTokenSize> keywordToken{}, optionToken{}, keywordTranslationToken{},
        optionTranslationToken{}, valueTranslationToken{};
    std::array<char, kPpdValueLimit + 1> value{};
    std::array<char, 256> skip{};
    std::array<uint8_t, 256> charTable{};
    int16_t selectedCharTable = -1;
    // The scanner's place inside a hexadecimal substring of a quoted value, which may run
    // over a line end: inside it, and the first digit of a pair waiting for the second.
    bool inHex = false;
    int16_t pendingDigit = -1;
    // The bytes that the buffer took from its file (the CR that ends a last buffer is not
    // the file's), and whether the main file's first buffer is still to be read.
    int32_t bufferFileBytes = 0;
    bool mainFirstBuffer = true;
    // The path the state was read for, kept while it runs.
    std::string path;
};

extern PpdParseState* ppdParseState;

// Creates the state on first use or raises its use count; 12 when memory is short.
int16_t acquirePpdParseState();
void releasePpdParseState();

// Pool operations (the state must exist). Null with code 11 for a request above one block,
// 12 when no block is left.
void* ppdAllocate(int arena, int32_t n);
void* ppdAllocateCopy(int arena, int32_t n, const void* source);
// A copy of a NUL-terminated text, or null.
char* ppdCopyText(int arena, const char* text);
void ppdReleaseArena(int arena);
void ppdFreeSpareBlocks();
void ppdResetPool();
void ppdSetArenaSingleBlock(int arena);

// Character tables: 1 'CONV' 9 (ISO Latin-1), 2 the Mac table of the code pages, else the
// identity.
void selectPpdCharTable(int16_t id);
void convertPpdText(char* text);

// The count of words of a table of the loaded keyword resource (0 without it), and word k
// (from 1) or null. Every offset is checked against the resource.
int16_t ppdWordCount(int16_t table);
const char* ppdWord(int16_t table, int16_t k);
// Position of the text's first word among words 1 to min(limit, count), that bound + 1
// when none is equal, 0 for a table outside 900 to 912.
int16_t lookupPpdWord(int16_t table, const char* text, int16_t limit);
// True when the table holds more words than k and word k equals text.
bool ppdWordIs(int16_t table, int16_t k, const char* text);

// The statement scanner.
void startPpdEntryReader(int16_t file);
int16_t readPpdEntry(PpdEntry* entry);
bool fillPpdBuffer(char* buffer, int16_t file, int32_t* count);
int16_t stripPpdKeywordPrefix(char* keyword, int16_t* length);
// The text of the include keyword.
extern const char* const kPpdIncludeKeyword;

// The reader.
bool matchPpdKeyword(PpdEntry* entry);
int16_t parsePpdStatements(int16_t file);
int16_t parsePpdFile(const char* path);

// The full path of a file of folder index (from 1) of the folder list (host paths; a
// relative folder lies in the program's own folder); without a list or with an index out of
// range, the file in the program's own folder. Empty for a name that is not a plain file
// name.
std::string buildPpdFilePath(const std::vector<std::string>* folders, int16_t index, const std::string& name);

// Reads one PPD file into printer data. 0 with the store (the caller's), the display name
// and the identification's file version (major x 65,536 + minor); else the error code with
// the line number in *versionOrLine, no store and an empty name. A file without a display
// name answers 0 with no store.
int16_t buildPrinterDataFromPpd(Handle* keywords, const std::vector<std::string>* folders, int16_t index,
                                const std::string& fileName, Handle* printerData, int32_t* versionOrLine,
                                int16_t* error, std::string* name);
