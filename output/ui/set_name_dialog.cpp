/*
 * Asks for a set name in a small modal dialog and refuses one that is too long, empty or in use.
 * The set-up proposes a free name, the OK check tests what was typed and writes an accepted name
 * straight into the caller's string, and askNewSetName reports whether the user confirmed.
 * refuseSetName holds the length rule and the messages; the set editors use it too.
 */
#include "output/ui/set_name_dialog.h"

#include "output/print_settings.h"
#include "output/ui/output_set_popup.h"
#include "output/ui/print_dialog_texts.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "resources/ui/dialog_frames.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_texts.h"
#include "toolbox/text_string.h"

namespace {
constexpr int32_t kPrintSetTitle = 695, kEpsSetTitle = 696;
constexpr int16_t kTakenParameter = 2;

ResourceTables* defaultTables() {
    // Null when the default tables cannot be had; both callers then go on without them.
    ResourceTables* tables = nullptr;
    return getDefaultResourceTables(&tables) == 0 ? tables : nullptr;
}
}  // namespace

bool refuseSetName(const std::string& text, bool taken) {
    if (text.empty() || text.size() > kOutputSettingsNameMaximum) {
        ShowErrorMessage(kSetNameLengthMessage);
        return true;
    }
    if (!taken) return false;
    // Kept in a local because the alert gets a bare pointer, and the text has to live until the
    // message below has been shown.
    const std::string parameter = programListString(kOutputStyleTexts, kTakenParameter);
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(parameter.c_str()), 0, 0);
    ShowErrorMessage(kSetNameTakenMessage);
    return true;
}

bool SetNameDialog::nameIsTaken(const std::string& text) const {
    // The set popup's own row texts count as taken, even without tables, so that a set cannot be
    // mistaken for one of those rows.
    if (text == printDialogText(kSetRowNone) || text == printDialogText(kSetRowNewEps)) return true;
    ResourceTables* tables = defaultTables();
    OutputSettingsDocument* found = nullptr;
    const String name(text);
    return tables && apiFindOutputSettingsByName(tables, name.ref(), &found) == 0 && found;
}

int32_t SetNameDialog::handleEvent(DialogEvent& event) {
    // Cleared first, so a refusal can come only from the OK check below.
    event.result = 0;
    switch (event.code) {
    case kDlgEventTitle: {
        const int32_t title = kindCode_ == kPrintKindCode ? kPrintSetTitle : kindCode_ == kEpsKindCode ? kEpsSetTitle : 0;
        return describe(event, title ? InterfaceStringText(title) : std::string(), true);
    }
    case kDlgEventDefineItems:
        DlgDefineItem(kOk, DlgItemKind::button);
        DlgDefineItem(kCancel, DlgItemKind::button);
        DlgDefineItem(kLabel, DlgItemKind::label);
        DlgDefineItem(kName, DlgItemKind::text);
        return 1;
    case kDlgEventSetUp: {
        // Stays empty when there are no default tables, and the user then has to type a name.
        std::string proposed;
        if (ResourceTables* tables = defaultTables())
            proposed = uniqueSettingsName(tables->outputStyles, std::string(), true, false, kindCode_);
        DlgSetItemText(kName, proposed);
        DlgSetFocusItem(kName);
        return 1;
    }
    case kDlgEventCheckOk: {
        const std::string text = DlgGetItemText(kName);
        // An unchanged name stands; an empty one never names a set.
        if (!text.empty() && text == *name_) return 1;
        // The lookup runs only for a name of valid length, and a bad length is reported as such.
        const bool badLength = text.empty() || text.size() > kOutputSettingsNameMaximum;
        if (refuseSetName(text, !badLength && nameIsTaken(text))) event.result = kDlgRefuse;
        else *name_ = text;
        return 1;
    }
    case kDlgEventClose: {
        IntRect frame{};
        if (DlgGetAreaRect(&frame)) PrefsSetValue(kDialogId, frame);
        return 0;
    }
    default: return 0;
    }
}

bool askNewSetName(uint32_t kindCode, std::string* name) {
    SetNameDialog dialog(name, kindCode);
    // Starts as cancelled (1), so a run that leaves it unset counts as no name.
    int32_t result = 1;
    return DlgRunModal2(&dialog, &result) == 0 && result == 2;
}
