/*
 * Converts a layout's settings and view flags between their in-memory form and the fixed stored
 * record. Packing clears the record and gathers bits through the kWord tables; unpacking runs the
 * tables backwards and leaves block bits without a place as they were. The settings block, the
 * settings beside it and the view are unpacked by separate functions. unpackIntoDocument joins the
 * first two but does not touch the view, so a caller that wants the scale and view flags also
 * needs unpackViewState. Byte order matters only in writeSettingsRecord and readSettingsRecord.
 * One program-wide pointer selects the default record.
 */
#include "document/document_settings_record.h"

#include <cstring>

#include "document/document_record.h"
#include "document/layout_view.h"
#include "items/document_items.h"

namespace {

// One stored bit: bit `to` of the stored word is bit `from` of its source.
struct BitPlace {
    uint8_t to;
    uint8_t from;
};

// Builds a stored word by testing each `from` bit and setting its `to` bit: with {7, 6}, source
// 0x40 gives word 0x80. Source bits the table does not list are dropped and unlisted word bits
// stay 0, so the results of several tables can be ORed as long as their `to` bits differ.
template <class Source, size_t N>
uint16_t packBits(Source source, const BitPlace (&places)[N]) {
    uint16_t word = 0;
    for (const BitPlace& p : places)
        if ((static_cast<uint32_t>(source) >> p.from) & 1u) word |= static_cast<uint16_t>(1u << p.to);
    return word;
}

// Clears each listed bit before setting it, so a 0 in the word really switches the flag off, while
// unlisted target bits survive. That lets flagsA be filled by two calls, from word 0 and then word
// 1.
template <class Target, size_t N>
void unpackBits(uint16_t word, Target* target, const BitPlace (&places)[N]) {
    auto value = static_cast<uint32_t>(*target);
    for (const BitPlace& p : places) {
        value &= ~(1u << p.from);
        if ((word >> p.to) & 1u) value |= 1u << p.from;
    }
    *target = static_cast<Target>(value);
}

// Word 0 of flag word A, word 1 of A, B and the view, word 2 of C, word 4 of E, word 132
// of L and the view.
constexpr BitPlace kWord0A[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {7, 6}, {8, 7}, {9, 8},
                                {10, 9}, {11, 10}, {12, 11}, {13, 12}, {14, 13}, {15, 14}};
// These fill the gap at bits 5 and 6 that kWord0A leaves; unpackIntoDocument reads them back with
// a shift instead of this table.
constexpr BitPlace kWord0Mode[] = {{5, 0}, {6, 1}};
// Word 0 is full with 14 flags and 2 mode bits, so the top bit of flagsA moves to word 1.
constexpr BitPlace kWord1A[] = {{0, 15}};
constexpr BitPlace kWord1B[] = {{8, 0}, {10, 1}, {14, 2}, {15, 3}, {11, 4}};
constexpr BitPlace kWord1View[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 9}, {7, 5}, {9, 6}, {12, 7}, {13, 10}};
constexpr BitPlace kWord2C[] = {{0, 0},   {2, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},  {7, 6},
                                {8, 7},   {9, 8},   {10, 9},  {11, 10}, {12, 11}, {14, 12}, {15, 13}};
constexpr BitPlace kWord4E[] = {{0, 0}, {1, 1}, {13, 2}};
constexpr BitPlace kWord132L[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {10, 4}, {11, 5}, {12, 6}, {13, 7}};
constexpr BitPlace kWord132View[] = {{4, 12}, {5, 13}, {6, 14}, {7, 15}};
// Flags 8 and 11 are not written; they are read back from bits 9 and 13.
constexpr BitPlace kWord132ViewRead[] = {{4, 12}, {5, 13}, {6, 14}, {7, 15}, {9, 8}, {13, 11}};
constexpr uint32_t kViewFlagsStored = 0xF6FF;  // bits 0 to 7, 9, 10, 12 to 15

// Works on the memory side of a table, so kWord132View gives 0xF000. A view flag added to a table
// fails the assertion below until kViewFlagsStored has it too.
template <size_t N>
constexpr uint32_t flagsPlaced(const BitPlace (&places)[N]) {
    uint32_t mask = 0;
    for (const BitPlace& p : places) mask |= 1u << p.from;
    return mask;
}
// The view's flags that the record keeps are exactly those the two words place.
static_assert((flagsPlaced(kWord1View) | flagsPlaced(kWord132View)) == kViewFlagsStored);

template <size_t N>
void copyBytes(uint8_t (&to)[N], const uint8_t (&from)[N]) {
    std::memcpy(to, from, N);
}

// textFlags stays 0 here, so kStoredExtrasPresent is missing and unpacking this record leaves a
// document's tab interval, leading and rulers at their own values instead of zeroing them.
DocumentSettingsRecord makeBuiltInDefault() {
    DocumentSettingsRecord r{};
    r.scale = kFixedOne;
    return r;
}

const DocumentSettingsRecord kBuiltInDefault = makeBuiltInDefault();
const DocumentSettingsRecord* gDefault = &kBuiltInDefault;

}  // namespace

void packDocumentSettings(const DocumentRecord& record, Fixed scale, uint32_t viewFlags,
                          DocumentSettingsRecord* out) {
    *out = DocumentSettingsRecord{};
    const DocumentSettingsBlock& b = record.settingsBlock;
    out->word0 = packBits(b.flagsA, kWord0A) | packBits(record.settingsModeBits, kWord0Mode);
    out->word1 = packBits(b.flagsA, kWord1A) | packBits(b.flagsB, kWord1B) | packBits(viewFlags, kWord1View);
    out->word2 = packBits(b.flagsC, kWord2C);
    out->settingD = b.settingD;
    out->word4 = packBits(b.flagsE, kWord4E);
    copyBytes(out->groupF, b.groupF);
    out->scale = scale;
    copyBytes(out->groupG, b.groupG);
    copyBytes(out->groupH, b.groupH);
    out->flagsI = b.flagsI & 0x1F;
    out->settingK = b.settingK;
    copyBytes(out->groupJ, b.groupJ);
    out->word132 = packBits(b.flagsL, kWord132L) | packBits(viewFlags, kWord132View);
    out->settingM = b.settingM;
    copyBytes(out->groupN, b.groupN);
    copyBytes(out->groupO, b.groupO);
    // Without an item set the field keeps the 0 from the clearing above.
    if (record.documentItems) out->itemSetValue = record.documentItems->storedValue();

    // The settings beside the block.
    const DocumentTextSettings& t = record.textSettings;
    out->tabInterval = record.defaultTabInterval;
    out->insertionMode = record.pageInsertion.mode;
    out->masterPageToInsert = record.pageInsertion.masterPageToInsert;
    out->autoLeading = t.autoLeadingFactor;
    out->greekBelow = t.greekBelow;
    out->horizontalOrigin = t.horizontalOrigin;
    // The presence bit is set even when all three settings are off, so a reader can tell stored
    // zeros from fields an older record never had.
    out->textFlags = static_cast<uint16_t>(kStoredExtrasPresent | (t.greeking ? kStoredGreeking : 0) |
                                           (t.emDash ? kStoredEmDash : 0) | (t.singlePage ? kStoredSinglePage : 0));
    out->paragraphEndStyle = t.paragraphEndStyle;
    out->ruleSettings = t.ruleSettings;
    const RulerOrigins& o = record.rulerOrigins;
    out->rulerZeroV = o.zeroV;
    out->rulerZeroH = o.zeroH;
    out->rulerSpreadOriginV = o.spreadOriginV;
    out->rulerSpreadOriginH = o.spreadOriginH;
    out->rulerFlags = o.flags & kRulersMeasureSpreads;
}

void packViewState(const LayoutView& view, DocumentSettingsRecord* out) {
    // A view without a document yields only its own flags and scale; the presence bit stays clear,
    // so the zeros elsewhere are not taken as text settings.
    if (!view.document()) {
        *out = DocumentSettingsRecord{};
        out->word1 = packBits(view.viewFlags, kWord1View);
        out->word132 = packBits(view.viewFlags, kWord132View);
        out->scale = view.scale;
        return;
    }
    packDocumentSettings(*view.document(), view.scale, view.viewFlags, out);
}

void unpackDocumentSettings(const DocumentSettingsRecord& r, DocumentSettingsBlock* b, DocumentSettingsExtra* extra) {
    unpackBits(r.word0, &b->flagsA, kWord0A);
    unpackBits(r.word1, &b->flagsA, kWord1A);
    unpackBits(r.word1, &b->flagsB, kWord1B);
    unpackBits(r.word2, &b->flagsC, kWord2C);
    b->settingD = r.settingD;
    unpackBits(r.word4, &b->flagsE, kWord4E);
    copyBytes(b->groupF, r.groupF);
    copyBytes(b->groupG, r.groupG);
    copyBytes(b->groupH, r.groupH);
    // Replaces the low five bits only: 0xE3 in the block and 0x05 in the record give 0xE5.
    b->flagsI = static_cast<uint8_t>((b->flagsI & ~0x1F) | (r.flagsI & 0x1F));
    b->settingK = r.settingK;
    copyBytes(b->groupJ, r.groupJ);
    unpackBits(r.word132, &b->flagsL, kWord132L);
    b->settingM = r.settingM;
    copyBytes(b->groupN, r.groupN);
    copyBytes(b->groupO, r.groupO);
    if (extra) {
        extra->word132Bits = (r.word132 >> 2) & 3;
        std::memcpy(extra->values, r.extraValues, sizeof extra->values);
    }
}

void unpackTextSettings(const DocumentSettingsRecord& r, DocumentTextSettings* t) {
    if (!(r.textFlags & kStoredExtrasPresent)) return;
    t->autoLeadingFactor = r.autoLeading;
    t->greekBelow = r.greekBelow;
    t->horizontalOrigin = r.horizontalOrigin;
    t->greeking = (r.textFlags & kStoredGreeking) != 0;
    t->emDash = (r.textFlags & kStoredEmDash) != 0;
    t->singlePage = (r.textFlags & kStoredSinglePage) != 0;
    t->paragraphEndStyle = r.paragraphEndStyle;
    t->ruleSettings = r.ruleSettings;
}

void unpackViewState(LayoutView& view, const DocumentSettingsRecord& r) {
    uint32_t flags = view.viewFlags & ~0xFFFFu;
    uint32_t low = 0;
    unpackBits(r.word1, &low, kWord1View);
    // The two tables together cover flags 0 to 15, so none of the view's old low flags survives.
    // In a record packed here bit 9 is 0 and bit 13 holds flagsL bit 7, so flag 8 comes back clear
    // and flag 11 follows flagsL.
    unpackBits(r.word132, &low, kWord132ViewRead);
    view.viewFlags = flags | (low & 0xFFFFu);
    view.scale = r.scale;
}

void unpackIntoDocument(const DocumentSettingsRecord& r, DocumentRecord& document) {
    unpackDocumentSettings(r, &document.settingsBlock, nullptr);
    document.settingsModeBits = static_cast<uint8_t>((r.word0 >> 5) & 3);
    if (document.documentItemSet()) document.documentItems->setStoredValue(r.itemSetValue);
    unpackTextSettings(r, &document.textSettings);
    if (r.textFlags & kStoredExtrasPresent) {
        // A record from a file is taken as it stands, but a tab interval of 0 or less
        // would put stops nowhere: such a value keeps the layout's own.
        if (r.tabInterval > 0) document.defaultTabInterval = r.tabInterval;
        document.pageInsertion.mode = r.insertionMode;
        document.pageInsertion.masterPageToInsert = r.masterPageToInsert;
        RulerOrigins& o = document.rulerOrigins;
        o.zeroV = r.rulerZeroV;
        o.zeroH = r.rulerZeroH;
        o.spreadOriginV = r.rulerSpreadOriginV;
        o.spreadOriginH = r.rulerSpreadOriginH;
        o.flags = static_cast<uint8_t>((o.flags & ~kRulersMeasureSpreads) | (r.rulerFlags & kRulersMeasureSpreads));
    }
}

const DocumentSettingsRecord* defaultDocumentSettings() { return gDefault; }
// Keeps the pointer, not a copy, so the record must outlive its use as the default; null returns
// to the built-in one, which keeps gDefault non-null.
void setDefaultDocumentSettings(const DocumentSettingsRecord* record) { gDefault = record ? record : &kBuiltInDefault; }

const DocumentSettingsBlock& defaultSettingsBlock() {
    static DocumentSettingsBlock block;
    unpackDocumentSettings(*gDefault, &block, nullptr);
    return block;
}

void writeSettingsRecord(const DocumentSettingsRecord& record, uint8_t* out, bool bigEndian) {
    writeRecord(record, out, bigEndian);
}

// Bytes beyond the record's size are ignored; on false, `out` is untouched.
bool readSettingsRecord(const uint8_t* bytes, int32_t size, bool bigEndian, DocumentSettingsRecord* out) {
    if (!bytes || size < static_cast<int32_t>(sizeof(DocumentSettingsRecord))) return false;
    *out = readRecord<DocumentSettingsRecord>(bytes, bigEndian);
    return true;
}
