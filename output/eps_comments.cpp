/*
 * Scans the header comments of an EPS picture, and its trailer when values are deferred to it,
 * into a fixed block and a set of lists. Scanner finds the PostScript section, reads it line by
 * line through 64 KB blocks, matches lines against the keyword table and gathers raw values, which
 * finish filters and packs into Handles. A state carried from line to line lets continuation lines
 * and hex sections go on with the comment that opened them. The custom-colour readers serve both
 * finish and outside callers, and the cache functions store a scan with the mode it was made for.
 */
#include "output/eps_comments.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "fileformat/handle_stream.h"
#include "output/postscript_job.h"
#include "output/ps_stream.h"
#include "toolbox/memory.h"
#include "toolbox/text_string.h"

// Answers 1 with the section's bounds, 0 when the bytes are no DOS EPS header, and -1 for a header
// that fails its checksum or bounds. start and end are written with 1 alone. The count must be
// exactly 32, so a file shorter than that counts as having no header.
int16_t epsDosSection(const uint8_t* header, int64_t count, uint64_t fileSize, uint64_t* start, uint64_t* end) {
    if (!header || count != 32) return 0;
    if (header[0] != 0xC5 || header[1] != 0xD0 || header[2] != 0xD3 || header[3] != 0xC6) return 0;
    // The header's words are little-endian on any machine: bytes 20 04 00 00 (hex) give 0x420,
    // 1056.
    auto word = [&](int at) {
        return uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 | uint32_t(header[at + 2]) << 16 |
               uint32_t(header[at + 3]) << 24;
    };
    const uint16_t checksum = uint16_t(header[28] | header[29] << 8);
    // The checksum is compared when the word at 20 is not 32 and the stored value is not 0xFFFF.
    // It is the exclusive-or of bytes 0 to 27, so a stored value above 255 other than 0xFFFF
    // cannot match.
    if (word(20) != 32 && checksum != 0xFFFF) {
        uint8_t x = 0;
        for (int i = 0; i < 28; ++i) x ^= header[i];
        if (checksum != x) return -1;
    }
    // The section the header gives must lie inside the file (the sum taken in 64 bits).
    const uint64_t psStart = word(4), psEnd = uint64_t(word(4)) + word(8);
    // A start below 32 would lie inside the header itself. With start 32 and length 1000 the file
    // must have at least 1032 bytes.
    if (psStart < 32 || psEnd > fileSize || psStart > psEnd) return -1;
    *start = psStart;
    *end = psEnd;
    return 1;
}

namespace {

constexpr size_t kBlockSize = 65536;
// Characters past these are read and counted in lineBytes_ but dropped from line_, whose two
// further places take the '\r' and the zero.
constexpr size_t kLineRoom = 254;      // characters a line keeps
constexpr size_t kParserBuffer = 240;  // the custom-colour parsers' buffer, zero included
constexpr int16_t kBadNumber = 69;
constexpr int16_t kNotFound = -1;
constexpr int16_t kEndOfData = -39;
constexpr int16_t kNoMemory = -108;
constexpr int16_t kReadError = -36;
constexpr int16_t kTooLarge = kReadError;  // offsets past 32 bits
constexpr int16_t kProcSetList = 998;

// The texts the comments are known by.
constexpr std::string_view kDeferral = "(atend)";
constexpr std::string_view kTrailerKeyword = "%%Trailer";
constexpr std::string_view kPostScriptHeader = "%!PS-Adobe";
constexpr std::string_view kPlateKind = "EPS";
constexpr std::string_view kFontPrefix = "font ";
constexpr std::string_view kSeparationText = "sepa";
constexpr std::string_view kProcessNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};
constexpr uint32_t kProcessFlags[4] = {kEpsCyan, kEpsMagenta, kEpsYellow, kEpsBlack};

// The four plate states must stay consecutive and in this order: handleValue subtracts kBlackPlate
// from the state to index its flag and name tables.
enum State : int16_t {
    kNone = 0, kCreator = 1, kNeededFonts = 2, kSuppliedFonts = 3, kNeededResources = 4, kProcessA = 5,
    kProcessB = 6, kCustomNames = 7, kCmykColours = 8, kBlackPlate = 9, kCyanPlate = 10, kMagentaPlate = 11,
    kYellowPlate = 12, kPlateFile = 13, kProcSet = 14, kDataKind = 15, kLanguageLevel = 16, kImageData = 17,
    kTitle = 18, kCreationDate = 19, kBoundingBox = 20, kPreferredBox = 21, kEndComments = 22, kFirstHex = 23,
    kInFirstHex = 24, kRequirements = 25, kRgbColours = 26, kLabColours = 27, kSuppliedResources = 28,
    kSecondHex = 29, kInSecondHex = 30,
};

// A keyword: from the line's third character (or its start), the state it sets, what the
// scan must ask for, and the flags it sets by itself.
struct Keyword {
    std::string_view text;
    State state;
    uint16_t needs;
    uint32_t flags;
    bool fromLineStart;
};
// The first entry that matches wins, so the longer "DocumentSuppliedResources: procset" has to
// stand before "DocumentSuppliedResources:", which would otherwise take its lines. needs of 0
// means the comment is read in whatever scan mode.
constexpr Keyword kKeywords[] = {
    {"EndComments", kEndComments, 0, 0, false},
    {"Extensions:", kNone, 0, kEpsExtensionsSeen, false},
    {"Creator:", kCreator, 0, 0, false},
    {"Title:", kTitle, 0, 0, false},
    {"CreationDate:", kCreationDate, 0, 0, false},
    {"BoundingBox:", kBoundingBox, 0, 0, false},
    {"HiResBoundingBox:", kPreferredBox, 0, 0, false},
    {"DocumentData:", kDataKind, 0, 0, false},
    {"LanguageLevel:", kLanguageLevel, 0, 0, false},
    {"Requirements:", kRequirements, 0, 0, false},
    {"DocumentSuppliedResources: procset", kProcSet, 0, 0, false},
    {"BlackPlate:", kBlackPlate, 0, 0, false},
    {"CyanPlate:", kCyanPlate, 0, 0, false},
    {"MagentaPlate:", kMagentaPlate, 0, 0, false},
    {"YellowPlate:", kYellowPlate, 0, 0, false},
    {"PlateFile:", kPlateFile, 0, 0, false},
    {"%ImageData:", kImageData, 0, 0, true},
    {"DocumentFonts:", kNeededFonts, kEpsScanFonts, 0, false},
    {"DocumentNeededFonts:", kNeededFonts, kEpsScanFonts, 0, false},
    {"DocumentNeededResources:", kNeededResources, 0, 0, false},
    {"DocumentSuppliedResources:", kSuppliedResources, 0, 0, false},
    {"DocumentSuppliedFonts:", kSuppliedFonts, kEpsScanFonts, 0, false},
    {"DocumentProcessColors:", kProcessA, kEpsScanColours, 0, false},
    {"DocumentProcessColours:", kProcessB, kEpsScanColours, 0, false},
    {"SeparationColor:", kNone, kEpsScanColours, kEpsSeparationColour, false},
    {"SeparationOrder:", kNone, kEpsScanColours, kEpsSeparationOrder, false},
    {"DocumentCustomColors:", kCustomNames, kEpsScanColours, 0, false},
    {"RGBCustomColor:", kRgbColours, kEpsScanColours, 0, false},
    {"LabCustomColor:", kLabColours, kEpsScanColours, 0, false},
    {"CMYKCustomColor:", kCmykColours, kEpsScanColours, 0, false},
    {"%BeginPhotoshop:", kFirstHex, kEpsScanFirstHex, 0, true},
    {"%EndPhotoshop", kNone, 0, 0, true},
    {"%ALDImagePosition", kNone, kEpsScanPositionFlag, kEpsPositionComment, true},
    {"%BeginICCProfile:", kSecondHex, kEpsScanSecondHex, 0, true},
    {"%EndICCProfile", kNone, 0, 0, true},
};
// Positions in kKeywords of "%EndPhotoshop" and "%EndICCProfile". Adding, removing or moving an
// entry above them means changing these too, or a hex section would wait for the wrong end line.
constexpr size_t kFirstHexEnd = 31, kSecondHexEnd = 34;

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string_view trimEnd(std::string_view v) {
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
    return v;
}

// A decimal number into 16.16: an optional sign, digits, an optional fraction. False for
// anything else or a value past the 16.16 range.
bool readFixed(std::string_view text, Fixed* out) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    int64_t whole = 0;
    bool digits = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, digits = true) {
        whole = whole * 10 + (text[at] - '0');
        // Stops while the number is small, so a long run of digits cannot overflow. 32768 itself
        // passes here because -32768 is in range; the positive one fails the last check.
        if (whole > 32768) return false;
    }
    int64_t fraction = 0, scale = 1;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, digits = true) {
            // Eight digits of the fraction count and later ones are skipped, which keeps the
            // product with 65536 well within 64 bits.
            if (scale < 100000000) fraction = fraction * 10 + (text[at] - '0'), scale *= 10;
        }
    }
    // Needs at least one digit on either side of the point and nothing after the number: ".5" and
    // "5." pass, "." and "5pt" do not.
    if (!digits || at != text.size()) return false;
    // Rounded to the nearest 1/65536: "1.5" gives 65536 + (5 * 65536 + 5) / 10 = 98304, which is
    // 0x18000.
    int64_t value = (whole << 16) + (fraction * 65536 + scale / 2) / scale;
    if (negative) value = -value;
    // Rounding can carry into the whole part: "32767.99999999" becomes 32768.0, one past the
    // largest 16.16 value, and is refused.
    if (value > INT32_MAX || value < INT32_MIN) return false;
    *out = Fixed(value);
    return true;
}

// A colour component: 1.0 or more is full; below, the 16-bit fraction, one less above half.
uint16_t componentOf(Fixed v) {
    if (v >= 0x10000) return 0xFFFF;
    if (v <= 0) return 0;
    const uint32_t f = uint32_t(v) & 0xFFFF;
    // 0.25 is 16384 and stays so; 0.5 is 32768 and becomes 32767. The largest value below 1.0
    // gives 65534, which leaves 65535 to full colour.
    return uint16_t(f > 32767 ? f - 1 : f);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A list of packed C texts.
struct TextList {
    std::vector<std::string> texts;
    bool has(std::string_view t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
    // Empty texts are left out, because in a packed list one would be a lone zero byte between its
    // neighbours.
    void addUnique(std::string_view t) {
        if (!t.empty() && !has(t)) texts.emplace_back(t);
    }
};

class MemorySource : public EpsByteSource {
public:
    // Borrows the bytes: they must outlive the source and the scan that reads it.
    MemorySource(const void* bytes, size_t size) : bytes_(static_cast<const uint8_t*>(bytes)), size_(size) {}
    uint64_t size() const override { return size_; }
    int64_t read(uint64_t offset, void* into, size_t length) override {
        if (offset >= size_) return 0;
        const size_t n = size_t(std::min<uint64_t>(length, size_ - offset));
        std::memcpy(into, bytes_ + offset, n);
        return int64_t(n);
    }

private:
    const uint8_t* bytes_;
    size_t size_;
};

class FileSource : public EpsByteSource {
public:
    explicit FileSource(const std::string& path) : in_(path, std::ios::binary) {
        if (in_) {
            in_.seekg(0, std::ios::end);
            const std::streamoff end = in_.tellg();
            size_ = end > 0 ? uint64_t(end) : 0;
        }
    }
    bool good() const { return bool(in_); }
    uint64_t size() const override { return size_; }
    int64_t read(uint64_t offset, void* into, size_t length) override {
        if (offset >= size_) return 0;
        // A read that ran into the file's end leaves the stream failed, and a seek on a failed
        // stream does nothing, so the state is cleared first.
        in_.clear();
        in_.seekg(std::streamoff(offset));
        in_.read(static_cast<char*>(into), std::streamsize(std::min<uint64_t>(length, size_ - offset)));
        if (in_.bad()) return -1;
        return int64_t(in_.gcount());
    }

private:
    std::ifstream in_;
    uint64_t size_ = 0;
};

// One scan of one source.
class Scanner {
public:
    Scanner(uint16_t readingMode, EpsByteSource& source, uint16_t scanMode)
        : readingMode_(readingMode), source_(source), scanMode_(scanMode) {
        // kEpsScanAll widens to fonts and plates, and to colours too when the reading mode has
        // kEpsReadAlways. The later tests look at the single bits, so this has to happen before
        // the scan starts.
        if (scanMode_ & kEpsScanAll) {
            scanMode_ |= kEpsScanFonts | kEpsScanPlates;
            if (readingMode_ & kEpsReadAlways) scanMode_ |= kEpsScanColours;
        }
    }
    int16_t run(EpsCommentScan* out);

private:
    int16_t locateSection();
    int32_t readEpsLine();
    bool fill();
    int16_t handleLine(int32_t length);
    int16_t handleValues(State state, std::string_view rest);
    int16_t handleValue(State state, std::string_view value);
    int16_t handleHexLine(std::string_view line);
    void parsePlateFileComment(std::string_view rest);
    void parseImageDataComment(std::string_view rest);
    bool findEpsTrailer();
    int16_t finish(int16_t error, EpsCommentScan* out);

    uint16_t readingMode_;
    EpsByteSource& source_;
    uint16_t scanMode_;
    EpsColourInfo info_{};
    // The section and the read position.
    uint64_t start_ = 0, end_ = 0, at_ = 0;
    // The loaded part of the section. Its first byte lies at blockStart_ in the source, so the
    // next character to read is at blockStart_ + blockAt_.
    std::vector<char> block_;
    size_t blockAt_ = 0;
    uint64_t blockStart_ = 0;
    uint64_t lineBytes_ = 0;  // of the line last read
    // Kept apart from fill's answer, as a false from fill means the section's end as well as a
    // failed read; run looks here to tell them apart.
    int16_t readError_ = 0;
    char line_[kLineRoom + 2] = {};
    // The comment the last keyword line opened, which a "%%+" line continues, or the hex section
    // being read.
    State state_ = kNone;
    // deferred_ is set by an "(atend)" value and is what makes run look for the trailer;
    // preferredBox_ stops a plain bounding box from replacing a high-resolution one.
    bool inTrailer_ = false, deferred_ = false, commentsEnded_ = false, preferredBox_ = false;
    bool dosHeader_ = false;
    int creator_ = 0;  // 1..6 as named
    bool processFont_ = false;
    // Process colours met by name or by a plate comment. finish puts them in place of the block's
    // process bits for a picture with plate comments.
    uint32_t processSeen_ = 0;
    // Gathered as they come and matched against one another in finish, because a supplied font or
    // a colour's definition may follow the list that names it, even in the trailer.
    TextList needed_, supplied_, names_, definitions_;
    std::vector<EpsPlateFileRecord> plates_;
    bool firstPlateComment_ = true;
    std::vector<uint8_t> firstHex_, secondHex_;
    size_t firstHexLimit_ = 0;
    bool haveFirstHex_ = false, haveSecondHex_ = false;
};

// Sets start_ and end_ to the PostScript part of the source. The reading mode decides how: the
// whole source for data in memory, a search for the header text in document data, else the section
// of a DOS EPS header when there is one.
int16_t Scanner::locateSection() {
    end_ = source_.size();
    start_ = 0;
    // The block keeps the section's offsets, and plates' offsets, in 32 bits: a larger
    // file cannot be described by it.
    if (end_ > UINT32_MAX) return kTooLarge;
    if (readingMode_ & kEpsReadInMemory) return 0;
    if (readingMode_ & kEpsReadDocumentData) {
        // The first "%!PS-Adobe" of the data, read in 64 KB blocks that overlap by the
        // text's length so that one lying across two blocks is found.
        std::vector<char> buffer(kBlockSize);
        for (uint64_t offset = 0; offset < end_;) {
            const int64_t got = source_.read(offset, buffer.data(), buffer.size());
            if (got < 0) return kReadError;
            if (got == 0) break;
            const std::string_view view(buffer.data(), size_t(got));
            const size_t found = view.find(kPostScriptHeader);
            if (found != std::string_view::npos) {
                start_ = offset + found;
                return 0;
            }
            // Ends the search once the last bytes were looked at. Without this the overlap would
            // have the tail read again and again.
            if (uint64_t(got) < kPostScriptHeader.size() || offset + uint64_t(got) >= end_) break;
            // Steps back nine characters, one less than the header text: after a full block at 0
            // the next starts at 65527, so a text split between the two lies whole in the second.
            offset += uint64_t(got) - (kPostScriptHeader.size() - 1);
        }
        return kNotFound;
    }
    uint8_t header[32] = {};
    const int64_t got = source_.read(0, header, sizeof header);
    if (got < 0) return kReadError;
    uint64_t psStart = 0, psEnd = 0;
    // A header that fails its checks is treated as no header at all, and the scan takes the file
    // from its first byte.
    if (epsDosSection(header, got, end_, &psStart, &psEnd) <= 0) return 0;
    start_ = psStart;
    end_ = psEnd;
    dosHeader_ = true;
    std::memcpy(info_.dosHeader, header, sizeof header);
    return 0;
}

// Loads the block at at_, held to end_ so that a new block brings in nothing past the section.
// False at the section's end or on a failed read.
bool Scanner::fill() {
    if (at_ >= end_) return false;
    block_.resize(kBlockSize);
    const int64_t got = source_.read(at_, block_.data(), size_t(std::min<uint64_t>(kBlockSize, end_ - at_)));
    if (got <= 0) {
        if (got < 0) readError_ = kReadError;
        block_.clear();
        return false;
    }
    block_.resize(size_t(got));
    blockStart_ = at_;
    blockAt_ = 0;
    return true;
}

// The next line into line_: its length, negative for a line that is no comment; -39 at
// the section's end.
int32_t Scanner::readEpsLine() {
    const uint64_t lineStart = blockStart_ + blockAt_;
    size_t kept = 0;
    bool started = false, any = false, bang = false;
    for (;;) {
        if (blockAt_ >= block_.size()) {
            at_ = blockStart_ + block_.size();
            if (!fill()) break;
        }
        const char c = block_[blockAt_++];
        any = true;
        if (c == '\r' || c == '\n') {
            if (c == '\r') {
                // A '\r' may be the last byte of a block. The next block is loaded before the line
                // ends, so that a '\n' at its start is taken as part of the same line end and not
                // as an empty line.
                if (blockAt_ >= block_.size()) {
                    at_ = blockStart_ + block_.size();
                    fill();
                }
                if (blockAt_ < block_.size() && block_[blockAt_] == '\n') ++blockAt_;
            }
            break;
        }
        // Leading blanks are not kept but still count in lineBytes_, so an indented comment
        // matches the keywords.
        if (!started && (c == ' ' || c == '\t')) continue;
        started = true;
        if (bang) continue;
        if (kept < kLineRoom) line_[kept++] = c;
        // Once a line starts with "%!" the rest is read past, which leaves line_ with those two
        // characters and nothing for a keyword to match.
        if (kept == 2 && line_[0] == '%' && line_[1] == '!') bang = true;
    }
    at_ = blockStart_ + blockAt_;
    lineBytes_ = at_ - lineStart;
    line_[kept] = '\r';
    line_[kept + 1] = 0;
    // Not one byte was left. A last line without a line end did set any and is returned as a line
    // of its own.
    if (!any) return kEndOfData;
    if (kept == 0 || line_[0] != '%') return -int32_t(kept) - 1;
    return int32_t(kept);
}

// Takes the digits after the line's leading '%' in pairs and skips characters that are no hex
// digits: "%4A 6f" adds 0x4A and 0x6F. The half-read digit is local, so an odd one at a line's end
// is dropped and does not join the next line.
int16_t Scanner::handleHexLine(std::string_view line) {
    std::vector<uint8_t>& into = state_ == kInFirstHex ? firstHex_ : secondHex_;
    int high = -1;
    for (size_t i = 1; i < line.size(); ++i) {
        const int d = hexDigit(line[i]);
        if (d < 0) continue;
        if (high < 0) {
            high = d;
            continue;
        }
        // The first section holds no more than the count its comment declared.
        if (state_ == kInFirstHex && into.size() >= firstHexLimit_) return 0;
        into.push_back(uint8_t(high << 4 | d));
        high = -1;
    }
    return 0;
}

// Answers 0 to go on and 1 to stop normally; other values are errors. The tests run in a fixed
// order: hex data first, so that its lines are not taken for keywords, then continuation lines,
// the trailer's end, and last the keyword table.
int16_t Scanner::handleLine(int32_t length) {
    const std::string_view line(line_, size_t(length));
    // The bytes the file gives the line, its blanks, the characters past those kept and
    // its line end included.
    if (!commentsEnded_ && !inTrailer_)
        info_.headerBytes = uint32_t(std::min<uint64_t>(uint64_t(info_.headerBytes) + lineBytes_, UINT32_MAX));
    // Data lines of a hex section, up to its end keyword.
    if (state_ == kInFirstHex || state_ == kInSecondHex) {
        const size_t endKeyword = state_ == kInFirstHex ? kFirstHexEnd : kSecondHexEnd;
        if (startsWith(line, kKeywords[endKeyword].text)) {
            state_ = kNone;
            return 0;
        }
        return handleHexLine(line);
    }
    // A continuation line goes on with the list in progress.
    if (line.size() >= 3 && line[2] == '+' && state_ != kNone && state_ != kInFirstHex) {
        return handleValues(state_, line.substr(3));
    }
    if (inTrailer_ && startsWith(line, "%%EOF")) return 1;  // the end of the trailer
    for (const Keyword& k : kKeywords) {
        const std::string_view from = k.fromLineStart ? line : (line.size() >= 2 ? line.substr(2) : std::string_view{});
        if (!startsWith(from, k.text)) continue;
        // Clearing the state also drops the continuation lines of an unwanted comment, which would
        // otherwise be added to the list opened before it.
        if (k.needs && !(scanMode_ & k.needs)) {
            state_ = kNone;
            return 0;
        }
        // In a scan for everything, the image data of a picture already known to have plates is
        // ignored, so this depends on the plate comments standing earlier.
        if (k.state == kImageData && (scanMode_ & kEpsScanAll) &&
            (info_.flags & (kEpsSinglePlates | kEpsPlateFileComment))) {
            state_ = kNone;
            return 0;
        }
        info_.flags |= k.flags;
        // Has to be set before the values are handled: the openers of hex sections replace it
        // there with their in-section state.
        state_ = k.state;
        if (k.state == kEndComments) {
            // The count is of the lines before this one.
            if (!commentsEnded_ && !inTrailer_) info_.headerBytes -= uint32_t(std::min<uint64_t>(lineBytes_, info_.headerBytes));
            commentsEnded_ = true;
            state_ = kNone;
            // With single plates named and nothing deferred the header has told enough, and the
            // scan stops here unless the first hex section, which may still follow, is wanted.
            if (!(scanMode_ & kEpsScanFirstHex) && (info_.flags & kEpsSinglePlates) && !deferred_) return 1;
            return 0;
        }
        if (k.state == kNone) return 0;
        return handleValues(k.state, from.substr(k.text.size()));
    }
    state_ = kNone;
    return 0;
}

// The values of a comment: the whole rest, or a list of names or colour entries.
int16_t Scanner::handleValues(State state, std::string_view rest) {
    size_t at = 0;
    auto skip = [&] {
        while (at < rest.size() && (rest[at] == ' ' || rest[at] == ',' || rest[at] == '\t')) ++at;
    };
    rest = trimEnd(rest);
    skip();
    // The number of separators an entry may hold outside parentheses: 0 for a name, 3 or 4 for the
    // numbers before a colour's name, and -1 for a comment whose rest is one value.
    int blanks = -1;  // the whole rest
    switch (state) {
        case kNeededFonts: case kSuppliedFonts: case kNeededResources: case kSuppliedResources:
        case kProcessA: case kProcessB: case kCustomNames:
            blanks = 0;
            break;
        case kRgbColours: case kLabColours:
            blanks = 3;
            break;
        case kCmykColours:
            blanks = 4;
            break;
        default:
            break;
    }
    if (blanks < 0) return handleValue(state, rest.substr(std::min(at, rest.size())));
    if (state == kNeededResources || state == kSuppliedResources) {
        // The resource form: "font A B" names fonts; other resource kinds are not fonts.
        std::string_view tail = rest.substr(std::min(at, rest.size()));
        // "font Times Helvetica" goes on to give two names, while "procset ..." gives none. A lone
        // "(atend)" passes too, so that handleValue can note the deferral.
        if (!startsWith(tail, kFontPrefix)) {
            if (tail != kDeferral) return 0;
        } else {
            at += kFontPrefix.size();
        }
    }
    while (skip(), at < rest.size()) {
        const size_t first = at;
        int seen = 0, depth = 0;
        for (; at < rest.size(); ++at) {
            const char c = rest[at];
            if (depth > 0) {
                // An escaped character is stepped over, so "\)" does not close the name. A
                // backslash at the very end leaves at one past the text, which the std::min below
                // brings back.
                if (c == '\\') ++at;
                else if (c == '(') ++depth;
                else if (c == ')') --depth;
                continue;
            }
            if (c == '(') {
                ++depth;
                continue;
            }
            if (c == ' ' || c == ',' || c == '\t') {
                // In "0 1 0 0 (Red) 0 0 0 1 (Ink)" with blanks 4, the four separators up to
                // "(Red)" are counted and the fifth ends the entry, so two colours come out.
                // Blanks inside the parentheses do not count.
                if (seen >= blanks) break;
                ++seen;
            }
        }
        if (int16_t e = handleValue(state, rest.substr(first, std::min(at, rest.size()) - first))) return e;
    }
    return 0;
}

int16_t Scanner::handleValue(State state, std::string_view value) {
    value = trimEnd(value);
    switch (state) {
        case kNeededFonts: case kSuppliedFonts: case kNeededResources: case kSuppliedResources:
        case kCustomNames: case kCmykColours: case kProcSet: case kBoundingBox: case kPreferredBox:
        case kRgbColours: case kLabColours:
            // A deferral in the header sends the scan to the trailer later. In the trailer there
            // is nowhere further to look, so the same text there is an error.
            if (value == kDeferral) {
                if (inTrailer_) return kBadNumber;
                deferred_ = true;
                return 0;
            }
            break;
        default:
            break;
    }
    switch (state) {
        case kCreator: {
            static constexpr std::string_view kCreators[] = {"FreeHand", "Photoshop", "Adobe Photoshop",
                                                             "Microsoft Office Excel", "Adobe Illus", "CorelDR"};
            for (int i = 0; i < 6; ++i) {
                // The first prefix that fits decides. creator_ is its place counted from 1, and
                // finish tests it by number (2 and 3 for the two Photoshop forms), so the table's
                // order matters.
                if (!startsWith(value, kCreators[i])) continue;
                creator_ = i + 1;
                if (i == 1 || i == 2 || i == 5) info_.flags |= kEpsPlateCreator;
                if (i == 4) {
                    info_.flags |= kEpsCreatorIllustrator;
                    for (std::string_view prefix : {"Illustrator(R) ", "Illustrator "}) {
                        const size_t p = value.find(prefix);
                        if (p == std::string_view::npos) continue;
                        size_t q = p + prefix.size();
                        while (q < value.size() && value[q] == ' ') ++q;
                        int version = 0, n = 0;
                        // At most four digits are read, which keeps the number small. "Adobe
                        // Illustrator(R) 8.0" gives 8, enough for kEpsCreatorIllustrator7; a text
                        // with no digit there sets nothing more.
                        for (; q < value.size() && n < 4 && value[q] >= '0' && value[q] <= '9'; ++q, ++n)
                            version = version * 10 + (value[q] - '0');
                        if (n > 0 && version >= 7) info_.flags |= kEpsCreatorIllustrator7;
                        break;
                    }
                }
                break;
            }
            return 0;
        }
        case kNeededFonts: case kNeededResources:
            needed_.addUnique(value);
            return 0;
        case kSuppliedFonts: case kSuppliedResources:
            supplied_.addUnique(value);
            return 0;
        case kProcessA: case kProcessB: case kCustomNames: {
            // Custom names are PostScript strings and are unescaped before they are compared or
            // stored; process colours are taken as plain words.
            const std::string name = state == kCustomNames ? unescapePsString(value, true) : std::string(value);
            for (int i = 0; i < 4; ++i)
                if (name == kProcessNames[i]) processSeen_ |= kProcessFlags[i];
            if (state == kCustomNames) names_.addUnique(name);
            // A listed name of whatever colour sets the whole process mask. The exact process
            // colours go to processSeen_, which counts when the picture also has plate comments.
            info_.flags |= kEpsProcessMask;
            return 0;
        }
        case kCmykColours: case kRgbColours: case kLabColours: {
            const size_t close = value.rfind(')');
            const size_t open = value.find('(');
            if (open == std::string_view::npos || close == std::string_view::npos || close < open) return 0;
            std::string entry(value.substr(0, open));
            // Unescaping and escaping again brings differently written forms of a name to one
            // spelling, so that addUnique sees them as the same definition.
            entry += escapePsString(unescapePsString(value.substr(open, close + 1 - open), true), true);
            // Marks the text as Lab: readLabCustomColour takes a text for Lab by this ending, and
            // without it three numbers and a name would read as RGB.
            if (state == kLabColours) entry += '#';
            definitions_.addUnique(entry);
            return 0;
        }
        case kBlackPlate: case kCyanPlate: case kMagentaPlate: case kYellowPlate: {
            static constexpr uint32_t kPlateFlags[] = {kEpsBlack, kEpsCyan, kEpsMagenta, kEpsYellow};
            static constexpr std::string_view kPlateNames[] = {"Black", "Cyan", "Magenta", "Yellow"};
            const int i = state - kBlackPlate;
            info_.flags |= kEpsSinglePlates | kPlateFlags[i];
            processSeen_ |= kPlateFlags[i];
            if (scanMode_ & kEpsScanPlates) {
                EpsPlateFileRecord r{};
                // The value is a view into line_ with no zero of its own, so its length is passed
                // as the precision. start and end stay 0, which marks a plate kept in a file of
                // its own.
                std::snprintf(r.fileName, sizeof r.fileName, "%.*s", int(std::min<size_t>(value.size(), 255)), value.data());
                std::snprintf(r.colourName, sizeof r.colourName, "%s", kPlateNames[i].data());
                plates_.push_back(r);
            }
            return 0;
        }
        case kPlateFile:
            info_.flags |= kEpsPlateFileComment;
            if (scanMode_ & kEpsScanPlates) parsePlateFileComment(value);
            return 0;
        case kProcSet: {
            String own;
            procSetNameString(&own, true, true);
            if (value == own.view()) info_.flags |= kEpsOwnProcSet;
            if (const std::vector<std::string> sets = psCountedList(kProcSetList); !sets.empty() && value == sets[0])
                info_.flags |= kEpsListedProcSet;
            return 0;
        }
        case kDataKind:
            if (value == "Binary") info_.dataKind = 8;
            else if (value == "Clean8Bit") info_.dataKind = 4;
            else if (value == "Clean7Bit") info_.dataKind = 2;
            return 0;
        case kLanguageLevel: {
            Fixed level = 0;
            // Level 1 is already the default, so values up to 1.0 change nothing; "2" is 0x20000
            // and gives 2.
            if (readFixed(value, &level) && level > 0x10000) info_.languageLevel = int16_t(level >> 16);
            return 0;
        }
        case kImageData:
            parseImageDataComment(value);
            return 0;
        case kTitle:
            // A title found in the header stands; the trailer's is taken when the header gave
            // none.
            if (!(info_.title[0] && inTrailer_))
                std::snprintf(info_.title, sizeof info_.title, "%.*s", int(std::min<size_t>(value.size(), 255)), value.data());
            return 0;
        case kCreationDate:
            std::snprintf(info_.creationDate, sizeof info_.creationDate, "%.*s", int(std::min<size_t>(value.size(), 255)),
                          value.data());
            return 0;
        case kBoundingBox: case kPreferredBox: {
            // The high-resolution box wins in either order: a plain one after it is skipped, and
            // one before it is overwritten.
            if (state == kBoundingBox && preferredBox_) return 0;
            Fixed n[4];
            size_t at = 0;
            for (Fixed& v : n) {
                while (at < value.size() && value[at] == ' ') ++at;
                size_t stop = at;
                while (stop < value.size() && value[stop] != ' ') ++stop;
                // The block is written after the last of the four numbers was read, so a bad box
                // leaves the earlier one whole and ends the scan with kBadNumber.
                if (!readFixed(value.substr(at, stop - at), &v)) return kBadNumber;
                at = stop;
            }
            // The comment gives x before y and the block holds y before x: "0 10 612 792" is
            // stored as 10, 0, 792, 612, in 16.16.
            info_.boundingBox[1] = n[0];
            info_.boundingBox[0] = n[1];
            info_.boundingBox[3] = n[2];
            info_.boundingBox[2] = n[3];
            if (state == kPreferredBox) preferredBox_ = true;
            return 0;
        }
        case kRequirements:
            if (startsWith(value, kSeparationText)) info_.flags |= kEpsSeparationRequirement;
            return 0;
        case kFirstHex: {
            // The declared count sizes the section, held to half the bytes left (two hex
            // digits a byte): a count the file cannot back allocates nothing it lacks.
            size_t count = 0;
            for (char c : value) {
                if (c < '0' || c > '9') break;
                // Held at SIZE_MAX / 20 so that the next multiplication by ten cannot overflow,
                // however many digits follow.
                count = std::min<size_t>(count * 10 + size_t(c - '0'), SIZE_MAX / 20);
            }
            const uint64_t left = end_ > at_ ? (end_ - at_) / 2 : 0;
            firstHexLimit_ = size_t(std::min<uint64_t>(count, left));
            firstHex_.clear();
            try {
                firstHex_.reserve(firstHexLimit_);
            } catch (const std::bad_alloc&) {
                return kNoMemory;
            }
            haveFirstHex_ = true;
            // From the next line on, handleLine treats lines as hex data until the end keyword.
            state_ = kInFirstHex;
            return 0;
        }
        case kSecondHex:
            secondHex_.clear();
            haveSecondHex_ = true;
            state_ = kInSecondHex;
            return 0;
        default:
            return 0;
    }
}

// Reads a colour, a kind and then either "#offset length" for a plate inside this file or a third
// word and a file name. Example: "(Cyan) EPS #3000 2000" is a plate at bytes 3000 to 5000.
void Scanner::parsePlateFileComment(std::string_view rest) {
    size_t at = 0;
    // Gives the next word, or a parenthesised string with its parentheses, blanks and nested
    // pairs; empty at the end of the text.
    auto token = [&]() -> std::string_view {
        while (at < rest.size() && rest[at] == ' ') ++at;
        const size_t first = at;
        if (at < rest.size() && rest[at] == '(') {
            int depth = 0;
            for (; at < rest.size(); ++at) {
                if (rest[at] == '\\') ++at;
                else if (rest[at] == '(') ++depth;
                else if (rest[at] == ')' && --depth == 0) {
                    ++at;
                    break;
                }
            }
        } else {
            while (at < rest.size() && rest[at] != ' ') ++at;
        }
        // A backslash at the end steps past it: the next token starts at the end.
        at = std::min(at, rest.size());
        return rest.substr(first, at - first);
    };
    const std::string_view colour = token();
    if (colour.empty()) return;
    EpsPlateFileRecord r{};
    const std::string name = unescapePsString(colour, true);
    std::snprintf(r.colourName, sizeof r.colourName, "%.*s", int(std::min<size_t>(name.size(), 255)), name.data());
    // Added before the rest is checked, so a plate with a bad kind, offset or length still appears
    // by its colour with start and end 0. plate refers into the vector, so nothing may be added to
    // plates_ while it is in use.
    plates_.push_back(r);
    EpsPlateFileRecord& plate = plates_.back();
    if (token() != kPlateKind) {
        info_.flags |= kEpsOtherPlateKind;
        return;
    }
    const std::string_view third = token();
    // The first comment of kind "EPS" decides for the whole picture whether plates are sections of
    // this file; a later one without "#" is then left without bounds.
    const bool first = firstPlateComment_;
    firstPlateComment_ = false;
    if (first && startsWith(third, "#")) info_.flags |= kEpsPlatesInFile;
    if (info_.flags & kEpsPlatesInFile) {
        auto number = [](std::string_view digits, uint64_t* out) {
            uint64_t v = 0;
            if (digits.empty()) return false;
            for (char c : digits) {
                if (c < '0' || c > '9') return false;
                v = v * 10 + uint64_t(c - '0');
                if (v > UINT32_MAX) return false;
            }
            *out = v;
            return true;
        };
        uint64_t offset = 0, length = 0;
        if (!startsWith(third, "#") || !number(third.substr(1), &offset)) return;
        // Offsets behind a DOS header may count from the file's start or from the PostScript
        // section. If the bytes at the offset are not "%!", the section's start is added: offset
        // 1000 with a section at 32 becomes 1032. Illustrator's offsets are used as they stand.
        if (dosHeader_ && !(info_.flags & kEpsCreatorIllustrator)) {
            uint8_t two[2] = {};
            if (source_.read(offset, two, 2) != 2 || two[0] != '%' || two[1] != '!') offset += start_;
        }
        if (!number(token(), &length)) return;
        // The plate must lie inside the file (a 64-bit sum).
        if (offset > source_.size() || offset + length > source_.size()) return;
        plate.start = uint32_t(offset);
        plate.end = uint32_t(offset + length);
        // Cuts the section at the plate, so postScriptEnd covers what comes before the plates. In
        // a section from 0 to 9000, a plate at 3000 sets the end to 3000 and one at 5000, now
        // outside, leaves it there.
        if (offset >= start_ && offset < end_) end_ = offset;
    } else {
        std::string_view file = token();
        if (!file.empty())
            std::snprintf(plate.fileName, sizeof plate.fileName, "%.*s", int(std::min<size_t>(file.size(), 255)), file.data());
    }
}

void Scanner::parseImageDataComment(std::string_view rest) {
    // Seven numbers and a quoted text are expected, as in: 640 480 8 4 1 640 2 "beginimage". A
    // number that cannot be read ends the parse with nothing stored.
    Fixed n[7] = {};
    size_t at = 0;
    for (Fixed& v : n) {
        while (at < rest.size() && rest[at] == ' ') ++at;
        size_t stop = at;
        while (stop < rest.size() && rest[stop] != ' ' && rest[stop] != '\r' && rest[stop] != '"') ++stop;
        if (!readFixed(rest.substr(at, stop - at), &v)) return;
        at = stop;
    }
    const int32_t columns = n[0] >> 16, rows = n[1] >> 16;
    // Image data is accepted when its third and fourth numbers are 8 and 4, its fifth is at most 1
    // and its seventh at most 2; other forms leave the block as it was.
    if (n[2] != 8 * 0x10000 || n[3] != 4 * 0x10000 || n[4] > 0x10000 || n[6] > 2 * 0x10000) return;
    // The sixth number is either 1 or the column count, so 640 columns allow 1 or 640.
    if (n[5] != 0x10000 && n[5] != n[0]) return;
    if (columns < 0 || columns > INT16_MAX || rows < 0 || rows > INT16_MAX) return;
    info_.imageColumns = int16_t(columns);
    info_.imageRows = int16_t(rows);
    info_.imageBlockSize = int16_t(n[5] >> 16);
    // Bit 0 tells that the fifth number is 1, bit 1 that the seventh is 1: "... 1 640 1" gives 3
    // and "... 1 640 2" gives 1.
    info_.imageBits = int16_t((n[4] >= 0x10000 ? 1 : 0) | (n[6] == 0x10000 ? 2 : 0));
    const size_t open = rest.find('"', at);
    if (open == std::string_view::npos) return;
    const size_t close = rest.find('"', open + 1);
    // An empty text or one over 19 characters is not stored; the dimensions above have been by
    // then.
    if (close == std::string_view::npos || close == open + 1 || close - open - 1 > 19) return;
    // A later comment's text replaces an earlier one whole, a shorter one too.
    std::memset(info_.imageText, 0, sizeof info_.imageText);
    std::memcpy(info_.imageText, rest.data() + open + 1, close - open - 1);
}

// The trailer: searched backwards from the section's end, 64 KB at a time (blocks that
// overlap by the keyword's length).
bool Scanner::findEpsTrailer() {
    std::vector<char> buffer(kBlockSize);
    uint64_t blockEnd = end_;
    while (blockEnd > start_) {
        const uint64_t from = blockEnd - std::min<uint64_t>(kBlockSize, blockEnd - start_);
        const int64_t got = source_.read(from, buffer.data(), size_t(blockEnd - from));
        if (got < 0) readError_ = kReadError;
        // A failed read and an empty one both give up the search; the failed one is left in
        // readError_, which run returns in the end.
        if (got <= 0) return false;
        const std::string_view view(buffer.data(), size_t(got));
        // Goes from the last match backwards, since the keyword may also occur earlier, as in an
        // embedded picture.
        for (size_t p = view.rfind(kTrailerKeyword); p != std::string_view::npos;
             p = p ? view.rfind(kTrailerKeyword, p - 1) : std::string_view::npos) {
            if (from + p == start_ || view[p - (p ? 1 : 0)] == '\n' || view[p - (p ? 1 : 0)] == '\r' || p == 0) {
                // Moves the reader to the trailer. The loaded block is dropped and blockStart_ and
                // blockAt_ are set to match, so the next readEpsLine loads from here.
                at_ = from + p;
                block_.clear();
                blockAt_ = 0;
                blockStart_ = at_;
                return true;
            }
        }
        if (from == start_) break;
        blockEnd = from + kTrailerKeyword.size();
    }
    return false;
}

// Reads lines until the header's end, the trailer's end, the section's end or an error, then
// leaves the result to finish. A Scanner serves one run, as its lists and flags are not reset
// here.
int16_t Scanner::run(EpsCommentScan* out) {
    // These defaults stand when the comments that would set them are absent: no font index,
    // language level 1 and data kind 1.
    info_.neededFontIndex = -1;
    info_.languageLevel = 1;
    info_.dataKind = 1;
    // A box marked for its own separations counts as one a separating creator made.
    if (readingMode_ & kEpsReadBoxFlag) info_.flags |= kEpsPlateCreator;
    int16_t error = locateSection();
    if (error) return finish(error, out);
    at_ = start_;
    blockStart_ = at_;
    bool stopped = false;
    for (;;) {
        const int32_t length = readEpsLine();
        if (length == kEndOfData) {
            // The section's end is a normal stop inside the trailer or after EndComments; a header
            // that runs to the end without that comment is an error.
            if (!inTrailer_) {
                if (commentsEnded_) info_.flags |= kEpsCommentsEnded;
                else error = kEndOfData;
            }
            break;
        }
        if (length < 0) {
            // The header ends at the first line that is no comment.
            if (deferred_ && !inTrailer_ && !(info_.flags & (kEpsSinglePlates | kEpsPlateFileComment)) &&
                commentsEnded_ && findEpsTrailer()) {
                // From here on the reader stands at the trailer, deferred values are accepted and
                // "%%EOF" ends the scan. The search is not made again, as it requires that the
                // trailer has not been entered.
                inTrailer_ = true;
                state_ = kNone;
                continue;
            }
            // Between the trailer's comments there may be PostScript lines, so a line that is no
            // comment does not end the scan there.
            if (inTrailer_) continue;
            stopped = true;
            break;
        }
        const int16_t r = handleLine(length);
        // 0 goes on and 1 is a normal stop. Errors can be positive too: kBadNumber is 69, so a
        // test for negative values alone would miss it.
        if (r < 0 || r > 1) {
            error = r;
            break;
        }
        if (r == 1) {
            stopped = true;
            break;
        }
    }
    (void)stopped;
    // A read that failed ends the scan with its error, not as the section's end.
    if (readError_) error = readError_;
    // A plate comment may have moved end_ behind the line just read. With the end at 3000 and the
    // reader at 3200 while the comments are still open, the header reaches into the plates and the
    // scan fails.
    if (!error && !commentsEnded_ && !inTrailer_ && at_ > end_) error = kEndOfData;
    return finish(error, out);
}

// Joins the texts, each with its zero: "Cyan" and "Red" take 5 + 4 = 9 bytes. The Handle comes
// cleared, so the zeros are already there. No texts give a null Handle, which counts as a list
// that is not present.
Handle packedTexts(const TextList& list) {
    size_t size = 0;
    for (const std::string& t : list.texts) size += t.size() + 1;
    if (size == 0 || size > size_t(INT32_MAX)) return Handle();
    Handle h = HandleNewClear(int32_t(size));
    if (!h) return h;
    size_t at = 0;
    for (const std::string& t : list.texts) {
        std::memcpy(*h + at, t.data(), t.size());
        at += t.size() + 1;
    }
    return h;
}

Handle bytesHandle(const void* bytes, size_t size) {
    if (size == 0 || size > size_t(INT32_MAX)) return Handle();
    Handle h = HandleNewClear(int32_t(size));
    if (h) std::memcpy(*h, bytes, size);
    return h;
}

// Turns the gathered values into the caller's block and lists. out is emptied first, so an error
// leaves nothing of this scan or an earlier one in it.
int16_t Scanner::finish(int16_t error, EpsCommentScan* out) {
    freeEpsColourInfo(out);
    if (error) return error;
    EpsColourInfo& info = out->info;
    info = info_;
    // With plate comments the process bits become exactly the colours seen: cyan and black plates
    // leave those two, even if a colour list had set the whole mask.
    if (info.flags & (kEpsSinglePlates | kEpsPlateFileComment)) info.flags = (info.flags & ~kEpsProcessMask) | processSeen_;
    // The image text is kept for creators 2 and 3 alone, the two Photoshop forms; the same two,
    // with single plates, get kEpsPlateCreatorPlates.
    if (creator_ != 2 && creator_ != 3) std::memset(info.imageText, 0, sizeof info.imageText);
    else if (info.flags & kEpsSinglePlates) info.flags |= kEpsPlateCreatorPlates;
    if (processFont_ && creator_ == 4) info.flags |= kEpsProcessMask;
    info.postScriptStart = uint32_t(start_);
    info.postScriptEnd = uint32_t(end_);
    if (scanMode_ & kEpsScanFonts) {
        // Fonts the file supplies itself are taken out of the needed ones: needed A and B with B
        // supplied leaves A.
        TextList needed;
        for (const std::string& n : needed_.texts)
            if (!supplied_.has(n)) needed.addUnique(n);
        out->lists[kEpsNeededFonts] = packedTexts(needed);
        out->lists[kEpsSuppliedFonts] = packedTexts(supplied_);
    }
    if (scanMode_ & kEpsScanColours) {
        // Without a names list both colour lists stay empty, and definitions found are not given
        // out.
        if (!names_.texts.empty()) {
            // A definition counts only for a colour the names list gives.
            TextList kept;
            for (const std::string& d : definitions_.texts) {
                std::string name;
                uint16_t v[4];
                bool lab = false;
                // The order matters: the RGB reader would accept "0 1 0 0 (Red)" too, with the
                // fourth number as part of the name, so CMYK is tried first. The values are not
                // used here, just the name.
                if (readCmykCustomColour(d.c_str(), v, &name, true) ||
                    (readLabCustomColour(d.c_str(), v, &name, true, &lab) == 0 && lab) ||
                    readRgbCustomColour(d.c_str(), v, &name, true)) {
                    if (names_.has(name)) kept.addUnique(d);
                }
            }
            out->lists[kEpsCustomNames] = packedTexts(names_);
            out->lists[kEpsCustomColours] = packedTexts(kept);
        }
    }
    if (!plates_.empty()) out->lists[kEpsPlateFiles] = bytesHandle(plates_.data(), plates_.size() * sizeof plates_[0]);
    if (haveFirstHex_) out->lists[kEpsFirstHex] = bytesHandle(firstHex_.data(), firstHex_.size());
    if (haveSecondHex_) out->lists[kEpsSecondHex] = bytesHandle(secondHex_.data(), secondHex_.size());
    // Here the words are plain 1 or 0; the entry for add-on modules later writes references into
    // them.
    for (int i = 0; i < kEpsInfoListCount; ++i) info.listPresent[i] = out->lists[i] ? 1 : 0;
    const bool anyColours = out->lists[kEpsCustomNames] || out->lists[kEpsCustomColours] ||
                            out->lists[kEpsSpareList1] || out->lists[kEpsSpareList2];
    // A picture that shows no colour at all is taken to print in black, except where plates were
    // asked for and the picture has plate comments.
    if (!anyColours && !(info.flags & kEpsProcessMask) &&
        !((scanMode_ & kEpsScanPlates) && (info.flags & (kEpsSinglePlates | kEpsPlateFileComment))))
        info.flags |= kEpsBlack;
    return 0;
}

// The numbers of a custom-colour text and its name, in the parsers' 240-byte room.
bool parseCustomColour(const char* text, int count, uint16_t* values, std::string* name, bool decode) {
    if (!text) return false;
    const char* at = text;
    // The numbers come first, parted by blanks: "0 0.5 1 0 (Sky)" read as CMYK gives 0, 32767,
    // 65535, 0.
    for (int i = 0; i < count; ++i) {
        while (*at == ' ' || *at == '\t') ++at;
        // A parenthesis ends a number too, so the name may follow the last one without a blank. If
        // a number is missing, the empty text fails in readFixed.
        const char* first = at;
        while (*at && *at != ' ' && *at != '(') ++at;
        if (size_t(at - first) >= kParserBuffer) return false;
        Fixed v = 0;
        if (!readFixed(std::string_view(first, size_t(at - first)), &v)) return false;
        // Written as they are read, so after a false answer the first values may already have been
        // changed.
        if (values) values[i] = componentOf(v);
    }
    while (*at == ' ' || *at == '\t') ++at;
    std::string_view rest(at);
    // The Lab mark is no part of the name. It is removed whichever reader called, so the RGB
    // reader accepts a Lab text as well.
    if (!rest.empty() && rest.back() == '#') rest.remove_suffix(1);
    rest = trimEnd(rest);
    if (rest.empty() || rest.size() >= kParserBuffer) return false;
    // With decode the PostScript string is turned into plain text; without it the name keeps its
    // written form, parentheses and escapes included.
    if (name) *name = decode ? unescapePsString(rest, true) : std::string(rest);
    return true;
}

}  // namespace

// Disposes the lists and resets the block, so the scan can be filled again. The caller must first
// take out and clear a Handle it wants to keep.
void freeEpsColourInfo(EpsCommentScan* scan) {
    if (!scan) return;
    for (Handle& h : scan->lists) HandleDisposeClear(&h);
    scan->info = EpsColourInfo{};
}

std::unique_ptr<EpsByteSource> epsMemorySource(const void* bytes, size_t size) {
    return std::make_unique<MemorySource>(bytes, size);
}

std::unique_ptr<EpsByteSource> epsFileSource(const std::string& path) {
    auto source = std::make_unique<FileSource>(path);
    // A file that cannot be opened gives no source, so callers must test for null before they
    // scan.
    if (!source->good()) return nullptr;
    return source;
}

int16_t scanEpsComments(uint16_t readingMode, EpsByteSource& source, uint16_t scanMode, EpsCommentScan* out) {
    if (!out) return -50;
    try {
        Scanner scanner(readingMode, source, scanMode);
        return scanner.run(out);
    } catch (const std::bad_alloc&) {
        // Memory can run out while finish is filling out; the lists already made are disposed, so
        // the caller gets the error with an empty scan.
        freeEpsColourInfo(out);
        return kNoMemory;
    }
}

bool readCmykCustomColour(const char* text, uint16_t* cmyk, std::string* name, bool decode) {
    return parseCustomColour(text, 4, cmyk, name, decode);
}

bool readRgbCustomColour(const char* text, uint16_t* rgb, std::string* name, bool decode) {
    return parseCustomColour(text, 3, rgb, name, decode);
}

int16_t readLabCustomColour(const char* text, uint16_t* lab, std::string* name, bool decode, bool* found) {
    // The arguments are checked in order and before found is written, so after an error found
    // still holds the caller's value.
    if (!text || !*text) return 4;
    if (!lab) return 5;
    if (!name) return 6;
    if (!found) return 8;
    *found = false;
    const std::string_view view(text);
    // A text without the mark is not an error: the answer is 0 with found false, and a marked text
    // that does not parse gives the same.
    if (view.back() != '#') return 0;
    *found = parseCustomColour(text, 3, lab, name, decode);
    return 0;
}

namespace {
constexpr uint32_t kCacheMarker = 18761;  // 'II'
constexpr uint32_t kCacheVersion = 1;
}  // namespace

// Layout: three 4-byte words (marker, version, scan mode), the block as raw bytes, then the lists
// that are present in index order. The block's layout is thus part of the format kCacheVersion
// stands for. A failure gives a null Handle, meaning no cache to keep.
Handle writeEpsInfoCache(const EpsCommentScan& scan, uint16_t scanMode) {
    try {
        HandleStream stream(int32_t(sizeof(EpsColourInfo)), HandleStream::kDefaultGrowthStep);
        const uint32_t lead[3] = {kCacheMarker, kCacheVersion, scanMode};
        for (uint32_t word : lead) stream.writeValue(&word, 4);
        EpsColourInfo block = scan.info;
        // Set from the lists themselves, as these flags are what tells readEpsInfoCache how many
        // lists follow and where they belong.
        for (int i = 0; i < kEpsInfoListCount; ++i) block.listPresent[i] = scan.lists[i] ? 1 : 0;
        stream.writeBytes(&block, int32_t(sizeof block));
        for (Handle h : scan.lists)
            if (h) stream.write(h);
        return stream.fitHandleToData();
    } catch (...) {
        return Handle();
    }
}

bool readEpsInfoCache(Handle cache, uint16_t wantedMode, EpsCommentScan* out) {
    if (!out || !cache || !HandleIsValid(cache)) return false;
    freeEpsColourInfo(out);
    try {
        HandleStream stream(cache, false);
        uint32_t lead[3] = {};
        for (uint32_t& word : lead) stream.readValue(&word, 4);
        // A cache serves a request whose bits it all covers. One made for 0x2F answers 0x03, but
        // not 0x10, since 0x10 & ~0x2F is not 0. False tells the caller to scan the file.
        if (lead[0] != kCacheMarker || lead[1] != kCacheVersion || (wantedMode & ~lead[2]) != 0) return false;
        EpsColourInfo block{};
        stream.readBytes(&block, int32_t(sizeof block));
        for (int i = 0; i < kEpsInfoListCount; ++i) {
            if (!block.listPresent[i]) continue;
            Handle h;
            stream.read(h);
            // A list stored as present but read back as null becomes an empty Handle, so that the
            // list still counts as present.
            out->lists[i] = h ? h : HandleNewClear(0);
            block.listPresent[i] = 1;
        }
        out->info = block;
        return true;
    } catch (...) {
        // If the stream throws partway, the lists read so far are disposed and out is left empty,
        // ready for a fresh scan.
        freeEpsColourInfo(out);
        return false;
    }
}
