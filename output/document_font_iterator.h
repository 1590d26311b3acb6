// The fonts of a document's output for add-on modules: an iterator over the font numbers
// that a job of the document would use (its texts' fonts and those its EPS pictures need),
// taken from the job in progress when it is the document's, else collected anew.
#pragma once

#include <cstdint>
#include <set>

class DocumentRecord;

// Owns a copy of the font set; the cursor is the next font to return.
class DocumentFontIterator {
public:
    explicit DocumentFontIterator(std::set<int32_t> fonts) : fonts_(std::move(fonts)), cursor_(fonts_.begin()) {}
    DocumentFontIterator(const DocumentFontIterator&) = delete;
    DocumentFontIterator& operator=(const DocumentFontIterator&) = delete;
    // The next font number, or -1 once all were returned.
    int32_t next() { return cursor_ == fonts_.end() ? -1 : *cursor_++; }

private:
    std::set<int32_t> fonts_;
    std::set<int32_t>::const_iterator cursor_;
};

// Add-on entries (error pair). The maker: 4 for document -1, 5 when *out is not 0 (left as
// it is). Next: -1 after the last font; 4 without an iterator, 5 without out. Dispose: 4
// without an iterator.
int32_t apiNewDocumentFontIterator(int32_t documentId, DocumentFontIterator** out);
int32_t apiNextDocumentFont(DocumentFontIterator* iterator, int32_t* font);
int32_t apiDisposeDocumentFontIterator(DocumentFontIterator* iterator);

// Whether the font is among the document's output fonts, into *uses; the last entry's
// error code (4 when no iterator could be made).
int32_t documentUsesFontForOutput(DocumentRecord* document, int32_t font, uint8_t* uses);
