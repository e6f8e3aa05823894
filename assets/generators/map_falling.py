#!/usr/bin/python3
# Draws the map "falling": a snowy forest clearing at dusk, 1000 x 1000, indexed to the shared
# palette, with its collision and foreground masks. Seeded: every run writes the same files.
#
#   /usr/bin/python3 assets/generators/map_falling.py      (needs python3-numpy, python3-pil)
#
# Writes assets/map/falling.png, falling-collision.png and falling-foreground.png; with
# --overlay FILE also a picture for checking by eye (collision red, foreground green, and
# in blue where the middle of the hero's soles can go).
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.normpath(os.path.join(HERE, ".."))
OUT = os.path.join(ASSETS, "map")
W = H = 1000
SEED = 1997

# Ramps (light to dark) of assets/palette/palette.txt.
SNOW = list(range(16, 32)) + list(range(32, 48))   # lit snow into shaded snow, 32 steps
ICE = list(range(48, 64))
PINE = list(range(64, 80))
BARK = list(range(80, 95))
STONE = list(range(96, 108))
LAMP = list(range(137, 151))
MAUVE = list(range(168, 184))
NIGHT = list(range(2, 15))
REED = list(range(224, 232))
WOOD = list(range(200, 216))
STEEL = list(range(184, 200))
WARM_SNOW = [253, 137, 138, 139, 140, 141, 142]
GLINT = 254

# The hero seen by the collision test: its frame's top-left at (px, py), the engine tests
# the box of columns px+21..px+31 and rows px+81..py+105. The generator works in "centre
# space": a hero position is named by the centre of that box, (px + 26, py + 93), so a
# collision pixel at c blocks every position whose box holds c, i.e. the positions within
# BOX_RX columns and BOX_RY rows of c.
BOX_CX, BOX_CY, BOX_RX, BOX_RY = 26, 93, 5, 12
# The drawn boots (columns +21..+45, rows +81..+91) must not step onto a drawn base.
BOOTS = (21 - BOX_CX, 45 - BOX_CX, 81 - BOX_CY, 91 - BOX_CY)
HERO_FRAMES = os.path.join(ASSETS, "sprites", "char")
# A hero whose boots end less than SAME_DEPTH rows above an object's base counts as standing
# in front of it (or level with it): nothing of that object may cover it.
SAME_DEPTH = 4
# How many pixels of the hero may be drawn in the wrong order before the position is closed.
WRONG_ORDER_TOLERANCE = 8
# The most of the hero that scenery may hide at any reachable position.
MAX_HIDDEN = 0.70
# Reachable frames stay inside these bounds (top-left corner), a margin inside the range
# 28..905, -32..859 in which the engine's probes stay on the map.
FRAME_X, FRAME_Y = (58, 895), (8, 853)
HERO_START = (300, 300)

BAYER = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]], float) / 16.0 + 1 / 32


def bayer(h, w, x0=0, y0=0):
    ys = (np.arange(h) + y0) % 4
    xs = (np.arange(w) + x0) % 4
    return BAYER[ys[:, None], xs[None, :]]


def quantize(shade, ramp, x0=0, y0=0, spread=1.0):
    """shade 0 = lightest .. 1 = darkest, ordered-dithered onto a ramp."""
    n = len(ramp)
    v = np.clip(shade, 0, 1) * (n - 1) + (bayer(*shade.shape, x0, y0) - 0.5) * spread
    idx = np.clip(np.rint(v), 0, n - 1).astype(int)
    return np.array(ramp, np.uint8)[idx]


def smooth_noise(rng, h, w, cell):
    gh, gw = h // cell + 4, w // cell + 4
    grid = rng.random((gh, gw)).astype(np.float32)
    img = Image.fromarray(grid, "F").resize((gw * cell, gh * cell), Image.BICUBIC)
    a = np.asarray(img)[cell:cell + h, cell:cell + w]
    return np.clip(a, 0, 1)


def fbm(rng, h, w, cells, weights):
    out = np.zeros((h, w), np.float32)
    for c, wt in zip(cells, weights):
        out += wt * (smooth_noise(rng, h, w, c) - 0.5)
    return out


def box1d(a, r, axis):
    n = a.shape[axis]
    pad = [(0, 0), (0, 0)]
    pad[axis] = (r + 1, r)
    c = np.cumsum(np.pad(a, pad, mode="edge"), axis=axis)
    hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return (hi - lo) / (2 * r + 1)


def blur(a, radius):
    """Three box passes per axis, close to a Gaussian of the given radius."""
    r = max(1, int(round(radius * 0.8)))
    out = a.astype(np.float32)
    for _ in range(3):
        out = box1d(box1d(out, r, 0), r, 1)
    return out


def catmull(points, steps=12):
    pts = [points[0]] + list(points) + [points[-1]]
    out = []
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = (np.array(p, float) for p in pts[i - 1:i + 3])
        for s in range(steps):
            t = s / steps
            out.append(0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t
                              + (-p0 + 3 * p1 - 3 * p2 + p3) * t ** 3))
    out.append(np.array(points[-1], float))
    return [tuple(p) for p in out]


# ---------------------------------------------------------------- sprites
# A sprite is (index array, opaque mask); 0 in the index array is "nothing here".

def outline(idx, dark, soft):
    """One-pixel ring around the silhouette: darker below and right, softer above and left."""
    op = idx > 0
    h, w = op.shape
    pad = np.zeros((h + 2, w + 2), bool)
    pad[1:-1, 1:-1] = op
    below_or_right = pad[2:, 1:-1] | pad[1:-1, 2:]   # neighbour under or to the right is solid
    above_or_left = pad[:-2, 1:-1] | pad[1:-1, :-2]
    ring_soft = ~op & below_or_right & ~above_or_left
    ring_dark = ~op & above_or_left
    out = idx.copy()
    out[ring_soft] = soft
    out[ring_dark] = dark
    return out


def grow(idx, n):
    h, w = idx.shape
    out = np.zeros((h + 2 * n, w + 2 * n), np.uint8)
    out[n:n + h, n:n + w] = idx
    return out


def snow_cap(solid, depth_px, rng, x0, lit_bias=0.0):
    """Pixels within depth_px of the solid's upper edge in each column (thicker on the left)."""
    h, w = solid.shape
    cap = np.zeros_like(solid)
    first = np.where(solid.any(axis=0), solid.argmax(axis=0), -1)
    for x in range(w):
        if first[x] < 0:
            continue
        d = depth_px * (1.0 + lit_bias * (0.5 - x / max(w - 1, 1))) + rng.integers(-1, 2)
        y = first[x]
        k = 0
        while y < h and solid[y, x] and k < d:
            cap[y, x] = True
            y += 1
            k += 1
    return cap


def pine(rng, height):
    w = int(height * 0.58) | 1
    h = height
    cx = w / 2.0
    trunk_h = max(8, int(h * 0.13))
    canopy_h = h - trunk_h
    mat = np.zeros((h, w), np.uint8)      # 1 needles, 2 snow, 3 trunk
    shade = np.zeros((h, w), np.float32)
    ys, xs = np.mgrid[0:h, 0:w]
    tw = max(3, int(w * 0.09))
    trunk = (np.abs(xs - cx) < tw / 2 + 0.5) & (ys >= canopy_h - 6)
    mat[trunk] = 3
    shade[trunk] = 0.35 + 0.5 * ((xs[trunk] - cx + tw / 2) / tw)
    tiers = 3 + height // 55
    tex = smooth_noise(rng, h, w, 3) - 0.5
    tier = np.full((h, w), -1, int)
    for i in reversed(range(tiers)):
        a = canopy_h * (i / (tiers + 0.7)) * 0.92
        b = canopy_h * ((i + 1.7) / (tiers + 0.7))
        b = min(b, canopy_h + 2)
        maxhw = (w / 2 - 1) * (0.35 + 0.65 * (i + 1) / tiers)
        t = np.clip((ys - a) / max(b - a, 1), 0, 1)
        hw = maxhw * t ** 0.85
        dx = xs - cx
        # Jagged lower edge: branch tips hang down at the sides.
        jag = 2.5 * np.abs(np.sin(dx * 0.55 + i * 1.7)) + 0.07 * np.abs(dx)
        inside = (ys >= a) & (np.abs(dx) <= hw) & (ys <= b - 4 + jag * (np.abs(dx) / max(maxhw, 1)) * 3)
        mat[inside] = 1
        tier[inside] = i
        s = 0.16 + 0.30 * np.clip(dx / max(maxhw, 1), -1, 1) + 0.34 * t + tex * 0.28
        shade[inside] = s[inside]
        # Snow on the tier's upper slope, thicker on the lit left.
        upper = a + (np.abs(dx) / max(maxhw, 1)) ** (1 / 0.85) * (b - a)
        thick = 2.0 + 2.5 * (dx < 0) + 1.5 * (tex > 0.1)
        snowy = inside & (ys - upper < thick) & (np.abs(dx) > 1.5 + i * 0.3)
        mat[snowy] = 2
        shade[snowy] = 0.05 + 0.25 * np.clip(dx[snowy] / max(maxhw, 1) + 0.5, 0, 1) + 0.1 * tex[snowy]
    # Each tier throws a band of shade onto the one below it.
    for k in range(1, 5):
        above = np.full((h, w), -1, int)
        above[k:] = tier[:-k]
        under = (mat == 1) & (above >= 0) & (above < tier)
        shade[under] += 0.28 - 0.04 * k
    # The apex carries a small cap of snow.
    apex = (mat == 1) & (ys < canopy_h * 0.07)
    mat[apex] = 2
    idx = np.zeros((h, w), np.uint8)
    for m, ramp in ((1, PINE), (2, SNOW[:22]), (3, BARK[3:])):
        sel = mat == m
        if sel.any():
            q = quantize(shade, ramp)
            idx[sel] = q[sel]
    idx = outline(grow(idx, 1), dark=PINE[-1], soft=PINE[-3])
    return idx


def bare_tree(rng, height):
    """A leafless broadleaf fitted to its own canvas; returns the sprite and its trunk column."""
    segs = []

    def branch(x, y, ang, length, width, depth):
        x2 = x + math.cos(ang) * length
        y2 = y - math.sin(ang) * length
        segs.append((x, y, x2, y2, width))
        if depth == 0 or length < 5:
            return
        n = 2 if depth > 2 else 3
        for k in range(n):
            da = rng.uniform(0.3, 0.7) * (1 if k % 2 == 0 else -1) + rng.uniform(-0.12, 0.12)
            # Limbs bend back towards the light above.
            na = ang + da
            na += (math.pi / 2 - na) * 0.15
            branch(x2, y2, na, length * rng.uniform(0.6, 0.74), max(1.0, width * 0.6), depth - 1)

    trunk_len = height * 0.3
    branch(0.0, 0.0, math.pi / 2 + rng.uniform(-0.05, 0.05), trunk_len, max(6.0, height * 0.07), 5)
    xs_all = [v for sg in segs for v in (sg[0], sg[2])]
    ys_all = [v for sg in segs for v in (sg[1], sg[3])]
    pad = 6
    x_min, x_max = min(xs_all) - pad, max(xs_all) + pad
    y_min, y_max = min(ys_all) - pad, max(ys_all) + 2
    w, h = int(x_max - x_min) + 1, int(y_max - y_min) + 1
    img = Image.new("L", (w, h), 0)
    draw = ImageDraw.Draw(img)
    for (x1, y1, x2, y2, wd) in segs:
        p1 = (x1 - x_min, y1 - y_min)
        p2 = (x2 - x_min, y2 - y_min)
        draw.line([p1, p2], fill=1, width=max(1, int(round(wd))))
        r = wd / 2
        if r >= 1.5:
            draw.ellipse([p2[0] - r + 0.5, p2[1] - r + 0.5, p2[0] + r - 0.5, p2[1] + r - 0.5], fill=1)
    # Root flare where the trunk meets the snow.
    bx, by = -x_min, -y_min
    tw = max(6.0, height * 0.07)
    draw.polygon([(bx - tw * 1.1, by), (bx - tw / 2, by - tw * 1.3), (bx + tw / 2, by - tw * 1.3),
                  (bx + tw * 1.1, by)], fill=1)
    solid = np.asarray(img) > 0
    ys, xs = np.mgrid[0:h, 0:w]
    left_edge = solid & ~np.roll(solid, 1, axis=1)
    right_edge = solid & ~np.roll(solid, -1, axis=1)
    streak = 0.08 * np.sin(xs * 1.7 + np.sin(ys * 0.15) * 2)     # bark furrows
    shade = 0.5 + 0.15 * (ys / h) + streak
    shade = np.where(left_edge, 0.18, shade)
    shade = np.where(right_edge, 0.85, shade)
    idx = np.zeros((h, w), np.uint8)
    q = quantize(shade, BARK)
    idx[solid] = q[solid]
    # Snow rests only on limbs thick enough to hold it, and never on the trunk's foot.
    below2 = np.zeros_like(solid)
    below2[:-2] = solid[2:]
    cap = snow_cap(solid, 2, rng, 0, lit_bias=0.8) & below2 & (ys < h - tw * 2)
    qs = quantize(0.1 + 0.2 * xs / w, SNOW[:14])
    idx[cap] = qs[cap]
    return outline(grow(idx, 1), dark=BARK[-1], soft=BARK[-4]), bx + 1  # sprite and trunk column


def rock(rng, width):
    h = int(width * rng.uniform(0.62, 0.78))
    w = width
    ys, xs = np.mgrid[0:h, 0:w]
    cx, cy = w / 2, h * 0.58
    ang = np.arctan2(ys - cy, xs - cx)
    wob = 1 + 0.09 * np.sin(3 * ang + rng.uniform(0, 6)) + 0.06 * np.sin(5 * ang + rng.uniform(0, 6))
    r = np.sqrt(((xs - cx) / (w / 2 - 1)) ** 2 + ((ys - cy) / (h * 0.58 - 1)) ** 2)
    solid = (r < wob) & (ys <= h - 2)
    # Sphere-like light from the upper left plus facets.
    nx = (xs - cx) / (w / 2)
    ny = (ys - cy) / (h / 2)
    facet = np.floor((nx * 3 + ny * 2 + 10) * 1.3) % 3
    shade = 0.35 + 0.35 * nx + 0.3 * ny + 0.06 * facet + 0.12 * (smooth_noise(rng, h, w, 4) - 0.5)
    idx = np.zeros((h, w), np.uint8)
    q = quantize(shade, STONE)
    idx[solid] = q[solid]
    cap = snow_cap(solid, h * 0.32, rng, 0, lit_bias=0.9)
    # The snow cap's lower edge is wavy.
    qs = quantize(0.05 + 0.35 * np.clip(nx + 0.3, 0, 1) + 0.1 * ny, SNOW[:20])
    idx[cap] = qs[cap]
    return outline(grow(idx, 1), dark=STONE[-1], soft=STONE[-3])


def lamp_post():
    w, h = 27, 112
    idx = np.zeros((h, w), np.uint8)
    cx = w // 2
    # Post: iron, lit left edge.
    for y in range(30, h - 2):
        idx[y, cx - 1] = STEEL[9]
        idx[y, cx] = STEEL[12]
        idx[y, cx + 1] = STEEL[14]
    # Foot.
    for y in range(h - 8, h):
        for x in range(cx - 4, cx + 5):
            idx[y, x] = STEEL[10 if x < cx else 13]
    idx[h - 9, cx - 3:cx + 4] = STEEL[8]
    # Lantern: cap, glass with flame, base.
    idx[8:11, cx - 7:cx + 8] = STEEL[11]
    idx[7, cx - 5:cx + 6] = STEEL[9]
    idx[5:7, cx - 2:cx + 3] = STEEL[12]
    for y in range(11, 28):
        for x in range(cx - 6, cx + 7):
            d = math.hypot((x - cx) / 6.0, (y - 19) / 8.0)
            idx[y, x] = 253 if d < 0.35 else LAMP[min(7, int(d * 6))]
    idx[11:28, cx - 6] = STEEL[10]
    idx[11:28, cx + 6] = STEEL[13]
    idx[11:28, cx] = np.where(np.arange(11, 28) % 2 == 0, STEEL[12], idx[11:28, cx])
    idx[28:31, cx - 5:cx + 6] = STEEL[11]
    # Snow on the cap.
    idx[6, cx - 3:cx + 4] = SNOW[2]
    idx[7, cx - 6:cx + 5] = SNOW[4]
    idx[8, cx - 7:cx - 1] = SNOW[8]
    return outline(grow(idx, 1), dark=NIGHT[-1], soft=NIGHT[-3])


def fence_segment(length, rng):
    """Horizontal fence: posts every 26 px, two rails, snow on top."""
    h = 38
    w = length
    idx = np.zeros((h, w), np.uint8)
    tex = smooth_noise(rng, h, w, 2)
    rail_rows = [(12, 16), (24, 28)]
    for (r0, r1) in rail_rows:
        for y in range(r0, r1):
            s = 0.25 + 0.5 * (y - r0) / (r1 - r0) + 0.2 * (tex[y] - 0.5)
            idx[y, :] = quantize(s[None, :], WOOD[2:], 0, y)[0]
        idx[r0 - 1, :] = SNOW[3]
        idx[r0 - 2, ::3] = SNOW[6]
    for px in range(3, w - 5, 26):
        for y in range(2, h):
            for x in range(px, px + 6):
                s = 0.2 + 0.6 * (x - px) / 5 + 0.1 * (tex[y, x] - 0.5)
                idx[y, x] = quantize(np.array([[s]]), BARK[1:], x, y)[0, 0]
        idx[0:3, px:px + 6] = SNOW[2]
        idx[0, px] = 0
        idx[0, px + 5] = 0
    return outline(grow(idx, 1), dark=BARK[-1], soft=BARK[-4])


def cabin(rng):
    """Log cabin, gable end facing the viewer; returns (sprite, wall bottom row in sprite)."""
    w, h = 210, 200
    idx = np.zeros((h, w), np.uint8)
    wall_top, wall_bot = 100, 194
    wx0, wx1 = 18, 192
    tex = smooth_noise(rng, h, w, 3)
    # Log wall: rounded logs, lit from above-left.
    for y in range(wall_top, wall_bot):
        k = (y - wall_top) % 9
        s = np.full(w, 0.2 + 0.08 * k) + 0.25 * (tex[y] - 0.5) + 0.12 * np.arange(w) / w
        if k == 8:
            s[:] = 0.95
        idx[y, wx0:wx1] = quantize(s[None, wx0:wx1], BARK, wx0, y)[0]
    # Log ends poking out at the corners.
    for y in range(wall_top, wall_bot, 9):
        for cx in (wx0 - 3, wx1 + 2):
            for yy in range(y + 1, y + 8):
                for xx in range(cx - 3, cx + 4):
                    d = math.hypot(xx - cx, (yy - y - 4) * 0.9)
                    if d < 3.8:
                        idx[yy, xx] = WOOD[1 + int(d * 2)] if d < 3 else BARK[12]
    # Stone footing.
    for y in range(wall_bot, h - 1):
        for x in range(wx0 - 4, wx1 + 4):
            s = 0.45 + 0.3 * ((x // 7 + y // 3) % 2) * 0.5 + 0.2 * (tex[y, x] - 0.5)
            idx[y, x] = STONE[int(np.clip(s, 0, 1) * 11)]
    # Door with lintel and a snow step.
    dx0, dx1, dy0 = 92, 122, 138
    for y in range(dy0, wall_bot):
        for x in range(dx0, dx1):
            plank = ((x - dx0) % 7 == 0)
            idx[y, x] = WOOD[13] if plank else WOOD[8 + (x - dx0) * 4 // (dx1 - dx0)]
    idx[dy0 - 3:dy0, dx0 - 4:dx1 + 4] = BARK[11]
    idx[dy0 - 4, dx0 - 4:dx1 + 4] = SNOW[4]
    idx[166:169, dx1 - 7:dx1 - 4] = 216
    # Two lit windows: warm glass, cross bars, frame, snow on the sill.
    for (x0, x1) in ((34, 72), (140, 178)):
        y0, y1 = 128, 164
        ys_, xs_ = np.mgrid[y0:y1, x0:x1]
        d = np.hypot((xs_ - (x0 + x1) / 2) / (x1 - x0), (ys_ - (y0 + y1) / 2) / (y1 - y0))
        glass = quantize(np.clip(d * 1.6 + 0.08 * (ys_ - y0) / (y1 - y0), 0, 1), [253] + LAMP[:9], x0, y0)
        idx[y0:y1, x0:x1] = glass
        idx[y0:y1, (x0 + x1) // 2 - 1:(x0 + x1) // 2 + 1] = WOOD[12]
        idx[(y0 + y1) // 2, x0:x1] = WOOD[12]
        idx[y0 - 3:y0, x0 - 3:x1 + 3] = WOOD[11]
        idx[y0:y1, x0 - 3:x0] = WOOD[9]
        idx[y0:y1, x1:x1 + 3] = WOOD[13]
        idx[y1:y1 + 3, x0 - 4:x1 + 4] = WOOD[10]
        idx[y1, x0 - 4:x1 + 4] = SNOW[2]
        idx[y1 + 1, x0 - 3:x1 + 3] = SNOW[6]
    # Roof: the near slope seen from above, ridge along the top, hipped ends, snow lumps.
    ry0, ry1 = 8, 108
    lumps = smooth_noise(rng, h, w, 7)
    for y in range(ry0, ry1):
        t = (y - ry0) / (ry1 - ry0)
        inset = int(14 * (1 - t))
        for x in range(2 + inset, w - 2 - inset):
            u = (x - w / 2) / (w / 2)
            s = 0.22 + 0.14 * t + 0.16 * u + 0.34 * (lumps[y, x] - 0.5) + 0.1 * (tex[y, x] - 0.5)
            if x - (2 + inset) < 3:
                s -= 0.08                  # lit hip edge on the left
            if (w - 3 - inset) - x < 3:
                s += 0.18                  # shaded hip edge on the right
            if y - ry0 < 4:
                s -= 0.06 * (4 - (y - ry0))  # ridge cap catching the light
            idx[y, x] = SNOW[int(np.clip(s, 0, 1) * 26 + BAYER[y % 4, x % 4] - 0.5)]
    # Snow lip hanging over the eave, its underside in shade.
    for x in range(2, w - 2):
        sag = int(1.5 + 1.5 * math.sin(x * 0.21) + 1.2 * math.sin(x * 0.07 + 1))
        for k in range(sag + 3):
            y = ry1 - 9 + k
            idx[y, x] = SNOW[2 + k * 2] if k < sag + 1 else SNOW[22]
    # Eave edge: dark wood fascia, then icicles.
    idx[ry1 - 4:ry1, 2:w - 2] = WOOD[12]
    for x in range(6, w - 6, 5):
        ln = int(rng.integers(2, 9))
        idx[ry1:ry1 + ln, x] = ICE[3]
        idx[ry1:ry1 + ln // 2, x + 1] = ICE[6]
    # The chimney's shadow falls across the roof snow to the lower right.
    for y in range(42, 58):
        for x in range(172 + (y - 42) // 2, 180 + (y - 42)):
            if idx[y, x] in SNOW:
                idx[y, x] = SNOW[min(len(SNOW) - 1, SNOW.index(int(idx[y, x])) + 7)]
    # Chimney: brick courses with light mortar, front face lit, side face in shade.
    for y in range(2, 42):
        course = (y - 2) // 5
        for x in range(150, 172):
            side = x >= 165
            if (y - 2) % 5 == 4 or ((x - 150 + 5 * (course % 2)) % 10 == 0 and not side):
                idx[y, x] = STONE[3] if not side else STONE[6]      # mortar
            else:
                base = 0.3 + 0.12 * ((x * 7 + course * 3) % 3) / 2 + (0.35 if side else 0.0)
                idx[y, x] = STONE[int(np.clip(base + 0.15 * (tex[y, x] - 0.5), 0, 1) * 11)]
    idx[0:3, 148:174] = SNOW[1]
    idx[2, 148:174] = SNOW[6]
    idx[3, 150:172] = SNOW[12]
    idx = outline(grow(idx, 1), dark=NIGHT[-1], soft=NIGHT[-4])
    return idx, wall_bot + 1 + 5


def reeds(rng, n, width):
    h = 34
    idx = np.zeros((h, width), np.uint8)
    for _ in range(n):
        x = int(rng.integers(1, width - 2))
        ln = int(rng.integers(14, h - 2))
        lean = rng.uniform(-0.25, 0.25)
        for k in range(ln):
            y = h - 1 - k
            xx = int(round(x + lean * k))
            if 0 <= xx < width:
                idx[y, xx] = REED[2 + (k * 5) // ln] if k < ln - 5 else REED[7]
        # Seed head.
        top = h - ln
        xx = int(round(x + lean * ln))
        if 0 <= xx < width - 1 and top >= 2:
            idx[top - 2:top + 3, xx] = BARK[12]
            idx[top - 2, xx] = SNOW[3]
    return idx


def disc_shade(w, h, cx, cy, r):
    """Inside-mask and light-from-upper-left shade of a disc."""
    ys, xs = np.mgrid[0:h, 0:w]
    nx, ny = (xs - cx) / r, (ys - cy) / r
    inside = nx * nx + ny * ny <= 1.0
    return inside, 0.15 + 0.38 * (nx + ny + 1.2) / 2.4 + 0.25 * (nx * nx + ny * ny)


def woodpile(rng):
    """Split logs stacked in rows, their cut ends towards the viewer, snow on top."""
    w, h = 64, 40
    idx = np.zeros((h, w), np.uint8)
    r = 5.2
    rows = [(33, 6), (24, 5), (15, 4)]
    for ri, (cy, n) in enumerate(rows):
        x0 = w / 2 - (n - 1) * r
        for k in range(n):
            cx = x0 + k * 2 * r + rng.uniform(-0.6, 0.6)
            inside, sh = disc_shade(w, h, cx, cy, r)
            ys, xs = np.mgrid[0:h, 0:w]
            ring = np.hypot(xs - cx, ys - cy)
            q = quantize(0.1 + 0.5 * (ring / r) ** 2 + 0.15 * (xs - cx) / r, WOOD[:12])
            q = np.where(ring > r - 1.3, BARK[9], q)        # bark rim
            q = np.where((ring < 0.8), WOOD[9], q)          # heart
            idx[inside] = q[inside]
    solid = idx > 0
    cap = snow_cap(solid, 3, rng, 0, lit_bias=0.8)
    ys, xs = np.mgrid[0:h, 0:w]
    qs = quantize(0.05 + 0.3 * xs / w, SNOW[:16])
    idx[cap] = qs[cap]
    return outline(grow(idx, 1), dark=BARK[-1], soft=BARK[-4])


def snowman():
    w, h = 40, 58
    idx = np.zeros((h, w), np.uint8)
    for (cy, r) in ((44, 13), (26, 9.5), (12, 7)):
        inside, sh = disc_shade(w, h, w / 2, cy, r)
        q = quantize(sh * 0.8, SNOW[:26])
        idx[inside] = q[inside]
    cx = w // 2
    # Coal eyes and buttons, a carrot nose pointing right, a red scarf.
    for (x, y) in ((cx - 3, 10), (cx + 2, 10), (cx, 23), (cx, 28), (cx, 40)):
        idx[y, x] = NIGHT[-1]
        idx[y, x + 1] = NIGHT[-2]
    idx[13, cx:cx + 6] = [LAMP[6], LAMP[6], LAMP[7], LAMP[8], LAMP[9], LAMP[10]]
    idx[14, cx:cx + 3] = LAMP[9]
    for y in (17, 18, 19):
        for x in range(cx - 8, cx + 9):
            if idx[y, x]:
                idx[y, x] = 124 + (y - 17) * 3 + (1 if x > cx + 3 else 0)
    for y in range(19, 27):
        idx[y, cx + 4] = 126 + (y - 19) // 3
        idx[y, cx + 5] = 128
    # Stick arms.
    for k in range(11):
        idx[24 - k // 2, max(0, cx - 9 - k)] = BARK[6]
        idx[24 - k // 2, min(w - 1, cx + 9 + k)] = BARK[8]
    idx[18, 1] = BARK[6]
    idx[18, w - 2] = BARK[8]
    return outline(grow(idx, 1), dark=NIGHT[-2], soft=STEEL[8])


def bush(rng, width):
    """A low evergreen shrub buried in snow: a snowy mound with dark needles peeping out."""
    h = int(width * 0.55)
    w = width
    ys, xs = np.mgrid[0:h, 0:w]
    cx, cy = w / 2, h * 0.95
    ang = np.arctan2(ys - cy, xs - cx)
    wob = 1 + 0.12 * np.sin(5 * ang + rng.uniform(0, 6)) + 0.07 * np.sin(9 * ang)
    r = np.hypot((xs - cx) / (w / 2 - 1), (ys - cy) / (h * 0.95 - 1))
    solid = r < wob
    tex = smooth_noise(rng, h, w, 3)
    nx = (xs - cx) / (w / 2)
    green = solid & (tex > 0.55) & (r > 0.35)
    idx = np.zeros((h, w), np.uint8)
    qs = quantize(0.08 + 0.35 * np.clip(nx + 0.4, 0, 1.4) + 0.2 * (ys / h), SNOW[:24])
    idx[solid] = qs[solid]
    qg = quantize(0.3 + 0.4 * np.clip(nx + 0.5, 0, 1) + 0.2 * tex, PINE)
    idx[green] = qg[green]
    return outline(grow(idx, 1), dark=PINE[-1], soft=SNOW[24])


# ---------------------------------------------------------------- scene

class Scene:
    def __init__(self):
        self.rng = np.random.default_rng(SEED)
        self.shade = np.zeros((H, W), np.float32)  # ground shade
        self.img = np.zeros((H, W), np.uint8)
        self.base = np.zeros((H, W), bool)         # drawn bases before widening
        self.fg = np.zeros((H, W), bool)
        self.shadow = np.zeros((H, W), np.float32)
        self.objects = []                           # (base_y, x, y, sprite, kind)
        self.glow = np.zeros((H, W), np.float32)
        self.path = np.zeros((H, W), np.float32)
        self.pond = np.zeros((H, W), bool)

    # -- placement
    def add(self, sprite, cx, base_y, kind, footprint=None, cast=1.0):
        h, w = sprite.shape
        x = int(round(cx - w / 2))
        y = int(base_y - h + 1)
        self.objects.append((base_y, x, y, sprite, kind))
        if footprint is not None:
            fx0, fx1, fy0, fy1, shape = footprint
            self.mark_footprint(fx0, fx1, fy0, fy1, shape)
        if cast > 0:
            self.cast_shadow(sprite, x, y, base_y, cast)

    def mark_footprint(self, x0, x1, y0, y1, shape):
        x0, x1 = max(0, int(x0)), min(W - 1, int(x1))
        y0, y1 = max(0, int(y0)), min(H - 1, int(y1))
        if x1 < x0 or y1 < y0:
            return
        ys, xs = np.mgrid[y0:y1 + 1, x0:x1 + 1]
        if shape == "ellipse":
            cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
            rx, ry = max((x1 - x0) / 2, 0.5), max((y1 - y0) / 2, 0.5)
            sel = ((xs - cx) / rx) ** 2 + ((ys - cy) / ry) ** 2 <= 1.0
        else:
            sel = np.ones_like(xs, bool)
        self.base[y0:y1 + 1, x0:x1 + 1] |= sel

    def cast_shadow(self, sprite, x, y, base_y, strength):
        """A squashed copy of the silhouette thrown to the lower right of the base."""
        h, w = sprite.shape
        sil = (sprite > 0).astype(np.float32)
        sh_h = max(2, int(h * 0.32))
        im = Image.fromarray(sil * 255).convert("L").resize((w, sh_h), Image.BILINEAR)
        a = np.asarray(im).astype(np.float32) / 255
        # Shear to the right as it goes up (light from the upper left).
        out = np.zeros((sh_h, w + sh_h), np.float32)
        for r in range(sh_h):
            off = int((sh_h - r) * 0.9)
            out[r, off:off + w] = a[r]
        out = out[::-1]  # lying on the ground, falling toward the viewer
        oy = base_y - 2
        ox = x + 4
        y0, y1 = max(0, oy), min(H, oy + out.shape[0])
        x0, x1 = max(0, ox), min(W, ox + out.shape[1])
        if y1 > y0 and x1 > x0:
            self.shadow[y0:y1, x0:x1] = np.maximum(self.shadow[y0:y1, x0:x1],
                                                   out[y0 - oy:y1 - oy, x0 - ox:x1 - ox] * strength)

    # -- ground
    def ground(self):
        rng = self.rng
        hfield = fbm(rng, H, W, [180, 90, 45, 20], [1.0, 0.6, 0.3, 0.15])
        gy, gx = np.gradient(blur(hfield, 2))
        slope = (gx + gy) * 60      # facing up-left is lit
        fine = fbm(rng, H, W, [6, 3], [0.6, 0.4])
        ys, xs = np.mgrid[0:H, 0:W]
        dusk = 0.16 * (xs + ys) / (W + H)  # light from the upper left fades across the map
        soft = blur(hfield, 6)
        self.shade = 0.33 + 0.22 * soft + 0.55 * np.clip(slope, -0.25, 0.4) + 0.05 * fine + dusk
        # Wind ripples: faint diagonal streaks.
        ripple = np.sin((xs * 0.9 + ys * 0.35) * 0.09 + hfield * 18) * 0.02
        self.shade += ripple

    def trodden_path(self, points, width):
        img = Image.new("L", (W, H), 0)
        d = ImageDraw.Draw(img)
        curve = catmull(points)
        d.line(curve, fill=255, width=width, joint="curve")
        for p in curve:
            d.ellipse([p[0] - width / 2, p[1] - width / 2, p[0] + width / 2, p[1] + width / 2], fill=255)
        core = np.asarray(img).astype(np.float32) / 255
        soft = blur(core, 3)
        self.path = np.maximum(self.path, soft)
        # Footprints: pairs of small dents along the curve.
        fp = Image.new("L", (W, H), 0)
        fd = ImageDraw.Draw(fp)
        dist = 0.0
        side = 1
        for a, b in zip(curve, curve[1:]):
            seg = math.hypot(b[0] - a[0], b[1] - a[1])
            dist += seg
            if dist > 11 and seg > 0:
                dist = 0
                nx, ny = -(b[1] - a[1]) / seg, (b[0] - a[0]) / seg
                px, py = b[0] + nx * 4 * side, b[1] + ny * 4 * side
                fd.ellipse([px - 1.5, py - 1, px + 1.5, py + 1.2], fill=255)
                side = -side
        self.footprints = np.maximum(getattr(self, "footprints", np.zeros((H, W), np.float32)),
                                     np.asarray(fp).astype(np.float32) / 255)

    def light_pool(self, cx, cy, rx, ry, strength):
        ys, xs = np.mgrid[0:H, 0:W]
        d = ((xs - cx) / rx) ** 2 + ((ys - cy) / ry) ** 2
        self.glow = np.maximum(self.glow, strength * np.clip(1 - d, 0, 1) ** 1.5)

    def frozen_pond(self, cx, cy, rx, ry):
        rng = self.rng
        ys, xs = np.mgrid[0:H, 0:W]
        ang = np.arctan2(ys - cy, xs - cx)
        wob = 1 + 0.08 * np.sin(3 * ang + 1.0) + 0.05 * np.sin(7 * ang + 2.0)
        r = np.sqrt(((xs - cx) / rx) ** 2 + ((ys - cy) / ry) ** 2)
        ice = r < wob
        self.pond = ice
        # Ice shading: deep teal towards the lower right, sheen streaks, snow dust.
        sheen = np.sin((xs - ys * 2.4) * 0.05) * 0.08 + np.sin((xs - ys * 2.4) * 0.013) * 0.1
        s = 0.38 + 0.3 * (r / wob) * ((xs - cx) / rx + (ys - cy) / ry + 1) * 0.5 + sheen
        s += 0.12 * (smooth_noise(rng, H, W, 12) - 0.5)
        q = quantize(s, ICE)
        pix = np.where(ice, q, 0).astype(np.uint8)
        # Cracks: random walks in dark ice with a light edge.
        for _ in range(14):
            a = rng.uniform(0, 2 * math.pi)
            x, y = cx + rng.uniform(-0.6, 0.6) * rx, cy + rng.uniform(-0.5, 0.5) * ry
            ln = int(rng.integers(25, 80))
            for _k in range(ln):
                a += rng.uniform(-0.5, 0.5)
                x += math.cos(a) * 1.2
                y += math.sin(a) * 0.7
                xi, yi = int(x), int(y)
                if 0 <= xi < W - 1 and 0 <= yi < H - 1 and ice[yi, xi]:
                    pix[yi, xi] = ICE[12]
                    if ice[yi - 1, xi] and pix[yi - 1, xi] != ICE[12]:
                        pix[yi - 1, xi] = ICE[1]
                if rng.random() < 0.04:   # side crack
                    a += rng.choice([-1.2, 1.2])
        # Snow drifted onto the ice near the rim and in patches.
        dust = (smooth_noise(rng, H, W, 9) > 0.8) | (r / wob > 0.93 - 0.08 * smooth_noise(rng, H, W, 5))
        self.ice_pixels = pix
        self.ice_dust = dust & ice
        self.pond_r = r / wob

    # -- compose
    def render(self):
        s = self.shade.copy()
        s += 0.6 * blur(self.shadow, 1.5)
        # Trodden snow is flatter and a little darker; its banks catch light.
        bank = np.clip(blur(self.path, 5) - self.path, 0, 1)
        s = s * (1 - 0.7 * self.path) + self.path * 0.5 - bank * 0.25
        s += 0.16 * self.footprints
        # The pond's rim: snow banked up around the ice.
        if hasattr(self, "pond_r"):
            rim = (self.pond_r > 1.0) & (self.pond_r < 1.14)
            s[rim] -= 0.12
        s = np.clip(s, 0, 1)
        img = quantize(s, SNOW)
        # Warm light on the snow near the lamp and the windows.
        ys, xs = np.mgrid[0:H, 0:W]
        # Warm light: the pool's strength picks a step of the warm ramp (dithered), its
        # rim dissolves into the snow through the ordered pattern.
        g = self.glow
        warm = g + (bayer(H, W) - 0.5) * 0.5 > 0.45
        level = np.clip(1.0 - g * 1.1 + s * 0.35, 0, 1)
        wq = quantize(level, WARM_SNOW, spread=1.2)
        img = np.where(warm, wq, img)
        # Sparkle: rare glints on lit snow.
        glints = (self.rng.random((H, W)) < 0.0025) & (s < 0.35) & ~warm
        img[glints] = GLINT
        # Pond ice with its dusting of snow.
        if hasattr(self, "ice_pixels"):
            ice = self.pond
            img = np.where(ice, self.ice_pixels, img)
            dq = quantize(np.clip(s * 0.8 + 0.1, 0, 1), SNOW[4:26])
            img = np.where(self.ice_dust, dq, img)
            # Dark edge where the ice meets the snow bank.
            edge = ice & ~(np.roll(ice, 1, 0) & np.roll(ice, -1, 0) & np.roll(ice, 1, 1) & np.roll(ice, -1, 1))
            img[edge] = ICE[14]
        self.img = img.astype(np.uint8)
        # Objects, far to near.
        self.owner = np.full((H, W), -1, np.int16)    # the object drawn last over each pixel
        self.drawn = sorted(self.objects, key=lambda o: (o[0], o[1]))
        cut = foreground_cut()
        for k, (base_y, x, y, sprite, kind) in enumerate(self.drawn):
            h, w = sprite.shape
            y0, y1 = max(0, y), min(H, y + h)
            x0, x1 = max(0, x), min(W, x + w)
            if y1 <= y0 or x1 <= x0:
                continue
            sub = sprite[y0 - y:y1 - y, x0 - x:x1 - x]
            op = sub > 0
            self.img[y0:y1, x0:x1][op] = sub[op]
            self.owner[y0:y1, x0:x1][op] = k
            # A pixel's foreground bit follows the object drawn last over it, so the low
            # part of a near object never inherits the bit of a tall one behind it. Only
            # what lies above the head of a hero standing level with the base may cover.
            region = self.fg[y0:y1, x0:x1]
            if kind == "tall":
                rows = np.arange(y0, y1)[:, None]
                cover = op & (rows < base_y - cut)
                region[op] = cover[op]
            else:
                region[op] = False


# ---------------------------------------------------------------- walking

_HERO = []


def hero_mask():
    """Union of the hero's frames' opaque pixels (96 x 66), from the committed sprites."""
    if not _HERO:
        u = None
        for name in sorted(os.listdir(HERO_FRAMES)):
            if name.endswith(".png"):
                a = np.asarray(Image.open(os.path.join(HERO_FRAMES, name)).convert("RGBA")).astype(int)
                op = ~((a[..., 0] == 255) & (a[..., 1] == 0) & (a[..., 2] == 255)) & (a[..., 3] > 0)
                u = op if u is None else u | op
        _HERO.append(u)
    return _HERO[0]


def foot_row():
    """The hero's lowest drawn row relative to its box centre (its boots' soles)."""
    return int(np.nonzero(hero_mask().any(axis=1))[0].max()) - BOX_CY


def foreground_cut():
    """Rows above an object's base a hero standing level with it reaches up to."""
    rows = np.nonzero(hero_mask().any(axis=1))[0]
    return int(rows.max() - rows.min()) + SAME_DEPTH


def hero_overlap(a):
    """For every centre position over the map, how many hero pixels fall on set pixels of
    a (an H x W bool array, or a window (a, y0, x0)): a correlation done with FFTs."""
    m = hero_mask().astype(np.float64)
    if isinstance(a, tuple):
        a, wy, wx = a
    else:
        wy = wx = 0
    ha, wa = a.shape
    hm, wm = m.shape
    fh, fw = ha + hm - 1, wa + wm - 1
    full = np.fft.irfft2(np.fft.rfft2(a.astype(np.float64), (fh, fw)) *
                         np.fft.rfft2(m[::-1, ::-1], (fh, fw)), (fh, fw))
    full = np.rint(full).astype(np.int32)
    # full[u, v] counts hero pixels when the frame's top-left is at (wx + v - wm + 1, wy + u - hm + 1).
    out = np.zeros((H, W), np.int32)
    cy0, cx0 = wy - hm + 1 + BOX_CY, wx - wm + 1 + BOX_CX
    y0, y1 = max(0, cy0), min(H, cy0 + fh)
    x0, x1 = max(0, cx0), min(W, cx0 + fw)
    if y1 > y0 and x1 > x0:
        out[y0:y1, x0:x1] = full[y0 - cy0:y1 - cy0, x0 - cx0:x1 - cx0]
    return out


def run_max(a, r, axis):
    """True where a set pixel lies within r steps along the axis (integer prefix sums)."""
    n = a.shape[axis]
    pad = [(0, 0), (0, 0)]
    pad[axis] = (r + 1, r)
    c = np.cumsum(np.pad(a.astype(np.int32), pad), axis=axis)
    return (np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis) - np.take(c, np.arange(n), axis=axis)) > 0


def dilate(a, rx, ry):
    return run_max(run_max(a, rx, 1), ry, 0)


def erode(a, rx, ry):
    return ~dilate(~a, rx, ry)


def shift_or(a, x0, x1, y0, y1):
    """Positions c where a holds a pixel within columns c+x0..c+x1 and rows c+y0..c+y1."""
    out = np.zeros_like(a)
    for dy in range(y0, y1 + 1):
        row = np.zeros_like(a)
        for dx in range(x0, x1 + 1):
            ys, yd = (slice(dy, H), slice(0, H - dy)) if dy >= 0 else (slice(0, H + dy), slice(-dy, H))
            xs, xd = (slice(dx, W), slice(0, W - dx)) if dx >= 0 else (slice(0, W + dx), slice(-dx, W))
            row[yd, xd] |= a[ys, xs]
        out |= row
    return out


def flood(free, start):
    """4-connected component of free holding start (y, x)."""
    seen = np.zeros(free.size, bool)
    f = free.ravel()
    s = start[0] * W + start[1]
    seen[s] = True
    todo = [s]
    while todo:
        nxt = []
        for p in todo:
            x = p % W
            for q in (p - W, p + W, p - 1 if x > 0 else -1, p + 1 if x < W - 1 else -1):
                if 0 <= q < f.size and f[q] and not seen[q]:
                    seen[q] = True
                    nxt.append(q)
        todo = nxt
    return seen.reshape(H, W)


def components(mask):
    """Sizes of the 8-connected components of mask, with one pixel of each."""
    seen = np.zeros(mask.size, bool)
    f = mask.ravel()
    out = []
    for s in np.flatnonzero(f):
        if seen[s]:
            continue
        seen[s] = True
        todo, n = [s], 0
        while todo:
            p = todo.pop()
            n += 1
            x = p % W
            for dy in (-W, 0, W):
                for dx in (-1, 0, 1):
                    if (dx == -1 and x == 0) or (dx == 1 and x == W - 1):
                        continue
                    q = p + dy + dx
                    if 0 <= q < f.size and f[q] and not seen[q]:
                        seen[q] = True
                        todo.append(q)
        out.append((n, s % W, s // W))
    return out


def hero_cover(positions, wy, wx, h, w):
    """For the window of h x w map pixels at (wy, wx): how many of the given centre
    positions draw a hero pixel there (a convolution done with FFTs)."""
    m = hero_mask().astype(np.float64)
    hm, wm = m.shape
    # Positions that can touch the window: frame top-left within (wy - hm + 1 .. wy + h - 1).
    py0, px0 = wy - hm + 1 + BOX_CY, wx - wm + 1 + BOX_CX
    ph, pw = h + hm - 1, w + wm - 1
    sub = np.zeros((ph, pw), np.float64)
    y0, y1 = max(0, py0), min(H, py0 + ph)
    x0, x1 = max(0, px0), min(W, px0 + pw)
    if y1 > y0 and x1 > x0:
        sub[y0 - py0:y1 - py0, x0 - px0:x1 - px0] = positions[y0:y1, x0:x1]
    fh, fw = ph + hm - 1, pw + wm - 1
    full = np.fft.irfft2(np.fft.rfft2(sub, (fh, fw)) * np.fft.rfft2(m, (fh, fw)), (fh, fw))
    return np.rint(full[hm - 1:hm - 1 + h, wm - 1:wm - 1 + w]).astype(np.int32)


def widen_foreground(sc, reach):
    """Tall scenery's lower parts that no reachable hero in front of them ever overlaps
    may cover the hero too: that spares the closed band behind them."""
    sole = foot_row()
    rows = np.arange(H)[:, None] + sole
    added = 0
    for k, (base_y, x, y, sprite, kind) in enumerate(sc.drawn):
        if kind != "tall":
            continue
        h, w = sprite.shape
        y0, y1 = max(0, y), min(H, y + h)
        x0, x1 = max(0, x), min(W, x + w)
        if y1 <= y0 or x1 <= x0:
            continue
        low = (sc.owner[y0:y1, x0:x1] == k) & ~sc.fg[y0:y1, x0:x1]
        if not low.any():
            continue
        front = reach & (rows >= base_y - SAME_DEPTH)
        free = low & (hero_cover(front, y0, x0, y1 - y0, x1 - x0) == 0)
        sc.fg[y0:y1, x0:x1] |= free
        added += int(free.sum())
    return added


def wrong_positions(sc):
    """Centre positions where the hero would be drawn in the wrong order with some object:
    covered by one it stands in front of, or drawn over the uncovered part of one it stands
    behind."""
    bad = np.zeros((H, W), bool)
    sole = foot_row()
    rows = np.arange(H)[:, None] + sole          # each position's sole row
    for k, (base_y, x, y, sprite, kind) in enumerate(sc.drawn):
        h, w = sprite.shape
        y0, y1 = max(0, y), min(H, y + h)
        x0, x1 = max(0, x), min(W, x + w)
        if y1 <= y0 or x1 <= x0:
            continue
        own = sc.owner[y0:y1, x0:x1] == k
        fg = sc.fg[y0:y1, x0:x1]
        front = rows >= base_y - SAME_DEPTH
        if (own & fg).any():
            bad |= front & (hero_overlap((own & fg, y0, x0)) > WRONG_ORDER_TOLERANCE)
        if (own & ~fg).any():
            bad |= ~front & (hero_overlap((own & ~fg, y0, x0)) > WRONG_ORDER_TOLERANCE)
    return bad


def walk_masks(sc):
    """The collision mask: closes every position where the boots would stand on a drawn base,
    the hero would be drawn in the wrong order with an object, or scenery would hide most of
    it; smooths the closed area and fills every pocket the hero cannot reach."""
    ys, xs = np.mgrid[0:H, 0:W]
    base = shift_or(sc.base, *BOOTS)
    hidden = hero_overlap(sc.fg) > MAX_HIDDEN * hero_mask().sum()
    order = wrong_positions(sc)
    px, py = xs - BOX_CX, ys - BOX_CY
    outside = (px < FRAME_X[0]) | (px > FRAME_X[1]) | (py < FRAME_Y[0]) | (py > FRAME_Y[1])
    # Small wrong-order spots (a twig tip over a boot) are not worth a wall; the rest is
    # closed with a margin of two pixels and its crevices filled.
    closed = dilate(order | hidden, 2, 2)
    closed = erode(dilate(closed, 4, 4), 4, 4)
    closed |= base | outside
    start = (HERO_START[1] + BOX_CY, HERO_START[0] + BOX_CX)
    if closed[start]:
        sys.exit("map: the hero's start is closed")
    # Everything the hero cannot reach is closed too; then the free area loses its
    # narrow slots (an opening of the free space), so the walls have no teeth.
    reach = flood(~closed, start)
    reach = erode(dilate(~reach, 3, 3), 3, 3)
    reach = flood(~reach, start)
    closed = ~reach
    # Collision pixels: the closed area shrunk by the tested box, plus the few closed
    # positions that shrinking loses, so the engine blocks at least every closed position.
    collision = erode(closed, BOX_RX, BOX_RY)
    lost = closed & ~dilate(collision, BOX_RX, BOX_RY)
    # Thin closed parts (narrower than the box) would vanish: widen them to the box.
    collision = erode(closed | dilate(lost, BOX_RX, BOX_RY), BOX_RX, BOX_RY)
    stats = {"thin positions widened": int(lost.sum())}
    return collision, stats


def build():
    sc = Scene()
    rng = sc.rng
    sc.ground()

    # Paths: from the cabin door past the lamp and the start, to the pond, the fence gate
    # and the bare trees.
    sc.trodden_path([(492, 330), (480, 380), (410, 405), (330, 410), (250, 440), (215, 500)], 22)
    sc.trodden_path([(330, 410), (360, 470), (470, 560), (610, 600), (700, 640), (760, 720), (740, 840)], 18)
    sc.trodden_path([(480, 380), (600, 420), (690, 460), (712, 505), (740, 560), (800, 600), (830, 650)], 16)

    sc.frozen_pond(230, 640, 145, 78)
    ice_x = np.where(sc.pond.any(axis=0))[0]
    ice_y = np.where(sc.pond.any(axis=1))[0]

    # Cabin, its window light and the lamp near the start.
    cab, wall_bottom = cabin(rng)
    cab_cx, cab_base = 500, 330
    cab_w = cab.shape[1]
    sc.add(cab, cab_cx, cab_base, "tall",
           footprint=(cab_cx - cab_w / 2 + 14, cab_cx + cab_w / 2 - 14, cab_base - 95, cab_base - 2, "rect"),
           cast=0.9)
    sc.light_pool(cab_cx - 52, cab_base + 16, 34, 14, 0.62)
    sc.light_pool(cab_cx + 54, cab_base + 16, 34, 14, 0.62)
    lamp = lamp_post()
    lamp_x, lamp_base = 262, 398
    sc.add(lamp, lamp_x, lamp_base, "tall", footprint=(lamp_x - 4, lamp_x + 4, lamp_base - 8, lamp_base, "rect"),
           cast=0.6)
    sc.light_pool(lamp_x, lamp_base - 2, 78, 44, 1.0)

    def add_pine(cx, base_y, height, deep=True):
        sp = pine(rng, height)
        h, w = sp.shape
        # The ground under the lowest branches, flat in the view: what lies further back
        # is kept clear of the hero by the drawing-order rule (see walk_masks).
        d = max(10, int(w * (0.14 if deep else 0.1)))
        half = max(6, int(w * (0.24 if deep else 0.12)))
        sc.add(sp, cx, base_y, "tall", footprint=(cx - half, cx + half, base_y - d, base_y, "ellipse"))

    def add_bare(cx, base_y, height):
        sp, trunk_x = bare_tree(rng, height)
        sc.add(sp, cx + sp.shape[1] / 2 - trunk_x, base_y, "tall", footprint=(cx - 6, cx + 6, base_y - 10, base_y, "rect"), cast=0.5)

    def add_rock(cx, base_y, width):
        sp = rock(rng, width)
        h, w = sp.shape
        sc.add(sp, cx, base_y, "low",
               footprint=(cx - w / 2 + 3, cx + w / 2 - 3, base_y - h * 0.75, base_y, "ellipse"), cast=0.7)

    # Pine groups inside the clearing.
    for (cx, by, hh) in [(150, 250, 190), (205, 285, 150), (110, 300, 130),
                         (700, 230, 200), (770, 260, 170), (660, 270, 120),
                         (860, 430, 180), (820, 470, 130),
                         (560, 880, 190), (630, 900, 160), (500, 915, 120),
                         (900, 760, 170), (420, 720, 110), (120, 880, 180), (200, 905, 140)]:
        add_pine(cx, by, hh)
    # Young pines, small and shallow.
    for (cx, by, hh) in [(610, 270, 70), (340, 560, 66), (760, 560, 74), (92, 520, 72), (700, 780, 64)]:
        add_pine(cx, by, hh, deep=False)
    for (cx, by, hh) in [(620, 470, 150), (130, 430, 140), (830, 640, 160), (440, 860, 130)]:
        add_bare(cx, by, hh)
    for (cx, by, ww) in [(585, 355, 42), (400, 540, 56), (362, 610, 34), (700, 700, 64), (742, 708, 36),
                         (300, 800, 60), (880, 880, 48), (100, 660, 44), (520, 640, 30)]:
        add_rock(cx, by, ww)

    # Homely things by the cabin and the path.
    pile = woodpile(rng)
    sc.add(pile, 372, 326, "low", footprint=(372 - 30, 372 + 30, 326 - 22, 326, "rect"), cast=0.6)
    man = snowman()
    sc.add(man, 545, 432, "low", footprint=(545 - 12, 545 + 12, 432 - 34, 432, "ellipse"), cast=0.6)
    for (cx, by, ww) in [(640, 338, 36), (285, 190, 30), (455, 480, 34), (180, 470, 40), (760, 410, 30),
                         (600, 760, 38), (250, 760, 34), (880, 560, 32), (130, 560, 28)]:
        b = bush(rng, ww)
        bh, bw = b.shape
        sc.add(b, cx, by, "low", footprint=(cx - bw / 2 + 3, cx + bw / 2 - 3, by - bh * 0.9, by, "ellipse"),
               cast=0.5)

    # Reeds along the pond's upper-left and right rims.
    for (cx, by, n, ww) in [(120, 612, 16, 50), (160, 588, 12, 40), (360, 640, 14, 44), (340, 680, 9, 30)]:
        sc.add(reeds(rng, n, ww), cx, by, "low", cast=0)
    # The pond itself blocks: the ice, inset a little so the feet stop on the rim.
    inner = np.asarray(Image.fromarray(sc.pond.astype(np.uint8) * 255).filter(ImageFilter.MinFilter(7))) > 0
    sc.base |= inner

    # Fence line east of the cabin, with a gate gap where the path passes, wide enough
    # for the hero to walk through without brushing the posts.
    for (x0, x1, by) in [(600, 674, 505), (756, 880, 505)]:
        seg = fence_segment(x1 - x0, rng)
        sc.add(seg, (x0 + x1) / 2, by, "low", footprint=(x0, x1, by - 6, by, "rect"), cast=0.5)

    # Border forest: rows of overlapping pines and rocks closing the map edges.
    def border_row(points, hmin, hmax):
        for (cx, by) in points:
            add_pine(cx + int(rng.integers(-8, 9)), by + int(rng.integers(-6, 7)),
                     int(rng.integers(hmin, hmax)))

    top = [(x, 95 + (x * 37) % 30) for x in range(-10, 1020, 52)]
    top2 = [(x + 26, 40 + (x * 17) % 20) for x in range(-10, 1020, 52)]
    bottom = [(x, 990 + (x * 13) % 12) for x in range(-20, 1020, 48)]
    left = [(25 + (y * 7) % 20, y) for y in range(160, 980, 46)]
    right = [(975 - (y * 11) % 20, y) for y in range(160, 980, 46)]
    border_row(top2, 150, 210)
    border_row(top, 120, 180)
    border_row(left, 120, 190)
    border_row(right, 120, 190)
    border_row(bottom, 150, 220)
    for (cx, by, ww) in [(70, 150, 60), (940, 150, 56), (60, 960, 70), (950, 950, 64), (40, 600, 50),
                         (965, 330, 48)]:
        add_rock(cx, by, ww)
    # Hard border: the hero's feet never come within reach of the map's edge.
    sc.base[:, :62] = True
    sc.base[:, 935:] = True
    sc.base[:108, :] = True
    sc.base[962:, :] = True

    sc.render()
    collision, stats = walk_masks(sc)
    # Second pass: what no hero in front can reach may cover the heroes behind.
    reach = flood(~dilate(collision, BOX_RX, BOX_RY), (HERO_START[1] + BOX_CY, HERO_START[0] + BOX_CX))
    stats["foreground added"] = widen_foreground(sc, reach)
    collision, more = walk_masks(sc)
    stats.update(more)
    return sc, collision, stats


def check(sc, collision, stats):
    """Refuses key colours and a blocked start; walks the map as the engine would and
    reports what the hero can reach."""
    img = sc.img
    bad = np.isin(img, [0, 255])
    if bad.any():
        ys, xs = np.nonzero(bad)
        sys.exit("map: key colour at (%d, %d)" % (xs[0], ys[0]))
    blocked = dilate(collision, BOX_RX, BOX_RY)
    start = (HERO_START[1] + BOX_CY, HERO_START[0] + BOX_CX)
    if blocked[start]:
        sys.exit("map: the hero's start is blocked")
    reach = flood(~blocked, start)
    ys, xs = np.nonzero(reach)
    hidden = hero_overlap(sc.fg)[reach].max() / hero_mask().sum()
    wrong = int((wrong_positions(sc) & reach).sum())
    small = [c for c in components(collision) if c[0] < 64]
    print("map: %d reachable positions, frame x %d..%d, y %d..%d; at most %.0f%% hidden; "
          "%d in the wrong order; %d collision pieces under 64 pixels %s; %s" %
          (reach.sum(), xs.min() - BOX_CX, xs.max() - BOX_CX, ys.min() - BOX_CY, ys.max() - BOX_CY,
           hidden * 100, wrong, len(small), small[:5], stats))
    if wrong or small or hidden > MAX_HIDDEN:
        sys.exit("map: the walkable area breaks the drawing order or hides the hero")
    return reach


def main():
    sc, collision, stats = build()
    reach = check(sc, collision, stats)
    pal = []
    with open(os.path.join(ASSETS, "palette", "palette.txt")) as f:
        for line in f:
            line = line.split("#")[0].split()
            if len(line) == 3:
                pal.extend(int(v) for v in line)
    assert len(pal) == 768
    os.makedirs(OUT, exist_ok=True)
    im = Image.fromarray(sc.img, "P")
    im.putpalette(pal)
    im.save(os.path.join(OUT, "falling.png"), optimize=True)
    for name, m in (("falling-collision.png", collision), ("falling-foreground.png", sc.fg)):
        Image.fromarray((m * 255).astype(np.uint8), "L").convert("1").save(os.path.join(OUT, name), optimize=True)
    if "--overlay" not in sys.argv:
        return
    rgb = np.array(pal, np.uint8).reshape(256, 3)[sc.img].astype(np.float32)
    rgb[collision] = rgb[collision] * 0.5 + np.array([255, 0, 0]) * 0.5
    rgb[sc.fg] = rgb[sc.fg] * 0.6 + np.array([0, 255, 0]) * 0.4
    # Where the middle of the boots' soles can go: blue.
    sole = np.zeros_like(reach)
    sole[:H + foot_row(), 7:] = reach[-foot_row():, :W - 7]
    rgb[sole] = rgb[sole] * 0.6 + np.array([0, 0, 255]) * 0.4
    Image.fromarray(rgb.astype(np.uint8), "RGB").save(sys.argv[sys.argv.index("--overlay") + 1])


if __name__ == "__main__":
    main()
