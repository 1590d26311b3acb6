// Fix-ups that run for every opened layout: fonts of its style sheets and format records
// that are not installed, and warnings shown at most once per document.
#pragma once

#include <cstdint>

class DocumentRecord;

// Messages shown at most once per document, and the flag of each in its byte. 92 and 135
// share a flag.
constexpr int32_t kMessageStyleFontMissing = 90;
// The message naming the first font a style or format record lacks (^0 its number),
// shown with alert 1000.
constexpr int32_t kMessageMissingStyleFont = 499;
constexpr int16_t kAlertMessage = 1000;
// The layout's font check: not yet run, and run.
constexpr uint8_t kFontCheckDone = 2;

// Shows the message unless its flag is set already (then sets it); any other message, 0,
// or a silent open shows nothing. True when shown.
bool warnOnce(int32_t message, uint8_t& flags);

// Once per layout: tests the font of every character style and every character format
// record in use against the installed fonts. For the first that is missing it shows
// message 499 with the font's number and then, once per document, message 90 (neither in
// a quiet open). True when a font was missing: the text shows in a font that stands in.
bool checkStyleFonts(DocumentRecord& layout, bool quiet);
