#!/usr/bin/env python3
"""Checks every #include of the sources against the layers of the build.

    toolbox/, tools/    the platform layer a program without windows needs; includes only
                        toolbox/ (tools/ also itself)
    toolbox/ui/         the platform layer's windows, messages, input, dialogs, menus and
                        scroll bars; includes toolbox/
    geometry/           includes geometry/ and toolbox/
    fileformat/         includes fileformat/ and toolbox/
    the model           the subsystems outside their ui/ folders: one library above geometry,
                        the file layer and the toolbox; include those and each other
    the interface       each subsystem's ui/ folder, and view/, panes/ and shell/ whole: one
                        library above the model; includes the model, the layers below it and
                        toolbox/ui/
    app/, bench/        on top; include any layer

Each folder's tests/ (and fuzz/) follow their folder: they link only its library and what
lies below. Platform headers (POSIX and Linux headers, libdl, pixman, Cairo, fontconfig,
libpng, ...) appear only under toolbox/; outside it an angle include must be a standard C
or C++ header, a test or benchmark framework, or one of the few named exceptions below.

Usage: check_layers.py [source root]. Prints each wrong include as path:line: why and
exits 1 when there is one.
"""
import os
import re
import sys

TOOLBOX, TOOLBOX_UI, GEOMETRY, FILEFORMAT, MODEL, UI, TOP = (
    "toolbox", "toolbox ui", "geometry", "fileformat", "model", "ui", "top")

SUBSYSTEMS = ["document", "undo", "items", "attributes", "resources", "colour", "fonts", "text",
              "pictures", "shared", "output", "modules"]
# Folders that are the interface as a whole.
INTERFACE_FOLDERS = ["view", "panes", "shell"]

# The layer of each top folder; a ui/ folder anywhere below a subsystem (or the toolbox)
# is the interface of that layer (layer_of).
LAYER_OF_FOLDER = {"toolbox": TOOLBOX, "tools": TOOLBOX, "geometry": GEOMETRY,
                   "fileformat": FILEFORMAT, "app": TOP, "bench": TOP}
LAYER_OF_FOLDER.update({folder: MODEL for folder in SUBSYSTEMS})
LAYER_OF_FOLDER.update({folder: UI for folder in INTERFACE_FOLDERS})
INTERFACE_OF = {TOOLBOX: TOOLBOX_UI, MODEL: UI}

# The layers a layer's files may include.
BELOW = {
    TOOLBOX: {TOOLBOX},
    TOOLBOX_UI: {TOOLBOX_UI, TOOLBOX},
    GEOMETRY: {GEOMETRY, TOOLBOX},
    FILEFORMAT: {FILEFORMAT, TOOLBOX},
    MODEL: {MODEL, GEOMETRY, FILEFORMAT, TOOLBOX},
    UI: {UI, MODEL, GEOMETRY, FILEFORMAT, TOOLBOX_UI, TOOLBOX},
    TOP: {TOP, UI, MODEL, GEOMETRY, FILEFORMAT, TOOLBOX_UI, TOOLBOX},
}

# Folders whose headers no other folder includes: the build-time tools and the top.
PRIVATE_FOLDERS = {"tools", "app", "bench"}

STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
cwctype deque exception execution expected filesystem flat_map flat_set format forward_list
fstream functional future generator initializer_list iomanip ios iosfwd iostream istream
iterator latch limits list locale map mdspan memory memory_resource mutex new numbers
numeric optional ostream print queue random ranges ratio regex scoped_allocator semaphore
set shared_mutex source_location span spanstream sstream stack stacktrace stdexcept
stdfloat stop_token streambuf string string_view syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
version
assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h
signal.h stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h
""".split())

# Test and benchmark frameworks.
FRAMEWORK_PREFIXES = ("gtest/", "gmock/", "benchmark/")

# Outside the toolbox, these and only these: zlib compresses the parts of format 'D' in the
# file layer; Clipper and iconv are oracles of the tests (and Clipper the benchmark's peer).
EXCEPTIONS = [
    ("zlib.h", "fileformat/"),
    ("clipper.hpp", "geometry/tests/"),
    ("clipper.hpp", "bench/"),
    ("iconv.h", "fileformat/tests/"),
    # FreeType and HarfBuzz check the font code's metrics in its tests and are the font
    # benchmark's peers.
    ("ft2build.h", "fonts/tests/"),
    ("ft2build.h", "bench/"),
    ("hb.h", "bench/"),
    # Pango lays out the composition benchmark's paragraphs beside the composition.
    ("pango/pangocairo.h", "bench/"),
    # Cairo's PostScript surface is the peer of the PostScript writer in its benchmark.
    ("cairo.h", "bench/"),
    ("cairo-ps.h", "bench/"),
    # LittleCMS is the reference of the colour conversions in their tests and benchmark.
    ("lcms2.h", "colour/tests/"),
    ("lcms2.h", "bench/"),
    # libtiff is the peer of the raster reader in its tests and benchmark.
    ("tiffio.h", "pictures/tests/"),
    ("tiffio.h", "bench/"),
    # potrace is the mask tracer's peer in its benchmark.
    ("potracelib.h", "bench/"),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".def", ".inc")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


RANK = {TOOLBOX: 0, TOOLBOX_UI: 1, GEOMETRY: 1, FILEFORMAT: 1, MODEL: 2, UI: 3, TOP: 4}


def folder_of(path):
    return path.split("/", 1)[0]


def layer_of(path):
    """The layer of a file (or header) by its path from the root; None outside the tree."""
    layer = LAYER_OF_FOLDER.get(folder_of(path))
    if layer in INTERFACE_OF and "ui" in path.split("/")[1:-1]:
        return INTERFACE_OF[layer]
    return layer


def check_include(path, quote, header):
    """Why the include in the file at path (relative to the root) is wrong, or None."""
    here = folder_of(path)
    layer = layer_of(path)
    if quote == '"':
        folder = folder_of(header)
        target = layer_of(header)
        if target is None or "/" not in header:
            return f'"{header}" names no folder of the tree: include it by its path from the root'
        # A step through "." or ".." would let a path name one layer and reach another.
        if any(part in ("", ".", "..") for part in header.split("/")):
            return f'"{header}" steps through "." or "..": include it by its plain path from the root'
        if folder in PRIVATE_FOLDERS and folder != here:
            return f'"{header}" belongs to {folder}/, which no other folder includes'
        if target not in BELOW[layer]:
            where = "above" if RANK[target] > RANK[layer] else "beside"
            return f'{here}/ may not include "{header}": the {target} layer lies {where} the {layer} layer'
        return None
    if here == "toolbox":
        return None
    if header in STANDARD_HEADERS or header.startswith(FRAMEWORK_PREFIXES):
        return None
    if any(header == name and path.startswith(where) for name, where in EXCEPTIONS):
        return None
    return f"<{header}> is a platform header: only toolbox/ includes those"


def source_files(root):
    for folder in sorted(os.listdir(root)):
        if folder not in LAYER_OF_FOLDER:
            continue
        for directory, subfolders, files in os.walk(os.path.join(root, folder)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(directory, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


def check(root):
    """Every wrong include under root, as (path, line, why)."""
    faults = []
    for path, full in source_files(root):
        with open(full, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if match:
                    why = check_include(path, match.group(1), match.group(2).strip())
                    if why:
                        faults.append((path, number, why))
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(root)
    for path, number, why in faults:
        print(f"{path}:{number}: {why}")
    if faults:
        print(f"{len(faults)} include(s) break the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
