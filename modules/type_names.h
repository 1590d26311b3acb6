// The names that add-on modules give four-character file types, kept in two program-wide
// registries (the primary, which registrations add to, and the secondary, walked after
// it), and the questions asked of the program's file-type tables: the picture types it
// imports itself, the document types of its files, the types modules read as rasters
// and the picture types modules register. Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/text_string.h"

// A registry of (file-type code, name) entries. Applying a name to an entry replaces its
// name and answers 0; adding an entry of a code the registry holds gives it the new name.
class TypeNameRegistry {
public:
    struct Entry {
        uint32_t code;
        std::string name;
    };
    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>& entries() { return entries_; }
    int32_t applyName(Entry& entry, const String& name);
    void add(uint32_t code, const String& name);
    // The name of the code, null when it has none.
    const std::string* nameOf(uint32_t code) const;
    void clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
};

// Made on first use (static initialisation is the busy flag: a second caller waits for the
// first) and destroyed at exit.
TypeNameRegistry& primaryTypeNames();
TypeNameRegistry& secondaryTypeNames();
// Forgets every registered name (tests).
void clearTypeNameRegistries();

// Applies the name to every entry of the code, primary registry first, then adds (code,
// name) to the primary one. Errors 4 (code 0) and 5 (empty name) are reported; otherwise
// the answer is the last application's, 12 when no entry held the code, stored in
// lastErrorCode unreported.
int32_t registerTypeName(uint32_t code, const String& name);
// registerTypeName, then true when one of the four file-type tables holds the code together
// with the first four bytes of the text read as a code.
bool registerTypeNameText(uint32_t code, const char* text);
// Error 5 for no name or one longer than the 259 characters the text buffer holds; else
// 12 when a file-type table holds the code, 0 when none does. The last two arguments are
// not used.
int32_t apiRegisterTypeName(uint32_t code, StringRef name, int32_t unused, StringRef secondName);

// Whether one of the four file-type tables holds the code together with the second code.
// The tables of the program key their entries on the type alone.
bool fileTypeTablesHold(uint32_t code, uint32_t nameCode);
// The picture file-type table asked for a type by its registered name: the 1-based place
// of the first entry from `first` on whose code is `code` (0: any), whose module is the
// program or `module` (-1: any), and whose name in the registries is the text; 0 when
// none. `options` is reserved.
int32_t pictureTypeNamed(const char* name, uint32_t code, int16_t module, int32_t first, int32_t options);
// True when the picture file-type table knows the name for the code `code` (0: any), for
// the module whose code runs when add-on modules are loaded.
bool typeNameKnown(int32_t code, const char* name, int32_t options);
// Error 5 for no name (or one past 259 characters); 12 when known, else 0.
int32_t apiTypeNameKnown(int32_t code, StringRef name, int32_t options);
