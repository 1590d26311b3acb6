// Changing the character and paragraph attributes of a story: runs split and re-pointed
// at found-or-added records, equal neighbours merged, modules asked before and told
// after, observers told, and one undo record for the change.
#include "text/stories/story_attribute_changes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "modules/hook_bus.h"
#include "resources/resource_list.h"
#include "text/stories/story.h"
#include "text/stories/story_attribute_undo.h"
#include "text/stories/story_attributes.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/style_list_listeners.h"
#include "text/text_attribute_tables.h"
#include "text/text_composition.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

// When true, payload-class runs whose font number is not -1 take character changes even without
// force. When false, only a non-zero force reaches such runs.
bool payloadRunsTakeChanges = false;

namespace {

// Hands out a reference to one function-local static, so the reader and the setter share the same
// slot. It stays null until setStyleApplyMode fills it, and setting null again brings back the
// default mode 0.
StyleApplyModeFunction& applyModeFunction() {
    static StyleApplyModeFunction function = nullptr;
    return function;
}

// Doubles as a mask covering the whole style word and as the typing word that makes
// toggleStyleFlags set flags instead of flipping them.
constexpr uint16_t kAllStyleFlags = 0xFFFF;
constexpr uint8_t kSelectionRecomposeForm = 3;

// How a character change is queued for composition: the colour, the shade and the
// character style leave the lines of later boxes alone.
int16_t recomposeFormOfKind(int16_t kind) {
    return kind == kCharacterColour || kind == 7 || kind == kCharacterStyleId ? kSelectionRecomposeForm
                                                                               : kRangeRecomposeForm;
}

}  // namespace

int16_t styleApplyMode(const Story& story, uint16_t typingFlags) {
    if (StyleApplyModeFunction f = applyModeFunction()) return f(story, typingFlags);
    return 0;
}
void setStyleApplyMode(StyleApplyModeFunction function) { applyModeFunction() = function; }

// A code stands for a coded form when any of its 25 bits is set; the adjustment keeps
// only those bits.
bool CodeWordTest(uint32_t code) { return (code & kCodeWordBits) != 0; }
uint32_t CodeWordAdjust(uint32_t code) { return code & kCodeWordBits; }

// Works out one new style word and the mask of bits the runs take from it. Bits outside the mask
// stay as each run had them, so runs with different styles keep their other differences.
StyleFlagChange toggleStyleFlags(const Story& story, uint16_t typing, uint16_t f, bool selectionEmpty) {
    // When a request names both flags of an exclusive pair, the loser is dropped here, before the
    // masks are built.
    for (const StyleFlagPair& pair : kExclusiveStyleFlags)
        if ((f & pair.winner) && (f & pair.loser)) f = uint16_t(f & ~pair.loser);
    // A request for no flags means plain text: all bits are taken from a zero word. The kept bits
    // of a run still survive, because applyToRecord puts them back.
    if (f == 0) return {0, kAllStyleFlags};
    // Any bit of a group pulls in the whole group, so setting one member also clears its siblings
    // in the runs.
    auto widened = [](uint16_t bits) {
        for (uint16_t group : kStyleFlagGroups)
            if (bits & group) bits |= group;
        return bits;
    };
    // Here the flags are set rather than flipped. That happens when the typing word is 0xFFFF, or
    // when the mode is 1 and none of the wanted flags is on yet. In mode 1 with one of them
    // already on, the code falls through to the toggle below.
    if (typing == kAllStyleFlags || (styleApplyMode(story, typing) == 1 && (typing & f) == 0))
        return {f, widened(f)};
    // With characters selected, the kept bits of the typing word must not steer the toggle; only
    // an empty selection lets them count.
    if (!selectionEmpty) typing = uint16_t(typing & ~kStyleFlagKept);
    const uint16_t mask = styleToggleMask(typing, f);
    // The xor turns the wanted flag over and switches off any sibling that the mask picked up.
    // With typing 0x05, flag 0x01 and no group involved, the mask is 0x01 and the new word 0x04:
    // runs lose bit 0 and keep the rest.
    return {uint16_t(typing ^ mask), mask};
}

// Adds to the flags those bits of their groups that are on in the word, so an xor with the result
// replaces a sibling. For a group 0x06, word 0x02 and flag 0x04 the mask is 0x06, and the xor
// gives 0x04. With word 0x04 the mask is 0x04, and the xor gives 0.
uint16_t styleToggleMask(uint16_t word, uint16_t flags) {
    uint16_t mask = flags;
    for (uint16_t group : kStyleFlagGroups)
        if (flags & group) mask |= uint16_t(word & group);
    return mask;
}

namespace {

// The new record of a run under a character change; false when the run keeps its own.
struct CharacterChange {
    int16_t kind;
    int32_t value;
    // May be null. The whole-block and handle-list kinds then leave the attributes and the style
    // id of the run alone.
    const CharacterAttributeBlock* block;
    const FormatList* list;  // kind 21 and kind 0 with a list
    // Worked out once before the runs are walked, so all runs go to the same state instead of each
    // toggling from its own.
    StyleFlagChange flags;
    // Set when the kind arrived with 300 added: the code word then comes from value instead of
    // from the typing attributes.
    bool raw;
};

// A field set as a change of the kind sets it: kinds 4 and 13 with bit 0 of the flag word,
// kind 28 with the adjustment of the kind 27 code.
void setCharacterKind(CharacterAttributes& a, int16_t kind, int32_t value) {
    switch (kind) {
    case kCharacterValue8:
    case kCharacterValue8Flagged:
        // Both kinds share one value field, and the flag bit alone records which of them set it
        // last. Setting one kind therefore undoes the other.
        a.blockValue8 = value;
        a.charFlags = uint16_t(kind == kCharacterValue8Flagged ? a.charFlags | kValue8FlaggedBit
                                                               : a.charFlags & ~kValue8FlaggedBit);
        break;
    case kCharacterCodeBits: {
        // Any non-zero value is stored as 3, so the field holds either 0 or 3 after this kind.
        writeField(&a, characterField(kCharacterCodeBits), value != 0 ? 3 : 0);
        const AttributeField& code = characterField(kCharacterCodeWord);
        // Switching the bits on reduces a coded form to its code bits. A code with none of those
        // bits set is left untouched, and so is any code when the value is zero.
        if (value != 0 && CodeWordTest(uint32_t(readField(&a, code))))
            writeField(&a, code, int32_t(CodeWordAdjust(uint32_t(readField(&a, code)))));
        break;
    }
    default:
        writeField(&a, characterField(kind), value);
        break;
    }
}

// Kind 27 sets the code and, for a coded form, clears the bits of kind 28.
void setCodeWord(CharacterAttributes& a, int32_t code) {
    writeField(&a, characterField(kCharacterCodeWord), code);
    if (CodeWordTest(uint32_t(code))) writeField(&a, characterField(kCharacterCodeBits), 0);
}

// Expects r to start as a copy of the run's current record and changes only what the kind covers.
// The caller compares the result with the original to see whether the run needs a new record.
void applyToRecord(CharacterFormatRecord& r, const CharacterChange& c, const CharacterAttributes& typing) {
    CharacterAttributes& a = r.attributes;
    switch (c.kind) {
    case kAttributeWholeBlock:
    case kCharacterHandleList:
        if (c.block) {
            a = c.block->attributes;
            r.styleId = c.block->styleId;
        }
        break;
    case kCharacterStyleFlags: {
        // The kept bits are saved first and put back last, so neither a toggle nor a full
        // replacement can change them. Leaving those aside, a run word 0x05 with mask 0x06 and
        // flags 0x02 becomes 0x01 | 0x02 = 0x03.
        const uint16_t kept = uint16_t(a.typeStyle & kStyleFlagKept);
        a.typeStyle = uint16_t((a.typeStyle & ~c.flags.mask) | (c.flags.typingFlags & c.flags.mask));
        a.typeStyle = uint16_t((a.typeStyle & ~kStyleFlagKept) | kept);
        break;
    }
    case kCharacterStyleId:
        r.styleId = c.value;
        break;
    case kCharacterCodeWord:
        // Without raw the code is read back from the typing attributes, so applyCharacterAttribute
        // has to store it there before it walks the runs.
        setCodeWord(a, c.raw ? c.value : readField(&typing, characterField(kCharacterCodeWord)));
        break;
    default:
        setCharacterKind(a, c.kind, c.value);
        break;
    }
}

void raiseCharacterHook(int16_t hook, CharacterChangeBlock& block) {
    // The same block serves the before and the after hook, so the hook number is written on each
    // call. Callers read value and cancel back from the block after the before hook.
    block.hook = hook;
    // Modules' own changes during the hook record undo of their own.
    const bool lowered = undoNesting > 0;
    if (lowered) --undoNesting;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    if (lowered) ++undoNesting;
}

}  // namespace

// ---- Character attributes over a range ----

int32_t Story::applyCharacterAttribute(int32_t from, int32_t to, int16_t kind, int32_t value,
                                       const CharacterAttributeBlock* block, int16_t force) {
    if (listeners_.isBusy()) return kApiLocked;
    const bool raw = kind >= 300;
    // A kind of 300 or more asks for the raw form: 301 becomes kind 1 with raw set.
    if (raw) kind = int16_t(kind - 300);
    const int32_t count = characterCount();
    // The end is clamped against the already clamped start, so a reversed range becomes empty.
    // With 10 characters, 8 to 3 turns into 8 to 8. An empty range still goes through undo, hooks
    // and the typing attributes.
    from = std::clamp(from, 0, count);
    to = std::clamp(to, from, count);

    // Read once, so that the begin here and the end in finishUndo stay paired. The record is
    // filled before hooks or changes run, while the story still has its old attributes. From here
    // on, each return must go through after().
    const bool recording = textStore()->recordsUndo();
    if (recording) {
        beginUndoAction(kStoryAttributeUndoKind, kCharacterAttributesDetail);
        auto* record = new StoryAttributeUndoRecord(kStoryAttributeUndoKind, kCharacterAttributesDetail);
        record->addChange(*this, from, to - from);
        UndoRecord* pushed = record;
        pushUndoRecord(pushed);
    }
    auto finishUndo = [&]() {
        if (!recording) return;
        endUndoGroup();
        endUndoAction();
    };

    CharacterChangeBlock hookBlock;
    hookBlock.story = ref_.ref();
    hookBlock.kind = kind;
    hookBlock.value = value;
    hookBlock.form = kChangeFormRange;
    hookBlock.start = from;
    hookBlock.end = to;
    // A handle-list change without a block is made without telling the modules.
    const bool hooks = !(kind == kCharacterHandleList && !block) &&
                       countHookHandlers(kHookCharacterChangeBefore) + countHookHandlers(kHookCharacterChangeAfter) > 0;
    auto after = [&](int32_t result) {
        if (hooks && countHookHandlers(kHookCharacterChangeAfter) > 0) {
            // The after hook sees cancel as 1 whether or not the change was cancelled, so a
            // handler cannot use it to tell the two apart.
            hookBlock.cancel = 1;
            raiseCharacterHook(kHookCharacterChangeAfter, hookBlock);
        }
        finishUndo();
        return result;
    };
    if (hooks && countHookHandlers(kHookCharacterChangeBefore) > 0) {
        raiseCharacterHook(kHookCharacterChangeBefore, hookBlock);
        // A cancelled change still raises the after hook and closes the undo action.
        if (hookBlock.cancel) return after(kApiStorageFailure);
        // Only the value is taken back from the modules. Changes they make to the kind or the
        // range in the block have no effect on this call.
        value = hookBlock.value;
    }

    CharacterAttributes before;
    if (!observers_.empty()) rangeAttributes(from, to, kAttributeWholeBlock, &before, 0);
    // The block becomes the typing attributes whatever the kind and even when the range is empty,
    // so text typed next takes it.
    if (block) {
        typingAttributes_ = block->attributes;
        characterStyleId_ = block->styleId;
    }

    CharacterChange change{kind, value, block, nullptr, {}, raw};
    // Kind 21 attaches the module data list that value names (none: an empty one).
    FormatList emptyList;
    if (kind == kCharacterHandleList) {
        change.list = ObjectFromRefAs<FormatList>(uint32_t(value));
        if (!change.list) change.list = &emptyList;
    }
    if (kind == kCharacterStyleFlags) {
        if (raw) {
            // The raw form replaces the whole style word and leaves the typing attributes as they
            // are.
            change.flags = {uint16_t(value), kAllStyleFlags};
        } else {
            // The toggle starts from the typing word, not from the runs, and the result is stored
            // back so that the next toggle goes the other way.
            change.flags = toggleStyleFlags(*this, typingAttributes_.typeStyle, uint16_t(value),
                                            selectionStart() == selectionEnd());
            typingAttributes_.typeStyle = change.flags.typingFlags;
        }
    }
    // Must come before the loop, since applyToRecord reads the code from the typing attributes.
    if (kind == kCharacterCodeWord && !raw) setCodeWord(typingAttributes_, value);

    FormatRecords& recs = records();
    int32_t result = 0;
    bool changed = false;
    int32_t p = from;
    // The walk goes by character position rather than run index, because splitting and merging
    // renumber the runs.
    while (p < to) {
        int32_t start;
        int32_t i = runAtPosition(p, &start, true);
        const int32_t end = start + characterRun(i).length;
        const int32_t pieceEnd = std::min(end, to);
        CharacterFormatRecord current;
        // A run that does not reach past p would stall the walk, so it ends the loop, as does a
        // run whose format cannot be read.
        if (end <= p || !characterFormatOfRun(i, &current)) break;
        const uint32_t runClassValue = runClassWord(current);
        const bool payload = runClassValue == kClassPayload &&
                             !(force || (payloadRunsTakeChanges && current.attributes.fontNumber != -1));
        CharacterFormatRecord wanted = current;
        applyToRecord(wanted, change, typingAttributes_);
        bool same = sameCharacterFormat(wanted, current);
        // Equal formats are not enough when a list is being attached; the lists are compared too.
        // References count from 1, so 1 names list 0, and a value of 0 or less means no list,
        // which matches an empty one.
        if (same && change.list) {
            const FormatList* held = handleListRef(current) > 0
                                         ? recs.handleLists().list(uint32_t(handleListRef(current) - 1))
                                         : nullptr;
            same = held ? *held == *change.list : change.list->count() == 0;
        }
        // Skipped runs are passed over before any split, so an unchanged piece does not break up
        // its run.
        if (payload || same) {
            p = pieceEnd;
            continue;
        }
        int32_t found = 0;
        // The record is obtained before the run is split, so a failure here leaves the run layout
        // as it was. The returned index carries a use that must end up in a run or be released.
        const int32_t index = recs.findOrAddCharacterFormat(wanted, change.list, &found);
        if (index < 0) {
            // The run keeps its record rather than naming none; the caller learns that
            // the change did not take.
            result = kApiStorageFailure;
            p = pieceEnd;
            continue;
        }
        // Cuts the run so that i covers just the piece. For a run 0 to 10 and a change from 3 to
        // 7, the first split makes i the run 3 to 10, and the second trims it to 3 to 7.
        if (p > start) i = splitCharacterRunAt(p);
        if (i >= 0 && pieceEnd < end && splitCharacterRunAt(pieceEnd) < 0) i = -1;
        if (i < 0) {
            // No run took the new record, so its use is given back. Unlike a failed record, a
            // failed split ends the walk; runs changed earlier keep their new records.
            recs.releaseCharacterUses(&index, 1);
            result = kApiStorageFailure;
            break;
        }
        // The old index is saved before it is overwritten, and its use is released only once the
        // run no longer names it.
        int32_t old = characterRunRecord(i);
        characterRunRecord(i) = index;
        invalidateRunCache();
        recs.releaseCharacterUses(&old, 1);
        // May join the piece with either neighbour, so i must not be used after this call.
        mergeCharacterRuns(i - 1, i + 1);
        changed = true;
        p = pieceEnd;
    }
    // Whoever changed the runs, the boxes showing them are composed again at the next flush.
    if (changed) tables_->queueStoryRecomposition(this, from, to, recomposeFormOfKind(kind));

    // The flag, the table state and the observers are served even when no run changed.
    flags |= kStoryFlagAttributesChanged;
    tables_->setState(kTablesAttributesChanged);
    if (!observers_.empty()) notifyAttributeObservers(1, kind, before, ParagraphAttributes{}, 0);
    return after(result);
}

// ---- Paragraph attributes ----

int32_t Story::applyParagraphAttribute(int32_t from, int32_t to, int16_t kind, int32_t value,
                                       const ParagraphFormatRecord* record) {
    if (listeners_.isBusy()) {
        setLastError(kApiLocked, 0);
        reportApiError();
        return kApiLocked;
    }
    const int32_t count = characterCount();
    from = std::clamp(from, 0, count);
    to = std::clamp(to, from, count);
    // The changed range stands in as the stored selection during the call, and the saved one is
    // put back before returning, also after a cancel.
    const int32_t savedStart = selectionStart(), savedEnd = selectionEnd();
    if (buffer_) buffer_->storeSelection(from, to);

    const bool recording = textStore()->recordsUndo();
    if (recording) {
        beginUndoAction(kStoryAttributeUndoKind, kParagraphAttributesDetail);
        auto* undo = new StoryAttributeUndoRecord(kStoryAttributeUndoKind, kParagraphAttributesDetail);
        undo->addChange(*this, from, to - from);
        UndoRecord* pushed = undo;
        pushUndoRecord(pushed);
        // The undo group closes right after the push, while the action stays open until the end of
        // the method.
        endUndoGroup();
    }

    // Modules get the record by reference. The reference is released only after the after hook,
    // because the block still names it there.
    ObjectRef recordRef = record ? ObjectRefOf(record) : 0;
    ParagraphChangeBlock hookBlock;
    hookBlock.story = ref_.ref();
    hookBlock.kind = kind;
    hookBlock.value = value;
    hookBlock.record = recordRef;
    const bool raised = countHookHandlers(kHookParagraphChangeBefore) > 0;
    int32_t result = 0;
    if (raised) {
        hookBlock.hook = kHookParagraphChangeBefore;
        callHookHandlers(kHookAllModules, kHookParagraphChangeBefore, &hookBlock, 0, nullptr);
        value = hookBlock.value;
        // A cancel skips the change itself but not the after hook, the end of the undo action or
        // the restored selection.
        if (hookBlock.cancel) result = kApiStorageFailure;
    }

    if (result == 0) {
        // The record pushed above already covers the whole change, so nothing inside adds its own.
        // Each path through this block must reach the matching call with 0.
        suspendUndo(1);
        ParagraphAttributes before;
        if (!observers_.empty()) rangeParagraphAttributes(from, to, kAttributeWholeBlock, &before);
        // A full record takes precedence over the kind. The story's own paragraph attributes are
        // updated here first, the runs below.
        if (record) {
            paragraphAttributes_ = record->attributes;
            paragraphStyleId_ = record->styleId;
        } else if (kind == kParagraphStyleId) {
            paragraphStyleId_ = value;
        } else if (kind != kAttributeWholeBlock) {
            writeField(&paragraphAttributes_, paragraphField(kind), value);
        }
        int32_t firstRun, lastRun;
        const int32_t firstStart = readRunAt(from, &firstRun);
        // The end is exclusive, so the last paragraph is looked up one character earlier. With
        // paragraphs 0 to 10 and 10 to 20, a range 2 to 10 touches only the first. The max covers
        // an empty range, and a range reaching the end of the story is looked up at the end
        // itself.
        readRunAt(to == count ? to : std::max(from, to - 1), &lastRun);
        int32_t lastEnd = firstStart;
        for (int32_t r = firstRun; r <= lastRun; ++r) lastEnd += paragraphRun(r).length;
        // Whole paragraphs are queued, not just the range: 12 to 14 inside a paragraph 10 to 20
        // queues 10 to 20.
        tables_->queueStoryRecomposition(this, firstStart, lastEnd, kRangeRecomposeForm);

        FormatRecords& recs = records();
        const bool tabListKind = kind == kAttributeWholeBlock || kind == kParagraphTabList;
        // For these two kinds the value is a reference to the tab data, not a number to store in a
        // field.
        const Handle tabs = tabListKind ? Handle::fromRef(uint32_t(value)) : Handle();
        int16_t lastTabList = paragraphAttributes_.tabListRef;
        for (int32_t r = firstRun; r <= lastRun; ++r) {
            // Without a given record, each paragraph starts from its own and has just the one
            // field replaced, so other differences between paragraphs survive.
            ParagraphFormatRecord rec = record ? *record : recs.paragraphRecord(paragraphRun(r).record);
            if (!record) {
                if (kind == kParagraphStyleId)
                    rec.styleId = value;
                else if (kind == kParagraphTabList)
                    rec.attributes.tabListRef = -1;
                else if (kind != kAttributeWholeBlock)
                    writeField(&rec.attributes, paragraphField(kind), value);
            }
            // The old tab reference is dropped so that the record is matched by the tab data
            // passed along with it.
            if (tabListKind) rec.attributes.tabListRef = -1;
            const int32_t index = recs.findOrAddParagraphFormat(rec, tabs ? tabs : Handle());
            // This paragraph keeps its old record and the loop goes on, so a failure result can
            // come with other paragraphs changed.
            if (index < 0) {
                result = kApiStorageFailure;
                continue;
            }
            int32_t old = paragraphRunRecord(r);
            paragraphRunRecord(r) = index;
            recs.releaseParagraphUses(&old, 1);
            lastTabList = recs.paragraphRecord(index).attributes.tabListRef;
        }
        // Clearing the owner drops the cached paragraph run, whose record may just have been
        // replaced.
        paragraphRunCache().owner = nullptr;
        // The story's own attributes take the tab reference of the last paragraph that was
        // changed, or keep their earlier one if none was.
        if (tabListKind) paragraphAttributes_.tabListRef = lastTabList;
        flags |= kStoryFlagAttributesChanged;
        tables_->setState(kTablesAttributesChanged);
        suspendUndo(0);
        if (!observers_.empty()) notifyAttributeObservers(0, kind, CharacterAttributes{}, before, 0);
    }

    if (raised && countHookHandlers(kHookParagraphChangeAfter) > 0) {
        hookBlock.hook = kHookParagraphChangeAfter;
        hookBlock.cancel = 1;
        callHookHandlers(kHookAllModules, kHookParagraphChangeAfter, &hookBlock, 0, nullptr);
    }
    if (recordRef) ObjectRefRelease(record);
    if (recording) endUndoAction();
    if (buffer_) buffer_->storeSelection(savedStart, savedEnd);
    return result;
}

int32_t Story::applyParagraphAttributeChecked(int32_t from, int32_t to, int16_t kind, int32_t value,
                                              const ParagraphFormatRecord* record) {
    // This kind is refused here only; applyParagraphAttribute itself accepts it.
    if (kind == kParagraphSavedCharacterByte) return kApiStorageFailure;
    return applyParagraphAttribute(from, to, kind, value, record);
}

// ---- The selection ----

int32_t Story::applyCharacterBlockToSelection(int16_t kind, int32_t value, const CharacterAttributeBlock* block) {
    const int32_t s = selectionStart(), e = selectionEnd();
    CharacterChangeBlock hookBlock;
    hookBlock.story = ref_.ref();
    hookBlock.kind = kind;
    hookBlock.value = value;
    hookBlock.form = kChangeFormBlockPerRun;
    hookBlock.start = s;
    hookBlock.end = e;
    const bool raised = countHookHandlers(kHookCharacterChangeBefore) > 0;
    if (raised) {
        raiseCharacterHook(kHookCharacterChangeBefore, hookBlock);
        value = hookBlock.value;
    }
    CharacterAttributes before;
    if (!observers_.empty()) rangeAttributes(s, e, kAttributeWholeBlock, &before, 0);
    if (!hookBlock.cancel && block) {
        // A copy is needed because the run class is rewritten for each piece.
        CharacterAttributeBlock piece = *block;
        int32_t p = s;
        while (p < e) {
            int32_t start;
            const int32_t i = runAtPosition(p, &start, true);
            const int32_t pieceEnd = std::min(start + characterRun(i).length, e);
            if (pieceEnd <= p) break;
            // The block replaces all attributes of a run, so the run's own class is put into it
            // first; otherwise each run would take the class of the block.
            writeField(&piece.attributes, characterField(kCharacterRunClass), int32_t(runClass(i)));
            // applyCharacterAttribute looks at the stored selection when it toggles style flags,
            // so the selection follows the piece.
            if (buffer_) buffer_->storeSelection(p, pieceEnd);
            // Each piece goes through its own hooks and undo record, in addition to the hooks
            // raised around the whole walk.
            applyCharacterAttribute(p, pieceEnd, kind, value, &piece, 0);
            p = pieceEnd;
        }
    }
    if (!observers_.empty()) notifyAttributeObservers(1, kind, before, ParagraphAttributes{}, 0);
    if (raised && countHookHandlers(kHookCharacterChangeAfter) > 0) {
        hookBlock.cancel = 1;
        raiseCharacterHook(kHookCharacterChangeAfter, hookBlock);
    }
    return 0;
}

int32_t Story::applyTextAttribute(int16_t kindCode, int32_t value) {
    if (listeners_.isBusy()) return kApiLocked;
    const bool redraw = kindCode > 0;
    // The kind code carries options in its sign and hundreds. A negative code clears redraw, 500
    // makes the before hook see a style word of 0xFFFF, and 100 holds back the flush. So -601 is
    // kind 1 with all three, while 401 gives 301: kind 1, raw and without a flush.
    int32_t k = std::abs(int32_t(kindCode));
    bool stylesReadMixed = false;
    if (k >= 500) {
        k -= 500;
        stylesReadMixed = true;
    }
    const bool raw = k >= 300;
    const bool noFlush = k >= 100;
    if (noFlush) k -= 100;
    const int32_t s = selectionStart(), e = selectionEnd();
    const bool empty = s == e;

    CharacterChangeBlock hookBlock;
    hookBlock.story = ref_.ref();
    hookBlock.kind = int16_t(k);
    hookBlock.value = value;
    hookBlock.form = kChangeFormSelection;
    hookBlock.raw = raw;
    hookBlock.redraw = redraw;
    hookBlock.noFlush = noFlush;
    hookBlock.start = s;
    hookBlock.end = e;
    const bool raised = countHookHandlers(kHookCharacterChangeBefore) > 0;
    auto after = [&]() {
        if (raised && countHookHandlers(kHookCharacterChangeAfter) > 0) {
            hookBlock.cancel = 1;
            raiseCharacterHook(kHookCharacterChangeAfter, hookBlock);
        }
        return 0;
    };
    if (raised) {
        const uint16_t saved = typingAttributes_.typeStyle;
        // The substitute style word lasts only for the hook; the real one is restored before the
        // value is read back.
        if (stylesReadMixed) typingAttributes_.typeStyle = 0xFFFF;
        raiseCharacterHook(kHookCharacterChangeBefore, hookBlock);
        typingAttributes_.typeStyle = saved;
        value = hookBlock.value;
        if (hookBlock.cancel) return after();
    }
    // With a selection the 300 stays on, so that applyCharacterAttribute sees the raw form. An
    // empty selection has only typing attributes to change, which need the plain kind.
    if (empty && raw) k -= 300;
    const int16_t kind = int16_t(k);

    CharacterAttributes before;
    if (!observers_.empty()) rangeAttributes(s, e, kAttributeWholeBlock, &before, 0);
    const bool baseKind = kind == kCharacterStyleFlags || kind == kCharacterCodeWord;
    if (!empty && (kind == kCharacterFont || kind == kCharacterSize || kind == kCharacterValue8 || kind == 10 ||
                   kind == kCharacterValue8Flagged || kind == kCharacterStyleId))
        tables_->invalidateStoryBoxes(this);
    // With a selection, style flags and the code word are left to applyCharacterAttribute, which
    // updates the typing attributes itself. Toggling here as well would flip the flags twice and
    // cancel the change.
    if (!(baseKind && !empty)) {
        CharacterAttributes& t = typingAttributes_;
        if (kind == kCharacterStyleFlags) {
            // Passing true for the empty selection keeps the kept bits in play, since only typing
            // attributes change here.
            t.typeStyle = raw ? uint16_t(value) : toggleStyleFlags(*this, t.typeStyle, uint16_t(value), true).typingFlags;
        } else if (kind == kCharacterCodeWord) {
            if (raw)
                writeField(&t, characterField(kCharacterCodeWord), value);
            else
                setCodeWord(t, value);
        } else if (kind == kCharacterStyleId) {
            characterStyleId_ = value;
        } else if (kind > 0 && kind < 300) {
            // Raw kinds over a selection are still 300 or more at this point and leave the typing
            // attributes alone.
            setCharacterKind(t, kind, value);
        }
    }
    if (!empty) {
        applyCharacterAttribute(s, e, kind, value, nullptr, 0);
        if (kind == kCharacterStyleFlags || kind == kCharacterStyleFlags + 300) {
            // The typing word is taken from the selection again, so the next toggle starts from
            // what the changed runs have in common.
            const int32_t common = selectionCharacterAttributes(kCharacterStyleFlags, nullptr, 0);
            typingAttributes_.typeStyle = uint16_t(common);
        }
        tables_->queueStoryRecomposition(this, s, e, recomposeFormOfKind(kind));
        // Without the flush the request stays queued for a later one, which lets a caller make
        // several changes before composing.
        if (!noFlush) flushPendingRecomposition(1);
    }
    if (!observers_.empty()) notifyAttributeObservers(1, kind, before, ParagraphAttributes{}, 0);
    return after();
}

// ---- Paragraph styles and the saved character byte ----

void Story::applyNextParagraphStyle(int32_t position) {
    if (position < 0 || position >= characterCount()) return;
    int32_t run;
    readRunAt(position, &run);
    const int32_t style = records().paragraphRecord(paragraphRun(run).record).styleId;
    // 0 and -1 to -3 stand for no real style.
    if (style <= 0) return;
    // A style followed by itself leaves the new paragraph as the break made it (its own
    // changes stay); a follow-on style the list lacks changes nothing.
    const int32_t next = tables_->nextParagraphStyle(style);
    ResourceList* styles = tables_->paragraphStyles();
    if (next <= 0 || next == style || !styles || styles->resourceIndexOfId(next) < 0) return;
    applyParagraphStyleWithUndo(next);
}

bool Story::applyParagraphStyleWithUndo(int32_t style) {
    // The record keeps the paragraphs that take the style, characters and all.
    int32_t firstRun, lastRun;
    const int32_t from = readRunAt(selectionStart(), &firstRun);
    const int32_t lastStart = readRunAt(selectionEnd(), &lastRun);
    // The undo range grows to whole paragraphs: with paragraphs 0 to 10 and 10 to 20, a selection
    // 3 to 12 records 0 to 20.
    const int32_t to = lastStart + paragraphRun(lastRun).length;
    return applyStyleWithUndo(from, to, kParagraphAttributesDetail, applyParagraphStyleToStory, style);
}

bool Story::applyCharacterStyleWithUndo(int32_t style) {
    // A style the list lacks, or whose id a run's block cannot hold, records nothing.
    ResourceList* styles = tables_->characterStyles();
    // Style 0 is accepted without a lookup in the list.
    if (style < 0 || style > INT16_MAX || (style != 0 && (!styles || styles->resourceIndexOfId(style) < 0)))
        return false;
    // An empty selection's record keeps the typing attributes.
    return applyStyleWithUndo(selectionStart(), selectionEnd(), kCharacterAttributesDetail, applyCharacterStyleToStory,
                              style);
}

// Records the range first, then runs the given function with undo suspended, so its inner changes
// add no records and the style is undone in one step. The result is that of the function, and the
// record stays even if it returns false.
bool Story::applyStyleWithUndo(int32_t from, int32_t to, int16_t detail, bool (*apply)(int32_t, Handle),
                               int32_t style) {
    const bool recording = textStore()->recordsUndo();
    if (recording) {
        auto* record = new StoryAttributeUndoRecord(kStoryAttributeUndoKind, detail);
        record->addChange(*this, from, to - from);
        UndoRecord* pushed = record;
        pushUndoRecord(pushed);
    }
    suspendUndo(1);
    const bool applied = apply(style, ref_);
    suspendUndo(0);
    if (recording) endUndoGroup();
    return applied;
}

// The story's paragraph attributes are refreshed even when the position lies past the text and no
// follow-on style is looked up.
void Story::rereadParagraph(int32_t position) {
    if (position < characterCount()) applyNextParagraphStyle(position);
    refreshParagraphAttributes();
}

// Copies the saved byte of each paragraph onto its characters, adding up run lengths to find the
// ranges. Lengths 5, 0 and 7 give 0 to 5 and 5 to 12; the empty paragraph is skipped.
void Story::propagateParagraphKind25() {
    int32_t start = 0;
    for (int32_t r = 0; r < paragraphRunCount(); ++r) {
        // The run and its record are held as copies, so the character change below cannot alter
        // them before the length is added to start.
        const StoryRun run = paragraphRun(r);
        const ParagraphFormatRecord p = records().paragraphRecord(run.record);
        const int32_t value = readField(&p.attributes, paragraphField(kParagraphSavedCharacterByte));
        if (run.length > 0) applyCharacterAttribute(start, start + run.length, kCharacterSavedByte, value, nullptr, 0);
        start += run.length;
    }
}
