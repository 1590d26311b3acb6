/*
 * Finds where one line of text ends by walking its laid-out items from a start position. The walk
 * adds each advance to running sums and queues a checkpoint, with a full copy of those sums,
 * wherever the line may break. When an item no longer fits, the word may be walked a second time
 * from its checkpoint with hyphenation points; failing that, the line ends at a queued checkpoint,
 * or in mid-word when there is none. Justified lines also weigh their spacing at a break and may
 * settle for the previous one. The routines that end a line go through one method that fills the
 * result, and some callers then override its flags, so that order matters. Tab widths found on the
 * way are written back into the item list.
 */
#include "text/composition/line_breaking.h"

#include <algorithm>

#include "geometry/fixed_values.h"
#include "text/composition/character_widths.h"
#include "text/composition/line_finishing.h"
#include "text/composition/line_placement.h"
#include "text/line_item_list.h"
#include "toolbox/char_classes.h"
#include "toolbox/fixed_math.h"

namespace {

// Serves both as the least width of a paragraph end and as the base width of a forced break.
constexpr Fixed kFourPoints = 4 * kFixedOne;
constexpr uint32_t kTopBit = 0x80000000u;
// Must stay equal to 1 << 13: endDropCap() rounds with this value and then converts to the same
// unit with a shift by 13.
constexpr int32_t kIndentUnit = 8192;  // 1/8 point in Fixed
// An inRowLimit of this value switches the consecutive-hyphen counter off in hyphenationAllowed().
constexpr int16_t kNoHyphenLimit = 8;

constexpr uint32_t kParagraphSeparator = 0x2029;
constexpr uint32_t kLineSeparator = 0x2028;
constexpr uint32_t kNoBreakSpace = 0x00A0;
constexpr uint32_t kNarrowNoBreakSpace = 0x202F;
constexpr uint32_t kFigureSpace = 0x2007;
constexpr uint32_t kEnDash = 0x2013, kEmDash = 0x2014;
// The older dash rule: the attribute of kind 26 with these values lets an en dash end a
// line with a hyphen.
constexpr uint8_t kDashAttributeValues[] = {3, 0x46};

// Advances a module stores may lie anywhere in the 16.16 range: the walk's sums are taken
// in 64 bits and held at the range's ends, so a huge advance fills the line rather than
// wrapping round to a short one.
void addTo(Fixed& sum, int64_t v) { sum = saturateToFixed(int64_t{sum} + v); }

// The line's width at its natural spacing up to the current item, without the trailing
// space and the last character's amount (or with the pending hyphen).
Fixed naturalWidth(const LineProgress& p) {
    // A hyphen follows the last character, so that character keeps its amount; without a hyphen
    // the amount is taken off. With penX 100, trailing space 10, last amount 2 and the rest zero,
    // the width is 88; with a hyphen of 4 it is 94.
    return saturateToFixed(int64_t{p.hyphenWidth != 0 ? p.hyphenWidth : -int64_t{p.lastCharAmount}} + p.extraWidth +
                           p.penX - p.lastTracking - p.trailingSpace);
}

bool justifyingAlignment(int32_t alignment) { return alignment == kAlignJustify || alignment == kAlignForceJustify; }

// One walk over the items of a line attempt and its restarts for hyphenation.
class LineWalk {
public:
    // Keeps references to its arguments, so they must outlive the walk. The queue, masks and
    // result are not cleared by run(), so an object serves for one line.
    LineWalk(const LineBreakSettings& s, const LineCharacterSource& text, const LineItemList& items,
             const LineRunSource& runs)
        : s_(s), text_(text), items_(items), runs_(runs), rules_(composerRules(s.compositionVersion)),
          justifying_(justifyingAlignment(s.alignment)) {}

    LineBreakResult run(int32_t startPosition);

private:
    // Next moves past the item. Again means position_ and item_ were already set back, so the loop
    // must not advance them. End means result_ has been filled.
    enum class Step { Next, Again, End };

    Step glyph(uint32_t character, Fixed width, int32_t charCount, uint16_t flags);
    Step wordSpace(uint32_t character, Fixed width);
    Step fixedSpace(uint32_t character, Fixed width);
    Step control(uint32_t character, Fixed width);
    Step special(uint32_t character, Fixed width, int32_t charCount);
    Step tab();
    // Adds an advance that cannot end the line; false when it does not fit.
    bool plainAdvance(Fixed width);

    // A break opportunity after the current item; End when the line ends here (a forced
    // break, or a justified line better ended at the previous checkpoint).
    Step opportunity(int32_t kind, bool forced, uint32_t character);
    Step full();
    Step endAtLastCheckpoint();
    Step exhausted();
    bool tryHyphenation();
    // Works out the spacing that fills the line up to p and stores it in p only when *better comes
    // back true; a rejected break leaves p as it was.
    void justifyAt(LineProgress& p, bool forced, bool soft, bool* better, const SpacingPair& previous);
    bool lastLineUnjustified(const LineProgress& p) const;
    bool dropCapActive() const { return dropCapLeft_ > 0; }
    // A new run under the walk: its measures, and whether a changed run fits whole.
    Step enterRun();
    bool paragraphEndGoesOn() const { return s_.paragraphEndGoesOn || run_.paragraphEndGoesOn; }
    Fixed hyphenWidthFor(uint16_t flags) const;
    void endDropCap();
    // Outside the no-limit case the counter must still be at least 1, so a counter of 0 stops both
    // automatic and discretionary hyphens.
    bool hyphenationAllowed() const {
        return s_.hyphenation.inRowLimit == kNoHyphenLimit || s_.hyphensInRowCounter >= 1;
    }
    int32_t wordEnd(int32_t fromItem) const;
    int32_t itemBefore(int32_t position) const;
    // Drops what may stretch so far, so that justification shares its slack only over what
    // follows; the pen positions stay.
    void restartSums();
    void endAt(const LineCheckpoint& cp, int32_t endItem);
    // Valid only while position_ is the start of item_, that is, before the main loop moves on.
    int32_t positionAfterItem() const { return position_ + itemCharacterCount(items_, item_); }

    const LineBreakSettings& s_;
    const LineCharacterSource& text_;
    const LineItemList& items_;
    const LineRunSource& runs_;
    const ComposerRules rules_;
    const bool justifying_;

    // Starts with the line-start entry, which is not a place to break. Glue can remove that entry,
    // so the queue may be empty and back() needs a test first.
    LineCheckpointQueue queue_;
    // penX counts from the line's start, so lineStart is added in each fit test, and it includes
    // the trailing space. Assigning a checkpoint's state to this rewinds all the sums at once.
    LineProgress p_{};
    // The top bit belongs to the next character to be walked, so items inside a word must shift
    // the masks by their character count.
    HyphenationMasks masks_;
    LineRunFacts run_;
    // The position where run_ stops being valid; -1 forces a new lookup at the next item.
    int32_t nextChange_ = -1;
    bool haveRun_ = false;
    std::array<uint32_t, kRunAttributeWords> runWords_{};
    // While this is above zero the line is not justified and indent-here characters are ignored.
    int32_t dropCapLeft_ = 0;
    int32_t startItem_ = -1;
    int32_t item_ = -1;
    int32_t position_ = 0;
    int32_t lineStartPosition_ = 0;
    bool pointPending_ = false;  // an accepted hyphenation point lies in the queue
    LineBreakResult result_;
};

// Each turn handles one item: the run is refreshed first, because the class handlers read its
// tracking, hyphen and no-break facts.
LineBreakResult LineWalk::run(int32_t startPosition) {
    lineStartPosition_ = position_ = startPosition;
    p_ = s_.start;
    // The line's own edges and space widths replace those carried in by the start state, so this
    // must follow the assignment above.
    p_.lineStart = s_.lineStart;
    p_.lineEnd = s_.lineEnd;
    p_.spaceWidth = s_.spaceWidth;
    p_.enSpaceWidth = s_.enSpaceWidth;
    queue_.push_back(LineCheckpoint{kCheckpointLineStart, startPosition, p_});
    startItem_ = item_ = items_.glyphIndexAt(startPosition, nullptr);
    dropCapLeft_ = s_.dropCap.lineCount > 0 ? s_.dropCap.characterCount : 0;

    const int32_t textEnd = text_.length();
    for (;;) {
        // A negative item index, as a lookup may give, ends the walk in the same way as the end of
        // the text.
        if (position_ >= textEnd || item_ < 0 || item_ >= items_.itemCount()) {
            exhausted();
            break;
        }
        const GlyphItem item = items_.item(item_);
        if (item.flags & kItemFlagInsertedHyphen) {
            // The walk goes past a hyphen an earlier composition put in: the glyph before
            // it is measured without the hyphen's kerning, which its advance holds.
            if (rules_.hyphenFitCountsKerning && item_ > 0 && position_ > lineStartPosition_) {
                const Fixed kern = runs_.hyphenKerningAt(position_ - 1, items_.glyphId(item_ - 1));
                addTo(p_.penX, -int64_t{kern});
                addTo(p_.penXOptimum, -int64_t{kern});
            }
            // The inserted hyphen has no character in the text, so position_ stays where it is.
            ++item_;
            continue;
        }
        if (position_ >= nextChange_ && enterRun() == Step::End) break;
        const uint32_t character = text_.characterAt(position_);
        const Fixed width = const_cast<LineItemList&>(items_).metricAt(item_)->advance;
        const int32_t charCount = itemCharacterCount(items_, item_);
        Step step = Step::Next;
        switch (lineItemClass(item.flags)) {
        case kItemWordSpace: step = wordSpace(character, width); break;
        case kItemFixedSpace: step = fixedSpace(character, width); break;
        case kItemGlyph: step = glyph(character, width, charCount, item.flags); break;
        case kItemControl: step = control(character, width); break;
        default: step = special(character, width, charCount); break;
        }
        if (step == Step::End) break;
        // The rewind may have gone back several items; advancing here would skip the first item of
        // the word.
        if (step == Step::Again) continue;
        position_ += charCount;
        ++item_;
        // An item may cover more characters than are left, for instance 2 with 1 left, so the test
        // is for zero or below. It comes after the item's advance has gone into the sums.
        if (dropCapLeft_ > 0 && (dropCapLeft_ -= charCount) <= 0) endDropCap();
    }
    // The tabs of the line.
    for (int32_t i = std::max(startItem_, 0); i >= 0 && i < items_.itemCount() && i <= result_.endItem; ++i) {
        // Counted after the end is known, because the walk may have passed tabs that lie beyond
        // the chosen break. endsAfterTab is set anew for each tab, so the last tab decides it.
        if (lineItemClass(items_.item(i).flags) != kItemControl) continue;
        if (text_.characterAt(items_.itemStart(i)) != 9) continue;
        ++result_.tabCount;
        result_.tabBeforeEnd = true;
        result_.endsAfterTab = i == result_.endItem;
    }
    return result_;
}

// Runs at the first item, at each run change and after a rewind. Widths of zero in the run leave
// the line's own space widths in force.
LineWalk::Step LineWalk::enterRun() {
    run_ = runs_.runAt(position_, &nextChange_);
    if (run_.spaceWidth > 0) p_.spaceWidth = run_.spaceWidth;
    if (run_.enSpaceWidth > 0) p_.enSpaceWidth = run_.enSpaceWidth;
    const bool changed = haveRun_ && run_.attributeWords != runWords_;
    haveRun_ = true;
    runWords_ = run_.attributeWords;
    // The fit test below needs a real change of attributes inside the line: the first run and a
    // run at the line's start pass through.
    if (!changed || !rules_.changedRunsFitWhole || position_ <= lineStartPosition_) return Step::Next;
    // A changed run inside the line fits whole up to its word's end, or the line is full.
    const uint32_t c = text_.characterAt(position_);
    const bool trailing = CharIsClassB(uint16_t(c)) || c == 0x2002 || c == 15 || c == 16 || c == 7 || c == 11 ||
                          c == 12 || c == 13 || c == kLineSeparator;
    const int64_t allowance = trailing ? int64_t{p_.lastTracking} + p_.trailingSpace : 0;
    // Measures only the part of the word that lies in this run. When the current item is not part
    // of a word, the end equals position_ and there is nothing to test.
    const int32_t end = std::min(nextChange_, wordEnd(item_));
    if (end <= position_) return Step::Next;
    // With the line from 0 to 300, the pen at 280 and no allowance, a run part 25 wide reaches 305
    // and ends the line before any of its glyphs is added.
    const Fixed width = runItemWidth(const_cast<LineItemList*>(&items_), item_, end, run_.tracking);
    // In 64 bits: widths of stored formats may lie anywhere in the 16.16 range.
    if (int64_t(s_.lineEnd) < int64_t(width) + p_.penX + s_.lineStart - allowance) return full();
    return Step::Next;
}

Fixed LineWalk::hyphenWidthFor(uint16_t flags) const {
    // The small-caps hyphen is used only after a glyph that was itself case-mapped; other glyphs
    // in the same run take the normal one.
    if (run_.smallCaps && (flags & glyphFlagBit(kGlyphCaseMapped)) && run_.smallCapsHyphenWidth > 0)
        return run_.smallCapsHyphenWidth;
    return run_.hyphenWidth > 0 ? run_.hyphenWidth : s_.hyphenWidth;
}

// Fills the result from a checkpoint that may lie well before the point the walk reached, which
// stopPosition keeps. The outcome must be set before the call, as the last-line test reads it;
// callers that force a flag do so afterwards, since the flags are computed here.
void LineWalk::endAt(const LineCheckpoint& cp, int32_t endItem) {
    result_.end = cp;
    result_.stopPosition = position_;
    result_.endItem = endItem;
    result_.nextItem = items_.glyphIndexAt(cp.position, nullptr);
    // Zero stands for a line without characters, so the tests below do not read the character
    // before the line.
    const uint32_t last = cp.position > lineStartPosition_ ? text_.characterAt(cp.position - 1) : 0;
    result_.breakCharacter = last;
    // The checkpoint was copied while hyphenWidth was set, so a nonzero width is what tells a
    // hyphenated break from a plain one. The break character separates the automatic hyphen from
    // the discretionary one.
    result_.automaticHyphen = cp.kind == kCheckpointGlyph && cp.state.hyphenWidth != 0 &&
                              specialAction(last) != SpecialAction::Discretionary;
    result_.discretionaryHyphen = cp.state.hyphenWidth != 0 && specialAction(last) == SpecialAction::Discretionary;
    result_.endsWithHyphen = result_.automaticHyphen || result_.discretionaryHyphen ||
                             (cp.kind == kCheckpointGlyph &&
                              endsWithHyphenCharacter(last, s_.emDashHyphenates,
                                                      rules_.enDashEndsWithHyphen ||
                                                          std::count(std::begin(kDashAttributeValues),
                                                                     std::end(kDashAttributeValues),
                                                                     run_.hyphenKind26) != 0));
    const bool forced = (cp.kind == kCheckpointSpecial && specialAction(last) == SpecialAction::ForcedBreak) ||
                        (cp.kind == kCheckpointControl && isParagraphEndCharacter(last) && !paragraphEndGoesOn()) ||
                        (cp.kind == kCheckpointSpecial && last == 29 && !s_.box.boxBreakGoesOn);
    result_.forcedBreak = forced;
    result_.softBreak = forced && isSoftBreak(last);
    result_.paragraphEnd = cp.kind == kCheckpointControl && isParagraphEndCharacter(last);
    // A soft break ends the line but not its paragraph's flow, so it does not count as a last line
    // and the line is still justified.
    const bool lastLine = (forced && !result_.softBreak) || result_.outcome == LineBreakOutcome::TextExhausted;
    result_.justified = justifying_ && !dropCapActive() &&
                        !(lastLine && s_.alignment != kAlignForceJustify && lastLineUnjustified(cp.state));
    // A checkpoint without spacing, such as a break in mid-word, gets it here. The result's copy
    // is changed, as cp is const, and the verdict in better is not used.
    if (result_.justified && cp.state.wordSpacing == kSpacingUnset && cp.state.charSpacing == kSpacingUnset) {
        bool better = true;
        justifyAt(result_.end.state, true, false, &better, SpacingPair{});
    }
}

bool LineWalk::lastLineUnjustified(const LineProgress& p) const {
    // A last line is justified only when it holds a word space and, at the optimum
    // spacing, reaches into the flush zone at the line's end.
    if (int64_t{p.spaceSum} - p.trailingSpaceNatural <= 0) return true;
    // With the line ending at 300 and a flush zone of 20, text that ends at 250 stays unjustified,
    // while text that ends at 290 is past 280 and is stretched.
    const int64_t optimumEnd = int64_t{p.lineStart} + p.penXOptimum - p.trailingSpace;
    return optimumEnd < int64_t{p.lineEnd} - s_.flushZone;
}

int32_t LineWalk::itemBefore(int32_t position) const {
    // A negative answer is taken to mean that the position lies past the items, so the last item
    // is the one before it.
    const int32_t at = items_.glyphIndexAt(position, nullptr);
    return at < 0 ? items_.itemCount() - 1 : at - 1;
}

// ---- Items by class ----

LineWalk::Step LineWalk::wordSpace(uint32_t character, Fixed width) {
    const bool noBreak = run_.noBreak || character == kNoBreakSpace;
    // Only a no-break space has to fit. An ordinary space may hang over the line's end, because
    // its advance also goes into trailingSpace and is discounted there.
    if (noBreak && int64_t{s_.lineEnd} < int64_t{width} + s_.lineStart + p_.penX) return full();
    // Three sums are kept apart: penX takes the minimum, penXOptimum the optimum and spaceSum the
    // bare width. A space of 5 with amounts -1 and 0 adds 4, 5 and 5.
    const int64_t advance = int64_t{width} + s_.amounts.wordMinimum;
    addTo(p_.penX, advance);
    // Adds rather than assigns, so that several spaces in a row are all discounted at the line's
    // end; the next glyph resets the sum.
    addTo(p_.trailingSpace, advance);
    addTo(p_.penXOptimum, int64_t{width} + s_.amounts.wordOptimum);
    addTo(p_.spaceSum, width);
    addTo(p_.trailingSpaceNatural, width);
    if (noBreak) return Step::Next;
    return opportunity(kCheckpointWordSpace, false, character);
}

LineWalk::Step LineWalk::fixedSpace(uint32_t character, Fixed width) {
    const bool noBreak = run_.noBreak || isNonBreakingSpace(character);
    if (noBreak && int64_t{s_.lineEnd} < int64_t{width} + s_.lineStart + p_.penX) return full();
    const bool amounts = rules_.fixedSpaceAddsCharacterAmount;
    const int64_t advance = int64_t{width} + (amounts ? s_.amounts.characterMinimum : 0);
    addTo(p_.penX, advance);
    addTo(p_.trailingSpace, advance);
    addTo(p_.penXOptimum, int64_t{width} + (amounts ? s_.amounts.characterOptimum : 0));
    // A fixed space counts as a unit of character spacing, like a glyph, and not in spaceSum, so
    // word spacing does not stretch it. The trailing sum lets justifyAt() leave it out at the
    // line's end.
    addTo(p_.enSpaceSum, s_.enSpaceWidth);
    addTo(p_.fixedSpaceEnSum, s_.enSpaceWidth);
    addTo(p_.trailingFixedEnSum, s_.enSpaceWidth);
    if (noBreak) return Step::Next;
    return opportunity(kCheckpointFixedSpace, false, character);
}

LineWalk::Step LineWalk::glyph(uint32_t character, Fixed width, int32_t charCount, uint16_t flags) {
    // A hidden item adds no width, but its characters still hold bits in the word's masks; without
    // the shift later points would land on the wrong glyph.
    if (flags & kItemFlagHidden) {
        if (masks_.prepared) shiftHyphenBits(masks_, charCount);
        return Step::Next;
    }
    const Fixed tracking = run_.tracking;
    const Fixed extra = p_.extraWidth;
    // A negative limit switches this off. From the limit on, a glyph counts as not fitting and no
    // hyphenation is tried, so the line ends at an earlier break.
    const bool limitReached = s_.hyphenLimitPosition >= 0 && position_ >= s_.hyphenLimitPosition;
    // Older documents take back the kerning before a glyph that follows a break.
    const bool afterBreak = !queue_.empty() && queue_.back().position == position_ &&
                            queue_.back().kind != kCheckpointLineStart;
    const Fixed kern = rules_.glyphAfterBreakKerns && afterBreak ? runs_.kernAfterBreak(item_ - 1) : 0;
    // Summed in 64 bits: stored tracking and kerning reach the ends of the Fixed range.
    const bool fits = int64_t(s_.lineEnd) >=
                      int64_t(width) + extra + p_.penX + s_.lineStart - kern - int64_t(tracking);
    // The glyph's tracking is left out of the fit test, since it would lie beyond the edge: with
    // the pen at 290, a width of 11 and tracking of 1, the glyph fits a line ending at 300. The
    // first overflow of a word tries hyphenation; once its masks are prepared or a point is
    // queued, the line ends, which keeps the walk from rewinding forever.
    if (!fits || limitReached) {
        if (!limitReached && !masks_.prepared && !pointPending_ && tryHyphenation()) return Step::Again;
        return full();
    }
    // A point after this item's last character, read before the masks move on.
    const bool point = masks_.prepared && masks_.shift >= 0 && charCount > 0 &&
                       ((masks_.points << (charCount - 1)) & kTopBit) != 0;
    // An item of two characters, such as a ligature, has its point read from the second bit, and
    // both bits go here. Shifting before that read would test the next character instead.
    if (masks_.prepared) shiftHyphenBits(masks_, charCount);

    if (flags & kItemFlagWordEnd) p_.lineFlags |= kLineWordFinalHyphenPoint;
    addTo(p_.penX, int64_t{width} + s_.amounts.characterMinimum);
    addTo(p_.penXOptimum, int64_t{width} + s_.amounts.characterOptimum);
    p_.lastCharAmount = s_.amounts.characterMinimum;
    p_.lastEnSpace = s_.enSpaceWidth;
    addTo(p_.enSpaceSum, s_.enSpaceWidth);
    p_.lastTracking = tracking;
    // A glyph after spaces makes them part of the line's inside, so they now count in full and are
    // no longer discounted.
    p_.trailingSpace = 0;
    p_.trailingSpaceNatural = 0;
    p_.trailingFixedEnSum = 0;

    if (point && !masks_.noHyphenation && !run_.noHyphenation && hyphenationAllowed()) {
        const Fixed hyphenWidth = hyphenWidthFor(flags);
        // A hyphen that an earlier composition put in after this glyph left its kerning in
        // the glyph's advance already.
        const bool hyphenFollows = item_ + 1 < items_.itemCount() &&
                                   (items_.item(item_ + 1).flags & kItemFlagInsertedHyphen) &&
                                   items_.itemStart(item_ + 1) == positionAfterItem();
        // The kerning is asked for at the item's last character, since one item may cover several.
        const Fixed hyphenKern = rules_.hyphenFitCountsKerning && !hyphenFollows
                                     ? runs_.hyphenKerningAt(positionAfterItem() - 1, items_.glyphId(item_))
                                     : 0;
        const int64_t hyphenRight =
            int64_t{hyphenWidth} + hyphenKern + extra + p_.penX + s_.lineStart - runs_.kernAfterBreak(item_);
        const bool hyphenFits = hyphenRight <= s_.lineEnd;
        // In a ragged line with a nonzero zone a point counts only near the end: with the end at
        // 300 and a zone of 36, the text must reach beyond 264. Justified lines take each point
        // that fits.
        const bool inZone = justifying_ || s_.hyphenation.zone == 0 ||
                            int64_t{s_.lineEnd} - s_.hyphenation.zone < int64_t{s_.lineStart} + p_.penX;
        if (hyphenFits && inZone) {
            // Set only while the checkpoint is copied and cleared straight after, because the
            // hyphen belongs to that break and not to the glyphs that follow.
            p_.hyphenWidth = hyphenWidth + (rules_.hyphenAddsTracking ? tracking : 0);
            p_.lineFlags |= kLineHyphenPointPending;
            const Step step = opportunity(kCheckpointGlyph, false, character);
            p_.hyphenWidth = 0;
            p_.lineFlags &= uint8_t(~kLineHyphenPointPending);
            // Marks the word as having a usable break, so a later overflow goes to the queue and
            // does not start another hyphenation.
            if (step == Step::Next) pointPending_ = true;
            return step;
        }
        // Under this rule the line ends as soon as a hyphen fails to fit, without waiting for a
        // glyph to overflow. It needs an earlier point or a second checkpoint to fall back on.
        if (!hyphenFits && rules_.hyphenFailTakesLastPoint && (pointPending_ || queue_.size() >= 2))
            return endAtLastCheckpoint();
    }
    // A hard hyphen or a dash that hyphenates is a place to break.
    if (character == '-' || (character == kEmDash && s_.emDashHyphenates) ||
        (character == kEnDash && rules_.enDashEndsWithHyphen))
        return opportunity(kCheckpointGlyph, false, character);
    return Step::Next;
}

bool LineWalk::plainAdvance(Fixed width) {
    // Tested before the sums change, so that on failure full() still sees the state before this
    // item.
    if (int64_t{s_.lineEnd} < int64_t{width} + p_.penX + s_.lineStart) return false;
    addTo(p_.penX, width);
    addTo(p_.penXOptimum, width);
    p_.trailingSpace = 0;
    return true;
}

LineWalk::Step LineWalk::control(uint32_t character, Fixed width) {
    if (character == 13 || character == kParagraphSeparator) {
        // The paragraph end is not tested for fit: its width goes into trailingSpace too, so it
        // takes no room from the text. With a pilcrow of 6, a space of 3 and wordOpt 0, the newer
        // widths are 6 and the older ones 6 / 2 + 3, also 6.
        Fixed w = rules_.pilcrowHalfAndSpace
                      ? s_.pilcrowWidth / 2 + FixedMultiply(s_.spaceWidth, kFixedOne + s_.spacing.wordOpt)
                      : s_.pilcrowWidth;
        w = std::max(w, kFourPoints);
        addTo(p_.penX, w);
        addTo(p_.penXOptimum, w);
        addTo(p_.trailingSpace, w);
        // When the text goes on after a paragraph end, this is a plain break opportunity and the
        // walk continues in the same line.
        return opportunity(kCheckpointControl, !paragraphEndGoesOn(), character);
    }
    if (character == 9) return tab();
    if (character == 0) return Step::Next;
    // Controls without width skip the call, which would otherwise reset the trailing space.
    if (width != 0 && !plainAdvance(width)) return full();
    return Step::Next;
}

LineWalk::Step LineWalk::tab() {
    // Spaces may already hang over the line's end, so the pen can be past it before the tab has
    // any width.
    if (int64_t{s_.lineStart} + p_.penX > s_.lineEnd) return full();
    if (justifying_) {
        // The spacing before a tab is not justified: at the optimum it must still fit,
        // else the line ends before the tab.
        if (int64_t{s_.lineStart} + p_.penXOptimum > s_.lineEnd) {
            // The checkpoint stands at the tab's own position, so the tab opens the next line. The
            // forced flag comes after endAt(), which would overwrite it.
            endAt(LineCheckpoint{kCheckpointControl, position_, p_}, item_ - 1);
            result_.forcedBreak = true;
            return Step::End;
        }
        // The text before the tab is set at optimum spacing, so the tab must be measured from
        // there.
        p_.penX = p_.penXOptimum;
    }
    Fixed limit = 0;
    const Fixed x = saturateToFixed(int64_t{s_.lineStart} + p_.penX);
    // Stops are looked up relative to the tab origin, so the pen's place in the line is first
    // moved by the column's left edge.
    const TabStopAnswer stop =
        nextTabStop(s_.tabs, saturateToFixed(int64_t{x} + s_.columnLeft - s_.tabOrigin), &limit);
    Fixed advance = stop.found ? stop.distance : 0;
    // A left stop needs only its distance. The other kinds depend on how wide the text after the
    // tab is, so the items up to the paragraph end or the end of the list are gathered first.
    if (stop.found && stop.kind != kTabLeft) {
        std::vector<MeasuredItem> following;
        for (int32_t i = item_ + 1; i < items_.itemCount(); ++i) {
            const int32_t at = items_.itemStart(i);
            const uint16_t c = text_.characterAt(at);
            MeasuredItem m;
            m.character = c;
            m.advance = const_cast<LineItemList&>(items_).metricAt(i)->advance;
            m.isTab = c == 9 && lineItemClass(items_.item(i).flags) == kItemControl;
            following.push_back(m);
            if (c == 13 || c == kParagraphSeparator) break;
        }
        TabMeasure m;
        m.kind = stop.kind;
        m.alignCharacter = stop.alignCharacter;
        m.compositionVersion = s_.compositionVersion;
        m.letterSpacing = run_.tracking;
        m.pilcrowWidth = s_.pilcrowWidth;
        m.spaceWidth = s_.spaceWidth;
        const Fixed room = saturateToFixed(std::max<int64_t>(int64_t{s_.lineEnd} - x, 0));
        if (stop.kind == kTabCentre) {
            // Centred text spreads to both sides of the stop, so it may be twice the distance
            // wide, within the room left. With a stop 50 away and 30 of text, the tab is 50 - 15 =
            // 35 wide; in the other branch it would be 20.
            m.limit = std::min<Fixed>(Fixed(std::min<int64_t>(int64_t(stop.distance) * 2, kFixedMax)),
                                      room);
            advance = saturateToFixed(int64_t{stop.distance} -
                                      measureToTab(following.data(), int32_t(following.size()), m) / 2);
        } else {
            m.limit = std::min(stop.distance, room);
            advance = saturateToFixed(int64_t{stop.distance} -
                                      measureToTab(following.data(), int32_t(following.size()), m));
        }
    }
    // Text wider than the distance would give a negative tab and pull the pen back over what is
    // already set.
    advance = std::max<Fixed>(advance, 0);
    // The tab's item carries the width, so that drawing and the caret put what follows
    // the tab where the walk does.
    const_cast<LineItemList&>(items_).metricAt(item_)->advance = advance;
    addTo(p_.penX, advance);
    addTo(p_.penXOptimum, advance);
    p_.trailingSpace = rules_.tabKeepsTrailingSpace ? advance : 0;
    p_.trailingSpaceNatural = 0;
    p_.lastCharAmount = 0;
    p_.lastEnSpace = 0;
    p_.lastTabPosition = saturateToFixed(
        int64_t{p_.penX} + (lineFinishingRules(s_.compositionVersion).tabEdgeFromLineLeft ? 0 : s_.lineStart));
    // opportunity() compares this with the previous checkpoint's value to see whether a tab lies
    // between two breaks.
    p_.lastTabItem = item_;
    p_.tabAligned = stop.kind;
    // Text before the tab is fixed from now on, so only what follows may take up slack.
    if (justifying_) restartSums();
    return opportunity(kCheckpointControl, false, 9);
}

void LineWalk::endDropCap() {
    dropCapLeft_ = 0;
    // Rounds down to a whole unit so that the shift below loses nothing from the pen: 20000
    // becomes 16384, which is 2 units.
    p_.penX -= p_.penX % kIndentUnit;
    p_.indentHere = int16_t((p_.penX >> 13) + (s_.lineStart >> 13));
    p_.indentLines = int16_t(s_.dropCap.lineCount);
    p_.lastCharAmount = 0;
    // The drop cap itself must not be stretched, so justification starts with the text after it.
    restartSums();
    result_.dropCapEnded = true;
    result_.dropCapRight = saturateToFixed(int64_t{s_.lineStart} + p_.penX);
}

void LineWalk::restartSums() {
    p_.spaceSum = p_.enSpaceSum = p_.fixedSpaceEnSum = 0;
    p_.trailingSpaceNatural = p_.trailingFixedEnSum = 0;
    // At zero, the next opportunity with any width is weighed again, even if it is narrower than
    // the one before the restart.
    p_.widestNatural = 0;
}

LineWalk::Step LineWalk::special(uint32_t character, Fixed width, int32_t charCount) {
    switch (specialAction(character)) {
    case SpecialAction::ForcedBreak: {
        // The break's width also goes into trailingSpace, so it needs no fit test and does not
        // count in the line's natural width.
        const Fixed w = kFourPoints + (rules_.forcedBreakAddsCharacterAmount ? s_.amounts.characterMinimum : 0);
        addTo(p_.penX, w);
        addTo(p_.penXOptimum, w);
        addTo(p_.trailingSpace, w);
        return opportunity(kCheckpointSpecial, true, character);
    }
    case SpecialAction::BoxBreak:
        if (!s_.box.boxBreakGoesOn) return opportunity(kCheckpointSpecial, true, character);
        return plainAdvance(width) ? Step::Next : full();
    case SpecialAction::IndentHere: {
        if (dropCapActive() || s_.box.indentHereOff) return Step::Next;
        // An indent that would leave less than the minimum line width is not set; depending on the
        // rules it is ignored or ends the line before the character.
        if (int64_t{s_.lineEnd} - s_.lineStart - p_.penX < kMinimumLineWidth) {
            if (!rules_.indentHereBecomesTab) return Step::Next;
            // The character acts as a tab and the line ends before it.
            result_.ruleChangedTab = true;
            endAt(LineCheckpoint{kCheckpointSpecial, position_, p_}, item_ - 1);
            result_.forcedBreak = true;
            return Step::End;
        }
        restartSums();
        p_.penX -= p_.penX % kIndentUnit;
        p_.markIndentHere(saturateToFixed(int64_t{s_.lineStart} + p_.penX));
        // Counts the tabs from the line's first item up to this mark, starting again from zero, so
        // the last mark on the line gives the number.
        result_.tabCountAtIndent = 0;
        for (int32_t i = std::max(startItem_, 0); i < item_; ++i)
            if (lineItemClass(items_.item(i).flags) == kItemControl && text_.characterAt(items_.itemStart(i)) == 9)
                ++result_.tabCountAtIndent;
        return Step::Next;
    }
    case SpecialAction::Discretionary: {
        // Comes before the early returns, so that glyphs after this character still find their own
        // bits.
        if (masks_.prepared) shiftHyphenBits(masks_, charCount);
        const bool atLineStart = p_.penX == 0 && position_ == lineStartPosition_;
        if (atLineStart || s_.box.discretionaryNoHyphen) {
            // Holds until a space or control starts the next word: such a character turns
            // automatic hyphenation off for the word it opens.
            masks_.noHyphenation = 1;
            return Step::Next;
        }
        const Fixed hyphenWidth = hyphenWidthFor(items_.item(item_).flags);
        const bool fits = int64_t{hyphenWidth} + p_.extraWidth + p_.penX + s_.lineStart <= s_.lineEnd;
        // Asked before the fit test: when no hyphen is allowed, the character is ignored and must
        // not end the line.
        if (!hyphenationAllowed()) return Step::Next;
        if (!fits) return full();
        p_.hyphenWidth = hyphenWidth;
        const Step step = opportunity(kCheckpointSpecial, false, character);
        p_.hyphenWidth = 0;
        return step;
    }
    case SpecialAction::ZeroWidthBreak:
        // No advance is added, so the break leaves no width to discount.
        return opportunity(kCheckpointSpecial, false, character);
    case SpecialAction::Glue:
        // Only a line-start entry at this same position is removed; real break opportunities stay
        // in the queue.
        if (queue_.size() == 1 && queue_.back().kind == kCheckpointLineStart && queue_.back().position == position_)
            queue_.pop_back();
        return Step::Next;
    case SpecialAction::Advance:
        break;
    }
    return plainAdvance(width) ? Step::Next : full();
}

// ---- Break opportunities and the line's end ----

void LineWalk::justifyAt(LineProgress& p, bool forced, bool soft, bool* better, const SpacingPair& previous) {
    (void)soft;
    const Fixed natural = naturalWidth(p);
    // The last character's share drops out unless a hyphen follows it. Ten glyphs of 5 each give
    // 45 units without a hyphen and 50 with one.
    const Fixed units = saturateToFixed(std::max<int64_t>(
        int64_t{p.enSpaceSum} - (p.hyphenWidth != 0 ? 0 : p.lastEnSpace) - p.trailingFixedEnSum, 0));
    // May be negative when the text is wider than the line, in which case the spacing has to
    // shrink.
    const Fixed slack = saturateToFixed(int64_t{p.lineEnd} - natural - p.lineStart);
    const Fixed spaces = saturateToFixed(int64_t{p.spaceSum} - p.trailingSpaceNatural);
    if (spaces <= 0 && units <= 0) {
        // Nothing on the line stretches yet (a first word): no spacing to share.
        *better = true;
        return;
    }
    SpacingPair pair;
    *better = distributeLineSpacing(s_.spacing, &pair, slack, spaces, units, previous, forced);
    if (*better) {
        p.wordSpacing = pair.word;
        p.charSpacing = pair.character;
        p.widestNatural = natural;
    }
}

LineWalk::Step LineWalk::opportunity(int32_t kind, bool forced, uint32_t character) {
    const bool soft = forced && isSoftBreak(character);
    // A justified line whose word only fits squeezed below the optimum spacing: the word
    // is walked again with its hyphenation points, which may end the line better.
    const bool afterWord = kind == kCheckpointWordSpace || kind == kCheckpointFixedSpace;
    // For example, an optimum end of 305 on a line ending at 300 starts this. The space just added
    // to the sums is undone by the rewind, which restores them from the word's checkpoint.
    if (justifying_ && rules_.justifiedLinesHyphenateEarly && afterWord && !masks_.prepared && !pointPending_ &&
        int64_t{s_.lineStart} + p_.penXOptimum - p_.trailingSpace > s_.lineEnd && tryHyphenation())
        return Step::Again;
    if (justifying_ && !dropCapActive()) {
        const bool unjustified = forced && !soft && s_.alignment != kAlignForceJustify && lastLineUnjustified(p_);
        const Fixed natural = naturalWidth(p_);
        // A break that makes the line no wider than the last one weighed has nothing new to
        // compare; a forced break needs its spacing in any case.
        if (!unjustified && (natural > p_.widestNatural || forced)) {
            // The spacing is compared with the previous break's, unless a tab lies between
            // them (the spacing before a tab is not justified).
            const bool comparable = !queue_.empty() && queue_.back().kind != kCheckpointLineStart &&
                                    queue_.back().state.lastTabItem == p_.lastTabItem;
            SpacingPair before;
            if (comparable) before = SpacingPair{queue_.back().state.wordSpacing, queue_.back().state.charSpacing};
            bool better = true;
            // Worked out on a copy, so that p_ is untouched if the previous break proves better
            // and the line ends there.
            LineProgress candidate = p_;
            justifyAt(candidate, forced, soft, &better, before);
            if (!better && comparable) return endAtLastCheckpoint();
            p_.wordSpacing = candidate.wordSpacing;
            p_.charSpacing = candidate.charSpacing;
            p_.widestNatural = candidate.widestNatural;
        }
    }
    // Queued after the spacing is stored, so the copy carries it and endAt() need not work it out
    // again. The position is that of the first character after the break.
    queue_.push_back(LineCheckpoint{kind, positionAfterItem(), p_});
    // A new word starts: its hyphenation is its own.
    if (kind == kCheckpointWordSpace || kind == kCheckpointFixedSpace || kind == kCheckpointControl) {
        masks_ = HyphenationMasks{};
        pointPending_ = false;
    }
    if (!forced) return Step::Next;
    endAt(queue_.back(), item_);
    return Step::End;
}

bool LineWalk::tryHyphenation() {
    const LineHyphenation& h = s_.hyphenation;
    // An empty queue leaves no state to return to, so there can be no second walk.
    if (!h.automatic || !hyphenationAllowed() || masks_.noHyphenation || run_.noHyphenation || queue_.empty())
        return false;
    const LineCheckpoint word = queue_.back();
    if (!justifying_) {
        const int32_t characters = position_ + 1 - word.position;
        const LineProgress& w = word.state;
        // The room behind the last break, without its trailing space. With the end at 300, the pen
        // at 270 and 5 of that trailing, 35 is left; a zone of 36 then accepts the ragged edge and
        // the word is not hyphenated.
        const int64_t spaceLeft = int64_t{s_.lineEnd} - s_.lineStart - w.penX - w.extraWidth + w.trailingSpace +
                                  w.lastTracking + w.lastCharAmount;
        if (characters < h.minimumBefore || h.zone >= spaceLeft) return false;
    }
    // The points of the whole word, also when the line starts inside it, aligned so that
    // the checkpoint's character stands at the masks' top bit.
    const int32_t end = wordEnd(item_);
    int32_t from = word.position;
    while (from > 0 && CharIsClassP(text_.characterAt(from - 1))) --from;
    HyphenationMasks masks;
    masks.prepared = 1;
    uint32_t points = 0, special = 0;
    std::u16string text;
    for (int32_t p = from; p < end; ++p) text += char16_t(text_.characterAt(p));
    hyphenateText(text, &points, &special, h.language);
    const int32_t n = end - from;
    // Clears the points too near the word's start: for 10 letters and a minimum of 3, bits 9 and 8
    // go, and the first point left is bit 7, after the third letter. Shifts of 32 or more are
    // skipped, as they are undefined.
    for (int32_t i = 0; i < h.minimumBefore - 1 && i < n; ++i)
        if (n - 1 - i < 32) points &= ~(1u << (n - 1 - i)), special &= ~(1u << (n - 1 - i));
    // The H&J set's smallest word and the characters it keeps after a hyphen: the bit of
    // the point after character i is n - 1 - i, so the last minimumAfter bits go.
    if (n < h.smallestWord) points = special = 0;
    // A minimum of 3 gives the mask 0b111. From 32 on the full mask is written directly, since the
    // shift would be undefined, and a negative minimum counts as 0.
    const uint32_t after = h.minimumAfter >= 32 ? ~0u : (1u << std::max(h.minimumAfter, 0)) - 1;
    points &= ~after, special &= ~after;
    // With 10 characters left the shift is 22, which moves bit 9 to the top bit. More than 32
    // characters give a negative shift, and glyph() reads no points while it is negative.
    masks.shift = int16_t(32 - (end - word.position));
    if (masks.shift > 0) points <<= masks.shift, special <<= masks.shift;
    masks.points = points;
    masks.specialPoints = special;
    if (points == 0) {
        // The sums and position stay as they are, so the caller carries on from the current item;
        // the mark prevents a second lookup for the same word.
        masks_.prepared = 1;  // the word has no point: it is walked once
        return false;
    }
    masks_ = masks;
    // State, position and item must go back together. The word's checkpoint stays queued as the
    // fallback if no point fits.
    p_ = word.state;
    position_ = word.position;
    item_ = items_.glyphIndexAt(word.position, nullptr);
    // The run in hand may be one further on than the word's start, so it is looked up again.
    nextChange_ = -1;
    ++result_.attempts;
    return true;
}

int32_t LineWalk::wordEnd(int32_t fromItem) const {
    int32_t i = fromItem;
    while (i < items_.itemCount() && lineItemClass(items_.item(i).flags) == kItemGlyph &&
           CharIsClassP(text_.characterAt(items_.itemStart(i))))
        ++i;
    // When the word runs to the end of the list, its end is one past the last item's start, held
    // within the text.
    if (i >= items_.itemCount()) return std::min(text_.length(), items_.itemStart(items_.itemCount() - 1) + 1);
    return items_.itemStart(i);
}

LineWalk::Step LineWalk::full() { return endAtLastCheckpoint(); }

LineWalk::Step LineWalk::endAtLastCheckpoint() {
    LineCheckpoint last{};
    const bool found = findBreakCheckpoint(queue_, &last, true, position_);
    // Ending at the line-start entry would give an empty line, so it counts as no break at all.
    if (found && last.kind != kCheckpointLineStart) {
        endAt(last, itemBefore(last.position));
        return Step::End;
    }
    // No break opportunity: the line takes the clusters that fit, at least one.
    if (item_ > startItem_ && position_ > lineStartPosition_) {
        // Unset spacing tells endAt() to work it out for this break. The current item does not
        // fit, so the line ends just before it.
        p_.wordSpacing = p_.charSpacing = kSpacingUnset;
        endAt(LineCheckpoint{kCheckpointGlyph, position_, p_}, item_ - 1);
        return Step::End;
    }
    const GlyphItem item = items_.item(item_);
    // The line's first item is too wide by itself. Its whole cluster is taken all the same, so
    // that the line is not empty and the cluster is not split.
    const int32_t cluster = items_.clusterSize(item_);
    for (int32_t k = 0; k < cluster; ++k) {
        const Fixed w = const_cast<LineItemList&>(items_).metricAt(item_ + k)->advance;
        addTo(p_.penX, int64_t{w} + s_.amounts.characterMinimum);
        addTo(p_.penXOptimum, int64_t{w} + s_.amounts.characterOptimum);
    }
    (void)item;
    p_.lastCharAmount = s_.amounts.characterMinimum;
    p_.trailingSpace = 0;
    p_.wordSpacing = p_.charSpacing = kSpacingUnset;
    int32_t after = position_;
    for (int32_t k = 0; k < cluster; ++k) after += itemCharacterCount(items_, item_ + k);
    // A cluster that covers no characters would leave the next line starting at the same place;
    // one position is forced so that the text moves on.
    if (after == position_) after = position_ + 1;
    endAt(LineCheckpoint{kCheckpointGlyph, after, p_}, item_ + cluster - 1);
    return Step::End;
}

LineWalk::Step LineWalk::exhausted() {
    // Set before endAt(), which treats exhausted text as a last line when it decides on
    // justification.
    result_.outcome = LineBreakOutcome::TextExhausted;
    p_.wordSpacing = p_.charSpacing = kSpacingUnset;
    endAt(LineCheckpoint{kCheckpointControl, position_, p_}, itemBefore(position_));
    // Cleared after endAt(), which may have set them because the text's last character is a
    // paragraph end.
    result_.forcedBreak = result_.softBreak = result_.paragraphEnd = false;
    return Step::End;
}

}  // namespace

int32_t lineItemClass(uint16_t flags) {
    // The order of the tests decides when several flags are set: space comes before special, and
    // special before control.
    if (flags & kItemFlagSpace) return (flags & kItemFlagWordSpace) ? kItemWordSpace : kItemFixedSpace;
    if (flags & kItemFlagSpecial) return kItemSpecial;
    if (flags & kItemFlagControl) return kItemControl;
    return kItemGlyph;
}

int32_t lineItemClassAt(const LineItemList& items, int32_t index) {
    // An index outside the list answers as a control item, so callers may look one past either
    // end.
    if (index < 0 || index >= items.itemCount()) return kItemControl;
    return lineItemClass(items.item(index).flags);
}

SpecialAction specialAction(uint32_t c) {
    // Codes not listed here fall to Advance: they take their width and offer no break.
    switch (c) {
    case 7:
    case 11:
    case 12:
    case kLineSeparator: return SpecialAction::ForcedBreak;
    case 29: return SpecialAction::BoxBreak;
    case 30: return SpecialAction::IndentHere;
    case 31:
    case 0x00AD: return SpecialAction::Discretionary;
    case 0x200B: return SpecialAction::ZeroWidthBreak;
    case 0x2060:
    case 0xFEFF: return SpecialAction::Glue;
    default: return SpecialAction::Advance;
    }
}

bool isSoftBreak(uint32_t c) { return c == kLineSeparator; }

bool isNonBreakingSpace(uint32_t c) { return c == kNoBreakSpace || c == kNarrowNoBreakSpace || c == kFigureSpace; }

bool isParagraphEndCharacter(uint32_t c) { return c == 13 || c == kParagraphSeparator; }

bool endsWithHyphenCharacter(uint32_t c, bool emDashHyphenates, bool enDashHyphenates) {
    return c == '-' || (c == kEmDash && emDashHyphenates) || (c == kEnDash && enDashHyphenates);
}

ComposerRules composerRules(int16_t v) {
    // Each rule depends on the version alone. Version 12, for example, hyphenates justified lines
    // early but still adds the character amount to forced breaks. Changing a threshold moves line
    // ends in existing documents. Designated initializers must follow the order in which the
    // fields are declared.
    return ComposerRules{
        .forcedBreakAddsCharacterAmount = v < 13,
        .fixedSpaceAddsCharacterAmount = v < 13,
        .hyphenAddsTracking = v < 13,
        .pilcrowHalfAndSpace = v < 13,
        .enDashEndsWithHyphen = v >= 13,
        .hyphenFailTakesLastPoint = v >= 13,
        .indentHereBecomesTab = v < 10,
        .tabKeepsTrailingSpace = v >= 10,
        .justifiedLinesHyphenateEarly = v >= 11,
        .changedRunsFitWhole = v >= 10,
        .glyphAfterBreakKerns = v < 13,
        .hyphenFitCountsKerning = v >= 13,
    };
}

LineRunFacts PlainRunSource::runAt(int32_t, int32_t* nextChange) const {
    // The whole text is one run, so the walk asks again only after a rewind.
    if (nextChange) *nextChange = INT32_MAX;
    return facts_;
}

LineBreakResult breakLine(const LineBreakSettings& settings, const LineCharacterSource& text,
                          const LineItemList& items, int32_t startPosition, const LineRunSource& runs) {
    // A fresh walk for each line, since its state is not reset. Although items is const here, the
    // advances of tabs in it are updated.
    LineWalk walk(settings, text, items, runs);
    return walk.run(startPosition);
}
