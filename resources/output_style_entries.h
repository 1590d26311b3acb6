// The add-on entries over output-setting sets: a set built for an output kind, found by id,
// deleted, and added to a project's output styles. They follow the error pair's rules of
// resources/resource_entries.h.
#pragma once

#include <cstdint>
#include <string>

#include "resources/root_classes.h"
#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"

class OutputSettingsDocument;
class ResourceTables;
struct FileSpec;

// Raised with the new set when one is built, so that the output kinds fill it with their
// defaults, and with the set before one is deleted.
constexpr int16_t kOutputSettingsBuiltHook = 792;
constexpr int16_t kOutputSettingsDeletedHook = 793;
// Raised with a set read from a file, before one is written to a file and after.
constexpr int16_t kOutputSettingsReadHook = 814;
constexpr int16_t kOutputSettingsWritingHook = 815;
constexpr int16_t kOutputSettingsWrittenHook = 816;
// Raised with a new set copied from another (other: the source) and with a set announced
// to the output kinds (other: the caller's data).
constexpr int16_t kOutputSettingsCopiedHook = 817;
constexpr int16_t kOutputSettingsAnnouncedHook = 765;
#define OUTPUT_SETTINGS_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)        \
    FIELD(settings, 8, uint32_t, swap)           \
    FIELD(other, 12, uint32_t, swap)
// settings is the object reference (toolbox/object_refs.h) of the OutputSettingsDocument;
// other the object reference of the source or the data where a hook has one (0 for files:
// they are named by FileSpec).
GALLEY_RECORD(OutputSettingsHookBlock, 16, OUTPUT_SETTINGS_HOOK_BLOCK_FIELDS)

// The error of a file that is no set.
constexpr int32_t kApiNotASettingsFile = 326;

// *out = a new set of the output kind (its four-character code), named by the reference
// or, without one, by the kind's default name (defaultSettingsName); a set that is not the
// default, may be deleted and is editable. The caller owns it. 4 no kind, 5 a name that is
// empty, longer than 64 characters or holds control characters, 6 no out, 12 the set
// cannot be made.
int32_t apiOutputSettingsFromSource(uint32_t kindCode, StringRef name, OutputSettingsDocument** out);
// Tells the modules, then deletes the set: 4 without one.
int32_t apiDeleteOutputSettings(OutputSettingsDocument* set);
// *out = the set with the id among the tables' output styles (the list keeps it): 4 no
// tables, 5 id -1 or no such set, 6 no out.
int32_t apiOutputSettingsById(ResourceTables* owner, int32_t id, OutputSettingsDocument** out);
// Builds a set as apiOutputSettingsFromSource does and adds it to the tables' output
// styles under the wanted id (*id, -1 for any), writing the id given back: 7 no id pointer
// (*id is -1 otherwise until the set is added), 4 no tables, 5 no kind, the builder's
// code, 12 when a set of that name is held, or the list's refusal.
int32_t addOutputStyle(ResourceTables* tables, uint32_t kindCode, StringRef name, int32_t* id);

// The program-wide list's first set of the kind code with the default flag (null for none
// or 4 without a code, 5 without out); the plain lookup beside it for the program's own use.
int32_t apiFindOutputSettingsByCode(uint32_t code, OutputSettingsDocument** out);
OutputSettingsDocument* findDefaultOutputSettings(uint32_t code);
// A new set read from an XML file, told to modules by hook 814: 4 no such file, 5 no out,
// 326 a file that is no set, 12 any other failure.
int32_t apiReadOutputSettingsFile(const FileSpec* file, OutputSettingsDocument** out);
// Writes the set as an XML file (hooks 815 and 816 around it), whole or not at all: 4 no
// set, 5 a bad file location, else the file layer's code of a failed write.
int32_t apiWriteOutputSettingsFile(OutputSettingsDocument* set, const FileSpec* file);
// The two entries' work on a host path (longer than a FileSpec's path may be), leaving the
// error pair alone: the settings folder reads and writes its files through them.
int32_t readOutputSettingsAt(const std::string& path, OutputSettingsDocument** out);
int32_t writeOutputSettingsAt(OutputSettingsDocument& set, const std::string& path);

// A list of texts that entries fill: it owns its Strings.
class StringList : public OwningPointerVector<String> {};

// The entries over one owner's sets, in list order. Count: 4 no owner, 5 no out.
int32_t apiOutputSettingsCount(ResourceTables* owner, int32_t* count);
// Appends a new String of each set's name: 4 no owner, 5 no list.
int32_t apiAppendOutputSettingsNames(ResourceTables* owner, StringList* names);
// The set at a 0-based position (the list keeps it): 4 no owner, 5 a position outside the
// list, 6 no out.
int32_t apiOutputSettingsAtIndex(ResourceTables* owner, int32_t index, OutputSettingsDocument** out);
// The set of exactly that name or null: 4 no owner, 5 no name, 6 no out.
int32_t apiFindOutputSettingsByName(ResourceTables* owner, StringRef name, OutputSettingsDocument** out);
// Adds a copy of the set at the end of the owner's list unless a set of its name is there
// (then nothing is added and *entry stays null); *entry = the list's copy. The caller keeps
// its set. 6 no entry out, 4 no owner, 5 no set, else the list's refusal.
int32_t apiAddOutputSettings(ResourceTables* owner, OutputSettingsDocument* set, OutputSettingsDocument** entry);
// The set's id; *id = -1 without a set. 5 no out, 4 no set.
int32_t apiOutputSettingsId(OutputSettingsDocument* set, int32_t* id);
// *out = a new String (the caller's) with a name that no set of the owner has
// (uniqueSettingsName): from the base, or with kindNumbered from the name template of the
// kind. 4 no owner, 5 neither base nor kindNumbered, 8 kindNumbered without a kind, 9 no
// out, 12 when no free name results.
int32_t apiUniqueOutputSettingsName(ResourceTables* owner, StringRef base, uint8_t kindNumbered, uint8_t copyNumbered,
                                    uint32_t kindCode, StringRef* out);
// A new set of the kind, as apiOutputSettingsFromSource makes it (hook 792); the caller
// owns it and adds it to a list with apiAddOutputSettings.
int32_t apiCreateOutputSettings(uint32_t kindCode, StringRef name, OutputSettingsDocument** out);
// A new set holding a deep copy of the source's document, not the default and deletable
// (hook 817): 4 no source, 5 no out, 12 no memory.
int32_t apiNewOutputSettings(OutputSettingsDocument* source, OutputSettingsDocument** out);
// The set's kind code (0 unless its text has four characters): 4 no set, 5 no out.
int32_t apiOutputSettingsCode(OutputSettingsDocument* set, uint32_t* code);
// *name = a new String (the caller's) with the set's name: 4 no set, 5 no out.
int32_t apiOutputSettingsName(OutputSettingsDocument* set, StringRef* name);
// Renames the set: 4 no set, 5 no name or one that is empty, longer than 64 characters or
// holds control characters, 12 when the set is in the program-wide list and another set
// of that list has the name.
int32_t apiSetOutputSettingsName(OutputSettingsDocument* set, StringRef name);
// The three flags of a set: 6 editable, 5 deletable, 4 the kind's default. 4 no set, 5 no out.
int32_t apiSetOutputSettingsProperty6(OutputSettingsDocument* set, uint8_t flag);
int32_t apiOutputSettingsProperty6(OutputSettingsDocument* set, uint8_t* flag);
int32_t apiSetOutputSettingsProperty5(OutputSettingsDocument* set, uint8_t flag);
int32_t apiOutputSettingsProperty5(OutputSettingsDocument* set, uint8_t* flag);
int32_t apiOutputSettingsProperty4(OutputSettingsDocument* set, uint8_t* flag);
int32_t apiSetOutputSettingsProperty4(OutputSettingsDocument* set, uint8_t flag);
// The child set of an owner code: a new set (the caller's, deleted with
// apiDeleteOutputSettings) whose document holds the owner's group, null when the set has no
// group of that owner. 4 no set, 6 no out.
int32_t apiOutputSettingsChild(OutputSettingsDocument* set, uint32_t ownerCode, OutputSettingsDocument** child);
// Stores the child's contents as the owner's group of the set, replacing the group there;
// a child without contents leaves the set. The caller keeps the child. 4 no set, 6 no child.
int32_t apiInsertOutputSettingsChild(OutputSettingsDocument* set, uint32_t ownerCode, OutputSettingsDocument* child);
// Tells the output kinds of the set with the caller's data (hook 765): 4 no set, 5 no data.
int32_t apiAnnounceOutputSettings(OutputSettingsDocument* set, void* data);
// *name = a new String (the caller's) with the default set name of a kind registered with a
// module: 4 kind 0 or not registered, 5 no out.
int32_t apiDefaultOutputSettingsName(uint32_t kindCode, StringRef* name);
