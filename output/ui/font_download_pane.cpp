/*
 * Shows two font download options of the job as check boxes and writes a clicked box straight back
 * to the job's FontOptions. Set-up reads the options once through update(); after that a click
 * stores its value and tells the other pages. There is no local copy of the options, so they are
 * fetched from the job anew for both the set-up and a click.
 */
#include "output/ui/font_download_pane.h"

#include "output/font_options.h"
#include "output/output_job.h"
#include "output/ui/dialog_settings.h"

namespace {
// The width of the second option's detail text.
constexpr int32_t kSecondDetailWidth = 324;
}  // namespace

void FontDownloadPane::defineItems() {
    DlgDefineItem(kSecondBox, DlgItemKind::checkBox);
    DlgSetCheck(kSecondBox, false);
    DlgDefineItem(kIncludeAllBox, DlgItemKind::checkBox);
    DlgDefineItem(kSecondNote, DlgItemKind::label);
    DlgShowItem(kSecondNote, false);
    DlgDefineItem(kSecondDetail, DlgItemKind::label);
    DlgSetItemExtent(kSecondDetail, kSecondDetailWidth);
    DlgShowItem(kSecondDetail, false);
    DlgDefineItem(kLabel, DlgItemKind::label);
}

// Showing also enables the two items, while hiding leaves their state as it was.
void FontDownloadPane::showSecondItems(bool shown) {
    for (int16_t item : {kSecondNote, kSecondDetail}) {
        DlgShowItem(item, shown);
        if (shown) DlgSetItemState(item, kItemEnabled);
    }
}

void FontDownloadPane::update() {
    FontOptions* options = job_ ? job_->fontOptions() : nullptr;
    // Without options the page keeps what defineItems() gave it: the second box unmarked and its
    // note and detail hidden.
    if (!options) return;
    DlgSetCheck(kIncludeAllBox, options->includeAll != 0);
    if (job_->kindCode() == kPrintKindCode) {
        DlgSetCheck(kSecondBox, options->secondFlag != 0);
        showSecondItems(options->secondFlag != 0);
        return;
    }
    // For other kinds the box goes along with its texts, and the stored secondFlag is not touched.
    DlgShowItem(kSecondBox, false);
    showSecondItems(false);
}

int32_t FontDownloadPane::handleEvent(DialogEvent& event) {
    // The page refuses nothing, and leaves the answer of the dialog's other panes alone.
    switch (event.code) {
    case kDlgEventTitle: return describe(event);
    case kDlgEventBeforeSetUp: return 1;
    case kDlgEventDefineItems:
        defineItems();
        return 1;
    case kDlgEventSetUp:
        update();
        return 1;
    case kDlgEventItemHit: {
        FontOptions* options = job_ ? job_->fontOptions() : nullptr;
        if (event.detail != kHitClick || !options) return 0;
        const bool checked = DlgGetCheck(event.item);
        if (event.item == kIncludeAllBox) {
            options->includeAll = checked;
        } else if (event.item == kSecondBox) {
            showSecondItems(checked);
            options->secondFlag = checked;
        } else {
            // Leaves before the notice, so a click on another item announces no change.
            return 0;
        }
        // The other pages and the style list hear of the change.
        notifyDialogSettingChanged();
        return 0;
    }
    default: return 0;
    }
}
