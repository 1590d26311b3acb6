// The list-editing dialog: a list of named entries with New, Edit, Duplicate, Delete, two
// command buttons, Save and Cancel, a filter popup of entry kinds and the description of
// the one entry selected. A subclass gives the entries, what each button does and the
// texts; the dialog keeps the items, their enabling and the rows, each of which stores one
// object. The output-settings manager is one; the other lists of the program are others.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/ui/dialog_manager.h"

// Knows the list item and the objects stored in its rows.
class ListEditDelegate {
public:
    virtual ~ListEditDelegate() = default;
    // Called while the items are defined: the list's own definitions.
    virtual void prepare();
    virtual int16_t listItem() const { return 12; }
    virtual void storeObject(int32_t row, void* object);
    virtual void* objectOfRow(int32_t row) const;
};

class ListEditDialog;

// The handler of a command button (items other than the built-in ones).
class ListEditCommand {
public:
    explicit ListEditCommand(ListEditDialog* dialog) : dialog_(dialog) {}
    virtual ~ListEditCommand() = default;
    // Answers 1 when it changed something.
    virtual int32_t run(const std::vector<void*>& selected, const DialogEvent& hit) = 0;

protected:
    ListEditDialog* dialog_;
};

class ListEditDialog : public DialogPane {
public:
    enum : int16_t {
        kSave = 1, kCancel = 2, kNew = 3, kEdit = 4, kDuplicate = 5, kDelete = 6, kFirstCommand = 7,
        kSecondCommand = 8, kNoKindsLabel = 9, kFilterCaption = 10, kFilter = 11, kList = 12, kDescription = 13,
    };
    // Hidden buttons: 2 hides New, 4 Edit, 8 Duplicate, 16 Delete.
    ListEditDialog(int16_t paneId, uint32_t hiddenButtons, std::unique_ptr<ListEditDelegate> delegate);
    ~ListEditDialog() override;
    int32_t handleEvent(DialogEvent& event) override;

    // For subclasses and commands: the rows and the buttons.
    void addRow(const std::string& text, void* object);
    int32_t rowOfObject(const void* object) const;
    std::vector<void*> selectedObjects() const;
    void refillKeepingSelection();
    void updateButtons();
    void enableSave() { DlgSetItemState(kSave, kItemEnabled); }
    ListEditDelegate& delegate() const { return *delegate_; }

protected:
    virtual std::string title() = 0;
    virtual std::string noKindsLabel() { return title(); }
    virtual void fillList(int32_t choice) = 0;
    virtual void kindNames(std::vector<std::string>& out) {}
    virtual void newEntries(std::vector<std::pair<std::string, int32_t>>& out) {}
    virtual void commands(std::map<int16_t, std::unique_ptr<ListEditCommand>>& out) {}
    // Makes a new object, from the source (Duplicate) or of the New popup's choice.
    virtual bool create(void** out, void* source, int32_t choice) = 0;
    virtual bool edit(void* object) = 0;
    virtual void commit() {}
    virtual void revert() {}
    virtual bool remove(const std::vector<void*>& objects) = 0;
    virtual void describeObject(void* object, std::string& out) {}
    virtual void furtherSelectionState(const std::vector<void*>& selected) {}
    virtual bool canEdit(void* object) { return true; }
    virtual bool canDelete(void* object) { return true; }
    virtual void afterFilling(int32_t) {}
    // The dialog goes: what is still open is undone.
    virtual void closing() {}

private:
    void defineItems();
    void setUp();
    int32_t itemHit(const DialogEvent& event);
    void created(void* object);
    int32_t filterChoice() const;

    uint32_t hiddenButtons_;
    std::unique_ptr<ListEditDelegate> delegate_;
    std::map<int16_t, std::unique_ptr<ListEditCommand>> commands_;
    std::vector<std::string> kindNames_;
    std::vector<std::pair<std::string, int32_t>> newEntries_;
    bool newIsPopup_ = false;
};
