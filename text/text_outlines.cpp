/*
 * Turns an index into a text box's composed glyph entries into drawable data: a filled glyph
 * record, a placement matrix or an outline shape. These paths first use entryPlace to find the
 * entry's line and story position, then characterFacts to read the attributes and character there.
 * Scales come from the font style record, positions from the line list and the box bounds, and
 * contours from the installed outline source. The composed lines are read as they stand, so they
 * must match the story when a call is made. Origins are pairs with the vertical part first, while
 * the matrix functions take the horizontal part first.
 */
#include "text/text_outlines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/project_entries.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "fonts/font_style_record.h"
#include "geometry/contour_direction.h"
#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_queries.h"
#include "items/item_stories.h"
#include "items/text_box_item.h"
#include "resources/resource_list.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "text/composition/character_widths.h"
#include "text/drawing/text_path_glyphs.h"
#include "text/editing/text_positions.h"
#include "text/line_item_list.h"
#include "text/stories/format_records.h"
#include "text/stories/module_messages.h"
#include "text/stories/story.h"
#include "toolbox/api_error.h"
#include "toolbox/char_classes.h"
#include "toolbox/fixed_math.h"
#include "toolbox/font_registry.h"

namespace {

// Glyph outlines from the font service's faces, in design units.
class FontGlyphOutlines : public GlyphOutlineSource {
public:
    int32_t appendGlyphOutline(const GlyphFont& font, uint16_t glyph, PathObject* path) override {
        FaceUse face(font);
        if (!face.object) return 0;
        // A failed append means a missing glyph only when the number is at or past the face's
        // glyph count. A glyph within the count that appends nothing still answers the em size, so
        // it counts as an empty outline.
        if (!face.object->appendGlyphOutline(glyph, 0, 0, 1, 1, path) && glyph >= face.object->glyphCount()) return 0;
        // The lower bound of 1 keeps 0 free to mean that there is no face or no such glyph.
        return std::max(face.object->unitsPerEm(), 1);
    }
    int32_t glyphCount(const GlyphFont& font) override {
        FaceUse face(font);
        return face.object ? face.object->glyphCount() : 0;
    }

private:
    // The face of the font's family for its bold and italic bits, for the call.
    struct FaceUse {
        explicit FaceUse(const GlyphFont& font)
            : wanted{font.font, font.style & (kFontStyleBold | kFontStyleItalic), font.hSize, font.vSize} {
            // A negative font number, such as the -1 of a freshly reset record, asks for no face
            // and leaves object null, which both callers test.
            if (font.font >= 0) object = fontService().acquireFontObject(wanted);
        }
        // The release passes the same spec as the acquisition, which is why the spec is kept as a
        // member. Nothing is released when no face was obtained.
        ~FaceUse() {
            if (object) fontService().releaseFontObject(wanted);
        }
        // A copy would release the one acquired face a second time, so copying is ruled out.
        FaceUse(const FaceUse&) = delete;
        FaceUse& operator=(const FaceUse&) = delete;
        FontSpec wanted;
        registry::FontObject* object = nullptr;
    };
};

FontGlyphOutlines fontOutlines;

constexpr Fixed kDefaultCharacterSize = 12 * kFixedOne;

// The font records of the characters are made as the composition makes them, so that the
// outlines have the sizes the lines were composed with.
StoryFontStatus fontStatusOf(const Story* story) { return StoryFontStatus(story, 0); }

// The sign-extended style word of the attributes.
int32_t styleWord(const StyleCharacterAttributes& a) { return int32_t(int16_t(a.typeStyle)); }

// Where a box's glyph entry lies: its line and the story position of its last character.
struct EntryPlace {
    // Points into the box's own line list and is no copy, so it is good only while those lines
    // stay unchanged.
    const LineRecord* line = nullptr;
    int32_t lineIndex = -1;
    int32_t position = 0;
    GlyphItem item{};
};

// Searches the lines in order for the one whose entries include the index. On false nothing has
// been written to out; that covers an index outside the list and an entry that belongs to no line.
bool entryPlace(const TextBoxItem* box, int32_t index, EntryPlace* out) {
    const LineItemList& lines = box->lines;
    if (index < 0 || index >= lines.itemCount()) return false;
    for (int32_t i = 0; i < lines.lineCount(); ++i) {
        const LineRecord* line = lines.line(i);
        // A negative firstItem marks a line without entries. The range is half open: firstItem 5
        // with itemCount 3 takes the indexes 5, 6 and 7.
        if (line->firstItem < 0 || index < line->firstItem || index >= line->firstItem + line->itemCount) continue;
        out->line = line;
        out->lineIndex = i;
        out->item = lines.item(index);
        // An entry that starts at 10 and covers 3 characters gives 10 + 3 - 1 = 12. A count of 0
        // is taken as 1, so the position never falls before the entry's start.
        out->position = lines.itemStart(index) + std::max<int32_t>(out->item.charCount, 1) - 1;
        return true;
    }
    return false;
}

// The story and the attributes of the character at a position.
struct CharacterFacts {
    Story* story = nullptr;
    StyleCharacterAttributes attributes{};
    uint16_t character = 0;
};
// Reads the format through a font status built for this call. False means no story, a position
// outside the text or no format there; out->story is set even then, so only the result tells
// whether the other fields hold.
bool characterFacts(TextBoxItem* box, int32_t position, CharacterFacts* out) {
    out->story = storyOfTextBox(box);
    if (!out->story || position < 0 || position >= out->story->characterCount()) return false;
    StoryFontStatus status = fontStatusOf(out->story);
    if (!status.characterFormatAt(position, &out->attributes)) return false;
    out->character = out->story->characterAt(position);
    return true;
}


// The class style applies only to the letters that case mapping replaces (those the
// line drawing sets in the reduced font).
bool classStyleApplies(uint16_t c) { return CharIsClassO(c); }

// The entry flags of the record from the glyph item's flags.
int32_t entryFlagsOf(const GlyphItem& item) {
    const auto has = [&](int32_t flag) { return (item.flags & glyphFlagBit(flag)) != 0; };
    int32_t flags = 0;
    if (has(kGlyphSpace)) flags |= kEntrySpace;
    if (has(kGlyphTab)) flags |= kEntryTab;
    if (has(kGlyphInvisible)) flags |= kEntryInvisible;
    if (has(kGlyphLineEnd)) flags |= kEntryLineEnd;
    // A tab or space that is also flagged as a control keeps just its own flag, so kEntryControl
    // is never set together with kEntryTab or kEntrySpace.
    if ((has(kGlyphControl) || has(kGlyphFormatCharacter)) && !has(kGlyphTab) && !has(kGlyphSpace))
        flags |= kEntryControl;
    if (has(kGlyphSpecialRun)) flags |= kEntrySpecial;
    return flags;
}

FontStyleRecord fontRecordOf(TextBoxItem* box, const StyleCharacterAttributes& a) {
    StoryFontStatus status = fontStatusOf(storyOfTextBox(box));
    return status.fontStyleRecordOf(a);
}

// The length of a rule under or through the character: its composed advance when the
// rule runs on into the next character, else its own advance in its font.
Fixed ruleLength(TextBoxItem* box, int32_t index, const CharacterFacts& facts, int32_t mask) {
    // The facts belong to the last character of this entry, while the next entry is judged by its
    // first character, so the two styles compared stand side by side in the story.
    const LineItemList& lines = box->lines;
    const int32_t style = styleWord(facts.attributes);
    if (index + 1 < lines.itemCount()) {
        const int32_t nextFlags = entryFlagsOf(lines.item(index + 1));
        CharacterFacts next;
        const int32_t nextPosition = lines.itemStart(index + 1);
        // The rule runs on only if both characters share a style bit within the mask. An
        // underlined character before one that is merely struck through shares none under the
        // underline mask, so the code falls through to the character's own width.
        if (!(nextFlags & kEntryNoRules) && characterFacts(box, nextPosition, &next) &&
            (styleWord(next.attributes) & mask & style)) {
            // A word underline stops before a word break or a special entry, so there too the
            // character's own width is used in place of the composed advance.
            const bool wordRule = (mask & kGlyphStyleWordUnderline) && (style & kGlyphStyleWordUnderline);
            if (!wordRule || !((nextFlags & kEntryWordBreak) || (nextFlags & kEntrySpecial)))
                if (GlyphMetric* m = box->lines.metricAt(index)) return m->advance;
        }
    }
    // This point is reached for the last entry, for a rule that ends here and when the entry has
    // no metric. Without a font entry the length is 0.
    FontEntryHolder font(fontRecordOf(box, facts.attributes));
    if (!font.entry()) return 0;
    const uint16_t c = facts.character;
    if (isOutlineBlank(c)) return font.entry()->characterWidth(c);
    return font.entry()->glyphWidth(lines.glyphId(index));
}

// One row ties a style bit to two fields of the font record. The member pointers let a single loop
// apply the rows to whichever record is at hand.
struct ScaleFactor {
    int32_t styleBit;
    Fixed FontStyleRecord::*h;
    Fixed FontStyleRecord::*v;
};
// The style effects that scale a glyph, with the font record's factor pair of each; the
// class style last.
constexpr ScaleFactor kScaleFactors[] = {
    {kStyleSuperscript, &FontStyleRecord::superscriptScaleH, &FontStyleRecord::superscriptScaleV},
    {kStyleSubscript, &FontStyleRecord::subscriptScaleH, &FontStyleRecord::subscriptScaleV},
    {kStyleSmallCaps, &FontStyleRecord::smallCapsScaleH, &FontStyleRecord::smallCapsScaleV},
};
// Kept out of the table because it depends on the character as well as on the style bit, and
// because its vertical factor is also reported separately.
constexpr ScaleFactor kClassScaleFactor = {kStyleSuperior, &FontStyleRecord::superiorScaleH,
                                           &FontStyleRecord::superiorScaleV};

}  // namespace

// Both tests read the same class word: a matching sub-kind is not enough when the owner part lies
// above kLastOwnerWithoutModule.
bool isAnchoredItemRun(const StyleCharacterAttributes& a) {
    const uint32_t classWord = uint32_t(a.values16[3]);
    return (classWord & kRunClassModuleMask) <= kLastOwnerWithoutModule &&
           (classWord & kClassSubKindMask) == kRunClassAnchoredItem;
}

bool isOutlineBlank(uint16_t c) { return CharIsClassB(c) || CharIsClassC(c) || c == 15 || c == 16 || c == 0x2002; }

void useFontGlyphOutlines() {
    if (!installedGlyphOutlineSource()) setGlyphOutlineSource(&fontOutlines);
}

namespace {
// Writes out only on success, so initGlyphRecord can try two sets of tables with the same
// variable. The cast turns away a resource that is not a character style.
bool defaultCharacterStyle(ResourceTables* tables, StyleCharacterAttributes* out) {
    if (!tables) return false;
    auto* entry = dynamic_cast<CharacterStyleResource*>(tables->characterStyles.findResourceByIdOrFallback(0, 1));
    if (!entry) return false;
    *out = entry->record.character;
    return true;
}
}  // namespace

void initGlyphRecord(GlyphRecord* record) {
    if (!record) return;
    // Stays -1 if no project id is written, and the project's tables are then passed over.
    int32_t project = -1;
    currentProjectId(&project);
    // The project's default character style; without one the program's, and without that
    // the program's default font at 12 points.
    StyleCharacterAttributes a{};
    ResourceTablesHolder* programTables = defaultResourceTablesHolderIfBuilt();
    // The order sets the precedence: the program's tables are consulted only after the project's
    // have given no style.
    if (defaultCharacterStyle(project != -1 ? resourceTablesOfProject(project) : nullptr, &a) ||
        defaultCharacterStyle(programTables ? programTables->tables() : nullptr, &a)) {
        resetGlyphRecord(record, a.fontNumber, styleWord(a), a.fontSize);
        return;
    }
    // Without a font service the record gets font -1, for which FaceUse acquires no face.
    const int32_t font = fontServiceExists() ? fontService().ResolveDefaultObject() : -1;
    resetGlyphRecord(record, font, 0, kDefaultCharacterSize);
}

// A null record would pass straight through, since initGlyphRecord returns at once on null.
GlyphRecord* newGlyphRecord() {
    GlyphRecord* record = makeGlyphRecord(-1, -1, kFixedOne);
    initGlyphRecord(record);
    return record;
}

// Starts both axes at 1.0 and multiplies in each factor that applies. The font's own scale acts on
// one axis only, chosen by scaleIsVertical. Any of the three outputs may be null.
void computeGlyphScale(const StyleCharacterAttributes& attributes, TextBoxItem* box, bool classApplies, Fixed* h,
                       Fixed* v, Fixed* smallCaps) {
    const FontStyleRecord font = fontRecordOf(box, attributes);
    Fixed sh = kFixedOne, sv = kFixedOne;
    if (font.scaleIsVertical)
        sv = FixedMultiply(sv, font.scale);
    else
        sh = FixedMultiply(sh, font.scale);
    const int32_t style = styleWord(attributes);
    // Factors accumulate when several bits are set. A horizontal font scale of 0.8 with a
    // superscript pair of 0.5 and 0.5 gives 0.4 across and 0.5 down.
    for (const ScaleFactor& f : kScaleFactors)
        if (style & f.styleBit) sh = FixedMultiply(sh, font.*f.h), sv = FixedMultiply(sv, font.*f.v);
    Fixed caps = kFixedOne;
    if ((style & kClassScaleFactor.styleBit) && classApplies) {
        sh = FixedMultiply(sh, font.*kClassScaleFactor.h);
        // The assignment inside the call also keeps the vertical factor for smallCaps, which
        // otherwise stays 1.0.
        sv = FixedMultiply(sv, caps = font.*kClassScaleFactor.v);
    }
    if (h) *h = sh;
    if (v) *v = sv;
    if (smallCaps) *smallCaps = caps;
}

// Adds up the advances of the entries before the index on its own line. With advances 10, 12 and 9
// the third entry stands at x = 22, and the first at 0. The outputs are left alone when the answer
// is false.
bool characterLinePosition(int32_t index, LineItemList& lines, Fixed* x, int32_t* lineOut) {
    for (int32_t i = 0; i < lines.lineCount(); ++i) {
        const LineRecord* line = lines.line(i);
        if (line->firstItem < 0 || index < line->firstItem || index >= line->firstItem + line->itemCount) continue;
        Fixed at = 0;
        for (int32_t e = line->firstItem; e < index; ++e) at += lines.metricAt(e)->advance;
        if (x) *x = at;
        if (lineOut) *lineOut = i;
        return true;
    }
    return false;
}

int32_t characterPlacement(TextBoxItem* box, int32_t index, Fixed origin[2], Fixed* height) {
    ApiCall call;
    Story* story = box ? storyOfTextBox(box) : nullptr;
    if (!story || !story->buffer()) return call.fail(kApiNoObject);
    EntryPlace place;
    // The second test refuses an entry whose position lies past the story's present end, even
    // though the line list still holds it.
    if (!entryPlace(box, index, &place) || place.position >= story->characterCount())
        return call.fail(kApiOutOfRange);
    Fixed x = 0;
    // The result needs no test: entryPlace has just found a line for this index by the same range
    // check.
    characterLinePosition(index, box->lines, &x, nullptr);
    FixedRect bounds;
    itemBounds(*box, &bounds);
    const GlyphMetric* metric = box->lines.metricAt(index);
    if (origin) {
        // With a box top of 100, a baseline of 20 and an offset of -3 the vertical part is 117.
        // With a box left of 50, a line left of 5 and x = 22 the horizontal part is 77.
        origin[0] = bounds.top + place.line->baseline + (metric ? metric->offset : 0);
        origin[1] = bounds.left + place.line->left + x;
    }
    if (height) *height = place.line->bottom - place.line->top;
    return 0;
}

Fixed characterAtTextPosition(const CharacterPositionRequest* request) {
    if (!request || !request->box) return 0;
    int32_t cluster = 0;
    // One entry can stand for several characters, so the text position is first mapped to its
    // entry. The cluster value is required by the call and not used here.
    const int32_t entry = request->box->lines.glyphIndexAt(request->position, &cluster);
    if (entry < 0) return 0;
    Fixed origin[2] = {0, 0}, height = 0;
    if (characterPlacement(request->box, entry, origin, &height) != 0) return 0;
    // The caller's origin is written only after the placement has succeeded, so it keeps its old
    // value when 0 is returned.
    if (request->origin) request->origin[0] = origin[0], request->origin[1] = origin[1];
    return height;
}

// On a text path (item shape codes 1 to 4) a glyph stands where its middle meets the
// path, placed as the path's drawing places it: a line's x is the distance along the path
// and its baseline the path itself. Writes the placement from the box's coordinates to the
// page; false for a box on no path.
bool glyphMatrixOnPath(TextBoxItem* box, int32_t index, const Fixed origin[2], FixedMatrix* out) {
    if (!isTextPathBox(box)) return false;
    const GlyphMetric* metric = box->lines.metricAt(index);
    PathCursor cursor;
    if (!metric || !resetPathCursor(&cursor, box)) return false;
    FixedRect bounds;
    itemBounds(*box, &bounds);
    // Takes the glyph's own offset back out, so an origin of 117 with an offset of -3 gives the
    // baseline 120. The offset then survives as the glyph's distance from the path.
    const Fixed baseline = origin[0] - metric->offset;
    // For an origin at 77, a box left of 50 and an advance of 8, the middle lies 27 + 4 = 31 along
    // the path.
    const Fixed middle = origin[1] - bounds.left + metric->advance / 2;
    // The box's coordinates into the path's own (distance along it, down from the baseline).
    FixedMatrix intoPath, place = kIdentityMatrix;
    translationMatrix(-bounds.left, -baseline, &intoPath);
    // This is the overload that works on a path cursor, not a recursive call; it fills the
    // placement for the one distance given.
    glyphMatrixOnPath(&cursor, middle, &place, 1, kPathAllOptions);
    concatMatrices(&intoPath, &place, out);
    return true;
}

bool isTextPathBox(const ItemObject* box) {
    // A null box yields code 0, which lies outside the range and so answers false.
    const uint16_t code = box ? box->shapeCode & kShapeSelectorMask : 0;
    return code >= 1 && code <= 4;
}

GlyphRecord* glyphRecordForCharacter(GlyphRecord* r, TextBoxItem* box, int32_t index, const TextRuleSettings* rules) {
    useFontGlyphOutlines();
    EntryPlace place;
    CharacterFacts facts;
    // Every check that can answer null stands before the first write to r. A write moved above
    // this line would break the promise to leave the storage untouched.
    if (!r || !box || !entryPlace(box, index, &place) || !characterFacts(box, place.position, &facts)) return nullptr;
    const StyleCharacterAttributes& a = facts.attributes;
    // The storage is the caller's raw memory: nothing in it is owned yet.
    *r = GlyphRecord{};
    resetGlyphRecord(r, -1, -1, kFixedOne);
    int32_t style = styleWord(a);
    const bool classApplies = classStyleApplies(facts.character);
    // Drops the class style for a character it does not affect, so that the stored style agrees
    // with the scales computed below.
    if ((style & kGlyphStyleClassOnly) && !classApplies) style &= ~kGlyphStyleClassOnly;

    if (isAnchoredItemRun(a)) {
        // If the item is not found the record is still returned, with font -1 and no shape, so a
        // caller cannot take a non-null answer as proof of something to draw.
        if (ItemObject* item = findAnchoredItemAt(facts.story, place.position, box)) {
            r->anchoredShape = itemOutlineShape(*item);
            ItemGetTransform(item, &r->placement);
        }
        return r;
    }
    r->font = a.fontNumber;
    r->style = style;
    r->hSize = r->vSize = a.fontSize;
    r->charCode = box->lines.glyphId(index);
    r->lineEntry[0] = place.item.position;
    r->lineEntry[1] = entryFlagsOf(place.item);

    Fixed h = kFixedOne, v = kFixedOne, smallCaps = kFixedOne;
    computeGlyphScale(a, box, classApplies, &h, &v, &smallCaps);
    scalingMatrix(h, v, &r->glyphMatrix);
    r->glyphMatrix.kind = classifyMatrix(r->glyphMatrix);

    const TextRuleSettings automatic;
    const TextRuleSettings& settings = rules ? *rules : automatic;
    // The rule tests read the style stored in the record, and the metrics take the smallCaps
    // factor, so this must follow both the style assignment and computeGlyphScale.
    if (hasUnderlineStyle(*r))
        setUnderlineMetrics(r, settings, ruleLength(box, index, facts, kGlyphStyleUnderlines), smallCaps);
    if (hasStrikeStyle(*r)) setStrikeMetrics(r, settings, ruleLength(box, index, facts, kGlyphStyleStrike), smallCaps);

    Fixed origin[2] = {0, 0};
    characterPlacement(box, index, origin, nullptr);
    r->origin = {origin[0], origin[1]};
    // The path placement takes precedence; the box's transformation is fetched only for a box that
    // is not on a path.
    if (!glyphMatrixOnPath(box, index, origin, &r->placement)) ItemGetTransform(box, &r->placement);
    return r;
}

FixedMatrix* glyphPlacementMatrix(int32_t index, TextBoxItem* box, FixedMatrix* out, Fixed h, Fixed v,
                                  bool applyBoxTransform) {
    if (!out) return out;
    identityMatrix(out);
    EntryPlace place;
    CharacterFacts facts;
    // If the entry or its attributes cannot be found the scales stay 1.0, and the result still
    // moves the glyph to (h, v).
    Fixed sh = kFixedOne, sv = kFixedOne;
    if (box && entryPlace(box, index, &place) && characterFacts(box, place.position, &facts))
        computeGlyphScale(facts.attributes, box, classStyleApplies(facts.character), &sh, &sv, nullptr);
    *out = FixedMatrix{kMatrixGeneral, sh, 0, 0, sv, h, v};
    out->kind = classifyMatrix(*out);
    // Text on a path stands along the path, asked or not.
    const Fixed origin[2] = {v, h};
    FixedMatrix onPath;
    if (box && glyphMatrixOnPath(box, index, origin, &onPath)) {
        FixedMatrix placed;
        // The product goes into a separate matrix because out is itself one of the factors.
        concatMatrices(out, &onPath, &placed);
        *out = placed;
    } else if (applyBoxTransform && box) {
        FixedMatrix boxMatrix;
        ItemGetTransform(box, &boxMatrix);
        FixedMatrix placed;
        concatMatrices(out, &boxMatrix, &placed);
        *out = placed;
    }
    return out;
}

int32_t characterOutline(TextBoxItem* box, int32_t index, bool applyBoxTransform, int32_t, int32_t,
                         ShapeHandle* shape, FixedMatrix* matrix, uint16_t* glyph, int16_t* code) {
    useFontGlyphOutlines();
    // Cleared before any check, so a failing call leaves the caller with null and not a stale
    // handle.
    if (shape) *shape = nullptr;
    Fixed origin[2] = {0, 0};
    // This covers a null box or a missing story before the lines below use them, and its error
    // code is handed on unchanged.
    if (const int32_t placed = characterPlacement(box, index, origin, nullptr); placed != 0) return placed;
    ApiCall call;
    EntryPlace place;
    CharacterFacts facts;
    if (!entryPlace(box, index, &place) || !characterFacts(box, place.position, &facts))
        return call.fail(kApiOutOfRange);
    const StyleCharacterAttributes& a = facts.attributes;
    FixedMatrix placing;
    int16_t answer = kOutlineDone;
    ShapeHandle outline = nullptr;
    uint16_t glyphCode = 0;
    if (isAnchoredItemRun(a)) {
        ItemObject* item = findAnchoredItemAt(facts.story, place.position, box);
        outline = item ? itemOutlineShape(*item) : nullptr;
        identityMatrix(&placing);
        if (item && applyBoxTransform) ItemGetTransform(item, &placing);
    } else {
        glyphPlacementMatrix(index, box, &placing, origin[1], origin[0], applyBoxTransform);
        outline = newEmptyShape();
        if (!outline) {
            // Lack of memory is reported through code alone: the function still returns 0, with a
            // null shape and the matrix filled in.
            answer = memFullErr;
        } else {
            glyphCode = box->lines.glyphId(index);
            // Glyph 0 is not looked up, so the caller receives the empty shape.
            if (glyphCode != 0) {
                ShapeHandle contours = glyphOutlineFor(glyphCode, {a.fontNumber, int16_t(a.typeStyle), a.fontSize});
                if (contours) joinShapes(outline, contours, outline);
                // The joined outline is what is handed on; the separate contours are released here
                // whether or not the join took place.
                disposeHandleRef(&contours);
            }
            if (styleWord(a) & kStylesNotInOutline) answer = kOutlineEffectsLost;
        }
    }
    placing.kind = classifyMatrix(placing);
    // Ownership passes to the caller only if a place for the shape was given; otherwise it is
    // released here.
    if (shape)
        *shape = outline;
    else
        disposeHandleRef(&outline);
    if (matrix) *matrix = placing;
    if (glyph) *glyph = glyphCode;
    if (code) *code = answer;
    return 0;
}

int32_t characterOutlineAtPosition(int32_t position, bool applyBoxTransform, int32_t spare1, int32_t spare2,
                                   ShapeHandle* shape, FixedMatrix* matrix, uint16_t* text, TextBoxItem* box) {
    ApiCall call;
    if (shape) *shape = nullptr;
    ItemObject* item = box ? box : currentItem();
    if (!item || item->kind != kItemTextBox) return call.fail(kApiNoCurrentItem);
    auto* textBox = static_cast<TextBoxItem*>(item);
    Story* story = storyOfTextBox(textBox);
    if (!story || !story->buffer()) return call.fail(kApiNoCurrentItem);
    if (position < 0 || position >= story->characterCount()) return call.fail(kApiNoObject);
    int32_t cluster = 0;
    const int32_t entry = textBox->lines.glyphIndexAt(position, &cluster);
    if (entry < 0) return call.fail(kApiNoObject);
    int16_t code = 0;
    // A nonzero result ends the call before text is written. The softer outcomes arrive in code
    // instead and are dealt with below.
    if (const int32_t failed =
            characterOutline(textBox, entry, applyBoxTransform, spare1, spare2, shape, matrix, nullptr, &code))
        return failed;
    // This is the character at the position asked for. Where one entry covers several characters,
    // the outline belongs to the whole entry but text still receives just this one.
    if (text) *text = story->characterAt(position);
    // A nonzero code does not withdraw the results: with kOutlineEffectsLost the caller gets the
    // shape and matrix, and 2 is both recorded as the error and returned.
    if (code != 0) {
        setLastError(code, code);
        reportApiError();
    }
    return code;
}
