#include "pictures/ui/frame_style_list.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "items/document_switch.h"
#include "pictures/frames/dash_style_definitions.h"
#include "pictures/frames/frame_style_table.h"
#include "pictures/ui/style_samples.h"
#include "resources/colour_store.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/popup_menus.h"

namespace {

constexpr int32_t kRowAtEnd = -3;
// Row data: the code in the low 16 bits, the mark in the next 8, and the tag that says the
// row holds a two-byte value.
constexpr int64_t kTwoByteValue = int64_t{1} << 40;

int64_t rowData(int16_t code, uint8_t mark) {
    return kTwoByteValue | (int64_t{mark} << 16) | static_cast<uint16_t>(code);
}

int32_t listError() {
    setLastError(kApiNoObject);
    return kApiNoObject;
}

// Adds a row of the code and mark at the end.
int32_t addRow(int16_t list, int16_t code, uint8_t mark) {
    int32_t row = -1;
    if (list < 1 || !DlgListAddRow(list, kRowAtEnd, &row) || !DlgListSetRowData(list, row, rowData(code, mark)))
        return listError();
    // The row shows its style's sample.
    if (HMENU cell = makeFrameCodeCell(code); cell && !DlgListSetCell(list, row, 0, cell)) MenuDispose(cell);
    return 0;
}

struct NamedStyle {
    std::string name;
    int16_t id;
    bool solid;
};

// The dash patterns and stripes of the list, each kind sorted by name without case.
std::vector<NamedStyle> stylesOfKind(const DashStyleList& list, uint8_t kind) {
    std::vector<NamedStyle> out;
    for (int32_t i = 0; i < list.count(); ++i) {
        const auto* entry = static_cast<const DashResource*>(list.resourceAtIndex(i));
        if (entry->record.kind != kind) continue;
        const int16_t elements = entry->record.elementCount;
        // Only ids a frame code can name are listed.
        if (entry->id < 0 || entry->id >= kBuiltinFrameCodeBase) continue;
        out.push_back({entry->name(), static_cast<int16_t>(entry->id), elements <= 1});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const NamedStyle& a, const NamedStyle& b) { return CStrCompareNoCase(a.name, b.name) < 0; });
    return out;
}

}  // namespace

int32_t frameCodeOfRow(int16_t list, int32_t row, int16_t* code, int16_t* kind) {
    ApiCall call;
    int64_t data = 0;
    if (list < 1 || !DlgListGetRowData(list, row, &data)) return listError();
    if ((data & ~int64_t{0xFFFFFF}) != kTwoByteValue) return 1;
    const FrameCodeParts parts = splitFrameCode(static_cast<int16_t>(data & 0xFFFF));
    if (code) *code = parts.value;
    if (kind) *kind = parts.kind;
    return 0;
}

int32_t addFrameRow(int16_t list, int16_t code, int16_t kind) {
    ApiCall call;
    if (!frameCodeFits(kind, code)) {
        setLastError(kApiOutOfRange);
        return kApiOutOfRange;
    }
    return addRow(list, frameCodeOf(kind, code), 0);
}

uint8_t frameRowMark(int16_t list, int32_t row) {
    int64_t data = 0;
    if (!DlgListGetRowData(list, row, &data) || (data & ~int64_t{0xFFFFFF}) != kTwoByteValue) return 0;
    return static_cast<uint8_t>(data >> 16);
}

int32_t fillFrameStyleList(int16_t list, ItemObject* item) {
    ApiCall call;
    if (list < 1) return listError();
    DocumentRecord* document = currentDocument();
    std::unique_ptr<DashStyleList> loaded;
    const DashStyleList* dashes = currentDashList(loaded);
    for (const uint8_t kind : {kDashPattern, kStripe})
        for (const NamedStyle& style : stylesOfKind(*dashes, kind))
            if (const int32_t err = addRow(list, style.id, style.solid ? 1 : 0)) return err;

    std::unique_ptr<DocumentSwitch> defaults;
    if (startupGoesToDefaults()) defaults = std::make_unique<DocumentSwitch>(frameStylesDefaultsIndex());
    document = currentDocument();
    const std::vector<FrameStyleEntry> entries = frameStyleEntries(document);
    // An entry whose key no frame code can name (from a file or a damaged table) is left out.
    for (const FrameStyleEntry& e : entries)
        if (frameCodeFits(kFrameCodeModule, e.key) && moduleFrameApplies(item, e.key, 2, 0))
            if (const int32_t err = addRow(list, frameCodeOf(kFrameCodeModule, e.key), 0)) return err;
    // Built-in frames: this program keeps none of its own yet, so none are listed.
    for (const FrameStyleEntry& e : entries) {
        uint8_t mark = 0;
        if (frameCodeFits(kFrameCodeModule, e.key) && moduleFrameOffered(item, e.key, 2, &mark))
            if (const int32_t err = addRow(list, frameCodeOf(kFrameCodeModule, e.key), mark)) return err;
    }
    return 0;
}
