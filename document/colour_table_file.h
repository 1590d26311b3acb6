// A document's colour list in a document file: one handle, the list's 'CLST' block
// (self-describing in its byte order), in the part the caller selected.
#pragma once

#include "toolbox/memory.h"

class DocumentCodec;
class ResourceTables;

// A list without colours is written as no block. Throws FileError, also for a list
// whose colours do not make a block that checks out.
void writeColourTable(DocumentCodec& codec, ResourceTables& tables);
// The list takes the block's colours and they are revisited as read colours are; a
// file without a block, or with one that does not check out, gives the document the
// application's colours instead. Throws FileErrorB for a failed read.
void readColourTable(DocumentCodec& codec, ResourceTables& tables);
// The same for a 'CLST' block read by another reader (null or empty: none), which the
// list may swap and mend in place; the caller keeps the block.
void takeColourListBlock(ResourceTables& tables, Handle block);
