// Saving and opening a project of many layouts through the document file job, in format
// 'D', at 4 layouts x 500 items and 20 layouts x 2,000 items, next to copying the file's
// bytes (the physical limit of a file image in memory) in the same run. The read includes
// completing every layout, as opening a document does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/open/document_file_job.h"
#include "document/open/open_document.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/tests/layout_fixtures.h"
#include "fileformat/block_document_file.h"
#include "fileformat/code_page_resources.h"
#include "fileformat/format_handler.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "toolbox/resources.h"

namespace {

// The program's tables, a project of layouts x items, and its file image.
struct Session {
    // The tables must run before the project is created, and the image is written last, once each
    // layout has its items. The benchmark library may call a benchmark function several times to
    // settle its iteration count, so this whole setup can run repeatedly in one process.
    Session(int32_t layouts, int32_t items) {
        startHookBus();
        startDocumentTable();
        startProjectRegistry();
        // Resources load just once per process: the destructor leaves them open, and later
        // sessions skip this step when appResourceFile is no longer negative.
        if (appResourceFile < 0 && openApplicationResources() == noErr) loadCodePageResources();
        const String name("Catalogue");
        project = projectRegistry->createProject(&name, 1);
        static const uint8_t kinds[] = {kItemPlain, kItemLine, kItemPictureBox, kItemTextBox};
        DocumentTable& table = documentTable();
        for (int32_t l = 0; l < layouts; ++l) {
            const DocumentIndex index = table.allocateDocumentSlot(project, fourCC("VDOC"), 0);
            DocumentRecord& layout = *table.documentAtIndex(index);
            layout.documentId = table.assignDocumentId(index);
            initDocumentRecord(layout);
            layout.name.assign(("Layout " + std::to_string(l + 1)).c_str());
            project->addLayoutToProject(index, true);
            project->assignLayoutKey(index);
            giveSpreads(layout, {1}, {2, 2});
            for (int32_t i = 0; i < items; ++i) {
                ItemObject* item = newItemOfKind(kinds[i % 4]);
                item->itemId = i + 1;
                item->documentId = layout.documentId;
                item->shapeCode = 5;
                // Whole 16.16 units from 0 to 499, so items 0 and 500 get the same value.
                item->outline[2] = (i % 500) << 16;
                // Even i goes to spread 2 and odd i to spread 3. As the kinds repeat every four,
                // spread 2 gets plain items and picture boxes, spread 3 lines and text boxes.
                spreadRecordAt(layout, 2 + i % 2)->appendItem(item);
            }
        }
        image = write();
    }
    // The project closes while the registry still runs; the services then stop in the reverse of
    // their starting order.
    ~Session() {
        HandleDispose(image);
        projectRegistry->closeProject(project);
        stopProjectRegistry();
        stopDocumentTable();
        stopHookBus();
    }
    // Writes the project into a new handle that the caller must dispose. The job is declared after
    // the file and options it uses, so it is destroyed before them.
    Handle write() {
        Handle out = HandleNew(0);
        BlockDocumentFile file(nullptr, out, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                               kLittleEndianOrder);
        SaveOptions options;
        DocumentFileJob job(file, project, nullptr, {}, &options);
        job.writeDocument();
        return out;
    }
    // Gives each caller its own handle, leaving the session's image for the next iteration and for
    // the byte count.
    Handle copyImage() const {
        Handle out = HandleNew(HandleSize(image));
        std::memcpy(*out, *image, static_cast<size_t>(HandleSize(image)));
        return out;
    }
    ProjectObject* project = nullptr;
    Handle image = nullptr;
};

// One iteration counts layouts x items, so 4 x 500 is 2,000 items. Bytes come from the image made
// at setup, so the session must still be alive here.
void processed(benchmark::State& state, const Session& session) {
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
    state.SetBytesProcessed(state.iterations() * HandleSize(session.image));
}

void SaveProject(benchmark::State& state) {
    Session session(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        Handle out = session.write();
        benchmark::DoNotOptimize(*out);
        HandleDispose(out);
    }
    processed(state, session);
}

void OpenProject(benchmark::State& state) {
    Session session(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        int32_t projectId = -1;
        // The timing includes copying the image, and zero means success. SkipWithError does not
        // leave the loop by itself, hence the break.
        if (openDocumentFromMemory(session.copyImage(), 0, "Catalogue", 0, &projectId, nullptr) != 0) {
            state.SkipWithError("the project did not open");
            break;
        }
        // Closing is timed too, and it keeps opened projects from piling up in the registry beside
        // the session's own.
        projectRegistry->closeProject(projectRegistry->projectById(projectId));
    }
    processed(state, session);
}

// The peer: the same file's bytes copied into a new image and given back.
void CopyFileBytes(benchmark::State& state) {
    Session session(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        Handle out = session.copyImage();
        benchmark::DoNotOptimize(*out);
        HandleDispose(out);
    }
    processed(state, session);
}

// Argument order matters: range(0) is read as layouts and range(1) as items. Sharing the sizes
// keeps the three results comparable.
void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"layouts", "items"})->Args({4, 500})->Args({20, 2000})->Unit(benchmark::kMillisecond);
}
BENCHMARK(SaveProject)->Apply(sizes);
BENCHMARK(OpenProject)->Apply(sizes);
BENCHMARK(CopyFileBytes)->Apply(sizes);

}  // namespace
