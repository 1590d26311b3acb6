/*
 * Turns the statements of a PPD file, handed over one at a time, into a PpdPrinterInfo made of
 * linked lists and plain values. handlePpdStatement chooses a store function by keyword index, and
 * the list functions find or make an entry by name, so that statements about the same option, page
 * size or screen set meet in one record. Nodes and texts come from one arena. The shared parse
 * state keeps the first error, while later statements are still handled. The value readers near
 * the end work on bare text and report counts or limited values instead of setting errors.
 */
#include "output/ppd/ppd_printer_info.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kArena = 2;
constexpr int16_t kNoTable = 0;

PpdParseState& st() { return *ppdParseState; }
// Keeps only the first error, so later failures that follow from it do not hide the cause.
void setError(int16_t code) {
    if (st().error == 0) st().error = code;
}

bool isNumberBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <class T>
T* allocate() {
    return static_cast<T*>(ppdAllocate(kArena, int32_t(sizeof(T))));
}

char* copyText(const char* text) { return ppdCopyText(kArena, text); }

// A copy of the text's first word (leading blanks passed over).
char* copyFirstWord(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    // The cast to unsigned makes bytes from 0x80 up count as part of the word where char is
    // signed.
    size_t length = 0;
    while (uint8_t(text[length]) > ' ') ++length;
    // Only the characters are copied below, so the terminating zero, like the null links and zero
    // fields of new nodes, depends on ppdAllocate returning zeroed memory.
    char* word = static_cast<char*>(ppdAllocate(kArena, int32_t(length + 1)));
    if (word) std::memcpy(word, text, length);
    return word;
}

// Two null texts do not count as equal, so an entry without a name is never matched.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// One number of the value; code 25 when there is none.
bool readFixed(const char* text, Fixed* out) {
    if (text && parsePpdNumbers(text, 1, out) == 1) return true;
    setError(kPpdReadBadNumber);
    return false;
}

// Returns the entry of that name or appends a new one, keeping file order. Null means that memory
// ran out; since the entry is linked only after its name is copied, no nameless entry gets into
// the list.
PpdInfoOption* findOrMakeOption(PpdInfoOptionList* list, const char* name) {
    PpdInfoOption** end = &list->first;
    for (PpdInfoOption* o = list->first; o; o = o->next) {
        if (same(o->name, name)) return o;
        end = &o->next;
    }
    PpdInfoOption* o = allocate<PpdInfoOption>();
    if (!o || !(o->name = copyText(name))) return nullptr;
    // The position is looked up once, when the entry is made, so storeOption sets the table and
    // limit before calling here.
    if (list->wordTable != kNoTable) o->position = lookupPpdWord(list->wordTable, name, list->limit);
    *end = o;
    // The first option stands in as default until a default statement names another.
    if (!list->defaultOption) list->defaultOption = o;
    return o;
}

// Handles both forms of an option statement. A default statement may come before its option: it
// makes an entry with a name only, and the later option statement finds that entry and fills in
// the rest.
void storeOption(const PpdEntry& e, PpdInfoOptionList* list, int16_t table, int16_t limit) {
    list->wordTable = table;
    list->limit = limit;
    list->present = 1;
    if (e.defaultPrefix) {
        const char* word = copyFirstWord(e.value);
        if (PpdInfoOption* o = word ? findOrMakeOption(list, word) : nullptr) list->defaultOption = o;
        return;
    }
    if (!e.option) return;
    PpdInfoOption* o = findOrMakeOption(list, e.option);
    if (!o) return;
    // The first translation is kept when an option is repeated, whereas the code on the next line
    // is replaced by the latest one.
    if (!o->translation && e.optionTranslation) o->translation = copyText(e.optionTranslation);
    o->code = copyText(e.value);
}

// Finds or appends the page size of that name and splits the name at its points. The search uses
// the full name, so "A4" and "A4.2" are two entries with the same base name "A4".
PpdInfoPageSize* findOrMakePageSize(PpdPrinterInfo* info, const char* name) {
    PpdInfoPageSize** end = &info->pageSizes;
    for (PpdInfoPageSize* p = info->pageSizes; p; p = p->next) {
        if (same(p->name, name)) return p;
        end = &p->next;
    }
    PpdInfoPageSize* p = allocate<PpdInfoPageSize>();
    if (!p || !(p->name = copyText(name))) return nullptr;
    const char* dot = std::strchr(name, '.');
    const size_t baseLength = dot ? size_t(dot - name) : std::strlen(name);
    p->baseName = static_cast<char*>(ppdAllocate(kArena, int32_t(baseLength + 1)));
    if (!p->baseName) return nullptr;
    std::memcpy(p->baseName, name, baseLength);
    while (dot) {
        const char* word = dot + 1;
        dot = std::strchr(word, '.');
        const size_t length = dot ? size_t(dot - word) : std::strlen(word);
        const std::string suffix(word, length);
        // A suffix of digits only is a number: "2" is read as 131072 in Fixed and shifted back to
        // 2. The limit in parsePpdNumbers makes "99999" end as 32767.
        if (!suffix.empty() && suffix.find_first_not_of("0123456789") == std::string::npos) {
            Fixed number = 0;
            parsePpdNumbers(suffix.c_str(), 1, &number);
            p->numericSuffix = int16_t(number >> 16);
        } else if (ppdWordIs(kPpdKeywordWords, kPpdTransverseWord, suffix.c_str())) {
            p->suffixFlags = int16_t(p->suffixFlags | 1);
        } else {
            // Sets bit 0 as well as bit 1, so an unknown suffix includes the mark of the known
            // word; the flags gather over all suffixes of the name.
            p->suffixFlags = int16_t(p->suffixFlags | 3);
        }
    }
    *end = p;
    // The first size made becomes the default of every kind at once; each kind's own default
    // statement then replaces just its slot.
    if (!info->pageDefaults[0]) {
        for (PpdInfoPageSize*& d : info->pageDefaults) d = p;
    }
    return p;
}

// Serves four keywords; which selects both the default slot and the field to fill. All four work
// on the same entry, so codes, area and dimensions of one size come together from separate
// statements.
void storePageSize(const PpdEntry& e, PpdPrinterInfo* info, int which) {
    if (e.defaultPrefix) {
        const char* word = copyFirstWord(e.value);
        if (PpdInfoPageSize* p = word ? findOrMakePageSize(info, word) : nullptr) info->pageDefaults[which] = p;
        return;
    }
    if (!e.option) return;
    PpdInfoPageSize* p = findOrMakePageSize(info, e.option);
    if (!p) return;
    if (!p->translation && e.optionTranslation) p->translation = copyText(e.optionTranslation);
    switch (which) {
    case kPpdDefaultPageSize: p->pageSizeCode = copyText(e.value); break;
    case kPpdDefaultPageRegion: p->pageRegionCode = copyText(e.value); break;
    case kPpdDefaultImageableArea:
        // Numbers before the faulty one are already stored in the area when the error is set.
        if (parsePpdNumbers(e.value, 4, p->imageableArea) != 4) setError(kPpdReadBadArea);
        break;
    default:
        if (parsePpdNumbers(e.value, 2, p->paperDimension) != 2) setError(kPpdReadBadDimension);
        break;
    }
}

// The two numbers of "ink.lpi.dpi": the digits and points after each '.'.
Fixed separationNumber(const char** at) {
    // Each call looks for the next point and leaves the position behind the digits. For
    // "Ink.53.4lpi.300dpi" the first call reads 53.4 and stops at "lpi", and the second finds the
    // following point and reads 300.
    const char* dot = std::strchr(*at, '.');
    if (!dot) {
        *at += std::strlen(*at);
        // With the position now at the end of the text, the next call gives 0 too, so a name
        // without numbers belongs to the set 0, 0.
        return 0;
    }
    const char* from = dot + 1;
    const char* to = from;
    while (isDigit(*to) || *to == '.') {
        // A point counts as a decimal point only when a digit follows it; otherwise it is left for
        // the next call to find.
        if (*to == '.' && !isDigit(to[1])) break;
        ++to;
    }
    const std::string digits(from, size_t(to - from));
    *at = to;
    Fixed value = 0;
    parsePpdNumbers(digits.c_str(), 1, &value);
    return value;
}

// Files one ink's frequency, angle or spot function under the screen set with the same line and
// dot numbers. Keyword 114 instead picks the default set, taking the ink form from its value
// rather than from the option. Incomplete statements are dropped without an error.
void storeSeparation(const PpdEntry& e, PpdPrinterInfo* info) {
    const bool isDefault = e.keywordIndex == 114;
    if (isDefault && !e.defaultPrefix) return;
    const char* form = isDefault ? e.value : e.option;
    if (!form || (!isDefault && !e.value)) return;
    const char* dot = std::strchr(form, '.');
    const std::string inkName(form, dot ? size_t(dot - form) : std::strlen(form));
    const char* at = form;
    const Fixed lines = separationNumber(&at);
    const Fixed dots = separationNumber(&at);
    int kind = -1;
    if (inkName.size() > 7 && inkName[0] == 'P') {
        const char* kinds = "CMYB";
        // In a name like "ProcessCyan" the character at index 7 is the colour's first letter,
        // which gives the slot 0 to 3. The full name is then compared with the ink word, so a name
        // that merely shares the letter is treated as an ordinary ink.
        const char* found = std::strchr(kinds, inkName[7]);
        if (found && *found) {
            const int k = int(found - kinds);
            if (ppdWordIs(kPpdInkWords, int16_t(k + 1), inkName.c_str())) kind = k;
        }
    }
    PpdInfoScreenSet* set = info->screenSets;
    while (set && !(set->linesPerInch == lines && set->dotsPerInch == dots)) set = set->next;
    if (!set) {
        set = allocate<PpdInfoScreenSet>();
        if (!set) return;
        set->linesPerInch = lines;
        set->dotsPerInch = dots;
        // New sets go to the front, so the list runs against file order; the first set made is the
        // default until keyword 114 names one.
        set->next = info->screenSets;
        if (!info->screenSets) info->defaultScreenSet = set;
        info->screenSets = set;
    }
    if (isDefault) {
        info->defaultScreenSet = set;
        return;
    }
    // A process ink is reached through its slot, other inks by comparing names. Both kinds are
    // also in the set's inks list, which is the one to walk to see them all.
    PpdInfoInkScreen* ink = kind >= 0 ? set->process[kind] : nullptr;
    if (kind < 0) {
        for (PpdInfoInkScreen* i = set->inks; i && !ink; i = i->next) {
            if (same(i->inkName, inkName.c_str())) ink = i;
        }
    }
    if (!ink) {
        ink = allocate<PpdInfoInkScreen>();
        if (!ink || !(ink->inkName = copyText(inkName.c_str()))) return;
        ink->next = set->inks;
        set->inks = ink;
        if (kind >= 0) set->process[kind] = ink;
    }
    switch (e.keywordIndex) {
    case 92:
        // An ink is marked as defined only once a value was really read, so a bad number leaves a
        // new entry unmarked.
        if (readFixed(e.value, &ink->frequency)) ink->defined = 1;
        break;
    case 93:
        if (readFixed(e.value, &ink->angle)) ink->defined = 1;
        break;
    default:
        if ((ink->spotFunction = copyText(e.value))) ink->defined = 1;
        break;
    }
}

// Reads a value of four words: order, type, minimum and maximum. "2 points 72 1224" gives order 2
// and limits of 72 and 1224 points in Fixed. The slot is chosen by the option's place in the word
// table, not by the order number, and fewer than four words leave it unchanged.
void storeCustomParameter(const PpdEntry& e, PpdPrinterInfo* info) {
    if (!e.option) return;
    const int16_t position = lookupPpdWord(kPpdParameterWords, e.option, 5);
    if (position < 1 || position > 5 || position > ppdWordCount(kPpdParameterWords)) return;
    char words[4][64] = {};
    const char* at = e.value;
    int count = 0;
    while (count < 4) {
        while (*at == ' ' || *at == '\t') ++at;
        if (!*at) break;
        size_t length = 0;
        while (at[length] && at[length] != ' ' && at[length] != '\t') ++length;
        // Cuts a long word to 63 bytes, so the last byte of the zeroed buffer still ends it, while
        // the position moves on by the full length.
        std::memcpy(words[count], at, std::min(length, sizeof words[0] - 1));
        at += length;
        ++count;
    }
    if (count < 4) return;
    PpdInfoCustomParameter p{};
    p.order = int16_t(readPpdUnsignedValue(words[0]));
    p.type = lookupPpdWord(kPpdParameterTypeWords, words[1], 3);
    // The values are gathered in a local copy, so a bad limit sets the error without leaving a
    // half-filled parameter.
    if (!readFixed(words[2], &p.minimum) || !readFixed(words[3], &p.maximum)) return;
    p.valid = p.order >= 1 && p.order <= 5 ? 1 : 0;
    info->parameters[position - 1] = p;
}

// Keeps the text of the latest statement but gathers the feature bits over all of them. The four
// known words give bits 0 to 3 and any other word gives bit 15; the second word thus sets the
// value 2 that the printer data tests for CMYK.
void storeFeatures(const PpdEntry& e, PpdPrinterInfo* info) {
    char* text = copyText(e.value);
    if (!text) return;
    info->featuresText = text;
    std::string words(text);
    int bits = 0;
    size_t from = 0;
    while (from < words.size()) {
        const size_t start = words.find_first_not_of(" \t\r\n", from);
        if (start == std::string::npos) break;
        // The last word has no blank after it; the minimum turns the "not found" result into the
        // end of the text.
        const size_t end = std::min(words.find_first_of(" \t\r\n", start), words.size());
        const std::string word = words.substr(start, end - start);
        int bit = 15;
        for (int16_t k = 1; k <= 4; ++k) {
            if (ppdWordIs(kPpdFeatureWords, k, word.c_str())) {
                bit = k - 1;
                break;
            }
        }
        bits |= 1 << bit;
        from = end;
    }
    info->languageFeatures = int16_t(info->languageFeatures | bits);
}

// An unsigned value that must fit its 16-bit field: a larger one is a bad number.
void storeUnsigned(const char* value, int16_t* field) {
    const uint16_t v = readPpdUnsignedValue(value);
    // The reader stops at 65535, which still lies above 32767, so even a very long number is
    // caught here; the field then keeps its old value.
    if (v > uint16_t(INT16_MAX)) {
        setError(kPpdReadBadNumber);
        return;
    }
    *field = int16_t(v);
}

void storeVersion(const PpdEntry& e, PpdInfoVersion* field, bool atLeastFour) {
    readPpdVersionValue(e.value, field);
    // The version is stored before the check, so it can still be read from the information after
    // the error.
    if (atLeastFour && field->major < 4) setError(kPpdReadOldVersion);
}

}  // namespace

// Reads up to n numbers separated by blanks into out and returns how many it got; elements after
// that are left untouched. Reading stops at the first word that does not start as a number, but
// letters after the digits are passed over: "-1.5 300dpi" gives -98304 and 19660800.
int parsePpdNumbers(const char* text, int n, Fixed* out) {
    if (!text) return 0;
    int count = 0;
    const char* at = text;
    while (count < n) {
        while (isNumberBlank(*at)) ++at;
        bool negative = false;
        while (*at == '-' || *at == '+') negative ^= *at++ == '-';
        if (!isDigit(*at) && !(*at == '.' && isDigit(at[1]))) break;
        int64_t whole = 0;
        bool tooLarge = false;
        for (; isDigit(*at); ++at) {
            whole = whole * 10 + (*at - '0');
            if (whole > INT16_MAX) {
                tooLarge = true;
                // Holding the value just above the limit keeps any number of further digits from
                // overflowing; the result is later set to the largest or smallest Fixed.
                whole = INT16_MAX + 1;
            }
        }
        int64_t fraction = 0, scale = 1;
        if (*at == '.') {
            ++at;
            for (int digits = 0; isDigit(*at); ++at) {
                // Six decimals are used and the rest only skipped, which keeps the product with
                // 65536 well within 64 bits.
                if (digits++ < 6) {
                    fraction = fraction * 10 + (*at - '0');
                    scale *= 10;
                }
            }
        }
        int64_t value = whole * 65536 + fraction * 65536 / scale;
        if (tooLarge) value = negative ? INT32_MIN : INT32_MAX;
        else if (negative) value = -value;
        out[count++] = Fixed(value);
        // The rest of the word.
        while (*at && !isNumberBlank(*at)) ++at;
    }
    return count;
}

void readPpdVersionValue(const char* text, PpdInfoVersion* out) {
    *out = PpdInfoVersion{};
    if (!text) return;
    while (*text == ' ' || *text == '\t') ++text;
    int32_t major = 0;
    for (; isDigit(*text); ++text) major = std::min<int32_t>(major * 10 + (*text - '0'), INT16_MAX);
    int32_t minor = 0;
    if (*text == '.') {
        ++text;
        // Weighting the digits by place makes minor numbers comparable: "4.3" gives 3000, "4.31"
        // gives 3100 and "4.03" gives 300. A fifth digit falls into the suffix.
        static constexpr int kWeights[] = {1000, 100, 10, 1};
        for (int w : kWeights) {
            if (!isDigit(*text)) break;
            minor += (*text++ - '0') * w;
        }
    }
    size_t s = 0;
    while (s < sizeof out->suffix - 1 && uint8_t(*text) > ' ') out->suffix[s++] = *text++;
    // Marks that the statement was there, even if no digit was found and both numbers are 0.
    out->present = 1;
    out->major = int16_t(major);
    out->minor = int16_t(minor);
}

uint8_t readPpdBooleanValue(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    // The first letter alone decides, so anything not starting with T or t, an empty text
    // included, counts as false.
    return *text == 'T' || *text == 't' ? 1 : 0;
}

uint16_t readPpdUnsignedValue(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    uint32_t value = 0;
    // Stops at 65535 instead of wrapping round; a text without leading digits gives 0, which
    // callers cannot tell from a real zero.
    for (; isDigit(*text); ++text) value = std::min<uint32_t>(value * 10 + uint32_t(*text - '0'), 0xFFFF);
    return uint16_t(value);
}

const char* ppdDisplayName(const PpdPrinterInfo& info) {
    // The order is the preference: the first name that is present and not empty wins.
    for (const char* name : {info.modelName, info.nickName, info.shortNickName, info.firstProduct, info.pcFileName}) {
        if (name && *name) return name;
    }
    return nullptr;
}

// Takes one statement and stores it by keyword index; without an info it does nothing.
void handlePpdStatement(const PpdEntry& e, PpdPrinterInfo* info) {
    if (!info) return;
    const int16_t k = e.keywordIndex;
    const bool separation = k == 92 || k == 93 || k == 94 || k == 114;
    // The separation keywords are exempt because storeSeparation itself passes over a missing
    // value; the other store functions may rely on a non-null one.
    if (!separation && !e.value) {
        setError(kPpdReadNoValue);
        return;
    }
    switch (k) {
    case 1: storeVersion(e, &info->fileVersion, false); break;
    case 2: storeVersion(e, &info->formatVersion, true); break;
    case 3:
        info->languageEncoding = lookupPpdWord(kPpdEncodingWords, e.value, 3);
        selectPpdCharTable(info->languageEncoding);
        break;
    case 5: info->modelName = copyText(e.value); break;
    case 6: info->nickName = copyText(e.value); break;
    case 7: info->pcFileName = copyText(e.value); break;
    case 8: {
        PpdInfoText* node = allocate<PpdInfoText>();
        if (!node || !(node->text = copyText(e.value))) break;
        // Products are linked at the front, so the list runs backwards; firstProduct separately
        // keeps the one that came first in the file.
        node->next = info->products;
        info->products = node;
        if (!info->firstProduct) info->firstProduct = node->text;
        break;
    }
    case 10: info->shortNickName = copyText(e.value); break;
    case 11: info->colourDevice = readPpdBooleanValue(e.value); break;
    case 12: storeFeatures(e, info); break;
    case 15: storeUnsigned(e.value, &info->languageLevel); break;
    case 20: storeVersion(e, &info->identification, true); break;
    case 32: storePageSize(e, info, kPpdDefaultPageSize); break;
    case 33: storePageSize(e, info, kPpdDefaultPageRegion); break;
    case 37: storePageSize(e, info, kPpdDefaultImageableArea); break;
    case 38: storePageSize(e, info, kPpdDefaultPaperDimension); break;
    case 40:
        info->customPageSizeCode = copyText(e.value);
        info->customPageSize = 1;
        // The margins may come before or after this statement: if they came earlier the flag stays
        // 0, and if they come later keyword 46 clears it.
        info->customWithoutMargins = info->marginsGiven ? 0 : 1;
        break;
    case 41: storeCustomParameter(e, info); break;
    case 42: readFixed(e.value, &info->maxMediaWidth); break;
    case 44: readFixed(e.value, &info->maxMediaHeight); break;
    case 46:
        if (parsePpdNumbers(e.value, 4, info->hardwareMargins) != 4) {
            setError(kPpdReadBadMargins);
            break;
        }
        info->marginsGiven = 1;
        info->customWithoutMargins = 0;
        break;
    case 48:
        info->variablePaperSize = readPpdBooleanValue(e.value);
        if (info->variablePaperSize && !info->marginsGiven) info->customWithoutMargins = 1;
        break;
    case 80: storeOption(e, &info->resolutions, kNoTable, 0); break;
    case 83: storeOption(e, &info->blackSubstitution, kNoTable, 0); break;
    case 84: info->accurateScreens = readPpdBooleanValue(e.value); break;
    case 85: readFixed(e.value, &info->screenFrequency); break;
    case 86: readFixed(e.value, &info->screenAngle); break;
    case 87: storeOption(e, &info->screenProcedures, kNoTable, 0); break;
    case 90: storeOption(e, &info->colourModels, kPpdColourSpaceWords, 4); break;
    case 92:
    case 93:
    case 94:
    case 114: storeSeparation(e, info); break;
    case 113:
        // Only the default form counts here, and it stores the word's place in the colour space
        // table, which the printer data later compares with its CMYK word.
        if (e.defaultPrefix) info->defaultColourSpace = lookupPpdWord(kPpdColourSpaceWords, e.value, 4);
        break;
    case 115: storeOption(e, &info->ownOptions, kPpdOwnOptionWords, 8); break;
    case 116: info->ownBoolean = readPpdBooleanValue(e.value); break;
    case 117: storeOption(e, &info->ownScreens, kNoTable, 0); break;
    case 118:
        storeUnsigned(e.value, &info->ownNumber);
        info->ownNumberPresent = 1;
        break;
    // Other keywords are passed over, though one without a value has already set an error above.
    default: break;
    }
}
