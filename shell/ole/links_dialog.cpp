/*
 * Runs the modal Links dialog over a link container made for that run. Each change goes to the
 * container at once, and the list is then rebuilt by a new walk over the links. Rows are added and
 * boxes stored in the same loop, so a row number indexes both the visible list and rows_. The
 * source field, check boxes and buttons are derived from the selected row, so showSelection has to
 * follow each refill and each new selection.
 */
#include "shell/ole/links_dialog.h"

#include <algorithm>

#include "document/current_document.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "shell/commands/command_switch.h"
#include "shell/ole/ole_links.h"
#include "toolbox/alerts.h"

namespace {
// The part of a display name that names the file: up to the item delimiter, when it has one.
uint32_t fileNameLengthOf(const std::string& displayName) {
    // In "C:\a.doc!Part1" the delimiter stands at index 8, so the file part is the first 8
    // characters, "C:\a.doc"; a name without one counts whole.
    const size_t delimiter = displayName.find('!');
    return uint32_t(delimiter == std::string::npos ? displayName.size() : delimiter);
}
}  // namespace

std::string linkRowText(const std::string& source, uint32_t option) {
    return source + (option == OLEUPDATE_ONCALL ? "  (Manual)" : "  (Automatic)");
}

LinksDialogPane::LinksDialogPane(OleLinkContainer* links) : DialogPane(kLinksDialogId), links_(links) {}

void LinksDialogPane::fillList(int32_t select) {
    DlgListClear(kLinksList);
    rows_.clear();
    // GetNextLink only tests its argument for null: null restarts the walk, a box continues it
    // from a position that is kept outside the container and shared by all of them. No other walk
    // may run inside this loop.
    for (PictureBoxItem* box = links_->GetNextLink(nullptr); box; box = links_->GetNextLink(box)) {
        std::string source;
        uint32_t option = OLEUPDATE_ALWAYS;
        links_->GetLinkSource(box, &source, nullptr, nullptr, nullptr);
        links_->GetLinkUpdateOptions(box, &option);
        int32_t row = 0;
        DlgListAddRow(kLinksList, kDlgRowEnd, &row);
        DlgListSetRowText(kLinksList, row, linkRowText(source, option));
        rows_.push_back(box);
    }
    // Breaking the last of three links leaves two rows while select is still 2, so min(2, 1) picks
    // the new last row. An empty list selects nothing, and showSelection then disables the fields.
    if (!rows_.empty()) DlgListSelectRow(kLinksList, std::min(select, int32_t(rows_.size()) - 1));
    showSelection();
}

PictureBoxItem* LinksDialogPane::selectedLink() const {
    const std::vector<int32_t> selected = DlgListSelectedRows(kLinksList);
    // Callers take null as "nothing to act on", so a missing selection and a row outside rows_ end
    // the same way.
    if (selected.empty() || selected.front() < 0 || selected.front() >= int32_t(rows_.size())) return nullptr;
    return rows_[size_t(selected.front())];
}

void LinksDialogPane::showSelection() {
    PictureBoxItem* box = selectedLink();
    std::string source;
    uint32_t option = OLEUPDATE_ALWAYS;
    if (box) {
        links_->GetLinkSource(box, &source, nullptr, nullptr, nullptr);
        links_->GetLinkUpdateOptions(box, &option);
    }
    DlgSetItemText(kLinksSourceField, source);
    // The box is tested as well because option starts as OLEUPDATE_ALWAYS: without the test, an
    // empty selection would show the automatic box checked.
    DlgSetCheck(kLinksAutomatic, box && option == OLEUPDATE_ALWAYS);
    DlgSetCheck(kLinksManual, box && option == OLEUPDATE_ONCALL);
    const int32_t state = box ? kItemEnabled : kItemDisabled;
    for (int16_t item : {kLinksChangeSource, kLinksBreakLink, kLinksAutomatic, kLinksManual, kLinksSourceField})
        DlgSetItemState(item, state);
    // No server brings a source's picture or opens the source.
    DlgSetItemState(kLinksUpdateNow, kItemDisabled);
    DlgSetItemState(kLinksOpenSource, kItemDisabled);
}

void LinksDialogPane::setOption(uint32_t option) {
    // fillList clears the list, so the selected row is read first and handed back to be selected
    // again.
    const std::vector<int32_t> selected = DlgListSelectedRows(kLinksList);
    if (PictureBoxItem* box = selectedLink()) links_->SetLinkUpdateOptions(box, option);
    // The refill also runs when the option was refused: it reads the option back from the
    // container, so the check boxes show what is stored and not what was clicked.
    fillList(selected.empty() ? 0 : selected.front());
}

int32_t LinksDialogPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::button);
        DlgDefineItem(2, DlgItemKind::button);
        DlgDefineItem(kLinksList, DlgItemKind::list);
        for (int16_t button : {kLinksUpdateNow, kLinksOpenSource, kLinksChangeSource, kLinksBreakLink})
            DlgDefineItem(button, DlgItemKind::button);
        DlgDefineItem(kLinksAutomatic, DlgItemKind::checkBox);
        DlgDefineItem(kLinksManual, DlgItemKind::checkBox);
        DlgDefineItem(kLinksSourceField, DlgItemKind::text);
        return 1;
    case kDlgEventSetUp:
        fillList(0);
        return 1;
    case kDlgEventItemHit: {
        const std::vector<int32_t> selected = DlgListSelectedRows(kLinksList);
        const int32_t row = selected.empty() ? 0 : selected.front();
        switch (event.item) {
        case kLinksList: showSelection(); break;
        case kLinksAutomatic: setOption(OLEUPDATE_ALWAYS); break;
        case kLinksManual: setOption(OLEUPDATE_ONCALL); break;
        case kLinksChangeSource:
            // A new source must name a file that is there; a refused one changes nothing.
            if (PictureBoxItem* box = selectedLink()) {
                const std::string name = DlgGetItemText(kLinksSourceField);
                if (links_->SetLinkSource(box, name, fileNameLengthOf(name), true) != S_OK) AlertBeep();
            }
            // Reading the source back replaces refused text in the field with the stored name.
            fillList(row);
            break;
        case kLinksBreakLink:
            if (PictureBoxItem* box = selectedLink()) links_->CancelLink(box);
            fillList(row);
            break;
        default: break;
        }
        return 1;
    }
    default:
        return 0;
    }
}

int32_t editLinksCommand(CommandRequest&) {
    if (!linksCommandEnabled()) {
        AlertBeep();
        return 0;
    }
    // The dialog holds the container while it runs; its last release deletes it, also when
    // the run ends by an exception.
    struct Held {
        // The container's count starts at 0 and its destructor is private, so it must live on the
        // heap and end through Release: AddRef takes the count to 1, and Release brings it back to
        // 0.
        OleLinkContainer* links = new OleLinkContainer(0);
        Held() { links->AddRef(); }
        ~Held() { links->Release(); }
    } held;
    // Declared after held so that it is destroyed first: the pane keeps the container as a bare
    // pointer and takes no reference of its own.
    LinksDialogPane pane(held.links);
    DlgRunModal(&pane);
    return 0;
}
