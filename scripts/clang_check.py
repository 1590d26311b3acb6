#!/usr/bin/env python3
"""Checks every source of a Clang build that the build itself did not compile.

The fuzz build compiles with Clang only what the fuzz targets link (the libraries and the
targets). This check runs Clang with -fsyntax-only, under that build's own flags (which turn
warnings into errors in CI), on each other source in its compile_commands.json: the test
programs, the benchmarks and the program. It prints the diagnostics of every source that
fails and exits 1 when one does.

Usage: clang_check.py BUILD_FOLDER [JOBS]
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def commands_to_check(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    for entry in entries:
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        out = args.index("-o")
        obj = os.path.join(entry["directory"], args[out + 1])
        if os.path.exists(obj):
            continue  # compiled by the build itself, with these flags
        # GCC-only -Wno- options of the build (the sanitizer build's) mean nothing to Clang.
        yield entry["directory"], entry["file"], args[:out] + args[out + 2:] + ["-fsyntax-only", "-Wno-unknown-warning-option"]


def check(job):
    folder, source, args = job
    run = subprocess.run(args, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return source, run.returncode, run.stdout


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) == 3 else os.cpu_count()
    failed = 0
    checked = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, status, output in pool.map(check, list(commands_to_check(build))):
            checked += 1
            if status != 0 or output:
                failed += status != 0
                sys.stdout.write(output)
    print(f"clang check: {checked} sources, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
