// The listeners that the text attribute tables keep on the four style lists of their
// document (character and paragraph style sheets, H&J sets, dashes and stripes): when a
// sheet, set or dash is replaced, deleted or edited, the records and stories that use it
// follow. The tables own their listeners.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "resources/resource_list.h"

class Story;
class TextAttributeTables;
struct CharacterStyleRecord;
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

    // Records and stories that name style old name replacement instead (0: none); state 3
    // when a record changed.
    void replaceStyleIds(int32_t old, int32_t replacement, bool paragraph);
    // The text of style oldId takes the attributes in which the new style differs from
    // the old one (a null old style: every run), under newId; the stories that changed
    // are added to changed when given.
    void reapplyCharacterStyle(int32_t oldId, const CharacterStyleRecord* oldStyle, int32_t newId,
                               const CharacterStyleRecord* newStyle, std::set<Story*>* changed);
    void reapplyParagraphStyle(int32_t oldId, const ParagraphStyleRecord* oldStyle, int32_t newId,
                               const ParagraphStyleRecord* newStyle, std::set<Story*>* changed);

private:
    class Listener;
    TextAttributeTables* tables_;
    ResourceList* lists_[4];
    std::unique_ptr<Listener> listeners_[4];
    bool registered_ = false;
};
