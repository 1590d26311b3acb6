// Keeping text wrap right after an item changed: the item's runaround is made again and
// the text boxes whose text flows around it are recomposed. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

#include "geometry/region_ref.h"

class ItemObject;

// The item's flags word: the item takes no part in text wrap.
constexpr uint16_t kItemNoWrapFlag = 0x800;

// The document's rectangle-regions bit (the third byte of its merged change flags, which
// is also the wrap-all bit): item regions are their bounding rectangles.
bool rectangleRegions(const ItemObject& item);
// The region (page points) the item covers, for redrawing: its bounding rectangle with
// rectangle regions, else its outline grown by a point. The caller owns it.
RegionRef itemScreenRegion(ItemObject* item);
// Its screen region with its runaround: the area to give updateItemRunaround as the one
// the item covered before a change. The caller owns it.
RegionRef itemChangeArea(ItemObject* item);

// Drops the item's cached runaround and queues for recomposition every text box behind
// it on its spread that meets its runaround region or the given region (the area it
// covered before, or null); an anchored item's host box is recomposed too. The area it
// covers with the given one (joined for a move of less than a point or with rectangle
// regions, else exclusive-ored) is drawn again in the document's views. With flush the
// queued recomposition runs. Nothing before start-up, nothing for an item that takes no
// part in text wrap (flag 0x800) without a given region, and nothing but the flush for
// an item that pushes no text away when no region is given. dh and dv are the item's
// last move.
void updateItemRunaround(ItemObject* item, const RegionRef* given, int16_t flush, Fixed dh, Fixed dv);
// The item is about to leave its spread (deleted): the text boxes behind it that meet
// where it stands are queued to compose without it, and that area is drawn again. Nothing
// before start-up or for an item anchored in text (its host box follows its anchor).
void itemLeavesRunaround(ItemObject* item);
