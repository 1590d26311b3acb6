// Text boxes with composed lines for the line drawing tests: a box of a document that
// shows a story in DejaVu Sans, and lines built directly in its LineItemList (one glyph
// entry per character, the font's glyph ids and advances), the way the glyph phases and
// the driver leave them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "items/text_box_item.h"
#include "text/composition/line_state.h"
#include "text/drawing/line_drawing_rules.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/tests/fonted_story_fixture.h"
#include "toolbox/char_classes.h"

class TextLineFixture : public FontedStoryFixture {
protected:
    static constexpr Fixed points(double v) { return Fixed(v * 65536.0); }

    void SetUp() override {
        FontedStoryFixture::SetUp();
        sans = fontService().fontNumberOfName("DejaVu Sans");
        ASSERT_GT(sans, 0);
    }
    void TearDown() override {
        if (box) tables->swapItemLink(box.get(), StoryRef());
        box.reset();
        FontedStoryFixture::TearDown();
    }

    // A box at (left, top) of the given size showing a new story with the text, set in
    // DejaVu Sans at the size.
    void makeBox(std::u16string_view text, double left, double top, double width, double height, double size = 12) {
        story = makeStory();
        insert(story, 0, text);
        const int32_t n = story->characterCount();
        ASSERT_EQ(story->applyCharacterAttribute(0, n, kCharacterFont, sans, nullptr, 0), 0);
        ASSERT_EQ(story->applyCharacterAttribute(0, n, kCharacterSize, points(size), nullptr, 0), 0);
        box = std::make_unique<TextBoxItem>(documentTable().documentAtIndex(document_.index())->documentId);
        box->shapeCode = 5;
        box->outline[0] = points(top), box->outline[1] = points(left);
        box->outline[2] = points(top + height), box->outline[3] = points(left + width);
        box->columnCount = 1;
        tables->linkItem(box.get(), story->ref());
        fontSize = points(size);
    }

    // The story's text in black at full shade, as the glyph drawing wants it.
    void inkText() {
        const int32_t n = story->characterCount();
        ASSERT_EQ(story->applyCharacterAttribute(0, n, kCharacterColour, 1, nullptr, 0), 0);
        ASSERT_EQ(story->applyCharacterAttribute(0, n, 7, kFixedOne, nullptr, 0), 0);
        ASSERT_EQ(story->applyCharacterAttribute(0, n, 25, kFixedOne, nullptr, 0), 0);
    }

    // Glyph entries for the story's characters [from, to), appended to the list: flags as
    // the glyph phases give them, DejaVu's glyphs and advances (spaces the character's).
    void appendEntries(int32_t from, int32_t to) {
        FontStyleRecord r(sans, 0);
        r.size = fontSize;
        FontEntryHolder font(r);
        ASSERT_NE(font.entry(), nullptr);
        LineItemList& list = box->lines;
        for (int32_t p = from; p < to; ++p) {
            const uint16_t c = story->characterAt(p);
            uint16_t flags = 0;
            if (c == 32 || c == 160 || c == 0x2002) flags |= 1 << kGlyphSpace;
            if (c == 9 || c == 13 || c == 11 || c == 12 || c == 7 || c == 4) flags |= 1 << kGlyphControl;
            if (c == 4) flags |= 1 << kGlyphSpecialRun;
            if (c < 33 || c == 160 || c == 173) flags |= 1 << kGlyphInvisible;
            const int32_t i = list.appendItem(p, 1, flags);
            const bool control = c < 32 && c != 9;
            list.setGlyphId(i, control ? 0 : font.entry()->glyphOfCharacter(c == 9 ? 32 : c));
            list.metricAt(i)->advance = control ? 0 : c == 9 ? tabAdvance : font.entry()->characterWidth(c);
        }
    }

    // A text line over [from, to) whose top lies at top (from the box's top), its
    // baseline at top + the font's size.
    int32_t addLine(int32_t from, int32_t to, double top, double left = 0, double right = -1) {
        LineItemList& list = box->lines;
        const int32_t first = list.itemCount();
        appendEntries(from, to);
        LineRecord line;
        line.position = from;
        line.length = to - from;
        line.kind = 0;
        line.top = points(top);
        line.baseline = points(top) + fontSize;
        line.bottom = points(top) + fontSize * 5 / 4;
        line.left = points(left);
        line.right = right < 0 ? box->outline[3] - box->outline[1] : points(right);
        line.firstItem = first;
        line.itemCount = to - from;
        list.appendLine(line);
        list.state = 1;  // the lines a test lays out stand for a composition
        return list.lineCount() - 1;
    }
    // A paragraph rule line from top to bottom (from the box's top), left to right.
    int32_t addRuleLine(double top, double bottom, double left, double right, double thickness) {
        LineRecord rule;
        rule.kind = lineKindRule;
        rule.top = points(top), rule.bottom = points(bottom);
        rule.left = points(left), rule.right = points(right);
        rule.ruleThickness = points(thickness);
        box->lines.appendLine(rule);
        return box->lines.lineCount() - 1;
    }
    int32_t addEndLine(LineStatus kind, int32_t position, double top) {
        LineRecord line;
        line.kind = kind;
        line.position = position;
        line.top = line.bottom = line.baseline = points(top);
        box->lines.appendLine(line);
        box->lines.state = 1;
        return box->lines.lineCount() - 1;
    }
    // The pen x after the entries [first, end) from x.
    Fixed advanceOf(int32_t first, int32_t end, Fixed x = 0) {
        for (int32_t i = first; i < end; ++i) x += box->lines.metricAt(i)->advance;
        return x;
    }

    int16_t sans = 0;
    Fixed fontSize = 0;
    Fixed tabAdvance = points(40);
    Story* story = nullptr;
    std::unique_ptr<TextBoxItem> box;
};
