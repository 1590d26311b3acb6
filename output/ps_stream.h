// The PostScript writer: every byte of PostScript the program makes goes through it. A
// stack of streams, each a memory buffer with one sink (a file written beside its target
// and put in its place when the job ends well, a printer reached through pass-through
// packets, or any other sink a caller gives), and the write primitives that format one
// item (a string of the PostScript string lists, a number, a string literal, image data)
// and append it to the stream on top. The job that writes pushes its stream, closes and
// pops it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/print_device.h"
#include "toolbox/types.h"

class PrintDevice;

// Where a stream's bytes go. Offsets are 64-bit: output past 4 GiB keeps them.
class PsSink {
public:
    virtual ~PsSink() = default;
    // Hands the bytes on; 0 or the error of the file or device.
    virtual OSErr write(const void* bytes, size_t length) = 0;
    // Overwrites bytes already written at offset (files only; others answer paramErr).
    virtual OSErr patch(uint64_t offset, const void* bytes, size_t length);
    // The output ends: kept (the target takes the bytes) or not (what was written goes).
    virtual OSErr finish(bool keep) { return keep ? noErr : noErr; }
    // Where the bytes written so far can be read before the output ends (a file's
    // temporary); empty for other sinks.
    virtual std::string pendingPath() const { return {}; }
};

// A file written into a temporary beside the path and renamed over it when kept; until
// then a file already at the path is untouched. 0 or the file error.
OSErr makeFileSink(const std::string& path, std::unique_ptr<PsSink>* out);

// Pass-through packets: a 16-bit length in the machine's byte order, then that many bytes.
constexpr int32_t kPassThroughBufferSize = 30720;
constexpr int32_t kPassThroughMaxData = kPassThroughBufferSize - 2;
// The error of a write, patch or close that failed (the file error as its value).
constexpr int32_t kPsStreamWriteFailed = 628;
// The printer's PostScript pass-through escape.
constexpr int32_t kPassThroughEscape = kPrintPassThroughEscape;

class PsStream {
public:
    static constexpr size_t kBufferSize = 65536;
    static constexpr size_t kGrowStep = 10240;

    PsStream();
    ~PsStream();
    PsStream(const PsStream&) = delete;
    PsStream& operator=(const PsStream&) = delete;

    // The bytes not yet handed to the sink; a stream without a sink keeps everything here.
    std::string bytes;

    bool isOpen() const { return sink_ != nullptr || printer_ != nullptr; }
    // The file at path becomes the sink (ApiError 167 with the file error when its
    // temporary cannot be made); nothing when already open.
    void open(const std::string& path);
    void openSink(std::unique_ptr<PsSink> sink);
    // The printer takes the bytes through its pass-through escape.
    void openPrinter(PrintDevice* device);
    void append(const void* data, size_t length);
    void flush();
    // Flushes and ends the sink: kept, a file goes in its place; not kept (a failed or
    // cancelled job), the target stays as it was. A failure raises ApiError 628.
    void close(bool keep = true);
    // Flushes and hands the sink over without ending it, so that a job of several files
    // keeps or drops them all together; the stream is closed. Null without a sink.
    std::unique_ptr<PsSink> detachSink();
    const PsSink* sink() const { return sink_.get(); }
    // Overwrites bytes of a file written before (an offset past the end writes at the end).
    // ApiError 628 with the file error when it fails; nothing for a printer.
    void patch(uint64_t offset, const void* data, size_t length);
    // Bytes handed to the sink.
    uint64_t written() const { return written_; }
    size_t capacity() const { return capacity_; }

    void appendStringLiteral(const void* data, size_t length);

private:
    void writeDirect(const void* data, size_t length);
    [[noreturn]] void failSink(OSErr err, int32_t line);
    std::unique_ptr<PsSink> sink_;
    PrintDevice* printer_ = nullptr;
    size_t capacity_ = kBufferSize;
    uint64_t written_ = 0;
};

// The stream stack: the top is the current stream. A stream named with setCurrentPsStream
// (a caller's own, outside the stack) is current until it is named off again.
PsStream* pushPsStream();
// Deletes the top stream without flushing it (its owner closes it first); the count left.
int32_t popPsStream();
int32_t psStreamCount();
PsStream* currentPsStream();
void setCurrentPsStream(PsStream* stream);
// The stream named with setCurrentPsStream, null when the stack's top is current.
PsStream* namedPsStream();
void flushCurrentPsStream();
// Whether the pass-through buffer exists: made with the first stream pushed, gone with
// the last one popped.
bool passThroughBufferExists();

// The writer's error word: while it is not 0 the writer writes nothing (the output stops
// there, what was written stays). A cancel sets kPostScriptCancelled; each job start clears it.
int16_t& outputErrorWord();
constexpr int16_t kPostScriptCancelled = -27;

// Spacing flags of the writer: a line end before wins over a space before, a line end
// after over a space after.
constexpr uint32_t kPsSpaceBefore = 1;
constexpr uint32_t kPsSpaceAfter = 2;
constexpr uint32_t kPsLineEndBefore = 4;
constexpr uint32_t kPsLineEndAfter = 8;
void psWriteSpacingBefore(uint32_t flags);
void psWriteSpacingAfter(uint32_t flags);

// The bytes; a negative length writes -length bytes as a string literal. With collect the
// bytes also go to the document's colour comments. -50 for null bytes, else the error word.
int16_t psWriteBytes(const void* bytes, int32_t length, bool collect = false);
void psWriteRawBytes(const void* bytes, int32_t length);
void psWriteCString(std::string_view text);
// The text and a line end.
void psWriteLine(std::string_view text);
// The same with the collect flag of psWriteBytes.
void psWriteCStringEx(std::string_view text, bool collect);
void psWriteLineEx(std::string_view text, bool collect);

// The PostScript string lists 800 to 807 (resources 'STRJ' of the program's resource file:
// a 16-bit count, then that many zero-terminated strings), read once.
constexpr int16_t kPsPieces = 800, kPsProcedures = 801, kPsOperators = 802, kPsLineParts = 803, kPsSetupParts = 806;
constexpr int16_t kPsFirstList = 800, kPsLastList = 807;
// The operands that open and close an array.
constexpr int16_t kPsArrayOpen = 31, kPsArrayClose = 17;
void buildPsStringTable();
// The string, "" for a list or index out of range.
std::string_view psListString(int16_t list, int16_t index);
int16_t psWriteListString(int16_t list, int16_t index, uint32_t flags, bool collect = false);
void psWriteString(int16_t list, int16_t index, uint32_t flags);
// A text as it stands, with the spacing flags.
void psWriteText(std::string_view text, uint32_t flags);

// Numbers never follow the locale. The integer in decimal, then a blank.
void psWriteInteger(int32_t value);
void psWriteIntegerPair(int32_t a, int32_t b);
// The 16.16 value with `decimals` places (0 to 6; halves away from zero) and its leading
// zero dropped (".5", "-.25"), then a blank; exactly 0 is string 5 of list 802.
void psWriteNumber(Fixed value, int32_t decimals);
// A length or coordinate in points as the 16.16 value the writers take. One the 16.16 range
// cannot hold stops the job as psFixedOfUnitsOrStop does (the answer is then 0, and the
// stopped writers write nothing more).
Fixed psFixedOfPoints(double points);
// A 16.16 value computed wider, as the writers take it. One the 16.16 range cannot hold is
// never cut: the writer's error word becomes paramErr (unless it holds an error already), so
// that the job stops and reports it, and the answer is false, out untouched.
bool psFixedOrStop(int64_t value, Fixed* out);
// The same for a value in 16.16 units computed in double (rounded; NaN never fits).
bool psFixedOfUnitsOrStop(double units, Fixed* out);
void psWriteNumberPair(Fixed a, Fixed b, int32_t decimals);
// The text psWriteNumber writes, appended to out: a run of numbers goes in one write.
void appendPsNumber(std::string* out, Fixed value, int32_t decimals);
// The same number with its leading zero, then a blank (the printer data's form).
void psWriteFixedDecimals(Fixed value, int32_t decimals);
std::string fixedDecimalText(Fixed value, int32_t decimals);
void dropLeadingZero(std::string& text);
// A 16-bit colour component as a fraction with 3 decimals: (v + 1) / 65536 from 0x7FFF up,
// so that 65535 is 1.
Fixed psComponentFraction(uint16_t value);
void psWriteComponent(uint16_t value);
// Three numbers with 3 decimals, each value / 65536, the first raised by one unit above
// 0x8000 (a Lab value's lightness reaches 100), then a blank each.
void psWriteThreeComponents(const uint16_t* components, bool collect);
// A rectangle of whole points kept top, left, bottom, right, written left, top, right,
// bottom (a bounding box's order).
void psWriteRectIntegers(const int16_t* rect);
// A box given as four values (top, left, bottom, right, 3 decimals) in a state saved by
// 801/23, then by kind: 0 clips to it with 800/91 (the caller closes the state with
// 801/24); 2 fills it in the paper's colour (801/50) with 800/92, which closes the state;
// 6 nothing more; any other kind fills it in the current colour with 800/92.
int16_t psWriteBox(int16_t kind, Fixed a, Fixed b, Fixed c, Fixed d);

// String literals: "(", the bytes with "(", ")" and "\" after a backslash and bytes outside
// 0x20..0x7E as three octal digits, ")". The one way a text from a document, a file or a
// module enters PostScript as a string.
std::string escapePsString(std::string_view text, bool withParentheses);
std::string unescapePsString(std::string_view text, bool stripParentheses);
// The one way such a text enters a comment: control bytes and line breaks dropped, at most
// 255 bytes a line with the prefix.
std::string psCommentText(std::string_view text, size_t room);
void psWriteComment(std::string_view prefix, std::string_view text);

// "<", each code as four hexadecimal digits (two bytes) or, where bytesPerCode gives 1 for
// it, two, ">". False, out untouched, for a negative count, a byte count other than 1 or
// 2, or a one-byte code above 0xFF (never cut to its low byte).
bool hexGlyphString(const uint16_t* codes, int32_t count, std::string* out, const uint8_t* bytesPerCode = nullptr);
// The hexadecimal glyph string of two-byte codes, written raw.
void psWriteHexWords(const uint16_t* values, int32_t count, bool collect = false);

// Image data: one row in the data encoding (0 hexadecimal, 2 escaped binary, 1 and 3
// binary), packed in runs first when runLength is set and the encoding is not hexadecimal.
struct PsDataEncoding {
    uint8_t mode = 0;
    bool runLength = false;
};
void setPsDataEncoding(PsDataEncoding encoding);
PsDataEncoding imageDataEncoding();
// The row in PackBits (pieces of at most 128 bytes) and the end-of-data byte 128.
std::string packBitsRow(const uint8_t* bytes, size_t count);
std::string escapedBinaryRow(const uint8_t* bytes, size_t count);
// The bytes as they are unless the writer stopped; outside EPS export the job's interruption
// check is asked first, and its non-zero answer is returned with nothing written.
int32_t psWriteRawChecked(const void* bytes, int32_t length);
// 0, or the answer of the interruption check that dropped the row.
int32_t psWriteImageData(const uint8_t* bytes, int32_t count);
// One row of pixels of the colour model (its four-character code): CMYK as its four planes,
// every fourth byte from byte 0, 1, 2 and 3, each gathered in `plane` and written as a row
// of its own (length / 4 bytes each); any other model the bytes as they are. 0, or the
// answer of the interruption check that dropped a plane (the planes after it are not
// written).
int32_t psWriteImageDataByPlane(const uint8_t* bytes, int32_t length, std::vector<uint8_t>& plane, uint32_t model);
// The job's interruption check (none: never interrupted); asked before each row outside
// EPS export.
using OutputInterruptCheck = int32_t (*)();
void setOutputInterruptCheck(OutputInterruptCheck check);
uint8_t& epsExportMode();

// A prolog piece: id < 0 the resource 'PSHD' -id raw; id >= 0 every string of 'STRJ' id as a
// line. 0 while the error word is set, else 1.
int32_t psWritePrologPiece(int16_t id);
// The strings of the program's counted list 'STRJ' id, never read past the resource's end.
std::vector<std::string> psCountedList(int16_t id);

// What the writes with collect gathered (the colour code fills and empties it).
std::string& documentColourComments();
