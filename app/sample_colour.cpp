#include "app/sample_colour.h"

#include "colour/colour_books.h"
#include "colour/colour_list.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "items/item_object.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/resource_tables.h"

namespace {

// Finding a colour by its name in the book's index, letters in any case.
constexpr int32_t kFindInIndex = 2;
// The book header's code word: the colour model the book is registered as.
constexpr int32_t kBookModelCode = 3;
// The colour property of a spot colour, printed on a plate of its own as book colours are.
constexpr uint32_t kSpotProperty = 1;
constexpr int32_t kBookNameBytes = 64;

}  // namespace

BookColourResult giveBookColour(DocumentRecord& layout, ItemObject& item, const char* name, BookColourGiven* out) {
    for (uint8_t book = firstColourBookId(); book; book = nextColourBookId(book)) {
        const uint16_t entry = findBookColourByName(book, name, kFindInIndex);
        if (!entry) continue;
        char bookName[kBookNameBytes] = {}, colourName[kNamedRefNameBytes] = {}, value[kColourValueTextBytes] = {};
        uint32_t model = bookHeaderCode(book, kBookModelCode);
        if (!bookEntryNameWithPrefix(book, entry, sizeof colourName, colourName) ||
            !writeNamedColourRef(book, entry, value) || !model)
            return BookColourResult::failed;
        bookHeaderText(book, 0, sizeof bookName, bookName);

        OrdinaryColour colour;
        colour.setName(colourName);
        int32_t which = kColourValueFirst;
        colour.setValue(&which, &model, value);
        const int32_t spot = 1;
        colour.setProperty(&kSpotProperty, &spot);
        ResourceTables* tables = layout.model ? layout.model->resourceTables : nullptr;
        if (!tables) return BookColourResult::failed;
        // A layout read without colours of its own starts from the built-in ones.
        if (!seedBuiltInColours(tables->colours)) return BookColourResult::failed;
        ColourListExchange* list = colourListOf(colourTableOfDocument(static_cast<int16_t>(layout.documentIndex)));
        int16_t id = kNoColour;
        if (!list) return BookColourResult::failed;
        list->addColourDefinition(colour, &id);
        if (id < 0) return BookColourResult::failed;
        item.backgroundColour = id;

        *out = {bookName, colourName, id};
        return BookColourResult::given;
    }
    return BookColourResult::noBook;
}
