// How an output kind meets the rest of the program: OutputKindAdapter routes the hooks of
// one kind code (its name, a run, a new set, the editing of a set) to its own operations,
// and registers the code in the output set-up stack's kind table with a default set. The
// kind registration is the adapter of the program's two kinds: it owns the OutputKind.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/record_layout.h"

class HookRegistration;
class OutputKind;

// Message 800 to the owner of an output kind: run a job of the kind for the document with
// the request (its object reference; its flag word is also at 16); the handler of the kind
// puts its answer into result.
constexpr int16_t kRunOutputKindMessage = 800;
#define RUN_KIND_BLOCK_FIELDS(FIELD)      \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(document, 8, int32_t, swap)     \
    FIELD(kind, 12, uint32_t, swap)       \
    FIELD(flags, 16, uint32_t, swap)      \
    FIELD(result, 20, int32_t, swap)      \
    FIELD(request, 24, uint32_t, swap)
GALLEY_RECORD(RunKindBlock, 28, RUN_KIND_BLOCK_FIELDS)
// Hooks 799 and 801 around a run: a copy of the run block, then 4 bytes of 0.
#define OUTPUT_CALL_BLOCK_FIELDS(FIELD)  \
    FIELD(run, 0, RunKindBlock, swap)    \
    FIELD(spare, 28, uint32_t, swap)
GALLEY_RECORD(OutputCallBlock, 32, OUTPUT_CALL_BLOCK_FIELDS)

// One output call: pushes the run's kind code as the current colour space and raises hook
// 799 with a 32-byte copy of the run block when made; raises hook 801 with the same copy
// and pops the colour space when it ends, so modules hear of each run exactly once. What
// they do to the copy leaves the run as it is.
class OutputCallScope {
public:
    explicit OutputCallScope(const RunKindBlock& run);
    ~OutputCallScope();
    OutputCallScope(const OutputCallScope&) = delete;
    OutputCallScope& operator=(const OutputCallScope&) = delete;

private:
    OutputCallBlock call_{};
};

class OutputKindAdapter {
public:
    explicit OutputKindAdapter(uint32_t kindCode);
    virtual ~OutputKindAdapter();
    OutputKindAdapter(const OutputKindAdapter&) = delete;
    OutputKindAdapter& operator=(const OutputKindAdapter&) = delete;
    uint32_t kindCode() const { return kindCode_; }

    // Hook 740 (block +8 the code), message 800 (block +12), hook 792 (the set of block +8
    // is of the code) and hook 727 (the set of block +12): the adapter's operations.
    virtual int32_t answerName(void* block) = 0;
    virtual int32_t run(void* block) = 0;
    virtual int32_t initialiseSet(void* block) = 0;
    virtual int32_t editSet(void* block) = 0;

    // Registers the code with the program as its owner; when the program's resource
    // tables exist and hold no set of the code, adds one and makes it the code's default.
    // 0, or the kind table's or the list's refusal.
    int32_t registerKind();

private:
    class Handler;
    uint32_t kindCode_;
    std::vector<std::unique_ptr<HookRegistration>> handlers_;
};

// The registration of one of the program's kinds: names it with the kind's name (flag 0)
// or label, runs its jobs and edits its sets.
class OutputKindRegistration : public OutputKindAdapter {
public:
    explicit OutputKindRegistration(std::unique_ptr<OutputKind> kind);
    ~OutputKindRegistration() override;
    OutputKind& kind() const { return *kind_; }
    int32_t answerName(void* block) override;
    // Puts the job's result into the block and answers the bus 0 for 0 and 0x7FFF
    // (cancelled), 0x51000410 for anything else.
    int32_t run(void* block) override;
    // New sets are filled by the kind's own hook-792 handler.
    int32_t initialiseSet(void*) override { return 0; }
    int32_t editSet(void* block) override;

private:
    std::unique_ptr<OutputKind> kind_;
};

class OutputRequest;
// Runs a job of the request's kind for the document through the kind's owner (message 800),
// with the document current, inside an OutputCallScope; all are given back also when the
// call throws. The kind's own result; 12 when no module serves the kind, and 12 while no
// handler of the kind answers.
int32_t runOutputKind(int32_t documentId, OutputRequest& request);
