// The layout tabs of a project window: one tab per layout of the project that is not
// hidden, labelled with its name, kept in step with the project (layouts added, removed,
// renamed, hidden or shown, the single-layout mode hiding the strip) and telling its
// listeners which layout the user chose. Window thread only.
#pragma once

#include <cstdint>
#include <set>

#include "document/document_index.h"
#include "document/document_listener.h"
#include "document/project_object.h"
#include "view/layout_tab_control.h"

class DocumentRecord;

class LayoutChoiceListener {
public:
    virtual ~LayoutChoiceListener() = default;
    // The layout of the tab chosen, kNoDocument for a tab without one.
    virtual void layoutChosen(DocumentIndex index) = 0;
    virtual void layoutRenamed(DocumentIndex) {}
};

class LayoutTabBar;

// The commands of a tab's menu in their order (0: a separator).
constexpr uint16_t kLayoutTabMenuCommands[] = {701, 702, 703, 0, 705, 706};

// The value of a tab: its layout, listened to for its name.
class LayoutTabEntry : public DocumentListener {
public:
    LayoutTabEntry(LayoutTabControl* control, LayoutTabBar* bar, DocumentIndex index);
    ~LayoutTabEntry() override;
    void documentRenamed() override;
    DocumentIndex index() const { return index_; }

private:
    LayoutTabControl* control_;
    LayoutTabBar* bar_;
    DocumentRecord* record_;
    DocumentIndex index_;
    int32_t documentId_;  // the record is listened to only while the slot still holds it
};

class LayoutTabBar : public ControlGroup, public ProjectListener, public TabListener {
public:
    LayoutTabBar(DrawingPort* window, ProjectObject* project);
    ~LayoutTabBar() override;

    void preferredSize(IntRect* out) override { tabControl_->preferredSize(out); }
    bool contains(const LayoutViewControl* control) const override {
        return control == this || tabControl_->contains(control);
    }
    void layout() override;

    int16_t tabOfLayout(DocumentIndex index);
    void selectTabOfLayout(DocumentIndex index);
    void addLayoutTab(DocumentIndex index);
    void removeLayoutTab(DocumentIndex index);
    bool hasLayout(const DocumentRecord* record);
    void layoutShownChanged(DocumentRecord* record, bool shown);
    void notifyLayoutRenamed(DocumentIndex index);

    void addChoiceListener(LayoutChoiceListener* l) { choiceListeners_.insert(l); }
    void removeChoiceListener(LayoutChoiceListener* l) { choiceListeners_.erase(l); }
    LayoutTabControl* tabControl() const { return tabControl_; }
    ProjectObject* project() const { return project_; }

    // The project's notices.
    void layoutAdded(DocumentIndex index) override { addLayoutTab(index); }
    void layoutRemoved(DocumentIndex index) override { removeLayoutTab(index); }
    void projectDestroyed(ProjectObject* project) override;
    void singleLayoutModeChanged() override;
    void layoutVisibilityChanged(DocumentRecord* record, bool shown) override { layoutShownChanged(record, shown); }
    bool layoutQuestion(DocumentRecord* record) override { return hasLayout(record); }
    // The tab control's.
    void tabChanged(int16_t previous, int16_t current) override;
    // The tab's menu: its layout becomes the window's, and the command chosen goes to the frame.
    void tabHit(int16_t tab) override;

private:
    LayoutTabEntry* entryOf(int16_t tab);
    std::set<LayoutChoiceListener*> choiceListeners_;
    ProjectObject* project_;
    LayoutTabControl* tabControl_;
};
