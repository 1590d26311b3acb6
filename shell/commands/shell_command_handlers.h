// The commands whose work the shell does itself (writing the project file, changing the
// content kind of the current item), the id filters that renumber command ids for older
// add-on modules, and the final interface refresh of a command. Window thread only.
#pragma once

#include <cstdint>

class ItemObject;
struct ModuleRecord;

// Writes the current project's file; -1 without a current project. A failed write
// throws FileError.
int32_t writeProjectFile();

// The message that warns before an item's content is lost (0: none): 7 for a text box
// with text or a picture box with a picture.
int32_t contentLossMessage(ItemObject* item);
// The item made with the kind (it may be a new item), or null when the change failed.
ItemObject* setItemContentKind(ItemObject* item, uint8_t kind);

// Renumbering for modules built before API level 20, of the 16-bit command id at offset
// 8 of a block; both answer 0 and leave modules of level 20 and above alone.
constexpr uint8_t kCurrentCommandIdLevel = 20;
int32_t downgradeCommandIdForModule(const ModuleRecord* module, void* block);
int32_t upgradeCommandIdForModule(const ModuleRecord* module, void* block);
// Set by a downgrade that changed an id, cleared by every upgrade.
extern uint8_t idFilterActive;
// Puts the two filters around each module handler of the command-claim hook
// (interface_seams.cpp).
void installCommandIdFilters();

// The refresh at the end of a command: the measurements (with the argument) when the
// first flag is set; an interface update, at once, when the second is.
void finishCommandRefresh(bool refresh, int32_t argument, bool update);
