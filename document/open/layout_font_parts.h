// The layout's font tables (document/document_font_tables.h) as a part of the file: the
// font names, the kerning fonts with their kerning tables, the font-style slots with
// their tables, and the frame runs with their frame copies, written in the file's byte
// order and read back from either. The name index is not stored: it is built again from
// the program's fonts once the tables are read. Writers throw FileError, readers
// FileErrorB.
#pragma once

#include <string>
#include <vector>

#include "document/document_font_tables.h"

class DocumentCodec;

// Writes the tables into the codec's current part. A slot table that is not whole, or an
// entry list whose size is not a whole number of entries, is refused (paramErr).
void writeLayoutFontTables(DocumentCodec& codec, const DocumentFontTables& tables);
// Reads what writeLayoutFontTables wrote into empty tables, which the caller releases
// (releaseFontTables) also when the read throws. Nothing is trusted: a name list that is
// not well formed, a kerning font naming a kerning entry that is not there, a kerning
// table whose counts run past its end or frame runs that do not name every frame copy
// are damage.
void readLayoutFontTables(DocumentCodec& codec, DocumentFontTables& tables);
// The name index of tables read: an entry for each of the program's fonts, in the
// program's order, that the names hold. 0 or a memory error.
OSErr buildFontNumberMap(DocumentFontTables& tables);
// What differs between two sets of tables, field by field and table by table, in plain
// words (none: they are equal).
std::vector<std::string> fontTableDifferences(const DocumentFontTables& wrote, const DocumentFontTables& read);
