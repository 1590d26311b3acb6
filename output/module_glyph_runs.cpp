/*
 * Notes a module's glyph run in the collection the caller passes, and lists a metafile picture's
 * fonts by way of a temporary collection, so that listing adds nothing to a caller's collection.
 */
#include "output/module_glyph_runs.h"

#include "output/glyph_collection.h"
#include "output/output_passes.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

void addGlyphRun(const GlyphRun& run, GlyphCollection& collection) {
    if (!run.glyphs) return;
    // A run without characters still counts its glyphs, each with character 0.
    for (uint16_t i = 0; i < run.count; ++i)
        addGlyph({run.font, run.style}, run.glyphs[i], {run.encodingFirst, run.encodingSecond},
                 run.characters ? run.characters[i] : 0, true, collection);
}

int32_t fontsOf(ItemObject* picture, std::vector<FontKey>& keys) {
    ApiCall call;
    if (!picture) return call.fail(kApiNoObject);
    MetafileGlyphCollector* collector = metafileGlyphCollector();
    if (!collector) return 0;
    GlyphCollection found;
    collector->collectGlyphs(picture, found);
    for (const auto& [order, entry] : found.entries()) keys.push_back(order.key);
    // The keys were copied out above, so they outlive the entries released here.
    freeGlyphCollectionEntries(found);
    return 0;
}
