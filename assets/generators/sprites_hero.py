#!/usr/bin/python3
# Draws the hero's twelve frames (assets/sprites/char/00..11.png): a small traveller in a
# blue hooded cloak, red scarf and leather boots; poses standing, stride A, stride B for
# Up, Right, Down, Left. Feet sit in rows 84..91 around column 33 (the engine's foot box
# is columns 21..45, rows 81..91). Left frames are the right ones with mirrored masks.
import os

import numpy as np

from sprites_kit import (BARK, BLUE, Canvas, HAIR, NIGHT, OUTLINE_BLUE, RED, SKIN, SPRITES,
                         WOOD, ellipse, grow, line, outline, poly, rect, render, shift)

W, H = 66, 96
OUT = os.path.join(SPRITES, "char")


def E(box):
    return ellipse(W, H, box)


def P(pts):
    return poly(W, H, pts)


def R(box):
    return rect(W, H, box)


def L(pts, width=1):
    return line(W, H, pts, width)


def boot_front(x0, y0):
    """A boot seen from front or back: 7 wide, toe rounded at the bottom."""
    return R((x0, y0, x0 + 6, y0 + 4)) | E((x0 - 1, y0 + 2, x0 + 7, y0 + 7))


def boot_side(x0, y0):
    """A boot in profile, toe to the right: shaft, foot and a rounded toe."""
    return R((x0, y0, x0 + 6, y0 + 7)) | E((x0 + 2, y0 + 3, x0 + 11, y0 + 7)) | R(
        (x0, y0 + 5, x0 + 8, y0 + 7))


LEGS = (NIGHT, 5, 11, 3)        # dark trousers
BOOTS = (HAIR, 0, 4, 3)
CLOAK = (BLUE, 0, 7, 7)
HOOD = (BLUE, 0, 6, 8)
SCARF = (RED, 1, 9, 3)
PACK = (BARK, 3, 12, 4)
ROLL = (WOOD, 1, 11, 3)


def vol(mask, shading):
    ramp, lo, hi, rnd = shading
    return ("vol", mask, ramp, lo, hi, rnd)


def front_or_back(pose, back):
    b = 1 if pose else 0                    # the body dips on stride frames
    lift = {0: (0, 0), 1: (0, 3), 2: (3, 0)}[pose]   # (left, right) foot raised
    ops = []
    # legs and boots first; the cloak's hem covers their tops
    for side, x in ((0, 24), (1, 35)):
        up = lift[side]
        ops.append(vol(R((x + 2, 76, x + 5, 86 - up)), LEGS))
        ops.append(vol(boot_front(x, 84 - up), BOOTS))
    sway = {0: 0, 1: 1, 2: -1}[pose]
    cloak = P([(23, 47 + b), (43, 47 + b), (48 + sway, 79 + b), (18 + sway, 79 + b)])
    cloak |= E((17 + sway, 72 + b, 49 + sway, 84 + b))
    ops.append(vol(cloak, CLOAK))
    if back:
        ops.append(vol(E((21, 48 + b, 45, 56 + b)), ROLL))
        pack = R((23, 54 + b, 43, 70 + b)) | E((22, 60 + b, 44, 74 + b))
        ops.append(vol(pack, PACK))
        ops.append(("px", R((23, 62 + b, 43, 62 + b)), BARK[12]))
        ops.append(("px", R((31, 63 + b, 34, 65 + b)), 218))   # brass buckle
    else:
        ops.append(("px", L([(33, 56 + b), (33, 80 + b)]), BLUE[6]))   # cloak opening
        ops.append(("px", R((32, 55 + b, 34, 57 + b)), 217))           # clasp
    swing = {0: (0, 0), 1: (-2, 2), 2: (2, -2)}[pose]
    for side, x in ((0, 15), (1, 43)):
        dy = swing[side] if not back else -swing[side]
        ops.append(vol(E((x, 51 + b, x + 8, 70 + b + dy)), CLOAK))
        ops.append(vol(E((x + 1, 66 + b + dy, x + 7, 73 + b + dy)), BOOTS))   # mitten
    hood = E((17, 20 + b, 49, 52 + b)) | P([(28, 22 + b), (33, 16 + b), (38, 22 + b)])
    ops.append(vol(hood, HOOD))
    if back:
        ops.append(("px", L([(33, 22 + b), (33, 46 + b)]), BLUE[5]))   # hood seam
        ops.append(vol(R((21, 45 + b, 45, 51 + b)) & ~R((0, 0, 65, 44 + b)), SCARF))
        ops.append(vol(R((25, 50 + b, 29, 63 + b)), SCARF))
        ops.append(("px", R((25, 64 + b, 29, 64 + b)) & ~(np.indices((H, W))[1] % 2 == 0),
                    RED[8]))
    else:
        ops.append(("px", E((23, 29 + b, 43, 49 + b)), NIGHT[11]))   # inside of the hood
        ops.append(vol(E((25, 31 + b, 41, 49 + b)), (SKIN, 0, 5, 5)))
        ops.append(vol(P([(25, 36 + b), (28, 31 + b), (38, 31 + b), (41, 36 + b),
                          (37, 34 + b), (33, 36 + b), (29, 34 + b)]), (HAIR, 0, 4, 2)))
        for ex in (29, 37):
            ops.append(("px", R((ex, 39 + b, ex, 41 + b)), NIGHT[12]))
            ops.append(("px", R((ex - 2 if ex < 33 else ex + 1, 43 + b,
                                 ex - 1 if ex < 33 else ex + 2, 43 + b)), RED[1]))
        ops.append(vol(E((20, 44 + b, 46, 53 + b)), SCARF))
        ops.append(vol(R((36, 50 + b, 41, 64 + b)), SCARF))
        ops.append(("px", R((36, 65 + b, 41, 65 + b)) & (np.indices((H, W))[1] % 2 == 0),
                    RED[8]))
    return ops


def side(pose):
    b = 1 if pose else 0
    ops = []
    # far leg first (darker), near leg over it
    far_x, near_x = {0: (26, 29), 1: (20, 35), 2: (35, 20)}[pose]
    far_up, near_up = {0: (0, 0), 1: (1, 0), 2: (0, 1)}[pose]
    far_legs = (NIGHT, 8, 12, 3)
    far_boots = (HAIR, 2, 4, 3)
    for x, up, legs, boots in ((far_x, far_up, far_legs, far_boots),
                               (near_x, near_up, LEGS, BOOTS)):
        ops.append(vol(L([(32, 76), (x + 3, 84 - up)], 4), legs))
        ops.append(vol(boot_side(x, 84 - up), boots))
    flare = {0: 0, 1: 2, 2: 2}[pose]
    cloak = P([(24, 47 + b), (42, 47 + b), (46, 79 + b), (20 - flare, 79 + b)])
    cloak |= E((19 - flare, 72 + b, 47, 84 + b))
    ops.append(vol(cloak, CLOAK))
    ops.append(vol(R((14, 52 + b, 25, 70 + b)) | E((13, 62 + b, 26, 74 + b)), PACK))
    ops.append(vol(E((13, 50 + b, 26, 57 + b)), (BARK, 1, 9, 3)))   # the pack's flap
    ops.append(("px", R((24, 55 + b, 25, 70 + b)), BARK[12]))   # strap
    swing = {0: 0, 1: 4, 2: -4}[pose]
    arm = L([(32, 54 + b), (32 + swing, 66 + b)], 9) | E((27, 50 + b, 37, 60 + b))
    ops.append(vol(arm, CLOAK))
    ops.append(vol(E((28 + swing, 65 + b, 36 + swing, 73 + b)), BOOTS))
    hood = E((18, 20 + b, 48, 52 + b)) | P([(22, 24 + b), (19, 17 + b), (30, 21 + b)])
    ops.append(vol(hood, HOOD))
    ops.append(("px", E((33, 28 + b, 50, 50 + b)) & E((18, 20 + b, 48, 52 + b)),
                NIGHT[11]))
    face = E((35, 31 + b, 48, 49 + b)) & E((16, 20 + b, 50, 52 + b))
    ops.append(vol(face | R((47, 39 + b, 48, 41 + b)), (SKIN, 0, 5, 5)))
    ops.append(vol(P([(35, 34 + b), (38, 30 + b), (47, 32 + b), (47, 35 + b), (42, 34 + b),
                      (38, 37 + b)]), (HAIR, 0, 4, 2)))
    ops.append(("px", R((43, 39 + b, 43, 41 + b)), NIGHT[12]))
    ops.append(("px", R((44, 43 + b, 45, 43 + b)), RED[1]))
    ops.append(vol(E((24, 44 + b, 47, 53 + b)), SCARF))
    flutter = {0: 0, 1: -2, 2: 2}[pose]
    tail = P([(27, 46 + b), (15, 45 + b + flutter), (13, 49 + b + flutter), (27, 52 + b)])
    ops.append(vol(tail, SCARF))
    return ops


def frame(facing, pose):
    cv = Canvas(W, H)
    if facing in (0, 2):
        render(cv, front_or_back(pose, back=facing == 0))
    else:
        render(cv, side(pose), mirror=facing == 3)
    outline(cv, OUTLINE_BLUE)
    return cv


def main():
    for facing in range(4):
        for pose in range(3):
            cv = frame(facing, pose)
            feet = cv.drawn()[81:92, 21:46]
            if not feet.any():
                raise SystemExit(f"frame {facing * 3 + pose}: no feet in the foot box")
            cv.save(os.path.join(OUT, f"{facing * 3 + pose:02d}.png"))


if __name__ == "__main__":
    main()
