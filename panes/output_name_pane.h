// The editor of the output names of the items a pane shows (the current item, the members
// of a flagged group, or the items a module names through hook 536): the format list with
// the modules' option panes, the file name, description and folder name, and a popup of
// the folder names the document uses. It keeps the edited record and the one taken with
// the selection, and stores the edited one into each item with undo. Panes that embed it
// give it their dialog's items and call it with their dialog current. Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/memory.h"

class ItemObject;

// Hooks the editor raises: 536 the items edited together, 399 the built-in format rows,
// 476 the notice of a set-up or refresh, 977 whether a format's row is offered.
enum : int16_t { kHookEditedItems = 536, kHookBuiltInFormats = 399, kHookOutputNameNotice = 476, kHookFormatRowState = 977 };
// Help text of the format list, and the messages of refused names.
constexpr int32_t kFormatListHelp = 290;
constexpr int32_t kEmptyFileNameMessage = 148, kRefusedFileNameMessage = 147, kRefusedFolderMessage = 328;
// Commands to the option panes: a lock change, and a new selection.
constexpr uint32_t kOptionPaneLockChanged = 0x20000001, kOptionPaneSelectionChanged = 0x20000003;
// The built-in rows hook 399 may keep: bit 1 the first, bit 2 the second.
constexpr uint32_t kKeepFirstBuiltInRow = 2, kKeepSecondBuiltInRow = 4;

// The items handed to hook 977 and to the option panes: a Handle of object references and
// their count.
#pragma pack(push, 1)
struct PaneSelectionRecord {
    uint32_t items;  // the Handle's reference
    int16_t count;
    int16_t zero;
};
#pragma pack(pop)
static_assert(sizeof(PaneSelectionRecord) == 8);

class OutputNamePane {
public:
    explicit OutputNamePane(ItemObject* item);
    virtual ~OutputNamePane();
    OutputNamePane(const OutputNamePane&) = delete;
    OutputNamePane& operator=(const OutputNamePane&) = delete;

    // Takes the items edited together again: true when they changed (with compare, the
    // same items in the same order are no change); the records are then read afresh.
    bool refreshPaneSelection(int16_t value, bool compare);
    // Decides the list and holder states of the format choice (mode 1 and 2 built-in rows,
    // 3 a module's format, 15 mixed), selects its row when asked and shows its option
    // pane in the holder (pane 0 unless the holder state is enabled). exportState 1 or 2:
    // the item has no record to edit.
    virtual void choosePaneFormat(int32_t mode, uint32_t* moduleId, bool select, ItemObject* item, int16_t exportState,
                                  int16_t list, int16_t holder, int32_t* listState, int32_t* holderState);

    // Fills the folder popup, the format list and the option panes: 0, or the error of
    // the empty pane that could not be added to the holder.
    int32_t setUpOutputNamePane(int16_t list, int16_t popup, int16_t holder, int32_t value, int16_t* exportState,
                                int32_t* choice);
    // Takes the items again and reads their records afresh (an undo may have put other
    // names back), except that texts applied but not yet stored (keepEdits) stay while the
    // items are the same. True when the items changed.
    bool updateOutputNamePane(int16_t holder, int32_t value, int16_t exportState, int32_t* choice, bool compare,
                              bool keepEdits = false);
    // Shows the record's texts (only for export state 0).
    void showOutputNames(int16_t description, int16_t fileName, int16_t folder, int16_t exportState);
    // The row chosen in the format list goes into the record.
    int32_t formatRowChosen(int16_t list, ItemObject* item);
    // The three texts into the record, in the order description, file name, folder: 1, or
    // 2 in mode 2 when one was refused (told; the later ones are not taken).
    int32_t applyOutputNameItems(int16_t description, int16_t fileName, int16_t folder, int16_t mode, uint8_t* changed);
    bool isOutputNameFree(const std::string& name);
    // A file name that another item uses for the same folder and format is asked about (the
    // name-conflict question): true when it is free or the user keeps it, false when the
    // user renamed it (the new name in name: typed, or the item's id added, or numbered)
    // or cancelled the question (name as it was).
    bool promptForFreeOutputName(std::string& name);
    void fillUsedFolderNames(bool rebuild, int16_t popup);
    // Whether the document's folder names were counted for another document.
    bool folderListStale() const;
    // The registered formats: rows added at the end of the list with their modules'
    // option panes (build), or the rows given the states hook 977 answers.
    int32_t fillFormatList(int16_t list, int16_t holder, int32_t value, bool build);
    int32_t rebuildFormatList(int16_t list, int16_t holder, int32_t value, bool clear);
    // Stores the edited record into each item edited together, as one undo step.
    void storeOutputNames();

    // The chosen row of the format list (-1 none) and the folder name shown.
    virtual void chosenRowAndFolder(int32_t* row, std::string* folder) = 0;

    ItemObject* paneItem() const { return item_; }
    void setPaneItem(ItemObject* item) { item_ = item; }
    Handle record() const { return record_; }
    const std::vector<ItemObject*>& selection() const { return selection_; }
    uint32_t recordModule() const;
    int32_t recordChoice() const;
    void setRecordChoice(int32_t choice, uint32_t moduleId);

    // The hook 399 area: +8 the item, +12 the built-in row flags (2 until a module answers).
    uint8_t builtInQuery[16] = {};
    std::string defaultFolder;
    uint8_t locked = 0;
    PaneSelectionRecord selectionRecord{};
    int32_t builtInRows = 0;
    // The dialog whose fields the alerts of refused names name.
    int32_t alertDialogId = 0;

private:
    void readRecords();
    void refreshSelectionRecord();
    ItemObject* item_;
    std::vector<ItemObject*> selection_;
    Handle record_, baseline_, selectionHandle_;
    bool defaultAsked_ = false;
};
