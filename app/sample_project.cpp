#include "app/sample_project.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/modified_state.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/open/document_file_job.h"
#include "document/open/open_document.h"
#include "fileformat/block_document_file.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "colour/item_colour_targets.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/line_frame_geometry.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"

namespace {

constexpr Fixed kPageWidth = 612 << 16;
constexpr Fixed kSpreadMargin = 36 << 16;

// Gives a layout document spreads of the given page counts, numbered on from page 1.
void giveDocumentSpreads(DocumentRecord& layout, std::initializer_list<int16_t> pages) {
    layout.settings.pageWidth = kPageWidth;
    layout.settings.spreadMargin = kSpreadMargin;
    layout.settings.documentSpreadCount = static_cast<int16_t>(pages.size());
    HandleSetSize(layout.spreads, static_cast<int32_t>(pages.size() * sizeof(ItemObject*)));
    int16_t first = 1;
    int32_t slot = 0;
    for (int16_t count : pages) {
        auto* spread = new SpreadRecord(layout.documentId);
        spread->firstPageNumber = first;
        setSpreadPages(*spread, count, kSpreadMargin, kPageWidth);
        first = static_cast<int16_t>(first + count);
        HandleAs<ItemObject*>(layout.spreads)[slot++] = spread;
    }
}

const char* stateText(uint8_t state) { return state ? "has unsaved changes" : "is clean"; }

}  // namespace

void giveSampleItemLook(ItemObject& item, Fixed frameWidth) {
    item.backgroundShade = kFixedOne;
    item.backgroundOpacity = kFixedOne;
    FrameFields f = frameFieldsOf(item.geometry);
    f.frameWidth = frameWidth;
    f.frameColour = kBlackColourId;
    f.frameShade = f.frameValue = kFixedOne;
    f.gapColour = kWhiteColourId;
    f.gapShade = f.gapValue = kFixedOne;
    putFrameFields(item.geometry, f);
}

namespace {

// A text box of the layout's first spread showing a story of the text.
ItemObject* addSampleTextBox(DocumentRecord& layout, int32_t id, std::u16string_view text) {
    ItemObject* box = newItemOfKind(kItemTextBox);
    box->documentId = layout.documentId;
    box->shapeCode = 5;
    giveSampleItemLook(*box, 0);
    const int32_t outline[5] = {72 << 16, 72 << 16, 144 << 16, 504 << 16, 0};
    std::copy_n(outline, 5, box->outline);
    registerItemId(box, layout.documentId, id);
    HandleAs<SpreadRecord*>(layout.spreads)[0]->appendItem(box);
    StoryRef story = layout.model->textAttributeTables->createStory(false, kReasonBoxChain, box, nullptr);
    storyOf(story)->insertText(0, static_cast<int32_t>(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
    return box;
}

std::string utf8Of(const Story* story) {
    std::string out;
    for (int32_t i = 0; story && i < story->characterCount(); ++i) out += static_cast<char>(story->characterAt(i));
    return out;
}

// The cover's offer is shared with the order form: both boxes show one text, which the
// project's file keeps (part 101) and an open brings back.
bool shareSampleText(std::ostream& out, ProjectObject* project, DocumentRecord& cover, DocumentRecord& order) {
    ItemObject* offer = addSampleTextBox(cover, 1, u"Spring offer: seeds at half price.");
    ItemObject* copy = addSampleTextBox(order, 1, u"(to be filled in)");
    SharedContentManager& manager = *project->projectSharedContent();
    const StoryRef story = cover.model->textAttributeTables->storyOfItem(offer);
    SharedTextItem item(cover.model->textAttributeTables, story, false, "Offer");
    SharedContentItem* stored = manager.addItem(&item);
    bool ok = stored && stored->shareWith(copy) == 0 && stored->uses(offer) && stored->uses(copy);
    out << "The text \"" << utf8Of(storyOf(story)) << "\" is shared as \"" << (stored ? stored->name.str() : "")
        << "\" by the cover and the order form (" << manager.collectUsers(copy).size() << " shared item used there).\n";
    Handle image = HandleNew(0);
    try {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), kDocumentDirectoryBlock, kLittleEndianOrder);
        writeDocumentFile(file, project->layoutRecords(), project, 'D', nullptr, false);
    } catch (const FileError&) {
        ok = false;
    }
    const DocumentFileHeader header = documentFileHeaderOf('D', kLittleEndianOrder, false);
    std::memcpy(*image, &header, sizeof header);
    int32_t projectId = -1;
    DocumentId documentId = -1;
    // The open takes the image.
    if (!ok || openDocumentFromMemory(image, 0, "Spring catalogue copy", 0, &projectId, &documentId) != 0) {
        if (!ok) HandleDispose(image);
        out << "The project with its shared text could not be saved and opened again.\n";
        return false;
    }
    ProjectObject* opened = projectRegistry->projectById(projectId);
    SharedContentManager* read = opened ? opened->projectSharedContent() : nullptr;
    const auto* back = read && read->items().size() == 1 ? dynamic_cast<SharedTextItem*>(read->items().begin()->first) : nullptr;
    ok = back && back->name.view() == "Offer" && utf8Of(back->story()) == utf8Of(storyOf(story));
    out << "Saved and opened again, the project holds " << (read ? read->items().size() : 0) << " shared item: \""
        << (back ? back->name.str() : "") << "\", \"" << utf8Of(back ? back->story() : nullptr) << "\".\n";
    if (opened) projectRegistry->closeProject(opened);
    return ok;
}

}  // namespace

DocumentIndex addSampleLayout(ProjectObject* project, const char* name, std::initializer_list<int16_t> pages) {
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.allocateDocumentSlot(project, fourCC("VDOC"), 0);
    if (index < 0) return index;
    DocumentRecord& layout = *table.documentAtIndex(index);
    layout.documentId = table.assignDocumentId(index);
    initDocumentRecord(layout);
    layout.name.assign(name);
    giveDocumentSpreads(layout, pages);
    project->addLayoutToProject(index, true);
    project->assignLayoutKey(index);
    return index;
}

bool printSampleProject(std::ostream& out) {
    const bool ownRegistry = !projectRegistry;
    if (ownRegistry) startProjectRegistry();
    const String projectName("Spring catalogue");
    ProjectObject* project = projectRegistry->createProject(&projectName, 1);
    const DocumentIndex cover = addSampleLayout(project, "Cover", {1});
    const DocumentIndex inside = addSampleLayout(project, "Inside", {1, 2, 2, 1});
    const DocumentIndex order = addSampleLayout(project, "Order form", {1});
    bool ok = cover >= 0 && inside >= 0 && order >= 0;

    out << "Project \"" << project->name.str() << "\" holds " << project->projectLayoutCount() << " layouts:\n";
    for (DocumentRecord* layout : project->layoutRecords()) {
        out << "  \"" << layout->name.str() << "\" with key " << layout->layoutKey << ", "
            << documentPageCount(*layout) << " page(s) on " << layout->settings.documentSpreadCount
            << " spread(s), " << (layout->model == &project->model ? "sharing" : "not sharing")
            << " the project's content model\n";
        ok = ok && layout->model == &project->model;
    }

    DocumentRecord& pages = *documentTable().documentAtIndex(inside);
    // The first spread's page is the contents page, numbered in roman; page 3 gets a label.
    spreadPageEntry(*documentSpreadAt(pages, 1), 0)->numberingCode = kNumberingLowerRoman;
    ok = ok && setPageLabel(pages, 3, "Garden chairs") == 0;
    const PageLocation at = locatePage(pages, 4, false, false);
    out << "Page 4 of \"" << pages.name.str() << "\" is page " << at.position + 1 << " of spread " << at.spread
        << ", in column " << at.column << ".\n";
    out << "Its pages are labelled:";
    for (int32_t page = 1; page <= documentPageCount(pages); ++page) {
        char label[kPageTextSize] = {};
        pageLabelText(pages, page, label, true);
        out << (page > 1 ? ", " : " ") << label;
    }
    out << ".\n";

    // Changed state: every part folds into the project's, and one clear cleans them all.
    setDocumentModifiedState(*documentTable().documentAtIndex(order), kStateEdited);
    project->model.textAttributeTables->changeState.setChanged(1);
    out << "After an edit the project " << stateText(project->projectModifiedState()) << ";";
    for (int32_t marker = 1; marker <= 60; ++marker) project->pushProjectMarker(marker);
    out << " it keeps the last " << project->markerStack.size() << " of 60 markers;";
    project->setProjectModifiedState(kStateClean);
    out << " cleared, it " << stateText(project->projectModifiedState()) << ".\n";
    ok = ok && project->projectModifiedState() == kStateClean;

    DocumentRecord& first = *documentTable().documentAtIndex(cover);
    ok = ok && setDocumentName(first, String("Front cover")) == 0;
    String title;
    documentDisplayTitle(first, title);
    out << "The first layout was renamed; its windows are titled \"" << title.str() << "\".\n";

    ok = shareSampleText(out, project, first, *documentTable().documentAtIndex(order)) && ok;

    projectRegistry->closeProject(project);
    out << "The project was closed with its layouts; " << (projectRegistry->firstProject() ? "some" : "no")
        << " project is open.\n";
    if (ownRegistry) stopProjectRegistry();
    return ok;
}
