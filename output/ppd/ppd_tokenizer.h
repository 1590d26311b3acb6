// The lexical layer of the PPD compiler: the error word that all printer description code
// shares, the keyword table of string list 8001, a buffered tokenizer that reads one
// statement at a time from an open file, the keyword classifier and the small value
// scanners. The keyword table is program-wide and lives until the program ends; a
// tokenizer and a statement live for one compilation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolbox/types.h"

// Codes of the error word (toolbox codes are negative).
enum : int32_t {
    kPpdNoMemory = 10000,         // no memory for a table record (answered, not stored)
    kPpdEndOfFile = 10001,        // end of a PPD file; a short read of a table file
    kPpdOldFormat = 10002,        // a format version below 4
    kPpdBadBoolean = 10003,       // a boolean that is neither true nor false
    kPpdNoDescriptionFile = 10005,
    kPpdNoTableFile = 10006,
    kPpdEditOutOfOrder = 10007,   // answered, not stored
    kPpdNoFolder = 10008,         // answered, not stored
    kPpdTooLarge = 10009,         // a count or a text beyond its 16-bit field
    kPpdDamagedFile = 10010,      // a description or table file that does not hold together
};

// Stores code in the error word and answers it.
int32_t setPpdError(int32_t code);
int32_t ppdErrorCode();
void clearPpdError();

// Keyword numbers of string list 8001 with a role beyond the statement codes 1 to 35.
constexpr int16_t kPpdKeywordList = 8001;
constexpr int kPpdKeywordCount = 64;
enum : int16_t {
    kPpdLastStatementKeyword = 35,
    kPpdPaperSuffixWord = 36,
    kPpdDefaultPrefix = 37,
    kPpdFirstColourSpace = 38, kPpdLastColourSpace = 41,
    kPpdFirstEncoding = 42, kPpdLastEncoding = 47,
    kPpdFirstFeature = 48, kPpdLastFeature = 51,
    kPpdFirstCustomParameter = 52, kPpdLastCustomParameter = 56,
    kPpdFirstParameterType = 57, kPpdLastParameterType = 59,
    kPpdFirstProcessColour = 60, kPpdLastProcessColour = 63,
};
// Flags that classifyPpdKeyword adds to the code of the low 16 bits.
constexpr uint32_t kPpdDefaultKeyword = 0x10000;
constexpr uint32_t kPpdQueryKeyword = 0x20000;

// Builds the keyword table once from string list 8001 of the current resource file;
// true when it exists. A list whose texts do not fit the classifier's first letters and
// lengths is refused, so that a damaged resource cannot misclassify.
bool loadPpdKeywords();
bool ppdKeywordsLoaded();
// Forgets the table, so that the next load reads the list again (for tests that start up
// without it).
void forgetPpdKeywords();
const std::string& ppdKeyword(int number);

uint32_t classifyPpdKeyword(const char* text);
// Compares the next word of text with keywords first to last; *index is the first equal
// number or 0. Answers the text after the word.
const char* matchPpdWord(int first, const char* text, int16_t* index, int last);

// Value scanners: each skips leading blanks, stores its result and answers the text after
// the item and after the characters up to the next blank.
const char* parsePpdVersion(const char* text, uint16_t* major, uint16_t* minor);
const char* parsePpdInteger(const char* text, int16_t* out);
const char* parsePpdFixed(const char* text, Fixed* out);
const char* parsePpdRect(const char* text, FixedRect* out);
const char* parsePpdBoolean(const char* text, uint8_t* out);
int hexDigitValue(char c);
// Decodes hexadecimal substrings in angle brackets; out may be text (in place). Answers
// the length written (a terminator follows).
size_t decodePpdHex(const char* text, char* out);

// Texts of a compiled description: absent, or a text (possibly empty).
using PpdText = std::optional<std::string>;

// One statement; its buffers are made once per file and reused for each statement.
constexpr size_t kPpdWordSize = 256;
constexpr size_t kPpdValueStep = 4096;
// A value's size (length + 1) is a signed 16-bit field, and so is its buffer.
constexpr size_t kPpdValueMax = 32767;

enum : uint32_t {
    kPpdHasOption = 1u << 1,
    kPpdHasValue = 1u << 2,
    kPpdQueryFlag = 1u << 6,
    kPpdDefaultFlag = 1u << 7,
};

struct PpdStatement {
    uint32_t flags = 0;
    uint32_t keywordCode = 0;
    std::array<char, kPpdWordSize> mainKeyword{};
    std::array<char, kPpdWordSize> optionKeyword{};
    std::vector<char> value;
    std::array<char, kPpdWordSize> mainTranslation{};
    std::array<char, kPpdWordSize> optionTranslation{};
    std::array<char, kPpdWordSize> valueTranslation{};
    // Length + 1 of each text, in the order above.
    int16_t mainKeywordSize = 0, optionKeywordSize = 0, valueSize = 0;
    int16_t mainTranslationSize = 0, optionTranslationSize = 0, valueTranslationSize = 0;

    const char* valueText() const { return value.data(); }
};

// Makes the statement's buffers cleared; false with the memory error in the error word.
bool newPpdStatement(PpdStatement* statement);
void freePpdStatement(PpdStatement* statement);

constexpr size_t kPpdBufferSize = 4096;

struct PpdTokenizer {
    std::array<char, kPpdBufferSize> buffer{};
    size_t cursor = 0;
    int16_t endMark = 0;  // bytes in the buffer + 1
    int16_t fileRef = 0;
};

void startPpdTokenizer(PpdTokenizer* tokenizer, int16_t fileRef);
// 0 when a statement was read, else the error word (10001 at the end of the file); a
// statement whose value cannot be kept whole is not read.
int32_t readPpdStatement(PpdTokenizer* tokenizer, PpdStatement* statement);

// Stores a copy of text in field, replacing what was there.
void storePpdString(PpdText* field, const char* text);
// The next capacity of a list or table of 16-bit count grown in steps of 10; false with
// kPpdTooLarge in the error word when the count field is full.
bool growPpdArray(uint16_t* capacity);
