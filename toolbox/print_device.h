// The printing layer's device as the output code reaches it: a printer that takes
// PostScript through its pass-through escape and has documents and pages. The recording
// printer keeps what it is given, for tests and for output without a real printer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PrintDevice {
public:
    virtual ~PrintDevice() = default;
    // An escape with its input; a positive answer when done, 0 or less when it failed.
    virtual int32_t escape(int32_t code, const void* input, int32_t inputSize) = 0;
    // A positive job id, or a negative answer when the document cannot be started.
    virtual int32_t startDocument(const std::string& name) = 0;
    virtual int32_t endDocument() = 0;
    virtual int32_t startPage() = 0;
    virtual int32_t endPage() = 0;
};

class RecordingPrintDevice : public PrintDevice {
public:
    int32_t escape(int32_t code, const void* input, int32_t inputSize) override;
    int32_t startDocument(const std::string& name) override;
    int32_t endDocument() override;
    int32_t startPage() override;
    int32_t endPage() override;

    struct Packet {
        int32_t escapeCode = 0;
        std::vector<uint8_t> bytes;  // as given, the length word first
    };
    std::vector<Packet> packets;
    std::vector<std::string> documents;
    int32_t pagesStarted = 0, pagesEnded = 0, documentsEnded = 0;
    // The escape call (from 1) that fails; 0 for none.
    int32_t failEscapeAt = 0;
};
