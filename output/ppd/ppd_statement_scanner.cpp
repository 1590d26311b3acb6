// The statement scanner of the printer list's PPD reader: fills the state's file buffer
// chunk by chunk (cut at the last line end), follows included files and cuts the text
// into statements. Every token is held to its buffer (255 characters and a NUL), a value
// to 16,384 bytes, a line to one read of the file and the include stack to three files
// below the main one, each directly in the main file's folder.
#include <algorithm>
#include <cstring>

#include "output/ppd/ppd_reader.h"
#include "output/ppd/ppd_tokenizer.h"
#include "toolbox/files.h"

const char* const kPpdIncludeKeyword = "Include";

namespace {

// The scanner's places inside a statement. A keyword leads to an option, a translation or a value,
// and kValueStart picks one of four value forms. Coming back to kLineStart means that the
// statement is complete, which is what readPpdEntry tests after a step. kSkipping passes over the
// rest of a value that grew too long.
enum : int16_t {
    kLineStart = 1,
    kOption = 2,
    kKeywordTranslation = 3,
    kOptionTranslation = 4,
    kValueStart = 5,
    kInvocationValue = 7,
    kQuotedValue = 8,
    kSymbolValue = 9,
    kStringValue = 10,
    kValueTranslation = 11,
    kSkipping = 12,
};

PpdParseState& st() { return *ppdParseState; }

// NUL counts as a line end, so loops that look for one also stop at the NUL behind the buffer.
bool isLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A token buffer being filled: characters past its room are dropped.
struct Token {
    char* out;
    size_t room;
    size_t length = 0;
    void put(char c) {
        // With 256 bytes of room the last character goes to index 254 and the NUL to 255. Nothing
        // is written before the first put, so the user of a token clears its first byte
        // beforehand.
        if (length + 1 < room) out[length++] = c;
        out[length] = 0;
    }
};

// Reads the next chunk and cuts it after its last line end, so that no line is split between two
// buffers. Answers 0, kPpdReadEnd when nothing could be read, or kPpdReadLineTooLong.
int16_t fillChecked(char* buffer, int16_t file, int32_t* count) {
    int32_t unused = 0;
    int32_t& bufferFileBytes = ppdParseState ? ppdParseState->bufferFileBytes : unused;
    int32_t n = kPpdReadChunk;
    const OSErr err = FileRead(file, &n, buffer);
    if ((err != noErr && err != eofErr) || n <= 0) {
        buffer[0] = 0;
        *count = 0;
        bufferFileBytes = 0;
        return kPpdReadEnd;
    }
    // A full read that took the file's last byte ends the file too, so that a last line
    // that fills the whole read is read as a line.
    int32_t position = 0, length = 0;
    const bool atEnd = err == eofErr || n < kPpdReadChunk ||
                       (FileGetPosition(file, &position) == noErr && FileGetLength(file, &length) == noErr &&
                        position >= length);
    if (atEnd) {
        // The added CR ends a last line that has no line end of its own. This CR and the NUL are
        // the two bytes by which the buffer, 50,000, exceeds one read of 49,998.
        buffer[n] = '\r';
        buffer[n + 1] = 0;
        *count = n + 1;
        bufferFileBytes = n;
        return 0;
    }
    int32_t keep = n;
    while (keep > 0 && buffer[keep - 1] != '\r' && buffer[keep - 1] != '\n') --keep;
    if (keep == 0) {
        // No line end in a whole read: refilling would read the same bytes for ever.
        buffer[0] = 0;
        *count = 0;
        bufferFileBytes = 0;
        return kPpdReadLineTooLong;
    }
    // The bytes after the last line end are handed back to the file: with 49,998 read and 49,901
    // kept, the next read starts 97 bytes earlier.
    if (keep < n) FileSetPosition(file, 3, keep - n);
    buffer[keep] = 0;
    *count = keep;
    bufferFileBytes = keep;
    return 0;
}

// A quick test on the first nine characters of the word; the statement loop compares the whole
// keyword later.
bool beginsWithIdentification(const char* buffer) {
    const char* word = ppdWord(kPpdKeywordWords, kPpdIdentificationKeyword);
    if (!word || ppdWordCount(kPpdKeywordWords) <= kPpdIdentificationKeyword || buffer[0] != '*') return false;
    return std::strncmp(buffer + 1, word, 9) == 0;
}

// An included file: a plain name opened in the main file's folder, a regular file that is
// no link; 0 when it cannot be had.
int16_t openIncludedFile(const char* value) {
    if (!value) return 0;
    while (isBlank(*value)) ++value;
    size_t length = 0;
    while (uint8_t(value[length]) > ' ') ++length;
    // The name ends at the first blank or control character, so text after it is ignored.
    const std::string name(value, length);
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return 0;
    const char* folder = st().folder.data();
    // From "/x/main.ppd" this keeps "/x/". An empty folder has no slash, and then no include can
    // be opened.
    const char* slash = std::strrchr(folder, '/');
    if (!slash) return 0;
    const std::string path = std::string(folder, size_t(slash - folder) + 1) + name;
    int16_t ref = 0;
    if (FileOpenRegularNoLinkForReading(path.c_str(), &ref) != noErr) return 0;
    if (FileSetPosition(ref, 1, 0) != noErr) {
        FileClose(ref);
        return 0;
    }
    return ref;
}

}  // namespace

bool fillPpdBuffer(char* buffer, int16_t file, int32_t* count) { return fillChecked(buffer, file, count) == 0; }

// Cuts the prefix off in place and shortens the length to match; -1 leaves both untouched. A
// keyword that is nothing but the prefix becomes empty, and matchPpdKeyword refuses an empty one.
int16_t stripPpdKeywordPrefix(char* keyword, int16_t* length) {
    const char* prefix = ppdWord(kPpdPrefixWords, 1);
    if (!keyword || !prefix || !*prefix) return -1;
    const size_t n = std::strlen(prefix);
    if (std::strncmp(keyword, prefix, n) != 0) return -1;
    std::memmove(keyword, keyword + n, std::strlen(keyword + n) + 1);
    *length = int16_t(*length - int16_t(n));
    return 0;
}

// The file must already stand at its beginning. The empty buffer makes the first readPpdEntry meet
// a NUL at once and so load the first chunk.
void startPpdEntryReader(int16_t file) {
    PpdParseState& s = st();
    s.scannerState = kLineStart;
    s.lineNumber = 1;
    s.includeDepth = 0;
    s.includes = {};
    s.includes[0].file = file;
    s.bufferCount = 0;
    s.fileBuffer[0] = 0;
    s.inHex = false;
    s.pendingDigit = -1;
    s.bufferFileBytes = 0;
    s.mainFirstBuffer = true;
}

// Reads on from the saved position of the current level until a statement is complete, and answers
// 0 for it. Comments and lines without a leading '*' also answer 0, with a null keyword. The
// entry's texts lie in buffers that later calls overwrite, so whoever wants to keep one has to
// copy it.
int16_t readPpdEntry(PpdEntry* entry) {
    PpdParseState& s = st();
    *entry = PpdEntry{};
    entry->seenFlags = s.seen.data();
    char* buf = s.fileBuffer;
    int32_t p = s.includes[size_t(s.includeDepth)].position;
    int32_t valueLength = 0;
    bool lineStart = true;
    s.inHex = false;
    s.pendingDigit = -1;

    // Saves the place and puts the scanner back to kLineStart. Four codes go into the error word
    // at once; the others are returned for parsePpdStatements to record.
    const auto fail = [&](int16_t code) {
        s.includes[size_t(s.includeDepth)].position = p;
        s.scannerState = kLineStart;
        if (code == kPpdReadNotPpd || code == kPpdReadBadHex || code == kPpdReadNoColon || code == kPpdReadNoFile) {
            s.error = code;
        }
        return code;
    };
    const auto skipBlanks = [&] {
        while (isBlank(buf[p])) ++p;
    };
    const auto skipLine = [&] {
        while (!isLineEnd(buf[p])) ++p;
    };
    // Copies a translation into a token, decoding hexadecimal substrings through the
    // character table; stops at a line end, or at ':' when colonEnds. 0 or code 4.
    const auto copyTranslation = [&](Token& t, bool colonEnds) -> int16_t {
        // "<41 42>" gives the bytes 0x41 and 0x42, each through the character table, while
        // characters outside the brackets are copied as they are. "<<" stays as two characters. A
        // substring has to close on the same line with an even number of digits, else the answer
        // is code 4.
        for (;;) {
            const char c = buf[p];
            if (isLineEnd(c) || (colonEnds && c == ':')) return 0;
            if (c != '<') {
                t.put(c);
                ++p;
                continue;
            }
            if (buf[p + 1] == '<') {
                t.put('<');
                t.put('<');
                p += 2;
                continue;
            }
            ++p;
            int pending = -1;
            for (;;) {
                const char h = buf[p];
                if (isBlank(h)) {
                    ++p;
                } else if (h == '>') {
                    ++p;
                    if (pending >= 0) return kPpdReadBadHex;
                    break;
                } else if (hexDigitValue(h) >= 0) {
                    ++p;
                    if (pending < 0) {
                        pending = hexDigitValue(h);
                    } else {
                        t.put(char(s.charTable[uint8_t(pending << 4 | hexDigitValue(h))]));
                        pending = -1;
                    }
                } else {
                    return kPpdReadBadHex;
                }
            }
        }
    };
    // Appends a byte to the value; false when the value would pass its limit.
    const auto putValue = [&](char c) {
        // The buffer has one byte more than the limit, so the NUL still fits behind a value of
        // full length.
        if (valueLength >= kPpdValueLimit) return false;
        s.value[size_t(valueLength++)] = c;
        s.value[size_t(valueLength)] = 0;
        return true;
    };
    const auto finishValue = [&] {
        s.value[size_t(valueLength)] = 0;
        entry->value = s.value.data();
    };

    for (;;) {
        const char c = buf[p];
        // Line ends are passed over between statements, inside quoted values and while
        // skipping; the other states end at them.
        const bool crossesLines = s.scannerState == kLineStart || s.scannerState == kInvocationValue ||
                                  s.scannerState == kQuotedValue || s.scannerState == kSkipping;
        if ((c == '\r' || c == '\n') && crossesLines) {
            // The CR alone is counted, so a CR LF pair is one line.
            if (c == '\r' && s.lineNumber < INT16_MAX) ++s.lineNumber;
            ++p;
            lineStart = true;
            continue;
        }
        if (c == '\0') {
            // A NUL before the end of the buffer came from the file and is an error; the one at
            // the end means that the chunk is used up.
            if (p < s.bufferCount || !crossesLines) return fail(kPpdReadNulByte);
            // Loads the next chunk. When an included file is used up, the loop closes it, steps
            // back a level and reads on in the file that included it, from the position set when
            // the include was opened. Several levels can end in a row.
            for (;;) {
                PpdIncludeLevel& level = s.includes[size_t(s.includeDepth)];
                const int16_t code = fillChecked(buf, level.file, &s.bufferCount);
                if (code == 0) break;
                if (code != kPpdReadEnd) {
                    p = 0;
                    return fail(code);
                }
                if (s.includeDepth == 0) {
                    p = 0;
                    s.includes[0].position = 0;
                    // A value cut at the end of the file is reported like one cut before
                    // the next statement.
                    const bool skipping = s.scannerState == kSkipping;
                    s.scannerState = kLineStart;
                    return skipping ? kPpdReadValueTooLong : kPpdReadEnd;
                }
                FileClose(level.file);
                level = PpdIncludeLevel{};
                --s.includeDepth;
            }
            p = 0;
            lineStart = true;
            // The test runs once, at the start of the main file; included files need not begin
            // with the identification.
            if (s.includeDepth == 0 && s.mainFirstBuffer) {
                s.mainFirstBuffer = false;
                if (!beginsWithIdentification(buf)) return fail(kPpdReadNotPpd);
            }
            continue;
        }

        switch (s.scannerState) {
        case kLineStart: {
            // Such a line comes back as an entry without a keyword, which lets the statement loop
            // refuse a file that opens with a comment.
            if (c != '*' || buf[p + 1] == '%') {
                skipLine();
                s.includes[size_t(s.includeDepth)].position = p;
                return 0;
            }
            // The line *PageSize A4/ISO A4: "x" passes through kLineStart, kOption,
            // kOptionTranslation, kValueStart and kInvocationValue. It gives keyword PageSize,
            // option A4, option translation ISO A4 and value x.
            ++p;
            Token t{s.keywordToken.data(), s.keywordToken.size()};
            s.keywordToken[0] = 0;
            while (!isLineEnd(buf[p]) && !isBlank(buf[p]) && buf[p] != ':' && buf[p] != '/') t.put(buf[p++]);
            entry->keyword = s.keywordToken.data();
            entry->keywordLength = int16_t(t.length);
            if (s.keywordToken[0] == 'D' && stripPpdKeywordPrefix(s.keywordToken.data(), &entry->keywordLength) == 0) {
                entry->defaultPrefix = 1;
            }
            skipBlanks();
            if (buf[p] == ':') {
                ++p;
                s.scannerState = kValueStart;
            } else if (buf[p] == '/') {
                ++p;
                s.scannerState = kKeywordTranslation;
            } else if (!isLineEnd(buf[p])) {
                // At a line end the state stays kLineStart, so a bare keyword is returned as a
                // complete statement without a value.
                s.scannerState = kOption;
            }
            break;
        }
        case kOption: {
            Token t{s.optionToken.data(), s.optionToken.size()};
            s.optionToken[0] = 0;
            while (!isLineEnd(buf[p]) && !isBlank(buf[p]) && buf[p] != ':' && buf[p] != '/') t.put(buf[p++]);
            skipBlanks();
            if (buf[p] == ':') {
                ++p;
                entry->option = s.optionToken.data();
                s.scannerState = kValueStart;
            } else if (buf[p] == '/') {
                ++p;
                entry->option = s.optionToken.data();
                s.scannerState = kOptionTranslation;
            } else if (isLineEnd(buf[p])) {
                s.scannerState = kLineStart;
            } else {
                entry->option = s.optionToken.data();
                s.scannerState = kValueStart;
            }
            break;
        }
        case kKeywordTranslation:
        case kOptionTranslation: {
            const bool forKeyword = s.scannerState == kKeywordTranslation;
            std::array<char, kPpdTokenSize>& token = forKeyword ? s.keywordTranslationToken : s.optionTranslationToken;
            token[0] = 0;
            Token t{token.data(), token.size()};
            if (const int16_t code = copyTranslation(t, true); code != 0) return fail(code);
            // The copy also stops at a line end, and a translation without its colon is an error.
            if (buf[p] != ':') return fail(kPpdReadNoColon);
            ++p;
            (forKeyword ? entry->keywordTranslation : entry->optionTranslation) = token.data();
            s.scannerState = kValueStart;
            break;
        }
        case kValueStart:
            valueLength = 0;
            s.value[0] = 0;
            entry->valueLength = 0;
            if (isLineEnd(c)) {
                s.scannerState = kLineStart;
            } else if (c == '"') {
                ++p;
                // With an option, the quoted text is kept as written; without one, hexadecimal
                // substrings in it are decoded.
                s.scannerState = entry->option ? kInvocationValue : kQuotedValue;
                finishValue();
            } else if (c == '^') {
                ++p;
                s.scannerState = kSymbolValue;
            } else {
                s.scannerState = kStringValue;
            }
            break;
        // One pass takes at most one line of the value. The code above then steps over the line
        // end and comes back here with the bytes so far in s.value, so a value may run over two
        // chunks. Empty lines in between leave no trace.
        case kInvocationValue:
        case kQuotedValue: {
            const bool decode = s.scannerState == kQuotedValue;
            const int32_t lineFrom = p;
            bool full = false;
            while (!full && buf[p] != '"' && !isLineEnd(buf[p])) {
                const char v = buf[p];
                // Inside a hexadecimal substring blanks are dropped, and a line end neither closes
                // it nor adds a byte.
                if (decode && s.inHex) {
                    ++p;
                    if (isBlank(v)) continue;
                    if (v == '>') {
                        if (s.pendingDigit >= 0) return fail(kPpdReadBadHex);
                        s.inHex = false;
                        continue;
                    }
                    const int digit = hexDigitValue(v);
                    if (digit < 0) return fail(kPpdReadBadHex);
                    if (s.pendingDigit < 0) {
                        s.pendingDigit = int16_t(digit);
                    } else {
                        // Digits 4 and 1 give 4 x 16 + 1 = 65. The byte goes in as it is, without
                        // the character table that translations use.
                        full = !putValue(char(s.pendingDigit << 4 | digit));
                        s.pendingDigit = -1;
                    }
                } else if (decode && v == '<') {
                    if (buf[p + 1] == '<') {
                        full = !putValue('<') || !putValue('<');
                        p += 2;
                    } else {
                        ++p;
                        s.inHex = true;
                    }
                } else {
                    full = !putValue(v);
                    ++p;
                }
            }
            // The value is given up whole: the entry keeps its keyword but gets a null value, and
            // kSkipping looks for the next statement.
            if (full) {
                s.scannerState = kSkipping;
                entry->value = nullptr;
                break;
            }
            if (buf[p] == '"') {
                ++p;
                finishValue();
                // Decoding can put NUL bytes into the value, so its length is passed on beside the
                // text.
                entry->valueLength = valueLength;
                s.inHex = false;
                skipBlanks();
                if (buf[p] == '/') {
                    ++p;
                    s.scannerState = kValueTranslation;
                } else {
                    skipLine();
                    s.scannerState = kLineStart;
                }
            } else if (p > lineFrom && !s.inHex) {
                // The value goes on over the line end, which it keeps as CR LF.
                if (!putValue('\r') || !putValue('\n')) {
                    s.scannerState = kSkipping;
                    entry->value = nullptr;
                }
            }
            break;
        }
        case kSymbolValue:
        case kStringValue: {
            // A symbol value runs to the line end, slashes included; a string value ends at the
            // first slash, which opens its translation. Blanks before that end stay in the value.
            const bool toSlash = s.scannerState == kStringValue;
            bool full = false;
            while (!full && !isLineEnd(buf[p]) && !(toSlash && buf[p] == '/')) full = !putValue(buf[p++]);
            if (full) {
                s.scannerState = kSkipping;
                entry->value = nullptr;
                break;
            }
            finishValue();
            if (toSlash && buf[p] == '/') {
                ++p;
                s.scannerState = kValueTranslation;
            } else {
                s.scannerState = kLineStart;
            }
            break;
        }
        case kValueTranslation: {
            s.valueTranslationToken[0] = 0;
            Token t{s.valueTranslationToken.data(), s.valueTranslationToken.size()};
            if (const int16_t code = copyTranslation(t, false); code != 0) return fail(code);
            entry->valueTranslation = s.valueTranslationToken.data();
            s.scannerState = kLineStart;
            break;
        }
        case kSkipping:
            // A '*' ends the skipping just in the first column, since one further on may belong to
            // the value. The position stays on the '*', so the next call reads that statement.
            if (lineStart && c == '*') {
                s.scannerState = kLineStart;
                s.includes[size_t(s.includeDepth)].position = p;
                return kPpdReadValueTooLong;
            }
            skipLine();
            lineStart = false;
            continue;
        default:
            return fail(kPpdReadBadState);
        }
        lineStart = false;
        // Blanks after a colon, slash or opening quote are dropped here, before the next state
        // looks at its first character.
        skipBlanks();
        if (s.scannerState != kLineStart) continue;

        // A complete statement; an include statement opens its file, read next.
        if (entry->keyword && entry->keyword[0] == 'I' && std::strcmp(entry->keyword, kPpdIncludeKeyword) == 0) {
            // Level 3 is the deepest, so a file that includes itself ends in code 10 instead of
            // running on.
            if (s.includeDepth + 1 >= kPpdIncludeLevels) return fail(kPpdReadNoFile);
            const int16_t ref = openIncludedFile(entry->value);
            if (!ref) return fail(kPpdReadNoFile);
            // The including file goes on after this statement: the bytes of the buffer
            // not read yet are read again from its file when the included file ends.
            const int32_t unread = s.bufferFileBytes - p;
            // With 500 file bytes in the buffer and the statement ending at 120, the file moves
            // back 380 bytes. This must come before the next fill, which replaces bufferFileBytes.
            if (unread > 0) FileSetPosition(s.includes[size_t(s.includeDepth)].file, 3, -unread);
            ++s.includeDepth;
            s.includes[size_t(s.includeDepth)] = PpdIncludeLevel{ref, 0};
            s.bufferCount = 0;
            buf[0] = 0;
            p = 0;
        }
        // After an include this stores 0 for the new level. The include statement itself still
        // goes to the caller as an entry.
        s.includes[size_t(s.includeDepth)].position = p;
        return 0;
    }
}
