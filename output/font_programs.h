// Readers of the font programs that PostScript output downloads as they are: the name of a
// compact font program (CFF) and a Type 1 font file (PFB segments, or clear text with its
// encrypted part in binary or hexadecimal) made into the 7-bit text a job can carry.
// Both take the bytes as outside data: no count, offset or length is trusted.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The first font name of a CFF font program's Name INDEX; "" when the program is not a
// CFF of major version 1 or the INDEX does not lie within it.
std::string cffFontName(const std::vector<uint8_t>& cff);

// A Type 1 font program as PostScript text: its clear text (comment lines dropped, so that
// none reads as a document structure comment; bytes past 0x7E inside strings as octal
// escapes), the encrypted part in hexadecimal up to where it closes its file, then the
// zeros and "cleartomark" after it. False when the file is no Type 1 program this can carry.
// With glyphs, the encrypted part keeps only their CharStrings entries and .notdef's, unless
// its entries cannot be read or a kept glyph is built of others (then it goes whole).
bool type1FontText(const std::vector<uint8_t>& file, std::string* text,
                   const std::set<std::string>* glyphs = nullptr);

// Bytes as hexadecimal digits, 32 bytes a line (no line end after the last).
void appendHexLines(const uint8_t* bytes, size_t count, std::string* out);
