// Keeping text wrap right after an item changed: the item's runaround is made again and
// the text boxes whose text flows around it are recomposed. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class ItemObject;
struct RegionRef;

// Drops the item's cached runaround and queues for recomposition every text box behind
// it on its spread that meets its runaround region or the given region (the area it
// covered before, or null); an anchored item's host box is recomposed too. With flush
// the queued recomposition runs. Nothing before start-up, and nothing for an item that
// pushes no text away when no region is given. dh and dv are the item's last move.
void updateItemRunaround(ItemObject* item, const RegionRef* given, int16_t flush, Fixed dh, Fixed dv);
