#include "app/open_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "app/sample_text.h"
#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/open/document_file_job.h"
#include "document/open/open_document.h"
#include "document/open/open_document_path.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "fonts/font_service.h"
#include "items/item_box_drawing.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"
#include "items/text_box_item.h"
#include "output/postscript_job.h"
#include "resources/resource_tables.h"
#include "text/stories/story.h"
#include "text/text_attribute_tables.h"
#include "fileformat/picture_device.h"
#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/files.h"
#include "toolbox/raster.h"
#include "toolbox/result_text.h"

namespace {

void complain(const std::string& message) { std::fprintf(stderr, "galley: %s\n", message.c_str()); }

const char* kindName(uint8_t kind) {
    switch (kind) {
    case kItemGroup: return "groups";
    case kItemTextBox: return "text boxes";
    case kItemPictureBox: return "picture boxes";
    case kItemLine: return "lines";
    default: return "other items";
    }
}


int32_t points(Fixed f) { return f >> 16; }

// One page of a spread as a picture: white paper with the spread's items as the layout
// view draws them (each box outlined, picture boxes in grey), in points. 0, or the error;
// a picture that could not be written whole is not kept.
OSErr drawPage(const DocumentRecord& layout, const SpreadRecord& spread, Fixed left, Fixed width,
               const std::string& folder, const std::string& stem, std::string* pathOut) {
    // The model keeps no page height: the page is of letter proportions, and tall enough
    // for the spread's items.
    const int32_t w = std::max(1, points(width));
    int32_t h = w * 11 * 2 / 17;
    for (ItemObject* item : spreadItemsInOrder(const_cast<SpreadRecord&>(spread))) {
        FixedRect b;
        itemBounds(*item, &b);
        if (b.bottom > b.top) h = std::max(h, std::min(points(b.bottom), 0x4000));
    }
    LayoutView* view = layout.layoutView;
    if (!view) return paramErr;
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap = CreateCompatibleBitmap(0, w, h);
    if (!dc || !bitmap) {
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
        return memFullErr;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH paper = CreateSolidBrush(ColorRefOf(0xFF, 0xFF, 0xFF));
    SysRect all{0, 0, w, h};
    FillRect(dc, &all, paper);
    {
        // At full size, the page's left edge at the picture's.
        const Fixed scale = view->viewScale();
        view->setViewScale(kFixedOne);
        DcPictureDevice device(dc);
        DeviceTransform shift;
        shift.tx = -left / 65536.0;
        device.setTransform(shift);
        drawSpreadItems(spread, *view, device);
        view->setViewScale(scale);
    }
    std::vector<uint8_t> png;
    OSErr err = RasterEncodePng(*BitmapRaster(bitmap), &png);
    SelectObject(dc, oldBitmap);
    DeleteObject(paper);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (err) return err;
    std::vector<int16_t> refs;
    std::vector<std::string> paths;
    if ((err = FileCreateNumbered(folder.c_str(), stem.c_str(), {".png"}, &refs, &paths))) return err;
    *pathOut = paths[0];
    int32_t count = static_cast<int32_t>(png.size());
    err = FileWrite(refs[0], &count, png.data());
    if (!err && count != static_cast<int32_t>(png.size())) err = ioErr;
    if (err) {
        FileCloseAndDelete(refs[0]);
        return err;
    }
    return FileClose(refs[0]);
}

// Composes the story of each text chain of the layout into its boxes, as the layout
// view would before drawing them, and says what came of it.
void composeLayoutText(DocumentRecord& layout) {
    TextAttributeTables* tables = layout.model ? layout.model->textAttributeTables : nullptr;
    if (!tables) return;
    for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(layout, s); ++s)
        for (ItemObject* item : spreadItemsInOrder(*spread)) {
            TextBoxItem* first = asTextBox(item);
            if (!first || first->previousBox) continue;
            Story* story = storyOf(tables->storyOfItem(first));
            if (!story || story->characterCount() == 0) continue;
            ComposedChain chain;
            if (!composeChain(first, story, &chain)) {
                std::printf("    the text chain of text box %d could not be composed\n", first->itemId);
                continue;
            }
            std::printf("    text chain of text box %d: %d characters composed into %d lines in %d of its %d boxes",
                        first->itemId, chain.storyCharacters, chain.lines, chain.boxesWithText, chain.boxes);
            if (chain.overflowCharacters > 0) std::printf(", %d characters did not fit", chain.overflowCharacters);
            if (chain.fontSubstituted) std::printf(", set in DejaVu Sans for its missing font");
            std::printf(".\n");
        }
}

// Prints the layout to a new PostScript file STEM-N.ps, as printing to a file does. False
// when it cannot, which is said on the error output; no half-written file is kept.
bool printLayout(DocumentRecord& layout, const std::string& folder, const std::string& stem) {
    std::vector<int16_t> refs;
    std::vector<std::string> paths;
    if (OSErr err = FileCreateNumbered(folder.c_str(), stem.c_str(), {".ps"}, &refs, &paths)) {
        complain("cannot make a PostScript file for layout \"" + layout.name.str() + "\" in " + folder + ": " +
                 ResultCodeText(err));
        return false;
    }
    if (const int32_t result = printDocumentToFile(layout.documentId, paths[0])) {
        FileCloseAndDelete(refs[0]);
        complain("cannot print layout \"" + layout.name.str() + "\" to " + paths[0] + ": error " + std::to_string(result));
        return false;
    }
    // The print put a new file in the place of the one made empty.
    FileClose(refs[0]);
    std::error_code failed;
    const auto size = std::filesystem::file_size(paths[0], failed);
    std::printf("    its %d pages printed to the PostScript file %s (%lld bytes)\n", documentPageCount(layout),
                paths[0].c_str(), failed ? 0LL : static_cast<long long>(size));
    return true;
}

// The layout is current while its text is composed, drawn and printed. False when a page
// could not be drawn or the layout not printed, which is said on the error output with its
// reason.
bool describeLayout(DocumentRecord& layout, const std::string& folder, const std::string& stem) {
    const DocumentIndex previous = setCurrentDocumentIndex(layout.documentIndex);
    std::printf("  Layout \"%s\": %d pages on %d spreads", layout.name.c_str(), documentPageCount(layout),
                layout.settings.documentSpreadCount);
    std::map<std::string, int> kinds;
    for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(layout, s); ++s)
        for (ItemObject* item : spreadItemsInOrder(*spread)) ++kinds[kindName(item->kind)];
    if (kinds.empty()) std::printf(", no items");
    for (const auto& [kind, n] : kinds) std::printf(", %d %s", n, kind.c_str());
    std::printf(".\n");
    composeLayoutText(layout);
    // Each document page into a picture of its own.
    int32_t page = 0;
    bool drawn = true;
    for (int32_t n = 1; SpreadRecord* spread = documentSpreadAt(layout, n); ++n) {
        FixedRect bounds;
        itemBounds(*spread, &bounds);
        bounds.left = 0;
        for (int16_t i = 0; i < spreadPageCount(*spread); ++i) {
            ++page;
            const Fixed left = bounds.left + layout.settings.spreadMargin + i * layout.settings.pageWidth;
            std::string path;
            const OSErr err = drawPage(layout, *spread, left, layout.settings.pageWidth, folder, stem + "-page", &path);
            if (!err) {
                std::printf("    page %d drawn into %s\n", page, path.c_str());
                continue;
            }
            std::printf("    page %d could not be drawn\n", page);
            complain("cannot draw page " + std::to_string(page) + " of layout \"" + layout.name.str() + "\"" +
                     (path.empty() ? "" : " into " + path) + ": " + ResultCodeText(err));
            drawn = false;
        }
    }
    if (!printLayout(layout, folder, stem)) drawn = false;
    if (previous >= 0) setCurrentDocumentIndex(previous);
    return drawn;
}

void describeModel(DocumentRecord& layout) {
    if (TextAttributeTables* tables = layout.model ? layout.model->textAttributeTables : nullptr) {
        std::printf("  %zu stories", tables->storyCount());
        for (size_t i = 0; i < tables->storyCount(); ++i)
            if (Story* story = storyOf(tables->storyAtIndex(i)))
                std::printf("%s %d characters", i ? "," : ":", story->characterCount());
        std::printf(".\n");
    }
    if (ResourceTables* resources = layout.model ? layout.model->resourceTables : nullptr)
        std::printf("  %d colours, %d paragraph and %d character style sheets.\n", resources->colours.count(),
                    resources->paragraphStyles.count(), resources->characterStyles.count());
}

}  // namespace

int openDocumentFiles(const std::vector<std::string>& files, const std::string& outputFolder) {
    // The fonts are known before the first file opens, so that its text is composed in them.
    initFontService();
    for (const std::string& path : files) {
        FileSpec fileSpec;
        int32_t projectId = -1;
        DocumentId documentId = -1;
        std::string why;
        if (!openDocumentPath(path, &fileSpec, &projectId, &documentId, &why)) {
            complain("cannot open " + path + ": " + why);
            return 1;
        }
        DocumentTable& table = documentTable();
        DocumentRecord* current = table.documentAtIndex(table.documentIndexOfId(documentId));
        ProjectObject* project = projectRegistry ? projectRegistry->projectById(projectId) : nullptr;
        std::vector<DocumentRecord*> layouts = project ? project->layoutRecords() : std::vector<DocumentRecord*>{current};
        std::printf("Opened %s: a %s of format %c with %zu layout(s).\n", path.c_str(), project ? "project" : "library",
                    static_cast<char>(current->versionLetter), layouts.size());
        std::string stem = fileSpec.name;
        if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
        std::vector<std::string> missing;
        bool drawn = true;
        for (DocumentRecord* layout : layouts) {
            drawn = describeLayout(*layout, outputFolder, stem) && drawn;
            collectMissingFonts(*layout, missing);
        }
        describeModel(*current);
        if (missing.empty()) std::printf("  Every font it names is on this machine.\n");
        for (const std::string& font : missing) std::printf("  Font missing on this machine: %s\n", font.c_str());
        if (project) projectRegistry->closeProject(project);
        else table.closeDocument(current->documentIndex);
        // A page that could not be drawn fails the run, as a file that cannot be opened does.
        if (!drawn) return 1;
    }
    return 0;
}
