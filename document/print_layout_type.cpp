/*
 * Answers the layout messages for print layouts and keeps page values by layout id. Settings
 * travel between messages as an integer reference to a heap copy of the values: onSettings makes
 * one, onCreated and onChange read it and store its values through applyPage, and onRelease frees
 * it. The page table and the list of hook handles are shared state, filled while the type is
 * installed and emptied by removePrintLayoutType.
 */
#include "document/print_layout_type.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_creation.h"
#include "document/new_layout_defaults.h"
#include "document/project_entries.h"
#include "modules/hook_bus.h"
#include "document/layout_type_table.h"
#include "toolbox/object_refs.h"

namespace {

constexpr uint8_t kFacingFlagBit = 0x04;
constexpr uint32_t kPrintLayoutSettingsKind = fourCC("VDPS");

PrintLayoutPaneOpener gPaneOpener = nullptr;

// Closing a layout does not take its entry out; entries stay until the type is removed, which is
// why printLayoutPage also looks the layout up.
std::map<DocumentId, PageSetupValues>& pages() {
    static std::map<DocumentId, PageSetupValues> table;
    return table;
}
// The message is kept beside the handle because unregistering takes both.
std::vector<std::pair<int16_t, uint16_t>>& handles() {
    static std::vector<std::pair<int16_t, uint16_t>> list;
    return list;
}

}  // namespace

PageSetupValues defaultPrintLayoutPage() {
    PageSetupValues v;
    v.height = defaultsLong(kDefaultsPageHeight);
    v.width = defaultsLong(kDefaultsPageWidth);
    v.top = defaultsLong(kDefaultsTopMargin);
    v.bottom = defaultsLong(kDefaultsBottomMargin);
    v.left = defaultsLong(kDefaultsLeftMargin);
    v.right = defaultsLong(kDefaultsRightMargin);
    v.gutter = defaultsLong(kDefaultsGutter);
    // A stored default of 0 or less still gives one column.
    v.columns = std::max<int16_t>(1, defaultsWord(kDefaultsColumns));
    v.facing = (defaultsWord(kDefaultsFlags) & kDefaultsFacingPagesBit) ? 1 : 0;
    return v;
}

namespace {

// The layout takes the page values: its page width and facing flag follow.
void applyPage(DocumentId id, const PageSetupValues& values) {
    // The values are stored first, so they are kept even when no open layout has the id.
    pages()[id] = values;
    if (DocumentRecord* record = layoutRecordOfId(id)) {
        record->settings.pageWidth = values.width;
        // Just the facing bit changes: flags 0x44 with facing off become 0x40, so the automatic
        // page insertion bit survives.
        record->settings.layoutFlags = static_cast<uint8_t>(values.facing ? record->settings.layoutFlags | kFacingFlagBit
                                                                          : record->settings.layoutFlags & ~kFacingFlagBit);
    }
}

int32_t onSettings(void* block, void*) {
    auto* b = static_cast<LayoutSettingsBlock*>(block);
    // Id -1 stands for no layout yet. That, or a layout without print page values, gets the new
    // layout defaults.
    const PageSetupValues* page = b->documentId == -1 ? nullptr : printLayoutPage(b->documentId);
    b->settings = makeLayoutSettings(page ? *page : defaultPrintLayoutPage());
    return 0;
}
int32_t onRelease(void* block, void*) {
    finishLayoutSettings(static_cast<LayoutSettingsBlock*>(block)->settings);
    return 0;
}
int32_t onMayUse(void* block, void*) {
    static_cast<LayoutTypeQuestionBlock*>(block)->answer = 1;
    return 0;
}
int32_t onCreated(void* block, void*) {
    auto* b = static_cast<LayoutCreationBlock*>(block);
    const PageSetupValues* given = layoutSettingsValues(b->settings);
    // Without readable settings a new layout still gets page values, from the defaults.
    if (b->newId > 0) applyPage(b->newId, given ? *given : defaultPrintLayoutPage());
    return 0;
}
int32_t onChange(void* block, void*) {
    auto* b = static_cast<LayoutSettingsBlock*>(block);
    // Unlike creation, a change without readable settings leaves the layout's page as it was.
    if (const PageSetupValues* given = layoutSettingsValues(b->settings)) applyPage(b->documentId, *given);
    return 0;
}

// The layout dialog asks for the pane, which the interface opens.
int32_t onAddPane(void* block, void*) {
    return gPaneOpener ? gPaneOpener(static_cast<AddTypePaneBlock*>(block)) : 0;
}

}  // namespace

// The caller owns the result and must end it with finishLayoutSettings, or the copy stays
// allocated.
int32_t makeLayoutSettings(const PageSetupValues& values) {
    auto* copy = new PageSetupValues(values);
    return static_cast<int32_t>(ObjectRefOf(copy, kPrintLayoutSettingsKind));
}

const PageSetupValues* layoutSettingsValues(int32_t settings) {
    return static_cast<const PageSetupValues*>(ObjectFromRefOfKind(static_cast<uint32_t>(settings), kPrintLayoutSettingsKind));
}

void finishLayoutSettings(int32_t settings) {
    const PageSetupValues* values = layoutSettingsValues(settings);
    if (!values) return;
    // The reference goes before the memory, so it never names a deleted object.
    ObjectRefRelease(values);
    delete values;
}

PrintLayoutPaneOpener installedPrintLayoutPaneOpener() { return gPaneOpener; }
void setPrintLayoutPaneOpener(PrintLayoutPaneOpener opener) { gPaneOpener = opener; }

// The pointer leads into the table itself: a later applyPage for the same id changes the values
// behind it, and removing the type ends it.
const PageSetupValues* printLayoutPage(DocumentId id) {
    auto it = pages().find(id);
    if (it == pages().end()) return nullptr;
    const DocumentRecord* record = layoutRecordOfId(id);
    if (!record || static_cast<FourCharCode>(record->settings.fileTypeCode) != kPrintLayoutType) return nullptr;
    return &it->second;
}

void installPrintLayoutType() {
    if (!PresetFind(kPrintLayoutType)) {
        LayoutTypeRecord record{};
        record.ownerModule = 0;
        record.typeId = kPrintLayoutType;
        presetTable().push_back(record);
    }
    const std::pair<int16_t, CodeHookHandler> table[] = {
        {kMessageLayoutSettings, onSettings}, {kMessageReleaseSettings, onRelease}, {kMessageMayUseType, onMayUse},
        {kMessageAfterCreation, onCreated},   {kMessageChangeWithinType, onChange}, {kMessageAddTypePane, onAddPane},
    };
    for (auto [message, handler] : table) {
        uint16_t handle = 0;
        // Handlers that could not be registered are left out, so removal touches just the handles
        // that were given.
        if (registerCodeHandler(kProgramOwnerCode, message, handler, kHookModeInTurn, kHookPriorityFirst, &handle,
                                nullptr) == 0)
            handles().push_back({message, handle});
    }
}

void removePrintLayoutType() {
    for (auto [message, handle] : handles()) unregisterHookHandler(message, handle);
    handles().clear();
    pages().clear();
    auto& table = presetTable();
    table.erase(std::remove_if(table.begin(), table.end(),
                               [](const LayoutTypeRecord& r) { return r.typeId == kPrintLayoutType; }),
                table.end());
}
