#include "pictures/ui/dash_styles_dialog.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/project_object.h"
#include "items/item_part_stream.h"
#include "items/line_frame_geometry.h"
#include "items/prototype_items.h"
#include "pictures/frames/dash_edit_names.h"
#include "pictures/frames/dash_ruler.h"
#include "pictures/frames/dash_style_definitions.h"
#include "resources/default_lists.h"
#include "resources/edit_session.h"
#include "resources/resource_tables.h"
#include "resources/resource_edit_batch.h"
#include "resources/style_descriptions.h"
#include "resources/ui/dialog_frames.h"
#include "resources/style_text_services.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_texts.h"
#include "toolbox/memory.h"
#include "toolbox/ui/owner_draw.h"
#include "undo/undo_stack.h"

namespace {

constexpr int32_t kBatchKind = 0;
constexpr int32_t kTextTitle = 144, kTextTitleOfProject = 145;
const char* const kNameTemplates[2] = {"Dash", "Stripe"};
const char* const kShowRows[5] = {"All Styles", "Dashes", "Stripes", "Styles In Use", "Styles Not Used"};
int32_t gShowRow = kShowAllDashes;  // for the program run

std::string nameOf(const DashStripeRecord& r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }
void setName(DashStripeRecord& r, const std::string& name) {
    std::memset(r.name, 0, sizeof r.name);
    std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name - 1));
}

int32_t projectIdOfCurrentDocument() {
    DocumentRecord* document = currentDocument();
    return document && document->project ? document->project->projectId : -1;
}

class DashStylesDialog;
DashStylesDialog* gOpen = nullptr;

class DashStylesDialog : public DialogPane {
public:
    DashStylesDialog() : DialogPane(kDashStylesDialog) {}
    int32_t handleEvent(DialogEvent& event) override;

    DashEditSession list;
    DashNameCounters counters;
    bool saved = false;

private:
    DashResource* entryAt(int32_t index) const { return dynamic_cast<DashResource*>(list.resourceAt(index)); }
    bool inUse(int32_t index) const {
        const DashResource* entry = entryAt(index);
        return entry && entry->id >= 0 && isDashStyleInUse(projectIdOfCurrentDocument(), entry->id, true);
    }
    void defineItems();
    void setUp();
    void fill(int32_t selectIndex);
    int32_t selectedIndex() const;
    void showDescription();
    void changed();
    int32_t openEditor(int16_t type);
    int32_t deleteSelected();
    void save();
};

int32_t DashStylesDialog::selectedIndex() const {
    const std::vector<int32_t> rows = DlgListSelectedRows(kDashList);
    int64_t value = -1;
    if (rows.size() != 1 || !DlgListGetRowData(kDashList, rows.front(), &value)) return -1;
    return int32_t(value);
}

void DashStylesDialog::defineItems() {
    struct Button {
        int16_t item;
        const char* title;
        IntRect rect;
    } const buttons[] = {
        {kDashEditButton, "Edit", {92, 226, 164, 246}},       {kDashCancelButton, "Cancel", {248, 286, 328, 308}},
        {kDashSaveButton, "Save", {338, 286, 418, 308}},      {kDashNewButton, "New", {12, 226, 84, 246}},
        {kDashDuplicateButton, "Duplicate", {172, 226, 244, 246}}, {kDashDeleteButton, "Delete", {252, 226, 324, 246}},
        {kDashAppendButton, "Append", {332, 226, 418, 246}},
    };
    for (const Button& b : buttons) {
        DlgDefineItem(b.item, DlgItemKind::button);
        DlgSetItemRect(b.item, b.rect);
        DlgSetItemText(b.item, b.title);
    }
    DlgDefineItem(kDashList, DlgItemKind::list);
    DlgSetItemRect(kDashList, {12, 40, 418, 216});
    DlgListSetMultiple(kDashList, true);
    DlgDefineItem(kDashShowLabel, DlgItemKind::label);
    DlgSetItemText(kDashShowLabel, "Show:");
    DlgSetItemRect(kDashShowLabel, {12, 12, 60, 30});
    DlgDefineItem(kDashShowPopup, DlgItemKind::popup);
    DlgSetItemRect(kDashShowPopup, {64, 10, 240, 30});
    for (const char* row : kShowRows) {
        int32_t at = 0;
        DlgListAddRow(kDashShowPopup, kDlgRowEnd, &at);
        DlgListSetRowText(kDashShowPopup, at, row);
    }
    DlgDefineItem(kDashDescription, DlgItemKind::label);
    DlgSetItemRect(kDashDescription, {12, 252, 418, 280});
    if (DialogRecord* dialog = DlgGetCurrentRecord()) dialog->bounds = {0, 0, 430, 320};
}

void DashStylesDialog::setUp() {
    DialogRecord* dialog = DlgGetCurrentRecord();
    IntRect frame{};
    if (dialog && PrefsGetValue(kDashStylesDialog, &frame)) dialog->bounds = frame;
    if (dialog) {
        DocumentRecord* document = currentDocument();
        if (document && document->project) {
            std::string title = InterfaceStringText(kTextTitleOfProject);
            const size_t at = title.find("^0");
            if (at != std::string::npos) title.replace(at, 2, document->project->name.str());
            dialog->title = title;
        } else {
            dialog->title = InterfaceStringText(kTextTitle);
        }
    }
    loadEditableDashList(list);
    DlgSetItemState(kDashSaveButton, kItemDisabled);
    DlgSetItemValue(kDashShowPopup, gShowRow);
    fill(-1);
    showDescription();
}

// The rows of the entries that pass the Show filter, each row's value the entry's index;
// the entry at selectIndex is selected (else the first row).
void DashStylesDialog::fill(int32_t selectIndex) {
    gShowRow = DlgGetItemValue(kDashShowPopup);
    DlgListClear(kDashList);
    int32_t selectRow = -1;
    for (int32_t index = 0; index < list.count(); ++index) {
        const DashResource* entry = entryAt(index);
        if (!entry) continue;
        bool shown = true;
        switch (gShowRow) {
        case kShowDashPatterns: shown = entry->record.kind == 0; break;
        case kShowStripes: shown = entry->record.kind == 1; break;
        case kShowDashesInUse: shown = inUse(index); break;
        case kShowDashesUnused: shown = !inUse(index); break;
        default: break;
        }
        if (!shown) continue;
        int32_t row = 0;
        DlgListAddRow(kDashList, kDlgRowEnd, &row);
        DlgListSetRowText(kDashList, row, nameOf(entry->record));
        DlgListSetRowData(kDashList, row, index);
        if (index == selectIndex) selectRow = row;
    }
    if (DlgListRowCount(kDashList) > 0) DlgListSelectRow(kDashList, selectRow < 0 ? 0 : selectRow);
}

void DashStylesDialog::showDescription() {
    const int32_t index = selectedIndex();
    const DashResource* entry = index >= 0 ? entryAt(index) : nullptr;
    std::string text;
    if (entry) {
        Handle h = HandleNew(256);
        int16_t capacity = 256;
        if (h) {
            describeDashStyle(entry->record, false, h, capacity);
            const char* chars = reinterpret_cast<const char*>(*h);
            text.assign(chars, strnlen(chars, size_t(HandleSize(h))));
            HandleDispose(h);
        }
    }
    DlgSetItemText(kDashDescription, text);
    const int32_t state = entry ? kItemEnabled : kItemDisabled;
    DlgSetItemState(kDashEditButton, state);
    DlgSetItemState(kDashDuplicateButton, state);
    // The solid style (id 0) stays.
    DlgSetItemState(kDashDeleteButton, entry && entry->id != 0 ? kItemEnabled : kItemDisabled);
}

void DashStylesDialog::changed() {
    DlgSetItemState(kDashSaveButton, kItemEnabled);
    showDescription();
}

// New (4), Edit (1) and Duplicate (5) through the editor.
int32_t DashStylesDialog::openEditor(int16_t type) {
    if (type != kDashEditButton && list.count() >= kDashStyleLimit) {
        ShowErrorMessage(kDashListFull);
        return 1;
    }
    DashStripeRecord record{};
    std::string former;
    const int32_t index = selectedIndex();
    uint8_t kind = 0;
    if (type == kDashNewButton) {
        kind = DlgGetItemValue(kDashNewButton) == 1 ? 1 : 0;
        record.kind = kind;
        setName(record, newDashStyleName(list, kind, kNameTemplates[kind], counters));
    } else {
        const DashResource* entry = index >= 0 ? entryAt(index) : nullptr;
        if (!entry) {
            AlertBeep();
            return 1;
        }
        record = entry->record;
        former = nameOf(record);
        if (type == kDashDuplicateButton) {
            setName(record, duplicateDashStyleName(list, former));
            former.clear();
        }
    }
    if (!runDashStyleEditor(record, former.empty() ? nameOf(record) : former, list)) {
        if (type == kDashNewButton) cancelNewDashStyle(kind, counters);
        return 1;
    }
    int32_t selectIndexAfter = index;
    if (type == kDashEditButton) {
        SessionEntryBase* entry = list.entryAt(index);
        if (entry && !entry->sameAs(&record)) {
            DashResource source(record);
            source.id = entry->resource().id;
            list.setEntryData(index, source);
        }
    } else {
        list.addEntry(list.makeEntryFromRaw(&record, nullptr));
        selectIndexAfter = list.count() - 1;
    }
    fill(selectIndexAfter);
    changed();
    return 1;
}

// The replacement dialog: the styles that stay, one chosen in place of those deleted.
class DashReplacementDialog : public DialogPane {
public:
    DashReplacementDialog(const DashEditSession& l, const std::vector<int32_t>& gone)
        : DialogPane(kDashReplacementDialog), list(l), deleted(gone) {}
    int32_t handleEvent(DialogEvent& event) override {
        if (event.code == kDlgEventDefineItems) {
            DlgDefineItem(1, DlgItemKind::button);
            DlgSetItemText(1, "OK");
            DlgDefineItem(2, DlgItemKind::button);
            DlgSetItemText(2, "Cancel");
            DlgDefineItem(kDashReplacementList, DlgItemKind::list);
        } else if (event.code == kDlgEventSetUp) {
            if (DialogRecord* dialog = DlgGetCurrentRecord()) dialog->title = "Replace With";
            for (int32_t index = 0; index < list.count(); ++index) {
                if (std::find(deleted.begin(), deleted.end(), index) != deleted.end()) continue;
                const auto* entry = dynamic_cast<const DashResource*>(list.resourceAt(index));
                if (!entry) continue;
                int32_t row = 0;
                DlgListAddRow(kDashReplacementList, kDlgRowEnd, &row);
                DlgListSetRowText(kDashReplacementList, row, nameOf(entry->record));
                DlgListSetRowData(kDashReplacementList, row, index);
            }
            if (DlgListRowCount(kDashReplacementList) > 0) DlgListSelectRow(kDashReplacementList, 0);
        } else if (event.code == kDlgEventOk) {
            const std::vector<int32_t> rows = DlgListSelectedRows(kDashReplacementList);
            int64_t value = -1;
            if (!rows.empty() && DlgListGetRowData(kDashReplacementList, rows.front(), &value)) chosen = int32_t(value);
        } else {
            return 0;
        }
        event.result = 1;
        return 1;
    }
    const DashEditSession& list;
    std::vector<int32_t> deleted;
    int32_t chosen = -1;
};

int32_t DashStylesDialog::deleteSelected() {
    std::vector<int32_t> indices;
    bool anyInUse = false;
    for (int32_t row : DlgListSelectedRows(kDashList)) {
        int64_t value = -1;
        if (!DlgListGetRowData(kDashList, row, &value)) continue;
        const DashResource* entry = entryAt(int32_t(value));
        if (!entry || entry->id == 0) continue;
        indices.push_back(int32_t(value));
        anyInUse |= inUse(int32_t(value));
    }
    if (indices.empty()) return 1;
    std::sort(indices.begin(), indices.end());
    if (anyInUse) {
        // The styles in use take the replacement's place on the items first.
        DashReplacementDialog ask(list, indices);
        if (DlgRunModal(&ask) != 1 || ask.chosen < 0) return 1;
        list.clearMarked();
        for (int32_t index : indices)
            if (inUse(index)) list.markEntry(index);
        list.mergeMarkedInto(ask.chosen);
        list.clearMarked();
    }
    const int32_t first = indices.front();
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) list.removeEntryAt(*it);
    fill(std::min(first, list.count() - 1));
    changed();
    return 1;
}

}  // namespace

int32_t replaceItemFrameStyle(ItemObject* item, int32_t oldId, int32_t newId) {
    if (!item) return 0;
    FrameFields fields = frameFieldsOf(*item);
    if ((fields.lineStyleKind != kLineStyleDash && fields.lineStyleKind != kLineStyleStripe) ||
        fields.lineStyleId != oldId)
        return 0;
    // An id the item's field cannot hold leaves the item as it is.
    if (newId < INT16_MIN || newId > INT16_MAX) return 0;
    fields.lineStyleId = static_cast<int16_t>(newId);
    ItemGeometry geometry = item->geometry;
    putFrameFields(geometry, fields);
    const int32_t result = item->setItemGeometry(&geometry, nullptr);
    item->frameCache.clearFrameDrawing();
    broadcastItemToDocument(item);
    return result;
}

void replaceFrameStyleOnDefaultItems(int32_t oldId, int32_t newId) {
    PrototypeItems& defaults = prototypeItems();
    ItemObject* const items[] = {&defaults.textBox, &defaults.pictureBox, &defaults.kind5, &defaults.plain};
    for (ItemObject* item : items) {
        FrameFields fields = frameFieldsOf(*item);
        if (item->kind == kItemGroup || fields.lineStyleId != oldId || newId < INT16_MIN || newId > INT16_MAX) continue;
        if (fields.lineStyleKind != kLineStyleDash && fields.lineStyleKind != kLineStyleStripe) continue;
        fields.lineStyleId = static_cast<int16_t>(newId);
        putFrameFields(item->geometry, fields);
    }
}

namespace {

// The deleted styles' ids, each with the id that takes its place (0, the solid style, when
// none was chosen), read before the session is applied.
std::vector<std::pair<int32_t, int32_t>> dashReplacements(const DashEditSession& session) {
    IntKeyMap chosen;
    session.replacementMap(chosen);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const SessionEntryBase* deleted : session.deletedEntries) {
        const int32_t id = deleted->resource().id;
        const auto found = chosen.find(id);
        out.emplace_back(id, found == chosen.end() ? 0 : static_cast<int32_t>(found->second));
    }
    return out;
}

// The items of every layout of the document's project (or of the document alone) and the
// default items that named a deleted style name its replacement.
void applyDashReplacements(DocumentRecord* document, const std::vector<std::pair<int32_t, int32_t>>& pairs) {
    if (pairs.empty()) return;
    ProjectObject* project = document ? document->project : nullptr;
    for (DocumentRecord* layout = project ? project->firstLayoutOfProject() : document; layout;
         layout = project ? project->nextLayoutOfProject(layout, false) : nullptr) {
        for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(*layout, s); ++s)
            for (ItemObject* item : spreadItemsInOrder(*spread))
                for (const auto& [oldId, newId] : pairs)
                    if (frameFieldsOf(*item).lineStyleId == oldId) {
                        replaceItemFrameStyle(item, oldId, newId);
                        break;
                    }
    }
    for (const auto& [oldId, newId] : pairs) replaceFrameStyleOnDefaultItems(oldId, newId);
    if (document) return;
    // Without a document the default style sheets' rules name the defaults' styles.
    ParagraphStyleList styles;
    loadDefaultParagraphStyles(styles, true, false);
    std::vector<ParagraphStyleRecord> before;
    for (int32_t i = 0; i < styles.count(); ++i)
        before.push_back(static_cast<ParagraphStyleResource*>(styles.resourceAtIndex(i))->record);
    for (const auto& [oldId, newId] : pairs) redirectParagraphStyles(styles, ResourceKind::dashes, oldId, newId);
    for (int32_t i = 0; i < styles.count(); ++i)
        if (std::memcmp(&before[size_t(i)], &static_cast<ParagraphStyleResource*>(styles.resourceAtIndex(i))->record,
                        sizeof(ParagraphStyleRecord)) != 0) {
            storeListAsDefault(styles, kResourceParagraphStyles);
            break;
        }
}

// The working list goes to the document's list in one undo step, or into the stored
// defaults; the styles deleted give way to their replacements on the items.
void DashStylesDialog::save() {
    const std::vector<std::pair<int32_t, int32_t>> pairs = dashReplacements(list);
    if (DocumentRecord* document = currentDocument(); document && document->model) {
        std::unique_ptr<DashStyleList> none;
        if (DashStyleList* target = currentDashList(none); target && !none) {
            UndoGroupScope group(0, 0, nullptr);
            applyEditSession(list, *target);
            applyDashReplacements(document, pairs);
        }
    } else {
        applyDashReplacements(nullptr, pairs);
    }
    saveDefaultDashList(list);
    saved = true;
}

int32_t DashStylesDialog::handleEvent(DialogEvent& event) {
    int32_t handled = 1;
    switch (event.code) {
    case kDlgEventBeforeSetUp:
        beginResourceEdit(projectIdOfCurrentDocument(), kBatchKind);
        gOpen = this;
        break;
    case kDlgEventDefineItems: defineItems(); break;
    case kDlgEventSetUp: setUp(); break;
    case 1:
    case kDlgEventItemHit:
        switch (event.item) {
        case kDashEditButton:
        case kDashNewButton:
        case kDashDuplicateButton: handled = openEditor(event.item); break;
        case kDashDeleteButton: handled = deleteSelected(); break;
        case kDashSaveButton:
            if (DlgGetItemState(kDashSaveButton) == kItemEnabled) save();
            DlgEndRunAsItem(kDashSaveButton);
            break;
        case kDashCancelButton: DlgEndRunAsItem(kDashCancelButton); break;
        case kDashShowPopup: fill(selectedIndex()); showDescription(); break;
        case kDashList:
            if (event.detail == kHitRowDoubleClicked && DlgGetItemState(kDashEditButton) == kItemEnabled)
                handled = openEditor(kDashEditButton);
            else
                showDescription();
            break;
        default: handled = 0; break;
        }
        break;
    case kDlgEventOk:
        // Return is Save while Save is enabled.
        if (DlgGetItemState(kDashSaveButton) == kItemEnabled) save();
        break;
    case kDlgEventCancel: break;
    case kDlgEventClose:
        endResourceEdit(saved ? 1 : 0);
        if (DialogRecord* dialog = DlgGetCurrentRecord()) PrefsSetValue(kDashStylesDialog, dialog->bounds);
        gOpen = nullptr;
        break;
    default: handled = 0; break;
    }
    event.result = handled;
    return handled;
}

// ---------------------------------------------------------------------------------------
// The editor.

// The ruler item: 500 pixels between its ends.
constexpr SysRect kRulerRect{12, 40, 532, 120};
DashRuler* gRuler = nullptr;

class DashStyleEditor : public DialogPane {
public:
    DashStyleEditor(DashStripeRecord& r, const std::string& former, const DashEditSession& l)
        : DialogPane(r.kind == 1 ? kStripeEditorDialog : kDashEditorDialog), record(r), formerName(former), list(l),
          ruler(r, r.kind == 1 ? SysRect{12, 40, 112, 400} : kRulerRect) {}
    int32_t handleEvent(DialogEvent& event) override {
        switch (event.code) {
        case kDlgEventDefineItems:
            DlgDefineItem(1, DlgItemKind::button);
            DlgSetItemText(1, "OK");
            DlgDefineItem(2, DlgItemKind::button);
            DlgSetItemText(2, "Cancel");
            DlgDefineItem(kDashEditorName, DlgItemKind::text);
            DlgDefineItem(kDashEditorRuler, DlgItemKind::user);
            break;
        case kDlgEventSetUp: {
            if (DialogRecord* dialog = DlgGetCurrentRecord()) {
                IntRect frame{};
                if (PrefsGetValue(dialogId(), &frame)) dialog->bounds = frame;
            }
            DlgSetItemText(kDashEditorName, nameOf(record));
            gRuler = &ruler;
            break;
        }
        case kDlgEventCheckOk: {
            DashStripeRecord out{};
            const int32_t message = confirmDashEdit(ruler, DlgGetItemText(kDashEditorName), formerName, list, &out);
            if (message != 0) {
                ShowErrorMessage(message);
                event.result = kDlgRefuse;
                return 1;
            }
            confirmed = out;
            break;
        }
        case kDlgEventOk: record = confirmed; ok = true; break;
        case kDlgEventClose:
            if (DialogRecord* dialog = DlgGetCurrentRecord()) PrefsSetValue(dialogId(), dialog->bounds);
            gRuler = nullptr;
            break;
        default: return 0;
        }
        event.result = 1;
        return 1;
    }
    DashStripeRecord& record;
    std::string formerName;
    const DashEditSession& list;
    DashRuler ruler;
    DashStripeRecord confirmed{};
    bool ok = false;
};

}  // namespace

bool runDashStyleEditor(DashStripeRecord& record, const std::string& formerName, const DashEditSession& list) {
    DashStyleEditor editor(record, formerName, list);
    DlgRunModal(&editor);
    return editor.ok;
}

int16_t runDashStylesDialog() {
    DashStylesDialog dialog;
    return DlgRunModal(&dialog);
}

DashEditSession* openDashEditList() { return gOpen ? &gOpen->list : nullptr; }
DashRuler* openDashRuler() { return gRuler; }

int32_t dashListCellCallback(ListCellRequest* r) {
    if (!r) return -1;
    switch (r->request) {
    case kCellAskMode: r->cellKind = 2; return 0;
    case kCellMeasure:
        r->height = 22;
        r->width = 204;
        return 0;
    case kCellDraw:
    case kCellText: break;
    default: return 0;
    }
    int64_t value = -1;
    DashEditSession* list = openDashEditList();
    if (!list || !DlgListGetRowData(r->list, r->row, &value)) return 0;
    const auto* entry = dynamic_cast<const DashResource*>(list->resourceAt(int32_t(value)));
    if (!entry) return 0;
    if (r->request == kCellText) {
        r->text = nameOf(entry->record);
        return 0;
    }
    OwnerDrawItem item;
    item.dc = r->dc;
    item.rect = r->rect;
    item.itemData = value;
    if (r->cellState & kCellDrawBit) item.action |= kOwnerDrawEntire;
    if (r->cellState & kCellSelected) item.state |= kOwnerStateSelected;
    if (r->cellState & (kCellFocusAfter | kCellFocusOnly)) item.state |= kOwnerStateFocus;
    drawDashStyleRow(item, entry->record, kStyleRowWithName);
    return 0;
}
