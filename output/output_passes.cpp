/*
 * Gathers into one GlyphCollection the glyphs and fonts that the pages of a job draw.
 * collectJobGlyphs walks the job's page references, picks a pass kind for each item that meets its
 * page, runs a short-lived pass for it, then runs the job-level passes and finalises the
 * collection. Text passes share one map of story uses during the run, and it is emptied after a
 * hook that has handlers. The job-level passes sit in a program-wide factory that is deleted when
 * the run ends, because they hold a reference to the job.
 */
#include "output/output_passes.h"
#include "output/font_download_table.h"
#include "output/page_information.h"
#include "output/page_list.h"
#include "document/document_operations.h"
#include "resources/resource_list.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <cstring>
#include <string>
#include <unordered_map>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "geometry/fixed_values.h"
#include "fonts/fallback_fonts.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_families.h"
#include "fonts/font_service.h"
#include "fonts/font_list.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/item_predicates.h"
#include "items/prototype_items.h"
#include "items/tracker_geometry.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_type_tests.h"
#include "output/font_options.h"
#include "output/output_kinds.h"
#include "output/picture_output.h"
#include "resources/resource_tables.h"
#include "text/composition/character_widths.h"
#include "text/stories/box_stories.h"
#include "text/stories/format_records.h"
#include "text/text_attribute_tables.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "items/line_frame_geometry.h"

namespace {

constexpr Fixed kOnePoint = 0x10000;

// The built-in texts of the job-level passes and the fonts they are set in.
constexpr char16_t kMarksText[] = u"CyanMagentaYellowBlack 0123456789:/-.,()Page of";
constexpr const char* kFixedTextFontName = "Courier";
constexpr char16_t kFixedText[] = u"Galley";

OutputPassFactory* gFactory = nullptr;
// Set while outputPassFactory builds the factory: a nested request then gets the pointer as it
// stands, possibly null, instead of building a second one.
bool gFactoryBusy = false;
bool gCleanupAdded = false;
// Not owned: it is replaced and dropped without a delete, so whoever installs a collector keeps it
// alive until it is dropped.
MetafileGlyphCollector* gMetafileCollector = nullptr;

const PrintSettings* settingsOf(const KindJob& job) { return job.settings(); }
// A job without settings reads as flag word 0, so its picture passes add nothing and it asks for
// no registration marks.
uint32_t outputFlagsOf(const KindJob& job) {
    const PrintSettings* s = settingsOf(job);
    return s ? s->outputFlags : 0;
}


// The glyphs of a built-in text in a font found by its built-in name; nothing when the
// font list does not have it.
void addTextInNamedFont(const char* fontName, const std::u16string& text, GlyphCollection& collection) {
    int16_t font = 0, which = 0;
    if (findFontByName(fontName, &font, &which) != 0) return;
    // Each character goes in as a string of its own so that it can carry its own encoding key; the
    // style is plain 0 whatever findFontByName reports in which.
    for (char16_t c : text) psWriteStringGlyphs(std::u16string(1, c), {font, 0}, encodingKeyOfCharacter(c), collection);
}

// Runs a job-level pass into a fresh collection and merges that into the job's.
void runMergedPass(OutputPass* pass, GlyphCollection& collection) {
    if (!pass) return;
    // The pass fills an empty collection over the same font source, so its additions reach the
    // job's collection in a single merge once it is done.
    GlyphCollection fresh(&collection.source());
    pass->run(fresh);
    mergeGlyphCollection(fresh, collection);
    freeGlyphCollectionEntries(fresh);
}

void callItemGlyphsHook(GlyphCollection& collection, ItemObject* item) {
    if (countHookHandlers(kHookItemGlyphs) <= 0) return;
    ItemGlyphsHookBlock block;
    block.hook = kHookItemGlyphs;
    block.collection = ObjectRefOf(&collection);
    block.item = item ? ObjectRefOf(item) : 0;
    callHookHandlers(kHookAllModules, kHookItemGlyphs, &block, 0, nullptr);
}

}  // namespace

namespace {

// The uses of a story's text, condensed: the same glyphs in the same order of first use, each
// with how often the text's walk would have added it.
std::vector<StoryGlyphUse> storyGlyphUses(Story& story, GlyphFontSource& source) {
    std::vector<StoryGlyphUse> uses;
    // Index in `uses` by {font, style, character}; the glyph of a character is asked once.
    std::unordered_map<uint64_t, size_t> at;
    const auto use = [&](FontKey key, char16_t c) {
        // The three parts get separate bit fields: font 3, style 1 and 'A' (0x41) give
        // 0x0000000300010041. The casts to uint16_t come first because a negative font or style
        // would otherwise extend its sign over the neighbouring fields.
        const uint64_t k = uint64_t(uint16_t(key.font)) << 32 | uint64_t(uint16_t(key.style)) << 16 | c;
        // uses.size() is the index the new element is about to take, so the push_back must follow
        // directly. A new use starts at 0 times and is counted below: "aab" gives a 2 and b 1.
        auto [it, made] = at.try_emplace(k, uses.size());
        if (made) uses.push_back({key, c, source.glyphOfCharacter(key, c), 0, false});
        uses[it->second].times += 1;
    };
    const FormatRecords& records = story.tables()->formatRecords();
    int32_t position = 0;
    const int32_t length = story.characterCount();
    const bool fallbacksOn = fallbackFontsOn();
    StoryFontStatus fonts(&story, 0);
    for (int32_t i = 0; i < story.characterRunCount() && position < length; ++i) {
        const StoryRun run = story.characterRun(i);
        const StyleCharacterAttributes a = records.characterRecord(run.record).attributes;
        const FontKey key{a.fontNumber, normalizeGlyphStyle(int16_t(a.typeStyle))};
        // The end is clamped both ways: a negative run length counts as 0, and at position 10 of a
        // 40-character story a run of 50 ends at 40. The walk therefore never asks for a character
        // past the text.
        const int32_t end = std::min(length, position + std::max(run.length, 0));
        // The run is still stepped over, or the next run would read this one's characters. The use
        // is not indexed in `at`, so each such run adds an entry of its own, and its key never
        // takes part in counting.
        if (!source.fontExists(a.fontNumber)) {
            uses.push_back({key, 0, 0, 0, true});
            position = end;
            continue;
        }
        // A character the run's font lacks is drawn in its fallback font: its glyph is
        // collected there.
        std::optional<FontEntryHolder> runFont;
        FallbackFontEntries fallbacks;
        if (fallbacksOn) runFont.emplace(fonts.fontStyleRecordOf(a));
        // Fallbacks are looked up only when the cache entry obtained for the run is really in the
        // run's font; otherwise its characters stay under the run's own key.
        const FontCacheEntry* entry =
            runFont && runFont->entry() && runFont->entry()->record().font == a.fontNumber ? runFont->entry() : nullptr;
        for (; position < end; ++position) {
            const char16_t c = char16_t(story.characterAt(position));
            // Only the font number may change below. The style stays the run's, so a fallback
            // glyph is collected under the fallback font with the run's style.
            FontKey glyphKey = key;
            // Control characters and spaces skip the look-up and are counted in the run's font.
            if (entry && c >= 32 && !isSpaceCharacter(c))
                if (const FontCacheEntry* fallback = fallbacks.entryFor(*entry, c))
                    glyphKey.font = int16_t(fallback->record().font);
            use(glyphKey, c);
        }
        // Composition may break any line of the run with a hyphen.
        use(key, u'-');
    }
    return uses;
}

}  // namespace

void TextItemPass::textItemGlyphs(GlyphCollection& collection) {
    Story* story = storyOf(story_);
    // A story that can no longer be found, or one without tables, adds nothing.
    if (!story || !story->tables()) return;
    std::vector<StoryGlyphUse> walked;
    const std::vector<StoryGlyphUse>* uses = nullptr;
    if (shared_) {
        auto it = shared_->find(story);
        // The stored glyph numbers come from this collection's font source, so one map must serve
        // only collections with the same source.
        if (it == shared_->end()) it = shared_->emplace(story, storyGlyphUses(*story, collection.source())).first;
        // A std::map keeps its elements in place, so this pointer holds through the loop below as
        // long as the map is not cleared.
        uses = &it->second;
    } else {
        walked = storyGlyphUses(*story, collection.source());
        uses = &walked;
    }
    // The uses are added in full for each box: a story with 200 times 'e' in a chain of 3 boxes is
    // walked once with a shared map, yet counts 3 x 200 = 600.
    for (const StoryGlyphUse& u : *uses) {
        if (u.entryOnly) addFontEntry(u.key, collection);
        else addGlyphUses(u.key, u.glyph, encodingKeyOfCharacter(u.character), uint16_t(u.character), true, u.times, collection);
    }
}

bool PicturePass::picturesOutput() const { return (outputFlagsOf(job_) & kOutputPictureModeMask) != 0; }

void EpsFontPass::run(GlyphCollection& collection) {
    if (!picturesOutput()) return;
    EpsPictureInfo info;
    // Declared before the read, so the scope covers a failed read as well as a good one.
    const EpsPictureInfoScope freed(info);
    if (readEpsPictureInfo(item_, kEpsReadFonts, &info) == 0) {
        // A return in the lambda skips one name only. A font must be found, not be marked missing
        // and, when the job has font options, have its download flag set; without options the flag
        // is not asked for.
        forEachPackedText(info.neededFonts, [&](const std::string& name) {
            int16_t font = 0, which = 0;
            if (findFontByName(name, &font, &which) != 0) return;
            if (fontObjectIsMissing(font)) return;
            if (job_.fontOptions && !fontDownloadFlag(*job_.fontOptions, font)) return;
            // The file's text is not examined for characters, so the request is for the font as a
            // whole; the second result of findFontByName serves as the style of the key.
            addFontGlyphs({font, which}, collection, false);
        });
    }
}

void MetafileFontPass::run(GlyphCollection& collection) {
    if (!picturesOutput() || !gMetafileCollector) return;
    gMetafileCollector->collectGlyphs(item_, collection);
}

void PageInformationPass::pageInformationGlyphs(GlyphCollection& collection) {
    // The marks' own texts, and what the page information line prints: the document's
    // title, the moment, and the label of each page of the job.
    std::string line;
    // Without an open document record only the marks' own text is collected.
    if (DocumentRecord* record = openDocumentRecord(job_.jobDocument)) {
        String title;
        documentDisplayTitle(*record, title);
        line += std::string(title.view());
        std::string when;
        // The time is read now and not when the line is printed; kMarksText holds all ten digits,
        // so a later time needs no further digits.
        dateTimeText(when);
        line += when + interfaceString(kPageInformationPageText);
        for (int32_t i = 0, count = job_.pageReferences ? pageEntryCount(job_.pageReferences) : 0; i < count; ++i) {
            PageRef ref;
            // The entry is copied out of the handle, so ref stays valid whatever the label look-up
            // does to the list's block.
            std::memcpy(&ref, *job_.pageReferences + size_t(i) * sizeof ref, sizeof ref);
            String label;
            if (pageLabelText(*record, ref.page, label, false) == 0) line += std::string(label.view());
        }
    }
    std::u16string text(kMarksText);
    // The line is shown byte by byte.
    for (unsigned char c : line) text += char16_t(c);
    addTextInNamedFont(kDefaultDownloadFontName, text, collection);
}

void FixedTextPass::run(GlyphCollection& collection) { addTextInNamedFont(kFixedTextFontName, kFixedText, collection); }

void ItemHookPass::run(GlyphCollection& collection) { callItemGlyphsHook(collection, item_); }

void setMetafileGlyphCollector(MetafileGlyphCollector* collector) { gMetafileCollector = collector; }
MetafileGlyphCollector* metafileGlyphCollector() { return gMetafileCollector; }
void dropMetafileGlyphCollector() { gMetafileCollector = nullptr; }

// The job counts only on the first request of a kind; later requests get the same pass with its
// first job. The factory must therefore not be carried over from one job to the next.
OutputPass* OutputPassFactory::cachedPass(int32_t kind, KindJob& job) {
    if (kind == kPageInformationPass) {
        if (!pageInformation_) pageInformation_ = std::make_unique<PageInformationPass>(job);
        return pageInformation_.get();
    }
    if (kind == kFixedTextPass) {
        if (!fixedText_) fixedText_ = std::make_unique<FixedTextPass>(job);
        return fixedText_.get();
    }
    return nullptr;
}

OutputPass* OutputPassFactory::builtPass(int32_t kind) const {
    if (kind == kPageInformationPass) return pageInformation_.get();
    if (kind == kFixedTextPass) return fixedText_.get();
    return nullptr;
}

OutputPassFactory* outputPassFactory() {
    if (gFactory || gFactoryBusy) return gFactory;
    gFactoryBusy = true;
    gFactory = new OutputPassFactory;
    // The factory is built anew for each run, but the callback is registered only once;
    // gCleanupAdded is not reset when the factory is deleted.
    if (!gCleanupAdded) {
        addCleanupCallback(deleteOutputPassFactory);
        gCleanupAdded = true;
    }
    gFactoryBusy = false;
    return gFactory;
}

void deleteOutputPassFactory() {
    delete gFactory;
    // Cleared so that the next request builds a new factory instead of getting a dangling pointer,
    // and so that the clean-up callback finds nothing left to delete after a finished run.
    gFactory = nullptr;
}

// Text boxes and pictures with a font pass of their own do not get the per-item hook call; lines
// and the remaining pictures do. An item of another kind gets no pass at all.
int32_t outputPassKind(ItemObject* item) {
    if (!item) return kNoPass;
    switch (item->kind) {
    case kItemTextBox:
        return kTextGlyphPass;
    case kItemPictureBox: {
        ItemObject* box = outputPictureBox(item);
        if (!box) return kItemHookPass;
        PictureOutputQueries& queries = pictureOutputQueries();
        // The class is tested before the EPS question, so a picture that is not imported goes on
        // to the file type test even if isEps would accept it.
        if (queries.pictureClass(box) == kPictureImported && queries.isEps(box)) return kEpsFontPass;
        const uint32_t type = queries.fileType(box);
        if (type == kMetafileFileType || type == kSpreadsheetFileType)
            return kMetafileFontPass;
        return kItemHookPass;
    }
    case kItemLine:
        return kItemHookPass;
    default:
        return kNoPass;
    }
}

OutputPass* createOutputPass(OutputPassFactory* factory, int32_t kind, ItemObject* item, KindJob& job) {
    switch (kind) {
    case kTextGlyphPass: {
        ItemObject* box = isPrototypeItem(prototypeItems(), item) ? resolvePrototypeItem(item) : item;
        return new TextItemPass(storyRefOfTextBox(box));
    }
    case kEpsFontPass:
        return new EpsFontPass(outputPictureBox(item), job);
    case kMetafileFontPass:
        return new MetafileFontPass(outputPictureBox(item), job);
    case kPageInformationPass:
    case kFixedTextPass:
        return factory ? factory->cachedPass(kind, job) : nullptr;
    case kItemHookPass:
        return new ItemHookPass(item);
    default:
        return nullptr;
    }
}

bool locatePageRef(const PageRef& ref, PageLocation* out) {
    DocumentRecord* document = openDocumentRecord(ref.documentId);
    if (!document || !out) return false;
    locatePage(*document, out, ref.page, !ref.master, ref.master != 0);
    // Both the spread and the position within it must be known; *out may have been written even
    // when the answer is false.
    return out->spread != kPageNotFound && out->position != kPageNotFound;
}

SpreadRecord* spreadOfPageRef(const PageRef& ref, const PageLocation& location) {
    DocumentRecord* document = openDocumentRecord(ref.documentId);
    if (!document) return nullptr;
    // The same index counts in two different sequences, so the reference must be the one the
    // location was made from: its master flag decides which sequence is meant.
    return ref.master ? spreadRecordAt(*document, location.spread) : documentSpreadAt(*document, location.spread);
}

PageMargins pageMarginsOfRef(KindJob& job, const PageLocation& location) {
    // Without a handler the margins are all zero and the page is tested at its plain width.
    if (countHookHandlers(kHookPageMargins) <= 0) return {};
    PageMarginsHookBlock block;
    // Copies as many bytes as the block's field holds, 10, so the start of PageLocation is part of
    // what handlers see and its layout cannot change freely.
    std::memcpy(block.location, &location, sizeof block.location);
    callHookHandlers(kHookAllModules, kHookPageMargins, &block, 0, nullptr);
    PageMargins m = block.margins;
    const PrintSettings* settings = settingsOf(job);
    // Margins not yet in output coordinates are multiplied by the inverse scale: 9.0 with an
    // inverseScale of 2.0 becomes 18.0. An inverseScale of 0 leaves them as given instead of
    // wiping them out.
    if (!(block.flags & kMarginsInOutputCoordinates) && settings && settings->inverseScale) {
        const Fixed scale = settings->inverseScale;
        m.left = FixedMultiply(m.left, scale);
        m.top = FixedMultiply(m.top, scale);
        m.right = FixedMultiply(m.right, scale);
        m.bottom = FixedMultiply(m.bottom, scale);
    }
    return m;
}

bool itemOnPage(const PageMargins& margins, const ItemObject* item, const PageRef& ref, const PageLocation& location) {
    DocumentRecord* document = openDocumentRecord(ref.documentId);
    if (!document || !item) return false;
    // A named object, so it holds until the function returns: the spread look-up and the item's
    // bounds are both worked out under it.
    DocumentSwitch onDocument(documentTable().documentIndexOfId(ref.documentId));
    SpreadRecord* spread = spreadOfPageRef(ref, location);
    if (!spread || item->spreadLink != spread) return false;
    const PageEntry* page = spreadPageEntry(*spread, location.position);
    if (!page) return false;
    FixedRect bounds = trackedBounds(item);
    RectOffset(&bounds, -kOnePoint, -kOnePoint);
    // The page's column of the spread, widened by the margins; the document keeps no page
    // height, so the page reaches as far down as the spread does.
    FixedRect area;
    // With leftEdge 612, pageWidth 612 and margins of 9 the column runs from 603 to 1233. The page
    // to its left, at 0, reaches 621, so an item between 603 and 621 can meet both pages and is
    // then run once for each.
    area.left = page->leftEdge - margins.left;
    area.right = page->leftEdge + document->settings.pageWidth + margins.right;
    area.top = kFixedMin;
    area.bottom = kFixedMax;
    FixedRect meet;
    return RectIntersect(bounds, area, &meet);
}

// Returned by reference, so the option is switched on by writing through the result; it starts at
// 0.
uint8_t& startupOptionFlag() {
    static uint8_t flag = 0;
    return flag;
}

void forEachJobPage(const KindJob& job,
                    const std::function<void(const PageRef&, const PageLocation&, SpreadRecord*)>& visit) {
    // The division drops an incomplete entry at the end: 20 bytes hold 2 references of 8.
    const int32_t refs = job.pageReferences ? HandleSize(job.pageReferences) / int32_t(sizeof(PageRef)) : 0;
    for (int32_t i = 0; i < refs; ++i) {
        // The handle is dereferenced anew on each turn and the reference copied out, so no pointer
        // into the list is held across visit, which may run module code.
        const PageRef ref = readRecord<PageRef>(*job.pageReferences + i * sizeof(PageRef), false);
        PageLocation location;
        // A page its document does not have is passed over; the walk goes on with the next
        // reference.
        if (!locatePageRef(ref, &location)) continue;
        if (SpreadRecord* spread = spreadOfPageRef(ref, location)) visit(ref, location, spread);
    }
}

int32_t collectJobGlyphs(GlyphCollection& collection, KindJob& job) {
    OutputPassFactory* factory = outputPassFactory();
    // The factory and its cached passes (which hold this job) go at the end of the run,
    // also when a pass or a module fails part way.
    struct FactoryOfRun {
        ~FactoryOfRun() { deleteOutputPassFactory(); }
    } factoryOfRun;
    StoryGlyphUses storyUses;
    // A module may change or delete a story while it is called: the uses walked before it
    // are not kept past the call.
    const auto afterModules = [&](int16_t hook) {
        if (countHookHandlers(hook) > 0) storyUses.clear();
    };
    forEachJobPage(job, [&](const PageRef& ref, const PageLocation& location, SpreadRecord* spread) {
        const PageMargins margins = pageMarginsOfRef(job, location);
        afterModules(kHookPageMargins);
        for (ItemObject* item = spread->firstItem; item; item = item->next) {
            if (keptFromOutput(item)) continue;
            if (!itemOnPage(margins, item, ref, location)) continue;
            const int32_t kind = outputPassKind(item);
            if (kind == kNoPass) continue;
            // The unique_ptr may own this pass because outputPassKind yields only kinds 0, 1, 2, 3
            // and 6. A pass of kind 4 or 5 belongs to the factory and would be deleted twice.
            std::unique_ptr<OutputPass> pass(createOutputPass(factory, kind, item, job));
            // Must come before run, which otherwise walks the story for this box alone. The cast
            // is valid because createOutputPass makes a TextItemPass for this kind.
            if (pass && kind == kTextGlyphPass) static_cast<TextItemPass&>(*pass).shareStoryUses(&storyUses);
            if (pass) pass->run(collection);
            // With no handler installed the map survives hook items, so chained boxes further on
            // still find their story in it.
            if (kind == kItemHookPass) afterModules(kHookItemGlyphs);
        }
    });
    const uint32_t flags = outputFlagsOf(job);
    // Either mark bit is enough, while the tiling bits form one field and must equal the automatic
    // value exactly, hence the mask and comparison.
    if ((flags & kOutputRegistrationMarks) || (flags & kOutputTilingMask) == kOutputAutomaticTiling)
        runMergedPass(factory ? factory->cachedPass(kPageInformationPass, job) : nullptr, collection);
    if (startupOptionFlag()) runMergedPass(factory ? factory->cachedPass(kFixedTextPass, job) : nullptr, collection);
    // Placed after the passes and before finalising, so that handlers see what the job has
    // collected and their own additions are finalised with it.
    callItemGlyphsHook(collection, nullptr);
    // A glyph used more often than its count can say stays as added: the writer still
    // downloads it.
    (void)finalizeGlyphCollection(collection);
    return 0;
}
