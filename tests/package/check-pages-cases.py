#!/usr/bin/env python3
"""The page check against a small package that passes it and against each
fault planted in it:

    check-pages-cases.py

Each case changes one text in one file of the package (or writes or
removes a file)
and names the problem the check must report (None: it must report none).
Exits 1 when any case goes otherwise, or when a text to replace is not in
its file.
"""
import os
import runpy
import shutil
import struct
import sys
import tempfile
import zlib

problems = runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-pages.py"))["problems"]


def png(color_type):
    """A 1 by 1 picture: palette (3), RGB (2) or RGBA (6)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    pixel = {3: b"\0", 2: b"\0\0\0", 6: b"\0\0\0\0"}[color_type]
    body = chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, color_type, 0, 0, 0))
    if color_type == 3:
        body += chunk(b"PLTE", b"\xff\x00\x00")
    return b"\x89PNG\r\n\x1a\n" + body + chunk(b"IDAT", zlib.compress(b"\0" + pixel)) + chunk(b"IEND", b"")


HEAD = ('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01//EN" "http://www.w3.org/TR/html4/strict.dtd">\n'
        '<html lang="ru">\n<head>\n<meta http-equiv="Content-Type" content="text/html; charset=utf-8">\n')
PACKAGE = {
    "GUIDE.html": HEAD + '<title>Руководство</title>\n<style type="text/css">body { color: #000; }</style>\n'
                  '</head>\n<body>\n<h1 id="rukovodstvo">Руководство</h1>\n'
                  '<p><a href="#okno">Окно</a>, <a href="GUIDE.en.html#the-window">the window</a>, '
                  '<a href="GUIDE.en.html">English</a>, <a href="LICENSE.txt">MIT</a>.</p>\n'
                  '<h2 id="okno">Окно</h2>\n<p><img src="guide-window.png" alt=""></p>\n</body>\n</html>\n',
    "GUIDE.en.html": HEAD + '<title>Guide</title>\n</head>\n<body>\n<h2 id="the-window">The window</h2>\n'
                     '</body>\n</html>\n',
    "LICENSE.txt": "MIT License\r\n\r\nCopyright\r\n",
}
PAGES = ["GUIDE.html", "GUIDE.en.html"]
LINK = '<a href="GUIDE.en.html#the-window">'
IMG = '<img src="guide-window.png" alt="">'

# (what is planted, file, text in it, its replacement, problem reported)
CASES = [
    ("the package as it should be", None, "", "", None),
    ("a page missing", "GUIDE.en.html", None, None, "GUIDE.en.html: missing"),
    ("no encoding named", "GUIDE.html", '<meta http-equiv="Content-Type" content="text/html; charset=utf-8">\n', "",
     "names no encoding in a meta tag"),
    ("the encoding after the title", "GUIDE.html",
     '<meta http-equiv="Content-Type" content="text/html; charset=utf-8">\n<title>Руководство</title>',
     '<title>Руководство</title><meta http-equiv="Content-Type" content="text/html; charset=utf-8">',
     "names its encoding after its title"),
    ("another encoding named", "GUIDE.html", "charset=utf-8", "charset=windows-1251", "names no encoding"),
    ("text in code page 1251", "GUIDE.html", "<p>", "<p>\xcf\xf0\xe8".encode("latin-1"), "is not UTF-8"),
    ("a byte-order mark", "GUIDE.html", "<!DOCTYPE", "\ufeff<!DOCTYPE", "begins with a byte-order mark"),
    ("an HTML5 page", "GUIDE.html", HEAD.split("\n")[0], "<!DOCTYPE html>", "does not begin with the HTML 4.01"),
    ("a script", "GUIDE.html", "</body>", "<script>alert(1)</script></body>", "<script> element"),
    ("a script in an attribute", "GUIDE.html", '<h2 id="okno">', '<h2 id="okno" onclick="x()">', "onclick"),
    ("a javascript: link", "GUIDE.html", 'href="LICENSE.txt"', 'href="javascript:x()"', "leaves the folder"),
    ("a remote picture", "GUIDE.html", 'src="guide-window.png"', 'src="http://example.org/w.png"', "leaves the folder"),
    ("a data: picture", "GUIDE.html", 'src="guide-window.png"', 'src="data:image/png;base64,iVBORw0KGgo="',
     "leaves the folder"),
    ("a remote style sheet", "GUIDE.html", "</style>", '</style><link rel="stylesheet" href="http://x/s.css">',
     "<link> element"),
    ("a picture loaded by the style sheet", "GUIDE.html", "color: #000;", "background: url(p.png);",
     "style sheet loads"),
    ("a link out of the folder", "GUIDE.html", 'href="LICENSE.txt"', 'href="../README.md"', "leaves the folder"),
    ("an absolute path", "GUIDE.html", 'href="LICENSE.txt"', 'href="/docs/LICENSE.txt"', "leaves the folder"),
    ("a link to the Markdown", "GUIDE.html", 'href="GUIDE.en.html">', 'href="GUIDE.en.md">',
     "names no file in the package"),
    ("a picture not in the package", "GUIDE.html", IMG, '<img src="waveform.png" alt="">', "names no file"),
    ("a section missing in this page", "GUIDE.html", 'href="#okno"', 'href="#port"', "has no section 'port'"),
    ("a section missing in another page", "GUIDE.html", LINK, '<a href="GUIDE.en.html#the-port">',
     "GUIDE.en.html has no section 'the-port'"),
    ("a section of a file that is no page", "GUIDE.html", 'href="LICENSE.txt"', 'href="LICENSE.txt#mit"',
     "no page"),
    ("a Cyrillic section name", "GUIDE.html", '<h2 id="okno">', '<h2 id="окно">', "is no ASCII name"),
    ("a section named twice", "GUIDE.html", '<h1 id="rukovodstvo">', '<h1 id="okno">', "the id 'okno' twice"),
    ("a picture with an alpha channel", "guide-window.png", None, png(6), "PNG with an alpha channel"),
    ("a picture of no known kind", "guide-window.png", None, b"BM....", "is no PNG, GIF or JPEG"),
    ("a file name beyond ASCII", "окно.png", None, png(3), "a file name beyond ASCII"),
    ("a licence with LF line ends", "LICENSE.txt", "\r\n\r\n", "\n\n", "LICENSE.txt: a line that does not end with CRLF"),
    ("a licence without its last line end", "LICENSE.txt", "Copyright\r\n", "Copyright",
     "a line that does not end with CRLF"),
]


def write_package(folder):
    for name, text in PACKAGE.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text.encode("utf-8"))
    with open(os.path.join(folder, "guide-window.png"), "wb") as f:
        f.write(png(3))


def main():
    failures = 0
    for what, name, old, new, expected in CASES:
        folder = tempfile.mkdtemp()
        try:
            write_package(folder)
            if name is not None:
                path = os.path.join(folder, name)
                if old is None and new is None:
                    os.remove(path)
                elif old is None:
                    with open(path, "wb") as f:
                        f.write(new)
                else:
                    with open(path, "rb") as f:
                        text = f.read().decode("utf-8")
                    if old not in text:
                        print("CASE BROKEN: %s: %r is not in %s" % (what, old, name))
                        failures += 1
                        continue
                    # A replacement in bytes goes in as it is (no UTF-8).
                    if isinstance(new, bytes):
                        raw = text.encode("utf-8").replace(old.encode("utf-8"), new, 1)
                    else:
                        raw = text.replace(old, new, 1).encode("utf-8")
                    with open(path, "wb") as f:
                        f.write(raw)
            found = problems(folder, PAGES, ["LICENSE.txt"])
            if expected is None:
                ok = not found
            else:
                ok = any(expected in problem for problem in found)
            print("%s: %s -> %s" % ("ok  " if ok else "FAIL", what, found or "no problem"))
            failures += not ok
        finally:
            shutil.rmtree(folder)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
