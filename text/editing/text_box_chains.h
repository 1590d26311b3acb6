// The chains of text boxes: giving a box a new story of its own, cutting a chain and
// joining two chains (each one undo step), the registration of a chain's box in the
// page text-box table, and the tests that go with them (registered box on the same
// spread, transformed text, refused links). Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class DocumentRecord;
class ItemObject;

// The hooks around the chain operations, raised to all modules. Their block: the cut box
// (node, headB) at +8, the neighbour (keeper, headA) at +12 and, before the change, a
// cancel word at +16 that a module sets to refuse it.
constexpr int16_t kHookChainCutting = 652;
constexpr int16_t kHookChainCut = 254;
constexpr int16_t kHookChainLinking = 69;
constexpr int16_t kHookChainLinked = 253;
#define CHAIN_HOOK_BLOCK_FIELDS(FIELD)    \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(first, 8, uint32_t, swap)       \
    FIELD(second, 12, uint32_t, swap)     \
    FIELD(cancel, 16, int16_t, swap)      \
    FIELD(fill, 18, uint8_t[2], keep)
GALLEY_RECORD(ChainHookBlock, 20, CHAIN_HOOK_BLOCK_FIELDS)

// Where breakTextChain cuts.
enum : int16_t {
    kTakeBoxOutOfChain = 0,
    kCutChainBeforeBox = 1,
    kCutChainAfterBox = 2,
};

// Text-box flag bits of the page registration: bit 1 the box is registered for a page,
// bit 0 it also lies on a page.
constexpr uint16_t kBoxRegisteredForPage = 0x0002;
constexpr uint16_t kBoxRegisteredOnPage = 0x0001;

// Gives the box a new empty story of its own (seedFlag: the story keeps its seed
// records): the box leaves any chain and any story it held, its composition starts
// again. 4 (reported) without a box; else 0, or 12 in lastErrorCode (not reported) when
// no story could be made.
int32_t createStoryForBox(ItemObject* box, int16_t seedFlag);

// Cuts the box's chain: side 0 takes the box out of it, side 1 cuts before the box,
// side 2 after it. With newStory the part cut off gets a new empty story; the text stays
// in the story of the part that keeps it. One undo step. Error-pair codes: 4 no box or no
// document, 5 nothing before or after the box on that side, 13 the document is busy, 12
// a module refused.
int32_t breakTextChain(ItemObject* box, int16_t side, int16_t newStory);

// Joins the chain of otherBox into the chain of box, right after box, with one story:
// the story that survives keeps its text and gets the text of the other (with its runs
// and paragraph formats) appended as paragraphs of their own. One undo step, which gives
// both chains and both stories back. Error-pair codes: 4 box missing or no text box (or
// no document), 5 otherBox so, 13 the document busy, 12 shared content, boxes of one
// chain or of two documents, a refused link, or a module's refusal.
int32_t linkTextBoxes(ItemObject* box, ItemObject* otherBox, int16_t recompose);

// *result: the box's chain holds the registered text box of a page of the box's spread
// (false for a box that is no text box, without an error). Error-pair codes: 5 without
// result, 4 without a box (result false).
int32_t chainHasBoxOnSamePage(ItemObject* box, bool* result);
// The box's text is transformed: rotated or skewed, flipped, set at an angle or on a
// curved path.
bool boxTextIsTransformed(const ItemObject* box);
// Whether the two chains may not be linked: only when one of the boxes has transformed
// text, and then when the chain of the box without it (the second box when both have it)
// holds a box that refuses links.
bool linkRefused(ItemObject* boxA, ItemObject* boxB);
bool chainHasRefusingBox(ItemObject* box);
// A box that may not take part in a link: one anchored in text.
bool itemRefusesLink(const ItemObject* item);

// The page text-box table: one ItemObject pointer (or null) per page of the document, in
// page order (page n at index n - 1), made on first use and sized to the page count.
Handle pageTextBoxTable(DocumentRecord& document);
// Null for a page outside the table.
ItemObject* registeredPageTextBox(DocumentRecord& document, int32_t pageNumber);
// Registers the box for the page and sets its flag bits; false for a page outside the
// document.
bool registerPageTextBox(DocumentRecord& document, int32_t pageNumber, ItemObject* box);
// Wherever from is registered, to takes its place (from's bits 0 and 1 cleared, to's
// set); answers whether it was registered anywhere.
bool moveTextBoxRegistration(DocumentRecord& document, ItemObject* from, ItemObject* to);
