#!/usr/bin/env python3
"""Generate data/busy.bin, the animated hourglass shown while the editor works.

File layout: 6 frames, each 40 lines of 6 bytes (48 x 40 pels), frames
concatenated in order (1440 bytes).  Within a byte the most significant
bit is the leftmost pel; a set bit is a lit pel.

The picture is an hourglass in a rounded rectangular frame.  Frame 0 has
all the sand in the upper bulb, frame 5 all of it in the lower bulb; in
frames 1..4 the sand drains from the top (surface sinking with a small
dip in the middle), runs down the neck as a thin dotted stream and piles
up as a mound in the bottom.  The total amount of sand is the same in
every frame.

Everything is drawn procedurally below; there is no source artwork.

Usage:
    tools/gen_busy.py [-o data/busy.bin] [--png FILE] [--ascii]

--png writes the six frames side by side (scaled up) for a quick look,
--ascii prints them as text.  Python standard library only.
"""

import argparse
import math
import os
import struct
import zlib

W, H = 48, 40
FRAMES = 6
CX = (W - 1) / 2.0            # 23.5: the picture is symmetric about it

# Rounded frame around the whole cell.
BOX = (0, 0, W - 1, H - 1)    # inclusive pel coordinates
BOX_RADIUS = 6
BOX_LINE = 2

# Hourglass geometry.
CAP_TOP = (4, 5)              # rows of the upper cap
CAP_BOT = (34, 35)            # rows of the lower cap
CAP_HALF = 13.5               # caps span CX +- CAP_HALF (x 10..37)
POST_X = (11, 36)             # the two side posts joining the caps
GLASS_TOP = CAP_TOP[1] + 1    # first row of the glass (6)
GLASS_BOT = CAP_BOT[0] - 1    # last row of the glass (33)
NECK_Y = (GLASS_TOP + GLASS_BOT) / 2.0   # 19.5
BULB_HALF = 10.0              # widest half-width of a bulb (outer edge)
NECK_HALF = 1.0               # half-width at the neck (outer edge)

HEADROOM = 3                  # empty rows above the sand in frame 0
DIP = 0.35                    # how much the draining surface sags in the middle
MOUND = 0.55                  # how steep the pile in the lower bulb is


def half_width(y):
    """Outer half-width of the glass at row y (centre of the pel row)."""
    t = min(1.0, abs(y - NECK_Y) / (NECK_Y - GLASS_TOP + 0.5))
    # bulb profile: pinched neck, rounded shoulders near the caps
    f = math.sin(t * math.pi / 2.0) ** 1.6
    shoulder = 1.0 - 0.35 * max(0.0, (t - 0.8) / 0.2) ** 2
    return NECK_HALF + (BULB_HALF - NECK_HALF) * f * shoulder


class Canvas:
    def __init__(self):
        self.p = [[0] * W for _ in range(H)]

    def set(self, x, y, v=1):
        if 0 <= x < W and 0 <= y < H:
            self.p[y][x] = v

    def get(self, x, y):
        return self.p[y][x]

    def hline(self, x0, x1, y):
        for x in range(x0, x1 + 1):
            self.set(x, y)

    def vline(self, x, y0, y1):
        for y in range(y0, y1 + 1):
            self.set(x, y)

    def pack(self):
        out = bytearray()
        for row in self.p:
            for bx in range(0, W, 8):
                b = 0
                for i in range(8):
                    if row[bx + i]:
                        b |= 0x80 >> i
                out.append(b)
        return bytes(out)


def draw_round_box(c, x0, y0, x1, y1, r, line):
    """Rounded rectangle outline, 'line' pels thick, corner radius r."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            # distance outside the inner (shrunk) rectangle
            dx = max(x0 + r - x, 0, x - (x1 - r))
            dy = max(y0 + r - y, 0, y - (y1 - r))
            d = math.hypot(dx, dy)
            if r - line < d <= r + 0.5:
                c.set(x, y)


def glass_edges():
    """Per glass row: (left outline x, right outline x)."""
    edges = {}
    for y in range(GLASS_TOP, GLASS_BOT + 1):
        hw = half_width(y)
        xl = int(math.floor(CX - hw + 0.5))
        xr = W - 1 - xl                      # mirror image
        edges[y] = (xl, xr)
    return edges


def glass_shape(edges):
    """Split the glass into its outline and the interior, per bulb.

    The outline is every glass pel with a 4-neighbour outside the glass,
    which keeps it connected however steep the sides are."""
    inside = lambda x, y: y in edges and edges[y][0] <= x <= edges[y][1]
    outline, top, bot = [], [], []
    for y in range(GLASS_TOP, GLASS_BOT + 1):
        xl, xr = edges[y]
        for x in range(xl, xr + 1):
            if not all(inside(x + dx, y + dy) for dx, dy in
                       ((1, 0), (-1, 0), (0, 1), (0, -1))):
                outline.append((x, y))
            elif x < CX:
                # left half only; sand is always set in mirror pairs
                (top if y < NECK_Y else bot).append((x, y))
    return outline, top, bot


def sand_orders(top, bot, dip):
    """Order in which pels fill: top bulb from the neck up, bottom from the floor up."""
    # Top: pels kept longest are the low ones; once the sand runs, the
    # surface sags in the middle.
    top_key = lambda p: ((NECK_Y - p[1]) - dip * abs(p[0] - CX), abs(p[0] - CX))
    # Bottom: a mound, highest in the middle.
    bot_key = lambda p: ((GLASS_BOT - p[1]) + MOUND * abs(p[0] - CX), abs(p[0] - CX))
    return sorted(top, key=top_key), sorted(bot, key=bot_key)


def make_frames():
    outline, top, bot = glass_shape(glass_edges())
    # frame 0: the upper bulb is full except for a little headroom
    # (counts are of left-half pels)
    total = sum(1 for (x, y) in top if y >= GLASS_TOP + HEADROOM)
    total = min(total, len(bot))

    frames = []
    for k in range(FRAMES):
        c = Canvas()
        draw_round_box(c, *BOX, BOX_RADIUS, BOX_LINE)
        x0 = int(math.ceil(CX - CAP_HALF))
        x1 = W - 1 - x0
        for y in CAP_TOP + CAP_BOT:
            c.hline(x0, x1, y)
        for x in POST_X:
            c.vline(x, CAP_TOP[1] + 1, CAP_BOT[0] - 1)
        for (x, y) in outline:
            c.set(x, y)

        top_order, bot_order = sand_orders(top, bot, DIP if k else 0.0)
        moved = int(round(total * k / float(FRAMES - 1)))
        pile = bot_order[:moved]
        for (x, y) in top_order[:total - moved] + pile:
            c.set(x, y)
            c.set(W - 1 - x, y)

        if 0 < k < FRAMES - 1:
            # dotted stream from the neck down to the top of the pile,
            # zig-zagging between the two middle columns
            pile_top = min((y for (x, y) in pile if abs(x - CX) < 1),
                           default=GLASS_BOT + 1)
            for y in range(int(math.ceil(NECK_Y)), pile_top):
                c.set(int(CX) + ((y + k) & 1), y)
        frames.append(c)
    return frames


def write_png(path, frames, scale=4, gap=2):
    """Frames side by side, lit pels black on white, scaled up."""
    fw = W + gap
    width = (fw * len(frames) + gap) * scale
    height = (H + 2 * gap) * scale
    rows = []
    for Y in range(height):
        y = Y // scale - gap
        row = bytearray([0])              # filter type: none
        for X in range(width):
            x = X // scale - gap
            i, xx = divmod(x, fw) if x >= 0 else (-1, 0)
            lit = 0 <= y < H and 0 <= i < len(frames) and xx < W and \
                frames[i].get(xx, y)
            row.append(0 if lit else 255)
        rows.append(bytes(row))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + \
            struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-o", "--output",
                    default=os.path.join(here, "..", "data", "busy.bin"))
    ap.add_argument("--png", metavar="FILE", help="preview of all frames")
    ap.add_argument("--ascii", action="store_true", help="print the frames")
    args = ap.parse_args()

    frames = make_frames()
    blob = b"".join(f.pack() for f in frames)
    assert len(blob) == FRAMES * H * (W // 8)
    with open(args.output, "wb") as f:
        f.write(blob)
    print("wrote %s (%d bytes)" % (os.path.normpath(args.output), len(blob)))

    if args.png:
        write_png(args.png, frames)
        print("wrote %s" % args.png)
    if args.ascii:
        for y in range(H):
            print("  ".join("".join("#" if f.get(x, y) else "."
                                    for x in range(W)) for f in frames))


if __name__ == "__main__":
    main()
