// Reading the character and paragraph attributes in force over a range of a story, with
// mixed values marked, and the typing and paragraph blocks that follow the selection.
#include "text/stories/story_attributes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "modules/hook_bus.h"
#include "text/stories/module_data_lists.h"
#include "text/stories/story.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"

namespace {

// The field list is included twice, each time with the other table's macro empty, so both tables
// come from one source. Character rows get 0 as their mixed flag.
constexpr AttributeField kCharacterFields[] = {
#define CHARACTER_FIELD(kind, offset, width, mask, mixed) {kind, offset, width, mask, mixed, 0},
#define PARAGRAPH_FIELD(kind, offset, width, mask, mixed, flag)
#include "text/stories/story_attribute_fields.def"
#undef CHARACTER_FIELD
#undef PARAGRAPH_FIELD
};
constexpr AttributeField kParagraphFields[] = {
#define CHARACTER_FIELD(kind, offset, width, mask, mixed)
#define PARAGRAPH_FIELD(kind, offset, width, mask, mixed, flag) {kind, offset, width, mask, mixed, flag},
#include "text/stories/story_attribute_fields.def"
#undef CHARACTER_FIELD
#undef PARAGRAPH_FIELD
};
// Stands for an unknown kind: its width of 0 makes readField give 0 and writeField leave the block
// alone.
constexpr AttributeField kNoField{};

template <size_t N>
const AttributeField& findField(const AttributeField (&table)[N], int32_t kind) {
    for (const AttributeField& f : table)
        if (f.kind == kind) return f;
    return kNoField;
}

uint32_t loadRaw(const void* block, const AttributeField& f) {
    // Fields are copied bytewise because an offset need not be aligned for its width. Values come
    // back zero-extended, so a 16-bit -1 is 65535 here and readField restores the sign.
    const uint8_t* p = static_cast<const uint8_t*>(block) + f.offset;
    if (f.width == 1) return *p;
    if (f.width == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Bits beyond the field's width are cut off, and a width of 0 stores nothing.
void storeRaw(void* block, const AttributeField& f, uint32_t v) {
    uint8_t* p = static_cast<uint8_t*>(block) + f.offset;
    if (f.width == 1) {
        *p = uint8_t(v);
    } else if (f.width == 2) {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    } else if (f.width == 4) {
        std::memcpy(p, &v, 4);
    }
}

// The builtin is undefined for 0, hence the test. A mask of 0x60 gives 5.
int32_t lowestBit(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

}  // namespace

const AttributeField& characterField(int32_t kind) { return findField(kCharacterFields, kind); }
const AttributeField& paragraphField(int32_t kind) { return findField(kParagraphFields, kind); }

const AttributeField* characterFields(int32_t* count) {
    *count = int32_t(std::size(kCharacterFields));
    return kCharacterFields;
}
const AttributeField* paragraphFields(int32_t* count) {
    *count = int32_t(std::size(kParagraphFields));
    return kParagraphFields;
}

int32_t readField(const void* block, const AttributeField& f) {
    if (f.width == 0) return 0;
    const uint32_t raw = loadRaw(block, f);
    // A masked field reads as an unsigned number from its lowest bit: raw 0x40 under mask 0x60
    // gives 2.
    if (f.mask) return int32_t((raw & f.mask) >> lowestBit(f.mask));
    if (f.width == 2) return int16_t(raw);
    return int32_t(raw);
}

void writeField(void* block, const AttributeField& f, int32_t value) {
    if (f.width == 0) return;
    if (f.mask) {
        const uint32_t raw = loadRaw(block, f);
        // The neighbours sharing the word keep their bits, and a value too large is cut to the
        // mask: 5 under 0x60 becomes 0xA0, then 0x20, and reads back as 1. fieldHolds tells
        // beforehand whether a value fits.
        storeRaw(block, f, (raw & ~f.mask) | ((uint32_t(value) << lowestBit(f.mask)) & f.mask));
        return;
    }
    storeRaw(block, f, uint32_t(value));
}

bool fieldHolds(const AttributeField& f, int32_t value) {
    // The largest value is the mask shifted down, so 0x60 holds 0 to 3.
    if (f.mask) return value >= 0 && uint32_t(value) <= (f.mask >> lowestBit(f.mask));
    if (f.width == 1) return value >= 0 && value <= 0xFF;
    if (f.width == 2) return value >= INT16_MIN && value <= INT16_MAX;
    return true;
}

void markFieldMixed(void* block, const AttributeField& f) {
    if (f.mask) {
        // A masked field has no room for a separate marker, so mixed is all of its bits set: 0x60
        // then reads as 3.
        storeRaw(block, f, loadRaw(block, f) | f.mask);
        return;
    }
    storeRaw(block, f, uint32_t(f.mixed));
}

StoryReadingState& storyReadingState() {
    // One state is shared by all stories, so what a read leaves here lasts until the next read
    // that sets it.
    static StoryReadingState state;
    return state;
}

namespace {

// These kinds are not read from ranges; rangeAttributes answers 0 for them at once.
bool isUnreadCharacterKind(int32_t kind) { return (kind >= 14 && kind <= 18) || (kind >= 22 && kind <= 24); }
bool isUnreadParagraphKind(int32_t kind) {
    return (kind >= 12 && kind <= 17) || kind == 23 || (kind >= 46 && kind <= 53) || kind == 56 || kind == 57;
}

uint16_t plainFlags(uint16_t flags) { return uint16_t(flags & ~kStyleFlagKept); }

// Kinds 4 and 13 share the field at 8 and tell themselves apart by bit 0 at 14.
bool value8Differs(const CharacterAttributes& a, const CharacterAttributes& b) {
    // The same number counts as different when one run holds it as kind 4 and the other as kind
    // 13.
    return a.blockValue8 != b.blockValue8 || ((a.charFlags ^ b.charFlags) & kValue8FlaggedBit) != 0;
}

void raisePieceRead(const Story* story, int32_t start, int32_t end, CharacterAttributes* attributes) {
    PieceReadBlock block;
    block.story = story->ref().ref();
    block.start = start;
    block.end = end;
    // Handlers get a reference to the block itself, not to a copy, so what they change in it is
    // what the caller goes on to use.
    block.attributes = ObjectRefOf(attributes);
    callHookHandlers(kHookAllModules, kHookCharacterPieceRead, &block, 0, nullptr);
    // The callers pass blocks on their own stack, so the reference must end before they return.
    ObjectRefRelease(attributes);
}

}  // namespace

// ---- Character attributes ----

int32_t Story::rangeAttributes(int32_t from, int32_t to, int16_t kind, CharacterAttributes* out, int16_t unionMode) {
    // Starts from the first run's format, compares the later runs with it, and reports one value,
    // a mixed marker or the whole block. For a single kind other than style flags, the first
    // difference settles the answer.
    StoryReadingState& state = storyReadingState();
    if (isUnreadCharacterKind(kind)) return 0;
    const int32_t count = characterCount();
    from = std::clamp(from, 0, count);
    to = std::clamp(to, 0, count);
    // The characters read: first to last.
    int32_t first, last;
    if (from < to) {
        first = from;
        last = to - 1;
    } else if (from > 0) {
        // A caret takes the attributes of the character before it, unless that one ends a
        // paragraph: then the caret stands at a paragraph's start and the character after it
        // counts. In "ab", a paragraph end and "cd", a caret at 3 reads the "c". At the end of the
        // text there is no character after, so the one before is used.
        const int32_t q = skipSpecialRuns(previousCaretPosition(from), 1, kMaskStepOver);
        if (from != count && q != count && isParagraphEnd(characterAt(q)))
            first = from;
        else
            first = q;
        last = first;
    } else {
        const int32_t q = skipSpecialRuns(0, 1, kMaskStepOver);
        // At the start of the text the first character past the skipped runs is read, or position
        // 0 when there is none.
        first = last = (q >= 0 && q < count) ? q : 0;
    }

    int32_t runStart;
    int32_t i = runAtPosition(first, &runStart, true);
    int32_t lastRun = i;
    if (last >= runStart + characterRun(i).length) {
        int32_t s;
        lastRun = runAtPosition(last, &s, true);
        // Leading special runs are passed over so that they do not become the base of the
        // comparison. The last run is kept even when special, so there is a base in every case.
        // runStart moves along because the pieces below are placed by it.
        while (i < lastRun && (runClass(i) & kClassSpecialBits)) {
            runStart += characterRun(i).length;
            ++i;
        }
    }
    CharacterFormatRecord base;
    if (!characterFormatOfRun(i, &base)) base = typingCandidate();
    // A read into the story's own typing block raises no hook, so handlers do not alter what is
    // stored there. Counting first saves building blocks that nobody receives.
    const bool hook = out != &typingAttributes_ && countHookHandlers(kHookCharacterPieceRead) > 0;
    auto piece = [&](int32_t start, int32_t length, CharacterAttributes* a) {
        if (!hook) return;
        // The piece is cut to the characters read: reading 10 to 19, a run of 10 characters from 5
        // is reported as 10 to 15.
        const int32_t a0 = std::max(start, first), a1 = std::min(start + length, last + 1);
        raisePieceRead(this, a0, std::max(a0, a1), a);
    };
    piece(runStart, characterRun(i).length, &base.attributes);
    CharacterAttributes& b = base.attributes;
    if (kind == kAttributeWholeBlock || kind == kCharacterStyleFlags)
        state.rangeHasPlainStyle = plainFlags(b.typeStyle) == 0 ? 1 : 0;

    int32_t styleId = base.styleId;
    uint16_t flags = b.typeStyle;
    bool flagsMixed = false;
    bool value8Mixed = false;
    int32_t fieldCount;
    const AttributeField* fields = characterFields(&fieldCount);
    // A marked field in the base holds its marker and no longer a value, so it must not be
    // compared again.
    std::vector<bool> marked(size_t(fieldCount), false);
    const AttributeField& field = characterField(kind);

    int32_t start = runStart + characterRun(i).length;
    // The length is added before r moves on, so start stays right when a run is skipped with
    // continue.
    for (int32_t r = i + 1; r <= lastRun; start += characterRun(r).length, ++r) {
        CharacterFormatRecord rec;
        if (!characterFormatOfRun(r, &rec)) continue;
        if (runClassWord(rec) & kClassSpecialBits) continue;
        piece(start, characterRun(r).length, &rec.attributes);
        const CharacterAttributes& a = rec.attributes;
        // Style flags: union or common flags, bit 0x80 left out of the comparison.
        if (kind == kAttributeWholeBlock || kind == kCharacterStyleFlags) {
            if (plainFlags(a.typeStyle) != plainFlags(flags) || flagsMixed) {
                // The union applies to a request for the flags alone; the whole block takes the
                // common flags. Runs with 1 and 2 give 3 as a union.
                if (unionMode && kind == kCharacterStyleFlags) {
                    flags |= a.typeStyle;
                    if (plainFlags(a.typeStyle) == 0) state.rangeHasPlainStyle = 1;
                } else {
                    // Runs with 3 and 1 leave 1 in common; a further run with 2 leaves none, which
                    // is reported as mixed. The kept bit stays as the first run had it.
                    flags = uint16_t((flags & a.typeStyle) | (flags & kStyleFlagKept));
                    if (plainFlags(flags) == 0) flagsMixed = true;
                }
            }
        }
        // Once -1, the id stays -1, since a later id either differs again or is -1 itself.
        if (rec.styleId != styleId) styleId = -1;
        if (kind == kCharacterStyleFlags) continue;
        if (kind == kAttributeWholeBlock) {
            for (int32_t f = 0; f < fieldCount; ++f) {
                const AttributeField& x = fields[f];
                // Kind 13 is left out because the row of kind 4 compares both the shared field and
                // the bit that tells them apart.
                if (x.kind == kCharacterStyleFlags || x.kind == kCharacterValue8Flagged || marked[size_t(f)]) continue;
                const bool differs =
                    x.kind == kCharacterValue8 ? value8Differs(a, b) : !fieldsEqual(&a, &b, x);
                if (!differs) continue;
                markFieldMixed(&b, x);
                marked[size_t(f)] = true;
            }
            continue;
        }
        if (kind == kCharacterStyleId) {
            if (styleId == -1) return -1;
            continue;
        }
        const bool differs = (kind == kCharacterValue8 || kind == kCharacterValue8Flagged)
                                 ? value8Differs(a, b) || value8Mixed
                                 : !fieldsEqual(&a, &b, field);
        if (differs) {
            // These two kinds report a fixed number when mixed, not the one in the field table.
            if (kind == kCharacterCaseBits) return 255;
            if (kind == kCharacterByte38) return -1;
            return field.mixed;
        }
    }
    // The block shows mixed flags as all 16 bits set, while a request for the flags alone returns
    // -1.
    if (kind == kAttributeWholeBlock || kind == kCharacterStyleFlags)
        b.typeStyle = flagsMixed ? uint16_t(0xFFFF) : flags;
    if (kind == kCharacterStyleFlags) return flagsMixed ? -1 : int32_t(flags);
    if (kind == kCharacterStyleId) return styleId;
    if (kind == kAttributeWholeBlock) {
        // The caller's block is written for a whole-block read alone; for other kinds the answer
        // is the return value.
        if (out) *out = b;
        return styleId;
    }
    return readField(&b, field);
}

int32_t Story::selectionCharacterAttributes(int16_t kind, CharacterAttributes* out, int16_t force) {
    const int32_t s = selectionStart(), e = selectionEnd();
    // The typing attributes answer for an empty text, or for a caret when force is set. A caret in
    // other cases reads the text, and force passes on as the union mode.
    if (s != e || (characterCount() != 0 && !force)) return rangeAttributes(s, e, kind, out, force);
    // These kinds are read from the text even where the typing attributes would answer.
    const bool toRange = kind == kCharacterCaseBits || kind == 12 || (kind >= 14 && kind <= 18) ||
                         (kind >= kCharacterHandleList && kind <= 24);
    if (toRange) return rangeAttributes(s, e, kind, out, force);
    // A copy goes to the handlers, so their changes do not reach the typing block directly.
    CharacterAttributes copy = typingAttributes_;
    if (countHookHandlers(kHookCharacterPieceRead) > 0) raisePieceRead(this, s, e, &copy);
    if (kind == kAttributeWholeBlock) {
        if (out) *out = copy;
        return characterStyleId_;
    }
    if (kind == kCharacterStyleId) return characterStyleId_;
    if (kind == kCharacterStyleFlags) return copy.typeStyle;
    return readField(&copy, characterField(kind));
}

void Story::refreshTypingAttributes() {
    characterStyleId_ = selectionCharacterAttributes(kAttributeWholeBlock, &typingAttributes_, 0);
    // A list reference taken from the text stays only if text typed at the caret would continue
    // the list.
    if (typingAttributes_.words48[0] != 0 && !handleListContinuesAt(selectionStart()))
        typingAttributes_.words48[0] = 0;
}

bool Story::handleListContinuesAt(int32_t position) const {
    const int32_t count = characterCount();
    int32_t start = 0;
    // The run is that of the character before the position, or the first run at the start of the
    // text.
    const int32_t run = position <= 0 ? 0 : runAtPosition(position - 1, &start, true);
    if (position <= 0) start = 0;
    const ModuleDataList* list = moduleDataListOfRun(this, run);
    if (!list || list->count() == 0) return false;
    const ModuleDataList* other = nullptr;
    int32_t place;
    if (position <= 0) {
        place = kPlaceTextStart;
    } else if (position >= count) {
        place = kPlaceTextEnd;
    } else if (position == start + characterRun(run).length) {
        place = kPlaceRunEnd;
        other = moduleDataListOfRun(this, run + 1);
    } else {
        place = kPlaceInsideRun;
    }
    return moduleDataContinues(*list, other, place);
}

void Story::loadCharacterFormatOfRun(int32_t runIndex) const {
    CurrentCharacterFormat& current = storyReadingState().currentCharacterFormat;
    CharacterFormatRecord r;
    // A run without a format leaves the current format as it was.
    if (!characterFormatOfRun(runIndex, &r)) return;
    current.tables = tables_;
    current.attributes = r.attributes;
    current.styleId = r.styleId;
    int16_t& ref = current.attributes.words48[0];
    // A negative reference, or one whose list is gone, becomes 0 for none. References are
    // one-based here, hence the ref - 1.
    if (ref < 0 || (ref > 0 && !records().handleLists().list(uint32_t(ref - 1)))) ref = 0;
}

// ---- Paragraph attributes ----

int32_t Story::rangeParagraphAttributes(int32_t from, int32_t to, int16_t kind, ParagraphAttributes* out) {
    StoryReadingState& state = storyReadingState();
    if (isUnreadParagraphKind(kind)) return 0;
    int32_t firstRun, lastRun;
    readRunAt(from, &firstRun);
    lastRun = firstRun;
    // The character before the end decides, so a range ending at a paragraph's start leaves that
    // paragraph out. An empty range reads the one paragraph at from.
    if (to > from) readRunAt(to - 1, &lastRun);
    const int32_t firstIndex = paragraphRun(firstRun).record;
    ParagraphFormatRecord base = records().paragraphRecord(firstIndex);
    ParagraphAttributes& b = base.attributes;
    // The settings loaded are those of the first paragraph, even when others in the range differ.
    if (kind == kAttributeWholeBlock || kind == kParagraphHjSet) tables_->hjSettings(b.hjSetId, &state.currentParagraphSettings);
    auto ranged = [](int32_t k) { return k >= kParagraphFirstRangedKind && k < kParagraphFirstRangedKind + 3; };
    for (int32_t k = kParagraphFirstRangedKind; k < kParagraphFirstRangedKind + 3; ++k)
        if (kind == kAttributeWholeBlock || kind == k) {
            const int32_t v = readField(&b, paragraphField(k));
            // For the three ranged kinds the lowest and highest values are kept, both starting at
            // the first paragraph's value.
            state.paragraphValueRange[k - kParagraphFirstRangedKind][0] = v;
            state.paragraphValueRange[k - kParagraphFirstRangedKind][1] = v;
        }
    if (kind == kAttributeWholeBlock) state.paragraphMixedFlags = 0;

    // Comparisons use this untouched copy, because the working block receives markers as
    // differences are found.
    const ParagraphFormatRecord first = base;
    int32_t styleId = base.styleId;
    int32_t fieldCount;
    const AttributeField* fields = paragraphFields(&fieldCount);
    const AttributeField& field = paragraphField(kind);
    bool mixed = false;
    auto markTab = [&]() {
        // The marker still carries the first paragraph's list: reference 3 becomes -5, and -2 -
        // (-5) gives 3 again. A marked reference is left as it is.
        if (b.tabListRef > -2) b.tabListRef = int16_t(-2 - first.attributes.tabListRef);
    };
    for (int32_t r = firstRun + 1; r <= lastRun; ++r) {
        const int32_t index = paragraphRun(r).record;
        // Paragraphs that share the first one's record cannot differ from it.
        if (index == firstIndex) continue;
        const ParagraphFormatRecord rec = records().paragraphRecord(index);
        const ParagraphAttributes& a = rec.attributes;
        if (rec.styleId != styleId) styleId = -1;
        if (kind == kParagraphStyleId) {
            if (styleId == -1) return -1;
            continue;
        }
        auto widenRange = [&](int32_t k) {
            const int32_t v = readField(&a, paragraphField(k));
            int32_t* range = state.paragraphValueRange[k - kParagraphFirstRangedKind];
            range[0] = std::min(range[0], v);
            range[1] = std::max(range[1], v);
        };
        if (kind == kAttributeWholeBlock) {
            for (int32_t f = 0; f < fieldCount; ++f) {
                const AttributeField& x = fields[f];
                if (ranged(x.kind)) widenRange(x.kind);
                if (readField(&a, x) == readField(&first.attributes, x)) continue;
                // A field with a flag of its own keeps the first paragraph's value in the block,
                // and the difference is noted in the shared flags.
                if (x.mixedFlag) {
                    state.paragraphMixedFlags |= x.mixedFlag;
                } else if (x.kind == kParagraphTabList) {
                    markTab();
                } else {
                    markFieldMixed(&b, x);
                }
            }
            continue;
        }
        if (ranged(kind)) {
            // No early return here: the remaining paragraphs may still widen the range, so mixed
            // is only remembered until the end.
            widenRange(kind);
            if (!fieldsEqual(&a, &first.attributes, field)) mixed = true;
            continue;
        }
        // The width test lets an unknown kind fall through to readField, which gives 0.
        if (field.width && !fieldsEqual(&a, &first.attributes, field)) {
            if (kind == kParagraphTabList) return -2 - first.attributes.tabListRef;
            return field.mixed;
        }
    }
    if (kind == kAttributeWholeBlock) {
        if (out) *out = b;
        return int16_t(styleId);
    }
    if (kind == kParagraphStyleId) return styleId;
    if (mixed) return field.mixed;
    return readField(&b, field);
}

void Story::refreshParagraphAttributes() {
    paragraphStyleId_ = rangeParagraphAttributes(selectionStart(), selectionEnd(), kAttributeWholeBlock,
                                                 &paragraphAttributes_);
    // The flags must be fetched right after the read above, since the next whole-block read of any
    // story resets them.
    paragraphMixed = storyReadingState().paragraphMixedFlags;
}
