// Items anchored in text: the run of anchored items that stands directly before its host
// text box in the spread's chain (nearest first; an anchored text box's own run stands
// before it in turn), finding an item by its anchor number, the host of an anchored item,
// and moving items between runs with the hosts' counts kept. Items whose property record
// has the flag (hasItemPropertyFlag) are stepped over and never end a run. Window thread
// only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "toolbox/types.h"

class ItemObject;
class Story;

// Bits of an item's flags word that anchored items use: 0 the item moved since its place
// was remembered, 1 its anchor lies in text that no box shows (left out of regions and
// drawing until it is placed again).
constexpr uint16_t kAnchorMovedBit = 0x0001;
constexpr uint16_t kAnchorUnshownBit = 0x0002;
// Bits of the third flag word that a redraw of an anchored item leaves: 2 and 4 on every
// item, 3 on items that are neither picture boxes nor hosts of their own.
constexpr uint16_t kAnchorRedrawBits = 0x0014;
constexpr uint16_t kAnchorContentRedrawBit = 0x0008;

// The nearest anchored item of a text box's run; null unless the box has anchored items.
ItemObject* firstAnchoredItem(const ItemObject* textBox);
// The items of the box's own run, nearest first (nested runs not included).
std::vector<ItemObject*> anchoredRunOf(const ItemObject* textBox);
// The first item of an item's block: the runs anchored before it (nested ones too) and
// the item itself; the item when it hosts nothing.
ItemObject* blockStartOf(ItemObject* item);
// The text box whose run holds the anchored item; the item itself when it is not
// anchored; null for null.
ItemObject* outermostAnchorHost(ItemObject* item);
// Searches the anchored items standing together before the box, from the box outward.
bool findAnchoredItemInBox(const ItemObject* textBox, int16_t number, ItemObject** out);
// The anchored item of that number in the box's text chain: the box, then alternately
// its previous and its next boxes outward. Null when none has it.
ItemObject* findAnchoredItemAt(int16_t number, ItemObject* textBox);
// The same for the anchor character at a position of the story; without a story the
// position is the number.
ItemObject* findAnchoredItemAt(const Story* story, int32_t position, ItemObject* textBox);

// Moves an item's block to stand directly after `after` (a spread: at its back). An
// anchored item leaves its old host's count and raises its new host's. Hooks 523 (which
// may name another destination) and 538 are raised around it. 0, or 4 for a null item,
// a destination inside the block or an item that is no top-level item of a spread.
int32_t placeItemAfter(ItemObject* item, ItemObject* after);
// Moves the anchored item into the run of another host, nearest to it.
int32_t moveAnchoredItemToHost(ItemObject* item, ItemObject* host);
// Moves every anchored item of the box (members too, nested runs first) by (dv, dh).
void moveAnchoredItemsBy(ItemObject* textBox, Fixed dv, Fixed dh);

// Puts an anchored item at a composed position (v, h): moved into host's run first when
// it stands in another, then moved by the offset of its bounds from the position unless
// that lies within the tolerance (half a point when the document places on whole points,
// else 16/65536). Answers whether the item moved.
bool placeAnchoredItem(ItemObject* host, ItemObject* item, Fixed v, Fixed h, bool wholePoints);
// Moves every anchored item of the box (with wholeChain, of every following box of its
// chain too) to stand after `after`, keeping their order.
void moveAnchoredItemsBefore(ItemObject* textBox, ItemObject* after, bool wholeChain);

// The anchor numbers that the box's text holds up to `end`. The default searches the
// box's story (storyAnchorNumbers); null brings the default back.
using AnchorNumberSearch = void (*)(const ItemObject* textBox, int32_t end, std::vector<int16_t>* out);
void setAnchorNumberSearch(AnchorNumberSearch search);
// Keeps the box's run to the items whose anchors its text still holds: the others move
// to stand before the next box of the chain (joining its run). Answers the items that
// lost their anchor in the last box of the chain: they stay where they are and are marked
// unshown (kAnchorUnshownBit).
std::vector<ItemObject*> reattachAnchoredItems(ItemObject* textBox, int32_t end);

// Moves the anchored item of each anchor character of the story in [start, end) by dv,
// each in an undo group of its own (quietly: with undo suspended). Answers how many moved.
int32_t shiftAnchoredItemsInRange(ItemObject* textBox, int32_t start, int32_t end, Fixed dv);
int32_t shiftAnchoredItemsInRangeQuietly(ItemObject* textBox, int32_t start, int32_t end, Fixed dv);

// The anchored items whose places composition remembers, with the place (the top left of
// their bounds) at the moment they were remembered.
struct RememberedAnchor {
    ItemObject* item;
    Fixed left, top;
};
std::vector<RememberedAnchor>& rememberedAnchors();
void rememberAnchoredItem(ItemObject* item);
// With remember: marks (kAnchorMovedBit) every remembered shown item whose bounds no
// longer start at its remembered place and whose host shows the story being composed;
// without: clears the mark of every remembered shown item.
void markMovedAnchoredItems(bool remember, const Story* composing);
// Clears the redraw marks of the anchored items of a text box (of the member boxes of a
// group), recursing into anchored boxes with runs of their own; picture boxes are told of
// the change instead of losing their content mark.
void clearAnchoredRedrawMarks(ItemObject* item);

// The width (which 0) or height (which 1) of an anchored item's turned bounds, or how far
// it rises above its line (kAnchoredRise); 0 for an item whose top-most group is not
// anchored or another `which`.
constexpr int16_t kAnchoredRise = 2;
Fixed anchoredItemMeasure(const ItemObject* item, int16_t which);
// The anchored item of the anchor character at the story's position, with how far it
// rises above base (top) and how far it reaches below it (height); null, and 0 for both,
// when none is anchored there.
ItemObject* anchoredItemAtPosition(ItemObject* textBox, const Story* story, int32_t position, Fixed base, Fixed* top,
                                   Fixed* height);
// The items anchored in the box's text in [start, end), each counted with its members;
// and those of the whole story of the box's chain.
int64_t anchoredItemCount(const ItemObject* item);
int64_t sumOverAnchoredItems(ItemObject* textBox, int32_t start, int32_t end);
int64_t sumOverChainAnchoredItems(ItemObject* textBox);

// After boxes were copied (source, copy pairs): a copy's chain neighbours are the copies
// of its source's neighbours, or none where the neighbour was not copied.
void relinkCopiedChains(const std::vector<std::pair<ItemObject*, ItemObject*>>& copies);

enum : int16_t {
    kHookPlaceItemBefore = 523,
    kHookPlaceItemAfter = 538,
};
