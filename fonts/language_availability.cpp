/*
 * Settles a usable language for a script's text; the add-on entry validates its arguments before
 * running the same fallback logic.
 */
#include "fonts/language_availability.h"

#include "fonts/hyphenation_methods.h"
#include "fonts/script_tables.h"
#include "toolbox/api_error.h"

uint8_t resolveLanguage(int16_t script, int32_t* language) {
    const uint8_t fallback = languageOfScript(script);
    // Only the low byte is tested: 0x0105 checks language 5 and stays 0x0105.
    if (isLanguageAvailable(int16_t(*language & 0xFF))) return 1;
    const uint8_t chosen = isLanguageAvailable(fallback) ? fallback : kNoAvailableLanguage;
    *language = chosen;
    return chosen;
}

int32_t apiResolveLanguage(int16_t script, int32_t* language) {
    ApiCall call;
    if (script < 0 || script > kHighestLanguageScript) return call.fail(kApiNoObject);
    if (!language) return call.fail(kApiOutOfRange);
    // The answer is dropped, so callers must check *language for 254.
    resolveLanguage(script, language);
    return lastErrorCode();
}
