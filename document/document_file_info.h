// A document file described without opening it as a document: its format version, the
// program version that wrote it, its creator, size and date as ready-made texts, and its
// 16-byte header. Whoever makes one owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/files.h"
#include "toolbox/types.h"

class String;

#pragma pack(push, 1)
// The first 16 bytes of a document file (fields in the file's byte order).
struct DocumentFileHeader {
    int16_t versionCode;     // 'D' (0x44) for the current format
    uint16_t byteOrder;      // 'II' or 'MM'
    FourCharCode signature;  // 'VKW3', in memory order in either byte order
    uint16_t fileKind;       // 'BK' book, 'LB' library, ...
    uint8_t reserved[6];
};
// Hook 396: the module that created a file may give its own format text.
struct FileVersionTextBlock {
    uint8_t zero[8];
    FourCharCode creator;
    uint32_t text;       // object reference of a 256-byte copy of the format text
    uint16_t byteOrder;
    uint8_t answer;      // set by the module when it left a text
};
#pragma pack(pop)
static_assert(sizeof(DocumentFileHeader) == 16);
static_assert(offsetof(DocumentFileHeader, fileKind) == 8);

constexpr uint16_t kBookFileKind = 0x4B42;  // 'BK'
// The 16-bit kind word of a document file's header ('BK' for a book), in host order.
// Answers 0 or the error of the read: eofErr for a file too short for a header,
// kBadHeaderCode (69) for a byte order that is neither 'II' nor 'MM'; the kind is then
// left as it was. The second form reads the file open as ref, from its start.
int32_t readFileKindWord(const FileSpec& file, uint16_t* kind);
int32_t readFileKindWordAt(int16_t ref, uint16_t* kind);
constexpr FourCharCode kDocumentSignature = fourCC("VKW3");
// The suffix of the program's document files.
constexpr const char kDocumentFileSuffix[] = ".gly";

// A 16-bit header field as a value: swapped when the header's byte order is not 'II'.
int16_t headerFieldValue(int16_t stored, uint16_t byteOrder);
constexpr int16_t kHookFileVersionText = 396;
constexpr int16_t kUnknownVersionText = 217;
constexpr int16_t kBigEndianMarkerText = 372;
constexpr int16_t kVersionStringList = 511;

// The program's own creators and those that modules register.
struct DocumentCreator {
    FourCharCode code;
    std::string name;
    uint32_t moduleId;  // 0 for the program's own
};
std::vector<DocumentCreator>& documentCreators();
constexpr size_t kProgramCreatorCount = 7;

class DocumentFileInfo {
public:
    DocumentFileInfo(const FileSpec& file, int16_t refNum);
    virtual ~DocumentFileInfo() = default;

    void describeDocumentFile(const FileSpec& file, int16_t refNum);
    void refreshDocumentFileInfo() { describeDocumentFile(fileRef_, 0); }

    const char* formatVersionText() const { return formatVersion_; }
    const char* programVersionText() const { return programVersion_; }
    const char* creatorText() const { return creator_; }
    const char* sizeText() const { return size_; }
    const char* dateText() const { return date_; }
    void formatVersionTextOf(String& out) const;
    void programVersionTextOf(String& out) const;
    void creatorTextOf(String& out) const;
    void sizeTextOf(String& out) const;
    void dateTextOf(String& out) const;
    const DocumentFileHeader& header() const { return header_; }

private:
    FileSpec fileRef_;
    char formatVersion_[256] = {};
    char programVersion_[256] = {};
    char creator_[256] = {};
    char size_[256] = {};
    char date_[256] = {};
    DocumentFileHeader header_{};
};

// The program version index kept in a file's information block: at offset 16 for formats
// up to '?', at offset 20 for later ones (an i16 in the file's byte order). -1 for formats
// up to '/', which have no block, or the read's error.
OSErr readProgramVersionIndex(int16_t ref, const DocumentFileHeader& header, int16_t* index);
