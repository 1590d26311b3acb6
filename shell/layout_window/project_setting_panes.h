// The setting panes of one project: pane 570 holds the sub-panes (one that add-on modules
// fill through hook 806, and the program's own), pane 573, the program's first sub-pane,
// edits the project's timed-update settings, and pane 572, its second, lists the project's
// shared texts and pictures, adds one from a file and removes one. Command 116 runs pane
// 570 for the current project.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/ui/dialog_manager.h"

constexpr int16_t kProjectSettingsPaneId = 570;
constexpr int16_t kTimedUpdatePaneId = 573;
constexpr int16_t kModuleProjectPaneId = 806;
// Hook 806: modules are asked for a sub-pane of a project's settings.
constexpr int16_t kHookProjectSettingsPanes = 806;

#pragma pack(push, 1)
struct ProjectPanesBlock {
    uint8_t zero[8];
    int32_t kind;  // 2
    int32_t count;  // 1
    int32_t projectId;
    int32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(ProjectPanesBlock) == 24);

// Pane 573's items.
enum : int16_t {
    kTimedReadSwitchItem = 2,
    kTimedOutputSwitchItem = 3,
    kTimedAutomaticItem = 4,
    kTimedIntervalItem = 6,
};

class TimedUpdatePane : public DialogPane {
public:
    explicit TimedUpdatePane(int32_t projectId) : DialogPane(kTimedUpdatePaneId), projectId_(projectId) {}
    int32_t handleEvent(DialogEvent& event) override;
    // Whether the last apply changed a setting.
    bool changed = false;

private:
    void apply();
    int32_t projectId_;
};

// The sub-pane that add-on modules fill with their settings of the project.
class ModuleProjectPane : public DialogPane {
public:
    explicit ModuleProjectPane(int32_t projectId) : DialogPane(kModuleProjectPaneId), projectId(projectId) {}
    int32_t handleEvent(DialogEvent& event) override;
    int32_t projectId;
};

class SharedContentItem;
class SharedContentManager;

constexpr int16_t kSharedEntriesPaneId = 572;
// Pane 572's items: 2 the kinds shown (all, texts, pictures), 3 to 5 the column heads of
// list 6 (name and, for pictures, the file's name and type), 7 and 8 add a text or a
// picture from a file, 9 removes the selected entry.
enum : int16_t {
    kEntriesChoiceItem = 2,
    kEntriesListItem = 6,
    kEntriesAddTextItem = 7,
    kEntriesAddPictureItem = 8,
    kEntriesRemoveItem = 9,
};
enum : int32_t { kEntriesAll = 0, kEntriesTexts = 1, kEntriesPictures = 2 };
// The list's attribute word.
constexpr uint32_t kEntriesListFlags = 0x80012404;
// The texts of the two picture columns for an entry that is no picture.
constexpr int32_t kEntryNoFileText = 187;
constexpr int32_t kEntryNoTypeText = 676;

// A row of list 6: the entry, and whether a box entry of the project holds it as its
// content (such an entry goes only with its box).
struct SharedRowData {
    SharedContentItem* entry;
    uint8_t used;
};

class SharedEntriesPane : public DialogPane {
public:
    explicit SharedEntriesPane(int32_t projectId);
    int32_t handleEvent(DialogEvent& event) override;
    const std::vector<SharedRowData>& rows() const { return rows_; }

    // Lists the entries of the kinds of the choice, each marked used when a box entry holds it.
    void fillSharedEntries(int32_t choice);
    void addEntryRow(SharedContentItem* entry, bool used);
    // A text or picture read from a file the user chooses, shared through the share
    // dialog; the new entry is listed when the choice shows its kind.
    void addTextEntryFromFile();
    void addPictureEntryFromFile();
    // Removes the selected entry after the question (unless the user chose not to be asked).
    void removeSelectedEntry();

private:
    SharedContentManager* manager() const;
    void addEntryFromFile(uint8_t kind);
    void clearRows();
    void updateButtons();
    int32_t choice() const;
    int32_t projectId_;
    std::vector<SharedRowData> rows_;
};

class ProjectSettingsPane : public DialogPane {
public:
    explicit ProjectSettingsPane(int32_t projectId) : DialogPane(kProjectSettingsPaneId), projectId_(projectId) {}
    int32_t handleEvent(DialogEvent& event) override;
    // The sub-pane selected when the pane was set up.
    int32_t rememberedPane = -1;

private:
    int32_t projectId_;
};

// Command 116: pane 570 for the current project; nothing without one.
int32_t runProjectSettings();
