#!/usr/bin/env python3
"""The include check on a small tree: includes that keep to the layers pass, and each
planted wrong one is reported with its file and line."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_layers.py")

# (file, include, the report it must give or None). Each include sits on line 3.
CASES = [
    ("geometry/shape.cpp", '"toolbox/memory.h"', None),
    ("geometry/shape.cpp", "<vector>", None),
    ("fileformat/codec.cpp", '"toolbox/files.h"', None),
    ("fileformat/codec.cpp", "<zlib.h>", None),
    ("fileformat/tests/code_page_test.cpp", "<iconv.h>", None),
    ("geometry/tests/oracle.h", "<clipper.hpp>", None),
    ("geometry/tests/shape_test.cpp", "<gtest/gtest.h>", None),
    ("document/record.cpp", '"geometry/shape.h"', None),
    ("document/record.cpp", '"fileformat/codec.h"', None),
    ("items/item.cpp", '"document/record.h"', None),
    ("toolbox/regions.cpp", "<pixman.h>", None),
    ("toolbox/files.cpp", "<sys/stat.h>", None),
    ("tools/rescomp/rescomp.cpp", '"tools/rescomp/resource_text.h"', None),
    ("tools/rescomp/rescomp.cpp", '"toolbox/resources.h"', None),
    ("app/main.cpp", '"modules/program_startup.h"', None),
    ("bench/geometry_bench.cpp", "<benchmark/benchmark.h>", None),
    ("build/geometry/generated.cpp", '"document/record.h"', None),  # not a source folder
    ("geometry/format_rules.cpp", '"document/current_document.h"',
     'geometry/ may not include "document/current_document.h": the model layer lies above the geometry layer'),
    ("geometry/tests/matrix_test.cpp", '"document/tests/scoped_test_document.h"',
     'geometry/ may not include "document/tests/scoped_test_document.h": the model layer lies above the geometry layer'),
    ("fileformat/legacy.cpp", '"geometry/shape.h"',
     'fileformat/ may not include "geometry/shape.h": the geometry layer lies beside the fileformat layer'),
    ("toolbox/memory.cpp", '"fileformat/codec.h"',
     'toolbox/ may not include "fileformat/codec.h": the fileformat layer lies above the toolbox layer'),
    ("toolbox/resources.cpp", '"tools/rescomp/resource_text.h"',
     '"tools/rescomp/resource_text.h" belongs to tools/, which no other folder includes'),
    ("document/handle.cpp", '"app/main.h"', '"app/main.h" belongs to app/, which no other folder includes'),
    ("modules/loader.cpp", "<dlfcn.h>", "<dlfcn.h> is a platform header: only toolbox/ includes those"),
    ("fileformat/tests/file_test.cpp", "<unistd.h>",
     "<unistd.h> is a platform header: only toolbox/ includes those"),
    ("document/save.cpp", "<zlib.h>", "<zlib.h> is a platform header: only toolbox/ includes those"),
    ("app/main.cpp", "<cairo.h>", "<cairo.h> is a platform header: only toolbox/ includes those"),
    ("view/draw.cpp", '"../geometry/shape.h"',
     '"../geometry/shape.h" names no folder of the tree: include it by its path from the root'),
    # The interface above the model: a subsystem's ui/ folder, view/, panes/ and shell/ may
    # include the model and the toolbox's interface; the model includes neither.
    ("colour/ui/colours_palette.cpp", '"colour/colour_table.h"', None),
    ("colour/ui/colours_palette.cpp", '"toolbox/ui/dialog_manager.h"', None),
    ("colour/ui/tests/colours_palette_test.cpp", '"colour/tests/colour_test_support.h"', None),
    ("text/editing/ui/text_tool.cpp", '"text/ui/text_mouse_selection.h"', None),
    ("view/draw.cpp", '"colour/ui/colours_palette.h"', None),
    ("shell/window.cpp", '"view/draw.h"', None),
    ("toolbox/ui/windows.cpp", '"toolbox/regions.h"', None),
    ("app/main.cpp", '"shell/project_window_object.h"', None),
    ("app/main.cpp", '"toolbox/ui/windows.h"', None),
    ("colour/colour_table.cpp", '"colour/ui/colours_palette_state.h"',
     'colour/ may not include "colour/ui/colours_palette_state.h": the ui layer lies above the model layer'),
    ("document/current_document.cpp", '"shell/project_window_object.h"',
     'document/ may not include "shell/project_window_object.h": the ui layer lies above the model layer'),
    ("colour/tests/colour_list_test.cpp", '"colour/ui/colours_palette.h"',
     'colour/ may not include "colour/ui/colours_palette.h": the ui layer lies above the model layer'),
    ("text/editing/text_typing.cpp", '"panes/item_pane.h"',
     'text/ may not include "panes/item_pane.h": the ui layer lies above the model layer'),
    ("items/item.cpp", '"toolbox/ui/windows.h"',
     'items/ may not include "toolbox/ui/windows.h": the toolbox ui layer lies beside the model layer'),
    ("toolbox/memory.cpp", '"toolbox/ui/windows.h"',
     'toolbox/ may not include "toolbox/ui/windows.h": the toolbox ui layer lies above the toolbox layer'),
    ("geometry/shape.cpp", '"toolbox/ui/windows.h"',
     'geometry/ may not include "toolbox/ui/windows.h": the toolbox ui layer lies beside the geometry layer'),
    ("toolbox/ui/windows.cpp", '"colour/colour_table.h"',
     'toolbox/ may not include "colour/colour_table.h": the model layer lies above the toolbox ui layer'),
    ("fileformat/codec.cpp", '"toolbox/ui/windows.h"',
     'fileformat/ may not include "toolbox/ui/windows.h": the toolbox ui layer lies beside the fileformat layer'),
    ("document/document_record.cpp", '"colour/ui/colours_palette.h"',
     'document/ may not include "colour/ui/colours_palette.h": the ui layer lies above the model layer'),
    ("items/fuzz/item_part_fuzz.cpp", '"view/layout_view_picture.h"',
     'items/ may not include "view/layout_view_picture.h": the ui layer lies above the model layer'),
    # A path that steps out of its folder and into another hides the layer it reaches.
    ("colour/colour_table.cpp", '"colour/../shell/layout_view.h"',
     '"colour/../shell/layout_view.h" steps through "." or "..": include it by its plain path from the root'),
    ("items/item.cpp", '"items/./item_fields.h"',
     '"items/./item_fields.h" steps through "." or "..": include it by its plain path from the root'),
]


def plant(root, cases):
    for number, (path, include, _) in enumerate(cases):
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        # Each case in a file of its own, so that each report names one line 3.
        stem, suffix = os.path.splitext(full)
        with open(f"{stem}_{number}{suffix}", "w") as f:
            f.write(f"// case {number}\n\n#include {include}\n")


def run(root):
    result = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    return result.returncode, set(result.stdout.splitlines())


def expected_reports(cases):
    reports = set()
    for number, (path, _, why) in enumerate(cases):
        if why:
            stem, suffix = os.path.splitext(path)
            reports.add(f"{stem}_{number}{suffix}:3: {why}")
    return reports


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        clean = [case for case in CASES if case[2] is None]
        plant(root, clean)
        code, reports = run(root)
        if code != 0 or reports:
            failures.append(f"a tree within the layers: exit {code}, reports {sorted(reports)}")
    with tempfile.TemporaryDirectory() as root:
        plant(root, CASES)
        code, reports = run(root)
        want = expected_reports(CASES)
        if code != 1:
            failures.append(f"planted wrong includes: exit {code}, want 1")
        for missing in sorted(want - reports):
            failures.append(f"not reported: {missing}")
        for extra in sorted(reports - want):
            failures.append(f"reported wrongly: {extra}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
