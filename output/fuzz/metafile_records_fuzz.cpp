// Fuzz target: arbitrary bytes played as a drawn picture's metafile through the PostScript
// device's drawing procedures, once writing and once as the ink pre-scan, into a stream of
// its own. Records that claim more than they hold are passed over; the play leaves the
// canvas's saved states balanced and, during the scan, writes no drawing or image.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "output/ps_device_procs.h"
#include "output/ps_render_device.h"
#include "output/ps_stream.h"
#include "toolbox/canvas_device.h"
#include "toolbox/device_context.h"
#include "toolbox/metafile.h"
#include "toolbox/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    // The PostScript strings and colour tables come from the program's resource file, when it
    // can be had; it is opened for each input and closed after it, so that the resources read
    // go with it and nothing is left for the leak check.
    const bool opened = appResourceFile == -1 && openApplicationResources() == noErr;
    constexpr int32_t kWidth = 4000, kHeight = 2000;
    for (const uint8_t scan : {uint8_t(0), uint8_t(1)}) {
        PsStream stream;
        setCurrentPsStream(&stream);
        DrawProcState& state = drawProcState();
        state.inkScanActive = scan;
        state.inkUsage = 0;
        state.outputOptions = 1u | 1u << 12;
        PostScriptCanvas canvas;
        const HDC dc = DeviceContextForCanvas(canvas, kWidth, kHeight);
        if (!dc) std::abort();
        std::string drawn;
        {
            const DrawnPicturePort port(&canvas, kWidth, kHeight);
            const size_t before = stream.bytes.size();
            MetafilePlay(dc, data, size, SysRect{0, 0, kWidth, kHeight}, psMetafileRecordProc);
            drawn = stream.bytes.substr(before);
        }
        DeleteDC(dc);
        setCurrentPsStream(nullptr);
        if (canvas.saveDepth() != 0) std::abort();
        if (scan && (drawn.find("gBox") != std::string::npos || drawn.find("gData") != std::string::npos))
            std::abort();
        state.inkScanActive = 0;
    }
    if (opened) {
        ResourceCloseFile(appResourceFile);
        appResourceFile = -1;
    }
    return 0;
}
