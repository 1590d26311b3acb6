// The listeners that the text attribute tables keep on the four style lists of their
// document (character and paragraph style sheets, H&J sets, dashes and stripes): when a
// sheet, set or dash is replaced, deleted or edited, the records and stories that use it
// follow. The tables own their listeners.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "resources/resource_list.h"
#include "toolbox/memory.h"

class Story;
class TextAttributeTables;
struct CharacterStyleRecord;
struct StyleCharacterAttributes;
using CharacterAttributes = StyleCharacterAttributes;
struct ParagraphStyleRecord;

class StyleListListeners {
public:
    StyleListListeners(TextAttributeTables* tables, ResourceList* characterStyles, ResourceList* paragraphStyles,
                       ResourceList* hjSets, ResourceList* dashes, bool registerNow);
    ~StyleListListeners();
    StyleListListeners(const StyleListListeners&) = delete;
    StyleListListeners& operator=(const StyleListListeners&) = delete;

    void registerStyleListeners();
    bool registered() const { return registered_; }

    // Records and stories that name style old name replacement instead (0: none), and so
    // do the based-on and next-style references of the sheets of styles when given;
    // state 3 and a refresh of the text of all documents when a record changed.
    void replaceStyleIds(int32_t old, int32_t replacement, bool paragraph, ResourceList* styles = nullptr);
    // A style deleted without replacement: the format records that named it are kept for
    // undo (kind 7, detail 14, in the project's history) before they lose the style.
    void styleDeleted(int32_t id, bool paragraph, ResourceList* styles);
    // The text of style oldId takes the attributes in which the new style differs from
    // the old one (a null old style: every run), under newId; the stories that changed
    // are added to changed when given.
    void reapplyCharacterStyle(int32_t oldId, const CharacterStyleRecord* oldStyle, int32_t newId,
                               const CharacterStyleRecord* newStyle, std::set<Story*>* changed);
    void reapplyParagraphStyle(int32_t oldId, const ParagraphStyleRecord* oldStyle, int32_t newId,
                               const ParagraphStyleRecord* newStyle, std::set<Story*>* changed);

    // The paragraphs of the story that [from, to] touches take paragraph style styleId:
    // its paragraph block where it differs from each paragraph's old style (the whole
    // block without one), its tab stops, and its character style over their characters
    // in the old one's; false when the list lacks the style or nothing changed. The
    // caller records the undo and refreshes the story's current attributes.
    bool applyParagraphStyle(Story* s, int32_t from, int32_t to, int32_t styleId);
    // The characters of [from, to) take character style styleId: its block where it differs
    // from each run's own style (the whole block for a run of no style), under its id;
    // style 0 leaves their attributes and names no style. An empty range gives the same
    // to the typing attributes. False when the list lacks the style or the text refused
    // the change. The caller records the undo.
    bool applyCharacterStyle(Story* s, int32_t from, int32_t to, int32_t styleId);

private:
    class Listener;
    // The character block a paragraph style carries: by id from the character style
    // list, or its own (id -2); false without one.
    bool ownCharacterStyle(const ParagraphStyleRecord* style, CharacterAttributes* block) const;
    // The character style id that text in the paragraph style's character block carries.
    static int32_t characterStyleIdOfText(const ParagraphStyleRecord* style);
    // The runs of [from, to) in style oldId (every run when oldBlock is null) take the
    // differences between the two blocks under newId; true when a run matched.
    bool reapplyCharacterBlock(Story* s, int32_t from, int32_t to, int32_t oldId, const CharacterAttributes* oldBlock,
                               int32_t newId, const CharacterAttributes& newBlock);
    // Attributes of character style ownStyle (0: none) under a new style's block: what
    // they set apart from their own style stays, unless the new block sets it too.
    void restyleCharacters(CharacterAttributes* attributes, int32_t ownStyle, const CharacterAttributes& newBlock) const;
    // The boxes of each story are told that their layout must be made again.
    void notifyStoryChains(const std::set<Story*>& stories);
    // The text of every open document is drawn again, and the interface follows.
    static void refreshAllText();
    TextAttributeTables* tables_;
    ResourceList* lists_[4];
    std::unique_ptr<Listener> listeners_[4];
    bool registered_ = false;
};

// Paragraph style styleId over the paragraphs of the selection of a story (its StoryRef),
// as the layout code applies a paragraph style sheet (StyleListListeners::
// applyParagraphStyle); the story's typing and paragraph attributes follow. False
// without the style or the tables' listeners.
bool applyParagraphStyleToStory(int32_t styleId, Handle story);
// Character style styleId (0: none) over the selection of a story, or its typing
// attributes at a caret (StyleListListeners::applyCharacterStyle); the story's typing
// attributes follow a selection. False without the style or the tables' listeners.
bool applyCharacterStyleToStory(int32_t styleId, Handle story);
