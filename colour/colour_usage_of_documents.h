// Which colours a document or a whole project uses, and how: the usage table built before
// a colour is deleted or redefined and when only the colours in use are listed. It runs
// the walkers of the objects that use colours (style sheets and text formats, items, the
// pages' item chains) and lets add-on modules claim colours of their own (usage 0x40).
#pragma once

#include "colour/colour_usage.h"

class DocumentRecord;
struct ItemColourWalker;

// The usage of one document; an empty table for a null document. skipPrepare leaves out
// the style sheets, the item walk and the modules' claims (only the pages are walked).
ColourUsageTable documentColourUsage(DocumentRecord* document, bool skipPrepare);
// Adds the usage of one document to the table.
void collectColourUsage(bool skipPrepare, ColourUsageTable table, DocumentRecord* document);
// The usage of the current document's project (all its layouts), of the current document
// alone when it has no project, or an empty table without a current document.
ColourUsageTable projectColourUsage();
// The page walk of one document with the walker's table; answers the walk's result.
bool visitDocumentColourUsers(ItemColourWalker& state, DocumentRecord* document);
