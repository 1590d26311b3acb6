/*
 * Fills a tab strip from a project's layout records, then follows the project's notices to add,
 * drop, hide and relabel tabs. The value kept with a tab is a pointer to a heap entry owned by the
 * bar, and the entry listens to its record so that a rename reaches the label. A new selection
 * comes in from the strip as a tab number and goes out to the choice listeners as a document
 * index. A hit on a tab opens a menu whose command is sent to the frame window. Entries must be
 * deleted while the strip still exists, because they are found through it.
 */
#include "view/layout_tab_bar.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/ui/project_windows.h"
#include "shell/commands/main_menus.h"
#include "shell/project_window_object.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"

namespace {

// Answers nullptr for a table not yet built, a negative index or an invalid one, so callers need
// only one test. The table is asked for only once it is known to be built.
DocumentRecord* recordAt(DocumentIndex index) {
    if (!documentTableBuilt() || index < 0 || !documentTable().isValidDocumentIndex(index)) return nullptr;
    return documentTable().documentAtIndex(index);
}

// The label of a tab menu's command as the program's menus name it; the layouts pane,
// which no menu names, is "Layouts".
std::string layoutTabMenuLabel(uint16_t command) {
    const MainMenuItem* item = mainMenuItemOf(command);
    return item && item->text ? item->text : "Layouts";
}

// A record without a name string gives an empty label.
std::string nameOf(const DocumentRecord& record) {
    const StringBuffer* name = documentNameString(record);
    return name ? std::string(name->view()) : std::string();
}

}  // namespace

LayoutTabEntry::LayoutTabEntry(LayoutTabControl* control, LayoutTabBar* bar, DocumentIndex index)
    : control_(control),
      bar_(bar),
      record_(recordAt(index)),
      index_(record_ ? index : kNoDocument),
      documentId_(record_ ? record_->documentId : -1) {
    // index_ and documentId_ were initialised from record_, so record_ must stay declared before
    // them. Without a record they are kNoDocument and -1, and nothing is listened to.
    if (record_) addDocumentListener(*record_, this);
}

LayoutTabEntry::~LayoutTabEntry() {
    // A layout closed before its tab went leaves a slot that may hold another record now.
    if (index_ == kNoDocument || !record_) return;
    DocumentRecord* now = recordAt(index_);
    // The pointer alone is not enough, since a reused slot can hold another document at the same
    // address; the id tells them apart.
    if (now == record_ && now->documentId == documentId_) removeDocumentListener(*record_, this);
}

void LayoutTabEntry::documentRenamed() {
    if (!record_) return;
    // The tab is looked up at each rename because tab numbers shift when others are removed. 0
    // means that no tab carries this entry's layout.
    const int16_t tab = bar_->tabOfLayout(index_);
    if (tab < 1) return;
    control_->setTabLabel(tab, nameOf(*record_));
    if (tab == control_->selectedTab()) bar_->notifyLayoutRenamed(index_);
}

LayoutTabBar::LayoutTabBar(DrawingPort* window, ProjectObject* project)
    : ControlGroup(nullptr, window), project_(project) {
    tabControl_ = new LayoutTabControl(window, !(project && project->singleLayoutMode));
    // The group takes ownership here: its destructor deletes the strip after this class's
    // destructor has run.
    addChild(tabControl_);
    tabControl_->addListener(this);
    if (project_) {
        project_->addProjectListener(this);
        for (DocumentRecord* record : project_->layoutRecords()) addLayoutTab(record->documentIndex);
    }
    layout();
}

LayoutTabBar::~LayoutTabBar() {
    tabControl_->removeListener(this);
    if (project_) {
        auto& l = project_->listeners;
        l.erase(std::remove(l.begin(), l.end(), static_cast<ProjectListener*>(this)), l.end());
    }
    // The strip is still alive here, so the entries can be read from it; each one stops listening
    // as it goes.
    for (int16_t tab = 1; tab <= tabControl_->tabCount(); ++tab) delete entryOf(tab);
    choiceListeners_.clear();
}

void LayoutTabBar::layout() {
    // Old bindings go first, since layout runs again at each size change and they would pile up.
    tabControl_->clearBindings();
    for (int32_t edge : {kEdgeTop, kEdgeLeft, kEdgeBottom, kEdgeRight}) tabControl_->addBinding(edge, this, edge, 0);
    // The zero rect is only a starting value: setRect applies the four bindings, which replace
    // every edge with the bar's own.
    tabControl_->setRect({0, 0, 0, 0});
}

LayoutTabEntry* LayoutTabBar::entryOf(int16_t tab) { return reinterpret_cast<LayoutTabEntry*>(tabControl_->tabValue(tab)); }

int16_t LayoutTabBar::tabOfLayout(DocumentIndex index) {
    for (int16_t tab = 1; tab <= tabControl_->tabCount(); ++tab)
        if (LayoutTabEntry* e = entryOf(tab); e && e->index() == index) return tab;
    return 0;
}

void LayoutTabBar::selectTabOfLayout(DocumentIndex index) {
    if (const int16_t tab = tabOfLayout(index)) tabControl_->selectTab(tab);
}

void LayoutTabBar::addLayoutTab(DocumentIndex index) {
    DocumentRecord* record = recordAt(index);
    // Adding a layout that already has a tab does nothing, so repeated notices are harmless.
    if (!record || record->layoutFlag || tabOfLayout(index)) return;
    const int16_t n = tabControl_->tabCount();
    auto* entry = new LayoutTabEntry(tabControl_, this, index);
    // The layout kind's icon: one per kind.
    tabControl_->insertTab(n, nameOf(*record), static_cast<uintptr_t>(static_cast<uint32_t>(record->settings.fileTypeCode)));
    // insertTab counts from 0 and setTabValue from 1: with three tabs the new one goes in at
    // position 3 and its value belongs to tab 4.
    tabControl_->setTabValue(static_cast<int16_t>(n + 1), reinterpret_cast<uintptr_t>(entry));
}

void LayoutTabBar::removeLayoutTab(DocumentIndex index) {
    const int16_t tab = tabOfLayout(index);
    if (tab < 1 || tab > tabControl_->tabCount()) return;
    delete entryOf(tab);
    // Until removeTab drops the slot, a lookup finds a null entry here and not the deleted one.
    tabControl_->setTabValue(tab, 0);
    tabControl_->removeTab(tab);
}

bool LayoutTabBar::hasLayout(const DocumentRecord* record) { return record && tabOfLayout(record->documentIndex) > 0; }

void LayoutTabBar::layoutShownChanged(DocumentRecord* record, bool shown) {
    if (!record) return;
    // The last tab stays.
    if (!shown && tabControl_->tabCount() < 2) return;
    // A layout shown again gets its tab at the end of the strip, not at its former place.
    if (shown && !hasLayout(record)) addLayoutTab(record->documentIndex);
    else if (!shown && hasLayout(record)) removeLayoutTab(record->documentIndex);
}

void LayoutTabBar::notifyLayoutRenamed(DocumentIndex index) {
    // The loop runs over a copy, as a listener may add or remove listeners; the count test passes
    // over one removed meanwhile.
    const std::set<LayoutChoiceListener*> told = choiceListeners_;
    for (LayoutChoiceListener* l : told)
        if (choiceListeners_.count(l)) l->layoutRenamed(index);
}

void LayoutTabBar::projectDestroyed(ProjectObject* project) {
    if (project != project_ || !project_) return;
    auto& l = project_->listeners;
    l.erase(std::remove(l.begin(), l.end(), static_cast<ProjectListener*>(this)), l.end());
    // With the pointer cleared, the destructor no longer reaches into the project. The tabs
    // themselves stay.
    project_ = nullptr;
}

void LayoutTabBar::singleLayoutModeChanged() {
    if (project_) tabControl_->setShown(!project_->singleLayoutMode);
}

void LayoutTabBar::tabHit(int16_t tab) {
    LayoutTabEntry* entry = tab >= 1 && tab <= tabControl_->tabCount() ? entryOf(tab) : nullptr;
    if (!entry || entry->index() == kNoDocument) return;
    HMENU menu = MenuNew();
    std::vector<uint16_t> commands;
    for (uint16_t command : kLayoutTabMenuCommands) {
        MenuAppendItem(menu, command ? layoutTabMenuLabel(command) : std::string("-"));
        if (!command) MenuSetItemStyle(menu, MenuCount(menu), kMenuItemSeparator);
        // Separators are stored too, so that menu item numbers match: item 5 is commands[4], 705,
        // while item 4 is the separator and gives 0.
        commands.push_back(command);
    }
    // The tab's layout is shown here and becomes the window's, so that the command acts on it.
    SysPoint at{currentMousePoint.h, currentMousePoint.v};
    // The click point was copied before this, since selecting and switching run other code that
    // may set the mouse point.
    tabControl_->selectTab(tab);
    switchWindowLayout(entry->index(), 0, true);
    RefreshMeasurements(0);
    if (HWND strip = tabControl_->tabWindow()) ClientToScreen(strip, &at);
    const int32_t item = MenuPopUp(menu, at);
    MenuDispose(menu);
    // An item number outside the list, as when nothing is chosen, becomes command 0 and sends
    // nothing. The entry is not read after the menu, so the command may remove its tab.
    const uint16_t command = item >= 1 && item <= static_cast<int32_t>(commands.size()) ? commands[item - 1] : 0;
    if (command && frameWindow) SendMessageA(frameWindow, WM_COMMAND, command, 0);
}

void LayoutTabBar::tabChanged(int16_t, int16_t) {
    // The arguments are ignored and the selection is read afresh; no selection gives listeners
    // kNoDocument.
    const int16_t tab = tabControl_->selectedTab();
    LayoutTabEntry* entry = tab >= 1 && tab <= tabControl_->tabCount() ? entryOf(tab) : nullptr;
    const DocumentIndex index = entry ? entry->index() : kNoDocument;
    const std::set<LayoutChoiceListener*> told = choiceListeners_;
    for (LayoutChoiceListener* l : told)
        if (choiceListeners_.count(l)) l->layoutChosen(index);
}
