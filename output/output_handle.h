// OutputHandle: what an add-on module makes to drive an output of a given output-setting
// set; each output kind attaches its settings object to it by name. The hooks that tell
// the kinds of a handle's life, and the hand-over of a module's glyph runs to a job's
// glyph collection.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolbox/files.h"
#include "toolbox/types.h"

class GlyphCollection;
class ItemObject;
class OutputSettingsPart;
struct FontKey;

class OutputHandle {
public:
    explicit OutputHandle(uint32_t code) : code(code) {}
    OutputHandle(const OutputHandle&) = delete;
    OutputHandle& operator=(const OutputHandle&) = delete;

    // The object registered under the name, or null.
    OutputSettingsPart* objectOf(const std::string& name) const;
    // Registers the object under the name; a name registered already throws OutputError
    // code 4 and changes nothing.
    void attachObject(const std::string& name, OutputSettingsPart* object);
    // Takes the object of the name off the handle and answers it (null for none).
    OutputSettingsPart* detachObject(const std::string& name);
    // A copy of the handle's output file into *out (none: empty). A file that names no
    // place the file layer can resolve throws ApiError with the layer's code.
    void copyFile(std::optional<FileSpec>* out) const;
    // The given file (null: none) becomes the handle's; one the file layer cannot resolve
    // throws ApiError with its code and leaves the old file.
    void setFile(const FileSpec* given);

    const uint32_t code;   // the code of the set it was made for
    int32_t value = 0;     // the module's own
    std::optional<FileSpec> file;  // the output file chosen for it

private:
    std::map<std::string, OutputSettingsPart*> objects_;
};

// The kind of the handles' object references: the hooks below also carry other objects
// (a module's output request), which are no handle.
constexpr uint32_t kOutputHandleKind = 0x4F48444C;  // 'OHDL'
// The handle of a reference, null for a reference of another kind or one released.
OutputHandle* outputHandleOf(uint32_t ref);

// The hooks of a handle's life; the block names the handle by its object reference.
constexpr int16_t kOutputHandleMadeHook = 895;
constexpr int16_t kOutputHandleDisposedHook = 896;
constexpr int16_t kOutputHandleFirstDocumentHook = 897;
constexpr int16_t kOutputHandleSecondDocumentHook = 898;
#define OUTPUT_HANDLE_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)      \
    FIELD(handle, 8, uint32_t, swap)           \
    FIELD(document, 12, int32_t, swap)
GALLEY_RECORD(OutputHandleHookBlock, 16, OUTPUT_HANDLE_HOOK_BLOCK_FIELDS)

// A new handle for the set code, told to the kinds (hook 895), which attach their
// settings objects; disposing tells them first (hook 896), so that they take theirs back.
std::unique_ptr<OutputHandle> makeOutputHandle(uint32_t code);
void disposeOutputHandle(std::unique_ptr<OutputHandle> handle);
// The two document operations of the handle's settings objects (hooks 897 and 898).
int32_t outputHandleDocumentCall(OutputHandle& handle, int16_t hook, int32_t documentId);

// A module's run of glyphs in one font: each glyph with its character as a primary use.
struct GlyphRun {
    const uint16_t* glyphs = nullptr;
    uint16_t count = 0;
    const uint16_t* characters = nullptr;
    int16_t font = 0;
    int16_t style = 0;
    uint16_t encodingFirst = 0, encodingSecond = 0;
};
void addGlyphRun(const GlyphRun& run, GlyphCollection& collection);

// The font keys {font, style} of what the metafile picture uses, in the collection's order,
// appended to keys: the installed metafile collector fills a collection of its own (none
// installed: no keys). Error pair: 4 for a null picture.
int32_t fontsOf(ItemObject* picture, std::vector<FontKey>& keys);
