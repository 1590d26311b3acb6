// The language that text of a script can have: the requested one when the system serves
// it, else the script's default language when that is served, else none (254). Text
// composition asks it when a story's script changes; modules through the entry below.
#pragma once

#include <cstdint>

constexpr uint8_t kNoAvailableLanguage = 254;
constexpr int16_t kHighestLanguageScript = 54;

// Reads the low byte of *language and keeps the value (answering non-zero) when that
// language is served; otherwise stores the script's default language or 254 and answers it.
uint8_t resolveLanguage(int16_t script, int32_t* language);
// The add-on entry: 4 for a script outside 0 to 54, 5 for a null language; the value is
// untouched on either.
int32_t apiResolveLanguage(int16_t script, int32_t* language);
