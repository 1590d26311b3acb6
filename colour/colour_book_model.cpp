// The colour-book model: one handler of the colour-model messages for every colour book,
// answering from the book that the model's ColourBookDescriptor names. A book colour's
// value text is its "NAM=" reference.
#include <algorithm>
#include <cstring>
#include <string>

#include "colour/builtin_colour_models.h"
#include "colour/colour_books.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_value_text.h"
#include "toolbox/block_store.h"
#include "toolbox/resources.h"

namespace {

// Argument numbers count from 1, so arg(call, 1) reads args[0]; the switch below also reads args
// directly, where numbers count from 0.
template <class T>
T* arg(ColourModelCall* call, int i) {
    return colourCallPointer<T>(call->args[i - 1]);
}

// The outcome goes into the call block; the handler itself returns 0 on every path.
int32_t answer(ColourModelCall* call, int32_t result) {
    call->result = result;
    return 0;
}

// Offsets in a legacy colour record of messages 703 and 704.
constexpr int kLegacyHasBook = 22;
constexpr int kLegacyPage = 30;
constexpr int kLegacyPosition = 32;
constexpr int kLegacySelector = 35;
// Message 704 copies six bytes here, so a longer short name is cut.
constexpr int kLegacyShortName = 42;
constexpr int16_t kBookDescriptionList = 544;
// Compared with greater-than, so 15 is the first id it lets through.
constexpr int32_t kLegacyPntnFirstOwnId = 14;

// An entry of 0 leaves an empty text in the caller's buffer and answers 0, which is how the
// enumerating messages signal the end.
int32_t writeRef(ColourModelCall* call, int32_t id, uint16_t entry, int argIndex) {
    return answer(call, writeNamedColourRef(id, entry, arg<char>(call, argIndex)) ? 1 : 0);
}

// The colour after e: the next in its page, else the first of a following page.
uint16_t colourAfter(int32_t id, uint16_t e) {
    if (!e) return 0;
    if (uint16_t next = nextBookColour(id, e)) return next;
    int32_t page = 0, pages = 0;
    if (!bookColourPosition(id, e, &page, nullptr) || !bookGrid(id, &pages, nullptr)) return 0;
    // Pages without colours are passed over: after the last colour of page 2 in a book of 5 pages,
    // pages 3 and 4 are tried in turn.
    for (int32_t p = page + 1; p < pages; ++p)
        if (uint16_t first = bookColourAt(id, p, 0)) return first;
    return 0;
}

// Copied as bytes, so the record may lie at any alignment.
void setLegacy16(uint8_t* record, int offset, int16_t value) { memcpy(record + offset, &value, 2); }

}  // namespace

int32_t colourBookModelProc(void* block) {
    auto* call = static_cast<ColourModelCall*>(block);
    if (call->handled) return 0;
    ColourBookDescriptor d;
    // Without a full descriptor there is no book to ask, so the call stays unhandled.
    if (getColourModelData(call->model, sizeof d, &d) != int32_t(sizeof d)) return 0;
    int32_t id = d.bookId;
    const char* value = colourCallPointer<const char>(call->value);
    NamedColourRef ref;
    // A non-empty value that does not begin with NAM= leaves the call unhandled. A NAM= reference
    // to an unknown name goes on with entry 0, and the cases below answer for that.
    if (value && *value && !readNamedColourRef(&ref, id, value) && strncmp(value, "NAM=", 4) != 0) return 0;
    uint16_t e = ref.entry;
    call->handled = 1;
    int32_t selector = int32_t(call->args[0]);
    switch (call->message) {
    case 1:
    case 2: return answer(call, 0);
    case 3: {
        int32_t capacity = int32_t(call->args[1]);
        char* out = arg<char>(call, 3);
        // Selectors 1, 3 and 4 map to header texts 1, 2 and 3; the others answer the book name
        // kept in the descriptor at registration.
        if (selector == 1 || selector == 3 || selector == 4)
            return answer(call, bookHeaderText(id, selector == 1 ? 1 : selector - 1, capacity, out));
        d.name[sizeof d.name - 1] = 0;
        return answer(call, copyTextOut(d.name, capacity, out));
    }
    case 4:
    case 8: {
        NamedColourRef other;
        const char* second = arg<const char>(call, 1);
        if (second) readNamedColourRef(&other, id, second);
        // Two names that both fail to resolve have entry 0 and do not count as equal.
        return answer(call, e && other.entry == e ? 1 : 0);
    }
    case 6: return answer(call, int32_t(kColourBookClass));
    case 7: return answer(call, e ? 1 : 0);
    case 9: {
        auto* out = arg<ReferenceColour>(call, 1);
        if (!out) return 0;
        if (e) return answer(call, bookColourReference(e, id, out));
        *out = ReferenceColour{};
        out->kind = kReferenceXyz;
        return answer(call, 0);
    }
    case 10: return answer(call, bookPrintingClass(id));
    case 14: return answer(call, selector == 4 && bookPrintingClass(id) < 1 ? 1 : 0);
    case 11: {
        int32_t capacity = int32_t(call->args[1]);
        char* out = arg<char>(call, 3);
        if (!e) return answer(call, copyTextOut("", capacity, out));
        switch (selector) {
        case 0: return answer(call, bookEntryNameWithSuffix(id, e, capacity, out) ? 1 : 0);
        case 1: return answer(call, bookEntryNameWithPrefix(id, e, capacity, out) ? 1 : 0);
        case 2: return answer(call, bookColourName(id, e, capacity, out));
        case 3: return answer(call, bookColourShortName(id, e, capacity, out));
        case 4:
        case 5: {
            char pattern[256], bookName[256], name[256];
            LoadIndexedCString(pattern, kBookDescriptionList, int16_t(selector == 4 ? 18 : 19));
            bookHeaderText(id, 0, sizeof bookName, bookName);
            bookEntryNameWithSuffix(id, e, sizeof name, name);
            return answer(call, copyTextOut(ReplaceParamInText(pattern, bookName, name).c_str(), capacity, out));
        }
        default: return answer(call, copyTextOut("", capacity, out));
        }
    }
    case 15: return answer(call, int32_t(bookHeaderCode(id, selector)));
    case 16: {
        if (!e) return answer(call, 0);
        // Answers the colour in the book's base model: its code through argument 1, and through
        // argument 2 what that model makes of the stored components.
        uint32_t base = bookHeaderCode(id, 4);
        if (auto* model = arg<uint32_t>(call, 1)) *model = base;
        if (char* out = arg<char>(call, 2)) {
            BookColourValues v;
            bookEntryValues(id, e, kBookValueComponents, &v);
            uint16_t c[8];
            memcpy(c, v.components, sizeof c);
            callColourModel301(base, c, out);
        }
        return answer(call, 1);
    }
    case 17: {
        const char* old = arg<const char>(call, 1);
        // A value that already begins with NAM= is refused. Otherwise the old text gives two
        // numbers, page and position, and the colour found there is written as a reference.
        if (!old || (strlen(old) >= 4 && strncmp(old, "NAM=", 4) == 0)) return answer(call, 0);
        int32_t offset = 0, place[2];
        if (!decodeTextValues32(old, &offset, 2, place)) return answer(call, 0);
        return writeRef(call, id, findBookColour(id, place[0], place[1]), 2);
    }
    case 18:
    case 702: return answer(call, 0);
    case 100:
    case 200:
    case 500:
    case 800: return answer(call, 1);
    case 101: {
        int32_t flags = int32_t(call->args[1]);
        // Builds the mode bits of findBookColourByName: 4 searches by short patterns, 1 accepts a
        // beginning, 2 tries the name as it stands, 8 adds the long patterns. Flags 3 give 5 + 2 =
        // 7; flags 6 give 4 + 2 + 8 = 14.
        int32_t mode = (flags & 1) ? 5 : 4;
        if (flags & 2) mode += 2;
        if (flags & 4) mode += 8;
        const char* name = arg<const char>(call, 1);
        return writeRef(call, id, name ? findBookColourByName(id, name, mode) : 0, 3);
    }
    case 201: return answer(call, bookColourCount(id));
    case 202: return writeRef(call, id, bookColourAt(id, 0, 0), 1);
    case 203: return writeRef(call, id, colourAfter(id, e), 1);
    case 501: {
        int32_t page = 0, position = 0;
        // Without a colour both numbers stay 0, and the answer is still 1.
        bookColourPosition(id, e, &page, &position);
        if (auto* p = arg<int32_t>(call, 1)) *p = page;
        if (auto* p = arg<int32_t>(call, 2)) *p = position;
        return answer(call, 1);
    }
    case 502: return writeRef(call, id, bookColourAt(id, selector, 0), 2);
    // Stays within the page, unlike message 203, which goes on to the following pages.
    case 503: return writeRef(call, id, e ? nextBookColour(id, e) : 0, 1);
    case 504: return writeRef(call, id, bookColourAt(id, selector, int32_t(call->args[1])), 3);
    case 505: return answer(call, bookGrid(id, arg<int32_t>(call, 1), arg<int32_t>(call, 2)));
    case 700: return answer(call, bookHeaderCode(id, 4) == kCmykModel ? 1 : 0);
    case 701: return answer(call, id);
    case 703: {
        const auto* record = arg<const uint8_t>(call, 1);
        if (!record) return answer(call, 0);
        // With the flag cleared, findBookColour goes by the places stored in the entries instead
        // of counting along the page. The change is made to the loaded store, so it lasts until
        // that store is dropped.
        if (isPntnBook(call->model) && id > kLegacyPntnFirstOwnId) {
            if (Handle store = acquireColourBook(uint8_t(id))) {
                int32_t at = BlockStoreLocate(store, 1, kBookHeaderKind);
                if (at > 0) (*store)[at + book_header::kFlags] &= uint8_t(~kBookDirectPositions);
                releaseColourBook(uint8_t(id));
            }
        }
        int16_t page, position;
        memcpy(&page, record + kLegacyPage, 2);
        memcpy(&position, record + kLegacyPosition, 2);
        return writeRef(call, id, findBookColour(id, page, position), 2);
    }
    case 704: {
        auto* record = arg<uint8_t>(call, 1);
        if (!record) return answer(call, 0);
        int32_t page = 0, position = 0;
        // An entry that has no page and position is written like no colour at all: selector 1, no
        // book, page and position 0.
        if (e && bookEntryPagePosition(e, id, &page, &position)) {
            char shortName[8] = {};
            bookColourShortName(id, e, sizeof shortName, shortName);
            memcpy(record + kLegacyShortName, shortName, 6);
            record[kLegacySelector] = uint8_t(id);
            record[kLegacyHasBook] = 1;
            setLegacy16(record, kLegacyPage, int16_t(page));
            setLegacy16(record, kLegacyPosition, int16_t(position));
            return answer(call, 1);
        }
        record[kLegacySelector] = 1;
        record[kLegacyHasBook] = 0;
        setLegacy16(record, kLegacyPage, 0);
        setLegacy16(record, kLegacyPosition, 0);
        return answer(call, 0);
    }
    case 801: {
        uint32_t model = call->args[0];
        return answer(call, model == bookHeaderCode(id, 4) || model == kLabModel ? 1 : 0);
    }
    case 802: {
        auto* out = arg<uint16_t>(call, 2);
        if (!e || !out) return answer(call, 0);
        uint32_t model = call->args[0];
        if (model == bookHeaderCode(id, 4)) {
            BookColourValues v;
            bookEntryValues(id, e, kBookValueComponents, &v);
            // Clamped to the eight components an entry holds; a count of 4 copies 8 bytes.
            int n = std::max<int32_t>(0, std::min<int32_t>(callColourModel(model), 8));
            memcpy(out, v.components, size_t(n) * 2);
        } else if (model == kLabModel) {
            // Lab is worked out from the entry's reference colour, not from its components.
            ReferenceColour r;
            bookColourReference(e, id, &r);
            callColourModel308(kLabModel, &r, out);
        }
        return answer(call, 1);
    }
    default:
        // Takes back the mark set before the switch, so an unknown message counts as unhandled.
        call->handled = 0;
        return 0;
    }
}
