// The system's locale comparison of texts: an ICU collator of the default locale that
// ignores case (but not accents), over texts in the program's code page (Windows-1252).
#pragma once

#include <cstdint>

// Flags of LocaleCompareText.
constexpr uint32_t kLocaleIgnoreCase = 0x1001;
constexpr uint32_t kLocaleStringSort = 0x800;

// The sign (-1, 0, 1) of the comparison of a (aLength bytes) with b (bLength bytes).
// A negative length means the text ends at its zero byte.
int32_t LocaleCompareText(uint32_t flags, const char* a, int32_t aLength, const char* b, int32_t bLength);
