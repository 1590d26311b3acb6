/*
 * Walks the links between items on spreads, in groups and along text chains, and switches the next
 * links of text boxes between pointers and numbers. number() gives non-head boxes their numbers,
 * linksToNumbers() then writes those into nextBox, and write() stores them. On the way back read()
 * restores the numbers and numbered links, and resolveChainNext() turns one link at a time into a
 * pointer. The content walks share forEachInContent(), so its visiting order decides both the
 * numbers given and the stored layout.
 */
#include "items/item_chains.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/item_attributes.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/prototype_items.h"
#include "items/stacking_order.h"
#include "items/text_box_item.h"

namespace {

constexpr uint16_t kLeadMemberGroup = 0x2;
// Link numbers stay below the values that a link may hold as a pointer.
constexpr int32_t kLinkNumberLimit = 0xFFFF;

bool isTextBox(const ItemObject* item) { return item && item->kind == kItemTextBox; }

// The items whose content a walk visits, in order: a group's members, a spread's chain,
// else the item alone.
template <class Visit>
void forEachInContent(ItemObject* item, Visit&& visit) {
    if (!item) return;
    if (item->kind == kItemGroup) {
        for (ItemObject* member : item->members) {
            // Nested groups are opened and never handed to visit themselves. visit goes down as
            // the same object, so a counter or result that a lambda captures carries across all
            // levels.
            if (member->kind == kItemGroup) forEachInContent(member, visit);
            else visit(member);
        }
    } else if (item->kind == kItemSpread) {
        for (ItemObject* at = static_cast<SpreadRecord*>(item)->firstItem; at; at = at->next) {
            if (at->kind == kItemGroup) forEachInContent(at, visit);
            else visit(at);
        }
    } else {
        visit(item);
    }
}

ItemObject* chainHead(const ItemObject* box) {
    // A chain that loops has no head; the walk stops where it started.
    const ItemObject* at = box;
    std::set<const ItemObject*> seen;
    while (at->previousBox && seen.insert(at).second) at = at->previousBox;
    return const_cast<ItemObject*>(at);
}

}  // namespace

ItemObject* previousItem(const ItemObject* item) {
    if (!item) return nullptr;
    if (const ItemObject* group = item->parent) {
        auto at = std::find(group->members.begin(), group->members.end(), item);
        return at == group->members.end() || at == group->members.begin() ? nullptr : *(at - 1);
    }
    auto* spread = static_cast<SpreadRecord*>(spreadOfItem(item));
    if (!spread || spread == item) return nullptr;
    for (ItemObject* at = spread->firstItem; at; at = at->next)
        if (at->next == item) return at;
    return nullptr;
}

bool isAncestorOf(const ItemObject* group, const ItemObject* item) {
    if (!item || !group) return false;
    for (const ItemObject* at = item->parent; at; at = at->parent)
        if (at == group) return true;
    return false;
}

ItemObject* groupLeaderOf(const ItemObject* item) {
    if (!item) return nullptr;
    for (const ItemObject* group = item->parent; group; group = group->parent) {
        if (group->kind != kItemGroup || !(group->groupFlags & kLeadMemberGroup) || group->members.empty()) continue;
        // The comparison is with the item, not with the inner group it sits in. An item that is
        // first in its inner group is therefore looked up further out, and the answer can be a
        // group that encloses it.
        if (group->members.front() != item) return group->members.front();
    }
    return nullptr;
}

// Goes back to the head first, so that boxes before the given one count too. nextBox is followed
// as a pointer, so this must not run while links hold numbers. One box outside the scope is enough
// for false.
bool textChainInside(const ItemObject* box, const ItemObject* scope) {
    if (!box || !scope) return false;
    if (box == scope) return !box->previousBox && !box->nextBox;
    const bool group = scope->kind == kItemGroup;
    if (!group && scope->kind != kItemSpread) return false;
    std::set<const ItemObject*> seen;
    for (const ItemObject* at = chainHead(box); at && seen.insert(at).second; at = at->nextBox) {
        const bool inside = group ? isAncestorOf(scope, at) : spreadOfItem(at) == scope;
        if (!inside) return false;
    }
    return true;
}

ItemObject* firstItemOfSpread(const DocumentRecord& document, int32_t number, bool listedOnly) {
    SpreadRecord* spread = spreadRecordAt(document, number);
    ItemObject* at = spread ? spread->firstItem : nullptr;
    while (listedOnly && at && isAnchoredItem(at)) at = at->next;
    return at;
}

ItemObject* lastItemInList(const ItemObject* spread) {
    if (!spread || spread->kind != kItemSpread) return nullptr;
    ItemObject* last = static_cast<const SpreadRecord*>(spread)->firstItem;
    while (last && last->next) last = last->next;
    return last;
}

ItemObject* findChainHeadByStory(const DocumentRecord& document, Handle story) {
    if (!story) return nullptr;
    const int32_t spreads = spreadCountOf(document, true) + spreadCountOf(document, false);
    for (int32_t i = spreads; i >= 1; --i) {
        ItemObject* found = nullptr;
        // The visitor cannot end the walk, so found keeps the first match on the spread and later
        // ones are passed over.
        forEachInContent(spreadRecordAt(document, i), [&](ItemObject* at) {
            if (!found && isTextBox(at) && !at->previousBox && at->contentRefs[0] == story) found = at;
        });
        if (found) return found;
    }
    return nullptr;
}

void TextChainNumbering::clear(ItemObject* item) {
    forEachInContent(item, [&](ItemObject* at) {
        if (isTextBox(at) && at->previousBox) numbers_.erase(at);
    });
}

// Returns the next free number; a caller that passes it on to the next spread keeps numbers unique
// across spreads. For a chain A, B, C in walk order and counter 1, the head A gets none, B gets 1,
// C gets 2, and 3 is returned.
int32_t TextChainNumbering::number(ItemObject* item, int32_t counter) {
    forEachInContent(item, [&](ItemObject* at) {
        if (isTextBox(at) && at->previousBox) numbers_[at] = counter++;
    });
    return counter;
}

// Starts from the heads met in the content but follows each chain to its end, even onto other
// spreads. number() must have run for those boxes first, since the links are taken from numbers_.
// With B as 1 and C as 2, the chain A, B, C ends with links 1, 2 and null; previousBox stays as it
// was.
void TextChainNumbering::linksToNumbers(ItemObject* item) {
    bool replaced = false;
    forEachInContent(item, [&](ItemObject* at) {
        if (!isTextBox(at) || at->previousBox) return;
        // Each box is rewritten once: a damaged chain that meets a box again stops.
        std::set<const ItemObject*> seen;
        for (ItemObject* box = at; box && seen.insert(box).second;) {
            // Taken before nextBox is overwritten, as it is the only way on to the rest of the
            // chain. A link that already holds a number cannot be followed and ends the walk.
            ItemObject* next = box->nextBox;
            if (boxLinkNumber(next) != 0) break;
            box->nextBox = next ? boxLinkFromNumber(static_cast<uint32_t>(numberOf(next))) : nullptr;
            replaced = replaced || next;
            box = next;
        }
    });
    if (!replaced) return;
    if (DocumentRecord* document = documentOfItem(item)) document->chainsLinked = 0;
}

int32_t TextChainNumbering::numberOf(const ItemObject* box) const {
    auto found = numbers_.find(box);
    return found == numbers_.end() ? 0 : found->second;
}

ItemObject* TextChainNumbering::findBox(const ItemObject* scope, int32_t number) const {
    ItemObject* found = nullptr;
    forEachInContent(const_cast<ItemObject*>(scope), [&](ItemObject* at) {
        if (!found && isTextBox(at) && number > 0 && numberOf(at) == number) found = at;
    });
    return found;
}

ItemObject* TextChainNumbering::resolveChainNext(ItemObject* box, const DocumentRecord& document) const {
    if (!box) return nullptr;
    const auto n = static_cast<int32_t>(boxLinkNumber(box->nextBox));
    // The link is already a pointer or null, so resolving a box a second time changes nothing.
    if (n == 0) return box->nextBox;
    ItemObject* own = spreadOfItem(box);
    ItemObject* found = own ? findBox(own, n) : nullptr;
    const int32_t spreads = spreadCountOf(document, true) + spreadCountOf(document, false);
    for (int32_t i = 1; !found && i <= spreads; ++i) {
        SpreadRecord* spread = spreadRecordAt(document, i);
        if (spread && spread != own) found = findBox(spread, n);
    }
    box->nextBox = found;
    if (found) {
        // read() restores next links only, so the matching back link has to be set here together
        // with the pointer.
        found->previousBox = box;
        if (DocumentRecord* owner = documentOfItem(box)) owner->chainsLinked = 1;
    }
    return found;
}

Handle TextChainNumbering::write(ItemObject* scope) const {
    std::vector<int32_t> words{0};
    forEachInContent(scope, [&](ItemObject* at) {
        if (!isTextBox(at)) return;
        words.push_back(numberOf(at));
        const uint32_t next = boxLinkNumber(at->nextBox);
        // The link may still be a pointer or already a number, and both give the same word, so
        // write() can run before or after linksToNumbers(). A chain A, B, C with numbers 0, 1, 2
        // gives the words 3, 0, 1, 1, 2, 2, 0.
        words.push_back(static_cast<int32_t>(next ? next : static_cast<uint32_t>(numberOf(at->nextBox))));
        ++words[0];
    });
    Handle out = HandleNew(static_cast<int32_t>(words.size() * 4));
    if (out) std::memcpy(*out, words.data(), words.size() * 4);
    return out;
}

int32_t TextChainNumbering::read(ItemObject* scope, Handle data) {
    std::vector<ItemObject*> boxes;
    forEachInContent(scope, [&](ItemObject* at) {
        if (isTextBox(at)) boxes.push_back(at);
    });
    const int64_t size = data ? HandleSize(data) : 0;
    if (size < 4) return eofErr;
    int32_t count;
    std::memcpy(&count, *data, 4);
    // Worked out in 64 bits, as a large count times 8 would overflow 32. Three boxes need exactly
    // 3 * 8 + 4 = 28 bytes.
    if (count < 0 || int64_t{count} * 8 + 4 != size) return eofErr;
    if (static_cast<size_t>(count) != boxes.size()) return paramErr;
    std::vector<int32_t> words(static_cast<size_t>(count) * 2);
    std::memcpy(words.data(), *data + 4, words.size() * 4);
    // Checked first: numbers unique and positive for non-heads, every next number names
    // a numbered box (on this spread or, left for resolving, on another), at most one box
    // names each number as its next, and no chain returns to a box it left.
    std::map<int32_t, size_t> byNumber;
    std::set<int32_t> named;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const int32_t number = words[2 * i], next = words[2 * i + 1];
        if (number < 0 || next < 0 || number >= kLinkNumberLimit || next >= kLinkNumberLimit) return paramErr;
        if (number > 0 && !byNumber.insert({number, i}).second) return paramErr;
        if (next > 0 && !named.insert(next).second) return paramErr;
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        std::set<size_t> seen{i};
        for (int32_t next = words[2 * i + 1]; next > 0;) {
            auto found = byNumber.find(next);
            if (found == byNumber.end()) break;
            // Two boxes stored as 1, 2 and 2, 1 name each other: from the first, next 2 leads to
            // the second, whose next 1 leads back to index 0. That is already in seen, so the data
            // is refused.
            if (!seen.insert(found->second).second) return paramErr;
            next = words[2 * found->second + 1];
        }
    }
    // No check is left that could refuse the data, so numbers and links change for the whole
    // scope. A stored 0 also erases an earlier number, or findBox() could still match a box that
    // is now a head.
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (words[2 * i] > 0) numbers_[boxes[i]] = words[2 * i];
        else numbers_.erase(boxes[i]);
        boxes[i]->nextBox = words[2 * i + 1] ? boxLinkFromNumber(static_cast<uint32_t>(words[2 * i + 1])) : nullptr;
    }
    return 0;
}

bool isInGroupQuery(const ItemScopeQuery& query, const ItemObject* item) {
    if (!query.scope || query.scope->kind != kItemGroup) return false;
    return isDescendantOf(item, query.scope);
}

void chainScopeQuery(const ItemScopeQuery& query, const ItemObject* item, const ItemObject* other, uint8_t out[4]) {
    if (query.code != kChainScopeCode || !item || !other || !out) return;
    const auto* spread = dynamic_cast<const SpreadRecord*>(spreadOfItem(other));
    // The spread tested is that of other, while item supplies the kind and the chain.
    if (!spread || spread->firstPageNumber != 0) return;
    if (item->kind == kItemTextBox) {
        PrototypeItems& defaults = prototypeItems();
        const ItemObject* box = isPrototypeItem(defaults, item) ? &defaults.textBox : item;
        out[0] = textChainInside(box, query.scope) ? 1 : 0;
    } else if (item->kind == kItemPictureBox) {
        out[3] = 0;
    }
}
