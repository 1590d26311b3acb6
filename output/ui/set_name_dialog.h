// The set-name dialog (4020): asks for the name of a new output-setting set of the print
// or EPS kind, proposing a name that no set of the program's default tables has. The print
// and EPS dialogs open it from the last row of their set popup.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/ui/dialog_manager.h"

class SetNameDialog : public DialogPane {
public:
    static constexpr int16_t kDialogId = 4020;
    enum : int16_t { kOk = 1, kCancel = 2, kLabel = 3, kName = 4 };
    // The name goes into the caller's text when confirmed.
    SetNameDialog(std::string* name, uint32_t kindCode) : DialogPane(kDialogId), name_(name), kindCode_(kindCode) {}
    int32_t handleEvent(DialogEvent& event) override;

private:
    bool nameIsTaken(const std::string& text) const;
    std::string* name_;
    uint32_t kindCode_;
};

// Runs the dialog modally: true with the confirmed name in *name.
bool askNewSetName(uint32_t kindCode, std::string* name);

// Messages of a refused set name: out of its 1 to 64 characters, or taken.
constexpr int32_t kSetNameLengthMessage = 148;
constexpr int32_t kSetNameTakenMessage = 149;
// Shows the message that refuses the new name (its length first, then whether it is
// taken); false when the name may stand.
bool refuseSetName(const std::string& text, bool taken);
