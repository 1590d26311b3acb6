#include "document/colour_table_file.h"

#include "colour/colour_spec_records.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "fileformat/document_codec.h"
#include "fileformat/document_file.h"
#include "fileformat/handle_guard.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/resource_tables.h"

namespace {

// importColourList's answer for a block it took.
constexpr int32_t kColoursTaken = 1;

// The document takes the application's colours.
void takeApplicationColours(ResourceTables& tables) {
    ColourTable* application = applicationColourTable();
    if (application && application->exchange) copyColourList(application->exchange->list(), tables.colours);
}

}  // namespace

void writeColourTable(DocumentCodec& codec, ResourceTables& tables) {
    // A list without colours is stored as no block (the reader gives the application's
    // colours); one that does not make a block that reads back is not written as if it
    // did.
    HandleGuard block(tables.colours.count() > 0 ? exportColourList(tables.colours) : nullptr);
    if (!block.h && tables.colours.count() > 0) DocumentCodec::checkWrite(paramErr);
    DocumentCodec::checkWrite(codec.file()->writeHandle(codec.currentPart(), block.h, 0, 1));
}

void readColourTable(DocumentCodec& codec, ResourceTables& tables) {
    HandleGuard block;
    DocumentCodec::checkRead(codec.file()->readHandle(codec.currentPart(), &block.h, 1));
    takeColourListBlock(tables, block.h);
}

void takeColourListBlock(ResourceTables& tables, Handle block) {
    bool taken = false;
    if (block && HandleSize(block) > 0 && importColourList(tables.colours, block, true) == kColoursTaken)
        taken = refreshLibraryColours(tables.colourTable.currentTable()) != 0;
    // Spot colours named after a library colour take the library's value and name.
    if (taken) verifyColourTable(tables.colourTable.currentTable());
    if (!taken) takeApplicationColours(tables);
}
