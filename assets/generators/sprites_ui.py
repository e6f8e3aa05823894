#!/usr/bin/python3
# Draws the window and small sprite banks: the status panel (statu), the hero's portrait
# (face), the say box size frame (saybox), the next-line marker (nextsay, 6 frames), the
# item icons (item) and the snow flakes (snow, keyed on index 0).
import os

import numpy as np

from sprites_kit import (BARK, BLUE, Canvas, GLINT, GOLD, GREY, HAIR, ICE, LAMP, MAUVE,
                         NIGHT, OUTLINE_BLUE, OUTLINE_BROWN, RED, SKIN, SNOW, SPRITES, STEEL,
                         WOOD, bevel_box, edge, ellipse, grow, line, noise, outline, poly,
                         ramp_colours, rect, shift, volume)


def out(bank, n):
    return os.path.join(SPRITES, bank, f"{n:02d}.png")


# ---- status panel --------------------------------------------------------------------

STATU_W, STATU_H = 210, 78
BAR_SLOTS = ((81, 20, 201, 26), (81, 48, 201, 54))


def wood_grain(w, h, seed, lo, hi):
    """Horizontal plank grain: stretched noise quantised into the wood ramp."""
    n = noise(h, w // 6 + 2, seed)
    n = np.repeat(n, 6, axis=1)[:, :w]
    n = 0.6 * n + 0.4 * noise(h, w, seed + 1)
    return ramp_colours(n, WOOD, lo, hi)


HEART = [".###.###.",
         "#########",
         "#########",
         "#########",
         ".#######.",
         "..#####..",
         "...###...",
         "....#...."]


def pixel_mask(w, h, x0, y0, rows):
    m = np.zeros((h, w), bool)
    for dy, r in enumerate(rows):
        for dx, c in enumerate(r):
            m[y0 + dy, x0 + dx] = c == "#"
    return m


def statu():
    cv = Canvas(STATU_W, STATU_H)
    w, h = STATU_W, STATU_H
    cv.px[:, :] = wood_grain(w, h, 7, 9, 13)
    # raised frame: light top-left, dark bottom-right, dark outline outside
    for k, (lt, dk) in enumerate(((4, 13), (6, 11), (8, 12))):
        cv.px[k, k:w - k] = WOOD[lt]
        cv.px[k:h - k, k] = WOOD[lt]
        cv.px[h - 1 - k, k:w - k] = WOOD[dk]
        cv.px[k:h - k, w - 1 - k] = WOOD[dk]
    cv.px[0, :] = OUTLINE_BROWN
    cv.px[-1, :] = OUTLINE_BROWN
    cv.px[:, 0] = OUTLINE_BROWN
    cv.px[:, -1] = OUTLINE_BROWN
    # portrait slot: the face covers (4,4)..(67,67); a recessed lip around it
    bevel_box(cv, (2, 2, 69, 69), WOOD, 3, 15, inset=True)
    cv.px[4:68, 4:68] = NIGHT[12]
    # bar slots: a dark groove one pixel larger than the bar
    for (x0, y0, x1, y1) in BAR_SLOTS:
        bevel_box(cv, (x0 - 2, y0 - 2, x1 + 2, y1 + 2), WOOD, 2, 15, inset=True)
        cv.px[y0:y1 + 1, x0:x1 + 1] = NIGHT[11]
        cv.px[y0, x0:x1 + 1] = NIGHT[12]
        for tick in range(x0 + 30, x1, 30):      # quarter marks
            cv.px[y1, tick] = NIGHT[8]
    # label plates under the bars (text rows 30..45 and 58..73)
    for y0 in (29, 57):
        plate = (96, y0, 184, y0 + 17 if y0 + 17 < h - 3 else h - 4)
        bevel_box(cv, plate, WOOD, 8, 15, inset=True)
        cv.px[plate[1] + 1:plate[3], plate[0] + 1:plate[2]] = WOOD[14]
    # gauge emblems left of the bars: a heart and a snow crystal
    heart = pixel_mask(w, h, 71, 19, HEART)
    cv.paint(grow(heart) & ~heart, NIGHT[10])
    volume(cv, heart, RED, 0, 9, 3, rim=False)
    cv.px[20, 73] = RED[0]
    star = (line(w, h, [(75, 44), (75, 56)]) | line(w, h, [(70, 50), (80, 50)]) |
            line(w, h, [(71, 46), (79, 54)]) | line(w, h, [(79, 46), (71, 54)]))
    cv.paint(grow(star) & ~star, NIGHT[10])
    cv.paint(star, ICE[1])
    cv.px[50, 75] = GLINT
    # brass studs in the corners
    for (cx, cy) in ((5, h - 6), (w - 6, 5), (w - 6, h - 6), (74, 5)):
        volume(cv, ellipse(w, h, (cx - 2, cy - 2, cx + 2, cy + 2)), GOLD, 0, 7, 2, rim=False)
    return cv


# ---- portrait ------------------------------------------------------------------------

def face():
    n = 64
    cv = Canvas(n, n)
    yy, xx = np.mgrid[0:n, 0:n]
    sky = 1.0 - (yy / n) * 0.8 - (xx / n) * 0.15
    cv.px[:, :] = ramp_colours(np.clip(sky, 0, 1), MAUVE, 4, 13)
    for (fx, fy) in ((7, 9), (52, 5), (57, 30), (4, 40), (46, 16), (15, 25)):
        cv.px[fy, fx] = SNOW[0]
    E = lambda b: ellipse(n, n, b)
    P = lambda pts: poly(n, n, pts)
    volume(cv, E((0, 46, 63, 84)), BLUE, 0, 7, 8)                      # shoulders
    hood = E((5, 1, 58, 62)) | P([(27, 5), (33, -3), (39, 5)])
    volume(cv, hood, BLUE, 0, 6, 10)
    opening = E((13, 12, 50, 60))
    cv.paint(opening, BLUE[1])                                          # the hood's lit rim
    cv.paint(E((15, 14, 48, 60)), NIGHT[10])                            # its shadowed inside
    volume(cv, E((18, 17, 45, 58)), SKIN, 0, 5, 9)
    # fringe of hair with a ragged edge
    fringe = [(17, 30), (20, 19), (31, 14), (43, 19), (46, 30)]
    for k, x in enumerate(range(44, 18, -4)):
        fringe.append((x, 26 + (3 if k % 2 else 0)))
    volume(cv, P(fringe), HAIR, 0, 4, 3)
    for ex in (24, 35):
        cv.paint(rect(n, n, (ex, 32, ex + 3, 37)), NIGHT[12])           # eyes
        cv.px[33, ex] = SNOW[0]
        cv.px[30, ex:ex + 4] = HAIR[2]                                  # soft brows
        cv.px[29, ex + 1:ex + 3] = HAIR[2]
        blush = rect(n, n, (ex - 2, 40, ex + 4, 42)) & ((yy + xx) % 2 == 0)
        cv.paint(blush, RED[0])
    cv.px[39, 30:33] = SKIN[4]                                          # nose shade
    cv.px[44, 29:34] = SKIN[6]                                          # small mouth
    cv.px[45, 30:33] = SKIN[5]
    # knitted scarf: wraps across the chin, knot and tail on the right
    wrap = E((8, 46, 56, 62))
    volume(cv, wrap, RED, 1, 9, 5)
    for y in range(49, 62, 3):
        cv.px[y, :][wrap[y, :]] = RED[7]
    volume(cv, E((38, 50, 50, 62)), RED, 1, 9, 3)                       # knot
    tail = P([(41, 58), (50, 58), (52, 64), (40, 64)])
    volume(cv, tail, RED, 2, 10, 2)
    outline_inside(cv)
    return cv


def outline_inside(cv):
    """A dark frame line round the portrait's edge."""
    cv.px[0, :] = OUTLINE_BLUE
    cv.px[-1, :] = OUTLINE_BLUE
    cv.px[:, 0] = OUTLINE_BLUE
    cv.px[:, -1] = OUTLINE_BLUE


# ---- dialogue ------------------------------------------------------------------------

def saybox():
    cv = Canvas(620, 125)
    cv.px[:, :] = 252      # never drawn: only the size counts
    return cv


def marker(k):
    """Frame k of the next-line arrow: it drops a pixel per frame and squashes at the end."""
    w, h = 16, 20
    cv = Canvas(w, h)
    dy = k if k < 5 else 4
    squash = 1 if k == 5 else 0
    tri = poly(w, h, [(2 - squash, 6 + dy + squash), (13 + squash, 6 + dy + squash),
                      (7.5, 13 + dy)])
    volume(cv, tri, GOLD, 0, 6, 3, rim=False)
    outline(cv, OUTLINE_BROWN)
    return cv


# ---- items ---------------------------------------------------------------------------

def icon_canvas():
    return Canvas(24, 24)


def potion():
    cv = icon_canvas()
    E = lambda b: ellipse(24, 24, b)
    R = lambda b: rect(24, 24, b)
    glass = E((4, 8, 19, 22)) | R((9, 3, 14, 10))
    volume(cv, glass, ICE, 0, 6, 3)
    volume(cv, E((5, 12, 18, 22)) & E((4, 8, 19, 22)), RED, 1, 10, 4)   # the draught
    volume(cv, R((8, 1, 15, 4)), BARK, 2, 10, 2)                        # cork
    cv.px[10:13, 7] = GLINT
    cv.px[14, 7] = GLINT
    outline(cv, OUTLINE_BLUE)
    return cv


def key():
    cv = icon_canvas()
    E = lambda b: ellipse(24, 24, b)
    R = lambda b: rect(24, 24, b)
    bow = E((1, 3, 11, 13)) & ~E((4, 6, 8, 10))
    shaft = R((9, 7, 21, 9)) | R((16, 9, 17, 13)) | R((20, 9, 21, 12))
    volume(cv, bow | shaft, GOLD, 0, 7, 2)
    outline(cv, OUTLINE_BROWN)
    return cv


def coin():
    cv = icon_canvas()
    E = lambda b: ellipse(24, 24, b)
    volume(cv, E((3, 3, 20, 20)), GOLD, 0, 7, 5)
    rim = edge(E((5, 5, 18, 18)))
    cv.px[rim] = GOLD[5]
    gem = poly(24, 24, [(11.5, 7), (15, 11.5), (11.5, 16), (8, 11.5)])   # embossed lozenge
    cv.px[gem & ~edge(gem)] = GOLD[2]
    cv.px[edge(gem)] = GOLD[6]
    cv.px[8, 8] = GLINT
    outline(cv, OUTLINE_BROWN)
    return cv


def scroll():
    cv = icon_canvas()
    R = lambda b: rect(24, 24, b)
    E = lambda b: ellipse(24, 24, b)
    volume(cv, R((5, 4, 18, 19)), WOOD, 0, 5, 2)       # parchment
    volume(cv, E((3, 1, 20, 6)), WOOD, 0, 6, 2)        # top roll
    volume(cv, E((3, 17, 20, 22)), WOOD, 0, 6, 2)      # bottom roll
    for y in (8, 15, 17):
        cv.px[y, 7:16] = WOOD[7]
    volume(cv, R((5, 11, 18, 13)), RED, 1, 9, 2)                # ribbon round the middle
    volume(cv, E((9, 9, 14, 15)), RED, 2, 10, 2)                # wax seal
    outline(cv, OUTLINE_BROWN)
    return cv


# ---- snow ----------------------------------------------------------------------------

# Each flake as rows of ramp steps: '.' clear (index 0), digits pick SNOW/ICE shades.
FLAKES = [
    ["0"],
    ["01", "12"],
    ["a3", "3b"],
    [".2.", "202", ".2."],
    ["313", "101", "313"],
    [".44.", "4004", "4004", ".44."],
    ["5.3.5", ".323.", "32023", ".323.", "5.3.5"],
]
FLAKE_SHADE = {"0": GLINT, "1": SNOW[2], "2": SNOW[6], "3": SNOW[10], "4": SNOW[13],
               "5": ICE[3], "a": SNOW[4], "b": ICE[1]}


def flake(rows):
    h, w = len(rows), len(rows[0])
    cv = Canvas(w, h, key=0)
    for y, r in enumerate(rows):
        for x, c in enumerate(r):
            if c != ".":
                cv.px[y, x] = FLAKE_SHADE[c]
    return cv


def main():
    statu().save(out("statu", 0))
    face().save(out("face", 0))
    saybox().save(out("saybox", 0))
    for k in range(6):
        marker(k).save(out("nextsay", k))
    for k, draw in enumerate((potion, key, coin, scroll)):
        draw().save(out("item", k))
    for k, rows in enumerate(FLAKES):
        flake(rows).save(out("snow", k))


if __name__ == "__main__":
    main()
