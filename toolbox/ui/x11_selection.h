// What other X clients hand the program, read without trusting it: selection data (the
// clipboard's text and pictures) and the file lists and texts of drags (XDND). Every reader
// takes the bytes and their length as given by the server and bounds what it makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/platform_types.h"

// The most bytes the program takes from another client for one selection (in pieces or
// whole); a transfer beyond it is refused.
constexpr size_t kMaxSelectionBytes = 64u << 20;
// The most files taken from one drop, and the longest path.
constexpr size_t kMaxDroppedFiles = 256;
constexpr size_t kMaxDroppedPathBytes = 4096;

// UTF-8 text as the program's Unicode text: a malformed or overlong sequence, a surrogate or
// a value beyond U+10FFFF gives U+FFFD; the text ends at the first NUL; line feeds become
// the platform's CR LF (a CR LF already there stays one).
std::u16string textOfUtf8(const uint8_t* data, size_t size);
// The program's Unicode text as UTF-8 for other clients: a lone surrogate gives U+FFFD, CR
// LF (and a lone CR) become a line feed.
std::string utf8OfText(const std::u16string& text);
// The program's text on the clipboard (a block of UTF-16 up to its first NUL) as UTF-8.
std::string utf8OfTextBlock(Handle block);

// The local paths of a text/uri-list: one URI a line (CR LF or LF), lines starting with '#'
// passed over. Only file URIs of this machine count (no host, or "localhost"), whose path is
// absolute; %XX escapes are decoded, and a path holding a NUL, an escaped slash, a bad escape,
// a query or fragment, or longer than kMaxDroppedPathBytes is passed over. At most kMaxDroppedFiles paths.
std::vector<std::string> localPathsOfUriList(const uint8_t* data, size_t size);

// The atoms of a TARGETS answer: items of format 32 (each a long in Xlib's own data), at most
// 1024; none for another format.
std::vector<unsigned long> atomsOfProperty(const unsigned char* data, unsigned long items, int format);

// A PNG from another client as the clipboard's packed bitmap (a 40-byte header and 32-bit
// bottom-up rows); null when it is not a PNG, its sides are beyond kMaxPngSide, or memory fails.
Handle dibOfPng(const uint8_t* data, size_t size);
// Whether the sides a PNG's header gives fit a picture of at most maxBytes at 4 bytes a
// pixel, read before it is decoded (each side is 31 bits at most: the product cannot overflow).
// False for data too short to hold the header.
bool pngSidesWithin(const uint8_t* data, size_t size, int64_t maxBytes);
// The clipboard's packed bitmap as a PNG; false when the block holds no bitmap the
// program can draw or memory fails.
bool pngOfDib(Handle dib, std::vector<uint8_t>* out);
