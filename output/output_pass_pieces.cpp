#include "output/output_pass_pieces.h"

#include "output/output_kinds.h"
#include "output/ps_stream.h"

namespace {
constexpr int16_t kEpsTrailer = 28;
PrintCodeCalls gPrintCode;
}  // namespace

void EpsPass::installCancelHook() {
    installJobCancelAction([] { postScriptErrorWord() = kPostScriptCancelled; });
}

bool EpsPass::aborted() const { return postScriptErrorWord() != 0; }

void EpsPass::writeTrailer() {
    psWriteString(kPsPieces, kEpsTrailer, kPsLineEndAfter);
    // What the job wrote is the PostScript section; a section the 32-bit field cannot
    // hold leaves the length 0 (unknown) rather than a cut one.
    if (const PsStream* stream = currentPsStream(); stream && stream->bytes.size() <= UINT32_MAX)
        writer_.header().postScriptLength = uint32_t(stream->bytes.size());
}

void setPrintCodeCalls(const PrintCodeCalls& calls) { gPrintCode = calls; }

uint8_t& outputAbortByte() {
    static uint8_t abort = 0;
    return abort;
}

void PlainPrintPass::installCancelHook() {
    if (gPrintCode.cancel) installJobCancelAction(gPrintCode.cancel);
}

bool PlainPrintPass::aborted() const { return outputAbortByte() != 0 || (gPrintCode.aborted && gPrintCode.aborted()); }
