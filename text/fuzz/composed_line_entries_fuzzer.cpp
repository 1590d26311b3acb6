// Fuzz target: the add-on entries over composed lines called with arbitrary arguments on
// a composed fixture box (text lines with glyph clusters and a ligature, a paragraph rule,
// a column end and the end entry), from inside the composition hooks (each with its
// permissions) and outside them, with handles kept from earlier steps: a line handle from
// before the box was composed again and an access object or job from an earlier hook must
// answer 4. After every step each line's glyphs lie inside the list and follow the lines
// before, and every entry answered 0 or one of its codes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/composed_line_entries.h"
#include "text/composition/composition_job.h"
#include "text/composition/line_state.h"
#include "text/fuzz/fuzz_input.h"
#include "toolbox/api_error.h"

namespace {

using Input = FuzzInput;

constexpr Fixed kPoint = 0x10000;

// The box's lines as composition leaves them: three lines of glyphs (a ligature of three
// characters, a base with two marks), a rule, a column end, a fourth line and the end.
void composeFixture(TextBoxItem& box) {
    LineItemList& l = box.lines;
    l.reset();
    l.settingWord = 10;
    l.state = kLineListComposed;
    int32_t position = 10;
    const auto line = [&](int32_t glyphs, Fixed top, Fixed left, uint32_t kind) {
        LineRecord r;
        r.position = position - l.textStart();
        r.kind = kind;
        r.top = top, r.baseline = top + 10 * kPoint, r.bottom = top + 14 * kPoint;
        r.left = left, r.right = left + 80 * kPoint;
        r.charSpacing = kPoint / 4;
        if (glyphs > 0) r.firstItem = l.itemCount();
        for (int32_t g = 0; g < glyphs; ++g) {
            const bool ligature = g == 1, mark = g == 3 || g == 4;
            const int32_t at = mark ? position - 1 : position;
            const int32_t i = l.appendItem(at, ligature ? 3 : 1,
                                           mark ? glyphFlagBit(kGlyphMark) | glyphFlagBit(kGlyphCentredMark)
                                                : glyphFlagBit(kGlyphBase) | (ligature ? glyphFlagBit(kGlyphLigature) : 0));
            *l.metricAt(i) = {mark ? 2 * kPoint : 0, mark ? 0 : (ligature ? 12 : 6) * kPoint};
            l.setGlyphId(i, uint16_t(30 + g));
            if (!mark) position += ligature ? 3 : 1;
        }
        r.itemCount = glyphs;
        r.length = position - l.textStart() - r.position;
        l.appendLine(r);
    };
    line(6, 0, 0, 0);
    line(5, 16 * kPoint, 0, 0);
    line(0, 30 * kPoint, 0, lineKindRule);
    line(4, 32 * kPoint, 0, 0);
    line(0, 46 * kPoint, 0, lineKindColumnEnd);
    line(3, 0, 90 * kPoint, 0);
    line(0, 14 * kPoint, 90 * kPoint, lineKindStoryEnd);
}

void checkLines(const LineItemList& l) {
    int64_t next = 0;
    for (const LineRecord& r : l.lines) {
        if (r.firstItem < 0 || r.itemCount <= 0) continue;
        check(r.firstItem >= next);
        next = int64_t(r.firstItem) + r.itemCount;
        check(next <= l.itemCount());
    }
}

// Refs the steps keep: the list, a line handle, and the access object and job of the last
// hook (which name nothing once it has returned).
struct Kept {
    uint32_t list = 0, line = 0, access = 0, job = 0;
};

// A glyph or line index or a position around the list, or a raw word.
int32_t value(Input& in, int32_t around) {
    const uint8_t b = in.byte();
    if (b >= 0xF0) return in.word32();
    return int32_t(b % uint32_t(around + 6)) - 3;
}
// A point in whole points around the box, or one of raw 16.16 words.
Fixed coordinate(Input& in, int32_t around) {
    const int32_t v = value(in, around);
    return v >= -3 && v <= around + 3 ? v * kPoint : v;
}
FixedPoint point(Input& in) { return {coordinate(in, 60), coordinate(in, 180)}; }
// A glyph count to insert: small, or one the list must refuse without making room (past
// 32 bits in all). Counts between would only spend the run's memory on blank glyphs.
int32_t insertCount(Input& in, const LineItemList& l) {
    const int32_t n = value(in, 20);
    if (n <= 4096 || int64_t(n) + l.itemCount() > INT32_MAX) return n;
    return n % 4096;
}

// One entry with arguments from the input, on the refs given.
int32_t callEntry(Input& in, TextBoxItem& box, Kept& kept, uint32_t access, uint32_t job) {
    LineItemList& l = box.lines;
    const int32_t items = l.itemCount() + 2, lines = l.lineCount() + 2, text = 40;
    uint32_t list = in.byte() % 8 == 0 ? uint32_t(in.word32()) : kept.list;
    int32_t v = 0, w = 0;
    uint8_t b = 0;
    uint16_t id = 0;
    FixedPoint pt{};
    GlyphMetric metric{};
    GlyphItem item{};
    uint16_t ids[64];
    GlyphRunPlace places[64], ends{};
    ColumnLayout layout(&box);
    const bool nullOut = in.byte() % 16 == 0;
    int32_t* out = nullOut ? nullptr : &v;
    switch (in.byte() % 44) {
    case 0: return apiLinesCompositionStatus(list, out);
    case 1: return apiLinesCompositionState(list, out);
    case 2: return apiLinesTextStart(list, out);
    case 3: return apiLinesContainsPosition(list, value(in, text), nullOut ? nullptr : &b);
    case 4: return apiLinesPreviousLine(list, value(in, lines), out);
    case 5: return apiLinesCaretPoint(list, value(in, lines), value(in, text), nullOut ? nullptr : &pt);
    case 6: return apiLinesGlyphForPosition(list, value(in, lines), value(in, text), out);
    case 7: return apiLinesLineForPosition(list, value(in, text), out);
    case 8: return apiLinesGlyphAtPoint(list, value(in, lines), point(in), out, &pt);
    case 9: return apiLinesPositionAtPoint(list, value(in, lines), point(in), out);
    case 10: return apiLinesLineAtPoint(list, point(in), in.byte() % 8 ? &layout : nullptr, out);
    case 11: return apiLinesOverflowLinesA(list, out);
    case 12: return apiLinesLinesMovedBack(list, &b);
    case 13: return apiLinesLineCapacity(list, out);
    case 14: return apiLinesGlyphCapacity(list, out);
    case 15: return apiLinesLineCount(list, out);
    case 16: return apiLinesGlyphId(list, value(in, items), nullOut ? nullptr : &id);
    case 17: return apiLinesGlyphMetric(list, value(in, items), nullOut ? nullptr : &metric);
    case 18: return apiLinesGlyphPosition(list, value(in, items), out);
    case 19: return apiLinesGlyphFlag(list, value(in, items), value(in, 14), &b);
    case 20: return apiLinesGlyphItem(list, value(in, items), nullOut ? nullptr : &item);
    case 21: {
        // The buffers hold 64 glyphs: a longer run is cut to them before the call.
        const int32_t first = value(in, items);
        int32_t last = value(in, items);
        if (int64_t(last) - first >= 64) last = first + 63;
        return apiLinesGlyphRun(list, first, last, ids, places, nullOut ? nullptr : &ends);
    }
    case 22: return apiLinesGlyphIndexAt(list, value(in, text), out, &w);
    case 23: return apiLinesGlyphsBetween(list, value(in, text), value(in, text), out);
    case 24: {
        uint32_t handle = 0;
        const int32_t code = apiLinesLineAt(list, value(in, lines), nullOut ? nullptr : &handle);
        if (code == 0) kept.line = handle;
        return code;
    }
    case 25: return apiLineRelativeStart(kept.line, out);
    case 26: return apiLineFirstGlyph(kept.line, out);
    case 27: return apiLineGlyphCount(kept.line, out);
    case 28: return apiLinesSetGlyphId(access, value(in, items), uint16_t(in.word32()));
    case 29: return apiLinesSetGlyphMetric(access, value(in, items), in.word32(), in.word32());
    case 30: return apiLinesSetGlyphPosition(access, value(in, items), value(in, text));
    case 31: return apiLinesSetGlyphCharCount(access, value(in, items), uint16_t(in.byte() % 5));
    case 32: return apiLinesSetGlyphFlag(access, value(in, items), value(in, 14), in.byte());
    case 33: {
        const GlyphItem g{value(in, text), uint16_t(in.word32()), uint16_t(in.byte() % 4)};
        return apiLinesSetGlyphItem(access, value(in, items), nullOut ? nullptr : &g);
    }
    case 34: {
        const int32_t at = value(in, items);
        return apiLinesInsertGlyphs(access, at, insertCount(in, l));
    }
    case 35: return apiLinesDeleteGlyphs(access, value(in, items), value(in, 20));
    case 36: return apiJobState(job, out);
    case 37: return apiJobFacetValue(job, out);
    case 38: return apiJobFacetValueAt(job, out);
    case 39: return apiCompositionValue(job, out);
    case 40: return apiCompositionValueResult(job, out);
    case 41: {
        int32_t words[3];
        return apiCompositionFill(job, nullOut ? nullptr : words);
    }
    case 42: return apiTextBoxLineList(&box, nullOut ? nullptr : &kept.list);
    default: return apiLinesOverflowLinesB(list, out);
    }
}

struct HookSteps {
    Input* in;
    TextBoxItem* box;
    Kept* kept;
    int32_t steps;
};
HookSteps* gCall = nullptr;

int32_t onHook(void* block, void*) {
    if (!gCall) return 0;
    const auto* b = static_cast<const CompositionHookBlock*>(block);
    gCall->kept->access = b->access;
    gCall->kept->job = b->job;
    for (int32_t i = 0; i < gCall->steps; ++i) {
        const int32_t code = callEntry(*gCall->in, *gCall->box, *gCall->kept, b->access, b->job);
        check(code == 0 || (code >= 4 && code <= 9) || code == 12 || code == 13);
        checkLines(gCall->box->lines);
    }
    return 0;
}

void startOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    startHookBus();
    for (int16_t hook : {kHookCompositionStart, kHookGlyphsMapped, kHookAdvancesSet, kHookPairsKerned,
                         kHookSpacingAdded, kHookBoxComposed, kHookOpenTypeSubstituted, kHookOpenTypePositioned})
        check(registerCodeHandler(kProgramOwnerCode, hook, onHook, kHookModeInTurn, 100, nullptr, nullptr) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startOnce();
    Input in{data, size};
    auto box = std::make_unique<TextBoxItem>();
    box->shapeCode = 5;
    box->outline[2] = 200 * kPoint, box->outline[3] = 180 * kPoint;
    box->columnCount = 2;
    composeFixture(*box);
    Kept kept;
    check(apiTextBoxLineList(box.get(), &kept.list) == 0);
    constexpr int32_t kHookedStates[] = {2, 4, 5, 7, 8, 14, 18, 19};
    for (int32_t step = 0; step < 200 && !in.done(); ++step) {
        const uint8_t what = in.byte();
        if (what % 8 == 0) {
            // The box is composed again: line handles name nothing from here on.
            composeFixture(*box);
        } else if (what % 8 < 4) {
            CompositionJob job(box.get());
            HookSteps call{&in, box.get(), &kept, 1 + in.byte() % 4};
            gCall = &call;
            raiseCompositionHook(job, kHookedStates[in.byte() % 8]);
            gCall = nullptr;
        } else {
            const int32_t code = callEntry(in, *box, kept, kept.access, kept.job);
            check(code == 0 || (code >= 4 && code <= 9) || code == 12 || code == 13);
        }
        checkLines(box->lines);
    }
    // Once the box is gone its list's handle names nothing.
    const uint32_t list = kept.list;
    box.reset();
    int32_t v = 0;
    check(apiLinesLineCount(list, &v) == 4);
    check(apiLineFirstGlyph(kept.line, &v) == 4);
    return 0;
}
