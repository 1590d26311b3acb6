// The H&J sets and the dashes and stripes of a document as record handles in a document
// file, the form that older documents keep them in: one handle of whole records in the
// part the caller selected, in the file's byte order.
#pragma once

class DocumentCodec;
class DashStyleList;
class HyphenationSetList;

// The sets as 112-byte records, each record's first word its 1-based position. Throws
// FileError.
void writeHyphenationRecords(DocumentCodec& codec, const HyphenationSetList& list);
// The stored records are added to the list (those it refuses are not); a handle that
// does not hold whole records, or a list that refuses additions, throws FileErrorB.
void readHyphenationList(DocumentCodec& codec, HyphenationSetList& list);
// The same for 252-byte dash and stripe records.
void readDashList(DocumentCodec& codec, DashStyleList& list);
