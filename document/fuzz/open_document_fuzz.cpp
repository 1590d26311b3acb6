// Fuzz target: a document file image of arbitrary bytes opened as a project or library
// (the header, the file's own parts, the key, the layout list and every layout with the
// model's parts). Every open either builds what it reads or answers a code; what a failed
// read made is disposed of. The blocks that the block layer walks and the bytes in use
// after the read stay within small multiples of the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document/document_record.h"
#include "document/fuzz/open_fuzz_setup.h"
#include "document/document_table.h"
#include "document/open/document_file_job.h"
#include "document/project_registry.h"
#include "fileformat/block_document_file.h"
#include "fileformat/file_error.h"
#include "modules/hook_bus.h"
#include "text/stories/story_operations.h"
#include "toolbox/alerts.h"
#include "toolbox/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    startOpenFuzzOnce();
    const int64_t before = MemoryBytesInUse();
    Handle image = HandleNew(static_cast<int32_t>(size));
    if (!image) return 0;
    if (size) std::memcpy(*image, data, size);
    ProjectObject* project = nullptr;
    DocumentRecord* layout = nullptr;
    {
        DocumentFileJob job(image, 0, "fuzz");
        if (job.acceptsHeader()) {
            try {
                job.readDocument(project, layout);
            } catch (const FileError&) {
            }
        }
        if (auto* file = dynamic_cast<BlockDocumentFile*>(job.documentFile()))
            if (file->stream().blocksWalked() > kOpenFuzzWalkFactor * (size / BlockStream::kBlockSize + 1)) std::abort();
        if (MemoryBytesInUse() - before > kOpenFuzzMemoryFactor * static_cast<int64_t>(size) + kOpenFuzzMemoryFloor) std::abort();
    }
    if (project) projectRegistry->closeProject(project);
    else if (layout) documentTable().closeDocument(layout->documentIndex);
    HandleDispose(image);
    return 0;
}
