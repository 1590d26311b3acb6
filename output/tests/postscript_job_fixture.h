// A PostScript job of a document's pages written into a file, for the output tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/document_record.h"
#include "output/output_kind_adapter.h"
#include "output/output_passes.h"
#include "output/page_list.h"
#include "output/postscript_job.h"
#include "output/print_settings.h"
#include "output/ps_stream.h"
#include "output/output_error.h"
#include "toolbox/file_faults.h"
#include "output/tests/run_kind.h"
#include "toolbox/memory.h"

// The page entries of a document's pages, in order.
inline Handle pageListOf(int32_t documentId, const std::vector<int16_t>& pages) {
    Handle list = HandleNewClear(int32_t(pages.size() * sizeof(PageRef)));
    for (size_t i = 0; i < pages.size(); ++i) {
        PageRef ref{};
        ref.documentId = documentId;
        ref.page = pages[i];
        std::memcpy(*list + i * sizeof ref, &ref, sizeof ref);
    }
    return list;
}

// The pages of a list's entries, in order.
inline std::vector<int16_t> pagesOf(Handle list) {
    std::vector<int16_t> pages;
    for (int32_t i = 0; i < pageEntryCount(list); ++i) {
        PageRef ref;
        std::memcpy(&ref, *list + size_t(i) * sizeof ref, sizeof ref);
        pages.push_back(ref.page);
    }
    return pages;
}

// The job of the set-up over the pages, one sheet a page, written into path: the file's
// text. range, when given, gets the job's page-range text.
inline std::string writeJobFile(int32_t documentId, const std::vector<int16_t>& pages,
                                const PostScriptJobSetup& setup, const std::string& path,
                                std::string* range = nullptr) {
    Handle list = pageListOf(documentId, pages);
    PostScriptJob job(documentId, list, setup);
    job.beginPostScriptDocument();
    currentPsStream()->open(path);
    int32_t ordinal = 0;
    for (int16_t page : pages) job.writePage(&ordinal, page);
    if (range) *range = job.pageRangeText();
    EXPECT_EQ(job.endPostScriptDocument(true), 0);
    HandleDispose(list);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Prints the document to a PostScript file through the print kind: the settings become the
// document's own, the print choices are the flags given. 0, or the job's error.
inline int32_t printWithSettings(DocumentRecord& record, const PrintSettings& settings, const std::string& path,
                                 uint32_t choices) {
    if (record.outputSettings) HandleDispose(record.outputSettings);
    record.outputSettings = HandleNewClear(int32_t(sizeof settings));
    std::memcpy(*record.outputSettings, &settings, sizeof settings);
    setPrintToFileTarget(path);
    setPrintJobChoices(1, choices);
    const int32_t result = runKindForDocument(kPrintKindCode, record.documentId);
    setPrintJobChoices(1, 0);
    setPrintToFileTarget("");
    return result;
}

// The same separated: separations set in the settings and the choices.
inline int32_t printSeparated(DocumentRecord& record, PrintSettings settings, const std::string& path,
                              uint32_t choices = 0) {
    settings.outputFlags = settings.outputFlags | kOutputSeparations;
    return printWithSettings(record, settings, path, kOutputSeparations | choices);
}

// The plate of each page section of a file, as its plate comments name them.
inline std::vector<std::string> platesOfFile(const std::string& file) {
    std::vector<std::string> plates;
    for (size_t at = file.find("%%PlateColor: "); at != std::string::npos; at = file.find("%%PlateColor: ", at + 1))
        plates.push_back(file.substr(at + 14, file.find('\n', at) - at - 14));
    return plates;
}

// A disk that fills at the first or the last write of a job that writes path: the job
// (run, 0 when it went well) fails with the disk's error, never as a cancel the user chose,
// and leaves no file.
inline void expectFullDiskFailsWithoutFile(const std::function<int32_t()>& run, const std::string& path) {
    FileClearFaults();
    ASSERT_EQ(run(), 0);
    const int32_t writes = FileCallCount(FileCall::kWrite);
    ASSERT_GT(writes, 0);
    for (const int32_t nth : {1, writes}) {
        SCOPED_TRACE(nth);
        std::filesystem::remove(path);
        FileFailCall(FileCall::kWrite, nth, FileFaultEffect::kShortWrite);
        const int32_t result = run();
        EXPECT_EQ(FileCallCount(FileCall::kWrite), nth);
        FileClearFaults();
        EXPECT_NE(result, 0);
        EXPECT_NE(result, outputErrorResultCode(kOutputCancelledOrFailed, kOutputUserStop));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}
