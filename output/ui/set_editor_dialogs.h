// The editors of stored output-setting sets: the print set editor (277) and the EPS set
// editor (4016), each a dialog like the print or EPS dialog without printer and page choice:
// the set's name, a few settings of the kind and the kind's pages, all editing the set's
// settings editor. The kinds' editSettings runs them (runSetEditor, installed as the style
// editor runner by the interface).
#pragma once

#include <cstdint>
#include <string>

#include "output/ui/print_dialog.h"
#include "toolbox/ui/dialog_manager.h"

class EpsSettingsEditor;
class OutputJob;
class OutputSettingsDocument;
class PrintSettingsEditor;
class ResourceTables;

// Hook 728 {0, 0, owner tables, set, container, 0}: modules add their pages to an editor.
constexpr int16_t kHookSetEditorPages = 728;

class PrintSetEditorDialog : public DialogPane {
public:
    static constexpr int16_t kDialogId = 277;
    enum : int16_t {
        kName = 4, kSequencePopup = 6, kScaleField = 8, kCollateBox = 9, kSpreadsBox = 10, kOption6Box = 11,
        kFitBox = 12, kPageList = 13, kPages = 14,
    };
    explicit PrintSetEditorDialog(PrintSettingsEditor* editor);
    int32_t handleEvent(DialogEvent& event) override;
    const SavedPrintOptions& savedOptions() const { return saved_; }

private:
    void defineItems();
    void setUp();
    void refreshOwnItems();
    int32_t itemHit(const DialogEvent& event);
    PrintSettingsEditor* editor_;
    SavedPrintOptions saved_;
};

class EpsSetEditorDialog : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4016;
    enum : int16_t { kName = 4, kOptionPopup = 6, kPages = 7, kPageList = 8 };
    explicit EpsSetEditorDialog(EpsSettingsEditor* editor) : DialogPane(kDialogId), editor_(editor) {}
    int32_t handleEvent(DialogEvent& event) override;

private:
    void setUp();
    EpsSettingsEditor* editor_;
};

// The style editor runner: the kind's editor dialog on the settings editor, run modally;
// the result is DlgRunModal2's (2 confirmed, 1 cancelled).
int32_t runSetEditor(uint32_t kindCode, OutputJob& editor, int32_t* result);
