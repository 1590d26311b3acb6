// Sets of the layouts of one project, which saving and the project functions work on;
// add-on modules may change a set through hooks that pass it as a handle of document ids.
#pragma once

#include <cstdint>
#include <vector>

#include "document/document_index.h"
#include "toolbox/memory.h"

class DocumentRecord;
class ProjectObject;

// The records of one project, without repeats, in the order given.
using LayoutSet = std::vector<DocumentRecord*>;

constexpr int16_t kHookConfirmLayoutSet = 761;
constexpr int16_t kHookLayoutSetConfirmed = 850;
constexpr int16_t kHookLayoutSetForSave = 762;

#pragma pack(push, 1)
// Hooks 761, 850 and 762.
struct LayoutSetBlock {
    uint8_t zero[8];
    Handle ids;     // one i32 DocumentId per layout
    uint8_t value;  // the caller's value ('C' for 762)
    uint8_t pad[3];
};
#pragma pack(pop)
static_assert(sizeof(LayoutSetBlock) == 16);
static_assert(offsetof(LayoutSetBlock, value) == 12);

LayoutSet layoutSetOfRecord(DocumentRecord* record);
LayoutSet includedLayoutsOfProject(const ProjectObject* project);
// The set a list describes: the layouts of the project of the first id that the list
// names, each once; empty for a missing or short list.
LayoutSet layoutSetFromIds(Handle ids);
// A new id list handle; null without memory.
Handle layoutIdsOfSet(const LayoutSet& set);
bool layoutSetContains(const LayoutSet& set, const DocumentRecord* record);
bool layoutSetsDiffer(const LayoutSet& a, const LayoutSet& b);
DocumentIndex projectLayoutIndex(int32_t projectId, DocumentId id);
// Lets modules change the set (hook 761, then 850 with the same block).
void confirmLayoutSet(LayoutSet& set, uint8_t value);
// For format 'C' only: lets modules change the set that is about to be saved (hook 762).
void offerLayoutSetForSave(LayoutSet& set, uint8_t letter);
