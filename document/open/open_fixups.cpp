#include "document/open/open_fixups.h"

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/open/open_document.h"
#include "fonts/font_service.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "text/stories/format_records.h"
#include "text/text_attribute_tables.h"
#include "toolbox/alerts.h"

namespace {

uint8_t flagOfMessage(int32_t message) {
    switch (message) {
    case 90: return 0x01;
    case 91: return 0x02;
    case 92:
    case 135: return 0x04;
    case 134: return 0x08;
    case 133: return 0x10;
    default: return 0;
    }
}

// Fonts are numbered from 1; a record without a font (0) takes the default font.
bool fontMissing(int16_t font) { return font > 0 && !fontService().fontExists(font); }

// Cannot be mistaken for a font, since fontMissing accepts only numbers above 0.
constexpr int32_t kNoneMissing = -1;

// The first missing font of the character styles and of the character format records in
// use; kNoneMissing when none is, or when no font service runs to ask.
int32_t firstMissingFont(const DocumentRecord& layout) {
    if (!layout.model || !fontServiceExists()) return kNoneMissing;
    if (ResourceTables* resources = layout.model->resourceTables) {
        const CharacterStyleList& styles = resources->characterStyles;
        for (int32_t i = 0; i < styles.count(); ++i)
            if (auto* style = static_cast<CharacterStyleResource*>(styles.resourceAtIndex(i));
                style && fontMissing(style->record.character.fontNumber))
                return style->record.character.fontNumber;
    }
    if (TextAttributeTables* tables = layout.model->textAttributeTables)
        if (Handle records = tables->formatRecords().characterRecords()) {
            // The division drops an incomplete record at the end of the block, so the loop reads
            // whole records only.
            const int32_t n = HandleSize(records) / static_cast<int32_t>(sizeof(CharacterFormatRecord));
            for (int32_t i = 0; i < n; ++i) {
                const CharacterFormatRecord& r = HandleAs<CharacterFormatRecord>(records)[i];
                if (r.useCount != 0 && fontMissing(r.attributes.fontNumber)) return r.attributes.fontNumber;
            }
        }
    return kNoneMissing;
}

}  // namespace

bool warnOnce(int32_t message, uint8_t& flags) {
    const uint8_t flag = flagOfMessage(message);
    // Tested before the flag is set, so a silent open uses nothing up and the message can still
    // show later. With flags 0x01, message 134 shows and leaves 0x09.
    if (!flag || silentOpenMode || (flags & flag)) return false;
    flags |= flag;
    ShowErrorMessage(message);
    return true;
}

bool checkStyleFonts(DocumentRecord& layout, bool quiet) {
    if (layout.fontCheckStage >= kFontCheckDone) return false;
    // Marked before the search, so the check counts as run even when it is quiet or finds no font
    // service. A later call answers false although a font may be missing.
    layout.fontCheckStage = kFontCheckDone;
    const int32_t missing = firstMissingFont(layout);
    if (missing == kNoneMissing) return false;
    if (!quiet) {
        AlertPrepareMessage(0, kMessageMissingStyleFont, missing, 0);
        ShowAlert(kAlertMessage);
        warnOnce(kMessageStyleFontMissing, layout.onceWarnings);
    }
    return true;
}
