// The output passes of a job: before its PostScript is written, collectJobGlyphs runs a
// pass over every page item that lies on a page of the job (the text of a text box, the
// fonts an EPS or metafile picture needs, what modules draw for an item), then the
// job-level passes (the page marks, a built-in text) and the modules' hook, so that the
// font writer downloads exactly the glyphs the job draws. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "document/document_pages.h"
#include "output/glyph_collection.h"
#include "output/print_settings.h"
#include "output/sheet_placement.h"
#include "text/stories/story.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
class KindJob;
class SpreadRecord;

// A page of the job: {document id, page number, master flag}.
#define PAGE_REF_FIELDS(FIELD)            \
    FIELD(documentId, 0, int32_t, swap)   \
    FIELD(page, 4, int16_t, swap)         \
    FIELD(master, 6, uint8_t, keep)       \
    FIELD(reserved, 7, uint8_t, keep)
GALLEY_RECORD(PageRef, 8, PAGE_REF_FIELDS)

// The margins by which a page is widened for the on-page test.
#define PAGE_MARGINS_FIELDS(FIELD)     \
    FIELD(left, 0, Fixed, swap)        \
    FIELD(top, 4, Fixed, swap)         \
    FIELD(right, 8, Fixed, swap)       \
    FIELD(bottom, 12, Fixed, swap)
GALLEY_RECORD(PageMargins, 16, PAGE_MARGINS_FIELDS)

// Hook 305: modules give the margins of a page; flag 2: already in output coordinates.
constexpr int16_t kHookPageMargins = 305;
constexpr uint8_t kMarginsInOutputCoordinates = 2;
#define PAGE_MARGINS_HOOK_FIELDS(FIELD)     \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(margins, 8, PageMargins, swap)    \
    FIELD(location, 24, uint8_t[10], keep)  \
    FIELD(flags, 34, uint8_t, keep)         \
    FIELD(spare, 35, uint8_t, keep)
GALLEY_RECORD(PageMarginsHookBlock, 36, PAGE_MARGINS_HOOK_FIELDS)

// Hook 810: modules add the glyphs of an item (0: the job-level call).
constexpr int16_t kHookItemGlyphs = 810;
#define ITEM_GLYPHS_HOOK_FIELDS(FIELD)     \
    FIELD(hook, 0, int32_t, swap)          \
    FIELD(reserved, 4, int32_t, swap)      \
    FIELD(collection, 8, uint32_t, swap)   \
    FIELD(item, 12, uint32_t, swap)
GALLEY_RECORD(ItemGlyphsHookBlock, 16, ITEM_GLYPHS_HOOK_FIELDS)

// Output flags the passes read.
constexpr uint32_t kOutputRegistrationMarks = 0x200 | 0x400;
// The tiling bits are sheet_placement.h's.

// Pass kinds.
enum : int32_t {
    kNoPass = 0,
    kTextGlyphPass = 1,
    kEpsFontPass = 2,
    kMetafileFontPass = 3,
    kPageInformationPass = 4,
    kFixedTextPass = 5,
    kItemHookPass = 6,
};

class OutputPass {
public:
    virtual ~OutputPass() = default;
    virtual void run(GlyphCollection&) {}
};

// The glyph uses of a story's text condensed: each {font, style, character} once, in order
// of first use, with how often it occurs (a font that is not installed: its entry alone).
struct StoryGlyphUse {
    FontKey key;
    char16_t character = 0;
    uint16_t glyph = 0;
    uint32_t times = 0;
    bool entryOnly = false;
};
// The condensed uses of the stories a job's text passes have walked: every box of a chain
// shows its whole story, so the story is walked once and its uses added again for each box.
using StoryGlyphUses = std::map<const Story*, std::vector<StoryGlyphUse>>;

// Kind 1: the glyphs of a text item's story, run by run, each run's hyphen with them (a
// line may end in one); a run in a font that is not installed gives its font alone.
class TextItemPass : public OutputPass {
public:
    explicit TextItemPass(StoryRef story) : story_(story) {}
    void run(GlyphCollection& collection) override { textItemGlyphs(collection); }
    void textItemGlyphs(GlyphCollection& collection);
    // Where the job keeps the stories' uses for its other boxes (none: the pass walks its story).
    void shareStoryUses(StoryGlyphUses* uses) { shared_ = uses; }

private:
    StoryRef story_;
    StoryGlyphUses* shared_ = nullptr;
};

// Kinds 2 and 3: a picture's item and the job.
class PicturePass : public OutputPass {
public:
    PicturePass(ItemObject* item, KindJob& job) : item_(item), job_(job) {}

protected:
    bool picturesOutput() const;
    ItemObject* item_;
    KindJob& job_;
};

class EpsFontPass : public PicturePass {
public:
    using PicturePass::PicturePass;
    void run(GlyphCollection& collection) override;
};

class MetafileFontPass : public PicturePass {
public:
    using PicturePass::PicturePass;
    void run(GlyphCollection& collection) override;
};

// The texts of the page marks and the page information line (the document's title, the
// moment, the job's page labels), in the marks font.
class PageInformationPass : public OutputPass {
public:
    explicit PageInformationPass(KindJob& job) : job_(job) {}
    void run(GlyphCollection& collection) override { pageInformationGlyphs(collection); }
    void pageInformationGlyphs(GlyphCollection& collection);
    KindJob& job() const { return job_; }

private:
    KindJob& job_;
};

// A built-in text in a font found by its built-in name.
class FixedTextPass : public OutputPass {
public:
    explicit FixedTextPass(KindJob& job) : job_(job) {}
    void run(GlyphCollection& collection) override;
    KindJob& job() const { return job_; }

private:
    KindJob& job_;
};

class ItemHookPass : public OutputPass {
public:
    explicit ItemHookPass(ItemObject* item) : item_(item) {}
    void run(GlyphCollection& collection) override;

private:
    ItemObject* item_;
};

// The fonts of a metafile picture, handed to the program-wide collector that adds their
// glyphs; the picture code installs it (none: metafile pictures add nothing).
class MetafileGlyphCollector {
public:
    virtual ~MetafileGlyphCollector() = default;
    virtual void collectGlyphs(ItemObject* picture, GlyphCollection& collection) = 0;
};
void setMetafileGlyphCollector(MetafileGlyphCollector* collector);
// The installed collector (null for none); dropping it forgets it.
MetafileGlyphCollector* metafileGlyphCollector();
void dropMetafileGlyphCollector();

// The maker of passes for one collection run; it keeps the page marks and built-in text
// passes, built with the job of their first request.
class OutputPassFactory {
public:
    OutputPass* cachedPass(int32_t kind, KindJob& job);
    // The cached pass of the kind when it has been built; null otherwise.
    OutputPass* builtPass(int32_t kind) const;

private:
    std::unique_ptr<PageInformationPass> pageInformation_;
    std::unique_ptr<FixedTextPass> fixedText_;
};
// Built on first use; deleteOutputPassFactory drops it (and the clean-up at exit).
OutputPassFactory* outputPassFactory();
void deleteOutputPassFactory();

int32_t outputPassKind(ItemObject* item);
// Null for kind 0. Passes of kinds 1, 2, 3 and 6 are the caller's; 4 and 5 the factory's.
OutputPass* createOutputPass(OutputPassFactory* factory, int32_t kind, ItemObject* item, KindJob& job);

// The page's location in its document (false for a page the document does not have),
// and the spread that holds it.
bool locatePageRef(const PageRef& ref, PageLocation* out);
SpreadRecord* spreadOfPageRef(const PageRef& ref, const PageLocation& location);
PageMargins pageMarginsOfRef(KindJob& job, const PageLocation& location);
// Each page of the job's page list that its document has, in list order, with its location
// and spread.
void forEachJobPage(const KindJob& job,
                    const std::function<void(const PageRef&, const PageLocation&, SpreadRecord*)>& visit);
// Whether the item lies on the page's spread and meets the page widened by the margins.
bool itemOnPage(const PageMargins& margins, const ItemObject* item, const PageRef& ref, const PageLocation& location);

// The program-wide start-up option that adds the built-in text pass to every job.
uint8_t& startupOptionFlag();

// Runs every pass of the job into the collection and finalises it; 0.
int32_t collectJobGlyphs(GlyphCollection& collection, KindJob& job);
