#include "shell/commands/shell_command_handlers.h"

#include <cstring>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_save.h"
#include "document/project_entries.h"
#include "document/project_registry.h"
#include "fileformat/file_error.h"
#include "items/item_kind_change.h"
#include "items/item_object.h"
#include "items/item_stories.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "shell/commands/run_command.h"
#include "text/stories/story.h"
#include "toolbox/interface_requests.h"

uint8_t idFilterActive = 0;

int32_t writeProjectFile() {
    int32_t projectId = -1;
    currentProjectId(&projectId);
    ProjectObject* project = projectRegistry && projectId != -1 ? projectRegistry->projectById(projectId) : nullptr;
    if (!project) return -1;
    // The writer reports a failed write as a file error, which leaves to the caller.
    throwIfFileError(saveProject(project));
    return 0;
}

int32_t contentLossMessage(ItemObject* item) {
    if (!item) return 0;
    if (item->kind == kItemTextBox) {
        const Story* story = storyOfTextBox(item);
        if (story && story->characterCount() > 0) return 7;
    }
    return 0;
}

ItemObject* setItemContentKind(ItemObject* item, uint8_t kind) {
    ItemObject* result = nullptr;
    if (changeItemKind(item, &result, kind, true) != 0) return nullptr;
    return result;
}

namespace {
int16_t readId(const void* block) {
    int16_t id;
    std::memcpy(&id, static_cast<const uint8_t*>(block) + 8, sizeof id);
    return id;
}
void writeId(void* block, int16_t id) { std::memcpy(static_cast<uint8_t*>(block) + 8, &id, sizeof id); }
bool inRange(int32_t id, int32_t first, int32_t last) { return id >= first && id <= last; }
bool isOldModule(const ModuleRecord* module) { return module && module->apiLevel < kCurrentCommandIdLevel; }
}  // namespace

int32_t downgradeCommandIdForModule(const ModuleRecord* module, void* block) {
    if (!block || !isOldModule(module)) return 0;
    const int16_t id = readId(block);
    int32_t to = id;
    if (inRange(id, 113, 120) || inRange(id, 914, 916) || inRange(id, 3208, 3216)) to = id - 1;
    else if (inRange(id, 2900, 3005) || inRange(id, 3100, 3103) || inRange(id, 3203, 3600)) to = id - 100;
    if (to != id) {
        writeId(block, static_cast<int16_t>(to));
        idFilterActive = 1;
    }
    return 0;
}

int32_t upgradeCommandIdForModule(const ModuleRecord* module, void* block) {
    const bool active = idFilterActive != 0;
    idFilterActive = 0;
    if (!block || !active || !isOldModule(module)) return 0;
    const int16_t id = readId(block);
    int32_t to = id;
    if (inRange(id, 112, 119) || inRange(id, 913, 915) || inRange(id, 3207, 3215)) to = id + 1;
    else if (inRange(id, 2800, 2905) || inRange(id, 3000, 3003) || inRange(id, 3103, 3500)) to = id + 100;
    writeId(block, static_cast<int16_t>(to));
    return 0;
}

void finishCommandRefresh(bool refresh, int32_t argument, bool update) {
    if (refresh) RefreshMeasurements(argument);
    if (update) {
        RequestUiUpdate(1);
        FlushUiUpdate();
    }
}

void installCommandIdFilters() {
    setHookBlockAdapters(kHookClaimCommand, downgradeCommandIdForModule, upgradeCommandIdForModule);
}
