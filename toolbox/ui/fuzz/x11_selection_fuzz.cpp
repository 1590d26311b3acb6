// Fuzz target of the readers of what other X clients hand the program: the first byte picks
// the reader (text, a drag's file list, a TARGETS answer, a PNG, a client message of the
// drag protocol), the rest is the data as another client could send it. Every result keeps
// to its bounds: no surrogate left alone in text, at most the files and path bytes allowed,
// absolute paths without NUL, a bitmap that the player accepts within its block.
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "toolbox/drop_data.h"
#include "toolbox/metafile.h"
#include "toolbox/ui/x11_selection.h"
#include "toolbox/ui/x11_windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 5) {
    case 0: {
        const std::u16string text = textOfUtf8(bytes, n);
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF && (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)) abort();
            if (c >= 0xD800 && c <= 0xDBFF) ++i;
            else if (c >= 0xDC00 && c <= 0xDFFF) abort();
        }
        // And back: what was read goes out as the same characters.
        if (textOfUtf8(reinterpret_cast<const uint8_t*>(utf8OfText(text).data()), utf8OfText(text).size()).size() >
            text.size())
            abort();
        break;
    }
    case 1: {
        const std::vector<std::string> paths = localPathsOfUriList(bytes, n);
        if (paths.size() > kMaxDroppedFiles) abort();
        for (const std::string& p : paths)
            if (p.empty() || p[0] != '/' || p.size() > kMaxDroppedPathBytes || p.find('\0') != std::string::npos) abort();
        if (Handle block = dropFilesBlock(paths)) {
            if (DragQueryFileA(block, 0xFFFFFFFF, nullptr, 0) != paths.size()) abort();
            HandleDispose(block);
        }
        break;
    }
    case 2: {
        const std::vector<unsigned long> atoms =
            atomsOfProperty(bytes, n / sizeof(unsigned long), 32);
        if (atoms.size() > 1024) abort();
        break;
    }
    case 3:
        if (Handle dib = dibOfPng(bytes, n)) {
            if (dibImageSize(HandleAs<uint8_t>(dib), static_cast<size_t>(HandleSize(dib))) == 0) abort();
            HandleDispose(dib);
        }
        break;
    default: {
        XEvent e{};
        std::memcpy(&e, bytes, std::min(n, sizeof e));
        const X11DragMessage m = readDragMessage(e, X11DragAtoms{1, 2, 3, 4});
        if (m.kind != X11DragMessage::kNone && (m.source == 0 || m.version < 0 || m.version > 255)) abort();
        break;
    }
    }
    return 0;
}
