/*
 * Moves a layout's print record and print settings between memory handles and the file's blocks.
 * Writers work on copies where bytes must change, so the layout's own handles keep host order.
 * Readers take a block into a guard, swap it to host order, normalise it, and only then put it in
 * the caller's field, so a throw on the way leaves the old handle there. The record lies between
 * two further blocks, which the reader must skip in the same order.
 */
#include "document/open/layout_parts.h"

#include <cstring>

#include "fileformat/document_codec.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_guard.h"
#include "output/print_settings.h"

namespace {

const char kSource[] = "layout_parts";
constexpr int32_t kWriteLine = 40;
constexpr int32_t kReadLine = 56;
constexpr int32_t kLeadBlockSize = 4;

// A copy of bytes of h (count of them), or an empty handle; a failed allocation throws.
Handle copyOf(Handle h, int32_t count) {
    // The caller keeps count within the size of h, since the copy reads that many bytes from it.
    Handle copy = HandleNewClear(count);
    if (!copy) throw FileError(memFullErr, kSource, kWriteLine);
    if (count) std::memcpy(*copy, *h, static_cast<size_t>(count));
    return copy;
}

void writeBlock(DocumentCodec& codec, Handle h) {
    Handle block = h;
    codec.writeWholeHandle(block);
}

void skipBlock(DocumentCodec& codec) {
    HandleGuard skipped;
    codec.read(skipped.h);
}

// A block of at most kMaxPrintBlockBytes; a larger one is damage.
void readBoundedBlock(DocumentCodec& codec, HandleGuard& out) {
    // The guard owns the block before its size is checked, so the throw releases it.
    codec.read(out.h);
    if (out.h && HandleSize(out.h) > kMaxPrintBlockBytes) throw FileErrorB(eofErr, kSource, kReadLine);
}

void replace(Handle& field, HandleGuard& read) {
    // The guard lets go of the handle as the field takes it, so it has one owner; a field that
    // already holds it is not disposed.
    if (field != read.h) HandleDispose(field);
    field = read.release();
}

}  // namespace

void writePrintRecord(DocumentCodec& codec, Handle record) {
    HandleGuard lead(HandleNewClear(kLeadBlockSize));
    if (!lead.h) throw FileError(memFullErr, kSource, kWriteLine);
    writeBlock(codec, lead.h);
    // The printer index names a printer of this machine: the reader chooses again. The
    // copy takes it, so the layout's record is never changed by a write.
    const int32_t size = record ? HandleSize(record) : 0;
    const int32_t written = codec.versionLetter() < 'D' && size > kOlderPrintRecordSize ? kOlderPrintRecordSize : size;
    HandleGuard copy(record ? copyOf(record, written) : nullptr);
    // The index takes bytes 4 and 5, so a record shorter than 6 bytes has no room for it.
    if (copy.h && written >= 6) {
        const int16_t none = -1;
        std::memcpy(*copy.h + 4, &none, 2);
    }
    if (copy.h && !codec.littleEndian()) swapPrintFormBlock(copy.h);
    writeBlock(codec, copy.h);
    HandleGuard tail(HandleNewClear(0));
    if (!tail.h) throw FileError(memFullErr, kSource, kWriteLine);
    writeBlock(codec, tail.h);
}

bool printRecordLosesInOlderFormat(Handle record) {
    // A record too short for the whole struct cannot fill r, and counts as losing nothing.
    if (!record || HandleSize(record) < static_cast<int32_t>(sizeof(PrintSettings))) return false;
    PrintSettings r;
    std::memcpy(&r, *record, sizeof r);
    return r.markSetting != kDefaultMarkSetting || r.markLength != preferenceMarkPoints(kPrefMarkLengthByte);
}

void readPrintRecord(DocumentCodec& codec, Handle& record) {
    skipBlock(codec);
    HandleGuard read;
    readBoundedBlock(codec, read);
    // Brought into memory order first: the growth below reads and sets its fields.
    if (read.h && !codec.littleEndian()) swapPrintFormBlock(read.h);
    // Asked before normalizeReadPrintForm, which changes the size that tells an older record.
    const bool older = read.h && HandleSize(read.h) == kOlderPrintRecordSize;
    normalizeReadPrintForm(read.h);
    if (!read.h) throw FileError(memFullErr, kSource, kReadLine);
    if (older) {
        PrintSettings& r = *HandleAs<PrintSettings>(read.h);
        r.markSetting = kDefaultMarkSetting;
        r.markLength = preferenceMarkPoints(kPrefMarkLengthByte);
    }
    skipBlock(codec);
    replace(record, read);
}

void writePrintSettings(DocumentCodec& codec, Handle settings) {
    HandleGuard copy;
    if (settings && !codec.littleEndian()) {
        copy.h = copyOf(settings, HandleSize(settings));
        swapEpsFormBlock(copy.h);
        settings = copy.h;
    }
    writeBlock(codec, settings);
}

void readPrintSettings(DocumentCodec& codec, Handle& settings) {
    HandleGuard read;
    readBoundedBlock(codec, read);
    if (read.h && !codec.littleEndian()) swapEpsFormBlock(read.h);
    normalizeReadEpsForm(read.h);
    if (!read.h) throw FileError(memFullErr, kSource, kReadLine);
    EpsOptions& tail = HandleAs<EpsSettings>(read.h)->options;
    if (tail.option20 > 1) tail.option20 = 1;
    replace(settings, read);
}
