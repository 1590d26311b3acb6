// Undo kinds: the record each kind makes, the kinds that add-on modules (and the program)
// register on top of a built-in kind under their own menu texts, the menu texts of the
// kinds, and the record that a module pushes for a change it undoes and redoes itself.
// The registry is program-wide; window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/record_layout.h"
#include "undo/kind_undo_record.h"

class DocumentItems;
class ItemObject;
class UndoRecord;

// The error that an undo kind without a record class raises (an ApiError of this code).
constexpr int32_t kUndoKindError = 12;

struct RegisteredUndoKind {
    int16_t baseKind;
    int16_t resourceFile;
    int16_t stringListId;
    int16_t undoIndex;
    int16_t redoIndex;
    uint8_t programResource;
    uint8_t fill;
};
static_assert(sizeof(RegisteredUndoKind) == 12);

const std::vector<RegisteredUndoKind>& registeredUndoKinds();
// Forgets every registered kind (start-up of a new run).
void clearRegisteredUndoKinds();
int16_t registerUndoKind(int16_t baseKind, int16_t resourceFile, int16_t stringListId,
                         int16_t undoIndex, int16_t redoIndex);
int16_t resolveUndoKind(int16_t kind);
// The program's own registered kinds for item operations (0 to 3), on the item record
// kind with texts of string list 500; registered on first use.
constexpr int kProgramUndoKindCount = 4;
int16_t programUndoKind(int which);
bool undoKindText(int16_t kind, int32_t itemValue, std::string& text);
bool redoKindText(int16_t kind, int32_t itemValue, std::string& text);

// The record of a kind for an item, or (item null) for the current document; null for
// kinds that record nothing. Throws ApiError kUndoKindError for a kind without class.
UndoRecord* makeUndoRecord(int16_t kind, int16_t detail, ItemObject* item);

// Records of the built-in kinds whose behaviour lies in their bases.
class ItemGenericRecord : public ItemUndoRecord {
public:
    ItemGenericRecord(int16_t kind, int16_t detail, ItemObject* item);
    ItemGenericRecord(int16_t kind, int16_t detail, DocumentItems* itemSet);
};
class ItemPlainRecord : public ItemGenericRecord {
public:
    using ItemGenericRecord::ItemGenericRecord;
    int16_t undoKind() const override { return 14; }
};
class ItemContentRecord : public ItemGenericRecord {
public:
    using ItemGenericRecord::ItemGenericRecord;
    int16_t undoKind() const override { return 52; }

private:
    std::vector<int32_t> words_;
};
class ListRecord : public DocumentKindUndoRecord {
public:
    using DocumentKindUndoRecord::DocumentKindUndoRecord;
};
class ListEntryRecord : public ListRecord {
public:
    using ListRecord::ListRecord;
};

// Messages to the module of a module record.
constexpr int16_t kModuleUndoFinish = 601;
constexpr int16_t kModuleUndoMerge = 602;
constexpr int16_t kModuleWillUndo = 666;
constexpr int16_t kModuleWillRedo = 667;
constexpr int16_t kModuleUndo = 490;
constexpr int16_t kModuleRedo = 491;
constexpr int16_t kModuleUndoDispose = 492;

// What follows the scope field of a module record; modules read it through the block's
// pointer at +20.
#define MODULE_UNDO_STATE_FIELDS(FIELD)  \
    FIELD(scope, 0, uint8_t, keep)       \
    FIELD(ownerId, 1, int32_t, swap)     \
    FIELD(data, 5, int32_t, swap)        \
    FIELD(moduleId, 9, uint32_t, swap)   \
    FIELD(value, 13, int16_t, swap)
GALLEY_RECORD(ModuleUndoState, 15, MODULE_UNDO_STATE_FIELDS)

// The block of every message to a module record's module: data is the module's value;
// flag the undo flag; nextData the following record's value (merge); state an object
// reference to the record's ModuleUndoState.
#define MODULE_UNDO_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(data, 8, int32_t, swap)         \
    FIELD(flag, 12, uint8_t, keep)        \
    FIELD(fill, 13, uint8_t[3], keep)     \
    FIELD(nextData, 16, int32_t, swap)    \
    FIELD(state, 20, uint32_t, swap)
GALLEY_RECORD(ModuleUndoBlock, 24, MODULE_UNDO_BLOCK_FIELDS)
// The block of messages 666 and 667, in which a module refuses by setting veto.
#define MODULE_UNDO_CHECK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(data, 8, int32_t, swap)             \
    FIELD(flag, 12, uint8_t, keep)            \
    FIELD(fill, 13, uint8_t[4], keep)         \
    FIELD(veto, 17, uint8_t, keep)            \
    FIELD(fill2, 18, uint8_t[2], keep)        \
    FIELD(state, 20, uint32_t, swap)
GALLEY_RECORD(ModuleUndoCheckBlock, 24, MODULE_UNDO_CHECK_BLOCK_FIELDS)

// Scopes of a module record: the history it goes to.
constexpr uint8_t kModuleScopeFirstLayout = 1;
constexpr uint8_t kModuleScopeProject = 2;
constexpr uint8_t kModuleScopeDocument = 3;

class ModuleUndoRecord : public UndoRecord {
public:
    ModuleUndoRecord(int32_t data, uint32_t moduleId, int16_t value);
    ~ModuleUndoRecord() override;

    const ModuleUndoState& state() const { return state_; }
    void setScope(uint8_t scope, int32_t ownerId) {
        state_.scope = scope;
        state_.ownerId = ownerId;
    }
    UndoHistory* history() const override;
    void finish() override;
    bool mergeFollowing(UndoRecord*& next) override;
    bool applyRedo() override;
    bool applyUndo(int16_t flag) override;

private:
    template <typename Block>
    int32_t send(int16_t message, Block& block);
    bool runModuleStep(bool undo, int16_t flag);

    ModuleUndoState state_;
};

int16_t pushModuleUndoRecord(int32_t data, uint32_t moduleId, int16_t value);
