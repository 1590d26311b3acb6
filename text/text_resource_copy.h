// The resources that text brings along when it moves from one document to another: the
// colours, character and paragraph style sheets, H&J sets, dash and stripe styles and
// fonts its formats name are found in the target (styles by name, H&J sets and dashes by
// content, colours by name) or copied into it. A TextResourceCopy keeps one map per kind
// for one copying operation, filled as entries are met, so that every resource is copied
// at most once and cycles of style references end. The caller owns the documents' tables;
// window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/resource_records.h"
#include "toolbox/memory.h"

class ColourTable;
class HyphenationSetList;
class ResourceList;
class ResourceTables;
struct CharacterFormatRecord;
struct ParagraphFormatRecord;

// Colours that every table holds under the same id, which map to themselves.
constexpr int16_t kFixedColourIds[] = {0, 1, 5, 6, 7};
// Colour map entries: not yet mapped, and mapped to nothing (used as colour 1).
constexpr int16_t kColourNotMapped = 1;
constexpr int16_t kColourUnmappable = 2000;
// Style map entries: not yet mapped; the target list refuses changes (style 1 stands in).
constexpr int32_t kStyleNotMapped = 0;
constexpr int32_t kStyleListRefused = 1;
// H&J and dash map entries: not yet mapped; the target refused the copy (entry 0 is used).
constexpr int32_t kSetNotMapped = -1;
constexpr int32_t kSetRefused = 0;
// A style list holds at most this many styles (and the H&J list as many sets).
constexpr int32_t kStyleListLimit = 2000;
// Dash positions from here on are not dash styles of the list and are not mapped.
constexpr int32_t kDashMapLimit = 16000;
// The interface refresh asked for after a style was copied in.
constexpr int32_t kUiRefreshStyles = 2;

// Answers of mapResourceToDocument.
constexpr int32_t kMapDone = 0;
constexpr int32_t kMapNoSourceId = 4;
constexpr int32_t kMapNoneId = 6;
constexpr int32_t kMapRefused = 13;

// One side of a copy: the document's resource tables, its colour table and its two 'FHDL'
// font lists (any may be null).
struct TextCopyDocument {
    ResourceTables* tables = nullptr;
    ColourTable* colours = nullptr;
    Handle fontList1 = nullptr;
    Handle fontList2 = nullptr;
};

// The target colour for a source colour id: the fixed ids and negative ids as they are;
// else the target's colour of the same name, the source's definition brought over when
// that colour is unused in the target (targetUsage entry 0; a null table counts every
// colour as used), or a new copy; kColourUnmappable when none can be had.
int16_t mapColour(ColourTable* sourceColours, ColourTable* targetColours, int16_t colourId,
                  Handle targetUsage);

// Finds the source resource with the id and gives out the id of an equal resource of the
// target list (equality as the list defines it) or of a copy added to the target. 0 done;
// 6 for id -1, 4 when the source has no such id, 13 when the target refuses the copy; out
// is -1 on every failure.
int32_t mapResourceToDocument(const ResourceList& sourceList, ResourceList& targetList, const int32_t& id,
                              int32_t& out);

// A font number of the source mapped through the documents' 'FHDL' lists: the name the
// source lists give it, found in the target's lists, else the installed font of that
// name. font is left as it is when no name or no target font is found; answers whether it
// changed.
bool mapFontNumber(Handle sourceList1, Handle sourceList2, Handle targetList1, Handle targetList2, int16_t& font);

// The installed font of a name (its family name, or the second name of its text form); 0
// when none.
int16_t installedFont(const std::string& name);

// An H&J set of a handle of 112-byte records: mode 1 finds the set named name (without
// regard to case) and stores its position in index; any other mode takes the set at index
// and copies its name into name (64 bytes). Null when nothing is found or the handle is
// null. The pointer lies in the handle's block.
const HjSetRecord* hjSettingsByNameOrIndex(Handle hjHandle, char (&name)[kResourceNameField], int32_t& index,
                                           int32_t mode);
// The same over a document's H&J list: the set is copied into out.
const HjSetRecord* hjSettingsByNameOrIndex(const HyphenationSetList& list, char (&name)[kResourceNameField],
                                           int32_t& index, int32_t mode, HjSetRecord& out);

// The maps and the operations of one copying operation between two documents.
class TextResourceCopy {
public:
    // The maps are sized to the source's lists, every entry not yet mapped. targetUsage is
    // the target's colour usage table (colour/colour_usage.h), not owned; null when unknown.
    TextResourceCopy(const TextCopyDocument& source, const TextCopyDocument& target, Handle targetUsage = nullptr);

    // The target colour id for a source colour id (kColourUnmappable gives colour 1).
    int16_t colourFor(int16_t colourId);
    // Copies or finds the style at a position of the source list and fills its map entry.
    void copyCharacterStyle(int32_t index);
    void copyParagraphStyle(int32_t index);
    // The target id for a source style id: 0 and the special ids -1 to -3 as they are, an
    // id the source lacks as it is, else the map entry (copied first when not yet mapped).
    int32_t characterStyleFor(int32_t styleId);
    int32_t paragraphStyleFor(int32_t styleId);
    // The target id for a source H&J or dash id, 0 for one the source list lacks; the
    // 16-bit field takes 0 when the target list is full.
    int16_t hjSetFor(int16_t hjId);
    int16_t dashFor(int16_t dashId);
    // A negative font number that no installed font has, mapped through the font lists.
    int16_t fontFor(int16_t font);

    // A copied run's format records, rewritten in place to the target's ids.
    void mapCharacterFormat(CharacterFormatRecord& format);
    void mapParagraphFormat(ParagraphFormatRecord& format);

    const TextCopyDocument& source() const { return source_; }
    const TextCopyDocument& target() const { return target_; }

    // Colour map by source colour id; style, H&J and dash maps by source list position.
    std::vector<int16_t> colourMap;
    std::vector<int32_t> characterStyleMap;
    std::vector<int32_t> paragraphStyleMap;
    std::vector<int32_t> hjMap;
    std::vector<int32_t> dashMap;

private:
    int16_t mappedColourField(int16_t colourId);
    int32_t setFor(ResourceList& sourceList, ResourceList& targetList, std::vector<int32_t>& map, int32_t id);
    int32_t styleFor(ResourceList& sourceList, std::vector<int32_t>& map, int32_t id, bool paragraphs);
    int32_t styleReference(ResourceList& sourceList, ResourceList& targetList, std::vector<int32_t>& map,
                           int32_t id, int32_t fullAnswer, bool paragraphs);

    TextCopyDocument source_;
    TextCopyDocument target_;
    Handle targetUsage_;
};
