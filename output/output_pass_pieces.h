// What the two output kinds add to the page loop of the PostScript code: the EPS pass
// (Cancel stops its writer; its trailer), the EPS output writer that prepares the header of
// a DOS EPS file, and the print passes, PostScript or drawn on a printer that takes none
// (Cancel and the abort test of the print code).
#pragma once

#include <cstdint>
#include <map>

#include "output/eps_header.h"

class KindJob;

// The cancel handling and trailer of a pass of the page loop.
class PageLoopPass {
public:
    virtual ~PageLoopPass() = default;
    // Makes Cancel in the progress dialog stop the pass.
    virtual void installCancelHook() = 0;
    // Whether the pass stops at the next page.
    virtual bool aborted() const { return false; }
    // What the pass writes after its last page.
    virtual void writeTrailer() {}
};

// The EPS writer's state: the DOS EPS header as prepared at its making, the keys it
// maps and its job.
class EpsOutputWriter {
public:
    explicit EpsOutputWriter(KindJob* job) : job_(job) {}
    ~EpsOutputWriter() { map_.clear(); }
    const DosEpsHeader& header() const { return header_; }
    DosEpsHeader& header() { return header_; }
    std::map<uint32_t, uint32_t>& map() { return map_; }
    KindJob* job() const { return job_; }

private:
    DosEpsHeader header_;
    std::map<uint32_t, uint32_t> map_;
    KindJob* job_;
};

// Cancel sets the PostScript writer's error word to kPostScriptCancelled, after which the
// export writes nothing more.
class EpsPass : public PageLoopPass {
public:
    explicit EpsPass(KindJob* job) : writer_(job) {}
    void installCancelHook() override;
    bool aborted() const override;
    // The end-of-file piece (string 28 of list 800) and a line end; the header then knows
    // the length of the PostScript section (OutputError 5 for one past 32 bits).
    void writeTrailer() override;
    const EpsOutputWriter& writer() const { return writer_; }

private:
    EpsOutputWriter writer_;
};

// The print code's answers that the print passes take: its cancel routine and its
// own abort test (none installed: nothing to call, never aborted).
struct PrintCodeCalls {
    void (*cancel)() = nullptr;
    bool (*aborted)() = nullptr;
};
void setPrintCodeCalls(const PrintCodeCalls& calls);
// The program-wide abort byte: set when the user asked output to stop.
uint8_t& outputAbortByte();
// Whether the output in progress was cancelled: the abort byte, or the user asking to stop
// now (UserCancelled), which sets the byte so that the rest of the job stops too.
bool outputCancelled();

class PrintPass : public PageLoopPass {
public:
    // The print code's cancel routine becomes the progress dialog's cancel callback.
    void installCancelHook() override;
    // The abort byte, or the print code's own test.
    bool aborted() const override;
};
