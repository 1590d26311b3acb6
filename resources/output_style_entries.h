// The add-on entries over output-setting sets: a set built for an output kind, found by id,
// deleted, and added to a project's output styles. They follow the error pair's rules of
// resources/resource_entries.h.
#pragma once

#include <cstdint>
#include <string>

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
#define OUTPUT_SETTINGS_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)        \
    FIELD(settings, 8, uint32_t, swap)           \
    FIELD(other, 12, uint32_t, swap)
// settings is the object reference (toolbox/object_refs.h) of the OutputSettingsDocument;
// other the file or source where a hook has one (0 here: files are named by FileSpec).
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
