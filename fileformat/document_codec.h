// DocumentCodec: the typed reader and writer of a document file's parts. The caller
// selects a part by id and writes or reads values in a fixed order; reads of a file in
// the other byte order are brought into host order. Failures throw: FileError (writes),
// FileErrorB (reads), FilePartError (a part that cannot be selected).
#pragma once

#include <cstdint>
#include <memory>

#include "fileformat/file_error.h"
#include "fileformat/typed_stream.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

class DocumentFile;
class DocumentRecord;
class ProjectObject;

// A part could not be opened or closed. It is a FileErrorB, and so also a FileError:
// handlers of either class catch it.
class FilePartError : public FileErrorB {
public:
    FilePartError(int32_t code, const char* source, int32_t line)
        : ApiError(makeInfo(code, source, line)), FileError(code, source, line), FileErrorB(code, source, line) {}
};

// The stored state of a layout view: 28 bytes, written as they lie.
// length is always 28 when written; the writer stores the format number 67; the opaque
// bytes are never converted.
#define VIEW_RECORD_FIELDS(FIELD)           \
    FIELD(length, 0, int32_t, swap)         \
    FIELD(format, 4, int32_t, swap)         \
    FIELD(opaque, 8, uint8_t[4], keep)      \
    FIELD(values, 12, int16_t[8], swap)
GALLEY_RECORD(ViewRecord, 28, VIEW_RECORD_FIELDS)

// An object that a read keeps on its codec for as long as the codec lives.
class CodecReader {
public:
    virtual ~CodecReader() = default;
};

class DocumentCodec : public TypedStream {
public:
    // Lines carried by the codec's errors: a failed write, a failed read, a failed selection.
    static constexpr int32_t kWriteFailureLine = 40;
    static constexpr int32_t kReadFailureLine = 56;
    static constexpr int32_t kSelectFailureLine = 79;
    static constexpr int32_t kViewRecordFormat = 67;
    // The template of tab records; the code of a file block that may not be copied.
    static constexpr int16_t kTabRecordTemplate = 62;
    static constexpr OSErr kBlockCopyRefused = 13;

    // The reader passes (file, project or null, document, the file's letter, 0, false); the
    // writer the target letter, the source document's file reference and its copy flag.
    DocumentCodec(DocumentFile* file, ProjectObject* project, DocumentRecord* document, uint8_t versionLetter,
                  uint16_t sourceValue, bool keepBlocks);
    ~DocumentCodec() override;
    DocumentCodec(const DocumentCodec&) = delete;
    DocumentCodec& operator=(const DocumentCodec&) = delete;

    int32_t currentPart() const { return currentPart_; }
    // Closes the current part first when asked and one is selected, then opens partId;
    // on failure the current part stays as it was.
    void selectPart(int32_t partId, bool closeCurrentFirst);

    // A 32-bit character count, then the characters as 16-bit code units.
    DocumentCodec& writeString(const String& text);
    DocumentCodec& readString(StringBuffer& text);
    DocumentCodec& writeViewRecord(ViewRecord& record);
    DocumentCodec& readViewRecord(ViewRecord& record);
    // The handle as one unit of the current part.
    DocumentCodec& writeWholeHandle(Handle& handle);

    // ---- document structures ----
    // The tagged text chunks: one handle as it lies; read back, normalised for this file's
    // string form and, for a big-endian file, swapped into host order. The read replaces
    // the variable's handle (null when the file held none).
    DocumentCodec& writeTextChunks(Handle chunks);
    DocumentCodec& readTextChunks(Handle& chunks);
    // The tab record table: 8-byte entries (two words and a tab handle), then each
    // entry's tab handle from the last entry to the first, a null one included. The read
    // builds a new table and gives it to the variable only when all of it was read.
    DocumentCodec& writeTabRecordTable(Handle table);
    DocumentCodec& readTabRecordTable(Handle& table);
    // The reader of the stories of the text tables, made by their first read (the
    // document layer's) and kept until the codec goes, so that what it loaded is found
    // again by part id for the rest of the read.
    CodecReader* storyReader() const { return storyReader_.get(); }
    void setStoryReader(std::unique_ptr<CodecReader> reader) { storyReader_ = std::move(reader); }
    // Clamps a handle's text fields by a template to this file's string form and, for a
    // big-endian file, swaps it into host order; what every structure read does first.
    void clampAndSwap(Handle h, int16_t templateId);
    // Gives every data block of a story's block table (8-byte entries, the first word the
    // block number) a block of this file: a negative number names a block of the program's
    // store of unsaved data (freed after copying unless blocks are kept), a block of this
    // file is copied only for a big-endian file and only when blocks are kept (else the
    // code 13). Throws FileError.
    void copyBlocksIntoFile(Handle blockTable, DocumentFile* programStore);

    // Texts: a 32-bit length and the bytes; a null text is written as length 0.
    DocumentCodec& writeCString(const char* text);
    DocumentCodec& readCString(CTextBuffer buffer);
    DocumentCodec& readCString(char*& text);

    TypedStream& write(const char* text) override { return writeCString(text); }
    TypedStream& read(CTextBuffer buffer) override { return readCString(buffer); }
    TypedStream& write(char* text) override { return writeCString(text); }
    TypedStream& read(char*& text) override { return readCString(text); }
    TypedStream& write(Handle h) override;
    TypedStream& read(Handle& h) override;
    using TypedStream::write;
    using TypedStream::read;

    DocumentFile* file() const { return file_; }
    ByteOrderWord byteOrder() const { return byteOrder_; }
    uint8_t versionLetter() const { return versionLetter_; }
    bool littleEndian() const { return littleEndian_; }
    bool keepBlocks() const { return keepBlocks_; }
    uint16_t sourceValue() const { return sourceValue_; }
    ProjectObject* project() const { return project_; }
    DocumentRecord* document() const { return document_; }

    // Throw the codec's errors for a non-zero result code.
    static void checkWrite(OSErr err);
    static void checkRead(OSErr err);

protected:
    TypedStream& writeInteger(const void* v, int width) override;
    TypedStream& readInteger(void* v, int width) override;

private:
    void writeRaw(const void* source, int32_t n);
    void readRaw(void* destination, int32_t n);
    // A length stored before a text: negative lengths are refused.
    int32_t readLength();
    // n bytes of the current part, read in pieces so that a length that the part does not
    // hold fails at the part's end instead of asking for memory first.
    std::string readBounded(int64_t n);

    DocumentFile* file_;
    int32_t currentPart_ = 0;
    ByteOrderWord byteOrder_;
    uint8_t versionLetter_;
    bool littleEndian_;
    bool keepBlocks_;
    uint16_t sourceValue_;
    ProjectObject* project_;
    DocumentRecord* document_;
    std::unique_ptr<CodecReader> storyReader_;
};
