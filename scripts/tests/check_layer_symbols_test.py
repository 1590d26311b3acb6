#!/usr/bin/env python3
"""The symbol check on small libraries: references within the layers pass, and a call into
a library above or beside, declared by hand so that no include shows it, is reported.

Usage: check_layer_symbols_test.py [C++ COMPILER]
"""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_layer_symbols.py")

# Each library's one source: what it defines, and what it calls of the others.
CLEAN = {
    "galley_toolbox": "int toolboxValue() { return 1; }\n",
    "galley_toolbox_ui": "int toolboxValue();\nint windowCount() { return toolboxValue(); }\n",
    "galley_geometry": "int toolboxValue();\nint shapeArea() { return toolboxValue(); }\n",
    "galley_fileformat": "int toolboxValue();\nint blockSize() { return toolboxValue(); }\n",
    "galley_model": "int shapeArea();\nint blockSize();\nint modelOwn();\n"
                    "int documentPages() { return shapeArea() + blockSize() + modelOwn(); }\n"
                    "int modelOwn() { return 2; }\n",
    "galley_ui": "int documentPages();\nint windowCount();\nvoid refreshPalette() { documentPages(); windowCount(); }\n",
}
# (library, its source, the reports it must give)
PLANTED = [
    ("galley_model", CLEAN["galley_model"] + "void refreshPalette();\nvoid tell() { refreshPalette(); }\n",
     {"galley_model: _Z14refreshPalettev (defined in galley_ui)"}),
    ("galley_model", CLEAN["galley_model"] + "int windowCount();\nint count() { return windowCount(); }\n",
     {"galley_model: _Z11windowCountv (defined in galley_toolbox_ui)"}),
    ("galley_geometry", CLEAN["galley_geometry"] + "int blockSize();\nint size() { return blockSize(); }\n",
     {"galley_geometry: _Z9blockSizev (defined in galley_fileformat)"}),
    ("galley_toolbox", CLEAN["galley_toolbox"] + "int documentPages();\nint pages() { return documentPages(); }\n",
     {"galley_toolbox: _Z13documentPagesv (defined in galley_model)"}),
]


def build(root, compiler, sources):
    for library, source in sources.items():
        path = os.path.join(root, library + ".cpp")
        with open(path, "w") as f:
            f.write(source)
        obj = os.path.join(root, library + ".o")
        subprocess.run([compiler, "-c", path, "-o", obj], check=True)
        archive = os.path.join(root, f"lib{library}.a")
        if os.path.exists(archive):
            os.remove(archive)
        subprocess.run(["ar", "rcs", archive, obj], check=True)


def run(root):
    result = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    return result.returncode, set(result.stdout.splitlines())


def main(argv):
    compiler = argv[1] if len(argv) > 1 else "c++"
    failures = []
    with tempfile.TemporaryDirectory() as root:
        build(root, compiler, CLEAN)
        code, reports = run(root)
        if code != 0 or reports:
            failures.append(f"libraries within the layers: exit {code}, reports {sorted(reports)}")
        for library, source, want in PLANTED:
            build(root, compiler, dict(CLEAN, **{library: source}))
            code, reports = run(root)
            if code != 1 or reports != want:
                failures.append(f"planted in {library}: exit {code}, reports {sorted(reports)}, want {sorted(want)}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
