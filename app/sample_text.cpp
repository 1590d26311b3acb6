#include "app/sample_text.h"

#include "document/document_model.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_drawing.h"
#include "geometry/shape_transform.h"
#include "items/item_geometry.h"
#include "items/item_kinds.h"
#include "items/item_part_stream.h"
#include "items/text_box_item.h"
#include "shell/commands/run_command.h"
#include "text/composition/composition_job.h"
#include "text/composition/line_phases.h"
#include "text/composition/recomposition_queue.h"
#include "text/drawing/glyph_runs.h"
#include "text/drawing/line_output.h"
#include "text/drawing/text_lines.h"
#include "text/editing/text_selection.h"
#include "text/editing/text_typing.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/text_to_box.h"
#include "text/text_attribute_tables.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "undo/undo_commands.h"

namespace {

// The size the sample text is set in when it is given DejaVu Sans: large enough to read
// at one pixel a point, and to run on from the chain's first box into its second.
constexpr Fixed kSampleTextSize = 24 << 16;
// The room between two boxes of the chain in the picture, in points.
constexpr int32_t kBoxGap = 12;

// The character kinds of a run's shade and of the ink it is drawn with (none: not drawn).
constexpr int16_t kCharacterShade = 7, kCharacterInk = 25;

// The font number of the story's first run (0: a new story names none), and whether that
// font can be had.
bool hasUsableFont(TextBoxItem* first, Story* story, int16_t* named = nullptr) {
    ChainCompositionJob probe(first, story);
    CompositionRun run;
    if (named) *named = 0;
    if (!probe.runAt(0, &run) || run.attributes.fontNumber <= 0) return false;
    if (named) *named = run.attributes.fontNumber;
    FontEntryHolder font(probe.fontStyleRecordOf(run.attributes, 0));
    return font.entry() != nullptr;
}

// The whole story in DejaVu Sans at the sample size, in black at full shade.
bool setInDejaVuSans(Story* story) {
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    const int32_t n = story->characterCount();
    return sans > 0 && story->applyCharacterAttribute(0, n, kCharacterFont, sans, nullptr, 0) == 0 &&
           story->applyCharacterAttribute(0, n, kCharacterSize, kSampleTextSize, nullptr, 0) == 0 &&
           story->applyCharacterAttribute(0, n, kCharacterColour, 1, nullptr, 0) == 0 &&
           story->applyCharacterAttribute(0, n, kCharacterShade, kFixedOne, nullptr, 0) == 0 &&
           story->applyCharacterAttribute(0, n, kCharacterInk, kFixedOne, nullptr, 0) == 0;
}

std::u16string storyText(const Story& story) {
    std::u16string text;
    for (int32_t p = 0; p < story.characterCount(); ++p) text += char16_t(story.characterAt(p));
    return text;
}

// Fills the item's shape in green on the current port, moved by (dh, dv) points.
void fillOutline(const ItemObject& item, HDC dc, double dh, double dv) {
    ShapeCopyHolder copy(itemShapeHandle(item));
    if (!copy.shape()) return;
    offsetShape(copy.shape(), static_cast<Fixed>(dh * 65536), static_cast<Fixed>(dv * 65536));
    HBRUSH green = CreateSolidBrush(ColorRefOf(0x2E, 0x8B, 0x3A));
    HGDIOBJ oldBrush = SelectObject(dc, green);
    fillShapeOnPort(copy.shape());
    SelectObject(dc, oldBrush);
    DeleteObject(green);
}

}  // namespace

TextBoxItem* firstChainBox(const DocumentRecord& layout, Story** story) {
    TextAttributeTables* tables = layout.model ? layout.model->textAttributeTables : nullptr;
    for (int32_t s = 1; tables && spreadRecordAt(layout, s); ++s)
        for (ItemObject* item : spreadItemsInOrder(*spreadRecordAt(layout, s))) {
            if (item->kind != kItemTextBox || item->previousBox) continue;
            Story* found = storyOf(tables->storyOfItem(item));
            TextBoxItem* box = asTextBox(item);
            if (!found || !box) continue;
            *story = found;
            return box;
        }
    *story = nullptr;
    return nullptr;
}

bool typeIntoFirstChain(DocumentRecord& layout, std::u16string_view text, TypedChainText* out) {
    *out = {};
    Story* story = nullptr;
    TextBoxItem* first = firstChainBox(layout, &story);
    if (!first) return false;
    const std::u16string before = storyText(*story);
    const int32_t end = story->characterCount();
    setStorySelection(story->ref(), end, end, 0);
    for (char16_t c : text) {
        TextKeyEvent key;
        key.character = c;
        if (handleTextKey(first, key) != 1) return false;
        ++out->keys;
    }
    const std::u16string typed = storyText(*story);
    if (typed != before + std::u16string(text)) return false;

    // The Undo command, as the user gives it, until the story is as it was: a step a key
    // at most, since typing joins keys into steps.
    undoMenuText(out->undoText);
    while (storyText(*story) != before && out->undoSteps < out->keys && currentHistoryCanUndo()) {
        if (chooseCommand(kUndoCommandId) != 0) return false;
        ++out->undoSteps;
        }
    if (storyText(*story) != before) return false;
    for (int32_t i = 0; i < out->undoSteps; ++i)
        if (chooseCommand(kRedoCommandId) != 0) return false;
    return storyText(*story) == typed;
}

bool composeFirstChain(DocumentRecord& layout, ComposedChain* out) {
    *out = {};
    Story* story = nullptr;
    TextBoxItem* first = firstChainBox(layout, &story);
    return first && composeChain(first, story, out);
}

bool composeChain(TextBoxItem* first, Story* story, ComposedChain* out) {
    *out = {};
    initFontService();  // the system's fonts, once
    int16_t named = 0;
    if (!hasUsableFont(first, story, &named)) {
        // A font this machine lacks is stood in for; a story naming none is set as the
        // sample text is.
        const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
        if (named > 0) {
            if (sans <= 0 ||
                story->applyCharacterAttribute(0, story->characterCount(), kCharacterFont, sans, nullptr, 0) != 0)
                return false;
            out->fontSubstituted = true;
        } else if (!setInDejaVuSans(story)) {
            return false;
        }
    }

    // The story is measured again with the fonts started here: lines composed before them
    // (when a document is opened) or before its font changed above are not current. The
    // range call that changed the font queues nothing itself.
    queueStoryRecomposition(story, 0, story->characterCount(), story->characterCount(), kChangeInPlace);
    // As at the end of any operation: the queued changes are composed, from where they
    // start, and a box whose lines are not current yet is composed.
    flushPendingRecomposition(0);
    for (ItemObject* item = first; item; item = item->nextBox)
        if (TextBoxItem* box = asTextBox(item); box && box->lines.state != 1) recomposeTextBox(box);

    // Every character is on a text line of some box, or after the last line of a box whose
    // list ends in the overflow mark.
    out->storyCharacters = story->characterCount();
    int32_t end = 0;
    bool overflowMarked = false;
    for (ItemObject* item = first; item; item = item->nextBox) {
        TextBoxItem* box = asTextBox(item);
        if (!box) break;
        ++out->boxes;
        int32_t lines = 0;
        for (const LineRecord& l : box->lines.lines) {
            if (l.kind == lineKindOverflow) overflowMarked = true;
            if (!isTextLineKind(l.kind)) continue;
            ++lines;
            out->placedCharacters += l.length;
            end = box->lines.textStart() + l.position + l.length;
        }
        out->lines += lines;
        if (lines > 0) ++out->boxesWithText;
    }
    out->overflowCharacters = overflowMarked ? out->storyCharacters - end : 0;
    return out->lines > 0 && out->placedCharacters + out->overflowCharacters == out->storyCharacters;
}

bool outlineChainWord(DocumentRecord& layout, std::u16string_view word, OutlinedWord* out) {
    *out = {};
    Story* story = nullptr;
    TextBoxItem* first = firstChainBox(layout, &story);
    if (!first || word.empty()) return false;
    const size_t found = storyText(*story).rfind(word);
    if (found == std::u16string::npos) return false;
    const int32_t from = static_cast<int32_t>(found), to = from + static_cast<int32_t>(word.size());

    // The command works on the box whose composed line holds the selection.
    for (ItemObject* item = first; item && !out->from; item = item->nextBox) {
        TextBoxItem* box = asTextBox(item);
        if (!box) break;
        for (const LineRecord& l : box->lines.lines) {
            const int32_t start = box->lines.textStart() + l.position;
            if (isTextLineKind(l.kind) && start <= from && to <= start + l.length) out->from = box;
        }
    }
    if (!out->from) return false;
    setStorySelection(story->ref(), from, to, 0);
    out->box = textToBox({const_cast<TextBoxItem*>(out->from), 0, 0, nullptr});
    ShapeHandle shape = out->box ? itemShapeHandle(*out->box) : nullptr;
    if (!shape) return false;
    out->outlines = shapeContourCount(shape);
    shapeBounds(shape, &out->bounds);
    return out->outlines > 0;
}

void drawFirstChain(DocumentRecord& layout, HDC dc, int32_t left, int32_t top, const OutlinedWord* outlined) {
    Story* story = nullptr;
    TextBoxItem* first = firstChainBox(layout, &story);
    DrawingPort* port = PortNew(dc);
    DrawingPort* previous = nullptr;
    PortGetCurrent(&previous);
    PortSetCurrent(port);
    PenNormal();
    HBRUSH fill = CreateSolidBrush(ColorRefOf(0xC6, 0xDB, 0xF5));
    HPEN edge = CreatePen(kPenSolid, 1, ColorRefOf(0x50, 0x50, 0x50));
    for (ItemObject* item = first; item; item = item->nextBox) {
        TextBoxItem* box = asTextBox(item);
        if (!box) break;
        FixedRect bounds;
        itemBounds(*box, &bounds);
        const int32_t width = (bounds.right - bounds.left + 0x8000) >> 16;
        const int32_t height = (bounds.bottom - bounds.top + 0x8000) >> 16;
        HGDIOBJ oldPen = SelectObject(dc, edge);
        HGDIOBJ oldBrush = SelectObject(dc, fill);
        Rectangle(dc, left, top, left + width, top + height);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);

        // The box's own points moved so that its top left lands at (left, top).
        const double dh = left - pointsOfFixed(bounds.left), dv = top - pointsOfFixed(bounds.top);
        drawBoxLines(port, box, dh, dv);
        if (outlined && outlined->from == box) fillOutline(*outlined->box, dc, dh, dv);
        top += height + kBoxGap;
    }
    DeleteObject(fill);
    DeleteObject(edge);
    PortSetCurrent(previous);
    PortDispose(port);
}

void drawBoxLines(DrawingPort* port, TextBoxItem* box, double dh, double dv) {
    TextDrawingView view;
    PortGlyphDrawingContext context(port, view, dh, dv);
    GlyphRunLineOutput output(context);
    TextRedrawRequest request;
    request.output = &output;
    request.range.firstBox = request.range.lastBox = box;
    redrawTextRange(request);
}
