// Resource-edit batches: a series of resource edits (colours, dashes and stripes, the
// resource dialogs of commands) bracketed so that add-on modules hear of it once, hook 875
// when the outermost batch opens and hook 876 when it closes. Batches nest program-wide;
// the depth and the open batch belong to this file. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"

constexpr int16_t kHookResourceEditBegins = 875;
constexpr int16_t kHookResourceEditEnds = 876;

// What the hooks hand to every module.
#define RESOURCE_EDIT_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)      \
    FIELD(projectId, 8, int32_t, swap)         \
    FIELD(editCode, 12, int32_t, swap)         \
    FIELD(result, 16, uint8_t, keep)           \
    FIELD(padding, 17, uint8_t[7], keep)
GALLEY_RECORD(ResourceEditHookBlock, 24, RESOURCE_EDIT_HOOK_BLOCK_FIELDS)

// The editors that open batches.
constexpr int32_t kResourceEditColours = 0;  // the colour code, the colour and dash dialogs
constexpr int32_t kResourceEditPrompt = 4;   // the command that asks through alert 307

class ResourceEditBatch {
public:
    ResourceEditBatch(int32_t projectId, int32_t editCode) : projectId(projectId), editCode(editCode) {}
    // Raises a hook to all modules with the batch's fields.
    void raise(int16_t hook) const;

    int32_t projectId;
    uint8_t result = 0;
    int32_t editCode;
};

// Opens a batch (hook 875) or nests into the open one, whose project and code stay.
void beginResourceEdit(int32_t projectId, int32_t editCode);
// Closes one level; the outermost end stores the result and raises hook 876. An end
// without an open level changes nothing.
void endResourceEdit(uint8_t result = 0);

int32_t resourceEditDepth();
ResourceEditBatch* currentResourceEdit();
