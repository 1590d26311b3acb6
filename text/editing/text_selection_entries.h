// The selection operations that the add-on function table offers (slots 558, 561, 562,
// 1248, 1253, 2760, 2964, 2965 and 3535), declared apart from text_selection.h, which
// defines them, so that the table's filler needs no story records. The declarations
// must stay those of text_selection.h; the filler checks each against its slot's line.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "toolbox/memory.h"

class ItemObject;
class LayoutView;
struct FixedPoint;
struct FixedRect;
struct IntRect;

int32_t locateTextPosition(ItemObject** box, int32_t* position, int16_t searchChain, FixedPoint* origin,
                           FixedRect* extra);
void setCurrentStorySelection(int32_t start, int32_t end, int32_t redraw);
int32_t textRangeBounds(int32_t start, int32_t end, IntRect* out, ItemObject** box);
int32_t toggleStoryHighlight(Handle story, int16_t mode);
int32_t highlightTextRange(ItemObject* box, int32_t start, int32_t end, int16_t flag, int16_t mode);
int32_t textRangeShape(int32_t start, int32_t end, ShapeHandle* out, ItemObject** box);
void setStorySelection(Handle story, int32_t start, int32_t end, int32_t redraw);
void refreshTypingAttributes(Handle story);
int32_t showTextRangeInView(LayoutView* view, ItemObject* box, int32_t start, int32_t end);
