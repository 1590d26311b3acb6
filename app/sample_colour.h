// The main job's colour step: a colour of the colour books shipped beside the program,
// found by its name, added to a layout's colours and given to a box as its background.
#pragma once

#include <cstdint>
#include <string>

class DocumentRecord;
class ItemObject;

struct BookColourGiven {
    std::string book;    // the book's name
    std::string colour;  // the colour's name in the layout's colours
    int16_t id = -1;     // its id there
};

enum class BookColourResult { noBook, given, failed };

// Looks the name up in each book the program opened (a name of the book's own index, in
// any case) and gives the first colour found, with its book's reference as its value, to
// the item's background. noBook when no book holds the name, as when the program runs
// without its books; failed when the layout's colours would not take it.
BookColourResult giveBookColour(DocumentRecord& layout, ItemObject& item, const char* name, BookColourGiven* out);
