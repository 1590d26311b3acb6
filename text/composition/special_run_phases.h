// The program's own handlers on three hooks that the composition job raises after its
// phases: they rewrite the line items of the composed range for the special runs of the
// story that stand for something other than their characters (a glyph chosen by id, an
// OpenType alternate glyph, an automatic page number, an anchored item), one item per
// glyph with the right glyph id, character count and width. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/types.h"

class CompositionContext;
class ItemObject;
class LineItemList;

// The class words (low byte) of the runs handled here.
constexpr uint32_t kGlyphRunStartClass = 0x45;      // its data: a big-endian glyph id
constexpr uint32_t kGlyphRunEndClass = 0x25;
constexpr uint32_t kAlternateRunStartClass = 0x46;  // its data: a feature tag and an index
constexpr uint32_t kAlternateRunEndClass = 0x26;
constexpr uint32_t kPreviousPageNumberClass = 5;
constexpr uint32_t kCurrentPageNumberClass = 6;
constexpr uint32_t kNextPageNumberClass = 7;
// The data each start run holds at least.
constexpr int32_t kGlyphRunDataLength = 72;
constexpr int32_t kAlternateRunDataLength = 8;

// Registers the handlers on the job's hooks (mode 1, priority 900): 755 after glyph
// mapping, then 867 after the advances, then 756 after pair kerning. Each block names the
// job. Answers 0 or the first registration's error; the handles go to removeStoryPhaseHooks.
int32_t installStoryPhaseHooks();
void removeStoryPhaseHooks();
int32_t onPhaseHook755(void* block);
int32_t onPhaseHook867(void* block);
int32_t onPhaseHook756(void* block);

// The routines, each over the context's line items and the range the glyph phases mapped
// (the job's mapping); nothing when either is empty.
// Each glyph run becomes one item of its glyph id (0 when the font lacks it) for all its
// characters.
void applyGlyphRuns(CompositionContext& context);
// Each alternate run becomes one item of the feature's alternate at the run's index.
void applyAlternateGlyphRuns(CompositionContext& context);
// Each page-number character becomes one item per character of the page number.
void expandPageNumberRuns(CompositionContext& context);
// Below composition version 13: the page-number items get the widths of their glyphs.
void measurePageNumberRuns(CompositionContext& context);
// Each anchored item's character gets the item's width.
void setAnchoredItemWidths(CompositionContext& context);

// Stores an item's placement {x, width}; answers the index.
int32_t setItemPlacement(LineItemList* lineItems, int32_t index, Fixed x, Fixed width);

// The text of a page-number class (5 previous box, 6 the box, 7 next box) for a text box.
using PageNumberText = std::u16string (*)(ItemObject* textBox, uint32_t pageNumberClass);
// The source the page numbers are asked of; null brings the built-in one back (the
// page label of the box the class names in the box's chain, "?" when it names none).
void setPageNumberTextSource(PageNumberText source);
std::u16string pageNumberText(ItemObject* textBox, uint32_t pageNumberClass);
