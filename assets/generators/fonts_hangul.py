#!/usr/bin/python3
# Writes assets/fonts/hangul.txt, the 16 x 16 Johab jamo sheet (8 initial, 4 medial and 4
# final shape sets), and assets/fonts/hangul-preview.png with syllables composed from it.
# Each jamo is rendered large from NanumGothic (Debian package fonts-nanum, SIL OFL 1.1),
# thinned to a one-pixel centre line and mapped into the box its shape set gives it, so
# the strokes stay crisp single pixels at 16 x 16 whatever the box's proportions.
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = os.path.join(HERE, "..", "fonts")
OUT = os.path.join(FONTS, "hangul.txt")
PREVIEW = os.path.join(FONTS, "hangul-preview.png")
TTF = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"
RENDER_SIZE = 200
CANVAS = 260

# Compatibility jamo (U+3131..) in Johab order; index 0 is "none".
INITIALS = "ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ"
MEDIALS = "ㅏㅐㅑㅒㅓㅔㅕㅖㅗㅘㅙㅚㅛㅜㅝㅞㅟㅠㅡㅢㅣ"
FINALS = "ㄱㄲㄳㄴㄵㄶㄷㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅄㅅㅆㅇㅈㅊㅋㅌㅍㅎ"

# The engine's set-choice tables (text drawing composes with exactly these).
INITIAL_SET_NO_FINAL = [0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 3, 3, 1, 2, 4, 4, 4, 2, 1, 3, 0]
INITIAL_SET_WITH_FINAL = [0, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7, 7, 7, 6, 6, 7, 7, 7, 6, 6, 7, 5]
MEDIAL_SET_NO_FINAL = [0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1]
MEDIAL_SET_WITH_FINAL = [0, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3]
FINAL_SET_BY_MEDIAL = [0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0, 2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1]

# Boxes are (x0, y0, x1, y1), inclusive, inside the 16 x 16 cell.
INITIAL_BOX = [
    (1, 2, 8, 12),   # 0: vertical vowel, no final
    (3, 0, 12, 7),   # 1: ㅗ ㅛ ㅡ, no final
    (3, 0, 12, 6),   # 2: ㅜ ㅠ, no final
    (1, 0, 8, 7),    # 3: ㅘ ㅙ ㅚ ㅢ, no final
    (1, 0, 8, 6),    # 4: ㅝ ㅞ ㅟ, no final
    (1, 1, 8, 8),    # 5: vertical vowel with final
    (3, 0, 12, 5),   # 6: horizontal vowel with final
    (1, 0, 8, 5),    # 7: combined vowel with final
]
FINAL_BOX = [
    (2, 11, 12, 15),  # 0: after ㅏ ㅑ ㅘ
    (2, 11, 12, 15),  # 1: after ㅓ ㅕ ㅚ ㅝ ㅟ ㅢ ㅣ
    (1, 11, 13, 15),  # 2: after ㅐ ㅒ ㅔ ㅖ ㅙ ㅞ
    (2, 11, 13, 15),  # 3: after ㅗ ㅛ ㅜ ㅠ ㅡ
]

# Vowel parts: the right-hand vertical stroke group and the lower horizontal group.
# (glyph, x0, x1) for the vertical part; its rows come from the medial set.
VERTICAL_PART = {
    "ㅏ": (11, 13), "ㅐ": (10, 14), "ㅑ": (11, 13), "ㅒ": (10, 14),
    "ㅓ": (10, 13), "ㅔ": (10, 14), "ㅕ": (10, 13), "ㅖ": (10, 14), "ㅣ": (12, 12),
}
# Medial glyph -> (horizontal part or None, vertical part or None).
MEDIAL_PARTS = {
    "ㅗ": ("ㅗ", None), "ㅛ": ("ㅛ", None), "ㅜ": ("ㅜ", None), "ㅠ": ("ㅠ", None),
    "ㅡ": ("ㅡ", None), "ㅘ": ("ㅗ", "ㅏ"), "ㅙ": ("ㅗ", "ㅐ"), "ㅚ": ("ㅗ", "ㅣ"),
    "ㅝ": ("ㅜ", "ㅓ"), "ㅞ": ("ㅜ", "ㅔ"), "ㅟ": ("ㅜ", "ㅣ"), "ㅢ": ("ㅡ", "ㅣ"),
}
for v in VERTICAL_PART:
    MEDIAL_PARTS[v] = (None, v)

# Rows of the vertical part: (no final, with final); ㄱ/ㅋ sets start a row lower so the
# stroke clears the corner of the consonant.
VERTICAL_ROWS = {0: (1, 15), 1: (0, 15), 2: (1, 9), 3: (0, 9)}
# Horizontal part boxes: [final?][combined?] -> per glyph kind (ㅗ-like, ㅜ-like, ㅡ).
HORIZONTAL_BOX = {
    (False, False): {"up": (1, 9, 14, 13), "down": (1, 9, 14, 15), "flat": (1, 11, 14, 11)},
    (False, True): {"up": (0, 9, 9, 13), "down": (0, 8, 9, 14), "flat": (0, 11, 9, 11)},
    (True, False): {"up": (1, 7, 14, 9), "down": (1, 7, 14, 9), "flat": (1, 8, 14, 8)},
    (True, True): {"up": (0, 7, 9, 9), "down": (0, 7, 9, 9), "flat": (0, 8, 9, 8)},
}
HORIZONTAL_KIND = {"ㅗ": "up", "ㅛ": "up", "ㅜ": "down", "ㅠ": "down", "ㅡ": "flat"}

# Double consonants are drawn as their two letters side by side, each in half the box.
DOUBLES = {"ㄲ": "ㄱㄱ", "ㄸ": "ㄷㄷ", "ㅃ": "ㅂㅂ", "ㅆ": "ㅅㅅ", "ㅉ": "ㅈㅈ", "ㄳ": "ㄱㅅ",
           "ㄵ": "ㄴㅈ", "ㄶ": "ㄴㅎ", "ㄺ": "ㄹㄱ", "ㄻ": "ㄹㅁ", "ㄼ": "ㄹㅂ", "ㄽ": "ㄹㅅ",
           "ㄾ": "ㄹㅌ", "ㄿ": "ㄹㅍ", "ㅀ": "ㄹㅎ", "ㅄ": "ㅂㅅ"}
HALF_STRETCH = 3.0  # the halves of a double consonant may be drawn narrower


def zhang_suen(img):
    """One-pixel centre lines of a binary image (Zhang-Suen thinning)."""
    im = img.astype(np.uint8)
    while True:
        changed = False
        for step in (0, 1):
            p = np.pad(im, 1)
            n = [p[:-2, 1:-1], p[:-2, 2:], p[1:-1, 2:], p[2:, 2:],
                 p[2:, 1:-1], p[2:, :-2], p[1:-1, :-2], p[:-2, :-2]]
            count = sum(x.astype(int) for x in n)
            ring = n + [n[0]]
            trans = sum(((ring[k] == 0) & (ring[k + 1] == 1)).astype(int) for k in range(8))
            p2, p4, p6, p8 = n[0], n[2], n[4], n[6]
            if step == 0:
                cond = (p2 * p4 * p6 == 0) & (p4 * p6 * p8 == 0)
            else:
                cond = (p2 * p4 * p8 == 0) & (p2 * p6 * p8 == 0)
            kill = (im == 1) & (count >= 2) & (count <= 6) & (trans == 1) & cond
            if kill.any():
                im[kill] = 0
                changed = True
        if not changed:
            return im.astype(bool)


_FONT = None
_SKELETONS = {}


def skeleton(ch):
    global _FONT
    if ch not in _SKELETONS:
        if _FONT is None:
            if not os.path.exists(TTF):
                sys.exit(f"{TTF} missing: apt-get install fonts-nanum")
            _FONT = ImageFont.truetype(TTF, RENDER_SIZE)
        im = Image.new("L", (CANVAS, CANVAS), 0)
        ImageDraw.Draw(im).text((20, 0), ch, font=_FONT, fill=255)
        _SKELETONS[ch] = zhang_suen(np.array(im) > 127)
    return _SKELETONS[ch]


def place(cell, ch, box, max_stretch=1.6):
    """Draws jamo ch's centre line into cell, scaled into box (aspect clamped, centred)."""
    sk = skeleton(ch)
    ys, xs = np.nonzero(sk)
    x0, y0, x1, y1 = box
    sw, sh = xs.max() - xs.min(), ys.max() - ys.min()
    bw, bh = x1 - x0, y1 - y0
    sx = bw / sw if sw > 4 else None
    sy = bh / sh if sh > 4 else None
    if sx is None and sy is None:
        sx = sy = 1.0
    if sx is None:
        sx = sy
    if sy is None:
        sy = sx
    sx = min(sx, sy * max_stretch) if sw > 4 and sh > 4 else sx
    sy = min(sy, sx * max_stretch) if sw > 4 and sh > 4 else sy
    ox = x0 + (bw - sw * sx) / 2.0
    oy = y0 + (bh - sh * sy) / 2.0
    tx = np.clip(np.floor(ox + (xs - xs.min()) * sx + 0.5).astype(int), x0, x1)
    ty = np.clip(np.floor(oy + (ys - ys.min()) * sy + 0.5).astype(int), y0, y1)
    cell[ty, tx] = True


def clean(cell):
    """Drops the spare corner pixel of each one-pixel staircase step, so diagonals stay one
    pixel thin; a real corner (both arms longer than one pixel) is kept."""
    out = cell.copy()
    h, w = out.shape

    def on(x, y):
        return 0 <= x < w and 0 <= y < h and out[y, x]

    for y in range(h):
        for x in range(w):
            if not out[y, x]:
                continue
            n = sum(on(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)) - 1
            if n != 2:
                continue
            for hx in (-1, 1):
                for vy in (-1, 1):
                    if (on(x + hx, y) and on(x, y + vy) and not on(x + 2 * hx, y)
                            and not on(x, y + 2 * vy)):
                        out[y, x] = False
    return out


def place_consonant(cell, ch, box):
    """A single consonant fills the box; a double one puts its letters in two equal halves
    with a one-pixel gap (the box grows by a column when its width is even)."""
    if ch not in DOUBLES:
        place(cell, ch, box)
        return
    x0, y0, x1, y1 = box
    if (x1 - x0 + 1) % 2 == 0:
        if x0 > 0:
            x0 -= 1
        else:
            x1 += 1
    half = (x1 - x0) // 2
    place(cell, DOUBLES[ch][0], (x0, y0, x0 + half - 1, y1), HALF_STRETCH)
    place(cell, DOUBLES[ch][1], (x1 - half + 1, y0, x1, y1), HALF_STRETCH)


def initial_glyph(s, i):
    cell = np.zeros((16, 16), bool)
    place_consonant(cell, INITIALS[i - 1], INITIAL_BOX[s])
    return clean(cell)


def medial_glyph(s, m):
    cell = np.zeros((16, 16), bool)
    with_final = s >= 2
    horizontal, vertical = MEDIAL_PARTS[MEDIALS[m - 1]]
    if vertical:
        xa, xb = VERTICAL_PART[vertical]
        ya, yb = VERTICAL_ROWS[s]
        place(cell, vertical, (xa, ya, xb, yb))
    if horizontal:
        box = HORIZONTAL_BOX[(with_final, vertical is not None)][HORIZONTAL_KIND[horizontal]]
        place(cell, horizontal, box)
    return clean(cell)


def final_glyph(s, f):
    cell = np.zeros((16, 16), bool)
    place_consonant(cell, FINALS[f - 1], FINAL_BOX[s])
    return clean(cell)


def build():
    """{(group, set, index): 16x16 bool} for every jamo glyph the engine can ask for."""
    glyphs = {}
    for s in range(8):
        for i in range(1, 20):
            glyphs[("initial", s, i)] = initial_glyph(s, i)
    for s in range(4):
        for m in range(1, 22):
            glyphs[("medial", s, m)] = medial_glyph(s, m)
    for s in range(4):
        for f in range(1, 28):
            glyphs[("final", s, f)] = final_glyph(s, f)
    return glyphs


def compose(glyphs, ch):
    """The 16 x 16 syllable the engine draws for precomposed syllable ch."""
    code = ord(ch) - 0xAC00
    i, m, f = code // 588 + 1, (code // 28) % 21 + 1, code % 28
    if f:
        iset, mset = INITIAL_SET_WITH_FINAL[m], MEDIAL_SET_WITH_FINAL[i]
    else:
        iset, mset = INITIAL_SET_NO_FINAL[m], MEDIAL_SET_NO_FINAL[i]
    out = glyphs[("initial", iset, i)] | glyphs[("medial", mset, m)]
    if f:
        out = out | glyphs[("final", FINAL_SET_BY_MEDIAL[m], f)]
    return out


def write_sheet(glyphs):
    lines = ["; hangul.fnt source: 16 x 16 jamo, '#' ink, '.' blank, drawn as seen.",
             "; Written by assets/generators/fonts_hangul.py from NanumGothic",
             "; (Debian package fonts-nanum, SIL OFL 1.1)."]
    names = {"initial": INITIALS, "medial": MEDIALS, "final": FINALS}
    for (group, s, i), cell in glyphs.items():
        lines.append("")
        lines.append(f"; {names[group][i - 1]}")
        lines.append(f"{group} {s} {i}")
        for row in cell:
            lines.append("".join("#" if v else "." for v in row))
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


PREVIEW_LINES = ["한국어 눈이 온다", "겨울 밤 숲속의 오두막",
                 "가각 나낙 봐봤 뭐웠 쇠의 흙 값", "안녕하세요 퀠드락스 입니다"]


def write_preview(glyphs, scale=3):
    cols = max(len(t) for t in PREVIEW_LINES)
    img = np.zeros((len(PREVIEW_LINES) * 18 + 2, cols * 16 + 4), np.uint8)
    for row, text in enumerate(PREVIEW_LINES):
        for k, ch in enumerate(text):
            if ch == " ":
                continue
            y, x = 2 + row * 18, 2 + k * 16
            img[y:y + 16, x:x + 16] = compose(glyphs, ch) * 255
    im = Image.fromarray(255 - img).resize((img.shape[1] * scale, img.shape[0] * scale),
                                           Image.NEAREST)
    im.save(PREVIEW, optimize=True)


def main():
    os.makedirs(FONTS, exist_ok=True)
    glyphs = build()
    write_sheet(glyphs)
    write_preview(glyphs)


if __name__ == "__main__":
    main()
