#!/usr/bin/env python3
"""Warnings fail the builds CI runs: a source with a planted warning, compiled with the
flags of a source of the given build (its test main), fails to compile; compiled through
clang_check.py with Clang and the same flags, it fails the check, also on a warning only
Clang gives; and the same source without the warning passes both.

Usage: planted_warning_test.py BUILD_FOLDER
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

CLANG_CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "clang_check.py")
# (name, source, the build's compiler fails, Clang fails, a word of Clang's warning)
CASES = (
    ("clean", "int answer() { return 42; }\n", False, False, None),
    ("planted", "int answer() { int unused = 0; return 42; }\n", True, True, "-Wunused-variable"),
    # Clang's own: a class declared as a struct.
    ("clang-only", "struct Record;\nclass Record { int field = 0; public: int get() const { return field; } };\n"
     "int answer(const Record& r) { return r.get(); }\n", False, True, "-Wmismatched-tags"),
)


def test_main_command(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        for entry in json.load(f):
            if entry["file"].endswith("toolbox/tests/test_main.cpp"):
                return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    sys.exit("no compile command of toolbox/tests/test_main.cpp in " + build)


def with_source(args, source, obj):
    out = args.index("-o")
    args = args[:out] + ["-o", obj] + args[out + 2:]
    return args[:-1] + [source]  # the source is the last argument


def main():
    build = sys.argv[1]
    args = test_main_command(build)
    compiler_is_clang = "clang" in os.path.basename(args[0])
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for name, text, own_fails, clang_fails, word in CASES:
            source = os.path.join(scratch, name + ".cpp")
            with open(source, "w") as f:
                f.write(text)
            # The build's own compiler and flags.
            own = with_source(args, source, os.path.join(scratch, name + ".o"))
            run = subprocess.run(own, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if (run.returncode != 0) != (own_fails or (compiler_is_clang and clang_fails)):
                failures.append(f"{name} source with the build's flags: status {run.returncode}\n{run.stdout}")
            # Clang through the check, in a build folder of one source that was not compiled.
            clang = ["clang++"] + with_source(args, source, os.path.join(scratch, name + "-absent.o"))[1:]
            folder = os.path.join(scratch, name)
            os.mkdir(folder)
            with open(os.path.join(folder, "compile_commands.json"), "w") as f:
                json.dump([{"directory": scratch, "arguments": clang, "file": source}], f)
            run = subprocess.run([sys.executable, CLANG_CHECK, folder], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
            if (run.returncode != 0) != clang_fails or (word and word not in run.stdout):
                failures.append(f"{name} source through clang_check.py: status {run.returncode}\n{run.stdout}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
