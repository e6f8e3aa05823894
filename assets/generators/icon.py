#!/usr/bin/python3
# Draws the program icon (assets/icon/karuvesta-64.png, -128.png) from the hero standing
# and facing the viewer (assets/sprites/char/06.png): the traveller cut to its drawn pixels, centred on a
# square night-blue tile, scaled (nearest neighbour) to 7/8 of its height, colours from the
# shared palette (assets/palette/palette.txt), transparent outside the tile's round corners.
import os

import numpy as np
from PIL import Image, ImageDraw

from sprites_kit import ASSETS, KEY, NIGHT, PALETTE, SPRITES

OUT = os.path.join(ASSETS, "icon")
TILE = 32  # the tile in frame pixels; the hero is scaled to fit it


def hero_rgba():
    frame = np.array(Image.open(os.path.join(SPRITES, "char", "06.png")))
    rows = np.where((frame != KEY).any(axis=1))[0]
    cols = np.where((frame != KEY).any(axis=0))[0]
    frame = frame[rows[0]:rows[-1] + 1, cols[0]:cols[-1] + 1]
    rgba = np.zeros(frame.shape + (4,), dtype=np.uint8)
    for index in np.unique(frame):
        if index == KEY:
            continue
        r, g, b = PALETTE[index]
        rgba[frame == index] = (r, g, b, 255)
    return Image.fromarray(rgba, "RGBA")


def icon(size):
    hero = hero_rgba()
    # The hero's height fills most of the tile; the scale keeps its pixels square.
    scale = (size * 7 // 8) / hero.height
    hero = hero.resize((max(1, round(hero.width * scale)), max(1, round(hero.height * scale))), Image.NEAREST)
    tile = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    r, g, b = PALETTE[NIGHT[-3]]
    ImageDraw.Draw(tile).rounded_rectangle((0, 0, size - 1, size - 1), radius=size // 8, fill=(r, g, b, 255))
    tile.alpha_composite(hero, ((size - hero.width) // 2, (size - hero.height) // 2))
    return tile


def main():
    os.makedirs(OUT, exist_ok=True)
    for size in (64, 128):
        icon(size).save(os.path.join(OUT, "karuvesta-%d.png" % size), optimize=True)


if __name__ == "__main__":
    main()
