/*
 * Turns character, paragraph and dash or stripe style records into one line of text and writes it
 * to a handle the caller keeps. The two style sheet kinds share one frame, describe, which places
 * the name and the parent, runs a callback that adds the kind's own items, then rewords the parent
 * according to whether the callback added something. Items are joined by appendDescriptionItem,
 * which holds the separator and size rules; its false answer ends the list of items while the text
 * gathered so far is kept. Styles are resolved by id through StyleLookup, and writeText is the
 * last step, the one that touches the caller's handle and capacity.
 */
#include "resources/style_descriptions.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>

#include "resources/colour_store.h"
#include "resources/document_lookups.h"
#include "resources/edit_session.h"
#include "resources/resource_list.h"
#include "resources/style_text_services.h"
#include "toolbox/fixed_math.h"
#include "toolbox/resources.h"

namespace {

// A description never outgrows a 16-bit capacity.
constexpr size_t kMaximumDescription = 32000;
// Limit for the joined type style names of one item. The name that would pass it ends the list, so
// no name is cut in the middle.
constexpr int32_t kTypeStyleLabelLimit = 254;
constexpr int32_t kTabsListed = 5;
constexpr FourCharCode kFontNameTableType = fourCC("FHDL");

// Phrase numbers index one string list, and many callers compute them by adding a field value or a
// bit to a base number. Reordering that list therefore changes descriptions without a compile
// error.
std::string phrase(int32_t index) { return styleString(kStylePhrasesList, static_cast<int16_t>(index)); }
std::string separator() { return descriptionText(DescriptionText::itemSeparator); }

// With a table given, the table is asked first and the font number's own name is the fallback.
// Without one the order is reversed: the number's name wins, and only when it is empty and there
// is no current document is the program's table loaded and searched.
std::string fontLabel(int16_t fontNumber, Handle fontNameTable) {
    std::string label;
    Handle table = fontNameTable;
    Handle loaded;
    if (!fontNameTable) {
        label = fontNameOfNumber(fontNumber);
        if (label.empty()) {
            // This prefix survives only when the table search below finds a name, which is then
            // appended to it. In the other case the label is assigned afresh and the number and
            // mark are dropped.
            label = std::to_string(fontNumber) + descriptionText(DescriptionText::missingFontMark);
            // The document's font name table comes with the text code; without a
            // document the program's own table stands in.
            if (!hasCurrentDocument()) table = loaded = ResourceGet1(kFontNameTableType, 1);
        }
    }
    std::string name;
    if (table && fontNameFromTable(table, fontNumber, name)) {
        label += name;
    } else {
        // Also reached when no table was needed; the lookup then simply yields the same name
        // again.
        label = fontNameOfNumber(fontNumber);
        if (label.empty()) label = interfaceString(kUnnamedFontString);
    }
    // Only the table loaded here is released; one passed in stays the caller's.
    if (loaded) ResourceRelease(loaded);
    return label;
}

// A null list and an unknown id both give an empty name, which makes appendDescriptionItem skip
// the item without ending the description.
std::string colourName(const ColourResourceList* colours, int16_t id) {
    if (!colours) return {};
    const ColourResource* colour = colours->store().colourById(id);
    return colour ? colour->name() : std::string();
}

// Without a parent this is true for any value, which is how a style with no parent lists its
// attributes in full. Callers name T explicitly so that both sides are converted to one type
// before they are compared.
template <class T>
bool differs(bool hasParent, T own, T parents) {
    return !hasParent || own != parents;
}

// Copies the text with its terminating zero. The handle is only ever grown, so after a shorter
// text the bytes behind the zero are left over from earlier ones and readers must stop at the
// zero, as descriptionString does. The description limit of 32000 plus the zero gives 32001, which
// still fits the 16-bit capacity.
void writeText(const std::string& text, Handle& handle, int16_t& capacity) {
    const int32_t needed = static_cast<int32_t>(text.size()) + 1;
    if (!handle) {
        if (HandleNewInto(&handle, needed) != noErr) return;
        capacity = static_cast<int16_t>(needed);
    } else if (capacity < needed || HandleSize(handle) < needed) {
        // Leaving before the copy matters: writing the longer text into a handle that could not
        // grow would run past its end.
        if (HandleSetSizeChecked(handle, needed) != noErr) return;
        capacity = static_cast<int16_t>(needed);
    }
    std::memcpy(*handle, text.c_str(), static_cast<size_t>(needed));
}

// The common frame: the name, the parent and the closing step around the kind's items.
template <class Items>
std::string describe(const StyleSheetHeader& header, bool includeName, const StyleLookup& styles, Items items) {
    std::string text;
    if (includeName) appendDescriptionItem(text, phrase(82), recordName(const_cast<StyleSheetHeader&>(header).name));
    // Remembers where the name item ends, so that the closing step can cut the text back to it.
    const size_t l0 = text.size();
    const ResourceObject* parent = header.basedOnId != 0 ? styles.find(header.basedOnId) : nullptr;
    const std::string joiner = descriptionText(DescriptionText::basedOnJoiner);
    const std::string parentName = parent ? parent->name() : std::string();
    // The parent goes in as a provisional item before the kind's items, because only after they
    // have run is it known whether the style adds anything to its parent.
    if (parent) appendDescriptionItem(text, parentName + joiner, "");
    items(text, parent);
    if (!parent) return text;
    // d is where the parent's name starts: behind the name item and its separator, or 0 if there
    // is no name item. With l0 = 20 and a separator of 2 characters, d is 22.
    const size_t d = l0 == 0 ? 0 : l0 + separator().size();
    // Nothing follows the parent, so the style changes none of the listed attributes. The
    // provisional item is replaced by phrase 34 with the parent's name, which avoids a joiner that
    // joins nothing.
    if (text.size() >= d && text.compare(d, std::string::npos, parentName + joiner) == 0) {
        text.resize(l0);
        appendDescriptionItem(text, phrase(34), parentName);
    } else {
        // The first attribute should follow the joiner directly, so the separator that was put
        // between them is taken out. With d = 22, a parent name of 4 characters and a joiner of 3,
        // the separator is looked for at 29.
        const size_t after = d + parentName.size() + joiner.size();
        const std::string sep = separator();
        if (text.compare(after, sep.size(), sep) == 0) text.erase(after, sep.size());
    }
    return text;
}

// The items of character attributes; false once the description may not go on.
bool characterItems(std::string& text, const StyleCharacterAttributes& own, const StyleCharacterAttributes* par,
                    const ColourResourceList* colours, Handle fontNameTable) {
    // Items are added in a fixed order and the first one that doesn't fit ends the list, so later
    // attributes are the ones lost in a very long description.
    const bool p = par != nullptr;
    // Gives q something to refer to when there is no parent. Its values don't decide anything
    // then, since differs answers true before they count.
    const StyleCharacterAttributes none{};
    const StyleCharacterAttributes& q = p ? *par : none;
    const int32_t flag = 0;
    if (differs<int16_t>(p, own.fontNumber, q.fontNumber) &&
        !appendDescriptionItem(text, fontLabel(own.fontNumber, fontNameTable), ""))
        return false;
    if (differs<int32_t>(p, own.fontSize, q.fontSize) && !appendDescriptionItem(text, formatMeasure(109, own.fontSize, flag), ""))
        return false;
    if (differs<uint16_t>(p, own.typeStyle, q.typeStyle)) {
        // Splits the change into bits gained and bits lost. With mine = 0101 and theirs = 0011 in
        // binary, added is 0100 and removed is 0010, and the shared lowest bit is not mentioned.
        const uint16_t mine = own.typeStyle, theirs = p ? q.typeStyle : 0;
        const uint16_t added = mine & ~theirs, removed = theirs & ~mine;
        std::string label;
        // A style without a parent and without type style bits still gets an item, phrase 1. With
        // a parent, an empty set appears as the list of what was removed.
        if (!p && mine == 0) {
            label = phrase(1);
        } else {
            const std::string plus = descriptionText(DescriptionText::addedPrefix);
            const std::string minus = descriptionText(DescriptionText::removedPrefix);
            const std::string join = descriptionText(DescriptionText::typeStyleSeparator);
            for (int32_t i = 1; i <= 12; ++i) {
                const uint16_t m = kTypeStyleMasks[i];
                if (!(added & m) && !(removed & m)) continue;
                std::string piece = ((added & m) ? plus : minus) + phrase(i);
                if (!label.empty()) piece = join + piece;
                if (static_cast<int32_t>(label.size() + piece.size()) > kTypeStyleLabelLimit) break;
                label += piece;
            }
        }
        if (!appendDescriptionItem(text, label, "")) return false;
    }
    if (differs<int16_t>(p, own.colourId, q.colourId) && !appendDescriptionItem(text, colourName(colours, own.colourId), ""))
        return false;
    if (differs<int32_t>(p, own.blockValue64, q.blockValue64) &&
        !appendDescriptionItem(text, phrase(16), formatMeasure(101, own.blockValue64, flag)))
        return false;
    if (differs<int32_t>(p, own.blockValue68, q.blockValue68) &&
        !appendDescriptionItem(text, phrase(17), formatMeasure(101, own.blockValue68, flag)))
        return false;
    if (differs<int32_t>(p, own.values16[1], q.values16[1]) &&
        !appendDescriptionItem(text, phrase(50), formatMeasure(100, own.values16[1], flag)))
        return false;
    // The flag and the amount form one item: a change in either shows it, and the flag only picks
    // the label, 33 when set and 18 when clear.
    const bool kern = own.charFlags & 1;
    if ((differs<int32_t>(p, own.blockValue8, q.blockValue8) || differs<bool>(p, kern, q.charFlags & 1)) &&
        !appendDescriptionItem(text, phrase(kern ? 33 : 18), formatMeasure(101, own.blockValue8, flag)))
        return false;
    // The stored values are compared, but the shown distance is worked out with this style's own
    // font size. A style that changes just its size therefore gets no item here.
    if (differs<int32_t>(p, own.values16[2], q.values16[2]) &&
        !appendDescriptionItem(text, phrase(51), formatMeasure(4117, baselineShiftDistance(own.values16[2], own.fontSize), flag)))
        return false;
    // The two low bits count as one yes or no, so going from one of them to the other is no
    // change. Without a parent the item appears only when a bit is set, and then without an added
    // or removed prefix.
    const bool ownBits = (own.charFlags2 & 0x3) != 0;
    if (p ? ownBits != ((q.charFlags2 & 0x3) != 0) : ownBits) {
        const std::string prefix =
            p ? descriptionText(ownBits ? DescriptionText::addedPrefix : DescriptionText::removedPrefix) : std::string();
        if (!appendDescriptionItem(text, prefix + phrase(165), "")) return false;
    }
    // The stored number counts from 0 and the list from 1, so value 0 takes string 1.
    if (differs<uint8_t>(p, own.bytes36[1], q.bytes36[1]) &&
        !appendDescriptionItem(text, styleString(kLanguageNamesList, static_cast<int16_t>(own.bytes36[1] + 1)), ""))
        return false;
    if (differs<uint32_t>(p, own.openTypeFeatures, q.openTypeFeatures)) {
        // The mask keeps the low 25 bits for the tag list. An empty list shows phrase 131 as the
        // value, so that switching off a parent's features is still visible.
        const std::vector<std::string> tags = openTypeFeatureTags(own.openTypeFeatures & 0x1FFFFFF);
        const std::string value = tags.empty() ? phrase(131) : openTypeFeaturePhrases(tags);
        if (!appendDescriptionItem(text, phrase(164), value)) return false;
    }
    return true;
}

// The parent is cast without a check, so the lookup passed in must hold character styles. The
// result of characterItems is not needed, because a refused item leaves the text as it was.
std::string describeCharacter(const CharacterStyleRecord& record, bool includeName, const StyleLookup& styles,
                              const ColourResourceList* colours, Handle fontNameTable) {
    return describe(record.header, includeName, styles, [&](std::string& text, const ResourceObject* parent) {
        const StyleCharacterAttributes* par =
            parent ? &static_cast<const CharacterStyleResource*>(parent)->record.character : nullptr;
        characterItems(text, record.character, par, colours, fontNameTable);
    });
}

// Compares the tab stops byte by byte, and only the part that tabCount covers; a larger handle
// doesn't make two records differ. Two records without tabs are equal whatever their handles are.
bool tabsEqual(const ParagraphStyleRecord& a, const ParagraphStyleRecord& b) {
    if (a.tabCount != b.tabCount) return false;
    const size_t bytes = size_t{a.tabCount} * sizeof(TabStop);
    if (bytes == 0) return true;
    const Handle x = Handle::fromRef(a.tabs), y = Handle::fromRef(b.tabs);
    // When a handle is missing or shorter than the count promises, its bytes can't be compared,
    // and the records are equal only if both name the same handle.
    if (!x || !y || HandleSize(x) < static_cast<int32_t>(bytes) || HandleSize(y) < static_cast<int32_t>(bytes)) return x == y;
    return std::memcmp(*x, *y, bytes) == 0;
}

std::string tabPositions(const ParagraphStyleRecord& record) {
    const Handle tabs = Handle::fromRef(record.tabs);
    // The count in the record is limited to what the handle really holds, which keeps the copy
    // below inside the handle's memory.
    const int32_t available = tabs ? HandleSize(tabs) / static_cast<int32_t>(sizeof(TabStop)) : 0;
    const int32_t n = std::min<int32_t>(record.tabCount, available);
    const std::string join = descriptionText(DescriptionText::listSeparator);
    std::string value;
    for (int32_t i = 0; i < std::min(n, kTabsListed); ++i) {
        TabStop stop;
        std::memcpy(&stop, *tabs + static_cast<int64_t>(i) * sizeof(TabStop), sizeof stop);
        if (i) value += join;
        value += formatMeasure(115, stop.position, 0);
    }
    // Seven tabs held in full give five positions and then the mark; exactly five give no mark.
    if (record.tabCount > kTabsListed) value += join + descriptionText(DescriptionText::moreMark);
    return value;
}

}  // namespace

// An entry with number, second word and the names "Ab" and "" starts at offset 2: the names begin
// at 6, the first ends with its zero at 8, the second is the zero at 9, and the next entry starts
// at 10.
void forEachFontNameEntry(Handle table,
                          const std::function<bool(int16_t, const std::string&, const std::string&)>& visit) {
    if (!table) return;
    const int64_t size = HandleSize(table);
    if (size < 2) return;
    // The pointer is taken once and used for the whole walk, so visit must not resize or release
    // the table.
    const uint8_t* bytes = *table;
    int16_t count;
    std::memcpy(&count, bytes, 2);
    int64_t at = 2;
    auto readName = [&](std::string& name) {
        const int64_t start = at;
        while (at < size && bytes[at] != 0) ++at;
        // A name without a zero before the end of the table is refused, and the walk stops without
        // passing on the half-read entry.
        if (at >= size) return false;
        name.assign(reinterpret_cast<const char*>(bytes + start), static_cast<size_t>(at - start));
        ++at;
        return true;
    };
    for (int32_t i = 0; i < count && at + 4 <= size; ++i) {
        int16_t number;
        std::memcpy(&number, bytes + at, 2);
        at += 4;
        std::string first, second;
        if (!readName(first) || !readName(second)) return;
        if (!visit(number, first, second)) return;
    }
}

// The search stops at the first entry with this number, even if both of its names are empty; a
// later entry with the same number is not tried. Unless a name is found, out is left untouched.
bool fontNameFromTable(Handle table, int16_t fontNumber, std::string& out) {
    bool found = false;
    forEachFontNameEntry(table, [&](int16_t number, const std::string& first, const std::string& second) {
        if (number != fontNumber) return true;
        if (!first.empty() || !second.empty()) {
            out = first.empty() ? second : first;
            found = true;
        }
        return false;
    });
    return found;
}


// A list takes precedence over a session if both are set, here and in count, so the two methods
// speak of the same styles. With neither set nothing is found.
const ResourceObject* StyleLookup::find(int32_t id) const {
    if (list) {
        const int32_t at = list->resourceIndexOfId(id);
        return at >= 0 ? list->resourceAtIndex(at) : nullptr;
    }
    if (session) return session->resourceAt(session->indexOfId(id));
    return nullptr;
}

int32_t StyleLookup::count() const { return list ? list->count() : session ? session->count() : 0; }

// An item is added whole or not at all. A false answer leaves the text unchanged, so a caller can
// stop there and still use it. The separator counts towards the limit.
bool appendDescriptionItem(std::string& text, const std::string& label, const std::string& value) {
    // An item with nothing to show (a colour without a name) leaves no empty place.
    if (label.empty() && value.empty()) return true;
    std::string item = label;
    if (!label.empty() && !value.empty()) item += ": ";
    item += value;
    const std::string sep = text.empty() ? std::string() : separator();
    if (text.size() + sep.size() + item.size() > kMaximumDescription) return false;
    text += sep;
    text += item;
    return true;
}

// Pairs are recognised only when the second tag comes directly after the first, so the order of
// the tags matters. The tags "c2sc", "smcp", "liga" give phrases 122 and 118, while "smcp", "c2sc"
// gives phrase 125 and then the bare tag "c2sc".
std::string openTypeFeaturePhrases(const std::vector<std::string>& tags) {
    struct Row {
        const char* tag;
        const char* pairedWith;
        int32_t phrase;
    };
    static const Row kRows[] = {
        {"liga", nullptr, 118}, {"dlig", nullptr, 119}, {"ordn", nullptr, 120}, {"titl", nullptr, 121},
        {"c2sc", "smcp", 122},  {"frac", nullptr, 123}, {"cswh", "swsh", 124},  {"smcp", nullptr, 125},
        {"calt", "clig", 126},  {"tnum", nullptr, 127}, {"pnum", nullptr, 128}, {"lnum", nullptr, 129},
        {"onum", nullptr, 130}, {"sups", nullptr, 132}, {"subs", nullptr, 133}, {"numr", nullptr, 134},
        {"dnom", nullptr, 135},
    };
    const std::string join = descriptionText(DescriptionText::listSeparator);
    std::string out;
    for (size_t i = 0; i < tags.size(); ++i) {
        if (i > 0) out += join;
        // A tag that no row names, or the first of a pair without its second, is itself.
        std::string piece = tags[i];
        for (const Row& row : kRows) {
            if (tags[i] != row.tag) continue;
            if (!row.pairedWith) {
                piece = phrase(row.phrase);
                break;
            }
            if (i + 1 < tags.size() && tags[i + 1] == row.pairedWith) {
                piece = phrase(row.phrase);
                // Steps over the second tag of the pair, which would otherwise appear again as an
                // item of its own.
                ++i;
                break;
            }
        }
        out += piece;
    }
    return out;
}

void describeStyle(const CharacterStyleRecord& record, bool includeName, Handle& text, int16_t& capacity,
                   const StyleLookup& characterStyles, const ColourResourceList* colours, Handle fontNameTable) {
    writeText(describeCharacter(record, includeName, characterStyles, colours, fontNameTable), text, capacity);
}

// The callback leaves at the first item that doesn't fit, and describe still finishes the parent's
// wording. The paragraph lookup must hold paragraph styles and the character lookup character
// styles, since what they return is cast without a check.
void describeParagraphStyle(const ParagraphStyleRecord& record, bool includeName, Handle& text, int16_t& capacity,
                            const StyleLookup& paragraphStyles, const StyleLookup& characterStyles, bool nested,
                            const ColourResourceList* colours, Handle fontNameTable, const StyleLookup& hjSets) {
    const std::string out = describe(record.header, includeName, paragraphStyles, [&](std::string& text,
                                                                                       const ResourceObject* parent) {
        const bool p = parent != nullptr;
        const ParagraphStyleRecord none{};
        const ParagraphStyleRecord& q = p ? static_cast<const ParagraphStyleResource*>(parent)->record : none;
        const int32_t flag = 0;
        const uint16_t flags = record.paragraphFlags, theirFlags = q.paragraphFlags;
        auto bit = [](uint16_t word, int b) { return (word >> b) & 1; };
        auto add = [&](const std::string& label, const std::string& value) { return appendDescriptionItem(text, label, value); };

        if (differs<uint8_t>(p, record.bytes108[1], q.bytes108[1]) && !add(phrase(19), phrase(20 + record.bytes108[1]))) return;
        // The pair of bytes is one item, shown without a parent only if byte 2 is set. Byte 2 at
        // zero gives phrase 25, which tells that a parent's setting is gone; otherwise byte 3
        // fills the first placeholder of phrase 26 and byte 2 the second.
        if (p ? (record.bytes108[2] != q.bytes108[2] || record.bytes108[3] != q.bytes108[3]) : record.bytes108[2] != 0) {
            std::string label = phrase(25);
            if (record.bytes108[2] != 0)
                label = substitutePlaceholder(substitutePlaceholder(phrase(26), 1, std::to_string(record.bytes108[3])), 2,
                                              std::to_string(record.bytes108[2]));
            if (!add(label, "")) return;
        }
        for (int i = 0; i < 3; ++i)
            if (differs<int32_t>(p, record.measures118[i], q.measures118[i]) &&
                !add(phrase(27 + i), formatMeasure(115, record.measures118[i], flag)))
                return;
        // Flag bit 2 belongs to this measure, so switching it shows the item even when the number
        // stays the same.
        if ((differs<int32_t>(p, record.measure130, q.measure130) || differs<int>(p, bit(flags, 2), bit(theirFlags, 2))) &&
            !add(phrase(30), formatAutoMeasure(record.measure130, bit(flags, 2))))
            return;
        // Here the set phrase follows the clear one: bit 5 uses 37 for clear and 38 for set, bit 6
        // uses 39 and 40. Without a parent only set bits are mentioned.
        for (int b : {5, 6}) {
            const int phraseBase = b == 5 ? 37 : 39;
            if ((p ? bit(flags, b) != bit(theirFlags, b) : bit(flags, b)) && !add(phrase(phraseBase + bit(flags, b)), ""))
                return;
        }
        for (int i = 0; i < 2; ++i)
            if (differs<int32_t>(p, record.measures134[i], q.measures134[i]) &&
                !add(phrase(31 + i), formatMeasure(116, record.measures134[i], flag)))
                return;
        if (differs<int16_t>(p, record.hjSetId, q.hjSetId))
            if (const ResourceObject* hj = hjSets.find(record.hjSetId); hj && !add(phrase(42), hj->name())) return;
        {
            // Bits 3 and 4 and two counts make up one item. Without bit 3 the label is phrase 45,
            // with both bits phrase 44, and with bit 3 alone phrase 43 with the counts filled in.
            // A changed count matters only while bit 4 is clear.
            const bool keep = bit(flags, 3), all = bit(flags, 4);
            const bool show = p ? (keep != bit(theirFlags, 3) || all != bit(theirFlags, 4) ||
                                   (!all && (record.bytes108[4] != q.bytes108[4] || record.bytes108[5] != q.bytes108[5])))
                                : keep;
            if (show) {
                std::string label = !keep ? phrase(45) : all ? phrase(44) : phrase(43);
                if (keep && !all)
                    label = substitutePlaceholder(substitutePlaceholder(label, 1, formatMeasure(107, record.bytes108[4], flag)),
                                                  2, formatMeasure(107, record.bytes108[5], flag));
                if (!add(label, "")) return;
            }
        }
        // The order is the reverse of bits 5 and 6 above: bit 0 set is phrase 46 and clear 47, bit
        // 1 set is 48 and clear 49.
        for (int b : {0, 1}) {
            const int set = b == 0 ? 46 : 48;
            if ((p ? bit(flags, b) != bit(theirFlags, b) : bit(flags, b)) && !add(phrase(bit(flags, b) ? set : set + 1), ""))
                return;
        }
        if ((p ? !tabsEqual(record, q) : record.tabCount != 0) && !add(phrase(41), tabPositions(record))) return;
        if (differs<int32_t>(p, record.header.nextStyleId, q.header.nextStyleId)) {
            const int32_t next = record.header.nextStyleId;
            // The self id is a marker and not a style's id, so it is handled before the lookup and
            // shown as phrase 36. An id that finds no style adds nothing.
            if (next == kSelfStyleId) {
                if (!add(phrase(35), phrase(36))) return;
            } else if (next != 0) {
                if (const ResourceObject* style = paragraphStyles.find(next); style && !add(phrase(35), style->name())) return;
            }
        }
        // With no character styles to look in, the item is left out, even for a paragraph style
        // that carries its own attributes.
        if (characterStyles.count() < 1 || !differs<int32_t>(p, record.characterStyleId, q.characterStyleId)) return;
        CharacterStyleRecord own{};
        const CharacterStyleRecord* described = nullptr;
        std::string name;
        if (record.characterStyleId == kOwnCharacterAttributes) {
            // The paragraph's own attributes are wrapped in a temporary character style, so that
            // they can go through describeCharacter like a named one.
            own.character = record.character;
            setRecordName(own.header.name, interfaceString(kOwnAttributesString));
            described = &own;
            name = recordName(own.header.name);
        } else if (const ResourceObject* style = characterStyles.find(record.characterStyleId)) {
            described = &static_cast<const CharacterStyleResource*>(style)->record;
            name = style->name();
        }
        if (!described) return;
        if (!nested) {
            add(phrase(52), name);
            return;
        }
        // The name is left out for own attributes, because the temporary style's name is just an
        // interface text.
        const std::string inner = describeCharacter(*described, record.characterStyleId != kOwnCharacterAttributes,
                                                    characterStyles, colours, fontNameTable);
        const std::string tail = phrase(52) + " (" + inner + ")";
        const std::string sep = text.empty() ? std::string() : separator();
        // Follows the same limit as appendDescriptionItem; a nested description that is too long
        // is dropped whole, which keeps the brackets balanced.
        if (text.size() + sep.size() + tail.size() <= kMaximumDescription) text += sep + tail;
    });
    writeText(out, text, capacity);
}

namespace {

// The description's fixed texts of a dash or stripe style: the value of the lines that
// carry all they say in their label, and the separator and continuation of the elements.
constexpr int32_t kDashKindTexts[2] = {384, 385};
constexpr int32_t kDashElementsListed = 5;
// Joins 0 to 2 (mitre, round, bevel) and caps 0 to 3 are named by phrases from 73 and 77.
const char* const kDashElementSeparator = ", ";
const char* const kDashElementsContinue = ", ...";

// A share of a relative pattern or a stripe as a percentage, else a length in points.
std::string dashElementText(int32_t value, bool share) {
    if (!share) return formatMeasure(108, value, 0);
    // Multiplying in 64 bits keeps large values from overflowing, and the clamp brings the result
    // back into range. A Fixed 0.25 is 16384; times 100 it is 1638400, which is 25.0.
    const int64_t percent = std::clamp<int64_t>(int64_t(value) * 100, INT32_MIN, INT32_MAX);
    return formatMeasure(101, static_cast<int32_t>(percent), 0);
}

// Stops at the first line that doesn't fit and returns what it has. A stripe has no cap, pattern
// length or corner line.
std::string describeDash(const DashStripeRecord& record, bool withName) {
    const bool stripe = record.kind == kStripe;
    const bool relative = record.relative != 0;
    const std::string none;
    std::string text;
    const auto line = [&](const std::string& label, const std::string& value) {
        return appendDescriptionItem(text, label, value);
    };
    // The name field is read up to its own size at most, so a name that fills it without a zero is
    // still read correctly.
    if (withName && !line(phrase(82), std::string(record.name, strnlen(record.name, sizeof record.name)))) return text;
    if (!line(interfaceString(kDashKindTexts[stripe ? 1 : 0]), none)) return text;
    const int16_t count = record.elementCount;
    if (!line(phrase(69), std::to_string(count))) return text;
    const int16_t join = record.joinStyle;
    if (!line(phrase(72), join >= 0 && join <= 2 ? phrase(73 + join) : none)) return text;
    if (!stripe) {
        const int16_t cap = record.capStyle;
        if (!line(phrase(76), cap >= 0 && cap <= 3 ? phrase(77 + cap) : none)) return text;
        const Fixed length = record.patternLength;
        if (!line(phrase(70), formatMeasure(relative ? 100 : 108, length, 0))) return text;
    }
    const int used = dashElementsUsed(record);
    if (count != 0) {
        std::string label = phrase(71);
        for (int i = 0; i < std::min(used, kDashElementsListed); ++i) {
            // The first element follows the label after a space and the others after a comma. A
            // stripe's elements are shown as shares in any case, a dash's only if the pattern is
            // relative.
            label += i == 0 ? " " : kDashElementSeparator;
            const Fixed element = record.elements[i];
            label += dashElementText(element, stripe || relative);
        }
        if (used > kDashElementsListed) label += kDashElementsContinue;
        if (!line(label, none)) return text;
    }
    if (!stripe && record.stretchToCorners) line(phrase(81), none);
    return text;
}

}  // namespace

void describeDashStyle(const DashStripeRecord& record, bool withName, Handle& text, int16_t& capacity) {
    writeText(describeDash(record, withName), text, capacity);
}

// Reading stops at the first zero or at the end of the handle, whichever comes first, so leftovers
// of a longer text don't show.
std::string descriptionString(Handle text) {
    if (!text) return {};
    const int32_t size = HandleSize(text);
    const auto* bytes = reinterpret_cast<const char*>(*text);
    return std::string(bytes, strnlen(bytes, static_cast<size_t>(size)));
}
