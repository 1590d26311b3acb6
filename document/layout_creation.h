// Creating, copying and changing layouts: layouts belong to a layout type whose module
// owns the type's settings objects, answers whether a layout may take the type and is told
// before and after a layout of its type is made. A change of a layout is undoable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "document/document_index.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"
#include "undo/undo_record.h"

class DocumentRecord;
class ProjectObject;
struct LayoutTypeRecord;

// Messages to a layout type's module and hooks of layout creation and change.
enum : int16_t {
    kMessageBeforeCreation = 559,
    kMessageAfterCreation = 560,
    kMessageLayoutSettings = 597,
    kMessageReleaseSettings = 598,
    kMessageMayUseType = 635,
    kMessageConvertLayout = 576,
    kMessageCopyFinished = 585,
    kMessageChangeWithinType = 584,
    kMessageAddTypePane = 558,
    kHookBeforePageCopy = 617,
    kHookAfterPageCopy = 349,
    kHookBeforeLayoutChange = 619,
    kHookAfterLayoutChange = 620,
};
constexpr int16_t kLayoutChangeUndoKind = 47;
constexpr FourCharCode kPrintLayoutType = fourCC("VDOC");

#pragma pack(push, 1)
// Messages 559 and 560.
struct LayoutCreationBlock {
    uint8_t zero[8];
    int32_t settings;
    char name[256];
    int32_t moduleValues[3];
    uint64_t pageRecord;  // the address of the module's page record
    uint8_t moduleBytes[8];
    int16_t moduleWords[2];
    uint8_t moduleFlags[3];
    uint8_t pad;
    int32_t newId;
    uint8_t tail[4];
};
// Messages 597, 598 and 584 (the id in and out).
struct LayoutSettingsBlock {
    uint8_t zero[8];
    int32_t settings;
    int32_t documentId;
};
// Message 558: the layout dialog asks the type's module for its settings pane.
struct AddTypePaneBlock {
    uint8_t zero[8];
    int32_t paneItem;
    int16_t layoutIndex;
    int16_t mode;
};
// Message 635.
struct LayoutTypeQuestionBlock {
    uint8_t zero[8];
    int32_t settings;
    int32_t sourceId;
    uint8_t answer;
    uint8_t pad[7];
};
// Message 576.
struct LayoutConvertBlock {
    uint8_t zero[8];
    uint32_t sourceType, targetType;
    uint32_t nameRef;  // a String reference to the new name; the module may replace it
    int32_t settings, sourceId, newId;
};
// Message 585 and hook 620.
struct LayoutPairBlock {
    uint8_t zero[8];
    int32_t first, second, third;
    uint8_t pad[4];
};
#pragma pack(pop)
static_assert(sizeof(AddTypePaneBlock) == 16);
static_assert(sizeof(LayoutCreationBlock) == 312);
static_assert(offsetof(LayoutCreationBlock, pageRecord) == 280);
static_assert(offsetof(LayoutCreationBlock, moduleWords) == 296);
static_assert(offsetof(LayoutCreationBlock, newId) == 304);
static_assert(sizeof(LayoutSettingsBlock) == 16);
static_assert(sizeof(LayoutTypeQuestionBlock) == 24);
static_assert(sizeof(LayoutConvertBlock) == 32);
static_assert(sizeof(LayoutPairBlock) == 24);

// What the layout builder makes: a layout of the type in the project (null: none),
// named (null: a default name), hidden or shown; it becomes the front layout.
struct LayoutCreationRequest {
    ProjectObject* project = nullptr;
    FourCharCode typeId = 0;
    int16_t kind = 1;
    const String* name = nullptr;
    int32_t moduleValues[3]{};
    uint64_t pageRecord = 0;
    int16_t moduleWords[2]{};
    uint8_t moduleFlags[3]{};
    uint8_t hidden = 0;
    uint8_t finalFlag = 1;
};
// The builder of new layouts; answers the new layout's index or -1.
using LayoutBuilder = DocumentIndex (*)(const LayoutCreationRequest& request, int32_t argument);
void setLayoutBuilder(LayoutBuilder builder);  // null: the program's own
DocumentIndex runLayoutRequest(const LayoutCreationRequest& request, int32_t argument);

// 1 only while createLayoutOfType runs.
extern uint8_t creatingLayoutFlag;

// Entries of the add-on function table.
int32_t getLayoutSettings(DocumentId id, int32_t* out);
int32_t releaseLayoutSettings(uint32_t typeId, int32_t settings);
int32_t getDefaultLayoutSettings(uint32_t typeId, int32_t* out);
int32_t createLayout(int32_t projectId, StringRef name, uint32_t typeId, int32_t settings, DocumentId* out);
int32_t duplicateLayout(DocumentId id, StringRef name, uint32_t typeId, int32_t settings, DocumentId* out);
int32_t changeLayout(DocumentId id, StringRef name, uint32_t typeId, int32_t settings, DocumentId* out);
int32_t registerLayoutConverter(uint32_t sourceType, uint32_t targetType, int32_t module);
// A layout outside any project, built from the nine values of a creation request (three
// module values, the page record, two words and three flags) under a switch to the layout.
int32_t createLayoutWithParameters(DocumentId id, uint32_t typeId, int32_t flags, StringRef name, int32_t value1,
                                   int32_t value2, int32_t value3, uint32_t pageRecord, int16_t word1, int16_t word2,
                                   uint8_t flag1, uint8_t flag2, uint8_t flag3);

// The operations beneath them.
int32_t createLayoutOfType(ProjectObject* project, const String* name, FourCharCode type, int32_t settings,
                           DocumentId* out, bool hidden, uint8_t finalFlag, int32_t builderArgument);
bool mayUseLayoutType(DocumentId id, FourCharCode type, int32_t settings);
int32_t copyLayoutAs(ProjectObject* project, DocumentRecord& source, String* name, FourCharCode type,
                     int32_t settings, DocumentId* out, uint8_t finalFlag);
// A copy of the layout, with its name and type and the type's default settings, added to
// the end of the project (copyLayoutAs); its result.
int32_t copyLayoutToProject(ProjectObject* project, DocumentRecord& source, DocumentId* out);
int32_t findLayoutConverter(FourCharCode sourceType, FourCharCode targetType);
void addLayoutConverter(FourCharCode sourceType, FourCharCode targetType, int32_t module);
void removeLayoutConverters();
void copyPrintSetup(DocumentRecord& source, DocumentRecord& target);
// Gives the target copies of the source's spreads (master spreads first) with their pages,
// page tags and items (groups, boxes with their stories and anchored items, pictures),
// through the item copy; the target's own spreads go. copied is set once the pages are
// in. 0, or the error (nothing of the copy's items is left then).
int32_t copyLayoutPages(DocumentRecord& source, DocumentRecord& target, bool* copied);
// Between layouts of different types, from a print layout: the labels of the pages
// firstPage to lastPage are set on the target's pages.
void copyPageLabels(int32_t firstPage, DocumentRecord& source, DocumentRecord& target, int32_t lastPage);

// One layout as a change left it.
struct LayoutSnapshot {
    DocumentId id = -1;
    std::string name;
    FourCharCode type = 0;
    int16_t masterPage = 0;
    int32_t settings = 0;  // owned
    void fill(DocumentId layout);
    void clear();
    ~LayoutSnapshot() { clear(); }
};

// The undoable change of a layout (undo kind 47): it lives in the project's history, since
// a change to another type replaces the layout (and with it the layout's own history).
class LayoutChangeUndo : public UndoRecord {
public:
    explicit LayoutChangeUndo(DocumentId layout);
    void recordAfter(DocumentId id);
    bool applyUndo(int16_t flag) override;
    bool applyRedo() override;
    UndoHistory* history() const override;
    bool invalid() const { return invalid_; }
    bool inEffect() const { return isDone(); }
    const LayoutSnapshot& before() const { return before_; }
    const LayoutSnapshot& after() const { return after_; }
    // The project whose history keeps the step, or null.
    ProjectObject* historyProject() const;

private:
    LayoutSnapshot before_, after_;
    bool invalid_ = false;
};
