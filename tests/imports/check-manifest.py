#!/usr/bin/env python3
"""Checks the manifest a built Windows program carries, read out of the file:

    check-manifest.py FILE          the RT_MANIFEST resource of FILE
    check-manifest.py --text FILE   FILE is the manifest itself

Prints each problem and exits 1 when there is any. The program must run
unelevated on every Windows from XP: one manifest, resource id 1 (the one
the loader reads for a process); asInvoker in a trustInfo element, which
also keeps a 32-bit program's writes out of UAC's VirtualStore; every
Windows from Vista to 11 named as supported; no dependency (the program
loads the system's own comctl32, never version 6 through side-by-side); and
the asm.v3 namespace declared at most once in any tag, since two
declarations in one tag restart Windows XP SP2 (KB921337).
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peimage  # noqa: E402

RT_MANIFEST = 24
PROCESS_MANIFEST_ID = 1

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"

SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Windows Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}

TAG = re.compile(rb"<[A-Za-z_][^>]*>")
ASM_V3_DECLARATION = re.compile(rb"""\bxmlns(?::[\w.\-]+)?\s*=\s*["']""" + re.escape(ASM_V3.encode()) + rb"""["']""")


def problems(text):
    """The problems of a manifest's bytes, as lines; none for a good one."""
    found = []
    for tag in TAG.findall(text):
        if len(ASM_V3_DECLARATION.findall(tag)) > 1:
            found.append(f"the asm.v3 namespace is declared twice in one tag: {tag.decode(errors='replace')}")
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        return found + [f"not well-formed XML: {e}"]
    if root.tag != f"{{{ASM_V1}}}assembly" or root.get("manifestVersion") != "1.0":
        found.append(f"the root is {root.tag} (manifestVersion {root.get('manifestVersion')}), not an asm.v1 assembly 1.0")

    levels = root.findall(
        f"{{{ASM_V3}}}trustInfo/{{{ASM_V3}}}security/{{{ASM_V3}}}requestedPrivileges/{{{ASM_V3}}}requestedExecutionLevel"
    )
    if len(levels) != 1:
        found.append(f"{len(levels)} requestedExecutionLevel elements in an asm.v3 trustInfo, not one")
    for level in levels:
        if level.get("level") != "asInvoker":
            found.append(f"requestedExecutionLevel is {level.get('level')}, not asInvoker")
        if level.get("uiAccess", "false") != "false":
            found.append(f"uiAccess is {level.get('uiAccess')}, not false")

    named = {
        entry.get("Id", "").lower()
        for entry in root.findall(f"{{{COMPATIBILITY}}}compatibility/{{{COMPATIBILITY}}}application/{{{COMPATIBILITY}}}supportedOS")
    }
    for ident, windows in SUPPORTED_OS.items():
        if ident not in named:
            found.append(f"no supportedOS {ident} ({windows})")
    for ident in sorted(named - SUPPORTED_OS.keys()):
        found.append(f"supportedOS {ident} names no Windows this program knows")

    for dependency in root.iter(f"{{{ASM_V1}}}dependency"):
        for identity in dependency.iter(f"{{{ASM_V1}}}assemblyIdentity"):
            found.append(f"depends on {identity.get('name')} {identity.get('version')}")
    return found


def manifest_of(path):
    """The process manifest of a PE file, with any problem of its resources."""
    found = []
    manifests = [(ident, data) for kind, ident, _, data in peimage.Image(path).resources() if kind == RT_MANIFEST]
    if not manifests:
        return None, ["no manifest resource (RT_MANIFEST)"]
    for ident, _ in manifests:
        if ident != PROCESS_MANIFEST_ID:
            found.append(f"a manifest resource with id {ident}, besides the process's id {PROCESS_MANIFEST_ID}")
    ours = [data for ident, data in manifests if ident == PROCESS_MANIFEST_ID]
    if len(ours) != 1:
        return None, found + [f"{len(ours)} manifest resources with id {PROCESS_MANIFEST_ID}, not one"]
    return ours[0], found


def main(argv):
    if len(argv) == 3 and argv[1] == "--text":
        with open(argv[2], "rb") as f:
            text, found = f.read(), []
    elif len(argv) == 2:
        text, found = manifest_of(argv[1])
    else:
        print("usage: check-manifest.py FILE | --text FILE", file=sys.stderr)
        return 2
    if text is not None:
        found += problems(text)
    name = os.path.basename(argv[-1])
    for problem in found:
        print(f"{name}: {problem}")
    if not found:
        print(f"{name}: manifest: asInvoker, {len(SUPPORTED_OS)} supported Windows from Vista, no dependency")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
