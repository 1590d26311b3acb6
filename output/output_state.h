// The output state of a document: what the PostScript writer keeps per document between
// jobs. The document record makes it, prepares it and deletes it.
#pragma once

class OutputState {
public:
    OutputState() = default;
    virtual ~OutputState();
    OutputState(const OutputState&) = delete;
    OutputState& operator=(const OutputState&) = delete;

    bool prepared() const { return prepared_; }

private:
    friend void prepareOutputState(OutputState* state);
    bool prepared_ = false;
};

// Readies a new output state for the document's first job.
void prepareOutputState(OutputState* state);
