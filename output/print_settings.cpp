/*
 * Makes the default print and EPS records, fits blocks read from documents to the present forms,
 * and answers questions about their flags and screens. Both forms start from the same common
 * defaults, then get the flags of their kind, and last the stored default set, which therefore
 * wins. Records pass to and from handles as raw bytes, so a block's size alone tells which form it
 * holds. Apart from the two swap functions, the code reads numbers in the machine's byte order.
 */
#include "output/print_settings.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "modules/app_preferences.h"
#include "output/print_settings_schema.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_list.h"
#include "toolbox/resources.h"

// A preference word (in the record's memory order) as whole points.
Fixed preferenceMarkPoints(int32_t byte) {
    const uint8_t bytes[2] = {appPreferenceByte(byte), appPreferenceByte(byte + 1)};
    int16_t word;
    std::memcpy(&word, bytes, 2);
    // The word is sign-extended first and shifted as unsigned, so a negative one keeps its value:
    // -2 becomes 0xFFFE0000, which is -2 in Fixed.
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<int32_t>(word)) << 16);
}

namespace {

constexpr Fixed kAngles[4] = {105 << 16, 75 << 16, 90 << 16, 45 << 16};

void fillCommonDefaults(PrintSettings& r) {
    r = PrintSettings{};
    r.generalFlags = kGeneralNewRecord;
    r.outputFlags = 1u << 13 | 1u << 22 | 1u << 31;
    r.extraFlags = kExtraAutomaticPaperLength | kExtraOptionDefault;
    r.index = -1;
    r.resolution = 300;
    r.halftoneFrequency = 60 << 16;
    r.tileOverlap = 216 << 16;
    r.customPaperWidth = 576 << 16;
    r.inverseScale = 1 << 16;
    for (PlateScreen* set : {r.firstScreens, r.secondScreens})
        for (int plate = 0; plate < 4; ++plate) {
            set[plate].screenId = -4;
            set[plate].plateIndex = static_cast<uint8_t>(plate);
            set[plate].frequency = 60 << 16;
            set[plate].angle = kAngles[plate];
        }
    r.markOffset = preferenceMarkPoints(kPrefMarkOffsetByte);
    r.markLength = preferenceMarkPoints(kPrefMarkLengthByte);
    r.markSetting = kDefaultMarkSetting;
    // The name and printerDescriptionIndex both refer to string 2 and must change together. At
    // most 79 bytes are copied, so the last byte stays zero from the clearing above and ends even
    // a cut name.
    const std::string name = programListString(kBuiltInDescriptionNames, 2);
    std::memcpy(r.printerDescriptionName, name.data(), std::min(name.size(), size_t(kPrinterDescriptionNameSize - 1)));
    r.printerDescriptionIndex = 2;
}

// Every key of the kind's default set overwrites its field; a missing set changes nothing.
void overlayDefaultSet(uint32_t kindCode, void* record) {
    // The record is untyped here: it must be a PrintSettings for the print kind and an EpsSettings
    // for the EPS kind, since the schema of the kind decides where values are written.
    OutputSettingsDocument* set = findDefaultOutputSettings(kindCode);
    if (!set) return;
    std::unique_ptr<SettingSchemaNode> schema = settingsSchemaOfKind(kindCode);
    std::unique_ptr<XmlDocument> group = extractSettingsGroup(*set, kProgramSettingsOwner);
    readSchema(*schema, group->root(), record);
}

}  // namespace

void defaultPrinterSettings(PrintSettings& record, bool overlay) {
    fillCommonDefaults(record);
    record.generalFlags |= kGeneralPrintForm;
    record.outputFlags |= 1u << 25;
    if (overlay) overlayDefaultSet(kPrintKindCode, &record);
}

// Despite the similar name, this makes the EPS form: the common defaults go into the embedded
// print record, and the stored set is then read over the whole EpsSettings.
void defaultPrintSettings(EpsSettings& record, bool overlay) {
    fillCommonDefaults(record.settings);
    record.settings.outputFlags |= 1u << 24 | 1u << 14;
    record.options = EpsOptions{};
    record.options.option18 = 0;
    record.options.option20 = 1;
    record.options.option22 = 2;
    if (overlay) overlayDefaultSet(kEpsKindCode, &record);
}

void defaultPrinterSettings(Handle outputSettings) {
    if (!outputSettings || HandleSize(outputSettings) != kOutputSettingsSize) return;
    PrintSettings r;
    defaultPrinterSettings(r);
    std::memcpy(*outputSettings, &r, sizeof r);
}

void defaultPrintSettings(Handle printSettings) {
    if (!printSettings || HandleSize(printSettings) != kPrintSettingsSize) return;
    EpsSettings r;
    defaultPrintSettings(r);
    std::memcpy(*printSettings, &r, sizeof r);
}

bool settingsConvertToProcess(uint32_t generalFlags, uint32_t outputFlags) {
    // Spots as process (0x8000) is not enough alone: with general flags 0, output flags 0x8000
    // give false and 0x8002, with separations, true. General flag bit 12, which
    // defaultPrinterSettings sets, also makes 0x8000 suffice.
    return ((outputFlags & kOutputSeparations) || (generalFlags & kGeneralPlateListBits)) &&
           (outputFlags & kOutputSpotsAsProcess);
}

bool settingsConvertToProcess(const PrintSettings& settings) {
    return settingsConvertToProcess(settings.generalFlags, settings.outputFlags);
}

const PlateScreen* plateScreen(const PrintSettings& record, int set, int plate) {
    if (plate < 0 || plate > 3 || set < 0 || set > 1) return nullptr;
    if (set == 1 && !(record.generalFlags & kGeneralSecondScreensFromFirst)) return &record.secondScreens[plate];
    return &record.firstScreens[plate];
}

PlateScreen* plateScreen(PrintSettings& record, int set, int plate) {
    // The cast to const selects the other overload; without it this function would call itself.
    // While the second set is served from the first, a write through the pointer for set 1 changes
    // the first set.
    return const_cast<PlateScreen*>(plateScreen(static_cast<const PrintSettings&>(record), set, plate));
}

bool adoptedPrintJobSettings(Handle printJobs, PrintSettings* out) {
    if (!printJobs || !out) return false;
    const int32_t size = HandleSize(printJobs);
    if (size < 4) return false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*printJobs);
    uint16_t count;
    std::memcpy(&count, bytes + 2, 2);
    for (int32_t i = 0; i < count; ++i) {
        const int64_t at = 4 + int64_t(i) * kPrintJobRecordSize;
        // The count is not relied on beyond the block's end. In a block of 456 bytes with a count
        // of 2, record 0 fills bytes 4 to 455; record 1 would end at 908, so the walk stops.
        if (at + kPrintJobRecordSize > size) break;
        PrintSettings r;
        std::memcpy(&r, bytes + at + 4, sizeof r);
        if (!(r.generalFlags & kGeneralAdoptedRecord)) continue;
        // The copy handed out loses the mark that selected it, and its index becomes -1 as in a
        // default record.
        r.generalFlags &= ~kGeneralAdoptedRecord;
        r.index = -1;
        *out = r;
        return true;
    }
    return false;
}

namespace {
void replaceWith(Handle& h, const void* bytes, int32_t size) {
    // The old block goes before the new one is filled, so the bytes must not lie in it. Other
    // copies of the old handle become stale, and h is null when the allocation fails.
    if (h) HandleDispose(h);
    h = HandleNewClear(size);
    if (h) std::memcpy(*h, bytes, static_cast<size_t>(size));
}
}  // namespace

void normalizeReadPrintForm(Handle& outputSettings) {
    const int32_t size = outputSettings ? HandleSize(outputSettings) : 0;
    if (size == kOutputSettingsSize) return;
    PrintSettings r;
    if (size == 372 || size == 376) {
        std::memcpy(&r, *outputSettings, static_cast<size_t>(size));
        // A block of 372 bytes ends just before markOffset, so the preference supplies it; one of
        // 376 bytes brings its own.
        if (size == 372) r.markOffset = preferenceMarkPoints(kPrefMarkOffsetByte);
        r.extraFlags = (r.extraFlags & ~kExtraPostScriptOptionMask) | kExtraOptionDefault;
    } else if (size < kOutputSettingsSize) {
        // Short of the form but no earlier form: the defaults, never a block the record's
        // readers would read past.
        Handle jobs = ResourceGet(kPrintJobResourceType, 1);
        // A null handle counts as size 0 and comes here too, so it receives a new block.
        if (!adoptedPrintJobSettings(jobs, &r)) defaultPrinterSettings(r);
    } else {
        return;  // a longer block of a later form keeps its bytes
    }
    replaceWith(outputSettings, &r, sizeof r);
}

void normalizeReadEpsForm(Handle& printSettings) {
    // Unlike the print form, a longer block is not kept: its contents give way to the defaults.
    if (printSettings && HandleSize(printSettings) == kPrintSettingsSize) return;
    EpsSettings r;
    defaultPrintSettings(r);
    replaceWith(printSettings, &r, sizeof r);
}

void swapPrintFormBlock(Handle outputSettings) {
    if (!outputSettings) return;
    // Bytes beyond the form's 384 stay as they are, and a second call restores the first order.
    RecordLayout<PrintSettings>::swapBytes(reinterpret_cast<uint8_t*>(*outputSettings),
                                           std::min<int64_t>(HandleSize(outputSettings), kOutputSettingsSize));
}

void swapEpsFormBlock(Handle printSettings) {
    if (!printSettings) return;
    RecordLayout<EpsSettings>::swapBytes(reinterpret_cast<uint8_t*>(*printSettings),
                                         std::min<int64_t>(HandleSize(printSettings), kPrintSettingsSize));
}

bool printFormWritesSeparations(Handle outputSettings) {
    // The output flags fill bytes 8 to 11, so 12 bytes are enough and the shorter earlier forms
    // are answered as well.
    if (!outputSettings || HandleSize(outputSettings) < 12) return false;
    uint32_t flags;
    std::memcpy(&flags, reinterpret_cast<const uint8_t*>(*outputSettings) + 8, 4);
    return (flags & kOutputSeparations) != 0;
}
