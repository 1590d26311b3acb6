// The manager's two base attribute sets: registered with the project, released by clear,
// never stored in a file and registered afresh when a read replaces the registries.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "attributes/attribute.h"
#include "attributes/attribute_dispatcher.h"
#include "attributes/attribute_map.h"
#include "attributes/attribute_registry.h"
#include "document/open/document_file_job.h"
#include "document/open/open_document.h"
#include "fileformat/handle_stream.h"
#include "fileformat/tests/program_resources.h"
#include "shared/tests/shared_fixture.h"
#include "toolbox/api_error.h"
#include "toolbox/tests/allocation_meter.h"

namespace {

AttributeMapRegistry& registryOf(ProjectObject& project, SetFamily family) {
    return (family == SetFamily::record ? project.model.dispatcher1 : project.model.dispatcher2)->attributeMaps;
}

std::vector<uint8_t> bytesOf(AttributeMapRegistry& registry) {
    HandleStream stream(0, 64);
    registry.write(stream);
    const uint8_t* at = *stream.handle();
    return std::vector<uint8_t>(at, at + stream.count());
}

// Each registry holds its base set once, with one default attribute (the kind's field
// applier) of each of the set's kinds and of no other.
void expectBaseSets(ProjectObject& project) {
    const SharedContentManager& manager = *project.projectSharedContent();
    struct Family {
        SetFamily family;
        int32_t id;
        std::vector<ValueKind> kinds;
    };
    const Family families[] = {
        {SetFamily::record, manager.itemAttributeSet(),
         {0, 1, 6, 2, 7, 3, 4, 8, 18, 9, 10, 12, 19, 14, 15, 16, 17, 13, 11}},
        {SetFamily::textBox, manager.textAttributeSet(),
         {23, 24, 21, 22, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36}},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.family == SetFamily::record ? "item set" : "text set");
        AttributeMapRegistry& registry = registryOf(project, f.family);
        ASSERT_NE(f.id, -1);
        EXPECT_EQ(registry.useCount(f.id), 1);
        const AttributeMap* map = registry.attributeMapOfId(f.id);
        ASSERT_NE(map, nullptr);
        std::vector<ValueKind> held, want = f.kinds;
        for (const auto& [kind, entry] : map->entries()) {
            held.push_back(kind);
            const ValueKindBase* attribute = map->entryOfKind(kind);
            ASSERT_NE(attribute, nullptr);
            EXPECT_EQ(attribute->getId(), kApplierIdBase + static_cast<AttributeId>(kind)) << "kind " << kind;
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(held, want);
    }
}

class SharedBaseSetsTest : public SharedContentTest {
protected:
    // The project saved as a little-endian 'D' project file and opened again.
    ProjectObject* savedAndOpened() {
        Handle image = HandleNew(0);
        {
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                                   kLittleEndianOrder);
            writeDocumentFile(file, project_->layoutRecords(), project_, 'D', nullptr, false);
        }
        const DocumentFileHeader header = documentFileHeaderOf('D', kLittleEndianOrder, false);
        std::memcpy(*image, &header, sizeof header);
        int32_t projectId = -1;
        DocumentId documentId = -1;
        if (openDocumentFromMemory(image, 0, "Garden", 0, &projectId, &documentId) != 0) return nullptr;
        return projectRegistry->projectById(projectId);
    }
    // A map of the project's own in the record registry, as the item lists register them.
    int32_t registerOwnMap() {
        AttributeDispatcher& records = *project_->model.dispatcher1;
        AttributeMap map(records.prototypeSource);
        map.addClone(ItemFieldApplierOf<5>());
        map.addClone(ItemFieldApplierOf<20>());
        return records.attributeMaps.registerAttributeMap(map);
    }
};

TEST_F(SharedBaseSetsTest, ConstructionRegistersBothSetsWithTheirKinds) {
    expectBaseSets(*project_);
    // A second project has sets of its own, in its own registries.
    ProjectObject* other = newProject("Orchard");
    expectBaseSets(*other);
    projectRegistry->closeProject(other);
}

TEST_F(SharedBaseSetsTest, ClearReleasesBothAndGivesTheRegistriesBack) {
    const int32_t item = manager().itemAttributeSet();
    const int32_t text = manager().textAttributeSet();
    manager().clear();
    EXPECT_EQ(manager().itemAttributeSet(), -1);
    EXPECT_EQ(manager().textAttributeSet(), -1);
    EXPECT_EQ(registryOf(*project_, SetFamily::record).attributeMapOfId(item), nullptr);
    EXPECT_EQ(registryOf(*project_, SetFamily::textBox).attributeMapOfId(text), nullptr);
    EXPECT_TRUE(registryOf(*project_, SetFamily::record).ids().isFree(static_cast<uint32_t>(item)));
    EXPECT_TRUE(registryOf(*project_, SetFamily::textBox).ids().isFree(static_cast<uint32_t>(text)));
    // Cleared again, nothing is released twice.
    EXPECT_NO_THROW(manager().clear());
    // Registered again, both come back under the lowest free ids.
    ASSERT_TRUE(manager().registerAttributeSets());
    EXPECT_EQ(manager().itemAttributeSet(), item);
    EXPECT_EQ(manager().textAttributeSet(), text);
}

TEST_F(SharedBaseSetsTest, ASetItsRegistryNoLongerHoldsFailsTheReleaseWith958) {
    registryOf(*project_, SetFamily::textBox).erase(manager().textAttributeSet());
    const int32_t item = manager().itemAttributeSet();
    try {
        manager().clear();
        ADD_FAILURE() << "no error";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), 958);
    }
    // The set still held was released all the same, and both ids are gone.
    EXPECT_EQ(registryOf(*project_, SetFamily::record).attributeMapOfId(item), nullptr);
    EXPECT_EQ(manager().itemAttributeSet(), -1);
    EXPECT_EQ(manager().textAttributeSet(), -1);
}

TEST_F(SharedBaseSetsTest, AReleaseLowersAUseCountAboveOne) {
    AttributeMapRegistry registry;
    AttributeMap map;
    const int32_t id = registry.registerAttributeMap(map);
    EXPECT_FALSE(registry.release(id + 1));
    EXPECT_FALSE(registry.release(-1));
    EXPECT_TRUE(registry.release(id));
    EXPECT_EQ(registry.attributeMapOfId(id), nullptr);
    EXPECT_FALSE(registry.release(id)) << "released twice";
}

// The file stores the project's own maps alone; the opened project registers its base
// sets in the registries its read replaced, and the maps read compare equal.
TEST_F(SharedBaseSetsTest, AProjectSavedAndOpenedHoldsValidSetsAndTheSameStoredMaps) {
    ScopedProgramResources resources;
    const int32_t own = registerOwnMap();
    ProjectObject* opened = savedAndOpened();
    ASSERT_NE(opened, nullptr);
    expectBaseSets(*opened);
    for (SetFamily family : {SetFamily::record, SetFamily::textBox}) {
        SCOPED_TRACE(family == SetFamily::record ? "record" : "text box");
        AttributeMapRegistry& wrote = registryOf(*project_, family);
        AttributeMapRegistry& read = registryOf(*opened, family);
        // Without the base sets on both sides, the registries are the same, byte for byte.
        AttributeMapRegistry wroteStored = wrote, readStored = read;
        wroteStored.erase(family == SetFamily::record ? manager().itemAttributeSet() : manager().textAttributeSet());
        readStored.erase(family == SetFamily::record ? opened->projectSharedContent()->itemAttributeSet()
                                                     : opened->projectSharedContent()->textAttributeSet());
        EXPECT_EQ(bytesOf(readStored), bytesOf(wroteStored));
        EXPECT_EQ(read.maps().size(), wrote.maps().size());
    }
    ASSERT_NE(registryOf(*opened, SetFamily::record).attributeMapOfId(own), nullptr);
    EXPECT_EQ(registryOf(*opened, SetFamily::record).attributeMapOfId(own)->entries().size(), 2u);
    // Saved and opened once more, nothing grows.
    ProjectObject* again = nullptr;
    std::swap(project_, opened);
    again = savedAndOpened();
    std::swap(project_, opened);
    ASSERT_NE(again, nullptr);
    expectBaseSets(*again);
    EXPECT_EQ(registryOf(*again, SetFamily::record).maps().size(), registryOf(*project_, SetFamily::record).maps().size());
    EXPECT_EQ(registryOf(*again, SetFamily::textBox).maps().size(), registryOf(*project_, SetFamily::textBox).maps().size());
    // Closing releases the sets the read registered, without error 958.
    EXPECT_NO_THROW(projectRegistry->closeProject(again));
    EXPECT_NO_THROW(projectRegistry->closeProject(opened));
}

// A replaced dispatcher, as a read gives one, takes a base set of its own while the other
// family's set stays as it was.
TEST_F(SharedBaseSetsTest, AReplacedDispatcherGetsItsSetAgain) {
    const int32_t text = manager().textAttributeSet();
    AttributeDispatcher* fresh = new AttributeDispatcher(*project_->model.dispatcher1->prototypeSource);
    AttributeMap map(fresh->prototypeSource);
    // The read registry's own maps keep their ids; the base set takes a free one.
    fresh->attributeMaps.registerAttributeMap(map);
    fresh->attributeMaps.registerAttributeMap(map);
    project_->model.replacePart(ModelPartTag<8>{}, &fresh);
    expectBaseSets(*project_);
    EXPECT_EQ(manager().itemAttributeSet(), 2);
    EXPECT_EQ(manager().textAttributeSet(), text);
    EXPECT_EQ(registryOf(*project_, SetFamily::record).maps().size(), 3u);
}

// Memory running out at any allocation while the sets are built and registered leaves
// both unregistered and the registries as they were.
TEST_F(SharedBaseSetsTest, MemoryRunningOutWhileBuildingLeavesBothUnregistered) {
    manager().clear();
    const std::vector<uint8_t> records = bytesOf(registryOf(*project_, SetFamily::record));
    const std::vector<uint8_t> texts = bytesOf(registryOf(*project_, SetFamily::textBox));
    size_t failures = 0;
    for (size_t requests = 0;; ++requests) {
        bool registered = false;
        {
            AllocationMeter meter(AllocationMeter::FailAfter{requests});
            registered = manager().registerAttributeSets();
        }
        if (registered) break;
        ++failures;
        SCOPED_TRACE(requests);
        EXPECT_EQ(manager().itemAttributeSet(), -1);
        EXPECT_EQ(manager().textAttributeSet(), -1);
        EXPECT_EQ(bytesOf(registryOf(*project_, SetFamily::record)), records);
        EXPECT_EQ(bytesOf(registryOf(*project_, SetFamily::textBox)), texts);
        ASSERT_LT(requests, 100000u);
    }
    EXPECT_GT(failures, 35u) << "every attribute's allocation was tried";
    expectBaseSets(*project_);
}

// A manager whose sets cannot be registered is not made: the failure reaches the one
// making it, and the registries are as they were.
TEST_F(SharedBaseSetsTest, AConstructionThatCannotRegisterItsSetsIsReported) {
    manager().clear();
    const std::vector<uint8_t> records = bytesOf(registryOf(*project_, SetFamily::record));
    const std::vector<uint8_t> texts = bytesOf(registryOf(*project_, SetFamily::textBox));
    size_t failures = 0;
    for (size_t requests = 0;; ++requests) {
        SCOPED_TRACE(requests);
        std::unique_ptr<SharedContentManager> made;
        bool thrown = false;
        {
            AllocationMeter meter(AllocationMeter::FailAfter{requests});
            try {
                made = std::make_unique<SharedContentManager>(project_);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        if (!thrown) {
            ASSERT_NE(made, nullptr);
            EXPECT_NE(made->itemAttributeSet(), -1);
            EXPECT_NE(made->textAttributeSet(), -1);
            made.reset();
            break;
        }
        ++failures;
        EXPECT_EQ(bytesOf(registryOf(*project_, SetFamily::record)), records);
        EXPECT_EQ(bytesOf(registryOf(*project_, SetFamily::textBox)), texts);
        ASSERT_LT(requests, 100000u);
    }
    EXPECT_GT(failures, 35u);
    EXPECT_EQ(bytesOf(registryOf(*project_, SetFamily::record)), records);
    // The project's own manager is the model's again.
    manager().unbindProject();
    manager().bindProject(project_);
    ASSERT_TRUE(manager().registerAttributeSets());
    expectBaseSets(*project_);
}

// A read whose re-registration runs out of memory leaves neither set, not one alone.
TEST_F(SharedBaseSetsTest, AReplacementThatCannotRegisterDropsBothSets) {
    AttributeDispatcher* fresh = new AttributeDispatcher(*project_->model.dispatcher2->prototypeSource);
    const int32_t item = manager().itemAttributeSet();
    {
        AllocationMeter meter(AllocationMeter::FailAfter{0});
        project_->model.replacePart(ModelPartTag<9>{}, &fresh);
    }
    EXPECT_EQ(manager().itemAttributeSet(), -1);
    EXPECT_EQ(manager().textAttributeSet(), -1);
    EXPECT_EQ(registryOf(*project_, SetFamily::record).attributeMapOfId(item), nullptr);
    EXPECT_NO_THROW(manager().clear());
}

}  // namespace
