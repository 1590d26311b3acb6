#include "output/output_pass_pieces.h"

#include "output/eps_sections.h"
#include "output/output_error.h"
#include "output/output_kinds.h"
#include "output/ps_stream.h"
#include "toolbox/user_cancel.h"

namespace {
PrintCodeCalls gPrintCode;
}  // namespace

void EpsPass::installCancelHook() {
    installJobCancelAction([] { outputErrorWord() = kPostScriptCancelled; });
}

bool EpsPass::aborted() const { return outputErrorWord() != 0; }

void EpsPass::writeTrailer() {
    writeEpsEndOfFile();
    // What the job wrote is the PostScript section; one longer than the header's 32-bit
    // field can say fails the export rather than leave a wrong length in the file.
    if (const PsStream* stream = currentPsStream();
        stream && !setDosEpsPostScriptLength(writer_.header(), stream->bytes.size()))
        throw OutputError(kApiOutOfRange, kUnitOutputHandle, __LINE__, 0);
}

void setPrintCodeCalls(const PrintCodeCalls& calls) { gPrintCode = calls; }

uint8_t& outputAbortByte() {
    static uint8_t abort = 0;
    return abort;
}

bool outputCancelled() {
    if (outputAbortByte() != 0) return true;
    if (!UserCancelled()) return false;
    outputAbortByte() = 1;
    return true;
}

void PrintPass::installCancelHook() {
    if (gPrintCode.cancel) installJobCancelAction(gPrintCode.cancel);
}

bool PrintPass::aborted() const { return outputAbortByte() != 0 || (gPrintCode.aborted && gPrintCode.aborted()); }
