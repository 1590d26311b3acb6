// The panes of a project window: a tree whose root fills the window's client area and
// whose child panes each take part of their parent along one axis, behind a separator.
// Every pane shows one layout at a time in its own frame, offers the project's layouts as
// tabs and keeps one view per layout, so that each layout keeps its scroll and zoom in
// each pane. The root pane shows the layouts' own views (the views the rest of the program
// knows as the layout's); the views of child panes are the panes' own. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "document/document_index.h"
#include "document/project_object.h"
#include "view/layout_tab_bar.h"
#include "view/layout_view_control.h"

class DocumentRecord;
class LayoutContentControl;
class LayoutView;
class LayoutWindowFrame;
class PaneSeparator;

class ProjectPane : public ControlGroup, public ProjectListener, public LayoutChoiceListener {
public:
    // With documentViews, the pane shows the layouts' own views instead of making its own.
    ProjectPane(ProjectObject* project, DrawingPort* window, ProjectPane* parent, uint8_t orientation,
                int32_t splitPosition, bool documentViews = false);
    ~ProjectPane() override;

    ProjectObject* project() const { return project_; }
    ProjectPane* parentPane() const { return parentPane_; }
    const std::vector<ProjectPane*>& childPanes() const { return childPanes_; }
    LayoutWindowFrame* frame() const { return frame_; }
    LayoutTabBar* tabBar() const { return tabBar_; }
    PaneSeparator* separator() const { return separator_; }
    const std::map<int32_t, LayoutView*>& views() const { return views_; }
    int32_t splitPosition() const { return splitPosition_; }
    uint8_t orientation() const { return orientation_; }
    ProjectPane* rememberedPane() const { return rememberedPane_; }

    // The tree.
    bool splitPane(uint8_t orientation);
    void splitPaneAt(uint8_t orientation, int32_t position);
    void closeChildPane(ProjectPane* child);
    void closeAllChildPanes();
    // This pane, the last child of the old root, takes the root's place and its other
    // children; the window then makes it its root and deletes the old one.
    void promoteToRoot(ProjectPane* oldRoot);
    bool canSplit(uint8_t orientation);
    // The pane's own part: its frame and tab bar, with its separator.
    void currentSize(IntRect* out) const;
    void minimumSize(IntRect* out);
    void minimumExtent(IntRect* out, const ProjectPane* stop);
    void setSplitPosition(int32_t position);
    void setSplitPositionAndRelayout(int32_t position);
    static void adjustSplit(ProjectPane* pane, int32_t delta, uint8_t orientation);
    int32_t paneCount() const;
    void collectPanes(std::vector<ProjectPane*>& out);
    bool containsPane(const ProjectPane* pane) const;
    ProjectPane* activePane();
    // Posts the frame's close of this pane to the window.
    void requestClosePane();
    void setOrientation(uint8_t orientation);
    void updateWindowTitle();
    DocumentIndex documentIndexShown() const;
    LayoutContentControl* contentControlOf() const;
    void selectLayoutTab(DocumentIndex index);

    // The views.
    void addViewForDocument(int32_t id);
    void removeViewForDocument(int32_t id);
    void destroyPaneViews();
    void copyViews(const std::map<int32_t, LayoutView*>& source, bool makeCopies);
    // Adds a view of the layout's own (a root pane's; the layout owns it).
    void addDocumentView(int32_t id, LayoutView* view);
    // Views that show a master page no other view shows leave master mode.
    void releaseMasterPages();
    // The pane's own views go back to the default zoom and to the first page. The layouts'
    // own views (a root pane's) keep theirs: other windows and the stored file share them.
    void resetViewZoom();

    // Controls.
    void preferredSize(IntRect* out) override { minimumExtent(out, nullptr); }
    bool contains(const LayoutViewControl* control) const override;
    bool isActive() const override;
    bool takeActivation(LayoutViewControl* from, LayoutViewControl* target) override;
    void activate(bool active) override;
    void setActiveChild(LayoutViewControl* control, bool active) override;
    void notify(int32_t value) override;
    void mouseWheel(WPARAM wParam, LPARAM lParam) override;
    void rectChanged(const IntRect& oldRect) override;
    void layout() override;

    // The project's notices.
    void layoutAdded(DocumentIndex index) override;
    void layoutRemoved(DocumentIndex index) override;
    void projectNameChanged() override { updateWindowTitle(); }
    // A layout added to the project is selected in the project's front window, by its root
    // pane or a pane that shows no layout.
    void layoutKeyAssigned(DocumentIndex index) override;
    void projectDestroyed(ProjectObject* project) override;
    void singleLayoutModeChanged() override { layout(); }
    void layoutVisibilityChanged(DocumentRecord* record, bool shown) override;
    bool layoutQuestion(DocumentRecord* record) override;
    // The window was opened (window, whether hidden, another pane: none is ever passed, as
    // the notice's values are 32 bits): its root pane resets its own views and selects the
    // project's first shown layout.
    void projectNoticeWithArguments(int32_t window, int32_t hidden, int32_t otherPane) override;
    // The tab bar's.
    void layoutChosen(DocumentIndex index) override;
    void layoutRenamed(DocumentIndex index) override;

private:
    void leaveProject();
    void moveChildInto(ProjectPane* child, ProjectPane* to, bool atFront);

    ProjectObject* project_;
    ProjectPane* parentPane_;
    ProjectPane* rememberedPane_ = nullptr;
    std::vector<ProjectPane*> childPanes_;
    LayoutWindowFrame* frame_ = nullptr;
    LayoutTabBar* tabBar_ = nullptr;
    PaneSeparator* separator_ = nullptr;
    std::map<int32_t, LayoutView*> views_;
    std::map<int32_t, bool> ownsView_;
    int32_t splitPosition_;
    uint8_t orientation_;
    bool documentViews_;
};

// The pane with the keyboard focus, else the remembered one.
ProjectPane* layoutWindowObject(ProjectPane* pane);
// The view the pane keeps for the record's layout (null: for the layout its frame shows,
// else its first); null when it keeps none.
LayoutView* windowLayoutView(ProjectPane* pane, const DocumentRecord* record);
// The pane whose frame lies under a point of the window, searching down the panes from
// the given one (null: the point is on tabs, a separator or nothing), and its view.
ProjectPane* paneAtPoint(ProjectPane* pane, IntPoint point);
LayoutView* viewAtPoint(ProjectPane* pane, IntPoint point);
// The separator text between the project's and the layout's names in a window title.
extern const char* const kTitleLayoutSeparator;
