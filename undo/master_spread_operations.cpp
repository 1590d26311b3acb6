#include "undo/master_spread_operations.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "items/document_switch.h"
#include "items/item_copy.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "text/composition/recomposition_queue.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/narrowing.h"
#include "undo/item_snapshot.h"
#include "undo/master_page_records.h"
#include "undo/page_undo_records.h"
#include "undo/undo_stack.h"

namespace {

MasterInsertHandler gInsertHandler = nullptr;
constexpr int16_t kMasterStateKind = 38;

int32_t spreadTotal(const DocumentRecord& layout) {
    return layout.spreads ? HandleSize(layout.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
}

PageTableHead* headOf(const SpreadRecord* spread) {
    if (!spread || !spread->pageTable || HandleSize(spread->pageTable) < static_cast<int32_t>(sizeof(PageTableHead)))
        return nullptr;
    return HandleAs<PageTableHead>(spread->pageTable);
}

bool isUserMaster(const DocumentRecord& layout, int32_t master) {
    return master >= kFirstUserMaster && master <= layout.settings.masterSpreadCount;
}

// Every document page's entry in page order.
std::vector<PageEntry*> documentPageEntries(const DocumentRecord& layout) {
    std::vector<PageEntry*> out;
    for (int32_t i = layout.settings.masterSpreadCount; i < spreadTotal(layout); ++i) {
        SpreadRecord* spread = spreadRecordAt(layout, i + 1);
        for (int16_t p = 0; spread && p < spreadPageCount(*spread); ++p) out.push_back(spreadPageEntry(*spread, p));
    }
    return out;
}

// Puts a made master spread at the end of the master spreads, then moves it to master
// number `number`: pages of later masters follow, views of later masters too.
int16_t placeMasterSpread(DocumentRecord& layout, SpreadRecord* spread, int32_t number, int32_t position) {
    const int32_t count = layout.settings.masterSpreadCount;
    const int32_t total = spreadTotal(layout);
    if (HandleSetSizeChecked(layout.spreads, (total + 1) * static_cast<int32_t>(sizeof(ItemObject*))) != noErr) {
        delete spread;
        return static_cast<int16_t>(memFullErr);
    }
    ItemObject** entries = HandleAs<ItemObject*>(layout.spreads);
    std::memmove(entries + count + 1, entries + count, static_cast<size_t>(total - count) * sizeof(ItemObject*));
    entries[count] = spread;
    layout.settings.masterSpreadCount = static_cast<uint8_t>(count + 1);
    // The list places at and after the new one's move down first, so that the new
    // master's own place is free.
    if (PageTableHead* head = headOf(spread)) head->reserved[0] = 0;
    shiftMasterPositions(layout, position, count, 1);
    moveMasterPage(layout.documentId, static_cast<int16_t>(count + 1), static_cast<int16_t>(number));
    setMasterListPosition(layout, number, position);
    shiftMasterInViews(layout, number, 1);
    return 0;
}

// Takes a placed master spread away again: views that show it go back to their pages,
// views of later masters follow.
void removePlacedMaster(DocumentRecord& layout, int32_t number) {
    leaveMasterInViews(layout, number);
    deleteMasterPage(layout, static_cast<int16_t>(number), 1);
    shiftMasterInViews(layout, number + 1, -1);
}

// The lowest letter index that no user master has.
int32_t freeLetter(const DocumentRecord& layout) {
    std::vector<bool> used(256, false);
    for (int32_t m = kFirstUserMaster; m <= layout.settings.masterSpreadCount; ++m) used[static_cast<size_t>(masterLetter(layout, m))] = true;
    for (int32_t l = 0; l < 256; ++l)
        if (!used[static_cast<size_t>(l)]) return l;
    return 0;
}

// A new master spread made from a source: a blank one (1 or 2) or a copy of a master.
SpreadRecord* makeMasterSpread(DocumentRecord& layout, int32_t source) {
    auto* spread = new SpreadRecord(layout.documentId);
    if (source == kBlankOnePageMaster || source == kBlankFacingMaster) {
        if (!setSpreadPages(*spread, static_cast<int16_t>(source), layout.settings.spreadMargin, layout.settings.pageWidth)) {
            delete spread;
            return nullptr;
        }
        return spread;
    }
    const SpreadRecord* from = masterSpreadAt(layout, source);
    spread->pageTable = copyPageTable(from->pageTable);
    spread->horizontalOffset = from->horizontalOffset;
    if (from->text) spread->text = privateHandleCopy(from->text);
    // A copy without its page table or name is no copy: nothing is made.
    if ((from->pageTable && !spread->pageTable) || (from->text && !spread->text)) {
        delete spread;
        return nullptr;
    }
    return spread;
}

class MasterSpreadInsertRecord : public ListRecord {
public:
    MasterSpreadInsertRecord() : ListRecord(kMasterSpreadInsertKind, 0), documentId_(currentDocumentId()) {}
    ~MasterSpreadInsertRecord() override {
        disposePageTableCopy(pageTable_);
        HandleDisposeClear(&name_);
    }
    // False when the page table or the name could not be copied: redo could not make the
    // master again.
    bool capture(const DocumentRecord& layout, int32_t number, int32_t position) {
        number_ = number;
        position_ = position;
        const SpreadRecord* spread = masterSpreadAt(layout, number);
        pageTable_ = copyPageTable(spread->pageTable);
        if (spread->text) name_ = privateHandleCopy(spread->text);
        return (pageTable_ || !spread->pageTable) && (name_ || !spread->text);
    }
    void forget() { number_ = 0; }
    void undoBody(int16_t flag) override {
        // A record of an insertion that failed holds no master.
        if (DocumentRecord* layout = number_ > 0 ? openDocumentOfId(documentId_) : nullptr) {
            DocumentSwitch enter(layout->documentIndex);
            // The master's items go with it; redo puts them back.
            if (SpreadRecord* spread = masterSpreadAt(*layout, number_)) snapshotSpreadItems(*spread, items_);
            removePlacedMaster(*layout, number_);
        }
        ListRecord::undoBody(flag);
    }
    void redoBody() override {
        if (DocumentRecord* layout = number_ > 0 ? openDocumentOfId(documentId_) : nullptr) {
            DocumentSwitch enter(layout->documentIndex);
            auto* spread = new SpreadRecord(layout->documentId);
            spread->pageTable = copyPageTable(pageTable_);
            if (name_) spread->text = privateHandleCopy(name_);
            if (placeMasterSpread(*layout, spread, number_, position_) == 0)
                for (const auto& snapshot : items_) snapshot->restore(false, nullptr);
        }
        ListRecord::redoBody();
    }

private:
    int32_t documentId_;
    int32_t number_ = 0, position_ = 0;
    Handle pageTable_, name_;
    std::vector<std::unique_ptr<SpreadItemSnapshot>> items_;
};

// A copy of a user master brings the master's items along (text chains, groups and
// anchored items with them). False without memory, with nothing of the copy left.
bool copyMasterItems(DocumentRecord& layout, int32_t from, int32_t to) {
    const SpreadRecord* source = masterSpreadAt(layout, from);
    SpreadRecord* target = masterSpreadAt(layout, to);
    if (!source || !target || !source->firstItem) return true;
    ItemCopyContext context;
    context.sourceIndex = layout.documentIndex;
    context.targetIndex = layout.documentIndex;
    return copySpreadItems(context, {{source, target}});
}

// The master list (places, letters and names) and the pages' masters as they stand: what renaming, reordering and
// applying masters change. Undo and redo put one state or the other back.
struct MasterState {
    struct Master {
        int32_t position, letter;
        std::string name;
    };
    std::vector<Master> masters;
    std::vector<int16_t> pageMasters;
    MasterItemNumbers numbers;
    void take(const DocumentRecord& layout) {
        numbers.take(layout);
        masters.clear();
        for (int32_t m = kFirstUserMaster; m <= layout.settings.masterSpreadCount; ++m)
            masters.push_back({masterListPosition(layout, m), masterLetter(layout, m), masterName(layout, m)});
        pageMasters.clear();
        for (PageEntry* entry : documentPageEntries(layout)) pageMasters.push_back(entry->masterPage);
    }
    void put(DocumentRecord& layout) const {
        numbers.put(layout);
        for (size_t i = 0; i < masters.size(); ++i) {
            const auto m = static_cast<int32_t>(i) + kFirstUserMaster;
            if (m > layout.settings.masterSpreadCount) break;
            setMasterListPosition(layout, m, masters[i].position);
            if (PageTableHead* head = headOf(masterSpreadAt(layout, m))) head->reserved[1] = static_cast<uint8_t>(masters[i].letter);
            setMasterName(layout, m, masters[i].name);
        }
        const std::vector<PageEntry*> entries = documentPageEntries(layout);
        for (size_t i = 0; i < entries.size() && i < pageMasters.size(); ++i) entries[i]->masterPage = pageMasters[i];
    }
};

// Snapshots of the items that the pages took from their masters.
void snapshotMasterCopies(DocumentRecord& layout, const std::vector<int32_t>& pages,
                          std::vector<std::unique_ptr<SpreadItemSnapshot>>& out) {
    std::vector<ItemObject*> items;
    for (int32_t page : pages)
        for (ItemObject* item : pageMasterItemCopies(layout, page)) items.push_back(item);
    snapshotItems(items, out);
}

// The items that listed pages took from their masters, held as snapshots: swapping puts
// the held ones back and holds the ones that stood.
class MasterCopies {
public:
    MasterCopies(DocumentRecord& layout, std::vector<int32_t> pages) : pages_(std::move(pages)) {
        snapshotMasterCopies(layout, pages_, held_);
    }
    void swap(DocumentRecord& layout) {
        if (pages_.empty()) return;
        DocumentSwitch enter(layout.documentIndex);
        std::vector<std::unique_ptr<SpreadItemSnapshot>> now;
        snapshotMasterCopies(layout, pages_, now);
        for (int32_t page : pages_)
            for (ItemObject* item : pageMasterItemCopies(layout, page)) discardItem(item);
        for (const auto& snapshot : held_) snapshot->restore(false, nullptr);
        held_ = std::move(now);
    }

private:
    std::vector<int32_t> pages_;
    std::vector<std::unique_ptr<SpreadItemSnapshot>> held_;
};

class MasterStateRecord : public ListRecord {
public:
    // The pages listed keep the items they take from their masters as well.
    MasterStateRecord(DocumentRecord& layout, std::vector<int32_t> pages)
        : ListRecord(kMasterStateKind, 0), documentId_(layout.documentId), copies_(layout, std::move(pages)) {
        before_.take(layout);
    }
    void takeAfter(const DocumentRecord& layout) { after_.take(layout); }
    void undoBody(int16_t flag) override {
        if (DocumentRecord* layout = openDocumentOfId(documentId_)) {
            copies_.swap(*layout);
            before_.put(*layout);
        }
        ListRecord::undoBody(flag);
    }
    void redoBody() override {
        if (DocumentRecord* layout = openDocumentOfId(documentId_)) {
            copies_.swap(*layout);
            after_.put(*layout);
        }
        ListRecord::redoBody();
    }

private:
    int32_t documentId_;
    MasterState before_, after_;
    MasterCopies copies_;
};

// Runs a change of the master list or the pages' masters as one undo group; the listed
// pages' items from their masters are kept with it.
template <class Change>
auto withMasterStateUndo(DocumentRecord& layout, Change change, std::vector<int32_t> pages = {}) {
    DocumentSwitch enter(layout.documentIndex);
    auto owned = std::make_unique<MasterStateRecord>(layout, std::move(pages));
    MasterStateRecord* record = owned.get();
    UndoRecord* pushed = owned.release();
    const bool wanted = undoRecordWanted();
    const bool kept = pushUndoRecord(pushed) != 0;
    // A change that undo would not know of is not made.
    if (wanted && !kept) {
        endUndoGroup();
        using Result = decltype(change());
        if constexpr (std::is_same_v<Result, bool>) return false;
        else return static_cast<Result>(memFullErr);
    }
    auto result = change();
    if (kept) record->takeAfter(layout);
    endUndoGroup();
    return result;
}

}  // namespace

SpreadRecord* masterSpreadAt(const DocumentRecord& layout, int32_t master) {
    if (master < 1 || master > layout.settings.masterSpreadCount) return nullptr;
    return spreadRecordAt(layout, master);
}

int32_t masterListPosition(const DocumentRecord& layout, int32_t master) {
    const PageTableHead* head = isUserMaster(layout, master) ? headOf(masterSpreadAt(layout, master)) : nullptr;
    return head ? head->reserved[0] : 0;
}

void setMasterListPosition(DocumentRecord& layout, int32_t master, int32_t position) {
    if (PageTableHead* head = isUserMaster(layout, master) ? headOf(masterSpreadAt(layout, master)) : nullptr)
        head->reserved[0] = static_cast<uint8_t>(std::clamp(position, 0, 255));
}

int32_t masterLetter(const DocumentRecord& layout, int32_t master) {
    const PageTableHead* head = isUserMaster(layout, master) ? headOf(masterSpreadAt(layout, master)) : nullptr;
    return head ? head->reserved[1] : 0;
}

int32_t masterAtListPosition(const DocumentRecord& layout, int32_t position) {
    for (int32_t m = kFirstUserMaster; m <= layout.settings.masterSpreadCount; ++m)
        if (masterListPosition(layout, m) == position) return m;
    return -1;
}

std::string masterName(const DocumentRecord& layout, int32_t master) {
    const SpreadRecord* spread = masterSpreadAt(layout, master);
    if (!spread || !spread->text) return {};
    const auto* bytes = reinterpret_cast<const char*>(*spread->text);
    const auto size = static_cast<size_t>(HandleSize(spread->text));
    return std::string(bytes, strnlen(bytes, std::min<size_t>(size, kMasterNameLength)));
}

bool setMasterName(DocumentRecord& layout, int32_t master, const std::string& name) {
    SpreadRecord* spread = masterSpreadAt(layout, master);
    if (!spread || name.size() > static_cast<size_t>(kMasterNameLength)) return false;
    if (name.empty()) {
        HandleDisposeClear(&spread->text);
        return true;
    }
    const auto size = static_cast<int32_t>(name.size());
    if (!spread->text) spread->text = HandleNew(size);
    else if (HandleSetSizeChecked(spread->text, size) != noErr) return false;
    if (!spread->text) return false;
    std::memcpy(*spread->text, name.data(), name.size());
    return true;
}

std::string masterLetterPrefix(int32_t letter) {
    std::string out;
    int32_t n = std::max(letter, 0);
    do {
        out.insert(out.begin(), static_cast<char>('A' + n % 26));
        n = n / 26 - 1;
    } while (n >= 0 && out.size() < static_cast<size_t>(kMasterPrefixLength));
    return out;
}

bool layoutListenersBusy(const DocumentRecord& layout) { return (layout.busyFlags & 1) != 0; }

void shiftMasterPositions(DocumentRecord& layout, int32_t from, int32_t to, int32_t direction) {
    int32_t changes = to - from + 1;
    for (int32_t m = kFirstUserMaster; m <= layout.settings.masterSpreadCount && changes > 0; ++m) {
        const int32_t p = masterListPosition(layout, m);
        if (p < from || p > to || p == 0) continue;
        setMasterListPosition(layout, m, direction == 1 ? p + 1 : p - 1);
        --changes;
    }
}

namespace {

// Makes a master from `source` as master spread `number`, listed at `position`, as one
// undo group; a master that cannot be made leaves nothing behind.
int16_t makeMasterAt(DocumentRecord& layout, int32_t source, int32_t number, int32_t position) {
    DocumentSwitch enter(layout.documentIndex);
    SpreadRecord* spread = makeMasterSpread(layout, source);
    if (!spread) return static_cast<int16_t>(memFullErr);
    const int32_t letter = freeLetter(layout);
    auto record = std::make_unique<MasterSpreadInsertRecord>();
    MasterSpreadInsertRecord* kept = record.get();
    UndoRecord* pushed = record.release();
    const bool wanted = undoRecordWanted();
    const bool recording = pushUndoRecord(pushed) != 0;
    // A master that undo would not know of is not made.
    int16_t err = 0;
    if (wanted && !recording) {
        delete spread;
        err = static_cast<int16_t>(memFullErr);
    } else {
        err = placeMasterSpread(layout, spread, number, position);
    }
    // The source moved one place on when the new master came before it.
    if (err == 0 && source >= kFirstUserMaster && !copyMasterItems(layout, source >= number ? source + 1 : source, number)) {
        removePlacedMaster(layout, number);
        err = static_cast<int16_t>(memFullErr);
    }
    if (err == 0) {
        if (PageTableHead* head = headOf(masterSpreadAt(layout, number))) head->reserved[1] = static_cast<uint8_t>(letter);
        // A copy keeps the source's name with the new master's letter in front.
        std::string name = masterName(layout, number);
        const size_t cut = name.find(kMasterNameSeparator);
        name = composeMasterName(cut == std::string::npos ? name : name.substr(cut + 1), letter);
        if (!setMasterName(layout, number, name) || (recording && !kept->capture(layout, number, position))) {
            // The record holds no master: its undo leaves the layout alone.
            if (recording) kept->forget();
            removePlacedMaster(layout, number);
            err = static_cast<int16_t>(memFullErr);
        }
    }
    endUndoGroup();
    return err;
}

}  // namespace

int16_t insertMasterSpread(DocumentRecord& layout, int32_t source, int32_t position) {
    const int32_t count = layout.settings.masterSpreadCount;
    if (count > kMasterSpreadLimit) return kMasterErrBadLayout;
    if (source < 1 || source > count || (source > 2 && source < kFirstUserMaster)) return kMasterErrBadSource;
    const int32_t users = std::max(count - 2, 0);
    if (count < 2 || position < 1 || position > users + 1) return kMasterErrBadPosition;
    if (layoutListenersBusy(layout)) return kMasterErrBusy;
    return makeMasterAt(layout, source, position + 2, position);
}

namespace {

// Composes the layout's text still waiting to be composed, as a master change ends.
void composeWaitingText(DocumentRecord& layout) {
    DocumentSwitch enter(layout.documentIndex);
    flushPendingRecomposition(0);
}

// Deletes user master `master` once the caller has checked the layout may change.
int16_t removeMasterSpread(DocumentRecord& layout, int32_t master) {
    DocumentSwitch enter(layout.documentIndex);
    // Views that show it go back to their pages first, so no view names a gone master.
    leaveMasterInViews(layout, master);
    const int32_t err = deleteMasterPageWithUndo(static_cast<int16_t>(master));
    if (err != 0) return static_cast<int16_t>(err);
    shiftMasterInViews(layout, master + 1, -1);
    return 0;
}

}  // namespace

int16_t deleteMasterSpread(DocumentRecord& layout, int32_t master) {
    // A negated number asks for the layout's text to be composed again at the end.
    const bool recompose = master < 0;
    if (recompose) master = master == INT32_MIN ? 0 : -master;
    if (!isUserMaster(layout, master)) return kMasterErrBadSource;
    if (layoutListenersBusy(layout)) return kMasterErrBusy;
    const int16_t err = removeMasterSpread(layout, master);
    if (err == 0 && recompose) composeWaitingText(layout);
    return err;
}

std::string composeMasterName(const std::string& text, int32_t letter) {
    const size_t cut = text.find(kMasterNameSeparator);
    std::string out;
    if (cut == std::string::npos) {
        out = masterLetterPrefix(letter) + kMasterNameSeparator + text;
    } else {
        std::string prefix;
        for (char c : text.substr(0, cut))
            if (!std::isspace(static_cast<unsigned char>(c)) && prefix.size() < static_cast<size_t>(kMasterPrefixLength))
                prefix += c;
        out = prefix + kMasterNameSeparator + text.substr(cut + 1);
    }
    if (out.size() > static_cast<size_t>(kMasterNameLength)) out.resize(kMasterNameLength);
    return out;
}

bool renameMaster(DocumentRecord& layout, int32_t master, const std::string& text) {
    if (!isUserMaster(layout, master) || layoutListenersBusy(layout)) return false;
    const std::string name = composeMasterName(text, masterLetter(layout, master));
    if (name == masterName(layout, master)) return false;
    return withMasterStateUndo(layout, [&] { return setMasterName(layout, master, name); });
}

bool moveMasterRows(DocumentRecord& layout, int32_t first, int32_t last, int32_t before) {
    const int32_t users = std::max(layout.settings.masterSpreadCount - 2, 0);
    if (first < 1 || last < first || last > users) return false;
    std::vector<int32_t> rows;
    for (int32_t row = first; row <= last; ++row) rows.push_back(row);
    return moveMasterRows(layout, rows, before);
}

bool moveMasterRows(DocumentRecord& layout, std::vector<int32_t> rows, int32_t before) {
    const int32_t users = std::max(layout.settings.masterSpreadCount - 2, 0);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty() || rows.front() < 1 || rows.back() > users || before < 1 || before > users + 1) return false;
    // The masters in list order, then in the order the move gives: the rows that are not
    // moved keep theirs, the moved ones stand together before `before`.
    std::vector<int32_t> order(static_cast<size_t>(users), 0);
    for (int32_t m = kFirstUserMaster; m <= layout.settings.masterSpreadCount; ++m)
        if (const int32_t p = masterListPosition(layout, m); p >= 1 && p <= users) order[static_cast<size_t>(p - 1)] = m;
    if (std::find(order.begin(), order.end(), 0) != order.end()) return false;
    const auto moved = [&](int32_t p) { return std::binary_search(rows.begin(), rows.end(), p); };
    std::vector<int32_t> next;
    for (int32_t p = 1; p <= users + 1; ++p) {
        if (p == before)
            for (int32_t row : rows) next.push_back(order[static_cast<size_t>(row - 1)]);
        if (p <= users && !moved(p)) next.push_back(order[static_cast<size_t>(p - 1)]);
    }
    // Rows that already stand together directly before `before` stay.
    if (next == order) return false;
    return withMasterStateUndo(layout, [&] {
        for (size_t i = 0; i < next.size(); ++i) setMasterListPosition(layout, next[i], static_cast<int32_t>(i) + 1);
        return true;
    });
}

bool nextMasterRun(const DocumentRecord& layout, int32_t* high, int32_t* low, int32_t master, int32_t below) {
    const std::vector<PageEntry*> entries = documentPageEntries(layout);
    int32_t page = std::min<int32_t>(static_cast<int32_t>(entries.size()), below - 1);
    while (page >= 1 && entries[static_cast<size_t>(page - 1)]->masterPage != master) --page;
    if (page < 1) return false;
    *high = page;
    while (page > 1 && entries[static_cast<size_t>(page - 2)]->masterPage == master) --page;
    *low = page;
    return true;
}

void MasterItemNumbers::take(const DocumentRecord& layout) {
    numbers.clear();
    for (int32_t m = 1; m <= layout.settings.masterSpreadCount; ++m)
        if (const SpreadRecord* master = masterSpreadAt(layout, m))
            for (const ItemObject* item = master->firstItem; item; item = item->next)
                if (!item->parent) numbers.emplace_back(item->itemId, item->masterItemNumber);
}

void MasterItemNumbers::put(const DocumentRecord& layout) const {
    for (const auto& [id, number] : numbers)
        if (ItemObject* item = itemById(layout.documentId, id)) item->masterItemNumber = number;
}

bool numberMasterItems(SpreadRecord& master) {
    int32_t highest = 0;
    for (const ItemObject* item = master.firstItem; item; item = item->next)
        if (!item->parent) highest = std::max<int32_t>(highest, item->masterItemNumber);
    for (ItemObject* item = master.firstItem; item; item = item->next) {
        if (item->parent || item->masterItemNumber != 0) continue;
        // Numbers are 16 bits wide: past the last one the item is not numbered.
        if (highest >= INT16_MAX) return false;
        item->masterItemNumber = static_cast<int16_t>(++highest);
    }
    return true;
}

int32_t applyMasterItemsToPage(DocumentRecord& layout, int32_t page, int32_t master) {
    int16_t position = 0;
    SpreadRecord* spread = spreadOfPage(layout, page, &position);
    if (!spread) return -50;
    for (ItemObject* item : pageMasterItemCopies(layout, page)) discardItem(item);
    SpreadRecord* from = masterSpreadAt(layout, master);
    if (!from || !from->firstItem) return 0;
    // A facing master gives left pages (even numbers) its left page, right pages its right.
    const int16_t side = spreadPageCount(*from) > 1 && page % 2 == 1 ? 1 : 0;
    const Fixed pageLeft = spreadPageEntry(*spread, position)->leftEdge;
    const Fixed masterLeft = spreadPageEntry(*from, side)->leftEdge;
    const int64_t shift = int64_t(pageLeft) - masterLeft;
    if (!fitsIn<Fixed>(shift)) return -50;
    numberMasterItems(*from);
    std::vector<ItemObject*> sources;
    for (ItemObject* item = from->firstItem; item; item = item->next)
        if (!item->parent && item->anchorNumber == 0 && item->masterItemNumber != 0 && itemPageInSpread(*from, *item) == side)
            sources.push_back(item);
    // The master's items stand behind the page's own, in the master's order.
    ItemObject* after = spread;
    for (ItemObject* source : sources) {
        ItemCopyContext context;
        context.sourceIndex = layout.documentIndex;
        context.targetIndex = layout.documentIndex;
        context.item = source;
        ItemObject* copy = copyItemWithContext(context, after, false);
        if (!copy) return memFullErr;
        copy->masterItemNumber = source->masterItemNumber;
        if (shift != 0) moveItemBy(copy, static_cast<Fixed>(shift), 0, true);
        after = copy;
    }
    return 0;
}

int32_t applyMasterToPageRun(DocumentRecord& layout, int32_t first, int32_t last, int32_t master) {
    const std::vector<PageEntry*> entries = documentPageEntries(layout);
    if (first < 1 || last < first || last > static_cast<int32_t>(entries.size()) || master < 0 ||
        master > layout.settings.masterSpreadCount)
        return -50;
    DocumentSwitch enter(layout.documentIndex);
    for (int32_t p = first; p <= last; ++p) {
        // Read the entry afresh: copying items may move blocks.
        int16_t position = 0;
        if (SpreadRecord* spread = spreadOfPage(layout, p, &position))
            spreadPageEntry(*spread, position)->masterPage = static_cast<int16_t>(master);
        if (int32_t err = applyMasterItemsToPage(layout, p, master)) return err;
    }
    return 0;
}

int32_t applyMasterToPages(DocumentRecord& layout, const std::vector<int32_t>& pages, int32_t master) {
    if (master < 0 || master > layout.settings.masterSpreadCount) return -50;
    if (layoutListenersBusy(layout)) return kMasterErrBusy;
    const int32_t count = documentPageCount(layout);
    for (int32_t page : pages)
        if (page < 1 || page > count) return -50;
    const int32_t err = withMasterStateUndo(
        layout,
        [&] {
            int32_t err = 0;
            for (auto it = pages.rbegin(); it != pages.rend() && err == 0; ++it) err = applyMasterToPageRun(layout, *it, *it, master);
            return err;
        },
        pages);
    // The pages' text flows round their new master's items.
    if (err == 0) composeWaitingText(layout);
    return err;
}

int16_t rebaseMaster(DocumentRecord& layout, int32_t source, int32_t target) {
    if (!isUserMaster(layout, target) || source < 1 || source > layout.settings.masterSpreadCount || source == target)
        return kMasterErrBadSource;
    if (layoutListenersBusy(layout)) return kMasterErrBusy;
    const std::string name = masterName(layout, target);
    const int32_t position = masterListPosition(layout, target);
    const int32_t letter = masterLetter(layout, target);
    std::vector<int32_t> pages;
    const std::vector<PageEntry*> entries = documentPageEntries(layout);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->masterPage == target) pages.push_back(static_cast<int32_t>(i) + 1);
    // The copy is made first, at the target's own spread number (the target moves one on),
    // and takes the target's name, letter and pages before the target goes, so that a step
    // that cannot be done takes the copy away again and leaves the layout as it was; the
    // masters keep their numbers whatever the list order. A full layout still rebases: the
    // count is back where it was at the end.
    if (layout.settings.masterSpreadCount >= UINT8_MAX) return kMasterErrBadLayout;
    if (int16_t err = makeMasterAt(layout, source, target, position)) return err;
    const int32_t made = target;
    const int32_t old = target + 1;
    // What the pages and the list hold now, to be put back when a step fails.
    MasterState state;
    state.take(layout);
    MasterCopies copies(layout, pages);
    const auto putBack = [&] {
        copies.swap(layout);
        state.put(layout);
    };
    const int32_t err = withMasterStateUndo(
        layout,
        [&]() -> int32_t {
            int32_t failed = setMasterName(layout, made, name) ? 0 : static_cast<int32_t>(memFullErr);
            if (failed == 0) {
                if (PageTableHead* head = headOf(masterSpreadAt(layout, made))) head->reserved[1] = static_cast<uint8_t>(letter);
                for (int32_t page : pages)
                    if ((failed = applyMasterToPageRun(layout, page, page, made)) != 0) break;
            }
            if (failed != 0) putBack();
            return failed;
        },
        pages);
    int16_t failed = static_cast<int16_t>(err);
    // The layout was free to change when the rebase began: its own steps go on.
    if (failed == 0 && (failed = removeMasterSpread(layout, old)) != 0) putBack();
    if (failed != 0) removeMasterSpread(layout, made);
    else composeWaitingText(layout);
    return failed;
}

int32_t rebaseMasters(DocumentRecord& layout, int32_t source, const std::vector<int32_t>& targets, int16_t* error) {
    // One action gathers the rebases into one step.
    DocumentSwitch enter(layout.documentIndex);
    beginUndoAction(kMasterStateKind, 0);
    int32_t changed = 0;
    if (error) *error = 0;
    // A rebased master comes back at the spread number of its list position, which moves
    // the others when the list is not in spread order: masters are followed by position.
    const auto positionOf = [&](int32_t master) { return isUserMaster(layout, master) ? masterListPosition(layout, master) : 0; };
    const int32_t sourcePosition = positionOf(source);
    std::vector<int32_t> positions;
    for (int32_t target : targets) positions.push_back(target == source ? -1 : positionOf(target));
    for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
        if (*position < 0) continue;
        const int32_t from = sourcePosition > 0 ? masterAtListPosition(layout, sourcePosition) : source;
        const int32_t target = *position > 0 ? masterAtListPosition(layout, *position) : 0;
        if (const int16_t err = rebaseMaster(layout, from, target)) {
            if (error) *error = err;
            break;
        }
        ++changed;
    }
    endUndoAction();
    return changed;
}

int32_t deleteMasterSpreads(DocumentRecord& layout, std::vector<int32_t> masters, int16_t* error, bool recompose) {
    DocumentSwitch enter(layout.documentIndex);
    std::sort(masters.begin(), masters.end(), std::greater<>());
    masters.erase(std::unique(masters.begin(), masters.end()), masters.end());
    if (error) *error = 0;
    // One action gathers the deletions into one step.
    beginUndoAction(kMasterPageDeleteKind, 0);
    int32_t deleted = 0;
    for (int32_t master : masters) {
        if (const int16_t err = deleteMasterSpread(layout, recompose ? -master : master)) {
            if (error) *error = err;
            break;
        }
        ++deleted;
    }
    endUndoAction();
    return deleted;
}

void setMasterInsertHandler(MasterInsertHandler handler) { gInsertHandler = handler; }

int16_t apiInsertMasterSpread(int32_t documentId, int32_t source, int32_t position) {
    // The add-on entry's answers go into the error pair and are reported.
    ApiCall call;
    const auto answer = [&](int16_t code) { return code == 0 ? code : static_cast<int16_t>(call.fail(code)); };
    DocumentRecord* layout = documentId == 0 || documentId == -1 ? nullptr : openDocumentOfId(documentId);
    if (!layout || layout->settings.masterSpreadCount > kMasterSpreadLimit) return answer(kMasterErrBadLayout);
    const int32_t count = layout->settings.masterSpreadCount;
    if (source < 1 || source > count) return answer(kMasterErrBadSource);
    if (position < 1 || position > count - 1) return answer(kMasterErrBadPosition);
    if (layoutListenersBusy(*layout)) return answer(kMasterErrBusy);
    int16_t result = 0;
    if (gInsertHandler && gInsertHandler(*layout, source, position, &result)) return answer(result);
    return answer(insertMasterSpread(*layout, source, position));
}
