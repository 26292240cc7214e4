#!/usr/bin/env python3
"""The manifest check against the program's manifest and against each fault
planted in it:

    check-manifest-cases.py MANIFEST

Each case replaces one piece of MANIFEST (a text, or all from one text to
the end of another) and names the problem the check must report (None: it
must report none). Exits 1 when any case goes
otherwise, or when a piece to replace is no longer in MANIFEST.
"""
import os
import runpy
import sys

problems = runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-manifest.py"))["problems"]

ASM_V3 = 'xmlns="urn:schemas-microsoft-com:asm.v3"'
TRUST = "<trustInfo " + ASM_V3 + ">"
LEVEL = 'level="asInvoker" uiAccess="false"'
WIN10 = '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'
COMCTL6 = (
    '<dependency><dependentAssembly><assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls"'
    ' version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>'
    "</dependentAssembly></dependency></assembly>"
)

# (what is planted, piece of the manifest, its replacement, problem reported)
CASES = [
    ("the program's own", "", "", None),
    ("an administrator's program", LEVEL, 'level="requireAdministrator" uiAccess="false"', "not asInvoker"),
    ("the highest level the user has", LEVEL, 'level="highestAvailable"', "not asInvoker"),
    ("access to other programs' windows", LEVEL, 'level="asInvoker" uiAccess="true"', "uiAccess is true"),
    ("no trustInfo: virtualized", (TRUST, "</trustInfo>"), "", "0 requestedExecutionLevel"),
    ("trustInfo outside asm.v3", ASM_V3 + ">\n    <security>", 'xmlns="urn:schemas-microsoft-com:asm.v2">\n    <security>',
     "0 requestedExecutionLevel"),
    ("Windows 10 and 11 left out", WIN10, "", "no supportedOS {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
    ("an id mistyped", WIN10, WIN10.replace("8e0f7a12", "8e0f7a13"), "names no Windows this program knows"),
    ("comctl32 6 through side-by-side", "</assembly>", COMCTL6, "depends on Microsoft.Windows.Common-Controls"),
    ("asm.v3 twice in one tag (KB921337)", TRUST, "<trustInfo " + ASM_V3 + ' xmlns:v3="urn:schemas-microsoft-com:asm.v3">',
     "declared twice in one tag"),
    ("asm.v3 once in each of two tags",
     'manifestVersion="1.0">', 'xmlns:v3="urn:schemas-microsoft-com:asm.v3" manifestVersion="1.0">', None),
    ("not well-formed", "</trustInfo>", "", "not well-formed XML"),
]


def main(argv):
    if len(argv) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        manifest = f.read()
    failed = 0
    for name, piece, replacement, expected in CASES:
        first, last = piece if isinstance(piece, tuple) else (piece, piece)
        start = manifest.find(first)
        end = manifest.find(last, start) + len(last)
        if start < 0 or end < len(last):
            print(f"FAILED: {name}: {piece!r} is not in {argv[1]}")
            failed += 1
            continue
        found = problems((manifest[:start] + replacement + manifest[end:]).encode())
        if expected is None:
            ok = not found
        else:
            ok = any(expected in problem for problem in found)
        print(f"{'ok' if ok else 'FAILED'}: {name}: {'; '.join(found) or 'no problem'}")
        failed += not ok
    print(f"{len(CASES) - failed} of {len(CASES)} cases as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
