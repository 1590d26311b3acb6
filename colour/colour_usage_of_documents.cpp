/*
 * Builds usage tables by passing one table through a series of walkers. For a single document the
 * styles and text formats come first, then the items, the pages and last the modules' claims. For
 * a project the items and pages are walked per layout, while styles and modules run once. The
 * caller receives the new table, or null when it could not be made.
 */
#include "colour/colour_usage_of_documents.h"

#include "colour/colour_replacement.h"
#include "colour/ink_colours.h"
#include "colour/item_colour_marks.h"
#include "colour/item_colour_usage.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "document/project_object.h"
#include "toolbox/interface_requests.h"

namespace {

// The busy cursor for the length of a walk.
class BusyCursor {
public:
    BusyCursor() { SetCursorById(-1); }
    // Runs on every return of the functions below, the early one in projectColourUsage included.
    ~BusyCursor() { SetCursorById(0); }
    // A copy's destructor would reset the cursor while the walk was still going on.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The style sheets' and text formats' colours, then the items' own.
void markPreparedUsage(ColourUsageTable table, DocumentRecord* document) {
    markStyleColours(table, document);
    markColoursOfItems(document, table);
}

}  // namespace

bool visitDocumentColourUsers(ItemColourWalker& state, DocumentRecord* document) {
    return document ? markDocumentColours(state, document->documentId) : false;
}

// The table is not cleared first, so marks from earlier calls stay in it.
void collectColourUsage(bool skipPrepare, ColourUsageTable table, DocumentRecord* document) {
    if (!skipPrepare) markPreparedUsage(table, document);
    if (document) {
        ItemColourWalker walker{table};
        visitDocumentColourUsers(walker, document);
    }
    if (!skipPrepare) markColoursUsedByModules(table);
}

ColourUsageTable documentColourUsage(DocumentRecord* document, bool skipPrepare) {
    BusyCursor busy;
    ColourUsageTable table = newColourUsageTable();
    if (table && document) collectColourUsage(skipPrepare, table, document);
    return table;
}

ColourUsageTable projectColourUsage() {
    BusyCursor busy;
    ColourUsageTable table = newColourUsageTable();
    DocumentRecord* current = currentDocument();
    if (!table || !current) return table;
    if (ProjectObject* project = current->project) {
        // With no layouts, the current document still supplies the style colours, but the loop
        // marks no items or pages.
        const std::vector<DocumentRecord*> layouts = project->layoutRecords();
        // The layouts share the project's style sheets and text tables: marked once.
        markStyleColours(table, layouts.empty() ? current : layouts.front());
        for (DocumentRecord* layout : layouts) {
            markColoursOfItems(layout, table);
            ItemColourWalker walker{table};
            visitDocumentColourUsers(walker, layout);
        }
    } else {
        markPreparedUsage(table, current);
        ItemColourWalker walker{table};
        visitDocumentColourUsers(walker, current);
    }
    markColoursUsedByModules(table);
    return table;
}
