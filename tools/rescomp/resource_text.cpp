// Reader of resource texts: one line at a time, each block becoming one resource.
#include "tools/rescomp/resource_text.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <sstream>

#include "toolbox/windows_charset.h"

namespace {

// Thrown by the helpers and by Reader wherever a line cannot be taken; ParseResourceText catches
// it and adds the file name and line number, so the throwing code need not know them.
struct Failure {
    std::string message;
};

// One line split into tokens: words, numbers, "quoted texts" and 'type codes'.
struct Token {
    enum Kind { word, text, code } kind;
    std::string value;
};

// Carriage return counts as space, so lines ending in CR LF read like the others once getline has
// taken the LF.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code point of the UTF-8 sequence at text[i], i moved past it; -1 (i unmoved) for a
// byte that starts no well-formed sequence (overlong forms and surrogates included).
int32_t decodeUtf8(const std::string& text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t lead = byte(i);
    if (lead < 0x80) return text[i++];
    // The number of bytes that follow the lead. 0x80 to 0xC1 are continuation bytes or could start
    // only overlong forms, and a lead above 0xF4 lies past U+10FFFF, so both give -1.
    int extra = lead >= 0xF5 ? -1 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (extra < 0 || i + extra >= text.size()) return -1;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07. For E2 82 AC, extra is 2 and the
    // value goes 0x2, 0x82, 0x20AC.
    int32_t cp = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return -1;
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    // Least value for each length, indexed by extra: E0 80 80 decodes to 0 with two extra bytes,
    // is below 0x800 and is refused as overlong.
    constexpr int32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

// A line that is not UTF-8 stops the text: the files are UTF-8 throughout.
void checkUtf8(const std::string& line) {
    for (size_t i = 0; i < line.size();)
        if (decodeUtf8(line, i) < 0) throw Failure{"the line is not UTF-8 text"};
}

// Appends the character at text[i] (UTF-8, i moved past it) in the program's code page.
void appendCodePageChar(const std::string& text, size_t& i, std::string& out) {
    int32_t cp = decodeUtf8(text, i);
    uint8_t c = 0;
    if (cp < 0) throw Failure{"the line is not UTF-8 text"};
    if (!windowsCharOfCodePoint(static_cast<uint32_t>(cp), &c)) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
        throw Failure{std::string("character ") + name + " has no code in the program's code page (Windows-1252)"};
    }
    // One character becomes one byte whatever its UTF-8 length: the euro sign is three bytes in
    // the line and 0x80 in out. Length checks further on count these bytes.
    out += static_cast<char>(c);
}

// A UTF-8 text in the program's code page.
std::string inCodePage(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) appendCodePageChar(text, i, out);
    return out;
}

// A quoted text starting at line[i] (the opening quote); i ends past the closing quote.
// Its characters are taken from UTF-8 into the program's code page; a \xHH escape is
// that byte of the code page as it stands.
std::string readQuoted(const std::string& line, size_t& i) {
    char quote = line[i++];
    std::string out;
    while (true) {
        if (i >= line.size()) throw Failure{"unterminated " + std::string(quote == '"' ? "text" : "type code")};
        // Bytes from 0x80 up are taken as whole characters, so the quote and backslash tests below
        // see ASCII only.
        if (static_cast<uint8_t>(line[i]) >= 0x80) {
            appendCodePageChar(line, i, out);
            continue;
        }
        char c = line[i++];
        if (c == quote) return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= line.size()) throw Failure{"unterminated escape"};
        char e = line[i++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        case 'x': {
            int hi = i < line.size() ? hexDigit(line[i]) : -1;
            int lo = i + 1 < line.size() ? hexDigit(line[i + 1]) : -1;
            // Exactly two digits are read, so \x41B is the byte 0x41 followed by the letter B.
            if (hi < 0 || lo < 0) throw Failure{"\\x wants two hex digits"};
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default: throw Failure{std::string("unknown escape \\") + e};
        }
    }
}

std::vector<Token> tokenize(const std::string& line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"' || c == '\'') {
            std::string value = readQuoted(line, i);
            // An empty pair of quotes still makes a token, so cstring "" is accepted and stores
            // just the zero byte.
            tokens.push_back({c == '"' ? Token::text : Token::code, value});
        } else {
            size_t start = i;
            while (i < line.size() && !isSpace(line[i]) && line[i] != '#' && line[i] != '"' &&
                   line[i] != '\'')
                ++i;
            tokens.push_back({Token::word, line.substr(start, i - start)});
        }
    }
    return tokens;
}

int64_t parseInteger(const Token& t) {
    if (t.kind != Token::word) throw Failure{"expected a number"};
    const std::string& s = t.value;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int base = 10;
    // Needs a digit after the prefix: a bare 0x stays decimal and fails at the x. -0x10 gives -16.
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) throw Failure{"bad number '" + s + "'"};
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        int d = base == 16 ? hexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0) throw Failure{"bad number '" + s + "'"};
        v = v * base + d;
        // Tested after each digit, so v never grows far enough to overflow 64 bits. The bound lies
        // beyond the u32 range; the exact range is left to the callers.
        if (v > (int64_t{1} << 33)) throw Failure{"number out of range '" + s + "'"};
    }
    return negative ? -v : v;
}

FourCharCode parseCode(const Token& t) {
    if (t.kind != Token::code || t.value.size() != 4)
        throw Failure{"expected a type code of four characters in single quotes"};
    return fourCC({t.value[0], t.value[1], t.value[2], t.value[3], 0});
}

// A value keyword with the width it stores and the range it takes. The limits are 64-bit so that
// u8 -1 or i32 0x80000000 is refused instead of wrapping.
struct IntegerKind {
    const char* name;
    int bytes;
    int64_t min, max;
};

constexpr IntegerKind kIntegerKinds[] = {
    {"i8", 1, INT8_MIN, INT8_MAX},     {"u8", 1, 0, UINT8_MAX},
    {"i16", 2, INT16_MIN, INT16_MAX},  {"u16", 2, 0, UINT16_MAX},
    {"i32", 4, INT32_MIN, INT32_MAX},  {"u32", 4, 0, UINT32_MAX},
};

// Takes a text line by line and appends each finished block to out_. line() is the entry: outside
// a block it accepts a block opener, inside a resource it passes values to value(), and inside a
// string list it hands the raw line to stringLine(). finish() must follow the last line, or a
// block without 'end' would be lost silently. One Reader serves one text, as spent_ is never
// reset.
class Reader {
public:
    Reader(std::vector<ResourceImageEntry>* out, const ResourceIncludeReader& include) : out_(out), include_(include) {}

    void line(const std::string& raw) {
        checkUtf8(raw);
        // Comes ahead of the tokenizer, because a list line may be bare text that would not split
        // into valid tokens, such as one with an apostrophe.
        if (inStrings_) return stringLine(raw);
        std::vector<Token> t = tokenize(raw);
        if (t.empty()) return;
        if (t[0].kind != Token::word) throw Failure{"a line starts with a keyword"};
        const std::string& key = t[0].value;
        if (!open_) {
            if (key == "resource") return begin(t, false);
            if (key == "strings") return begin(t, true);
            if (key == "counted") return begin(t, true, true);
            throw Failure{"expected 'resource', 'strings' or 'counted', found '" + key + "'"};
        }
        if (key == "end") return end(t);
        if (key == "resource" || key == "strings" || key == "counted") throw Failure{"the block above has no 'end'"};
        value(key, t);
    }

    void finish() {
        if (open_) lineNumber = openLine_;
        if (open_) throw Failure{"the block begun on line " + std::to_string(openLine_) + " has no 'end'"};
    }

    int lineNumber = 0;

private:
    // A string list: 'STR#' (length-prefixed strings) or, counted, 'STRJ' (zero-terminated).
    void begin(const std::vector<Token>& t, bool strings, bool counted = false) {
        size_t next = 1;
        FourCharCode type = fourCC(counted ? "STRJ" : "STR#");
        if (!strings) {
            if (t.size() < 3) throw Failure{"expected: resource 'TYPE' id [\"name\"]"};
            type = parseCode(t[next++]);
        } else if (t.size() < 2) {
            throw Failure{std::string("expected: ") + (counted ? "counted" : "strings") + " id [\"name\"]"};
        }
        int64_t id = parseInteger(t[next++]);
        if (id < INT16_MIN || id > INT16_MAX) throw Failure{"resource id out of range"};
        std::string name;
        if (next < t.size()) {
            if (t[next].kind != Token::text) throw Failure{"the resource name goes in double quotes"};
            name = t[next++].value;
            if (name.size() > 255) throw Failure{"resource name longer than 255 characters"};
        }
        if (next < t.size()) throw Failure{"unexpected '" + t[next].value + "'"};
        // out_ also holds the blocks of texts read earlier when the caller passes the same vector,
        // as rescomp does, so a type and id pair has to be unique across all inputs.
        for (const ResourceImageEntry& e : *out_)
            if (e.type == type && e.id == id) throw Failure{"resource defined twice"};
        current_ = ResourceImageEntry{type, static_cast<int16_t>(id), 0, name, {}};
        strings_.clear();
        stringBytes_ = 2;
        open_ = true;
        // inStrings_ drops at the 'end' line, whereas isStrings_ lasts through end(), which needs
        // it to lay out the list.
        inStrings_ = isStrings_ = strings;
        counted_ = counted;
        // An order statement lasts to the end of its block; the next block begins little-endian
        // again.
        bigEndian_ = false;
        openLine_ = lineNumber;
    }

    void end(const std::vector<Token>& t) {
        if (t.size() > 1) throw Failure{"unexpected '" + t[1].value + "' after 'end'"};
        // A counted list's reader takes its count as a signed 16-bit number.
        if (strings_.size() > (counted_ ? size_t(INT16_MAX) : size_t(UINT16_MAX))) throw Failure{"too many strings in one list"};
        if (isStrings_) {
            std::vector<uint8_t>& d = current_.data;
            // The count goes low byte first. Hi and Yes as a plain list become 02 00 02 48 69 03
            // 59 65 73, and as a counted list 02 00 48 69 00 59 65 73 00: nine bytes either way.
            d.push_back(static_cast<uint8_t>(strings_.size()));
            d.push_back(static_cast<uint8_t>(strings_.size() >> 8));
            for (const std::string& s : strings_) {
                if (!counted_) d.push_back(static_cast<uint8_t>(s.size()));
                d.insert(d.end(), s.begin(), s.end());
                if (counted_) d.push_back(0);
            }
        }
        // Added before the move, after which the size of current_.data can no longer be relied on.
        spent_ += current_.data.size();
        out_->push_back(std::move(current_));
        open_ = false;
    }

    void stringLine(const std::string& raw) {
        size_t a = 0, b = raw.size();
        while (a < b && isSpace(raw[a])) ++a;
        while (b > a && isSpace(raw[b - 1])) --b;
        std::string s = raw.substr(a, b - a);
        // Just a leading # makes a comment here; later in a bare line it is part of the string.
        // Blank lines are skipped, so an empty string has to be written as "".
        if (s.empty() || s[0] == '#') return;
        // The whole trimmed line is compared, so the quoted form "end" adds that word as a string.
        if (s == "end") {
            inStrings_ = false;
            return end({{Token::word, "end"}});
        }
        if (s[0] == '"') {
            size_t i = 0;
            std::string text = readQuoted(s, i);
            std::vector<Token> rest = tokenize(s.substr(i));
            if (!rest.empty()) throw Failure{"unexpected text after the quoted string"};
            s = text;
        } else {
            // Bare text has no escapes: a backslash is stored as itself.
            s = inCodePage(s);
        }
        if (s.size() > 255) throw Failure{"string longer than 255 characters"};
        // A zero byte would end a counted list's string early and shift every later one.
        if (counted_ && s.find('\0') != std::string::npos) throw Failure{"a counted list's string holds a zero byte"};
        strings_.push_back(s);
        // One more byte than the text: the length in front or the zero behind.
        stringBytes_ += 1 + s.size();
        spend(0);
    }

    void put(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // For 0x1234 in two bytes, little-endian shifts by 0 then 8 and stores 34 12;
            // big-endian shifts by 8 then 0 and stores 12 34.
            int shift = 8 * (bigEndian_ ? bytes - 1 - i : i);
            current_.data.push_back(static_cast<uint8_t>(v >> shift));
        }
    }

    void value(const std::string& key, const std::vector<Token>& t) {
        std::vector<uint8_t>& d = current_.data;
        for (const IntegerKind& k : kIntegerKinds) {
            if (key != k.name) continue;
            if (t.size() < 2) throw Failure{key + " wants at least one value"};
            for (size_t i = 1; i < t.size(); ++i) {
                int64_t v = parseInteger(t[i]);
                if (v < k.min || v > k.max)
                    throw Failure{"value " + t[i].value + " does not fit " + key};
                // Negative values go through as two's complement, of which put keeps the low
                // bytes: i16 -2 stores FE FF in little-endian order.
                put(static_cast<uint64_t>(v), k.bytes);
            }
            return spend(0);
        }
        if (key == "order") {
            if (t.size() != 2 || (t[1].value != "little" && t[1].value != "big"))
                throw Failure{"expected: order little | order big"};
            // Affects the integer kinds and fixed, which go through put; fourcc writes its bytes
            // itself.
            bigEndian_ = t[1].value == "big";
        } else if (key == "fixed") {
            if (t.size() < 2) throw Failure{"fixed wants at least one value"};
            for (size_t i = 1; i < t.size(); ++i) {
                if (t[i].kind != Token::word) throw Failure{"expected a number"};
                char* endp = nullptr;
                double x = std::strtod(t[i].value.c_str(), &endp);
                if (!endp || *endp || t[i].value.empty()) throw Failure{"bad number '" + t[i].value + "'"};
                // 1.5 becomes 98304, or 0x00018000, and is stored as 00 80 01 00 when
                // little-endian.
                double scaled = std::round(x * 65536.0);
                if (!(scaled >= INT32_MIN && scaled <= INT32_MAX))  // NaN too
                    throw Failure{"value " + t[i].value + " does not fit a 16.16 number"};
                // Goes through int32_t first, because converting a negative double straight to an
                // unsigned type is undefined.
                put(static_cast<uint32_t>(static_cast<int32_t>(scaled)), 4);
            }
        } else if (key == "include") {
            // The bytes of a file beside the text, as they stand (a piece of PostScript that
            // Ghostscript can run on its own). A plain name only: the text cannot reach
            // files elsewhere.
            if (t.size() != 2 || t[1].kind != Token::text) throw Failure{"expected: include \"file name\""};
            const std::string& name = t[1].value;
            if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
                throw Failure{"include names a file beside the text, without a folder: '" + name + "'"};
            std::string bytes;
            if (!include_ || !include_(name, &bytes)) throw Failure{"cannot read the included file '" + name + "'"};
            d.insert(d.end(), bytes.begin(), bytes.end());
            return spend(0);
        } else if (key == "cstring" || key == "pstring" || key == "text") {
            if (t.size() != 2 || t[1].kind != Token::text) throw Failure{key + " wants one \"text\""};
            const std::string& s = t[1].value;
            if (key == "pstring") {
                if (s.size() > 255) throw Failure{"pstring longer than 255 characters"};
                d.push_back(static_cast<uint8_t>(s.size()));
            }
            d.insert(d.end(), s.begin(), s.end());
            if (key == "cstring") d.push_back(0);
        } else if (key == "hex") {
            for (size_t i = 1; i < t.size(); ++i) {
                const std::string& h = t[i].value;
                // Digits pair up within a word, so 0102 03 is fine but 010 203 is not.
                if (t[i].kind != Token::word || h.size() % 2) throw Failure{"hex wants pairs of hex digits"};
                for (size_t j = 0; j < h.size(); j += 2) {
                    int hi = hexDigit(h[j]), lo = hexDigit(h[j + 1]);
                    if (hi < 0 || lo < 0) throw Failure{"bad hex digits '" + h + "'"};
                    d.push_back(static_cast<uint8_t>(hi * 16 + lo));
                }
            }
        } else if (key == "fourcc") {
            for (size_t i = 1; i < t.size(); ++i) {
                FourCharCode c = parseCode(t[i]);
                // Low byte of the code first, whatever the block's order.
                for (int j = 0; j < 4; ++j) d.push_back(static_cast<uint8_t>(c >> (8 * j)));
            }
        } else if (key == "zeros" || key == "at") {
            if (t.size() != 2) throw Failure{key + " wants one count"};
            int64_t n = parseInteger(t[1]);
            if (n < 0 || static_cast<uint64_t>(n) > kResourceTextDataLimit) throw Failure{key + " out of range"};
            if (key == "at") {
                if (static_cast<size_t>(n) < d.size())
                    throw Failure{"already " + std::to_string(d.size()) + " bytes, past offset " + t[1].value};
                // The statement gives an offset from the start of the block's data, and n becomes
                // the gap: with 6 bytes so far, at 16 adds 10 zeros and at 6 adds none.
                n -= static_cast<int64_t>(d.size());
            }
            // A short line can ask for a great many bytes, so they are charged before the insert.
            spend(static_cast<size_t>(n));
            d.insert(d.end(), static_cast<size_t>(n), 0);
        } else {
            throw Failure{"unknown value kind '" + key + "'"};
        }
        spend(0);
    }

    // Refuses a statement that would take the text's resources past the limit, before the
    // bytes are made: the block so far (its data or its strings), the blocks before it in
    // this text, and `more`.
    void spend(size_t more) const {
        // A list's strings reach current_.data only in end(), so until then their stored size is
        // tracked in stringBytes_.
        size_t block = isStrings_ ? stringBytes_ : current_.data.size();
        if (spent_ + block + more > kResourceTextDataLimit)
            throw Failure{"the text's resources would take more than " + std::to_string(kResourceTextDataLimit) +
                          " bytes"};
    }

    std::vector<ResourceImageEntry>* out_;
    ResourceImageEntry current_;
    std::vector<std::string> strings_;
    size_t spent_ = 0;        // data of this text's finished blocks
    size_t stringBytes_ = 0;  // the string list of the open block, as it will be stored
    bool open_ = false, inStrings_ = false, isStrings_ = false, counted_ = false, bigEndian_ = false;
    ResourceIncludeReader include_;
    int openLine_ = 0;
};

}  // namespace

bool ParseResourceText(const std::string& fileName, const std::string& text,
                       std::vector<ResourceImageEntry>* out, ResourceTextError* error,
                       const ResourceIncludeReader& include) {
    Reader reader(out, include);
    // A byte-order mark may open a UTF-8 file.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would become part of the first word, which would then match no
    // keyword.
    std::istringstream in(text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0
                              ? text.substr(kByteOrderMark.size())
                              : text);
    std::string line;
    try {
        while (std::getline(in, line)) {
            // Counted before the line is read, so numbers start at 1 and begin() records the right
            // one.
            ++reader.lineNumber;
            reader.line(line);
        }
        reader.finish();
    } catch (const Failure& f) {
        if (error) *error = {fileName, reader.lineNumber, f.message};
        // Blocks finished before the error stay in out, so a caller must not take the vector as
        // complete after false; rescomp exits without writing.
        return false;
    }
    return true;
}
