#!/usr/bin/env python3
"""Opens each page of an unpacked package in a real browser, Debian's
chromium without a screen, as the operator opens it from the folder:

    browse-pages.py FOLDER SHOTS PAGE.html...

and writes a screenshot of each whole page into SHOTS (PAGE.png). A page
must load from its file, in UTF-8 and in standards mode (as its doctype asks
of every browser down to IE6), show text that begins with its first
heading, show every picture it names (loaded, of the picture's own size),
and make the browser fetch nothing beyond files in FOLDER. Prints one line
per problem and exits 1 if there is any.

The browser is driven over its DevTools protocol on a pipe (fds 3 and 4),
so nothing listens on a port; the pages themselves carry no script.
"""
import base64
import fcntl
import json
import os
import pathlib
import select
import shutil
import subprocess
import sys
import tempfile

ANSWER_SECONDS = 60

PROBE = """JSON.stringify({
  charset: document.characterSet,
  mode: document.compatMode,
  text: document.body ? document.body.innerText : "",
  heading: (document.querySelector("h1") || {}).textContent || "",
  pictures: Array.prototype.map.call(document.images, function (i) {
    return {src: i.getAttribute("src"), complete: i.complete, width: i.naturalWidth, height: i.naturalHeight};
  })
})"""


class Browser:
    def __init__(self, program, profile):
        # Both ends the browser gets are moved above 9 first, so that putting
        # them on 3 and 4 in the child overwrites neither.
        to_browser_read, to_browser_write = os.pipe()
        from_browser_read, from_browser_write = os.pipe()
        ends = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_browser_read, from_browser_write)]
        for fd in (to_browser_read, from_browser_write):
            os.close(fd)

        def on_3_and_4():
            os.dup2(ends[0], 3)
            os.dup2(ends[1], 4)

        self.process = subprocess.Popen(
            [program, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-extensions", "--disable-background-networking", "--disable-sync",
             "--hide-scrollbars", "--remote-debugging-pipe", "--user-data-dir=" + profile,
             "--window-size=1000,800", "about:blank"],
            pass_fds=(3, 4, *ends), preexec_fn=on_3_and_4, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for fd in ends:
            os.close(fd)
        self.to_browser = to_browser_write
        self.from_browser = from_browser_read
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def _read(self):
        while b"\0" not in self.buffer:
            # A browser that hangs fails the check rather than the test's time.
            if not select.select([self.from_browser], [], [], ANSWER_SECONDS)[0]:
                raise RuntimeError("the browser gave no answer within %d s" % ANSWER_SECONDS)
            piece = os.read(self.from_browser, 1 << 20)
            if not piece:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += piece
        message, _, self.buffer = self.buffer.partition(b"\0")
        return json.loads(message)

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._read()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer["result"]
            self.events.append(answer)

    def wait_event(self, method, session):
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    del self.events[i]
                    return event
            self.events.append(self._read())

    def close(self):
        try:
            self.call("Browser.close")
        except RuntimeError:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def check_page(browser, folder, shots, name):
    found = []
    url = pathlib.Path(folder, name).resolve().as_uri()
    target = browser.call("Target.createTarget", url="about:blank")["targetId"]
    session = browser.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
    browser.call("Page.enable", session)
    browser.call("Network.enable", session)
    browser.call("Page.navigate", session, url=url)
    browser.wait_event("Page.loadEventFired", session)
    fetched = [e["params"]["request"]["url"] for e in browser.events
               if e.get("method") == "Network.requestWillBeSent" and e.get("sessionId") == session]
    failed = [e for e in browser.events
              if e.get("method") == "Network.loadingFailed" and e.get("sessionId") == session]
    folder_uri = pathlib.Path(folder).resolve().as_uri() + "/"
    for fetch in fetched:
        if not fetch.startswith(folder_uri):
            found.append("%s: the browser fetched %s" % (name, fetch))
    for failure in failed:
        found.append("%s: a load failed (%s)" % (name, failure["params"].get("errorText")))
    probe = json.loads(browser.call("Runtime.evaluate", session, expression=PROBE, returnByValue=True)
                       ["result"]["value"])
    if probe["charset"] != "UTF-8":
        found.append("%s: read as %s" % (name, probe["charset"]))
    if probe["mode"] != "CSS1Compat":
        found.append("%s: shown in quirks mode" % name)
    heading = " ".join(probe["heading"].split())
    text = " ".join(probe["text"].split())
    if not heading or not text.startswith(heading) or len(text) < 200:
        found.append("%s: shows no text under its heading (%r...)" % (name, text[:60]))
    for picture in probe["pictures"]:
        if not picture["complete"] or picture["width"] == 0:
            found.append("%s: the picture %s is not shown" % (name, picture["src"]))
    metrics = browser.call("Page.getLayoutMetrics", session)["cssContentSize"]
    shot = browser.call("Page.captureScreenshot", session, format="png", captureBeyondViewport=True,
                        clip={"x": 0, "y": 0, "width": metrics["width"], "height": metrics["height"], "scale": 1})
    with open(os.path.join(shots, os.path.splitext(name)[0] + ".png"), "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    browser.call("Target.closeTarget", targetId=target)
    browser.events = [e for e in browser.events if e.get("sessionId") != session]
    return found


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    folder, shots, pages = argv[1], argv[2], argv[3:]
    program = shutil.which("chromium")
    if not program:
        print("pages: no chromium (scripts/install-deps.sh installs it)")
        return 1
    os.makedirs(shots, exist_ok=True)
    profile = tempfile.mkdtemp()
    browser = Browser(program, profile)
    found = []
    try:
        for name in pages:
            found += check_page(browser, folder, shots, name)
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)
    for problem in found:
        print("pages: " + problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
