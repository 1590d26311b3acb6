/*
 * Divides a layout window into a tree of panes, each with a tab bar, a frame and its own map of
 * views by document id. A child's split position counts from its parent's near edge, and layout
 * places the children from the far side inwards, leaving the rest to the pane itself; splitting,
 * closing and promoting therefore restate positions when a pane changes parents. Notices from the
 * project add and remove views, and a choice in the tab bar puts one of them into the frame.
 * ownsView_ tells which views the pane must destroy. Views can also end elsewhere, so the registry
 * is asked before one is destroyed.
 */
#include "view/project_pane.h"

#include <algorithm>

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/document_settings_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/project_window_context.h"
#include "document/rulers.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/numbered_names.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"
#include "view/layout_tab_control.h"
#include "view/layout_window_frame.h"
#include "view/layout_window_proc.h"
#include "view/split_boxes.h"

const char* const kTitleLayoutSeparator = " : ";

namespace {

constexpr int32_t kInterfaceRefresh = 1;
constexpr size_t kMaxTitleLength = 255;

// Null covers a table not yet built, a negative index and an index no longer valid, so callers
// test just the result.
DocumentRecord* recordAt(DocumentIndex index) {
    if (!documentTableBuilt() || index < 0 || !documentTable().isValidDocumentIndex(index)) return nullptr;
    return documentTable().documentAtIndex(index);
}

// There are three kinds of answer: 0 for kNoDocument, -1 for an index without a record, else the
// record's id. The view methods refuse -1, while 0 is a key like any other.
int32_t idOfIndex(DocumentIndex index) {
    if (index == kNoDocument) return 0;
    const DocumentRecord* record = recordAt(index);
    return record ? record->documentId : -1;
}

int32_t widthOf(const IntRect& r) { return r.right - r.left; }
int32_t heightOf(const IntRect& r) { return r.bottom - r.top; }
// Limits instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
int16_t toShort(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

ProjectPane::ProjectPane(ProjectObject* project, DrawingPort* window, ProjectPane* parent, uint8_t orientation,
                         int32_t splitPosition, bool documentViews)
    : ControlGroup(nullptr, window),
      project_(project),
      parentPane_(parent),
      splitPosition_(splitPosition),
      orientation_(parent ? orientation : 0),
      documentViews_(documentViews) {
    tabBar_ = new LayoutTabBar(window, project);
    addChild(tabBar_);
    frame_ = new LayoutWindowFrame(nullptr, window, this);
    addChild(frame_);
    frame_->setSplitOwner(this);
    if (parent) {
        // Only a child pane has a separator, at its near edge. The root has nothing before it, so
        // its orientation is held at 0.
        separator_ = new PaneSeparator(window, this, orientation_);
        addChild(separator_);
        frame_->setCloseBox(true);
    } else {
        takeActivation(nullptr, this);
    }
    tabBar_->addChoiceListener(this);
    if (project_) project_->addProjectListener(this);
    layout();
    // Layouts that already exist go through the same method as later notices, so both follow the
    // same rules for which view is used.
    if (project_)
        for (DocumentRecord* record : project_->layoutRecords()) layoutAdded(record->documentIndex);
}

ProjectPane::~ProjectPane() {
    // Must come first: it works on the views that destroyPaneViews destroys below.
    releaseMasterPages();
    tabBar_->removeChoiceListener(this);
    leaveProject();
    destroyPaneViews();
    // The list holds bare pointers; clearing it destroys no pane.
    childPanes_.clear();
}

void ProjectPane::leaveProject() {
    if (!project_) return;
    auto& l = project_->listeners;
    // The cast gives the address under which the pane was entered as a listener, which can differ
    // from its own address because it has several base classes. A pane that is no longer in the
    // list is no error.
    l.erase(std::remove(l.begin(), l.end(), static_cast<ProjectListener*>(this)), l.end());
}

// ---- The tree

bool ProjectPane::splitPane(uint8_t orientation) {
    if (!canSplit(orientation)) return false;
    DocumentFlagSaver saver = paneFlagSaver(this);
    // The pane's own part is halved; its child panes keep theirs.
    IntRect own;
    currentSize(&own);
    // The position counts from this pane's near edge: an own part 801 wide is split at 400.
    splitPaneAt(orientation, orientation == kSideBySide ? widthOf(own) / 2 : heightOf(own) / 2);
    return true;
}

// Added up from the pane's own controls, because its rectangle also takes in its child panes. The
// separator adds to the size only along its axis.
void ProjectPane::currentSize(IntRect* out) const {
    int32_t w = widthOf(frame_->rect()), h = heightOf(frame_->rect()) + heightOf(tabBar_->rect());
    if (separator_) {
        if (orientation_ == kSideBySide) w += widthOf(separator_->rect());
        else h += heightOf(separator_->rect());
    }
    *out = {0, 0, toShort(w), toShort(h)};
}

// Keeps the control children and childPanes_ in step. The split position is left as it was, so the
// caller restates it where the near edge differs.
void ProjectPane::moveChildInto(ProjectPane* child, ProjectPane* to, bool atFront) {
    removeChild(child);
    childPanes_.erase(std::remove(childPanes_.begin(), childPanes_.end(), child), childPanes_.end());
    child->parentPane_ = to;
    if (atFront) to->childPanes_.insert(to->childPanes_.begin(), child);
    else to->childPanes_.push_back(child);
    to->addChild(child);
}

void ProjectPane::splitPaneAt(uint8_t orientation, int32_t position) {
    auto* child = new ProjectPane(project_, window(), this, orientation, position);
    // The new pane has views of its own; they take over the state of this pane's views, so both
    // start at the same place and then move independently.
    child->copyViews(views_, false);
    // A split in the same orientation as the last one takes that pane inside the new one.
    if (!childPanes_.empty() && childPanes_.back()->orientation_ == orientation) {
        // With the last pane at 600 and the new one at 300, the last becomes the new pane's child
        // at 300 and so still begins at 600 in this pane.
        ProjectPane* last = childPanes_.back();
        moveChildInto(last, child, false);
        // It stays where it is, now counted from the new pane's near edge; its own
        // children, counted from its edge, stay too.
        last->splitPosition_ -= position;
    }
    childPanes_.push_back(child);
    child->tabBar_->selectTabOfLayout(documentIndexShown());
    addChild(child);
    // Once there are two panes this one can be closed as well, so even the root gets a close box.
    frame_->setCloseBox(true);
    layout();
    deliverNotify(child, 0);
}

void ProjectPane::closeChildPane(ProjectPane* child) {
    auto at = std::find(childPanes_.begin(), childPanes_.end(), child);
    if (at == childPanes_.end()) return;
    // The place is kept as a number because the erase below invalidates the iterator. The
    // successor goes into the same slot, since layout depends on the order from far to near.
    const auto slot = at - childPanes_.begin();
    removeChild(child);
    childPanes_.erase(at);
    if (!child->childPanes_.empty()) {
        // The child's last pane takes its place, and the child's other panes go under it.
        ProjectPane* g = child->childPanes_.back();
        child->removeChild(g);
        child->childPanes_.pop_back();
        g->parentPane_ = this;
        addChild(g);
        childPanes_.insert(childPanes_.begin() + slot, g);
        // g's split is restated from this pane's near edge; g's own children keep theirs,
        // counted from g's edge, which does not move along the axis.
        if (g->orientation_ == child->orientation_) {
            // A pane at 200 inside a child at 400 ends up at 600.
            g->splitPosition_ += child->splitPosition_;
        } else {
            g->setOrientation(child->orientation_);
            g->splitPosition_ = child->splitPosition_;
        }
        // Taken from the back and put at the front, the panes keep their order and stand before
        // g's own children.
        while (!child->childPanes_.empty()) {
            ProjectPane* rest = child->childPanes_.back();
            child->moveChildInto(rest, g, true);
        }
    }
    // Forgotten before the delete, or the pointer would outlive its pane. Panes moved out above no
    // longer belong to the child, so a remembered one among them is kept.
    if (rememberedPane_ && child->containsPane(rememberedPane_)) rememberedPane_ = nullptr;
    delete child;
    if (!parentPane_ && childPanes_.empty()) frame_->setCloseBox(false);
    // The activation stays with an active pane of this subtree; failing that it goes to the
    // remembered pane, else to this one.
    ProjectPane* next = isActive() ? this : activePane();
    if (!next) next = rememberedPane_ ? rememberedPane_ : this;
    if (next == this) takeActivation(nullptr, this);
    else next->takeActivation(nullptr, next);
    layout();
}

// The front is read anew each time, because closing a pane that has children puts one of them in
// its slot. Each pass deletes one pane, so the loop ends.
void ProjectPane::closeAllChildPanes() {
    while (!childPanes_.empty()) closeChildPane(childPanes_.front());
}

// Does nothing unless this pane is a direct child of the old root. Its children along its axis are
// restated first, while splitPosition_ still holds: a child at 200 in a pane at 400 goes to 600.
// The old root ends without child panes and is not deleted here.
void ProjectPane::promoteToRoot(ProjectPane* oldRoot) {
    if (!oldRoot || parentPane_ != oldRoot) return;
    // This pane's own children counted from its near edge, which becomes the window's.
    for (ProjectPane* child : childPanes_) adjustSplit(child, splitPosition_, orientation_);
    oldRoot->removeChild(this);
    oldRoot->childPanes_.erase(std::remove(oldRoot->childPanes_.begin(), oldRoot->childPanes_.end(), this),
                               oldRoot->childPanes_.end());
    // A copy is walked because moveChildInto takes each pane out of the old root's list. Going
    // backwards and inserting at the front keeps their order, ahead of this pane's own children.
    std::vector<ProjectPane*> others = oldRoot->childPanes_;
    for (auto it = others.rbegin(); it != others.rend(); ++it) oldRoot->moveChildInto(*it, this, true);
    // The root shows the layouts' own views: they take this pane's states.
    for (auto& [id, mine] : views_) {
        auto theirs = oldRoot->views_.find(id);
        // Views the old root made for itself are left with it; the exchange is for views it merely
        // borrowed and that this pane has a counterpart for.
        if (theirs == oldRoot->views_.end() || oldRoot->ownsView_[id] || !theirs->second || !mine) continue;
        *theirs->second = *mine;
        const bool shown = frame_->view() == mine;
        // The frame lets go of the view before it may be destroyed and gets the replacement once
        // the maps are in order.
        if (shown) frame_->setView(nullptr);
        if (ownsView_[id]) destroyLayoutView(viewRegistry(), mine);
        mine = theirs->second;
        ownsView_[id] = false;
        oldRoot->views_.erase(theirs);
        oldRoot->ownsView_.erase(id);
        if (shown) frame_->setView(mine);
    }
    // From now on layoutAdded gives this pane a layout's own view where there is one.
    documentViews_ = true;
    parentPane_ = nullptr;
    splitPosition_ = 0;
    orientation_ = 0;
    if (separator_) {
        removeAndDestroyChild(separator_);
        separator_ = nullptr;
    }
    clearBindings();
    setRect(oldRoot->rect());
    if (childPanes_.empty()) frame_->setCloseBox(false);
    layout();
}

bool ProjectPane::canSplit(uint8_t orientation) {
    // The pane's own part must hold two panes of its least size; its children keep theirs.
    IntRect least, own;
    minimumSize(&least);
    currentSize(&own);
    if (orientation == kSideBySide) return widthOf(own) >= 2 * widthOf(least);
    return heightOf(own) >= 2 * heightOf(least);
}

// Bar and frame lie one above the other, so the wider one sets the width and the heights add up.
void ProjectPane::minimumSize(IntRect* out) {
    IntRect bar, own;
    tabBar_->preferredSize(&bar);
    frame_->preferredSize(&own);
    int32_t w = std::max(widthOf(bar), widthOf(own)), h = heightOf(bar) + heightOf(own);
    // The separator's thickness along the axis, whether or not it is placed yet.
    if (separator_) {
        if (orientation_ == kSideBySide) w += kPaneSeparatorThickness;
        else h += kPaneSeparatorThickness;
    }
    *out = {0, 0, toShort(w), toShort(h)};
}

// Works outwards from the child nearest this pane, the last in the list, and leaves out stop and
// the children before it. An own size of 100 by 80 with a nearest child of 100 by 120 at the side
// makes 200 by 120; a farther stacked child of 150 by 60 makes it 200 by 180.
void ProjectPane::minimumExtent(IntRect* out, const ProjectPane* stop) {
    minimumSize(out);
    int32_t w = widthOf(*out), h = heightOf(*out);
    for (auto it = childPanes_.rbegin(); it != childPanes_.rend() && *it != stop; ++it) {
        IntRect c;
        (*it)->minimumExtent(&c, nullptr);
        if ((*it)->orientation_ == kSideBySide) {
            w += widthOf(c);
            h = std::max(h, heightOf(c));
        } else {
            h += heightOf(c);
            w = std::max(w, widthOf(c));
        }
    }
    *out = {0, 0, toShort(w), toShort(h)};
}

// Children along the same axis move the opposite way and so stay where they are in the window:
// when this pane goes from 300 to 350, a child at 200 goes to 150, still 500 from the parent's
// edge. adjustSplit's lower limit can hold one back.
void ProjectPane::setSplitPosition(int32_t position) {
    const int32_t change = position - splitPosition_;
    splitPosition_ = position;
    for (ProjectPane* child : childPanes_) adjustSplit(child, -change, orientation_);
}

void ProjectPane::setSplitPositionAndRelayout(int32_t position) {
    setSplitPosition(position);
    // A pane's place is given by its parent, so the parent has to lay out again; the root's
    // position needs no layout.
    if (parentPane_) parentPane_->layout();
}

void ProjectPane::adjustSplit(ProjectPane* pane, int32_t delta, uint8_t orientation) {
    if (!pane) return;
    // The search stops at the first pane split along the axis, since deeper ones count from that
    // pane's edge. A pane split the other way keeps its position, but its children are searched
    // because they share its near edge on this axis. With a least size of 120, a split of 150
    // moved by -50 stops at 120.
    if (pane->orientation_ == orientation) {
        // The split is the room left before the pane: at least its parent's own least
        // size (the pane's own least extent lies beyond the split, not before it).
        IntRect least{};
        if (pane->parentPane_) pane->parentPane_->minimumSize(&least);
        pane->splitPosition_ =
            std::max(pane->splitPosition_ + delta, orientation == kSideBySide ? widthOf(least) : heightOf(least));
        return;
    }
    for (ProjectPane* child : pane->childPanes_) adjustSplit(child, delta, orientation);
}

int32_t ProjectPane::paneCount() const {
    int32_t count = 1;
    for (const ProjectPane* child : childPanes_) count += child->paneCount();
    return count;
}

// A pane comes before its children in the list, and whatever the list already held is kept.
void ProjectPane::collectPanes(std::vector<ProjectPane*>& out) {
    out.push_back(this);
    for (ProjectPane* child : childPanes_) child->collectPanes(out);
}

bool ProjectPane::containsPane(const ProjectPane* pane) const {
    if (pane == this) return true;
    return std::any_of(childPanes_.begin(), childPanes_.end(), [pane](const ProjectPane* c) { return c->containsPane(pane); });
}

ProjectPane* ProjectPane::activePane() {
    if (isActive()) return this;
    for (ProjectPane* child : childPanes_)
        if (ProjectPane* found = child->activePane()) return found;
    return nullptr;
}

// Goes the way of a click on the close box, so a requested close and a clicked one are treated
// alike.
void ProjectPane::requestClosePane() { frame_->controlClicked(frame_->closeBox()); }

void ProjectPane::setOrientation(uint8_t orientation) {
    orientation_ = orientation;
    if (separator_) separator_->setOrientation(orientation);
}

void ProjectPane::updateWindowTitle() {
    if (!project_ || !parentWindow()) return;
    std::string title = project_->name.str();
    const LayoutView* view = frame_->view();
    // The layout's name is left out in single layout mode, and also while the frame shows no view
    // or the document has no name.
    if (view && !project_->singleLayoutMode)
        if (const DocumentRecord* record = recordAt(documentIndexShown()))
            if (const StringBuffer* name = documentNameString(*record))
                title += kTitleLayoutSeparator + std::string(name->view());
    // Cut to whole characters: names are UTF-8.
    SetWindowTextA(parentWindow(), CutToCharacters(title, kMaxTitleLength).c_str());
}

DocumentIndex ProjectPane::documentIndexShown() const {
    const LayoutView* view = frame_->view();
    if (!view || !documentTableBuilt()) return kNoDocument;
    return documentTable().documentIndexOfId(view->documentId());
}

LayoutContentControl* ProjectPane::contentControlOf() const { return frame_ ? frame_->content() : nullptr; }

void ProjectPane::selectLayoutTab(DocumentIndex index) {
    if (tabBar_) tabBar_->selectTabOfLayout(index);
}

// ---- The views

void ProjectPane::addViewForDocument(int32_t id) {
    // A second request for the same document keeps the view there is, with its state.
    if (id == -1 || views_.count(id)) return;
    // A view that could not be made leaves no entry, so the map does not gain a null view here.
    if (LayoutView* view = createLayoutView(viewRegistry(), id)) {
        views_[id] = view;
        ownsView_[id] = true;
    }
}

// The view replaces the one the pane had for the document, and it is marked as borrowed: the pane
// shows it but does not destroy it.
void ProjectPane::addDocumentView(int32_t id, LayoutView* view) {
    if (id == -1 || !view) return;
    removeViewForDocument(id);
    views_[id] = view;
    ownsView_[id] = false;
}

void ProjectPane::removeViewForDocument(int32_t id) {
    auto it = views_.find(id);
    if (id == -1 || it == views_.end()) return;
    // The frame has to let go before the view is destroyed. A borrowed view, or one that has
    // already ended, is just forgotten.
    if (frame_->view() == it->second) frame_->setView(nullptr);
    if (ownsView_[id] && viewRegistry().holds(it->second)) destroyLayoutView(viewRegistry(), it->second);
    views_.erase(it);
    ownsView_.erase(id);
}

void ProjectPane::destroyPaneViews() {
    for (auto& [id, view] : views_) {
        frame_->viewClosing(id);
        if (ownsView_[id] && viewRegistry().holds(view)) destroyLayoutView(viewRegistry(), view);
    }
    // The maps are emptied after the loop; erasing entries inside it would invalidate its
    // iterator.
    views_.clear();
    ownsView_.clear();
}

// With makeCopies the pane gets new views of its own. Without it the state is copied into the
// views it already has, and documents it has no view for are passed over.
void ProjectPane::copyViews(const std::map<int32_t, LayoutView*>& source, bool makeCopies) {
    for (const auto& [id, view] : source) {
        if (!view) continue;
        if (makeCopies) {
            removeViewForDocument(id);
            views_[id] = createLayoutViewCopy(viewRegistry(), *view);
            ownsView_[id] = true;
        } else if (auto mine = views_.find(id); mine != views_.end() && mine->second && mine->second != view) {
            *mine->second = *view;
        }
    }
}

void ProjectPane::releaseMasterPages() {
    for (auto& [id, view] : views_) {
        if (!ownsView_[id] || !view || !viewRegistry().holds(view) || !view->showingMaster) continue;
        // Another view showing the same master page keeps it.
        int32_t count = 0;
        // The whole registry is searched, so views in other panes and windows count too. If none
        // of them shows the master page, the view is taken off it unless the document is
        // read-only.
        for (LayoutView* other : viewRegistry().views())
            if (other != view && other->documentId() == view->documentId() && other->showingMaster &&
                other->masterPage == view->masterPage)
                ++count;
        const DocumentRecord* record = view->document();
        if (count == 0 && record && !isDocumentReadOnly(*record)) showMasterPage(*view, 0, true);
    }
}

void ProjectPane::resetViewZoom() {
    const DocumentSettingsRecord* settings = defaultDocumentSettings();
    // A missing or non-positive stored scale counts as 1. A stored 0.5 with a document factor of 2
    // gives a view scale of 1. Borrowed views keep their zoom.
    const Fixed stored = settings && settings->scale > 0 ? settings->scale : kFixedOne;
    for (auto& [id, view] : views_) {
        if (!ownsView_[id] || !view || !viewRegistry().holds(view)) continue;
        view->setViewScale(FixedMultiply(stored, documentScaleFactor(view->document())));
        scrollViewToPage(*view, -1);
    }
}

// ---- Controls

bool ProjectPane::contains(const LayoutViewControl* control) const {
    // Child panes are left out on purpose: takeActivation relies on this to find out whose control
    // the target is.
    return control == this || frame_->contains(control) || tabBar_->contains(control) ||
           (separator_ && separator_->contains(control));
}

bool ProjectPane::isActive() const { return frame_->isActive() || tabBar_->isActive(); }

bool ProjectPane::takeActivation(LayoutViewControl* from, LayoutViewControl* target) {
    // The pane itself as target stands for its frame.
    LayoutViewControl* aim = target == this ? frame_ : target;
    if (aim && !frame_->contains(aim)) {
        // A target in a child pane is that pane's to take.
        for (ProjectPane* child : childPanes_)
            if (child->contains(aim) || child->containsPane(dynamic_cast<const ProjectPane*>(aim)))
                return child->takeActivation(from, target);
    }
    if (!frame_->takeActivation(from, aim ? aim : frame_)) return false;
    // Named with its class so that the base version runs rather than the override below. It is
    // reached only when the frame accepted the activation.
    ControlGroup::setActiveChild(frame_, true);
    return true;
}

void ProjectPane::activate(bool active) { frame_->activate(active); }

void ProjectPane::setActiveChild(LayoutViewControl*, bool active) {
    // The child panes' bars and frames are told 0 before this pane's own parts are told their new
    // state, so direct children do not look active beside it.
    for (ProjectPane* child : childPanes_) {
        deliverNotify(child->tabBar_, 0);
        deliverNotify(child->frame_, 0);
    }
    deliverNotify(tabBar_, active ? 1 : 0);
    deliverNotify(frame_, active ? 1 : 0);
    if (active) {
        RequestUiUpdate(kInterfaceRefresh);
        updateWindowTitle();
    }
}

// Reaches this pane's own bar and frame; child panes are not told.
void ProjectPane::notify(int32_t value) {
    deliverNotify(tabBar_, value);
    deliverNotify(frame_, value);
    if (value) RequestUiUpdate(kInterfaceRefresh);
}

void ProjectPane::mouseWheel(WPARAM wParam, LPARAM lParam) {
    // The wheel goes to the control under the mouse, whichever one is active.
    if (LayoutViewControl* child = childAtMouse()) deliverMouseWheel(child, wParam, lParam);
}

void ProjectPane::rectChanged(const IntRect&) { layout(); }

// For a pane 1000 wide with children side by side at 700 and 400, the first gets 700 to 1000, the
// second 400 to 700, and 0 to 400 stays for the pane's own bar and frame. Changing the order of
// childPanes_ changes the picture.
void ProjectPane::layout() {
    const IntRect r = rect_;
    const int32_t w = widthOf(r), h = heightOf(r);
    // Children are placed from the far side inwards; each narrows what lies nearer.
    int32_t sideEdge = r.right, stackEdge = r.bottom;
    // -1 means that no child has been placed along that axis yet, so there is no neighbour to keep
    // clear of.
    int32_t lastSide = -1, lastStack = -1;
    const int32_t nearLeft = r.left + (orientation_ == kSideBySide ? kPaneSeparatorThickness : 0);
    const int32_t nearTop = r.top + (orientation_ == kStacked ? kPaneSeparatorThickness : 0);
    IntRect own;
    minimumSize(&own);
    // The child's split along the axis of extent e: it keeps its least extent m inside the
    // pane and beside the child of its axis placed before it, and this pane its own.
    auto limitSplit = [](ProjectPane* child, int32_t e, int32_t m, int32_t ownExtent, int32_t last) {
        int32_t a = child->splitPosition_;
        // A pane without any extent yet leaves the position alone, so it survives until a real
        // rectangle arrives.
        if (e <= 0) return a;
        a = std::min(a, e - m);
        if (last >= 0) a = std::min(a, last - m);
        // Applied last, so the pane's own least size wins over the neighbour. With e 1000, m 200,
        // ownExtent 150 and last 700, a split of 600 passes the first limit of 800, is cut to 500
        // by the neighbour and stays there.
        a = std::max(a, std::min(ownExtent, e - m));
        // The limited position is stored and the child's own children are shifted with it, before
        // setRect gives the child its place. Making the window larger again does not bring the
        // earlier position back.
        child->setSplitPosition(a);
        return a;
    };
    for (ProjectPane* child : childPanes_) {
        IntRect least;
        child->minimumExtent(&least, nullptr);
        IntRect place;
        if (child->orientation_ == kSideBySide) {
            const int32_t a = limitSplit(child, w, widthOf(least), widthOf(own), lastSide);
            place = {toShort(r.left + a), toShort(nearTop), toShort(sideEdge), toShort(stackEdge)};
            sideEdge = r.left + a;
            lastSide = a;
        } else {
            const int32_t a = limitSplit(child, h, heightOf(least), heightOf(own), lastStack);
            place = {toShort(nearLeft), toShort(r.top + a), toShort(sideEdge), toShort(stackEdge)};
            stackEdge = r.top + a;
            lastStack = a;
        }
        child->clearBindings();
        child->setRect(place);
    }
    if (separator_) {
        // The separator runs along the near edge, just as far as the part the children have left
        // over.
        separator_->setRect(orientation_ == kSideBySide
                                ? IntRect{r.left, r.top, toShort(r.left + kPaneSeparatorThickness), toShort(stackEdge)}
                                : IntRect{r.left, r.top, toShort(sideEdge), toShort(r.top + kPaneSeparatorThickness)});
    }
    // A hidden tab strip takes no height and the frame reaches the bottom. With a strip of 20 and
    // a lower edge at 500, the tabs lie from 480 to 500 and the frame ends at 480.
    const int32_t strip = tabBar_->tabControl()->shown() ? kTabStripHeight : 0;
    const int32_t tabTop = std::max(nearTop, stackEdge - strip);
    tabBar_->setRect({toShort(nearLeft), toShort(tabTop), toShort(std::max(nearLeft, sideEdge)), toShort(stackEdge)});
    frame_->setRect({toShort(nearLeft), toShort(nearTop), toShort(std::max(nearLeft, sideEdge)), toShort(tabTop)});
}

// ---- The project's notices

void ProjectPane::layoutAdded(DocumentIndex index) {
    DocumentRecord* record = recordAt(index);
    // kNoDocument is let through and gets a view under id 0; a real index needs a record whose
    // layoutFlag is not set.
    if (index != kNoDocument && (!record || record->layoutFlag)) return;
    const int32_t id = idOfIndex(index);
    if (id == -1) return;
    // A pane with documentViews_ borrows the layout's own view; if the layout has none, or in
    // other panes, the pane makes one for itself.
    if (documentViews_ && record && record->layoutView) addDocumentView(id, record->layoutView);
    else addViewForDocument(id);
}

void ProjectPane::layoutRemoved(DocumentIndex index) {
    // The id comes from the record, so the notice has to arrive while the document can still be
    // found; after that the id is -1 and no view is removed.
    const int32_t id = idOfIndex(index);
    frame_->viewClosing(id);
    removeViewForDocument(id);
}

void ProjectPane::projectDestroyed(ProjectObject* project) {
    if (project != project_) return;
    leaveProject();
    // With the pointer cleared, the destructor's leaveProject returns at once and does not touch
    // the project that has gone.
    project_ = nullptr;
}

void ProjectPane::layoutVisibilityChanged(DocumentRecord* record, bool shown) {
    if (!record) return;
    const bool has = views_.count(record->documentId) != 0;
    // The pane's last view stays even when its layout is hidden, so hiding layouts does not empty
    // the pane.
    if (shown && !has) layoutAdded(record->documentIndex);
    else if (!shown && has && views_.size() > 1) removeViewForDocument(record->documentId);
}

bool ProjectPane::layoutQuestion(DocumentRecord* record) { return record && views_.count(record->documentId); }

void ProjectPane::layoutKeyAssigned(DocumentIndex index) {
    // A child pane that already shows a layout keeps it; the root, or a child still without a
    // view, follows, provided this window is the one found for the project.
    if (!project_ || (parentPane_ && frame_->view())) return;
    DrawingPort* front = nullptr;
    if (!projectWindowPort(project_, &front) || front != window()) return;
    selectLayoutTab(index);
}

void ProjectPane::projectNoticeWithArguments(int32_t window, int32_t, int32_t otherPane) {
    // Only the root of the window named in the notice answers, and only when no other pane is
    // named.
    if (parentPane_ || !project_ || otherPane != 0 || static_cast<HWND>(window) != parentWindow()) return;
    DocumentRecord* first = project_->firstVisibleLayout();
    if (!first) return;
    resetViewZoom();
    selectLayoutTab(first->documentIndex);
}

void ProjectPane::layoutChosen(DocumentIndex index) {
    if (views_.empty()) return;
    auto it = views_.find(idOfIndex(index));
    LayoutView* view = it == views_.end() ? nullptr : it->second;
    // A layout's own view may have ended under the pane: the pane forgets it.
    if (view && !viewRegistry().holds(view)) {
        // ownsView_ comes first, because the key is read from the entry that the next line erases.
        ownsView_.erase(it->first);
        views_.erase(it);
        view = nullptr;
    }
    // A layout the pane has no view for empties the frame; the title is then left as it was.
    frame_->setView(view);
    if (view) updateWindowTitle();
    RequestUiUpdate(kInterfaceRefresh);
}

void ProjectPane::layoutRenamed(DocumentIndex index) {
    if (documentIndexShown() == index) updateWindowTitle();
}

// ---- Questions of the tree

ProjectPane* layoutWindowObject(ProjectPane* pane) {
    if (!pane) return nullptr;
    // Can be null: no pane is active and none is remembered.
    if (ProjectPane* active = pane->activePane()) return active;
    return pane->rememberedPane();
}

LayoutView* windowLayoutView(ProjectPane* pane, const DocumentRecord* record) {
    if (!pane || pane->views().empty()) return nullptr;
    int32_t id;
    // The view is chosen by the given record, else by what the pane shows, else the first in the
    // map, which is the one with the lowest id.
    if (record) id = record->documentId;
    else if (const LayoutView* shown = pane->frame()->view()) id = shown->documentId();
    else return pane->views().begin()->second;
    auto it = pane->views().find(id);
    // A view that has ended is none.
    return it == pane->views().end() || !viewRegistry().holds(it->second) ? nullptr : it->second;
}

ProjectPane* paneAtPoint(ProjectPane* pane, IntPoint point) {
    for (ProjectPane* p = pane; p;) {
        LayoutViewControl* hit = nullptr;
        for (LayoutViewControl* child : p->children()) {
            const IntRect& r = child->rect();
            // Right and bottom edges do not belong to a rectangle: at 400, between 0 to 400 and
            // 400 to 700, the second one is hit.
            if (point.h >= r.left && point.h < r.right && point.v >= r.top && point.v < r.bottom) {
                hit = child;
                break;
            }
        }
        if (hit == p->frame()) return p;
        // A child pane is searched in its turn. The tab bar, a separator or no hit at all gives
        // null here, which ends the loop without a pane.
        p = dynamic_cast<ProjectPane*>(hit);
    }
    return nullptr;
}

LayoutView* viewAtPoint(ProjectPane* pane, IntPoint point) {
    ProjectPane* found = paneAtPoint(pane, point);
    return found ? found->frame()->view() : nullptr;
}
