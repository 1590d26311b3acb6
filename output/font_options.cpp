/*
 * Moves font download options between a live FontOptions object and two stored forms: the
 * document's tagged value, read and written as a packed record through a handle stream, and a
 * group in an output set, walked by a schema. The print and EPS kinds share one document record,
 * so a store reads the record, changes its own kind's bytes and writes the whole back. The
 * per-font map goes into neither form; loading a set only overwrites the bytes of fonts already
 * held. A load that finds nothing usable leaves the options as they were.
 */
#include "output/font_options.h"

#include "document/document_record.h"
#include "fonts/missing_fonts.h"
#include "output/print_settings.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"

namespace {

// Keys of list 505: the group's element, its two keys and the include-all choices.
constexpr int16_t kFontOptionsElementKey = 95;
constexpr int16_t kIncludeAllKey = 96;
constexpr int16_t kSecondFlagKey = 97;
constexpr int16_t kIncludeAllText = 98;
constexpr int16_t kIncludeUsedText = 99;

// A walk of the schema carries the options themselves as its record.
FontOptions& optionsOf(void* record) { return *static_cast<FontOptions*>(record); }
const FontOptions& optionsOf(const void* record) { return *static_cast<const FontOptions*>(record); }

}  // namespace

uint8_t fontDownloadFlag(const FontOptions& options, int32_t font) {
    auto it = options.fonts.find(font);
    return it == options.fonts.end() ? 0 : it->second;
}

// Indexing adds a font the map does not hold yet and replaces the byte of one it does, unlike the
// emplace in addFontsForDownload.
void setFontDownloadFlag(FontOptions& options, int32_t font, uint8_t flag) { options.fonts[font] = flag; }

std::string downloadFontName(int32_t font) {
    // The range is tested before the cast, which would otherwise wrap: 65537 would become 1 and
    // give the name of a different font.
    if (font < INT16_MIN || font > INT16_MAX) return {};
    return installedFontName(static_cast<int16_t>(font));
}

void addFontsForDownload(FontOptions& options, const std::set<int32_t>& fonts) {
    // New fonts get 1 whatever includeAll holds.
    for (int32_t font : fonts) options.fonts.emplace(font, 1);
}

// ---------------------------------------------------------------------------------------
// The document value.

FontOptionsStream::FontOptionsStream()
    : HandleStream(static_cast<int32_t>(sizeof(FontOptionsRecord)), HandleStream::kDefaultGrowthStep) {}

FontOptionsStream::FontOptionsStream(Handle value) : HandleStream(value, false) {}

// Fills *out only after every field has been read, so on false the caller's record still holds
// what it held before. storeFontOptionsToDocument relies on this.
bool FontOptionsStream::readRecord(FontOptionsRecord* out) {
    rewind();
    // The record is packed: its fields are read into locals, never bound by reference.
    int32_t version = 0;
    uint8_t bytes[4] = {};
    try {
        read(version);
        if (version != kFontOptionsVersion) return false;
        for (uint8_t& b : bytes) read(b);
    } catch (...) {
        return false;  // a value shorter than its record
    }
    out->version = version;
    out->printSecondFlag = bytes[0];
    out->printIncludeAll = bytes[1];
    out->epsIncludeAll = bytes[2];
    out->reserved = bytes[3];
    return true;
}

void FontOptionsStream::writeRecord(const FontOptionsRecord& record) {
    rewind();
    // The constant goes out, not record.version, so the version field of the record passed in has
    // no effect on the stored value.
    write(kFontOptionsVersion);
    const uint8_t bytes[4] = {record.printSecondFlag, record.printIncludeAll, record.epsIncludeAll, record.reserved};
    for (uint8_t b : bytes) write(b);
}

bool readFontOptionsRecord(Handle value, FontOptionsRecord* out) {
    if (!value) return false;
    FontOptionsStream stream(value);
    return stream.readRecord(out);
}

Handle writeFontOptionsRecord(const FontOptionsRecord& record) {
    try {
        FontOptionsStream stream;
        stream.writeRecord(record);
        return stream.fitHandleToData();
    } catch (...) {
        return Handle();  // memory ran out: nothing is stored
    }
}

namespace {

// Owns the new handle and disposes it once the tag is set. When no handle could be made it returns
// early, and the document keeps the value it had.
void storeRecord(DocumentRecord* document, const FontOptionsRecord& record) {
    Handle value = writeFontOptionsRecord(record);
    if (!value) return;
    TagContainerSet(TagContainerOfDocument(document), kFontOptionsCode, value);
    HandleDispose(value);
}

// The document's value, read from a copy of it (none, or another version: false).
bool readDocumentRecord(DocumentRecord* document, FontOptionsRecord* out) {
    Handle value = TagContainerGet(TagContainerOfDocument(document), kFontOptionsCode);
    const bool read = readFontOptionsRecord(value, out);
    if (value) HandleDispose(value);
    return read;
}

// Loads the options from the default set of the kind (left as they are without one).
void loadDefaultSet(FontOptions& options, uint32_t kindCode) {
    OutputSettingsDocument* set = nullptr;
    apiFindOutputSettingsByCode(kindCode, &set);
    // A set still null here is fine: loadFontOptionsFromSet returns on null before touching the
    // options.
    options.loadFromSet(nullptr, set);
}

}  // namespace

void ensureFontOptionsProperty(DocumentRecord* document) {
    if (!document || TagContainerHas(TagContainerOfDocument(document), kFontOptionsCode)) return;
    // One options object goes through both default sets: an EPS set without the group
    // leaves the EPS byte as the print set gave it.
    FontOptions options(kPrintKindCode);
    loadDefaultSet(options, kPrintKindCode);
    FontOptionsRecord record;
    // The print bytes must be copied before the EPS load below, which reuses the same object and
    // may change both flags. With no group in either set, the object's initial values remain and
    // the record gets second flag 0, print include-all 1 and EPS include-all 1.
    record.printSecondFlag = options.secondFlag;
    record.printIncludeAll = options.includeAll;
    loadDefaultSet(options, kEpsKindCode);
    record.epsIncludeAll = options.includeAll;
    storeRecord(document, record);
}

void loadFontOptionsFromDocument(FontOptions& options, DocumentRecord* document) {
    FontOptionsRecord record;
    if (!document || !readDocumentRecord(document, &record)) return;
    // Only the include-all byte exists for the EPS kind, so secondFlag stays as it was. Every
    // other kind code takes the print bytes.
    if (options.kindCode() == kEpsKindCode) {
        options.includeAll = record.epsIncludeAll;
        return;
    }
    options.secondFlag = record.printSecondFlag;
    options.includeAll = record.printIncludeAll;
}

void storeFontOptionsToDocument(const FontOptions& options, DocumentRecord* document) {
    if (!document) return;
    // Run first so that the other kind's bytes come from the default sets when the document has no
    // value yet. If those give 0, 1, 1, storing EPS options with includeAll 0 changes just the
    // third byte and leaves 0, 1, 0.
    ensureFontOptionsProperty(document);
    FontOptionsRecord record;
    // The result needs no test here: after a failed read the record still has its defaults, with
    // all flag bytes 0.
    readDocumentRecord(document, &record);
    if (options.kindCode() == kEpsKindCode) {
        record.epsIncludeAll = options.includeAll;
    } else {
        record.printSecondFlag = options.secondFlag;
        record.printIncludeAll = options.includeAll;
    }
    record.version = kFontOptionsVersion;
    storeRecord(document, record);
}

// ---------------------------------------------------------------------------------------
// The set group.

FontOptionsSchemaNode::FontOptionsSchemaNode() : SettingSchemaNode(settingKey(kFontOptionsElementKey)) {
    addSettingChoice(*this, settingKey(kIncludeAllKey), settingKey(kIncludeAllText), 1);
    addSettingChoice(*this, settingKey(kIncludeAllKey), settingKey(kIncludeUsedText), 0);
}

int32_t FontOptionsSchemaNode::writeFields(const void* record, XmlElement element) {
    const FontOptions& options = optionsOf(record);
    // The byte is reduced to 1 or 0 because the constructor registers choice texts for those two
    // numbers alone; a byte of 2 is written as 1.
    writeSettingLong(*this, element, settingKey(kIncludeAllKey), options.includeAll ? 1 : 0, true);
    writeSettingBool(*this, element, settingKey(kSecondFlagKey), options.secondFlag != 0, true);
    return 0;
}

int32_t FontOptionsSchemaNode::readFields(XmlElement element, void* record) {
    FontOptions& options = optionsOf(record);
    int32_t includeAll = 0;
    // A key that cannot be read keeps the current flag. Of the numbers that can, 1 alone turns it
    // on: 0, 2 and -1 all give 0.
    if (readSettingLong(*this, element, settingKey(kIncludeAllKey), &includeAll, true)) options.includeAll = includeAll == 1;
    bool second = false;
    if (readSettingBool(*this, element, settingKey(kSecondFlagKey), &second, true)) options.secondFlag = second;
    return 0;
}

std::unique_ptr<SettingSchemaNode> fontOptionsSchema() {
    auto root = std::make_unique<SettingSchemaNode>();
    root->addChild(std::make_unique<FontOptionsSchemaNode>());
    return root;
}

void loadFontOptionsFromSet(FontOptions& options, const OutputSettingsDocument* set) {
    // The group is looked up before extraction so that a set without it changes nothing, the
    // per-font bytes included. ensureFontOptionsProperty depends on this for its second load.
    if (!set || !findSettingsGroup(*set, kFontOptionsCode)) return;
    std::unique_ptr<XmlDocument> group = extractSettingsGroup(*set, kFontOptionsCode);
    std::unique_ptr<SettingSchemaNode> schema = fontOptionsSchema();
    // The record pointer must be a FontOptions, since optionsOf casts it back from void* without a
    // check.
    readSchema(*schema, group->root(), &options);
    // Per-font choices made earlier are replaced by the flag just read: with fonts 3 and 7 holding
    // 1 and 0, an include-all of 0 leaves both at 0. Loading from a document does not do this.
    for (auto& [font, flag] : options.fonts) flag = options.includeAll;
}

void storeFontOptionsToSet(const FontOptions& options, OutputSettingsDocument* set) {
    if (!set) return;
    std::unique_ptr<XmlDocument> group = extractSettingsGroup(*set, kFontOptionsCode);
    std::unique_ptr<SettingSchemaNode> schema = fontOptionsSchema();
    writeSchema(*schema, &options, group->root());
    storeSettingsGroup(*set, *group, kFontOptionsCode);
}

void FontOptions::loadFromDocument(DocumentRecord* document) { loadFontOptionsFromDocument(*this, document); }
// The tables argument is ignored, which lets loadDefaultSet pass null for it.
void FontOptions::loadFromSet(ResourceTables*, const OutputSettingsDocument* set) { loadFontOptionsFromSet(*this, set); }
void FontOptions::storeToDocument(DocumentRecord* document) { storeFontOptionsToDocument(*this, document); }
void FontOptions::storeToSet(ResourceTables*, OutputSettingsDocument* set) { storeFontOptionsToSet(*this, set); }
