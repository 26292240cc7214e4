#!/usr/bin/env python3
"""What a built Windows file holds beyond what objdump 2.40 shows: its
delay-load imports and its resources, read from the image itself.

    peimage.py delay-imports FILE       one line DLL<TAB>NAME per delay-load import
                                        (#ORDINAL for one by ordinal alone)
    peimage.py resource FILE TYPE ID    the bytes of that resource (numeric type and
                                        id, any language), exit 1 when it is missing
    peimage.py resources FILE           one line TYPE<TAB>ID<TAB>LANGUAGE<TAB>SIZE per
                                        resource, names as "name" and ids as numbers

A delay-load import is a descriptor (data directory 13 of the PE format):
eight 32-bit fields, Attributes, then the RVAs of the DLL's name, its module
handle, its import address table and its name table, then the bound and
unload tables and a time stamp. GNU ld leaves directory 13 empty for the
descriptors dlltool's delay-import libraries link in, so this looks for
descriptors in every section, wherever they lie (those directory 13 points
to too): a record whose name is a DLL's name and whose name table lists
functions by hint and name or by ordinal, each with its slot in the address
table.
"""
import struct
import sys

RESOURCE_DIRECTORY = 2
# Attributes bit 0: the fields are RVAs; without it (the first delay-load
# helpers') they are addresses in the loaded image.
DELAY_RVA = 1


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError(f"{path}: no MZ header")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe : pe + 4] != b"PE\0\0":
            raise ValueError(f"{path}: no PE signature")
        sections, optional_size = struct.unpack_from("<H12xH", d, pe + 6)
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        if magic == 0x10B:
            self.wide = False
            self.base = struct.unpack_from("<I", d, opt + 28)[0]
            self.size_of_image = struct.unpack_from("<I", d, opt + 56)[0]
            count, dirs = struct.unpack_from("<I", d, opt + 92)[0], opt + 96
        elif magic == 0x20B:
            self.wide = True
            self.base = struct.unpack_from("<Q", d, opt + 24)[0]
            self.size_of_image = struct.unpack_from("<I", d, opt + 56)[0]
            count, dirs = struct.unpack_from("<I", d, opt + 108)[0], opt + 112
        else:
            raise ValueError(f"{path}: optional header magic {magic:#x}")
        self.directories = [struct.unpack_from("<II", d, dirs + 8 * i) for i in range(count)]
        self.sections = []
        table = opt + optional_size
        for i in range(sections):
            name, vsize, va, rsize, raw = struct.unpack_from("<8sIIII", d, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), va, max(vsize, rsize), rsize, raw))

    def offset(self, rva, length=1):
        """The file offset of rva, when the file holds length bytes there."""
        for _, va, vsize, rsize, raw in self.sections:
            if va <= rva and rva + length <= va + min(vsize, rsize):
                return raw + rva - va
        return None

    def mapped(self, rva):
        return any(va <= rva < va + vsize for _, va, vsize, _, _ in self.sections)

    def u32(self, rva):
        at = self.offset(rva, 4)
        return None if at is None else struct.unpack_from("<I", self.data, at)[0]

    def pointer(self, rva):
        size = 8 if self.wide else 4
        at = self.offset(rva, size)
        return None if at is None else struct.unpack_from("<Q" if self.wide else "<I", self.data, at)[0]

    def text(self, rva, limit=256):
        """The NUL-terminated printable string at rva, or None."""
        at = self.offset(rva)
        if at is None:
            return None
        end = self.data.find(b"\0", at, at + limit)
        if end <= at:
            return None
        raw = self.data[at:end]
        if any(c < 0x20 or c > 0x7E for c in raw):
            return None
        return raw.decode("ascii")

    # Delay-load imports

    def delay_descriptor(self, at):
        """(dll, [names]) for a delay-load descriptor at file offset at, or None."""
        if at + 32 > len(self.data):
            return None
        attributes, name, handle, iat, names = struct.unpack_from("<5I", self.data, at)
        if attributes & ~DELAY_RVA or not (name and handle and iat and names):
            return None
        fields = [name, handle, iat, names]
        if not attributes & DELAY_RVA:
            if any(f < self.base for f in fields):
                return None
            fields = [f - self.base for f in fields]
        name, handle, iat, names = fields
        if not all(f < self.size_of_image and self.mapped(f) for f in fields):
            return None
        dll = self.text(name)
        if dll is None or "." not in dll:
            return None
        size = 8 if self.wide else 4
        ordinal_flag = 1 << (size * 8 - 1)
        functions = []
        for i in range(4096):
            entry = self.pointer(names + i * size)
            if entry is None:
                return None
            if entry == 0:
                break
            # Every function the name table lists has its slot in the
            # address table. The slot may hold 0: GNU ld drops the i386
            # thunk that a call through __imp_ leaves unreferenced.
            if self.pointer(iat + i * size) is None:
                return None
            if entry & ordinal_flag:
                functions.append(f"#{entry & 0xFFFF}")
                continue
            if not attributes & DELAY_RVA:
                entry -= self.base
            function = self.text(entry + 2) if 0 <= entry < self.size_of_image else None
            if function is None:
                return None
            functions.append(function)
        else:
            return None
        return (dll, functions) if functions else None

    def delay_imports(self):
        found = []
        for _, _, _, rsize, raw in self.sections:
            for at in range(raw, raw + rsize - 31, 4):
                # Attributes is 0 or 1: most offsets fail at its upper bytes.
                if self.data[at + 1 : at + 4] == b"\0\0\0":
                    descriptor = self.delay_descriptor(at)
                    if descriptor is not None:
                        found.append(descriptor)
        return found

    # Resources

    def resources(self):
        """(type, id, language, bytes) for every resource; names as str, ids as int."""
        rva, size = self.directories[RESOURCE_DIRECTORY] if len(self.directories) > RESOURCE_DIRECTORY else (0, 0)
        if not rva or not size:
            return []
        root = self.offset(rva, size)
        if root is None:
            raise ValueError("resource directory outside the file")

        def entries(table):
            named, ids = struct.unpack_from("<HH", self.data, root + table + 12)
            for i in range(named + ids):
                key, value = struct.unpack_from("<II", self.data, root + table + 16 + 8 * i)
                if key & 0x80000000:
                    at = root + (key & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, at)[0]
                    key = self.data[at + 2 : at + 2 + 2 * length].decode("utf-16-le")
                yield key, value

        found = []
        for kind, types in entries(0):
            for ident, names in entries(types & 0x7FFFFFFF):
                for language, leaf in entries(names & 0x7FFFFFFF):
                    data, length = struct.unpack_from("<II", self.data, root + (leaf & 0x7FFFFFFF))
                    at = self.offset(data, length)
                    if at is None:
                        raise ValueError(f"resource {kind}/{ident}: data outside the file")
                    found.append((kind, ident, language, self.data[at : at + length]))
        return found


def main(argv):
    if len(argv) == 3 and argv[1] == "delay-imports":
        for dll, functions in Image(argv[2]).delay_imports():
            for function in functions:
                print(f"{dll.lower()}\t{function}")
        return 0
    if len(argv) == 3 and argv[1] == "resources":
        for kind, ident, language, data in Image(argv[2]).resources():
            show = lambda k: f'"{k}"' if isinstance(k, str) else str(k)
            print(f"{show(kind)}\t{show(ident)}\t{language}\t{len(data)}")
        return 0
    if len(argv) == 5 and argv[1] == "resource":
        kind, ident = int(argv[3]), int(argv[4])
        for k, i, _, data in Image(argv[2]).resources():
            if (k, i) == (kind, ident):
                sys.stdout.buffer.write(data)
                return 0
        print(f"{argv[2]}: no resource of type {kind} with id {ident}", file=sys.stderr)
        return 1
    print(__doc__.split("\n\n")[1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
