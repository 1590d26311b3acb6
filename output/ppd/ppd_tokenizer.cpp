/*
 * Reads a PPD file one statement at a time and turns keywords and values into codes, numbers and
 * decoded texts. A fixed buffer, refilled as the cursor reaches its end, feeds helpers that cut a
 * line into main keyword, option, value and translations; the classifier and the scanners work on
 * terminated texts, not on that buffer. Failures meet in one shared error word, and while it is
 * not 0 no further statement is read. Reading needs newPpdStatement and startPpdTokenizer first;
 * classifying needs loadPpdKeywords.
 */
#include "output/ppd/ppd_tokenizer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "toolbox/files.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"

namespace {

// The error word that all the printer description code shares.
int32_t ppdError = 0;

// The texts are stored and loaded is set together, after the list has passed the check against
// kKeywordShapes. Readers test loaded before they index texts by keyword number.
struct KeywordTable {
    bool loaded = false;
    std::array<std::string, kPpdKeywordCount> texts;
};

KeywordTable& ppdKeywordTable() {
    static KeywordTable table;
    return table;
}

// Which keyword a main keyword can be, by its first letter and its length (0: any
// length), so that each text is compared with at most two entries.
struct KeywordShape {
    int16_t code;
    char letter;
    uint8_t length;
};
constexpr KeywordShape kKeywordShapes[] = {
    {1, 'P', 9},   {2, 'F', 0},   {3, 'F', 0},   {4, 'L', 0},   {5, 'M', 9},
    {6, 'N', 0},   {7, 'P', 10},  {8, 'P', 7},   {9, 'S', 13},  {10, 'C', 11},
    {11, 'C', 10}, {12, 'E', 0},  {13, 'L', 0},  {14, 'R', 0},  {15, 'B', 0},
    {16, 'A', 0},  {17, 'S', 11}, {18, 'S', 10}, {19, 'S', 10}, {20, 'C', 10},
    {21, 'C', 8},  {22, 'C', 18}, {23, 'C', 19}, {24, 'C', 18}, {25, 'C', 16},
    {26, 'P', 8},  {27, 'P', 10}, {28, 'I', 0},  {29, 'P', 14}, {30, 'C', 14},
    {31, 'P', 19}, {32, 'M', 13}, {33, 'M', 14}, {34, 'H', 0},  {35, 'E', 0},
};
// One row for each statement code; a code without a row would never be found by classifyPpdKeyword
// nor checked by loadPpdKeywords.
static_assert(std::size(kKeywordShapes) == kPpdLastStatementKeyword);

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipBlanks(const char* text) {
    while (isBlank(*text)) ++text;
    return text;
}

// Past the characters up to the next blank or the end, and the blanks after them.
const char* skipToNextItem(const char* text) {
    while (*text && !isBlank(*text)) ++text;
    return skipBlanks(text);
}

// --- the tokenizer's cursor ---

char current(const PpdTokenizer* t) { return t->buffer[t->cursor]; }

// The position is tested as well as the zero byte, because a file may hold zero bytes of its own.
// After a read of 100 bytes endMark is 101 and the end is at cursor 100; a zero at cursor 40 is
// data.
bool cursorAtEnd(const PpdTokenizer* t) {
    return t->buffer[t->cursor] == 0 && int32_t(t->cursor) == t->endMark - 1;
}

// At the end of the file: stores the end in the error word.
bool ppdAtEnd(const PpdTokenizer* t) {
    if (!cursorAtEnd(t)) return false;
    setPpdError(kPpdEndOfFile);
    return true;
}

// Replaces the whole buffer, so text must be copied out before the cursor moves on. One byte stays
// free for the terminator: at most 4095 bytes are read, and endMark is at most 4096.
void refillPpdBuffer(PpdTokenizer* t) {
    int32_t count = int32_t(kPpdBufferSize - 1);
    const OSErr err = FileRead(t->fileRef, &count, t->buffer.data());
    // eofErr is no failure here: the last block is usually short, and the bytes that did arrive
    // are kept.
    if (err != noErr && err != eofErr) {
        setPpdError(err);
        count = 0;
    }
    if (count < 0 || count > int32_t(kPpdBufferSize - 1)) count = 0;
    t->buffer[size_t(count)] = 0;
    t->endMark = int16_t(count + 1);
    t->cursor = 0;
}

// Moves one byte on; a zero byte is the end of the buffer's data only where the data end.
void advancePpdCursor(PpdTokenizer* t) {
    if (cursorAtEnd(t)) {
        setPpdError(kPpdEndOfFile);
        return;
    }
    ++t->cursor;
    if (t->buffer[t->cursor] != 0) return;
    // Index 4095 holds the terminator of a full buffer, so more of the file may follow. The refill
    // must come before the end test, which would otherwise take a full buffer for the end of the
    // file.
    if (t->cursor == kPpdBufferSize - 1) refillPpdBuffer(t);
    if (cursorAtEnd(t)) setPpdError(kPpdEndOfFile);
}

// Takes the whole run of line ends, so a CR LF pair and empty lines go in one call and the cursor
// stands on the next line's first character.
void skipPpdLine(PpdTokenizer* t) {
    while (!cursorAtEnd(t) && !isLineEnd(current(t))) advancePpdCursor(t);
    while (!cursorAtEnd(t) && isLineEnd(current(t))) advancePpdCursor(t);
    if (cursorAtEnd(t)) setPpdError(kPpdEndOfFile);
}

void skipBlanks(PpdTokenizer* t) {
    while (!cursorAtEnd(t) && isBlank(current(t))) advancePpdCursor(t);
}

// Copies a word into out (256 bytes); false after 255 characters.
bool readPpdWord(PpdTokenizer* t, char* out, int16_t* size) {
    size_t n = 0;
    for (;;) {
        if (ppdAtEnd(t)) break;
        const char c = current(t);
        if (isBlank(c) || isLineEnd(c) || c == '/' || c == ':') break;
        // The delimiter test comes first, so a word of exactly 255 characters is accepted, with
        // size 256. On refusal the cursor is still inside the word, and the caller has to skip the
        // line.
        if (n == kPpdWordSize - 1) {
            out[n] = 0;
            *size = 0;
            return false;
        }
        out[n++] = c;
        advancePpdCursor(t);
    }
    out[n] = 0;
    *size = int16_t(n + 1);
    return true;
}

// Copies characters up to a line end (and, for keyword translations, a colon), keeping
// at most 255, and decodes them.
void readTranslationText(PpdTokenizer* t, char* out, int16_t* size, bool stopAtColon) {
    size_t n = 0;
    for (;;) {
        if (ppdAtEnd(t)) break;
        const char c = current(t);
        if (isLineEnd(c) || (stopAtColon && c == ':')) break;
        // Characters beyond 255 are dropped but still consumed, so the cursor reaches the
        // delimiter and the rest is not read as the next part of the statement.
        if (n < kPpdWordSize - 1) out[n++] = c;
        advancePpdCursor(t);
    }
    out[n] = 0;
    *size = int16_t(decodePpdHex(out, out) + 1);
}

// A translation is present only when the cursor stands on a slash; otherwise the text is made
// empty with size 1, which also clears what the previous statement left in the reused buffer.
void readPpdTranslation(PpdTokenizer* t, char* out, int16_t* size) {
    if (cursorAtEnd(t) || current(t) != '/') {
        out[0] = 0;
        *size = 1;
        return;
    }
    advancePpdCursor(t);
    readTranslationText(t, out, size, true);
}

// 6 for a quoted value, 7 for an unquoted one, 1 when nothing could be kept.
int readPpdValue(PpdTokenizer* t, PpdStatement* s) {
    if (!cursorAtEnd(t) && current(t) == ':') advancePpdCursor(t);
    skipBlanks(t);
    const bool quoted = !cursorAtEnd(t) && current(t) == '"';
    if (quoted) advancePpdCursor(t);
    size_t n = 0;
    bool stopped = false;
    for (;;) {
        if (ppdAtEnd(t)) break;
        const char c = current(t);
        // A quoted value runs to the closing quote and may span lines and contain slashes. An
        // unquoted one ends at the slash that starts its translation, or at the line end.
        if (quoted ? c == '"' : (c == '/' || isLineEnd(c))) break;
        // Keeps a place for the terminator. The buffer grows from 4096 in steps of 4096 to 28672
        // and then to 32767, so the longest value is 32766 characters. It is not shrunk again, and
        // later statements reuse the larger buffer.
        if (n + 1 >= s->value.size()) {
            // The size of a value is a signed 16-bit field: a longer value is refused.
            if (s->value.size() >= kPpdValueMax) {
                setPpdError(kPpdTooLarge);
                stopped = true;
                break;
            }
            try {
                s->value.resize(std::min(s->value.size() + kPpdValueStep, kPpdValueMax), 0);
            } catch (const std::bad_alloc&) {
                setPpdError(memFullErr);
                stopped = true;
                break;
            }
        }
        s->value[n++] = c;
        advancePpdCursor(t);
    }
    // Blanks before the line end are no part of an unquoted value (a default keyword's
    // option name must equal the option's own).
    if (!quoted) {
        while (n > 0 && isBlank(s->value[n - 1])) --n;
    }
    s->value[n] = 0;
    s->valueSize = int16_t(n + 1);
    if (stopped) return 1;
    if (quoted && !cursorAtEnd(t) && current(t) == '"') advancePpdCursor(t);
    if (!cursorAtEnd(t) && current(t) == '/') {
        advancePpdCursor(t);
        // A colon is ordinary text here, since no further part of the statement follows on the
        // line.
        readTranslationText(t, s->valueTranslation.data(), &s->valueTranslationSize, false);
    } else {
        s->valueTranslation[0] = 0;
        s->valueTranslationSize = 1;
    }
    skipPpdLine(t);
    return quoted ? 6 : 7;
}

// 1 not a statement line, 2 a comment, 3 a main keyword read.
int readPpdMainKeyword(PpdTokenizer* t, PpdStatement* s) {
    if (ppdAtEnd(t)) return 1;
    if (current(t) != '*') {
        skipPpdLine(t);
        return 1;
    }
    advancePpdCursor(t);
    if (ppdAtEnd(t)) return 1;
    if (current(t) == '%') {
        skipPpdLine(t);
        return 2;
    }
    if (!readPpdWord(t, s->mainKeyword.data(), &s->mainKeywordSize)) {
        skipPpdLine(t);
        return 1;
    }
    readPpdTranslation(t, s->mainTranslation.data(), &s->mainTranslationSize);
    return 3;
}

}  // namespace

// The latest code replaces the earlier one. Answering the code lets a caller store and return it
// in one step.
int32_t setPpdError(int32_t code) {
    ppdError = code;
    return code;
}
int32_t ppdErrorCode() { return ppdError; }
void clearPpdError() { ppdError = 0; }

bool ppdKeywordsLoaded() { return ppdKeywordTable().loaded; }
void forgetPpdKeywords() { ppdKeywordTable() = KeywordTable{}; }

// The reference points into the shared table, so its text does not outlast forgetPpdKeywords. A
// number out of range or a table not loaded gives an empty text.
const std::string& ppdKeyword(int number) {
    static const std::string none;
    if (number < 0 || number >= kPpdKeywordCount || !ppdKeywordTable().loaded) return none;
    return ppdKeywordTable().texts[size_t(number)];
}

bool loadPpdKeywords() {
    KeywordTable& table = ppdKeywordTable();
    if (table.loaded) return true;
    // The keywords are the program's own list, whatever file is current (at start-up the
    // preferences file is).
    const ProgramResourcesScope program;
    const Handle list = ResourceGet1(kStringListType, kPpdKeywordList);
    if (!list) {
        const OSErr err = ResourceLastError();
        // A missing resource can leave the resource error at noErr, so resNotFound is stored to
        // keep the failure visible in the error word.
        setPpdError(err != noErr ? err : OSErr(resNotFound));
        return false;
    }
    // Filled apart from the shared table, so a refused list leaves the table unloaded and a later
    // call tries again.
    std::array<std::string, kPpdKeywordCount> texts;
    for (int k = 0; k < kPpdKeywordCount; ++k) {
        char text[256];
        // String list indexes start at 1, keyword numbers at 0.
        LoadIndexedCString(text, kPpdKeywordList, int16_t(k + 1));
        texts[size_t(k)] = text;
    }
    for (const KeywordShape& shape : kKeywordShapes) {
        const std::string& text = texts[size_t(shape.code)];
        if (text.empty() || text[0] != shape.letter ||
            (shape.length != 0 && text.size() != shape.length)) {
            setPpdError(kPpdDamagedFile);
            return false;
        }
    }
    table.texts = std::move(texts);
    table.loaded = true;
    return true;
}

// Strips a default prefix or a question mark, then looks up the rest. With a question mark before
// the text of keyword 8 the result is 0x20008. An unknown keyword gives its flag alone, with 0 in
// the low 16 bits, and without a loaded table the result is 0.
uint32_t classifyPpdKeyword(const char* text) {
    const KeywordTable& table = ppdKeywordTable();
    if (!table.loaded) return 0;
    uint32_t flags = 0;
    const std::string& prefix = table.texts[kPpdDefaultPrefix];
    // An empty prefix would match any text, so it is excluded; loadPpdKeywords checks only entries
    // 1 to 35 and lets an empty prefix through.
    if (text[0] == 'D' && !prefix.empty() && std::strncmp(text, prefix.c_str(), prefix.size()) == 0) {
        flags = kPpdDefaultKeyword;
        text += prefix.size();
    } else if (text[0] == '?') {
        flags = kPpdQueryKeyword;
        ++text;
    }
    const size_t length = std::strlen(text);
    for (const KeywordShape& shape : kKeywordShapes) {
        if (text[0] != shape.letter || (shape.length != 0 && length != shape.length)) continue;
        if (table.texts[size_t(shape.code)] == text) return flags + uint32_t(shape.code);
    }
    return flags;
}

const char* matchPpdWord(int first, const char* text, int16_t* index, int last) {
    text = skipBlanks(text);
    char word[kPpdWordSize];
    size_t n = 0;
    while (*text && !isBlank(*text)) {
        // A word beyond 255 characters is compared by its first 255, but text still moves past all
        // of it.
        if (n < kPpdWordSize - 1) word[n++] = *text;
        ++text;
    }
    word[n] = 0;
    *index = 0;
    if (ppdKeywordTable().loaded) {
        for (int k = std::max(first, 0); k <= last && k < kPpdKeywordCount; ++k) {
            if (ppdKeywordTable().texts[size_t(k)] == word) {
                *index = int16_t(k);
                break;
            }
        }
    }
    return text;
}

const char* parsePpdVersion(const char* text, uint16_t* major, uint16_t* minor) {
    text = skipBlanks(text);
    uint16_t a = 0, b = 0;
    // Four digits at most keep the number within 9999, so 16 bits cannot overflow. Further
    // characters before the point are passed over: "12345.6" gives 1234 and 6.
    for (int i = 0; i < 4 && isDigit(*text); ++i, ++text) a = uint16_t(a * 10 + (*text - '0'));
    while (*text && *text != '.' && !isBlank(*text)) ++text;
    if (*text == '.') {
        ++text;
        for (int i = 0; i < 4 && isDigit(*text); ++i, ++text) b = uint16_t(b * 10 + (*text - '0'));
    }
    *major = a;
    *minor = b;
    return skipToNextItem(text);
}

// Reads digits without a sign and stops at 32767 for larger numbers: "40000" gives 32767. An item
// that does not start with a digit gives 0 and is still passed over.
const char* parsePpdInteger(const char* text, int16_t* out) {
    text = skipBlanks(text);
    int32_t value = 0;
    for (; isDigit(*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > 32767) {
            value = 0x7FFF;
            while (isDigit(*text)) ++text;
            break;
        }
    }
    *out = int16_t(value);
    return skipToNextItem(text);
}

// Works on the magnitude in 64 bits and applies the sign last. "1.5" is 65536 + (5 << 16) / 10 =
// 98304, and "-1.5" is -98304. An empty text gives 0.
const char* parsePpdFixed(const char* text, Fixed* out) {
    text = skipBlanks(text);
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t integer = 0;
    bool saturated = false;
    for (; isDigit(*text); ++text) {
        integer = integer * 10 + (*text - '0');
        // Checked after each digit, so neither the sum nor the later shift by 16 can overflow.
        // "32768" already counts as too large and gives 0x7FFFFFFF.
        if (integer > 32767) {
            saturated = true;
            while (isDigit(*text) || *text == '.') ++text;
            break;
        }
    }
    int64_t result = 0x7FFFFFFF;
    if (!saturated) {
        result = integer << 16;
        if (*text == '.') {
            ++text;
            // The fraction in 64 bits from at most nine digits (more add nothing a 16-bit
            // fraction can hold): f / 10^n in 16.16, cut toward zero.
            int64_t fraction = 0, scale = 1;
            for (int n = 0; isDigit(*text); ++text, ++n) {
                if (n < 9) {
                    fraction = fraction * 10 + (*text - '0');
                    scale *= 10;
                }
            }
            result += (fraction << 16) / scale;
            if (result > 0x7FFFFFFF) result = 0x7FFFFFFF;
        }
    }
    // The positive limit turns into the most negative Fixed, so "-32768" is exact, and larger
    // negative numbers stop there too.
    if (negative) result = result == 0x7FFFFFFF ? INT32_MIN : -result;
    *out = Fixed(result);
    return skipToNextItem(text);
}

// Reads four numbers in file order, with missing ones as 0. The y axis points up in the file, so
// top receives the lower y: "0 0 612 792" gives left 0, top 0, right 612, bottom 792, each in
// 16.16.
const char* parsePpdRect(const char* text, FixedRect* out) {
    Fixed a = 0, b = 0, c = 0, d = 0;
    text = parsePpdFixed(text, &a);
    text = parsePpdFixed(text, &b);
    text = parsePpdFixed(text, &c);
    text = parsePpdFixed(text, &d);
    // Lower-left x, lower-left y, upper-right x, upper-right y.
    out->top = b;
    out->left = a;
    out->bottom = d;
    out->right = c;
    return text;
}

// Only the first letter decides. For any other letter *out keeps its earlier value, and the stored
// error also makes the next readPpdStatement fail until it is cleared.
const char* parsePpdBoolean(const char* text, uint8_t* out) {
    text = skipBlanks(text);
    switch (*text) {
    case 'T': case 't': *out = 1; break;
    case 'F': case 'f': case 'N': case 'n': *out = 0; break;
    default: setPpdError(kPpdBadBoolean); break;
    }
    return skipToNextItem(text);
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Pairs hexadecimal digits between angle brackets and ignores other characters there, so "a<41
// 4>b" becomes "aAb" with length 3: the blank is passed over and the unpaired 4 dropped. Each byte
// written uses at least one byte read, which is why decoding in place works. Decoded zero bytes
// count in the length, so strlen may find less.
size_t decodePpdHex(const char* text, char* out) {
    size_t in = 0, n = 0;
    while (text[in]) {
        if (text[in] != '<') {
            out[n++] = text[in++];
            continue;
        }
        ++in;
        int high = -1;
        while (text[in] && text[in] != '>') {
            const int digit = hexDigitValue(text[in++]);
            if (digit < 0) continue;
            if (high < 0) {
                high = digit;
            } else {
                out[n++] = char(high * 16 + digit);
                high = -1;
            }
        }
        if (text[in] == '>') ++in;
    }
    out[n] = 0;
    return n;
}

bool newPpdStatement(PpdStatement* statement) {
    try {
        *statement = PpdStatement{};
        statement->value.assign(kPpdValueStep, 0);
    } catch (const std::bad_alloc&) {
        setPpdError(memFullErr);
        return false;
    }
    return true;
}

// The swap gives the memory back, which clear would not do. The value is then empty, and
// readPpdStatement answers memFullErr until newPpdStatement is called again.
void freePpdStatement(PpdStatement* statement) {
    std::vector<char>().swap(statement->value);
}

// Reads the first block at once but leaves an earlier error in place, so the error word must be 0
// beforehand. A failed read here is answered by the first readPpdStatement.
void startPpdTokenizer(PpdTokenizer* tokenizer, int16_t fileRef) {
    tokenizer->fileRef = fileRef;
    refillPpdBuffer(tokenizer);
}

// For the line *PageSize A4/A4 page: "code" it stores "PageSize" (size 9), option "A4" (3), option
// translation "A4 page" (8) and value "code" (5), with both the option and value flags set. Lines
// that are no statement are skipped, and keywordCode is not touched.
int32_t readPpdStatement(PpdTokenizer* t, PpdStatement* s) {
    if (ppdError != 0) return ppdError;
    if (s->value.empty()) return setPpdError(memFullErr);
    for (;;) {
        for (;;) {
            const int kind = readPpdMainKeyword(t, s);
            if (kind == 3) break;
            if (ppdError != 0) return ppdError;
        }
        if (ppdError != 0) return ppdError;  // the file ended inside the main keyword
        s->flags = 0;
        skipBlanks(t);
        s->optionKeyword[0] = 0;
        s->optionKeywordSize = 1;
        s->optionTranslation[0] = 0;
        s->optionTranslationSize = 1;
        // A colon here means there is no option; it is left in place for readPpdValue.
        if (cursorAtEnd(t) || current(t) == ':') break;
        if (readPpdWord(t, s->optionKeyword.data(), &s->optionKeywordSize)) {
            readPpdTranslation(t, s->optionTranslation.data(), &s->optionTranslationSize);
            s->flags |= kPpdHasOption;
            break;
        }
        // An option keyword beyond 255 characters: the statement is dropped, so that the
        // next line's text is never taken for its value.
        skipPpdLine(t);
        if (ppdError != 0) return ppdError;
    }
    const int valueKind = readPpdValue(t, s);
    // A value that could not be kept whole (beyond its 16-bit size, or no memory) drops
    // its statement: it is never taken cut.
    if (valueKind == 1 && ppdError != 0) return ppdError;
    if (valueKind != 1) s->flags |= kPpdHasValue;
    // Hexadecimal parts are decoded only in a quoted value without an option. With an option the
    // value is usually PostScript code, where decoding would garble a dictionary such as <</Duplex
    // true>>.
    if (valueKind == 6 && !(s->flags & kPpdHasOption)) {
        s->valueSize = int16_t(decodePpdHex(s->value.data(), s->value.data()) + 1);
    }
    // The error word may already hold kPpdEndOfFile, because reading the last line reached the
    // end. The statement is still complete, and the next call answers the end.
    return 0;
}

// text must not be null. An empty text makes the field present but empty, which differs from an
// absent one.
void storePpdString(PpdText* field, const char* text) { *field = std::string(text); }

// Computes the new capacity only; enlarging the storage is left to the caller. The last step is
// shorter: 65530 goes to 65535, and the next call is refused with the capacity unchanged.
bool growPpdArray(uint16_t* capacity) {
    if (*capacity == UINT16_MAX) {
        setPpdError(kPpdTooLarge);
        return false;
    }
    *capacity = uint16_t(std::min<uint32_t>(uint32_t(*capacity) + 10, UINT16_MAX));
    return true;
}
