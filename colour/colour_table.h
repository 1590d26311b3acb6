// The colours of a document's colour list: the table of colour entries that the list
// holds and installs. The document's resource tables own the list; the list owns its
// tables.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

struct ColourEntry {
    int32_t id;
    std::string name;
    FourCharCode model;        // 'RGB ', 'CMYK', ...
    uint16_t components[4];
};

class ColourListExchange;
class ColourResourceList;

// A colour table: the colour list object through which the colour code reaches a list's
// colours (a document's list belongs to its resource tables; a scratch table owns its
// list) and, when the table keeps its colours in one, its 'CLST' block.
class ColourTable {
public:
    ColourTable();
    ~ColourTable();
    ColourTable(const ColourTable&) = delete;
    ColourTable& operator=(const ColourTable&) = delete;

    FourCharCode type;                             // 'CLST' for a table of a colour list
    ColourListExchange* exchange = nullptr;        // the colour list object
    Handle data = nullptr;                         // the table's 'CLST' block, owned
    std::unique_ptr<ColourResourceList> ownedList;  // a scratch table's list
    std::vector<ColourEntry> entries;
};

// Told when a list it watches changes.
class ResourceObserver {
public:
    virtual ~ResourceObserver() = default;
    // flag 0: nothing that others need to see.
    virtual void resourceChanged(int32_t a, int32_t b, int32_t flag) = 0;
    virtual bool observes() const { return true; }
};

class ColourList {
public:
    std::set<ResourceObserver*> observers;

    ColourList() : table_(std::make_unique<ColourTable>()) {}
    ColourTable* currentTable() const { return table_.get(); }
    // Installs a copy of another list's table (flag 1: the copy replaces this list's
    // entries); the table object that currentTable() answers stays the same.
    void installTable(const ColourTable* table, int32_t flag);
    // Told whether the document is a colour library.
    void setLibraryKind(bool library) { library_ = library; }
    bool isLibrary() const { return library_; }

private:
    std::unique_ptr<ColourTable> table_;
    bool library_ = false;
};

// Revisits the colours of a table after reading: checks and mends the table, lets each
// value's model rewrite a value of an older form, and makes the ink colours of every
// model of inks that has none yet. 1 when the table was checked without error, else 0
// (also for a table that keeps no colour list). In colour/ink_colours.cpp.
int32_t refreshLibraryColours(ColourTable* table);
