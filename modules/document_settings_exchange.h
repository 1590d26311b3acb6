// The document preference record as the preference dialogs and add-on modules see it:
// the record in force (the defaults of new layouts, 'UTIL' 2 of the preferences file,
// while no document is open), and the 60-byte settings block through which a document's
// (or the defaults') record, hyphenation-method entries and change flags are read and
// written. Window thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "document/document_settings_record.h"
#include "document/new_layout_defaults.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/record_layout.h"

// The document preference record is the layout's stored settings record (492 bytes, host
// order); the preference code reads and writes it by byte offset.
using DocumentPreferences = DocumentSettingsRecord;
constexpr int32_t kDocumentPreferencesSize = 492;

// The measurement unit codes of the two axes, where the defaults of new layouts keep them
// too (a layout's own are its settings' units, which its rulers read).
constexpr int32_t kPreferenceHorizontalUnit = kDefaultsHorizontalUnit;
constexpr int32_t kPreferenceVerticalUnit = kDefaultsVerticalUnit;

// The version word every settings block must carry.
constexpr uint16_t kSettingsBlockVersion = 66;
// A hyphenation-method entry of the block's table ('HYPH' 500's layout).
constexpr int32_t kMethodEntrySize = 48;
constexpr int32_t kMethodEntryInUse = 46;
constexpr int32_t kMethodEntryFromPreferences = 47;
// The document's module data of its in-use hyphenation entries.
constexpr FourCharCode kDocumentMethodsTag = fourCC("JHYF");

// The block handed between the dialog, add-on modules and the two entries below. The
// record is an object reference to a DocumentPreferences buffer (0: none).
#define DOCUMENT_SETTINGS_EXCHANGE_FIELDS(FIELD) \
    FIELD(version, 0, uint16_t, swap)            \
    FIELD(padding, 2, uint8_t[2], keep)          \
    FIELD(record, 4, uint32_t, swap)             \
    FIELD(methods, 8, uint32_t, swap)            \
    FIELD(changeFlags, 12, uint8_t[48], keep)
GALLEY_RECORD(DocumentSettingsExchange, 60, DOCUMENT_SETTINGS_EXCHANGE_FIELDS)

// A block's record reference is made with this kind: a reference to any other object,
// or to a record gone since, names no record.
constexpr uint32_t kDocumentPreferencesRefKind = fourCC("DPRF");
// The record of a block (null when it names none) and the block's method table.
DocumentPreferences* exchangeRecord(const DocumentSettingsExchange& block);
Handle exchangeMethods(const DocumentSettingsExchange& block);
void setExchangeMethods(DocumentSettingsExchange& block, Handle methods);

// The record in force: a pane's working copy while it applies its values, else the
// defaults ('UTIL' 2, or the program's own record while no preferences are loaded).
DocumentPreferences* currentDocumentPreferences();
// Points the record in force at another record (null: back to the defaults); answers the
// one before.
DocumentPreferences* setCurrentDocumentPreferences(DocumentPreferences* record);

// Fields by byte offset (little-endian, as stored).
inline uint8_t* preferenceBytes(DocumentPreferences& record) { return reinterpret_cast<uint8_t*>(&record); }
inline const uint8_t* preferenceBytes(const DocumentPreferences& record) {
    return reinterpret_cast<const uint8_t*>(&record);
}
template <class T>
T prefField(const DocumentPreferences& record, int32_t offset) {
    T value;
    std::memcpy(&value, preferenceBytes(record) + offset, sizeof value);
    return value;
}
template <class T>
void setPrefField(DocumentPreferences& record, int32_t offset, T value) {
    std::memcpy(preferenceBytes(record) + offset, &value, sizeof value);
}
inline bool prefBit(const DocumentPreferences& record, int32_t offset, int bit) {
    return (prefField<uint16_t>(record, offset) >> bit) & 1;
}
inline void setPrefBit(DocumentPreferences& record, int32_t offset, int bit, bool on) {
    uint16_t word = prefField<uint16_t>(record, offset);
    word = static_cast<uint16_t>(on ? word | (1u << bit) : word & ~(1u << bit));
    setPrefField(record, offset, word);
}

// Add-on entries (slots 2780 and 2781). Id 0 names the defaults, -1 no document; errors 4
// (no document) and 5 (no block) are reported, 12 (a version other than 66, a resource or
// memory failure) is returned without a report.
int32_t getDocumentSettings(int32_t documentId, DocumentSettingsExchange* block);
int32_t setDocumentSettings(int32_t documentId, DocumentSettingsExchange* block);
// The settings of the preference panes copied from source into destination, field by
// field in the stored order (nothing when either is null).
void mergeDocumentPreferences(DocumentPreferences* destination, const DocumentPreferences* source);

// A document's record as its layout view (or, without one, its stored settings) gives
// it, with the two low bits of the view-mode word in bits 5-6 of word 0.
void packDocumentPreferences(DocumentRecord& document, DocumentPreferences* record);
// Merges the record's settings into the document and its layout view.
void mergeIntoDocument(DocumentRecord& document, const DocumentPreferences& record);
// The default document set-up (a 'UTIL' 2 record of at least kDocumentPreferencesSize
// bytes) merged into a document record; a record too short or none changes nothing.
// Start-up gives it to the scrap document.
void applyDefaultDocumentSetup(Handle defaults, DocumentRecord& document);
// One undo step of the current document's settings, changed from before to what the
// document holds now: undo merges before back in, redo what it holds now.
void recordDocumentPreferencesStep(DocumentRecord& document, const DocumentPreferences& before);

// Makes the preferences file current when one is open (callers keep a
// ResourceCurrentFileScope to put the file before back).
void usePreferencesFile();
// Writes the defaults ('UTIL' 2) when they are the preferences file's own record; the
// program's own file is never written.
void saveDefaultPreferences();
// The preferences file's 'HYPH' 500 (null when there is none).
Handle preferencesMethodTable();
