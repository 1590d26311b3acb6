#include "resources/resource_tables.h"

#include <cstring>

#include "modules/hook_bus.h"

namespace {

constexpr int32_t kLockedList = 13;
constexpr int32_t kDefaultFlagOffset = 4;  // the flag byte of a default entry

void raiseTablesHook(int16_t hook) {
    if (countHookHandlers(hook) == 0) return;
    HookParameterBlock block{};
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

// The id of an entry: the first 32-bit word of its record.
int32_t entryId(const ResourceEntry& entry) {
    int32_t id = 0;
    std::memcpy(&id, entry.record.data(), sizeof id);
    return id;
}

void addDefaultRecord(ResourceList& list, int32_t id) {
    std::vector<uint8_t> record(static_cast<size_t>(list.recordSize()), 0);
    std::memcpy(record.data(), &id, sizeof id);
    record[kDefaultFlagOffset] = 1;
    list.add(record.data());
}

}  // namespace

void ResourceList::clear(int32_t withMarks) {
    entries_.clear();
    if (withMarks) marks.clear();
}

int32_t ResourceList::add(const void* record) {
    if (locked) return kLockedList;
    ResourceEntry entry;
    const auto* bytes = static_cast<const uint8_t*>(record);
    entry.record.assign(bytes, bytes + recordSize_);
    entries_.push_back(std::move(entry));
    return 0;
}

ResourceTables* createResourceTables(int16_t kind, int32_t) {
    auto* tables = new ResourceTables(kind);
    if (kind != 3) raiseTablesHook(kHookResourceTablesMade);
    return tables;
}

ResourceTables* createDefaultResourceTables(int16_t kind) {
    ResourceTables* tables = createResourceTables(kind, 1);
    for (ResourceList* list : tables->lists()) addDefaultRecord(*list, 0);
    // The colours every document starts with.
    const ColourEntry defaults[] = {
        {0, "None", 0, {0, 0, 0, 0}},
        {1, "White", fourCC("RGB "), {0xFFFF, 0xFFFF, 0xFFFF, 0}},
        {2, "Black", fourCC("RGB "), {0, 0, 0, 0}},
        {3, "Registration", fourCC("CMYK"), {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
    };
    for (const ColourEntry& c : defaults) tables->colours.currentTable()->entries.push_back(c);
    return tables;
}

void destroyResourceTables(ResourceTables* tables) {
    if (!tables) return;
    raiseTablesHook(kHookResourceTablesGoing);
    delete tables;
    raiseTablesHook(kHookResourceTablesGone);
}

void prepareDefaultEntries(ResourceTables* tables) {
    if (!tables) return;
    for (ResourceList* list : {&tables->hyphenationSets, &tables->dashStyles,
                               &tables->characterStyles})
        for (ResourceEntry& entry : list->entries())
            if (entryId(entry) == 0 || entryId(entry) == 1) entry.record[kDefaultFlagOffset] = 0;
}

Handle recordsToHandle(const ResourceList& list) {
    const auto count = static_cast<int32_t>(list.entries().size());
    Handle h;
    if (HandleNewInto(&h, count * list.recordSize()) != noErr) return nullptr;
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(*h + i * list.recordSize(), list.entries()[i].record.data(),
                    static_cast<size_t>(list.recordSize()));
    return h;
}

Handle hyphenationSetsToHandle(const ResourceList& list) { return recordsToHandle(list); }
Handle dashStylesToHandle(const ResourceList& list) { return recordsToHandle(list); }
Handle listDefinitionsToHandle(const ResourceList& list) { return recordsToHandle(list); }
Handle characterStylesToHandle(const ResourceList& list) { return recordsToHandle(list); }
Handle paragraphStylesToHandle(const ResourceList& list) { return recordsToHandle(list); }

int32_t readRecordsFromHandle(ResourceList& list, Handle records) {
    if (list.locked) return kLockedList;
    if (!records) return 0;
    const int32_t size = HandleSize(records);
    if (size % list.recordSize() != 0) return paramErr;
    for (int32_t offset = 0; offset < size; offset += list.recordSize())
        if (int32_t err = list.add(*records + offset)) return err;
    return 0;
}

int32_t readHyphenationSetsFromHandle(ResourceList& l, Handle h) { return readRecordsFromHandle(l, h); }
int32_t readDashStylesFromHandle(ResourceList& l, Handle h) { return readRecordsFromHandle(l, h); }
int32_t readListDefinitionsFromHandle(ResourceList& l, Handle h) { return readRecordsFromHandle(l, h); }
int32_t readCharacterStylesFromHandle(ResourceList& l, Handle h) { return readRecordsFromHandle(l, h); }
int32_t loadParagraphStylesFromHandle(ResourceList& l, Handle h) { return readRecordsFromHandle(l, h); }

ColourList* colourListOf(ResourceTables* holder) { return holder ? &holder->colours : nullptr; }
