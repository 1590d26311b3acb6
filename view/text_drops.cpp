/*
 * Turns a mouse point over a layout window into a text position in the view's current text box,
 * shows an insertion caret there during a drag, and inserts the dropped Unicode text. The window
 * functions find the view, convert the screen point and hand over to the view functions, which
 * share one hit test. Both the caret and the drop treat a true answer as "no position". The last
 * caret place is kept between calls, so an unmoved caret is only blinked.
 */
#include "view/text_drops.h"

#include <string>

#include "document/layout_view.h"
#include "document/ui/project_windows.h"
#include "items/text_box_item.h"
#include "text/editing/text_positions.h"
#include "text/editing/text_selection.h"
#include "text/editing/text_typing.h"
#include "text/stories/box_stories.h"
#include "text/stories/story.h"
#include "text/text_composition.h"
#include "toolbox/clipboard.h"
#include "toolbox/drop_data.h"
#include "toolbox/ui/windows.h"

int32_t lastDropCaretPosition = -1;
uint8_t lastDropCaretFlag = 0;

namespace {

// The view's current text box whose story may take dropped text; null otherwise.
TextBoxItem* dropBox(LayoutView* view, Story** storyOut) {
    TextBoxItem* box = view ? asTextBox(view->currentItem()) : nullptr;
    if (!box || DropTextMode() != 1) return nullptr;
    Story* story = storyOf(storyRefOfTextBox(box));
    if (!story || story->isLocked()) return nullptr;
    if (storyOut) *storyOut = story;
    return box;
}

// The result is vertical first: a client point of x 30, y 50 becomes {50, 30}.
IntPoint clientPixel(HWND window, SysPoint global) {
    SysPoint p = global;
    ScreenToClient(window, &p);
    return IntPoint{int16_t(p.y), int16_t(p.x)};
}

}  // namespace

bool textDropPositionInView(LayoutView* view, IntPoint pixel, int32_t* position, uint8_t* atLineEnd) {
    *position = -1;
    *atLineEnd = 0;
    Story* story = nullptr;
    TextBoxItem* box = dropBox(view, &story);
    if (!box) return true;
    // The hit test sets the story's caret affinity; the drop caret sets it itself when it
    // shows, so the story is left as it was.
    const uint8_t flags = story->flags;
    TextHitResult hit;
    const int32_t found = hitTestText(view, pixel, &hit);
    story->flags = flags;
    // A hit in a text box outside the current box's chain counts as no position, even though the
    // hit test found text there.
    if (found >= 0 && hit.item && sameTextChain(hit.item, box)) {
        *position = found;
        *atLineEnd = hit.hit.atLineEnd ? 1 : 0;
    }
    return *position == -1;
}

bool textDropPosition(HWND window, SysPoint global, int32_t* position, uint8_t* atLineEnd) {
    *position = -1;
    *atLineEnd = 0;
    LayoutView* view = layoutViewOfWindow(window);
    if (!view) return true;
    return textDropPositionInView(view, clientPixel(window, global), position, atLineEnd);
}

bool showTextDropCaretInView(LayoutView* view, IntPoint pixel) {
    int32_t position;
    uint8_t atLineEnd;
    const bool none = textDropPositionInView(view, pixel, &position, &atLineEnd);
    Story* story = nullptr;
    TextBoxItem* box = dropBox(view, &story);
    if (none || !box) {
        // The toggle hides the caret only because it is known to be visible here; without that
        // test it would show one.
        if (textSelectionState().caretVisible && box) toggleTextCaret(box);
        return none;
    }
    if (position == lastDropCaretPosition && atLineEnd == lastDropCaretFlag) {
        blinkTextCaret();
        return false;
    }
    // The hit test's own flag is remembered, not the adjusted one. If character 2 ends a
    // paragraph, position 3 with flag 1 shows with affinity 0 but is stored as 1, so the same hit
    // next time matches and only blinks.
    const uint8_t given = atLineEnd;
    // After a paragraph's end the caret belongs to the start of the next line.
    if (atLineEnd && position > 0 && position <= story->characterCount() &&
        endsParagraphTyped(story->characterAt(position - 1)))
        atLineEnd = 0;
    // The old caret is toggled off before the selection moves, while the story still holds its
    // position.
    if (textSelectionState().caretVisible) toggleTextCaret(box);
    setStorySelection(story->ref(), position, position, 0);
    if (atLineEnd)
        story->flags |= kStoryFlagCaretAffinity;
    else
        story->flags &= uint8_t(~kStoryFlagCaretAffinity);
    toggleTextCaret(box);
    lastDropCaretPosition = position;
    lastDropCaretFlag = given;
    return false;
}

bool showTextDropCaret(HWND window, SysPoint global) {
    LayoutView* view = layoutViewOfWindow(window);
    // Without a view the pixel is a mere filler: the position search gives up before its hit test.
    return showTextDropCaretInView(view, view ? clientPixel(window, global) : IntPoint{});
}

bool dropTextOnViewAt(LayoutView* view, IntPoint pixel, DropDataObject* data) {
    int32_t position;
    uint8_t atLineEnd;
    // From here on the answer is false, even when no text is inserted, because a position was
    // found.
    if (textDropPositionInView(view, pixel, &position, &atLineEnd)) return true;
    if (!data) return false;
    DropDataRequest request;
    request.format = kClipUnicodeText;
    DropDataMedium medium;
    if (!data->getData(request, &medium)) return false;
    // The block's size is not trusted: its whole characters up to the first NUL.
    const std::u16string text = medium.medium == kDropMediumGlobalMemory ? droppedTextOfBlock(medium.memory) : u"";
    if (medium.memory) HandleDispose(medium.memory);
    // The box is looked up again after the data is fetched, so nothing is inserted if it no longer
    // qualifies.
    TextBoxItem* box = dropBox(view, nullptr);
    if (box && !text.empty()) insertDroppedText(box, text.data(), int32_t(text.size()), position);
    return false;
}

bool dropTextOnView(HWND window, SysPoint global, DropDataObject* data) {
    LayoutView* view = layoutViewOfWindow(window);
    return dropTextOnViewAt(view, view ? clientPixel(window, global) : IntPoint{}, data);
}
