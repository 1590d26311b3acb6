/*
 * Reads a printer description file one statement at a time and files each value in one of the
 * description's five blocks. compilePpdFile drives the loop, compileStatement turns the keyword
 * into a code and picks the block, and the block functions parse the value. Work that needs the
 * complete lists waits until the loop has ended: decoding entry names and matching default names
 * to entries. Failures are reported through the shared PPD error word, which the loop tests after
 * every statement.
 */
#include "output/ppd/ppd_compiler.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a run of digits and points, as a 16.16 number (0 when empty).
Fixed runValue(const char* text, size_t* used) {
    size_t n = 0;
    while (isDigit(text[n]) || text[n] == '.') ++n;
    *used = n;
    if (n == 0) return 0;
    // The run is copied so that the parser sees nothing after it: from "60lpi" it gets "60", and
    // used is 2.
    std::string run(text, n);
    Fixed value = 0;
    parsePpdFixed(run.c_str(), &value);
    return value;
}

template <class Entry>
Entry* findOrAddEntry(DescriptionList<Entry>* list, const PpdStatement* s) {
    // Several statements describe one separation or page size, each giving one field under the
    // same option name. Whichever comes first makes the entry and the others find it.
    if (Entry* e = findListOption(list, s->optionKeyword.data())) return e;
    return appendListEntry(list, s);
}

void compileHeader(PrinterDescription* d, const PpdStatement* s, int code) {
    DescriptionHeaderBlock& h = *d->header;
    const char* value = s->valueText();
    switch (code) {
    case 1:
    case 3: {
        PpdVersion& v = code == 1 ? h.ppdVersion : h.formatVersion;
        parsePpdVersion(value, &v.major, &v.minor);
        // The error ends the loop in compilePpdFile after this statement. The file's own version,
        // code 2, has no such limit.
        if (v.major < 4) setPpdError(kPpdOldFormat);
        break;
    }
    case 2: parsePpdVersion(value, &h.fileVersion.major, &h.fileVersion.minor); break;
    case 4: {
        int16_t index = 0;
        matchPpdWord(kPpdFirstEncoding, value, &index, kPpdLastEncoding);
        h.languageEncoding = uint32_t(index);
        break;
    }
    case 5: storePpdString(&h.modelName, value); break;
    case 6: storePpdString(&h.nickname, value); break;
    case 7: storePpdString(&h.pcFileName, value); break;
    case 8: storePpdString(&h.product, value); break;
    case 9: storePpdString(&h.shortNickname, value); break;
    default: break;
    }
}

void compileDevice(PrinterDescription* d, const PpdStatement* s, int code, bool isDefault) {
    DescriptionDeviceBlock& b = *d->device;
    const char* value = s->valueText();
    switch (code) {
    case 10: parsePpdBoolean(value, &b.colourDevice); break;
    case 11:
        // Only the default form of this keyword carries a value that is kept.
        if (isDefault) {
            int16_t index = 0;
            matchPpdWord(kPpdFirstColourSpace, value, &index, kPpdLastColourSpace);
            b.defaultColourSpace = uint32_t(index);
        }
        break;
    case 12:
        while (*value) {
            int16_t index = 0;
            const char* next = matchPpdWord(kPpdFirstFeature, value, &index, kPpdLastFeature);
            // The first feature word sets kFeatureFirst, the second kFeatureFirst << 1, and so on.
            // The test for 0 keeps an unknown word from giving a negative shift.
            if (index != 0) b.features |= kFeatureFirst << (index - kPpdFirstFeature);
            // Without progress the same word would be matched for ever.
            if (next == value) break;
            value = next;
            while (*value == ' ' || *value == '\t' || *value == '\r' || *value == '\n') ++value;
        }
        break;
    case 13: parsePpdInteger(value, &b.languageLevel); break;
    default: break;
    }
}

void compileScreen(PrinterDescription* d, const PpdStatement* s, int code, bool isDefault) {
    DescriptionScreenBlock& b = *d->screen;
    const char* value = s->valueText();
    // These three codes fill lists; the rest of the range sets single fields.
    DescriptionOptionList* list = code == 14 ? &b.resolutions
                                : code == 15 ? &b.secondOptions
                                : code == 19 ? &b.screenProcedures
                                             : nullptr;
    if (list) {
        if (isDefault) {
            // A default may be named before its entry has been read, so the name is matched only
            // after the loop, by resolveListDefault.
            setPpdListDefault(list, value);
        } else if (DescriptionOption* e = appendListEntry(list, s)) {
            storePpdString(&e->value, value);
        }
        return;
    }
    switch (code) {
    case 16: parsePpdBoolean(value, &b.screensAccurate); break;
    case 17: parsePpdFixed(value, &b.screenAngle); break;
    case 18: parsePpdFixed(value, &b.screenFrequency); break;
    default: break;
    }
}

void compileSeparation(PrinterDescription* d, const PpdStatement* s, int code, bool isDefault) {
    DescriptionSeparationBlock& b = *d->separation;
    const char* value = s->valueText();
    if (code == 20) {
        if (isDefault) {
            setPpdListDefault(&b.options, value);
        } else if (DescriptionOption* e = findOrAddEntry(&b.options, s)) {
            storePpdString(&e->value, value);
        }
        return;
    }
    if (isDefault) {
        // Code 21 counts only in its default form, where it names the default separation; the
        // plain form is dropped below before it can make an entry.
        if (code == 21) setPpdListDefault(&b.separations, value);
        return;
    }
    if (code == 21) return;
    // Codes 22 to 25 each fill one field, in whatever order they come.
    DescriptionSeparation* e = findOrAddEntry(&b.separations, s);
    if (!e) return;
    switch (code) {
    case 22: parsePpdFixed(value, &e->frequency); break;
    case 23: parsePpdFixed(value, &e->angle); break;
    case 24: storePpdString(&e->screenProcedure, value); break;
    case 25: storePpdString(&e->transfer, value); break;
    default: break;
    }
}

void compilePaper(PrinterDescription* d, const PpdStatement* s, int code, bool isDefault) {
    DescriptionPaperBlock& b = *d->paper;
    const char* value = s->valueText();
    if (code >= 26 && code <= 29) {
        // The default form of any of these four keywords names the default page size and makes no
        // entry.
        if (isDefault) {
            setPpdListDefault(&b.pageSizes, value);
            return;
        }
        DescriptionPaperSize* e = findOrAddEntry(&b.pageSizes, s);
        if (!e) return;
        switch (code) {
        case 26: storePpdString(&e->pageSizeCode, value); break;
        case 27: storePpdString(&e->pageRegionCode, value); break;
        case 28: parsePpdRect(value, &e->imageableArea); break;
        // The inner call reads the width and returns the place where it stopped, from which the
        // outer call reads the height.
        case 29: parsePpdFixed(parsePpdFixed(value, &e->width), &e->height); break;
        default: break;
        }
        return;
    }
    switch (code) {
    case 30:
        storePpdString(&b.customPageSizeCode, value);
        // The flag records the order of two statements: margins and then the custom code gives 1,
        // the code and then margins gives 0. Margins given again after the code set it back to 0.
        if (b.marginsGiven) b.customAfterMargins = 1;
        break;
    case 31: {
        int16_t index = 0;
        matchPpdWord(kPpdFirstCustomParameter, s->optionKeyword.data(), &index, kPpdLastCustomParameter);
        // The option name, not the value, chooses the parameter. An unknown name leaves index 0,
        // which would reach before the array.
        if (index != 0) parseCustomParameter(value, &b.custom[index - kPpdFirstCustomParameter]);
        break;
    }
    case 32: parsePpdFixed(value, &b.maxMediaWidth); break;
    case 33: parsePpdFixed(value, &b.maxMediaHeight); break;
    case 34:
        parsePpdRect(value, &b.hardwareMargins);
        b.marginsGiven = 1;
        b.customAfterMargins = 0;
        break;
    default: break;
    }
}

void compileStatement(PrinterDescription* d, PpdStatement* s) {
    s->keywordCode = classifyPpdKeyword(s->mainKeyword.data());
    // The same statement object is used for the whole file, so the flags of the one before must go
    // first.
    s->flags &= ~(kPpdDefaultFlag | kPpdQueryFlag);
    if (s->keywordCode & kPpdDefaultKeyword) s->flags |= kPpdDefaultFlag;
    if (s->keywordCode & kPpdQueryKeyword) s->flags |= kPpdQueryFlag;
    // The low 16 bits are the code; the default and query marks are tested on the whole word
    // above.
    const int code = int(s->keywordCode & 0xFFFF);
    // Queries are dropped here, so none of the block functions has to deal with them.
    if (code == 0 || code == kPpdLastStatementKeyword || (s->flags & kPpdQueryFlag)) return;
    const bool isDefault = (s->flags & kPpdDefaultFlag) != 0;
    try {
        // The ranges rise without gaps, so testing the upper end alone is enough; a new code has
        // to fit this order.
        if (code <= 9) compileHeader(d, s, code);
        else if (code <= 13) compileDevice(d, s, code, isDefault);
        else if (code <= 19) compileScreen(d, s, code, isDefault);
        else if (code <= 25) compileSeparation(d, s, code, isDefault);
        else if (code <= 34) compilePaper(d, s, code, isDefault);
    } catch (const std::bad_alloc&) {
        // Turned into the error word so that the loop stops in the ordinary way and the statement
        // is still freed.
        setPpdError(memFullErr);
    }
}

}  // namespace

template <class Entry>
Entry* findListOption(DescriptionList<Entry>* list, const char* name) {
    // The first entry of that name wins, and an entry without a name never matches.
    for (Entry& e : list->entries) {
        if (e.name && *e.name == name) return &e;
    }
    return nullptr;
}

template <class Entry>
Entry* appendListEntry(DescriptionList<Entry>* list, const PpdStatement* s) {
    // The list keeps its own capacity beside the vector's, and growPpdArray decides the next step.
    if (list->count() >= list->capacity) {
        uint16_t capacity = list->capacity;
        // The count is a 16-bit field: a list that would pass it is refused.
        if (list->count() == UINT16_MAX || !growPpdArray(&capacity)) {
            setPpdError(kPpdTooLarge);
            return nullptr;
        }
        try {
            list->entries.reserve(capacity);
        } catch (const std::bad_alloc&) {
            setPpdError(memFullErr);
            return nullptr;
        }
        // Set only once the memory is there, so a failed reserve leaves the list as it was.
        list->capacity = capacity;
    }
    try {
        Entry entry;
        entry.name = std::string(s->optionKeyword.data());
        // Left unset when the statement has no translation; the page size label then falls back to
        // the entry's name.
        if (s->optionTranslationSize != 0) entry.translation = std::string(s->optionTranslation.data());
        list->entries.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        setPpdError(memFullErr);
        return nullptr;
    }
    // The pointer holds only until the list grows, so callers fill the entry at once and do not
    // keep it.
    return &list->entries.back();
}

void parseCustomParameter(const char* value, DescriptionCustomParameter* p) {
    int16_t order = 0, type = 0;
    value = parsePpdInteger(value, &order);
    value = matchPpdWord(kPpdFirstParameterType, value, &type, kPpdLastParameterType);
    // An unknown type word leaves the parameter as it was, its valid mark included.
    if (type == 0) return;
    Fixed minimum = 0, maximum = 0;
    value = parsePpdFixed(value, &minimum);
    parsePpdFixed(value, &maximum);
    // An order outside the range still stores the limits but marks the parameter invalid, which
    // makes the paper writer turn custom sizes off.
    p->valid = order >= 1 && order <= kCustomParameterCount ? 1 : 0;
    p->type = type == kPpdFirstParameterType ? kCustomPoints
            : type == kPpdFirstParameterType + 1 ? kCustomInteger
                                                 : kCustomReal;
    p->order = order;
    p->minimum = minimum;
    p->maximum = maximum;
}

template <class Entry>
void resolveListDefault(DescriptionList<Entry>* list, bool moveToFront) {
    // Without a default, or with one that no entry matches, defaultFound is not set and readers
    // use their own fallback.
    if (!list->defaultName || list->entries.empty()) return;
    auto found = std::find_if(list->entries.begin(), list->entries.end(),
                              [&](const Entry& e) { return e.name && *e.name == *list->defaultName; });
    if (found == list->entries.end()) return;
    if (moveToFront) {
        // The entries before the default move back one place and keep their order: A, B, C with
        // default C becomes C, A, B.
        std::rotate(list->entries.begin(), found, found + 1);
        list->defaultIndex = 0;
    } else {
        // The cast loses nothing, since appendListEntry refuses to grow a list beyond UINT16_MAX
        // entries.
        list->defaultIndex = uint16_t(found - list->entries.begin());
    }
    list->defaultFound = 1;
}

void decodeSeparationNames(DescriptionSeparationList* list) {
    for (DescriptionSeparation& e : list->entries) {
        const std::string name = e.name.value_or("");
        // The part before the first point is the colour. From "ProcessBlack.60lpi.300dpi" the rest
        // gives line screen 60 and, once the letters and the point are skipped, resolution 300.
        const size_t point = name.find('.');
        const std::string colour = name.substr(0, point);
        int16_t index = 0;
        matchPpdWord(kPpdFirstProcessColour, colour.c_str(), &index, kPpdLastProcessColour);
        static constexpr uint16_t kKinds[] = {kSeparationCyan, kSeparationMagenta, kSeparationYellow,
                                              kSeparationBlack};
        // The table follows the order of the process colour words; a name that matches none of
        // them counts as another colour.
        e.colourKind = index ? kKinds[index - kPpdFirstProcessColour] : uint16_t(kSeparationOther);
        // A name without a point leaves at on the closing zero, so both numbers are 0. The screen
        // writer then fills in the default resolution but writes no record for such a set.
        const char* at = point == std::string::npos ? name.c_str() + name.size() : name.c_str() + point + 1;
        size_t used = 0;
        e.lineScreen = runValue(at, &used);
        at += used;
        while (*at && !isDigit(*at)) ++at;
        e.resolution = runValue(at, &used);
    }
}

void decodePaperNames(DescriptionPaperList* list) {
    const std::string& suffix = ppdKeyword(kPpdPaperSuffixWord);
    for (DescriptionPaperSize& e : list->entries) {
        if (!e.name) continue;
        const char* at = e.name->c_str();
        // Anything up to a space ends the name, the closing zero included, so the scan cannot run
        // past the text.
        auto ends = [](char c) { return uint8_t(c) <= ' '; };
        while (!ends(*at)) {
            // Characters before a point are passed over, and at then stands on the first character
            // of the suffix.
            if (*at++ != '.') continue;
            if (isDigit(*at)) {
                uint32_t number = 0;
                // Capped at 65535 on each step, so a long number neither wraps nor is cut by the
                // cast below.
                for (; isDigit(*at); ++at) number = std::min<uint32_t>(number * 10 + uint32_t(*at - '0'), UINT16_MAX);
                e.variantNumber = uint16_t(number);
            } else {
                const char* start = at;
                while (!ends(*at) && *at != '.') ++at;
                const bool isSuffix = std::string(start, size_t(at - start)) == suffix;
                // Any word suffix sets the first flag, and a word other than the keyword sets the
                // second as well. With "A4.3.Extra" the number is 3 and the word sets both, unless
                // it is the keyword itself.
                e.variantFlags |= isSuffix ? kPaperWordSuffix : (kPaperWordSuffix | kPaperOtherSuffix);
            }
        }
    }
}

bool compilePpdFile(PrinterDescription* d, int16_t fileRef) {
    clearPpdError();
    // The caller must have made all five blocks; otherwise the answer is false with the error word
    // already cleared.
    if (!d->header || !d->device || !d->screen || !d->separation || !d->paper) return false;
    auto statement = std::unique_ptr<PpdStatement>(new (std::nothrow) PpdStatement);
    auto tokenizer = std::unique_ptr<PpdTokenizer>(new (std::nothrow) PpdTokenizer);
    if (!statement || !tokenizer) {
        setPpdError(memFullErr);
        return false;
    }
    if (!newPpdStatement(statement.get())) return false;
    startPpdTokenizer(tokenizer.get(), fileRef);
    // Reaching the end of the file at the start is let through, so a very short file still goes
    // through the loop and the steps after it.
    if (ppdErrorCode() != 0 && ppdErrorCode() != kPpdEndOfFile) {
        freePpdStatement(statement.get());
        return false;
    }
    while (readPpdStatement(tokenizer.get(), statement.get()) == 0) {
        compileStatement(d, statement.get());
        // An error ends the reading, but what was read so far is still decoded and true is
        // returned. Callers have to look at the error word to learn whether the whole file was
        // taken.
        if (ppdErrorCode() != 0) break;
    }
    decodeSeparationNames(&d->separation->separations);
    decodePaperNames(&d->paper->pageSizes);
    resolveListDefault(&d->screen->resolutions, false);
    resolveListDefault(&d->screen->secondOptions, false);
    resolveListDefault(&d->screen->screenProcedures, false);
    resolveListDefault(&d->separation->options, false);
    resolveListDefault(&d->separation->separations, false);
    // Only the page sizes are reordered, so the page size chain made from them later starts with
    // the default paper if that entry has both of its codes.
    resolveListDefault(&d->paper->pageSizes, true);
    freePpdStatement(statement.get());
    return true;
}

// The template bodies are in this file alone, so each list type used elsewhere has to be
// instantiated here or it will not link.
template DescriptionOption* findListOption(DescriptionOptionList*, const char*);
template DescriptionSeparation* findListOption(DescriptionSeparationList*, const char*);
template DescriptionPaperSize* findListOption(DescriptionPaperList*, const char*);
template DescriptionOption* appendListEntry(DescriptionOptionList*, const PpdStatement*);

DescriptionOption* appendListOption(DescriptionOptionList* list, const PpdStatement* statement) {
    return appendListEntry(list, statement);
}
template DescriptionSeparation* appendListEntry(DescriptionSeparationList*, const PpdStatement*);
template DescriptionPaperSize* appendListEntry(DescriptionPaperList*, const PpdStatement*);
template void resolveListDefault(DescriptionOptionList*, bool);
template void resolveListDefault(DescriptionSeparationList*, bool);
template void resolveListDefault(DescriptionPaperList*, bool);
