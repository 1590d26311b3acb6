// The linked OLE objects of the current document for the Links dialog: the walk over
// its picture boxes, and the link container through which the dialog lists a link,
// reads and sets its update option and source, updates it and cuts it loose. A link
// is named to the dialog by its picture box. Links are kept passive: no server binds
// their source, so an update answers that none runs and the stored picture stays.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/ole_objects.h"

class PictureBoxItem;

// The next picture box of the current document that holds a linked object; restart
// begins the walk again. Null at the end (the walk then starts over).
PictureBoxItem* nextLinkedBox(bool restart);

class OleLinkContainer : public OleUnknown {
public:
    explicit OleLinkContainer(uint32_t window) : window_(window) {}
    HRESULT QueryInterface(OleInterface, void** out) override;
    uint32_t AddRef() override { return ++refCount_; }
    uint32_t Release() override;

    // 0 starts the walk; answers 0 at its end.
    PictureBoxItem* GetNextLink(PictureBoxItem* link) { return nextLinkedBox(link == nullptr); }
    HRESULT GetLinkUpdateOptions(PictureBoxItem* link, uint32_t* option) const;
    // A changed option marks the document changed.
    HRESULT SetLinkUpdateOptions(PictureBoxItem* link, uint32_t option);
    HRESULT GetLinkSource(PictureBoxItem* link, std::string* displayName, uint32_t* fileNameLength,
                          bool* sourceAvailable, bool* selected) const;
    // The source's new name is kept; with validate a name that names no file is refused.
    HRESULT SetLinkSource(PictureBoxItem* link, const std::string& displayName, uint32_t fileNameLength, bool validate);
    HRESULT UpdateLink(PictureBoxItem* link, bool showError);
    HRESULT OpenLinkSource(PictureBoxItem* link);
    // The box keeps its picture and loses its object; a record other boxes share stays
    // theirs.
    HRESULT CancelLink(PictureBoxItem* link);

private:
    ~OleLinkContainer() override = default;
    uint32_t window_;
    uint32_t refCount_ = 0;
};

// The Links command: whether the current document has links to list.
bool linksCommandEnabled();
