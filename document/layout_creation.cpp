/*
 * Creates layouts, copies them within or between projects and changes their type, mostly by
 * exchanging message blocks with the module that owns a layout type. Creation goes through a
 * request to a replaceable builder, bracketed by a before and an after message. Copying uses a
 * registered converter if the type pair has one, else it creates a new layout and fills it with
 * private copies of the source's spreads, tags and items. Changing type is a copy followed by
 * removal of the old layout, recorded as one undo step that replays the change. Settings that a
 * module hands out must be given back to that same type.
 */
#include "document/layout_creation.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "document/current_document.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/new_layout_defaults.h"
#include "document/project_entries.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/project_window_context.h"
#include "document/document_file_io.h"
#include "document/document_pages.h"
#include "document/tag_container.h"
#include "items/document_switch.h"
#include "items/item_copy.h"
#include "items/item_deletion.h"
#include "items/spread_item.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "document/layout_type_table.h"
#include "document/layout_view.h"
#include "toolbox/api_error.h"
#include "undo/page_undo_records.h"
#include "undo/undo_stack.h"

// Holds 1 from just after the before-creation message until createLayoutOfType ends. The early
// returns of that function lie before the assignment, so they leave the flag as it was.
uint8_t creatingLayoutFlag = 0;

namespace {

constexpr int32_t kPrefFirstLayoutViewSetting = 292;
constexpr uint16_t kOpenHiddenLayoutBit = 0x0800;
constexpr uint8_t kFacingFlagBit = 0x04;
constexpr int16_t kViewSettingMask = 0x0003;

// Null means that buildLayout serves the requests.
LayoutBuilder gBuilder = nullptr;
// The table is a local static, built on first use, so a converter can be registered during static
// initialisation. The key is an ordered pair: an entry for A to B does not answer for B to A.
std::map<std::pair<FourCharCode, FourCharCode>, int32_t>& converters() {
    static std::map<std::pair<FourCharCode, FourCharCode>, int32_t> table;
    return table;
}

// The module number is narrowed to 16 bits here, so larger numbers would reach a different module.
int32_t sendToModule(int32_t module, int16_t message, void* block) {
    return callHookHandlers(static_cast<int16_t>(module), message, block, 0, nullptr);
}
int32_t sendToType(const LayoutTypeRecord& type, int16_t message, void* block) {
    return sendToModule(type.ownerModule, message, block);
}

// A zero type id gives null without a lookup, which lets callers treat "no type" and "unknown
// type" alike.
const LayoutTypeRecord* typeOf(uint32_t typeId) { return typeId ? PresetFind(typeId) : nullptr; }

// Puts the last-used layout type of the defaults back on every exit.
class LastLayoutTypeGuard {
public:
    // The member initialiser reads the old value before the body overwrites it; the two must stay
    // in this order or the new type would be restored instead.
    explicit LastLayoutTypeGuard(FourCharCode type) : saved_(defaultsLong(kDefaultsLastLayoutType)) {
        setDefaultsLong(kDefaultsLastLayoutType, static_cast<int32_t>(type));
    }
    ~LastLayoutTypeGuard() { setDefaultsLong(kDefaultsLastLayoutType, saved_); }

private:
    int32_t saved_;
};

// Settings made inside an entry are given back on every exit.
class MadeSettings {
public:
    // Settings of 0 mean that nothing was made, and the destructor then does nothing. Callers rely
    // on this to pass 0 when the settings belong to someone else.
    MadeSettings(FourCharCode type, int32_t settings) : type_(type), settings_(settings) {}
    // Releasing sends a message and may set an error of its own. The error pair is put back
    // afterwards, so the code that the surrounding function reported survives the cleanup.
    ~MadeSettings() {
        if (settings_) {
            const int32_t code = lastErrorCode(), secondary = lastErrorSecondary();
            releaseLayoutSettings(type_, settings_);
            setLastError(code, secondary);
        }
    }
    // Two copies would release the same settings twice.
    MadeSettings(const MadeSettings&) = delete;
    MadeSettings& operator=(const MadeSettings&) = delete;

private:
    FourCharCode type_;
    int32_t settings_;
};

// The program's own builder: a new record in the project, named, shown in the project's
// front window and made current.
DocumentIndex buildLayout(const LayoutCreationRequest& request, int32_t) {
    // Gives the index of the new layout, or kNoDocument when the table is not built or has no
    // slot. The second argument is there for the builder signature and has no effect here.
    if (!documentTableBuilt()) return kNoDocument;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.allocateDocumentSlot(request.project, request.typeId, 0);
    if (index < 0) return kNoDocument;
    DocumentRecord* record = table.documentAtIndex(index);
    record->documentId = table.assignDocumentId(index);
    initDocumentRecord(*record);
    // Type settings and the hidden flag are written after initDocumentRecord, so the
    // initialisation cannot reset them.
    if (const LayoutTypeRecord* type = PresetFind(request.typeId)) record->typeSettings = type->settings;
    record->layoutFlag = request.hidden;
    ProjectObject* project = request.project;
    if (!project) {
        // Without a project only a missing name gets the default; an empty one is kept. In a
        // project, below, an empty name counts as missing too and a unique one is made.
        record->name.assign(request.name ? request.name->view() : kDefaultLayoutName);
        switchToDocumentIndex(index);
        return index;
    }
    String name;
    if (request.name && !request.name->empty()) name = *request.name;
    else project->makeUniqueLayoutName(name, nullptr);
    // The name is set before the layout joins the project and its window, so both find it already
    // named.
    record->name.assign(name.view());
    project->addLayoutToProject(index, true);
    project->assignLayoutKey(index);
    projectWindowShowLayout(project, index, false);
    projectWindowAddLayoutView(project, record->documentId, record->layoutView);
    switchToDocumentIndex(index);
    return index;
}

DocumentRecord* recordOf(DocumentId id) { return layoutRecordOfId(id); }

// The checks that duplicating and changing share: 0, or the code already reported.
int32_t checkCopySource(ApiCall& call, DocumentId id, DocumentRecord** out) {
    DocumentRecord* record = recordOf(id);
    if (!record) return call.fail(kApiNoObject);
    if (record->layoutView && record->layoutView->showsMasterPages()) return call.fail(kApiNoObject);
    if (record->documentIndex == scrapDocumentIndex || record->standaloneView || !record->project)
        return call.fail(kApiNoObject);
    *out = record;
    return 0;
}

}  // namespace

// Passing null brings the program's own builder back.
void setLayoutBuilder(LayoutBuilder builder) { gBuilder = builder; }

// createLayoutOfType does not use the index returned here but asks frontLayoutIndex() for the
// result, so a replacement builder has to leave its new layout in front.
DocumentIndex runLayoutRequest(const LayoutCreationRequest& request, int32_t argument) {
    return (gBuilder ? gBuilder : buildLayout)(request, argument);
}

// The answer -1 stands for "no converter", so -1 cannot serve as a module number.
int32_t findLayoutConverter(FourCharCode sourceType, FourCharCode targetType) {
    auto it = converters().find({sourceType, targetType});
    return it == converters().end() ? -1 : it->second;
}
// Overwrites an existing entry without notice; registerLayoutConverter is the entry that refuses a
// second converter for the same pair.
void addLayoutConverter(FourCharCode sourceType, FourCharCode targetType, int32_t module) {
    converters()[{sourceType, targetType}] = module;
}
void removeLayoutConverters() { converters().clear(); }

// The first registration of a pair wins; later ones get an error until removeLayoutConverters
// empties the table.
int32_t registerLayoutConverter(uint32_t sourceType, uint32_t targetType, int32_t module) {
    if (findLayoutConverter(sourceType, targetType) != -1) return errorCodeOfStatus(apiStatusNotReady);
    clearLastError();
    addLayoutConverter(sourceType, targetType, module);
    return lastErrorCode();
}

// Hands the caller's values to the builder directly, without the before and after messages that
// createLayoutOfType sends. The builder's index is not looked at; success or failure is read from
// the last error.
int32_t createLayoutWithParameters(DocumentId id, uint32_t typeId, int32_t flags, StringRef name, int32_t value1,
                                   int32_t value2, int32_t value3, uint32_t pageRecord, int16_t word1, int16_t word2,
                                   uint8_t flag1, uint8_t flag2, uint8_t flag3) {
    ApiCall call;
    DocumentRecord* record = id == 0 ? nullptr : recordOf(id);
    if (!record) return call.fail(kApiNoObject);
    if (!typeId) return call.fail(kApiOutOfRange);
    DocumentSwitch onLayout(record->documentIndex);
    // The request keeps only a pointer to this string, so it has to live until runLayoutRequest
    // returns.
    const String text(StringRefText(name));
    LayoutCreationRequest request;
    request.typeId = typeId;
    // The lowest bit is dropped and the rest narrowed to 16 bits: flags 5 gives kind 4.
    request.kind = static_cast<int16_t>(flags & ~1);
    request.name = name ? &text : nullptr;
    request.moduleValues[0] = value1;
    request.moduleValues[1] = value2;
    request.moduleValues[2] = value3;
    request.pageRecord = pageRecord;
    request.moduleWords[0] = word1;
    request.moduleWords[1] = word2;
    request.moduleFlags[0] = flag1;
    request.moduleFlags[1] = flag2;
    request.moduleFlags[2] = flag3;
    request.hidden = 0;
    request.finalFlag = 1;
    runLayoutRequest(request, -1);
    return lastErrorCode();
}

// The module of the layout's type makes the settings. They then belong to the caller, who gives
// them back with releaseLayoutSettings under the same type.
int32_t getLayoutSettings(DocumentId id, int32_t* out) {
    ApiCall call;
    const DocumentRecord* record = recordOf(id);
    const LayoutTypeRecord* type = record ? typeOf(static_cast<uint32_t>(record->settings.fileTypeCode)) : nullptr;
    if (!type) return call.fail(kApiNoObject);
    // Refused before the message goes out, so no settings are made that nobody could give back.
    if (!out) return call.fail(kApiOutOfRange);
    LayoutSettingsBlock block{};
    block.documentId = id;
    sendToType(*type, kMessageLayoutSettings, &block);
    *out = block.settings;
    return lastErrorCode();
}

// The type decides which module gets the message, so it must be the type that made the settings.
// Settings of 0 are an error here, which is why callers test for 0 first.
int32_t releaseLayoutSettings(uint32_t typeId, int32_t settings) {
    ApiCall call;
    const LayoutTypeRecord* type = typeOf(typeId);
    if (!type) return call.fail(kApiNoObject);
    if (!settings) return call.fail(kApiOutOfRange);
    LayoutSettingsBlock block{};
    block.settings = settings;
    sendToType(*type, kMessageReleaseSettings, &block);
    return lastErrorCode();
}

int32_t getDefaultLayoutSettings(uint32_t typeId, int32_t* out) {
    ApiCall call;
    const LayoutTypeRecord* type = typeOf(typeId);
    if (!type) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    LayoutSettingsBlock block{};
    // The same message as in getLayoutSettings; a document id of -1 in place of a layout's id asks
    // for the type's defaults.
    block.documentId = -1;
    sendToType(*type, kMessageLayoutSettings, &block);
    *out = block.settings;
    return lastErrorCode();
}

// The before message lets the type's module fill the block, the block's values go into the
// request, and after building the same block returns to the module with the new id. A null project
// is accepted and skips the steps that concern projects. The return value is the last error, not a
// statement that a layout was made.
int32_t createLayoutOfType(ProjectObject* project, const String* name, FourCharCode type, int32_t settings,
                           DocumentId* out, bool hidden, uint8_t finalFlag, int32_t builderArgument) {
    ApiCall call;
    const LayoutTypeRecord* typeRecord = PresetFind(type);
    if (!typeRecord) return call.fail(kApiMissingArgument1);
    LastLayoutTypeGuard guard(type);
    if (project && !project->isProjectFree()) {
        setLastError(kApiLocked);
        return lastErrorCode();
    }
    // Zeroed, so values that the module leaves alone reach the builder as 0.
    LayoutCreationBlock block{};
    block.settings = settings;
    if (name) CopyStringToCString(*name, block.name, sizeof block.name);
    block.newId = -1;
    sendToType(*typeRecord, kMessageBeforeCreation, &block);
    creatingLayoutFlag = 1;
    LayoutCreationRequest request;
    request.project = project;
    request.typeId = type;
    request.name = name;
    // The sizes are those of the request's arrays; the block's arrays must be at least as large or
    // the copies would read past them.
    std::memcpy(request.moduleValues, block.moduleValues, sizeof request.moduleValues);
    request.pageRecord = block.pageRecord;
    std::memcpy(request.moduleWords, block.moduleWords, sizeof request.moduleWords);
    std::memcpy(request.moduleFlags, block.moduleFlags, sizeof request.moduleFlags);
    request.hidden = hidden ? 1 : 0;
    request.finalFlag = finalFlag;
    runLayoutRequest(request, builderArgument);

    const DocumentIndex made = frontLayoutIndex();
    const DocumentId newId = made == kNoDocument ? 0 : documentIdOfIndex(made);
    // With no layout in front the caller gets 0, not -1.
    if (out) *out = newId;
    block.newId = newId;
    sendToType(*typeRecord, kMessageAfterCreation, &block);
    // The view setting is applied only when the caller asked for the id. The project's first
    // layout takes it from the preferences, later ones take the project's largest.
    if (out && made != kNoDocument && project) {
        const uint8_t setting =
            project->projectLayoutCount() <= 1 ? appPreferenceByte(kPrefFirstLayoutViewSetting) : project->maxLayoutViewSetting();
        DocumentRecord* record = documentTable().documentAtIndex(made);
        // Only the low two bits are replaced: a viewWord of 0x0016 with setting 1 becomes 0x0014 |
        // 1 = 0x0015.
        record->viewWord = static_cast<int16_t>((record->viewWord & ~kViewSettingMask) | (setting & kViewSettingMask));
    }
    // A project whose only layout is this new one gets state 0; from the second layout on,
    // creation sets state 3.
    if (project) project->setProjectModifiedState(project->projectLayoutCount() == 1 ? 0 : 3);
    creatingLayoutFlag = 0;
    return lastErrorCode();
}

int32_t createLayout(int32_t projectId, StringRef name, uint32_t typeId, int32_t settings, DocumentId* out) {
    ApiCall call;
    // Preset so that the refusals below leave -1 behind; createLayoutOfType writes the real id
    // later.
    if (out) *out = -1;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project || !project->isProjectFree()) return call.fail(kApiNoObject);
    if (!typeId) return call.fail(kApiMissingArgument1);
    if (!project->mayChangeProject(true)) return call.fail(kApiStorageFailure);
    int32_t made = 0;
    // The variable made stays 0 when the caller brought settings, so the guard releases only what
    // was made here. With settings 0 and a module answering 57, made is 57 and is released on
    // exit; with 57 passed in, made is 0 and the caller keeps it.
    if (!settings) {
        if (getDefaultLayoutSettings(typeId, &made) != 0) return lastErrorCode();
        settings = made;
    }
    MadeSettings release(typeId, made);
    const String text(StringRefText(name));
    createLayoutOfType(project, name ? &text : nullptr, typeId, settings, out, (openModeFlags & kOpenHiddenLayoutBit) != 0, 1, -1);
    return lastErrorCode();
}

// The answer starts at 1, so a module that ignores the question permits the type. An unknown type,
// or no handler at all for the message, means no.
bool mayUseLayoutType(DocumentId id, FourCharCode type, int32_t settings) {
    const LayoutTypeRecord* typeRecord = PresetFind(type);
    if (!typeRecord || countHookHandlers(kMessageMayUseType) == 0) return false;
    LayoutTypeQuestionBlock block{};
    block.settings = settings;
    block.sourceId = id;
    block.answer = 1;
    sendToType(*typeRecord, kMessageMayUseType, &block);
    return block.answer != 0;
}

// The target's previous handles are disposed of, and it ends with its own copies, sharing nothing
// with the source. Where the source has no handle, the target has none afterwards either.
void copyPrintSetup(DocumentRecord& source, DocumentRecord& target) {
    for (auto member : {&DocumentRecord::printSettings, &DocumentRecord::outputSettings}) {
        Handle from = source.*member;
        Handle copy = from ? HandleNewClear(HandleSize(from)) : Handle();
        if (copy) std::memcpy(*copy, *from, static_cast<size_t>(HandleSize(from)));
        if (target.*member) HandleDispose(target.*member);
        target.*member = copy;
    }
}

namespace {

// A spread of the target with the source spread's settings and its own copies of the
// pages, element tables and handles; no items yet. Null without memory.
SpreadRecord* copySpreadOf(const SpreadRecord& from, int32_t documentId) {
    // The unique_ptr destroys the unfinished spread on each early null return; release() at the
    // end passes ownership to the caller.
    auto spread = std::make_unique<SpreadRecord>(documentId);
    copySpreadFields(*spread, from);
    spread->documentId = documentId;
    spread->itemId = from.itemId;
    // Links and item list belong to the source's chain, so the copy starts without them.
    // copySpreadItems fills in the items once all spreads exist.
    spread->next = nullptr;
    spread->spreadLink = nullptr;
    spread->firstItem = nullptr;
    spread->horizontalOffset = from.horizontalOffset;
    spread->pageTable = privateHandleCopy(from.pageTable);
    if (from.pageTable && !spread->pageTable) return nullptr;
    for (int16_t p = 0; p < spreadPageCount(*spread); ++p) {
        PageEntry* entry = spreadPageEntry(*spread, p);
        // The copied page table still carries the source's handles. They are cleared here and
        // replaced below by copies of the page's own.
        entry->elements = nullptr;
        entry->chunks = nullptr;
        // The label is the page's tag, which the layout copy brings over.
        entry->label = nullptr;
        const PageEntry* source = spreadPageEntry(from, p);
        Handle elements = duplicateClipRecords(source->elements);
        Handle chunks = privateHandleCopy(source->chunks);
        // Looked up again after the two copies, so the writes do not rely on a pointer into the
        // page table taken before memory was allocated.
        entry = spreadPageEntry(*spread, p);
        entry->elements = elements;
        entry->chunks = chunks;
        // A null copy is a failure only where the source had something to copy; empty members are
        // legal. The checks after the loop follow the same rule.
        if ((source->elements && !elements) || (source->chunks && !chunks)) return nullptr;
    }
    spread->clipRecords = duplicateClipRecords(from.clipRecords);
    if (from.auxHandles && HandleSize(from.auxHandles) >= 8) {
        spread->auxHandles = HandleNewClear(8);
        if (!spread->auxHandles) return nullptr;
        for (int i = 0; i < 2; ++i) {
            Handle copy = privateHandleCopy(HandleAs<Handle>(from.auxHandles)[i]);
            HandleAs<Handle>(spread->auxHandles)[i] = copy;
        }
    }
    spread->chunks = privateHandleCopy(from.chunks);
    spread->text = privateHandleCopy(from.text);
    spread->spreadData = privateHandleCopy(from.spreadData);
    if ((from.clipRecords && !spread->clipRecords) || (from.chunks && !spread->chunks) ||
        (from.text && !spread->text) || (from.spreadData && !spread->spreadData))
        return nullptr;
    return spread.release();
}

// The tags of every page (their labels among them), as copies.
bool copyPageTags(const DocumentRecord& source, DocumentRecord& target) {
    target.pageTags.clear();
    for (const auto& [page, tags] : source.pageTags)
        for (const auto& [key, data] : tags.entries()) {
            Handle copy = privateHandleCopy(data);
            if (data && !copy) return false;
            if (target.pageTags[page].set(key.first, key.second, copy) != noErr) return false;
        }
    return true;
}

// What the layout settings say of the spreads and pages the copy takes over.
void copyPageSettings(const DocumentSettings& from, DocumentSettings& to) {
    to.layoutFlags = from.layoutFlags;
    to.optionFlags = from.optionFlags;
    // Both counts travel with the spreads because their sum must match the number of entries in
    // the spread table, which copyLayoutPages checks on its source.
    to.documentSpreadCount = from.documentSpreadCount;
    to.masterSpreadCount = from.masterSpreadCount;
    to.horizontalUnit = from.horizontalUnit;
    to.verticalUnit = from.verticalUnit;
    to.itemsEditable = from.itemsEditable;
    to.displayMode = from.displayMode;
    to.spreadMargin = from.spreadMargin;
    to.pageWidth = from.pageWidth;
}

}  // namespace

// All spread copies are built before the target is touched, so a failure up to that point leaves
// its spreads and settings as they were. A later failure leaves it partly filled, and the caller
// has to discard it. The flag copied turns true only once tags and items are in.
int32_t copyLayoutPages(DocumentRecord& source, DocumentRecord& target, bool* copied) {
    *copied = false;
    const int32_t count = source.spreads ? HandleSize(source.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    // The table must agree with the settings: 2 master and 3 document spreads need exactly 5
    // entries.
    if (count != source.settings.masterSpreadCount + source.settings.documentSpreadCount) return kApiNoObject;
    Handle table = HandleNewClear(count * static_cast<int32_t>(sizeof(ItemObject*)));
    if (!table) return memFullErr;
    std::vector<std::pair<const SpreadRecord*, SpreadRecord*>> pairs;
    // Takes back the spreads copied so far and the new table. It is usable only until the table is
    // handed to the target.
    auto giveUp = [&](int32_t code) {
        for (auto& pair : pairs) deleteItem(pair.second, 0);
        HandleDispose(table);
        return code;
    };
    for (int32_t i = 1; i <= count; ++i) {
        const SpreadRecord* from = spreadRecordAt(source, i);
        SpreadRecord* to = from ? copySpreadOf(*from, target.documentId) : nullptr;
        if (!to) return giveUp(from ? int32_t(memFullErr) : int32_t(kApiNoObject));
        // Spread positions count from 1, table slots from 0, so spread 1 goes to slot 0.
        HandleAs<ItemObject*>(table)[i - 1] = to;
        pairs.emplace_back(from, to);
    }
    // The target's own spreads (its placeholder page) give way to the copies.
    const int32_t held = target.spreads ? HandleSize(target.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    // The old spreads are collected first because disposing of the table frees only the pointers
    // in it. They are deleted after the new table is in place, so the target does not list a
    // deleted spread.
    std::vector<SpreadRecord*> old;
    for (int32_t i = 1; i <= held; ++i)
        if (SpreadRecord* spread = spreadRecordAt(target, i)) old.push_back(spread);
    HandleDisposeClear(&target.spreads);
    target.spreads = table;
    for (SpreadRecord* spread : old) deleteItem(spread, 0);
    copyPageSettings(source.settings, target.settings);
    ItemCopyContext context;
    context.sourceIndex = source.documentIndex;
    context.targetIndex = target.documentIndex;
    // The pairs tell copySpreadItems which copy receives the items of which source spread.
    if (!copyPageTags(source, target) || !copySpreadItems(context, pairs)) return memFullErr;
    registerMasterTextBoxes(target);
    *copied = true;
    copyPageLabels(1, source, target, documentPageCount(source));
    return 0;
}

// Works only from a print layout to another type; otherwise it returns at once. Both page bounds
// are included, and a page whose label cannot be read is passed over.
void copyPageLabels(int32_t firstPage, DocumentRecord& source, DocumentRecord& target, int32_t lastPage) {
    if (static_cast<FourCharCode>(source.settings.fileTypeCode) != kPrintLayoutType ||
        target.settings.fileTypeCode == source.settings.fileTypeCode)
        return;
    String label;
    for (int32_t page = firstPage; page <= lastPage; ++page)
        if (pageLabelText(source, page, label, false) == 0) setPageLabel(target, page, std::string(label.view()).c_str());
}

// The name goes both ways: a converter may answer with another one, which is then stored in the
// caller's string. The id is written to out only on success. The caller keeps ownership of the
// settings it passes.
int32_t copyLayoutAs(ProjectObject* project, DocumentRecord& source, String* name, FourCharCode type,
                     int32_t settings, DocumentId* out, uint8_t finalFlag) {
    ApiCall call;
    if (!project->isProjectFree()) return call.fail(kApiLocked);
    // Paired with suspendUndo(0) after the branches. Nothing returns in between; an early return
    // added there would leave undo recording suspended.
    suspendUndo(1);
    const auto sourceType = static_cast<FourCharCode>(source.settings.fileTypeCode);
    const DocumentId sourceId = source.documentId;
    DocumentId newId = -1;
    int32_t result = 0;
    const int32_t converter = findLayoutConverter(sourceType, type);
    if (converter != -1) {
        // The block holds a reference to this string, so it must outlive the message. Comparing
        // the references afterwards shows whether the converter supplied a different name.
        const String given(name ? name->view() : std::string_view());
        LayoutConvertBlock block{};
        block.sourceType = sourceType;
        block.targetType = type;
        block.nameRef = given.ref();
        block.settings = settings;
        block.sourceId = sourceId;
        block.newId = -1;
        sendToModule(converter, kMessageConvertLayout, &block);
        if (block.nameRef != given.ref() && name) *name = String(StringRefText(block.nameRef));
        newId = block.newId;
        if (newId == -1) result = kApiStorageFailure;
    } else {
        int32_t own = 0;
        const LayoutTypeRecord* typeRecord = PresetFind(type);
        if (type == sourceType && typeRecord) {
            LayoutSettingsBlock block{};
            block.documentId = sourceId;
            sendToType(*typeRecord, kMessageLayoutSettings, &block);
            // Within one type the source's own settings take precedence over the caller's. The
            // variable own remembers them because they were made here and must be released here.
            if (block.settings) settings = own = block.settings;
        }
        {
            DocumentSwitch onSource(source.documentIndex);
            // The source is current while the layout is created, and its hidden state carries
            // over.
            result = createLayoutOfType(project, name, type, settings, &newId, source.layoutFlag != 0, finalFlag, -1);
        }
        DocumentRecord* made = result == 0 ? recordOf(newId) : nullptr;
        if (made) {
            DocumentSwitch onNew(made->documentIndex);
            copyPrintSetup(source, *made);
            LayoutPairBlock pages{};
            pages.first = sourceId;
            pages.second = newId;
            callHookHandlers(kHookAllModules, kHookBeforePageCopy, &pages, 0, nullptr);
            bool copied = false;
            result = copyLayoutPages(source, *made, &copied);
            // The lock state is taken over only after the pages have been copied. The hook after
            // the copy follows in any case, so modules see each before message matched even when
            // copying failed.
            made->lockRegistry.setLocked(source.lockRegistry.isLocked());
            callHookHandlers(kHookAllModules, kHookAfterPageCopy, &pages, 0, nullptr);
        } else if (result == 0) {
            result = kApiStorageFailure;
        }
        if (own && typeRecord) {
            LayoutSettingsBlock block{};
            block.settings = own;
            sendToType(*typeRecord, kMessageReleaseSettings, &block);
        }
    }
    suspendUndo(0);
    if (result == 0) {
        if (out) *out = newId;
        if (const LayoutTypeRecord* target = PresetFind(type)) {
            LayoutPairBlock block{};
            block.first = settings;
            block.second = sourceId;
            block.third = newId;
            sendToType(*target, kMessageCopyFinished, &block);
        }
        clearLastError();
        return 0;
    }
    // Both -1 and 0 mean that there is nothing to remove. The lock may already have been copied,
    // so it is lifted before the removal.
    if (DocumentRecord* partial = newId > 0 ? recordOf(newId) : nullptr) {
        partial->lockRegistry.setLocked(false);
        removeLayout(newId, false);
    }
    // Set after the removal, so that an error from the cleanup does not replace the cause of the
    // failure.
    setLastError(result);
    return result;
}

// Passes the type's defaults; for a source without a converter copyLayoutAs prefers the source's
// own settings. The name is a local copy, so a converter's renaming does not reach the source.
int32_t copyLayoutToProject(ProjectObject* project, DocumentRecord& source, DocumentId* out) {
    const auto type = static_cast<FourCharCode>(source.settings.fileTypeCode);
    int32_t made = 0;
    if (getDefaultLayoutSettings(type, &made) != 0) return lastErrorCode();
    MadeSettings release(type, made);
    String name(source.name.view());
    return copyLayoutAs(project, source, &name, type, made, out, 1);
}

// Checks the source, the type's consent and the project's in that order, before anything is
// created. Settings of 0 ask for defaults, which are given back on every exit.
int32_t duplicateLayout(DocumentId id, StringRef name, uint32_t typeId, int32_t settings, DocumentId* out) {
    ApiCall call;
    DocumentRecord* source = nullptr;
    if (int32_t code = checkCopySource(call, id, &source)) return code;
    if (!typeId) return call.fail(kApiMissingArgument1);
    int32_t made = 0;
    if (!settings) {
        if (getDefaultLayoutSettings(typeId, &made) != 0) return lastErrorCode();
        settings = made;
    }
    MadeSettings release(typeId, made);
    if (!mayUseLayoutType(id, typeId, settings)) return call.fail(7);
    if (!source->project->mayChangeProject(true)) return call.fail(kApiStorageFailure);
    String text(StringRefText(name));
    return copyLayoutAs(source->project, *source, name ? &text : nullptr, typeId, settings, out, 1);
}

namespace {

// The scales of the views that show a layout, put back on the layout that replaces it.
class ViewScaleSaver {
public:
    explicit ViewScaleSaver(const DocumentRecord& record) {
        if (record.layoutView) saved_.push_back({record.layoutView->viewScale(), false});
    }
    // Does nothing if the layout or its view is missing, so it may be called after a failed change
    // as well. A scale is used up once it has been restored.
    void restoreOn(DocumentId id) {
        DocumentRecord* record = recordOf(id);
        if (!record || !record->layoutView || saved_.empty()) return;
        record->layoutView->setViewScale(saved_.back().fit ? kFixedOne : saved_.back().scale);
        saved_.pop_back();
    }

private:
    struct Entry {
        Fixed scale;
        bool fit;
    };
    std::vector<Entry> saved_;
};

}  // namespace

// Within one type the module alters the layout itself; across types a copy replaces it and the old
// layout is removed. The id can therefore change, and callers must go on with the one in out.
// Hooks before and after surround both ways, the latter carrying the result even on failure.
int32_t changeLayout(DocumentId id, StringRef name, uint32_t typeId, int32_t settings, DocumentId* out) {
    ApiCall call;
    DocumentRecord* record = nullptr;
    if (int32_t code = checkCopySource(call, id, &record)) return code;
    if (!isDocumentUnlocked(*record)) return call.fail(kApiLocked);
    if (!typeId) return call.fail(kApiMissingArgument1);
    const auto oldType = static_cast<FourCharCode>(record->settings.fileTypeCode);
    // Only a change across types removes the old layout, so only that needs permission to delete.
    if (typeId != oldType && !mayDeleteDocument(*record)) {
        setLastError(kApiStorageFailure);
        return lastErrorCode();
    }
    int32_t made = 0;
    if (!settings) {
        setLastError(getDefaultLayoutSettings(typeId, &made));
        settings = made;
    }
    MadeSettings release(typeId, made);
    if (!mayUseLayoutType(id, typeId, settings)) return call.fail(7);

    ProjectObject* project = record->project;
    // Kept as a value, since the record may be gone once the layout has been replaced. After the
    // change the code works with ids and looks records up anew.
    const uint8_t facingBefore = record->settings.layoutFlags & kFacingFlagBit;
    // The snapshot of the old state has to be taken before anything changes. The step is destroyed
    // with this function unless it is released to the undo history below.
    auto step = std::make_unique<LayoutChangeUndo>(id);
    suspendUndo(1);
    LayoutPairBlock before{};
    before.first = id;
    callHookHandlers(kHookAllModules, kHookBeforeLayoutChange, &before, 0, nullptr);
    const std::string newName(StringRefText(name));
    DocumentId changed = -1;
    int32_t result = 0;
    if (typeId == oldType) {
        LayoutSettingsBlock block{};
        block.settings = settings;
        block.documentId = id;
        sendToType(*PresetFind(typeId), kMessageChangeWithinType, &block);
        // The module may answer with a different id, so the lookup uses the block's.
        changed = block.documentId;
        DocumentRecord* after = recordOf(changed);
        if (!after) {
            result = kApiNoObject;
        } else if (name && after->name.str() != newName) {
            const String text(newName);
            result = setLayoutName(changed, text.ref());
        }
    } else {
        ViewScaleSaver saver(*record);
        String text(newName);
        result = copyLayoutAs(project, *record, name ? &text : nullptr, typeId, settings, &changed, 0);
        // The old layout goes only after the copy has succeeded; a failed change leaves it in
        // place.
        if (result == 0) removeLayout(id, false);
        saver.restoreOn(changed);
    }
    DocumentRecord* after = result == 0 ? recordOf(changed) : nullptr;
    if (after) {
        if (out) *out = changed;
        if (after->project) after->project->setProjectModifiedState(3);
        step->recordAfter(changed);
    } else if (result == 0) {
        step->recordAfter(id);
    }
    LayoutPairBlock done{};
    done.first = id;
    done.second = changed;
    done.third = result;
    callHookHandlers(kHookAllModules, kHookAfterLayoutChange, &done, 0, nullptr);
    // Ended before the nesting depth is read below, so that only an outer suspension or a replay
    // keeps the step from being recorded.
    suspendUndo(0);
    // While the history replays a step (or recording is suspended) nothing is recorded.
    if (result == 0 && undoNestingDepth() == 0) {
        // When the facing bit of a print layout flips, say from 0x04 to 0, the project's undo
        // steps are discarded and this change is not recorded either.
        const bool facingChanged = after && typeId == kPrintLayoutType &&
                                   (after->settings.layoutFlags & kFacingFlagBit) != facingBefore;
        DocumentRecord* home = after ? after : recordOf(id);
        if (facingChanged) {
            discardProjectUndoSteps(project);
        } else if (home) {
            DocumentSwitch onLayout(home->documentIndex);
            UndoRecord* pushed = step.release();
            pushUndoRecord(pushed);
            endUndoGroup();
        }
    }
    if (result) {
        setLastError(result);
        return result;
    }
    clearLastError();
    return 0;
}

// Snapshots and the undo step.

void LayoutSnapshot::clear() {
    if (settings && type) {
        const int32_t code = lastErrorCode(), secondary = lastErrorSecondary();
        releaseLayoutSettings(type, settings);
        setLastError(code, secondary);
    }
    settings = 0;
    id = -1;
    name.clear();
    type = 0;
    masterPage = 0;
}

// For an unknown layout the snapshot stays cleared, with id -1. The snapshot owns the settings it
// obtains until the next clear().
void LayoutSnapshot::fill(DocumentId layout) {
    clear();
    DocumentRecord* record = recordOf(layout);
    if (!record) return;
    id = layout;
    StringRef ref = 0;
    if (getDocumentName(layout, &ref) == 0) {
        const String* text = String::fromRef(ref);
        if (text) name = text->str();
        // The String obtained from the reference belongs to this function once its text has been
        // copied out.
        delete text;
    }
    type = static_cast<FourCharCode>(record->settings.fileTypeCode);
    masterPage = record->layoutView && record->layoutView->showsMasterPages() ? 1 : 0;
    const int32_t code = lastErrorCode();
    // Without settings the snapshot holds 0; a replay then passes 0 on, and changeLayout takes the
    // type's defaults.
    if (getLayoutSettings(layout, &settings) != 0) settings = 0;
    setLastError(code);
}

LayoutChangeUndo::LayoutChangeUndo(DocumentId layout) : UndoRecord(kLayoutChangeUndoKind) {
    before_.fill(layout);
}

// If the layout no longer exists, the step becomes invalid: undo and redo then report success
// without doing anything, and it belongs to no project.
void LayoutChangeUndo::recordAfter(DocumentId id) {
    if (recordOf(id)) after_.fill(id);
    else invalid_ = true;
}

namespace {

// changeLayout to a snapshot's state; the resulting id, or -1. Run by the history, which
// holds recording off meanwhile.
DocumentId replayChange(DocumentId layout, const LayoutSnapshot& to) {
    const String name(to.name);
    DocumentId result = -1;
    if (changeLayout(layout, name.ref(), to.type, to.settings, &result) != 0) result = -1;
    return result;
}

}  // namespace

// Each replay may produce a new id, which is stored for the opposite direction. If layout 12
// became 15 and undo turns 15 into 16, before_.id becomes 16 and redo starts from there. A failed
// replay returns false and leaves ids and state unchanged.
bool LayoutChangeUndo::applyUndo(int16_t) {
    if (invalid_ || !isDone()) return true;
    const DocumentId result = replayChange(after_.id, before_);
    if (result == -1) return false;
    before_.id = result;
    setDone(false);
    return true;
}

// Mirror of applyUndo: starts from the before id and renews the after id, so a following undo
// finds the layout that now exists.
bool LayoutChangeUndo::applyRedo() {
    if (invalid_ || isDone()) return true;
    const DocumentId result = replayChange(before_.id, after_);
    if (result == -1) return false;
    after_.id = result;
    setDone(true);
    return true;
}

// Only one of the two ids denotes the present layout: the after id while the step is done, the
// before id once it is undone.
ProjectObject* LayoutChangeUndo::historyProject() const {
    if (invalid_) return nullptr;
    const DocumentRecord* record = recordOf(isDone() ? after_.id : before_.id);
    return record ? record->project : nullptr;
}

UndoHistory* LayoutChangeUndo::history() const {
    ProjectObject* project = historyProject();
    return project ? project->undoHistory : nullptr;
}
