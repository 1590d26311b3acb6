// The layout dialog: a new project, a new layout, a duplicate of a layout or the
// properties of a layout. It offers the layout types whose modules add a settings pane,
// the layout name and, for a new project, single-layout mode; OK creates or changes
// through the layout entries.
#pragma once

#include <cstdint>
#include <map>

#include "document/document_index.h"
#include "document/layout_creation.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/types.h"

class DocumentRecord;
class UndoRecord;
class ProjectObject;

constexpr int16_t kLayoutDialogId = 548;
constexpr int16_t kHookNewProjectDialog = 804;

// Dialog modes.
enum : uint8_t { kLayoutNewProject = 0, kLayoutNew = 1, kLayoutDuplicate = 2, kLayoutProperties = 3 };
// Items.
enum : int16_t {
    kLayoutTypeLabel = 3, kLayoutTypePopup = 4, kLayoutPaneArea = 5, kLayoutNameLabel = 6, kLayoutNameText = 7,
    kLayoutSingleMode = 8, kLayoutLockControl = 10,
};
// Messages of the name check.
enum : int32_t { kMessageNameEmpty = 148, kMessageNameTaken = 149, kMessageNameInvalid = 309 };
constexpr int16_t kTypeChangeAlert = 513;
constexpr int32_t kMessageConfirmTypeChange = 102;

#pragma pack(push, 1)
// Hook 804.
struct NewProjectDialogBlock {
    uint8_t zero[8];
    int32_t projectId;
    uint8_t handled;
    uint8_t pad[3];
};
#pragma pack(pop)
static_assert(sizeof(NewProjectDialogBlock) == 16);

// 1 while a new-project dialog is open.
extern uint8_t newProjectDialogFlag;

class LayoutDialog : public DialogPane {
public:
    // project: the project of a new layout; record: the layout of modes 2 and 3.
    LayoutDialog(uint8_t mode, FourCharCode preselected, ProjectObject* project, DocumentRecord* record);
    ~LayoutDialog() override;
    int32_t handleEvent(DialogEvent& event) override;

    // 0, or the message that refuses the name.
    int32_t validateLayoutName(const std::string& name) const;
    int32_t isLayoutNameTaken(const std::string& name) const;
    ProjectObject* project() const { return project_; }
    DocumentId resultLayout() const { return result_; }
    const std::map<int32_t, FourCharCode>& layoutTypeRows() const { return rows_; }

private:
    void defineItems();
    void setUp();
    bool checkBeforeOk();
    void ok();
    void updateLayoutDialogItems();
    void toggleLayoutNameItems(bool hide);
    void closeUndoAction();
    // After OK and the action's end: the history of a layout that replaced the one the
    // dialog started with starts empty; a duplicate keeps no step of its own making.
    void cleanUpHistories();
    DialogPane* chosenPane() const;
    FourCharCode chosenType() const;

    std::map<int32_t, FourCharCode> rows_;
    FourCharCode preselected_;
    ProjectObject* project_;
    DocumentRecord* record_;
    uint8_t mode_;
    bool editExisting_;
    uint8_t savedNewProjectFlag_;
    std::string name_;
    DocumentId result_ = -1;
    bool nameHidden_ = false;
    bool undoOpened_ = false;
    const UndoRecord* stepAtOk_ = nullptr;  // the newest step of the layout's timeline at OK
    DocumentId startedWith_ = -1;
};

// A new project through the dialog (or a module that answers hook 804); null on cancel.
ProjectObject* runNewProjectDialog(FourCharCode type);
// Add-on entry (slot 2999).
int32_t newProjectWithDialog(uint32_t type, int32_t* projectIdOut);
