/*
 * Turns numbers, strings, resource text and image rows into PostScript bytes and carries them
 * through a buffered stream to a file sink or a printer's pass-through escape. The psWrite
 * functions end in psWriteBytes, which finds the current stream (the named one, else the top of
 * the stack) and appends to it; the stream holds the bytes until a flush, a close or an append
 * that no longer fits. A shared error word, once set, turns later psWrite calls into no-ops, while
 * a failed sink or printer write throws an ApiError and leaves the stream closed. Image rows are
 * first encoded by the shared data encoding, then take the same path.
 */
#include "output/ps_stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "toolbox/api_error.h"
#include "toolbox/file_replacement.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/print_device.h"
#include "toolbox/resources.h"

namespace {

constexpr char psLineEnd[] = "\n";
constexpr char psHexDigits[] = "0123456789ABCDEF";
// Error codes of the writer's ApiErrors.
constexpr int32_t kCannotCreateFile = 167;
constexpr int32_t kCannotWrite = kPsStreamWriteFailed;

// The streams pushed, the back one current (the named stream aside).
using PsStreamStack = std::vector<std::unique_ptr<PsStream>>;
PsStreamStack& streamStack() {
    static PsStreamStack stack;
    return stack;
}
// Not owned, and it takes precedence over the stack. popPsStream does not clear it, so whoever
// deletes the named stream must first set another one or null.
PsStream* gNamed = nullptr;
std::vector<uint8_t> passThroughBuffer;  // the pass-through packet buffer while streams exist
PsDataEncoding gEncoding;
OutputInterruptCheck gInterruptCheck = nullptr;

// The line is passed in so that the error names the place that failed, not this helper; value
// carries the underlying OSErr.
[[noreturn]] void throwWithValue(int32_t code, int32_t line, OSErr value) {
    ErrorInfo info;
    info.set(code, __FILE__, line, nullptr);
    info.value = value;
    throw ApiError(info);
}

// A file written into a replacement temporary; kept, it takes the target's place.
class FileSink : public PsSink {
public:
    // Runs after a failed begin and after finish as well, so FileReplacementAbandon has to accept
    // a replacement with nothing left pending.
    ~FileSink() override { FileReplacementAbandon(&replacement_); }
    OSErr begin(const std::string& path) { return FileReplacementBegin(path.c_str(), &replacement_); }
    OSErr write(const void* bytes, size_t length) override {
        const auto* at = static_cast<const uint8_t*>(bytes);
        while (length > 0) {
            // The file layer counts in 32 bits: large writes go in pieces.
            int32_t count = int32_t(std::min<size_t>(length, 1u << 30));
            // FileWrite takes count by reference and the loop advances by what it holds
            // afterwards, so a short write continues with the rest.
            if (OSErr err = FileWrite(replacement_.ref, &count, at)) return err;
            at += count;
            length -= size_t(count);
            end_ += uint64_t(count);
        }
        return noErr;
    }
    OSErr patch(uint64_t offset, const void* bytes, size_t length) override {
        // Offsets past 2 GiB are the file's own; a patch wider than one write of the file
        // layer or reaching past any offset it takes is an error, never a cut.
        if (length > size_t(INT32_MAX) || offset > uint64_t(INT64_MAX) - length) return paramErr;
        int32_t count = int32_t(length);
        OSErr err = FileWriteAt64(replacement_.ref, int64_t(offset), &count, bytes);
        // A patch is not continued like a write: fewer bytes than asked for count as an I/O error.
        if (!err && size_t(count) != length) err = ioErr;
        return err;
    }
    OSErr finish(bool keep) override {
        if (!keep) return FileReplacementAbandon(&replacement_);
        return FileReplacementCommit(&replacement_);
    }
    std::string pendingPath() const override { return replacement_.tempPath; }

private:
    FileReplacement replacement_;
    uint64_t end_ = 0;
};

}  // namespace

// A sink that cannot go back in its output inherits this refusal, which PsStream::patch turns into
// a thrown write error.
OSErr PsSink::patch(uint64_t, const void*, size_t) { return paramErr; }

// *out is set on success alone; on an error it keeps what it held.
OSErr makeFileSink(const std::string& path, std::unique_ptr<PsSink>* out) {
    auto sink = std::make_unique<FileSink>();
    if (OSErr err = sink->begin(path)) return err;
    *out = std::move(sink);
    return noErr;
}

PsStream::PsStream() { bytes.reserve(kBufferSize); }
PsStream::~PsStream() {
    // A stream deleted while open did not end well: a file target stays as it was.
    if (sink_) sink_->finish(false);
}

void PsStream::open(const std::string& path) {
    if (isOpen()) return;
    std::unique_ptr<PsSink> sink;
    if (OSErr err = makeFileSink(path, &sink)) throwWithValue(kCannotCreateFile, __LINE__, err);
    openSink(std::move(sink));
}

// Does nothing on a stream already open, in which case the sink passed in is destroyed on return.
// Bytes appended before the open stay in the buffer and go out with the first flush.
void PsStream::openSink(std::unique_ptr<PsSink> sink) {
    if (isOpen() || !sink) return;
    sink_ = std::move(sink);
    written_ = 0;
}

void PsStream::openPrinter(PrintDevice* device) {
    if (isOpen() || !device) return;
    printer_ = device;
}

// Gives up the output: the sink is told to discard, both targets are dropped so that the stream
// counts as closed, then the error is thrown. The targets go first, so a later close or the
// destructor does not finish the sink a second time.
void PsStream::failSink(OSErr err, int32_t line) {
    if (sink_) sink_->finish(false);
    sink_.reset();
    printer_ = nullptr;
    throwWithValue(kCannotWrite, line, err);
}

// Bypasses the buffer, so callers flush first to keep the bytes in order. The sink wins over the
// printer; with neither, the bytes are dropped.
void PsStream::writeDirect(const void* data, size_t length) {
    if (length == 0) return;
    if (sink_) {
        if (OSErr err = sink_->write(data, length)) failSink(err, __LINE__);
        written_ += length;
        return;
    }
    if (!printer_) return;
    // The stack's packet buffer; a stream of a caller's own, outside the stack, uses one of
    // its own for the write.
    std::vector<uint8_t> own;
    std::vector<uint8_t>& buffer = passThroughBuffer.empty() ? own : passThroughBuffer;
    // A packet is a two-byte count followed by its data, so kPassThroughMaxData + 2 must fit in
    // this size, and kPassThroughMaxData itself in 16 bits.
    if (buffer.size() < size_t(kPassThroughBufferSize)) buffer.resize(size_t(kPassThroughBufferSize));
    const auto* at = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const uint16_t packet = uint16_t(std::min<size_t>(length, size_t(kPassThroughMaxData)));
        std::memcpy(buffer.data(), &packet, 2);
        std::memcpy(buffer.data() + 2, at, packet);
        // A refused packet is reported: the printed document would miss it.
        if (printer_->escape(kPassThroughEscape, buffer.data(), int32_t(packet) + 2) <= 0) failSink(ioErr, __LINE__);
        written_ += packet;
        at += packet;
        length -= packet;
    }
}

// Three cases: the bytes fit and are buffered; they don't fit and the stream is open, so the
// buffer is flushed and they go straight to the target; or the stream is closed and the buffer
// grows, since there is nowhere to send them.
void PsStream::append(const void* data, size_t length) {
    if (length == 0) return;
    if (bytes.size() + length <= capacity_) {
        bytes.append(static_cast<const char*>(data), length);
        return;
    }
    if (isOpen()) {
        // Must come before the direct write, or the new bytes would overtake the older ones still
        // in the buffer.
        flush();
        writeDirect(data, length);
        return;
    }
    capacity_ = bytes.size() + std::max(length, kGrowStep);
    bytes.reserve(capacity_);
    bytes.append(static_cast<const char*>(data), length);
}

void PsStream::flush() {
    if (!isOpen() || bytes.empty()) return;
    std::string pending;
    // The buffer is emptied before the write: if writeDirect throws, the same bytes are not sent
    // again by a later flush.
    pending.swap(bytes);
    bytes.reserve(capacity_);
    writeDirect(pending.data(), pending.size());
}

// With keep, the buffer goes out and the sink makes its output final; without it, buffered bytes
// are dropped and the sink discards what it has. An error while discarding is not reported.
void PsStream::close(bool keep) {
    if (!isOpen()) return;
    if (keep) flush();
    bytes.clear();
    printer_ = nullptr;
    if (!sink_) return;
    // Moved to a local first, so the stream is already closed if finish fails and the throw leaves
    // this method.
    std::unique_ptr<PsSink> sink = std::move(sink_);
    if (OSErr err = sink->finish(keep); err && keep) throwWithValue(kCannotWrite, __LINE__, err);
}

// Flushes and hands over the sink without finishing it: the new owner decides whether the output
// is kept. For a printer stream the answer is null, though the flush still took place and the
// stream is closed.
std::unique_ptr<PsSink> PsStream::detachSink() {
    if (!isOpen()) return nullptr;
    flush();
    bytes.clear();
    printer_ = nullptr;
    return std::move(sink_);
}

void PsStream::patch(uint64_t offset, const void* data, size_t length) {
    if (!sink_) return;
    // Buffered bytes must reach the sink first, since offset may point into them and written_ does
    // not count them yet.
    flush();
    // An offset beyond the end is pulled back to it, so a patch leaves no gap. With 100 bytes
    // written, a 4-byte patch at 98 overwrites two and extends written_ to 102.
    offset = std::min(offset, written_);
    if (OSErr err = sink_->patch(offset, data, length)) failSink(err, __LINE__);
    written_ = std::max(written_, offset + length);
}

void PsStream::appendStringLiteral(const void* data, size_t length) {
    const std::string literal = escapePsString({static_cast<const char*>(data), length}, true);
    append(literal.data(), literal.size());
}

// The stack owns the stream. The pointer survives later pushes, because the vector holds pointers
// and not streams, and ends with the matching pop.
PsStream* pushPsStream() {
    if (passThroughBuffer.empty()) passThroughBuffer.resize(size_t(kPassThroughBufferSize));
    streamStack().push_back(std::make_unique<PsStream>());
    return streamStack().back().get();
}

// Destroys the top stream; if it is still open, its destructor discards the output, so close it
// first to keep it. An empty stack answers 0.
int32_t popPsStream() {
    auto& stack = streamStack();
    if (!stack.empty()) stack.pop_back();
    // Swapping with an empty vector releases the memory, which clear would keep, and makes
    // passThroughBufferExists answer false.
    if (stack.empty()) std::vector<uint8_t>().swap(passThroughBuffer);
    return int32_t(stack.size());
}

int32_t psStreamCount() { return int32_t(streamStack().size()); }
bool passThroughBufferExists() { return !passThroughBuffer.empty(); }

PsStream* currentPsStream() {
    if (gNamed) return gNamed;
    return streamStack().empty() ? nullptr : streamStack().back().get();
}
void setCurrentPsStream(PsStream* stream) { gNamed = stream; }
PsStream* namedPsStream() { return gNamed; }

void flushCurrentPsStream() {
    if (PsStream* stream = currentPsStream()) stream->flush();
}

// Zero means no error. It stays set until a caller resets it through the reference, and until then
// the psWrite functions send nothing.
int16_t& outputErrorWord() {
    static int16_t word = 0;
    return word;
}

// Collecting appends here, so the text grows from one document to the next unless a caller empties
// it through the reference.
std::string& documentColourComments() {
    static std::string text;
    return text;
}

namespace {
// What the colour comments writer collects is kept for the modules that ask for it.
void collectOutputBytes(const void* bytes, int32_t length) {
    documentColourComments().append(static_cast<const char*>(bytes), size_t(length));
}
}  // namespace

// The common end of the writers. A negative length asks for a PostScript string literal: -5 writes
// five bytes escaped and in parentheses. Such literals are not collected. Without a current stream
// the bytes go nowhere, yet collecting still happens and the answer is still 0.
int16_t psWriteBytes(const void* bytes, int32_t length, bool collect) {
    if (!bytes) return paramErr;
    int16_t& word = outputErrorWord();
    if (word != 0 || length == 0) return word;
    if (collect && length > 0) collectOutputBytes(bytes, length);
    if (PsStream* stream = currentPsStream()) {
        // Widened before negating, because -INT32_MIN does not fit in 32 bits.
        if (length < 0) stream->appendStringLiteral(bytes, size_t(-int64_t(length)));
        else stream->append(bytes, size_t(length));
    }
    return word;
}

void psWriteRawBytes(const void* bytes, int32_t length) {
    if (bytes && length != 0) psWriteBytes(bytes, length);
}

void psWriteCString(std::string_view text) { psWriteCStringEx(text, false); }

void psWriteLine(std::string_view text) { psWriteLineEx(text, false); }

void psWriteCStringEx(std::string_view text, bool collect) {
    if (!text.empty()) psWriteBytes(text.data(), int32_t(text.size()), collect);
}

void psWriteLineEx(std::string_view text, bool collect) {
    std::string line(text);
    line += psLineEnd;
    psWriteCStringEx(line, collect);
}

// A line end wins when both flags are set; the other functions that take spacing flags follow the
// same rule.
void psWriteSpacingBefore(uint32_t flags) {
    if (flags & kPsLineEndBefore) psWriteCString(psLineEnd);
    else if (flags & kPsSpaceBefore) psWriteCString(" ");
}

void psWriteSpacingAfter(uint32_t flags) {
    if (flags & kPsLineEndAfter) psWriteCString(psLineEnd);
    else if (flags & kPsSpaceAfter) psWriteCString(" ");
}

void psWriteText(std::string_view text, uint32_t flags) {
    std::string piece;
    if (flags & kPsLineEndBefore) piece += psLineEnd;
    else if (flags & kPsSpaceBefore) piece += ' ';
    piece += text;
    if (flags & kPsLineEndAfter) piece += psLineEnd;
    else if (flags & kPsSpaceAfter) piece += ' ';
    psWriteCString(piece);
}

// The string table: the lists of the program's resource file, read never past a
// resource's end whatever its count says.
namespace {

// The strings of each list from kPsFirstList to kPsLastList, in resource order. built stays false
// while all lists are empty, so a lookup tries again.
struct PsStringTable {
    bool built = false;
    std::vector<std::string> lists[kPsLastList - kPsFirstList + 1];
};
PsStringTable& psStringTable() {
    static PsStringTable table;
    return table;
}

// Makes the program's resource file current for one lookup and puts the caller's file back. When
// appResourceFile is -1, the lookup uses whatever file is current.
Handle programResource(FourCharCode type, int16_t id) {
    const int16_t saved = ResourceCurrentFile();
    if (appResourceFile != -1) ResourceUseFile(appResourceFile);
    Handle h = ResourceGet1(type, id);
    if (appResourceFile != -1) ResourceUseFile(saved);
    return h;
}

// The strings of a counted list: a 16-bit count (the file's byte order: little-endian),
// then zero-terminated strings; a string cut by the resource's end is not taken.
std::vector<std::string> countedStrings(Handle h) {
    std::vector<std::string> out;
    if (!h || !*h) return out;
    const int32_t size = HandleSize(h);
    if (size < 2) return out;
    const auto* data = reinterpret_cast<const uint8_t*>(*h);
    // The count is signed, so 0xFFFF reads as -1 and gives an empty list. The bytes 02 00 'a' 00
    // 'b' 00 give "a" and "b"; without the last zero, "a" alone.
    const int32_t count = int16_t(data[0] | (data[1] << 8));
    int32_t at = 2;
    for (int32_t i = 0; i < count && at < size; ++i) {
        const void* end = std::memchr(data + at, 0, size_t(size - at));
        if (!end) break;
        const int32_t length = int32_t(static_cast<const uint8_t*>(end) - (data + at));
        // Empty strings are kept, because callers find strings by position.
        out.emplace_back(reinterpret_cast<const char*>(data + at), size_t(length));
        at += length + 1;
    }
    return out;
}

}  // namespace

// Replaces the stored strings, so views handed out earlier by psListString are no longer valid
// after it.
void buildPsStringTable() {
    PsStringTable& table = psStringTable();
    table.built = false;
    for (int16_t list = kPsFirstList; list <= kPsLastList; ++list) {
        table.lists[list - kPsFirstList] = countedStrings(programResource(fourCC("STRJ"), list));
        // Read before the resource file opened, the table is read again on its next use.
        if (!table.lists[list - kPsFirstList].empty()) table.built = true;
    }
}

// Indexes count from 1. An unknown list or index gives an empty view, which callers can't tell
// from an empty string in the list.
std::string_view psListString(int16_t list, int16_t index) {
    PsStringTable& table = psStringTable();
    if (!table.built) buildPsStringTable();
    if (list < kPsFirstList || list > kPsLastList || index < 1) return {};
    const auto& strings = table.lists[list - kPsFirstList];
    if (size_t(index) > strings.size()) return {};
    return strings[size_t(index) - 1];
}

// Text and spacing go out as one write. A missing string still writes the spacing its flags ask
// for.
int16_t psWriteListString(int16_t list, int16_t index, uint32_t flags, bool collect) {
    if (outputErrorWord() != 0) return outputErrorWord();
    std::string text;
    if (flags & kPsLineEndBefore) text += psLineEnd;
    else if (flags & kPsSpaceBefore) text += ' ';
    text += psListString(list, index);
    if (flags & kPsLineEndAfter) text += psLineEnd;
    else if (flags & kPsSpaceAfter) text += ' ';
    if (text.empty()) return outputErrorWord();
    return psWriteBytes(text.data(), int32_t(text.size()), collect);
}

void psWriteString(int16_t list, int16_t index, uint32_t flags) { psWriteListString(list, index, flags); }

// The trailing space separates this operand from the next token. The longest value, -2147483648,
// takes 11 characters, so 16 are enough.
void psWriteInteger(int32_t value) {
    char text[16];
    auto [end, ec] = std::to_chars(text, text + sizeof text - 1, value);
    (void)ec;
    *end++ = ' ';
    psWriteRawBytes(text, int32_t(end - text));
}

void psWriteIntegerPair(int32_t a, int32_t b) {
    psWriteInteger(a);
    psWriteInteger(b);
}

namespace {
// The value with `decimals` places (0 to 6; halves away from zero, no "-0"), its leading zero
// kept or dropped (".5"), into at (40 bytes are enough); the end.
char* putFixedDecimals(char* at, Fixed value, int32_t decimals, bool leadingZero) {
    decimals = std::clamp(decimals, 0, 6);
    int64_t scale = 1;
    for (int32_t i = 0; i < decimals; ++i) scale *= 10;
    const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    // Works in integers: 0x8000 is half of a 16.16 unit, so the shift rounds. For 1.05 (68813) and
    // 3 places, 68813000 + 32768 shifted right by 16 is 1050, giving whole 1 and remainder 50.
    const int64_t scaled = (magnitude * scale + 0x8000) >> 16;
    const int64_t whole = scaled / scale;
    // The sign depends on the rounded value, so a tiny negative number prints as zero without a
    // minus.
    if (value < 0 && scaled) *at++ = '-';
    if (whole != 0 || decimals == 0 || leadingZero) at = std::to_chars(at, at + 24, whole).ptr;
    if (decimals) {
        *at++ = '.';
        char digits[8];
        const char* end = std::to_chars(digits, digits + sizeof digits, scaled % scale).ptr;
        // The remainder loses its leading zeros as a number: 50 of 1000 must print as "050", or
        // 1.05 would read as 1.5.
        for (ptrdiff_t pad = decimals - (end - digits); pad > 0; --pad) *at++ = '0';
        at = std::copy(static_cast<const char*>(digits), end, at);
    }
    return at;
}
}  // namespace

std::string fixedDecimalText(Fixed value, int32_t decimals) {
    char text[40];
    return std::string(text, putFixedDecimals(text, value, decimals, true));
}

// Turns "0.5" into ".5" and "-0.5" into "-.5". The length test leaves a bare "0" or "-0" alone.
void dropLeadingZero(std::string& text) {
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() > sign + 2 && text[sign] == '0') text.erase(sign, 1);
}

void psWriteFixedDecimals(Fixed value, int32_t decimals) {
    const std::string text = fixedDecimalText(value, decimals) + ' ';
    psWriteRawBytes(text.data(), int32_t(text.size()));
}

// 1.5 points give 98304. A value out of range gives 0 and sets the error word, so a 0 needs that
// word checked.
Fixed psFixedOfPoints(double points) {
    Fixed value = 0;
    psFixedOfUnitsOrStop(points * 65536.0, &value);
    return value;
}

// Refuses instead of clamping: *out is left untouched and output stops. An error already in the
// word is kept, so the first cause is the one reported.
bool psFixedOrStop(int64_t value, Fixed* out) {
    if (value < kFixedMin || value > kFixedMax) {
        if (outputErrorWord() == 0) outputErrorWord() = paramErr;
        return false;
    }
    *out = Fixed(value);
    return true;
}

bool psFixedOfUnitsOrStop(double units, Fixed* out) {
    constexpr double kBeyond = 0x1p62;  // wider than any 16.16 value, within int64_t
    const double rounded = std::round(units);
    // Converting a double beyond int64_t is undefined, so such values become INT64_MAX, which the
    // range check refuses. NaN fails both comparisons and ends there too.
    return psFixedOrStop(rounded >= -kBeyond && rounded <= kBeyond ? int64_t(rounded) : INT64_MAX, out);
}

// Exact zero is written as string 5 of the operator list. A nonzero value that rounds to zero
// still goes through the digits and gives ".000" at 3 places.
void appendPsNumber(std::string* out, Fixed value, int32_t decimals) {
    if (value == 0) {
        *out += psListString(kPsOperators, 5);
        *out += ' ';
        return;
    }
    char text[40];
    char* at = putFixedDecimals(text, value, decimals, false);
    *at++ = ' ';
    out->append(text, size_t(at - text));
}

void psWriteNumber(Fixed value, int32_t decimals) {
    std::string text;
    appendPsNumber(&text, value, decimals);
    psWriteRawBytes(text.data(), int32_t(text.size()));
}

void psWriteNumberPair(Fixed a, Fixed b, int32_t decimals) {
    std::string text;
    appendPsNumber(&text, a, decimals);
    appendPsNumber(&text, b, decimals);
    psWriteRawBytes(text.data(), int32_t(text.size()));
}

// Stretches the 16-bit range so that full scale is exactly one: 0xFFFF becomes 0x10000, 1.0 in
// 16.16. Values below 0x7FFF stay as they are.
Fixed psComponentFraction(uint16_t value) { return value >= 0x7FFF ? Fixed(value) + 1 : Fixed(value); }

void psWriteComponent(uint16_t value) { psWriteNumber(psComponentFraction(value), 3); }

void psWriteThreeComponents(const uint16_t* components, bool collect) {
    std::string text;
    for (int i = 0; i < 3; ++i) {
        // The first component alone is stepped up. At three places 0xFFFF prints as 1.000 even
        // without the step, since 65535000 + 32768 shifted right by 16 is 1000.
        const uint32_t v = components[i] + (i == 0 && components[i] > 0x8000 ? 1u : 0u);
        appendPsNumber(&text, Fixed(v), 3);
    }
    psWriteBytes(text.data(), int32_t(text.size()), collect);
}

// Swaps the words within each pair: {10, 20, 30, 40} is written as "20 10 40 30 ".
void psWriteRectIntegers(const int16_t* rect) {
    psWriteIntegerPair(rect[1], rect[0]);
    psWriteIntegerPair(rect[3], rect[2]);
}

int16_t psWriteBox(int16_t kind, Fixed a, Fixed b, Fixed c, Fixed d) {
    constexpr int16_t kBoxOpen = 23, kBoxPath = 91, kPaper = 50, kBoxFill = 92;
    psWriteString(kPsProcedures, kBoxOpen, kPsSpaceAfter);
    psWriteNumberPair(a, b, 3);
    psWriteNumberPair(c, d, 3);
    if (kind == 6) return 0;
    if (kind == 0) {
        psWriteString(kPsPieces, kBoxPath, kPsLineEndAfter);
    } else {
        if (kind == 2) psWriteString(kPsProcedures, kPaper, kPsSpaceAfter);
        psWriteString(kPsPieces, kBoxFill, kPsLineEndAfter);
    }
    return outputErrorWord();
}

std::string escapePsString(std::string_view text, bool withParentheses) {
    std::string out;
    out.reserve(text.size() * 4 + 3);
    if (withParentheses) out += '(';
    for (unsigned char b : text) {
        if (b == '(' || b == ')' || b == '\\') {
            out += '\\';
            out += char(b);
        } else if (b < 0x20 || b > 0x7E) {
            out += '\\';
            // Three octal digits each time, so a digit that follows in the text can't be read as
            // part of the escape. 0xE9 becomes \351.
            out += char('0' + (b >> 6));
            out += char('0' + ((b >> 3) & 7));
            out += char('0' + (b & 7));
        } else {
            out += char(b);
        }
    }
    if (withParentheses) out += ')';
    return out;
}

std::string unescapePsString(std::string_view text, bool stripParentheses) {
    std::string out;
    if (stripParentheses) {
        // The outermost parentheses count, first open to last close; text without such a pair
        // gives an empty result.
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return out;
        text = text.substr(open + 1, close - open - 1);
    }
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i++];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= text.size()) break;
        const char n = text[i];
        if (n == '(' || n == ')' || n == '\\') {
            out += n;
            ++i;
        } else if (n == '\r' || n == '\n') {
            if (i + 1 >= text.size()) {
                out += n;  // a line break that ends the text stays
                ++i;
            } else {
                ++i;
                // A carriage return and line feed, in either order, count as one break, and the
                // break after a backslash joins the two lines.
                if (i < text.size() && (text[i] == '\r' || text[i] == '\n') && text[i] != n) ++i;
            }
        } else if (n >= '0' && n <= '7') {
            int value = 0;
            for (int digits = 0; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits)
                value = value * 8 + (text[i++] - '0');
            // Three digits can exceed a byte; the cast keeps the low eight bits, so \501 (321)
            // gives 65.
            out += char(uint8_t(value));
        }
        // Any other byte after a backslash: the backslash goes, the byte is read again.
    }
    return out;
}

// Control bytes are dropped without using up room, while bytes from 0x80 up pass unchanged.
std::string psCommentText(std::string_view text, size_t room) {
    std::string out;
    for (unsigned char b : text) {
        if (b < 0x20 || b == 0x7F) continue;
        if (out.size() >= room) break;
        out += char(b);
    }
    return out;
}

void psWriteComment(std::string_view prefix, std::string_view text) {
    constexpr size_t kLineRoom = 255;
    std::string line(prefix.substr(0, kLineRoom));
    // Prefix and text share the 255 bytes: a 20-byte prefix leaves 235. The line end comes on top.
    line += psCommentText(text, kLineRoom - line.size());
    psWriteLine(line);
}

// Without bytesPerCode each code takes two bytes, so 0x0041 gives 0041; with a width of 1 it gives
// 41. A width other than 1 or 2, or a code too large for one byte, fails the whole string and
// leaves *out alone.
bool hexGlyphString(const uint16_t* codes, int32_t count, std::string* out, const uint8_t* bytesPerCode) {
    if (count < 0 || (count > 0 && !codes)) return false;
    std::string text;
    text.reserve(size_t(count) * 4 + 2);
    text += '<';
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t bytes = bytesPerCode ? bytesPerCode[i] : 2;
        if ((bytes != 1 && bytes != 2) || (bytes == 1 && codes[i] > 0xFF)) return false;
        for (int shift = bytes * 8 - 4; shift >= 0; shift -= 4) text += psHexDigits[(codes[i] >> shift) & 0xF];
    }
    text += '>';
    *out = std::move(text);
    return true;
}

void psWriteHexWords(const uint16_t* values, int32_t count, bool collect) {
    std::string text;
    if (!values || !hexGlyphString(values, count, &text)) return;
    psWriteBytes(text.data(), int32_t(text.size()), collect);
}

void setPsDataEncoding(PsDataEncoding encoding) { gEncoding = encoding; }
PsDataEncoding imageDataEncoding() { return gEncoding; }
void setOutputInterruptCheck(OutputInterruptCheck check) { gInterruptCheck = check; }
uint8_t& epsExportMode() {
    static uint8_t mode = 0;
    return mode;
}

std::string packBitsRow(const uint8_t* bytes, size_t count) {
    std::string out;
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && bytes[i + run] == bytes[i]) ++run;
        if (run >= 2) {
            // A run of n equal bytes is stored as 257 - n and the byte, a literal piece as its
            // length less one and the bytes. A A A B gives 254 A, 0 B, then the closing 128.
            out += char(uint8_t(257 - run));
            out += char(bytes[i]);
            i += run;
            continue;
        }
        // A literal piece up to the next run of two or more (or 128 bytes).
        size_t length = 1;
        while (i + length < count && length < 128 &&
               !(i + length + 1 < count && bytes[i + length] == bytes[i + length + 1]))
            ++length;
        out += char(uint8_t(length - 1));
        out.append(reinterpret_cast<const char*>(bytes + i), length);
        i += length;
    }
    out += char(uint8_t(128));
    return out;
}

// Keeps bytes below 0x20 out of the encoded data: they are shifted to 0x20-0x3F, and other bytes
// go in groups behind a count starting at 0x40. 05 41 42 becomes 25, then 41 (two bytes follow),
// 41 42, then the line end.
std::string escapedBinaryRow(const uint8_t* bytes, size_t count) {
    constexpr uint8_t kFirstCount = 0x40, kLastCount = 0xFF;
    std::string out;
    size_t countAt = std::string::npos;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b < 0x20) {
            out += char(b + 0x20);
            countAt = std::string::npos;
            continue;
        }
        // A low byte or a full count starts a new group: 0x40 to 0xFF allows 192 bytes in one.
        if (countAt == std::string::npos || uint8_t(out[countAt]) == kLastCount) {
            countAt = out.size();
            out += char(kFirstCount);
        } else {
            out[countAt] = char(uint8_t(out[countAt]) + 1);
        }
        out += char(b);
    }
    out += '\n';
    return out;
}

// Mode 0 is hex even when runLength is set; runLength comes before mode 2. A nonzero answer comes
// from the interrupt check, so a failed write has to be looked up in the error word.
int32_t psWriteImageData(const uint8_t* bytes, int32_t count) {
    if (outputErrorWord() != 0 || !bytes || count <= 0) return 0;
    const PsDataEncoding encoding = gEncoding;
    std::string row;
    if (encoding.mode == 0) {
        row.reserve(size_t(count) * 2 + 1);
        for (int32_t i = 0; i < count; ++i) {
            row += psHexDigits[bytes[i] >> 4];
            row += psHexDigits[bytes[i] & 0xF];
        }
        row += '\n';
    } else if (encoding.runLength) {
        row = packBitsRow(bytes, size_t(count));
    } else if (encoding.mode == 2) {
        row = escapedBinaryRow(bytes, size_t(count));
    } else {
        psWriteRawBytes(bytes, count);
        return 0;
    }
    return psWriteRawChecked(row.data(), int32_t(row.size()));
}

int32_t psWriteImageDataByPlane(const uint8_t* bytes, int32_t length, std::vector<uint8_t>& plane, uint32_t model) {
    constexpr uint32_t kFourPlanes = fourCC("JCMK");
    if (model != kFourPlanes) return psWriteImageData(bytes, length);
    if (outputErrorWord() != 0 || !bytes || length <= 0) return 0;
    const size_t pixels = size_t(length) / 4;
    plane.resize(pixels);
    for (size_t p = 0; p < 4; ++p) {
        // Gathers every fourth byte, so each plane is encoded as a row of its own. Eight bytes 0-7
        // go out as 0 4, 1 5, 2 6, 3 7; bytes beyond a multiple of four are left out.
        for (size_t x = 0; x < pixels; ++x) plane[x] = bytes[x * 4 + p];
        if (const int32_t answer = psWriteImageData(plane.data(), int32_t(pixels))) return answer;
    }
    return 0;
}

int32_t psWriteRawChecked(const void* bytes, int32_t length) {
    if (outputErrorWord() != 0) return 0;
    // The check is asked before writing, so a nonzero answer means this row was not sent. Export
    // mode skips the check.
    if (!epsExportMode() && gInterruptCheck)
        if (int32_t answer = gInterruptCheck()) return answer;
    psWriteRawBytes(bytes, length);
    return 0;
}

std::vector<std::string> psCountedList(int16_t id) { return countedStrings(programResource(fourCC("STRJ"), id)); }

// A negative id sends the "PSHD" resource of the positive number as it stands; other ids send a
// "STRJ" list line by line. The answer is 1 even if the resource is absent, and 0 when output had
// already stopped.
int32_t psWritePrologPiece(int16_t id) {
    if (outputErrorWord() != 0) return 0;
    if (id < 0) {
        Handle h = programResource(fourCC("PSHD"), int16_t(-id));
        if (h && *h) psWriteRawBytes(*h, HandleSize(h));
        return 1;
    }
    for (const std::string& line : psCountedList(id)) psWriteLine(line);
    return 1;
}
