// FontOptions: the font download options of the print and EPS kinds (an include-all flag,
// a second flag of the print kind and a download byte per font), with their two stored
// forms: a document's 8-byte tagged value 'VFDS' and a set's settings group of owner
// 'VFDS'.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "fileformat/handle_stream.h"
#include "output/output_settings_part.h"
#include "output/setting_schema.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

constexpr FourCharCode kFontOptionsCode = fourCC("VFDS");
constexpr int32_t kFontOptionsVersion = 1;

// The document value: version (32 bits, in the stream's order), then four bytes.
#pragma pack(push, 1)
struct FontOptionsRecord {
    int32_t version = kFontOptionsVersion;
    uint8_t printSecondFlag = 0;
    uint8_t printIncludeAll = 0;
    uint8_t epsIncludeAll = 0;
    uint8_t reserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(FontOptionsRecord) == 8);

class FontOptions : public OutputSettingsPart {
public:
    explicit FontOptions(uint32_t kindCode) : kindCode_(kindCode) {}
    uint32_t kindCode() const { return kindCode_; }

    void loadFromDocument(DocumentRecord* document) override;
    void loadFromSet(ResourceTables* tables, const OutputSettingsDocument* set) override;
    // The print kind writes bytes 4 and 5; the EPS kind writes byte 6 (its include-all
    // flag), so that its setting survives as the print kind's does.
    void storeToDocument(DocumentRecord* document) override;
    void storeToSet(ResourceTables* tables, OutputSettingsDocument* set) override;

    uint8_t includeAll = 1;
    uint8_t secondFlag = 0;
    std::map<int32_t, uint8_t> fonts;  // font number -> download byte

    bool operator==(const FontOptions& other) const {
        return kindCode_ == other.kindCode_ && includeAll == other.includeAll && secondFlag == other.secondFlag &&
               fonts == other.fonts;
    }

private:
    uint32_t kindCode_;
};

// The font's download byte, 0 for a font the options do not hold.
uint8_t fontDownloadFlag(const FontOptions& options, int32_t font);
void setFontDownloadFlag(FontOptions& options, int32_t font, uint8_t flag);
// The installed name of a font of the map; "" for a number that names no installed font,
// among them any the font service's 16-bit numbers cannot hold.
std::string downloadFontName(int32_t font);
// Every font of the set with byte 1; a font already held keeps its byte.
void addFontsForDownload(FontOptions& options, const std::set<int32_t>& fonts);

// Gives the document its 'VFDS' value from the program's default print and EPS sets,
// unless it has one.
void ensureFontOptionsProperty(DocumentRecord* document);
void loadFontOptionsFromDocument(FontOptions& options, DocumentRecord* document);
void storeFontOptionsToDocument(const FontOptions& options, DocumentRecord* document);
void loadFontOptionsFromSet(FontOptions& options, const OutputSettingsDocument* set);
void storeFontOptionsToSet(const FontOptions& options, OutputSettingsDocument* set);

// The document value's stream over a handle (owned when the stream made it): writing
// rewinds and writes the version and the four bytes in order; reading rewinds, reads the
// version and, only under version 1, the four bytes (false for another version or a value
// shorter than the record).
class FontOptionsStream : public HandleStream {
public:
    FontOptionsStream();                       // over a new handle of the record's size
    explicit FontOptionsStream(Handle value);  // over a stored value, which it leaves alone
    bool readRecord(FontOptionsRecord* out);
    void writeRecord(const FontOptionsRecord& record);
};
// Reads a stored value (none: false).
bool readFontOptionsRecord(Handle value, FontOptionsRecord* out);
// A new handle of the record, cut to what was written; null when memory ran out.
Handle writeFontOptionsRecord(const FontOptionsRecord& record);

// The group's element and its two keys: the include-all flag as a signed number with a
// choice text each for 1 and 0, the second flag as a boolean text.
class FontOptionsSchemaNode : public SettingSchemaNode {
public:
    FontOptionsSchemaNode();
    int32_t writeFields(const void* record, XmlElement element) override;
    int32_t readFields(XmlElement element, void* record) override;
};
std::unique_ptr<SettingSchemaNode> fontOptionsSchema();
