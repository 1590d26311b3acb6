// The program's two output kinds, printing ('VKTR') and EPS export ('VEPS'), as far as
// they serve the modules' hooks: a new output-setting set of the kind gets the kind's
// defaults (hook 792), and an output handle carries a settings object of each kind from
// its making to its disposal (hooks 895 to 898). Made at output start-up, gone at its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OutputKind {
public:
    // nameIndex: the kind's name in list 525, the name its objects are attached under.
    OutputKind(uint32_t kindCode, int16_t nameIndex);
    ~OutputKind();
    OutputKind(const OutputKind&) = delete;
    OutputKind& operator=(const OutputKind&) = delete;

    uint32_t kindCode() const { return kindCode_; }
    const std::string& name() const { return name_; }

    // The hooks' answers: 0, or the failing step's code (12 for what is no error object).
    int32_t fillNewSet(void* block);
    int32_t handleMade(void* block);
    int32_t handleDisposed(void* block);
    int32_t documentOperation(void* block, bool first);

private:
    class Handler;
    uint32_t kindCode_;
    std::string name_;
    std::vector<std::unique_ptr<Handler>> handlers_;
};

// Makes and ends the two kinds (the output start-up and shutdown call them).
void startOutputKinds();
void stopOutputKinds();
// The kind of the code while output runs, else null.
OutputKind* outputKindOfCode(uint32_t kindCode);
