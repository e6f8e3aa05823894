#!/usr/bin/python3
# Writes assets/fonts/english.txt, the 8 x 16 ASCII glyph sheet, from a Debian console font.
# Source: Lat15-VGA16.psf.gz of the console-setup-linux package (the VGA-style face drawn by
# Dmitry Bolkhovityanov, X11/MIT-style licence; see assets/README.md). Codes 32..126 take the
# glyph the font's Unicode table gives for that character; the other codes stay blank.
import gzip
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "fonts", "english.txt")
PSF = "/usr/share/consolefonts/Lat15-VGA16.psf.gz"

PSF1_MAGIC = b"\x36\x04"
PSF1_MODE512 = 0x01
PSF1_MODEHASTAB = 0x02
PSF1_SEPARATOR = 0xFFFF
PSF1_STARTSEQ = 0xFFFE


def read_psf1(path):
    """(glyph bitmaps, {codepoint: glyph number}) of a PSF1 font, bounded by its size."""
    data = gzip.open(path, "rb").read()
    if len(data) < 4 or data[0:2] != PSF1_MAGIC:
        sys.exit(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    count = 512 if mode & PSF1_MODE512 else 256
    end = 4 + count * height
    if height != 16 or len(data) < end:
        sys.exit(f"{path}: expected {count} glyphs of 16 rows")
    glyphs = [data[4 + g * height:4 + (g + 1) * height] for g in range(count)]
    table = {}
    if mode & PSF1_MODEHASTAB:
        pos, g = end, 0
        in_sequence = False
        while pos + 1 < len(data) and g < count:
            v = data[pos] | (data[pos + 1] << 8)
            pos += 2
            if v == PSF1_SEPARATOR:
                g += 1
                in_sequence = False
            elif v == PSF1_STARTSEQ:
                in_sequence = True
            elif not in_sequence:
                table.setdefault(v, g)
    return glyphs, table


def main():
    glyphs, table = read_psf1(PSF)
    lines = ["; english.fnt source: 8 x 16 ASCII, '#' ink, '.' blank.",
             "; Written by assets/generators/fonts_english.py from Lat15-VGA16.psf.gz",
             "; (Debian package console-setup-linux); codes 0..31 and 127 are blank."]
    for code in range(32, 127):
        g = table.get(code)
        if g is None:
            sys.exit(f"{PSF}: no glyph for character {code}")
        lines.append("")
        lines.append(f"; {chr(code)}")
        lines.append(f"char 0x{code:02X}")
        for row in glyphs[g]:
            lines.append("".join("#" if row & (0x80 >> k) else "." for k in range(8)))
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
