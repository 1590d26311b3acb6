/*
 * Builds the text that describes styles and keeps style records in step when their parents or ids
 * change. The text functions keep nothing between calls; they draw on the program's string lists
 * and the font service. The re-basing functions edit a record in place by comparing it with its
 * old parent, so they need that parent as it was before the change. The usage tests start from the
 * current document or a given project and stop at the first use: they read the format records of
 * the model, where a record counts while its useCount is above 0, and some also walk the layouts
 * spread by spread and item by item.
 */
#include "resources/style_text_services.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/project_entries.h"
#include "document/project_object.h"
#include "fonts/font_service.h"
#include "items/item_part_stream.h"
#include "items/line_frame_geometry.h"
#include "items/prototype_items.h"
#include "resources/default_lists.h"
#include "toolbox/api_error.h"
#include "resources/resource_usage.h"
#include "text/stories/format_records.h"
#include "text/text_attribute_tables.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "resources/unique_names.h"
#include "text/composition/opentype_features.h"
#include "toolbox/fixed_math.h"
#include "toolbox/narrowing.h"
#include "toolbox/resources.h"

std::string styleString(int16_t list, int16_t index) { return programListString(list, index); }

std::string descriptionText(DescriptionText which) {
    return styleString(kDescriptionTextsList, static_cast<int16_t>(which));
}

std::string reservedStyleName() { return styleString(kStyleNamesList, kReservedStyleNameEntry); }

// The maximum counts one place more than a name may fill, so 64 leaves composeNumberedName 63
// characters. splitNumberedName and makeNumberedName count the same way, and a caller can pass one
// maximum to all three.
std::string makeDefaultName(int32_t kind, int32_t n, int32_t maximum) {
    // The stems follow the reserved name in the list: kind 1 reads entry 192 + 1 = 193, while kind
    // 0 would take the reserved name itself as the stem.
    std::string stem = styleString(kStyleNamesList, static_cast<int16_t>(kReservedStyleNameEntry + kind));
    // An absent entry reads as an empty string, which would leave the number without a stem.
    if (stem.empty()) stem = "Style";
    return composeNumberedName(stem, n, maximum - 1);
}

void splitNumberedName(const std::string& name, int32_t maximum, std::string& stem, int32_t& number) {
    // The cut comes before the split, so digits past the limit do not count: with a maximum of 7,
    // "Style12" reaches the split as "Style1".
    const NumberedName split = splitTrailingNumber(name.substr(0, std::min<size_t>(name.size(), maximum - 1)));
    stem = split.stem;
    number = split.number;
}

std::string makeNumberedName(const std::string& stem, int32_t number, int32_t maximum) {
    return composeNumberedName(stem, number, maximum - 1);
}

namespace {
// A 16.16 value with at most three decimals, trailing zeros dropped.
std::string fixedText(int32_t value) {
    char buffer[32];
    // Dividing by 65536.0 keeps the fraction: 98304 gives "1.500" and ends as "1.5". The widest
    // text, "-32768.000", fits the buffer with room to spare.
    std::snprintf(buffer, sizeof buffer, "%.3f", value / 65536.0);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The point stops the loop above, so zeros of the whole part survive: "100.000" becomes "100."
    // and then "100".
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A tiny negative value rounds to zero but keeps its sign: -1 prints as "-0.000", is trimmed
    // to "-0" and must read "0".
    return text == "-0" ? "0" : text;
}
}  // namespace

// The last parameter is not read; the text depends on the format and the value alone.
std::string formatMeasure(int32_t format, int32_t value, int32_t) {
    switch (format) {
    case 100:                                              // a plain number
    case 105: return fixedText(value);                     // an angle in degrees
    case 101: return fixedText(value) + "%";               // a scale or a share
    // A count is a whole number and not 16.16, so 3 reads "3"; fixedText would make it "0".
    case 107: return std::to_string(value);                // a count
    case 109: return fixedText(value) + " pt";             // a font size
    default: return fixedText(value) + " pt";              // 4, 112, 115, 116, 4117: a distance
    }
}

int32_t baselineShiftDistance(int32_t share, int32_t size) {
    // Both factors are 16.16: a share of 0.25 (16384) of a size of 12 (786432) gives 3.0 (196608),
    // and the function returns -196608. The product is held in 64 bits because INT32_MIN has no
    // 32-bit negation; the clamp below turns that case into INT32_MAX.
    const int64_t product = FixedMultiply(share, size);
    return static_cast<int32_t>(std::clamp<int64_t>(-product, INT32_MIN, INT32_MAX));
}

// With isAuto set the value is ignored. Otherwise format 115 takes the default case of
// formatMeasure, so 786432 reads "12 pt".
std::string formatAutoMeasure(int32_t value, bool isAuto) { return isAuto ? "auto" : formatMeasure(115, value, 0); }

// Replaces the first mark and leaves later ones; a phrase without the mark comes back unchanged.
// The inserted text is not searched in this call, but a second call for "^2" does search it, so a
// "^2" inside the text put in for "^1" could be taken for the placeholder.
std::string substitutePlaceholder(const std::string& phrase, int32_t n, const std::string& text) {
    const std::string mark = "^" + std::to_string(n);
    const size_t at = phrase.find(mark);
    if (at == std::string::npos) return phrase;
    return phrase.substr(0, at) + text + phrase.substr(at + mark.size());
}

std::vector<std::string> openTypeFeatureTags(uint32_t mask) {
    // The tags that composition applies for the bits (one table for both), in the order
    // the descriptions name them, so that All Small Caps and Contextual Alternates come
    // as the pairs "c2sc" "smcp" and "calt" "clig"; the bits the descriptions do not name
    // follow in bit order.
    static const int32_t kDescribedFirst[] = {
        kOpenTypeFeatureStandardLigatures, kOpenTypeFeatureDiscretionaryLigatures, kOpenTypeFeatureOrdinals,
        kOpenTypeFeatureTitlingAlternates, kOpenTypeFeatureAllSmallCaps, kOpenTypeFeatureSmallCaps,
        kOpenTypeFeatureFractions, kOpenTypeFeatureSwash, kOpenTypeFeatureContextualAlternates,
        kOpenTypeFeatureContextualLigatures, kOpenTypeFeatureTabularFigures, kOpenTypeFeatureProportionalFigures,
        kOpenTypeFeatureLiningFigures, kOpenTypeFeatureOldstyleFigures, kOpenTypeFeatureSuperscript,
        kOpenTypeFeatureNumerators, kOpenTypeFeatureDenominators,
    };
    const OpenTypeFeatureSet set(mask);
    // Starts from the described bits and appends the remaining ones once each, so a set bit gives
    // one tag and no feature below the count is lost when the list above does not name it.
    std::vector<int32_t> order(std::begin(kDescribedFirst), std::end(kDescribedFirst));
    for (int32_t bit = 0; bit < kOpenTypeFeatureCount; ++bit)
        if (std::find(order.begin(), order.end(), bit) == order.end()) order.push_back(bit);
    std::vector<std::string> tags;
    for (int32_t bit : order) {
        if (!set.test(bit)) continue;
        const FourCharCode tag = openTypeFeatureTag(bit);
        // The code's bytes, as they lie in memory, spell the tag.
        tags.emplace_back(reinterpret_cast<const char*>(&tag), sizeof tag);
    }
    return tags;
}

// The names come in the order Ctrl, Alt, Shift, which is not the order of the bits: 'a' with
// modifiers 3 reads "Ctrl+Shift+A".
std::string keyEquivalentText(int16_t keyChar, int16_t modifiers) {
    std::string text;
    if (modifiers & 0x2) text += "Ctrl+";
    if (modifiers & 0x4) text += "Alt+";
    if (modifiers & 0x1) text += "Shift+";
    // Visible ASCII characters stand for themselves, with letters in upper case. Space, control
    // codes and values from 0x7F up have no clear sign and appear as a decimal code: 13 reads
    // "#13" and a space "#32".
    if (keyChar > 0x20 && keyChar < 0x7F)
        text += static_cast<char>(keyChar >= 'a' && keyChar <= 'z' ? keyChar - 'a' + 'A' : keyChar);
    else
        text += "#" + std::to_string(keyChar);
    return text;
}

std::string fontNameOfNumber(int16_t fontNumber) {
    // The installed fonts are the font service's, which start-up builds.
    if (!fontServiceExists()) return {};
    char name[256];
    // The buffer starts uninitialised, so it is read only when fontName reports success.
    return fontService().fontName(fontNumber, name) ? std::string(name) : std::string();
}

// Goes from the name to the number and back, so the result has the spelling that the font service
// gives, not the typed one. A font number of 0 or below counts as not found.
std::string fontCanonicalName(const std::string& typed) {
    if (typed.empty() || !fontServiceExists()) return {};
    const int16_t font = fontService().fontNumberOfName(typed);
    return font > 0 ? fontNameOfNumber(font) : std::string();
}

// A value that the style set itself to the same as the old parent's cannot be told from an
// inherited one and follows too. With an old parent of 10 and a new one of 12 in a one-byte field,
// a style's 10 becomes 12 and its 14 stays.
void rebaseCharacterAttributes(const StyleCharacterAttributes& oldParent, const StyleCharacterAttributes& newParent,
                               StyleCharacterAttributes& style) {
    // Byte by byte: what equals the old parent was inherited and follows the new one.
    const auto* from = reinterpret_cast<const uint8_t*>(&oldParent);
    const auto* to = reinterpret_cast<const uint8_t*>(&newParent);
    auto* own = reinterpret_cast<uint8_t*>(&style);
    for (size_t i = 0; i < sizeof style; ++i)
        if (own[i] == from[i]) own[i] = to[i];
}

void rebaseParagraphAttributes(const ParagraphStyleRecord& oldParent, const ParagraphStyleRecord& newParent,
                               ParagraphStyleRecord& style) {
    // The range is half open: 242 - 106 = 136 bytes. The loop leaves the record outside it alone,
    // and the offsets must move with the record's layout.
    constexpr size_t kFirst = 106, kLast = 242;
    const auto* from = reinterpret_cast<const uint8_t*>(&oldParent);
    const auto* to = reinterpret_cast<const uint8_t*>(&newParent);
    auto* own = reinterpret_cast<uint8_t*>(&style);
    for (size_t i = kFirst; i < kLast; ++i)
        if (own[i] == from[i]) own[i] = to[i];
    // Tab stops that were the old parent's become the new parent's.
    ParagraphStyleRecord a = oldParent, b = style;
    const size_t bytes = size_t{a.tabCount} * sizeof(TabStop);
    const Handle oldTabs = Handle::fromRef(a.tabs), ownTabs = Handle::fromRef(b.tabs);
    // Equal counts come first, then equal bytes. Two records without tab stops match without a
    // look at their handles, so such a style gains the stops of its new parent. Otherwise both
    // handles must exist and hold the counted stops before memcmp reads them.
    const bool sameTabs = a.tabCount == b.tabCount &&
                          (bytes == 0 || (oldTabs && ownTabs && HandleSize(oldTabs) >= static_cast<int32_t>(bytes) &&
                                          HandleSize(ownTabs) >= static_cast<int32_t>(bytes) &&
                                          std::memcmp(*oldTabs, *ownTabs, bytes) == 0));
    if (!sameTabs) return;
    // The style's own stops go first, because the assignment below overwrites the handle. Until
    // duplicateParagraphTabs has run, the style holds the new parent's handle, and two records
    // must not end up owning one handle.
    releaseParagraphTabs(style);
    ParagraphStyleRecord parent = newParent;
    style.tabs = parent.tabs;
    style.tabCount = parent.tabCount;
    duplicateParagraphTabs(style);
}

void redirectListStyles(ListDefinitionList& lists, Handle oldIds, Handle newIds, int32_t ofParagraphStyles) {
    if (!oldIds || !newIds) return;
    // Ids pair up by position, so the shorter handle sets the number of pairs: 12 and 8 bytes give
    // min(12, 8) / 4 = 2, and the third old id is ignored.
    const int32_t n = std::min(HandleSize(oldIds), HandleSize(newIds)) / static_cast<int32_t>(sizeof(int32_t));
    std::vector<int32_t> from(static_cast<size_t>(n)), to(static_cast<size_t>(n));
    if (n > 0) {
        std::memcpy(from.data(), *oldIds, from.size() * sizeof(int32_t));
        std::memcpy(to.data(), *newIds, to.size() * sizeof(int32_t));
    }
    // Each reference is looked up once, so that a chain of replacements is not followed.
    auto redirected = [&](int32_t id) {
        // With 5 replaced by 6 and 6 by 7, an entry of 5 becomes 6 and not 7. An id that is not
        // listed stays as it is.
        for (int32_t i = 0; i < n; ++i)
            if (from[static_cast<size_t>(i)] == id) return to[static_cast<size_t>(i)];
        return id;
    };
    const int16_t kind = ofParagraphStyles ? kListEntryParagraphStyle : kListEntryCharacterStyle;
    for (int32_t i = 0; i < lists.count(); ++i) {
        ListDefinitionRecord& r = static_cast<ListDefinitionResource*>(lists.resourceAtIndex(i))->record;
        for (ListDefinitionEntry& e : r.entries) {
            // Character and paragraph styles have separate ids, so an entry's styleId changes only
            // when its kind is the one being redirected.
            if (e.styleKind == kind) e.styleId = redirected(e.styleId);
            // This id is looked up among the paragraph styles whatever the entry's styleKind says.
            if (ofParagraphStyles) e.formatStyleId = redirected(e.formatStyleId);
        }
    }
}

namespace {
// The table's count is a 16-bit word: more fonts than it holds is an error, and the table
// is left as it was.
OSErr writeFontTable(Handle table, const std::set<int16_t>& fonts) {
    const std::optional<int16_t> count = narrowed<int16_t>(fonts.size());
    if (!count) return paramErr;
    std::vector<uint8_t> bytes(2);
    std::memcpy(bytes.data(), &*count, 2);
    for (int16_t font : fonts) {
        // The font number goes low byte first, then the zero word: font 0x0102 gives 02 01 00 00.
        const uint8_t head[4] = {static_cast<uint8_t>(font & 0xFF), static_cast<uint8_t>((font >> 8) & 0xFF), 0, 0};
        bytes.insert(bytes.end(), head, head + 4);
        const std::string name = fontNameOfNumber(font);
        // The second name is empty, so it is just its ending zero. A font with a five-letter name
        // takes 4 + 5 + 2 = 11 bytes, and one whose name is not known takes 6.
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        bytes.push_back(0);
    }
    // The bytes are complete before the handle is resized, and they are copied only when it has
    // the new size.
    const OSErr err = HandleSetSizeChecked(table, static_cast<int32_t>(bytes.size()));
    if (err == noErr) std::memcpy(*table, bytes.data(), bytes.size());
    return err;
}
}  // namespace

OSErr rebuildStyleFontTables(const ParagraphStyleList& paragraphs, const CharacterStyleList& characters, Handle first,
                             Handle second) {
    // The sets drop duplicates and sort the numbers, which gives the tables their ascending order.
    std::set<int16_t> characterFonts, paragraphFonts;
    // The records are packed: each font number is read by value.
    for (int32_t i = 0; i < characters.count(); ++i) {
        const int16_t font = static_cast<const CharacterStyleResource*>(characters.resourceAtIndex(i))->record.character.fontNumber;
        characterFonts.insert(font);
    }
    for (int32_t i = 0; i < paragraphs.count(); ++i) {
        const int16_t font = static_cast<const ParagraphStyleResource*>(paragraphs.resourceAtIndex(i))->record.character.fontNumber;
        paragraphFonts.insert(font);
    }
    OSErr err = noErr;
    if (first) err = writeFontTable(first, characterFonts);
    if (second) {
        // The second table is written even when the first one failed, and the earlier error is the
        // one returned. A null handle skips its table.
        const OSErr secondErr = writeFontTable(second, paragraphFonts);
        if (err == noErr) err = secondErr;
    }
    return err;
}

// The inverse of keyPressValue: 0x00030041 gives the key 0x41 and the modifiers 3.
void recordKeyEquivalent(intptr_t keyPress, StyleSheetHeader& header) {
    header.keyEquivalentChar = static_cast<int16_t>(keyPress & 0xFFFF);
    header.keyEquivalentModifiers = static_cast<int16_t>((keyPress >> 16) & 0xFFFF);
}

int32_t isStyleUsedInText(int32_t id, int32_t kind, int32_t) {
    DocumentRecord* document = currentDocument();
    // These four ids are reported as unused without a search, even if text refers to them.
    if (!document || !document->model || id == 0 || id == -1 || id == -2 || id == -3) return 0;
    // Runs of the project's text formatted with the style...
    if (TextAttributeTables* tables = document->model->textAttributeTables) {
        FormatRecords& records = tables->formatRecords();
        if (kind == 1) {
            const auto* r = HandleAs<ParagraphFormatRecord>(records.paragraphRecords());
            for (int32_t i = 0; r && i < records.paragraphRecordCount(); ++i)
                if (r[i].useCount > 0 && r[i].styleId == id) return 1;
        } else {
            const auto* r = HandleAs<CharacterFormatRecord>(records.characterRecords());
            for (int32_t i = 0; r && i < records.characterRecordCount(); ++i)
                if (r[i].useCount > 0 && r[i].styleId == id) return 1;
        }
    }
    // ...or a story that keeps it as the style it types with.
    StoryStyleVisitor visitor;
    visitor.styleId = id;
    // The visitor compares one of two fields of a story: the first for paragraph styles, the other
    // for character styles.
    visitor.useFirstField = kind == 1 ? 1 : 0;
    ProjectObject* project = document->project;
    // With a project the walk covers its layouts; without one the step gives null, so the current
    // document is the single round. Spreads are numbered from 1, and the first null record ends
    // them.
    for (DocumentRecord* layout = project ? project->firstLayoutOfProject() : document; layout;
         layout = project ? project->nextLayoutOfProject(layout, false) : nullptr)
        for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(*layout, s); ++s)
            for (ItemObject* item : spreadItemsInOrder(*spread))
                if (visitor.visit(item)) return 1;
    return 0;
}
// Looks at formatted paragraphs alone. A style sheet that names the set does not count as a use
// here.
int32_t isHjSetUsedInText(int32_t id) {
    DocumentRecord* document = currentDocument();
    TextAttributeTables* tables = document && document->model ? document->model->textAttributeTables : nullptr;
    if (!tables) return 0;
    FormatRecords& records = tables->formatRecords();
    const auto* r = HandleAs<ParagraphFormatRecord>(records.paragraphRecords());
    for (int32_t i = 0; r && i < records.paragraphRecordCount(); ++i)
        if (r[i].useCount > 0 && r[i].attributes.hjSetId == id) return 1;
    return 0;
}
namespace {

// The id means a dash or stripe only with one of these two kinds, so an equal id beside another
// kind is no match.
bool namesDash(const ItemObject& item, int32_t dashId) {
    const FrameFields frame = frameFieldsOf(item);
    return (frame.lineStyleKind == kLineStyleDash || frame.lineStyleKind == kLineStyleStripe) &&
           frame.lineStyleId == dashId;
}

bool paragraphStylesUseDash(const ResourceList* styles, int32_t dashId) {
    if (!styles) return false;
    for (int32_t i = styles->count() - 1; i >= 0; --i) {
        const auto* r = static_cast<const ParagraphStyleRecord*>(styles->resourceAtIndex(i)->recordData());
        if (r && (firstRuleDashId(*r) == dashId || secondRuleDashId(*r) == dashId)) return true;
    }
    return false;
}

// The rules of formatted paragraphs name dashes too.
bool formatsUseDash(const DocumentModel& model, int32_t dashId) {
    TextAttributeTables* tables = model.textAttributeTables;
    if (!tables) return false;
    FormatRecords& records = tables->formatRecords();
    Handle h = records.paragraphRecords();
    if (!h || !HandleIsValid(h)) return false;
    const auto* r = HandleAs<ParagraphFormatRecord>(h);
    // The smaller of the stored count and what the handle holds, so that the loop stays inside the
    // handle if the two disagree.
    const int32_t n = std::min<int32_t>(records.paragraphRecordCount(),
                                        HandleSize(h) / int32_t(sizeof(ParagraphFormatRecord)));
    for (int32_t i = 0; i < n; ++i)
        if (r[i].useCount > 0 &&
            (r[i].attributes.firstRuleDashId == dashId || r[i].attributes.secondRuleDashId == dashId))
            return true;
    return false;
}

}  // namespace

bool isDashFrameOnDefaultItem(int32_t dashId) {
    PrototypeItems& defaults = prototypeItems();
    const ItemObject* items[] = {&defaults.textBox, &defaults.pictureBox, &defaults.kind5, &defaults.plain};
    return std::any_of(std::begin(items), std::end(items), [&](const ItemObject* item) {
        // The shape is the low byte of the code: 0x0103 has shape 3 and is passed over, as are the
        // other shapes from 1 to 4.
        const uint16_t shape = item->shapeCode & 0xFF;
        return item->kind != kItemGroup && !(shape >= 1 && shape <= 4) && namesDash(*item, dashId);
    });
}

bool isDashStyleInUse(int32_t projectId, int32_t dashId, bool checkParagraphStyles) {
    // A project's layouts share its model; without a project, the current layout alone,
    // and with no layout the program's default style sheets.
    ProjectObject* project = projectId >= 0 ? openProjectOfId(projectId) : nullptr;
    // An id that names no open project ends here; it must not fall through to the current layout,
    // which is what a negative id asks for.
    if (projectId >= 0 && !project) return false;
    DocumentRecord* document = project ? project->firstLayoutOfProject() : currentDocument();
    for (DocumentRecord* layout = document; layout;
         layout = project ? project->nextLayoutOfProject(layout, false) : nullptr) {
        for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(*layout, s); ++s)
            for (ItemObject* item : spreadItemsInOrder(*spread))
                if (namesDash(*item, dashId)) return true;
    }
    // The project's own model holds its style sheets and formats, also before it has a layout.
    const DocumentModel* model = project ? &project->model : document ? document->model : nullptr;
    if (checkParagraphStyles) {
        // Declared outside the branches because styles may point to it until the test below has
        // run. A model without resource tables leaves styles null, which counts as no use.
        ParagraphStyleList defaults;
        const ResourceList* styles = nullptr;
        if (model && model->resourceTables) {
            styles = &model->resourceTables->paragraphStyles;
        } else if (!model) {
            loadDefaultParagraphStyles(defaults, false, false);
            styles = &defaults;
        }
        if (paragraphStylesUseDash(styles, dashId)) return true;
    }
    if (model && formatsUseDash(*model, dashId)) return true;
    return isDashFrameOnDefaultItem(dashId);
}

bool apiIsDashStyleInUse(int32_t dashId) {
    int32_t project = -1;
    // Without a current project the test falls back to the current layout, and the error of the
    // lookup is cleared so that it does not linger for the caller.
    if (currentProjectId(&project) != 0) project = -1;
    clearLastError();
    return isDashStyleInUse(project, dashId, true);
}
