// A run of an output kind for a test: a request of the kind with no flags, as the program's
// print and EPS commands make, run for the document.
#pragma once

#include <cstdint>

#include "output/output_kind_adapter.h"
#include "output/output_requests.h"

inline int32_t runKindForDocument(uint32_t kindCode, int32_t documentId) {
    OutputRequest request(kindCode);
    return runOutputKind(documentId, request);
}
