/*
 * Manages the life of the record that the colour dialogs share: set-up makes or reuses its block,
 * queries hand out copies, and disposal frees it. Functions change a copy read from the block, and
 * the change counts only once writeRecord stores it. gTableLent stands beside the record and tells
 * whether the next set-up or the disposal must release the working table's reference.
 */
#include "colour/ui/colour_dialog_state.h"

#include <cstring>
#include <string>

#include "colour/colour_model.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_texts.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

namespace {

Handle gState;
bool gTableLent = false;  // the working table's reference was made here

// Clears only the caller's copy, so the caller must then write it back or free the block. A
// reference that existed before set-up is not released.
void releaseWorkingTable(ColourListDialogState& s) {
    if (gTableLent && s.workingTable) ObjectRefRelease(ObjectFromRef(s.workingTable));
    gTableLent = false;
    s.workingTable = 0;
}

constexpr int16_t kWarningList = 507;
constexpr int16_t kTooManyColoursText = 86;
constexpr int32_t kColourLimitString = 238;
constexpr int32_t kInformKind = 512;
constexpr int32_t kWarningIcon = 48;

#define READ_ONLY_BLOCK_FIELDS(FIELD)    \
    FIELD(word0, 0, int32_t, keep)       \
    FIELD(word4, 4, int32_t, keep)       \
    FIELD(request, 8, int32_t, keep)     \
    FIELD(word12, 12, int32_t, keep)     \
    FIELD(answer, 16, uint8_t, keep)     \
    FIELD(padding, 17, uint8_t[3], keep)

}  // namespace

GALLEY_RECORD(ColourDialogReadOnlyBlock, 20, READ_ONLY_BLOCK_FIELDS)

Handle colourListDialogStateHandle() { return gState; }

ColourListDialogState colourListDialogState() {
    return gState ? readRecord<ColourListDialogState>(*gState, false) : ColourListDialogState{};
}

bool setUpColourListDialogState(ColourTable* workingTable) {
    if (!gState) gState = HandleNewClear(sizeof(ColourListDialogState));
    if (!gState) return true;
    ColourListDialogState s = readRecord<ColourListDialogState>(*gState, false);
    // The old reference goes before ObjectHasRef is asked: if the same table is set up twice, the
    // reference made here would otherwise count as someone else's and stay unreleased.
    releaseWorkingTable(s);
    gTableLent = workingTable && !ObjectHasRef(workingTable);
    s.workingTable = ObjectRefOf(workingTable);
    s.newColourKind = 1;
    s.newColourSpot = 0;
    s.newColourModel = kCmykModel;
    s.ready = 1;
    ColourDialogReadOnlyBlock block;
    block.request = 3;
    // Handlers run before writeRecord, so one that reads the shared state still finds the values
    // from before this set-up.
    if (hookBusUp()) callHookHandlers(kHookAllModules, kHookColourDialogReadOnly, &block, 0, nullptr);
    s.readOnly = block.answer;
    writeRecord(s, *gState, false);
    return true;
}

void disposeColourListDialogState() {
    if (!gState) return;
    ColourListDialogState s = readRecord<ColourListDialogState>(*gState, false);
    releaseWorkingTable(s);
    HandleDisposeClear(&gState);
}

bool warnWhenTooManyColours() {
    return warnWhenTableFull(static_cast<ColourTable*>(ObjectFromRef(colourListDialogState().workingTable)));
}

bool warnWhenTableFull(ColourTable* table) {
    // With the limit of 2000, a table of 1999 colours passes and one of 2000 brings up the
    // message.
    if (!table || countColours(table, 0) < kColourListWarningCount) return false;
    char text[256] = {};
    LoadIndexedCString(text, kWarningList, kTooManyColoursText);
    const std::string message = ReplaceParamInText(text, InterfaceStringText(kColourLimitString), "");
    ShowMessageBox(kInformKind, kWarningIcon, message.c_str(), 0);
    return true;
}
