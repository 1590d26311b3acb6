#include "toolbox/locale_text.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolbox/windows_charset.h"

namespace {

// One collator for the life of the process: making one costs far more than a comparison.
UCollator* collator(bool ignoreCase) {
    static UCollator* caseless = nullptr;
    static UCollator* exact = nullptr;
    UCollator*& c = ignoreCase ? caseless : exact;
    if (!c) {
        UErrorCode status = U_ZERO_ERROR;
        // The C and POSIX locales sort capitals as other letters: their texts take the
        // root order, which knows case as a tertiary difference.
        const char* locale = uloc_getDefault();
        if (!locale || strncmp(locale, "en_US_POSIX", 11) == 0) locale = "";
        c = ucol_open(locale, &status);
        if (U_FAILURE(status)) {
            c = nullptr;
            return nullptr;
        }
        ucol_setStrength(c, ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
    }
    return c;
}

std::vector<UChar> unicodeOf(const char* text, int32_t length) {
    std::vector<UChar> out;
    if (!text) return out;
    size_t n = length < 0 ? strlen(text) : size_t(length);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(UChar(unicodeOfWindowsChar(uint8_t(text[i]))));
    return out;
}

}  // namespace

int32_t LocaleCompareText(uint32_t flags, const char* a, int32_t aLength, const char* b, int32_t bLength) {
    std::vector<UChar> ua = unicodeOf(a, aLength), ub = unicodeOf(b, bLength);
    UCollator* c = collator((flags & kLocaleIgnoreCase) == kLocaleIgnoreCase);
    if (!c) {
        int r = std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end()) ? -1 : ua == ub ? 0 : 1;
        return r;
    }
    UCollationResult r = ucol_strcoll(c, ua.data(), int32_t(ua.size()), ub.data(), int32_t(ub.size()));
    return r == UCOL_LESS ? -1 : r == UCOL_EQUAL ? 0 : 1;
}
