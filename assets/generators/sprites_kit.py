#!/usr/bin/python3
# Shared drawing kit of the sprite generators: the palette and its ramps, part masks,
# lit-volume shading with ordered dithering inside one ramp, outlines and PNG output.
import os

import numpy as np
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.join(HERE, "..")
SPRITES = os.path.join(ASSETS, "sprites")
KEY = 255

# Ramps of the shared palette, light to dark (assets/README.md lists them).
NIGHT = list(range(2, 15))
SNOW = list(range(16, 32))
SHADE = list(range(32, 48))
ICE = list(range(48, 64))
PINE = list(range(64, 80))
BARK = list(range(80, 95))
STONE = list(range(96, 108))
SKIN = list(range(109, 117))
HAIR = list(range(117, 122))
RED = list(range(123, 136))
LAMP = list(range(137, 151))
BLUE = list(range(152, 160))
VIOLET = list(range(160, 168))
MAUVE = list(range(168, 184))
STEEL = list(range(184, 200))
WOOD = list(range(200, 216))
GOLD = list(range(216, 224))
REED = list(range(224, 232))
GREY = list(range(232, 248))
OUTLINE_BLUE, OUTLINE_PLUM, OUTLINE_BROWN = 248, 249, 251
GLOW, GLINT = 253, 254

BAYER4 = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]) / 16.0


def load_palette():
    rows = []
    with open(os.path.join(ASSETS, "palette", "palette.txt")) as f:
        for line in f:
            body = line.split("#", 1)[0].split()
            if body:
                rows.append(tuple(int(v) for v in body[:3]))
    if len(rows) != 256:
        raise SystemExit("palette.txt must have 256 entries")
    return rows


PALETTE = load_palette()


class Canvas:
    """A frame of palette indices, KEY where nothing is drawn."""

    def __init__(self, w, h, key=KEY):
        self.w, self.h, self.key = w, h, key
        self.px = np.full((h, w), key, np.uint8)
        self.owner = np.full((h, w), -1, np.int32)  # which part painted each pixel
        self.parts = 0

    def mask(self):
        return np.zeros((self.h, self.w), bool)

    def paint(self, mask, colours):
        """Paints mask with an index array or one index; returns the part's number."""
        self.px[mask] = colours[mask] if isinstance(colours, np.ndarray) else colours
        self.owner[mask] = self.parts
        self.parts += 1
        return self.parts - 1

    def drawn(self):
        return self.px != self.key

    def save(self, path):
        check_frame(self, path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        im = Image.fromarray(self.px, "P")
        flat = [c for rgb in PALETTE for c in rgb]
        im.putpalette(flat)
        im.save(path, optimize=True)


# ---- masks -------------------------------------------------------------------------

def shape(w, h, draw):
    """A mask drawn by draw(ImageDraw) with fill 1 on a w x h image."""
    im = Image.new("L", (w, h), 0)
    draw(ImageDraw.Draw(im))
    return np.array(im) > 0


def ellipse(w, h, box):
    return shape(w, h, lambda d: d.ellipse(box, fill=1))


def poly(w, h, pts):
    return shape(w, h, lambda d: d.polygon(pts, fill=1))


def rect(w, h, box):
    return shape(w, h, lambda d: d.rectangle(box, fill=1))


def line(w, h, pts, width=1):
    return shape(w, h, lambda d: d.line(pts, fill=1, width=width))


def shift(m, dx, dy):
    out = np.zeros_like(m)
    h, w = m.shape
    ys = slice(max(dy, 0), h + min(dy, 0))
    xs = slice(max(dx, 0), w + min(dx, 0))
    yd = slice(max(-dy, 0), h + min(-dy, 0))
    xd = slice(max(-dx, 0), w + min(-dx, 0))
    out[ys, xs] = m[yd, xd]
    return out


def grow(m, n=1):
    for _ in range(n):
        m = m | shift(m, 1, 0) | shift(m, -1, 0) | shift(m, 0, 1) | shift(m, 0, -1)
    return m


def edge(m):
    """Pixels of m with a 4-neighbour outside m."""
    inner = m & shift(m, 1, 0) & shift(m, -1, 0) & shift(m, 0, 1) & shift(m, 0, -1)
    return m & ~inner


# ---- shading -----------------------------------------------------------------------

def depth(m, cap):
    """Steps of erosion each pixel survives, up to cap: a cheap distance to the edge."""
    d = np.zeros(m.shape, float)
    cur = m.copy()
    for _ in range(cap):
        d += cur
        cur = cur & shift(cur, 1, 0) & shift(cur, -1, 0) & shift(cur, 0, 1) & shift(cur, 0, -1)
        if not cur.any():
            break
    return d


LIGHT = np.array([-0.55, -0.75, 0.75])
LIGHT = LIGHT / np.linalg.norm(LIGHT)


def lit(m, roundness=6, flat=0.0):
    """Brightness 0..1 of a rounded volume filling m, lit from the upper left."""
    d = depth(m, roundness) / float(roundness)
    hgt = np.sqrt(np.clip(1.0 - (1.0 - np.clip(d, 0, 1)) ** 2, 0, 1)) * roundness
    gy, gx = np.gradient(hgt)
    n = np.dstack([-gx, -gy, np.ones_like(hgt) * (1.0 + flat * 4)])
    n /= np.linalg.norm(n, axis=2, keepdims=True)
    v = n @ LIGHT
    return np.clip(v, 0, 1)


def ramp_colours(value, ramp, lo=0, hi=None, dither=True, ox=0, oy=0):
    """Index array: brightness 1 -> ramp[lo], 0 -> ramp[hi], ordered-dithered between."""
    hi = len(ramp) - 1 if hi is None else hi
    f = lo + (1.0 - value) * (hi - lo)
    base = np.floor(f)
    frac = f - base
    if dither:
        h, w = value.shape
        yy, xx = np.mgrid[0:h, 0:w]
        t = BAYER4[(yy + oy) % 4, (xx + ox) % 4]
        # clean bands with a checker only in the middle of each step
        up = np.where(frac < 0.3, 0, np.where(frac > 0.7, 1, (t >= 0.5) * 1))
    else:
        up = np.round(frac)
    idx = np.clip(base + up, lo, hi).astype(int)
    return np.array(ramp)[idx].astype(np.uint8)


def volume(cv, m, ramp, lo=0, hi=None, roundness=6, rim=True, flat=0.0, bias=None):
    """Paints m as a lit volume in ramp; rim darkens the part's edge toward its neighbours."""
    hi = len(ramp) - 1 if hi is None else hi
    v = lit(m, roundness, flat)
    if bias is not None:
        v = np.clip(v + bias, 0, 1)
    col = ramp_colours(v, ramp, lo, hi)
    part = cv.paint(m, col)
    if rim:
        # where this part lies over another drawn part, its edge takes a dark line
        under = (cv.owner != part) & (cv.owner >= 0)
        touch = edge(m) & (shift(under, 1, 0) | shift(under, -1, 0) |
                           shift(under, 0, 1) | shift(under, 0, -1))
        cv.px[touch] = ramp[min(hi, len(ramp) - 1)]
    return part


def outline(cv, colour, lit_colour=None):
    """A one-pixel outline around everything drawn; lit_colour on the upper-left side."""
    body = cv.drawn()
    ring = grow(body) & ~body
    cv.px[ring] = colour
    if lit_colour is not None:
        lit_side = ring & (shift(body, -1, 0) | shift(body, 0, -1)) & ~(
            shift(body, 1, 0) | shift(body, 0, 1))
        cv.px[lit_side] = lit_colour
    cv.owner[ring] = cv.parts
    cv.parts += 1
    # a lone see-through pixel walled in by the figure would show the scene as a speck
    body = cv.drawn()
    pinhole = ~body & shift(body, 1, 0) & shift(body, -1, 0) & shift(body, 0, 1) & shift(body, 0, -1)
    cv.px[pinhole] = colour


def bevel_box(cv, box, ramp, lo, hi, inset=False):
    """A flat rectangle with a light top-left and dark bottom-right border (or inverted)."""
    x0, y0, x1, y1 = box
    light, dark = ramp[lo], ramp[hi]
    if inset:
        light, dark = dark, light
    cv.px[y0:y1 + 1, x0:x1 + 1] = ramp[(lo + hi) // 2]
    cv.px[y0, x0:x1 + 1] = light
    cv.px[y0:y1 + 1, x0] = light
    cv.px[y1, x0:x1 + 1] = dark
    cv.px[y0:y1 + 1, x1] = dark


def noise(h, w, seed):
    """Deterministic value noise in 0..1 (a fixed-seed generator, smoothed)."""
    rng = np.random.default_rng(seed)
    n = rng.random((h, w))
    k = np.array([1, 2, 1]) / 4.0
    n = np.apply_along_axis(lambda r: np.convolve(r, k, mode="same"), 1, n)
    n = np.apply_along_axis(lambda c: np.convolve(c, k, mode="same"), 0, n)
    return (n - n.min()) / max(n.max() - n.min(), 1e-9)


def render(cv, ops, mirror=False):
    """Paints a list of parts back to front: ("vol", mask, ramp, lo, hi, roundness) shades a
    lit volume, ("px", mask, colour) sets plain pixels. mirror flips every mask first, so a
    left-facing frame is still lit from the upper left."""
    for op in ops:
        m = np.fliplr(op[1]) if mirror else op[1]
        if op[0] == "vol":
            _, _, ramp, lo, hi, rnd = op
            volume(cv, m, ramp, lo, hi, rnd)
        else:
            cv.paint(m, op[2])


def check_frame(cv, name):
    """Refuses stray key pixels: a single see-through pixel walled in by art on all four
    sides, or a snow frame that uses 255 (drawn there, so never meant as see-through)."""
    key = cv.px == cv.key
    art = ~key
    walled = key & shift(art, 1, 0) & shift(art, -1, 0) & shift(art, 0, 1) & shift(art, 0, -1)
    if walled.any():
        y, x = np.argwhere(walled)[0]
        raise SystemExit(f"{name}: stray key pixel at ({x}, {y})")
    if cv.key == 0 and (cv.px == 255).any():
        raise SystemExit(f"{name}: a snow frame may not use index 255")
