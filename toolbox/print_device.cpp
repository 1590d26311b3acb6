/*
 * Plays a printer in memory: accepted calls are counted or their data kept, and some can be set to
 * fail. With PostScript the output arrives as packets through escape. Without it, a surface exists
 * from startPage until endPage, which turns it into a PNG, so drawing has to fall between those
 * two calls.
 */
#include "toolbox/print_device.h"

#include "toolbox/raster.h"
#include "toolbox/render_canvas.h"

int32_t RecordingPrintDevice::escape(int32_t code, const void* input, int32_t inputSize) {
    // With failEscapeAt 3 and two packets kept, 2 + 1 matches and the call fails. The refused
    // packet is not kept, so the count stays at 2.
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

int32_t RecordingPrintDevice::endDocument() { return failEndDocument ? -1 : ++documentsEnded; }
RecordingPrintDevice::~RecordingPrintDevice() = default;

bool RecordingPrintDevice::pageInfo(PrinterPageInfo* out) const {
    if (!hasPageInfo || !out) return false;
    *out = page;
    return true;
}

void RecordingPrintDevice::setPaperSize(int32_t widthPoints, int32_t heightPoints) {
    paperWidth = widthPoints;
    paperHeight = heightPoints;
}

int32_t RecordingPrintDevice::startPage() {
    if (!postScript) {
        // A white page of the paper at the printer's resolution; none that large: refused.
        const int64_t w = (int64_t(paperWidth) * dotsPerInch + 71) / 72, h = (int64_t(paperHeight) * dotsPerInch + 71) / 72;
        // Adding 71 before dividing rounds up to whole dots: 595 points at 300 dpi are 2479.2
        // dots, so the page is 2480 wide.
        page_ = ImageSurface::create(w, h);
        if (!page_) return -1;
    }
    return ++pagesStarted;
}

int32_t RecordingPrintDevice::endPage() {
    if (page_) {
        std::vector<uint8_t> png;
        const OSErr err = RasterEncodePng(page_->raster(), &png);
        // The surface is dropped before the error test, so a failed encoding leaves no page open.
        page_.reset();
        if (err) return -1;
        pagePngs.push_back(std::move(png));
    }
    return ++pagesEnded;
}

DrawingSurface* RecordingPrintDevice::pageSurface() { return page_.get(); }
