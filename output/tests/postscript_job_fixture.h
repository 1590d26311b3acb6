// A PostScript job of a document's pages written into a file, for the output tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/page_list.h"
#include "output/postscript_job.h"
#include "output/ps_stream.h"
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
