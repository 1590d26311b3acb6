// Walking the structures items hang in: a spread's chain, a group's members, the parents
// of an item, and the text chains of text boxes; and the numbering that turns text-chain
// links into numbers around document storage and back. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "toolbox/memory.h"

class DocumentRecord;
class ItemObject;

// The item before this one among its neighbours (its group's members, or its spread's
// chain); null for the first, an item on no spread or one not found there.
ItemObject* previousItem(const ItemObject* item);
// Whether the group encloses the item (at any depth). An item does not enclose itself.
bool isAncestorOf(const ItemObject* group, const ItemObject* item);
// At the first lead-member group (group flags bit 1) outward from the item whose first
// member is not the item itself, that first member; null when none.
ItemObject* groupLeaderOf(const ItemObject* item);
// Whether the whole text chain of the box lies inside the scope (a group or a spread);
// a box that is the scope answers whether it is alone in its chain.
bool textChainInside(const ItemObject* box, const ItemObject* scope);

// The scope queries that item commands run over items. isInGroupQuery: the item lies
// inside the scope, which must be a group (false for any other scope).
struct ItemScopeQuery {
    int16_t code = 0;
    const ItemObject* scope = nullptr;
};
bool isInGroupQuery(const ItemScopeQuery& query, const ItemObject* item);
// For code 25 and another item on a spread whose first page number is 0: a text box
// sets out[0] to whether its chain lies inside the scope (a default item answers for
// the default text box), a picture box clears out[3]. Anything else leaves out alone.
constexpr int16_t kChainScopeCode = 25;
void chainScopeQuery(const ItemScopeQuery& query, const ItemObject* item, const ItemObject* other, uint8_t out[4]);

// The first item of the spread of that number (1-based over master and document
// spreads), or with listedOnly its first item outside the anchored runs; null for no
// such spread or item.
ItemObject* firstItemOfSpread(const DocumentRecord& document, int32_t number, bool listedOnly);
// The last item of the spread's chain; null for an empty chain or no spread.
ItemObject* lastItemInList(const ItemObject* spread);
// The head of the text chain whose boxes show the story (their first content
// reference), searched over the document's spreads from the last to the first; null
// when none.
ItemObject* findChainHeadByStory(const DocumentRecord& document, Handle story);

// Text-chain numbering. A pass numbers every box that is not the head of its chain with
// consecutive numbers; turning the links into numbers makes each box's next link hold
// its next box's number (boxLinkFromNumber), until resolveChainNext turns it back.
// Between the two, next links must not be followed as pointers.
class TextChainNumbering {
public:
    // The content of an item is walked: a group's members (depth first), a spread's
    // chain, or the item alone.
    void clear(ItemObject* item);
    int32_t number(ItemObject* item, int32_t counter);
    void linksToNumbers(ItemObject* item);
    // The first box inside the scope (depth first) with that number; null when none.
    ItemObject* findBox(const ItemObject* scope, int32_t number) const;
    // Turns the box's next link back into the box of its number: looked for on the box's
    // own spread first, then on every other spread of the document in order. The link
    // becomes null when no box has the number.
    ItemObject* resolveChainNext(ItemObject* box, const DocumentRecord& document) const;
    // 0 for a head, a box not numbered or no box.
    int32_t numberOf(const ItemObject* box) const;

    // Stored form of one spread's numbering: a 32-bit count, then per text box in walk
    // order its number and its next box's number (0 for none). Reading checks the count
    // against the size, that numbers are unique and that no chain meets a box twice or
    // loops, before it changes anything; it answers 0, eofErr or paramErr.
    Handle write(ItemObject* scope) const;
    int32_t read(ItemObject* scope, Handle data);

private:
    std::map<const ItemObject*, int32_t> numbers_;
};
