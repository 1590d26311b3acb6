// The look at the window thread's input queue that the item drawing makes before each
// item (items/item_view_drawing.h): a waiting Escape key-down is taken out of the queue
// while Alt and the left button are up. Window thread only.
#pragma once

// Answers whether an Escape key-down was taken out of the queue.
bool takeWaitingEscape();
// Gives the item drawing takeWaitingEscape.
void installEscapePoll();
