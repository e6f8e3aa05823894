#!/usr/bin/python3
# Draws the say window's illustration (assets/sprites/lface/00.png): QUELDRAX, a tall robed
# guide with a deep snow-dusted hood, a silver beard, eyes glowing from the shadow and a
# lantern on his staff. 200 x 230: the frame stands on the say box's top edge, so its last
# row is the figure's hem.
import os

import numpy as np

from sprites_kit import (BARK, Canvas, GLINT, GLOW, GOLD, GREY, LAMP, NIGHT, OUTLINE_PLUM,
                         SKIN, SNOW, SPRITES, VIOLET, edge, ellipse, grow, line, outline,
                         poly, rect, shift, volume)

W, H = 200, 230
OUT = os.path.join(SPRITES, "lface", "00.png")


def E(b):
    return ellipse(W, H, b)


def P(pts):
    return poly(W, H, pts)


def L(pts, width=1):
    return line(W, H, pts, width)


def R(b):
    return rect(W, H, b)


def snow_cap(cv, m, depth_rows, seed):
    """Snow lying on the upper edge of m, a few pixels deep, with a ragged lower edge."""
    rng = np.random.default_rng(seed)
    top = m & ~shift(m, 0, 1)
    cap = top.copy()
    for k in range(1, depth_rows):
        cap |= shift(top, 0, k) & m
    ragged = cap & (rng.random(cap.shape) < 0.75)
    ragged |= top
    volume(cv, ragged & m, SNOW, 0, 9, 2, rim=False)


def beard_mask():
    """A long beard, wavy at the sides, tapering to a curled point."""
    left, right = [], []
    for y in range(64, 141, 4):
        t = (y - 64) / 76.0
        half = 17 * (1 - t) ** 0.8 + 1
        wave = 1.5 * np.sin(y / 5.0)
        centre = 107 - 3 * t * t
        left.append((centre - half + wave, y))
        right.append((centre + half + wave, y))
    return P(left + right[::-1])


def main():
    cv = Canvas(W, H)
    # staff behind the figure's hand
    staff = L([(44, 34), (47, 229)], 5)
    volume(cv, staff, BARK, 1, 12, 2)
    # robe and mantle
    robe = P([(82, 72), (142, 72), (178, 218), (160, 225), (56, 225), (44, 218)])
    volume(cv, robe, VIOLET, 1, 7, 16)
    for fx, lean in ((78, -6), (100, -3), (124, 3), (148, 8)):   # folds, lit on the left
        fold = L([(fx + 4, 140), (fx + lean, 226)])
        cv.paint(fold, VIOLET[6])
        cv.paint(shift(fold, -1, 0) & robe & ~fold, VIOLET[2])
    hem = R((0, 220, W - 1, 229)) & robe
    cv.paint(hem & ~shift(hem, 0, -1), GOLD[3])
    trim = L([(110, 150), (106, 229)], 3)
    volume(cv, trim & robe, GOLD, 1, 6, 1, rim=False)
    belt = L([(80, 140), (96, 147), (112, 149), (128, 147), (144, 140)], 4) & robe
    volume(cv, belt, GOLD, 0, 6, 2)                               # rope belt
    volume(cv, L([(96, 148), (92, 180)], 3), GOLD, 1, 6, 1)      # tassel
    mantle = P([(84, 58), (138, 58), (166, 120), (112, 134), (58, 120)])
    volume(cv, mantle, VIOLET, 2, 7, 12)
    snow_cap(cv, mantle, 4, 11)
    # sleeve reaching to the staff, hand gripping it
    sleeve = P([(86, 80), (100, 96), (66, 138), (50, 134), (52, 118)])
    volume(cv, sleeve, VIOLET, 0, 7, 7)
    volume(cv, E((38, 118, 56, 136)), SKIN, 1, 6, 4)
    volume(cv, L([(46, 117), (45, 137)], 5) & ~E((38, 124, 56, 132)), BARK, 1, 12, 2)
    # hood with a drooping peak, the face lost in its shadow
    peak = P([(116, 12), (138, 8), (154, 18), (162, 36), (160, 46), (150, 34), (136, 26)])
    hood = E((74, 8, 146, 92)) | peak
    volume(cv, hood, VIOLET, 1, 7, 14)
    snow_cap(cv, hood, 3, 12)
    cv.paint(E((84, 34, 128, 90)), NIGHT[12])
    cv.paint(E((88, 40, 124, 90)) & ~E((84, 28, 136, 52)) | E((90, 44, 122, 88)), 249)
    volume(cv, beard_mask(), GREY, 0, 8, 6)
    for k, bx in enumerate((97, 103, 109, 115)):
        strand = [(bx + 2 * np.sin(y / 7.0 + k) + (106 - bx) * (y - 72) / 90.0, y)
                  for y in range(72, 128, 4)]
        cv.paint(L(strand) & beard_mask(), GREY[7])
    for ex in (95, 111):
        cv.paint(R((ex, 55, ex + 4, 56)), LAMP[2])
        cv.paint(R((ex + 1, 55, ex + 3, 55)), GLOW)
    # lantern hanging from the staff's hook
    cv.paint(L([(44, 34), (34, 30), (30, 36)], 2), GREY[11])
    cv.paint(L([(30, 36), (30, 44)]), GREY[12])
    lantern = R((20, 46, 40, 72)) | P([(18, 46), (30, 38), (42, 46)])
    volume(cv, lantern, GREY, 5, 13, 3)
    glass = R((23, 49, 37, 69))
    volume(cv, glass, LAMP, 0, 6, 4, rim=False)
    cv.paint(E((27, 55, 33, 65)), GLOW)
    for gx in (30,):
        cv.paint(L([(gx, 48), (gx, 70)]), GREY[12])
    # boot tips under the hem
    for bx in (82, 116):
        volume(cv, (E((bx, 219, bx + 20, 236)) & R((0, 0, W - 1, 229))) & ~robe, BARK, 4, 13, 3)
    # warm rim light from the lantern on the figure's left-facing edges
    body = cv.drawn()
    yy, xx = np.mgrid[0:H, 0:W]
    near = np.hypot(xx - 30, yy - 58) < 75
    rim = body & ~shift(body, 1, 0) & near & ~lantern & ~staff
    rim |= body & ~shift(body, 1, 0) & shift(rim, 0, 1)
    rim &= near & ~lantern & ~staff
    cv.px[rim] = LAMP[4]
    outline(cv, OUTLINE_PLUM)
    # a sparse glow around the lantern, over the scene behind
    yy, xx = np.mgrid[0:H, 0:W]
    dist = np.hypot(xx - 30, yy - 58)
    halo = (dist > 16) & (dist < 26) & ((xx + yy) % 2 == 0) & ((xx // 2 + yy // 2) % 2 == 0)
    halo &= ~grow(cv.drawn(), 2)    # a gap to the figure keeps the halo from walling in specks
    cv.px[halo] = LAMP[3]
    # snow settled on the hem and around the feet
    rng = np.random.default_rng(5)
    drift = R((40, 227, 182, 229)) & (rng.random((H, W)) < 0.45) & (cv.px != 255)
    cv.px[drift] = SNOW[3]
    cv.save(OUT)


if __name__ == "__main__":
    main()
