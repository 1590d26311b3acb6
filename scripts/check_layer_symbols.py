#!/usr/bin/env python3
"""Checks the built layer libraries against the layers: no library refers to a symbol that
only a library above or beside it defines.

The include check sees only includes, and a test program fails to link only on the files
it takes from a library; a call declared by hand, in a file no test program takes, would
pass both. This reads every symbol each library leaves undefined (nm) and reports those
that a library it may not link defines.

Usage: check_layer_symbols.py BUILD_FOLDER [NM]. Prints each wrong reference as
library: symbol (defined in library) and exits 1 when there is one.
"""
import os
import subprocess
import sys

# Each library and the libraries it may refer to (itself apart).
MAY_USE = {
    "galley_toolbox": set(),
    "galley_toolbox_ui": {"galley_toolbox"},
    "galley_geometry": {"galley_toolbox"},
    "galley_fileformat": {"galley_toolbox"},
    "galley_model": {"galley_geometry", "galley_fileformat", "galley_toolbox"},
    "galley_ui": {"galley_model", "galley_geometry", "galley_fileformat", "galley_toolbox_ui", "galley_toolbox"},
}


def symbols(nm, archive):
    """(defined, undefined) symbol names of an archive."""
    result = subprocess.run([nm, "-g", archive], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{nm} failed on {archive}: {result.stderr.strip()}")
    defined, undefined = set(), set()
    for line in result.stdout.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == "U":
            undefined.add(fields[1])
        elif len(fields) == 3 and fields[1] not in ("U", "w", "v"):
            defined.add(fields[2])
    return defined, undefined


def check(build, nm="nm"):
    """Every wrong reference, as (library, symbol, the library that defines it)."""
    tables = {}
    for library in MAY_USE:
        archive = os.path.join(build, f"lib{library}.a")
        if not os.path.isfile(archive):
            sys.exit(f"no {archive}: build the layers first")
        tables[library] = symbols(nm, archive)
    faults = []
    for library, allowed in MAY_USE.items():
        defined, undefined = tables[library]
        reachable = set(defined)
        for other in allowed:
            reachable |= tables[other][0]
        for symbol in sorted(undefined - reachable):
            owners = [other for other in MAY_USE if other != library and symbol in tables[other][0]]
            if owners:
                faults.append((library, symbol, owners[0]))
    return faults


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    faults = check(argv[1], argv[2] if len(argv) > 2 else "nm")
    for library, symbol, owner in faults:
        print(f"{library}: {symbol} (defined in {owner})")
    if faults:
        print(f"{len(faults)} reference(s) break the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
