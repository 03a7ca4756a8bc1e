#!/usr/bin/env python3
"""Generate data/logo.bin, the start-up banner picture of VELDRA.

File layout: 94 lines of 79 bytes (632 x 94 pels, 7426 bytes), top line
first.  Within a byte the most significant bit is the leftmost pel; a set
bit is a lit (white) pel on the black screen.

The picture: the wordmark "VELDRA" in bold block letters with a hatched
drop shadow, the lower part of each letter cut into horizontal stripes
that get thinner towards the foot; on the left the program's mascot, a
bug seen from above, crawling towards the letters; below everything a
band of ordered dither that fades out from left to right, between two
thin rules.

Everything is drawn procedurally below (rectangles, polygons, ellipses
and thick lines tested at pel centres); there is no source artwork.

Usage:
    tools/gen_logo.py [-o data/logo.bin] [--preview FILE] [--scale N]
                      [--aspect R] [--ascii]

--preview writes a PBM (if FILE ends in .pbm) or PNG picture of the logo;
--scale N enlarges it N times, --aspect R additionally repeats every line
R times as often as every column (e.g. 2 to see it roughly as on a 640 x
200 screen).  --ascii prints the logo as text.  Python standard library
only.
"""

import argparse
import math
import os
import struct
import zlib

W_BYTES = 79
W, H = W_BYTES * 8, 94          # 632 x 94 pels

# --- letters ---------------------------------------------------------------
LETTER_TOP = 3                  # first line of the letters
LETTER_H = 64                   # letter height in lines
STEM = 19                       # width of a vertical stroke in pels
BAR = 12                        # thickness of a horizontal stroke in lines
DIAG = 23                       # horizontal width of a slanted stroke
GAP = 11                        # space between letters (pels)
LETTERS_RIGHT = 622             # right edge of the last letter (excl. shadow)

# Stripes cut into the lower part of the letters: (lit lines, dark lines)
# pairs from STRIPE_TOP (relative to LETTER_TOP) downwards.
STRIPE_TOP = 38
STRIPES = [(5, 1), (4, 1), (4, 2), (3, 2), (3, 2), (2, 2)]

SHADOW_DX, SHADOW_DY = 7, 5     # drop shadow offset
SHADOW_CLEAR = 1                # dark margin kept between letter and shadow

# --- bug --------------------------------------------------------------------
BUG_CX, BUG_CY = 56.0, 36.0     # centre of the bug (thorax)

# --- bottom band ------------------------------------------------------------
BAND_TOP = 79                   # upper rule
BAND_BOT = 93                   # lower rule


class Canvas:
    def __init__(self, w=W, h=H):
        self.w, self.h = w, h
        self.px = [[0] * w for _ in range(h)]

    def set(self, x, y, v=1):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = v

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y][x]
        return 0

    def fill(self, inside, v=1, box=None):
        """Set every pel whose centre satisfies inside(x + .5, y + .5)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0) - 1), max(0, int(y0) - 1)
        x1, y1 = min(self.w, int(x1) + 2), min(self.h, int(y1) + 2)
        for y in range(y0, y1):
            row = self.px[y]
            for x in range(x0, x1):
                if inside(x + 0.5, y + 0.5):
                    row[x] = v

    def pack(self):
        out = bytearray()
        for row in self.px:
            for bx in range(0, self.w, 8):
                b = 0
                for i in range(8):
                    b = (b << 1) | row[bx + i]
                out.append(b)
        return bytes(out)


# --- shape tests (all coordinates in pels, continuous) -----------------------

def in_poly(pts):
    """Even-odd point-in-polygon test for a list of (x, y) vertices."""
    def test(x, y):
        c = False
        n = len(pts)
        for i in range(n):
            xa, ya = pts[i]
            xb, yb = pts[(i + 1) % n]
            if (ya > y) != (yb > y):
                xc = xa + (y - ya) * (xb - xa) / (yb - ya)
                if x < xc:
                    c = not c
        return c
    return test


def in_rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def in_round_rect(x0, y0, x1, y1, rx, ry, corners="tl tr bl br"):
    """Rectangle with elliptical corners of radii rx, ry on the named corners."""
    cs = corners.split()

    def test(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        for name, cx, cy, sx, sy in (("tl", x0 + rx, y0 + ry, -1, -1),
                                     ("tr", x1 - rx, y0 + ry, 1, -1),
                                     ("bl", x0 + rx, y1 - ry, -1, 1),
                                     ("br", x1 - rx, y1 - ry, 1, 1)):
            if name not in cs:
                continue
            if (x - cx) * sx > 0 and (y - cy) * sy > 0:
                if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 > 1.0:
                    return False
        return True
    return test


def in_ellipse(cx, cy, rx, ry, angle=0.0):
    ca, sa = math.cos(angle), math.sin(angle)

    def test(x, y):
        dx, dy = x - cx, y - cy
        u = dx * ca + dy * sa
        v = -dx * sa + dy * ca
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0
    return test


def in_thick_path(pts, half):
    """Within distance `half` of a polyline (round joints and ends)."""
    segs = list(zip(pts, pts[1:]))

    def test(x, y):
        for (xa, ya), (xb, yb) in segs:
            dx, dy = xb - xa, yb - ya
            ll = dx * dx + dy * dy
            t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / ll))
            px, py = xa + t * dx - x, ya + t * dy - y
            if px * px + py * py <= half * half:
                return True
        return False
    return test


def union(*tests):
    return lambda x, y: any(t(x, y) for t in tests)


def minus(a, *b):
    return lambda x, y: a(x, y) and not any(t(x, y) for t in b)


# --- letter shapes ------------------------------------------------------------
# Each returns (width, test) with the test in letter-local coordinates
# (0, 0) = top-left corner of the letter cell, height LETTER_H.

def letter_v():
    w, h = 88, LETTER_H
    foot = 13                      # half-width of the flat foot
    notch = h - 20                 # depth of the inner notch
    return w, in_poly([(0, 0), (DIAG, 0), (w / 2, notch), (w - DIAG, 0), (w, 0),
                       (w / 2 + foot, h), (w / 2 - foot, h)])


def letter_e():
    w, h = 64, LETTER_H
    mid = h / 2 - BAR / 2 - 1
    return w, union(in_rect(0, 0, STEM, h),
                    in_round_rect(0, 0, w, BAR, 4, 4, "tr"),
                    in_rect(0, mid, w - 9, mid + BAR),
                    in_round_rect(0, h - BAR, w, h, 4, 4, "br"))


def letter_l():
    w, h = 60, LETTER_H
    return w, union(in_rect(0, 0, STEM, h),
                    in_round_rect(0, h - BAR, w, h, 4, 4, "br"))


def letter_d():
    w, h = 76, LETTER_H
    outer = in_round_rect(0, 0, w, h, 34, 30, "tr br")
    inner = in_round_rect(STEM, BAR, w - STEM, h - BAR, 17, 15, "tr br")
    return w, minus(outer, inner)


def letter_r():
    w, h = 76, LETTER_H
    bowl_h = 38                    # bowl from top to here
    bw = w - 3
    outer = in_round_rect(0, 0, bw, bowl_h, 26, 19, "tr br")
    inner = in_round_rect(STEM, BAR, bw - STEM, bowl_h - BAR, 10, 6, "tr br")
    stem = in_rect(0, 0, STEM, h)
    # leg: from the lower middle of the bowl down to the bottom right
    lx = 30
    leg = in_poly([(lx, bowl_h - BAR), (lx + DIAG + 2, bowl_h - BAR),
                   (w, h), (w - DIAG - 2, h)])
    return w, union(minus(outer, inner), stem, leg)


def letter_a():
    w, h = 88, LETTER_H
    top = 13                       # half-width of the flat top
    notch_top = 12                 # top of the inner counter
    outer = in_poly([(w / 2 - top, 0), (w / 2 + top, 0), (w, h), (w - DIAG, h),
                     (w / 2, notch_top), (DIAG, h), (0, h)])
    bar_y = 37
    # cross bar between the two slanted strokes
    def bar(x, y):
        return bar_y <= y < bar_y + BAR - 1 and abs(x - w / 2) < w / 2 - 8
    return w, union(outer, lambda x, y: bar(x, y) and in_poly(
        [(w / 2, 0), (w, h), (0, h)])(x, y))


LETTERS = [letter_v, letter_e, letter_l, letter_d, letter_r, letter_a]


def draw_letters(c):
    shapes = [f() for f in LETTERS]
    total = sum(wd for wd, _ in shapes) + GAP * (len(shapes) - 1)
    x = LETTERS_RIGHT - total
    letters = Canvas()
    for wd, test in shapes:
        ox, oy = x, LETTER_TOP
        letters.fill(lambda px, py, t=test, ox=ox, oy=oy: t(px - ox, py - oy),
                     box=(ox, oy, ox + wd, oy + LETTER_H))
        x += wd + GAP

    # Hatched drop shadow: the letters moved down-right, minus the letters
    # themselves grown by SHADOW_CLEAR, filled with diagonal lines.
    r = SHADOW_CLEAR
    for y in range(H):
        for x in range(W):
            if not letters.get(x - SHADOW_DX, y - SHADOW_DY):
                continue
            near = any(letters.get(x + i, y + j)
                       for i in range(-r - 1, r + 2) for j in range(-r, r + 1))
            if near:
                continue
            # outline the shadow's outer edge, hatch its inside
            edge = not all(letters.get(x - SHADOW_DX + i, y - SHADOW_DY + j)
                           for i in (-1, 0, 1) for j in (-1, 0, 1))
            if edge or (x + y) % 3 == 0:
                c.set(x, y)

    # The letters themselves, striped in their lower part.
    dark = set()
    y = LETTER_TOP + STRIPE_TOP
    for lit, gap in STRIPES:
        y += lit
        for k in range(gap):
            dark.add(y + k)
        y += gap
    for y in range(H):
        if y in dark:
            continue
        for x in range(W):
            if letters.get(x, y):
                c.set(x, y)


# --- the bug ------------------------------------------------------------------

def draw_bug(c, cx, cy):
    """A beetle-like bug seen from above, heading right (towards +x)."""
    ink = []
    # legs first (three pairs), jointed, thick
    legs = [
        # (hip x offset, knee, foot) for the upper side; mirrored below
        ((8, -6), (20, -22), (32, -28)),      # front leg, reaching forward
        ((0, -8), (2, -24), (8, -33)),        # middle leg
        ((-10, -8), (-22, -22), (-30, -33)),  # hind leg, reaching back
    ]
    for hip, knee, foot in legs:
        for s in (1, -1):
            pts = [(cx + hip[0], cy + s * hip[1]), (cx + knee[0], cy + s * knee[1]),
                   (cx + foot[0], cy + s * foot[1])]
            ink.append(in_thick_path(pts, 1.6))
            # small foot claw
            fx, fy = cx + foot[0], cy + s * foot[1]
            ink.append(in_thick_path([(fx, fy), (fx + 4, fy + s * -1)], 1.1))
    # antennae, curling forward
    for s in (1, -1):
        pts = [(cx + 26, cy + s * 3)]
        for k in range(1, 9):
            t = k / 8.0
            pts.append((cx + 26 + 16 * t, cy + s * (3 + 13 * math.sin(t * 1.9))))
        ink.append(in_thick_path(pts, 1.2))
        ex, ey = pts[-1]
        ink.append(in_ellipse(ex + 1, ey, 2.6, 2.4))
    c.fill(union(*ink), 1, box=(cx - 45, cy - 40, cx + 48, cy + 40))

    # body: abdomen (wing cases), thorax, head, with dark outline gaps
    abdomen = in_ellipse(cx - 12, cy, 25, 19)
    thorax = in_ellipse(cx + 14, cy, 9, 13)
    head = in_ellipse(cx + 26, cy, 6, 8)
    box = (cx - 40, cy - 25, cx + 35, cy + 25)
    # dark halo around each part so the parts (and the legs) separate
    c.fill(in_ellipse(cx - 12, cy, 27, 21), 0, box)
    c.fill(in_ellipse(cx + 14, cy, 11, 15), 0, box)
    c.fill(in_ellipse(cx + 26, cy, 8, 10), 0, box)
    c.fill(abdomen, 1, box)
    c.fill(thorax, 1, box)
    c.fill(head, 1, box)
    # wing split down the middle of the abdomen, with the wing-case tips apart
    c.fill(lambda x, y: abs(y - cy) < 0.9 and x < cx + 8, 0, box)
    c.fill(in_poly([(cx - 38, cy - 3), (cx - 30, cy), (cx - 38, cy + 3)]), 0, box)
    # spots on the wing cases
    for sx, sy, r in ((-4, -9, 4.0), (-22, -8, 3.6), (-4, 9, 4.0), (-22, 8, 3.6)):
        c.fill(in_ellipse(cx + sx, cy + sy, r * 1.15, r), 0, box)
    # eyes
    for s in (1, -1):
        c.fill(in_ellipse(cx + 28, cy + s * 4, 1.8, 1.7), 0, box)

    # motion lines behind the bug
    for dy, x0, x1 in ((-10, cx - 52, cx - 40), (0, cx - 56, cx - 42), (10, cx - 52, cx - 40)):
        for x in range(int(x0), int(x1)):
            if x % 4 != 3:
                c.set(x, int(cy + dy))


# --- bottom band --------------------------------------------------------------

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def draw_band(c):
    for x in range(W):
        c.set(x, BAND_TOP)
        c.set(x, BAND_BOT)
    # a dotted rule just inside each solid rule
    for x in range(0, W, 2):
        c.set(x, BAND_TOP + 2)
        c.set(x + 1, BAND_BOT - 2)
    # ordered dither fading from full at the left to nothing at the right
    for y in range(BAND_TOP + 4, BAND_BOT - 3):
        for x in range(W):
            level = 16.0 * (1.0 - x / (W - 1.0)) ** 1.3
            if BAYER4[y % 4][x % 4] < level:
                c.set(x, y)


def make_logo():
    c = Canvas()
    draw_letters(c)
    draw_bug(c, BUG_CX, BUG_CY)
    draw_band(c)
    return c


# --- output -------------------------------------------------------------------

def write_preview(path, c, scale=1, aspect=1):
    sx, sy = scale, scale * aspect
    rows = []
    for row in c.px:
        line = bytes(255 if v else 0 for v in row for _ in range(sx))
        rows.extend([line] * sy)
    width, height = c.w * sx, c.h * sy
    if path.lower().endswith(".pbm"):
        with open(path, "wb") as f:
            f.write(b"P4\n%d %d\n" % (width, height))
            for line in rows:
                bits = bytearray()
                for bx in range(0, width, 8):
                    b = 0
                    for i in range(8):
                        x = bx + i
                        # PBM: 1 = black, so lit pels are 0
                        b = (b << 1) | (1 if x < width and not line[x] else 0)
                    bits.append(b)
                f.write(bytes(bits))
        return

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    raw = b"".join(b"\x00" + line for line in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-o", "--output", default=os.path.join(here, "..", "data", "logo.bin"))
    ap.add_argument("--preview", metavar="FILE", help="write a .pbm or .png picture")
    ap.add_argument("--scale", type=int, default=1, help="preview enlargement")
    ap.add_argument("--aspect", type=int, default=1, help="extra line repeat in the preview")
    ap.add_argument("--ascii", action="store_true", help="print the logo as text")
    args = ap.parse_args()

    c = make_logo()
    data = c.pack()
    assert len(data) == W_BYTES * H == 7426
    with open(args.output, "wb") as f:
        f.write(data)
    print("wrote %s (%d bytes)" % (os.path.normpath(args.output), len(data)))
    if args.preview:
        write_preview(args.preview, c, args.scale, args.aspect)
        print("wrote %s" % args.preview)
    if args.ascii:
        for row in c.px:
            print("".join("#" if v else "." for v in row).rstrip("."))


if __name__ == "__main__":
    main()
