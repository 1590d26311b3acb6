#include "toolbox/print_device.h"

int32_t RecordingPrintDevice::escape(int32_t code, const void* input, int32_t inputSize) {
    if (failEscapeAt > 0 && int32_t(packets.size()) + 1 == failEscapeAt) return -1;
    Packet packet;
    packet.escapeCode = code;
    if (input && inputSize > 0) {
        const auto* bytes = static_cast<const uint8_t*>(input);
        packet.bytes.assign(bytes, bytes + inputSize);
    }
    packets.push_back(std::move(packet));
    return 1;
}

int32_t RecordingPrintDevice::startDocument(const std::string& name) {
    documents.push_back(name);
    return int32_t(documents.size());
}

int32_t RecordingPrintDevice::endDocument() { return ++documentsEnded; }
int32_t RecordingPrintDevice::startPage() { return ++pagesStarted; }
int32_t RecordingPrintDevice::endPage() { return ++pagesEnded; }
