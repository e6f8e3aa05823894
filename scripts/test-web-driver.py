#!/usr/bin/env python3
"""test-web-driver.py: runs the browser build in headless Chromium, driven over
the DevTools protocol, and checks it against the headless scene runner.

usage: test-web-driver.py --site DIR --kvscene PATH --results DIR [--browser PATH]

Steps (each failure prints "test-web: FAILED at step '<step>': <reason>"):
  serve          python3 -m http.server on 127.0.0.1, a free port; the page,
                 the script and the archive are served, .wasm as application/wasm
  reference      kvscene frames 1 and 30 of the same archive
  browser        headless Chromium with a fresh profile, its DevTools socket
  first frame    the canvas at frame 1 equals kvscene's frame 1, every pixel
  frame 30       the canvas at frame 30 equals kvscene's frame 30 apart from
                 the profiler's figures and the frame counter (timing)
  layout         in 1400 x 1100, 500 x 420 and 800 x 600 pages the frame is at
                 2x, shrunk and 1x, centred, keys below it; the page's 2x and
                 1x screenshots show the canvas pixel for pixel (2x as blocks)
  walk right     holding RIGHT scrolls the map (the picture shifts left)
  F2             the profiler list disappears
  ESC            the scene ends, the canvas turns black, the page offers
                 "profile.txt" (a Blob link with download="profile.txt"), 12 lines
  frame rate     a second run without holds: frames per second and the
                 share of the present step ("FLIPING") from profile.txt
Python 3 standard library plus numpy and PIL (for the pictures) only.
"""
import argparse
import base64
import io
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

import numpy as np
from PIL import Image

WIDTH, HEIGHT = 640, 480
# Areas that show timing, not state: the profiler list's figures (its boxes
# grow with the digits) and the frame counter at (0, 460).
PROFILE_AREA = (16, 96, 430, 300)    # x0, y0, x1, y1 (exclusive)
COUNTER_AREA = (0, 456, 200, 480)
# A part of the profiler list that every line's box covers, whatever its figures.
LIST_BOX_AREA = (70, 100, 190, 292)


class Failure(Exception):
    def __init__(self, step, reason):
        super().__init__(reason)
        self.step = step
        self.reason = reason


step = "start"


def log(text):
    print("test-web: " + text, flush=True)


def check(condition, reason):
    if not condition:
        raise Failure(step, reason)


# --- a minimal WebSocket client (RFC 6455), enough for DevTools -------------

class WebSocket:
    def __init__(self, url, timeout=60):
        parts = urllib.parse.urlparse(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET {parts.path} HTTP/1.1\r\nHost: {parts.hostname}:{parts.port}\r\n"
                   f"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                   f"Sec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise OSError("the DevTools socket closed during the handshake")
            data += chunk
        head, self.pending = data.split(b"\r\n\r\n", 1)
        status = head.split(b"\r\n", 1)[0]
        if b" 101 " not in status + b" ":
            raise OSError("the DevTools socket refused the upgrade: " + status.decode(errors="replace"))

    def _read(self, n):
        while len(self.pending) < n:
            chunk = self.sock.recv(max(65536, n - len(self.pending)))
            if not chunk:
                raise OSError("the DevTools socket closed")
            self.pending += chunk
        out, self.pending = self.pending[:n], self.pending[n:]
        return out

    def _send_frame(self, opcode, payload):
        header = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        masked = (np.frombuffer(payload, dtype=np.uint8) ^ np.resize(np.frombuffer(mask, dtype=np.uint8), n)).tobytes()
        self.sock.sendall(header + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def recv(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            opcode = b0 & 0x0F
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            mask = self._read(4) if b1 & 0x80 else None
            payload = self._read(n)
            if mask:
                payload = bytes(c ^ mask[i % 4] for i, c in enumerate(payload))
            if opcode == 0x8:
                raise OSError("the browser closed the DevTools socket")
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode == 0xA:
                continue
            message += payload
            if b0 & 0x80:
                return message.decode()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class DevTools:
    def __init__(self, url):
        self.ws = WebSocket(url)
        self.next_id = 0
        self.problems = []   # uncaught exceptions and console errors of the page

    def _event(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            text = details.get("exception", {}).get("description") or details.get("text", "")
            self.problems.append("uncaught exception: " + text)
        elif method == "Runtime.consoleAPICalled" and params.get("type") == "error":
            args = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.problems.append("console error: " + args)

    def call(self, method, params=None):
        self.next_id += 1
        ident = self.next_id
        self.ws.send(json.dumps({"id": ident, "method": method, "params": params or {}}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == ident:
                if "error" in message:
                    raise Failure(step, f"DevTools {method}: {message['error'].get('message')}")
                return message.get("result", {})
            self._event(message)

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": await_promise})
        if "exceptionDetails" in result:
            raise Failure(step, f"page script '{expression}' threw: {result['exceptionDetails'].get('text')}")
        return result.get("result", {}).get("value")

    def wait_for(self, expression, timeout, what):
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            check(not self.problems, "; ".join(self.problems))
            time.sleep(0.05)
        raise Failure(step, f"{what} did not happen within {timeout} s")

    def key(self, name, down):
        key, code, vk = KEYS[name]
        self.call("Input.dispatchKeyEvent", {"type": "rawKeyDown" if down else "keyUp", "key": key, "code": code,
                                              "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk})

    def press(self, name):
        """Down for a few frames, then up: a down and up within one frame's
        message pump would leave no trace in the key state."""
        self.key(name, True)
        mark = self.evaluate("karuvesta.frame")
        self.wait_for(f"karuvesta.frame >= {mark + 3} || karuvesta.ended", 30, f"3 frames with {name} down")
        self.key(name, False)

    def canvas(self):
        url = self.evaluate("document.getElementById('screen').toDataURL('image/png')")
        check(isinstance(url, str) and url.startswith("data:image/png;base64,"), "the canvas gave no PNG")
        picture = Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1]))).convert("RGB")
        check(picture.size == (WIDTH, HEIGHT), f"the canvas is {picture.size[0]} x {picture.size[1]}, not 640 x 480")
        return np.asarray(picture)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))


KEYS = {"RIGHT": ("ArrowRight", "ArrowRight", 39), "F2": ("F2", "F2", 113), "ESC": ("Escape", "Escape", 27)}


# --- helpers ----------------------------------------------------------------

def load_png(path):
    return np.asarray(Image.open(path).convert("RGB"))


def save_png(array, path):
    Image.fromarray(array.astype(np.uint8), "RGB").save(path)


def differing(a, b):
    return np.any(a != b, axis=2)


def mask_of(*areas):
    mask = np.zeros((HEIGHT, WIDTH), dtype=bool)
    for x0, y0, x1, y1 in areas:
        mask[y0:y1, x0:x1] = True
    return mask


def difference_picture(a, b, path):
    """b dimmed, with the differing pixels in red."""
    out = (b // 3).copy()
    out[differing(a, b)] = (255, 0, 0)
    save_png(out, path)


def best_shift(before, after, area):
    """The shift (dx, dy) with after[y][x] ~ before[y + dy][x + dx] (dx >= 0,
    |dy| <= 4) matching most pixels of the area, the share matched there and
    the share matched unshifted."""
    x0, y0, x1, y1 = area
    b = after[y0:y1, x0:x1]
    width = x1 - x0
    best = (0, 0, 0.0)
    for dy in range(-4, 5):
        a = before[y0 + dy:y1 + dy, x0:x1]
        for dx in range(0, width * 3 // 4):
            share = float(np.mean(np.all(b[:, :width - dx] == a[:, dx:], axis=2)))
            if share > best[2]:
                best = (dx, dy, share)
    still = float(np.mean(np.all(before[y0:y1, x0:x1] == b, axis=2)))
    return best[0], best[1], best[2], still


def start_server(site):
    global step
    step = "serve"
    server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                               "--directory", site], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = server.stdout.readline()
    match = re.search(r"port (\d+)", line)
    if not match:
        server.kill()
        raise Failure(step, f"python3 -m http.server did not say its port (it said {line.strip()!r})")
    port = int(match.group(1))
    base = f"http://127.0.0.1:{port}/"
    for name, kind in (("index.html", "text/html"), ("karuvesta-page.js", "javascript"),
                       ("karuvesta.js", "javascript"), ("karuvesta.wasm", "application/wasm"),
                       ("gamedata.dat", "")):
        try:
            with urllib.request.urlopen(base + name, timeout=10) as reply:
                served = reply.headers.get("Content-Type", "")
                size = len(reply.read())
        except OSError as error:
            server.kill()
            raise Failure(step, f"{name} was not served: {error}")
        if kind not in served or size == 0:
            server.kill()
            raise Failure(step, f"{name} was served as '{served}' with {size} bytes")
    log(f"serving {site} at {base}")
    return server, base


def start_browser(browser, profile_dir, window):
    global step
    step = "browser"
    flags = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--remote-debugging-port=0", f"--user-data-dir={profile_dir}", f"--window-size={window}",
             "--hide-scrollbars", "about:blank"]
    log_file = open(os.path.join(profile_dir, "..", "chromium.log"), "w")
    process = subprocess.Popen([browser] + flags, stdout=log_file, stderr=subprocess.STDOUT)
    port_file = os.path.join(profile_dir, "DevToolsActivePort")
    deadline = time.time() + 60
    while time.time() < deadline:
        if process.poll() is not None:
            raise Failure(step, f"chromium ended at start with status {process.returncode}")
        if os.path.exists(port_file):
            lines = open(port_file).read().split("\n")
            if lines and lines[0].strip().isdigit():
                port = int(lines[0])
                break
        time.sleep(0.1)
    else:
        raise Failure(step, "chromium did not open its DevTools port within 60 s")
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as reply:
                pages = [t for t in json.load(reply) if t.get("type") == "page"]
            if pages:
                return process, pages[0]["webSocketDebuggerUrl"]
        except OSError:
            pass
        time.sleep(0.1)
    raise Failure(step, "chromium showed no page to drive")


def open_page(tools, url):
    # A fresh query each time, so the old page cannot pass for the new one.
    open_page.runs = getattr(open_page, "runs", 0) + 1
    url += ("&" if "?" in url else "?") + f"run={open_page.runs}"
    tools.call("Runtime.enable")
    tools.call("Page.enable")
    tools.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
    tools.call("Page.bringToFront")
    set_viewport(tools, 800, 600)
    tools.call("Page.navigate", {"url": url})
    tools.wait_for(f"location.href === {json.dumps(url)} && typeof window.karuvesta === 'object'"
                   " && document.readyState === 'complete'", 30, "the page loading")


def set_viewport(tools, width, height):
    tools.call("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                      "deviceScaleFactor": 1, "mobile": False})


def check_layout(tools, width, height, picture, frame=None):
    """The canvas at the largest whole-number scale that fits above the line
    of keys (shrunk, 4:3, when even 1x does not fit), centred, drawn
    nearest-neighbour; a screenshot of the page to picture."""
    set_viewport(tools, width, height)
    room = height - 24
    scale = min(width // 640, room // 480)
    if scale >= 1:
        expected = (640 * scale, 480 * scale)
    else:
        w = max(4, int(min(width, room * 4 / 3)) // 4 * 4)
        expected = (w, w // 4 * 3)
    left = (width - expected[0]) // 2
    scale_text = f"scaled {scale}x" if scale >= 1 else f"shrunk to {expected[0]} x {expected[1]}"
    rect = tools.wait_for(
        "(() => { const r = document.getElementById('screen').getBoundingClientRect();"
        f" return r.width === {expected[0]} && r.left === {left} ?"
        " [r.left, r.top, r.width, r.height] : null; })()", 10,
        f"the frame {expected[0]} x {expected[1]} in a {width} x {height} page")
    check(rect[3] == expected[1], f"the frame is {rect[2]} x {rect[3]}, not 4:3")
    rendering = tools.evaluate("getComputedStyle(document.getElementById('screen')).imageRendering")
    check(rendering == "pixelated", f"the frame is drawn with image-rendering '{rendering}', not pixelated")
    help_top = tools.evaluate("document.getElementById('help').getBoundingClientRect().top")
    check(rect[1] + rect[3] <= help_top < height, "the line of keys is not below the frame")
    if picture:
        tools.screenshot(picture)
    if picture and frame is not None and scale >= 1:
        # The page shows the held frame: every frame pixel as a scale x scale block.
        page = load_png(picture)
        x, y = int(rect[0]), int(rect[1])
        shown = page[y:y + 480 * scale, x:x + 640 * scale]
        blown_up = np.repeat(np.repeat(frame, scale, axis=0), scale, axis=1)
        check(shown.shape == blown_up.shape, f"the screenshot holds only {shown.shape[1]} x {shown.shape[0]} of the frame")
        wrong = int(np.count_nonzero(differing(shown, blown_up)))
        check(wrong == 0, f"{wrong} screen pixels differ from the frame scaled {scale}x nearest-neighbour")
        scale_text = f"scaled {scale}x, every pixel as the canvas holds it"
    log(f"{width} x {height} page: the frame at ({rect[0]:.0f}, {rect[1]:.0f}) {scale_text}, keys below it")


def profile_lines(tools):
    text = tools.evaluate(
        "(async () => { const a = document.querySelector('a[download=\"profile.txt\"]');"
        " if (!a || !a.href.startsWith('blob:')) return null;"
        " return await (await fetch(a.href)).text(); })()", await_promise=True)
    return text


# --- the run ----------------------------------------------------------------

def reference_frames(kvscene, site, work):
    global step
    step = "reference"
    folder = os.path.join(work, "kvscene")
    os.makedirs(folder)
    shutil.copy(os.path.join(site, "gamedata.dat"), folder)
    run = subprocess.run([kvscene, "--frames", "40", "--shot", "1:frame1.png", "--shot", "30:frame30.png"],
                         cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120, text=True)
    check(run.returncode == 0, f"kvscene ended with status {run.returncode}: {run.stderr.strip()}")
    return load_png(os.path.join(folder, "frame1.png")), load_png(os.path.join(folder, "frame30.png"))


def check_scene(tools, base, ref1, ref30, results):
    global step
    step = "first frame"
    open_page(tools, base + "index.html?hold=1,30")
    tools.wait_for("karuvesta.holding === 1", 60, "frame 1 being presented")
    archive = tools.evaluate("karuvesta.archive")
    check(archive == "loaded", f"gamedata.dat was not loaded by the page ({archive})")
    shot1 = tools.canvas()
    save_png(shot1, os.path.join(results, "web-frame1.png"))
    wrong = int(np.count_nonzero(differing(shot1, ref1)))
    if wrong:
        difference_picture(ref1, shot1, os.path.join(results, "difference-frame1.png"))
    check(wrong == 0, f"{wrong} pixels of frame 1 differ from kvscene's (see difference-frame1.png)")
    log("frame 1 equals kvscene's frame 1, all 307200 pixels")
    tools.evaluate("karuvesta.resume()")

    step = "frame 30"
    tools.wait_for("karuvesta.holding === 30", 30, "frame 30 being presented")
    shot30 = tools.canvas()
    save_png(shot30, os.path.join(results, "web-frame30.png"))
    timing = mask_of(PROFILE_AREA, COUNTER_AREA)
    diff = differing(shot30, ref30)
    wrong = int(np.count_nonzero(diff & ~timing))
    timing_wrong = int(np.count_nonzero(diff & timing))
    if wrong:
        difference_picture(ref30, shot30, os.path.join(results, "difference-frame30.png"))
    check(wrong == 0, f"{wrong} pixels of frame 30 outside the timing figures differ from kvscene's"
                      " (see difference-frame30.png)")
    log(f"frame 30 equals kvscene's frame 30 outside the timing figures ({timing_wrong} timing pixels differ)")

    step = "layout"
    check_layout(tools, 1400, 1100, os.path.join(results, "web-page-2x.png"), shot30)
    check_layout(tools, 500, 420, None)
    check_layout(tools, 800, 600, os.path.join(results, "web-page.png"), shot30)
    tools.evaluate("karuvesta.resume()")
    return shot30


def check_keys(tools, ref30, results):
    global step
    step = "walk right"
    tools.wait_for("karuvesta.frame >= 40", 30, "frame 40")
    before = tools.canvas()
    first = tools.evaluate("karuvesta.frame")
    tools.key("RIGHT", True)
    # 40 frames move the hero about 120 px right, clear of the fence.
    tools.wait_for(f"karuvesta.frame >= {first + 40}", 30, "40 frames with RIGHT held")
    tools.key("RIGHT", False)
    time.sleep(0.2)
    after = tools.canvas()
    save_png(after, os.path.join(results, "web-walk-right.png"))
    # The map between the profiler list and the say window, left of the
    # speaker's illustration, which stands still.
    dx, dy, share, still = best_shift(before, after, (0, 300, 420, 348))
    log(f"after {tools.evaluate('karuvesta.frame') - first} frames the map moved {dx} px left, {dy} px up"
        f" ({share:.0%} of the pixels match there, {still:.0%} unmoved)")
    check(dx >= 30 and share > 0.8 and share > still + 0.2,
          f"the picture did not scroll (best shift {dx} px matching {share:.0%}, unmoved {still:.0%})")
    scrolled = tools.evaluate("[window.scrollX, window.scrollY]")
    check(scrolled == [0, 0], f"the arrow key scrolled the page to {scrolled}")

    step = "F2"
    x0, y0, x1, y1 = LIST_BOX_AREA
    region = ref30[y0:y1, x0:x1].reshape(-1, 3)
    colours, counts = np.unique(region, axis=0, return_counts=True)
    box = colours[np.argmax(counts)]

    def box_share(picture):
        return float(np.mean(np.all(picture[y0:y1, x0:x1] == box, axis=2)))

    shown = box_share(after)
    check(shown > 0.4, f"the profiler list is not shown before F2 ({shown:.0%} of its area in box colour)")
    tools.press("F2")
    mark = tools.evaluate("karuvesta.frame")
    tools.wait_for(f"karuvesta.frame >= {mark + 5}", 30, "5 frames after F2")
    hidden_picture = tools.canvas()
    save_png(hidden_picture, os.path.join(results, "web-profiler-hidden.png"))
    hidden = box_share(hidden_picture)
    check(hidden < 0.1, f"the profiler list is still shown after F2 ({hidden:.0%} of its area in box colour)")
    log(f"F2 hid the profiler list (box colour {shown:.0%} of its area before, {hidden:.0%} after)")

    step = "ESC"
    tools.press("ESC")
    tools.wait_for("karuvesta.ended", 30, "the end of the scene")
    last = tools.canvas()
    check(not np.any(last), "the canvas is not black after the scene ended")
    notice = tools.evaluate("document.getElementById('notice').textContent")
    check("ended" in (notice or ""), f"the page does not say the scene ended ({notice!r})")
    text = profile_lines(tools)
    check(text is not None, "no Blob link with download=\"profile.txt\" on the page")
    with open(os.path.join(results, "profile.txt"), "w") as out:
        out.write(text)
    lines = text.splitlines()
    check(len(lines) == 12, f"profile.txt has {len(lines)} lines, not 12")
    check(lines[0].startswith("MAINLOOP ") and "FLIPING" in lines[11], "profile.txt does not list the sections")
    log("ESC ended the scene; the page offers profile.txt (12 lines)")


def measure(tools, base, results, seconds, pace):
    global step
    step = "frame rate"
    open_page(tools, base + "index.html" + ("?pace=free" if pace == "free" else ""))
    tools.wait_for("karuvesta.frame >= 1", 60, "the first frame")
    time.sleep(seconds)
    if pace == "display":
        tools.screenshot(os.path.join(results, "web-page-running.png"))
    rate = tools.evaluate("karuvesta.rate")
    frames, elapsed, work, turn, turns = tools.evaluate(
        "[karuvesta.frame, performance.now() - karuvesta.firstPresent,"
        " karuvesta.workMs, karuvesta.turnMs, karuvesta.turns]")
    tools.press("ESC")
    tools.wait_for("karuvesta.ended", 30, "the end of the scene")
    text = profile_lines(tools)
    check(text is not None and len(text.splitlines()) == 12, "no twelve-line profile.txt after the run")
    name = f"profile-{pace}.txt"
    with open(os.path.join(results, name), "w") as out:
        out.write(text)
    fliping = next((line.strip() for line in text.splitlines() if "FLIPING" in line), "?")
    mainloop = text.splitlines()[0].strip()
    log(f"pace '{pace}': {rate} frames in the last second, {frames} in {elapsed / 1000:.1f} s"
        f" ({frames * 1000 / elapsed:.0f} per second); per frame {work / max(turns, 1):.2f} ms in the engine"
        f" and {turn / max(turns, 1):.2f} ms the browser's turn;"
        f" profile.txt: '{mainloop}', '{fliping}' ({name})")


def main():
    global step
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--kvscene", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--browser", default="chromium")
    parser.add_argument("--window", default="1400,1100")
    parser.add_argument("--seconds", type=int, default=5)
    args = parser.parse_args()
    site = os.path.abspath(args.site)
    kvscene = os.path.abspath(args.kvscene)
    results = os.path.abspath(args.results)
    os.makedirs(results, exist_ok=True)
    for old in os.listdir(results):
        os.remove(os.path.join(results, old))

    work = tempfile.mkdtemp(prefix="kv-web.")
    server = None
    browser = None
    tools = None
    try:
        ref1, ref30 = reference_frames(kvscene, site, work)
        save_png(ref1, os.path.join(results, "kvscene-frame1.png"))
        save_png(ref30, os.path.join(results, "kvscene-frame30.png"))
        server, base = start_server(site)
        profile_dir = os.path.join(work, "profile")
        os.makedirs(profile_dir)
        browser, socket_url = start_browser(args.browser, profile_dir, args.window)
        tools = DevTools(socket_url)
        check_scene(tools, base, ref1, ref30, results)
        check_keys(tools, ref30, results)
        measure(tools, base, results, args.seconds, "display")
        measure(tools, base, results, args.seconds, "free")
        step = "page errors"
        check(not tools.problems, "; ".join(tools.problems))
        log(f"passed; pictures and profiles in {results}")
        return 0
    except Failure as failure:
        print(f"test-web: FAILED at step '{failure.step}': {failure.reason}", file=sys.stderr, flush=True)
        return 1
    except (OSError, subprocess.SubprocessError, ValueError) as error:
        print(f"test-web: FAILED at step '{step}': {error}", file=sys.stderr, flush=True)
        return 1
    finally:
        if tools is not None:
            tools.ws.close()
        for process in (browser, server):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        log_path = os.path.join(work, "chromium.log")
        if os.path.exists(log_path):
            shutil.copy(log_path, os.path.join(results, "chromium.log"))
        # Chromium's helper processes may still write into the profile for a
        # moment after the browser itself has ended.
        for _ in range(50):
            shutil.rmtree(work, ignore_errors=True)
            if not os.path.exists(work):
                break
            time.sleep(0.2)


if __name__ == "__main__":
    sys.exit(main())
