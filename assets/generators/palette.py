#!/usr/bin/python3
# Writes the one 256-colour palette (assets/palette/palette.txt) and its 16x16 swatch PNG.
# Ramps run light to dark; each is interpolated through a few hand-picked anchor colours
# so shades drift cooler as they darken, the way the scene is lit (warm light, blue shade).
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(HERE, "..", "palette")


def ramp(anchors, n):
    """n colours through the anchor list, evenly spaced, first anchor first."""
    out = []
    seg = len(anchors) - 1
    for i in range(n):
        t = i * seg / (n - 1) if n > 1 else 0.0
        k = min(int(t), seg - 1)
        f = t - k
        a, b = anchors[k], anchors[k + 1]
        out.append(tuple(int(round(a[c] + (b[c] - a[c]) * f)) for c in range(3)))
    return out


# (first index, count, role, anchors light -> dark)
RAMPS = [
    (2, 13, "night blue (dusk shadows, deep water, outlines)",
     [(120, 136, 184), (64, 78, 130), (30, 36, 72), (10, 12, 28)]),
    (16, 16, "snow in light (near-white to pale blue-grey)",
     [(252, 252, 255), (226, 233, 250), (184, 196, 230)]),
    (32, 16, "snow in shade (lavender blue)",
     [(196, 206, 236), (150, 164, 214), (100, 110, 170), (52, 56, 104)]),
    (48, 16, "ice (pale cyan to deep teal)",
     [(222, 246, 252), (150, 210, 232), (70, 140, 176), (20, 56, 84)]),
    (64, 16, "pine green (snow-dusted light to near-black)",
     [(138, 176, 150), (64, 124, 92), (26, 76, 58), (8, 30, 30)]),
    (80, 15, "bark and wood brown",
     [(206, 160, 112), (150, 100, 60), (92, 56, 34), (30, 18, 16)]),
    (96, 12, "stone grey (slightly warm)",
     [(208, 206, 200), (150, 146, 140), (92, 88, 88), (36, 34, 40)]),
    (109, 8, "skin",
     [(252, 222, 192), (224, 170, 132), (160, 104, 76), (92, 54, 44)]),
    (117, 5, "hair and leather dark brown",
     [(132, 90, 60), (82, 52, 36), (50, 28, 28)]),
    (123, 13, "cloth red (scarf)",
     [(255, 150, 130), (224, 60, 52), (150, 24, 32), (60, 10, 22)]),
    (137, 14, "lamp light (warm yellow to deep orange)",
     [(255, 250, 200), (255, 214, 110), (240, 150, 50), (170, 70, 20), (84, 30, 14)]),
    (152, 8, "cloth blue (cloak)",
     [(150, 176, 220), (80, 104, 170), (40, 50, 110), (16, 18, 48)]),
    (160, 8, "cloth violet (robes)",
     [(200, 160, 220), (140, 90, 170), (80, 44, 110), (30, 16, 48)]),
    (168, 16, "dusk mauve (snow at dusk, sky glow)",
     [(246, 214, 224), (206, 160, 190), (140, 104, 150), (70, 52, 96)]),
    (184, 16, "steel blue UI ramp",
     [(214, 226, 244), (140, 162, 206), (70, 88, 140), (18, 22, 46)]),
    (200, 16, "panel wood (window frames)",
     [(236, 188, 134), (182, 112, 74), (114, 60, 42), (46, 24, 22)]),
    (216, 8, "gold and brass",
     [(255, 240, 160), (232, 190, 70), (170, 120, 30), (80, 50, 16)]),
    (224, 8, "reed and moss (yellow-green)",
     [(214, 210, 140), (170, 160, 90), (110, 104, 56), (50, 46, 28)]),
    (232, 16, "neutral grey (white to black)",
     [(244, 244, 244), (128, 128, 128), (12, 12, 12)]),
]

FIXED = {
    0: ((0, 0, 0), "black: snow sprites' key; text on the profiler box"),
    1: ((196, 206, 222), "profiler line box (light blue grey)"),
    15: ((255, 214, 96), "frame counter text (warm soft yellow)"),
    95: ((236, 84, 36), "gauge bars (warm red-amber)"),
    108: ((86, 106, 156), "dialogue box inner outline (steel blue, mid)"),
    122: ((184, 200, 232), "dialogue box middle outline (steel blue, light)"),
    136: ((240, 236, 224), "gauge labels and dialogue text (off-white)"),
    151: ((240, 196, 72), "speaker name (gold)"),
    248: ((22, 26, 44), "deep outline blue"),
    249: ((36, 30, 40), "deep outline plum"),
    250: ((28, 34, 62), "dialogue box outer outline (steel blue, dark)"),
    251: ((48, 40, 32), "deep outline brown"),
    252: ((14, 18, 48), "dialogue box checker fill (deep night blue)"),
    253: ((255, 255, 244), "window glow core (warm white)"),
    254: ((250, 252, 255), "brightest snow glint"),
    255: ((255, 0, 255), "sprite key: never drawn (the display shows white)"),
}


def build():
    pal = [None] * 256
    role = [None] * 256
    for start, n, name, anchors in RAMPS:
        for i, c in enumerate(ramp(anchors, n)):
            if pal[start + i] is not None:
                sys.exit("palette: index %d set twice" % (start + i))
            pal[start + i] = c
            role[start + i] = "%s %d/%d" % (name, i + 1, n)
    for idx, (c, name) in FIXED.items():
        if pal[idx] is not None:
            sys.exit("palette: fixed index %d overlaps a ramp" % idx)
        pal[idx] = c
        role[idx] = name
    missing = [i for i in range(256) if pal[i] is None]
    if missing:
        sys.exit("palette: unset indices %s" % missing)
    seen = {}
    for i, c in enumerate(pal):
        key = tuple(v >> 2 for v in c)  # the display keeps 6 bits per component
        if key in seen:
            sys.exit("palette: %d and %d look the same on the display" % (seen[key], i))
        seen[key] = i
    return pal, role


def main():
    pal, role = build()
    os.makedirs(OUT_DIR, exist_ok=True)
    with open(os.path.join(OUT_DIR, "palette.txt"), "w") as f:
        f.write("# Karuvesta palette: 256 lines 'R G B  # index role', 8-bit components.\n")
        f.write("# Written by assets/generators/palette.py; edit either, the compiler reads this file.\n")
        for i, (c, r) in enumerate(zip(pal, role)):
            f.write("%3d %3d %3d  # %3d %s\n" % (c[0], c[1], c[2], i, r))
    from PIL import Image
    img = Image.new("RGB", (256, 256))
    px = img.load()
    for i, c in enumerate(pal):
        x0, y0 = (i % 16) * 16, (i // 16) * 16
        for y in range(y0, y0 + 16):
            for x in range(x0, x0 + 16):
                px[x, y] = c
    img.save(os.path.join(OUT_DIR, "palette-swatch.png"), optimize=True)


if __name__ == "__main__":
    main()
