// The Links dialog (command 212): the current document's linked objects listed by their
// source and update option, through the link container (shell/ole/ole_links.h). A link
// can be set to update automatically or by hand, given another source, or cut loose (the
// box keeps its picture). Update Now and Open Source stay greyed: no object server runs to
// bring a source's picture. Changes take effect at once. Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/ui/dialog_manager.h"

class OleLinkContainer;
class PictureBoxItem;
struct CommandRequest;

constexpr int16_t kLinksDialogId = 212;
enum : int16_t {
    kLinksList = 3,
    kLinksUpdateNow = 4,
    kLinksOpenSource = 5,
    kLinksChangeSource = 6,
    kLinksBreakLink = 7,
    kLinksAutomatic = 8,
    kLinksManual = 9,
    kLinksSourceField = 10,
};

class LinksDialogPane : public DialogPane {
public:
    explicit LinksDialogPane(OleLinkContainer* links);
    int32_t handleEvent(DialogEvent& event) override;
    // The boxes listed, in the order of their rows.
    const std::vector<PictureBoxItem*>& rows() const { return rows_; }

private:
    void fillList(int32_t select);
    void showSelection();
    PictureBoxItem* selectedLink() const;
    void setOption(uint32_t option);
    OleLinkContainer* links_;
    std::vector<PictureBoxItem*> rows_;
};

// A link's row text: its source's display name and its update option.
std::string linkRowText(const std::string& source, uint32_t option);

// The command: the dialog over a new link container for the window; nothing (a beep)
// when the current document has no links. 0 when handled.
int32_t editLinksCommand(CommandRequest& request);
