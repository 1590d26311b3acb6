// The usage list of a document of 5,000 picture boxes on 100 spreads, collected in full
// (each box's file looked at on disk), and 500 of its pictures, changed on disk, read again
// one by one. The files are 500 small TIFFs in a scratch folder; ten boxes show each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/usage/picture_update.h"
#include "pictures/usage/picture_usage_list.h"

namespace {

// Box n shows file n % kFiles. With 50 boxes a spread, the files start over every ten spreads, and
// 100 * 50 / 500 gives ten boxes a file.
constexpr int kSpreads = 100, kBoxesPerSpread = 50, kFiles = 500;

// The scratch files and the document both usage benchmarks work on. The raster scope is the first
// member, so it is destroyed last, after the destructor's body has stopped the document table and
// the hook bus.
struct UsageScene {
    RasterRunScope raster;
    std::filesystem::path folder;
    DocumentRecord* layout = nullptr;
    std::vector<ItemObject*> firstUsers;  // one box of each file

    UsageScene() {
        // The random suffix keeps runs at the same time out of each other's folder, which the
        // destructor deletes whole.
        folder = std::filesystem::temp_directory_path() / ("galley-usage-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        StripTiff tiff;
        tiff.width = 16;
        tiff.height = 8;
        tiff.strips = {std::vector<uint8_t>(16 * 8, 0x80)};
        const std::vector<uint8_t> bytes = tiff.bytes();
        for (int f = 0; f < kFiles; ++f) {
            // The stream is a temporary, closed at the end of this statement, so each file is
            // complete before its details are read below.
            std::ofstream(path(f), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        startHookBus();
        startDocumentTable();
        DocumentTable& table = documentTable();
        const DocumentIndex index = table.allocateDocumentSlot(nullptr, 0, 0);
        layout = table.documentAtIndex(index);
        layout->documentId = table.assignDocumentId(index);
        initDocumentRecord(*layout);
        // One slot more than the document's spreads: slot 0 is the master spread, slots 1 to 100
        // the document's own.
        HandleSetSize(layout->spreads, int32_t((kSpreads + 1) * sizeof(ItemObject*)));
        layout->settings.masterSpreadCount = 1;
        layout->settings.documentSpreadCount = kSpreads;
        int n = 0;
        for (int s = 0; s <= kSpreads; ++s) {
            auto* spread = new SpreadRecord(layout->documentId);
            setSpreadPages(*spread, 1, 0, 0x10000);
            HandleAs<ItemObject*>(layout->spreads)[s] = spread;
            // The master spread gets its page but no boxes, so n counts only boxes on document
            // spreads.
            if (s == 0) continue;
            for (int b = 0; b < kBoxesPerSpread; ++b, ++n) {
                auto* box = static_cast<ItemObject*>(newItemOfKind(kItemPictureBox));
                box->documentId = layout->documentId;
                spread->appendItem(box);
                PictureContent* c = layout->model->pictureRegistry->createContent(kReasonDocumentBox, box, nullptr);
                c->data = HandleNewClear(8);
                PictureFileRecord& r = *c->fileRecord();
                const PictureFileRef file{1, path(n % kFiles)};
                r.setPath(file.path.c_str());
                r.referenceKind = 1;
                r.fileType = kTiffFileType;
                PictureTypeInfoBlock block{};
                // The details come from the file on disk and go into the record, whose path and
                // type are already set.
                PictureTypeInfo(file, kTiffFileType, &block);
                setFromImport(r, &file, block, 0);
                // The first 500 boxes, on spreads 1 to 10, show files 0 to 499 once each, so
                // firstUsers[f] shows file f.
                if (n < kFiles) firstUsers.push_back(box);
            }
        }
    }
    // The usage list and the cache are emptied while the document still exists; then the services
    // stop in the reverse of their starting order, and the files go last.
    ~UsageScene() {
        pictureUsageList().clearUsageList();
        clearMissingPictureCache();
        stopDocumentTable();
        stopHookBus();
        std::filesystem::remove_all(folder);
    }
    // A copy's destructor would stop the shared services and delete the folder a second time.
    UsageScene(const UsageScene&) = delete;
    UsageScene& operator=(const UsageScene&) = delete;
    std::string path(int f) const { return (folder / ("p" + std::to_string(f) + ".tif")).string(); }
};

void BM_CollectUsageOf5000Boxes(benchmark::State& state) {
    UsageScene s;
    for (auto _ : state) {
        // Both are emptied in every pass, so that no pass profits from what the one before
        // collected or remembered about files.
        pictureUsageList().clearUsageList();
        clearMissingPictureCache();
        benchmark::DoNotOptimize(pictureUsageList().collectPictureUsage(*s.layout, kUsageAll));
    }
    // Read after the loop, so it is the count of the last pass alone.
    state.counters["entries"] = pictureUsageList().usageCount();
}
BENCHMARK(BM_CollectUsageOf5000Boxes)->Unit(benchmark::kMillisecond);

void BM_Update500ChangedPictures(benchmark::State& state) {
    UsageScene s;
    for (auto _ : state) {
        state.PauseTiming();
        // Makes the pictures count as changed without touching the files: the time held in each
        // record goes back by 60, so it no longer matches the file's. It is done again before each
        // pass, with the clock stopped, because the pass before has updated the pictures.
        for (ItemObject* box : s.firstUsers) pictureContentOf(box)->fileRecord()->modificationTime -= 60;
        state.ResumeTiming();
        // One iteration is all 500 updates, so a single picture's cost is the reported time
        // divided by 500.
        for (ItemObject* box : s.firstUsers) benchmark::DoNotOptimize(updatePicture(box, false));
    }
}
BENCHMARK(BM_Update500ChangedPictures)->Unit(benchmark::kMillisecond);

}  // namespace
