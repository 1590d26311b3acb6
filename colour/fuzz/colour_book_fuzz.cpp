// Fuzz target of colour books: the first byte chooses between building a book from 'PNTN'
// bytes and opening the bytes as a ready-made 'CMOD' store. A built book must pass the
// check of ready-made stores, and every store that passes is searched by name without
// reading outside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "colour/colour_books.h"
#include "colour/fuzz/colour_fuzz_services.h"
#include "toolbox/block_store.h"

namespace {

void searchStore(Handle store, const uint8_t* data, size_t size) {
    const char* names[] = {"", "A", "Alder 1", "zz", "\xFF"};
    for (const char* name : names)
        for (int32_t mode = 0; mode < 2; ++mode) findBookColourInIndex(store, name, mode, mode ? -1 : 0);
    // A name from the input too.
    char name[16] = {};
    memcpy(name, data, std::min<size_t>(size, sizeof name - 1));
    findBookColourInIndex(store, name, 1, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = startColourFuzzServices();
    if (!started) abort();
    if (size < 1 || size > (1 << 18)) return 0;
    const uint8_t* body = data + 1;
    int32_t length = int32_t(size - 1);
    if (data[0] & 1) {
        Handle h = HandleNew(length);
        if (!h) return 0;
        if (length) memcpy(*h, body, size_t(length));
        if (checkBookStore(h)) searchStore(h, body, size_t(length));
        HandleDispose(h);
        return 0;
    }
    BookBuildTexts texts{{"Ink ", " CV", "a", "CV", "b", "Book", "B"}, "Colour book", "blank"};
    Handle store = buildColourBookStore(body, length, 3 + data[0] / 2, texts);
    if (!store) return 0;
    if (!checkBookStore(store)) abort();
    searchStore(store, body, size_t(length));
    BlockStoreDispose(store);
    return 0;
}
