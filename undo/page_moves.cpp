/*
 * Reorders the document spreads of a layout and makes the change undoable. movePageRuns turns the
 * page runs into a list of old places, pushes a SpreadOrderRecord holding that list and then has
 * putDocumentSpreads write the new order. The record later applies the same list backwards for
 * undo and forwards for redo, again through putDocumentSpreads, so page numbers and page tags
 * follow in each direction.
 */
#include "undo/page_moves.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "document/document_record.h"
#include "document/tag_container.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "toolbox/memory.h"
#include "undo/item_snapshot.h"
#include "undo/page_undo_records.h"
#include "undo/undo_kinds.h"
#include "undo/undo_stack.h"

namespace {

constexpr int16_t kPageChangeKind = 35;

// The master spreads stand first in the handle, so reading starts behind them; a layout without
// the handle gives an empty list.
std::vector<ItemObject*> documentSpreads(const DocumentRecord& layout) {
    const int32_t total = layout.spreads ? HandleSize(layout.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    std::vector<ItemObject*> out;
    for (int32_t i = layout.settings.masterSpreadCount; i < total; ++i) out.push_back(HandleAs<ItemObject*>(layout.spreads)[i]);
    return out;
}

void putDocumentSpreads(DocumentRecord& layout, const std::vector<ItemObject*>& order) {
    const int32_t total = layout.spreads ? HandleSize(layout.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    // A list of another length would run past the handle or leave old pointers in it, so nothing
    // is written.
    if (total - layout.settings.masterSpreadCount != static_cast<int32_t>(order.size())) return;
    std::memcpy(HandleAs<ItemObject*>(layout.spreads) + layout.settings.masterSpreadCount, order.data(),
                order.size() * sizeof(ItemObject*));
    // The pages' tags (their labels) are kept by page number: they follow the pages.
    std::map<int16_t, TagContainer> moved;
    std::vector<int16_t> left;
    int32_t next = 1;
    for (ItemObject* s : order) {
        auto* spread = static_cast<SpreadRecord*>(s);
        for (int16_t p = 0; p < spreadPageCount(*spread); ++p) {
            // The old number must be read before firstPageNumber is overwritten below. With
            // spreads of one and two pages exchanged, page 2 becomes 1, 3 becomes 2 and 1 becomes
            // 3.
            const auto from = static_cast<int16_t>(spread->firstPageNumber + p);
            const auto to = static_cast<int16_t>(next + p);
            const auto found = layout.pageTags.find(from);
            if (from == to || found == layout.pageTags.end()) continue;
            // Tags wait in a separate map, since the new number may still hold the tags of a page
            // not yet visited.
            moved[to].swap(found->second);
            left.push_back(from);
        }
        spread->firstPageNumber = static_cast<int16_t>(next);
        next += spreadPageCount(*spread);
    }
    for (int16_t page : left)
        if (const auto found = layout.pageTags.find(page); found != layout.pageTags.end() && found->second.empty())
            layout.pageTags.erase(found);
    for (auto& [page, tags] : moved) layout.pageTags[page].takeFrom(tags);
}

// A move as the places the spreads come from: spread i after the move is spread
// from[i] before it. Places, not the spread objects, are kept: undo and redo of other
// steps may make a layout's spreads again as new objects.
class SpreadOrderRecord : public DocumentKindUndoRecord {
public:
    SpreadOrderRecord(const DocumentRecord& layout, std::vector<int32_t> from)
        : DocumentKindUndoRecord(kPageChangeKind, 1), documentId_(layout.documentId), from_(std::move(from)) {}
    void undoBody(int16_t flag) override {
        if (DocumentRecord* layout = openDocumentOfId(documentId_)) {
            const std::vector<ItemObject*> now = documentSpreads(*layout);
            if (now.size() == from_.size()) {
                std::vector<ItemObject*> before(now.size());
                // The inverse of redo: with from_ {1, 2, 0} the order B, C, A gives before[1] = B,
                // before[2] = C, before[0] = A, which is A, B, C again.
                for (size_t i = 0; i < now.size(); ++i) before[static_cast<size_t>(from_[i])] = now[i];
                putDocumentSpreads(*layout, before);
            }
        }
        DocumentKindUndoRecord::undoBody(flag);
    }
    void redoBody() override {
        if (DocumentRecord* layout = openDocumentOfId(documentId_)) {
            const std::vector<ItemObject*> now = documentSpreads(*layout);
            if (now.size() == from_.size()) {
                std::vector<ItemObject*> after(now.size());
                for (size_t i = 0; i < now.size(); ++i) after[i] = now[static_cast<size_t>(from_[i])];
                putDocumentSpreads(*layout, after);
            }
        }
        DocumentKindUndoRecord::redoBody();
    }

private:
    int32_t documentId_;
    std::vector<int32_t> from_;
};

}  // namespace

int32_t movePageSpreads(DocumentRecord& layout, int32_t first, int32_t last, int32_t boundary) {
    return movePageRuns(layout, {{first, last}}, boundary);
}

int32_t movePageRuns(DocumentRecord& layout, const std::vector<std::pair<int32_t, int32_t>>& runs, int32_t boundary) {
    std::vector<ItemObject*> order = documentSpreads(layout);
    if (runs.empty() || boundary < 0 || boundary > static_cast<int32_t>(order.size())) return -50;
    // Which spreads the runs make: each run must begin and end on a spread's edge.
    std::vector<bool> moving(order.size(), false);
    for (const auto& [first, last] : runs) {
        // Walks the spreads with the number of their first page. With spreads of 1, 2 and 2 pages
        // the edges are 1, 2, 4 and 6, so run 2..3 gives from 1 and to 2, while run 3..3 finds no
        // start. The loop goes one past the last spread to meet the edge after the last page. The
        // last match counts, so a spread without pages right behind a run goes with it.
        int32_t from = -1, to = -1, page = 1;
        for (size_t i = 0; i <= order.size(); ++i) {
            if (page == first) from = static_cast<int32_t>(i);
            if (page == last + 1) to = static_cast<int32_t>(i);
            if (i < order.size()) page += spreadPageCount(*static_cast<SpreadRecord*>(order[i]));
        }
        if (first < 1 || last < first || from < 0 || to <= from) return -50;
        // Overlapping runs mark a spread twice without moving it twice.
        for (int32_t i = from; i < to; ++i) moving[static_cast<size_t>(i)] = true;
    }
    // The moved spreads, in their order, stand where the boundary falls among the
    // spreads that stay.
    std::vector<int32_t> moved, kept;
    size_t keptBefore = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        (moving[i] ? moved : kept).push_back(static_cast<int32_t>(i));
        // The boundary counts places before the move, so only staying spreads in front of it are
        // counted. Moving spread 0 of four to boundary 3 gives keptBefore 2 and from {1, 2, 0, 3}.
        if (!moving[i] && i < static_cast<size_t>(boundary)) ++keptBefore;
    }
    std::vector<int32_t> from(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(keptBefore));
    from.insert(from.end(), moved.begin(), moved.end());
    from.insert(from.end(), kept.begin() + static_cast<std::ptrdiff_t>(keptBefore), kept.end());
    std::vector<ItemObject*> result(order.size());
    for (size_t i = 0; i < order.size(); ++i) result[i] = order[static_cast<size_t>(from[i])];
    // Returns before anything is pushed, so a move without effect leaves no undo step.
    if (result == order) return 1;
    DocumentSwitch enter(layout.documentIndex);
    UndoRecord* pushed = new SpreadOrderRecord(layout, from);
    pushUndoRecord(pushed);
    putDocumentSpreads(layout, result);
    endUndoGroup();
    return 0;
}
