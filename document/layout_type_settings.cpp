#include "document/layout_type_settings.h"

#include <algorithm>
#include <cstring>

#include "document/document_record.h"
#include "document/layout_type_table.h"
#include "document/default_layout_settings.h"

namespace {

// The bits of each byte that merging ORs in; the others keep the value `typeSettings`
// has (bits 3 and 4 of byte 2, bit 3 of byte 21, the high half of byte 24, bytes 25 and
// 28 to 31, bit 6 of byte 32, bytes 44 to 47).
struct MergeMask {
    uint8_t bits[sizeof(LayoutTypeSettings)];
    constexpr MergeMask() : bits() {
        for (uint8_t& b : bits) b = 0xFF;
        bits[2] = static_cast<uint8_t>(~0x18);
        bits[21] = static_cast<uint8_t>(~0x08);
        bits[24] = 0x0F;
        bits[25] = 0;
        for (int i = 28; i <= 31; ++i) bits[i] = 0;
        bits[32] = static_cast<uint8_t>(~0x40);
        for (int i = 44; i <= 47; ++i) bits[i] = 0;
    }
};
constexpr MergeMask kMergeMask;

constexpr int32_t kPresetNotFound = -192;

}  // namespace

void loadOwnTypeSettings(DocumentRecord& record) {
    const FourCharCode type = static_cast<FourCharCode>(record.settings.fileTypeCode);
    if (type == 0) {
        record.ownTypeSettings = defaultLayoutTypeSettings();
    } else if (const LayoutTypeRecord* preset = PresetFind(type)) {
        record.ownTypeSettings = preset->settings;
    } else if (const LayoutTypeRecord* print = PresetFind(kDefaultLayoutKind)) {
        // A type that no module registers (any more) takes the settings of the default kind.
        record.ownTypeSettings = print->settings;
    } else {
        record.ownTypeSettings = LayoutTypeSettings{};
    }
    record.typeSettings = LayoutTypeSettings{};
}

LayoutTypeSettings* mergeDocumentChangeFlags(DocumentRecord& record) {
    auto* effective = reinterpret_cast<uint8_t*>(&record.typeSettings);
    const auto* own = reinterpret_cast<const uint8_t*>(&record.ownTypeSettings);
    for (size_t i = 0; i < sizeof(LayoutTypeSettings); ++i)
        effective[i] |= static_cast<uint8_t>(own[i] & kMergeMask.bits[i]);
    return &record.typeSettings;
}

bool snapsReadItemsToWholePoints(DocumentRecord& record) {
    return (mergeDocumentChangeFlags(record)->flags2[0] & kWholePointSnapFlag) != 0;
}

LayoutTypeSettings* layoutTypeSettingsOf(void* record) {
    return mergeDocumentChangeFlags(*static_cast<DocumentRecord*>(record));
}

int32_t setDocumentPreset(DocumentRecord& record, int32_t key) {
    const LayoutTypeRecord* preset = PresetFind(static_cast<FourCharCode>(key));
    if (!preset) return kPresetNotFound;
    record.typeSettings = preset->settings;
    record.presetKey = key;
    return 0;
}

int32_t pageLabelLengthLimit(DocumentRecord& record) {
    const int32_t limit = mergeDocumentChangeFlags(record)->labelLengthLimit;
    // A type that sets no limit (the settings of a type no module registers are zero)
    // takes the longest label rather than cutting every label to nothing.
    return limit == 0 ? kMaxPageLabelLength : std::min(limit, kMaxPageLabelLength);
}

LayoutTypeSettingsOverride::LayoutTypeSettingsOverride(DocumentRecord& record,
                                                       const LayoutTypeSettings& block)
    : record_(record), own_(record.ownTypeSettings), effective_(record.typeSettings) {
    record.ownTypeSettings = block;
}

LayoutTypeSettingsOverride::~LayoutTypeSettingsOverride() {
    record_.ownTypeSettings = own_;
    record_.typeSettings = effective_;
}
