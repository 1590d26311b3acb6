// Telling the views of a document that a spread's pages changed: each view that shows the
// spread draws it again. The views hear a SpreadRefreshMessage (a given spread) or a
// CurrentSpreadRefreshMessage (the spread of each view's own current item); what a view
// draws again is the interface's, through the refresher it installs. Window thread only.
#pragma once

#include <cstdint>

#include "document/document_listener.h"

class ItemObject;
class LayoutView;

// Draws the spread again in the view when the view shows it.
using SpreadRefresher = void (*)(LayoutView& view, const ItemObject* spread);
// Installs the refresher (null: none, the messages do nothing) and answers the previous one.
SpreadRefresher setSpreadRefresher(SpreadRefresher refresher);
void refreshIfSpreadVisible(LayoutView& view, const ItemObject* spread);

class SpreadRefreshMessage : public DocumentNotification {
public:
    explicit SpreadRefreshMessage(const ItemObject* spread) : spread_(spread) {}
    void applyTo(DocumentListener& listener) const override;

private:
    const ItemObject* spread_;
};
class CurrentSpreadRefreshMessage : public DocumentNotification {
public:
    void applyTo(DocumentListener& listener) const override;
};

// The views of the object's document hear a SpreadRefreshMessage for its spread (the
// object a spread or an item on one). 4 for a null object or one outside a document.
int32_t notifyPageChanged(const ItemObject* spreadObject);
// Add-on entry, slot 2786: the views of the document redraw the spread of their current
// item. 4 for the id -1 or one no open document has.
int32_t apiRefreshCurrentSpreads(int32_t documentId);
