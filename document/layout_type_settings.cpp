#include "document/layout_type_settings.h"

#include "document/document_record.h"
#include "shell/layout_type_table.h"
#include "view/default_layout_settings.h"

void loadOwnTypeSettings(DocumentRecord& record) {
    const FourCharCode type = static_cast<FourCharCode>(record.settings.fileTypeCode);
    if (type == 0) {
        record.ownTypeSettings = defaultLayoutTypeSettings();
    } else if (const LayoutTypeRecord* preset = layoutTypeRecord(type)) {
        record.ownTypeSettings = preset->settings;
    } else {
        // A type that no module registers (any more): nothing of its own to merge.
        record.ownTypeSettings = LayoutTypeSettings{};
    }
    record.typeSettings = LayoutTypeSettings{};
}
