// The save dialog: the target's folder and name, the file type (the name's suffix kept in
// step with it), the format version ('C' or 'D') and the layout panel that lists the
// project's layouts for the version chosen, with its header option for format 'C' (which
// sets headerScrambleFlag, read when older documents are opened). It answers the document writer's question for a
// target (setSaveTargetAsker), and the automatic save's timers come from the window timers
// here (setTimedTaskService); both are installed by shell/interface_seams.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/files.h"
#include "toolbox/ui/dialog_manager.h"

class DocumentRecord;
class ProjectObject;
struct SaveOptions;

constexpr int16_t kSaveDialogId = 1711;
// Items of the dialog.
enum : int16_t {
    kSaveNameItem = 3,
    kSaveFolderItem = 4,
    kSaveHeaderOptionItem = 5,
    kSaveTypeItem = 6,
    kSaveVersionItem = 8,
    kSaveAllLayoutsItem = 10,
    kSaveLayoutListItem = 11,
};

// The alerts before a save in the older format: no layout uses what it lacks / some do.
constexpr int32_t kOlderVersionAlert = 542;
constexpr int32_t kOlderVersionLosesAlert = 543;

// The version popup's row codes: 3 for 'C', 4 for 'D'; anything else 0.
int16_t versionCodeOfLetter(uint8_t letter);
uint8_t letterOfVersionCode(int16_t code);

// The header option's rows: row 0 scrambles the header blocks of older documents, row 1
// leaves them plain.
constexpr int32_t kHeaderScrambledRow = 0;
constexpr int32_t kHeaderPlainRow = 1;

// The layout panel's part of the dialog: one row per layout, marked when it is written,
// and the header option, open to change only for format 'C'.
class LayoutChoicePanel {
public:
    explicit LayoutChoicePanel(ProjectObject* project);
    void fillLayoutList();
    // The header option's rows, showing the program's present choice.
    void setUpHeaderOption();
    // The option follows the version: open for 'C', closed for 'D'; it shows its choice.
    void updateLayoutPanelForVersion(uint8_t letter);
    // The option's row chosen: the panel's choice follows it (the program's flag only on OK).
    void headerOptionChanged();
    // Whether the option asks for scrambled headers.
    bool headerScrambled() const { return headerScrambled_ != 0; }
    // 'C': only the layouts that may be written in format 'C' stay; 'D': all again.
    void fillLayoutListForVersion(uint8_t letter);
    // The OK button is enabled while a row is marked; the all-layouts box shows all marked.
    void updateLayoutPanelButtons();
    void markAll(bool on);
    void flipRow(int32_t row);
    bool isLayoutListed(const DocumentRecord* layout) const;
    // The marked layouts, in order.
    std::vector<DocumentRecord*> readLayoutPanel() const;

private:
    ProjectObject* project_;
    std::vector<DocumentRecord*> layouts_;
    std::vector<DocumentRecord*> writableInC_;
    uint8_t headerScrambled_ = 0;  // the option's result byte
};

class SaveDialog : public DialogPane {
public:
    SaveDialog(SaveOptions& options, FileSpec* target);
    int32_t handleEvent(DialogEvent& event) override;

    // The suffix list of the file types, one per row of the type popup.
    const std::vector<std::string>& typeSuffixes() const { return suffixes_; }
    // What the name becomes on OK: a listed suffix picks its type, else the type's suffix
    // is added after a '.'.
    std::string repairNameSuffix(const std::string& name);
    uint32_t chosenTypeCode() const;
    // What OK chose, handed to the options only once every question is answered.
    void applyChoices();
    uint8_t chosenLetter() const { return chosenLetter_; }

private:
    void setUp();
    bool takeChoices();

    SaveOptions& options_;
    FileSpec* target_;
    std::vector<std::string> suffixes_;
    std::vector<uint32_t> codes_;
    LayoutChoicePanel panel_;
    FileSpec chosenTarget_;
    uint32_t chosenCode_ = 0;
    std::vector<DocumentRecord*> chosenLayouts_;  // marked in the panel when OK was pressed
    uint8_t chosenLetter_ = 'D';
    bool chosenScrambled_ = false;  // the header option when OK was pressed
};

// Before a save in format 'C': alert 542, or 543 when a layout holds what 'C' cannot keep
// (its print record's marks); 0 when answered with the first button, else 0x7FFF.
int16_t warnOlderVersion(const SaveOptions& options);
// Runs the dialog: 0 with the target and the options' choices set, 0x7FFF when cancelled
// (in the dialog or in the alert), the options then unchanged.
int16_t runSaveDialog(SaveOptions& options, FileSpec* target);
// Installs the dialog as the writer's question and the window timers as the timed tasks'.
void installSaveDialog();
