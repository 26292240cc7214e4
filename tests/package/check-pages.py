#!/usr/bin/env python3
"""The operator's pages of an unpacked package, as Internet Explorer 6 on
Windows XP would have to read them from the folder:

    check-pages.py FOLDER PAGE.html... [--crlf TEXT...]

Each PAGE must be there, HTML 4.01 with its encoding (UTF-8) named in a meta
tag before its title and anything beyond ASCII, and valid UTF-8 without a
byte-order mark. No script of any kind (XP SP2 and later stop a local page's
script behind the information bar), and no URL that leaves the folder: no
scheme (http:, file:, data:, which IE6 cannot show, javascript:), no
absolute path, no "..". Every link and picture names a file in FOLDER, every
section link an id or name in its page; ids are ASCII and unique in a page.
Pictures are PNG, GIF or JPEG, a PNG without an alpha channel (IE6 paints
its transparent pixels grey). File names are ASCII. Each TEXT after --crlf
ends every line with CRLF (Notepad on XP). Prints one line per problem and
exits 1 if there is any.
"""
import html.parser
import os
import re
import sys
import urllib.parse

DOCTYPE = '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01//EN" "http://www.w3.org/TR/html4/strict.dtd">'
META = re.compile(rb'<meta\s+http-equiv="Content-Type"\s+content="text/html;\s*charset=utf-8">', re.I)
URL_ATTRIBUTES = {"href", "src", "background", "action", "data", "codebase", "cite", "longdesc", "usemap"}
FORBIDDEN_TAGS = {"script", "object", "embed", "applet", "iframe", "frame", "frameset", "form", "link", "base", "meta"}
PICTURE_TYPES = {b"\x89PNG\r\n\x1a\n": "png", b"GIF87a": "gif", b"GIF89a": "gif", b"\xff\xd8\xff": "jpeg"}


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids = []
        self.urls = []  # (tag, attribute, url)
        self.problems = []
        self.metas = 0

    def handle_starttag(self, tag, attrs):
        if tag == "meta":
            self.metas += 1
            if self.metas > 1:
                self.problems.append("a second meta tag")
        elif tag in FORBIDDEN_TAGS:
            self.problems.append("a <%s> element" % tag)
        for name, value in attrs:
            value = value or ""
            if name.startswith("on"):
                self.problems.append("a script in the attribute %s of <%s>" % (name, tag))
            elif name in ("id", "name") and tag != "meta":
                self.ids.append(value)
            elif name in URL_ATTRIBUTES:
                self.urls.append((tag, name, value))
            elif name == "style" and re.search(r"url\s*\(|expression\s*\(", value, re.I):
                self.problems.append("a URL or expression in the style of <%s>" % tag)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)


def picture_problem(path):
    with open(path, "rb") as f:
        head = f.read(32)
    kind = next((kind for magic, kind in PICTURE_TYPES.items() if head.startswith(magic)), None)
    if kind is None:
        return "is no PNG, GIF or JPEG picture"
    if kind == "png" and head[12:16] == b"IHDR" and head[25] in (4, 6):
        return "is a PNG with an alpha channel"
    return None


def read_page(folder, name, cache):
    if name not in cache:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        parser = Page()
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError as error:
            parser.problems.append("is not UTF-8 (%s)" % error)
            text = data.decode("utf-8", "replace")
        parser.feed(text)
        parser.close()
        cache[name] = (data, parser)
    return cache[name]


def problems(folder, pages, crlf=()):
    found = []
    cache = {}
    for name in sorted(os.listdir(folder)):
        if not name.isascii():
            found.append("%r: a file name beyond ASCII" % name)
    for name in pages:
        if not os.path.isfile(os.path.join(folder, name)):
            found.append("%s: missing" % name)
            continue
        data, page = read_page(folder, name, cache)
        found += ["%s: %s" % (name, p) for p in page.problems]
        if data.startswith(b"\xef\xbb\xbf"):
            found.append("%s: begins with a byte-order mark" % name)
        if not data.startswith(DOCTYPE.encode()):
            found.append("%s: does not begin with the HTML 4.01 doctype" % name)
        meta = META.search(data)
        title = data.lower().find(b"<title")
        beyond = next((i for i, byte in enumerate(data) if byte >= 0x80), len(data))
        if not meta:
            found.append("%s: names no encoding in a meta tag" % name)
        elif title < meta.start() or beyond < meta.start():
            found.append("%s: names its encoding after its title or after text beyond ASCII" % name)
        if re.search(rb"<script|javascript:|vbscript:", data, re.I):
            found.append("%s: holds a script" % name)
        if re.search(rb"url\s*\(|@import|expression\s*\(", data, re.I):
            found.append("%s: its style sheet loads or computes something" % name)
        seen = set()
        for section in page.ids:
            if not section.isascii() or not re.fullmatch(r"[A-Za-z][A-Za-z0-9_.:-]*", section):
                found.append("%s: the id %r is no ASCII name" % (name, section))
            if section in seen:
                found.append("%s: the id %r twice" % (name, section))
            seen.add(section)
        for tag, attribute, url in page.urls:
            where = "%s: <%s %s=%r>" % (name, tag, attribute, url)
            parts = urllib.parse.urlsplit(url)
            if parts.scheme or parts.netloc or url.startswith("//"):
                found.append("%s leaves the folder" % where)
                continue
            if parts.path.startswith("/") or "\\" in url or ".." in parts.path.split("/"):
                found.append("%s leaves the folder" % where)
                continue
            target = urllib.parse.unquote(parts.path) or name
            if not os.path.isfile(os.path.join(folder, target)):
                found.append("%s names no file in the package" % where)
                continue
            if tag == "img":
                problem = picture_problem(os.path.join(folder, target))
                if problem:
                    found.append("%s %s" % (where, problem))
            if parts.fragment:
                if not target.endswith(".html"):
                    found.append("%s: a section of a file that is no page" % where)
                    continue
                _, other = read_page(folder, target, cache)
                if parts.fragment not in other.ids:
                    found.append("%s: %s has no section %r" % (where, target, parts.fragment))
    for name in crlf:
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            found.append("%s: missing" % name)
            continue
        with open(path, "rb") as f:
            data = f.read()
        if not data.endswith(b"\r\n") or data.count(b"\n") != data.count(b"\r\n"):
            found.append("%s: a line that does not end with CRLF" % name)
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    folder, rest = argv[1], argv[2:]
    crlf = []
    if "--crlf" in rest:
        crlf = rest[rest.index("--crlf") + 1:]
        rest = rest[:rest.index("--crlf")]
    found = problems(folder, rest, crlf)
    for problem in found:
        print("pages: " + problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
