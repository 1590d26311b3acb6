// One character typed into a layout window: a document of 10 or 1,000 pages whose one story
// runs through linked two-column text boxes, one a page, set in 10-point DejaVu Sans. The key
// goes to the window's content control, which composes the story again and invalidates what
// changed, and the window's update area is painted, as a user sees it.
//
// BM_TypingRedraw/<pages>/<cache>: the key and its repaint, with the edit redraw cache
// (cache 1: the box drawn between the recorded drawings of what lies behind and in front of
// it) or without it (0: the update area drawn from the spread). "boxes_composed" and
// "lines_composed" are what the composition's change record reports. Each measured key is
// taken back by a Backspace outside the timing, so every key starts from the same lines.
// "key_ms" and "paint_ms" split the time between the two.
// BM_ComposeChainFromScratch/<pages>: the whole chain composed again from its first box.
// BM_PangoEditedParagraph/<pages>: Pango (the peer) laying out the paragraph typed into,
// with the key, at the column's width in the same face and size: the peer of key_ms.
// BM_PangoEditedParagraphRedrawn/<pages>: the same layout, and the line holding the key
// drawn again over its band on a window-sized surface through Cairo, as a Pango editor
// redraws after a key: the peer of the key with its repaint.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_text.h"
#include "bench/pango_peer.h"
#include "document/display_toggles.h"
#include "document/document_listener.h"
#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "items/current_item.h"
#include "items/item_deletion.h"
#include "items/item_reference.h"
#include "items/text_box_item.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "text/composition/line_state.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/regions.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "undo/box_contents.h"
#include "undo/undo_stack.h"
#include "view/layout_content_control.h"
#include "view/layout_view_control.h"
#include "view/layout_window_frame.h"
#include "view/layout_window_proc.h"

namespace {

constexpr int kWidth = 800, kHeight = 900;
constexpr double kSize = 10;
// The box on each page: 72 pt in from the page's edges of a 612 by 792 page, two columns
// with a 12-point gutter.
constexpr double kBoxTop = 72, kBoxLeft = 72, kBoxBottom = 720, kBoxRight = 540, kGutter = 12;
constexpr double kColumnWidth = (kBoxRight - kBoxLeft - kGutter) / 2;
constexpr char16_t kParagraphEnd = 13;

// Paragraphs of three to nine sentences, about 4,600 characters a page.
std::vector<uint16_t> storyText(int pages) {
    static const char* const sentences[] = {
        "Seeds sown in spring come up in rows along the garden wall, where the sun stays late.",
        "Water them each evening and thin the weakest shoots once the leaves show.",
        "By midsummer the beds are full, and the first beans climb their poles while the lettuce bolts.",
        "Pick often, and the plants go on giving until the first frost closes the season.",
        "The compost heap by the shed takes the peelings, the clippings and the autumn leaves.",
        "Turned twice a year it gives back a dark crumbly soil that the roses love.",
        "A neighbour brings cuttings of mint, which spreads through the border before anyone notices."};
    std::vector<uint16_t> out;
    const size_t want = size_t(pages) * 4600;
    for (size_t p = 0; out.size() < want; ++p) {
        const size_t count = 3 + p % 7;
        for (size_t s = 0; s < count; ++s) {
            if (s) out.push_back(' ');
            for (const char* c = sentences[(p + s) % 7]; *c; ++c) out.push_back(uint16_t(*c));
        }
        out.push_back(kParagraphEnd);
    }
    return out;
}

LRESULT hostProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// The boxes and lines the composition's change record names for each key.
class CompositionCounter : public DocumentListener {
public:
    void linesRecomposed(int32_t ref, int32_t, int32_t) override {
        const auto* record = static_cast<const TextChangeRecord*>(ObjectFromRef(ObjectRef(ref)));
        if (!record || !record->firstBox) return;
        int64_t steps = 0;
        for (ItemObject* box = record->firstBox; box && steps < 1 << 20; box = box->nextBox, ++steps) {
            ++boxes;
            auto* text = asTextBox(box);
            const int32_t count = text ? text->lines.lineCount() : 0;
            const int32_t first = box == record->firstBox ? std::max(record->firstLine, 0) : 0;
            const bool last = box == record->lastBox || !record->lastBox;
            const int32_t end = last ? std::min(record->lastLine + 1, count) : count;
            lines += std::max(end - first, 1);
            if (last) break;
        }
    }
    int64_t boxes = 0, lines = 0;
};

// The document, its chain and a layout window on its first page, at 100 %.
class TypingDocument {
public:
    explicit TypingDocument(int pages) : pages_(pages) {
        benchFonts();
        startHookBus();
        startDocumentTable();
        DocumentTable& table = documentTable();
        index_ = table.allocateDocumentSlot(nullptr, 0, 0);
        DocumentRecord& record = *table.documentAtIndex(index_);
        record.documentId = table.assignDocumentId(index_);
        initDocumentRecord(record);
        prefs_ = HandleNewClear(kAppPreferencesSize);
        savedPrefs_ = appPreferences();
        setAppPreferences(prefs_);
        DisplayToggles::instance().setState(0, 0);
        suspendUndo(1);
        makePages(record);
        suspendUndo(0);
        // Composed as the program composes a chain it shows.
        if (story_) recomposeTextBox(first());
        composed_ = story_ && !asTextBox(boxes_.back())->lines.lines.empty();
        addDocumentListener(record, &counter_);

        WindowClass c;
        c.proc = hostProc;
        c.className = "TypingHost";
        c.background = GetStockObject(kWhiteBrush);
        RegisterClassA(&c);
        host_ = CreateWindowExA(0, "TypingHost", "typing", WS_VISIBLE, 0, 0, kWidth, kHeight, 0, 0, 0, nullptr);
        port_ = PortNewForWindow(host_);
        view_ = std::make_unique<LayoutView>(record.documentId, &record);
        record.layoutView = view_.get();
        record.layoutFlag = 1;
        frame_ = std::make_unique<LayoutWindowFrame>(view_.get(), port_, &owner_);
        frame_->setRect({0, 0, kWidth, kHeight});
        view_->setCurrentItem(first());
        storeCurrentItem(first());
        currentTool = kContentTool;
        // The caret after the first word of the fourth paragraph of the first box's first
        // column: its last line has room for a few more characters.
        int32_t paragraph = 0, at = 0;
        for (int32_t i = 0; i < story_->characterCount() && paragraph < 3; ++i)
            if (story_->characterAt(i) == kParagraphEnd) ++paragraph, at = i + 1;
        while (at < story_->characterCount() && story_->characterAt(at) != ' ') ++at;
        caret_ = at;
        paintAll();
        // Typing begins: the first key makes the box's recorded drawings.
        placeCaret();
        key('e');
        paintUpdate();
        key(VK_BACK);
        paintUpdate();
    }
    ~TypingDocument() {
        DocumentRecord* record = documentTable().documentAtIndex(index_);
        if (record) removeDocumentListener(*record, &counter_);
        frame_.reset();
        if (record) record->layoutView = nullptr;
        view_.reset();
        PortSetCurrent(nullptr);
        PortDispose(port_);
        clearEditCache(deferredCompositionSet());
        storeCurrentItem(nullptr);
        clearUndoAndHistory();
        WindowsReset();
        MessageQueueReset();
        setAppPreferences(savedPrefs_);
        HandleDispose(prefs_);
        stopDocumentTable();
        stopHookBus();
    }
    TypingDocument(const TypingDocument&) = delete;
    TypingDocument& operator=(const TypingDocument&) = delete;

    bool composed() const { return composed_; }
    TextBoxItem* first() const { return boxes_.empty() ? nullptr : boxes_.front(); }
    Story* story() const { return story_; }
    CompositionCounter& counter() { return counter_; }
    int32_t caret() const { return caret_; }

    void placeCaret() {
        story_->buffer()->registry()->setSelection(story_->buffer(), caret_, caret_, false);
    }
    int32_t characters() const { return story_->characterCount(); }
    bool key(WPARAM character) {
        ControlEvent event{};
        return frame_->content()->keyEvent(&event, WM_CHAR, character, 1);
    }
    // The window's update area painted, as the window's next paint message does.
    void paintUpdate() {
        HRGN update = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(host_, update, false);
        ValidateRect(host_, nullptr);
        PortSetCurrent(port_);
        DeviceContextSetSystemClip(port_->dc, update);
        deliverDraw(frame_->content(), 0, 0);
        DeviceContextSetSystemClip(port_->dc, 0);
        DeleteObject(update);
    }
    void paintAll() {
        PortSetCurrent(port_);
        deliverDraw(frame_->content(), 0, 0);
        ValidateRect(host_, nullptr);
    }
    // The paragraph that holds the caret, for the peer.
    std::string paragraphAtCaret() const {
        int32_t start = caret_, end = caret_;
        while (start > 0 && story_->characterAt(start - 1) != kParagraphEnd) --start;
        while (end < story_->characterCount() && story_->characterAt(end) != kParagraphEnd) ++end;
        std::string out;
        for (int32_t i = start; i < end; ++i) out += char(story_->characterAt(i));
        return out;
    }
    // The lines our composition gave that paragraph, in the first box (the caret's), for
    // comparing with the peer's.
    int64_t paragraphLines() const {
        int32_t start = caret_, end = caret_;
        while (start > 0 && story_->characterAt(start - 1) != kParagraphEnd) --start;
        while (end < story_->characterCount() && story_->characterAt(end) != kParagraphEnd) ++end;
        const LineItemList& lines = first()->lines;
        int64_t count = 0;
        for (const LineRecord& l : lines.lines) {
            const int32_t at = lines.textStart() + l.position;
            if (isTextLineKind(l.kind) && at >= start && at <= end) ++count;
        }
        return count;
    }

private:
    void makePages(DocumentRecord& record) {
        const Fixed margin = 36 << 16, width = 612 << 16;
        record.settings.spreadMargin = margin;
        record.settings.pageWidth = width;
        record.settings.masterSpreadCount = 1;
        record.settings.documentSpreadCount = int16_t(pages_);
        const int32_t had = record.spreads ? HandleSize(record.spreads) / int32_t(sizeof(ItemObject*)) : 0;
        for (int32_t i = had - 1; i >= 0; --i)
            if (ItemObject* old = HandleAs<ItemObject*>(record.spreads)[i]) {
                HandleAs<ItemObject*>(record.spreads)[i] = nullptr;
                deleteItem(old, 0);
            }
        HandleSetSize(record.spreads, int32_t((pages_ + 1) * sizeof(ItemObject*)));
        TextAttributeTables* tables = record.model->textAttributeTables;
        for (int s = 0; s <= pages_; ++s) {
            auto* spread = new SpreadRecord(record.documentId);
            spread->firstPageNumber = int16_t(s == 0 ? 1 : s);
            setSpreadPages(*spread, 1, margin, width);
            HandleAs<ItemObject*>(record.spreads)[s] = spread;
            if (s == 0) continue;
            auto* box = new TextBoxItem(record.documentId);
            box->shapeCode = 5;
            box->columnCount = 2;
            box->gutterWidth = Fixed(kGutter * 65536);
            box->outline[0] = Fixed(kBoxTop * 65536), box->outline[1] = Fixed((36 + kBoxLeft) * 65536);
            box->outline[2] = Fixed(kBoxBottom * 65536), box->outline[3] = Fixed((36 + kBoxRight) * 65536);
            spread->appendItem(box);
            // An id, as every item of a document has: the current item is kept by it.
            registerItemId(box, record.documentId, s);
            if (!boxes_.empty()) {
                boxes_.back()->nextBox = box;
                box->previousBox = boxes_.back();
            }
            boxes_.push_back(box);
        }
        const std::vector<uint16_t> text = storyText(pages_);
        story_ = storyOf(tables->createStory(false, kReasonBoxChain, boxes_.front(), nullptr));
        if (!story_) return;
        for (size_t i = 1; i < boxes_.size(); ++i) tables->linkItem(boxes_[i], story_->ref());
        story_->insertText(0, int32_t(text.size()), text.data());
        const int32_t n = story_->characterCount();
        story_->applyCharacterAttribute(0, n, kCharacterFont, benchFonts().font, nullptr, 0);
        story_->applyCharacterAttribute(0, n, kCharacterSize, Fixed(kSize * 65536), nullptr, 0);
        story_->applyCharacterAttribute(0, n, kCharacterColour, 1, nullptr, 0);
        story_->applyCharacterAttribute(0, n, 7, kFixedOne, nullptr, 0);
        story_->applyCharacterAttribute(0, n, 25, kFixedOne, nullptr, 0);
    }

    int pages_;
    DocumentIndex index_ = kNoDocument;
    Handle prefs_ = nullptr, savedPrefs_ = nullptr;
    std::vector<TextBoxItem*> boxes_;
    Story* story_ = nullptr;
    bool composed_ = false;
    CompositionCounter counter_;
    HWND host_ = 0;
    DrawingPort* port_ = nullptr;
    int owner_ = 0;
    std::unique_ptr<LayoutView> view_;
    std::unique_ptr<LayoutWindowFrame> frame_;
    int32_t caret_ = 0;
};

// One document at a time, kept from one benchmark to the next of the same size.
std::unique_ptr<TypingDocument>& heldDocument() {
    static std::unique_ptr<TypingDocument> held;
    return held;
}
TypingDocument* typingDocument(int pages) {
    benchFonts();  // made first, so let go after the document
    static int heldPages = 0;
    std::unique_ptr<TypingDocument>& held = heldDocument();
    if (!held || heldPages != pages) {
        held.reset();
        held = std::make_unique<TypingDocument>(pages);
        heldPages = pages;
    }
    return held->composed() ? held.get() : nullptr;
}

void BM_TypingRedraw(benchmark::State& state) {
    TypingDocument* doc = typingDocument(int(state.range(0)));
    if (!doc) return state.SkipWithError("the chain did not compose");
    const bool cache = state.range(1) != 0;
    DeferredCompositionSet& edits = deferredCompositionSet();
    std::map<ItemObject*, std::unique_ptr<EditRedrawRecord>> heldRecords;
    const int32_t length = doc->characters();
    int64_t keys = 0, boxes = 0, lines = 0;
    double keyTime = 0, paintTime = 0;
    for (auto _ : state) {
        state.PauseTiming();
        doc->placeCaret();
        doc->counter() = {};
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!doc->key('e')) {
            state.SkipWithError("the key was not taken");
            break;
        }
        // Without the cache the box's records are set aside for the paint, so the update
        // area is drawn from the spread.
        const auto keyed = std::chrono::steady_clock::now();
        if (!cache) heldRecords.swap(edits.editRecords);
        doc->paintUpdate();
        const auto painted = std::chrono::steady_clock::now();
        state.PauseTiming();
        keyTime += std::chrono::duration<double, std::milli>(keyed - start).count();
        paintTime += std::chrono::duration<double, std::milli>(painted - keyed).count();
        if (!cache) heldRecords.swap(edits.editRecords);
        boxes += doc->counter().boxes, lines += doc->counter().lines, ++keys;
        doc->key(VK_BACK);
        doc->paintUpdate();
        state.ResumeTiming();
    }
    if (doc->characters() != length) state.SkipWithError("the Backspace did not take the key back");
    state.counters["boxes_composed"] = double(boxes) / double(std::max<int64_t>(keys, 1));
    state.counters["lines_composed"] = double(lines) / double(std::max<int64_t>(keys, 1));
    // The key (its typing and composition) and the paint apart, in milliseconds.
    state.counters["key_ms"] = keyTime / double(std::max<int64_t>(keys, 1));
    state.counters["paint_ms"] = paintTime / double(std::max<int64_t>(keys, 1));
}

void BM_ComposeChainFromScratch(benchmark::State& state) {
    TypingDocument* doc = typingDocument(int(state.range(0)));
    if (!doc) return state.SkipWithError("the chain did not compose");
    for (auto _ : state) {
        // The lines thrown away first, as a chain never composed.
        state.PauseTiming();
        for (TextBoxItem* box = doc->first(); box; box = asTextBox(box->nextBox)) box->lines.reset();
        state.ResumeTiming();
        if (!composeBenchChain(doc->first(), doc->story())) return state.SkipWithError("the chain did not compose");
    }
    state.counters["characters"] = double(doc->story()->characterCount());
}

void BM_PangoEditedParagraph(benchmark::State& state) {
    TypingDocument* doc = typingDocument(int(state.range(0)));
    if (!doc) return state.SkipWithError("the chain did not compose");
    const std::string plain = doc->paragraphAtCaret();
    // The paragraph with the key typed in it.
    const size_t at = plain.size() / 4;
    const std::vector<std::string> paragraph{plain.substr(0, at) + 'e' + plain.substr(at)};
    int64_t lines = 0;
    {
        PangoPeer peer;
        for (auto _ : state) lines = peer.layOut(paragraph, int(kColumnWidth), int(kSize));
    }
    state.counters["lines"] = double(lines);
    // Both lay the paragraph out at the same width in the same face: their line counts agree
    // but for a word the key may push over.
    const int64_t ours = doc->paragraphLines();
    state.counters["our_lines"] = double(ours);
    if (lines < ours - 1 || lines > ours + 1) state.SkipWithError("Pango and our composition break the paragraph apart");
}

void BM_PangoEditedParagraphRedrawn(benchmark::State& state) {
    TypingDocument* doc = typingDocument(int(state.range(0)));
    if (!doc) return state.SkipWithError("the chain did not compose");
    const std::string plain = doc->paragraphAtCaret();
    const size_t at = plain.size() / 4;
    const std::string paragraph = plain.substr(0, at) + 'e' + plain.substr(at);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    int64_t glyphs = 0;
    {
        PangoPeer peer;
        for (auto _ : state) {
            glyphs = peer.layOutAndRedrawLine(paragraph, int(kColumnWidth), int(kSize), int(at + 1), cr, kBoxLeft,
                                              kBoxTop);
            cairo_surface_flush(surface);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["line_glyphs"] = double(glyphs);
}

}  // namespace

// By size, so that each document is made once.
BENCHMARK(BM_TypingRedraw)->ArgsProduct({{10}, {1, 0}})->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_ComposeChainFromScratch)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PangoEditedParagraph)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PangoEditedParagraphRedrawn)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingRedraw)->ArgsProduct({{1000}, {1, 0}})->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_ComposeChainFromScratch)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PangoEditedParagraph)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PangoEditedParagraphRedrawn)->Arg(1000)->Unit(benchmark::kMillisecond);

// The document, then the font service, are let go before main returns: the screen's text
// measuring hands fontconfig back at exit (registered at the first text drawn, after the
// fonts were started), and fontconfig refuses to finish while a configuration of ours is live.
int main(int argc, char** argv) {
    const int status = runBenchmarks(argc, argv);
    heldDocument().reset();
    benchFonts().release();
    return status;
}
