/*
 * Takes a waiting Escape out of the input queue by peeking first and removing second, so another
 * key-down at the head stays queued, and an Escape behind it waits too.
 */
#include "view/escape_poll.h"

#include "items/item_view_drawing.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"

bool takeWaitingEscape() {
    if (GetKeyState(VK_MENU) & 0x8000) return false;
    QueuedMessage waiting{};
    if (!PeekMessageA(&waiting, 0, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) || waiting.wParam != VK_ESCAPE) return false;
    if (MouseButtonDown()) return false;
    // The first key-down waiting is the Escape just seen.
    return PeekMessageA(&waiting, 0, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
}

void installEscapePoll() {
    setEscapePoll([] { takeWaitingEscape(); });
}
